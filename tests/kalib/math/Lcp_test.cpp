// The LCP solvers: every answer is checked for complementarity (each force within
// its bounds, the acceleration zero between them and of the right sign at a
// bound) on random problems shaped like constraint systems, with contacts,
// friction boxed by a contact force, plain boxes and unbounded joints.
#include "kalib/math/Lcp.h"

#include <memory>
#include <string>
#include <vector>

#include "MatXFixture.h"
#include "kalib/services/CVarSystem.h"
#include "support/TestServices.h"

namespace {

const float INF = kaMath::INFINITY;

// A declared variable whose value is "1", for switching the failure reports on.
kaCVar showFailuresOn("lcp_test_showFailures", "1", CVAR_BOOL, "");

class Lcp : public ServicesTest {
protected:
	void SetUp() override { StartMath(); }
	void TearDown() override {
		lcp_showFailures.SetInternalVar(&lcp_showFailures);
		kaSIMD::Shutdown();
	}
	void ShowFailures() { lcp_showFailures.SetInternalVar(&showFailuresOn); }
};

struct Problem {
	kaMatX a;
	kaVecX b, lo, hi;
	std::vector<int> boxIndex;  // empty: none
	const int *Box() const { return boxIndex.empty() ? nullptr : boxIndex.data(); }
};

using Solver = std::unique_ptr<kaLCP>;

Solver Make(bool symmetric) {
	return Solver(symmetric ? kaLCP::AllocSymmetric() : kaLCP::AllocSquare());
}

// J J^T + 0.01 I with J random: symmetric positive definite, with the couplings of
// a constraint system. Variables come in kinds by position: unbounded, contact
// (lo 0), friction boxed by the contact before it, plain box.
Problem ConstraintProblem(int n, int seed, bool boxed = true, float asymmetry = 0.0f) {
	Problem p;
	kaMatX j;
	j.Random(n, n, seed, -1.0f, 1.0f);
	p.a = Product(j, Transposed(j));
	kaMatX skew;
	skew.Random(n, n, seed + 1000, -1.0f, 1.0f);
	for (int r = 0; r < n; r++) {
		p.a[r][r] += 0.01f + (asymmetry != 0.0f ? float(n) : 0.0f);
		for (int c = 0; c < n; c++) {
			p.a[r][c] += asymmetry * (skew[r][c] - skew[c][r]);
		}
	}
	p.b = RandomVec(n, seed + 1, -1.0f, 1.0f);
	p.lo.SetSize(n);
	p.hi.SetSize(n);
	if (boxed) {
		p.boxIndex.assign(size_t(n), -1);
	}
	kaRandom rnd(seed + 2);
	for (int i = 0; i < n; i++) {
		switch (rnd.Next(5)) {
		case 0:
			p.lo[i] = -INF;
			p.hi[i] = INF;
			break;
		case 1:
		case 2:
			p.lo[i] = 0.0f;
			p.hi[i] = INF;
			break;
		case 3:
			if (boxed && i > 0 && p.lo[i - 1] == 0.0f && p.hi[i - 1] == INF) {
				p.lo[i] = -0.5f;
				p.hi[i] = 0.5f;
				p.boxIndex[size_t(i)] = i - 1;
				break;
			}
			[[fallthrough]];
		default:
			p.lo[i] = -0.5f - rnd.NextFloat();
			p.hi[i] = 0.5f + rnd.NextFloat();
			break;
		}
	}
	return p;
}

bool IsBoxed(const Problem &p, int i) {
	return !p.boxIndex.empty() && p.boxIndex[size_t(i)] >= 0 && (p.lo[i] != -INF || p.hi[i] != INF);
}

// The complementarity conditions, with the boxed bounds taken relative to the
// forces scales gives their box variables (the answer's own without scales).
::testing::AssertionResult Complementary(const Problem &p, const kaVecX &x, float tolerance, const kaVecX *scales = nullptr) {
	const int n = p.a.GetNumRows();
	for (int i = 0; i < n; i++) {
		float lo = p.lo[i], hi = p.hi[i];
		if (IsBoxed(p, i)) {
			const float s = (scales ? *scales : x)[p.boxIndex[size_t(i)]];
			lo = lo == -INF ? lo : -std::fabs(lo * s);
			hi = hi == INF ? hi : std::fabs(hi * s);
		}
		double w = -double(p.b[i]);
		for (int k = 0; k < n; k++) {
			w += double(p.a[i][k]) * x[k];
		}
		const float tol = tolerance * (1.0f + std::fabs(x[i]));
		if (x[i] < lo - tol || x[i] > hi + tol) {
			return ::testing::AssertionFailure() << "force " << i << " = " << x[i] << " outside [" << lo << ", " << hi << "]";
		}
		const bool atLower = x[i] <= lo + tol, atUpper = x[i] >= hi - tol;
		if (atLower && atUpper) {
			continue;
		}
		if (atLower ? w < -tolerance : atUpper ? w > tolerance : std::fabs(w) > tolerance) {
			return ::testing::AssertionFailure() << "variable " << i << " with force " << x[i] << " in [" << lo << ", " << hi
				<< "] has acceleration " << w;
		}
	}
	return ::testing::AssertionSuccess();
}

// The boxed bounds are relative to the forces the variables that are not boxed have
// when the boxed ones are added: the answer of the problem without the boxed
// variables, which is checked on its own.
kaVecX BoxScales(const Problem &p, bool symmetric) {
	const int n = p.a.GetNumRows();
	std::vector<int> kept;
	for (int i = 0; i < n; i++) {
		if (!IsBoxed(p, i)) {
			kept.push_back(i);
		}
	}
	const int k = int(kept.size());
	Problem sub;
	sub.a.SetSize(k, k);
	sub.b.SetSize(k);
	sub.lo.SetSize(k);
	sub.hi.SetSize(k);
	for (int r = 0; r < k; r++) {
		for (int c = 0; c < k; c++) {
			sub.a[r][c] = p.a[kept[size_t(r)]][kept[size_t(c)]];
		}
		sub.b[r] = p.b[kept[size_t(r)]];
		sub.lo[r] = p.lo[kept[size_t(r)]];
		sub.hi[r] = p.hi[kept[size_t(r)]];
	}
	kaVecX xs(k), scales(n);
	scales.Zero();
	EXPECT_TRUE(Make(symmetric)->Solve(sub.a, xs, sub.b, sub.lo, sub.hi));
	EXPECT_TRUE(Complementary(sub, xs, 2e-3f)) << "without the boxed variables";
	for (int r = 0; r < k; r++) {
		scales[kept[size_t(r)]] = xs[r];
	}
	return scales;
}

TEST_F(Lcp, RandomConstraintProblemsAreComplementary) {
	for (bool symmetric : { true, false }) {
		for (int n : { 1, 2, 5, 12, 20, 50, 100 }) {
			for (int seed = 0; seed < 6; seed++) {
				SCOPED_TRACE(testing::Message() << (symmetric ? "symmetric" : "square") << " n " << n << " seed " << seed);
				const Problem p = ConstraintProblem(n, 100 * n + seed);
				Solver lcp = Make(symmetric);
				kaVecX x(n);
				EXPECT_TRUE(lcp->Solve(p.a, x, p.b, p.lo, p.hi, p.Box()));
				const kaVecX scales = BoxScales(p, symmetric);
				EXPECT_TRUE(Complementary(p, x, 2e-3f, &scales));
			}
		}
	}
	EXPECT_EQ(services.common.printed, "");
}

TEST_F(Lcp, SquareSolverHandlesUnsymmetricMatrices) {
	for (int n : { 3, 10, 40 }) {
		for (int seed = 0; seed < 4; seed++) {
			SCOPED_TRACE(testing::Message() << "n " << n << " seed " << seed);
			const Problem p = ConstraintProblem(n, 7 * n + seed, false, 0.3f);
			ASSERT_FALSE(p.a.IsSymmetric(1e-3f));
			Solver lcp = Make(false);
			kaVecX x(n);
			EXPECT_TRUE(lcp->Solve(p.a, x, p.b, p.lo, p.hi));
			EXPECT_TRUE(Complementary(p, x, 2e-3f));
		}
	}
}

TEST_F(Lcp, OnlyUnboundedVariablesSolveTheSystem) {
	const int n = 9;
	for (bool symmetric : { true, false }) {
		Problem p = ConstraintProblem(n, 3);
		for (int i = 0; i < n; i++) {
			p.lo[i] = -INF;
			p.hi[i] = INF;
		}
		kaMatX inverse = p.a;
		ASSERT_TRUE(inverse.InverseSelf());
		kaVecX x(n);
		EXPECT_TRUE(Make(symmetric)->Solve(p.a, x, p.b, p.lo, p.hi));
		EXPECT_TRUE(Near(x, Product(inverse, p.b), 1e-3f)) << (symmetric ? "symmetric" : "square");
	}
}

TEST_F(Lcp, UnboundedVariablesThatCannotBeFactored) {
	// the unbounded block [[1, 1], [1, 1]] is singular
	kaMatX a(3, 3);
	a.Zero();
	a[0][0] = a[0][1] = a[1][0] = a[1][1] = 1.0f;
	a[2][2] = 1.0f;
	kaVecX b(3), lo(3), hi(3), x(3);
	for (int i = 0; i < 3; i++) {
		b[i] = 1.0f;
		lo[i] = i < 2 ? -INF : 0.0f;
		hi[i] = INF;
		x[i] = 7.0f;
	}
	for (bool symmetric : { true, false }) {
		services.common.printed.clear();
		EXPECT_FALSE(Make(symmetric)->Solve(a, x, b, lo, hi));
		EXPECT_EQ(services.common.printed, std::string(symmetric ? "kaLCP_Symmetric" : "kaLCP_Square") +
			"::Solve: unbounded factorization failed\n");
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(x[i], 7.0f) << "o_x stays untouched";
		}
	}
}

