/* Encode then inflate: arbitrary bytes through the encoder, cut into pieces with
 * flushes, at the level, window and wrapper the first two bytes pick, and back
 * through the inflater. The result must be the input, and no output piece may be
 * written past its capacity. */
#include <streams/rdeflate.h>
#include <streams/rinflate.h>

#include <stdlib.h>
#include <string.h>

#define GUARD 16

static uint8_t *grow(uint8_t *p, size_t *cap, size_t need)
{
	if (need <= *cap)
		return p;
	while (*cap < need)
		*cap = *cap ? *cap * 2 : 4096;
	p = (uint8_t *)realloc(p, *cap);
	if (!p)
		abort();
	return p;
}

static void check_guard(const uint8_t *piece, uint32_t room)
{
	uint32_t i;
	for (i = room; i < room + GUARD; i++)
		if (piece[i] != 0xA5)
			abort();
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const int bits_of[8] = {-15, -9, -8, 15, 10, 31, 47, -12};
	static const uint32_t steps[4] = {1, 13, 700, 1u << 20};
	const uint8_t *in;
	size_t n, at = 0, zlen = 0, zcap = 0;
	uint8_t *z = NULL, piece[300 + GUARD], *out;
	rdeflate_state *d;
	rinflate_state *s;
	int level, bits, finished = 0, code = 0, rounds = 0;
	uint32_t in_step, out_step;

	if (size < 2)
		return 0;
	level = (int)(data[0] % 12) - 1;
	bits = bits_of[(data[0] / 12) & 7];
	in_step = steps[data[1] & 3];
	out_step = 1 + (uint32_t)(data[1] >> 2) * 4; /* 1 to 253 bytes */
	in = data + 2;
	n = size - 2;

	d = rdeflate_new(level, bits);
	if (!d)
		abort();
	while (code != 1) {
		uint32_t take = (uint32_t)(n - at < in_step ? n - at : in_step), used = 0, made = 0;
		if (take == 0 && !finished) {
			rdeflate_finish(d);
			finished = 1;
		}
		memset(piece, 0xA5, sizeof(piece));
		rdeflate_set_in(d, in + at, take);
		rdeflate_set_out(d, piece, out_step);
		code = rdeflate_process(d, &used, &made);
		check_guard(piece, out_step);
		if (used > take || made > out_step || ++rounds > 50000000)
			abort();
		if (made) {
			z = grow(z, &zcap, zlen + made);
			memcpy(z + zlen, piece, made);
			zlen += made;
		}
		at += used;
		if ((data[1] & 0x80) && used)
			rdeflate_flush(d);
	}
	rdeflate_free(d);

	/* one byte of spare room shows output longer than the input */
	out = (uint8_t *)malloc(n + 1);
	s = rinflate_new(bits < 0 ? -15 : bits < 16 ? 15 : 31);
	if (!out || !s)
		abort();
	rinflate_set_in(s, z, (uint32_t)zlen);
	rinflate_set_out(s, out, (uint32_t)n + 1);
	{
		uint32_t made = 0;
		if (rinflate_process(s, NULL, &made) != 1 || made != n || memcmp(out, in, n) != 0)
			abort();
	}
	rinflate_free(s);
	free(out);
	free(z);
	return 0;
}
