/* Vorbis decoder input: byte source, Ogg pages, segments and packets, the
 * bit reader, and the checksummed page search used by length and seek. */
#include "rvorbis_internal.h"

#include <encodings/crc32.h>

/* Reads Vorbis data from memory through one cursor, stream, that the byte, page, packet and bit
   readers all advance. Page headers fill a table of lacing values, segments are taken from that
   table, and packet bytes are drawn from the segments until one shorter than 255 ends the packet.
   In packet mode a byte count replaces the page table. Above this, acc and valid_bits hold bits
   fetched but not yet used, so a packet has to be started before bits are read. Running out of
   data sets eof, while the end of a packet shows as EOP. */
int vorb_get8(rvorbis *f)
{
	if (f->stream >= f->stream_end)
	{
		f->eof = 1;
		return 0;
	}
	return *f->stream++;
}

uint32_t vorb_get32(rvorbis *f)
{
	uint32_t x = (uint32_t)vorb_get8(f);
	x |= (uint32_t)vorb_get8(f) << 8;
	x |= (uint32_t)vorb_get8(f) << 16;
	x |= (uint32_t)vorb_get8(f) << 24;
	return x;
}

int vorb_getn(rvorbis *f, uint8_t *data, int n)
{
	/* A request that does not fit copies nothing and leaves the cursor where it was. Taking
	   exactly the remaining bytes succeeds without setting eof. */
	if (n < 0 || f->stream_end - f->stream < n)
	{
		f->eof = 1;
		return 0;
	}
	memcpy(data, f->stream, (size_t)n);
	f->stream += n;
	return 1;
}

void vorb_skip(rvorbis *f, int n)
{
	if (n < 0)
		n = 0;
	/* Unlike vorb_getn, a skip that lands exactly on the end already sets eof. */
	if (f->stream_end - f->stream <= n)
	{
		f->stream = f->stream_end;
		f->eof = 1;
		return;
	}
	f->stream += n;
}

int vorb_set_file_offset(rvorbis *f, uint32_t loc)
{
	f->eof = 0;
	/* An offset equal to the data length has no byte to read, so it counts as past the end. */
	if (loc < (uint32_t)(f->stream_end - f->stream_start))
	{
		f->stream = f->stream_start + loc;
		return 1;
	}
	f->stream = f->stream_end;
	f->eof = 1;
	return 0;
}

uint32_t vorb_get_file_offset(rvorbis *f)
{
	return (uint32_t)(f->stream - f->stream_start);
}

static const uint8_t ogg_page_header[4] = {0x4f, 0x67, 0x67, 0x53};

int vorb_start_page_no_capturepattern(rvorbis *f)
{
	uint32_t loc0, loc1, len;
	int i;

	if (vorb_get8(f) != 0)
		return vorb_set_error(f, RVORBIS_E_INVALID_STREAM_VERSION);
	f->page_flag = (uint8_t)vorb_get8(f);
	loc0 = vorb_get32(f);
	loc1 = vorb_get32(f);
	vorb_get32(f); /* serial number: one logical stream is followed */
	vorb_get32(f); /* page sequence number */
	vorb_get32(f); /* checksum: checked only by the page search */
	f->segment_count = vorb_get8(f);
	if (!vorb_getn(f, f->segments, f->segment_count))
		return vorb_set_error(f, RVORBIS_E_UNEXPECTED_EOF);
	/* No segment index equals -2, and neither does the -1 that last_seg_which takes after a page
	   without segments, so a comparison cannot match by accident. */
	f->end_seg_with_known_loc = -2;
	if (loc0 != ~0u || loc1 != ~0u)
	{
		/* A lacing value below 255 closes a packet, so this finds the last packet that finishes on
		   the page, the one the page position belongs to. Lacing values 255, 40, 255 give i = 1;
		   the final 255 runs on into the next page. */
		for (i = f->segment_count - 1; i >= 0; --i)
			if (f->segments[i] < 255)
				break;
		if (i >= 0)
		{
			f->end_seg_with_known_loc = i;
			f->known_loc_for_packet = loc0;
		}
	}
	if (f->first_decode)
	{
		len = 0;
		for (i = 0; i < f->segment_count; ++i)
			len += f->segments[i];
		/* The fixed header has 27 bytes, followed by one lacing byte per segment. Segments of 255
		   and 40 bytes make a page of 295 + 27 + 2 = 324 bytes. */
		len += 27 + (uint32_t)f->segment_count;
		f->p_first.page_start = f->first_audio_page_offset;
		f->p_first.page_end = f->p_first.page_start + len;
		f->p_first.after_previous_page_start = f->p_first.page_start;
		f->p_first.first_decoded_sample = 0;
		f->p_first.last_decoded_sample = loc0;
	}
	/* a page without segments holds no packet data: stand between pages */
	f->next_seg = f->segment_count ? 0 : -1;
	return 1;
}

