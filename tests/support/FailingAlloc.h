// Makes allocations fail on demand, so that the paths that handle their
// failure run: a program that includes this header (from exactly one source)
// links through tavro_fail_allocations(<program>), and then
// - every malloc, calloc and realloc of the code linked into it (the static
//   layers, not the shared C++ library) comes here first: a failing one
//   returns null;
// - in a program that links the foundation library, every Mem_Alloc,
//   Mem_ClearedAlloc, Mem_Alloc16 and Mem_CopyString comes here first: a
//   failing one fails as the engine heap does when the C heap refuses it, with
//   common's FatalError "malloc failure for %i";
// - the test file system's reads fail too (support/FailureCount.h).
// Unarmed, everything passes straight through; failAlloc::EachFailure makes
// each point fail in turn.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "support/FailureCount.h"

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *p, size_t size);

void *__wrap_malloc(size_t size) {
	return failAlloc::Fails(failAlloc::C_HEAP) ? nullptr : __real_malloc(size);
}
void *__wrap_calloc(size_t count, size_t size) {
	return failAlloc::Fails(failAlloc::C_HEAP) ? nullptr : __real_calloc(count, size);
}
void *__wrap_realloc(void *p, size_t size) {
	return failAlloc::Fails(failAlloc::C_HEAP) ? nullptr : __real_realloc(p, size);
}
}

#if __has_include("kalib/Heap.h")
#include "kalib/Lib.h"
#include "kalib/services/Common.h"

namespace failAlloc {

// The engine heap's end when the C heap refuses a block.
[[noreturn]] inline void EngineHeapFails(int size) {
	if (kaLib::common) {
		kaLib::common->FatalError("malloc failure for %i", size);
	}
	abort();
}

}  // namespace failAlloc

// The linker's names of the engine heap's entries (the Itanium C++ ABI's, on
// every target of the build). A program without the foundation library has
// none of them; the weak references leave it linking.
extern "C" {
__attribute__((weak)) void *__real__Z9Mem_Alloci(int size);
__attribute__((weak)) void *__real__Z16Mem_ClearedAlloci(int size);
__attribute__((weak)) void *__real__Z11Mem_Alloc16i(int size);
__attribute__((weak)) char *__real__Z14Mem_CopyStringPKc(const char *in);

void *__wrap__Z9Mem_Alloci(int size) {
	if (size > 0 && failAlloc::Fails(failAlloc::ENGINE_HEAP)) {
		failAlloc::EngineHeapFails(size);
	}
	return __real__Z9Mem_Alloci(size);
}
void *__wrap__Z16Mem_ClearedAlloci(int size) {
	if (size > 0 && failAlloc::Fails(failAlloc::ENGINE_HEAP)) {
		failAlloc::EngineHeapFails(size);
	}
	return __real__Z16Mem_ClearedAlloci(size);
}
void *__wrap__Z11Mem_Alloc16i(int size) {
	if (size > 0 && failAlloc::Fails(failAlloc::ENGINE_HEAP)) {
		failAlloc::EngineHeapFails(size);
	}
	return __real__Z11Mem_Alloc16i(size);
}
char *__wrap__Z14Mem_CopyStringPKc(const char *in) {
	if (failAlloc::Fails(failAlloc::ENGINE_HEAP)) {
		failAlloc::EngineHeapFails(int(__builtin_strlen(in) + 1));
	}
	return __real__Z14Mem_CopyStringPKc(in);
}
}
#endif
