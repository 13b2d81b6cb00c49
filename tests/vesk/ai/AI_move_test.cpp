// The monster's move commands over hand-built navigation in the box room,
// steering around obstacles, turning, the fly bob's sine and the path
// queries.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "MonsterFixture.h"
#include "support/DebugDrawWorld.h"
#include "kalib/Color.h"
#include "kalib/geometry/TraceModel.h"
#include "kalib/math/Angles.h"
#include "vesk/ai/AI_avoid.h"
#include "vesk/ai/AICVars.h"
#include "vesk/world/WorldSpawn.h"

namespace {

const kaBounds ROOM_BOX(kaVec3(-16, -16, 0), kaVec3(16, 16, 72));

// A square outline about the centre, clockwise seen from above.
obstacle_s Square(const kaVec2 &center, float half, kaEntity *entity) {
	obstacle_s o;
	o.winding.Clear();
	o.winding.AddPoint(center + kaVec2(-half, half));
	o.winding.AddPoint(center + kaVec2(half, half));
	o.winding.AddPoint(center + kaVec2(half, -half));
	o.winding.AddPoint(center + kaVec2(-half, -half));
	o.winding.GetBounds(o.bounds);
	o.entity = entity;
	return o;
}

obstacle_s Rect(const kaVec2 &mins, const kaVec2 &maxs, kaEntity *entity) {
	obstacle_s o;
	o.winding.Clear();
	o.winding.AddPoint(kaVec2(mins.x, maxs.y));
	o.winding.AddPoint(maxs);
	o.winding.AddPoint(kaVec2(maxs.x, mins.y));
	o.winding.AddPoint(mins);
	o.winding.GetBounds(o.bounds);
	o.entity = entity;
	return o;
}

// Runs the tree steps from start to seek over the obstacles; the node pool
// must be empty afterwards.
bool Avoid(const obstacle_s *obstacles, int count, const kaVec3 &start, const kaVec3 &seek, const kaVec3 &curDir,
	obstaclePath_s &path) {
	path.seekPos = seek;
	path.firstObstacle = nullptr;
	path.startPosOutside = start;
	path.startPosObstacle = nullptr;
	path.seekPosOutside = seek;
	path.seekPosObstacle = nullptr;
	kaBounds clip;
	clip.Clear();
	clip.AddPoint(start);
	clip.AddPoint(seek);
	clip.ExpandSelf(256.0f);
	kaObstacleAvoidance avoidance;
	const bool found = FindPathAmongObstacles(avoidance, obstacles, count, clip, start, seek, 0.0f, curDir, path);
	EXPECT_EQ(avoidance.NodesInUse(), 0);
	return found;
}

using MonsterMoves = MonsterInBox;

// A square in the straight way is passed by its nearer corner; the current
// direction breaks the tie against a backward first leg. A wall across the
// whole way reaches nothing and steers for the first corner of the tree.
TEST_F(MonsterMoves, AvoidanceSteersForTheCornerOfTheObstacleInTheWay) {
	LoadOnce();
	const obstacle_s square = Square(kaVec2(50, 0), 10, gameLocal.world);
	const obstacle_s wall = Rect(kaVec2(40, -1000), kaVec2(60, 1000), gameLocal.world);
	const struct {
		const obstacle_s *obstacle;
		kaVec3 curDir;
		bool found;
		kaVec2 seek;
	} cases[] = {
		{ &square, kaVec3(0, -1, 0), true, kaVec2(40, -10) },
		{ &square, kaVec3(0, 1, 0), true, kaVec2(40, 10) },
		{ &wall, kaVec3(1, 0, 0), false, kaVec2(40, 0) },
	};
	int n = 0;
	for (const auto &c : cases) {
		obstaclePath_s path;
		EXPECT_EQ(Avoid(c.obstacle, 1, kaVec3(0, 0, 0), kaVec3(100, 0, 0), c.curDir, path), c.found) << n;
		EXPECT_NEAR(path.seekPos.x, c.seek.x, 0.01f) << n;
		EXPECT_NEAR(path.seekPos.y, c.seek.y, 0.01f) << n;
		EXPECT_EQ(path.firstObstacle, gameLocal.world) << n;
		n++;
	}

	// nothing in the way: straight for the seek position
	obstaclePath_s path;
	EXPECT_TRUE(Avoid(nullptr, 0, kaVec3(0, 0, 0), kaVec3(100, 20, 0), kaVec3(0, 0, 0), path));
	EXPECT_NEAR(path.seekPos.x, 100.0f, 0.01f);
	EXPECT_NEAR(path.seekPos.y, 20.0f, 0.01f);
}

// A crowd is searched through a grid of its outlines; an outline without
// points (bounds that are not finite) makes the search read every obstacle
// in turn, and is never in the way: both searches find the same way, from
// start and seek points inside and outside crowds of entities and walls.
TEST_F(MonsterMoves, ACrowdIsSteeredThroughTheSameWayWithoutTheGrid) {
	LoadOnce();
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> u(-1, 1);
	int found = 0;
	for (int trial = 0; trial < 300; trial++) {
		const int n = 9 + int(rng() % 200);
		const float pitch = 30 + 10 * (u(rng) + 1);
		const int side = int(std::sqrt(float(n))) + 1;
		std::vector<obstacle_s> crowd;
		for (int i = 0; i < n; i++) {
			const kaVec2 c(-200 + (i % side) * pitch + u(rng) * 6, -200 + (i / side) * pitch + u(rng) * 6);
			crowd.push_back(Square(c, 17 + u(rng) * 3, rng() % 5 ? gameLocal.world : nullptr));
		}
		if (trial % 3 == 0) crowd.push_back(Rect(kaVec2(-400, 250), kaVec2(400, 270), nullptr));
		const kaVec3 start(-200 + u(rng) * 250, -200 + u(rng) * 250, 0);
		const kaVec3 seek(u(rng) * 400, u(rng) * 400, 0);
		const kaVec3 dir(u(rng), u(rng), 0);
		obstaclePath_s gridded, linear;
		const bool a = Avoid(crowd.data(), int(crowd.size()), start, seek, dir, gridded);
		obstacle_s none;
		none.winding.Clear();
		none.winding.GetBounds(none.bounds);
		none.entity = nullptr;
		crowd.push_back(none);
		const bool b = Avoid(crowd.data(), int(crowd.size()), start, seek, dir, linear);
		found += a;
		ASSERT_EQ(a, b) << trial;
		EXPECT_EQ(gridded.seekPos, linear.seekPos) << trial;
		EXPECT_EQ(gridded.firstObstacle, linear.firstObstacle) << trial;
		EXPECT_EQ(gridded.startPosOutside, linear.startPosOutside) << trial;
		EXPECT_EQ(gridded.startPosObstacle, linear.startPosObstacle) << trial;
		EXPECT_EQ(gridded.seekPosOutside, linear.seekPosOutside) << trial;
		EXPECT_EQ(gridded.seekPosObstacle, linear.seekPosObstacle) << trial;
	}
	// both outcomes were met
	EXPECT_GT(found, 50);
	EXPECT_LT(found, 290);
}

// A small outline anywhere along a long leg is met through the grid as it
// is without one: near the leg's start, middle or end, the leg running
// either way along each axis and slanted, among enough others far off the
// leg for the search to grid them.
TEST_F(MonsterMoves, AnOutlineAnywhereAlongALongLegIsMetThroughTheGrid) {
	LoadOnce();
	const kaVec2 dirs[] = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 }, { 0.6f, 0.8f }, { -0.8f, 0.6f } };
	const float alongs[] = { 0.1f, 0.5f, 0.9f };
	for (const kaVec2 &d : dirs) {
		for (float along : alongs) {
			const kaVec2 across(-d.y, d.x);
			std::vector<obstacle_s> crowd;
			for (int i = 0; i < 12; i++) {
				crowd.push_back(Square(d * (50.0f * i) + across * 200.0f, 6, gameLocal.world));
			}
			crowd.push_back(Square(d * (600.0f * along), 6, gameLocal.world));
			const kaVec3 seek(600 * d.x, 600 * d.y, 0);
			obstaclePath_s gridded, linear;
			const bool a = Avoid(crowd.data(), int(crowd.size()), kaVec3(0, 0, 0), seek, seek, gridded);
			obstacle_s none;
			none.winding.Clear();
			none.winding.GetBounds(none.bounds);
			none.entity = nullptr;
			crowd.push_back(none);
			const bool b = Avoid(crowd.data(), int(crowd.size()), kaVec3(0, 0, 0), seek, seek, linear);
			const std::string at = std::string(d.ToString()) + " " + std::to_string(along);
			EXPECT_TRUE(a) << at;
			EXPECT_TRUE(b) << at;
			// the way bends round the outline in it
			EXPECT_GT((gridded.seekPos.ToVec2() - seek.ToVec2()).Length(), 1.0f) << at;
			EXPECT_EQ(gridded.seekPos, linear.seekPos) << at;
		}
	}
}

