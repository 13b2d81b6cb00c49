// The weapon in the sample game's box room: the player spawns holding the
// test weapon, which rises and comes to rest ready, and takes it up again on
// the next map; loading a definition takes the clip from the inventory; the
// named lights; the view model's GUI; definitions and script objects that
// lack what the weapon needs stop the load with their messages; the frame's
// run of the script and its bounded hand-overs; lowering and raising the
// view model; the animation and ammunition events; the owner's death; and a
// save of the room restored runs on to the very bytes the game would have.
#include <cstring>
#include <string>

#include "kalib/services/File.h"
#include "support/BoxRoomPlayer.h"
#include "support/NullUserInterface.h"
#include "vesk/weapons/Weapon.h"
#include "vesk/weapons/WeaponCVars.h"

namespace {

// Probe weapons: one whose states the tests enter by hand, and script
// objects each lacking one thing a weapon needs.
const char *const PROBE_SCRIPT = R"(
object weapon_probe {
	boolean WEAPON_ATTACK; boolean WEAPON_RELOAD; boolean WEAPON_NETRELOAD; boolean WEAPON_NETENDRELOAD;
	boolean WEAPON_NETFIRING; boolean WEAPON_RAISEWEAPON; boolean WEAPON_LOWERWEAPON;
	float runs; float blend; float done;
	void init(); void UpdateSkin(); void A(); void B(); void Play(); void PlayMissing(); void Check();
	void OwnerDied(); void Light(); void Unlight(); void Ready();
};
void weapon_probe::init() {}
void weapon_probe::UpdateSkin() {}
void weapon_probe::A() { runs = runs + 1; weaponState("B", 0); }
void weapon_probe::B() { runs = runs + 1; weaponState("A", 0); }
void weapon_probe::Play() { playAnim(0, "reload"); while (1) { waitFrame(); } }
void weapon_probe::PlayMissing() { playAnim(0, "nope"); while (1) { waitFrame(); } }
void weapon_probe::Check() { done = animDone(0, blend); while (1) { waitFrame(); } }
void weapon_probe::OwnerDied() { runs = -1; }
void weapon_probe::Light() { startWeaponLight("glow"); startWeaponParticle("puff"); while (1) { waitFrame(); } }
void weapon_probe::Unlight() { stopWeaponLight("glow"); while (1) { waitFrame(); } }
void weapon_probe::Ready() { weaponReady(); while (1) { waitFrame(); } }

object weapon_nonet {
	boolean WEAPON_ATTACK; boolean WEAPON_RELOAD; boolean WEAPON_NETRELOAD; boolean WEAPON_NETENDRELOAD;
	boolean WEAPON_RAISEWEAPON; boolean WEAPON_LOWERWEAPON;
	void init(); void UpdateSkin();
};
void weapon_nonet::init() {}
void weapon_nonet::UpdateSkin() {}

object weapon_noreload {
	boolean WEAPON_ATTACK; boolean WEAPON_NETRELOAD; boolean WEAPON_NETENDRELOAD; boolean WEAPON_NETFIRING;
	boolean WEAPON_RAISEWEAPON; boolean WEAPON_LOWERWEAPON;
	void init();
};
void weapon_noreload::init() {}

object weapon_noinit {
	boolean WEAPON_ATTACK; boolean WEAPON_RELOAD; boolean WEAPON_NETRELOAD; boolean WEAPON_NETENDRELOAD;
	boolean WEAPON_NETFIRING; boolean WEAPON_RAISEWEAPON; boolean WEAPON_LOWERWEAPON;
	void UpdateSkin();
};
void weapon_noinit::UpdateSkin() {}
)";

