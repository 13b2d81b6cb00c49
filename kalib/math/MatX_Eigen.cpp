// Tridiagonal systems and the eigenproblems of kaMatX: the symmetric one by
// Householder reduction to tridiagonal form and implicit QL iteration, the general
// real one by orthogonal reduction to upper Hessenberg form and shifted QR
// iteration to real Schur form with eigenvector back-substitution.
#include <cmath>
#include <utility>

#include "kalib/math/MatX.h"

namespace {

#define EIGEN_ALLOCA( n ) VECX_ALLOCA( ( n ) > 0 ? ( n ) : 1 )

void SwapColumns(kaMatX &m, int a, int b) {
	for (int r = 0; r < m.GetNumRows(); r++) {
		std::swap(m[r][a], m[r][b]);
	}
}

}  // namespace

void kaMatX::TriDiagonal_ClearTriangles() {
	assert( numRows == numColumns );
	for (int i = 0; i < numRows; i++) {
		for (int j = 0; j < numColumns; j++) {
			if (j < i - 1 || j > i + 1) {
				(*this)[i][j] = 0.0f;
			}
		}
	}
}

// Elimination without pivoting (the Thomas algorithm).
bool kaMatX::TriDiagonal_Solve(kaVecX &x, const kaVecX &b) const {
	assert( numRows == numColumns );
	assert( x.GetSize() >= numRows && b.GetSize() >= numRows );
	assert( numRows >= 1 );
	const int n = numRows;
	// gam[i] is the element right of the diagonal in row i - 1 after elimination, kept aside so
	// that the matrix stays unchanged. For [2 1; 1 2] and b = (3, 3), x starts as (1.5, 1) with
	// gam[1] = 0.5, and the backward pass makes it (1, 1).
	float *gam = EIGEN_ALLOCA(n);
	float bet = (*this)[0][0];
	if (bet == 0.0f) {
		return false;
	}
	x[0] = b[0] / bet;
	for (int i = 1; i < n; i++) {
		const float *row = (*this)[i];
		gam[i] = (*this)[i - 1][i] / bet;
		bet = row[i] - row[i - 1] * gam[i];
		// A zero pivot does not prove the matrix singular: [0 1; 1 0] is invertible and stops at
		// its first row. x is partly written by then.
		if (bet == 0.0f) {
			return false;
		}
		x[i] = (b[i] - row[i - 1] * x[i - 1]) / bet;
	}
	for (int i = n - 2; i >= 0; i--) {
		x[i] -= gam[i + 1] * x[i + 1];
	}
	return true;
}

void kaMatX::TriDiagonal_Inverse(kaMatX &inv) const {
	assert( numRows == numColumns );
	InverseByColumns(numRows, numRows, inv, [this](kaVecX &x, const kaVecX &b) { TriDiagonal_Solve(x, b); });
}