// Points inside an entity's outline pop out past its nearest edge; inside a
// wall they stay. Start and seek popping out onto one spot end the search
// when they were more than 2 apart.
TEST_F(MonsterMoves, PointsInsideObstaclesMoveOutOfEntitiesButNotWalls) {
	LoadOnce();
	const obstacle_s entity = Square(kaVec2(0, 0), 10, gameLocal.world);
	const obstacle_s wall = Square(kaVec2(0, 0), 10, nullptr);
	const struct {
		const obstacle_s *obstacle;
		kaVec2 point;
		kaVec2 moved;
		int obstacleNum;
	} cases[] = {
		{ &entity, kaVec2(0, -3), kaVec2(0, -10.5f), 0 },
		{ &entity, kaVec2(8, 1), kaVec2(10.5f, 1), 0 },
		{ &wall, kaVec2(0, -3), kaVec2(0, -3), -1 },
		{ &entity, kaVec2(30, 0), kaVec2(30, 0), -1 },
	};
	int n = 0;
	for (const auto &c : cases) {
		kaVec2 p = c.point;
		int obstacle;
		int edge;
		GetPointOutsideObstacles(c.obstacle, 1, p, &obstacle, &edge);
		EXPECT_NEAR(p.x, c.moved.x, 1e-4f) << n;
		EXPECT_NEAR(p.y, c.moved.y, 1e-4f) << n;
		EXPECT_EQ(obstacle, c.obstacleNum) << n;
		n++;
	}

	const struct {
		kaVec3 start, seek;
		bool found;
	} collapse[] = {
		{ kaVec3(0, -3, 0), kaVec3(0, -6, 0), false },
		{ kaVec3(0, -4, 0), kaVec3(0, -5.5f, 0), true },
	};
	for (const auto &c : collapse) {
		obstaclePath_s path;
		EXPECT_EQ(Avoid(&entity, 1, c.start, c.seek, kaVec3(0, 0, 0), path), c.found) << c.seek.y;
		EXPECT_EQ(path.startPosObstacle, gameLocal.world);
		EXPECT_EQ(path.seekPosObstacle, gameLocal.world);
	}
}

// A point inside two overlapping outlines, whose nearest edge leads into the
// other, goes to the nearest crossing of their grown outlines that no outline
// holds: not the nearer one a third outline covers, nor a free one farther
// away met first.
TEST_F(MonsterMoves, APointInsideOverlappingOutlinesGoesToTheNearestFreeCrossing) {
	LoadOnce();
	const obstacle_s trio[] = {
		Square(kaVec2(0, 0), 10, gameLocal.world),
		Square(kaVec2(18, 0), 10, gameLocal.world),
		Square(kaVec2(18, -18), 10, gameLocal.world),
	};
	kaVec2 p(9, -3);
	int obstacle;
	int edge;
	GetPointOutsideObstacles(trio, 3, p, &obstacle, &edge);
	EXPECT_NEAR(p.x, 7.8f, 1e-4f);
	EXPECT_NEAR(p.y, -10.5f, 1e-4f);
	EXPECT_EQ(obstacle, 2);
	EXPECT_EQ(edge, 3);
}

