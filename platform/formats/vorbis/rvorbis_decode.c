/* One Vorbis audio packet: floors, residue, inverse coupling, floor curves,
 * inverse MDCT, overlap-add and the sample position. Float or fixed point
 * (F20 residue, F28 spectrum and samples, F31 tables) by the output mode. */
#include "rvorbis_internal.h"

#include <math.h>

/* Turns one Vorbis audio packet into finished samples held in the channel buffers, then copies
   them out as interleaved float or 16-bit frames. vorb_pump_frame drives it: vorb_decode_packet
   reads the mode and window bounds and rebuilds the block, vorb_finish_frame overlaps it with the
   tail of the block before, and the result becomes the read window from channel_buffer_start to
   channel_buffer_end. The copy functions consume that window from its front and do not decode. The
   channel buffers and previous_window hold float or int32_t in the same storage, as fixed_output
   says, so every reader has to follow that flag. */
static const int range_list[4] = {256, 128, 86, 64};

/* the floor-1 inverse dB table: 140 dB in 256 steps, the last 1.0 */
static float inverse_db_table[256];
/* The same steps in F31. Each entry is derived from the float already rounded, so both output
   modes use the same curve. */
static int32_t inverse_db_table_q[256];
static int inverse_db_ready;

static void vorb_build_inverse_db(void)
{
	/* every thread builds the same values, so a racing build is harmless */
	if (inverse_db_ready)
		return;
	for (int i = 0; i < 256; i++)
	{
		/* Entry 255 is 0 dB and each step down is 140 / 256 = 0.546875 dB, so entry 0 lies near
		   -139.45 dB. */
		double v = pow(10.0, -(255 - i) * (140.0 / 256.0) / 20.0);
		float x = (float)v;
		double q = floor((double)x * 2147483648.0 + 0.5);
		inverse_db_table[i] = x;
		/* The last entry, 1.0, would be 2^31 in F31, one more than int32_t holds, so it is stored
		   as INT32_MAX. */
		inverse_db_table_q[i] = q >= 2147483647.0 ? INT32_MAX : (int32_t)q;
	}
	/* Set after the loop, so that a call that finds it set skips tables that have already been
	   filled. */
	inverse_db_ready = 1;
}

/* Finds the next audio packet and reads its mode and window flags. The overlap with the previous
   block is [left_start, left_end) and with the next [right_start, right_end). Returns 0 at the end
   of the stream or when the packet is too short or names an unknown mode. */
int vorb_decode_initial(rvorbis *f, int *p_left_start, int *p_left_end,
	int *p_right_start, int *p_right_end, int *mode)
{
	Mode *m;
	int i, n, prev, next, window_center;

	/* The old read window is emptied first, so a failed decode leaves no stale samples to copy. */
	f->channel_buffer_start = f->channel_buffer_end = 0;
	for (;;)
	{
		if (f->eof)
			return 0;
		if (!vorb_maybe_start_packet(f))
			return 0;
		/* The first bit is 0 for audio. An empty packet, seen as negative valid_bits, leaves the
		   loop too and is refused just after it. */
		if (vorb_get_bits(f, 1) == 0 || f->valid_bits < 0)
			break;
		/* a header packet: skipped */
		while (vorb_get8_packet_raw(f) != EOP)
			;
		f->valid_bits = 0;
	}
	if (f->valid_bits < 0)
		return 0;
	/* With a caller's arena, temp_offset must be back at the arena's end here: no temporary block
	   may outlive the packet that took it. */
	if (f->alloc.alloc_buffer)
		assert(f->alloc.alloc_buffer_length_in_bytes == f->temp_offset);

	/* The field is just wide enough for the largest index: one mode takes 0 bits, three take 2.
	   Two bits can also say 3, hence the range check that follows. */
	i = (int)vorb_get_bits(f, vorb_ilog(f->mode_count - 1));
	if (f->valid_bits < 0 || i >= f->mode_count)
		return 0;
	*mode = i;
	m = f->mode_config + i;
	/* Only a long block carries the two neighbour flags; a short one overlaps over its full halves
	   whatever stands next to it. */
	if (m->blockflag)
	{
		n = f->blocksize_1;
		prev = (int)vorb_get_bits(f, 1);
		next = (int)vorb_get_bits(f, 1);
	}
	else
	{
		prev = next = 0;
		n = f->blocksize_0;
	}
	window_center = n >> 1;
	/* A long block beside a short one overlaps over a short slope centred on its quarter point.
	   With block sizes 256 and 2048 the left slope is 448 to 576, 128 samples wide, and the right
	   one below is 1472 to 1600. */
	if (m->blockflag && !prev)
	{
		*p_left_start = (n - f->blocksize_0) >> 2;
		*p_left_end = (n + f->blocksize_0) >> 2;
	}
	else
	{
		*p_left_start = 0;
		*p_left_end = window_center;
	}
	if (m->blockflag && !next)
	{
		*p_right_start = (n * 3 - f->blocksize_0) >> 2;
		*p_right_end = (n * 3 + f->blocksize_0) >> 2;
	}
	else
	{
		*p_right_start = window_center;
		*p_right_end = n;
	}
	return 1;
}

