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
	bool IsSymmetricPositiveDefinite(float epsilon) const;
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

	// The leading size x size block as a temporary.
	kaMatX SquareSubMatrix(int size) const;

	// Inverses in place: sizes 1 to 6 by their fixed-size formulas, larger ones
	// through LU (InverseSelfGeneric); unchanged on failure.
	bool InverseSelf();
	bool InverseFastSelf();
	// Gauss-Jordan elimination with full pivoting; false at a zero pivot, the
	// matrix then partly transformed.
	bool Inverse_GaussJordan();
	// This holds the inverse of A and becomes the inverse of A + alpha v w^T; of A
	// with v added to column r and w to row r (w[r] = 0); of A grown by the last
	// column v and last row w; of A without row and column r (v its column r, w its
	// row r).
	bool Inverse_UpdateRankOne(const kaVecX &v, const kaVecX &w, float alpha);
	bool Inverse_UpdateRowColumn(const kaVecX &v, const kaVecX &w, int r);
	bool Inverse_UpdateIncrement(const kaVecX &v, const kaVecX &w);
	bool Inverse_UpdateDecrement(const kaVecX &v, const kaVecX &w, int r);
	// x = this b, this holding an inverse.
	void Inverse_Solve(kaVecX &x, const kaVecX &b) const;
	// The determinant through LU, 0 when the factorisation fails.
	float DeterminantGeneric() const;
	// The inverse through LU; false and unchanged when the factorisation fails.
	bool InverseSelfGeneric();

	// LU with partial pivoting in place: L (unit diagonal not stored) below the
	// diagonal, U on and above it. index[i] is the row of the input now at row i;
	// without index no rows are exchanged. det, when given, receives the determinant.
	bool LU_Factor(int *index, float *det = nullptr);
	// The factors of A + alpha v w^T; of A with v added to column r and w to row r;
	// of A grown by the last column v and last row w; of A without row and column r
	// (v its column r, w its row r, u the row of A the index names for row r).
	bool LU_UpdateRankOne(const kaVecX &v, const kaVecX &w, float alpha, int *index);
	bool LU_UpdateRowColumn(const kaVecX &v, const kaVecX &w, int r, int *index);
	bool LU_UpdateIncrement(const kaVecX &v, const kaVecX &w, int *index);
	bool LU_UpdateDecrement(const kaVecX &v, const kaVecX &w, const kaVecX &u, int r, int *index);
	void LU_Solve(kaVecX &x, const kaVecX &b, const int *index) const;
	void LU_Inverse(kaMatX &inv, const int *index) const;
	void LU_UnpackFactors(kaMatX &L, kaMatX &U) const;
	// The matrix the factors describe, rows in the order of the input.
	void LU_MultiplyFactors(kaMatX &m, const int *index) const;

	// Householder QR in compact form: the reflection vectors in and below the
	// diagonal, their constants in c, R's diagonal in d and the rest of R above the
	// diagonal. False for a singular matrix (the form is still complete).
	bool QR_Factor(kaVecX &c, kaVecX &d);
	void QR_Solve(kaVecX &x, const kaVecX &b, const kaVecX &c, const kaVecX &d) const;
	// From the explicit form: this is Q.
	void QR_Solve(kaVecX &x, const kaVecX &b, const kaMatX &R) const;
	void QR_Inverse(kaMatX &inv, const kaVecX &c, const kaVecX &d) const;
	void QR_UnpackFactors(kaMatX &Q, kaMatX &R, const kaVecX &c, const kaVecX &d) const;
	// Q R from the compact form.
	void QR_MultiplyFactors(kaMatX &m, const kaVecX &c, const kaVecX &d) const;
	// Updates of an explicit pair: this is Q, R is passed along; Q R changes as the
	// matching Update_ operation changes a matrix.
	void QR_Rotate(kaMatX &R, int i, float a, float b);
	bool QR_UpdateRankOne(kaMatX &R, const kaVecX &v, const kaVecX &w, float alpha);
	bool QR_UpdateRowColumn(kaMatX &R, const kaVecX &v, const kaVecX &w, int r);
	bool QR_UpdateIncrement(kaMatX &R, const kaVecX &v, const kaVecX &w);
	bool QR_UpdateDecrement(kaMatX &R, const kaVecX &v, const kaVecX &w, int r);
	// sqrt(a^2 + b^2) without overflow.
	float Pythag(float a, float b) const;

	// Singular value decomposition of a matrix with at least as many rows as
	// columns: this becomes U, w the singular values (unsorted, non-negative), V
	// the right singular vectors as columns, A = U diag(w) V^T.
	bool SVD_Factor(kaVecX &w, kaMatX &V);
	// Least-squares minimum-norm solve, pseudo-inverse and product of the factors;
	// singular values below FLT_EPSILON count as zero.
	void SVD_Solve(kaVecX &x, const kaVecX &b, const kaVecX &w, const kaMatX &V) const;
	void SVD_Inverse(kaMatX &inv, const kaVecX &w, const kaMatX &V) const;
	void SVD_MultiplyFactors(kaMatX &m, const kaVecX &w, const kaMatX &V) const;

	// Cholesky A = L L^T in the lower triangle, the strict upper triangle left as it
	// was; false when a pivot is not positive. The updates change the factor as the
	// matching Update_ operation changes A; offset skips the leading elements of v;
	// the decrements take row r of A.
	bool Cholesky_Factor();
	bool Cholesky_UpdateRankOne(const kaVecX &v, float alpha, int offset);
	bool Cholesky_UpdateRowColumn(const kaVecX &v, int r);
	bool Cholesky_UpdateIncrement(const kaVecX &v);
	bool Cholesky_UpdateDecrement(const kaVecX &v, int r);
	void Cholesky_Solve(kaVecX &x, const kaVecX &b) const;
	void Cholesky_Inverse(kaMatX &inv) const;
	void Cholesky_MultiplyFactors(kaMatX &m) const;

	// A = L D L^T: L without its unit diagonal below the diagonal, D on it; false
	// only at an exactly zero pivot.
	bool LDLT_Factor();
	bool LDLT_UpdateRankOne(const kaVecX &v, float alpha, int offset);
	bool LDLT_UpdateRowColumn(const kaVecX &v, int r);
	bool LDLT_UpdateIncrement(const kaVecX &v);
	bool LDLT_UpdateDecrement(const kaVecX &v, int r);
	void LDLT_Solve(kaVecX &x, const kaVecX &b) const;
	void LDLT_Inverse(kaMatX &inv) const;
	void LDLT_UnpackFactors(kaMatX &L, kaMatX &D) const;
	void LDLT_MultiplyFactors(kaMatX &m) const;

	// Tridiagonal systems without pivoting: false at a zero pivot.
	void TriDiagonal_ClearTriangles();
	bool TriDiagonal_Solve(kaVecX &x, const kaVecX &b) const;
	void TriDiagonal_Inverse(kaMatX &inv) const;

	// Symmetric eigenproblem: the matrix becomes the eigenvectors as columns and
	// eigenValues the matching eigenvalues, unsorted.
	bool Eigen_SolveSymmetricTriDiagonal(kaVecX &eigenValues);
	bool Eigen_SolveSymmetric(kaVecX &eigenValues);
	// General real eigenproblem: a complex pair a +- bi takes two adjacent columns,
	// the real and the imaginary part of the eigenvector of a + bi.
	bool Eigen_Solve(kaVecX &realEigenValues, kaVecX &imaginaryEigenValues);
	void Eigen_SortIncreasing(kaVecX &eigenValues);
	void Eigen_SortDecreasing(kaVecX &eigenValues);
	// The steps of the eigen solvers.
	void HouseholderReduction(kaVecX &diag, kaVecX &subd);
	bool QL(kaVecX &diag, kaVecX &subd);
	void HessenbergReduction(kaMatX &H);
	bool HessenbergToRealSchur(kaMatX &H, kaVecX &realEigenValues, kaVecX &imaginaryEigenValues);
	void ComplexDivision(float xr, float xi, float yr, float yi, float &cdivr, float &cdivi);

	// Checks every factorisation and update against its definition on fixed random
	// data and prints a warning for each that disagrees.
	static void Test();

	// How many sweeps the real Schur form may spend on one eigenvalue.
	static const int MAX_SCHUR_SWEEPS = 64;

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
	// inv sized rows x columns, column i = the solve of the unit vector e_i.
	template <class Solve>
	static void InverseByColumns(int rows, int columns, kaMatX &inv, Solve solve);

	// The bidiagonal reduction and the accumulation of the transformations of SVD_Factor.
	void SVD_BiDiag(kaVecX &w, kaVecX &e, float &anorm);
	void SVD_InitialWV(kaVecX &w, kaMatX &V, kaVecX &e);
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

template <class Solve>
void kaMatX::InverseByColumns(int rows, int columns, kaMatX &inv, Solve solve) {
	kaVecX x, b;
	x.SetData(rows, VECX_ALLOCA(rows));
	b.SetData(rows, VECX_ALLOCA(rows));
	b.Zero();
	inv.SetSize(rows, columns);
	for (int i = 0; i < rows; i++) {
		b[i] = 1.0f;
		solve(x, b);
		for (int j = 0; j < rows; j++) {
			inv[j][i] = x[j];
		}
		b[i] = 0.0f;
	}
}
