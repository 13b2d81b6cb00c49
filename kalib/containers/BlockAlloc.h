// Pooled memory for one element type.
//
// kaBlockAlloc hands out single objects from blocks of blockSize elements with a
// free list and no header per object; blocks stay until Shutdown.
//
// kaDynamicBlockAlloc hands out arrays of elements from large base blocks taken
// from the engine heap (16-byte aligned). Every block carries a kaDynamicBlock
// header; the blocks of all base blocks form one chain in address order, and the
// free ones are filed by size so that an allocation takes the smallest free
// block that fits, of equal sizes the one filed last: below LISTED_BYTES on a
// list per size (linked through their data) with a bitmap of the sizes that
// have one, larger ones in a kaBTree. What is left over is split off when at least
// minBlockSize bytes remain, freed blocks merge with free neighbours of the same
// base block, and a block grows in place when its successor is free.
// Single-threaded: nothing is locked.
#pragma once

#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kalib/Heap.h"
#include "kalib/Lib.h"
#include "kalib/math/Bits.h"

template <class type, int blockSize>
class kaBlockAlloc {
public:
	kaBlockAlloc() : blocks(nullptr), free(nullptr), total(0), active(0) {}
	~kaBlockAlloc() { Shutdown(); }
	kaBlockAlloc(const kaBlockAlloc &) = delete;
	kaBlockAlloc &operator=(const kaBlockAlloc &) = delete;

	// The element is not constructed or cleared again: it holds what its previous
	// user left in it.
	type *Alloc();
	void Free(type *element);
	void Shutdown();

	int GetTotalCount() const { return total; }
	int GetAllocCount() const { return active; }

private:
	// The object comes first, so its address is the element's.
	struct element_s {
		type t;
		element_s *next;
	};
	struct block_s {
		element_s elements[blockSize];
		block_s *next;
	};

	block_s *blocks;
	element_s *free;
	int total;
	int active;
};

template <class type, int blockSize>
type *kaBlockAlloc<type, blockSize>::Alloc() {
	if (!free) {
		block_s *block = new block_s;
		block->next = blocks;
		blocks = block;
		for (int i = 0; i < blockSize; i++) {
			block->elements[i].next = free;
			free = &block->elements[i];
		}
		total += blockSize;
	}
	element_s *element = free;
	free = free->next;
	element->next = nullptr;
	active++;
	return &element->t;
}

template <class type, int blockSize>
void kaBlockAlloc<type, blockSize>::Free(type *t) {
	element_s *element = reinterpret_cast<element_s *>(t);
	element->next = free;
	free = element;
	active--;
}

template <class type, int blockSize>
void kaBlockAlloc<type, blockSize>::Shutdown() {
	while (blocks) {
		block_s *block = blocks;
		blocks = blocks->next;
		delete block;
	}
	blocks = nullptr;
	free = nullptr;
	total = 0;
	active = 0;
}

template <class objType, class keyType>
class kaBTreeNode;
template <class objType, class keyType, int maxChildrenPerNode>
class kaBTree;

// The header in front of every block's data. On 32-bit targets it is the 16
// bytes of its four fields; where pointers are wider it takes the next multiple
// of 16, so that data stays 16-byte aligned.
template <class type>
class kaDynamicBlock {
public:
	type *GetMemory() const { return (type *)((byte *)this + HeaderSize()); }
	int GetSize() const { return size < 0 ? -size : size; }
	void SetSize(int s, bool isBaseBlock) { size = isBaseBlock ? -s : s; }
	bool IsBaseBlock() const { return size < 0; }

	static constexpr int HeaderSize() { return int((sizeof(kaDynamicBlock) + 15) & ~size_t(15)); }

	int size;  // data bytes; negative for the first block of a base block
	kaDynamicBlock *prev;
	kaDynamicBlock *next;
	kaBTreeNode<kaDynamicBlock, int> *node;  // the block's leaf while it is free
};

#if defined(__arm__)
static_assert(sizeof(kaDynamicBlock<int>) == 16, "kaDynamicBlock layout");
static_assert(offsetof(kaDynamicBlock<int>, size) == 0, "kaDynamicBlock layout");
static_assert(offsetof(kaDynamicBlock<int>, prev) == 4, "kaDynamicBlock layout");
static_assert(offsetof(kaDynamicBlock<int>, next) == 8, "kaDynamicBlock layout");
static_assert(offsetof(kaDynamicBlock<int>, node) == 12, "kaDynamicBlock layout");
#endif

