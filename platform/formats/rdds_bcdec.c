/* BC1 to BC7 block decoders. The colour interpolations are computed from the
 * packed endpoint values, so every result is the exact rounding of the ideal
 * weighted colour, not of already-rounded 8-bit endpoints. */
#include <formats/rdds_bcdec.h>

#include <string.h>

/* Decodes single 4x4 blocks of BC1 to BC7, with no state kept between calls. BC1 to BC5 build a
   small palette from two endpoints and pick from it by index. BC7 and BC6H first read a mode,
   whose table row tells how the rest of the 128 bits is divided, then blend endpoint pairs by
   weight. Output goes to dst with a row pitch in bytes, except for BC6H, which fills 48 packed
   floats. BC2 and BC3 come in two forms: one writes colour and then alpha over it, the direct one
   joins both in a single word. */
const uint8_t rdds_e5[32] = {
	0, 8, 16, 25, 33, 41, 49, 58, 66, 74, 82, 90, 99, 107, 115, 123,
	132, 140, 148, 156, 165, 173, 181, 189, 197, 206, 214, 222, 230, 239, 247, 255,
};
/* Six-bit green scaled to 0..255 with rounding: entry 32 is 32 * 255 / 63 = 129.5, stored as 130. */
const uint8_t rdds_e6[64] = {
	0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 45, 49, 53, 57, 61,
	65, 69, 73, 77, 81, 85, 89, 93, 97, 101, 105, 109, 113, 117, 121, 125,
	130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
	194, 198, 202, 206, 210, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255,
};
/* Two-thirds blends of 5-bit endpoints, indexed by 2 * a + b. That sum is at most 93, hence 94
   entries, and entry i is i * 255 / 93 rounded. For a = 3, b = 0 entry 6 is 16, whereas blending
   the rounded endpoint 25 would give 17. */
const uint8_t rdds_d5[94] = {
	0, 3, 5, 8, 11, 14, 16, 19, 22, 25, 27, 30, 33, 36, 38, 41,
	44, 47, 49, 52, 55, 58, 60, 63, 66, 69, 71, 74, 77, 80, 82, 85,
	88, 90, 93, 96, 99, 101, 104, 107, 110, 112, 115, 118, 121, 123, 126, 129,
	132, 134, 137, 140, 143, 145, 148, 151, 154, 156, 159, 162, 165, 167, 170, 173,
	175, 178, 181, 184, 186, 189, 192, 195, 197, 200, 203, 206, 208, 211, 214, 217,
	219, 222, 225, 228, 230, 233, 236, 239, 241, 244, 247, 250, 252, 255,
};
/* The same blend for 6-bit green: 2 * a + b is at most 189, and the entry is the sum times 255 /
   189, rounded. */
const uint8_t rdds_d6[190] = {
	0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 18, 19, 20,
	22, 23, 24, 26, 27, 28, 30, 31, 32, 34, 35, 36, 38, 39, 40, 42,
	43, 45, 46, 47, 49, 50, 51, 53, 54, 55, 57, 58, 59, 61, 62, 63,
	65, 66, 67, 69, 70, 72, 73, 74, 76, 77, 78, 80, 81, 82, 84, 85,
	86, 88, 89, 90, 92, 93, 94, 96, 97, 98, 100, 101, 103, 104, 105, 107,
	108, 109, 111, 112, 113, 115, 116, 117, 119, 120, 121, 123, 124, 125, 127, 128,
	130, 131, 132, 134, 135, 136, 138, 139, 140, 142, 143, 144, 146, 147, 148, 150,
	151, 152, 154, 155, 157, 158, 159, 161, 162, 163, 165, 166, 167, 169, 170, 171,
	173, 174, 175, 177, 178, 179, 181, 182, 183, 185, 186, 188, 189, 190, 192, 193,
	194, 196, 197, 198, 200, 201, 202, 204, 205, 206, 208, 209, 210, 212, 213, 215,
	216, 217, 219, 220, 221, 223, 224, 225, 227, 228, 229, 231, 232, 233, 235, 236,
	237, 239, 240, 242, 243, 244, 246, 247, 248, 250, 251, 252, 254, 255,
};

/* Two- and three-subset partitions; 128 is added at each subset's anchor pixel,
 * whose index is stored with one bit less. */
static const uint8_t rdds_bc_partition2[64][16] = {
	{ 128, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 129 },
	{ 128, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 129 },
	{ 128, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 129 },
	{ 128, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 129 },
	{ 128, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 129 },
	{ 128, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 129 },
	{ 128, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 129 },
	{ 128, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 129 },
	{ 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 129 },
	{ 128, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 129 },
	{ 128, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 129 },
	{ 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 129 },
	{ 128, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 129 },
	{ 128, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 129 },
	{ 128, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 129 },
	{ 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 129 },
	{ 128, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 129 },
	{ 128, 1, 129, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0 },
	{ 128, 0, 0, 0, 0, 0, 0, 0, 129, 0, 0, 0, 1, 1, 1, 0 },
	{ 128, 1, 129, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0 },
	{ 128, 0, 129, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0 },
	{ 128, 0, 0, 0, 1, 0, 0, 0, 129, 1, 0, 0, 1, 1, 1, 0 },
	{ 128, 0, 0, 0, 0, 0, 0, 0, 129, 0, 0, 0, 1, 1, 0, 0 },
	{ 128, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 129 },
	{ 128, 0, 129, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0 },
	{ 128, 0, 0, 0, 1, 0, 0, 0, 129, 0, 0, 0, 1, 1, 0, 0 },
	{ 128, 1, 129, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0 },
	{ 128, 0, 129, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0 },
	{ 128, 0, 0, 1, 0, 1, 1, 1, 129, 1, 1, 0, 1, 0, 0, 0 },
	{ 128, 0, 0, 0, 1, 1, 1, 1, 129, 1, 1, 1, 0, 0, 0, 0 },
	{ 128, 1, 129, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0 },
	{ 128, 0, 129, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0 },
	{ 128, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 129 },
	{ 128, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 129 },
	{ 128, 1, 0, 1, 1, 0, 129, 0, 0, 1, 0, 1, 1, 0, 1, 0 },
	{ 128, 0, 1, 1, 0, 0, 1, 1, 129, 1, 0, 0, 1, 1, 0, 0 },
	{ 128, 0, 129, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0 },
	{ 128, 1, 0, 1, 0, 1, 0, 1, 129, 0, 1, 0, 1, 0, 1, 0 },
	{ 128, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 129 },
	{ 128, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 129 },
	{ 128, 1, 129, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0 },
	{ 128, 0, 0, 1, 0, 0, 1, 1, 129, 1, 0, 0, 1, 0, 0, 0 },
	{ 128, 0, 129, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0 },
	{ 128, 0, 129, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0 },
	{ 128, 1, 129, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0 },
	{ 128, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 129 },
	{ 128, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 129 },
	{ 128, 0, 0, 0, 0, 1, 129, 0, 0, 1, 1, 0, 0, 0, 0, 0 },
	{ 128, 1, 0, 0, 1, 1, 129, 0, 0, 1, 0, 0, 0, 0, 0, 0 },
	{ 128, 0, 129, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0 },
	{ 128, 0, 0, 0, 0, 0, 129, 0, 0, 1, 1, 1, 0, 0, 1, 0 },
	{ 128, 0, 0, 0, 0, 1, 0, 0, 129, 1, 1, 0, 0, 1, 0, 0 },
	{ 128, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 129 },
	{ 128, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 129 },
	{ 128, 1, 129, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0 },
	{ 128, 0, 129, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 0 },
	{ 128, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 129 },
	{ 128, 1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 129 },
	{ 128, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 129 },
	{ 128, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 129 },
	{ 128, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 129 },
	{ 128, 0, 129, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0 },
	{ 128, 0, 129, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0 },
	{ 128, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 129 },
};
/* The low two bits give the subset and bit 7 the anchor: 130 is subset 2 with a shortened index. A
   lost or misplaced anchor flag would shift every index read after it by one bit. */
