/* Thread-safe local time. */
#ifndef TAVRO_TIME_RTIME_H
#define TAVRO_TIME_RTIME_H

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Nothing to set up: the reentrant conversion needs no lock. */
void rtime_init(void);
void rtime_deinit(void);

/* Converts *timep to local time in *result (left untouched on failure) and
 * returns result. Any thread may call it. */
struct tm *rtime_localtime(const time_t *timep, struct tm *result);

#ifdef __cplusplus
}
#endif

#endif
