/* UTF-8, UTF-16 and 32-bit wide strings.
 *
 * Every decoder here bounds its reads twice over: by the length it is given
 * and, for NUL-terminated input, by the NUL, which never counts as part of a
 * multi-byte sequence. */
#include <encodings/utf.h>

#include <stdlib.h>
#include <string.h>

#include <compat/strl.h>

#define L8(x) x, x, x, x, x, x, x, x
#define L16(x) L8(x), L8(x)
#define L64(x) L16(x), L16(x), L16(x), L16(x)

const uint8_t utf8_lut[256] = {
	L64(0), L64(0),          /* 0x00-0x7F */
	L64(1),                  /* 0x80-0xBF */
	L16(2), L16(2),          /* 0xC0-0xDF */
	L16(3),                  /* 0xE0-0xEF */
	L8(4),                   /* 0xF0-0xF7 */
	5, 5, 5, 5, 6, 6, 7, 7   /* 0xF8-0xFF */
};

static bool is_continuation(uint8_t b)
{
	return (b & 0xC0) == 0x80;
}

/* The value bits a lead byte of a sequence of len bytes carries. */
static uint32_t lead_bits(uint8_t b, unsigned len)
{
	return b & (0x7Fu >> len);
}

static bool eight_ascii(const uint8_t *p)
{
	uint64_t word;
	memcpy(&word, p, sizeof(word));
	return !(word & UINT64_C(0x8080808080808080));
}

size_t utf8_conv_utf32(uint32_t *out, size_t out_chars, const char *in, size_t in_size)
{
	const uint8_t *p = (const uint8_t *)in, *end = p + in_size;
	size_t n = 0;

	if (!out_chars || !in_size)
		return 0;
	while (p < end && n < out_chars)
	{
		uint8_t b;
		unsigned len, i;
		uint32_t v;

		while (end - p >= 8 && out_chars - n >= 8 && eight_ascii(p))
		{
			for (i = 0; i < 8; i++)
				out[n + i] = p[i];
			p += 8;
			n += 8;
		}
		if (p == end || n == out_chars)
			break;
		b = *p;
		if (b < 0x80)
		{
			out[n++] = b;
			p++;
			continue;
		}
		len = utf8_lut[b];
		if (len == 1 || len == 7 || (size_t)(end - p) < len)
			break;
		v = lead_bits(b, len);
		for (i = 1; i < len; i++)
			v = (v << 6) | (p[i] & 0x3F);
		out[n++] = v;
		p += len;
	}
	return n;
}

/* Writes the UTF-8 form of c (below 0x110000) at out when out is set; returns its length. */
static size_t put_utf8(uint8_t *out, uint32_t c)
{
	size_t len = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
	if (out)
	{
		switch (len)
		{
		case 1:
			out[0] = (uint8_t)c;
			break;
		case 2:
			out[0] = (uint8_t)(0xC0 | (c >> 6));
			out[1] = (uint8_t)(0x80 | (c & 0x3F));
			break;
		case 3:
			out[0] = (uint8_t)(0xE0 | (c >> 12));
			out[1] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
			out[2] = (uint8_t)(0x80 | (c & 0x3F));
			break;
		default:
			out[0] = (uint8_t)(0xF0 | (c >> 18));
			out[1] = (uint8_t)(0x80 | ((c >> 12) & 0x3F));
			out[2] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
			out[3] = (uint8_t)(0x80 | (c & 0x3F));
			break;
		}
	}
	return len;
}

static bool is_high_surrogate(uint32_t u)
{
	return u >= 0xD800 && u <= 0xDBFF;
}

static bool is_low_surrogate(uint32_t u)
{
	return u >= 0xDC00 && u <= 0xDFFF;
}

bool utf16_conv_utf8(uint8_t *out, size_t *out_chars, const uint16_t *in, size_t in_size)
{
	size_t i = 0, o = 0;
	bool ok = true;

	while (i < in_size)
	{
		uint32_t c = in[i];
		if (c < 0x80)
		{
			/* ASCII runs byte by byte */
			if (out)
				out[o] = (uint8_t)c;
			o++;
			i++;
			continue;
		}
		if (is_high_surrogate(c) && i + 1 < in_size && is_low_surrogate(in[i + 1]))
		{
			c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00u);
			i++;
		}
		else if (is_high_surrogate(c) || is_low_surrogate(c))
		{
			ok = false;
			break;
		}
		o += put_utf8(out ? out + o : NULL, c);
		i++;
	}
	if (out_chars)
		*out_chars = o;
	return ok;
}

size_t utf8cpy(char *d, size_t size, const char *s, size_t chars)
{
	const uint8_t *start = (const uint8_t *)s, *p = start;
	size_t limit, n;

	if (!size || !s)
		return 0;
	limit = size - 1;
	while (chars-- && *p && (size_t)(p - start) < limit)
	{
		p++;
		while (is_continuation(*p))
			p++;
	}
	if ((size_t)(p - start) > limit)
	{
		/* the last character crossed the limit: cut before its lead byte */
		p = start + limit;
		while (p > start && is_continuation(*p))
			p--;
	}
	n = (size_t)(p - start);
	memcpy(d, s, n);
	d[n] = '\0';
	return n;
}

