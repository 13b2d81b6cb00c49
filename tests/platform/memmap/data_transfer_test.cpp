/*
 * Drives the data_transfer readers from a source in memory and checks which bytes arrive, which
 * reads were asked for and which pages stay accessible. Prefix readers are iterated until the end,
 * a cap or a failed read; window readers are fed a position and give back the pages behind it. The
 * tests also look straight at the handle's fields, so they fix its page arithmetic as well as its
 * results. The fixture flushes the shared reservation pool after each of its tests, so no test
 * inherits another's memory. The arena test stands outside the fixture.
 */
#include <memmap/data_transfer.h>
#include <memmap/memmap.h>

#include "support/FixtureTree.h"

#include "support/PageAccess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// A source in memory that records every positional read and can be told to
// come up short from some offset on.
struct Source
{
	std::vector<uint8_t> bytes;
	// Offset and length as asked for, logged before any clamping, so a short or failed read is
	// listed too.
	std::vector<std::pair<uint64_t, uint32_t>> reads;
	// The default lies beyond any offset, which turns the shortage off.
	uint64_t short_from = UINT64_MAX;
	// Moved by Stream alone; ReadAt takes its position from the caller.
	size_t stream_pos = 0;
	// Upper bound for one Stream call, so 12345 bytes arrive in at least three pieces: 5000, 5000
	// and 2345.
	uint32_t stream_chunk = 5000;
	explicit Source(size_t n)
	{
		bytes.resize(n);
		// i * 7 alone repeats every 256 bytes and would look the same on each page. Adding i / 251
		// shifts it: byte 0 is 0 and byte 4096 is 16, so data read from the wrong page is noticed.
		for (size_t i = 0; i < n; ++i)
			bytes[i] = (uint8_t)(i * 7 + i / 251);
	}
	static int64_t ReadAt(void *user, uint64_t offset, void *dst, uint32_t len)
	{
		Source *s = static_cast<Source *>(user);
		s->reads.emplace_back(offset, len);
		if (offset >= s->bytes.size())
			return 0;
		uint64_t n = std::min<uint64_t>(len, s->bytes.size() - offset);
		// A read that crosses short_from delivers only the part before it. With short_from at
		// 70000, a read of 34464 bytes at 65536 returns 4464, and one at 70000 returns 0.
		if (offset + n > s->short_from)
			n = s->short_from > offset ? s->short_from - offset : 0;
		memcpy(dst, s->bytes.data() + offset, n);
		return (int64_t)n;
	}
	static int64_t Stream(void *user, void *dst, uint32_t len)
	{
		Source *s = static_cast<Source *>(user);
		// At the end of the data the remaining length is 0, so the call returns 0, which marks the
		// end of the stream.
		size_t n = std::min<size_t>({len, s->stream_chunk, s->bytes.size() - s->stream_pos});
		memcpy(dst, s->bytes.data() + s->stream_pos, n);
		s->stream_pos += n;
		return (int64_t)n;
	}
	bool Matches(const uint8_t *p, uint32_t from, uint32_t to) const
	{
		// Both sides use the same offsets, so p must be where source byte 0 belongs, and to must
		// not be below from.
		return memcmp(p + from, bytes.data() + from, to - from) == 0;
	}
};

class DataTransfer : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Skipping here also skips the test body, so the literal page offsets below are compared
		// only where they hold.
		if (mempagesize() != 4096)
			GTEST_SKIP() << "the expected layouts assume 4096-byte pages";
	}
	void TearDown() override { data_transfer_pool_flush(); }
};

