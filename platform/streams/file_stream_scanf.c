/* Formatted input from a file stream.
 *
 * One call reads up to 4095 bytes at the stream's position, scans them
 * against the format and moves the stream to just after the text it used.
 * Conversions that store strings need a width, so that no text can write
 * past the caller's buffer. */
#include <streams/file_stream.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <encodings/utf.h>
#include <string/rstrtod.h>

/* The last byte is kept for the NUL that filestream_vscanf appends, so the text read is at most
   4095 bytes. */
#define SCAN_BUFFER 4096
#define FLOAT_TEXT 64

enum scan_size
{
	SIZE_NONE,
	SIZE_HH,
	SIZE_H,
	SIZE_L,
	SIZE_LL,
	SIZE_J,
	SIZE_Z,
	SIZE_T,
	SIZE_BIG_L,
	SIZE_I,
	SIZE_I32,
	SIZE_I64
};

/* The state of one call: text <= t <= end holds throughout. Conversions advance t only over text
   they accept, and each stored value takes the next argument from ap, so arguments are consumed
   strictly in format order. */
typedef struct scan_state
{
	const char *text; /* the start of the text read */
	const char *t;    /* the next text character */
	const char *end;  /* the end of the text (its first NUL) */
	va_list ap;
} scan_state;

/* One conversion: %[*][width][modifier]letter, with the set of %[. */
typedef struct conversion
{
	bool suppress;
	bool has_width;
	size_t width;
	int size;
	char letter;
	/* Set only for a '[' conversion, as is the set below; for other letters both stay
	   uninitialised and must not be read. */
	bool negated;           /* %[^...] */
	uint8_t set[256 / 8];   /* bytes in the set */
} conversion;

/* Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return; the test does not
   depend on the locale. */
static bool is_space(char c)
{
	return c == ' ' || (c >= 9 && c <= 13);
}

static void skip_space(scan_state *s)
{
	while (s->t < s->end && is_space(*s->t))
		s->t++;
}

static int digit_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'z')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'Z')
		return c - 'A' + 10;
	/* Larger than any base used here, so one "value < base" comparison rejects non-digits as well
	   as digits too high for the base. */
	return 99;
}

/* ---- Parsing the format ------------------------------------------------ */

static const char *parse_size(const char *f, int *size)
{
	*size = SIZE_NONE;
	switch (*f)
	{
	case 'h':
		*size = f[1] == 'h' ? SIZE_HH : SIZE_H;
		return f + (f[1] == 'h' ? 2 : 1);
	case 'l':
		*size = f[1] == 'l' ? SIZE_LL : SIZE_L;
		return f + (f[1] == 'l' ? 2 : 1);
	case 'j':
		*size = SIZE_J;
		return f + 1;
	case 'z':
		*size = SIZE_Z;
		return f + 1;
	case 't':
		*size = SIZE_T;
		return f + 1;
	case 'L':
		*size = SIZE_BIG_L;
		return f + 1;
	case 'I':
		/* I32 and I64 are tried before the plain I. In "%I6d" neither fits, so the size is SIZE_I
		   and '6' becomes the conversion letter, which convert refuses. */
		if (f[1] == '3' && f[2] == '2')
		{
			*size = SIZE_I32;
			return f + 3;
		}
		if (f[1] == '6' && f[2] == '4')
		{
			*size = SIZE_I64;
			return f + 3;
		}
		*size = SIZE_I;
		return f + 1;
	default:
		return f;
	}
}

static void set_add(conversion *c, unsigned from, unsigned to)
{
	unsigned b;
	/* A reversed range means the same as the ordered one: "z-a" adds what "a-z" does. */
	if (from > to)
	{
		unsigned swap = from;
		from = to;
		to = swap;
	}
	/* b is wider than a byte, so a range ending at 255 still terminates. Byte 97 ('a') sets bit 1
	   of set[12]. */
	for (b = from; b <= to; b++)
		c->set[b / 8] |= (uint8_t)(1u << (b % 8));
}

