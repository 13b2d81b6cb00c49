// The player hurt in the sample game's box room: the health and armour a hit
// costs by armour, protection and skill; the knockback, the floor of the
// health, death with its script states and respawn times, the protection a
// single player gains from repeated hits; the console's give, damage and
// kill; the heart that stops at death without dividing by zero; the timed
// powerups with the health they pay out or drain, the envirosuit's light,
// the invisibility's skin and the skins berserk and invulnerability make of
// the chosen one; the health recharge; the view's impulses, the recoil and
// the shake; the death skin and the third-person camera drawing back from
// the body toward the respawn.
#include <string>
#include <vector>

#include "vesk/game/SampleMapFixture.h"
#include "support/RecordingGui.h"
#include "framework/decl/DeclSkin.h"
#include "kalib/Color.h"
#include "kalib/services/CmdSystem.h"
#include "vesk/SysCvar.h"
#include "vesk/ai/AI.h"
#include "vesk/entities/Fx.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/world/WorldSpawn.h"

namespace {

class PlayerHurt : public SampleMap {
protected:
	void AddFiles() override {
		Add("def/test_damage.def",
			"entityDef damage_ten { \"damage\" \"10\" \"knockback\" \"0\" }\n"
			"entityDef damage_push10 { \"damage\" \"1\" \"knockback\" \"10\" }\n"
			"entityDef damage_push150 { \"damage\" \"1\" \"knockback\" \"150\" }\n"
			"entityDef damage_huge { \"damage\" \"5000\" \"knockback\" \"0\" }\n"
			"entityDef damage_ignored { \"damage\" \"10\" \"ignore_player\" \"1\" }\n"
			"entityDef powerup_berserk { \"time\" \"30\" }\n"
			"entityDef envirosuit_light { \"spawnclass\" \"TestEntity\" \"enviro_offset\" \"10 0 2\" }\n"
			"entityDef damage_kick { \"damage\" \"1\" \"knockback\" \"0\" \"kick_time\" \"400\""
			" \"kick_amplitude\" \"2\" }\n"
			"entityDef damage_pellet { \"damage\" \"1\" \"knockback\" \"0\" \"kick_time\" \"100\""
			" \"dv_time\" \"2000\" \"blob_time\" \"30\" \"mtr_blob\" \"_white\" \"blob_x\" \"100\""
			" \"blob_y\" \"200\" \"blob_width\" \"64\" \"blob_height\" \"32\" }\n");
		// a quake near the player: 400 ms of a kick of strength 2 from ahead
		Add("fx/test_quake.fx", "fx fx/test_quake { { duration 1 offset 1, 0, 0 shake 400, 2, 300, 0, 0 } }\n");
	}
	void TearDown() override {
		g_skill.SetInteger(1);
		g_armorProtection.SetFloat(0.3f);
		g_useDynamicProtection.SetBool(true);
		g_testDeath.SetBool(false);
		pm_thirdPersonDeath.SetBool(false);
		gameLocal.isMultiplayer = false;
		SampleMap::TearDown();
	}
	kaPlayer *Spawned() {
		LoadBoxRoom();
		game->SpawnPlayer(0);
		Tics(2);
		return static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	}
	void Tics(int n) {
		for (int i = 0; i < n; i++) {
			game->RunFrame(cmds);
		}
	}
	usercmd_t cmds[MAX_CLIENTS] = {};
};

// Armour takes its share of a hit, rounded up, as far as it lasts, and never
// the whole hit; skill scales a hit from another than the world.
TEST_F(PlayerHurt, CalcDamagePointsSplitsHealthAndArmourBySkillAndProtection) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	struct Case {
		int damage;
		int armor;
		float protection;
		int skill;
		bool noArmor;
		int health;
		int save;
	} cases[] = {
		{10, 50, 0.3f, 1, false, 7, 3},
		{10, 2, 0.3f, 1, false, 8, 2},
		{1, 10, 1.0f, 1, false, 1, 0},
		{4, 10, 1.0f, 1, false, 1, 3},
		{10, 50, 0.3f, 1, true, 10, 0},
		{0, 50, 0.3f, 1, false, 0, 0},
		{1, 0, 0.3f, 0, false, 1, 0},
		{20, 0, 0.3f, 2, false, 34, 0},
		{20, 0, 0.3f, 3, false, 70, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.damage * 1000 + c.armor * 10 + c.skill);
		kaDict def;
		def.Set("damage", va("%d", c.damage));
		def.Set("noArmor", c.noArmor ? "1" : "0");
		player->inventory.armor = c.armor;
		g_armorProtection.SetFloat(c.protection);
		g_skill.SetInteger(c.skill);
		int health = -1, save = -1;
		// the inflictor is not the world, the attacker none
		player->CalcDamagePoints(player, nullptr, &def, 1.0f, -1, &health, &save);
		EXPECT_EQ(health, c.health);
		EXPECT_EQ(save, c.save);
	}
	// god mode protects unless the definition says otherwise
	kaDict def;
	def.Set("damage", "10");
	player->inventory.armor = 0;
	g_skill.SetInteger(1);
	player->godMode = true;
	int health = -1, save = -1;
	player->CalcDamagePoints(gameLocal.world, nullptr, &def, 1.0f, -1, &health, &save);
	EXPECT_EQ(health, 0);
	def.Set("noGod", "1");
	player->CalcDamagePoints(gameLocal.world, nullptr, &def, 1.0f, -1, &health, &save);
	EXPECT_EQ(health, 10);
}

