/*
 * Serves memory requests by size from pages taken from the C heap, and finds the right way to free
 * a block from a tag byte just before the caller's address. Small requests use per-class free
 * lists or the current small page, medium ones are cut from shared pages of linked blocks, and
 * large ones get a page of their own. The Mem_ functions pick this heap or the plain C heap by
 * whether mem_heap is set, and keep the statistics around the heap calls. Small and medium pages
 * stay with the heap until it is destroyed. No lock is taken here, so callers must keep threads
 * from entering it together.
 */
#include "kalib/Heap.h"
#include "kalib/services/Common.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// The block layouts are exact for 4-byte pointers and grow with wider ones.
static_assert(sizeof(void *) != 4 || kaHeap::MEDIUM_HEADER_SIZE == 32, "32-byte medium header");
static_assert(sizeof(void *) != 4 || kaHeap::LARGE_HEADER_SIZE == 8, "8-byte large header");
static_assert(sizeof(void *) != 4 || kaHeap::MEDIUM_SMALLEST_BLOCK == 288, "288-byte smallest medium block");
static_assert(kaHeap::MEDIUM_HEADER_SIZE % kaHeap::ALIGN == 0 && kaHeap::LARGE_HEADER_SIZE % kaHeap::ALIGN == 0,
	"headers keep caller addresses aligned");
// MediumAllocate relies on this: it stores pageBytes as the page's largestFree but the
// rounded-down value as the first entry's size, and the two must be equal.
static_assert(kaHeap::PAGE_BYTES % kaHeap::ALIGN == 0, "whole pages of aligned blocks");

// A report through common, or on stderr without one (before start-up); a fatal
// one ends the program either way.
static void HeapReport(bool fatal, const char *fmt, va_list args) {
	// Longer messages are cut to this buffer. The finished text is then passed on through "%s", so
	// a percent sign in it is not read as a format again.
	char text[kaException::MAX_ERROR_LEN];
	vsnprintf(text, sizeof(text), fmt, args);
	if (kaLib::common) {
		if (fatal) {
			kaLib::common->FatalError("%s", text);
		}
		kaLib::common->Printf("%s", text);
		return;
	}
	fprintf(stderr, fatal ? "%s\n" : "%s", text);
}

// The abort() keeps the noreturn promise even if FatalError should come back, so callers need no
// code for the failed case.
[[noreturn]] static void HeapFatalError(const char *fmt, ...) KA_PRINTF_LIKE(1, 2);
static void HeapFatalError(const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	HeapReport(true, fmt, args);
	va_end(args);
	abort();
}

static void HeapPrintf(const char *fmt, ...) KA_PRINTF_LIKE(1, 2);
static void HeapPrintf(const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	HeapReport(false, fmt, args);
	va_end(args);
}

// Returned by reference because LargeFree also overwrites the tag through it.
static byte &TagOf(const void *p) {
	return const_cast<byte *>(static_cast<const byte *>(p))[-1];
}

