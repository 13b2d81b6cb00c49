/* JPEG decode driver: the handle, the one-shot row decode, the stepwise
 * state machine, the upsampling set-up and the row output through the sink. */
#include <formats/rjpeg.h>

#include "rjpeg_internal.h"

#include <stdlib.h>
#include <string.h>

/* Turns a JPEG held in memory into 32-bit pixels by three routes over the same decoder and row
   writer. rjpeg_decode_rows does it in one call and hands rows to a sink. The stepwise route needs
   rjpeg_set_buf_ptr, then rjpeg_start, then rjpeg_iterate_image until it returns 0, and can run on
   data still arriving through rjpeg_set_avail. rjpeg_process_image hands over the image from
   finished steps, or else decodes the file itself across repeated calls. Steps go from START
   either through MCU_ROWS or through SCANS and FINISH, and the handle carries all progress between
   calls. */
enum {
	RJPEG_STATE_START = 0,
	RJPEG_STATE_MCU_ROWS = 1,
	RJPEG_STATE_SCANS = 2,
	RJPEG_STATE_FINISH = 3,
	RJPEG_STATE_DONE = 4,
	RJPEG_STATE_FAILED = 5
};

#define RJPEG_SOS 0xDA
#define RJPEG_EOI 0xD9

/* Upsampling position of one component. line0 and line1 are the upper and lower source lines
   around the current output row, ystep counts output rows within one source line, and ypos is the
   index of the source line that line1 follows. */
typedef struct rjpeg_resample {
	rjpeg_resample_fn resample;
	const uint8_t *line0, *line1;
	int hs, vs;
	int w_lores;
	int ystep;
	int ypos;
} rjpeg_resample;

/* Where output rows go and how far they have got. */
typedef struct rjpeg_output {
	rjpeg_resample res[4];
	uint32_t *image;
	int rows;
	int ready;
} rjpeg_output;

/* Decoder and output of the rjpeg_process_image route, kept apart from the stepwise driver. It
   exists from the call that decodes until the call that hands over the image. */
typedef struct rjpeg_process_state {
	rjpeg_jpeg *jpeg;
	rjpeg_output out;
	int rgba;
} rjpeg_process_state;

/* Bit reader state saved before an MCU row, for data that arrives in pieces. */
typedef struct rjpeg_saved_reader {
	const uint8_t *cur;
	uint32_t code_buffer;
	int code_bits, nomore, todo, eob_run;
	uint8_t marker;
	int dc_pred[4];
} rjpeg_saved_reader;

/* Owns the decoders, the scratch row and the output images, but only borrows data, which it never
   frees, so the caller's buffer must outlive the decode. driver and live are set and cleared
   together; reuse is the decoder that rjpeg_decode_rows keeps between calls. */
struct rjpeg_handle {
	rjpeg_process_state *process;
	const uint8_t *data;
	unsigned size, avail;
	uint8_t incremental, need_more;
	/* starved_at is the value of avail when an MCU row last ran out of input; max_row_bytes is the
	   largest input use of an MCU row so far. Together they decide when a retry is worth it. */
	unsigned starved_at, row_start_avail, max_row_bytes;
	rjpeg_jpeg *driver;
	int state, mcu_rows, next_marker;
	uint8_t live;
	int finish_rows;
	rjpeg_output out;
	uint8_t rgba_used, rgba_wanted;
	const image_row_sink *sink;
	uint32_t *scratch;
	size_t scratch_bytes;
	rjpeg_jpeg *reuse;
	unsigned max_pixels;
	uint8_t waiting;
};

rjpeg_handle *rjpeg_alloc(void)
{
	return (rjpeg_handle *)calloc(1, sizeof(rjpeg_handle));
}

static void rjpeg_cleanup_jpeg(rjpeg_jpeg *j)
{
	if (!j)
		return;
	/* Pointers and sizes are reset along with the frees, so running this twice on one decoder does
	   not free anything twice. */
	free(j->spare);
	j->spare = NULL;
	j->spare_size = 0;
	free(j->block);
	j->block = NULL;
	j->block_size = 0;
	rjpeg_clear_component_pointers(j);
}

static void rjpeg_destroy_jpeg(rjpeg_jpeg *j)
{
	rjpeg_cleanup_jpeg(j);
	free(j);
}

void rjpeg_process_free(rjpeg_handle *handle)
{
	if (!handle || !handle->process)
		return;
	rjpeg_destroy_jpeg(handle->process->jpeg);
	free(handle->process->out.image);
	free(handle->process);
	handle->process = NULL;
}

void rjpeg_free(rjpeg_handle *handle)
{
	if (!handle)
		return;
	rjpeg_destroy_jpeg(handle->reuse);
	free(handle->scratch);
	rjpeg_process_free(handle);
	if (handle->driver != handle->reuse)
		rjpeg_destroy_jpeg(handle->driver);
	free(handle->out.image);
	free(handle);
}

