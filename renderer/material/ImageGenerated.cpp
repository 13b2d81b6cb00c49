// The generated images: neutral colours, the flat normal map, lookup ramps
// for fog and specular highlights, the normalisation cube map and the
// placeholders of the render targets. Each generator builds 8-bit RGBA pixels
// and uploads them; it runs again on every reload, so the images come back
// after a context loss.
#include <cmath>
#include <cstring>
#include <vector>

#include "kalib/Heap.h"
#include "kalib/math/Vector.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/material/ImageCVars.h"
#include "renderer/material/ImageFiles.h"
#include "renderer/material/ImageLocal.h"

namespace {

// Four bytes in RGBA order without padding, so an array of these can be handed to an upload as a
// flat byte pointer to its first element.
typedef unsigned char texel_t[4];

// The count is in texels, not bytes.
void Fill(texel_t *pixels, int count, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
	for (int i = 0; i < count; i++) {
		pixels[i][0] = r, pixels[i][1] = g, pixels[i][2] = b, pixels[i][3] = a;
	}
}

// Opaque white inside a one-texel border of the given colour.
std::vector<unsigned char> BorderedWhitePixels(int width, int height, const unsigned char border[4]) {
	std::vector<unsigned char> data(size_t(width) * height * 4);
	texel_t *pixels = reinterpret_cast<texel_t *>(data.data());
	Fill(pixels, width * height, 255, 255, 255, 255);
	// The border overwrites part of a fully white picture: at 32 by 32 the inner 30 by 30 texels
	// stay white.
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
				Fill(&pixels[y * width + x], 1, border[0], border[1], border[2], border[3]);
			}
		}
	}
	return data;
}

// Opaque white inside a one-texel transparent black border.
void BorderedWhite(kaImage *image, int width, int height, textureFilter_t filter, textureRepeat_t repeat,
	textureDepth_t depth) {
	static const unsigned char clearBlack[4] = {0, 0, 0, 0};
	const std::vector<unsigned char> data = BorderedWhitePixels(width, height, clearBlack);
	image->GenerateImage(data.data(), width, height, filter, false, repeat, depth);
}

// A 256-entry ramp with the value in all four bytes.
void UploadRamp(kaImage *image, const unsigned char values[256], textureFilter_t filter) {
	// Equal bytes in all four channels let a lookup read whichever channel it likes.
	texel_t pixels[256];
	for (int i = 0; i < 256; i++) {
		Fill(&pixels[i], 1, values[i], values[i], values[i], values[i]);
	}
	image->GenerateImage(&pixels[0][0], 256, 1, filter, false, TR_CLAMP, TD_HIGH_QUALITY);
}

// Empty placeholders of the images the back end fills later.
void Placeholder(kaImage *image, textureFilter_t filter, textureRepeat_t repeat) {
	image->keepFullRGBA = true;
	texel_t pixels[16 * 16];
	memset(pixels, 0, sizeof(pixels));
	// One texel differs from the zeros so that the picture counts as having real alpha. With every
	// alpha 0, Inspect would report needAlpha as false and SelectInternalFormat would pick GL_RGB8
	// at this depth; the single alpha of 96, next to unequal colour channels, leads it to
	// GL_RGBA8.
	Fill(&pixels[0], 1, 16, 32, 48, 96);
	image->GenerateImage(&pixels[0][0], 16, 16, filter, false, repeat, TD_HIGH_QUALITY);
}

// Maps -1 to 1, 0 to 128 and 1 to 255. The component must lie within -1 to 1, or the result no
// longer fits the byte.
unsigned char NormalByte(float c) {
	return (unsigned char)int(128.0f + 127.0f * c);
}

}  // namespace

void R_DefaultImage(kaImage *image) {
	image->MakeDefault();
}

void R_WhiteImage(kaImage *image) {
	texel_t pixels[16 * 16];
	Fill(pixels, 256, 255, 255, 255, 255);
	image->GenerateImage(&pixels[0][0], 16, 16, TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT);
}

void R_BlackImage(kaImage *image) {
	texel_t pixels[16 * 16];
	// Alpha is 0 as well, and Inspect treats a picture whose alphas are all 0 as one that needs no
	// alpha channel.
	Fill(pixels, 256, 0, 0, 0, 0);
	image->GenerateImage(&pixels[0][0], 16, 16, TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT);
}

