/* The decimal parser against the C library's strtod and strtof on arbitrary
 * text: the same bits and the same end, whole and through the bounded form
 * on a block of exactly the input's size (no terminator to lean on).
 *
 * Inputs the C library reads differently by design are skipped: hexadecimal
 * numbers and NaN payloads. */
#include <assert.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string/rstrtod.h>

/* True when strtod would read a hexadecimal number or a NaN payload here. */
static int c_library_extension(const char *s)
{
	while (*s == ' ' || (*s >= 9 && *s <= 13))
		s++;
	if (*s == '+' || *s == '-')
		s++;
	if (s[0] == '0' && (s[1] | 0x20) == 'x')
		return 1;
	return (s[0] | 0x20) == 'n' && (s[1] | 0x20) == 'a' && (s[2] | 0x20) == 'n' && s[3] == '(';
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char *text = (char *)malloc(size + 1), *exact = (char *)malloc(size ? size : 1);
	char *end_ours, *end_peer;
	size_t used;
	double d_ours, d_peer;
	float f_ours, f_peer;

	memcpy(text, data, size);
	text[size] = '\0';
	memcpy(exact, data, size);

	if (!c_library_extension(text))
	{
		d_ours = rstrtod(text, &end_ours);
		d_peer = strtod(text, &end_peer);
		assert(memcmp(&d_ours, &d_peer, sizeof(d_ours)) == 0 && end_ours == end_peer);
		f_ours = rstrtof(text, &end_ours);
		f_peer = strtof(text, &end_peer);
		assert(memcmp(&f_ours, &f_peer, sizeof(f_ours)) == 0 && end_ours == end_peer);

		/* a NUL inside the bytes ends both forms alike */
		d_ours = rstrtod_len(exact, size, &used);
		assert(memcmp(&d_ours, &d_peer, sizeof(d_ours)) == 0 && used == (size_t)(end_peer - text));
		f_ours = rstrtof_len(exact, size, &used);
		assert(memcmp(&f_ours, &f_peer, sizeof(f_ours)) == 0 && used == (size_t)(end_peer - text));
	}
	else
	{
		rstrtod(text, &end_ours);
		assert(end_ours >= text && end_ours <= text + size);
		rstrtof_len(exact, size, &used);
		assert(used <= size);
	}
	free(exact);
	free(text);
	return 0;
}
