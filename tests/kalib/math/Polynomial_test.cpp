/*
 * Tests complex arithmetic and polynomial evaluation and root finding against std::complex,
 * hand-worked values and polynomials built from known factors. The root finders fill an array
 * supplied by the caller and return how many entries they wrote, so a case checks the count first
 * and then the values, sorting them where the order is left open. The last tests share two
 * globals, checks and breakRun, with a hook that kaPolynomial::Test calls with its roots. Death
 * tests pin down the assertions on a zero leading coefficient.
 */
#include "kalib/math/Polynomial.h"

#include <algorithm>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The comma expression runs kaMath::Init while this file's globals are initialised, so it has
// finished before main starts a test.
const bool mathReady = (kaMath::Init(), true);

// The polynomial with these coefficients, the constant term first.
kaPolynomial FromCoefficients(const std::vector<float> &c) {
	// Three coefficients give degree 2. A trailing zero is kept as a zero leading coefficient,
	// which ZeroLeadingCoefficient depends on.
	kaPolynomial p(int(c.size()) - 1);
	for (size_t k = 0; k < c.size(); k++) {
		p[int(k)] = c[k];
	}
	return p;
}

// Callers pass a GetRoots call as n and its output array as roots. Arguments are evaluated before
// the body runs, so the array is filled by the time it is copied; a count of 0 gives an empty
// vector.
std::vector<float> Roots(int n, const float *roots) {
	return std::vector<float>(roots, roots + n);
}

TEST(Complex, Arithmetic) {
	const kaComplex a(3, 4), b(1, -2);
	EXPECT_EQ(a + b, kaComplex(4, 2));
	// (3 + 4i)(1 - 2i) = 3 - 6i + 4i + 8 = 11 - 2i, and the quotient below is (3 + 4i)(1 + 2i) / 5
	// = (-5 + 10i) / 5.
	EXPECT_EQ(a * b, kaComplex(11, -2));
	const kaComplex q = a / b;
	EXPECT_NEAR(q.r, -1.0f, 1e-6f);
	EXPECT_NEAR(q.i, 2.0f, 1e-6f);
	const kaComplex tall = a / kaComplex(0.5f, 8);
	const std::complex<double> want = std::complex<double>(3, 4) / std::complex<double>(0.5, 8);
	EXPECT_NEAR(tall.r, want.real(), 1e-6);
	EXPECT_NEAR(tall.i, want.imag(), 1e-6);
	EXPECT_EQ(a.Abs(), 5.0f);
	EXPECT_EQ(kaComplex(0, -7).Abs(), 7.0f);
	EXPECT_EQ(kaComplex(-2, 0).Abs(), 2.0f);
	// Squaring 1e30 overflows a float, so Abs must scale the parts rather than take the root of r
	// * r + i * i in single precision.
	EXPECT_NEAR(kaComplex(1e30f, 1e30f).Abs(), 1.41421356e30f, 1e24f);
}

TEST(Complex, PrincipalSquareRoot) {
	const kaComplex cases[] = { { 4, 0 }, { -4, 0 }, { 3, 4 }, { -3, 4 }, { -3, -4 }, { 0, 2 }, { 0, -2 }, { 1e-3f, 5 } };
	for (const kaComplex &z : cases) {
		const kaComplex s = z.Sqrt();
		const std::complex<double> want = std::sqrt(std::complex<double>(z.r, z.i));
		// The tolerance scales with the size of the root. For -3 - 4i the principal root is 1 -
		// 2i: the real part is not negative and the imaginary part takes the sign of z.i.
		EXPECT_NEAR(s.r, want.real(), 2e-6 * std::abs(want)) << z.r << " " << z.i;
		EXPECT_NEAR(s.i, want.imag(), 2e-6 * std::abs(want)) << z.r << " " << z.i;
		EXPECT_GE(s.r, 0.0f);
	}
	EXPECT_EQ(kaComplex(0, 0).Sqrt(), kaComplex(0, 0));
}

