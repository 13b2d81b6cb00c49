// RoQ frame decoding: the frame size sets up the frame store and the block
// tables, codebook chunks fill the shared 2 x 2, 4 x 4 and 8 x 8 codebooks
// from YUV samples, and frame chunks paint one frame from codebook entries and
// motion-compensated copies of the previous frame. Colour is converted once
// per codebook entry; frames are assembled from whole rows of ready pixels.
//
// Every reader stays inside its chunk's payload, and every copy inside the
// picture: the chunk contents come from a file.
#include <cstring>

#include "kalib/Heap.h"
#include "renderer/material/Cinematic.h"

int32_t ROQ_YY_tab[256], ROQ_VR_tab[256], ROQ_UB_tab[256], ROQ_UG_tab[256], ROQ_VG_tab[256];
unsigned char *vq2 = nullptr, *vq4 = nullptr, *vq8 = nullptr;

namespace {

const int VQ2_BYTES = 32768, VQ4_BYTES = 131072, VQ8_BYTES = 524288;

// The product is kept apart from the sum so that no fused multiply-add
// changes the rounding on any processor.
int32_t TableEntry(float factor, float x, float add) {
	volatile float product = factor * x;
	return int32_t(product + add);
}

int Clamp(int v, int high) {
	return v < 0 ? 0 : (v > high ? high : v);
}

void PutPixel(unsigned char *dst, uint32_t pixel) {
	dst[0] = uint8_t(pixel);
	dst[1] = uint8_t(pixel >> 8);
	dst[2] = uint8_t(pixel >> 16);
	dst[3] = 0;
}

// Codebook entries into the frame: rows of 32, 16 and 8 bytes.
inline void blit8_32(const unsigned char *src, unsigned char *dst, int rowBytes) {
	for (int row = 0; row < 8; row++, src += 32, dst += rowBytes) memcpy(dst, src, 32);
}
inline void blit4_32(const unsigned char *src, unsigned char *dst, int rowBytes) {
	for (int row = 0; row < 4; row++, src += 16, dst += rowBytes) memcpy(dst, src, 16);
}
inline void blit2_32(const unsigned char *src, unsigned char *dst, int rowBytes) {
	memcpy(dst, src, 8);
	memcpy(dst + rowBytes, src + 8, 8);
}
// Blocks from the other frame, both with the frame's stride.
inline void move8_32(const unsigned char *src, unsigned char *dst, int rowBytes) {
	for (int row = 0; row < 8; row++, src += rowBytes, dst += rowBytes) memcpy(dst, src, 32);
}
inline void move4_32(const unsigned char *src, unsigned char *dst, int rowBytes) {
	for (int row = 0; row < 4; row++, src += rowBytes, dst += rowBytes) memcpy(dst, src, 16);
}

// The 2-bit codes and argument bytes of a frame chunk, one stream in the order
// they are consumed; false once the payload is used up.
class CodeReader {
public:
	CodeReader(const unsigned char *data, int size) : p(data), end(data + size) {}
	bool Code(int &code) {
		if (codesLeft == 0) {
			if (end - p < 2) {
				return false;
			}
			word = unsigned(p[0]) | unsigned(p[1]) << 8;
			p += 2;
			codesLeft = 8;
		}
		codesLeft--;
		code = int(word >> (2 * codesLeft)) & 3;
		return true;
	}
	bool Byte(int &value) {
		if (p >= end) {
			return false;
		}
		value = *p++;
		return true;
	}

private:
	const unsigned char *p, *end;
	unsigned word = 0;
	int codesLeft = 0;
};

}  // namespace

void kaCinematic::InitCinematic() {
	for (int i = 0; i < 256; i++) {
		const float x = float(2 * i - 255);
		ROQ_YY_tab[i] = (i << 6) | (i >> 2);
		ROQ_VR_tab[i] = TableEntry(45.364f, x, 32.0f);
		ROQ_UB_tab[i] = TableEntry(57.204f, x, 32.0f);
		ROQ_UG_tab[i] = TableEntry(-11.51248f, x, 0.0f);
		ROQ_VG_tab[i] = TableEntry(-23.35248f, x, 32.0f);
	}
	if (!vq2) {
		vq2 = static_cast<unsigned char *>(Mem_Alloc(VQ2_BYTES));
		vq4 = static_cast<unsigned char *>(Mem_Alloc(VQ4_BYTES));
		vq8 = static_cast<unsigned char *>(Mem_Alloc(VQ8_BYTES));
		// entries no codebook has set yet paint black, not old heap contents
		memset(vq2, 0, VQ2_BYTES);
		memset(vq4, 0, VQ4_BYTES);
		memset(vq8, 0, VQ8_BYTES);
	}
}

