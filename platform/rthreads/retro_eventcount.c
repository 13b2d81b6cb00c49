/* Event count on a futex.
 *
 * The waiter registers before it reads its ticket, and the notifier moves the
 * sequence on before it reads the waiter count; both are sequentially
 * consistent, so a notify after a prepare either changes the sequence the
 * commit compares against or sees the waiter and wakes it. */
#define _GNU_SOURCE
#include <rthreads/retro_eventcount.h>
#include <rthreads/rthreads.h>

#include "platform/rthreads/eventcount_internal.h"
#include "platform/rthreads/rthreads_internal.h"

#include <errno.h>
#include <limits.h>
#include <linux/futex.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define EC_SPIN_MAX 8192u
#define EC_DEFAULT_TARGET_US 3u
#define EC_CALIBRATION_HINTS 2048

enum { EC_ENV_OK, EC_ENV_INVALID, EC_ENV_OVERFLOW };

static retro_atomic_u32 ec_linux_spin;
static retro_atomic_u32 ec_linux_spin_state; /* 0 not started, 1 calibrating, 2 done */

static int ec_is_space(char c)
{
	return c == ' ' || (c >= 9 && c <= 13);
}

/* An unsigned number in base 0 with white space around it and nothing else. */
static int ec_parse_env(const char *s, uint32_t *value)
{
	char *end;
	unsigned long v;
	int overflow;
	while (ec_is_space(*s))
		++s;
	if (*s == '-')
		return EC_ENV_INVALID;
	errno = 0;
	v = strtoul(s, &end, 0);
	overflow = errno == ERANGE;
	if (end == s)
		return EC_ENV_INVALID;
	while (ec_is_space(*end))
		++end;
	if (*end)
		return EC_ENV_INVALID;
	if (overflow)
		return EC_ENV_OVERFLOW;
	*value = v > UINT32_MAX ? UINT32_MAX : (uint32_t)v;
	return EC_ENV_OK;
}

/* Iterations of the spin hint that take about target_us, from the fastest of
 * three timed runs. */
static uint32_t ec_calibrate(uint32_t target_us)
{
	double best = 0.0, count;
	for (int run = 0; run < 3; ++run)
	{
		struct timespec a, b;
		double us;
		if (clock_gettime(CLOCK_MONOTONIC, &a) != 0)
			return 256;
		for (int i = 0; i < EC_CALIBRATION_HINTS; ++i)
			rthreads_cpu_relax();
		if (clock_gettime(CLOCK_MONOTONIC, &b) != 0)
			continue;
		us = (double)(b.tv_sec - a.tv_sec) * 1000000.0 + (double)(b.tv_nsec - a.tv_nsec) / 1000.0;
		if (us > 0.0 && (best == 0.0 || us < best))
			best = us;
	}
	if (best <= 0.0)
		return 256;
	count = (double)target_us * EC_CALIBRATION_HINTS / best;
	if (count < 32.0)
		return 32;
	if (count > (double)EC_SPIN_MAX)
		return EC_SPIN_MAX;
	return (uint32_t)count;
}

/* A variable's number clamped to the spin limit (the limit on overflow), or
 * fallback when the text is not a number. */
static uint32_t ec_env_clamped(const char *text, uint32_t fallback)
{
	uint32_t v;
	switch (ec_parse_env(text, &v))
	{
		case EC_ENV_OK:
			return v > EC_SPIN_MAX ? EC_SPIN_MAX : v;
		case EC_ENV_OVERFLOW:
			return EC_SPIN_MAX;
		default:
			return fallback;
	}
}

uint32_t ec_linux_spin_compute(const char *spin_us_env, const char *spin_env, long online)
{
	uint32_t count = 0;
	/* a set spin time calibrates whatever the processor count */
	if (spin_us_env)
	{
		uint32_t target = ec_env_clamped(spin_us_env, EC_DEFAULT_TARGET_US);
		if (target)
			count = ec_calibrate(target);
	}
	else if (online >= 2)
		count = ec_calibrate(EC_DEFAULT_TARGET_US);
	if (spin_env)
		count = ec_env_clamped(spin_env, count);
	return count;
}

static void ec_linux_spin_init(void)
{
	uint32_t expected = 0;
	if (atomic_load_explicit(&ec_linux_spin_state, memory_order_acquire) == 2)
		return;
	if (!atomic_compare_exchange_strong(&ec_linux_spin_state, &expected, 1))
	{
		while (atomic_load_explicit(&ec_linux_spin_state, memory_order_acquire) != 2)
			rthreads_cpu_relax();
		return;
	}
	atomic_store_explicit(&ec_linux_spin,
		ec_linux_spin_compute(getenv("RETRO_EVENTCOUNT_SPIN_US"), getenv("RETRO_EVENTCOUNT_SPIN"),
			sysconf(_SC_NPROCESSORS_ONLN)),
		memory_order_relaxed);
	atomic_store_explicit(&ec_linux_spin_state, 2, memory_order_release);
}

void ec_linux_split_timeout(uint64_t us, struct timespec *out)
{
	uint64_t sec = us / 1000000u;
	if (sec > INT_MAX)
	{
		out->tv_sec = INT_MAX;
		out->tv_nsec = 999999999L;
		return;
	}
	out->tv_sec = (time_t)sec;
	out->tv_nsec = (long)(us % 1000000u) * 1000L;
}

