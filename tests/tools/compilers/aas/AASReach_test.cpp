/*
 * Checks the reachability pass on maps of two box areas, where each expected link can be worked
 * out by hand. A test builds the areas with AASBuilder, which fills a kaAASFileLocal, then runs
 * kaAASReach over that file and reads the links back from the areas' lists. Steps supplies the
 * common pair of floors, while Link and NumLinks walk the lists. The file must be built before the
 * pass runs, since the pass writes its links into the file's areas.
 */
#include "tools/compilers/aas/AASReach.h"

#include <string>

#include <gtest/gtest.h>

#include "support/AASBuilder.h"
#include "tools/compilers/aas/AASMaps.h"
#include "vesk/ai/AASFile.h"

namespace {

using aas_test::Box;

// the doubles stand in for the engine's services the pass prints through
class AASReach : public aas_test::MapTest {};

// Counts the links leaving `from` by following its `reach` chain; an area without links gives 0.
int NumLinks(const kaAASFileLocal &file, int from) {
	int n = 0;
	for (const kaReachability *r = file.areas[from].reach; r; r = r->next) {
		n++;
	}
	return n;
}

// Returns the first link from `from` to `to`, or null when there is none, so callers check before
// reading it. A second link to the same area would stay hidden here, which is why tests also
// compare NumLinks with 1.
const kaReachability *Link(const kaAASFileLocal &file, int from, int to) {
	for (const kaReachability *r = file.areas[from].reach; r; r = r->next) {
		if (r->toAreaNum == to) {
			return r;
		}
	}
	return nullptr;
}

// Compares with a tolerance because offsets such as 64.1 have no exact float value. `what` names
// the point or case in the failure message.
void ExpectVec(const kaVec3 &got, const kaVec3 &want, const std::string &what) {
	EXPECT_NEAR(got.x, want.x, 0.001f) << what;
	EXPECT_NEAR(got.y, want.y, 0.001f) << what;
	EXPECT_NEAR(got.z, want.z, 0.001f) << what;
}

// Two floor areas side by side in x, meeting at x 64; the second's floor lies
// `rise` above the first's. Both reach 128 above their floors.
struct Steps {
	// Kept next to the file because tests ask it for SharedEdge numbers after the build.
	AASBuilder builder;
	kaAASFileLocal file;
	// Area numbers from AddArea. The names fit a positive rise: with rise -20, `low` is still the
	// first area, at floor 0, and `high` lies below it at -20.
	int low = 0, high = 0;