template <class type, int baseBlockSize, int minBlockSize>
class kaDynamicBlockAlloc {
public:
	typedef kaDynamicBlock<type> block_t;
	typedef kaBTree<block_t, int, 4> tree_t;

	// Bytes of the header in front of every block's data.
	static constexpr int HEADER_SIZE = block_t::HeaderSize();

	kaDynamicBlockAlloc();
	~kaDynamicBlockAlloc();
	kaDynamicBlockAlloc(const kaDynamicBlockAlloc &) = delete;
	kaDynamicBlockAlloc &operator=(const kaDynamicBlockAlloc &) = delete;

	// Required before the first allocation and again after Shutdown.
	void Init();
	// Releases every base block; pointers handed out become invalid.
	void Shutdown();

	void SetLockBaseBlocks(bool lock) { lockBaseBlocks = lock; }
	// Creates base blocks up to numBlocks of baseBlockSize bytes each, then
	// serves only from those: no further base block is ever created.
	void ReserveBaseBlocks(int numBlocks);
	void FreeEmptyBaseBlocks();

	// num elements, 16-byte aligned and not cleared; null for num < 1 or when
	// nothing fits and no base block may be created.
	type *Alloc(int num);
	// A null ptr allocates, num < 1 frees and gives null; otherwise the block is
	// grown or shrunk keeping its leading contents, and may move. On failure the
	// block stays as it was and null is returned.
	type *Resize(type *ptr, int num);
	// null is allowed.
	void Free(type *ptr);

	int GetNumBaseBlocks() const { return numBaseBlocks; }
	int GetBaseBlockMemory() const { return baseBlockMemory; }
	int GetNumUsedBlocks() const { return numUsedBlocks; }
	int GetUsedBlockMemory() const { return usedBlockMemory; }
	int GetNumFreeBlocks() const { return numFreeBlocks; }
	int GetFreeBlockMemory() const { return freeBlockMemory; }
	int GetNumAllocs() const { return numAllocs; }
	int GetNumResizes() const { return numResizes; }
	int GetNumFrees() const { return numFrees; }
	// Base blocks that are free as one whole block.
	int CountEmptyBaseBlocks() const;

	// Free blocks of fewer data bytes are filed on the lists by size, the
	// rest in the tree.
	static constexpr int LISTED_BYTES = 65536;

	// The address-ordered chain, the free tree and the lists, for inspection.
	const block_t *GetFirstBlock() const { return firstBlock; }
	const block_t *GetLastBlock() const { return lastBlock; }
	const tree_t &GetFreeTree() const { return freeTree; }
	// Whether a free block is filed on the lists (its node is then no leaf).
	bool IsListed(const block_t *block) const { return block->node == &listedMark; }
	// Whether the list of the block's size holds it, with sound links, and
	// that list's bit is set.
	bool ListHolds(const block_t *block) const;
	// The blocks on all lists; -1 when a set bit has an empty list or a clear
	// bit a list.
	int CountListed() const;

private:
	// The links of a listed block, in the first bytes of its data.
	struct ListLinks {
		block_t *prev;
		block_t *next;
	};
	static constexpr int LISTS = LISTED_BYTES / 16;
	static constexpr int LIST_WORDS = LISTS / 64;
	static_assert(LIST_WORDS <= 64, "one word marks the list words");

	block_t *firstBlock;
	block_t *lastBlock;
	tree_t freeTree;
	block_t *listHead[LISTS];     // by data bytes / 16
	uint64_t listBits[LIST_WORDS];  // a bit for each list that holds a block
	uint64_t listWords;             // a bit for each word of listBits not zero
	typename tree_t::node_t listedMark;  // the node of every listed block
	bool allocsEnabled;
	bool lockBaseBlocks;

	int numBaseBlocks;
	int baseBlockMemory;
	int numUsedBlocks;
	int usedBlockMemory;
	int numFreeBlocks;
	int freeBlockMemory;

	int numAllocs;
	int numResizes;
	int numFrees;

