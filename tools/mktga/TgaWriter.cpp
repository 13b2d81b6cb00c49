#include "tools/mktga/TgaWriter.h"

#include <cstring>

namespace {

const int HEADER_BYTES = 18;
// a run-length packet covers at most 128 pixels
const int MAX_PACKET = 128;

bool SamePixel(const uint8_t *a, const uint8_t *b) {
	return memcmp(a, b, 4) == 0;
}

void PutPixel(std::string &out, const uint8_t *rgba) {
	// stored as blue, green, red, alpha
	out += char(rgba[2]);
	out += char(rgba[1]);
	out += char(rgba[0]);
	out += char(rgba[3]);
}

// One row in packets: a run of equal pixels is a repeat packet when it is at
// least two long, the pixels between runs go out as raw packets. Packets
// never cross a row, so every reader's row handling agrees.
void EncodeRow(std::string &out, const uint8_t *row, int width) {
	int x = 0;
	while (x < width) {
		int run = 1;
		while (x + run < width && run < MAX_PACKET && SamePixel(row + x * 4, row + (x + run) * 4)) {
			run++;
		}
		if (run >= 2) {
			out += char(0x80 | (run - 1));
			PutPixel(out, row + x * 4);
			x += run;
			continue;
		}
		int raw = 1;
		while (x + raw < width && raw < MAX_PACKET &&
			!(x + raw + 1 < width && SamePixel(row + (x + raw) * 4, row + (x + raw + 1) * 4))) {
			raw++;
		}
		out += char(raw - 1);
		for (int i = 0; i < raw; i++) {
			PutPixel(out, row + (x + i) * 4);
		}
		x += raw;
	}
}

}  // namespace

std::string EncodeTga(const kaRgbaImage &image, bool rle) {
	std::string out(HEADER_BYTES, '\0');
	out[2] = char(rle ? 10 : 2);
	out[12] = char(image.width & 0xFF);
	out[13] = char(image.width >> 8);
	out[14] = char(image.height & 0xFF);
	out[15] = char(image.height >> 8);
	out[16] = 32;
	out[17] = 0x28;  // 8 alpha bits, top-left origin
	for (int y = 0; y < image.height; y++) {
		const uint8_t *row = image.At(0, y);
		if (rle) {
			EncodeRow(out, row, image.width);
		} else {
			for (int x = 0; x < image.width; x++) {
				PutPixel(out, row + x * 4);
			}
		}
	}
	return out;
}
