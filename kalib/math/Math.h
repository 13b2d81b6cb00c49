// Scalar mathematics: the named single-precision constants, the table-driven
// inverse square root and the square root built on it, the bit-trick inverse
// square root of the vector kernels, polynomial approximations of the circular
// functions, the packing of a float into a few bits for snapshots, and the small
// linear congruential generator kaRandom.
//
// Every approximation here fixes its order of single-precision operations: the
// results are part of what snapshots, particles and joints reproduce.
#pragma once

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

// The library's own INFINITY (a large finite value) and FLT_EPSILON are members of
// kaMath; the C headers' macros of the same names would replace them.
#ifdef INFINITY
#undef INFINITY
#endif
#ifdef FLT_EPSILON
#undef FLT_EPSILON
#endif

// The bound on every temporary array the kernels and the matrix code take from the stack.
const int KA_MAX_ALLOCA_SIZE = 1048576;

class kaMath {
public:
	static constexpr float PI = 3.14159265358979323846f;
	static constexpr float TWO_PI = 2.0f * PI;
	static constexpr float HALF_PI = 0.5f * PI;
	static constexpr float ONEFOURTH_PI = 0.25f * PI;
	static constexpr float E = 2.71828182845904523536f;
	static constexpr float SQRT_TWO = 1.41421356237309504880f;
	static constexpr float SQRT_THREE = 1.73205080756887729352f;
	static constexpr float SQRT_1OVER2 = 0.70710678118654752440f;
	static constexpr float SQRT_1OVER3 = 0.57735026918962576450f;
	static constexpr float M_DEG2RAD = PI / 180.0f;
	// 180 over the single-precision PI: one unit in the last place below 180/pi.
	static constexpr float M_RAD2DEG = 180.0f / PI;
	static constexpr float M_SEC2MS = 1000.0f;
	static constexpr float M_MS2SEC = 0.001f;
	// "Unbounded": a large finite value, so that sums and products with it stay finite.
	static constexpr float INFINITY = 1e30f;
	static constexpr float FLT_EPSILON = 1.192092896e-07f;

	// Fills the seed table of InvSqrt; runs once at library start-up.
	static void Init();

	// The top 8 mantissa bits of 1/sqrt of the float with bits 0x3F000000 + (i << 15).
	static uint32_t iSqrt[512];
	static bool initialized;

	// 1/sqrt(x) from the seed table and two Newton steps in double precision.
	// 0 gives a large finite value, so that 0 * InvSqrt(0) is 0.
	static float InvSqrt(float x);
	// The same with one Newton step.
	static float InvSqrt16(float x);
	// x * InvSqrt(x); Sqrt(0) is 0.
	static float Sqrt(float x);
	// The bit-trick estimate with one Newton step in single precision, no table.
	static float InvSqrtFast(float x);

	static float Fabs(float f) {
		uint32_t bits = FloatBits(f) & 0x7FFFFFFFu;
		return BitsFloat(bits);
	}
	static bool IsPowerOfTwo(int x) { return x > 0 && (x & (x - 1)) == 0; }
	// Arc cosine with the argument clamped: -1 or below gives PI, 1 or above gives 0.
	static float ACos(float a) {
		if (a <= -1.0f) {
			return PI;
		}
		if (a >= 1.0f) {
			return 0.0f;
		}
		return acosf(a);
	}
	// Sine and cosine of the C library, computed together.
	static void SinCos(float a, float &s, float &c) {
		s = sinf(a);
		c = cosf(a);
	}

	// Polynomial sine of any angle in radians, after range reduction.
	static float SinApprox(float a);
	// Sine and cosine sharing one range reduction.
	static void SinCosApprox(float a, float &s, float &c);
	// Polynomial tangent of any angle in radians, after range reduction to a half turn.
	static float FastTan(float a);
	// Arc tangent of y / x in [-PI/2, PI/2]; the quadrant is not restored, so pass x >= 0.
	static float ATanApprox(float y, float x);
	static float FastArcTan(float y, float x) { return ATanApprox(y, x); }
	// Polynomial arc cosine, clamped like ACos.
	static float ACosApprox(float a);

