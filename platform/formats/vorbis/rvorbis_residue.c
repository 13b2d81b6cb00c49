/* Huffman symbol decoding and residue decoding (types 0, 1 and 2) into float
 * or F20 spectral buffers. */
#include "rvorbis_internal.h"

/* Turns packet bits into spectral values in two layers. Symbol decoding tries a table indexed by
   the low bits of acc and falls back on a full codeword search; a negative result means that no
   symbol could be read. Above it, one macro holds the residue algorithm and is expanded once for
   float and once for int32_t buffers. It clears the channels to decode, reads partition classes
   during the first of up to eight passes, and adds the vectors chosen by class and pass. The
   codebooks and residue settings in f must be complete beforehand, since they are only read here. */
static int vorb_codebook_decode_scalar_raw(rvorbis *f, Codebook *c)
{
	int i;

	/* The caller refills only below FAST_HUFFMAN_BITS, which is not enough for the longer
	   codewords that end up here, so acc is topped up again. */
	vorb_prep_huffman(f);
	/* A book with neither table has no codeword to compare with, so it yields no symbol and
	   consumes no bits. */
	if (!c->codewords && !c->sorted_codewords)
		return -1;
	/* Books of up to 8 entries are scanned in order when codewords exist. A 6-entry book with both
	   tables takes the scan below, while one with only sorted codewords takes the search whatever
	   its size. */
	if (c->sorted_codewords && (c->entries > 8 || !c->codewords))
	{
		/* binary search over the codewords with their first bit in bit 31 */
		int x = vorb_sorted_search(c, vorb_bit_reverse(f->acc)), len;
		/* The search yields a position in sorted order. A dense book keeps its lengths by entry
		   number, so the position is translated first; a sparse book keeps them in sorted order,
		   and the position itself is the symbol. */
		if (!c->sparse)
			x = c->sorted_values[x];
		len = c->codeword_lengths[x];
		/* Near the end of a packet the bits of acc above valid_bits are zero and can complete a
		   codeword that was never fully sent. With 3 bits left, a match of length 5 is therefore
		   refused. */
		if (f->valid_bits >= len)
		{
			/* Shifting a 32-bit value by 32 is undefined in C, so a codeword of full width clears
			   acc instead. */
			f->acc = len >= 32 ? 0 : f->acc >> len;
			f->valid_bits -= len;
			return x;
		}
		f->valid_bits = 0;
		return -1;
	}
	for (i = 0; i < (int)c->entries; ++i)
	{
		int len = c->codeword_lengths[i];
		uint32_t mask;
		/* The marker is not a length, so such entries are passed over before a mask is built from
		   it. */
		if (len == NO_CODE)
			continue;
		/* The mask keeps the low len bits, where the next codeword lies: a length of 5 gives 0x1f.
		   A length of 32 needs its own case because of the shift. */
		mask = len >= 32 ? 0xffffffffu : (1u << len) - 1;
		/* These codewords are stored with their first bit lowest, the same order as acc, so no bit
		   reversal is needed as it is for the sorted search. */
		if (c->codewords[i] == (f->acc & mask))
		{
			if (f->valid_bits >= len)
			{
				f->acc = len >= 32 ? 0 : f->acc >> len;
				f->valid_bits -= len;
				return i;
			}
			/* A match that needs more bits than remain ends the symbol without setting an error
			   here; vorb_partition_failed later decides whether it was one. */
			f->valid_bits = 0;
			return -1;
		}
	}
	/* No entry matches the bits at hand, so this path records an error itself, and the buffered
	   bits are dropped. */
	vorb_set_error(f, RVORBIS_E_INVALID_STREAM);
	f->valid_bits = 0;
	return -1;
}

