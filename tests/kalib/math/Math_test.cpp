#include "kalib/math/Math.h"

#include <cstdlib>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

const bool mathReady = (kaMath::Init(), true);

// Units in the last place between two floats of the same sign.
int64_t UlpDistance(float a, float b) {
	return std::llabs(int64_t(kaMath::FloatBits(a)) - int64_t(kaMath::FloatBits(b)));
}

// Values from 1e-30 to 1e30 spaced by a factor a little above 1, so every seed
// table entry is met many times.
std::vector<float> LogSpaced() {
	std::vector<float> values;
	for (double x = 1e-30; x < 1e30; x *= 1.0013) {
		values.push_back(float(x));
	}
	return values;
}

TEST(Math, ConstantsAreTheNearestFloats) {
	struct Case {
		float value;
		const char *decimal;
	};
	const Case cases[] = {
		{ kaMath::PI, "3.14159274" }, { kaMath::TWO_PI, "6.28318548" }, { kaMath::HALF_PI, "1.57079637" },
		{ kaMath::ONEFOURTH_PI, "0.785398185" }, { kaMath::E, "2.71828175" }, { kaMath::SQRT_TWO, "1.41421354" },
		{ kaMath::SQRT_THREE, "1.73205078" }, { kaMath::SQRT_1OVER2, "0.707106769" },
		{ kaMath::SQRT_1OVER3, "0.577350259" }, { kaMath::M_DEG2RAD, "0.0174532924" },
		{ kaMath::M_RAD2DEG, "57.2957764" }, { kaMath::M_SEC2MS, "1000" }, { kaMath::M_MS2SEC, "0.00100000005" },
		{ kaMath::INFINITY, "1.00000002e30" }, { kaMath::FLT_EPSILON, "1.1920929e-07" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(kaMath::FloatBits(c.value), kaMath::FloatBits(strtof(c.decimal, nullptr))) << c.decimal;
	}
	// 180 / pi rounded correctly is one unit higher
	EXPECT_EQ(UlpDistance(kaMath::M_RAD2DEG, float(180.0 / 3.14159265358979323846)), 1);
}

TEST(Math, SeedTable) {
	ASSERT_TRUE(kaMath::initialized);
	EXPECT_EQ(kaMath::iSqrt[0], 0x00350000u);
	EXPECT_EQ(kaMath::iSqrt[1], 0x00348000u);
	EXPECT_EQ(kaMath::iSqrt[255], 0u);
	EXPECT_EQ(kaMath::iSqrt[256], 0x007F8000u);
	EXPECT_EQ(kaMath::iSqrt[257], 0x007F8000u);
	EXPECT_EQ(kaMath::iSqrt[511], 0x00350000u);
	for (uint32_t entry : kaMath::iSqrt) {
		ASSERT_EQ(entry & ~0x007F8000u, 0u);
	}
}

TEST(Math, InverseSquareRoots) {
	EXPECT_EQ(kaMath::InvSqrt(4.0f), 0.5f);
	EXPECT_EQ(kaMath::InvSqrt(1.0f), 1.0f);
	EXPECT_EQ(kaMath::InvSqrt(2.0f), 0.707106769f);
	EXPECT_EQ(kaMath::InvSqrt(0.25f), 2.0f);
	EXPECT_EQ(kaMath::Sqrt(0.0f), 0.0f);
	EXPECT_EQ(kaMath::Sqrt(16.0f), 4.0f);
	EXPECT_TRUE(std::isfinite(kaMath::InvSqrt(0.0f)));
	EXPECT_EQ(kaMath::InvSqrtFast(1.0f), 0.998307168f);
	EXPECT_EQ(kaMath::InvSqrtFast(4.0f), 0.499153584f);
	// the bit-trick factor of 0 is huge but finite, so a zero vector scaled by it stays zero
	EXPECT_TRUE(std::isfinite(kaMath::InvSqrtFast(0.0f)));
	EXPECT_EQ(0.0f * kaMath::InvSqrtFast(0.0f), 0.0f);

	// against the correctly rounded reciprocal square root over the whole range
	double worstTable = 0, worst16 = 0, worstFast = 0;
	for (float x : LogSpaced()) {
		const double exact = 1.0 / std::sqrt(double(x));
		const float correct = float(exact);
		ASSERT_LE(UlpDistance(kaMath::InvSqrt(x), correct), 1) << x;
		worstTable = std::max(worstTable, std::fabs(kaMath::InvSqrt(x) - exact) / exact);
		worst16 = std::max(worst16, std::fabs(kaMath::InvSqrt16(x) - exact) / exact);
		worstFast = std::max(worstFast, std::fabs(kaMath::InvSqrtFast(x) - exact) / exact);
	}
	EXPECT_LT(worstTable, 1.2e-7);
	EXPECT_LT(worst16, 2e-5);
	EXPECT_LT(worstFast, 1.8e-3);
}

TEST(Math, IsPowerOfTwoAndFabs) {
	struct Case {
		int x;
		bool expected;
	};
	const Case cases[] = {
		{ 0, false }, { 1, true }, { 2, true }, { 3, false }, { 1024, true }, { 1 << 30, true },
		{ (1 << 30) + 1, false }, { -4, false }, { INT32_MIN, false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(kaMath::IsPowerOfTwo(c.x), c.expected) << c.x;
	}
	EXPECT_EQ(kaMath::FloatBits(kaMath::Fabs(-0.0f)), 0u);
	EXPECT_EQ(kaMath::Fabs(-2.5f), 2.5f);
}

TEST(Math, SineAndCosineApproximations) {
	EXPECT_NEAR(kaMath::SinApprox(kaMath::HALF_PI), 1.0f, 1e-6f);
	EXPECT_NEAR(kaMath::SinApprox(kaMath::PI), 0.0f, 1e-6f);
	double worstSin = 0, worstCos = 0;
	for (float a = -20.0f; a < 20.0f; a += 0.00137f) {
		const float s = kaMath::SinApprox(a);
		float s2, c2;
		kaMath::SinCosApprox(a, s2, c2);
		ASSERT_EQ(s, s2) << a;
		worstSin = std::max(worstSin, std::fabs(s - std::sin(double(a))));
		worstCos = std::max(worstCos, std::fabs(c2 - std::cos(double(a))));
	}
	EXPECT_LT(worstSin, 2e-6);
	EXPECT_LT(worstCos, 2e-6);
	// every quadrant keeps its signs
	float s, c;
	kaMath::SinCosApprox(2.5f, s, c);
	EXPECT_GT(s, 0.0f);
	EXPECT_LT(c, 0.0f);
	kaMath::SinCosApprox(5.0f, s, c);
	EXPECT_LT(s, 0.0f);
	EXPECT_GT(c, 0.0f);
}

// The sine's range reduction written with its branches, as a bit-for-bit reference
// for the branch-free form.
float ReferenceSinApprox(float a, float *cosine) {
	if (a < 0.0f || a >= kaMath::TWO_PI) {
		a -= floorf(a / kaMath::TWO_PI) * kaMath::TWO_PI;
	}
	float d = 1.0f;
	if (a < kaMath::PI) {
		if (a > kaMath::HALF_PI) {
			a = kaMath::PI - a;
			d = -1.0f;
		}
	} else if (a > kaMath::PI + kaMath::HALF_PI) {
		a = a - kaMath::TWO_PI;
	} else {
		a = kaMath::PI - a;
		d = -1.0f;
	}
	const float s = a * a;
	*cosine = d * (1.0f + s * (-0.5f + s * (0.04166664f + s * (-0.0013888397f + s * (2.47609e-5f + s * -2.605e-7f)))));
	return a * (1.0f + s * (-0.16666667f + s * (0.008333332f + s * (-1.98409e-4f + s * (2.7526e-6f + s * -2.39e-8f)))));
}

TEST(Math, SineFoldingIsBitExact) {
	std::vector<float> angles = { 0.0f, -0.0f, kaMath::HALF_PI, kaMath::PI, kaMath::PI + kaMath::HALF_PI, kaMath::TWO_PI,
		-kaMath::TWO_PI, 1e-30f, -1e-30f, 1e7f, -3e9f, 1e30f };
	for (float a : { kaMath::HALF_PI, kaMath::PI, kaMath::PI + kaMath::HALF_PI, kaMath::TWO_PI }) {
		angles.push_back(std::nextafter(a, 0.0f));
		angles.push_back(std::nextafter(a, 100.0f));
	}
	for (float a = -40.0f; a < 40.0f; a += 0.000731f) {
		angles.push_back(a);
	}
	// The floor of the turn count changes at the multiples of a full turn, and the
	// folding at the quarter turns: the floats around each of them up to 400 turns
	// (a negative count that truncation rounds up lies on one side of each).
	for (int quarter = -1600; quarter <= 1600; quarter++) {
		const float at = float(quarter * (double(kaMath::PI) / 2.0));
		float below = at, above = at;
		for (int step = 0; step < 4; step++) {
			below = std::nextafter(below, -1e30f);
			above = std::nextafter(above, 1e30f);
			angles.push_back(below);
			angles.push_back(above);
		}
		angles.push_back(at);
	}
	// A stride over every bit pattern reaches all magnitudes, both signs and the
	// quotients at and past 2^23 turns; NaNs are left out (their bits may differ).
	for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4099) {
		const float a = kaMath::BitsFloat(uint32_t(bits));
		if (!std::isnan(a)) {
			angles.push_back(a);
		}
	}
	angles.push_back(std::numeric_limits<float>::infinity());
	angles.push_back(-std::numeric_limits<float>::infinity());
	angles.push_back(std::numeric_limits<float>::max());
	angles.push_back(-std::numeric_limits<float>::max());
	angles.push_back(std::numeric_limits<float>::denorm_min());
	angles.push_back(-std::numeric_limits<float>::denorm_min());
	for (float a : angles) {
		float refCos, s, c;
		const float refSin = ReferenceSinApprox(a, &refCos);
		kaMath::SinCosApprox(a, s, c);
		if (std::isinf(a)) {
			// no turn count: any NaN will do
			ASSERT_TRUE(std::isnan(kaMath::SinApprox(a)) && std::isnan(s) && std::isnan(c)) << a;
			ASSERT_TRUE(std::isnan(refSin) && std::isnan(refCos));
			continue;
		}
		ASSERT_EQ(kaMath::FloatBits(kaMath::SinApprox(a)), kaMath::FloatBits(refSin)) << a;
		ASSERT_EQ(kaMath::FloatBits(s), kaMath::FloatBits(refSin)) << a;
		ASSERT_EQ(kaMath::FloatBits(c), kaMath::FloatBits(refCos)) << a;
	}
}

TEST(Math, TangentAndArcApproximations) {
	EXPECT_NEAR(kaMath::ATanApprox(1.0f, 1.0f), kaMath::ONEFOURTH_PI, 1e-5f);
	EXPECT_EQ(kaMath::FastArcTan(2.0f, 3.0f), kaMath::ATanApprox(2.0f, 3.0f));
	double worstATan = 0;
	for (float y = -5.0f; y <= 5.0f; y += 0.0731f) {
		for (float x : { 0.001f, 0.3f, 1.0f, 4.0f }) {
			const float a = kaMath::ATanApprox(y, x);
			ASSERT_LE(std::fabs(a), kaMath::HALF_PI) << y << " " << x;
			worstATan = std::max(worstATan, std::fabs(a - std::atan2(double(y), double(x))));
		}
	}
	EXPECT_LT(worstATan, 1e-5);

	double worstTan = 0;
	for (float a = -7.0f; a < 7.0f; a += 0.00291f) {
		const double exact = std::tan(double(a));
		if (std::fabs(exact) > 50.0) {
			continue;  // near a pole the argument's own rounding dominates
		}
		worstTan = std::max(worstTan, std::fabs(kaMath::FastTan(a) - exact) / std::max(1.0, std::fabs(exact)));
	}
	EXPECT_LT(worstTan, 1e-5);

	EXPECT_EQ(kaMath::ACosApprox(-1.0f), kaMath::PI);
	EXPECT_EQ(kaMath::ACosApprox(1.0f), 0.0f);
	EXPECT_EQ(kaMath::ACosApprox(-3.0f), kaMath::PI);
	EXPECT_EQ(kaMath::ACosApprox(2.0f), 0.0f);
	EXPECT_EQ(kaMath::ACos(-1.5f), kaMath::PI);
	EXPECT_EQ(kaMath::ACos(1.0f), 0.0f);
	double worstACos = 0;
	for (float a = -0.999f; a < 1.0f; a += 0.0017f) {
		worstACos = std::max(worstACos, std::fabs(kaMath::ACosApprox(a) - std::acos(double(a))));
	}
	EXPECT_LT(worstACos, 1e-4);
}

TEST(Math, AngleNormalize) {
	struct Case {
		float angle, to360, to180;
	};
	const Case cases[] = {
		{ 0.0f, 0.0f, 0.0f }, { 359.5f, 359.5f, -0.5f }, { 360.0f, 0.0f, 0.0f }, { -90.0f, 270.0f, -90.0f },
		{ 720.0f, 0.0f, 0.0f }, { 180.0f, 180.0f, 180.0f }, { -180.0f, 180.0f, 180.0f }, { 190.0f, 190.0f, -170.0f },
		// a tiny negative angle would round up to 360
		{ -1e-6f, 0.0f, 0.0f },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(kaMath::AngleNormalize360(c.angle), c.to360) << c.angle;
		EXPECT_EQ(kaMath::AngleNormalize180(c.angle), c.to180) << c.angle;
	}
	// angles already in range stay bit for bit
	EXPECT_EQ(kaMath::AngleNormalize360(123.456f), 123.456f);
}

TEST(Math, FloatPacking) {
	struct Case {
		float value;
		int bits;
		float unpacked;
	};
	const Case cases[] = {
		{ 1.0f, 0x0000, 1.0f }, { 0.5f, 0x4400, 0.5f }, { -3.0f, 0x8600, -3.0f }, { 0.3f, 0x48CC, 0.2998046875f },
		{ 0.0f, 0x7801, 6.10947609e-05f }, { -0.0f, 0x7801, 6.10947609e-05f }, { 100000.0f, 0x3FFF, 65504.0f },
		{ -100000.0f, 0xBFFF, -65504.0f }, { -1e-9f, 0xF801, -6.10947609e-05f }, { 65504.0f, 0x3FFF, 65504.0f },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(kaMath::FloatToBits(c.value, 5, 10), c.bits) << c.value;
		EXPECT_EQ(kaMath::BitsToFloat(c.bits, 5, 10), c.unpacked) << c.value;
	}
	// with the full float widths every normal value above the smallest one survives;
	// narrower mantissas keep their top bits
	for (float x : LogSpaced()) {
		for (float v : { x, -x }) {
			if (kaMath::Fabs(v) < 1.2e-38f) {
				continue;
			}
			ASSERT_EQ(kaMath::BitsToFloat(kaMath::FloatToBits(v, 8, 23), 8, 23), v) << v;
			const float truncated = kaMath::BitsFloat(kaMath::FloatBits(v) & ~0x1FFFu);
			ASSERT_EQ(kaMath::BitsToFloat(kaMath::FloatToBits(v, 8, 10), 8, 10), truncated) << v;
		}
	}
}

TEST(MathDeathTest, BrokenContractsAbort) {
	EXPECT_DEATH(kaMath::FloatToBits(1.0f, 1, 10), "exponentBits >= 2 && exponentBits <= 8");
	EXPECT_DEATH(kaMath::FloatToBits(1.0f, 5, 24), "mantissaBits >= 2 && mantissaBits <= 23");
	EXPECT_DEATH(kaMath::BitsToFloat(0, 9, 1), "exponentBits >= 2 && exponentBits <= 8");
	EXPECT_DEATH(kaMath::BitsToFloat(0, 5, 1), "mantissaBits >= 2 && mantissaBits <= 23");
	EXPECT_DEATH(
		{
			kaMath::initialized = false;
			kaMath::InvSqrt(2.0f);
		},
		"initialized");
}

TEST(Random, SequenceAndRanges) {
	kaRandom random(0);
	EXPECT_EQ(random.Next(), 1);
	EXPECT_EQ(random.state, 1);
	EXPECT_EQ(random.Next(), 3534);
	EXPECT_EQ(random.state, 69070);
	EXPECT_EQ(random.Next(0), 0);
	EXPECT_EQ(random.state, 69070);

	// two draws are one step of 475559465 * state + 69070, wrapping at 32 bits
	kaRandom copy = random;
	copy.Next();
	copy.Next();
	EXPECT_EQ(uint32_t(copy.state), uint32_t(69070u * 475559465u + 69070u));
	// a copy continues the same sequence on its own
	kaRandom a(-12345), b = a;
	for (int i = 0; i < 100; i++) {
		ASSERT_EQ(a.Next(), b.Next());
	}

	kaRandom r(7);
	for (int i = 0; i < 10000; i++) {
		const int n = r.Next();
		ASSERT_TRUE(n >= 0 && n <= 32767);
		const int m = r.Next(10);
		ASSERT_TRUE(m >= 0 && m < 10);
		const float f = r.NextFloat();
		ASSERT_TRUE(f >= 0.0f && f < 1.0f);
		const float s = r.NextSignedFloat();
		ASSERT_TRUE(s >= -1.0f && s < 1.0f);
	}
	kaRandom one(0);
	one.Next();
	EXPECT_EQ(one.Next() / 32768.0f, kaRandom(1).NextFloat());
}

}  // namespace
