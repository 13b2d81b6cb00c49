/*
 * Builds small sysfs-like trees and checks what the topology readers make of them: first the
 * parsing of CPU lists, then the choice of the fast CPUs, and on top of that the count of physical
 * cores and the decision to prefer fast ones. The readers take the directory as an argument, so
 * each case can describe its own machine; the last test alone asks the real one. CPU sets pass as
 * four 32-bit words, which Set128 builds and compares.
 */
#include <rthreads/rthreads.h>

#include "platform/rthreads/rthreads_internal.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Turns the per-CPU flags into ascending CPU numbers, so that a failed comparison prints readable
// lists.
std::vector<int> Listed(const uint8_t *cls)
{
	std::vector<int> v;
	for (int i = 0; i < RTHREADS_CLASS_CPUS; ++i)
		if (cls[i])
			v.push_back(i);
	return v;
}

// Both ends are included; a above b gives an empty list.
std::vector<int> Range(int a, int b)
{
	std::vector<int> v;
	for (int i = a; i <= b; ++i)
		v.push_back(i);
	return v;
}

// A set of CPUs 0 to 127, where CPU c is bit c % 32 of word c / 32: CPU 37 is bit 5 of word 1.
// Numbers outside that range would index past w and are not checked.
struct Set128
{
	uint32_t w[4] = {};
	Set128(std::initializer_list<int> cpus) { for (int c : cpus) w[c / 32] |= 1u << (c % 32); }
	explicit Set128(const uint32_t *words) { memcpy(w, words, sizeof(w)); }
	bool operator==(const Set128 &o) const { return memcmp(w, o.w, sizeof(w)) == 0; }
};

TEST(CpuList, RangesAreMarkedAndClampedToTheClassArray)
{
	struct Case { const char *text; bool ok; std::vector<int> cpus; };
	// The result is true when at least one CPU was marked. A reversed range marks none, so "3-1"
	// fails while "3-1,5" succeeds with 5. "250-300" is cut at 255, and "256-260" lies wholly
	// beyond the array.
	const Case cases[] = {
		{"0-3,8-11\n", true, [] { auto v = Range(0, 3); auto w = Range(8, 11); v.insert(v.end(), w.begin(), w.end()); return v; }()},
		{"3-1\n", false, {}},
		{"250-300\n", true, Range(250, 255)},
		{"6\n", true, {6}},
		{"3-1,5\n", true, {5}},
		{"256-260\n", false, {}},
		{"\n", false, {}},
	};
	for (const Case &c : cases)
	{
		FixtureTree tree{{"cpus", c.text}};
		uint8_t cls[RTHREADS_CLASS_CPUS] = {};
		EXPECT_EQ(rthreads_read_cpu_list(tree.Path("cpus").c_str(), cls), c.ok) << c.text;
		EXPECT_EQ(Listed(cls), c.cpus) << c.text;
	}
	uint8_t cls[RTHREADS_CLASS_CPUS] = {};
	EXPECT_FALSE(rthreads_read_cpu_list("/nonexistent/cpus", cls));
}

// A sysfs CPU directory, devices/system/cpu, below the fixture root, so that the
// hybrid core lists sit two levels up as on a real system.
const std::string kCpu = "devices/system/cpu";

// The position in values is the CPU number: the first goes to cpu0, the next to cpu1.
void AddCpus(FixtureTree &tree, const char *attr, std::initializer_list<const char *> values)
{
	int i = 0;
	for (const char *v : values)
		tree.Write(kCpu + "/cpu" + std::to_string(i++) + "/" + attr, v);
}

TEST(FastClass, SourcesInOrderOfPreference)
{
	struct Case { const char *what; std::function<void(FixtureTree &)> build; bool ok; Set128 fast; };
	// Capacities are measured against the largest one: 70 percent of 1024 is 716.8, so 717 is fast
	// and 716 is not.
	const Case cases[] = {
		{"capacities at 70 percent", [](FixtureTree &t) { AddCpus(t, "cpu_capacity", {"1024\n", "1024\n", "512\n", "512\n"}); },
			true, {0, 1}},
		{"capacity 717 of 1024 is within 70 percent", [](FixtureTree &t) { AddCpus(t, "cpu_capacity", {"1024", "717", "716"}); },
			true, {0, 1}},
		{"maximum frequencies at 85 percent", [](FixtureTree &t) {
			// 85 percent of 3000000 is 2550000, so 2600000 is fast and 2000000 is not.
			AddCpus(t, "cpufreq/cpuinfo_max_freq", {"3000000", "2600000", "2000000"}); }, true, {0, 1}},
		{"hybrid core lists win over capacities", [](FixtureTree &t) {
			t.Write("devices/cpu_core/cpus", "4-7\n");
			t.Write("devices/cpu_atom/cpus", "0-3\n");
			// These capacities name CPUs 0 to 3 as fast, the opposite of the core lists, so the
			// result shows which source was used.
			AddCpus(t, "cpu_capacity", {"1024", "1024", "1024", "1024", "1", "1", "1", "1"}); }, true, {4, 5, 6, 7}},
		{"one hybrid list alone is ignored", [](FixtureTree &t) {
			t.Write("devices/cpu_core/cpus", "0-1\n");
			// The lone core list names CPUs 0 and 1, but the capacities decide: only CPU 2 reaches
			// 700, 70 percent of 1000.
			AddCpus(t, "cpu_capacity", {"100", "100", "1000"}); }, true, {2}},
		{"equal cores are all fast", [](FixtureTree &t) { AddCpus(t, "cpu_capacity", {"1024", "1024"}); }, true, {0, 1}},
		{"nothing readable", [](FixtureTree &t) { t.MakeDir(kCpu); }, false, {}},
	};
	for (const Case &c : cases)
	{
		FixtureTree tree;
		c.build(tree);
		// Every word starts with stray bits, so the reader has to overwrite all four, also when it
		// returns false: the last case expects an empty set.
		uint32_t fast[4] = {9, 9, 9, 9};
		EXPECT_EQ(rthreads_read_fast_class(tree.Path(kCpu).c_str(), fast), c.ok) << c.what;
		EXPECT_TRUE(Set128(fast) == c.fast) << c.what;
	}
}

