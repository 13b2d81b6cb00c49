// QR factorisation and its updates, checked against A = Q R with orthogonal Q and
// upper triangular R.
#include "MatXFixture.h"

namespace {

using MatXQR = MatXFactorTest;

::testing::AssertionResult IsQR(const kaMatX &q, const kaMatX &r, const kaMatX &a, float tolerance) {
	const int n = a.GetNumRows();
	// The product alone would accept many wrong pairs, such as Q = A with R = I, so orthogonality
	// and the zeros below the diagonal are checked first.
	if (!Near(Product(q, Transposed(q)), IdentityOf(n), tolerance)) {
		return ::testing::AssertionFailure() << "Q is not orthogonal";
	}
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < i; j++) {
			// The limit scales with the matrix: with tolerance 1e-5 and a largest element of 10,
			// entries up to 1e-4 count as zero.
			if (std::fabs(r[i][j]) > tolerance * LargestMagnitude(a)) {
				return ::testing::AssertionFailure() << "R[" << i << "][" << j << "] = " << r[i][j];
			}
		}
	}
	return Near(Product(q, r), a, tolerance);
}

TEST_F(MatXQR, FactorsSolveAndInvert) {
	for (int n : { 1, 2, 3, 6, 16 }) {
		SCOPED_TRACE(testing::Message() << "n " << n);
		const kaMatX a = WellConditioned(n, n, 1);
		kaMatX f = a;
		kaVecX c(n), d(n);
		// The compact form is spread over f, c and d, and the calls on f below need all three from
		// the same factorisation.
		ASSERT_TRUE(f.QR_Factor(c, d));
		kaMatX q, r;
		f.QR_UnpackFactors(q, r, c, d);
		EXPECT_TRUE(IsQR(q, r, a, 1e-5f));
		kaMatX back;
		f.QR_MultiplyFactors(back, c, d);
		EXPECT_TRUE(Near(back, a, 1e-5f));

		const kaVecX x = RandomVec(n, 5);
		const kaVecX b = Product(a, x);
		kaVecX compact(n), fromExplicit(n);
		f.QR_Solve(compact, b, c, d);
		// The same system is solved a second time from the unpacked q and r, so both forms of the
		// solver must agree with x.
		q.QR_Solve(fromExplicit, b, r);
		EXPECT_TRUE(Near(compact, x, 1e-4f));
		EXPECT_TRUE(Near(fromExplicit, x, 1e-4f));
		kaMatX inv;
		f.QR_Inverse(inv, c, d);
		EXPECT_TRUE(Near(Product(inv, a), IdentityOf(n), 1e-4f));
	}
}

TEST_F(MatXQR, IdentityReflectsEveryUnitColumn) {
	kaMatX f = IdentityOf(4);
	kaVecX c(4), d(4);
	ASSERT_TRUE(f.QR_Factor(c, d));
	// Each column is already a unit vector, and its reflection turns e_k into -e_k, which gives
	// the -1. The last column has nothing below it to clear, so it is not reflected and keeps 1.
	for (int k = 0; k < 3; k++) {
		EXPECT_FLOAT_EQ(c[k], 2.0f);
		EXPECT_FLOAT_EQ(d[k], -1.0f);
	}
	EXPECT_FLOAT_EQ(d[3], 1.0f);
	kaMatX q, r;
	f.QR_UnpackFactors(q, r, c, d);
	// The minus signs in Q and R cancel, so the product is still the identity.
	EXPECT_TRUE(Near(Product(q, r), IdentityOf(4), 1e-6f));
}

TEST_F(MatXQR, ZeroColumnIsSingularButStillReduced) {
	kaMatX a = WellConditioned(4, 2);
	for (int i = 0; i < 4; i++) {
		a[i][0] = 0.0f;
	}
	kaMatX f = a;
	kaVecX c(4), d(4);
	// A zero column needs no reflection, so its c and d are 0 and the call reports a singular
	// matrix. The remaining columns are still reduced, which is why Q R gives a back below.
	EXPECT_FALSE(f.QR_Factor(c, d));
	EXPECT_EQ(c[0], 0.0f);
	EXPECT_EQ(d[0], 0.0f);
	kaMatX q, r;
	f.QR_UnpackFactors(q, r, c, d);
	EXPECT_TRUE(IsQR(q, r, a, 1e-5f));
}