// A = Q T Q^T: the matrix becomes Q, diag and subd the tridiagonal T, subd[i]
// coupling i and i + 1.
void kaMatX::HouseholderReduction(kaVecX &diag, kaVecX &subd) {
	assert( numRows == numColumns );
	const int n = numRows;
	kaMatX &A = *this;
	diag.SetSize(n);
	subd.SetSize(n);
	// Rows are reduced from the last upwards, each reflection clearing row i left of its
	// subdiagonal element. The reflection vector stays in row i for the second pass, and the lower
	// triangle alone supplies the matrix values.
	for (int i = n - 1; i >= 1; i--) {
		const int l = i - 1;
		float h = 0.0f;
		if (l > 0) {
			float scale = 0.0f;
			for (int k = 0; k <= l; k++) {
				// Dividing by the sum of magnitudes keeps the squares from overflowing or
				// vanishing. A zero sum means the row needs no reflection, and h stays 0 to record
				// that.
				scale += std::fabs(A[i][k]);
			}
			if (scale == 0.0f) {
				subd[i] = A[i][l];
			} else {
				for (int k = 0; k <= l; k++) {
					A[i][k] /= scale;
					h += A[i][k] * A[i][k];
				}
				float f = A[i][l];
				// g takes the sign opposite to f so that f - g does not cancel. A row part (3, 4)
				// has scale 7, f = 4/7 and g = -5/7, which gives subd[i] = -5.
				float g = f > 0.0f ? -kaMath::Sqrt(h) : kaMath::Sqrt(h);
				subd[i] = scale * g;
				h -= f * g;
				A[i][l] = f - g;
				f = 0.0f;
				for (int j = 0; j <= l; j++) {
					// Column i receives the vector divided by h, so the second pass can apply the
					// reflection without dividing again.
					A[j][i] = A[i][j] / h;
					g = 0.0f;
					for (int k = 0; k <= j; k++) {
						// The product of the symmetric block with the vector reads across row j up
						// to the diagonal and then down column j, staying in the lower triangle.
						// The entries of subd below i are free to hold it for now.
						g += A[j][k] * A[i][k];
					}
					for (int k = j + 1; k <= l; k++) {
						g += A[k][j] * A[i][k];
					}
					subd[j] = g / h;
					f += subd[j] * A[i][j];
				}
				const float hh = f / (h + h);
				for (int j = 0; j <= l; j++) {
					f = A[i][j];
					// subd[j] is corrected just before row j uses it. The inner loop needs
					// corrected values for k <= j and no others, so one pass is enough.
					subd[j] = g = subd[j] - hh * f;
					for (int k = 0; k <= j; k++) {
						A[j][k] -= f * subd[k] + g * A[i][k];
					}
				}
			}
		} else {
			subd[i] = A[i][l];
		}
		// diag serves as a marker here: a non-zero h tells the second pass that row i holds a
		// reflection.
		diag[i] = h;
	}
	if (n == 0) {
		return;
	}
	diag[0] = 0.0f;
	subd[0] = 0.0f;
	// the product of the transformations
	for (int i = 0; i < n; i++) {
		const int l = i - 1;
		if (diag[i] != 0.0f) {
			for (int j = 0; j <= l; j++) {
				float g = 0.0f;
				for (int k = 0; k <= l; k++) {
					g += A[i][k] * A[k][j];
				}
				for (int k = 0; k <= l; k++) {
					A[k][j] -= g * A[k][i];
				}
			}
		}
		// The diagonal of T is picked up before this position is overwritten. Row and column i
		// then become those of the unit matrix, so that the next, larger reflection finds a proper
		// orthogonal block to work on.
		diag[i] = A[i][i];
		A[i][i] = 1.0f;
		for (int j = 0; j <= l; j++) {
			A[j][i] = A[i][j] = 0.0f;
		}
	}
	// The reduction left the coupling of i - 1 and i in subd[i]; moving it down by one gives the
	// layout QL expects.
	for (int i = 1; i < n; i++) {
		subd[i - 1] = subd[i];
	}
	subd[n - 1] = 0.0f;
}

// Implicit QL with shifts on the tridiagonal (diag, subd), the rotations
// accumulated into the matrix.
bool kaMatX::QL(kaVecX &diag, kaVecX &subd) {
	const int maxIter = 32;
	const int n = numRows;
	for (int l = 0; l < n; l++) {
		int iter = 0;
		int m;
		do {
			for (m = l; m < n - 1; m++) {
				const float dd = std::fabs(diag[m]) + std::fabs(diag[m + 1]);
				// The coupling counts as zero once adding it to its neighbours' magnitudes no
				// longer changes the float sum. If that happens at l itself, diag[l] is a finished
				// eigenvalue.
				if (std::fabs(subd[m]) + dd == dd) {
					break;
				}
			}
			if (m == l) {
				break;
			}
			// subd[l] is not zero here, since the test above would have stopped at l. The shift
			// comes from the 2x2 block at l, and adding r with the sign of g avoids cancellation.
			float g = (diag[l + 1] - diag[l]) / (2.0f * subd[l]);
			float r = kaMath::Sqrt(g * g + 1.0f);
			g = diag[m] - diag[l] + subd[l] / (g >= 0.0f ? g + r : g - r);
			float s = 1.0f, c = 1.0f, p = 0.0f;
			for (int i = m - 1; i >= l; i--) {
				const float f = s * subd[i];
				const float b = c * subd[i];
				if (std::fabs(g) <= std::fabs(f)) {
					c = g / f;
					r = kaMath::Sqrt(c * c + 1.0f);
					subd[i + 1] = f * r;
					s = 1.0f / r;
					c *= s;
				} else {
					s = f / g;
					r = kaMath::Sqrt(s * s + 1.0f);
					subd[i + 1] = g * r;
					c = 1.0f / r;
					s *= c;
				}
				g = diag[i + 1] - p;
				r = (diag[i] - g) * s + 2.0f * c * b;
				p = s * r;
				diag[i + 1] = g + p;
				g = c * r - b;
				// Each rotation is applied to columns i and i + 1 as well, so column k of the
				// matrix ends as the eigenvector of diag[k]. The values come out unsorted.
				for (int k = 0; k < n; k++) {
					float *row = (*this)[k];
					const float t = row[i + 1];
					row[i + 1] = s * row[i] + c * t;
					row[i] = c * row[i] - s * t;
				}
			}
			diag[l] -= p;
			subd[l] = g;
			subd[m] = 0.0f;
			// The count starts again for each l. On false the matrix and both vectors hold the
			// state of an unfinished iteration.
			if (++iter >= maxIter) {
				return false;
			}
		} while (m != l);
	}
	return true;
}

