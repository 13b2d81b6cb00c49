/* The pull decoder over a whole Ogg Vorbis file in memory: open, sample
 * reads, the stream length from the last page, and seeking by page search. */
#include "rvorbis_internal.h"

#include <stdlib.h>

/* Zeroing the whole struct first gives every field not set here a start of 0 or NULL. With an
   arena, the usable length is rounded down to a multiple of 4 (1003 becomes 1000), a negative
   length counts as 0, and temp_offset starts at the arena's end. */
static void vorb_prepare(rvorbis *p, const rvorbis_alloc *alloc)
{
	memset(p, 0, sizeof(*p));
	if (alloc)
	{
		p->alloc = *alloc;
		/* only whole words of the arena are used */
		p->alloc.alloc_buffer_length_in_bytes &= ~3;
		if (p->alloc.alloc_buffer_length_in_bytes < 0)
			p->alloc.alloc_buffer_length_in_bytes = 0;
		p->temp_offset = p->alloc.alloc_buffer_length_in_bytes;
	}
	p->eof = 0;
	p->error = RVORBIS_E_NONE;
	/* -1 stands for "past the last segment of the page", the same value vorb_peek_decode_initial
	   tests when it steps back. */
	p->next_seg = -1;
	p->end_seg_with_known_loc = -2;
}

/* Turns the decoder on the caller's stack into the one handed out. On success p must not be
   deinitialised, since its resources now belong to the returned decoder; on failure they are
   released here, so callers return the result directly. */
static rvorbis *vorb_open_finish(rvorbis *p, int *error)
{
	rvorbis *f = vorb_place_decoder(p);
	if (!f)
	{
		if (error)
			*error = RVORBIS_E_OUT_OF_MEMORY;
		vorb_deinit(p);
		return NULL;
	}
	return f;
}

static int vorb_start_decoder(rvorbis *f)
{
	uint8_t header[4];

	/* Empty input, including a length clamped to 0 at open, ends here before a byte is read. */
	if (f->stream_end <= f->stream_start)
	{
		f->eof = 1;
		return vorb_set_error(f, RVORBIS_E_MISSING_CAPTURE_PATTERN);
	}
	f->first_decode = 0;
	if (!vorb_getn(f, header, 4) || memcmp(header, "OggS", 4) != 0)
		return vorb_set_error(f, RVORBIS_E_MISSING_CAPTURE_PATTERN);
	if (!vorb_start_page_no_capturepattern(f))
		return 0;
	/* The mask demands the first-page flag alone, neither continued nor last, and the page must
	   hold exactly one segment of 30 bytes, the size of the identification header. */
	if ((f->page_flag & 7) != PAGEFLAG_first_page || f->segment_count != 1 || f->segments[0] != 30)
		return vorb_set_error(f, RVORBIS_E_INVALID_FIRST_PAGE);
	if (!vorb_parse_id_header(f))
		return 0;

	/* the comment header is skipped segment by segment */
	if (!vorb_start_page(f) || !vorb_start_packet(f))
		return 0;
	for (;;)
	{
		int len = vorb_next_segment(f);
		if (len == 0)
			break;
		vorb_skip(f, len);
		/* The segment's bytes were skipped, not read, so its count is cleared by hand before the
		   next segment is asked for. */
		f->bytes_in_seg = 0;
		if (f->eof)
			return vorb_set_error(f, RVORBIS_E_UNEXPECTED_EOF);
	}
	if (!vorb_start_packet(f))
		return 0;
	return vorb_start_decoder_setup(f);
}

/* The stream pointers refer to the caller's bytes, with no copy made here, so data must outlive
   the decoder. *error is written on failure and left alone on success. */
rvorbis *rvorbis_open_memory(const unsigned char *data, int len, int *error,
	const rvorbis_alloc *alloc)
{
	rvorbis p, *f;

	if (!data)
		return NULL;
	vorb_prepare(&p, alloc);
	p.stream = p.stream_start = data;
	p.stream_end = data + (len > 0 ? len : 0);
	p.stream_len = (uint32_t)(len > 0 ? len : 0);
	if (vorb_start_decoder(&p))
	{
		f = vorb_open_finish(&p, error);
		/* Opening stops after the headers; the first audio packet is decoded by
		   vorb_pump_first_frame at the first read or seek. */
		if (f)
			f->first_frame_pending = 1;
		return f;
	}
	if (error)
		*error = p.error;
	vorb_deinit(&p);
	return NULL;
}

