// The RoQ coder's searches and its clustering against plain forms written
// here: every codebook row compared, every motion position scanned in order,
// every pair measured on every pass. The coder's forms skip work and must
// find the same rows, positions and codebooks, ties included.
#include "tools/compilers/roq/Codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "kalib/math/Math.h"
#include "support/RoqFixture.h"
#include "tools/compilers/roq/CodecSearch.h"

namespace {

using Rows = std::vector<std::array<double, 64>>;

// Codebooks of whole numbers; `levels` > 0 draws components from that many
// values only (ties of sums and distances), `flat` rows have one value in
// every component (rows as far below a flat vector as others are above),
// `repeats` copies rows around.
Rows MakeCodebook(std::mt19937 &random, int dimension, int levels, bool flat, bool repeats) {
	Rows rows(256);
	for (auto &row : rows) {
		row.fill(0.0);
		const double value = double(random() % 256);
		for (int k = 0; k < dimension; k++) {
			row[size_t(k)] = flat ? value : levels > 0 ? double(random() % unsigned(levels) * (255 / (levels - 1))) : double(random() % 256);
		}
	}
	if (repeats) {
		for (int n = 0; n < 200; n++) rows[random() % 256] = rows[random() % 256];
	}
	return rows;
}

TEST(RoqCodebookSearch, FindsTheRowTheFullComparisonFinds) {
	struct Case {
		int dimension, levels;
		bool flat, repeats;
	} cases[] = {{12, 0, false, false}, {48, 0, false, false}, {12, 3, false, true}, {48, 2, false, true},
		{12, 0, false, true}, {48, 5, false, false}, {12, 0, true, false}, {48, 0, true, true}};
	std::mt19937 random(7);
	for (const Case &c : cases) {
		const Rows rows = MakeCodebook(random, c.dimension, c.levels, c.flat, c.repeats);
		double book[256][64];
		for (int r = 0; r < 256; r++) memcpy(book[r], rows[size_t(r)].data(), sizeof(book[r]));
		roqCodebookSearch search;
		search.Build(book, c.dimension);
		for (int n = 0; n < 3000; n++) {
			uint8_t vector[48];
			double asDouble[48];
			const int kind = c.flat ? 4 : n % 4;
			const int flatValue = int(random() % 256);
			for (int k = 0; k < c.dimension; k++) {
				// random, a row itself, a row nudged, a flat extreme
				const double row = book[n % 256][k];
				const int value = kind == 0 ? int(random() % 256)
								  : kind == 1 ? int(row)
								  : kind == 2 ? std::min(255, std::max(0, int(row) + int(random() % 7) - 3))
								  : kind == 3 ? (n & 4 ? 255 : 0)
											  : flatValue;
				vector[k] = uint8_t(value);
				asDouble[k] = value;
			}
			ASSERT_EQ(search.Nearest(vector), codec::BestCodeword(asDouble, c.dimension, book))
				<< "dimension " << c.dimension << " levels " << c.levels << " vector " << n;
		}
	}
}

// The motion search as a plain scan in order, stopping at an exact copy.
int PlainMotionSearch(const unsigned char *block, int size, const unsigned char *pixels, int wide, int high, int sx0,
	int sy0, int &bx, int &by) {
	int best = 99999999;
	bx = by = -1;
	for (int i = sx0 - 7; i <= sx0 + 8 && best > 0; i++) {
		for (int j = sy0 - 7; j <= sy0 + 8 && best > 0; j++) {
			if (i < 0 || j < 0 || i + size > wide || j + size > high) continue;
			int sum = 0;
			for (int k = 0; k < 4 * size * size; k++) {
				const int d = int(block[k]) - int(pixels[4 * ((j + k / (4 * size)) * wide + i) + k % (4 * size)]);
				sum += d * d;
			}
			if (sum < best) {
				best = sum;
				bx = i;
				by = j;
			}
		}
	}
	return bx < 0 ? -1 : best;
}

TEST(RoqMotionSearch, FindsThePositionThePlainScanFinds) {
	const int wide = 40, high = 28;
	std::mt19937 random(11);
	for (int round = 0; round < 400; round++) {
		// few colours make equal sums; copies of one block make several
		// exact matches, of which the first in the order must win
		const int colours = round % 3 == 0 ? 2 : 256;
		std::vector<unsigned char> pixels(size_t(4 * wide * high));
		for (unsigned char &p : pixels) p = static_cast<unsigned char>(random() % unsigned(colours) * (colours == 2 ? 255 : 1));
		const int size = round % 2 ? 8 : 4;
		std::vector<unsigned char> block(size_t(4 * size * size));
		for (unsigned char &p : block) p = static_cast<unsigned char>(random() % unsigned(colours) * (colours == 2 ? 255 : 1));
		const int sx0 = int(random() % unsigned(wide + 10)) - 8, sy0 = int(random() % unsigned(high + 10)) - 8;
		int probeX = int(random() % unsigned(wide + 30)) - 15, probeY = int(random() % unsigned(high + 30)) - 15;
		for (int copy = 0; copy < int(random() % 4); copy++) {
			// near the search's centre, so that copies fall inside its reach
			const int cx = std::min(wide - size, std::max(0, sx0 + int(random() % 16) - 7));
			const int cy = std::min(high - size, std::max(0, sy0 + int(random() % 16) - 7));
			for (int v = 0; v < size; v++) memcpy(&pixels[size_t(4 * ((cy + v) * wide + cx))], &block[size_t(4 * size * v)], size_t(4 * size));
			if (round % 4 < 2) {
				// the probe on a copy that may come after another in the order
				probeX = cx;
				probeY = cy;
			}
		}
		int bx, by, px, py;
		const int sum = RoqMotionSearch(block.data(), size, pixels.data(), wide, high, sx0, sy0, probeX, probeY, bx, by);
		const int plain = PlainMotionSearch(block.data(), size, pixels.data(), wide, high, sx0, sy0, px, py);
		ASSERT_EQ(sum, plain) << "round " << round;
		ASSERT_EQ(bx, px) << "round " << round;
		ASSERT_EQ(by, py) << "round " << round;
	}
}

// The clustering as plain passes: every pair in the window measured in full.
void PlainVQ(int numEntries, int dimension, const unsigned char *vectors, const float *weights, double (*codebook)[64],
	bool optimize) {
	const size_t dim = size_t(dimension);
	std::vector<unsigned char> vec(vectors, vectors + size_t(numEntries) * dim);
	std::vector<float> weight(weights, weights + numEntries);
	std::vector<bool> inUse(size_t(numEntries), true);
	int live = numEntries;
	for (int i = 0; i < numEntries; i++) {
		for (int j = i + 1; j < numEntries && inUse[size_t(i)]; j++) {
			if (inUse[size_t(j)] && memcmp(&vec[size_t(i) * dim], &vec[size_t(j) * dim], dim) == 0) {
				inUse[size_t(j)] = false;
				weight[size_t(i)] += weight[size_t(j)];
				live--;
			}
		}
	}
	auto distance = [&](int i, int j) {
		double sum = 0.0;
		for (int p = 0; p < dimension / 3; p++) {
			float q = 0.0f;
			for (int c = 0; c < 3; c++) {
				const float d = float(vec[size_t(i) * dim + size_t(3 * p + c)]) - float(vec[size_t(j) * dim + size_t(3 * p + c)]);
				q += d * d;
			}
			if (q > 0.0f) sum += double(q * kaMath::InvSqrt16(q));
		}
		return sum * double(weight[size_t(i)]) * double(weight[size_t(j)]);
	};
	struct candidate_t {
		int a, b;
		double distance;
	};
	std::vector<candidate_t> candidates;
	while (live > 256) {
		int a = -1, b = -1;
		double best = 1e300;
		for (const candidate_t &c : candidates) {
			if (optimize && inUse[size_t(c.a)] && inUse[size_t(c.b)] && c.distance < best) {
				best = c.distance;
				a = c.a;
				b = c.b;
			}
		}
		if (a < 0) {
			candidates.clear();
			best = 1e30;
			const int reach = !optimize ? numEntries : live > 8192 ? 32 : live > 4096 ? 64 : live > 2048 ? 128 : live > 1024 ? 256 : live > 512 ? 512 : numEntries;
			for (int i = 0; i < numEntries; i++) {
				if (!inUse[size_t(i)]) continue;
				for (int j = i + 1; j < std::min(numEntries, reach >= numEntries ? numEntries : i + reach + 1); j++) {
					if (!inUse[size_t(j)]) continue;
					const double d = distance(i, j);
					if (d < best) {
						best = d;
						a = i;
						b = j;
					}
				}
				if (a >= 0) candidates.push_back({a, b, best});
			}
		}
		if (a < 0) break;
		for (size_t k = 0; k < dim; k++) {
			const float wa = weight[size_t(a)], wb = weight[size_t(b)];
			vec[size_t(b) * dim + k] = static_cast<unsigned char>((wa * vec[size_t(a) * dim + k] + wb * vec[size_t(b) * dim + k]) / (wa + wb) + 0.5f);
		}
		weight[size_t(b)] += weight[size_t(a)];
		inUse[size_t(a)] = false;
		live--;
	}
	int row = 0;
	for (int v = 0; v < numEntries && row < 256; v++) {
		if (!inUse[size_t(v)]) continue;
		for (int k = 0; k < dimension; k++) codebook[row][k] = vec[size_t(v) * dim + size_t(k)];
		row++;
	}
}

class RoqClustering : public tavro_test::RoqTest {};

TEST_F(RoqClustering, MergesThePairsThePlainPassesMerge) {
	struct Case {
		int count, dimension;
		bool optimize;
		int centres, noise;
		int levels;  // > 0: components of 0, 8, 16, ..., weights 1: pairs at equal distances
	} cases[] = {
		// past 1024 and 512 vectors in use the windows of the passes widen
		{1300, 12, true, 60, 6, 0},
		{800, 12, true, 500, 40, 0},
		{600, 48, true, 40, 3, 0},
		{800, 12, true, 0, 0, 3},
		{330, 12, false, 30, 5, 0},
		{300, 48, false, 300, 20, 0},
		{330, 12, false, 0, 0, 2},
	};
	std::mt19937 random(5);
	for (const Case &c : cases) {
		std::vector<unsigned char> centres(size_t(std::max(1, c.centres) * c.dimension));
		for (unsigned char &v : centres) v = static_cast<unsigned char>(random() % 256);
		std::vector<unsigned char> vectors;
		std::vector<float> weights;
		for (int n = 0; n < c.count; n++) {
			const size_t centre = size_t(int(random() % unsigned(std::max(1, c.centres))) * c.dimension);
			const bool copy = n > 0 && random() % 12 == 0;  // an exact duplicate of an earlier vector
			const size_t earlier = copy ? size_t(int(random() % unsigned(n)) * c.dimension) : 0;
			for (int k = 0; k < c.dimension; k++) {
				const int value = copy		   ? vectors[earlier + size_t(k)]
								  : c.levels ? 8 * int(random() % unsigned(c.levels))
											 : centres[centre + size_t(k)] + int(random() % unsigned(2 * c.noise + 1)) - c.noise;
				vectors.push_back(static_cast<unsigned char>(std::min(255, std::max(0, value))));
			}
			weights.push_back(c.levels || random() % 3 == 0 ? 1.0f : 12.0f + float(random() % 400) / 8.0f);
		}
		static double made[256][64], plain[256][64];
		memset(made, 0, sizeof(made));
		memset(plain, 0, sizeof(plain));
		codec coder;
		coder.VQ(c.count, c.dimension, vectors.data(), weights.data(), made, c.optimize);
		PlainVQ(c.count, c.dimension, vectors.data(), weights.data(), plain, c.optimize);
		for (int r = 0; r < 256; r++) {
			ASSERT_EQ(memcmp(made[r], plain[r], sizeof(made[r])), 0) << "count " << c.count << " row " << r;
		}
	}
}

}  // namespace