	void Clear();
	block_t *AllocInternal(int num);
	block_t *ResizeInternal(block_t *block, int num);
	// Returns the free block the given one ended up in.
	block_t *FreeInternal(block_t *block);

	block_t *NewBaseBlock(int dataBytes);
	void AppendBlock(block_t *block);
	// Hands out a free block of at least bytes, what is left over filed in
	// the block's place in the tree when it splits off.
	block_t *TakeFree(block_t *block, int bytes);
	// Splits what lies past bytes off as a new block of its own, not filed.
	block_t *SplitOff(block_t *block, int bytes);
	void UnlinkFree(block_t *block);
	// Takes a free block out of the counts; a tree leaf is given back, still
	// in the tree, for the block that takes its place (Refile), a listed
	// block leaves its list (null).
	typename tree_t::node_t *DetachFree(block_t *block);
	// Files a free block and counts it.
	void FileFree(block_t *block);
	// Files a free block in place of the detached leaf (null: none): as the
	// leaf's removal followed by FileFree.
	void Refile(typename tree_t::node_t *leaf, block_t *block);
	// The smallest free block of at least bytes (16 or more), the last filed of its size.
	block_t *FindFree(int bytes) const;
	static bool Listable(int bytes) { return bytes >= 16 && bytes < LISTED_BYTES; }
	static ListLinks &LinksOf(const block_t *block) { return *(ListLinks *)(void *)block->GetMemory(); }
	void ListPush(block_t *block);
	void ListUnlink(block_t *block);
	void AbsorbNext(block_t *block);
	bool IsWholeBaseBlock(const block_t *block) const {
		return block->IsBaseBlock() && block->node != nullptr && (!block->next || block->next->IsBaseBlock());
	}

	// The data bytes of num elements rounded up to 16; -1 beyond what a block
	// size can hold.
	static int BytesFor(int num) {
		const uint64_t bytes = (uint64_t(num) * sizeof(type) + 15) & ~uint64_t(15);
		return bytes > uint64_t(INT_MAX - 2 * HEADER_SIZE - 15) ? -1 : int(bytes);
	}
	static block_t *HeaderOf(type *ptr) { return (block_t *)((byte *)ptr - HEADER_SIZE); }
};

#include "kalib/containers/BTree.h"

template <class type, int baseBlockSize, int minBlockSize>
kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::kaDynamicBlockAlloc() {
	static_assert(baseBlockSize % 16 == 0 && baseBlockSize > 2 * HEADER_SIZE, "base block size");
	static_assert(minBlockSize >= 0, "minimum block size");
	Clear();
}

template <class type, int baseBlockSize, int minBlockSize>
kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::~kaDynamicBlockAlloc() {
	Shutdown();
}

template <class type, int baseBlockSize, int minBlockSize>
void kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::Clear() {
	firstBlock = lastBlock = nullptr;
	memset(listHead, 0, sizeof(listHead));
	memset(listBits, 0, sizeof(listBits));
	listWords = 0;
	allocsEnabled = true;
	lockBaseBlocks = false;
	numBaseBlocks = 0;
	baseBlockMemory = 0;
	numUsedBlocks = 0;
	usedBlockMemory = 0;
	numFreeBlocks = 0;
	freeBlockMemory = 0;
	numAllocs = 0;
	numResizes = 0;
	numFrees = 0;
}

template <class type, int baseBlockSize, int minBlockSize>
void kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::Init() {
	freeTree.Init();
}

template <class type, int baseBlockSize, int minBlockSize>
void kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::Shutdown() {
	// free what is in use, so that each base block becomes one free block
	for (block_t *block = firstBlock; block; ) {
		if (block->node == nullptr) {
			block = FreeInternal(block);
		}
		block = block->next;
	}
	while (firstBlock) {
		block_t *block = firstBlock;
		firstBlock = block->next;
		assert( block->IsBaseBlock() );
		if (lockBaseBlocks) {
			kaLib::UnlockMemory(block, block->GetSize() + HEADER_SIZE);
		}
		Mem_Free16(block);
	}
	freeTree.Shutdown();
	Clear();
}

