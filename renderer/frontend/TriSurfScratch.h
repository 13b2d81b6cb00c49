// Scratch arrays of the triangle-surface derivations: on the caller's stack
// below 1 MiB, from the 16-byte aligned heap above, released when the array
// goes out of scope (also when an error unwinds past it).
#pragma once

#include <alloca.h>

#include <cstddef>
#include <cstdint>

#include "kalib/Heap.h"

const size_t TRI_SCRATCH_STACK_LIMIT = 1 << 20;

// Declares `TriScratch<type> name` of count elements. alloca has to run in the
// frame that uses the array, and as a statement of its own, hence a macro.
#define TRI_SCRATCH(type, name, count) \
	void *name##Stack = uint64_t(count) * sizeof(type) < TRI_SCRATCH_STACK_LIMIT \
		? alloca(size_t(count) * sizeof(type) + 1) : nullptr; \
	TriScratch<type> name(count, name##Stack)

template <class type>
class TriScratch {
public:
	TriScratch(int count, void *stack) : heap(stack == nullptr) {
		data = static_cast<type *>(heap ? Mem_Alloc16(int(size_t(count) * sizeof(type))) : stack);
	}
	~TriScratch() {
		if (heap) {
			Mem_Free16(data);
		}
	}
	TriScratch(const TriScratch &) = delete;
	TriScratch &operator=(const TriScratch &) = delete;

	type &operator[](int i) { return data[i]; }
	type *Ptr() { return data; }

private:
	type *data;
	bool heap;
};
