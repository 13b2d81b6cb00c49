// The generic array, comparison and matrix kernels.
//
// Every loop here runs over contiguous floats and keeps its accumulation order in
// separate partial sums (the four lanes of the four-way sum, one accumulator per
// output element of the products), so the compiler may vectorise it without
// changing a single result.
#include "kalib/math/Simd_Generic.h"

#include <cstring>

#include "kalib/geometry/DrawVert.h"
#include "kalib/math/MatX.h"
#include "kalib/math/Plane.h"
#include "kalib/math/Vector.h"

const char *kaSIMD_Generic::GetName() const {
	return "generic code";
}

// ---------------------------------------------------------------------------
// Element-wise arithmetic

void kaSIMD_Generic::Add(float *dst, const float constant, const float *src, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = constant + src[i];
	}
}

void kaSIMD_Generic::Add(float *dst, const float *src0, const float *src1, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = src0[i] + src1[i];
	}
}

void kaSIMD_Generic::Sub(float *dst, const float constant, const float *src, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = constant - src[i];
	}
}

void kaSIMD_Generic::Sub(float *dst, const float *src0, const float *src1, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = src0[i] - src1[i];
	}
}

void kaSIMD_Generic::Mul(float *dst, const float constant, const float *src, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = constant * src[i];
	}
}

void kaSIMD_Generic::Mul(float *dst, const float *src0, const float *src1, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = src0[i] * src1[i];
	}
}

void kaSIMD_Generic::Div(float *dst, const float constant, const float *src, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = constant / src[i];
	}
}

void kaSIMD_Generic::Div(float *dst, const float *src0, const float *src1, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = src0[i] / src1[i];
	}
}

void kaSIMD_Generic::MulAdd(float *dst, const float constant, const float *src, const int count) {
	// The product of two floats fits a double exactly, so no precision is lost before the
	// addition.
	const double c = constant;
	for (int i = 0; i < count; i++) {
		dst[i] = float(double(dst[i]) + c * double(src[i]));
	}
}

void kaSIMD_Generic::MulAdd(float *dst, const float *src0, const float *src1, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] += src0[i] * src1[i];
	}
}

void kaSIMD_Generic::MulSub(float *dst, const float constant, const float *src, const int count) {
	const double c = constant;
	for (int i = 0; i < count; i++) {
		dst[i] = float(double(dst[i]) - c * double(src[i]));
	}
}

void kaSIMD_Generic::MulSub(float *dst, const float *src0, const float *src1, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] -= src0[i] * src1[i];
	}
}

// ---------------------------------------------------------------------------
// Dot products

void kaSIMD_Generic::Dot(float *dst, const kaVec3 &constant, const kaVec3 *src, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = constant.x * src[i].x + constant.y * src[i].y + constant.z * src[i].z;
	}
}

void kaSIMD_Generic::Dot(float *dst, const kaVec3 &constant, const kaPlane *src, const int count) {
	for (int i = 0; i < count; i++) {
		// The distance term counts once, as if the point had a fourth coordinate of 1; the
		// plane-by-plane form below multiplies both distance terms instead.
		dst[i] = constant.x * src[i].a + constant.y * src[i].b + constant.z * src[i].c + src[i].d;
	}
}

void kaSIMD_Generic::Dot(float *dst, const kaVec3 &constant, const kaDrawVert *src, const int count) {
	for (int i = 0; i < count; i++) {
		const kaVec3 &p = src[i].xyz;
		dst[i] = constant.x * p.x + constant.y * p.y + constant.z * p.z;
	}
}

void kaSIMD_Generic::Dot(float *dst, const kaPlane &constant, const kaVec3 *src, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = constant.a * src[i].x + constant.b * src[i].y + constant.c * src[i].z + constant.d;
	}
}

void kaSIMD_Generic::Dot(float *dst, const kaPlane &constant, const kaPlane *src, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = constant.a * src[i].a + constant.b * src[i].b + constant.c * src[i].c + constant.d * src[i].d;
	}
}

void kaSIMD_Generic::Dot(float *dst, const kaPlane &constant, const kaDrawVert *src, const int count) {
	for (int i = 0; i < count; i++) {
		const kaVec3 &p = src[i].xyz;
		dst[i] = constant.a * p.x + constant.b * p.y + constant.c * p.z + constant.d;
	}
}