template <class type, int baseBlockSize, int minBlockSize>
void kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::ReserveBaseBlocks(int numBlocks) {
	for (int i = numBaseBlocks; i < numBlocks; i++) {
		FreeInternal(NewBaseBlock(baseBlockSize - HEADER_SIZE));
	}
	allocsEnabled = false;
}

template <class type, int baseBlockSize, int minBlockSize>
void kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::FreeEmptyBaseBlocks() {
	for (block_t *block = firstBlock, *next; block; block = next) {
		next = block->next;
		if (!IsWholeBaseBlock(block)) {
			continue;
		}
		UnlinkFree(block);
		if (block->prev) {
			block->prev->next = next;
		} else {
			firstBlock = next;
		}
		if (next) {
			next->prev = block->prev;
		} else {
			lastBlock = block->prev;
		}
		const int bytes = block->GetSize() + HEADER_SIZE;
		if (lockBaseBlocks) {
			kaLib::UnlockMemory(block, bytes);
		}
		numBaseBlocks--;
		baseBlockMemory -= bytes;
		Mem_Free16(block);
	}
}

template <class type, int baseBlockSize, int minBlockSize>
int kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::CountEmptyBaseBlocks() const {
	int count = 0;
	for (const block_t *block = firstBlock; block; block = block->next) {
		count += IsWholeBaseBlock(block);
	}
	return count;
}

template <class type, int baseBlockSize, int minBlockSize>
type *kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::Alloc(int num) {
	numAllocs++;
	if (num < 1) {
		return nullptr;
	}
	const int bytes = BytesFor(num);
	if (bytes < 0) {
		return nullptr;
	}
	block_t *block = FindFree(bytes);
	if (block) {
		block = TakeFree(block, bytes);
	} else {
		if (!allocsEnabled) {
			return nullptr;
		}
		block = NewBaseBlock(bytes > baseBlockSize - HEADER_SIZE ? bytes : baseBlockSize - HEADER_SIZE);
		block = ResizeInternal(block, num);
	}
	numUsedBlocks++;
	usedBlockMemory += block->GetSize();
	return block->GetMemory();
}

template <class type, int baseBlockSize, int minBlockSize>
type *kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::Resize(type *ptr, int num) {
	numResizes++;
	if (!ptr) {
		return Alloc(num);
	}
	if (num < 1) {
		Free(ptr);
		return nullptr;
	}
	block_t *block = HeaderOf(ptr);
	const int oldSize = block->GetSize();
	block = ResizeInternal(block, num);
	if (!block) {
		return nullptr;
	}
	usedBlockMemory += block->GetSize() - oldSize;
	return block->GetMemory();
}

template <class type, int baseBlockSize, int minBlockSize>
void kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::Free(type *ptr) {
	numFrees++;
	if (!ptr) {
		return;
	}
	block_t *block = HeaderOf(ptr);
	numUsedBlocks--;
	usedBlockMemory -= block->GetSize();
	FreeInternal(block);
}

template <class type, int baseBlockSize, int minBlockSize>
kaDynamicBlock<type> *kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::NewBaseBlock(int dataBytes) {
	const int bytes = dataBytes + HEADER_SIZE;
	block_t *block = (block_t *)Mem_Alloc16(bytes);
	if (lockBaseBlocks) {
		kaLib::LockMemory(block, bytes);
	}
	block->SetSize(dataBytes, true);
	block->node = nullptr;
	AppendBlock(block);
	numBaseBlocks++;
	baseBlockMemory += bytes;
	return block;
}

template <class type, int baseBlockSize, int minBlockSize>
void kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::AppendBlock(block_t *block) {
	block->prev = lastBlock;
	block->next = nullptr;
	if (lastBlock) {
		lastBlock->next = block;
	} else {
		firstBlock = block;
	}
	lastBlock = block;
}

template <class type, int baseBlockSize, int minBlockSize>
kaDynamicBlock<type> *kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::AllocInternal(int num) {
	const int bytes = BytesFor(num);
	if (bytes < 0) {
		return nullptr;
	}
	block_t *block = FindFree(bytes);
	if (block) {
		UnlinkFree(block);
		return block;
	}
	if (!allocsEnabled) {
		return nullptr;
	}
	return NewBaseBlock(bytes > baseBlockSize - HEADER_SIZE ? bytes : baseBlockSize - HEADER_SIZE);
}