/* Height at x on the line from (x0, y0) to (x1, y1), in integers. The offset is cut on its
   magnitude, so it rounds towards y0 for rising and falling lines alike: from (0, 10) to (10, 5),
   x = 3 gives 15 / 10 = 1 and so 9. Needs x1 > x0. */
static int vorb_predict_point(int x, int x0, int x1, int y0, int y1)
{
	/* 64 bits, because a 16-bit height difference times a 16-bit distance can exceed an int. */
	int64_t dy = (int64_t)y1 - y0;
	int64_t adx = x1 - x0;
	int64_t err = (dy < 0 ? -dy : dy) * (x - x0);
	int64_t off = err / adx;
	return (int)(dy < 0 ? y0 - off : y0 + off);
}

/* Decodes channel i's floor into finalY; 0 when the channel is zero. */
static int vorb_decode_floor(rvorbis *f, Floor1 *g, int16_t *finalY)
{
	uint8_t step2_flag[256];
	/* The multiplier, 1 to 4, picks how many height steps there are; the coarser the steps, the
	   fewer are needed to span the 256 dB table entries. */
	int range = range_list[g->floor1_multiplier - 1];
	int j, k, offset = 2;

	if (!vorb_get_bits(f, 1))
		return 0;
	/* The two end points are sent as plain numbers, 8 bits each for a range of 256, 7 for 128 and
	   86, 6 for 64. The other points follow as corrections to a prediction. */
	finalY[0] = (int16_t)vorb_get_bits(f, vorb_ilog(range - 1));
	finalY[1] = (int16_t)vorb_get_bits(f, vorb_ilog(range - 1));
	for (j = 0; j < g->partitions; ++j)
	{
		int pclass = g->partition_class_list[j];
		int cdim = g->class_dimensions[pclass];
		int cbits = g->class_subclasses[pclass];
		int csub = (1 << cbits) - 1;
		int cval = 0;
		/* One master codeword packs the subclass choices of the whole partition, cbits for each
		   point, lowest bits first. With cbits 0 the mask is 0 too, and subclass 0 serves every
		   point. */
		if (cbits)
			cval = vorb_decode_entry(f, f->codebooks + g->class_masterbooks[pclass]);
		for (k = 0; k < cdim; ++k)
		{
			int book = g->subclass_books[pclass][cval & csub];
			cval = cval >> cbits;
			if (book >= 0)
				finalY[offset++] = (int16_t)vorb_decode_entry(f, f->codebooks + book);
			else
				finalY[offset++] = 0;
		}
	}
	/* A packet that ends inside the floor makes the channel count as having none. */
	if (f->valid_bits < 0)
		return 0;
	/* step2_flag marks the points that shape the curve. The two end points do in any case. */
	step2_flag[0] = step2_flag[1] = 1;
	for (j = 2; j < g->values; ++j)
	{
		/* From here finalY[j] changes from a coded correction to a height. Going upwards in j
		   matters, since the prediction reads heights already settled at the neighbours. */
		int low = g->neighbors[j][0], high = g->neighbors[j][1];
		int pred = vorb_predict_point(g->Xlist[j], g->Xlist[low], g->Xlist[high],
			finalY[low], finalY[high]);
		int val = finalY[j];
		int highroom = range - pred, lowroom = pred;
		/* Corrections below room alternate around the prediction, odd down and even up, until the
		   nearer limit is reached; larger ones run on along the other side. With range 256 and
		   pred 100, room is 200: 5 gives 97, 6 gives 103 and 210 gives 210. With pred 200, room is
		   112 and 120 gives 135. */
		int room = highroom < lowroom ? highroom * 2 : lowroom * 2;
		if (val)
		{
			/* A corrected point also brings its neighbours back into the curve, even one whose own
			   correction was 0 and whose flag had been cleared. */
			step2_flag[low] = step2_flag[high] = 1;
			step2_flag[j] = 1;
			if (val >= room)
				finalY[j] = (int16_t)(highroom > lowroom ? val - lowroom + pred : pred - val + highroom - 1);
			else if (val & 1)
				finalY[j] = (int16_t)(pred - ((val + 1) >> 1));
			else
				finalY[j] = (int16_t)(pred + (val >> 1));
		}
		else
		{
			step2_flag[j] = 0;
			finalY[j] = (int16_t)pred;
		}
	}
	/* Unused points get their -1 mark only now: until the loop above ends, their predicted heights
	   still serve later predictions. */
	for (j = 0; j < g->values; ++j)
		if (!step2_flag[j])
			finalY[j] = -1;
	return 1;
}