static const uint8_t rdds_bc_partition3[64][16] = {
	{ 128, 0, 1, 129, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 130 },
	{ 128, 0, 0, 129, 0, 0, 1, 1, 130, 2, 1, 1, 2, 2, 2, 1 },
	{ 128, 0, 0, 0, 2, 0, 0, 1, 130, 2, 1, 1, 2, 2, 1, 129 },
	{ 128, 2, 2, 130, 0, 0, 2, 2, 0, 0, 1, 1, 0, 1, 1, 129 },
	{ 128, 0, 0, 0, 0, 0, 0, 0, 129, 1, 2, 2, 1, 1, 2, 130 },
	{ 128, 0, 1, 129, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 2, 130 },
	{ 128, 0, 2, 130, 0, 0, 2, 2, 1, 1, 1, 1, 1, 1, 1, 129 },
	{ 128, 0, 1, 1, 0, 0, 1, 1, 130, 2, 1, 1, 2, 2, 1, 129 },
	{ 128, 0, 0, 0, 0, 0, 0, 0, 129, 1, 1, 1, 2, 2, 2, 130 },
	{ 128, 0, 0, 0, 1, 1, 1, 1, 129, 1, 1, 1, 2, 2, 2, 130 },
	{ 128, 0, 0, 0, 1, 1, 129, 1, 2, 2, 2, 2, 2, 2, 2, 130 },
	{ 128, 0, 1, 2, 0, 0, 129, 2, 0, 0, 1, 2, 0, 0, 1, 130 },
	{ 128, 1, 1, 2, 0, 1, 129, 2, 0, 1, 1, 2, 0, 1, 1, 130 },
	{ 128, 1, 2, 2, 0, 129, 2, 2, 0, 1, 2, 2, 0, 1, 2, 130 },
	{ 128, 0, 1, 129, 0, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 130 },
	{ 128, 0, 1, 129, 2, 0, 0, 1, 130, 2, 0, 0, 2, 2, 2, 0 },
	{ 128, 0, 0, 129, 0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 130 },
	{ 128, 1, 1, 129, 0, 0, 1, 1, 130, 0, 0, 1, 2, 2, 0, 0 },
	{ 128, 0, 0, 0, 1, 1, 2, 2, 129, 1, 2, 2, 1, 1, 2, 130 },
	{ 128, 0, 2, 130, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 129 },
	{ 128, 1, 1, 129, 0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 130 },
	{ 128, 0, 0, 129, 0, 0, 0, 1, 130, 2, 2, 1, 2, 2, 2, 1 },
	{ 128, 0, 0, 0, 0, 0, 129, 1, 0, 1, 2, 2, 0, 1, 2, 130 },
	{ 128, 0, 0, 0, 1, 1, 0, 0, 130, 2, 129, 0, 2, 2, 1, 0 },
	{ 128, 1, 2, 130, 0, 129, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0 },
	{ 128, 0, 1, 2, 0, 0, 1, 2, 129, 1, 2, 2, 2, 2, 2, 130 },
	{ 128, 1, 1, 0, 1, 2, 130, 1, 129, 2, 2, 1, 0, 1, 1, 0 },
	{ 128, 0, 0, 0, 0, 1, 129, 0, 1, 2, 130, 1, 1, 2, 2, 1 },
	{ 128, 0, 2, 2, 1, 1, 0, 2, 129, 1, 0, 2, 0, 0, 2, 130 },
	{ 128, 1, 1, 0, 0, 129, 1, 0, 2, 0, 0, 2, 2, 2, 2, 130 },
	{ 128, 0, 1, 1, 0, 1, 2, 2, 0, 1, 130, 2, 0, 0, 1, 129 },
	{ 128, 0, 0, 0, 2, 0, 0, 0, 130, 2, 1, 1, 2, 2, 2, 129 },
	{ 128, 0, 0, 0, 0, 0, 0, 2, 129, 1, 2, 2, 1, 2, 2, 130 },
	{ 128, 2, 2, 130, 0, 0, 2, 2, 0, 0, 1, 2, 0, 0, 1, 129 },
	{ 128, 0, 1, 129, 0, 0, 1, 2, 0, 0, 2, 2, 0, 2, 2, 130 },
	{ 128, 1, 2, 0, 0, 129, 2, 0, 0, 1, 130, 0, 0, 1, 2, 0 },
	{ 128, 0, 0, 0, 1, 1, 129, 1, 2, 2, 130, 2, 0, 0, 0, 0 },
	{ 128, 1, 2, 0, 1, 2, 0, 1, 130, 0, 129, 2, 0, 1, 2, 0 },
	{ 128, 1, 2, 0, 2, 0, 1, 2, 129, 130, 0, 1, 0, 1, 2, 0 },
	{ 128, 0, 1, 1, 2, 2, 0, 0, 1, 1, 130, 2, 0, 0, 1, 129 },
	{ 128, 0, 1, 1, 1, 1, 130, 2, 2, 2, 0, 0, 0, 0, 1, 129 },
	{ 128, 1, 0, 129, 0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 130 },
	{ 128, 0, 0, 0, 0, 0, 0, 0, 130, 1, 2, 1, 2, 1, 2, 129 },
	{ 128, 0, 2, 2, 1, 129, 2, 2, 0, 0, 2, 2, 1, 1, 2, 130 },
	{ 128, 0, 2, 130, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 1, 129 },
	{ 128, 2, 2, 0, 1, 2, 130, 1, 0, 2, 2, 0, 1, 2, 2, 129 },
	{ 128, 1, 0, 1, 2, 2, 130, 2, 2, 2, 2, 2, 0, 1, 0, 129 },
	{ 128, 0, 0, 0, 2, 1, 2, 1, 130, 1, 2, 1, 2, 1, 2, 129 },
	{ 128, 1, 0, 129, 0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 130 },
	{ 128, 2, 2, 130, 0, 1, 1, 1, 0, 2, 2, 2, 0, 1, 1, 129 },
	{ 128, 0, 0, 2, 1, 129, 1, 2, 0, 0, 0, 2, 1, 1, 1, 130 },
	{ 128, 0, 0, 0, 2, 129, 1, 2, 2, 1, 1, 2, 2, 1, 1, 130 },
	{ 128, 2, 2, 2, 0, 129, 1, 1, 0, 1, 1, 1, 0, 2, 2, 130 },
	{ 128, 0, 0, 2, 1, 1, 1, 2, 129, 1, 1, 2, 0, 0, 0, 130 },
	{ 128, 1, 1, 0, 0, 129, 1, 0, 0, 1, 1, 0, 2, 2, 2, 130 },
	{ 128, 0, 0, 0, 0, 0, 0, 0, 2, 1, 129, 2, 2, 1, 1, 130 },
	{ 128, 1, 1, 0, 0, 129, 1, 0, 2, 2, 2, 2, 2, 2, 2, 130 },
	{ 128, 0, 2, 2, 0, 0, 1, 1, 0, 0, 129, 1, 0, 0, 2, 130 },
	{ 128, 0, 2, 2, 1, 1, 2, 2, 129, 1, 2, 2, 0, 0, 2, 130 },
	{ 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 129, 1, 130 },
	{ 128, 0, 0, 130, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 129 },
	{ 128, 2, 2, 2, 1, 2, 2, 2, 0, 2, 2, 2, 129, 2, 2, 130 },
	{ 128, 1, 0, 129, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 130 },
	{ 128, 1, 1, 129, 2, 0, 1, 1, 130, 2, 0, 1, 2, 2, 2, 0 },
};

