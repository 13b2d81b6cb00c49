/* Threads, mutexes and a futex condition variable. */
#define _GNU_SOURCE
#include <rthreads/rthreads.h>

#include "platform/rthreads/rthreads_internal.h"

#include <errno.h>
#include <limits.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

/* Wraps pthread threads and mutexes in heap-allocated handles and builds a condition variable
   directly on the futex call. A new thread receives its function through a heap record that the
   trampoline frees, while the handle lives until join or detach frees it. A condition wait records
   the sequence, counts itself as a waiter, drops the lock and sleeps; a wake moves the sequence
   on, so a waiter not yet asleep does not miss it. The futex and spin-hint helpers also serve the
   event count. */
struct sthread_handle
{
	pthread_t id;
};

struct slock_handle
{
	pthread_mutex_t mutex;
};

struct scond_handle
{
	/* The kernel compares this word with the value a waiter read earlier and refuses to sleep when
	   they differ. */
	retro_atomic_u32 cond_seq;     /* the futex word */
	/* Lets a signal with nobody waiting return without a system call. */
	retro_atomic_i32 cond_waiters; /* threads inside a wait */
};

#if defined(__arm__)
/* With 4-byte pointers the thread handle is a 4-byte cell of the thread's id. */
RETRO_STATIC_ASSERT(sizeof(struct sthread_handle) == 4, "thread handle is 4 bytes");
RETRO_STATIC_ASSERT(sizeof(struct scond_handle) == 8, "condition record is 8 bytes");
#endif

typedef struct
{
	void (*fn)(void *);
	void *user;
} sthread_start;

long rthreads_futex(retro_atomic_u32 *word, int op, uint32_t val,
	const struct timespec *timeout, uint32_t val3)
{
	/* The private flag limits the word to threads of this process. The meaning of val depends on
	   op: the expected word for a wait, the number of threads to wake for a wake. The timeout is
	   relative for FUTEX_WAIT and absolute for FUTEX_WAIT_BITSET. Failure is -1 with errno set. */
	return syscall(SYS_futex, (uint32_t *)word, op | FUTEX_PRIVATE_FLAG, val, timeout, NULL, val3);
}

void rthreads_cpu_relax(void)
{
#if defined(__x86_64__) || defined(__i386__)
	__asm__ __volatile__("pause");
#elif defined(__arm__) || defined(__aarch64__)
	__asm__ __volatile__("yield");
#else
	/* With no known pause instruction, this emits only a barrier for the compiler. */
	atomic_signal_fence(memory_order_seq_cst);
#endif
}

static void *sthread_trampoline(void *arg)
{
	/* Copied and freed before the call, so the record does not leak if fn ends the thread without
	   returning. */
	sthread_start start = *(sthread_start *)arg;
	free(arg);
	start.fn(start.user);
	return NULL;
}

/* Creates the thread with the round-robin request and/or stack size; NULL
 * attributes when neither is asked for. */
static int sthread_spawn(pthread_t *id, sthread_start *start, int priority, size_t stack_size)
{
	pthread_attr_t attr;
	bool realtime = priority >= 1 && priority <= 100;
	int rc;
	if (!realtime && !stack_size)
		return pthread_create(id, NULL, sthread_trampoline, start);
	if (pthread_attr_init(&attr) != 0)
		return -1;
	rc = stack_size ? pthread_attr_setstacksize(&attr, stack_size) : 0;
	if (rc == 0 && realtime)
	{
		struct sched_param param;
		memset(&param, 0, sizeof(param));
		param.sched_priority = priority;
		/* a priority the system refuses (out of range, or no permission) falls
		 * back to the default scheduling rather than failing the thread */
		if (pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED) == 0
			&& pthread_attr_setschedpolicy(&attr, SCHED_RR) == 0
			&& pthread_attr_setschedparam(&attr, &param) == 0
			&& pthread_create(id, &attr, sthread_trampoline, start) == 0)
		{
			pthread_attr_destroy(&attr);
			return 0;
		}
		pthread_attr_destroy(&attr);
		/* The attributes are rebuilt to drop the refused scheduling while keeping the stack size.
		   The start record can be reused because no thread was created to free it. */
		if (pthread_attr_init(&attr) != 0)
			return -1;
		rc = stack_size ? pthread_attr_setstacksize(&attr, stack_size) : 0;
	}
	/* A stack size the library rejects is not dropped as a priority is: rc stays nonzero and
	   creation fails. */
	if (rc == 0)
		rc = pthread_create(id, &attr, sthread_trampoline, start);
	pthread_attr_destroy(&attr);
	return rc;
}