/* Keeps a height times its multiplier inside the 256-entry dB tables; 130 * 2 = 260 becomes 255. */
static int vorb_clamp255(int y)
{
	return y < 0 ? 0 : y > 255 ? 255 : y;
}

/* Multiplies the spectrum in out by the floor, drawn as integer line segments between the used
   points in order of x; needs out, g, finalY and n2 in scope. err collects the remainder of the
   slope and adds one more step when it reaches adx. From (0, 10) to (4, 17), base is 1 and the
   remainder 3, giving 10, 11, 13, 15; the end point belongs to the next segment. Segments are cut
   at n2 but keep their full slope, and the last height runs on to n2. */
#define DRAW_FLOOR(SAMPLE, APPLY)                                                     \
	{                                                                                \
		int lx = 0, ly = finalY[0] * g->floor1_multiplier, q;                        \
		for (q = 1; q < g->values; ++q)                                              \
		{                                                                            \
			int j = g->sorted_order[q];                                              \
			if (finalY[j] >= 0)                                                      \
			{                                                                        \
				int hy = finalY[j] * g->floor1_multiplier;                           \
				int hx = g->Xlist[j];                                                \
				if (hx > lx)                                                         \
				{                                                                    \
					int y0 = vorb_clamp255(ly), y1 = vorb_clamp255(hy);              \
					int dy = y1 - y0, adx = hx - lx;                                 \
					int ady = dy < 0 ? -dy : dy;                                     \
					int base = dy / adx;                                             \
					int sy = dy < 0 ? base - 1 : base + 1;                           \
					int x = lx, y = y0, err = 0;                                     \
					int x1 = hx < n2 ? hx : n2;                                      \
					ady -= (base < 0 ? -base : base) * adx;                          \
					if (x < x1)                                                      \
					{                                                                \
						APPLY(out[x], y);                                            \
						for (++x; x < x1; ++x)                                       \
						{                                                            \
							err += ady;                                              \
							if (err >= adx)                                          \
							{                                                        \
								err -= adx;                                          \
								y += sy;                                             \
							}                                                        \
							else                                                     \
								y += base;                                           \
							APPLY(out[x], y);                                        \
						}                                                            \
					}                                                                \
				}                                                                    \
				lx = hx;                                                             \
				ly = hy;                                                             \
			}                                                                        \
		}                                                                            \
		if (lx < n2)                                                                 \
		{                                                                            \
			int y = vorb_clamp255(ly);                                               \
			for (int x = lx; x < n2; ++x)                                            \
				APPLY(out[x], y);                                                    \
		}                                                                            \
	}

#define APPLY_FLOAT(v, y) ((v) *= inverse_db_table[y])
/* F20 residue times an F31 factor is F51; the shift by 23 leaves F28, with 1 << 22 added as the
   rounding half. */
