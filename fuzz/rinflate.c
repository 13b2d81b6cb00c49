/* The raw inflater on arbitrary bytes in its three wrappings and in detect mode.
 * The first byte picks the wrapper, stop-at-block and how input and output are cut
 * into pieces; the rest is the stream. Decoding it whole and decoding it in pieces
 * must give the same result and the same bytes; no piece of output may be written
 * past its capacity; and output is capped at a limit, as a caller guarding against
 * a zip bomb does. The pieces go through the plain fast loop, the whole through the
 * best one the processor has. */
#include <streams/rinflate.h>

#include <stdlib.h>
#include <string.h>

#define LIMIT (1u << 20)
#define GUARD 16

struct run {
	int code;
	uint32_t made;
};

static struct run inflate_pieces(const uint8_t *in, size_t n, int bits, int stops, size_t in_step, size_t out_step,
	int plain, uint8_t *out)
{
	struct run r = {0, 0};
	rinflate_state *s = rinflate_new(bits);
	uint8_t *piece = (uint8_t *)malloc(out_step + GUARD);
	size_t at = 0;
	int idle = 0;

	if (!s || !piece)
		abort();
	rinflate_set_stop_at_block(s, stops);
	rd_probe_rinflate_plain(s, plain);
	while (r.made < LIMIT && idle < 2) {
		uint32_t used = 0, made = 0, room = (uint32_t)(out_step < LIMIT - r.made ? out_step : LIMIT - r.made);
		size_t take = n - at < in_step ? n - at : in_step;
		size_t i;

		memset(piece, 0xA5, room + GUARD);
		rinflate_set_in(s, in + at, (uint32_t)take);
		rinflate_set_out(s, piece, room);
		r.code = rinflate_process(s, &used, &made);
		if (used > take || made > room)
			abort();
		for (i = room; i < room + GUARD; i++)
			if (piece[i] != 0xA5)
				abort();
		memcpy(out + r.made, piece, made);
		r.made += made;
		at += used;
		if (r.code == 1 || r.code == -2)
			break;
		idle = used || made || r.code == 2 ? 0 : idle + 1;
	}
	rinflate_free(s);
	free(piece);
	return r;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const int wrappers[4] = {-15, 15, 31, 47};
	static const size_t steps[8] = {1, 2, 3, 7, 64, 300, 4096, 1u << 20};
	uint8_t *whole, *cut;
	struct run a, b;
	int bits, stops;

	if (size < 1)
		return 0;
	bits = wrappers[data[0] & 3];
	stops = (data[0] >> 2) & 1;
	whole = (uint8_t *)malloc(LIMIT);
	cut = (uint8_t *)malloc(LIMIT);
	if (!whole || !cut)
		abort();
	a = inflate_pieces(data + 1, size - 1, bits, stops, size, LIMIT, 0, whole);
	b = inflate_pieces(data + 1, size - 1, bits, !stops, steps[(data[0] >> 3) & 7], steps[(data[0] >> 5) & 7], 1, cut);
	/* the same stream decodes alike however it is cut, unless the limit stopped one */
	if (a.made < LIMIT && b.made < LIMIT && (a.code != b.code || a.made != b.made))
		abort();
	if (memcmp(whole, cut, a.made < b.made ? a.made : b.made) != 0)
		abort();
	free(whole);
	free(cut);
	return 0;
}
