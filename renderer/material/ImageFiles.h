// Image files: TGA, JPEG, BMP and PCX files read into RGBA pixel buffers (rows
// from the top, from the renderer heap, owned by the caller, who frees them
// with R_StaticFree), the six faces of cube maps, prefetches, and TGA files
// written. Missing files are no error: nothing is loaded and the time stamp
// is -1.
#pragma once

#include "kalib/services/File.h"
#include "renderer/StaticAlloc.h"
#include "renderer/material/Image.h"

// Loads name (".tga" added when it has no extension; a missing TGA falls back
// to a JPEG of the same name). Every output may be null; with no pixel output
// only the time stamp is fetched. With makePowerOf2 the pixels are resampled
// to powers of two (down when image_roundDown is set).
void R_LoadImage(const char *name, unsigned char **pic, int *width, int *height, fileTime_t *timestamp,
	bool makePowerOf2);
// The six square faces of a cube map of equal size, named by kind (camera or
// native suffixes); camera faces are turned into the cube orientation. Returns
// false with every face null when one is missing or the sizes disagree. pics
// may be null to fetch only the newest time stamp.
bool R_LoadCubeImages(const char *name, cubeFiles_t kind, unsigned char *pics[6], int *size,
	fileTime_t *timestamp);
// Turns a square camera face (forward, back, left, right, up, down) into the
// orientation of a cube face, in place.
void R_OrientCameraCubeFace(int face, unsigned char *pixels, int size);
// Writes RGBA pixels as a 32-bit TGA under fs_savepath; the flip flag only
// clears the top-left origin bit.
void R_WriteTGA(const char *fileName, const unsigned char *data, int width, int height, bool flipVertical = false);
// Writes 8-bit indexes with a 256-entry RGB palette as a colour-mapped TGA.
void R_WritePalTGA(const char *fileName, const unsigned char *data, const unsigned char *palette, int width,
	int height, bool flipVertical = false);
// Asks the file system to start reading an image file in the background.
void R_PrefetchImage(const char *name);
// Frees the kept TGA and JPEG decoders.
void R_ShutdownImageDecoders();