// A point inside a packed crowd is pushed out onto a spot that no outline
// holds, just outside an edge of the outline it names: a fifth of a unit
// out of the grown outlines' crossings, a half unit past the edge it was
// nearest to.
TEST_F(MonsterMoves, PointsPushedOutOfACrowdLandWhereNoOutlineHoldsThem) {
	LoadOnce();
	std::mt19937 rng(5);
	std::uniform_real_distribution<float> u(-1, 1);
	int moved = 0;
	for (int trial = 0; trial < 400; trial++) {
		std::vector<obstacle_s> crowd;
		for (int i = 0; i < 9 + int(rng() % 40); i++) {
			const kaVec2 c(float(i % 7) * 33 + u(rng) * 4, float(i / 7) * 33 + u(rng) * 4);
			crowd.push_back(Square(c, 33 + u(rng), gameLocal.world));
		}
		kaVec2 p(u(rng) * 60 + 100, u(rng) * 60 + 60);
		const int inside = PointInsideObstacle(crowd.data(), int(crowd.size()), p);
		int obstacle;
		int edge;
		GetPointOutsideObstacles(crowd.data(), int(crowd.size()), p, &obstacle, &edge);
		if (inside == -1) {
			EXPECT_EQ(obstacle, -1) << trial;
			continue;
		}
		if (obstacle == -1) {
			continue;  // nowhere free: the warning's case
		}
		moved++;
		ASSERT_GE(edge, 0) << trial;
		EXPECT_EQ(PointInsideObstacle(crowd.data(), int(crowd.size()), p), -1) << trial;
		const kaWinding2D &w = crowd[obstacle].winding;
		const kaVec3 line = kaWinding2D::Line2DFromPoints(w[edge], w[(edge + 1) % w.GetNumPoints()], true);
		const float d = line.x * p.x + line.y * p.y + line.z;
		EXPECT_GT(d, 0.1f) << trial;
		EXPECT_LT(d, 0.7f) << trial;
	}
	EXPECT_GT(moved, 150);
}

// Another monster stands between the walker and its goal: the walk bends
// around it and ends within the arrival box of the goal.
TEST_F(MonsterMoves, AMonsterToldToMoveToAPositionWalksAroundAPillar) {
	LoadOnce();
	AddAAS("aas_room", ROOM_BOX);
	kaAI *pillar = Spawn({ { "use_aas", "aas_room" } }, nullptr, "40 0 0");
	kaAI *walker = Spawn({ { "use_aas", "aas_room" } }, nullptr, "-80 0 0");
	Tics(2);
	walker->ProcessEvent(&AI_PlayCycle, int(ANIMCHANNEL_LEGS), "walk");
	Tics(2);
	const kaVec3 goal(150, 0, 0);
	ASSERT_TRUE(walker->MoveToPosition(goal));
	EXPECT_EQ(walker->Move().moveStatus, MOVE_STATUS_MOVING);
	float widest = 0.0f;
	float nearest = 1e9f;
	for (int i = 0; i < 900 && !walker->MoveDone(); i++) {
		Tics(1);
		const kaVec3 &org = walker->MonsterPhysics().GetOrigin();
		widest = std::max(widest, std::fabs(org.y));
		nearest = std::min(nearest, (org - pillar->MonsterPhysics().GetOrigin()).ToVec2().Length());
	}
	const kaVec3 &end = walker->MonsterPhysics().GetOrigin();
	EXPECT_TRUE(walker->MoveDone());
	EXPECT_EQ(walker->Move().moveStatus, MOVE_STATUS_DONE);
	EXPECT_LE(std::fabs(end.x - goal.x), 16.0f) << end.x;
	EXPECT_LE(std::fabs(end.y - goal.y), 16.0f) << end.y;
	EXPECT_GT(widest, 15.0f);  // went around, not through
	EXPECT_GE(nearest, 20.0f);
	EXPECT_EQ(kaAI::ObstacleAvoidanceNodesInUse(), 0);
}

// With the move debugging on, a walking monster and a sliding one draw the
// route to their destination each frame, as flyers do: the blue arrow from
// the monster to the next goal of its path.
TEST_F(MonsterMoves, MoveDebuggingDrawsTheRouteOfWalkersAndSliders) {
	tr.FreeRenderWorld(world);
	DebugDrawWorld *drawn = new DebugDrawWorld;
	world = drawn;
	tr.renderWorlds.Append(world);
	LoadOnce();
	AddAAS("aas_room", ROOM_BOX);
	kaAI *walker = Spawn({{"use_aas", "aas_room"}}, nullptr, "-80 0 0");
	kaAI *slider = Spawn({{"use_aas", "aas_room"}}, nullptr, "-80 120 0");
	Tics(2);
	slider->ProcessEvent(&AI_SetMoveType, int(MOVETYPE_SLIDE));
	walker->ProcessEvent(&AI_PlayCycle, int(ANIMCHANNEL_LEGS), "walk");
	ASSERT_TRUE(walker->MoveToPosition(kaVec3(150, 0, 0)));
	ASSERT_TRUE(slider->MoveToPosition(kaVec3(150, 120, 0)));
	Tics(2);
	ai_debugMove.SetBool(true);
	drawn->Clear();
	Tics(1);
	ai_debugMove.SetBool(false);
	for (kaAI *monster : {walker, slider}) {
		const kaVec3 &org = monster->MonsterPhysics().GetOrigin();
		int routes = 0;
		for (const DebugDrawWorld::line_t &a : drawn->arrows) {
			routes += a.color == colorBlue && (a.start - org).LengthSqr() < 1.0f;
		}
		EXPECT_EQ(routes, 1) << monster->name;
	}
}

