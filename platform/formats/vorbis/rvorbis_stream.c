/* Bare-packet decoding, and the push stream: an incremental Ogg
 * demultiplexer over a packet-mode decoder that takes its input in pieces of
 * any size, trims each logical stream at its last granule position and
 * follows chained streams. */
#include "rvorbis_internal.h"

#include <limits.h>
#include <stdlib.h>

/* Largest packet, in bytes, that vorb_stream_append will assemble; a longer one fails the stream. */
#define RVORBIS_MAX_PACKET (1u << 20)

void rvorbis_packet_reset(rvorbis *f)
{
	if (!f)
		return;
	f->previous_length = 0;
	f->current_loc = 0;
	f->current_loc_valid = 0;
	f->discard_samples_deferred = 0;
	f->channel_buffer_start = f->channel_buffer_end = 0;
	f->packet_pending = 0;
	f->packet_bytes_left = 0;
	f->last_seg = 0;
	f->eof = 0;
	f->error = RVORBIS_E_NONE;
	f->first_decode = 1;
}

/* Returns the number of frames made ready for reading. A negative count from the pump becomes 0,
   so -1 is left for a missing decoder, one not in packet mode, or a negative length. */
int rvorbis_packet_decode(rvorbis *f, const unsigned char *packet, int len, int fixed)
{
	int count;

	if (!f || !f->packet_mode)
		return -1;
	if (!packet || len == 0)
		return 0;
	if (len < 0)
		return -1;
	rvorbis_set_output_mode(f, fixed);
	vorb_packet_source(f, packet, len);
	f->eof = 0;
	f->packet_bytes = 0;
	count = vorb_pump_frame(f);
	return count < 0 ? 0 : count;
}

int rvorbis_packet_pending(rvorbis *f)
{
	return f ? f->channel_buffer_end - f->channel_buffer_start : 0;
}

int rvorbis_packet_read_float(rvorbis *f, int channels, float *buffer, int num_floats)
{
	if (!f || channels < 1 || !buffer || num_floats < 0)
		return 0;
	rvorbis_set_output_mode(f, 0);
	return vorb_copy_float(f, channels, buffer, num_floats / channels);
}

int rvorbis_packet_read_s16(rvorbis *f, int channels, int16_t *buffer, int num_shorts)
{
	if (!f || channels < 1 || !buffer || num_shorts < 0)
		return 0;
	rvorbis_set_output_mode(f, 1);
	return vorb_copy_s16(f, channels, buffer, num_shorts / channels);
}

/* Works out a packet's frame count from its first bits, without decoding it. Header packets,
   marked by a set low bit, give 0; an unusable mode number gives -1. */
int rvorbis_packet_frames(rvorbis *f, const unsigned char *packet, int len)
{
	uint32_t v = 0;
	int i, bits, mode, pos;

	if (!f || !packet || len <= 0 || !f->packet_mode)
		return -1;
	for (i = 0; i < len && i < 3; i++)
		v |= (uint32_t)packet[i] << (8 * i);
	if (v & 1)
		return 0;
	bits = vorb_ilog(f->mode_count - 1);
	mode = (int)((v >> 1) & ((1u << bits) - 1));
	if (mode >= f->mode_count)
		return -1;
	if (!f->mode_config[mode].blockflag)
		return f->blocksize_0 >> 1;
	pos = 1 + bits;
	{
		/* Bits p and q say whether the previous and next blocks are long. With block sizes 256 and
		   2048, two long neighbours give 1024 frames, a short previous one 1024 - 448 = 576, and a
		   short next one 1472. */
		int p = (v >> pos) & 1, q = (v >> (pos + 1)) & 1;
		int left = p ? 0 : (f->blocksize_1 - f->blocksize_0) >> 2;
		int right = q ? f->blocksize_1 >> 1 : (3 * f->blocksize_1 - f->blocksize_0) >> 2;
		return right - left;
	}
}

/* The stream owns dec, packet, ident and setup; in, out16 and outf point into the caller's
   buffers. Parsing can stop at any byte and go on from this state. */