TEST(Polynomial, StorageAndValue) {
	kaPolynomial p = FromCoefficients({ 1, -2, 3 });
	EXPECT_EQ(p.GetDegree(), 2);
	EXPECT_EQ(p.GetValue(2.0f), 1.0f - 4.0f + 12.0f);
	const kaComplex v = p.GetValue(kaComplex(0, 1));
	EXPECT_EQ(v, kaComplex(1 - 3, -2));
	EXPECT_STREQ(p.ToString(), "1 -2 3");
	// growing keeps the coefficients when asked
	p.Resize(5, true);
	EXPECT_EQ(p[2], 3.0f);
	const kaPolynomial copy = p;
	// The degree is the one given to Resize, although no coefficient above x^2 was set here.
	EXPECT_EQ(copy.GetDegree(), 5);
	EXPECT_EQ(copy[1], -2.0f);
	// This constructor takes the leading coefficient first, the reverse of operator[] and
	// FromCoefficients: -5x + 4 is zero at 0.8.
	EXPECT_EQ(kaPolynomial(-5.0f, 4.0f).GetValue(0.8f), 0.0f);
	EXPECT_EQ(kaPolynomial().GetDegree(), -1);
	EXPECT_EQ(kaPolynomial().GetValue(3.0f), 0.0f);
}

TEST(Polynomial, ClosedForms) {
	float roots[4];
	// The quadratic reports a double root once, while the cubic below reports one twice.
	EXPECT_EQ(Roots(kaPolynomial::GetRoots2(1, 2, 1, roots), roots), (std::vector<float>{ -1 }));
	EXPECT_EQ(kaPolynomial::GetRoots2(1, 0, 1, roots), 0);
	EXPECT_EQ(Roots(kaPolynomial::GetRoots2(2, 0, -8, roots), roots), (std::vector<float>{ -2, 2 }));
	EXPECT_EQ(Roots(kaPolynomial::GetRoots1(4, -2, roots), roots), (std::vector<float>{ 0.5f }));

	ASSERT_EQ(kaPolynomial::GetRoots3(1, -6, 11, -6, roots), 3);
	std::vector<float> three = Roots(3, roots);
	std::sort(three.begin(), three.end());
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(three[i], float(i + 1), 1e-5f);
	}
	EXPECT_EQ(Roots(kaPolynomial::GetRoots3(1, 0, 0, -8, roots), roots), (std::vector<float>{ 2 }));
	// (x - 1)^2 (x + 2): the double root twice
	ASSERT_EQ(kaPolynomial::GetRoots3(1, 0, -3, 2, roots), 3);
	EXPECT_NEAR(roots[0], -2.0f, 1e-5f);
	EXPECT_NEAR(roots[1], 1.0f, 1e-5f);
	EXPECT_EQ(roots[1], roots[2]);
	// scaled by the leading coefficient
	ASSERT_EQ(kaPolynomial::GetRoots3(2, -12, 22, -12, roots), 3);
	three = Roots(3, roots);
	std::sort(three.begin(), three.end());
	EXPECT_NEAR(three[2], 3.0f, 1e-5f);

	// (x - 1)(x - 2)(x + 1)(x + 3) and x^4 + 1
	const int n = kaPolynomial::GetRoots4(1, 1, -7, -1, 6, roots);
	ASSERT_EQ(n, 4);
	std::vector<float> four = Roots(n, roots);
	std::sort(four.begin(), four.end());
	const float want[] = { -3, -1, 1, 2 };
	for (int i = 0; i < 4; i++) {
		EXPECT_NEAR(four[i], want[i], 1e-4f);
	}
	EXPECT_EQ(kaPolynomial::GetRoots4(1, 0, 0, 0, 1, roots), 0);
	// (x^2 - 4)(x^2 + 2x + 5): two real roots
	ASSERT_EQ(kaPolynomial::GetRoots4(1, 2, 1, -8, -20, roots), 2);
	// Size 2 for one root and a sum of 0 together mean the pair is -2 and 2, in either order.
	EXPECT_NEAR(std::fabs(roots[0]), 2.0f, 1e-5f);
	EXPECT_NEAR(roots[0] + roots[1], 0.0f, 1e-5f);
}

