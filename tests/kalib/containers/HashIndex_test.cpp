#include "kalib/containers/HashIndex.h"

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The indexes filed under key, in chain order.
std::vector<int> Chain(const kaHashIndex &h, int key) {
	std::vector<int> out;
	for (int i = h.First(key); i != -1; i = h.Next(i)) {
		out.push_back(i);
		if (out.size() > 100000) {
			break;  // a cycle
		}
	}
	return out;
}

TEST(HashIndex, EmptyIndexAnswersWithoutAllocating) {
	kaHashIndex h;
	EXPECT_EQ(h.Allocated(), (1024 + 1024) * 4);
	for (int key : { 0, 1, -1, 1023, 1024, 0x7FFFFFFF, int(0x80000000u) }) {
		EXPECT_EQ(h.First(key), -1) << key;
	}
	EXPECT_EQ(h.Next(0), -1);
	EXPECT_EQ(h.Next(1023), -1);
	EXPECT_EQ(h.GetSpread(), 100);
	// removing and clearing an unallocated index does nothing
	h.Remove(5, 3);
	h.RemoveIndex(5, 3);
	h.Clear();
	EXPECT_EQ(h.First(5), -1);
	const kaHashIndex copy = h;
	EXPECT_EQ(copy.First(5), -1);
	EXPECT_EQ(copy.Allocated(), h.Allocated());
}

TEST(HashIndex, GrowthOfTheIndexChain) {
	kaHashIndex h;
	h.Add(7, 5000);
	// the first allocation takes index + 1 entries without rounding
	EXPECT_EQ(h.GetHashSize(), 1024);
	EXPECT_EQ(h.GetIndexSize(), 5001);
	EXPECT_EQ(h.Allocated(), (1024 + 5001) * 4);
	h.Add(7, 6000);
	EXPECT_EQ(h.GetIndexSize(), 6144);
	EXPECT_EQ(Chain(h, 7), (std::vector<int>{ 6000, 5000 }));
	// a key is masked by the bucket count: 7 + 1024 is the same bucket
	EXPECT_EQ(Chain(h, 7 + 1024), (std::vector<int>{ 6000, 5000 }));
	h.SetGranularity(100);
	h.ResizeIndex(6150);
	EXPECT_EQ(h.GetIndexSize(), 6200);
	h.ResizeIndex(10);
	EXPECT_EQ(h.GetIndexSize(), 6200);
	EXPECT_EQ(Chain(h, 7), (std::vector<int>{ 6000, 5000 }));

	// before allocation a resize only records the size
	kaHashIndex later(16, 4);
	later.ResizeIndex(5);
	EXPECT_EQ(later.GetIndexSize(), 1024);
	EXPECT_EQ(later.First(0), -1);
}

TEST(HashIndex, ChainsAndRemoval) {
	kaHashIndex h(4, 16);
	for (int i = 0; i < 10; i++) {
		h.Add(i % 3, i);
	}
	// newest first
	EXPECT_EQ(Chain(h, 0), (std::vector<int>{ 9, 6, 3, 0 }));
	EXPECT_EQ(Chain(h, 1), (std::vector<int>{ 7, 4, 1 }));
	EXPECT_EQ(Chain(h, 2), (std::vector<int>{ 8, 5, 2 }));
	EXPECT_EQ(Chain(h, 3), std::vector<int>{});

	h.Remove(1, 4);
	EXPECT_EQ(Chain(h, 1), (std::vector<int>{ 7, 1 }));
	h.Remove(1, 7);
	EXPECT_EQ(Chain(h, 1), (std::vector<int>{ 1 }));
	// an index that is not in the key's chain changes nothing but its own link
	h.Remove(1, 5);
	EXPECT_EQ(Chain(h, 1), (std::vector<int>{ 1 }));
	EXPECT_EQ(Chain(h, 2), (std::vector<int>{ 8, 5 }));

	// 0..9 with 3 removed: every index above moves down one, in the same chains
	kaHashIndex r(4, 16);
	for (int i = 0; i < 10; i++) {
		r.Add(i % 3, i);
	}
	r.RemoveIndex(0, 3);
	EXPECT_EQ(Chain(r, 0), (std::vector<int>{ 8, 5, 0 }));
	EXPECT_EQ(Chain(r, 1), (std::vector<int>{ 6, 3, 1 }));
	EXPECT_EQ(Chain(r, 2), (std::vector<int>{ 7, 4, 2 }));
	EXPECT_EQ(r.Next(9), -1);
}

