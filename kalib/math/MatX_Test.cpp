// The general-matrix self-test: every inverse, update and decomposition computes
// the same result in two independent ways on fixed random data (M = R R^T of a
// random 6 x 6 R, symmetric positive definite), and a disagreement beyond the
// check's tolerance prints its warning.
#include "kalib/math/MatX_Test.h"

#include "kalib/services/Common.h"

// Runs pairs of computations on one fixed matrix: kaMatX::Test builds it and passes it by const
// reference to a test function for each family of operations. Those functions apply an operation
// to a copy, then get the expected matrix by changing the original directly and inverting or
// factoring it afresh, or multiply back to the original or the identity. Results go through Expect
// or ExpectIdentity, which offer them to this hook, compare them and send a mismatch to Warn. A
// mismatch stops nothing, so one run can print several warnings; only a failed reference step
// asserts.
void (*kaMatX_testTamper)(const char *warning, kaMatX &result) = nullptr;

namespace {

// The increment checks grow the matrix to SIZE + 1 and the decrement checks shrink it to SIZE - 1,
// so helpers used on those results take their dimensions from the matrix instead of from here.
const int SIZE = 6;

// A reference factorisation of a directly changed matrix cannot fail with sound
// algorithms; if it does the test itself is broken.
void Reference(bool ok) {
	// The factorisation passed as the argument runs before this call, so it still happens in
	// builds where assert expands to nothing; the cast then keeps ok from counting as unused.
	assert( ok );
	(void)ok;
}

void Warn(const char *warning) {
	// Without the common service a mismatch is dropped silently.
	if (kaLib::common) {
		kaLib::common->Warning("%s", warning);
	}
}

void Check(bool same, const char *warning) {
	if (!same) {
		Warn(warning);
	}
}

// Compares the result under test with the reference.
void Expect(kaMatX &result, const kaMatX &reference, float epsilon, const char *warning) {
	// The result is a non-const reference so that the hook can alter it. A temporary cannot bind
	// to it, which is why callers store a product in a named matrix first.
	if (kaMatX_testTamper) {
		kaMatX_testTamper(warning, result);
	}
	Check(result.Compare(reference, epsilon), warning);
}

void ExpectIdentity(kaMatX &result, float epsilon, const char *warning) {
	if (kaMatX_testTamper) {
		kaMatX_testTamper(warning, result);
	}
	Check(result.IsIdentity(epsilon), warning);
}

kaVecX Vec(int size, int seed) {
	kaVecX v;
	v.Random(size, seed, 0.0f, 1.0f);
	return v;
}

void ClearUpper(kaMatX &m) {
	for (int i = 0; i < m.GetNumRows(); i++) {
		for (int j = i + 1; j < m.GetNumColumns(); j++) {
			m[i][j] = 0.0f;
		}
	}
}

void ClearLower(kaMatX &m) {
	for (int i = 0; i < m.GetNumRows(); i++) {
		// The second bound matters for matrices taller than wide: in row 3 of a 4 x 2 matrix, j <
		// i alone would let j reach 2, past the last column.
		for (int j = 0; j < i && j < m.GetNumColumns(); j++) {
			m[i][j] = 0.0f;
		}
	}
}

kaVecX Column(const kaMatX &m, int c) {
	kaVecX v(m.GetNumRows());
	for (int i = 0; i < m.GetNumRows(); i++) {
		v[i] = m[i][c];
	}
	return v;
}

kaVecX Row(const kaMatX &m, int r) {
	kaVecX v(m.GetNumColumns());
	for (int j = 0; j < m.GetNumColumns(); j++) {
		v[j] = m[r][j];
	}
	return v;
}

// The inverses of the update checks come from LU with partial pivoting: M is
// badly conditioned, and the single-precision cofactor inverses of the fixed sizes
// lose more than the checks' tolerances on it.
kaMatX Inverted(kaMatX m) {
	// The matrix arrives by value, so the caller's copy keeps its contents and can still be
	// changed or compared.
	Reference(m.InverseSelfGeneric());
	return m;
}

// The pair of a row-column check: seeds 1 and 2, the second with element r zero.
void Pair(int size, int r, kaVecX &v, kaVecX &w) {
	v = Vec(size, 1);
	w = Vec(size, 2);
	// The element where row and column cross belongs to both vectors, so v alone carries it. For
	// the increment, Pair(7, 6, v, w) gives seven elements each and clears w[6], leaving the new
	// corner to v[6].
	w[r] = 0.0f;
}

void TestTriangularAndGaussJordan(const kaMatX &original) {
	kaMatX m1 = original, m2;
	// The diagonal stays, and that of a positive definite matrix is positive, so the triangular
	// matrix left here is invertible.
	ClearUpper(m1);
	m2 = m1;
	Reference(m2.InverseSelf());
	// The operation under test is not wrapped in Reference: its failure should show up as a
	// warning from the comparison, not as an assertion.
	m1.LowerTriangularInverse();
	Expect(m1, m2, 1e-4f, "kaMatX::LowerTriangularInverse failed");

	m1 = original;
	ClearLower(m1);
	m2 = m1;
	Reference(m2.InverseSelf());
	m1.UpperTriangularInverse();
	Expect(m1, m2, 1e-4f, "kaMatX::UpperTriangularInverse failed");

	m1 = original;
	m1.Inverse_GaussJordan();
	m1 *= original;
	ExpectIdentity(m1, 1e-4f, "kaMatX::Inverse_GaussJordan failed");
}

void TestInverseUpdates(const kaMatX &original) {
	// Computed once and copied for each check, because the updates work in place.
	const kaMatX inverse = Inverted(original);
	kaVecX v, w;
	{
		v = Vec(SIZE, 2);
		w = Vec(SIZE, 1);
		kaMatX m2 = original;
		m2.Update_RankOne(v, w, 1.0f);
		kaMatX m1 = inverse;
		m1.Inverse_UpdateRankOne(v, w, 1.0f);
		Expect(m1, Inverted(m2), 1e-4f, "kaMatX::Inverse_UpdateRankOne failed");
	}
	for (int r = 0; r < SIZE; r++) {
		Pair(SIZE, r, v, w);
		kaMatX m2 = original;
		m2.Update_RowColumn(v, w, r);
		kaMatX m1 = inverse;
		m1.Inverse_UpdateRowColumn(v, w, r);
		Expect(m1, Inverted(m2), 1e-3f, "kaMatX::Inverse_UpdateRowColumn failed");
	}
	{
		Pair(SIZE + 1, SIZE, v, w);
		kaMatX m2 = original;
		m2.Update_Increment(v, w);
		kaMatX m1 = inverse;
		m1.Inverse_UpdateIncrement(v, w);
		Expect(m1, Inverted(m2), 1e-4f, "kaMatX::Inverse_UpdateIncrement failed");
	}
	for (int r = 0; r < SIZE; r++) {
		// The removed column and row are read from the original, since m2 no longer holds them
		// after RemoveRowColumn.
		v = Column(original, r);
		w = Row(original, r);
		kaMatX m2 = original;
		m2.RemoveRowColumn(r);
		kaMatX m1 = inverse;
		m1.Inverse_UpdateDecrement(v, w, r);
		Expect(m1, Inverted(m2), 1e-3f, "kaMatX::Inverse_UpdateDecrement failed");
	}
}

// The matrix the LU factors of m describe.
kaMatX LUProduct(kaMatX m, int *index) {
	// The LU checks compare products, not factors: updated factors may rest on another row order
	// than freshly computed ones and still describe the same matrix. The index must come from the
	// same factorisation as the factors.
	Reference(m.LU_Factor(index));
	kaMatX product;
	m.LU_MultiplyFactors(product, index);
	return product;
}

void TestLU(const kaMatX &original) {
	// The extra element is room for the row that the increment check adds.
	int index1[SIZE + 1], index2[SIZE + 1];
	kaMatX m1 = original, m2, m3;
	// With no index there is no record of row exchanges, and the plain product of the unpacked
	// factors is compared with the original, so the rows have to stay in place. A positive
	// definite matrix can be factored that way.
	m1.LU_Factor(nullptr);
	m1.LU_UnpackFactors(m2, m3);
	m1 = m2 * m3;
	Expect(m1, original, 1e-4f, "kaMatX::LU_Factor failed");

	kaMatX factored = original;
	Reference(factored.LU_Factor(index1));
	int factoredIndex[SIZE + 1];
	for (int i = 0; i < SIZE; i++) {
		factoredIndex[i] = index1[i];
	}
	// An update changes both the factors and index1, so both are restored before each check;
	// restoring one alone would pair factors with a foreign row order.
	auto start = [&](kaMatX &m) {
		m = factored;
		for (int i = 0; i < SIZE; i++) {
			index1[i] = factoredIndex[i];
		}
	};
	kaVecX v, w;
	{
		v = Vec(SIZE, 2);
		w = Vec(SIZE, 1);
		m2 = original;
		m2.Update_RankOne(v, w, 1.0f);
		start(m1);
		m1.LU_UpdateRankOne(v, w, 1.0f, index1);
		m1.LU_MultiplyFactors(m3, index1);
		Expect(m3, LUProduct(m2, index2), 1e-4f, "kaMatX::LU_UpdateRankOne failed");
	}
	for (int r = 0; r < SIZE; r++) {
		Pair(SIZE, r, v, w);
		m2 = original;
		m2.Update_RowColumn(v, w, r);
		start(m1);
		m1.LU_UpdateRowColumn(v, w, r, index1);
		m1.LU_MultiplyFactors(m3, index1);
		Expect(m3, LUProduct(m2, index2), 1e-3f, "kaMatX::LU_UpdateRowColumn failed");
	}
	{
		Pair(SIZE + 1, SIZE, v, w);
		m2 = original;
		m2.Update_Increment(v, w);
		start(m1);
		m1.LU_UpdateIncrement(v, w, index1);
		m1.LU_MultiplyFactors(m3, index1);
		Expect(m3, LUProduct(m2, index2), 1e-4f, "kaMatX::LU_UpdateIncrement failed");
	}
	for (int r = 0; r < SIZE; r++) {
		v = Column(original, r);
		w = Row(original, r);
		start(m1);
		// This has to follow start and precede the update, while index1 still describes the
		// unmodified factors. If index1[2] is 4, the check for r = 2 passes row 4 of the original
		// as u.
		const kaVecX u = Row(original, index1[r]);
		m2 = original;
		m2.RemoveRowColumn(r);
		m1.LU_UpdateDecrement(v, w, u, r, index1);
		m1.LU_MultiplyFactors(m3, index1);
		Expect(m3, LUProduct(m2, index2), 1e-3f, "kaMatX::LU_UpdateDecrement failed");
	}
	m2 = original;
	m2.LU_Factor(nullptr);
	m2.LU_Inverse(m1, nullptr);
	m1 *= original;
	ExpectIdentity(m1, 1e-4f, "kaMatX::LU_Inverse failed");
}

// Q and R of m.
void QRFactors(kaMatX m, kaMatX &q, kaMatX &r) {
	// Part of the factorisation lives in c and d, outside m, so unpacking needs the pair filled by
	// the same QR_Factor call. They are sized from m because the references are also 7 x 7 and 5 x
	// 5.
	kaVecX c(m.GetNumRows()), d(m.GetNumRows());
	Reference(m.QR_Factor(c, d));
	m.QR_UnpackFactors(q, r, c, d);
}

kaMatX QRProduct(const kaMatX &m) {
	kaMatX q, r, product;
	QRFactors(m, q, r);
	// QR factors are unique only up to signs, so the product is what can be compared.
	product = q * r;
	return product;
}

void TestQR(const kaMatX &original) {
	kaMatX m1 = original, q1, r1, q2, r2, product;
	kaVecX c(SIZE), d(SIZE);
	m1.QR_Factor(c, d);
	m1.QR_UnpackFactors(q1, r1, c, d);
	m1 = q1 * r1;
	Expect(m1, original, 1e-4f, "kaMatX::QR_Factor failed");

	kaMatX q0, r0;
	QRFactors(original, q0, r0);
	kaVecX v, w;
	{
		w = Vec(SIZE, 0);
		v = w;
		kaMatX m2 = original;
		m2.Update_RankOne(v, w, 1.0f);
		// The update changes Q and R together, so each check starts from copies of the untouched
		// pair q0 and r0.
		q1 = q0;
		r1 = r0;
		q1.QR_UpdateRankOne(r1, v, w, 1.0f);
		product = q1 * r1;
		Expect(product, QRProduct(m2), 1e-4f, "kaMatX::QR_UpdateRankOne failed");
	}
	for (int r = 0; r < SIZE; r++) {
		Pair(SIZE, r, v, w);
		kaMatX m2 = original;
		m2.Update_RowColumn(v, w, r);
		q1 = q0;
		r1 = r0;
		q1.QR_UpdateRowColumn(r1, v, w, r);
		product = q1 * r1;
		Expect(product, QRProduct(m2), 1e-3f, "kaMatX::QR_UpdateRowColumn failed");
	}
	{
		Pair(SIZE + 1, SIZE, v, w);
		kaMatX m2 = original;
		m2.Update_Increment(v, w);
		q1 = q0;
		r1 = r0;
		q1.QR_UpdateIncrement(r1, v, w);
		product = q1 * r1;
		Expect(product, QRProduct(m2), 1e-4f, "kaMatX::QR_UpdateIncrement failed");
	}
	for (int r = 0; r < SIZE; r++) {
		v = Column(original, r);
		w = Row(original, r);
		kaMatX m2 = original;
		m2.RemoveRowColumn(r);
		q1 = q0;
		r1 = r0;
		q1.QR_UpdateDecrement(r1, v, w, r);
		product = q1 * r1;
		Expect(product, QRProduct(m2), 1e-3f, "kaMatX::QR_UpdateDecrement failed");
	}
	kaMatX m2 = original;
	// Factored again because m1, which held the packed factors, has since been overwritten by a
	// product.
	m2.QR_Factor(c, d);
	m2.QR_Inverse(m1, c, d);
	m1 *= original;
	ExpectIdentity(m1, 1e-4f, "kaMatX::QR_Inverse failed");
}

void TestSVD(const kaMatX &original) {
	kaVecX w;
	kaMatX V;
	w.Zero(SIZE);
	V.Zero(SIZE, SIZE);
	kaMatX m1 = original, m2;
	m1.SVD_Factor(w, V);
	m2.Zero(SIZE, SIZE);
	for (int i = 0; i < SIZE; i++) {
		m2[i][i] = w[i];
	}
	// The product needs V transposed. The change does not leak into the inverse check, as the next
	// SVD_Factor fills V anew.
	V.TransposeSelf();
	kaMatX product;
	product = m1 * m2 * V;
	Expect(product, original, 1e-4f, "kaMatX::SVD_Factor failed");

	m2 = original;
	m2.SVD_Factor(w, V);
	m2.SVD_Inverse(m1, w, V);
	m1 *= original;
	ExpectIdentity(m1, 1e-4f, "kaMatX::SVD_Inverse failed");
}

// The factor of m, Cholesky or LDL^T, with the strict upper triangle cleared.
kaMatX Factor(kaMatX m, bool cholesky, bool clear = true) {
	Reference(cholesky ? m.Cholesky_Factor() : m.LDLT_Factor());
	// The decrement check passes false for both sides, so its comparison also covers what lies
	// above the diagonal.
	if (clear) {
		ClearUpper(m);
	}
	return m;
}

// The checks both symmetric factorisations share; names[] holds the warnings of
// the rank-one, row-column, increment and decrement checks.
void TestSymmetricUpdates(const kaMatX &original, bool cholesky, const char *const names[4]) {
	kaVecX v;
	{
		v = Vec(SIZE, 0);
		kaMatX m1 = Factor(original, cholesky);
		kaMatX m2 = original;
		m2.Update_RankOneSymmetric(v, 1.0f);
		cholesky ? m1.Cholesky_UpdateRankOne(v, 1.0f, 0) : m1.LDLT_UpdateRankOne(v, 1.0f, 0);
		// Unlike LU and QR, these factors are unique for a positive definite matrix, so they are
		// compared directly.
		Expect(m1, Factor(m2, cholesky), 1e-4f, names[0]);
	}
	for (int r = 0; r < SIZE; r++) {
		kaMatX m1 = Factor(original, cholesky);
		// The condition covers the whole conjunction: Cholesky with r = 2 takes seed 1, Cholesky
		// with r = 1 and LDL^T with r = 2 take seed 0.
		v = Vec(SIZE, cholesky && (r == 0 || r == 2) ? 1 : 0);
		if (cholesky) {
			// The changed matrix must stay positive definite, or the Cholesky reference fails its
			// assertion. Scaling comes before either side uses v, so both see the same vector.
			SIMDProcessor->MulAssign16(v.ToFloatPtr(), 0.1f, SIZE);
		}
		kaMatX m2 = original;
		m2.Update_RowColumnSymmetric(v, r);
		cholesky ? m1.Cholesky_UpdateRowColumn(v, r) : m1.LDLT_UpdateRowColumn(v, r);
		Expect(m1, Factor(m2, cholesky), 1e-3f, names[1]);
	}
	{
		kaMatX n;
		n.Random(SIZE + 1, SIZE + 1, 0, 0.0f, 1.0f);
		// The increment must also end in a positive definite matrix, which an arbitrary new row
		// would not ensure. Here the 7 x 7 product is built first; its leading 6 x 6 block is the
		// start and its last row the increment, so m2 grows back into n.
		n = n * n.Transpose();
		kaMatX m1 = Factor(n.SquareSubMatrix(SIZE), cholesky);
		v = Row(n, SIZE);
		kaMatX m2;
		m2 = n.SquareSubMatrix(SIZE);
		m2.Update_IncrementSymmetric(v);
		cholesky ? m1.Cholesky_UpdateIncrement(v) : m1.LDLT_UpdateIncrement(v);
		ClearUpper(m1);
		Expect(m1, Factor(m2, cholesky), 1e-4f, names[2]);
	}
	for (int r = 0; r < SIZE; r++) {
		v = Column(original, r);
		kaMatX m2 = original;
		m2.RemoveRowColumn(r);
		kaMatX m1 = Factor(original, cholesky, false);
		cholesky ? m1.Cholesky_UpdateDecrement(v, r) : m1.LDLT_UpdateDecrement(v, r);
		Expect(m1, Factor(m2, cholesky, false), 1e-3f, names[3]);
	}
}

// The warnings of one symmetric factorisation's checks.
struct SymmetricNames {
	const char *factor;
	const char *updates[4];  // rank one, row-column, increment, decrement
	const char *inverse;
};

// The order inside updates must match the indices 0 to 3 used by TestSymmetricUpdates. The hook
// receives these same strings, so it can tell checks apart by their text.
const SymmetricNames choleskyNames = {
	"kaMatX::Cholesky_Factor failed",
	{ "kaMatX::Cholesky_UpdateRankOne failed", "kaMatX::Cholesky_UpdateRowColumn failed",
		"kaMatX::Cholesky_UpdateIncrement failed", "kaMatX::Cholesky_UpdateDecrement failed" },
	"kaMatX::Cholesky_Inverse failed",
};

const SymmetricNames ldltNames = {
	"kaMatX::LDLT_Factor failed",
	{ "kaMatX::LDLT_UpdateRankOne failed", "kaMatX::LDLT_UpdateRowColumn failed",
		"kaMatX::LDLT_UpdateIncrement failed", "kaMatX::LDLT_UpdateDecrement failed" },
	"kaMatX::LDLT_Inverse failed",
};

void TestSymmetricFactorisation(const kaMatX &original, bool cholesky) {
	const SymmetricNames &names = cholesky ? choleskyNames : ldltNames;
	kaMatX m1 = original, m2, m3;
	cholesky ? m1.Cholesky_Factor() : m1.LDLT_Factor();
	if (cholesky) {
		m1.Cholesky_MultiplyFactors(m2);
	} else {
		m1.LDLT_MultiplyFactors(m2);
	}
	Expect(m2, original, 1e-4f, names.factor);
	if (!cholesky) {
		// the second form: L D L^T of the unpacked factors
		m1.LDLT_UnpackFactors(m2, m3);
		m2 = m2 * m3 * m2.Transpose();
		Expect(m2, original, 1e-4f, names.factor);
	}

	TestSymmetricUpdates(original, cholesky, names.updates);

	// The factors go into m2 because m1 becomes the destination of the inverse.
	m2 = original;
	if (cholesky) {
		m2.Cholesky_Factor();
		m2.Cholesky_Inverse(m1);
	} else {
		m2.LDLT_Factor();
		m2.LDLT_Inverse(m1);
	}
	m1 *= original;
	ExpectIdentity(m1, 1e-4f, names.inverse);
}

// A^T V against V with column i scaled by eigenvalue i.
void ExpectEigenPairs(const kaMatX &a, const kaMatX &vectors, const kaVecX &values, const char *warning) {
	kaMatX m1(SIZE, SIZE), m2 = vectors;
	// A is symmetric here, so A^T V equals A V and each column is tested as A v = lambda v. That
	// holds whatever the sign or order of the eigenvectors, provided values[j] belongs to column
	// j.
	SIMDProcessor->MatX_TransposeMultiplyMatX(m1, a, vectors);
	for (int i = 0; i < SIZE; i++) {
		for (int j = 0; j < SIZE; j++) {
			m2[i][j] *= values[j];
		}
	}
	Expect(m1, m2, 1e-4f, warning);
}

void TestEigen(const kaMatX &original) {
	kaVecX values(SIZE), imaginary(SIZE);
	kaMatX t = original;
	// t stays as the tridiagonal operand while the solver replaces m3 with eigenvectors; the pairs
	// belong to t, not to the original.
	t.TriDiagonal_ClearTriangles();
	kaMatX m3 = t;
	m3.Eigen_SolveSymmetricTriDiagonal(values);
	ExpectEigenPairs(t, m3, values, "kaMatX::Eigen_SolveSymmetricTriDiagonal failed");

	m3 = original;
	m3.Eigen_SolveSymmetric(values);
	ExpectEigenPairs(original, m3, values, "kaMatX::Eigen_SolveSymmetric failed");

	m3 = original;
	// A symmetric matrix has real eigenvalues, so only the real parts enter the comparison.
	m3.Eigen_Solve(values, imaginary);
	ExpectEigenPairs(original, m3, values, "kaMatX::Eigen_Solve failed");
}

}  // namespace

void kaMatX::Test() {
	kaMatX original;
	original.Random(SIZE, SIZE, 0, 0.0f, 1.0f);
	// The product with the transpose supplies the symmetry that the Cholesky, LDL^T and symmetric
	// eigenvalue checks depend on.
	original = original * original.Transpose();

	TestTriangularAndGaussJordan(original);
	TestInverseUpdates(original);
	TestLU(original);
	TestQR(original);
	TestSVD(original);
	TestSymmetricFactorisation(original, true);
	TestSymmetricFactorisation(original, false);
	TestEigen(original);
}
