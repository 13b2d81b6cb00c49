/* Vorbis identification and setup headers: codebooks with their Huffman
 * tables and value tables, floors, residues, mappings and modes, the decode
 * buffers, the memory policy (heap or caller arena) and the teardown. */
#include "rvorbis_internal.h"

#include <math.h>
#include <stdlib.h>

/* allocations are rounded so that records holding pointers stay aligned */
#define VORB_ALIGN (sizeof(void *) > 4 ? sizeof(void *) : 4)

/* Rounds up to the next multiple of VORB_ALIGN; the mask works because that is a power of two.
   With 8-byte pointers 13 becomes 16, 16 stays 16 and 0 stays 0. */
static size_t vorb_round(size_t sz)
{
	return (sz + VORB_ALIGN - 1) & ~(VORB_ALIGN - 1);
}

/* Takes memory that lives as long as the decoder, always zeroed. With a caller arena it grows
   upward from setup_offset while temporary blocks grow downward from temp_offset, and the request
   fails when the two would cross. On the heap a zero size yields NULL, which callers read as out
   of memory, so they avoid asking for nothing. */
void *vorb_setup_malloc(rvorbis *f, size_t sz)
{
	void *p;
	sz = vorb_round(sz);
	/* The size is tested alone first so that the sum in the second test cannot wrap around. */
	if (sz > RVORBIS_SETUP_MEMORY_CAP || f->setup_memory_required + sz > RVORBIS_SETUP_MEMORY_CAP)
	{
		/* Pushing the counter past the cap makes every later call fail here too, even a smaller
		   one. */
		f->setup_memory_required = RVORBIS_SETUP_MEMORY_CAP + 1;
		return NULL;
	}
	f->setup_memory_required += (unsigned)sz;
	if (f->alloc.alloc_buffer)
	{
		if ((size_t)f->setup_offset + sz > (size_t)f->temp_offset)
			return NULL;
		p = f->alloc.alloc_buffer + f->setup_offset;
		f->setup_offset += (int)sz;
		/* Zeroing matches calloc on the heap path, so the parsers see the same initial state under
		   both memory policies. */
		memset(p, 0, sz);
		return p;
	}
	return sz ? calloc(1, sz) : NULL;
}

/* Takes short-lived setup memory: from the top of the arena downward, or from malloc. The contents
   are not cleared and the block is not counted in setup_memory_required. */
static void *vorb_setup_temp_malloc(rvorbis *f, size_t sz)
{
	sz = vorb_round(sz);
	if (sz > RVORBIS_SETUP_MEMORY_CAP)
		return NULL;
	if (f->alloc.alloc_buffer)
	{
		/* The first test keeps the subtraction in the second from wrapping below zero. */
		if ((size_t)f->temp_offset < sz || (size_t)f->temp_offset - sz < (size_t)f->setup_offset)
			return NULL;
		f->temp_offset -= (int)sz;
		return f->alloc.alloc_buffer + f->temp_offset;
	}
	/* A zero size still asks for one byte, so NULL means failure and nothing else. */
	return malloc(sz ? sz : 1);
}

/* In the arena this only moves temp_offset back up, so the size must be the one that was requested
   and blocks are given back newest first. */
static void vorb_setup_temp_free(rvorbis *f, void *p, size_t sz)
{
	/* A failed or skipped allocation never moved temp_offset, so a null pointer must not move it
	   back. */
	if (!p)
		return;
	if (f->alloc.alloc_buffer)
	{
		f->temp_offset += (int)vorb_round(sz);
		return;
	}
	free(p);
}

/* Decode-time scratch, handed out as a stack from the arena top or from the scratch block. There
   is no failure return: the room was worked out at the end of vorb_start_decoder_setup, and the
   asserts only confirm that callers stay within it. */
void *vorb_temp_alloc(rvorbis *f, int size)
{
	size_t sz = vorb_round((size_t)size);
	void *p;
	if (f->alloc.alloc_buffer)
	{
		assert((size_t)f->temp_offset >= sz + (size_t)f->setup_offset);
		f->temp_offset -= (int)sz;
		return f->alloc.alloc_buffer + f->temp_offset;
	}
	assert((size_t)f->scratch_top + sz <= vorb_round(f->temp_memory_required));
	p = f->scratch + f->scratch_top;
	f->scratch_top += (int)sz;
	return p;
}

/* Pops by size alone, so calls must mirror vorb_temp_alloc in reverse order and with the same
   sizes. */
void vorb_temp_free(rvorbis *f, int size)
{
	size_t sz = vorb_round((size_t)size);
	if (f->alloc.alloc_buffer)
		f->temp_offset += (int)sz;
	else
		f->scratch_top -= (int)sz;
}

/* Orders (x, index) pairs by x only; the index is carried along so that the caller can recover the
   original positions. */
static int vorb_point_compare(const void *p, const void *q)
{
	const uint16_t *a = (const uint16_t *)p, *b = (const uint16_t *)q;
	return a[0] < b[0] ? -1 : a[0] > b[0];
}

/* Compares rather than subtracts, since the difference of two 32-bit unsigned values does not fit
   the int result. */
static int vorb_uint32_compare(const void *p, const void *q)
{
	uint32_t x = *(const uint32_t *)p, y = *(const uint32_t *)q;
	return x < y ? -1 : x > y;
}

/* Unpacks the Vorbis float: 21 bits of mantissa, 10 bits of exponent with a bias of 788, and a
   sign bit on top. For example 0x62800001 has mantissa 1 and exponent 788, which gives 1 * 2^0 =
   1.0. */
static float vorb_float32_unpack(uint32_t x)
{
	uint32_t mantissa = x & 0x1fffff;
	uint32_t sign = x & 0x80000000u;
	uint32_t exp = (x & 0x7fe00000u) >> 21;
	double res = sign ? -(double)mantissa : (double)mantissa;
	return (float)ldexp(res, (int)exp - 788);
}

/* Converts to fixed point with the given number of fraction bits. NaN becomes 0 and out-of-range
   values saturate. With bits = 0, 2.5 gives 3 and -2.5 gives -3; with bits = 20, 1.5 gives
   1572864. */
