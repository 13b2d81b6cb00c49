// LU factorisation with partial pivoting of kaMatX, its solve, inverse, unpacking,
// product and the updates that change the factors without factoring again.
#include <cmath>
#include <utility>

#include "kalib/math/MatX.h"

namespace {

// A stack array of n doubles (at least one).
#define DOUBLE_ALLOCA( n ) ( static_cast<double *>( KA_ALLOCA16( ( ( n ) > 0 ? ( n ) : 1 ) * sizeof( double ) ) ) )

}  // namespace

// Factors in place: U on and above the diagonal, the multipliers of L below it, with L's unit
// diagonal implied. Factor row i holds input row index[i]. [0 2; 4 0] gives rows [4 0; 0 2], index
// {1, 0} and determinant -1 * 4 * 2 = -8. On false the matrix and index may be partly changed and
// det is not written.
bool kaMatX::LU_Factor(int *index, float *det) {
	if (index) {
		for (int i = 0; i < numRows; i++) {
			index[i] = i;
		}
	}
	double sign = 1.0;
	const int k = numRows < numColumns ? numRows : numColumns;
	for (int i = 0; i < k; i++) {
		int pivot = i;
		double largest = std::fabs(double((*this)[i][i]));
		// Rows are exchanged only when index can record it; without index a zero on the diagonal
		// ends the factorisation even if a row below could supply a pivot.
		if (index) {
			for (int p = i + 1; p < numRows; p++) {
				const double a = std::fabs(double((*this)[p][i]));
				if (a > largest) {
					largest = a;
					pivot = p;
				}
			}
		}
		if (largest == 0.0) {
			return false;
		}
		if (pivot != i) {
			std::swap(index[i], index[pivot]);
			sign = -sign;
			SwapRows(i, pivot);
		}
		const float *rowI = (*this)[i];
		const float invPivot = 1.0f / rowI[i];
		for (int p = i + 1; p < numRows; p++) {
			(*this)[p][i] *= invPivot;
		}
		// After the last pivot there is either no row below or no column to the right, so nothing
		// is left to update.
		if (i < k - 1) {
			for (int p = i + 1; p < numRows; p++) {
				float *rowP = (*this)[p];
				const double l = rowP[i];
				for (int q = i + 1; q < numColumns; q++) {
					rowP[q] = float(double(rowP[q]) - l * double(rowI[q]));
				}
			}
		}
	}
	if (det) {
		double d = sign;
		for (int i = 0; i < k; i++) {
			d *= double((*this)[i][i]);
		}
		*det = float(d);
	}
	return true;
}

void kaMatX::LU_Solve(kaVecX &x, const kaVecX &b, const int *index) const {
	assert( x.GetSize() == numColumns && b.GetSize() == numRows );
	for (int i = 0; i < numRows; i++) {
		const float *row = (*this)[i];
		// Forward substitution with L, whose diagonal is 1, so nothing is divided. With an index,
		// x and b must be separate vectors: b[index[i]] may be read after x at that position was
		// written.
		double s = index ? b[index[i]] : b[i];
		for (int j = 0; j < i; j++) {
			s -= double(row[j] * x[j]);
		}
		x[i] = float(s);
	}
	for (int i = numRows - 1; i >= 0; i--) {
		const float *row = (*this)[i];
		// Back substitution with U runs upwards in x itself, each step using the elements already
		// solved below it. A zero pivot would be divided by here, so the factors must come from a
		// successful LU_Factor or update.
		double s = x[i];
		for (int j = i + 1; j < numRows; j++) {
			s -= double(row[j] * x[j]);
		}
		x[i] = float(s / row[i]);
	}
}

void kaMatX::LU_Inverse(kaMatX &inv, const int *index) const {
	// The solver must get the index that belongs to these factors, or null if they were made
	// without one.
	InverseByColumns(numRows, numColumns, inv, [this, index](kaVecX &x, const kaVecX &b) { LU_Solve(x, b, index); });
}

void kaMatX::LU_UnpackFactors(kaMatX &L, kaMatX &U) const {
	// L and U must be other matrices than this one, as they are cleared before the factors are
	// read. L times U gives the rows in factor order; the index is not applied.
	L.Zero(numRows, numColumns);
	U.Zero(numRows, numColumns);
	for (int i = 0; i < numRows; i++) {
		const float *row = (*this)[i];
		for (int j = 0; j < i && j < numColumns; j++) {
			L[i][j] = row[j];
		}
		if (i < numColumns) {
			L[i][i] = 1.0f;
		}
		for (int j = i; j < numColumns; j++) {
			U[i][j] = row[j];
		}
	}
}

