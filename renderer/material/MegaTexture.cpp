// Mega-texture files: opening with the tile levels, the window paging of each
// level and its tile uploads, and the binding of the level images.
#include "renderer/material/MegaTexture.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "framework/session/Session.h"
#include "kalib/CmdArgs.h"
#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Image.h"
#include "renderer/material/ImageFiles.h"
#include "renderer/gl/gl_recorder.h"

kaCVar r_megaTextureLevel("r_megaTextureLevel", "0", CVAR_RENDERER | CVAR_INTEGER, "draw only a specific level");
kaCVar r_showMegaTexture("r_showMegaTexture", "0", CVAR_RENDERER | CVAR_BOOL, "display all the level images");
// SetViewOrigin watches the modified flag of this variable and reloads the tiles when it changes,
// since the blocks are painted into the tile pixels at upload.
kaCVar r_showMegaTextureLabels("r_showMegaTextureLabels", "0", CVAR_RENDERER | CVAR_BOOL,
	"draw colored blocks in each tile");
// A nonzero value stops SetViewOrigin from paging; the levels keep the tiles they last received.
kaCVar r_skipMegaTexture("r_skipMegaTexture", "0", CVAR_RENDERER | CVAR_INTEGER, "only use the lowest level image");
kaCVar r_terrainScale("r_terrainScale", "3", CVAR_RENDERER | CVAR_INTEGER, "vertically scale USGS data");

// Gives the largest power of two not above n, for example 4096 for 5000, and 1 for anything below
// 2. The bound on p stops the doubling before it overflows.
int RoundDownToPowerOfTwo(int n) {
	int p = 1;
	while (p * 2 <= n && p < (1 << 30)) p *= 2;
	return p;
}

// Generator for the level images made in InitFromMegaFile. It allocates the full window so that
// UpdateTile can later replace single tiles. Down-sizing is off because those uploads use fixed
// texel positions, and the image repeats because the window wraps around in it.
void R_EmptyLevelImage(kaImage *image) {
	const int side = MEGA_TILE_SIZE * MEGA_TILES_PER_LEVEL;
	unsigned char *pic = static_cast<unsigned char *>(R_StaticAlloc(side * side * 4));
	// grey, as an unread tile
	memset(pic, 0x80, size_t(side) * side * 4);
	image->GenerateImage(pic, side, side, TF_DEFAULT, false, TR_REPEAT, TD_HIGH_QUALITY);
	R_StaticFree(pic);
}

kaMegaTexture::kaMegaTexture() : megaFile(nullptr), mappedSurface(nullptr), levelCount(0) {
	memset(centerPlanes, 0, sizeof(centerPlanes));
	memset(levels, 0, sizeof(levels));
	memset(&header, 0, sizeof(header));
	// A position meant to match no real view, so that the first SetViewOrigin pages the tiles in.
	pagedOrigin.Set(MEGA_NO_ORIGIN, MEGA_NO_ORIGIN, MEGA_NO_ORIGIN);
}

// The file stays open for the lifetime of the object, because UpdateTile reads tiles from it
// whenever the window moves.
kaMegaTexture::~kaMegaTexture() {
	if (megaFile) {
		fileSystem->CloseFile(megaFile);
	}
}

