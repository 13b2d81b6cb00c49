// LU factorisation, its updates and the inverses, checked against A = L U and
// A A^-1 = I on random well-conditioned and on singular matrices.
#include <algorithm>
#include <vector>

#include "MatXFixture.h"

namespace {

using MatXLU = MatXFactorTest;

// 16 is a multiple of four, while the other sizes leave a remainder of 1, 2 or 3, so loops that
// step by four floats also have to handle their tails.
const int sizes[] = { 1, 2, 3, 6, 7, 16, 33 };

// The determinant by elimination in double precision.
double ReferenceDeterminant(const kaMatX &a) {
	// Elimination runs on a row-major double copy, so the caller's matrix stays as it was and the
	// result can serve as the reference for the single-precision determinants.
	const int n = a.GetNumRows();
	std::vector<double> m(size_t(n * n));
	for (int i = 0; i < n * n; i++) {
		m[size_t(i)] = a.ToFloatPtr()[i];
	}
	double det = 1.0;
	for (int i = 0; i < n; i++) {
		int p = i;
		for (int r = i + 1; r < n; r++) {
			// The strict comparison keeps the earlier row when two magnitudes tie.
			if (std::fabs(m[size_t(r * n + i)]) > std::fabs(m[size_t(p * n + i)])) {
				p = r;
			}
		}
		if (p != i) {
			for (int c = 0; c < n; c++) {
				std::swap(m[size_t(i * n + c)], m[size_t(p * n + c)]);
			}
			// Exchanging two rows flips the sign of a determinant. For { 0, 1; 2, 3 } the rows
			// swap, giving -1, and the pivots 2 and 1 make it -2.
			det = -det;
		}
		det *= m[size_t(i * n + i)];
		for (int r = i + 1; r < n; r++) {
			// The factor has to be read before the inner loop, whose first step at c = i
			// overwrites the element it is computed from.
			const double f = m[size_t(r * n + i)] / m[size_t(i * n + i)];
			for (int c = i; c < n; c++) {
				m[size_t(r * n + c)] -= f * m[size_t(i * n + c)];
			}
		}
	}
	return det;
}

TEST_F(MatXLU, FactorsReproduceTheMatrixAndSolve) {
	for (int n : sizes) {
		for (bool pivot : { false, true }) {
			SCOPED_TRACE(testing::Message() << "n " << n << (pivot ? " with" : " without") << " pivoting");
			const kaMatX a = WellConditioned(n, n, pivot ? 1 : 0);
			kaMatX lu = a;
			std::vector<int> index(static_cast<size_t>(n));
			float det = 0.0f;
			// A null index selects factoring without row exchanges. The choice made here must be
			// repeated in each later call on lu, because the factors alone do not tell which row
			// of a they belong to.
			ASSERT_TRUE(lu.LU_Factor(pivot ? index.data() : nullptr, &det));
			kaMatX back;
			lu.LU_MultiplyFactors(back, pivot ? index.data() : nullptr);
			EXPECT_TRUE(Near(back, a, 1e-5f));
			// the unpacked factors multiply to the rows in factor order
			kaMatX l, u;
			lu.LU_UnpackFactors(l, u);
			kaMatX permuted(n, n);
			for (int i = 0; i < n; i++) {
				for (int j = 0; j < n; j++) {
					// index[i] names the row of a that ended up as row i of L U, so the product of
					// the bare factors equals a with its rows taken in that order.
					permuted[i][j] = a[pivot ? index[size_t(i)] : i][j];
				}
			}
			EXPECT_TRUE(Near(Product(l, u), permuted, 1e-5f));

			const kaVecX x = RandomVec(n, 3);
			// Building b from a known x gives the solver an expected answer without a second
			// solver.
			const kaVecX b = Product(a, x);
			kaVecX solved(n);
			lu.LU_Solve(solved, b, pivot ? index.data() : nullptr);
			EXPECT_TRUE(Near(solved, x, 1e-4f));

			kaMatX inv;
			lu.LU_Inverse(inv, pivot ? index.data() : nullptr);
			EXPECT_TRUE(Near(Product(inv, a), IdentityOf(n), 1e-4f));

			const double ref = ReferenceDeterminant(a);
			// The product of the pivots grows quickly with n and a float ends near 3.4e38. The
			// skip comes after the factor, solve and inverse checks, so only the determinant
			// comparisons are left out.
			if (std::fabs(ref) > 1e30) {
				continue;  // beyond single precision
			}
			// The tolerance is relative: a determinant of 500 may be off by 0.05.
			EXPECT_NEAR(det, ref, std::fabs(ref) * 1e-4);
			EXPECT_NEAR(a.DeterminantGeneric(), ref, std::fabs(ref) * 1e-4);
		}
	}
}

TEST_F(MatXLU, PivotingIsNeededForAZeroLeadingElement) {
	kaMatX a(2, 2);
	a[0][0] = 0.0f; a[0][1] = 1.0f;
	a[1][0] = 2.0f; a[1][1] = 3.0f;
	kaMatX plain = a;
	// The first pivot is a[0][0] = 0, and without an index there is no other row to take it from.
	EXPECT_FALSE(plain.LU_Factor(nullptr));
	kaMatX pivoted = a;
	int index[2];
	float det = 0.0f;
	ASSERT_TRUE(pivoted.LU_Factor(index, &det));
	// Factor row 0 is the original row 1. The pivots are then 2 and 1, and the single exchange
	// makes the determinant -2.
	EXPECT_EQ(index[0], 1);
	EXPECT_EQ(index[1], 0);
	EXPECT_FLOAT_EQ(det, -2.0f);
}

TEST_F(MatXLU, PermutationMatricesGiveTheirSign) {
	struct Case {
		// columns[i] is the column that holds the 1 of row i. { 1, 2, 0, 3 } takes two exchanges
		// to sort and has sign 1, while { 1, 2, 3, 0 } takes three and has sign -1.
		std::vector<int> columns;
		float det;
	};
	const Case cases[] = {
		{ { 0, 1, 2, 3 }, 1.0f },
		{ { 1, 0, 2, 3 }, -1.0f },
		{ { 1, 2, 0, 3 }, 1.0f },
		{ { 3, 2, 1, 0 }, 1.0f },
		{ { 1, 2, 3, 0 }, -1.0f },
	};
	for (const Case &c : cases) {
		kaMatX p(4, 4);
		p.Zero();
		for (int i = 0; i < 4; i++) {
			p[i][c.columns[size_t(i)]] = 1.0f;
		}
		int index[4];
		float det = 0.0f;
		ASSERT_TRUE(p.LU_Factor(index, &det));
		// Exact equality is fair here, since the elimination only meets zeros and ones and the
		// pivots multiply without rounding.
		EXPECT_EQ(det, c.det) << c.columns[0] << c.columns[1] << c.columns[2] << c.columns[3];
	}
}

TEST_F(MatXLU, SingularMatricesFailAndStayUnchanged) {
	for (int n : { 1, 2, 5, 6, 7, 12 }) {
		SCOPED_TRACE(testing::Message() << "n " << n);
		// a zero column gives an exactly zero pivot
		kaMatX a = WellConditioned(n, 5, 1);
		// Eliminating rows subtracts multiples of zero from this column, so it stays exactly zero.
		// Being the last column, it lets the earlier pivots succeed and the failure comes at the
		// final one.
		for (int i = 0; i < n; i++) {
			a[i][n - 1] = 0.0f;
		}
		kaMatX lu = a;
		std::vector<int> index(static_cast<size_t>(n));
		// The odd starting value shows that a failed factorisation does not write the determinant.
		float det = 123.0f;
		EXPECT_FALSE(lu.LU_Factor(index.data(), &det));
		EXPECT_EQ(det, 123.0f);
		EXPECT_EQ(a.DeterminantGeneric(), 0.0f);
		// Both inverses work in place, so each gets its own copy, and the zero tolerance demands
		// that a refused inverse leaves every element as it was.
		kaMatX generic = a, bySize = a;
		EXPECT_FALSE(generic.InverseSelfGeneric());
		EXPECT_TRUE(generic.Compare(a, 0.0f));
		EXPECT_FALSE(bySize.InverseSelf());
		EXPECT_TRUE(bySize.Compare(a, 0.0f));
	}
}

TEST_F(MatXLU, UpdatesMatchTheChangedMatrix) {
	const int n = 6;
	const kaMatX a = WellConditioned(n, 11, 2);
	// The vectors have n + 1 elements because the increment below needs one more than the other
	// updates.
	const kaVecX v = RandomVec(n + 1, 1), w0 = RandomVec(n + 1, 2);
	for (bool pivot : { false, true }) {
		SCOPED_TRACE(pivot ? "with pivoting" : "without pivoting");
		// One spare entry leaves room for the row that the increment adds to the permutation.
		std::vector<int> index(static_cast<size_t>(n + 1));
		int *ip = pivot ? index.data() : nullptr;
		kaMatX factored = a;
		ASSERT_TRUE(factored.LU_Factor(ip));
		// The index belongs to the factors and is handed to the updates as writable, so each case
		// restores it together with the factors. Otherwise a case would start from the permutation
		// left by the one before.
		const std::vector<int> factoredIndex = index;

		for (float alpha : { 1.0f, 2.0f }) {
			kaMatX lu = factored;
			index = factoredIndex;
			kaMatX changed = a;
			changed.Update_RankOne(v, w0, alpha);
			ASSERT_TRUE(lu.LU_UpdateRankOne(v, w0, alpha, ip));
			kaMatX back;
			lu.LU_MultiplyFactors(back, ip);
			EXPECT_TRUE(Near(back, changed, 1e-4f)) << "rank one, alpha " << alpha;
		}
		for (int r = 0; r < n; r++) {
			kaVecX w = w0;
			// The diagonal element is changed through v[r] alone, and Update_RowColumn asserts
			// that w[r] is zero.
			w[r] = 0.0f;
			kaMatX lu = factored;
			index = factoredIndex;
			kaMatX changed = a;
			changed.Update_RowColumn(v, w, r);
			ASSERT_TRUE(lu.LU_UpdateRowColumn(v, w, r, ip)) << r;
			kaMatX back;
			lu.LU_MultiplyFactors(back, ip);
			EXPECT_TRUE(Near(back, changed, 1e-4f)) << "row and column " << r;
		}
		{
			kaVecX w = w0;
			// The new corner of the 7 x 7 matrix is vGrow[n] = 6, so w has nothing to add there.
			w[n] = 0.0f;
			kaVecX vGrow = v;
			vGrow[n] = float(n);  // keeps the grown matrix well conditioned
			kaMatX lu = factored;
			index = factoredIndex;
			kaMatX changed = a;
			changed.Update_Increment(vGrow, w);
			ASSERT_TRUE(lu.LU_UpdateIncrement(vGrow, w, ip));
			kaMatX back;
			lu.LU_MultiplyFactors(back, ip);
			EXPECT_TRUE(Near(back, changed, 1e-4f)) << "increment";
		}
		for (int r = 0; r < n; r++) {
			kaVecX column(n), row(n), named(n);
			for (int i = 0; i < n; i++) {
				column[i] = a[i][r];
				row[i] = a[r][i];
				// Factor row r stands for row index[r] of a. If index[0] is 4, then for r = 0 row
				// holds row 0 of a and named holds row 4; without pivoting the two are the same.
				named[i] = a[pivot ? factoredIndex[size_t(r)] : r][i];
			}
			kaMatX lu = factored;
			index = factoredIndex;
			kaMatX changed = a;
			changed.RemoveRowColumn(r);
			ASSERT_TRUE(lu.LU_UpdateDecrement(column, row, named, r, ip)) << r;
			kaMatX back;
			lu.LU_MultiplyFactors(back, ip);
			EXPECT_TRUE(Near(back, changed, 1e-4f)) << "decrement " << r;
		}
	}
}

TEST_F(MatXLU, InverseBySizeAndGaussJordan) {
	for (int n : { 2, 3, 4, 5, 6, 7, 10 }) {
		SCOPED_TRACE(testing::Message() << "n " << n);
		// The seed moves with n, and each of the four methods starts from its own copy because
		// they all invert in place.
		const kaMatX a = WellConditioned(n, 20 + n, 1);
		kaMatX inv = a, fast = a, gj = a, generic = a;
		ASSERT_TRUE(inv.InverseSelf());
		ASSERT_TRUE(fast.InverseFastSelf());
		ASSERT_TRUE(gj.Inverse_GaussJordan());
		ASSERT_TRUE(generic.InverseSelfGeneric());
		EXPECT_TRUE(Near(Product(inv, a), IdentityOf(n), 1e-5f));
		// The fast inverse is allowed ten times the error of the other three.
		EXPECT_TRUE(Near(Product(fast, a), IdentityOf(n), 1e-4f));
		EXPECT_TRUE(Near(Product(gj, a), IdentityOf(n), 1e-5f));
		EXPECT_TRUE(Near(Product(generic, a), IdentityOf(n), 1e-5f));
	}
	kaMatX half(1, 1), zero(1, 1);
	half[0][0] = 0.5f;
	zero[0][0] = 0.0f;
	// For one element the inverse is the reciprocal, and 1 / 0.5 is exact. The zero element is
	// refused and keeps its value.
	EXPECT_TRUE(half.InverseSelf());
	EXPECT_EQ(half[0][0], 2.0f);
	EXPECT_FALSE(zero.InverseSelf());
	EXPECT_EQ(zero[0][0], 0.0f);
}

TEST_F(MatXLU, GaussJordanRefusesAZeroColumn) {
	kaMatX a = WellConditioned(5, 3);
	// With column 2 empty no choice of row or column order can supply five non-zero pivots.
	for (int i = 0; i < 5; i++) {
		a[i][2] = 0.0f;
	}
	EXPECT_FALSE(a.Inverse_GaussJordan());
}

TEST_F(MatXLU, InverseUpdatesMatchTheInverseOfTheChangedMatrix) {
	const int n = 6;
	const kaMatX a = WellConditioned(n, 31);
	// The inverse is computed once, and each case below updates a fresh copy of it, so errors do
	// not build up from case to case.
	kaMatX inverse = a;
	ASSERT_TRUE(inverse.InverseSelf());
	const kaVecX v = RandomVec(n + 1, 1), w0 = RandomVec(n + 1, 2);
	// Taking m by value leaves the caller's matrix alone. EXPECT_TRUE is needed because
	// ASSERT_TRUE returns without a value, which a lambda returning a matrix cannot do.
	auto inverted = [](kaMatX m) {
		EXPECT_TRUE(m.InverseSelf());
		return m;
	};
	for (float alpha : { 1.0f, 2.0f }) {
		kaMatX changed = a;
		changed.Update_RankOne(v, w0, alpha);
		kaMatX updated = inverse;
		ASSERT_TRUE(updated.Inverse_UpdateRankOne(v, w0, alpha));
		EXPECT_TRUE(Near(updated, inverted(changed), 1e-4f)) << "alpha " << alpha;
	}
	for (int r = 0; r < n; r++) {
		kaVecX w = w0;
		w[r] = 0.0f;
		kaMatX changed = a;
		changed.Update_RowColumn(v, w, r);
		kaMatX updated = inverse;
		ASSERT_TRUE(updated.Inverse_UpdateRowColumn(v, w, r));
		EXPECT_TRUE(Near(updated, inverted(changed), 1e-4f)) << "row and column " << r;
	}
	{
		kaVecX w = w0;
		w[n] = 0.0f;
		kaVecX vGrow = v;
		vGrow[n] = float(n);
		kaMatX changed = a;
		changed.Update_Increment(vGrow, w);
		kaMatX updated = inverse;
		ASSERT_TRUE(updated.Inverse_UpdateIncrement(vGrow, w));
		EXPECT_TRUE(Near(updated, inverted(changed), 1e-4f)) << "increment";
	}
	for (int r = 0; r < n; r++) {
		kaVecX column(n), row(n);
		for (int i = 0; i < n; i++) {
			// The removed column and row are taken from a itself, since the inverse does not hold
			// them directly.
			column[i] = a[i][r];
			row[i] = a[r][i];
		}
		kaMatX changed = a;
		changed.RemoveRowColumn(r);
		kaMatX updated = inverse;
		ASSERT_TRUE(updated.Inverse_UpdateDecrement(column, row, r));
		EXPECT_TRUE(Near(updated, inverted(changed), 1e-4f)) << "decrement " << r;
	}
}

TEST_F(MatXLU, RankOneUpdateToASingularMatrixFailsUnchanged) {
	// A = I, v = e0, w = -e0: A + v w^T has a zero first row
	kaMatX inverse = IdentityOf(3);
	kaVecX v(3), w(3);
	v.Zero();
	w.Zero();
	// The rank-one denominator 1 + w^T A^-1 v is 1 - 1 = 0, so the update has to notice this
	// before it writes to the inverse.
	v[0] = 1.0f;
	w[0] = -1.0f;
	EXPECT_FALSE(inverse.Inverse_UpdateRankOne(v, w, 1.0f));
	EXPECT_TRUE(inverse.Compare(IdentityOf(3), 0.0f));
}

}  // namespace
