/*
 * Drives a kaBTree with at most four children per node through adds, removals and rekeys, and runs
 * the structural check after nearly every change. The expected order comes from a short
 * hand-worked case, a std::multiset, or a second tree given the same steps. Items live outside the
 * tree, and each test keeps the node Add returned, because Remove and Rekey take that node and not
 * a key.
 */
#include "kalib/containers/BTree.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "BTreeCheck.h"

namespace {

struct Item {
	int key;
	kaBTreeNode<Item, int> *node;
};

// A small fan-out makes the tree deep with few items: a root over one inner level holds at most 4
// * 4 = 16 leaves, so 20 items need another level.
typedef kaBTree<Item, int, 4> Tree;
typedef BTreeCheck<Item, int, 4> Check;

std::vector<int> LeafKeys(const Tree &tree) {
	std::vector<const kaBTreeNode<Item, int> *> leaves;
	// EXPECT, since ASSERT cannot be used in a function that returns a value. If the check fails,
	// leaves stays empty and so does the result.
	EXPECT_TRUE(Check::Check(tree, &leaves));
	std::vector<int> keys;
	for (const auto *leaf : leaves) {
		keys.push_back(leaf->key);
	}
	return keys;
}

TEST(BTree, AscendingKeysThenRemovingAll) {
	Tree tree;
	tree.Init();
	// Sized once: the tree keeps pointers to the elements, so the vector must not reallocate.
	std::vector<Item> items(20);
	for (int i = 0; i < 20; i++) {
		items[i].key = i + 1;
		items[i].node = tree.Add(&items[i], i + 1);
		ASSERT_TRUE(Check::Check(tree)) << "after adding " << i + 1;
	}
	std::vector<int> expected(20);
	for (int i = 0; i < 20; i++) {
		expected[i] = i + 1;
	}
	EXPECT_EQ(LeafKeys(tree), expected);
	EXPECT_EQ(tree.FindSmallestAtLeast(7), &items[6]);
	EXPECT_EQ(tree.FindSmallestAtLeast(-100), &items[0]);
	EXPECT_EQ(tree.FindSmallestAtLeast(20), &items[19]);
	EXPECT_EQ(tree.FindSmallestAtLeast(21), nullptr);

	for (int i = 0; i < 20; i++) {
		tree.Remove(items[i].node);
		ASSERT_TRUE(Check::Check(tree)) << "after removing " << i + 1;
	}
	for (int key = -1; key <= 22; key++) {
		EXPECT_EQ(tree.FindSmallestAtLeast(key), nullptr) << key;
	}
	// only the root is left
	EXPECT_EQ(tree.GetNodeCount(), 1);
}

TEST(BTree, EqualKeysGoInFrontOfTheFirstOfThem) {
	Tree tree;
	tree.Init();
	Item a{ 5, nullptr }, b{ 5, nullptr }, c{ 3, nullptr };
	a.node = tree.Add(&a, 5);
	b.node = tree.Add(&b, 5);
	c.node = tree.Add(&c, 3);
	std::vector<const kaBTreeNode<Item, int> *> leaves;
	ASSERT_TRUE(Check::Check(tree, &leaves));
	ASSERT_EQ(leaves.size(), 3u);
	EXPECT_EQ(leaves[0]->object, &c);
	EXPECT_EQ(leaves[1]->object, &b);
	EXPECT_EQ(leaves[2]->object, &a);
	EXPECT_EQ(tree.FindSmallestAtLeast(4), &b);
	// Removal goes by node, so a, with the same key 5, stays and becomes the first match.
	tree.Remove(b.node);
	EXPECT_EQ(tree.FindSmallestAtLeast(4), &a);
}

// Random adds and removes with many equal keys against a multiset of keys;
// the smallest key at least a probe must match after every step.
TEST(BTree, RandomAddRemoveAgainstMultiset) {
	Tree tree;
	tree.Init();
	std::mt19937 rng(17);
	std::vector<Item *> live;
	std::multiset<int> keys;
	for (int step = 0; step < 4000; step++) {
		// Adds outnumber removals 60 to 40 in the first half, growing the tree to roughly 400
		// leaves; the second half reverses the odds and shrinks it.
		const bool add = live.empty() || (rng() % 100) < (step < 2000 ? 60u : 40u);
		if (add) {
			Item *item = new Item{ int(rng() % 200), nullptr };
			item->node = tree.Add(item, item->key);
			live.push_back(item);
			keys.insert(item->key);
		} else {
			const size_t i = rng() % live.size();
			Item *item = live[i];
			tree.Remove(item->node);
			// Erasing by iterator drops one copy; erasing by value would drop every equal key.
			keys.erase(keys.find(item->key));
			live[i] = live.back();
			live.pop_back();
			delete item;
		}
		ASSERT_TRUE(Check::Check(tree)) << "step " << step;
		// Probes run from -5 to 204 while keys run from 0 to 199, so both ends are overshot.
		const int probe = int(rng() % 210) - 5;
		const auto it = keys.lower_bound(probe);
		Item *found = tree.FindSmallestAtLeast(probe);
		if (it == keys.end()) {
			ASSERT_EQ(found, nullptr) << "step " << step << " probe " << probe;
		} else {
			ASSERT_NE(found, nullptr) << "step " << step << " probe " << probe;
			ASSERT_EQ(found->key, *it) << "step " << step << " probe " << probe;
		}
	}
	ASSERT_EQ(LeafKeys(tree), std::vector<int>(keys.begin(), keys.end()));
	for (Item *item : live) {
		delete item;
	}
}

// A leaf given a new key must end where removing it and adding it again puts
// it, ties included (FindSmallestAtLeast hands out the first of equal keys):
// two trees take the same random steps, one moving leaves, one removing and
// adding, and must hold the same items in the same order throughout.
TEST(BTree, RekeyOrdersLeavesAsRemoveThenAdd) {
	for (const int keyRange : {6, 40, 1000}) {
		Tree moved, readded;
		moved.Init();
		readded.Init();
		std::mt19937 rng(unsigned(23 + keyRange));
		std::vector<Item> items(300);
		// Item has room for one node, which belongs to moved; the nodes of readded are kept here
		// by item index.
		std::vector<kaBTreeNode<Item, int> *> inReadded(items.size());
		std::vector<int> live;
		for (int step = 0; step < 3000; step++) {
			const unsigned pick = rng() % 100;
			const int key = int(rng() % unsigned(keyRange));
			if (live.size() < items.size() && (live.empty() || pick < 35)) {
				// Removal pops only the back, so live always holds 0 to size - 1 and this slot is
				// free.
				const int i = int(live.size());
				items[i].key = key;
				items[i].node = moved.Add(&items[i], key);
				inReadded[i] = readded.Add(&items[i], key);
				live.push_back(i);
			} else if (pick < 50 && live.size() > 1) {
				const int i = live.back();
				moved.Remove(items[i].node);
				readded.Remove(inReadded[i]);
				live.pop_back();
			} else {
				const int i = live[rng() % live.size()];
				items[i].key = key;
				items[i].node = moved.Rekey(items[i].node, &items[i], key);
				readded.Remove(inReadded[i]);
				inReadded[i] = readded.Add(&items[i], key);
			}
			std::vector<const kaBTreeNode<Item, int> *> a, b;
			ASSERT_TRUE(Check::Check(moved, &a)) << "range " << keyRange << " step " << step;
			ASSERT_TRUE(Check::Check(readded, &b)) << "range " << keyRange << " step " << step;
			ASSERT_EQ(a.size(), b.size());
			for (size_t k = 0; k < a.size(); k++) {
				// Comparing items instead of keys exposes a different order among ties.
				ASSERT_EQ(a[k]->object, b[k]->object) << "range " << keyRange << " step " << step << " leaf " << k;
				ASSERT_EQ(a[k]->key, a[k]->object->key);
			}
		}
	}
}

}  // namespace
