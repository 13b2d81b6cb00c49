// Guided projectiles and the Mornak missile in the sample game's box room:
// the turn rate per tic, the wander that fades within the clamp distance,
// the final burst, the player's aim that skips team mates; the missile's
// speed curve, its flight to the point ahead and back to the thrower, and
// the kill that feeds the thrower's health unless the target is a boss or
// already dead.
#include <cmath>

#include "support/BoxRoomPlayer.h"
#include "vesk/world/Misc.h"
#include "vesk/weapons/GuidedProjectile.h"

namespace {

const char *const GUIDED_DEFS = R"(
entityDef projectile_guided_test {
	"spawnclass" "kaGuidedProjectile" "mins" "-1 -1 -1" "maxs" "1 1 1" "mass" "1" "velocity" "100 0 0"
	"random" "0 0 0" "remove_time" "100000"
}
entityDef projectile_guided_wander {
	"inherit" "projectile_guided_test" "random" "20 20 0" "turn_max" "100000"
}
entityDef projectile_guided_burst {
	"inherit" "projectile_guided_test" "burstMode" "1"
}
entityDef projectile_mornak_test {
	"spawnclass" "kaMornakMissile" "mins" "-1 -1 -1" "maxs" "1 1 1" "mass" "1" "velocity" "300 0 0"
	"random" "0 0 0" "turn_max" "100000" "remove_time" "100000" "def_damage" "damage_actor_test"
}
entityDef projectile_mornak_still {
	"inherit" "projectile_mornak_test" "accelTime" "0"
}
)";

class GuidedInBox : public BoxRoomPlayer {
protected:
	void AddFiles() override { Add("def/projectile_guided.def", GUIDED_DEFS); }
	// A projectile of the definition fired by the owner from start along +x.
	template <class T>
	T *Fired(const char *def, kaEntity *shooter, const kaVec3 &start) {
		T *shot = Spawned<T>(def);
		if (shot) {
			shot->Create(shooter, start, kaVec3(1, 0, 0));
			shot->Launch(start, kaVec3(1, 0, 0), vec3_origin);
		}
		return shot;
	}
	static kaEntity *Marker(const kaVec3 &at) {
		kaDict args;
		args.Set("origin", at.ToString());
		return gameLocal.SpawnEntityType(TestEntity::Type, &args);
	}
	kaActor *Actor(const kaVec3 &at, int team, int health, bool boss = false) {
		kaDict args;
		args.Set("classname", "actor_test");
		args.Set("origin", at.ToString());
		args.Set("team", va("%d", team));
		args.Set("health", va("%d", health));
		args.Set("boss", boss ? "1" : "0");
		kaEntity *ent = nullptr;
		gameLocal.SpawnEntityDef(args, &ent);
		EXPECT_TRUE(ent && ent->IsType(kaActor::Type));
		return static_cast<kaActor *>(ent);
	}
};

// A target straight to the side: the heading turns by the turn rate only,
// 180 degrees a second at 60 tics a second being 3 a tic.
TEST_F(GuidedInBox, TheHeadingTurnsAtMostTheTurnRateATic) {
	ASSERT_NE(Held(), nullptr);
	kaGuidedProjectile *shot = Fired<kaGuidedProjectile>("projectile_guided_test", nullptr, kaVec3(0, 0, 40));
	ASSERT_NE(shot, nullptr);
	// level with the nose, 10 below the centre along the model's -x
	shot->SetEnemy(Marker(kaVec3(0, 200, 30)));
	for (int tic = 1; tic <= 3; tic++) {
		const float before = shot->Heading().yaw;
		shot->Think();
		EXPECT_NEAR(shot->Heading().yaw - before, 3.0f, 1e-3f) << tic;
		EXPECT_NEAR(shot->Heading().pitch, 0.0f, 1e-3f);
	}
	EXPECT_NEAR(shot->GetPhysics()->GetLinearVelocity().Length(), 100.0f, 1e-2f) << "steering keeps the speed";
	EXPECT_FLOAT_EQ(shot->Speed(), 100.0f);
}

