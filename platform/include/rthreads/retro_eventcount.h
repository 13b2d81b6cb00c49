#ifndef RETRO_EVENTCOUNT_H
#define RETRO_EVENTCOUNT_H

/* An event count: a thread sleeps until another signals that a condition they
 * share (outside the event count) may have changed. No wake-up is lost, and a
 * signal with nobody waiting costs one atomic increment. A waiter spins briefly
 * (calibrated once per process; "RETRO_EVENTCOUNT_SPIN_US" sets the spin time,
 * "RETRO_EVENTCOUNT_SPIN" the iterations) and then sleeps on a futex.
 *
 * Waiter: ticket = prepare_wait; re-test the condition; if it holds,
 * cancel_wait, else commit_wait(ticket); after the commit, test again from the
 * start. Notifier: make the condition true first, then notify. */

#include <stdbool.h>
#include <stdint.h>
#include <rthreads/retro_atomic.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct retro_eventcount
{
	void *lock;              /* an slock_handle; NULL in the futex back end */
	void *cond;              /* an scond_handle; NULL in the futex back end */
	uint32_t reserved;
	retro_atomic_u32 seq;    /* incremented by every notify; the futex word */
	retro_atomic_u32 waiters; /* threads between prepare_wait and cancel/commit */
} retro_eventcount;

#if defined(__arm__)
/* With 4-byte pointers every word sits at its published offset. */
RETRO_STATIC_ASSERT(sizeof(retro_eventcount) == 20, "event count record is 20 bytes");
RETRO_STATIC_ASSERT(offsetof(retro_eventcount, seq) == 12 && offsetof(retro_eventcount, waiters) == 16,
	"futex word at 12, waiter count at 16");
#endif

/* Zeroes the record; false for NULL. */
bool retro_eventcount_init(retro_eventcount *ec);
bool retro_eventcount_init_lock_free(retro_eventcount *ec);

/* Frees an attached condition and lock; NULL is ignored. */
void retro_eventcount_free(retro_eventcount *ec);

/* Nothing to release per thread in this back end. */
void retro_eventcount_thread_cleanup(void);

/* Signals: moves the sequence on and wakes every sleeping waiter. */
void retro_eventcount_notify(retro_eventcount *ec);

/* Registers the caller as a waiter; returns its ticket. */
uint32_t retro_eventcount_prepare_wait(retro_eventcount *ec);

/* Unregisters a waiter that decided not to sleep. */
void retro_eventcount_cancel_wait(retro_eventcount *ec);

/* Spins, then sleeps until the sequence differs from the ticket (or a spurious
 * wake-up); always unregisters. */
void retro_eventcount_commit_wait(retro_eventcount *ec, uint32_t ticket);

/* As commit_wait, for at most timeout_us microseconds: 1 when signalled or
 * woken, 0 when the time ran out. */
int retro_eventcount_commit_wait_timeout(retro_eventcount *ec, uint32_t ticket, int64_t timeout_us);

/* The spin iterations a waiter makes before sleeping; the same all process long. */
uint32_t retro_eventcount_spin_iters(void);

/* "futex". */
const char *retro_eventcount_backend_name(void);

#ifdef __cplusplus
}
#endif

#endif