#define APPLY_Q(v, y) ((v) = (int32_t)(((int64_t)(v) * inverse_db_table_q[y] + (1 << 22)) >> 23))

static void vorb_floor_curve(float *out, Floor1 *g, const int16_t *finalY, int n2)
{
	DRAW_FLOOR(float, APPLY_FLOAT)
}

static void vorb_floor_curve_q(int32_t *out, Floor1 *g, const int16_t *finalY, int n2)
{
	DRAW_FLOOR(int32_t, APPLY_Q)
}

/* one coupling step over n2 values (the fixed-point one is a kernel) */
#define COUPLE(T, SUB_SAT)                                                            \
	for (int j = 0; j < n2; ++j)                                                     \
	{                                                                                \
		T m2, a2;                                                                    \
		if (m[j] > 0)                                                                \
		{                                                                            \
			if (a[j] > 0)                                                            \
			{                                                                        \
				m2 = m[j];                                                           \
				a2 = m[j] - a[j];                                                    \
			}                                                                        \
			else                                                                     \
			{                                                                        \
				a2 = m[j];                                                           \
				m2 = m[j] + a[j];                                                    \
			}                                                                        \
		}                                                                            \
		else if (a[j] > 0)                                                           \
		{                                                                            \
			m2 = m[j];                                                               \
			a2 = m[j] + a[j];                                                        \
		}                                                                            \
		else                                                                         \
		{                                                                            \
			a2 = m[j];                                                               \
			m2 = SUB_SAT(m[j], a[j]);                                                \
		}                                                                            \
		m[j] = m2;                                                                   \
		a[j] = a2;                                                                   \
	}

/* Takes the place of SUB_SAT in COUPLE: float needs no saturation. */
#define SUB_FLOAT(x, y) ((x) - (y))

static void vorb_inverse_coupling(rvorbis *f, Mapping *map, int n2)
{
	/* Steps are undone last to first, because a channel may take part in several and each step
	   works on the results of those after it. */
	for (int i = map->coupling_steps - 1; i >= 0; --i)
	{
		if (f->fixed_output)
			vorb_couple_q(f, (int32_t *)f->channel_buffers[map->chan[i].magnitude],
				(int32_t *)f->channel_buffers[map->chan[i].angle], n2);
		else
		{
			/* The magnitude goes to one channel and the sum or difference to the other, by the
			   signs: (5, 2) becomes (5, 3), (5, -2) becomes (3, 5), (-5, 2) becomes (-5, -3) and
			   (-5, -2) becomes (-3, -5). */
			float *m = f->channel_buffers[map->chan[i].magnitude];
			float *a = f->channel_buffers[map->chan[i].angle];
			COUPLE(float, SUB_FLOAT)
		}
	}
}

/* Rebuilds the block in the channel buffers, then works out which samples count and where they lie
   in the stream. The order of the stages is fixed by the format: all floors are read before any
   residue, and coupling is undone before the floor curves are applied. *p_left may come out later
   than left_start, and *len is where the usable data ends. */
