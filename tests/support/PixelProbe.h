// Checks of a frame's colour at chosen points, for tests that read frames back.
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
