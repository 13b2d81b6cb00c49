// Frame memory, the static allocator and screen rectangles.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "support/RendererDoubles.h"
#include "support/ScreenRects.h"

namespace {

using tavro_test::RendererServices;

class FrameMemory : public ::testing::Test {
protected:
	void SetUp() override { R_InitFrameData(); }
	void TearDown() override { R_ShutdownFrameData(); }
	// Bytes of a fresh frame: the head of its command list.
	int Base() const { return int(sizeof(emptyCommand_t) & ~size_t(15)) + 16; }
	RendererServices services;
};

TEST_F(FrameMemory, RequestsAreAlignedAndTakeSixteenBytesMore) {
	struct Case {
		int bytes, takes;
	} cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {100, 112}};
	for (const Case &c : cases) {
		const int before = R_CountFrameData();
		void *p = R_FrameAlloc(c.bytes);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << c.bytes;
		EXPECT_EQ(R_CountFrameData() - before, c.takes) << c.bytes;
	}
	unsigned char *cleared = static_cast<unsigned char *>(R_ClearedFrameAlloc(40));
	for (int i = 0; i < 40; i++) ASSERT_EQ(cleared[i], 0) << i;
	R_FrameFree(cleared);  // does nothing
}

TEST_F(FrameMemory, AWholeBlockFitsAndOneByteMoreIsFatal) {
	void *first = R_FrameAlloc(1000);
	// the rest of the first block idles: the request moves on to a new, empty block
	void *whole = R_FrameAlloc(MEMORY_BLOCK_SIZE - 16);
	EXPECT_NE(whole, nullptr);
	EXPECT_NE(frameData->alloc, frameData->memory);
	EXPECT_EQ(R_FrameBlockUsed(frameData->alloc), MEMORY_BLOCK_SIZE);
	(void)first;
	struct Case {
		int bytes;
		const char *message;
	} cases[] = {
		{MEMORY_BLOCK_SIZE, "R_FrameAlloc of 1048592 exceeded MEMORY_BLOCK_SIZE"},
		{MEMORY_BLOCK_SIZE * 3, "R_FrameAlloc of 3145744 exceeded MEMORY_BLOCK_SIZE"},
		{INT_MAX, "R_FrameAlloc of 2147483647 exceeded MEMORY_BLOCK_SIZE"},  // its rounding must not wrap
		{-32, "R_FrameAlloc of -32 exceeded MEMORY_BLOCK_SIZE"},
		{INT_MIN, "R_FrameAlloc of -2147483648 exceeded MEMORY_BLOCK_SIZE"},
	};
	frameBlock_t *current = frameData->alloc;
	for (const Case &c : cases) {
		EXPECT_THROW(R_FrameAlloc(c.bytes), TestFatalError) << c.bytes;
		EXPECT_EQ(services.services.common.lastError, c.message);
		EXPECT_EQ(frameData->alloc, current) << "nothing moved: " << c.bytes;
		EXPECT_EQ(R_FrameBlockUsed(current), MEMORY_BLOCK_SIZE) << c.bytes;
	}
}

// The request that fills the rest of a block exactly stays in it; one that is
// 16 bytes larger moves on, also when the next block was made in an earlier frame.
TEST_F(FrameMemory, ARequestFillingTheBlockStaysInItAndOneMoreMovesOn) {
	struct Case {
		int left, bytes;
		bool staysInBlock;
	} cases[] = {
		{16, 0, true}, {16, 15, true}, {16, 16, false},
		{4096, 4095, true}, {4096, 4080, true}, {4096, 4096, false},
		{MEMORY_BLOCK_SIZE - Base(), MEMORY_BLOCK_SIZE - Base() - 1, true},
	};
	for (int frame = 0; frame < 2; frame++) {  // the second frame reuses the blocks
		for (const Case &c : cases) {
			R_ToggleSmpFrame();
			frameBlock_t *first = frameData->memory;
			const int filler = MEMORY_BLOCK_SIZE - R_FrameBlockUsed(first) - c.left - 16;
			if (filler >= 0) R_FrameAlloc(filler);
			ASSERT_EQ(MEMORY_BLOCK_SIZE - R_FrameBlockUsed(first), c.left);
			unsigned char *expected = FrameBlockBase(first) + R_FrameBlockUsed(first);
			unsigned char *p = static_cast<unsigned char *>(R_FrameAlloc(c.bytes));
			if (c.staysInBlock) {
				EXPECT_EQ(p, expected) << c.left << " " << c.bytes;
				EXPECT_EQ(frameData->alloc, first);
				EXPECT_EQ(R_FrameBlockUsed(first), MEMORY_BLOCK_SIZE);
			} else {
				EXPECT_EQ(frameData->alloc, first->next);
				EXPECT_EQ(p, FrameBlockBase(first->next)) << c.left << " " << c.bytes;
				EXPECT_EQ(R_FrameBlockUsed(first->next), (c.bytes & ~15) + 16);
				EXPECT_EQ(MEMORY_BLOCK_SIZE - R_FrameBlockUsed(first), c.left) << "the rest of the first block idles";
			}
		}
	}
}

