// Writes JPEG entropy-coded bits, most significant first, with a zero byte stuffed
// after each 0xFF; the flush pads the last byte with 1 bits.
#pragma once

#include <cstdint>
#include <vector>

struct JpegBits {
	std::vector<uint8_t> out;
	uint32_t acc = 0;
	int n = 0;
	void Put(unsigned v, int count) {
		for (int i = count - 1; i >= 0; i--) {
			acc = acc << 1 | (v >> i & 1);
			if (++n == 8) {
				out.push_back(uint8_t(acc));
				if (uint8_t(acc) == 0xFF)
					out.push_back(0);
				acc = 0;
				n = 0;
			}
		}
	}
	void Flush() {
		while (n)
			Put(1, 1);
	}
};
