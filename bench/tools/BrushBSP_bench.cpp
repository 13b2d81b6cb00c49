// The area-awareness compiler's brush BSP build, the longest stage before the
// portals: aas/bsp-build/1000-brushes builds the tree (grid, chopping, splitter
// search) of the collision model's benchmark level, 1,000 solid box brushes,
// timed per build. The counter peak_kib is the resident memory that making the
// brushes and building the tree add at their peak, measured in a child process
// that builds once so that the other benchmarks' peaks do not hide it; leaves
// and splits count the tree.
// No yardstick: no Debian tool builds these trees.
#include <benchmark/benchmark.h>

#include <vector>

#include "cm/LevelBrushes.h"
#include "bench/tools/ChildPeak.h"
#include "fuzz/QuietCommon.h"
#include "kalib/services/Common.h"
#include "tools/compilers/aas/BrushBSP.h"

namespace {

kaBrushList LevelBrushList() {
	kaBrushList list;
	const std::vector<kaBounds> boxes = LevelBrushes(1000);
	for (size_t i = 0; i < boxes.size(); i++) {
		kaBrush *b = new kaBrush;
		b->FromBounds(boxes[i]);
		b->SetContents(1);
		b->SetPrimitiveNum(int(i));
		list.AddToTail(b);
	}
	return list;
}

int CountLeaves(const kaBrushBSPNode *node) {
	if (!node->GetChild(0)) {
		return 1;
	}
	return CountLeaves(node->GetChild(0)) + CountLeaves(node->GetChild(1));
}

// The resident memory the brushes and one build add.
long BuildPeakKiB() {
	return ChildPeakKiB([] {
		kaBrushList list = LevelBrushList();
		kaBrushBSP bsp;
		bsp.Build(list, 1, nullptr, nullptr);
	});
}

void OursBuild(benchmark::State &state) {
	static QuietCommon quiet;
	kaCommon *oldCommon = common;
	common = &quiet;
	int leaves = 0, splits = 0;
	const long peak = BuildPeakKiB();
	for (auto _ : state) {
		state.PauseTiming();
		kaBrushList list = LevelBrushList();
		kaBrushBSP *bsp = new kaBrushBSP;
		state.ResumeTiming();
		bsp->Build(list, 1, nullptr, nullptr);
		state.PauseTiming();
		leaves = CountLeaves(bsp->GetRootNode());
		splits = bsp->NumSplits();
		delete bsp;
		state.ResumeTiming();
	}
	state.counters["leaves"] = leaves;
	state.counters["splits"] = splits;
	state.counters["peak_kib"] = double(peak);
	common = oldCommon;
}

const bool registered = [] {
	kaMath::Init();
	benchmark::RegisterBenchmark("ours/aas/bsp-build/1000-brushes", OursBuild)->Unit(benchmark::kMillisecond);
	return true;
}();

}  // namespace
