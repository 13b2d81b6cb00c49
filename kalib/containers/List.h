// kaList: the growable array of owned sequences. Growth is linear, in steps of the
// granularity (16 unless the owner sets another); elements move between arrays by
// assignment, one at a time, so types with owned storage copy correctly.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "kalib/Str.h"

// The default order of Sort: the difference of the two elements.
template <class type>
inline int kaListSortCompare(const type *a, const type *b) {
	return int(*a - *b);
}

// Strings (through pointers, as the string-list sort uses them) sort ignoring ASCII case.
template <>
inline int kaListSortCompare<kaStr *>(kaStr *const *a, kaStr *const *b) {
	return kaStr::Icmp(**a, **b);
}

template <class type>
class kaList {
public:
	typedef int cmp_t(const type *, const type *);

	kaList() : num(0), size(0), granularity(16), list(nullptr) {}
	kaList(const kaList &other) : num(0), size(0), granularity(16), list(nullptr) { *this = other; }
	~kaList() { Clear(); }

	// Releases the array; the granularity is kept.
	void Clear() {
		delete[] list;
		list = nullptr;
		num = 0;
		size = 0;
	}
	int Num() const { return num; }
	// Elements allocated, in use or not.
	int NumAllocated() const { return size; }
	int GetGranularity() const { return granularity; }
	// Bytes of the array (not of what its elements point to).
	int Allocated() const { return size * int(sizeof(type)); }

	type *Ptr() { return list; }
	const type *Ptr() const { return list; }

	type &operator[](int index) {
		assert(index >= 0);
		assert(index < num);
		return list[index];
	}
	const type &operator[](int index) const {
		assert(index >= 0);
		assert(index < num);
		return list[index];
	}

	kaList &operator=(const kaList &other);

	void SetGranularity(int newgranularity);
	void Resize(int newsize);
	void Resize(int newsize, int newgranularity);
	void SetNum(int newnum, bool resize = true);
	// Sets the count to newSize, growing the array to a multiple of the granularity.
	void AssureSize(int newSize);
	// The same, with every newly allocated element set to initValue.
	void AssureSize(int newSize, const type &initValue);

	// Appends the next array element as it stands and returns it.
	type &Alloc();
	int Append(const type &obj);
	// Inserts at index, clamped to 0..Num(); returns the index used.
	int Insert(const type &obj, int index = 0);
	int AddUnique(const type &obj);
	int FindIndex(const type &obj) const;
	// Removes the element and keeps the order of the rest.
	bool RemoveIndex(int index);
	bool Remove(const type &obj);
	// For lists of pointers: deletes the pointed-to objects and nulls the slots.
	void DeleteContents(bool clear);
	void Sort(cmp_t *compare = &kaListSortCompare<type>);
	void Swap(kaList &other);

private:
	int num;
	int size;
	int granularity;
	type *list;

	// The growth step of Append, Insert and AddUnique.
	void Grow();
	// A new array of newsize elements holding the first ones of the old.
	void Reallocate(int newsize);
	bool Holds(const type *obj) const {
		uintptr_t p = uintptr_t(obj);
		return list && p >= uintptr_t(list) && p < uintptr_t(list + size);
	}

	static cmp_t *&SortFunction() {
		static thread_local cmp_t *compare = nullptr;
		return compare;
	}
	static int SortTrampoline(const void *a, const void *b) {
		return SortFunction()((const type *)a, (const type *)b);
	}
	static int SortPointerTrampoline(const void *a, const void *b) {
		return SortFunction()(*(type *const *)a, *(type *const *)b);
	}
};

// The list of strings.
typedef kaList<kaStr> kaStrList;

template <class type>
kaList<type> &kaList<type>::operator=(const kaList &other) {
	if (&other == this) {
		return *this;
	}
	Clear();
	num = other.num;
	size = other.size;
	granularity = other.granularity;
	if (size) {
		list = new type[size];
		for (int i = 0; i < num; i++) {
			list[i] = other.list[i];
		}
	}
	return *this;
}

template <class type>
void kaList<type>::Reallocate(int newsize) {
	type *old = list;
	size = newsize;
	if (size < num) {
		num = size;
	}
	list = new type[size];
	for (int i = 0; i < num; i++) {
		list[i] = old[i];
	}
	delete[] old;
}

template <class type>
void kaList<type>::Resize(int newsize) {
	assert(newsize >= 0);
	if (newsize == 0) {
		Clear();
	} else if (newsize != size) {
		Reallocate(newsize);
	}
}

template <class type>
void kaList<type>::Resize(int newsize, int newgranularity) {
	assert(newsize >= 0);
	assert(newgranularity > 0);
	granularity = newgranularity;
	if (newsize == 0) {
		Clear();
	} else {
		Reallocate(newsize);
	}
}

template <class type>
void kaList<type>::SetGranularity(int newgranularity) {
	assert(newgranularity > 0);
	granularity = newgranularity;
	if (list) {
		// the capacity follows the contents, rounded up to the new step
		int newsize = num + granularity - 1;
		newsize -= newsize % granularity;
		if (newsize != size) {
			Resize(newsize);
		}
	}
}