static int vorb_decode_packet_rest(rvorbis *f, int *len, Mode *m, int left_start,
	int left_end, int right_start, int right_end, int *p_left)
{
	Mapping *map = &f->mapping[m->mapping];
	int i, n = f->blocksize[m->blockflag], n2 = n >> 1;
	uint8_t zero_channel[RVORBIS_MAX_CHANNELS];
	uint8_t really_zero_channel[RVORBIS_MAX_CHANNELS];

	(void)left_end;
	vorb_build_inverse_db();

	for (i = 0; i < f->channels; ++i)
	{
		int s = map->chan[i].mux;
		int floor = map->submap_floor[s];
		/* Only floor type 1 is decoded; a type 0 floor ends the packet with an error. */
		if (f->floor_types[floor] == 0)
			return vorb_set_error(f, RVORBIS_E_INVALID_STREAM);
		zero_channel[i] = !vorb_decode_floor(f, &f->floor_config[floor], f->finalY[i]);
	}

	/* Coupling is about to clear flags in zero_channel, but the curve stage must still know which
	   channels had no floor of their own. */
	memcpy(really_zero_channel, zero_channel, sizeof(zero_channel[0]) * (size_t)f->channels);
	/* If either channel of a pair has a floor, both residues are needed to undo the coupling. A
	   channel without a floor then has its result zeroed after the coupling. */
	for (i = 0; i < map->coupling_steps; ++i)
		if (!zero_channel[map->chan[i].magnitude] || !zero_channel[map->chan[i].angle])
			zero_channel[map->chan[i].magnitude] = zero_channel[map->chan[i].angle] = 0;

	for (i = 0; i < map->submaps; ++i)
	{
		float *residue_buffers[RVORBIS_MAX_CHANNELS];
		uint8_t do_not_decode[RVORBIS_MAX_CHANNELS];
		int r, ch = 0;
		for (int j = 0; j < f->channels; ++j)
		{
			/* The submap's channels are packed to the front, so ch counts them and not the
			   stream's channels. */
			if (map->chan[j].mux == i)
			{
				do_not_decode[ch] = zero_channel[j];
				residue_buffers[ch] = zero_channel[j] ? NULL : f->channel_buffers[j];
				++ch;
			}
		}
		r = map->submap_residue[i];
		if (f->fixed_output)
			vorb_decode_residue_q(f, (int32_t **)residue_buffers, ch, n2, r, do_not_decode);
		else
			vorb_decode_residue(f, residue_buffers, ch, n2, r, do_not_decode);
	}

	vorb_inverse_coupling(f, map, n2);

	for (i = 0; i < f->channels; ++i)
	{
		/* All-zero bytes are 0 in float and in F28, and both are four bytes wide, so one memset
		   serves both modes. */
		if (really_zero_channel[i])
			memset(f->channel_buffers[i], 0, sizeof(float) * (size_t)n2);
		else
		{
			Floor1 *g = &f->floor_config[map->submap_floor[map->chan[i].mux]];
			if (f->fixed_output)
				vorb_floor_curve_q((int32_t *)f->channel_buffers[i], g, f->finalY[i], n2);
			else
				vorb_floor_curve(f->channel_buffers[i], g, f->finalY[i], n2);
		}
	}

	/* Takes the n / 2 coefficients of each channel and leaves n samples in the same buffer. */
	for (i = 0; i < f->channels; ++i)
	{
		if (f->fixed_output)
			vorb_inverse_mdct_q((int32_t *)f->channel_buffers[i], n, f, m->blockflag);
		else
			vorb_inverse_mdct(f->channel_buffers[i], n, f, m->blockflag);
	}

	vorb_flush_packet(f);
	f->frame_lead = right_start - n2;

	if (f->first_decode)
	{
		/* Unsigned, so it wraps below zero on purpose. With n = 2048, left_start 0 and right_start
		   1024, the addition near the end brings it back to 0, and the next frame, the first to
		   give output, starts at position 0. */
		f->current_loc = 0u - (uint32_t)n2;
		f->discard_samples_deferred = n - right_end;
		f->current_loc_valid = 1;
		f->first_decode = 0;
	}
	else if (f->discard_samples_deferred)
	{
		int frame = right_start - left_start;
		/* With 448 samples to discard, a frame of 128 is dropped whole by moving its start to its
		   end, and 320 remain for the frames after it. */
		if (f->discard_samples_deferred >= frame)
		{
			/* a discard longer than this frame continues into the next */
			f->discard_samples_deferred -= frame;
			left_start = right_start;
		}
		else
		{
			left_start += f->discard_samples_deferred;
			f->discard_samples_deferred = 0;
		}
	}
	*p_left = left_start;

	/* True for the packet whose end the page's granule position describes; only there can the
	   running position be checked or corrected. */
	if (f->last_seg_which == f->end_seg_with_known_loc)
	{
		if (f->current_loc_valid && (f->page_flag & PAGEFLAG_last_page))
		{
			/* On the last page the granule position may fall inside the block, which is how a
			   stream ends at an exact sample. With current_loc 1000, left_start 0, right_end equal
			   to n and a known position of 1500, keep is 500 and *len becomes 500. */
			uint32_t current_end = f->known_loc_for_packet - (uint32_t)(n - right_end);
			if (current_end < f->current_loc + (uint32_t)right_end)
			{
				uint32_t keep = current_end < f->current_loc ? 0 : current_end - f->current_loc;
				*len = (int)keep + left_start;
				/* a granule position that claims more than the frame holds is cut to it */
				if (*len > right_end)
					*len = right_end;
				f->current_loc += (uint32_t)*len;
				return 1;
			}
		}
		/* Elsewhere the position is taken from the page. After the addition below, left_start
		   cancels out and current_loc is the known position plus right_start - n2. */
		f->current_loc = f->known_loc_for_packet - (uint32_t)(n2 - left_start);
		f->current_loc_valid = 1;
	}
	if (f->current_loc_valid)
		f->current_loc += (uint32_t)(right_start - left_start);
	*len = right_end;
	return 1;
}

