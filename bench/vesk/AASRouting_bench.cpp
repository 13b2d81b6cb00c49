// Routes over an area-awareness file of a 64 x 64 grid of 32-unit floor
// cells (4096 areas): 16 clusters of 16 x 16 cells, joined by one portal cell
// in the middle of each shared side, walk links both ways between
// neighbouring cells of a cluster and between a portal and its neighbours.
// One round routes 1024 fixed pseudo-random pairs of start and goal cells
// from the start cell's centre.
//   ours/aas/route/4096: kaAASLocal::RouteToGoalArea, the caches kept from
//         round to round under their 2 MiB cap ("cacheBytes": what they hold
//         after the last round);
//   peer/aas/route/4096: a plain Dijkstra with a binary heap over the same
//         links, run afresh for each pair: a link's cost is its own time plus
//         the time through its source area from the link that entered it
//         (from the start point for the first), the same measure as ours.
// Both report routes per second. Ours routes between clusters through the
// portals' longest crossing, so its times may exceed the exact ones; both
// report the mean travel time ("meanTime").
#include <benchmark/benchmark.h>

#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "kalib/Lib.h"
#include "support/AASBuilder.h"
#include "vesk/ai/AAS_local.h"

namespace {

constexpr int kSide = 64;
constexpr int kBlock = 16;
constexpr float kCell = 32.0f;
constexpr int kPairs = 1024;
constexpr int kWalk = 0x400002;

int CellIndex(int x, int y) {
	return y * kSide + x;
}

// The grid's file, its centres and its pairs, built once.
struct Grid {
	kaAASLocal aas;
	std::vector<std::pair<int, int>> pairs;

	Grid() {
		static const bool started = (kaLib::Init(), true);
		(void)started;
		AASBuilder b;
		std::vector<int> area(kSide * kSide);
		for (int y = 0; y < kSide; y++) {
			for (int x = 0; x < kSide; x++) {
				area[size_t(CellIndex(x, y))] = b.AddArea(
					kaBounds(kaVec3(x * kCell, y * kCell, 0.0f), kaVec3((x + 1) * kCell, (y + 1) * kCell, 96.0f)));
				b.SetCluster(area[size_t(CellIndex(x, y))], 1 + (y / kBlock) * (kSide / kBlock) + x / kBlock);
			}
		}
		// portals: the cell on this block's side of each shared side's middle
		std::vector<std::pair<int, int>> portalJoins(area.size(), std::make_pair(0, 0));
		for (int by = 0; by < kSide / kBlock; by++) {
			for (int bx = 0; bx < kSide / kBlock; bx++) {
				const int cluster = 1 + by * (kSide / kBlock) + bx;
				if (bx + 1 < kSide / kBlock) {
					const int c = CellIndex(bx * kBlock + kBlock - 1, by * kBlock + kBlock / 2);
					b.MakePortal(area[size_t(c)], cluster, cluster + 1);
					portalJoins[size_t(c)] = std::make_pair(cluster, cluster + 1);
				}
				if (by + 1 < kSide / kBlock) {
					const int c = CellIndex(bx * kBlock + kBlock / 2, by * kBlock + kBlock - 1);
					b.MakePortal(area[size_t(c)], cluster, cluster + kSide / kBlock);
					portalJoins[size_t(c)] = std::make_pair(cluster, cluster + kSide / kBlock);
				}
			}
		}
		// a link stays inside a cluster or has a portal at one end and a cell of
		// one of its clusters at the other
		auto clusterOf = [&](int cell) { return 1 + (cell / kSide / kBlock) * (kSide / kBlock) + cell % kSide / kBlock; };
		auto joins = [&](int from, int to) {
			const std::pair<int, int> &p = portalJoins[size_t(from)];
			const std::pair<int, int> &q = portalJoins[size_t(to)];
			if (p.first && q.first) {
				return false;
			}
			if (p.first) {
				return clusterOf(to) == p.first || clusterOf(to) == p.second;
			}
			if (q.first) {
				return clusterOf(from) == q.first || clusterOf(from) == q.second;
			}
			return clusterOf(from) == clusterOf(to);
		};
		for (int y = 0; y < kSide; y++) {
			for (int x = 0; x < kSide; x++) {
				const int from = CellIndex(x, y);
				const int d[4][2] = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } };
				for (const auto &step : d) {
					const int nx = x + step[0], ny = y + step[1];
					if (nx < 0 || ny < 0 || nx >= kSide || ny >= kSide) {
						continue;
					}
					const int to = CellIndex(nx, ny);
					if (!joins(from, to)) {
						continue;
					}
					const kaVec3 side((x + 0.5f + step[0] * 0.5f) * kCell, (y + 0.5f + step[1] * 0.5f) * kCell, 0.0f);
					b.AddReach(area[size_t(from)], area[size_t(to)], TRAVEL_WALK, side, side, 1);
				}
			}
		}
		kaAASFileLocal *file = new kaAASFileLocal;
		b.Build(*file);
		aas.file = file;
		aas.SetupRouting();