void R_BorderClampImage(kaImage *image) {
	BorderedWhite(image, 32, 32, TF_LINEAR, TR_CLAMP_TO_BORDER, TD_DEFAULT);
}

void R_FlatNormalImage(kaImage *image) {
	texel_t pixels[4];
	// Both branches hold the same normal, pointing along +z with x and y at the neutral 128; they
	// differ only in which channel carries x. The setting is read when the generator runs, so a
	// changed value shows only once the image is generated again.
	if (image_useNormalCompression.GetInteger() == 1) {
		Fill(pixels, 4, 128, 128, 255, 255);
	} else {
		Fill(pixels, 4, 255, 128, 255, 128);  // x in alpha, as the bump upload moves it
	}
	image->GenerateImage(&pixels[0][0], 2, 2, TF_DEFAULT, true, TR_REPEAT, TD_HIGH_QUALITY);
}

void R_AmbientNormalImage(kaImage *image) {
	// The direction is taken as already scaled to 0 to 1: 0.5 becomes 127 and 1.0 becomes 255,
	// with fractions cut off.
	const unsigned char a = (unsigned char)int(255.0f * tr.ambientDirection[0]);
	const unsigned char b = (unsigned char)int(255.0f * tr.ambientDirection[1]);
	const unsigned char c = (unsigned char)int(255.0f * tr.ambientDirection[2]);
	texel_t pixels[4];
	if (image_useNormalCompression.GetInteger() == 1) {
		Fill(pixels, 4, a, b, c, 255);
	} else {
		Fill(pixels, 4, 255, b, c, a);
	}
	// All six faces share one 2 by 2 picture, so a lookup gives the same value whichever way it
	// points.
	const unsigned char *faces[6];
	for (const unsigned char *&face : faces) {
		face = &pixels[0][0];
	}
	image->GenerateCubeImage(faces, 2, TF_DEFAULT, true, TD_HIGH_QUALITY);
}

void R_SpecularTableImage(kaImage *image) {
	unsigned short values16[256];
	unsigned char values[256];
	for (int i = 0; i < 256; i++) {
		const float v = float(i) / 255.0f;
		float f;
		if (tr.display->r_specularFalloffShape) {
			f = i == 0 ? 0.0f : powf(v, 9.1f);
		} else {
			// This curve is zero up to v = 0.75 and then rises as a square. Entry 223 has v =
			// 0.8745, w = 0.498 and f = 0.248, which gives 63 in the 8-bit table.
			const float w = 4.0f * (v - 0.75f) > 0.0f ? 4.0f * (v - 0.75f) : 0.0f;
			f = w * w;
		}
		values16[i] = (unsigned short)int(65535.0f * f);
		values[i] = (unsigned char)int(255.0f * f);
	}
	// The 16-bit ramp is tried first because it keeps the faint start of the curve: in the squared
	// shape entry 192 is 9 there but 0 in 8 bits, where the first nonzero entry is 196. The 8-bit
	// ramp is used when the call returns false.
	if (!image->GenerateRampImage16(values16, 256, 1, TF_LINEAR, TR_CLAMP, false)) {
		UploadRamp(image, values, TF_LINEAR);
	}
}

void R_Specular2DTableImage(kaImage *image) {
	std::vector<unsigned char> data(256 * 256 * 4);
	for (int x = 0; x < 256; x++) {
		// Columns hold the base x / 255 and rows the exponent p. Higher powers of a base below 1
		// only get smaller, so once a column reaches 0 the rest is 0 without calling pow. Column
		// 128 is 1 at exponent 8 and 0 from 9 on; row 0 is 255 throughout, even at x = 0.
		bool reachedZero = false;
		for (int p = 0; p < 256; p++) {
			int value = 0;
			if (!reachedZero) {
				value = int(255.0 * pow(double(x) / 255.0, double(p)));
				reachedZero = value == 0;
			}
			memset(&data[size_t(p * 256 + x) * 4], value, 4);
		}
	}
	image->GenerateImage(data.data(), 256, 256, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY);
}

void R_RampImage(kaImage *image) {
	unsigned char values[256];
	for (int i = 0; i < 256; i++) {
		values[i] = (unsigned char)i;
	}
	UploadRamp(image, values, TF_NEAREST);
}