TEST_F(PlayerHurt, DamagePushesThePlayerAndIgnoresWhatItCannotUse) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	g_useDynamicProtection.SetBool(false);
	player->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_push10", 1.0f, -1);
	// 1000 x 10 / 200 along the direction
	EXPECT_NEAR(player->playerPhysics.GetLinearVelocity().x, 50.0f, 1e-3f);
	EXPECT_EQ(player->health, 99);
	EXPECT_FALSE(player->AI_PAIN && player->health <= 0);

	logged.clear();
	player->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_nonesuch", 1.0f, -1);
	EXPECT_NE(logged.find("Unknown damageDef 'damage_nonesuch'"), std::string::npos) << logged;
	player->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_ignored", 1.0f, -1);
	EXPECT_EQ(player->health, 99);
	// a hit without a direction pushes nowhere and keeps the velocity finite
	player->playerPhysics.SetLinearVelocity(vec3_origin);
	player->Damage(nullptr, nullptr, vec3_origin, "damage_push150", 1.0f, -1);
	EXPECT_EQ(player->playerPhysics.GetLinearVelocity(), vec3_origin);
	EXPECT_EQ(player->health, 98);
}

// From a scale of 1 fifteen hits more than half a second apart lower it to
// 0.25, and no further; a hit still costs at least a point.
TEST_F(PlayerHurt, RepeatedHitsRaiseTheSinglePlayersProtection) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->health = 100000;
	for (int i = 0; i < 20; i++) {
		player->Damage(nullptr, nullptr, kaVec3(0, 0, 1), "damage_generic", 1.0f, -1);
		player->lastDamageTime -= 1000;
	}
	EXPECT_NEAR(player->dynamicProtection, 0.25f, 1e-4f);
	EXPECT_EQ(player->health, 100000 - 20);
	// hits close together lower it once
	player->dynamicProtection = 1.0f;
	player->Damage(nullptr, nullptr, kaVec3(0, 0, 1), "damage_generic", 1.0f, -1);
	player->Damage(nullptr, nullptr, kaVec3(0, 0, 1), "damage_generic", 1.0f, -1);
	EXPECT_NEAR(player->dynamicProtection, 0.95f, 1e-4f);
}

