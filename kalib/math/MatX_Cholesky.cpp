// Cholesky (A = L L^T) and LDL^T factorisations of a symmetric kaMatX in place,
// their solves, inverses and products, and the updates that change a factor when
// the factored matrix changes, in O(n^2) instead of factoring again.
#include "kalib/math/MatX.h"

namespace {

// At least one element is requested, so an empty matrix still makes a valid request. n appears
// twice in the expansion, so the argument must have no side effects.
#define FLOAT_ALLOCA( n ) ( static_cast<float *>( KA_ALLOCA16( VECX_QUAD( ( n ) > 0 ? ( n ) : 1 ) * sizeof( float ) ) ) )

// Adding d to row and column r equals adding a a^T and subtracting b b^T on the
// trailing block from r: a[r], b[r] = sqrt(1/2) (d[r] / 2 +- 1), a[j] = b[j] =
// sqrt(1/2) d[j] below.
void SplitRowColumn(const float *d, int r, int n, float *a, float *b) {
	// The products give a[r]^2 - b[r]^2 = d[r] and a[r] a[j] - b[r] b[j] = d[j], while the terms
	// between two later indices cancel. With d[r] = 4 the diagonal gets 4.5 - 0.5 = 4. Entries
	// before r are left unset, so callers must start at r.
	const float s = kaMath::SQRT_1OVER2;
	a[r] = s * (d[r] * 0.5f + 1.0f);
	b[r] = s * (d[r] * 0.5f - 1.0f);
	for (int j = r + 1; j < n; j++) {
		a[j] = b[j] = s * d[j];
	}
}

// The rank-one updates with +a a^T and -b b^T run together, column by column.
bool CholeskyRankTwo(kaMatX &L, const float *d, int r) {
	const int n = L.GetNumRows();
	float *a = FLOAT_ALLOCA(n);
	float *b = FLOAT_ALLOCA(n);
	SplitRowColumn(d, r, n, a, b);
	// The alphas are the weights the two updates still have on the remaining block. The addition
	// goes first and its weight does not turn negative, so it is the subtraction that can push a
	// pivot to zero or below.
	float alpha1 = 1.0f, alpha2 = -1.0f;
	for (int i = r; i < n; i++) {
		const float diag = L[i][i];
		const float newDiagSq1 = diag * diag + alpha1 * a[i] * a[i];
		if (newDiagSq1 <= 0.0f) {
			return false;
		}
		const float newDiagSq2 = newDiagSq1 + alpha2 * b[i] * b[i];
		if (newDiagSq2 <= 0.0f) {
			return false;
		}
		const float newDiag = kaMath::Sqrt(newDiagSq2);
		L[i][i] = newDiag;
		const float f1 = alpha1 / newDiagSq1, f2 = alpha2 / newDiagSq2;
		for (int j = i + 1; j < n; j++) {
			// Dividing by the old diagonal gives a unit-diagonal column, and the new diagonal is
			// multiplied back in at the end. The order matters: l1 needs the reduced a[j], and
			// b[j] needs l1, the column after the first update.
			const float l = L[j][i] / diag;
			a[j] -= a[i] * l;
			const float l1 = l + f1 * a[i] * a[j];
			b[j] -= l1 * b[i];
			L[j][i] = (l1 + f2 * b[i] * b[j]) * newDiag;
		}
		alpha1 = diag * diag * f1;
		alpha2 = newDiagSq1 * f2;
	}
	return true;
}

bool LDLTRankTwo(kaMatX &L, const float *d, int r) {
	const int n = L.GetNumRows();
	float *a = FLOAT_ALLOCA(n);
	float *b = FLOAT_ALLOCA(n);
	SplitRowColumn(d, r, n, a, b);
	float alpha1 = 1.0f, alpha2 = -1.0f;
	for (int i = r; i < n; i++) {
		// The stored column already has an implied unit diagonal, so no scaling by old or new
		// pivots is needed as in the Cholesky version. Negative pivots are accepted; a zero one
		// stops the update with the columns before i already changed.
		const float dOld = L[i][i];
		const float d1 = dOld + alpha1 * a[i] * a[i];
		if (d1 == 0.0f) {
			return false;
		}
		const float d2 = d1 + alpha2 * b[i] * b[i];
		if (d2 == 0.0f) {
			return false;
		}
		L[i][i] = d2;
		const float f1 = alpha1 / d1, f2 = alpha2 / d2;
		for (int j = i + 1; j < n; j++) {
			const float l = L[j][i];
			a[j] -= a[i] * l;
			const float l1 = l + f1 * a[i] * a[j];
			b[j] -= l1 * b[i];
			L[j][i] = l1 + f2 * b[i] * b[j];
		}
		alpha1 = f1 * dOld;
		alpha2 = d1 * f2;
	}
	return true;
}

// Adding -v + e_r to row and column r (v being row r of A) turns them into the
// unit vector, which decouples them from the rest of the factor; they are then
// removed. Nothing is removed when the update fails.
template <class RowColumnUpdate>
bool RemoveByDecoupling(kaMatX &m, const kaVecX &v, int r, RowColumnUpdate update) {
	assert( m.GetNumRows() == m.GetNumColumns() );
	assert( v.GetSize() >= m.GetNumRows() );
	assert( r >= 0 && r < m.GetNumRows() );
	const int n = m.GetNumRows();
	kaVecX u;
	u.SetData(n, FLOAT_ALLOCA(n));
	for (int i = 0; i < n; i++) {
		u[i] = -v[i];
	}
	// With v = (4, 2) and r = 0, u is (-3, -2), and adding it to row and column 0 leaves (1, 0).
	u[r] += 1.0f;
	if (!update(u)) {
		return false;
	}
	m.RemoveRowColumn(r);
	return true;
}

// L x = b from the top, dividing by the diagonal unless it is the unit one.
void ForwardSubstitute(const kaMatX &L, kaVecX &x, const kaVecX &b, bool unitDiagonal) {
	assert( L.GetNumRows() == L.GetNumColumns() );
	assert( x.GetSize() >= L.GetNumRows() && b.GetSize() >= L.GetNumRows() );
	for (int i = 0; i < L.GetNumRows(); i++) {
		const float *rowI = L[i];
		// b[i] is read before x[i] is written and not needed afterwards, so x and b may be the
		// same vector.
		float sum = b[i];
		for (int k = 0; k < i; k++) {
			sum -= rowI[k] * x[k];
		}
		x[i] = unitDiagonal ? sum : sum / rowI[i];
	}
}

}  // namespace

