// QR factorisation of a square kaMatX by Householder reflections in compact form,
// its solves, inverse, unpacking and product, and the Givens-rotation updates of an
// explicit Q R pair.
#include <cmath>

#include "kalib/math/MatX.h"

namespace {

// Asks for at least one element even when n is zero. The argument is expanded twice, so it must
// have no side effects.
#define QR_ALLOCA( n ) VECX_ALLOCA( ( n ) > 0 ? ( n ) : 1 )

}  // namespace

bool kaMatX::QR_Factor(kaVecX &c, kaVecX &d) {
	assert( numRows == numColumns );
	assert( c.GetSize() >= numRows && d.GetSize() >= numRows );
	const int n = numRows;
	if (n == 0) {
		return true;
	}
	kaMatX &m = *this;
	// A singular matrix is still factored to the end; the flag only decides the return value.
	bool singular = false;
	for (int k = 0; k < n - 1; k++) {
		double scale = 0.0;
		for (int i = k; i < n; i++) {
			scale = std::fmax(scale, std::fabs(double(m[i][k])));
		}
		if (scale == 0.0) {
			// a zero column: its reflection is the identity
			singular = true;
			// The zero in c marks a skipped reflection. The solve and the unpacking test for it
			// before they divide by c.
			c[k] = d[k] = 0.0f;
			continue;
		}
		const double invScale = 1.0 / scale;
		double sum = 0.0;
		for (int i = k; i < n; i++) {
			m[i][k] = float(m[i][k] * invScale);
			sum += double(m[i][k]) * m[i][k];
		}
		float sigma = kaMath::Sqrt(float(sum));
		// sigma takes the sign of the diagonal element, so the addition below cannot cancel.
		if (m[k][k] < 0.0f) {
			sigma = -sigma;
		}
		m[k][k] += sigma;
		// c[k] is half the squared length of the reflection vector now stored in column k, and
		// d[k] is the diagonal of R, which has no room in the matrix. For a column (3, 4): scaled
		// to (0.75, 1), sigma is 1.25, the vector (2, 1), c = 1.25 * 2 = 2.5 and d = -4 * 1.25 =
		// -5.
		c[k] = sigma * m[k][k];
		d[k] = float(-scale * sigma);
		for (int j = k + 1; j < n; j++) {
			double s = 0.0;
			for (int i = k; i < n; i++) {
				s += double(m[i][k] * m[i][j]);
			}
			const float tau = float(s / c[k]);
			for (int i = k; i < n; i++) {
				m[i][j] -= tau * m[i][k];
			}
		}
	}
	// The last column has a single element left and needs no reflection, so c[n - 1] is never
	// written.
	d[n - 1] = m[n - 1][n - 1];
	if (d[n - 1] == 0.0f) {
		singular = true;
	}
	return !singular;
}

void kaMatX::QR_Solve(kaVecX &x, const kaVecX &b, const kaVecX &c, const kaVecX &d) const {
	assert( x.GetSize() >= numRows && b.GetSize() >= numRows );
	assert( c.GetSize() >= numRows && d.GetSize() >= numRows );
	const int n = numRows;
	const kaMatX &m = *this;
	// b is copied first and not read again, so x may be the same vector.
	for (int i = 0; i < n; i++) {
		x[i] = b[i];
	}
	// Q^T b
	for (int j = 0; j < n - 1; j++) {
		if (c[j] == 0.0f) {
			continue;
		}
		double s = 0.0;
		for (int i = j; i < n; i++) {
			s += double(m[i][j] * x[i]);
		}
		const float tau = float(s / c[j]);
		for (int i = j; i < n; i++) {
			x[i] -= tau * m[i][j];
		}
	}
	for (int i = n - 1; i >= 0; i--) {
		double s = x[i];
		for (int j = i + 1; j < n; j++) {
			s -= double(m[i][j] * x[j]);
		}
		// The diagonal of R comes from d, because the matrix keeps the reflection vectors there. d
		// must have no zero, which is what a true result of QR_Factor tells.
		x[i] = float(s / d[i]);
	}
}

void kaMatX::QR_Solve(kaVecX &x, const kaVecX &b, const kaMatX &R) const {
	assert( numRows == numColumns );
	const int n = numRows;
	// Here this matrix is an explicit Q, as the QR_Update methods keep it, so its transpose
	// replaces the reflections and R supplies its own diagonal.
	SIMDProcessor->MatX_TransposeMultiplyVecX(x, *this, b);
	for (int i = n - 1; i >= 0; i--) {
		double s = x[i];
		for (int j = i + 1; j < n; j++) {
			s -= double(R[i][j] * x[j]);
		}
		x[i] = float(s / R[i][i]);
	}
}