TEST(Polynomial, RealRoots) {
	float roots[8];
	EXPECT_EQ(Roots(kaPolynomial(-5.0f, 4.0f).GetRoots(roots), roots), (std::vector<float>{ 0.8f }));
	EXPECT_EQ(FromCoefficients({ 7 }).GetRoots(roots), 0);
	// degree 5 with one real root (x = 2) and two complex pairs: (x - 2)(x^2 + 1)(x^2 + 2x + 5)
	const kaPolynomial expected = [] {
		// multiply the factors out in double precision
		std::vector<double> c = { -2, 1 };
		for (const std::vector<double> &f : { std::vector<double>{ 1, 0, 1 }, std::vector<double>{ 5, 2, 1 } }) {
			std::vector<double> r(c.size() + f.size() - 1, 0.0);
			for (size_t i = 0; i < c.size(); i++) {
				for (size_t j = 0; j < f.size(); j++) {
					// Coefficient i times coefficient j belongs to x^(i + j). The finished product
					// is x^5 + 2x^3 - 10x^2 + x - 10, whose coefficients are all exact as floats.
					r[i + j] += c[i] * f[j];
				}
			}
			c = r;
		}
		kaPolynomial p(int(c.size()) - 1);
		for (size_t k = 0; k < c.size(); k++) {
			p[int(k)] = float(c[k]);
		}
		return p;
	}();
	ASSERT_EQ(expected.GetDegree(), 5);
	// The float overload drops complex roots, so a degree 5 polynomial yields one here; the
	// kaComplex overload used below returns as many as the degree.
	const int n = expected.GetRoots(roots);
	ASSERT_EQ(n, 1) << expected.ToString();
	EXPECT_NEAR(roots[0], 2.0f, 1e-5f);

	// degree 6: every complex root satisfies the polynomial, sorted by real part
	const kaPolynomial sextic = FromCoefficients({ 6, -16.5f, -4.5f, 8.5f, -2.5f, -1.5f, 1 });
	kaComplex all[6];
	ASSERT_EQ(sextic.GetRoots(all), 6);
	for (const kaComplex &z : all) {
		const kaComplex v = sextic.GetValue(z);
		EXPECT_LT(v.Abs(), 1e-3f) << z.r << " " << z.i;
	}
	for (int i = 1; i < 6; i++) {
		EXPECT_LE(all[i - 1].r, all[i].r);
	}
}

TEST(Polynomial, ComplexRootsAreSorted) {
	struct Case {
		kaPolynomial p;
		int realRoots;
	};
	// x^3 + 4x^2 + 3x - 2 = (x + 2)(x^2 + 2x - 1) has three real roots;
	// 5x^3 + 4x^2 + 3x - 2 rises everywhere: one real root and a complex pair
	const Case cases[] = { { kaPolynomial(1.0f, 4.0f, 3.0f, -2.0f), 3 }, { kaPolynomial(5.0f, 4.0f, 3.0f, -2.0f), 1 } };
	for (const Case &c : cases) {
		kaComplex roots[3];
		ASSERT_EQ(c.p.GetRoots(roots), 3);
		int real = 0;
		for (int i = 0; i < 3; i++) {
			if (i) {
				EXPECT_LE(roots[i - 1].r, roots[i].r);
			}
			const kaComplex v = c.p.GetValue(roots[i]);
			EXPECT_LT(kaMath::Fabs(v.r), 1e-4f);
			EXPECT_LT(kaMath::Fabs(v.i), 1e-4f);
			// A real root must come back with an imaginary part of exactly zero; a tiny remainder
			// would lower this count.
			real += roots[i].i == 0.0f;
		}
		EXPECT_EQ(real, c.realRoots) << c.p.ToString();
	}
	// the closed form finds the same three
	float real[3];
	ASSERT_EQ(kaPolynomial(1.0f, 4.0f, 3.0f, -2.0f).GetRoots(real), 3);
	std::sort(real, real + 3);
	EXPECT_NEAR(real[0], -1.0f - kaMath::SQRT_TWO, 1e-5f);
	EXPECT_NEAR(real[1], -2.0f, 1e-5f);
	EXPECT_NEAR(real[2], -1.0f + kaMath::SQRT_TWO, 1e-5f);

	// x^2 - 1: a start on a root returns at once, one elsewhere converges
	const kaComplex coef[3] = { { -1, 0 }, { 0, 0 }, { 1, 0 } };
	kaComplex x(1, 0);
	// Laguer takes its coefficients constant term first and refines x in place, so x must be set
	// again before the second start.
	EXPECT_EQ(kaPolynomial::Laguer(coef, 2, x), 1);
	EXPECT_EQ(x, kaComplex(1, 0));
	x.Set(0.5f, 0.2f);
	EXPECT_LE(kaPolynomial::Laguer(coef, 2, x), 80);
	EXPECT_NEAR(x.r, 1.0f, 1e-5f);
	EXPECT_NEAR(x.i, 0.0f, 1e-5f);
}