int32_t vorb_to_fixed(double x, int bits)
{
	double v = x * (double)(1ull << bits), t;
	if (!(v == v))
		return 0;
	/* half away from zero: the conversion's truncation is the floor of
	 * v + 0.5 above zero and the ceiling of v - 0.5 below it */
	if (v >= 0)
	{
		t = v + 0.5;
		return t >= 2147483647.0 ? INT32_MAX : (int32_t)t;
	}
	t = v - 0.5;
	return t <= -2147483648.0 ? INT32_MIN : (int32_t)t;
}

/* Stores one assigned code. A dense book is indexed by symbol and already holds its lengths; a
   sparse book is packed by count, so length and symbol have to be recorded beside the code. values
   is touched only for a sparse book and may be NULL otherwise. */
static void vorb_add_entry(Codebook *c, uint32_t huff_code, int symbol, int count, int len,
	uint32_t *values)
{
	if (!c->sparse)
		c->codewords[symbol] = huff_code;
	else
	{
		c->codewords[count] = huff_code;
		c->codeword_lengths[count] = (uint8_t)len;
		values[count] = (uint32_t)symbol;
	}
}

/* Canonical codeword assignment; 0 for an over-full tree. */
static int vorb_compute_codewords(Codebook *c, const uint8_t *len, uint32_t n, uint32_t *values)
{
	/* available[z] is the free tree node at depth z, written as a code aligned to the top bit,
	   with 0 for none. Zero can serve as the empty mark because the all-zero code goes to the
	   first used entry. */
	uint32_t available[33];
	uint32_t i, k;
	int m = 0;

	memset(available, 0, sizeof(available));
	for (k = 0; k < n; ++k)
		if (len[k] < NO_CODE)
			break;
	/* A book without any used entry is accepted and simply gets no codes. */
	if (k == n)
	{
		assert(c->sorted_entries == 0);
		return 1;
	}
	/* The first used entry takes the all-zero code, which leaves one free sibling at each depth
	   down to its own. A length of 2 leaves 0x80000000 at depth 1 and 0x40000000 at depth 2. */
	vorb_add_entry(c, 0, (int)k, m++, len[k], values);
	for (i = 1; i <= len[k]; ++i)
		available[i] = 1u << (32 - i);
	for (i = k + 1; i < n; ++i)
	{
		uint32_t res;
		int z = len[i], y;
		if (z == NO_CODE)
			continue;
		/* Picks the deepest free node that is not below the wanted length. Lengths 2, 1, 3, 3 give
		   the codes 00, 1, 010, 011: the first 3 finds depth 3 empty and splits the node 01 at
		   depth 2. */
		while (z > 0 && !available[z])
			--z;
		if (z == 0)
			return 0;
		res = available[z];
		available[z] = 0;
		vorb_add_entry(c, vorb_bit_reverse(res), (int)i, m++, len[i], values);
		/* Splitting a node higher than needed leaves one free sibling at each depth passed on the
		   way down. These slots must be empty, since the search above started at the wanted length
		   and skipped only empty ones. */
		for (y = len[i]; y > z; --y)
		{
			if (available[y] != 0)
				return 0;
			available[y] = res + (1u << (32 - y));
		}
	}
	return 1;
}

/* Decides which codes need the sorted search. A dense book leaves its short codes to the fast
   table; a sparse book has every used code sorted, because its values and lengths are indexed by
   sorted position. */
static int vorb_include_in_sort(const Codebook *c, uint8_t len)
{
	if (c->sparse)
		return 1;
	if (len == NO_CODE)
		return 0;
	return len > FAST_HUFFMAN_BITS;
}

/* Builds the table for searching long codes. Codewords are stored with their first bit lowest, so
   they are reversed here to make numeric order equal to bit-string order, then each code is looked
   up again to attach its symbol. */
static int vorb_compute_sorted_huffman(Codebook *c, const uint8_t *lengths, const uint32_t *values)
{
	int i, len;

	if (!c->sparse)
	{
		int k = 0;
		for (i = 0; i < (int)c->entries; ++i)
			if (vorb_include_in_sort(c, lengths[i]))
				c->sorted_codewords[k++] = vorb_bit_reverse(c->codewords[i]);
		assert(k == c->sorted_entries);
	}
	else
		for (i = 0; i < c->sorted_entries; ++i)
			c->sorted_codewords[i] = vorb_bit_reverse(c->codewords[i]);
	qsort(c->sorted_codewords, (size_t)c->sorted_entries, sizeof(uint32_t), vorb_uint32_compare);
	/* The extra slot past the last code holds the highest 32-bit value as an end mark, which is
	   why the array is allocated one entry larger. */
	c->sorted_codewords[c->sorted_entries] = 0xffffffffu;

	len = c->sparse ? c->sorted_entries : (int)c->entries;
	for (i = 0; i < len; ++i)
	{
		/* The length comes from the caller's list by symbol and not from codeword_lengths, because
		   for a sparse book the loop overwrites that array as it goes. */
		uint8_t huff_len = c->sparse ? lengths[values[i]] : lengths[i];
		if (vorb_include_in_sort(c, huff_len))
		{
			uint32_t code = vorb_bit_reverse(c->codewords[i]);
			int x = vorb_sorted_search(c, code);
			if (c->sorted_codewords[x] != code)
				return 0;
			if (c->sparse)
			{
				c->sorted_values[x] = (int)values[i];
				/* Moves the lengths from assignment order to sorted order, so that they line up
				   with sorted_values. */
				c->codeword_lengths[x] = huff_len;
			}
			else
				c->sorted_values[x] = i;
		}
	}
	return 1;
}

/* Fills the table that resolves short codes in one lookup on the next FAST_HUFFMAN_BITS bits. An
   entry is the symbol for a dense book and the sorted position for a sparse one; -1 marks a prefix
   with no short code. */