// Requests that run through three block changes (one from a block filled
// exactly): each lands right after the
// one before or, when it does not fit, at the start of the next block, whose
// predecessor keeps the count of what it held; the count grows by each rounded
// size; and the next frame hands out the same addresses and counts.
TEST_F(FrameMemory, AddressesAndCountsHoldThroughBlockChangesAndFrames) {
	const int sizes[] = {100, MEMORY_BLOCK_SIZE / 2, MEMORY_BLOCK_SIZE / 2, 0, 4095,
		MEMORY_BLOCK_SIZE - 16, 17, MEMORY_BLOCK_SIZE / 3, 1};
	std::vector<unsigned char *> firstAddresses;
	std::vector<int> firstCounts;
	for (int frame = 0; frame < 2; frame++) {
		R_ToggleSmpFrame();
		std::vector<unsigned char *> addresses;
		std::vector<int> counts;
		frameBlock_t *block = frameData->memory;
		unsigned char *next = FrameBlockBase(block) + Base();
		int held = Base();
		for (int bytes : sizes) {
			const int size = (bytes & ~15) + 16;
			const int before = R_CountFrameData();
			unsigned char *p = static_cast<unsigned char *>(R_FrameAlloc(bytes));
			if (held + size > MEMORY_BLOCK_SIZE) {
				ASSERT_NE(block->next, nullptr) << bytes;
				EXPECT_EQ(block->used, held) << "the block left keeps its count: " << bytes;
				block = block->next;
				next = FrameBlockBase(block);
				held = 0;
			}
			EXPECT_EQ(p, next) << frame << " " << bytes;
			EXPECT_EQ(frameData->alloc, block) << bytes;
			EXPECT_EQ(R_CountFrameData() - before, size) << bytes;
			EXPECT_EQ(R_FrameBlockUsed(block), held + size) << bytes;
			next += size;
			held += size;
			addresses.push_back(p);
			counts.push_back(R_CountFrameData());
		}
		EXPECT_EQ(frameData->memory->next->next->next, block) << "three block changes";
		if (frame == 0) {
			firstAddresses = addresses;
			firstCounts = counts;
		} else {
			EXPECT_EQ(addresses, firstAddresses);
			EXPECT_EQ(counts, firstCounts);
		}
	}
	EXPECT_EQ(frameData->memoryHighwaterMark, firstCounts.back());
}

TEST_F(FrameMemory, NextFrameStartsInTheFirstBlockAndKeepsTheHighWaterMark) {
	for (int i = 0; i < 3; i++) R_FrameAlloc(MEMORY_BLOCK_SIZE / 2 + 1);  // one per block
	frameBlock_t *third = frameData->alloc;
	EXPECT_EQ(frameData->memory->next->next, third);
	const int spilled = R_CountFrameData();
	EXPECT_EQ(spilled, Base() + 3 * (MEMORY_BLOCK_SIZE / 2 + 16));

	R_ToggleSmpFrame();
	EXPECT_EQ(frameData->alloc, frameData->memory);
	EXPECT_EQ(frameData->memoryHighwaterMark, spilled);
	EXPECT_EQ(R_CountFrameData(), Base());
	EXPECT_EQ(R_FrameBlockUsed(third), 0);
	EXPECT_EQ(frameData->cmdHead, frameData->cmdTail);
	EXPECT_EQ(frameData->cmdHead->commandId, RC_NOP);
	// the blocks are kept for the next large frame
	R_FrameAlloc(MEMORY_BLOCK_SIZE / 2 + 1);
	R_FrameAlloc(MEMORY_BLOCK_SIZE / 2 + 1);
	EXPECT_EQ(frameData->alloc, frameData->memory->next);
}