const char *utf8skip(const char *str, size_t chars)
{
	const uint8_t *p = (const uint8_t *)str;

	if (!p)
		return NULL;
	while (chars && *p)
	{
		uint8_t b = *p++;
		unsigned extra = 0;
		if (b >= 0xF8)
			extra = utf8_lut[b] - 1u;
		else if (b >= 0xC0)
			extra = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
		while (extra-- && *p)
			p++;
		chars--;
	}
	return (const char *)p;
}

size_t utf8len(const char *string)
{
	const uint8_t *p = (const uint8_t *)string;
	size_t n = 0;

	if (!p)
		return 0;
	for (; *p; p++)
		n += !is_continuation(*p);
	return n;
}

uint32_t utf8_walk(const char **string)
{
	const uint8_t *p = (const uint8_t *)*string;
	uint8_t b = *p++;
	unsigned len, i;
	uint32_t v;

	if (b < 0x80)
		v = b;
	else if (b < 0xC0)
		v = b & 0x3F;
	else if (b >= 0xF8)
		v = lead_bits(b, utf8_lut[b]);
	else
	{
		len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
		v = lead_bits(b, len);
		for (i = 1; i < len && *p; i++)
			v = (v << 6) | (*p++ & 0x3F);
	}
	*string = (const char *)p;
	return v;
}

bool utf16_to_char_string(const uint16_t *in, char *s, size_t len)
{
	size_t count = 0, produced = 0;
	uint8_t *tmp;

	if (!in || !s)
		return false;
	while (in[count])
		count++;
	/* 3 bytes per unit and the NUL must not overflow a 32-bit size */
	if (count > 0x55555554u)
		return false;
	if (!(tmp = (uint8_t *)malloc(3 * count + 1)))
		return false;
	if (!utf16_conv_utf8(tmp, &produced, in, count))
	{
		free(tmp);
		return false;
	}
	tmp[produced] = '\0';
	strlcpy_retro__(s, (const char *)tmp, len);
	free(tmp);
	return true;
}

uint32_t *utf8_to_utf16_string_alloc(const char *str)
{
	size_t len, n;
	uint32_t *out, *shrunk;

	if (!str || !*str)
		return NULL;
	len = strlen(str);
	if (len >= SIZE_MAX / sizeof(uint32_t) || !(out = (uint32_t *)malloc((len + 1) * sizeof(uint32_t))))
		return NULL;
	n = utf8_conv_utf32(out, len, str, len);
	out[n] = 0;
	if (n < len && (shrunk = (uint32_t *)realloc(out, (n + 1) * sizeof(uint32_t))))
		out = shrunk;
	return out;
}

char *utf16_to_utf8_string_alloc(const uint32_t *str)
{
	size_t count = 0, units = 0, i, u, len = 0;
	uint16_t *pairs;
	char *out = NULL;

	if (!str || !*str)
		return NULL;
	/* a code point is never a surrogate, paired or not */
	for (; str[count]; count++)
	{
		if (str[count] > 0x10FFFF || (str[count] >= 0xD800 && str[count] <= 0xDFFF))
			return NULL;
		units += str[count] > 0xFFFF ? 2 : 1;
	}
	if (!(pairs = (uint16_t *)malloc(units * sizeof(uint16_t))))
		return NULL;
	for (i = 0, u = 0; i < count; i++)
	{
		uint32_t c = str[i];
		if (c > 0xFFFF)
		{
			c -= 0x10000;
			pairs[u++] = (uint16_t)(0xD800 + (c >> 10));
			pairs[u++] = (uint16_t)(0xDC00 + (c & 0x3FF));
		}
		else
			pairs[u++] = (uint16_t)c;
	}
	if (utf16_conv_utf8(NULL, &len, pairs, units) && (out = (char *)malloc(len + 1)))
	{
		utf16_conv_utf8((uint8_t *)out, &len, pairs, units);
		out[len] = '\0';
	}
	free(pairs);
	return out;
}

static char *copy_string(const char *str)
{
	size_t len;
	char *out;

	if (!str || !*str)
		return NULL;
	len = strlen(str);
	if ((out = (char *)malloc(len + 1)))
		memcpy(out, str, len + 1);
	return out;
}

char *utf8_to_local_string_alloc(const char *str)
{
	return copy_string(str);
}

char *local_to_utf8_string_alloc(const char *str)
{
	return copy_string(str);
}

bool local_to_utf8_string(const char *in, char *out, size_t out_size)
{
	if (!out || !out_size)
		return false;
	out[0] = '\0';
	if (in && *in)
		strlcpy_retro__(out, in, out_size);
	return true;
}