static void vorb_compute_accelerated_huffman(Codebook *c)
{
	int i, len;
	memset(c->fast_huffman, 0xff, sizeof(c->fast_huffman));
	len = c->sparse ? c->sorted_entries : (int)c->entries;
	/* Table entries are int16_t, so higher indexes cannot be represented and are left out. */
	if (len > 32767)
		len = 32767;
	for (i = 0; i < len; ++i)
	{
		if (c->codeword_lengths[i] <= FAST_HUFFMAN_BITS)
		{
			/* The codewords of a sparse book have already been released at this point, so the code
			   is recovered by reversing its sorted form. */
			uint32_t z = c->sparse ? vorb_bit_reverse(c->sorted_codewords[i]) : c->codewords[i];
			while (z < FAST_HUFFMAN_SIZE)
			{
				c->fast_huffman[z] = (int16_t)i;
				/* The bits above the code belong to whatever follows it, so every index with these
				   low bits gets the entry. A 3-bit code of 5 fills 5, 13, 21 and so on. */
				z += 1u << c->codeword_lengths[i];
			}
		}
	}
}

/* the largest r with r^dim <= entries; 0 when the float estimate is off */
static uint32_t vorb_lookup1_values(uint32_t entries, int dim)
{
	/* The logarithm can land just under a whole number, so the floor is corrected upward once and
	   then checked from both sides. For 81 entries and 4 dimensions an estimate of 2 is raised to
	   3, as 3^4 = 81 still fits and 4^4 = 256 does not. */
	float r = floorf(expf(logf((float)entries) / (float)dim));
	if (floorf(powf(r + 1, (float)dim)) <= (float)entries)
		r += 1;
	if (powf(r + 1, (float)dim) <= (float)entries)
		return 0;
	if (floorf(powf(r, (float)dim)) > (float)entries)
		return 0;
	return (uint32_t)r;
}

/* Reads the value table and leaves it as ready-made rows, in float and in fixed point. Type 1
   stores one short list shared by all dimensions, type 2 a value for each dimension of each entry.
   For a sparse type 1 book sorted_values must already be filled, as it tells which entry each row
   belongs to. */
static int vorb_parse_lookup(rvorbis *f, Codebook *c)
{
	uint16_t *mults;
	uint32_t j, n;
	int ok = 0;

	c->lookup_type = (uint8_t)vorb_get_bits(f, 4);
	if (c->lookup_type > 2)
		return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	if (c->lookup_type == 0)
		return 1;
	c->minimum_value = vorb_float32_unpack(vorb_get_bits(f, 32));
	c->delta_value = vorb_float32_unpack(vorb_get_bits(f, 32));
	c->value_bits = (uint8_t)(vorb_get_bits(f, 4) + 1);
	c->sequence_p = (uint8_t)vorb_get_bits(f, 1);
	if (c->lookup_type == 1)
		c->lookup_values = vorb_lookup1_values(c->entries, c->dimensions);
	else
		c->lookup_values = c->entries * c->dimensions;
	if (c->lookup_values == 0)
		return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	/* The size limit checked in vorb_parse_codebook keeps entries * dimensions below 2^24, so
	   neither lookup_values nor this size can overflow. */
	mults = (uint16_t *)vorb_setup_temp_malloc(f, sizeof(uint16_t) * c->lookup_values);
	if (!mults)
		return vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
	for (j = 0; j < c->lookup_values; ++j)
	{
		mults[j] = (uint16_t)vorb_get_bits(f, c->value_bits);
		/* A negative valid_bits means the packet has run out; testing per value ends a truncated
		   table at once. */
		if (f->valid_bits < 0)
		{
			vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
			goto done;
		}
	}

	if (c->lookup_type == 1)
	{
		/* expanded once here so that decoding needs no division */
		n = c->sparse ? (uint32_t)c->sorted_entries : c->entries;
		/* With no used entries there are no rows, and a zero-size request would look like a lack
		   of memory. The book keeps lookup_type 1 and a null multiplicands. */
		if (c->sparse && c->sorted_entries == 0)
		{
			ok = 1;
			goto done;
		}
		c->multiplicands = (float *)vorb_setup_malloc(f, sizeof(float) * (size_t)n * c->dimensions);
		if (!c->multiplicands)
		{
			vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
			goto done;
		}
		/* Row j belongs to entry j in a dense book and to the entry at sorted position j in a
		   sparse one. With lookup_values 3, entry 5 has the digits 2 and 1, so its row is built
		   from mults[2] and mults[1]. */
		for (j = 0; j < n; ++j)
		{
			/* the digits of z in base lookup_values, lowest first: z / div
			 * is the rest left by the digits before */
			uint32_t rest = c->sparse ? (uint32_t)c->sorted_values[j] : j;
			uint32_t div = 1;
			for (uint32_t k = 0; k < c->dimensions; ++k)
			{
				uint32_t off;
				/* div follows the place value only for this overflow test; the digits themselves
				   come from rest. */
				if (div == 0)
				{
					vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
					goto done;
				}
				off = rest % c->lookup_values;
				rest /= c->lookup_values;
				c->multiplicands[j * c->dimensions + k] = c->minimum_value + mults[off] * c->delta_value;
				div *= c->lookup_values;
			}
		}
		/* The expanded table now has the layout of type 2. rows_sorted records whether the rows go
		   by sorted position instead of entry number. */
		c->lookup_type = 2;
		c->rows_sorted = c->sparse;
		n *= c->dimensions;
	}
	else
	{
		n = c->lookup_values;
		c->multiplicands = (float *)vorb_setup_malloc(f, sizeof(float) * n);
		if (!c->multiplicands)
		{
			vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
			goto done;
		}
		for (j = 0; j < n; ++j)
			c->multiplicands[j] = c->minimum_value + mults[j] * c->delta_value;
	}
	/* In a sequential book each value is relative to the one before it in the same row. Summing
	   them here turns a row 1, 2, 3 into 1, 3, 6, and clearing the flag keeps the sums from being
	   applied twice. */
	if (c->sequence_p)
	{
		for (j = 0; j < n; ++j)
			if (j % c->dimensions)
				c->multiplicands[j] = c->multiplicands[j] + c->multiplicands[j - 1];
		c->sequence_p = 0;
	}
	c->multiplicands_q = (int32_t *)vorb_setup_malloc(f, sizeof(int32_t) * n);
	if (!c->multiplicands_q)
	{
		vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
		goto done;
	}
	/* Made after the running sums so that both tables describe the same values; 20 fraction bits
	   turn 0.5 into 524288. */
	for (j = 0; j < n; ++j)
		c->multiplicands_q[j] = vorb_to_fixed((double)c->multiplicands[j], 20);
	ok = 1;
done:
	vorb_setup_temp_free(f, mults, sizeof(uint16_t) * c->lookup_values);
	return ok;
}

