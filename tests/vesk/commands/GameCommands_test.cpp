// The game's console commands on the box room's player: the toggles and
// their messages, the usage texts of bad argument counts, the guards in
// multiplayer and for a dead player, giving whole classes and timed
// powerups, the entity listing's filter, spawning ahead of the player,
// moving the eye, removing entities by class with a keep list, and script
// lines run on the map's entities, the debug lines' table, and the test
// lights, and the walk from one GUI entity to the next.
#include <string>
#include <vector>

#include "vesk/game/SampleMapFixture.h"
#include "kalib/services/CmdSystem.h"
#include "vesk/af/AFEntity.h"
#include "kalib/BitMsg.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/entities/Light.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"
#include "support/TetraModel.h"
#include "vesk/world/StaticEntity.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/models/Model.h"
#include "renderer/material/Material.h"

namespace {

class GameCommands : public SampleMap {
protected:
	// a moveable with a body of its own, for the removal by class
	void AddFiles() override {
		Add("def/crate.def", "entityDef crate { \"spawnclass\" \"kaMoveable\" \"clipmodel\" \"models/tetra.ase\" }\n");
		Add("models/tetra.ase", tavro_test::TETRA_ASE);
		// the same body whose faces show the entity's GUI
		std::string panel = tavro_test::TETRA_ASE;
		panel.replace(panel.find("test/wall.tga"), 13, "test/panel");
		Add("models/panel.ase", panel);
		Add("materials/panel.mtr", "textures/test/panel\n{\n\tguiSurf entity\n}\n");
	}
	void TearDown() override {
		gameLocal.isMultiplayer = false;
		SampleMap::TearDown();
	}
	kaPlayer *Spawned() {
		LoadBoxRoom();
		game->SpawnPlayer(0);
		Tics(2);
		return static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	}
	// What the command printed.
	std::string Run(const std::string &line) {
		logged.clear();
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, line.c_str());
		return logged;
	}
	int Count(const char *classname) const {
		int n = 0;
		for (kaEntity *ent : gameLocal.entities) {
			n += ent && !kaStr::Cmp(ent->GetEntityDefName(), classname);
		}
		return n;
	}
};

TEST_F(GameCommands, TogglesFlipTheirFlagAndSaySo) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	const struct {
		const char *command;
		const char *on;
		const char *off;
	} cases[] = {
		{"god", "godmode ON\n", "godmode OFF\n"},
		{"notarget", "notarget ON\n", "notarget OFF\n"},
		{"noclip", "noclip ON\n", "noclip OFF\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.command);
		EXPECT_EQ(Run(c.command), c.on);
		EXPECT_EQ(Run(c.command), c.off);
	}
	Run("god");
	Run("notarget");
	Run("noclip");
	EXPECT_TRUE(player->godMode);
	EXPECT_TRUE(player->fl.notarget);
	EXPECT_TRUE(player->noclip);
	// god mode keeps the player's health through a hit
	const int health = player->health;
	Run("damage player1 50");
	EXPECT_EQ(player->health, health);
}

TEST_F(GameCommands, BadArgumentsPrintTheUsageAndChangeNothing) {
	ASSERT_NE(Spawned(), nullptr);
	const int entities = Count("actor_test");
	const struct {
		const char *line;
		const char *printed;
	} cases[] = {
		{"spawn", "usage: spawn classname [key/value pairs]\n"},
		{"spawn actor_test angle", "usage: spawn classname [key/value pairs]\n"},
		{"give", "usage: give <item> [value]\n"},
		{"give nonesuch_thing", "unknown item\n"},
		{"setviewpos 1 2", "usage: setviewpos <x> <y> <z> <yaw>\n"},
		{"teleport", "usage: teleport <name of entity to teleport to>\n"},
		{"teleport nobody", "entity not found\n"},
		{"trigger a b", "usage: trigger <name of entity to trigger>\n"},
		{"damage player1", "usage: damage <name of entity to damage> <damage>\n"},
		{"remove", "usage: remove <name of entity to remove>\n"},
		{"remove nobody", "entity not found\n"},
		{"listSpawnArgs nobody", "entity not found\n"},
		{"setActorState boxlight idle", "entity not an actor\n"},
		{"testDamage", "usage: testDamage <damageDefName> [angle]\n"},
		{"playerModel", "usage: playerModel <modelname>\n"},
		{"collisionModelInfo", "usage: collisionModelInfo <modelNum>\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.line);
		const std::string printed = Run(c.line);
		EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
	}
	EXPECT_EQ(Count("actor_test"), entities);
}

TEST_F(GameCommands, CheatsAreRefusedInMultiplayerAndToTheDead) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	gameLocal.isMultiplayer = true;
	EXPECT_EQ(Run("god"), "Not allowed in multiplayer.\n");
	gameLocal.isMultiplayer = false;
	EXPECT_FALSE(player->godMode);
	Run("kill");
	EXPECT_EQ(Run("noclip"), "You must be alive to use this command.\n");
	EXPECT_FALSE(player->noclip);
}