const char *const PROBE_DEFS = R"(
entityDef weapon_probe {
	"weapon_scriptobject" "weapon_probe" "model_view" "weapon_test_view" "model_world" "weapon_test_world"
	"joint_attach" "chest" "ammoType" "ammo_test" "ammoRequired" "1" "clipSize" "8"
}
entityDef weapon_probe_free {
	"weapon_scriptobject" "weapon_probe" "ammoType" "ammo_test" "ammoRequired" "0" "clipSize" "8" "zoomFov" "40"
}
entityDef weapon_probe_noclip { "weapon_scriptobject" "weapon_probe" "ammoType" "ammo_test" "ammoRequired" "1" }
entityDef weapon_bare { "model_view" "weapon_test_view" }
entityDef weapon_unknown_object { "weapon_scriptobject" "weapon_nothing" }
entityDef weapon_nofield { "weapon_scriptobject" "weapon_noreload" }
entityDef weapon_noinit { "weapon_scriptobject" "weapon_noinit" }
entityDef weapon_nonet { "weapon_scriptobject" "weapon_nonet" }
entityDef weapon_badmelee { "weapon_scriptobject" "weapon_probe" "def_melee" "melee_gone" }
entityDef weapon_badprojectile {
	"weapon_scriptobject" "weapon_probe" "def_projectile" "projectile_light" "def_ejectBrass" "brass_gone"
}
entityDef projectile_light { "spawnclass" "kaLight" }
entityDef weapon_missing {
	"inherit" "weapon_test" "model_view" "models/gone_view" "model_world" "models/gone_world"
	"snd_hum" "weapon/gone_hum" "snd_fire" "weapon/gone_fire" "snd_raise" "weapon/gone_raise"
	"smoke_muzzle" "gone_smoke" "smoke_strike" "gone_strike" "def_projectile" "projectile_gone"
}
entityDef weapon_lit {
	"weapon_scriptobject" "weapon_probe" "model_view" "weapon_test_view"
	"weapon_light1" "glow" "glow_joint" "flash" "glow_radius" "12"
	"weapon_particle1" "puff" "puff_smoke" "1" "puff_particle" "puff_gone"
}
entityDef weapon_longname {
	"weapon_scriptobject" "weapon_probe"
	"weapon_light1" "a_light_whose_name_is_longer_than_the_sixty_three_characters_kept"
}
)";

class WeaponInBox : public BoxRoomPlayer {
protected:
	void AddFiles() override {
		Add("script/vorn_main.script", SampleFile("script/vorn_main.script") + PROBE_SCRIPT);
		Add("def/weapon_probe.def", PROBE_DEFS);
	}
	// A script variable of the weapon's object.
	static float Variable(kaWeapon *weapon, const char *name) {
		float value = 0.0f;
		if (const byte *data = weapon->scriptObject.GetVariable(name, ev_float)) {
			memcpy(&value, data, sizeof(value));
		}
		return value;
	}
	static void SetVariable(kaWeapon *weapon, const char *name, float value) {
		if (byte *data = weapon->scriptObject.GetVariable(name, ev_float)) {
			memcpy(data, &value, sizeof(value));
		}
	}
	// The game's clock and both time groups' (scripts run on their entity's).
	static void SetTime(int time) {
		gameLocal.time = gameLocal.fast.time = gameLocal.slow.time = time;
	}
	// Enters the state and runs the frame's script.
	static void RunState(kaWeapon *weapon, const char *state) {
		weapon->SetState(state, 0);
		gameLocal.isNewFrame = true;
		weapon->UpdateScript();
	}
	// The lights in the room's render world.
	int Lights() const {
		int lights = 0;
		for (int i = 0; i < world->lightDefs.Num(); i++) {
			lights += world->lightDefs[i] != nullptr;
		}
		return lights;
	}
};