		std::mt19937 rng(88);
		for (int i = 0; i < kPairs; i++) {
			pairs.emplace_back(1 + int(rng() % area.size()), 1 + int(rng() % area.size()));
		}
	}
};

Grid &TheGrid() {
	static Grid grid;
	return grid;
}

void OursRoute(benchmark::State &state) {
	Grid &grid = TheGrid();
	long long total = 0, found = 0;
	for (auto _ : state) {
		for (const auto &p : grid.pairs) {
			int time;
			const kaReachability *reach;
			if (grid.aas.RouteToGoalArea(p.first, grid.aas.AreaCenter(p.first), p.second, kWalk, time, &reach)) {
				total += time;
				found++;
			}
		}
	}
	state.SetItemsProcessed(state.iterations() * kPairs);
	state.counters["cacheBytes"] = grid.aas.cacheMemoryUsed;
	state.counters["meanTime"] = found ? double(total) / double(found) : 0.0;
}

// The time through an area as the routing counts it.
int ThroughTime(const kaVec3 &a, const kaVec3 &b) {
	const float d = (b - a).Length() * 0.33333334f;
	return d < 1.0f ? 1 : int(d);
}

void PeerRoute(benchmark::State &state) {
	Grid &grid = TheGrid();
	const kaAASFile &file = *grid.aas.file;
	// the links, numbered, with the links leaving each area
	std::vector<const kaReachability *> links;
	std::vector<std::vector<int>> leaving(size_t(file.GetNumAreas()));
	for (int i = 0; i < file.GetNumAreas(); i++) {
		for (const kaReachability *r = file.GetArea(i).reach; r; r = r->next) {
			leaving[size_t(i)].push_back(int(links.size()));
			links.push_back(r);
		}
	}
	std::vector<int> dist(links.size());
	typedef std::pair<int, int> Entry;
	long long total = 0, found = 0;
	for (auto _ : state) {
		for (const auto &p : grid.pairs) {
			if (p.first == p.second) {
				found++;
				continue;
			}
			std::fill(dist.begin(), dist.end(), INT32_MAX);
			std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
			const kaVec3 origin = grid.aas.AreaCenter(p.first);
			for (int l : leaving[size_t(p.first)]) {
				dist[size_t(l)] = ThroughTime(origin, links[size_t(l)]->start) + links[size_t(l)]->travelTime;
				heap.emplace(dist[size_t(l)], l);
			}
			while (!heap.empty()) {
				const Entry top = heap.top();
				heap.pop();
				if (top.first > dist[size_t(top.second)]) {
					continue;
				}
				const kaReachability *r = links[size_t(top.second)];
				if (r->toAreaNum == p.second) {
					total += top.first;
					found++;
					break;
				}
				for (int l : leaving[size_t(r->toAreaNum)]) {
					const int t = top.first + ThroughTime(r->end, links[size_t(l)]->start) + links[size_t(l)]->travelTime;
					if (t < dist[size_t(l)]) {
						dist[size_t(l)] = t;
						heap.emplace(t, l);
					}
				}
			}
		}
	}
	state.SetItemsProcessed(state.iterations() * kPairs);
	state.counters["meanTime"] = found ? double(total) / double(found) : 0.0;
}

}  // namespace

BENCHMARK(OursRoute)->Name("ours/aas/route/4096")->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerRoute)->Name("peer/aas/route/4096")->Unit(benchmark::kMicrosecond);