void rjpeg_set_max_pixels(rjpeg_handle *handle, unsigned max_pixels)
{
	/* Takes effect at the next rjpeg_prepare; a decoder already set up keeps its limit. */
	if (handle)
		handle->max_pixels = max_pixels;
}

static void rjpeg_prepare(rjpeg_handle *h, rjpeg_jpeg *j, unsigned bytes, int ring)
{
	rjpeg_stream_init(j, h->data, bytes);
	/* end marks the end of the whole file even when only the first bytes of it are available,
	   which keeps a pause in delivery distinct from the real end of the data. */
	j->end = h->data + h->size;
	j->ring = ring;
	j->max_pixels = h->max_pixels;
	rjpeg_install_kernels(j);
}

/* RGB flag and one resample record per component. */
static int rjpeg_resample_setup(rjpeg_jpeg *j, rjpeg_resample *res)
{
	j->rgb = 0;
	/* Three components count as YCbCr unless shown otherwise: a JFIF header settles it, then an
	   Adobe transform of 0 means RGB, and with the transform at -1 the component ids must spell R,
	   G, B. */
	if (j->nf == 3 && !j->jfif) {
		if (j->adobe_transform == 0)
			j->rgb = 1;
		else if (j->adobe_transform == -1 && j->comp[0].id == 'R' && j->comp[1].id == 'G' &&
			j->comp[2].id == 'B')
			j->rgb = 1;
	}
	for (int i = 0; i < j->nf; i++) {
		rjpeg_component *c = &j->comp[i];
		rjpeg_resample *r = &res[i];
		if (!c->linebuf)
			return 0;
		r->hs = j->hmax / c->h;
		r->vs = j->vmax / c->v;
		r->ystep = r->vs / 2;
		/* Rounds up so that a partly covered last sample is included: width 17 with hs 2 gives 9. */
		r->w_lores = (j->width + r->hs - 1) / r->hs;
		r->ypos = 0;
		r->line0 = r->line1 = c->plane;
		if (r->hs == 1 && r->vs == 1)
			r->resample = rjpeg_resample_row_1;
		else if (r->hs == 1 && r->vs == 2)
			r->resample = rjpeg_resample_row_v_2;
		else if (r->hs == 2 && r->vs == 1)
			r->resample = rjpeg_resample_row_h_2;
		else if (r->hs == 2 && r->vs == 2)
			r->resample = j->resample_hv2;
		else
			r->resample = rjpeg_resample_row_generic;
	}
	return 1;
}

static int rjpeg_fused_path(const rjpeg_jpeg *j, const rjpeg_resample *res)
{
	/* The fused kernel upsamples chroma and converts colour in one go. It needs both chroma
	   components at half width with the same vertical factor, 1 or 2, and real YCbCr data. */
	return j->nf == 3 && !j->rgb && j->fused && res[1].hs == 2 && res[2].hs == 2 &&
		res[1].vs == res[2].vs && (res[1].vs == 1 || res[1].vs == 2);
}

static uint8_t rjpeg_blend(unsigned x, unsigned k)
{
	/* Rounded x * k / 255 without a division: 255 and 255 give 65153, then 65407 >> 8 = 255, so
	   full scale is kept. */
	unsigned t = x * k + 128u;
	return (uint8_t)((t + (t >> 8)) >> 8);
}

static void rjpeg_put(uint8_t *o, unsigned r, unsigned g, unsigned b, int rgba)
{
	o[0] = (uint8_t)(rgba ? r : b);
	o[1] = (uint8_t)g;
	o[2] = (uint8_t)(rgba ? b : r);
	o[3] = 255;
}