// The mask works only for powers of two: for 8 it tests the low three bits, so 0x1008 passes and
// 0x100C does not.
static bool IsAligned(const void *p, uintptr_t alignment) {
	return (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
}

//----------------------------------------------------------------- pages

kaHeap::kaHeap() {
	Init();
}

// Drops the old pointers without freeing what they lead to, so it suits only a heap that owns no
// pages. The spare page, the reserve block and pageBytes must be set before AllocatePage, which
// reads them.
void kaHeap::Init() {
	memset(smallFreeLists, 0, sizeof(smallFreeLists));
	smallFullPages = nullptr;
	mediumFirstFreePage = nullptr;
	mediumLastFreePage = nullptr;
	mediumUsedPages = nullptr;
	largePages = nullptr;
	sparePage = nullptr;
	pagesAllocated = 0;
	pageRequestCount = 0;
	systemAllocCount = 0;
	liveBlockCount = 0;
	defragBlock = nullptr;
	pageBytes = PAGE_BYTES;
	smallCurPage = AllocatePage(pageBytes);
	assert(smallCurPage);
	// the first header sits so that every caller address is aligned
	smallPageOffset = ALIGN - SMALL_HEADER_SIZE;
}

// FreePage may keep one page as the spare instead of freeing it, so the spare is released after
// the lists have been walked.
kaHeap::~kaHeap() {
	if (smallCurPage) {
		FreePage(smallCurPage);
	}
	for (page_s *list : { smallFullPages, largePages, mediumFirstFreePage, mediumUsedPages }) {
		for (page_s *p = list; p;) {
			// Read before FreePage, which may free the record that holds the link.
			page_s *next = p->next;
			FreePage(p);
			p = next;
		}
	}
	free(sparePage);
	free(defragBlock);
	assert(pagesAllocated == 0);
}

// The reserve block is given up for a single retry. A new reserve is taken only after that retry,
// so that it cannot use up the memory just released; reportedBytes serves the messages alone.
void *kaHeap::MallocOrRecover(size_t bytes, int reportedBytes) {
	void *block = malloc(bytes);
	if (block) {
		return block;
	}
	if (!defragBlock) {
		HeapFatalError("malloc failure for %i", reportedBytes);
	}
	HeapPrintf("Freeing defragBlock on alloc of %i.\n", reportedBytes);
	free(defragBlock);
	defragBlock = nullptr;
	block = malloc(bytes);
	AllocDefragBlock();
	if (!block) {
		HeapFatalError("malloc failure for %i", reportedBytes);
	}
	return block;
}

// Puts the page record and its data in one C allocation, so freeing the record frees both. It does
// not return null: a failure ends the program in MallocOrRecover. The caller links the page into a
// list.
kaHeap::page_s *kaHeap::AllocatePage(uint32_t bytes) {
	pageRequestCount++;
	page_s *p;
	// Only an exact size match reuses the spare; its data pointer and dataBytes are still right,
	// so only the links are reset below.
	if (sparePage && sparePage->dataBytes == bytes) {
		p = sparePage;
		sparePage = nullptr;
	} else {
		const size_t blockBytes = static_cast<size_t>(bytes) + sizeof(page_s) + ALIGN - 1;
		if (blockBytes < bytes) {  // wrapped around, on 32-bit machines
			HeapFatalError("malloc failure for %i", static_cast<int>(bytes));
		}
		p = static_cast<page_s *>(MallocOrRecover(blockBytes, static_cast<int>(blockBytes)));
		const uintptr_t afterRecord = reinterpret_cast<uintptr_t>(p + 1);
		// Rounds up to a multiple of 8, using the ALIGN - 1 extra bytes requested above: an
		// address ending in 0x1C becomes 0x20.
		p->data = reinterpret_cast<byte *>((afterRecord + ALIGN - 1) & ~static_cast<uintptr_t>(ALIGN - 1));
		p->dataBytes = bytes;
		p->largestFree = 0;
		p->firstFree = nullptr;
		systemAllocCount++;
	}
	p->next = nullptr;
	p->prev = nullptr;
	pagesAllocated++;
	return p;
}

// The caller must have unlinked the page already. One standard-sized page is kept for the next
// AllocatePage; pagesAllocated drops either way, so the spare is not counted.
void kaHeap::FreePage(page_s *p) {
	assert(p);
	if (p->dataBytes == pageBytes && !sparePage) {
		sparePage = p;
	} else {
		free(p);
	}
	pagesAllocated--;
}

void kaHeap::ReleaseSwappedPages() {
	free(sparePage);
	sparePage = nullptr;
}

void kaHeap::AllocDefragBlock() {
	if (defragBlock) {
		return;
	}
	// Starts at 1 GB and halves until malloc agrees: if 1 GB and 512 MB are refused, a 256 MB
	// block is kept. If even one byte is refused, defragBlock stays null.
	for (int size = 0x40000000; size > 0; size >>= 1) {
		defragBlock = malloc(static_cast<size_t>(size));
		if (defragBlock) {
			HeapPrintf("Allocated a %i mb defrag block\n", size / (1024 * 1024));
			return;
		}
	}
}

//----------------------------------------------------------- front door

void *kaHeap::Allocate(const uint32_t bytes) {
	if (!bytes) {
		return nullptr;
	}
	// Zero-byte requests return before this, as null does in Free, so the count stays balanced.
	liveBlockCount++;
	if (bytes < SMALL_LIMIT) {
		return SmallAllocate(bytes);
	}
	if (bytes < MEDIUM_LIMIT) {
		return MediumAllocate(bytes);
	}
	return LargeAllocate(bytes);
}

inline int kaHeap::BlockKind(const void *p) const {
	// small blocks, the most common, are told by their tag alone
	const int tag = TagOf(p);
	return tag == SMALL_ALLOC ? SMALL_ALLOC : CheckedBlockKind(p, tag);
}

// Tests the header behind a medium or large tag, since a stray byte in foreign memory could equal
// one. A result of 0 makes Free and Msize stop with a fatal error; INVALID_ALLOC, left on freed
// blocks, ends in the default case.
int kaHeap::CheckedBlockKind(const void *p, int tag) const {
	switch (tag) {
		case MEDIUM_ALLOC: {
			// the header must describe a block in use inside its own page
			const mediumEntry_s *e = reinterpret_cast<const mediumEntry_s *>(static_cast<const byte *>(p) - MEDIUM_HEADER_SIZE);
			const byte *at = reinterpret_cast<const byte *>(e);
			// The size is compared with dataBytes before it is subtracted, so the unsigned
			// difference cannot wrap. A 1032-byte block at offset 64480 of a 65512-byte page just
			// passes, as 65512 - 1032 is 64480.
			if (!IsAligned(e, ALIGN) || e->freeBlock != 0 || e->size < MEDIUM_HEADER_SIZE || e->size % ALIGN != 0 ||
				!e->page || at < e->page->data || e->size > e->page->dataBytes ||
				at - e->page->data > static_cast<ptrdiff_t>(e->page->dataBytes - e->size)) {
				return 0;
			}
			return MEDIUM_ALLOC;
		}
		case LARGE_ALLOC: {
			const byte *header = static_cast<const byte *>(p) - LARGE_HEADER_SIZE;
			if (!IsAligned(header, ALIGN)) {
				return 0;
			}
			page_s *page;
			memcpy(&page, header, sizeof(page));
			// The page must point back at this very header, and its size must be one that
			// LargeAllocate can produce.
			if (!page || page->data != header || page->dataBytes < MEDIUM_LIMIT + LARGE_HEADER_SIZE) {
				return 0;
			}
			return LARGE_ALLOC;
		}
		default:
			return 0;
	}
}

void kaHeap::Free(void *p) {
	if (!p) {
		return;
	}
	// The kind is settled before the count or a list changes, because the free routines overwrite
	// the tag.
	const int kind = BlockKind(p);
	if (!kind) {
		HeapFatalError("kaHeap::Free: invalid memory block");
	}
	liveBlockCount--;
	switch (kind) {
		case LARGE_ALLOC:
			LargeFree(p);
			break;
		case MEDIUM_ALLOC:
			MediumFree(p);
			break;
		default:
			SmallFree(p);
			break;
	}
}

// Gives the room in the block, which can exceed the request. A small request of 20 takes a 24-byte
// block of class 2, and 2 * 8 + 8 - 2 gives 22 usable bytes.
uint32_t kaHeap::Msize(void *p, const char *invalidText) {
	if (!p) {
		return 0;
	}
	switch (BlockKind(p)) {
		case SMALL_ALLOC:
			return static_cast<byte *>(p)[-static_cast<int>(SMALL_HEADER_SIZE)] * ALIGN + ALIGN - SMALL_HEADER_SIZE;
		case MEDIUM_ALLOC:
			return reinterpret_cast<mediumEntry_s *>(static_cast<byte *>(p) - MEDIUM_HEADER_SIZE)->size - MEDIUM_HEADER_SIZE;
		case LARGE_ALLOC: {
			page_s *page;
			memcpy(&page, static_cast<byte *>(p) - LARGE_HEADER_SIZE, sizeof(page));
			return page->dataBytes - LARGE_HEADER_SIZE;
		}
		default:
			HeapFatalError("%s", invalidText);
	}
}

// Bypasses the pages: the block comes straight from the C heap and carries no tag, so it must go
// to Free16 and not to Free. It is not in liveBlockCount either.
void *kaHeap::Allocate16(const uint32_t bytes) {
	const size_t raw = static_cast<size_t>(bytes) + 16 + sizeof(void *);
	byte *block = static_cast<byte *>(MallocOrRecover(raw, static_cast<int>(bytes)));
	uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + 15) & ~static_cast<uintptr_t>(15);
	// The original pointer needs room below the aligned address. With 4-byte pointers, a block at
	// 0x1008 gives 0x1010 and leaves 8 bytes, which is enough; a block at 0x1010 leaves none and
	// moves up to 0x1020. The extra bytes requested above cover the worst case.
	if (aligned - reinterpret_cast<uintptr_t>(block) < sizeof(void *)) {
		aligned += 16;
	}
	void **slot = reinterpret_cast<void **>(aligned) - 1;
	*slot = block;
	return reinterpret_cast<void *>(aligned);
}