TEST_F(MatXQR, RotationsAndPythag) {
	kaMatX q = IdentityOf(2), r = IdentityOf(2);
	// With a first value of 0 the cosine is exactly 0 and the sine takes the sign of -2. Row 0 of
	// r becomes the old row 1, and row 1 becomes the old row 0 negated.
	q.QR_Rotate(r, 0, 0.0f, -2.0f);
	// cos 0, sin -1
	EXPECT_EQ(r[0][0], 0.0f);
	EXPECT_EQ(r[0][1], 1.0f);
	EXPECT_EQ(r[1][0], -1.0f);
	EXPECT_EQ(r[1][1], 0.0f);
	// Q receives the matching rotation, so the product does not change.
	EXPECT_TRUE(Near(Product(q, r), IdentityOf(2), 1e-6f));
	EXPECT_FLOAT_EQ(q.Pythag(3.0f, 4.0f), 5.0f);
	EXPECT_FLOAT_EQ(q.Pythag(-4.0f, 3.0f), 5.0f);
	// Scaling by the larger argument would divide 0 by 0 here, so this input needs its own answer.
	EXPECT_EQ(q.Pythag(0.0f, 0.0f), 0.0f);
	// Squaring 1e30 gives 1e60, far beyond a float, so the length cannot be formed from the plain
	// squares.
	EXPECT_FLOAT_EQ(q.Pythag(1e30f, 1e30f), 1.41421356e30f);
}

TEST_F(MatXQR, UpdatesKeepAFactorisationOfTheChangedMatrix) {
	const int n = 6;
	const kaMatX a = WellConditioned(n, 13, 3);
	kaMatX f = a;
	kaVecX c(n), d(n);
	ASSERT_TRUE(f.QR_Factor(c, d));
	kaMatX q0, r0;
	// The updates work on the explicit factors, not on the compact form, so they are unpacked once
	// and copied for each case.
	f.QR_UnpackFactors(q0, r0, c, d);
	const kaVecX v = RandomVec(n + 1, 1), w0 = RandomVec(n + 1, 2);
	{
		kaMatX q = q0, r = r0, changed = a;
		changed.Update_RankOne(v, w0, 0.5f);
		EXPECT_TRUE(q.QR_UpdateRankOne(r, v, w0, 0.5f));
		EXPECT_TRUE(IsQR(q, r, changed, 1e-4f)) << "rank one";
	}
	{
		// Q^T v with only its first element non-zero
		kaVecX first(n);
		// Taking v as column 0 of Q makes Q^T v equal (1, 0, ..., 0), so there is nothing below
		// the first element to rotate away.
		for (int i = 0; i < n; i++) {
			first[i] = q0[i][0];
		}
		kaMatX q = q0, r = r0, changed = a;
		changed.Update_RankOne(first, w0, 1.0f);
		EXPECT_TRUE(q.QR_UpdateRankOne(r, first, w0, 1.0f));
		EXPECT_TRUE(IsQR(q, r, changed, 1e-4f)) << "along the first column of Q";
	}
	for (int row = 0; row < n; row++) {
		kaVecX w = w0;
		w[row] = 0.0f;
		kaMatX q = q0, r = r0, changed = a;
		changed.Update_RowColumn(v, w, row);
		EXPECT_TRUE(q.QR_UpdateRowColumn(r, v, w, row));
		EXPECT_TRUE(IsQR(q, r, changed, 1e-4f)) << "row and column " << row;
	}
	{
		kaVecX w = w0;
		w[n] = 0.0f;
		kaVecX vGrow = v;
		vGrow[n] = float(n);
		kaMatX q = q0, r = r0, changed = a;
		changed.Update_Increment(vGrow, w);
		EXPECT_TRUE(q.QR_UpdateIncrement(r, vGrow, w));
		EXPECT_TRUE(IsQR(q, r, changed, 1e-4f)) << "increment";
	}
	for (int row = 0; row < n; row++) {
		kaVecX column(n), rowValues(n);
		for (int i = 0; i < n; i++) {
			column[i] = a[i][row];
			rowValues[i] = a[row][i];
		}
		kaMatX q = q0, r = r0, changed = a;
		changed.RemoveRowColumn(row);
		EXPECT_TRUE(q.QR_UpdateDecrement(r, column, rowValues, row));
		// After a decrement only the product is compared, while the other updates go through IsQR.
		EXPECT_TRUE(Near(Product(q, r), changed, 1e-4f)) << "decrement " << row;
	}
}

}  // namespace