// Two areas without a link between them: a move into the other one fails
// at once as unreachable, and stops the move.
TEST_F(MonsterMoves, AMoveToAnUnreachableSpotRaisesTheUnreachableFlag) {
	LoadOnce();
	AddAAS("aas_split", ROOM_BOX,
		{ kaBounds(kaVec3(-240, -240, 0), kaVec3(60, 240, 100)), kaBounds(kaVec3(120, -240, 0), kaVec3(240, 240, 100)) });
	kaAI *walker = Spawn({ { "use_aas", "aas_split" } }, nullptr, "-80 0 0");
	Tics(2);
	EXPECT_FALSE(walker->MoveToPosition(kaVec3(180, 0, 0)));
	EXPECT_TRUE(ScriptBool(walker, "AI_DEST_UNREACHABLE"));
	EXPECT_EQ(walker->Move().moveStatus, MOVE_STATUS_DEST_UNREACHABLE);
	EXPECT_TRUE(walker->MoveDone());

	// within the walker's own area the same command is taken
	EXPECT_TRUE(walker->MoveToPosition(kaVec3(0, 100, 0)));
	EXPECT_FALSE(ScriptBool(walker, "AI_DEST_UNREACHABLE"));
	EXPECT_EQ(walker->Move().moveCommand, MOVE_TO_POSITION);

	// horizontal distance inside one area, whatever the heights; none
	// between the two
	EXPECT_NEAR(walker->TravelDistance(kaVec3(10, 10, 1), kaVec3(100 - 80, 50, 90)), std::sqrt(10.0f * 10 + 40 * 40),
		0.01f);
	EXPECT_EQ(walker->TravelDistance(kaVec3(0, 0, 1), kaVec3(180, 0, 1)), -1.0f);
}

// Arrival boxes by move kind and command.
TEST_F(MonsterMoves, ReachedPosUsesTheBoxOfTheMoveKind) {
	kaAI *monster = Spawn();
	Tics(1);
	const kaVec3 org = monster->MonsterPhysics().GetOrigin();
	const struct {
		moveType_t type;
		moveCommand_t command;
		kaVec3 offset;
		bool reached;
	} cases[] = {
		{ MOVETYPE_SLIDE, MOVE_TO_POSITION, kaVec3(0, 0, 60), true },
		{ MOVETYPE_SLIDE, MOVE_TO_POSITION, kaVec3(0, 0, -10), false },
		{ MOVETYPE_SLIDE, MOVE_TO_POSITION, kaVec3(5, 0, 0), false },
		{ MOVETYPE_ANIM, MOVE_TO_POSITION, kaVec3(16, -16, 64), true },
		{ MOVETYPE_ANIM, MOVE_TO_POSITION, kaVec3(16.5f, 0, 0), false },
		// for an entity goal the offset counts from the bounds' +x side
		{ MOVETYPE_ANIM, MOVE_TO_ENTITY, kaVec3(8, 0, 0), true },
		{ MOVETYPE_ANIM, MOVE_TO_ENTITY, kaVec3(8.5f, 0, 0), false },
	};
	const float side = monster->MonsterPhysics().GetAbsBounds()[1].x;
	int n = 0;
	for (const auto &c : cases) {
		monster->Move().moveType = c.type;
		const kaVec3 pos = c.command == MOVE_TO_ENTITY ? kaVec3(side, org.y, org.z) + c.offset : org + c.offset;
		EXPECT_EQ(monster->ReachedPos(pos, c.command), c.reached) << n;
		n++;
	}
}

// Commands without navigation data, and the ones that only set up.
TEST_F(MonsterMoves, CommandsWithoutNavigationProbeHeadingsAndSetUp) {
	kaAI *monster = Spawn();
	Tics(1);
	// no AAS: the open room gives a heading
	EXPECT_TRUE(monster->MoveToPosition(kaVec3(150, 60, 0)));
	EXPECT_EQ(monster->Move().moveCommand, MOVE_TO_POSITION);
	EXPECT_EQ(monster->Move().destinationArea, 0);
	EXPECT_NEAR(monster->Move().direction.Length(), 1.0f, 1e-4f);
	kaVec3 goal;
	EXPECT_TRUE(monster->GetMovePos(goal));

	EXPECT_TRUE(monster->SlideToPosition(kaVec3(100, 0, 0), 0.0f));
	EXPECT_EQ(monster->Move().speed, 0.0f);
	EXPECT_EQ(monster->Move().direction, vec3_origin);
	EXPECT_EQ(monster->Move().moveCommand, MOVE_SLIDE_TO_POSITION);

	EXPECT_FALSE(monster->FaceEnemy());
	EXPECT_EQ(monster->Move().moveStatus, MOVE_STATUS_DEST_NOT_FOUND);
	EXPECT_FALSE(monster->MoveToEntity(nullptr));
	EXPECT_EQ(monster->Move().moveStatus, MOVE_STATUS_DEST_NOT_FOUND);
	EXPECT_FALSE(monster->MoveToCover(monster, kaVec3(0, 0, 0)));  // no AAS
	EXPECT_TRUE(ScriptBool(monster, "AI_DEST_UNREACHABLE"));

	// aim without a projectile: the facing direction
	kaVec3 dir;
	EXPECT_FALSE(monster->GetAimDir(kaVec3(0, 0, 40), monster, nullptr, dir));
	EXPECT_NEAR(dir * monster->viewAxis[0], 1.0f, 1e-4f);
}