/* The set after "[": returns the character after its ']', or NULL when unfinished. */
static const char *parse_set(const char *f, conversion *c)
{
	const char *first;

	memset(c->set, 0, sizeof(c->set));
	c->negated = *f == '^';
	if (c->negated)
		f++;
	/* A ']' in first place, also after '^', is a member and not the end: "[]a]" holds ']' and 'a'. */
	first = f;
	while (*f && (*f != ']' || f == first))
	{
		/* A '-' makes a range only between two characters; in "[a-]" it is an ordinary member. The
		   tests run left to right, so none reads past the format's NUL. */
		if (f[1] == '-' && f[2] && f[2] != ']')
		{
			set_add(c, (unsigned char)f[0], (unsigned char)f[2]);
			f += 3;
		}
		else
		{
			unsigned b = (unsigned char)*f++;
			set_add(c, b, b);
		}
	}
	return *f == ']' ? f + 1 : NULL;
}

static bool in_set(const conversion *c, uint32_t ch)
{
	/* The set covers byte values only. A code point of 256 or more is never a member, so just a
	   negated set accepts it. */
	bool member = ch < 256 && (c->set[ch / 8] >> (ch % 8) & 1);
	return member != c->negated;
}

/* The conversion after a '%'; NULL for one that stops scanning. */
static const char *parse_conversion(const char *f, conversion *c)
{
	c->suppress = *f == '*';
	if (c->suppress)
		f++;
	c->has_width = false;
	c->width = 0;
	for (; *f >= '0' && *f <= '9'; f++)
	{
		c->has_width = true;
		/* Further digits are dropped once the width is this large, so it cannot wrap round to a
		   small one. */
		if (c->width < SIZE_MAX / 10 - 10)
			c->width = c->width * 10 + (size_t)(*f - '0');
	}
	f = parse_size(f, &c->size);
	c->letter = *f;
	if (!*f)
		return NULL;
	f++;
	if (c->letter == '[')
		return parse_set(f, c);
	return f;
}

/* ---- Storing ----------------------------------------------------------- */

static void store_integer(scan_state *s, int size, uint64_t v)
{
	switch (size)
	{
	case SIZE_HH:
		*va_arg(s->ap, signed char *) = (signed char)v;
		break;
	case SIZE_H:
		*va_arg(s->ap, short *) = (short)v;
		break;
	case SIZE_LL:
		*va_arg(s->ap, long long *) = (long long)v;
		break;
	case SIZE_J:
		*va_arg(s->ap, intmax_t *) = (intmax_t)v;
		break;
	case SIZE_I64:
		*va_arg(s->ap, int64_t *) = (int64_t)v;
		break;
	case SIZE_L:
		*va_arg(s->ap, long *) = (long)v;
		break;
	case SIZE_Z:
	case SIZE_I:
		*va_arg(s->ap, size_t *) = (size_t)v;
		break;
	case SIZE_T:
		*va_arg(s->ap, ptrdiff_t *) = (ptrdiff_t)v;
		break;
	/* Also serves SIZE_I32. SIZE_BIG_L does not get here, because both callers refuse it first. */
	default:
		*va_arg(s->ap, int *) = (int)v;
		break;
	}
}

/* ---- Conversions: each returns 1 stored, 0 matched but not stored,
 * -1 failed (scanning stops) ------------------------------------------ */

static int scan_integer(scan_state *s, const conversion *c)
{
	size_t room = c->has_width ? c->width : SIZE_MAX;
	const char *t;
	bool negative = false, prefix = false;
	unsigned base = c->letter == 'o' ? 8 : (c->letter == 'x' || c->letter == 'X') ? 16 : 10;
	uint64_t v = 0;
	size_t digits = 0;

	if (c->size == SIZE_BIG_L)
		return -1;
	skip_space(s);
	/* The number is parsed on a local cursor, so a failed conversion uses up the leading space but
	   not a sign. */
	t = s->t;
	/* The sign counts against the width: "%3d" on "-1234" has room for two digits, gives -12 and
	   leaves "34". */
	if (room && t < s->end && (*t == '+' || *t == '-'))
	{
		negative = *t++ == '-';
		room--;
	}
	/* The prefix needs two characters of room, so "%1x" on "0x5" reads just the "0". */
	if ((c->letter == 'x' || c->letter == 'X' || c->letter == 'i') && room >= 2 && s->end - t >= 2 && t[0] == '0' &&
		(t[1] | 0x20) == 'x')
	{
		base = 16;
		prefix = true;
		t += 2;
		room -= 2;
	}
	else if (c->letter == 'i')
		base = room && t < s->end && *t == '0' ? 8 : 10;
	/* There is no range check: v wraps modulo 2^64 and store_integer then narrows it to the target
	   type. */
	for (; room && t < s->end && (unsigned)digit_value(*t) < base; t++, room--, digits++)
		v = v * base + (unsigned)digit_value(*t);
	if (!digits && !prefix)
		return -1;
	s->t = t;
	if (c->suppress)
		return 0;
	/* Unsigned negation gives the two's complement pattern, which the narrowing cast turns back
	   into the negative value. */
	store_integer(s, c->size, negative ? 0 - v : v);
	return 1;
}

