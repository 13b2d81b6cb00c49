// Path following: straight walks along the floor and flights, the point to
// head for along a route, and the wall edges round an area in chains.
#include <algorithm>

#include "AASFixture.h"

namespace {

const int WALK = 0x400002;
const int FLY = 0x400802;

}  // namespace

TEST_F(AASTest, AWalkPathHeadsStraightForAGoalAcrossWalkableAreas) {
	AASBuilder b = Corridor();
	kaAASLocal &set = Load(b);
	aasPath_s path;
	// already in the goal's area: the goal itself, no routing
	ASSERT_TRUE(set.WalkPathToGoal(path, A, kaVec3(50, 0, 0), A, kaVec3(20, 10, 0), WALK));
	EXPECT_EQ(path.moveGoal, kaVec3(20, 10, 0));
	EXPECT_EQ(path.type, 0);

	ASSERT_TRUE(set.WalkPathToGoal(path, A, kaVec3(50, 0, 0), B, kaVec3(250, 0, 0), WALK));
	EXPECT_EQ(path.moveGoal, kaVec3(250, 0, 0));
	EXPECT_EQ(path.moveAreaNum, B);
	EXPECT_EQ(path.reachability, nullptr);

	// two links on, straight along the corridor
	ASSERT_TRUE(set.WalkPathToGoal(path, A, kaVec3(50, 0, 0), C, kaVec3(450, 20, 0), WALK));
	EXPECT_EQ(path.moveGoal, kaVec3(450, 20, 0));
	EXPECT_EQ(path.moveAreaNum, C);

	// no route: the path stays at the start
	set.AddObstacle(Box(240, -10, 0, 260, 10, 50));
	EXPECT_FALSE(set.WalkPathToGoal(path, A, kaVec3(50, 0, 0), C, kaVec3(450, 20, 0), WALK));
	EXPECT_EQ(path.moveGoal, kaVec3(50, 0, 0));
}

TEST_F(AASTest, AWalkOffALedgeIsHandedOnWithItsLink) {
	AASBuilder b = LedgeRoom();
	kaAASLocal &set = Load(b);
	aasPath_s path;
	ASSERT_TRUE(set.WalkPathToGoal(path, U, kaVec3(50, 0, 64), L, kaVec3(200, 0, 0), WALK | TRAVEL_WALK_OFF_LEDGE));
	EXPECT_EQ(path.type, 1);
	EXPECT_EQ(path.moveGoal, kaVec3(100, 0, 64));
	EXPECT_EQ(path.moveAreaNum, U);
	EXPECT_EQ(path.secondaryGoal, kaVec3(116, 0, 0));
	ASSERT_NE(path.reachability, nullptr);
	EXPECT_EQ(path.reachability->travelType, TRAVEL_WALK_OFF_LEDGE);
	// nothing leads back up
	EXPECT_FALSE(set.WalkPathToGoal(path, L, kaVec3(200, 0, 0), U, kaVec3(50, 0, 64), WALK | TRAVEL_WALK_OFF_LEDGE));
	// a straight walk does not fall off the ledge
	kaVec3 end;
	int endArea;
	EXPECT_FALSE(set.WalkPathValid(U, kaVec3(50, 0, 64), L, kaVec3(200, 0, 0), WALK, end, endArea));
	EXPECT_EQ(end, kaVec3(100, 0, 64));
}

TEST_F(AASTest, AStraightWalkTakesStepsUpToTheStepHeightAndNoLedges) {
	const struct {
		float height;
		int upperFlags;
		bool valid;
	} cases[] = {
		{ 0.0f, AREA_FLOOR | AREA_REACHABLE_WALK, true },
		{ 14.0f, AREA_FLOOR | AREA_REACHABLE_WALK, true },
		{ 14.5f, AREA_FLOOR | AREA_REACHABLE_WALK, false },
		{ 0.0f, AREA_FLOOR | AREA_REACHABLE_WALK | AREA_LEDGE, false },
	};
	for (const auto &c : cases) {
		AASBuilder b = Step(c.height, c.upperFlags);
		kaAASLocal &set = Load(b);
		kaVec3 end;
		int endArea = -1;
		const bool valid = set.WalkPathValid(A, kaVec3(50, 0, 0), B, kaVec3(150, 0, c.height), WALK, end, endArea);
		EXPECT_EQ(valid, c.valid) << c.height;
		if (c.valid) {
			EXPECT_EQ(endArea, B) << c.height;
		} else {
			EXPECT_EQ(end, kaVec3(100, 0, 0)) << c.height;
		}
	}
}

