// The array, comparison and matrix kernels. Sums whose order is fixed are checked
// bit for bit: against hand-made cancelling inputs where a different order gives a
// different float, and against literal transcriptions of the summation schemes on
// random data, whose terms span many magnitudes and cancel.
#include "kalib/math/Simd_Generic.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/geometry/DrawVert.h"
#include "kalib/math/MatX.h"
#include "kalib/math/Plane.h"

namespace {

class GenericKernels : public ::testing::Test {
protected:
	void SetUp() override { kaSIMD::Init(); }
	void TearDown() override { kaSIMD::Shutdown(); }

	kaSIMD_Generic simd;
};

uint32_t Bits(float f) {
	uint32_t u;
	memcpy(&u, &f, 4);
	return u;
}

// Random floats of both signs over 2^-range .. 2^range, so sums cancel and round.
std::vector<float> Spread(std::mt19937 &rng, int n, int range = 12) {
	std::uniform_real_distribution<float> mant(-1.0f, 1.0f);
	std::uniform_int_distribution<int> exp(-range, range);
	std::vector<float> v(size_t(n) + 4);
	for (float &f : v) {
		f = std::ldexp(mant(rng), exp(rng));
	}
	return v;
}

// The four-way sum as its scheme reads: an eight-wide step, then the tail.
double ReferenceFourWay(const float *a, const float *b, int m) {
	std::vector<float> p(size_t(m) + 8);
	for (int i = 0; i < m; i++) {
		p[i] = a[i] * b[i];
	}
	double a0 = p[0], a1 = p[1], a2 = p[2], a3 = p[3];
	int j = 4;
	while (j < m - 7) {
		a0 += p[j];
		a1 += p[j + 1];
		a2 += p[j + 2];
		a3 += p[j + 3];
		a0 += p[j + 4];
		a1 += p[j + 5];
		a2 += p[j + 6];
		a3 += p[j + 7];
		j += 8;
	}
	const int r = m - j;
	if (r >= 7) a0 += p[j + 6];
	if (r >= 6) a1 += p[j + 5];
	if (r >= 5) a2 += p[j + 4];
	if (r >= 4) a3 += p[j + 3];
	if (r >= 3) a0 += p[j + 2];
	if (r >= 2) a1 += p[j + 1];
	if (r >= 1) a2 += p[j];
	return a0 + (a1 + (a2 + a3));
}

TEST_F(GenericKernels, DotOfFloatArraysFollowsTheFourWaySum) {
	const float big = 1073741824.0f;  // 2^30: its square swallows 1 even in a double
	struct Term {
		int index;
		float a, b;
	};
	struct Case {
		int count;
		std::vector<Term> terms;
		float expected;
	};
	const float e24 = 16777216.0f;
	const Case cases[] = {
		{ 0, {}, 0.0f },
		{ 1, { { 0, 3.0f, 0.5f } }, 1.5f },
		// up to three terms in single precision, in order: 2^24 swallows each 1
		{ 3, { { 0, e24, 1.0f }, { 1, 1.0f, 1.0f }, { 2, 1.0f, 1.0f } }, e24 },
		{ 3, { { 0, 1.0f, 1.0f }, { 1, 1.0f, 1.0f }, { 2, e24, 1.0f } }, e24 + 2.0f },
		// from four terms on the sum is in double: the ones survive
		{ 5, { { 0, e24, 1.0f }, { 1, 1.0f, 1.0f }, { 2, 1.0f, 1.0f }, { 3, 1.0f, 1.0f }, { 4, 1.0f, 1.0f } }, e24 + 4.0f },
		// lanes 0 and 1 cancel only at the end, after the 1 went to lane 2: a single
		// running double sum would give 1
		{ 8, { { 0, big, big }, { 1, -big, big }, { 4, 1.0f, 1.0f } }, 0.0f },
		// a term meets the lane that cancels it only in the right place: the tail of
		// eight gives term 4 to lane 2, the wide step gives it to lane 0, and the tail
		// of thirteen gives term 12 to lane 2
		{ 8, { { 2, big, big }, { 4, -big, big }, { 1, 1.0f, 1.0f } }, 1.0f },
		{ 12, { { 0, big, big }, { 4, -big, big }, { 1, 1.0f, 1.0f } }, 1.0f },
		{ 13, { { 2, big, big }, { 12, -big, big }, { 1, 1.0f, 1.0f } }, 1.0f },
	};
	for (const Case &c : cases) {
		std::vector<float> a(size_t(c.count) + 1, 0.0f), b(size_t(c.count) + 1, 0.0f);
		for (const Term &t : c.terms) {
			a[t.index] = t.a;
			b[t.index] = t.b;
		}
		float dot = -1.0f;
		simd.Dot(dot, a.data(), b.data(), c.count);
		EXPECT_EQ(dot, c.expected) << c.count;
	}
	// terms over 2^-80 .. 2^80 round differently in every other order
	std::mt19937 rng(1);
	for (int m = 4; m < 80; m++) {
		const std::vector<float> a = Spread(rng, m, 40), b = Spread(rng, m, 40);
		float dot;
		simd.Dot(dot, a.data(), b.data(), m);
		ASSERT_EQ(Bits(dot), Bits(float(ReferenceFourWay(a.data(), b.data(), m)))) << m;
	}
}

TEST_F(GenericKernels, ElementWiseArithmetic) {
	const float a[5] = { 1.0f, -2.0f, 0.5f, 0.0f, 3.0f };
	const float b[5] = { 4.0f, 0.25f, -1.0f, 2.0f, -3.0f };
	float d[6];
	auto check = [&](const char *name, auto kernel, auto expected) {
		d[5] = 99.0f;
		kernel();
		for (int i = 0; i < 5; i++) {
			EXPECT_EQ(d[i], expected(i)) << name << " " << i;
		}
		EXPECT_EQ(d[5], 99.0f) << name;
	};
	check("Add c", [&] { simd.Add(d, 2.0f, a, 5); }, [&](int i) { return 2.0f + a[i]; });
	check("Add", [&] { simd.Add(d, a, b, 5); }, [&](int i) { return a[i] + b[i]; });
	check("Sub c", [&] { simd.Sub(d, 2.0f, a, 5); }, [&](int i) { return 2.0f - a[i]; });
	check("Sub", [&] { simd.Sub(d, a, b, 5); }, [&](int i) { return a[i] - b[i]; });
	check("Mul c", [&] { simd.Mul(d, 2.0f, a, 5); }, [&](int i) { return 2.0f * a[i]; });
	check("Mul", [&] { simd.Mul(d, a, b, 5); }, [&](int i) { return a[i] * b[i]; });
	check("Div c", [&] { simd.Div(d, 2.0f, b, 5); }, [&](int i) { return 2.0f / b[i]; });
	check("Div", [&] { simd.Div(d, a, b, 5); }, [&](int i) { return a[i] / b[i]; });
	// in place, as the padded forms are used
	check("Add16 in place", [&] { memcpy(d, a, sizeof(a)); simd.Add16(d, d, b, 5); }, [&](int i) { return a[i] + b[i]; });
	check("Sub16", [&] { simd.Sub16(d, a, b, 5); }, [&](int i) { return a[i] - b[i]; });
	check("Mul16", [&] { simd.Mul16(d, a, -3.0f, 5); }, [&](int i) { return a[i] * -3.0f; });
	check("Copy16", [&] { simd.Copy16(d, b, 5); }, [&](int i) { return b[i]; });
	check("AddAssign16", [&] { memcpy(d, a, sizeof(a)); simd.AddAssign16(d, b, 5); }, [&](int i) { return a[i] + b[i]; });
	check("SubAssign16", [&] { memcpy(d, a, sizeof(a)); simd.SubAssign16(d, b, 5); }, [&](int i) { return a[i] - b[i]; });
	check("MulAssign16", [&] { memcpy(d, a, sizeof(a)); simd.MulAssign16(d, 0.5f, 5); }, [&](int i) { return a[i] * 0.5f; });
	check("Zero16", [&] { memcpy(d, a, sizeof(a)); simd.Zero16(d, 5); }, [](int) { return 0.0f; });
	check("Clamp", [&] { simd.Clamp(d, a, -1.0f, 1.0f, 5); }, [&](int i) { return std::fmin(std::fmax(a[i], -1.0f), 1.0f); });
	check("ClampMin", [&] { simd.ClampMin(d, a, 0.25f, 5); }, [&](int i) { return std::fmax(a[i], 0.25f); });
	check("ClampMax", [&] { simd.ClampMax(d, a, 0.25f, 5); }, [&](int i) { return std::fmin(a[i], 0.25f); });

	// the sign bit flips: 0 becomes -0
	memcpy(d, a, sizeof(a));
	simd.Negate16(d, 5);
	EXPECT_EQ(Bits(d[3]), 0x80000000u);
	EXPECT_EQ(d[1], 2.0f);

	// counts of 0 or less touch nothing
	d[0] = 7.0f;
	simd.Add(d, a, b, 0);
	simd.Mul16(d, a, 2.0f, -1);
	simd.Memset(d, 0, -4);
	EXPECT_EQ(d[0], 7.0f);
}

TEST_F(GenericKernels, MulAddAndMulSubRoundOnceWithTheConstant) {
	// (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24: the float product loses the last term
	const float x = 1.0f + 1.0f / 4096.0f;
	const float start = -(1.0f + 1.0f / 2048.0f);
	float d[1] = { start };
	simd.MulAdd(d, x, &x, 1);
	EXPECT_EQ(d[0], 1.0f / 16777216.0f);
	d[0] = start;
	simd.MulAdd(d, &x, &x, 1);
	EXPECT_EQ(d[0], 0.0f);
	d[0] = -start;
	simd.MulSub(d, x, &x, 1);
	EXPECT_EQ(d[0], -1.0f / 16777216.0f);
	d[0] = -start;
	simd.MulSub(d, &x, &x, 1);
	EXPECT_EQ(d[0], 0.0f);
}

TEST_F(GenericKernels, DotsOfVectorsPlanesAndVertices) {
	const kaVec3 v(1.0f, 2.0f, 3.0f);
	const kaPlane p(0.0f, 0.0f, 1.0f, -2.0f);
	const kaVec3 points[2] = { kaVec3(1.0f, 1.0f, 1.0f), kaVec3(-1.0f, 0.0f, 5.0f) };
	const kaPlane planes[2] = { kaPlane(1.0f, 0.0f, 0.0f, 1.0f), kaPlane(0.0f, 1.0f, 0.0f, -4.0f) };
	kaDrawVert verts[2] = {};
	verts[0].xyz = points[0];
	verts[1].xyz = points[1];
	float d[2];
	simd.Dot(d, v, points, 2);
	EXPECT_EQ(d[0], 6.0f);
	EXPECT_EQ(d[1], 14.0f);
	simd.Dot(d, v, planes, 2);
	EXPECT_EQ(d[0], 2.0f);
	EXPECT_EQ(d[1], -2.0f);
	simd.Dot(d, v, verts, 2);
	EXPECT_EQ(d[1], 14.0f);
	simd.Dot(d, p, points, 2);
	EXPECT_EQ(d[0], -1.0f);
	EXPECT_EQ(d[1], 3.0f);
	simd.Dot(d, p, planes, 2);
	EXPECT_EQ(d[0], -2.0f);
	EXPECT_EQ(d[1], 8.0f);
	simd.Dot(d, p, verts, 2);
	EXPECT_EQ(d[1], 3.0f);
	simd.Dot(d, points, points, 2);
	EXPECT_EQ(d[0], 3.0f);
	EXPECT_EQ(d[1], 26.0f);
	// x term first: 2^24 + 1 + 1 in single precision keeps neither one
	const kaVec3 big(16777216.0f, 1.0f, 1.0f), ones(1.0f, 1.0f, 1.0f);
	simd.Dot(d, big, &ones, 1);
	EXPECT_EQ(d[0], 16777216.0f);
}

TEST_F(GenericKernels, ComparisonsSetOrKeepBits) {
	const float src[4] = { -1.0f, 0.5f, 0.5001f, 2.0f };
	struct Case {
		const char *name;
		void (kaSIMD_Generic::*plain)(byte *, const float *, const float, const int);
		void (kaSIMD_Generic::*bit)(byte *, const byte, const float *, const float, const int);
		byte expected[4];
	};
	const Case cases[] = {
		{ "GT", &kaSIMD_Generic::CmpGT, &kaSIMD_Generic::CmpGT, { 0, 0, 1, 1 } },
		{ "GE", &kaSIMD_Generic::CmpGE, &kaSIMD_Generic::CmpGE, { 0, 1, 1, 1 } },
		{ "LT", &kaSIMD_Generic::CmpLT, &kaSIMD_Generic::CmpLT, { 1, 0, 0, 0 } },
		{ "LE", &kaSIMD_Generic::CmpLE, &kaSIMD_Generic::CmpLE, { 1, 1, 0, 0 } },
	};
	for (const Case &c : cases) {
		byte d[5] = { 9, 9, 9, 9, 9 };
		(simd.*c.plain)(d, src, 0.5f, 4);
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(d[i], c.expected[i]) << c.name << i;
		}
		EXPECT_EQ(d[4], 9) << c.name;
		// bit 3 ORed into bytes holding 0x01: 0x09 where the test holds
		byte bits[4] = { 1, 1, 1, 1 };
		(simd.*c.bit)(bits, 3, src, 0.5f, 4);
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(bits[i], c.expected[i] ? 0x09 : 0x01) << c.name << i;
		}
	}
}

