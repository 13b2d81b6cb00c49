// The searches the RoQ coder runs for every block: the nearest row of a
// codebook and the best motion copy from the previous frame. Both find what
// a plain scan in the coder's order finds (the first of equal results), but
// skip the candidates that a bound shows cannot win.
#pragma once

#include <cstdint>

// A codebook of 256 rows whose components are whole numbers from 0 to 255,
// held as bytes in the order of the rows' component sums. A row whose sum is
// far from the vector's cannot be nearer than the best found so far: the
// squared difference of the sums is at most the dimension times the squared
// distance. The same holds for each colour's sum over the pixels, which
// skips most of the rows left before their components are compared.
class roqCodebookSearch {
public:
	// The rows as the coder keeps them, doubles of whole numbers.
	void Build(const double (*codebook)[64], int dimension);
	// The nearest row by squared distance, the lowest index on ties.
	int Nearest(const uint8_t *vector) const;

private:
	int SquaredDistance(const uint8_t *vector, int at, int within) const;

	int dimension = 0;
	uint8_t rows[256][48] = {};  // in the order of their sums
	int sums[256] = {};
	int colourSums[256][3] = {};  // R, G and B over the pixels of each row
	uint8_t index[256] = {};  // the codebook's index of each sorted row
};

// The motion copy of a block of `size` (4 or 8) RGBA pixels: the source
// position in `pixels` (wide x high RGBA) within -7..+8 of (sx0, sy0), with
// the smallest sum of squared channel differences; among equal sums the
// first with x in the outer and y in the inner loop. Positions whose block
// would leave the image are not compared. The positions (probeX, probeY) and
// (sx0, sy0) are compared first for a bound. Returns the sum, or -1 with no
// position inside the image.
int RoqMotionSearch(const unsigned char *block, int size, const unsigned char *pixels, int wide, int high, int sx0,
	int sy0, int probeX, int probeY, int &bx, int &by);