/* Parses one codebook in dependent steps: lengths, codewords, sorted table, fast table, value
   table. On failure it returns 0 and gives back only temporary blocks; permanent ones stay in the
   record for vorb_deinit. */
static int vorb_parse_codebook(rvorbis *f, Codebook *c)
{
	uint8_t *lengths = NULL;
	uint32_t *values = NULL;
	uint32_t j, total = 0;
	int ordered, ok = 0;

	if (vorb_get_bits(f, 8) != 0x42 || vorb_get_bits(f, 8) != 0x43 || vorb_get_bits(f, 8) != 0x56)
		return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	c->dimensions = (uint16_t)vorb_get_bits(f, 16);
	c->entries = vorb_get_bits(f, 24);
	/* The bit widths of both counts may add up to 24 at most, which bounds every table size
	   derived from their product. */
	if (c->dimensions == 0 || c->entries == 0 || f->valid_bits < 0
			|| vorb_ilog(c->dimensions) + vorb_ilog((int32_t)c->entries) > 24)
		return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	ordered = (int)vorb_get_bits(f, 1);
	/* An ordered book has no sparse flag in the stream, so no bit may be read for it. */
	c->sparse = ordered ? 0 : (uint8_t)vorb_get_bits(f, 1);

	/* A sparse book needs the full length list only while parsing, so it goes to temporary memory.
	   For a dense book lengths is the same block as c->codeword_lengths and must not be freed
	   separately. */
	if (c->sparse)
		lengths = (uint8_t *)vorb_setup_temp_malloc(f, c->entries);
	else
		lengths = c->codeword_lengths = (uint8_t *)vorb_setup_malloc(f, c->entries);
	if (!lengths)
		return vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);

	if (ordered)
	{
		uint32_t current_entry = 0;
		uint32_t current_length = vorb_get_bits(f, 5) + 1;
		while (current_entry < c->entries)
		{
			/* Each round reads how many entries share the current length, in just enough bits for
			   the entries left. With 4 entries starting at length 1, runs of 1, 1 and 2 give the
			   lengths 1, 2, 3, 3. A run may be empty; the limit of 32 on the length still ends the
			   loop. */
			uint32_t limit = c->entries - current_entry;
			uint32_t n = vorb_get_bits(f, vorb_ilog((int32_t)limit));
			if (current_length > 32 || n > limit || f->valid_bits < 0)
			{
				vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
				goto fail;
			}
			memset(lengths + current_entry, (int)current_length, n);
			current_entry += n;
			++current_length;
		}
	}
	else
	{
		for (j = 0; j < c->entries; ++j)
		{
			int present = c->sparse ? (int)vorb_get_bits(f, 1) : 1;
			if (present)
			{
				lengths[j] = (uint8_t)(vorb_get_bits(f, 5) + 1);
				++total;
			}
			else
				lengths[j] = NO_CODE;
			if (f->valid_bits < 0)
			{
				vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
				goto fail;
			}
		}
	}

	/* A quarter of the entries in use is enough to drop the sparse form: of 100 entries, 25 used
	   ones make the book dense. */
	if (c->sparse && total >= c->entries >> 2)
	{
		/* dense enough: kept as a plain codebook */
		if (c->entries > f->setup_temp_memory_required)
			f->setup_temp_memory_required = c->entries;
		c->codeword_lengths = (uint8_t *)vorb_setup_malloc(f, c->entries);
		if (!c->codeword_lengths)
		{
			vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
			goto fail;
		}
		memcpy(c->codeword_lengths, lengths, c->entries);
		/* The temporary list is released before sparse is cleared, because the failure path frees
		   it only while that flag is set. */
		vorb_setup_temp_free(f, lengths, c->entries);
		lengths = c->codeword_lengths;
		c->sparse = 0;
	}

	if (c->sparse)
		c->sorted_entries = (int)total;
	else
	{
		/* Counts the codes too long for the fast table. The rule must match vorb_include_in_sort,
		   whose own count is asserted against this one. */
		c->sorted_entries = 0;
		for (j = 0; j < c->entries; ++j)
			if (lengths[j] > FAST_HUFFMAN_BITS && lengths[j] != NO_CODE)
				++c->sorted_entries;
	}

	if (!c->sparse)
	{
		c->codewords = (uint32_t *)vorb_setup_malloc(f, sizeof(uint32_t) * c->entries);
		if (!c->codewords)
		{
			vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
			goto fail;
		}
	}
	else if (c->sorted_entries)
	{
		unsigned need;
		c->codeword_lengths = (uint8_t *)vorb_setup_malloc(f, (size_t)c->sorted_entries);
		if (!c->codeword_lengths)
		{
			vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
			goto fail;
		}
		/* Sparse codewords serve only to build the sorted table, so unlike those of a dense book
		   they are temporary. */
		c->codewords = (uint32_t *)vorb_setup_temp_malloc(f, sizeof(uint32_t) * (size_t)c->sorted_entries);
		if (!c->codewords)
		{
			vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
			goto fail;
		}
		values = (uint32_t *)vorb_setup_temp_malloc(f, sizeof(uint32_t) * (size_t)c->sorted_entries);
		if (!values)
		{
			vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
			goto fail;
		}
		/* The temporary blocks alive together are one length byte per entry plus two 32-bit words
		   per used entry. With 1000 entries and 100 in use that is 1000 + 8 * 100 = 1800 bytes. */
		need = c->entries + (unsigned)(sizeof(uint32_t) * 2) * (unsigned)c->sorted_entries;
		if (need > f->setup_temp_memory_required)
			f->setup_temp_memory_required = need;
	}

	if (!vorb_compute_codewords(c, lengths, c->entries, values))
	{
		vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
		goto fail;
	}

	if (c->sorted_entries)
	{
		c->sorted_codewords = (uint32_t *)vorb_setup_malloc(f, sizeof(uint32_t) * (size_t)(c->sorted_entries + 1));
		c->sorted_values = (int *)vorb_setup_malloc(f, sizeof(int) * (size_t)(c->sorted_entries + 1));
		/* the values start one entry into their block, which is freed from there */
		if (c->sorted_values)
			++c->sorted_values;
		/* Checked only after the pointer was advanced, so that vorb_deinit can step back by one
		   even if the other allocation failed. */
		if (!c->sorted_codewords || !c->sorted_values)
		{
			vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
			goto fail;
		}
		/* Position -1 is a real slot, so indexing with a search result of -1 yields the value -1. */
		c->sorted_values[-1] = -1;
		if (!vorb_compute_sorted_huffman(c, lengths, values))
		{
			vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
			goto fail;
		}
	}

	if (c->sparse)
	{
		/* Released newest first, and before the value table is parsed, so that its temporary block
		   can reuse the room. With no used entries the first two pointers are null and leave the
		   arena offset alone. */
		vorb_setup_temp_free(f, values, sizeof(uint32_t) * (size_t)c->sorted_entries);
		vorb_setup_temp_free(f, c->codewords, sizeof(uint32_t) * (size_t)c->sorted_entries);
		vorb_setup_temp_free(f, lengths, c->entries);
		values = NULL;
		lengths = NULL;
		/* The pointer is cleared because vorb_deinit frees whatever codewords holds. */
		c->codewords = NULL;
	}
	vorb_compute_accelerated_huffman(c);
	return vorb_parse_lookup(f, c);

