// The LZSS decompressor on arbitrary bytes, and its round trip.
#include "CompressorFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	return FuzzCompressor(kaCompressor::AllocLZSS, data, size);
}
