// kaStaticList: a list of at most `size` elements kept inside the object. The
// capacity never changes and nothing is allocated; every element is constructed
// with the list and destroyed with it.
#pragma once

#include <cassert>

template <class type, int size>
class kaStaticList {
public:
	kaStaticList() : num(0) {}

	int Num() const { return num; }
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

	// The caller keeps within the capacity.
	int Append(const type &obj) {
		assert(num < size);
		list[num] = obj;
		return num++;
	}
	// Elements are neither constructed nor cleared.
	void SetNum(int newnum) {
		assert(newnum >= 0);
		assert(newnum <= size);
		num = newnum;
	}

private:
	int num;
	type list[size];
};