	// An angle in degrees into [0, 360), and into (-180, 180].
	static float AngleNormalize360(float angle);
	static float AngleNormalize180(float angle);

	// Packs f into 1 sign bit, exponentBits exponent bits and mantissaBits mantissa
	// bits, saturating at the largest and smallest magnitudes (0 gives the smallest).
	static int FloatToBits(float f, int exponentBits, int mantissaBits);
	static float BitsToFloat(int bits, int exponentBits, int mantissaBits);

	static uint32_t FloatBits(float f) {
		uint32_t u;
		memcpy(&u, &f, sizeof(u));
		return u;
	}
	static float BitsFloat(uint32_t u) {
		float f;
		memcpy(&f, &u, sizeof(f));
		return f;
	}
	static bool SignBitSet(float f) { return (FloatBits(f) >> 31) != 0; }

private:
	// The exponent and mantissa seed of InvSqrt and InvSqrt16.
	static float InvSqrtSeed(float x) {
		assert( initialized );
		const uint32_t a = FloatBits(x);
		const uint32_t seed = ((0x5F000000u - ((a >> 1) & 0x3FC00000u)) & 0x7F800000u) | iSqrt[(a >> 15) & 0x1FF];
		return BitsFloat(seed);
	}
	// floorf without the call or a branch on the fraction; -0 gives +0.
	static float FloorInline(float x);
	// a when condition holds, else b, without a branch.
	static float Select(bool condition, float a, float b);
	// The angle brought into [0, 2 PI) and folded into [-PI/2, PI/2], with the
	// sign of its cosine.
	static float ReduceSinAngle(float a, float &cosSign);
};

inline float kaMath::InvSqrt(float x) {
	const float y = x * 0.5f;
	double r = InvSqrtSeed(x);
	r = r * (1.5 - r * r * y);
	r = r * (1.5 - r * r * y);
	return float(r);
}

inline float kaMath::InvSqrt16(float x) {
	const float y = x * 0.5f;
	double r = InvSqrtSeed(x);
	r = r * (1.5 - r * r * y);
	return float(r);
}

inline float kaMath::InvSqrtFast(float x) {
	const int32_t i = 0x5F3759DF - (int32_t(FloatBits(x)) >> 1);
	const float r = BitsFloat(uint32_t(i));
	return r * (1.5f - 0.5f * x * r * r);
}

inline float kaMath::FloorInline(float x) {
	// beyond 2^23 every float is an integer already (and NaN stays NaN)
	if (!(Fabs(x) < 8388608.0f)) {
		return x;
	}
	// Truncation rounds a negative non-integer up; the 1 taken off then is a mask
	// of the comparison, not a branch: on random angles a branch here is taken
	// half of the time, and compilers turn float(t > x) into one.
	const float t = float(int32_t(x));
	return t - BitsFloat(FloatBits(1.0f) & (0u - uint32_t(t > x)));
}

inline float kaMath::Select(bool condition, float a, float b) {
	const uint32_t mask = 0u - uint32_t(condition);
	return BitsFloat((FloatBits(a) & mask) | (FloatBits(b) & ~mask));
}

inline float kaMath::ReduceSinAngle(float a, float &cosSign) {
	// Without branches, so that random angles cost no mispredictions. On [0, TWO_PI)
	// the quotient never rounds up to 1, so the subtraction leaves those angles
	// exactly as they are.
	a -= FloorInline(a / TWO_PI) * TWO_PI;
	const bool pastHalf = a > HALF_PI;
	const bool lastQuarter = a > PI + HALF_PI;
	cosSign = Select(pastHalf && !lastQuarter, -1.0f, 1.0f);
	return Select(lastQuarter, a - TWO_PI, Select(pastHalf, PI - a, a));
}

inline float kaMath::SinApprox(float a) {
	float cosSign;
	a = ReduceSinAngle(a, cosSign);
	const float s = a * a;
	return a * (1.0f + s * (-0.16666667f + s * (0.008333332f + s * (-1.98409e-4f + s * (2.7526e-6f + s * -2.39e-8f)))));
}