bool kaMatX::Eigen_SolveSymmetricTriDiagonal(kaVecX &eigenValues) {
	assert( numRows == numColumns );
	const int n = numRows;
	kaVecX subd;
	subd.SetData(n, EIGEN_ALLOCA(n));
	eigenValues.SetSize(n);
	for (int i = 0; i < n; i++) {
		// The diagonal and the elements below it are copied out before Identity() overwrites them.
		// The elements above the diagonal are not read, so the matrix is taken to be symmetric.
		eigenValues[i] = (*this)[i][i];
		subd[i] = i < n - 1 ? (*this)[i + 1][i] : 0.0f;
	}
	Identity();
	return QL(eigenValues, subd);
}

bool kaMatX::Eigen_SolveSymmetric(kaVecX &eigenValues) {
	assert( numRows == numColumns );
	const int n = numRows;
	kaVecX subd;
	subd.SetData(n, EIGEN_ALLOCA(n));
	eigenValues.SetSize(n);
	// The reduction leaves Q in the matrix, and QL multiplies its rotations onto it, so the
	// columns become eigenvectors of the original matrix and not of T.
	HouseholderReduction(eigenValues, subd);
	return QL(eigenValues, subd);
}

// H becomes upper Hessenberg by orthogonal similarity; the matrix becomes the
// accumulated transformation V, H_original = V H V^T.
void kaMatX::HessenbergReduction(kaMatX &H) {
	assert( numRows == numColumns );
	const int n = numRows;
	float *ort = EIGEN_ALLOCA(n);
	for (int i = 0; i < n; i++) {
		ort[i] = 0.0f;
	}
	for (int m = 1; m <= n - 2; m++) {
		float scale = 0.0f;
		for (int i = m; i < n; i++) {
			scale += std::fabs(H[i][m - 1]);
		}
		// The column is already in Hessenberg form. H[m][m - 1] is zero too, which makes the
		// accumulation below skip this step.
		if (scale == 0.0f) {
			continue;
		}
		float h = 0.0f;
		for (int i = n - 1; i >= m; i--) {
			ort[i] = H[i][m - 1] / scale;
			h += ort[i] * ort[i];
		}
		float g = kaMath::Sqrt(h);
		if (ort[m] > 0.0f) {
			g = -g;
		}
		h -= ort[m] * g;
		ort[m] -= g;
		// The update starts at column m, so column m - 1 keeps the unscaled vector below the
		// subdiagonal for the accumulation. Applying the reflection from the left and then from
		// the right keeps the eigenvalues.
		for (int j = m; j < n; j++) {
			float f = 0.0f;
			for (int i = n - 1; i >= m; i--) {
				f += ort[i] * H[i][j];
			}
			f /= h;
			for (int i = m; i < n; i++) {
				H[i][j] -= f * ort[i];
			}
		}
		for (int i = 0; i < n; i++) {
			float f = 0.0f;
			for (int j = n - 1; j >= m; j--) {
				f += ort[j] * H[i][j];
			}
			f /= h;
			for (int j = m; j < n; j++) {
				H[i][j] -= f * ort[j];
			}
		}
		// H[m][m - 1] is about to take the new subdiagonal element, so the first vector element
		// survives in ort[m] alone. It is scaled back to match the elements left in H.
		ort[m] = scale * ort[m];
		H[m][m - 1] = scale * g;
	}
	kaMatX &V = *this;
	Identity();
	for (int m = n - 2; m >= 1; m--) {
		if (H[m][m - 1] == 0.0f) {
			continue;
		}
		for (int i = m + 1; i < n; i++) {
			ort[i] = H[i][m - 1];
		}
		for (int j = m; j < n; j++) {
			float g = 0.0f;
			for (int i = m; i < n; i++) {
				g += ort[i] * V[i][j];
			}
			// The product of ort[m] and H[m][m - 1] is minus half the squared length of the
			// vector, hence the += below. Dividing twice avoids forming that product, which could
			// underflow.
			g = (g / ort[m]) / H[m][m - 1];
			for (int i = m; i < n; i++) {
				V[i][j] += g * ort[i];
			}
		}
	}
}