// The commands the network layer would run, as they reach it.
std::vector<std::string> ranCommands;
void RecordCommand(const kaCmdArgs &args) {
	ranCommands.push_back(args.Args(0, -1));
}

// The kick by name or number is the server's: it tells everyone in chat and
// has the network layer kick the client by its number; the client's name,
// in the chat line, never runs as a command.
TEST_F(GameCommands, GameKickKicksAClientFoundByNameOrNumber) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	ranCommands.clear();
	cmdSystem->AddCommand("kick", RecordCommand, CMD_FL_SYSTEM, "");
	cmdSystem->AddCommand("boom", RecordCommand, CMD_FL_SYSTEM, "");
	EXPECT_EQ(Run("gameKick 0"), "kick can only be used in a multiplayer game\n");
	gameLocal.isMultiplayer = gameLocal.isClient = true;
	EXPECT_EQ(Run("gameKick 0"), "You have no such power. This is a server command\n");
	gameLocal.isClient = false;
	const std::string refused = Run("gameKick nobody");
	EXPECT_NE(refused.find("usage: kick <client nickname> or kick <client index>\n"), std::string::npos) << refused;
	EXPECT_TRUE(ranCommands.empty());
	const struct {
		const char *name, *line;
	} cases[] = {{"x;boom;", "gameKick 0"}, {"Kicked", "gameKick Kicked"}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.line);
		gameLocal.userInfo[0].Set("ui_name", c.name);
		ranCommands.clear();
		gameLocal.mpGame.ClearChatData();
		Run(c.line);
		EXPECT_EQ(gameLocal.mpGame.ChatLine(0), std::string(c.name) + "^0: kicking out client 0 '" + c.name + "^0'\n");
		EXPECT_EQ(ranCommands, std::vector<std::string>{"kick 0"});
	}
	cmdSystem->RemoveCommand("kick");
	cmdSystem->RemoveCommand("boom");
}

// The string test looks the id up with "#str_" put in front when it lacks
// it, the arguments joined, and shows the text as a chat line, its first
// three %s filled with "<nothing>" and nothing else read.
TEST_F(GameCommands, TestIdShowsTheTextOfAnIdAsAChatLine) {
	ASSERT_NE(Spawned(), nullptr);
	commonLocal.LanguageDict().AddKeyVal("#str_1234", "a %s b %s c %s d %s %d 100%%");
	EXPECT_EQ(Run("testid"), "usage: testid <string id>\n");
	for (const char *line : {"testid 1234", "testid #str_ 1234"}) {
		SCOPED_TRACE(line);
		EXPECT_EQ(Run(line), "a <nothing> b <nothing> c <nothing> d %s %d 100%\n");
	}
}