// The self-test checks every root of its seven runs: 1 + 2 + 3 + 1 + 2 real
// roots, then 3 and 3 complex ones, and a root that misses its polynomial fails
// the assertion.
int checks[7];
// No run has the index -1, so by default the hook counts without disturbing a root.
int breakRun = -1;

void CountAndBreak(int run, kaComplex &value) {
	checks[run]++;
	if (run == breakRun) {
		// value refers to the self-test's own root, and the shift of 1e-3 is meant to push its
		// residual past the 1e-4f named in the expected assertion.
		value.r += 1e-3f;
	}
}

TEST(Polynomial, SelfTestChecksEveryRoot) {
	kaPolynomial_testTamper = CountAndBreak;
	kaPolynomial::Test();
	// Cleared so that a later kaPolynomial::Test in this process is neither counted nor altered.
	kaPolynomial_testTamper = nullptr;
	EXPECT_EQ(std::vector<int>(checks, checks + 7), (std::vector<int>{ 1, 2, 3, 1, 2, 3, 3 }));
}

TEST(PolynomialDeathTest, SelfTestFailsOnABrokenRoot) {
	// Runs 0 and 4 are the first and last with real roots, 6 the last with complex ones. The
	// statement executes in a child process, so breakRun stays -1 in the parent.
	for (int run : { 0, 4, 6 }) {
		EXPECT_DEATH(
			{
				breakRun = run;
				kaPolynomial_testTamper = CountAndBreak;
				kaPolynomial::Test();
			},
			"Assertion .*1e-4f") << run;
	}
}

TEST(PolynomialDeathTest, ZeroLeadingCoefficient) {
	float roots[4];
	EXPECT_DEATH(kaPolynomial::GetRoots1(0, 1, roots), "a != 0.0f");
	EXPECT_DEATH(kaPolynomial::GetRoots2(0, 1, 1, roots), "a != 0.0f");
	EXPECT_DEATH(kaPolynomial::GetRoots3(0, 1, 1, 1, roots), "a != 0.0f");
	EXPECT_DEATH(kaPolynomial::GetRoots4(0, 1, 1, 1, 1, roots), "a != 0.0f");
	// The last entry is the x^2 coefficient, so this has degree 2 and stops in the same check as
	// GetRoots2.
	EXPECT_DEATH(FromCoefficients({ 1, 2, 0 }).GetRoots(roots), "a != 0.0f");
	kaComplex croots[6];
	// Degree 6 with complex output stops on a differently worded assertion; the backslashes keep
	// the brackets literal in the regular expression.
	EXPECT_DEATH(FromCoefficients({ 1, 2, 3, 4, 5, 6, 0 }).GetRoots(croots), "coefficient\\[degree\\] != 0.0f");
}

}  // namespace
