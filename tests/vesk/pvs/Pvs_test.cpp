// The potentially-visible sets on render worlds built by hand. The corner:
// four rooms, A (area 0) at x 0..100, y 0..100, B (1) east of it at x
// 100..200, C (2) north of B at y 100..200 and D (3) north of C at y 200..300,
// joined by an opening at x = 100 (y 40..60), one at y = 100 (x 140..160) and
// one at y = 200 (x 100..120), all at z 0..50. A line through the first two
// openings reaches y = 200 at x 206 or more, so A and D cannot see each other;
// every other pair can.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalib/geometry/Winding.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "support/AreaWorld.h"
#include "support/RendererDoubles.h"
#include "vesk/Game_local.h"
#include "vesk/pvs/Pvs.h"

namespace {

// An opening on the plane axis = at, spanning [lo, hi] on the other
// horizontal axis and z 0..50; area1 lies on its lower side.
struct opening_t {
	int area1, area2;
	int axis;
	float at, lo, hi;
};

class PvsTest : public ::testing::Test {
protected:
	void SetUp() override {
		tr.Init();
		R_InitFrameData();
		world = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());
		gameRenderWorld = world;
	}
	void TearDown() override {
		pvs.Shutdown();
		gameRenderWorld = nullptr;
		tavro_test::FreePortals(world);
		tr.FreeRenderWorld(world);
		R_ShutdownFrameData();
		tr.Shutdown();
	}

	void Build(int numAreas, const std::vector<areaNode_t> &nodes, const std::vector<opening_t> &openings) {
		tavro_test::BuildAreas(world, numAreas, nodes.data(), int(nodes.size()), {});
		R_StaticFree(world->doublePortals);
		world->numInterAreaPortals = int(openings.size());
		world->doublePortals = static_cast<doublePortal_s *>(
			R_ClearedStaticAlloc(int(openings.size() > 0 ? openings.size() : 1) * int(sizeof(doublePortal_s))));
		for (size_t i = 0; i < openings.size(); i++) {
			const opening_t &o = openings[i];
			kaWinding *w = new kaWinding(4);
			const float corners[4][2] = {{o.lo, 0.0f}, {o.hi, 0.0f}, {o.hi, 50.0f}, {o.lo, 50.0f}};
			for (const auto &c : corners) {
				w->AddPoint(o.axis == 0 ? kaVec3(o.at, c[0], c[1]) : kaVec3(c[0], o.at, c[1]));
			}
			// the side of a portal faces into its own area
			kaPlane plane;
			w->GetPlane(plane);
			if (plane.Normal()[o.axis] > 0.0f) {
				w->ReverseSelf();
			}
			kaPlane side(0.0f, 0.0f, 0.0f, o.at);
			side.Normal()[o.axis] = -1.0f;
			doublePortal_s &dp = world->doublePortals[i];
			dp.portals[0] = tavro_test::AddPortalSide(world, o.area1, o.area2, w, side, &dp);
			dp.portals[1] = tavro_test::AddPortalSide(world, o.area2, o.area1, w->Reverse(), -side, &dp);
		}
		world->ClearPortalStates();
	}

	void BuildCorner() {
		// x < 100 is A (beyond x = 0 solid); above it y splits B, C and D
		const std::vector<areaNode_t> nodes = {
			{kaPlane(1.0f, 0.0f, 0.0f, -100.0f), {1, 2}, -2},
			{kaPlane(0.0f, 1.0f, 0.0f, -100.0f), {3, -2}, -2},
			{kaPlane(1.0f, 0.0f, 0.0f, 0.0f), {-1, 0}, 0},
			{kaPlane(0.0f, 1.0f, 0.0f, -200.0f), {-4, -3}, -2},
		};
		Build(4, nodes, {{0, 1, 0, 100.0f, 40.0f, 60.0f}, {1, 2, 1, 100.0f, 140.0f, 160.0f},
			{2, 3, 1, 200.0f, 100.0f, 120.0f}});
	}

