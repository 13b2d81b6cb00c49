#include "kalib/math/Math.h"

uint32_t kaMath::iSqrt[512];
bool kaMath::initialized = false;

// The exponent sign bit of a packed float selects its factor.
static const int exponentSign[2] = { 1, -1 };

void kaMath::Init() {
	for (uint32_t i = 0; i < 512; i++) {
		const float f = BitsFloat(0x3F000000u + (i << 15));
		const float r = 1.0f / sqrtf(f);
		// the reciprocal's mantissa rounded at a quarter step, then cut to 8 bits
		iSqrt[i] = (FloatBits(r) + 0x2000u) & 0x007F8000u;
	}
	initialized = true;
	// 1/sqrt(1) has an empty mantissa: the largest one keeps the seed of values
	// just above 1 just below 1 instead of at 0.5
	iSqrt[256] = 0x007F8000u;
}

float kaMath::Sqrt(float x) {
	return x * InvSqrt(x);
}

float kaMath::BitsToFloat(int i, int exponentBits, int mantissaBits) {
	assert( exponentBits >= 2 && exponentBits <= 8 );
	assert( mantissaBits >= 2 && mantissaBits <= 23 );
	const uint32_t u = uint32_t(i);
	const int E = exponentBits, M = mantissaBits;
	const int sign = exponentSign[(u >> (E - 1 + M)) & 1];
	const int magnitude = int((u >> M) & ((1u << (E - 1)) - 1));
	const uint32_t bits = ((u << (23 - M)) & 0x7FFFFFu) | (((u >> (E + M)) & 1u) << 31) |
		(uint32_t(sign * magnitude + 127) << 23);
	return BitsFloat(bits);
}

int kaMath::FloatToBits(float f, int exponentBits, int mantissaBits) {
	assert( exponentBits >= 2 && exponentBits <= 8 );
	assert( mantissaBits >= 2 && mantissaBits <= 23 );
	const int E = exponentBits, M = mantissaBits;
	const int maxBits = (((1 << (E - 1)) - 1) << M) | ((1 << M) - 1);
	const int minBits = (((1 << E) - 2) << M) | 1;
	const int signBit = int(1u << (E + M));
	const float max = BitsToFloat(maxBits, E, M);
	const float min = BitsToFloat(minBits, E, M);

	if (f >= 0.0f) {
		if (f >= max) {
			return maxBits;
		}
		if (f <= min) {
			return minBits;
		}
	} else if (f < 0.0f) {
		if (f <= -max) {
			return maxBits | signBit;
		}
		if (f >= -min) {
			return minBits | signBit;
		}
	}

	const uint32_t bits = FloatBits(f);
	const uint32_t sign = bits >> 31;
	const int exponent = int((bits >> 23) & 0xFF) - 127;
	const uint32_t mantissa = bits & 0x7FFFFFu;
	const uint32_t exponentField = (uint32_t(exponent < 0) << (E - 1)) |
		(uint32_t(exponent < 0 ? -exponent : exponent) & ((1u << (E - 1)) - 1));
	return int((sign << (E + M)) | (exponentField << M) | (mantissa >> (23 - M)));
}
