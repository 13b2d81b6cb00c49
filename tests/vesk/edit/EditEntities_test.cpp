// The developer's tools in the box room: the drag tool grabs what the view
// meets while the fire button is held and keeps it as the selection, which
// the editing commands delete or save into the map; the edit mode picks an
// entity of its class, once a while; the game's edit interface names,
// changes and lists entities and map entities; the map save commands refuse
// a moveable still moving; view notes cycle through their file.
#include <string>

#include "kalib/Color.h"
#include "kalib/MapFile.h"
#include "kalib/services/CmdSystem.h"
#include "support/BoxRoomPlayer.h"
#include "support/TetraModel.h"
#include "framework/services/GameEdit.h"
#include "vesk/edit/EditEntities.h"
#include "vesk/SysCvar.h"
#include "vesk/entities/Light.h"
#include "vesk/world/Moveable.h"

namespace {

class EditTools : public BoxRoomPlayer {
protected:
	void AddFiles() override {
		Add("def/crate.def", "entityDef crate { \"spawnclass\" \"kaMoveable\" \"clipmodel\" \"models/tetra.ase\" }\n");
		Add("models/tetra.ase", tavro_test::TETRA_ASE);
		Add("viewnotes/maps/testbox/comments.txt",
			"\"view\"\t( 10.00 20.00 1.00 )\t( 1 0 0 0 1 0 0 0 1 )\r\n\"comments\"\t\"first: a\"\r\n\r\n"
			"\"view\"\t( -30.00 40.00 1.00 )\t( 1 0 0 0 1 0 0 0 1 )\r\n\"comments\"\t\"second: b\"\r\n\r\n");
	}
	void TearDown() override {
		g_dragEntity.SetBool(false);
		g_editEntityMode.SetInteger(0);
		BoxRoomPlayer::TearDown();
	}
	std::string Run(const std::string &line) {
		logged.clear();
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, line.c_str());
		return logged;
	}
	// A crate spawned at the point, which falls from there unless held.
	kaEntity *Crate(const char *origin, const char *name = "crate1", bool held = false) {
		kaDict args;
		args.Set("classname", "crate");
		args.Set("nodrop", held ? "1" : "0");
		args.Set("origin", origin);
		args.Set("name", name);
		kaEntity *ent = nullptr;
		gameLocal.SpawnEntityDef(args, &ent);
		return ent;
	}
};

// The fire button held over a crate ahead of the eye drags it and selects
// it; letting go ends the drag and keeps the selection, which
// deleteSelected removes. A grab on the world starts nothing.
TEST_F(EditTools, TheDragToolGrabsAndSelectsWhatTheViewMeets) {
	ASSERT_NE(Held(), nullptr);
	g_dragEntity.SetBool(true);
	Tics(2, BUTTON_ATTACK);
	EXPECT_EQ(player->dragEntity.GetDragged(), nullptr) << "the wall ahead is the world";
	Tics(1);

	const kaVec3 eye = player->GetEyePosition();
	kaEntity *crate = Crate(va("64 0 %f", eye.z - 3.0f), "crate1", true);
	ASSERT_NE(crate, nullptr);
	Tics(3, BUTTON_ATTACK);
	EXPECT_EQ(player->dragEntity.GetDragged(), crate);
	EXPECT_EQ(player->dragEntity.GetSelected(), crate);
	EXPECT_EQ(player->dragEntity.DraggedJoint(), -1);
	Tics(1);
	EXPECT_EQ(player->dragEntity.GetDragged(), nullptr);
	EXPECT_EQ(player->dragEntity.GetSelected(), crate);

	// a ragdoll binding wants a drag in progress
	player->dragEntity.BindSelected();
	EXPECT_FALSE(crate->IsBound());
	Run("deleteSelected");
	EXPECT_EQ(gameLocal.FindEntity("crate1"), nullptr);
	EXPECT_EQ(player->dragEntity.GetSelected(), nullptr);
}

// The lights' mode picks the box room's light along a ray through it and
// flags it; a second click within 300 ms is swallowed without a pick; a
// pick of nothing is the weapon's.
TEST_F(EditTools, TheEditModePicksItsClassOnceAWhile) {
	ASSERT_NE(Held(), nullptr);
	kaEntity *light = gameLocal.FindEntity("boxlight");
	ASSERT_NE(light, nullptr);
	kaEditEntities *edit = gameLocal.editEntities;
	ASSERT_NE(edit, nullptr);
	EXPECT_FALSE(edit->SelectEntity(player->GetEyePosition(), kaVec3(-1, 0, 0), player)) << "the mode is off";

	g_editEntityMode.SetInteger(1);
	edit->DisplayEntities();
	kaVec3 dir = light->GetPhysics()->GetOrigin() - player->GetEyePosition();
	dir.Normalize();
	logged.clear();
	EXPECT_TRUE(edit->SelectEntity(player->GetEyePosition(), dir, player));
	EXPECT_TRUE(light->fl.selected);
	EXPECT_NE(logged.find(va("entity #%d: kaLight 'boxlight'", light->entityNumber)), std::string::npos) << logged;
	kaVec4 color;
	EXPECT_TRUE(edit->EntityIsSelectable(light, &color));
	EXPECT_EQ(color, colorRed);

	logged.clear();
	EXPECT_TRUE(edit->SelectEntity(player->GetEyePosition(), kaVec3(1, 0, 0), player));
	EXPECT_TRUE(light->fl.selected) << "swallowed: the selection stays";
	EXPECT_EQ(logged, "");
	Tics(20);
	EXPECT_FALSE(edit->SelectEntity(player->GetEyePosition(), kaVec3(1, 0, 0), player));

	// a subclass is not of the mode's class
	g_editEntityMode.SetInteger(6);
	edit->DisplayEntities();
	EXPECT_FALSE(edit->EntityIsSelectable(light));
	EXPECT_FALSE(edit->EntityIsSelectable(player));
}

