// The navigation's debug display over the lit room's own navigation file,
// run by the game's frame: the hall's lower half (area 6, where the player
// starts), the doorway (area 7) and the side room (area 1). The render world
// keeps what is drawn into it.
#include <string>

#include "kalib/Color.h"
#include "support/DebugDrawWorld.h"
#include "vesk/ai/AICVars.h"
#include "vesk/ai/AAS_local.h"
#include "vesk/game/SampleMapFixture.h"
#include "framework/ContentsFlags.h"
#include "vesk/player/Player.h"
#include "vesk/world/StaticEntity.h"

namespace {

const int HALL = 6, DOORWAY = 7, SIDE_ROOM = 1, NUM_AREAS = 11;

using DrawnWorld = DebugDrawWorld;

class AASDebug : public SampleMap {
protected:
	void SetUp() override {
		SampleMap::SetUp();
		if (skipped) {
			return;
		}
		tr.FreeRenderWorld(world);
		world = drawn = new DrawnWorld;
		tr.renderWorlds.Append(world);
		ASSERT_TRUE(world->InitFromMap("maps/testroom"));
		game->InitFromNewMap("maps/testroom.map", world, nullptr, false, false, 0);
		while (game->InitFromNewMapPump()) {
		}
		game->SpawnPlayer(0);
		Tics(2);
		aas = static_cast<kaAASLocal *>(gameLocal.GetAAS(0));
		ASSERT_NE(aas, nullptr);
		ASSERT_EQ(aas->file->GetNumAreas(), NUM_AREAS);
	}
	void TearDown() override {
		for (kaCVar *var : {&aas_showAreas, &aas_showPath, &aas_showFlyPath, &aas_showWallEdges, &aas_showHideArea,
				 &aas_pullPlayer, &aas_randomPullPlayer, &aas_goalArea, &aas_showPushIntoArea, &aas_test,
				 &ai_showObstacleAvoidance}) {
			var->SetInteger(0);
		}
		SampleMap::TearDown();
	}
	// One frame of the game; what it drew.
	void Frame() {
		drawn->Clear();
		Tics(1);
	}
	static kaPlayer *Player() { return static_cast<kaPlayer *>(gameLocal.GetLocalPlayer()); }
	static kaVec3 PlayerOrigin() { return Player()->GetPhysics()->GetOrigin(); }