void R_AlphaNotchImage(kaImage *image) {
	// Nearest filtering between these two texels makes a hard alpha step at the middle of the
	// coordinate range, with white on both sides.
	texel_t pixels[2];
	Fill(&pixels[0], 1, 255, 255, 255, 0);
	Fill(&pixels[1], 1, 255, 255, 255, 255);
	image->GenerateImage(&pixels[0][0], 2, 1, TF_NEAREST, false, TR_CLAMP, TD_HIGH_QUALITY);
}

void R_FogImage(kaImage *image) {
	const int size = 128;
	float step[256];
	// step[k] is 0.982 to the power k, the share of light left after k steps.
	step[0] = 1.0f;
	for (int k = 0; k < 255; k++) {
		step[k + 1] = step[k] * 0.982f;
	}
	// The static buffer is shared by all calls, and each call writes every entry before the
	// upload.
	static unsigned short values16[size * size];
	std::vector<unsigned char> data(size * size * 4, 255);
	for (int y = 0; y < size; y++) {
		for (int x = 0; x < size; x++) {
			unsigned char &alpha = data[size_t(y * size + x) * 4 + 3];
			unsigned short &alpha16 = values16[y * size + x];
			// The edge is forced to full fog because clamped lookups beyond the picture repeat it.
			// The curve alone would stop at 252 of 255.
			if (x == 0 || y == 0 || x == size - 1 || y == size - 1) {
				alpha = 255;
				alpha16 = 65535;
				continue;
			}
			const float d = sqrtf(float((x - 64) * (x - 64) + (y - 64) * (y - 64))) / 63.0f;
			int k = int(255.0f * d);
			// Near the corners the distance passes 1, for example 1.41 at x = y = 1, and k would
			// run past the end of step.
			k = k > 255 ? 255 : k;
			alpha = (unsigned char)int(255.0f * (1.0f - step[k]));
			// The 16-bit value uses the distance itself instead of the whole step k, so it changes
			// smoothly between neighbouring steps.
			alpha16 = (unsigned short)int(65535.0 * (1.0 - pow(0.982, 255.0 * (d < 1.0f ? d : 1.0f))));
		}
	}
	if (!image->GenerateRampImage16(values16, size, size, TF_LINEAR, TR_CLAMP, false)) {
		image->GenerateImage(data.data(), size, size, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY);
	}
}

