// The player's HUD in the sample game's box room, on a GUI that records what
// the player writes into it: the weapon list and the ammunition of the
// weapon in hand (finite, infinite, the Cindral), the vital statistics with
// their one-shot pulses, the pickup notices in batches, the hit percentage,
// the crosshair's 4:3 switch, the tip window and the powerup bar; the
// teammate named under a multiplayer crosshair; and what giving shows:
// pulses, weapon notices, items announced and stored.
#include <string>
#include <vector>

#include "vesk/game/SampleMapFixture.h"
#include "support/RecordingGui.h"
#include "kalib/services/CmdSystem.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/weapons/Weapon.h"
#include "vesk/world/Misc.h"

using tavro_test::RecordingGui;

namespace {

class PlayerHud : public SampleMap {
protected:
	void TearDown() override {
		pm_stamina.SetFloat(stamina);
		gameLocal.isMultiplayer = false;
		gameLocal.gameType = GAME_SP;
		SampleMap::TearDown();
	}
	// The box room's player with the test weapon risen, its HUD and
	// crosshair the recording GUIs.
	kaPlayer *Spawned() {
		LoadBoxRoom();
		game->SpawnPlayer(0);
		Tics(30);
		kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
		if (player) {
			player->hud = &hud;
			player->crosshairGui = &cursor;
		}
		return player;
	}
	void Tics(int n) {
		for (int i = 0; i < n; i++) {
			game->RunFrame(cmds);
		}
	}
	// How often the HUD got the event since the log was cleared.
	int Raised(const char *event) const {
		int n = 0;
		for (const std::string &e : hud.namedEvents) n += e == event;
		return n;
	}
	std::string State(const char *name) const { return hud.state.GetString(name, "(unset)"); }
	// An entity in the room with the item's keys; the map's end removes it.
	static kaEntity *Item(const kaDict &args) { return gameLocal.SpawnEntityType(TestEntity::Type, &args); }

	usercmd_t cmds[MAX_CLIENTS] = {};
	RecordingGui hud{"guis/hud.gui"};
	RecordingGui cursor{"guis/cursor.gui"};
	const float stamina = pm_stamina.GetFloat();
};

TEST_F(PlayerHud, TheWeaponListShowsWhatIsOwnedAndWhatIsInHand) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	// slot 1 holds the test weapon; slot 5 is owned but names no weapon
	player->inventory.weaponBits |= 1 << 5;
	player->UpdateHudWeapon(false);
	EXPECT_EQ(State("weapon0"), "0");
	EXPECT_EQ(State("weapon1"), "2");
	EXPECT_EQ(State("weapon5"), "0");
	EXPECT_EQ(State("weapon31"), "0");
	EXPECT_EQ(Raised("weaponChange"), 0);
	player->idealWeapon = 5;
	player->UpdateHudWeapon(true);
	EXPECT_EQ(State("weapon1"), "1");
	EXPECT_EQ(State("weapon5"), "1") << "an owned empty slot that is ideal";
	EXPECT_EQ(Raised("weaponChange"), 1);
}

// The clip and the rounds behind it, infinite ammunition, and the Cindral in
// hand.
TEST_F(PlayerHud, TheAmmunitionShowsTheClipTheRoundsAndNothingWhenInfinite) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	kaWeapon *held = player->weapon.GetEntity();
	ASSERT_TRUE(held && held->IsReady());
	const ammo_t ammo = held->GetAmmoType();
	struct Case {
		int rounds;
		int slotAsCindral;
		const char *ammoText, *totalText, *clips;
		const char *empty, *clipEmpty, *clipLow;
	} cases[] = {
		{17, -1, "8", "17", "2", "0", "0", "0"},
		{0, -1, "8", "0", "0", "1", "0", "0"},
		{-1, -1, "", "", "(unset)", "0", "0", "0"},
		{17, 1, "", "", "(unset)", "0", "0", "0"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.rounds * 10 + c.slotAsCindral);
		hud.state.Clear();
		player->inventory.ammoCounts[ammo] = c.rounds;
		player->cindralSlot = c.slotAsCindral;
		player->UpdateHudAmmo(&hud);
		EXPECT_EQ(State("player_ammo"), c.ammoText);
		EXPECT_EQ(State("player_totalammo"), c.totalText);
		EXPECT_EQ(State("player_clips"), c.clips);
		EXPECT_EQ(State("player_ammo_empty"), c.empty);
		EXPECT_EQ(State("player_clip_empty"), c.clipEmpty);
		EXPECT_EQ(State("player_clip_low"), c.clipLow);
		EXPECT_EQ(State("player_ammo_count"), std::to_string(held->AmmoCount()));
	}
	player->cindralSlot = -1;
	EXPECT_EQ(Raised("updateAmmo"), 4);
	EXPECT_EQ(State("player_cindral_ammo"), "-1") << "a game without the Cindral tells it too";
	EXPECT_EQ(Raised("cindralAmmoUpdate"), 4);

	// a clip down to the low mark warns, an empty one too
	player->inventory.ammoCounts[ammo] = 5;
	for (int clip : {2, 0}) {
		held->GetWeaponDef("weapon_test", clip);
		player->UpdateHudAmmo(&hud);
		EXPECT_EQ(State("player_clip_low"), "1") << clip;
		EXPECT_EQ(State("player_clip_empty"), clip ? "0" : "1");
	}
}

