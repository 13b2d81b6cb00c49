/* Fast and slow cores from sysfs, core counting and preferring fast cores.
 * Missing or unreadable files only reduce what is known: the hybrid core lists
 * give way to capacities, then to maximum frequencies, then to no fast class. */
#define _GNU_SOURCE
#include <rthreads/rthreads.h>

#include "platform/rthreads/rthreads_internal.h"

#include <sched.h>
#include <stdio.h>
#include <string.h>

/* Reads a decimal number, saturating instead of overflowing. */
static uint32_t rthreads_parse_decimal(const char **p)
{
	uint32_t v = 0;
	while (**p >= '0' && **p <= '9')
	{
		uint32_t d = (uint32_t)(*(*p)++ - '0');
		/* The limit is tested before multiplying. With v = 429496729, a digit of 5 still gives
		   UINT32_MAX exactly, while a 6 lowers the quotient to 429496728 and saturates. Once
		   saturated, v stays there for further digits. */
		v = v > (UINT32_MAX - d) / 10 ? UINT32_MAX : v * 10 + d;
	}
	return v;
}

/* Marks the CPUs of a list such as "0-3,8" with 1. Existing marks in cls are kept, so callers
   clear the array first. The result is false both for a missing file and for one that names no
   usable CPU. */
bool rthreads_read_cpu_list(const char *path, uint8_t cls[RTHREADS_CLASS_CPUS])
{
	char line[513];
	const char *p = line;
	bool stored = false;
	FILE *f = fopen(path, "r");
	if (!f)
		return false;
	/* An empty file leaves the buffer unwritten, so it is made an empty string before the scan. */
	if (!fgets(line, sizeof(line), f))
		line[0] = '\0';
	fclose(f);
	while (*p)
	{
		uint32_t a, b;
		if (*p < '0' || *p > '9')
		{
			++p;
			continue;
		}
		a = b = rthreads_parse_decimal(&p);
		if (*p == '-')
		{
			++p;
			b = rthreads_parse_decimal(&p);
		}
		/* A reversed range, or one starting past the table, is skipped. One that only ends past it
		   is cut, which keeps the memset inside cls. */
		if (b < a || a >= RTHREADS_CLASS_CPUS)
			continue;
		if (b >= RTHREADS_CLASS_CPUS)
			b = RTHREADS_CLASS_CPUS - 1;
		memset(cls + a, 1, b - a + 1);
		stored = true;
	}
	return stored;
}

/* One unsigned value from cpu_root/cpu<i>/<attr>; 0 when missing. */
static uint32_t rthreads_read_cpu_value(const char *cpu_root, unsigned cpu, const char *attr)
{
	char path[512];
	unsigned long v = 0;
	FILE *f;
	snprintf(path, sizeof(path), "%s/cpu%u/%s", cpu_root, cpu, attr);
	f = fopen(path, "r");
	if (!f)
		return 0;
	if (fscanf(f, "%lu", &v) != 1)
		v = 0;
	fclose(f);
	return (uint32_t)v;
}

/* A CPU is fast when its value reaches percent of the highest one: with a maximum of 1024 and 70
   percent, 717 qualifies and 716 does not. Returns one past the last CPU that has a value, or 0
   when none has. */
uint32_t rthreads_class_by_value(const char *cpu_root, const char *attr, uint32_t percent,
	uint8_t cls[RTHREADS_CLASS_CPUS])
{
	uint32_t values[RTHREADS_CLASS_CPUS], max = 0, n = 0;
	for (unsigned i = 0; i < RTHREADS_CLASS_CPUS; ++i)
	{
		values[i] = rthreads_read_cpu_value(cpu_root, i, attr);
		if (values[i])
		{
			n = i + 1;
			if (values[i] > max)
				max = values[i];
		}
	}
	for (unsigned i = 0; i < RTHREADS_CLASS_CPUS; ++i)
		cls[i] = values[i] && values[i] * 100u >= percent * max;
	return n;
}

static uint32_t rthreads_highest_listed(const uint8_t cls[RTHREADS_CLASS_CPUS])
{
	uint32_t n = 0;
	for (unsigned i = 0; i < RTHREADS_CLASS_CPUS; ++i)
		if (cls[i])
			n = i + 1;
	return n;
}

/* Returns how many leading entries of cls are meaningful, slow CPUs included, or 0 when nothing is
   known. Both hybrid lists must be usable for them to count. */
uint32_t rthreads_read_class(const char *cpu_root, uint8_t cls[RTHREADS_CLASS_CPUS])
{
	char core[512], atom[512];
	uint8_t atoms[RTHREADS_CLASS_CPUS];
	uint32_t n;
	memset(cls, 0, RTHREADS_CLASS_CPUS);
	memset(atoms, 0, sizeof(atoms));
	/* From a root of /sys/devices/system/cpu this leads to /sys/devices/cpu_core/cpus. */
	snprintf(core, sizeof(core), "%s/../../cpu_core/cpus", cpu_root);
	snprintf(atom, sizeof(atom), "%s/../../cpu_atom/cpus", cpu_root);
	if (rthreads_read_cpu_list(core, cls) && rthreads_read_cpu_list(atom, atoms))
	{
		uint32_t a = rthreads_highest_listed(cls), b = rthreads_highest_listed(atoms);
		return a > b ? a : b;
	}
	/* The core list may already have left marks when the atom list failed, so start again from
	   zero. */
	memset(cls, 0, RTHREADS_CLASS_CPUS);
	n = rthreads_class_by_value(cpu_root, "cpu_capacity", 70, cls);
	if (!n)
		n = rthreads_class_by_value(cpu_root, "cpufreq/cpuinfo_max_freq", 85, cls);
	return n;
}