// Both arguments are heights relative to the fog surface, negative inside it. Density climbs from
// 0 at the surface to 1 at depth 8. The result is the mean density along the line, pushed towards
// 1 by the depth of its lower end. For view 4 and target -12, 4 units lie above, the ramp counts
// as 4 more clear units, frac is 8 / 16 and deep is 0.4, so the result is 0.4 + 0.6 * 0.5 = 0.7.
float R_FogFraction(float view, float target) {
	const float ramp = 8.0f, deepRange = 30.0f;
	if (view > 0.0f && target > 0.0f) {
		return 0.0f;
	}
	if (view < -ramp && target < -ramp) {
		return 1.0f;
	}
	const float above = target > 0.0f ? target : (view > 0.0f ? view : 0.0f);
	const float top = fminf(fmaxf(view, target), 0.0f);
	const float bottom = fmaxf(fminf(view, target), -ramp);
	// Equal heights would make span 0 and the division below invalid. Only heights from -8 to 0
	// get here, so the result stays within 0 to 1.
	if (target == view) {
		return -view / ramp;
	}
	const float deep = fminf(view, target) / -deepRange;
	if (deep >= 1.0f) {
		return 1.0f;
	}
	const float span = fabsf(target - view);
	// The clear part of the ramp: its mean clearness, 1 at the surface and 0 at depth 8, times the
	// height covered.
	const float rampPart = (1.0f + (top / ramp + bottom / ramp) * 0.5f) * (top - bottom);
	const float frac = (span - above - rampPart) / span;
	const float f = deep + (1.0f - deep) * frac;
	return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

void R_FogEnterImage(kaImage *image) {
	const int size = 64;
	static unsigned short values16[size * size];
	std::vector<unsigned char> data(size * size * 4, 255);
	for (int y = 0; y < size; y++) {
		for (int x = 0; x < size; x++) {
			// Columns are the view height and rows the target height, from -32 to 31, with the
			// surface at index 32. Column 36, row 20 is the pair 4 and -12, stored as alpha 178.
			const float f = R_FogFraction(float(x - 32), float(y - 32));
			data[size_t(y * size + x) * 4 + 3] = (unsigned char)int(255.0f * f);
			values16[y * size + x] = (unsigned short)int(65535.0f * f);
		}
	}
	if (!image->GenerateRampImage16(values16, size, size, TF_LINEAR, TR_CLAMP, false)) {
		image->GenerateImage(data.data(), size, size, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY);
	}
}

void R_MakeNormalizeVectorCubeMap(kaImage *image) {
	const int size = 32;
	unsigned char *buffer = static_cast<unsigned char *>(Mem_Alloc(6 * size * size * 4));
	const unsigned char *faces[6];
	for (int f = 0; f < 6; f++) {
		unsigned char *face = buffer + f * size * size * 4;
		faces[f] = face;
		for (int y = 0; y < size; y++) {
			for (int x = 0; x < size; x++) {
				// Sampling at texel centres gives coordinates from -0.96875 to 0.96875, so no
				// texel lies exactly on a cube edge.
				const float s = 2.0f * (float(x) + 0.5f) / float(size) - 1.0f;
				const float t = 2.0f * (float(y) + 0.5f) / float(size) - 1.0f;
				// Directions in the GL face order +x, -x, +y, -y, +z, -z. One component is always
				// 1 or -1, so the vector to normalise is never zero.
				const kaVec3 byFace[6] = {kaVec3(1, -t, -s), kaVec3(-1, -t, s), kaVec3(s, 1, t), kaVec3(s, -1, -t),
					kaVec3(s, -t, 1), kaVec3(-s, -t, -1)};
				kaVec3 dir = byFace[f];
				dir.Normalize();
				unsigned char *texel = face + (y * size + x) * 4;
				texel[0] = NormalByte(dir.x), texel[1] = NormalByte(dir.y), texel[2] = NormalByte(dir.z);
				texel[3] = 255;
			}
		}
	}
	image->GenerateCubeImage(faces, size, TF_LINEAR, false, TD_HIGH_QUALITY);
	Mem_Free(buffer);
}

void R_CreateNoFalloffImage(kaImage *image) {
	BorderedWhite(image, 64, 16, TF_DEFAULT, TR_CLAMP_TO_ZERO, TD_HIGH_QUALITY);
}

void R_QuadraticImage(kaImage *image) {
	texel_t pixels[4][32];
	for (int x = 0; x < 32; x++) {
		// The distance is 0 for both middle columns, 15 and 16, which makes the picture symmetric:
		// they hold 255, column 8 holds 80 and column 0 holds 0.
		const float d = fabsf(float(x) - 15.5f) - 0.5f;
		const float b = 1.0f - d / 16.0f;
		const unsigned char v = (unsigned char)int(255.0f * b * b);
		for (int y = 0; y < 4; y++) {
			Fill(&pixels[y][x], 1, v, v, v, 255);
		}
	}
	image->GenerateImage(&pixels[0][0][0], 32, 4, TF_DEFAULT, false, TR_CLAMP, TD_HIGH_QUALITY);
}

void R_RGBA8Image(kaImage *image) {
	Placeholder(image, TF_DEFAULT, TR_REPEAT);
}

void R_DepthImage(kaImage *image) {
	Placeholder(image, TF_NEAREST, TR_CLAMP);
}

void CreatePitFogImage() {
	texel_t pixels[16][16];
	for (int y = 0; y < 16; y++) {
		for (int x = 0; x < 16; x++) {
			// The factor 17 spreads 16 columns over the whole byte range, since 15 * 17 = 255.
			Fill(&pixels[y][x], 1, 255, 255, 255, (unsigned char)(17 * x));
		}
	}
	R_WriteTGA("shapes/pitFalloff.tga", pixels[0][0], 16, 16, false);
}

void CreatealphaSquareImage() {
	// The border is white, not black, so filtering across the edge fades alpha without darkening
	// the colour.
	static const unsigned char clearWhite[4] = {255, 255, 255, 0};
	const std::vector<unsigned char> data = BorderedWhitePixels(16, 16, clearWhite);
	R_WriteTGA("shapes/alphaSquare.tga", data.data(), 16, 16, false);
}
