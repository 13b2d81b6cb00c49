// Cholesky and LDL^T factorisations and their updates, checked against A = L L^T
// and A = L D L^T of the changed matrix.
#include "MatXFixture.h"

namespace {

using MatXCholesky = MatXFactorTest;

// Selects which factorisation a shared test body runs, so both are held to the same checks.
enum Kind { CHOLESKY, LDLT };
const Kind kinds[] = { CHOLESKY, LDLT };
const char *Name(Kind k) { return k == CHOLESKY ? "Cholesky" : "LDLT"; }

// Factors m in place, so callers keep a copy of the original matrix to compare with. False means
// that a pivot could not be used.
bool Factor(kaMatX &m, Kind k) { return k == CHOLESKY ? m.Cholesky_Factor() : m.LDLT_Factor(); }

// Multiplies the packed factors in f back together, which should give the matrix they stand for. f
// itself is left as it is, so it can still be used to solve and invert.
kaMatX Back(const kaMatX &f, Kind k) {
	kaMatX m;
	if (k == CHOLESKY) {
		f.Cholesky_MultiplyFactors(m);
	} else {
		f.LDLT_MultiplyFactors(m);
	}
	return m;
}

TEST_F(MatXCholesky, FactorsSolveAndInvert) {
	for (Kind k : kinds) {
		for (int n : { 1, 2, 3, 6, 16 }) {
			SCOPED_TRACE(testing::Message() << Name(k) << " n " << n);
			const kaMatX a = SymmetricPositiveDefinite(n, n);
			kaMatX f = a;
			ASSERT_TRUE(Factor(f, k));
			EXPECT_TRUE(Near(Back(f, k), a, 1e-5f));
			const kaVecX x = RandomVec(n, 7);
			kaVecX solved(n);
			kaMatX inv;
			if (k == CHOLESKY) {
				// The right-hand side is built from a known x, so the solve has to return that x.
				// Its tolerance is wider than that of the rebuilt matrix, because solving
				// magnifies rounding errors by the condition of a.
				f.Cholesky_Solve(solved, Product(a, x));
				f.Cholesky_Inverse(inv);
			} else {
				f.LDLT_Solve(solved, Product(a, x));
				f.LDLT_Inverse(inv);
			}
			EXPECT_TRUE(Near(solved, x, 1e-3f));
			EXPECT_TRUE(Near(Product(inv, a), IdentityOf(n), 1e-3f));
		}
	}
}

TEST_F(MatXCholesky, LDLTUnpacksIntoUnitLowerAndDiagonal) {
	const kaMatX a = SymmetricPositiveDefinite(6, 2);
	kaMatX f = a;
	ASSERT_TRUE(f.LDLT_Factor());
	kaMatX l, d;
	f.LDLT_UnpackFactors(l, d);
	for (int i = 0; i < 6; i++) {
		// The ones on the diagonal of L are implied by the packed form, whose diagonal holds D, so
		// unpacking has to write them.
		EXPECT_EQ(l[i][i], 1.0f);
		for (int j = i + 1; j < 6; j++) {
			EXPECT_EQ(l[i][j], 0.0f);
			EXPECT_EQ(d[i][j], 0.0f);
			EXPECT_EQ(d[j][i], 0.0f);
		}
	}
	EXPECT_TRUE(Near(Product(Product(l, d), Transposed(l)), a, 1e-5f));
}

TEST_F(MatXCholesky, PivotsThatAreNotPositive) {
	// indefinite: eigenvalues 3 and -1
	kaMatX indefinite(2, 2);
	indefinite[0][0] = 1.0f; indefinite[0][1] = 2.0f;
	indefinite[1][0] = 2.0f; indefinite[1][1] = 1.0f;
	// Eliminating the first column leaves 1 - 2 * 2 = -3 as the second pivot. Cholesky would need
	// its square root and fails, while LDL^T keeps it in D.
	kaMatX c = indefinite, l = indefinite;
	EXPECT_FALSE(c.Cholesky_Factor());
	ASSERT_TRUE(l.LDLT_Factor());
	EXPECT_EQ(l[1][1], -3.0f);
	EXPECT_TRUE(Near(Back(l, LDLT), indefinite, 1e-6f));
	EXPECT_FALSE(indefinite.IsSymmetricPositiveDefinite(1e-5f));
	EXPECT_TRUE(SymmetricPositiveDefinite(5, 1).IsSymmetricPositiveDefinite(1e-5f));

	// This matrix is invertible, but its first pivot is zero and the rows are not exchanged, so
	// both factorisations fail.
	kaMatX zeroPivot(2, 2);
	zeroPivot[0][0] = 0.0f; zeroPivot[0][1] = 1.0f;
	zeroPivot[1][0] = 1.0f; zeroPivot[1][1] = 0.0f;
	kaMatX z1 = zeroPivot, z2 = zeroPivot;
	EXPECT_FALSE(z1.Cholesky_Factor());
	EXPECT_FALSE(z2.LDLT_Factor());
}

TEST_F(MatXCholesky, RankOneUpdates) {
	const int n = 6;
	const kaMatX a = SymmetricPositiveDefinite(n, 3);
	for (Kind k : kinds) {
		for (int offset : { 0, 2 }) {
			SCOPED_TRACE(testing::Message() << Name(k) << " offset " << offset);
			kaVecX v = RandomVec(n, 4);
			// the elements before offset count as zero
			kaVecX effective = v;
			for (int i = 0; i < offset; i++) {
				effective[i] = 0.0f;
			}
			kaMatX changed = a;
			// The expected matrix is a plus the outer product of the vector with itself, computed
			// without any factors.
			changed.Update_RankOneSymmetric(effective, 1.0f);
			kaMatX f = a;
			ASSERT_TRUE(Factor(f, k));
			// The full v is passed, with its random leading elements still in place, so the update
			// has to skip those before offset by itself.
			const bool ok = k == CHOLESKY ? f.Cholesky_UpdateRankOne(v, 1.0f, offset) : f.LDLT_UpdateRankOne(v, 1.0f, offset);
			ASSERT_TRUE(ok);
			EXPECT_TRUE(Near(Back(f, k), changed, 1e-5f));
		}
	}
}

TEST_F(MatXCholesky, RankOneDowndateThatLosesDefinitenessFails) {
	kaMatX f = IdentityOf(3);
	kaVecX v(3);
	v.Zero();
	// Subtracting this outer product turns the middle diagonal element into 1 - 1 = 0. The result
	// is singular, which neither kind accepts.
	v[1] = 1.0f;
	EXPECT_FALSE(f.Cholesky_UpdateRankOne(v, -1.0f, 0));
	kaMatX g = IdentityOf(3);
	EXPECT_FALSE(g.LDLT_UpdateRankOne(v, -1.0f, 0));
}

TEST_F(MatXCholesky, RowColumnUpdatesWithAndWithoutTheUpperTriangle) {
	const int n = 6;
	const kaMatX a = SymmetricPositiveDefinite(n, 5);
	for (Kind k : kinds) {
		for (int r = 0; r < n; r++) {
			for (bool cleared : { false, true }) {
				SCOPED_TRACE(testing::Message() << Name(k) << " r " << r << (cleared ? " cleared" : " as factored"));
				kaVecX v = RandomVec(n, 6 + r);
				// Halving keeps v in [-0.5, 0.5) while the diagonal of a is at least 1, so the
				// changed diagonal element stays at 0.5 or more. Cholesky can only succeed if the
				// changed matrix is still positive definite.
				for (int i = 0; i < n; i++) {
					v[i] *= 0.5f;
				}
				kaMatX changed = a;
				changed.Update_RowColumnSymmetric(v, r);
				kaMatX f = a;
				ASSERT_TRUE(Factor(f, k));
				// Factoring may leave old values above the diagonal. Zeroing them must not alter
				// the result, since the factors are held in the lower triangle and the diagonal.
				if (cleared) {
					f = LowerPart(f);
				}
				const bool ok = k == CHOLESKY ? f.Cholesky_UpdateRowColumn(v, r) : f.LDLT_UpdateRowColumn(v, r);
				ASSERT_TRUE(ok);
				EXPECT_TRUE(Near(Back(f, k), changed, 1e-4f));
			}
		}
	}
}

TEST_F(MatXCholesky, RowColumnUpdateOfASingleElement) {
	struct Case {
		float l00, v0;
		bool ok;
		float result;
	};
	// L00 = 2 factors 4; adding v0 gives sqrt(4 + v0)
	const Case cases[] = { { 2.0f, 5.0f, true, 3.0f }, { 2.0f, -4.0f, false, 0.0f }, { 2.0f, -5.0f, false, 0.0f } };
	for (const Case &c : cases) {
		kaMatX f(1, 1);
		f[0][0] = c.l00;
		kaVecX v(1);
		v[0] = c.v0;
		EXPECT_EQ(f.Cholesky_UpdateRowColumn(v, 0), c.ok) << c.v0;
		if (c.ok) {
			EXPECT_FLOAT_EQ(f[0][0], c.result);
		}
	}
	kaMatX d(1, 1);
	d[0][0] = 4.0f;
	kaVecX v(1);
	v[0] = -4.0f;
	EXPECT_FALSE(d.LDLT_UpdateRowColumn(v, 0));
	// The same d is used again after the failure, so this also shows that the element was still 4:
	// 4 - 6 = -2, a negative pivot that LDL^T accepts.
	v[0] = -6.0f;
	EXPECT_TRUE(d.LDLT_UpdateRowColumn(v, 0));
	EXPECT_EQ(d[0][0], -2.0f);
}

TEST_F(MatXCholesky, IncrementAndDecrement) {
	const int n = 6;
	const kaMatX big = SymmetricPositiveDefinite(n + 1, 8);
	kaMatX a(n, n);
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			// a is the leading 6x6 block of big, so growing its factors by the last row of big
			// must give the factors of big.
			a[i][j] = big[i][j];
		}
	}
	for (Kind k : kinds) {
		SCOPED_TRACE(Name(k));
		kaVecX last(n + 1);
		for (int i = 0; i <= n; i++) {
			// The last element copied, at i = n, is the new diagonal element.
			last[i] = big[n][i];
		}
		kaMatX f = a;
		ASSERT_TRUE(Factor(f, k));
		ASSERT_TRUE(k == CHOLESKY ? f.Cholesky_UpdateIncrement(last) : f.LDLT_UpdateIncrement(last));
		EXPECT_TRUE(Near(Back(f, k), big, 1e-5f)) << "increment";

		for (int r = 0; r < n; r++) {
			// The update needs the row as it stands in the unfactored matrix, because it first has
			// to undo that row's coupling to the others.
			kaVecX row(n);
			for (int i = 0; i < n; i++) {
				row[i] = a[r][i];
			}
			kaMatX changed = a;
			changed.RemoveRowColumn(r);
			// Updates work in place, so each removal starts from a fresh factorisation of a.
			kaMatX g = a;
			ASSERT_TRUE(Factor(g, k));
			ASSERT_TRUE(k == CHOLESKY ? g.Cholesky_UpdateDecrement(row, r) : g.LDLT_UpdateDecrement(row, r));
			EXPECT_TRUE(Near(Back(g, k), changed, 1e-4f)) << "decrement " << r;
		}
	}
}

