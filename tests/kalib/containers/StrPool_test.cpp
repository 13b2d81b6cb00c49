/*
 * Tests kaStrPool, which hands out one shared string per distinct text and counts its users.
 * AllocString and CopyString add a user, FreeString takes one away, and the last release removes
 * the string and renumbers those behind it. The tests check pointer identity and user counts under
 * both case rules, finally with a long random run against a simple model built from maps.
 */
#include "kalib/containers/StrPool.h"

#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A pool that is emptied when the test ends, whatever it still holds.
struct Pool : kaStrPool {
	// The case rule is set before the first string enters, so one rule governs all lookups in the
	// pool.
	explicit Pool(bool caseSensitive) { SetCaseSensitive(caseSensitive); }
	~Pool() { Clear(); }
};

TEST(StrPool, EqualTextsShareOneStringByTheCaseRule) {
	struct Case {
		bool caseSensitive;
		const char *first, *second;
		bool shared;
	};
	const Case cases[] = {
		{ true, "Origin", "Origin", true },
		{ true, "Origin", "origin", false },
		{ false, "Origin", "ORIGIN", true },
		{ false, "Origin", "Origins", false },
		{ false, "", "", true },
	};
	for (const Case &c : cases) {
		Pool pool(c.caseSensitive);
		const kaPoolStr *a = pool.AllocString(c.first);
		const kaPoolStr *b = pool.AllocString(c.second);
		EXPECT_EQ(a == b, c.shared) << c.first << " / " << c.second;
		EXPECT_EQ(pool.Num(), c.shared ? 1 : 2);
		// a shared string keeps the spelling it was created with
		EXPECT_STREQ(b->c_str(), c.shared ? c.first : c.second);
		EXPECT_EQ(a->GetNumUsers(), c.shared ? 2 : 1);
		EXPECT_EQ(a->GetPool(), &pool);
	}
}

TEST(StrPool, LastUserDestroysAndLaterStringsStayFindable) {
	Pool pool(true);
	const kaPoolStr *a = pool.AllocString("alpha");
	const kaPoolStr *b = pool.AllocString("beta");
	const kaPoolStr *c = pool.AllocString("gamma");
	// Copying within the same pool returns the same string with one more user, so two FreeString
	// calls are needed to destroy it.
	EXPECT_EQ(pool.CopyString(a), a);
	pool.FreeString(a);
	EXPECT_EQ(pool.Num(), 3);
	pool.FreeString(a);
	ASSERT_EQ(pool.Num(), 2);
	// Removing index 0 moves "beta" from 1 to 0 and "gamma" from 2 to 1.
	EXPECT_EQ(pool[0], b);
	EXPECT_EQ(pool[1], c);
	// the renumbered entries are still reached through the hash
	EXPECT_EQ(pool.AllocString("gamma"), c);
	EXPECT_EQ(c->GetNumUsers(), 2);
	EXPECT_EQ(pool.AllocString("beta"), b);
	// "alpha" is created anew here. It is not compared with a, since the new string may or may not
	// get the old address.
	EXPECT_NE(pool.AllocString("alpha"), nullptr);
	EXPECT_EQ(pool.Num(), 3);
}

TEST(StrPool, CopyFromAnotherPoolRepoolsTheText) {
	Pool keys(false), values(true);
	const kaPoolStr *v = values.AllocString("Name");
	const kaPoolStr *k = keys.AllocString("NAME");
	// keys ignores case, so "Name" finds "NAME" there. The new user is counted in keys, and the
	// string in values is unaffected.
	EXPECT_EQ(keys.CopyString(v), k);
	EXPECT_EQ(k->GetNumUsers(), 2);
	EXPECT_EQ(v->GetNumUsers(), 1);
	EXPECT_EQ(keys.Num(), 1);
}

TEST(StrPool, ClearDestroysEverythingAndThePoolIsReusable) {
	Pool pool(true);
	for (int i = 0; i < 40; i++) {
		// 40 calls with 20 distinct texts leave two users on each string; Clear destroys them
		// regardless.
		pool.AllocString(std::to_string(i % 20).c_str());
	}
	EXPECT_EQ(pool.Num(), 20);
	const int full = pool.Size();
	pool.Clear();
	EXPECT_EQ(pool.Num(), 0);
	EXPECT_LT(pool.Size(), full);
	// One user, not three, shows that this is a new string.
	EXPECT_EQ(pool.AllocString("7")->GetNumUsers(), 1);
}

// Random allocations and releases against a map of expected user counts: every
// string stays findable under its own hash after others are removed around it.
TEST(StrPool, RandomUseMatchesACountingModel) {
	for (bool caseSensitive : { true, false }) {
		Pool pool(caseSensitive);
		std::map<std::string, const kaPoolStr *> held;
		std::map<std::string, int> users;
		// The fixed seed repeats the same sequence in every run, so a failure can be reproduced.
		std::mt19937 rng(5);
		for (int step = 0; step < 6000; step++) {
			std::string text = "s" + std::to_string(rng() % 300);
			if (!caseSensitive && rng() % 2) {
				text[0] = 'S';
			}
			std::string canonical = text;
			// Without case sensitivity "S12" and "s12" are the same text, so the model files both
			// under "s12".
			canonical[0] = caseSensitive ? canonical[0] : 's';
			// About a third of the steps release a user, but a text without users is always
			// allocated, so FreeString never gets a string that is already gone.
			if (rng() % 3 != 0 || users[canonical] == 0) {
				const kaPoolStr *s = pool.AllocString(text.c_str());
				// A nonzero count before the increment means the string already existed, so the
				// same pointer must come back.
				if (users[canonical]++) {
					ASSERT_EQ(s, held[canonical]) << text;
				}
				held[canonical] = s;
			} else {
				pool.FreeString(held[canonical]);
				users[canonical]--;
			}
			if (users[canonical]) {
				ASSERT_EQ(held[canonical]->GetNumUsers(), users[canonical]);
			}
		}
		int live = 0;
		for (const auto &u : users) {
			live += u.second > 0;
		}
		EXPECT_EQ(pool.Num(), live);
		for (int i = 0; i < pool.Num(); i++) {
			const kaPoolStr *s = pool[i];
			const int n = s->GetNumUsers();
			EXPECT_EQ(pool.AllocString(s->c_str()), s);
			EXPECT_EQ(s->GetNumUsers(), n + 1);
			// Gives back the user added by the lookup above, which leaves the pool as it was.
			pool.FreeString(s);
		}
	}
}

TEST(StrPool, PoolStringListsSortIgnoringCase) {
	Pool pool(true);
	kaList<const kaPoolStr *> list;
	for (const char *s : { "beta", "Alpha", "gamma", "ALPHB" }) {
		list.Append(pool.AllocString(s));
	}
	// The elements are pointers, yet the order follows their texts and not their addresses.
	list.Sort();
	std::vector<std::string> order;
	for (int i = 0; i < list.Num(); i++) {
		order.push_back(list[i]->c_str());
	}
	EXPECT_EQ(order, (std::vector<std::string>{ "Alpha", "ALPHB", "beta", "gamma" }));
}

}  // namespace
