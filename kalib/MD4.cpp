#include "kalib/MD4.h"

#include "kalib/BlockDigest.h"

using kaBlockDigest::LoadLittle;
using kaBlockDigest::RotateLeft;

namespace {

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

// One step: a takes the mixed word; the callers rotate the roles of a, b, c, d.
#define MD4_STEP(f, a, b, c, d, x, s, k) (a) = RotateLeft((a) + f((b), (c), (d)) + (x) + (k), (s))

// The second round's step with the majority of b, c, d as the sum of its two
// disjoint parts, (c & d) and (b & (c ^ d)): the first joins a before b is
// known, so only one AND and one add wait for b.
#define MD4_STEP_G(a, b, c, d, x, s) \
	do { \
		(a) += (x) + 0x5a827999u + ((c) & (d)); \
		(a) = RotateLeft((a) + ((b) & ((c) ^ (d))), (s)); \
	} while (0)

void MD4_Transform(uint32_t state[4], const unsigned char block[64]) {
	uint32_t x[16];
	for (int i = 0; i < 16; i++) {
		x[i] = LoadLittle(block + 4 * i);
	}
	uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

	// The rounds are unrolled: with every word's index and constant known when
	// compiled, each step adds them to a ahead of b, off the chain of steps.
	#pragma GCC unroll 4
	for (int i = 0; i < 16; i += 4) {
		MD4_STEP(F, a, b, c, d, x[i + 0], 3, 0u);
		MD4_STEP(F, d, a, b, c, x[i + 1], 7, 0u);
		MD4_STEP(F, c, d, a, b, x[i + 2], 11, 0u);
		MD4_STEP(F, b, c, d, a, x[i + 3], 19, 0u);
	}
	// words by columns: 0 4 8 12, 1 5 9 13, ...
	#pragma GCC unroll 4
	for (int i = 0; i < 4; i++) {
		MD4_STEP_G(a, b, c, d, x[i + 0], 3);
		MD4_STEP_G(d, a, b, c, x[i + 4], 5);
		MD4_STEP_G(c, d, a, b, x[i + 8], 9);
		MD4_STEP_G(b, c, d, a, x[i + 12], 13);
	}
	// words in bit-reversed order: 0 8 4 12, 2 10 6 14, 1 9 5 13, 3 11 7 15
	static const int order[4] = { 0, 2, 1, 3 };
	#pragma GCC unroll 4
	for (int i : order) {
		MD4_STEP(H, a, b, c, d, x[i + 0], 3, 0x6ed9eba1u);
		MD4_STEP(H, d, a, b, c, x[i + 8], 9, 0x6ed9eba1u);
		MD4_STEP(H, c, d, a, b, x[i + 4], 11, 0x6ed9eba1u);
		MD4_STEP(H, b, c, d, a, x[i + 12], 15, 0x6ed9eba1u);
	}

	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
}

}  // namespace

void MD4_Init(MD4_CTX *context) {
	kaBlockDigest::Init(context);
}

void MD4_Update(MD4_CTX *context, const unsigned char *input, unsigned int inputLen) {
	kaBlockDigest::Update<MD4_CTX, MD4_Transform>(context, input, inputLen);
}

void MD4_Final(MD4_CTX *context, unsigned char digest[16]) {
	kaBlockDigest::Final<MD4_CTX, MD4_Transform>(context, digest);
}

unsigned int MD4_BlockChecksum(const void *data, int length) {
	return kaBlockDigest::Checksum<MD4_CTX, MD4_Transform>(data, length);
}