int vorb_decode_packet(rvorbis *f, int *len, int *p_left, int *p_right)
{
	int mode, left_end, right_end;
	if (!vorb_decode_initial(f, p_left, &left_end, p_right, &right_end, &mode))
		return 0;
	/* *p_left is passed by value and again as the place for the result, since a discard can move
	   the start. *p_right stays as read; a shortened end is reported through *len. */
	return vorb_decode_packet_rest(f, len, f->mode_config + mode, *p_left, left_end,
		*p_right, right_end, p_left);
}

/* Overlaps the block with the stored tail, stores this block's own tail, and returns how many
   samples from left on are finished. The overlap has to come first, because the copy overwrites
   previous_window. */
int vorb_finish_frame(rvorbis *f, int len, int left, int right)
{
	int prev, i, j;

	if (f->previous_length > 0)
	{
		int n = f->previous_length;
		/* an overlap never reaches past the channel buffer */
		if (left + n > f->blocksize_1)
			n = f->blocksize_1 - left;
		for (i = 0; i < f->channels; ++i)
		{
			if (f->fixed_output)
			{
				/* The tail's length tells which slope it was cut with: with block sizes 256 and
				   2048, 128 selects the short window and 1024 the long one. */
				const int32_t *w = f->tf[f->previous_length == f->blocksize_0 / 2 ? 0 : 1].window_q;
				int32_t *buf = (int32_t *)f->channel_buffers[i] + left;
				vorb_overlap_q(f, buf, (const int32_t *)f->previous_window[i], w, f->previous_length, n);
			}
			else
			{
				const float *w = f->tf[f->previous_length == f->blocksize_0 / 2 ? 0 : 1].window;
				float *buf = f->channel_buffers[i] + left;
				const float *prevw = f->previous_window[i];
				int p = f->previous_length;
				/* The window rises over the new samples and is read backwards, from p - 1 down, to
				   fade the old ones out. */
				for (j = 0; j < n; ++j)
					buf[j] = buf[j] * w[j] + prevw[j] * w[p - 1 - j];
			}
		}
	}

	prev = f->previous_length;
	/* Zero or negative when the stream's end cut the block at or before right; nothing is then
	   copied, and the next call does no overlap. */
	f->previous_length = len - right;
	/* the tail kept for the next overlap: copied as bits (float or F28) */
	if (len > right)
		for (i = 0; i < f->channels; ++i)
			memcpy(f->previous_window[i], f->channel_buffers[i] + right, sizeof(float) * (size_t)(len - right));

	/* The first block has nothing to overlap with, so it only leaves its tail for the next one and
	   yields no samples. */
	if (!prev)
		return 0;
	/* A block cut short by the final granule position ends at len instead of right. */
	if (len < right)
		right = len;
	return right - left;
}

/* Switches between float and fixed point in mid-stream. Samples still held, the overlap tail and
   the unread part of the read window, are converted in place so that decoding and copying go on
   from them. NULL is handed back as it came. */
