/*
 * Exercises the basic operations of kaMatX on small hand-made matrices: storage and resizing, row
 * and column edits, products, scratch matrices, comparisons, updates and triangular inverses. Rows
 * and Numbered build inputs, and ExpectMatrix compares size and elements exactly, which works
 * because its inputs are small integers that floats hold without rounding. The fixture starts the
 * math and SIMD code and rewinds the scratch storage before each test, and the tests that look at
 * tempPtr or tempIndex rely on that. Misuse is covered by death tests that match the text of the
 * assertion, so rewording an assertion in the class breaks them.
 */
#include "kalib/math/MatX.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/math/Simd.h"

namespace {

class MatX : public ::testing::Test {
protected:
	void SetUp() override {
		kaMath::Init();
		kaSIMD::Init();
		// From index 0 the first temporary matrix of a test lies exactly at tempPtr, and scratch
		// use can be checked as an exact number.
		kaMatX::tempIndex = 0;
		kaVecX::tempIndex = 0;
	}
	void TearDown() override { kaSIMD::Shutdown(); }
};

// Rows of values, given row by row.
kaMatX Rows(int rows, int columns, std::vector<float> values) {
	// The caller must pass at least rows * columns values. They are copied straight through, since
	// rows follow one another in storage without gaps.
	kaMatX m(rows, columns);
	for (int i = 0; i < rows * columns; i++) {
		m.ToFloatPtr()[i] = values[size_t(i)];
	}
	return m;
}

// Element (r, c) = 10 r + c + 1.
kaMatX Numbered(int rows, int columns) {
	kaMatX m(rows, columns);
	for (int r = 0; r < rows; r++) {
		for (int c = 0; c < columns; c++) {
			// The value tells where an element came from: 23 is row 2, column 2. After an edit a
			// misplaced element can be traced to its origin.
			m[r][c] = float(10 * r + c + 1);
		}
	}
	return m;
}

void ExpectMatrix(const kaMatX &m, int rows, int columns, std::vector<float> values, const char *what) {
	// The sizes are asserted first because the loop reads rows * columns floats. A failed ASSERT
	// leaves only this helper, and the calling test goes on.
	ASSERT_EQ(m.GetNumRows(), rows) << what;
	ASSERT_EQ(m.GetNumColumns(), columns) << what;
	for (int i = 0; i < rows * columns; i++) {
		EXPECT_EQ(m.ToFloatPtr()[i], values[size_t(i)]) << what << " element " << i;
	}
}

TEST_F(MatX, SizingKeepsTheBlockAndPads) {
	kaMatX m;
	m.SetSize(3, 3);
	const float *block = m.ToFloatPtr();
	EXPECT_EQ(reinterpret_cast<uintptr_t>(block) & 15, 0u);
	// Nine floats are padded to twelve, and the three extra ones must be zero.
	for (int i = 9; i < 12; i++) {
		EXPECT_EQ(block[i], 0.0f) << i;
	}
	// Filling the padding as well makes any later write to it visible.
	for (int i = 0; i < 12; i++) {
		m.ToFloatPtr()[i] = 7.0f;
	}
	// Four floats fit into the existing block and fill a group of four exactly, so nothing is
	// cleared.
	m.SetSize(2, 2);
	EXPECT_EQ(m.ToFloatPtr(), block);
	EXPECT_EQ(block[3], 7.0f);  // four floats need no padding
	EXPECT_EQ(block[4], 7.0f);
	// Three floats leave one element of padding, which is reset to 0 at position 3.
	m.SetSize(1, 3);
	EXPECT_EQ(block[3], 0.0f);

	kaMatX z;
	z.Zero(2, 3);
	ExpectMatrix(z, 2, 3, { 0, 0, 0, 0, 0, 0 }, "Zero");
	z.Identity(3, 3);
	EXPECT_TRUE(z.IsIdentity(0.0f));
	kaMatX r;
	r.Random(2, 2, 5, 1.0f, 2.0f);
	kaRandom same(5);
	for (int i = 0; i < 4; i++) {
		// Elements are drawn in storage order as min + (max - min) * NextFloat, and here the width
		// of the range is 1.
		EXPECT_EQ(r.ToFloatPtr()[i], 1.0f + 1.0f * same.NextFloat());
	}
	EXPECT_DEATH(z.Identity(2, 3), "rows == columns");
	alignas(16) float data[8];
	// The array is aligned to 16 bytes, so two floats further on is 8 bytes off and must be
	// rejected.
	EXPECT_DEATH(kaMatX(1, 2, data + 2), "& 15 \\) == 0");
}

TEST_F(MatX, ChangeSizeKeepsTheTopLeftBlock) {
	struct Case {
		bool roomy;  // the storage already holds the new size: rows move in place
		int rows, columns;
		std::vector<float> expected;
	};
	const Case cases[] = {
		{ false, 2, 5, { 1, 2, 3, 0, 0, 11, 12, 13, 0, 0 } },
		{ true, 2, 5, { 1, 2, 3, 0, 0, 11, 12, 13, 0, 0 } },
		{ false, 4, 2, { 1, 2, 11, 12, 21, 22, 0, 0 } },
		{ true, 4, 2, { 1, 2, 11, 12, 21, 22, 0, 0 } },
		{ true, 2, 2, { 1, 2, 11, 12 } },
		{ true, 4, 4, { 1, 2, 3, 0, 11, 12, 13, 0, 21, 22, 23, 0, 0, 0, 0, 0 } },
		{ false, 4, 4, { 1, 2, 3, 0, 11, 12, 13, 0, 21, 22, 23, 0, 0, 0, 0, 0 } },
	};
	for (const Case &c : cases) {
		kaMatX m;
		if (c.roomy) {
			// Sizing to 4 x 5 first leaves room for twenty floats, which the smaller size set next
			// does not give up.
			m.SetSize(4, 5);
		}
		const kaMatX n = Numbered(3, 3);
		m.SetSize(3, 3);
		// Writing through the pointer fills the matrix without touching its allocation.
		for (int i = 0; i < 9; i++) {
			m.ToFloatPtr()[i] = n.ToFloatPtr()[i];
		}
		const float *before = m.ToFloatPtr();
		m.ChangeSize(c.rows, c.columns, true);
		// A 3 x 3 matrix occupies twelve floats with padding, so 2 x 5 and 4 x 2 fit even without
		// extra room. Only 4 x 4, with sixteen floats, needs a new block.
		EXPECT_EQ(m.ToFloatPtr() == before, c.roomy || c.rows * c.columns <= 12);
		ExpectMatrix(m, c.rows, c.columns, c.expected, c.roomy ? "in place" : "new block");
	}
}

TEST_F(MatX, RowAndColumnEdits) {
	kaMatX m = Numbered(3, 3);
	m.RemoveColumn(2);
	ExpectMatrix(m, 3, 2, { 1, 2, 11, 12, 21, 22 }, "RemoveColumn last");
	m = Numbered(3, 3);
	m.RemoveColumn(0);
	ExpectMatrix(m, 3, 2, { 2, 3, 12, 13, 22, 23 }, "RemoveColumn first");
	m = Numbered(3, 3);
	m.RemoveRow(1);
	ExpectMatrix(m, 2, 3, { 1, 2, 3, 21, 22, 23 }, "RemoveRow");
	m = Numbered(3, 3);
	m.RemoveRowColumn(1);
	ExpectMatrix(m, 2, 2, { 1, 3, 21, 23 }, "RemoveRowColumn");
	// Removing the only row and column is allowed and gives an empty matrix.
	m = Numbered(1, 1);
	m.Update_Decrement(0);
	ExpectMatrix(m, 0, 0, {}, "RemoveRowColumn of 1x1");
	m = Numbered(3, 2);
	m.SwapRows(0, 2);
	ExpectMatrix(m, 3, 2, { 21, 22, 11, 12, 1, 2 }, "SwapRows");
	// The matrix is 3 x 2 at this point, so row 3 and column 2 are the first indices out of range.
	EXPECT_DEATH(m.RemoveRow(3), "r < numRows");
	EXPECT_DEATH(m.RemoveColumn(2), "r < numColumns");
	EXPECT_DEATH((void)m[3], "index >= 0 \\) && \\( index < numRows");
	EXPECT_DEATH((void)m.SubVec6(0), "numColumns >= 6");
}

TEST_F(MatX, BlocksAndProducts) {
	kaMat3 a, b, c, d;
	for (int r = 0; r < 3; r++) {
		for (int k = 0; k < 3; k++) {
			a[r][k] = float(r * 3 + k);
			b[r][k] = 10.0f + float(r * 3 + k);
			c[r][k] = 20.0f + float(r * 3 + k);
			d[r][k] = 30.0f + float(r * 3 + k);
		}
	}
	kaMatX m;
	m.Set(a, b);
	ExpectMatrix(m, 3, 6, { 0, 1, 2, 10, 11, 12, 3, 4, 5, 13, 14, 15, 6, 7, 8, 16, 17, 18 }, "Set 3x6");
	m.Set(a, b, c, d);
	// The blocks are laid out as a b over c d, so row 4 of m is row 1 of c and d, and columns from
	// 3 on belong to the right-hand block.
	EXPECT_EQ(m[4][1], c[1][1]);
	EXPECT_EQ(m[5][5], d[2][2]);
	EXPECT_EQ(m.SubVec6(3)[4], d[0][1]);

	const kaMatX p = Rows(2, 3, { 1, 2, 3, 4, 5, 6 });
	const kaMatX q = Rows(3, 2, { 1, 0, 0, 1, 1, 1 });
	kaMatX r;
	r = p * q;
	// The first row is 1 + 0 + 3 = 4 and 0 + 2 + 3 = 5.
	ExpectMatrix(r, 2, 2, { 4, 5, 10, 11 }, "product");
	r = p.TransposeMultiply(p);
	// Element (0, 0) is column 0 of p with itself, 1 + 16 = 17.
	ExpectMatrix(r, 3, 3, { 17, 22, 27, 22, 29, 36, 27, 36, 45 }, "transposed product");
	r = p.Transpose();
	ExpectMatrix(r, 3, 2, { 1, 4, 2, 5, 3, 6 }, "Transpose");
	// r is both operand and target, so its old value must be fully used before the assignment
	// replaces it. Its transpose is p again, and the first element is 4 * 1 + 5 * 4 = 24.
	r = p * q * r.Transpose();  // through expiring temporaries
	ExpectMatrix(r, 2, 3, { 4 + 20, 8 + 25, 12 + 30, 10 + 44, 20 + 55, 30 + 66 }, "chain");
	kaMatX s = p;
	// The product changes the shape of s from 2 x 3 to 2 x 2.
	s *= q;
	ExpectMatrix(s, 2, 2, { 4, 5, 10, 11 }, "*=");
	s.TransposeSelf();
	ExpectMatrix(s, 2, 2, { 4, 10, 5, 11 }, "TransposeSelf");
	s -= Rows(2, 2, { 1, 1, 1, 1 });
	ExpectMatrix(s, 2, 2, { 3, 9, 4, 10 }, "-=");
	s.Negate();
	EXPECT_EQ(s[1][1], -10.0f);

	kaVecX v(3), w(2);
	v[0] = 1.0f;
	v[1] = -1.0f;
	v[2] = 2.0f;
	w[0] = 1.0f;
	w[1] = 2.0f;
	kaVecX out;
	out = p * v;
	EXPECT_EQ(out.GetSize(), 2);
	EXPECT_EQ(out[0], 5.0f);
	EXPECT_EQ(out[1], 11.0f);
	out = p.TransposeMultiply(w);
	EXPECT_EQ(out.GetSize(), 3);
	// The last column of p times w is 3 * 1 + 6 * 2 = 15.
	EXPECT_EQ(out[2], 15.0f);
	out = (p * q) * w;
	EXPECT_EQ(out[1], 32.0f);
	// The 2 x 2 product p * q took four floats of matrix scratch, and assigning the final result
	// to a vector does not give them back.
	EXPECT_EQ(kaMatX::tempIndex, 4);  // the matrix ring is reclaimed by matrix assignments

	EXPECT_DEATH((void)(p * p), "numColumns == a.numRows");
	EXPECT_DEATH((void)(p * w), "numColumns == vec.GetSize\\(\\)");
	EXPECT_DEATH((void)p.TransposeMultiply(q), "numRows == a.numRows");
	EXPECT_DEATH(s -= p, "numRows == a.numRows && numColumns == a.numColumns");
}

TEST_F(MatX, ScratchMatricesAreNotResizedOrOverwritten) {
	const kaMatX p = Numbered(15, 20);  // 300 floats
	{
		// Binding to a const reference keeps the temporary alive until the end of this block, so
		// its scratch space stays in use for both death tests.
		const kaMatX &t = p.Transpose();
		EXPECT_EQ(t.ToFloatPtr(), kaMatX::tempPtr);
		EXPECT_DEATH(const_cast<kaMatX &>(t).SetSize(2, 2), "mat < kaMatX::tempPtr \\|\\| mat > kaMatX::tempPtr \\+ MATX_MAX_TEMP");
		// The statement runs in a child process, so its three extra transposes do not move the
		// scratch index of this process. With t they need 4 * 300 = 1200 floats, more than the
		// ring holds.
		EXPECT_DEATH(
			{
				const kaMatX &t2 = p.Transpose();
				const kaMatX &t3 = p.Transpose();
				const kaMatX &t4 = p.Transpose();  // wraps onto t, which still exists
				(void)t2;
				(void)t3;
				(void)t4;
			},
			"liveTemps.IsFree");
	}
	kaMatX big(32, 32);
	// The 32 * 32 = 1024 floats do not fit below the limit, so the request is refused outright.
	EXPECT_DEATH((void)big.Transpose(), "newSize < MATX_MAX_TEMP");
	// a copy of a temporary owns its storage
	const kaMatX &t = p.Transpose();
	const kaMatX copy(t);
	// The copy must not point into the ring, or a later temporary could overwrite it.
	EXPECT_FALSE(copy.ToFloatPtr() >= kaMatX::tempPtr && copy.ToFloatPtr() <= kaMatX::tempPtr + MATX_MAX_TEMP);
	EXPECT_EQ(copy[19][14], p[14][19]);
}

TEST_F(MatX, ComparisonsAndPropertyTests) {
	const kaMatX a = Rows(2, 2, { 1, 2, 3, 4 });
	EXPECT_TRUE(a.Compare(Rows(2, 2, { 1, 2, 3, 4.05f }), 0.1f));
	EXPECT_FALSE(a.Compare(Rows(2, 2, { 1.2f, 2, 3, 4 }), 0.1f));
	EXPECT_TRUE(Rows(2, 2, { 1, 0.01f, 0, 0.99f }).IsIdentity(0.02f));
	EXPECT_FALSE(Rows(2, 2, { 1, 0.01f, 0, 0.99f }).IsIdentity(0.005f));

	// 0.6 and 0.8 are the cosine and sine of one angle, since 0.36 + 0.64 = 1.
	const float c = 0.6f, s = 0.8f;
	struct Case {
		const char *name;
		kaMatX m;
		bool orthogonal, orthonormal, p, z, pd, psd, spsd;
	};
	// The cases separate neighbouring properties. The rotation is positive definite but not
	// symmetric, so only the symmetric test rejects it, and the 0.5 above the diagonal costs the
	// fourth case its Z property. An empty matrix has no element that could break a rule and
	// passes them all.
	const Case cases[] = {
		{ "rotation", Rows(2, 2, { c, -s, s, c }), true, true, true, false, true, true, false },
		{ "2 -1 -1 2", Rows(2, 2, { 2, -1, -1, 2 }), false, false, true, true, true, true, true },
		{ "0 1 1 0", Rows(2, 2, { 0, 1, 1, 0 }), true, true, false, false, false, false, false },
		{ "positive off-diagonal", Rows(2, 2, { 2, 0.5f, 0, 2 }), false, false, true, false, true, true, false },
		// the semi-definite test also wants the upper part of a zero pivot's column zero
		{ "singular 1 1 1 1", Rows(2, 2, { 1, 1, 1, 1 }), false, false, false, false, false, false, false },
		{ "zero row", Rows(2, 2, { 1, 0, 0, 0 }), false, false, false, true, false, true, true },
		{ "-1", Rows(1, 1, { -1 }), true, true, false, true, false, false, false },
		{ "non-square", Rows(1, 2, { 1, 0 }), false, false, false, false, false, false, false },
		{ "empty", kaMatX(0, 0), true, true, true, true, true, true, true },
	};
	for (const Case &k : cases) {
		EXPECT_EQ(k.m.IsOrthogonal(1e-5f), k.orthogonal) << k.name;
		EXPECT_EQ(k.m.IsOrthonormal(1e-5f), k.orthonormal) << k.name;
		EXPECT_EQ(k.m.IsPMatrix(1e-5f), k.p) << k.name;
		EXPECT_EQ(k.m.IsZMatrix(1e-5f), k.z) << k.name;
		EXPECT_EQ(k.m.IsPositiveDefinite(1e-5f), k.pd) << k.name;
		EXPECT_EQ(k.m.IsPositiveSemiDefinite(1e-5f), k.psd) << k.name;
		EXPECT_EQ(k.m.IsSymmetricPositiveSemiDefinite(1e-5f), k.spsd) << k.name;
	}
}

TEST_F(MatX, Updates) {
	kaVecX v(3), w(3);
	for (int i = 0; i < 3; i++) {
		// v is (1, 2, 3) and w is (0, 2, 4) for all updates below.
		v[i] = float(i + 1);
		w[i] = float(2 * i);
	}
	kaMatX m = Numbered(3, 3);
	m.Update_RankOne(v, w, 0.5f);
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			// For example, element (2, 2) becomes 23 + 3 * 0.5 * 4 = 29.
			EXPECT_EQ(m[i][j], float(10 * i + j + 1) + (v[i] * 0.5f) * w[j]);
		}
	}
	m = Numbered(3, 3);
	m.Update_RankOneSymmetric(v, 2.0f);
	EXPECT_EQ(m[2][1], 22.0f + 3.0f * 2.0f * 2.0f);

	// column 1 gets v, then row 1 gets w (whose element 1 must be 0)
	kaVecX w0 = w;
	w0[1] = 0.0f;
	m = Numbered(3, 3);
	// The diagonal element lies in both the row and the column but changes once, from 12 to 12 +
	// v[1] = 14. The unmodified w has w[1] = 2 and is refused below.
	m.Update_RowColumn(v, w0, 1);
	ExpectMatrix(m, 3, 3, { 1, 2 + 1, 3, 11 + 0, 12 + 2, 13 + 4, 21, 22 + 3, 23 }, "Update_RowColumn");
	EXPECT_DEATH(m.Update_RowColumn(v, w, 1), "w\\[r\\] == 0.0f");
	m = Numbered(3, 3);
	m.Update_RowColumnSymmetric(v, 2);
	ExpectMatrix(m, 3, 3, { 1, 2, 3 + 1, 11, 12, 13 + 2, 21 + 1, 22 + 2, 23 + 3 }, "Update_RowColumnSymmetric");
	EXPECT_DEATH(m.Update_RowColumnSymmetric(v, 3), "index < numRows");

	m = Numbered(2, 2);
	m.Update_Increment(v, w);
	// The new corner is v[2] = 3, and w[2] = 4 is not used.
	ExpectMatrix(m, 3, 3, { 1, 2, 1, 11, 12, 2, 0, 2, 3 }, "Update_Increment");
	m = Numbered(2, 2);
	m.Update_IncrementSymmetric(v);
	ExpectMatrix(m, 3, 3, { 1, 2, 1, 11, 12, 2, 1, 2, 3 }, "Update_IncrementSymmetric");
	// The matrix has already grown to three rows, so another increment would need four elements
	// and v has three.
	EXPECT_DEATH(m.Update_IncrementSymmetric(v), "v.GetSize\\(\\) >= numRows\\+1");
}