/* header bit map of each mode: (field << 4) | bit, one entry per stream bit after the mode bits */
static const uint8_t rdds_bc6h_bits_0[80] = {
	100, 164, 180, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 64, 65, 66,
	67, 68, 69, 70, 71, 72, 73, 128, 129, 130, 131, 132, 133, 134, 135, 136,
	137, 16, 17, 18, 19, 20, 116, 96, 97, 98, 99, 80, 81, 82, 83, 84,
	176, 112, 113, 114, 115, 144, 145, 146, 147, 148, 177, 160, 161, 162, 163, 32,
	33, 34, 35, 36, 178, 48, 49, 50, 51, 52, 179, 192, 193, 194, 195, 196,
};
/* Fields 0 to 3 are red for endpoints 0 to 3, 4 to 7 green, 8 to 11 blue, and 12 the partition. So
   the first entry, 101, puts a bit into bit 5 of field 6, green of endpoint 2. */
static const uint8_t rdds_bc6h_bits_1[80] = {
	101, 116, 117, 0, 1, 2, 3, 4, 5, 6, 176, 177, 164, 64, 65, 66,
	67, 68, 69, 70, 165, 178, 100, 128, 129, 130, 131, 132, 133, 134, 179, 181,
	180, 16, 17, 18, 19, 20, 21, 96, 97, 98, 99, 80, 81, 82, 83, 84,
	85, 112, 113, 114, 115, 144, 145, 146, 147, 148, 149, 160, 161, 162, 163, 32,
	33, 34, 35, 36, 37, 48, 49, 50, 51, 52, 53, 192, 193, 194, 195, 196,
};
/* The number in each map's name is the mode code. Five-bit codes leave 77 mapped bits and two-bit
   codes 80, so every two-region header ends at bit 82 and 46 index bits follow. */
static const uint8_t rdds_bc6h_bits_2[77] = {
	0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 64, 65, 66, 67, 68, 69,
	70, 71, 72, 73, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 16, 17,
	18, 19, 20, 10, 96, 97, 98, 99, 80, 81, 82, 83, 74, 176, 112, 113,
	114, 115, 144, 145, 146, 147, 138, 177, 160, 161, 162, 163, 32, 33, 34, 35,
	36, 178, 48, 49, 50, 51, 52, 179, 192, 193, 194, 195, 196,
};
/* In this mode green has the 5-bit deltas, so field 5 takes entries 80 to 84, while red and blue
   stop at four bits. Entries 10, 74 and 138 are bit 10 of the three base endpoints. */
static const uint8_t rdds_bc6h_bits_6[77] = {
	0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 64, 65, 66, 67, 68, 69,
	70, 71, 72, 73, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 16, 17,
	18, 19, 10, 116, 96, 97, 98, 99, 80, 81, 82, 83, 84, 74, 112, 113,
	114, 115, 144, 145, 146, 147, 138, 177, 160, 161, 162, 163, 32, 33, 34, 35,
	176, 178, 48, 49, 50, 51, 100, 179, 192, 193, 194, 195, 196,
};
/* Here blue has the wider delta: field 9 takes 144 to 148, and red and green have four bits each. */
static const uint8_t rdds_bc6h_bits_10[77] = {
	0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 64, 65, 66, 67, 68, 69,
	70, 71, 72, 73, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 16, 17,
	18, 19, 10, 164, 96, 97, 98, 99, 80, 81, 82, 83, 74, 176, 112, 113,
	114, 115, 144, 145, 146, 147, 148, 138, 160, 161, 162, 163, 32, 33, 34, 35,
	177, 178, 48, 49, 50, 51, 180, 179, 192, 193, 194, 195, 196,
};
/* Base endpoints have 9 bits. Entry 164 right after the first nine is already a blue bit of
   endpoint 2, so fields cannot be read as plain runs. */
static const uint8_t rdds_bc6h_bits_14[77] = {
	0, 1, 2, 3, 4, 5, 6, 7, 8, 164, 64, 65, 66, 67, 68, 69,
	70, 71, 72, 100, 128, 129, 130, 131, 132, 133, 134, 135, 136, 180, 16, 17,
	18, 19, 20, 116, 96, 97, 98, 99, 80, 81, 82, 83, 84, 176, 112, 113,
	114, 115, 144, 145, 146, 147, 148, 177, 160, 161, 162, 163, 32, 33, 34, 35,
	36, 178, 48, 49, 50, 51, 52, 179, 192, 193, 194, 195, 196,
};
/* Red has 6-bit deltas here, which is why fields 1, 2 and 3 run up to entries 21, 37 and 53. */
static const uint8_t rdds_bc6h_bits_18[77] = {
	0, 1, 2, 3, 4, 5, 6, 7, 116, 164, 64, 65, 66, 67, 68, 69,
	70, 71, 178, 100, 128, 129, 130, 131, 132, 133, 134, 135, 179, 180, 16, 17,
	18, 19, 20, 21, 96, 97, 98, 99, 80, 81, 82, 83, 84, 176, 112, 113,
	114, 115, 144, 145, 146, 147, 148, 177, 160, 161, 162, 163, 32, 33, 34, 35,
	36, 37, 48, 49, 50, 51, 52, 53, 192, 193, 194, 195, 196,
};
/* Green has the 6-bit deltas; the top bits of fields 6 and 7 are the stray entries 101 and 117
   among the base endpoints. */
