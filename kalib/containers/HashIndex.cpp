/*
 * Allocates, grows, copies, renumbers and measures the arrays of a chained integer hash. One array
 * holds the first index of each bucket, the other links each index to the next in its chain, and
 * -1 ends a chain in both. An Add goes through Link, which calls Allocate the first time and
 * ResizeIndex when an index lies past the end. Until then bucketCount and indexSize only record
 * the sizes to allocate.
 */
#include "kalib/containers/HashIndex.h"

int kaHashIndex::INVALID_INDEX[1] = { -1 };

void kaHashIndex::Init(const int initialHashSize, const int initialIndexSize) {
	assert( kaMath::IsPowerOfTwo( initialHashSize ) );
	bucketCount = initialHashSize;
	indexSize = initialIndexSize;
	hash = INVALID_INDEX;
	chainNext = INVALID_INDEX;
	chainCheck = nullptr;
	uncheckedAdds = false;
	granularity = DEFAULT_HASH_GRANULARITY;
	bucketMask = initialHashSize - 1;
	probeMask = 0;
}

void kaHashIndex::Allocate(const int newHashSize, const int newIndexSize) {
	assert( kaMath::IsPowerOfTwo( newHashSize ) );
	Free();
	bucketCount = newHashSize;
	hash = new int[bucketCount];
	memset(hash, 0xff, size_t(bucketCount) * sizeof(hash[0]));
	indexSize = newIndexSize;
	chainNext = new int[indexSize];
	memset(chainNext, 0xff, size_t(indexSize) * sizeof(chainNext[0]));
	bucketMask = bucketCount - 1;
	// All bits set, so First and Next now use the full bucket number and index. It has to follow
	// Free, which zeroes the mask.
	probeMask = -1;
}

void kaHashIndex::Free() {
	if (hash != INVALID_INDEX) {
		delete[] hash;
		hash = INVALID_INDEX;
	}
	if (chainNext != INVALID_INDEX) {
		delete[] chainNext;
		chainNext = INVALID_INDEX;
	}
	delete[] chainCheck;
	chainCheck = nullptr;
	uncheckedAdds = false;
	probeMask = 0;
}

// Every entry filed since the index was emptied came with a check (an Add
// without one keeps the bytes from being made), so none of them is lost.
void kaHashIndex::AllocateChecks() {
	// Link runs before this, so indexSize already covers the index being added.
	chainCheck = new unsigned char[size_t(indexSize)];
	memset(chainCheck, 0, size_t(indexSize));
}

void kaHashIndex::ResizeIndex(const int newIndexSize) {
	if (newIndexSize <= indexSize) {
		return;
	}
	int newSize = newIndexSize;
	// With granularity 1024, a request for 1025 leaves mod 1 and grows by 1023 to 2048.
	const int mod = newSize % granularity;
	if (mod) {
		newSize += granularity - mod;
	}
	if (chainNext == INVALID_INDEX) {
		// the array comes with the first Allocate
		indexSize = newSize;
		return;
	}
	int *grown = new int[newSize];
	memcpy(grown, chainNext, size_t(indexSize) * sizeof(int));
	memset(grown + indexSize, 0xff, size_t(newSize - indexSize) * sizeof(int));
	delete[] chainNext;
	chainNext = grown;
	if (chainCheck) {
		unsigned char *checks = new unsigned char[size_t(newSize)];
		memcpy(checks, chainCheck, size_t(indexSize));
		memset(checks + indexSize, 0, size_t(newSize - indexSize));
		delete[] chainCheck;
		chainCheck = checks;
	}
	// Set last, because the copies above need the old size.
	indexSize = newSize;
}

void kaHashIndex::RemoveIndex(const int key, const int index) {
	// Unlinking comes first, so that no chain still leads to index when the links above it are
	// lowered.
	Remove(key, index);
	if (!IsAllocated()) {
		return;
	}
	// Tracks the highest index any link named before lowering, which bounds the entries to shift.
	// With 2, 1, 0 in one chain, removing 1 turns the head 2 into 1, and entry 2, linking to 0,
	// moves to slot 1.
	int max = index;
	for (int i = 0; i < bucketCount; i++) {
		if (hash[i] >= index) {
			if (hash[i] > max) {
				max = hash[i];
			}
			hash[i]--;
		}
	}
	for (int i = 0; i < indexSize; i++) {
		if (chainNext[i] >= index) {
			if (chainNext[i] > max) {
				max = chainNext[i];
			}
			chainNext[i]--;
		}
	}
	// the entry of each index above moves down with its number
	for (int i = index; i < max; i++) {
		chainNext[i] = chainNext[i + 1];
	}
	chainNext[max] = -1;
	if (chainCheck) {
		memmove(chainCheck + index, chainCheck + index + 1, size_t(max - index));
		chainCheck[max] = 0;
	}
}

int kaHashIndex::ChainLength(const int bucket) const {
	int n = 0;
	for (int index = hash[bucket]; index >= 0; index = chainNext[index]) {
		n++;
	}
	return n;
}

int kaHashIndex::GetSpread() const {
	if (!IsAllocated()) {
		return 100;
	}
	int totalItems = 0;
	for (int i = 0; i < bucketCount; i++) {
		totalItems += ChainLength(i);
	}
	if (totalItems <= 1) {
		return 100;
	}
	const int average = totalItems / bucketCount;
	int error = 0;
	for (int i = 0; i < bucketCount; i++) {
		int e = ChainLength(i) - average;
		if (e < 0) {
			e = -e;
		}
		// A difference of one is free, as the average is rounded down. Chains of 5, 1, 1 and 1
		// average 2, give error 2 and return 100 - 200 / 8 = 75.
		if (e > 1) {
			error += e - 1;
		}
	}
	return 100 - (error * 100 / totalItems);
}

kaHashIndex &kaHashIndex::operator=(const kaHashIndex &other) {
	if (&other == this) {
		return *this;
	}
	granularity = other.granularity;
	uncheckedAdds = other.uncheckedAdds;
	bucketMask = other.bucketMask;
	probeMask = other.probeMask;

	// A zero mask marks a source without arrays, so only its sizes and settings are taken.
	if (other.probeMask == 0) {
		bucketCount = other.bucketCount;
		indexSize = other.indexSize;
		Free();
		return *this;
	}
	// An array of equal size is reused.
	if (other.bucketCount != bucketCount || hash == INVALID_INDEX) {
		if (hash != INVALID_INDEX) {
			delete[] hash;
		}
		bucketCount = other.bucketCount;
		hash = new int[bucketCount];
	}
	if (other.indexSize != indexSize || chainNext == INVALID_INDEX) {
		if (chainNext != INVALID_INDEX) {
			delete[] chainNext;
		}
		indexSize = other.indexSize;
		chainNext = new int[indexSize];
	}
	memcpy(hash, other.hash, size_t(bucketCount) * sizeof(hash[0]));
	memcpy(chainNext, other.chainNext, size_t(indexSize) * sizeof(chainNext[0]));
	delete[] chainCheck;
	chainCheck = nullptr;
	if (other.chainCheck) {
		chainCheck = new unsigned char[size_t(indexSize)];
		memcpy(chainCheck, other.chainCheck, size_t(indexSize));
	}
	return *this;
}