sthread_handle *sthread_create_ex(void (*fn)(void *), void *user, int priority, size_t stack_size)
{
	sthread_handle *thread = (sthread_handle *)malloc(sizeof(*thread));
	sthread_start *start = (sthread_start *)malloc(sizeof(*start));
	if (!thread || !start || !fn)
	{
		free(thread);
		free(start);
		return NULL;
	}
	start->fn = fn;
	start->user = user;
	if (sthread_spawn(&thread->id, start, priority, stack_size) != 0)
	{
		/* After a failed spawn no trampoline ran, so the start record still belongs to this
		   function. After success it belongs to the new thread and must not be touched here. */
		free(start);
		free(thread);
		return NULL;
	}
	return thread;
}

sthread_handle *sthread_create(void (*fn)(void *), void *user)
{
	return sthread_create_ex(fn, user, 0, 0);
}

sthread_handle *sthread_create_with_priority(void (*fn)(void *), void *user, int priority)
{
	return sthread_create_ex(fn, user, priority, 0);
}

sthread_handle *sthread_create_with_stack_size(void (*fn)(void *), void *user, size_t stack_size)
{
	return sthread_create_ex(fn, user, 0, stack_size);
}

void sthread_join(sthread_handle *thread)
{
	if (!thread)
		return;
	pthread_join(thread->id, NULL);
	/* The handle is gone after a join, so it must be neither joined again nor detached. */
	free(thread);
}

int sthread_detach(sthread_handle *thread)
{
	int rc;
	if (!thread)
		return 0;
	/* The handle is freed even when the detach fails, so the caller cannot retry with it. */
	rc = pthread_detach(thread->id);
	free(thread);
	return rc;
}

bool sthread_isself(sthread_handle *thread)
{
	return thread && pthread_equal(thread->id, pthread_self());
}

void sthread_yield(void)
{
	sched_yield();
}

uintptr_t sthread_get_thread_id(sthread_handle *thread)
{
	return thread ? (uintptr_t)thread->id : 0;
}

uintptr_t sthread_get_current_thread_id(void)
{
	return (uintptr_t)pthread_self();
}

bool sthread_is_main_thread(void)
{
	return false;
}

int sthread_setname(const char *name)
{
	char shortname[16];
	if (!name)
		return 0;
	/* Linux thread names hold 15 characters and a terminator, and strncpy adds no terminator when
	   the name fills the space. For example, "audio-mixer-thread" becomes "audio-mixer-thr". */
	strncpy(shortname, name, 15);
	shortname[15] = '\0';
	return prctl(PR_SET_NAME, shortname, 0, 0, 0) == 0 ? 0 : -1;
}

bool sthread_raise_current_priority(void)
{
	/* On Linux a nice value set by thread id applies to that thread alone. Lowering it usually
	   needs a privilege, so false is an ordinary result. */
	return setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), -16) == 0;
}

/* The 8-byte CPU set of a 64-bit mask; 0 means every configured CPU. False when
 * the mask stays empty. */
static bool sthread_mask_set(uint64_t mask, uint64_t *set)
{
	if (!mask)
	{
		long count = sysconf(_SC_NPROCESSORS_CONF);
		if (count < 1)
			return false;
		/* Four configured CPUs give mask 0xF. From 64 upwards all bits are set directly, since
		   shifting a 64-bit value by 64 is undefined. */
		mask = count >= 64 ? ~(uint64_t)0 : ((uint64_t)1 << count) - 1;
	}
	memset(set, 0, sizeof(*set));
	/* CPU_SET_S places each bit in the layout the system expects, whatever its word size, which a
	   plain copy of the mask would not guarantee. CPUs from 64 up cannot be chosen. */
	for (unsigned i = 0; i < 64; ++i)
		if (mask & ((uint64_t)1 << i))
			CPU_SET_S(i, sizeof(*set), (cpu_set_t *)set);
	return true;
}

bool sthread_set_affinity(sthread_handle *thread, uint64_t mask)
{
	uint64_t set;
	if (!thread || !sthread_mask_set(mask, &set))
		return false;
	return pthread_setaffinity_np(thread->id, sizeof(set), (cpu_set_t *)&set) == 0;
}

bool sthread_set_current_affinity(uint64_t mask)
{
	uint64_t set;
	if (!sthread_mask_set(mask, &set))
		return false;
	return sched_setaffinity(0, sizeof(set), (cpu_set_t *)&set) == 0;
}

void sthread_set_cancel_enable(int enable)
{
	(void)enable;
}

int sthread_cancel(void)
{
	return 0;
}