int vorb_start_page(rvorbis *f)
{
	for (int i = 0; i < 4; i++)
		if (vorb_get8(f) != ogg_page_header[i] || f->eof)
			return vorb_set_error(f, RVORBIS_E_MISSING_CAPTURE_PATTERN);
	return vorb_start_page_no_capturepattern(f);
}

int vorb_next_segment(rvorbis *f)
{
	int len;

	if (f->last_seg)
		return 0;
	if (f->packet_mode)
	{
		uint32_t left = f->packet_bytes_left;
		/* The packet is cut up as Ogg lacing would do it, so a length divisible by 255 ends with
		   an empty segment: 510 bytes give 255, 255 and 0. */
		len = left < 255 ? (int)left : 255;
		f->packet_bytes_left -= (uint32_t)len;
		if (left < 255)
		{
			f->last_seg = 1;
			f->last_seg_which = 0;
		}
		f->bytes_in_seg = (uint8_t)len;
		return len;
	}
	if (f->next_seg == -1)
	{
		f->last_seg_which = f->segment_count - 1;
		if (!vorb_start_page(f))
		{
			f->last_seg = 1;
			return 0;
		}
		if (!(f->page_flag & PAGEFLAG_continued_packet))
			return vorb_set_error(f, RVORBIS_E_CONTINUED_PACKET_FLAG);
		if (f->next_seg == -1)
		{
			/* a continuation page without segments ends the packet */
			f->last_seg = 1;
			return 0;
		}
	}
	len = f->segments[f->next_seg++];
	if (len < 255)
	{
		f->last_seg = 1;
		f->last_seg_which = f->next_seg - 1;
	}
	/* With the table used up, -1 makes the next request read a page header at the cursor, which by
	   then must be past this segment's data. */
	if (f->next_seg >= f->segment_count)
		f->next_seg = -1;
	assert(f->bytes_in_seg == 0);
	f->bytes_in_seg = (uint8_t)len;
	return len;
}

int vorb_start_packet(rvorbis *f)
{
	while (f->next_seg == -1)
	{
		if (!vorb_start_page(f))
			return 0;
		if (f->page_flag & PAGEFLAG_continued_packet)
			return vorb_set_error(f, RVORBIS_E_CONTINUED_PACKET_FLAG);
	}
	f->last_seg = 0;
	f->valid_bits = 0;
	f->packet_bytes = 0;
	f->bytes_in_seg = 0;
	return 1;
}

