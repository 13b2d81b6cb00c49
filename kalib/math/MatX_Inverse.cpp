// Inverses of kaMatX: the size dispatch, Gauss-Jordan elimination, the generic
// inverse and determinant through LU, and the updates of a stored inverse.
#include <cmath>
#include <cstring>

#include "kalib/math/MatX.h"

// Copies rows and columns 0 to size - 1. The rows go one at a time because they lie numColumns
// floats apart in the source but size floats apart in the result: for size 2 out of a 3 x 3
// matrix, row 1 is read from float 3 and written at float 2.
kaMatX kaMatX::SquareSubMatrix(int size) const {
	assert( size <= numRows && size <= numColumns );
	kaMatX m;
	m.SetTempSize(size, size);
	for (int i = 0; i < size; i++) {
		memcpy(m.mat + i * size, mat + i * numColumns, size_t(size) * sizeof(float));
	}
	return m;
}

namespace {

template <class Fixed, bool fast>
bool InvertFixed(float *m) {
	// The cast works on the matrix's own floats, so the inverse lands in place. Fixed must have
	// the same order as the matrix, which the switch in InvertBySize ensures.
	Fixed &f = *reinterpret_cast<Fixed *>(m);
	return fast ? f.InverseFastSelf() : f.InverseSelf();
}

template <bool fast>
bool InvertBySize(kaMatX &m) {
	assert( m.GetNumRows() == m.GetNumColumns() );
	float *p = m.ToFloatPtr();
	switch (m.GetNumRows()) {
	case 1:
		if (std::fabs(double(p[0])) < 1e-14) {
			return false;
		}
		p[0] = 1.0f / p[0];
		return true;
	case 2:
		return InvertFixed<kaMat2, fast>(p);
	case 3:
		return InvertFixed<kaMat3, fast>(p);
	case 4:
		return InvertFixed<kaMat4, fast>(p);
	case 5:
		return InvertFixed<kaMat5, fast>(p);
	case 6:
		return InvertFixed<kaMat6, fast>(p);
	// An empty matrix and sizes above 6 take the LU path, whichever value fast has.
	default:
		return m.InverseSelfGeneric();
	}
}

}  // namespace

bool kaMatX::InverseSelf() {
	return InvertBySize<false>(*this);
}

bool kaMatX::InverseFastSelf() {
	return InvertBySize<true>(*this);
}

// Inverts in place with full pivoting. For [0 2; 4 0] the first pivot is 4 at row 1, column 0;
// swapping the rows gives [4 0; 0 2], elimination gives [0.25 0; 0 0.5], and exchanging the
// columns at the end gives the inverse [0 0.25; 0.5 0]. On false the matrix may already be partly
// reduced.
bool kaMatX::Inverse_GaussJordan() {
	assert( numRows == numColumns );
	const int n = numRows;
	int *columnIndex = static_cast<int *>(KA_ALLOCA16(n * sizeof(int)));
	int *rowIndex = static_cast<int *>(KA_ALLOCA16(n * sizeof(int)));
	bool *pivot = static_cast<bool *>(KA_ALLOCA16(n * sizeof(bool)));
	memset(pivot, 0, size_t(n) * sizeof(bool));
	for (int i = 0; i < n; i++) {
		float largest = 0.0f;
		int r = 0, c = 0;
		for (int j = 0; j < n; j++) {
			if (pivot[j]) {
				continue;
			}
			// The largest element among the rows and columns that have not yet supplied a pivot is
			// chosen, so each row and column is used once.
			for (int k = 0; k < n; k++) {
				if (!pivot[k] && std::fabs((*this)[j][k]) > largest) {
					largest = std::fabs((*this)[j][k]);
					r = j;
					c = k;
				}
			}
		}
		if (largest == 0.0f) {
			return false;
		}
		pivot[c] = true;
		if (r != c) {
			SwapRows(r, c);
		}
		rowIndex[i] = r;
		columnIndex[i] = c;
		float *rowC = (*this)[c];
		const float d = 1.0f / rowC[c];
		// Column c of the matrix would become a unit vector, so its place is reused for column c
		// of the inverse: a 1 goes here, and a 0 in the other rows, before the row operation runs
		// over the full width.
		rowC[c] = 1.0f;
		for (int k = 0; k < n; k++) {
			rowC[k] *= d;
		}
		for (int l = 0; l < n; l++) {
			if (l == c) {
				continue;
			}
			float *rowL = (*this)[l];
			const float f = rowL[c];
			rowL[c] = 0.0f;
			for (int g = 0; g < n; g++) {
				rowL[g] -= f * rowC[g];
			}
		}
	}
	// the row exchanges of the pivots become column exchanges of the inverse
	for (int k = n - 1; k >= 0; k--) {
		// The exchanges are undone from last to first, because later ones were made on top of
		// earlier ones.
		if (rowIndex[k] == columnIndex[k]) {
			continue;
		}
		for (int i = 0; i < n; i++) {
			float *row = (*this)[i];
			const float t = row[rowIndex[k]];
			row[rowIndex[k]] = row[columnIndex[k]];
			row[columnIndex[k]] = t;
		}
	}
	return true;
}