TEST_F(PlayerHurt, DeathFloorsTheHealthRunsTheDeathStatesAndStopsTheHeart) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->spawnArgs.Set("respawn_delay", "2.5");
	const int start = gameLocal.time;
	player->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_huge", 1.0f, -1);
	EXPECT_EQ(player->health, -999);
	EXPECT_TRUE(player->AI_DEAD);
	EXPECT_STREQ(player->GetAnimState(ANIMCHANNEL_LEGS), "Legs_Death");
	EXPECT_STREQ(player->GetAnimState(ANIMCHANNEL_TORSO), "Torso_Death");
	EXPECT_EQ(player->respawnAllowedTime, start + 2500);
	EXPECT_EQ(player->respawnForcedTime, start + 12500);
	// the body still takes hits; a second death only sets pain
	EXPECT_TRUE(player->fl.takedamage);
	player->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_ten", 1.0f, -1);
	EXPECT_EQ(player->health, -999);
	EXPECT_TRUE(player->AI_PAIN);
	// the heart blends to a stop and a stopped heart never beats
	EXPECT_FLOAT_EQ(player->heartInfo.GetCurrentValue(float(start + 10000)), 0.0f);
	EXPECT_EQ(kaPlayer::HeartBeatPeriod(0), 0);
	EXPECT_EQ(kaPlayer::HeartBeatPeriod(70), 857);
	Tics(5);
	// the kill of a dead player does nothing
	player->Kill(false, false);
	EXPECT_EQ(player->health, -999);
}

// A body whose combat contents went after its death can be hit again once
// the player is placed back in the world.
TEST_F(PlayerHurt, APlayerPlacedAgainAfterDeathCanBeHitAgain) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	ASSERT_NE(player->GetCombatModel(), nullptr);
	const int contents = player->GetCombatModel()->GetContents();
	ASSERT_NE(contents, 0);
	g_testDeath.SetBool(true);
	player->spawnArgs.Set("deathSkinTime", "1");
	player->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_huge", 1.0f, -1);
	Tics(5);
	g_testDeath.SetBool(false);
	ASSERT_EQ(player->GetCombatModel()->GetContents(), 0) << "the body's contents went";
	player->SpawnToPoint(player->GetPhysics()->GetOrigin(), ang_zero);
	EXPECT_EQ(player->GetCombatModel()->GetContents(), contents);
}

TEST_F(PlayerHurt, TheConsoleGivesDamagesAndKills) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	g_useDynamicProtection.SetBool(false);
	player->inventory.armor = 0;
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, va("damage %s 30", player->GetName()));
	EXPECT_EQ(player->health, 70) << logged;
	EXPECT_TRUE(player->Give("health", "20"));
	EXPECT_EQ(player->health, 90);
	EXPECT_TRUE(player->Give("health", "500"));
	EXPECT_EQ(player->health, 100);
	EXPECT_FALSE(player->Give("health", "1"));
	EXPECT_TRUE(player->Give("heartRate", "200"));
	EXPECT_EQ(player->heartRate, 130);
	// air in percent of the full supply, capped at it
	EXPECT_EQ(player->airCounter, pm_air.GetInteger()) << "a fresh life breathes its fill";
	EXPECT_FALSE(player->Give("air", "10"));
	player->airCounter = 900;
	EXPECT_TRUE(player->Give("air", "25"));
	EXPECT_EQ(player->airCounter, 900 + pm_air.GetInteger() / 4);
	EXPECT_TRUE(player->Give("air", "50"));
	EXPECT_EQ(player->airCounter, pm_air.GetInteger());
	const int ammo = player->inventory.AmmoIndexForAmmoClass("ammo_test");
	const int rounds = player->inventory.ammoCounts[ammo];
	EXPECT_TRUE(player->Give("ammo_test", "8"));
	EXPECT_EQ(player->inventory.ammoCounts[ammo], rounds + 8);
	logged.clear();
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "give nonesuch 3");
	EXPECT_NE(logged.find("Unknown stat 'nonesuch' added to player's inventory"), std::string::npos) << logged;
	// god mode does not save from the kill
	player->godMode = true;
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "kill");
	EXPECT_LE(player->health, 0);
	EXPECT_TRUE(player->AI_DEAD);
	EXPECT_FALSE(player->godMode);
	// a dead player is given nothing
	EXPECT_FALSE(player->Give("health", "10"));
}