// Opens the file, checks its header and sets up one kaTextureLevel per stored size, finest first.
// No tile is read yet; that starts with the first SetViewOrigin. On false the object is of no use,
// and ParseStage deletes it.
bool kaMegaTexture::InitFromMegaFile(const char *name) {
	kaStr fileName = kaStr("megaTextures/") + name;
	fileName.StripFileExtension();
	fileName += ".mega";
	megaFile = fileSystem->OpenFileRead(fileName.c_str());
	if (!megaFile) {
		common->Printf("kaMegaTexture: failed to open %s\n", fileName.c_str());
		return false;
	}
	// Starting from zeros, a file too short for its header yields a zero size or count, which the
	// check below refuses.
	unsigned char bytes[12] = {};
	megaFile->Read(bytes, 12);
	header.tileSize = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
	header.tilesWide = int32_t(uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24);
	header.tilesHigh = int32_t(uint32_t(bytes[8]) | uint32_t(bytes[9]) << 8 | uint32_t(bytes[10]) << 16 | uint32_t(bytes[11]) << 24);
	// more than 8192 tiles a side would need more levels than there are; the
	// tile positions must also stay within 32 bits
	const int maxSide = MEGA_TILES_PER_LEVEL << (MAX_MEGA_LEVELS - 1);
	// The factor of 2 leaves room for the smaller levels, which together hold fewer tiles than the
	// first one in an ordinary halving chain.
	if (header.tileSize < 64 || header.tilesWide < 1 || header.tilesHigh < 1 || header.tilesWide > maxSide ||
		header.tilesHigh > maxSide || int64_t(header.tilesWide) * header.tilesHigh * 2 * MEGA_TILE_BYTES > INT32_MAX) {
		common->Printf("kaMegaTexture: bad header on %s\n", fileName.c_str());
		return false;
	}
	mappedSurface = nullptr;
	levelCount = 0;
	memset(levels, 0, sizeof(levels));
	// Offsets count whole tiles from the start of the file. Tile 0 holds the header, so the first
	// level begins at 1.
	int width = header.tilesWide, height = header.tilesHigh, offset = 1;
	// Lays the levels out in file order until one fits the window. For 16 x 16 tiles they are 16,
	// 8 and 4 tiles wide and start at tiles 1, 257 and 321. Halving rounds up exactly as in
	// GenerateMegaMipMaps; if the two differed, every later offset would point at wrong tiles.
	for (;;) {
		kaTextureLevel &level = levels[levelCount];
		level.owner = this;
		level.tileOffset = offset;
		level.tilesWide = width;
		level.tilesHigh = height;
		level.windowParms[0] = -1.0f;
		level.windowParms[1] = 0.0f;
		level.windowParms[2] = 0.0f;
		level.windowParms[3] = float(width) / 4.0f;
		level.Invalidate();
		level.image =
			globalImages->ImageFromFunction(kaStr::Format("MEGA_%s_%i", name, levelCount).c_str(), R_EmptyLevelImage);
		levelCount++;
		offset += width * height;
		// Decided before the halving, so that the first level small enough for the window is still
		// included and is the last.
		const bool more = width > MEGA_TILES_PER_LEVEL || height > MEGA_TILES_PER_LEVEL;
		width = (width + 1) >> 1;
		height = (height + 1) >> 1;
		if (!more) {
			break;
		}
	}
	pagedOrigin.Set(MEGA_NO_ORIGIN, MEGA_NO_ORIGIN, MEGA_NO_ORIGIN);
	return true;
}

// Forgets which tile each slot holds without touching the image; the next UpdateForCenter then
// fetches every slot again.
void kaTextureLevel::Invalidate() {
	for (auto &column : slotTiles) {
		for (auto &slot : column) slot[0] = slot[1] = MEGA_NO_TILE;
	}
}