fail:
	if (c->sparse)
	{
		vorb_setup_temp_free(f, values, sizeof(uint32_t) * (size_t)c->sorted_entries);
		vorb_setup_temp_free(f, c->codewords, sizeof(uint32_t) * (size_t)c->sorted_entries);
		c->codewords = NULL;
		vorb_setup_temp_free(f, lengths, c->entries);
	}
	return ok;
}

/* Reads a type 1 floor and prepares what decoding needs from its points: their order by x and the
   two neighbours of each. longest is raised to the largest point count seen so far. */
static int vorb_parse_floor1(rvorbis *f, Floor1 *g, int *longest)
{
	int j, k, max_class = -1;
	/* The largest possible floor has 31 partitions of 8 points plus the 2 end points, which is
	   exactly 250. The same bound lets point indexes fit in a byte. */
	uint16_t p[250][2];

	g->partitions = (uint8_t)vorb_get_bits(f, 5);
	for (j = 0; j < g->partitions; ++j)
	{
		g->partition_class_list[j] = (uint8_t)vorb_get_bits(f, 4);
		if (g->partition_class_list[j] > max_class)
			max_class = g->partition_class_list[j];
	}
	for (j = 0; j <= max_class; ++j)
	{
		g->class_dimensions[j] = (uint8_t)(vorb_get_bits(f, 3) + 1);
		g->class_subclasses[j] = (uint8_t)vorb_get_bits(f, 2);
		if (g->class_subclasses[j])
		{
			g->class_masterbooks[j] = (uint8_t)vorb_get_bits(f, 8);
			if (g->class_masterbooks[j] >= f->codebook_count)
				return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
		}
		for (k = 0; k < 1 << g->class_subclasses[j]; ++k)
		{
			/* The stream stores the book number plus one, so -1 stands for no book and passes the
			   range check. */
			g->subclass_books[j][k] = (int16_t)((int)vorb_get_bits(f, 8) - 1);
			if (g->subclass_books[j][k] >= f->codebook_count)
				return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
		}
	}
	g->floor1_multiplier = (uint8_t)(vorb_get_bits(f, 2) + 1);
	g->rangebits = (uint8_t)vorb_get_bits(f, 4);
	/* The first two points are the ends of the range and are not in the stream. rangebits is at
	   most 15, so the upper end is at most 32768 and fits. */
	g->Xlist[0] = 0;
	g->Xlist[1] = (uint16_t)(1 << g->rangebits);
	g->values = 2;
	for (j = 0; j < g->partitions; ++j)
	{
		int c = g->partition_class_list[j];
		for (k = 0; k < g->class_dimensions[c]; ++k)
			g->Xlist[g->values++] = (uint16_t)vorb_get_bits(f, g->rangebits);
	}
	if (f->valid_bits < 0)
		return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	for (j = 0; j < g->values; ++j)
	{
		p[j][0] = g->Xlist[j];
		p[j][1] = (uint16_t)j;
	}
	qsort(p, (size_t)g->values, sizeof(p[0]), vorb_point_compare);
	for (j = 0; j < g->values; ++j)
		g->sorted_order[j] = (uint8_t)p[j][1];
	for (j = 2; j < g->values; ++j)
	{
		/* Finds the closest points below and above among those that come earlier in the list. For
		   x values 0, 128, 64, 32 the last point gets index 0 below and index 2 above. The
		   starting bounds lie just outside the 16-bit range, so any real point beats them. */
		int low = 0, hi = 1, lx = -1, hx = 65536;
		for (k = 0; k < j; ++k)
		{
			if (g->Xlist[k] > lx && g->Xlist[k] < g->Xlist[j])
			{
				low = k;
				lx = g->Xlist[k];
			}
			if (g->Xlist[k] < hx && g->Xlist[k] > g->Xlist[j])
			{
				hi = k;
				hx = g->Xlist[k];
			}
		}
		g->neighbors[j][0] = (uint8_t)low;
		g->neighbors[j][1] = (uint8_t)hi;
	}
	if (g->values > *longest)
		*longest = g->values;
	return 1;
}

/* Reads one residue configuration. The channel count, the long block size and the codebooks must
   already be known, since the ranges are checked against them. */
