// Writes the fields of a 16-byte compressed block, lowest bit first.
#pragma once

#include <cstdint>

struct BlockBits {
	uint8_t *block;
	int bit = 0;
	explicit BlockBits(uint8_t *b) : block(b) {}
	void Put(unsigned value, int count) {
		for (int k = 0; k < count; k++, bit++)
			if (value >> k & 1)
				block[bit >> 3] |= uint8_t(1 << (bit & 7));
	}
};