// Moves the window of one level around center, given in texture coordinates, and lets UpdateTile
// load what is new in it.
void kaTextureLevel::UpdateForCenter(float center[2]) {
	int corner[2];
	// A level that fits the window is shown whole and never scrolls, so its parameters are
	// constant.
	if (tilesWide <= MEGA_TILES_PER_LEVEL && tilesHigh <= MEGA_TILES_PER_LEVEL) {
		corner[0] = corner[1] = 0;
		windowParms[0] = windowParms[1] = windowParms[3] = 0.25f;
	} else {
		for (int i = 0; i < 2; i++) {
			// Finds the first tile of a window centred on the view. With 16 tiles, windowParms[3]
			// is 4, so a centre of 0.5 gives (2 - 0.5) * 4 + 0.5 = 6.5, cut to 6. The window is
			// then tiles 6 to 9, and the parameter is -1.5.
			corner[i] = int((center[i] * windowParms[3] - 0.5f) * 4 + 0.5f);
			windowParms[i] = -float(corner[i]) / 4.0f;
		}
	}
	if (image) {
		// UpdateTile uploads into whatever texture is bound, so the level's image has to be bound
		// first.
		image->Bind();
	}
	for (int x = 0; x < MEGA_TILES_PER_LEVEL; x++) {
		for (int y = 0; y < MEGA_TILES_PER_LEVEL; y++) {
			// Each tile lives in the slot given by its position modulo 4, so a moving window
			// replaces only the tiles that enter it. With corner 6, slots 0 to 3 hold tiles 8, 9,
			// 6 and 7.
			UpdateTile(x, y, corner[0] + ((x - corner[0]) & 3), corner[1] + ((y - corner[1]) & 3));
		}
	}
}

// Fills one slot with one tile, including its mip levels. The pixel buffer is static and shared by
// all levels, so calls must not overlap.
void kaTextureLevel::UpdateTile(int localX, int localY, int globalX, int globalY) {
	int *slot = slotTiles[localX][localY];
	if (slot[0] == globalX && slot[1] == globalY) {
		return;
	}
	if ((globalX & 3) != localX || (globalY & 3) != localY) {
		common->Error("kaTextureLevel::UpdateTile: bad coordinate mod");
	}
	slot[0] = globalX;
	slot[1] = globalY;
	static unsigned char data[MEGA_TILE_BYTES];
	// Tiles beyond the edge of the level become zeros. Those inside start out grey, so whatever a
	// short read leaves unfilled looks like an unread tile.
	if (globalX < 0 || globalY < 0 || globalX >= tilesWide || globalY >= tilesHigh) {
		memset(data, 0, sizeof(data));
	} else {
		const long tile = long(tileOffset) + long(globalY) * tilesWide + globalX;
		owner->megaFile->Seek(tile * MEGA_TILE_BYTES, FS_SEEK_SET);
		memset(data, 0x80, sizeof(data));
		owner->megaFile->Read(data, MEGA_TILE_BYTES);
	}
	if (r_showMegaTextureLabels.GetBool()) {
		// Paints an 8 x 8 block whose red and green tell the slot: positions 0 to 3 give 0, 63,
		// 127 and 191. It is drawn before the mip levels are made, so it carries over into them.
		for (int y = 60; y < 68; y++) {
			for (int x = 60; x < 68; x++) {
				unsigned char *p = data + 4 * (y * MEGA_TILE_SIZE + x);
				p[0] = uint8_t(255 * localX / 4);
				p[1] = uint8_t(255 * localY / 4);
				p[2] = p[3] = 0;
			}
		}
	}
	if (!image || !glConfig.isInitialized) {
		return;
	}
	int size = MEGA_TILE_SIZE;
	glrTexSubImage2D(GL_TEXTURE_2D, 0, localX * size, localY * size, size, size, GL_RGBA, GL_UNSIGNED_BYTE, data);
	// Builds and uploads the smaller levels, halving size each time: 128 texels reach 1 after
	// seven steps. The offsets use the halved size too, which keeps the tile in the same part of
	// each mip level.
	for (int level = 1; level <= 7; level++) {
		const int half = size / 2;
		// box filter in place, rows of the new size packed from the start
		for (int y = 0; y < half; y++) {
			for (int x = 0; x < half; x++) {
				// Working in place is possible because the output never overtakes the input: pixel
				// (x, y) is written at y * half + x but read from 2 * y * size + 2 * x onwards.
				const unsigned char *a = data + 4 * (2 * y * size + 2 * x), *b = a + 4 * size;
				unsigned char *out = data + 4 * (y * half + x);
				for (int c = 0; c < 4; c++) out[c] = uint8_t((a[c] + a[4 + c] + b[c] + b[4 + c]) >> 2);
			}
		}
		size = half;
		glrTexSubImage2D(GL_TEXTURE_2D, level, localX * size, localY * size, size, size, GL_RGBA, GL_UNSIGNED_BYTE,
			data);
	}
}