TEST_F(WeaponInBox, ThePlayerSpawnsHoldingTheTestWeaponWhichComesToRestReady) {
	g_debugWeapon.SetBool(true);
	kaWeapon *weapon = Held();
	g_debugWeapon.SetBool(false);
	ASSERT_NE(weapon, nullptr);
	EXPECT_EQ(weapon->GetOwner(), player);
	EXPECT_STREQ(weapon->GetName(), "player1_weapon");
	EXPECT_STREQ(weapon->WeaponDef()->GetName(), "weapon_test");
	EXPECT_TRUE(weapon->IsLinked());
	EXPECT_STREQ(weapon->CurrentState(), "Idle");
	EXPECT_EQ(weapon->Status(), WEAPON_STATUS_READY);
	EXPECT_TRUE(weapon->IsReady());
	EXPECT_EQ(Variable(weapon, "idleCount"), 1.0f);
	const size_t raised = logged.find(": weapon state : Raise\n");
	EXPECT_NE(raised, std::string::npos) << logged;
	EXPECT_NE(logged.find(": weapon state : Idle\n", raised), std::string::npos) << logged;

	// the clip filled from the inventory's 24 rounds; slot 1 owned
	EXPECT_EQ(weapon->AmmoInClip(), 8);
	EXPECT_EQ(weapon->GetAmmoType(), 1);
	EXPECT_EQ(player->inventory.ammoCounts[1], 16);
	EXPECT_EQ(weapon->AmmoAvailable(), 16);
	EXPECT_TRUE(player->inventory.weaponBits & (1 << 1));
	EXPECT_EQ(weapon->GetZoomFov(), 50);

	// the view model drawn in the owner's view only, in front of the world;
	// the world model on the owner's chest, never in the owner's view
	EXPECT_GE(weapon->GetModelDefHandle(), 0);
	EXPECT_EQ(weapon->GetRenderEntity()->onlyInViewId, 1);
	EXPECT_TRUE(weapon->GetRenderEntity()->weaponDepthHack);
	kaAnimatedEntity *model = weapon->GetWorldModel();
	ASSERT_NE(model, nullptr);
	EXPECT_STREQ(model->GetName(), "player1_weapon_worldmodel");
	EXPECT_EQ(model->GetBindMaster(), player);
	EXPECT_EQ(model->GetBindJoint(), player->GetAnimator()->GetJointHandle("chest"));
	EXPECT_EQ(model->GetRenderEntity()->hideInViewId, 1);
	EXPECT_EQ(model->GetRenderEntity()->hideShadowInLightId, 100);
	EXPECT_EQ(logged.find("WARNING"), std::string::npos) << logged;
}

// The next map's player takes up the weapon in hand again with the clip it
// had, and takes no more rounds from the inventory for it.
TEST_F(WeaponInBox, TheNextMapsPlayerHoldsTheWeaponWithItsClip) {
	ASSERT_NE(Held(), nullptr);
	const kaDict info = game->GetPersistentPlayerInfo(0);
	EXPECT_STREQ(info.GetString("current_weapon"), "1");
	EXPECT_STREQ(info.GetString("clip1"), "8");
	EXPECT_STREQ(info.GetString("ammo_test"), "16");

	game->MapShutdown();
	game->SetPersistentPlayerInfo(0, info);
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	EXPECT_STREQ(weapon->CurrentState(), "Idle");
	EXPECT_EQ(weapon->AmmoInClip(), 8);
	EXPECT_EQ(player->inventory.ammoCounts[1], 16);
}

// The weapon reaches its holder through the holder interface: the game finds
// it behind the player's entity only, and it leads back to the same entity;
// only a spectator following a client counts as following it.
TEST_F(WeaponInBox, TheHolderBehindAnEntityIsThePlayersOnly) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	kaWeaponOwner *owner = gameLocal.WeaponOwner(player);
	ASSERT_NE(owner, nullptr);
	EXPECT_EQ(weapon->GetOwner(), owner);
	EXPECT_EQ(owner->Actor(), player);
	EXPECT_EQ(owner->HeldWeapon(), weapon);
	EXPECT_EQ(gameLocal.WeaponOwner(weapon), nullptr);
	EXPECT_EQ(gameLocal.WeaponOwner(gameLocal.world), nullptr);
	EXPECT_EQ(gameLocal.WeaponOwner(nullptr), nullptr);

	EXPECT_FALSE(gameLocal.LocalPlayerFollows(0));
	player->spectating = true;
	player->spectator = 3;
	EXPECT_TRUE(gameLocal.LocalPlayerFollows(3));
	EXPECT_FALSE(gameLocal.LocalPlayerFollows(0));
	player->spectating = false;
	EXPECT_FALSE(gameLocal.LocalPlayerFollows(3));
}