TEST_F(DataTransfer, PrefixReaderReservesCommitsAheadAndReadsInSteps)
{
	Source src(100000);
	data_transfer *t = data_transfer_open_reader_ex(0, false, Source::ReadAt, 100000, &src);
	ASSERT_NE(t, nullptr);
	// 100000 bytes take 25 pages of 4096. This unpooled reader reserves just that, while the
	// pooled one further down gets 1048576.
	EXPECT_EQ(t->reserved, 102400u);
	EXPECT_FALSE(t->pooled);
	EXPECT_EQ(data_transfer_iterate(t, 1), 65536u) << "a limit stops after the step that reaches it";
	EXPECT_EQ(t->committed, 102400u) << "everything committed on the first step";
	// A limit of 0 means no limit, and the result is the total filled so far, not what this call
	// added.
	EXPECT_EQ(data_transfer_iterate(t, 0), 100000u);
	EXPECT_TRUE(data_transfer_complete(t));
	EXPECT_FALSE(data_transfer_capped(t));
	EXPECT_EQ(src.reads, (std::vector<std::pair<uint64_t, uint32_t>>{{0, 65536}, {65536, 34464}}));
	uint32_t size;
	uint8_t *p = (uint8_t *)data_transfer_ptr(t, &size);
	EXPECT_EQ(size, 100000u);
	EXPECT_TRUE(src.Matches(p, 0, 100000));
	data_transfer_free(t);

	t = data_transfer_open_prefix_reader(100000, 0, Source::ReadAt, &src);
	ASSERT_NE(t, nullptr);
	EXPECT_TRUE(t->pooled);
	EXPECT_EQ(t->reserved, 1048576u);
	data_transfer_free(t);

	EXPECT_EQ(data_transfer_open_prefix_reader(0, 0, Source::ReadAt, &src), nullptr);
	EXPECT_EQ(data_transfer_open_prefix_reader(10, 0, nullptr, &src), nullptr);
	// Rounding this size up to a whole page would give 0x100000000, which does not fit in 32 bits.
	EXPECT_EQ(data_transfer_open_prefix_reader(0xFFFFF001u, 0, Source::ReadAt, &src), nullptr);
}

TEST_F(DataTransfer, CapStopsReadingAsCappedNotComplete)
{
	Source src(100000);
	data_transfer *t = data_transfer_open_prefix_reader(100000, 10000, Source::ReadAt, &src);
	ASSERT_NE(t, nullptr);
	// The cap is below one 65536-byte step, so the reader must cut the step short to stop exactly
	// at 10000.
	EXPECT_EQ(data_transfer_iterate(t, 0), 10000u);
	EXPECT_TRUE(data_transfer_capped(t));
	EXPECT_FALSE(data_transfer_complete(t));
	data_transfer_free(t);
}

TEST_F(DataTransfer, InertRangesAreSkippedAndLeftInaccessible)
{
	Source src(100000);
	data_transfer *t = data_transfer_open_reader_ex(0, false, Source::ReadAt, 100000, &src);
	ASSERT_NE(t, nullptr);
	// A range shrinks inwards to whole pages: 5000 rounds up to 8192 and 20000 down to 16384,
	// because the pages at either edge also hold bytes that are wanted.
	ASSERT_TRUE(data_transfer_prefix_inert(t, 5000, 20000));
	ASSERT_EQ(t->inert_count, 1u);
	EXPECT_EQ(t->inert_ranges[0].start, 8192u);
	EXPECT_EQ(t->inert_ranges[0].end, 16384u);
	EXPECT_TRUE(data_transfer_prefix_inert(t, 100, 4000)) << "no whole page: nothing to mark";
	EXPECT_EQ(t->inert_count, 1u);
	ASSERT_TRUE(data_transfer_prefix_inert(t, 16384, 24576)) << "touching ranges merge";
	// This one leaves a gap after 24576, so it becomes a second entry instead of merging.
	ASSERT_TRUE(data_transfer_prefix_inert(t, 40960, 45056));
	ASSERT_EQ(t->inert_count, 2u);
	EXPECT_EQ(t->inert_ranges[0].end, 24576u);
	EXPECT_FALSE(data_transfer_prefix_inert(t, 10, 200000)) << "beyond the source";

	// The total counts the skipped ranges as well, so it still reaches the full source size.
	EXPECT_EQ(data_transfer_iterate(t, 0), 100000u);
	EXPECT_TRUE(data_transfer_complete(t));
	// Reads are cut at the inert ranges: 0 to 8192, then 24576 to 40960, then on from 45056.
	EXPECT_EQ(src.reads[0], (std::pair<uint64_t, uint32_t>{0, 8192}));
	EXPECT_EQ(src.reads[1], (std::pair<uint64_t, uint32_t>{24576, 16384}));
	EXPECT_EQ(src.reads[2].first, 45056u);
	EXPECT_FALSE(Readable(t->base + 8192));
	EXPECT_FALSE(Readable(t->base + 24575));
	EXPECT_TRUE(src.Matches(t->base, 24576, 40960));
	data_transfer_free(t);
}

