/* Chunked transfers for the file system's background I/O. The chunk bounds how
 * long a cancel or stop takes to be noticed. */
#include <streams/bgread.h>

/* A null flag reads as 0, which makes cancel and stop optional. */
static int bgread_flag(const retro_atomic_i32 *flag)
{
	return flag ? (int)atomic_load_explicit(flag, memory_order_acquire) : 0;
}

/* Returns the last chunk's size, a zero or negative read result, -1 on cancel, or the stop flag's
   value. A stop leaves *pos intact, so the transfer can resume there. */
int bgread_read(filestream_handle *stream, rzip_file *zip, void *buf, int len, int *pos,
	const retro_atomic_i32 *cancel, const retro_atomic_i32 *stop)
{
	int last = 0;
	while (*pos >= 0 && *pos < len)
	{
		int want = len - *pos < BGREAD_CHUNK ? len - *pos : BGREAD_CHUNK;
		int stopped;
		int64_t got;
		if (bgread_flag(cancel))
		{
			*pos = -1;
			return -1;
		}
		if ((stopped = bgread_flag(stop)) != 0)
			return stopped;
		got = zip ? rzip_file_read(zip, (char *)buf + *pos, want)
			: filestream_read(stream, (char *)buf + *pos, (int64_t)want);
		if (got <= 0)
		{
			/* Only a first read that fails or finds the end is recorded in *pos; later ones keep
			   the progress made. */
			if (*pos == 0)
				*pos = (int)got;
			return (int)got;
		}
		if (got > want)
			got = want;
		*pos += (int)got;
		if (got < want)
			return (int)got;
		last = (int)got;
	}
	return last;
}

/* Returns the new *pos, or -1 on failure. Unlike in bgread_read, a short transfer continues with
   the remainder. */
int bgread_write(filestream_handle *stream, const void *buf, int len, int *pos,
	const retro_atomic_i32 *stop)
{
	if (*pos < 0 || *pos >= len)
		return *pos;
	while (*pos < len)
	{
		int want = len - *pos < BGREAD_CHUNK ? len - *pos : BGREAD_CHUNK;
		int64_t put;
		if (bgread_flag(stop))
			return *pos;
		put = filestream_write(stream, (const char *)buf + *pos, (int64_t)want);
		if (put <= 0)
		{
			*pos = -1;
			return -1;
		}
		*pos += put > want ? want : (int)put;
	}
	return *pos;
}