static void rjpeg_convert_row(rjpeg_jpeg *j, uint8_t *out, const uint8_t *const *row,
	const rjpeg_resample *res, int fused, const uint8_t *near[4], const uint8_t *far[4], int rgba)
{
	int w = j->width;
	if (j->nf == 3) {
		if (j->rgb) {
			for (int x = 0; x < w; x++)
				rjpeg_put(out + 4 * x, row[0][x], row[1][x], row[2][x], rgba);
		} else if (fused) {
			/* With no vertical subsampling there is no second line to mix in, so the near line is
			   passed twice. */
			int same = res[1].vs == 1;
			j->fused(out, row[0], near[1], same ? near[1] : far[1], near[2], same ? near[2] : far[2],
				res[1].w_lores, w, rgba);
		} else {
			j->ycbcr(out, row[0], row[1], row[2], w, 4, rgba);
		}
	} else if (j->nf == 4) {
		/* Here the stored samples are scaled by k directly, so k = 255 leaves a colour unchanged
		   and k = 0 gives black. */
		if (j->adobe_transform == 0 || j->adobe_transform == -1) {
			for (int x = 0; x < w; x++) {
				unsigned k = row[3][x];
				rjpeg_put(out + 4 * x, rjpeg_blend(row[0][x], k), rjpeg_blend(row[1][x], k),
					rjpeg_blend(row[2][x], k), rgba);
			}
		} else {
			/* Always converted in RGBA order, whatever the caller asked for, because the loop
			   below reads o[0] as red; rjpeg_put then applies the requested order. */
			j->ycbcr(out, row[0], row[1], row[2], w, 4, 1);
			for (int x = 0; x < w; x++) {
				uint8_t *o = out + 4 * x;
				unsigned k = row[3][x];
				/* The converted values are complemented before scaling. All three are read as
				   arguments before rjpeg_put overwrites the pixel, so working in place is fine. */
				rjpeg_put(o, rjpeg_blend(255u - o[0], k), rjpeg_blend(255u - o[1], k),
					rjpeg_blend(255u - o[2], k), rgba);
			}
		}
	} else {
		for (int x = 0; x < w; x++)
			rjpeg_put(out + 4 * x, row[0][x], row[0][x], row[0][x], rgba);
	}
}

static void rjpeg_output_rows(rjpeg_jpeg *j, rjpeg_output *o, int target, int rgba,
	const image_row_sink *sink, uint32_t *scratch)
{
	/* Callers may ask for more rows than exist, as rjpeg_process_image does with its steps of 8. */
	if (target > j->height)
		target = j->height;
	int fused = rjpeg_fused_path(j, o->res);
	for (; o->rows < target; o->rows++) {
		int y = o->rows;
		uint32_t *dest;
		if (sink) {
			/* A sink may supply the memory for each row; without get_row, or when it returns NULL,
			   the row goes to scratch. That one buffer serves every such row, so its pixels last
			   only until the next one is written. */
			dest = sink->get_row ? sink->get_row(sink->user, (unsigned)y) : NULL;
			if (!dest)
				dest = scratch;
		} else {
			dest = o->image + (size_t)y * (size_t)j->width;
		}
		const uint8_t *row[4], *near[4], *far[4];
		for (int k = 0; k < j->nf; k++) {
			rjpeg_resample *r = &o->res[k];
			rjpeg_component *c = &j->comp[k];
			int lower = r->ystep >= (r->vs >> 1);
			near[k] = lower ? r->line1 : r->line0;
			far[k] = lower ? r->line0 : r->line1;
			/* On the fused path only luma is resampled here; row[1] and row[2] stay unset and
			   rjpeg_convert_row uses near and far for chroma instead. */
			if (!fused || k == 0)
				row[k] = r->resample(c->linebuf, near[k], far[k], r->w_lores, r->hs);
			if (++r->ystep >= r->vs) {
				r->ystep = 0;
				/* Moves down one source line. Past the last line of the component line1 stays put,
				   which repeats the bottom line. The modulo wraps ypos for planes that hold only a
				   ring of c->rows lines. */
				r->line0 = r->line1;
				if (++r->ypos < c->y)
					r->line1 = c->plane + (size_t)c->w2 * (size_t)(r->ypos % c->rows);
			}
		}
		rjpeg_convert_row(j, (uint8_t *)dest, row, o->res, fused, near, far, rgba);
		if (sink && sink->row_done)
			sink->row_done(sink->user, (unsigned)y, dest);
	}
}

/* Rows whose samples are all decoded once MCU row r is: those of the rows before
 * it, or every row after the last. */
static int rjpeg_rows_ready(const rjpeg_jpeg *j, int r)
{
	/* The last output row of an MCU row may blend with the first chroma line of the next one, so
	   output runs one MCU row behind. With mcu_h 16, height 40 and 3 MCU rows, r = 0, 1, 2 give 0,
	   16 and 40. */
	return r + 1 >= j->mcus_y ? j->height : r * j->mcu_h;
}

static int rjpeg_setup_output(rjpeg_handle *h, rjpeg_jpeg *j)
{
	if (!rjpeg_resample_setup(j, h->out.res))
		return 0;
	/* A sink receives its rows one by one, so a full image is allocated only without one. */
	if (!h->sink) {
		free(h->out.image);
		h->out.image = (uint32_t *)malloc((size_t)j->width * (size_t)j->height * 4u);
		if (!h->out.image) {
			j->no_memory = 1;
			return 0;
		}
	}
	h->out.rows = 0;
	h->out.ready = 1;
	/* Fixes the channel order for this image, so that a later rjpeg_set_out_rgba cannot mix two
	   orders in it; rjpeg_process_image swaps the finished pixels if needed. */
	h->rgba_used = h->rgba_wanted;
	return 1;
}