/* Opens from bare header packets without Ogg pages. The identification packet is parsed first,
   then the source is switched to the setup packet. packet_mode makes both seek functions refuse,
   as there are no pages to search. */
rvorbis *rvorbis_open_packets(const unsigned char *ident, int ident_len,
	const unsigned char *setup, int setup_len, int *error, const rvorbis_alloc *alloc)
{
	rvorbis p;

	if (setup_len <= 0 || !ident || !setup || ident_len != 30)
	{
		if (error)
			*error = RVORBIS_E_INVALID_FIRST_PAGE;
		return NULL;
	}
	vorb_prepare(&p, alloc);
	p.packet_mode = 1;
	p.stream = p.stream_start = ident;
	p.stream_end = ident + ident_len;
	p.stream_len = (uint32_t)ident_len;
	if (vorb_parse_id_header(&p))
	{
		vorb_packet_source(&p, setup, setup_len);
		if (vorb_maybe_start_packet(&p) && vorb_start_decoder_setup(&p))
			return vorb_open_finish(&p, error);
	}
	if (error)
		*error = p.error;
	vorb_deinit(&p);
	return NULL;
}

rvorbis_info rvorbis_get_info(rvorbis *f)
{
	rvorbis_info d;
	memset(&d, 0, sizeof(d));
	if (!f)
		return d;
	d.channels = f->channels;
	d.sample_rate = f->sample_rate;
	d.setup_memory_required = f->setup_memory_required;
	d.setup_temp_memory_required = f->setup_temp_memory_required;
	d.temp_memory_required = f->temp_memory_required;
	/* A frame yields at most half a long block: 2048 gives 1024 samples per channel. */
	d.max_frame_size = f->blocksize_1 >> 1;
	return d;
}

/* Reading the error also clears it, so a second call reports none until something fails again. */
int rvorbis_get_error(rvorbis *f)
{
	int e;
	if (!f)
		return RVORBIS_E_NONE;
	e = f->error;
	f->error = RVORBIS_E_NONE;
	return e;
}

void rvorbis_close(rvorbis *f)
{
	if (!f)
		return;
	/* alloc_buffer is read after this call, so vorb_deinit must leave that field intact. A decoder
	   living in the caller's arena is not freed. */
	vorb_deinit(f);
	if (!f->alloc.alloc_buffer)
		free(f);
}

unsigned int rvorbis_buffer_tell(rvorbis *f)
{
	return f ? vorb_get_file_offset(f) : 0;
}

static void vorb_pump_first_frame(rvorbis *f)
{
	int len, left, right;
	if (!f->first_frame_pending)
		return;
	/* Cleared before decoding, so a first packet that fails is not tried again. */
	f->first_frame_pending = 0;
	if (vorb_decode_packet(f, &len, &left, &right))
		vorb_finish_frame(f, len, left, right);
}

/* num_floats counts values over all channels, while the result counts samples per channel: 5
   floats for 2 channels give at most 2, and the fifth is left untouched. A result below that means
   no further frame could be decoded. */
int rvorbis_get_samples_float_interleaved(rvorbis *f, int channels, float *buffer, int num_floats)
{
	int len, n = 0;

	if (!f || channels < 1 || !buffer || num_floats < 0)
		return 0;
	rvorbis_set_output_mode(f, 0);
	vorb_pump_first_frame(f);
	len = num_floats / channels;
	while (n < len)
	{
		n += vorb_copy_float(f, channels, buffer + (size_t)n * channels, len - n);
		/* Leaving before the pump keeps a filled request from decoding a frame nobody asked for
		   yet. */
		if (n >= len)
			break;
		if (!vorb_pump_frame(f))
			break;
	}
	return n;
}

/* Works like the float reader, with the output mode set to 16 bits before anything is decoded for
   this call. */
int rvorbis_get_samples_s16_interleaved(rvorbis *f, int channels, int16_t *buffer, int num_shorts)
{
	int len, n = 0;

	if (!f || channels < 1 || !buffer || num_shorts < 0)
		return 0;
	rvorbis_set_output_mode(f, 1);
	vorb_pump_first_frame(f);
	len = num_shorts / channels;
	while (n < len)
	{
		n += vorb_copy_s16(f, channels, buffer + (size_t)n * channels, len - n);
		if (n >= len)
			break;
		if (!vorb_pump_frame(f))
			break;
	}
	return n;
}

