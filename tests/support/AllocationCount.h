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

void *operator new(size_t size) {
	allocationCount::allocations++;
	if (void *p = malloc(size ? size : 1)) {
		return p;
	}
	throw std::bad_alloc();
}
void *operator new[](size_t size) {
	return operator new(size);
}
void operator delete(void *p) noexcept {
	free(p);
}
void operator delete[](void *p) noexcept {
	free(p);
}
void operator delete(void *p, size_t) noexcept {
	free(p);
}
void operator delete[](void *p, size_t) noexcept {
	free(p);
}
