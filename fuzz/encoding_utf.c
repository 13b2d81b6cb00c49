/* UTF decoders on arbitrary bytes: every input is copied into heap blocks of
 * exactly its size, so a read past the length or the terminator is caught.
 *
 * Input: byte 0 chooses the capacities; the rest is the text, decoded both as
 * UTF-8 and as UTF-16 units. Code points that come back from a conversion must
 * survive a round trip. */
#include <assert.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <encodings/utf.h>

static void walk_utf8(const char *s, size_t len, size_t pick)
{
	const char *end = s + strlen(s), *cursor = s;
	size_t size = pick % (len + 2), n;
	char *out;
	uint32_t *wide;

	assert(utf8len(s) <= (size_t)(end - s));
	assert(utf8skip(s, pick) <= end);
	while (cursor < end)
		utf8_walk(&cursor);
	assert(cursor == end);

	out = (char *)malloc(size ? size : 1);
	n = utf8cpy(out, size, s, pick);
	assert(size == 0 ? n == 0 : n < size && out[n] == '\0');
	free(out);

	wide = (uint32_t *)malloc((pick % 64 + 1) * sizeof(uint32_t));
	n = utf8_conv_utf32(wide, pick % 64 + 1, s, len);
	assert(n <= pick % 64 + 1);
	free(wide);
}

/* Code points from UTF-8, back to UTF-8 and again must be the same. */
static void round_trip(const char *s)
{
	uint32_t *wide = utf8_to_utf16_string_alloc(s), *again;
	char *back;
	size_t i;

	if (!wide)
		return;
	if ((back = utf16_to_utf8_string_alloc(wide)))
	{
		again = utf8_to_utf16_string_alloc(back);
		assert(again);
		for (i = 0; wide[i]; i++)
			assert(again[i] == wide[i]);
		assert(again[i] == 0);
		free(again);
		free(back);
	}
	free(wide);
}

static void walk_utf16(const uint8_t *data, size_t size, size_t pick)
{
	size_t units = size / 2, needed = 0, written = 0;
	uint16_t *in = (uint16_t *)malloc((units + 1) * sizeof(uint16_t));
	uint8_t *out;
	char small[8];
	int ok;

	memcpy(in, data, units * 2);
	in[units] = 0;
	ok = utf16_conv_utf8(NULL, &needed, in, units);
	out = (uint8_t *)malloc(needed ? needed : 1);
	if (ok)
	{
		/* a buffer of exactly the computed length must do */
		assert(utf16_conv_utf8(out, &written, in, units));
		assert(written == needed);
	}
	free(out);
	utf16_to_char_string(in, small, pick % sizeof(small) + 1);
	free(in);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char *s;
	size_t pick;

	if (size < 1)
		return 0;
	pick = data[0];
	data++;
	size--;
	s = (char *)malloc(size + 1);
	memcpy(s, data, size);
	s[size] = '\0';
	walk_utf8(s, size, pick);
	round_trip(s);
	free(s);
	walk_utf16(data, size, pick);
	return 0;
}