struct rvorbis_stream
{
	rvorbis *dec;
	const uint8_t *in;
	size_t in_size, in_used;
	int16_t *out16;
	float *outf;
	/* Both count frames, not samples. */
	size_t out_cap, out_written;
	int out_s16;
	uint8_t header[27];
	uint8_t lacing[255];
	int collected, lacing_count, lacing_index;
	int seg_left, seg_ends_packet;
	uint8_t *packet;
	size_t packet_len, packet_cap;
	uint32_t selected_serial, page_serial;
	int serial_selected;
	int eos_seen;
	/* Position, on the output time line, of granule 0 of the current logical stream. */
	uint64_t stream_base;
	int first_channels;
	/* skip marks a page of another serial; drop marks a packet whose beginning was not received;
	   resync lets failed packets pass until one gives frames. */
	int skip, drop, resync;
	uint64_t last_granule;
	/* Set again from granules as pages finish, while frames_out merely counts deliveries since the
	   last restart and stands in when pos_known is 0. */
	uint64_t out_pos;
	int pos_known;
	int page_done;
	uint64_t frames_out;
	uint64_t end_pos;
	int end_trim;
	int ended;
	/* 0 gathers a page header, 1 the lacing table, 2 reads packet data, 3 is the end. */
	int state;
	uint8_t page_flags;
	uint8_t *ident;
	int ident_len;
	uint8_t *setup;
	int setup_len;
	int dec_ready, dec_channels, pending;
	int error;
	int later_link;   /* the decoder was built from a stream after the first */
};

rvorbis_stream_t *rvorbis_stream_new(void)
{
	rvorbis_stream_t *s = (rvorbis_stream_t *)calloc(1, sizeof(*s));
	if (s)
		s->out_s16 = 1;
	return s;
}

static void vorb_stream_drop_decoder(rvorbis_stream_t *s)
{
	rvorbis_close(s->dec);
	s->dec = NULL;
	s->dec_ready = 0;
	free(s->ident);
	free(s->setup);
	s->ident = s->setup = NULL;
	s->ident_len = s->setup_len = 0;
}

/* The next logical stream's headers are read anew; the decoder stays (its
 * pointer valid for callers) until the new setup header replaces it. */
static void vorb_stream_forget_headers(rvorbis_stream_t *s)
{
	/* setup is left allocated because the decoder that stays still reads from it. */
	s->dec_ready = 0;
	free(s->ident);
	s->ident = NULL;
	s->ident_len = 0;
	s->serial_selected = 0;
}

void rvorbis_stream_free(rvorbis_stream_t *s)
{
	if (!s)
		return;
	vorb_stream_drop_decoder(s);
	free(s->packet);
	free(s);
}

/* The data is borrowed, not copied. Unconsumed bytes of the previous window are forgotten, so the
   caller presents them again at the front of the new one. */
rvorbis_stream_t *rvorbis_stream_set_in(rvorbis_stream_t *s, const void *data, size_t size)
{
	if (!s)
		return s;
	s->in = (const uint8_t *)data;
	s->in_size = data ? size : 0;
	s->in_used = 0;
	return s;
}

/* A NULL buffer gives a capacity of 0, with which rvorbis_stream_process reads headers only and
   stops once the decoder is ready. */
void rvorbis_stream_set_out_s16(rvorbis_stream_t *s, int16_t *buffer, size_t frames)
{
	if (!s)
		return;
	s->out16 = buffer;
	s->outf = NULL;
	s->out_cap = buffer ? frames : 0;
	s->out_written = 0;
	s->out_s16 = 1;
}

rvorbis_stream_t *rvorbis_stream_set_out_f32(rvorbis_stream_t *s, float *buffer, size_t frames)
{
	if (!s)
		return s;
	s->out16 = NULL;
	s->outf = buffer;
	s->out_cap = buffer ? frames : 0;
	s->out_written = 0;
	s->out_s16 = 0;
	return s;
}

