// The player's heart, breath and the ways the map takes it over, in the
// sample game's box room: the heart rate the body asks for and the beat's
// loudness, the air that runs out in a vacuum at any tic rate and the
// envirosuit's timer that keeps it, cinematics while dead, a private camera
// ended while spectating, the influence's overlay, and teleports.
#include <string>
#include <vector>

#include "framework/UsercmdGen.h"
#include "support/BoxRoomPlayer.h"
#include "vesk/entities/Camera.h"
#include "vesk/physics/PhysicsCVars.h"
#include "vesk/player/PlayerCVars.h"

namespace {

class PlayerBody : public BoxRoomPlayer {
protected:
	void AddFiles() override {
		Add("def/noair.def", "entityDef damage_noair { \"damage\" \"1\" \"knockback\" \"0\" \"delay\" \"1\" }\n");
	}
	void TearDown() override {
		usercmd_hz = 60;
		gameLocal.vacuumAreaNum = -1;
		BoxRoomPlayer::TearDown();
	}
};

// The base rate grows 20 per 100 health lost and toward 115 as stamina runs
// out, plus what a fresh hit adds by how fresh it is.
TEST_F(PlayerBody, TheBaseHeartRateFollowsHealthStaminaAndFreshDamage) {
	ASSERT_NE(Held(), nullptr);
	const float full = pm_stamina.GetFloat();
	ASSERT_EQ(full, 24.0f);
	struct Case {
		int health;
		float stamina;
		int sinceDamage;  // -1 never
		int rate;
	} cases[] = {
		{100, 24.0f, -1, 70}, {0, 24.0f, -1, 90}, {50, 24.0f, -1, 80}, {100, 0.0f, -1, 115},
		{100, 12.0f, -1, 92}, {100, 24.0f, 5000, 70}, {100, 24.0f, 4999, 75}, {100, 24.0f, 2500, 75},
		{100, 24.0f, 2499, 80}, {100, 24.0f, 1000, 80}, {100, 24.0f, 999, 85}, {0, 0.0f, 10, 130},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.health * 100000 + int(c.stamina) * 10000 + c.sinceDamage);
		player->health = c.health;
		player->stamina = c.stamina;
		player->lastDamageTime = c.sinceDamage < 0 ? 0 : gameLocal.time - c.sinceDamage;
		EXPECT_EQ(player->GetBaseHeartRate(), c.rate);
	}
	// without stamina (a map that turns it off) the rate is the resting one
	pm_stamina.SetFloat(0.0f);
	player->health = 100;
	player->lastDamageTime = 0;
	EXPECT_EQ(player->GetBaseHeartRate(), 70);
	pm_stamina.SetFloat(full);
}

// A full, rested player blends to 70 and is never heard; adrenaline holds
// the rate at 135 whatever the blend says.
TEST_F(PlayerBody, TheHeartBlendsToItsRateAndBeatsOnlyWhenWeakened) {
	ASSERT_NE(Held(), nullptr);
	Tics(240);
	EXPECT_EQ(player->heartRate, 70);
	EXPECT_GT(player->lastHeartBeatTime, 0) << "a silent beat still counts";

	player->GivePowerUp(ADRENALINE, 10000);
	Tics(1);
	EXPECT_EQ(player->heartRate, 135);
	const float target = player->heartInfo.GetEndValue();
	Tics(200);
	EXPECT_EQ(player->heartRate, 135);
	EXPECT_EQ(player->heartInfo.GetEndValue(), target) << "no blend while adrenaline runs";

	// a dead heart is not moved unless forced
	player->ClearPowerup(ADRENALINE);
	player->AI_DEAD = true;
	player->AdjustHeartRate(50, 1.0f, 0.0f, false);
	EXPECT_EQ(player->heartInfo.GetEndValue(), target);
	player->AdjustHeartRate(50, 1.0f, 0.5f, true);
	EXPECT_EQ(player->heartInfo.GetEndValue(), 50.0f);
	EXPECT_EQ(player->heartInfo.GetStartTime(), float(gameLocal.time + 500));
	EXPECT_EQ(player->lastHeartAdjustTime, gameLocal.time);
}

