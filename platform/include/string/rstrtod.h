/* Decimal text to double and float, correctly rounded (to nearest, ties to
 * even) for every input, whatever the C locale, without touching errno.
 *
 * Syntax: white space (space, 9 to 13), one optional sign, then "inf",
 * "infinity" or "nan" in any letter case, or decimal digits with at most one
 * '.' and at least one digit, and an optional exponent ('e' or 'E', a sign,
 * digits). There are no hexadecimal forms and no NaN payloads. Text that is
 * no number gives +0.0 with nothing used; out-of-range magnitudes give
 * infinity or zero of the text's sign. Nothing is allocated. */
#ifndef TAVRO_STRING_RSTRTOD_H
#define TAVRO_STRING_RSTRTOD_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* *end (when end is set) is text plus the characters used, text itself when
 * no number was found; NULL text gives 0.0 and *end NULL. */
double rstrtod(const char *text, char **end);
float rstrtof(const char *text, char **end);

/* The same for the len bytes at text, which need no terminator and are
 * never read past (a NUL among them is only a non-digit). *used (when set)
 * is the count of bytes used, 0 when no number was found. */
double rstrtod_len(const char *text, size_t len, size_t *used);
float rstrtof_len(const char *text, size_t len, size_t *used);

#ifdef __cplusplus
}
#endif

#endif