void kaMatX::QR_Inverse(kaMatX &inv, const kaVecX &c, const kaVecX &d) const {
	assert( numRows == numColumns );
	InverseByColumns(numRows, numColumns, inv, [&](kaVecX &x, const kaVecX &b) { QR_Solve(x, b, c, d); });
}

void kaMatX::QR_UnpackFactors(kaMatX &Q, kaMatX &R, const kaVecX &c, const kaVecX &d) const {
	const kaMatX &m = *this;
	Q.Identity(numRows, numColumns);
	for (int k = 0; k < numColumns - 1; k++) {
		if (c[k] == 0.0f) {
			continue;
		}
		// Q starts as the identity and each reflection is multiplied on from the right, which
		// changes every row l separately. Taking k upwards gives Q = H0 H1 ..., so that Q R is the
		// factored matrix.
		for (int l = 0; l < numRows; l++) {
			float *q = Q[l];
			double s = 0.0;
			for (int i = k; i < numRows; i++) {
				s += double(q[i] * m[i][k]);
			}
			const float t = float(s / c[k]);
			for (int i = k; i < numRows; i++) {
				q[i] -= t * m[i][k];
			}
		}
	}
	R.Zero(numRows, numColumns);
	for (int i = 0; i < numRows; i++) {
		R[i][i] = d[i];
		for (int j = i + 1; j < numColumns; j++) {
			R[i][j] = m[i][j];
		}
	}
}

// Q R, like the products of the other factorisations.
void kaMatX::QR_MultiplyFactors(kaMatX &m, const kaVecX &c, const kaVecX &d) const {
	kaMatX Q, R;
	QR_UnpackFactors(Q, R, c, d);
	m.SetSize(numRows, numColumns);
	for (int i = 0; i < numRows; i++) {
		for (int j = 0; j < numColumns; j++) {
			double s = 0.0;
			// R is zero below its diagonal, so terms with k > j drop out.
			for (int k = 0; k <= j && k < numRows; k++) {
				s += double(Q[i][k] * R[k][j]);
			}
			m[i][j] = float(s);
		}
	}
}

// One Givens rotation of rows i and i + 1 of R and, to keep Q R, of columns i and
// i + 1 of Q (this).
void kaMatX::QR_Rotate(kaMatX &R, int i, float a, float b) {
	float c, s;
	// c and s become a / h and b / h with h = sqrt(a^2 + b^2); a = 3, b = 4 gives 0.6 and 0.8.
	// Dividing by the larger magnitude keeps the squared ratio at most 1. This first case also
	// takes a = b = 0, where a ratio would be 0 / 0.
	if (a == 0.0f) {
		c = 0.0f;
		s = b >= 0.0f ? 1.0f : -1.0f;
	} else if (std::fabs(a) > std::fabs(b)) {
		const float f = b / a;
		const float g = 1.0f + f * f;
		c = std::fabs(1.0f / (g * kaMath::InvSqrt(g)));
		if (a < 0.0f) {
			c = -c;
		}
		s = f * c;
	} else {
		const float f = a / b;
		const float g = 1.0f + f * f;
		s = std::fabs(1.0f / (g * kaMath::InvSqrt(g)));
		if (b < 0.0f) {
			s = -s;
		}
		c = f * s;
	}
	// Columns left of i are zero in both rows, so they are skipped; the columns of Q are full and
	// are rotated over all rows.
	for (int j = i; j < numRows; j++) {
		const float y = R[i][j], w = R[i + 1][j];
		R[i][j] = c * y - s * w;
		R[i + 1][j] = s * y + c * w;
	}
	for (int j = 0; j < numRows; j++) {
		float *q = (*this)[j];
		const float y = q[i], w = q[i + 1];
		q[i] = c * y - s * w;
		q[i + 1] = s * y + c * w;
	}
}

namespace {

// sqrt(a^2 + b^2) of the rotated projection, from the larger magnitude.
float Hypotenuse(float a, float b) {
	if (a == 0.0f) {
		return std::fabs(b);
	}
	if (std::fabs(a) > std::fabs(b)) {
		const float t = b / a;
		return std::fabs(a) * kaMath::Sqrt(1.0f + t * t);
	}
	const float t = a / b;
	return std::fabs(b) * kaMath::Sqrt(1.0f + t * t);
}

}  // namespace