static const uint8_t rdds_bc6h_bits_22[77] = {
	0, 1, 2, 3, 4, 5, 6, 7, 176, 164, 64, 65, 66, 67, 68, 69,
	70, 71, 101, 100, 128, 129, 130, 131, 132, 133, 134, 135, 117, 180, 16, 17,
	18, 19, 20, 116, 96, 97, 98, 99, 80, 81, 82, 83, 84, 85, 112, 113,
	114, 115, 144, 145, 146, 147, 148, 177, 160, 161, 162, 163, 32, 33, 34, 35,
	36, 178, 48, 49, 50, 51, 52, 179, 192, 193, 194, 195, 196,
};
/* Blue has the 6-bit deltas; the top bits of fields 10 and 11 are the stray entries 165 and 181. */
static const uint8_t rdds_bc6h_bits_26[77] = {
	0, 1, 2, 3, 4, 5, 6, 7, 177, 164, 64, 65, 66, 67, 68, 69,
	70, 71, 165, 100, 128, 129, 130, 131, 132, 133, 134, 135, 181, 180, 16, 17,
	18, 19, 20, 116, 96, 97, 98, 99, 80, 81, 82, 83, 84, 176, 112, 113,
	114, 115, 144, 145, 146, 147, 148, 149, 160, 161, 162, 163, 32, 33, 34, 35,
	36, 178, 48, 49, 50, 51, 52, 179, 192, 193, 194, 195, 196,
};
/* All four endpoints are stored in full with 6 bits per channel, so these fields are values and
   not deltas. */
static const uint8_t rdds_bc6h_bits_30[77] = {
	0, 1, 2, 3, 4, 5, 116, 176, 177, 164, 64, 65, 66, 67, 68, 69,
	101, 165, 178, 100, 128, 129, 130, 131, 132, 133, 117, 179, 181, 180, 16, 17,
	18, 19, 20, 21, 96, 97, 98, 99, 80, 81, 82, 83, 84, 85, 112, 113,
	114, 115, 144, 145, 146, 147, 148, 149, 160, 161, 162, 163, 32, 33, 34, 35,
	36, 37, 48, 49, 50, 51, 52, 53, 192, 193, 194, 195, 196,
};
/* One-region maps have 60 entries and no partition field: 5 mode bits, 60 here and 63 index bits
   make 128. */
static const uint8_t rdds_bc6h_bits_3[60] = {
	0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 64, 65, 66, 67, 68, 69,
	70, 71, 72, 73, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 16, 17,
	18, 19, 20, 21, 22, 23, 24, 25, 80, 81, 82, 83, 84, 85, 86, 87,
	88, 89, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153,
};
static const uint8_t rdds_bc6h_bits_7[60] = {
	0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 64, 65, 66, 67, 68, 69,
	70, 71, 72, 73, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 16, 17,
	18, 19, 20, 21, 22, 23, 24, 10, 80, 81, 82, 83, 84, 85, 86, 87,
	88, 74, 144, 145, 146, 147, 148, 149, 150, 151, 152, 138,
};
/* Bits 10 and 11 of each base endpoint come after its delta, the higher one first (11, then 10). */
static const uint8_t rdds_bc6h_bits_11[60] = {
	0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 64, 65, 66, 67, 68, 69,
	70, 71, 72, 73, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 16, 17,
	18, 19, 20, 21, 22, 23, 11, 10, 80, 81, 82, 83, 84, 85, 86, 87,
	75, 74, 144, 145, 146, 147, 148, 149, 150, 151, 139, 138,
};
/* Bits 15 to 10 of the base endpoints are stored from the top down. Since each entry names its
   target bit, the reversal needs no extra code. */
static const uint8_t rdds_bc6h_bits_15[60] = {
	0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 64, 65, 66, 67, 68, 69,
	70, 71, 72, 73, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 16, 17,
	18, 19, 15, 14, 13, 12, 11, 10, 80, 81, 82, 83, 79, 78, 77, 76,
	75, 74, 144, 145, 146, 147, 143, 142, 141, 140, 139, 138,
};

/* Blend weights in 64ths for 2-, 3- and 4-bit indices. Each table starts at 0 and ends at 64, so
   the end indices give the endpoints unchanged. */
static const uint8_t rdds_bc_weights2[4] = { 0, 21, 43, 64 };
static const uint8_t rdds_bc_weights3[8] = { 0, 9, 18, 27, 37, 46, 55, 64 };
static const uint8_t rdds_bc_weights4[16] = { 0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51,
	55, 60, 64 };

static unsigned rdds_le16(const uint8_t *p)
{
	return (unsigned)p[0] | (unsigned)p[1] << 8;
}