TEST_F(PlayerHurt, PowerupsRunTheirTimeAndLendTheirFactors) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	// no time: the definition's, in seconds
	const int start = gameLocal.time;
	EXPECT_TRUE(player->GivePowerUp(BERSERK, 0));
	EXPECT_EQ(player->inventory.powerupExpiry[BERSERK], start + 30000);
	EXPECT_FLOAT_EQ(player->PowerUpModifier(2), 30.0f);
	EXPECT_FLOAT_EQ(player->PowerUpModifier(7), 1.0f);
	// berserk strengthens the hits the player deals
	int damage = 10;
	player->DamageFeedback(gameLocal.world, player, damage);
	EXPECT_EQ(damage, 17);
	// out of range: refused, nothing changes
	logged.clear();
	const int bits = player->inventory.powerupBits;
	EXPECT_FALSE(player->GivePowerUp(8, 1000));
	EXPECT_FALSE(player->GivePowerUp(-1, 1000));
	EXPECT_EQ(player->inventory.powerupBits, bits);
	EXPECT_NE(logged.find("Player given power up 8\n which is out of range"), std::string::npos) << logged;
	// invulnerability by the statistic, for its seconds; it protects, then ends
	EXPECT_TRUE(player->Give("invulnerability", "0.1"));
	EXPECT_TRUE(player->PowerUpActive(INVULNERABILITY));
	const int health = player->health;
	player->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_ten", 1.0f, -1);
	EXPECT_EQ(player->health, health);
	Tics(8);
	EXPECT_FALSE(player->PowerUpActive(INVULNERABILITY));
	EXPECT_TRUE(player->PowerUpActive(BERSERK));
	// "mega" sets the bit and its time alone
	EXPECT_TRUE(player->Give("mega", "5"));
	EXPECT_TRUE(player->PowerUpActive(MEGAHEALTH));
}

// The pool pays out 5 at a time every 333 ms; the hardest skill drains 5
// every 5 seconds down to 25, and never while invulnerable.
TEST_F(PlayerHurt, TheHealthPoolPaysOutInPulsesAndTheHardestSkillDrains) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->health = 50;
	player->GiveHealthPool(12.0f);
	std::vector<int> seen;
	for (int i = 0; i < 70 && player->healthPool > 0.0f; i++) {
		const int before = player->health;
		Tics(1);
		if (player->health != before) {
			seen.push_back(player->health - before);
		}
	}
	EXPECT_EQ(seen, (std::vector<int>{5, 5, 2}));

	g_skill.SetInteger(3);
	player->health = 40;
	player->nextHealthTakeTime = 0;
	Tics(1);
	EXPECT_EQ(player->health, 35);
	for (int i = 0; i < 60 * 16; i++) {
		Tics(1);
	}
	EXPECT_EQ(player->health, 25);
	player->health = 60;
	player->GivePowerUp(INVULNERABILITY, 100000);
	for (int i = 0; i < 60 * 6; i++) {
		Tics(1);
	}
	EXPECT_EQ(player->health, 60);
}

// A hit from ahead kicks the view up, fading with the square of the time
// left and never beyond 70 degrees; death fades the screen to black.
TEST_F(PlayerHurt, HitsKickTheViewAndDeathFadesTheScreen) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	// the hit comes from the front: along the view's forward axis
	player->Damage(nullptr, nullptr, player->firstPersonAxis[0], "damage_kick", 1.0f, -1);
	kaPlayerView &view = player->playerView;
	EXPECT_EQ(view.kickEndTime, gameLocal.GetTimeGroupTime(0) + 400);
	EXPECT_NEAR(view.kickAngles.pitch, 2.0f, 1e-4f);
	const kaAngles kick = view.AngleOffset();
	// 400 ms left: 2 x 400 x 400 x 0.0001
	EXPECT_NEAR(kick.pitch, 32.0f, 1e-3f);
	view.kickAngles.pitch = 100.0f;
	EXPECT_FLOAT_EQ(view.AngleOffset().pitch, 70.0f);
	Tics(30);
	EXPECT_EQ(view.AngleOffset(), ang_zero);

	// a fade blends from clear to the colour on the player's clock
	view.Fade(kaVec4(1, 0, 0, 1), 1000);
	Tics(30);
	view.ScreenFade();
	EXPECT_NEAR(view.fadeColor[0], 0.5f, 0.02f);
	EXPECT_NEAR(view.fadeColor[3], 0.5f, 0.02f);
	Tics(40);
	view.ScreenFade();
	EXPECT_EQ(view.fadeColor, kaVec4(1, 0, 0, 1));
	// a flash clears again and ends
	view.Flash(kaVec4(1, 1, 1, 1), 100);
	Tics(12);
	view.ScreenFade();
	EXPECT_EQ(view.fadeEndTime, 0);

	player->Kill(false, false);
	EXPECT_EQ(view.fadeToColor, colorBlack);
	EXPECT_GT(view.fadeEndTime, 0);
	EXPECT_NEAR(view.fadeRate, 1.0f / 12000.0f, 1e-9f);
}

