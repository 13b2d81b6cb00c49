// The object grabber in the sample game's box room with the sample crate:
// in reach, held from the frame the attack goes down, thrown along the view
// when released near its hold point and dropped dead when released far, the
// hold running out after its seconds with the cool-down after it, what may
// never be grabbed, the weapon's grabber switched on by its script event;
// the pull's strength and damping; the monster classes that can be caught.
#include <cmath>

#include "support/BoxRoomPlayer.h"
#include "vesk/SysCvar.h"
#include "vesk/world/Moveable.h"
#include "vesk/weapons/Grabber.h"
#include "vesk/weapons/Projectile.h"

namespace {

const char *const SLOW_SHOT = R"(
entityDef projectile_slow {
	"spawnclass" "kaProjectile" "mins" "-2 -2 -2" "maxs" "2 2 2" "mass" "1" "velocity" "10 0 0" "gravity" "0"
	"remove_time" "100000"
}
)";

class GrabberInBox : public BoxRoomPlayer {
protected:
	void AddFiles() override { Add("def/projectile_slow.def", SLOW_SHOT); }
	void TearDown() override {
		delete grabber;
		g_grabberRandomMotion.SetBool(true);
		g_grabberEnableShake.SetBool(true);
		BoxRoomPlayer::TearDown();
	}
	// The player with its weapon up, a grabber of its own, and the sample
	// crate floating ahead of the eye.
	kaMoveable *Ready(float ahead) {
		if (!Held()) {
			return nullptr;
		}
		// the pull's jitter draws random numbers: the tests take it away
		g_grabberRandomMotion.SetBool(false);
		grabber = new kaGrabber;
		grabber->Initialize();
		kaDict args;
		args.Set("classname", "moveable_crate");
		const kaVec3 eye = player->firstPersonOrigin;
		args.Set("origin", (eye + kaVec3(ahead, 0, -12)).ToString());
		kaEntity *ent = nullptr;
		gameLocal.SpawnEntityDef(args, &ent);
		EXPECT_TRUE(ent && ent->IsType(kaMoveable::Type));
		ent->GetPhysics()->SetGravity(vec3_origin);
		return static_cast<kaMoveable *>(ent);
	}
	// One game tic, then the grabber's frame with the attack button as given.
	int Frame(bool attack) {
		Tics(1);
		player->usercmd.buttons = attack ? BUTTON_ATTACK : 0;
		return grabber->Update(player, false);
	}
	kaGrabber *grabber = nullptr;
};

TEST_F(GrabberInBox, ACrateInReachIsHeldAndThrownAlongTheView) {
	kaMoveable *crate = Ready(100.0f);
	ASSERT_NE(crate, nullptr);
	EXPECT_EQ(Frame(false), kaGrabber::GRAB_IN_REACH);
	EXPECT_EQ(Frame(true), kaGrabber::GRAB_HOLDING) << "held from the frame the attack goes down";
	EXPECT_EQ(grabber->HeldEntity(), crate);
	EXPECT_TRUE(crate->IsGrabbed());
	EXPECT_EQ(crate->GetPhysics()->GetGravity(), vec3_origin);
	EXPECT_NEAR((grabber->HoldPoint() - kaVec3(72, 0, 0)).Length(), 0.0f, 1e-3f);
	for (int i = 0; i < 30; i++) {
		ASSERT_EQ(Frame(true), kaGrabber::GRAB_HOLDING) << i;
	}
	EXPECT_LE(grabber->HoldForce().GetDistanceToGoal(), 64.0f);

	// released near its hold point: thrown at 1000 units a second
	EXPECT_EQ(Frame(false), kaGrabber::GRAB_RELEASED);
	EXPECT_EQ(grabber->HeldEntity(), nullptr);
	EXPECT_FALSE(crate->IsGrabbed());
	const kaVec3 velocity = crate->GetPhysics()->GetLinearVelocity();
	EXPECT_GT(velocity * player->firstPersonAxis[0], 900.0f);
	EXPECT_EQ(grabber->ReleaseTime(), 0);
}