TEST_F(DataTransfer, DiscardGivesPagesBackAndRefillReadsThemAgain)
{
	Source src(200000);
	data_transfer *t = data_transfer_open_reader_ex(0, false, Source::ReadAt, 200000, &src);
	ASSERT_NE(t, nullptr);
	ASSERT_TRUE(data_transfer_prefix_inert(t, 8192, 12288));
	data_transfer_iterate(t, 0);
	// The end rounds down to a whole page, 17 * 4096 = 69632, so the page holding byte 70000 keeps
	// its data.
	data_transfer_discard(t, 70000);
	EXPECT_EQ(t->discarded, 69632u);
	EXPECT_EQ(t->base[100], 0) << "discarded pages read as zeros";
	src.reads.clear();
	// The start rounds down to 4096, and the refill runs up to the old mark at 69632. The inert
	// page from 8192 to 12288 is stepped over, which gives the two reads below.
	EXPECT_TRUE(data_transfer_refill(t, 5000));
	EXPECT_EQ(t->discarded, 4096u);
	EXPECT_EQ(src.reads, (std::vector<std::pair<uint64_t, uint32_t>>{{4096, 4096}, {12288, 57344}}));
	EXPECT_TRUE(src.Matches(t->base, 4096, 8192));
	EXPECT_TRUE(src.Matches(t->base, 12288, 69632));
	// The last discarded page, 0 to 4096, now yields only 1000 bytes, so refilling it fails the
	// whole reader.
	src.short_from = 1000;
	EXPECT_FALSE(data_transfer_refill(t, 0));
	EXPECT_TRUE(data_transfer_failed(t));
	data_transfer_free(t);
}

TEST_F(DataTransfer, ShortReadFailsTheReader)
{
	Source src(100000);
	src.short_from = 70000;
	data_transfer *t = data_transfer_open_prefix_reader(100000, 0, Source::ReadAt, &src);
	ASSERT_NE(t, nullptr);
	// The bytes that came before the shortage are still counted.
	EXPECT_EQ(data_transfer_iterate(t, 0), 70000u);
	EXPECT_TRUE(data_transfer_failed(t));
	EXPECT_FALSE(data_transfer_complete(t));
	data_transfer_free(t);
}

TEST_F(DataTransfer, PooledReservationsComeBackCleared)
{
	Source big(300000), small(50000);
	// A fill that is never zero makes anything left over from this reader visible in the next one.
	memset(big.bytes.data(), 0xAA, big.bytes.size());
	data_transfer *t = data_transfer_open_prefix_reader(300000, 0, Source::ReadAt, &big);
	ASSERT_NE(t, nullptr);
	data_transfer_iterate(t, 0);
	uint8_t *first = t->base;
	data_transfer_free(t);
	t = data_transfer_open_prefix_reader(50000, 0, Source::ReadAt, &small);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(t->base, first) << "the freed reservation is reused";
	data_transfer_iterate(t, 0);
	ASSERT_TRUE(data_transfer_complete(t));
	// The tail runs from the end of the data to the end of the committed pages. The first reader
	// had filled that part with 0xAA.
	std::vector<uint8_t> zeros(t->committed - 50000);
	EXPECT_EQ(memcmp(t->base + 50000, zeros.data(), zeros.size()), 0) << "no stale bytes past the data";
	data_transfer_free(t);
	uint32_t len;
	void *fresh = data_transfer_pool_take(4096, &len);
	EXPECT_EQ(len, 1048576u);
	ASSERT_NE(fresh, nullptr);
	// The pool hands out more than the 4096 asked for, so the release has to use the length it
	// reported.
	memrelease(fresh, len);
}

