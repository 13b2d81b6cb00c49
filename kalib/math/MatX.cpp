/*
 * Implements storage, element-wise edits, property tests and triangular inverses of a row-major
 * float matrix. The storage is one of three kinds, told apart by mat and alloced: an aligned heap
 * block, a caller's buffer (alloced -1) or a slice of one static scratch ring shared by all
 * matrices. Operators build their results in the ring through SetTempSize. The assignments set the
 * ring's cursor back to the start, while a map of live slices lets an assertion catch reuse of a
 * slice that still has an owner. Sizing calls end by zeroing the padding up to a multiple of four
 * floats.
 */
#include "kalib/math/MatX.h"

#include <cstring>

#include "kalib/Heap.h"
#include "kalib/Str.h"

alignas(16) float kaMatX::temp[MATX_MAX_TEMP + 4];
float *const kaMatX::tempPtr = kaMatX::temp;
int kaMatX::tempIndex = 0;

// Records which floats of the ring belong to an existing matrix. tempIndex alone can't tell, as it
// goes back to 0 while temporaries may still be alive.
static kaScratchLiveMap liveTemps;

// Delegates to the default constructor first because SetSize reads mat and alloced to decide
// whether to free and allocate. Unlike operator=, it leaves tempIndex alone, so it can run in the
// middle of an expression.
kaMatX::kaMatX(const kaMatX &a) : kaMatX() {
	SetSize(a.numRows, a.numColumns);
	SIMDProcessor->Copy16(mat, a.mat, a.numRows * a.numColumns);
}

kaMatX::~kaMatX() {
	ReleaseStorage();
}

// Gives up the storage according to its kind and leaves the matrix without any; numRows and
// numColumns keep their old values, so the caller must set them.
void kaMatX::ReleaseStorage() {
	// The ring test has to come first: a temporary also has a non-negative alloced and would
	// otherwise be passed to Mem_Free16.
	if (InTemp()) {
		liveTemps.Mark(int(mat - tempPtr), alloced, false);
	} else if (mat && alloced != -1) {
		Mem_Free16(mat);
	}
	mat = nullptr;
	alloced = 0;
}

// Does nothing for heap or external storage, so an operand that is no temporary keeps its value.
void kaMatX::Expire() {
	if (InTemp()) {
		ReleaseStorage();
		numRows = numColumns = 0;
	}
}

// Copies the elements into this matrix's own storage, so the result doesn't depend on a's
// lifetime. The target must not itself be a temporary, which SetSize asserts.
kaMatX &kaMatX::operator=(const kaMatX &a) {
	SetSize(a.numRows, a.numColumns);
	SIMDProcessor->Copy16(mat, a.mat, a.numRows * a.numColumns);
	// The next temporary starts at the front of the ring again. Slices still held stay marked in
	// liveTemps, so SetTempSize asserts if it would hand one out.
	tempIndex = 0;
	return *this;
}

kaMatX &kaMatX::operator-=(const kaMatX &a) {
	assert( numRows == a.numRows && numColumns == a.numColumns );
	SIMDProcessor->SubAssign16(mat, a.mat, numRows * numColumns);
	tempIndex = 0;
	return *this;
}

kaMatX &kaMatX::operator*=(const kaMatX &a) {
	assert( numColumns == a.numRows );
	// The product needs separate storage, since its elements are computed from rows of this matrix
	// that are still needed. It can also have another column count; the assignment below then
	// resizes this matrix.
	kaMatX product;
	product.SetTempSize(numRows, a.numColumns);
	SIMDProcessor->MatX_MultiplyMatX(product, *this, a);
	return *this = product;
}

kaMatX kaMatX::operator*(const kaMatX &a) const {
	assert( numColumns == a.numRows );
	kaMatX m;
	m.SetTempSize(numRows, a.numColumns);
	SIMDProcessor->MatX_MultiplyMatX(m, *this, a);
	// If the compiler builds m directly in the caller's object, that object owns the ring slice
	// until it is destroyed. Otherwise the copy constructor moves the values to the heap.
	return m;
}

kaVecX kaMatX::operator*(const kaVecX &vec) const {
	assert( numColumns == vec.GetSize() );
	kaVecX dst;
	dst.SetTempSize(numRows);
	SIMDProcessor->MatX_MultiplyVecX(dst, *this, vec);
	return dst;
}

