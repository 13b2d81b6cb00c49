// The small dense kernels of the articulated-figure solver: products of the
// blocks of at most 6 x 6 that the tree factorisation and the auxiliary
// system are built from, written straight into the destination's storage so
// that a step allocates nothing once the blocks have their sizes.
#pragma once

#include "kalib/math/MatX.h"

namespace kaAFMath {

// dst = a * b.
inline void Mul(kaMatX &dst, const kaMatX &a, const kaMatX &b) {
	const int rows = a.GetNumRows(), inner = a.GetNumColumns(), cols = b.GetNumColumns();
	assert( b.GetNumRows() == inner && &dst != &a && &dst != &b );
	dst.SetSize(rows, cols);
	const float *pa = a.ToFloatPtr(), *pb = b.ToFloatPtr();
	float *pd = dst.ToFloatPtr();
	for (int i = 0; i < rows; i++) {
		for (int j = 0; j < cols; j++) {
			float sum = 0.0f;
			for (int k = 0; k < inner; k++) {
				sum += pa[i * inner + k] * pb[k * cols + j];
			}
			pd[i * cols + j] = sum;
		}
	}
}

// dst = a^T * b.
inline void TransposeMul(kaMatX &dst, const kaMatX &a, const kaMatX &b) {
	const int rows = a.GetNumColumns(), inner = a.GetNumRows(), cols = b.GetNumColumns();
	assert( b.GetNumRows() == inner && &dst != &a && &dst != &b );
	dst.SetSize(rows, cols);
	const float *pa = a.ToFloatPtr(), *pb = b.ToFloatPtr();
	float *pd = dst.ToFloatPtr();
	for (int i = 0; i < rows; i++) {
		for (int j = 0; j < cols; j++) {
			float sum = 0.0f;
			for (int k = 0; k < inner; k++) {
				sum += pa[k * rows + i] * pb[k * cols + j];
			}
			pd[i * cols + j] = sum;
		}
	}
}

// In place: m = a * m, with a square.
inline void PreMulSelf(kaMatX &m, const kaMatX &a, kaMatX &scratch) {
	Mul(scratch, a, m);
	m = scratch;
}

// dst = m * v, dst += m * v or dst -= m * v.
enum combine_t { SET, ADD, SUB };
inline void MulVec(float *dst, const kaMatX &m, const float *v, combine_t op) {
	const int rows = m.GetNumRows(), cols = m.GetNumColumns();
	const float *pm = m.ToFloatPtr();
	for (int i = 0; i < rows; i++) {
		float sum = 0.0f;
		for (int k = 0; k < cols; k++) {
			sum += pm[i * cols + k] * v[k];
		}
		dst[i] = op == SET ? sum : (op == ADD ? dst[i] + sum : dst[i] - sum);
	}
}

// The same with m^T.
inline void TransposeMulVec(float *dst, const kaMatX &m, const float *v, combine_t op) {
	const int rows = m.GetNumRows(), cols = m.GetNumColumns();
	const float *pm = m.ToFloatPtr();
	for (int j = 0; j < cols; j++) {
		float sum = 0.0f;
		for (int k = 0; k < rows; k++) {
			sum += pm[k * cols + j] * v[k];
		}
		dst[j] = op == SET ? sum : (op == ADD ? dst[j] + sum : dst[j] - sum);
	}
}

// In place: v = m * v for a square m of at most 6.
inline void MulVecSelf(float *v, const kaMatX &m) {
	float t[6];
	assert( m.GetNumRows() <= 6 );
	MulVec(t, m, v, SET);
	for (int i = 0; i < m.GetNumRows(); i++) {
		v[i] = t[i];
	}
}

inline float Dot6(const float *a, const float *b) {
	return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] + a[4] * b[4] + a[5] * b[5];
}

}  // namespace kaAFMath
