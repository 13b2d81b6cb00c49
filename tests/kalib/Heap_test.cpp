/*
 * Tests the engine heap at two levels: kaHeap itself, then the Mem_ functions in front of it with
 * their statistics. Requests fall into small, medium and large blocks by size, and the byte before
 * each block holds a tag for its kind, which Free and Msize go by. kaHeapInspector reads the
 * heap's private page lists, so a test can check the structure after each operation and not only
 * the returned pointers. The tests of exhausted memory run in child processes with a capped
 * address space. The last test covers the Mem_ functions outside Mem_Init and Mem_Shutdown, where
 * the C heap serves them.
 */
#include "kalib/Heap.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestServices.h"

// The tests' view of the heap's bookkeeping.
struct kaHeapInspector {
	typedef kaHeap::page_s page_s;
	typedef kaHeap::mediumEntry_s mediumEntry_s;

	explicit kaHeapInspector(kaHeap &heap) : h(heap) {}

	static std::vector<page_s *> List(page_s *first) {
		std::vector<page_s *> pages;
		for (page_s *p = first; p; p = p->next) {
			pages.push_back(p);
		}
		return pages;
	}
	std::vector<page_s *> FreePages() const { return List(h.mediumFirstFreePage); }
	std::vector<page_s *> UsedPages() const { return List(h.mediumUsedPages); }
	// Valid only for a medium block, whose header ends where the block begins and holds a pointer
	// to its page.
	static page_s *PageOf(void *mediumBlock) {
		return reinterpret_cast<mediumEntry_s *>(static_cast<byte *>(mediumBlock) - kaHeap::MEDIUM_HEADER_SIZE)->page;
	}
	// The header of a large block begins with the pointer to its page; memcpy reads it without
	// assuming its alignment.
	static page_s *LargePageOf(void *largeBlock) {
		page_s *p;
		memcpy(&p, static_cast<byte *>(largeBlock) - kaHeap::LARGE_HEADER_SIZE, sizeof(p));
		return p;
	}
	static uint32_t LargestFree(page_s *p) { return p->largestFree; }
	// sizes of a page's blocks in address order, free ones negative
	static std::vector<int> Blocks(page_s *p) {
		// Sizes include the headers. Three 1000-byte blocks in an empty page give three positive
		// numbers and then a negative one for the rest.
		std::vector<int> sizes;
		for (mediumEntry_s *e = reinterpret_cast<mediumEntry_s *>(p->data); e; e = e->next) {
			sizes.push_back(e->freeBlock ? -static_cast<int>(e->size) : static_cast<int>(e->size));
		}
		return sizes;
	}

	// Every invariant of the medium pages; "" when they all hold.
	std::string CheckMedium() const {
		// Shared by both lists, so a page linked into the two at once is caught as well as one met
		// twice in the same list.
		std::set<page_s *> seen;
		page_s *last = nullptr;
		for (page_s *p = h.mediumFirstFreePage; p; last = p, p = p->next) {
			if (p->prev != last) return "free-page list: broken prev link";
			if (!seen.insert(p).second) return "free-page list: page twice";
			// A page's list depends on its room: with at least MEDIUM_SMALLEST_BLOCK free it
			// belongs here, with less it belongs in the used list.
			if (p->largestFree < kaHeap::MEDIUM_SMALLEST_BLOCK) return "free-page list: page without room";
			if (!p->firstFree || p->firstFree->size != p->largestFree) return "free-page list: largestFree is not firstFree";
			const std::string page = CheckPage(p);
			if (!page.empty()) return page;
		}
		if (last != h.mediumLastFreePage) return "free-page list: wrong last page";
		last = nullptr;
		for (page_s *p = h.mediumUsedPages; p; last = p, p = p->next) {
			if (p->prev != last) return "used list: broken prev link";
			if (!seen.insert(p).second) return "used list: page twice";
			if (p->largestFree >= kaHeap::MEDIUM_SMALLEST_BLOCK) return "used list: page with room";
			const std::string page = CheckPage(p);
			if (!page.empty()) return page;
		}
		return "";
	}