// Reads the pointer stored below p, so p must not be null; Mem_Free16 filters that out.
void kaHeap::Free16(void *p) {
	free(static_cast<void **>(p)[-1]);
}

//---------------------------------------------------------------- small

inline void *kaHeap::SmallAllocate(uint32_t bytes) {
	if (bytes < SMALL_MIN_BYTES) {
		bytes = SMALL_MIN_BYTES;
	}
	// The header counts toward the rounding: 20 bytes become 22, then 24, and the index is 22 / 8
	// = 2. The largest small request, 255, becomes 264 and index 32, the last class.
	const uint32_t blockSize = Align(bytes + SMALL_HEADER_SIZE);
	const uint32_t index = (blockSize - SMALL_HEADER_SIZE) / ALIGN;
	byte *header = smallFreeLists[index];
	if (header) {
		// Takes the head off the list; the next header's address lies in the first caller bytes.
		// The class index in header[0] is still valid from the first use, so only the tag is
		// rewritten.
		memcpy(&smallFreeLists[index], header + SMALL_HEADER_SIZE, sizeof(byte *));
		header[1] = SMALL_ALLOC;
		return header + SMALL_HEADER_SIZE;
	}
	// Offsets stay 6 past a multiple of 8, so the comparison is exact: with 26 bytes left a
	// 24-byte block fits (22 < 26) and a 32-byte one does not (30 >= 26). The tail of a full page
	// is left unused.
	if (blockSize - SMALL_HEADER_SIZE >= pageBytes - smallPageOffset) {
		smallCurPage->next = smallFullPages;
		smallFullPages = smallCurPage;
		smallCurPage = AllocatePage(pageBytes);
		if (!smallCurPage) {
			return nullptr;
		}
		smallPageOffset = ALIGN - SMALL_HEADER_SIZE;
	}
	header = smallCurPage->data + smallPageOffset;
	header[0] = static_cast<byte>(index);
	header[1] = SMALL_ALLOC;
	smallPageOffset += blockSize;
	return header + SMALL_HEADER_SIZE;
}

