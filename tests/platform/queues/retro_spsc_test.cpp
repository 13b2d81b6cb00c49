/*
 * Tests a byte ring with one writer and one reader, first on a single thread and then between two.
 * The write and read totals only count upwards and wrap at 32 bits; their difference is the fill
 * level, and the mask turns them into a place in the storage. Several tests set the totals
 * directly to reach a wrap at once. A ring lives either on the heap, where a span ends with the
 * storage, or in memory mapped twice in a row, where spans run on across the end. The stress test
 * sends numbered records through both kinds.
 */
#include <queues/retro_spsc.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

namespace {

struct Ring
{
	// Zeroed at the start, so the destructor can free a ring whose init was refused or never
	// called.
	retro_spsc r{};
	~Ring() { retro_spsc_free(&r); }
};

std::vector<uint8_t> Bytes(size_t n, uint8_t first)
{
	std::vector<uint8_t> v(n);
	// Values wrap after 255, so long runs repeat every 256 bytes.
	std::iota(v.begin(), v.end(), first);
	return v;
}

// Puts every total at pos, as if pos bytes had already passed through.
void SetTotals(retro_spsc *r, uint32_t pos)
{
	// The cached totals are each side's last view of the other, so all four must move together or
	// a side would see data or room that is not there. In a 16-byte ring, pos 12 puts the next
	// byte at offset 12. Use it only on an empty ring that no thread is working on.
	r->write_total = pos;
	r->read_total = pos;
	r->cached_read_total = pos;
	r->cached_write_total = pos;
}

TEST(RetroSpsc, InitRoundsToPowerOfTwoAndRefusesBadSizes)
{
	struct Case { uint32_t size; bool ok; uint32_t capacity; };
	// Sizes round up to a power of two, so 896 becomes 1024. 0x40000001 would round to 0x80000000,
	// a size that is itself refused.
	const Case cases[] = {
		{1000, true, 1024}, {1024, true, 1024}, {1, true, 1}, {896, true, 1024},
		{0, false, 0}, {0x80000000u, false, 0}, {0xFFFFFFFFu, false, 0}, {0x40000001u, false, 0},
	};
	for (const Case &c : cases)
	{
		Ring ring;
		EXPECT_EQ(retro_spsc_init(&ring.r, c.size), c.ok) << c.size;
		if (!c.ok)
			continue;
		EXPECT_EQ(ring.r.size, c.capacity);
		EXPECT_EQ(ring.r.mask, c.capacity - 1);
		// A map_size of 0 marks a ring on the heap.
		EXPECT_EQ(ring.r.map_size, 0u);
		EXPECT_EQ(retro_spsc_write_avail(&ring.r), c.capacity);
		EXPECT_EQ(retro_spsc_read_avail(&ring.r), 0u);
	}
	EXPECT_FALSE(retro_spsc_init(nullptr, 64));
	EXPECT_FALSE(retro_spsc_init_mirrored(nullptr, 64));
	Ring m;
	EXPECT_FALSE(retro_spsc_init_mirrored(&m.r, 0x40000001u));
}

TEST(RetroSpsc, WritesClampToFreeSpaceAndAllOrNothingFormsRefuse)
{
	Ring ring;
	ASSERT_TRUE(retro_spsc_init(&ring.r, 16));
	auto src = Bytes(20, 1);
	EXPECT_EQ(retro_spsc_write(&ring.r, src.data(), 10), 10u);
	// Only 6 of the 16 bytes are free, so the write takes 6 and reports that. The next one finds
	// no room and returns 0.
	EXPECT_EQ(retro_spsc_write(&ring.r, src.data() + 10, 10), 6u);
	EXPECT_EQ(retro_spsc_write(&ring.r, src.data(), 1), 0u);
	uint8_t out[20];
	EXPECT_EQ(retro_spsc_read(&ring.r, out, 20), 16u);
	EXPECT_EQ(0, memcmp(out, src.data(), 16));

	ASSERT_EQ(retro_spsc_write(&ring.r, src.data(), 10), 10u);
	// With 6 bytes free, 4 + 3 = 7 does not fit, and neither piece is written.
	EXPECT_EQ(retro_spsc_write_pair(&ring.r, src.data(), 4, src.data(), 3), 0u);
	void *span;
	EXPECT_FALSE(retro_spsc_write_reserve(&ring.r, &span, 7));
	EXPECT_EQ(span, nullptr);
	EXPECT_EQ(retro_spsc_read_avail(&ring.r), 10u);
	// a pair is published once, both pieces in order
	EXPECT_EQ(retro_spsc_write_pair(&ring.r, "ab", 2, "cdef", 4), 6u);
	// Drops the 10 older bytes, so the read after it starts with the pair.
	EXPECT_EQ(retro_spsc_skip(&ring.r, 10), 10u);
	EXPECT_EQ(retro_spsc_read(&ring.r, out, 20), 6u);
	EXPECT_EQ(0, memcmp(out, "abcdef", 6));
	// pieces that could never fit are refused whatever the free space
	EXPECT_EQ(retro_spsc_write_pair(&ring.r, src.data(), 17, src.data(), 0), 0u);
	EXPECT_EQ(retro_spsc_write_pair(&ring.r, src.data(), 10, src.data(), 7), 0u);
	EXPECT_EQ(retro_spsc_write_pair(&ring.r, src.data(), 0, src.data(), 0), 0u);
}

TEST(RetroSpsc, ZeroLengthsLeaveTheTotalsAlone)
{
	Ring ring;
	ASSERT_TRUE(retro_spsc_init(&ring.r, 16));
	// Totals other than 0 let the checks at the end tell an untouched total from one that was
	// reset.
	SetTotals(&ring.r, 5);
	uint8_t b[4] = {};
	void *span;
	EXPECT_EQ(retro_spsc_write(&ring.r, b, 0), 0u);
	EXPECT_EQ(retro_spsc_read(&ring.r, b, 0), 0u);
	EXPECT_EQ(retro_spsc_read(&ring.r, b, 4), 0u);
	EXPECT_EQ(retro_spsc_skip(&ring.r, 4), 0u);
	EXPECT_FALSE(retro_spsc_write_reserve(&ring.r, &span, 0));
	EXPECT_EQ(retro_spsc_write_frames(&ring.r, b, 0, 4), 0u);
	EXPECT_EQ(retro_spsc_write_frames(&ring.r, b, 1, 0), 0u);
	retro_spsc_write_end(&ring.r, 0);
	retro_spsc_read_end(&ring.r, 0);
	EXPECT_EQ(ring.r.write_total, 5u);
	EXPECT_EQ(ring.r.read_total, 5u);
}

TEST(RetroSpsc, HeapSpansSplitAtTheEndOfStorage)
{
	Ring ring;
	ASSERT_TRUE(retro_spsc_init(&ring.r, 16));
	SetTotals(&ring.r, 12);
	// Starts as a valid pointer, so the null below must come from the refused call.
	void *span = &ring;
	EXPECT_FALSE(retro_spsc_write_reserve(&ring.r, &span, 8)) << "only 4 contiguous bytes";
	EXPECT_EQ(span, nullptr);
	// Offset 12 of 16 leaves 4 bytes in one piece, although the whole ring is free. Nothing is
	// published without write_end, so the write below starts at the same place.
	EXPECT_EQ(retro_spsc_write_begin(&ring.r, &span), 4u);
	EXPECT_EQ(span, ring.r.data + 12);

	auto src = Bytes(8, 100);
	// A plain write splits by itself: 4 bytes go to offsets 12 to 15 and the other 4 to the start.
	ASSERT_EQ(retro_spsc_write(&ring.r, src.data(), 8), 8u);
	EXPECT_EQ(0, memcmp(ring.r.data + 12, src.data(), 4));
	EXPECT_EQ(0, memcmp(ring.r.data, src.data() + 4, 4));

	const void *first, *second;
	uint32_t first_len;
	// The limit of 100 is cut to the 8 bytes present, handed out as two pieces.
	EXPECT_EQ(retro_spsc_read_begin_pair(&ring.r, &first, &first_len, &second, 100), 8u);
	EXPECT_EQ(first, ring.r.data + 12);
	EXPECT_EQ(first_len, 4u);
	EXPECT_EQ(second, ring.r.data);
	EXPECT_EQ(retro_spsc_read_begin(&ring.r, &first), 4u);
	retro_spsc_read_end(&ring.r, 4);
	// After 4 bytes are released the reader stands at offset 0, so 3 bytes fit in one piece and
	// second is null.
	EXPECT_EQ(retro_spsc_read_begin_pair(&ring.r, &first, &first_len, &second, 3), 3u);
	EXPECT_EQ(first, ring.r.data);
	EXPECT_EQ(first_len, 3u);
	EXPECT_EQ(second, nullptr);
	uint8_t out[4];
	EXPECT_EQ(retro_spsc_peek(&ring.r, out, 4), 4u);
	EXPECT_EQ(0, memcmp(out, src.data() + 4, 4));
	// A peek releases nothing, so its 4 bytes are still there.
	EXPECT_EQ(retro_spsc_read_avail(&ring.r), 4u);
}

TEST(RetroSpsc, EmptyRingExposesNothing)
{
	Ring ring;
	ASSERT_TRUE(retro_spsc_init(&ring.r, 64));
	const void *first = &ring, *second = &ring;
	uint32_t first_len = 9;
	EXPECT_EQ(retro_spsc_read_begin_pair(&ring.r, &first, &first_len, &second, 10), 0u);
	EXPECT_EQ(first, nullptr);
	EXPECT_EQ(second, nullptr);
	EXPECT_EQ(first_len, 0u);
	EXPECT_EQ(retro_spsc_read_begin(&ring.r, &first), 0u);
	// An empty read_begin still returns a place in the storage, unlike the pair form, so callers
	// have to go by the count.
	EXPECT_EQ(first, ring.r.data);
}

TEST(RetroSpsc, ZeroCopySpansPublishOnlyWhatWasFilled)
{
	Ring ring;
	ASSERT_TRUE(retro_spsc_init(&ring.r, 32));
	void *span;
	ASSERT_TRUE(retro_spsc_write_reserve(&ring.r, &span, 28));
	memcpy(span, "record", 6);
	EXPECT_EQ(retro_spsc_read_avail(&ring.r), 0u) << "nothing visible before write_end";
	retro_spsc_write_end(&ring.r, 6);
	// 28 bytes were reserved but only 6 published, so 32 - 6 = 26 are free again.
	EXPECT_EQ(retro_spsc_write_begin(&ring.r, &span), 26u);
	const void *rd;
	ASSERT_EQ(retro_spsc_read_begin(&ring.r, &rd), 6u);
	EXPECT_EQ(0, memcmp(rd, "record", 6));
	retro_spsc_read_end(&ring.r, 6);
	EXPECT_EQ(retro_spsc_write_avail(&ring.r), 32u);
}

TEST(RetroSpsc, WriteFramesWritesWholeFramesOnly)
{
	Ring ring;
	ASSERT_TRUE(retro_spsc_init(&ring.r, 16));
	auto src = Bytes(40, 0);
	// The result counts frames, not bytes: 16 bytes hold 5 frames of 3, and the last byte stays
	// free.
	EXPECT_EQ(retro_spsc_write_frames(&ring.r, src.data(), 10, 3), 5u);
	EXPECT_EQ(retro_spsc_read_avail(&ring.r), 15u);
	EXPECT_EQ(retro_spsc_write_frames(&ring.r, src.data(), 1, 3), 0u);
	EXPECT_EQ(retro_spsc_skip(&ring.r, 4), 4u);
	EXPECT_EQ(retro_spsc_write_frames(&ring.r, src.data(), 2, 3), 1u) << "5 bytes free after the skip";
}

TEST(RetroSpsc, TotalsWrapPast32Bits)
{
	for (bool mirrored : {false, true})
	{
		Ring ring;
		ASSERT_TRUE(mirrored ? retro_spsc_init_mirrored(&ring.r, 64) : retro_spsc_init(&ring.r, 64));
		// 16 bytes before the 32-bit wrap, so the first write of 40 already carries write_total
		// past zero.
		SetTotals(&ring.r, 0xFFFFFFF0u);
		auto src = Bytes(200, 7);
		std::vector<uint8_t> got;
		size_t sent = 0;
		while (got.size() < src.size())
		{
			// Up to 40 bytes go in for at most 24 out, so the ring fills up and writes get cut.
			// sent therefore advances by what was accepted, not by what was offered.
			sent += retro_spsc_write(&ring.r, src.data() + sent, (uint32_t)std::min<size_t>(40, src.size() - sent));
			uint8_t out[24];
			uint32_t n = retro_spsc_read(&ring.r, out, sizeof out);
			got.insert(got.end(), out, out + n);
		}
		EXPECT_EQ(got, src) << "mirrored " << mirrored;
		// The sum wraps as well, to 184.
		EXPECT_EQ(ring.r.write_total, 0xFFFFFFF0u + 200u);
	}
}

TEST(RetroSpsc, MirroredRingAliasesItsViewAndNeverSplits)
{
	long page = sysconf(_SC_PAGESIZE);
	Ring ring;
	ASSERT_TRUE(retro_spsc_init_mirrored(&ring.r, 64));
	ASSERT_NE(ring.r.map_size, 0u) << "memfd mirroring unavailable";
	EXPECT_EQ(ring.r.size, 64u);
	// The mask follows the mapped page while size stays 64, so positions wrap at the page but no
	// more than 64 bytes are held at once.
	EXPECT_EQ(ring.r.mask, (uint32_t)page - 1);
	EXPECT_EQ(ring.r.map_size, (uint32_t)page);

	// 10 bytes before the end of the page, so a span of 30 leaves 20 bytes in the second view,
	// which are the first 20 of the storage.
	SetTotals(&ring.r, (uint32_t)page - 10);
	auto src = Bytes(30, 50);
	void *span;
	ASSERT_TRUE(retro_spsc_write_reserve(&ring.r, &span, 30)) << "no contiguity limit when mirrored";
	EXPECT_EQ(span, ring.r.data + page - 10);
	memcpy(span, src.data(), 30);
	retro_spsc_write_end(&ring.r, 30);
	EXPECT_EQ(0, memcmp(ring.r.data, src.data() + 10, 20)) << "second view aliases the first";
	const void *first, *second;
	uint32_t first_len;
	EXPECT_EQ(retro_spsc_read_begin_pair(&ring.r, &first, &first_len, &second, 64), 30u);
	EXPECT_EQ(first_len, 30u);
	EXPECT_EQ(second, nullptr);
	EXPECT_EQ(0, memcmp(first, src.data(), 30));
}

TEST(RetroSpsc, GrowKeepsOrderAndTotals)
{
	for (bool mirrored : {false, true})
	{
		Ring ring;
		ASSERT_TRUE(mirrored ? retro_spsc_init_mirrored(&ring.r, 16) : retro_spsc_init(&ring.r, 16));
		uint8_t *before = ring.r.data;
		EXPECT_TRUE(retro_spsc_grow(&ring.r, 16));
		EXPECT_TRUE(retro_spsc_grow(&ring.r, 3));
		EXPECT_EQ(ring.r.data, before) << "growth to no larger size changes nothing";

		// From 10, the 16 bytes wrap in the heap ring of 16. Growing must put them where the
		// larger mask expects them, since the totals stay the same.
		SetTotals(&ring.r, 10);
		auto src = Bytes(16, 1);
		ASSERT_EQ(retro_spsc_write(&ring.r, src.data(), 16), 16u);
		ASSERT_TRUE(retro_spsc_grow(&ring.r, 100000));
		// 100000 rounds up to the next power of two.
		EXPECT_EQ(ring.r.size, 131072u);
		EXPECT_EQ(ring.r.map_size != 0, mirrored);
		EXPECT_EQ(ring.r.read_total, 10u);
		EXPECT_EQ(ring.r.write_total, 26u);
		auto more = Bytes(1000, 40);
		ASSERT_EQ(retro_spsc_write(&ring.r, more.data(), 1000), 1000u);
		std::vector<uint8_t> out(1016);
		ASSERT_EQ(retro_spsc_read(&ring.r, out.data(), 1016), 1016u);
		EXPECT_TRUE(std::equal(src.begin(), src.end(), out.begin())) << "mirrored " << mirrored;
		EXPECT_TRUE(std::equal(more.begin(), more.end(), out.begin() + 16));
	}
	retro_spsc unset{};
	EXPECT_FALSE(retro_spsc_grow(&unset, 64));
	EXPECT_FALSE(retro_spsc_grow(nullptr, 64));
}

TEST(RetroSpsc, GrowIntoSwapsStorageWithTheSpare)
{
	Ring ring, spare, small;
	ASSERT_TRUE(retro_spsc_init(&ring.r, 8));
	ASSERT_TRUE(retro_spsc_init(&spare.r, 64));
	ASSERT_TRUE(retro_spsc_init(&small.r, 4));
	SetTotals(&ring.r, 6);
	ASSERT_EQ(retro_spsc_write(&ring.r, "abcdefgh", 8), 8u);
	// A target smaller than the ring is refused, and the ring keeps its data, as the later read
	// shows.
	EXPECT_FALSE(retro_spsc_grow_into(&ring.r, &small.r));
	uint8_t *old = ring.r.data, *fresh = spare.r.data;
	// The old storage ends up in the spare, with its totals at 0. Its owner has to free it, which
	// the destructor of Ring does here.
	ASSERT_TRUE(retro_spsc_grow_into(&ring.r, &spare.r));
	EXPECT_EQ(ring.r.data, fresh);
	EXPECT_EQ(ring.r.size, 64u);
	EXPECT_EQ(spare.r.data, old);
	EXPECT_EQ(spare.r.size, 8u);
	EXPECT_EQ(spare.r.write_total, 0u);
	EXPECT_EQ(spare.r.read_total, 0u);
	char out[9] = {};
	EXPECT_EQ(retro_spsc_read(&ring.r, out, 8), 8u);
	EXPECT_STREQ(out, "abcdefgh");
}

TEST(RetroSpsc, FreeAndClear)
{
	Ring ring;
	ASSERT_TRUE(retro_spsc_init_mirrored(&ring.r, 128));
	ASSERT_EQ(retro_spsc_write(&ring.r, "xyz", 3), 3u);
	retro_spsc_clear(&ring.r);
	EXPECT_EQ(retro_spsc_read_avail(&ring.r), 0u);
	EXPECT_EQ(ring.r.write_total, 0u);
	retro_spsc_free(&ring.r);
	EXPECT_EQ(ring.r.data, nullptr);
	EXPECT_EQ(ring.r.size, 0u);
	EXPECT_EQ(ring.r.map_size, 0u);
	// The first free left everything at zero, so another does nothing. The destructor relies on
	// this as well.
	retro_spsc_free(&ring.r);
	retro_spsc_free(nullptr);
}

// Under the sanitizers and the ARM emulator the threads run many times slower; a
// tenth of the records still crosses every wrap of the 1024-byte ring thousands
// of times.
uint32_t StressRecords()
{
#if defined(TAVRO_SANITIZE) || defined(TAVRO_TSAN) || defined(__arm__)
	return 1000000;
#else
	return 10000000;
#endif
}

// 1024 is not a multiple of 28: 36 records fill 1008 bytes, and the next has 16 bytes at the end
// of the storage and 12 at the start.
constexpr uint32_t kRecord = 28;

void FillRecord(uint8_t *rec, uint32_t seq)
{
	for (uint32_t i = 0; i < kRecord; i += 4)
	{
		// Each word after the first depends on both seq and its place, so a record mixed from two
		// others does not match. FillRecord builds the expected record on the reading side too.
		uint32_t word = seq * 2654435761u + i;
		memcpy(rec + i, i ? &word : &seq, 4);
	}
}

// The file system's use: 28-byte sequence-numbered records through a ring of
// 896 requested bytes, so records straddle the end of the storage.
TEST(RetroSpscStress, RecordsCrossBetweenThreadsInOrder)
{
	for (bool zero_copy : {false, true})
	{
		Ring ring;
		ASSERT_TRUE(zero_copy ? retro_spsc_init_mirrored(&ring.r, 896) : retro_spsc_init(&ring.r, 896));
		const uint32_t count = StressRecords();
		// This thread alone writes and the main thread alone reads, which is all the ring allows.
		std::thread producer([&] {
			uint8_t rec[kRecord];
			for (uint32_t seq = 0; seq < count; ++seq)
			{
				void *span;
				if (zero_copy)
				{
					while (!retro_spsc_write_reserve(&ring.r, &span, kRecord))
						std::this_thread::yield();
					FillRecord((uint8_t *)span, seq);
					retro_spsc_write_end(&ring.r, kRecord);
					continue;
				}
				FillRecord(rec, seq);
				// retro_spsc_write would accept part of a record, so the producer waits for room
				// for all of it. Only the reader changes the free space meanwhile, and it can only
				// grow.
				while (retro_spsc_write_avail(&ring.r) < kRecord)
					std::this_thread::yield();
				ASSERT_EQ(retro_spsc_write(&ring.r, rec, kRecord), kRecord);
			}
		});
		uint32_t bad = 0, seq = 0;
		uint8_t rec[kRecord], want[kRecord];
		while (seq < count)
		{
			if (zero_copy)
			{
				const void *span;
				// The mirrored ring does not split a span, so a whole record can be copied from
				// one pointer.
				if (retro_spsc_read_begin(&ring.r, &span) < kRecord)
				{
					std::this_thread::yield();
					continue;
				}
				memcpy(rec, span, kRecord);
				// Released only after the copy, since the producer may overwrite the bytes from
				// here on.
				retro_spsc_read_end(&ring.r, kRecord);
			}
			else
			{
				uint32_t n = retro_spsc_read(&ring.r, rec, kRecord);
				if (!n)
				{
					std::this_thread::yield();
					continue;
				}
				ASSERT_EQ(n, kRecord) << "a record became visible in part";
			}
			FillRecord(want, seq);
			// Every mismatch is counted, but only the first five are reported one by one.
			if (memcmp(rec, want, kRecord) != 0 && bad++ < 5)
				ADD_FAILURE() << "record " << seq << " lost or reordered";
			++seq;
		}
		producer.join();
		EXPECT_EQ(bad, 0u);
		EXPECT_EQ(retro_spsc_read_avail(&ring.r), 0u);
		// Even ten million records make 280000000 bytes, so the total does not wrap here.
		EXPECT_EQ(ring.r.read_total, count * kRecord);
	}
}

} // namespace