/* Reads table segments up to the next scan header; 0 at EOI or a bad segment. */
static int rjpeg_next_scan(rjpeg_jpeg *j, int *marker)
{
	int m = *marker;
	while (m != RJPEG_SOS) {
		/* The marker is handed back so that the caller can tell the normal end, RJPEG_EOI, from a
		   segment that failed. */
		if (m == RJPEG_EOI || !rjpeg_process_marker(j, m)) {
			*marker = m;
			return 0;
		}
		m = rjpeg_get_marker(j);
	}
	*marker = m;
	return rjpeg_process_scan_header(j);
}

/* After a scan: the marker that ends it. */
static int rjpeg_marker_after_scan(rjpeg_jpeg *j, int *marker)
{
	/* The entropy decoder may already have met the marker and left it in j->marker; only otherwise
	   is the input searched for one. */
	if (j->marker == RJPEG_MARKER_NONE && !rjpeg_skip_to_marker(j))
		return 0;
	*marker = rjpeg_get_marker(j);
	return 1;
}

/* The rest of a file whose scans each carry one component. */
static void rjpeg_remaining_scans(rjpeg_jpeg *j)
{
	int m;
	if (!rjpeg_marker_after_scan(j, &m))
		return;
	while (m != RJPEG_EOI && m != RJPEG_MARKER_NONE) {
		if (m == RJPEG_SOS) {
			/* A failure here just ends the loop. Nothing is reported, and the callers go on to
			   RJPEG_STATE_DONE with what the planes hold by then. */
			if (!rjpeg_process_scan_header(j) || !rjpeg_parse_entropy_coded_data(j))
				return;
			if (!rjpeg_marker_after_scan(j, &m))
				return;
			continue;
		}
		if (!rjpeg_process_marker(j, m))
			return;
		m = rjpeg_get_marker(j);
	}
}

static int rjpeg_state_start(rjpeg_handle *h, rjpeg_jpeg *j)
{
	j->restart_interval = 0;
	if (!rjpeg_decode_jpeg_header(j))
		return RJPEG_STATE_FAILED;
	int m = rjpeg_get_marker(j);
	/* Progressive files need all scans before any sample is final, so the marker already read is
	   kept for the scan steps. */
	if (j->progressive) {
		h->next_marker = m;
		return RJPEG_STATE_SCANS;
	}
	if (!rjpeg_next_scan(j, &m))
		return RJPEG_STATE_FAILED;
	rjpeg_reset_bits(j);
	h->mcu_rows = 0;
	/* One scan with all components finishes the picture from top to bottom, so rows can be output
	   as decoding goes and ring planes are enough. */
	if (j->scan_n == j->nf && j->nf >= 2)
		return rjpeg_setup_output(h, j) ? RJPEG_STATE_MCU_ROWS : RJPEG_STATE_FAILED;
	/* Otherwise components are completed in separate scans and no row is final before the last of
	   them. The planes must hold the full height, and out.ready stays 0 so that the MCU row steps
	   output nothing. */
	if (!rjpeg_plane_ring_undo(j))
		return RJPEG_STATE_FAILED;
	if (j->scan_n > 1)
		return RJPEG_STATE_MCU_ROWS;
	/* A one-component scan is decoded whole within this step, and the decode is then done; output
	   is left to the caller. */
	if (!rjpeg_parse_entropy_coded_data(j))
		return RJPEG_STATE_FAILED;
	rjpeg_remaining_scans(j);
	return RJPEG_STATE_DONE;
}

static void rjpeg_save_reader(const rjpeg_jpeg *j, rjpeg_saved_reader *s)
{
	/* The read position, the bits already taken from it and the DC predictors belong together;
	   restoring only some of them would lose or repeat input when the row is decoded again. */
	s->cur = j->cur;
	s->code_buffer = j->code_buffer;
	s->code_bits = j->code_bits;
	s->nomore = j->nomore;
	s->todo = j->todo;
	s->eob_run = j->eob_run;
	s->marker = j->marker;
	for (int i = 0; i < 4; i++)
		s->dc_pred[i] = j->comp[i].dc_pred;
}

static void rjpeg_restore_reader(rjpeg_jpeg *j, const rjpeg_saved_reader *s)
{
	j->cur = s->cur;
	j->code_buffer = s->code_buffer;
	j->code_bits = s->code_bits;
	j->nomore = s->nomore;
	j->todo = s->todo;
	j->eob_run = s->eob_run;
	j->marker = s->marker;
	for (int i = 0; i < 4; i++)
		j->comp[i].dc_pred = s->dc_pred[i];
	/* Must be cleared, or a later failure from bad data would be taken for missing input and wait
	   instead of failing. */
	j->starved = 0;
}

