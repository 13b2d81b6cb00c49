// What the player's controls and scripts ask of it in the sample game's box
// room: the impulses by number and the quick selection of impulse 42, the
// impulse a command's flag carries, the player's GUI words and Escape, and
// the script's events on weapons, powers, the teleporter's exit and the
// level triggers.
#include <cstring>
#include <string>

#include "kalib/Lexer.h"
#include "support/BoxRoomPlayer.h"
#include "vesk/SysCvar.h"
#include "vesk/script/Program.h"
#include "vesk/weapons/Weapon.h"

namespace {

// Counts the activations it is sent.
class ActivationCounter : public kaEntity {
public:
	KA_GAME_CLASS(ActivationCounter);
	void Event_Activate(kaEntity *) { activations++; }
	static int activations;
};
int ActivationCounter::activations = 0;

KA_GAME_CLASS_DEFINE(ActivationCounter, kaEntity)
	KA_GAME_EVENT(EV_Activate, ActivationCounter::Event_Activate)
KA_GAME_CLASS_END

const char *const CONTROL_DEFS = R"(
entityDef weapon_mornak {
	"weapon_scriptobject" "weapon_test" "model_view" "weapon_test_view" "model_world" "weapon_test_world"
	"joint_attach" "chest" "ammoType" "ammo_test" "ammoRequired" "0" "clipSize" "0"
}
entityDef weapon_cindral_passive {
	"weapon_scriptobject" "weapon_test" "model_view" "weapon_test_view" "model_world" "weapon_test_world"
	"joint_attach" "chest" "ammoType" "ammo_test" "ammoRequired" "0" "clipSize" "0"
}
entityDef counter { "spawnclass" "ActivationCounter" }
entityDef envirosuit_light { "spawnclass" "kaEntity" }
)";

class PlayerControls : public BoxRoomPlayer {
protected:
	void AddFiles() override { Add("def/controls.def", CONTROL_DEFS); }
	// Slot 0 names the fists, slot 4 the Cindral (not owned), slot 5 the
	// Mornak (owned).
	void BeforeRise() override {
		player->spawnArgs.Set("def_weapon0", "weapon_fists");
		player->spawnArgs.Set("def_weapon4", "weapon_cindral_passive");
		player->spawnArgs.Set("def_weapon5", "weapon_mornak");
		player->inventory.weaponBits |= 1 << 5;
	}
	static std::string ReturnedString() {
		return reinterpret_cast<const char *>(GameProgram().returnStringDef->value.bytePtr);
	}
	static float Returned() {
		float value = -1.0f;
		memcpy(&value, GameProgram().returnDef->value.bytePtr, sizeof(value));
		return value;
	}
	// The player's handling of one GUI command; what the next handler would
	// read after it in `next`.
	bool GuiCommand(kaEntity *ent, const char *command, std::string *next = nullptr) {
		// a copy: the command may come from va(), whose buffers the handler reuses
		const std::string text = command;
		kaLexer src(text.c_str(), int(text.size()), "gui");
		const bool handled = player->HandleSingleGuiCommand(ent, &src);
		kaToken token;
		if (next) {
			*next = src.ReadToken(&token) ? token.c_str() : "";
		}
		return handled;
	}
};

// The numbers without a meaning leave the player as it was; the weapon slots
// and the view's centring act.
TEST_F(PlayerControls, ImpulsesActByTheirNumber) {
	ASSERT_NE(Held(), nullptr);
	for (int impulse : {16, 21, 23, 24, 26, 30, 35, 39, 43, 63, 255}) {
		SCOPED_TRACE(impulse);
		const int ideal = player->idealWeapon;
		const float centring = player->viewCentering.GetEndValue();
		player->viewAngles.pitch = 20.0f;
		player->viewCentering.Init(0.0f, 0.0f, 7.0f, 7.0f);
		player->PerformImpulse(impulse);
		EXPECT_EQ(player->idealWeapon, ideal);
		EXPECT_EQ(player->viewCentering.GetStartValue(), 7.0f);
		(void)centring;
	}
	player->PerformImpulse(5);
	EXPECT_EQ(player->idealWeapon, 5);
	player->viewAngles.pitch = 20.0f;
	player->PerformImpulse(18);
	EXPECT_EQ(player->viewCentering.GetStartTime(), float(gameLocal.time));
	EXPECT_EQ(player->viewCentering.GetDuration(), 200.0f);
	EXPECT_EQ(player->viewCentering.GetStartValue(), 20.0f);
	EXPECT_EQ(player->viewCentering.GetEndValue(), 0.0f);
}