// Smith's method.
void kaMatX::ComplexDivision(float xr, float xi, float yr, float yi, float &cdivr, float &cdivi) {
	// Dividing by the larger part of y keeps the ratio at most one in magnitude and avoids
	// squaring y. For (1 + 2i) / (3 + 4i), r = 0.75 and d = 6.25, giving 0.44 + 0.08i. y must not
	// be zero.
	if (std::fabs(yi) < std::fabs(yr)) {
		const float r = yi / yr;
		const float d = yr + r * yi;
		cdivr = (xr + r * xi) / d;
		cdivi = (xi - r * xr) / d;
	} else {
		const float r = yr / yi;
		const float d = yi + r * yr;
		cdivr = (r * xr + xi) / d;
		cdivi = (r * xi - xr) / d;
	}
}

namespace {

// The state of the real Schur iteration.
struct SchurState {
	kaMatX &H;
	kaMatX &V;
	float *re;
	float *im;
	int size;
	// The sum of magnitudes of the Hessenberg part, used as a scale where the local elements or
	// divisors are zero.
	float norm = 0.0f;
	// The total of the exceptional shifts taken off the diagonal; it is added back as each
	// eigenvalue splits off.
	float exshift = 0.0f;
	// Working values shared between the steps: SchurShifts leaves x, y and w for SchurSweep to
	// read.
	float p = 0.0f, q = 0.0f, r = 0.0f, s = 0.0f, z = 0.0f;
	float w = 0.0f, x = 0.0f, y = 0.0f;
};

const float SCHUR_EPSILON = 2e-16f;

// The last two rows split off as a real or a complex pair of eigenvalues.
void SchurPair(SchurState &st, int nn) {
	kaMatX &H = st.H;
	kaMatX &V = st.V;
	float &p = st.p, &q = st.q, &r = st.r, &s = st.s, &z = st.z, &w = st.w, &x = st.x;
	w = H[nn][nn - 1] * H[nn - 1][nn];
	p = (H[nn - 1][nn - 1] - H[nn][nn]) / 2.0f;
	// q is the discriminant and the roots are H[nn][nn] + p +- sqrt(q). For the block [2 1; 1 2],
	// p = 0 and w = q = 1, giving 3 and 1.
	q = p * p + w;
	z = kaMath::Sqrt(std::fabs(q));
	H[nn][nn] += st.exshift;
	H[nn - 1][nn - 1] += st.exshift;
	x = H[nn][nn];
	if (q < 0.0f) {
		st.re[nn - 1] = st.re[nn] = x + p;
		// The positive imaginary part goes first. The back-substitution relies on this order,
		// taking a negative one as the second row of a pair.
		st.im[nn - 1] = z;
		st.im[nn] = -z;
		return;
	}
	// Adding with equal signs avoids cancellation, and the other root then follows from the
	// product of the two offsets, which is -w.
	z = p >= 0.0f ? p + z : p - z;
	st.re[nn - 1] = x + z;
	st.re[nn] = z != 0.0f ? x - w / z : st.re[nn - 1];
	st.im[nn - 1] = st.im[nn] = 0.0f;
	// The rotation built here clears H[nn][nn - 1]. x is not zero, because the caller would
	// otherwise have split the two rows apart.
	x = H[nn][nn - 1];
	s = std::fabs(x) + std::fabs(z);
	p = x / s;
	q = z / s;
	r = kaMath::Sqrt(p * p + q * q);
	p /= r;
	q /= r;
	// The rotation covers the full rows and columns, beyond the 2x2 block, because the
	// eigenvectors are later solved from the whole triangular matrix.
	for (int j = nn - 1; j < st.size; j++) {
		z = H[nn - 1][j];
		H[nn - 1][j] = q * z + p * H[nn][j];
		H[nn][j] = q * H[nn][j] - p * z;
	}
	for (int i = 0; i <= nn; i++) {
		z = H[i][nn - 1];
		H[i][nn - 1] = q * z + p * H[i][nn];
		H[i][nn] = q * H[i][nn] - p * z;
	}
	for (int i = 0; i < st.size; i++) {
		z = V[i][nn - 1];
		V[i][nn - 1] = q * z + p * V[i][nn];
		V[i][nn] = q * V[i][nn] - p * z;
	}
}

// One Francis double-shift sweep over rows l .. nn, with the shifts of x, y, w.
void SchurSweep(SchurState &st, int l, int nn) {
	kaMatX &H = st.H;
	kaMatX &V = st.V;
	float &p = st.p, &q = st.q, &r = st.r, &s = st.s, &z = st.z, &w = st.w, &x = st.x, &y = st.y;
	// two consecutive small sub-diagonal elements start the bulge
	int m = nn - 2;
	while (m >= l) {
		z = H[m][m];
		r = x - z;
		s = y - z;
		// p, q and r are the first column of the double-shifted product, scaled by their sum. The
		// search needs l <= nn - 2, which the caller ensures by handling smaller blocks itself.
		p = (r * s - w) / H[m + 1][m] + H[m][m + 1];
		q = H[m + 1][m + 1] - z - r - s;
		r = H[m + 2][m + 1];
		s = std::fabs(p) + std::fabs(q) + std::fabs(r);
		p /= s;
		q /= s;
		r /= s;
		if (m == l) {
			break;
		}
		if (std::fabs(H[m][m - 1]) * (std::fabs(q) + std::fabs(r)) <
			SCHUR_EPSILON * (std::fabs(p) * (std::fabs(H[m - 1][m - 1]) + std::fabs(z) + std::fabs(H[m + 1][m + 1])))) {
			break;
		}
		m--;
	}
	// These positions can hold leftovers of the Hessenberg reduction or of an earlier sweep. They
	// must be zero, since the loop below reads them as the bulge.
	for (int i = m + 2; i <= nn; i++) {
		H[i][i - 2] = 0.0f;
		if (i > m + 2) {
			H[i][i - 3] = 0.0f;
		}
	}
	for (int k = m; k <= nn - 1; k++) {
		// The last reflection spans two rows, as there is no row k + 2 inside the block.
		const bool notLast = k != nn - 1;
		if (k != m) {
			p = H[k][k - 1];
			q = H[k + 1][k - 1];
			r = notLast ? H[k + 2][k - 1] : 0.0f;
			x = std::fabs(p) + std::fabs(q) + std::fabs(r);
			if (x == 0.0f) {
				continue;
			}
			p /= x;
			q /= x;
			r /= x;
		}
		s = kaMath::Sqrt(p * p + q * q + r * r);
		// s takes the sign of p so that p + s does not cancel.
		if (p < 0.0f) {
			s = -s;
		}
		if (s == 0.0f) {
			continue;
		}
		if (k != m) {
			H[k][k - 1] = -s * x;
		} else if (l != m) {
			// When the sweep starts below l, the first reflection also flips the sign of the small
			// element linking row m to row m - 1.
			H[k][k - 1] = -H[k][k - 1];
		}
		p += s;
		// The reflection is I - (x, y, z)^T (1, q, r). A column (3, 4, 0) gives x = 1.6, y = 0.8
		// and q = 0.5, and turns into (-5, 0, 0).
		x = p / s;
		y = q / s;
		z = r / s;
		q /= p;
		r /= p;
		for (int j = k; j < st.size; j++) {
			p = H[k][j] + q * H[k + 1][j];
			if (notLast) {
				p += r * H[k + 2][j];
				H[k + 2][j] -= p * z;
			}
			H[k][j] -= p * x;
			H[k + 1][j] -= p * y;
		}
		// Below row k + 3 these columns are still zero in Hessenberg form, so the update can stop
		// there.
		const int last = nn < k + 3 ? nn : k + 3;
		for (int i = 0; i <= last; i++) {
			p = x * H[i][k] + y * H[i][k + 1];
			if (notLast) {
				p += z * H[i][k + 2];
				H[i][k + 2] -= p * r;
			}
			H[i][k] -= p;
			H[i][k + 1] -= p * q;
		}
		for (int i = 0; i < st.size; i++) {
			p = x * V[i][k] + y * V[i][k + 1];
			if (notLast) {
				p += z * V[i][k + 2];
				V[i][k + 2] -= p * r;
			}
			V[i][k] -= p;
			V[i][k + 1] -= p * q;
		}
	}
}

// The shifts of an unconverged block, with the exceptional ones after 10 and 30 sweeps.
void SchurShifts(SchurState &st, int l, int nn, int iter) {
	kaMatX &H = st.H;
	float &s = st.s, &w = st.w, &x = st.x, &y = st.y;
	x = H[nn][nn];
	y = w = 0.0f;
	if (l < nn) {
		y = H[nn - 1][nn - 1];
		w = H[nn][nn - 1] * H[nn - 1][nn];
	}
	if (iter == 10) {
		// What is taken off the diagonal is added to exshift, so the eigenvalues can be restored
		// later. The caller resets iter after a split, so this runs at most once per search.
		st.exshift += x;
		for (int i = 0; i <= nn; i++) {
			H[i][i] -= x;
		}
		s = std::fabs(H[nn][nn - 1]) + std::fabs(H[nn - 1][nn - 2]);
		x = y = 0.75f * s;
		w = -0.4375f * s * s;
	}
	if (iter == 30) {
		s = (y - x) / 2.0f;
		s = s * s + w;
		if (s > 0.0f) {
			s = kaMath::Sqrt(s);
			if (y < x) {
				s = -s;
			}
			s = x - w / ((y - x) / 2.0f + s);
			for (int i = 0; i <= nn; i++) {
				H[i][i] -= s;
			}
			st.exshift += s;
			x = y = w = 0.964f;
		}
	}
}

// The eigenvector of the real eigenvalue of row nn of the quasi-triangular H.
void SchurRealVector(SchurState &st, int nn) {
	kaMatX &H = st.H;
	const float p = st.re[nn];
	float q, r = 0.0f, s = 0.0f, t, w, x, y, z = 0.0f;
	int l = nn;
	// The vector is solved upwards in column nn itself, starting from 1. The eigenvalues are
	// already in re and im, so the diagonal element may be overwritten.
	H[nn][nn] = 1.0f;
	for (int i = nn - 1; i >= 0; i--) {
		w = H[i][i] - p;
		r = 0.0f;
		for (int j = l; j <= nn; j++) {
			r += H[i][j] * H[j][nn];
		}
		// This is the lower row of a complex pair. Its values are saved and l is not moved, so the
		// sum for the row above leaves out the still unknown element, and both are solved there
		// together.
		if (st.im[i] < 0.0f) {
			z = w;
			s = r;
			continue;
		}
		l = i;
		if (st.im[i] == 0.0f) {
			// A repeated eigenvalue makes w zero; a tiny multiple of the norm then stands in for
			// the divisor.
			H[i][nn] = w != 0.0f ? -r / w : -r / (SCHUR_EPSILON * st.norm);
		} else {
			x = H[i][i + 1];
			y = H[i + 1][i];
			q = (st.re[i] - p) * (st.re[i] - p) + st.im[i] * st.im[i];
			// q equals the determinant w z - x y of the 2x2 system. The second unknown comes from
			// the equation with the larger coefficient.
			t = (x * s - z * r) / q;
			H[i][nn] = t;
			H[i + 1][nn] = std::fabs(x) > std::fabs(z) ? (-r - w * t) / x : (-s - y * t) / z;
		}
		t = std::fabs(H[i][nn]);
		// The scale of an eigenvector is free, so the part solved so far is divided down once t
		// passes about 7e7, before later rows can overflow.
		if ((SCHUR_EPSILON * t) * t > 1.0f) {
			for (int j = i; j <= nn; j++) {
				H[j][nn] /= t;
			}
		}
	}
}

// The real and imaginary parts of the eigenvector of a complex pair, handled at
// its second member nn.
void SchurComplexVector(kaMatX &M, SchurState &st, int nn) {
	kaMatX &H = st.H;
	// q is negative, and the vector solved for belongs to p - i q, the member with the positive
	// imaginary part. Column nn - 1 receives its real part and column nn its imaginary part; the
	// conjugate serves the other member.
	const float p = st.re[nn], q = st.im[nn];
	float r = 0.0f, s = 0.0f, w, x, y, z = 0.0f;
	float cr, ci;
	int l = nn - 1;
	if (std::fabs(H[nn][nn - 1]) > std::fabs(H[nn - 1][nn])) {
		H[nn - 1][nn - 1] = q / H[nn][nn - 1];
		H[nn - 1][nn] = -(H[nn][nn] - p) / H[nn][nn - 1];
	} else {
		M.ComplexDivision(0.0f, -H[nn - 1][nn], H[nn - 1][nn - 1] - p, q, cr, ci);
		H[nn - 1][nn - 1] = cr;
		H[nn - 1][nn] = ci;
	}
	// The last component is fixed as 0 + 1i. This has to follow the branch above, which still
	// reads both elements.
	H[nn][nn - 1] = 0.0f;
	H[nn][nn] = 1.0f;
	for (int i = nn - 2; i >= 0; i--) {
		float ra = 0.0f, sa = 0.0f;
		for (int j = l; j <= nn; j++) {
			ra += H[i][j] * H[j][nn - 1];
			sa += H[i][j] * H[j][nn];
		}
		w = H[i][i] - p;
		if (st.im[i] < 0.0f) {
			z = w;
			r = ra;
			s = sa;
			continue;
		}
		l = i;
		if (st.im[i] == 0.0f) {
			M.ComplexDivision(-ra, -sa, w, q, cr, ci);
			H[i][nn - 1] = cr;
			H[i][nn] = ci;
		} else {
			x = H[i][i + 1];
			y = H[i + 1][i];
			// vr + i vi is the determinant of the complex 2x2 system for this pair; when it
			// vanishes a tiny value scaled by the norm replaces it.
			float vr = (st.re[i] - p) * (st.re[i] - p) + st.im[i] * st.im[i] - q * q;
			const float vi = (st.re[i] - p) * 2.0f * q;
			if (vr == 0.0f && vi == 0.0f) {
				vr = SCHUR_EPSILON * st.norm * (std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) + std::fabs(z));
			}
			M.ComplexDivision(x * r - z * ra + q * sa, x * s - z * sa - q * ra, vr, vi, cr, ci);
			H[i][nn - 1] = cr;
			H[i][nn] = ci;
			if (std::fabs(x) > std::fabs(z) + std::fabs(q)) {
				H[i + 1][nn - 1] = (-ra - w * H[i][nn - 1] + q * H[i][nn]) / x;
				H[i + 1][nn] = (-sa - w * H[i][nn] - q * H[i][nn - 1]) / x;
			} else {
				M.ComplexDivision(-r - y * H[i][nn - 1], -s - y * H[i][nn], z, q, cr, ci);
				H[i + 1][nn - 1] = cr;
				H[i + 1][nn] = ci;
			}
		}
		const float t = std::fmax(std::fabs(H[i][nn - 1]), std::fabs(H[i][nn]));
		if ((SCHUR_EPSILON * t) * t > 1.0f) {
			for (int j = i; j <= nn; j++) {
				H[j][nn - 1] /= t;
				H[j][nn] /= t;
			}
		}
	}
}

}  // namespace