// A client's kill asks the server for it with the one-byte request.
TEST_F(GameCommands, KillOnAClientAsksTheServer) {
	struct Sent : kaGameNetworkNull {
		std::string bytes;
		void ClientSendReliableMessage(const kaBitMsg &msg) override {
			bytes.assign(reinterpret_cast<const char *>(msg.GetData()), size_t(msg.GetSize()));
		}
	} sent;
	kaGameNetwork *before = gameNetwork;
	gameNetwork = &sent;
	gameLocal.isMultiplayer = gameLocal.isClient = true;
	Run("kill");
	gameLocal.isClient = false;
	gameNetwork = before;
	EXPECT_EQ(sent.bytes, std::string(1, '\x09'));
}

TEST_F(GameCommands, GiveFillsWholeClassesAndTimesPowerups) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	kaInventory &inv = player->inventory;
	player->health = 10;
	inv.armor = 0;
	inv.weaponBits = 1;
	Run("give ALL");
	EXPECT_EQ(player->health, inv.maxHealth);
	EXPECT_EQ(inv.armor, inv.maxArmor);
	EXPECT_NE(inv.weaponBits & 2, 0) << "every weapon the player defines";
	EXPECT_EQ(inv.powerupBits, 0) << "all gives no powerup";

	const struct {
		const char *line;
		int powerup;
		int msec;
	} cases[] = {
		{"give invulnerability 5000", 4, 5000},
		{"give envirosuit", 6, 30000},
		{"give berserk 5000", 0, 30000},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.line);
		Run(c.line);
		EXPECT_TRUE(player->PowerUpActive(c.powerup));
		EXPECT_EQ(inv.powerupExpiry[c.powerup], gameLocal.time + c.msec);
	}
}

TEST_F(GameCommands, ListEntitiesFiltersByNameWithoutBlanks) {
	ASSERT_NE(Spawned(), nullptr);
	const std::string all = Run("listEntities");
	EXPECT_NE(all.find("EntityDef"), std::string::npos);
	EXPECT_NE(all.find(std::string(68, '-')), std::string::npos);
	EXPECT_NE(all.find(" boxlight\n"), std::string::npos) << all;
	EXPECT_NE(all.find(" player1\n"), std::string::npos) << all;
	// "box light" joins to boxlight
	const std::string some = Run("listEntities box light");
	EXPECT_NE(some.find(" boxlight\n"), std::string::npos) << some;
	EXPECT_EQ(some.find(" player1\n"), std::string::npos) << some;
	EXPECT_NE(some.find("...1 entities\n"), std::string::npos) << some;
}

TEST_F(GameCommands, SpawnPutsTheEntityAheadFacingThePlayer) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	Run("spawn actor_test name visitor");
	kaEntity *ent = gameLocal.FindEntity("visitor");
	ASSERT_NE(ent, nullptr) << logged;
	const kaVec3 ahead = player->GetPhysics()->GetOrigin() +
		kaAngles(0, player->viewAngles.yaw, 0).ToForward() * 80 + kaVec3(0, 0, 1);
	EXPECT_LT((ent->spawnArgs.GetVector("origin") - ahead).Length(), 0.01f);
	EXPECT_FLOAT_EQ(ent->spawnArgs.GetFloat("angle"), player->viewAngles.yaw + 180);
	// a pair given overrides the computed key
	Run("spawn actor_test name second angle 45");
	ASSERT_NE(gameLocal.FindEntity("second"), nullptr);
	EXPECT_FLOAT_EQ(gameLocal.FindEntity("second")->spawnArgs.GetFloat("angle"), 45);
	const std::string args = Run("listSpawnArgs visitor");
	EXPECT_NE(args.find("\"classname\"  \"actor_test\"\n"), std::string::npos) << args;
	Run("remove visitor");
	EXPECT_EQ(gameLocal.FindEntity("visitor"), nullptr);
}

TEST_F(GameCommands, SetviewposPutsTheEyeAtTheHeightGiven) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	Run("setviewpos 10 20 100 90");
	const kaVec3 origin = player->GetPhysics()->GetOrigin();
	EXPECT_FLOAT_EQ(origin.x, 10);
	EXPECT_FLOAT_EQ(origin.y, 20);
	// a quarter unit below the eye height, and the teleport itself lifts
	// the body a quarter unit off the floor
	EXPECT_FLOAT_EQ(origin.z, 100 - pm_normalviewheight.GetFloat() + 0.5f);
	EXPECT_FLOAT_EQ(player->viewAngles.yaw, 90);
}