static bool rthreads_set_has(const uint32_t set[4], unsigned cpu)
{
	/* CPU 37 is bit 5 of word 1. The range test comes first because it guards the index. */
	return cpu < 128 && (set[cpu / 32] >> (cpu % 32)) & 1u;
}

bool rthreads_read_fast_class(const char *cpu_root, uint32_t fast[4])
{
	uint8_t cls[RTHREADS_CLASS_CPUS];
	uint8_t top = 0;
	uint32_t n = rthreads_read_class(cpu_root, cls);
	memset(fast, 0, 4 * sizeof(uint32_t));
	if (!n)
		return false;
	for (unsigned i = 0; i < n; ++i)
		if (cls[i] > top)
			top = cls[i];
	for (unsigned i = 0; i < n && i < 128; ++i)
		if (cls[i] == top)
			fast[i / 32] |= 1u << (i % 32);
	return true;
}

/* Counts physical cores, not logical CPUs: thread siblings form one group, which is fast if an
   allowed member is fast. Without class information each group counts as fast. */
bool rthreads_core_topology_at(const char *cpu_root, const uint32_t allowed[4],
	unsigned *fast, unsigned *slow)
{
	uint32_t fast_set[4];
	uint8_t seen[RTHREADS_CLASS_CPUS];
	bool known = rthreads_read_fast_class(cpu_root, fast_set);
	*fast = *slow = 0;
	memset(seen, 0, sizeof(seen));
	for (unsigned i = 0; i < 128; ++i)
	{
		char path[512];
		uint8_t siblings[RTHREADS_CLASS_CPUS];
		bool group_fast = false;
		if (!rthreads_set_has(allowed, i) || seen[i])
			continue;
		memset(siblings, 0, sizeof(siblings));
		snprintf(path, sizeof(path), "%s/cpu%u/topology/thread_siblings_list", cpu_root, i);
		/* Without a sibling list the CPU counts as a core of its own. */
		if (!rthreads_read_cpu_list(path, siblings))
			siblings[i] = 1;
		for (unsigned s = 0; s < RTHREADS_CLASS_CPUS; ++s)
		{
			if (!siblings[s])
				continue;
			/* If CPUs 0 and 4 are siblings, visiting 0 marks both, and the outer loop then passes
			   over 4. */
			seen[s] = 1;
			if (rthreads_set_has(allowed, s) && (!known || rthreads_set_has(fast_set, s)))
				group_fast = true;
		}
		if (group_fast)
			++*fast;
		else
			++*slow;
	}
	return *fast + *slow > 0;
}

/* The calling thread's allowed CPUs below 128. */
static bool rthreads_allowed(uint32_t allowed[4])
{
	memset(allowed, 0, 4 * sizeof(uint32_t));
	return sched_getaffinity(0, 4 * sizeof(uint32_t), (cpu_set_t *)allowed) == 0;
}

bool sthread_get_core_topology(unsigned *fast, unsigned *slow)
{
	uint32_t allowed[4];
	unsigned f, s;
	if (!rthreads_allowed(allowed))
		return false;
	rthreads_core_topology_at(RTHREADS_SYSFS_CPU, allowed, &f, &s);
	if (fast)
		*fast = f;
	if (slow)
		*slow = s;
	return f + s > 0;
}

/* Returns 1 only when the allowed CPUs include both fast and slow ones; otherwise a narrower mask
   would change nothing or be empty. It avoids 0, which sthread_prefer_fast_cores reads as not yet
   computed. */
int rthreads_fast_state_at(const char *cpu_root, const uint32_t allowed[4], uint32_t mask[4])
{
	uint32_t fast[4];
	bool any_fast = false, any_slow = false;
	memset(mask, 0, 4 * sizeof(uint32_t));
	if (!rthreads_read_fast_class(cpu_root, fast))
		return -1;
	for (unsigned w = 0; w < 4; ++w)
	{
		mask[w] = allowed[w] & fast[w];
		any_fast |= mask[w] != 0;
		any_slow |= (allowed[w] & ~fast[w]) != 0;
	}
	return any_fast && any_slow ? 1 : -1;
}

/* Computed once per process. Concurrent first calls compute the same result;
 * the mask words are stored before the state is published. */
static retro_atomic_i32 rthreads_fast_state;
static retro_atomic_u32 rthreads_fast_mask[4];

/* Restricts the calling thread to the fast cores. The mask derives from the affinity of the thread
   that computed it and is reused for later callers. */
bool sthread_prefer_fast_cores(void)
{
	uint32_t mask[4];
	int state = atomic_load_explicit(&rthreads_fast_state, memory_order_acquire);
	if (state == 0)
	{
		uint32_t allowed[4];
		state = rthreads_allowed(allowed)
			? rthreads_fast_state_at(RTHREADS_SYSFS_CPU, allowed, mask) : -1;
		/* The mask is still unset if the affinity query failed, so it is cleared before being
		   stored. */
		if (state != 1)
			memset(mask, 0, sizeof(mask));
		for (unsigned w = 0; w < 4; ++w)
			atomic_store_explicit(&rthreads_fast_mask[w], mask[w], memory_order_relaxed);
		/* This release pairs with the acquire load above: a thread that sees a nonzero state also
		   sees the mask words. */
		atomic_store_explicit(&rthreads_fast_state, state, memory_order_release);
	}
	if (state != 1)
		return false;
	for (unsigned w = 0; w < 4; ++w)
		mask[w] = atomic_load_explicit(&rthreads_fast_mask[w], memory_order_relaxed);
	return sched_setaffinity(0, sizeof(mask), (cpu_set_t *)mask) == 0;
}