kaMatX kaMatX::TransposeMultiply(const kaMatX &a) const {
	assert( numRows == a.numRows );
	kaMatX m;
	m.SetTempSize(numColumns, a.numColumns);
	SIMDProcessor->MatX_TransposeMultiplyMatX(m, *this, a);
	return m;
}

kaVecX kaMatX::TransposeMultiply(const kaVecX &vec) const {
	assert( numRows == vec.GetSize() );
	kaVecX dst;
	dst.SetTempSize(numColumns);
	SIMDProcessor->MatX_TransposeMultiplyVecX(dst, *this, vec);
	return dst;
}

kaMatX kaMatX::Transpose() const {
	kaMatX m;
	m.SetTempSize(numColumns, numRows);
	for (int i = 0; i < numRows; i++) {
		for (int j = 0; j < numColumns; j++) {
			// The result has numRows columns, so that is its row stride. In a 2 x 3 matrix,
			// element (0, 2) at index 2 goes to index 2 * 2 + 0 = 4.
			m.mat[j * numRows + i] = mat[i * numColumns + j];
		}
	}
	return m;
}

kaMatX &kaMatX::TransposeSelf() {
	return *this = Transpose();
}

void kaMatX::Negate() {
	SIMDProcessor->Negate16(mat, numRows * numColumns);
}

// Reallocates only to grow. A 3 x 3 matrix gets 12 floats, so a later 2 x 6 fits in the same
// block; the old floats then stay in place but are read with the new stride.
void kaMatX::SetSize(int rows, int columns) {
	assert( mat < kaMatX::tempPtr || mat > kaMatX::tempPtr + MATX_MAX_TEMP );
	const int alloc = MATX_QUAD(rows * columns);
	// The test for -1 is needed as well, because any size exceeds -1 and an external buffer would
	// otherwise be freed here.
	if (alloc > alloced && alloced != -1) {
		if (mat) {
			Mem_Free16(mat);
		}
		mat = static_cast<float *>(Mem_Alloc16(alloc * int(sizeof(float))));
		alloced = alloc;
	}
	numRows = rows;
	numColumns = columns;
	ClearPadding();
}

// Unlike SetSize, this moves the kept elements to where the new stride expects them, either into a
// new block or within the present one.
void kaMatX::ChangeSize(int rows, int columns, bool clearNew) {
	assert( mat < kaMatX::tempPtr || mat > kaMatX::tempPtr + MATX_MAX_TEMP );
	const int alloc = MATX_QUAD(rows * columns);
	const int keepRows = numRows < rows ? numRows : rows;
	const int keepColumns = numColumns < columns ? numColumns : columns;
	if (alloc > alloced && alloced != -1) {
		float *oldMat = mat;
		mat = static_cast<float *>(Mem_Alloc16(alloc * int(sizeof(float))));
		if (clearNew) {
			memset(mat, 0, size_t(alloc) * sizeof(float));
		}
		alloced = alloc;
		if (oldMat) {
			for (int i = 0; i < keepRows; i++) {
				// Source and target rows have different strides, so the block can't be copied in
				// one piece.
				memcpy(mat + i * columns, oldMat + i * numColumns, size_t(keepColumns) * sizeof(float));
			}
			Mem_Free16(oldMat);
		}
	} else {
		if (columns < numColumns) {
			// rows move down in memory: first row first
			for (int i = 0; i < keepRows; i++) {
				for (int j = 0; j < columns; j++) {
					mat[i * columns + j] = mat[i * numColumns + j];
				}
			}
		} else if (columns > numColumns) {
			// rows move up in memory: last row first, last element first
			for (int i = keepRows - 1; i >= 0; i--) {
				if (clearNew) {
					for (int j = columns - 1; j >= numColumns; j--) {
						mat[i * columns + j] = 0.0f;
					}
				}
				// Widening from 2 to 3 columns moves element (1, 1) from index 3 to 4 and (1, 0)
				// from 2 to 3. In the opposite order, (1, 0) would overwrite (1, 1) before it was
				// read.
				for (int j = numColumns - 1; j >= 0; j--) {
					mat[i * columns + j] = mat[i * numColumns + j];
				}
			}
		}
		// The rows have their new stride by now, so the added ones start at numRows * columns.
		// numRows must still hold the old count here.
		if (clearNew && rows > numRows) {
			memset(mat + numRows * columns, 0, size_t(rows - numRows) * size_t(columns) * sizeof(float));
		}
	}
	numRows = rows;
	numColumns = columns;
	ClearPadding();
}

