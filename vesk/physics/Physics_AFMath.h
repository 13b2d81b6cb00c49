// The small dense kernels of the articulated-figure solver: products of the
// blocks of at most 6 x 6 that the tree factorisation and the auxiliary
// system are built from, written straight into the destination's storage so
// that a step allocates nothing once the blocks have their sizes.
#pragma once

#include "kalib/math/MatX.h"

namespace kaAFMath {

// Every element of a product is the plain sum over the inner index, from
// +0 and in ascending order. The kernels below keep each element's sums
// exactly so, but for the lane counts of a figure's blocks (1 to 6, known
// when compiled) run the inner index outermost with one accumulator per
// element of a row, kept in registers: the elements' sums are then
// independent chains the processor overlaps (and the compiler may run side
// by side in vector lanes) rather than one serial chain after another. Wider
// shapes take the plain loops.

// pd (rows x LANES) = the sums over k of pa[i * ai + k * ak] * pb[k * LANES + j].
template <int LANES>
inline void MulLanes(float *pd, const float *pa, int ai, int ak, const float *pb, int rows, int inner) {
	for (int i = 0; i < rows; i++) {
		float acc[LANES];
		#pragma GCC unroll 6
		for (int j = 0; j < LANES; j++) {
			acc[j] = 0.0f;
		}
		for (int k = 0; k < inner; k++) {
			const float f = pa[i * ai + k * ak];
			#pragma GCC unroll 6
			for (int j = 0; j < LANES; j++) {
				acc[j] += f * pb[k * LANES + j];
			}
		}
		#pragma GCC unroll 6
		for (int j = 0; j < LANES; j++) {
			pd[i * LANES + j] = acc[j];
		}
	}
}

// The same for any number of columns, one element's sum at a time.
inline void MulPlain(float *pd, const float *pa, int ai, int ak, const float *pb, int rows, int inner, int cols) {
	for (int i = 0; i < rows; i++) {
		for (int j = 0; j < cols; j++) {
			float sum = 0.0f;
			for (int k = 0; k < inner; k++) {
				sum += pa[i * ai + k * ak] * pb[k * cols + j];
			}
			pd[i * cols + j] = sum;
		}
	}
}

// The same with every extent fixed: the shapes of a tree of three- and
// six-row blocks (a ball joint's rows, a body's six freedoms), unrolled
// whole. The sums are those of MulLanes, term for term.
template <int ROWS, int INNER, int LANES>
inline void MulFixed(float *pd, const float *pa, int ai, int ak, const float *pb) {
	#pragma GCC unroll 6
	for (int i = 0; i < ROWS; i++) {
		float acc[LANES];
		#pragma GCC unroll 6
		for (int j = 0; j < LANES; j++) {
			acc[j] = 0.0f;
		}
		#pragma GCC unroll 6
		for (int k = 0; k < INNER; k++) {
			const float f = pa[i * ai + k * ak];
			#pragma GCC unroll 6
			for (int j = 0; j < LANES; j++) {
				acc[j] += f * pb[k * LANES + j];
			}
		}
		#pragma GCC unroll 6
		for (int j = 0; j < LANES; j++) {
			pd[i * LANES + j] = acc[j];
		}
	}
}

// Extents of 3 and 6 as one number, for choosing a fixed form.
constexpr int Shape(int rows, int inner, int cols) {
	return rows * 100 + inner * 10 + cols;
}

// One kernel for each fixed shape with a's layout known (a or a^T stored
// row by row): the call pays neither a's strides nor a choice of shape.
template <int ROWS, int INNER, int LANES, bool TRANSPOSED>
[[gnu::noinline]] void MulKernel(float *pd, const float *pa, const float *pb) {
	MulFixed<ROWS, INNER, LANES>(pd, pa, TRANSPOSED ? 1 : INNER, TRANSPOSED ? ROWS : 1, pb);
}

template <bool TRANSPOSED>
inline bool MulKernelShape(float *pd, const float *pa, const float *pb, int rows, int inner, int cols) {
	switch (Shape(rows, inner, cols)) {
	case Shape(3, 3, 3): MulKernel<3, 3, 3, TRANSPOSED>(pd, pa, pb); return true;
	case Shape(3, 3, 6): MulKernel<3, 3, 6, TRANSPOSED>(pd, pa, pb); return true;
	case Shape(3, 6, 3): MulKernel<3, 6, 3, TRANSPOSED>(pd, pa, pb); return true;
	case Shape(3, 6, 6): MulKernel<3, 6, 6, TRANSPOSED>(pd, pa, pb); return true;
	case Shape(6, 3, 3): MulKernel<6, 3, 3, TRANSPOSED>(pd, pa, pb); return true;
	case Shape(6, 3, 6): MulKernel<6, 3, 6, TRANSPOSED>(pd, pa, pb); return true;
	case Shape(6, 6, 3): MulKernel<6, 6, 3, TRANSPOSED>(pd, pa, pb); return true;
	case Shape(6, 6, 6): MulKernel<6, 6, 6, TRANSPOSED>(pd, pa, pb); return true;
	default: return false;
	}
}

// The shapes and strides without a kernel of their own, out of line so that
// MulAny's choice of a kernel stays small enough to be inline at its calls.
[[gnu::noinline]] inline void MulGeneral(float *pd, const float *pa, int ai, int ak, const float *pb, int rows, int inner,
	int cols) {
	switch (cols) {
	case 1: MulLanes<1>(pd, pa, ai, ak, pb, rows, inner); break;
	case 2: MulLanes<2>(pd, pa, ai, ak, pb, rows, inner); break;
	case 3: MulLanes<3>(pd, pa, ai, ak, pb, rows, inner); break;
	case 4: MulLanes<4>(pd, pa, ai, ak, pb, rows, inner); break;
	case 5: MulLanes<5>(pd, pa, ai, ak, pb, rows, inner); break;
	case 6: MulLanes<6>(pd, pa, ai, ak, pb, rows, inner); break;
	default: MulPlain(pd, pa, ai, ak, pb, rows, inner, cols); break;
	}
}

inline void MulAny(float *pd, const float *pa, int ai, int ak, const float *pb, int rows, int inner, int cols) {
	if (ak == 1 && ai == inner && MulKernelShape<false>(pd, pa, pb, rows, inner, cols)) {
		return;
	}
	if (ai == 1 && ak == rows && MulKernelShape<true>(pd, pa, pb, rows, inner, cols)) {
		return;
	}
	MulGeneral(pd, pa, ai, ak, pb, rows, inner, cols);
}

// dst = a * b.
inline void Mul(kaMatX &dst, const kaMatX &a, const kaMatX &b) {
	const int rows = a.GetNumRows(), inner = a.GetNumColumns(), cols = b.GetNumColumns();
	assert( b.GetNumRows() == inner && &dst != &a && &dst != &b );
	dst.SetSize(rows, cols);
	MulAny(dst.ToFloatPtr(), a.ToFloatPtr(), inner, 1, b.ToFloatPtr(), rows, inner, cols);
}

// dst = a^T * b.
inline void TransposeMul(kaMatX &dst, const kaMatX &a, const kaMatX &b) {
	const int rows = a.GetNumColumns(), inner = a.GetNumRows(), cols = b.GetNumColumns();
	assert( b.GetNumRows() == inner && &dst != &a && &dst != &b );
	dst.SetSize(rows, cols);
	MulAny(dst.ToFloatPtr(), a.ToFloatPtr(), 1, rows, b.ToFloatPtr(), rows, inner, cols);
}

// In place: m = a * m, with a square.
inline void PreMulSelf(kaMatX &m, const kaMatX &a, kaMatX &scratch) {
	Mul(scratch, a, m);
	m = scratch;
}

// dst = m * v, dst += m * v or dst -= m * v; dst and v apart.
enum combine_t { SET, ADD, SUB };

// sums[i] = the sum over k of pm[i * mi + k * mk] * v[k], i < LANES.
template <int LANES>
inline void SumLanes(float *dst, const float *pm, int mi, int mk, const float *v, int inner, combine_t op) {
	float acc[LANES];
	#pragma GCC unroll 6
	for (int i = 0; i < LANES; i++) {
		acc[i] = 0.0f;
	}
	for (int k = 0; k < inner; k++) {
		const float f = v[k];
		#pragma GCC unroll 6
		for (int i = 0; i < LANES; i++) {
			acc[i] += pm[i * mi + k * mk] * f;
		}
	}
	#pragma GCC unroll 6
	for (int i = 0; i < LANES; i++) {
		dst[i] = op == SET ? acc[i] : (op == ADD ? dst[i] + acc[i] : dst[i] - acc[i]);
	}
}

inline void SumPlain(float *dst, const float *pm, int mi, int mk, const float *v, int lanes, int inner, combine_t op) {
	for (int i = 0; i < lanes; i++) {
		float sum = 0.0f;
		for (int k = 0; k < inner; k++) {
			sum += pm[i * mi + k * mk] * v[k];
		}
		dst[i] = op == SET ? sum : (op == ADD ? dst[i] + sum : dst[i] - sum);
	}
}

// The same with both extents fixed and the matrix's layout known: row i of
// a LANES x INNER matrix (ROWWISE) or column i of an INNER x LANES one.
template <int LANES, int INNER, bool ROWWISE>
inline void SumFixed(float *dst, const float *pm, const float *v, combine_t op) {
	float acc[LANES];
	#pragma GCC unroll 6
	for (int i = 0; i < LANES; i++) {
		acc[i] = 0.0f;
	}
	#pragma GCC unroll 6
	for (int k = 0; k < INNER; k++) {
		const float f = v[k];
		#pragma GCC unroll 6
		for (int i = 0; i < LANES; i++) {
			acc[i] += pm[ROWWISE ? i * INNER + k : k * LANES + i] * f;
		}
	}
	#pragma GCC unroll 6
	for (int i = 0; i < LANES; i++) {
		dst[i] = op == SET ? acc[i] : (op == ADD ? dst[i] + acc[i] : dst[i] - acc[i]);
	}
}

// The shapes without a kernel of their own.
inline void SumAny(float *dst, const float *pm, int mi, int mk, const float *v, int lanes, int inner, combine_t op) {
	switch (lanes) {
	case 1: SumLanes<1>(dst, pm, mi, mk, v, inner, op); break;
	case 2: SumLanes<2>(dst, pm, mi, mk, v, inner, op); break;
	case 3: SumLanes<3>(dst, pm, mi, mk, v, inner, op); break;
	case 4: SumLanes<4>(dst, pm, mi, mk, v, inner, op); break;
	case 5: SumLanes<5>(dst, pm, mi, mk, v, inner, op); break;
	case 6: SumLanes<6>(dst, pm, mi, mk, v, inner, op); break;
	default: SumPlain(dst, pm, mi, mk, v, lanes, inner, op); break;
	}
}

// One kernel for each fixed shape, layout and combination, chosen inline at
// the call: the tree makes a few hundred products of a matrix and a vector
// a step, most of them 3 and 6 wide, and a general routine would pay a
// call's shape tests and choose the combination lane by lane. The sums are
// SumFixed's.
template <int LANES, int INNER, bool ROWWISE, combine_t OP>
[[gnu::noinline]] void SumKernel(float *dst, const float *pm, const float *v) {
	SumFixed<LANES, INNER, ROWWISE>(dst, pm, v, OP);
}

template <bool ROWWISE, combine_t OP>
inline bool SumKernelShape(float *dst, const float *pm, const float *v, int lanes, int inner) {
	switch (Shape(0, lanes, inner)) {
	case Shape(0, 3, 3): SumKernel<3, 3, ROWWISE, OP>(dst, pm, v); return true;
	case Shape(0, 3, 6): SumKernel<3, 6, ROWWISE, OP>(dst, pm, v); return true;
	case Shape(0, 6, 3): SumKernel<6, 3, ROWWISE, OP>(dst, pm, v); return true;
	case Shape(0, 6, 6): SumKernel<6, 6, ROWWISE, OP>(dst, pm, v); return true;
	default: return false;
	}
}

// The fixed kernels where the shape has one, else SumAny; op is known at
// every call, so only its own kernels are reached.
template <bool ROWWISE>
inline void SumMatrix(float *dst, const float *pm, const float *v, int lanes, int inner, combine_t op) {
	const bool done = op == SET ? SumKernelShape<ROWWISE, SET>(dst, pm, v, lanes, inner)
		: op == ADD ? SumKernelShape<ROWWISE, ADD>(dst, pm, v, lanes, inner)
		: SumKernelShape<ROWWISE, SUB>(dst, pm, v, lanes, inner);
	if (!done) {
		SumAny(dst, pm, ROWWISE ? inner : 1, ROWWISE ? 1 : lanes, v, lanes, inner, op);
	}
}

inline void MulVec(float *dst, const kaMatX &m, const float *v, combine_t op) {
	const int rows = m.GetNumRows(), cols = m.GetNumColumns();
	assert( dst + rows <= v || v + cols <= dst );
	SumMatrix<true>(dst, m.ToFloatPtr(), v, rows, cols, op);
}

// The same with m^T.
inline void TransposeMulVec(float *dst, const kaMatX &m, const float *v, combine_t op) {
	const int rows = m.GetNumRows(), cols = m.GetNumColumns();
	assert( dst + cols <= v || v + rows <= dst );
	SumMatrix<false>(dst, m.ToFloatPtr(), v, cols, rows, op);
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

// The vectors and blocks of a step keep their sizes from step to step, so
// they are cleared and copied element by element, in place: the general
// forms resize first and call the library for a handful of floats.
inline void ClearFloats(float *p, int n) {
	for (int k = 0; k < n; k++) {
		p[k] = 0.0f;
	}
}

inline void ClearVec(kaVecX &v) {
	ClearFloats(v.ToFloatPtr(), v.GetSize());
}

inline void CopyVec(kaVecX &dst, const kaVecX &src) {
	if (dst.GetSize() != src.GetSize()) {
		dst.SetSize(src.GetSize());
	}
	float *d = dst.ToFloatPtr();
	const float *p = src.ToFloatPtr();
	for (int k = 0; k < src.GetSize(); k++) {
		d[k] = p[k];
	}
}

inline void CopyMat(kaMatX &dst, const kaMatX &src) {
	if (dst.GetNumRows() != src.GetNumRows() || dst.GetNumColumns() != src.GetNumColumns()) {
		dst.SetSize(src.GetNumRows(), src.GetNumColumns());
	}
	float *d = dst.ToFloatPtr();
	const float *p = src.ToFloatPtr();
	for (int k = 0; k < src.GetNumRows() * src.GetNumColumns(); k++) {
		d[k] = p[k];
	}
}

inline float Dot6(const float *a, const float *b) {
	return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] + a[4] * b[4] + a[5] * b[5];
}

}  // namespace kaAFMath
