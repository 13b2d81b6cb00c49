#ifndef RTHREADS_H
#define RTHREADS_H

/* Threads, locks and condition variables over POSIX threads and futexes, with
 * thread names, priorities, processor affinity and the fast/slow core split. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sthread_handle sthread_handle;
typedef struct slock_handle slock_handle;
typedef struct scond_handle scond_handle;

/* sthread_create_ex with priority 0 and the default stack. */
sthread_handle *sthread_create(void (*fn)(void *), void *user);
sthread_handle *sthread_create_with_priority(void (*fn)(void *), void *user, int priority);
sthread_handle *sthread_create_with_stack_size(void (*fn)(void *), void *user, size_t stack_size);

/* Starts fn(user) on a new thread. A priority from 1 to 100 asks for round-robin
 * real-time scheduling at that priority; when the system does not allow it the
 * thread starts with the default scheduling instead. Other priorities are
 * ignored; a stack size of 0 keeps the default. NULL when the thread cannot be
 * started. The thread is neither named nor pinned here. */
sthread_handle *sthread_create_ex(void (*fn)(void *), void *user, int priority, size_t stack_size);

/* Waits for the thread to end and frees the handle; NULL is ignored. */
void sthread_join(sthread_handle *thread);

/* Lets the thread run on unjoined and frees the handle; 0 on success and for NULL. */
int sthread_detach(sthread_handle *thread);

/* True when the handle is the calling thread. */
bool sthread_isself(sthread_handle *thread);

void sthread_yield(void);

/* Platform thread identifiers; 0 for a NULL handle. */
uintptr_t sthread_get_thread_id(sthread_handle *thread);
uintptr_t sthread_get_current_thread_id(void);

/* Always false: the core does not own the process's main thread. */
bool sthread_is_main_thread(void);

/* Names the calling thread from the first 15 characters; 0 on success or for
 * NULL, -1 on failure. */
int sthread_setname(const char *name);

/* Nice value -16 for the calling thread; true on success. */
bool sthread_raise_current_priority(void);

/* Pins a thread (or the calling thread) to the CPUs of a 64-bit mask, bit i =
 * CPU i; a mask of 0 means every configured CPU, also where the process was
 * started on fewer (the kernel still keeps the thread within its cpuset). True
 * on success. */
bool sthread_set_affinity(sthread_handle *thread, uint64_t mask);
bool sthread_set_current_affinity(uint64_t mask);

/* Counts the physical cores the calling thread may run on, split into fast and
 * slow ones; true when at least one core was counted. */
bool sthread_get_core_topology(unsigned *fast, unsigned *slow);

/* Pins the calling thread to the fast cores when its allowed CPUs mix fast and
 * slow ones; true when pinned. */
bool sthread_prefer_fast_cores(void);

/* Cancellation and priority overrides are not offered by this back end. */
void sthread_set_cancel_enable(int enable);
int sthread_cancel(void);
int sthread_priority_override_begin(void);
void sthread_priority_override_end(int token);

/* A mutex; NULL when it cannot be made. NULL locks are ignored throughout. */
slock_handle *slock_new(void);
void slock_free(slock_handle *lock);
void slock_lock(slock_handle *lock);
void slock_unlock(slock_handle *lock);
bool slock_try_lock(slock_handle *lock);

/* A condition variable on a futex. Test and change the predicate under the
 * lock and wait in a loop that re-tests it: a wait may end spuriously. */
scond_handle *scond_new(void);
void scond_free(scond_handle *cond);
void scond_wait(scond_handle *cond, slock_handle *lock);

/* Like scond_wait, for at most timeout_us microseconds; false when the time ran
 * out. A timeout of 0 or less returns false at once with the lock still held. */
bool scond_wait_timeout(scond_handle *cond, slock_handle *lock, int64_t timeout_us);

/* Wakes one waiter: the number woken, or the (non-positive) waiter count when
 * nobody waits. */
int scond_signal(scond_handle *cond);

/* Wakes every waiter; returns 0. */
int scond_broadcast(scond_handle *cond);

#ifdef __cplusplus
}
#endif

#endif
