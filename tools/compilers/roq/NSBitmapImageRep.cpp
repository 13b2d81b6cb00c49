#include "tools/compilers/roq/NSBitmapImageRep.h"

#include <cstring>

#include "renderer/StaticAlloc.h"
#include "kalib/services/Common.h"
#include "renderer/material/ImageFiles.h"

NSBitmapImageRep::NSBitmapImageRep(const char *name) {
	unsigned char *pic = nullptr;
	fileTime_t time = 0;
	R_LoadImage(name, &pic, &width, &height, &time, false);
	if (!pic || width == 0 || height == 0) {
		if (pic) R_StaticFree(pic);
		// a frame the parameter file names but the folder lacks ends the
		// encoding, not the engine it runs in
		kaLib::Error(CAUSE_NOT_FOUND, "roqvq: unable to load image %s\n", name);
	}
	timestamp = int(time);
	pixels.assign(pic, pic + size_t(width) * size_t(height) * 4);
	R_StaticFree(pic);
}

NSBitmapImageRep::NSBitmapImageRep(int wide, int high)
	: pixels(size_t(wide) * size_t(high) * 4, 0), width(wide), height(high) {}
