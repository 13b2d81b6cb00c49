// kaHashIndex maps integer keys to chains of integer indexes, usually positions
// in a list kept beside it; it stores neither keys nor objects, so a lookup walks
// the chain of a key and the owner compares its own elements:
//
//	for (int i = hash.First(key); i != -1; i = hash.Next(i)) { if (list[i] == sought) ... }
//
// An index allocates nothing until the first Add: both arrays point at one shared
// element holding -1 and the lookup mask 0 sends every lookup there.
//
// An owner of names may keep a check byte beside each link, a second hash of
// its element's name (MakeKey with check), and walk with it:
//
//	for (int i = hash.First(key, check); i != -1; i = hash.Next(i, check)) { ... }
//
// which passes over the entries whose check differs without the owner reading
// them: a chain mostly holds names whose first hash is the same, and the walk
// reads a name only where both agree. The check bytes come with the first Add
// that gives one; an Add without a check drops them, and the index then walks
// its chains whole until it is emptied.
#pragma once

#include <cassert>
#include <cstring>

#include "kalib/Str.h"
#include "kalib/math/Math.h"
#include "kalib/math/Vector.h"

class kaHashIndex {
public:
	static const int DEFAULT_HASH_SIZE = 1024;
	static const int DEFAULT_HASH_GRANULARITY = 1024;

	// The shared array of an index that is not allocated.
	static int INVALID_INDEX[1];

	kaHashIndex() { Init(DEFAULT_HASH_SIZE, DEFAULT_HASH_SIZE); }
	kaHashIndex(const int initialHashSize, const int initialIndexSize) { Init(initialHashSize, initialIndexSize); }
	kaHashIndex(const kaHashIndex &other) {
		Init(DEFAULT_HASH_SIZE, DEFAULT_HASH_SIZE);
		*this = other;
	}
	~kaHashIndex() { Free(); }

	kaHashIndex &operator=(const kaHashIndex &other);

	// Bytes of both arrays, counted also while they are not allocated, and of
	// the check bytes when there are any.
	int Allocated() const { return (bucketCount + indexSize) * int(sizeof(int)) + (chainCheck ? indexSize : 0); }

	// Files index under key; the newest index of a key is found first.
	void Add(const int key, const int index);
	// Files index under key with the check of its element (0..255).
	void Add(const int key, const int index, const int check);
	// Unlinks index from the chain of key.
	void Remove(const int key, const int index);
	// The first index under key, -1 when there is none.
	int First(const int key) const { return hash[key & bucketMask & probeMask]; }
	// The index after this one in its chain, -1 at the end.
	int Next(const int index) const {
		assert( index >= 0 && index < indexSize );
		return chainNext[index & probeMask];
	}
	// The same walk over only the indexes filed with this check; an index
	// filed without checks walks all of its chain.
	int First(const int key, const int check) const { return Checked(First(key), check); }
	int Next(const int index, const int check) const { return Checked(Next(index), check); }
	// Removes index and renumbers every index above it one down, for owners that
	// remove the element from their list too; costs the size of both arrays.
	void RemoveIndex(const int key, const int index);

	// Empties every chain and keeps the arrays.
	void Clear();
	// Releases the arrays; the next Add allocates them with these sizes.
	void Clear(const int newHashSize, const int newIndexSize);
	// Releases the arrays; the sizes stay.
	void Free();
	int GetHashSize() const { return bucketCount; }
	int GetIndexSize() const { return indexSize; }
	// Grows the index chain to at least newIndexSize, rounded up to the granularity.
	void ResizeIndex(const int newIndexSize);
	void SetGranularity(const int newGranularity) {
		assert( newGranularity > 0 );
		granularity = newGranularity;
	}
	int GetGranularity() const { return granularity; }
	// How evenly the chains fill the buckets: 100 is perfectly even.
	int GetSpread() const;

	int MakeKey(const char *string, bool caseSensitive = true) const {
		return (caseSensitive ? kaStr::Hash(string) : kaStr::IHash(string)) & bucketMask;
	}
	// The same key, and the string's check for the walk with checks.
	int MakeKey(const char *string, int &check, bool caseSensitive = true) const {
		return (caseSensitive ? kaStr::Hash(string, check) : kaStr::IHash(string, check)) & bucketMask;
	}
	// The components truncated toward zero and summed.
	int MakeKey(const kaVec3 &v) const {
		return int(unsigned(TruncateToInt(v.x)) + unsigned(TruncateToInt(v.y)) + unsigned(TruncateToInt(v.z))) & bucketMask;
	}
	int MakeKey(const int n1, const int n2) const { return int(unsigned(n1) + unsigned(n2)) & bucketMask; }

private:
	int bucketCount;
	int *hash;
	int indexSize;
	int *chainNext;
	unsigned char *chainCheck;  // beside chainNext; null until an Add gives a check
	bool uncheckedAdds;         // an entry was filed without a check since the index was emptied
	int granularity;
	int bucketMask;
	int probeMask;

	void Init(const int initialHashSize, const int initialIndexSize);
	void Allocate(const int newHashSize, const int newIndexSize);
	bool IsAllocated() const { return hash != INVALID_INDEX; }
	void Link(const int key, const int index);
	// index, or the first after it in its chain with this check.
	int Checked(int index, const int check) const {
		if (chainCheck) {
			while (index != -1 && chainCheck[index] != check) {
				index = chainNext[index];
			}
		}
		return index;
	}
	void AllocateChecks();
	int ChainLength(const int bucket) const;
	// Truncation toward zero; beyond the int range it saturates and NaN gives 0,
	// as the ARM conversion does.
	static int TruncateToInt(float f) {
		if (f >= 2147483648.0f) {
			return 0x7FFFFFFF;
		}
		if (f > -2147483904.0f) {
			return int(f);
		}
		return f < 0.0f ? int(0x80000000u) : 0;
	}
};

inline void kaHashIndex::Add(const int key, const int index) {
	Link(key, index);
	if (chainCheck) {
		delete[] chainCheck;
		chainCheck = nullptr;
	}
	uncheckedAdds = true;
}

inline void kaHashIndex::Add(const int key, const int index, const int check) {
	assert( check >= 0 && check <= 255 );
	Link(key, index);
	if (uncheckedAdds) {
		return;
	}
	if (!chainCheck) {
		AllocateChecks();
	}
	chainCheck[index] = static_cast<unsigned char>(check);
}

inline void kaHashIndex::Link(const int key, const int index) {
	assert( index >= 0 );
	if (!IsAllocated()) {
		Allocate(bucketCount, index >= indexSize ? index + 1 : indexSize);
	} else if (index >= indexSize) {
		ResizeIndex(index + 1);
	}
	const int h = key & bucketMask;
	chainNext[index] = hash[h];
	hash[h] = index;
}

inline void kaHashIndex::Remove(const int key, const int index) {
	if (!IsAllocated()) {
		return;
	}
	assert( index >= 0 && index < indexSize );
	const int k = key & bucketMask;
	if (hash[k] == index) {
		hash[k] = chainNext[index];
	} else {
		for (int i = hash[k]; i != -1; i = chainNext[i]) {
			if (chainNext[i] == index) {
				chainNext[i] = chainNext[index];
				break;
			}
		}
	}
	chainNext[index] = -1;
}

inline void kaHashIndex::Clear() {
	if (IsAllocated()) {
		memset(hash, 0xff, size_t(bucketCount) * sizeof(hash[0]));
	}
	uncheckedAdds = false;
}

inline void kaHashIndex::Clear(const int newHashSize, const int newIndexSize) {
	Free();
	bucketCount = newHashSize;
	indexSize = newIndexSize;
}
