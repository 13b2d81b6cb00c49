/* Thread-safe local time over the C library's reentrant conversion. */
#define _POSIX_C_SOURCE 200809L

#include <time/rtime.h>

void rtime_init(void)
{
}

void rtime_deinit(void)
{
}

struct tm *rtime_localtime(const time_t *timep, struct tm *result)
{
	struct tm converted;
	if (timep && result && localtime_r(timep, &converted))
		*result = converted;
	return result;
}