// Turning at a rate: never past the ideal yaw, within the rate, ending on
// it exactly, the short way round.
TEST_F(MonsterMoves, TurningReachesTheIdealYawWithoutOvershoot) {
	const struct {
		const char *rate;
		float from, to;
		float ideal;  // normalised
	} cases[] = {
		{ "360", 0, 90, 90 },
		{ "90", 0, -90, -90 },
		{ "360", -90, 89, 89 },     // 179 degrees: the short way, through 0
		{ "360", 10, -180, 180 },   // -180 names 180
	};
	int n = 0;
	for (const auto &c : cases) {
		kaAI *monster = Spawn({ { "turn_rate", c.rate } });
		Tics(1);
		monster->TurnToward(c.from);
		for (int i = 0; i < 200 && !monster->FacingIdeal(); i++) {
			monster->Turn();
		}
		ASSERT_TRUE(monster->FacingIdeal()) << n;
		monster->TurnToward(c.to);
		EXPECT_EQ(monster->IdealYaw(), c.ideal) << n;
		const float rate = std::atof(c.rate);
		float remaining = std::fabs(kaMath::AngleNormalize180(c.ideal - monster->CurrentYaw()));
		int steps = 0;
		while (!monster->FacingIdeal() && steps < 400) {
			monster->Turn();
			const float now = std::fabs(kaMath::AngleNormalize180(c.ideal - monster->CurrentYaw()));
			EXPECT_LE(now, remaining + 1e-3f) << n << " step " << steps;  // no overshoot
			EXPECT_LE(std::fabs(monster->TurnVelocity()), rate * 1.0001f + 1e-3f + remaining / 0.016f) << n;
			remaining = now;
			steps++;
		}
		EXPECT_EQ(monster->CurrentYaw(), c.ideal) << n;
		delete monster;
		n++;
	}

	// a turn rate of 0: no turning, always facing
	kaAI *still = Spawn({ { "turn_rate", "0" } });
	Tics(1);
	const float yaw = still->CurrentYaw();
	EXPECT_TRUE(still->TurnToward(yaw + 90.0f));
	still->Turn();
	EXPECT_EQ(still->CurrentYaw(), yaw);
}

TEST(FastSine, StaysWithinAMillionthOfTheSine) {
	for (int i = -1000; i <= 1000; i++) {
		const float x = float(i) * kaMath::PI / 1000.0f;
		EXPECT_NEAR(FastSine(x), std::sin(double(x)), 1e-6) << x;
	}
	EXPECT_NEAR(FastSine(7.0f * kaMath::PI + 0.5f), std::sin(7.0 * 3.14159265358979 + 0.5), 1e-5);
}

// A sliding monster is moved by its own code only; a walking one takes the
// push.
TEST_F(MonsterMoves, ImpulsesMoveWalkersButNotSliders) {
	const struct {
		moveType_t type;
		bool pushed;
	} cases[] = { { MOVETYPE_SLIDE, false }, { MOVETYPE_STATIC, false }, { MOVETYPE_ANIM, true } };
	for (const auto &c : cases) {
		kaAI *monster = Spawn();
		Tics(1);
		monster->Move().moveType = c.type;
		monster->MonsterPhysics().SetLinearVelocity(vec3_origin);
		const kaVec3 &org = monster->MonsterPhysics().GetOrigin();
		monster->ApplyImpulse(nullptr, 0, org, kaVec3(50000, 0, 0));
		EXPECT_EQ(monster->MonsterPhysics().GetLinearVelocity() != vec3_origin, c.pushed) << c.type;
		delete monster;
	}
}

// The fail-safe with the spawn default radius never fires.
TEST_F(MonsterMoves, TheBlockedFailSafeWithoutARadiusNeverFires) {
	ai_blockedFailSafe.SetBool(true);
	kaAI *monster = Spawn();
	Tics(120);
	EXPECT_FALSE(ScriptBool(monster, "AI_BLOCKED"));
	ai_blockedFailSafe.SetBool(false);
}

// Wander headings in the open room, the monster facing +x: the diagonal
// toward the goal first, then an axis; a goal within the dead band or
// straight behind keeps the old heading, the turnaround being tried last.
TEST_F(MonsterMoves, WanderHeadingsPreferTheGoalButNeverTurnAroundFirst) {
	kaAI *monster = Spawn();
	Tics(1);
	const kaVec3 org = monster->MonsterPhysics().GetOrigin();
	const struct {
		kaVec3 offset;
		float heading;
	} cases[] = {
		{ kaVec3(100, 100, 0), 45 },
		{ kaVec3(-100, -100, 0), 225 },
		{ kaVec3(0, 100, 0), 90 },
		{ kaVec3(5, -5, 0), 0 },     // within the dead band
		{ kaVec3(-100, 0, 0), 0 },   // behind: the turnaround waits
	};
	for (const auto &c : cases) {
		ASSERT_EQ(monster->CurrentYaw(), 0.0f);
		EXPECT_TRUE(monster->NewWanderDir(org + c.offset)) << c.offset.x << " " << c.offset.y;
		EXPECT_EQ(monster->Move().wanderHeading, c.heading) << c.offset.x << " " << c.offset.y;
		EXPECT_GE(monster->Move().nextWanderChange, gameLocal.time + 500);
		EXPECT_LT(monster->Move().nextWanderChange, gameLocal.time + 1000);
	}
}

// A flyer without a command only bobs: with no bob strength it hangs still.
// Told to go straight to a point it gets its fly speed at once and arrives.
TEST_F(MonsterMoves, AFlyerBobsInPlaceAndFliesStraightToAPoint) {
	const struct {
		const char *bob;
		bool moves;
	} cases[] = { { "0", false }, { "50", true } };
	for (const auto &c : cases) {
		kaAI *flyer = Spawn({ { "fly_bob_strength", c.bob } }, nullptr, "0 0 60");
		Tics(1);
		flyer->Move().moveType = MOVETYPE_FLY;
		flyer->MonsterPhysics().SetLinearVelocity(vec3_origin);
		const kaVec3 start = flyer->MonsterPhysics().GetOrigin();
		Tics(30);
		const float moved = (flyer->MonsterPhysics().GetOrigin() - start).Length();
		EXPECT_EQ(moved > 0.01f, c.moves) << c.bob << " " << moved;
		delete flyer;
	}

	kaAI *flyer = Spawn({ { "fly_bob_strength", "0" }, { "fly_speed", "150" } }, nullptr, "-100 0 60");
	Tics(1);
	flyer->Move().moveType = MOVETYPE_FLY;
	const kaVec3 goal(100, 50, 60);
	ASSERT_TRUE(flyer->DirectMoveToPosition(goal));
	kaVec3 dir = goal - flyer->MonsterPhysics().GetOrigin();
	dir.Normalize();
	EXPECT_NEAR((flyer->MonsterPhysics().GetLinearVelocity() - dir * 150.0f).Length(), 0.0f, 0.01f);
	for (int i = 0; i < 200 && !flyer->MoveDone(); i++) {
		Tics(1);
	}
	EXPECT_TRUE(flyer->MoveDone());
	EXPECT_TRUE(flyer->ReachedPos(goal, MOVE_TO_POSITION));
}

