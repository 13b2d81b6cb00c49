// The bytes the program holds from the C heap now, for tests that bound a
// long run's growth: the sanitizers' allocator keeps its own count, glibc's
// malloc its statistics. -1 where neither can be asked.
#pragma once

#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HEAP_IN_USE_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_IN_USE_SANITIZER 1
#endif

#if defined(HEAP_IN_USE_SANITIZER)
#include <cstddef>
// the sanitizers' runtime has it; not every compiler ships its header
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

inline int64_t HeapInUse() {
#if defined(HEAP_IN_USE_SANITIZER)
	return int64_t(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
	const struct mallinfo2 info = mallinfo2();
	return int64_t(info.uordblks + info.hblkhd);  // small blocks and mapped ones
#else
	return -1;
#endif
}
