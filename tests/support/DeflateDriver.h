// Runs the encoder over data cut into pieces: at most in_step input bytes and
// out_step bytes of fresh output buffer per call, then finish; optionally a flush
// after every piece of input. The encoder's tests and the round-trip fuzz target's
// checks share it.
#pragma once

#include <streams/rdeflate.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace deflate_driver {

inline std::vector<uint8_t> Run(const std::vector<uint8_t> &data, int level, int window_bits,
	size_t in_step = SIZE_MAX, size_t out_step = 1 << 16, bool flush_each = false)
{
	std::vector<uint8_t> out, piece(out_step);
	rdeflate_state *s = rdeflate_new(level, window_bits);
	size_t at = 0;
	bool finished = false;
	for (int guard = 0; guard < 100000000; guard++) {
		size_t n = std::min(in_step, data.size() - at);
		if (n == 0 && !finished) {
			rdeflate_finish(s);
			finished = true;
		}
		rdeflate_set_in(s, data.data() + at, (uint32_t)n);
		rdeflate_set_out(s, piece.data(), (uint32_t)piece.size());
		uint32_t used = 0, made = 0;
		int code = rdeflate_process(s, &used, &made);
		out.insert(out.end(), piece.begin(), piece.begin() + made);
		at += used;
		if (code == 1)
			break;
		if (flush_each && used)
			rdeflate_flush(s);
	}
	rdeflate_free(s);
	return out;
}

} // namespace deflate_driver