TEST_F(GameCommands, KillingByClassSparesTheNamedOnes) {
	ASSERT_NE(Spawned(), nullptr);
	const struct {
		const char *command;
		const char *def;
	} cases[] = {{"killRagdolls", "ragdoll_test"}, {"killMoveables", "crate"}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.command);
		const std::string name = c.def;
		for (int i = 1; i <= 3; i++) {
			Run("spawn " + name + " name " + name + std::to_string(i));
		}
		ASSERT_EQ(Count(c.def), 3) << logged;
		Run(std::string(c.command) + " " + name + "2");
		EXPECT_EQ(Count(c.def), 3) << "removed when the events are serviced";
		Tics(1);
		EXPECT_EQ(Count(c.def), 1);
		EXPECT_NE(gameLocal.FindEntity((name + "2").c_str()), nullptr);
	}
}

// Each line compiles into a function of its own, so the second does not
// clash with the first; a line that does not compile starts nothing.
TEST_F(GameCommands, ScriptLinesRunOnTheMapsEntities) {
	ASSERT_NE(Spawned(), nullptr);
	kaLight *light = static_cast<kaLight *>(gameLocal.FindEntity("boxlight"));
	ASSERT_NE(light, nullptr);
	for (int i = 0; i < 2; i++) {
		SCOPED_TRACE(i);
		light->On();
		ASSERT_GT(light->CurrentLevel(), 0);
		EXPECT_EQ(Run("script testbox_lightOff()"), "");
		Tics(1);
		EXPECT_EQ(light->CurrentLevel(), 0);
	}
	EXPECT_NE(Run("script nonesuch()").find("Error"), std::string::npos) << logged;
}

TEST_F(GameCommands, TestDamageLeavesThePlayerAlive) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	Run("testDamage damage_generic 90");
	EXPECT_EQ(player->health, player->inventory.maxHealth);
	EXPECT_FALSE(player->AI_DEAD);
}

// The table holds 128 lines for the whole run; numbers count the used
// lines in table order, and a freed slot is the next one taken.
TEST_F(GameCommands, DebugLinesFillTheTableAndAreNumberedByUse) {
	ASSERT_NE(Spawned(), nullptr);
	EXPECT_EQ(Run("listLines"), "line num: x1     y1     z1     x2     y2     z2     c  b  a\nno debug lines\n");
	EXPECT_EQ(Run("addline 1 2"), "usage: addline <x y z> <x y z> <color>\n");
	for (int i = 0; i < 128; i++) {
		Run(va("addline %d 0 0 0 0 %d", i, i));
	}
	EXPECT_EQ(Run("addline 0 0 0 1 1 1"), "no free debug lines\n");
	Run("removeline 0");
	// a number longer than its column runs into the next
	Run("addarrow 1.5 -2 3 10000.5 5 6 4");
	Run("blinkline 0");
	const std::string listed = Run("listLines");
	EXPECT_NE(listed.find("line   0: 1.50   -2.00  3.00   10000.505.00   6.00   4  1  1\n"), std::string::npos)
		<< listed;
	EXPECT_NE(listed.find("line   1: 1.00   0.00   0.00   0.00   0.00   1.00   0  0  0\n"), std::string::npos);
	for (int i = 0; i < 125; i++) {
		Run("removeline -5");
	}
	EXPECT_EQ(Run("removeline 3"), "line not found\n");
	EXPECT_EQ(Run("removeline"), "usage: removeline <num>\n");
	for (int i = 0; i < 3; i++) {
		Run("removeline 0");
	}
	EXPECT_NE(Run("listLines").find("no debug lines\n"), std::string::npos);
}