static int vorb_parse_residue(rvorbis *f, Residue *r)
{
	uint8_t residue_cascade[64];
	int j, k;
	Codebook *cb;

	r->begin = vorb_get_bits(f, 24);
	r->end = vorb_get_bits(f, 24);
	/* Adding one means the partition size is never zero, which the later division by it relies on. */
	r->part_size = vorb_get_bits(f, 24) + 1;
	if (r->end < r->begin || r->end > (uint32_t)(f->channels * (f->blocksize_1 / 2)))
		return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	r->classifications = (uint8_t)(vorb_get_bits(f, 6) + 1);
	r->classbook = (uint8_t)vorb_get_bits(f, 8);
	if (r->classbook >= f->codebook_count)
		return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	/* Each class has an 8-bit mask with one bit per decoding pass; the upper 5 bits are present
	   only after a set flag. low 2 and high 1 give 10, so books follow for passes 1 and 3 and the
	   others are set to -1. */
	for (j = 0; j < r->classifications; ++j)
	{
		uint8_t high = 0;
		uint8_t low = (uint8_t)vorb_get_bits(f, 3);
		if (vorb_get_bits(f, 1))
			high = (uint8_t)vorb_get_bits(f, 5);
		residue_cascade[j] = (uint8_t)(high * 8 + low);
	}
	r->residue_books = (int16_t(*)[8])vorb_setup_malloc(f, sizeof(r->residue_books[0]) * r->classifications);
	if (!r->residue_books)
		return vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
	for (j = 0; j < r->classifications; ++j)
		for (k = 0; k < 8; ++k)
		{
			if (residue_cascade[j] & (1 << k))
			{
				r->residue_books[j][k] = (int16_t)vorb_get_bits(f, 8);
				if (r->residue_books[j][k] >= f->codebook_count)
					return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
			}
			else
				r->residue_books[j][k] = -1;
		}
	if (f->valid_bits < 0)
		return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);

	/* every classification word spelled out in base classifications */
	cb = &f->codebooks[r->classbook];
	r->classdata = (uint8_t **)vorb_setup_malloc(f, sizeof(*r->classdata) * cb->entries);
	if (!r->classdata)
		return vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
	for (uint32_t e = 0; e < cb->entries; ++e)
	{
		int classwords = cb->dimensions;
		uint32_t temp = e;
		/* The row table was zeroed on allocation, so after a failure here the unfilled rows are
		   null and can be freed. */
		r->classdata[e] = (uint8_t *)vorb_setup_malloc(f, (size_t)classwords);
		if (!r->classdata[e])
			return vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
		/* Digits are taken from the last position back to the first. With 3 classifications and 2
		   dimensions, entry 5 becomes {1, 2}. */
		for (k = classwords - 1; k >= 0; --k)
		{
			r->classdata[e][k] = (uint8_t)(temp % r->classifications);
			temp /= r->classifications;
		}
	}
	return 1;
}

/* Reads how channels are coupled and which floor and residue each submap uses. It must come after
   both of those sections, whose counts limit the indexes. */
static int vorb_parse_mapping(rvorbis *f, Mapping *m)
{
	int j;

	if (vorb_get_bits(f, 16) != 0)
		return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	m->chan = (MappingChannel *)vorb_setup_malloc(f, (size_t)f->channels * sizeof(*m->chan));
	if (!m->chan)
		return vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
	m->submaps = vorb_get_bits(f, 1) ? (uint8_t)(vorb_get_bits(f, 4) + 1) : 1;
	if (vorb_get_bits(f, 1))
	{
		m->coupling_steps = (uint16_t)(vorb_get_bits(f, 8) + 1);
		/* The coupling steps share the chan array with the channels, so there cannot be more steps
		   than channels. */
		if (m->coupling_steps > f->channels)
			return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
		for (j = 0; j < m->coupling_steps; ++j)
		{
			/* The field is just wide enough for the highest channel number, so it can still hold
			   too high a value: 6 channels use 3 bits, and 6 and 7 are refused below. */
			m->chan[j].magnitude = (uint8_t)vorb_get_bits(f, vorb_ilog(f->channels - 1));
			m->chan[j].angle = (uint8_t)vorb_get_bits(f, vorb_ilog(f->channels - 1));
			if (m->chan[j].magnitude >= f->channels || m->chan[j].angle >= f->channels
					|| m->chan[j].magnitude == m->chan[j].angle)
				return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
		}
	}
	else
		m->coupling_steps = 0;
	if (vorb_get_bits(f, 2))
		return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	for (j = 0; j < f->channels; ++j)
	{
		/* With a single submap the stream has no selector bits, and every channel uses submap 0. */
		m->chan[j].mux = m->submaps > 1 ? (uint8_t)vorb_get_bits(f, 4) : 0;
		if (m->chan[j].mux >= m->submaps)
			return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	}
	for (j = 0; j < m->submaps; ++j)
	{
		vorb_get_bits(f, 8); /* unused time configuration */
		m->submap_floor[j] = (uint8_t)vorb_get_bits(f, 8);
		m->submap_residue[j] = (uint8_t)vorb_get_bits(f, 8);
		if (m->submap_floor[j] >= f->floor_count || m->submap_residue[j] >= f->residue_count)
			return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	}
	if (f->valid_bits < 0)
		return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	return 1;
}

/* Reads the fixed-layout first header byte by byte. It has to succeed before the setup header,
   because the channel count and block sizes set here size the buffers and bound the residues. */
