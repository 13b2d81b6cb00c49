/* Byte-string services of the platform layer. */
#include <string/stdstring.h>

#include <stdlib.h>
#include <string.h>

#include <compat/strl.h>
#include <encodings/utf.h>

/* These short names only keep the table below readable. DG, UH and LH all carry the hex bit, so
   one mask test covers 0-9, A-F and a-f. */
#define SP LR_CHAR_SPACE
#define DG (LR_CHAR_DIGIT | LR_CHAR_HEX)
#define UH (LR_CHAR_ALPHA | LR_CHAR_UPPER | LR_CHAR_HEX)
#define LH (LR_CHAR_ALPHA | LR_CHAR_LOWER | LR_CHAR_HEX)
#define UP (LR_CHAR_ALPHA | LR_CHAR_UPPER)
#define LO (LR_CHAR_ALPHA | LR_CHAR_LOWER)
#define US LR_CHAR_UNDERSCORE

/* Indexed by byte value. The rows stop at 0x7F and the language zero-fills the rest, so no byte of
   a multi-byte UTF-8 character counts as a space, letter or hex digit. 'F' (0x46) is the last
   upper-case hex entry; 'G' is a plain letter. */
const uint8_t lr_char_props[256] = {
	0, 0, 0, 0, 0, 0, 0, 0, 0, SP, SP, 0, 0, SP, 0, 0,          /* 0x00 */
	0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,             /* 0x10 */
	SP, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,            /* 0x20 */
	DG, DG, DG, DG, DG, DG, DG, DG, DG, DG, 0, 0, 0, 0, 0, 0,   /* 0x30 */
	0, UH, UH, UH, UH, UH, UH, UP, UP, UP, UP, UP, UP, UP, UP, UP, /* 0x40 */
	UP, UP, UP, UP, UP, UP, UP, UP, UP, UP, UP, 0, 0, 0, 0, US, /* 0x50 */
	0, LH, LH, LH, LH, LH, LH, LO, LO, LO, LO, LO, LO, LO, LO, LO, /* 0x60 */
	LO, LO, LO, LO, LO, LO, LO, LO, LO, LO, LO, 0, 0, 0, 0, 0,  /* 0x70 */
};

static bool is_space(char c)
{
	/* The cast matters where char is signed: a byte such as 0xC3 would otherwise become a negative
	   index. */
	return (lr_char_props[(unsigned char)c] & LR_CHAR_SPACE) != 0;
}

static bool is_hex(char c)
{
	return (lr_char_props[(unsigned char)c] & LR_CHAR_HEX) != 0;
}

/* Precondition: is_hex(c) holds, since other characters give meaningless values. Setting bit 0x20
   folds case: 'F' becomes 'f', and 'f' - 'a' + 10 is 15. */
static unsigned hex_value(char c)
{
	return c <= '9' ? (unsigned)(c - '0') : (unsigned)((c | 0x20) - 'a' + 10);
}

