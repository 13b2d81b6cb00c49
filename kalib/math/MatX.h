// kaMatX: the variable-size single-precision matrix, row-major with the row stride
// numColumns, 16-byte aligned and zero-padded to a multiple of 4 floats like
// kaVecX. A square kaMatX of size 2 to 6 has the layout of the fixed matrix of that
// size. Operator results live in the matrix's own 1024-float scratch ring, with the
// same rules as the vector's.
#pragma once

#include "kalib/math/Matrix.h"
#include "kalib/math/VecX.h"

const int MATX_MAX_TEMP = 1024;

// Stack storage for n floats, padded to a multiple of four, for SetData.
#define MATX_QUAD( x ) ( ( ( x ) + 3 ) & ~3 )
#define MATX_ALLOCA( n ) ( static_cast<float *>( KA_ALLOCA16( MATX_QUAD( n ) * sizeof( float ) ) ) )

class kaMatX {
public:
	kaMatX() : numRows(0), numColumns(0), alloced(0), mat(nullptr) {}
	kaMatX(int rows, int columns) : kaMatX() { SetSize(rows, columns); }
	// External storage, see SetData.
	kaMatX(int rows, int columns, float *src) : kaMatX() { SetData(rows, columns, src); }
	// The copy owns heap storage, even when a is a temporary.
	kaMatX(const kaMatX &a);
	~kaMatX();

	const float *operator[](int index) const {
		assert( ( index >= 0 ) && ( index < numRows ) );
		return mat + index * numColumns;
	}
	float *operator[](int index) {
		assert( ( index >= 0 ) && ( index < numRows ) );
		return mat + index * numColumns;
	}

	// SetSize to a's size and copy; reclaims the scratch ring.
	kaMatX &operator=(const kaMatX &a);
	// this -= a element-wise; reclaims the scratch ring.
	kaMatX &operator-=(const kaMatX &a);
	// this = this * a; reclaims the scratch ring.
	kaMatX &operator*=(const kaMatX &a);

	// Temporaries: this * a, this * vec, this^T * a, this^T * vec and this^T.
	kaMatX operator*(const kaMatX &a) const;
	kaVecX operator*(const kaVecX &vec) const;
	kaMatX TransposeMultiply(const kaMatX &a) const;
	kaVecX TransposeMultiply(const kaVecX &vec) const;
	kaMatX Transpose() const;
	// In place; reclaims the scratch ring.
	kaMatX &TransposeSelf();
	// Every element's sign flipped, in place.
	void Negate();

	int GetNumRows() const { return numRows; }
	int GetNumColumns() const { return numColumns; }
	// Heap storage for rows x columns; the contents are not kept when it grows.
	// External storage is never replaced: its owner keeps the size within it.
	void SetSize(int rows, int columns);
	// Keeps the overlapping top-left block; clearNew zeroes the elements that are new.
	void ChangeSize(int rows, int columns, bool clearNew = false);
	// Adopts 16-byte aligned storage of at least MATX_QUAD(rows * columns) floats,
	// which stays the caller's.
	void SetData(int rows, int columns, float *data);
	// Storage from the scratch ring.
	void SetTempSize(int rows, int columns);
	void Zero();
	void Zero(int rows, int columns);
	void Identity();
	void Identity(int rows, int columns);
	// Each element in storage order l + (u - l) * f, f the successive draws of a
	// kaRandom seeded with seed.
	void Random(int rows, int columns, int seed, float l = 0.0f, float u = 1.0f);
	// The 3 x 6 matrix [a b] and the 6 x 6 matrix [a b; c d] of 3 x 3 blocks.
	void Set(const kaMat3 &a, const kaMat3 &b);
	void Set(const kaMat3 &a, const kaMat3 &b, const kaMat3 &c, const kaMat3 &d);

	// The first six elements of a row.
	const kaVec6 &SubVec6(int row) const;
	kaVec6 &SubVec6(int row);

	// Row and column edits in the storage the matrix has.
	void RemoveRow(int r);
	void RemoveColumn(int r);
	void RemoveRowColumn(int r);
	kaMatX &SwapRows(int r1, int r2);

	// No element further than epsilon from a's (or the identity's).
	bool Compare(const kaMatX &a, float epsilon) const;
	bool IsIdentity(float epsilon) const;
	// Property tests: a non-square matrix fails them and an empty square one passes.
	bool IsOrthogonal(float epsilon) const;
	bool IsOrthonormal(float epsilon) const;
	bool IsPMatrix(float epsilon) const;
	bool IsZMatrix(float epsilon) const;
	bool IsPositiveDefinite(float epsilon) const;
	bool IsPositiveSemiDefinite(float epsilon) const;
	bool IsSymmetricPositiveSemiDefinite(float epsilon) const;
	bool IsSymmetric(float epsilon) const;

	// m += (v alpha) w^T and its symmetric form.
	void Update_RankOne(const kaVecX &v, const kaVecX &w, float alpha);
	void Update_RankOneSymmetric(const kaVecX &v, float alpha);
	// Column r += v, then row r += w (w[r] must be 0); the symmetric form adds v to both.
	void Update_RowColumn(const kaVecX &v, const kaVecX &w, int r);
	void Update_RowColumnSymmetric(const kaVecX &v, int r);
	// n x n grows to (n + 1) x (n + 1) with the new column v and the new row w.
	void Update_Increment(const kaVecX &v, const kaVecX &w);
	void Update_IncrementSymmetric(const kaVecX &v);
	void Update_Decrement(int r);

	// Inverts the lower (upper) triangle in place; false at a zero diagonal element,
	// with the rows before it already inverted.
	bool LowerTriangularInverse();
	bool UpperTriangularInverse();

	const float *ToFloatPtr() const { return mat; }
	float *ToFloatPtr() { return mat; }
	const char *ToString(int precision = 2) const;

	// Gives a temporary's scratch back and leaves this empty: for an operand whose
	// value is used up by the operator it was passed to.
	void Expire();

	alignas(16) static float temp[MATX_MAX_TEMP + 4];
	static float *const tempPtr;
	static int tempIndex;

private:
	int numRows;
	int numColumns;
	int alloced;  // -1 for external storage
	float *mat;

	bool InTemp() const {
		const uintptr_t a = reinterpret_cast<uintptr_t>(mat), t = reinterpret_cast<uintptr_t>(tempPtr);
		return a >= t && a <= t + MATX_MAX_TEMP * sizeof(float);
	}
	void ReleaseStorage();
	void ClearPadding() {
		const int n = numRows * numColumns;
		for (int i = n; i < MATX_QUAD(n); i++) {
			mat[i] = 0.0f;
		}
	}
	// The work of IsPositiveDefinite and IsPositiveSemiDefinite on t = M + M^T.
	bool EliminateSymmetricPart(float epsilon, bool semiDefinite) const;
};

template <class A, class B>
constexpr bool kaIsMatXExpiring = std::is_same_v<std::decay_t<A>, kaMatX> &&
	(std::is_same_v<std::decay_t<B>, kaMatX> || std::is_same_v<std::decay_t<B>, kaVecX>) &&
	(!std::is_reference_v<A> || !std::is_reference_v<B>);

template <class A, class B, std::enable_if_t<kaIsMatXExpiring<A, B>, int> = 0>
inline auto operator*(A &&a, B &&b) {
	auto r = static_cast<const kaMatX &>(a).operator*(b);
	kaExpireIfTemporary(std::forward<A>(a));
	kaExpireIfTemporary(std::forward<B>(b));
	return r;
}