void kaSIMD_Generic::Dot(float *dst, const kaVec3 *src0, const kaVec3 *src1, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = src0[i].x * src1[i].x + src0[i].y * src1[i].y + src0[i].z * src1[i].z;
	}
}

// The four-way sum of the single-precision products a[i] * b[i], i < m, m >= 4:
// four double lanes start with the first four products; lane k then takes every
// product whose index is k modulo 4, in ascending order, up to the last whole group
// of eight; the remaining 0 to 7 products go to the lanes in the fixed tail order.
static inline double FourWaySum(const float *a, const float *b, const int m) {
	double s[4];
	for (int k = 0; k < 4; k++) {
		// Each product is rounded to float before it is widened; only the summing gains from the
		// double. These four reads are unconditional, which is why m must be at least 4.
		s[k] = double(a[k] * b[k]);
	}
	// For m = 15 this is 4 + (11 & ~7) = 12, leaving r = 3: product 14 goes to lane 0, 13 to lane
	// 1 and 12 to lane 2. For m = 11 it is 4, so all seven products after the first four take the
	// tail.
	const int end = 4 + ((m - 4) & ~7);
	for (int j = 4; j < end; j += 4) {
		for (int k = 0; k < 4; k++) {
			s[k] += double(a[j + k] * b[j + k]);
		}
	}
	const int r = m - end;
	const int j = end;
	if (r >= 7) {
		s[0] += double(a[j + 6] * b[j + 6]);
	}
	if (r >= 6) {
		s[1] += double(a[j + 5] * b[j + 5]);
	}
	if (r >= 5) {
		s[2] += double(a[j + 4] * b[j + 4]);
	}
	if (r >= 4) {
		s[3] += double(a[j + 3] * b[j + 3]);
	}
	if (r >= 3) {
		s[0] += double(a[j + 2] * b[j + 2]);
	}
	if (r >= 2) {
		s[1] += double(a[j + 1] * b[j + 1]);
	}
	if (r >= 1) {
		s[2] += double(a[j] * b[j]);
	}
	// Floating-point addition is not associative, so regrouping the lanes can change the last bits
	// of the result.
	return s[0] + (s[1] + (s[2] + s[3]));
}

void kaSIMD_Generic::Dot(float &dot, const float *src1, const float *src2, const int count) {
	// Counts below 4 are summed in plain single precision because FourWaySum reads four products
	// at once. A negative count reaches the default case and gives 0.
	switch (count) {
		case 0:
			dot = 0.0f;
			return;
		case 1:
			dot = src1[0] * src2[0];
			return;
		case 2:
			dot = src1[0] * src2[0] + src1[1] * src2[1];
			return;
		case 3:
			dot = src1[0] * src2[0] + src1[1] * src2[1] + src1[2] * src2[2];
			return;
		default:
			dot = count < 0 ? 0.0f : float(FourWaySum(src1, src2, count));
			return;
	}
}

// ---------------------------------------------------------------------------
// Comparisons

// Branch-free so that the byte stores vectorise.
#define KA_COMPARE_KERNELS(NAME, OP)                                                                         \
	void kaSIMD_Generic::NAME(byte *dst, const float *src0, const float constant, const int count) {      \
		for (int i = 0; i < count; i++) {                                                                    \
			dst[i] = byte(src0[i] OP constant);                                                              \
		}                                                                                                    \
	}                                                                                                        \
	void kaSIMD_Generic::NAME(byte *dst, const byte bitNum, const float *src0, const float constant,      \
		const int count) {                                                                                   \
		for (int i = 0; i < count; i++) {                                                                    \
			dst[i] = byte(dst[i] | (byte(src0[i] OP constant) << bitNum));                                   \
		}                                                                                                    \
	}

// The bitNum forms only ever set bits, so the caller clears dst before the first test and can then
// gather several tests in one byte: a true result for bit 2 turns 1 into 5. bitNum must be 0 to 7,
// since the cast to byte drops higher bits. A NaN compares false and yields 0.
KA_COMPARE_KERNELS(CmpGT, >)
KA_COMPARE_KERNELS(CmpGE, >=)
KA_COMPARE_KERNELS(CmpLT, <)
KA_COMPARE_KERNELS(CmpLE, <=)