// The helmet light's impulse lights nothing: it is for a midnight server's
// flag games, and no game type here plays with flags.
TEST_F(PlayerControls, TheHelmetLightImpulseIsRefusedWithoutAFlagGame) {
	ASSERT_NE(Held(), nullptr);
	gameLocal.isMultiplayer = gameLocal.isServer = true;
	gameLocal.serverInfo.Set("si_midnight", "2");
	player->PerformImpulse(25);
	gameLocal.isMultiplayer = gameLocal.isServer = false;
	gameLocal.serverInfo.Delete("si_midnight");
	EXPECT_EQ(player->helmetLight.GetEntity(), nullptr);
}

// Impulse 42 takes the Mornak while the Cindral is not owned, and pressed
// again with the Mornak in hand goes back to the weapon held before; an
// owned Cindral goes first.
TEST_F(PlayerControls, ImpulseFortyTwoPicksTheMornakAndBack) {
	ASSERT_NE(Held(), nullptr);
	ASSERT_EQ(player->currentWeapon, 1);
	player->PerformImpulse(42);
	EXPECT_EQ(player->idealWeapon, 5);
	player->currentWeapon = 5;
	player->previousWeapon = 1;
	player->PerformImpulse(42);
	EXPECT_EQ(player->idealWeapon, 1);
	player->inventory.weaponBits |= 1 << 4;
	player->PerformImpulse(42);
	EXPECT_EQ(player->idealWeapon, 4);
	// without a flashlight slot impulse 41 does nothing
	player->PerformImpulse(41);
	EXPECT_EQ(player->idealWeapon, 4);
}

// The command's impulse is performed once, on the tic its flag flips.
TEST_F(PlayerControls, TheCommandsFlagCarriesTheImpulseOnce) {
	ASSERT_NE(Held(), nullptr);
	usercmd_t cmds[MAX_CLIENTS] = {};
	cmds[0].impulse = 5;
	cmds[0].flags = 0;
	game->RunFrame(cmds);
	EXPECT_EQ(player->idealWeapon, 1) << "the flag has not changed";
	cmds[0].flags = 1;
	game->RunFrame(cmds);
	EXPECT_EQ(player->idealWeapon, 5);
	player->idealWeapon = 1;
	game->RunFrame(cmds);
	EXPECT_EQ(player->idealWeapon, 1) << "the same flag again";
}

// A wall station gives up to ten points a use and up to full health; the
// words that are not the player's go on to the next handler.
TEST_F(PlayerControls, GuiWordsAreThePlayersOrPassOn) {
	ASSERT_NE(Held(), nullptr);
	kaEntity *station = Spawned<ActivationCounter>("counter");
	ASSERT_NE(station, nullptr);
	struct Case {
		int parm;
		int health;
		int parmAfter;
		int healthAfter;
	} cases[] = {
		{4, 98, 0, 100}, {30, 50, 20, 60}, {30, 100, 30, 100}, {0, 50, 0, 50},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.parm * 1000 + c.health);
		station->spawnArgs.Set("gui_parm1", va("%d", c.parm));
		player->health = c.health;
		EXPECT_TRUE(GuiCommand(station, "addhealth"));
		EXPECT_EQ(station->spawnArgs.GetInt("gui_parm1"), c.parmAfter);
		EXPECT_EQ(player->health, c.healthAfter);
	}
	player->health = 50;
	EXPECT_TRUE(GuiCommand(nullptr, "AddHealth"));
	EXPECT_EQ(player->health, 50);

	std::string next;
	for (const char *word : {"ready", "updatepda", "stoppdaaudio", "playpdaaudio"}) {
		EXPECT_TRUE(GuiCommand(nullptr, va("%s rest", word), &next)) << word;
		EXPECT_EQ(next, "rest") << word;
	}
	for (const char *word : {"close", "playpdavideo", "changefloor"}) {
		EXPECT_FALSE(GuiCommand(nullptr, word, &next)) << word;
		EXPECT_EQ(next, word) << "the next handler sees it";
	}
	EXPECT_FALSE(GuiCommand(nullptr, "", &next));
	EXPECT_FALSE(GuiCommand(nullptr, ";", &next));
	// Escape outside a cinematic and without the PDA is not used
	EXPECT_FALSE(player->HandleESC());
}