void kaMatX::LU_MultiplyFactors(kaMatX &m, const int *index) const {
	m.SetSize(numRows, numColumns);
	for (int r = 0; r < numRows; r++) {
		// Writing to row index[r] undoes the pivoting, so m gets the input's row order. m must not
		// be this matrix, whose factors are still needed.
		float *target = m[index ? index[r] : r];
		const float *lrow = (*this)[r];
		if (r == 0) {
			for (int c = 0; c < numColumns; c++) {
				target[c] = lrow[c];
			}
			continue;
		}
		for (int c = 0; c < numColumns; c++) {
			// For c >= r the implied 1 on L's diagonal contributes U[r][c] itself. The remaining
			// terms stop at column r - 1 of L or at row c of U, whichever comes first.
			double sum = c >= r ? lrow[c] : 0.0f;
			const int last = r - 1 < c ? r - 1 : c;
			for (int j = 0; j <= last; j++) {
				sum += double(lrow[j] * (*this)[j][c]);
			}
			target[c] = float(sum);
		}
	}
}

// Bennett's algorithm: the factors of A + y z^T, one row and column at a time.
bool kaMatX::LU_UpdateRankOne(const kaVecX &v, const kaVecX &w, float alpha, int *index) {
	assert( v.GetSize() >= numColumns );
	assert( w.GetSize() >= numRows );
	double *y = DOUBLE_ALLOCA(numRows);
	double *z = DOUBLE_ALLOCA(numColumns);
	for (int i = 0; i < numRows; i++) {
		// v is in input order and the factors are in pivoted order, so y is permuted through
		// index. The index itself stays as it is, since this update does no pivoting.
		y[i] = double(alpha) * v[index ? index[i] : i];
	}
	for (int i = 0; i < numColumns; i++) {
		z[i] = w[i];
	}
	const int k = numRows < numColumns ? numRows : numColumns;
	for (int i = 0; i < k; i++) {
		float *rowI = (*this)[i];
		// For the factors of the 2 x 2 identity with v = w = (1, 1) and alpha 1, the first pivot
		// is 2 and beta 0.5; U[0][1] becomes 1, L[1][0] 0.5 and the second pivot 1 + 1 * 0.5 =
		// 1.5, the factors of [2 1; 1 2]. A zero pivot stops the update with the earlier rows and
		// columns already changed.
		const double d = rowI[i] + y[i] * z[i];
		if (d == 0.0) {
			return false;
		}
		rowI[i] = float(d);
		const double beta = z[i] / d;
		for (int j = i + 1; j < numColumns; j++) {
			const double u = rowI[j] + y[i] * z[j];
			rowI[j] = float(u);
			z[j] -= beta * u;
		}
		for (int j = i + 1; j < numRows; j++) {
			float *rowJ = (*this)[j];
			// y[j] must be reduced with the old multiplier before that multiplier is replaced
			// using the new y[j].
			y[j] -= y[i] * rowJ[i];
			rowJ[i] = float(rowJ[i] + beta * y[j]);
		}
	}
	return true;
}

// Two simultaneous rank-one updates: v e_r^T and e_b w^T, b being the factor row
// that holds row r of the input.
bool kaMatX::LU_UpdateRowColumn(const kaVecX &v, const kaVecX &w, int r, int *index) {
	assert( v.GetSize() >= numColumns );
	assert( w.GetSize() >= numRows );
	assert( r >= 0 && r < numColumns && r < numRows );
	assert( w[r] == 0.0f );
	double *y0 = DOUBLE_ALLOCA(numRows);
	double *z0 = DOUBLE_ALLOCA(numRows);
	double *y1 = DOUBLE_ALLOCA(numColumns);
	double *z1 = DOUBLE_ALLOCA(numColumns);
	// Without an index, factor row r is input row r, so b starts there.
	int b = r;
	for (int i = 0; i < numRows; i++) {
		y0[i] = v[index ? index[i] : i];
		if (index && index[i] == r) {
			b = i;
		}
	}
	for (int i = 0; i < numRows; i++) {
		z0[i] = i == b ? 1.0 : 0.0;
	}
	for (int i = 0; i < numColumns; i++) {
		y1[i] = i == r ? 1.0 : 0.0;
		z1[i] = w[i];
	}
	const int first = r < b ? r : b;
	// the rows above the first changed one only pass the updates on
	for (int l = 0; l < first; l++) {
		float *rowL = (*this)[l];
		// Here y1[l] and z0[l] are both zero, so the pivot rowL[l] keeps its value and only column
		// r of this row changes.
		rowL[r] = float(rowL[r] + y0[l]);
		const double g = z1[l] / rowL[l];
		for (int j = l + 1; j < numColumns; j++) {
			z1[j] -= g * rowL[j];
		}
		// y0 needs the old multipliers, so row b's multiplier takes its g only after this loop.
		for (int j = l + 1; j < numRows; j++) {
			y0[j] -= y0[l] * (*this)[j][l];
		}
		(*this)[b][l] = float((*this)[b][l] + g);
	}
	const int k = numRows < numColumns ? numRows : numColumns;
	for (int i = first; i < k; i++) {
		float *rowI = (*this)[i];
		// d1 is the pivot after the column update and d2 after both. p1 and p2 divide by them, so
		// both must be nonzero; on false the factors are partly updated.
		const double d1 = rowI[i] + y0[i] * y1[i];
		if (d1 == 0.0) {
			return false;
		}
		const double d2 = d1 + z0[i] * z1[i];
		if (d2 == 0.0) {
			return false;
		}
		rowI[i] = float(d2);
		const double p1 = y1[i] / d1, p2 = z1[i] / d2;
		for (int j = i + 1; j < numColumns; j++) {
			double c = rowI[j] + y0[i] * y1[j];
			y1[j] -= p1 * c;
			c += z0[i] * z1[j];
			z1[j] -= p2 * c;
			rowI[j] = float(c);
		}
		for (int j = i + 1; j < numRows; j++) {
			float *rowJ = (*this)[j];
			// The order matters: y0 uses the old multiplier, z0 the one after the first update,
			// and the stored value includes both.
			y0[j] -= y0[i] * rowJ[i];
			const double c = rowJ[i] + p1 * y0[j];
			z0[j] -= z0[i] * c;
			rowJ[i] = float(c + p2 * z0[j]);
		}
	}
	return true;
}

