// The frame cost counters: nested scopes split the time between their parts,
// and nothing is counted while they are off.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "vesk/gamesys/FrameCost.h"

namespace {

constexpr uint64_t kMs = 1000000;  // nanoseconds
// A pause outside every scope, long beside the few instructions an empty
// scope takes, so that a loaded machine cannot make the scope that long.
constexpr int kIdleMs = 50;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint64_t Sum(const frameCostTotals_t &t) {
	uint64_t sum = 0;
	for (uint64_t ns : t.nanoseconds) sum += ns;
	return sum;
}

TEST(FrameCost, OffItCountsNothing) {
	kaFrameCost cost;
	{
		const kaFrameCostScope think(cost, FRAME_COST_THINK);
		const kaFrameCostScope physics(cost, FRAME_COST_PHYSICS);
		cost.CountTic();
		cost.CountDraw();
		Pause(1);
	}
	EXPECT_EQ(Sum(cost.Totals()), 0u);
	EXPECT_EQ(cost.Totals().tics, 0u);
	EXPECT_EQ(cost.Totals().draws, 0u);
}

TEST(FrameCost, NestedScopesChargeEachPartOnlyItsOwnTime) {
	kaFrameCost cost;
	cost.Enable(true);
	const auto start = std::chrono::steady_clock::now();
	{
		const kaFrameCostScope think(cost, FRAME_COST_THINK);
		cost.CountTic();
		Pause(2);
		{
			const kaFrameCostScope physics(cost, FRAME_COST_PHYSICS);
			Pause(2);
			{
				// a part inside itself (a bound team's physics) is one stretch
				const kaFrameCostScope again(cost, FRAME_COST_PHYSICS);
				Pause(1);
			}
			{
				const kaFrameCostScope routing(cost, FRAME_COST_ROUTING);
				Pause(1);
			}
		}
		Pause(1);
	}
	const uint64_t wall =
		uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
	const frameCostTotals_t &t = cost.Totals();
	EXPECT_GE(t.nanoseconds[FRAME_COST_THINK], 3 * kMs);
	EXPECT_GE(t.nanoseconds[FRAME_COST_PHYSICS], 3 * kMs);
	EXPECT_GE(t.nanoseconds[FRAME_COST_ROUTING], 1 * kMs);
	EXPECT_EQ(t.nanoseconds[FRAME_COST_RENDER], 0u);
	// no stretch counted twice
	EXPECT_LE(Sum(t), wall);
	EXPECT_EQ(t.tics, 1u);

	// outside every scope nothing runs
	const uint64_t before = Sum(t);
	Pause(kIdleMs);
	{ const kaFrameCostScope render(cost, FRAME_COST_RENDER); }
	EXPECT_LT(Sum(cost.Totals()) - before, kIdleMs * kMs);

	cost.Enable(true);
	EXPECT_EQ(Sum(cost.Totals()), 0u);
	EXPECT_EQ(cost.Totals().tics, 0u);
}

TEST(FrameCost, SwitchedOnInsideAScopeCountsFromTheNextScope) {
	kaFrameCost cost;
	{
		const kaFrameCostScope think(cost, FRAME_COST_THINK);
		cost.Enable(true);
	}
	// the scope that began while off left no part running
	Pause(kIdleMs);
	{ const kaFrameCostScope render(cost, FRAME_COST_RENDER); }
	EXPECT_LT(Sum(cost.Totals()), kIdleMs * kMs);

	{
		const kaFrameCostScope think(cost, FRAME_COST_THINK);
		cost.Enable(false);
		Pause(1);
	}
	EXPECT_EQ(Sum(cost.Totals()), 0u);
}

}  // namespace