#undef KA_COMPARE_KERNELS

// ---------------------------------------------------------------------------
// Bounds and clamping

void kaSIMD_Generic::MinMax(float &min, float &max, const float *src, const int count) {
	float lo = kaMath::INFINITY, hi = -kaMath::INFINITY;
	for (int i = 0; i < count; i++) {
		// Both tests run for each value, since the first one usually has to set both bounds: for
		// the single value 5, an else here would leave hi at -1e30. A NaN fails both tests and is
		// skipped.
		if (src[i] < lo) {
			lo = src[i];
		}
		if (src[i] > hi) {
			hi = src[i];
		}
	}
	min = lo;
	max = hi;
}

// Bounds of n points of D floats each, the points `stride` floats apart.
template <int D>
static inline void PointBounds(float *min, float *max, const float *src, const int stride, const int count) {
	float lo[D], hi[D];
	for (int k = 0; k < D; k++) {
		lo[k] = kaMath::INFINITY;
		hi[k] = -kaMath::INFINITY;
	}
	for (int i = 0; i < count; i++) {
		// The stride counts floats, not bytes or points: with stride 3, point 2 starts at float 6.
		const float *p = src + i * stride;
		for (int k = 0; k < D; k++) {
			if (p[k] < lo[k]) {
				lo[k] = p[k];
			}
			if (p[k] > hi[k]) {
				hi[k] = p[k];
			}
		}
	}
	for (int k = 0; k < D; k++) {
		min[k] = lo[k];
		max[k] = hi[k];
	}
}

// The same over the points that the indexes name.
template <class Index>
static inline void IndexedBounds(kaVec3 &min, kaVec3 &max, const kaDrawVert *src, const Index *indexes, const int count) {
	float lo[3] = { kaMath::INFINITY, kaMath::INFINITY, kaMath::INFINITY };
	float hi[3] = { -kaMath::INFINITY, -kaMath::INFINITY, -kaMath::INFINITY };
	for (int i = 0; i < count; i++) {
		// The indexes are used as they come, so each must name an existing vertex. In the short
		// form they are signed and reach no further than vertex 32767.
		const kaVec3 &p = src[indexes[i]].xyz;
		for (int k = 0; k < 3; k++) {
			if (p[k] < lo[k]) {
				lo[k] = p[k];
			}
			if (p[k] > hi[k]) {
				hi[k] = p[k];
			}
		}
	}
	min.Set(lo[0], lo[1], lo[2]);
	max.Set(hi[0], hi[1], hi[2]);
}

void kaSIMD_Generic::MinMax(kaVec2 &min, kaVec2 &max, const kaVec2 *src, const int count) {
	PointBounds<2>(min.ToFloatPtr(), max.ToFloatPtr(), reinterpret_cast<const float *>(src), 2, count);
}

void kaSIMD_Generic::MinMax(kaVec3 &min, kaVec3 &max, const kaVec3 *src, const int count) {
	PointBounds<3>(min.ToFloatPtr(), max.ToFloatPtr(), reinterpret_cast<const float *>(src), 3, count);
}

// The stride is a whole number of floats, so the walk relies on the vertex size being a multiple
// of sizeof(float).
void kaSIMD_Generic::MinMax(kaVec3 &min, kaVec3 &max, const kaDrawVert *src, const int count) {
	// xyz is the vertex's first member
	PointBounds<3>(min.ToFloatPtr(), max.ToFloatPtr(), reinterpret_cast<const float *>(src),
		int(sizeof(kaDrawVert) / sizeof(float)), count);
}

void kaSIMD_Generic::MinMax(kaVec3 &min, kaVec3 &max, const kaDrawVert *src, const int *indexes, const int count) {
	IndexedBounds(min, max, src, indexes, count);
}

void kaSIMD_Generic::MinMax(kaVec3 &min, kaVec3 &max, const kaDrawVert *src, const short *indexes, const int count) {
	IndexedBounds(min, max, src, indexes, count);
}

