/* The byte-string services that take outside text (percent decoding,
 * tokenising, word wrapping) on arbitrary input, each writing into a heap
 * buffer of exactly the size it is given, so any write past it is caught.
 *
 * Input: byte 0 picks the buffer size (0 to 255), byte 1 the line width and
 * byte 2 the line limit of the wraps; the rest up to the first NUL is the text,
 * and what follows the NUL is the delimiter of the tokeniser. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string/stdstring.h>

static char *dup_bytes(const uint8_t *data, size_t len)
{
	char *s = (char *)malloc(len + 1);
	memcpy(s, data, len);
	s[len] = '\0';
	return s;
}

static void check_terminated(const char *buf, size_t size)
{
	if (size && !memchr(buf, '\0', size))
		abort();
}

static void percent_decode(const char *text, size_t size)
{
	char *dst = (char *)malloc(size ? size : 1);
	int64_t n = string_percent_decode(dst, size, text);
	if (n >= 0 && (size_t)n >= size)
		abort();
	if (n >= 0 && strlen(dst) > (size_t)n)
		abort();
	if (size)
		check_terminated(dst, size);
	free(dst);
}

static void tokenize(const char *text, const char *delim)
{
	char *copy = dup_bytes((const uint8_t *)text, strlen(text));
	char *cursor = copy;
	size_t total = 0;
	int tokens = 0;
	while (cursor) {
		char *token = string_tokenize(&cursor, delim);
		if (!token)
			break;
		total += strlen(token);
		free(token);
		/* every token but the first is preceded by a delimiter */
		if (++tokens > 1 && !*delim)
			abort();
	}
	if (total > strlen(text))
		abort();
	free(copy);
}

static void wrap(const char *text, size_t size, int width, unsigned lines)
{
	size_t len = strlen(text);
	char *dst = (char *)malloc(size ? size : 1);
	size_t n = word_wrap(dst, size, text, len, width, 0, lines);
	if (size && n >= size)
		abort();
	free(dst);
	dst = (char *)malloc(size ? size : 1);
	n = word_wrap_wideglyph(dst, size, text, len, width, 200, lines);
	if (size && n >= size)
		abort();
	if (n && size)
		word_wrap_offset(text, len, dst, n);
	free(dst);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const uint8_t *nul;
	char *text, *delim;
	size_t buf, rest;
	int width;
	unsigned lines;

	if (size < 3)
		return 0;
	buf = data[0];
	width = (int)data[1] - 8;
	lines = data[2] % 8;
	data += 3;
	size -= 3;
	nul = (const uint8_t *)memchr(data, 0, size);
	rest = nul ? (size_t)(nul - data) : size;
	text = dup_bytes(data, rest);
	delim = nul ? dup_bytes(nul + 1, size - rest - 1) : dup_bytes((const uint8_t *)",", 1);

	percent_decode(text, buf);
	tokenize(text, delim);
	wrap(text, buf, width, lines);

	free(text);
	free(delim);
	return 0;
}