// Each list names the CPUs that share a physical core with the CPU at that position.
void AddSiblings(FixtureTree &tree, std::initializer_list<const char *> lists)
{
	AddCpus(tree, "topology/thread_siblings_list", lists);
}

TEST(CoreTopology, CountsPhysicalCoresOfTheAllowedCpus)
{
	struct Case { const char *what; std::function<void(FixtureTree &)> build; Set128 allowed; unsigned fast, slow; };
	const Case cases[] = {
		{"two fast cores with two threads each, four slow cores", [](FixtureTree &t) {
			t.Write("devices/cpu_core/cpus", "0-3\n");
			t.Write("devices/cpu_atom/cpus", "4-7\n");
			AddSiblings(t, {"0-1", "0-1", "2-3", "2-3", "4", "5", "6", "7"}); },
			{0, 1, 2, 3, 4, 5, 6, 7}, 2, 4},
		{"only the allowed CPUs count", [](FixtureTree &t) {
			AddCpus(t, "cpu_capacity", {"1024", "1024", "512", "512"});
			AddSiblings(t, {"0", "1", "2", "3"}); }, {1, 2}, 1, 1},
		{"a core counts once, fast when an allowed thread of it is fast", [](FixtureTree &t) {
			AddCpus(t, "cpu_capacity", {"1024", "1024", "512", "512"});
			// CPUs 0 and 2 share a core, which is fast through CPU 0. Of the core with 1 and 3
			// only CPU 3 is allowed, and its capacity of 512 makes that core slow.
			AddSiblings(t, {"0,2", "1,3", "0,2", "1,3"}); }, {0, 2, 3}, 1, 1},
		{"no class: every core is fast", [](FixtureTree &t) { AddSiblings(t, {"0-1", "0-1", "2-3", "2-3"}); },
			{0, 1, 2, 3}, 2, 0},
		{"missing sibling lists: each CPU is a core", [](FixtureTree &t) {
			AddCpus(t, "cpu_capacity", {"1024", "200", "200"}); }, {0, 1, 2}, 1, 2},
	};
	for (const Case &c : cases)
	{
		FixtureTree tree;
		c.build(tree);
		// 99 matches no expected count, so a count left unwritten is noticed, even where 0 is
		// expected.
		unsigned fast = 99, slow = 99;
		EXPECT_TRUE(rthreads_core_topology_at(tree.Path(kCpu).c_str(), c.allowed.w, &fast, &slow)) << c.what;
		EXPECT_EQ(fast, c.fast) << c.what;
		EXPECT_EQ(slow, c.slow) << c.what;
	}
}

TEST(CoreTopology, PreferringFastCoresAppliesOnlyToAMix)
{
	FixtureTree tree;
	AddCpus(tree, "cpu_capacity", {"1024", "1024", "512", "512"});
	const std::string root = tree.Path(kCpu);
	uint32_t mask[4];
	// The temporary set lives until the end of the full expression, so the pointer to its words is
	// valid throughout the call.
	EXPECT_EQ(rthreads_fast_state_at(root.c_str(), Set128{0, 1, 2, 3}.w, mask), 1);
	EXPECT_TRUE(Set128(mask) == Set128({0, 1}));
	EXPECT_EQ(rthreads_fast_state_at(root.c_str(), Set128{0, 1}.w, mask), -1) << "all fast";
	EXPECT_EQ(rthreads_fast_state_at(root.c_str(), Set128{2, 3}.w, mask), -1) << "none fast";
	FixtureTree empty;
	empty.MakeDir(kCpu);
	EXPECT_EQ(rthreads_fast_state_at(empty.Path(kCpu).c_str(), Set128{0, 1}.w, mask), -1);
}

TEST(CoreTopology, ThisMachine)
{
	unsigned fast = 0, slow = 0;
	if (!sthread_get_core_topology(&fast, &slow))
		GTEST_SKIP() << "no CPU topology in sysfs";
	EXPECT_GE(fast + slow, 1u);
	// Cores are counted, not threads, so the sum may be smaller than the number of processors.
	EXPECT_LE(fast + slow, (unsigned)sysconf(_SC_NPROCESSORS_CONF));
	// preferring fast cores either pins or leaves the thread alone; it must not fail the caller
	cpu_set_t before, after;
	// The mask is saved first and put back at the end, because a pinned thread would otherwise
	// stay pinned for the tests that run after this one.
	sched_getaffinity(0, sizeof(before), &before);
	bool pinned = sthread_prefer_fast_cores();
	sched_getaffinity(0, sizeof(after), &after);
	if (!pinned)
	{
		EXPECT_TRUE(CPU_EQUAL(&before, &after));
	}
	sched_setaffinity(0, sizeof(before), &before);
}

} // namespace