int vorb_codebook_decode_scalar(rvorbis *f, Codebook *c)
{
	int i;
	/* Refilling only when the table index might lack bits keeps the common case short. At the end
	   of a packet fewer bits may still remain, which the check after the lookup handles. */
	if (f->valid_bits < FAST_HUFFMAN_BITS)
		vorb_prep_huffman(f);
	/* A negative table value means that these low bits do not settle the symbol, and the full
	   search takes over with acc untouched. */
	i = c->fast_huffman[f->acc & (FAST_HUFFMAN_SIZE - 1)];
	if (i >= 0)
	{
		int n = c->codeword_lengths[i];
		f->acc >>= n;
		f->valid_bits -= n;
		/* The length is subtracted first and tested afterwards: 2 valid bits and a codeword of 4
		   give -2, so the symbol is refused. The count goes back to 0 because a negative one would
		   stop vorb_prep_huffman from refilling. */
		if (f->valid_bits < 0)
		{
			f->valid_bits = 0;
			return -1;
		}
		return i;
	}
	return vorb_codebook_decode_scalar_raw(f, c);
}

/* Used where an entry number is needed, as for the classbook, whose result indexes classdata.
   Vector decoding calls the scalar decoder directly, because vorb_vector_row does its own mapping. */
int vorb_decode_entry(rvorbis *f, Codebook *c)
{
	int z = vorb_codebook_decode_scalar(f, c);
	/* For a sparse book the scalar decoder returns a sorted position, and this table holds the
	   entry number for it. */
	if (c->sparse)
		z = c->sorted_values[z];
	return z;
}

/* the row of a VQ symbol in the codebook's value table */
static int vorb_vector_row(const Codebook *c, int symbol)
{
	/* a sparse table expanded at setup is in sorted order; a lookup type 2
	 * table read as such is in entry order */
	if (c->sparse && !c->rows_sorted)
		return c->sorted_values[symbol];
	/* The symbol already names the row here. If a sparse symbol 2 stands for entry 9, a table in
	   sorted order is read at row 2, and one in entry order at row 9 through the branch above. */
	return symbol;
}

/* Records why a partition stopped: an undecodable symbol inside the packet
 * is an error, running out of bits at its end is not. */
static void vorb_partition_failed(rvorbis *f)
{
	/* The packet is used up only when its last segment has been reached and no byte of it is left.
	   In that case the partition stops quietly, and the values added so far stay in the buffers. */
	if (f->bytes_in_seg > 0 || !f->last_seg)
		vorb_set_error(f, RVORBIS_E_INVALID_STREAM);
}

/* One classbook symbol supplies classes for classwords partitions; they are read in pass 0 and
   kept in part_classdata, because later passes carry no class symbols. Type 2 treats the channels
   as one interleaved vector, so its size is n * ch: with n = 128, ch = 2, begin 0, end 400 and
   part_size 32, the end is cut to 256 and 8 partitions remain. Partition 3 starts at z = 96, which
   is channel 0, place 48. The early return comes before the allocation, and every later exit
   passes through done, so the temporary block is released. */
