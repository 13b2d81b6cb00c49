// kaDict lookups against std::unordered_map on an entity's 20 spawn arguments.
// Every pass looks up the 20 keys and 20 keys that are not there. The map holds
// std::string keys and is asked with prebuilt std::string keys; kaDict is asked
// with the C strings and matches ignoring case.
// Reports the time per lookup.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "kalib/Dict.h"

namespace {

const char *const kKeys[20] = {
	"classname", "name", "origin", "angle", "model", "target", "targetname", "spawnflags",
	"light_radius", "_color", "texture", "noshadows", "nospecular", "falloff", "snd_open",
	"snd_close", "wait", "speed", "lip", "health",
};
const char *const kAbsent[20] = {
	"classname2", "nam", "origins", "angles", "skin", "target1", "targetnames", "flags",
	"light_center", "color", "shader", "noselfshadow", "nodiffuse", "radius", "snd_opened",
	"snd_locked", "delay", "accel", "lip2", "armor",
};

void Report(benchmark::State &state) {
	state.counters["per_lookup"] = benchmark::Counter(40.0,
		benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void OursLookup(benchmark::State &state) {
	kaDict dict;
	for (const char *key : kKeys) {
		dict.Set(key, "value of the key");
	}
	for (auto _ : state) {
		int found = 0;
		for (const char *const *set : { kKeys, kAbsent }) {
			for (int i = 0; i < 20; i++) {
				found += dict.FindKey(set[i]) != nullptr;
			}
		}
		benchmark::DoNotOptimize(found);
	}
	Report(state);
}

void PeerLookup(benchmark::State &state) {
	std::unordered_map<std::string, std::string> map;
	std::vector<std::string> present, absent;
	for (int i = 0; i < 20; i++) {
		map.emplace(kKeys[i], "value of the key");
		present.emplace_back(kKeys[i]);
		absent.emplace_back(kAbsent[i]);
	}
	for (auto _ : state) {
		int found = 0;
		for (const std::vector<std::string> *set : { &present, &absent }) {
			for (const std::string &key : *set) {
				found += map.find(key) != map.end();
			}
		}
		benchmark::DoNotOptimize(found);
	}
	Report(state);
}

BENCHMARK(OursLookup)->Name("ours/dict/lookup20");
BENCHMARK(PeerLookup)->Name("peer/dict/lookup20");

}  // namespace