static uint64_t vorb_rd64(const uint8_t *p)
{
	uint64_t v = 0;
	for (int i = 7; i >= 0; i--)
		v = (v << 8) | p[i];
	return v;
}

/* the end of one logical stream */
static void vorb_stream_end_logical(rvorbis_stream_t *s)
{
	s->page_done = 0;
	s->packet_len = 0;
	/* With eos_seen set, a following first page starts a chained stream, and running out of input
	   counts as the end. */
	s->eos_seen = 1;
	s->state = 0;
	s->collected = 0;
}

/* Delivers decoded frames into the output window; 1 when frames were taken
 * (or the stream ended by its trim), 0 when the decoder has none. */
static int vorb_stream_drain(rvorbis_stream_t *s, size_t *produced)
{
	size_t room = s->out_cap - s->out_written;
	int ch = s->dec_channels > 0 ? s->dec_channels : 1;
	int got;
	uint64_t accepted;

	if (room > (size_t)(INT_MAX / ch))
		room = (size_t)(INT_MAX / ch);
	if (s->out_s16)
		got = rvorbis_packet_read_s16(s->dec, ch, s->out16 + s->out_written * (size_t)ch, (int)room * ch);
	else
		got = rvorbis_packet_read_float(s->dec, ch, s->outf + s->out_written * (size_t)ch, (int)room * ch);
	if (got <= 0)
	{
		s->pending = 0;
		return 0;
	}
	accepted = (uint64_t)got;
	/* Frames past the final granule are read but not counted: at position 900 with an end of 1000,
	   a batch of 128 is accepted as 100. */
	if (s->end_trim)
	{
		uint64_t p = s->pos_known ? s->out_pos : s->frames_out;
		uint64_t left = s->end_pos > p ? s->end_pos - p : 0;
		if (accepted > left)
			accepted = left;
	}
	s->out_written += (size_t)accepted;
	s->frames_out += accepted;
	s->out_pos += accepted;
	*produced += (size_t)accepted;
	s->pending = (uint64_t)s->pending > accepted ? s->pending - (int)accepted : 0;
	if (s->end_trim)
	{
		uint64_t p = s->pos_known ? s->out_pos : s->frames_out;
		if (p >= s->end_pos)
		{
			/* Returning 1 even when nothing was accepted makes the caller drain again, which
			   throws away surplus frames until the decoder is empty. */
			vorb_stream_end_logical(s);
			return 1;
		}
	}
	return accepted > 0;
}

static void vorb_stream_page_finished(rvorbis_stream_t *s)
{
	if (!s->skip && (s->page_flags & PAGEFLAG_last_page))
		vorb_stream_end_logical(s);
	else
	{
		s->state = 0;
		s->collected = 0;
		s->page_done = 1;
	}
}

/* A chained stream's first page: everything per logical stream starts anew. */
static void vorb_stream_chain(rvorbis_stream_t *s)
{
	/* The new stream starts where the old one ends: its declared end if known, else the tracked
	   position, else the frames delivered. After an end at 1000, the new granule 0 means 1000. */
	uint64_t base = s->end_trim ? s->end_pos : s->pos_known ? s->out_pos : s->frames_out;
	s->pos_known = 1;
	s->end_trim = 0;
	s->last_granule = 0;
	s->end_pos = 0;
	s->pending = 0;
	s->stream_base = s->out_pos = base;
	vorb_stream_forget_headers(s);
	s->later_link = 1;
	s->drop = s->resync = 0;
	s->selected_serial = s->page_serial;
	s->eos_seen = 0;
	s->skip = 0;
}