// The block goes to the front of its class list, so it is the next one handed out. Its first bytes
// are overwritten by the link, and its page is kept even when all its blocks are free.
inline void kaHeap::SmallFree(void *ptr) {
	byte *header = static_cast<byte *>(ptr) - SMALL_HEADER_SIZE;
	// Marked first, so a second Free before the block is reused finds no valid tag and ends in the
	// fatal error.
	header[1] = INVALID_ALLOC;
	const uint32_t index = header[0];
	if (index >= SMALL_CLASSES) {
		HeapFatalError("SmallFree: invalid memory block");
	}
	memcpy(ptr, &smallFreeLists[index], sizeof(byte *));
	smallFreeLists[index] = header;
}

//--------------------------------------------------------------- medium

static byte &MediumTag(void *entry) {
	return static_cast<byte *>(entry)[kaHeap::MEDIUM_HEADER_SIZE - 1];
}

// Only for pages on the free-page list, since it moves that list's two ends. Clearing both links
// lets the caller put the page at the head of another list.
void kaHeap::UnlinkFreePage(page_s *p) {
	if (p->prev) {
		p->prev->next = p->next;
	} else {
		mediumFirstFreePage = p->next;
	}
	if (p->next) {
		p->next->prev = p->prev;
	} else {
		mediumLastFreePage = p->prev;
	}
	p->prev = nullptr;
	p->next = nullptr;
}

