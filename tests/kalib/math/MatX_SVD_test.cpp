// Singular value decomposition, checked against A = U diag(w) V^T with
// orthonormal U and V and non-negative w.
#include "MatXFixture.h"

namespace {

using MatXSVD = MatXFactorTest;

// Expands the singular values into a square matrix, so that U diag(w) V^T can be formed with the
// ordinary product.
kaMatX Diagonal(const kaVecX &w) {
	kaMatX m;
	m.Zero(w.GetSize(), w.GetSize());
	for (int i = 0; i < w.GetSize(); i++) {
		m[i][i] = w[i];
	}
	return m;
}

TEST_F(MatXSVD, FactorsTallAndSquareMatrices) {
	struct Case {
		int rows, columns;
	};
	// No case has more columns than rows, because SVD_Factor refuses such matrices.
	const Case cases[] = { { 1, 1 }, { 3, 3 }, { 6, 6 }, { 9, 4 }, { 20, 20 }, { 30, 7 } };
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns);
		kaMatX a;
		// The seed comes from the shape, 9 * 31 + 4 = 283 for 9 x 4, so each shape has its own
		// repeatable data.
		a.Random(c.rows, c.columns, c.rows * 31 + c.columns, -1.0f, 1.0f);
		kaMatX u = a, v;
		kaVecX w;
		// U replaces the input in u, while w and v arrive empty and are sized by the call.
		ASSERT_TRUE(u.SVD_Factor(w, v));
		ASSERT_EQ(u.GetNumRows(), c.rows);
		ASSERT_EQ(u.GetNumColumns(), c.columns);
		ASSERT_EQ(w.GetSize(), c.columns);
		ASSERT_EQ(v.GetNumRows(), c.columns);
		for (int i = 0; i < c.columns; i++) {
			EXPECT_GE(w[i], 0.0f);
		}
		EXPECT_TRUE(Near(Product(Product(u, Diagonal(w)), Transposed(v)), a, 1e-5f));
		// For a tall U only the columns are orthonormal: with 9 x 4, U^T U is the 4 x 4 identity
		// but U U^T cannot be an identity.
		EXPECT_TRUE(Near(Product(Transposed(u), u), IdentityOf(c.columns), 1e-5f));
		EXPECT_TRUE(Near(Product(Transposed(v), v), IdentityOf(c.columns), 1e-5f));
		kaMatX back;
		u.SVD_MultiplyFactors(back, w, v);
		EXPECT_TRUE(Near(back, a, 1e-5f));
	}
}

TEST_F(MatXSVD, SolveAndInverseOfAWellConditionedMatrix) {
	const kaMatX a = SymmetricPositiveDefinite(6, 3);
	kaMatX u = a, v;
	kaVecX w;
	ASSERT_TRUE(u.SVD_Factor(w, v));
	kaMatX inv;
	u.SVD_Inverse(inv, w, v);
	EXPECT_TRUE(Near(Product(inv, a), IdentityOf(6), 1e-4f));
	const kaVecX x = RandomVec(6, 4);
	kaVecX solved(6);
	u.SVD_Solve(solved, Product(a, x), w, v);
	EXPECT_TRUE(Near(solved, x, 1e-4f));
}

TEST_F(MatXSVD, RankDeficientMatricesGiveTheMinimumNormSolution) {
	// rank 1: every row a multiple of (1, 2, 2)
	kaMatX a(3, 3);
	// The rows are (1, 2, 2), (2, 4, 4) and (3, 6, 6). The only non-zero singular value is
	// sqrt(14) * 3, about 11.22.
	for (int i = 0; i < 3; i++) {
		a[i][0] = float(i + 1);
		a[i][1] = float(2 * (i + 1));
		a[i][2] = float(2 * (i + 1));
	}
	kaMatX u = a, v;
	kaVecX w;
	ASSERT_TRUE(u.SVD_Factor(w, v));
	int zeros = 0;
	for (int i = 0; i < 3; i++) {
		// Rounding can leave tiny values instead of exact zeros, and counting them avoids relying
		// on the order of w.
		zeros += w[i] < kaMath::FLT_EPSILON ? 1 : 0;
	}
	EXPECT_EQ(zeros, 2);
	kaMatX back;
	u.SVD_MultiplyFactors(back, w, v);
	EXPECT_TRUE(Near(back, a, 1e-5f));
	// b = A (1, 0, 0): the minimum-norm x is along (1, 2, 2) / 9
	kaVecX b(3), x(3);
	for (int i = 0; i < 3; i++) {
		b[i] = a[i][0];
	}
	// Dividing by the two negligible singular values would blow up the result, so they must drop
	// out. Projecting (1, 0, 0) on (1, 2, 2) gives (1, 2, 2) / 9, and row 0 of a times that is 1/9
	// + 4/9 + 4/9 = 1 = b[0].
	u.SVD_Solve(x, b, w, v);
	EXPECT_NEAR(x[0], 1.0f / 9.0f, 1e-5f);
	EXPECT_NEAR(x[1], 2.0f / 9.0f, 1e-5f);
	EXPECT_NEAR(x[2], 2.0f / 9.0f, 1e-5f);
	// the pseudo-inverse: A A+ A = A
	kaMatX pinv;
	u.SVD_Inverse(pinv, w, v);
	EXPECT_TRUE(Near(Product(Product(a, pinv), a), a, 1e-5f));
}

TEST_F(MatXSVD, WideAndEmptyMatrices) {
	kaMatX wide;
	wide.Random(2, 3, 1);
	const kaMatX before = wide;
	// v and w are filled beforehand so that any write by the refused call would show.
	kaMatX v = IdentityOf(2);
	kaVecX w(2);
	w[0] = 5.0f;
	w[1] = 6.0f;
	EXPECT_FALSE(wide.SVD_Factor(w, v));
	EXPECT_TRUE(wide.Compare(before, 0.0f));
	EXPECT_EQ(w[0], 5.0f);
	EXPECT_TRUE(v.Compare(IdentityOf(2), 0.0f));

	kaMatX empty(4, 0);
	kaMatX ev;
	kaVecX ew;
	// Without columns there is nothing to decompose, so the call succeeds and leaves w and v
	// empty.
	EXPECT_TRUE(empty.SVD_Factor(ew, ev));
	EXPECT_EQ(ew.GetSize(), 0);
	EXPECT_EQ(ev.GetNumRows(), 0);
}

}  // namespace
