// Counts every operator new of the test program that includes this header, so a
// test can show that a hot path takes nothing from the heap. The replacement
// operators are defined here: include it from exactly one source of a program.
#pragma once

#include <cstdlib>
#include <new>

namespace allocationCount {
inline int allocations = 0;

// The allocations made by f.
template <class F>
int Count(F &&f) {
	const int before = allocations;
	f();
	return allocations - before;
}
}  // namespace allocationCount

// The replacements stay out of line: with either side inlined into a test, GCC sees
// malloc() or free() meet operator new or delete and warns of a mismatched pair,
// which it is not here.
#if defined(__GNUC__)
#define ALLOCATION_COUNT_OUT_OF_LINE __attribute__((noinline))
#else
#define ALLOCATION_COUNT_OUT_OF_LINE
#endif

ALLOCATION_COUNT_OUT_OF_LINE void *operator new(size_t size) {
	allocationCount::allocations++;
	if (void *p = malloc(size ? size : 1)) {
		return p;
	}
	throw std::bad_alloc();
}
ALLOCATION_COUNT_OUT_OF_LINE void *operator new[](size_t size) {
	return operator new(size);
}
ALLOCATION_COUNT_OUT_OF_LINE void operator delete(void *p) noexcept {
	free(p);
}
ALLOCATION_COUNT_OUT_OF_LINE void operator delete[](void *p) noexcept {
	free(p);
}
ALLOCATION_COUNT_OUT_OF_LINE void operator delete(void *p, size_t) noexcept {
	free(p);
}
ALLOCATION_COUNT_OUT_OF_LINE void operator delete[](void *p, size_t) noexcept {
	free(p);
}