// Derives two planes that turn a world position into the surface's texture coordinates, which
// SetViewOrigin uses to find the window centre. The work is skipped while the surface pointer
// stays the same.
void kaMegaTexture::SetMappingForSurface(const srfTriangles_s *tri) {
	if (tri == mappedSurface) {
		return;
	}
	mappedSurface = tri;
	if (!tri || !tri->verts || tri->numVerts < 1) {
		return;
	}
	// the vertexes closest to texture coordinates (0, 0), (1, 0) and (0, 1)
	kaDrawVert origin, axis[2];
	memset(static_cast<void *>(&origin), 0, sizeof(origin));
	// Each candidate starts at the corner opposite to the one it looks for, so the first vertex
	// inside the unit square replaces it. A later vertex must be at least as good in both
	// coordinates; on a tie the later one wins.
	origin.st.Set(1.0f, 1.0f);
	axis[0] = axis[1] = origin;
	axis[0].st.Set(0.0f, 1.0f);
	axis[1].st.Set(1.0f, 0.0f);
	for (int i = 0; i < tri->numVerts; i++) {
		const kaDrawVert &v = tri->verts[i];
		if (v.st.x <= origin.st.x && v.st.y <= origin.st.y) {
			origin = v;
		}
		if (v.st.x >= axis[0].st.x && v.st.y <= axis[0].st.y) {
			axis[0] = v;
		}
		if (v.st.x <= axis[1].st.x && v.st.y >= axis[1].st.y) {
			axis[1] = v;
		}
	}
	for (int i = 0; i < 2; i++) {
		kaVec3 dir = axis[i].xyz - origin.xyz;
		const float lengthSqr = dir.LengthSqr();
		const float length = lengthSqr * kaMath::InvSqrt(lengthSqr);
		// an axis vertex at the origin's position gives a constant mapping, not a division by zero
		const float scale = length > 0.0f ? (axis[i].st[i] - origin.st[i]) / (length * length) : 0.0f;
		// After this, dir measures texture units per world unit along the edge. If the origin is
		// at x = 100 with coordinate 0 and the axis vertex at x = 1100 with coordinate 1, dir.x is
		// 0.001 and the plane's last term is -0.1, so x = 600 gives 0.5.
		dir *= scale;
		centerPlanes[i][0] = dir.x;
		centerPlanes[i][1] = dir.y;
		centerPlanes[i][2] = dir.z;
		centerPlanes[i][3] = -(origin.xyz * dir - origin.st[i]);
	}
}

// Pages every level for a new view position. SetMappingForSurface has to run first, since the
// centre is computed from its planes.
void kaMegaTexture::SetViewOrigin(const kaVec3 &origin) {
	if (r_showMegaTextureLabels.IsModified()) {
		r_showMegaTextureLabels.ClearModified();
		// Makes the stored origin differ from the new one, so that the comparison below does not
		// return early after the levels have been invalidated.
		pagedOrigin.x = origin.x + 0.1f;
		for (int i = 0; i < levelCount; i++) levels[i].Invalidate();
	}
	if (origin == pagedOrigin || r_skipMegaTexture.GetInteger()) {
		return;
	}
	pagedOrigin = origin;
	float center[2];
	for (int i = 0; i < 2; i++) {
		center[i] = origin.x * centerPlanes[i][0] + origin.y * centerPlanes[i][1] + origin.z * centerPlanes[i][2] +
			centerPlanes[i][3];
	}
	for (int i = 0; i < levelCount; i++) levels[i].UpdateForCenter(center);
}

