// Pixel work on RGBA buffers for uploads, image programs and cube faces. All
// of it is integer arithmetic over one input read and one output buffer.
#include "renderer/material/ImageProcess.h"

#include <cmath>
#include <cstring>

#include "kalib/services/Common.h"
#include "renderer/FrameData.h"

namespace {

// Resizes, mipmaps, flips, transposes and tints pictures of 4 bytes a texel, and derives alpha
// from the spread of normals in normal maps. Functions that make a picture of another size leave
// the input alone and return a new R_StaticAlloc buffer that the caller must free. The others
// change the caller's buffer in place. Rows are packed without padding, so a row is width * 4
// bytes. The mipmap functions make one level per call, and a chain comes from feeding each result
// to the next call.
unsigned char *NewBuffer(int texels) {
	return static_cast<unsigned char *>(R_StaticAlloc(texels * 4));
}

int Clamp(int v, int lo, int hi) {
	return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

// Averages four samples per output texel, two columns by two rows, taken a quarter and three
// quarters into the area it covers. The output sides are clamped to 1 to MAX_RESAMPLE_SIZE and
// written back, so the caller must use the changed values as the size of the result.
unsigned char *R_ResampleTexture(const unsigned char *in, int inWidth, int inHeight, int &outWidth,
	int &outHeight) {
	outWidth = Clamp(outWidth, 1, MAX_RESAMPLE_SIZE);
	outHeight = Clamp(outHeight, 1, MAX_RESAMPLE_SIZE);
	unsigned char *out = NewBuffer(outWidth * outHeight);

	// byte offsets of the two sample columns of every output column
	static unsigned p1[MAX_RESAMPLE_SIZE], p2[MAX_RESAMPLE_SIZE];
	// A 16.16 fixed point step in input columns per output column. Going from 8 to 4 columns the
	// step is 0x20000, and output column 1 samples input columns 2 and 3, byte offsets 8 and 12.
	// Going from 2 to 4 the step is 0x8000, and output columns 0 and 1 both read input column 0
	// twice.
	const unsigned step = unsigned(inWidth) * 0x10000u / unsigned(outWidth);
	const unsigned lastColumn = unsigned(inWidth - 1);
	for (int j = 0; j < outWidth; j++) {
		const unsigned base = unsigned(j) * step;
		unsigned a = (step / 4 + base) >> 16, b = (3 * (step / 4) + base) >> 16;
		p1[j] = 4 * (a > lastColumn ? lastColumn : a);
		p2[j] = 4 * (b > lastColumn ? lastColumn : b);
	}

	const int rowBytes = inWidth * 4;
	unsigned char *dst = out;
	for (int i = 0; i < outHeight; i++) {
		// Rows follow the same quarter rule in floating point: from 8 to 4 rows, output row 1
		// gives 2.5 and 3.5 and so reads rows 2 and 3. The clamp keeps rounding from reaching past
		// the last row.
		const int ra = Clamp(int((float(i) + 0.25f) * float(inHeight) / float(outHeight)), 0, inHeight - 1);
		const int rb = Clamp(int((float(i) + 0.75f) * float(inHeight) / float(outHeight)), 0, inHeight - 1);
		const unsigned char *rowA = in + ra * rowBytes, *rowB = in + rb * rowBytes;
		for (int j = 0; j < outWidth; j++, dst += 4) {
			const unsigned char *a1 = rowA + p1[j], *a2 = rowA + p2[j];
			const unsigned char *b1 = rowB + p1[j], *b2 = rowB + p2[j];
			for (int c = 0; c < 4; c++) {
				dst[c] = (unsigned char)((a1[c] + a2[c] + b1[c] + b2[c]) >> 2);
			}
		}
	}
	return out;
}

// Copies one whole input texel per output texel and mixes nothing, so no new colour values appear.
unsigned char *R_Dropsample(const unsigned char *in, int inWidth, int inHeight, int outWidth, int outHeight) {
	unsigned char *out = NewBuffer(outWidth * outHeight);
	unsigned char *dst = out;
	for (int i = 0; i < outHeight; i++) {
		// Rows are picked a quarter into their area, columns at its left edge. From 4 to 2 both
		// give 0 and 2.
		const int row = Clamp(int((i + 0.25) * inHeight / outHeight), 0, inHeight - 1);
		const unsigned char *src = in + row * inWidth * 4;
		for (int j = 0; j < outWidth; j++, dst += 4) {
			memcpy(dst, src + (j * inWidth / outWidth) * 4, 4);
		}
	}
	return out;
}

// Halves each side, with 1 as the floor. A 1 x 1 picture has no smaller level and is a fatal
// error, so callers must stop there. With an odd side the last row or column is not read: width 5
// gives 2, made from columns 0 to 3.
unsigned char *R_MipMap(const unsigned char *in, int width, int height, bool preserveBorder) {
	if (width < 1 || height < 1 || (width + height == 2)) {
		common->FatalError("R_MipMap called with size %i,%i", width, height);
	}
	unsigned char border[4];
	// The first texel stands for the whole border, so the input must have a border of one colour
	// when preserveBorder is set.
	memcpy(border, in, 4);

	const int outWidth = width > 1 ? width / 2 : 1, outHeight = height > 1 ? height / 2 : 1;
	unsigned char *out = NewBuffer(outWidth * outHeight);

	if (width == 1 || height == 1) {
		// a single row or column: pairs along it
		const int count = outWidth * outHeight;
		// Texels of a single row and of a single column both lie one after another in memory, so
		// one loop serves both. In a picture one texel wide every texel is on the edge, so
		// preserveBorder fills all of it.
		for (int i = 0; i < count; i++) {
			const unsigned char *a = in + i * 8;
			for (int c = 0; c < 4; c++) {
				out[i * 4 + c] = preserveBorder ? border[c] : (unsigned char)((a[c] + a[c + 4]) >> 1);
			}
		}
		return out;
	}

	const int rowBytes = width * 4;
	unsigned char *dst = out;
	for (int y = 0; y < outHeight; y++) {
		const unsigned char *top = in + y * 2 * rowBytes, *bottom = top + rowBytes;
		for (int x = 0; x < outWidth; x++, dst += 4, top += 8, bottom += 8) {
			for (int c = 0; c < 4; c++) {
				// The sum is an int, at most 1020, so it cannot overflow, and the shift rounds
				// down: 10, 20, 30 and 41 give 101 >> 2 = 25.
				dst[c] = (unsigned char)((top[c] + top[c + 4] + bottom[c] + bottom[c + 4]) >> 2);
			}
		}
	}
	// The averaging has mixed inner texels into the edge, so the border colour is put back
	// afterwards. Without this it would bleed inwards level by level.
	if (preserveBorder) {
		R_SetBorderTexels(out, outWidth, outHeight, border);
	}
	return out;
}

// A depth of 1 is handled as a flat picture. Otherwise all three sides must be at least 2, because
// each output texel averages a block of 2 x 2 x 2.
unsigned char *R_MipMap3D(const unsigned char *in, int width, int height, int depth, bool preserveBorder) {
	if (depth == 1) {
		return R_MipMap(in, width, height, preserveBorder);
	}
	if (width < 2 || height < 2 || depth < 2) {
		common->FatalError("R_MipMap3D called with size %i,%i,%i", width, height, depth);
	}
	unsigned char border[4];
	memcpy(border, in, 4);

	const int ow = width / 2, oh = height / 2, od = depth / 2;
	unsigned char *out = NewBuffer(ow * oh * od);
	const int rowBytes = width * 4, sliceBytes = rowBytes * height;
	unsigned char *dst = out;
	for (int z = 0; z < od; z++) {
		for (int y = 0; y < oh; y++) {
			for (int x = 0; x < ow; x++, dst += 4) {
				// The block's first texel; the other seven are one texel, one row or one slice
				// further on, or a sum of these.
				const unsigned char *s = in + z * 2 * sliceBytes + y * 2 * rowBytes + x * 8;
				for (int c = 0; c < 4; c++) {
					const int sum = s[c] + s[c + 4] + s[c + rowBytes] + s[c + rowBytes + 4] + s[c + sliceBytes] +
						s[c + sliceBytes + 4] + s[c + sliceBytes + rowBytes] + s[c + sliceBytes + rowBytes + 4];
					dst[c] = (unsigned char)(sum >> 3);
				}
			}
		}
	}
	if (preserveBorder) {
		R_SetBorderTexels3D(out, ow, oh, od, border);
	}
	return out;
}

// Writes the left and right columns, then the top and bottom rows. Corners are written twice with
// the same value, and a side of 1 works too.
void R_SetBorderTexels(unsigned char *data, int width, int height, const unsigned char border[4]) {
	const int rowBytes = width * 4;
	for (int y = 0; y < height; y++) {
		memcpy(data + y * rowBytes, border, 4);
		memcpy(data + y * rowBytes + (width - 1) * 4, border, 4);
	}
	for (int x = 0; x < width; x++) {
		memcpy(data + x * 4, border, 4);
		memcpy(data + (height - 1) * rowBytes + x * 4, border, 4);
	}
}

void R_SetBorderTexels3D(unsigned char *data, int width, int height, int depth, const unsigned char border[4]) {
	for (int z = 0; z < depth; z++) {
		for (int y = 0; y < height; y++) {
			for (int x = 0; x < width; x++) {
				// A texel belongs to the border if it lies on any of the six faces, so the first
				// and last slices are filled completely.
				if (x == 0 || y == 0 || z == 0 || x == width - 1 || y == height - 1 || z == depth - 1) {
					memcpy(data + ((z * height + y) * width + x) * 4, border, 4);
				}
			}
		}
	}
}

void R_BlendOverTexture(unsigned char *data, int texelCount, const unsigned char blend[4]) {
	const int a = blend[3], inverse = 255 - a;
	for (int i = 0; i < texelCount; i++, data += 4) {
		// Only the three colour bytes change; the alpha of data is kept.
		for (int c = 0; c < 3; c++) {
			data[c] = (unsigned char)((blend[c] * a + data[c] * inverse) >> 9);
		}
	}
}

void R_HorizontalFlip(unsigned char *data, int width, int height) {
	for (int y = 0; y < height; y++) {
		unsigned char *row = data + y * width * 4;
		// Swaps texels from both ends up to the middle. With an odd width the middle one stays in
		// place.
		for (int x = 0; x < width / 2; x++) {
			unsigned char t[4];
			memcpy(t, row + x * 4, 4);
			memcpy(row + x * 4, row + (width - 1 - x) * 4, 4);
			memcpy(row + (width - 1 - x) * 4, t, 4);
		}
	}
}

// Swaps whole rows from top and bottom without a second buffer; a middle row stays where it is.
void R_VerticalFlip(unsigned char *data, int width, int height) {
	const int rowBytes = width * 4;
	for (int y = 0; y < height / 2; y++) {
		unsigned char *a = data + y * rowBytes, *b = data + (height - 1 - y) * rowBytes;
		for (int i = 0; i < rowBytes; i++) {
			const unsigned char t = a[i];
			a[i] = b[i];
			b[i] = t;
		}
	}
}

// Swaps rows and columns, so the texel in row 0, column 1 comes from row 1, column 0, and a second
// call restores the picture. It needs a square picture, and reads from a copy because writing
// would otherwise destroy texels still to be read.
void R_RotatePic(unsigned char *data, int size) {
	const int bytes = size * size * 4;
	unsigned char *copy = static_cast<unsigned char *>(R_StaticAlloc(bytes));
	memcpy(copy, data, bytes);
	for (int i = 0; i < size; i++) {
		for (int j = 0; j < size; j++) {
			memcpy(data + (i * size + j) * 4, copy + (j * size + i) * 4, 4);
		}
	}
	R_StaticFree(copy);
}

namespace {

struct normal_t {
	float x, y, z;
};

// Bytes map to components with 128 as zero and 255 as 1, and the result is scaled to unit length.
// The texel 128, 128, 128 has no direction and stays a zero vector, which avoids a division by
// zero.
normal_t DecodeNormal(const unsigned char *texel) {
	normal_t n = {(texel[0] - 128) / 127.0f, (texel[1] - 128) / 127.0f, (texel[2] - 128) / 127.0f};
	const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
	if (length > 0.0f) {
		n.x /= length;
		n.y /= length;
		n.z /= length;
	}
	return n;
}

float Dot(const normal_t &a, const normal_t &b) {
	return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The way back from DecodeNormal: -1 gives 1, 0 gives 128 and 1 gives 255.
unsigned char NormalByte(float c) {
	return (unsigned char)(Clamp(int(128.0f + 127.0f * c), 0, 255));
}

}  // namespace

// Puts into alpha how well each normal agrees with its eight neighbours: near 255 on flat areas,
// and 0 where some neighbour is turned by 90 degrees or more. All normals are decoded first, so
// each is unpacked once instead of once per neighbour.
void R_SetAlphaNormalDivergence(unsigned char *data, int width, int height) {
	normal_t *normals = static_cast<normal_t *>(R_StaticAlloc(width * height * int(sizeof(normal_t))));
	for (int i = 0; i < width * height; i++) {
		normals[i] = DecodeNormal(data + i * 4);
	}
	// The masks wrap neighbours round the edges as in a tiling texture, which works only if both
	// sides are powers of two. With width 4, the left neighbour of column 0 is -1 & 3 = 3.
	const int maskX = width - 1, maskY = height - 1;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			const normal_t &n = normals[y * width + x];
			float least = 1.0f;
			for (int dy = -1; dy <= 1; dy++) {
				for (int dx = -1; dx <= 1; dx++) {
					if (dx || dy) {
						const float d = Dot(n, normals[((y + dy) & maskY) * width + ((x + dx) & maskX)]);
						least = d < least ? d : least;
					}
				}
			}
			data[(y * width + x) * 4 + 3] = (unsigned char)(255.0f * (least > 0.0f ? least : 0.0f));
		}
	}
	R_StaticFree(normals);
}

// Averages normals as vectors and scales alpha by the length of that average, which gets shorter
// the more the four normals differ. Two normals along x and two along y average to (0.5, 0.5, 0)
// with length 0.707, so an alpha of 200 becomes 141.
unsigned char *R_MipMapWithAlphaSpecularity(const unsigned char *in, int width, int height) {
	if (width < 1 || height < 1 || (width + height == 2) || double(width) * height * 16 >= 1024.0 * 1024.0) {
		common->FatalError("R_MipMapWithAlphaMin called with size %i,%i", width, height);
	}
	const int outWidth = width > 1 ? width / 2 : 1, outHeight = height > 1 ? height / 2 : 1;
	unsigned char *out = NewBuffer(outWidth * outHeight);
	for (int y = 0; y < outHeight; y++) {
		for (int x = 0; x < outWidth; x++) {
			// the 2 x 2 block; a single row or column takes each pair twice
			const int x0 = width > 1 ? x * 2 : 0, x1 = width > 1 ? x * 2 + 1 : 0;
			const int y0 = height > 1 ? y * 2 : 0, y1 = height > 1 ? y * 2 + 1 : 0;
			const int texels[4] = {y0 * width + x0, y0 * width + x1, y1 * width + x0, y1 * width + x1};
			normal_t sum = {0, 0, 0};
			float alpha = 0;
			for (int t : texels) {
				const normal_t n = DecodeNormal(in + t * 4);
				sum.x += n.x / 4;
				sum.y += n.y / 4;
				sum.z += n.z / 4;
				alpha += in[t * 4 + 3] / 4.0f;
			}
			const float length = std::sqrt(Dot(sum, sum));
			unsigned char *dst = out + (y * outWidth + x) * 4;
			// Normals that cancel out leave length 0. The scale is then 0 too, which gives the
			// texel 128, 128, 128 with alpha 0 instead of a division by zero.
			const float scale = length > 0.0f ? 1.0f / length : 0.0f;
			dst[0] = NormalByte(sum.x * scale);
			dst[1] = NormalByte(sum.y * scale);
			dst[2] = NormalByte(sum.z * scale);
			// Rounding can push the length of four equal normals slightly above 1, so it is
			// capped, or alpha could pass 255 and wrap in the byte.
			dst[3] = (unsigned char)(alpha * (length < 1.0f ? length : 1.0f) + 0.5f);
		}
	}
	return out;
}