// The clip the inventory kept is used when it fits the clip; otherwise the
// clip is filled from the inventory, as far as it goes. A weapon that needs
// no ammunition takes none and holds -1.
TEST_F(WeaponInBox, LoadingADefinitionTakesTheClipFromTheInventory) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	const struct {
		const char *def;
		int inventory, kept;
		int clip, left;
	} cases[] = {
		{"weapon_probe", 24, 3, 3, 24},
		{"weapon_probe", 24, 8, 8, 24},
		{"weapon_probe", 24, -1, 8, 16},
		{"weapon_probe", 24, 9, 8, 16},
		{"weapon_probe", 5, -1, 5, 0},
		{"weapon_probe_free", 24, -1, -1, 24},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.def) + " " + std::to_string(c.kept));
		player->inventory.ammoCounts[1] = c.inventory;
		weapon->GetWeaponDef(c.def, c.kept);
		EXPECT_TRUE(weapon->IsLinked());
		EXPECT_EQ(weapon->AmmoInClip(), c.clip);
		EXPECT_EQ(player->inventory.ammoCounts[1], c.left);
	}
	EXPECT_EQ(weapon->GetZoomFov(), 40);
	weapon->GetWeaponDef("weapon_probe", 8);
	EXPECT_EQ(weapon->GetZoomFov(), 70) << "a definition without the key";

	// no name: the weapon stays empty and takes nothing
	player->inventory.ammoCounts[1] = 24;
	weapon->GetWeaponDef("", -1);
	EXPECT_FALSE(weapon->IsLinked());
	EXPECT_EQ(weapon->Status(), WEAPON_STATUS_HOLSTERED);
	EXPECT_EQ(weapon->GetZoomFov(), 90);
	EXPECT_EQ(player->inventory.ammoCounts[1], 24);
}

TEST_F(WeaponInBox, DefinitionsThatLackWhatAWeaponNeedsStopTheLoad) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	const struct {
		const char *def;
		const char *error;
		const char *logs;
	} cases[] = {
		{"weapon_bare", "No 'weapon_scriptobject' set on 'weapon_bare'.", ""},
		{"weapon_nowhere", "No 'weapon_scriptobject' set on 'weapon_nowhere'.", ""},
		{"weapon_unknown_object", "Script object 'weapon_nothing' not found on weapon 'weapon_unknown_object'.", ""},
		{"weapon_nofield", "Missing 'WEAPON_RELOAD' field in script object 'weapon_noreload'", ""},
		{"weapon_noinit", "Missing constructor on 'weapon_noinit' for weapon", ""},
		{"weapon_badmelee", "Unknown melee 'melee_gone'", ""},
		// what only warns, and the load goes on
		{"weapon_badprojectile", "",
			"Invalid spawnclass 'kaLight' on projectile 'projectile_light' (used by weapon 'weapon_badprojectile')"},
		{"weapon_badprojectile", "", "Unknown brass 'brass_gone'"},
		{"weapon_nonet", "", "weapon script has no WEAPON_NETFIRING (pre-1.2 script data), continuing without it\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.def);
		logged.clear();
		const tavro_test::caught_t caught = GameFailure([&] { weapon->GetWeaponDef(c.def, -1); });
		if (c.error[0]) {
			EXPECT_EQ(caught, tavro_test::FailureText(ERR_GAME, CAUSE_NOT_FOUND, c.error));
		} else {
			EXPECT_FALSE(caught.raised) << caught.text;
		}
		EXPECT_NE(logged.find(c.logs), std::string::npos) << logged;
		if (!c.error[0]) {
			EXPECT_TRUE(weapon->IsLinked());
		}
	}
}

