// Path following: straight walks along the floor and flights, the point to
// head for along a route, and the wall edges round an area in chains.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "AASFixture.h"
#include "support/Fnv1a.h"

namespace {

const int WALK = 0x400002;
const int FLY = 0x400802;

// The four edges of a corridor area's floor (its fifth face), in the file's
// order; false when that face is not a floor.
bool FloorEdgesOf(const kaAASLocal &set, int areaNum, int square[4]) {
	const aasArea_s &area = set.file->GetArea(areaNum);
	const aasFace_s &floor = set.file->faces[abs(set.file->faceIndex[area.firstFace + 4])];
	if (!(floor.flags & FACE_FLOOR)) {
		return false;
	}
	for (int i = 0; i < 4; i++) {
		square[i] = set.file->edgeIndex[floor.firstEdge + i];
	}
	return true;
}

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
	int square[4];
	ASSERT_TRUE(FloorEdgesOf(set, A, square));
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

namespace {

// The wall edges as a plain search finds them, testing every floor edge
// against the area's other floor faces each time.
int PlainWallEdges(const kaAASFile &file, int areaNum, const kaBounds &bounds, int travelFlags, int *edges,
	int maxEdges) {
	std::vector<uint8_t> visited(size_t(file.GetNumAreas()), 0);
	std::vector<int> queue{ areaNum };
	visited[size_t(areaNum)] = 1;
	int numEdges = 0;
	for (size_t q = 0; q < queue.size(); q++) {
		const aasArea_s &area = file.GetArea(queue[q]);
		for (int i = 0; i < area.numFaces; i++) {
			const int faceNum = abs(file.faceIndex[area.firstFace + i]);
			const aasFace_s &face = file.faces[faceNum];
			for (int j = 0; (face.flags & FACE_FLOOR) && j < face.numEdges; j++) {
				const int edgeNum = file.edgeIndex[face.firstEdge + j];
				bool inside = false;
				for (int k = 0; k < area.numFaces; k++) {
					const int otherNum = abs(file.faceIndex[area.firstFace + k]);
					const aasFace_s &other = file.faces[otherNum];
					for (int l = 0; otherNum != faceNum && (other.flags & FACE_FLOOR) && l < other.numEdges; l++) {
						inside |= abs(file.edgeIndex[other.firstEdge + l]) == abs(edgeNum);
					}
				}
				bool crossed = false;
				for (const kaReachability *reach = area.reach; reach; reach = reach->next) {
					crossed |= (reach->travelType & travelFlags) && reach->edgeNum == abs(edgeNum);
				}
				if (inside || crossed || std::find(edges, edges + numEdges, edgeNum) != edges + numEdges) {
					continue;
				}
				edges[numEdges++] = edgeNum;
				if (numEdges >= maxEdges) {
					return numEdges;
				}
			}
		}
		for (const kaReachability *reach = area.reach; reach; reach = reach->next) {
			if ((reach->travelType & travelFlags) && !visited[size_t(reach->toAreaNum)] &&
				file.GetArea(reach->toAreaNum).bounds.IntersectsBounds(bounds)) {
				visited[size_t(reach->toAreaNum)] = 1;
				queue.push_back(reach->toAreaNum);
			}
		}
	}
	return numEdges;
}

}  // namespace

// A's side at y -50 made a second floor face: the edge it shares with the
// floor lies inside the area's floor and is no wall. The wall edges kept
// from the file's first look must answer as the plain search does.
TEST_F(AASTest, AnEdgeTwoFloorFacesShareIsNoWall) {
	AASBuilder b = Corridor();
	kaAASLocal &set = Load(b);
	const aasArea_s &area = set.file->GetArea(A);
	const int crossed = b.SharedEdge(kaVec3(100, -50, 0), kaVec3(100, 50, 0));
	const int inside = b.SharedEdge(kaVec3(0, -50, 0), kaVec3(100, -50, 0));
	ASSERT_NE(inside, 0);
	int side = 0;
	for (int i = 0; i < area.numFaces && !side; i++) {
		const int faceNum = abs(set.file->faceIndex[area.firstFace + i]);
		const aasFace_s &face = set.file->faces[faceNum];
		for (int j = 0; j < face.numEdges && !(face.flags & FACE_FLOOR); j++) {
			if (abs(set.file->edgeIndex[face.firstEdge + j]) == inside) {
				side = faceNum;
			}
		}
	}
	ASSERT_NE(side, 0);
	set.file->faces[side].flags |= FACE_FLOOR;

	int edges[64], plain[64];
	const int n = set.GetWallEdges(A, Box(0, -50, 0, 99, 50, 100), TRAVEL_WALK, edges, 64);
	// the floor's four edges less the crossed and the shared one, the side's four less the shared one
	EXPECT_EQ(n, 5);
	for (int i = 0; i < n; i++) {
		EXPECT_NE(abs(edges[i]), inside);
		EXPECT_NE(abs(edges[i]), crossed);
	}
	for (const kaBounds &bounds : { Box(0, -50, 0, 99, 50, 100), Box(-10, -60, -10, 510, 60, 110) }) {
		for (const int flags : { int(TRAVEL_WALK), int(TRAVEL_FLY), 0 }) {
			for (const int room : { 1, 4, 64 }) {
				for (const int start : { A, B, C }) {
					const int got = set.GetWallEdges(start, bounds, flags, edges, room);
					ASSERT_EQ(got, PlainWallEdges(*set.file, start, bounds, flags, plain, room))
						<< start << " " << flags << " " << room;
					EXPECT_TRUE(std::equal(edges, edges + got, plain)) << start << " " << flags << " " << room;
				}
			}
		}
	}
}

// The wall edges and their order are kept between looks: a look whose bounds
// reach the same areas, asked again among others, answers as a fresh one; an
// obstacle, which changes the links' state, is not answered from before it;
// and each order of the same edges gets its own chaining.
TEST_F(AASTest, KeptWallEdgesAnswerAsFreshLooks) {
	AASBuilder b = Corridor();
	kaAASLocal &set = Load(b);
	int edges[64], plain[64];
	const kaBounds looks[] = { Box(0, -50, 0, 99, 50, 100), Box(1, -49, 1, 98, 49, 99),
		Box(-10, -60, -10, 510, 60, 110), Box(-10, -60, -10, 250, 60, 110) };
	auto check = [&](int start, const kaBounds &bounds, int flags, int room) {
		const int got = set.GetWallEdges(start, bounds, flags, edges, room);
		ASSERT_EQ(got, PlainWallEdges(*set.file, start, bounds, flags, plain, room)) << start << " " << flags;
		EXPECT_TRUE(std::equal(edges, edges + got, plain)) << start << " " << flags << " " << room;
	};
	for (int round = 0; round < 3; round++) {
		for (const kaBounds &bounds : looks) {
			for (const int start : { A, B, C }) {
				for (const int room : { 2, 64 }) {
					check(start, bounds, TRAVEL_WALK, room);
				}
			}
		}
	}
	// links blocked by an obstacle count when the invalid ones are asked
	// for: A's edge toward B is then crossed, over the same areas walked
	const int before = set.GetWallEdges(A, looks[0], TRAVEL_INVALID, edges, 64);
	set.AddObstacle(Box(90, -10, 0, 110, 10, 50));
	check(A, looks[0], TRAVEL_INVALID, 64);
	EXPECT_EQ(set.GetWallEdges(A, looks[0], TRAVEL_INVALID, edges, 64), before - 1);

	// every order of A's floor edges chains, asked twice in a row and again
	// after the others, as it chains with nothing kept (an area's state
	// changed back and forth forgets what is kept)
	int square[4];
	ASSERT_TRUE(FloorEdgesOf(set, A, square));
	std::sort(square, square + 4);
	std::vector<std::vector<int>> orders, fresh;
	do {
		orders.emplace_back(square, square + 4);
		set.DisableArea(C);
		set.EnableArea(C);
		fresh.push_back(orders.back());
		set.SortWallEdges(fresh.back().data(), 4);
	} while (std::next_permutation(square, square + 4));
	EXPECT_GT(std::count(fresh.begin(), fresh.end(), fresh[0]), 0);
	EXPECT_LT(std::count(fresh.begin(), fresh.end(), fresh[0]), int(fresh.size()));
	for (size_t i = 0; i < orders.size(); i++) {
		std::vector<int> once = orders[i], twice = orders[i];
		set.SortWallEdges(once.data(), 4);
		set.SortWallEdges(twice.data(), 4);
		EXPECT_EQ(once, fresh[i]) << i;
		EXPECT_EQ(twice, fresh[i]) << i;
	}
	for (size_t i = orders.size(); i-- > 0;) {
		std::vector<int> again = orders[i];
		set.SortWallEdges(again.data(), 4);
		EXPECT_EQ(again, fresh[i]) << i;
	}
}

// Straight walks between the points of a lattice over the corridor and the
// step, many of them on the areas' edges and corners, where a floor edge's
// ends sit on the path's plane or the front plane passes through a split;
// the answers folded to the bit, recorded from the plain walk over every
// floor face's edges.
TEST_F(AASTest, StraightWalksAnswerToTheBitAsTheyAlwaysDid) {
	const struct {
		bool step;
		uint64_t digest;
		int valid;
	} cases[] = {
		{ false, 0x43c6210ee2bd137dull, 3860 },
		{ true, 0x13345887d4118e8full, 929 },
	};
	const float xs[] = { 0.0f, 25.0f, 50.0f, 99.5f, 100.0f, 100.25f, 150.0f, 199.9f, 250.0f, 400.0f, 450.0f, 500.0f };
	const float ys[] = { -50.0f, -49.9f, -10.0f, 0.0f, 33.3f, 50.0f };
	for (const auto &c : cases) {
		AASBuilder b = c.step ? Step(14.0f) : Corridor();
		kaAASLocal &set = Load(b);
		uint64_t digest = kFnv1aBasis;
		auto fold = [&digest](uint32_t word) { digest = Fnv1a(&word, sizeof(word), digest); };
		int valid = 0;
		for (const float ox : xs) {
			for (const float oy : ys) {
				const kaVec3 origin(ox, oy, 0.0f);
				const int areaNum = set.PointAreaNum(origin + kaVec3(0, 0, 1));
				if (!areaNum) {
					continue;
				}
				for (const float gx : xs) {
					for (const float gy : ys) {
						kaVec3 end(-1, -1, -1);
						int endArea = -1;
						const bool ok =
							set.WalkPathValid(areaNum, origin, 0, kaVec3(gx, gy, 0.0f), WALK, end, endArea);
						valid += ok;
						fold(ok);
						fold(uint32_t(endArea));
						for (int i = 0; i < 3; i++) {
							uint32_t bits;
							memcpy(&bits, &end[i], sizeof(bits));
							fold(bits);
						}
					}
				}
			}
		}
		EXPECT_EQ(valid, c.valid) << c.step;
		EXPECT_EQ(digest, c.digest) << std::hex << digest << " " << c.step;
	}
}

// A set loaded again with another file walks that file's floors.
TEST_F(AASTest, AWalkCheckFollowsTheFileLoadedLast) {
	AASBuilder corridor = Corridor();
	kaAASLocal &set = Load(corridor);
	kaVec3 end;
	int endArea;
	ASSERT_TRUE(set.WalkPathValid(A, kaVec3(50, 0, 0), 0, kaVec3(450, 0, 0), WALK, end, endArea));
	EXPECT_EQ(endArea, C);

	// the ledge room: the upper floor ends at x 100, and nothing walks on
	AASBuilder ledge = LedgeRoom();
	WriteFile(ledge, "maps/u.aas48", 7);
	ASSERT_TRUE(set.Init("maps/u.aas48", 7));
	EXPECT_FALSE(set.WalkPathValid(U, kaVec3(50, 0, 64), 0, kaVec3(250, 0, 64), WALK, end, endArea));
	EXPECT_EQ(end, kaVec3(100, 0, 64));
}

// The walk route and the reachable area are kept for inputs asked again; each
// change of the routing state must be seen by the next answer all the same.
TEST_F(AASTest, KeptRoutesAndAreasFollowEveryChangeOfTheRoutingState) {
	AASBuilder b = Corridor(false, AREA_FLOOR | AREA_REACHABLE_WALK, AREACONTENTS_OBSTACLE);
	kaAASLocal &set = Load(b);
	const kaBounds search = Box(-16, -16, 0, 16, 16, 72);
	const kaBounds block = Box(240, -10, 0, 260, 10, 50);
	const kaVec3 start(50, 0, 0), goal(450, 20, 0), inB(250, 0, 10);
	const struct {
		const char *change;
		std::function<void()> apply;
		bool found;
		bool inBOpen;
	} steps[] = {
		{ "nothing", [] {}, true, true },
		{ "an obstacle", [&] { set.AddObstacle(block); }, false, true },
		{ "the obstacle removed", [&] { set.RemoveObstacle(0); }, true, true },
		{ "B closed by contents", [&] { set.SetAreaState(block, AREACONTENTS_OBSTACLE, true); }, false, false },
		{ "B opened by contents", [&] { set.SetAreaState(block, AREACONTENTS_OBSTACLE, false); }, true, true },
		{ "B disabled", [&] { set.DisableArea(B); }, false, false },
		{ "B enabled", [&] { set.EnableArea(B); }, true, true },
		{ "an obstacle again", [&] { set.AddObstacle(block); }, false, true },
		{ "all obstacles removed", [&] { set.RemoveAllObstacles(); }, true, true },
	};
	for (const auto &step : steps) {
		step.apply();
		for (int ask = 0; ask < 2; ask++) {
			aasPath_s path;
			path.type = -1;
			EXPECT_EQ(set.WalkPathToGoal(path, A, start, C, goal, WALK), step.found) << step.change << " " << ask;
			EXPECT_EQ(path.moveGoal, step.found ? goal : start) << step.change << " " << ask;
			EXPECT_EQ(path.type, 0) << step.change << " " << ask;
			EXPECT_EQ(set.PointReachableAreaNum(inB, search, AREA_REACHABLE_WALK), step.inBOpen ? B : 0)
				<< step.change << " " << ask;
		}
	}

	// another file loaded: its own areas, floors and pushes (its U is the corridor's A)
	const kaVec3 outside(-10, 70, 10);
	for (int ask = 0; ask < 2; ask++) {
		kaVec3 p = outside;
		set.PushPointIntoAreaNum(A, p);
		EXPECT_EQ(p, kaVec3(0, 50, 10)) << ask;
	}
	int edges[16];
	EXPECT_EQ(set.GetWallEdges(A, Box(-10, -60, -10, 510, 60, 110), TRAVEL_WALK, edges, 16), 8);
	AASBuilder ledge = LedgeRoom();
	WriteFile(ledge, "maps/u.aas48", 7);
	ASSERT_TRUE(set.Init("maps/u.aas48", 7));
	EXPECT_EQ(set.PointReachableAreaNum(inB, search, AREA_REACHABLE_WALK), L);
	aasPath_s path;
	ASSERT_TRUE(set.WalkPathToGoal(path, U, kaVec3(50, 0, 64), L, kaVec3(200, 0, 0), WALK | TRAVEL_WALK_OFF_LEDGE));
	EXPECT_EQ(path.type, 1);
	ASSERT_EQ(U, A);
	kaVec3 p = outside;
	set.PushPointIntoAreaNum(U, p);
	EXPECT_EQ(p, kaVec3(0, 50, 64));
	const int walls = set.GetWallEdges(U, Box(0, -50, 64, 99, 50, 164), TRAVEL_WALK, edges, 16);
	EXPECT_EQ(walls, 4);
	for (int i = 0; i < walls; i++) {
		kaVec3 from, to;
		set.GetEdge(edges[i], from, to);
		EXPECT_EQ(from.z, 64.0f) << "on the upper floor";
		EXPECT_EQ(to.z, 64.0f) << "on the upper floor";
	}
}
