/* Formatted input from a file stream on arbitrary text: every conversion
 * stores into a heap block of exactly the size its width allows, so a store
 * past it is caught, and the stream must end up inside the text.
 *
 * Input: byte 0 picks one of the formats, the rest is the file's text. The
 * file lives in a scratch directory made on the first run. */
#define _POSIX_C_SOURCE 200809L
#include <assert.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <streams/file_stream.h>

static char dir[256], path[512];

static void remove_scratch(void)
{
	unlink(path);
	rmdir(dir);
}

static const char *scratch_file(void)
{
	if (!path[0])
	{
		const char *base = getenv("TMPDIR");
		snprintf(dir, sizeof(dir), "%s/tavro-fuzz-scanf-XXXXXX", base && *base ? base : "/tmp");
		if (!mkdtemp(dir))
			abort();
		snprintf(path, sizeof(path), "%s/text", dir);
		atexit(remove_scratch);
	}
	return path;
}

static void *block(size_t n)
{
	void *p = malloc(n);
	if (!p)
		abort();
	return p;
}

static void scan(filestream_handle *s, unsigned pick)
{
	int i[4], n = -1;
	unsigned u;
	long long ll;
	signed char hh;
	size_t z;
	float f, g;
	double d, e;
	void *p;
	uint32_t wc[2];
	char *s7 = (char *)block(8), *set7 = (char *)block(8), *c3 = (char *)block(3), *c1 = (char *)block(1);
	uint32_t *w5 = (uint32_t *)block(6 * sizeof(uint32_t)), *ws5 = (uint32_t *)block(6 * sizeof(uint32_t));

	switch (pick % 6)
	{
	case 0:
		filestream_scanf(s, "%d %i %u %o %x %hhd %lld %zu%n", &i[0], &i[1], &u, &i[2], &i[3], &hh, &ll, &z, &n);
		break;
	case 1:
		filestream_scanf(s, "%f %lf %Lf %5g %le%n", &f, &d, &e, &g, &d, &n);
		break;
	case 2:
		filestream_scanf(s, "%7s %7[^,],%3c%c %7[]a-z-]%n", s7, set7, c3, c1, set7, &n);
		break;
	case 3:
		filestream_scanf(s, "%5ls %5l[^!]!%lc%n", w5, ws5, wc, &n);
		break;
	case 4:
		filestream_scanf(s, "%p %*s %*d%n %% %*[^\n]", &p, &n);
		break;
	default:
		filestream_scanf(s, "%2c%i%n", c3, &i[0], &n);
		break;
	}
	assert(n >= -1 && n <= 4095);
	free(s7);
	free(set7);
	free(c3);
	free(c1);
	free(w5);
	free(ws5);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	filestream_handle *s;
	int64_t pos;

	if (size < 1)
		return 0;
	if (filestream_write_file(scratch_file(), data + 1, (int64_t)size - 1) != 1 ||
		!(s = filestream_open(path, RETRO_VFS_FILE_ACCESS_READ, 0)))
		abort();
	scan(s, data[0]);
	pos = filestream_tell(s);
	assert(pos >= 0 && pos <= (int64_t)size - 1);
	/* a second call goes on from where the first stopped */
	scan(s, data[0] >> 3);
	pos = filestream_tell(s);
	assert(pos >= 0 && pos <= (int64_t)size - 1);
	filestream_close(s);
	return 0;
}