TEST_F(Lcp, SingleVariables) {
	struct Case {
		const char *what;
		float a, b, lo, hi;
		float x;
	};
	// the acceleration is a x - b
	const Case cases[] = {
		{ "fixed at zero, pushed away", 1.0f, -1.0f, 0.0f, 0.0f, 0.0f },
		{ "fixed at zero, pulled", 1.0f, 1.0f, 0.0f, 0.0f, 0.0f },
		{ "contact pulled", 2.0f, 1.0f, 0.0f, INF, 0.5f },
		{ "contact pushed away", 2.0f, -1.0f, 0.0f, INF, 0.0f },
		{ "box reaches its upper bound", 1.0f, 4.0f, -1.0f, 2.0f, 2.0f },
		{ "box reaches its lower bound", 1.0f, -4.0f, -1.0f, 2.0f, -1.0f },
		{ "box rests inside", 4.0f, 2.0f, -1.0f, 2.0f, 0.5f },
		{ "already balanced", 1.0f, 0.0f, -1.0f, 1.0f, 0.0f },
	};
	for (bool symmetric : { true, false }) {
		for (const Case &c : cases) {
			kaMatX a(1, 1);
			a[0][0] = c.a;
			kaVecX b(1), lo(1), hi(1), x(1);
			b[0] = c.b;
			lo[0] = c.lo;
			hi[0] = c.hi;
			EXPECT_TRUE(Make(symmetric)->Solve(a, x, b, lo, hi)) << c.what;
			EXPECT_FLOAT_EQ(x[0], c.x) << c.what;
		}
	}
}

