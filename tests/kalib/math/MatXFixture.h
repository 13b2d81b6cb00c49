// Shared fixture and matrices of the factorisation tests: random well-conditioned
// general and symmetric positive-definite matrices, plain products and a
// closeness check scaled to the size of the values.
#pragma once

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "kalib/math/MatX.h"
#include "kalib/math/Simd.h"

// The math tables, the vector processor and empty scratch rings.
inline void StartMath() {
	kaMath::Init();
	kaSIMD::Init();
	kaMatX::tempIndex = 0;
	kaVecX::tempIndex = 0;
}

class MatXFactorTest : public ::testing::Test {
protected:
	void SetUp() override { StartMath(); }
	void TearDown() override { kaSIMD::Shutdown(); }
};

// Random values in [-1, 1) plus n on the diagonal, rows then rotated by shift so
// that partial pivoting has to exchange them.
inline kaMatX WellConditioned(int n, int seed, int shift = 0) {
	kaMatX r;
	r.Random(n, n, seed, -1.0f, 1.0f);
	kaMatX m(n, n);
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			m[(i + shift) % n][j] = r[i][j] + (i == j ? float(n) : 0.0f);
		}
	}
	return m;
}

// R R^T + I for R random in [0, 1): symmetric positive definite.
inline kaMatX SymmetricPositiveDefinite(int n, int seed) {
	kaMatX r;
	r.Random(n, n, seed, 0.0f, 1.0f);
	kaMatX m(n, n);
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			double s = i == j ? 1.0 : 0.0;
			for (int k = 0; k < n; k++) {
				s += double(r[i][k]) * r[j][k];
			}
			m[i][j] = float(s);
		}
	}
	return m;
}

inline kaVecX RandomVec(int n, int seed, float l = -1.0f, float u = 1.0f) {
	kaVecX v;
	v.Random(n, seed, l, u);
	return v;
}

// a b in double precision, on the heap.
inline kaMatX Product(const kaMatX &a, const kaMatX &b) {
	kaMatX m(a.GetNumRows(), b.GetNumColumns());
	for (int i = 0; i < a.GetNumRows(); i++) {
		for (int j = 0; j < b.GetNumColumns(); j++) {
			double s = 0.0;
			for (int k = 0; k < a.GetNumColumns(); k++) {
				s += double(a[i][k]) * b[k][j];
			}
			m[i][j] = float(s);
		}
	}
	return m;
}

inline kaVecX Product(const kaMatX &a, const kaVecX &x) {
	kaVecX v(a.GetNumRows());
	for (int i = 0; i < a.GetNumRows(); i++) {
		double s = 0.0;
		for (int k = 0; k < a.GetNumColumns(); k++) {
			s += double(a[i][k]) * x[k];
		}
		v[i] = float(s);
	}
	return v;
}

inline kaMatX Transposed(const kaMatX &a) {
	kaMatX m(a.GetNumColumns(), a.GetNumRows());
	for (int i = 0; i < a.GetNumRows(); i++) {
		for (int j = 0; j < a.GetNumColumns(); j++) {
			m[j][i] = a[i][j];
		}
	}
	return m;
}

inline float LargestMagnitude(const kaMatX &m) {
	float largest = 1.0f;
	for (int i = 0; i < m.GetNumRows() * m.GetNumColumns(); i++) {
		largest = std::fmax(largest, std::fabs(m.ToFloatPtr()[i]));
	}
	return largest;
}

// Every element within tolerance times the larger of 1 and the largest magnitude
// of expected.
inline ::testing::AssertionResult Near(const kaMatX &actual, const kaMatX &expected, float tolerance) {
	if (actual.GetNumRows() != expected.GetNumRows() || actual.GetNumColumns() != expected.GetNumColumns()) {
		return ::testing::AssertionFailure() << "size " << actual.GetNumRows() << "x" << actual.GetNumColumns()
			<< " instead of " << expected.GetNumRows() << "x" << expected.GetNumColumns();
	}
	const float limit = tolerance * LargestMagnitude(expected);
	for (int i = 0; i < expected.GetNumRows(); i++) {
		for (int j = 0; j < expected.GetNumColumns(); j++) {
			if (!(std::fabs(actual[i][j] - expected[i][j]) <= limit)) {
				return ::testing::AssertionFailure() << "element (" << i << ", " << j << ") is " << actual[i][j]
					<< " instead of " << expected[i][j];
			}
		}
	}
	return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Near(const kaVecX &actual, const kaVecX &expected, float tolerance) {
	float largest = 1.0f;
	for (int i = 0; i < expected.GetSize(); i++) {
		largest = std::fmax(largest, std::fabs(expected[i]));
	}
	for (int i = 0; i < expected.GetSize(); i++) {
		if (!(std::fabs(actual[i] - expected[i]) <= tolerance * largest)) {
			return ::testing::AssertionFailure() << "element " << i << " is " << actual[i] << " instead of " << expected[i];
		}
	}
	return ::testing::AssertionSuccess();
}

inline kaMatX IdentityOf(int n) {
	kaMatX m;
	m.Identity(n, n);
	return m;
}

// The lower triangle with the diagonal; the rest zero.
inline kaMatX LowerPart(const kaMatX &a) {
	kaMatX m = a;
	for (int i = 0; i < m.GetNumRows(); i++) {
		for (int j = i + 1; j < m.GetNumColumns(); j++) {
			m[i][j] = 0.0f;
		}
	}
	return m;
}