TEST_F(MatX, TriangularInverses) {
	// The 9s fill the triangle that the inverse must neither read nor write.
	const kaMatX lower = Rows(3, 3, { 2, 9, 9, 1, 4, 9, -3, 0.5f, 0.25f });
	kaMatX inv = lower;
	ASSERT_TRUE(inv.LowerTriangularInverse());
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j <= i; j++) {
			double sum = 0.0;
			// The sum runs only over k from j to i, where both triangles have elements, and so
			// stays clear of the 9s. For (1, 0) it is 1 * 0.5 + 4 * -0.125 = 0.
			for (int k = j; k <= i; k++) {
				sum += double(lower[i][k]) * inv[k][j];
			}
			EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-6) << i << "," << j;
		}
	}
	EXPECT_EQ(inv[0][1], 9.0f);  // the upper triangle is not touched

	const kaMatX upper = Rows(3, 3, { 4, 1, -2, 9, 0.5f, 3, 9, 9, -1 });
	inv = upper;
	ASSERT_TRUE(inv.UpperTriangularInverse());
	for (int i = 0; i < 3; i++) {
		for (int j = i; j < 3; j++) {
			double sum = 0.0;
			for (int k = i; k <= j; k++) {
				sum += double(upper[i][k]) * inv[k][j];
			}
			EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-6) << i << "," << j;
		}
	}

	kaMatX singular = Rows(2, 2, { 2, 0, 1, 0 });
	EXPECT_FALSE(singular.LowerTriangularInverse());
	// Unlike InverseSelf, a failed triangular inverse leaves the matrix partly changed: row 0
	// already holds 1 / 2 when the zero in row 1 is met.
	EXPECT_EQ(singular[0][0], 0.5f);  // the rows before the zero are inverted
	singular = Rows(2, 2, { 0, 1, 0, 2 });
	EXPECT_FALSE(singular.UpperTriangularInverse());
	// The upper version works from the last row upwards, so here row 1 is done before the zero in
	// row 0 stops it.
	EXPECT_EQ(singular[1][1], 0.5f);
}

}  // namespace