// Earlier storage is released before the buffer is adopted. ClearPadding writes to the buffer at
// once, up to the rounded size: a 3 x 3 matrix has floats 9 to 11 zeroed.
void kaMatX::SetData(int rows, int columns, float *data) {
	assert( mat < kaMatX::tempPtr || mat > kaMatX::tempPtr + MATX_MAX_TEMP );
	ReleaseStorage();
	assert( ( ( (uintptr_t) data ) & 15 ) == 0 );
	mat = data;
	alloced = -1;
	numRows = rows;
	numColumns = columns;
	ClearPadding();
}

// Takes the next slice of the ring and marks it as owned until ReleaseStorage. Its own old storage
// goes first, so a slice it held counts as free in the check below.
void kaMatX::SetTempSize(int rows, int columns) {
	ReleaseStorage();
	const int newSize = MATX_QUAD(rows * columns);
	assert( newSize < MATX_MAX_TEMP );
	// A slice can't wrap around the end. With tempIndex at 1016, a 3 x 3 request for 12 floats
	// would reach 1028, so it starts at 0 instead.
	if (tempIndex + newSize > MATX_MAX_TEMP) {
		tempIndex = 0;
	}
	// the ring has come round to a temporary that still exists: handing out its
	// floats would change it behind its owner's back
	assert( liveTemps.IsFree( tempIndex, newSize ) );
	liveTemps.Mark(tempIndex, newSize, true);
	mat = tempPtr + tempIndex;
	tempIndex += newSize;
	alloced = newSize;
	numRows = rows;
	numColumns = columns;
	ClearPadding();
}

void kaMatX::Zero() {
	SIMDProcessor->Zero16(mat, numRows * numColumns);
}

void kaMatX::Zero(int rows, int columns) {
	SetSize(rows, columns);
	SIMDProcessor->Zero16(mat, rows * columns);
}

void kaMatX::Identity() {
	assert( numRows == numColumns );
	SIMDProcessor->Zero16(mat, numRows * numColumns);
	for (int i = 0; i < numRows; i++) {
		mat[i * numColumns + i] = 1.0f;
	}
}

void kaMatX::Identity(int rows, int columns) {
	assert( rows == columns );
	SetSize(rows, columns);
	Identity();
}

void kaMatX::Random(int rows, int columns, int seed, float l, float u) {
	kaRandom rnd(seed);
	SetSize(rows, columns);
	const float c = u - l;
	for (int i = 0; i < rows * columns; i++) {
		mat[i] = l + c * rnd.NextFloat();
	}
}

// The blocks go in a row of three floats at a time: copied element by
// element, the compiler cannot merge the copies into wider moves, as the
// blocks might share the matrix's storage.
void kaMatX::Set(const kaMat3 &a, const kaMat3 &b) {
	SetSize(3, 6);
	const size_t row = 3 * sizeof(float);
	for (int r = 0; r < 3; r++) {
		memcpy(mat + r * 6, a.ToFloatPtr() + r * 3, row);
		memcpy(mat + r * 6 + 3, b.ToFloatPtr() + r * 3, row);
	}
}

void kaMatX::Set(const kaMat3 &a, const kaMat3 &b, const kaMat3 &c, const kaMat3 &d) {
	SetSize(6, 6);
	const size_t row = 3 * sizeof(float);
	for (int r = 0; r < 3; r++) {
		memcpy(mat + r * 6, a.ToFloatPtr() + r * 3, row);
		memcpy(mat + r * 6 + 3, b.ToFloatPtr() + r * 3, row);
		memcpy(mat + (r + 3) * 6, c.ToFloatPtr() + r * 3, row);
		memcpy(mat + (r + 3) * 6 + 3, d.ToFloatPtr() + r * 3, row);
	}
}

// Returns a view into the matrix, not a copy. It stops being valid once the storage is released or
// the row stride changes.
const kaVec6 &kaMatX::SubVec6(int row) const {
	assert( numColumns >= 6 && row >= 0 && row < numRows );
	return *reinterpret_cast<const kaVec6 *>(mat + row * numColumns);
}

kaVec6 &kaMatX::SubVec6(int row) {
	assert( numColumns >= 6 && row >= 0 && row < numRows );
	return *reinterpret_cast<kaVec6 *>(mat + row * numColumns);
}