uint32_t yuv_to_rgb24(int y, int u, int v) {
	const int l = ROQ_YY_tab[y & 255];
	const int r = (l + ROQ_VR_tab[v & 255]) >> 6;
	const int g = (l + ROQ_UG_tab[u & 255] + ROQ_VG_tab[v & 255]) >> 6;
	const int b = (l + ROQ_UB_tab[u & 255]) >> 6;
	return uint32_t(Clamp(r, 255)) | uint32_t(Clamp(g, 255)) << 8 | uint32_t(Clamp(b, 255)) << 16;
}

uint16_t yuv_to_rgb(int y, int u, int v) {
	const int l = ROQ_YY_tab[y & 255];
	const int r = (l + ROQ_VR_tab[v & 255]) >> 9;
	const int g = (l + ROQ_UG_tab[u & 255] + ROQ_VG_tab[v & 255]) >> 8;
	const int b = (l + ROQ_UB_tab[u & 255]) >> 9;
	return uint16_t(Clamp(r, 31) << 11 | Clamp(g, 63) << 5 | Clamp(b, 31));
}

// ------------------------------------------------------------ frame size

bool kaCinematicLocal::readQuadInfo(const unsigned char *payload, int size) {
	if (size < 4) {
		return false;
	}
	const int width = payload[0] | payload[1] << 8;
	const int height = payload[2] | payload[3] << 8;
	// The block tables hold five entries per 8 x 8 block and a terminator of
	// 64; other sizes leave blocks without their entries.
	if (width < 8 || height < 8 || width % 8 || height % 8 ||
		5 * (width / 8) * (height / 8) + 64 > ROQ_TABLE_ENTRIES) {
		return false;
	}
	codedWidth = reportedWidth = width;
	codedHeight = reportedHeight = height;
	rowBytes = width * 4;
	frameBytes = rowBytes * height;
	if (frameStore && frameStoreBytes != 2 * frameBytes) {
		// A damaged file can meet another size after a rewind: the frame on
		// show lived in the old store, and none of the new size exists yet.
		Mem_Free(frameStore);
		frameStore = nullptr;
		shownFrame = nullptr;
	}
	if (!frameStore) {
		frameStoreBytes = 2 * frameBytes;
		frameStore = static_cast<unsigned char *>(Mem_Alloc(frameStoreBytes));
		memset(frameStore, 0, size_t(frameStoreBytes));
	}
	bufferOffsets[0] = frameBytes;
	bufferOffsets[1] = -frameBytes;
	setupQuad(0, 0);
	return true;
}

void kaCinematicLocal::setupQuad(int xOffset, int yOffset) {
	tableFill = 0;
	for (int y = 0; y < codedHeight; y += 16) {
		for (int x = 0; x < codedWidth; x += 16) {
			recurseQuad(x, y, 16, xOffset, yOffset);
		}
	}
	const unsigned area = unsigned(codedWidth) * unsigned(codedHeight);
	const int n = int(area / 16 + area / 64);
	for (int i = n; i < n + 64; i++) {
		blockTable[0][i] = nullptr;
		blockTable[1][i] = nullptr;
	}
}

void kaCinematicLocal::recurseQuad(int x, int y, int size, int xOffset, int yOffset) {
	if (x >= 0 && y >= 0 && x + size <= codedWidth && y + size <= codedHeight && size <= 8) {
		unsigned char *address = frameStore + rowBytes * (y + yOffset) + 4 * (x + xOffset);
		blockTable[0][tableFill] = address;
		blockTable[1][tableFill] = address + frameBytes;
		tableFill++;
	}
	if (size != 4) {
		const int half = size / 2;
		recurseQuad(x, y, half, xOffset, yOffset);
		recurseQuad(x + half, y, half, xOffset, yOffset);
		recurseQuad(x, y + half, half, xOffset, yOffset);
		recurseQuad(x + half, y + half, half, xOffset, yOffset);
	}
}

// ------------------------------------------------------------ codebooks

