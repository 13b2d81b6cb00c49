/* Path strings on arbitrary input: every fill function writes into a heap
 * buffer of exactly the size it is given, so any write past it is caught.
 *
 * Input: byte 0 and 1 choose the buffer size (0 to 4095, with 2047 to 2049
 * likely), the rest is split at the first NUL into a path and a second path
 * (the reference, base, or replacement). */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <compat/strl.h>
#include <file/file_path.h>

static char *dup_bytes(const uint8_t *data, size_t len)
{
	char *s = (char *)malloc(len + 1);
	memcpy(s, data, len);
	s[len] = '\0';
	return s;
}

static size_t pick_size(const uint8_t *data)
{
	static const size_t edges[] = {0, 1, 2, 3, 4, 5, 2047, 2048, 2049};
	unsigned v = (unsigned)data[0] | ((unsigned)data[1] << 8);
	if (v & 0x8000)
		return edges[v % (sizeof(edges) / sizeof(edges[0]))];
	return v % 4096;
}

/* Runs body with name a fresh buffer of exactly size bytes (one byte when size is 0). */
#define WITH_BUFFER(size, name, body)                                  \
	do                                                                 \
	{                                                                  \
		char *name = (char *)malloc((size) ? (size) : 1);              \
		if ((size))                                                    \
			name[0] = '\0';                                            \
		body;                                                          \
		free(name);                                                    \
	} while (0)

/* A heap copy of s in a buffer of exactly its length + 1. */
static char *copy_of(const char *s)
{
	return dup_bytes((const uint8_t *)s, strlen(s));
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const uint8_t *nul;
	char *a, *b;
	size_t n;

	if (size < 2)
		return 0;
	n = pick_size(data);
	data += 2;
	size -= 2;
	nul = (const uint8_t *)memchr(data, 0, size);
	if (nul)
	{
		a = dup_bytes(data, (size_t)(nul - data));
		b = dup_bytes(nul + 1, size - (size_t)(nul - data) - 1);
	}
	else
	{
		a = dup_bytes(data, size);
		b = dup_bytes((const uint8_t *)"", 0);
	}

	path_get_archive_delim(a);
	path_get_extension(a);
	path_get_extension_mutable(a);
	path_is_compressed_file(a);
	path_basename(a);
	path_basename_nocompression(a);
	path_is_absolute(a);
	{
		char *c = copy_of(a);
		path_remove_extension(c);
		free(c);
		c = copy_of(a);
		path_basedir(c);
		free(c);
		c = copy_of(a);
		path_parent_dir(c, strlen(c));
		free(c);
		c = copy_of(a);
		pathname_conform_slashes_to_os(c);
		free(c);
		c = sanitize_path_part(a, strlen(a));
		free(c);
	}

	WITH_BUFFER(n, out, strlcpy_retro__(out, a, n));
	WITH_BUFFER(n, out, {
		if (n)
			strlcpy_retro__(out, b, n);
		strlcat_retro__(out, a, n);
	});
	WITH_BUFFER(n, out, path_relative_to(out, a, b, n));
	WITH_BUFFER(n, out, fill_pathname(out, a, b, n));
	WITH_BUFFER(n, out, fill_pathname_base(out, a, n));
	WITH_BUFFER(n, out, fill_pathname_basedir(out, a, n));
	WITH_BUFFER(n, out, fill_pathname_parent_dir_name(out, a, n));
	WITH_BUFFER(n, out, fill_pathname_parent_dir(out, a, n));
	WITH_BUFFER(n, out, fill_pathname_resolve_relative(out, b, a, n));
	WITH_BUFFER(n, out, fill_pathname_join(out, a, b, n));
	WITH_BUFFER(n, out, fill_pathname_join_special_ext(out, a, b, a, b, n));
	WITH_BUFFER(n, out, fill_pathname_join_delim(out, a, b, '#', n));
	WITH_BUFFER(n, out, fill_pathname_abbreviated_or_relative(out, b, a, n));
	WITH_BUFFER(n, out, fill_str_dated_filename(out, n && strlen(a) < n ? a : "", b, n));
	WITH_BUFFER(n, out, fill_dated_filename(out, b, n));
	/* the in-place forms: the directory already in the buffer */
	WITH_BUFFER(n, out, {
		if (n)
		{
			strlcpy_retro__(out, a, n);
			fill_pathname_slash(out, n);
			strlcpy_retro__(out, a, n);
			fill_pathname_dir(out, b, a, n);
			strlcpy_retro__(out, a, n);
			fill_pathname_parent_dir(out, out, n);
			strlcpy_retro__(out, a, n);
			fill_pathname_join(out, out, b, n);
		}
	});

	free(a);
	free(b);
	return 0;
}