void kaHeap::AppendFreePage(page_s *p) {
	p->next = nullptr;
	p->prev = mediumLastFreePage;
	if (mediumLastFreePage) {
		mediumLastFreePage->next = p;
	} else {
		mediumFirstFreePage = p;
	}
	mediumLastFreePage = p;
}

// Touches only the free-list links. The address-order links and freeBlock are separate, and the
// caller must update those itself.
void kaHeap::RemoveFromFreeList(page_s *p, mediumEntry_s *e) {
	if (e->prevFree) {
		e->prevFree->nextFree = e->nextFree;
	} else {
		p->firstFree = e->nextFree;
	}
	if (e->nextFree) {
		e->nextFree->prevFree = e->prevFree;
	}
	e->prevFree = nullptr;
	e->nextFree = nullptr;
}

void kaHeap::PushFreeList(page_s *p, mediumEntry_s *e) {
	e->prevFree = nullptr;
	e->nextFree = p->firstFree;
	if (e->nextFree) {
		assert(!(e->nextFree->prevFree));
		e->nextFree->prevFree = e;
	}
	p->firstFree = e;
}

// The page must have largestFree of at least sizeNeeded. For a page on the free-page list,
// largestFree is the size of its first free block.
void *kaHeap::MediumAllocateFromPage(page_s *p, uint32_t sizeNeeded) {
	// the first free block is the page's largest: nothing else is searched
	mediumEntry_s *best = p->firstFree;
	assert(best);
	assert(best->size == p->largestFree);
	assert(best->size >= sizeNeeded);

	mediumEntry_s *e;
	// Splits only if the rest could still hold a medium block. With a 32-byte header, a 1000-byte
	// request needs 1032: a 65512-byte block is cut at offset 64480 and stays free with 64480
	// bytes. A 1300-byte block would leave 268, under 288, so it is handed out whole.
	if (best->size >= sizeNeeded + MEDIUM_SMALLEST_BLOCK) {
		// cut from the end, so the free block keeps its place and links
		e = reinterpret_cast<mediumEntry_s *>(reinterpret_cast<byte *>(best) + best->size - sizeNeeded);
		e->page = p;
		e->size = sizeNeeded;
		e->prev = best;
		e->next = best->next;
		if (e->next) {
			e->next->prev = e;
		}
		best->next = e;
		e->prevFree = nullptr;
		e->nextFree = nullptr;
		e->freeBlock = 0;
		best->size -= sizeNeeded;
		p->largestFree = best->size;
	} else {
		// the page counts as full until one of its blocks comes back
		RemoveFromFreeList(p, best);
		best->freeBlock = 0;
		p->largestFree = 0;
		e = best;
	}
	// Both branches end here because the tag is what lets Free accept the block.
	MediumTag(e) = MEDIUM_ALLOC;
	return reinterpret_cast<byte *>(e) + MEDIUM_HEADER_SIZE;
}