// A burst of pellets within 150 ms is one impulse: one blob, one kick, one
// double vision; later hits add double vision up to five seconds ahead and
// take the blob that ends first. A recoil waits for the kick to end.
TEST_F(PlayerHurt, ABurstOfHitsIsOneImpulseAndTheRecoilWaitsForTheKick) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	g_useDynamicProtection.SetBool(false);
	kaPlayerView &view = player->playerView;
	const auto blobsShowing = [&view] {
		int n = 0;
		for (const DamageBlob_t &blob : view.screenBlobs) n += blob.endTime > gameLocal.GetTimeGroupTime(0);
		return n;
	};
	const int t1 = gameLocal.GetTimeGroupTime(1);
	for (int pellet = 0; pellet < 3; pellet++) {
		player->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_pellet", 1.0f, -1);
	}
	EXPECT_EQ(blobsShowing(), 1);
	EXPECT_EQ(view.doubleVisionEndTime, t1 + 2000);
	const DamageBlob_t *blob = &view.screenBlobs[0];
	EXPECT_EQ(blob->endTime - blob->fadeStartTime, 30) << "a whole tic's length: the time as it is";
	EXPECT_NEAR(blob->x, 100.0f, 32.0f);
	EXPECT_NEAR(blob->width, 64.0f, 8.0f);
	EXPECT_FLOAT_EQ(blob->width / blob->height, 2.0f);

	for (int hit = 0; hit < 4; hit++) {
		Tics(10);
		player->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_pellet", 1.0f, -1);
	}
	EXPECT_LE(view.doubleVisionEndTime, gameLocal.GetTimeGroupTime(1) + 5000);
	EXPECT_EQ(view.doubleVisionEndTime, gameLocal.GetTimeGroupTime(1) + 5000) << "capped";

	// the recoil of a fired weapon, once the hit's kick is over
	kaDict weaponDef;
	weaponDef.Set("recoilTime", "80");
	Tics(10);
	ASSERT_LT(view.kickEndTime, gameLocal.GetTimeGroupTime(0));
	player->WeaponFireFeedback(&weaponDef);
	EXPECT_EQ(view.kickEndTime, gameLocal.GetTimeGroupTime(0) + 80);
	EXPECT_EQ(view.kickAngles, kaAngles(5, 0, 0));
	weaponDef.Set("recoilAngles", "1 2 3");
	player->WeaponFireFeedback(&weaponDef);
	EXPECT_EQ(view.kickAngles, kaAngles(5, 0, 0)) << "the first kick still runs";
}