int vorb_maybe_start_packet(rvorbis *f)
{
	if (f->packet_mode)
	{
		if (f->packet_pending)
		{
			f->packet_pending = 0;
			return 1;
		}
		return 0;
	}
	if (f->next_seg == -1)
	{
		int x;
		if (f->eof)
			return 0;
		x = vorb_get8(f);
		/* Data that ends exactly between pages returns 0 with no error set, which sets it apart
		   from a damaged capture pattern. */
		if (f->eof)
			return 0;
		if (x != 0x4f)
			return vorb_set_error(f, RVORBIS_E_MISSING_CAPTURE_PATTERN);
		if (vorb_get8(f) != 0x67 || vorb_get8(f) != 0x67 || vorb_get8(f) != 0x53 || f->eof)
			return vorb_set_error(f, RVORBIS_E_MISSING_CAPTURE_PATTERN);
		if (!vorb_start_page_no_capturepattern(f))
			return 0;
		if (f->page_flag & PAGEFLAG_continued_packet)
		{
			f->last_seg = 0;
			f->bytes_in_seg = 0;
			return vorb_set_error(f, RVORBIS_E_CONTINUED_PACKET_FLAG);
		}
	}
	return vorb_start_packet(f);
}

int vorb_get8_packet_raw(rvorbis *f)
{
	if (!f->bytes_in_seg)
	{
		if (f->last_seg)
			return EOP;
		/* An empty segment and a failed page both return 0 here, and either one ends the packet. */
		if (!vorb_next_segment(f))
			return EOP;
	}
	assert(f->bytes_in_seg > 0);
	--f->bytes_in_seg;
	++f->packet_bytes;
	return vorb_get8(f);
}

void vorb_flush_packet(rvorbis *f)
{
	while (vorb_get8_packet_raw(f) != EOP)
		;
}

uint32_t vorb_get_bits(rvorbis *f, int n)
{
	uint32_t z;

	/* The value -1 marks a read past the end of the packet. Every later read then gives 0 until
	   valid_bits is reset, as vorb_start_packet does. */
	if (f->valid_bits < 0)
		return 0;
	if (f->valid_bits < n)
	{
		/* Whole bytes are added above the bits already held. With n at most 24, no more than 23
		   bits are present when a byte arrives, so the 32-bit acc cannot overflow. */
		if (n > 24)
		{
			/* the low 24 bits first, then the rest above them */
			z = vorb_get_bits(f, 24);
			z += vorb_get_bits(f, n - 24) << 24;
			return z;
		}
		if (f->valid_bits == 0)
			f->acc = 0;
		while (f->valid_bits < n)
		{
			int b = vorb_get8_packet_raw(f);
			if (b == EOP)
			{
				f->valid_bits = -1;
				return 0;
			}
			f->acc += (uint32_t)b << f->valid_bits;
			f->valid_bits += 8;
		}
	}
	if (n >= 32)
	{
		z = f->acc;
		f->acc = 0;
	}
	else
	{
		z = f->acc & ((1u << n) - 1);
		f->acc >>= n;
	}
	f->valid_bits -= n;
	return z;
}

void vorb_prep_huffman(rvorbis *f)
{
	if (f->valid_bits > 24 || f->valid_bits < 0)
		return;
	{
		/* This is the number of whole bytes that still fit: 10 valid bits leave room for (32 - 10)
		   / 8 = 2 bytes, giving 26 bits. */
		int k = (32 - f->valid_bits) / 8;
		/* Both limits matter, since a lacing value can promise more bytes than the data still
		   holds. */
		if (f->bytes_in_seg >= k && f->stream_end - f->stream >= k)
		{
			uint32_t v = 0;
			for (int i = 0; i < k; i++)
				v |= (uint32_t)f->stream[i] << (8 * i);
			f->acc = f->valid_bits == 0 ? v : f->acc | (v << f->valid_bits);
			f->stream += k;
			f->bytes_in_seg = (uint8_t)(f->bytes_in_seg - k);
			f->packet_bytes += k;
			f->valid_bits += 8 * k;
			return;
		}
	}
	if (f->valid_bits == 0)
		f->acc = 0;
	do
	{
		int z;
		if (f->last_seg && !f->bytes_in_seg)
			return;
		z = vorb_get8_packet_raw(f);
		if (z == EOP)
			return;
		f->acc += (uint32_t)z << f->valid_bits;
		f->valid_bits += 8;
	} while (f->valid_bits <= 24);
}

