/* Conversions between UTF-8, UTF-16 and 32-bit wide strings, and
 * character-aware walking of UTF-8 strings.
 *
 * The decoders are lenient: continuation bytes are taken by their low six
 * bits, and overlong forms and surrogate code points come out as decoded.
 * What they never do is step past the end they are given: a length, or the
 * NUL of a NUL-terminated string, even when a sequence is cut short by it.
 * This platform's local code page is UTF-8, so the local conversions copy. */
#ifndef TAVRO_ENCODINGS_UTF_H
#define TAVRO_ENCODINGS_UTF_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* For each byte value the count of its leading one bits: the length of the
 * sequence a lead byte starts (0 for ASCII, 1 for a continuation byte). */
extern const uint8_t utf8_lut[256];

/* Decodes at most in_size bytes into at most out_chars code points (NUL bytes
 * included) and returns the count written. Stops early at a continuation
 * byte where a character should start, at 0xFE or 0xFF, and at a sequence
 * longer than the bytes left. */
size_t utf8_conv_utf32(uint32_t *out, size_t out_chars, const char *in, size_t in_size);

/* Encodes in_size UTF-16 units. With out NULL only *out_chars is computed;
 * otherwise out must hold 3 bytes per input unit. False at a surrogate that
 * is not a high one followed by a low one; *out_chars then holds the bytes
 * produced before it. */
bool utf16_conv_utf8(uint8_t *out, size_t *out_chars, const uint16_t *in, size_t in_size);

/* Copies at most chars whole characters of s into d (size bytes with the NUL)
 * without splitting one. Returns the bytes copied without the NUL; 0, and
 * nothing written, for size 0 or a NULL source. */
size_t utf8cpy(char *d, size_t size, const char *s, size_t chars);

/* The position chars characters on, or the terminating NUL. */
const char *utf8skip(const char *str, size_t chars);

/* The number of characters (bytes that are not continuation bytes); 0 for NULL. */
size_t utf8len(const char *string);

/* Decodes the character at *string and moves *string past it. A NUL inside a
 * sequence ends it: the value so far is returned and *string stays on the NUL. */
uint32_t utf8_walk(const char **string);

/* A NUL-terminated UTF-16 string as UTF-8 in s (cut to len bytes with the
 * NUL). False, with s untouched, for an invalid surrogate or no memory. */
bool utf16_to_char_string(const uint16_t *in, char *s, size_t len);

/* A new 0-terminated array of code points, one 32-bit unit each (no surrogate
 * pairs despite the name); NULL for NULL, empty or no memory. Free it. */
uint32_t *utf8_to_utf16_string_alloc(const char *str);

/* A new UTF-8 string from a 0-terminated array of code points; NULL for NULL,
 * empty, a value above 0x10FFFF, a surrogate (a code point never is one, so
 * two units of a UTF-16 pair are refused too) or no memory. Free it. */
char *utf16_to_utf8_string_alloc(const uint32_t *str);

/* Heap copies (UTF-8 is the local code page); NULL for NULL or "". */
char *utf8_to_local_string_alloc(const char *str);
char *local_to_utf8_string_alloc(const char *str);

/* Empties out, then copies a non-empty in into it, cut to out_size bytes with
 * the NUL. True when out and out_size are non-zero. */
bool local_to_utf8_string(const char *in, char *out, size_t out_size);

#ifdef __cplusplus
}
#endif

#endif