// Released while still far from the hold point, the crate is dropped with
// no speed; the grabber cools down for a second before it grabs again.
TEST_F(GrabberInBox, AFarCrateIsDroppedAndTheGrabberCoolsDown) {
	kaMoveable *crate = Ready(250.0f);
	ASSERT_NE(crate, nullptr);
	ASSERT_EQ(Frame(true), kaGrabber::GRAB_HOLDING);
	EXPECT_GT(grabber->HoldForce().GetDistanceToGoal(), 64.0f);
	EXPECT_EQ(Frame(false), kaGrabber::GRAB_RELEASED);
	EXPECT_EQ(crate->GetPhysics()->GetLinearVelocity(0), vec3_origin);
	const int released = gameLocal.time;
	crate->GetPhysics()->SetOrigin(player->firstPersonOrigin + kaVec3(100, 0, -12));
	int state = kaGrabber::GRAB_RELEASED;
	while (state == kaGrabber::GRAB_RELEASED && gameLocal.time < released + 2000) {
		state = Frame(false);
	}
	EXPECT_EQ(state, kaGrabber::GRAB_IN_REACH);
	EXPECT_GE(gameLocal.time, released + 1000) << "a second after the drop";
	EXPECT_LT(gameLocal.time, released + 1000 + gameLocal.msec + 1);
}

// Held for the hold time the crate is dropped; the last fifth shakes it.
TEST_F(GrabberInBox, TheHoldRunsOutAfterItsSeconds) {
	kaMoveable *crate = Ready(100.0f);
	ASSERT_NE(crate, nullptr);
	ASSERT_EQ(Frame(true), kaGrabber::GRAB_HOLDING);
	const int end = grabber->ReleaseTime();
	EXPECT_EQ(end, gameLocal.time + int(g_grabberHoldSeconds.GetFloat() * 1000.0f));
	int state = kaGrabber::GRAB_HOLDING;
	float lastLift = 0.0f;
	int flips = 0;
	while (state == kaGrabber::GRAB_HOLDING && gameLocal.time < end + 100) {
		state = Frame(true);
		const float lift = crate->GetPhysics()->GetLinearVelocity().z;
		flips += gameLocal.time > end - 500 && lift * lastLift < 0.0f;
		lastLift = lift;
	}
	EXPECT_EQ(state, kaGrabber::GRAB_RELEASED);
	EXPECT_GT(gameLocal.time, end);
	EXPECT_LE(gameLocal.time, end + gameLocal.msec + 1);
	EXPECT_GT(flips, 4) << "shaken up and down near the end";
}

// Too fast, too big or flagged: never grabbed, not even offered.
TEST_F(GrabberInBox, WhatMayNotBeGrabbedIsNeverInReach) {
	kaMoveable *crate = Ready(100.0f);
	ASSERT_NE(crate, nullptr);
	crate->noGrab = true;
	EXPECT_EQ(Frame(true), kaGrabber::GRAB_NOTHING);
	crate->noGrab = false;
	crate->GetPhysics()->SetLinearVelocity(kaVec3(0, 0, 1600));
	player->usercmd.buttons = BUTTON_ATTACK;
	EXPECT_EQ(grabber->Update(player, false), kaGrabber::GRAB_NOTHING);
	crate->GetPhysics()->SetLinearVelocity(vec3_origin);
	EXPECT_EQ(grabber->Update(player, false), kaGrabber::GRAB_HOLDING);
}

// The weapon's script switches its grabber on; the presentation then shows
// what the grabber finds each frame.
TEST_F(GrabberInBox, TheWeaponsGrabberShowsWhatIsInReach) {
	kaMoveable *crate = Ready(100.0f);
	ASSERT_NE(crate, nullptr);
	kaWeapon *weapon = player->weapon.GetEntity();
	EXPECT_EQ(weapon->GetGrabberState(), -1);
	const kaEventDef *grabberOn = kaEventDef::FindEvent("grabber");
	ASSERT_NE(grabberOn, nullptr);
	weapon->ProcessEvent(grabberOn, 1);
	Tics(2);
	EXPECT_EQ(weapon->GetGrabberState(), kaGrabber::GRAB_IN_REACH);
	weapon->ProcessEvent(grabberOn, 0);
	Tics(1);
	EXPECT_EQ(weapon->GetGrabberState(), -1);
}