// Works row by row on the lower triangle; elements right of the diagonal are neither read nor
// written. [4 2; 2 5] gives the rows (2) and (1, 2). On false the rows above the failing one
// already hold factor values, so the input is partly overwritten.
bool kaMatX::Cholesky_Factor() {
	assert( numRows == numColumns );
	const int n = numRows;
	float *invDiag = FLOAT_ALLOCA(n);
	for (int i = 0; i < n; i++) {
		float *rowI = (*this)[i];
		for (int j = 0; j < i; j++) {
			const float *rowJ = (*this)[j];
			float sum = rowI[j];
			for (int k = 0; k < j; k++) {
				sum -= rowI[k] * rowJ[k];
			}
			rowI[j] = sum * invDiag[j];
		}
		float sum = rowI[i];
		for (int k = 0; k < i; k++) {
			sum -= rowI[k] * rowI[k];
		}
		if (sum <= 0.0f) {
			return false;
		}
		// Later rows divide by this diagonal, so its inverse is kept, and multiplying sum by it
		// gives the root itself without computing a second one.
		invDiag[i] = kaMath::InvSqrt(sum);
		rowI[i] = sum * invDiag[i];
	}
	return true;
}

// Turns the factor of A into that of A + alpha v v^T, with the elements of v before offset treated
// as zero. v is copied because the loop reduces it column by column. On false the columns from
// offset up to the failing one are already new.
bool kaMatX::Cholesky_UpdateRankOne(const kaVecX &v, float alpha, int offset) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numRows );
	assert( offset >= 0 && offset < numRows );
	const int n = numRows;
	float *y = FLOAT_ALLOCA(n);
	for (int i = 0; i < n; i++) {
		y[i] = v[i];
	}
	for (int i = offset; i < n; i++) {
		const float diag = (*this)[i][i];
		const float p = y[i];
		const float newDiagSq = diag * diag + alpha * p * p;
		if (newDiagSq <= 0.0f) {
			return false;
		}
		const float newDiag = kaMath::Sqrt(newDiagSq);
		(*this)[i][i] = newDiag;
		const float f = alpha / newDiagSq;
		for (int j = i + 1; j < n; j++) {
			float &lji = (*this)[j][i];
			const float l = lji / diag;
			y[j] -= p * l;
			lji = (l + p * f * y[j]) * newDiag;
		}
		// What is left of the update acts on the remaining block with a smaller or larger weight.
		// With diag = 4, p = 3 and alpha = 1 the new diagonal is 5 and the next alpha is 16 / 25 =
		// 0.64.
		alpha = diag * diag * f;
	}
	return true;
}

