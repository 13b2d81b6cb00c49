/* RIFF WAVE reader: chunk walk and stateless decoding to 16-bit samples. */
#include <formats/rwav.h>

#include <stdlib.h>
#include <string.h>

static const int16_t rwav_ms_adapt[16] = {
	230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230
};

static const int8_t rwav_ima_index[16] = {
	-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8
};

static const int16_t rwav_ima_step[89] = {
	7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
	50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230,
	253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963,
	1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327,
	3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442,
	11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
	32767
};

/* the exact product form ((2 × magnitude + 1) × step) >> 3, built on first use */
static int32_t rwav_ima_diff[89][16];
static int rwav_ima_diff_ready;

static void rwav_build_ima_diff(void)
{
	/* every thread computes the same values, so a racing second build is harmless */
	if (rwav_ima_diff_ready)
		return;
	for (int i = 0; i < 89; i++)
		for (int code = 0; code < 16; code++)
		{
			/* Bit 3 is the sign. For step 7, code 7 gives (15 * 7) >> 3 = 13 and code 15 gives
			   -13. */
			int32_t d = ((2 * (code & 7) + 1) * rwav_ima_step[i]) >> 3;
			rwav_ima_diff[i][code] = (code & 8) ? -d : d;
		}
	rwav_ima_diff_ready = 1;
}

