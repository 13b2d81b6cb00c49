/* Byte-string services beside the bounded copy: positional append, ASCII
 * case, trimming, word wrapping (characters counted as UTF-8), tokenising,
 * replacement, percent decoding, number parsing, character edits and
 * '|'-separated extension lists.
 *
 * Bounded functions never write past the size they are given; functions that
 * return a new heap string return NULL when out of memory, and the caller
 * frees the string. In-place edits, copies into dst, counts and indices
 * expect non-NULL strings. */
#ifndef TAVRO_STRING_STDSTRING_H
#define TAVRO_STRING_STDSTRING_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Character classes by byte value (bytes 128 to 255 have none). */
enum
{
	LR_CHAR_HEX = 0x01,
	LR_CHAR_UPPER = 0x02,
	LR_CHAR_LOWER = 0x04,
	LR_CHAR_UNDERSCORE = 0x08,
	LR_CHAR_ALPHA = 0x20,
	LR_CHAR_DIGIT = 0x40,
	LR_CHAR_SPACE = 0x80 /* tab, line feed, carriage return and space only */
};
extern const uint8_t lr_char_props[256];

/* Copies src to buf + *position. 0 when it fit whole (*position moves past
 * it); -1 when it was cut or there was no room (*position becomes size - 1),
 * and -1 with nothing changed for size 0 or a NULL argument. */
int strlcpy_append(char *buf, size_t size, size_t *position, const char *src);

/* ASCII letters only; return s. string_ucwords upper-cases the first
 * character and each one right after a space (NULL for NULL). */
char *string_to_upper(char *s);
char *string_to_lower(char *s);
char *string_ucwords(char *s);

/* in (in_len bytes) with every non-overlapping occurrence of pattern
 * replaced; a copy of in when pattern or replacement is NULL. */
char *string_replace_substring(const char *in, size_t in_len, const char *pattern, size_t pattern_len,
	const char *replacement, size_t replacement_len);

/* In place; return s (NULL for NULL). The left trim removes the bytes 9 to 13
 * and spaces, the right trim only the class's white space (a trailing vertical
 * tab or form feed stays). Both ends: right first, then left. */
char *string_trim_whitespace_left(char *s);
char *string_trim_whitespace_right(char *s);
char *string_trim_whitespace(char *s);

/* Copies src into dst turning spaces into line feeds so that lines hold at
 * most line_width characters where a space allows; at most max_lines lines
 * get breaks (0: no limit). Returns the length written; 0, with nothing
 * written, when dst_size < src_len + 1. wideglyph_width is not used. */
size_t word_wrap(char *dst, size_t dst_size, const char *src, size_t src_len, int line_width,
	int wideglyph_width, unsigned max_lines);

/* The same with widths in hundredths of a character: UTF-8 sequences of more
 * than two bytes count wideglyph_width and may get a break in front of them.
 * The result is cut to dst_size - 1 bytes where it must be. */
size_t word_wrap_wideglyph(char *dst, size_t dst_size, const char *src, size_t src_len, int line_width,
	int wideglyph_width, unsigned max_lines);

/* The offset in the wrapped text dst (dst_len bytes) of offset src_len of
 * the text src it was wrapped from. */
size_t word_wrap_offset(const char *src, size_t src_len, const char *dst, size_t dst_len);

/* The text at *str up to the first delim, as a new string; *str moves past
 * the delimiter, or becomes NULL after the last token. NULL for a NULL
 * cursor, string or delimiter, or an empty delimiter. */
char *string_tokenize(char **str, const char *delim);

/* Deletes every c in place; returns the new length. */
size_t string_remove_all_chars(char *s, char c);
void string_replace_all_chars(char *s, char find, char replace);
/* Every white-space byte becomes c. */
void string_replace_whitespace_with_single_character(char *s, char c);
/* Each run of white space keeps its first byte. */
void string_replace_multi_space_with_single_space(char *s);
/* src without white space into dst; returns its length. */
size_t string_remove_all_whitespace(char *dst, const char *src);
/* Only the bytes 32 to 126 of src into dst. */
void string_copy_only_ascii(char *dst, const char *src);
size_t string_count_occurrences_single_character(const char *s, char c);

/* Decimal digits only, else 0 (also for NULL or ""). */
unsigned string_to_unsigned(const char *s);
/* Hexadecimal digits after an optional "0x" or "0X", else 0. */
unsigned string_hex_to_unsigned(const char *s);

/* Decodes each '%' and two hexadecimal digits into their byte; any other '%'
 * stays. Returns the decoded length; -1 for a NULL buffer or string or size 0,
 * and -1 with dst cut at dst_size - 1 when it fills up. */
int64_t string_percent_decode(char *dst, size_t dst_size, const char *src);

/* The index of the last c, or of the first occurrence of substring; -1 when none. */
int string_index_last_occurance(const char *s, char c);
int string_find_index_substring_string(const char *s, const char *substring);

/* Extension lists: entries separated by '|' (png|jpg|tga) in a buffer with
 * its current length. Find is true when an entry equals the ext_len bytes of
 * ext exactly (false for list_len <= 0). Append adds ext unless it is empty,
 * already present, or list_size < *list_len + ext_len + 2; merge appends each
 * non-empty entry of the NUL-terminated list exts the same way. */
bool string_ext_list_find(const char *list, int64_t list_len, const char *ext, size_t ext_len);
void string_ext_list_append_dedup(char *list, int64_t *list_len, size_t list_size, const char *ext, size_t ext_len);
void string_ext_list_merge_dedup(char *list, int64_t *list_len, size_t list_size, const char *exts);

#ifdef __cplusplus
}
#endif

#endif
