// kaStr against std::string on the same 2048 resource names (a third of them
// short enough for the inline buffer): building paths by appending, comparing
// neighbours, and searching for a text and a character.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "kalib/Str.h"

namespace {

// The list is built once from a fixed seed, so the kaStr and std::string cases work on the same
// names in the same order.
const std::vector<std::string> &Names() {
	static const std::vector<std::string> names = [] {
		static const char *const dirs[] = {"textures", "models", "sound", "maps", "guis", "fonts"};
		static const char *const words[] = {"base", "wall", "floor", "light", "metal", "door",
			"panel", "trim", "pipe", "crate", "grate", "vent"};
		std::mt19937 rng(11);
		std::vector<std::string> out;
		for (int i = 0; i < 2048; i++) {
			std::string name = dirs[rng() % 6];
			int parts = 1 + int(rng() % 4);
			for (int p = 0; p < parts; p++) {
				// A slash follows the directory and underscores join the later words, as in
				// "textures/wall_pipe".
				name += p ? "_" : "/";
				name += words[rng() % 12];
			}
			// The long name is built first and then overwritten in about one case of three,
			// leaving a single word with no directory and no slash.
			if (rng() % 3 == 0) {
				name = words[rng() % 12];  // a short one
			}
			out.push_back(name);
		}
		return out;
	}();
	return names;
}

void OursBuild(benchmark::State &state) {
	const std::vector<std::string> &names = Names();
	for (auto _ : state) {
		size_t total = 0;
		for (const std::string &n : names) {
			// A new string for each name means that construction, any growth during the appends,
			// and destruction are all timed.
			kaStr s("base");
			s += "/";
			s += n.c_str();
			s += ".tga";
			total += size_t(s.Length());
		}
		benchmark::DoNotOptimize(total);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

void PeerBuild(benchmark::State &state) {
	const std::vector<std::string> &names = Names();
	for (auto _ : state) {
		size_t total = 0;
		for (const std::string &n : names) {
			std::string s("base");
			s += "/";
			// Passed as a C string, as in OursBuild, so that this side also has to find the length
			// instead of taking it from n.
			s += n.c_str();
			s += ".tga";
			total += s.size();
		}
		benchmark::DoNotOptimize(total);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

template <class S>
std::vector<S> Strings() {
	// Converts the shared names to the string type under test. Callers do this before their timed
	// loop, so the copying is not measured.
	std::vector<S> out;
	for (const std::string &n : Names()) {
		out.push_back(S(n.c_str()));
	}
	return out;
}

void OursCompare(benchmark::State &state) {
	const std::vector<kaStr> strings = Strings<kaStr>();
	for (auto _ : state) {
		int sum = 0;
		// Starts at 1 because each string is compared with the one before it.
		for (size_t i = 1; i < strings.size(); i++) {
			sum += kaStr::Cmp(strings[i - 1], strings[i]);
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(strings.size()));
}

void PeerCompare(benchmark::State &state) {
	const std::vector<std::string> strings = Strings<std::string>();
	for (auto _ : state) {
		int sum = 0;
		for (size_t i = 1; i < strings.size(); i++) {
			int c = strings[i - 1].compare(strings[i]);
			// compare may return any positive or negative value, so only its sign is added. The
			// sum then stays within -2047 .. 2047.
			sum += c < 0 ? -1 : (c > 0 ? 1 : 0);
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(strings.size()));
}

void OursSearch(benchmark::State &state) {
	const std::vector<kaStr> strings = Strings<kaStr>();
	for (auto _ : state) {
		int found = 0;
		for (const kaStr &s : strings) {
			// A match at the very start has index 0, so the test is for >= 0 and not for nonzero.
			// "_pipe" matches "maps/wall_pipe" but not "maps/pipe", where a slash precedes the
			// word.
			found += s.Find("_pipe") >= 0;
			// The slash is found early in the long names, while the single-word names are scanned
			// to the end without a match.
			found += s.Find('/') >= 0;
		}
		benchmark::DoNotOptimize(found);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(strings.size()));
}

void PeerSearch(benchmark::State &state) {
	const std::vector<std::string> strings = Strings<std::string>();
	for (auto _ : state) {
		int found = 0;
		for (const std::string &s : strings) {
			// std::string reports a miss as npos, so this counts the same hits as the >= 0 test in
			// OursSearch.
			found += s.find("_pipe") != std::string::npos;
			found += s.find('/') != std::string::npos;
		}
		benchmark::DoNotOptimize(found);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(strings.size()));
}

// Names differ only in the ours or peer prefix, so the two results of a pair can be matched by the
// rest.
BENCHMARK(OursBuild)->Name("ours/str/build");
BENCHMARK(PeerBuild)->Name("peer/str/build");
BENCHMARK(OursCompare)->Name("ours/str/compare");
BENCHMARK(PeerCompare)->Name("peer/str/compare");
BENCHMARK(OursSearch)->Name("ours/str/search");
BENCHMARK(PeerSearch)->Name("peer/str/search");

}  // namespace