static int scan_float(scan_state *s, const conversion *c)
{
	char local[FLOAT_TEXT];
	size_t used = 0, n = 0;
	double v;

	if (c->size != SIZE_NONE && c->size != SIZE_L && c->size != SIZE_BIG_L)
		return -1;
	skip_space(s);
	if (c->has_width && c->width >= 1)
	{
		/* A width is enforced by handing the parser a cut copy, of at most 63 characters even when
		   the width is larger. */
		size_t limit = c->width < FLOAT_TEXT - 1 ? c->width : FLOAT_TEXT - 1;
		while (n < limit && s->t + n < s->end && !is_space(s->t[n]))
		{
			local[n] = s->t[n];
			n++;
		}
		v = rstrtod_len(local, n, &used);
	}
	else
		v = rstrtod_len(s->t, (size_t)(s->end - s->t), &used);
	if (!used)
		return -1;
	s->t += used;
	if (c->suppress)
		return 0;
	if (c->size == SIZE_NONE)
		*va_arg(s->ap, float *) = (float)v;
	else
		*va_arg(s->ap, double *) = v;
	return 1;
}

/* The next UTF-8 character as a code point; false for a continuation byte
 * where a character should start, or a sequence cut short by the end. */
static bool next_wide(scan_state *s, uint32_t *ch, const char **after)
{
	unsigned char b = (unsigned char)*s->t;
	size_t len = b < 0x80 ? 1 : utf8_lut[b], i;
	const char *p = s->t;

	if (len == 1 && b >= 0x80)
		return false;
	if (len > 4)
		len = 1;
	/* Checked before the continuation bytes are read; a character split by the end of the text
	   therefore fails. */
	if ((size_t)(s->end - s->t) < len)
		return false;
	for (i = 1; i < len; i++)
	{
		if (((unsigned char)s->t[i] & 0xC0) != 0x80)
			return false;
	}
	*ch = utf8_walk(&p);
	*after = s->t + len;
	return true;
}

/* %s, %c and %[ in bytes or (with l) in code points. */
static int scan_text(scan_state *s, const conversion *c)
{
	const bool wide = c->size == SIZE_L, terminate = c->letter != 'c';
	/* Without a width %c takes one character, while a suppressed %s or %[ may run to the end of
	   the text. */
	size_t limit = c->has_width ? c->width : c->letter == 'c' ? 1 : SIZE_MAX, n = 0;
	char *out = NULL;
	uint32_t *wout = NULL;

	if (c->size != SIZE_NONE && !wide)
		return -1;
	/* without a width, nothing bounds the caller's buffer */
	if (terminate && !c->suppress && (!c->has_width || !c->width))
		return -1;
	if (c->letter == 's')
		skip_space(s);
	/* For %s and %[ the caller's buffer needs width + 1 elements, as the terminator goes after the
	   last one: "%5s" writes up to 6 chars. %c adds no terminator and needs just the width. */
	if (!c->suppress)
	{
		if (wide)
			wout = va_arg(s->ap, uint32_t *);
		else
			out = va_arg(s->ap, char *);
	}
	while (n < limit && s->t < s->end)
	{
		uint32_t ch = (unsigned char)*s->t;
		const char *after = s->t + 1;
		if (wide && !next_wide(s, &ch, &after))
			return -1;
		if ((c->letter == 's' && is_space(*s->t)) || (c->letter == '[' && !in_set(c, ch)))
			break;
		if (wout)
			wout[n] = ch;
		else if (out)
			out[n] = (char)ch;
		n++;
		s->t = after;
	}
	/* %c must fill its whole width: "%3c" with two characters left fails, though those two are
	   already stored and used up. */
	if (!n || (c->letter == 'c' && n < limit))
		return -1;
	if (c->suppress)
		return 0;
	if (terminate && wout)
		wout[n] = 0;
	else if (terminate)
		out[n] = '\0';
	return 1;
}