	// Walks the page twice, by address and then along its free list, and returns the first broken
	// rule or "". The first walk collects the free blocks, and the second must meet exactly those.
	static std::string CheckPage(page_s *p) {
		std::set<mediumEntry_s *> freeBlocks;
		uint32_t total = 0;
		mediumEntry_s *prev = nullptr;
		for (mediumEntry_s *e = reinterpret_cast<mediumEntry_s *>(p->data); e; prev = e, e = e->next) {
			if (e->page != p) return "block of another page";
			if (e->prev != prev) return "broken address-order link";
			if (e->size < kaHeap::MEDIUM_HEADER_SIZE || e->size % kaHeap::ALIGN) return "bad block size";
			// The blocks tile the page: each ends where the next begins, and the last ends at
			// dataBytes rounded down to a multiple of ALIGN.
			byte *end = reinterpret_cast<byte *>(e) + e->size;
			if (e->next && end != reinterpret_cast<byte *>(e->next)) return "gap or overlap between blocks";
			if (!e->next && end != p->data + (p->dataBytes & ~(kaHeap::ALIGN - 1))) return "blocks do not fill the page";
			if (e->freeBlock) {
				// Freeing merges neighbours, so two free blocks in a row mean that a merge was
				// missed.
				if (prev && prev->freeBlock) return "two free neighbours";
				freeBlocks.insert(e);
			} else if (reinterpret_cast<byte *>(e)[kaHeap::MEDIUM_HEADER_SIZE - 1] != kaHeap::MEDIUM_ALLOC) {
				return "block in use without its tag";
			}
			total += e->size;
		}
		if (total != (p->dataBytes & ~(kaHeap::ALIGN - 1))) return "sizes do not add up";
		size_t listed = 0;
		mediumEntry_s *prevFree = nullptr;
		for (mediumEntry_s *e = p->firstFree; e; prevFree = e, e = e->nextFree, listed++) {
			if (e->prevFree != prevFree) return "broken free-list link";
			if (!freeBlocks.count(e)) return "free list holds a block in use";
			if (listed > freeBlocks.size()) return "free list loops";
		}
		// Each listed block is in the set and the back links rule out repeats, so equal counts
		// mean equal sets.
		if (listed != freeBlocks.size()) return "free block missing from the free list";
		return "";
	}

	int PagesAllocated() const { return h.pagesAllocated; }
	int SystemAllocCount() const { return h.systemAllocCount; }
	int LiveBlocks() const { return h.liveBlockCount; }
	page_s *SparePage() const { return h.sparePage; }
	bool HasFullSmallPages() const { return h.smallFullPages != nullptr; }

	kaHeap &h;
};

namespace {

const bool narrowPointers = sizeof(void *) == 4;

class HeapTest : public ServicesTest {
protected:
	// gtest builds a new fixture for each test, so page and block counts start from an unused
	// heap.
	kaHeap heap;
	kaHeapInspector inspect{ heap };
};

// The byte right before a block tells its kind; this holds for small, medium and large blocks
// alike.
byte Tag(void *p) {
	return static_cast<byte *>(p)[-1];
}

}  // namespace