// Test lights take the first free name of their pattern; a pair given
// overrides a computed key; popLight takes the newest light, clearLights
// every one, the map's own too.
TEST_F(GameCommands, TestLightsAreNamedInTurnAndPoppedNewestFirst) {
	ASSERT_NE(Spawned(), nullptr);
	Tics(1);  // the player's first view
	EXPECT_EQ(Run("testPointLight 200 light_radius"), "Created new point light\n");
	EXPECT_EQ(Run("testPointLight 150 origin \"1 2 3\""), "Created new point light\n");
	const kaEntity *first = gameLocal.FindEntity("light_0");
	const kaEntity *second = gameLocal.FindEntity("light_1");
	ASSERT_NE(first, nullptr);
	ASSERT_NE(second, nullptr);
	EXPECT_STREQ(first->spawnArgs.GetString("light"), "200");
	EXPECT_EQ(first->spawnArgs.FindKey("light_radius"), nullptr) << "an unpaired key is ignored";
	EXPECT_STREQ(second->spawnArgs.GetString("origin"), "1 2 3");
	EXPECT_EQ(Run("testLight gobo"), "Created new light\n");
	const kaEntity *projected = gameLocal.FindEntity("spawned_light_0");
	ASSERT_NE(projected, nullptr);
	EXPECT_STREQ(projected->spawnArgs.GetString("texture"), "gobo.tga");
	EXPECT_NE(projected->spawnArgs.FindKey("light_target"), nullptr);

	EXPECT_EQ(Run("popLight").find("Removing light "), 0u) << logged;
	EXPECT_EQ(gameLocal.FindEntity("spawned_light_0"), nullptr);
	EXPECT_NE(gameLocal.FindEntity("light_1"), nullptr);
	EXPECT_EQ(Run("clearLights"), "Clearing all lights.\n");
	EXPECT_EQ(gameLocal.FindEntity("boxlight"), nullptr);
	EXPECT_EQ(Run("popLight"), "No lights to clear.\n");
}

}  // namespace

TEST_F(GameCommands, NextGuiVisitsEachGuiEntityAndStartsOver) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	Run("spawn func_static name panel model models/panel.ase gui guis/cursor.gui origin \"64 0 120\"");
	Run("spawn func_static name blank model models/tetra.ase gui guis/cursor.gui origin \"-64 0 40\"");
	kaEntity *panel = gameLocal.FindEntity("panel");
	ASSERT_NE(panel, nullptr) << logged;
	ASSERT_TRUE(panel->IsType(kaStaticEntity::Type));
	EXPECT_EQ(Run("nextGUI now"), "usage: nextgui\n");

	// the panel is the spawn list's first GUI entity after the map's own
	std::string said;
	for (int i = 0; i < 16 && said.find("\"panel\"") == std::string::npos; i++) {
		said = Run("nextGUI");
	}
	ASSERT_EQ(said, "Teleporting to gui entity \"panel\", gui #0.\n");
	EXPECT_TRUE(player->noclip);
	// 32 units in front of the GUI's face, looking at it; the teleport lifts
	// the body a quarter unit
	const renderEntity_s *render = panel->GetRenderEntity();
	const modelSurface_t *surf = render->hModel->Surface(0);
	const kaVec3 center = render->origin + surf->geometry->bounds.GetCenter() * render->axis;
	const kaVec3 eye = player->GetPhysics()->GetOrigin() + kaVec3(0, 0, player->EyeHeight() - 0.25f);
	EXPECT_NEAR((eye - center).Length(), 32.0f, 0.01f);
	const kaVec3 facing = player->viewAngles.ToForward();
	EXPECT_NEAR(facing * (center - eye), 32.0f, 0.01f);

	// one GUI surface, so the cursor moves on: GUI keys on a model without GUI surfaces
	EXPECT_EQ(Run("nextGUI"), "Entity \"blank\" has gui properties but no gui surfaces.\n"
							   "Entity \"blank\" has gui properties but no gui surfaces!\n");
	EXPECT_EQ(Run("nextGUI"), "No more gui entities. Starting over...\n");
	EXPECT_EQ(gameLocal.lastGUIEnt.GetEntity(), nullptr);
	EXPECT_NE(Run("nextGUI").find("Teleporting to gui entity"), std::string::npos);
}