int rvorbis_seek_start(rvorbis *f)
{
	int len, left, right;
	if (!f || f->packet_mode)
		return 0;
	/* The first packet is decoded below, so a later read must not decode another one as the
	   pending first. */
	f->first_frame_pending = 0;
	vorb_set_file_offset(f, f->first_audio_page_offset);
	f->next_seg = -1;
	f->first_decode = 1;
	/* With no previous half window and an empty channel buffer, nothing from the old position can
	   leak into the new one. */
	f->previous_length = 0;
	f->channel_buffer_start = f->channel_buffer_end = 0;
	f->discard_samples_deferred = 0;
	f->current_loc_valid = 0;
	if (!vorb_decode_packet(f, &len, &left, &right))
		return 0;
	vorb_finish_frame(f, len, left, right);
	return 1;
}

/* total_samples caches the answer: 0 means not looked up yet and 0xffffffff means unknown, which
   is reported as 0. The search also fills p_last, the right bound for seeking, and puts the read
   position back. */
unsigned int rvorbis_stream_length_in_samples(rvorbis *f)
{
	unsigned int restore_offset, previous_safe;
	unsigned int end, last_page_loc;
	int last;
	uint8_t header[6];
	uint32_t lo, hi;

	if (!f)
		return 0;
	if (f->total_samples)
		return f->total_samples == 0xffffffffu ? 0 : f->total_samples;

	restore_offset = vorb_get_file_offset(f);
	/* An Ogg page has at most 27 + 255 + 255 * 255 = 65307 bytes, so the last 64 KB of a complete
	   file contain a page start. The first test keeps the unsigned subtraction from wrapping. */
	if (f->stream_len >= 65536 && f->stream_len - 65536 >= f->first_audio_page_offset)
		previous_safe = f->stream_len - 65536;
	else
		previous_safe = f->first_audio_page_offset;
	vorb_set_file_offset(f, previous_safe);

	if (!vorb_find_page(f, &end, &last))
	{
		f->error = RVORBIS_E_NO_LAST_PAGE;
		f->total_samples = 0xffffffffu;
		goto done;
	}
	last_page_loc = vorb_get_file_offset(f);
	/* Walks page by page to the one flagged last; if the pages run out first, the last one found
	   is used. */
	while (!last)
	{
		vorb_set_file_offset(f, end);
		if (!vorb_find_page(f, &end, &last))
			break;
		previous_safe = last_page_loc + 1;
		last_page_loc = vorb_get_file_offset(f);
	}
	vorb_set_file_offset(f, last_page_loc);
	/* Six bytes (capture pattern, version, flags) come before the 64-bit granule position, stored
	   low word first. */
	vorb_getn(f, header, 6);
	lo = vorb_get32(f);
	hi = vorb_get32(f);
	/* All ones marks a page on which no packet ends, so it gives no length. */
	if (lo == 0xffffffffu && hi == 0xffffffffu)
	{
		f->error = RVORBIS_E_NO_LAST_PAGE;
		f->total_samples = 0xffffffffu;
	}
	else
	{
		/* Lengths beyond 32 bits are capped one below the value reserved for unknown. */
		f->total_samples = hi ? 0xfffffffeu : lo;
		f->p_last.page_start = last_page_loc;
		f->p_last.page_end = end;
		f->p_last.after_previous_page_start = previous_safe;
		f->p_last.first_decoded_sample = 0xffffffffu;
		f->p_last.last_decoded_sample = f->total_samples;
	}
done:
	vorb_set_file_offset(f, restore_offset);
	return f->total_samples == 0xffffffffu ? 0 : f->total_samples;
}