#define RESIDUE_BODY(SAMPLE, TABLE, ADD)                                              \
	Residue *r = f->residue_config + rn;                                            \
	int rtype = f->residue_types[rn];                                                \
	int c = r->classbook;                                                            \
	int classwords = f->codebooks[c].dimensions;                                      \
	uint32_t actual_size = rtype == 2 ? (uint32_t)n * (uint32_t)ch : (uint32_t)n;    \
	uint32_t limit_r_begin = r->begin < actual_size ? r->begin : actual_size;        \
	uint32_t limit_r_end = r->end < actual_size ? r->end : actual_size;              \
	int n_read = (int)(limit_r_end - limit_r_begin);                                 \
	int part_read = (int)((uint32_t)n_read / r->part_size);                          \
	int temp_size = ch * (int)(sizeof(void *) + sizeof(uint8_t *) * (size_t)part_read); \
	uint8_t ***part_classdata;                                                        \
	int i, j, pass;                                                                  \
	                                                                                 \
	for (i = 0; i < ch; ++i)                                                         \
		if (!do_not_decode[i])                                                       \
			memset(buffers[i], 0, sizeof(SAMPLE) * (size_t)n);                       \
	if (rtype == 2 && ch != 1)                                                       \
	{                                                                                \
		for (j = 0; j < ch; ++j)                                                     \
			if (!do_not_decode[j])                                                   \
				break;                                                               \
		if (j == ch)                                                                 \
			return;                                                                  \
	}                                                                                \
	part_classdata = (uint8_t ***)vorb_temp_alloc(f, temp_size);                     \
	for (i = 0; i < ch; ++i)                                                         \
		part_classdata[i] = (uint8_t **)((char *)part_classdata + sizeof(void *) * (size_t)ch \
			+ (size_t)i * sizeof(uint8_t *) * (size_t)part_read);                     \
	                                                                                 \
	for (pass = 0; pass < 8; ++pass)                                                 \
	{                                                                                \
		int pcount = 0, class_set = 0;                                               \
		if (rtype == 2 && ch != 1)                                                   \
		{                                                                            \
			while (pcount < part_read)                                               \
			{                                                                        \
				if (pass == 0)                                                       \
				{                                                                    \
					Codebook *cb = f->codebooks + r->classbook;                      \
					int q = vorb_decode_entry(f, cb);                                \
					if (q < 0)                                                       \
						goto done;                                                   \
					part_classdata[0][class_set] = r->classdata[q];                  \
				}                                                                    \
				for (i = 0; i < classwords && pcount < part_read; ++i, ++pcount)     \
				{                                                                    \
					int cls = part_classdata[0][class_set][i];                       \
					int b = r->residue_books[cls][pass];                             \
					if (b >= 0)                                                      \
					{                                                                \
						Codebook *book = f->codebooks + b;                           \
						uint32_t z = r->begin + (uint32_t)pcount * r->part_size;     \
						uint32_t end = z + r->part_size;                             \
						if (!book->multiplicands)                                     \
						{                                                            \
							vorb_set_error(f, RVORBIS_E_INVALID_STREAM);             \
							goto done;                                               \
						}                                                            \
						/* the channel and the place in it follow z along */     \
						uint32_t chan = z % (uint32_t)ch, at = z / (uint32_t)ch;    \
						if (end > actual_size)                                       \
							end = actual_size;                                       \
						while (z < end)                                              \
						{                                                            \
							int sym = vorb_codebook_decode_scalar(f, book);          \
							const TABLE *v;                                           \
							uint32_t k, dims = book->dimensions;                      \
							if (sym < 0)                                             \
							{                                                        \
								vorb_partition_failed(f);                            \
								goto done;                                           \
							}                                                        \
							v = VALUES(book) + (size_t)vorb_vector_row(book, sym) * dims; \
							if (dims > end - z)                                       \
								dims = end - z;                                       \
							for (k = 0; k < dims; ++k, ++z)                           \
							{                                                        \
								if (!do_not_decode[chan])                             \
									ADD(buffers[chan][at], v[k]);                     \
								if (++chan == (uint32_t)ch)                           \
								{                                                    \
									chan = 0;                                        \
									++at;                                            \
								}                                                    \
							}                                                        \
						}                                                            \
					}                                                                \
				}                                                                    \
				++class_set;                                                         \
			}                                                                        \
			continue;                                                                \
		}                                                                            \
		while (pcount < part_read)                                                   \
		{                                                                            \
			if (pass == 0)                                                           \
			{                                                                        \
				for (j = 0; j < ch; ++j)                                             \
				{                                                                    \
					if (!do_not_decode[j])                                           \
					{                                                                \
						Codebook *cb = f->codebooks + r->classbook;                  \
						int q = vorb_decode_entry(f, cb);                            \
						if (q < 0)                                                   \
							goto done;                                               \
						part_classdata[j][class_set] = r->classdata[q];              \
					}                                                                \
				}                                                                    \
			}                                                                        \
			for (i = 0; i < classwords && pcount < part_read; ++i, ++pcount)         \
			{                                                                        \
				for (j = 0; j < ch; ++j)                                             \
				{                                                                    \
					int cls, b;                                                      \
					if (do_not_decode[j])                                            \
						continue;                                                    \
					cls = part_classdata[j][class_set][i];                           \
					b = r->residue_books[cls][pass];                                 \
					if (b >= 0)                                                      \
					{                                                                \
						Codebook *book = f->codebooks + b;                           \
						SAMPLE *target = buffers[j];                                 \
						uint32_t offset = r->begin + (uint32_t)pcount * r->part_size; \
						uint32_t dims = book->dimensions;                             \
						if (!book->multiplicands)                                     \
						{                                                            \
							vorb_set_error(f, RVORBIS_E_INVALID_STREAM);             \
							goto done;                                               \
						}                                                            \
						if (rtype == 0)                                              \
						{                                                            \
							uint32_t step = r->part_size / dims;                      \
							for (uint32_t k = 0; k < step; ++k)                       \
							{                                                        \
								int sym = vorb_codebook_decode_scalar(f, book);      \
								const TABLE *v;                                       \
								if (sym < 0)                                         \
								{                                                    \
									vorb_partition_failed(f);                        \
									goto done;                                       \
								}                                                    \
								v = VALUES(book) + (size_t)vorb_vector_row(book, sym) * dims; \
								for (uint32_t d = 0; d < dims; ++d)                   \
									ADD(target[offset + k + d * step], v[d]);         \
							}                                                        \
						}                                                            \
						else                                                         \
						{                                                            \
							uint32_t z = offset, end = offset + r->part_size;         \
							while (z < end)                                          \
							{                                                        \
								int sym = vorb_codebook_decode_scalar(f, book);      \
								const TABLE *v;                                       \
								uint32_t k, dd = dims;                                \
								if (sym < 0)                                         \
								{                                                    \
									vorb_partition_failed(f);                        \
									goto done;                                       \
								}                                                    \
								v = VALUES(book) + (size_t)vorb_vector_row(book, sym) * dims; \
								if (dd > end - z)                                     \
									dd = end - z;                                     \
								for (k = 0; k < dd; ++k, ++z)                         \
									ADD(target[z], v[k]);                             \
							}                                                        \
						}                                                            \
					}                                                                \
				}                                                                    \
			}                                                                        \
			++class_set;                                                             \
		}                                                                            \
	}                                                                                \