	Steps(float rise, int secondContents = 0, float maxFallHeight = 64.0f, int secondFlags = 0) {
		builder.shareFaces = true;
		builder.settings.maxFallHeight = maxFallHeight;
		low = builder.AddArea(Box(0, 0, 0, 64, 64, 128), AREA_FLOOR);
		high = builder.AddArea(Box(64, 0, rise, 128, 64, rise + 128), AREA_FLOOR | secondFlags, secondContents);
		builder.Build(file);
	}
};

TEST_F(AASReach, StepsBarriersAndLedgesByHeight) {
	struct Case {
		float rise;
		int contents;        // of the second area
		float maxFall;
		int flags;           // added to the second area's floor flag
		int upType, upTime;  // first to second; type 0: no link
		int downType, downTime;
	};
	const int crouch = 0x20;
	// Rows on both sides of each limit: 13.5 is still a step and 14 a barrier jump, 20 can be
	// jumped and 32 cannot. A ledge costs 100 plus the truncated fall time, so a drop of 32 gives
	// 32 * 50 / 1066 = 1.5 and a total of 101. A negative rise swaps the roles: the first area
	// gets the ledge and the second the jump.
	const Case cases[] = {
		{ 10, 0, 64, 0, TRAVEL_WALK, 0, TRAVEL_WALK, 1 },
		{ 13.5f, 0, 64, 0, TRAVEL_WALK, 0, TRAVEL_WALK, 1 },
		{ 14, 0, 64, 0, TRAVEL_BARRIER_JUMP, 100, TRAVEL_WALK_OFF_LEDGE, 100 },
		// 20 * 50 / 1066 is dropped by the truncation
		{ 20, 0, 64, 0, TRAVEL_BARRIER_JUMP, 100, TRAVEL_WALK_OFF_LEDGE, 100 },
		{ 32, 0, 64, 0, 0, 0, TRAVEL_WALK_OFF_LEDGE, 101 },
		{ 70, 0, 64, 0, 0, 0, 0, 0 },
		// no fall limit: 70 * 50 / 1066 = 3.28
		{ 70, 0, 0, 0, 0, 0, TRAVEL_WALK_OFF_LEDGE, 103 },
		{ -20, 0, 64, 0, TRAVEL_WALK_OFF_LEDGE, 100, TRAVEL_BARRIER_JUMP, 100 },
		// a drop that lands in a cluster portal is not taken
		{ -20, AREACONTENTS_CLUSTERPORTAL, 64, 0, 0, 0, TRAVEL_BARRIER_JUMP, 100 },
		// stepping into a crouch area costs the crouch start; nobody jumps into one
		{ 10, 0, 64, crouch, TRAVEL_WALK, 100, TRAVEL_WALK, 1 },
		{ 20, 0, 64, crouch, 0, 0, TRAVEL_WALK_OFF_LEDGE, 100 },
		{ -20, 0, 64, crouch, TRAVEL_WALK_OFF_LEDGE, 100, 0, 0 },
	};
	for (const Case &c : cases) {
		Steps steps(c.rise, c.contents, c.maxFall, c.flags);
		kaAASReach reach;
		// Build returns true even for the row where neither direction gets a link.
		EXPECT_TRUE(reach.Build(nullptr, &steps.file));
		const std::string what = "rise " + std::to_string(c.rise) + " fall limit " + std::to_string(c.maxFall) +
			" flags " + std::to_string(c.flags);
		const struct {
			int from, to, type, time;
		} dirs[] = { { steps.low, steps.high, c.upType, c.upTime }, { steps.high, steps.low, c.downType, c.downTime } };
		for (const auto &d : dirs) {
			const kaReachability *r = Link(steps.file, d.from, d.to);
			// Without a link there is nothing to read, so the checks below must be skipped for
			// this direction.
			if (d.type == 0) {
				EXPECT_EQ(r, nullptr) << what << " from " << d.from;
				continue;
			}
			ASSERT_NE(r, nullptr) << what << " from " << d.from;
			// Exactly one link: a pair joined by one travel type must not get another as well.
			EXPECT_EQ(NumLinks(steps.file, d.from), 1) << what;
			EXPECT_EQ(r->travelType, d.type) << what << " from " << d.from;
			EXPECT_EQ(r->travelTime, d.time) << what << " from " << d.from;
			EXPECT_EQ(r->fromAreaNum, d.from) << what;
			// Links over a floor edge carry its number; swim, fly and water jump links have 0
			// instead.
			EXPECT_GT(r->edgeNum, 0) << what;
		}
	}
}

TEST_F(AASReach, LinkPointsLieJustAcrossTheLedgeEdge) {
	// the second area is narrower: the link crosses the middle of the overlap
	AASBuilder builder;
	kaAASFileLocal file;
	const int low = builder.AddArea(Box(0, 0, 0, 64, 64, 128), AREA_FLOOR);
	const int high = builder.AddArea(Box(64, 16, 10, 128, 48, 138), AREA_FLOOR);
	builder.Build(file);
	// Each floor has its own edge at x 64, at heights 0 and 10. A link takes the edge of the area
	// it leaves, so the two directions give different numbers.
	const int lowEdge = builder.SharedEdge(kaVec3(64, 0, 0), kaVec3(64, 64, 0));
	const int highEdge = builder.SharedEdge(kaVec3(64, 16, 10), kaVec3(64, 48, 10));
	kaAASReach reach;
	reach.Build(nullptr, &file);

	const kaReachability *up = Link(file, low, high);
	ASSERT_NE(up, nullptr);
	EXPECT_EQ(up->travelType, TRAVEL_WALK);
	EXPECT_EQ(up->edgeNum, lowEdge);
	// The overlap runs from y 16 to 48, so the middle is 32. The start lies 0.1 past the edge at
	// the height of the floor being left, the end 0.5 past it at the height of the floor reached.
	// The way down mirrors this to 63.9 and 63.5.
	ExpectVec(up->start, kaVec3(64.1f, 32, 0), "step start");
	ExpectVec(up->end, kaVec3(64.5f, 32, 10), "step end");

	const kaReachability *down = Link(file, high, low);
	ASSERT_NE(down, nullptr);
	EXPECT_EQ(down->travelType, TRAVEL_WALK);
	EXPECT_EQ(down->edgeNum, highEdge);
	ExpectVec(down->start, kaVec3(63.9f, 32, 10), "step-down start");
	ExpectVec(down->end, kaVec3(63.5f, 32, 0), "step-down end");
}

TEST_F(AASReach, WalkOffLedgeEndsTwoUnitsBeyondTheEdge) {
	Steps steps(-20);
	kaAASReach reach;
	reach.Build(nullptr, &steps.file);
	const kaReachability *r = Link(steps.file, steps.low, steps.high);
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->travelType, TRAVEL_WALK_OFF_LEDGE);
	// Unlike a step, a ledge link starts on the edge itself; its end is at 64 + 2 on the lower
	// floor.
	ExpectVec(r->start, kaVec3(64, 32, 0), "start");
	ExpectVec(r->end, kaVec3(66, 32, -20), "end");
}