void vorb_packet_source(rvorbis *f, const uint8_t *data, int len)
{
	/* The pointer is kept and nothing is copied, so the buffer must stay valid while the packet is
	   decoded. */
	f->stream = f->stream_start = data;
	f->stream_end = data + len;
	f->stream_len = (uint32_t)len;
	f->packet_bytes_left = (uint32_t)len;
	f->page_flag = 0;
	f->next_seg = 0;
	f->last_seg = 0;
	f->bytes_in_seg = 0;
	f->valid_bits = 0;
	f->end_seg_with_known_loc = -2;
	f->packet_pending = 1;
}

static const uint8_t vorb_zeros[64];

/* Feeds n bytes from the stream to the checksum; bytes missing at the end of
 * the data count as zeros. */
static uint32_t vorb_crc_stream(rvorbis *f, uint32_t crc, uint32_t n)
{
	uint32_t have = (uint32_t)(f->stream_end - f->stream);
	uint32_t take = n < have ? n : have;
	crc = encoding_crc32_ogg(crc, f->stream, take);
	f->stream += take;
	n -= take;
	if (n)
		f->eof = 1;
	while (n)
	{
		uint32_t k = n < 64 ? n : 64;
		crc = encoding_crc32_ogg(crc, vorb_zeros, k);
		n -= k;
	}
	return crc;
}

int vorb_find_page(rvorbis *f, uint32_t *end, int *last)
{
	for (;;)
	{
		const uint8_t *o;
		uint8_t header[27];
		uint32_t retry_loc, crc, goal, len, present;
		uint8_t lacing[255];

		if (f->eof)
			return 0;
		o = memchr(f->stream, 0x4f, (size_t)(f->stream_end - f->stream));
		if (!o)
		{
			f->stream = f->stream_end;
			f->eof = 1;
			return 0;
		}
		f->stream = o;
		retry_loc = vorb_get_file_offset(f) + 1;
		if (!vorb_getn(f, header, 4))
			return 0;
		if (memcmp(header, ogg_page_header, 4) == 0)
		{
			if (!vorb_getn(f, header + 4, 23))
				return 0;
			if (header[4] == 0)
			{
				/* The stored checksum was computed with its own field set to zero, so it is saved
				   first and then cleared in the copy. */
				goal = (uint32_t)header[22] | ((uint32_t)header[23] << 8)
					| ((uint32_t)header[24] << 16) | ((uint32_t)header[25] << 24);
				header[22] = header[23] = header[24] = header[25] = 0;
				crc = encoding_crc32_ogg(0, header, 27);
				/* the lacing values that are present */
				present = (uint32_t)(f->stream_end - f->stream);
				if (present > header[26])
					present = header[26];
				memcpy(lacing, f->stream, present);
				len = 0;
				for (uint32_t i = 0; i < present; i++)
					len += lacing[i];
				crc = vorb_crc_stream(f, crc, header[26]);
				/* With the lacing table cut short, the page length is unknown. The checksum call
				   above has already set eof. */
				if (present < header[26] && len > 0)
					return 0;
				crc = vorb_crc_stream(f, crc, len);
				if (crc == goal)
				{
					if (end)
						*end = vorb_get_file_offset(f);
					if (last)
						*last = (header[5] & PAGEFLAG_last_page) != 0;
					/* Returns the cursor to the start of the page and clears the eof that
					   checksumming a final page may have set. */
					vorb_set_file_offset(f, retry_loc - 1);
					return 1;
				}
			}
		}
		/* not a page: search again just past the 'O' */
		f->eof = 0;
		if (retry_loc >= f->stream_len)
		{
			f->stream = f->stream_end;
			f->eof = 1;
			return 0;
		}
		vorb_set_file_offset(f, retry_loc);
	}
}