TEST_F(PlayerControls, WeaponEventsNameTheSlotsClasses) {
	ASSERT_NE(Held(), nullptr);
	player->ProcessEvent(&EV_Player_GetPreviousWeapon);
	EXPECT_EQ(ReturnedString(), "weapon_fists") << "before any switch: slot 0";
	player->ProcessEvent(&EV_Player_GetCurrentWeapon);
	EXPECT_EQ(ReturnedString(), "weapon_test");

	// an unowned class warns and changes nothing; an owned one is ideal at
	// once even without ammunition
	logged.clear();
	player->ProcessEvent(&EV_Player_SelectWeapon, "weapon_cindral_passive");
	EXPECT_EQ(player->idealWeapon, 1);
	EXPECT_NE(logged.find(va("%s is not carrying weapon 'weapon_cindral_passive'", player->GetName())),
		std::string::npos) << logged;
	player->ProcessEvent(&EV_Player_SelectWeapon, "weapon_mornak");
	EXPECT_EQ(player->idealWeapon, 5);
	player->ProcessEvent(&EV_Player_GetIdealWeapon);
	EXPECT_EQ(ReturnedString(), "weapon_mornak");
	player->ProcessEvent(&EV_Player_WeaponAvailable, "weapon_mornak");
	EXPECT_EQ(Returned(), 1.0f);
	player->ProcessEvent(&EV_Player_WeaponAvailable, "weapon_cindral_passive");
	EXPECT_EQ(Returned(), 0.0f);

	player->ProcessEvent(&EV_Player_DisableWeapon);
	EXPECT_FALSE(player->weaponsEnabled);
	player->ProcessEvent(&EV_Player_EnableWeapon);
	EXPECT_TRUE(player->weaponsEnabled);
}

TEST_F(PlayerControls, PowerEventsSetClearAndAnswer) {
	ASSERT_NE(Held(), nullptr);
	player->ProcessEvent(&EV_Player_SetPowerupTime, 4, 5000);
	player->ProcessEvent(&EV_Player_IsPowerupActive, 4);
	EXPECT_EQ(Returned(), 1.0f);
	player->ProcessEvent(&EV_Player_SetPowerupTime, 4, 0);
	player->ProcessEvent(&EV_Player_IsPowerupActive, 4);
	EXPECT_EQ(Returned(), 0.0f);
	for (int outside : {40, -1, 32}) {
		player->ProcessEvent(&EV_Player_IsPowerupActive, outside);
		EXPECT_EQ(Returned(), 0.0f) << outside;
	}

	// Emberfall ends with the powers it granted; only 1 resets the slow
	// motion at once
	for (int quick : {2, 1}) {
		SCOPED_TRACE(quick);
		gameLocal.quickSlowmoReset = false;
		for (int power : {0, 4, 5}) {
			player->GivePowerUp(power, 10000);
		}
		player->ProcessEvent(&EV_Player_StopEmberfall, quick);
		for (int power : {0, 4, 5}) {
			EXPECT_FALSE(player->PowerUpActive(power)) << power;
		}
		EXPECT_EQ(gameLocal.quickSlowmoReset, quick == 1);
	}
	player->ProcessEvent(&EV_Player_ToggleBloom, 3);
	player->ProcessEvent(&EV_Player_SetBloomParms, 2.0f, 0.5f);
	EXPECT_TRUE(player->bloomOn);
	EXPECT_EQ(player->bloomSpeed, 2.0f);
	EXPECT_EQ(player->bloomIntensity, 0.5f);
}

// A level trigger recorded twice for this map fires twice; one for
// another map does not.
TEST_F(PlayerControls, LevelTriggersOfThisMapFireTheirEntities) {
	ASSERT_NE(Held(), nullptr);
	kaDict args;
	args.Set("classname", "counter");
	args.Set("name", "switch");
	kaEntity *counter = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &counter));
	ASSERT_NE(gameLocal.FindEntity("switch"), nullptr);
	ActivationCounter::activations = 0;
	for (const char *level : {"TestBox", "testbox", "elsewhere"}) {
		kaLevelTriggerInfo &info = player->inventory.levelTriggers.Alloc();
		info.levelName = level;
		info.triggerName = "switch";
	}
	player->ProcessEvent(&EV_Player_LevelTrigger);
	EXPECT_EQ(ActivationCounter::activations, 0) << "posted, 1 ms later";
	Tics(1);
	EXPECT_EQ(ActivationCounter::activations, 2);
	EXPECT_EQ(player->inventory.levelTriggers.Num(), 3);
}

// A player arriving on a map with a trigger carried for it fires that
// trigger's entity.
TEST_F(PlayerControls, ALevelTriggerCarriedHereFiresOnArrival) {
	LoadBoxRoom();
	kaDict args;
	args.Set("classname", "counter");
	args.Set("name", "switch");
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args));
	kaDict &carried = gameLocal.persistentPlayerInfo[0];
	carried.Clear();
	carried.Set("levelTriggers", "1");
	carried.Set("levelTrigger_Level_0", "testbox");
	carried.Set("levelTrigger_Trigger_0", "switch");
	ActivationCounter::activations = 0;
	game->SpawnPlayer(0);
	Tics(3);
	EXPECT_EQ(ActivationCounter::activations, 1);
	carried.Clear();
}

