/* DDS decoder. Only the first surface's top level is decoded; the header fields
 * beyond those read here (pitch, depth, caps, array size) are ignored. */
#include <formats/rdds.h>
#include <formats/image.h>

#include <stdlib.h>
#include <string.h>

/* Turns a DDS file held in memory into 32-bit pixels, some rows per call. The first
   rdds_process_image call parses the header and allocates; later calls decode rows and return 0
   until the last one, which returns 1 and hands the pixels to the caller. BC6H goes through the
   rows twice, first to find the brightest value and then to write pixels scaled by it. The state
   carries progress between calls and reads the source in place, so that buffer must stay valid
   until the end. rdds_get_gpu_layout works apart from this and only lists where compressed levels
   lie. */
#define RDDS_MAGIC 0x20534444u
/* The first character goes in the lowest byte, as rdds_rd32 reads it from the file:
   'D','X','T','1' gives 0x31545844. */
#define RDDS_FOURCC(a, b, c, d) ((uint32_t)(a) | (uint32_t)(b) << 8 | (uint32_t)(c) << 16 | \
	(uint32_t)(d) << 24)
#define RDDS_PF_FOURCC 0x4u
#define RDDS_PF_RGB 0x40u
#define RDDS_PF_LUMINANCE 0x20000u
/* Pixels to decode per process call; rdds_first_call turns this into a number of rows. */
#define RDDS_SLICE_PIXELS 16384u

/* IDLE means no image is held. PEAK is the measuring pass that only BC6H has, and DECODE is the
   pass that writes pixels. */
enum { RDDS_PHASE_IDLE = 0, RDDS_PHASE_PEAK = 1, RDDS_PHASE_DECODE = 2 };

struct rdds_state {
	const uint8_t *buffer;
	/* Owned by the state while phase is not IDLE, and by the caller once the decode has finished. */
	uint32_t *image;
	rdds_header header;
	unsigned file_size;
	/* Rows count pixel rows for uncompressed data and rows of 4x4 blocks for the other formats. */
	unsigned row, row_count;
	unsigned rows_per_call;
	int bytes_per_pixel;
	unsigned shift[4], width[4];
	uint32_t mask[4];
	uint8_t grey;
	int byte_aligned;
	/* Byte offset of each channel within a pixel; 255 for alpha means the pixel has none. */
	uint8_t byte_index[4];
	float hdr_peak, hdr_k;
	int tone_map;
	int phase;
	int rgba;
	/* Optional table from a raw 8- or 16-bit pixel to its output word. NULL is allowed and means
	   each pixel is converted on its own. */
	uint32_t *lut;
	unsigned max_pixels;
};

