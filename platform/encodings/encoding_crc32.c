/* The CRC-32 of ZIP and gzip, the CRC-32 of Ogg and the CCITT CRC-16, eight bytes per
 * step with the slice-by-8 tables. Each gives exactly the bitwise definition of its
 * CRC; the slicing only folds eight table lookups into one step.
 *
 * On x86 processors with carry-less multiplication the CRC-32 of ZIP folds 64 bytes
 * per step instead: four 128-bit lanes, each multiplied by x^(512+32) and x^(512-32)
 * modulo the polynomial (bit-reflected) and added to the data 64 bytes further on,
 * then the lanes into one by x^(128+32) and x^(128-32). What is left has the CRC of
 * the whole, and its 16 bytes go through the tables. */
#include <encodings/crc32.h>

#include "crc_tables.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define CRC32_FOLDING 1
#else
#define CRC32_FOLDING 0
#endif

static uint32_t load_le32(const uint8_t *p)
{
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint32_t load_be32(const uint8_t *p)
{
	return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

/* The register as it stands (not inverted) over any length, by the tables. */
static uint32_t crc32_tables(uint32_t r, const uint8_t *p, uint32_t len)
{
	const uint32_t (*t)[256] = crc32_slice8;

	for (; len >= 8; len -= 8, p += 8) {
		uint32_t w = r ^ load_le32(p);
		r = t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^ t[4][w >> 24] ^
			t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
	}
	while (len--)
		r = t[0][(r ^ *p++) & 0xFF] ^ (r >> 8);
	return r;
}

#if CRC32_FOLDING
/* Below this many bytes the tables are as fast. */
#define CRC32_FOLD_MIN 64u

__attribute__((target("pclmul,sse2")))
static __m128i crc32_fold(__m128i x, __m128i k, __m128i next)
{
	const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
	const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
	return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

/* The register over len >= CRC32_FOLD_MIN bytes. */
__attribute__((target("pclmul,sse2")))
static uint32_t crc32_folded(uint32_t r, const uint8_t *p, uint32_t len)
{
	const __m128i k512 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
	const __m128i k128 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
	__m128i x0 = _mm_loadu_si128((const __m128i *)p);
	__m128i x1 = _mm_loadu_si128((const __m128i *)(p + 16));
	__m128i x2 = _mm_loadu_si128((const __m128i *)(p + 32));
	__m128i x3 = _mm_loadu_si128((const __m128i *)(p + 48));
	uint8_t rest[16];

	x0 = _mm_xor_si128(x0, _mm_cvtsi32_si128((int)r));
	for (p += 64, len -= 64; len >= 64; p += 64, len -= 64) {
		x0 = crc32_fold(x0, k512, _mm_loadu_si128((const __m128i *)p));
		x1 = crc32_fold(x1, k512, _mm_loadu_si128((const __m128i *)(p + 16)));
		x2 = crc32_fold(x2, k512, _mm_loadu_si128((const __m128i *)(p + 32)));
		x3 = crc32_fold(x3, k512, _mm_loadu_si128((const __m128i *)(p + 48)));
	}
	x0 = crc32_fold(x0, k128, x1);
	x0 = crc32_fold(x0, k128, x2);
	x0 = crc32_fold(x0, k128, x3);
	for (; len >= 16; p += 16, len -= 16)
		x0 = crc32_fold(x0, k128, _mm_loadu_si128((const __m128i *)p));
	_mm_storeu_si128((__m128i *)rest, x0);
	return crc32_tables(crc32_tables(0, rest, 16), p, len);
}

static int crc32_can_fold(void)
{
	return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
}
#endif

static uint32_t crc32_best(uint32_t r, const uint8_t *p, uint32_t len)
{
#if CRC32_FOLDING
	if (len >= CRC32_FOLD_MIN && crc32_can_fold())
		return crc32_folded(r, p, len);
#endif
	return crc32_tables(r, p, len);
}

uint32_t encoding_crc32(uint32_t crc, const void *data, uint32_t len)
{
	if (len == 0)
		return crc;
	return ~crc32_best(~crc, (const uint8_t *)data, len);
}

uint32_t rd_probe_crc32_tables(uint32_t crc, const void *data, uint32_t len)
{
	if (len == 0)
		return crc;
	return ~crc32_tables(~crc, (const uint8_t *)data, len);
}

int rd_probe_crc32_folding(void)
{
#if CRC32_FOLDING
	return crc32_can_fold();
#else
	return 0;
#endif
}

uint32_t encoding_crc32_ogg(uint32_t crc, const void *data, uint32_t len)
{
	const uint32_t (*t)[256] = crc32_ogg_slice8;
	const uint8_t *p = (const uint8_t *)data;
	uint32_t r = crc;

	if (len == 0)
		return crc;
	for (; len >= 8; len -= 8, p += 8) {
		uint32_t w = r ^ load_be32(p);
		r = t[7][w >> 24] ^ t[6][(w >> 16) & 0xFF] ^ t[5][(w >> 8) & 0xFF] ^ t[4][w & 0xFF] ^
			t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
	}
	while (len--)
		r = t[0][(r >> 24) ^ *p++] ^ (r << 8);
	return r;
}

int encoding_crc16_ccitt(int crc, const void *data, uint32_t len)
{
	const uint16_t (*t)[256] = crc16_ccitt_slice8;
	const uint8_t *p = (const uint8_t *)data;
	unsigned r = (unsigned)crc & 0xFFFF;

	if (len == 0)
		return (int)r;
	for (; len >= 8; len -= 8, p += 8)
		r = (unsigned)t[7][p[0] ^ (r >> 8)] ^ t[6][p[1] ^ (r & 0xFF)] ^ t[5][p[2]] ^ t[4][p[3]] ^
			t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
	while (len--)
		r = (t[0][(r >> 8) ^ *p++] ^ (r << 8)) & 0xFFFF;
	return (int)r;
}