// Adds v to row and column r of the factored matrix, v[r] counting once on the diagonal. Rows
// above r keep their values, row r is solved again left of its diagonal, and the block from r on
// is corrected by a rank-two update.
bool kaMatX::Cholesky_UpdateRowColumn(const kaVecX &v, int r) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numRows );
	assert( r >= 0 && r < numRows );
	const int n = numRows;
	kaMatX &L = *this;
	if (r == 0) {
		if (n == 1) {
			const float sq = v[0] + L[0][0] * L[0][0];
			if (sq <= 0.0f) {
				return false;
			}
			L[0][0] = kaMath::Sqrt(sq);
			return true;
		}
		return CholeskyRankTwo(L, v.ToFloatPtr(), 0);
	}
	// row r of A from the factor, reading the lower triangle only
	float *c = FLOAT_ALLOCA(n);
	// This must finish before rowR is overwritten, since both the solve and delta are measured
	// against the old row.
	for (int i = 0; i < n; i++) {
		const int last = i < r ? i : r;
		float sum = 0.0f;
		for (int k = 0; k <= last; k++) {
			sum += L[r][k] * L[i][k];
		}
		c[i] = sum;
	}
	float *rowR = L[r];
	for (int j = 0; j < r; j++) {
		float sum = c[j] + v[j];
		for (int k = 0; k < j; k++) {
			sum -= rowR[k] * L[j][k];
		}
		rowR[j] = sum / L[j][j];
	}
	// With no rows below r only the diagonal element is left to find, so the rank-two update is
	// not needed.
	if (r == n - 1) {
		float d = c[r] + v[r];
		for (int k = 0; k < r; k++) {
			d -= rowR[k] * rowR[k];
		}
		if (d <= 0.0f) {
			return false;
		}
		rowR[r] = kaMath::Sqrt(d);
		return true;
	}
	// what the trailing part still misses of the new row r
	float *delta = FLOAT_ALLOCA(n);
	for (int i = 0; i < r; i++) {
		delta[i] = 0.0f;
	}
	for (int i = r; i < n; i++) {
		float s = 0.0f;
		for (int k = 0; k <= r; k++) {
			s += rowR[k] * L[i][k];
		}
		// The target is c[i] + v[i], and s is what the factor gives now, with a new row r but the
		// old diagonal and column r. The difference is what the rank-two update has to add.
		delta[i] = v[i] - (s - c[i]);
	}
	return CholeskyRankTwo(L, delta, r);
}

// v[0] to v[n - 1] form the new row and v[n] is the new diagonal element. The matrix has already
// grown when false is returned.
bool kaMatX::Cholesky_UpdateIncrement(const kaVecX &v) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numRows+1 );
	const int n = numRows;
	ChangeSize(n + 1, n + 1, false);
	float *last = (*this)[n];
	float d = v[n];
	for (int i = 0; i < n; i++) {
		const float *rowI = (*this)[i];
		float sum = v[i];
		for (int k = 0; k < i; k++) {
			sum -= rowI[k] * last[k];
		}
		// The forward solve for the new row and the remainder for its diagonal advance together.
		// Growing the factor (2) of [4] by v = (2, 5) gives last[0] = 1 and last[1] = sqrt(5 - 1)
		// = 2.
		last[i] = sum / rowI[i];
		d -= last[i] * last[i];
	}
	if (d <= 0.0f) {
		return false;
	}
	last[n] = kaMath::Sqrt(d);
	return true;
}

// A false return keeps the size, but the row update may already have changed part of the factor.
bool kaMatX::Cholesky_UpdateDecrement(const kaVecX &v, int r) {
	return RemoveByDecoupling(*this, v, r, [this, r](const kaVecX &u) { return Cholesky_UpdateRowColumn(u, r); });
}

void kaMatX::Cholesky_Solve(kaVecX &x, const kaVecX &b) const {
	ForwardSubstitute(*this, x, b, false);
	const int n = numRows;
	for (int i = n - 1; i >= 0; i--) {
		// This pass solves with L^T, read as column i of the lower triangle because the
		// factorisation does not fill the upper one.
		float sum = x[i];
		for (int k = i + 1; k < n; k++) {
			sum -= (*this)[k][i] * x[k];
		}
		x[i] = sum / (*this)[i][i];
	}
}

void kaMatX::Cholesky_Inverse(kaMatX &inv) const {
	assert( numRows == numColumns );
	InverseByColumns(numRows, numRows, inv, [this](kaVecX &x, const kaVecX &b) { Cholesky_Solve(x, b); });
}

