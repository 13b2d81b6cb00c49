// Runs the raw inflater over a stream cut into pieces: at most in_step input bytes
// and out_step bytes of fresh output buffer per call, stopping at limit bytes of
// output; plain keeps it to the plain fast loop. The tests of the inflater and the encoder share it.
#pragma once

#include <streams/rinflate.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace inflate_driver {

struct Result {
	int code = 0; // the last return of rinflate_process
	std::vector<uint8_t> out;
	bool overran = false; // a byte past a piece's capacity was touched
};

inline Result Run(const std::vector<uint8_t> &stream, int window_bits, size_t in_step, size_t out_step,
	size_t limit = SIZE_MAX, bool plain = false)
{
	Result r;
	rinflate_state *s = rinflate_new(window_bits);
	rd_probe_rinflate_plain(s, plain);
	size_t in_at = 0;
	std::vector<uint8_t> piece;
	int idle = 0;
	for (;;) {
		size_t n = std::min(in_step, stream.size() - in_at);
		size_t room = std::min(out_step, limit - r.out.size());
		rinflate_set_in(s, stream.data() + in_at, (uint32_t)n);
		// 16 guard bytes after the capacity must stay as they are; the piece is
		// reused, with what the last call wrote overwritten, so that each call still
		// sees a buffer of no meaningful content
		if (piece.size() < room + 16)
			piece.resize(room + 16, 0xA5);
		std::fill(piece.begin() + (ptrdiff_t)room, piece.begin() + (ptrdiff_t)room + 16, 0xA5);
		rinflate_set_out(s, piece.data(), (uint32_t)room);
		uint32_t used = 0, made = 0;
		r.code = rinflate_process(s, &used, &made);
		for (size_t i = room; i < room + 16; i++)
			r.overran |= piece[i] != 0xA5;
		made = std::min<uint32_t>(made, (uint32_t)room);
		r.out.insert(r.out.end(), piece.begin(), piece.begin() + made);
		std::fill(piece.begin(), piece.begin() + std::min<size_t>(made + 15, room), 0xA5);
		in_at += used;
		if (r.code == 1 || r.code == -2 || (room == 0 && r.code == 0))
			break;
		// a call that neither took nor gave anything asks for input that is not there
		idle = (used || made || r.code == 2) ? 0 : idle + 1;
		if (idle >= 2)
			break;
	}
	rinflate_free(s);
	return r;
}

} // namespace inflate_driver