template <class type, int baseBlockSize, int minBlockSize>
kaDynamicBlock<type> *kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::ResizeInternal(block_t *block, int num) {
	const int bytes = BytesFor(num);
	if (bytes < 0) {
		return nullptr;
	}
	if (bytes > block->GetSize()) {
		block_t *next = block->next;
		if (next && !next->IsBaseBlock() && next->node != nullptr &&
			int64_t(block->GetSize()) + HEADER_SIZE + next->GetSize() >= bytes) {
			// grow in place over the free successor
			UnlinkFree(next);
			AbsorbNext(block);
		} else {
			block_t *moved = AllocInternal(num);
			if (!moved) {
				return nullptr;
			}
			memcpy(moved->GetMemory(), block->GetMemory(), size_t(block->GetSize()));
			FreeInternal(block);
			block = moved;
		}
	}
	if (block->GetSize() - bytes >= minBlockSize + HEADER_SIZE) {
		// split off the rest as a free block
		FreeInternal(SplitOff(block, bytes));
	}
	return block;
}

template <class type, int baseBlockSize, int minBlockSize>
kaDynamicBlock<type> *kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::SplitOff(block_t *block, int bytes) {
	block_t *rest = (block_t *)((byte *)block->GetMemory() + bytes);
	rest->SetSize(block->GetSize() - bytes - HEADER_SIZE, false);
	rest->node = nullptr;
	rest->prev = block;
	rest->next = block->next;
	if (rest->next) {
		rest->next->prev = rest;
	} else {
		lastBlock = rest;
	}
	block->next = rest;
	block->SetSize(bytes, block->IsBaseBlock());
	return rest;
}

template <class type, int baseBlockSize, int minBlockSize>
kaDynamicBlock<type> *kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::TakeFree(block_t *block, int bytes) {
	if (block->GetSize() - bytes < minBlockSize + HEADER_SIZE) {
		UnlinkFree(block);
		return block;
	}
	// the rest has no free neighbour (free neighbours are merged and the
	// block was free), so filing it is the block's filing moved to its size
	typename tree_t::node_t *leaf = DetachFree(block);
	block_t *rest = SplitOff(block, bytes);
	assert( !rest->next || rest->next->IsBaseBlock() || rest->next->node == NULL );
	Refile(leaf, rest);
	return block;
}

template <class type, int baseBlockSize, int minBlockSize>
kaDynamicBlock<type> *kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::FreeInternal(block_t *block) {
	assert( block->node == NULL );
	// a free neighbour merged in gives its leaf to the merged block: moving a
	// leaf is the removal and the addition it stands for
	typename tree_t::node_t *leaf = nullptr;
	block_t *next = block->next;
	if (next && !next->IsBaseBlock() && next->node != nullptr) {
		leaf = DetachFree(next);
		AbsorbNext(block);
	}
	block_t *prev = block->prev;
	if (!block->IsBaseBlock() && prev && prev->node != nullptr) {
		if (leaf) {
			freeTree.Remove(leaf);
		}
		leaf = DetachFree(prev);
		AbsorbNext(prev);
		block = prev;
	}
	Refile(leaf, block);
	return block;
}

// Takes a free block out of the tree.
template <class type, int baseBlockSize, int minBlockSize>
void kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::UnlinkFree(block_t *block) {
	if (IsListed(block)) {
		ListUnlink(block);
	} else {
		freeTree.Remove(block->node);
	}
	block->node = nullptr;
	numFreeBlocks--;
	freeBlockMemory -= block->GetSize();
}

template <class type, int baseBlockSize, int minBlockSize>
typename kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::tree_t::node_t *
kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::DetachFree(block_t *block) {
	typename tree_t::node_t *leaf = block->node;
	if (IsListed(block)) {
		ListUnlink(block);
		leaf = nullptr;
	}
	block->node = nullptr;
	numFreeBlocks--;
	freeBlockMemory -= block->GetSize();
	return leaf;
}

template <class type, int baseBlockSize, int minBlockSize>
void kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::FileFree(block_t *block) {
	if (Listable(block->GetSize())) {
		ListPush(block);
	} else {
		block->node = freeTree.Add(block, block->GetSize());
	}
	numFreeBlocks++;
	freeBlockMemory += block->GetSize();
}