// What counts as in the way of a walker heading for +x past a monster
// standing at x 40: not one it steps over, nor one walking its way.
TEST_F(MonsterMoves, AvoidanceIgnoresLowObstaclesAndActorsGoingTheSameWay) {
	LoadOnce();
	AddAAS("aas_room", ROOM_BOX);
	const struct {
		const char *maxs;
		kaVec3 velocity;  // of the standing monster; the walker goes +x at 50
		bool inTheWay;
	} cases[] = {
		{ "10 10 70", kaVec3(0, 0, 0), true },
		{ "10 10 8", kaVec3(0, 0, 0), false },   // below the step height
		{ "10 10 70", kaVec3(50, 0, 0), false },  // going the same way
		{ "10 10 70", kaVec3(-50, 0, 0), true },
		{ "10 10 70", kaVec3(5, 0, 0), true },    // too slow to count as going
	};
	for (const auto &c : cases) {
		kaAI *pillar = Spawn({ { "use_aas", "aas_room" }, { "maxs", c.maxs } }, nullptr, "40 0 0");
		kaAI *walker = Spawn({ { "use_aas", "aas_room" } }, nullptr, "-80 0 0");
		Tics(1);
		pillar->MonsterPhysics().SetLinearVelocity(c.velocity);
		walker->MonsterPhysics().SetLinearVelocity(kaVec3(50, 0, 0));
		const kaVec3 start = walker->MonsterPhysics().GetOrigin();
		const kaVec3 goal(150, 0, start.z);
		obstaclePath_s path;
		const bool found =
			kaAI::FindPathAroundObstacles(&walker->MonsterPhysics(), walker->GetAASObject(), nullptr, start, goal, path);
		EXPECT_TRUE(found) << c.maxs << " " << c.velocity.x;
		EXPECT_EQ(path.firstObstacle == pillar, c.inTheWay) << c.maxs << " " << c.velocity.x;
		EXPECT_EQ(path.seekPos.ToVec2() == goal.ToVec2(), !c.inTheWay) << c.maxs << " " << c.velocity.x;
		EXPECT_EQ(kaAI::ObstacleAvoidanceNodesInUse(), 0);
		delete walker;
		delete pillar;
	}
}

// Outlines are kept from one search to the next and made again for a model
// that moved: searches through a crowd, part of which moves, slows or falls
// between the rounds, half of them for a point next to one of the crowd (to
// be pushed out of it into its neighbours), find the same ways as the same
// searches with every outline made afresh.
TEST_F(MonsterMoves, KeptOutlinesSteerACrowdAsFreshOnesDo) {
	LoadOnce();
	AddAAS("aas_room", ROOM_BOX);
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> u(-1, 1);
	std::vector<kaAI *> crowd;
	for (int i = 0; i < 30; i++) {
		const std::string at = std::to_string(-110 + (i % 6) * 36) + " " + std::to_string(-90 + (i / 6) * 36) + " 0";
		crowd.push_back(Spawn({ { "use_aas", "aas_room" } }, nullptr, at.c_str()));
	}
	Tics(1);
	struct way_s {
		bool found;
		obstaclePath_s path;
	};
	const auto search = [&](kaAI *m, const kaVec3 &goal) {
		way_s way;
		const kaVec3 start = m->MonsterPhysics().GetOrigin();
		way.found = kaAI::FindPathAroundObstacles(&m->MonsterPhysics(), m->GetAASObject(), nullptr, start, goal,
			way.path);
		return way;
	};
	int steered = 0;
	for (int round = 0; round < 12; round++) {
		for (kaAI *m : crowd) {
			if (rng() % 3 == 0) {
				m->MonsterPhysics().SetOrigin(m->MonsterPhysics().GetOrigin() + kaVec3(u(rng) * 3, u(rng) * 3, 0));
			}
			m->MonsterPhysics().SetLinearVelocity(kaVec3(u(rng) * 60, u(rng) * 60, 0));
			m->health = rng() % 10 ? 100 : 0;
		}
		std::vector<kaVec3> goals;
		std::vector<way_s> kept;
		for (size_t i = 0; i < crowd.size(); i++) {
			kaAI *m = crowd[i];
			goals.emplace_back(u(rng) * 200, u(rng) * 200, m->MonsterPhysics().GetOrigin().z);
			if (i % 2) {
				// next to one of two of the crowd: pushed out of it into its neighbours
				goals.back() = crowd[(round * 5 + i % 4) % crowd.size()]->MonsterPhysics().GetOrigin() +
					kaVec3(u(rng) * 10, u(rng) * 10, 0);
			}
			kept.push_back(search(m, goals.back()));
		}
		for (size_t i = 0; i < crowd.size(); i++) {
			kaAI::FreeObstacleAvoidanceNodes();  // every outline made afresh
			const way_s fresh = search(crowd[i], goals[i]);
			const obstaclePath_s &a = kept[i].path;
			const obstaclePath_s &b = fresh.path;
			ASSERT_EQ(kept[i].found, fresh.found) << round << " " << i;
			EXPECT_EQ(a.seekPos, b.seekPos) << round << " " << i;
			EXPECT_EQ(a.firstObstacle, b.firstObstacle) << round << " " << i;
			EXPECT_EQ(a.startPosOutside, b.startPosOutside) << round << " " << i;
			EXPECT_EQ(a.startPosObstacle, b.startPosObstacle) << round << " " << i;
			EXPECT_EQ(a.seekPosOutside, b.seekPosOutside) << round << " " << i;
			EXPECT_EQ(a.seekPosObstacle, b.seekPosObstacle) << round << " " << i;
			steered += a.seekPos.ToVec2() != goals[i].ToVec2();
		}
	}
	// most searches met the crowd
	EXPECT_GT(steered, 180);
	for (kaAI *m : crowd) {
		delete m;
	}
}