// Shifted QR iteration to real Schur form. The iteration stops with false when
// one eigenvalue has taken MAX_SCHUR_SWEEPS sweeps without splitting off: the
// convergence test is far below single-precision resolution and may never be met.
bool kaMatX::HessenbergToRealSchur(kaMatX &H, kaVecX &realEigenValues, kaVecX &imaginaryEigenValues) {
	assert( numRows == numColumns );
	const int n = numRows;
	assert( realEigenValues.GetSize() >= n && imaginaryEigenValues.GetSize() >= n );
	SchurState st{ H, *this, realEigenValues.ToFloatPtr(), imaginaryEigenValues.ToFloatPtr(), n };
	for (int i = 0; i < n; i++) {
		// The sum starts at the subdiagonal because the elements below it still hold reflection
		// vectors.
		for (int j = i > 0 ? i - 1 : 0; j < n; j++) {
			st.norm += std::fabs(H[i][j]);
		}
	}
	if (st.norm == 0.0f) {
		// every eigenvalue is zero; there is nothing to split and no vector to find
		for (int i = 0; i < n; i++) {
			st.re[i] = st.im[i] = 0.0f;
		}
		return false;
	}
	int iter = 0;
	int nn = n - 1;
	while (nn >= 0) {
		int l = nn;
		// l moves up until a negligible subdiagonal element separates rows l to nn from the rest.
		// The size of that block decides the case: one row, two rows, or another sweep.
		while (l > 0) {
			float s = std::fabs(H[l - 1][l - 1]) + std::fabs(H[l][l]);
			if (s == 0.0f) {
				s = st.norm;
			}
			if (std::fabs(H[l][l - 1]) < SCHUR_EPSILON * s) {
				break;
			}
			l--;
		}
		if (l == nn) {
			H[nn][nn] += st.exshift;
			st.re[nn] = H[nn][nn];
			st.im[nn] = 0.0f;
			nn--;
			iter = 0;
		} else if (l == nn - 1) {
			SchurPair(st, nn);
			nn -= 2;
			iter = 0;
		} else {
			if (iter >= MAX_SCHUR_SWEEPS) {
				return false;
			}
			SchurShifts(st, l, nn, iter);
			iter++;
			SchurSweep(st, l, nn);
		}
	}
	// Going downwards matters: each solve overwrites its own column or pair, and the ones after it
	// read columns further left only.
	for (nn = n - 1; nn >= 0; nn--) {
		if (st.im[nn] == 0.0f) {
			SchurRealVector(st, nn);
		} else if (st.im[nn] < 0.0f) {
			SchurComplexVector(*this, st, nn);
		}
	}
	// back to the eigenvectors of the original matrix
	kaMatX &V = *this;
	// The product is formed in place. Column j needs columns 0 to j of V, so going from the last
	// column down keeps those still to be read intact.
	for (int j = n - 1; j >= 0; j--) {
		for (int i = 0; i < n; i++) {
			float sum = 0.0f;
			for (int k = 0; k <= j; k++) {
				sum += V[i][k] * H[k][j];
			}
			V[i][j] = sum;
		}
	}
	return true;
}

