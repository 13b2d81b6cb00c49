// The engine heap against the C library's malloc and free on the same stream of
// requests: a working set of 1024 blocks in which each step frees a random
// block and allocates a new one in its place.
//   frame: 90% small (1-255 bytes), 9% medium (256-32767), 1% large (32 KiB-256 KiB)
//   small: small blocks only, the bulk of a frame's requests
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "kalib/Heap.h"

namespace {

constexpr int kSlots = 1024;
constexpr int kSteps = 20000;

struct Step {
	int slot;
	int size;
};

std::vector<Step> MakeSteps(int mediumPercent, int largePerMille) {
	std::mt19937 random(7);
	std::vector<Step> steps(kSteps);
	for (Step &s : steps) {
		s.slot = static_cast<int>(random() % kSlots);
		const int roll = static_cast<int>(random() % 1000);
		if (roll < largePerMille) {
			s.size = 32768 + static_cast<int>(random() % (224 * 1024));
		} else if (roll < largePerMille + mediumPercent * 10) {
			s.size = 256 + static_cast<int>(random() % 32512);
		} else {
			s.size = 1 + static_cast<int>(random() % 255);
		}
	}
	return steps;
}

const std::vector<Step> &Mix(int which) {
	static const std::vector<Step> frame = MakeSteps(9, 10);
	static const std::vector<Step> small = MakeSteps(0, 0);
	return which == 0 ? frame : small;
}

template <void *(*Alloc)(size_t), void (*Release)(void *)>
void Replay(benchmark::State &state, const std::vector<Step> &steps) {
	void *slots[kSlots] = {};
	for (auto _ : state) {
		for (const Step &s : steps) {
			Release(slots[s.slot]);
			void *p = Alloc(static_cast<size_t>(s.size));
			static_cast<char *>(p)[0] = 1;  // the caller touches what it gets
			slots[s.slot] = p;
		}
		for (void *&p : slots) {
			Release(p);
			p = nullptr;
		}
	}
	state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(steps.size()));
}

void *OursAlloc(size_t size) {
	return Mem_Alloc(static_cast<int>(size));
}

void OursFree(void *p) {
	Mem_Free(p);
}

void *PeerAlloc(size_t size) {
	return malloc(size);
}

void PeerFree(void *p) {
	free(p);
}

// The process's heap, which the program started: the replay frees all it takes.
void Ours(benchmark::State &state, int mix) {
	Replay<OursAlloc, OursFree>(state, Mix(mix));
}

void Peer(benchmark::State &state, int mix) {
	Replay<PeerAlloc, PeerFree>(state, Mix(mix));
}

}  // namespace

BENCHMARK_CAPTURE(Ours, frame, 0)->Name("ours/heap/frame");
BENCHMARK_CAPTURE(Peer, frame, 0)->Name("peer/heap/frame");
BENCHMARK_CAPTURE(Ours, small, 1)->Name("ours/heap/small");
BENCHMARK_CAPTURE(Peer, small, 1)->Name("peer/heap/small");