TEST_F(GenericKernels, BoundsStartAtTheLargeFiniteValue) {
	float lo, hi;
	simd.MinMax(lo, hi, nullptr, 0);
	EXPECT_EQ(lo, 1e30f);
	EXPECT_EQ(hi, -1e30f);
	const float huge[2] = { 2e30f, 3e30f };
	simd.MinMax(lo, hi, huge, 2);
	EXPECT_EQ(lo, 1e30f);
	EXPECT_EQ(hi, 3e30f);
	const float mixed[4] = { 3.0f, -1.0f, 7.0f, 0.0f };
	simd.MinMax(lo, hi, mixed, 4);
	EXPECT_EQ(lo, -1.0f);
	EXPECT_EQ(hi, 7.0f);

	const kaVec2 v2[3] = { kaVec2(1, 5), kaVec2(-2, 0), kaVec2(4, 3) };
	kaVec2 lo2, hi2;
	simd.MinMax(lo2, hi2, v2, 3);
	EXPECT_EQ(lo2, kaVec2(-2, 0));
	EXPECT_EQ(hi2, kaVec2(4, 5));

	const kaVec3 v3[3] = { kaVec3(1, 5, -1), kaVec3(-2, 0, 8), kaVec3(4, 3, 2) };
	kaVec3 lo3, hi3;
	simd.MinMax(lo3, hi3, v3, 3);
	EXPECT_EQ(lo3, kaVec3(-2, 0, -1));
	EXPECT_EQ(hi3, kaVec3(4, 5, 8));
	simd.MinMax(lo3, hi3, v3, 0);
	EXPECT_EQ(lo3, kaVec3(1e30f, 1e30f, 1e30f));
	EXPECT_EQ(hi3, kaVec3(-1e30f, -1e30f, -1e30f));

	kaDrawVert verts[3] = {};
	for (int i = 0; i < 3; i++) {
		verts[i].xyz = v3[i];
		verts[i].st.Set(100.0f, -100.0f);  // fields after xyz play no part
	}
	simd.MinMax(lo3, hi3, verts, 3);
	EXPECT_EQ(lo3, kaVec3(-2, 0, -1));
	EXPECT_EQ(hi3, kaVec3(4, 5, 8));
	const int ints[2] = { 2, 0 };
	simd.MinMax(lo3, hi3, verts, ints, 2);
	EXPECT_EQ(lo3, kaVec3(1, 3, -1));
	EXPECT_EQ(hi3, kaVec3(4, 5, 2));
	const short shorts[2] = { 1, 1 };
	simd.MinMax(lo3, hi3, verts, shorts, 2);
	EXPECT_EQ(lo3, v3[1]);
	EXPECT_EQ(hi3, v3[1]);
}

