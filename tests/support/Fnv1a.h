// FNV-1a over bytes, the digest tests record to pin an output to the bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint64_t kFnv1aBasis = 14695981039346656037ull;

// h folded with size bytes at data; start from kFnv1aBasis, or from the
// digest so far to go on with it.
inline uint64_t Fnv1a(const void *data, size_t size, uint64_t h = kFnv1aBasis) {
	const unsigned char *bytes = static_cast<const unsigned char *>(data);
	for (size_t i = 0; i < size; i++) {
		h = (h ^ bytes[i]) * 1099511628211ull;
	}
	return h;
}

inline uint64_t Fnv1a(const std::string &bytes, uint64_t h = kFnv1aBasis) {
	return Fnv1a(bytes.data(), bytes.size(), h);
}