void *kaHeap::MediumAllocate(uint32_t bytes) {
	const uint32_t sizeNeeded = Align(bytes) + MEDIUM_HEADER_SIZE;
	page_s *p;
	// Takes the first page that fits, not the tightest, judging each by largestFree without
	// walking its blocks.
	for (p = mediumFirstFreePage; p; p = p->next) {
		if (p->largestFree >= sizeNeeded) {
			break;
		}
	}
	if (!p) {
		p = AllocatePage(pageBytes);
		if (!p) {
			return nullptr;
		}
		p->prev = nullptr;
		p->next = mediumFirstFreePage;
		if (p->next) {
			p->next->prev = p;
		} else {
			mediumLastFreePage = p;
		}
		mediumFirstFreePage = p;

		// A new page starts as a single free block over its whole length; null neighbours mark the
		// page's ends, so merging cannot run past them.
		mediumEntry_s *e = reinterpret_cast<mediumEntry_s *>(p->data);
		e->page = p;
		e->size = pageBytes & ~(ALIGN - 1);
		e->prev = nullptr;
		e->next = nullptr;
		e->prevFree = nullptr;
		e->nextFree = nullptr;
		e->freeBlock = 1;
		MediumTag(e) = INVALID_ALLOC;
		p->largestFree = pageBytes;
		p->firstFree = e;
	}

	void *data = MediumAllocateFromPage(p, sizeNeeded);

	if (p->largestFree >= MEDIUM_SMALLEST_BLOCK) {
		if (p != mediumFirstFreePage) {
			// turn the list as a ring so that the page that served comes first
			assert(mediumLastFreePage);
			assert(mediumFirstFreePage);
			assert(p->prev);
			// With pages A B C D and C serving, the list becomes C D A B: the old ends are joined
			// and the ring is cut before C. No page is lost, and the next search starts at C.
			mediumLastFreePage->next = mediumFirstFreePage;
			mediumFirstFreePage->prev = mediumLastFreePage;
			mediumLastFreePage = p->prev;
			p->prev->next = nullptr;
			p->prev = nullptr;
			mediumFirstFreePage = p;
		}
	} else {
		// The block was taken whole, which set largestFree to 0. The page leaves the searched list
		// until MediumFree brings it back.
		UnlinkFreePage(p);
		p->next = mediumUsedPages;
		if (mediumUsedPages) {
			mediumUsedPages->prev = p;
		}
		mediumUsedPages = p;
	}
	return data;
}

// Merges the block with free neighbours on both sides, so two free blocks do not stay side by
// side. The header fields stay readable after the free and are what the later merges use.
void kaHeap::MediumFree(void *ptr) {
	mediumEntry_s *e = reinterpret_cast<mediumEntry_s *>(static_cast<byte *>(ptr) - MEDIUM_HEADER_SIZE);
	MediumTag(e) = INVALID_ALLOC;
	assert(e->size);
	assert(e->freeBlock == 0);
	page_s *p = e->page;
	// Saved before the merges change it, because it tells at the end which list the page is on.
	const uint32_t oldLargest = p->largestFree;

	mediumEntry_s *prev = e->prev;
	// The earlier block absorbs this one and keeps its place in the free list, so only its size
	// and address links change. From here on e means the merged block.
	if (prev && prev->freeBlock) {
		prev->size += e->size;
		prev->next = e->next;
		if (e->next) {
			e->next->prev = prev;
		}
		e = prev;
	} else {
		PushFreeList(p, e);
		p->largestFree = e->size;
		e->freeBlock = 1;
	}

	mediumEntry_s *next = e->next;
	if (next && next->freeBlock) {
		e->size += next->size;
		e->next = next->next;
		if (next->next) {
			next->next->prev = e;
		}
		if (!next->prevFree) {
			assert(next == p->firstFree);
		}
		// The absorbed block no longer exists on its own, so it must leave the free list or it
		// could be handed out inside e.
		RemoveFromFreeList(p, next);
	}

	p->largestFree = p->firstFree ? p->firstFree->size : 0;
	// A block that grew past the first one moves to the front, the only place
	// MediumAllocateFromPage looks. For example, 288 free, 1032 freed and 2000 free merge into
	// 3320.
	if (e->size > p->largestFree) {
		assert(e != p->firstFree);
		RemoveFromFreeList(p, e);
		PushFreeList(p, e);
		p->largestFree = e->size;
	}

	// Pages on the used list have largestFree 0, those on the free-page list at least the smallest
	// block, so this test picks out the used ones.
	if (oldLargest < MEDIUM_SMALLEST_BLOCK) {
		// back from the used pages to the end of the free-page list
		if (p->prev) {
			p->prev->next = p->next;
		} else {
			mediumUsedPages = p->next;
		}
		if (p->next) {
			p->next->prev = p->prev;
		}
		AppendFreePage(p);
	}
}

