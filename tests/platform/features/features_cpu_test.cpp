/*
 * Checks processor detection, topology, model name and clocks, mostly against files under the
 * test's control. Data() names stored auxiliary vectors and cpuinfo texts, while Build() writes
 * CPU directories into a FixtureTree whose path goes to the functions ending in _at. Because those
 * functions take their path as an argument, the expected values do not depend on the host. Calls
 * that query the running machine are checked mainly by bounds and by agreement with one another.
 */
#include <features/features_cpu.h>

#include "platform/features/features_cpu_internal.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Data(const char *name)
{
	// Without the environment variable the path is relative, so the working directory must then
	// contain tests/data.
	const char *root = std::getenv("TAVRO_TEST_DATA");
	return std::string(root ? root : "tests/data") + "/cpu/" + name;
}

constexpr uint64_t kArmv7 = RETRO_SIMD_NEON | RETRO_SIMD_VFPV3 | RETRO_SIMD_VFPV4;
constexpr uint64_t kCrypto = RETRO_SIMD_AES | RETRO_SIMD_CRC32 | RETRO_SIMD_SHA1 | RETRO_SIMD_SHA2;
// These stay in the mask when the second capability word clears the crypto bits, so they are taken
// from the features line in either case.
constexpr uint64_t kLineOnly = RETRO_SIMD_SHA512 | RETRO_SIMD_ASIMD;

TEST(CpuFeatures, CapabilityWordsWinOverTheFeaturesLine)
{
	struct Case { const char *auxv, *cpuinfo; uint64_t mask; };
	// Each row pairs a vector with a text that may disagree. With the armv8 text, a readable
	// second word decides kCrypto alone; when it is absent the text supplies those bits. A missing
	// vector falls back to the text, and two missing files give 0.
	const Case cases[] = {
		{"auxv-armv8-crypto.bin", "cpuinfo-armv8-aarch32.txt", kArmv7 | kCrypto | kLineOnly},
		// the vector is readable and its crypto bits are clear: the line's words do not count
		{"auxv-armv8-crypto-clear.bin", "cpuinfo-armv8-aarch32.txt", kArmv7 | kLineOnly},
		// no second capability word: those names come from the line
		{"auxv-armv7-no-hwcap2.bin", "cpuinfo-armv8-aarch32.txt", kArmv7 | kCrypto | kLineOnly},
		{"auxv-armv7-no-hwcap2.bin", "cpuinfo-armv7.txt", kArmv7},
		{"missing.bin", "cpuinfo-armv7.txt", kArmv7},
		{"missing.bin", "cpuinfo-x86_64.txt", 0},
		{"missing.bin", "missing.txt", 0},
	};
	for (const Case &c : cases)
		EXPECT_EQ(cpu_features_detect(Data(c.auxv).c_str(), Data(c.cpuinfo).c_str()), c.mask)
			<< c.auxv << " + " << c.cpuinfo;
}

TEST(CpuFeatures, FeaturesLineMatchesWholeWordsOfTheFirstLineOnly)
{
	struct Case { const char *text; const char *name; bool has; };
	// A name must match a whole word: "simd" is not found inside "asimd", nor "vfp" at the start
	// of "vfpv4", and "neon-x" does not hide the later "neon". A last word without a newline
	// counts. The label needs its tab, so "Features : neon" is not recognized.
	const Case cases[] = {
		{"Features\t: neon vfpv4 asimd\n", "asimd", true},
		{"Features\t: neon vfpv4 asimd\n", "simd", false},
		{"Features\t: neon vfpv4 asimd\n", "neon", true},
		{"Features\t: neon vfpv4 asimd\n", "vfp", false},
		{"Features\t: neon vfpv4 asimd", "asimd", true},
		{"Features\t: vfpv4 neon-x neon\n", "neon", true},
		{"Features\t: neon\nFeatures\t: aes\n", "aes", false},
		{"Features : neon\n", "neon", false},
		{"processor\t: 0\n\nFeatures\t: half thumb\n", "thumb", true},
	};
	for (const Case &c : cases)
	{
		FixtureTree tree{{"cpuinfo", c.text}};
		EXPECT_EQ(cpu_features_cpuinfo_has(tree.Path("cpuinfo").c_str(), c.name), c.has) << c.text << " / " << c.name;
	}
}