TEST_F(HeapTest, SizeClassesTagsAndUsableSizes) {
	struct Case {
		uint32_t request;
		int tag;
		uint32_t usable;
	};
	// The smallest class is 8 bytes with 4-byte pointers and 16 otherwise; less the 2 header bytes
	// that leaves 6 or 14.
	const uint32_t smallest = narrowPointers ? 6 : 14;
	// Small requests add 2 header bytes and round up to a multiple of 8: 15 becomes 17, then 24,
	// with 22 usable, and 255 becomes 264 with 262 usable. Medium sizes round up without that
	// loss, 257 to 264, and large ones stay exact. The kind changes at 256 and at 32768.
	const Case cases[] = {
		{ 1, kaHeap::SMALL_ALLOC, smallest },
		{ 4, kaHeap::SMALL_ALLOC, smallest },
		{ 5, kaHeap::SMALL_ALLOC, smallest },
		{ 6, kaHeap::SMALL_ALLOC, smallest },
		{ 7, kaHeap::SMALL_ALLOC, 14 },  // 7 + 2 header bytes need the 16-byte class
		{ 14, kaHeap::SMALL_ALLOC, 14 },
		{ 15, kaHeap::SMALL_ALLOC, 22 },
		{ 254, kaHeap::SMALL_ALLOC, 254 },
		{ 255, kaHeap::SMALL_ALLOC, 262 },
		{ 256, kaHeap::MEDIUM_ALLOC, 256 },
		{ 257, kaHeap::MEDIUM_ALLOC, 264 },
		{ 32767, kaHeap::MEDIUM_ALLOC, 32768 },
		{ 32768, kaHeap::LARGE_ALLOC, 32768 },
		{ 100001, kaHeap::LARGE_ALLOC, 100001 },
	};
	EXPECT_EQ(heap.Allocate(0), nullptr);
	EXPECT_EQ(inspect.LiveBlocks(), 0);
	std::vector<void *> blocks;
	for (const Case &c : cases) {
		void *p = heap.Allocate(c.request);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(Tag(p), c.tag) << c.request;
		EXPECT_EQ(heap.Msize(p), c.usable) << c.request;
		EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << c.request;
		// Writing all of the usable size would damage a neighbour's header if Msize reported too
		// much, and CheckMedium or a later Free would then fail.
		memset(p, 0x5A, c.usable);
		blocks.push_back(p);
	}
	EXPECT_EQ(inspect.LiveBlocks(), static_cast<int>(blocks.size()));
	EXPECT_EQ(inspect.CheckMedium(), "");
	for (void *p : blocks) {
		heap.Free(p);
	}
	EXPECT_EQ(inspect.LiveBlocks(), 0);
	EXPECT_EQ(inspect.CheckMedium(), "");
}

TEST_F(HeapTest, SmallBlocksComeBackFromTheirClassListLastFreedFirst) {
	void *a = heap.Allocate(40);
	void *b = heap.Allocate(40);
	void *other = heap.Allocate(100);
	heap.Free(a);
	heap.Free(b);
	heap.Free(other);
	// 40, 41 and 46 bytes plus the 2 header bytes all round up to 48, so b and then a come back
	// for other sizes of the same class. 100 bytes need 104 and use another list.
	EXPECT_EQ(heap.Allocate(41), b);
	EXPECT_EQ(heap.Allocate(46), a);
	void *fresh = heap.Allocate(40);
	EXPECT_NE(fresh, a);
	EXPECT_NE(fresh, b);
	EXPECT_EQ(heap.Allocate(100), other);

	// a full page is put aside and carving goes on in a new one
	std::set<void *> seen;
	const int pagesBefore = inspect.PagesAllocated();
	// 200 + 2 rounds up to 208, and 400 such blocks take 83200 bytes: more than one page of 65512
	// and less than two, so just one page is added.
	for (int i = 0; i < 400; i++) {
		byte *p = static_cast<byte *>(heap.Allocate(200));
		ASSERT_TRUE(seen.insert(p).second);
		memset(p, i & 0xff, 200);
	}
	EXPECT_TRUE(inspect.HasFullSmallPages());
	EXPECT_EQ(inspect.PagesAllocated(), pagesBefore + 1);
	int i = 0;
	// Intact tags show that no block's fill reached the header of the next.
	for (void *p : seen) {
		EXPECT_EQ(Tag(p), kaHeap::SMALL_ALLOC) << i++;
	}
}

