/* Bounded string copy and append. */
#include <compat/strl.h>

#include <string.h>

/* Both functions return the length the untruncated result needs, so a return of size or more means
   it was cut. */
size_t strlcpy_retro__(char *dst, const char *src, size_t size)
{
	size_t len = strlen(src);
	if (size)
	{
		size_t n = len < size - 1 ? len : size - 1;
		memmove(dst, src, n);
		dst[n] = '\0';
	}
	return len;
}

size_t strlcat_retro__(char *dst, const char *src, size_t size)
{
	size_t used, len = strlen(src), n;
	const char *end = size ? (const char *)memchr(dst, '\0', size) : NULL;

	if (!end)
		return size + len;
	used = (size_t)(end - dst);
	/* used < size, so this cannot wrap: size 8, used 5, len 4 copies 2. */
	n = len < size - used - 1 ? len : size - used - 1;
	memmove(dst + used, src, n);
	dst[used + n] = '\0';
	return used + len;
}
