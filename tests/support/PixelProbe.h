// Checks of a frame's colour at chosen points and its brightness over
// rectangles, for tests that read frames back.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

struct PixelProbe {
	int x, y;  // from the top-left corner
	int r, g, b;
};

// pixels: rows from the top, stride bytes apart, channels bytes a pixel (RGB first).
inline void ExpectPixels(const uint8_t *pixels, size_t stride, int channels, std::initializer_list<PixelProbe> probes) {
	for (const PixelProbe &p : probes) {
		const uint8_t *px = pixels + static_cast<size_t>(p.y) * stride + static_cast<size_t>(p.x * channels);
		EXPECT_EQ(px[0], p.r) << "red at " << p.x << "," << p.y;
		EXPECT_EQ(px[1], p.g) << "green at " << p.x << "," << p.y;
		EXPECT_EQ(px[2], p.b) << "blue at " << p.x << "," << p.y;
	}
}

// The mean of the three colour channels over the pixels x0 <= x < x1,
// y0 <= y < y1 (rows from the top); -1 for an empty rectangle.
inline int MeanBrightness(const uint8_t *pixels, size_t stride, int channels, int x0, int y0, int x1, int y1) {
	long sum = 0, n = 0;
	for (int y = y0; y < y1; y++) {
		for (int x = x0; x < x1; x++, n++) {
			const uint8_t *px = pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x * channels);
			sum += px[0] + px[1] + px[2];
		}
	}
	return n ? int(sum / (3 * n)) : -1;
}