// One breath goes per 1/60 s: every tic at 60 Hz, every other at 120 Hz, so
// the default air lasts 30 s at either; it comes back 2 a tic.
TEST_F(PlayerBody, AirRunsOutInAVacuumAtAnyTicRate) {
	ASSERT_NE(Held(), nullptr);
	ASSERT_EQ(pm_air.GetInteger(), 1800);
	ASSERT_EQ(gameRenderWorld->NumAreas(), 1);
	gameLocal.vacuumAreaNum = 0;  // the box room's one area
	for (int hz : {60, 120}) {
		SCOPED_TRACE(hz);
		usercmd_hz = hz;
		player->airCounter = 1800;
		player->inVacuum = false;
		player->UpdateAir();
		EXPECT_TRUE(player->inVacuum);
		const int start = player->airCounter;
		for (int i = 0; i < 120; i++) {
			gameLocal.framenum++;
			player->UpdateAir();
		}
		EXPECT_EQ(start - player->airCounter, hz == 60 ? 120 : 60);
		EXPECT_EQ(player->hud ? player->hud->GetStateInt("player_air") : -1, 100 * player->airCounter / 1800);
	}
	// the envirosuit's timer keeps the player out of the vacuum
	player->GivePowerUp(ENVIROTIME, 10000);
	const int left = player->airCounter;
	player->UpdateAir();
	EXPECT_FALSE(player->inVacuum);
	EXPECT_EQ(player->airCounter, left + 2);
	player->airCounter = 1799;
	player->UpdateAir();
	EXPECT_EQ(player->airCounter, 1800);
}

// Empty, the vacuum hurts once its definition's delay has passed since the
// last hurt, the first as soon as the game time is past it; a dead player
// does not breathe.
TEST_F(PlayerBody, NoAirHurtsOnceADelay) {
	ASSERT_NE(Held(), nullptr);
	ASSERT_LT(gameLocal.time, 1000);
	gameLocal.vacuumAreaNum = 0;
	player->airCounter = 0;
	std::vector<int> hurts;
	int lastHurt = player->lastAirDamageTime;
	while (gameLocal.time < 3200) {
		Tics(1);
		if (player->lastAirDamageTime != lastHurt) {
			lastHurt = player->lastAirDamageTime;
			hurts.push_back(lastHurt);
		}
	}
	ASSERT_EQ(hurts.size(), 3u);
	EXPECT_GT(hurts[0], 1000);
	EXPECT_LE(hurts[0], 1000 + 17);
	EXPECT_GT(hurts[1] - hurts[0], 1000);
	EXPECT_LE(hurts[1] - hurts[0], 1000 + 17);
	EXPECT_EQ(player->health, 97);
	EXPECT_EQ(player->airCounter, 0);
	player->health = 0;
	player->inVacuum = false;
	player->UpdateAir();
	EXPECT_FALSE(player->inVacuum) << "the dead are not updated";
}

// Entering and leaving a cinematic while dead keeps the player dead and
// hidden until the end shows it; a private camera ended while spectating
// leaves the player hidden.
TEST_F(PlayerBody, CinematicsAndPrivateCamerasHideThePlayer) {
	ASSERT_NE(Held(), nullptr);
	player->health = 0;
	player->AI_DEAD = true;
	player->EnterCinematic();
	EXPECT_TRUE(player->IsHidden());
	EXPECT_TRUE(player->AI_DEAD);
	EXPECT_TRUE(player->AI_ONGROUND);
	EXPECT_EQ(player->playerPhysics.GetLinearVelocity(), vec3_origin);
	player->ExitCinematic();
	EXPECT_FALSE(player->IsHidden());
	player->health = 100;

	kaEntity *camera = gameLocal.SpawnEntityType(kaCameraView::Type, nullptr);
	ASSERT_NE(camera, nullptr);
	player->SetPrivateCameraView(static_cast<kaCamera *>(camera));
	EXPECT_TRUE(player->IsHidden());
	player->spectating = true;
	player->SetPrivateCameraView(nullptr);
	EXPECT_TRUE(player->IsHidden());
	EXPECT_EQ(player->privateCamera, nullptr);
	player->spectating = false;
	player->SetPrivateCameraView(nullptr);
	EXPECT_FALSE(player->IsHidden());
}