// A caught projectile becomes the player's, points along the view while
// held, and flies on with its old contents and clip mask when thrown.
TEST_F(GrabberInBox, ACaughtProjectileIsThrownBackAsThePlayers) {
	ASSERT_NE(Ready(300.0f), nullptr);
	kaProjectile *shot = Spawned<kaProjectile>("projectile_slow");
	ASSERT_NE(shot, nullptr);
	const kaVec3 at = player->firstPersonOrigin + kaVec3(100, 0, 0);
	shot->Create(nullptr, at, kaVec3(1, 0, 0));
	shot->Launch(at, kaVec3(1, 0, 0), vec3_origin);
	const int contents = shot->GetPhysics()->GetContents();
	const int clipMask = shot->GetPhysics()->GetClipMask();
	ASSERT_EQ(Frame(true), kaGrabber::GRAB_HOLDING);
	ASSERT_EQ(grabber->HeldEntity(), shot);
	EXPECT_EQ(shot->GetOwner(), player);
	EXPECT_EQ(shot->GetPhysics()->GetContents(), 0);
	EXPECT_EQ(shot->GetPhysics()->GetClipMask(), 0x101);
	ASSERT_EQ(Frame(true), kaGrabber::GRAB_HOLDING);
	kaAngles along = player->firstPersonAxis[0].ToAngles();
	along.pitch += 90.0f;
	const kaMat3 want = along.ToMat3();
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR((shot->GetPhysics()->GetAxis()[i] - want[i]).Length(), 0.0f, 1e-4f) << i;
	}
	Tics(1);
	const float before = shot->GetPhysics()->GetLinearVelocity() * player->firstPersonAxis[0];
	player->usercmd.buttons = 0;
	EXPECT_EQ(grabber->Update(player, false), kaGrabber::GRAB_RELEASED);
	EXPECT_EQ(shot->GetPhysics()->GetContents(), contents);
	EXPECT_EQ(shot->GetPhysics()->GetClipMask(), clipMask);
	const float after = shot->GetPhysics()->GetLinearVelocity() * player->firstPersonAxis[0];
	EXPECT_NEAR(after - before, 1000.0f, 1.0f) << "thrown along the view";
}

// The weapon's image carries its grabber: a room saved with the grabber on
// and the crate in reach, restored and run on, writes the bytes the game
// writes without the restore.
TEST_F(GrabberInBox, TheWeaponsGrabberComesBackFromASave) {
	kaMoveable *crate = Ready(100.0f);
	ASSERT_NE(crate, nullptr);
	const kaEventDef *grabberOn = kaEventDef::FindEvent("grabber");
	ASSERT_NE(grabberOn, nullptr);
	player->weapon.GetEntity()->ProcessEvent(grabberOn, 1);
	Tics(2);
	// no frame is drawn: the HUD stays out of the image
	player->hud = player->crosshairGui = nullptr;
	const std::string saved = Save();
	Tics(12);
	const std::string straight = Save();
	delete grabber;
	grabber = nullptr;
	ASSERT_TRUE(Restore(saved));
	kaPlayer *restored = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	ASSERT_NE(restored, nullptr);
	EXPECT_EQ(restored->weapon.GetEntity()->GetGrabberState(), kaGrabber::GRAB_IN_REACH);
	Tics(12);
	EXPECT_TRUE(Save() == straight) << "the restored game runs on as the saved one did";
}

TEST(GrabForce, ThePullGrowsWithDistanceUpToItsCap) {
	struct Case {
		float distance, perMass;
	} cases[] = {
		{10.0f, 500.0f * 10.0f + 1000.0f},
		{12.0f, 500.0f * 12.0f + 1000.0f},
		{20.0f, 16000.0f + 1000.0f},
		{32.0f, 500.0f * 32.0f + 1000.0f},
		{1000.0f, 120000.0f},
	};
	for (const Case &c : cases) {
		EXPECT_FLOAT_EQ(kaForce_Grab::PullStrength(2.0f, c.distance), 2.0f * c.perMass) << c.distance;
	}
	kaForce_Grab force;
	force.Init(0.25f);
	for (float damping : {1.5f, 1.0f, -0.1f}) {
		force.Init(damping);
		EXPECT_FLOAT_EQ(force.Damping(), 0.25f) << damping;
	}
	force.Init(0.0f);
	EXPECT_FLOAT_EQ(force.Damping(), 0.0f);
}

TEST(GrabberClasses, SmallFlyingMonstersCanBeCaught) {
	struct Case {
		const char *classname;
		bool grabbable;
	} cases[] = {
		{"monster_flying_lostsoul_1", true},
		{"monster_demon_trite_big", true},
		{"monster_flying_forgotten", true},
		{"monster_flying_forgotten_2", false},
		{"monster_demon_cherub", true},
		{"monster_demon_tick", true},
		{"monster_zombie_fat", false},
		{"monster_", false},
		{"lostsoul", false},
		{"", false},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(kaGrabber::grabbableAI(c.classname), c.grabbable) << c.classname;
	}
	EXPECT_FALSE(kaGrabber::grabbableAI(nullptr));
}

}  // namespace
