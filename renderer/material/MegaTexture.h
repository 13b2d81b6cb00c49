// Mega-textures: one very large terrain texture kept on disk as a pyramid of
// square RGBA tiles ("megaTextures/<name>.mega"). Each pyramid level owns a
// 512 x 512 level image holding a 4 x 4 window of its tiles, paged as the
// view moves; the console command "makeMegaTexture" builds a file from a TGA.
#pragma once

#include <cstdint>

#include "kalib/math/Vector.h"

class kaCmdArgs;
class kaFile;
class kaImage;
class kaMegaTexture;
struct srfTriangles_s;

const int MEGA_TILE_SIZE = 128;
const int MEGA_TILE_BYTES = MEGA_TILE_SIZE * MEGA_TILE_SIZE * 4;
const int MEGA_TILES_PER_LEVEL = 4;
const int MAX_MEGA_LEVELS = 12;
const int MEGA_NO_TILE = -99999;
const float MEGA_NO_ORIGIN = -100000000.0f;

struct megaTextureHeader_t {
	int32_t tileSize;
	int32_t tilesWide;
	int32_t tilesHigh;
};

class kaTextureLevel {
public:
	// Pages the level's window around a centre in texture coordinates.
	void UpdateForCenter(float center[2]);
	// Loads global tile (globalX, globalY) into window slot (localX, localY).
	void UpdateTile(int localX, int localY, int globalX, int globalY);
	// Forgets every loaded tile.
	void Invalidate();

	kaMegaTexture *owner;
	int tileOffset;  // tile number of the level's first tile
	int tilesWide, tilesHigh;
	kaImage *image;
	int slotTiles[MEGA_TILES_PER_LEVEL][MEGA_TILES_PER_LEVEL][2];
	float windowParms[4];  // window offsets in s and t, unused, scale of coordinates to window units
};

class kaMegaTexture {
public:
	kaMegaTexture();
	~kaMegaTexture();
	kaMegaTexture(const kaMegaTexture &) = delete;
	kaMegaTexture &operator=(const kaMegaTexture &) = delete;

	// Opens and checks the file and makes the levels; false (after a message)
	// when it does not open or its header is bad.
	bool InitFromMegaFile(const char *name);
	// Derives the planes that map a point of the surface to its texture
	// coordinates, from the vertexes nearest the corners of texture space.
	void SetMappingForSurface(const srfTriangles_s *tri);
	void SetViewOrigin(const kaVec3 &origin);
	void BindForViewOrigin(const kaVec3 &origin);
	void Unbind();

	static void MakeMegaTexture_f(const kaCmdArgs &args);
	static void GenerateMegaMipMaps(megaTextureHeader_t *header, kaFile *outFile);
	static void GenerateMegaPreview(const char *fileName);

	kaFile *megaFile;
	const srfTriangles_s *mappedSurface;
	kaVec3 pagedOrigin;
	float centerPlanes[2][4];
	int levelCount;
	kaTextureLevel levels[MAX_MEGA_LEVELS];
	megaTextureHeader_t header;
};

// The largest power of two not above n (1 below 2).
int RoundDownToPowerOfTwo(int n);
// The generator of every level image: 512 x 512 RGBA with its mip chain.
void R_EmptyLevelImage(kaImage *image);