	// The areas of the set, as a row of '1' and '.'; the set is freed.
	std::string Row(pvsHandle_t handle) {
		std::string row;
		for (int i = 0; i < pvs.NumAreas(); i++) {
			row += pvs.InCurrentPVS(handle, i) ? '1' : '.';
		}
		pvs.FreeCurrentPVS(handle);
		return row;
	}
	std::string Row(int area, pvsType_t type) { return Row(pvs.SetupCurrentPVS(area, type)); }

	template <class F>
	std::string GameError(F call) {
		try {
			call();
		} catch (const kaException &e) {
			return e.error;
		}
		return "";
	}

	tavro_test::RendererServices renderer;
	kaRenderWorldLocal *world = nullptr;
	kaPVS pvs;
};

TEST_F(PvsTest, TheCornerHidesTheFarRoomsFromEachOtherAndNothingElse) {
	BuildCorner();
	pvs.Init();
	const std::string printed = renderer.TakePrinted();
	for (const char *line : {"    4 areas\n", "    6 portals\n", "    3 areas visible on average\n",
			 "   16 bytes PVS data\n", "bytes passage memory used to build PVS\n", "msec to calculate PVS\n"}) {
		EXPECT_NE(printed.find(line), std::string::npos) << line << printed;
	}
	const char *rows[] = {"111.", "1111", "1111", ".111"};
	for (int area = 0; area < 4; area++) {
		EXPECT_EQ(Row(area, PVS_ALL_PORTALS_OPEN), rows[area]) << "area " << area;
		EXPECT_EQ(Row(area, PVS_NORMAL), rows[area]) << "area " << area;
		EXPECT_EQ(Row(area, PVS_CONNECTED_AREAS), "1111") << "area " << area;
	}
	// from points and bounds: the tree finds their areas
	EXPECT_EQ(Row(pvs.SetupCurrentPVS(kaVec3(150.0f, 250.0f, 10.0f))), ".111");
	EXPECT_EQ(Row(pvs.SetupCurrentPVS(kaBounds(kaVec3(90.0f, 10.0f, 0.0f), kaVec3(110.0f, 20.0f, 10.0f)))), "1111");
	const pvsHandle_t fromA = pvs.SetupCurrentPVS(0);
	EXPECT_TRUE(pvs.InCurrentPVS(fromA, kaVec3(150.0f, 150.0f, 10.0f)));
	EXPECT_FALSE(pvs.InCurrentPVS(fromA, kaVec3(150.0f, 250.0f, 10.0f)));
	EXPECT_FALSE(pvs.InCurrentPVS(fromA, kaVec3(-50.0f, 50.0f, 10.0f))) << "a point outside all areas";
	EXPECT_TRUE(pvs.InCurrentPVS(fromA, kaBounds(kaVec3(150.0f, 190.0f, 0.0f), kaVec3(160.0f, 210.0f, 10.0f))));
	pvs.FreeCurrentPVS(fromA);
}

TEST_F(PvsTest, AClosedPortalCutsTheNormalSetButNotTheOpenOne) {
	BuildCorner();
	pvs.Init();
	world->SetPortalState(2, PORTAL_BLOCKS_VIEW);  // between B and C
	EXPECT_EQ(Row(0, PVS_ALL_PORTALS_OPEN), "111.");
	EXPECT_EQ(Row(0, PVS_NORMAL), "11..");
	EXPECT_EQ(Row(0, PVS_CONNECTED_AREAS), "11..");
	EXPECT_EQ(Row(3, PVS_NORMAL), "..11");
	bool connected[4] = {};
	pvs.GetConnectedAreas(2, connected);
	EXPECT_FALSE(connected[0] || connected[1]);
	EXPECT_TRUE(connected[2] && connected[3]);
	// the sets of several areas: each keeps what it reaches
	const int areas[] = {0, 3};
	EXPECT_EQ(Row(pvs.SetupCurrentPVS(areas, 2, PVS_NORMAL)), "1111");
	EXPECT_EQ(Row(pvs.SetupCurrentPVS(areas, 2, PVS_CONNECTED_AREAS)), "1111");
	const int withBadArea[] = {0, 9, -3};
	EXPECT_EQ(Row(pvs.SetupCurrentPVS(withBadArea, 3, PVS_ALL_PORTALS_OPEN)), "111.");
}