void kaMatX::RemoveRow(int r) {
	assert( r < numRows );
	numRows--;
	// Going upwards, each row is overwritten only after it has been copied one place up. The
	// allocation keeps its size, so the matrix can grow back without a new block.
	for (int i = r; i < numRows; i++) {
		memmove(mat + i * numColumns, mat + (i + 1) * numColumns, size_t(numColumns) * sizeof(float));
	}
	ClearPadding();
}

void kaMatX::RemoveColumn(int r) {
	assert( r < numColumns );
	const int oldColumns = numColumns--;
	// every element moves towards the start, so a forward pass keeps the unread ones
	int out = 0;
	for (int i = 0; i < numRows; i++) {
		for (int j = 0; j < oldColumns; j++) {
			if (j != r) {
				mat[out++] = mat[i * oldColumns + j];
			}
		}
	}
	ClearPadding();
}

// Packs the remaining elements in one forward pass; out never overtakes the read position.
// Removing row and column 1 of a 3 x 3 matrix moves elements 0, 2, 6 and 8 to indices 0 to 3.
void kaMatX::RemoveRowColumn(int r) {
	assert( r < numRows && r < numColumns );
	const int oldColumns = numColumns;
	int out = 0;
	for (int i = 0; i < numRows; i++) {
		if (i == r) {
			continue;
		}
		for (int j = 0; j < oldColumns; j++) {
			if (j != r) {
				mat[out++] = mat[i * oldColumns + j];
			}
		}
	}
	numRows--;
	numColumns--;
	ClearPadding();
}

kaMatX &kaMatX::SwapRows(int r1, int r2) {
	const size_t bytes = size_t(numColumns) * sizeof(float);
	float *row = static_cast<float *>(KA_ALLOCA16(numColumns * sizeof(float)));
	memcpy(row, (*this)[r1], bytes);
	memcpy((*this)[r1], (*this)[r2], bytes);
	memcpy((*this)[r2], row, bytes);
	return *this;
}

bool kaMatX::Compare(const kaMatX &a, float epsilon) const {
	assert( numRows == a.numRows && numColumns == a.numColumns );
	for (int i = 0; i < numRows * numColumns; i++) {
		if (kaMath::Fabs(mat[i] - a.mat[i]) > epsilon) {
			return false;
		}
	}
	return true;
}

bool kaMatX::IsIdentity(float epsilon) const {
	assert( numRows == numColumns );
	for (int i = 0; i < numRows; i++) {
		for (int j = 0; j < numColumns; j++) {
			if (kaMath::Fabs(mat[i * numColumns + j] - (i == j ? 1.0f : 0.0f)) > epsilon) {
				return false;
			}
		}
	}
	return true;
}

bool kaMatX::IsSymmetric(float epsilon) const {
	if (numRows != numColumns) {
		return false;
	}
	for (int i = 0; i < numRows; i++) {
		for (int j = 0; j < numColumns; j++) {
			if (kaMath::Fabs(mat[i * numColumns + j] - mat[j * numColumns + i]) > epsilon) {
				return false;
			}
		}
	}
	return true;
}

bool kaMatX::IsOrthogonal(float epsilon) const {
	if (numRows != numColumns) {
		return false;
	}
	if (numRows == 1) {
		return kaMath::Fabs(mat[0] * mat[0] - 1.0f) <= epsilon;
	}
	// the matrix times its own transpose against the identity
	for (int i = 0; i < numRows; i++) {
		for (int j = 0; j < numRows; j++) {
			float sum = 0.0f;
			for (int k = 0; k < numColumns; k++) {
				sum += mat[i * numColumns + k] * mat[j * numColumns + k];
			}
			if (kaMath::Fabs(sum - (i == j ? 1.0f : 0.0f)) > epsilon) {
				return false;
			}
		}
	}
	return true;
}

bool kaMatX::IsOrthonormal(float epsilon) const {
	if (!IsOrthogonal(epsilon)) {
		return false;
	}
	// The test above covers the rows; this one also holds each column's squared length to the same
	// tolerance.
	for (int j = 0; j < numColumns; j++) {
		float sum = 0.0f;
		for (int i = 0; i < numRows; i++) {
			sum += mat[i * numColumns + j] * mat[i * numColumns + j];
		}
		if (kaMath::Fabs(sum - 1.0f) > epsilon) {
			return false;
		}
	}
	return true;
}

