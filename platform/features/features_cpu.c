/* Processor features, counts, order and model name, and the monotonic clocks.
 * Missing files and failed parses count as an absent feature, a value of 0 or a
 * skipped CPU; nothing here reports an error. */
#define _GNU_SOURCE
#include <features/features_cpu.h>

#include "platform/features/features_cpu_internal.h"
#include "platform/rthreads/rthreads_internal.h"

#include <compat/strl.h>
#include <rthreads/retro_atomic.h>

#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#if defined(__arm__)
#include <sys/auxv.h>
#endif

#define CPUINFO_PATH "/proc/cpuinfo"
#define AUXV_AT_HWCAP 16u
#define AUXV_AT_HWCAP2 26u

/* Names tested in order, with the hardware-capability word (1 or 2, 0 for the
 * cpuinfo line only) and bit that answer for them on 32-bit Arm. */
static const struct
{
	const char *name;
	unsigned hwcap_word;
	uint32_t hwcap_bit;
	uint64_t feature;
} cpu_feature_names[] = {
	{"neon", 1, 0x1000u, RETRO_SIMD_NEON},
	{"vfpv3", 1, 0x2000u, RETRO_SIMD_VFPV3},
	{"vfpv4", 1, 0x10000u, RETRO_SIMD_VFPV4},
	{"aes", 2, 0x1u, RETRO_SIMD_AES},
	{"crc32", 2, 0x10u, RETRO_SIMD_CRC32},
	{"sha512", 0, 0, RETRO_SIMD_SHA512},
	{"sha1", 2, 0x4u, RETRO_SIMD_SHA1},
	{"sha2", 2, 0x8u, RETRO_SIMD_SHA2},
	{"asimd", 0, 0, RETRO_SIMD_ASIMD | RETRO_SIMD_NEON},
};

bool cpu_features_cpuinfo_has(const char *cpuinfo_path, const char *name)
{
	static const char prefix[] = "Features\t: ";
	char line[1024];
	size_t len = strlen(name);
	bool found = false;
	FILE *f = fopen(cpuinfo_path, "r");
	if (!f)
		return false;
	while (fgets(line, sizeof(line), f))
	{
		const char *p;
		if (strncmp(line, prefix, sizeof(prefix) - 1) != 0)
			continue;
		/* a name counts at the start of the list or after a space, up to a space,
		 * a newline or the end */
		for (p = line + sizeof(prefix) - 1; (p = strstr(p, name)) != NULL; p += len)
		{
			char after = p[len];
			if ((p == line + sizeof(prefix) - 1 || p[-1] == ' ')
				&& (after == '\0' || after == '\n' || after == ' '))
			{
				found = true;
				break;
			}
		}
		break;
	}
	fclose(f);
	return found;
}