/* Reads the page record at the current position; the position stays there. */
static int vorb_get_seek_page_info(rvorbis *f, PageInfo *z)
{
	uint8_t header[27], lacing[255];
	int i, len;

	z->page_start = vorb_get_file_offset(f);
	/* A failed read leaves the position moved; both callers then give up through vorb_seek_error,
	   which repositions the stream. */
	if (!vorb_getn(f, header, 27))
		return 0;
	if (memcmp(header, "OggS", 4) != 0)
		return 0;
	if (!vorb_getn(f, lacing, header[26]))
		return 0;
	len = 0;
	for (i = 0; i < header[26]; ++i)
		len += lacing[i];
	/* Header, lacing table and body: four lacing values 255, 255, 255, 40 give 27 + 4 + 805 = 836
	   bytes. */
	z->page_end = z->page_start + 27 + header[26] + (uint32_t)len;
	/* The low 32 bits of the granule position; ~0 means that no packet ends on the page. */
	z->last_decoded_sample = (uint32_t)header[6] | ((uint32_t)header[7] << 8)
		| ((uint32_t)header[8] << 16) | ((uint32_t)header[9] << 24);
	vorb_set_file_offset(f, z->page_start);
	return 1;
}

/* back to the first audio page after a failed search */
static int vorb_seek_error(rvorbis *f)
{
	/* The rewind comes first, so that an error raised while decoding the first packet does not
	   replace the seek error. */
	rvorbis_seek_start(f);
	return vorb_set_error(f, RVORBIS_E_SEEK_FAILED);
}

/* Finds the page that starts before limit_offset and reaches it, scanning forward from 64 KB
   earlier, and leaves the position at that page's start. */
static int vorb_go_to_page_before(rvorbis *f, unsigned int limit_offset)
{
	unsigned int previous_safe, end;

	if (limit_offset >= 65536 && limit_offset - 65536 >= f->first_audio_page_offset)
		previous_safe = limit_offset - 65536;
	else
		previous_safe = f->first_audio_page_offset;
	vorb_set_file_offset(f, previous_safe);
	while (vorb_find_page(f, &end, NULL))
	{
		if (end >= limit_offset && vorb_get_file_offset(f) < limit_offset)
			return 1;
		vorb_set_file_offset(f, end);
	}
	return 0;
}

/* Narrows the pair left and right by page positions until they adjoin, then decodes one packet
   from the left page so that vorb_seek_frame can step on from there. */