// A definition naming models, sounds, smokes and a projectile that do not
// exist loads with the messages of each and the defaults in their place;
// the weapon rises and its attack fires nothing, without a crash.
TEST_F(WeaponInBox, MissingModelsAndSoundsGiveTheirMessagesAndDefaults) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	logged.clear();
	player->inventory.weaponBits |= 1 << 1;
	weapon->GetWeaponDef("weapon_missing", -1);
	Tics(40);
	usercmd_t cmds[MAX_CLIENTS] = {};
	cmds[0].buttons = BUTTON_ATTACK;
	for (int i = 0; i < 20; i++) {
		game->RunFrame(cmds);
	}
	Tics(20);
	for (const char *message : {"particle 'gone_smoke' not found: using its default",
			 "particle 'gone_strike' not found: using its default",
			 "Unknown projectile 'projectile_gone' in weapon 'weapon_missing'",
			 "sound 'weapon/gone_hum' not found: using its default",
			 "sound 'weapon/gone_raise' not found: using its default",
			 "sound 'weapon/gone_fire' not found: using its default",
			 "No projectile defined on 'weapon_missing'"}) {
		EXPECT_NE(logged.find(message), std::string::npos) << message;
	}
	// no view model to draw; the world model is a default model
	EXPECT_EQ(weapon->GetRenderEntity()->hModel, nullptr);
	ASSERT_NE(weapon->GetWorldModel()->GetRenderEntity()->hModel, nullptr);
	EXPECT_TRUE(weapon->GetWorldModel()->GetRenderEntity()->hModel->IsDefaultModel());
	EXPECT_EQ(weapon->AmmoInClip(), 8) << "no round is used without a projectile";
	EXPECT_NE(weapon->Status(), WEAPON_STATUS_HOLSTERED);
}

// A state that hands over to another in every run runs eleven times a
// frame; the state it asked for last is entered first in the next frame. A
// frame that is not new runs nothing and leaves the reload request.
TEST_F(WeaponInBox, TheFramesRunHandsOverBetweenStatesABoundedNumberOfTimes) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	weapon->GetWeaponDef("weapon_probe", 8);
	RunState(weapon, "A");
	EXPECT_EQ(Variable(weapon, "runs"), 11.0f);
	EXPECT_STREQ(weapon->PendingState(), "B");
	gameLocal.isNewFrame = true;
	weapon->UpdateScript();
	EXPECT_EQ(Variable(weapon, "runs"), 22.0f);
	EXPECT_STREQ(weapon->PendingState(), "A");

	weapon->Reload();
	gameLocal.isNewFrame = false;
	weapon->UpdateScript();
	EXPECT_EQ(Variable(weapon, "runs"), 22.0f);
	EXPECT_TRUE(weapon->WEAPON_RELOAD);
	gameLocal.isNewFrame = true;
	weapon->UpdateScript();
	EXPECT_FALSE(weapon->WEAPON_RELOAD);
}

// Lowering over 300 ms eases in to -15; halfway it is at -3.75, and a raise
// from there continues from the same offset, easing out.
TEST_F(WeaponInBox, ARaiseHalfwayThroughALoweringContinuesFromItsOffset) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	const int start = gameLocal.time;
	weapon->LowerWeapon();
	EXPECT_FALSE(weapon->IsReady());
	const struct {
		int at;
		bool raise;
		float offset;
	} steps[] = {{150, false, -3.75f}, {150, true, -3.75f}, {225, false, -0.9375f}, {300, false, 0.0f}};
	for (const auto &s : steps) {
		SetTime(start + s.at);
		if (s.raise) {
			weapon->RaiseWeapon();
		}
		weapon->PresentWeapon(true);
		EXPECT_FLOAT_EQ(weapon->HideOffset(), s.offset) << s.at;
	}
	EXPECT_TRUE(weapon->IsReady());
}

// "animDone" with blend frames b answers done from b frames (at 24 a
// second) before the animation's end (the 12 frames of "reload" last 459
// ms); a missing animation warns and is done at once.
TEST_F(WeaponInBox, AnAnimationIsDoneItsBlendFramesBeforeItsEnd) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	weapon->GetWeaponDef("weapon_probe", 8);
	const int start = gameLocal.time;
	RunState(weapon, "Play");
	const struct {
		int at;
		float blend;  // frames: 12 are 500 ms, 11 are 458
		float done;
	} cases[] = {{0, 12, 1}, {0, 11, 0}, {1, 11, 1}, {458, 0, 0}, {459, 0, 1}};
	for (const auto &c : cases) {
		SetTime(start + c.at);
		SetVariable(weapon, "blend", c.blend);
		RunState(weapon, "Check");
		EXPECT_EQ(Variable(weapon, "done"), c.done) << c.at << " " << c.blend;
	}
	logged.clear();
	RunState(weapon, "PlayMissing");
	EXPECT_NE(logged.find("missing 'nope' animation on 'player1_weapon' (weapon_probe)"), std::string::npos)
		<< logged;
	SetVariable(weapon, "blend", 0);
	RunState(weapon, "Check");
	EXPECT_EQ(Variable(weapon, "done"), 1.0f);
}