TEST_F(AASTest, AFlyPathFollowsTheRouteWhileTheFlightIsClear) {
	AASBuilder b = LedgeRoom();
	b.AddReach(L, U, TRAVEL_FLY, kaVec3(110, 0, 100), kaVec3(90, 0, 100), 20);
	kaAASLocal &set = Load(b);
	aasPath_s path;
	ASSERT_TRUE(set.FlyPathToGoal(path, L, kaVec3(200, 0, 100), U, kaVec3(50, 0, 100), FLY));
	EXPECT_EQ(path.moveGoal, kaVec3(50, 0, 100));
	EXPECT_EQ(path.moveAreaNum, U);
	EXPECT_EQ(path.type, 0);
	// the flight to a goal behind the wall under the ledge stops at the link's end
	ASSERT_TRUE(set.FlyPathToGoal(path, L, kaVec3(290, 0, 2), U, kaVec3(10, 0, 70), FLY));
	EXPECT_EQ(path.moveGoal, kaVec3(90, 0, 100));
	EXPECT_EQ(path.moveAreaNum, U);

	kaVec3 end;
	int endArea;
	EXPECT_TRUE(set.FlyPathValid(L, kaVec3(200, 0, 100), U, kaVec3(50, 0, 100), FLY, end, endArea));
	EXPECT_EQ(endArea, U);
	EXPECT_FALSE(set.FlyPathValid(L, kaVec3(290, 0, 2), U, kaVec3(10, 0, 70), FLY, end, endArea));
	EXPECT_EQ(endArea, L);
	EXPECT_NEAR(end.x, 100.125f, 1e-3f);
}

TEST_F(AASTest, WallEdgesAreTheFloorEdgesNoUsableLinkCrossesChainedEndToStart) {
	AASBuilder b = Corridor();
	kaAASLocal &set = Load(b);
	int edges[16];
	// A alone: its floor's four edges but the one its link to B crosses
	const int n = set.GetWallEdges(A, Box(0, -50, 0, 99, 50, 100), TRAVEL_WALK, edges, 16);
	EXPECT_EQ(n, 3);
	const int crossed = b.SharedEdge(kaVec3(100, -50, 0), kaVec3(100, 50, 0));
	for (int i = 0; i < n; i++) {
		EXPECT_NE(abs(edges[i]), crossed);
	}
	// when that link does not count, the edge is a wall
	EXPECT_EQ(set.GetWallEdges(A, Box(0, -50, 0, 99, 50, 100), TRAVEL_FLY, edges, 16), 4);
	EXPECT_EQ(set.GetWallEdges(A, Box(0, -50, 0, 99, 50, 100), TRAVEL_WALK, edges, 1), 1);
	// the whole corridor: six long sides and the two ends
	const int all = set.GetWallEdges(A, Box(-10, -60, -10, 510, 60, 110), TRAVEL_WALK, edges, 16);
	EXPECT_EQ(all, 8);

	// A's floor, walked round and given out of order, comes back as one closed chain
	const aasArea_s &area = set.file->GetArea(A);
	const aasFace_s &floor = set.file->faces[abs(set.file->faceIndex[area.firstFace + 4])];
	ASSERT_TRUE(floor.flags & FACE_FLOOR);
	int square[4];
	for (int i = 0; i < 4; i++) {
		square[i] = set.file->edgeIndex[floor.firstEdge + i];
	}
	int scrambled[4] = { square[2], square[0], square[3], square[1] };
	set.SortWallEdges(scrambled, 4);
	for (int i = 0; i < 4; i++) {
		int here[2], next[2];
		set.GetEdgeVertexNumbers(scrambled[i], here);
		set.GetEdgeVertexNumbers(scrambled[(i + 1) % 4], next);
		EXPECT_EQ(here[1], next[0]) << i;
	}
	std::sort(scrambled, scrambled + 4);
	std::sort(square, square + 4);
	EXPECT_TRUE(std::equal(square, square + 4, scrambled));
}