TEST_F(PvsTest, HandlesAreCheckedAndTheSlotsAreLimited) {
	BuildCorner();
	pvs.Init();
	EXPECT_EQ(Row(-1, PVS_NORMAL), "....");
	EXPECT_EQ(Row(4, PVS_CONNECTED_AREAS), "....");
	EXPECT_EQ(Row(pvs.SetupCurrentPVS(kaVec3(-50.0f, 50.0f, 10.0f))), "....");

	const pvsHandle_t a = pvs.SetupCurrentPVS(0);
	const pvsHandle_t d = pvs.SetupCurrentPVS(3);
	const pvsHandle_t merged = pvs.MergeCurrentPVS(a, d);
	EXPECT_EQ(merged.h, 3u);
	EXPECT_EQ(Row(merged), "1111");
	pvs.FreeCurrentPVS(a);
	EXPECT_EQ(GameError([&] { pvs.FreeCurrentPVS(a); }), "kaPVS::FreeCurrentPVS: invalid handle");
	EXPECT_EQ(GameError([&] { pvs.MergeCurrentPVS(a, d); }), "kaPVS::MergeCurrentPVS: invalid handle");
	// the slot taken again with another check value
	const pvsHandle_t c = pvs.SetupCurrentPVS(2);
	EXPECT_EQ(c.i, a.i);
	EXPECT_EQ(GameError([&] { pvs.InCurrentPVS(a, 0); }), "kaPVS::InCurrentPVS: invalid handle");
	EXPECT_EQ(GameError([&] { pvs.DrawCurrentPVS(a, kaVec3(50.0f, 50.0f, 10.0f)); }),
		"kaPVS::DrawCurrentPVS: invalid handle");
	EXPECT_FALSE(pvs.CheckAreasForPortalSky(a, kaVec3(50.0f, 50.0f, 10.0f)));

	std::vector<pvsHandle_t> taken = {c, d};
	while (taken.size() < kaPVS::MAX_CURRENT_PVS) {
		taken.push_back(pvs.SetupCurrentPVS(1));
	}
	EXPECT_EQ(GameError([&] { pvs.SetupCurrentPVS(1); }), "kaPVS::AllocCurrentPVS: no free PVS left");
	for (const pvsHandle_t &h : taken) {
		pvs.FreeCurrentPVS(h);
	}
}

TEST_F(PvsTest, WithoutPortalsEveryAreaSeesEveryArea) {
	const areaNode_t leaf = {kaPlane(1.0f, 0.0f, 0.0f, 0.0f), {-1, -2}, -2};
	Build(3, {leaf}, {});
	pvs.Init();
	const std::string printed = renderer.TakePrinted();
	EXPECT_NE(printed.find("    0 areas visible on average\n"), std::string::npos) << printed;
	EXPECT_NE(printed.find("    0 bytes passage memory used to build PVS\n"), std::string::npos) << printed;
	for (int area = 0; area < 3; area++) {
		EXPECT_EQ(Row(area, PVS_ALL_PORTALS_OPEN), "111");
	}
}

TEST_F(PvsTest, TheTableSizeIsPrintedInBytesUpTo1023AndThenInKilobytes) {
	const areaNode_t leaf = {kaPlane(1.0f, 0.0f, 0.0f, 0.0f), {-1, -2}, -2};
	struct Case {
		int areas;
		const char *line;
	} cases[] = {{85, " 1020 bytes PVS data\n"}, {86, "    1 KB PVS data\n"}};
	for (const Case &c : cases) {
		tavro_test::FreePortals(world);
		tr.FreeRenderWorld(world);
		world = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());
		gameRenderWorld = world;
		Build(c.areas, {leaf}, {});
		renderer.TakePrinted();
		pvs.Init();
		EXPECT_NE(renderer.TakePrinted().find(c.line), std::string::npos) << c.areas;
	}
}

}  // namespace
