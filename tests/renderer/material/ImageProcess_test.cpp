// Pixel work on RGBA buffers: mip reduction, resampling, borders, tinting,
// flips and the square transpose.
#include <gtest/gtest.h>

#include "ImageTestFiles.h"
#include "renderer/material/ImageProcess.h"

namespace {

using image_test::Bytes;
using image_test::HeapCopy;
using image_test::Pixels;

// A buffer whose texel i has all four channels equal to values[i].
Bytes Grey(const std::vector<int> &values) {
	Bytes b;
	// Texel i starts at byte i * 4, which is why the tests index results in steps of 4.
	for (int v : values) b.insert(b.end(), 4, (unsigned char)v);
	return b;
}

// The functions under test come in two kinds. The mip and resampling functions leave their input
// alone and return a new buffer, which the tests keep in a Pixels; the border, blend, flip and
// divergence functions change the caller's buffer in place.
class ImageProcess : public ::testing::Test {
protected:
	image_test::ImageServices services;
};

TEST_F(ImageProcess, MipMapAveragesBlocksAndPairs) {
	const Bytes square = Grey({0, 10, 20, 30});
	Pixels a;
	a.data = R_MipMap(square.data(), 2, 2, false);
	// One 2 x 2 block becomes one texel: (0 + 10 + 20 + 30) / 4 = 15.
	EXPECT_EQ(std::vector<int>({15, 15, 15, 15}), std::vector<int>(a.data, a.data + 4));

	const Bytes row = Grey({0, 1, 10, 13, 200, 255, 7, 7});
	Pixels b;
	b.data = R_MipMap(row.data(), 8, 1, false);
	for (int i = 0; i < 4; i++) {
		// With one side already 1, neighbours are averaged in pairs and rounded down: 10 and 13
		// give 11, 200 and 255 give 227.
		EXPECT_EQ((row[i * 8] + row[i * 8 + 4]) >> 1, b.data[i * 4]) << i;
	}
	Pixels c;  // a column works the same way
	c.data = R_MipMap(row.data(), 1, 8, false);
	EXPECT_EQ(0, memcmp(b.data, c.data, 16));
}

TEST_F(ImageProcess, MipMapKeepsTheBorderColour) {
	Bytes big;
	// Red differs in every texel, from 9 to 24, so the results reveal which texel the border
	// colour came from: the first one.
	for (int i = 0; i < 16; i++) big.insert(big.end(), {(unsigned char)(9 + i), 8, 7, 6});
	Pixels a;
	a.data = R_MipMap(big.data(), 4, 4, true);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(std::vector<int>({9, 8, 7, 6}), std::vector<int>(a.data + i * 4, a.data + i * 4 + 4)) << i;
	}
	Pixels b;
	// Starting 4 bytes in skips the first texel, so the row's first red value is 10.
	b.data = R_MipMap(big.data() + 4, 2, 1, true);  // a row becomes its first texel
	EXPECT_EQ(10, b.data[0]);
}

TEST_F(ImageProcess, MipMapOfOneTexelIsFatal) {
	const Bytes one = Grey({1});
	// A single texel cannot be halved and a side of 0 is refused. The 3D version is stricter: one
	// side of 1 is enough to fail, while R_MipMap accepts a single row or column.
	EXPECT_THROW(R_MipMap(one.data(), 1, 1, false), TestFatalError);
	EXPECT_THROW(R_MipMap(one.data(), 0, 4, false), TestFatalError);
	EXPECT_THROW(R_MipMap3D(one.data(), 1, 2, 2, false), TestFatalError);
}

TEST_F(ImageProcess, MipMap3DAveragesEightTexels) {
	const Bytes cube = Grey({0, 8, 16, 24, 32, 40, 48, 60});
	Pixels a;
	a.data = R_MipMap3D(cube.data(), 2, 2, 2, false);
	EXPECT_EQ(28, a.data[0]);  // 228 / 8
}