int kaCinematicLocal::decodeCodeBook(const unsigned char *payload, int size, int argument) {
	int count2 = (argument >> 8) & 0xFF, count4 = argument & 0xFF;
	if (argument == 0) {
		count2 = count4 = 256;
	} else if (count2 == 0) {
		count2 = 256;
	}
	const unsigned char *p = payload;
	for (int i = 0; i < count2 && size - int(p - payload) >= 6; i++, p += 6) {
		unsigned char *entry = vq2 + 16 * i;
		for (int k = 0; k < 4; k++) PutPixel(entry + 4 * k, yuv_to_rgb24(p[k], p[4], p[5]));
	}
	for (int j = 0; j < count4 && size - int(p - payload) >= 4; j++, p += 4) {
		// rows of the 4 x 4 entry: the top and bottom halves of quarters a, b
		// and then of c, d; each quarter is one 2 x 2 entry
		unsigned char *entry4 = vq4 + 64 * j;
		for (int half = 0; half < 2; half++) {
			const unsigned char *left = vq2 + 16 * p[2 * half], *right = vq2 + 16 * p[2 * half + 1];
			for (int row = 0; row < 2; row++) {
				unsigned char *dst = entry4 + 16 * (2 * half + row);
				memcpy(dst, left + 8 * row, 8);
				memcpy(dst + 8, right + 8 * row, 8);
			}
		}
		// the 8 x 8 entry doubles every pixel and every row
		unsigned char *entry8 = vq8 + 256 * j;
		for (int row = 0; row < 4; row++) {
			unsigned char *dst = entry8 + 64 * row;
			for (int col = 0; col < 4; col++) {
				memcpy(dst + 8 * col, entry4 + 16 * row + 4 * col, 4);
				memcpy(dst + 8 * col + 4, entry4 + 16 * row + 4 * col, 4);
			}
			memcpy(dst + 32, dst, 32);
		}
	}
	return int(p - payload);
}

// ------------------------------------------------------------ frames

void kaCinematicLocal::RoQPrepMcomp(int xMean, int yMean) {
	int rowStep = rowBytes, pixelStep = 4, scale = 1;
	if (codedWidth == 4 * codedHeight) {
		rowStep *= 2;
		pixelStep *= 2;
		scale = 2;
	}
	for (int mx = 0; mx < 16; mx++) {
		for (int my = 0; my < 16; my++) {
			const int dx = mx + xMean - 8, dy = my + yMean - 8;
			motionOffsets[16 * mx + my] = referenceOffset - (dy * rowStep + dx * pixelStep);
			motionDx[16 * mx + my] = dx * scale;
			motionDy[16 * mx + my] = dy * scale;
		}
	}
}

void kaCinematicLocal::blitVQQuad32fs(unsigned char **table, const unsigned char *payload, int size) {
	const unsigned char *target = table == blockTable[1] ? frameStore + frameBytes : frameStore;
	// A copy whose source would leave the picture is skipped: the block keeps
	// what the target frame holds.
	auto sourceInside = [&](const unsigned char *block, int motion, int blockSize) {
		const int offset = int(block - target);
		const int x = (offset % rowBytes) / 4 - motionDx[motion], y = offset / rowBytes - motionDy[motion];
		return x >= 0 && y >= 0 && x + blockSize <= codedWidth && y + blockSize <= codedHeight;
	};
	CodeReader in(payload, size);
	int code, arg;
	for (int i = 0; table[i]; i += 5) {
		unsigned char *block = table[i];
		if (!in.Code(code)) {
			return;
		}
		switch (code) {
		case 0:
			break;
		case 1:
			if (!in.Byte(arg)) {
				return;
			}
			if (sourceInside(block, arg, 8)) {
				move8_32(block + motionOffsets[arg], block, rowBytes);
			}
			break;
		case 2:
			if (!in.Byte(arg)) {
				return;
			}
			blit8_32(vq8 + 256 * arg, block, rowBytes);
			break;
		default:
			for (int q = 1; q <= 4; q++) {
				unsigned char *quarter = table[i + q];
				if (!in.Code(code)) {
					return;
				}
				if (code == 1) {
					if (!in.Byte(arg)) {
						return;
					}
					if (sourceInside(quarter, arg, 4)) {
						move4_32(quarter + motionOffsets[arg], quarter, rowBytes);
					}
				} else if (code == 2) {
					if (!in.Byte(arg)) {
						return;
					}
					blit4_32(vq4 + 64 * arg, quarter, rowBytes);
				} else if (code == 3) {
					int k[4];
					for (int n = 0; n < 4; n++) {
						if (!in.Byte(k[n])) {
							return;
						}
					}
					blit2_32(vq2 + 16 * k[0], quarter, rowBytes);
					blit2_32(vq2 + 16 * k[1], quarter + 8, rowBytes);
					blit2_32(vq2 + 16 * k[2], quarter + 2 * rowBytes, rowBytes);
					blit2_32(vq2 + 16 * k[3], quarter + 2 * rowBytes + 8, rowBytes);
				}
			}
			break;
		}
	}
}