TEST_F(FrameMemory, ShutdownAndInitAgain) {
	R_FrameAlloc(MEMORY_BLOCK_SIZE / 2 + 1);
	R_FrameAlloc(MEMORY_BLOCK_SIZE / 2 + 1);
	R_InitFrameData();  // frees the old record first
	EXPECT_EQ(frameData->memory->next, nullptr);
	R_ShutdownFrameData();
	EXPECT_EQ(frameData, nullptr);
	EXPECT_EQ(R_CountFrameData(), 0);
	R_ShutdownFrameData();
	R_InitFrameData();
}

TEST(StaticMemory, CountsCallsAndBytes) {
	RendererServices services;
	tr.pc = performanceCounters_t();
	tr.staticAllocCount = 0;
	const unsigned callsBefore = __atomic_load_n(&r_staticAllocCalls, __ATOMIC_SEQ_CST);
	void *a = R_StaticAlloc(100);
	unsigned char *b = static_cast<unsigned char *>(R_ClearedStaticAlloc(50));
	for (int i = 0; i < 50; i++) ASSERT_EQ(b[i], 0);
	EXPECT_EQ(tr.pc.c_alloc, 2);
	EXPECT_EQ(tr.staticAllocCount, 150);
	EXPECT_EQ(__atomic_load_n(&r_staticAllocCalls, __ATOMIC_SEQ_CST) - callsBefore, 2u);
	R_StaticFree(a);
	R_StaticFree(b);
	EXPECT_EQ(tr.pc.c_free, 2);
	R_StaticFree(R_StaticAlloc(0));  // nothing asked, nothing fatal
	// the counts only grow and pass 2 GiB in a long-running process
	tr.staticAllocCount = 0x7FFFFF00;
	tr.pc.c_alloc = tr.pc.c_free = 0x7FFFFFFF;
	R_StaticFree(R_StaticAlloc(0x200));
	EXPECT_EQ(tr.staticAllocCount, int64_t(0x80000100));
	EXPECT_EQ(tr.pc.c_alloc, int64_t(0x80000000));
	EXPECT_EQ(tr.pc.c_free, int64_t(0x80000000));
}

using tavro_test::Rect;

TEST(ScreenRect, Operations) {
	kaScreenRect r;
	r.Clear();
	EXPECT_TRUE(r.IsEmpty());
	EXPECT_EQ(r.x1, 32000);
	EXPECT_EQ(r.x2, -32000);
	EXPECT_EQ(r.zmin, 0.0f);
	EXPECT_EQ(r.zmax, 1.0f);
	r.AddPoint(-0.5f, 10.9f);  // truncated toward zero
	EXPECT_EQ(r.x1, 0);
	EXPECT_EQ(r.x2, 0);
	EXPECT_EQ(r.y1, 10);
	EXPECT_EQ(r.y2, 10);
	r.AddPoint(-3.7f, 2.0f);
	EXPECT_EQ(r.x1, -3);
	EXPECT_TRUE(r.Equals(Rect(-3, 2, 0, 10)));
	r.Expand();
	EXPECT_TRUE(r.Equals(Rect(-4, 1, 1, 11)));

	kaScreenRect disjoint = Rect(0, 0, 10, 10);
	disjoint.Intersect(Rect(20, 20, 30, 30));
	EXPECT_TRUE(disjoint.IsEmpty());

	kaScreenRect cleared;
	cleared.Clear();
	kaScreenRect a = Rect(1, 2, 3, 4);
	a.zmin = 0.25f;
	a.Union(cleared);
	EXPECT_TRUE(a.Equals(Rect(1, 2, 3, 4))) << "a cleared rectangle adds nothing";
	EXPECT_EQ(a.zmin, 0.25f);
	cleared.Union(Rect(1, 2, 3, 4));
	EXPECT_TRUE(cleared.Equals(Rect(1, 2, 3, 4)));

	kaScreenRect overlap = Rect(0, 0, 10, 10);
	overlap.Intersect(Rect(5, -5, 20, 7));
	EXPECT_TRUE(overlap.Equals(Rect(5, 0, 10, 7)));

	kaScreenRect depth = Rect(1, 2, 3, 4);
	depth.zmax = 0.5f;
	EXPECT_TRUE(depth.Equals(Rect(1, 2, 3, 4))) << "the depth range is not compared";
	EXPECT_FALSE(depth.Equals(Rect(1, 2, 3, 5)));
}

}  // namespace