void kaSIMD_Generic::Clamp(float *dst, const float *src, const float min, const float max, const int count) {
	for (int i = 0; i < count; i++) {
		const float v = src[i];
		// The lower bound is tested first, so it wins if min exceeds max. A NaN fails both tests
		// and is stored unchanged.
		dst[i] = v < min ? min : (v > max ? max : v);
	}
}

void kaSIMD_Generic::ClampMin(float *dst, const float *src, const float min, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = src[i] < min ? min : src[i];
	}
}

void kaSIMD_Generic::ClampMax(float *dst, const float *src, const float max, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = src[i] > max ? max : src[i];
	}
}

// ---------------------------------------------------------------------------
// Memory and the padded forms

void kaSIMD_Generic::Memcpy(void *dst, const void *src, const int count) {
	// A negative count would become a huge size_t, so it has to be stopped before the conversion.
	if (count > 0) {
		memcpy(dst, src, size_t(count));
	}
}

void kaSIMD_Generic::Memset(void *dst, const int val, const int count) {
	if (count > 0) {
		memset(dst, val & 0xFF, size_t(count));
	}
}

void kaSIMD_Generic::Zero16(float *dst, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = 0.0f;
	}
}

void kaSIMD_Generic::Negate16(float *dst, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = -dst[i];
	}
}

void kaSIMD_Generic::Copy16(float *dst, const float *src, const int count) {
	// Copying an array onto itself is skipped because memcpy does not allow overlapping regions;
	// partly overlapping arrays remain the caller's responsibility.
	if (count > 0 && dst != src) {
		memcpy(dst, src, size_t(count) * sizeof(float));
	}
}

void kaSIMD_Generic::Add16(float *dst, const float *src1, const float *src2, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = src1[i] + src2[i];
	}
}

void kaSIMD_Generic::Sub16(float *dst, const float *src1, const float *src2, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = src1[i] - src2[i];
	}
}

void kaSIMD_Generic::Mul16(float *dst, const float *src1, const float constant, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = src1[i] * constant;
	}
}

void kaSIMD_Generic::AddAssign16(float *dst, const float *src, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] += src[i];
	}
}

void kaSIMD_Generic::SubAssign16(float *dst, const float *src, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] -= src[i];
	}
}

void kaSIMD_Generic::MulAssign16(float *dst, const float constant, const int count) {
	for (int i = 0; i < count; i++) {
		dst[i] *= constant;
	}
}

// ---------------------------------------------------------------------------
// Matrix and vector products