bool retro_eventcount_init(retro_eventcount *ec)
{
	if (!ec)
		return false;
	memset(ec, 0, sizeof(*ec));
	atomic_init(&ec->seq, 0);
	atomic_init(&ec->waiters, 0);
	return true;
}

bool retro_eventcount_init_lock_free(retro_eventcount *ec)
{
	return retro_eventcount_init(ec);
}

void retro_eventcount_free(retro_eventcount *ec)
{
	if (!ec)
		return;
	if (ec->cond)
		scond_free((scond_handle *)ec->cond);
	if (ec->lock)
		slock_free((slock_handle *)ec->lock);
	ec->cond = NULL;
	ec->lock = NULL;
}

void retro_eventcount_thread_cleanup(void)
{
}

void retro_eventcount_notify(retro_eventcount *ec)
{
	atomic_fetch_add_explicit(&ec->seq, 1, memory_order_seq_cst);
	if (atomic_load_explicit(&ec->waiters, memory_order_seq_cst))
		rthreads_futex(&ec->seq, FUTEX_WAKE, INT_MAX, NULL, 0);
}

uint32_t retro_eventcount_prepare_wait(retro_eventcount *ec)
{
	atomic_fetch_add_explicit(&ec->waiters, 1, memory_order_seq_cst);
	return atomic_load_explicit(&ec->seq, memory_order_seq_cst);
}

void retro_eventcount_cancel_wait(retro_eventcount *ec)
{
	atomic_fetch_sub_explicit(&ec->waiters, 1, memory_order_seq_cst);
}

static bool ec_changed(retro_eventcount *ec, uint32_t ticket)
{
	return atomic_load_explicit(&ec->seq, memory_order_acquire) != ticket;
}

void retro_eventcount_commit_wait(retro_eventcount *ec, uint32_t ticket)
{
	bool changed = false;
	ec_linux_spin_init();
	for (uint32_t i = 0; i < atomic_load_explicit(&ec_linux_spin, memory_order_relaxed); ++i)
	{
		if ((changed = ec_changed(ec, ticket)))
			break;
		rthreads_cpu_relax();
	}
	if (!changed && !ec_changed(ec, ticket))
		rthreads_futex(&ec->seq, FUTEX_WAIT, ticket, NULL, 0);
	retro_eventcount_cancel_wait(ec);
}

/* Unregisters and returns whether the sequence moved on. */
static int ec_finish(retro_eventcount *ec, uint32_t ticket)
{
	int changed = ec_changed(ec, ticket);
	retro_eventcount_cancel_wait(ec);
	return changed;
}

/* Sleeps for at most the relative timeout; 0 only when the sleep timed out. */
static int ec_sleep(retro_eventcount *ec, uint32_t ticket, uint64_t us)
{
	struct timespec rel;
	int woken = 1;
	ec_linux_split_timeout(us, &rel);
	if (rthreads_futex(&ec->seq, FUTEX_WAIT, ticket, &rel, 0) != 0 && errno == ETIMEDOUT)
		woken = 0;
	retro_eventcount_cancel_wait(ec);
	return woken;
}

/* Whole microseconds from start to now. */
static int64_t ec_elapsed_us(const struct timespec *start, const struct timespec *now)
{
	return (int64_t)(now->tv_sec - start->tv_sec) * 1000000
		+ ((int64_t)now->tv_nsec - start->tv_nsec) / 1000;
}

int retro_eventcount_commit_wait_timeout(retro_eventcount *ec, uint32_t ticket, int64_t timeout_us)
{
	struct timespec start, now;
	bool clock_stop = false;
	int64_t elapsed;
	if (timeout_us <= 0)
		return ec_finish(ec, ticket);
	if (clock_gettime(CLOCK_MONOTONIC, &start) != 0)
	{
		if (ec_changed(ec, ticket))
		{
			retro_eventcount_cancel_wait(ec);
			return 1;
		}
		return ec_sleep(ec, ticket, (uint64_t)timeout_us);
	}
	ec_linux_spin_init();
	for (uint32_t i = 0; i < atomic_load_explicit(&ec_linux_spin, memory_order_relaxed); ++i)
	{
		if (ec_changed(ec, ticket))
		{
			retro_eventcount_cancel_wait(ec);
			return 1;
		}
		if ((i & 31) == 0 && (clock_gettime(CLOCK_MONOTONIC, &now) != 0
				|| ec_elapsed_us(&start, &now) >= timeout_us))
		{
			clock_stop = true;
			break;
		}
		rthreads_cpu_relax();
	}
	if (!clock_stop && ec_changed(ec, ticket))
	{
		retro_eventcount_cancel_wait(ec);
		return 1;
	}
	if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
	{
		retro_eventcount_cancel_wait(ec);
		return 1;
	}
	elapsed = ec_elapsed_us(&start, &now);
	if (elapsed >= timeout_us)
		return ec_finish(ec, ticket);
	return ec_sleep(ec, ticket, (uint64_t)(timeout_us - elapsed));
}

uint32_t retro_eventcount_spin_iters(void)
{
	ec_linux_spin_init();
	return atomic_load_explicit(&ec_linux_spin, memory_order_relaxed);
}

const char *retro_eventcount_backend_name(void)
{
	return "futex";
}
