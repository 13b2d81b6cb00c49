#ifndef RETRO_ATOMIC_H
#define RETRO_ATOMIC_H

/* Atomic 32-bit words for the records that callers embed and two threads share
 * (ring totals, event-count words). C code sees C11 atomics; C++ code that
 * includes the same record sees std::atomic of the same size and alignment, so
 * both languages agree on the layout and every access stays atomic. */

#include <stddef.h>
#include <stdint.h>

/* A compile-time check usable from both languages' headers. */
#ifdef __cplusplus
#define RETRO_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define RETRO_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#ifdef __cplusplus
#include <atomic>
typedef std::atomic<uint32_t> retro_atomic_u32;
typedef std::atomic<int32_t> retro_atomic_i32;
static_assert(sizeof(retro_atomic_u32) == 4 && alignof(retro_atomic_u32) == 4,
	"atomic words must keep the plain word's layout");
static_assert(sizeof(retro_atomic_i32) == 4 && alignof(retro_atomic_i32) == 4,
	"atomic words must keep the plain word's layout");
#else
#include <stdatomic.h>
typedef _Atomic uint32_t retro_atomic_u32;
typedef _Atomic int32_t retro_atomic_i32;
_Static_assert(sizeof(retro_atomic_u32) == 4 && _Alignof(retro_atomic_u32) == 4,
	"atomic words must keep the plain word's layout");
#endif

#endif