namespace {

// How a product reaches the destination.
enum class Store { Set, Add, Sub };

template <Store S>
inline void StoreSum(float &d, float sum) {
	// The choice is made at compile time, so one product loop serves the three forms without a
	// test per element. The finished sum is applied to d in a single step, which rounds
	// differently from adding or subtracting term by term.
	if constexpr (S == Store::Set) {
		d = sum;
	} else if constexpr (S == Store::Add) {
		d = d + sum;
	} else {
		d = d - sum;
	}
}

// d[r] (op)= sum over c of m[r][c] * v[c], each row summed in single precision from
// column 0 on. Four rows run side by side, so their sums do not wait on each other.
template <Store S>
void RowDots(float *__restrict d, const float *__restrict m, const float *__restrict v, const int rows, const int columns) {
	// With 6 rows, rows 0 to 3 go through the block and rows 4 and 5 through the loop after it;
	// both add in the same order, so a row's result does not depend on which loop handles it. The
	// __restrict pointers promise that d overlaps neither m nor v, so a vector cannot be
	// multiplied into itself.
	int r = 0;
	for (; r + 4 <= rows; r += 4) {
		const float *m0 = m + r * columns;
		const float *m1 = m0 + columns;
		const float *m2 = m1 + columns;
		const float *m3 = m2 + columns;
		// The sums start from the column 0 products rather than from zero, so a matrix with rows
		// must also have at least one column.
		float s0 = m0[0] * v[0], s1 = m1[0] * v[0], s2 = m2[0] * v[0], s3 = m3[0] * v[0];
		for (int c = 1; c < columns; c++) {
			const float x = v[c];
			s0 += m0[c] * x;
			s1 += m1[c] * x;
			s2 += m2[c] * x;
			s3 += m3[c] * x;
		}
		StoreSum<S>(d[r], s0);
		StoreSum<S>(d[r + 1], s1);
		StoreSum<S>(d[r + 2], s2);
		StoreSum<S>(d[r + 3], s3);
	}
	for (; r < rows; r++) {
		const float *mr = m + r * columns;
		float s = mr[0] * v[0];
		for (int c = 1; c < columns; c++) {
			s += mr[c] * v[c];
		}
		StoreSum<S>(d[r], s);
	}
}

// Columns of the transposed products taken at a time, so their partial sums stay
// on the stack.
const int COLUMN_BLOCK = 64;

// d[c] (op)= sum over r of m[r][c] * v[r], each column summed in single precision
// from row 0 on; the sums of a block of columns are carried side by side.
template <Store S>
void ColumnDots(float *__restrict d, const float *__restrict m, const float *__restrict v, const int rows, const int columns) {
	float acc[COLUMN_BLOCK];
	for (int c0 = 0; c0 < columns; c0 += COLUMN_BLOCK) {
		// With 100 columns the first block takes 64 and the second the remaining 36, so acc never
		// overflows.
		const int n = columns - c0 < COLUMN_BLOCK ? columns - c0 : COLUMN_BLOCK;
		const float *m0 = m + c0;
		for (int c = 0; c < n; c++) {
			acc[c] = m0[c] * v[0];
		}
		for (int r = 1; r < rows; r++) {
			// Going row by row reads the row-major matrix in memory order, where summing one
			// column at a time would jump a whole row per term. Each column still gets its terms
			// in ascending row order.
			const float *mr = m0 + r * columns;
			const float x = v[r];
			for (int c = 0; c < n; c++) {
				acc[c] += mr[c] * x;
			}
		}
		for (int c = 0; c < n; c++) {
			StoreSum<S>(d[c0 + c], acc[c]);
		}
	}
}

// Row r of a product: out[c] = sum over t < k of a[t * aStride] * b[t * l + c],
// in single precision for k <= 6 and in a double for longer sums, t ascending.
inline void ProductRow(float *__restrict out, const float *__restrict a, const int aStride, const float *__restrict b,
	const int k, const int l) {
	// Short sums build up directly in out, which is why out must not overlap a or b. In both
	// branches term 0 initialises the sums, so k must be at least 1.
	if (k <= 6) {
		for (int c = 0; c < l; c++) {
			out[c] = a[0] * b[c];
		}
		for (int t = 1; t < k; t++) {
			// The stride lets one routine serve both matrix products: 1 walks along a row of the
			// left matrix, and its column count walks down a column.
			const float x = a[t * aStride];
			const float *bt = b + t * l;
			for (int c = 0; c < l; c++) {
				out[c] += x * bt[c];
			}
		}
		return;
	}
	double acc[COLUMN_BLOCK];
	for (int c0 = 0; c0 < l; c0 += COLUMN_BLOCK) {
		const int n = l - c0 < COLUMN_BLOCK ? l - c0 : COLUMN_BLOCK;
		for (int c = 0; c < n; c++) {
			acc[c] = double(a[0] * b[c0 + c]);
		}
		for (int t = 1; t < k; t++) {
			const float x = a[t * aStride];
			const float *bt = b + t * l + c0;
			for (int c = 0; c < n; c++) {
				// As in FourWaySum, the product is a float and only the running sum is a double;
				// the sum is rounded to float once, when the block is written out.
				acc[c] += double(x * bt[c]);
			}
		}
		for (int c = 0; c < n; c++) {
			out[c0 + c] = float(acc[c]);
		}
	}
}

}  // namespace

// The sizes of mat * vec (and, transposed, mat^T * vec) into dst.
static inline void CheckProductSizes(const kaVecX &dst, const kaMatX &mat, const kaVecX &vec) {
	// Larger vectors are accepted, and elements of dst past the row count keep their values. These
	// checks exist only in builds with assertions enabled.
	assert( vec.GetSize() >= mat.GetNumColumns() );
	assert( dst.GetSize() >= mat.GetNumRows() );
}