int sthread_priority_override_begin(void)
{
	return 0;
}

void sthread_priority_override_end(int token)
{
	(void)token;
}

slock_handle *slock_new(void)
{
	slock_handle *lock = (slock_handle *)calloc(1, sizeof(*lock));
	if (!lock)
		return NULL;
	if (pthread_mutex_init(&lock->mutex, NULL) != 0)
	{
		free(lock);
		return NULL;
	}
	return lock;
}

void slock_free(slock_handle *lock)
{
	if (!lock)
		return;
	pthread_mutex_destroy(&lock->mutex);
	free(lock);
}

void slock_lock(slock_handle *lock)
{
	if (lock)
		pthread_mutex_lock(&lock->mutex);
}

void slock_unlock(slock_handle *lock)
{
	if (lock)
		pthread_mutex_unlock(&lock->mutex);
}

bool slock_try_lock(slock_handle *lock)
{
	/* A null lock reports failure here, whereas lock and unlock ignore it. */
	return lock && pthread_mutex_trylock(&lock->mutex) == 0;
}

scond_handle *scond_new(void)
{
	scond_handle *cond = (scond_handle *)calloc(1, sizeof(*cond));
	if (!cond)
		return NULL;
	atomic_init(&cond->cond_seq, 0);
	atomic_init(&cond->cond_waiters, 0);
	return cond;
}

void scond_free(scond_handle *cond)
{
	/* No thread may still be inside a wait, even one already woken, because it lowers cond_waiters
	   after the futex call returns. */
	free(cond);
}

/* The waiter takes the sequence number and registers while it still holds the
 * lock, so a signal sent after the predicate changed under the lock either finds
 * it registered and moves the sequence on, or was sent before it looked. */
static long scond_wait_until(scond_handle *cond, slock_handle *lock, const struct timespec *deadline)
{
	uint32_t seq = atomic_load_explicit(&cond->cond_seq, memory_order_relaxed);
	long rc;
	atomic_fetch_add_explicit(&cond->cond_waiters, 1, memory_order_seq_cst);
	slock_unlock(lock);
	/* If a wake moves the sequence from 7 to 8 after the unlock, the kernel finds 8 instead of 7
	   and returns at once with EAGAIN. That and interruptions by signals also end the wait, so
	   callers must test their predicate again in a loop. */
	rc = rthreads_futex(&cond->cond_seq, FUTEX_WAIT_BITSET, seq, deadline, FUTEX_BITSET_MATCH_ANY);
	if (rc != 0)
		rc = errno;
	atomic_fetch_sub_explicit(&cond->cond_waiters, 1, memory_order_seq_cst);
	slock_lock(lock);
	return rc;
}

void scond_wait(scond_handle *cond, slock_handle *lock)
{
	scond_wait_until(cond, lock, NULL);
}

bool scond_wait_timeout(scond_handle *cond, slock_handle *lock, int64_t timeout_us)
{
	struct timespec deadline;
	/* Returns without releasing the lock, so a zero timeout gives other threads no chance to
	   change the predicate. */
	if (timeout_us <= 0)
		return false;
	clock_gettime(CLOCK_MONOTONIC, &deadline);
	deadline.tv_sec += (time_t)(timeout_us / 1000000);
	deadline.tv_nsec += (long)(timeout_us % 1000000) * 1000;
	/* Keeps the nanoseconds below one second, as the kernel requires. Adding 1500000 us to 10 s
	   and 700000000 ns gives 11 s and 1200000000 ns, which becomes 12 s and 200000000 ns. */
	if (deadline.tv_nsec >= 1000000000L)
	{
		deadline.tv_sec += 1;
		deadline.tv_nsec -= 1000000000L;
	}
	return scond_wait_until(cond, lock, &deadline) != ETIMEDOUT;
}

static int scond_wake(scond_handle *cond, int count)
{
	int32_t waiters = atomic_load_explicit(&cond->cond_waiters, memory_order_seq_cst);
	if (waiters <= 0)
		return waiters;
	/* The sequence must move before the wake, or a waiter between its unlock and its sleep would
	   miss both. The result counts only threads that were asleep, so it can be 0 although such a
	   waiter also returns. */
	atomic_fetch_add_explicit(&cond->cond_seq, 1, memory_order_seq_cst);
	return (int)rthreads_futex(&cond->cond_seq, FUTEX_WAKE, (uint32_t)count, NULL, 0);
}

int scond_signal(scond_handle *cond)
{
	return scond_wake(cond, 1);
}

int scond_broadcast(scond_handle *cond)
{
	scond_wake(cond, INT_MAX);
	return 0;
}
