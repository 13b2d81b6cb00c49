#ifndef RETRO_EVENTCOUNT_INTERNAL_H
#define RETRO_EVENTCOUNT_INTERNAL_H

/* The event count's spin calibration and timeout arithmetic, apart from the
 * process-wide state so that tests can run them with any inputs. */

#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The spin count from the two environment values (NULL when unset) and the
 * number of online processors, calibrating when needed. */
uint32_t ec_linux_spin_compute(const char *spin_us_env, const char *spin_env, long online);

/* A relative futex timeout of us microseconds, clamped to INT_MAX seconds. */
void ec_linux_split_timeout(uint64_t us, struct timespec *out);

#ifdef __cplusplus
}
#endif

#endif
