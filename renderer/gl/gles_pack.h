// Texel packing for texture upload: a block of 8-bit RGBA texels is classified
// by the information it really holds (grey, alpha masks, black or white shapes
// with varying alpha) and repacked into 1, 2 or 4 bytes a texel, so that the
// upload can use GL_LUMINANCE, GL_ALPHA or GL_LUMINANCE_ALPHA where it may.
#pragma once

// Packing classes; stored as an int by the image code.
enum gles_pack_t {
	GLES_PACK_RGBA = 0,             // full colour: R, G, B, A
	GLES_PACK_GREY = 1,             // R = G = B, A = 255: R
	GLES_PACK_GREY_ALPHA_EQUAL = 2, // grey with A equal to the grey: R, A (or A)
	GLES_PACK_GREY_ALPHA = 3,       // grey, any alpha: R, A
	GLES_PACK_BLACK_ALPHA = 4,      // R = G = B = 0, any alpha: A
	GLES_PACK_WHITE_ALPHA = 5,      // R = G = B = 255, any alpha: R, A (or A)
};

// The class of count RGBA texels (4 bytes each); 1 for a count below 1.
gles_pack_t gles_pack_classify(const unsigned char *texels, int count);
// Bytes per texel after packing. singleChannel lets classes 2 and 5 keep only
// the alpha byte, for a consumer that remaps one channel.
int gles_pack_bytes(int packClass, bool singleChannel);
// Writes count packed texels to dst, which must not overlap src and must hold
// count * gles_pack_bytes(packClass, singleChannel) bytes.
void gles_pack_texels(int packClass, bool singleChannel, const unsigned char *src, int count, unsigned char *dst);
// The channel sources of a single-channel consumer, for red, green, blue and
// alpha: 0 the constant zero, 1 the constant one, 2 to 5 the first to the
// fourth byte of the packed texel.
void gles_pack_swizzle(int packClass, int codes[4]);