// A fresh life (a respawn) takes off the helmet light and the bloom.
TEST_F(PlayerControls, AFreshLifeHasNoHelmetLightAndNoBloom) {
	ASSERT_NE(Held(), nullptr);
	kaEntity *light = Spawned<ActivationCounter>("counter");
	ASSERT_NE(light, nullptr);
	light->SetName("helmet");
	player->helmetLight = light;
	player->ProcessEvent(&EV_Player_ToggleBloom, 1);
	player->ProcessEvent(&EV_Player_SetBloomParms, 2.0f, 0.5f);
	ASSERT_TRUE(player->bloomOn);
	player->Init();
	EXPECT_EQ(player->helmetLight.GetEntity(), nullptr);
	EXPECT_FALSE(player->bloomOn);
	EXPECT_EQ(player->bloomSpeed, 1.0f);
	EXPECT_EQ(player->bloomIntensity, -0.01f);
	Tics(1);
	EXPECT_EQ(gameLocal.FindEntity("helmet"), nullptr) << "the light is removed";
}

// A fresh life is not forced ready, leads nothing, aims at nobody and does
// not chat; the read-only chat flag is cleared without a word.
TEST_F(PlayerControls, AFreshLifeForgetsTheMatchTheAimAndTheChat) {
	ASSERT_NE(Held(), nullptr);
	player->readyForced = true;
	player->isLeader = true;
	player->aimedClient = player->lastAimedClient = 3;
	player->aimedClientTime = 500;
	player->aimFadeStartTime = 600;
	player->lastSnapshotSequence = 9;
	player->MPAimHighlight = true;
	ui_chat.InternalSetBool(true);
	logged.clear();
	player->Init();
	EXPECT_FALSE(player->readyForced);
	EXPECT_FALSE(player->isLeader);
	EXPECT_EQ(player->aimedClient, -1);
	EXPECT_EQ(player->lastAimedClient, -1);
	EXPECT_EQ(player->aimedClientTime, 0);
	EXPECT_EQ(player->aimFadeStartTime, 0);
	EXPECT_EQ(player->lastSnapshotSequence, 0);
	EXPECT_FALSE(player->MPAimHighlight);
	EXPECT_FALSE(ui_chat.GetBool());
	EXPECT_EQ(logged.find("read only"), std::string::npos) << logged;
}

// On a map started for development the entity "devmap" activates its
// targets for the arriving player.
TEST_F(PlayerControls, TheDevmapEntityActivatesItsTargetsOnADevelopmentMap) {
	LoadBoxRoom();
	for (const char *name : {"switch", "devmap"}) {
		kaDict args;
		args.Set("classname", "counter");
		args.Set("name", name);
		if (name[0] == 'd') {
			args.Set("target", "switch");
		}
		ASSERT_TRUE(gameLocal.SpawnEntityDef(args));
	}
	gameLocal.FindEntity("devmap")->FindTargets();
	gameLocal.serverInfo.Set("devmap", "1");
	ActivationCounter::activations = 0;
	game->SpawnPlayer(0);
	gameLocal.serverInfo.Delete("devmap");
	EXPECT_EQ(ActivationCounter::activations, 1);
}

// Without a teleport in progress the exit changes nothing.
TEST_F(PlayerControls, TheTeleportersExitNeedsATeleport) {
	ASSERT_NE(Held(), nullptr);
	const kaVec3 origin = player->GetPhysics()->GetOrigin();
	logged.clear();
	player->ProcessEvent(&EV_Player_ExitTeleporter);
	EXPECT_EQ(player->GetPhysics()->GetOrigin(), origin);

	// with one it lets the player out at the exit, pushed along its facing
	kaEntity *exit = Spawned<ActivationCounter>("counter");
	ASSERT_NE(exit, nullptr);
	exit->SetOrigin(kaVec3(100, 50, 0));
	exit->SetAxis(kaAngles(0, 90, 0).ToMat3());
	exit->spawnArgs.Set("push", "200");
	player->teleportEntity = exit;
	player->ProcessEvent(&EV_Player_ExitTeleporter);
	EXPECT_EQ(player->GetPhysics()->GetOrigin(), kaVec3(100, 50, 0.25f));
	EXPECT_NEAR(player->viewAngles.yaw, 90.0f, 1e-3f);
	EXPECT_NEAR(player->playerPhysics.GetLinearVelocity().y, 200.0f, 1e-3f);
	EXPECT_EQ(player->teleportEntity.GetEntity(), nullptr);
}

}  // namespace
