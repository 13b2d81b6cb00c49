// Makes the C library's allocations fail on demand, so that the null-return
// paths of the C families run: a program that includes this header (from
// exactly one source) links with
//     target_link_options(<test> PRIVATE -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc)
// and every malloc, calloc and realloc of the code linked into it (the static
// layers, not the shared C++ library) comes here first. Unarmed, they pass
// straight through; armed, the allocation numbered failAt (from 1) returns
// null and the others pass.
#pragma once

#include <cstddef>

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *p, size_t size);
}

namespace failAlloc {

inline bool armed = false;
inline int counted = 0;  // allocations since Arm
inline int failAt = 0;
inline bool failed = false;  // the numbered one was reached

inline bool Fails() {
	if (!armed) {
		return false;
	}
	if (++counted == failAt) {
		failed = true;
		return true;
	}
	return false;
}

inline void Arm(int n) {
	counted = 0;
	failAt = n;
	failed = false;
	armed = true;
}

inline void Disarm() {
	armed = false;
}

// Runs run() with the first allocation failing, then the second, and so on,
// until a run reaches none that fails; check(failed) follows each run, with
// whether an allocation failed in it. Returns the allocations of the last,
// whole run.
template <typename Run, typename Check>
int EachFailure(Run run, Check check, int limit = 10000) {
	for (int n = 1; n <= limit; n++) {
		Arm(n);
		run();
		Disarm();
		check(failed);
		if (!failed) {
			return counted;
		}
	}
	return -1;
}

}  // namespace failAlloc

extern "C" {
void *__wrap_malloc(size_t size) {
	return failAlloc::Fails() ? nullptr : __real_malloc(size);
}
void *__wrap_calloc(size_t count, size_t size) {
	return failAlloc::Fails() ? nullptr : __real_calloc(count, size);
}
void *__wrap_realloc(void *p, size_t size) {
	return failAlloc::Fails() ? nullptr : __real_realloc(p, size);
}
}
