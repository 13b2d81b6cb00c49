// Singular value decomposition A = U diag(w) V^T of a kaMatX with at least as
// many rows as columns: Householder reduction to upper bidiagonal form, the
// accumulated transformations, then implicitly shifted QR sweeps on the
// bidiagonal matrix.
#include <cmath>

#include "kalib/math/MatX.h"

namespace {

#define SVD_ALLOCA( n ) VECX_ALLOCA( ( n ) > 0 ? ( n ) : 1 )

// sqrt(a^2 + b^2) from the larger magnitude.
double Hypot(double a, double b) {
	const double p = std::fabs(a), q = std::fabs(b);
	if (p > q) {
		const double t = q / p;
		return p * kaMath::Sqrt(float(1.0 + t * t));
	}
	if (b == 0.0) {
		return 0.0;
	}
	const double t = p / q;
	return q * kaMath::Sqrt(float(1.0 + t * t));
}

// -sqrt(s) when f >= 0, else +sqrt(s): the reflection that avoids cancellation.
double AwayFrom(double f, double s) {
	const double root = std::sqrt(s);
	return f >= 0.0 ? -root : root;
}

// Columns a and b of m for every row: a = a c + b s, b = b c - a s.
void RotateColumns(kaMatX &m, int a, int b, double c, double s) {
	for (int r = 0; r < m.GetNumRows(); r++) {
		// Both old values are read first, because each new one depends on both.
		const double x = m[r][a], z = m[r][b];
		m[r][a] = float(x * c + z * s);
		m[r][b] = float(z * c - x * s);
	}
}

bool Negligible(double t, float anorm) {
	// True when adding |t| to anorm in float leaves anorm unchanged, so the tolerance follows the
	// size of the matrix: with anorm 1, 1e-8 is negligible and 1e-6 is not.
	return float(std::fabs(t)) + anorm == anorm;
}

}  // namespace

// Alternates a reflection from the left, which clears column i below the diagonal, with one from
// the right, which clears row i beyond the super-diagonal. The diagonal goes to w and the
// super-diagonal to e, with e[i] beside w[i] in column i and e[0] zero. The reflection vectors
// stay in the matrix for SVD_InitialWV.
void kaMatX::SVD_BiDiag(kaVecX &w, kaVecX &e, float &anorm) {
	const int m = numRows, n = numColumns;
	kaMatX &A = *this;
	double g = 0.0, scale = 0.0;
	anorm = 0.0f;
	for (int i = 0; i < n; i++) {
		const int l = i + 1;
		e[i] = float(scale * g);
		g = scale = 0.0;
		double s = 0.0;
		// the column below the diagonal
		for (int k = i; k < m; k++) {
			scale += std::fabs(A[k][i]);
		}
		if (scale != 0.0) {
			for (int k = i; k < m; k++) {
				A[k][i] = float(A[k][i] / scale);
				s += double(A[k][i]) * A[k][i];
			}
			const double f = A[i][i];
			g = AwayFrom(f, s);
			// h is minus half the squared length of the reflection vector and thus negative, so t
			// / h applies the reflection by addition.
			const double h = f * g - s;
			A[i][i] = float(f - g);
			if (i != n - 1) {
				for (int j = l; j < n; j++) {
					double t = 0.0;
					for (int k = i; k < m; k++) {
						t += double(A[k][i]) * A[k][j];
					}
					const double fj = t / h;
					for (int k = i; k < m; k++) {
						A[k][j] = float(A[k][j] + fj * A[k][i]);
					}
				}
			}
			for (int k = i; k < m; k++) {
				A[k][i] = float(A[k][i] * scale);
			}
		}
		// For a column (3, 4), scale is 7 and g is -5/7, so w[i] is -5. Diagonal values may be
		// negative until Diagonalise flips them.
		w[i] = float(scale * g);
		g = s = scale = 0.0;
		// the row right of the super-diagonal
		if (i < m && i != n - 1) {
			for (int k = l; k < n; k++) {
				scale += std::fabs(A[i][k]);
			}
			if (scale != 0.0) {
				for (int k = l; k < n; k++) {
					A[i][k] = float(A[i][k] / scale);
					s += double(A[i][k]) * A[i][k];
				}
				const double f = A[i][l];
				g = AwayFrom(f, s);
				const double h = f * g - s;
				A[i][l] = float(f - g);
				for (int k = l; k < n; k++) {
					// The entries of e from l on are not final yet, as e[i] is set at the top of
					// each pass, so they serve as scratch for the row vector over h.
					e[k] = float(A[i][k] / h);
				}
				if (i != m - 1) {
					for (int j = l; j < m; j++) {
						float t = 0.0f;
						for (int k = l; k < n; k++) {
							t += A[j][k] * A[i][k];
						}
						for (int k = l; k < n; k++) {
							A[j][k] += t * e[k];
						}
					}
				}
				for (int k = l; k < n; k++) {
					A[i][k] = float(A[i][k] * scale);
				}
			}
		}
		// The largest |w[i]| + |e[i]| is the yardstick for Negligible.
		anorm = std::fmax(anorm, std::fabs(w[i]) + std::fabs(e[i]));
	}
}

