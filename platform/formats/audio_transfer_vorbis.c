/* The Ogg Vorbis handle of the sound-file front: an Ogg file in memory read
 * through the push stream (plain and chained files) or an Ogg packet reader
 * (multiplexed files), or a demuxed stream of bare packets. */
#include "audio_transfer_vorbis.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "vorbis/rvorbis_internal.h"

/* Decodes Vorbis from memory along one of three routes fixed at start: bare demuxed packets, a
   packet reader that follows one serial of a multiplexed Ogg file, or the push stream for other
   files. The first two set packet_mode and share next_packet and drain_packets; the third feeds
   the file through stream_step and tracks its input in stream_offset. For files, a scan of the
   pages beforehand supplies the length and the table of chained streams that reads and seeks
   depend on. A start must succeed before anything is read. The position counts frames, and a
   length of -1 means unknown. */
#define REASM_CAPACITY 65536
#define MAX_SERIALS AUDIO_TRANSFER_VORBIS_LINKS
/* Counted in 16-bit samples over all channels, not frames: with stereo it holds 1024 frames. */
#define SEEK_SCRATCH 2048
/* one maximal Ogg page: a resync this far back lands before the target's page */
#define MAX_PAGE_BYTES 65307

/* Little-endian; the casts keep the top byte from being shifted into a signed int's sign bit. */
static uint32_t rd32(const uint8_t *p)
{
	return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* The length of the page at pos when it lies whole within the file, else 0. */
static size_t page_at(const audio_transfer_vorbis_t *h, size_t pos, size_t *body_len)
{
	const uint8_t *p = h->data + pos;
	size_t n, body = 0;
	/* pos is checked against size first, so the unsigned subtraction can't wrap. */
	if (pos > h->size || h->size - pos < 27 || memcmp(p, "OggS", 4) != 0 || p[4] != 0)
		return 0;
	n = p[26];
	if (h->size - pos < 27 + n)
		return 0;
	/* The body length is the sum of the table's entries, at most 255 * 255 = 65025. With the table
	   and header that makes 65307, the value of MAX_PAGE_BYTES. */
	for (size_t i = 0; i < n; i++)
		body += p[27 + i];
	if (h->size - pos - 27 - n < body)
		return 0;
	if (body_len)
		*body_len = body;
	return 27 + n + body;
}

/* Findings of one pass over the pages. The vorbis, lengths and starts arrays run in parallel, one
   entry for each Vorbis stream in file order. */
typedef struct
{
	uint32_t serials[MAX_SERIALS];
	int nserials;
	uint32_t vorbis[MAX_SERIALS];
	/* Last granule position seen for the stream, taken as its length in frames. */
	int64_t lengths[MAX_SERIALS];
	size_t starts[MAX_SERIALS];
	int nvorbis;
	/* Set when a new stream begins after data pages, meaning that streams follow one another
	   rather than run side by side. */
	int chained;
	/* Set when a later stream differs from the first in channel count or sample rate. */
	int changing;
} prescan_t;

/* Steps from page to page without decoding and stops at the first spot that holds no whole page,
   so what lies beyond doesn't count. */
static void prescan(const audio_transfer_vorbis_t *h, prescan_t *s)
{
	size_t pos = 0, len, body;
	int data_seen = 0;
	unsigned first_ch = 0;
	uint32_t first_rate = 0;

	memset(s, 0, sizeof(*s));
	while ((len = page_at(h, pos, &body)) != 0)
	{
		const uint8_t *p = h->data + pos;
		const uint8_t *b = p + 27 + p[26];
		uint32_t serial = rd32(p + 14);
		int64_t granule = (int64_t)((uint64_t)rd32(p + 6) | ((uint64_t)rd32(p + 10) << 32));
		int i;
		for (i = 0; i < s->nserials && s->serials[i] != serial; i++)
			;
		if (i == s->nserials && s->nserials < MAX_SERIALS)
			s->serials[s->nserials++] = serial;
		/* Flag 2 marks a stream's first page. Multiplexed streams put all such pages ahead of any
		   data, so one that turns up later starts a new link of a chain. */
		if (!(p[5] & 2))
			data_seen = 1;
		else
		{
			if (data_seen)
				s->chained = 1;
			if (body >= 7 && b[0] == 1 && memcmp(b + 1, "vorbis", 6) == 0 && s->nvorbis < MAX_SERIALS)
			{
				s->vorbis[s->nvorbis] = serial;
				s->lengths[s->nvorbis] = 0;
				s->starts[s->nvorbis] = pos;
				/* The channel count is at byte 11 and the rate at bytes 12 to 15, so a shorter
				   body is left out of the format comparison. */
				if (body >= 16)
				{
					unsigned ch = b[11];
					uint32_t rate = rd32(b + 12);
					if (s->nvorbis == 0)
					{
						first_ch = ch;
						first_rate = rate;
					}
					else if (ch != first_ch || rate != first_rate)
						s->changing = 1;
				}
				s->nvorbis++;
			}
		}
		/* A granule of -1 means no packet ends on the page. The search runs backwards so that, if
		   a chain reuses a serial, the page counts toward the latest stream with it. */
		if (granule >= 0)
			for (i = s->nvorbis - 1; i >= 0; i--)
				if (s->vorbis[i] == serial)
				{
					s->lengths[i] = granule;
					break;
				}
		pos += len;
	}
}

/* The next packet of the followed stream: 1, 0 when there are no more, -1 on
 * a broken stream. */
static int ogg_pkt(audio_transfer_vorbis_t *h, const uint8_t **pkt, size_t *size)
{
	/* Each turn handles one page or part of it. page_cursor, seg_index and data_offset persist
	   between calls, so a call resumes in mid-page after the previous packet. */
	for (;;)
	{
		size_t len, body, start, plen = 0;
		const uint8_t *p;
		int n, ended = 0;

		if (h->page_cursor > h->size || h->size - h->page_cursor < 27)
			return 0;
		len = page_at(h, h->page_cursor, &body);
		/* No whole page here: a plain end between packets, but an error if a packet is half
		   assembled. */
		if (!len)
			return h->reasm_len ? -1 : 0;
		p = h->data + h->page_cursor;
		n = p[26];
		/* Pages of other streams are stepped over, which may happen in the middle of a packet. */
		if (rd32(p + 14) != h->ogg_serial)
		{
			h->page_cursor += len;
			h->seg_index = 0;
			continue;
		}
		/* On entering a page the body starts right behind its table. If a packet is pending, the
		   page must carry the continuation flag, or else pieces of different packets would be
		   joined. */
		if (h->seg_index == 0)
		{
			h->data_offset = h->page_cursor + 27 + (size_t)n;
			if (h->reasm_len && !(p[5] & 1))
				return -1;
		}
		start = h->data_offset;
		/* An entry of 255 means the packet goes on and a smaller one ends it: 255, 255, 10
		   describes 520 bytes. */
		while (h->seg_index < n)
		{
			int v = p[27 + h->seg_index++];
			plen += (size_t)v;
			if (v < 255)
			{
				ended = 1;
				break;
			}
		}
		h->data_offset += plen;
		/* Limits just the packets that need the buffer; one that lies whole within a page is
		   returned in place. */
		if (h->reasm_len + plen > REASM_CAPACITY && (h->reasm_len || !ended))
			return -1;
		if (ended)
		{
			/* The packet used up the table, so the next call must begin on the following page. */
			if (h->seg_index >= n)
			{
				h->page_cursor += len;
				h->seg_index = 0;
			}
			if (!h->reasm_len)
			{
				*pkt = h->data + start;
				*size = plen;
				return 1;
			}
			/* The result points into the reassembly buffer and holds only until the next call that
			   writes there. */
			memcpy(h->reasm + h->reasm_len, h->data + start, plen);
			*pkt = h->reasm;
			*size = h->reasm_len + plen;
			h->reasm_len = 0;
			return 1;
		}
		/* The page ended in mid-packet, so its part is saved and the loop looks for the next page
		   of this stream. */
		memcpy(h->reasm + h->reasm_len, h->data + start, plen);
		h->reasm_len += plen;
		h->page_cursor += len;
		h->seg_index = 0;
	}
}

/* The next audio packet in packet mode: 1, or 0 at the end. */
static int next_packet(audio_transfer_vorbis_t *h, const uint8_t **pkt, size_t *size)
{
	/* A broken stream and a normal end look the same to callers: both stop the packets. */
	if (h->ogg_reader)
		return ogg_pkt(h, pkt, size) == 1;
	if (!h->area)
		return 0;
	if (h->packet_sizes)
	{
		size_t len;
		if (h->packet_index >= h->packet_count)
			return 0;
		len = h->packet_sizes[h->packet_index];
		/* Compared with the bytes that remain, so a size reaching past the area ends the stream. */
		if (len > h->area_size - h->packet_offset)
			return 0;
		*pkt = h->area + h->packet_offset;
		*size = len;
		h->packet_index++;
		h->packet_offset += len;
		return 1;
	}
	/* Without a size table the whole area is one packet, handed out once until the index is reset. */
	if (h->packet_index > 0)
		return 0;
	*pkt = h->area;
	*size = h->area_size;
	h->packet_index = 1;
	h->packet_offset = h->area_size;
	return 1;
}

/* The decoder takes an int length, so larger packets are refused rather than truncated. */
static int packet_frames(audio_transfer_vorbis_t *h, const uint8_t *pkt, size_t size)
{
	return size > INT_MAX ? -1 : rvorbis_packet_frames(h->dec, pkt, (int)size);
}

static int packet_decode(audio_transfer_vorbis_t *h, const uint8_t *pkt, size_t size, int fixed)
{
	return size > INT_MAX ? -1 : rvorbis_packet_decode(h->dec, pkt, (int)size, fixed);
}

/* Splits a header block made of the byte 2, two laced sizes and then three headers, of which the
   last takes the remaining bytes. A size of 300 is stored as 255, 45. */
static bool start_demuxed(audio_transfer_vorbis_t *h)
{
	const uint8_t *b = h->header;
	size_t pos = 1, sizes[2];
	if (h->header_size < 3 || b[0] != 2)
		return false;
	for (int k = 0; k < 2; k++)
	{
		sizes[k] = 0;
		for (;;)
		{
			if (pos >= h->header_size)
				return false;
			sizes[k] += b[pos];
			if (b[pos++] < 255)
				break;
		}
	}
	/* Each size is checked against what the earlier ones leave, so no sum can wrap. */
	if (sizes[0] > h->header_size - pos || sizes[1] > h->header_size - pos - sizes[0]
			|| h->header_size - pos - sizes[0] - sizes[1] > INT_MAX || sizes[0] > INT_MAX)
		return false;
	/* Passes the first and third headers; the comment header between them is skipped. */
	h->dec = rvorbis_open_packets(b + pos, (int)sizes[0], b + pos + sizes[0] + sizes[1],
		(int)(h->header_size - pos - sizes[0] - sizes[1]), NULL, NULL);
	if (!h->dec)
		return false;
	h->packet_mode = 1;
	h->packet_index = h->packet_offset = 0;
	return true;
}

/* Opens a decoder on one serial. If it fails, the reassembly buffer stays with the handle and is
   released by audio_transfer_vorbis_free. */
static bool start_ogg_reader(audio_transfer_vorbis_t *h, uint32_t serial)
{
	uint8_t ident[30];
	const uint8_t *pkt;
	size_t size;

	h->reasm = (uint8_t *)malloc(REASM_CAPACITY);
	if (!h->reasm)
		return false;
	h->ogg_reader = 1;
	h->ogg_serial = serial;
	h->page_cursor = h->data_offset = 0;
	h->seg_index = 0;
	h->reasm_len = 0;
	/* the identification header is copied: the reassembly buffer is reused */
	if (ogg_pkt(h, &pkt, &size) != 1 || size != 30)
		return false;
	memcpy(ident, pkt, 30);
	/* The first call consumes the comment header, the second fetches the setup header into the
	   same variables. */
	if (ogg_pkt(h, &pkt, &size) != 1 || ogg_pkt(h, &pkt, &size) != 1 || size > INT_MAX)
		return false;
	h->dec = rvorbis_open_packets(ident, 30, pkt, (int)size, NULL, NULL);
	if (!h->dec)
		return false;
	h->packet_mode = 1;
	return true;
}

/* One push-stream step on the file from the input offset up to end; the
 * stream replaces its decoder when it follows a chain, so the handle takes
 * the current one after each step. */
static int stream_step(audio_transfer_vorbis_t *h, size_t end, size_t *used, size_t *made)
{
	int r;
	/* end is exclusive and must not lie before stream_offset; seeks pass a link's end here to keep
	   the decoder out of the next link. */
	rvorbis_stream_set_in(h->stream, h->data + h->stream_offset, end - h->stream_offset);
	r = rvorbis_stream_process(h->stream, used, made);
	h->stream_offset += *used;
	if (rvorbis_stream_decoder(h->stream))
		h->dec = rvorbis_stream_decoder(h->stream);
	return r;
}

/* Runs the stream without output until its decoder has the headers: 1 on
 * success, 0 when the data up to end holds none. */
static int stream_headers(audio_transfer_vorbis_t *h, size_t end)
{
	for (;;)
	{
		size_t used = 0, made = 0;
		int r;
		/* With no room for output, the stream can consume headers but deliver no audio. */
		rvorbis_stream_set_out_s16(h->stream, NULL, 0);
		r = stream_step(h, end, &used, &made);
		if (rvorbis_stream_info(h->stream, NULL))
			return 1;
		/* Gives up when a step fails, takes no input or has reached end, which also guarantees
		   that the loop terminates. */
		if (r != 1 || used == 0 || h->stream_offset >= end)
			return 0;
	}
}

static bool start_push(audio_transfer_vorbis_t *h)
{
	h->stream = rvorbis_stream_new();
	if (!h->stream)
		return false;
	h->stream_offset = 0;
	if (!stream_headers(h, h->size))
	{
		rvorbis_stream_free(h->stream);
		h->stream = NULL;
		/* dec was borrowed from the stream just freed, so it must be cleared too. */
		h->dec = NULL;
		return false;
	}
	return true;
}

/* The demuxed stream's length: the frames of every packet after the first. */
static void count_demuxed_length(audio_transfer_vorbis_t *h)
{
	const uint8_t *pkt;
	size_t size;
	int64_t sum = 0;
	int ok = 1;

	/* The first packet yields no frames of its own and is queried so that the next one has a
	   predecessor; its result is ignored. */
	if (next_packet(h, &pkt, &size))
	{
		packet_frames(h, pkt, size);
		while (next_packet(h, &pkt, &size))
		{
			int n = packet_frames(h, pkt, size);
			/* One unreadable packet leaves the length unknown instead of reporting a partial sum. */
			if (n < 0)
			{
				ok = 0;
				break;
			}
			sum += n;
		}
	}
	/* Counting used up the packets, so the cursor goes back for the first read. */
	h->packet_index = h->packet_offset = 0;
	h->position = 0;
	if (ok && sum)
		h->length = sum;
}

/* Picks the route, then records length and channel count. A header set by the demuxed call takes
   precedence over file data. */
bool audio_transfer_vorbis_start(audio_transfer_vorbis_t *h)
{
	prescan_t scan;
	int scanned = 0;

	h->length = -1;
	h->position = 0;
	h->links = 0;
	if (h->header)
	{
		if (!start_demuxed(h))
			return false;
	}
	else
	{
		if (!h->data)
			return false;
		if (h->size >= 27)
		{
			prescan(h, &scan);
			scanned = 1;
		}
		/* Several serials without a chain mean a multiplexed file, where the first Vorbis stream
		   is followed. */
		if (scanned && scan.nvorbis > 0 && scan.nserials >= 2 && !scan.chained)
		{
			if (!start_ogg_reader(h, scan.vorbis[0]))
			{
				rvorbis_close(h->dec);
				h->dec = NULL;
				return false;
			}
		}
		else if (!start_push(h))
			return false;
		if (scanned && scan.nvorbis > 0)
		{
			int64_t sum = 0;
			h->links = scan.chained && !h->ogg_reader ? scan.nvorbis : 0;
			/* Bases are running sums: lengths 1000, 500 and 700 give bases 0, 1000 and 1500 and a
			   total of 2200. */
			for (int i = 0; i < scan.nvorbis; i++)
			{
				h->link_start[i] = scan.starts[i];
				h->link_base[i] = (uint64_t)sum;
				sum += scan.lengths[i];
			}
			/* The handle keeps a single channel count, so when the format changes along the chain
			   the length stops at the first stream. */
			if (scan.changing && scan.lengths[0] > 0)
				h->length = scan.lengths[0];
			else if (sum > 0)
				h->length = sum;
		}
	}
	h->channels = rvorbis_get_info(h->dec).channels;
	if (h->area && h->channels >= 1)
		count_demuxed_length(h);
	return true;
}

/* Alternates between emptying the decoder and feeding it packets. Frames that don't fit stay
   pending in the decoder for the next call. */
static size_t drain_packets(audio_transfer_vorbis_t *h, void *dst, size_t frames, int s16)
{
	size_t delivered = 0;
	size_t ch = (size_t)h->channels;

	if (h->channels <= 0)
		return 0;
	for (;;)
	{
		const uint8_t *pkt;
		size_t size;
		/* Trims the request to the known length: at position 900 of 1000, 256 frames become 100. */
		if (h->length >= 0)
		{
			uint64_t left = h->position + delivered >= (uint64_t)h->length ? 0
				: (uint64_t)h->length - h->position - delivered;
			if (left == 0)
				break;
			if (frames - delivered > left)
				frames = delivered + (size_t)left;
		}
		if (delivered >= frames)
			break;
		if (rvorbis_packet_pending(h->dec) > 0)
		{
			/* The read calls take a count of samples over all channels but return frames, hence
			   the factor here and none when adding n. */
			size_t want = (frames - delivered) * ch;
			int n;
			if (want > INT_MAX)
				want = INT_MAX;
			n = s16 ? rvorbis_packet_read_s16(h->dec, h->channels, (int16_t *)dst + delivered * ch, (int)want)
				: rvorbis_packet_read_float(h->dec, h->channels, (float *)dst + delivered * ch, (int)want);
			if (n <= 0)
				break;
			delivered += (size_t)n;
			continue;
		}
		/* The end of the packets and a packet that fails to decode both end the read; frames
		   already delivered still count. */
		if (!next_packet(h, &pkt, &size) || packet_decode(h, pkt, size, s16) < 0)
			break;
	}
	h->position += delivered;
	return delivered;
}

/* Decodes from the push stream into dst; the input offset advances. */
static size_t stream_pull(audio_transfer_vorbis_t *h, void *dst, size_t frames, int s16, int *result)
{
	size_t delivered = 0, ch = (size_t)h->channels;
	int r = 1;

	if (!frames || !h->stream)
	{
		if (result)
			*result = 1;
		return 0;
	}
	for (;;)
	{
		size_t used = 0, made = 0;
		/* The output window is set anew for each step, just behind the frames already delivered. */
		if (s16)
			rvorbis_stream_set_out_s16(h->stream, (int16_t *)dst + delivered * ch, frames - delivered);
		else
			rvorbis_stream_set_out_f32(h->stream, (float *)dst + delivered * ch, frames - delivered);
		r = stream_step(h, h->size, &used, &made);
		delivered += made;
		/* The whole rest of the file was offered, so a step that neither consumes nor produces
		   can't be helped by another try. */
		if (r == -1 || r == 2 || (r == 1 && used == 0 && made == 0) || delivered >= frames)
			break;
	}
	if (result)
		*result = r;
	return delivered;
}

size_t audio_transfer_vorbis_read(audio_transfer_vorbis_t *h, void *dst, size_t frames, int s16)
{
	size_t n;
	if (h->packet_mode)
		return drain_packets(h, dst, frames, s16);
	/* Only the push route is trimmed here; drain_packets applies the same limit itself. */
	if (h->length >= 0)
	{
		uint64_t left = h->position >= (uint64_t)h->length ? 0 : (uint64_t)h->length - h->position;
		if (frames > left)
			frames = (size_t)left;
	}
	n = stream_pull(h, dst, frames, s16, NULL);
	h->position += n;
	return n;
}

/* Returns to the first audio packet. With reset 0 the decoder isn't reset, which is enough for a
   pass that just counts. */
static void to_head(audio_transfer_vorbis_t *h, int reset)
{
	if (h->ogg_reader)
	{
		const uint8_t *pkt;
		size_t size;
		h->page_cursor = h->data_offset = 0;
		h->seg_index = 0;
		h->reasm_len = 0;
		/* Steps over the three header packets so that the next one is audio. */
		for (int i = 0; i < 3; i++)
			ogg_pkt(h, &pkt, &size);
	}
	h->packet_index = h->packet_offset = 0;
	if (reset)
		rvorbis_packet_reset(h->dec);
	h->position = 0;
}

/* The start-up discard the decoder takes from the second packet when pkt is
 * the first after a reset: (long - short) / 4 after a long block whose next
 * window is short, else 0. */
static int first_packet_discard(audio_transfer_vorbis_t *h, const uint8_t *pkt, size_t size)
{
	rvorbis *f = h->dec;
	uint32_t v = 0;
	int bits, mode;
	/* Vorbis packs bits from the low end, so three bytes are enough for the flags read below. */
	for (size_t i = 0; i < size && i < 3; i++)
		v |= (uint32_t)pkt[i] << (8 * i);
	/* A set lowest bit marks a packet that isn't audio. */
	if (!size || (v & 1))
		return 0;
	/* The mode number takes just as many bits as the highest mode needs: one bit for two modes. */
	bits = vorb_ilog(f->mode_count - 1);
	mode = (int)((v >> 1) & ((1u << bits) - 1));
	if (mode >= f->mode_count || !f->mode_config[mode].blockflag)
		return 0;
	/* A long block's mode is followed by the previous and next window flags; this tests the next
	   one. Block sizes 2048 and 256 give (2048 - 256) / 4 = 448. */
	return ((v >> (bits + 2)) & 1) ? 0 : (f->blocksize_1 - f->blocksize_0) >> 2;
}

/* Counts frames packet by packet without decoding audio, then rewinds and decodes from one packet
   before the target. With 1024 frames per packet and target 3000, counting stops at k = 3 with
   2048 counted; packets 0 and 1 are skipped, 2 is primed, and 952 frames are discarded. */
static bool seek_walk(audio_transfer_vorbis_t *h, uint64_t target)
{
	const uint8_t *pkt;
	size_t size;
	uint64_t counted = 0;
	size_t k = 0, skip;
	int16_t scratch[SEEK_SCRATCH];
	int discard = 0, ran_out = 1;

	if (h->channels < 1)
		return false;
	to_head(h, 0);
	if (next_packet(h, &pkt, &size))
	{
		if (packet_frames(h, pkt, size) < 0)
			return false;
		discard = first_packet_discard(h, pkt, size);
		for (k = 1;; k++)
		{
			int n;
			if (!next_packet(h, &pkt, &size))
				break;
			n = packet_frames(h, pkt, size);
			if (n < 0)
				return false;
			/* the first frame after the stream's start loses the start-up discard */
			if (k == 1)
				n = n > discard ? n - discard : 0;
			/* Strictly greater, so a target on a packet boundary belongs to the packet that starts
			   there. */
			if (counted + (uint64_t)n > target)
			{
				ran_out = 0;
				break;
			}
			counted += (uint64_t)n;
		}
	}
	/* The target lies past the last frame: go back to the start and fail. A target equal to the
	   total is accepted. */
	if (ran_out && counted < target)
	{
		to_head(h, 1);
		return false;
	}
	/* packet k holds the target; packet k - 1 primes the overlap */
	to_head(h, 1);
	for (skip = 0; skip + 1 < k; skip++)
		if (!next_packet(h, &pkt, &size))
			return false;
	if (k >= 1)
	{
		if (!next_packet(h, &pkt, &size) || packet_decode(h, pkt, size, 1) < 0)
			return false;
		/* a primed restart is no stream start: no start-up discard */
		if (k >= 2)
			h->dec->discard_samples_deferred = 0;
	}
	/* Must be set before draining, since drain_packets advances the position and measures the
	   length limit from it. */
	h->position = counted;
	if ((size_t)h->channels > SEEK_SCRATCH)
		return h->position == target;
	while (h->position < target)
	{
		size_t piece = SEEK_SCRATCH / (size_t)h->channels;
		if (piece > target - h->position)
			piece = (size_t)(target - h->position);
		/* The samples are thrown away; the call serves to move the decoder and h->position
		   forward. */
		if (drain_packets(h, scratch, piece, 1) == 0)
			break;
	}
	return h->position == target;
}

/* Decodes forward from the stream's state until its known position is the
 * target: 1 success, 0 the attempt ended, -1 a fatal error. */
static int stream_forward(audio_transfer_vorbis_t *h, uint64_t target, size_t piece_frames)
{
	int16_t scratch[SEEK_SCRATCH];
	for (;;)
	{
		size_t piece = piece_frames, made;
		int r;
		/* After a jump the stream can't tell its position at first, so whole pieces are decoded
		   until it can. */
		if (rvorbis_stream_pos_known(h->stream))
		{
			uint64_t at = rvorbis_stream_tell(h->stream);
			if (at == target)
				return 1;
			/* Already past the target, and decoding can't go back; the caller may retry from
			   further ahead in the file. */
			if (at > target)
				return 0;
			/* Shortens the last piece so that decoding stops exactly on the target. */
			if (piece > target - at)
				piece = (size_t)(target - at);
		}
		{
			size_t used = 0;
			made = 0;
			rvorbis_stream_set_out_s16(h->stream, scratch, piece);
			r = stream_step(h, h->size, &used, &made);
			if (r == -1)
				return -1;
			/* No more data: a success only if the stream happened to end right on the target. */
			if (r == 2 || (r == 1 && used == 0 && made == 0))
				return rvorbis_stream_pos_known(h->stream) && rvorbis_stream_tell(h->stream) == target;
		}
	}
}

/* The logical stream that holds the target: its index, first byte, the byte
 * after it and its first frame; a file without chains is one stream. */
static int link_of(const audio_transfer_vorbis_t *h, uint64_t target, size_t *start, size_t *end,
	uint64_t *base)
{
	int i = 0;
	*start = 0;
	*end = h->size;
	*base = 0;
	if (h->links < 2)
		return 0;
	/* A target equal to a base belongs to the stream starting there: with bases 0, 1000 and 1500,
	   frame 1000 falls in stream 1. */
	while (i + 1 < h->links && target >= h->link_base[i + 1])
		i++;
	*start = h->link_start[i];
	*end = i + 1 < h->links ? h->link_start[i + 1] : h->size;
	*base = h->link_base[i];
	return i;
}

/* Back to the first page of logical stream i, at its first frame. */
static void to_link_start(audio_transfer_vorbis_t *h, int i, size_t start, uint64_t base)
{
	/* Later streams need their base, so that positions go on counting from the start of the file. */
	if (i == 0)
		rvorbis_stream_rewind(h->stream);
	else
		rvorbis_stream_rewind_to(h->stream, base);
	h->stream_offset = start;
}

/* Bisects over byte offsets for the place where decoding picks up just before the target, then
   decodes forward to the exact frame. */
static bool seek_push(audio_transfer_vorbis_t *h, uint64_t target)
{
	size_t start, end, lo, hi, resume;
	uint64_t base;
	/* pieces hold every channel of the stream: up to 16 */
	int c = h->channels >= 1 ? h->channels : 1;
	size_t piece = SEEK_SCRATCH / (size_t)c;
	int r, link;

	if (!h->stream)
		return false;
	if (target == 0)
	{
		rvorbis_stream_rewind(h->stream);
		h->position = 0;
		h->stream_offset = 0;
		return true;
	}
	/* Without a known length this check is skipped, and the search itself has to find out. */
	if (h->length >= 0 && target > (uint64_t)h->length)
		return false;
	link = link_of(h, target, &start, &end, &base);
	/* in a chained file the bisection runs within the target's stream, with
	 * that stream's decoder */
	if (h->links >= 2)
	{
		to_link_start(h, link, start, base);
		if (!stream_headers(h, end))
			return false;
	}
	lo = start;
	hi = end;
	/* Each step halves the byte range, so 64 steps suffice for a 64-bit size. */
	for (int step = 0; step < 64 && lo < hi; step++)
	{
		size_t mid = lo + (hi - lo) / 2;
		int known = 0;
		int16_t scratch[SEEK_SCRATCH];
		/* Drops the decoding state, so the stream has to find a page and a position again from
		   mid. */
		rvorbis_stream_reset(h->stream);
		h->stream_offset = mid;
		while (!known)
		{
			size_t used = 0, made = 0;
			rvorbis_stream_set_out_s16(h->stream, scratch, piece);
			r = stream_step(h, end, &used, &made);
			known = rvorbis_stream_pos_known(h->stream);
			if (known || r == -1 || r == 2 || (r == 1 && used == 0) || h->stream_offset >= end)
				break;
		}
		/* A probe that lands at or before the target moves the lower bound up. One that lands
		   later, or finds no position before end, moves the upper bound down. */
		if (known && target >= rvorbis_stream_tell(h->stream))
			lo = mid + 1;
		else
			hi = mid;
	}

	/* Too near the start to step back a full page, so decoding begins at the stream's first page. */
	if (lo < start + MAX_PAGE_BYTES + 1)
	{
		to_link_start(h, link, start, base);
		resume = start;
	}
	else
	{
		/* With lo at 200000, decoding resumes at byte 134693. */
		resume = lo - MAX_PAGE_BYTES;
		rvorbis_stream_reset(h->stream);
		h->stream_offset = resume;
	}
	r = stream_forward(h, target, piece);
	/* The shortcut overshot or ran out, so decode the whole way from the stream's start. A fatal
	   error isn't retried. */
	if (r == 0 && resume != start)
	{
		to_link_start(h, link, start, base);
		r = stream_forward(h, target, piece);
	}
	if (r != 1)
		return false;
	h->position = target;
	return true;
}

bool audio_transfer_vorbis_seek(audio_transfer_vorbis_t *h, uint64_t frame)
{
	if (!h->dec)
		return false;
	if (h->packet_mode)
	{
		/* Frame 0 needs no counting, just a rewind with a decoder reset. */
		if (frame == 0)
		{
			to_head(h, 1);
			return true;
		}
		return seek_walk(h, frame);
	}
	return seek_push(h, frame);
}

bool audio_transfer_vorbis_info(audio_transfer_vorbis_t *h, unsigned *channels,
	unsigned *rate, uint64_t *length)
{
	rvorbis_info info;
	if (!h->dec)
		return false;
	info = rvorbis_get_info(h->dec);
	if (channels)
		*channels = (unsigned)info.channels;
	if (rate)
		*rate = info.sample_rate;
	if (length)
	{
		/* Prefers the length found at start. In packet mode an unknown length is reported as 0;
		   otherwise the decoder is asked. */
		if (h->length >= 0)
			*length = (uint64_t)h->length;
		else if (h->packet_mode)
			*length = 0;
		else
			*length = rvorbis_stream_length_in_samples(h->dec);
	}
	return true;
}

size_t audio_transfer_vorbis_tell(audio_transfer_vorbis_t *h)
{
	if (!h->dec)
		return 0;
	/* The offset refers to the route's own input: the packet area here, the file for the push
	   stream. */
	if (h->area)
		return h->packet_offset;
	if (h->stream)
		return h->stream_offset;
	if (!h->packet_mode)
		return rvorbis_buffer_tell(h->dec);
	return 0;
}

void audio_transfer_vorbis_free(audio_transfer_vorbis_t *h)
{
	/* The stream owns its decoder, so closing dec as well would free it twice; in packet mode the
	   handle owns dec itself. */
	if (h->stream)
		rvorbis_stream_free(h->stream);
	else
		rvorbis_close(h->dec);
	/* Clearing the pointers keeps the handle from referring to freed objects; the handle itself is
	   freed by the caller. */
	h->stream = NULL;
	h->dec = NULL;
	free(h->reasm);
	h->reasm = NULL;
}