static inline void CheckTransposedProductSizes(const kaVecX &dst, const kaMatX &mat, const kaVecX &vec) {
	assert( vec.GetSize() >= mat.GetNumRows() );
	assert( dst.GetSize() >= mat.GetNumColumns() );
}

void kaSIMD_Generic::MatX_MultiplyVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) {
	CheckProductSizes(dst, mat, vec);
	RowDots<Store::Set>(dst.ToFloatPtr(), mat.ToFloatPtr(), vec.ToFloatPtr(), mat.GetNumRows(), mat.GetNumColumns());
}

void kaSIMD_Generic::MatX_MultiplyAddVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) {
	CheckProductSizes(dst, mat, vec);
	RowDots<Store::Add>(dst.ToFloatPtr(), mat.ToFloatPtr(), vec.ToFloatPtr(), mat.GetNumRows(), mat.GetNumColumns());
}

void kaSIMD_Generic::MatX_MultiplySubVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) {
	CheckProductSizes(dst, mat, vec);
	RowDots<Store::Sub>(dst.ToFloatPtr(), mat.ToFloatPtr(), vec.ToFloatPtr(), mat.GetNumRows(), mat.GetNumColumns());
}

void kaSIMD_Generic::MatX_TransposeMultiplyVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) {
	// The roles of rows and columns swap here: vec supplies one value per row and dst receives one
	// per column.
	CheckTransposedProductSizes(dst, mat, vec);
	ColumnDots<Store::Set>(dst.ToFloatPtr(), mat.ToFloatPtr(), vec.ToFloatPtr(), mat.GetNumRows(), mat.GetNumColumns());
}

void kaSIMD_Generic::MatX_TransposeMultiplyAddVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) {
	CheckTransposedProductSizes(dst, mat, vec);
	ColumnDots<Store::Add>(dst.ToFloatPtr(), mat.ToFloatPtr(), vec.ToFloatPtr(), mat.GetNumRows(), mat.GetNumColumns());
}

void kaSIMD_Generic::MatX_TransposeMultiplySubVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) {
	CheckTransposedProductSizes(dst, mat, vec);
	ColumnDots<Store::Sub>(dst.ToFloatPtr(), mat.ToFloatPtr(), vec.ToFloatPtr(), mat.GetNumRows(), mat.GetNumColumns());
}

void kaSIMD_Generic::MatX_MultiplyMatX(kaMatX &dst, const kaMatX &m1, const kaMatX &m2) {
	// Only the inner sizes are checked. dst is neither resized nor tested, so the caller has to
	// give it n rows of l columns beforehand, and it must be a different matrix from m1 and m2,
	// whose elements are still being read while rows are written.
	assert( m1.GetNumColumns() == m2.GetNumRows() );
	const int k = m1.GetNumColumns(), n = m1.GetNumRows(), l = m2.GetNumColumns();
	const float *a = m1.ToFloatPtr();
	float *out = dst.ToFloatPtr();
	for (int r = 0; r < n; r++) {
		ProductRow(out + r * l, a + r * k, 1, m2.ToFloatPtr(), k, l);
	}
}

void kaSIMD_Generic::MatX_TransposeMultiplyMatX(kaMatX &dst, const kaMatX &m1, const kaMatX &m2) {
	assert( m1.GetNumRows() == m2.GetNumRows() );
	const int k = m1.GetNumRows(), n = m1.GetNumColumns(), l = m2.GetNumColumns();
	const float *a = m1.ToFloatPtr();
	float *out = dst.ToFloatPtr();
	for (int r = 0; r < n; r++) {
		// Starting at a + r and stepping by n walks down column r of m1, so no transposed copy is
		// needed. For a 3 x 2 matrix and r = 1 this reads elements 1, 3 and 5.
		ProductRow(out + r * l, a + r, n, m2.ToFloatPtr(), k, l);
	}
}

// ---------------------------------------------------------------------------
// Triangular solves and the LDL^T factorisation