TEST_F(ImageProcess, ResampleAveragesTwoRowsAndColumnsAroundEachSample) {
	const int side = 300;
	Bytes in(side * side * 4);
	for (int y = 0; y < side; y++) {
		for (int x = 0; x < side; x++) {
			unsigned char *t = &in[(y * side + x) * 4];
			// Red and green carry the column and row, so an average shows where it was sampled.
			// Blue is lit in one texel only: if that is one of four averaged texels, the result is
			// 200 / 4 = 50. Red is (117 + 118 + 117 + 118) / 4, rounded down to 117.
			t[0] = (unsigned char)x, t[1] = (unsigned char)y, t[2] = (x == 118 && y == 118) ? 200 : 0, t[3] = 255;
		}
	}
	int w = 256, h = 256;
	Pixels out;
	out.data = R_ResampleTexture(in.data(), side, side, w, h);
	out.width = w;
	ASSERT_EQ(256, w);
	// output (100, 100) samples columns and rows 117 and 118
	EXPECT_EQ(std::vector<int>({117, 117, 50, 255}), out.Texel(100, 100));
}

TEST_F(ImageProcess, ResampleLimitsTheSizeAndReportsIt) {
	const Bytes in = Grey({1, 2, 3, 4});
	// The sizes are passed by reference and lowered to the limit, so the caller must use the
	// values it gets back to interpret the buffer.
	int w = 8192, h = 8192;
	Pixels out;
	out.data = R_ResampleTexture(in.data(), 2, 2, w, h);
	EXPECT_EQ(4096, w);
	EXPECT_EQ(4096, h);
}

TEST_F(ImageProcess, DropsamplePicksTexels) {
	const Bytes in = Grey({10, 11, 12, 13, 20, 21, 22, 23});  // 4 x 2
	Pixels out;
	out.data = R_Dropsample(in.data(), 4, 2, 2, 1);
	// Texels are copied, not averaged: columns 0 and 2 of the first row give 10 and 12.
	EXPECT_EQ(10, out.data[0]);
	EXPECT_EQ(12, out.data[4]);
}

TEST_F(ImageProcess, BorderTexelsAreThePerimeter) {
	Bytes in = Grey(std::vector<int>(9, 50));
	const unsigned char border[4] = {1, 2, 3, 4};
	R_SetBorderTexels(in.data(), 3, 3, border);
	for (int i = 0; i < 9; i++) {
		// In a 3 x 3 picture only texel 4 is inside; in the 3 x 3 x 3 box below it is texel 1 * 9
		// + 1 * 3 + 1 = 13.
		EXPECT_EQ(i == 4 ? 50 : 1, in[i * 4]) << i;
	}
	Bytes box = Grey(std::vector<int>(27, 50));
	R_SetBorderTexels3D(box.data(), 3, 3, 3, border);
	for (int i = 0; i < 27; i++) {
		EXPECT_EQ(i == 13 ? 50 : 1, box[i * 4]) << i;
	}
}

TEST_F(ImageProcess, BlendOverTextureHalvesTheMix) {
	Bytes in = {255, 255, 255, 77};
	const unsigned char blend[4] = {255, 0, 0, 128};
	R_BlendOverTexture(in.data(), 1, blend);
	// The weights are 127 for the texel and 128 for the blend colour, and the sum is halved as
	// well. Red is (255 * 127 + 255 * 128) / 512 = 127, green is 255 * 127 / 512 = 63, and the
	// texel's own alpha of 77 is untouched.
	EXPECT_EQ(Bytes({127, 63, 63, 77}), in);
}

TEST_F(ImageProcess, FlipsAndTranspose) {
	Bytes row = Grey({1, 2, 3});
	R_HorizontalFlip(row.data(), 3, 1);
	EXPECT_EQ(Grey({3, 2, 1}), row);
	R_VerticalFlip(row.data(), 3, 1);  // one row: nothing to swap
	EXPECT_EQ(Grey({3, 2, 1}), row);

	Bytes column = Grey({1, 2, 3});
	R_VerticalFlip(column.data(), 1, 3);
	EXPECT_EQ(Grey({3, 2, 1}), column);

	Bytes square = Grey({'A', 'B', 'C', 'D'});
	// Rows and columns change places: A and D lie on the diagonal and stay, B and C swap. A
	// quarter turn would have moved A.
	R_RotatePic(square.data(), 2);
	EXPECT_EQ(Grey({'A', 'C', 'B', 'D'}), square);
}