TEST_F(AASReach, LedgeTracesFindTheFloorBelowEachFloorEdge) {
	Steps steps(-20);
	kaAASReach reach;
	reach.Build(nullptr, &steps.file);
	// Build has to run first because Reachability_WalkOffLedge takes only an area number and works
	// on the file Build was given. Its links are then deleted, so what is counted below comes from
	// the ledge traces alone.
	steps.file.DeleteReachabilities();
	reach.Reachability_WalkOffLedge(steps.low);
	ASSERT_EQ(NumLinks(steps.file, steps.low), 1);
	const kaReachability *r = Link(steps.file, steps.low, steps.high);
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->travelType, TRAVEL_WALK_OFF_LEDGE);
	EXPECT_EQ(r->travelTime, 100);
	EXPECT_EQ(r->edgeNum, steps.builder.SharedEdge(kaVec3(64, 0, 0), kaVec3(64, 64, 0)));
	ExpectVec(r->start, kaVec3(64, 32, 0), "start");
	// where the trace stops, just short of the lower floor
	EXPECT_NEAR(r->end.z, -20, 0.2f);
	EXPECT_GT(r->end.x, 64);

	// the higher floor has no ledge to walk off
	steps.file.DeleteReachabilities();
	reach.Reachability_WalkOffLedge(steps.high);
	EXPECT_EQ(NumLinks(steps.file, steps.high), 0);
}

TEST_F(AASReach, EqualFloorsLinkAcrossTheirSharedEdge) {
	Steps steps(0);
	kaAASReach reach;
	reach.Build(nullptr, &steps.file);
	const int edge = steps.builder.SharedEdge(kaVec3(64, 0, 0), kaVec3(64, 64, 0));
	ASSERT_GT(edge, 0);
	// Both directions use the same edge, and only the side of the end point differs: 64.5 going to
	// `high`, 63.5 going to `low`.
	for (int from : { steps.low, steps.high }) {
		const int to = from == steps.low ? steps.high : steps.low;
		// one link: the pair search does not look at a linked pair again
		ASSERT_EQ(NumLinks(steps.file, from), 1);
		const kaReachability *r = Link(steps.file, from, to);
		ASSERT_NE(r, nullptr);
		EXPECT_EQ(r->travelType, TRAVEL_WALK);
		EXPECT_EQ(r->travelTime, 1);
		EXPECT_EQ(r->edgeNum, edge);
		ExpectVec(r->start, kaVec3(64, 32, 0), "start");
		ExpectVec(r->end, kaVec3(from == steps.low ? 64.5f : 63.5f, 32, 0), "end");
	}
	// the arriving lists are linked
	ASSERT_NE(steps.file.areas[steps.low].rev_reach, nullptr);
	// `rev_reach` heads the links that arrive at an area; with two areas, the one arriving at
	// `low` must come from `high`.
	EXPECT_EQ(steps.file.areas[steps.low].rev_reach->fromAreaNum, steps.high);
}