bool kaMatX::Eigen_Solve(kaVecX &realEigenValues, kaVecX &imaginaryEigenValues) {
	assert( numRows == numColumns );
	realEigenValues.SetSize(numRows);
	imaginaryEigenValues.SetSize(numRows);
	// The reduction works on a copy because this matrix is replaced by V and finally by the
	// eigenvectors, whose lengths are not normalised.
	kaMatX H(*this);
	HessenbergReduction(H);
	return HessenbergToRealSchur(H, realEigenValues, imaginaryEigenValues);
}

namespace {

// Selection sort; the earliest of equal candidates wins.
template <class Before>
void SortEigen(kaMatX &m, kaVecX &eigenValues, Before before) {
	const int n = eigenValues.GetSize();
	for (int i = 0; i < n - 1; i++) {
		int best = i;
		for (int j = i + 1; j < n; j++) {
			if (before(eigenValues[j], eigenValues[best])) {
				best = j;
			}
		}
		if (best != i) {
			std::swap(eigenValues[i], eigenValues[best]);
			// The column moves with its value, so each eigenvector stays paired. Sorting (1, 3, 2)
			// in decreasing order gives (3, 1, 2) and then (3, 2, 1).
			SwapColumns(m, i, best);
		}
	}
}

}  // namespace

void kaMatX::Eigen_SortIncreasing(kaVecX &eigenValues) {
	SortEigen(*this, eigenValues, [](float a, float b) { return a < b; });
}

void kaMatX::Eigen_SortDecreasing(kaVecX &eigenValues) {
	SortEigen(*this, eigenValues, [](float a, float b) { return a > b; });
}