//---------------------------------------------------------------- large

void *kaHeap::LargeAllocate(uint32_t bytes) {
	// Adding the header to a larger value would wrap to a tiny page size.
	if (bytes > UINT32_MAX - LARGE_HEADER_SIZE) {
		HeapFatalError("malloc failure for %i", static_cast<int>(bytes));
	}
	page_s *p = AllocatePage(bytes + LARGE_HEADER_SIZE);
	if (!p) {
		return nullptr;
	}
	// The page's own address opens the header so that LargeFree and Msize can find the record; the
	// tag takes the header's last byte, beyond the pointer.
	memcpy(p->data, &p, sizeof(p));
	p->data[LARGE_HEADER_SIZE - 1] = LARGE_ALLOC;
	p->prev = nullptr;
	p->next = largePages;
	if (largePages) {
		largePages->prev = p;
	}
	largePages = p;
	return p->data + LARGE_HEADER_SIZE;
}

void kaHeap::LargeFree(void *ptr) {
	page_s *p;
	memcpy(&p, static_cast<byte *>(ptr) - LARGE_HEADER_SIZE, sizeof(p));
	// Must come before FreePage, after which this memory may belong to the C heap.
	TagOf(ptr) = INVALID_ALLOC;
	if (p->prev) {
		p->prev->next = p->next;
	} else {
		largePages = p->next;
	}
	if (p->next) {
		p->next->prev = p->prev;
	}
	FreePage(p);
}

//----------------------------------------------------------------- dump

void kaHeap::Dump() {
	auto dumpPage = [](const page_s *p, const char *use) {
		kaLib::common->Printf("%p  bytes %-8d  (%s)\n", static_cast<void *>(p->data), static_cast<int>(p->dataBytes), use);
	};
	auto dumpList = [&](const page_s *first, const char *use) {
		for (const page_s *p = first; p; p = p->next) {
			dumpPage(p, use);
		}
	};
	dumpList(smallFullPages, "in use by small heap");
	if (smallCurPage) {
		dumpPage(smallCurPage, "small heap active page");
	}
	dumpList(mediumUsedPages, "completely used by medium heap");
	dumpList(mediumFirstFreePage, "partially used by medium heap");
	dumpList(largePages, "fully used by large heap");
	kaLib::common->Printf("pages allocated : %d\n", pagesAllocated);
}

//----------------------------------------------------------- statistics

static kaHeap *mem_heap = nullptr;
// The first recorded size below 0x0fffffff replaces both extremes: after a single 22, smallest and
// largest are both 22.
static const memoryStats_t clearedStats = { 0, 0x0fffffff, -1, 0 };
static memoryStats_t mem_total_allocs = clearedStats;
static memoryStats_t mem_frame_allocs = clearedStats;
static memoryStats_t mem_frame_frees = clearedStats;

static inline void UpdateStats(memoryStats_t &stats, int size) {
	stats.count++;
	if (size < stats.smallest) {
		stats.smallest = size;
	}
	if (size > stats.largest) {
		stats.largest = size;
	}
	stats.totalBytes += size;
}

void Mem_UpdateStats(memoryStats_t &stats, int size) {
	UpdateStats(stats, size);
}

static inline void UpdateAllocStats(int size) {
	UpdateStats(mem_frame_allocs, size);
	UpdateStats(mem_total_allocs, size);
}

// In the running totals, count and totalBytes describe what is still allocated, while smallest and
// largest are not taken back.
static inline void UpdateFreeStats(int size) {
	UpdateStats(mem_frame_frees, size);
	mem_total_allocs.count--;
	mem_total_allocs.totalBytes -= size;
}

void Mem_UpdateAllocStats(int size) {
	UpdateAllocStats(size);
}

void Mem_UpdateFreeStats(int size) {
	UpdateFreeStats(size);
}

void Mem_ClearFrameStats() {
	mem_frame_allocs = clearedStats;
	mem_frame_frees = clearedStats;
}

