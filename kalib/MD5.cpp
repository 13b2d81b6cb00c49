#include "kalib/MD5.h"

#include "kalib/BlockDigest.h"

using kaBlockDigest::LoadLittle;
using kaBlockDigest::RotateLeft;

namespace {

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// One step: a takes the mixed word; the callers rotate the roles of a, b, c, d.
#define MD5_STEP(f, a, b, c, d, x, s, t) (a) = (b) + RotateLeft((a) + f((b), (c), (d)) + (x) + (t), (s))

// The second round's step with G split in its two disjoint halves, (c & ~d) and
// (b & d), whose sum is G: the first joins a before b is known, so only one AND
// and one add wait for b (G itself puts three operations after b).
#define MD5_STEP_G(a, b, c, d, x, s, t) \
	do { \
		(a) += (x) + (t) + ((c) & ~(d)); \
		(a) = (b) + RotateLeft((a) + ((b) & (d)), (s)); \
	} while (0)

// The integer parts of 2^32 times |sin(i + 1)|.
const uint32_t T[64] = {
	0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
	0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
	0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
	0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
	0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
	0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
	0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
	0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
	0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
	0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
	0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
	0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
	0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
	0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
	0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
	0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

void MD5_Transform(uint32_t state[4], const unsigned char block[64]) {
	uint32_t x[16];
	for (int i = 0; i < 16; i++) {
		x[i] = LoadLittle(block + 4 * i);
	}
	uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

	// The rounds are unrolled: with every word's index and constant known when
	// compiled, each step adds them to a ahead of b, off the chain of steps.
	// Each round takes the words in its own order: i, 5i + 1, 3i + 5, 7i (mod 16).
	#pragma GCC unroll 4
	for (int i = 0; i < 16; i += 4) {
		MD5_STEP(F, a, b, c, d, x[i], 7, T[i]);
		MD5_STEP(F, d, a, b, c, x[i + 1], 12, T[i + 1]);
		MD5_STEP(F, c, d, a, b, x[i + 2], 17, T[i + 2]);
		MD5_STEP(F, b, c, d, a, x[i + 3], 22, T[i + 3]);
	}
	#pragma GCC unroll 4
	for (int i = 16; i < 32; i += 4) {
		MD5_STEP_G(a, b, c, d, x[(5 * i + 1) & 15], 5, T[i]);
		MD5_STEP_G(d, a, b, c, x[(5 * i + 6) & 15], 9, T[i + 1]);
		MD5_STEP_G(c, d, a, b, x[(5 * i + 11) & 15], 14, T[i + 2]);
		MD5_STEP_G(b, c, d, a, x[(5 * i + 16) & 15], 20, T[i + 3]);
	}
	#pragma GCC unroll 4
	for (int i = 32; i < 48; i += 4) {
		MD5_STEP(H, a, b, c, d, x[(3 * i + 5) & 15], 4, T[i]);
		MD5_STEP(H, d, a, b, c, x[(3 * i + 8) & 15], 11, T[i + 1]);
		MD5_STEP(H, c, d, a, b, x[(3 * i + 11) & 15], 16, T[i + 2]);
		MD5_STEP(H, b, c, d, a, x[(3 * i + 14) & 15], 23, T[i + 3]);
	}
	#pragma GCC unroll 4
	for (int i = 48; i < 64; i += 4) {
		MD5_STEP(I, a, b, c, d, x[(7 * i) & 15], 6, T[i]);
		MD5_STEP(I, d, a, b, c, x[(7 * i + 7) & 15], 10, T[i + 1]);
		MD5_STEP(I, c, d, a, b, x[(7 * i + 14) & 15], 15, T[i + 2]);
		MD5_STEP(I, b, c, d, a, x[(7 * i + 21) & 15], 21, T[i + 3]);
	}

	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
}

}  // namespace

void MD5_Init(MD5_CTX *context) {
	kaBlockDigest::Init(context);
}

void MD5_Update(MD5_CTX *context, const unsigned char *input, unsigned int inputLen) {
	kaBlockDigest::Update<MD5_CTX, MD5_Transform>(context, input, inputLen);
}

void MD5_Final(MD5_CTX *context, unsigned char digest[16]) {
	kaBlockDigest::Final<MD5_CTX, MD5_Transform>(context, digest);
}

unsigned int MD5_BlockChecksum(const void *data, int length) {
	return kaBlockDigest::Checksum<MD5_CTX, MD5_Transform>(data, length);
}