bool kaMatX::QR_UpdateRankOne(kaMatX &R, const kaVecX &v, const kaVecX &w, float alpha) {
	assert( v.GetSize() >= numColumns );
	assert( w.GetSize() >= numRows );
	const int n = numColumns;
	kaVecX u;
	u.SetData(n, QR_ALLOCA(n));
	SIMDProcessor->MatX_TransposeMultiplyVecX(u, *this, v);
	SIMDProcessor->MulAssign16(u.ToFloatPtr(), alpha, n);
	// Trailing zeros of Q^T v need no rotation. For u = (3, 4, 0), k is 1 and a single rotation
	// leaves u[0] = 5.
	int k = n - 1;
	while (k >= 1 && u[k] == 0.0f) {
		k--;
	}
	// rotate Q^T v onto the first axis; R becomes upper Hessenberg
	for (int i = k - 1; i >= 0; i--) {
		// With these arguments the rotation turns the pair (u[i], u[i + 1]) into (h, 0). It has to
		// run from the bottom up, since each step moves the length gathered so far one place
		// higher.
		QR_Rotate(R, i, u[i], -u[i + 1]);
		u[i] = Hypotenuse(u[i], u[i + 1]);
	}
	for (int j = 0; j < numColumns; j++) {
		// All of Q^T v now sits in u[0], so the rank-one term touches only the first row of R.
		R[0][j] += u[0] * w[j];
	}
	// and back to upper triangular
	for (int i = 0; i < k; i++) {
		// This choice of a and b makes R[i + 1][i] zero and leaves -h on the diagonal, so the
		// diagonal of R may be negative.
		QR_Rotate(R, i, -R[i][i], R[i + 1][i]);
	}
	return true;
}

bool kaMatX::QR_UpdateRowColumn(kaMatX &R, const kaVecX &v, const kaVecX &w, int r) {
	assert( v.GetSize() >= numColumns );
	assert( w.GetSize() >= numRows );
	assert( r >= 0 && r < numRows && r < numColumns );
	assert( w[r] == 0.0f );
	const int n = numRows > numColumns ? numRows : numColumns;
	kaVecX s;
	s.SetData(n, QR_ALLOCA(n));
	s.Zero();
	// The unit vector serves twice: as the right-hand factor it adds v to column r, as the
	// left-hand one it adds w to row r. The corner is changed through v alone, hence w[r] must be
	// zero.
	s[r] = 1.0f;
	QR_UpdateRankOne(R, v, s, 1.0f);
	QR_UpdateRankOne(R, s, w, 1.0f);
	return true;
}

// [A 0; 0 1] = [Q 0; 0 1] [R 0; 0 1]; the new row and column are then added.
bool kaMatX::QR_UpdateIncrement(kaMatX &R, const kaVecX &v, const kaVecX &w) {
	assert( numRows == numColumns );
	assert( v.GetSize() >= numRows+1 );
	assert( w.GetSize() >= numColumns+1 );
	const int n = numRows;
	ChangeSize(n + 1, n + 1, true);
	(*this)[n][n] = 1.0f;
	R.ChangeSize(R.GetNumRows() + 1, R.GetNumColumns() + 1, true);
	R[n][n] = 1.0f;
	kaVecX vt;
	vt.SetData(n + 1, QR_ALLOCA(n + 1));
	for (int i = 0; i <= n; i++) {
		vt[i] = v[i];
	}
	// The corner of the extended product is already 1. Its new value comes from v[n], and w[n]
	// must be zero.
	vt[n] -= 1.0f;
	QR_UpdateRowColumn(R, vt, w, n);
	return true;
}

// Row and column r become the unit vector and are then removed from both factors.
bool kaMatX::QR_UpdateDecrement(kaMatX &R, const kaVecX &v, const kaVecX &w, int r) {
	assert( v.GetSize() >= numRows );
	assert( w.GetSize() >= numColumns );
	const int n = numRows;
	kaVecX vt, wt;
	vt.SetData(n, QR_ALLOCA(n));
	wt.SetData(n, QR_ALLOCA(n));
	for (int i = 0; i < n; i++) {
		vt[i] = -v[i];
		wt[i] = -w[i];
	}
	// v and w are column r and row r of the product Q R. Once both are unit vectors and the rest
	// is nonsingular, row and column r of Q and of R are unit vectors up to sign, so removing them
	// does not disturb the others.
	vt[r] += 1.0f;
	wt[r] = 0.0f;
	QR_UpdateRowColumn(R, vt, wt, r);
	RemoveRowColumn(r);
	R.RemoveRowColumn(r);
	return true;
}

float kaMatX::Pythag(float a, float b) const {
	const double p = std::fabs(a), q = std::fabs(b);
	if (p > q) {
		const double t = q / p;
		return float(p * kaMath::Sqrt(float(1.0 + t * t)));
	}
	// Only |a| <= |b| gets here, so a zero b means that both are zero; this keeps 0 / 0 out of the
	// ratio below.
	if (b == 0.0f) {
		return 0.0f;
	}
	const double t = p / q;
	return float(q * kaMath::Sqrt(float(1.0 + t * t)));
}
