/* Case-insensitive substring search. */
#include <compat/strcasestr.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* Finds the needle by jumping between strchr hits on either case of its first byte and comparing
   the rest there, folding only A-Z. */
static int ascii_lower(int c)
{
	return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

/* The earlier of the first byte's two letter cases from p, or NULL. */
static const char *next_candidate(const char *p, int first)
{
	int lower = ascii_lower(first), upper = lower >= 'a' && lower <= 'z' ? lower - 'a' + 'A' : lower;
	const char *a = strchr(p, lower), *b = upper != lower ? strchr(p, upper) : NULL;
	if (!a)
		return b;
	return b && b < a ? b : a;
}

char *compat_strcasestr(const char *haystack, const char *needle)
{
	size_t needle_len, hay_len, i;
	const char *p;

	if (!*needle)
		return (char *)(uintptr_t)haystack;
	needle_len = strlen(needle);
	hay_len = strlen(haystack);
	if (needle_len > hay_len)
		return NULL;
	/* needle[0] is nonzero here; a zero byte would match the terminator and let p++ step past it. */
	for (p = haystack; (p = next_candidate(p, (unsigned char)needle[0])); p++)
	{
		/* Later candidates have even less room, so the search ends; this also keeps p[i] inside
		   haystack. */
		if ((size_t)(haystack + hay_len - p) < needle_len)
			return NULL;
		for (i = 1; i < needle_len && ascii_lower((unsigned char)p[i]) == ascii_lower((unsigned char)needle[i]); i++)
			;
		if (i == needle_len)
			return (char *)(uintptr_t)p;
	}
	return NULL;
}