void kaMatX::SVD_InitialWV(kaVecX &w, kaMatX &V, kaVecX &e) {
	const int m = numRows, n = numColumns;
	kaMatX &A = *this;
	// the right-hand transformations
	double g = 0.0;
	for (int i = n - 1; i >= 0; i--) {
		const int l = i + 1;
		if (i < n - 1) {
			if (g != 0.0) {
				for (int j = l; j < n; j++) {
					// g is e[l] here, and A[i][l] * g equals the h of the row reflection, so
					// column i of V temporarily holds the vector over h. It is divided in two
					// steps rather than by the product.
					V[j][i] = float(double(A[i][j] / A[i][l]) / g);
				}
				for (int j = l; j < n; j++) {
					float t = 0.0f;
					for (int k = l; k < n; k++) {
						t += A[i][k] * V[k][j];
					}
					for (int k = l; k < n; k++) {
						V[k][j] += t * V[k][i];
					}
				}
			}
			for (int j = l; j < n; j++) {
				// With the reflection applied, row and column i of V return to the identity for
				// the next pass, which works one size larger.
				V[i][j] = V[j][i] = 0.0f;
			}
		}
		V[i][i] = 1.0f;
		g = e[i];
	}
	// the left-hand ones: A becomes U
	for (int i = n - 1; i >= 0; i--) {
		const int l = i + 1;
		float gi = w[i];
		// The row vectors are erased here, which is possible only because V has been built from
		// them already.
		for (int j = l; j < n; j++) {
			A[i][j] = 0.0f;
		}
		if (gi != 0.0f) {
			gi = 1.0f / gi;
			for (int j = l; j < n; j++) {
				float t = 0.0f;
				for (int k = l; k < m; k++) {
					t += A[k][i] * A[k][j];
				}
				// A[i][i] * w[i] is the h of the column reflection, so f is t / h. The sum may
				// start at l because A[i][j] was just cleared.
				const float f = (t / A[i][i]) * gi;
				for (int k = i; k < m; k++) {
					A[k][j] += f * A[k][i];
				}
			}
			for (int j = i; j < m; j++) {
				A[j][i] *= gi;
			}
		} else {
			// A zero w[i] means that no column reflection was made, so column i becomes a unit
			// column with the 1 added below.
			for (int j = i; j < m; j++) {
				A[j][i] = 0.0f;
			}
		}
		A[i][i] += 1.0f;
	}
}

namespace {

// Diagonalises the bidiagonal (w, e) by implicitly shifted QR sweeps, rotating the
// columns of U and V along; false when one singular value has not converged
// after 30 visits.
bool Diagonalise(kaMatX &U, kaVecX &w, kaMatX &V, kaVecX &e, float anorm) {
	const int n = w.GetSize();
	for (int k = n - 1; k >= 0; k--) {
		for (int its = 1;; its++) {
			// the first negligible super-diagonal element or diagonal element above it
			int l;
			bool cancel = false;
			for (l = k; l >= 0; l--) {
				// e[0] is zero, so the search stops at l = 0 at the latest and w[l - 1] is never
				// read before the start.
				if (Negligible(e[l], anorm)) {
					break;
				}
				if (Negligible(w[l - 1], anorm)) {
					cancel = true;
					break;
				}
			}
			if (cancel) {
				// w[l - 1] is zero: chase e[l] down the row with rotations against l - 1
				double c = 0.0, s = 1.0;
				for (int i = l; i <= k; i++) {
					const double f = s * e[i];
					e[i] = float(c * e[i]);
					// Once the element being chased is negligible, the remaining rotations would
					// change nothing that matters.
					if (Negligible(f, anorm)) {
						break;
					}
					const double g = w[i];
					const double h = Hypot(f, g);
					w[i] = float(h);
					c = g / h;
					s = -f / h;
					RotateColumns(U, l - 1, i, c, s);
				}
			}
			const double z = w[k];
			// l == k means that e[k] is negligible and w[k] has converged. Negating w[k] together
			// with column k of V leaves the product the same, so the singular values end up
			// nonnegative; they are not sorted.
			if (l == k) {
				if (z < 0.0) {
					w[k] = float(-z);
					for (int j = 0; j < n; j++) {
						V[j][k] = -V[j][k];
					}
				}
				break;
			}
			if (its == 30) {
				return false;
			}
			// the shift from the trailing 2 x 2 block
			double x = w[l];
			double y = w[k - 1];
			double g = e[k - 1];
			double h = e[k];
			double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
			g = U.Pythag(float(f), 1.0f);
			f = ((x - z) * (x + z) + h * ((y / (f + (f >= 0.0 ? g : -g))) - h)) / x;
			double c = 1.0, s = 1.0;
			// Each step rotates two columns of V and then two of U, pushing the unwanted element
			// off the bidiagonal one place further down until it leaves at k.
			for (int j = l; j < k; j++) {
				const int i = j + 1;
				g = e[i];
				y = w[i];
				h = s * g;
				g = c * g;
				double zz = Hypot(f, h);
				e[j] = float(zz);
				c = f / zz;
				s = h / zz;
				f = x * c + g * s;
				g = g * c - x * s;
				h = y * s;
				y *= c;
				RotateColumns(V, j, i, c, s);
				zz = Hypot(f, h);
				w[j] = float(zz);
				if (zz != 0.0) {
					c = f / zz;
					s = h / zz;
				}
				f = c * g + s * y;
				x = c * y - s * g;
				RotateColumns(U, j, i, c, s);
			}
			// e[l] received the length of the first rotation, which is no element of the matrix,
			// so it is reset; the last f and x close the block.
			e[l] = 0.0f;
			e[k] = float(f);
			w[k] = float(x);
		}
	}
	return true;
}

}  // namespace

