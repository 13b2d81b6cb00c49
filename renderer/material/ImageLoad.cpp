// Loading an image on demand: from its generator, its cube-map files, a
// precompressed file or its image program; reloading when the sources are
// newer; the usage list of partial-cached images and background reads of
// precompressed files. This platform reports no compressed textures, so the
// precompressed, partial-cache and background paths stay inactive; they keep
// their form for a configuration that reports them.
#include <cstring>

#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/Heap.h"
#include "kalib/MD4.h"
#include "renderer/FrameData.h"
#include "framework/services/RenderSystem.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/material/ImageCVars.h"
#include "renderer/material/ImageFiles.h"
#include "renderer/material/ImageLocal.h"
#include "renderer/material/ImageProgram.h"
#include "renderer/gl/gl_recorder.h"

// Each character adds at most one to the output, and out gets no size check: it must hold the
// program's length plus 9 bytes for the prefix, the suffix and the terminator.
void kaImage::ImageProgramStringToCompressedFileName(const char *program, char *out) {
	strcpy(out, "dds/");
	char *s = out + strlen(out);
	// Only the first four separators open directories; later ones become spaces, which limits the
	// nesting. For example "heightmap(textures/a_h.tga, 4)" becomes
	// "dds/heightmap/textures/a_h_tga 4.dds". Looking back at s[-1] is valid from the first
	// character on, because the prefix is already written.
	int separators = 0;
	for (const char *p = program; *p; p++) {
		const char c = *p;
		if (c == '/' || c == '\\' || c == '(') {
			*s++ = separators++ < 4 ? '/' : ' ';
		} else if (c == '<' || c == '>' || c == ':' || c == '|' || c == '"' || c == '.') {
			*s++ = '_';
		} else if (c == ' ' && s[-1] == '/') {
			// a space after a separator is dropped
		} else if (c == ')' || c == ',') {
			// dropped
		} else {
			*s++ = c;
		}
	}
	strcpy(s, ".dds");
}

kaStr R_ImageDebugFileName(const char *imageName, const char *extension) {
	char file[4 + 256 + 8];
	char program[256];
	// Cutting the name to 255 characters guarantees that the converted name fits into file.
	kaStr::Copynz(program, imageName, sizeof(program));
	kaImage::ImageProgramStringToCompressedFileName(program, file);
	kaStr name(file);
	// Dots of the program have become underscores, so the last dot is the one of ".dds". The
	// extension passed in must bring its own dot.
	const int dot = name.Last('.');
	if (dot >= 0) {
		name.CapLength(dot);
	}
	name += extension;
	return name;
}