TEST(CpuFeatures, AuxiliaryVectorEntries)
{
	uint32_t v = 0;
	EXPECT_TRUE(cpu_features_auxv_read(Data("auxv-armv8-crypto.bin").c_str(), 26, &v));
	EXPECT_EQ(v, 0x1Fu);
	EXPECT_TRUE(cpu_features_auxv_read(Data("auxv-armv8-crypto.bin").c_str(), 6, &v));
	EXPECT_EQ(v, 4096u);
	EXPECT_FALSE(cpu_features_auxv_read(Data("auxv-armv7-no-hwcap2.bin").c_str(), 26, &v));
	// an entry cut short by the end of the file is not read
	FixtureTree tree{{"auxv", std::string("\x10\0\0\0\x00\x10\0\0\x1a\0\0\0\x1f\0", 14)}};
	// An entry is two 32-bit little-endian words. The 14 bytes hold one whole entry, 16 with value
	// 0x1000, and six of the eight bytes of entry 26. The explicit string length is needed because
	// the data contains zero bytes.
	EXPECT_TRUE(cpu_features_auxv_read(tree.Path("auxv").c_str(), 16, &v));
	EXPECT_EQ(v, 0x1000u);
	EXPECT_FALSE(cpu_features_auxv_read(tree.Path("auxv").c_str(), 26, &v));
	EXPECT_FALSE(cpu_features_auxv_read("/nonexistent", 16, &v));
}

TEST(CpuFeatures, MaskIsComputedOnceForEveryThread)
{
	// The vector has its final size before any thread starts, so the captured references stay
	// valid. Each thread writes its own element, and the joins come before the reads, so no lock
	// is needed.
	std::vector<uint64_t> seen(4);
	std::vector<std::thread> threads;
	for (auto &s : seen)
		threads.emplace_back([&s] { s = cpu_features_get(); });
	for (auto &t : threads)
		t.join();
	for (uint64_t s : seen)
		EXPECT_EQ(s, cpu_features_get());
#if !defined(__arm__)
	EXPECT_EQ(cpu_features_get(), 0u) << "the mask has only Arm meanings";
#endif
}

const std::string kCpu = "devices/system/cpu";

// One CPU directory per entry: sibling list, and optionally cache size,
// maximum frequency and capacity.
struct Cpu { unsigned n; const char *siblings; const char *cache = nullptr, *freq = nullptr, *capacity = nullptr; };

void Build(FixtureTree &tree, std::initializer_list<Cpu> cpus)
{
	// The directory is made first, so it exists even for an empty CPU list.
	tree.MakeDir(kCpu);
	for (const Cpu &c : cpus)
	{
		std::string dir = kCpu + "/cpu" + std::to_string(c.n) + "/";
		// A null field leaves its file out instead of writing an empty one, which lets a case show
		// only the property it ranks by.
		if (c.siblings)
			tree.Write(dir + "topology/thread_siblings_list", c.siblings);
		if (c.cache)
			tree.Write(dir + "cache/index3/size", c.cache);
		if (c.freq)
			tree.Write(dir + "cpufreq/cpuinfo_max_freq", c.freq);
		if (c.capacity)
			tree.Write(dir + "cpu_capacity", c.capacity);
	}
}

struct Allowed
{
	// One bit per CPU, 32 to a word, for CPU numbers below 256: {1, 3} sets w[0] to 0xA.
	uint32_t w[8] = {};
	Allowed(std::initializer_list<unsigned> cpus) { for (unsigned c : cpus) w[c / 32] |= 1u << (c % 32); }
};