// Using rounds takes them from the inventory and the clip; adding to the
// clip fills it as far as the inventory and the clip's size allow. An
// unlimited supply fills a loaded clip and is left as it is.
TEST_F(WeaponInBox, AmmunitionEventsMoveRoundsBetweenInventoryAndClip) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	const kaEventDef *useAmmo = kaEventDef::FindEvent("useAmmo");
	const kaEventDef *addToClip = kaEventDef::FindEvent("addToClip");
	ASSERT_TRUE(useAmmo && addToClip);
	kaInventory &inv = player->inventory;
	const struct {
		int inventory, kept;
		const kaEventDef *event;
		int amount;
		int clip, left;
	} cases[] = {
		{16, 8, useAmmo, 2, 6, 14},
		{16, 1, useAmmo, 2, 0, 14},
		{14, 6, addToClip, 8, 8, 12},
		{1, 0, addToClip, 8, 1, 0},
		{-1, 3, addToClip, 8, 8, -1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.event->GetName()) + " " + std::to_string(c.inventory));
		inv.ammoCounts[1] = c.inventory;
		weapon->GetWeaponDef("weapon_probe", c.kept);
		EXPECT_TRUE(weapon->ProcessEvent(c.event, c.amount));
		EXPECT_EQ(weapon->AmmoInClip(), c.clip);
		EXPECT_EQ(inv.ammoCounts[1], c.left);
	}
	inv.ammoCounts[1] = 24;
	weapon->GetWeaponDef("weapon_probe_free", -1);
	EXPECT_TRUE(weapon->ProcessEvent(addToClip, 8));
	EXPECT_EQ(weapon->AmmoInClip(), -1);
	EXPECT_EQ(inv.ammoCounts[1], 24);
}

// The owner's death runs the script's "OwnerDied" state and hides both
// models; the weapon is cleared from the event queue, not within the call.
TEST_F(WeaponInBox, TheOwnersDeathClearsTheWeaponFromTheEventQueue) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	weapon->GetWeaponDef("weapon_probe", 8);
	weapon->OwnerDied();
	EXPECT_EQ(Variable(weapon, "runs"), -1.0f);
	EXPECT_TRUE(weapon->IsHidden());
	EXPECT_TRUE(weapon->GetWorldModel()->IsHidden());
	EXPECT_TRUE(weapon->IsLinked());
	player->health = 0;  // the player takes up no weapon again
	Tics(1);
	EXPECT_FALSE(weapon->IsLinked());
	EXPECT_EQ(weapon->Status(), WEAPON_STATUS_HOLSTERED);
}