// A test death wears the death skin: no shadow, the time of death stamped,
// the body's contents gone once the definition's time has passed; a life
// takes the skin off again.
TEST_F(PlayerHurt, ATestDeathWearsTheDeathSkinAndLosesItsContentsInTime) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	g_testDeath.SetBool(true);
	player->spawnArgs.Set("deathSkinTime", "500");
	player->Kill(false, false);
	const int died = gameLocal.time;
	Tics(1);
	EXPECT_TRUE(player->deathSkinActive);
	EXPECT_TRUE(player->GetRenderEntity()->noShadow);
	EXPECT_NEAR(player->GetRenderEntity()->shaderParms[7], float(died) * 0.001f, 0.02f);
	EXPECT_NE(player->GetCombatModel() ? player->GetCombatModel()->GetContents() : 0, 0);
	Tics(40);
	EXPECT_EQ(player->deathContentsClearTime, 0);
	EXPECT_EQ(player->GetCombatModel() ? player->GetCombatModel()->GetContents() : 0, 0) << "contents off";

	player->health = 100;
	player->UpdateDeathSkin(false);
	EXPECT_FALSE(player->deathSkinActive);
	EXPECT_FALSE(player->GetRenderEntity()->noShadow);
	EXPECT_EQ(player->GetRenderEntity()->shaderParms[7], 0.0f);
}

// Without a shaking sound near the eye the view stays still, yet the shake
// draws its three random numbers each time, so that the game's random
// numbers run alike whether something shakes or not.
TEST_F(PlayerHurt, TheShakeDrawsThreeNumbersAndStaysStillInQuiet) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	kaRandom expected(gameLocal.random.GetSeed());
	for (int i = 0; i < 3; i++) {
		expected.Next();
	}
	player->playerView.CalculateShake();
	EXPECT_EQ(gameLocal.random.GetSeed(), expected.GetSeed());
	EXPECT_EQ(player->playerView.shakeAngles, ang_zero);
	EXPECT_EQ(player->playerView.ShakeAxis(), mat3_identity);
}

// The envirosuit's helmet light rides ahead of the eye while the suit lasts
// and goes with it.
TEST_F(PlayerHurt, TheEnvirosuitsHelmetLightRidesOnTheEye) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	ASSERT_TRUE(player->GivePowerUp(ENVIROSUIT, 1000));
	kaEntity *light = player->helmetLight.GetEntity();
	ASSERT_NE(light, nullptr);
	Tics(1);
	const kaVec3 ahead = player->firstPersonOrigin + 10.0f * player->firstPersonAxis[0] +
		2.0f * player->firstPersonAxis[2];
	EXPECT_LT((light->GetPhysics()->GetOrigin() - ahead).Length(), 0.01f);
	Tics(70);
	EXPECT_FALSE(player->PowerUpActive(ENVIROSUIT));
	EXPECT_EQ(player->helmetLight.GetEntity(), nullptr);
}

// Invisibility dresses the living body in the definition's skin for as long
// as it lasts; the body's own skin comes back after.
TEST_F(PlayerHurt, InvisibilityWearsItsSkinWhileItLasts) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	const kaDeclSkin *own = player->GetRenderEntity()->skin;
	player->spawnArgs.Set("skin_invisibility", "skins/test_invisible");
	ASSERT_TRUE(player->GivePowerUp(INVISIBILITY, 200));
	Tics(1);
	const kaDeclSkin *invisible = declManager->FindSkin("skins/test_invisible");
	ASSERT_NE(invisible, nullptr);
	EXPECT_EQ(player->GetRenderEntity()->skin, invisible);
	Tics(15);
	EXPECT_FALSE(player->PowerUpActive(INVISIBILITY));
	EXPECT_EQ(player->GetRenderEntity()->skin, own);
}

