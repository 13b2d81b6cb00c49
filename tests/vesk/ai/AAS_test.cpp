// The file's geometric queries (points, boxes, pushes, traces) and the AAS
// object over the maps: keep or reload, and what a set without a file answers.
#include "AASFixture.h"

namespace {

struct AcceptAll : kaAASCallback {
	bool TestArea(const kaAAS *, int) override { return true; }
};

}  // namespace

TEST_F(AASTest, PointsAndBoxesFindTheirAreasFrontSideFirst) {
	AASBuilder b = Corridor();
	kaAASLocal &set = Load(b);
	EXPECT_EQ(set.PointAreaNum(kaVec3(50, 0, 10)), A);
	// on a plane of the tree: the front side
	EXPECT_EQ(set.PointAreaNum(kaVec3(100, 0, 10)), B);
	EXPECT_EQ(set.PointAreaNum(kaVec3(50, 0, -10)), 0);
	// a box within 0.1 of a plane crosses it, and the back side is searched first
	EXPECT_EQ(set.BoundsReachableAreaNum(Box(100.05f, -1, 1, 101, 1, 2), AREA_REACHABLE_WALK), A);
	EXPECT_EQ(set.BoundsReachableAreaNum(Box(100.2f, -1, 1, 101, 1, 2), AREA_REACHABLE_WALK), B);
	EXPECT_EQ(set.BoundsReachableAreaNum(Box(100.2f, -1, 1, 101, 1, 2), AREA_REACHABLE_FLY), 0);

	kaVec3 p(-10, 70, 10);
	set.PushPointIntoAreaNum(A, p);
	EXPECT_EQ(p, kaVec3(0, 50, 10));
	set.PushPointIntoAreaNum(A, p);
	EXPECT_EQ(p, kaVec3(0, 50, 10));
}

TEST_F(AASTest, TheReachableAreaOfAPointIsLookedForAboveBelowAndAround) {
	AASBuilder b;
	A = b.AddArea(Box(0, -50, 0, 100, 50, 50));
	B = b.AddArea(Box(0, -50, 50, 100, 50, 150), AREA_REACHABLE_FLY);
	C = b.AddArea(Box(200, -50, 0, 300, 50, 50));
	kaAASLocal &set = Load(b);
	const kaBounds search = Box(-16, -16, 0, 16, 16, 72);
	// in solid under a floor: the area entered on the way up
	EXPECT_EQ(set.PointReachableAreaNum(kaVec3(50, 0, -10), search, AREA_REACHABLE_WALK), A);
	// in an area of the wrong kind: the one below, within 32 units
	EXPECT_EQ(set.PointReachableAreaNum(kaVec3(50, 0, 70), search, AREA_REACHABLE_WALK), A);
	EXPECT_EQ(set.PointReachableAreaNum(kaVec3(50, 0, 90), search, AREA_REACHABLE_WALK), 0);
	// in solid beside an area: the growing boxes round the point reach it
	EXPECT_EQ(set.PointReachableAreaNum(kaVec3(190, 0, 10), search, AREA_REACHABLE_WALK), C);
	EXPECT_EQ(set.PointReachableAreaNum(kaVec3(150, 0, 10), search, AREA_REACHABLE_WALK), 0);

	// an area the routing closed is never the answer
	set.DisableArea(A);
	EXPECT_EQ(set.PointReachableAreaNum(kaVec3(50, 0, 10), search, AREA_REACHABLE_WALK), 0);
	EXPECT_EQ(set.BoundsReachableAreaNum(Box(40, -1, 1, 60, 1, 2), AREA_REACHABLE_WALK), 0);
}

TEST_F(AASTest, TracesPassAreasStopInSolidAndAtBlockingAreas) {
	AASBuilder b = Corridor(true);
	kaAASLocal &set = Load(b);
	int areas[2];
	kaVec3 points[2];
	aasTrace_s trace;
	trace.maxAreas = 2;
	trace.areas = areas;
	trace.points = points;
	// through three areas to the end: only as many recorded as there is room
	EXPECT_FALSE(set.Trace(trace, kaVec3(50, 0, 10), kaVec3(450, 0, 10)));
	EXPECT_EQ(trace.fraction, 1.0f);
	EXPECT_EQ(trace.endpos, kaVec3(450, 0, 10));
	EXPECT_EQ(trace.numAreas, 2);
	EXPECT_EQ(areas[0], A);
	EXPECT_EQ(areas[1], B);
	EXPECT_EQ(trace.lastAreaNum, C);

	// into the wall at x 500: stopped where it leaves C, the plane facing back
	aasTrace_s wall;
	EXPECT_TRUE(set.Trace(wall, kaVec3(450, 0, 10), kaVec3(550, 0, 10)));
	EXPECT_NEAR(wall.endpos.x, 499.875f, 1e-3f);
	EXPECT_NEAR(wall.fraction, 0.49875f, 1e-4f);
	EXPECT_LT(set.GetPlane(wall.planeNum).Normal().x, 0.0f);

	// from solid: stopped at once, unless asked to get out of it
	aasTrace_s solid;
	EXPECT_TRUE(set.Trace(solid, kaVec3(50, 0, -10), kaVec3(50, 0, 10)));
	EXPECT_EQ(solid.fraction, 0.0f);
	EXPECT_EQ(solid.endpos, kaVec3(50, 0, -10));
	aasTrace_s out;
	out.getOutOfSolid = 1;
	out.maxAreas = 2;
	out.areas = areas;
	EXPECT_FALSE(set.Trace(out, kaVec3(50, 0, -10), kaVec3(50, 0, 10)));
	EXPECT_EQ(out.numAreas, 1);
	EXPECT_EQ(areas[0], A);

	// water stops a trace that travels by air: where B is entered
	aasTrace_s blocked;
	blocked.travelFlags = TRAVEL_WATER;
	EXPECT_TRUE(set.Trace(blocked, kaVec3(50, 0, 10), kaVec3(450, 0, 10)));
	EXPECT_EQ(blocked.blockingAreaNum, B);
	EXPECT_EQ(blocked.lastAreaNum, A);
	EXPECT_NEAR(blocked.endpos.x, 99.875f, 1e-3f);
}