static uint32_t rd16(const uint8_t *p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
static uint32_t rd32(const uint8_t *p) { return rd16(p) | (rd16(p + 2) << 16); }
static int16_t rds16(const uint8_t *p) { return (int16_t)rd16(p); }

static int16_t sat16(int64_t v)
{
	return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

/* An extensible format's sub-format field must end in these twelve bytes; the four before them
   carry the codec tag. */
static const uint8_t rwav_extensible_tail[12] = {
	0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71
};

/* Reads the format chunk into wav; 1 when this reader takes the format. */
static int rwav_read_format(rwav_t *wav, const uint8_t *fmt, uint32_t fmt_size)
{
	uint32_t tag, channels, rate, align, bits;

	if (fmt_size < 16)
		return 0;
	tag = rd16(fmt);
	channels = rd16(fmt + 2);
	rate = rd32(fmt + 4);
	align = rd16(fmt + 12);
	bits = rd16(fmt + 14);
	/* The real tag sits in the sub-format field, which needs a 40-byte chunk. The valid bits may
	   not exceed the container's. */
	if (tag == 0xFFFE)
	{
		if (fmt_size < 40 || rd16(fmt + 16) < 22
				|| memcmp(fmt + 28, rwav_extensible_tail, 12) != 0
				|| rd16(fmt + 18) > bits)
			return 0;
		tag = rd32(fmt + 24);
	}

	switch (tag)
	{
		case 1:    wav->codec = RWAV_CODEC_PCM; break;
		case 3:    wav->codec = RWAV_CODEC_FLOAT; break;
		case 6:    wav->codec = RWAV_CODEC_ALAW; break;
		case 7:    wav->codec = RWAV_CODEC_ULAW; break;
		case 2:    wav->codec = RWAV_CODEC_MSADPCM; break;
		case 0x11: wav->codec = RWAV_CODEC_IMAADPCM; break;
		default:   return 0;
	}
	switch (wav->codec)
	{
		case RWAV_CODEC_PCM:
			if (bits != 8 && bits != 16 && bits != 24)
				return 0;
			break;
		case RWAV_CODEC_FLOAT:
			if (bits != 32)
				return 0;
			break;
		case RWAV_CODEC_ALAW:
		case RWAV_CODEC_ULAW:
			if (bits != 8)
				return 0;
			break;
		default:
			if (bits != 4)
				return 0;
			break;
	}
	if (channels == 0 || rate == 0)
		return 0;

	wav->bitspersample = bits;
	wav->numchannels = channels;
	wav->samplerate = rate;
	wav->num_coefs = 0;
	memset(wav->coefs, 0, sizeof(wav->coefs));

	if (wav->codec != RWAV_CODEC_MSADPCM && wav->codec != RWAV_CODEC_IMAADPCM)
	{
		/* One frame is one block here, and the size is computed instead of taken from align:
		   16-bit stereo gives 4. */
		wav->block_size = channels * (bits / 8);
		wav->frames_per_block = 1;
		return 1;
	}

	{
		uint32_t spb, largest;
		if (align < 8 * channels)
			return 0;
		/* A zero or absent count of frames per block means that the largest count the block can
		   hold is used. */
		spb = fmt_size > 19 ? rd16(fmt + 18) : 0;
		if (wav->codec == RWAV_CODEC_MSADPCM)
		{
			uint32_t count;
			if (fmt_size < 22)
				return 0;
			count = rd16(fmt + 20);
			if (count > 16 || fmt_size < 22 + 4 * count)
				return 0;
			for (uint32_t i = 0; i < count; i++)
			{
				wav->coefs[i][0] = rds16(fmt + 22 + 4 * i);
				wav->coefs[i][1] = rds16(fmt + 24 + 4 * i);
			}
			wav->num_coefs = count;
			/* Seven header bytes per channel carry two frames, and each further byte two codes: a
			   mono block of 256 bytes holds 2 + 249 * 2 = 500. */
			largest = 2 + ((align - 7 * channels) * 2) / channels;
		}
		else
			largest = 1 + (align * 2 - 8 * channels) / channels;
		/* For mono IMA blocks of 256 bytes largest is 1 + 504 = 505. A declared count may be
		   smaller, but a larger one would run past the block's data. */
		wav->frames_per_block = spb ? spb : largest;
		if (wav->frames_per_block < 1 || wav->frames_per_block > largest)
			return 0;
		wav->block_size = align;
	}
	return 1;
}

/* Finds the format and data chunks and fills wav, returning 1 or -1. The format chunk must come
   before the data chunk, because the walk ends at the data. */
static int rwav_walk(rwav_t *wav, const uint8_t *data, size_t size)
{
	const uint8_t *fmt = NULL;
	uint32_t fmt_size = 0;
	size_t pos = 12;
	size_t payload, usable;
	uint32_t declared;
	uint64_t blocks, total;

	if (size < 20 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0)
		return -1;

	for (;;)
	{
		uint32_t csize;
		/* The first test guards the subtraction: the pad byte of the last chunk can put pos one
		   past size. */
		if (pos > size || size - pos < 8)
			return -1;
		csize = rd32(data + pos + 4);
		payload = pos + 8;
		/* Checked before the size test below, so a data chunk that declares more than the file
		   holds is still accepted. */
		if (memcmp(data + pos, "data", 4) == 0)
		{
			declared = csize;
			break;
		}
		if (csize > size - payload)
			return -1;
		if (memcmp(data + pos, "fmt ", 4) == 0)
		{
			fmt = data + payload;
			fmt_size = csize;
		}
		/* Odd-sized chunks are followed by a pad byte: a size of 25 advances by 26. */
		pos = payload + (size_t)csize + (csize & 1);
	}

	if (!fmt || !rwav_read_format(wav, fmt, fmt_size))
		return -1;

	/* a truncated file keeps the whole blocks it has */
	usable = size - payload;
	if (declared < usable)
		usable = declared;
	/* Only whole blocks count: 1000 usable bytes with 256-byte blocks give 3 blocks and a datasize
	   of 768. */
	blocks = usable / wav->block_size;
	if (blocks < 1)
		return -1;
	total = blocks * (uint64_t)wav->frames_per_block;
	if (total > 0xFFFFFFFFu)
		return -1;
	wav->datasize = (uint32_t)(blocks * wav->block_size);
	wav->numsamples = (uint32_t)total;
	wav->samples = NULL;
	wav->data_offset = (uint32_t)payload;
	return 1;
}

int rwav_parse(rwav_t *out, const void *data, size_t size)
{
	if (!out || !data)
		return -1;
	out->samples = NULL;
	return rwav_walk(out, (const uint8_t *)data, size);
}

/* The byte is stored inverted, and the bias 0x84 is removed at the end: 0xFF gives 0, and 0x00
   gives 132 - 32256 = -32124. */
static int16_t rwav_ulaw(uint8_t x)
{
	uint8_t u = (uint8_t)~x;
	int t = (((u & 0x0F) << 3) | 0x84) << ((u & 0x70) >> 4);
	return (int16_t)((x & 0x80) ? t - 0x84 : 0x84 - t);
}

/* Alternate bits are stored flipped. Adding 8 puts the value mid-interval: 0xD5 gives 8, 0x55
   gives -8, and 0xAA reaches 32256. */
static int16_t rwav_alaw(uint8_t x)
{
	uint8_t a = x ^ 0x55;
	int t = (a & 0x0F) << 4;
	int s = (a & 0x70) >> 4;
	t = s == 0 ? (t | 8) : ((t | 0x108) << (s - 1));
	return (int16_t)((x & 0x80) ? t : -t);
}

static int16_t rwav_float_s16(const uint8_t *p)
{
	uint32_t bits = rd32(p);
	float x, y;
	memcpy(&x, &bits, 4);
	y = x * 32768.0f;
	/* NaN gives silence, out-of-range values saturate */
	if (!(y == y))
		return 0;
	/* Adding half away from zero makes the cast round instead of truncate; the limits are tested
	   before it because an out-of-range float conversion is undefined in C. */
	y = y >= 0.0f ? y + 0.5f : y - 0.5f;
	if (y >= 32767.0f)
		return 32767;
	if (y <= -32768.0f)
		return -32768;
	return (int16_t)y;
}

static int16_t rwav_pcm24_s16(const uint8_t *p)
{
	/* Flipping the sign bit lets the rounding and the limit work on unsigned values: 0x000080
	   rounds up to 1, and 0x7FFFFF reaches 65536 before it is held at 65535, which gives 32767. */
	uint32_t v = ((p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16)) ^ 0x800000u) + 128;
	v >>= 8;
	if (v > 65535)
		v = 65535;
	return (int16_t)(uint16_t)(v ^ 0x8000);
}

/* One IMA ADPCM block; frames [from, to) of it go to dst. Returns the frames
 * stored. */
static uint32_t rwav_ima_block(const rwav_t *wav, const uint8_t *blk,
	uint32_t from, uint32_t to, int16_t *dst)
{
	uint32_t ch = wav->numchannels;
	uint32_t groups, produced;
	int32_t pred[16];
	int index[16];

	/* The state arrays hold 16 channels, so wider files decode to 0 frames. */
	if (ch > 16 || wav->block_size < 4 * ch)
		return 0;
	for (uint32_t c = 0; c < ch; c++)
	{
		pred[c] = rds16(blk + 4 * c);
		index[c] = blk[4 * c + 2] > 88 ? 88 : blk[4 * c + 2];
		if (from == 0 && to > 0)
			dst[c] = (int16_t)pred[c];
	}
	/* A group is 4 bytes, or 8 frames, per channel. With to = 10, frames 1 to 9 need (9 + 7) / 8 =
	   2 groups. */
	groups = (wav->block_size - 4 * ch) / (4 * ch);
	/* codes past the frames wanted need not be decoded */
	if (to > 1 && groups > (to - 1 + 7) / 8)
		groups = (to - 1 + 7) / 8;
	else if (to <= 1)
		groups = 0;
	for (uint32_t g = 0; g < groups; g++)
	{
		const uint8_t *grp = blk + 4 * ch + 4 * ch * g;
		for (uint32_t c = 0; c < ch; c++)
		{
			int32_t p = pred[c];
			int idx = index[c];
			/* Each code builds on the one before, so frames ahead of from are decoded too, only
			   not stored. The low nibble comes first. */
			for (uint32_t k = 0; k < 8; k++)
			{
				uint32_t f = 1 + 8 * g + k;
				int code = (grp[4 * c + k / 2] >> ((k & 1) * 4)) & 15;
				p += rwav_ima_diff[idx][code];
				p = p > 32767 ? 32767 : p < -32768 ? -32768 : p;
				idx += rwav_ima_index[code];
				idx = idx < 0 ? 0 : idx > 88 ? 88 : idx;
				if (f >= from && f < to)
					dst[(f - from) * ch + c] = (int16_t)p;
			}
			pred[c] = p;
			index[c] = idx;
		}
	}
	produced = 1 + 8 * ((wav->block_size - 4 * ch) / (4 * ch));
	if (to > produced)
		to = produced;
	return to > from ? to - from : 0;
}

/* One Microsoft ADPCM block; frames [from, to) of it go to dst. */
static uint32_t rwav_ms_block(const rwav_t *wav, const uint8_t *blk,
	uint32_t from, uint32_t to, int16_t *dst)
{
	uint32_t ch = wav->numchannels;
	uint32_t codes, produced, k;
	int32_t c1[16], c2[16], delta[16], s1[16], s2[16];

	if (ch > 16 || wav->block_size < 7 * ch)
		return 0;
	for (uint32_t c = 0; c < ch; c++)
	{
		uint32_t pi = blk[c];
		if (pi >= wav->num_coefs)
			return 0;
		c1[c] = wav->coefs[pi][0];
		c2[c] = wav->coefs[pi][1];
		/* The header groups fields by kind, not by channel: all predictor numbers, then all
		   deltas, s1 values and s2 values. s2 is the older sample, hence frame 0. */
		delta[c] = rds16(blk + ch + 2 * c);
		s1[c] = rds16(blk + 3 * ch + 2 * c);
		s2[c] = rds16(blk + 5 * ch + 2 * c);
		if (from == 0 && to > 0)
			dst[c] = (int16_t)s2[c];
		if (from <= 1 && to > 1)
			dst[(1 - from) * ch + c] = (int16_t)s1[c];
	}
	codes = (wav->block_size - 7 * ch) * 2;
	produced = 2 + codes / ch;
	if (to > produced)
		to = produced;
	if (to <= 2)
		return to > from ? to - from : 0;
	/* code k of the block belongs to frame 2 + k / ch, channel k % ch */
	k = 0;
	for (uint32_t f = 2; f < to; f++)
		for (uint32_t c = 0; c < ch; c++, k++)
		{
			/* Codes are interleaved by channel without padding, high nibble first, the reverse of
			   the IMA order. */
			uint8_t byte = blk[7 * ch + k / 2];
			int code = (k & 1) ? (byte & 15) : (byte >> 4);
			int n = code >= 8 ? code - 16 : code;
			/* Division rounds toward zero, where a right shift would round negative values down. */
			int64_t p = ((int64_t)s1[c] * c1[c] + (int64_t)s2[c] * c2[c]) / 256;
			int16_t s = sat16(p + (int64_t)n * delta[c]);
			/* The cap keeps the product with the largest factor, 768, just below the 32-bit signed
			   limit; the floor of 16 keeps the step from dying out. */
			int64_t d = delta[c] < 2796202 ? delta[c] : 2796202;
			d = d * rwav_ms_adapt[code] / 256;
			delta[c] = (int32_t)(d < 16 ? 16 : d);
			s2[c] = s1[c];
			s1[c] = s;
			if (f >= from)
				dst[(f - from) * ch + c] = s;
		}
	return to > from ? to - from : 0;
}

/* Splits a request at block borders, as each block decodes on its own. With 505 frames per block,
   20 frames from 500 take frames 500 to 504 of block 0, then 0 to 14 of block 1. */
static size_t rwav_decode_adpcm(const rwav_t *wav, const uint8_t *data,
	uint32_t first, uint32_t count, int16_t *dst)
{
	size_t done = 0;
	uint32_t fpb = wav->frames_per_block;

	if (wav->codec == RWAV_CODEC_IMAADPCM)
		rwav_build_ima_diff();
	while (done < count)
	{
		uint32_t pos = first + (uint32_t)done;
		uint32_t index = pos / fpb;
		uint32_t offset = pos - index * fpb;
		uint32_t end = offset + (uint32_t)(count - done);
		const uint8_t *blk;
		uint32_t stored;

		if ((uint64_t)wav->datasize < (uint64_t)wav->block_size * (index + 1))
			break;
		/* The second test catches a 32-bit wrap of end. */
		if (end > fpb || end < offset)
			end = fpb;
		blk = data + wav->data_offset + (size_t)wav->block_size * index;
		if (wav->codec == RWAV_CODEC_IMAADPCM)
			stored = rwav_ima_block(wav, blk, offset, end, dst + done * wav->numchannels);
		else
			stored = rwav_ms_block(wav, blk, offset, end, dst + done * wav->numchannels);
		/* A block that yields nothing ends the loop, which could not advance otherwise; the caller
		   gets the shorter count. */
		if (stored == 0)
			break;
		done += stored;
	}
	return done;
}

static int rwav_host_is_little_endian(void)
{
	const uint16_t one = 1;
	return *(const uint8_t *)&one == 1;
}

size_t rwav_decode_s16(const rwav_t *wav, const void *image, uint32_t first,
	uint32_t count, int16_t *dst)
{
	const uint8_t *data = (const uint8_t *)image;
	const uint8_t *src;
	size_t samples;
	uint32_t bits;

	if (!wav || !data || !dst || first >= wav->numsamples)
		return 0;
	if (count > wav->numsamples - first)
		count = wav->numsamples - first;
	if (wav->codec == RWAV_CODEC_MSADPCM || wav->codec == RWAV_CODEC_IMAADPCM)
		return rwav_decode_adpcm(wav, data, first, count, dst);

	src = data + wav->data_offset + (size_t)first * wav->block_size;
	samples = (size_t)count * wav->numchannels;
	bits = wav->bitspersample;
	if (wav->codec == RWAV_CODEC_PCM && bits == 16
			&& wav->block_size == 2 * wav->numchannels && rwav_host_is_little_endian())
	{
		memcpy(dst, src, samples * 2);
		return count;
	}
	for (size_t i = 0; i < samples; i++)
	{
		switch (wav->codec)
		{
			/* Eight-bit PCM is unsigned: flipping the top bit turns 0x80 into 0 and 0xFF into
			   32512. */
			case RWAV_CODEC_PCM:
				if (bits == 16)
					dst[i] = rds16(src + 2 * i);
				else if (bits == 8)
					dst[i] = (int16_t)(uint16_t)((src[i] << 8) ^ 0x8000);
				else
					dst[i] = rwav_pcm24_s16(src + 3 * i);
				break;
			case RWAV_CODEC_FLOAT: dst[i] = rwav_float_s16(src + 4 * i); break;
			case RWAV_CODEC_ALAW:  dst[i] = rwav_alaw(src[i]); break;
			default:               dst[i] = rwav_ulaw(src[i]); break;
		}
	}
	return count;
}

/* Gives the byte range of the image needed for a run of frames, in whole blocks, ready for
   rwav_decode_s16_at. With 505 frames and 256 bytes per block, frames 1000 to 1019 lie in blocks 1
   and 2: 512 bytes, 256 into the data. */
int rwav_frame_extent(const rwav_t *wav, uint32_t first, uint32_t count,
	size_t *offset, size_t *bytes)
{
	uint32_t n, first_block, last_block;
	uint64_t start, len, rest;

	if (!wav || wav->block_size == 0 || first >= wav->numsamples)
		return 0;
	n = count < wav->numsamples - first ? count : wav->numsamples - first;
	if (n == 0)
		return 0;
	if (wav->codec == RWAV_CODEC_MSADPCM || wav->codec == RWAV_CODEC_IMAADPCM)
	{
		if (wav->frames_per_block == 0)
			return 0;
		first_block = first / wav->frames_per_block;
		last_block = (first + n - 1) / wav->frames_per_block;
	}
	else
	{
		first_block = first;
		last_block = first + n - 1;
	}
	start = (uint64_t)wav->block_size * first_block;
	if (start >= wav->datasize)
		return 0;
	len = (uint64_t)wav->block_size * (last_block - first_block + 1);
	rest = wav->datasize - start;
	if (offset)
		*offset = (size_t)(wav->data_offset + start);
	if (bytes)
		*bytes = (size_t)(len < rest ? len : rest);
	return 1;
}

/* Decodes from a partial buffer that starts at buf_offset in the image. The offset must be the one
   rwav_frame_extent gives for the same frames, and buf must hold all the bytes it reports. */
size_t rwav_decode_s16_at(const rwav_t *wav, const void *buf, size_t buf_offset,
	uint32_t first, uint32_t count, int16_t *dst)
{
	rwav_t part;
	uint32_t start;

	if (!wav || !buf || !dst || wav->block_size == 0 || first >= wav->numsamples)
		return 0;
	if (count > wav->numsamples - first)
		count = wav->numsamples - first;
	if (count == 0)
		return 0;
	/* A copy of the header is rebased so that buf looks like a file whose data starts at 0 and
	   holds just these blocks. */
	part = *wav;
	part.data_offset = 0;
	part.samples = NULL;
	if (wav->codec == RWAV_CODEC_MSADPCM || wav->codec == RWAV_CODEC_IMAADPCM)
	{
		uint32_t fpb = wav->frames_per_block;
		uint64_t blocks;
		if ((uint64_t)buf_offset != wav->data_offset + (uint64_t)wav->block_size * (first / fpb))
			return 0;
		start = first % fpb;
		if ((uint64_t)start + count > 0xFFFFFFFFu)
			return 0;
		part.numsamples = start + count;
		blocks = ((uint64_t)start + count + fpb - 1) / fpb;
		part.datasize = (uint32_t)(blocks * wav->block_size);
	}
	else
	{
		if ((uint64_t)buf_offset != wav->data_offset + (uint64_t)first * wav->block_size)
			return 0;
		start = 0;
		part.numsamples = count;
		part.datasize = count * wav->block_size;
	}
	return rwav_decode_s16(&part, buf, start, count, dst);
}

void rwav_init(rwav_iterator_t *iter, rwav_t *out, const void *data, size_t size)
{
	iter->out = out;
	iter->data = (const uint8_t *)data;
	iter->size = size;
	iter->copied = 0;
	iter->step = 0;
	if (out)
		out->samples = NULL;
}

/* Returns 0 while work remains, 1 when done and -1 on failure. The first call parses and
   allocates; each later one copies at most 4096 bytes, so loading can be spread over time. */
int rwav_iterate(rwav_iterator_t *iter)
{
	rwav_t *wav = iter->out;
	size_t n;

	switch (iter->step)
	{
		case 0:
			if (!wav || !iter->data || rwav_walk(wav, iter->data, iter->size) != 1)
				return -1;
			/* Holds the data chunk undecoded; rwav_free releases it. */
			wav->samples = malloc(wav->datasize);
			if (!wav->samples)
				return -1;
			iter->copied = 0;
			iter->step = wav->codec == RWAV_CODEC_FLOAT ? 3
				: (wav->codec == RWAV_CODEC_PCM && wav->bitspersample == 16) ? 2 : 1;
			return 0;
		case 1:
		case 2:
		case 3:
			n = wav->datasize - iter->copied;
			if (n > 4096)
				n = 4096;
			if (iter->step == 2)
				n &= ~(size_t)1;
			else if (iter->step == 3)
				n &= ~(size_t)3;
			memcpy((uint8_t *)wav->samples + iter->copied,
				iter->data + wav->data_offset + iter->copied, n);
			iter->copied += n;
			/* a data size that is no multiple of the step's unit ends here */
			if (iter->copied >= wav->datasize || n == 0)
				return 1;
			return 0;
		default:
			return -1;
	}
}

int rwav_load(rwav_t *out, const void *data, size_t size)
{
	rwav_iterator_t iter;
	int r;

	rwav_init(&iter, out, data, size);
	do
		r = rwav_iterate(&iter);
	while (r == 0);
	return r;
}

void rwav_free(rwav_t *wav)
{
	if (!wav)
		return;
	free(wav->samples);
	wav->samples = NULL;
}