void Mem_GetFrameStats(memoryStats_t &allocs, memoryStats_t &frees) {
	allocs = mem_frame_allocs;
	frees = mem_frame_frees;
}

void Mem_GetStats(memoryStats_t &stats) {
	stats = mem_total_allocs;
}

void Mem_EnableLeakTest(const char *) {
}

void Mem_Dump_f(const kaCmdArgs &) {
}

void Mem_DumpCompressed_f(const kaCmdArgs &) {
}

//------------------------------------------------------------ front end

void Mem_Init() {
#if !defined(TAVRO_SANITIZE)
	// the sanitizer builds keep every block on the C heap, where they see it
	mem_heap = new kaHeap;
#endif
	Mem_ClearFrameStats();
}

// The global is cleared before the delete, so a Mem_ call made from then on takes the C heap path.
void Mem_Shutdown() {
	kaHeap *heap = mem_heap;
	mem_heap = nullptr;
	delete heap;
}

void Mem_AllocDefragBlock() {
	if (mem_heap) {
		mem_heap->AllocDefragBlock();
	}
}

// The C heap's answer, which the callers do not check: a failure ends here.
static void *CheckedMalloc(size_t bytes) {
	void *block = malloc(bytes);
	if (!block) {
		HeapFatalError("malloc failure for %zu", bytes);
	}
	return block;
}

void *Mem_Alloc(const int size) {
	if (!size) {
		return nullptr;
	}
	if (size < 0) {
		HeapFatalError("malloc failure for %i", size);
	}
	if (!mem_heap) {
		return CheckedMalloc(static_cast<size_t>(size));
	}
	void *mem = mem_heap->Allocate(static_cast<uint32_t>(size));
	// Records the usable size, not the request, because Mem_Free can only learn the former: a
	// request of 20 adds 22 and later subtracts 22.
	UpdateAllocStats(static_cast<int>(mem_heap->Msize(mem)));
	return mem;
}

void Mem_Free(void *ptr) {
	if (!ptr) {
		return;
	}
	if (!mem_heap) {
		free(ptr);
		return;
	}
	// The size must be read while the block is live. This is also where a bad pointer is caught,
	// before the statistics change, hence the text that names Free.
	UpdateFreeStats(static_cast<int>(mem_heap->Msize(ptr, "kaHeap::Free: invalid memory block")));
	mem_heap->Free(ptr);
}

void *Mem_Alloc16(const int size) {
	if (!size) {
		return nullptr;
	}
	if (size < 0) {
		HeapFatalError("malloc failure for %i", size);
	}
	if (!mem_heap) {
		// still 16-byte aligned, and still given back with the C heap's free
		void *mem = nullptr;
		if (posix_memalign(&mem, 16, static_cast<size_t>(size)) != 0) {
			HeapFatalError("malloc failure for %i", size);
		}
		return mem;
	}
	void *mem = mem_heap->Allocate16(static_cast<uint32_t>(size));
	assert(IsAligned(mem, 16));
	// Only the per-frame figure counts these blocks, by requested size; Mem_Free16 records
	// nothing, so the running totals leave them out on both sides.
	UpdateStats(mem_frame_allocs, size);
	return mem;
}

void Mem_Free16(void *ptr) {
	if (!ptr) {
		return;
	}
	if (!mem_heap) {
		free(ptr);
		return;
	}
	assert(IsAligned(ptr, 16));
	mem_heap->Free16(ptr);
}

void *Mem_ClearedAlloc(const int size) {
	void *mem = Mem_Alloc(size);
	if (mem) {
		// Clears the requested bytes only; extra room in the block keeps its old content.
		memset(mem, 0, static_cast<size_t>(size));
	}
	return mem;
}

// The input must not be null. The terminator makes the size at least 1, so an empty string still
// gets a block, to be freed with Mem_Free.
char *Mem_CopyString(const char *in) {
	const size_t len = strlen(in);
	char *out = static_cast<char *>(Mem_Alloc(static_cast<int>(len + 1)));
	memcpy(out, in, len + 1);
	return out;
}