// Tests that all principal minors are positive by recursion: the first element must exceed
// epsilon, and both the matrix without its first row and column and the Schur complement must
// pass. Each level calls itself up to twice on size n - 1, so the cost roughly doubles with each
// added row.
bool kaMatX::IsPMatrix(float epsilon) const {
	if (numRows != numColumns) {
		return false;
	}
	if (numRows == 0) {
		return true;
	}
	if (mat[0] <= epsilon) {
		return false;
	}
	if (numRows == 1) {
		return true;
	}
	const int n = numRows - 1;
	kaMatX m;
	// The block lives on this call's stack frame and is used for both recursive tests, the second
	// overwriting the first. Each level of recursion adds its own block.
	m.SetData(n, n, MATX_ALLOCA(n * n));
	for (int i = 1; i <= n; i++) {
		for (int j = 1; j <= n; j++) {
			m.mat[(i - 1) * n + j - 1] = mat[i * numColumns + j];
		}
	}
	if (!m.IsPMatrix(epsilon)) {
		return false;
	}
	// the Schur complement of the first element
	for (int i = 1; i <= n; i++) {
		// For [2 1; 3 4], d is 3 / 2 = 1.5 and the complement is 4 - 1.5 * 1 = 2.5. Times the
		// first element that gives the determinant 5, so its sign carries over.
		const float d = mat[i * numColumns] / mat[0];
		for (int j = 1; j <= n; j++) {
			m.mat[(i - 1) * n + j - 1] = mat[i * numColumns + j] - d * mat[j];
		}
	}
	return m.IsPMatrix(epsilon);
}

bool kaMatX::IsZMatrix(float epsilon) const {
	if (numRows != numColumns) {
		return false;
	}
	for (int i = 0; i < numRows; i++) {
		for (int j = 0; j < numColumns; j++) {
			if (i != j && mat[i * numColumns + j] > epsilon) {
				return false;
			}
		}
	}
	return true;
}

bool kaMatX::EliminateSymmetricPart(float epsilon, bool semiDefinite) const {
	const int n = numRows;
	kaMatX t;
	t.SetData(n, n, MATX_ALLOCA(n * n));
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			// The quadratic form of a matrix depends only on its symmetric part, so M needn't be
			// symmetric. The sum isn't halved, so epsilon is compared with twice the usual
			// diagonal.
			t.mat[i * n + j] = mat[i * n + j] + mat[j * n + i];
		}
	}
	for (int i = 0; i < n; i++) {
		for (int j = i; j < n; j++) {
			const float diag = t.mat[j * n + j];
			// The strict test checks every diagonal element still to come at each step, so it can
			// fail before elimination reaches that row.
			if (!semiDefinite) {
				if (diag <= epsilon) {
					return false;
				}
				continue;
			}
			if (diag < -epsilon) {
				return false;
			}
			if (diag > epsilon) {
				continue;
			}
			// a zero diagonal element needs its whole row and column zero
			for (int k = 0; k < n; k++) {
				if (kaMath::Fabs(t.mat[j * n + k]) > epsilon || kaMath::Fabs(t.mat[k * n + j]) > epsilon) {
					return false;
				}
			}
		}
		if (semiDefinite && t.mat[i * n + i] <= epsilon) {
			continue;
		}
		const float d = 1.0f / t.mat[i * n + i];
		for (int j = i + 1; j < n; j++) {
			// Subtracts a multiple of row i to clear column i below the pivot. For [4 2; 2 6], s
			// is 0.5 and the next diagonal element becomes 6 - 0.5 * 2 = 5.
			const float s = d * t.mat[j * n + i];
			t.mat[j * n + i] = 0.0f;
			for (int k = i + 1; k < n; k++) {
				t.mat[j * n + k] -= s * t.mat[i * n + k];
			}
		}
	}
	return true;
}

bool kaMatX::IsPositiveDefinite(float epsilon) const {
	if (numRows != numColumns) {
		return false;
	}
	return EliminateSymmetricPart(epsilon, false);
}

bool kaMatX::IsPositiveSemiDefinite(float epsilon) const {
	if (numRows != numColumns) {
		return false;
	}
	return EliminateSymmetricPart(epsilon, true);
}

bool kaMatX::IsSymmetricPositiveSemiDefinite(float epsilon) const {
	return IsSymmetric(epsilon) && IsPositiveSemiDefinite(epsilon);
}

