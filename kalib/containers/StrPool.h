// kaStrPool: a pool of shared, reference-counted strings. Equal texts (by the
// pool's case rule) live once; every user holds a pointer and a count, and the
// string goes away with its last user. The dictionaries keep all their keys and
// values in two such pools.
#pragma once

#include <cassert>

#include "kalib/Str.h"
#include "kalib/containers/HashIndex.h"
#include "kalib/containers/List.h"

class kaStrPool;

// A pooled text: the string, the pool that owns it and its count of users.
class kaPoolStr : public kaStr {
	friend class kaStrPool;

public:
	kaPoolStr() : pool(nullptr), numUsers(0) {}
	~kaPoolStr() { assert(numUsers == 0); }

	const kaStrPool *GetPool() const { return pool; }
	int GetNumUsers() const { return numUsers; }
	// Bytes of the object and of its heap buffer.
	int Size() const { return int(sizeof(*this)) + Allocated(); }

private:
	kaStrPool *pool;
	int numUsers;
};

// Lists of pooled strings sort ignoring ASCII case.
template <>
inline int kaListSortCompare<const kaPoolStr *>(const kaPoolStr *const *a, const kaPoolStr *const *b) {
	return kaStr::Icmp(**a, **b);
}

class kaStrPool {
public:
	// Case-sensitive until told otherwise.
	kaStrPool() : matchCase(true), stringHash(1024, 1024) { strings.SetGranularity(16); }
	// Releases the list and the hash storage; the strings must be gone (Clear).
	~kaStrPool() {}
	kaStrPool(const kaStrPool &) = delete;
	kaStrPool &operator=(const kaStrPool &) = delete;

	// Only while the pool is empty: the hash of a stored string depends on it.
	void SetCaseSensitive(bool caseSensitive) { matchCase = caseSensitive; }
	bool IsCaseSensitive() const { return matchCase; }

	int Num() const { return strings.Num(); }
	const kaPoolStr *operator[](int index) const { return strings[index]; }

	// The equal string with one more user, or a new one with one user.
	const kaPoolStr *AllocString(const char *string);
	// One more user of a string of this pool; a string of another pool is
	// pooled here by its text.
	const kaPoolStr *CopyString(const kaPoolStr *poolStr);
	// One user less; the last one destroys the string.
	void FreeString(const kaPoolStr *poolStr);
	// Destroys every string, whatever its users.
	void Clear();

	// Bytes held: the pool object, its arrays and every string.
	int Size() const;

private:
	bool matchCase;
	kaList<kaPoolStr *> strings;  // in order of creation
	kaHashIndex stringHash;       // text hash to index in strings

	// The key of the text, and in check its check byte beside the link.
	int HashOf(const char *string, int &check) const {
		return stringHash.MakeKey(string, check, matchCase);
	}
	int Compare(const char *a, const char *b) const {
		return matchCase ? kaStr::Cmp(a, b) : kaStr::Icmp(a, b);
	}
};
