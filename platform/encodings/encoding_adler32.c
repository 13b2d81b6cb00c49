/* Adler-32: the byte sum A and the sum of sums B, both modulo 65521.
 *
 * The data goes in blocks of at most 5552 bytes, the most for which B cannot pass
 * 2^32 before it is reduced, and each block in steps of 16 bytes: sixteen lane sums
 * gather the bytes and the sums of the earlier steps, and are folded into A and B
 * once per block, so the inner loop has no dependency from one byte to the next. */
#include <encodings/adler32.h>

#include <stddef.h>

#define ADLER_MOD 65521u
#define ADLER_BLOCK 5552u
#define ADLER_STEP 16u

/* A and B over whole 16-byte steps; A and B stay below 2^32 but are not reduced. */
static void adler_steps(uint32_t *pa, uint32_t *pb, const uint8_t *p, uint32_t steps)
{
	uint32_t sum[ADLER_STEP] = {0}, earlier[ADLER_STEP] = {0};
	uint64_t b = *pb, weighted = 0, prefix = 0;
	uint32_t a = *pa, t, j;

	for (t = 0; t < steps; t++, p += ADLER_STEP)
		for (j = 0; j < ADLER_STEP; j++) {
			earlier[j] += sum[j];
			sum[j] += p[j];
		}
	b += (uint64_t)ADLER_STEP * steps * a;
	for (j = 0; j < ADLER_STEP; j++) {
		a += sum[j];
		prefix += earlier[j];
		weighted += (uint64_t)(ADLER_STEP - j) * sum[j];
	}
	b += ADLER_STEP * prefix + weighted;
	*pa = a;
	*pb = (uint32_t)(b % ADLER_MOD);
}

static uint32_t adler_portable(uint32_t adler, const uint8_t *p, uint32_t len)
{
	uint32_t a = adler & 0xFFFF, b = adler >> 16;

	while (len > 0) {
		uint32_t n = len < ADLER_BLOCK ? len : ADLER_BLOCK, tail = n % ADLER_STEP;

		adler_steps(&a, &b, p, n / ADLER_STEP);
		p += n - tail;
		while (tail--) {
			a += *p++;
			b += a;
		}
		a %= ADLER_MOD;
		b %= ADLER_MOD;
		len -= n;
	}
	return a | b << 16;
}

uint32_t encoding_adler32(uint32_t adler, const void *data, uint32_t len)
{
	if (len == 0)
		return adler;
	return adler_portable(adler, (const uint8_t *)data, len);
}

uint32_t rd_probe_adler32(uint32_t adler, const void *data, uint32_t len)
{
	if (len == 0)
		return adler;
	return adler_portable(adler, (const uint8_t *)data, len);
}

uint32_t rd_probe_adler32_on(uint32_t adler, const void *data, uint32_t len)
{
	return encoding_adler32(adler, data, len);
}

int rd_probe_adler32_widest(void)
{
	return (int)ADLER_STEP;
}
