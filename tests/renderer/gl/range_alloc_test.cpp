/*
 * Checks an allocator that hands out aligned offsets from a numeric range and keeps what is left
 * as a list of free spans. The fixed cases compare the whole free list and the used count after a
 * few calls, so splitting, merging and refusals are seen exactly. The random case mirrors the
 * allocator in an array with one entry per unit and compares the two at intervals. An allocator
 * must be initialised before use, and each free repeats the offset and size of its allocation.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "renderer/gl/range_alloc.h"

namespace {

struct Span {
	uint32_t offset, length;
	bool operator==(const Span &o) const { return offset == o.offset && length == o.length; }
};

// Copies the list in its stored order; the vector comparisons then also require the spans to be
// sorted by offset.
std::vector<Span> FreeList(const range_alloc_t &ra) {
	std::vector<Span> out;
	for (int i = 0; i < ra.count; i++) {
		out.push_back({ra.free_ranges[i].offset, ra.free_ranges[i].length});
	}
	return out;
}

class RangeAlloc : public ::testing::Test {
protected:
	// A fatal failure here keeps the test body from running on an allocator that was not set up.
	void SetUp() override { ASSERT_EQ(range_alloc_init(&ra, 1000), 1); }
	void TearDown() override { range_alloc_deinit(&ra); }
	uint32_t Alloc(uint32_t size, uint32_t alignment) {
		// The start value equals none of the offsets the tests expect, so an allocation that fails
		// without writing cannot look right.
		uint32_t offset = 0xdeadbeef;
		EXPECT_EQ(range_alloc_alloc(&ra, size, alignment, &offset), 1) << size << " aligned " << alignment;
		return offset;
	}
	range_alloc_t ra;
};

TEST_F(RangeAlloc, AlignedAllocationsSplitAndFreesMergeBack) {
	EXPECT_EQ(Alloc(100, 16), 0u);
	EXPECT_EQ(FreeList(ra), (std::vector<Span>{{100, 900}}));
	// the gap in front of the aligned offset stays free
	EXPECT_EQ(Alloc(10, 64), 128u);
	// The free span began at 100; the next multiple of 64 is 128, which leaves 28 units in front
	// and 1000 - 138 = 862 behind. The gap does not count as used.
	EXPECT_EQ(FreeList(ra), (std::vector<Span>{{100, 28}, {138, 862}}));
	EXPECT_EQ(ra.used, 110u);

	range_alloc_free(&ra, 0, 100);
	// The first free grew the front span to {0, 128}. This one touches a free span on both sides
	// and must join all three.
	range_alloc_free(&ra, 128, 10);
	EXPECT_EQ(FreeList(ra), (std::vector<Span>{{0, 1000}}));
	EXPECT_EQ(ra.used, 0u);
}

TEST_F(RangeAlloc, RefusesWhatCannotBeServedAndChangesNothing) {
	uint32_t offset = 7;
	EXPECT_EQ(range_alloc_alloc(&ra, 0, 16, &offset), 0);
	EXPECT_EQ(range_alloc_alloc(&ra, 16, 0, &offset), 0);
	EXPECT_EQ(range_alloc_alloc(&ra, 1001, 1, &offset), 0);
	// fits in size, not once aligned
	Alloc(1, 1);
	// The span {1, 999} can start at 2 at the earliest, which leaves 998 units for a request of
	// 999.
	EXPECT_EQ(range_alloc_alloc(&ra, 999, 2, &offset), 0);
	EXPECT_EQ(offset, 7u);
	EXPECT_EQ(FreeList(ra), (std::vector<Span>{{1, 999}}));
	EXPECT_EQ(ra.used, 1u);
	range_alloc_free(&ra, 0, 0);  // a free of nothing changes nothing
	EXPECT_EQ(ra.used, 1u);
}

TEST_F(RangeAlloc, AlignmentNeedNotBeAPowerOfTwo) {
	EXPECT_EQ(Alloc(100, 1), 0u);
	// Rounding must go by remainder: 100 goes up to 3 * 48 = 144, leaving 44 units in front.
	EXPECT_EQ(Alloc(10, 48), 144u);
	EXPECT_EQ(FreeList(ra), (std::vector<Span>{{100, 44}, {154, 846}}));
}

TEST_F(RangeAlloc, WholeRangeUsedUpAndGivenBack) {
	EXPECT_EQ(Alloc(900, 1), 0u);
	EXPECT_EQ(Alloc(100, 4), 900u);
	// An exact fit removes its span; no span of length 0 may stay behind.
	EXPECT_EQ(ra.count, 0);
	uint32_t offset;
	EXPECT_EQ(range_alloc_alloc(&ra, 1, 1, &offset), 0);
	range_alloc_free(&ra, 900, 100);
	// Merges from below: the freed range ends where the only free span starts.
	range_alloc_free(&ra, 0, 900);
	EXPECT_EQ(FreeList(ra), (std::vector<Span>{{0, 1000}}));
}

TEST(RangeAllocEdge, AlignmentThatWrapsPastTheSpaceIsSkipped) {
	range_alloc_t ra;
	ASSERT_EQ(range_alloc_init(&ra, 0xFFFFFFFFu), 1);
	uint32_t offset;
	// Takes 0 to 9, so the free span starts at 10 and later alignments have to round up.
	ASSERT_EQ(range_alloc_alloc(&ra, 10, 1, &offset), 1);
	// rounding 10 up to a multiple of 0xFFFFFFF8 overflows 32 bits: the range is skipped
	EXPECT_EQ(range_alloc_alloc(&ra, 1, 0xFFFFFFF8u, &offset), 0);
	// Here 10 + 0x80000000 still fits in 32 bits, so rounding gives 0x80000001.
	EXPECT_EQ(range_alloc_alloc(&ra, 1, 0x80000001u, &offset), 1);
	EXPECT_EQ(offset, 0x80000001u);
	range_alloc_deinit(&ra);
	EXPECT_EQ(ra.free_ranges, nullptr);
	EXPECT_EQ(ra.size, 0u);
	EXPECT_EQ(ra.capacity, 0);
}

// Allocations and frees in random order against a map of who owns each byte:
// no two live ranges overlap, every offset is aligned, the free list stays
// sorted, separated and in sum equal to what is not allocated.
TEST(RangeAllocRandom, MatchesAByteMap) {
	const uint32_t size = 1 << 14;
	range_alloc_t ra;
	ASSERT_EQ(range_alloc_init(&ra, size), 1);
	// -1 marks a free unit; otherwise the entry holds the step that allocated it.
	std::vector<int> owner(size, -1);
	struct Live {
		uint32_t offset, size;
	};
	std::vector<Live> live;
	// The fixed seed repeats the same sequence on each run, so a reported step can be reproduced.
	std::mt19937 rng(1234);
	for (int step = 0; step < 20000; step++) {
		// Sizes average about 150, so 100 live ranges take some 15000 of 16384 units: the space
		// gets tight, and refusals become likely.
		const bool doFree = !live.empty() && (rng() % 100 < 45 || live.size() > 100);
		if (doFree) {
			const size_t pick = rng() % live.size();
			const Live l = live[pick];
			for (uint32_t b = l.offset; b < l.offset + l.size; b++) owner[b] = -1;
			range_alloc_free(&ra, l.offset, l.size);
			// Filling the hole with the last entry is enough, as the order of live ranges has no
			// meaning.
			live[pick] = live.back();
			live.pop_back();
		} else {
			const uint32_t want = 1 + rng() % 300;
			static const uint32_t alignments[] = {1, 2, 4, 16, 48, 60, 256, 1000};
			const uint32_t alignment = alignments[rng() % 8];
			uint32_t offset = 0;
			// A refusal is accepted unchecked, because fragmentation can cause one while enough
			// units are free in total.
			if (range_alloc_alloc(&ra, want, alignment, &offset)) {
				ASSERT_EQ(offset % alignment, 0u);
				// Added in 64 bits so that a wrapped sum cannot pass as being inside the range.
				ASSERT_LE(uint64_t(offset) + want, size);
				for (uint32_t b = offset; b < offset + want; b++) {
					ASSERT_EQ(owner[b], -1) << "byte " << b << " handed out twice at step " << step;
					owner[b] = step;
				}
				live.push_back({offset, want});
			}
		}
		// The full walk runs at every 64th step only, since it may visit the whole range.
		if (step % 64 != 63) continue;
		uint64_t freeBytes = 0;
		for (int i = 0; i < ra.count; i++) {
			const range_alloc_span_t &r = ra.free_ranges[i];
			ASSERT_GT(r.length, 0u);
			if (i > 0) {
				const range_alloc_span_t &p = ra.free_ranges[i - 1];
				ASSERT_LT(uint64_t(p.offset) + p.length, r.offset) << "ranges touch or overlap";
			}
			for (uint32_t b = r.offset; b < r.offset + r.length; b++) ASSERT_EQ(owner[b], -1);
			freeBytes += r.length;
		}
		// The walk has shown the spans to be separate and unowned; this sum shows that no unit was
		// lost, alignment gaps included.
		ASSERT_EQ(freeBytes + ra.used, size);
	}
	for (const Live &l : live) range_alloc_free(&ra, l.offset, l.size);
	EXPECT_EQ(ra.count, 1);
	EXPECT_EQ(ra.used, 0u);
	range_alloc_deinit(&ra);
}

}  // namespace