TEST_F(DataTransfer, WindowReaderSlidesAndRewinds)
{
	const uint32_t total = 1000000;
	Source src(total);
	data_transfer *t = data_transfer_open_window_reader(total, 4096, Source::ReadAt, &src);
	ASSERT_NE(t, nullptr);
	ASSERT_TRUE(data_transfer_window_is_reserved(t));
	EXPECT_EQ(t->keep, 4096u);
	EXPECT_EQ(data_transfer_avail(t), total);
	uint32_t filled = 0;
	// The arguments after the handle are the position, the bytes wanted ahead, the bytes kept
	// behind and the budget, where 0 sets no limit. The fill ends at 100000 + 20000.
	ASSERT_TRUE(data_transfer_window_feed_budget(t, 100000, 20000, 8192, 0, &filled));
	EXPECT_EQ(filled, 120000u);
	EXPECT_TRUE(src.Matches(t->base, 91808, 120000));
	EXPECT_FALSE(Readable(t->base + 8192)) << "pages behind the window go back";
	EXPECT_TRUE(Readable(t->base + 100)) << "the kept prefix stays";
	// The window begins at 100000 - 8192 = 91808, rounded down to the page at 90112. The kept
	// prefix of 4096 bytes is counted on top.
	EXPECT_EQ(data_transfer_window_resident(t), 4096u + (120000u - 90112u));

	// a feed behind the previous one rewinds to the kept prefix and reads again
	src.reads.clear();
	ASSERT_TRUE(data_transfer_window_feed_budget(t, 5000, 1000, 8192, 0, &filled));
	EXPECT_EQ(filled, 6000u);
	ASSERT_FALSE(src.reads.empty());
	EXPECT_EQ(src.reads[0].first, 4096u);
	EXPECT_TRUE(src.Matches(t->base, 0, 6000));

	// a budget limits how far one feed reads ahead of what is filled
	ASSERT_TRUE(data_transfer_window_feed_budget(t, 6000, 100000, 8192, 10000, &filled));
	// The feed wanted to reach 106000, but 6000 already filled plus the budget of 10000 ends it at
	// 16000.
	EXPECT_EQ(filled, 16000u);

	EXPECT_TRUE(data_transfer_window_pin(t, 0, 100));
	EXPECT_EQ(t->pin_start, t->pin_end) << "a pin inside the kept prefix is empty";
	uint8_t peek[16];
	ASSERT_TRUE(data_transfer_window_peek(t, 900000, peek, sizeof peek));
	EXPECT_TRUE(memcmp(peek, src.bytes.data() + 900000, sizeof peek) == 0);
	// Only 4 of the 16 bytes exist there, and a peek does not return a partial result.
	EXPECT_FALSE(data_transfer_window_peek(t, total - 4, peek, sizeof peek));

	// a pinned page survives the window moving past it
	ASSERT_TRUE(data_transfer_window_pin(t, 12288, 12300));
	// With nothing kept behind, the pages between the prefix and 60000 may go, except the pinned
	// one. The page at 8192 has no pin and is released.
	ASSERT_TRUE(data_transfer_window_feed(t, 60000, 1000, 0));
	EXPECT_TRUE(Readable(t->base + 12288));
	EXPECT_FALSE(Readable(t->base + 8192));
	EXPECT_TRUE(src.Matches(t->base, 12288, 16000)) << "what was filled there stays";
	data_transfer_free(t);
}

TEST_F(DataTransfer, WindowFailureRefusesFurtherWork)
{
	Source src(300000);
	src.short_from = 150000;
	data_transfer *t = data_transfer_open_window_reader(300000, 8192, Source::ReadAt, &src);
	ASSERT_NE(t, nullptr);
	EXPECT_FALSE(data_transfer_window_extend(t, 200000));
	EXPECT_TRUE(data_transfer_failed(t));
	EXPECT_FALSE(data_transfer_complete(t));
	// The position lies inside the kept prefix, yet a failed reader turns down every feed.
	EXPECT_FALSE(data_transfer_window_feed(t, 1000, 10, 0));
	EXPECT_FALSE(data_transfer_window_grow_keep(t, 20000));
	data_transfer_free(t);
	src.short_from = 100;
	// Opening already reads the kept prefix, so a source that ends at 100 fails before there is a
	// handle.
	EXPECT_EQ(data_transfer_open_window_reader(300000, 8192, Source::ReadAt, &src), nullptr);
}