// A kept outline (and the height kept with it) is not taken for a model
// changed since it was made: after a search through a pillar, each way of
// changing the pillar's model while it stays listed gives the way a search
// with every outline made afresh finds.
TEST_F(MonsterMoves, AChangedModelDoesNotKeepItsOldOutline) {
	LoadOnce();
	AddAAS("aas_room", ROOM_BOX);
	const kaBounds wide(kaVec3(-30, -40, 0), kaVec3(30, 40, 70));
	const kaBounds thin(kaVec3(-4, -4, 0), kaVec3(4, 4, 70));
	const struct {
		const char *change;
		void (*make)(kaClipModel &model, const kaBounds &wide, const kaBounds &thin);
	} cases[] = {
		{ "moved and linked", [](kaClipModel &m, const kaBounds &, const kaBounds &) {
			 m.Link(gameLocal.clip, m.GetEntity(), m.GetId(), m.GetOrigin() + kaVec3(0, 14, 0), m.GetAxis());
		 } },
		{ "lifted over the head and linked", [](kaClipModel &m, const kaBounds &, const kaBounds &) {
			 m.Link(gameLocal.clip, m.GetEntity(), m.GetId(), m.GetOrigin() + kaVec3(0, 0, 160), m.GetAxis());
		 } },
		{ "turned and linked", [](kaClipModel &m, const kaBounds &, const kaBounds &) {
			 m.Link(gameLocal.clip, m.GetEntity(), m.GetId(), m.GetOrigin(), kaAngles(0, 40, 0).ToMat3());
		 } },
		{ "placed, then linked", [](kaClipModel &m, const kaBounds &, const kaBounds &) {
			 m.SetPosition(m.GetOrigin() + kaVec3(6, -18, 0), m.GetAxis());
			 m.Link(gameLocal.clip);
		 } },
		{ "a wider box", [](kaClipModel &m, const kaBounds &w, const kaBounds &) {
			 kaTraceModel trm;
			 trm.SetupBox(w);
			 m.LoadModel(trm);
		 } },
		{ "a thinner box", [](kaClipModel &m, const kaBounds &, const kaBounds &t) {
			 kaTraceModel trm;
			 trm.SetupBox(t);
			 m.LoadModel(trm);
		 } },
	};
	for (const auto &c : cases) {
		kaAI *pillar = Spawn({ { "use_aas", "aas_room" } }, nullptr, "40 0 0");
		kaAI *walker = Spawn({ { "use_aas", "aas_room" } }, nullptr, "-80 0 0");
		Tics(1);
		pillar->MonsterPhysics().SetLinearVelocity(kaVec3(0, 0, 0));
		const kaVec3 start = walker->MonsterPhysics().GetOrigin();
		const kaVec3 goal(150, 6, start.z);
		const auto search = [&] {
			obstaclePath_s path;
			const bool found = kaAI::FindPathAroundObstacles(&walker->MonsterPhysics(), walker->GetAASObject(),
				nullptr, start, goal, path);
			return std::make_pair(found, path);
		};
		const auto before = search();
		EXPECT_EQ(before.second.firstObstacle, pillar) << c.change;
		c.make(*pillar->MonsterPhysics().GetClipModel(), wide, thin);
		const auto kept = search();
		kaAI::FreeObstacleAvoidanceNodes();  // every outline made afresh
		const auto fresh = search();
		EXPECT_EQ(kept.first, fresh.first) << c.change;
		EXPECT_EQ(kept.second.seekPos, fresh.second.seekPos) << c.change;
		EXPECT_EQ(kept.second.firstObstacle, fresh.second.firstObstacle) << c.change;
		EXPECT_NE(fresh.second.seekPos, before.second.seekPos) << c.change;
		delete walker;
		delete pillar;
	}
}

// The outlines are kept for the box they were grown by: walkers of two sizes
// searching in turn past the same pillar each find the way a search with
// every outline made afresh finds, the first search after a change of size
// included.
TEST_F(MonsterMoves, OutlinesKeptForOneWalkersBoxAreNotTakenForAnother) {
	LoadOnce();
	AddAAS("aas_room", ROOM_BOX);
	kaAI *pillar = Spawn({ { "use_aas", "aas_room" } }, nullptr, "40 0 0");
	// out of the way; each searches from the same start
	kaAI *small = Spawn({ { "use_aas", "aas_room" }, { "mins", "-6 -6 0" }, { "maxs", "6 6 60" } }, nullptr,
		"-80 -150 0");
	kaAI *big = Spawn({ { "use_aas", "aas_room" }, { "mins", "-16 -16 0" }, { "maxs", "16 16 60" } }, nullptr,
		"-80 150 0");
	Tics(1);
	kaAI *const walkers[2] = { small, big };
	const auto search = [&](int w) {
		const kaVec3 start(-80, 0, walkers[w]->MonsterPhysics().GetOrigin().z);
		obstaclePath_s path;
		kaAI::FindPathAroundObstacles(&walkers[w]->MonsterPhysics(), walkers[w]->GetAASObject(), nullptr, start,
			kaVec3(150, 8, start.z), path);
		return path.seekPos;
	};
	kaVec3 fresh[2];
	for (int w = 0; w < 2; w++) {
		kaAI::FreeObstacleAvoidanceNodes();
		fresh[w] = search(w);
	}
	// the two boxes grow the pillar by different widths
	EXPECT_NE(fresh[0], fresh[1]);
	kaAI::FreeObstacleAvoidanceNodes();
	for (int turn = 0; turn < 6; turn++) {
		const int w = turn % 3 == 2 ? 0 : turn % 2;
		EXPECT_EQ(search(w), fresh[w]) << turn;
	}
	delete big;
	delete small;
	delete pillar;
}