TEST_F(HeapTest, FreedNeighboursMergeInAnyOrder) {
	const int orders[][3] = { { 0, 2, 1 }, { 0, 1, 2 }, { 1, 0, 2 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };
	// An emptied medium page stays in the free-page list, so one page serves all six orders.
	// Between them they merge a block with the one before it, the one after it, and both.
	for (const auto &order : orders) {
		void *blocks[3];
		for (void *&b : blocks) {
			b = heap.Allocate(1000);
		}
		kaHeapInspector::page_s *page = kaHeapInspector::PageOf(blocks[0]);
		ASSERT_EQ(kaHeapInspector::Blocks(page).size(), 4u);
		for (int k : order) {
			heap.Free(blocks[k]);
			ASSERT_EQ(inspect.CheckMedium(), "") << order[0] << order[1] << order[2];
		}
		// one free block covers the page again
		EXPECT_EQ(kaHeapInspector::Blocks(page), std::vector<int>{ -static_cast<int>(kaHeap::PAGE_BYTES) });
		EXPECT_EQ(kaHeapInspector::LargestFree(page), kaHeap::PAGE_BYTES);
	}
	EXPECT_EQ(inspect.FreePages().size(), 1u);
}

TEST_F(HeapTest, FullPageMovesToUsedListAndBackToTheEnd) {
	const uint32_t h = kaHeap::MEDIUM_HEADER_SIZE;
	void *r1 = heap.Allocate(30000);
	void *r2 = heap.Allocate(30000);
	kaHeapInspector::page_s *p1 = kaHeapInspector::PageOf(r1);
	const uint32_t rest = kaHeapInspector::LargestFree(p1);
	ASSERT_EQ(rest, kaHeap::PAGE_BYTES - 2 * (30000 + h));
	// less than a smallest medium block would be left: the whole block is taken
	const uint32_t request = rest - h - 96;
	// A split would leave only 96 bytes, so the block keeps them: Msize gives request + 96, and
	// the page has nothing free.
	void *r3 = heap.Allocate(request);
	EXPECT_EQ(heap.Msize(r3), rest - h);
	EXPECT_EQ(kaHeapInspector::LargestFree(p1), 0u);
	EXPECT_EQ(inspect.UsedPages(), std::vector<kaHeapInspector::page_s *>{ p1 });
	EXPECT_TRUE(inspect.FreePages().empty());

	void *other = heap.Allocate(1000);
	kaHeapInspector::page_s *p2 = kaHeapInspector::PageOf(other);
	EXPECT_NE(p2, p1);
	// The freed block gives p1 room again, so it returns to the free-page list, behind p2.
	heap.Free(r1);
	EXPECT_TRUE(inspect.UsedPages().empty());
	EXPECT_EQ(inspect.FreePages(), (std::vector<kaHeapInspector::page_s *>{ p2, p1 }));
	EXPECT_EQ(inspect.CheckMedium(), "");

	// a request only the last page can take turns the list so that page leads
	heap.Allocate(20000);
	heap.Allocate(20000);
	// p2 has less than 65512 - 1000 - 40000 = 24512 bytes left, while p1 still has the 30000-byte
	// block that r1 gave back.
	const uint32_t need = 25000 + h;
	ASSERT_LT(kaHeapInspector::LargestFree(p2), need);
	ASSERT_GE(kaHeapInspector::LargestFree(p1), need);
	void *r4 = heap.Allocate(25000);
	EXPECT_EQ(kaHeapInspector::PageOf(r4), p1);
	EXPECT_EQ(inspect.FreePages(), (std::vector<kaHeapInspector::page_s *>{ p1, p2 }));
	EXPECT_EQ(inspect.CheckMedium(), "");
	heap.Free(r2);
	heap.Free(r3);
	EXPECT_EQ(inspect.CheckMedium(), "");
}

TEST_F(HeapTest, StandardSizedPageIsKeptAsTheSpare) {
	const int systemBefore = inspect.SystemAllocCount();
	// Block and large header together make exactly PAGE_BYTES. Only a page of that size is kept on
	// Free, and it can later serve as a medium page.
	void *large = heap.Allocate(kaHeap::PAGE_BYTES - kaHeap::LARGE_HEADER_SIZE);
	kaHeapInspector::page_s *page = kaHeapInspector::LargePageOf(large);
	EXPECT_EQ(heap.Msize(large), kaHeap::PAGE_BYTES - kaHeap::LARGE_HEADER_SIZE);
	heap.Free(large);
	EXPECT_EQ(inspect.SparePage(), page);
	// freeing it again is caught: the spare page still holds its tag
	EXPECT_THROW(heap.Free(large), TestFatalError);
	EXPECT_EQ(services.common.lastError, "kaHeap::Free: invalid memory block");

	// the next standard page request takes the spare page back
	void *medium = heap.Allocate(300);
	EXPECT_EQ(kaHeapInspector::PageOf(medium), page);
	EXPECT_EQ(inspect.SparePage(), nullptr);
	EXPECT_EQ(inspect.SystemAllocCount(), systemBefore + 1);

	// other sizes go back to the C heap
	void *big = heap.Allocate(50000);
	heap.Free(big);
	EXPECT_EQ(inspect.SparePage(), nullptr);
	heap.Free(medium);
}

TEST_F(HeapTest, InvalidBlocksEndInFatalErrors) {
	void *small = heap.Allocate(10);
	void *medium = heap.Allocate(1000);
	heap.Free(small);
	heap.Free(medium);
	// The pointers passed below lie 128 bytes into these arrays, so the header bytes the heap
	// looks at are inside the array. Here they are all zero, which is no valid tag.
	alignas(16) byte foreign[256] = {};
	alignas(16) byte fakeMedium[256] = {};
	fakeMedium[127] = kaHeap::MEDIUM_ALLOC;  // tag with an empty header before it
	alignas(16) byte fakeLarge[256] = {};
	fakeLarge[127] = kaHeap::LARGE_ALLOC;  // tag with a null page pointer
	// A small block's two header bytes are its class and then its tag. This tag is valid, but 40
	// is past the last class, so the error comes from SmallFree.
	alignas(16) byte badClass[256] = {};
	badClass[126] = 40;
	badClass[127] = kaHeap::SMALL_ALLOC;

	struct Case {
		const char *what;
		void *p;
		const char *freeError;
	};
	const Case cases[] = {
		{ "small freed twice", small, "kaHeap::Free: invalid memory block" },
		{ "medium freed twice", medium, "kaHeap::Free: invalid memory block" },
		{ "foreign block", foreign + 128, "kaHeap::Free: invalid memory block" },
		{ "forged medium tag", fakeMedium + 128, "kaHeap::Free: invalid memory block" },
		{ "forged large tag", fakeLarge + 128, "kaHeap::Free: invalid memory block" },
		{ "small class out of range", badClass + 128, "SmallFree: invalid memory block" },
	};
	for (const Case &c : cases) {
		services.common.Clear();
		EXPECT_THROW(heap.Free(c.p), TestFatalError) << c.what;
		EXPECT_EQ(services.common.lastError, c.freeError) << c.what;
		if (c.p != badClass + 128) {
			EXPECT_THROW(heap.Msize(c.p), TestFatalError) << c.what;
			EXPECT_EQ(services.common.lastError, "kaHeap::Msize: invalid memory block") << c.what;
		}
	}
	// The refused calls must leave the medium pages as they were.
	EXPECT_EQ(inspect.CheckMedium(), "");
}

TEST_F(HeapTest, Allocate16LeavesRoomForTheRawPointer) {
	// The raw pointer is kept in the slot just before the aligned block. With 8-byte pointers the
	// block lies 8 to 23 bytes behind raw; any closer and the slot would reach into the heap's own
	// header.
	for (uint32_t size : { 1u, 15u, 16u, 17u, 100u, 4096u, 100000u }) {
		std::vector<void *> blocks;
		for (int i = 0; i < 8; i++) {
			byte *p = static_cast<byte *>(heap.Allocate16(size));
			ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
			byte *raw = static_cast<byte *>(reinterpret_cast<void **>(p)[-1]);
			EXPECT_GE(p - raw, static_cast<ptrdiff_t>(sizeof(void *))) << size;
			EXPECT_LT(p - raw, static_cast<ptrdiff_t>(16 + sizeof(void *))) << size;
			memset(p, 0xA5, size);
			blocks.push_back(p);
		}
		for (void *p : blocks) {
			// Aligned blocks need Free16: the bytes before them hold the raw pointer, not a heap
			// tag.
			heap.Free16(p);
		}
	}
}

TEST_F(HeapTest, RandomSequenceKeepsMediumPagesConsistent) {
	// The seed is fixed and the standard defines this generator's output, so a failing step can be
	// repeated.
	std::mt19937 random(20240611);
	struct Live {
		byte *p;
		uint32_t size;
		byte fill;
	};
	std::vector<Live> live;
	// Checks the fill, frees the block and closes the gap with the last entry. The entry is copied
	// first because its slot is overwritten, and the order of live carries no meaning.
	auto checkAndFree = [&](size_t index) {
		Live block = live[index];
		for (uint32_t k = 0; k < block.size; k++) {
			ASSERT_EQ(block.p[k], block.fill) << "block overwritten";
		}
		heap.Free(block.p);
		live[index] = live.back();
		live.pop_back();
	};
	for (int step = 0; step < 6000; step++) {
		// 55 steps in 100 allocate and 45 free, so the number of live blocks grows by about one in
		// ten steps, to some 600 at the end.
		if (live.empty() || random() % 100 < 55) {
			const uint32_t kind = random() % 100;
			// About 25 in 100 are small (1 to 255 bytes), 72 medium (256 to 32767) and 3 large
			// (32768 to 102767), so most of the work falls on the medium pages.
			const uint32_t size = kind < 25 ? 1 + random() % 255 : kind < 97 ? 256 + random() % 32512 : 32768 + random() % 70000;
			byte *p = static_cast<byte *>(heap.Allocate(size));
			ASSERT_NE(p, nullptr);
			ASSERT_GE(heap.Msize(p), size);
			const byte fill = static_cast<byte>(step);
			// only the first and last bytes of big blocks, to keep the run short
			memset(p, fill, std::min<uint32_t>(size, 64));
			// Live keeps a size of at most 64, so only the head is compared later. The tail is
			// written to make a block that is too short spoil the next header, which CheckMedium
			// reports.
			if (size > 64) {
				memset(p + size - 64, fill, 64);
			}
			live.push_back({ p, std::min<uint32_t>(size, 64), fill });
		} else {
			checkAndFree(random() % live.size());
		}
		ASSERT_EQ(inspect.CheckMedium(), "") << "step " << step;
		ASSERT_EQ(inspect.LiveBlocks(), static_cast<int>(live.size()));
	}
	while (!live.empty()) {
		checkAndFree(live.size() - 1);
	}
	ASSERT_EQ(inspect.CheckMedium(), "");
	EXPECT_TRUE(inspect.UsedPages().empty());
	// With everything freed, each page must have merged back into a single free block.
	for (kaHeapInspector::page_s *p : inspect.FreePages()) {
		EXPECT_EQ(kaHeapInspector::Blocks(p), std::vector<int>{ -static_cast<int>(kaHeap::PAGE_BYTES) });
	}
}

// One small, one medium and one large block take a page each, which makes the three pages in the
// total.
TEST_F(HeapTest, DumpListsEveryPage) {
	heap.Allocate(10);
	heap.Allocate(1000);
	heap.Allocate(40000);
	heap.Dump();
	const std::string &out = services.common.printed;
	EXPECT_NE(out.find("(small heap active page)\n"), std::string::npos) << out;
	EXPECT_NE(out.find("bytes 65512     (partially used by medium heap)\n"), std::string::npos) << out;
	EXPECT_NE(out.find("(fully used by large heap)\n"), std::string::npos) << out;
	EXPECT_NE(out.find("pages allocated : 3\n"), std::string::npos) << out;
}

#if !defined(TAVRO_SANITIZE)
// Address-space limits break the sanitizers' shadow memory, so these run in
// the normal build only: a child process whose address space is capped.
namespace {

// The first number in statm is the whole address space of the process in pages; times the page
// size it gives bytes. It is 0 if the file cannot be read.
size_t AddressSpaceInUse() {
	long pages = 0;
	FILE *f = fopen("/proc/self/statm", "r");
	if (f) {
		if (fscanf(f, "%ld", &pages) != 1) {
			pages = 0;
		}
		fclose(f);
	}
	return static_cast<size_t>(pages) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The limit counts what is already mapped, so the headroom is added to current use. It holds for
// the whole process, so it is set only in children: the fork in CapWorks and the ones EXPECT_EXIT
// starts.
void CapAddressSpace(size_t headroom) {
	const rlimit limit = { AddressSpaceInUse() + headroom, RLIM_INFINITY };
	setrlimit(RLIMIT_AS, &limit);
}

// Emulators may not apply the cap to the program they run.
bool CapWorks() {
	// The child allows itself 16 MB more and asks for 64 MB. If malloc fails as it should, the
	// child exits with 0 and the cap works. _exit skips the exit handlers and buffers inherited
	// from the test process.
	const pid_t child = fork();
	if (child == 0) {
		CapAddressSpace(size_t(16) << 20);
		_exit(malloc(size_t(64) << 20) ? 1 : 0);
	}
	int status = 0;
	waitpid(child, &status, 0);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(HeapFailure, PageThatCannotBeHadIsFatal) {
	if (!CapWorks()) {
		GTEST_SKIP() << "address-space limits do not apply here";
	}
	EXPECT_EXIT(
		{
			ScopedServices services;
			kaHeap heap;
			CapAddressSpace(size_t(64) << 20);
			try {
				// 256 MB is 268435456 bytes, but the expected message says 2684355 and two more
				// digits: the heap reports the size with its own overhead added.
				heap.Allocate(256u << 20);
			} catch (const TestFatalError &e) {
				fprintf(stderr, "%s\n", e.what());
				_exit(3);
			}
			_exit(0);
		},
		::testing::ExitedWithCode(3), "malloc failure for 2684355[0-9][0-9]\n");
}

TEST(HeapFailure, ReserveBlockIsSpentAndTakenAgain) {
	// With 768 MB to spare, the reserve takes 512 and leaves 256, too little for a 400 MB request.
	// The heap gives the reserve up, the request succeeds, and of the 368 MB then left a new
	// reserve can take only 256.
	if (!CapWorks()) {
		GTEST_SKIP() << "address-space limits do not apply here";
	}
	EXPECT_EXIT(
		{
			ScopedServices services;
			kaHeap heap;
			CapAddressSpace(size_t(768) << 20);
			heap.AllocDefragBlock();
			void *p = heap.Allocate(400u << 20);
			fprintf(stderr, "%s%s\n", services.common.printed.c_str(), p ? "got it" : "none");
			_exit(0);
		},
		::testing::ExitedWithCode(0),
		"Allocated a 512 mb defrag block\nFreeing defragBlock on alloc of 4194[0-9]*\\.\n"
		"Allocated a 256 mb defrag block\ngot it");
	// before start-up there is no common object: the reports go to stderr
	EXPECT_EXIT(
		{
			kaLib::common = nullptr;
			kaHeap heap;
			CapAddressSpace(size_t(768) << 20);
			heap.AllocDefragBlock();
			void *p = heap.Allocate(400u << 20);
			fprintf(stderr, "%s\n", p ? "got it" : "none");
			_exit(0);
		},
		::testing::ExitedWithCode(0),
		"Allocated a 512 mb defrag block\nFreeing defragBlock on alloc of 4194[0-9]*\\.\n"
		"Allocated a 256 mb defrag block\ngot it");
}
#endif

//------------------------------------------------------------ front end

#if !defined(TAVRO_SANITIZE)
class MemTest : public ServicesTest {
protected:
	void SetUp() override { Mem_Init(); }
	void TearDown() override { Mem_Shutdown(); }
};

TEST_F(MemTest, StatisticsFollowUsableSizes) {
	memoryStats_t allocs, frees, total;
	Mem_GetFrameStats(allocs, frees);
	EXPECT_EQ(allocs.count, 0);
	// These are the starting values for a minimum and a maximum, so the first block counted
	// replaces both.
	EXPECT_EQ(allocs.smallest, 0x0FFFFFFF);
	EXPECT_EQ(allocs.largest, -1);
	EXPECT_EQ(allocs.totalBytes, 0);
	Mem_GetStats(total);
	// Later totals are compared with this copy, so blocks counted before the test do not matter.
	const memoryStats_t before = total;

	EXPECT_EQ(Mem_Alloc(0), nullptr);
	Mem_GetFrameStats(allocs, frees);
	EXPECT_EQ(allocs.count, 0);

	void *a = Mem_Alloc(100);   // usable 102
	void *b = Mem_Alloc(1000);  // usable 1000
	Mem_GetFrameStats(allocs, frees);
	EXPECT_EQ(allocs.count, 2);
	EXPECT_EQ(allocs.smallest, 102);
	EXPECT_EQ(allocs.largest, 1000);
	EXPECT_EQ(allocs.totalBytes, 1102);
	Mem_GetStats(total);
	EXPECT_EQ(total.count, before.count + 2);
	EXPECT_EQ(total.totalBytes, before.totalBytes + 1102);

	Mem_Free(a);
	Mem_Free(nullptr);
	// Freeing null is accepted and not counted, so there is one free, with the 102 usable bytes of
	// a.
	Mem_GetFrameStats(allocs, frees);
	EXPECT_EQ(frees.count, 1);
	EXPECT_EQ(frees.totalBytes, 102);
	Mem_GetStats(total);
	EXPECT_EQ(total.count, before.count + 1);
	EXPECT_EQ(total.totalBytes, before.totalBytes + 1000);
	EXPECT_EQ(total.largest, std::max(before.largest, 1000));

	// aligned blocks count their requested size as frame allocations only
	void *aligned = Mem_Alloc16(50);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 16, 0u);
	Mem_Free16(aligned);
	Mem_GetFrameStats(allocs, frees);
	EXPECT_EQ(allocs.count, 3);
	EXPECT_EQ(allocs.smallest, 50);
	EXPECT_EQ(frees.count, 1);
	Mem_GetStats(total);
	EXPECT_EQ(total.count, before.count + 1);

	Mem_ClearFrameStats();
	Mem_GetFrameStats(allocs, frees);
	EXPECT_EQ(allocs.count + frees.count, 0);
	Mem_Free(b);
}

TEST_F(MemTest, ClearedBlocksAndCopiedStrings) {
	byte *dirty = static_cast<byte *>(Mem_Alloc(60));
	// Bytes other than 0 are left in the block, so the zeros found later must come from
	// Mem_ClearedAlloc.
	memset(dirty, 0xEE, 60);
	Mem_Free(dirty);
	byte *clean = static_cast<byte *>(Mem_ClearedAlloc(60));
	EXPECT_EQ(clean, dirty);  // the same block, back from its class list
	EXPECT_EQ(std::vector<byte>(clean, clean + 60), std::vector<byte>(60, 0));
	Mem_Free(clean);

	char *copy = Mem_CopyString("pak000.pk4");
	EXPECT_STREQ(copy, "pak000.pk4");
	EXPECT_EQ(Tag(copy), kaHeap::SMALL_ALLOC);
	Mem_Free(copy);
	// An empty string still gets a block of its own, which has to be freed like any other.
	char *empty = Mem_CopyString("");
	EXPECT_STREQ(empty, "");
	Mem_Free(empty);
}

TEST_F(MemTest, FreeingAFreedBlockIsFatal) {
	void *p = Mem_Alloc(500);
	Mem_Free(p);
	EXPECT_THROW(Mem_Free(p), TestFatalError);
	EXPECT_EQ(services.common.lastError, "kaHeap::Free: invalid memory block");
}

TEST_F(MemTest, NegativeSizesAreFatal) {
	// The three functions have the same signature, so the list has a single type. The size is
	// signed, and the message must show -8 rather than a huge unsigned number.
	for (auto alloc : { Mem_Alloc, Mem_Alloc16, Mem_ClearedAlloc }) {
		services.common.Clear();
		EXPECT_THROW(alloc(-8), TestFatalError);
		EXPECT_EQ(services.common.lastError, "malloc failure for -8");
	}
}
#endif

TEST_F(ServicesTest, CHeapServesBeforeInitAndAfterShutdown) {
	// The first turn runs before Mem_Init and the second after Mem_Shutdown. Each turn frees its
	// blocks before the heap's state changes, so no block is freed by a heap other than its own.
	// The statistics must not move in either.
	for (int phase = 0; phase < 2; phase++) {
		memoryStats_t allocs, frees, total, totalAfter;
		Mem_GetFrameStats(allocs, frees);
		Mem_GetStats(total);
		char *s = Mem_CopyString("text");
		byte *cleared = static_cast<byte *>(Mem_ClearedAlloc(300));
		void *aligned = Mem_Alloc16(33);
		EXPECT_STREQ(s, "text");
		EXPECT_EQ(cleared[0] | cleared[299], 0);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 16, 0u);
		Mem_Free(s);
		Mem_Free(cleared);
		Mem_Free16(aligned);
		memoryStats_t allocsAfter, freesAfter;
		Mem_GetFrameStats(allocsAfter, freesAfter);
		Mem_GetStats(totalAfter);
		EXPECT_EQ(allocsAfter.count, allocs.count);
		EXPECT_EQ(freesAfter.count, frees.count);
		EXPECT_EQ(totalAfter.count, total.count);
		if (phase == 0) {
			Mem_Init();
			Mem_Shutdown();
		}
	}
}