static int rjpeg_state_mcu_rows(rjpeg_handle *h, rjpeg_jpeg *j)
{
	if (h->waiting) {
		/* Retries only after at least one more typical row of data has arrived, or once the file
		   is complete, so that small deliveries don't each redo the same row. Starved at 5000
		   bytes with max_row_bytes 900, it waits for 5900. */
		unsigned need = h->max_row_bytes > 1 ? h->max_row_bytes : 1;
		if (h->avail - h->starved_at < need && h->avail < h->size) {
			h->need_more = 1;
			return RJPEG_STATE_MCU_ROWS;
		}
		h->waiting = 0;
	}
	rjpeg_saved_reader saved;
	rjpeg_save_reader(j, &saved);
	const uint8_t *row_start = j->cur;
	int r = h->mcu_rows;
	if (!rjpeg_parse_entropy_one_mcu_row_interleaved(j, r)) {
		/* Only running out of available input can be retried; the reader goes back to the start of
		   the row and mcu_rows is unchanged, so the next step decodes the same row in full. */
		if (!j->starved)
			return RJPEG_STATE_FAILED;
		rjpeg_restore_reader(j, &saved);
		h->starved_at = h->avail;
		h->waiting = 1;
		h->need_more = 1;
		return RJPEG_STATE_MCU_ROWS;
	}
	h->need_more = 0;
	unsigned used = (unsigned)(j->cur - row_start);
	if (used > h->max_row_bytes)
		h->max_row_bytes = used;
	if (h->out.ready)
		rjpeg_output_rows(j, &h->out, rjpeg_rows_ready(j, r), h->rgba_used, h->sink, h->scratch);
	h->mcu_rows = r + 1;
	if (h->mcu_rows < j->mcus_y)
		return RJPEG_STATE_MCU_ROWS;
	if (!h->out.ready) {
		/* the first scan interleaved only some components: the others follow */
		rjpeg_remaining_scans(j);
		return RJPEG_STATE_DONE;
	}
	if (j->marker == RJPEG_MARKER_NONE)
		rjpeg_skip_to_marker(j);
	return RJPEG_STATE_DONE;
}

static int rjpeg_quant_defined(const rjpeg_jpeg *j)
{
	/* Each component's table number selects a bit of q_mask: with mask 3, tables 0 and 1 pass and
	   table 2 fails. It matters for progressive files because their coefficients are dequantized
	   only after the last scan. */
	for (int i = 0; i < j->nf; i++)
		if (!(j->q_mask >> j->comp[i].tq & 1))
			return 0;
	return 1;
}

static int rjpeg_state_scans(rjpeg_handle *h, rjpeg_jpeg *j)
{
	int m = h->next_marker;
	/* One scan per step. Afterwards the marker that ended it is stored for the next step. */
	if (rjpeg_next_scan(j, &m)) {
		if (!rjpeg_parse_entropy_coded_data(j) || !rjpeg_marker_after_scan(j, &m))
			return RJPEG_STATE_FAILED;
		h->next_marker = m;
		return RJPEG_STATE_SCANS;
	}
	/* rjpeg_next_scan also returns 0 on errors, so only RJPEG_EOI counts as the end of the file. */
	if (m != RJPEG_EOI || !rjpeg_quant_defined(j) || !rjpeg_setup_output(h, j))
		return RJPEG_STATE_FAILED;
	h->finish_rows = 0;
	return RJPEG_STATE_FINISH;
}

/* Transforms the stored coefficients of MCU row r into the planes. */
static void rjpeg_finish_mcu_row(rjpeg_jpeg *j, int r)
{
	for (int i = 0; i < j->nf; i++) {
		rjpeg_component *c = &j->comp[i];
		/* The last MCU row may reach below the component. With c->y 20 there are 3 block rows, so
		   for v = 2 and r = 1 the end is cut from 4 to 3 and only block row 2 is transformed. */
		int last = (r + 1) * c->v, blocks_y = (c->y + 7) >> 3, blocks_x = (c->x + 7) >> 3;
		if (last > blocks_y)
			last = blocks_y;
		for (int by = r * c->v; by < last; by++)
			for (int bx = 0; bx < blocks_x; bx++) {
				int16_t *data = c->coeff + 64 * ((size_t)by * (size_t)c->coeff_w + (size_t)bx);
				uint8_t *out = c->plane + (size_t)c->w2 * (size_t)((8 * by) % c->rows) + 8 * bx;
				j->dequant_idct(out, c->w2, data, j->dequant[c->tq]);
			}
	}
}