// Overwrites this matrix with U and sizes w and V itself. With fewer rows than columns it returns
// false before changing anything; a false from Diagonalise leaves U, w and V only partly worked
// out.
bool kaMatX::SVD_Factor(kaVecX &w, kaMatX &V) {
	if (numRows < numColumns) {
		return false;
	}
	const int n = numColumns;
	kaVecX e;
	e.SetData(n, SVD_ALLOCA(n));
	e.Zero();
	w.SetSize(n);
	w.Zero();
	V.SetSize(n, n);
	V.Zero();
	float anorm;
	// The order is fixed: SVD_InitialWV needs the vectors in this matrix and the w and e they
	// belong to, and Diagonalise then changes w and e while rotating the finished U and V.
	SVD_BiDiag(w, e, anorm);
	SVD_InitialWV(w, V, e);
	return Diagonalise(*this, w, V, e, anorm);
}

void kaMatX::SVD_Solve(kaVecX &x, const kaVecX &b, const kaVecX &w, const kaMatX &V) const {
	assert( x.GetSize() >= numColumns );
	assert( b.GetSize() >= numRows );
	assert( w.GetSize() == numColumns );
	assert( V.GetNumRows() == numColumns && V.GetNumColumns() == numColumns );
	const int n = numColumns;
	float *tmp = SVD_ALLOCA(n);
	for (int i = 0; i < n; i++) {
		float sum = 0.0f;
		// Computes V diag(1/w) U^T b, with 0 in place of 1/w for values below FLT_EPSILON, so
		// near-singular directions add nothing to x. The limit is absolute, not relative to the
		// largest w.
		if (w[i] >= kaMath::FLT_EPSILON) {
			for (int j = 0; j < numRows; j++) {
				sum += (*this)[j][i] * b[j];
			}
			sum /= w[i];
		}
		// b is fully used before x is written, so the two may share storage.
		tmp[i] = sum;
	}
	for (int i = 0; i < n; i++) {
		float sum = 0.0f;
		for (int j = 0; j < n; j++) {
			sum += V[i][j] * tmp[j];
		}
		x[i] = sum;
	}
}

void kaMatX::SVD_Inverse(kaMatX &inv, const kaVecX &w, const kaMatX &V) const {
	assert( numRows == numColumns );
	const int n = numColumns;
	kaMatX v2;
	// The scaling is done on a copy, so V stays valid for further solves.
	v2 = V;
	for (int i = 0; i < n; i++) {
		const float scale = w[i] < kaMath::FLT_EPSILON ? 0.0f : 1.0f / w[i];
		for (int j = 0; j < n; j++) {
			v2[j][i] *= scale;
		}
	}
	// inv must be another matrix than this one, because U is read until the last element is done.
	inv.SetSize(n, n);
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			float sum = 0.0f;
			for (int k = 0; k < n; k++) {
				sum += v2[i][k] * (*this)[j][k];
			}
			inv[i][j] = sum;
		}
	}
}

void kaMatX::SVD_MultiplyFactors(kaMatX &m, const kaVecX &w, const kaMatX &V) const {
	// m must be separate from this matrix, which still supplies U.
	m.SetSize(numRows, V.GetNumRows());
	for (int r = 0; r < numRows; r++) {
		for (int i = 0; i < V.GetNumRows(); i++) {
			double sum = 0.0;
			for (int k = 0; k < numColumns; k++) {
				// Values that SVD_Solve treats as zero are left out here too, so the product
				// matches the matrix it solves for.
				if (w[k] >= kaMath::FLT_EPSILON) {
					sum += double((*this)[r][k] * w[k]) * V[i][k];
				}
			}
			m[r][i] = float(sum);
		}
	}
}