TEST_F(GenericKernels, MemoryFillAndCopy) {
	byte buf[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
	simd.Memset(buf + 1, 0x1AB, 3);  // the low 8 bits
	EXPECT_EQ(buf[0], 1);
	EXPECT_EQ(buf[1], 0xAB);
	EXPECT_EQ(buf[3], 0xAB);
	EXPECT_EQ(buf[4], 5);
	simd.Memset(buf, -1, 1);
	EXPECT_EQ(buf[0], 0xFF);
	const byte src[3] = { 9, 8, 7 };
	simd.Memcpy(buf + 5, src, 3);
	EXPECT_EQ(buf[5], 9);
	EXPECT_EQ(buf[7], 7);
}

// ---------------------------------------------------------------------------
// Matrix kernels

// A matrix of random spread values; its storage stays with the test.
kaMatX RandomMatrix(std::mt19937 &rng, int rows, int columns) {
	kaMatX m(rows, columns);
	const std::vector<float> v = Spread(rng, rows * columns);
	memcpy(m.ToFloatPtr(), v.data(), sizeof(float) * size_t(rows * columns));
	return m;
}

kaVecX RandomVector(std::mt19937 &rng, int n) {
	kaVecX v(n);
	const std::vector<float> f = Spread(rng, n);
	memcpy(v.ToFloatPtr(), f.data(), sizeof(float) * size_t(n));
	return v;
}

TEST_F(GenericKernels, MatrixVectorProductsSumEachRowInOrder) {
	std::mt19937 rng(2);
	for (int rows = 1; rows <= 9; rows++) {
		for (int columns : { 1, 2, 3, 5, 6, 7, 13, 70 }) {
			const kaMatX m = RandomMatrix(rng, rows, columns);
			const kaVecX x = RandomVector(rng, columns), y = RandomVector(rng, rows);
			const kaVecX start = RandomVector(rng, columns > rows ? columns : rows);
			kaVecX d;
			struct Form {
				void (kaSIMD_Generic::*kernel)(kaVecX &, const kaMatX &, const kaVecX &);
				bool transposed;
				int sign;  // 0 for the plain product, else the sign of the added sum
			};
			const Form forms[] = {
				{ &kaSIMD_Generic::MatX_MultiplyVecX, false, 0 },
				{ &kaSIMD_Generic::MatX_MultiplyAddVecX, false, 1 },
				{ &kaSIMD_Generic::MatX_MultiplySubVecX, false, -1 },
				{ &kaSIMD_Generic::MatX_TransposeMultiplyVecX, true, 0 },
				{ &kaSIMD_Generic::MatX_TransposeMultiplyAddVecX, true, 1 },
				{ &kaSIMD_Generic::MatX_TransposeMultiplySubVecX, true, -1 },
			};
			for (const Form &f : forms) {
				const int outer = f.transposed ? columns : rows, inner = f.transposed ? rows : columns;
				const kaVecX &v = f.transposed ? y : x;
				// one element more than the product writes: it must stay as it was
				d = start;
				(simd.*f.kernel)(d, m, v);
				for (int o = 0; o < outer; o++) {
					float sum = f.transposed ? m[0][o] * v[0] : m[o][0] * v[0];
					for (int i = 1; i < inner; i++) {
						sum += f.transposed ? m[i][o] * v[i] : m[o][i] * v[i];
					}
					const float expected = f.sign == 0 ? sum : (f.sign > 0 ? start[o] + sum : start[o] - sum);
					ASSERT_EQ(Bits(d[o]), Bits(expected)) << rows << "x" << columns << " " << o;
				}
				for (int o = outer; o < d.GetSize(); o++) {
					ASSERT_EQ(d[o], start[o]);
				}
			}
		}
	}
}

TEST_F(GenericKernels, MatrixProductsAreSingleUpToSixTermsAndDoubleBeyond) {
	// a row of 2^24 and ones times a column of ones: single precision keeps none of
	// the ones, the double sum keeps them all
	for (int k = 2; k <= 9; k++) {
		kaMatX a(1, k), b(k, 1);
		for (int t = 0; t < k; t++) {
			a[0][t] = t == 0 ? 16777216.0f : 1.0f;
			b[t][0] = 1.0f;
		}
		kaMatX d(1, 1);
		simd.MatX_MultiplyMatX(d, a, b);
		EXPECT_EQ(d[0][0], k <= 6 ? 16777216.0f : 16777216.0f + float(k - 1)) << k;
		kaMatX at(k, 1);
		for (int t = 0; t < k; t++) {
			at[t][0] = a[0][t];
		}
		simd.MatX_TransposeMultiplyMatX(d, at, b);
		EXPECT_EQ(d[0][0], k <= 6 ? 16777216.0f : 16777216.0f + float(k - 1)) << k;
	}

	// a 4 x 6 times a 6 x 2 writes exactly the 8 products
	std::mt19937 rng(3);
	alignas(16) float out[12];
	for (float &f : out) {
		f = 42.0f;
	}
	kaMatX d(4, 2, out);
	const kaMatX a = RandomMatrix(rng, 4, 6), b = RandomMatrix(rng, 6, 2);
	simd.MatX_MultiplyMatX(d, a, b);
	for (int r = 0; r < 4; r++) {
		for (int c = 0; c < 2; c++) {
			float sum = a[r][0] * b[0][c];
			for (int t = 1; t < 6; t++) {
				sum += a[r][t] * b[t][c];
			}
			EXPECT_EQ(Bits(d[r][c]), Bits(sum));
		}
	}
	EXPECT_EQ(out[8], 42.0f);

	// every shape against the formula, wide results included
	for (int n : { 1, 3, 6 }) {
		for (int k : { 1, 4, 6, 7, 12 }) {
			for (int l : { 1, 2, 6, 9, 70 }) {
				const kaMatX m1 = RandomMatrix(rng, n, k), m2 = RandomMatrix(rng, k, l), m1t = RandomMatrix(rng, k, n);
				kaMatX p(n, l), q(n, l);
				simd.MatX_MultiplyMatX(p, m1, m2);
				simd.MatX_TransposeMultiplyMatX(q, m1t, m2);
				for (int r = 0; r < n; r++) {
					for (int c = 0; c < l; c++) {
						float single = m1[r][0] * m2[0][c], singleT = m1t[0][r] * m2[0][c];
						double wide = single, wideT = singleT;
						for (int t = 1; t < k; t++) {
							single += m1[r][t] * m2[t][c];
							wide += double(m1[r][t] * m2[t][c]);
							singleT += m1t[t][r] * m2[t][c];
							wideT += double(m1t[t][r] * m2[t][c]);
						}
						ASSERT_EQ(Bits(p[r][c]), Bits(k <= 6 ? single : float(wide))) << n << k << l;
						ASSERT_EQ(Bits(q[r][c]), Bits(k <= 6 ? singleT : float(wideT))) << n << k << l;
					}
				}
			}
		}
	}
}

// A unit lower-triangular system with a random strict lower triangle; the
// diagonal and the upper triangle hold values the solves must never read.
kaMatX LowerTriangle(std::mt19937 &rng, int n) {
	kaMatX L = RandomMatrix(rng, n, n);
	for (int i = 0; i < n; i++) {
		for (int j = i; j < n; j++) {
			L[i][j] = NAN;
		}
	}
	return L;
}

TEST_F(GenericKernels, LowerTriangularSolve) {
	std::mt19937 rng(4);
	for (int n = 1; n <= 14; n++) {
		for (int skip : { 0, 2, 5 }) {
			const kaMatX L = LowerTriangle(rng, n);
			const std::vector<float> b = Spread(rng, n, 40);
			std::vector<float> x = Spread(rng, n, 40), expected = x;
			simd.MatX_LowerTriangularSolve(L, x.data(), b.data(), n, skip);
			// single precision rows, then (for n >= 8) the four-way sum from row 4 on
			for (int i = skip; i < n; i++) {
				if (n < 8 || i < 4) {
					float s = b[i];
					for (int j = 0; j < i; j++) {
						s -= L[i][j] * expected[j];
					}
					expected[i] = s;
				} else {
					expected[i] = float(double(b[i]) - ReferenceFourWay(L[i], expected.data(), i));
				}
			}
			for (int i = 0; i < n; i++) {
				ASSERT_EQ(Bits(x[i]), Bits(expected[i])) << n << " skip " << skip << " row " << i;
			}
		}
	}
	// the rows before skip are taken as solved: with them as given, row 2 uses them
	kaMatX L(3, 3);
	L.Zero();
	L[2][0] = 1.0f;
	L[2][1] = 2.0f;
	float x[3] = { 10.0f, 20.0f, 0.0f };
	const float b[3] = { 0.0f, 0.0f, 100.0f };
	simd.MatX_LowerTriangularSolve(L, x, b, 3, 2);
	EXPECT_EQ(x[0], 10.0f);
	EXPECT_EQ(x[1], 20.0f);
	EXPECT_EQ(x[2], 50.0f);
	simd.MatX_LowerTriangularSolve(L, x, b, 3, 3);
	EXPECT_EQ(x[2], 50.0f);
}

// L^T x = b as the block scheme reads: four rows at a time from the bottom, the
// solved rows below a block by groups of four, then the top rows one by one.
std::vector<float> ReferenceTransposeSolve(const kaMatX &L, const std::vector<float> &b, int n) {
	std::vector<float> x(static_cast<size_t>(n));
	if (n < 8) {
		for (int i = n - 1; i >= 0; i--) {
			float s = b[i];
			for (int j = n - 1; j > i; j--) {
				s -= L[j][i] * x[j];
			}
			x[i] = s;
		}
		return x;
	}
	int i;
	for (i = n; i >= 4; i -= 4) {
		double s0 = b[i - 4], s1 = b[i - 3], s2 = b[i - 2], s3 = b[i - 1];
		for (int g = i; g < n; g += 4) {
			for (int row = g; row < g + 4; row++) {
				s0 -= L[row][i - 4] * x[row];
				s1 -= L[row][i - 3] * x[row];
				s2 -= L[row][i - 2] * x[row];
				s3 -= L[row][i - 1] * x[row];
			}
		}
		s2 -= s3 * L[i - 1][i - 2];
		s1 -= s3 * L[i - 1][i - 3];
		s0 -= s3 * L[i - 1][i - 4];
		s1 -= s2 * L[i - 2][i - 3];
		s0 -= s2 * L[i - 2][i - 4];
		s0 -= s1 * L[i - 3][i - 4];
		x[i - 4] = float(s0);
		x[i - 3] = float(s1);
		x[i - 2] = float(s2);
		x[i - 1] = float(s3);
	}
	for (i--; i >= 0; i--) {
		double s = b[i];
		for (int j = i + 1; j < n; j++) {
			s -= L[j][i] * x[j];
		}
		x[i] = float(s);
	}
	return x;
}

TEST_F(GenericKernels, LowerTriangularSolveTranspose) {
	std::mt19937 rng(5);
	for (int n = 1; n <= 15; n++) {
		const kaMatX L = LowerTriangle(rng, n);
		const std::vector<float> b = Spread(rng, n);
		std::vector<float> x(size_t(n), -1.0f);
		simd.MatX_LowerTriangularSolveTranspose(L, x.data(), b.data(), n);
		const std::vector<float> expected = ReferenceTransposeSolve(L, b, n);
		for (int i = 0; i < n; i++) {
			ASSERT_EQ(Bits(x[i]), Bits(expected[i])) << n << " row " << i;
		}
		// and it is a solution, to the rounding of its terms
		for (int i = 0; i < n; i++) {
			double r = x[i], scale = std::fabs(x[i]);
			for (int j = i + 1; j < n; j++) {
				r += double(L[j][i]) * x[j];
				scale += std::fabs(double(L[j][i]) * x[j]);
			}
			ASSERT_NEAR(r, b[i], 1e-5 * scale) << n << " row " << i;
		}
	}
}

// The factorisation as its steps read, on a copy.
bool ReferenceLDLT(std::vector<float> &m, std::vector<float> &invDiag, int n) {
	auto at = [&](int r, int c) -> float & { return m[size_t(r * n + c)]; };
	std::vector<float> diag(static_cast<size_t>(n)), v(static_cast<size_t>(n));
	if (at(0, 0) == 0.0f) {
		return false;
	}
	diag[0] = at(0, 0);
	double invD = 1.0 / at(0, 0);
	invDiag[0] = float(invD);
	if (n == 1) {
		return true;
	}
	for (int j = 1; j < n; j++) {
		at(j, 0) = float(invD * at(j, 0));
	}
	for (int i = 1; i < n; i++) {
		for (int t = 0; t < i; t++) {
			v[t] = diag[t] * at(i, t);
		}
		double s;
		if (i < 4) {
			s = at(i, i);
			for (int t = 0; t < i; t++) {
				s -= v[t] * at(i, t);
			}
		} else {
			std::vector<float> p(static_cast<size_t>(i));
			for (int t = 0; t < i; t++) {
				p[t] = v[t] * at(i, t);
			}
			double a0 = p[0], a1 = p[1], a2 = p[2], a3 = p[3];
			int t = 4;
			while (t < i - 3) {
				a0 += p[t];
				a1 += p[t + 1];
				a2 += p[t + 2];
				a3 += p[t + 3];
				t += 4;
			}
			const int r = i - t;
			if (r == 3) a0 += p[t + 2];
			if (r >= 2) a1 += p[t + 1];
			if (r >= 1) a2 += p[t];
			s = double(at(i, i)) - (a0 + (a1 + (a3 + a2)));
		}
		if (s == 0.0) {
			return false;
		}
		at(i, i) = diag[i] = float(s);
		invD = 1.0 / s;
		invDiag[i] = float(invD);
		if (i == n - 1) {
			return true;
		}
		for (int j = i + 1; j < n; j++) {
			if (i < 4) {
				float bracket = at(j, i);
				for (int t = 0; t < i; t++) {
					bracket -= at(j, t) * v[t];
				}
				at(j, i) = float(invD * bracket);
			} else {
				at(j, i) = float(invD * (double(at(j, i)) - ReferenceFourWay(&at(j, 0), v.data(), i)));
			}
		}
	}
	return true;
}

TEST_F(GenericKernels, LDLTFactorInPlace) {
	{
		kaMatX m(2, 2);
		m[0][0] = 4.0f;
		m[0][1] = 2.0f;
		m[1][0] = 2.0f;
		m[1][1] = 3.0f;
		kaVecX invDiag(2);
		EXPECT_TRUE(simd.MatX_LDLTFactor(m, invDiag, 2));
		EXPECT_EQ(m[0][0], 4.0f);
		EXPECT_EQ(m[0][1], 2.0f);  // the upper triangle is not touched
		EXPECT_EQ(m[1][0], 0.5f);
		EXPECT_EQ(m[1][1], 2.0f);
		EXPECT_EQ(invDiag[0], 0.25f);
		EXPECT_EQ(invDiag[1], 0.5f);
	}
	{
		kaMatX m(2, 2);
		for (int i = 0; i < 4; i++) {
			m.ToFloatPtr()[i] = 1.0f;
		}
		m[1][0] = 3.0f;
		m[1][1] = 9.0f;  // the second pivot is exactly 9 - 3 * 3 = 0
		kaVecX invDiag(2);
		EXPECT_FALSE(simd.MatX_LDLTFactor(m, invDiag, 2));
		EXPECT_EQ(m[1][0], 3.0f);
		EXPECT_EQ(invDiag[0], 1.0f);
	}
	{
		// the pivot sum of row 5 holds 2^60 and -2^60 in lanes 0 and 1 and a 1 in lane
		// 2: they meet only at the end, where the 1 is lost (one running sum keeps it)
		kaMatX m(6, 6);
		m.Zero();
		const float d[5] = { 1.0f, -1.0f, 1.0f, 1.0f, 1.0f };
		const float last[5] = { 1073741824.0f, 1073741824.0f, 0.0f, 0.0f, 1.0f };
		for (int t = 0; t < 5; t++) {
			m[t][t] = d[t];
			m[5][t] = m[t][5] = last[t];
		}
		m[5][5] = 0.5f;
		kaVecX invDiag(6);
		ASSERT_TRUE(simd.MatX_LDLTFactor(m, invDiag, 6));
		EXPECT_EQ(m[5][5], 0.5f);
		EXPECT_EQ(invDiag[5], 2.0f);
		EXPECT_EQ(m[5][1], -1073741824.0f);
	}
	kaMatX empty;
	kaVecX none;
	EXPECT_TRUE(simd.MatX_LDLTFactor(empty, none, 0));

	// random symmetric matrices on the leading block of a larger one: positive
	// definite ones, and indefinite ones whose terms span 2^-40 .. 2^40 so that
	// every pivot sum cancels
	std::mt19937 rng(6);
	for (int trial = 0; trial < 28; trial++) {
		const int n = trial / 2 + 1, size = n + 2;
		const bool definite = trial % 2 == 0;
		const kaMatX a = RandomMatrix(rng, size, size);
		const std::vector<float> wide = Spread(rng, size * size, 20);
		kaMatX m(size, size);
		for (int i = 0; i < size; i++) {
			for (int j = 0; j < size; j++) {
				double s = i == j ? double(size) : 0.0;
				for (int k = 0; k < size; k++) {
					s += double(a[i][k]) * a[j][k];
				}
				m[i][j] = definite ? float(s) : wide[size_t(i > j ? i * size + j : j * size + i)];
			}
		}
		std::vector<float> ref(size_t(n * n)), refInv(static_cast<size_t>(n));
		for (int i = 0; i < n; i++) {
			for (int j = 0; j < n; j++) {
				ref[size_t(i * n + j)] = m[i][j];
			}
		}
		const kaMatX original = m;
		kaVecX invDiag(n);
		ASSERT_TRUE(simd.MatX_LDLTFactor(m, invDiag, n)) << n;
		ASSERT_TRUE(ReferenceLDLT(ref, refInv, n)) << n;
		for (int i = 0; i < n; i++) {
			ASSERT_EQ(Bits(invDiag[i]), Bits(refInv[i])) << n << " " << i;
			for (int j = 0; j < n; j++) {
				const float expected = j > i ? original[i][j] : ref[size_t(i * n + j)];
				ASSERT_EQ(Bits(m[i][j]), Bits(expected)) << n << " " << i << "," << j;
			}
		}
		// the rows and columns outside the block are untouched
		for (int i = 0; i < size; i++) {
			for (int j = 0; j < size; j++) {
				if (i >= n || j >= n) {
					ASSERT_EQ(m[i][j], original[i][j]);
				}
			}
		}
		if (!definite) {
			continue;
		}
		// L D L^T gives the matrix back
		for (int i = 0; i < n; i++) {
			for (int j = 0; j <= i; j++) {
				double s = 0.0;
				for (int k = 0; k <= j; k++) {
					const double lik = k == i ? 1.0 : m[i][k], ljk = k == j ? 1.0 : m[j][k];
					s += lik * m[k][k] * ljk;
				}
				ASSERT_NEAR(s, original[i][j], 1e-3 * std::fabs(original[i][i])) << n;
			}
		}
	}
}

TEST_F(GenericKernels, MatrixKernelPreconditions) {
	kaMatX m(2, 3);
	kaVecX shortVec(2), dst(2), longDst(3);
	// the vector is checked before the destination
	EXPECT_DEATH(simd.MatX_MultiplyVecX(shortVec, m, shortVec), "vec.GetSize\\(\\) >= mat.GetNumColumns\\(\\)");
	kaVecX three(3), one(1);
	EXPECT_DEATH(simd.MatX_MultiplyVecX(one, m, three), "dst.GetSize\\(\\) >= mat.GetNumRows\\(\\)");
	EXPECT_DEATH(simd.MatX_TransposeMultiplyVecX(dst, m, kaVecX(1)), "vec.GetSize\\(\\) >= mat.GetNumRows\\(\\)");
	EXPECT_DEATH(simd.MatX_TransposeMultiplyVecX(dst, m, dst), "dst.GetSize\\(\\) >= mat.GetNumColumns\\(\\)");
	kaMatX out(2, 2);
	EXPECT_DEATH(simd.MatX_MultiplyMatX(out, m, m), "m1.GetNumColumns\\(\\) == m2.GetNumRows\\(\\)");
	kaMatX tall(3, 2);
	EXPECT_DEATH(simd.MatX_TransposeMultiplyMatX(out, m, tall), "m1.GetNumRows\\(\\) == m2.GetNumRows\\(\\)");
	// the factorisation reaches rows and invDiag through the checked accessors
	kaMatX square(2, 2);
	square.Identity();
	EXPECT_DEATH(simd.MatX_LDLTFactor(square, one, 2), "index >= 0 && index < size");
	EXPECT_DEATH(simd.MatX_LDLTFactor(square, longDst, 3), "index >= 0 \\) && \\( index < numRows");
}

}  // namespace
