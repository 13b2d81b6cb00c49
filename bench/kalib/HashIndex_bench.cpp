// kaHashIndex against std::unordered_map on the same keys, 16384 of them:
//   names: resource names; the index maps the name's string hash to positions in
//     a list of the names and a lookup walks the chain comparing names, as the
//     engine's registries do (with each name's check byte beside its link, so
//     that only names whose check agrees are compared); the map holds the
//     names as keys, hashed with the library's hash (names) or the engine's
//     (names_engine_hash).
//   ints: random integers; the index files each at its position in an array of
//     the keys, the map maps key to position.
// Every pass looks up all keys once plus as many keys that are not there.
// Reports the time per lookup.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "kalib/Str.h"
#include "kalib/containers/HashIndex.h"
#include "kalib/containers/List.h"

namespace {

constexpr int kNames = 16384;

struct Names {
	std::vector<std::string> present, absent;
};

const Names &TheNames() {
	static const Names names = [] {
		static const char *const dirs[] = { "textures/base", "models/mapobjects", "sound/doors", "guis/assets" };
		std::mt19937 rng(9);
		Names out;
		for (int i = 0; i < kNames; i++) {
			const std::string stem = std::string(dirs[rng() % 4]) + "/item" + std::to_string(i);
			out.present.push_back(stem + ".tga");
			out.absent.push_back(stem + ".dds");
		}
		return out;
	}();
	return names;
}

// How many of the present and the absent keys find reports as there.
template <class Key, class Find>
int CountFound(const std::vector<Key> &present, const std::vector<Key> &absent, Find find) {
	int found = 0;
	for (const std::vector<Key> *set : { &present, &absent }) {
		for (const Key &key : *set) {
			found += find(key);
		}
	}
	return found;
}

void Report(benchmark::State &state) {
	state.counters["per_lookup"] = benchmark::Counter(2.0 * kNames,
		benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void OursLookup(benchmark::State &state) {
	const Names &names = TheNames();
	kaList<kaStr> list;
	kaHashIndex index(kNames, kNames);
	for (const std::string &n : names.present) {
		int check;
		const int key = index.MakeKey(n.c_str(), check);
		index.Add(key, list.Append(n.c_str()), check);
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(CountFound(names.present, names.absent, [&](const std::string &n) {
			int check;
			const int key = index.MakeKey(n.c_str(), check);
			for (int i = index.First(key, check); i != -1; i = index.Next(i, check)) {
				if (list[i] == n.c_str()) {
					return 1;
				}
			}
			return 0;
		}));
	}
	Report(state);
}

// The map with the engine's string hash in place of its own: the index's
// buckets follow that hash (the registries key by it), so this is the map
// doing the index's work; with the library's hash it spreads these names
// over about twice as many buckets (11,331 of its 20,753 against 4,752 of
// the index's 16,384).
struct EngineHash {
	size_t operator()(const std::string &s) const { return size_t(unsigned(kaStr::Hash(s.c_str()))); }
};

template <class Hasher>
void PeerLookupWith(benchmark::State &state) {
	const Names &names = TheNames();
	std::unordered_map<std::string, int, Hasher> map;
	for (int i = 0; i < kNames; i++) {
		map.emplace(names.present[size_t(i)], i);
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(CountFound(names.present, names.absent,
			[&](const std::string &n) { return int(map.find(n) != map.end()); }));
	}
	Report(state);
}

struct IntKeys {
	std::vector<int> present, absent;
};

const IntKeys &TheIntKeys() {
	static const IntKeys keys = [] {
		std::mt19937 rng(10);
		IntKeys out;
		for (int i = 0; i < kNames; i++) {
			// even keys are filed, odd ones are not
			out.present.push_back(int(rng() & 0x7FFFFFFE));
			out.absent.push_back(int(rng() | 1));
		}
		return out;
	}();
	return keys;
}

void OursIntLookup(benchmark::State &state) {
	const IntKeys &keys = TheIntKeys();
	kaHashIndex index(kNames, kNames);
	for (int i = 0; i < kNames; i++) {
		index.Add(keys.present[size_t(i)], i);
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(CountFound(keys.present, keys.absent, [&](int key) {
			for (int i = index.First(key); i != -1; i = index.Next(i)) {
				if (keys.present[size_t(i)] == key) {
					return 1;
				}
			}
			return 0;
		}));
	}
	Report(state);
}

void PeerIntLookup(benchmark::State &state) {
	const IntKeys &keys = TheIntKeys();
	std::unordered_map<int, int> map;
	for (int i = 0; i < kNames; i++) {
		map.emplace(keys.present[size_t(i)], i);
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(
			CountFound(keys.present, keys.absent, [&](int key) { return int(map.find(key) != map.end()); }));
	}
	Report(state);
}

BENCHMARK(OursLookup)->Name("ours/hashindex/names");
BENCHMARK(PeerLookupWith<std::hash<std::string>>)->Name("peer/hashindex/names");
BENCHMARK(OursLookup)->Name("ours/hashindex/names_engine_hash");
BENCHMARK(PeerLookupWith<EngineHash>)->Name("peer/hashindex/names_engine_hash");
BENCHMARK(OursIntLookup)->Name("ours/hashindex/ints");
BENCHMARK(PeerIntLookup)->Name("peer/hashindex/ints");

}  // namespace