void kaSIMD_Generic::MatX_LowerTriangularSolve(const kaMatX &L, float *x, const float *b, const int n, int skip) {
	if (skip >= n) {
		return;
	}
	// rows below 4, and every row of a small system, in single precision
	const int shortRows = n < 8 ? n : 4;
	// Forward substitution: row i needs every earlier x, including the skipped ones that the
	// caller supplies. The diagonal counts as 1, so it is neither read nor divided by. With
	// L[1][0] = 2 and b = (3, 10), x[0] is 3 and x[1] is 10 - 2 * 3 = 4. Since b[i] is read before
	// x[i] is written, x and b may be the same array.
	for (int i = skip; i < shortRows; i++) {
		const float *lr = L[i];
		float s = b[i];
		for (int j = 0; j < i; j++) {
			s -= lr[j] * x[j];
		}
		x[i] = s;
	}
	if (n < 8) {
		return;
	}
	// FourWaySum needs at least four terms, so no row below 4 may enter this loop. For n = 10 and
	// skip = 6 the loop above does nothing and this one solves rows 6 to 9.
	const int first = skip > 4 ? skip : 4;
	const float *lr = L[first];
	// Rows are a full matrix width apart, which can be more than n when only a leading block is
	// solved.
	const int stride = L.GetNumColumns();
	for (int i = first; i < n; i++, lr += stride) {
		x[i] = float(double(b[i]) - FourWaySum(lr, x, i));
	}
}

void kaSIMD_Generic::MatX_LowerTriangularSolveTranspose(const kaMatX &L, float *x, const float *b, const int n) {
	if (n < 8) {
		// Back substitution from the last row up. Row i of the transpose is column i of L, so the
		// factors come from below the diagonal.
		for (int i = n - 1; i >= 0; i--) {
			float s = b[i];
			for (int j = n - 1; j > i; j--) {
				s -= L[j][i] * x[j];
			}
			x[i] = s;
		}
		return;
	}
	// Blocks of four are solved from the bottom: for n = 10 they are rows 6 to 9, then 2 to 5, and
	// rows 1 and 0 are left for the last loop.
	int i = n;
	for (; i >= 4; i -= 4) {
		const int c = i - 4;
		double s[4] = { b[c], b[c + 1], b[c + 2], b[c + 3] };
		// the solved rows below the block, four at a time
		for (int g = i; g < n; g += 4) {
			// The number of solved rows, n - i, is a multiple of 4 here, so this group never runs
			// past n.
			for (int row = g; row < g + 4; row++) {
				const float *lr = L[row] + c;
				const float xr = x[row];
				for (int k = 0; k < 4; k++) {
					s[k] -= double(lr[k] * xr);
				}
			}
		}
		// What remains is the 4 x 4 triangle inside the block. s[3] is already final because the
		// diagonal is 1; it is removed from the other three, which makes s[2] final, and then
		// s[1]. Reordering these lines would use values that are not finished yet.
		const float *l1 = L[i - 1], *l2 = L[i - 2], *l3 = L[i - 3];
		s[2] -= s[3] * l1[i - 2];
		s[1] -= s[3] * l1[i - 3];
		s[0] -= s[3] * l1[i - 4];
		s[1] -= s[2] * l2[i - 3];
		s[0] -= s[2] * l2[i - 4];
		s[0] -= s[1] * l3[i - 4];
		for (int k = 0; k < 4; k++) {
			// The results are narrowed only after the whole block is solved, so the steps inside
			// it work with the unrounded doubles.
			x[c + k] = float(s[k]);
		}
	}
	// the n mod 4 top rows, lowest first
	for (i = (n & 3) - 1; i >= 0; i--) {
		const float *l0 = L[0];
		const int stride = L.GetNumColumns();
		double s = b[i];
		// Covers all rows solved so far, both from the blocks and from this loop, so row 1 has to
		// be done before row 0.
		for (int j = i + 1; j < n; j++) {
			s -= double(l0[j * stride + i] * x[j]);
		}
		x[i] = float(s);
	}
}

