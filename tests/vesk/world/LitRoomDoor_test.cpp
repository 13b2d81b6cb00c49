// The sample game's lit room with its door locked: the player walking into
// it stays short of it and the door's portal keeps the side room's area out
// of view; unlocked and opened, the portal joins the rooms and the player
// walks through.
#include "framework/services/RenderWorld.h"
#include "vesk/game/SampleMapFixture.h"
#include "vesk/gamesys/Event.h"
#include "vesk/world/Mover.h"

namespace {

class LitRoomDoor : public SampleMap {
protected:
	void LoadLitRoom() {
		ASSERT_TRUE(world->InitFromMap("maps/testroom"));
		game->InitFromNewMap("maps/testroom.map", world, nullptr, false, false, 0);
		while (game->InitFromNewMapPump()) {
		}
		game->SpawnPlayer(0);
	}
	void Tics(int n, int forward = 0) {
		usercmd_t cmds[MAX_CLIENTS] = {};
		cmds[0].forwardmove = int8_t(forward);
		for (int i = 0; i < n; i++) {
			game->RunFrame(cmds);
		}
	}
	static float PlayerX() { return gameLocal.GetLocalPlayer()->GetPhysics()->GetOrigin().x; }
	static kaDoor *Door() { return static_cast<kaDoor *>(gameLocal.FindEntity("door")); }
	bool RoomsJoined() const { return world->AreasAreConnected(0, 1, PORTAL_BLOCKS_VIEW); }
};

TEST_F(LitRoomDoor, ALockedDoorStopsThePlayerAndItsPortalKeepsTheSideRoomOutOfView) {
	LoadLitRoom();
	ASSERT_NE(Door(), nullptr);
	Door()->ProcessEvent(kaEventDef::FindEvent("lock"), 1);
	Tics(10);
	EXPECT_FALSE(RoomsJoined()) << "the shut door closes its portal";

	// the door's face is at x 260; the player's box reaches 16 units ahead of it
	Tics(300, 127);
	EXPECT_EQ(Door()->GetMoverState(), BIN_POS1);
	EXPECT_GT(PlayerX(), 200.0f) << "the player walked up to the door";
	EXPECT_LE(PlayerX(), 244.0f) << "and no further";
	EXPECT_FALSE(RoomsJoined());

	Door()->ProcessEvent(&EV_Activate, gameLocal.GetLocalPlayer());
	EXPECT_EQ(Door()->IsLocked(), 0);
	EXPECT_TRUE(RoomsJoined()) << "the opening door opens its portal";
	Tics(120, 127);
	EXPECT_GT(PlayerX(), 272.0f) << "through the opening";
}

}  // namespace