done:                                                                                \
	vorb_temp_free(f, temp_size);

#define ADD_FLOAT(dst, v) ((dst) += (v))
/* The sum is formed in 64 bits, so it cannot overflow before vorb_sat32 sees it: 2147483000 + 1000
   is 2147484000, above the int32_t maximum of 2147483647. The macro names dst twice, so its
   argument must have no side effects. */
#define ADD_SAT(dst, v) ((dst) = vorb_sat32((int64_t)(dst) + (v)))

/* A channel flagged in do_not_decode is neither cleared nor written. In interleaved type 2 its
   values are still decoded and then dropped, since they share vectors with the other channels; if
   all channels are flagged, nothing is read. For the other types a flagged channel has no symbols
   in the packet, so none are read for it. When a class symbol cannot be read, decoding ends and
   what was already added is kept. */
void vorb_decode_residue(rvorbis *f, float **buffers, int ch, int n, int rn, uint8_t *do_not_decode)
{
/* VALUES is resolved where RESIDUE_BODY is expanded, not where it is defined, so it has to be set
   before the expansion and removed afterwards to let the next function choose another table. */
#define VALUES(book) ((book)->multiplicands)
	/* Type 0 spreads each vector over the partition and type 1 writes it in one run. With
	   part_size 32 and 4 dimensions, step is 8: the second vector goes to places 1, 9, 17 and 25
	   in type 0, but to 4 through 7 in type 1. Type 2 with a single channel has nothing to
	   interleave and takes the type 1 path. */
	RESIDUE_BODY(float, float, ADD_FLOAT)
#undef VALUES
}

/* Takes the same path through the packet as the float version and consumes the same symbols; only
   the sample type, the value table and the addition differ. A change to the bitstream logic
   belongs in RESIDUE_BODY, where it reaches both. */
void vorb_decode_residue_q(rvorbis *f, int32_t **buffers, int ch, int n, int rn, uint8_t *do_not_decode)
{
#define VALUES(book) ((book)->multiplicands_q)
	/* Buffers are cleared once, before the first pass, and each pass adds to the result of the
	   earlier ones. Saturation therefore applies after every single addition and not just to the
	   final sum. */
	RESIDUE_BODY(int32_t, int32_t, ADD_SAT)
#undef VALUES
}
