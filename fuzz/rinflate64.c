/* The Deflate64 decoder on arbitrary bytes: once whole with final input, once
 * streamed in pieces (unconsumed input handed in again) into small output buffers,
 * as the first byte picks. Both must agree on the result, and on the bytes when the
 * stream is accepted; output is
 * capped at a limit, as a caller guarding against a zip bomb does; and the one-shot
 * wrapper must agree with the whole run. */
#include <streams/rinflate64.h>

#include <stdlib.h>
#include <string.h>

#define LIMIT (1u << 20)
#define GUARD 16

struct run {
	int code;
	uint32_t made;
};

static struct run stream(const uint8_t *in, size_t n, size_t in_step, size_t out_step, uint8_t *out)
{
	struct run r = {0, 0};
	rinflate64_state *s = rinflate64_new();
	uint8_t *piece = (uint8_t *)malloc(out_step + GUARD);
	size_t at = 0, given = 0;
	if (!s || !piece)
		abort();
	while (r.made < LIMIT) {
		uint32_t used = 0, made = 0, room = (uint32_t)(out_step < LIMIT - r.made ? out_step : LIMIT - r.made);
		int final;
		size_t i;
		given = (given > at ? given : at) + in_step;
		if (given > n)
			given = n;
		final = given == n;
		memset(piece, 0xA5, room + GUARD);
		r.code = rinflate64_process(s, in + at, (uint32_t)(given - at), final, &used, piece, room, &made);
		if (used > given - at || made > room)
			abort();
		for (i = room; i < room + GUARD; i++)
			if (piece[i] != 0xA5)
				abort();
		memcpy(out + r.made, piece, made);
		r.made += made;
		at += used;
		if (r.code != 0 || (final && used == 0 && made == 0))
			break;
	}
	rinflate64_free(s);
	free(piece);
	return r;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const size_t steps[8] = {1, 5, 100, 1023, 1024, 3000, 70000, 1u << 20};
	uint8_t *whole, *cut;
	struct run a, b;
	uint32_t made = 0;
	int one_shot;

	if (size < 1)
		return 0;
	whole = (uint8_t *)malloc(LIMIT);
	cut = (uint8_t *)malloc(LIMIT);
	if (!whole || !cut)
		abort();
	a = stream(data + 1, size - 1, LIMIT, LIMIT, whole);
	b = stream(data + 1, size - 1, steps[data[0] & 7], steps[(data[0] >> 3) & 7] % 4096 + 1, cut);
	/* the bytes of a refused stream carry no meaning: past the end of the input the
	 * decoder may have used zero bytes before it noticed */
	if (a.made < LIMIT && b.made < LIMIT && a.code != b.code)
		abort();
	if (a.code == 1 && b.code == 1 && (a.made != b.made || memcmp(whole, cut, a.made) != 0))
		abort();
	one_shot = rinflate64_decode(cut, LIMIT, data + 1, (uint32_t)(size - 1), &made);
	if (a.made < LIMIT && (one_shot == 1) != (a.code == 1))
		abort();
	if (one_shot == 1 && (made != a.made || memcmp(whole, cut, made) != 0))
		abort();
	free(whole);
	free(cut);
	return 0;
}