static uint32_t rdds_rd32(const uint8_t *p)
{
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

rdds_state *rdds_alloc(void)
{
	return (rdds_state *)calloc(1, sizeof(rdds_state));
}

/* Drops a decode in progress but keeps the buffer pointer and max_pixels, so the state can be used
   again. */
static void rdds_cleanup(rdds_state *s)
{
	if (s->phase != RDDS_PHASE_IDLE) {
		free(s->image);
		s->image = NULL;
	}
	free(s->lut);
	s->lut = NULL;
	s->phase = RDDS_PHASE_IDLE;
	s->row = 0;
}

void rdds_free(rdds_state *state)
{
	if (!state)
		return;
	if (state->phase != RDDS_PHASE_IDLE)
		free(state->image);
	free(state->lut);
	free(state);
}

/* A decode under way belongs to the old buffer, so it is discarded before the pointer changes. The
   data is not copied. */
int rdds_set_buf_ptr(rdds_state *state, const void *buffer)
{
	if (!state)
		return 0;
	rdds_cleanup(state);
	state->buffer = (const uint8_t *)buffer;
	return 1;
}

void rdds_set_max_pixels(rdds_state *state, unsigned max_pixels)
{
	if (state)
		state->max_pixels = max_pixels;
}

/* Codes with the same block layout share one format. RDDS_FMT_NONE for the rest makes
   rdds_parse_header refuse the file. */
int rdds_from_dxgi(uint32_t dxgi)
{
	switch (dxgi) {
	case 70: case 71: case 72: return RDDS_FMT_BC1;
	case 73: case 74: case 75: return RDDS_FMT_BC2;
	case 76: case 77: case 78: return RDDS_FMT_BC3;
	case 79: case 80: case 81: return RDDS_FMT_BC4;
	case 82: case 83: case 84: return RDDS_FMT_BC5;
	case 94: case 95: return RDDS_FMT_BC6H_UF;
	case 96: return RDDS_FMT_BC6H_SF;
	case 97: case 98: case 99: return RDDS_FMT_BC7;
	default: return RDDS_FMT_NONE;
	}
}

static int rdds_from_fourcc(uint32_t fourcc)
{
	switch (fourcc) {
	case RDDS_FOURCC('D', 'X', 'T', '1'): return RDDS_FMT_BC1;
	/* DXT2 and DXT4 use the DXT3 and DXT5 blocks but hold colour already multiplied by alpha, so
	   they get formats of their own and are divided back later. */
	case RDDS_FOURCC('D', 'X', 'T', '2'): return RDDS_FMT_BC2_PREMUL;
	case RDDS_FOURCC('D', 'X', 'T', '3'): return RDDS_FMT_BC2;
	case RDDS_FOURCC('D', 'X', 'T', '4'): return RDDS_FMT_BC3_PREMUL;
	case RDDS_FOURCC('D', 'X', 'T', '5'): return RDDS_FMT_BC3;
	case RDDS_FOURCC('A', 'T', 'I', '1'):
	case RDDS_FOURCC('B', 'C', '4', 'U'):
	case RDDS_FOURCC('B', 'C', '4', 'S'): return RDDS_FMT_BC4;
	case RDDS_FOURCC('A', 'T', 'I', '2'):
	case RDDS_FOURCC('B', 'C', '5', 'U'):
	case RDDS_FOURCC('B', 'C', '5', 'S'): return RDDS_FMT_BC5;
	default: return RDDS_FMT_NONE;
	}
}

int rdds_parse_header(const uint8_t *data, unsigned size, rdds_header *header)
{
	/* 128 bytes are the magic word plus the 124-byte header, whose own size field must say 124. */
	if (!data || !header || size < 128 || rdds_rd32(data) != RDDS_MAGIC || rdds_rd32(data + 4) != 124)
		return 0;
	memset(header, 0, sizeof(*header));
	header->height = rdds_rd32(data + 12);
	header->width = rdds_rd32(data + 16);
	/* Keeps width * height at or below 0x3FFFFFFF, so four bytes per pixel still fit in 32 bits.
	   Testing by division avoids overflow in the test itself, and zero is ruled out first. */
	if (!header->width || !header->height || header->width > 0x3FFFFFFFu / header->height)
		return 0;
	uint32_t flags = rdds_rd32(data + 80);
	header->data_offset = 128;
	if (flags & RDDS_PF_FOURCC) {
		uint32_t fourcc = rdds_rd32(data + 84);
		if (fourcc == RDDS_FOURCC('D', 'X', '1', '0')) {
			/* The DX10 extension adds 20 bytes after the header, which moves the pixel data from
			   128 to 148. */
			if (size < 148)
				return 0;
			header->format = rdds_from_dxgi(rdds_rd32(data + 128));
			header->data_offset = 148;
		} else {
			header->format = rdds_from_fourcc(fourcc);
		}
		return header->format != RDDS_FMT_NONE;
	}
	if (!(flags & (RDDS_PF_RGB | RDDS_PF_LUMINANCE)))
		return 0;
	header->format = RDDS_FMT_UNCOMPRESSED;
	header->luminance = (flags & RDDS_PF_LUMINANCE) ? 1 : 0;
	header->bit_count = rdds_rd32(data + 88);
	header->r_mask = rdds_rd32(data + 92);
	header->g_mask = rdds_rd32(data + 96);
	header->b_mask = rdds_rd32(data + 100);
	header->a_mask = rdds_rd32(data + 104);
	if (header->bit_count != 8 && header->bit_count != 16 && header->bit_count != 24 &&
		header->bit_count != 32) {
		header->format = RDDS_FMT_NONE;
		return 0;
	}
	return 1;
}

static unsigned rdds_block_bytes(int format)
{
	return format == RDDS_FMT_BC1 || format == RDDS_FMT_BC4 ? 8u : 16u;
}

/* Lists the mip levels of BC1, BC2, BC3 and BC7 files for upload without decoding. It parses the
   header again from the buffer, so it does not depend on a decode in progress. */
int rdds_get_gpu_layout(const rdds_state *state, int size, rdds_gpu_layout *layout)
{
	rdds_header h;
	if (!state || size < 128 || !layout || !state->buffer ||
		!rdds_parse_header(state->buffer, (unsigned)size, &h))
		return 0;
	switch (h.format) {
	case RDDS_FMT_BC1: layout->upload_format = 1; break;
	case RDDS_FMT_BC2: layout->upload_format = 2; break;
	case RDDS_FMT_BC3: layout->upload_format = 3; break;
	case RDDS_FMT_BC7: layout->upload_format = 8; break;
	default: return 0;
	}
	layout->level_count = 0;
	/* A stored level count of 0 is taken as 1, and the upper clamp keeps the writes inside the
	   layout arrays. */
	uint32_t allowed = rdds_rd32(state->buffer + 28);
	if (allowed < 1)
		allowed = 1;
	if (allowed > RDDS_MAX_LEVELS)
		allowed = RDDS_MAX_LEVELS;
	uint64_t offset = h.data_offset;
	uint64_t w = h.width, hgt = h.height;
	for (;;) {
		/* Partial blocks are stored whole, so sizes round up. An 8x8 BC1 image has levels of 32,
		   8, 8 and 8 bytes, at offsets 128, 160, 168 and 176. */
		uint64_t bytes = rdds_block_bytes(h.format) * ((w + 3) / 4) * ((hgt + 3) / 4);
		/* A truncated file yields the levels that fit completely; if not even the first fits, the
		   function returns 0. */
		if (offset + bytes > (uint64_t)size)
			break;
		int n = layout->level_count++;
		layout->widths[n] = (int)w;
		layout->heights[n] = (int)hgt;
		layout->offsets[n] = (int)offset;
		layout->sizes[n] = (int)bytes;
		if ((w == 1 && hgt == 1) || (uint32_t)layout->level_count >= allowed)
			break;
		/* Each side halves but stops at 1, so 8x2 goes on to 4x1, 2x1 and 1x1. */
		w = w > 1 ? w / 2 : 1;
		hgt = hgt > 1 ? hgt / 2 : 1;
		offset += bytes;
	}
	return layout->level_count > 0;
}

static uint32_t rdds_pack(unsigned r, unsigned g, unsigned b, unsigned a, int rgba)
{
	if (rgba)
		return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | (uint32_t)a << 24;
	return (uint32_t)b | (uint32_t)g << 8 | (uint32_t)r << 16 | (uint32_t)a << 24;
}

/* Undoes the alpha multiplication with rounding: c = 64 at a = 128 gives 16384 / 128 = 128. Colour
   above alpha would pass 255 and is clamped. The caller must keep a from being 0. */
static unsigned rdds_unpremultiply(unsigned c, unsigned a)
{
	unsigned v = (c * 255u + a / 2u) / a;
	return v > 255u ? 255u : v;
}

/* One RGBA pixel of a decoded block to an output word. */
static uint32_t rdds_block_pixel(const uint8_t *p, int premultiplied, int rgba)
{
	unsigned r = p[0], g = p[1], b = p[2], a = p[3];
	if (premultiplied) {
		if (a == 0) {
			r = g = b = 0;
		} else {
			r = rdds_unpremultiply(r, a);
			g = rdds_unpremultiply(g, a);
			b = rdds_unpremultiply(b, a);
		}
	}
	return rdds_pack(r, g, b, a, rgba);
}

/* Copies a 4x4 block with 16-byte rows and drops pixels beyond the right or bottom border. Without
   the clipping, a 5-pixel-wide image would have its second block spill into the next row. */
void rdds_emit_edge(const uint8_t *block, uint32_t *image, unsigned width, unsigned height,
	unsigned x, unsigned y, int premultiplied, int rgba)
{
	if (y >= height)
		return;
	for (unsigned r = 0; r < 4 && y + r < height; r++)
		for (unsigned c = 0; c < 4 && x + c < width; c++)
			image[(size_t)(y + r) * width + x + c] =
				rdds_block_pixel(block + r * 16 + c * 4, premultiplied, rgba);
}

/* Formats that are decoded into RGBA scratch first: premultiplied BC2 and BC3,
 * BC4, BC5 and BC7. */
static void rdds_decode_scratch(int format, const uint8_t *src, uint8_t scratch[64])
{
	switch (format) {
	case RDDS_FMT_BC2_PREMUL:
		rdds_decode_block_bc2(src, scratch, 16);
		break;
	case RDDS_FMT_BC3_PREMUL:
		rdds_decode_block_bc3(src, scratch, 16);
		break;
	case RDDS_FMT_BC4:
		memset(scratch, 0, 64);
		/* BC4 and BC5 hold no alpha, so it is made opaque; the channels they lack stay 0. */
		for (int i = 0; i < 16; i++)
			scratch[i * 4 + 3] = 255;
		rdds_bcdec__smooth_alpha_block(src, scratch, 16, 4);
		break;
	case RDDS_FMT_BC5:
		memset(scratch, 0, 64);
		for (int i = 0; i < 16; i++)
			scratch[i * 4 + 3] = 255;
		rdds_bcdec__smooth_alpha_block(src, scratch, 16, 4);
		/* The second half of a BC5 block is the green channel, written one byte after red. */
		rdds_bcdec__smooth_alpha_block(src + 8, scratch + 1, 16, 4);
		break;
	default:
		rdds_bcdec_bc7(src, scratch, 16);
		break;
	}
}

static void rdds_decode_direct(int format, int rgba, const uint8_t *src, uint8_t *dst, int pitch)
{
	switch (format) {
	case RDDS_FMT_BC1:
		rgba ? rdds_decode_block_bc1(src, dst, pitch) : rdds_decode_block_bc1_bgra(src, dst, pitch);
		break;
	case RDDS_FMT_BC2:
		rgba ? rdds_bcdec_bc2_direct(src, dst, pitch) : rdds_bcdec_bc2_direct_bgra(src, dst, pitch);
		break;
	default:
		rgba ? rdds_bcdec_bc3_direct(src, dst, pitch) : rdds_bcdec_bc3_direct_bgra(src, dst, pitch);
		break;
	}
}

static void rdds_block_row(rdds_state *s, unsigned by)
{
	const rdds_header *h = &s->header;
	unsigned bw = (h->width + 3) / 4, bb = rdds_block_bytes(h->format);
	const uint8_t *src = s->buffer + h->data_offset + (size_t)by * bw * bb;
	unsigned y = by * 4;
	int direct = h->format == RDDS_FMT_BC1 || h->format == RDDS_FMT_BC2 || h->format == RDDS_FMT_BC3;
	int premul = h->format == RDDS_FMT_BC2_PREMUL || h->format == RDDS_FMT_BC3_PREMUL;
	for (unsigned bx = 0; bx < bw; bx++, src += bb) {
		unsigned x = bx * 4;
		uint8_t scratch[64];
		/* Only a block that lies fully in the image may be written as 4x4; others go through
		   scratch and are clipped. */
		int inside = x + 4 <= h->width && y + 4 <= h->height;
		if (direct) {
			if (inside) {
				rdds_decode_direct(h->format, s->rgba, src,
					(uint8_t *)(s->image + (size_t)y * h->width + x), (int)(h->width * 4));
			} else {
				/* already in the output order */
				rdds_decode_direct(h->format, s->rgba, src, scratch, 16);
				/* The pixels are already in the wanted order, so they are repacked with rgba set
				   to 1, which keeps their bytes in place. */
				rdds_emit_edge(scratch, s->image, h->width, h->height, x, y, 0, 1);
			}
			continue;
		}
		rdds_decode_scratch(h->format, src, scratch);
		if (!inside) {
			rdds_emit_edge(scratch, s->image, h->width, h->height, x, y, premul, s->rgba);
			continue;
		}
		for (unsigned r = 0; r < 4; r++) {
			uint32_t *out = s->image + (size_t)(y + r) * h->width + x;
			for (unsigned c = 0; c < 4; c++)
				out[c] = rdds_block_pixel(scratch + r * 16 + c * 4, premul, s->rgba);
		}
	}
}

/* 65504 is the largest finite half float. The negated test matters because NaN fails every
   comparison. */
static float rdds_clamp_half(float v)
{
	if (!(v > 0.0f))
		return 0.0f; /* NaN too */
	return v > 65504.0f ? 65504.0f : v;
}

static unsigned rdds_to_byte(float c)
{
	if (c <= 0.0f)
		return 0;
	if (c >= 1.0f)
		return 255;
	int v = (int)(0.5f + c * 255.0f);
	return v < 0 ? 0u : v > 255 ? 255u : (unsigned)v;
}

/* Handles one row of BC6H blocks in either pass. The measuring pass only raises hdr_peak and
   writes no pixels; border pixels outside the image are skipped so that they cannot affect the
   peak. */
static void rdds_bc6h_row(rdds_state *s, unsigned by)
{
	const rdds_header *h = &s->header;
	unsigned bw = (h->width + 3) / 4;
	const uint8_t *src = s->buffer + h->data_offset + (size_t)by * bw * 16u;
	int is_signed = h->format == RDDS_FMT_BC6H_SF;
	for (unsigned bx = 0; bx < bw; bx++, src += 16) {
		float px[48];
		rdds_bcdec_bc6h_float(src, px, is_signed);
		for (unsigned i = 0; i < 16; i++) {
			unsigned x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
			if (x >= h->width || y >= h->height)
				continue;
			float c[3];
			for (int ch = 0; ch < 3; ch++)
				c[ch] = rdds_clamp_half(px[i * 3 + ch]);
			if (s->phase == RDDS_PHASE_PEAK) {
				for (int ch = 0; ch < 3; ch++)
					if (c[ch] > s->hdr_peak)
						s->hdr_peak = c[ch];
				continue;
			}
			unsigned b[3];
			for (int ch = 0; ch < 3; ch++) {
				float v = c[ch];
				/* With hdr_k = 1 / peak^2 the curve sends the peak to exactly 1. For a peak of 4,
				   hdr_k is 0.0625, so v = 4 gives 4 * 1.25 / 5 = 1, and v = 1 gives about 0.53. */
				if (s->tone_map)
					v = v * (1.0f + s->hdr_k * v) / (1.0f + v);
				b[ch] = rdds_to_byte(v);
			}
			s->image[(size_t)y * h->width + x] = rdds_pack(b[0], b[1], b[2], 255, s->rgba);
		}
	}
}

/* Channel layout of uncompressed pixels from the masks. */
static void rdds_mask_layout(uint32_t mask, unsigned *shift, unsigned *width)
{
	*shift = 0;
	*width = 0;
	if (!mask)
		return;
	while (!(mask >> *shift & 1))
		(*shift)++;
	/* Counts the run of ones above the lowest set bit: 0x07E0 gives shift 5 and width 6. The limit
	   of 32 prevents a shift by the full word size. */
	while (*shift + *width < 32 && (mask >> (*shift + *width) & 1))
		(*width)++;
}

static void rdds_setup_channels(rdds_state *s)
{
	rdds_header *h = &s->header;
	uint32_t masks[4] = { h->r_mask, h->g_mask, h->b_mask, h->a_mask };
	s->bytes_per_pixel = (int)(h->bit_count / 8);
	s->grey = 0;
	/* 24- and 32-bit files without colour masks are read as blue, green, red and, at 32 bits,
	   alpha in the top byte. */
	if (!h->luminance && (h->bit_count == 24 || h->bit_count == 32) &&
		!masks[0] && !masks[1] && !masks[2]) {
		masks[0] = 0x00FF0000u;
		masks[1] = 0x0000FF00u;
		masks[2] = 0x000000FFu;
		masks[3] = h->bit_count == 32 ? 0xFF000000u : 0u;
	}
	for (int c = 0; c < 4; c++) {
		rdds_mask_layout(masks[c], &s->shift[c], &s->width[c]);
		/* Shifting a 32-bit value by 32 is undefined, so a full-width channel gets its mask
		   directly. */
		s->mask[c] = s->width[c] >= 32 ? 0xFFFFFFFFu : (1u << s->width[c]) - 1u;
	}
	if (h->luminance && !masks[1] && !masks[2]) {
		s->shift[1] = s->shift[2] = s->shift[0];
		s->width[1] = s->width[2] = s->width[0];
		s->mask[1] = s->mask[2] = s->mask[0];
		s->grey = 1;
	}
	/* byte reads only for channels that lie wholly inside the pixel's bytes */
	unsigned whole = (h->bit_count / 8) * 8;
	/* The fast path copies bytes, so it needs 3- or 4-byte pixels with each present channel
	   exactly 8 bits wide on a byte boundary. */
	s->byte_aligned = (s->bytes_per_pixel == 3 || s->bytes_per_pixel == 4) && !s->grey;
	for (int c = 0; c < 3 && s->byte_aligned; c++)
		if (s->width[c] != 8 || s->shift[c] % 8 || s->shift[c] >= whole)
			s->byte_aligned = 0;
	if (s->byte_aligned && s->width[3] &&
		(s->width[3] != 8 || s->shift[3] % 8 || s->shift[3] >= whole))
		s->byte_aligned = 0;
	for (int c = 0; c < 4; c++)
		s->byte_index[c] = (uint8_t)(s->shift[c] / 8);
	if (!s->width[3])
		s->byte_index[3] = 255;
}

/* Brings a channel to 8 bits. A missing colour reads as 0 and a missing alpha as 255. */
static unsigned rdds_channel(const rdds_state *s, uint32_t px, int c)
{
	unsigned w = s->width[c];
	if (w == 0)
		return c == 3 ? 255u : 0u;
	uint32_t v = (px >> s->shift[c]) & s->mask[c];
	if (w < 8) {
		uint32_t max = (1u << w) - 1u;
		/* Narrow channels are scaled with rounding so that their maximum reaches 255: the 5-bit
		   value 16 gives (4080 + 15) / 31 = 132. */
		return (unsigned)((v * 255u + max / 2u) / max);
	}
	return (unsigned)(v >> (w - 8)) & 0xFFu;
}

static uint32_t rdds_convert_pixel(const rdds_state *s, uint32_t px)
{
	unsigned r = rdds_channel(s, px, 0);
	unsigned g = s->grey ? r : rdds_channel(s, px, 1);
	unsigned b = s->grey ? r : rdds_channel(s, px, 2);
	return rdds_pack(r, g, b, rdds_channel(s, px, 3), s->rgba);
}

static void rdds_uncompressed_row(rdds_state *s, unsigned y)
{
	const rdds_header *h = &s->header;
	unsigned bpp = (unsigned)s->bytes_per_pixel;
	const uint8_t *src = s->buffer + h->data_offset + (size_t)y * h->width * bpp;
	uint32_t *out = s->image + (size_t)y * h->width;
	if (s->byte_aligned) {
		const uint8_t *bi = s->byte_index;
		for (unsigned x = 0; x < h->width; x++, src += bpp)
			out[x] = rdds_pack(src[bi[0]], src[bi[1]], src[bi[2]], bi[3] == 255 ? 255u : src[bi[3]],
				s->rgba);
		return;
	}
	for (unsigned x = 0; x < h->width; x++, src += bpp) {
		uint32_t px = 0;
		for (unsigned i = 0; i < bpp; i++)
			px |= (uint32_t)src[i] << (8 * i);
		/* Pixels of at most two bytes index the table; if its allocation failed, they take the
		   slower conversion with the same result. */
		out[x] = s->lut ? s->lut[px] : rdds_convert_pixel(s, px);
	}
}

static int rdds_first_call(rdds_state *s, int size, unsigned *width, unsigned *height, int rgba)
{
	rdds_header *h = &s->header;
	if (size < 0 || !rdds_parse_header(s->buffer, (unsigned)size, h)) {
		rdds_cleanup(s);
		return -2;
	}
	uint64_t pixels = (uint64_t)h->width * h->height;
	uint64_t needed;
	if (h->format == RDDS_FMT_UNCOMPRESSED)
		needed = pixels * (h->bit_count / 8);
	else
		needed = (uint64_t)((h->width + 3) / 4) * ((h->height + 3) / 4) * rdds_block_bytes(h->format);
	unsigned cap = s->max_pixels ? s->max_pixels : IMAGE_DEFAULT_MAX_PIXELS;
	/* Checked before allocating: the top level must be complete in the file and within the pixel
	   limit. The subtraction comes after the offset test so that it cannot wrap. */
	if ((unsigned)size < h->data_offset || (unsigned)size - h->data_offset < needed || pixels > cap) {
		rdds_cleanup(s);
		return -2;
	}
	s->image = (uint32_t *)malloc((size_t)pixels * 4u);
	if (!s->image) {
		rdds_cleanup(s);
		return IMAGE_PROCESS_NO_MEMORY;
	}
	s->rgba = rgba;
	if (h->format == RDDS_FMT_UNCOMPRESSED) {
		/* Channel layout and rgba must both be set before the table is filled, since
		   rdds_convert_pixel uses them for each entry. */
		rdds_setup_channels(s);
		if (h->bit_count <= 16 && !s->byte_aligned) {
			unsigned entries = h->bit_count == 8 ? 256u : 65536u;
			s->lut = (uint32_t *)malloc(entries * 4u);
			for (unsigned v = 0; s->lut && v < entries; v++)
				s->lut[v] = rdds_convert_pixel(s, v);
		}
		s->row_count = h->height;
	} else {
		s->row_count = (h->height + 3) / 4;
	}
	s->phase = h->format == RDDS_FMT_BC6H_UF || h->format == RDDS_FMT_BC6H_SF
		? RDDS_PHASE_PEAK : RDDS_PHASE_DECODE;
	s->hdr_peak = s->hdr_k = 0.0f;
	s->tone_map = 0;
	s->file_size = (unsigned)size;
	s->row = 0;
	/* A block row covers four pixel rows. At width 1024 this gives 16 rows per call for
	   uncompressed data, or 4 block rows, which is the same number of pixels. */
	uint64_t divisor = h->format == RDDS_FMT_UNCOMPRESSED ? h->width : (uint64_t)h->width * 4u;
	unsigned rows = divisor > RDDS_SLICE_PIXELS ? 1u : (unsigned)(RDDS_SLICE_PIXELS / divisor);
	if (rows < 1)
		rows = 1;
	s->rows_per_call = rows < s->row_count ? rows : s->row_count;
	*width = h->width;
	*height = h->height;
	return 0;
}

/* Returns 0 while work remains, 1 when *image is set, and -2 or IMAGE_PROCESS_NO_MEMORY on
   failure. The size and rgba arguments count only on the call that starts an image. */
int rdds_process_image(rdds_state *state, uint32_t **image, int size,
	unsigned *width, unsigned *height, int rgba)
{
	if (image)
		*image = NULL;
	if (!state || !image || !width || !height || !state->buffer)
		return -2;
	if (state->phase == RDDS_PHASE_IDLE)
		return rdds_first_call(state, size, width, height, rgba);
	const rdds_header *h = &state->header;
	*width = h->width;
	*height = h->height;
	unsigned end = state->row + state->rows_per_call;
	if (end > state->row_count)
		end = state->row_count;
	for (; state->row < end; state->row++) {
		if (h->format == RDDS_FMT_UNCOMPRESSED)
			rdds_uncompressed_row(state, state->row);
		else if (h->format == RDDS_FMT_BC6H_UF || h->format == RDDS_FMT_BC6H_SF)
			rdds_bc6h_row(state, state->row);
		else
			rdds_block_row(state, state->row);
	}
	if (state->row < state->row_count)
		return 0;
	/* The measuring pass is over: choose the curve and restart at row 0. Images whose peak is at
	   most 1 are written without tone mapping. */
	if (state->phase == RDDS_PHASE_PEAK) {
		state->tone_map = state->hdr_peak > 1.0f;
		state->hdr_k = state->tone_map ? 1.0f / (state->hdr_peak * state->hdr_peak) : 0.0f;
		state->row = 0;
		state->phase = RDDS_PHASE_DECODE;
		return 0;
	}
	*image = state->image;
	/* The caller now owns the malloc'd pixels. Clearing the pointer stops a later cleanup from
	   freeing them, and the state is ready to start again. */
	state->image = NULL;
	free(state->lut);
	state->lut = NULL;
	state->phase = RDDS_PHASE_IDLE;
	state->row = 0;
	return 1;
}
