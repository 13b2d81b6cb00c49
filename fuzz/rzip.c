/* The archive reader on arbitrary bytes as a pk4: the directory is read, every
 * entry is read whole in pieces, and some are read again after seeks. */
#include <file/rzip.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void ignore(void *user, const char *archive, const char *entry, const char *problem)
{
	(void)user, (void)archive, (void)entry, (void)problem;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static char path[64];
	static rzip_pool *pool;
	rzip_archive *archive;
	FILE *out;
	int i;
	if (!path[0])
	{
		snprintf(path, sizeof(path), "/tmp/fuzz-rzip-%d.pk4", (int)getpid());
		pool = rzip_pool_new(2);
	}
	if (!(out = fopen(path, "wb")))
		return 0;
	fwrite(data, 1, size, out);
	fclose(out);
	archive = rzip_archive_open(path, ignore, NULL);
	for (i = 0; i < rzip_archive_count(archive) && i < 64; i++)
	{
		const struct rzip_entry_info *info = rzip_archive_entry(archive, i);
		rzip_file *f = rzip_file_open(archive, i, pool, i & 1);
		uint8_t piece[4096];
		int64_t total = 0, n;
		while ((n = rzip_file_read(f, piece, (int64_t)sizeof(piece) - i)) > 0)
		{
			total += n;
			if (total > info->size)
				abort(); /* never more than declared */
		}
		if (rzip_file_seek(f, info->size / 2) == 0)
			rzip_file_read(f, piece, sizeof(piece));
		if (rzip_file_seek(f, 1) == 0)
			rzip_file_read(f, piece, 7);
		rzip_file_close(f);
	}
	rzip_archive_close(archive);
	unlink(path);
	return 0;
}
