#ifndef FEATURES_CPU_H
#define FEATURES_CPU_H

/* What the processor can do, where to place work, and the monotonic clocks. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bits of the feature mask (32-bit Arm extensions; 0 on other processors). */
#define RETRO_SIMD_NEON   0x20u
#define RETRO_SIMD_AES    0x8000u
#define RETRO_SIMD_VFPV3  0x10000u
#define RETRO_SIMD_VFPV4  0x20000u
#define RETRO_SIMD_ASIMD  0x200000u
#define RETRO_SIMD_CRC32  0x2000000u
#define RETRO_SIMD_SHA512 0x4000000u
#define RETRO_SIMD_SHA1   0x8000000u
#define RETRO_SIMD_SHA2   0x10000000u

/* The feature mask, computed on the first call and cached for the process. The
 * thread that computes it on an Arm processor with NEON also switches its own
 * floating-point mode to flush-to-zero and default NaN, round to nearest, with
 * every exception trap off. */
uint64_t cpu_features_get(void);

/* Online processors, at least 1. */
unsigned cpu_features_get_core_amount(void);

/* Physical cores (groups of hardware threads). */
unsigned cpu_features_get_core_amount_physical(void);

/* Up to max CPU numbers the calling thread may use, best first: fast cores,
 * then larger last-level cache, higher maximum frequency, first threads of a
 * core before their siblings, lower number. Returns how many were written. */
unsigned cpu_features_get_processor_order(unsigned *out, unsigned max);

/* The processor's model name, newline included, cut to size - 1 characters; the
 * buffer is untouched when no name is found. */
void cpu_features_get_model_name(char *name, int size);

/* The monotonic clock in nanoseconds, and in microseconds rounded to the
 * nearest; 0 when the clock fails. */
int64_t cpu_features_get_perf_counter(void);
int64_t cpu_features_get_time_usec(void);

/* Sleeps until the deadline, in microseconds on the clock of
 * cpu_features_get_time_usec; a passed (or unusable) deadline returns at once.
 * Signals do not shorten the sleep. Returns 0. */
int retro_sleep_until_us(int64_t deadline_us);

#ifdef __cplusplus
}
#endif

#endif
