// The engine's heap: Mem_Alloc and its companions carve explicit buffers out of
// 65512-byte pages taken from the C heap (small blocks in 33 size classes with
// free lists, medium blocks cut from shared pages and merged again when freed,
// large blocks on a page each) and keep per-frame and running statistics.
// Before Mem_Init and after Mem_Shutdown every call goes to the C heap; a block
// must be freed in the phase it was allocated in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kalib/Lib.h"

class kaCmdArgs;

struct memoryStats_t {
	int count;           // operations counted
	int smallest;        // smallest size seen
	int largest;         // largest size seen
	int64_t totalBytes;  // sum of the sizes
};

void Mem_Init();
void Mem_Shutdown();
void Mem_EnableLeakTest(const char *name);
void Mem_ClearFrameStats();
void Mem_GetFrameStats(memoryStats_t &allocs, memoryStats_t &frees);
void Mem_GetStats(memoryStats_t &stats);
void Mem_UpdateStats(memoryStats_t &stats, int size);
void Mem_UpdateAllocStats(int size);
void Mem_UpdateFreeStats(int size);
// Handlers of "memoryDump" and "memoryDumpCompressed"; they print nothing.
void Mem_Dump_f(const kaCmdArgs &args);
void Mem_DumpCompressed_f(const kaCmdArgs &args);
// Takes the reserve block that a failed page allocation may release and retry with.
void Mem_AllocDefragBlock();

// 0 bytes give null; a block is 8-byte aligned.
void *Mem_Alloc(const int size);
void *Mem_ClearedAlloc(const int size);
void Mem_Free(void *ptr);
char *Mem_CopyString(const char *in);
// 16-byte aligned; freed only with Mem_Free16.
void *Mem_Alloc16(const int size);
void Mem_Free16(void *ptr);

class kaHeap {
public:
	kaHeap();
	~kaHeap();
	kaHeap(const kaHeap &) = delete;
	kaHeap &operator=(const kaHeap &) = delete;

	void Init();
	void *Allocate(const uint32_t bytes);
	// A block of this heap; anything else ends in FatalError "kaHeap::Free: invalid memory block".
	void Free(void *p);
	void *Allocate16(const uint32_t bytes);
	void Free16(void *p);
	// The usable bytes of a block; a pointer that is no block of this heap
	// ends in FatalError with invalidText.
	uint32_t Msize(void *p, const char *invalidText = "kaHeap::Msize: invalid memory block");
	void Dump();
	void AllocDefragBlock();
	// Returns the spare page to the C heap.
	void ReleaseSwappedPages();

	// The byte before every block handed out.
	enum {
		SMALL_ALLOC = 0xAA,
		MEDIUM_ALLOC = 0xBB,
		LARGE_ALLOC = 0xCC,
		INVALID_ALLOC = 0xDD,
	};

	static constexpr uint32_t ALIGN = 8;
	static constexpr uint32_t SMALL_HEADER_SIZE = 2;     // size-class index, tag
	static constexpr uint32_t SMALL_CLASSES = 33;        // blocks of 8 to 264 bytes
	static constexpr uint32_t SMALL_LIMIT = 256;         // requests below are small
	static constexpr uint32_t MEDIUM_LIMIT = 32768;      // requests below are medium
	static constexpr uint32_t PAGE_BYTES = 65512;

private:
	struct page_s;
	struct mediumEntry_s {
		page_s *page;
		uint32_t size;  // whole block with its header
		mediumEntry_s *prev;  // neighbours in address order
		mediumEntry_s *next;
		mediumEntry_s *prevFree;  // the page's free list
		mediumEntry_s *nextFree;
		uint32_t freeBlock;
		// the tag is the header's last byte, past the fields
	};
	struct page_s {
		byte *data;
		uint32_t dataBytes;
		page_s *next;
		page_s *prev;
		uint32_t largestFree;
		mediumEntry_s *firstFree;
	};

	static constexpr uint32_t Align(size_t bytes) {
		return static_cast<uint32_t>((bytes + ALIGN - 1) & ~static_cast<size_t>(ALIGN - 1));
	}

public:
	// A free small block keeps its class's next free block in its first bytes,
	// so the smallest request takes room for one pointer.
	static constexpr uint32_t SMALL_MIN_BYTES = sizeof(byte *);
	static constexpr uint32_t MEDIUM_HEADER_SIZE =
		(offsetof(mediumEntry_s, freeBlock) + sizeof(uint32_t) + 1 + ALIGN - 1) & ~(ALIGN - 1);
	// A free remainder smaller than the smallest medium block is given away
	// with the block it was cut from.
	static constexpr uint32_t MEDIUM_SMALLEST_BLOCK = SMALL_LIMIT + MEDIUM_HEADER_SIZE;
	static constexpr uint32_t LARGE_HEADER_SIZE = (sizeof(page_s *) + 1 + ALIGN - 1) & ~(ALIGN - 1);

private:
	page_s *AllocatePage(uint32_t bytes);
	void FreePage(page_s *p);
	void *MallocOrRecover(size_t bytes, int reportedBytes);
	// the hot paths, defined for inlining where they are used
	inline void *SmallAllocate(uint32_t bytes);
	inline void SmallFree(void *ptr);
	void *MediumAllocate(uint32_t bytes);
	void *MediumAllocateFromPage(page_s *p, uint32_t sizeNeeded);
	void MediumFree(void *ptr);
	void *LargeAllocate(uint32_t bytes);
	void LargeFree(void *ptr);
	// The block's tag when p is a live block of this heap, else 0.
	inline int BlockKind(const void *p) const;
	int CheckedBlockKind(const void *p, int tag) const;
	void UnlinkFreePage(page_s *p);
	void AppendFreePage(page_s *p);
	void RemoveFromFreeList(page_s *p, mediumEntry_s *e);
	void PushFreeList(page_s *p, mediumEntry_s *e);

	byte *smallFreeLists[SMALL_CLASSES];  // header addresses
	page_s *smallCurPage;
	uint32_t smallPageOffset;
	page_s *smallFullPages;
	page_s *mediumFirstFreePage;
	page_s *mediumLastFreePage;
	page_s *mediumUsedPages;
	page_s *largePages;
	page_s *sparePage;
	int pagesAllocated;
	uint32_t pageBytes;
	int pageRequestCount;
	int systemAllocCount;
	int liveBlockCount;
	void *defragBlock;

	friend struct kaHeapInspector;  // the tests' view of the bookkeeping
};
