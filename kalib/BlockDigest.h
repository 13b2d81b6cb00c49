// The buffering that MD4 and MD5 share: 64-byte blocks fed to a transform, the
// message padded with 0x80 and zeros to 56 bytes of the last block, then the
// bit count in 8 little-endian bytes; state and digest words are little-endian.
#pragma once

#include <cstdint>
#include <cstring>

namespace kaBlockDigest {

// The little-endian 32-bit word at p, on any host and alignment.
inline uint32_t LoadLittle(const unsigned char *p) {
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreLittle(unsigned char *p, uint32_t v) {
	p[0] = (unsigned char)v;
	p[1] = (unsigned char)(v >> 8);
	p[2] = (unsigned char)(v >> 16);
	p[3] = (unsigned char)(v >> 24);
}

inline uint32_t RotateLeft(uint32_t x, int n) {
	return (x << n) | (x >> (32 - n));
}

template <class Context>
void Init(Context *ctx) {
	ctx->state[0] = 0x67452301u;
	ctx->state[1] = 0xefcdab89u;
	ctx->state[2] = 0x98badcfeu;
	ctx->state[3] = 0x10325476u;
	ctx->count[0] = 0;
	ctx->count[1] = 0;
}

template <class Context, void (*Transform)(uint32_t state[4], const unsigned char block[64])>
void Update(Context *ctx, const unsigned char *input, unsigned length) {
	// an empty block may come without a buffer; the copies below must not see it
	if (length == 0) {
		return;
	}
	unsigned used = (ctx->count[0] >> 3) & 63;
	// the bit count is 64 bits in two words, low first
	const uint32_t bits = uint32_t(length) << 3;
	ctx->count[0] += bits;
	if (ctx->count[0] < bits) {
		ctx->count[1]++;
	}
	ctx->count[1] += uint32_t(length) >> 29;
	if (used) {
		const unsigned fill = 64 - used;
		if (length < fill) {
			memcpy(ctx->buffer + used, input, length);
			return;
		}
		memcpy(ctx->buffer + used, input, fill);
		Transform(ctx->state, ctx->buffer);
		input += fill;
		length -= fill;
	}
	for (; length >= 64; input += 64, length -= 64) {
		Transform(ctx->state, input);
	}
	memcpy(ctx->buffer, input, length);
}

template <class Context, void (*Transform)(uint32_t state[4], const unsigned char block[64])>
void Final(Context *ctx, unsigned char digest[16]) {
	unsigned char lengthBytes[8];
	StoreLittle(lengthBytes, ctx->count[0]);
	StoreLittle(lengthBytes + 4, ctx->count[1]);
	static const unsigned char padding[64] = { 0x80 };
	const unsigned used = (ctx->count[0] >> 3) & 63;
	Update<Context, Transform>(ctx, padding, used < 56 ? 56 - used : 120 - used);
	Update<Context, Transform>(ctx, lengthBytes, 8);
	for (int i = 0; i < 4; i++) {
		StoreLittle(digest + 4 * i, ctx->state[i]);
	}
	memset(ctx, 0, sizeof(*ctx));
}

// The digest's four little-endian words folded by exclusive or.
inline unsigned int Fold(const unsigned char digest[16]) {
	return LoadLittle(digest) ^ LoadLittle(digest + 4) ^ LoadLittle(digest + 8) ^ LoadLittle(digest + 12);
}

// The folded digest of length bytes (taken as an unsigned count) in one call.
template <class Context, void (*Transform)(uint32_t state[4], const unsigned char block[64])>
unsigned int Checksum(const void *data, int length) {
	Context ctx;
	unsigned char digest[16];
	Init(&ctx);
	Update<Context, Transform>(&ctx, static_cast<const unsigned char *>(data), unsigned(length));
	Final<Context, Transform>(&ctx, digest);
	return Fold(digest);
}

}  // namespace kaBlockDigest