TEST_F(Lcp, AGivenUpVariableIsReported) {
	// a zero diagonal: the contact's acceleration cannot be changed
	kaMatX a(2, 2);
	a.Zero();
	a[1][1] = 1.0f;
	kaVecX b(2), lo(2), hi(2), x(2);
	b[0] = 1.0f;
	b[1] = 1.0f;
	lo[0] = lo[1] = 0.0f;
	hi[0] = hi[1] = INF;
	for (bool symmetric : { true, false }) {
		for (bool show : { false, true }) {
			services.common.printed.clear();
			lcp_showFailures.SetInternalVar(&lcp_showFailures);
			if (show) {
				ShowFailures();
			}
			x.Zero();
			EXPECT_FALSE(Make(symmetric)->Solve(a, x, b, lo, hi));
			EXPECT_EQ(x[0], 0.0f);
			EXPECT_FLOAT_EQ(x[1], 1.0f) << "the other variable is still solved";
			const std::string expected = show && symmetric ? "kaLCP_Symmetric::Solve: 1 of 2 bounded variables ignored\n" : "";
			EXPECT_EQ(services.common.printed, expected);
		}
	}
}

TEST_F(Lcp, RunningOutOfIterations) {
	const int n = 6;
	Problem p = ConstraintProblem(n, 5, false);
	for (int i = 0; i < n; i++) {
		p.lo[i] = i == 0 ? -INF : 0.0f;
		p.hi[i] = INF;
		p.b[i] = i == 0 ? 0.0f : 1.0f;  // every contact is pulled: each needs a step
	}
	ShowFailures();
	for (bool symmetric : { true, false }) {
		services.common.printed.clear();
		Solver lcp = Make(symmetric);
		EXPECT_EQ(lcp->GetMaxIterations(), 32);
		lcp->SetMaxIterations(0);
		EXPECT_EQ(lcp->GetMaxIterations(), 0);
		kaVecX x(n);
		EXPECT_FALSE(lcp->Solve(p.a, x, p.b, p.lo, p.hi));
		for (int i = 1; i < n; i++) {
			EXPECT_EQ(x[i], 0.0f) << i;
		}
		EXPECT_EQ(x[0], 0.0f) << "the unbounded variable balances alone";
		EXPECT_EQ(services.common.printed, std::string(symmetric ? "kaLCP_Symmetric" : "kaLCP_Square") +
			"::Solve: max iterations 0 (5 of 5 bounded variables ignored)\n");
	}
}