TEST(HashIndex, AgainstAReferenceUnderRandomEdits) {
	// the reference: the (key, index) pairs, each chain newest first
	std::vector<std::pair<int, int>> pairs;
	kaHashIndex h(8, 4);
	h.SetGranularity(4);
	std::mt19937 rng(5);
	int next = 0;
	for (int step = 0; step < 3000; step++) {
		const unsigned op = rng() % 10;
		if (op < 6 || pairs.empty()) {
			const int key = int(rng() % 40) - 20;
			h.Add(key, next);
			pairs.emplace_back(key, next);
			next++;
		} else if (op < 8) {
			const size_t at = rng() % pairs.size();
			h.Remove(pairs[at].first, pairs[at].second);
			pairs.erase(pairs.begin() + long(at));
		} else {
			const size_t at = rng() % pairs.size();
			const int removed = pairs[at].second;
			h.RemoveIndex(pairs[at].first, removed);
			pairs.erase(pairs.begin() + long(at));
			for (auto &p : pairs) {
				if (p.second > removed) {
					p.second--;
				}
			}
			next--;
		}
		if (step % 50 == 0 || step == 2999) {
			for (int key = -20; key < 20; key++) {
				std::vector<int> want;
				for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
					if ((it->first & 7) == (key & 7)) {
						want.push_back(it->second);
					}
				}
				ASSERT_EQ(Chain(h, key), want) << "step " << step << " key " << key;
			}
		}
	}
}

TEST(HashIndex, ClearCopyAndSpread) {
	kaHashIndex h(4, 16);
	for (int i = 0; i < 8; i++) {
		h.Add(2, i);
	}
	// all 8 in one of 4 buckets: average 2, errors 5 + 1 + 1 + 1
	EXPECT_EQ(h.GetSpread(), 0);

	kaHashIndex copy;
	copy = h;
	EXPECT_EQ(Chain(copy, 2), Chain(h, 2));
	EXPECT_EQ(copy.Allocated(), h.Allocated());
	copy.Add(1, 9);
	EXPECT_EQ(h.First(1), -1);
	kaHashIndex constructed(h);
	EXPECT_EQ(Chain(constructed, 6), Chain(h, 2));

	h.Clear();
	EXPECT_EQ(h.First(2), -1);
	EXPECT_EQ(h.Allocated(), (4 + 16) * 4);
	for (int i = 0; i < 8; i++) {
		h.Add(i, i);
	}
	EXPECT_EQ(h.GetSpread(), 100);

	h.Clear(64, 16);
	EXPECT_EQ(h.First(2), -1);
	EXPECT_EQ(h.Allocated(), (64 + 16) * 4);
	h.Add(3, 0);
	EXPECT_EQ(h.GetHashSize(), 64);
	EXPECT_EQ(Chain(h, 3 + 64), std::vector<int>{ 0 });
	EXPECT_EQ(h.First(3 + 4), -1);
	// copying an unallocated index releases the target's arrays
	copy = kaHashIndex(32, 8);
	EXPECT_EQ(copy.First(2), -1);
	EXPECT_EQ(copy.Allocated(), (32 + 8) * 4);
}

// The indexes filed under key with check, in chain order.
std::vector<int> CheckedChain(const kaHashIndex &h, int key, int check) {
	std::vector<int> out;
	for (int i = h.First(key, check); i != -1 && out.size() <= 100000; i = h.Next(i, check)) {
		out.push_back(i);
	}
	return out;
}