TEST_F(PlayerBody, AnInfluenceSetsItsLevelOverlayAndSkin) {
	ASSERT_NE(Held(), nullptr);
	kaEntity *source = Spawned<kaEntity>("func_static");
	player->SetInfluenceView("textures/test/wall", "skins/none", 64.0f, source);
	EXPECT_NE(player->influenceMaterial, nullptr);
	EXPECT_NE(player->influenceSkin, nullptr);
	EXPECT_EQ(player->influenceEntity, source);
	EXPECT_EQ(player->influenceRadius, 64.0f);
	// empty names and no radius clear it all, whatever entity is given
	player->SetInfluenceView("", nullptr, 0.0f, source);
	EXPECT_EQ(player->influenceMaterial, nullptr);
	EXPECT_EQ(player->influenceSkin, nullptr);
	EXPECT_EQ(player->influenceEntity, nullptr);

	player->playerPhysics.SetLinearVelocity(kaVec3(50, 0, 0));
	player->SetInfluenceLevel(2);
	EXPECT_EQ(player->influenceLevel, 2);
	player->SetInfluenceLevel(0);
	EXPECT_EQ(player->playerPhysics.GetLinearVelocity(), vec3_origin) << "the end of an influence stops the player";
	player->SetInfluenceFov(60.0f);
	EXPECT_EQ(player->influenceFov, 60.0f);
}

// A single player teleported just above a floor lands on it; the exit is
// remembered for the teleporter's exit event; the view takes the angles.
TEST_F(PlayerBody, ATeleportPutsThePlayerOnTheFloorFacingItsAngles) {
	ASSERT_NE(Held(), nullptr);
	kaEntity *exit = Spawned<kaEntity>("func_static");
	player->playerPhysics.SetLinearVelocity(kaVec3(0, 100, 0));
	player->Teleport(kaVec3(100, 100, 10), kaAngles(0, 180, 0), exit);
	EXPECT_NEAR(player->GetPhysics()->GetOrigin().x, 100.0f, 1e-3f);
	EXPECT_NEAR(player->GetPhysics()->GetOrigin().z, 0.0f, 0.5f) << "put down on the floor";
	EXPECT_EQ(player->playerPhysics.GetLinearVelocity(), vec3_origin);
	EXPECT_NEAR(player->viewAngles.yaw, 180.0f, 1e-3f);
	EXPECT_EQ(player->previousViewYaw, 180.0f);
	EXPECT_EQ(player->teleportEntity.GetEntity(), exit);

	// high above the floor it stays where it arrives
	player->Teleport(kaVec3(-100, 0, 100), ang_zero, nullptr);
	EXPECT_NEAR(player->GetPhysics()->GetOrigin().z, 100.25f, 1e-3f);
	EXPECT_EQ(player->teleportEntity.GetEntity(), nullptr);
}

}  // namespace

namespace {

// A spectator is put pm_normalheight + 25 above the spot, hidden, and
// telefrags nobody; a player is put on it, shown.
TEST_F(PlayerBody, ASpectatorIsPlacedAboveTheSpotHiddenAndHarmless) {
	ASSERT_NE(Held(), nullptr);
	kaEntity *standing = Spawned<kaEntity>("actor_test");
	ASSERT_NE(standing, nullptr);
	standing->fl.takedamage = true;
	standing->SetOrigin(kaVec3(100, 100, 0));
	const int health = standing->health;
	player->spectating = true;
	player->SpawnToPoint(kaVec3(100, 100, 0), kaAngles(0, 45, 0));
	EXPECT_NEAR(player->GetPhysics()->GetOrigin().z, pm_normalheight.GetFloat() + 25.0f, 0.5f);
	EXPECT_TRUE(player->IsHidden());
	EXPECT_EQ(standing->health, health);
	EXPECT_FALSE(player->respawning);
	EXPECT_NEAR(player->viewAngles.yaw, 45.0f, 1e-3f);

	// a clip model turned before (by a rotating pusher) stands upright again
	player->spectating = false;
	player->playerPhysics.SetAxis(kaAngles(0, 90, 0).ToMat3());
	ASSERT_FALSE(player->playerPhysics.GetClipModel()->GetAxis().IsIdentity());
	player->SpawnToPoint(kaVec3(-100, -100, 0), ang_zero);
	EXPECT_FALSE(player->IsHidden());
	EXPECT_NEAR(player->GetPhysics()->GetOrigin().z, 0.0f, 0.5f);
	EXPECT_TRUE(player->playerPhysics.GetClipModel()->GetAxis().IsIdentity());
}

// What a player carries to the next map: its health and the weapon in hand,
// which the next map's player raises.
TEST_F(PlayerBody, PersistentInfoCarriesHealthAndTheWeaponInHand) {
	ASSERT_NE(Held(), nullptr);
	player->health = 57;
	player->currentWeapon = 1;
	player->SavePersistantInfo();
	player->health = 100;
	player->idealWeapon = -1;
	player->RestorePersistantInfo();
	EXPECT_EQ(player->health, 57);
	EXPECT_EQ(player->idealWeapon, 1);
}

}  // namespace