TEST_F(AASTest, ASetKeepsItsFileForTheSameMapAndReloadsForANewOne) {
	AASBuilder b = Corridor();
	WriteFile(b, "maps/t.aas48", 5);
	kaAASLocal set;
	ASSERT_TRUE(set.Init("maps/t.aas48", 5));
	const kaAASFile *first = set.file;
	EXPECT_EQ(set.AddObstacle(Box(240, -10, 0, 260, 10, 50)), 0);
	services.common.printed.clear();
	ASSERT_TRUE(set.Init("MAPS/T.AAS48", 5));
	EXPECT_EQ(services.common.printed, "Keeping maps/t.aas48\n");
	EXPECT_EQ(set.file, first);
	// the obstacles went with the map
	EXPECT_EQ(set.routingObstacles.Num(), 0);
	EXPECT_EQ(set.TravelTimeToGoalArea(A, kaVec3(70, 0, 0), C, 0x400002), 131);

	WriteFile(b, "maps/t.aas48", 6);
	services.common.printed.clear();
	ASSERT_TRUE(set.Init("maps/t.aas48", 6));
	EXPECT_NE(services.common.printed.find("[Load AAS]"), std::string::npos);
	EXPECT_EQ(set.GetSettings()->fileExtension, "aas48");

	// an out-of-date file leaves the set without one, answering as a map
	// without areas
	EXPECT_FALSE(set.Init("maps/t.aas48", 7));
	EXPECT_TRUE(Warned("Couldn't load AAS file: 'maps/t.aas48'"));
	EXPECT_EQ(set.GetSettings(), nullptr);
	aasTrace_s trace;
	trace.numAreas = 3;
	trace.fraction = 1.0f;
	EXPECT_TRUE(set.Trace(trace, kaVec3(50, 0, 10), kaVec3(60, 0, 10)));
	EXPECT_EQ(trace.numAreas, 0);
	EXPECT_EQ(trace.fraction, 0.0f);
	EXPECT_EQ(set.PointAreaNum(kaVec3(50, 0, 10)), 0);
	EXPECT_EQ(set.AreaCenter(1), kaVec3(0, 0, 0));
	EXPECT_EQ(set.AddObstacle(Box(0, 0, 0, 1, 1, 1)), -1);
	EXPECT_FALSE(set.SetAreaState(Box(0, 0, 0, 1, 1, 1), -1, true));
	EXPECT_EQ(set.TravelTimeToGoalArea(1, kaVec3(0, 0, 0), 2, 0x400002), 0);
	AcceptAll all;
	aasGoal_s goal;
	EXPECT_FALSE(set.FindNearestGoal(goal, 1, kaVec3(1, 2, 3), kaVec3(0, 0, 0), 0x400002, nullptr, 0, all));
	EXPECT_EQ(goal.areaNum, 1);
	EXPECT_EQ(goal.origin, kaVec3(1, 2, 3));
	aasPath_s path;
	EXPECT_TRUE(set.WalkPathToGoal(path, 1, kaVec3(0, 0, 0), 2, kaVec3(5, 0, 0), 0x400002));
	EXPECT_EQ(path.moveGoal, kaVec3(5, 0, 0));
	int verts[2] = { 1, 1 };
	set.GetEdgeVertexNumbers(3, verts);
	EXPECT_EQ(verts[0], 0);
	EXPECT_EQ(verts[1], 0);
}

TEST_F(AASTest, ANegativeEdgeNumberWalksTheEdgeBackwards) {
	AASBuilder b = Corridor();
	kaAASLocal &set = Load(b);
	const aasEdge_s &edge = set.file->edges[5];
	int forward[2], backward[2];
	set.GetEdgeVertexNumbers(5, forward);
	set.GetEdgeVertexNumbers(-5, backward);
	EXPECT_EQ(forward[0], edge.vertexNum[0]);
	EXPECT_EQ(forward[1], edge.vertexNum[1]);
	EXPECT_EQ(backward[0], edge.vertexNum[1]);
	EXPECT_EQ(backward[1], edge.vertexNum[0]);
	kaVec3 start, end;
	set.GetEdge(-5, start, end);
	EXPECT_EQ(start, set.file->vertices[edge.vertexNum[1]]);
	EXPECT_EQ(end, set.file->vertices[edge.vertexNum[0]]);
}