// A walk with checks meets only the entries filed with that check, newest
// first, through every change that moves or copies the links.
TEST(HashIndex, ChecksPassOverOtherEntries) {
	kaHashIndex h(4, 4);
	h.SetGranularity(4);
	for (int i = 0; i < 10; i++) {
		h.Add(1, i, i % 2 ? 200 : 7);  // the chain grows twice
	}
	EXPECT_EQ(CheckedChain(h, 1, 7), (std::vector<int>{ 8, 6, 4, 2, 0 }));
	EXPECT_EQ(CheckedChain(h, 1, 200), (std::vector<int>{ 9, 7, 5, 3, 1 }));
	EXPECT_EQ(CheckedChain(h, 1, 0), std::vector<int>{});
	EXPECT_EQ(CheckedChain(h, 2, 7), std::vector<int>{});
	EXPECT_EQ(Chain(h, 1).size(), 10u);
	EXPECT_EQ(h.Allocated(), (4 + 12) * 4 + 12);

	kaHashIndex copy(h);
	h.RemoveIndex(1, 4);  // 5..9 move down one, each with its check
	EXPECT_EQ(CheckedChain(h, 1, 7), (std::vector<int>{ 7, 5, 2, 0 }));
	EXPECT_EQ(CheckedChain(h, 1, 200), (std::vector<int>{ 8, 6, 4, 3, 1 }));
	EXPECT_EQ(CheckedChain(copy, 1, 7), (std::vector<int>{ 8, 6, 4, 2, 0 }));

	// an index filed without checks, or partly, walks its whole chain
	kaHashIndex plain(4, 16);
	plain.Add(1, 0, 5);
	plain.Add(1, 1);
	plain.Add(1, 2, 6);
	EXPECT_EQ(CheckedChain(plain, 1, 5), (std::vector<int>{ 2, 1, 0 }));
	plain.Clear();  // emptied, it keeps checks again
	plain.Add(1, 0, 5);
	plain.Add(1, 1, 6);
	EXPECT_EQ(CheckedChain(plain, 1, 5), (std::vector<int>{ 0 }));
	plain.Clear();
	plain.Add(1, 0);
	plain.Add(1, 1);
	EXPECT_EQ(CheckedChain(kaHashIndex(), 1, 5), std::vector<int>{});
	copy = plain;
	EXPECT_EQ(CheckedChain(copy, 1, 5), (std::vector<int>{ 1, 0 }));
	EXPECT_EQ(copy.Allocated(), (4 + 16) * 4);
	h.Clear(4, 16);
	EXPECT_EQ(h.Allocated(), (4 + 16) * 4);
}

TEST(HashIndex, Keys) {
	kaHashIndex h(256, 16);
	EXPECT_EQ(h.MakeKey("Wall"), kaStr::Hash("Wall") & 255);
	EXPECT_EQ(h.MakeKey("Wall", false), h.MakeKey("wALL", false));
	EXPECT_NE(h.MakeKey("Wall", true), h.MakeKey("wall", true));
	EXPECT_EQ(h.MakeKey(kaVec3(1.9f, -1.9f, 2.5f)), 2);
	EXPECT_EQ(h.MakeKey(kaVec3(-3.5f, 0, 0)), (-3) & 255);
	// beyond the int range the components saturate instead of being undefined
	EXPECT_EQ(h.MakeKey(kaVec3(1e30f, -1e30f, 0)), (0x7FFFFFFF + int(0x80000000u)) & 255);
	int check = -1, folded = -1;
	EXPECT_EQ(h.MakeKey("Wall", check), h.MakeKey("Wall"));
	EXPECT_EQ(h.MakeKey("wALL", folded, false), h.MakeKey("wall", false));
	EXPECT_EQ(folded, (kaStr::IHash("wall", check), check));
	EXPECT_EQ(h.MakeKey(300, 5), 305 & 255);
	EXPECT_EQ(h.MakeKey(0x7FFFFFFF, 1), 0);
}

TEST(HashIndexDeathTest, BrokenContractsAbort) {
	EXPECT_DEATH(kaHashIndex(100, 16), "IsPowerOfTwo");
	kaHashIndex h;
	EXPECT_DEATH(h.Add(1, -1), "index >= 0");
	EXPECT_DEATH(h.Next(1024), "index < indexSize");
	EXPECT_DEATH(h.Next(-1), "index >= 0");
	EXPECT_DEATH(h.SetGranularity(0), "newGranularity > 0");
	h.Add(1, 1);
	EXPECT_DEATH(h.Remove(1, 5000), "index < indexSize");
}

}  // namespace