int vorb_parse_id_header(rvorbis *f)
{
	uint8_t header[6];
	int x, log0, log1;

	if (vorb_get8(f) != 1 || f->eof)
		return vorb_set_error(f, RVORBIS_E_INVALID_FIRST_PAGE);
	if (!vorb_getn(f, header, 6))
		return vorb_set_error(f, RVORBIS_E_UNEXPECTED_EOF);
	if (memcmp(header, "vorbis", 6) != 0)
		return vorb_set_error(f, RVORBIS_E_INVALID_FIRST_PAGE);
	if (vorb_get32(f) != 0)
		return vorb_set_error(f, RVORBIS_E_INVALID_FIRST_PAGE);
	f->channels = vorb_get8(f);
	if (!f->channels)
		return vorb_set_error(f, RVORBIS_E_INVALID_FIRST_PAGE);
	if (f->channels > RVORBIS_MAX_CHANNELS)
		return vorb_set_error(f, RVORBIS_E_TOO_MANY_CHANNELS);
	f->sample_rate = vorb_get32(f);
	if (!f->sample_rate)
		return vorb_set_error(f, RVORBIS_E_INVALID_FIRST_PAGE);
	vorb_get32(f); /* bit rates: maximum, nominal, minimum */
	vorb_get32(f);
	vorb_get32(f);
	x = vorb_get8(f);
	/* One byte holds both block sizes as powers of two, the short one in the low half. 0xb8 gives
	   1 << 8 = 256 and 1 << 11 = 2048. The accepted exponents allow 64 to 8192, with the short
	   block no longer than the long one. */
	log0 = x & 15;
	log1 = x >> 4;
	if (log0 < 6 || log0 > 13 || log1 < 6 || log1 > 13 || log0 > log1)
		return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	f->blocksize_0 = 1 << log0;
	f->blocksize_1 = 1 << log1;
	/* The header ends with a framing bit that must be set. */
	x = vorb_get8(f);
	if (!(x & 1) || f->eof)
		return vorb_set_error(f, RVORBIS_E_INVALID_FIRST_PAGE);
	return 1;
}

/* Parses the setup header in stream order, then allocates the decode buffers and works out the
   scratch size. Each section checks its references against the counts of earlier ones, so the
   order is fixed. On failure it returns 0 and leaves what was built attached to f for vorb_deinit. */
int vorb_start_decoder_setup(rvorbis *f)
{
	uint8_t header[6];
	int i, longest_floorlist = 0;
	uint32_t max_part_read = 0;
	size_t classify_mem;

	if (vorb_get8_packet_raw(f) != 5)
		return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	for (i = 0; i < 6; ++i)
	{
		int b = vorb_get8_packet_raw(f);
		if (b == EOP)
			return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
		header[i] = (uint8_t)b;
	}
	if (memcmp(header, "vorbis", 6) != 0)
		return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);

	f->codebook_count = (int)vorb_get_bits(f, 8) + 1;
	/* The records arrive zeroed, so if a codebook fails, the pointers of those after it are null
	   at teardown. */
	f->codebooks = (Codebook *)vorb_setup_malloc(f, sizeof(*f->codebooks) * (size_t)f->codebook_count);
	if (!f->codebooks)
		return vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
	for (i = 0; i < f->codebook_count; ++i)
		if (!vorb_parse_codebook(f, &f->codebooks[i]))
			return 0;

	/* time-domain transforms: placeholders that must be zero */
	{
		int n = (int)vorb_get_bits(f, 6) + 1;
		for (i = 0; i < n; ++i)
			if (vorb_get_bits(f, 16) != 0)
				return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	}

	f->floor_count = (int)vorb_get_bits(f, 6) + 1;
	f->floor_config = (Floor1 *)vorb_setup_malloc(f, (size_t)f->floor_count * sizeof(*f->floor_config));
	if (!f->floor_config)
		return vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
	for (i = 0; i < f->floor_count; ++i)
	{
		f->floor_types[i] = (uint16_t)vorb_get_bits(f, 16);
		if (f->floor_types[i] > 1)
			return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
		if (f->floor_types[i] == 0)
		{
			int books;
			vorb_get_bits(f, 8);  /* order */
			vorb_get_bits(f, 16); /* rate */
			vorb_get_bits(f, 16); /* bark map size */
			vorb_get_bits(f, 6);  /* amplitude bits */
			vorb_get_bits(f, 8);  /* amplitude offset */
			books = (int)vorb_get_bits(f, 4) + 1;
			for (int j = 0; j < books; ++j)
				vorb_get_bits(f, 8);
			/* A type 0 floor is well-formed but has no decoder here, so it gets its own error
			   rather than the one for an invalid setup. */
			return vorb_set_error(f, RVORBIS_E_UNSUPPORTED);
		}
		if (!vorb_parse_floor1(f, &f->floor_config[i], &longest_floorlist))
			return 0;
	}

	f->residue_count = (int)vorb_get_bits(f, 6) + 1;
	f->residue_config = (Residue *)vorb_setup_malloc(f, (size_t)f->residue_count * sizeof(f->residue_config[0]));
	if (!f->residue_config)
		return vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
	for (i = 0; i < f->residue_count; ++i)
	{
		f->residue_types[i] = (uint16_t)vorb_get_bits(f, 16);
		if (f->residue_types[i] > 2)
			return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
		if (!vorb_parse_residue(f, &f->residue_config[i]))
			return 0;
	}

	f->mapping_count = (int)vorb_get_bits(f, 6) + 1;
	f->mapping = (Mapping *)vorb_setup_malloc(f, (size_t)f->mapping_count * sizeof(*f->mapping));
	if (!f->mapping)
		return vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
	for (i = 0; i < f->mapping_count; ++i)
		if (!vorb_parse_mapping(f, &f->mapping[i]))
			return 0;

	f->mode_count = (int)vorb_get_bits(f, 6) + 1;
	for (i = 0; i < f->mode_count; ++i)
	{
		Mode *m = f->mode_config + i;
		m->blockflag = (uint8_t)vorb_get_bits(f, 1);
		m->windowtype = (uint16_t)vorb_get_bits(f, 16);
		m->transformtype = (uint16_t)vorb_get_bits(f, 16);
		m->mapping = (uint8_t)vorb_get_bits(f, 8);
		if (m->windowtype != 0 || m->transformtype != 0 || m->mapping >= f->mapping_count)
			return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	}
	/* a setup header that ends before its last field is refused */
	if (f->valid_bits < 0)
		return vorb_set_error(f, RVORBIS_E_INVALID_SETUP);
	vorb_flush_packet(f);

	/* No block has been decoded yet, so there is nothing to overlap with the first one. */
	f->previous_length = 0;
	for (i = 0; i < f->channels; ++i)
	{
		f->channel_buffers[i] = (float *)vorb_setup_malloc(f, sizeof(float) * (size_t)f->blocksize_1);
		f->previous_window[i] = (float *)vorb_setup_malloc(f, sizeof(float) * (size_t)f->blocksize_1 / 2);
		/* Shared by all floors, so it takes the longest point list. Each floor has at least its
		   two end points, so the size is never zero. */
		f->finalY[i] = (int16_t *)vorb_setup_malloc(f, sizeof(int16_t) * (size_t)longest_floorlist);
		if (!f->channel_buffers[i] || !f->previous_window[i] || !f->finalY[i])
			return vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
	}
	if (!vorb_init_blocksize(f, 0, f->blocksize_0))
		return 0;
	if (!vorb_init_blocksize(f, 1, f->blocksize_1))
		return 0;
	f->blocksize[0] = f->blocksize_0;
	f->blocksize[1] = f->blocksize_1;

	/* a residue decode keeps one class-data row pointer per partition and channel */
	for (i = 0; i < f->residue_count; ++i)
	{
		Residue *r = f->residue_config + i;
		uint32_t n_read = r->end - r->begin;
		uint32_t part_read = n_read / r->part_size;
		if (part_read > max_part_read)
			max_part_read = part_read;
	}
	/* For 2 channels and 64 partitions with 8-byte pointers this is 2 * (8 + 512) = 1040 bytes.
	   The requirement is the larger of this and 2 * blocksize_1 bytes, so a long block of 2048
	   raises it to 4096. */
	classify_mem = (size_t)f->channels * (sizeof(void *) + max_part_read * sizeof(uint8_t *));
	f->temp_memory_required = (unsigned)classify_mem;
	if ((unsigned)(2 * f->blocksize_1) > f->temp_memory_required)
		f->temp_memory_required = (unsigned)(2 * f->blocksize_1);
	f->first_decode = 1;

	/* All temporary setup blocks must be back by now. The space left has to hold the decode
	   scratch and also the decoder record, which vorb_place_decoder puts into the arena
	   afterwards. */
	if (f->alloc.alloc_buffer)
	{
		assert(f->temp_offset == f->alloc.alloc_buffer_length_in_bytes);
		if ((size_t)f->temp_offset < (size_t)f->setup_offset + f->temp_memory_required + vorb_round(sizeof(*f)))
			return vorb_set_error(f, RVORBIS_E_OUT_OF_MEMORY);
	}
	if (!f->packet_mode)
		f->first_audio_page_offset = vorb_get_file_offset(f);
	return 1;
}