static int rjpeg_state_finish(rjpeg_handle *h, rjpeg_jpeg *j)
{
	int r = h->finish_rows;
	rjpeg_finish_mcu_row(j, r);
	/* Output follows each transformed row at once, since ring planes will reuse these lines for
	   later rows. */
	rjpeg_output_rows(j, &h->out, rjpeg_rows_ready(j, r), h->rgba_used, h->sink, h->scratch);
	h->finish_rows = r + 1;
	return h->finish_rows < j->mcus_y ? RJPEG_STATE_FINISH : RJPEG_STATE_DONE;
}

int rjpeg_iterate_image(rjpeg_handle *handle)
{
	if (!handle || !handle->driver || !handle->live)
		return 0;
	rjpeg_jpeg *j = handle->driver;
	/* the header needs its segments up to an interleaved scan, and progressive
	 * scans the whole file, before a step can run on data that comes in pieces */
	int partial = handle->incremental && handle->avail < handle->size;
	if (partial && ((handle->state == RJPEG_STATE_START &&
		!rjpeg_header_ready(handle->data, handle->avail)) || handle->state == RJPEG_STATE_SCANS)) {
		handle->need_more = 1;
		return 0;
	}
	handle->need_more = 0;
	switch (handle->state) {
	case RJPEG_STATE_START: handle->state = rjpeg_state_start(handle, j); break;
	case RJPEG_STATE_MCU_ROWS: handle->state = rjpeg_state_mcu_rows(handle, j); break;
	case RJPEG_STATE_SCANS: handle->state = rjpeg_state_scans(handle, j); break;
	case RJPEG_STATE_FINISH: handle->state = rjpeg_state_finish(handle, j); break;
	default: return 0;
	}
	/* Returning 0 stops the caller's loop although the decode isn't over; rjpeg_need_more tells
	   this pause from the end, and iteration resumes after rjpeg_set_avail. */
	if (handle->state == RJPEG_STATE_MCU_ROWS && handle->waiting)
		return 0;
	return handle->state != RJPEG_STATE_DONE && handle->state != RJPEG_STATE_FAILED;
}

static int rjpeg_grow_scratch(rjpeg_handle *h, int width)
{
	size_t bytes = (size_t)width * 4u;
	if (h->scratch_bytes >= bytes)
		return 1;
	/* Goes through a temporary so that the old buffer stays owned by the handle if realloc fails. */
	uint32_t *row = (uint32_t *)realloc(h->scratch, bytes);
	if (!row)
		return 0;
	h->scratch = row;
	h->scratch_bytes = bytes;
	return 1;
}

static void rjpeg_end_driver(rjpeg_handle *h)
{
	/* Releases the arena but not the decoder struct, which stays in h->reuse for the next
	   rjpeg_decode_rows. Clearing live and driver lets the handle be used again. */
	if (h->driver)
		rjpeg_arena_release(h->driver);
	h->sink = NULL;
	h->live = 0;
	h->driver = NULL;
	h->data = NULL;
	h->size = h->avail = 0;
}

int rjpeg_decode_rows(rjpeg_handle *handle, const uint8_t *data, unsigned size, int rgba,
	const image_row_sink *sink, int *width, int *height)
{
	if (width)
		*width = 0;
	if (height)
		*height = 0;
	/* Refused while a stepwise decode or an rjpeg_process_image run holds the handle, since both
	   share its fields. */
	if (!handle || !data || !sink || !size || handle->process || handle->live)
		return IMAGE_DECODE_BAD_INPUT;
	if (!handle->reuse) {
		handle->reuse = (rjpeg_jpeg *)calloc(1, sizeof(rjpeg_jpeg));
		if (!handle->reuse)
			return IMAGE_DECODE_NO_MEMORY;
	}
	rjpeg_jpeg *j = handle->reuse;
	handle->data = data;
	handle->size = handle->avail = size;
	handle->sink = sink;
	handle->rgba_wanted = (uint8_t)(rgba != 0);
	handle->incremental = handle->need_more = handle->waiting = 0;
	handle->out.ready = 0;
	handle->out.rows = 0;
	rjpeg_prepare(handle, j, size, 1);
	handle->driver = j;
	handle->live = 1;
	handle->state = RJPEG_STATE_START;
	int ok = 0;
	/* Runs the start step alone: it reads the header, so the size is known before sink->begin is
	   called, and it outputs no rows yet. */
	rjpeg_iterate_image(handle);
	if (handle->state != RJPEG_STATE_START && handle->state != RJPEG_STATE_FAILED &&
		(!sink->begin || sink->begin(sink->user, (unsigned)j->width, (unsigned)j->height))) {
		if (!rjpeg_grow_scratch(handle, j->width))
			j->no_memory = 1;
		else {
			while (rjpeg_iterate_image(handle)) {
			}
		}
		if (handle->state == RJPEG_STATE_DONE && !j->no_memory) {
			/* Streamed files have sent their rows during the steps. For files decoded in separate
			   scans the planes are complete only now, so set-up and output happen here in one
			   pass. */
			if (handle->out.ready) {
				ok = handle->out.rows >= j->height;
			} else if (rjpeg_setup_output(handle, j)) {
				rjpeg_output_rows(j, &handle->out, j->height, handle->rgba_used, sink, handle->scratch);
				ok = 1;
			}
		}
	}
	/* The size is reported even if decoding failed later, as far as the header gave one. */
	if (width)
		*width = j->width;
	if (height)
		*height = j->height;
	handle->out.ready = 0;
	int result = ok ? IMAGE_DECODE_OK : j->no_memory ? IMAGE_DECODE_NO_MEMORY : IMAGE_DECODE_BAD_INPUT;
	rjpeg_end_driver(handle);
	return result;
}

