/* Correctly rounded decimal parsing in three stages:
 *
 * 1. the exact fast path: a mantissa and a power of ten that are both exact
 *    in the target type need one correctly rounded multiply or divide;
 * 2. the Eisel-Lemire step: the 64-bit mantissa times a 128-bit power of
 *    five, which decides nearly every other input;
 * 3. a simple decimal conversion: a multi-precision decimal shifted by powers
 *    of two, for the inputs the second stage cannot decide.
 *
 * Both types share the code; a format record holds their parameters. */
#include <string/rstrtod.h>

#include <stdbool.h>
#include <stdint.h>
#include <string.h>

#include "rstrtod_internal.h"

typedef struct rstrtod_format
{
	uint64_t max_fast_mantissa; /* largest mantissa of the exact fast path */
	int mantissa_bits;          /* explicit mantissa bits */
	int bias;
	int infinite_exponent;      /* biased exponent of infinity */
	int max_fast_pow10;
	int min_even_exponent;      /* window where exact ties can arise */
	int max_even_exponent;
	int smallest_pow10;         /* below: zero */
	int largest_pow10;          /* above: infinity */
} rstrtod_format;

static const rstrtod_format rstrtod_fmt_double = {
	UINT64_C(1) << 53, 52, -1023, 2047, 22, -4, 23, -342, 308};
static const rstrtod_format rstrtod_fmt_float = {
	UINT64_C(1) << 24, 23, -127, 255, 10, -17, 10, -65, 38};