// A width x height normal map, every texel the same normal, alpha 9.
Bytes NormalField(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
	Bytes out;
	for (int i = 0; i < width * height; i++) out.insert(out.end(), {r, g, b, 9});
	return out;
}

TEST_F(ImageProcess, NormalDivergenceLowersAlphaAroundABend) {
	// The field starts with alpha 9, so 255 is written by the function and means that all
	// neighbours agree.
	Bytes flat = NormalField(4, 4, 128, 128, 255);
	R_SetAlphaNormalDivergence(flat.data(), 4, 4);
	for (int i = 0; i < 16; i++) EXPECT_EQ(255, flat[i * 4 + 3]) << i;

	// one texel at (0, 0) facing along x: its neighbours, across the wrapped
	// edges too, are at right angles to it; (2, 2) is not a neighbour
	Bytes bent = NormalField(4, 4, 128, 128, 255);
	// A channel value of 128 stands for zero, so (255, 128, 128) points along +x while the rest
	// point along +z.
	bent[0] = 255, bent[2] = 128;
	R_SetAlphaNormalDivergence(bent.data(), 4, 4);
	auto alpha = [&](int x, int y) { return int(bent[(y * 4 + x) * 4 + 3]); };
	const int touched[][2] = {{0, 0}, {1, 1}, {3, 3}, {3, 0}, {0, 3}, {1, 3}};
	for (const auto &xy : touched) {
		EXPECT_EQ(0, alpha(xy[0], xy[1])) << xy[0] << "," << xy[1];
	}
	EXPECT_EQ(255, alpha(2, 2));
	EXPECT_EQ(128, bent[1]);  // colour stays

	Bytes empty = NormalField(2, 2, 128, 128, 128);  // no direction at all
	// A vector of zero length agrees with nothing, not even an identical neighbour, so alpha drops
	// to 0.
	R_SetAlphaNormalDivergence(empty.data(), 2, 2);
	EXPECT_EQ(0, empty[3]);
}

TEST_F(ImageProcess, SpecularityMipMapShrinksAlphaWhereNormalsSpread) {
	const Bytes same = NormalField(2, 2, 128, 128, 255);
	Pixels s;
	s.data = R_MipMapWithAlphaSpecularity(same.data(), 2, 2);
	// Equal normals average to full length, so alpha keeps its 9.
	EXPECT_EQ(std::vector<int>({128, 128, 255, 9}), std::vector<int>(s.data, s.data + 4));

	// normals tilted 45 degrees either way along x average to +z at 0.707 of
	// the length: colour points up, alpha keeps 0.707 of 200
	Bytes spread;
	// 218 and 38 lie 90 above and below 128, and z is also 90 above it, which gives the 45
	// degrees. The x parts cancel across each pair of columns.
	for (int i = 0; i < 4; i++) spread.insert(spread.end(), {(unsigned char)(i % 2 ? 38 : 218), 128, 218, 200});
	Pixels t;
	t.data = R_MipMapWithAlphaSpecularity(spread.data(), 2, 2);
	EXPECT_EQ(128, t.data[0]);
	EXPECT_EQ(128, t.data[1]);
	EXPECT_EQ(255, t.data[2]);
	EXPECT_NEAR(141, t.data[3], 1);

	Pixels row;  // a single row halves along it
	// The temporary field lives until the end of the full statement, so its data stays valid
	// during the call.
	row.data = R_MipMapWithAlphaSpecularity(NormalField(8, 1, 128, 128, 255).data(), 8, 1);
	EXPECT_EQ(9, row.data[3 * 4 + 3]);

	const struct {
		int width, height;
	} bad[] = {{1, 1}, {0, 4}, {4, 0}, {256, 256}};
	for (const auto &b : bad) {
		// same holds only four texels, so the size must be rejected before any pixel is read. 256
		// x 256 fails but 256 x 128 below passes, so the limit concerns the number of texels, not
		// the length of a side.
		EXPECT_THROW(R_MipMapWithAlphaSpecularity(same.data(), b.width, b.height), TestFatalError)
			<< b.width << "x" << b.height;
	}
	Pixels big;
	big.data = R_MipMapWithAlphaSpecularity(NormalField(256, 128, 128, 128, 255).data(), 256, 128);
	EXPECT_EQ(255, big.data[2]);
}

}  // namespace
