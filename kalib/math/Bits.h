// Bit scans on whole words: the index of a word's lowest set bit, and how
// many bits a value needs. GCC and Clang have builtins for both (a count of
// trailing or leading zeros, one or two instructions on ARM and x86, on
// 32-bit ARM too); other compilers get the portable forms, which give the
// same answers by a binary search over the word's halves.
#pragma once

#include <cstdint>

namespace kaBits {

// The index of the lowest set bit of v, which is not 0.
constexpr int LowestSetBitPortable(uint64_t v) {
	int n = 0;
	for (int half = 32; half > 0; half >>= 1) {
		const uint64_t low = (uint64_t(1) << half) - 1;
		if (!(v & low)) {
			n += half;
			v >>= half;
		}
	}
	return n;
}

// The number of bits v needs: 0 for 0, else the index of its highest set
// bit and one.
constexpr int BitWidthPortable(uint32_t v) {
	int n = 0;
	for (int half = 16; half > 0; half >>= 1) {
		if (v >> half) {
			n += half;
			v >>= half;
		}
	}
	return n + int(v);
}

inline int LowestSetBit(uint64_t v) {
#if defined(__GNUC__)
	return __builtin_ctzll(v);
#else
	return LowestSetBitPortable(v);
#endif
}

inline int BitWidth(uint32_t v) {
#if defined(__GNUC__)
	// the builtin leaves 0 undefined
	return v ? 32 - __builtin_clz(v) : 0;
#else
	return BitWidthPortable(v);
#endif
}

}  // namespace kaBits