// Pages for the view, then binds the border image to unit 0 and the levels to units 1 to 7,
// coarsest first. With three levels, unit 1 gets level 2 and unit 3 gets level 0; the units left
// over get white.
void kaMegaTexture::BindForViewOrigin(const kaVec3 &origin) {
	SetViewOrigin(origin);
	GL_SelectTexture(0);
	if (kaImage *border = globalImages->GetImage("_borderClamp")) {
		border->Bind();
	}
	for (int i = 0; i < 7; i++) {
		GL_SelectTexture(i + 1);
		kaImage *image;
		if (i >= levelCount) {
			image = globalImages->GetImage("_white");
		} else if (r_showMegaTexture.GetBool()) {
			// Alternating white and black images in place of the real ones show which level covers
			// which part of the surface.
			image = globalImages->GetImage(i & 1 ? "_black" : "_white");
		} else {
			image = levels[levelCount - 1 - i].image;
		}
		if (image) {
			image->Bind();
		}
	}
}

void kaMegaTexture::Unbind() {
	for (int i = 0; i < levelCount; i++) {
		GL_SelectTexture(i + 1);
		glrBindTexture(GL_TEXTURE_2D, 0);
	}
}

// ------------------------------------------------------------ the builder

namespace {

// Stores the lowest byte first whatever the machine's byte order, matching GetInt and the header
// decoding in InitFromMegaFile.
void PutInt(unsigned char *p, int32_t v) {
	for (int i = 0; i < 4; i++) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

int32_t GetInt(const unsigned char *p) {
	return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void RedrawScreen() {
	session->UpdateScreen(true);
}

// The pixels of a TGA picture in file order, through run-length packets for
// type 10. A raw packet may run on into the next row; a run packet may not.
class TgaPixels {
public:
	// Keeps the name pointer for error messages without copying it, so the string must outlive the
	// reader.
	TgaPixels(kaFile *file, const char *name, int type, int pixelBits)
		: file(file), name(name), rle(type == 10), bytes(pixelBits / 8) {}

	// One row of width pixels as R, G, B, A.
	void ReadRow(unsigned char *out, int width) {
		for (int x = 0; x < width; x++, out += 4) {
			if (!rle) {
				ReadPixel(out);
				continue;
			}
			// A new packet header is read only when the last packet is used up. The counters are
			// members, so a raw packet can carry on in the next ReadRow call.
			if (runLeft == 0 && rawLeft == 0) {
				unsigned char packet = 0;
				file->Read(&packet, 1);
				// The low seven bits hold the count less one and the top bit marks a run: 0x83
				// repeats one pixel 4 times, 0x03 is followed by 4 separate pixels.
				const int count = (packet & 0x7F) + 1;
				if (packet & 0x80) {
					if (x + count > width) {
						common->Error("TGA had RLE across columns, probably breaks block");
					}
					ReadPixel(run);
					runLeft = count;
				} else {
					rawLeft = count;
				}
			}
			if (runLeft) {
				memcpy(out, run, 4);
				runLeft--;
			} else {
				ReadPixel(out);
				rawLeft--;
			}
		}
	}

private:
	// Colour pixels are stored as blue, green, red, so the ends are swapped. Grey is spread over
	// three channels, and alpha is 255 unless the file has 32 bits.
	void ReadPixel(unsigned char *out) {
		unsigned char p[4] = {0, 0, 0, 255};
		file->Read(p, bytes);
		switch (bytes) {
		case 1:
			out[0] = out[1] = out[2] = p[0];
			out[3] = 255;
			break;
		case 3:
		case 4:
			out[0] = p[2];
			out[1] = p[1];
			out[2] = p[0];
			out[3] = bytes == 4 ? p[3] : 255;
			break;
		default:
			kaLib::Error(CAUSE_UNSUPPORTED, "LoadTGA( %s ): illegal pixel_size '%d'\n", name, bytes * 8);
		}
	}

	kaFile *file;
	const char *name;
	bool rle;
	int bytes;
	int runLeft = 0, rawLeft = 0;
	// The repeated pixel, already converted to R, G, B, A by ReadPixel.
	unsigned char run[4] = {};
};

// Closes the files of the command when an error ends it.
struct BuilderFiles {
	// Runs on every way out of the command. Whoever releases a member earlier sets it to null, so
	// that it is not released a second time here.
	~BuilderFiles() {
		fileSystem->CloseFile(in);
		fileSystem->CloseFile(out);
		R_StaticFree(strip);
	}
	kaFile *in = nullptr, *out = nullptr;
	unsigned char *strip = nullptr;
};

}  // namespace

// Console command that turns a TGA picture into a mega-texture file: header tile, full-size tiles
// row by row, then the mip levels and a preview picture. It holds one row of tiles in memory at a
// time, so the picture need not fit as a whole.
void kaMegaTexture::MakeMegaTexture_f(const kaCmdArgs &args) {
	if (args.Argc() != 2) {
		common->Printf("USAGE: makeMegaTexture <filebase>\n");
		return;
	}
	kaStr name = kaStr("megaTextures/") + args.Argv(1);
	name.StripFileExtension();
	name += ".tga";
	common->Printf("Opening %s.\n", name.c_str());
	const int fileSize = fileSystem->ReadFile(name.c_str(), nullptr, nullptr);
	BuilderFiles files;
	files.in = fileSystem->OpenFileRead(name.c_str());
	if (!files.in) {
		common->Printf("Couldn't open %s\n", name.c_str());
		return;
	}
	unsigned char tga[18] = {};
	files.in->Read(tga, 18);
	const int idLength = tga[0], colorMapType = tga[1], type = tga[2];
	const int width = tga[12] | tga[13] << 8, height = tga[14] | tga[15] << 8, pixelBits = tga[16];
	if (type != 2 && type != 3 && type != 10) {
		kaLib::Error(CAUSE_UNSUPPORTED, "LoadTGA( %s ): Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n",
			name.c_str());
	}
	if (colorMapType != 0) {
		kaLib::Error(CAUSE_UNSUPPORTED, "LoadTGA( %s ): colormaps not supported\n", name.c_str());
	}
	if (type != 3 && pixelBits != 24 && pixelBits != 32) {
		kaLib::Error(
			CAUSE_UNSUPPORTED, "LoadTGA( %s ): Only 32 or 24 bit images supported (no colormaps)\n", name.c_str());
	}
	// Only uncompressed types can be checked this way; the packed size of type 10 does not follow
	// from its dimensions.
	if ((type == 2 || type == 3) && int64_t(width) * height * (pixelBits / 8) > int64_t(fileSize) - 18 - idLength) {
		kaLib::Error(CAUSE_BAD_FORMAT, "LoadTGA( %s ): incomplete file\n", name.c_str());
	}
	unsigned char skip[256];
	// The identification field sits between the header and the pixels. Its length is one byte, at
	// most 255, so the buffer holds it.
	files.in->Read(skip, idLength);

	megaTextureHeader_t header;
	header.tileSize = MEGA_TILE_SIZE;
	// Columns and rows beyond the power of two are cut off: with 128-pixel tiles, a width of 5000
	// is used up to 4096 and gives 32 tiles.
	header.tilesWide = RoundDownToPowerOfTwo(width) / MEGA_TILE_SIZE;
	header.tilesHigh = RoundDownToPowerOfTwo(height) / MEGA_TILE_SIZE;
	kaStr outName = name;
	outName.StripFileExtension();
	outName += ".mega";
	common->Printf("Writing %i x %i size %i tiles to %s.\n", header.tilesWide, header.tilesHigh, header.tileSize,
		outName.c_str());
	files.out = fileSystem->OpenFileWrite(outName.c_str(), "fs_savepath");
	if (!files.out) {
		common->Printf("Couldn't open %s\n", outName.c_str());
		return;
	}
	// the header tile: the three numbers, then zeros to the first tile
	static unsigned char tile[MEGA_TILE_BYTES];
	memset(tile, 0, sizeof(tile));
	PutInt(tile, header.tileSize);
	PutInt(tile + 4, header.tilesWide);
	PutInt(tile + 8, header.tilesHigh);
	files.out->Write(tile, MEGA_TILE_BYTES);

	files.strip = static_cast<unsigned char *>(R_StaticAlloc(width * MEGA_TILE_SIZE * 4));
	TgaPixels pixels(files.in, name.c_str(), type, pixelBits);
	for (int row = 0; row < header.tilesHigh; row++) {
		common->Printf("%i blockRowsRemaining\n", header.tilesHigh - row - 1);
		RedrawScreen();
		// Rows are read at the full picture width, cut-off columns included, because the next row
		// follows directly after them in the file.
		for (int y = 0; y < MEGA_TILE_SIZE; y++) pixels.ReadRow(files.strip + 4 * y * width, width);
		for (int x = 0; x < header.tilesWide; x++) {
			for (int y = 0; y < MEGA_TILE_SIZE; y++) {
				// Writes a tile as consecutive short rows picked out of the wide strip, so that it
				// can later be read with one seek and one read.
				files.out->Write(files.strip + 4 * (y * width + x * MEGA_TILE_SIZE), MEGA_TILE_SIZE * 4);
			}
		}
	}
	R_StaticFree(files.strip);
	files.strip = nullptr;
	// The mip levels are read back from this same file, so it is still open here. It must be
	// closed before GenerateMegaPreview opens it again.
	GenerateMegaMipMaps(&header, files.out);
	fileSystem->CloseFile(files.out);
	files.out = nullptr;
	fileSystem->CloseFile(files.in);
	files.in = nullptr;
	GenerateMegaPreview(outName.c_str());
}

// Appends ever smaller levels down to a single tile, each made from the one before. Reading goes
// through a second handle on the file being written, hence the flush here and after each tile.
void kaMegaTexture::GenerateMegaMipMaps(megaTextureHeader_t *header, kaFile *outFile) {
	outFile->Flush();
	kaFile *inFile = fileSystem->OpenFileRead(outFile->GetName());
	if (!inFile) {
		return;
	}
	const int tileBytes = header->tileSize * header->tileSize * 4;
	std::vector<unsigned char> source(static_cast<size_t>(tileBytes)), target(static_cast<size_t>(tileBytes));
	const int side = header->tileSize, half = side / 2;
	int width = header->tilesWide, height = header->tilesHigh, offset = 1;
	while (width > 1 || height > 1) {
		// Rounding up keeps an odd last row or column: 5 tiles become 3. A side already at 1 stays
		// there while the other shrinks.
		const int newWidth = (width + 1) >> 1, newHeight = std::max((height + 1) >> 1, 1);
		common->Printf("generating %i x %i block mip level\n", newWidth, newHeight);
		for (int y = 0; y < newHeight; y++) {
			common->Printf("row %i\n", y);
			RedrawScreen();
			for (int x = 0; x < newWidth; x++) {
				for (int yy = 0; yy < 2; yy++) {
					for (int xx = 0; xx < 2; xx++) {
						const int sx = 2 * x + xx, sy = 2 * y + yy;
						// A target tile is made of 2 x 2 source tiles; those past the edge of the
						// level count as zeros.
						if (sx < width && sy < height) {
							inFile->Seek(long(offset + sy * width + sx) * tileBytes, FS_SEEK_SET);
							memset(source.data(), 0, source.size());
							inFile->Read(source.data(), tileBytes);
						} else {
							memset(source.data(), 0, source.size());
						}
						// box filter into the quadrant
						for (int py = 0; py < half; py++) {
							for (int px = 0; px < half; px++) {
								const unsigned char *a = &source[size_t(4 * (2 * py * side + 2 * px))];
								const unsigned char *b = a + 4 * side;
								// Each source tile shrinks to half its side and lands in the
								// quadrant chosen by xx and yy.
								unsigned char *o = &target[size_t(4 * ((yy * half + py) * side + xx * half + px))];
								for (int c = 0; c < 4; c++) o[c] = uint8_t((a[c] + a[4 + c] + b[c] + b[4 + c]) >> 2);
							}
						}
					}
				}
				// The new level starts right behind the current one, at offset + width * height,
				// which becomes the offset of the next pass.
				outFile->Seek(long(offset + width * height + y * newWidth + x) * tileBytes, FS_SEEK_SET);
				outFile->Write(target.data(), tileBytes);
				outFile->Flush();
			}
		}
		offset += width * height;
		width = newWidth;
		height = newHeight;
	}
	fileSystem->CloseFile(inFile);
}

// Writes a picture of the finest stored level that is at most 2048 pixels on each side, next to
// the mega-texture file and with "_preview.tga" in its name.
void kaMegaTexture::GenerateMegaPreview(const char *fileName) {
	kaFile *file = fileSystem->OpenFileRead(fileName);
	if (!file) {
		common->Printf("kaMegaTexture: failed to open %s\n", fileName);
		return;
	}
	kaStr previewName = fileName;
	previewName.StripFileExtension();
	previewName += "_preview.tga";
	common->Printf("Creating %s.\n", previewName.c_str());
	unsigned char bytes[12] = {};
	file->Read(bytes, 12);
	megaTextureHeader_t header = {GetInt(bytes), GetInt(bytes + 4), GetInt(bytes + 8)};
	// The upper limit on the tile size also lets the search below end: a single tile of 1024
	// pixels is under the 2048 it looks for.
	if (header.tileSize < 64 || header.tilesWide < 1 || header.tilesHigh < 1 || header.tileSize > 1024) {
		common->Printf("kaMegaTexture: bad header on %s\n", fileName);
		fileSystem->CloseFile(file);
		return;
	}
	int width = header.tilesWide, height = header.tilesHigh, offset = 1;
	const int tileSize = header.tileSize;
	// Steps over whole levels. With 64 x 64 tiles of 128 pixels it passes 8192 and 4096 pixels and
	// stops at 16 x 16 tiles, which begin at tile 1 + 4096 + 1024 = 5121.
	while (width * tileSize > 2048 || height * tileSize > 2048) {
		offset += width * height;
		width = std::max(width >> 1, 1);
		height = std::max(height >> 1, 1);
	}
	const int pictureWidth = width * tileSize, pictureHeight = height * tileSize;
	const int tileBytes = tileSize * tileSize * 4;
	unsigned char *picture = static_cast<unsigned char *>(R_ClearedStaticAlloc(pictureWidth * pictureHeight * 4));
	std::vector<unsigned char> tile(static_cast<size_t>(tileBytes));
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			file->Seek(long(offset + y * width + x) * tileBytes, FS_SEEK_SET);
			// Cleared for each tile, so a short read leaves black rather than pixels of the tile
			// before.
			memset(tile.data(), 0, tile.size());
			file->Read(tile.data(), tileBytes);
			for (int row = 0; row < tileSize; row++) {
				// Tiles are stored one after another but the picture runs in full rows, so each
				// tile row is copied to its own place in the wide row.
				memcpy(picture + 4 * ((y * tileSize + row) * pictureWidth + x * tileSize), &tile[size_t(4 * row * tileSize)],
					size_t(tileSize) * 4);
			}
		}
	}
	R_WriteTGA(previewName.c_str(), picture, pictureWidth, pictureHeight, false);
	R_StaticFree(picture);
	fileSystem->CloseFile(file);
}
