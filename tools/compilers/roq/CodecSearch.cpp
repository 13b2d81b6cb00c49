/*
 * Finds the nearest codebook row for a block and the best matching position in a picture, with the
 * same result as a full scan but less arithmetic. Both searches visit likely candidates first and
 * use the best distance so far to reject or abandon the others. Ties go to the lowest row or the
 * earliest position in scan order, so the visiting order does not affect the result.
 */
#include "tools/compilers/roq/CodecSearch.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

// Copies the rows sorted by the sum of their values, with fractions cut off as in the drawing
// code. Later changes to the codebook are not seen until this runs again. The dimension must be a
// multiple of 12, the step of SquaredDistance.
void roqCodebookSearch::Build(const double (*codebook)[64], int dim) {
	dimension = dim;
	int order[256], rowSums[256];
	for (int r = 0; r < 256; r++) {
		order[r] = r;
		rowSums[r] = 0;
		for (int k = 0; k < dim; k++) rowSums[r] += static_cast<uint8_t>(codebook[r][k]);
	}
	std::stable_sort(order, order + 256, [&](int a, int b) { return rowSums[a] < rowSums[b]; });
	for (int at = 0; at < 256; at++) {
		const int r = order[at];
		index[at] = uint8_t(r);
		sums[at] = rowSums[r];
		for (int c = 0; c < 3; c++) colourSums[at][c] = 0;
		for (int k = 0; k < dim; k++) {
			rows[at][k] = static_cast<uint8_t>(codebook[r][k]);
			colourSums[at][k % 3] += rows[at][k];
		}
	}
}

// Abandoned, with a partial sum above `within`, once it cannot be within.
int roqCodebookSearch::SquaredDistance(const uint8_t *vector, int at, int within) const {
	const uint8_t *row = rows[at];
	int sum = 0;
	for (int c = 0; c < dimension; c += 12) {
		int part = 0;
		for (int k = 0; k < 12; k++) {
			const int d = int(vector[c + k]) - int(row[c + k]);
			part += d * d;
		}
		sum += part;
		if (sum > within) break;
	}
	return sum;
}

int roqCodebookSearch::Nearest(const uint8_t *vector) const {
	int colours[3] = {0, 0, 0};
	for (int k = 0; k < dimension; k++) colours[k % 3] += vector[k];
	const int s = colours[0] + colours[1] + colours[2];
	const int64_t pixels = dimension / 3;
	// outward from the rows with the nearest sums, on each side until the
	// gap of the sums alone puts a row beyond the best
	int hi = int(std::lower_bound(sums, sums + 256, s) - sums), lo = hi - 1;
	int best = INT_MAX, bestIndex = 256;
	const int64_t dim = dimension;
	while (lo >= 0 || hi < 256) {
		const bool high = lo < 0 || (hi < 256 && sums[hi] - s <= s - sums[lo]);
		const int at = high ? hi++ : lo--;
		const int64_t gap = sums[at] - s;
		// For n differences the squared sum is at most n times the sum of squares. With 12 values
		// and a gap of 30 the distance is at least 900 / 12 = 75, so a best of 74 rules the row
		// out, and with it the rows further out on that side. Equality passes, to let ties be
		// settled.
		if (gap * gap > dim * best) {
			if (high) {
				hi = 256;
			} else {
				lo = -1;
			}
			continue;
		}
		int64_t colourGaps = 0;
		for (int c = 0; c < 3; c++) {
			const int64_t g = colourSums[at][c] - colours[c];
			colourGaps += g * g;
		}
		// The same bound per channel catches rows with a similar total but another colour: gaps of
		// 10, -10 and 0 cancel in the total, yet give 200 > 4 * 49.
		if (colourGaps > pixels * best) continue;
		const int d = SquaredDistance(vector, at, best);
		if (d < best || (d == best && index[at] < bestIndex)) {
			best = d;
			bestIndex = index[at];
		}
	}
	return bestIndex;
}

namespace {

// Sum of squared differences of a packed block and the block at `source`,
// abandoned after the first row that takes it above `within`.
template <int SIZE>
int BlockSquares(const unsigned char *block, const unsigned char *source, size_t stride, int within) {
	int sum = 0;
	for (int v = 0; v < SIZE; v++) {
		const unsigned char *s = source + size_t(v) * stride, *b = block + 4 * SIZE * v;
		int row = 0;
		for (int k = 0; k < 4 * SIZE; k++) {
			const int d = int(b[k]) - int(s[k]);
			row += d * d;
		}
		sum += row;
		if (sum > within) break;
	}
	return sum;
}

// Scans a 16x16 window of positions column by column. The starting best exceeds the largest
// possible sum, 16 * 16 * 4 * 255² = 66585600, so the first position inside the picture is
// accepted.
template <int SIZE>
int MotionSearch(const unsigned char *block, const unsigned char *pixels, int wide, int high, int sx0, int sy0,
	int probeX, int probeY, int &bx, int &by) {
	const int x0 = sx0 - 7, y0 = sy0 - 7;
	const size_t stride = 4 * size_t(wide);
	auto inImage = [&](int i, int j) { return i >= 0 && j >= 0 && i + SIZE <= wide && j + SIZE <= high; };
	auto order = [&](int i, int j) { return (i - x0) * 16 + (j - y0); };
	int best = 99999999, bestOrder = INT_MAX;
	bx = by = -1;
	auto consider = [&](int i, int j) {
		const int sum = BlockSquares<SIZE>(block, pixels + 4 * size_t(i) + size_t(j) * stride, stride, best);
		const int o = order(i, j);
		if (sum < best || (sum == best && o < bestOrder)) {
			best = sum;
			bestOrder = o;
			bx = i;
			by = j;
		}
	};
	const int probes[2][2] = {{probeX, probeY}, {sx0, sy0}};
	for (const auto &probe : probes) {
		const int i = probe[0], j = probe[1];
		// A guess outside the window is dropped, as its displacement would exceed the permitted
		// range.
		if (i >= x0 && i <= x0 + 15 && j >= y0 && j <= y0 + 15 && inImage(i, j)) consider(i, j);
	}
	for (int i = x0; i <= x0 + 15; i++) {
		for (int j = y0; j <= y0 + 15; j++) {
			// nothing later in the order beats an exact copy
			if (best == 0 && order(i, j) >= bestOrder) return 0;
			if (inImage(i, j)) consider(i, j);
		}
	}
	return bx < 0 ? -1 : best;
}

}  // namespace

// Returns the squared error, with the position in bx and by in picture coordinates, or -1 with
// both at -1 if no position fits or the size is not 4, 8 or 16.
int RoqMotionSearch(const unsigned char *block, int size, const unsigned char *pixels, int wide, int high, int sx0,
	int sy0, int probeX, int probeY, int &bx, int &by) {
	switch (size) {
	case 4: return MotionSearch<4>(block, pixels, wide, high, sx0, sy0, probeX, probeY, bx, by);
	case 8: return MotionSearch<8>(block, pixels, wide, high, sx0, sy0, probeX, probeY, bx, by);
	case 16: return MotionSearch<16>(block, pixels, wide, high, sx0, sy0, probeX, probeY, bx, by);
	default: bx = by = -1; return -1;
	}
}