// Sherman-Morrison.
bool kaMatX::Inverse_UpdateRankOne(const kaVecX &v, const kaVecX &w, float alpha) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numColumns );
	assert( w.GetSize() >= numRows );
	// With this matrix as A^-1, y is A^-1 v and z^T is w^T A^-1. Both are complete before any
	// element changes, since the correction needs the old inverse.
	kaVecX y, z;
	y.SetData(numRows, VECX_ALLOCA(numRows));
	z.SetData(numRows, VECX_ALLOCA(numRows));
	SIMDProcessor->MatX_MultiplyVecX(y, *this, v);
	SIMDProcessor->MatX_TransposeMultiplyVecX(z, *this, w);
	float dot = 0.0f;
	for (int i = 0; i < numRows; i++) {
		dot += w[i] * y[i];
	}
	const float beta = 1.0f + alpha * dot;
	// A zero beta means that A + alpha v w^T is singular; the stored inverse is still untouched
	// here.
	if (beta == 0.0f) {
		return false;
	}
	const float f = alpha / beta;
	for (int i = 0; i < numRows; i++) {
		float *row = (*this)[i];
		const float fy = f * y[i];
		for (int j = 0; j < numColumns; j++) {
			row[j] -= fy * z[j];
		}
	}
	return true;
}

bool kaMatX::Inverse_UpdateRowColumn(const kaVecX &v, const kaVecX &w, int r) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numColumns );
	assert( w.GetSize() >= numRows );
	assert( r >= 0 && r < numRows && r < numColumns );
	// Element (r, r) lies in both the row and the column, so v[r] alone carries its change.
	assert( w[r] == 0.0f );
	const int n = numRows > numColumns ? numRows : numColumns;
	kaVecX s;
	s.SetData(n, VECX_ALLOCA(n));
	s.Zero();
	s[r] = 1.0f;
	// The first update adds v to column r and the second adds w to row r. If only the second
	// fails, the first one stays applied.
	if (!Inverse_UpdateRankOne(v, s, 1.0f)) {
		return false;
	}
	return Inverse_UpdateRankOne(s, w, 1.0f);
}

// The inverse of [A 0; 0 1] is [A^-1 0; 0 1]; the new row and column are then
// added as a row-column update.
bool kaMatX::Inverse_UpdateIncrement(const kaVecX &v, const kaVecX &w) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numRows+1 );
	assert( w.GetSize() >= numColumns+1 );
	const int n = numRows;
	ChangeSize(n + 1, n + 1, true);
	(*this)[n][n] = 1.0f;
	kaVecX vt;
	vt.SetData(n + 1, VECX_ALLOCA(n + 1));
	for (int i = 0; i <= n; i++) {
		vt[i] = v[i];
	}
	// The corner already holds 1 from the extension, so only the difference to v[n] is added. On
	// failure the matrix keeps its enlarged size.
	vt[n] -= 1.0f;
	return Inverse_UpdateRowColumn(vt, w, n);
}

// Row and column r become the unit vector; the rest of the inverse is then the
// inverse of A without them.
bool kaMatX::Inverse_UpdateDecrement(const kaVecX &v, const kaVecX &w, int r) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numRows );
	assert( w.GetSize() >= numColumns );
	assert( r >= 0 && r < numRows && r < numColumns );
	const int n = numRows;
	kaVecX vt, wt;
	vt.SetData(n, VECX_ALLOCA(n));
	wt.SetData(n, VECX_ALLOCA(n));
	for (int i = 0; i < n; i++) {
		// v and w are column r and row r of A; adding their negatives clears both, and the 1 added
		// to vt[r] sets the diagonal. w[r] is ignored, as v[r] already covers that element.
		vt[i] = -v[i];
		wt[i] = -w[i];
	}
	vt[r] += 1.0f;
	wt[r] = 0.0f;
	if (!Inverse_UpdateRowColumn(vt, wt, r)) {
		return false;
	}
	RemoveRowColumn(r);
	return true;
}

void kaMatX::Inverse_Solve(kaVecX &x, const kaVecX &b) const {
	SIMDProcessor->MatX_MultiplyVecX(x, *this, b);
}

float kaMatX::DeterminantGeneric() const {
	assert( numRows == numColumns );
	const int n = numRows;
	int *index = static_cast<int *>(KA_ALLOCA16((n > 0 ? n : 1) * sizeof(int)));
	// LU_Factor overwrites its matrix, so a copy is factored. A failed factorisation means a zero
	// pivot, hence determinant 0.
	kaMatX copy;
	copy.SetData(n, n, MATX_ALLOCA(n * n));
	SIMDProcessor->Copy16(copy.mat, mat, n * n);
	float det;
	if (!copy.LU_Factor(index, &det)) {
		return 0.0f;
	}
	return det;
}

bool kaMatX::InverseSelfGeneric() {
	assert( numRows == numColumns );
	const int n = numRows;
	int *index = static_cast<int *>(KA_ALLOCA16((n > 0 ? n : 1) * sizeof(int)));
	// Factoring a copy leaves this matrix unchanged on failure and free to receive the solutions
	// while the factors are still being read.
	kaMatX lu;
	lu.SetData(n, n, MATX_ALLOCA(n * n));
	SIMDProcessor->Copy16(lu.mat, mat, n * n);
	if (!lu.LU_Factor(index, nullptr)) {
		return false;
	}
	kaVecX x, b;
	x.SetData(n, VECX_ALLOCA(n));
	b.SetData(n, VECX_ALLOCA(n));
	b.Zero();
	for (int i = 0; i < n; i++) {
		// Solving for the unit vector i yields column i of the inverse; the 1 is cleared
		// afterwards so that b holds a single 1 on the next pass.
		b[i] = 1.0f;
		lu.LU_Solve(x, b, index);
		for (int j = 0; j < n; j++) {
			(*this)[j][i] = x[j];
		}
		b[i] = 0.0f;
	}
	return true;
}
