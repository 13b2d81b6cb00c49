/* The JPEG decoder built without its vector kernels, as the ARM build without NEON
 * runs it: decodes the file named by the first argument as many times as the second
 * says, into RGBA rows, and prints the mean seconds per decode. The JPEG benchmark
 * runs it as a child for its kernels-off side. */
#define _POSIX_C_SOURCE 200809L
#include <formats/rjpeg.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static uint32_t *rows;
static unsigned row_width;

static uint32_t *get_row(void *user, unsigned y)
{
	(void)user;
	return rows + (size_t)y * row_width;
}

/* One picture of rows for every decode, as the benchmark's own side has. */
static int begin(void *user, unsigned width, unsigned height)
{
	(void)user;
	if (!rows) {
		row_width = width;
		rows = (uint32_t *)malloc((size_t)width * height * 4u);
	}
	return rows != NULL && width == row_width;
}

static double now(void)
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char **argv)
{
	FILE *f;
	long size;
	uint8_t *data;
	int n, w, h, i;
	image_row_sink sink = {0};
	rjpeg_handle *handle;
	double start;

	if (argc != 3 || (n = atoi(argv[2])) < 1 || !(f = fopen(argv[1], "rb")))
		return 2;
	fseek(f, 0, SEEK_END);
	size = ftell(f);
	fseek(f, 0, SEEK_SET);
	data = (uint8_t *)malloc(size > 0 ? (size_t)size : 1u);
	if (size <= 0 || !data || fread(data, 1, (size_t)size, f) != (size_t)size)
		return 2;
	fclose(f);
	sink.begin = begin;
	sink.get_row = get_row;
	handle = rjpeg_alloc();
	if (!rjpeg_decode_rows(handle, data, (unsigned)size, 1, &sink, &w, &h))
		return 1;
	start = now();
	for (i = 0; i < n; i++)
		rjpeg_decode_rows(handle, data, (unsigned)size, 1, &sink, &w, &h);
	printf("%.9f\n", (now() - start) / n);
	rjpeg_free(handle);
	free(rows);
	free(data);
	return 0;
}