static int scan_pointer(scan_state *s, const conversion *c)
{
	size_t room = c->has_width ? c->width : SIZE_MAX, digits = 0;
	const char *t;
	uintptr_t v = 0;

	if (c->size != SIZE_NONE && c->size != SIZE_I32)
		return -1;
	skip_space(s);
	t = s->t;
	/* Unlike in scan_integer, the prefix is not charged to the width: "%4p" on "0x12345" reads
	   1234. */
	if (room != 1 && s->end - t >= 2 && t[0] == '0' && (t[1] | 0x20) == 'x')
		t += 2;
	for (; digits < room && t < s->end && digit_value(*t) < 16; t++, digits++)
		v = v * 16 + (uintptr_t)digit_value(*t);
	if (!digits)
		return -1;
	s->t = t;
	if (c->suppress)
		return 0;
	*va_arg(s->ap, void **) = (void *)v;
	return 1;
}

static int scan_count(scan_state *s, const conversion *c)
{
	if (c->size == SIZE_BIG_L)
		return -1;
	if (!c->suppress)
		store_integer(s, c->size, (uint64_t)(s->t - s->text));
	/* Returns 0 even after storing, so that %n does not add to the count of assigned values. */
	return 0;
}

static int convert(scan_state *s, const conversion *c)
{
	switch (c->letter)
	{
	case 'd':
	case 'i':
	case 'u':
	case 'o':
	case 'x':
	case 'X':
		return scan_integer(s, c);
	case 'a':
	case 'A':
	case 'e':
	case 'E':
	case 'f':
	case 'F':
	case 'g':
	case 'G':
		return scan_float(s, c);
	case 's':
	case 'c':
	case '[':
		return scan_text(s, c);
	case 'p':
		return scan_pointer(s, c);
	case 'n':
		return scan_count(s, c);
	default:
		return -1;
	}
}

/* Scans the text against the format; returns the values assigned. */
static int scan_format(scan_state *s, const char *f)
{
	int assigned = 0;

	while (*f && s->t < s->end)
	{
		conversion c;
		int r;

		if (is_space(*f))
		{
			while (is_space(*f))
				f++;
			skip_space(s);
			continue;
		}
		/* A literal must match exactly, with no space skipped first. For "%%" the first '%' is the
		   character compared, and both are then passed. */
		if (*f != '%' || f[1] == '%')
		{
			if (*s->t != *f)
				break;
			s->t++;
			f += *f == '%' ? 2 : 1;
			continue;
		}
		/* f may be NULL after this, so the loop must be left without looking at it again. */
		if (!(f = parse_conversion(f + 1, &c)) || (r = convert(s, &c)) < 0)
			break;
		assigned += r;
	}
	return assigned;
}

/* Returns -1 for bad arguments, no memory or nothing read, and 0 when text was read but no value
   was assigned. */
int filestream_vscanf(filestream_handle *stream, const char *format, va_list args)
{
	char *buf;
	int64_t pos, got;
	scan_state s;
	int assigned;

	if (!stream || !format || !(buf = (char *)malloc(SCAN_BUFFER)))
		return -1;
	/* Taken before the read, which moves the position by up to 4095 bytes however little the
	   format uses. If 100 bytes are read and 12 used, the stream ends at pos + 12. */
	pos = filestream_tell(stream);
	got = filestream_read(stream, buf, SCAN_BUFFER - 1);
	if (got <= 0)
	{
		free(buf);
		return -1;
	}
	buf[got] = '\0';

	s.text = s.t = buf;
	/* A NUL byte inside the data ends the text early, so nothing after it is scanned in this call. */
	s.end = buf + strlen(buf);
	/* Scanning works on a copy, which leaves the caller's list untouched and needs its own va_end. */
	va_copy(s.ap, args);
	assigned = scan_format(&s, format);
	va_end(s.ap);

	/* back to just after the text used; without a known position, relative to where the read left off */
	if (pos >= 0)
		filestream_seek(stream, pos + (s.t - buf), RETRO_VFS_SEEK_POSITION_START);
	else
		filestream_seek(stream, (s.t - buf) - got, RETRO_VFS_SEEK_POSITION_CURRENT);
	free(buf);
	return assigned;
}

int filestream_scanf(filestream_handle *stream, const char *format, ...)
{
	va_list args;
	int n;
	va_start(args, format);
	n = filestream_vscanf(stream, format, args);
	va_end(args);
	return n;
}