static const double rstrtod_pow10[23] = {
	1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
	1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

#define MAX_MANTISSA_DIGITS 19
/* any longer exponent lies beyond every finite range */
#define MAX_EXPONENT_DIGITS 8
#define HUGE_EXPONENT 100000000

/* ---- Scanning ---------------------------------------------------------- */

/* The scanner's small helpers run for every character: keep them inline. */
#if defined(__GNUC__)
#define RSTRTOD_INLINE inline __attribute__((always_inline))
#else
#define RSTRTOD_INLINE inline
#endif


enum rstrtod_kind { KIND_NONE, KIND_NUMBER, KIND_INFINITY, KIND_NAN };

typedef struct rstrtod_scan
{
	int kind;
	bool negative;
	bool truncated;      /* a dropped digit beyond the 19th is non-zero */
	uint64_t mantissa;   /* the first 19 significant digits */
	int64_t exponent10;  /* value = mantissa * 10^exponent10 (before truncation) */
	const char *number;  /* the digits, after the sign */
	const char *end;     /* just after the last character used */
} rstrtod_scan;

/* Every space byte is at most ' ', so one test passes over the rest. */
static RSTRTOD_INLINE bool is_space(char c)
{
	return (unsigned char)c <= ' ' && (c == ' ' || (c >= 9 && c <= 13));
}

static RSTRTOD_INLINE bool is_digit(char c)
{
	return (unsigned char)(c - '0') < 10;
}

/* The digit's value, or 10 or more for any other byte: one subtraction both
 * tests the byte and gives the value the loops add. */
static RSTRTOD_INLINE unsigned digit_value(char c)
{
	return (unsigned)(unsigned char)c - '0';
}

/* Text is either bounded by end or, with end NULL, by its NUL: every read
 * below checks one of the two before it looks at a byte. */
static RSTRTOD_INLINE bool more(const char *p, const char *end)
{
	return !end || p < end;
}

/* Up to four digits at p into *m; returns how many were taken. A byte is
 * read only once the one before it is a digit, so NUL-terminated text is
 * never read past its NUL. */
static RSTRTOD_INLINE int four_digits(const char *p, uint64_t *m)
{
	unsigned d;
	if ((d = digit_value(p[0])) > 9)
		return 0;
	*m = *m * 10 + d;
	if ((d = digit_value(p[1])) > 9)
		return 1;
	*m = *m * 10 + d;
	if ((d = digit_value(p[2])) > 9)
		return 2;
	*m = *m * 10 + d;
	if ((d = digit_value(p[3])) > 9)
		return 3;
	*m = *m * 10 + d;
	return 4;
}

/* Digits into *m while room lasts; returns where the digits stop. Four a
 * step while room and text last for four, which tests the room once for
 * four digits; the rest one at a time. */
static RSTRTOD_INLINE const char *take_digits(const char *p, const char *end, uint64_t *m, int *room)
{
	uint64_t v = *m;
	int left = *room, k = 4;
	while (k == 4 && left >= 4 && (!end || end - p >= 4))
	{
		k = four_digits(p, &v);
		p += k;
		left -= k;
	}
	for (; k == 4 && left && more(p, end); p++, left--)
	{
		unsigned d = digit_value(*p);
		if (d > 9)
			break;
		v = v * 10 + d;
	}
	*m = v;
	*room = left;
	return p;
}

/* Compares in order, so that a NUL (which no word holds) stops the reads. */
static bool match_word(const char *p, const char *end, const char *word, size_t n)
{
	size_t i;
	if (end && (size_t)(end - p) < n)
		return false;
	for (i = 0; i < n; i++)
	{
		if ((p[i] | 0x20) != word[i])
			return false;
	}
	return true;
}

static RSTRTOD_INLINE uint64_t load_le64(const char *p)
{
	const unsigned char *b = (const unsigned char *)p;
	return (uint64_t)b[0] | (uint64_t)b[1] << 8 | (uint64_t)b[2] << 16 | (uint64_t)b[3] << 24 |
		(uint64_t)b[4] << 32 | (uint64_t)b[5] << 40 | (uint64_t)b[6] << 48 | (uint64_t)b[7] << 56;
}

static RSTRTOD_INLINE bool eight_digits(uint64_t v)
{
	return ((v & UINT64_C(0xF0F0F0F0F0F0F0F0)) == UINT64_C(0x3030303030303030)) &&
		(((v + UINT64_C(0x0606060606060606)) & UINT64_C(0xF0F0F0F0F0F0F0F0)) == UINT64_C(0x3030303030303030));
}

/* Whether eight digits start at p. Unbounded text is checked byte by byte,
 * stopping at the first that is no digit (a NUL ends it); *short_run then
 * marks where that byte is, so the bytes before it are not checked again. */
static RSTRTOD_INLINE bool eight_digits_at(const char *p, const char *end, const char **short_run)
{
	int i;
	if (end)
		return end - p >= 8 && eight_digits(load_le64(p));
	if (p < *short_run)
		return false;
	for (i = 0; i < 8; i++)
	{
		if (!is_digit(p[i]))
		{
			*short_run = p + i;
			return false;
		}
	}
	return true;
}

/* The eight digits of v (the first in the lowest byte) as a number: pairs,
 * then the pairs of pairs combined by two multiplies. */
static RSTRTOD_INLINE uint32_t eight_digit_value(uint64_t v)
{
	const uint64_t mask = UINT64_C(0x000000FF000000FF);
	v -= UINT64_C(0x3030303030303030);
	v = v * 10 + (v >> 8);
	return (uint32_t)(((v & mask) * (100 + (UINT64_C(1000000) << 32)) +
		((v >> 16) & mask) * (1 + (UINT64_C(10000) << 32))) >> 32);
}

/* Digits into *mantissa while fewer than 19 significant ones are held;
 * *kept counts the digits taken or skipped as leading zeros, *dropped those
 * beyond the 19th. */
static RSTRTOD_INLINE const char *scan_digits(const char *p, const char *end, uint64_t *mantissa, int *count,
	int64_t *kept, int64_t *dropped, bool *truncated)
{
	uint64_t m = *mantissa;
	int n = *count;
	const char *start = p, *short_run = p;
	int64_t over = 0;

	while (more(p, end))
	{
		unsigned d;
		if (n && n <= MAX_MANTISSA_DIGITS - 8 && eight_digits_at(p, end, &short_run))
		{
			m = m * 100000000 + eight_digit_value(load_le64(p));
			n += 8;
			p += 8;
			continue;
		}
		if (n == MAX_MANTISSA_DIGITS && eight_digits_at(p, end, &short_run))
		{
			/* past the 19th digit only whether any is non-zero matters */
			*truncated |= load_le64(p) != UINT64_C(0x3030303030303030);
			over += 8;
			p += 8;
			continue;
		}
		if (!is_digit(*p))
			break;
		d = (unsigned)(*p - '0');
		if (n < MAX_MANTISSA_DIGITS)
		{
			if (n || d)
			{
				m = m * 10 + d;
				n++;
			}
		}
		else
		{
			over++;
			*truncated |= d != 0;
		}
		p++;
	}
	*mantissa = m;
	*count = n;
	*kept = (p - start) - over;
	*dropped = over;
	return p;
}

/* The digits of an exponent from q on (the first a digit), however many. */
static const char *scan_exponent_digits(const char *q, const char *end, int64_t *value)
{
	int64_t e = 0;
	int digits = 0;

	while (more(q, end) && *q == '0')
		q++;
	for (; more(q, end) && is_digit(*q); q++, digits++)
	{
		if (digits < MAX_EXPONENT_DIGITS)
			e = e * 10 + (*q - '0');
	}
	*value = digits > MAX_EXPONENT_DIGITS ? HUGE_EXPONENT : e;
	return q;
}

/* An exponent part at p, or p itself when no digit follows the 'e' and sign.
 * Its first three digits are taken without a branch on how many there are
 * (they vary from number to number, which a predictor cannot learn): each
 * next byte is read from where the digits stopped, the byte already seen
 * when they did, or from a stand-in NUL at the text's bound. A fourth digit
 * is rare; the exponent is then read again by the loop. */
static RSTRTOD_INLINE const char *scan_exponent(const char *p, const char *end, int64_t *exponent)
{
	const char *q = p + 1, *r;
	const char bound = '\0';
	bool negative = false, two, three;
	unsigned e, d;

	if (!more(p, end) || (*p | 0x20) != 'e')
		return p;
	if (more(q, end) && (*q == '+' || *q == '-'))
		negative = *q++ == '-';
	if (!more(q, end) || !is_digit(*q))
		return p;
	e = digit_value(*q);
	r = q + 1;
	d = digit_value(*(more(r, end) ? r : &bound));
	two = d <= 9;
	e = two ? e * 10 + d : e;
	r += two;
	d = digit_value(*(more(r, end) ? r : &bound));
	three = d <= 9;
	e = three ? e * 10 + d : e;
	r += three;
	if (three && more(r, end) && is_digit(*r))
	{
		int64_t value;
		r = scan_exponent_digits(q, end, &value);
		*exponent = negative ? -value : value;
		return r;
	}
	*exponent = negative ? -(int64_t)e : (int64_t)e;
	return r;
}

/* The scan record of a number whose digits start at digits and whose
 * exponent, if any, starts at p; exponent10 is the digits' own scale. */
static RSTRTOD_INLINE void finish_number(rstrtod_scan *s, const char *digits, const char *p, const char *end,
	uint64_t mantissa, bool truncated, int64_t exponent10)
{
	int64_t exponent = 0;
	s->end = scan_exponent(p, end, &exponent);
	s->kind = KIND_NUMBER;
	s->number = digits;
	s->mantissa = mantissa;
	s->truncated = truncated;
	s->exponent10 = exponent10 + exponent;
}

static void scan(rstrtod_scan *s, const char *p, const char *end)
{
	int count = 0;
	int64_t kept = 0, dropped = 0, exponent10;
	uint64_t mantissa = 0;
	bool truncated = false;
	const char *digits;

	s->kind = KIND_NONE;
	s->negative = false;
	while (more(p, end) && is_space(*p))
		p++;
	if (more(p, end) && (*p == '+' || *p == '-'))
		s->negative = *p++ == '-';
	if (more(p, end) && !is_digit(*p) && *p != '.')
	{
		if (match_word(p, end, "inf", 3))
		{
			s->kind = KIND_INFINITY;
			s->end = p + (match_word(p, end, "infinity", 8) ? 8 : 3);
		}
		else if (match_word(p, end, "nan", 3))
		{
			s->kind = KIND_NAN;
			s->end = p + 3;
		}
		return;
	}
	digits = p;
	/* integer digits past the 19th raise the exponent, fraction digits kept lower it */
	p = scan_digits(p, end, &mantissa, &count, &kept, &dropped, &truncated);
	exponent10 = dropped;
	if (more(p, end) && *p == '.')
	{
		const char *frac = p + 1;
		p = scan_digits(frac, end, &mantissa, &count, &kept, &dropped, &truncated);
		exponent10 -= kept;
		if (p == frac && frac - 1 == digits)
			return;
	}
	else if (p == digits)
		return;
	finish_number(s, digits, p, end, mantissa, truncated, exponent10);
}

/* Digits past the 19th: only whether any is non-zero matters. */
static RSTRTOD_INLINE const char *skip_digits(const char *p, const char *end, int64_t *over, bool *truncated)
{
	const char *start = p;
	uint64_t v;
	if (end)
	{
		for (; end - p >= 8 && eight_digits(v = load_le64(p)); p += 8)
			*truncated |= v != UINT64_C(0x3030303030303030);
	}
	for (; more(p, end) && is_digit(*p); p++)
		*truncated |= *p != '0';
	*over = p - start;
	return p;
}

/* The common number in one pass, giving what scan() gives for it: digits
 * into the mantissa until 19 are held, without the counts of leading zeros
 * that scan() keeps, so a number of more than 19 digits whose first digit is
 * a zero is left to scan(), as are text with no digit, "inf" and "nan"
 * (false: scan() takes the text from the start). Unbounded text is read
 * byte by byte, so its NUL stops every loop without a search for it. */
static RSTRTOD_INLINE bool scan_short(rstrtod_scan *s, const char *p, const char *end)
{
	const char *digits, *frac;
	uint64_t m = 0, v;
	int64_t fraction = 0, dropped = 0, skipped;
	int room = MAX_MANTISSA_DIGITS;
	bool negative = false, truncated = false;

	while (more(p, end) && is_space(*p))
		p++;
	if (more(p, end) && (*p == '+' || *p == '-'))
		negative = *p++ == '-';
	digits = p;
	p = take_digits(p, end, &m, &room);
	if (!room && more(p, end) && is_digit(*p))
	{
		/* integer digits past the 19th raise the exponent */
		if (*digits == '0')
			return false;
		p = skip_digits(p, end, &dropped, &truncated);
	}
	if (more(p, end) && *p == '.')
	{
		frac = ++p;
		if (end)
		{
			for (; room >= 8 && end - p >= 8 && eight_digits(v = load_le64(p)); p += 8, room -= 8)
				m = m * 100000000 + eight_digit_value(v);
		}
		p = take_digits(p, end, &m, &room);
		fraction = p - frac;
		if (!room && more(p, end) && is_digit(*p))
		{
			if (*digits == '0' || (frac - 1 == digits && *frac == '0'))
				return false;
			p = skip_digits(p, end, &skipped, &truncated);
		}
	}
	if (room == MAX_MANTISSA_DIGITS)
		return false;
	s->negative = negative;
	finish_number(s, digits, p, end, m, truncated, dropped - fraction);
	return true;
}

/* ---- Eisel-Lemire ------------------------------------------------------ */

typedef struct u128
{
	uint64_t high, low;
} u128;

static u128 multiply64(uint64_t a, uint64_t b)
{
	u128 r;
#if defined(__SIZEOF_INT128__)
	unsigned __int128 p = (unsigned __int128)a * b;
	r.high = (uint64_t)(p >> 64);
	r.low = (uint64_t)p;
#else
	uint64_t a0 = (uint32_t)a, a1 = a >> 32, b0 = (uint32_t)b, b1 = b >> 32;
	uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
	uint64_t middle = (p00 >> 32) + (uint32_t)p01 + (uint32_t)p10;
	r.high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
	r.low = (middle << 32) | (uint32_t)p00;
#endif
	return r;
}

static int leading_zeros64(uint64_t v)
{
#if defined(__GNUC__)
	return __builtin_clzll(v);
#else
	int n = 0;
	while (!(v & (UINT64_C(1) << 63)))
	{
		v <<= 1;
		n++;
	}
	return n;
#endif
}

/* floor(w * log2(10)) by a 16-bit fixed-point product, without relying on
 * the shift of a negative number. */
static int64_t power_of_two_for(int64_t w)
{
	/* w lies within the power table, so the product plus 2^30 is positive:
	 * its floor over 2^16 less 2^14 is the product's, with no branch on the
	 * sign */
	int64_t x = w * 217706 + (INT64_C(1) << 30);
	return (x >> 16) - (INT64_C(1) << 14);
}

/* The bits of m * 10^w (m non-zero, w within the table) or false when the
 * 128-bit approximation cannot decide the rounding. */
static RSTRTOD_INLINE bool eisel_lemire(uint64_t m, int64_t w, const rstrtod_format *f, uint64_t *bits)
{
	const uint64_t *pow5 = rstrtod_pow5[w - RSTRTOD_POW5_MIN];
	const int precision = f->mantissa_bits + 3;
	const uint64_t mask = UINT64_MAX >> precision;
	int lz = leading_zeros64(m), upper, shift;
	int64_t power2;
	uint64_t mantissa;
	u128 product;

	m <<= lz;
	product = multiply64(m, pow5[0]);
	if ((product.high & mask) == mask)
	{
		/* the low bits are all ones: the next 64 bits of the power may carry */
		u128 second = multiply64(m, pow5[1]);
		product.low += second.high;
		product.high += product.low < second.high;
		if (product.low == UINT64_MAX && (product.high & mask) == mask)
			return false;
	}
	upper = (int)(product.high >> 63);
	shift = upper + 64 - precision;
	mantissa = product.high >> shift;
	power2 = power_of_two_for(w) + 63 + upper - lz - f->bias;

	if (power2 <= 0)
	{
		/* subnormal: the rounding may carry into the implicit bit */
		if (1 - power2 > 63)
		{
			*bits = 0;
			return true;
		}
		mantissa >>= 1 - power2;
		mantissa += mantissa & 1;
		mantissa >>= 1;
		power2 = mantissa < (UINT64_C(1) << f->mantissa_bits) ? 0 : 1;
		*bits = ((uint64_t)power2 << f->mantissa_bits) | (mantissa & ((UINT64_C(1) << f->mantissa_bits) - 1));
		return true;
	}

	/* an exact tie rounds to even: only small powers of ten can give one */
	if (product.low <= 1 && w >= f->min_even_exponent && w <= f->max_even_exponent && (mantissa & 3) == 1 &&
		(mantissa << shift) == product.high)
		mantissa &= ~UINT64_C(1);
	mantissa += mantissa & 1;
	mantissa >>= 1;
	if (mantissa >= (UINT64_C(2) << f->mantissa_bits))
	{
		mantissa = UINT64_C(1) << f->mantissa_bits;
		power2++;
	}
	mantissa &= ~(UINT64_C(1) << f->mantissa_bits);
	if (power2 >= f->infinite_exponent)
	{
		power2 = f->infinite_exponent;
		mantissa = 0;
	}
	*bits = ((uint64_t)power2 << f->mantissa_bits) | mantissa;
	return true;
}

/* ---- Simple decimal conversion ----------------------------------------- */

#define DECIMAL_DIGITS 800
#define SHIFT_SCRATCH 860
#define MAX_SHIFT 60

/* The value 0.d1d2d3... * 10^decimal_point. */
typedef struct rstrtod_decimal
{
	int num_digits;
	int decimal_point;
	int truncated;
	uint8_t digits[DECIMAL_DIGITS];
} rstrtod_decimal;

static void trim_zeros(rstrtod_decimal *d)
{
	while (d->num_digits > 0 && d->digits[d->num_digits - 1] == 0)
		d->num_digits--;
	if (!d->num_digits)
		d->decimal_point = 0;
}

static int clamp_point(int64_t dp)
{
	const int64_t limit = 1 << 30;
	return (int)(dp > limit ? limit : dp < -limit ? -limit : dp);
}

/* The number's digits and exponent from the scanner's start to its end. */
static void rstrtod_fill_decimal(rstrtod_decimal *d, const char *p, const char *end)
{
	int64_t dp = 0, exponent = 0;

	d->num_digits = 0;
	d->truncated = 0;
	while (p < end && *p == '0')
		p++;
	for (; p < end && is_digit(*p); p++, dp++)
	{
		if (d->num_digits < DECIMAL_DIGITS)
			d->digits[d->num_digits++] = (uint8_t)(*p - '0');
		else if (*p != '0')
			d->truncated = 1;
	}
	if (p < end && *p == '.')
	{
		p++;
		if (!d->num_digits)
		{
			for (; p < end && *p == '0'; p++)
				dp--;
		}
		for (; p < end && is_digit(*p); p++)
		{
			if (d->num_digits < DECIMAL_DIGITS)
				d->digits[d->num_digits++] = (uint8_t)(*p - '0');
			else if (*p != '0')
				d->truncated = 1;
		}
	}
	scan_exponent(p, end, &exponent);
	d->decimal_point = clamp_point(dp + exponent);
	trim_zeros(d);
}

/* Multiplies the decimal by 2^k, k <= 60. */
static void rstrtod_dec_shift(rstrtod_decimal *d, int k)
{
	uint8_t scratch[SHIFT_SCRATCH];
	int write = SHIFT_SCRATCH, i, count, kept;
	uint64_t acc = 0;

	for (i = d->num_digits - 1; i >= 0; i--)
	{
		acc += (uint64_t)d->digits[i] << k;
		scratch[--write] = (uint8_t)(acc % 10);
		acc /= 10;
	}
	while (acc)
	{
		scratch[--write] = (uint8_t)(acc % 10);
		acc /= 10;
	}
	count = SHIFT_SCRATCH - write;
	kept = count < DECIMAL_DIGITS ? count : DECIMAL_DIGITS;
	for (i = kept; i < count; i++)
		d->truncated |= scratch[write + i] != 0;
	memcpy(d->digits, scratch + write, (size_t)kept);
	d->decimal_point += count - d->num_digits;
	d->num_digits = kept;
	trim_zeros(d);
}

/* Divides the decimal by 2^k, k <= 60. */
static void rstrtod_dec_rshift(rstrtod_decimal *d, int k)
{
	const uint64_t mask = (UINT64_C(1) << k) - 1;
	int read = 0, write = 0;
	uint64_t acc = 0;

	while (!(acc >> k))
	{
		if (read < d->num_digits)
			acc = acc * 10 + d->digits[read];
		else if (!acc)
		{
			d->num_digits = 0;
			d->decimal_point = 0;
			return;
		}
		else
			acc *= 10;
		read++;
	}
	d->decimal_point -= read - 1;
	/* the output never overtakes the input: read is ahead by one at least */
	for (; read < d->num_digits; read++)
	{
		d->digits[write++] = (uint8_t)(acc >> k);
		acc = (acc & mask) * 10 + d->digits[read];
	}
	while (acc)
	{
		uint8_t digit = (uint8_t)(acc >> k);
		if (write < DECIMAL_DIGITS)
			d->digits[write++] = digit;
		else
			d->truncated |= digit != 0;
		acc = (acc & mask) * 10;
	}
	d->num_digits = write;
	trim_zeros(d);
}

static void shift_by(rstrtod_decimal *d, int64_t n, bool left)
{
	while (n > 0)
	{
		int step = n > MAX_SHIFT ? MAX_SHIFT : (int)n;
		if (left)
			rstrtod_dec_shift(d, step);
		else
			rstrtod_dec_rshift(d, step);
		n -= step;
	}
}

/* The integer part, rounded half to even; more than 18 digits saturate. */
static uint64_t rounded_integer(const rstrtod_decimal *d)
{
	uint64_t n = 0;
	int i, dp = d->decimal_point;
	bool up;

	if (d->num_digits == 0 || dp < 0)
		return 0;
	if (dp > 18)
		return UINT64_MAX;
	for (i = 0; i < dp; i++)
		n = n * 10 + (i < d->num_digits ? d->digits[i] : 0);
	if (dp >= d->num_digits)
		return n;
	if (d->digits[dp] == 5 && dp + 1 == d->num_digits && !d->truncated)
		up = n & 1;
	else
		up = d->digits[dp] >= 5;
	return n + up;
}

static uint64_t rstrtod_decimal_to_bits(rstrtod_decimal *d, const rstrtod_format *f)
{
	const uint64_t infinity = (uint64_t)f->infinite_exponent << f->mantissa_bits;
	int64_t e = 0, biased;
	uint64_t mantissa;

	if (d->num_digits == 0 || d->decimal_point < f->smallest_pow10 - 30)
		return 0;
	if (d->decimal_point > f->largest_pow10 + 1)
		return infinity;
	while (d->decimal_point > 0)
	{
		int dp = d->decimal_point;
		int n = dp == 1 ? 1 : dp <= 19 ? (dp - 1) * 3401 / 1024 + 1 : MAX_SHIFT;
		rstrtod_dec_rshift(d, n);
		e += n;
	}
	while (d->decimal_point < 0 || (d->decimal_point == 0 && d->digits[0] < 5))
	{
		int dp = d->decimal_point;
		int n = dp < -18 ? MAX_SHIFT : dp < 0 ? -dp * 3401 / 1024 : 1;
		rstrtod_dec_shift(d, n);
		e -= n;
	}
	/* the value now lies in [1/2, 1) times 2^e */
	biased = e - f->bias - 1;
	if (biased <= 0)
	{
		if (1 - biased > f->mantissa_bits + 3)
			return 0;
		shift_by(d, 1 - biased, false);
		biased = 0;
	}
	if (biased >= f->infinite_exponent)
		return infinity;
	rstrtod_dec_shift(d, f->mantissa_bits + 1);
	mantissa = rounded_integer(d);
	if (mantissa >= (UINT64_C(2) << f->mantissa_bits))
	{
		mantissa >>= 1;
		if (++biased >= f->infinite_exponent)
			return infinity;
	}
	if (mantissa < (UINT64_C(1) << f->mantissa_bits))
		biased = 0;
	else if (biased < 1)
		biased = 1;
	return ((uint64_t)biased << f->mantissa_bits) | (mantissa & ((UINT64_C(1) << f->mantissa_bits) - 1));
}

/* ---- Choosing the conversion ------------------------------------------- */

static uint64_t slow_bits(const rstrtod_scan *s, const rstrtod_format *f)
{
	rstrtod_decimal d;
	rstrtod_fill_decimal(&d, s->number, s->end);
	return rstrtod_decimal_to_bits(&d, f);
}

/* The magnitude's bits, for numbers outside the exact fast path. */
static RSTRTOD_INLINE uint64_t number_bits(const rstrtod_scan *s, const rstrtod_format *f)
{
	uint64_t bits, bits_up;

	if (s->mantissa == 0 || s->exponent10 < f->smallest_pow10)
		return 0;
	if (s->exponent10 > f->largest_pow10)
		return (uint64_t)f->infinite_exponent << f->mantissa_bits;
	if (!eisel_lemire(s->mantissa, s->exponent10, f, &bits))
		return slow_bits(s, f);
	/* the dropped digits lie between m and m + 1: both must round alike */
	if (s->truncated && (!eisel_lemire(s->mantissa + 1, s->exponent10, f, &bits_up) || bits_up != bits))
		return slow_bits(s, f);
	return bits;
}

static bool fast_path(const rstrtod_scan *s, const rstrtod_format *f)
{
	return !s->truncated && s->mantissa <= f->max_fast_mantissa && s->exponent10 >= -f->max_fast_pow10 &&
		s->exponent10 <= f->max_fast_pow10;
}

static RSTRTOD_INLINE double to_double(const rstrtod_scan *s)
{
	uint64_t bits;
	double v;

	if (s->kind == KIND_NONE)
		return 0.0;
	if (s->kind == KIND_NUMBER && fast_path(s, &rstrtod_fmt_double))
	{
		v = (double)s->mantissa;
		v = s->exponent10 < 0 ? v / rstrtod_pow10[-s->exponent10] : v * rstrtod_pow10[s->exponent10];
		/* the quotient or product is not negative: the sign is one bit, set
		 * without a branch */
		memcpy(&bits, &v, sizeof(bits));
		bits |= (uint64_t)s->negative << 63;
		memcpy(&v, &bits, sizeof(v));
		return v;
	}
	if (s->kind == KIND_INFINITY)
		bits = UINT64_C(0x7FF0000000000000);
	else if (s->kind == KIND_NAN)
		bits = UINT64_C(0x7FF8000000000000);
	else
		bits = number_bits(s, &rstrtod_fmt_double);
	bits |= (uint64_t)s->negative << 63;
	memcpy(&v, &bits, sizeof(v));
	return v;
}

static RSTRTOD_INLINE float to_float(const rstrtod_scan *s)
{
	uint32_t bits;
	float v;

	if (s->kind == KIND_NONE)
		return 0.0f;
	if (s->kind == KIND_NUMBER && fast_path(s, &rstrtod_fmt_float))
	{
		v = (float)s->mantissa;
		v = s->exponent10 < 0 ? v / (float)rstrtod_pow10[-s->exponent10] : v * (float)rstrtod_pow10[s->exponent10];
		memcpy(&bits, &v, sizeof(bits));
		bits |= (uint32_t)s->negative << 31;
		memcpy(&v, &bits, sizeof(v));
		return v;
	}
	if (s->kind == KIND_INFINITY)
		bits = 0x7F800000u;
	else if (s->kind == KIND_NAN)
		bits = 0x7FC00000u;
	else
		bits = (uint32_t)number_bits(s, &rstrtod_fmt_float);
	bits |= (uint32_t)s->negative << 31;
	memcpy(&v, &bits, sizeof(v));
	return v;
}

/* For the numbers scan_short() leaves: when a NUL lies within this many
 * bytes, the text is scanned as bounded there, which takes eight digits a
 * step. Longer text (a number inside a large buffer) is scanned to its NUL
 * as it comes. */
#define BOUNDED_PREFIX 64

/* Each entry point scans in two steps, the common number first and then the
 * rest, and converts on each path apart: on the first the scan record stays
 * out of memory, which the call to scan() on the second would force. */

/* The common number of NUL-terminated text: false leaves the text to
 * scan_text_rest(). */
static RSTRTOD_INLINE bool scan_text_short(rstrtod_scan *s, const char *text, char **end)
{
	s->kind = KIND_NONE;
	if (!text || !scan_short(s, text, NULL))
		return false;
	if (end)
		*end = (char *)(uintptr_t)s->end;
	return true;
}

/* Scans NUL-terminated text (NULL scans as no number) and sets *end. */
static void scan_text_rest(rstrtod_scan *s, const char *text, char **end)
{
	if (text)
		scan(s, text, (const char *)memchr(text, '\0', BOUNDED_PREFIX));
	if (end)
		*end = !text ? NULL : (char *)(uintptr_t)(s->kind == KIND_NONE ? text : s->end);
}

/* The common number of len bytes: false leaves them to scan_bytes_rest(). */
static RSTRTOD_INLINE bool scan_bytes_short(rstrtod_scan *s, const char *text, size_t len, size_t *used)
{
	s->kind = KIND_NONE;
	if (!text || !scan_short(s, text, text + len))
		return false;
	if (used)
		*used = (size_t)(s->end - text);
	return true;
}

/* Scans len bytes (NULL text as no number) and sets *used. */
static void scan_bytes_rest(rstrtod_scan *s, const char *text, size_t len, size_t *used)
{
	if (text)
		scan(s, text, text + len);
	if (used)
		*used = s->kind == KIND_NONE ? 0 : (size_t)(s->end - text);
}

double rstrtod(const char *text, char **end)
{
	rstrtod_scan s;
	if (scan_text_short(&s, text, end))
		return to_double(&s);
	scan_text_rest(&s, text, end);
	return to_double(&s);
}

float rstrtof(const char *text, char **end)
{
	rstrtod_scan s;
	if (scan_text_short(&s, text, end))
		return to_float(&s);
	scan_text_rest(&s, text, end);
	return to_float(&s);
}

double rstrtod_len(const char *text, size_t len, size_t *used)
{
	rstrtod_scan s;
	if (scan_bytes_short(&s, text, len, used))
		return to_double(&s);
	scan_bytes_rest(&s, text, len, used);
	return to_double(&s);
}

float rstrtof_len(const char *text, size_t len, size_t *used)
{
	rstrtod_scan s;
	if (scan_bytes_short(&s, text, len, used))
		return to_float(&s);
	scan_bytes_rest(&s, text, len, used);
	return to_float(&s);
}
