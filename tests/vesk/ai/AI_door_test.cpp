// A monster routing through the lit room's door, on a hand-built navigation
// set and on the one compiled from the room: shut and locked, the door
// closes the doorway's navigation area and the side room is out of reach;
// opened, the route is there again and the monster walks it.
#include "MonsterFixture.h"
#include "vesk/gamesys/Event.h"
#include "vesk/world/Mover.h"

namespace {

class MonsterAtDoor : public MonsterInBox {
protected:
	void LoadLitRoom() {
		ASSERT_TRUE(world->InitFromMap("maps/testroom"));
		game->InitFromNewMap("maps/testroom.map", world, nullptr, false, false, 0);
		while (game->InitFromNewMapPump()) {
		}
	}
	// The hall and the side room as two clusters, joined by the doorway's
	// area as their portal, for figures within the box.
	void AddRoomAAS(const kaBounds &box) {
		AASBuilder b;
		b.settings.boundingBoxes[0] = box;
		b.settings.numBoundingBoxes = 1;
		const int hall = b.AddArea(kaBounds(kaVec3(-240, -240, 0), kaVec3(240, 240, 100)));
		const int doorway = b.AddArea(kaBounds(kaVec3(240, -104, 0), kaVec3(290, -24, 100)));
		const int side = b.AddArea(kaBounds(kaVec3(290, -176, 0), kaVec3(770, 176, 100)));
		b.SetCluster(side, 2);
		b.MakePortal(doorway, 1, 2);
		const kaVec3 intoDoorway(240, -64, 0), intoSide(290, -64, 0);
		b.AddReach(hall, doorway, TRAVEL_WALK, intoDoorway, intoDoorway, 10);
		b.AddReach(doorway, hall, TRAVEL_WALK, intoDoorway, intoDoorway, 10);
		b.AddReach(doorway, side, TRAVEL_WALK, intoSide, intoSide, 10);
		b.AddReach(side, doorway, TRAVEL_WALK, intoSide, intoSide, 10);
		InstallAAS("aas_rooms", b);
	}
	static kaDoor *Door() { return static_cast<kaDoor *>(gameLocal.FindEntity("door")); }
	void ExpectTheRouteFollowsTheDoor(const char *aasName);
};

// Shut and locked, the door closes the doorway's area for a walker on the
// navigation set; opened, the walker routes and walks into the side room.
void MonsterAtDoor::ExpectTheRouteFollowsTheDoor(const char *aasName) {
	ASSERT_NE(Door(), nullptr);
	Door()->ProcessEvent(kaEventDef::FindEvent("lock"), 1);
	kaAI *walker = Spawn({ { "use_aas", aasName } }, nullptr, "-128 -64 1");
	ASSERT_NE(walker->GetAASObject(), nullptr) << aasName;
	Tics(10);
	ASSERT_EQ(Door()->GetMoverState(), BIN_POS1);

	// the side room, straight ahead through the opening
	const kaVec3 goal(400, -64, 1);
	EXPECT_FALSE(walker->MoveToPosition(goal));
	EXPECT_TRUE(ScriptBool(walker, "AI_DEST_UNREACHABLE"));
	EXPECT_EQ(walker->Move().moveStatus, MOVE_STATUS_DEST_UNREACHABLE);
	EXPECT_EQ(walker->TravelDistance(walker->MonsterPhysics().GetOrigin(), goal), -1.0f);
	// the hall itself is still open to it
	EXPECT_TRUE(walker->MoveToPosition(kaVec3(0, -64, 1)));

	Door()->ProcessEvent(kaEventDef::FindEvent("lock"), 0);
	Door()->ProcessEvent(&EV_Activate, walker);
	Tics(2);
	EXPECT_TRUE(walker->MoveToPosition(goal));
	EXPECT_FALSE(ScriptBool(walker, "AI_DEST_UNREACHABLE"));
	EXPECT_EQ(walker->Move().moveStatus, MOVE_STATUS_MOVING);
	EXPECT_GT(walker->TravelDistance(walker->MonsterPhysics().GetOrigin(), goal), 0.0f);

	// and it walks through the opening into the side room
	walker->ProcessEvent(&AI_PlayCycle, int(ANIMCHANNEL_LEGS), "walk");
	for (int i = 0; i < 1200 && !walker->MoveDone(); i++) {
		Tics(1);
	}
	EXPECT_EQ(walker->Move().moveStatus, MOVE_STATUS_DONE);
	EXPECT_GT(walker->MonsterPhysics().GetOrigin().x, 300.0f);
}

TEST_F(MonsterAtDoor, ARouteThroughAShutLockedDoorFailsAndOpensWithTheDoor) {
	LoadLitRoom();
	AddRoomAAS(kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 72)));
	ExpectTheRouteFollowsTheDoor("aas_rooms");
}

// The same on the navigation file the content build compiled from the
// room: its doorway's area portal makes the hall and the side room two
// clusters with the doorway between (the top of the hall's video screen,
// reached from nowhere, is a third).
TEST_F(MonsterAtDoor, TheCompiledNavigationClosesWithTheDoorToo) {
	LoadLitRoom();
	const kaAAS *compiled = gameLocal.GetAAS("aas48");
	ASSERT_NE(compiled, nullptr);
	const kaAASFile *file = static_cast<const kaAASLocal *>(compiled)->file;
	ASSERT_NE(file, nullptr);
	EXPECT_EQ(file->clusters.Num(), 4) << "the null cluster, the two rooms and the top of the video screen";
	ASSERT_EQ(file->portals.Num(), 2) << "the null portal and the doorway";
	const aasPortal_s &portal = file->GetPortal(1);
	const aasArea_s &doorway = file->GetArea(portal.areaNum);
	EXPECT_TRUE(doorway.contents & AREACONTENTS_CLUSTERPORTAL);
	ExpectTheRouteFollowsTheDoor("aas48");
}

}  // namespace
