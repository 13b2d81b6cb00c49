/*
 * Exercises kaHashTable through its public calls: key order inside a chain, case-sensitive lookup,
 * overwriting, removal, and ownership of the stored values. InOrder walks GetIndex from 0 until it
 * fails, which lets a test compare a whole table with a plain vector. The order checks build their
 * table with size 1, so all keys land in one chain and GetIndex order is the sorted key order.
 */
#include "kalib/containers/HashTable.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/containers/List.h"

namespace {

// Every value in GetIndex order.
template <class Type>
std::vector<Type> InOrder(const kaHashTable<Type> &table) {
	std::vector<Type> out;
	Type *value;
	for (int i = 0; table.GetIndex(i, &value); i++) {
		out.push_back(*value);
	}
	return out;
}

TEST(HashTable, ChainsStaySorted) {
	// one bucket: every key shares the chain
	kaHashTable<int> table(1);
	table.Set("b", 2);
	table.Set("a", 1);
	table.Set("d", 4);
	table.Set("c", 3);
	EXPECT_EQ(InOrder(table), (std::vector<int>{ 1, 2, 3, 4 }));
	// an existing key takes the new value, the count stays
	table.Set("c", 30);
	EXPECT_EQ(table.Num(), 4);
	EXPECT_EQ(InOrder(table), (std::vector<int>{ 1, 2, 30, 4 }));
	// keys are case-sensitive
	table.Set("B", 20);
	EXPECT_EQ(table.Num(), 5);
	// 'B' (66) compares below 'a' (97), so 20 lands at the front of the chain.
	EXPECT_EQ(InOrder(table), (std::vector<int>{ 20, 1, 2, 30, 4 }));

	int *value = nullptr;
	EXPECT_FALSE(table.GetIndex(5, &value));
	EXPECT_EQ(value, nullptr);
	EXPECT_FALSE(table.GetIndex(-1, &value));
	ASSERT_TRUE(table.GetIndex(4, &value));
	EXPECT_EQ(*value, 4);
}

TEST(HashTable, GetSetRemove) {
	kaHashTable<kaStr> table;
	table.Set("Key", "upper");
	table.Set("key", "lower");
	EXPECT_EQ(table.Num(), 2);
	kaStr *value = nullptr;
	ASSERT_TRUE(table.Get("key", &value));
	EXPECT_STREQ(value->c_str(), "lower");
	// the pointer reaches the stored value
	*value = "changed and long enough to leave the inline buffer";
	ASSERT_TRUE(table.Get("key", &value));
	EXPECT_STREQ(value->c_str(), "changed and long enough to leave the inline buffer");
	EXPECT_TRUE(table.Get("Key"));
	EXPECT_FALSE(table.Get("KEY", &value));
	// value still pointed at the "key" entry before this lookup, so the null shows that a failed
	// Get resets the caller's pointer.
	EXPECT_EQ(value, nullptr);

	EXPECT_TRUE(table.Remove("Key"));
	EXPECT_FALSE(table.Remove("Key"));
	EXPECT_FALSE(table.Get("Key"));
	EXPECT_TRUE(table.Get("key"));
	EXPECT_EQ(table.Num(), 1);

	// removal inside a chain keeps the rest of it
	kaHashTable<int> one(1);
	for (const char *k : { "a", "b", "c" }) {
		// The stored value is the character code of the key, hence the 'a' and 'c' expected below.
		one.Set(k, k[0]);
	}
	// "b" sits in the middle of the chain and "a" at its head, so both ways of relinking are
	// covered.
	EXPECT_TRUE(one.Remove("b"));
	EXPECT_EQ(InOrder(one), (std::vector<int>{ 'a', 'c' }));
	EXPECT_TRUE(one.Remove("a"));
	EXPECT_EQ(InOrder(one), (std::vector<int>{ 'c' }));

	table.Clear();
	EXPECT_EQ(table.Num(), 0);
	EXPECT_FALSE(table.Get("key"));
	table.Set("again", "works");
	EXPECT_TRUE(table.Get("again"));
}

TEST(HashTable, ManyKeysAndOwnedValues) {
	kaHashTable<kaList<kaStr>> table;
	for (int i = 0; i < 1000; i++) {
		kaList<kaStr> names;
		names.Append(kaStr::Format("name%d", i));
		// names dies at the end of each pass, so the table has to hold its own copy of the list
		// and of the string in it.
		table.Set(kaStr::Format("entity_%d", i), names);
	}
	EXPECT_EQ(table.Num(), 1000);
	for (int i = 0; i < 1000; i += 37) {
		kaList<kaStr> *names;
		ASSERT_TRUE(table.Get(kaStr::Format("entity_%d", i), &names));
		EXPECT_STREQ((*names)[0].c_str(), kaStr::Format("name%d", i).c_str());
	}
	EXPECT_EQ(int(InOrder(table).size()), 1000);
}

TEST(HashTable, DeleteContentsDeletesThePointedObjects) {
	kaHashTable<std::string *> table;
	table.Set("one", new std::string("1"));
	table.Set("two", new std::string("2"));
	// Get yields a pointer to the stored value, which is itself a pointer, hence the double
	// indirection.
	std::string **value;
	ASSERT_TRUE(table.Get("two", &value));
	EXPECT_EQ(**value, "2");
	// the sanitizer build reports the strings if they are not deleted
	table.DeleteContents();
	EXPECT_EQ(table.Num(), 0);
	EXPECT_FALSE(table.Get("one"));
}

}  // namespace