int rjpeg_set_buf_ptr(rjpeg_handle *handle, const void *data, unsigned size)
{
	if (!handle)
		return 0;
	handle->data = (const uint8_t *)data;
	handle->size = size;
	if (!handle->incremental)
		handle->avail = size;
	handle->need_more = 0;
	return 1;
}

void rjpeg_set_avail(rjpeg_handle *handle, unsigned available)
{
	if (!handle)
		return;
	if (available > handle->size)
		available = handle->size;
	/* The first call may lower avail, which rjpeg_set_buf_ptr set to the full size; after that it
	   only grows, because the decoder may already have read that far. */
	if (!handle->incremental || available > handle->avail)
		handle->avail = available;
	handle->incremental = 1;
	/* A running decoder has its own read limit, which must move along or it would starve again at
	   the old place. */
	if (handle->driver && handle->data)
		handle->driver->limit = handle->data + handle->avail;
}

int rjpeg_need_more(const rjpeg_handle *handle)
{
	return handle ? handle->need_more : 0;
}

void rjpeg_set_out_rgba(rjpeg_handle *handle, int rgba)
{
	if (handle)
		handle->rgba_wanted = (uint8_t)(rgba != 0);
}

int rjpeg_start(rjpeg_handle *handle)
{
	if (!handle || !handle->data || !handle->size || handle->live)
		return 0;
	rjpeg_jpeg *j = (rjpeg_jpeg *)calloc(1, sizeof(rjpeg_jpeg));
	if (!j)
		return 0;
	rjpeg_prepare(handle, j, handle->avail, 1);
	handle->driver = j;
	handle->live = 1;
	handle->state = RJPEG_STATE_START;
	handle->sink = NULL;
	handle->out.ready = 0;
	handle->out.rows = 0;
	handle->waiting = 0;
	handle->max_row_bytes = 0;
	return 1;
}

int rjpeg_is_valid(const rjpeg_handle *handle)
{
	/* Stays true after the last step, since live is kept; only a failed or unstarted decode gives
	   0. */
	return handle && handle->live && handle->state != RJPEG_STATE_FAILED;
}

/* The segments after SOI up to a scan header that lies whole in the data. */
int rjpeg_header_ready(const uint8_t *data, unsigned length)
{
	if (!data || length < 2 || data[0] != 0xFF || data[1] != 0xD8)
		return 0;
	unsigned i = 2;
	for (;;) {
		/* Skips to the next 0xFF and then over any fill bytes, so data[i] is the marker code. */
		while (i < length && data[i] != 0xFF)
			i++;
		while (i < length && data[i] == 0xFF)
			i++;
		if (i >= length)
			return 0;
		unsigned code = data[i++];
		/* Progressive files can't be decoded in part, so they are never ready here;
		   rjpeg_iterate_image starts them once all the data is in. */
		if (code == 0xC2 || code == RJPEG_EOI)
			return 0;
		/* TEM and the restart markers carry no length field. */
		if (code == 0x01 || (code >= 0xD0 && code <= 0xD7))
			continue;
		if (i + 2 > length)
			return 0;
		unsigned len = (unsigned)data[i] << 8 | data[i + 1];
		if (len < 2)
			return 0;
		/* The whole header must be present and list more than one component, as a one-component
		   scan would be decoded to its end in the start step. Three components have length 12 and
		   a count byte of 3. */
		if (code == RJPEG_SOS)
			return i + len <= length && (i + 2 >= length || data[i + 2] > 1);
		i += len;
	}
}

/* Swaps red and blue of every pixel when the requested order differs. */
static void rjpeg_reorder(uint32_t *px, size_t count, int from_rgba, int to_rgba)
{
	if (!from_rgba == !to_rgba)
		return;
	/* Green and alpha stay in place while the other two bytes trade positions: 0xFF112233 becomes
	   0xFF332211. */
	for (size_t i = 0; i < count; i++)
		px[i] = (px[i] & 0xFF00FF00u) | (px[i] >> 16 & 0xFFu) | (px[i] & 0xFFu) << 16;
}