TEST(ProcessorOrder, BestFirst)
{
	struct Case { const char *what; std::function<void(FixtureTree &)> build; std::vector<unsigned> order; };
	const Case cases[] = {
		{"fast class first", [](FixtureTree &t) {
			Build(t, {{0, "0\n", nullptr, nullptr, "512\n"}, {1, "1\n", nullptr, nullptr, "1024\n"}}); }, {1, 0}},
		{"larger cache: 1M before 512K", [](FixtureTree &t) {
			// Sizes compare by value and not by their leading digits: 1M is 1024 KiB and beats
			// 512K.
			Build(t, {{0, "0\n", "512K\n", nullptr, nullptr}, {1, "1\n", "1M\n", nullptr, nullptr}}); }, {1, 0}},
		{"1G cache is 2^20 KiB", [](FixtureTree &t) {
			// 1G is 1048576 KiB, just one more than the other CPU has. A conversion by 1000 would
			// give 1000000 and reverse the order.
			Build(t, {{0, "0\n", "1G\n", nullptr, nullptr}, {1, "1\n", "1048575K\n", nullptr, nullptr}}); }, {0, 1}},
		{"higher maximum frequency", [](FixtureTree &t) {
			Build(t, {{0, "0\n", nullptr, "1800000\n", nullptr}, {1, "1\n", nullptr, "1900000\n", nullptr}}); }, {1, 0}},
		{"first threads of each core before their siblings", [](FixtureTree &t) {
			// CPUs 0 and 2 head their sibling lists and come first, so a caller that takes two
			// processors gets two separate cores.
			Build(t, {{0, "0-1\n"}, {1, "0-1\n"}, {2, "2-3\n"}, {3, "2-3\n"}}); }, {0, 2, 1, 3}},
		{"two threads of one core in number order", [](FixtureTree &t) {
			// Only CPUs 4 and 5 have directories although the call states 8 online; the others are
			// left out of the order.
			Build(t, {{4, "4-5\n"}, {5, "4-5\n"}}); }, {4, 5}},
	};
	for (const Case &c : cases)
	{
		FixtureTree tree;
		c.build(tree);
		unsigned out[8];
		// The null set means no restriction, and the two 8s are the online count and the capacity
		// of out.
		unsigned n = cpu_features_processor_order_at(tree.Path(kCpu).c_str(), nullptr, 8, out, 8);
		EXPECT_EQ(std::vector<unsigned>(out, out + n), c.order) << c.what;
	}
}

TEST(ProcessorOrder, AllowedSetsLimitsAndFallbacks)
{
	FixtureTree tree;
	Build(tree, {{0, "0\n"}, {1, "1\n"}, {2, "2\n"}, {3, "3\n"}});
	const std::string root = tree.Path(kCpu);
	unsigned out[8];
	Allowed odd{1, 3};
	unsigned n = cpu_features_processor_order_at(root.c_str(), odd.w, 4, out, 8);
	EXPECT_EQ(std::vector<unsigned>(out, out + n), (std::vector<unsigned>{1, 3}));
	// The capacity caps the result at 2 of the four CPUs; a null output or zero capacity gives 0.
	EXPECT_EQ(cpu_features_processor_order_at(root.c_str(), nullptr, 4, out, 2), 2u);
	EXPECT_EQ(cpu_features_processor_order_at(root.c_str(), nullptr, 4, nullptr, 2), 0u);
	EXPECT_EQ(cpu_features_processor_order_at(root.c_str(), nullptr, 4, out, 0), 0u);

	// no sibling lists at all: the allowed CPUs below the online count, or 0, 1, 2, ...
	FixtureTree empty;
	empty.MakeDir(kCpu);
	const std::string none = empty.Path(kCpu);
	n = cpu_features_processor_order_at(none.c_str(), odd.w, 4, out, 8);
	EXPECT_EQ(std::vector<unsigned>(out, out + n), (std::vector<unsigned>{1, 3}));
	// With two CPUs online the fallback considers only 0 and 1, so the allowed CPU 3 drops out.
	n = cpu_features_processor_order_at(none.c_str(), odd.w, 2, out, 8);
	EXPECT_EQ(std::vector<unsigned>(out, out + n), (std::vector<unsigned>{1}));
	n = cpu_features_processor_order_at(none.c_str(), nullptr, 3, out, 8);
	EXPECT_EQ(std::vector<unsigned>(out, out + n), (std::vector<unsigned>{0, 1, 2}));
	// An online count of 0 still yields CPU 0, so the fallback without an allowed set is not
	// empty.
	n = cpu_features_processor_order_at(none.c_str(), nullptr, 0, out, 8);
	EXPECT_EQ(std::vector<unsigned>(out, out + n), (std::vector<unsigned>{0}));
}

TEST(ProcessorOrder, ThisMachine)
{
	unsigned out[1024];
	unsigned n = cpu_features_get_processor_order(out, 1024);
	EXPECT_GE(n, 1u);
	EXPECT_LE(n, cpu_features_get_core_amount() + 0u);
	EXPECT_GE(cpu_features_get_core_amount(), 1u);
	EXPECT_GE(cpu_features_get_core_amount_physical(), 1u);
	EXPECT_LE(cpu_features_get_core_amount_physical(), cpu_features_get_core_amount());
}