// The edit interface: free names by class, spawn arguments changed and
// removed, the selection listed in spawn order up to a maximum, map
// entities moved from no origin and values listed with their repeats.
TEST_F(EditTools, TheEditInterfaceOnEntitiesAndTheMap) {
	ASSERT_NE(Held(), nullptr);
	EXPECT_STREQ(gameEdit->GetUniqueEntityName("crate"), "crate_0");
	kaEntity *a = Crate("0 64 40", "crate_0");
	kaEntity *b = Crate("0 -64 40", "crate_1");
	EXPECT_STREQ(gameEdit->GetUniqueEntityName("crate"), "crate_2");

	kaDict change;
	change.Set("gloss", "1");
	change.Set("name", "");
	gameEdit->EntityChangeSpawnArgs(a, &change);
	EXPECT_STREQ(a->spawnArgs.GetString("gloss"), "1");
	EXPECT_FALSE(a->spawnArgs.FindKey("name"));

	gameEdit->AddSelectedEntity(b);
	gameEdit->AddSelectedEntity(a);
	kaEntity *selected[4] = {};
	EXPECT_EQ(gameEdit->GetSelectedEntities(selected, 1), 1);
	EXPECT_EQ(selected[0], a) << "in spawn order";
	EXPECT_EQ(gameEdit->GetSelectedEntities(selected, 4), 2);
	gameEdit->ClearEntitySelection();
	EXPECT_EQ(gameEdit->GetSelectedEntities(selected, 4), 0);
	EXPECT_EQ(gameLocal.editEntities->SelectedEntities().Num(), 0);

	kaDict one, two;
	one.Set("classname", "info_note");
	one.Set("name", "note1");
	one.Set("soundgroup", "hum");
	two.Set("classname", "INFO_NOTE");
	two.Set("name", "note2");
	two.Set("soundgroup", "hum");
	gameEdit->MapAddEntity(&one);
	gameEdit->MapAddEntity(&two);
	gameEdit->MapEntityTranslate("note1", kaVec3(1, 2, 3));
	EXPECT_STREQ(gameEdit->MapGetEntityDict("note1")->GetString("origin"), "1 2 3");
	const char *values[8] = {};
	EXPECT_EQ(gameEdit->MapGetUniqueMatchingKeyVals("soundgroup", values, 8), 2);
	EXPECT_STREQ(values[1], "hum");
	EXPECT_EQ(gameEdit->MapGetEntitiesMatchingClassWithString("info_note", "HUM", values, 8), 2);
	EXPECT_EQ(gameEdit->MapGetEntitiesMatchingClassWithString("info_note", "buzz", values, 8), 0);
	gameEdit->MapRemoveEntity("note2");
	EXPECT_EQ(gameEdit->MapGetEntityDict("note2"), nullptr);
}

// saveMoveables writes nothing while a moveable falls and names it; at rest
// every moveable goes into the map, a new one renamed by its definition,
// with its place, and the world's brushes stay in the file.
TEST_F(EditTools, SavingMoveablesWaitsForThemToRest) {
	ASSERT_NE(Held(), nullptr);
	Crate("0 64 40");
	Tics(1);
	EXPECT_NE(Run("saveMoveables saved").find("map not saved because the moveable entity crate1 is not at rest"),
		std::string::npos);
	EXPECT_EQ(services.files.files.count("maps/saved.map"), 0u);
	Tics(300);
	Run("saveMoveables saved");
	ASSERT_EQ(services.files.files.count("maps/saved.map"), 1u);
	const std::string saved = services.files.files["maps/saved.map"].bytes;
	// not in the map before: it takes its definition's first free name
	EXPECT_NE(gameLocal.FindEntity("crate_0"), nullptr);
	EXPECT_NE(saved.find("\"name\" \"crate_0\""), std::string::npos);
	EXPECT_NE(saved.find("\"rotation\""), std::string::npos);
	EXPECT_NE(saved.find("brushDef3"), std::string::npos) << "the world's brushes are kept";

	kaEntity *fresh = Crate("0 -64 40", "newcrate");
	player->dragEntity.SetSelected(fresh);
	Run("saveSelected saved2");
	EXPECT_STREQ(fresh->GetName(), "crate_1");
	EXPECT_NE(services.files.files["maps/saved2.map"].bytes.find("\"name\" \"crate_1\""), std::string::npos);
}

// Each showViewNotes moves the player to the next note and shows its text;
// past the last it hides the comments and starts over.
TEST_F(EditTools, ViewNotesCycleThroughTheMapsFile) {
	ASSERT_NE(Held(), nullptr);
	Run("showViewNotes");
	EXPECT_NEAR(player->GetPhysics()->GetOrigin().x, 10.0f, 0.01f);
	Run("showViewNotes");
	EXPECT_NEAR(player->GetPhysics()->GetOrigin().x, -30.0f, 0.01f);
	Run("showViewNotes");
	EXPECT_NEAR(player->GetPhysics()->GetOrigin().x, -30.0f, 0.01f) << "past the last: no move";
	Run("showViewNotes");
	EXPECT_NEAR(player->GetPhysics()->GetOrigin().x, 10.0f, 0.01f);
	ASSERT_NE(player->hud, nullptr);
	EXPECT_STREQ(player->hud->GetStateString("viewcomments"), "first: a");
	Run("closeViewNotes");
	EXPECT_STREQ(player->hud->GetStateString("viewcomments"), "");
}

}  // namespace