/* Changes ASCII letters only and ignores the locale, so UTF-8 sequences pass through intact. */
static char ascii_upper(char c)
{
	return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

static char ascii_lower(char c)
{
	return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

/* The length of s up to a NUL, at most max. */
static size_t bounded_length(const char *s, size_t max)
{
	const char *nul = (const char *)memchr(s, '\0', max);
	return nul ? (size_t)(nul - s) : max;
}

/* ---- Append, case and trimming ----------------------------------------- */

int strlcpy_append(char *buf, size_t size, size_t *position, const char *src)
{
	if (!buf || !size || !position || !src)
		return -1;
	/* A copy that exactly fills the room counts as truncated, because the terminator needs a byte.
	   With size 8, position 5 and "abc", room is 3 and n is 3, so the position is pinned to 7 and
	   the call fails. */
	if (*position < size)
	{
		size_t room = size - *position;
		size_t n = strlcpy_retro__(buf + *position, src, room);
		if (n < room)
		{
			*position += n;
			return 0;
		}
	}
	*position = size - 1;
	return -1;
}

char *string_to_upper(char *s)
{
	char *p;
	/* The test on p lets a NULL string fall through and be returned as NULL. */
	for (p = s; p && *p; p++)
		*p = ascii_upper(*p);
	return s;
}

char *string_to_lower(char *s)
{
	char *p;
	for (p = s; p && *p; p++)
		*p = ascii_lower(*p);
	return s;
}

char *string_ucwords(char *s)
{
	char *p;
	if (!s)
		return NULL;
	for (p = s; *p; p++)
	{
		/* Only a space starts a new word; a letter after a tab, line feed or hyphen keeps its
		   case. p == s is tested first so that p[-1] is never read before the string. */
		if (p == s || p[-1] == ' ')
			*p = ascii_upper(*p);
	}
	return s;
}

char *string_trim_whitespace_left(char *s)
{
	size_t skip = 0, len;
	if (!s || !*s)
		return s;
	/* The range 9 to 13 includes vertical tab and form feed, which the table used by the
	   right-hand trim does not mark. The terminator lies outside it, so the scan stops at the end
	   of an all-blank string. */
	while (s[skip] == ' ' || (s[skip] >= 9 && s[skip] <= 13))
		skip++;
	if (skip)
	{
		len = strlen(s + skip);
		/* Source and destination overlap, hence memmove; the extra byte carries the terminator
		   along. */
		memmove(s, s + skip, len + 1);
	}
	return s;
}

char *string_trim_whitespace_right(char *s)
{
	size_t len;
	if (!s || !*s)
		return s;
	len = strlen(s);
	/* The len test comes first so that an all-blank string ends as "" without reading s[-1]. */
	while (len > 0 && is_space(s[len - 1]))
		len--;
	s[len] = '\0';
	return s;
}

char *string_trim_whitespace(char *s)
{
	return string_trim_whitespace_left(string_trim_whitespace_right(s));
}

/* ---- Replacement and tokens -------------------------------------------- */

/* The first occurrence of needle in the len bytes at hay, or NULL. */
static const char *find_bytes(const char *hay, size_t len, const char *needle, size_t needle_len)
{
	const char *p = hay, *last;
	if (!needle_len || needle_len > len)
		return NULL;
	/* The last position where the needle still fits. For 5 bytes and a needle of 2 it is hay + 3,
	   which keeps the memcmp below inside the buffer. */
	last = hay + (len - needle_len);
	while (p <= last && (p = (const char *)memchr(p, needle[0], (size_t)(last - p) + 1)))
	{
		if (!memcmp(p, needle, needle_len))
			return p;
		p++;
	}
	return NULL;
}

static char *copy_bytes(const char *s, size_t len)
{
	/* The length rules, not a terminator: embedded NULs are copied and one is added at the end.
	   The caller frees the result. */
	char *out = (char *)malloc(len + 1);
	if (out)
	{
		memcpy(out, s, len);
		out[len] = '\0';
	}
	return out;
}

/* Works in two passes: count the matches, allocate exactly, then build. The result is a new block
   that the caller frees, even when there was nothing to replace; NULL means no input or no memory. */
char *string_replace_substring(const char *in, size_t in_len, const char *pattern, size_t pattern_len,
	const char *replacement, size_t replacement_len)
{
	const char *p, *hit, *end;
	size_t count = 0, out_len;
	char *out, *o;

	if (!in)
		return NULL;
	if (!pattern || !replacement || !pattern_len)
		return copy_bytes(in, in_len);
	end = in + in_len;
	/* Matches are taken left to right and never overlap, so "aa" occurs once in "aaa". Replacement
	   text is not searched again. */
	for (p = in; (hit = find_bytes(p, (size_t)(end - p), pattern, pattern_len)); p = hit + pattern_len)
		count++;
	/* "a-b-c" with "-" replaced by "::" gives 5 - 2 * 1 + 2 * 2 = 7 bytes. */
	out_len = in_len - count * pattern_len + count * replacement_len;
	if (!(out = (char *)malloc(out_len + 1)))
		return NULL;
	/* This scan must find the same matches as the counting loop, since the buffer has room for
	   exactly those. */
	for (p = in, o = out; (hit = find_bytes(p, (size_t)(end - p), pattern, pattern_len)); p = hit + pattern_len)
	{
		memcpy(o, p, (size_t)(hit - p));
		o += hit - p;
		memcpy(o, replacement, replacement_len);
		o += replacement_len;
	}
	memcpy(o, p, (size_t)(end - p));
	o[end - p] = '\0';
	return out;
}

/* Returns a malloc'ed token and moves *str past the delimiter, or sets it to NULL after the last
   token. Empty tokens are kept: "a||b" split at "|" yields "a", "" and "b". The delimiter is
   matched as a whole string, and the input is not modified. */
char *string_tokenize(char **str, const char *delim)
{
	const char *start, *found;
	char *token;
	size_t len;

	if (!str || !*str || !delim || !*delim)
		return NULL;
	start = *str;
	found = strstr(start, delim);
	len = found ? (size_t)(found - start) : strlen(start);
	/* *str has not moved yet, so after a failed allocation it is still non-NULL, unlike at the end
	   of the input. */
	if (!(token = copy_bytes(start, len)))
		return NULL;
	*str = found ? (char *)(uintptr_t)(found + strlen(delim)) : NULL;
	return token;
}

/* ---- Character edits --------------------------------------------------- */

size_t string_remove_all_chars(char *s, char c)
{
	/* The write pointer never overtakes the read pointer, which is what allows editing in place. */
	char *r = s, *w = s;
	for (; *r; r++)
	{
		if (*r != c)
			*w++ = *r;
	}
	*w = '\0';
	return (size_t)(w - s);
}

void string_replace_all_chars(char *s, char find, char replace)
{
	for (; *s; s++)
	{
		if (*s == find)
			*s = replace;
	}
}

void string_replace_whitespace_with_single_character(char *s, char c)
{
	for (; *s; s++)
	{
		if (is_space(*s))
			*s = c;
	}
}

void string_replace_multi_space_with_single_space(char *s)
{
	char *r = s, *w = s;
	for (; *r; r++)
	{
		/* Keeps the first character of each run, whatever kind it is, so a tab followed by a space
		   leaves the tab. r[-1] still holds its original value because w never gets ahead of r. */
		if (!(is_space(*r) && r > s && is_space(r[-1])))
			*w++ = *r;
	}
	*w = '\0';
}

/* dst needs room for the whole of src in the worst case; it may be src itself, as writing never
   passes reading. */
size_t string_remove_all_whitespace(char *dst, const char *src)
{
	char *w = dst;
	for (; *src; src++)
	{
		if (!is_space(*src))
			*w++ = *src;
	}
	*w = '\0';
	return (size_t)(w - dst);
}

void string_copy_only_ascii(char *dst, const char *src)
{
	for (; *src; src++)
	{
		/* Keeps printable ASCII. Bytes from 0x80 up fail one of the two bounds whether char is
		   signed or not. */
		if (*src >= 32 && *src <= 126)
			*dst++ = *src;
	}
	*dst = '\0';
}

size_t string_count_occurrences_single_character(const char *s, char c)
{
	size_t n = 0;
	for (; *s; s++)
		n += *s == c;
	return n;
}

/* ---- Numbers, decoding and indices ------------------------------------- */

unsigned string_to_unsigned(const char *s)
{
	const char *p;
	if (!s || !*s)
		return 0;
	/* strtoul would accept leading blanks and a sign, so every character is checked first: "-5",
	   "+5" and " 5" all give 0. */
	for (p = s; *p; p++)
	{
		if (*p < '0' || *p > '9')
			return 0;
	}
	return (unsigned)strtoul(s, NULL, 10);
}

unsigned string_hex_to_unsigned(const char *s)
{
	const char *p;
	if (!s || !*s)
		return 0;
	if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
		s += 2;
	/* A bare "0x" has no digits left and gives 0. */
	if (!*s)
		return 0;
	for (p = s; *p; p++)
	{
		if (!is_hex(*p))
			return 0;
	}
	return (unsigned)strtoul(s, NULL, 16);
}

int64_t string_percent_decode(char *dst, size_t dst_size, const char *src)
{
	size_t o = 0;

	if (!dst || !src || !dst_size)
		return -1;
	while (*src)
	{
		/* Reserves the last byte for the terminator: a dst_size of 4 takes three decoded bytes,
		   and a fourth ends the call with a terminated prefix and -1. */
		if (o + 1 >= dst_size)
		{
			dst[dst_size - 1] = '\0';
			return -1;
		}
		/* Evaluated left to right, so a string ending in "%" or "%4" is not read past its
		   terminator. A malformed escape is copied as it stands. */
		if (src[0] == '%' && is_hex(src[1]) && is_hex(src[2]))
		{
			/* "%41" gives 4 << 4 | 1 = 0x41, 'A'. "%00" stores a NUL, so callers need the returned
			   length rather than strlen. */
			dst[o++] = (char)(hex_value(src[1]) << 4 | hex_value(src[2]));
			src += 3;
		}
		else
			dst[o++] = *src++;
	}
	dst[o] = '\0';
	return (int64_t)o;
}

int string_index_last_occurance(const char *s, char c)
{
	const char *p = strrchr(s, c);
	/* strrchr finds the terminator when c is NUL; the test on c turns that into -1. */
	return p && c ? (int)(p - s) : -1;
}

int string_find_index_substring_string(const char *s, const char *substring)
{
	const char *p = strstr(s, substring);
	return p ? (int)(p - s) : -1;
}

/* ---- Extension lists --------------------------------------------------- */

bool string_ext_list_find(const char *list, int64_t list_len, const char *ext, size_t ext_len)
{
	const char *p, *end, *bar;

	if (!list || list_len <= 0 || !ext)
		return false;
	/* In "bin|cue" (length 7) the bars are at 3 and then at the end, and p becomes 8, which stops
	   the loop. With <= rather than <, an empty entry after a trailing bar is still examined. */
	for (p = list, end = list + list_len; p <= end; p = bar + 1)
	{
		if (!(bar = (const char *)memchr(p, '|', (size_t)(end - p))))
			bar = end;
		if ((size_t)(bar - p) == ext_len && !memcmp(p, ext, ext_len))
			return true;
	}
	return false;
}

void string_ext_list_append_dedup(char *list, int64_t *list_len, size_t list_size, const char *ext, size_t ext_len)
{
	if (!list || !list_len || !ext || !ext_len || *list_len < 0)
		return;
	if (string_ext_list_find(list, *list_len, ext, ext_len))
		return;
	/* The 2 covers a separator and the terminator: 3 bytes plus a 3-byte entry need a list_size of
	   8. An entry that does not fit is dropped silently and the list stays as it was. */
	if (list_size < (uint64_t)*list_len + ext_len + 2)
		return;
	if (*list_len > 0)
		list[(*list_len)++] = '|';
	memcpy(list + *list_len, ext, ext_len);
	*list_len += (int64_t)ext_len;
	list[*list_len] = '\0';
}

void string_ext_list_merge_dedup(char *list, int64_t *list_len, size_t list_size, const char *exts)
{
	const char *p, *bar;

	if (!exts || !*exts)
		return;
	/* Each entry is handled by itself: empty ones are ignored by the append, and a shorter one may
	   still fit after a longer one was dropped. */
	for (p = exts;; p = bar + 1)
	{
		bar = strchr(p, '|');
		string_ext_list_append_dedup(list, list_len, list_size, p, bar ? (size_t)(bar - p) : strlen(p));
		if (!bar)
			break;
	}
}

/* ---- Word wrapping ----------------------------------------------------- */

/* The bytes of the UTF-8 character at s (1 for ASCII and stray bytes). */
static size_t char_bytes(const char *s)
{
	if ((unsigned char)*s < 0x80)
		return 1;
	return (size_t)(utf8skip(s, 1) - s);
}

/* max_lines counts from 1; 0 wraps around to no limit. */
static bool lines_left(unsigned lines, unsigned max_lines)
{
	/* With max_lines 3 the test is lines <= 2, so text already on its third line gets no further
	   break. */
	return lines <= max_lines - 1u;
}

/* Copies the text, then turns spaces into line feeds in place, so the length never changes. Widths
   are counted in characters, while i and last_space are byte offsets. */
size_t word_wrap(char *dst, size_t dst_size, const char *src, size_t src_len, int line_width,
	int wideglyph_width, unsigned max_lines)
{
	size_t len, i = 0, last_space = 0, space_count = 0, count = 0, width;
	bool have_space = false, space_in_line = false;
	unsigned lines = 1;

	(void)wideglyph_width;
	if (!dst || !src || dst_size < src_len + 1)
		return 0;
	len = strlcpy_retro__(dst, src, dst_size);
	if (line_width <= 0 || src_len < (size_t)line_width)
		return len;
	width = (size_t)line_width;

	while (i < src_len && dst[i])
	{
		char c = dst[i];
		count++;
		if (c == ' ')
		{
			last_space = i;
			space_count = count;
			have_space = space_in_line = true;
		}
		else if (c == '\n')
		{
			/* Bytes are at least as many as characters, so a remainder this short cannot need
			   another break. */
			if (src_len - i <= width)
				return len;
			lines++;
			count = 0;
			space_in_line = false;
		}
		i += char_bytes(dst + i);

		if (count < width)
			continue;
		if (!have_space || !lines_left(lines, max_lines))
		{
			/* a word longer than the line, or no breaks left: leave it whole */
			count = 0;
			continue;
		}
		dst[last_space] = '\n';
		lines++;
		/* The characters after the replaced space already belong to the new line. For "hello world
		   again" at width 10, count reaches 10 at the second 'l', space_count is 6, and the new
		   line starts with 4. */
		if (space_in_line)
			count -= space_count;
		else
		{
			i = last_space + 1;
			count = 0;
		}
		if (src_len - (last_space + 1) < width)
			return len;
		have_space = space_in_line = false;
	}
	dst[i] = '\0';
	return i;
}

/* Copies the rest of src from s to d (cut to the room before dst_end, and
 * at a NUL) and returns the total length written. */
static size_t finish_copy(char *dst, char *d, const char *dst_end, const char *s, const char *src_end)
{
	size_t n = bounded_length(s, (size_t)(src_end - s));
	if (n > (size_t)(dst_end - d) - 1)
		n = (size_t)(dst_end - d) - 1;
	memcpy(d, s, n);
	d[n] = '\0';
	return (size_t)(d + n - dst);
}

size_t word_wrap_wideglyph(char *dst, size_t dst_size, const char *src, size_t src_len, int line_width,
	int wideglyph_width, unsigned max_lines)
{
	const char *s = src, *src_end = src + src_len, *space_src = NULL, *wide_src = NULL;
	char *d = dst, *dst_end = dst + dst_size, *line_start = dst, *space = NULL, *wide = NULL;
	/* Widths are in hundredths of a column: a line_width of 20 gives 2000. Characters of one or
	   two bytes cost 100, longer ones cost wideglyph_width. */
	const int64_t capacity = (int64_t)line_width * 100;
	int64_t width = 0, width_after_space = 0;
	unsigned lines = 1;

	if (!dst || !src || !dst_size)
		return 0;
	if (line_width <= 0 || src_len < (size_t)line_width)
	{
		size_t n = strlcpy_retro__(dst, src, dst_size);
		return n < dst_size ? n : dst_size - 1;
	}

	while (s < src_end && *s)
	{
		size_t n = char_bytes(s);
		/* Stops unless the whole character and a terminator fit, so output is never cut inside a
		   character. This also gives finish_copy the free byte it relies on. */
		if (n >= (size_t)(dst_end - d))
			break;
		if (*s == '\n')
		{
			if ((size_t)(src_end - s) <= (size_t)line_width)
				return finish_copy(dst, d, dst_end, s, src_end);
			*d++ = *s++;
			lines++;
			width = 0;
			line_start = d;
			space = wide = NULL;
			continue;
		}
		if (n > 2)
		{
			width += wideglyph_width;
			/* The break needs room for the line feed, the glyph and the terminator. A glyph as
			   wide as the line is not moved, since a fresh line would not hold it either. */
			if (width >= capacity && lines_left(lines, max_lines) && capacity > wideglyph_width &&
				n + 1 < (size_t)(dst_end - d))
			{
				/* the glyph starts the next line */
				*d++ = '\n';
				lines++;
				if ((size_t)(src_end - s) <= (size_t)line_width)
					return finish_copy(dst, d, dst_end, s, src_end);
				width = wideglyph_width;
				line_start = d;
				space = NULL;
			}
			wide = d;
			wide_src = s;
			memcpy(d, s, n);
			d += n;
			s += n;
			continue;
		}

		if (*s == ' ')
		{
			space = d;
			space_src = s;
		}
		memcpy(d, s, n);
		d += n;
		s += n;
		width += 100;
		/* Records the width up to and including the latest space; subtracting it after a break
		   leaves the width of the text that moved down. */
		if (space == d - 1)
			width_after_space = width;
		if (width < capacity)
			continue;
		if (!lines_left(lines, max_lines))
		{
			width = 0;
			continue;
		}
		/* A glyph later than the last space is the nearer break point. Excluding the start of the
		   line avoids empty lines and rewinding to the same glyph forever. */
		if (wide && (!space || wide > space) && wide != dst && wide != line_start)
		{
			/* break in front of the last wide glyph and walk on from it */
			d = wide;
			s = wide_src;
			*d++ = '\n';
			lines++;
			width = 0;
			line_start = d;
			space = wide = NULL;
			if ((size_t)(src_end - s) <= (size_t)line_width)
				return finish_copy(dst, d, dst_end, s, src_end);
			continue;
		}
		if (!space)
		{
			width = 0;
			continue;
		}
		*space = '\n';
		lines++;
		if ((size_t)(src_end - (space_src + 1)) <= (size_t)line_width)
			return finish_copy(dst, space + 1, dst_end, space_src + 1, src_end);
		if (space >= line_start)
			width -= width_after_space;
		else
		{
			d = space + 1;
			s = space_src + 1;
			width = 0;
		}
		line_start = space + 1;
		space = NULL;
	}
	*d = '\0';
	return (size_t)(d - dst);
}

/* Maps a byte offset in the source to the matching offset in its wrapped copy. For "ab cd" wrapped
   as "ab\ncd", offset 3 maps to 3: the space and the line feed are stepped over together. */
size_t word_wrap_offset(const char *src, size_t src_len, const char *dst, size_t dst_len)
{
	size_t i = 0, j = 0;

	while (i < src_len && j < dst_len)
	{
		if (src[i] == dst[j])
		{
			i++;
			j++;
		}
		else if (dst[j] == '\n' || dst[j] == '\0')
		{
			/* an inserted break, perhaps in place of a space or line feed */
			if (src[i] == ' ' || src[i] == '\n')
				i++;
			j++;
		}
		else
			break;
	}
	/* Reads src[src_len], so that byte must be readable. If the next source character is itself a
	   space or line feed, the offset stays in front of the break. */
	if (i < src_len || src[i] == '\n' || src[i] == ' ')
		return j;
	/* Otherwise step over inserted breaks: "abcd" wrapped as "ab\ncd" maps offset 2 to 3, the
	   start of the new line. */
	while (j < dst_len && (dst[j] == '\n' || dst[j] == '\0'))
		j++;
	return j;
}
