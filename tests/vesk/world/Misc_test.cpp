// The player's start as a teleporter's destination, at once and in its
// three visual stages, and the path corners' random pick.
#include <string>

#include "WorldFixture.h"
#include "renderer/material/Material.h"
#include "vesk/entities/Camera.h"
#include "vesk/world/Misc.h"

namespace {

// Loads small maps that hold an info_player_start named "dest" or a set of path corners, triggers
// them, and reads the result off the player or the returned corner. The teleport tests note
// gameLocal.time just before the activation and run tics against that mark, so each expected stage
// is tied to milliseconds since the trigger.
class Misc : public WorldTest {};

TEST_F(Misc, AnActivatedStartTeleportsTheLocalPlayerWhoeverActivatedIt) {
	LoadWithPlayer({"\"classname\" \"thing\" \"name\" \"monster\"",
		"\"classname\" \"info_player_start\" \"name\" \"dest\" \"origin\" \"100 50 0\" \"angle\" \"90\""});
	// The activator is a plain entity, yet it is the local player who must end up at the start.
	Activate("dest", Named("monster"));
	EXPECT_EQ(Player()->GetPhysics()->GetOrigin().ToVec2(), kaVec2(100.0f, 50.0f));
}

TEST_F(Misc, AVisualTeleportWaitsItsDelayAndAQuarterSecond) {
	LoadWithPlayer({"\"classname\" \"info_player_start\" \"name\" \"dest\" \"origin\" \"100 50 0\" \"visualFx\" \"1\" "
					"\"teleportDelay\" \"0.5\""});
	kaPlayerStart *dest = static_cast<kaPlayerStart *>(Named("dest"));
	const kaVec2 before = Player()->GetPhysics()->GetOrigin().ToVec2();
	const int start = gameLocal.time;
	Activate("dest", Player());
	EXPECT_EQ(dest->GetTeleportStage(), 1);
	EXPECT_EQ(Player()->influenceLevel, 3);
	// The position is checked before each tic, so it covers the times below 500 ms, which is the
	// teleportDelay of 0.5 seconds.
	while (gameLocal.time < start + 500) {
		EXPECT_EQ(Player()->GetPhysics()->GetOrigin().ToVec2(), before);
		Tics(1);
	}
	EXPECT_EQ(dest->GetTeleportStage(), 2);
	// The second stage lasts the fixed 250 ms: 500 + 250 = 750.
	while (gameLocal.time < start + 750) {
		Tics(1);
	}
	EXPECT_EQ(dest->GetTeleportStage(), 0);
	EXPECT_EQ(Player()->influenceLevel, 0);
	EXPECT_EQ(Player()->GetPhysics()->GetOrigin().ToVec2(), kaVec2(100.0f, 50.0f));

	logged.clear();
	// The stage event gets the start itself as its argument instead of a player, which must log
	// the warning.
	Named("dest")->ProcessEvent(&EV_TeleportStage, Named("dest"));
	EXPECT_NE(logged.find("kaPlayerStart::Event_TeleportStage: entity is not an kaPlayer\n"), std::string::npos);
}

// The visual teleport shows its material over the view while it waits; with
// a camera to watch, the player sees through it for the effect's seconds
// and then leaves at the start.
TEST_F(Misc, AVisualTeleportShowsItsMaterialAndLetsThePlayerWatchACameraFirst) {
	LoadWithPlayer({"\"classname\" \"info_player_start\" \"name\" \"dest\" \"origin\" \"100 50 0\" \"visualFx\" \"1\" "
					"\"teleportDelay\" \"0.5\" \"mtr_teleportFx\" \"textures/teleport\" \"visualEffect\" \"1\" "
					"\"visualView\" \"eye\""});
	kaDict args;
	args.Set("name", "eye");
	args.Set("origin", "-60 40 0");
	kaEntity *eye = gameLocal.SpawnEntityType(kaCameraView::Type, &args);
	ASSERT_NE(eye, nullptr);
	const int start = gameLocal.time;
	Activate("dest", Player());
	ASSERT_NE(Player()->influenceMaterial, nullptr);
	EXPECT_STREQ(Player()->influenceMaterial->GetName(), "textures/teleport");
	while (gameLocal.time < start + 750) {
		Tics(1);
	}
	EXPECT_EQ(Player()->influenceMaterial, nullptr);
	EXPECT_EQ(Player()->privateCamera, eye);
	EXPECT_EQ(Player()->GetPhysics()->GetOrigin().ToVec2(), kaVec2(-60.0f, 40.0f));
	// The watching starts at 750 ms and lasts the visualEffect of 1 second, so it is over at 1750;
	// 1800 leaves some slack.
	while (gameLocal.time < start + 1800) {
		Tics(1);
	}
	EXPECT_EQ(Player()->privateCamera, nullptr);
	// out of the start and pushed along its facing
	EXPECT_GE(Player()->GetPhysics()->GetOrigin().x, 100.0f);
	// Without an "angle" key the start faces along x, so the push may change x but must leave y
	// exact.
	EXPECT_EQ(Player()->GetPhysics()->GetOrigin().y, 50.0f);
}

TEST_F(Misc, ARandomPathSkipsWhatIsNoCornerAndWhatIsGone) {
	ASSERT_EQ(Load({"\"classname\" \"path_corner\" \"name\" \"p\" \"target\" \"thing\" \"target1\" \"gone\" "
					"\"target2\" \"q\"",
				"\"classname\" \"thing\" \"name\" \"thing\"", "\"classname\" \"path_corner\" \"name\" \"gone\"",
				"\"classname\" \"path_corner\" \"name\" \"q\""}),
		"");
	// The removal is an event, so a tic has to run before "gone" has left the game.
	Named("gone")->PostEventMS(&EV_Remove, 0);
	Tics(1);
	// The pick is random, so one right answer could be luck; eight in a row make a wrong candidate
	// likely to show.
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(kaPathCorner::RandomPath(Named("p"), nullptr), Named("q"));
	}
	// The second argument is a corner to leave out; with "q" excluded no candidate remains and the
	// result is null.
	EXPECT_EQ(kaPathCorner::RandomPath(Named("p"), Named("q")), nullptr);
}

}  // namespace