TEST_F(PlayerHud, TheStatisticsRaiseEachPulseOnce) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->health = 64;
	player->inventory.armor = 12;
	pm_stamina.SetFloat(0.0f);
	player->UpdateHudStats(&hud);
	EXPECT_EQ(State("player_health"), "64");
	EXPECT_EQ(State("player_armor"), "12");
	EXPECT_EQ(State("player_stamina"), "100");
	EXPECT_EQ(State("player_nostamina"), "1");
	pm_stamina.SetFloat(24.0f);
	player->stamina = 12.0f;
	player->UpdateHudStats(&hud);
	EXPECT_EQ(State("player_stamina"), "50");
	EXPECT_EQ(State("player_nostamina"), "0");

	hud.namedEvents.clear();
	player->healthPulsePending = player->healthTakePending = true;
	player->inventory.ammoPulse = player->inventory.weaponPulse = player->inventory.armorPulse = true;
	player->UpdateHudStats(&hud);
	player->UpdateHudStats(&hud);
	EXPECT_EQ(Raised("healthPulse"), 2) << "the pulse and the take";
	EXPECT_EQ(Raised("ammoPulse"), 1);
	EXPECT_EQ(Raised("weaponPulse"), 1);
	EXPECT_EQ(Raised("weaponChange"), 1);
	EXPECT_EQ(Raised("armorPulse"), 1);
	EXPECT_EQ(Raised("updateArmorHealthAir"), 2);
	EXPECT_FALSE(player->healthPulsePending || player->healthTakePending || player->inventory.ammoPulse ||
		player->inventory.weaponPulse || player->inventory.armorPulse);
}

// Six pickups in one tic: five lines at once, the sixth 2000 ms after them,
// on the first line again.
TEST_F(PlayerHud, PickupNoticesGoUpInBatchesOfFive) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	for (int i = 1; i <= 6; i++) {
		player->inventory.pickupNotices.Append(kaItemInfo{va("item %d", i), va("icon%d", i)});
	}
	Tics(1);
	const int first = gameLocal.time;
	for (int line = 1; line <= 5; line++) {
		EXPECT_EQ(State(va("itemtext%d", line)), va("item %d", line));
		EXPECT_EQ(Raised(va("itemPickup%d", line)), 1);
	}
	EXPECT_EQ(State("itemicon5"), "icon5");
	EXPECT_EQ(player->inventory.pickupNotices.Num(), 1);
	while (player->inventory.pickupNotices.Num() && gameLocal.time < first + 3000) {
		Tics(1);
	}
	EXPECT_GE(gameLocal.time, first + 2000);
	EXPECT_LE(gameLocal.time, first + 2000 + 20);
	EXPECT_EQ(State("itemtext1"), "item 6");
	EXPECT_EQ(Raised("itemPickup1"), 2);
}

TEST_F(PlayerHud, TheHitPercentageCountsTheShotsThatHit) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	Tics(1);
	EXPECT_EQ(State("projectilepct"), "Hit % 0.0");
	EXPECT_EQ(State("hudLag"), "0");
	player->AddProjectilesFired(2);
	player->AddProjectileHits(1);
	Tics(1);
	EXPECT_EQ(State("projectilepct"), "Hit % 50.0");
}