// The outlines the push-out grows are kept with the outlines: in a packed
// crowd every one of which moves between the rounds, points inside one of the
// crowd are pushed out through its neighbours to the same spots as with every
// outline made afresh, the first search of a round included.
TEST_F(MonsterMoves, KeptGrownOutlinesPushPointsOutAsFreshOnesDo) {
	LoadOnce();
	AddAAS("aas_room", ROOM_BOX);
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> u(-1, 1);
	std::vector<kaAI *> crowd;
	for (int i = 0; i < 25; i++) {
		const std::string at = std::to_string(-56 + (i % 5) * 28) + " " + std::to_string(-56 + (i / 5) * 28) + " 0";
		crowd.push_back(Spawn({ { "use_aas", "aas_room" } }, nullptr, at.c_str()));
	}
	Tics(1);
	const auto search = [&](kaAI *m, const kaVec3 &goal, obstaclePath_s &path) {
		return kaAI::FindPathAroundObstacles(&m->MonsterPhysics(), m->GetAASObject(), nullptr,
			m->MonsterPhysics().GetOrigin(), goal, path);
	};
	int pushed = 0;
	for (int round = 0; round < 8; round++) {
		for (kaAI *m : crowd) {
			m->MonsterPhysics().SetOrigin(m->MonsterPhysics().GetOrigin() + kaVec3(u(rng) * 4, u(rng) * 4, 0));
			m->MonsterPhysics().SetLinearVelocity(vec3_origin);
		}
		std::vector<kaVec3> goals;
		std::vector<obstaclePath_s> kept(crowd.size());
		std::vector<bool> keptFound;
		for (size_t i = 0; i < crowd.size(); i++) {
			// inside another of the crowd
			goals.push_back(crowd[(i * 7 + round) % crowd.size()]->MonsterPhysics().GetOrigin() +
				kaVec3(u(rng) * 12, u(rng) * 12, 0));
			keptFound.push_back(search(crowd[i], goals.back(), kept[i]));
		}
		for (size_t i = 0; i < crowd.size(); i++) {
			kaAI::FreeObstacleAvoidanceNodes();  // every outline made afresh
			obstaclePath_s fresh;
			ASSERT_EQ(keptFound[i], search(crowd[i], goals[i], fresh)) << round << " " << i;
			EXPECT_EQ(kept[i].seekPosOutside, fresh.seekPosOutside) << round << " " << i;
			EXPECT_EQ(kept[i].seekPosObstacle, fresh.seekPosObstacle) << round << " " << i;
			EXPECT_EQ(kept[i].startPosOutside, fresh.startPosOutside) << round << " " << i;
			EXPECT_EQ(kept[i].seekPos, fresh.seekPos) << round << " " << i;
			pushed += kept[i].seekPosObstacle != nullptr;
		}
	}
	// most goals were pushed out
	EXPECT_GT(pushed, 150);
	for (kaAI *m : crowd) {
		delete m;
	}
}

// A kick pushes the kicked entity away from the monster, a half share up
// and at most a half share aside, even when it is no moveable.
TEST_F(MonsterMoves, AKickPushesAwayAndUp) {
	kaAI *kicker = Spawn();
	kaAI *kicked = Spawn({}, nullptr, "40 0 0");
	Tics(1);
	kicked->MonsterPhysics().SetLinearVelocity(vec3_origin);
	kicker->KickObstacles(kaVec3(1, 0, 0), 10.0f, kicked);
	const kaVec3 &v = kicked->MonsterPhysics().GetLinearVelocity();
	EXPECT_NEAR(v.x, 10.0f, 0.05f);
	EXPECT_NEAR(v.z, 5.0f, 0.05f);
	EXPECT_LE(std::fabs(v.y), 5.0f);
}

// With its projectile the monster finds a launch direction toward a monster
// in the open, from the aim targets that monster offers.
TEST_F(MonsterMoves, AimAtAMonsterInTheOpenFindsALaunchDirection) {
	kaAI *shooter = Spawn({ { "def_projectile", "projectile_test" } });
	kaAI *target = Spawn({}, nullptr, "150 0 0");
	Tics(1);
	const kaVec3 fire = shooter->MonsterPhysics().GetOrigin() + kaVec3(0, 0, 50);
	kaVec3 dir;
	EXPECT_TRUE(shooter->GetAimDir(fire, target, shooter, dir));
	EXPECT_NEAR(dir.Length(), 1.0f, 1e-4f);
	EXPECT_GT(dir.x, 0.9f);
	EXPECT_NEAR(dir.y, 0.0f, 0.01f);
}

// Following an entity into an area without a path keeps the running
// command; following one that stays put keeps the command's start time.
TEST_F(MonsterMoves, FollowingAnEntityWithoutAPathKeepsTheRunningCommand) {
	LoadOnce();
	AddAAS("aas_split", ROOM_BOX,
		{ kaBounds(kaVec3(-240, -240, 0), kaVec3(60, 240, 100)), kaBounds(kaVec3(120, -240, 0), kaVec3(240, 240, 100)) });
	kaAI *walker = Spawn({ { "use_aas", "aas_split" } }, nullptr, "-80 0 0");
	kaAI *near = Spawn({ { "use_aas", "aas_split" } }, nullptr, "0 120 0");
	kaAI *beyond = Spawn({ { "use_aas", "aas_split" } }, nullptr, "180 0 0");
	Tics(2);
	ASSERT_TRUE(walker->MoveToPosition(kaVec3(-80, -150, 0)));
	const kaMoveState before = walker->Move();
	Tics(3);
	EXPECT_FALSE(walker->MoveToEntity(beyond));
	EXPECT_TRUE(ScriptBool(walker, "AI_DEST_UNREACHABLE"));
	EXPECT_EQ(walker->Move().moveCommand, MOVE_TO_POSITION);
	EXPECT_EQ(walker->Move().destination, before.destination);
	EXPECT_EQ(walker->Move().moveStartTime, before.moveStartTime);

	ASSERT_TRUE(walker->MoveToEntity(near));
	EXPECT_FALSE(ScriptBool(walker, "AI_DEST_UNREACHABLE"));
	const int started = walker->Move().moveStartTime;
	EXPECT_EQ(started, gameLocal.time);
	Tics(3);
	ASSERT_TRUE(walker->MoveToEntity(near));
	EXPECT_EQ(walker->Move().moveStartTime, started);
	EXPECT_EQ(walker->Move().goalEntity.GetEntity(), near);
}

}  // namespace