static uint32_t cpu_le32(const unsigned char *b)
{
	return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

bool cpu_features_auxv_read(const char *auxv_path, uint32_t type, uint32_t *value)
{
	unsigned char entry[8];
	bool found = false;
	FILE *f = fopen(auxv_path, "rb");
	if (!f)
		return false;
	while (fread(entry, 1, sizeof(entry), f) == sizeof(entry))
	{
		uint32_t t = cpu_le32(entry);
		if (t == 0)
			break;
		if (t == type)
		{
			*value = cpu_le32(entry + 4);
			found = true;
			break;
		}
	}
	fclose(f);
	return found;
}

/* A hardware-capability word: from the file when one is given, else from the
 * process (Arm builds). False when it cannot be read. */
static bool cpu_hwcap(const char *auxv_path, unsigned word, uint32_t *value)
{
	uint32_t type = word == 2 ? AUXV_AT_HWCAP2 : AUXV_AT_HWCAP;
	if (auxv_path)
		return cpu_features_auxv_read(auxv_path, type, value);
#if defined(__arm__)
	errno = 0;
	*value = (uint32_t)getauxval(type);
	return errno == 0;
#else
	(void)value;
	return false;
#endif
}

/* A readable capability bit answers definitely, a clear bit included; without
 * one the name is looked up in the cpuinfo "Features" line. */
static bool cpu_has_feature(const char *auxv_path, const char *cpuinfo_path, unsigned i)
{
	uint32_t caps;
	if (cpu_feature_names[i].hwcap_word && cpu_hwcap(auxv_path, cpu_feature_names[i].hwcap_word, &caps))
		return (caps & cpu_feature_names[i].hwcap_bit) != 0;
	return cpu_features_cpuinfo_has(cpuinfo_path, cpu_feature_names[i].name);
}

uint64_t cpu_features_detect(const char *auxv_path, const char *cpuinfo_path)
{
	uint64_t mask = 0;
	for (unsigned i = 0; i < sizeof(cpu_feature_names) / sizeof(cpu_feature_names[0]); ++i)
		if (cpu_has_feature(auxv_path, cpuinfo_path, i))
			mask |= cpu_feature_names[i].feature;
	return mask;
}

#if defined(__arm__) && defined(__ARM_PCS_VFP)
/* Flush-to-zero and default NaN, round to nearest, no traps, no vector length
 * or stride, condition and cumulative flags cleared. */
static void cpu_set_fast_float_mode(void)
{
	uint32_t fpscr;
	__asm__ __volatile__("vmrs %0, fpscr" : "=r"(fpscr));
	fpscr = (fpscr & 0x04086060u) | 0x03000000u;
	__asm__ __volatile__("vmsr fpscr, %0" : : "r"(fpscr));
}
#endif

uint64_t cpu_features_get(void)
{
	static retro_atomic_u32 cpu_features_claim;
	static retro_atomic_u32 cpu_features_ready;
	static uint64_t cpu_features_cache;
	uint64_t mask = 0;
	if (atomic_load_explicit(&cpu_features_ready, memory_order_acquire))
		return cpu_features_cache;
#if defined(__arm__)
	mask = cpu_features_detect(NULL, CPUINFO_PATH);
#if defined(__ARM_PCS_VFP)
	if (mask & (RETRO_SIMD_NEON | RETRO_SIMD_ASIMD))
		cpu_set_fast_float_mode();
#endif
#endif
	/* every thread that computed returns its own (equal) result; the first to
	 * finish publishes it */
	if (atomic_fetch_add_explicit(&cpu_features_claim, 1, memory_order_seq_cst) == 0)
	{
		cpu_features_cache = mask;
		atomic_store_explicit(&cpu_features_ready, 1, memory_order_release);
	}
	return mask;
}

unsigned cpu_features_get_core_amount(void)
{
	long n = sysconf(_SC_NPROCESSORS_ONLN);
	return n < 1 ? 1 : (unsigned)n;
}

/* The first number of a CPU's sibling list; false when unreadable. */
static bool cpu_first_sibling(const char *cpu_root, unsigned cpu, unsigned *first)
{
	char path[512], line[64];
	bool ok = false;
	FILE *f;
	snprintf(path, sizeof(path), "%s/cpu%u/topology/thread_siblings_list", cpu_root, cpu);
	f = fopen(path, "r");
	if (!f)
		return false;
	if (fgets(line, sizeof(line), f))
		ok = sscanf(line, "%u", first) == 1;
	fclose(f);
	return ok;
}

unsigned cpu_features_core_amount_physical_at(const char *cpu_root, long online)
{
	unsigned firsts[128], distinct = 0, readable = 0;
	unsigned n = online < 1 ? 1 : (unsigned)online;
	if (online > 128)
		return n;
	for (unsigned cpu = 0; cpu < 256 && readable < n; ++cpu)
	{
		unsigned first, k;
		if (!cpu_first_sibling(cpu_root, cpu, &first))
			continue;
		++readable;
		for (k = 0; k < distinct && firsts[k] != first; ++k)
			;
		if (k == distinct && distinct < 128)
			firsts[distinct++] = first;
	}
	return distinct ? distinct : n;
}

unsigned cpu_features_get_core_amount_physical(void)
{
	return cpu_features_core_amount_physical_at(RTHREADS_SYSFS_CPU, sysconf(_SC_NPROCESSORS_ONLN));
}

typedef struct
{
	uint32_t cls;
	uint32_t cache_kib;
	uint32_t max_khz;
	uint32_t cpu;
	uint32_t smt;
} cpu_proc_rank;

static int cpu_cmp_desc(uint32_t a, uint32_t b)
{
	return a < b ? 1 : a > b ? -1 : 0;
}

static int cpu_proc_rank_cmp(const void *pa, const void *pb)
{
	const cpu_proc_rank *a = (const cpu_proc_rank *)pa, *b = (const cpu_proc_rank *)pb;
	int c = cpu_cmp_desc(a->cls, b->cls);
	if (!c)
		c = cpu_cmp_desc(a->cache_kib, b->cache_kib);
	if (!c)
		c = cpu_cmp_desc(a->max_khz, b->max_khz);
	if (!c)
		c = -cpu_cmp_desc(a->smt, b->smt);
	if (!c)
		c = -cpu_cmp_desc(a->cpu, b->cpu);
	return c;
}

/* Last-level cache in KiB from "512K", "1M" or "2G"; 0 when missing. */
static uint32_t cpu_cache_kib(const char *cpu_root, unsigned cpu)
{
	char path[512];
	unsigned size = 0;
	char unit = 'K';
	FILE *f;
	snprintf(path, sizeof(path), "%s/cpu%u/cache/index3/size", cpu_root, cpu);
	f = fopen(path, "r");
	if (!f)
		return 0;
	if (fscanf(f, "%u%c", &size, &unit) < 1)
		size = 0;
	fclose(f);
	if (unit == 'G' || unit == 'g')
		size <<= 20;
	else if (unit == 'M' || unit == 'm')
		size <<= 10;
	return size;
}

static uint32_t cpu_max_khz(const char *cpu_root, unsigned cpu)
{
	char path[512];
	unsigned khz = 0;
	FILE *f;
	snprintf(path, sizeof(path), "%s/cpu%u/cpufreq/cpuinfo_max_freq", cpu_root, cpu);
	f = fopen(path, "r");
	if (!f)
		return 0;
	if (fscanf(f, "%u", &khz) != 1)
		khz = 0;
	fclose(f);
	return khz;
}

static bool cpu_allowed(const uint32_t allowed[8], unsigned cpu)
{
	return cpu < 256 && (allowed[cpu / 32] >> (cpu % 32)) & 1u;
}

/* Without any sibling list: the allowed CPUs in order, or simply 0, 1, 2, ... */
static unsigned cpu_order_fallback(const uint32_t allowed[8], long online, unsigned *out, unsigned max)
{
	unsigned written = 0;
	if (allowed)
	{
		for (unsigned cpu = 0; written < max && cpu < 256 && (cpu == 0 || (long)cpu < online); ++cpu)
			if (cpu_allowed(allowed, cpu))
				out[written++] = cpu;
		return written;
	}
	for (long n = online < 1 ? 1 : online; written < max && (long)written < n; ++written)
		out[written] = written;
	return written;
}

unsigned cpu_features_processor_order_at(const char *cpu_root, const uint32_t allowed[8],
	long online, unsigned *out, unsigned max)
{
	uint8_t cls[RTHREADS_CLASS_CPUS];
	uint32_t n = rthreads_read_class(cpu_root, cls);
	cpu_proc_rank *ranks;
	unsigned count = 0;
	if (!out || !max)
		return 0;
	ranks = (cpu_proc_rank *)malloc(1024 * sizeof(*ranks));
	if (!ranks)
		return 0;
	for (unsigned cpu = 0; cpu < 1024 && count < 1024; ++cpu)
	{
		unsigned first;
		if (!cpu_first_sibling(cpu_root, cpu, &first) || first == 0xFFFFFFFFu)
			continue;
		if (allowed && !cpu_allowed(allowed, cpu))
			continue;
		ranks[count].cls = cpu < n ? cls[cpu] : 0;
		ranks[count].cache_kib = cpu_cache_kib(cpu_root, cpu);
		ranks[count].max_khz = cpu_max_khz(cpu_root, cpu);
		ranks[count].cpu = cpu;
		ranks[count].smt = first != cpu;
		++count;
	}
	if (!count)
	{
		free(ranks);
		return cpu_order_fallback(allowed, online, out, max);
	}
	qsort(ranks, count, sizeof(*ranks), cpu_proc_rank_cmp);
	if (count > max)
		count = max;
	for (unsigned i = 0; i < count; ++i)
		out[i] = ranks[i].cpu;
	free(ranks);
	return count;
}

unsigned cpu_features_get_processor_order(unsigned *out, unsigned max)
{
	uint32_t allowed[8];
	memset(allowed, 0, sizeof(allowed));
	if (sched_getaffinity(0, sizeof(allowed), (cpu_set_t *)allowed) != 0)
		return cpu_features_processor_order_at(RTHREADS_SYSFS_CPU, NULL,
			sysconf(_SC_NPROCESSORS_ONLN), out, max);
	return cpu_features_processor_order_at(RTHREADS_SYSFS_CPU, allowed,
		sysconf(_SC_NPROCESSORS_ONLN), out, max);
}

void cpu_features_model_name_at(const char *cpuinfo_path, char *name, int size)
{
	char line[128];
	FILE *f;
	if (!name)
		return;
	f = fopen(cpuinfo_path, "r");
	if (!f)
		return;
	while (fgets(line, sizeof(line), f))
	{
		const char *value;
		if (strncmp(line, "model name", 10) != 0)
			continue;
		value = strstr(line + 10, ": ");
		if (value && size > 0)
			strlcpy_retro__(name, value + 2, (size_t)size);
		break;
	}
	fclose(f);
}

void cpu_features_get_model_name(char *name, int size)
{
	cpu_features_model_name_at(CPUINFO_PATH, name, size);
}

int64_t cpu_features_get_perf_counter(void)
{
	struct timespec ts;
	if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
		return 0;
	return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

int64_t cpu_features_round_usec(int64_t sec, long nsec)
{
	return sec * 1000000 + (nsec + 500) / 1000;
}

int64_t cpu_features_get_time_usec(void)
{
	struct timespec ts;
	if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
		return 0;
	return cpu_features_round_usec((int64_t)ts.tv_sec, ts.tv_nsec);
}

int retro_sleep_until_us(int64_t deadline_us)
{
	struct timespec ts;
	ts.tv_sec = (time_t)(deadline_us / 1000000);
	ts.tv_nsec = (long)(deadline_us % 1000000) * 1000;
	/* only an interruption is retried: a rejected deadline (a negative one gives
	 * a negative nanosecond part) counts as passed */
	while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, NULL) == EINTR)
		;
	return 0;
}