/* A whole packet has been collected; 0 on a fatal failure. */
static int vorb_stream_packet(rvorbis_stream_t *s)
{
	const uint8_t *p = s->packet;
	size_t len = s->packet_len;

	if (s->skip)
		return 1;
	if (s->drop)
	{
		s->drop = 0;
		return 1;
	}
	if (s->dec_ready)
	{
		if (len > 0 && !(p[0] & 1))
		{
			int res = rvorbis_packet_decode(s->dec, p, (int)len, s->out_s16);
			if (res < 0)
			{
				if (!s->resync)
					return 0;
			}
			else
			{
				s->pending = res;
				if (res > 0)
					s->resync = 0;
			}
		}
		return 1;
	}
	if (s->ident)
	{
		/* Only the setup header ends this phase; the comment header that comes before it in Vorbis
		   falls through and is ignored. */
		if (len >= 8 && p[0] == 5 && memcmp(p + 1, "vorbis", 6) == 0)
		{
			int err = 0;
			rvorbis_info info;
			rvorbis *dec;
			/* the decoder reads its setup copy: the old pair goes together */
			uint8_t *setup = (uint8_t *)malloc(len);
			if (!setup)
				return 0;
			memcpy(setup, p, len);
			dec = rvorbis_open_packets(s->ident, 30, setup, (int)len, &err, NULL);
			if (!dec)
			{
				free(setup);
				return 0;
			}
			/* The old decoder goes only after the new one has opened, so a failed open leaves dec
			   and setup as a matching pair. */
			rvorbis_close(s->dec);
			free(s->setup);
			s->dec = dec;
			s->setup = setup;
			s->setup_len = (int)len;
			s->dec_ready = 1;
			info = rvorbis_get_info(s->dec);
			s->dec_channels = info.channels;
			/* The output window is interleaved by channel count, so a chained stream with a
			   different count ends the output instead of changing the frame size midway. */
			if (s->first_channels && s->first_channels != s->dec_channels)
			{
				s->packet_len = 0;
				s->ended = 1;
				s->state = 3;
			}
			else
				s->first_channels = s->dec_channels;
		}
		return 1;
	}
	if (len == 30 && p[0] == 1 && memcmp(p + 1, "vorbis", 6) == 0)
	{
		s->ident = (uint8_t *)malloc(30);
		if (!s->ident)
			return 0;
		memcpy(s->ident, p, 30);
		s->ident_len = 30;
		s->selected_serial = s->page_serial;
		s->serial_selected = 1;
	}
	return 1;
}

static int vorb_stream_append(rvorbis_stream_t *s, const uint8_t *data, size_t n)
{
	size_t need = s->packet_len + n;
	if (need > RVORBIS_MAX_PACKET)
		return 0;
	if (need > s->packet_cap)
	{
		size_t cap = s->packet_cap ? s->packet_cap : 4096;
		uint8_t *np;
		while (cap < need)
			cap *= 2;
		if (cap > RVORBIS_MAX_PACKET)
			cap = RVORBIS_MAX_PACKET;
		np = (uint8_t *)realloc(s->packet, cap);
		if (!np)
			return 0;
		s->packet = np;
		s->packet_cap = cap;
	}
	memcpy(s->packet + s->packet_len, data, n);
	s->packet_len = need;
	return 1;
}

/* State 1 done: the page header and lacing table are in. */
static void vorb_stream_begin_page(rvorbis_stream_t *s)
{
	uint64_t granule = vorb_rd64(s->header + 6);
	s->page_serial = (uint32_t)s->header[14] | ((uint32_t)s->header[15] << 8)
		| ((uint32_t)s->header[16] << 16) | ((uint32_t)s->header[17] << 24);
	s->page_flags = s->header[5];
	/* A first page starts a chain only after the previous stream has ended; before that it is just
	   another multiplexed stream, and the serial decides. */
	if (s->eos_seen && (s->page_flags & PAGEFLAG_first_page))
		vorb_stream_chain(s);
	else
		s->skip = s->serial_selected ? s->page_serial != s->selected_serial : 0;
	if (!s->skip)
	{
		/* An all-ones granule means that no packet ends on this page, so the last known position
		   stays. */
		if (granule != ~(uint64_t)0)
		{
			s->last_granule = granule;
			if (s->page_flags & PAGEFLAG_last_page)
			{
				s->end_trim = 1;
				s->end_pos = s->stream_base + granule;
			}
		}
		/* A continuation without a stored beginning is dropped when it completes; a page that is
		   not a continuation makes any stored partial packet useless. */
		if (s->page_flags & PAGEFLAG_continued_packet)
		{
			if (s->packet_len == 0)
				s->drop = 1;
		}
		else
			s->packet_len = 0;
	}
	s->lacing_index = 0;
	s->seg_left = 0;
	s->seg_ends_packet = 0;
	s->state = 2;
	s->collected = 0;
}

