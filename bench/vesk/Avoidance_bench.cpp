// Steering around obstacles on a given obstacle list: a walker at the origin
// heads for (400, 0) through a field of 0, 4 or 16 squares of 24 units,
// placed on a fixed pseudo-random scatter across the way.
//   ours/ai/avoid/<n>: the path tree's growth, pruning and straightening
//         (the steps after the obstacles are gathered), calls per second.
// The tree's node pool must be empty after every call ("nodesInUse").
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "kalib/Lib.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AI_avoid.h"

namespace {

std::vector<obstacle_s> Field(int count) {
	static const bool started = (kaLib::Init(), true);
	(void)started;
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> x(60.0f, 340.0f);
	std::uniform_real_distribution<float> y(-60.0f, 60.0f);
	std::vector<obstacle_s> field(static_cast<size_t>(count));
	for (obstacle_s &o : field) {
		const kaVec2 c(x(rng), y(rng));
		o.winding.Clear();
		o.winding.AddPoint(c + kaVec2(-12, 12));
		o.winding.AddPoint(c + kaVec2(12, 12));
		o.winding.AddPoint(c + kaVec2(12, -12));
		o.winding.AddPoint(c + kaVec2(-12, -12));
		o.winding.GetBounds(o.bounds);
		o.entity = nullptr;
	}
	return field;
}

void BM_Avoid(benchmark::State &state) {
	const std::vector<obstacle_s> field = Field(int(state.range(0)));
	const kaVec3 start(0, 0, 0);
	const kaVec3 seek(400, 0, 0);
	kaBounds clip(start);
	clip.AddPoint(seek);
	clip.ExpandSelf(256.0f);
	int found = 0;
	kaObstacleAvoidance avoidance;
	for (auto _ : state) {
		obstaclePath_s path = { seek, nullptr, start, nullptr, seek, nullptr };
		found += FindPathAmongObstacles(avoidance, field.data(), int(field.size()), clip, start, seek, 0.0f, kaVec3(1, 0, 0),
			path);
		benchmark::DoNotOptimize(path.seekPos);
	}
	state.SetItemsProcessed(state.iterations());
	state.counters["found"] = double(found) / double(state.iterations());
	state.counters["nodesInUse"] = avoidance.NodesInUse();
}

BENCHMARK(BM_Avoid)->Name("ours/ai/avoid")->Arg(0)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
