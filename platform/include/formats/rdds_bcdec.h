/* Block-compressed texture decoders: one 4 x 4 block of BC1 to BC7 at a time.
 * 8-bit outputs are 4 rows of 4 pixels, 4 bytes a pixel (R, G, B, A in memory, or
 * B, G, R, A for the _bgra forms), rows pitch bytes apart. No state, no allocation. */
#ifndef TAVRO_FORMATS_RDDS_BCDEC_H
#define TAVRO_FORMATS_RDDS_BCDEC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 5-bit and 6-bit endpoint expansions round(x * 255 / 31), round(x * 255 / 63), and
 * the two-thirds interpolations round(s * 255 / 93), round(s * 255 / 189) for
 * s = 2 * a + b of two packed endpoint values. */
extern const uint8_t rdds_e5[32];
extern const uint8_t rdds_e6[64];
extern const uint8_t rdds_d5[94];
extern const uint8_t rdds_d6[190];

/* A BC1 colour block (8 bytes). With only_opaque clear, colour 0 <= colour 1 selects
 * three colours and transparent black; BC2 and BC3 set it for four colours always. */
void rdds_bcdec__color_block(const uint8_t *block, uint8_t *dst, int pitch, int only_opaque);
void rdds_bcdec__color_block_bgra(const uint8_t *block, uint8_t *dst, int pitch, int only_opaque);
/* An interpolated channel (BC3 alpha, BC4, each half of BC5; 8 bytes): the byte of
 * pixel (c, r) goes to dst + r * pitch + c * step. */
void rdds_bcdec__smooth_alpha_block(const uint8_t *block, uint8_t *dst, int pitch, int step);
/* Whole BC2 and BC3 blocks (16 bytes) in one pass through the expansion tables. */
void rdds_bcdec_bc2_direct(const uint8_t *block, uint8_t *dst, int pitch);
void rdds_bcdec_bc2_direct_bgra(const uint8_t *block, uint8_t *dst, int pitch);
void rdds_bcdec_bc3_direct(const uint8_t *block, uint8_t *dst, int pitch);
void rdds_bcdec_bc3_direct_bgra(const uint8_t *block, uint8_t *dst, int pitch);
/* A BC6H block (16 bytes) to 48 floats: 4 rows of 4 (R, G, B) triples. Reserved
 * modes give zeros. */
void rdds_bcdec_bc6h_float(const uint8_t *block, float *dst, int is_signed);
/* A BC7 block (16 bytes), RGBA. A first byte of 0 (no mode) gives transparent black. */
void rdds_bcdec_bc7(const uint8_t *block, uint8_t *dst, int pitch);

void rdds_decode_block_bc1(const uint8_t *block, uint8_t *dst, int pitch);
void rdds_decode_block_bc1_bgra(const uint8_t *block, uint8_t *dst, int pitch);
void rdds_decode_block_bc2(const uint8_t *block, uint8_t *dst, int pitch);
void rdds_decode_block_bc2_bgra(const uint8_t *block, uint8_t *dst, int pitch);
void rdds_decode_block_bc3(const uint8_t *block, uint8_t *dst, int pitch);
void rdds_decode_block_bc3_bgra(const uint8_t *block, uint8_t *dst, int pitch);
void rdds_decode_block_bc7(const uint8_t *block, uint8_t *dst, int pitch);

#ifdef __cplusplus
}
#endif

#endif