// The pivot sum of row i of the factorisation: the products p[t] = v[t] * row[t]
// for t < i in four double lanes, stepping by four, with its own tail order.
static inline double PivotSum(const float *v, const float *row, const int i) {
	double s[4];
	for (int k = 0; k < 4; k++) {
		s[k] = double(v[k] * row[k]);
	}
	// For i = 11 this is 4 + (7 & ~3) = 8, leaving r = 3. The lanes differ from FourWaySum: with 8
	// products, number 4 goes to lane 0 here but to lane 2 there, so exchanging the two functions
	// could change the last bits.
	const int end = 4 + ((i - 4) & ~3);
	for (int t = 4; t < end; t += 4) {
		for (int k = 0; k < 4; k++) {
			s[k] += double(v[t + k] * row[t + k]);
		}
	}
	const int r = i - end;
	if (r == 3) {
		s[0] += double(v[end + 2] * row[end + 2]);
	}
	if (r >= 2) {
		s[1] += double(v[end + 1] * row[end + 1]);
	}
	if (r >= 1) {
		s[2] += double(v[end] * row[end]);
	}
	return s[0] + (s[1] + (s[3] + s[2]));
}

// Works column by column on the lower triangle, leaving D on the diagonal and L below it; elements
// above the diagonal are neither read nor written. For rows (4, .) and (2, 5), the first pivot is
// 4 and L[1][0] becomes 0.5, then the second pivot is 5 - (4 * 0.5) * 0.5 = 4. invDiag receives
// the reciprocals and needs room for n values. After a false result, mat and invDiag are partly
// overwritten.
bool kaSIMD_Generic::MatX_LDLTFactor(kaMatX &mat, kaVecX &invDiag, const int n) {
	assert( (n * sizeof( float ))<KA_MAX_ALLOCA_SIZE );
	if (n <= 0) {
		return true;
	}
	// Both work arrays live on the stack and vanish on return, which is why n is bounded by the
	// assertion above.
	float *diag = static_cast<float *>(KA_ALLOCA16(n * sizeof(float)));
	float *v = static_cast<float *>(KA_ALLOCA16(n * sizeof(float)));

	float *row0 = mat[0];
	const float d0 = row0[0];
	if (d0 == 0.0f) {
		return false;
	}
	diag[0] = d0;
	// The reciprocal stays in double for scaling the column; invDiag only gets a rounded copy.
	double invD = 1.0 / d0;
	invDiag[0] = float(invD);
	if (n == 1) {
		return true;
	}
	for (int j = 1; j < n; j++) {
		float *rj = mat[j];
		rj[0] = float(invD * rj[0]);
	}

	// rows 1 to 3: plain ascending sums
	for (int i = 1; i < n && i < 4; i++) {
		float *ri = mat[i];
		double s = ri[i];
		for (int t = 0; t < i; t++) {
			// v[t] holds D[t] * L[i][t]. It serves the pivot here and again every row below, so it
			// must be complete before column i is updated.
			v[t] = diag[t] * ri[t];
			s -= double(v[t] * ri[t]);
		}
		// Only an exact zero stops the factorisation; negative pivots are accepted, so the matrix
		// need not be positive definite.
		if (s == 0.0) {
			return false;
		}
		ri[i] = diag[i] = float(s);
		invD = 1.0 / s;
		invDiag[i] = float(invD);
		if (i == n - 1) {
			return true;
		}
		for (int j = i + 1; j < n; j++) {
			float *rj = mat[j];
			// In these early columns the remainder is summed in single precision, and only the
			// scaling by invD is done in double.
			float bracket = rj[i];
			for (int t = 0; t < i; t++) {
				bracket -= rj[t] * v[t];
			}
			rj[i] = float(invD * bracket);
		}
	}

	// From row 4 on, each sum has at least the four terms that PivotSum and FourWaySum require.
	for (int i = 4; i < n; i++) {
		float *ri = mat[i];
		for (int t = 0; t < i; t++) {
			v[t] = diag[t] * ri[t];
		}
		const double s = double(ri[i]) - PivotSum(v, ri, i);
		if (s == 0.0) {
			return false;
		}
		ri[i] = diag[i] = float(s);
		invD = 1.0 / s;
		invDiag[i] = float(invD);
		if (i == n - 1) {
			return true;
		}
		for (int j = i + 1; j < n; j++) {
			float *rj = mat[j];
			// Elements 0 to i - 1 of row j already hold final L values from the earlier columns,
			// so together with v they give exactly the part to subtract.
			rj[i] = float(invD * (double(rj[i]) - FourWaySum(rj, v, i)));
		}
	}
	return true;
}