rvorbis *rvorbis_set_output_mode(rvorbis *f, int fixed)
{
	int i, j;

	if (!f)
		return f;
	/* Reduced to 0 or 1, so that any non-zero argument equals a stored 1 and does not convert the
	   samples twice. */
	fixed = fixed != 0;
	if (fixed == f->fixed_output)
		return f;
	f->fixed_output = fixed;
	for (i = 0; i < f->channels; ++i)
	{
		float *ranges[2] = {f->previous_window[i], f->channel_buffers[i] + f->channel_buffer_start};
		/* previous_length can be negative after a cut final block, which counts as no tail. */
		int counts[2] = {f->previous_length > 0 ? f->previous_length : 0,
			f->channel_buffer_end - f->channel_buffer_start};
		for (int r = 0; r < 2; r++)
		{
			float *p = ranges[r];
			int32_t *q = (int32_t *)p;
			for (j = 0; j < counts[r]; ++j)
			{
				if (fixed)
				{
					float x = p[j];
					int32_t v;
					/* F28 in 32 bits spans -8 up to just below 8, so values outside saturate
					   before the cast. NaN fails both comparisons and is caught by the
					   self-comparison after them. */
					if (x >= 8.0f)
						v = INT32_MAX;
					else if (x <= -8.0f)
						v = INT32_MIN;
					else if (!(x == x))
						v = 0;
					else
					{
						float y = x * 268435456.0f;
						/* The cast truncates, so a half is added away from zero first. */
						v = (int32_t)(y >= 0 ? y + 0.5f : y - 0.5f);
					}
					q[j] = v;
				}
				else
				{
					int32_t v = q[j];
					p[j] = (float)v * (1.0f / 268435456.0f);
				}
			}
		}
	}
	return f;
}

/* Decodes one packet and makes its finished samples the read window. The result is 0 on failure
   and also for a block that yields nothing, such as the first one, whose tail is kept all the
   same. */
int vorb_pump_frame(rvorbis *f)
{
	int len, left, right, count;
	if (!vorb_decode_packet(f, &len, &left, &right))
	{
		f->channel_buffer_start = f->channel_buffer_end = 0;
		return 0;
	}
	count = vorb_finish_frame(f, len, left, right);
	f->channel_buffer_start = left;
	f->channel_buffer_end = left + count;
	return count;
}

/* Copies readable frames channel by channel into interleaved output: reads
 * stay contiguous. */
int vorb_copy_float(rvorbis *f, int channels, float *out, int frames)
{
	/* At most one frame's unread samples are copied, so the result can be less than frames; 0
	   means the window is empty or no frames were asked for. */
	int k = f->channel_buffer_end - f->channel_buffer_start;
	/* Output channels beyond the stream's are filled with zeros, and stream channels beyond the
	   output's are left out. */
	int have = f->channels < channels ? f->channels : channels;
	if (k > frames)
		k = frames;
	if (k <= 0)
		return 0;
	for (int c = 0; c < channels; ++c)
	{
		float *o = out + c;
		if (c < have)
		{
			const float *src = f->channel_buffers[c] + f->channel_buffer_start;
			for (int j = 0; j < k; ++j)
				o[(size_t)j * channels] = src[j];
		}
		else
			for (int j = 0; j < k; ++j)
				o[(size_t)j * channels] = 0;
	}
	f->channel_buffer_start += k;
	return k;
}

/* The 16-bit counterpart of vorb_copy_float. It reads the buffers as F28, so fixed_output must be
   on when the samples are decoded or converted. */
int vorb_copy_s16(rvorbis *f, int channels, int16_t *out, int frames)
{
	int k = f->channel_buffer_end - f->channel_buffer_start;
	int have = f->channels < channels ? f->channels : channels;
	if (k > frames)
		k = frames;
	if (k <= 0)
		return 0;
	/* One output channel takes the stream's first channel without mixing in the others. The stereo
	   kernel needs two real sources, so a mono stream asked for as stereo goes through the loop
	   below, its second channel zero. */
	if (channels == 1)
		vorb_s16_mono(f, out, (const int32_t *)f->channel_buffers[0] + f->channel_buffer_start, k);
	else if (channels == 2 && have == 2)
		vorb_s16_stereo(f, out, (const int32_t *)f->channel_buffers[0] + f->channel_buffer_start,
			(const int32_t *)f->channel_buffers[1] + f->channel_buffer_start, k);
	else
		for (int c = 0; c < channels; ++c)
		{
			int16_t *o = out + c;
			if (c < have)
				vorb_s16_strided(o, channels, (const int32_t *)f->channel_buffers[c] + f->channel_buffer_start, k);
			else
				for (int j = 0; j < k; ++j)
					o[(size_t)j * channels] = 0;
		}
	f->channel_buffer_start += k;
	return k;
}