static uint32_t rdds_le32(const uint8_t *p)
{
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The four colours of a colour block as R, G, B, A bytes. */
static void rdds_color_palette(const uint8_t *block, int only_opaque, uint8_t pal[4][4])
{
	unsigned c0 = rdds_le16(block), c1 = rdds_le16(block + 2);
	unsigned r0 = c0 >> 11, g0 = c0 >> 5 & 63, b0 = c0 & 31;
	unsigned r1 = c1 >> 11, g1 = c1 >> 5 & 63, b1 = c1 & 31;
	/* Multiply and shift stand in for a rounded division: r0 = 16 gives 8455 >> 6 = 132, the same
	   as rdds_e5[16]. */
	pal[0][0] = (uint8_t)((r0 * 527 + 23) >> 6);
	pal[0][1] = (uint8_t)((g0 * 259 + 33) >> 6);
	pal[0][2] = (uint8_t)((b0 * 527 + 23) >> 6);
	pal[0][3] = 255;
	pal[1][0] = (uint8_t)((r1 * 527 + 23) >> 6);
	pal[1][1] = (uint8_t)((g1 * 259 + 33) >> 6);
	pal[1][2] = (uint8_t)((b1 * 527 + 23) >> 6);
	pal[1][3] = 255;
	/* The order of the raw 16-bit endpoints selects the layout. 0xF800 before 0x001F gives blends
	   of thirds, the first being (170, 0, 85); swapped, index 2 is the midpoint (128, 0, 128) and
	   index 3 is transparent. Equal endpoints take the second layout. BC2 and BC3 carry their own
	   alpha and force the first. */
	if (only_opaque || c0 > c1) {
		pal[2][0] = (uint8_t)(((2 * r0 + r1) * 351 + 61) >> 7);
		pal[2][1] = (uint8_t)(((2 * g0 + g1) * 2763 + 1039) >> 11);
		pal[2][2] = (uint8_t)(((2 * b0 + b1) * 351 + 61) >> 7);
		pal[2][3] = 255;
		pal[3][0] = (uint8_t)(((2 * r1 + r0) * 351 + 61) >> 7);
		pal[3][1] = (uint8_t)(((2 * g1 + g0) * 2763 + 1039) >> 11);
		pal[3][2] = (uint8_t)(((2 * b1 + b0) * 351 + 61) >> 7);
		pal[3][3] = 255;
	} else {
		pal[2][0] = (uint8_t)(((r0 + r1) * 1053 + 125) >> 8);
		pal[2][1] = (uint8_t)(((g0 + g1) * 4145 + 1019) >> 11);
		pal[2][2] = (uint8_t)(((b0 + b1) * 1053 + 125) >> 8);
		pal[2][3] = 255;
		/* Index 3 is transparent black: all four bytes are zero, colour included. */
		memset(pal[3], 0, 4);
	}
}

static void rdds_color_block(const uint8_t *block, uint8_t *dst, int pitch, int only_opaque,
	int bgra)
{
	uint8_t pal[4][4];
	rdds_color_palette(block, only_opaque, pal);
	/* Swapping red and blue in the four palette entries saves doing so for 16 pixels. */
	if (bgra) {
		for (int i = 0; i < 4; i++) {
			uint8_t t = pal[i][0];
			pal[i][0] = pal[i][2];
			pal[i][2] = t;
		}
	}
	uint32_t indices = rdds_le32(block + 4);
	for (int r = 0; r < 4; r++) {
		uint8_t *row = dst + r * pitch;
		/* Two bits per pixel, lowest first, from the top left along each row. All four bytes are
		   written, so alpha from another part of the block has to be stored afterwards. */
		for (int c = 0; c < 4; c++, indices >>= 2)
			memcpy(row + 4 * c, pal[indices & 3], 4);
	}
}

void rdds_bcdec__color_block(const uint8_t *block, uint8_t *dst, int pitch, int only_opaque)
{
	rdds_color_block(block, dst, pitch, only_opaque, 0);
}

void rdds_bcdec__color_block_bgra(const uint8_t *block, uint8_t *dst, int pitch, int only_opaque)
{
	rdds_color_block(block, dst, pitch, only_opaque, 1);
}

/* The eight values of an interpolated channel. */
static void rdds_alpha_palette(const uint8_t *block, uint8_t v[8])
{
	unsigned x0 = block[0], x1 = block[1];
	v[0] = (uint8_t)x0;
	v[1] = (uint8_t)x1;
	/* With x0 > x1 six values lie between the endpoints in sevenths: 255 and 0 give 219 at index 2
	   and 36 at index 7. Otherwise, also when they are equal, four values lie between in fifths
	   and indices 6 and 7 are fixed at 0 and 255. */
	if (x0 > x1) {
		for (unsigned i = 1; i <= 6; i++)
			v[i + 1] = (uint8_t)(((7 - i) * x0 + i * x1 + 3) / 7);
	} else {
		for (unsigned i = 1; i <= 4; i++)
			v[i + 1] = (uint8_t)(((5 - i) * x0 + i * x1 + 2) / 5);
		v[6] = 0;
		v[7] = 255;
	}
}

/* Joins bytes 2 to 7 into 48 bits with byte 2 lowest, which makes 16 indices of three bits each. */
static uint64_t rdds_alpha_indices(const uint8_t *block)
{
	uint64_t bits = 0;
	for (int i = 7; i >= 2; i--)
		bits = bits << 8 | block[i];
	return bits;
}

/* Writes one byte per pixel, step bytes apart, and leaves the rest alone. That lets it fill the
   alpha of a finished colour block, or red and green separately for BC5. */
void rdds_bcdec__smooth_alpha_block(const uint8_t *block, uint8_t *dst, int pitch, int step)
{
	uint8_t v[8];
	rdds_alpha_palette(block, v);
	uint64_t bits = rdds_alpha_indices(block);
	for (int r = 0; r < 4; r++)
		for (int c = 0; c < 4; c++, bits >>= 3)
			dst[r * pitch + c * step] = v[bits & 7];
}

/* Four-colour palette words from the tables, red in the byte that 'red' names. */
static void rdds_table_palette(const uint8_t *block, int red, uint32_t pal[4])
{
	unsigned c0 = rdds_le16(block), c1 = rdds_le16(block + 2);
	unsigned r0 = c0 >> 11, g0 = c0 >> 5 & 63, b0 = c0 & 31;
	unsigned r1 = c1 >> 11, g1 = c1 >> 5 & 63, b1 = c1 & 31;
	/* red is 0 for RGBA or 2 for BGRA; blue takes the other of the two positions and green stays
	   in byte 1. */
	unsigned rs = (unsigned)red * 8u, bs = (unsigned)(2 - red) * 8u;
	pal[0] = (uint32_t)rdds_e5[r0] << rs | (uint32_t)rdds_e6[g0] << 8 | (uint32_t)rdds_e5[b0] << bs;
	pal[1] = (uint32_t)rdds_e5[r1] << rs | (uint32_t)rdds_e6[g1] << 8 | (uint32_t)rdds_e5[b1] << bs;
	/* There is no three-colour case, as BC2 and BC3 use four colours whatever the endpoint order.
	   The top byte stays 0 so that alpha can be ORed in. */
	pal[2] = (uint32_t)rdds_d5[2 * r0 + r1] << rs | (uint32_t)rdds_d6[2 * g0 + g1] << 8 |
		(uint32_t)rdds_d5[2 * b0 + b1] << bs;
	pal[3] = (uint32_t)rdds_d5[2 * r1 + r0] << rs | (uint32_t)rdds_d6[2 * g1 + g0] << 8 |
		(uint32_t)rdds_d5[2 * b1 + b0] << bs;
}

/* The first 8 bytes hold alpha, four bits per pixel and 16 bits per row; the colour block follows.
   Colour indices run on across rows, while alpha is loaded afresh for each row. */
static void rdds_bc2_direct(const uint8_t *block, uint8_t *dst, int pitch, int red)
{
	uint32_t pal[4];
	rdds_table_palette(block + 8, red, pal);
	uint32_t indices = rdds_le32(block + 12);
	for (int r = 0; r < 4; r++) {
		unsigned alpha = rdds_le16(block + 2 * r);
		uint8_t *row = dst + r * pitch;
		for (int c = 0; c < 4; c++, indices >>= 2, alpha >>= 4) {
			/* Multiplying by 17 repeats the four bits: 8 becomes 136 and 15 becomes 255. */
			uint32_t px = pal[indices & 3] | (uint32_t)((alpha & 15) * 17) << 24;
			memcpy(row + 4 * c, &px, 4);
		}
	}
}

/* Like rdds_bc2_direct, but alpha comes from an eight-entry palette, and its 3-bit indices run on
   through all four rows. */
static void rdds_bc3_direct(const uint8_t *block, uint8_t *dst, int pitch, int red)
{
	uint32_t pal[4];
	uint8_t a[8];
	rdds_table_palette(block + 8, red, pal);
	rdds_alpha_palette(block, a);
	uint64_t abits = rdds_alpha_indices(block);
	uint32_t indices = rdds_le32(block + 12);
	for (int r = 0; r < 4; r++) {
		uint8_t *row = dst + r * pitch;
		for (int c = 0; c < 4; c++, indices >>= 2, abits >>= 3) {
			uint32_t px = pal[indices & 3] | (uint32_t)a[abits & 7] << 24;
			memcpy(row + 4 * c, &px, 4);
		}
	}
}

/* The words are built little-endian: red in byte 0 (RGBA) or byte 2 (BGRA). */
void rdds_bcdec_bc2_direct(const uint8_t *block, uint8_t *dst, int pitch)
{
	rdds_bc2_direct(block, dst, pitch, 0);
}

void rdds_bcdec_bc2_direct_bgra(const uint8_t *block, uint8_t *dst, int pitch)
{
	rdds_bc2_direct(block, dst, pitch, 2);
}

void rdds_bcdec_bc3_direct(const uint8_t *block, uint8_t *dst, int pitch)
{
	rdds_bc3_direct(block, dst, pitch, 0);
}

void rdds_bcdec_bc3_direct_bgra(const uint8_t *block, uint8_t *dst, int pitch)
{
	rdds_bc3_direct(block, dst, pitch, 2);
}

/* Writes only the fourth byte of each pixel, so the colour must already be in place. */
static void rdds_explicit_alpha(const uint8_t *block, uint8_t *dst, int pitch)
{
	for (int r = 0; r < 4; r++) {
		unsigned alpha = rdds_le16(block + 2 * r);
		for (int c = 0; c < 4; c++, alpha >>= 4)
			dst[r * pitch + 4 * c + 3] = (uint8_t)((alpha & 15) * 17);
	}
}

/* BC1 has no separate alpha, so the endpoint order may select the transparent layout. */
void rdds_decode_block_bc1(const uint8_t *block, uint8_t *dst, int pitch)
{
	rdds_color_block(block, dst, pitch, 0, 0);
}

void rdds_decode_block_bc1_bgra(const uint8_t *block, uint8_t *dst, int pitch)
{
	rdds_color_block(block, dst, pitch, 0, 1);
}

void rdds_decode_block_bc2(const uint8_t *block, uint8_t *dst, int pitch)
{
	rdds_color_block(block + 8, dst, pitch, 1, 0);
	/* Must follow the colour pass, which sets every alpha byte to 255. */
	rdds_explicit_alpha(block, dst, pitch);
}

void rdds_decode_block_bc2_bgra(const uint8_t *block, uint8_t *dst, int pitch)
{
	rdds_color_block(block + 8, dst, pitch, 1, 1);
	rdds_explicit_alpha(block, dst, pitch);
}

void rdds_decode_block_bc3(const uint8_t *block, uint8_t *dst, int pitch)
{
	rdds_color_block(block + 8, dst, pitch, 1, 0);
	/* dst + 3 with a step of 4 hits the alpha bytes; done before the colour pass, the values would
	   be overwritten. */
	rdds_bcdec__smooth_alpha_block(block, dst + 3, pitch, 4);
}

void rdds_decode_block_bc3_bgra(const uint8_t *block, uint8_t *dst, int pitch)
{
	rdds_color_block(block + 8, dst, pitch, 1, 1);
	rdds_bcdec__smooth_alpha_block(block, dst + 3, pitch, 4);
}

/* Bits of a 16-byte block, lowest first. */
typedef struct rdds_bits {
	uint64_t lo, hi;
} rdds_bits;

static void rdds_bits_init(rdds_bits *b, const uint8_t *block)
{
	b->lo = b->hi = 0;
	/* Building from the highest byte down puts block[0] in the lowest bits on any byte order. */
	for (int i = 7; i >= 0; i--) {
		b->lo = b->lo << 8 | block[i];
		b->hi = b->hi << 8 | block[i + 8];
	}
}

static unsigned rdds_bits_read(rdds_bits *b, unsigned n)
{
	/* Many mode fields have zero width. Without this exit the refill below would shift by 64,
	   which is undefined. */
	if (n == 0)
		return 0;
	unsigned v = (unsigned)(b->lo & ((1ull << n) - 1));
	b->lo = b->lo >> n | b->hi << (64 - n);
	b->hi >>= n;
	return v;
}

/* Weighted mean in 64ths with rounding: 0 and 255 at weight 21 give 5387 >> 6 = 84. */
static int rdds_bc_interpolate(int e0, int e1, unsigned weight)
{
	return (int)(((64 - weight) * (unsigned)e0 + weight * (unsigned)e1 + 32) >> 6);
}

/* BC7 mode layouts. */
typedef struct rdds_bc7_mode {
	/* Field widths in bits. endpoint_pbits gives each endpoint an extra low bit of its own,
	   shared_pbits one for both endpoints of a subset. A nonzero index2_bits means colour and
	   alpha are indexed separately. */
	uint8_t subsets, partition_bits, rotation_bits, selector_bits;
	uint8_t color_bits, alpha_bits, endpoint_pbits, shared_pbits;
	uint8_t index_bits, index2_bits;
} rdds_bc7_mode;

/* The row number is the mode. Each row must account for exactly 128 bits: mode 6 has 7 for the
   mode, 42 colour, 14 alpha, 2 extra low bits and 63 index bits. A wrong width would misplace
   everything after it. */
static const rdds_bc7_mode rdds_bc7_modes[8] = {
	{ 3, 4, 0, 0, 4, 0, 1, 0, 3, 0 },
	{ 2, 6, 0, 0, 6, 0, 0, 1, 3, 0 },
	{ 3, 6, 0, 0, 5, 0, 0, 0, 2, 0 },
	{ 2, 6, 0, 0, 7, 0, 1, 0, 2, 0 },
	{ 1, 0, 2, 1, 5, 6, 0, 0, 2, 3 },
	{ 1, 0, 2, 0, 7, 8, 0, 0, 2, 2 },
	{ 1, 0, 0, 0, 7, 7, 1, 0, 4, 0 },
	{ 2, 6, 0, 0, 5, 5, 1, 0, 2, 0 },
};

static const uint8_t *rdds_bc_weights(unsigned bits)
{
	return bits == 2 ? rdds_bc_weights2 : bits == 3 ? rdds_bc_weights3 : rdds_bc_weights4;
}

/* Moves the value to the top of the byte and fills the gap with its own high bits, so 0 stays 0
   and the maximum becomes 255. The 5-bit value 16 gives 128 | 4 = 132. */
static uint8_t rdds_bc7_expand(unsigned v, unsigned bits)
{
	v <<= 8 - bits;
	return (uint8_t)(v | v >> bits);
}

void rdds_bcdec_bc7(const uint8_t *block, uint8_t *dst, int pitch)
{
	/* The mode is the position of the lowest set bit in the first byte. With none set there is no
	   mode: the block becomes transparent black, and the search below is sure to end. */
	if (block[0] == 0) {
		for (int r = 0; r < 4; r++)
			memset(dst + r * pitch, 0, 16);
		return;
	}
	unsigned mode = 0;
	while (!(block[0] >> mode & 1))
		mode++;
	const rdds_bc7_mode *m = &rdds_bc7_modes[mode];
	rdds_bits bits;
	rdds_bits_init(&bits, block);
	/* Skips the mode bits. From here the order of the reads is the format itself, since each one
	   starts where the last ended. */
	rdds_bits_read(&bits, mode + 1);
	unsigned partition = rdds_bits_read(&bits, m->partition_bits);
	unsigned rotation = rdds_bits_read(&bits, m->rotation_bits);
	unsigned selector = rdds_bits_read(&bits, m->selector_bits);
	unsigned ns = m->subsets;
	/* Three subsets with two endpoints each is the largest case; subset s uses entries 2 * s and 2
	   * s + 1. */
	unsigned ep[6][4];
	/* Endpoints are stored channel by channel: red of every endpoint, then all green, all blue and
	   finally alpha. */
	for (unsigned ch = 0; ch < 3; ch++)
		for (unsigned e = 0; e < 2 * ns; e++)
			ep[e][ch] = rdds_bits_read(&bits, m->color_bits);
	for (unsigned e = 0; e < 2 * ns; e++)
		ep[e][3] = rdds_bits_read(&bits, m->alpha_bits);
	unsigned cbits = m->color_bits, abits = m->alpha_bits;
	if (m->endpoint_pbits || m->shared_pbits) {
		unsigned pb[6];
		if (m->endpoint_pbits) {
			for (unsigned e = 0; e < 2 * ns; e++)
				pb[e] = rdds_bits_read(&bits, 1);
		} else {
			for (unsigned s = 0; s < ns; s++)
				pb[2 * s] = pb[2 * s + 1] = rdds_bits_read(&bits, 1);
		}
		/* The extra bit becomes the lowest bit of every channel of its endpoint, so precision
		   grows by one: mode 0 goes from 4 to 5 bits. */
		for (unsigned e = 0; e < 2 * ns; e++)
			for (unsigned ch = 0; ch < 4; ch++)
				ep[e][ch] = ep[e][ch] << 1 | pb[e];
		cbits++;
		/* Zero must stay zero, because it marks the modes without alpha, whose pixels are made
		   opaque below. */
		if (abits)
			abits++;
	}
	uint8_t col[6][4];
	for (unsigned e = 0; e < 2 * ns; e++) {
		for (unsigned ch = 0; ch < 3; ch++)
			col[e][ch] = rdds_bc7_expand(ep[e][ch], cbits);
		col[e][3] = abits ? rdds_bc7_expand(ep[e][3], abits) : 255;
	}
	const uint8_t *shape = ns == 2 ? rdds_bc_partition2[partition]
		: ns == 3 ? rdds_bc_partition3[partition] : NULL;
	unsigned index[16], index2[16];
	for (int i = 0; i < 16; i++) {
		/* Without a partition, pixel 0 is the only anchor. Anchors drop their top index bit, which
		   is taken as 0. */
		unsigned anchor = shape ? shape[i] & 128 : i == 0;
		index[i] = rdds_bits_read(&bits, m->index_bits - (anchor ? 1 : 0));
	}
	/* Modes 4 and 5 carry a second index set. They have one subset, so again only pixel 0 is
	   shortened. */
	for (int i = 0; i < 16 && m->index2_bits; i++)
		index2[i] = rdds_bits_read(&bits, m->index2_bits - (i == 0 ? 1 : 0));
	const uint8_t *cw = rdds_bc_weights(m->index_bits), *aw = cw;
	for (int i = 0; i < 16; i++) {
		unsigned s = shape ? shape[i] & 3 : 0;
		unsigned ci = index[i], ai = index[i];
		if (m->index2_bits) {
			const uint8_t *w2 = rdds_bc_weights(m->index2_bits);
			/* The selector swaps the roles of the index sets. In mode 4 colour normally uses the
			   2-bit set and alpha the 3-bit one; with the selector on it is the other way round.
			   Weights and index must change together, since the tables differ in length. */
			if (selector) {
				cw = w2;
				ci = index2[i];
			} else {
				aw = w2;
				ai = index2[i];
			}
		}
		uint8_t px[4];
		for (unsigned ch = 0; ch < 3; ch++)
			px[ch] = (uint8_t)rdds_bc_interpolate(col[2 * s][ch], col[2 * s + 1][ch], cw[ci]);
		px[3] = (uint8_t)rdds_bc_interpolate(col[2 * s][3], col[2 * s + 1][3], aw[ai]);
		/* Rotation 1, 2 or 3 swaps alpha with red, green or blue. It comes after blending, because
		   until then the swapped channel uses the alpha indices and precision. */
		if (rotation) {
			uint8_t t = px[3];
			px[3] = px[rotation - 1];
			px[rotation - 1] = t;
		}
		memcpy(dst + (i >> 2) * pitch + (i & 3) * 4, px, 4);
	}
}

/* BC6H. */
typedef struct rdds_bc6h_mode {
	/* code is the value of the mode bits and header their number. transformed means that endpoints
	   1 and up are stored as signed differences from endpoint 0, delta_bits wide per channel. */
	uint8_t code, header, regions, transformed, endpoint_bits;
	uint8_t delta_bits[3];
	const uint8_t *map;
	uint8_t map_length;
} rdds_bc6h_mode;

/* Supplies the map and its length together, so the length always matches the array. */
#define RDDS_BC6H_MAP(n) rdds_bc6h_bits_##n, (uint8_t)sizeof(rdds_bc6h_bits_##n)
static const rdds_bc6h_mode rdds_bc6h_modes[14] = {
	{ 0, 2, 2, 1, 10, { 5, 5, 5 }, RDDS_BC6H_MAP(0) },
	{ 1, 2, 2, 1, 7, { 6, 6, 6 }, RDDS_BC6H_MAP(1) },
	{ 2, 5, 2, 1, 11, { 5, 4, 4 }, RDDS_BC6H_MAP(2) },
	{ 6, 5, 2, 1, 11, { 4, 5, 4 }, RDDS_BC6H_MAP(6) },
	{ 10, 5, 2, 1, 11, { 4, 4, 5 }, RDDS_BC6H_MAP(10) },
	{ 14, 5, 2, 1, 9, { 5, 5, 5 }, RDDS_BC6H_MAP(14) },
	{ 18, 5, 2, 1, 8, { 6, 5, 5 }, RDDS_BC6H_MAP(18) },
	{ 22, 5, 2, 1, 8, { 5, 6, 5 }, RDDS_BC6H_MAP(22) },
	{ 26, 5, 2, 1, 8, { 5, 5, 6 }, RDDS_BC6H_MAP(26) },
	{ 30, 5, 2, 0, 6, { 6, 6, 6 }, RDDS_BC6H_MAP(30) },
	{ 3, 5, 1, 0, 10, { 10, 10, 10 }, RDDS_BC6H_MAP(3) },
	{ 7, 5, 1, 1, 11, { 9, 9, 9 }, RDDS_BC6H_MAP(7) },
	{ 11, 5, 1, 1, 12, { 8, 8, 8 }, RDDS_BC6H_MAP(11) },
	{ 15, 5, 1, 1, 16, { 4, 4, 4 }, RDDS_BC6H_MAP(15) },
};

static const rdds_bc6h_mode *rdds_bc6h_find_mode(unsigned low5)
{
	/* Low bits 00 and 01 are complete two-bit codes, and the other three bits already belong to
	   the data: 20 (binary 10100) is mode 0. Otherwise all five bits count, and 19, 23, 27 and 31
	   match no row and give NULL. */
	unsigned code = (low5 & 3) < 2 ? low5 & 3 : low5;
	for (int i = 0; i < 14; i++)
		if (rdds_bc6h_modes[i].code == code)
			return &rdds_bc6h_modes[i];
	return NULL;
}

/* Flipping the sign bit and subtracting its weight extends the sign without a branch: 15 in four
   bits gives 7 - 8 = -1. Bits above the field are masked off first. */
static int rdds_sign_extend(unsigned v, unsigned bits)
{
	unsigned m = 1u << (bits - 1);
	v &= (1u << bits) - 1;
	return (int)(v ^ m) - (int)m;
}

static int rdds_bc6h_unquantize(int v, unsigned bits, int is_signed)
{
	if (!is_signed) {
		if (bits >= 15 || v == 0)
			return v;
		/* The largest code goes to the full 0xFFFF and zero stays zero; codes between go to the
		   middle of their step. With 10 bits, 512 becomes 32800. */
		if (v == (int)((1u << bits) - 1))
			return 0xFFFF;
		return (int)((((unsigned)v << 16) + 0x8000u) >> bits);
	}
	if (bits >= 16)
		return v;
	int negative = v < 0;
	/* The signed case works on the magnitude and restores the sign, so it is symmetric: with 10
	   bits, 256 and -256 give 16416 and -16416. Magnitudes from 511 up, including that of -512,
	   become 0x7FFF. */
	unsigned mag = (unsigned)(negative ? -v : v);
	unsigned q;
	if (mag == 0)
		q = 0;
	else if (mag >= (1u << (bits - 1)) - 1)
		q = 0x7FFF;
	else
		q = ((mag << 15) + 0x4000u) >> (bits - 1);
	return negative ? -(int)q : (int)q;
}

/* A half float's bits to a float, exactly. */
static float rdds_half_to_float(unsigned h)
{
	union { uint32_t u; float f; } out, magic;
	uint32_t sign = (uint32_t)(h & 0x8000u) << 16;
	unsigned exp = h >> 10 & 31, mant = h & 0x3FF;
	if (exp == 0) {
		/* zero and subnormals: place the mantissa under 2^-14 and take 2^-14 away */
		magic.u = 113u << 23;
		out.u = magic.u | mant << 13;
		out.f -= magic.f;
	} else if (exp == 31) {
		out.u = 0x7F800000u | mant << 13;
	} else {
		/* Adding 112 changes the exponent bias from 15 to 127: 0x3C00 has exponent 15, which
		   becomes 127, or 1.0. */
		out.u = (exp + 112u) << 23 | mant << 13;
	}
	/* The sign goes in last, since the subtraction above works on a positive number; this also
	   keeps negative zero. */
	out.u |= sign;
	return out.f;
}

/* Scales the blended integer to half-float bits: 0xFFFF * 31 >> 6 is 0x7BFF, or 65504, the largest
   finite half. Signed values have one magnitude bit less, hence the shift by 5 and a separate sign
   bit. */
static unsigned rdds_bc6h_finish(int v, int is_signed)
{
	if (!is_signed)
		return (unsigned)(v * 31) >> 6;
	if (v < 0)
		return 0x8000u | (unsigned)(((-v) * 31) >> 5);
	return (unsigned)((v * 31) >> 5);
}

/* Writes 16 pixels of red, green and blue without gaps, row by row; there is no pitch and no
   alpha. */
void rdds_bcdec_bc6h_float(const uint8_t *block, float *dst, int is_signed)
{
	const rdds_bc6h_mode *m = rdds_bc6h_find_mode(block[0] & 31);
	/* A reserved mode code gives a black block, so dst is filled in either case. */
	if (!m) {
		memset(dst, 0, 48 * sizeof(float));
		return;
	}
	rdds_bits bits;
	rdds_bits_init(&bits, block);
	rdds_bits_read(&bits, m->header);
	unsigned field[13];
	memset(field, 0, sizeof(field));
	/* Scatters the header bits, taken in stream order, to the field and bit each map entry names.
	   The fields must start at zero because bits are ORed in. */
	for (unsigned i = 0; i < m->map_length; i++)
		field[m->map[i] >> 4] |= rdds_bits_read(&bits, 1) << (m->map[i] & 15);
	unsigned nend = 2u * m->regions, eb = m->endpoint_bits;
	int ep[4][3];
	for (unsigned ch = 0; ch < 3; ch++) {
		int w = (int)field[ch * 4];
		if (is_signed)
			w = rdds_sign_extend((unsigned)w, eb);
		ep[0][ch] = w;
		for (unsigned e = 1; e < nend; e++) {
			unsigned raw = field[ch * 4 + e];
			int v;
			if (m->transformed) {
				int delta = rdds_sign_extend(raw, m->delta_bits[ch]);
				/* The sum wraps within the endpoint width: with 10 bits, 1023 plus a delta of 1
				   gives 0. In signed mode the sign is extended only after wrapping. */
				unsigned sum = ((unsigned)w + (unsigned)delta) & ((1u << eb) - 1);
				v = is_signed ? rdds_sign_extend(sum, eb) : (int)sum;
			} else {
				v = is_signed ? rdds_sign_extend(raw, eb) : (int)raw;
			}
			ep[e][ch] = v;
		}
		/* Done after all sums, as deltas apply to the stored endpoint values and not to the
		   widened ones. */
		for (unsigned e = 0; e < nend; e++)
			ep[e][ch] = rdds_bc6h_unquantize(ep[e][ch], eb, is_signed);
	}
	/* The partition field has five bits, so BC6H reaches only the first 32 shapes of the table. */
	const uint8_t *shape = m->regions == 2 ? rdds_bc_partition2[field[12]] : NULL;
	unsigned ibits = m->regions == 2 ? 3 : 4;
	const uint8_t *weights = rdds_bc_weights(ibits);
	for (int i = 0; i < 16; i++) {
		unsigned anchor = shape ? shape[i] & 128 : i == 0;
		unsigned idx = rdds_bits_read(&bits, ibits - (anchor ? 1 : 0));
		unsigned s = shape ? shape[i] & 3 : 0;
		for (unsigned ch = 0; ch < 3; ch++) {
			int a = ep[2 * s][ch], b = ep[2 * s + 1][ch];
			/* The blend runs on the integer form of the half floats; conversion to float comes
			   last, so steps between endpoints are even in bit pattern, not in brightness. */
			int v = (a * (64 - weights[idx]) + b * weights[idx] + 32) >> 6;
			dst[i * 3 + ch] = rdds_half_to_float(rdds_bc6h_finish(v, is_signed));
		}
	}
}

void rdds_decode_block_bc7(const uint8_t *block, uint8_t *dst, int pitch)
{
	rdds_bcdec_bc7(block, dst, pitch);
}
