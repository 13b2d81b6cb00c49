// kaHashTable: a small map from case-sensitive string keys to values, for name
// to object tables built at load time. Each bucket holds a chain of nodes kept in
// ascending key order, so a lookup stops at the first larger key.
#pragma once

#include <cassert>

#include "kalib/Str.h"
#include "kalib/math/Math.h"

template <class Type>
class kaHashTable {
public:
	explicit kaHashTable(int newtablesize = 256);
	~kaHashTable();
	kaHashTable(const kaHashTable &) = delete;
	kaHashTable &operator=(const kaHashTable &) = delete;

	// Stores a copy of value under key, replacing the value already there.
	void Set(const char *key, const Type &value);
	// True with a pointer to the stored value (when value is not null) if key is there.
	bool Get(const char *key, Type **value = nullptr) const;
	// Deletes the node of key; false when there is none.
	bool Remove(const char *key);
	// Deletes every node; the buckets stay.
	void Clear();
	// For tables of pointers: deletes what every node points to, then the nodes.
	void DeleteContents();
	int Num() const { return numEntries; }
	// The index-th node counted bucket by bucket from bucket 0 and along each chain.
	bool GetIndex(int index, Type **value = nullptr) const;

private:
	struct hashnode_s {
		kaStr key;
		Type value;
		hashnode_s *next;

		hashnode_s(const kaStr &k, const Type &v, hashnode_s *n) : key(k), value(v), next(n) {}
		hashnode_s(const char *k, const Type &v, hashnode_s *n) : key(k), value(v), next(n) {}
	};

	hashnode_s **chainHeads;
	int tableSize;
	int numEntries;
	int tableMask;

	int Bucket(const char *key) const { return kaStr::Hash(key) & tableMask; }
	template <bool deleteValues>
	void DeleteNodes();
};

template <class Type>
kaHashTable<Type>::kaHashTable(int newtablesize) {
	assert( kaMath::IsPowerOfTwo( newtablesize ) );
	tableSize = newtablesize;
	chainHeads = new hashnode_s *[tableSize];
	for (int i = 0; i < tableSize; i++) {
		chainHeads[i] = nullptr;
	}
	numEntries = 0;
	tableMask = tableSize - 1;
}

template <class Type>
kaHashTable<Type>::~kaHashTable() {
	Clear();
	delete[] chainHeads;
}

template <class Type>
void kaHashTable<Type>::Set(const char *key, const Type &value) {
	hashnode_s **nextPtr = &chainHeads[Bucket(key)];
	hashnode_s *node = *nextPtr;
	for (; node != nullptr; nextPtr = &node->next, node = *nextPtr) {
		const int s = node->key.Cmp(key);
		if (s == 0) {
			node->value = value;
			return;
		}
		if (s > 0) {
			break;
		}
	}
	numEntries++;
	*nextPtr = new hashnode_s(key, value, node);
}

template <class Type>
bool kaHashTable<Type>::Get(const char *key, Type **value) const {
	for (hashnode_s *node = chainHeads[Bucket(key)]; node != nullptr; node = node->next) {
		const int s = node->key.Cmp(key);
		if (s == 0) {
			if (value) {
				*value = &node->value;
			}
			return true;
		}
		if (s > 0) {
			break;
		}
	}
	if (value) {
		*value = nullptr;
	}
	return false;
}

template <class Type>
bool kaHashTable<Type>::GetIndex(int index, Type **value) const {
	if (index < 0 || index >= numEntries) {
		if (value) {
			*value = nullptr;
		}
		return false;
	}
	int count = 0;
	for (int i = 0; i < tableSize; i++) {
		for (hashnode_s *node = chainHeads[i]; node != nullptr; node = node->next) {
			if (count == index) {
				if (value) {
					*value = &node->value;
				}
				return true;
			}
			count++;
		}
	}
	if (value) {
		*value = nullptr;
	}
	return false;
}

template <class Type>
bool kaHashTable<Type>::Remove(const char *key) {
	hashnode_s **head = &chainHeads[Bucket(key)];
	hashnode_s *prev = nullptr;
	for (hashnode_s *node = *head; node != nullptr; prev = node, node = node->next) {
		if (node->key == key) {
			if (prev) {
				prev->next = node->next;
			} else {
				*head = node->next;
			}
			delete node;
			numEntries--;
			return true;
		}
	}
	return false;
}

template <class Type>
template <bool deleteValues>
void kaHashTable<Type>::DeleteNodes() {
	for (int i = 0; i < tableSize; i++) {
		hashnode_s *next = chainHeads[i];
		while (next) {
			hashnode_s *node = next;
			next = next->next;
			if constexpr (deleteValues) {
				delete node->value;
			}
			delete node;
		}
		chainHeads[i] = nullptr;
	}
	numEntries = 0;
}

template <class Type>
void kaHashTable<Type>::Clear() {
	DeleteNodes<false>();
}

template <class Type>
void kaHashTable<Type>::DeleteContents() {
	DeleteNodes<true>();
}