namespace {

// Whether a precompressed file may stand in for this image at all.
bool PrecompressedAllowed(const kaImage &image) {
	if (!glConfig.isInitialized || !glConfig.textureCompressionAvailable) {
		return false;
	}
	if (fileSystem->PerformingCopyFiles()) {
		return false;
	}
	if (image.depth == TD_BUMP && image_useNormalCompression.GetInteger() != 2) {
		return false;
	}
	// Icmpn returns 0 on a match, so with a machine spec of 1 or more, images under "lights/" do
	// not use precompressed files.
	return !(com_machineSpec.GetInteger() >= 1 && !image.name.Icmpn("lights/", 7));
}

// Builds a little-endian value from single bytes, so neither the byte order of the machine nor the
// alignment of p matters.
uint32_t ReadU32(const unsigned char *p) {
	return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The code must have at least four characters. It is read the same way as the file's field, so the
// two compare directly.
uint32_t FourCC(const char *code) {
	return ReadU32(reinterpret_cast<const unsigned char *>(code));
}

const uint32_t DDSD_MIPMAPCOUNT = 0x20000;
const uint32_t DDPF_FOURCC = 4;
const uint32_t DDPF_RGB = 0x40;
// Two bits, RGB and alpha, so a test for it has to compare with the whole mask and not just for
// nonzero.
const uint32_t DDPF_RGBA = 0x41;
const uint32_t DDPF_PALETTE_NORMAL = 0x10000000;
// The four magic bytes plus the 124-byte header. Offsets into the data count from the magic.
const int DDS_HEADER = 128;

}  // namespace

// Returns true once the file has been passed to UploadPrecompressedImage; on false the caller must
// find another source. The file buffer is freed on each path.
bool kaImage::CheckPrecompressedImage(bool) {
	if (!PrecompressedAllowed(*this)) {
		return false;
	}
	char fileName[4 + 256 + 8];
	ImageProgramStringToCompressedFileName(name.c_str(), fileName);
	void *buffer = nullptr;
	fileTime_t time = FILE_NOT_FOUND_TIMESTAMP;
	const int length = fileSystem->ReadFile(fileName, &buffer, &time);
	if (time == FILE_NOT_FOUND_TIMESTAMP || !buffer) {
		if (buffer) {
			fileSystem->FreeFile(buffer);
		}
		return false;
	}
	bool used = false;
	const unsigned char *data = static_cast<const unsigned char *>(buffer);
	// A file older than the known source is refused and sourceTime stays. Otherwise the comma
	// expression in the next condition stores the file's time before the remaining checks, so it
	// is updated even when one of those refuses the file. The comparison has to come first, as it
	// needs the old value.
	if (!generator && sourceTime != FILE_NOT_FOUND_TIMESTAMP && time < sourceTime) {
		// older than its source
	} else if ((sourceTime = time), length < DDS_HEADER) {
		// too short for a header
	} else if (memcmp(data, "DDS ", 4) != 0) {
		common->Printf("CheckPrecompressedImage( %s ): magic != 'DDS '\n", name.c_str());
	} else if ((ReadU32(data + 80) & DDPF_PALETTE_NORMAL) && !glConfig.sharedTexturePaletteAvailable) {
		// palette-indexed normal maps need shared palettes
	} else {
		const bool hasCode = (ReadU32(data + 80) & DDPF_FOURCC) != 0;
		const uint32_t code = ReadU32(data + 84);
		const bool dx10 = hasCode && code == FourCC("DX10");
		// A DX10 file has a second header at byte 128 that starts with the format number. The
		// length is tested first so that this word is not read past the end of the buffer.
		if (dx10 && (length < DDS_HEADER + 4 || ReadU32(data + 128) != 98)) {
			common->Warning("Image file '%s' has unsupported dxgiFormat %d - skarn3 only supports "
							"DXGI_FORMAT_BC7_UNORM (98)!",
				fileName, length < DDS_HEADER + 4 ? -1 : int(ReadU32(data + 128)));
		} else {
			const bool bc7 = dx10 || (hasCode && (code == FourCC("BC70") || code == FourCC("BC7L")));
			// BC7 data needs BPTC support. Where that support exists and the setting is 2, files
			// with another block code are refused, while files without a code are still accepted.
			if (bc7 ? glConfig.bptcTextureCompressionAvailable
					: !(glConfig.bptcTextureCompressionAvailable && image_usePrecompressedTextures.GetInteger() == 2 &&
						  hasCode)) {
				UploadPrecompressedImage(data, length);
				used = true;
			}
		}
	}
	fileSystem->FreeFile(buffer);
	return used;
}

// One level of an uncompressed file: its 24- and 32-bit texels are stored
// blue first, and GL ES takes them red first.
static void UploadUncompressedLevel(int level, GLenum format, int width, int height, int bits,
	const unsigned char *texels) {
	const int bytes = width * height * bits / 8;
	unsigned char *swapped = nullptr;
	if (bits == 24 || bits == 32) {
		// The texels belong to the caller and are const, so the swap works on a copy; 8-bit levels
		// are passed on directly.
		swapped = static_cast<unsigned char *>(R_StaticAlloc(bytes));
		memcpy(swapped, texels, size_t(bytes));
		for (int i = 0; i + 2 < bytes; i += bits / 8) {
			const unsigned char blue = swapped[i];
			swapped[i] = swapped[i + 2];
			swapped[i + 2] = blue;
		}
		texels = swapped;
	}
	GLint alignment = 4;
	glrGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
	glrPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows of odd widths are not padded
	// GL ES 2 wants the internal format to equal the pixel format, so format is passed for both
	// and not the sized glInternalFormat.
	glrTexImage2D(GL_TEXTURE_2D, level, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, texels);
	// The alignment is global GL state, so the earlier value is put back for later uploads.
	glrPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
	if (swapped) {
		R_StaticFree(swapped);
	}
}

// Reads header fields up to byte 91 without checking them against length, so callers must make
// sure the data is at least that long.
void kaImage::UploadPrecompressedImage(const unsigned char *data, int length) {
	const uint32_t flags = ReadU32(data + 80), bits = ReadU32(data + 88);
	bool compressed = false;
	GLenum format = GL_RGBA;
	if (flags & DDPF_FOURCC) {
		const uint32_t code = ReadU32(data + 84);
		if (code != FourCC("DXT1") && code != FourCC("DXT3") && code != FourCC("DXT5") && code != FourCC("RXGB")) {
			common->Warning("Invalid compressed internal format for GLES2\n");
			return;
		}
		compressed = true;
		glInternalFormat = GL_ETC1_RGB8_IMAGE;
	} else if ((flags & DDPF_RGBA) == DDPF_RGBA && bits == 32) {
		glInternalFormat = GL_RGBA8;
	} else if ((flags & DDPF_RGB) && bits == 24) {
		glInternalFormat = GL_RGB8;
		// Three-channel texels need the matching pixel format, as GL would otherwise read four
		// bytes for each.
		format = GL_RGB;
	} else if ((flags & DDPF_RGB) && bits == 32) {
		glInternalFormat = GL_RGBA8;
	} else if (bits == 8) {
		glInternalFormat = GL_ALPHA8_IMAGE;
		format = GL_ALPHA;
	} else {
		common->Warning("Invalid uncompressed internal format\n");
		return;
	}
	GLuint tex = 0;
	// Unsupported formats have returned above, so no GL texture name is created for them.
	glrGenTextures(1, &tex);
	textureName = int(tex);
	fromPrecompressed = true;
	// The header stores the height at byte 12, before the width at byte 16.
	uploadedWidth = int(ReadU32(data + 16));
	uploadedHeight = int(ReadU32(data + 12));
	kind = TT_2D;
	// The level uploads act on the bound texture, so its name and kind are set and bound first.
	Bind();
	int maxWidth = uploadedWidth, maxHeight = uploadedHeight;
	GetDownsize(maxWidth, maxHeight);

	// The level count in the header counts only when its flag is set; otherwise there is just the
	// top level.
	const int levels = (ReadU32(data + 8) & DDSD_MIPMAPCOUNT) ? int(ReadU32(data + 28)) : 1;
	int w = uploadedWidth, h = uploadedHeight, offset = DDS_HEADER, uploaded = 0;
	for (int i = 0; i < levels && w >= 1 && h >= 1; i++) {
		// Block sizes round up, so a level 1 or 2 texels wide still takes a whole block.
		const int size = compressed ? ((w + 3) / 4) * ((h + 3) / 4) * 16 : w * h * int(bits) / 8;
		if (offset + size > length) {
			break;  // a file shorter than its levels
		}
		// Levels above the size limit are skipped, but the offset still moves past them. With a
		// 256 by 256 file and a limit of 64, the levels of 256 and 128 are passed over, the one of
		// 64 becomes GL level 0 and the uploaded size becomes 64 by 64.
		if (w <= maxWidth && h <= maxHeight) {
			if (compressed) {
				glrCompressedTexImage2D(GL_TEXTURE_2D, uploaded, GLenum(glInternalFormat), w, h, 0, size,
					data + offset);
			} else {
				UploadUncompressedLevel(uploaded, format, w, h, int(bits), data + offset);
			}
			if (uploaded == 0) {
				uploadedWidth = w, uploadedHeight = h;
			}
			uploaded++;
		}
		offset += size;
		// Neither side drops below 1, so 8 by 2 goes on as 4 by 1, 2 by 1 and 1 by 1.
		w = w > 1 ? w >> 1 : 1;
		h = h > 1 ? h >> 1 : 1;
	}
	// A 1 by 1 texture is complete with its single level and keeps the default filter.
	if (uploaded == 1 && (uploadedWidth > 1 || uploadedHeight > 1) && filter == TF_DEFAULT) {
		filter = TF_LINEAR;  // no mip chain to sample
	}
	SetImageFilterAndRepeat();
}

bool kaImage::ShouldImageBePartialCached() {
	if (!glConfig.textureCompressionAvailable || !image_useCache.GetBool() || !downsizeAllowed ||
		image_cacheMinK.GetInteger() <= 0 || fileSystem->PerformingCopyFiles()) {
		return false;
	}
	char fileName[4 + 256 + 8];
	ImageProgramStringToCompressedFileName(name.c_str(), fileName);
	fileTime_t time = FILE_NOT_FOUND_TIMESTAMP;
	// With a null buffer only the time stamp is fetched. It goes into sourceTime even when the
	// file is missing.
	fileSystem->ReadFile(fileName, nullptr, &time);
	sourceTime = time;
	if (time == FILE_NOT_FOUND_TIMESTAMP) {
		return false;
	}
	kaFile *f = fileSystem->OpenFileRead(fileName);
	if (!f) {
		return false;
	}
	const int length = f->Length();
	fileSystem->CloseFile(f);
	// The limit is in kilobytes and exclusive: with a setting of 20, a file of exactly 20480 bytes
	// is not partial cached.
	return length > image_cacheMinK.GetInteger() * 1024;
}

namespace {

void UnlinkUsage(kaImage *image) {
	// A null lruNext marks an image outside the list, so unlinking twice does nothing. Inside the
	// ring both neighbours exist, as the sentinel closes it.
	if (image->lruNext) {
		image->lruNext->lruPrev = image->lruPrev;
		image->lruPrev->lruNext = image->lruNext;
		image->lruNext = image->lruPrev = nullptr;
	}
}

void LinkUsageFront(kaImage *image) {
	kaImage &sentinel = imageManager.lruSentinel;
	// Unlinking first keeps an image in the list only once. The front is the most recently used
	// end, and the sentinel must point to itself when the list is empty.
	UnlinkUsage(image);
	image->lruNext = sentinel.lruNext;
	image->lruPrev = &sentinel;
	sentinel.lruNext->lruPrev = image;
	sentinel.lruNext = image;
}

}  // namespace

void kaImage::StartBackgroundImageLoad() {
	// Returning before backgroundLoading is set lets a later Touch try again once a read has
	// finished.
	if (imageManager.activeBackgroundReads >= MAX_BACKGROUND_IMAGE_LOADS) {
		return;
	}
	if (image_showBackgroundLoads.GetBool()) {
		common->Printf("kaImage::StartBackgroundImageLoad: %s\n", name.c_str());
	}
	// Set before the checks below, so while the flag stands Touch does not retry a file that fails
	// them.
	backgroundLoading = true;
	if (!fromPrecompressed) {
		common->Warning("kaImageManager::StartBackgroundImageLoad: %s wasn't a precompressed file", name.c_str());
		return;
	}
	char fileName[4 + 256 + 8];
	ImageProgramStringToCompressedFileName(name.c_str(), fileName);
	backgroundRead.completed = false;
	backgroundRead.opcode = DLTYPE_FILE;
	backgroundRead.f = fileSystem->OpenFileRead(fileName);
	if (!backgroundRead.f) {
		common->Warning("kaImageManager::StartBackgroundImageLoad: Couldn't load %s", name.c_str());
		return;
	}
	backgroundRead.file.position = 0;
	backgroundRead.file.length = backgroundRead.f->Length();
	if (backgroundRead.file.length <= 123) {
		common->Warning("kaImageManager::StartBackgroundImageLoad: %s had a bad file length", name.c_str());
		fileSystem->CloseFile(backgroundRead.f);
		backgroundRead.f = nullptr;
		return;
	}
	// The queue is linked through the images themselves, so an image must stay alive while its
	// read is pending.
	nextBackgroundRead = imageManager.backgroundQueue;
	imageManager.backgroundQueue = this;
	// This buffer belongs to the pending read; CompleteBackgroundImageLoads frees it after the
	// upload.
	backgroundRead.file.buffer = Mem_Alloc(backgroundRead.file.length);
	fileSystem->BackgroundDownload(&backgroundRead);
	imageManager.activeBackgroundReads++;

	// keep the fully loaded partial-cached images within image_cacheMegs
	int total = StorageSize();
	kaImage &sentinel = imageManager.lruSentinel;
	for (kaImage *i = sentinel.lruNext; i != &sentinel; i = i->lruNext) {
		total += i->StorageSize();
	}
	// Purging starts at the least recently used end and stops when the total fits or the list is
	// empty. A setting of 20 allows 20971520 bytes.
	while (image_cacheMegs.GetFloat() * 1048576.0f < float(total) && sentinel.lruPrev != &sentinel) {
		kaImage *oldest = sentinel.lruPrev;
		if (oldest->textureName != -1) {
			if (image_showBackgroundLoads.GetBool()) {
				common->Printf("purging %s\n", oldest->name.c_str());
			}
			// The size is taken off before the purge, while the texture it describes still exists.
			total -= oldest->StorageSize();
			oldest->PurgeImage();
		}
		// Unlinked whether purged or not, so each pass shortens the list and the loop ends. Touch
		// links the image again when it is next used.
		UnlinkUsage(oldest);
	}
}

void kaImageManagerLocal::CompleteBackgroundImageLoads() {
	if (!backgroundQueue) {
		return;
	}
	fileSystem->CompleteBackgroundDownloads();
	kaImage *remaining = nullptr;
	for (kaImage *image = backgroundQueue, *next = nullptr; image; image = next) {
		// Read before the body, because an unfinished image has this link overwritten when it
		// moves to the remaining list.
		next = image->nextBackgroundRead;
		if (!image->backgroundRead.completed) {
			image->nextBackgroundRead = remaining;
			remaining = image;
			continue;
		}
		activeBackgroundReads--;
		fileSystem->AddToReadCount(image->backgroundRead.file.length);
		fileSystem->CloseFile(image->backgroundRead.f);
		image->backgroundRead.f = nullptr;
		// The upload reads straight from the download buffer, so the buffer is freed only
		// afterwards.
		image->UploadPrecompressedImage(static_cast<const unsigned char *>(image->backgroundRead.file.buffer),
			image->backgroundRead.file.length);
		Mem_Free(image->backgroundRead.file.buffer);
		image->backgroundRead.file.buffer = nullptr;
		if (image_showBackgroundLoads.GetBool()) {
			common->Printf("R_CompleteBackgroundImageLoad: %s\n", image->name.c_str());
		}
	}
	backgroundQueue = remaining;
	// Printed only when the number has changed since the last message, not on each call.
	if (image_showBackgroundLoads.GetBool() && activeBackgroundReads != lastPrintedBackgroundReads) {
		lastPrintedBackgroundReads = activeBackgroundReads;
		common->Printf("background Loads: %i\n", activeBackgroundReads);
	}
}

void kaImage::ActuallyLoadImage(bool checkPrecompressed, bool) {
	if (generator) {
		generator(this);
		return;
	}
	if (isPartialCopy) {
		// A partial copy exists only as a precompressed file, so there is no fallback to the
		// sources and the default image takes its place.
		if (!CheckPrecompressedImage(false)) {
			MakeDefault();
		}
		return;
	}
	if (cubeLayout != CF_2D) {
		unsigned char *faces[6];
		int size = 0;
		if (R_LoadCubeImages(name.c_str(), cubeLayout, faces, &size, &sourceTime)) {
			GenerateCubeImage(faces, size, filter, downsizeAllowed, depth);
			fromPrecompressed = false;
			// The faces belong to the caller on success. On failure they are all null, so the
			// other branch has nothing to free.
			for (unsigned char *face : faces) {
				R_StaticFree(face);
			}
		} else {
			common->Warning("Couldn't load cube image: %s", name.c_str());
			MakeDefault();
		}
		return;
	}
	decodedImageData_t data;
	// False means there is nothing left to upload: either a precompressed file was used or the
	// default image is already in place.
	if (DecodeImageData(checkPrecompressed, data)) {
		UploadImageData(data);
	}
}

bool kaImage::DecodeImageDataWorker(decodedImageData_t &data) {
	// The program may replace the depth that DecodeImageData filled in. The time stamp goes into
	// data and reaches sourceTime only in UploadImageData.
	if (!R_LoadImageProgram(name.c_str(), &data.pixels, &data.width, &data.height, &data.timeStamp, &data.depth)) {
		return false;
	}
	pixelChecksum = int(MD4_BlockChecksum(data.pixels, data.width * data.height * 4));
	return true;
}

bool kaImage::DecodeImageData(bool checkPrecompressed, decodedImageData_t &data) {
	data = decodedImageData_t();
	data.timeStamp = sourceTime;
	data.depth = depth;
	// The setting is tested before the call because CheckPrecompressedImage does not merely look:
	// it uploads the file it accepts.
	if (checkPrecompressed && image_usePrecompressedTextures.GetBool() && CheckPrecompressedImage(true)) {
		return false;  // uploaded already
	}
	if (!DecodeImageDataWorker(data)) {
		common->Warning("Couldn't load image: %s", name.c_str());
		MakeDefault();
		return false;
	}
	return true;
}

// Takes over the pixels, frees them and clears the pointer so that data cannot be used to free
// them again. The depth comes from data, not from the member, since the program may have changed
// it.
void kaImage::UploadImageData(decodedImageData_t &data) {
	GenerateImage(data.pixels, data.width, data.height, filter, downsizeAllowed, repeat, data.depth);
	fromPrecompressed = false;
	sourceTime = data.timeStamp;
	R_StaticFree(data.pixels);
	data.pixels = nullptr;
}

bool kaImage::WantsPrecompressedImage() const {
	return PrecompressedAllowed(*this);
}

void kaImage::WritePrecompressedImage() {
	// precompressed files are made by the offline compression batch
}

void kaImage::Reload(bool checkPrecompressed, bool force) {
	// A generated image has no source file to compare, so it is rebuilt whether or not force is
	// set.
	if (generator) {
		common->DPrintf("regenerating %s.\n", name.c_str());
		generator(this);
		return;
	}
	if (!force) {
		fileTime_t current = 0;
		if (cubeLayout != CF_2D) {
			R_LoadCubeImages(name.c_str(), cubeLayout, nullptr, nullptr, &current);
		} else {
			R_LoadImageProgram(name.c_str(), nullptr, nullptr, nullptr, &current);
		}
		// Equal times count as up to date: with a sourceTime of 100, a current time of 100 changes
		// nothing and 120 reloads. A current time of -1 for a missing source also leaves a loaded
		// image alone.
		if (sourceTime >= current) {
			return;
		}
	}
	common->DPrintf("reloading %s.\n", name.c_str());
	// The old texture has to go first, because loading creates a new texture name and would
	// overwrite the old one.
	PurgeImage();
	ActuallyLoadImage(checkPrecompressed, false);
}

void kaImage::Touch() {
	// Moved to the front even when already loaded, which keeps images in use away from the purging
	// end of the list.
	if (partialCopy) {
		LinkUsageFront(this);
	}
	if (textureName != -1) {
		lastUsedFrame = backEnd.frameNumber;
		return;
	}
	if (partialCopy) {
		// The partial copy is touched first so that it is loaded, while the full image is read in
		// the background. Images without a partial copy load right here, within the call.
		partialCopy->Touch();
		if (!backgroundLoading) {
			StartBackgroundImageLoad();
		}
		return;
	}
	ActuallyLoadImage(true, false);
	lastUsedFrame = backEnd.frameNumber;
}

void kaImage::PrefetchFiles() {
	if (textureName != -1 || generator || isPartialCopy || cubeLayout != CF_2D) {
		return;
	}
	if (image_usePrecompressedTextures.GetBool() && PrecompressedAllowed(*this)) {
		char fileName[4 + 256 + 8];
		ImageProgramStringToCompressedFileName(name.c_str(), fileName);
		// When the file system accepts the precompressed file, the source files of the program are
		// not requested.
		if (fileSystem->PrefetchFile(fileName)) {
			return;
		}
	}
	R_PrefetchImageProgram(name.c_str());
}

void kaImageManagerLocal::SetNormalPalette() {
	int levels[16];
	for (int i = 0; i < 8; i++) {
		const float f = float(i + 1) / 8.5f;
		const float y = 1.0f - sqrtf(1.0f - f * f);
		// Builds 16 rising levels, mirrored around 127.5 and closer together near the middle,
		// where normals are nearly flat. The first step gives k = 1 and levels 126 and 129; the
		// last gives k = 84 and levels 43 and 212.
		const int k = int(y * 127.0f + 0.5f);
		levels[7 - i] = 127 - k;
		levels[8 + i] = 128 + k;
	}
	for (int v = 0; v < 256; v++) {
		int q;
		if (v <= levels[0]) {
			q = 0;
		} else if (v >= levels[15]) {
			q = 15;
		} else {
			int j = 0;
			while (j < 14 && v > levels[j + 1]) {
				j++;
			}
			// Picks the nearer level, and the higher one on a tie. For v = 128 the neighbours are
			// 126 and 129, so the index is 8; for 127 it is 7.
			q = v - levels[j] < levels[j + 1] - v ? j : j + 1;
		}
		normalQuantizer[v] = (unsigned char)q;
	}
	for (int i = 0; i < 16; i++) {
		for (int j = 0; j < 16; j++) {
			const float a = (float(levels[i]) - 127.5f) / 128.0f, b = (float(levels[j]) - 127.5f) / 128.0f;
			// Only x and y are stored as levels; z follows from the unit length. Row i is the x
			// level and column j the y level, so levels 8 and 8 give the entry 129, 129, 254.
			const float cc = 1.0f - a * a - b * b;
			const float c = cc > 0.0f ? sqrtf(cc) : 0.0f;
			unsigned char *entry = normalPalette[i * 16 + j];
			entry[0] = (unsigned char)(128 + int(floorf(127.0f * a + 0.5f)));
			entry[1] = (unsigned char)(128 + int(floorf(127.0f * b)));
			entry[2] = (unsigned char)(128 + int(floorf(127.0f * c)));
		}
	}
	// Done after the loop because it replaces the entry computed for the highest x and y levels
	// with the neutral middle value.
	normalPalette[255][0] = normalPalette[255][1] = normalPalette[255][2] = 128;
}