// Straight at a target: what turns the heading is the wander, scaled by
// the distance over the clamp distance, at most 1.
TEST_F(GuidedInBox, TheWanderFadesWithinTheClampDistance) {
	ASSERT_NE(Held(), nullptr);
	struct Case {
		float ahead;  // of the nose
		float scale;
	} cases[] = {{128.0f, 0.5f}, {64.0f, 0.25f}, {400.0f, 1.0f}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.ahead);
		kaGuidedProjectile *shot = Fired<kaGuidedProjectile>("projectile_guided_wander", nullptr, kaVec3(-100, 0, 40));
		ASSERT_NE(shot, nullptr);
		const kaVec3 nose = shot->GetPhysics()->GetOrigin() + shot->GetPhysics()->GetAxis()[0] * 10.0f;
		shot->SetEnemy(Marker(nose + kaVec3(c.ahead, 0, 0)));
		shot->Think();
		const kaAngles wander = shot->WanderAngles();
		ASSERT_TRUE(wander.yaw != 0.0f || wander.pitch != 0.0f);
		EXPECT_NEAR(kaAngles(shot->Heading()).Normalize180().yaw, wander.yaw * c.scale, 1e-3f);
		EXPECT_NEAR(kaAngles(shot->Heading()).Normalize180().pitch, wander.pitch * c.scale, 1e-3f);
		shot->PostEventMS(&EV_Remove, 0);
	}
}

// Within the burst distance the projectile speeds up by the burst factor
// once and flies straight from then on.
TEST_F(GuidedInBox, TheBurstSpeedsUpOnceAndEndsTheSteering) {
	ASSERT_NE(Held(), nullptr);
	kaGuidedProjectile *shot = Fired<kaGuidedProjectile>("projectile_guided_burst", nullptr, kaVec3(0, 0, 40));
	ASSERT_NE(shot, nullptr);
	shot->SetEnemy(Marker(kaVec3(60, 20, 40)));
	shot->Think();
	EXPECT_TRUE(shot->Unguided());
	const kaVec3 burst = shot->GetPhysics()->GetLinearVelocity();
	EXPECT_NEAR(burst.Length(), 125.0f, 0.05f);
	shot->SetEnemy(Marker(kaVec3(0, -200, 40)));
	shot->Think();
	EXPECT_NEAR((shot->GetPhysics()->GetLinearVelocity() - burst).Length(), 0.0f, 1e-3f) << "no more steering";
}

// The player's aim picks the actor ahead unless it is a team mate; with no
// enemy the projectile keeps flying straight ahead.
TEST_F(GuidedInBox, ThePlayersAimSkipsTeamMates) {
	ASSERT_NE(Held(), nullptr);
	const kaVec3 eye = player->GetEyePosition();
	kaActor *actor = Actor(kaVec3(150, 0, 0), player->team, 100);
	ASSERT_NE(actor, nullptr);
	for (bool mate : {true, false}) {
		SCOPED_TRACE(mate);
		actor->team = mate ? player->team : player->team + 1;
		kaGuidedProjectile *shot = Fired<kaGuidedProjectile>("projectile_guided_test", player, eye);
		ASSERT_NE(shot, nullptr);
		EXPECT_EQ(shot->GetEnemy(), mate ? nullptr : actor);
		kaVec3 seek;
		shot->GetSeekPos(seek);
		if (mate) {
			const kaVec3 ahead = shot->GetPhysics()->GetOrigin() + shot->GetPhysics()->GetLinearVelocity() * 2.0f;
			EXPECT_NEAR((seek - ahead).Length(), 0.0f, 1e-2f) << "straight ahead";
		} else {
			EXPECT_NEAR((seek - (actor->GetEyePosition() - kaVec3(0, 0, 12))).Length(), 0.0f, 1e-2f);
		}
		shot->PostEventMS(&EV_Remove, 0);
	}
}