// Berserk wears the chosen skin's "_berserk" look in any game,
// invulnerability its "_invuln" look in a multiplayer game only; without a
// chosen skin the body keeps its own. Every powerup given flashes the HUD's
// pickup.
TEST_F(PlayerHurt, BerserkAndInvulnerabilityWearTheChosenSkinsLook) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	tavro_test::RecordingGui hud{"guis/hud.gui"};
	player->hud = &hud;
	struct Case {
		int powerup;
		bool multiplayer;
		const char *skinName;
		const char *worn;  // the powerup's skin, or null for none
	};
	const Case cases[] = {
		{BERSERK, false, "skins/test_marine", "skins/test_marine_berserk"},
		{BERSERK, false, "", nullptr},
		{INVULNERABILITY, false, "skins/test_marine", nullptr},
		{INVULNERABILITY, true, "skins/test_marine", "skins/test_marine_invuln"},
		{INVULNERABILITY, true, "", nullptr},
		{ADRENALINE, false, "skins/test_marine", nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.powerup) + " " + c.skinName + (c.multiplayer ? " multiplayer" : ""));
		player->ClearPowerUps();
		hud.namedEvents.clear();
		player->playerSkinName = c.skinName;
		gameLocal.isMultiplayer = c.multiplayer;
		ASSERT_TRUE(player->GivePowerUp(c.powerup, 5000));
		gameLocal.isMultiplayer = false;
		if (c.worn) {
			ASSERT_NE(player->powerupSkin, nullptr);
			EXPECT_STREQ(player->powerupSkin->GetName(), c.worn);
		} else {
			EXPECT_EQ(player->powerupSkin, nullptr);
		}
		EXPECT_EQ(hud.namedEvents, std::vector<std::string>{"itemPickup"});
	}
	player->ClearPowerUps();
	player->playerSkinName = "skins/test_marine";
	player->GivePowerUp(BERSERK, 5000);
	Tics(1);
	EXPECT_EQ(player->GetRenderEntity()->skin, player->powerupSkin) << "worn by the living body";
	player->ClearPowerUps();
	player->hud = nullptr;
}

// The recharge gives a point of health per interval passed, the part of an
// interval left over carried to the next; an interval of no length gives
// nothing rather than dividing by zero.
TEST_F(PlayerHurt, TheHealthRechargeGivesAPointPerIntervalPassed) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	for (const int interval : {100, 0}) {
		SCOPED_TRACE(interval);
		player->health = 50;
		player->StartHealthRecharge(interval);
		const int start = gameLocal.time;
		Tics(30);
		const int passed = gameLocal.time - start;
		EXPECT_EQ(player->health, interval ? 50 + passed / interval : 50);
		if (interval) {
			EXPECT_EQ(player->healthRechargeTime, start + passed / interval * interval);
		}
	}
	player->healthRechargeOn = false;
}

// Dead, with the third-person death camera, the camera stays 20 units from
// the body until the last 3 seconds before the player may respawn, draws
// back over them and stands 140 units off from then on.
TEST_F(PlayerHurt, TheDeathCameraDrawsBackTowardTheRespawn) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->Damage(nullptr, nullptr, kaVec3(0, 0, -1), "damage_huge", 1.0f, 0);
	ASSERT_LE(player->health, 0);
	pm_thirdPersonDeath.SetBool(true);
	struct Case {
		int respawnIn;  // ms from now
		float range;
	};
	const Case cases[] = {{10000, 20}, {3000, 20}, {1500, 80}, {0, 140}, {-500, 140}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.respawnIn);
		player->respawnAllowedTime = gameLocal.time + c.respawnIn;
		player->CalculateRenderView();
		kaVec3 origin;
		kaMat3 axis;
		player->GetViewPos(origin, axis);
		origin.z += 8.0f;
		EXPECT_NEAR((player->GetRenderView()->viewOrigin - origin).Length(), c.range, 0.01f);
	}
}

// A shaking effect near the player kicks its view: the camera's offset is
// the effect's kick, fading out over the shake's time; a player farther than
// the shake reaches stays still.
TEST_F(PlayerHurt, AnEffectsShakeKicksTheViewOfAPlayerNearIt) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	for (const float away : {100.0f, 400.0f}) {
		SCOPED_TRACE(away);
		player->playerView.ClearEffects();
		const kaVec3 origin = player->GetPhysics()->GetOrigin() + kaVec3(away, 0, 0);
		ASSERT_NE(kaEntityFx::StartFx("fx/test_quake", &origin, nullptr, nullptr, false), nullptr);
		Tics(2);
		const kaAngles kick = player->playerView.AngleOffset();
		if (away > 300.0f) {
			EXPECT_EQ(kick, ang_zero);
			continue;
		}
		EXPECT_GT(kick.pitch, 0.0f);
		EXPECT_EQ(kick.yaw, 0.0f);
		Tics(30);
		EXPECT_EQ(player->playerView.AngleOffset(), ang_zero) << "over after 400 ms";
	}
}

