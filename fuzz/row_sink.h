/* A row sink for the fuzz targets: rows sized by begin, some rows left to the
 * decoder's scratch row, and every delivered row checked against the height. */
#ifndef TAVRO_FUZZ_ROW_SINK_H
#define TAVRO_FUZZ_ROW_SINK_H

#include <formats/image.h>

#include <stdlib.h>
#include <string.h>

struct fuzz_rows {
	unsigned width, height;
	uint32_t *px;
};

static int fuzz_begin(void *user, unsigned width, unsigned height)
{
	struct fuzz_rows *r = (struct fuzz_rows *)user;
	r->width = width;
	r->height = height;
	r->px = (uint32_t *)malloc((size_t)width * height * 4u);
	return r->px != NULL;
}

static uint32_t *fuzz_get_row(void *user, unsigned y)
{
	struct fuzz_rows *r = (struct fuzz_rows *)user;
	return y % 3 == 2 ? NULL : r->px + (size_t)y * r->width;
}

static void fuzz_row_done(void *user, unsigned y, const uint32_t *pixels)
{
	struct fuzz_rows *r = (struct fuzz_rows *)user;
	if (y >= r->height)
		abort();
	memmove(r->px + (size_t)y * r->width, pixels, (size_t)r->width * 4u);
}

#endif
