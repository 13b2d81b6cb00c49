// Tridiagonal solves and the eigen solvers, checked against A v = lambda v.
#include "MatXFixture.h"

namespace {

using MatXEigen = MatXFactorTest;

// Every column i of vectors is an eigenvector of a with eigenvalue values[i].
::testing::AssertionResult EigenPairs(const kaMatX &a, const kaMatX &vectors, const kaVecX &values, float tolerance) {
	const int n = a.GetNumRows();
	// Multiplying by all the vectors at once puts A v for pair i into column i of the product.
	const kaMatX av = Product(a, vectors);
	const float scale = LargestMagnitude(a);
	for (int i = 0; i < n; i++) {
		double length = 0.0;
		for (int r = 0; r < n; r++) {
			length += double(vectors[r][i]) * vectors[r][i];
			if (std::fabs(av[r][i] - values[i] * vectors[r][i]) > tolerance * scale) {
				return ::testing::AssertionFailure() << "pair " << i << " (value " << values[i] << ") row " << r << ": "
					<< av[r][i] << " instead of " << values[i] * vectors[r][i];
			}
		}
		// The length is checked as well because a zero vector would satisfy A v = lambda v for any
		// lambda.
		if (std::fabs(length - 1.0) > 1e-3) {
			return ::testing::AssertionFailure() << "vector " << i << " has squared length " << length;
		}
	}
	return ::testing::AssertionSuccess();
}

TEST_F(MatXEigen, SymmetricSolvers) {
	for (int n : { 1, 2, 3, 6, 12 }) {
		SCOPED_TRACE(testing::Message() << "n " << n);
		kaMatX a = SymmetricPositiveDefinite(n, n);
		// an indefinite shift
		for (int i = 0; i < n; i++) {
			a[i][i] -= float(n) * 0.5f;
		}
		// The solver replaces the matrix with its eigenvectors, one per column, so it works on a
		// copy and a stays available for the check.
		kaMatX vectors = a;
		kaVecX values;
		ASSERT_TRUE(vectors.Eigen_SolveSymmetric(values));
		EXPECT_TRUE(EigenPairs(a, vectors, values, 1e-4f));
		// Checking the pairs one by one would let the same vector pass twice; orthogonality rules
		// that out.
		EXPECT_TRUE(vectors.IsOrthogonal(1e-4f));

		kaMatX t = a;
		// Keeping only the three middle diagonals gives a different matrix with eigenvalues of its
		// own, so the pairs below are checked against t and not a.
		t.TriDiagonal_ClearTriangles();
		kaMatX tv = t;
		ASSERT_TRUE(tv.Eigen_SolveSymmetricTriDiagonal(values));
		EXPECT_TRUE(EigenPairs(t, tv, values, 1e-4f));

		kaMatX general = a;
		kaVecX re, im;
		ASSERT_TRUE(general.Eigen_Solve(re, im));
		for (int i = 0; i < n; i++) {
			// A real symmetric matrix has only real eigenvalues, and the general solver must
			// report that as exact zeros.
			EXPECT_EQ(im[i], 0.0f);
		}
		// the general solver's vectors are not normalised
		const kaMatX av = Product(a, general);
		for (int i = 0; i < n; i++) {
			for (int r = 0; r < n; r++) {
				EXPECT_NEAR(av[r][i], re[i] * general[r][i], 1e-3f * LargestMagnitude(a)) << "pair " << i;
			}
		}
	}
}

TEST_F(MatXEigen, OnlyTheLowerTriangleIsRead) {
	const kaMatX a = SymmetricPositiveDefinite(5, 2);
	kaMatX lower = LowerPart(a);
	for (int i = 0; i < 5; i++) {
		for (int j = i + 1; j < 5; j++) {
			// The 99s make the stored matrix unsymmetric. The pairs can only match the symmetric a
			// if these values were ignored.
			lower[i][j] = 99.0f;
		}
	}
	kaVecX values;
	ASSERT_TRUE(lower.Eigen_SolveSymmetric(values));
	EXPECT_TRUE(EigenPairs(a, lower, values, 1e-4f));
}

TEST_F(MatXEigen, GeneralSolverOnAnUnsymmetricMatrixWithAComplexPair) {
	// a rotation by 90 degrees in the first two coordinates and a real 3 below:
	// eigenvalues +-i and 3
	kaMatX a(3, 3);
	a.Zero();
	a[0][1] = -1.0f;
	a[1][0] = 1.0f;
	a[2][2] = 3.0f;
	// This element couples the third coordinate into the first. The matrix stays block triangular,
	// so the eigenvalues don't change, but the eigenvector for 3 is no longer just the third axis.
	a[0][2] = 0.5f;
	kaMatX v = a;
	kaVecX re, im;
	ASSERT_TRUE(v.Eigen_Solve(re, im));
	int pair = -1;
	for (int i = 0; i < 2; i++) {
		if (im[i] != 0.0f) {
			pair = i;
			break;
		}
	}
	// An assertion that stops the test, since the checks below take columns 0 and 1 as the real
	// part u and the imaginary part w of one vector.
	ASSERT_EQ(pair, 0) << "the complex pair comes first";
	EXPECT_NEAR(re[0], 0.0f, 1e-5f);
	EXPECT_NEAR(re[1], 0.0f, 1e-5f);
	EXPECT_NEAR(im[0], 1.0f, 1e-5f);
	EXPECT_NEAR(im[1], -1.0f, 1e-5f);
	EXPECT_NEAR(re[2], 3.0f, 1e-5f);
	EXPECT_EQ(im[2], 0.0f);
	// A (u + i w) = (a + b i)(u + i w): A u = a u - b w and A w = b u + a w
	for (int r = 0; r < 3; r++) {
		float au = 0.0f, aw = 0.0f;
		for (int k = 0; k < 3; k++) {
			au += a[r][k] * v[k][0];
			aw += a[r][k] * v[k][1];
		}
		EXPECT_NEAR(au, re[0] * v[r][0] - im[0] * v[r][1], 1e-5f);
		EXPECT_NEAR(aw, im[0] * v[r][0] + re[0] * v[r][1], 1e-5f);
	}
}

TEST_F(MatXEigen, GeneralSolverOnRandomUnsymmetricMatrices) {
	for (int n : { 4, 7, 10 }) {
		SCOPED_TRACE(testing::Message() << "n " << n);
		kaMatX a;
		a.Random(n, n, 40 + n, -1.0f, 1.0f);
		kaMatX v = a;
		kaVecX re, im;
		ASSERT_TRUE(v.Eigen_Solve(re, im));
		for (int i = 0; i < n; i++) {
			const bool real = im[i] == 0.0f;
			if (!real) {
				// A complex value needs its conjugate right after it. Stopping here keeps the
				// reads at i + 1 inside the vectors.
				ASSERT_LT(i + 1, n);
				EXPECT_GT(im[i], 0.0f);
				EXPECT_EQ(im[i + 1], -im[i]);
				EXPECT_EQ(re[i + 1], re[i]);
			}
			// The column with the imaginary part, or -1 for a real eigenvalue. In the real case vw
			// and im[i] are zero, and the first check below reduces to A u = re u.
			const int w = real ? -1 : i + 1;
			for (int r = 0; r < n; r++) {
				float au = 0.0f, aw = 0.0f;
				for (int k = 0; k < n; k++) {
					au += a[r][k] * v[k][i];
					aw += w >= 0 ? a[r][k] * v[k][w] : 0.0f;
				}
				const float vu = v[r][i], vw = w >= 0 ? v[r][w] : 0.0f;
				EXPECT_NEAR(au, re[i] * vu - im[i] * vw, 1e-4f) << "pair " << i << " row " << r;
				if (w >= 0) {
					EXPECT_NEAR(aw, im[i] * vu + re[i] * vw, 1e-4f) << "pair " << i << " row " << r;
				}
			}
			if (!real) {
				// Both values of a complex pair share these two columns, the second vector being u
				// - i w, so its partner is stepped over.
				i++;
			}
		}
	}
}

TEST_F(MatXEigen, ZeroMatrixHasNoGeneralEigenvectors) {
	kaMatX z(4, 4);
	z.Zero();
	kaVecX re, im;
	// The solve reports failure but still fills in the eigenvalues, all of them zero.
	EXPECT_FALSE(z.Eigen_Solve(re, im));
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(re[i], 0.0f);
		EXPECT_EQ(im[i], 0.0f);
	}
}