/* Copies the decoder into its lasting place, in the arena or on the heap. It runs after the setup,
   when the scratch size is known. The copy shares every pointer with p, so after success only one
   of them may be torn down; on NULL the buffers still belong to p. */
rvorbis *vorb_place_decoder(rvorbis *p)
{
	rvorbis *f;
	size_t sz = vorb_round(sizeof(*p));

	p->setup_memory_required += (unsigned)sz;
	if (p->alloc.alloc_buffer)
	{
		if ((size_t)p->setup_offset + sz > (size_t)p->temp_offset)
			return NULL;
		f = (rvorbis *)(void *)(p->alloc.alloc_buffer + p->setup_offset);
		/* The offset is moved before the copy, so that the placed record already counts its own
		   space as used. */
		p->setup_offset += (int)sz;
		*f = *p;
		return f;
	}
	f = (rvorbis *)malloc(sizeof(*f));
	if (!f)
		return NULL;
	*f = *p;
	f->scratch = (char *)malloc(vorb_round(f->temp_memory_required));
	if (!f->scratch)
	{
		free(f);
		return NULL;
	}
	f->scratch_top = 0;
	return f;
}

/* Frees all the decoder owns on the heap, but not the record itself. It copes with a setup that
   stopped halfway, as untouched pointers are null. Arena memory belongs to the caller and is left
   alone. */
void vorb_deinit(rvorbis *f)
{
	int i, j;

	if (f->alloc.alloc_buffer)
		return;
	/* Residues go first, because the number of class-data rows is the entry count of a codebook
	   that is freed further down. */
	if (f->residue_config)
	{
		for (i = 0; i < f->residue_count; ++i)
		{
			Residue *r = f->residue_config + i;
			if (r->classdata && f->codebooks)
			{
				for (uint32_t e = 0; e < f->codebooks[r->classbook].entries; ++e)
					free(r->classdata[e]);
				free(r->classdata);
			}
			free(r->residue_books);
		}
	}
	if (f->codebooks)
	{
		for (i = 0; i < f->codebook_count; ++i)
		{
			Codebook *c = f->codebooks + i;
			free(c->codeword_lengths);
			free(c->multiplicands);
			free(c->multiplicands_q);
			free(c->codewords);
			free(c->sorted_codewords);
			/* sorted_values points one entry into its block, so the start of the allocation is one
			   step back. */
			free(c->sorted_values ? c->sorted_values - 1 : NULL);
		}
		free(f->codebooks);
	}
	free(f->floor_config);
	free(f->residue_config);
	if (f->mapping)
	{
		for (i = 0; i < f->mapping_count; ++i)
			free(f->mapping[i].chan);
		free(f->mapping);
	}
	/* The header parser stores the channel count before it refuses one that is too high, so the
	   loop is also bounded by the array size. */
	for (i = 0; i < f->channels && i < RVORBIS_MAX_CHANNELS; ++i)
	{
		free(f->channel_buffers[i]);
		free(f->previous_window[i]);
		free(f->finalY[i]);
	}
	/* One transform for each of the two block sizes. */
	for (j = 0; j < 2; ++j)
	{
		Transform *t = &f->tf[j];
		free(t->pre);
		free(t->post);
		free(t->fft);
		free(t->window);
		free(t->pre_q);
		free(t->post_q);
		free(t->fft_q);
		free(t->window_q);
		free(t->bit_reverse);
	}
	free(f->scratch);
	f->scratch = NULL;
}