static int vorb_seek_to_sample_coarse(rvorbis *f, uint32_t sample_number)
{
	PageInfo left, right, mid;
	int i, start_seg_with_known_loc, end_pos, page_start;
	uint32_t delta, stream_length, padding, last_sample_limit;
	double offset = 0.0, bytes_per_sample = 0.0;
	int probe = 0;

	stream_length = rvorbis_stream_length_in_samples(f);
	if (stream_length == 0)
		return vorb_set_error(f, RVORBIS_E_SEEK_INVALID);
	if (sample_number > stream_length)
		return vorb_set_error(f, RVORBIS_E_SEEK_INVALID);

	/* Aims early by a quarter of the block size difference: with blocks of 256 and 2048 that is
	   448, so sample 10000 searches for 9552. */
	padding = (uint32_t)((f->blocksize_1 - f->blocksize_0) >> 2);
	last_sample_limit = sample_number < padding ? 0 : sample_number - padding;

	left = f->p_first;
	while (left.last_decoded_sample == ~0u)
	{
		vorb_set_file_offset(f, left.page_end);
		if (!vorb_get_seek_page_info(f, &left))
			return vorb_seek_error(f);
	}
	right = f->p_last;

	/* The target lies on the first positioned page, so decoding from the start is enough. */
	if (last_sample_limit <= left.last_decoded_sample)
	{
		rvorbis_seek_start(f);
		return 1;
	}

	/* Throughout, left ends at or before last_sample_limit; a page ending after it becomes right. */
	while (left.page_end != right.page_start)
	{
		if (left.page_end >= right.page_start)
			return vorb_seek_error(f);
		delta = right.page_start - left.page_end;
		/* In a gap of 64 KB or less, the pages after left are read in order. Larger gaps get two
		   estimated probes, then halving. */
		if (delta <= 65536)
			vorb_set_file_offset(f, left.page_end);
		else
		{
			if (probe < 2)
			{
				if (probe == 0)
				{
					double data_bytes = right.page_end - left.page_start;
					/* Linear estimate: 4,000,000 bytes over 1,000,000 samples is 4 bytes a sample,
					   so a limit 249,000 samples past a left page at byte 4000 gives offset
					   1,000,000. */
					bytes_per_sample = right.last_decoded_sample ? data_bytes / right.last_decoded_sample : 0.0;
					offset = left.page_start + bytes_per_sample * ((double)last_sample_limit - left.last_decoded_sample);
				}
				else
				{
					/* Corrects the first estimate by twice its miss, taken as at least 8000 bytes:
					   500 samples at 4 bytes is 2000, raised to 8000, so the offset moves by
					   16000. mid still holds the page from the first probe. */
					double error = ((double)last_sample_limit - mid.last_decoded_sample) * bytes_per_sample;
					if (error >= 0 && error < 8000)
						error = 8000;
					if (error < 0 && error > -8000)
						error = -8000;
					offset += error * 2;
				}
				/* The gap exceeds 64 KB here, so this range is never empty. */
				if (offset < left.page_end)
					offset = left.page_end;
				if (offset > right.page_start - 65536.0)
					offset = right.page_start - 65536.0;
				vorb_set_file_offset(f, (unsigned int)offset);
			}
			else
				vorb_set_file_offset(f, left.page_end + (delta / 2) - 32768);
			if (!vorb_find_page(f, NULL, NULL))
				return vorb_seek_error(f);
		}
		for (;;)
		{
			if (!vorb_get_seek_page_info(f, &mid))
				return vorb_seek_error(f);
			/* Pages on which no packet ends cannot be compared, so the next one is taken, up to
			   right. */
			if (mid.last_decoded_sample != ~0u)
				break;
			vorb_set_file_offset(f, mid.page_end);
			if (mid.page_start >= right.page_start)
				return vorb_seek_error(f);
		}
		if (mid.page_start == right.page_start)
		{
			/* Landing on right after a plain scan means no positioned page lies between. After an
			   estimate, it only means the guess was too late, so the search goes on. */
			if (probe >= 2 || delta <= 65536)
				break;
		}
		else if (last_sample_limit < mid.last_decoded_sample)
			right = mid;
		else
			left = mid;
		++probe;
	}

	page_start = (int)left.page_start;
	vorb_set_file_offset(f, (unsigned int)page_start);
	if (!vorb_start_page(f))
		return vorb_set_error(f, RVORBIS_E_SEEK_FAILED);
	end_pos = f->end_seg_with_known_loc;
	if (end_pos < 0)
		return vorb_seek_error(f);

	for (;;)
	{
		/* A lacing value below 255 ends a packet, so the packet begins just after the nearest one.
		   For 255, 40, 255, 255, 10 and end_pos 4, the scan stops at i = 2. */
		for (i = end_pos; i > 0; --i)
			if (f->segments[i - 1] != 255)
				break;
		start_seg_with_known_loc = i;
		if (start_seg_with_known_loc > 0 || !(f->page_flag & PAGEFLAG_continued_packet))
			break;
		/* the packet began on an earlier page */
		if (!vorb_go_to_page_before(f, (unsigned int)page_start))
			return vorb_seek_error(f);
		page_start = (int)vorb_get_file_offset(f);
		if (!vorb_start_page(f))
			return vorb_seek_error(f);
		/* The packet runs on past this page, so its last segment belongs to it and the scan starts
		   from there. */
		end_pos = f->segment_count - 1;
	}

	f->current_loc_valid = 0;
	f->last_seg = 0;
	f->valid_bits = 0;
	f->packet_bytes = 0;
	f->bytes_in_seg = 0;
	f->previous_length = 0;
	f->next_seg = start_seg_with_known_loc;
	/* Moves the stream past the segments before the chosen packet, to match next_seg. */
	for (i = 0; i < start_seg_with_known_loc; i++)
		vorb_skip(f, f->segments[i]);
	{
		int len, l, r;
		/* A failure is not reported here; vorb_seek_frame checks whether the location is valid. */
		if (!vorb_decode_packet(f, &len, &l, &r))
			return 1;
		vorb_finish_frame(f, len, l, r);
	}
	return 1;
}

/* Reads a packet's mode bits and gives them back, so that it can be decoded
 * or skipped next. */