TEST_F(DataTransfer, GrowKeepExtendsTheResidentPrefix)
{
	Source src(500000);
	data_transfer *t = data_transfer_open_window_reader(500000, 4096, Source::ReadAt, &src);
	ASSERT_NE(t, nullptr);
	ASSERT_TRUE(data_transfer_window_pin(t, 8192, 20000));
	ASSERT_TRUE(data_transfer_window_grow_keep(t, 10000));
	EXPECT_EQ(t->keep, 10000u);
	// The new prefix ends at 10000, in the middle of a page, so the pin starts at the next page,
	// 12288.
	EXPECT_EQ(t->pin_start, 12288u) << "the pin moves above the kept prefix";
	EXPECT_TRUE(src.Matches(t->base, 0, 10000));
	ASSERT_TRUE(data_transfer_window_feed(t, 200000, 100, 0));
	data_transfer_window_rewind(t);
	EXPECT_EQ(t->filled, 10000u);
	EXPECT_TRUE(src.Matches(t->base, 0, 10000)) << "the kept prefix survives a rewind";
	data_transfer_free(t);
}

TEST_F(DataTransfer, SourceBufferFillsFromAStreamAndDetaches)
{
	Source src(12345);
	data_transfer *t = data_transfer_open_source(20000, Source::Stream, &src);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(data_transfer_iterate(t, 0), 12345u);
	EXPECT_TRUE(data_transfer_complete(t)) << "a stream that ends early is complete at its length";
	uint32_t size = 0;
	// The buffer passes to the caller, who gives it back with free().
	uint8_t *data = (uint8_t *)data_transfer_source_detach(t, &size);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(size, 12345u);
	EXPECT_TRUE(src.Matches(data, 0, 12345));
	free(data);
	EXPECT_EQ(data_transfer_open_source(0, Source::Stream, &src), nullptr);
	EXPECT_EQ(data_transfer_open_source(10, nullptr, &src), nullptr);
	EXPECT_EQ(data_transfer_source_detach(nullptr, &size), nullptr);
}

TEST_F(DataTransfer, ReleaseIsCalledOnceOnFree)
{
	Source src(10);
	// The release callback is a lambda without captures and can reach only static storage. The
	// counter is reset below so that a repeated run starts from 0.
	static int released;
	released = 0;
	data_transfer *t = data_transfer_open_prefix_reader(10, 0, Source::ReadAt, &src);
	ASSERT_NE(t, nullptr);
	data_transfer_set_release(t, [](void *) { ++released; });
	data_transfer_free(t);
	EXPECT_EQ(released, 1);
	data_transfer_free(nullptr);
}

TEST_F(DataTransfer, FileBackedReaders)
{
	Source src(150000);
	FixtureTree tree{{"data.bin", std::string(src.bytes.begin(), src.bytes.end())}, {"empty.bin", ""}};
	data_transfer *t = data_transfer_open_prefix(tree.Path("data.bin").c_str(), 0);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(data_transfer_iterate(t, 0), 150000u);
	ASSERT_TRUE(data_transfer_complete(t));
	EXPECT_TRUE(src.Matches(t->base, 0, 150000));
	data_transfer_free(t);

	t = data_transfer_open_window(tree.Path("data.bin").c_str(), 8192);
	ASSERT_NE(t, nullptr);
	ASSERT_TRUE(data_transfer_window_feed(t, 140000, 10000, 4096));
	// The feed keeps 4096 bytes behind 140000, so the checked range starts at 135904 and ends with
	// the file.
	EXPECT_TRUE(src.Matches(t->base, 135904, 150000));
	data_transfer_free(t);

	EXPECT_EQ(data_transfer_open_prefix(tree.Path("empty.bin").c_str(), 0), nullptr);
	EXPECT_EQ(data_transfer_open_window(tree.Path("missing.bin").c_str(), 10), nullptr);
}

TEST(DataTransferArena, GrowsByDoubling)
{
	data_transfer_arena arena;
	data_transfer_arena_init(&arena);
	ASSERT_TRUE(data_transfer_arena_ensure(&arena, 300000));
	EXPECT_EQ(arena.size, 524288u);
	EXPECT_EQ(arena.step, 524288u);
	ASSERT_TRUE(data_transfer_arena_ensure(&arena, 100));
	EXPECT_EQ(arena.size, 524288u);
	// One byte over the current size is enough to double it, whereas the smaller request above
	// left it alone.
	ASSERT_TRUE(data_transfer_arena_ensure(&arena, 524289));
	EXPECT_EQ(arena.size, 1048576u);
	EXPECT_FALSE(data_transfer_arena_ensure(&arena, 0x80000000u));
	data_transfer_arena_release(&arena);
	EXPECT_EQ(arena.data, nullptr);
	EXPECT_EQ(arena.size, 0u);
}

} // namespace