// The crosshair is drawn over the HUD, but not while a GUI is in focus; its
// 4:3 switch is told only when it changes.
TEST_F(PlayerHud, DrawingRedrawsTheHudAndTheCrosshairAndTellsOnlyAChangedScale) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	cursor.state.Set("scaleto43", "1");
	player->DrawHUD(&hud);
	EXPECT_EQ(hud.redraws, 1);
	EXPECT_EQ(cursor.redraws, 1);
	EXPECT_EQ(cursor.stateChanges, 0);
	EXPECT_EQ(cursor.state.GetString("combatcursor"), std::string("1"));
	EXPECT_EQ(cursor.state.GetString("grabbercursor"), std::string("0"));
	cursor.state.Set("scaleto43", "0");
	player->DrawHUD(&hud);
	EXPECT_EQ(cursor.stateChanges, 1);
	EXPECT_TRUE(cursor.state.GetBool("scaleto43"));

	// no HUD while the HUD is switched off
	g_showHud.SetBool(false);
	player->DrawHUD(&hud);
	g_showHud.SetBool(true);
	EXPECT_EQ(hud.redraws, 2);

	// a GUI in focus takes the crosshair as its cursor: the HUD alone is drawn
	player->focusGuiEntity = gameLocal.FindEntity("boxpanel");
	ASSERT_NE(player->focusGuiEntity, nullptr);
	player->DrawHUD(&hud);
	EXPECT_EQ(hud.redraws, 3);
	EXPECT_EQ(cursor.redraws, 2);
	player->focusGuiEntity = nullptr;
}

// A second tip while one is up changes nothing; an auto-hiding tip goes
// after five seconds, and firing takes a tip down at once.
TEST_F(PlayerHud, ATipStaysUntilItHidesOrTheWeaponFires) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->ShowTip("Title", "first", true);
	player->ShowTip("Other", "second", false);
	EXPECT_EQ(State("tip"), "first");
	EXPECT_EQ(State("tiptitle"), "Title");
	EXPECT_EQ(Raised("tipWindowUp"), 1);
	const int shown = gameLocal.time;
	while (player->tipShown && gameLocal.time < shown + 6000) {
		Tics(1);
	}
	EXPECT_FALSE(player->tipShown);
	EXPECT_GE(gameLocal.time, shown + 5000);
	EXPECT_EQ(Raised("tipWindowDown"), 1);

	player->ShowTip("Title", "again", false);
	player->objectiveShown = true;
	cmds[0].buttons = BUTTON_ATTACK;
	Tics(2);
	cmds[0].buttons = 0;
	EXPECT_FALSE(player->tipShown);
	EXPECT_FALSE(player->objectiveShown);
	EXPECT_EQ(Raised("tipWindowDown"), 2);
	EXPECT_EQ(Raised("closeObjective"), 1);
}

TEST_F(PlayerHud, ThePowerupBarShowsTheTimeLeft) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	// the suit's timer shows on the bar; the suit's end takes the bar away
	ASSERT_TRUE(player->GivePowerUp(ENVIROSUIT, 10000));
	ASSERT_TRUE(player->GivePowerUp(ENVIROTIME, 10000));
	Tics(1);
	EXPECT_EQ(Raised("Powerup"), 1);
	EXPECT_EQ(player->shownHudPowerup, player->hudPowerupNum);
	const int bar = std::stoi(State("player_powerup"));
	EXPECT_GT(bar, 0);
	EXPECT_LE(bar, 100);
	EXPECT_EQ(State("player_poweruptime"), "9");
	player->ClearPowerUps();
	Tics(1);
	EXPECT_EQ(Raised("noPowerup"), 1);
}

// What is given shows on the HUD: a health pulse when the health changed, one
// "newWeapon" notice a second; an item is announced by its own name unless
// what it gave announced itself; a stored item by its icon.
TEST_F(PlayerHud, GivingPulsesAnnouncesAndStoresItems) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	// the spawn's own weapons count as a notice at the start of the game
	Tics(65);
	player->health = 50;
	EXPECT_TRUE(player->Give("health", "10"));
	EXPECT_TRUE(player->Give("health", "0"));
	EXPECT_EQ(Raised("healthPulse"), 1);

	for (int slot = 2; slot <= 4; slot++) {
		player->spawnArgs.Set(va("def_weapon%d", slot), va("weapon_extra%d", slot));
	}
	EXPECT_TRUE(player->Give("weapon", "weapon_extra2"));
	EXPECT_TRUE(player->Give("weapon", "weapon_extra3"));
	EXPECT_EQ(Raised("newWeapon"), 1) << "the second within the second goes silently";
	EXPECT_EQ(State("newWeapon"), "2");
	Tics(65);
	EXPECT_TRUE(player->Give("weapon", "weapon_extra4"));
	EXPECT_EQ(Raised("newWeapon"), 2);
	EXPECT_EQ(State("newWeapon"), "4");

	player->inventory.pickupNotices.Clear();
	const ammo_t ammo = player->inventory.AmmoIndexForAmmoClass("ammo_test");
	player->inventory.ammoCounts[ammo] = 10;
	kaDict box;
	box.Set("inv_ammo_test", "4");
	box.Set("inv_name", "Box of cells");
	kaDict kit;
	kit.Set("inv_health", "5");
	kit.Set("inv_name", "Medkit");
	kit.Set("inv_icon", "icon_medkit");
	kaDict weaponItem;
	weaponItem.Set("inv_weapon", "weapon_test");
	EXPECT_TRUE(player->GiveItem(Item(box)));
	EXPECT_TRUE(player->GiveItem(Item(kit)));
	hud.namedEvents.clear();
	EXPECT_FALSE(player->GiveItem(Item(weaponItem))) << "a weapon already carried";
	EXPECT_EQ(Raised("weaponPulse"), 1) << "the weapon list is shown all the same";
	ASSERT_EQ(player->inventory.pickupNotices.Num(), 2);
	EXPECT_EQ(player->inventory.pickupNotices[0].name, "Test cells");
	EXPECT_EQ(player->inventory.pickupNotices[1].name, "Medkit");
	EXPECT_EQ(player->inventory.pickupNotices[1].icon, "icon_medkit");

	kaDict key;
	key.Set("inv_name", "Red key");
	key.Set("inv_icon", "icon_key");
	EXPECT_TRUE(player->GiveInventoryItem(&key));
	EXPECT_NE(player->FindInventoryItem("red KEY"), nullptr);
	EXPECT_EQ(State("itemicon"), "icon_key");
	EXPECT_EQ(Raised("invPickup"), 1);
	EXPECT_EQ(player->inventory.pickupNotices.Num(), 3);
}

