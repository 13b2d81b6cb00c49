// Generated source frames for the RoQ encoder: a moving checker over a
// gradient, stored as uncompressed 32-bit TGA files.
#pragma once

#include <functional>
#include <string>

namespace tavro_test {

using RoqPixels = std::function<void(int x, int y, int frame, unsigned char *rgb)>;

// An uncompressed 32-bit TGA stored top row first.
inline std::string RoqTga(int width, int height, int frame, const RoqPixels &pixels) {
	std::string out(18, '\0');
	out[2] = 2;
	out[12] = char(width & 0xff);
	out[13] = char(width >> 8);
	out[14] = char(height & 0xff);
	out[15] = char(height >> 8);
	out[16] = 32;
	out[17] = 0x28;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			unsigned char rgb[3];
			pixels(x, y, frame, rgb);
			out += char(rgb[2]);
			out += char(rgb[1]);
			out += char(rgb[0]);
			out += char(255);
		}
	}
	return out;
}

// A checker of 8-pixel squares moving 3 pixels right and 1 down a frame over
// a diagonal gradient.
inline void MovingChecker(int x, int y, int frame, unsigned char *rgb) {
	const bool light = (((x - 3 * frame) >> 3) + ((y - frame) >> 3)) & 1;
	rgb[0] = static_cast<unsigned char>(light ? 220 : (x * 2) & 0xff);
	rgb[1] = static_cast<unsigned char>(light ? 200 : (y * 3) & 0xff);
	rgb[2] = static_cast<unsigned char>(light ? 40 : ((x + y) & 0xff));
}

}  // namespace tavro_test
