// A case-insensitive index of named records for the console services. Records
// are chained through a pointer member of their own and stay owned by the
// caller; a record's GetName() must not change while it is in the index.
#pragma once

#include <cstring>

#include "kalib/Str.h"

template <class T, T *T::*link>
class kaNameHash {
public:
	static constexpr int SIZE = 1024;  // a power of two

	void Add(T *record) {
		T *&head = heads[Hash(record->GetName())];
		record->*link = head;
		head = record;
	}

	T *Find(const char *name) const {
		for (T *r = heads[Hash(name)]; r; r = r->*link) {
			if (kaStr::Icmp(r->GetName(), name) == 0) {
				return r;
			}
		}
		return nullptr;
	}

	void Remove(T *record) {
		for (T **p = &heads[Hash(record->GetName())]; *p; p = &((*p)->*link)) {
			if (*p == record) {
				*p = record->*link;
				record->*link = nullptr;
				return;
			}
		}
	}

	void Clear() { memset(heads, 0, sizeof(heads)); }

	// FNV-1a over the ASCII-lower-cased bytes, the folding kaStr::Icmp uses.
	static int Hash(const char *name) {
		unsigned int h = 2166136261u;
		for (; *name; name++) {
			unsigned int c = static_cast<unsigned char>(*name);
			if (c >= 'A' && c <= 'Z') {
				c += 'a' - 'A';
			}
			h = (h ^ c) * 16777619u;
		}
		return static_cast<int>(h & (SIZE - 1));
	}

private:
	T *heads[SIZE] = {};
};