TEST_F(Lcp, BoxedBoundsFollowTheirBoxVariable) {
	// variable 0 is a contact that ends with force 10; variable 1 is friction with
	// bounds +-0.5 of it and wants a force of 100
	kaMatX a(2, 2);
	a.Zero();
	a[0][0] = 1.0f;
	a[1][1] = 1.0f;
	kaVecX b(2), lo(2), hi(2), x(2);
	b[0] = 10.0f;
	b[1] = 100.0f;
	lo[0] = 0.0f;
	hi[0] = INF;
	lo[1] = -0.5f;
	hi[1] = 0.5f;
	const int box[2] = { -1, 0 };
	for (bool symmetric : { true, false }) {
		EXPECT_TRUE(Make(symmetric)->Solve(a, x, b, lo, hi, box));
		EXPECT_FLOAT_EQ(x[0], 10.0f);
		EXPECT_FLOAT_EQ(x[1], 5.0f);
		b[1] = -100.0f;
		EXPECT_TRUE(Make(symmetric)->Solve(a, x, b, lo, hi, box));
		EXPECT_FLOAT_EQ(x[1], -5.0f);
		b[1] = 100.0f;
	}
}

TEST_F(Lcp, TheMatrixIsPutBackAndPaddedRowsWork) {
	const int n = 7, columns = 8;
	const Problem p = ConstraintProblem(n, 77);
	kaMatX padded(n, columns);
	padded.Zero();
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			padded[i][j] = p.a[i][j];
		}
	}
	for (bool symmetric : { true, false }) {
		const kaMatX before = p.a, paddedBefore = padded;
		kaVecX x(n), xPadded(n);
		EXPECT_TRUE(Make(symmetric)->Solve(p.a, x, p.b, p.lo, p.hi, p.Box()));
		EXPECT_TRUE(Make(symmetric)->Solve(padded, xPadded, p.b, p.lo, p.hi, p.Box()));
		EXPECT_TRUE(p.a.Compare(before, 0.0f));
		EXPECT_TRUE(padded.Compare(paddedBefore, 0.0f));
		const kaVecX scales = BoxScales(p, symmetric);
		EXPECT_TRUE(Complementary(p, x, 1e-3f, &scales));
		EXPECT_TRUE(Near(xPadded, x, 1e-4f));
	}
}

}  // namespace
