#include "kalib/containers/BlockAlloc.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "BTreeCheck.h"
#include "kalib/geometry/DrawVert.h"
#include "support/TestServices.h"

namespace {

// ------------------------------------------------------------- kaBlockAlloc

struct Counted {
	static int constructed;
	static int destroyed;
	Counted() { constructed++; }
	~Counted() { destroyed++; }
	int value = 0;
};
int Counted::constructed = 0;
int Counted::destroyed = 0;

TEST(BlockAlloc, BlocksFreeListAndCounts) {
	Counted::constructed = Counted::destroyed = 0;
	{
		kaBlockAlloc<Counted, 4> pool;
		EXPECT_EQ(pool.GetTotalCount(), 0);
		EXPECT_EQ(Counted::constructed, 0);

		// a block's elements come out from its last to its first
		Counted *e[5];
		e[0] = pool.Alloc();
		EXPECT_EQ(pool.GetTotalCount(), 4);
		EXPECT_EQ(pool.GetAllocCount(), 1);
		EXPECT_EQ(Counted::constructed, 4);
		for (int i = 1; i < 4; i++) {
			e[i] = pool.Alloc();
			EXPECT_LT(e[i], e[i - 1]);
			EXPECT_EQ((char *)e[i - 1] - (char *)e[i], (char *)e[0] - (char *)e[1]);
		}
		EXPECT_EQ(pool.GetTotalCount(), 4);
		e[4] = pool.Alloc();
		EXPECT_EQ(pool.GetTotalCount(), 8);
		EXPECT_EQ(pool.GetAllocCount(), 5);

		// a freed element comes back next, holding what its user left
		e[2]->value = 77;
		pool.Free(e[2]);
		EXPECT_EQ(pool.GetAllocCount(), 4);
		Counted *again = pool.Alloc();
		EXPECT_EQ(again, e[2]);
		EXPECT_EQ(again->value, 77);
		EXPECT_EQ(Counted::constructed, 8);

		pool.Shutdown();
		EXPECT_EQ(pool.GetTotalCount(), 0);
		EXPECT_EQ(pool.GetAllocCount(), 0);
		EXPECT_EQ(Counted::destroyed, 8);
		pool.Alloc();
		EXPECT_EQ(pool.GetTotalCount(), 4);
	}
	// the destructor shuts down
	EXPECT_EQ(Counted::destroyed, 12);
}

// ------------------------------------------------------ kaDynamicBlockAlloc

// Every structural promise of an allocator: the chain's links, blocks of one
// base block laid end to end, sizes and addresses on 16 bytes, free blocks
// filed under their size (on the list of their size below LISTED_BYTES, in the
// tree above) and never next to each other within a base block, and the
// counters matching what the chain holds.
template <class Alloc>
::testing::AssertionResult CheckChain(const Alloc &a) {
	typedef typename Alloc::block_t block_t;
	const int H = Alloc::HEADER_SIZE;
	int baseBlocks = 0, baseMemory = 0, used = 0, usedMemory = 0, freeBlocks = 0, freeMemory = 0, listed = 0;
	const block_t *prev = nullptr;
	for (const block_t *b = a.GetFirstBlock(); b; prev = b, b = b->next) {
		if (b->prev != prev) {
			return ::testing::AssertionFailure() << "prev link";
		}
		if (!prev && !b->IsBaseBlock()) {
			return ::testing::AssertionFailure() << "the chain starts inside a base block";
		}
		if (b->GetSize() % 16 || uintptr_t(b->GetMemory()) % 16) {
			return ::testing::AssertionFailure() << "size or address not on 16 bytes";
		}
		if (b->IsBaseBlock()) {
			baseBlocks++;
		} else if ((const char *)b != (const char *)prev->GetMemory() + prev->GetSize()) {
			return ::testing::AssertionFailure() << "a gap or overlap inside a base block";
		}
		baseMemory += b->GetSize() + H;
		if (b->node) {
			const bool shouldList = b->GetSize() >= 16 && b->GetSize() < Alloc::LISTED_BYTES;
			if (a.IsListed(b) != shouldList) {
				return ::testing::AssertionFailure() << "free block of " << b->GetSize() << " bytes filed in the wrong place";
			}
			if (a.IsListed(b)) {
				if (!a.ListHolds(b)) {
					return ::testing::AssertionFailure() << "free block missing from the list of its size";
				}
				listed++;
			} else if (b->node->object != b || b->node->key != b->GetSize()) {
				return ::testing::AssertionFailure() << "free block filed wrongly";
			}
			if (prev && !b->IsBaseBlock() && prev->node) {
				return ::testing::AssertionFailure() << "two free neighbours not merged";
			}
			freeBlocks++;
			freeMemory += b->GetSize();
		} else {
			used++;
			usedMemory += b->GetSize();
		}
	}
	if (prev != a.GetLastBlock()) {
		return ::testing::AssertionFailure() << "last block";
	}
	if (baseBlocks != a.GetNumBaseBlocks() || baseMemory != a.GetBaseBlockMemory()) {
		return ::testing::AssertionFailure() << "base block counters " << a.GetNumBaseBlocks() << "/"
			<< a.GetBaseBlockMemory() << ", chain " << baseBlocks << "/" << baseMemory;
	}
	if (used != a.GetNumUsedBlocks() || usedMemory != a.GetUsedBlockMemory()) {
		return ::testing::AssertionFailure() << "used block counters " << a.GetNumUsedBlocks() << "/"
			<< a.GetUsedBlockMemory() << ", chain " << used << "/" << usedMemory;
	}
	if (freeBlocks != a.GetNumFreeBlocks() || freeMemory != a.GetFreeBlockMemory()) {
		return ::testing::AssertionFailure() << "free block counters " << a.GetNumFreeBlocks() << "/"
			<< a.GetFreeBlockMemory() << ", chain " << freeBlocks << "/" << freeMemory;
	}
	std::vector<const kaBTreeNode<block_t, int> *> leaves;
	::testing::AssertionResult tree = BTreeCheck<block_t, int, 4>::Check(a.GetFreeTree(), &leaves);
	if (!tree) {
		return tree;
	}
	if (int(leaves.size()) != freeBlocks - listed) {
		return ::testing::AssertionFailure() << "the tree holds " << leaves.size() << " blocks";
	}
	if (a.CountListed() != listed) {
		return ::testing::AssertionFailure() << "the lists hold " << a.CountListed() << " blocks";
	}
	return ::testing::AssertionSuccess();
}

template <class Alloc>
typename Alloc::block_t *BlockOf(void *data) {
	return (typename Alloc::block_t *)((char *)data - Alloc::HEADER_SIZE);
}

// Records the memory locks and unlocks the allocator asks for.
class LockingSys : public TestSys {
public:
	bool LockMemory(void *p, int bytes) override {
		locked[p] += bytes;
		return true;
	}
	bool UnlockMemory(void *p, int bytes) override {
		locked[p] -= bytes;
		return true;
	}
	std::map<void *, int> locked;
};

class DynamicBlockAlloc : public ServicesTest {};

typedef kaDynamicBlockAlloc<kaDrawVert, 1048576, 1024> VertexAlloc;
typedef kaDynamicBlockAlloc<unsigned char, 4096, 64> ByteAlloc;

TEST_F(DynamicBlockAlloc, FirstAllocationCarvesABaseBlock) {
	const int H = VertexAlloc::HEADER_SIZE;
	EXPECT_EQ(H % 16, 0);
	VertexAlloc a;
	a.Init();
	kaDrawVert *v = a.Alloc(1);
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(uintptr_t(v) % 16, 0u);
	EXPECT_EQ(BlockOf<VertexAlloc>(v)->GetSize(), 64);
	EXPECT_EQ(a.GetNumBaseBlocks(), 1);
	EXPECT_EQ(a.GetBaseBlockMemory(), 1048576);
	EXPECT_EQ(a.GetNumUsedBlocks(), 1);
	EXPECT_EQ(a.GetUsedBlockMemory(), 64);
	EXPECT_EQ(a.GetNumFreeBlocks(), 1);
	EXPECT_EQ(a.GetFreeBlockMemory(), 1048576 - H - 64 - H);
	EXPECT_EQ(a.GetNumAllocs(), 1);
	EXPECT_TRUE(CheckChain(a));

	// larger than a base block: one base block of exactly that size, nothing split off
	kaDrawVert *big = a.Alloc(20000);
	ASSERT_NE(big, nullptr);
	EXPECT_EQ(BlockOf<VertexAlloc>(big)->GetSize(), 1200000);
	EXPECT_TRUE(BlockOf<VertexAlloc>(big)->IsBaseBlock());
	EXPECT_EQ(a.GetNumBaseBlocks(), 2);
	EXPECT_EQ(a.GetBaseBlockMemory(), 1048576 + 1200000 + H);
	EXPECT_EQ(a.GetNumFreeBlocks(), 1);
	EXPECT_TRUE(CheckChain(a));

	// freeing the only block of a base block leaves it whole
	EXPECT_EQ(a.CountEmptyBaseBlocks(), 0);
	a.Free(v);
	EXPECT_EQ(a.GetNumFreeBlocks(), 1);
	EXPECT_EQ(a.GetFreeBlockMemory(), 1048576 - H);
	EXPECT_EQ(a.CountEmptyBaseBlocks(), 1);
	a.FreeEmptyBaseBlocks();
	EXPECT_EQ(a.GetNumBaseBlocks(), 1);
	EXPECT_EQ(a.GetBaseBlockMemory(), 1200000 + H);
	EXPECT_EQ(a.GetNumFreeBlocks(), 0);
	EXPECT_TRUE(CheckChain(a));
	a.Free(big);
	EXPECT_EQ(a.CountEmptyBaseBlocks(), 1);
	a.FreeEmptyBaseBlocks();
	EXPECT_EQ(a.GetNumBaseBlocks(), 0);
	EXPECT_EQ(a.GetBaseBlockMemory(), 0);
	EXPECT_EQ(a.GetFirstBlock(), nullptr);
	EXPECT_EQ(a.GetNumFrees(), 2);
}

TEST_F(DynamicBlockAlloc, GrowingInPlaceAndMoving) {
	ByteAlloc a;
	a.Init();
	unsigned char *p = a.Alloc(100);
	for (int i = 0; i < 100; i++) {
		p[i] = (unsigned char)i;
	}
	// the successor is the free rest of the base block
	unsigned char *grown = a.Resize(p, 300);
	EXPECT_EQ(grown, p);
	EXPECT_EQ(BlockOf<ByteAlloc>(grown)->GetSize(), 304);
	EXPECT_EQ(a.GetUsedBlockMemory(), 304);
	EXPECT_TRUE(CheckChain(a));

	// with a block in use behind it, the data moves and the old place is freed
	unsigned char *fence = a.Alloc(16);
	unsigned char *moved = a.Resize(grown, 1000);
	ASSERT_NE(moved, nullptr);
	EXPECT_NE(moved, grown);
	for (int i = 0; i < 100; i++) {
		ASSERT_EQ(moved[i], i);
	}
	EXPECT_EQ(a.GetNumUsedBlocks(), 2);
	EXPECT_EQ(a.GetUsedBlockMemory(), 1008 + 16);
	EXPECT_EQ(a.GetNumResizes(), 2);
	EXPECT_TRUE(CheckChain(a));
	// the freed 304 bytes now serve an allocation that fits them
	EXPECT_EQ(a.Alloc(300), grown);
	a.Free(fence);
	EXPECT_TRUE(CheckChain(a));
}

TEST_F(DynamicBlockAlloc, SplitOnlyWhenEnoughIsLeft) {
	const int H = ByteAlloc::HEADER_SIZE;
	const int threshold = 64 + H;
	struct Case {
		int shrinkTo;
		bool splits;
	};
	const Case cases[] = {
		{ 320 - threshold, true },       // exactly the minimum is left over
		{ 320 - threshold + 16, false },  // 16 bytes short of it
		{ 320, false },
	};
	for (const Case &c : cases) {
		ByteAlloc a;
		a.Init();
		unsigned char *p = a.Alloc(320);
		unsigned char *fence = a.Alloc(16);
		const int freeBefore = a.GetNumFreeBlocks();
		EXPECT_EQ(a.Resize(p, c.shrinkTo), p);
		const int size = BlockOf<ByteAlloc>(p)->GetSize();
		EXPECT_EQ(size, c.splits ? c.shrinkTo : 320) << c.shrinkTo;
		EXPECT_EQ(a.GetNumFreeBlocks(), freeBefore + (c.splits ? 1 : 0)) << c.shrinkTo;
		EXPECT_EQ(a.GetUsedBlockMemory(), size + 16) << c.shrinkTo;
		EXPECT_TRUE(CheckChain(a)) << c.shrinkTo;
		a.Free(fence);
	}
}

TEST_F(DynamicBlockAlloc, ReservedBlocksOnly) {
	const int H = ByteAlloc::HEADER_SIZE;
	LockingSys sys;
	kaLib::sys = &sys;
	{
		ByteAlloc a;
		a.Init();
		a.SetLockBaseBlocks(true);
		a.ReserveBaseBlocks(2);
		EXPECT_EQ(a.GetNumBaseBlocks(), 2);
		EXPECT_EQ(a.GetBaseBlockMemory(), 2 * 4096);
		EXPECT_EQ(a.GetNumFreeBlocks(), 2);
		EXPECT_EQ(a.GetFreeBlockMemory(), 2 * (4096 - H));
		EXPECT_EQ(a.CountEmptyBaseBlocks(), 2);
		EXPECT_TRUE(CheckChain(a));
		for (const auto &lock : sys.locked) {
			EXPECT_EQ(lock.second, 4096);
		}

		unsigned char *p = a.Alloc(4096 - H);
		ASSERT_NE(p, nullptr);
		p[0] = 9;
		// nothing fits any more and no base block may be made
		const int allocs = a.GetNumAllocs();
		EXPECT_EQ(a.Alloc(4096), nullptr);
		EXPECT_EQ(a.GetNumAllocs(), allocs + 1);
		EXPECT_EQ(a.GetNumBaseBlocks(), 2);
		EXPECT_EQ(a.GetNumUsedBlocks(), 1);
		EXPECT_EQ(a.GetUsedBlockMemory(), 4096 - H);
		EXPECT_EQ(a.GetNumFreeBlocks(), 1);
		// a resize that cannot be served leaves the block as it was
		EXPECT_EQ(a.Resize(p, 5000), nullptr);
		EXPECT_EQ(p[0], 9);
		EXPECT_EQ(a.GetUsedBlockMemory(), 4096 - H);
		EXPECT_TRUE(CheckChain(a));

		// counts that cannot be a block size are refused, not wrapped
		EXPECT_EQ(a.Alloc(0x7FFFFFFF), nullptr);
		kaDynamicBlockAlloc<kaDrawVert, 4096, 64> verts;
		verts.Init();
		EXPECT_EQ(verts.Alloc(0x7FFFFFFF / 60 + 1), nullptr);
		EXPECT_EQ(verts.GetNumBaseBlocks(), 0);
	}
	// every lock was undone when the base blocks went
	EXPECT_EQ(sys.locked.size(), 2u);
	for (const auto &lock : sys.locked) {
		EXPECT_EQ(lock.second, 0);
	}
	kaLib::sys = &services.sys;
}

TEST_F(DynamicBlockAlloc, NullAndEmptyRequestsOnlyCount) {
	ByteAlloc a;
	a.Init();
	a.Free(nullptr);
	EXPECT_EQ(a.Resize(nullptr, 0), nullptr);
	EXPECT_EQ(a.Alloc(0), nullptr);
	EXPECT_EQ(a.Alloc(-3), nullptr);
	EXPECT_EQ(a.GetNumFrees(), 1);
	EXPECT_EQ(a.GetNumResizes(), 1);
	EXPECT_EQ(a.GetNumAllocs(), 3);
	EXPECT_EQ(a.GetNumBaseBlocks(), 0);
	EXPECT_EQ(a.GetNumUsedBlocks(), 0);
	EXPECT_EQ(a.GetFirstBlock(), nullptr);

	// a resize to nothing frees
	unsigned char *p = a.Resize(nullptr, 10);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(a.GetNumAllocs(), 4);
	EXPECT_EQ(a.Resize(p, 0), nullptr);
	EXPECT_EQ(a.GetNumFrees(), 2);
	EXPECT_EQ(a.GetNumUsedBlocks(), 0);
	EXPECT_EQ(a.CountEmptyBaseBlocks(), 1);
}

TEST_F(DynamicBlockAlloc, ShutdownReleasesEverythingAndInitStartsAgain) {
	ByteAlloc a;
	a.Init();
	for (int i = 1; i < 40; i++) {
		a.Alloc(i * 37);
	}
	EXPECT_GT(a.GetNumBaseBlocks(), 1);
	a.Shutdown();
	EXPECT_EQ(a.GetFirstBlock(), nullptr);
	EXPECT_EQ(a.GetFreeTree().GetRoot(), nullptr);
	EXPECT_EQ(a.GetNumBaseBlocks() + a.GetBaseBlockMemory() + a.GetNumUsedBlocks() + a.GetNumFreeBlocks(), 0);
	EXPECT_EQ(a.GetNumAllocs() + a.GetNumResizes() + a.GetNumFrees(), 0);
	a.Init();
	EXPECT_NE(a.Alloc(8), nullptr);
	EXPECT_TRUE(CheckChain(a));
}

// The start of every free block of the smallest size that holds bytes.
template <class Alloc>
std::vector<const void *> BestFits(const Alloc &a, int bytes) {
	std::vector<const void *> best;
	int bestSize = -1;
	for (const typename Alloc::block_t *b = a.GetFirstBlock(); b; b = b->next) {
		if (!b->node || b->GetSize() < bytes || (bestSize >= 0 && b->GetSize() > bestSize)) {
			continue;
		}
		if (b->GetSize() != bestSize) {
			best.clear();
			bestSize = b->GetSize();
		}
		best.push_back(b->GetMemory());
	}
	return best;
}

// Random allocations, resizes and frees of arrays up to beyond a base block,
// with empty base blocks released now and then; after every call the chain,
// the counters and the filing of the free blocks must be sound, every live
// array must keep its contents and every allocation must take a smallest free
// block that holds it. Base blocks of 8 KB keep every free block on the lists,
// those of 256 KB file the large ones in the tree.
template <int baseBlockSize>
void RandomSequence(unsigned middle, unsigned large) {
	typedef kaDynamicBlockAlloc<int, baseBlockSize, 64> IntAlloc;
	IntAlloc a;
	a.Init();
	struct Live {
		int *p;
		int num;
		int fill;
	};
	std::vector<Live> live;
	std::mt19937 rng(4242);
	auto count = [&rng, middle, large]() {
		const unsigned r = rng() % 100;
		return r < 70 ? int(1 + rng() % 64) : r < 97 ? int(1 + rng() % middle) : int(large + rng() % large);
	};
	auto fill = [](int *p, int from, int to, int seed) {
		for (int i = from; i < to; i++) {
			p[i] = seed + i;
		}
	};
	auto intact = [](const Live &l) {
		for (int i = 0; i < l.num; i++) {
			if (l.p[i] != l.fill + i) {
				return false;
			}
		}
		return true;
	};
	for (int step = 0; step < 3000; step++) {
		const unsigned op = rng() % 100;
		if (live.empty() || op < 45) {
			Live l{ nullptr, count(), step * 10000 };
			const std::vector<const void *> fits = BestFits(a, (l.num * int(sizeof(int)) + 15) & ~15);
			l.p = a.Alloc(l.num);
			ASSERT_NE(l.p, nullptr);
			if (!fits.empty()) {
				ASSERT_NE(std::find(fits.begin(), fits.end(), l.p), fits.end()) << "step " << step;
			}
			ASSERT_EQ(uintptr_t(l.p) % 16, 0u);
			fill(l.p, 0, l.num, l.fill);
			live.push_back(l);
		} else if (op < 75) {
			Live &l = live[rng() % live.size()];
			const int num = count();
			l.p = a.Resize(l.p, num);
			ASSERT_NE(l.p, nullptr);
			const int kept = num < l.num ? num : l.num;
			for (int i = 0; i < kept; i++) {
				ASSERT_EQ(l.p[i], l.fill + i) << "step " << step;
			}
			fill(l.p, kept, num, l.fill);
			l.num = num;
		} else {
			const size_t i = rng() % live.size();
			ASSERT_TRUE(intact(live[i])) << "step " << step;
			a.Free(live[i].p);
			live[i] = live.back();
			live.pop_back();
		}
		if (op == 99) {
			a.FreeEmptyBaseBlocks();
			ASSERT_EQ(a.CountEmptyBaseBlocks(), 0);
		}
		ASSERT_TRUE(CheckChain(a)) << "step " << step;
		ASSERT_EQ(a.GetNumUsedBlocks(), int(live.size()));
	}
	for (const Live &l : live) {
		ASSERT_TRUE(intact(l));
		a.Free(l.p);
	}
	ASSERT_TRUE(CheckChain(a));
	EXPECT_EQ(a.CountEmptyBaseBlocks(), a.GetNumBaseBlocks());
}

TEST_F(DynamicBlockAlloc, RandomSequenceKeepsChainAndTreeSound) {
	RandomSequence<8192>(1500, 2048);
	RandomSequence<262144>(30000, 48000);
}

}  // namespace