/* The whole file with full planes: every scan, then the progressive transform. */
static int rjpeg_decode_whole(rjpeg_jpeg *j)
{
	if (!rjpeg_decode_jpeg_header(j))
		return 0;
	int m = rjpeg_get_marker(j);
	while (m != RJPEG_EOI) {
		if (m == RJPEG_SOS) {
			/* Unlike rjpeg_remaining_scans, a scan that fails makes the whole decode fail. */
			if (!rjpeg_process_scan_header(j) || !rjpeg_parse_entropy_coded_data(j) ||
				!rjpeg_marker_after_scan(j, &m))
				return 0;
			continue;
		}
		if (!rjpeg_process_marker(j, m))
			return 0;
		m = rjpeg_get_marker(j);
	}
	if (j->progressive) {
		if (!rjpeg_quant_defined(j))
			return 0;
		for (int r = 0; r < j->mcus_y; r++)
			rjpeg_finish_mcu_row(j, r);
	}
	return 1;
}

static int rjpeg_process_begin(rjpeg_handle *h, unsigned *width, unsigned *height, int rgba)
{
	if (!h->data)
		return IMAGE_PROCESS_BAD_INPUT;
	rjpeg_process_state *p = (rjpeg_process_state *)calloc(1, sizeof(*p));
	if (!p)
		return IMAGE_PROCESS_NO_MEMORY;
	p->jpeg = (rjpeg_jpeg *)calloc(1, sizeof(rjpeg_jpeg));
	h->process = p;
	p->rgba = rgba;
	if (!p->jpeg) {
		rjpeg_process_free(h);
		return IMAGE_PROCESS_NO_MEMORY;
	}
	/* Full planes rather than a ring, because all scans are decoded before the first row is
	   output. */
	rjpeg_prepare(h, p->jpeg, h->size, 0);
	p->jpeg->end = p->jpeg->limit;
	if (!rjpeg_decode_whole(p->jpeg) || !rjpeg_resample_setup(p->jpeg, p->out.res)) {
		int result = p->jpeg->no_memory ? IMAGE_PROCESS_NO_MEMORY : IMAGE_PROCESS_BAD_INPUT;
		rjpeg_process_free(h);
		return result;
	}
	p->out.image = (uint32_t *)malloc((size_t)p->jpeg->width * (size_t)p->jpeg->height * 4u);
	if (!p->out.image) {
		rjpeg_process_free(h);
		return IMAGE_PROCESS_NO_MEMORY;
	}
	if (width)
		*width = (unsigned)p->jpeg->width;
	if (height)
		*height = (unsigned)p->jpeg->height;
	/* Zero tells the caller to call again: the samples are decoded, but no pixels have been
	   written. */
	return 0;
}

int rjpeg_process_image(rjpeg_handle *handle, uint32_t **image, int size,
	unsigned *width, unsigned *height, int rgba)
{
	(void)size;
	if (!handle || !image)
		return IMAGE_PROCESS_BAD_INPUT;
	*image = NULL;
	if (!handle->process) {
		rjpeg_jpeg *j = handle->driver;
		/* A finished stepwise decode already holds all pixels, so they are handed over without
		   decoding again. */
		if (j && handle->state == RJPEG_STATE_DONE && handle->out.image && handle->out.ready &&
			handle->out.rows >= j->height) {
			rjpeg_reorder(handle->out.image, (size_t)j->width * (size_t)j->height,
				handle->rgba_used, rgba);
			*image = handle->out.image;
			/* The caller now owns the buffer, and clearing the pointer keeps rjpeg_free from
			   freeing it too. */
			handle->out.image = NULL;
			if (width)
				*width = (unsigned)j->width;
			if (height)
				*height = (unsigned)j->height;
			return 1;
		}
		return rjpeg_process_begin(handle, width, height, rgba);
	}
	rjpeg_process_state *p = handle->process;
	if (width)
		*width = (unsigned)p->jpeg->width;
	if (height)
		*height = (unsigned)p->jpeg->height;
	/* Writes 8 rows per call to spread the work. For height 20, the calls after the first reach
	   rows 8, 16 and 20, and the last of them returns 1. */
	rjpeg_output_rows(p->jpeg, &p->out, p->out.rows + 8, p->rgba, NULL, NULL);
	if (p->out.rows < p->jpeg->height)
		return 0;
	*image = p->out.image;
	/* Must come before rjpeg_process_free, which would otherwise free the image just given to the
	   caller. */
	p->out.image = NULL;
	rjpeg_process_free(handle);
	return 1;
}