void kaMatX::Cholesky_MultiplyFactors(kaMatX &m) const {
	assert( numRows == numColumns );
	const int n = numRows;
	m.SetSize(n, n);
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			// L is zero right of its diagonal, so the product ends at the smaller index; the
			// stored upper triangle is not part of L. m is written while the factor is still being
			// read and must be another matrix.
			const int last = i < j ? i : j;
			float sum = 0.0f;
			for (int k = 0; k <= last; k++) {
				sum += (*this)[i][k] * (*this)[j][k];
			}
			m[i][j] = sum;
		}
	}
}

bool kaMatX::IsSymmetricPositiveDefinite(float epsilon) const {
	// Symmetry is tested first because the factorisation reads the lower triangle alone and would
	// not notice a different upper one. It then runs on a copy, so this matrix keeps its values.
	if (!IsSymmetric(epsilon)) {
		return false;
	}
	const int n = numRows;
	kaMatX copy;
	copy.SetData(n, n, FLOAT_ALLOCA(n * n));
	SIMDProcessor->Copy16(copy.mat, mat, n * n);
	return copy.Cholesky_Factor();
}

// Works column by column, leaving D on the diagonal and L below it with its unit diagonal implied.
// [4 2; 2 5] becomes D = (4, 4) with L[1][0] = 0.5. Pivots may be negative; a zero one stops with
// earlier columns already overwritten.
bool kaMatX::LDLT_Factor() {
	assert( numRows == numColumns );
	const int n = numRows;
	float *y = FLOAT_ALLOCA(n);
	for (int i = 0; i < n; i++) {
		float *rowI = (*this)[i];
		float d = rowI[i];
		for (int k = 0; k < i; k++) {
			// y[k] holds L[i][k] D[k], computed once here and reused for the rows below.
			y[k] = rowI[k] * (*this)[k][k];
			d -= rowI[k] * y[k];
		}
		if (d == 0.0f) {
			return false;
		}
		rowI[i] = d;
		const float invD = 1.0f / d;
		for (int j = i + 1; j < n; j++) {
			float *rowJ = (*this)[j];
			float sum = rowJ[i];
			for (int k = 0; k < i; k++) {
				sum -= rowJ[k] * y[k];
			}
			rowJ[i] = sum * invD;
		}
	}
	return true;
}

bool kaMatX::LDLT_UpdateRankOne(const kaVecX &v, float alpha, int offset) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numRows );
	assert( offset >= 0 && offset < numRows );
	const int n = numRows;
	float *y = FLOAT_ALLOCA(n);
	for (int i = 0; i < n; i++) {
		y[i] = v[i];
	}
	for (int i = offset; i < n; i++) {
		const float p = y[i];
		const float dOld = (*this)[i][i];
		const float d = dOld + alpha * p * p;
		if (d == 0.0f) {
			return false;
		}
		(*this)[i][i] = d;
		const float beta = alpha / d;
		for (int j = i + 1; j < n; j++) {
			float &lji = (*this)[j][i];
			const float l = lji;
			y[j] -= p * l;
			lji = l + p * beta * y[j];
		}
		// With dOld = 4, p = 2 and alpha = 1 the pivot becomes 8 and the weight for the rest drops
		// to 4 / 8 = 0.5.
		alpha = dOld * beta;
	}
	return true;
}

