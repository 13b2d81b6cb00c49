// kaCmdArgs::TokenizeString against a plain std::string split at blanks, on
// the same 1024 console lines (bindings, settings, maps, addresses, chat).
// The split knows no quotes or punctuation, so it is the floor, not an equal.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "kalib/CmdArgs.h"

namespace {

// Both benchmarks walk one list of lines, built on first use from a fixed seed, and sum the
// argument counts per pass. Passing that total to DoNotOptimize keeps the parsing alive, and
// throughput is reported as lines per second.
const std::vector<std::string> &Lines() {
	static const std::vector<std::string> lines = [] {
		static const char *const forms[] = {
			"bind \"MOUSE%d\" \"+attack\"",
			"seta r_mode %d",
			"map game/alphalabs%d",
			"connect 127.0.0.%d:28004",
			"say \"hello there\" -%d",
			"set g_gravity %d.5",
			"exec configs/player%d.cfg",
			"kick player%d reason",
		};
		std::mt19937 rng(3);
		std::vector<std::string> out;
		char buf[128];
		for (int i = 0; i < 1024; i++) {
			// The modulus must equal the number of forms, and each form takes exactly one int.
			snprintf(buf, sizeof(buf), forms[rng() % 8], int(rng() % 100));
			out.push_back(buf);
		}
		return out;
	}();
	return lines;
}

void OursTokenize(benchmark::State &state) {
	const std::vector<std::string> &lines = Lines();
	kaCmdArgs args;
	for (auto _ : state) {
		int total = 0;
		for (const std::string &line : lines) {
			args.TokenizeString(line.c_str(), false, false);
			total += args.Argc();
		}
		benchmark::DoNotOptimize(total);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lines.size()));
}

void PeerSplit(benchmark::State &state) {
	const std::vector<std::string> &lines = Lines();
	std::vector<std::string> args;
	for (auto _ : state) {
		int total = 0;
		for (const std::string &line : lines) {
			// Clearing keeps the vector's capacity, so its array is reused from line to line.
			args.clear();
			size_t start = line.find_first_not_of(' ');
			while (start != std::string::npos) {
				const size_t end = line.find(' ', start);
				// For the last word end is npos; substr then stops at the line's end, and the next
				// search from npos returns npos, ending the loop. "seta r_mode 5" gives starts 0,
				// 5 and 12, hence three words.
				args.push_back(line.substr(start, end - start));
				start = line.find_first_not_of(' ', end);
			}
			total += int(args.size());
		}
		benchmark::DoNotOptimize(total);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lines.size()));
}

}  // namespace

BENCHMARK(OursTokenize)->Name("ours/cmdargs/tokenize");
BENCHMARK(PeerSplit)->Name("peer/cmdargs/tokenize");
