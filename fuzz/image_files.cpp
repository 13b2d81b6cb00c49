// The image-file readers on any bytes: the first byte picks the kind (BMP,
// PCX or TGA), the rest is the file. Each read runs once plain and once
// through an image program, which scales to powers of two and works on the
// pixels, so that every size a reader accepts also goes through processing.
#include <cstdint>

#include "MemoryFileSystem.h"
#include "QuietCommon.h"
#include "kalib/math/Math.h"
#include "renderer/FrameData.h"
#include "renderer/material/ImageFiles.h"
#include "renderer/material/ImageProgram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	static MemoryFileSystem files;
	static const bool mathReady = (kaMath::Init(), true);
	(void)mathReady;
	if (size < 1) {
		return 0;
	}
	kaLib::common = &quiet;
	common = &quiet;
	fileSystem = &files;
	files.SetFile(data + 1, size - 1);
	static const char *const names[3] = {"fuzz.bmp", "fuzz.pcx", "fuzz.tga"};
	static const char *const programs[3] = {"smoothnormals(fuzz.bmp)", "heightmap(fuzz.pcx, 3)",
		"addnormals(fuzz.tga, fuzz.tga)"};
	const int kind = data[0] % 3;
	unsigned char *pic = nullptr;
	int width = 0, height = 0;
	try {
		R_LoadImage(names[kind], &pic, &width, &height, nullptr, false);
		if (pic) {
			R_StaticFree(pic);
			pic = nullptr;
		}
		if (width <= 1024 && height <= 1024) {
			R_LoadImageProgram(programs[kind], &pic, &width, &height, nullptr);
			if (pic) {
				R_StaticFree(pic);
			}
		}
	} catch (const kaException &) {
	}
	return 0;
}
