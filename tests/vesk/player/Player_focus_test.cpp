// The player's focus in the sample game's box room, whose panel shows an
// interactive GUI on its -x side: looked at within reach the panel takes the
// focus and its GUI the crosshair as its mouse; the attack button then is
// the GUI's click, not the weapon's; looked away from, the focus lingers a
// moment and goes. A vehicle in the eye's line takes the focus too, unless
// the attack button is held; held, a character's part is looked at for a GUI
// like any other entity.
#include "framework/services/UserInterface.h"
#include "support/BoxRoomPlayer.h"
#include "support/RecordingGui.h"
#include "vesk/af/AFEntity.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/weapons/Weapon.h"

namespace {

class PlayerFocus : public BoxRoomPlayer {
protected:
	// Stands the player at x, in front of the panel's middle, facing yaw.
	void StandAt(float x, float yaw) {
		player->SetOrigin(kaVec3(x, -192, 1));
		player->SetViewAngles(kaAngles(0, yaw, 0));
	}
	kaEntity *Panel() const { return gameLocal.FindEntity("boxpanel"); }
};

TEST_F(PlayerFocus, ThePanelLookedAtWithinReachTakesTheFocusAndTheClick) {
	kaWeapon *held = Held();
	ASSERT_NE(held, nullptr);
	kaEntity *panel = Panel();
	ASSERT_NE(panel, nullptr);
	kaUserInterface *gui = panel->GetRenderEntity()->guis[0];
	ASSERT_NE(gui, nullptr);
	ASSERT_TRUE(gui->IsInteractive());

	// out of reach: the eye is more than 80 units from the screen
	StandAt(140, 0);
	Tics(2);
	EXPECT_EQ(player->focusGuiEntity, nullptr);

	StandAt(200, 0);
	Tics(2);
	EXPECT_EQ(player->focusGuiEntity, panel);
	EXPECT_EQ(player->focusGui, gui);
	EXPECT_EQ(player->ActiveGui(), gui);
	// the cursor is where the eye's line meets the screen: its middle across
	EXPECT_NEAR(gui->CursorX(), 320.0f, 2.0f);

	// the press goes to the GUI; the weapon does not fire
	const int clip = held->AmmoInClip();
	const int fired = player->projectilesFired;
	Tics(20, BUTTON_ATTACK);
	Tics(2);
	EXPECT_EQ(held->AmmoInClip(), clip);
	EXPECT_EQ(player->projectilesFired, fired);

	// looked away from, the focus stays half a second, then goes
	player->SetViewAngles(kaAngles(0, 180, 0));
	Tics(10);
	EXPECT_EQ(player->focusGuiEntity, panel);
	Tics(30);
	EXPECT_EQ(player->focusGuiEntity, nullptr);
	EXPECT_EQ(player->focusGui, nullptr);
}

// A character's attachment that cannot talk is passed over while the player
// may focus on characters; with the attack held it is looked at for a GUI
// like any other entity.
TEST_F(PlayerFocus, WithTheAttackHeldACharactersPartIsLookedAtForItsGui) {
	ASSERT_NE(Held(), nullptr);
	kaEntity *panel = Panel();
	ASSERT_NE(panel, nullptr);
	kaDict args;
	args.Set("classname", "func_static");
	args.Set("spawnclass", "kaAFAttachment");
	args.Set("model", panel->spawnArgs.GetString("model"));
	args.Set("origin", panel->GetPhysics()->GetOrigin().ToString());
	args.Set("gui", panel->spawnArgs.GetString("gui"));
	kaEntity *part = nullptr;
	gameLocal.SpawnEntityDef(args, &part, false);
	ASSERT_TRUE(part && part->IsType(kaAFAttachment::Type));
	panel->Hide();
	StandAt(200, 0);
	Tics(2, BUTTON_ATTACK);
	EXPECT_EQ(player->focusGuiEntity, part);
	Tics(40);
	EXPECT_EQ(player->focusGuiEntity, nullptr);
}

// A vehicle just ahead takes the focus for 300 ms at a time, and clears the
// other foci; a player holding the attack button focuses on nothing.
TEST_F(PlayerFocus, AVehicleInTheEyesLineTakesTheFocus) {
	ASSERT_NE(Held(), nullptr);
	kaDict args = *gameLocal.FindEntityDefDict("ragdoll_test", false);
	args.Set("spawnclass", "kaAFEntity_Vehicle");
	args.Set("eyesJoint", "head");
	args.Set("steeringWheelJoint", "chest");
	args.Set("origin", (player->GetPhysics()->GetOrigin() + kaVec3(48.0f, 0.0f, 0.0f)).ToString());
	kaEntity *ent = nullptr;
	gameLocal.SpawnEntityDef(args, &ent, false);
	ASSERT_TRUE(ent && ent->IsType(kaAFEntity_Vehicle::Type));
	player->SetViewAngles(kaAngles(0, 180, 0));
	Tics(30);
	ASSERT_EQ(player->focusVehicle, nullptr);

	// looked at with the attack held: no focus
	player->SetViewAngles(kaAngles(30, 0, 0));
	Tics(20, BUTTON_ATTACK);
	EXPECT_EQ(player->focusVehicle, nullptr);
	Tics(20);
	EXPECT_EQ(player->focusVehicle, ent);
	EXPECT_EQ(player->focusGuiEntity, nullptr);
	EXPECT_EQ(player->focusActor, nullptr);
	EXPECT_EQ(player->talkCursor, 0);

	// looked away from, the focus lasts 300 ms (18 tics), then goes
	player->SetViewAngles(kaAngles(0, 180, 0));
	Tics(12);
	EXPECT_EQ(player->focusVehicle, ent);
	Tics(12);
	EXPECT_EQ(player->focusVehicle, nullptr);
}

// A client's prediction finds the focus too, so that its crosshair and the
// panel's cursor follow the eye between snapshots.
TEST_F(PlayerFocus, AClientsPredictionFindsThePanelInFocus) {
	ASSERT_NE(Held(), nullptr);
	StandAt(200, 0);
	gameLocal.isClient = true;
	gameLocal.usercmds[0] = usercmd_t{};
	player->ClientPredictionThink();
	gameLocal.isClient = false;
	EXPECT_EQ(player->focusGuiEntity, Panel());
}

// A network client's click on the GUI in focus reaches the GUI only while
// it predicts GUIs, and the command the GUI answers is left to the server.
TEST_F(PlayerFocus, AClientsClickReachesTheGuiOnlyWhenPredictedAndRunsNoCommand) {
	ASSERT_NE(Held(), nullptr);
	tavro_test::RecordingGui gui("guis/recorded.gui");
	player->focusGui = &gui;
	player->focusGuiEntity = Panel();
	Panel()->spawnArgs.Set("gui_parm1", "5");
	player->health = 90;
	const auto click = [&] {
		gui.answers = {"addhealth"};
		player->prevButtons = 0;
		player->usercmd.buttons = BUTTON_ATTACK;
		const size_t before = gui.events.size();
		player->Weapon_GUI();
		return gui.events.size() - before;
	};
	gameLocal.isClient = true;
	net_clientPredictGUI.SetBool(false);
	EXPECT_EQ(click(), 0u);
	net_clientPredictGUI.SetBool(true);
	EXPECT_EQ(click(), 1u);
	EXPECT_EQ(player->health, 90) << "the client ran no command";
	gameLocal.isClient = false;
	EXPECT_EQ(click(), 1u);
	EXPECT_EQ(player->health, 95) << "the server runs it";
	player->focusGui = nullptr;
	player->focusGuiEntity = nullptr;
}

// A power cell given or taken tells the GUI in focus how many the player now
// carries; other items leave its count alone.
TEST_F(PlayerFocus, APowerCellGivenOrTakenIsCountedOnTheGuiInFocus) {
	ASSERT_NE(Held(), nullptr);
	tavro_test::RecordingGui gui("guis/panel.gui");
	player->focusGui = &gui;
	kaDict cell;
	cell.Set("inv_name", "cell");
	cell.Set("inv_powercell", "1");
	kaDict key;
	key.Set("inv_name", "key");
	const auto count = [&] { return gui.GetStateInt("powercell_count", "-1"); };

	EXPECT_TRUE(player->GiveInventoryItem(&cell));
	EXPECT_EQ(count(), 1);
	EXPECT_TRUE(player->GiveInventoryItem(&cell));
	EXPECT_EQ(count(), 2);
	gui.state.Clear();
	EXPECT_TRUE(player->GiveInventoryItem(&key));
	player->RemoveInventoryItem("key");
	EXPECT_EQ(count(), -1) << "no cell, no count";
	player->RemoveInventoryItem("cell");
	EXPECT_EQ(count(), 1);
	player->focusGui = nullptr;
	player->RemoveInventoryItem("cell");
	EXPECT_EQ(count(), 1) << "no GUI in focus";
	EXPECT_EQ(player->FindInventoryItem("cell"), nullptr);
}

}  // namespace
