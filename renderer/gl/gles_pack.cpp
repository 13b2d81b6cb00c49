// Classifying and repacking RGBA texels.
#include "renderer/gl/gles_pack.h"

#include <cstring>

gles_pack_t gles_pack_classify(const unsigned char *texels, int count) {
	if (count < 1) {
		return GLES_PACK_GREY;
	}
	bool grey = true, opaque = true, alphaIsRed = true, black = true, white = true;
	for (int i = 0; i < count && grey; i++) {
		const unsigned char *t = texels + 4 * i;
		const unsigned char r = t[0], g = t[1], b = t[2], a = t[3];
		grey = r == g && g == b;
		opaque = opaque && a == 255;
		alphaIsRed = alphaIsRed && a == r;
		black = black && (r | g | b) == 0;
		white = white && (r & g & b) == 255;
	}
	if (grey && opaque) {
		return GLES_PACK_GREY;
	}
	if (grey && alphaIsRed) {
		return GLES_PACK_GREY_ALPHA_EQUAL;
	}
	// black and white imply grey, which a broken grey flag has already ruled out
	if (grey && black) {
		return GLES_PACK_BLACK_ALPHA;
	}
	if (grey && white) {
		return GLES_PACK_WHITE_ALPHA;
	}
	return grey ? GLES_PACK_GREY_ALPHA : GLES_PACK_RGBA;
}

int gles_pack_bytes(int packClass, bool singleChannel) {
	switch (packClass) {
	case GLES_PACK_GREY:
	case GLES_PACK_BLACK_ALPHA:
		return 1;
	case GLES_PACK_GREY_ALPHA:
		return 2;
	case GLES_PACK_GREY_ALPHA_EQUAL:
	case GLES_PACK_WHITE_ALPHA:
		return singleChannel ? 1 : 2;
	default:
		return 4;
	}
}

void gles_pack_texels(int packClass, bool singleChannel, const unsigned char *src, int count, unsigned char *dst) {
	if (count < 1) {
		return;
	}
	switch (gles_pack_bytes(packClass, singleChannel)) {
	case 4:
		memcpy(dst, src, 4 * size_t(count));
		break;
	case 2:
		for (int i = 0; i < count; i++) {
			dst[2 * i] = src[4 * i];
			dst[2 * i + 1] = src[4 * i + 3];
		}
		break;
	default: {
		// the grey class keeps its red byte, the others their alpha
		const int channel = packClass == GLES_PACK_GREY ? 0 : 3;
		for (int i = 0; i < count; i++) {
			dst[i] = src[4 * i + channel];
		}
		break;
	}
	}
}

void gles_pack_swizzle(int packClass, int codes[4]) {
	static const int table[6][4] = {
		{2, 3, 4, 5},  // full colour
		{2, 2, 2, 1},  // grey, opaque
		{2, 2, 2, 2},  // grey with alpha equal
		{2, 2, 2, 3},  // grey with alpha
		{0, 0, 0, 2},  // black with alpha
		{1, 1, 1, 2},  // white with alpha
	};
	const int row = packClass >= 1 && packClass <= 5 ? packClass : 0;
	memcpy(codes, table[row], sizeof(table[row]));
}