bool kaMatX::LDLT_UpdateRowColumn(const kaVecX &v, int r) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numRows );
	assert( r >= 0 && r < numRows );
	const int n = numRows;
	kaMatX &L = *this;
	if (r == 0) {
		if (n == 1) {
			const float d = v[0] + L[0][0];
			if (d == 0.0f) {
				return false;
			}
			L[0][0] = d;
			return true;
		}
		return LDLTRankTwo(L, v.ToFloatPtr(), 0);
	}
	float *rowR = L[r];
	float *y = FLOAT_ALLOCA(n);
	for (int k = 0; k < r; k++) {
		y[k] = rowR[k] * L[k][k];
	}
	// row r of A from the factor, reading the lower triangle only
	float *c = FLOAT_ALLOCA(n);
	for (int i = 0; i < n; i++) {
		const int last = i < r ? i : r;
		// The term that meets the implied unit diagonal is added separately, because the stored
		// diagonal holds D and not 1.
		float sum = i < r ? rowR[i] * L[i][i] : (i == r ? L[r][r] : L[i][r] * L[r][r]);
		for (int k = 0; k < last; k++) {
			sum += L[i][k] * y[k];
		}
		c[i] = sum;
	}
	// the new row left of the diagonal, y becoming L[r][k] D[k] of it
	for (int j = 0; j < r; j++) {
		float sum = c[j] + v[j];
		for (int k = 0; k < j; k++) {
			sum -= L[j][k] * y[k];
		}
		// The value before the division is the product with D that the later columns, the diagonal
		// and delta need.
		y[j] = sum;
		rowR[j] = sum / L[j][j];
	}
	if (r == n - 1) {
		float d = c[r] + v[r];
		for (int k = 0; k < r; k++) {
			d -= rowR[k] * y[k];
		}
		if (d == 0.0f) {
			return false;
		}
		rowR[r] = d;
		return true;
	}
	float *delta = FLOAT_ALLOCA(n);
	for (int i = 0; i < r; i++) {
		delta[i] = 0.0f;
	}
	for (int i = r; i < n; i++) {
		float s = i == r ? L[r][r] : L[i][r] * L[r][r];
		for (int k = 0; k < r; k++) {
			s += L[i][k] * y[k];
		}
		delta[i] = v[i] - (s - c[i]);
	}
	return LDLTRankTwo(L, delta, r);
}

bool kaMatX::LDLT_UpdateIncrement(const kaVecX &v) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numRows+1 );
	const int n = numRows;
	ChangeSize(n + 1, n + 1, false);
	float *y = FLOAT_ALLOCA(n);
	float *last = (*this)[n];
	for (int i = 0; i < n; i++) {
		const float *rowI = (*this)[i];
		float sum = v[i];
		for (int k = 0; k < i; k++) {
			sum -= rowI[k] * y[k];
		}
		// y solves L y = v and equals D times the new row, so the division by D waits until the
		// substitution is done.
		y[i] = sum;
	}
	float d = v[n];
	for (int i = 0; i < n; i++) {
		last[i] = y[i] / (*this)[i][i];
		d -= last[i] * y[i];
	}
	if (d == 0.0f) {
		return false;
	}
	last[n] = d;
	return true;
}

bool kaMatX::LDLT_UpdateDecrement(const kaVecX &v, int r) {
	return RemoveByDecoupling(*this, v, r, [this, r](const kaVecX &u) { return LDLT_UpdateRowColumn(u, r); });
}

void kaMatX::LDLT_Solve(kaVecX &x, const kaVecX &b) const {
	ForwardSubstitute(*this, x, b, true);
	const int n = numRows;
	// D is divided out between the two triangular solves. The backward one starts at n - 2 because
	// the last unknown is then final, its diagonal being one.
	for (int i = 0; i < n; i++) {
		x[i] /= (*this)[i][i];
	}
	for (int i = n - 2; i >= 0; i--) {
		float sum = x[i];
		for (int k = i + 1; k < n; k++) {
			sum -= (*this)[k][i] * x[k];
		}
		x[i] = sum;
	}
}

void kaMatX::LDLT_Inverse(kaMatX &inv) const {
	assert( numRows == numColumns );
	InverseByColumns(numRows, numRows, inv, [this](kaVecX &x, const kaVecX &b) { LDLT_Solve(x, b); });
}

void kaMatX::LDLT_UnpackFactors(kaMatX &L, kaMatX &D) const {
	assert( numRows == numColumns );
	const int n = numRows;
	// Both outputs are cleared before the factor is read, so they must differ from this matrix and
	// from each other.
	L.Zero(n, n);
	D.Zero(n, n);
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < i; j++) {
			L[i][j] = (*this)[i][j];
		}
		L[i][i] = 1.0f;
		D[i][i] = (*this)[i][i];
	}
}

void kaMatX::LDLT_MultiplyFactors(kaMatX &m) const {
	assert( numRows == numColumns );
	const int n = numRows;
	const kaMatX &L = *this;
	float *y = FLOAT_ALLOCA(n);
	m.SetSize(n, n);
	for (int i = 0; i < n; i++) {
		for (int k = 0; k < i; k++) {
			y[k] = L[i][k] * L[k][k];
		}
		for (int j = 0; j < n; j++) {
			// As the stored diagonal is D, the term with the unit element of L is formed apart and
			// the loop adds those with k < last. m must be another matrix.
			float sum = j < i ? L[i][j] * L[j][j] : (j == i ? L[i][i] : L[j][i] * L[i][i]);
			const int last = i < j ? i : j;
			for (int k = 0; k < last; k++) {
				sum += L[j][k] * y[k];
			}
			m[i][j] = sum;
		}
	}
}