template <class type>
void kaList<type>::SetNum(int newnum, bool resize) {
	assert(newnum >= 0);
	if (resize || newnum > size) {
		Resize(newnum);
	}
	num = newnum;
}

template <class type>
void kaList<type>::AssureSize(int newSize) {
	assert(newSize >= 0);
	if (newSize > size) {
		if (granularity == 0) {
			granularity = 16;
		}
		int rounded = newSize + granularity - 1;
		rounded -= rounded % granularity;
		Resize(rounded);
	}
	num = newSize;
}

template <class type>
void kaList<type>::AssureSize(int newSize, const type &initValue) {
	assert(newSize >= 0);
	if (newSize > size) {
		// the value may live in the array that is about to be released
		type value = initValue;
		if (granularity == 0) {
			granularity = 16;
		}
		int rounded = newSize + granularity - 1;
		rounded -= rounded % granularity;
		int oldSize = size;
		num = size;
		Resize(rounded);
		for (int i = oldSize; i < rounded; i++) {
			list[i] = value;
		}
	}
	num = newSize;
}

template <class type>
void kaList<type>::Grow() {
	if (granularity == 0) {
		granularity = 16;
	}
	if (!list) {
		Resize(granularity);
	}
	if (num == size) {
		int newsize = size + granularity;
		Resize(newsize - newsize % granularity);
	}
}

template <class type>
type &kaList<type>::Alloc() {
	if (granularity == 0) {
		granularity = 16;
	}
	if (!list) {
		Resize(granularity);
	}
	if (num == size) {
		Resize(size + granularity);
	}
	return list[num++];
}

template <class type>
int kaList<type>::Append(const type &obj) {
	if (Holds(&obj)) {
		// an element of this list must outlive the release of the old array
		type copy = obj;
		return Append(copy);
	}
	Grow();
	list[num] = obj;
	return num++;
}

template <class type>
int kaList<type>::Insert(const type &obj, int index) {
	if (Holds(&obj)) {
		// growing or shifting would move the element being inserted
		type copy = obj;
		return Insert(copy, index);
	}
	Grow();
	if (index < 0) {
		index = 0;
	} else if (index > num) {
		index = num;
	}
	for (int i = num; i > index; i--) {
		list[i] = list[i - 1];
	}
	num++;
	list[index] = obj;
	return index;
}

template <class type>
int kaList<type>::AddUnique(const type &obj) {
	int index = FindIndex(obj);
	if (index < 0) {
		index = Append(obj);
	}
	return index;
}

template <class type>
int kaList<type>::FindIndex(const type &obj) const {
	for (int i = 0; i < num; i++) {
		if (list[i] == obj) {
			return i;
		}
	}
	return -1;
}

template <class type>
bool kaList<type>::RemoveIndex(int index) {
	assert(list != nullptr);
	assert(index >= 0);
	assert(index < num);
	num--;
	for (int i = index; i < num; i++) {
		list[i] = list[i + 1];
	}
	return true;
}

template <class type>
bool kaList<type>::Remove(const type &obj) {
	int index = FindIndex(obj);
	if (index >= 0) {
		return RemoveIndex(index);
	}
	return false;
}

template <class type>
void kaList<type>::DeleteContents(bool clear) {
	for (int i = 0; i < num; i++) {
		delete list[i];
		list[i] = nullptr;
	}
	if (clear) {
		Clear();
	} else {
		for (int i = 0; i < size; i++) {
			list[i] = nullptr;
		}
	}
}

template <class type>
void kaList<type>::Sort(cmp_t *compare) {
	if (!list) {
		return;
	}
	cmp_t *saved = SortFunction();
	SortFunction() = compare;
	if (std::is_trivially_copyable<type>::value) {
		qsort(list, size_t(num), sizeof(type), &SortTrampoline);
	} else {
		// qsort moves raw bytes, which breaks elements that point into themselves:
		// sort pointers and assign the elements into a new array in that order
		type **order = new type *[num];
		for (int i = 0; i < num; i++) {
			order[i] = &list[i];
		}
		qsort(order, size_t(num), sizeof(type *), &SortPointerTrampoline);
		type *sorted = new type[size];
		for (int i = 0; i < num; i++) {
			sorted[i] = *order[i];
		}
		delete[] order;
		delete[] list;
		list = sorted;
	}
	SortFunction() = saved;
}

// Strings sort ignoring ASCII case, whatever order was asked for.
template <>
inline void kaList<kaStr>::Sort(cmp_t *) {
	if (num == 0) {
		return;
	}
	kaList<kaStr *> pointers;
	pointers.SetNum(num);
	for (int i = 0; i < num; i++) {
		pointers[i] = &list[i];
	}
	pointers.Sort();
	kaList<kaStr> sorted;
	sorted.SetNum(num);
	sorted.SetGranularity(granularity);
	for (int i = 0; i < num; i++) {
		sorted[i] = *pointers[i];
	}
	Swap(sorted);
}

template <class type>
void kaList<type>::Swap(kaList &other) {
	int n = num, s = size, g = granularity;
	type *l = list;
	num = other.num;
	size = other.size;
	granularity = other.granularity;
	list = other.list;
	other.num = n;
	other.size = s;
	other.granularity = g;
	other.list = l;
}
