// MD4_BlockChecksum and MD5_BlockChecksum against the digests of nettle, folded
// the same way, for every length up to three blocks and long random blocks.
#include <nettle/md4.h>
#include <nettle/md5.h>

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/MD4.h"
#include "kalib/MD5.h"

namespace {

unsigned int Fold(const uint8_t digest[16]) {
	unsigned int out = 0;
	for (int i = 0; i < 4; i++) {
		out ^= unsigned(digest[4 * i]) | unsigned(digest[4 * i + 1]) << 8 | unsigned(digest[4 * i + 2]) << 16 |
			unsigned(digest[4 * i + 3]) << 24;
	}
	return out;
}

unsigned int NettleMD4(const uint8_t *data, size_t n) {
	md4_ctx ctx;
	uint8_t digest[16];
	md4_init(&ctx);
	md4_update(&ctx, n, data);
	md4_digest(&ctx, 16, digest);
	return Fold(digest);
}

unsigned int NettleMD5(const uint8_t *data, size_t n) {
	md5_ctx ctx;
	uint8_t digest[16];
	md5_init(&ctx);
	md5_update(&ctx, n, data);
	md5_digest(&ctx, 16, digest);
	return Fold(digest);
}

TEST(BlockDigestNettle, EveryLengthAndLongBlocks) {
	std::mt19937 rng(6);
	std::vector<uint8_t> bytes(70001);
	for (uint8_t &b : bytes) {
		b = uint8_t(rng());
	}
	std::vector<size_t> lengths;
	for (size_t n = 0; n <= 200; n++) {
		lengths.push_back(n);
	}
	for (size_t n : { 1000u, 4095u, 4096u, 65535u, 70000u }) {
		lengths.push_back(n);
	}
	for (size_t n : lengths) {
		// from an odd address, so no word load may assume alignment
		const uint8_t *p = bytes.data() + 1;
		ASSERT_EQ(MD4_BlockChecksum(p, int(n)), NettleMD4(p, n)) << n;
		ASSERT_EQ(MD5_BlockChecksum(p, int(n)), NettleMD5(p, n)) << n;
	}
}

}  // namespace