// Thrown at empty space the missile flies to the point 256 ahead of the
// throw, turns back to the player, and vanishes there: hidden, fizzled,
// the player's link cleared, removed 2 s later. Its speed follows the
// curve from 15 up by the two velocities together.
TEST_F(GuidedInBox, TheMornakMissileFliesOutAndBackToThePlayer) {
	ASSERT_NE(Held(), nullptr);
	const kaVec3 eye = player->GetEyePosition();
	kaMornakMissile *missile = Fired<kaMornakMissile>("projectile_mornak_test", player, eye);
	ASSERT_NE(missile, nullptr);
	EXPECT_EQ(player->mornakProjectile.GetEntity(), missile);
	EXPECT_NEAR((missile->Destination() - (eye + kaVec3(256, 0, 0))).Length(), 0.0f, 1e-3f);
	EXPECT_NEAR(missile->GetPhysics()->GetOrigin().z, eye.z - 4.0f, 1e-3f) << "launched below the eye";
	EXPECT_EQ(missile->GetPhysics()->GetClipMask(), 0);

	const int launched = gameLocal.time;
	int returnedAt = 0;
	float speedAtReturn = 0.0f;
	for (int tic = 0; tic < 600 && missile->GetProjectileState() == kaProjectile::LAUNCHED; tic++) {
		const float speed = missile->Speed();
		Tics(1);
		if (!returnedAt && missile->Returning()) {
			returnedAt = gameLocal.time;
			speedAtReturn = speed;
			// the tic's acceleration comes before the turn
			EXPECT_NEAR(missile->Speed(), speed * 0.65f, 0.65f * 1515.0f * float(gameLocal.msec) / 5000.0f + 0.1f);
		}
	}
	ASSERT_GT(returnedAt, 0);
	EXPECT_FALSE(missile->Killing()) << "nothing to kill";
	const float frac = float(returnedAt - launched - gameLocal.msec) / 5000.0f;
	EXPECT_NEAR(speedAtReturn, 15.0f + 1515.0f * frac, 30.0f);
	EXPECT_EQ(missile->GetProjectileState(), kaProjectile::FIZZLED);
	EXPECT_TRUE(missile->IsHidden());
	EXPECT_EQ(player->mornakProjectile.GetEntity(), nullptr);
	kaEntityPtr<kaEntity> gone;
	gone = missile;
	Tics(110);
	EXPECT_NE(gone.GetEntity(), nullptr) << "still there before 2 s";
	Tics(15);
	EXPECT_EQ(gone.GetEntity(), nullptr);
}

// A missile on its way out comes back from a save and flies on as it would
// have: the room written after the same tics is the same.
TEST_F(GuidedInBox, AMissileInFlightComesBackFromASave) {
	ASSERT_NE(Held(), nullptr);
	player->hud = player->crosshairGui = nullptr;
	kaMornakMissile *missile = Fired<kaMornakMissile>("projectile_mornak_test", player, player->GetEyePosition());
	ASSERT_NE(missile, nullptr);
	Tics(10);
	const float speed = missile->Speed();
	const std::string saved = Save();
	Tics(12);
	const std::string straight = Save();
	ASSERT_TRUE(Restore(saved));
	std::vector<kaMornakMissile *> missiles = EntitiesOf<kaMornakMissile>();
	ASSERT_EQ(missiles.size(), 1u);
	EXPECT_FLOAT_EQ(missiles[0]->Speed(), speed);
	kaPlayer *restored = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	EXPECT_EQ(missiles[0]->GetOwner(), restored);
	Tics(12);
	EXPECT_TRUE(Save() == straight);
}

TEST_F(GuidedInBox, AMornakMissileWithoutAccelerationKeepsItsLaunchSpeed) {
	ASSERT_NE(Held(), nullptr);
	kaMornakMissile *missile = Fired<kaMornakMissile>("projectile_mornak_still", player, player->GetEyePosition());
	ASSERT_NE(missile, nullptr);
	Tics(5);
	EXPECT_FLOAT_EQ(missile->Speed(), 300.0f);
	EXPECT_NEAR(missile->GetPhysics()->GetLinearVelocity().Length(), 300.0f, 0.1f);
}

// The kill feeds the target's health to the thrower, except for a boss or
// a target already at 0, and turns the missile back at 0.65 its speed.
TEST_F(GuidedInBox, TheKillFeedsTheTargetsHealthToTheThrower) {
	ASSERT_NE(Held(), nullptr);
	struct Case {
		int health;
		bool boss;
		float pool;
	} cases[] = {{60, false, 60.0f}, {60, true, 0.0f}, {0, false, 0.0f}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.health * 10 + c.boss);
		kaActor *target = Actor(kaVec3(150, 60, 0), player->team + 1, 100, c.boss);
		ASSERT_NE(target, nullptr);
		target->health = c.health;
		kaMornakMissile *missile = Fired<kaMornakMissile>("projectile_mornak_test", player, player->GetEyePosition());
		ASSERT_NE(missile, nullptr);
		missile->SetEnemy(target);
		player->healthPool = 0.0f;
		player->health = 20;  // room for the pool
		const float speed = missile->Speed();
		missile->KillTarget(kaVec3(1, 0, 0));
		EXPECT_TRUE(missile->Killing());
		EXPECT_TRUE(missile->Returning());
		EXPECT_FLOAT_EQ(missile->Speed(), speed * 0.65f);
		EXPECT_FLOAT_EQ(player->healthPool, c.pool);
		missile->PostEventMS(&EV_Remove, 0);
		target->PostEventMS(&EV_Remove, 0);
		Tics(1);
	}
}

}  // namespace
