/*
 * Pins down the behaviour of kaList: how capacity follows the granularity, which calls keep or
 * replace the array, how editing and sorting treat elements that own storage, and which misuse
 * aborts. The helpers ListOf, Contents and Texts turn lists into standard containers and back, so
 * whole contents can be compared in one line. Several tests depend on slots beyond Num keeping
 * their values, and uncover them with SetNum(n, false), which changes the count without giving up
 * the array.
 */
#include "kalib/containers/List.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

// Reads just the first Num elements; slots that are allocated but unused do not show up.
template <class type>
static std::vector<type> Contents(const kaList<type> &list) {
	std::vector<type> out;
	for (int i = 0; i < list.Num(); i++) {
		out.push_back(list[i]);
	}
	return out;
}

// Copies into std::string so that the comparison is by exact text, case included.
static std::vector<std::string> Texts(const kaStrList &list) {
	std::vector<std::string> out;
	for (int i = 0; i < list.Num(); i++) {
		out.push_back(list[i].c_str());
	}
	return out;
}

// Builds by Append, so the capacity is a multiple of 16: five values give 16 slots. Tests that
// shrink or fill the array start from this.
static kaList<int> ListOf(std::initializer_list<int> values) {
	kaList<int> list;
	for (int v : values) {
		list.Append(v);
	}
	return list;
}

// ------------------------------------------------------------------ growth

TEST(ListGrowth, AppendGrowsByTheGranularity) {
	kaList<int> list;
	// An empty list owns no array; the first growth allocates it.
	EXPECT_EQ(list.Ptr(), nullptr);
	EXPECT_EQ(list.GetGranularity(), 16);
	EXPECT_EQ(list.Append(7), 0);
	EXPECT_EQ(list.NumAllocated(), 16);
	for (int i = 1; i < 16; i++) {
		list.Append(i);
	}
	EXPECT_EQ(list.NumAllocated(), 16);
	// Append returns the index of the new element. This is the 17th, which no longer fits in 16
	// slots.
	EXPECT_EQ(list.Append(16), 16);
	EXPECT_EQ(list.NumAllocated(), 32);
	EXPECT_EQ(list.Allocated(), 32 * int(sizeof(int)));

	kaList<int> coarse;
	coarse.SetGranularity(100);
	for (int i = 0; i < 101; i++) {
		coarse.Append(i);
	}
	EXPECT_EQ(coarse.NumAllocated(), 200);
}

TEST(ListGrowth, AppendRoundsDownAllocGrowsPlainly) {
	struct Case {
		bool alloc;
		int expected;
	};
	// a full list of capacity 5 with granularity 16
	for (const Case &c : {Case{false, 16}, Case{true, 21}}) {
		// Resize(5) leaves a capacity that is no multiple of 16. Append computes 5 + 16 = 21 and
		// rounds down to 16, while Alloc takes the 21 as it is.
		kaList<int> list;
		list.Resize(5);
		for (int i = 0; i < 5; i++) {
			list.Append(i);
		}
		ASSERT_EQ(list.NumAllocated(), 5);
		if (c.alloc) {
			list.Alloc() = 99;
		} else {
			list.Append(99);
		}
		EXPECT_EQ(list.NumAllocated(), c.expected) << c.alloc;
		EXPECT_EQ(Contents(list), (std::vector<int>{0, 1, 2, 3, 4, 99}));
	}
	kaList<int> fresh;
	fresh.Alloc() = 3;
	EXPECT_EQ(fresh.NumAllocated(), 16);
	EXPECT_EQ(fresh[0], 3);
}

TEST(ListGrowth, ZeroGranularityCountsAsSixteen) {
	// a list in zero-filled memory, as records cleared by their owner hold them
	enum Op { APPEND, INSERT, ADD_UNIQUE, ALLOC, ASSURE, ASSURE_INIT };
	// Every call that may grow the list gets its own zero-filled copy, since the first one already
	// replaces the granularity of 0 with 16.
	for (Op op : {APPEND, INSERT, ADD_UNIQUE, ALLOC, ASSURE, ASSURE_INIT}) {
		alignas(kaList<int>) unsigned char raw[sizeof(kaList<int>)] = {};
		kaList<int> &list = *reinterpret_cast<kaList<int> *>(raw);
		ASSERT_EQ(list.GetGranularity(), 0);
		switch (op) {
		case APPEND: list.Append(1); break;
		case INSERT: list.Insert(1, 0); break;
		case ADD_UNIQUE: list.AddUnique(1); break;
		case ALLOC: list.Alloc() = 1; break;
		case ASSURE: list.AssureSize(1); break;
		case ASSURE_INIT: list.AssureSize(1, 1); break;
		}
		EXPECT_EQ(list.GetGranularity(), 16) << op;
		EXPECT_EQ(list.NumAllocated(), 16) << op;
		EXPECT_EQ(list.Num(), 1) << op;
		// raw is a plain byte array, so no list destructor runs at the end of the pass; Clear has
		// to release the elements.
		list.Clear();
	}
}