	DrawnWorld *drawn = nullptr;
	kaAASLocal *aas = nullptr;
};

TEST_F(AASDebug, NothingIsDrawnWithEveryVariableOffOrNamingNoArea) {
	Frame();
	EXPECT_EQ(drawn->Drawn(), 0u);
	for (int area : {0, NUM_AREAS, -1, 1000}) {
		aas_showPath.SetInteger(area);
		aas_showFlyPath.SetInteger(area);
		aas_showHideArea.SetInteger(area);
		aas_pullPlayer.SetInteger(area);
		Frame();
		EXPECT_EQ(drawn->Drawn(), 0u) << area;
	}
	// a number that names no loaded set tests nothing
	aas_showAreas.SetBool(true);
	aas_test.SetInteger(5);
	Frame();
	EXPECT_EQ(drawn->Drawn(), 0u);
}

TEST_F(AASDebug, TheAreaUnderThePlayerIsDescribedOnceWhileItStaysThere) {
	aas_showAreas.SetBool(true);
	const size_t before = logged.size();
	Frame();
	const std::string first = logged.substr(before);
	EXPECT_NE(first.find("area 6: AREA_REACHABLE_WALK \n"), std::string::npos) << first;
	// its faces' edges in red, its six links out (the pool's areas among
	// them) in cyan, size 2
	EXPECT_GT(drawn->lines.size() + drawn->Arrows(colorRed), 0u);
	EXPECT_EQ(drawn->Arrows(colorCyan), 6);
	const size_t after = logged.size();
	Frame();
	Frame();
	EXPECT_EQ(logged.substr(after).find("area "), std::string::npos) << "standing still prints nothing new";
	EXPECT_EQ(drawn->Arrows(colorCyan), 6) << "but draws every frame";

	// with a goal: the travel time and the first link's destination
	aas_goalArea.SetInteger(SIDE_ROOM);
	const size_t withGoal = logged.size();
	Frame();
	EXPECT_NE(logged.substr(withGoal).find(" to area    7"), std::string::npos) << logged.substr(withGoal);
}

TEST_F(AASDebug, AWalkPathToTheSideRoomRunsThroughTheDoorway) {
	aas_showPath.SetInteger(SIDE_ROOM);
	Frame();
	// a green arrow to each link's start, the link in cyan, and the path's
	// next point in blue
	EXPECT_EQ(drawn->Arrows(colorGreen), 2);
	EXPECT_EQ(drawn->Arrows(colorCyan), 2);
	ASSERT_EQ(drawn->Arrows(colorBlue), 1);
	const DrawnWorld::line_t &first = drawn->arrows.front();
	EXPECT_EQ(first.color, colorGreen);
	EXPECT_EQ(first.end, kaVec3(232, -64, 0)) << "the link from the hall into the doorway";
	EXPECT_EQ(first.size, 2);

	// no fly links in a walking map: the route stops at once, no fly path
	aas_showPath.SetInteger(0);
	aas_showFlyPath.SetInteger(SIDE_ROOM);
	Frame();
	EXPECT_EQ(drawn->Arrows(colorPurple), 0);
}

TEST_F(AASDebug, PullingThePlayerSteersItToTheAreaAndStopsThere) {
	// its own area's centre is within reach: no pull
	aas_pullPlayer.SetInteger(HALL);
	const kaVec3 hallCenter = aas->AreaCenter(HALL);
	Player()->GetPhysics()->SetOrigin(hallCenter + kaVec3(0, 0, 1));
	Frame();
	const kaVec3 resting = PlayerOrigin();
	Frame();
	EXPECT_LT((PlayerOrigin() - resting).Length(), 1.0f);

	// toward the doorway from the hall's corner: the player turns and walks
	// there, and the pull ends within reach of the area's centre
	Player()->GetPhysics()->SetOrigin(kaVec3(-192, -200, 1));
	aas_pullPlayer.SetInteger(DOORWAY);
	const kaVec3 doorway = aas->AreaCenter(DOORWAY);
	Frame();
	EXPECT_GT(Player()->GetDeltaViewAngles().yaw, 1.0f) << "turned left, toward the doorway";
	EXPECT_NEAR(Player()->GetPhysics()->GetLinearVelocity().ToVec2().Length(), 100.0f, 0.01f);
	int tics = 0;
	for (; tics < 600 && (doorway - PlayerOrigin()).ToVec2().Length() > 40.0f; tics++) {
		Tics(1);
	}
	EXPECT_LT(tics, 600) << "never got there";
	Tics(60);
	const kaVec3 arrived = PlayerOrigin();
	Tics(10);
	EXPECT_LT((PlayerOrigin() - arrived).Length(), 1.0f) << "no pull once there";
}

TEST_F(AASDebug, ARandomPullPicksAReachableAreaWhenThereIsNoPullToFollow) {
	aas_randomPullPlayer.SetBool(true);
	for (int unset : {0, -3, NUM_AREAS}) {
		aas_pullPlayer.SetInteger(unset);
		Frame();
		const int picked = aas_pullPlayer.GetInteger();
		ASSERT_GT(picked, 0) << unset;
		ASSERT_LT(picked, NUM_AREAS) << unset;
		EXPECT_NE(aas->AreaFlags(picked) & (AREA_REACHABLE_WALK | AREA_REACHABLE_FLY), 0) << picked;
	}
	// a pull that goes on keeps its area
	Player()->GetPhysics()->SetOrigin(kaVec3(-192, -200, 1));
	aas_pullPlayer.SetInteger(SIDE_ROOM);
	Frame();
	EXPECT_EQ(aas_pullPlayer.GetInteger(), SIDE_ROOM);
	EXPECT_NEAR(Player()->GetPhysics()->GetLinearVelocity().ToVec2().Length(), 100.0f, 0.01f);
}

TEST_F(AASDebug, WallEdgesHideAreasAndThePushedPointAreDrawn) {
	aas_showWallEdges.SetBool(true);
	Frame();
	EXPECT_GT(drawn->lines.size(), 0u);
	EXPECT_EQ(drawn->lines.size(), drawn->texts.size()) << "each edge with its number";
	for (const DrawnWorld::line_t &line : drawn->lines) {
		EXPECT_EQ(line.color, colorRed);
		EXPECT_EQ(line.start.z, 0.0f) << "on the floor";
	}

	aas_showWallEdges.SetBool(false);
	aas_showPushIntoArea.SetBool(true);
	Frame();
	ASSERT_EQ(drawn->Arrows(colorGreen), 1);
	EXPECT_EQ(drawn->arrows[0].start, PlayerOrigin());

	// hiding from the side room: the yellow cone at its centre, 18 ring
	// lines and 18 to the tip
	aas_showPushIntoArea.SetBool(false);
	aas_showHideArea.SetInteger(SIDE_ROOM);
	Frame();
	int yellow = 0;
	for (const DrawnWorld::line_t &line : drawn->lines) {
		yellow += line.color == colorYellow;
	}
	EXPECT_EQ(yellow, 36);
}

// The obstacle search at the player: a path around what stands ahead of
// it, drawn as it is sought.
TEST_F(AASDebug, TheObstacleSearchAtThePlayerDrawsWhatStandsAhead) {
	kaDict args;
	args.Set("origin", (PlayerOrigin() + Player()->viewAxis[0] * 100.0f).ToString());
	args.Set("mins", "-16 -16 0");
	args.Set("maxs", "16 16 64");
	kaEntity *block = gameLocal.SpawnEntityType(kaStaticEntity::Type, &args);
	ASSERT_NE(block, nullptr);
	block->GetPhysics()->SetContents(CONTENTS_SOLID);
	ai_showObstacleAvoidance.SetInteger(1);
	Frame();
	EXPECT_EQ(drawn->Drawn(), 0u) << "only the test at the player draws here";
	ai_showObstacleAvoidance.SetInteger(2);
	Frame();
	EXPECT_GT(drawn->Drawn(), 0u);
}

}  // namespace
