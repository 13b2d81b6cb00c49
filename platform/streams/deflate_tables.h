/* Constant tables of the DEFLATE format, shared by the inflater and the encoder. */
#ifndef RETRO_STREAMS_DEFLATE_TABLES_H
#define RETRO_STREAMS_DEFLATE_TABLES_H

#include <stdint.h>
#include <string.h>

/* Base and extra-bit count of the length symbols 257 to 285 (285 is 258, no extra). */
extern const uint16_t rd_len_base[29];
extern const uint8_t rd_len_extra[29];
/* Base and extra-bit count of the distance symbols 0 to 29. */
extern const uint16_t rd_dist_base[30];
extern const uint8_t rd_dist_extra[30];
/* The order in which a dynamic header stores the code-length code's lengths. */
extern const uint8_t rd_clen_order[19];
/* The encoder's code of a match length (by length) and of a distance (by
 * distance - 1 up to 256, by (distance - 1) >> 7 above). */
extern const uint8_t rd_length_code[259];
extern const uint8_t rd_dist_code_lo[256];
extern const uint8_t rd_dist_code_hi[256];
/* Every byte with its bit order reversed. */
extern const uint8_t rinf_rev8[256];

/* code's low len bits (len 1 to 16) in reverse order. */
static inline unsigned rd_reverse_bits(unsigned code, unsigned len)
{
	unsigned r = (unsigned)rinf_rev8[code & 0xFF] << 8 | rinf_rev8[(code >> 8) & 0xFF];
	return r >> (16 - len);
}

/* Eight bytes at p, the first in the lowest bits, at any alignment. */
static inline uint64_t rd_load_le64(const uint8_t *p)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	uint64_t v;
	memcpy(&v, p, 8);
	return v;
#else
	uint64_t v = 0;
	int i;
	for (i = 7; i >= 0; i--)
		v = v << 8 | p[i];
	return v;
#endif
}

#endif
