// Pixel work on 8-bit RGBA buffers (4 bytes a texel, red first, rows from the
// top): resampling, point sampling, mip reduction, border painting, debug mip
// tinting, flips and the square transpose. Buffers handed back come from the
// renderer heap (R_StaticAlloc) and belong to the caller.
#pragma once

// Largest side R_ResampleTexture makes; larger requests are lowered to it.
static const int MAX_RESAMPLE_SIZE = 4096;

// A 2 x 2-sample box resample; outWidth and outHeight are limited to 1..4096
// and the limited sizes written back.
unsigned char *R_ResampleTexture(const unsigned char *in, int inWidth, int inHeight, int &outWidth,
	int &outHeight);
// Nearest-texel resample.
unsigned char *R_Dropsample(const unsigned char *in, int inWidth, int inHeight, int outWidth, int outHeight);
// The next mip level, max(1, side / 2) each way. With preserveBorder the outer
// texels of the result take the input's first texel. A side below 1 or a 1 x 1
// input is a fatal error.
unsigned char *R_MipMap(const unsigned char *in, int width, int height, bool preserveBorder);
unsigned char *R_MipMap3D(const unsigned char *in, int width, int height, int depth, bool preserveBorder);
// Paints the outermost texels (the outer faces in 3D) with border.
void R_SetBorderTexels(unsigned char *data, int width, int height, const unsigned char border[4]);
void R_SetBorderTexels3D(unsigned char *data, int width, int height, int depth, const unsigned char border[4]);
// Tints colour by blend's colour at blend's alpha; the result is also halved
// (>> 9), which is what makes the debug mip levels stand out.
void R_BlendOverTexture(unsigned char *data, int texelCount, const unsigned char blend[4]);
void R_HorizontalFlip(unsigned char *data, int width, int height);
void R_VerticalFlip(unsigned char *data, int width, int height);
// Transposes a square picture: texel (row i, column j) takes (row j, column i).
void R_RotatePic(unsigned char *data, int size);
// Alpha becomes how far each normal (red, green, blue as (byte - 128) / 127)
// stays from its eight neighbours (sides wrap, so both must be powers of two):
// 255 x the smallest dot product, at most 1 and at least 0. A texel whose
// normal has no length gets alpha 0.
void R_SetAlphaNormalDivergence(unsigned char *data, int width, int height);
// The next mip level of a normal map that keeps specularity honest: colour is
// the renormalised average of each 2 x 2 block's normals, alpha the block's
// average alpha scaled by the length of the average normal, so that bumpy
// regions, whose normals spread out, shine less at a distance. A side below 1,
// a 1 x 1 input, or more than 1 MiB of float texels (16 bytes each) is a fatal
// error.
unsigned char *R_MipMapWithAlphaSpecularity(const unsigned char *in, int width, int height);
