/*
 * Derives the matrix that converts linear RGB between two sets of primaries. Each set gets its own
 * RGB-to-XYZ matrix, and the inverse of the destination's is multiplied by the source's. Failure
 * leaves the caller's output unwritten.
 */
#include "sys/libretro/display/aces2.h"

#include <cmath>

// ------------------------------------------------------------ 3x3 matrices
// Column by column: element (r, c) at 3c + r.

static double At(const double m[9], int r, int c) {
	return m[3 * c + r];
}

static void Multiply(const double a[9], const double b[9], double out[9]) {
	// Built in a local so that out may be the same array as a or b.
	double t[9];
	for (int c = 0; c < 3; c++) {
		for (int r = 0; r < 3; r++) {
			t[3 * c + r] = At(a, r, 0) * At(b, 0, c) + At(a, r, 1) * At(b, 1, c) + At(a, r, 2) * At(b, 2, c);
		}
	}
	for (int i = 0; i < 9; i++) {
		out[i] = t[i];
	}
}

static void Transform(const double m[9], const double v[3], double out[3]) {
	double t[3];
	for (int r = 0; r < 3; r++) {
		t[r] = At(m, r, 0) * v[0] + At(m, r, 1) * v[1] + At(m, r, 2) * v[2];
	}
	out[0] = t[0];
	out[1] = t[1];
	out[2] = t[2];
}

static bool Invert(const double m[9], double out[9]) {
	const double a = At(m, 0, 0), b = At(m, 0, 1), c = At(m, 0, 2);
	const double d = At(m, 1, 0), e = At(m, 1, 1), f = At(m, 1, 2);
	const double g = At(m, 2, 0), h = At(m, 2, 1), k = At(m, 2, 2);
	const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
	if (det == 0 || !std::isfinite(det)) {
		return false;
	}
	// Cofactors over the determinant, already transposed: the second value is row 1, column 0.
	const double inv[9] = {
		(e * k - f * h) / det, -(d * k - f * g) / det, (d * h - e * g) / det,
		-(b * k - c * h) / det, (a * k - c * g) / det, -(a * h - b * g) / det,
		(b * f - c * e) / det, -(a * f - c * d) / det, (a * e - b * d) / det,
	};
	for (int i = 0; i < 9; i++) {
		out[i] = inv[i];
	}
	return true;
}

// RGB to XYZ: the primaries' XYZ (Y = 1) as columns, scaled so that RGB
// (1, 1, 1) lands on the white's XYZ with Y = 1.
static bool RgbToXyz(const double p[8], double out[9]) {
	// Odd entries are the y values, divisors below; the negated test also rejects NaN.
	for (int i = 1; i < 8; i += 2) {
		if (!(p[i] > 0)) {
			return false;
		}
	}
	double m[9];
	for (int c = 0; c < 3; c++) {
		const double x = p[2 * c], y = p[2 * c + 1];
		m[3 * c + 0] = x / y;
		m[3 * c + 1] = 1.0;
		m[3 * c + 2] = (1.0 - x - y) / y;
	}
	// A white of x 0.3127, y 0.3290 gives about (0.9505, 1, 1.0891).
	const double white[3] = {p[6] / p[7], 1.0, (1.0 - p[6] - p[7]) / p[7]};
	double inv[9], s[3];
	if (!Invert(m, inv)) {
		return false;
	}
	Transform(inv, white, s);
	for (int c = 0; c < 3; c++) {
		for (int r = 0; r < 3; r++) {
			out[3 * c + r] = m[3 * c + r] * s[c];
		}
	}
	return true;
}

bool ACES2_PrimariesMatrix(const double src[8], const double dst[8], double out[9]) {
	double a[9], b[9], bInv[9];
	if (!RgbToXyz(src, a) || !RgbToXyz(dst, b) || !Invert(b, bInv)) {
		return false;
	}
	// The source matrix applies first. Whites are not adapted, so source (1, 1, 1) becomes
	// destination (1, 1, 1) only when both whites match.
	Multiply(bInv, a, out);
	return true;
}