// An entity spawned from the named definition at the origin given.
kaEntity *SpawnedAt(const char *def, const char *origin) {
	kaDict args;
	args.Set("classname", def);
	args.Set("origin", origin);
	kaEntity *ent = nullptr;
	gameLocal.SpawnEntityDef(args, &ent);
	return ent;
}

// Under an influence the monsters' hits pass the player by; the world's
// still land, and without the influence the monster's do.
TEST_F(PlayerHurt, AMonstersHitPassesAPlayerUnderAnInfluence) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	kaEntity *monster = SpawnedAt("monster_test", "0 128 0");
	ASSERT_TRUE(monster && monster->IsType(kaAI::Type));
	player->inventory.armor = 0;
	const struct {
		int influence;
		bool byMonster;
		bool lands;
	} cases[] = {{1, true, false}, {1, false, true}, {0, true, true}};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.influence) + (c.byMonster ? " monster" : " world"));
		player->influenceLevel = c.influence;
		const int health = player->health;
		kaEntity *by = c.byMonster ? monster : nullptr;
		player->Damage(by, by, kaVec3(1, 0, 0), "damage_ten", 1.0f, -1);
		EXPECT_EQ(player->health < health, c.lands);
	}
	player->influenceLevel = 0;
}

// A hit the player lands on an actor or a damagable object tells its HUD the
// time of the hit and flashes the name of the client aimed at on the
// crosshair (or flashes and fades the one aimed at before); a hit on
// anything else, or of no damage, tells nothing.
TEST_F(PlayerHurt, AHitThePlayerLandsTellsTheHudAndTheCrosshair) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	kaEntity *monster = SpawnedAt("monster_test", "0 128 0");
	kaEntity *damagable = SpawnedAt("func_damagable", "0 -128 0");
	kaEntity *plain = SpawnedAt("func_static", "64 0 0");
	ASSERT_TRUE(monster && damagable && plain);
	tavro_test::RecordingGui hud("guis/hud.gui");
	tavro_test::RecordingGui crosshair("guis/crosshair.gui");
	kaUserInterface *const ownHud = player->hud;
	kaUserInterface *const ownCrosshair = player->crosshairGui;
	player->hud = &hud;
	player->crosshairGui = &crosshair;
	gameLocal.userInfo[0].Set("ui_name", "Aimed");
	player->colorIndex = 3;

	const struct {
		kaEntity *victim;
		int damage;
		int aimed, lastAimed;
		std::vector<std::string> hudEvents, crosshairEvents;
	} cases[] = {
		{monster, 10, -1, -1, {"hitTime"}, {}},
		{damagable, 10, 0, -1, {"hitTime"}, {"aim_flash"}},
		{damagable, 10, -1, 0, {"hitTime"}, {"aim_flash", "aim_fade"}},
		{damagable, 0, 0, -1, {}, {}},
		{plain, 10, 0, -1, {}, {}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.victim->GetClassname()) + " " + std::to_string(c.damage) + " " +
			std::to_string(c.aimed) + " " + std::to_string(c.lastAimed));
		hud.namedEvents.clear();
		crosshair.namedEvents.clear();
		crosshair.state.Clear();
		player->aimedClient = c.aimed;
		player->lastAimedClient = c.lastAimed;
		int damage = c.damage;
		player->DamageFeedback(c.victim, player, damage);
		EXPECT_EQ(hud.namedEvents, c.hudEvents);
		EXPECT_EQ(crosshair.namedEvents, c.crosshairEvents);
		if (!c.crosshairEvents.empty()) {
			EXPECT_STREQ(crosshair.GetStateString("aim_text", ""), "Aimed");
			EXPECT_FLOAT_EQ(crosshair.GetStateFloat("aim_color", "0"), 3.0f);
			EXPECT_EQ(player->MPAimHighlight, c.aimed != -1);
		}
	}
	player->aimedClient = player->lastAimedClient = -1;
	player->hud = ownHud;
	player->crosshairGui = ownCrosshair;
}

}  // namespace
