#include "kalib/MD4.h"
#include "kalib/MD5.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Bytes i * 7 + 3, the pattern of the padding-boundary cases.
std::vector<unsigned char> Pattern(size_t n) {
	std::vector<unsigned char> out(n);
	for (size_t i = 0; i < n; i++) {
		out[i] = static_cast<unsigned char>(i * 7 + 3);
	}
	return out;
}

// Standard digests folded into their words' exclusive or, as an independent
// implementation computes them.
TEST(BlockDigest, FoldedStandardDigests) {
	std::string digits;
	for (int i = 0; i < 8; i++) {
		digits += "1234567890";
	}
	struct Case {
		std::string bytes;
		unsigned int md4, md5;
	};
	const Case cases[] = {
		{ "", 0xc6f640b7, 0x3b75655e },
		{ "a", 0x2aec8e5f, 0x927c8494 },
		{ "abc", 0x5da10e2e, 0x275fa452 },
		{ "message digest", 0x24dc0744, 0x11b4777d },
		{ "abcdefghijklmnopqrstuvwxyz", 0x3767d26c, 0x809ff215 },
		{ "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 0xb2897fb9, 0xdef32339 },
		{ digits, 0xe5c1f1ac, 0xa35140f1 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(MD4_BlockChecksum(c.bytes.data(), int(c.bytes.size())), c.md4) << c.bytes;
		EXPECT_EQ(MD5_BlockChecksum(c.bytes.data(), int(c.bytes.size())), c.md5) << c.bytes;
	}
	// an empty block without a buffer digests as the empty text
	EXPECT_EQ(MD4_BlockChecksum(nullptr, 0), 0xc6f640b7u);
	EXPECT_EQ(MD5_BlockChecksum(nullptr, 0), 0x3b75655eu);

	struct Boundary {
		size_t length;
		unsigned int md4, md5;
	};
	const Boundary boundaries[] = {
		{ 55, 0x851f434e, 0x9b2ceb09 }, { 56, 0x4280a6b4, 0xe863a02c }, { 63, 0x7cf01f0e, 0xec0b1d65 },
		{ 64, 0x31ac6770, 0xe2d50de5 }, { 65, 0x64145d83, 0x55d12646 }, { 119, 0x4905d04e, 0x57d538ad },
		{ 120, 0x1a0b36b4, 0x09908b66 }, { 1000, 0xb5c42dbf, 0x314db20f },
	};
	for (const Boundary &b : boundaries) {
		const std::vector<unsigned char> bytes = Pattern(b.length);
		EXPECT_EQ(MD4_BlockChecksum(bytes.data(), int(b.length)), b.md4) << b.length;
		EXPECT_EQ(MD5_BlockChecksum(bytes.data(), int(b.length)), b.md5) << b.length;
	}
}

// The digest of a message fed in pieces of every awkward size equals the
// one-piece digest, also from a block that does not start on a word boundary.
TEST(BlockDigest, PiecesAndAlignmentDoNotMatter) {
	const std::vector<unsigned char> bytes = Pattern(1001);
	unsigned char whole4[16], whole5[16];
	MD4_CTX c4;
	MD5_CTX c5;
	MD4_Init(&c4);
	MD4_Update(&c4, bytes.data() + 1, 1000);
	MD4_Final(&c4, whole4);
	MD5_Init(&c5);
	MD5_Update(&c5, bytes.data() + 1, 1000);
	MD5_Final(&c5, whole5);
	for (unsigned piece : { 1u, 7u, 55u, 56u, 63u, 64u, 65u, 129u }) {
		unsigned char d4[16], d5[16];
		MD4_Init(&c4);
		MD5_Init(&c5);
		for (unsigned at = 0; at < 1000; at += piece) {
			const unsigned n = at + piece > 1000 ? 1000 - at : piece;
			MD4_Update(&c4, bytes.data() + 1 + at, n);
			MD5_Update(&c5, bytes.data() + 1 + at, n);
		}
		MD4_Final(&c4, d4);
		MD5_Final(&c5, d5);
		EXPECT_EQ(memcmp(d4, whole4, 16), 0) << piece;
		EXPECT_EQ(memcmp(d5, whole5, 16), 0) << piece;
	}
	// the raw digest of "abc" is the standard one, byte for byte
	const unsigned char expected[16] = { 0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
		0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72 };
	unsigned char d[16];
	MD5_Init(&c5);
	MD5_Update(&c5, reinterpret_cast<const unsigned char *>("abc"), 3);
	MD5_Final(&c5, d);
	EXPECT_EQ(memcmp(d, expected, 16), 0);
}

}  // namespace