TEST_F(MatXCholesky, FailedUpdatesLeaveTheSize) {
	// growing the identity by a row that makes it singular
	kaMatX f = IdentityOf(2);
	kaVecX v(3);
	// The new pivot is 1 - 1 * 1 = 0, so the update fails. The matrix has already grown by then
	// and reports three rows, so a caller can't take the old size for granted after a failure.
	v[0] = 1.0f; v[1] = 0.0f; v[2] = 1.0f;
	EXPECT_FALSE(f.Cholesky_UpdateIncrement(v));
	EXPECT_EQ(f.GetNumRows(), 3);
	kaMatX g = IdentityOf(2);
	EXPECT_FALSE(g.LDLT_UpdateIncrement(v));
	EXPECT_EQ(g.GetNumRows(), 3);

	// a "row" that is not the matrix's: decoupling it fails, and nothing is removed
	kaMatX h = IdentityOf(3);
	kaVecX wrong(3);
	// Row 0 of the identity is 1 0 0. Taking away 0 2 0 leaves a coupling of -2 to row 1 where
	// there should be none.
	wrong[0] = 0.0f; wrong[1] = 2.0f; wrong[2] = 0.0f;
	EXPECT_FALSE(h.Cholesky_UpdateDecrement(wrong, 0));
	EXPECT_EQ(h.GetNumRows(), 3);
}

}  // namespace