/* Returns 1 when more input is needed, 0 when the output window is full or, without one, the
   headers are read, 2 at the end and -1 on error. consumed is counted from the last
   rvorbis_stream_set_in, produced from the start of this call. */
int rvorbis_stream_process(rvorbis_stream_t *s, size_t *consumed, size_t *produced)
{
	size_t made = 0;
	int r;

	if (!s)
		return -1;
	if (s->error)
	{
		r = -1;
		goto out;
	}
	for (;;)
	{
		if (s->dec_ready && s->pending > 0 && s->out_written < s->out_cap)
			if (vorb_stream_drain(s, &made))
				continue;
		/* This waits for pending to reach 0, as out_pos must not jump ahead while frames of the
		   page are undelivered. */
		if (s->page_done && s->pending <= 0)
		{
			s->pos_known = 1;
			s->page_done = 0;
			/* a granule position counts up to the last frame's centre; the
			 * decoder may have handed out samples past it already */
			s->out_pos = s->stream_base + s->last_granule + (uint64_t)(s->dec_ready ? s->dec->frame_lead : 0);
		}
		if (s->out_cap == 0 ? s->dec_ready : s->out_written >= s->out_cap)
		{
			r = 0;
			goto out;
		}

		if (s->state == 0)
		{
			while (s->collected < 27)
			{
				if (s->in_used >= s->in_size)
				{
					if (s->eos_seen)
					{
						s->ended = 1;
						s->state = 3;
						r = 2;
					}
					else
						r = 1;
					goto out;
				}
				s->header[s->collected++] = s->in[s->in_used++];
			}
			if (memcmp(s->header, "OggS", 4) == 0 && s->header[4] == 0)
			{
				s->collected = 0;
				s->lacing_count = s->header[26];
				s->state = 1;
			}
			else
			{
				/* not a page: the search moves on by one byte */
				memmove(s->header, s->header + 1, 26);
				s->collected = 26;
			}
			continue;
		}
		if (s->state == 1)
		{
			while (s->collected < s->lacing_count)
			{
				if (s->in_used >= s->in_size)
				{
					r = 1;
					goto out;
				}
				s->lacing[s->collected++] = s->in[s->in_used++];
			}
			vorb_stream_begin_page(s);
			continue;
		}
		if (s->state == 3)
		{
			r = 2;
			goto out;
		}

		/* state 2: packet data */
		if (s->seg_left == 0)
		{
			int v;
			if (s->lacing_index >= s->lacing_count)
			{
				vorb_stream_page_finished(s);
				continue;
			}
			v = s->lacing[s->lacing_index++];
			s->seg_left = v;
			/* A segment of 255 bytes continues the packet, a shorter one ends it: 600 bytes are
			   laced as 255, 255, 90, and 510 bytes as 255, 255, 0. */
			s->seg_ends_packet = v != 255;
		}
		if (s->seg_left > 0)
		{
			size_t n = (size_t)s->seg_left;
			if (s->in_used >= s->in_size)
			{
				r = 1;
				goto out;
			}
			if (n > s->in_size - s->in_used)
				n = s->in_size - s->in_used;
			if (!s->skip && !vorb_stream_append(s, s->in + s->in_used, n))
			{
				s->error = -1;
				r = -1;
				goto out;
			}
			s->seg_left -= (int)n;
			s->in_used += n;
			if (s->seg_left > 0)
			{
				r = 1;
				goto out;
			}
		}
		if (!s->seg_ends_packet)
			continue;
		s->seg_ends_packet = 0;
		if (!vorb_stream_packet(s))
		{
			s->error = -1;
			r = -1;
			goto out;
		}
		s->packet_len = 0;
		if (s->state == 3)
			continue;
		/* Finishing the page now, before the drain, lets the position be corrected as soon as the
		   last frame is out, even if the window fills at that moment. */
		if (s->pending > 0 && s->lacing_index >= s->lacing_count)
			vorb_stream_page_finished(s);
	}
out:
	if (consumed)
		*consumed = s->in_used;
	if (produced)
		*produced = made;
	return r;
}