// A named light shines in the owner's view only, without shadows, from its
// script's start to its stop or the next definition; a smoke particle
// spawns no entity. A name longer than the weapon's records keep stops the
// load.
TEST_F(WeaponInBox, NamedLightsShineFromTheirStartToTheirStop) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	const int roomLights = Lights();
	const int entities = gameLocal.spawnedEntities.Num();
	weapon->GetWeaponDef("weapon_lit", 8);
	EXPECT_EQ(gameLocal.spawnedEntities.Num(), entities) << "no emitter for smoke";
	EXPECT_EQ(Lights(), roomLights) << "not before its start";

	RunState(weapon, "Light");
	Tics(1);
	ASSERT_EQ(Lights(), roomLights + 1);
	const kaRenderLightLocal *glow = nullptr;
	for (int i = 0; i < world->lightDefs.Num(); i++) {
		const kaRenderLightLocal *light = world->lightDefs[i];
		if (light && light->parms.onlyInViewId == player->entityNumber + 1) {
			glow = light;
		}
	}
	ASSERT_NE(glow, nullptr);
	EXPECT_EQ(glow->parms.lightRadius, kaVec3(12.0f, 12.0f, 12.0f));
	EXPECT_TRUE(glow->parms.noShadows);
	RunState(weapon, "Unlight");
	EXPECT_EQ(Lights(), roomLights);

	RunState(weapon, "Light");
	Tics(1);
	EXPECT_EQ(Lights(), roomLights + 1);
	weapon->GetWeaponDef("weapon_probe", 8);
	EXPECT_EQ(Lights(), roomLights) << "the next definition clears it";

	EXPECT_EQ(GameError([&] { weapon->GetWeaponDef("weapon_longname", 8); }),
		"'weapon_light1' on weapon 'weapon_longname' is longer than 63 characters");
}

// The view model's GUI shows the clip and the rounds left; an unlimited
// supply blanks the clip's text and is never empty, a weapon without a clip
// shows "--"; a holstered weapon leaves the GUI as it is.
TEST_F(WeaponInBox, TheViewModelsGuiShowsTheClipAndTheRoundsLeft) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	StateGui gui;
	weapon->GetRenderEntity()->guis[0] = &gui;
	weapon->UpdateGUI();
	EXPECT_STREQ(gui.Get("player_ammo"), "8");
	EXPECT_STREQ(gui.Get("player_totalammo"), "16");
	EXPECT_STREQ(gui.Get("player_clips"), "2");
	EXPECT_STREQ(gui.Get("player_allammo"), "8/16");
	EXPECT_STREQ(gui.Get("player_ammo_empty"), "0");
	EXPECT_STREQ(gui.Get("player_clip_low"), "0");
	EXPECT_STREQ(gui.Get("player_ammo_count"), "16");

	const auto load = [&](const char *def) {
		weapon->GetWeaponDef(def, -1);
		weapon->GetRenderEntity()->guis[0] = &gui;
		gui.state.Clear();
	};
	load("weapon_probe_free");
	weapon->UpdateGUI();
	EXPECT_EQ(gui.state.GetNumKeyVals(), 0) << "holstered";
	RunState(weapon, "Ready");
	weapon->UpdateGUI();
	EXPECT_STREQ(gui.Get("player_ammo"), "");
	EXPECT_STREQ(gui.Get("player_totalammo"), "(unset)");
	EXPECT_STREQ(gui.Get("player_ammo_empty"), "0");

	load("weapon_probe_noclip");
	RunState(weapon, "Ready");
	weapon->UpdateGUI();
	EXPECT_STREQ(gui.Get("player_ammo"), "--");
	EXPECT_STREQ(gui.Get("player_clips"), "--");
	EXPECT_STREQ(gui.Get("player_allammo"), "0/16");
	weapon->GetRenderEntity()->guis[0] = nullptr;
}

// A save of the room restored and run on for a few tics writes the very
// bytes the game writes after the same tics without the restore: the
// weapon's script, its models' animation and their render handles are
// back as they were.
TEST_F(WeaponInBox, ASavedRoomRestoredRunsOnToTheSameBytes) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	// the drawn frames bring the HUD's windows up to date and a restore
	// does at once; this test draws no frame, so the HUD stays out of it
	player->hud = player->crosshairGui = nullptr;
	const std::string saved = Save();
	Tics(12);
	const std::string straight = Save();

	ASSERT_TRUE(Restore(saved));
	kaWeapon *restored = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer())->weapon.GetEntity();
	ASSERT_NE(restored, nullptr);
	EXPECT_TRUE(restored->IsLinked());
	EXPECT_STREQ(restored->CurrentState(), "Idle");
	EXPECT_EQ(Variable(restored, "idleCount"), 1.0f);
	EXPECT_FALSE(restored->WEAPON_RELOAD) << "its variables are linked again";
	Tics(12);
	EXPECT_TRUE(Save() == straight) << "the restored game runs on as the saved one did";
}

}  // namespace