// Areas without a floor flag that touch on a whole face. The reachable flags and the links are
// separate results: water is marked walk reachable even where swimming is not allowed and no link
// is made.
TEST_F(AASReach, FaceNeighboursSwimAndFlyWhereAllowed) {
	struct Case {
		const char *what;
		int flags, contents;
		bool swim, fly;
		int type;      // of the link between the two, 0 for none
		int flagsSet;  // the reachable flags the areas get
	};
	const Case cases[] = {
		{ "water, swimming allowed", 0, AREACONTENTS_WATER, true, false, TRAVEL_SWIM, AREA_REACHABLE_WALK },
		{ "water, no swimming", 0, AREACONTENTS_WATER, false, false, 0, AREA_REACHABLE_WALK },
		{ "air, flying allowed", 0, 0, false, true, TRAVEL_FLY, AREA_REACHABLE_FLY },
		{ "air", 0, 0, true, false, 0, 0 },
		{ "walkable without a floor face", 0x8, 0, false, false, 0, AREA_REACHABLE_WALK },
	};
	for (const Case &c : cases) {
		AASBuilder builder;
		builder.shareFaces = true;
		builder.settings.allowSwimReachabilities = c.swim;
		builder.settings.allowFlyReachabilities = c.fly;
		const int a = builder.AddArea(Box(0, 0, 0, 64, 64, 64), c.flags, c.contents);
		const int b = builder.AddArea(Box(64, 0, 0, 128, 64, 64), c.flags, c.contents);
		kaAASFileLocal file;
		builder.Build(file);
		kaAASReach reach;
		reach.Build(nullptr, &file);
		// The mask leaves out the other area flags, so only the two reachable bits are compared.
		EXPECT_EQ(file.areas[a].flags & (AREA_REACHABLE_WALK | AREA_REACHABLE_FLY), c.flagsSet) << c.what;
		const kaReachability *r = Link(file, a, b);
		if (c.type == 0) {
			EXPECT_EQ(r, nullptr) << c.what;
			continue;
		}
		ASSERT_NE(r, nullptr) << c.what;
		EXPECT_EQ(NumLinks(file, a), 1) << c.what;
		EXPECT_EQ(r->travelType, c.type) << c.what;
		EXPECT_EQ(r->travelTime, 1) << c.what;
		EXPECT_EQ(r->edgeNum, 0) << c.what;
		// The start is the centre of the shared 64 by 64 face at x 64, and the end lies half a
		// unit into the neighbour.
		ExpectVec(r->start, kaVec3(64, 32, 32), c.what);
		ExpectVec(r->end, kaVec3(64.5f, 32, 32), c.what);
	}
}

// The bank's floor at 70 is 6 above the water surface at 64. The link starts at the surface over
// the middle of the pool's side and ends 15 units in over the bank, at floor height.
TEST_F(AASReach, WaterJumpsOutOverItsSurface) {
	AASBuilder builder;
	const int pool = builder.AddArea(Box(0, 0, 0, 64, 64, 64), 0x10 /* liquid */, AREACONTENTS_WATER);
	const int bank = builder.AddArea(Box(64, 0, 70, 128, 64, 198), AREA_FLOOR);
	kaAASFileLocal file;
	builder.Build(file);
	kaAASReach reach;
	reach.Build(nullptr, &file);
	const kaReachability *r = Link(file, pool, bank);
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->travelType, TRAVEL_WATER_JUMP);
	EXPECT_EQ(r->travelTime, 100);
	EXPECT_EQ(r->edgeNum, 0);
	ExpectVec(r->start, kaVec3(64, 32, 64), "start");
	ExpectVec(r->end, kaVec3(79, 32, 70), "end");
}

TEST_F(AASReach, BuildReplacesEarlierLinksAndReports) {
	Steps steps(10);
	// The second pass runs on a file that already holds links. Were they not removed first, the
	// file would count 4 instead of 2.
	for (int pass = 0; pass < 2; pass++) {
		// The whole printed text is compared below, so output from the earlier pass has to go.
		services.common.printed.clear();
		kaAASReach reach;
		reach.Build(nullptr, &steps.file);
		EXPECT_EQ(reach.NumReachabilities(), 2);
		EXPECT_EQ(steps.file.NumReachabilities(), 2);
		EXPECT_EQ(services.common.printed,
			"[Reachability]\n     2 reachable areas\n\r    33%\r    66%\r     2 reachabilities\n");
	}
}

}  // namespace