bool kaMatX::LU_UpdateIncrement(const kaVecX &v, const kaVecX &w, int *index) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numRows+1 );
	assert( w.GetSize() >= numColumns+1 );
	const int n = numRows;
	ChangeSize(n + 1, n + 1, true);
	// The new row of L solves l U = w against the old U. For the factor [2] with w[0] = 6 and v =
	// (4, 5), l is 3, the new column of U starts with 4, and the corner is 5 - 3 * 4 = -7.
	float *last = (*this)[n];
	for (int i = 0; i < n; i++) {
		double s = w[i];
		for (int j = 0; j < i; j++) {
			s -= double(last[j] * (*this)[j][i]);
		}
		last[i] = float(s / (*this)[i][i]);
	}
	if (index) {
		// The new row is not pivoted and stays last, so index needs room for n + 1 entries.
		index[n] = n;
	}
	for (int i = 0; i <= n; i++) {
		const float *row = (*this)[i];
		double s = v[index ? index[i] : i];
		for (int j = 0; j < i; j++) {
			s -= double(row[j] * (*this)[j][n]);
		}
		(*this)[i][n] = float(s);
	}
	return true;
}

// Row and column r become the unit vector, which decouples them from the rest of
// the factors, and are then removed.
bool kaMatX::LU_UpdateDecrement(const kaVecX &v, const kaVecX &w, const kaVecX &u, int r, int *index) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numColumns );
	assert( w.GetSize() >= numRows );
	assert( r >= 0 && r < numRows && r < numColumns );
	const int n = numRows;
	kaVecX vt, wt;
	vt.SetData(n, VECX_ALLOCA(n));
	wt.SetData(n, VECX_ALLOCA(n));
	if (!index) {
		for (int i = 0; i < n; i++) {
			vt[i] = -v[i];
			wt[i] = -w[i];
		}
		vt[r] += 1.0f;
		wt[r] = 0.0f;
		if (!LU_UpdateRowColumn(vt, wt, r, nullptr)) {
			return false;
		}
		RemoveRowColumn(r);
		return true;
	}
	assert( u.GetSize() >= numColumns );
	// p is the factor row that holds input row r. With an index, u must be input row index[r] as
	// index stands on entry.
	int p = 0;
	for (int i = 0; i < n; i++) {
		if (index[i] == r) {
			p = i;
			break;
		}
	}
	for (int i = 0; i < n; i++) {
		vt[i] = -v[i];
		wt[i] = -u[i];
	}
	// the factor row that holds row r of the input moves to position r: the
	// factors then describe the input with rows r and index[r] exchanged
	if (p != r) {
		std::swap(vt[index[r]], vt[index[p]]);
		std::swap(index[r], index[p]);
	}
	vt[r] += 1.0f;
	wt[r] = 0.0f;
	if (!LU_UpdateRowColumn(vt, wt, r, index)) {
		return false;
	}
	if (p != r) {
		// and the exchanged row gets its own values back
		for (int i = 0; i < n; i++) {
			vt[i] = 0.0f;
			wt[i] = u[i] - w[i];
		}
		// After the exchange index[p] names the input row whose place still holds the values of
		// row r; adding u - w turns them into its own. What this leaves in column r goes away with
		// that column.
		vt[index[p]] = 1.0f;
		if (!LU_UpdateRankOne(vt, wt, 1.0f, index)) {
			return false;
		}
	}
	for (int i = r; i < n - 1; i++) {
		index[i] = index[i + 1];
	}
	// Input rows above r move down by one number. With r = 1, index {2, 0, 1} becomes {2, 1, 0} by
	// the exchange, {2, 0} without entry r, and {1, 0} here.
	for (int i = 0; i < n - 1; i++) {
		if (index[i] > r) {
			index[i]--;
		}
	}
	RemoveRowColumn(r);
	return true;
}