inline void kaMath::SinCosApprox(float a, float &s, float &c) {
	float cosSign;
	a = ReduceSinAngle(a, cosSign);
	const float sq = a * a;
	s = a * (1.0f + sq * (-0.16666667f + sq * (0.008333332f + sq * (-1.98409e-4f + sq * (2.7526e-6f + sq * -2.39e-8f)))));
	c = cosSign * (1.0f + sq * (-0.5f + sq * (0.04166664f + sq * (-0.0013888397f + sq * (2.47609e-5f + sq * -2.605e-7f)))));
}

inline float kaMath::FastTan(float a) {
	if (a < 0.0f || a >= PI) {
		a -= PI * floorf(a / PI);
	}
	bool reciprocal;
	if (a < HALF_PI) {
		reciprocal = a > ONEFOURTH_PI;
		if (reciprocal) {
			a = HALF_PI - a;
		}
	} else {
		reciprocal = !(a > HALF_PI + ONEFOURTH_PI);
		if (reciprocal) {
			a = HALF_PI - a;
		} else {
			a -= PI;
		}
	}
	const float s = a * a;
	const float t = a * (1.0f + s * (0.3333314061164856f + s * (0.13339239358901978f + s * (0.05337405949831009f +
		s * (0.024565089493989944f + s * (0.0029005249962210655f + s * 0.00951680913567543f))))));
	return reciprocal ? 1.0f / t : t;
}

inline float kaMath::ATanApprox(float y, float x) {
	// the smaller of the two is always the numerator
	const bool steep = Fabs(y) > Fabs(x);
	const float a = steep ? x / y : y / x;
	const float s = a * a;
	const float p = 1.0f + s * (-0.33333147f + s * (0.19993551f + s * (-0.142089f + s * (0.10656264f +
		s * (-0.07528964f + s * (0.042909615f + s * (-0.016165737f + s * 0.0028662258f)))))));
	if (!steep) {
		return a * p;
	}
	const float r = -(a * p);
	return SignBitSet(a) ? r - HALF_PI : r + HALF_PI;
}

inline float kaMath::ACosApprox(float a) {
	if (SignBitSet(a)) {
		if (a <= -1.0f) {
			return PI;
		}
		a = Fabs(a);
		return PI - sqrtf(1.0f - a) * (1.5707288f + a * (-0.2121144f + a * (0.074261f - 0.0187293f * a)));
	}
	if (a >= 1.0f) {
		return 0.0f;
	}
	return sqrtf(1.0f - a) * (1.5707288f + a * (-0.2121144f + a * (0.074261f - 0.0187293f * a)));
}

inline float kaMath::AngleNormalize360(float angle) {
	if (angle >= 360.0f || !(angle >= 0.0f)) {
		angle -= floorf(angle / 360.0f) * 360.0f;
		// a tiny negative angle rounds up to 360 in the subtraction
		if (angle >= 360.0f) {
			angle -= 360.0f;
		}
		if (angle < 0.0f) {
			angle += 360.0f;
		}
	}
	return angle;
}

inline float kaMath::AngleNormalize180(float angle) {
	angle = AngleNormalize360(angle);
	if (angle > 180.0f) {
		angle -= 360.0f;
	}
	return angle;
}

// The linear congruential generator state = 69069 * state + 1 (mod 2^32), whose
// low 15 bits are the draw. A plain value: copies continue independently.
class kaRandom {
public:
	static const int MAX_RAND = 0x7FFF;

	explicit kaRandom(int seed = 0) : state(seed) {}

	void SetSeed(int seed) { state = seed; }
	int GetSeed() const { return state; }

	// 0..32767.
	int Next() {
		state = int32_t(69069u * uint32_t(state) + 1u);
		return state & MAX_RAND;
	}
	// 0 without drawing when max is 0; otherwise Next() % max (signed remainder).
	int Next(int max) {
		if (max == 0) {
			return 0;
		}
		return Next() % max;
	}
	// [0, 1).
	float NextFloat() { return float(Next()) / float(MAX_RAND + 1); }
	// [-1, 1).
	float NextSignedFloat() { return 2.0f * (NextFloat() - 0.5f); }

	// The names the game code draws with.
	int RandomInt() { return Next(); }
	int RandomInt(int max) { return Next(max); }
	float RandomFloat() { return NextFloat(); }
	float CRandomFloat() { return NextSignedFloat(); }

	int32_t state;
};
