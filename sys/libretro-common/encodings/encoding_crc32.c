/* The CRC-32 of ZIP and gzip, the CRC-32 of Ogg and the CCITT CRC-16, eight bytes per
 * step with the slice-by-8 tables. Each gives exactly the bitwise definition of its
 * CRC; the slicing only folds eight table lookups into one step. */
#include <encodings/crc32.h>

#include "crc_tables.h"

static uint32_t load_le32(const uint8_t *p)
{
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint32_t load_be32(const uint8_t *p)
{
	return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

uint32_t encoding_crc32(uint32_t crc, const void *data, uint32_t len)
{
	const uint32_t (*t)[256] = crc32_slice8;
	const uint8_t *p = (const uint8_t *)data;
	uint32_t r;

	if (len == 0)
		return crc;
	r = ~crc;
	for (; len >= 8; len -= 8, p += 8) {
		uint32_t w = r ^ load_le32(p);
		r = t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^ t[4][w >> 24] ^
			t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
	}
	while (len--)
		r = t[0][(r ^ *p++) & 0xFF] ^ (r >> 8);
	return ~r;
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
