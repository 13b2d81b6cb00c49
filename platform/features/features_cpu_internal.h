#ifndef FEATURES_CPU_INTERNAL_H
#define FEATURES_CPU_INTERNAL_H

/* The readers behind the CPU queries with their sources as arguments, so that
 * tests can feed them fixture files on any build. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* True when name is a whole word of the first "Features" line of a cpuinfo file. */
bool cpu_features_cpuinfo_has(const char *cpuinfo_path, const char *name);

/* One entry of a 32-bit Arm auxiliary vector file (pairs of little-endian
 * 32-bit words up to the null entry); false when the type is absent. */
bool cpu_features_auxv_read(const char *auxv_path, uint32_t type, uint32_t *value);

/* The feature mask with the 32-bit Arm meanings of the hardware-capability
 * bits, taken from an auxiliary vector file (NULL: the running process's, on
 * Arm builds only) and a cpuinfo file. */
uint64_t cpu_features_detect(const char *auxv_path, const char *cpuinfo_path);

/* The processor order from a sysfs CPU directory. allowed is a 256-bit set, or
 * NULL when every CPU counts as allowed; online is the online processor count. */
unsigned cpu_features_processor_order_at(const char *cpu_root, const uint32_t allowed[8],
	long online, unsigned *out, unsigned max);

/* Physical cores from a sysfs CPU directory. */
unsigned cpu_features_core_amount_physical_at(const char *cpu_root, long online);

/* The model name from a cpuinfo file. */
void cpu_features_model_name_at(const char *cpuinfo_path, char *name, int size);

/* Microseconds of a clock reading, rounded to the nearest. */
int64_t cpu_features_round_usec(int64_t sec, long nsec);

#ifdef __cplusplus
}
#endif

#endif
