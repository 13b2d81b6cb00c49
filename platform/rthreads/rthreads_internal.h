#ifndef RTHREADS_INTERNAL_H
#define RTHREADS_INTERNAL_H

/* Helpers shared by the thread layer, the event count and the CPU queries. The
 * sysfs readers take the CPU directory as an argument (normally
 * RTHREADS_SYSFS_CPU) so that tests can point them at a fixture tree. */

#include <stdbool.h>
#include <stdint.h>
#include <time.h>
#include <rthreads/retro_atomic.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RTHREADS_SYSFS_CPU "/sys/devices/system/cpu"
#define RTHREADS_CLASS_CPUS 256

/* Marks the CPUs of a sysfs list file ("0-3,6") in cls; true when at least one
 * range was stored. */
bool rthreads_read_cpu_list(const char *path, uint8_t cls[RTHREADS_CLASS_CPUS]);

/* Classes CPUs by a per-CPU value file under cpu_root (fast when within percent
 * of the largest); returns 1 + the highest CPU with a value, 0 when none. */
uint32_t rthreads_class_by_value(const char *cpu_root, const char *attr, uint32_t percent,
	uint8_t cls[RTHREADS_CLASS_CPUS]);

/* The fast class of every CPU: the hybrid core list, else the capacities at 70
 * percent, else the maximum frequencies at 85 percent. Returns how many CPUs the
 * class covers, 0 when nothing could be read. */
uint32_t rthreads_read_class(const char *cpu_root, uint8_t cls[RTHREADS_CLASS_CPUS]);

/* The fast CPUs below 128 as a 128-bit set; false when no class could be read. */
bool rthreads_read_fast_class(const char *cpu_root, uint32_t fast[4]);

/* Physical cores among the allowed CPUs, split into fast and slow. */
bool rthreads_core_topology_at(const char *cpu_root, const uint32_t allowed[4],
	unsigned *fast, unsigned *slow);

/* 1 and the allowed fast CPUs in mask when the allowed CPUs mix fast and slow
 * ones, -1 otherwise. */
int rthreads_fast_state_at(const char *cpu_root, const uint32_t allowed[4], uint32_t mask[4]);

/* A process-private futex operation on word. */
long rthreads_futex(retro_atomic_u32 *word, int op, uint32_t val,
	const struct timespec *timeout, uint32_t val3);

/* One processor spin-wait hint. */
void rthreads_cpu_relax(void);

#ifdef __cplusplus
}
#endif

#endif