TEST_F(MatXEigen, SortingPermutesTheColumns) {
	kaMatX m(3, 3);
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			// The value spells out its row and column, 21 for row 2 column 1, so a column that
			// moved can be recognised.
			m[r][c] = float(10 * r + c);
		}
	}
	kaVecX values(3);
	values[0] = 1.0f;
	values[1] = 1.0f;
	values[2] = 0.0f;
	kaMatX up = m;
	kaVecX upValues = values;
	// The 0 in last place changes places with the first 1, and their columns go with them: the new
	// order is 2, 1, 0.
	up.Eigen_SortIncreasing(upValues);
	EXPECT_EQ(upValues[0], 0.0f);
	EXPECT_EQ(upValues[1], 1.0f);
	EXPECT_EQ(upValues[2], 1.0f);
	// not stable: the two ones change places
	for (int r = 0; r < 3; r++) {
		EXPECT_EQ(up[r][0], m[r][2]);
		EXPECT_EQ(up[r][1], m[r][1]);
		EXPECT_EQ(up[r][2], m[r][0]);
	}
	kaMatX down = m;
	kaVecX downValues = values;
	// With 1, 1, 2 the largest value is last, so sorting downwards makes the same exchange as
	// above.
	downValues[2] = 2.0f;
	down.Eigen_SortDecreasing(downValues);
	EXPECT_EQ(downValues[0], 2.0f);
	EXPECT_EQ(downValues[1], 1.0f);
	EXPECT_EQ(downValues[2], 1.0f);
	for (int r = 0; r < 3; r++) {
		EXPECT_EQ(down[r][0], m[r][2]);
		EXPECT_EQ(down[r][1], m[r][1]);
		EXPECT_EQ(down[r][2], m[r][0]);
	}
}