int rvorbis_stream_info(rvorbis_stream_t *s, rvorbis_info *info)
{
	if (!s || !s->dec_ready)
		return 0;
	if (info)
		*info = rvorbis_get_info(s->dec);
	return 1;
}

rvorbis *rvorbis_stream_decoder(rvorbis_stream_t *s)
{
	return s ? s->dec : NULL;
}

uint64_t rvorbis_stream_granule(rvorbis_stream_t *s)
{
	return s ? s->last_granule : 0;
}

uint64_t rvorbis_stream_tell(rvorbis_stream_t *s)
{
	return s ? s->out_pos : 0;
}

int rvorbis_stream_pos_known(rvorbis_stream_t *s)
{
	return s ? s->pos_known : 0;
}

int rvorbis_stream_get_error(rvorbis_stream_t *s)
{
	int e;
	if (!s)
		return -1;
	e = s->error;
	s->error = 0;
	return e;
}

/* Clears parsing, positions and the input window, so new input must be set. Headers, serial choice
   and the output window stay; resync and later_link are left for the callers to set. */
static void vorb_stream_restart(rvorbis_stream_t *s)
{
	s->packet_len = 0;
	s->eos_seen = 0;
	s->stream_base = 0;
	s->first_channels = 0;
	s->skip = 0;
	s->collected = s->lacing_count = s->lacing_index = 0;
	s->seg_left = s->seg_ends_packet = 0;
	s->last_granule = 0;
	s->out_pos = 0;
	s->pos_known = 0;
	s->page_done = 0;
	s->frames_out = 0;
	s->end_pos = 0;
	s->end_trim = 0;
	s->ended = 0;
	s->state = 0;
	s->in = NULL;
	s->in_size = s->in_used = 0;
	s->pending = 0;
	s->drop = 0;
	s->error = 0;
	if (s->dec)
		rvorbis_packet_reset(s->dec);
}

/* Playback starts again at position 0, and input must be supplied from the very first page. */
rvorbis_stream_t *rvorbis_stream_rewind(rvorbis_stream_t *s)
{
	if (!s)
		return s;
	vorb_stream_restart(s);
	/* past a chain the decoder is a later stream's: the first one's headers
	 * and serial are taken again */
	if (s->later_link)
		vorb_stream_forget_headers(s);
	s->later_link = 0;
	s->out_pos = 0;
	s->pos_known = 1;
	s->resync = 0;
	return s;
}

/* position is the output position at which the supplied input's logical stream starts. That input
   must begin with headers, since the current ones are forgotten. */
rvorbis_stream_t *rvorbis_stream_rewind_to(rvorbis_stream_t *s, uint64_t position)
{
	if (!s)
		return s;
	vorb_stream_restart(s);
	vorb_stream_forget_headers(s);
	s->later_link = 1;
	s->stream_base = s->out_pos = position;
	s->pos_known = 1;
	s->resync = 0;
	return s;
}

/* For a jump within the current logical stream: headers and serial are kept, so the input need not
   repeat them. out_pos is not known until the first page has finished. */
void rvorbis_stream_reset(rvorbis_stream_t *s)
{
	if (!s)
		return;
	uint64_t base = s->stream_base;
	vorb_stream_restart(s);
	/* positions stay those of the logical stream the decoder belongs to */
	s->stream_base = base;
	s->resync = 1;
}