TEST(ListGrowth, ResizeSetNumAndSetGranularity) {
	kaList<int> list = ListOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
	// Shrinking below Num cuts the list: ten elements become four.
	list.Resize(4);
	EXPECT_EQ(Contents(list), (std::vector<int>{0, 1, 2, 3}));
	EXPECT_EQ(list.NumAllocated(), 4);
	int *before = list.Ptr();
	list.Resize(4);
	EXPECT_EQ(list.Ptr(), before);  // the same size keeps the array
	list.Resize(4, 8);
	EXPECT_NE(list.Ptr(), nullptr);
	EXPECT_EQ(list.GetGranularity(), 8);
	EXPECT_EQ(Contents(list), (std::vector<int>{0, 1, 2, 3}));
	list.Resize(0);
	EXPECT_EQ(list.Ptr(), nullptr);
	EXPECT_EQ(list.Num(), 0);
	EXPECT_EQ(list.GetGranularity(), 8);  // kept by the release

	kaList<int> keep = ListOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
	// With false the 16 slots stay, and the values 2 to 9 stay in them. Raising the count to 10
	// again brings them back.
	keep.SetNum(2, false);
	EXPECT_EQ(keep.NumAllocated(), 16);
	keep.SetNum(10, false);
	EXPECT_EQ(Contents(keep), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
	// Without false the capacity is fitted to the count exactly, not to a multiple of the
	// granularity.
	keep.SetNum(3);
	EXPECT_EQ(keep.NumAllocated(), 3);
	keep.SetNum(0);
	EXPECT_EQ(keep.Ptr(), nullptr);

	kaList<int> shrink = ListOf({1, 2, 3, 4, 5});
	ASSERT_EQ(shrink.NumAllocated(), 16);
	// A new granularity refits the array at once, rounding Num up: 5 elements in steps of 4 need 8
	// slots, in steps of 5 exactly 5.
	shrink.SetGranularity(4);
	EXPECT_EQ(shrink.NumAllocated(), 8);
	EXPECT_EQ(Contents(shrink), (std::vector<int>{1, 2, 3, 4, 5}));
	shrink.SetGranularity(5);
	EXPECT_EQ(shrink.NumAllocated(), 5);
	kaList<int> none;
	none.SetGranularity(4);
	EXPECT_EQ(none.Ptr(), nullptr);
}

TEST(ListGrowth, AssureSize) {
	kaList<int> list;
	list.AssureSize(10);
	EXPECT_EQ(list.Num(), 10);
	EXPECT_EQ(list.NumAllocated(), 16);

	kaList<int> filled = ListOf({1, 2, 3});
	for (int i = 3; i < 16; i++) {
		filled.Alloc() = -i;  // values past num that the fill must leave alone
	}
	filled.SetNum(3, false);
	// 20 rounds up to 32 slots. Only the slots added by the growth, 16 to 31, receive the 7; slots
	// 3 to 15 keep -3 to -15 although they were beyond Num.
	filled.AssureSize(20, 7);
	EXPECT_EQ(filled.NumAllocated(), 32);
	EXPECT_EQ(filled.Num(), 20);
	// Raises the count to the full capacity, because operator[] refuses an index at or beyond Num.
	filled.SetNum(32, false);
	for (int i = 0; i < 32; i++) {
		const int expected = i < 3 ? i + 1 : (i < 16 ? -i : 7);
		EXPECT_EQ(filled[i], expected) << i;
	}
	// below the capacity nothing is initialised and num follows the request
	filled.AssureSize(5, 100);
	EXPECT_EQ(filled.Num(), 5);
	EXPECT_EQ(filled[4], -4);
}

// ----------------------------------------------------------------- editing

TEST(ListEdit, InsertClampsRemoveKeepsOrder) {
	struct Case {
		int index;
		int used;
		std::vector<int> result;
	};
	// Insert returns the index it really used: -5 becomes 0, and 99 becomes 3, the position after
	// the last element.
	const Case cases[] = {{-5, 0, {9, 1, 2, 3}}, {0, 0, {9, 1, 2, 3}}, {1, 1, {1, 9, 2, 3}},
		{3, 3, {1, 2, 3, 9}}, {99, 3, {1, 2, 3, 9}}};
	for (const Case &c : cases) {
		kaList<int> list = ListOf({1, 2, 3});
		EXPECT_EQ(list.Insert(9, c.index), c.used) << c.index;
		EXPECT_EQ(Contents(list), c.result) << c.index;
	}
	kaList<int> empty;
	EXPECT_EQ(empty.Insert(4, 3), 0);
	EXPECT_EQ(Contents(empty), std::vector<int>{4});

	kaList<int> list = ListOf({10, 20, 30, 20});
	EXPECT_TRUE(list.RemoveIndex(0));
	EXPECT_EQ(Contents(list), (std::vector<int>{20, 30, 20}));
	// Only the first match goes, so the second 20 remains.
	EXPECT_TRUE(list.Remove(20));
	EXPECT_EQ(Contents(list), (std::vector<int>{30, 20}));
	EXPECT_FALSE(list.Remove(99));
	EXPECT_EQ(list.FindIndex(20), 1);
	EXPECT_EQ(list.FindIndex(99), -1);
	// A value already present is not added; its index comes back instead.
	EXPECT_EQ(list.AddUnique(30), 0);
	EXPECT_EQ(list.AddUnique(40), 2);
	EXPECT_EQ(Contents(list), (std::vector<int>{30, 20, 40}));
}

TEST(ListEdit, StringListsCompareCaseSensitively) {
	kaStrList list;
	EXPECT_EQ(list.AddUnique("Name"), 0);
	EXPECT_EQ(list.AddUnique("name"), 1);
	EXPECT_EQ(list.AddUnique("Name"), 0);
	EXPECT_EQ(list.FindIndex("name"), 1);
	EXPECT_EQ(Texts(list), (std::vector<std::string>{"Name", "name"}));
}

TEST(ListEdit, ElementsOfTheSameListCanBeAddedWhileItGrows) {
	// each call reads an element of the array that growing replaces
	kaStrList strings;
	for (int i = 0; i < 16; i++) {
		strings.Append(kaStr(i));
	}
	strings.Append(strings[3]);
	strings.Insert(strings[5], 0);
	strings.SetNum(32, false);
	// Fits the capacity to exactly 18, so that the next call must grow while its fill value still
	// refers to the old array.
	strings.SetNum(18);
	strings.AssureSize(40, strings[0]);
	EXPECT_STREQ(strings[0].c_str(), "5");
	// The copy of "3" was appended at index 16 and moved to 17 by the insertion at the front.
	EXPECT_STREQ(strings[17].c_str(), "3");
	EXPECT_STREQ(strings[39].c_str(), "5");

	kaList<int> ints = ListOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
	// The source is the last of 16 elements in a full array, so it is affected both by the growth
	// and by the shift towards the end.
	ints.Insert(ints[15], 0);
	EXPECT_EQ(ints[0], 15);
	EXPECT_EQ(ints.Num(), 17);
}

TEST(ListEdit, ElementsWithOwnedStorageSurviveCopiesAndGrowth) {
	struct Record {
		kaStr name;
		kaList<int> values;
	};
	kaList<Record> records;
	for (int i = 0; i < 40; i++) {
		Record r;
		r.name = kaStr::Format("a record name longer than the inline buffer %d", i);
		r.values.Append(i);
		records.Append(r);
	}
	kaList<Record> copy(records);
	// Destroys the source records; what is read from the copy afterwards must be storage of its
	// own.
	records.Clear();
	ASSERT_EQ(copy.Num(), 40);
	EXPECT_STREQ(copy[39].name.c_str(), "a record name longer than the inline buffer 39");
	EXPECT_EQ(copy[39].values[0], 39);
	copy = copy;
	EXPECT_EQ(copy.Num(), 40);

	kaList<Record> other;
	other.SetGranularity(3);
	// Swap exchanges the granularity along with the elements, so 3 and 16 change places too.
	other.Swap(copy);
	EXPECT_EQ(other.Num(), 40);
	EXPECT_EQ(other.GetGranularity(), 16);
	EXPECT_EQ(copy.Num(), 0);
	EXPECT_EQ(copy.GetGranularity(), 3);
}

TEST(ListEdit, DeleteContents) {
	// Static because a local class cannot use automatic variables of the function around it.
	static int alive;
	struct Counted {
		Counted() { alive++; }
		~Counted() { alive--; }
	};
	alive = 0;
	for (bool clear : {false, true}) {
		kaList<Counted *> list;
		for (int i = 0; i < 5; i++) {
			list.Append(new Counted);
		}
		// A null entry is allowed: deleting it does nothing, but it counts towards Num.
		list.Append(nullptr);
		ASSERT_EQ(alive, 5);
		list.DeleteContents(clear);
		EXPECT_EQ(alive, 0);
		if (clear) {
			EXPECT_EQ(list.Ptr(), nullptr);
			EXPECT_EQ(list.Num(), 0);
		} else {
			EXPECT_EQ(list.Num(), 6);
			EXPECT_EQ(list.NumAllocated(), 16);
			// Uncovers slots 6 to 15 as well: DeleteContents(false) nulls the whole capacity, not
			// just the six elements in use.
			list.SetNum(16, false);
			for (int i = 0; i < 16; i++) {
				EXPECT_EQ(list[i], nullptr);
			}
		}
	}
}

// ----------------------------------------------------------------- sorting

TEST(ListSort, DefaultAndGivenOrders) {
	kaList<int> ints = ListOf({5, -2, 9, 0, 3});
	ints.Sort();
	EXPECT_EQ(Contents(ints), (std::vector<int>{-2, 0, 3, 5, 9}));
	struct Descending {
		// A negative result puts a first: for a = 9 and b = 5 it is -4, so 9 precedes 5.
		static int Compare(const int *a, const int *b) { return *b - *a; }
	};
	ints.Sort(&Descending::Compare);
	EXPECT_EQ(Contents(ints), (std::vector<int>{9, 5, 3, 0, -2}));
	kaList<int> none;
	none.Sort();
	EXPECT_EQ(none.Num(), 0);
}

TEST(ListSort, StringListsSortIgnoringCase) {
	kaStrList list;
	for (const char *s : {"b", "A", "c", "a longer string than the inline buffer", "B2"}) {
		list.Append(s);
	}
	list.Sort();
	// "A" is a prefix of the longer text and comes first, as "b" does before "B2". A
	// case-sensitive order would put "B2" ahead of both lower-case texts.
	EXPECT_EQ(Texts(list),
		(std::vector<std::string>{"A", "a longer string than the inline buffer", "b", "B2", "c"}));
	kaStrList empty;
	empty.Sort();
	EXPECT_EQ(empty.Num(), 0);
}

TEST(ListSort, RecordsHoldingStringsSortByAssignment) {
	// inline strings point into themselves, so raw byte moves would corrupt them
	struct Named {
		kaStr name;
		int order;
	};
	struct ByName {
		static int Compare(const Named *a, const Named *b) { return kaStr::Cmp(a->name, b->name); }
	};
	kaList<Named> list;
	for (const char *s : {"delta", "alpha", "charlie", "bravo", "echo"}) {
		Named n;
		n.name = s;
		// Remembers the position at insertion, to show after sorting that the other fields moved
		// along with the name.
		n.order = list.Num();
		list.Append(n);
	}
	list.Sort(&ByName::Compare);
	std::vector<std::string> names;
	for (int i = 0; i < list.Num(); i++) {
		names.push_back(list[i].name.c_str());
		// an inline text stays inside its own object
		const char *self = reinterpret_cast<const char *>(&list[i].name);
		EXPECT_TRUE(list[i].name.c_str() >= self && list[i].name.c_str() < self + sizeof(kaStr));
	}
	EXPECT_EQ(names, (std::vector<std::string>{"alpha", "bravo", "charlie", "delta", "echo"}));
	EXPECT_EQ(list[0].order, 1);
	// Growing past the inline buffer shows that the sorted string can still change its storage
	// correctly.
	list[0].name += " grows onto the heap after the sort";
	EXPECT_STREQ(list[0].name.c_str(), "alpha grows onto the heap after the sort");
}

// ---------------------------------------------------------------- contract

TEST(ListDeathTest, BrokenContractsAbort) {
	// EXPECT_DEATH runs its statement in a child process, so the list here keeps its three
	// elements for each check. The text must match what the failed assertion prints.
	kaList<int> list = ListOf({1, 2, 3});
	const kaList<int> &constant = list;
	EXPECT_DEATH((void)list[3], "index < num");
	EXPECT_DEATH((void)list[-1], "index >= 0");
	EXPECT_DEATH((void)constant[3], "index < num");
	EXPECT_DEATH(list.RemoveIndex(3), "index < num");
	EXPECT_DEATH(list.Resize(-1), "newsize >= 0");
	EXPECT_DEATH(list.Resize(4, 0), "newgranularity > 0");
	EXPECT_DEATH(list.SetNum(-1), "newnum >= 0");
	EXPECT_DEATH(list.SetGranularity(0), "newgranularity > 0");
	kaList<int> empty;
	// With no array at all, the check for the array fails before the index is looked at.
	EXPECT_DEATH(empty.RemoveIndex(0), "list != nullptr");
}