void kaMatX::Update_RankOne(const kaVecX &v, const kaVecX &w, float alpha) {
	assert( v.GetSize() >= numRows );
	assert( w.GetSize() >= numColumns );
	for (int i = 0; i < numRows; i++) {
		const float s = alpha * v[i];
		for (int j = 0; j < numColumns; j++) {
			mat[i * numColumns + j] += s * w[j];
		}
	}
}

void kaMatX::Update_RankOneSymmetric(const kaVecX &v, float alpha) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numRows );
	for (int i = 0; i < numRows; i++) {
		const float s = alpha * v[i];
		for (int j = 0; j < numColumns; j++) {
			mat[i * numColumns + j] += s * v[j];
		}
	}
}

void kaMatX::Update_RowColumn(const kaVecX &v, const kaVecX &w, int r) {
	// Element (r, r) lies in both the column and the row. With w[r] zero, its whole change comes
	// from v[r].
	assert( w[r] == 0.0f );
	assert( v.GetSize() >= numColumns );
	assert( w.GetSize() >= numRows );
	for (int i = 0; i < numRows; i++) {
		(*this)[i][r] += v[i];
	}
	float *row = (*this)[r];
	for (int j = 0; j < numColumns; j++) {
		row[j] += w[j];
	}
}

void kaMatX::Update_RowColumnSymmetric(const kaVecX &v, int r) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numRows );
	float *row = (*this)[r];
	for (int i = 0; i < numRows; i++) {
		if (i != r) {
			row[i] += v[i];
			mat[i * numColumns + r] += v[i];
		}
	}
	// The diagonal element is left out of the loop and changed here, so that it receives v[r] once
	// and not twice.
	row[r] += v[r];
}

void kaMatX::Update_Increment(const kaVecX &v, const kaVecX &w) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numRows+1 );
	assert( w.GetSize() >= numColumns+1 );
	const int n = numRows;
	// From here on numColumns is n + 1, the stride the writes below rely on. The new elements
	// needn't be cleared, as the two loops fill them all.
	ChangeSize(n + 1, n + 1, false);
	// The corner element comes from v[n]; w[n] is never read.
	for (int i = 0; i <= n; i++) {
		mat[i * numColumns + n] = v[i];
	}
	for (int j = 0; j < n; j++) {
		mat[n * numColumns + j] = w[j];
	}
}

void kaMatX::Update_IncrementSymmetric(const kaVecX &v) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numRows+1 );
	const int n = numRows;
	ChangeSize(n + 1, n + 1, false);
	for (int i = 0; i < n; i++) {
		mat[i * numColumns + n] = v[i];
	}
	for (int j = 0; j <= n; j++) {
		mat[n * numColumns + j] = v[j];
	}
}

void kaMatX::Update_Decrement(int r) {
	RemoveRowColumn(r);
}

// Works downwards in place, each row using the inverted rows above it. For [2 0; 1 4], row 0
// becomes 0.5 and row 1 becomes -1 * 0.5 * 0.25 = -0.125 and 0.25. The upper triangle is neither
// read nor changed.
bool kaMatX::LowerTriangularInverse() {
	const int n = numRows;
	for (int i = 0; i < n; i++) {
		float *row = mat + i * numColumns;
		if (row[i] == 0.0f) {
			return false;
		}
		const double d = 1.0 / row[i];
		row[i] = float(d);
		// row i still holds L from column j on, the rows above are inverted
		for (int j = 0; j < i; j++) {
			double sum = 0.0;
			for (int k = j; k < i; k++) {
				sum -= row[k] * mat[k * numColumns + j];
			}
			row[j] = float(sum * d);
		}
	}
	return true;
}

// The mirror image of the lower case: rows go from last to first, since row i needs the inverted
// rows below it.
bool kaMatX::UpperTriangularInverse() {
	const int n = numRows;
	for (int i = n - 1; i >= 0; i--) {
		float *row = mat + i * numColumns;
		if (row[i] == 0.0f) {
			return false;
		}
		const double d = 1.0 / row[i];
		row[i] = float(d);
		// j must fall here, because the sum reads row[i + 1] to row[j], which have to be original
		// elements still.
		for (int j = n - 1; j > i; j--) {
			double sum = 0.0;
			for (int k = i + 1; k <= j; k++) {
				sum -= row[k] * mat[k * numColumns + j];
			}
			row[j] = float(sum * d);
		}
	}
	return true;
}

// Prints the elements as one flat run in storage order, without the padding.
const char *kaMatX::ToString(int precision) const {
	return kaStr::FloatArrayToString(mat, numRows * numColumns, precision);
}
