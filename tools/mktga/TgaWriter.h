// Writes 32-bit true-colour TGA files: uncompressed (image type 2) or
// run-length encoded (type 10), 8 alpha bits, rows from the top (descriptor
// 0x28), so the first pixel in the file is the top-left one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// RGBA bytes, rows from the top.
struct kaRgbaImage {
	int width = 0;
	int height = 0;
	std::vector<uint8_t> rgba;

	kaRgbaImage() = default;
	kaRgbaImage(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
	uint8_t *At(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
	const uint8_t *At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
	void Set(int x, int y, const uint8_t c[4]) {
		for (int i = 0; i < 4; i++) At(x, y)[i] = c[i];
	}
};

// The whole file. Width and height must be 1 to 65535.
std::string EncodeTga(const kaRgbaImage &image, bool rle);