static int vorb_peek_decode_initial(rvorbis *f, int *p_left_start, int *p_left_end,
	int *p_right_start, int *p_right_end, int *mode)
{
	int bits_read, bytes_read;

	if (!vorb_decode_initial(f, p_left_start, p_left_end, p_right_start, p_right_end, mode))
		return 0;
	/* One packet type bit, the mode number, and two window flags for a long block: 64 modes give 1
	   + 6 + 2 = 9 bits, so two bytes are returned. */
	bits_read = 1 + vorb_ilog(f->mode_count - 1);
	if (f->mode_config[*mode].blockflag)
		bits_read += 2;
	bytes_read = (bits_read + 7) / 8;
	f->bytes_in_seg = (uint8_t)(f->bytes_in_seg + bytes_read);
	f->packet_bytes -= bytes_read;
	f->stream -= bytes_read;
	if (f->stream < f->stream_start)
		f->stream = f->stream_start;
	/* -1 means the segment just taken was the page's last, so that one is made next again. */
	if (f->next_seg == -1)
		f->next_seg = f->segment_count - 1;
	else
		f->next_seg--;
	/* Leftover bits come from bytes that will be read again. */
	f->valid_bits = 0;
	return 1;
}

/* Moves forward until the next packet's frame contains the target, leaving that packet undecoded
   for rvorbis_seek. */
static int vorb_seek_frame(rvorbis *f, uint32_t sample_number)
{
	int max_frame_samples;

	if (f->current_loc > sample_number || !f->current_loc_valid)
		return vorb_set_error(f, RVORBIS_E_SEEK_FAILED);
	/* The longest possible frame, a long block between a long and a short one: (3 * 2048 - 256) /
	   4 = 1472. */
	max_frame_samples = (f->blocksize_1 * 3 - f->blocksize_0) >> 2;
	while (f->current_loc < sample_number)
	{
		int left_start, left_end, right_start, right_end, mode, frame_samples;
		if (!vorb_peek_decode_initial(f, &left_start, &left_end, &right_start, &right_end, &mode))
			return vorb_set_error(f, RVORBIS_E_SEEK_FAILED);
		frame_samples = right_start - left_start;
		if (f->current_loc + (uint32_t)frame_samples > sample_number)
			return 1;
		else if (f->current_loc + (uint32_t)frame_samples + (uint32_t)max_frame_samples > sample_number)
		{
			/* The target may fall in the next frame, which needs this one's right half for its
			   overlap, so this one is decoded. At 10000 with frames of 1024 and target 13000, the
			   first is skipped (12496), the second decoded (13520 > 13000). */
			int len, l, r;
			if (!vorb_decode_packet(f, &len, &l, &r))
				return vorb_set_error(f, RVORBIS_E_SEEK_FAILED);
			vorb_finish_frame(f, len, l, r);
		}
		else
		{
			f->current_loc += (uint32_t)frame_samples;
			/* A skipped frame leaves no half window to overlap with. */
			f->previous_length = 0;
			vorb_maybe_start_packet(f);
			vorb_flush_packet(f);
		}
	}
	if (f->current_loc != sample_number)
		return vorb_set_error(f, RVORBIS_E_SEEK_FAILED);
	return 1;
}

int rvorbis_seek(rvorbis *f, unsigned int sample_number)
{
	uint32_t frame_start;

	if (!f || f->packet_mode)
		return 0;
	vorb_pump_first_frame(f);
	/* Also fills p_last, which the clamp below reads. */
	if (rvorbis_stream_length_in_samples(f) == 0)
		return vorb_set_error(f, RVORBIS_E_NO_LAST_PAGE);
	/* A target at or past the end becomes the last sample: 1,000,000 in a stream of that length
	   becomes 999,999. */
	if (f->p_last.last_decoded_sample != ~0u && sample_number >= f->p_last.last_decoded_sample)
		sample_number = f->p_last.last_decoded_sample - 1;
	if (!vorb_seek_to_sample_coarse(f, sample_number))
		return 0;
	if (!vorb_seek_frame(f, sample_number))
		return 0;
	if (f->current_loc == sample_number)
		return 1;
	/* Taken before the pump, because decoding moves current_loc on. */
	frame_start = f->current_loc;
	vorb_pump_frame(f);
	if (sample_number < frame_start
			|| sample_number - frame_start >= (uint32_t)(f->channel_buffer_end - f->channel_buffer_start))
		return vorb_set_error(f, RVORBIS_E_SEEK_FAILED);
	/* Drops the samples before the target: 952 of them for target 13000 in a frame starting at
	   12048. */
	f->channel_buffer_start += (int)(sample_number - frame_start);
	return 1;
}