TEST_F(MatXEigen, TriDiagonalSystems) {
	const int n = 8;
	// The diagonal lies in [7, 9) and the other elements in [-1, 1), so elimination without row
	// exchanges meets no small pivot.
	kaMatX a = WellConditioned(n, 9);
	a.TriDiagonal_ClearTriangles();
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			if (j < i - 1 || j > i + 1) {
				EXPECT_EQ(a[i][j], 0.0f);
			}
		}
	}
	const kaVecX x = RandomVec(n, 2);
	kaVecX solved(n);
	ASSERT_TRUE(a.TriDiagonal_Solve(solved, Product(a, x)));
	EXPECT_TRUE(Near(solved, x, 1e-5f));
	kaMatX inv;
	a.TriDiagonal_Inverse(inv);
	EXPECT_TRUE(Near(Product(inv, a), IdentityOf(n), 1e-5f));

	// no pivoting: a zero first element fails, although [[0 1] [1 0]] is invertible
	kaMatX swap(2, 2);
	swap[0][0] = 0.0f; swap[0][1] = 1.0f;
	swap[1][0] = 1.0f; swap[1][1] = 0.0f;
	kaMatX before = swap;
	swap.TriDiagonal_ClearTriangles();
	// A 2x2 matrix has nothing outside the three middle diagonals, so clearing must leave it as it
	// was.
	EXPECT_TRUE(swap.Compare(before, 0.0f));
	kaVecX b(2), y(2);
	b[0] = b[1] = 1.0f;
	EXPECT_FALSE(swap.TriDiagonal_Solve(y, b));
}

}  // namespace