// The console gives an item class by spawning it for the player, who picks
// it up on the next tic; the HUD hears of the pickup at once.
TEST_F(PlayerHud, TheConsoleGivesAnItemClassThatThePlayerPicksUp) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->health = 50;
	hud.namedEvents.clear();
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "give item_medkit");
	EXPECT_EQ(Raised("itemPickup"), 1);
	Tics(2);
	EXPECT_EQ(player->health, 75) << logged;
	EXPECT_EQ(logged.find("unknown item"), std::string::npos);
}

// The HUD names the location the eye is in, and a stock name outside any.
TEST_F(PlayerHud, TheLocationFollowsTheAreaTheEyeIsIn) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	Tics(1);
	EXPECT_EQ(State("location"), common->GetLanguageDict()->GetString("#str_02911"));
	kaDict args;
	args.Set("location", "Test hall");
	kaEntity *hall = gameLocal.SpawnEntityType(kaLocationEntity::Type, &args);
	ASSERT_TRUE(hall && gameLocal.locationEntities);
	const int area = world->PointInArea(player->GetEyePosition());
	ASSERT_GE(area, 0);
	gameLocal.locationEntities[area] = static_cast<kaLocationEntity *>(hall);
	Tics(1);
	EXPECT_EQ(State("location"), "Test hall");
}

// In a team game the HUD names the teammate the crosshair comes to, in its
// colour; when the crosshair leaves, the name fades and the fade's clock
// stops two seconds on. An opponent, or anybody in a game without teams, is
// not named.
TEST_F(PlayerHud, TheTeammateUnderTheCrosshairIsNamedAndFades) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	game->SpawnPlayer(1);
	ASSERT_TRUE(gameLocal.IsPlayer(gameLocal.entities[1]));
	kaPlayer *other = static_cast<kaPlayer *>(gameLocal.entities[1]);
	other->colorIndex = 3;
	gameLocal.userInfo[1].Set("ui_name", "Mate");
	gameLocal.isMultiplayer = true;
	const auto aimAt = [&](int client) {
		hud.namedEvents.clear();
		player->aimedClient = client;
		player->aimedClientTime = gameLocal.realClientTime;
		player->UpdateHud();
	};
	struct Case {
		const char *what;
		int gameType;
		bool sameTeam;
		bool named;
	};
	const Case cases[] = {
		{"a teammate", GAME_TDM, true, true},
		{"an opponent", GAME_TDM, false, false},
		{"a game without teams", GAME_DM, true, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		gameLocal.gameType = c.gameType;
		other->team = c.sameTeam ? player->team : 1 - player->team;
		hud.state.Clear();
		aimAt(1);
		EXPECT_EQ(Raised("aim_flash"), c.named ? 1 : 0);
		EXPECT_EQ(player->MPAimHighlight, c.named);
		EXPECT_EQ(State("aim_text"), c.named ? "Mate" : "(unset)");
		EXPECT_EQ(State("aim_color"), c.named ? "3.000000" : "(unset)");

		aimAt(-1);
		EXPECT_EQ(Raised("aim_fade"), c.named ? 1 : 0);
		EXPECT_FALSE(player->MPAimHighlight);
		EXPECT_EQ(player->aimFadeStartTime, c.named ? gameLocal.realClientTime : 0);
		gameLocal.realClientTime += 2001;
		player->UpdateHud();
		EXPECT_EQ(player->aimFadeStartTime, 0);
	}
}

}  // namespace