template <class type, int baseBlockSize, int minBlockSize>
void kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::Refile(typename tree_t::node_t *leaf, block_t *block) {
	if (leaf && !Listable(block->GetSize())) {
		block->node = freeTree.Rekey(leaf, block, block->GetSize());
		numFreeBlocks++;
		freeBlockMemory += block->GetSize();
		return;
	}
	if (leaf) {
		freeTree.Remove(leaf);
	}
	FileFree(block);
}

template <class type, int baseBlockSize, int minBlockSize>
kaDynamicBlock<type> *kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::FindFree(int bytes) const {
	// every listed size lies below every size in the tree
	if (bytes < LISTED_BYTES) {
		const int i = bytes >> 4;
		int word = i >> 6;
		uint64_t bits = listBits[word] & (~uint64_t(0) << (i & 63));
		if (!bits && word + 1 < 64) {
			const uint64_t words = listWords & (~uint64_t(0) << (word + 1));
			if (words) {
				word = kaBits::LowestSetBit(words);
				bits = listBits[word];
			}
		}
		if (bits) {
			return listHead[(word << 6) | kaBits::LowestSetBit(bits)];
		}
	}
	return freeTree.FindSmallestAtLeast(bytes);
}

// In front of the others of its size: the first found.
template <class type, int baseBlockSize, int minBlockSize>
void kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::ListPush(block_t *block) {
	const int i = block->GetSize() >> 4;
	ListLinks &links = LinksOf(block);
	links.prev = nullptr;
	links.next = listHead[i];
	if (links.next) {
		LinksOf(links.next).prev = block;
	} else {
		listBits[i >> 6] |= uint64_t(1) << (i & 63);
		listWords |= uint64_t(1) << (i >> 6);
	}
	listHead[i] = block;
	block->node = &listedMark;
}

template <class type, int baseBlockSize, int minBlockSize>
void kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::ListUnlink(block_t *block) {
	const int i = block->GetSize() >> 4;
	const ListLinks &links = LinksOf(block);
	if (links.prev) {
		LinksOf(links.prev).next = links.next;
	} else {
		listHead[i] = links.next;
	}
	if (links.next) {
		LinksOf(links.next).prev = links.prev;
	}
	if (!listHead[i]) {
		listBits[i >> 6] &= ~(uint64_t(1) << (i & 63));
		if (!listBits[i >> 6]) {
			listWords &= ~(uint64_t(1) << (i >> 6));
		}
	}
}

template <class type, int baseBlockSize, int minBlockSize>
bool kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::ListHolds(const block_t *block) const {
	const int i = block->GetSize() >> 4;
	if (!IsListed(block) || !Listable(block->GetSize()) || !(listBits[i >> 6] >> (i & 63) & 1)) {
		return false;
	}
	const block_t *prev = nullptr;
	for (const block_t *b = listHead[i]; b; prev = b, b = LinksOf(b).next) {
		if (LinksOf(b).prev != prev) {
			return false;
		}
		if (b == block) {
			return true;
		}
	}
	return false;
}

template <class type, int baseBlockSize, int minBlockSize>
int kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::CountListed() const {
	int count = 0;
	for (int i = 0; i < LISTS; i++) {
		const bool bit = listBits[i >> 6] >> (i & 63) & 1;
		const bool wordBit = listWords >> (i >> 6) & 1;
		if (bit != (listHead[i] != nullptr) || wordBit != (listBits[i >> 6] != 0)) {
			return -1;
		}
		for (const block_t *b = listHead[i]; b; b = LinksOf(b).next) {
			count++;
		}
	}
	return count;
}

// The block takes over its successor's header and data and its place in the chain.
template <class type, int baseBlockSize, int minBlockSize>
void kaDynamicBlockAlloc<type, baseBlockSize, minBlockSize>::AbsorbNext(block_t *block) {
	block_t *next = block->next;
	block->SetSize(block->GetSize() + HEADER_SIZE + next->GetSize(), block->IsBaseBlock());
	block->next = next->next;
	if (next->next) {
		next->next->prev = block;
	} else {
		lastBlock = block;
	}
}