TEST(PhysicalCores, DistinctFirstSiblings)
{
	FixtureTree tree;
	Build(tree, {{0, "0-1\n"}, {1, "0-1\n"}, {2, "2-3\n"}, {3, "2-3\n"}});
	const std::string root = tree.Path(kCpu);
	// The first siblings are 0, 0, 2 and 2, so two distinct cores. With two CPUs online only 0 and
	// 0 are seen, giving one.
	EXPECT_EQ(cpu_features_core_amount_physical_at(root.c_str(), 4), 2u);
	EXPECT_EQ(cpu_features_core_amount_physical_at(root.c_str(), 2), 1u) << "stops after online CPUs were read";
	EXPECT_EQ(cpu_features_core_amount_physical_at(root.c_str(), 200), 200u) << "many processors: the online count";
	FixtureTree empty;
	empty.MakeDir(kCpu);
	// Without sibling lists the online count is the answer, raised to 1 when it is 0.
	EXPECT_EQ(cpu_features_core_amount_physical_at(empty.Path(kCpu).c_str(), 6), 6u);
	EXPECT_EQ(cpu_features_core_amount_physical_at(empty.Path(kCpu).c_str(), 0), 1u);
}

TEST(ModelName, FirstModelNameLine)
{
	char name[64];
	cpu_features_model_name_at(Data("cpuinfo-armv8-aarch32.txt").c_str(), name, sizeof name);
	// The newline of the line is part of the copied name.
	EXPECT_STREQ(name, "ARMv8 Processor rev 4 (v8l)\n");
	// Size 9 leaves eight characters and the terminator.
	cpu_features_model_name_at(Data("cpuinfo-x86_64.txt").c_str(), name, 9);
	EXPECT_STREQ(name, "Intel(R)");
	FixtureTree tree{{"cpuinfo", "processor\t: 0\nmodel name without colon\nmodel name\t: later\n"}};
	strcpy(name, "untouched");
	cpu_features_model_name_at(tree.Path("cpuinfo").c_str(), name, sizeof name);
	EXPECT_STREQ(name, "untouched") << "only the first model name line is looked at";
	cpu_features_model_name_at("/nonexistent", name, sizeof name);
	EXPECT_STREQ(name, "untouched");
	// A null buffer must be accepted; these two calls pass by returning.
	cpu_features_model_name_at(Data("cpuinfo-armv7.txt").c_str(), nullptr, 10);
	cpu_features_get_model_name(nullptr, 10);
}

TEST(Clocks, MicrosecondsRoundToNearest)
{
	struct Case { int64_t sec; long nsec; int64_t us; };
	// Half a microsecond rounds up: 999600 ns is 999.6 us and becomes 1000, while 999499 ns
	// becomes 999. The last case rounds into the next full second.
	const Case cases[] = {
		{1, 999600, 1001000}, {1, 999499, 1000999}, {0, 500, 1}, {0, 499, 0}, {0, 999999999, 1000000},
	};
	for (const Case &c : cases)
		EXPECT_EQ(cpu_features_round_usec(c.sec, c.nsec), c.us) << c.sec << " s " << c.nsec << " ns";
	// The three readings are taken in this order, so b lies between a and c. The counter is in
	// nanoseconds and b in microseconds, hence the division; the margin of 1 absorbs rounding on
	// either side.
	int64_t a = cpu_features_get_perf_counter(), b = cpu_features_get_time_usec(), c = cpu_features_get_perf_counter();
	EXPECT_GT(a, 0);
	EXPECT_LE(a, c);
	EXPECT_LE(a / 1000 - 1, b);
	EXPECT_LE(b, c / 1000 + 1);
}

TEST(Clocks, SleepUntilADeadline)
{
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(retro_sleep_until_us(cpu_features_get_time_usec() - 1000000), 0);
	EXPECT_EQ(retro_sleep_until_us(-1), 0) << "an unusable deadline counts as passed";
	EXPECT_EQ(retro_sleep_until_us(0), 0);
	// The three deadlines above have passed or are unusable, so together they must return almost
	// at once.
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
	int64_t deadline = cpu_features_get_time_usec() + 20000;
	EXPECT_EQ(retro_sleep_until_us(deadline), 0);
	// The deadline and this check use the same clock, so waking early by even one microsecond
	// fails.
	EXPECT_GE(cpu_features_get_time_usec(), deadline);
}

} // namespace
