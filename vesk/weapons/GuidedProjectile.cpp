// The guided projectile's steering and the Mornak missile's flight out, its
// kill and its return, with their save images.
#include "vesk/weapons/GuidedProjectile.h"

#include "framework/ContentsFlags.h"
#include "framework/UsercmdGen.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclParticle.h"
#include "vesk/Game_local.h"
#include "vesk/effects/SmokeParticles.h"
#include "vesk/actors/Actor.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Physics_AF.h"
#include "vesk/weapons/WeaponOwner.h"

// Bends a launched shot toward a point by rewriting the rigid body's velocity and axis before the
// base class moves it. Launch picks the enemy and reads speed and heading back from the velocity
// the base launch set; Think then asks the virtual GetSeekPos for a point and turns the heading
// toward it. The Mornak missile reuses that steering: it overrides GetSeekPos and changes the
// inherited speed, and its killing and returning flags switch the flight from the way out to the
// way back. Its Think tests the distance after the move, so a phase ends in the tic that reaches
// the point.
const kaEventDef EV_SetEnemy("setEnemy", "E");

KA_GAME_CLASS_DEFINE(kaGuidedProjectile, kaProjectile)
	KA_GAME_EVENT(EV_SetEnemy, kaGuidedProjectile::Event_SetEnemy)
KA_GAME_CLASS_END

KA_GAME_CLASS_DEFINE(kaMornakMissile, kaGuidedProjectile)
KA_GAME_CLASS_END

namespace {

// What a player's aim trace stops at: solids, bodies and render models.
const int AIM_MASK = CONTENTS_SOLID | CONTENTS_BODY | CONTENTS_RENDERMODEL;
const float AIM_RANGE = 1000.0f;
const int WANDER_INTERVAL = 200;

// The Mornak missile's phases end within this distance of what it seeks.
const float MORNAK_REACH = 32.0f;
// In milliseconds. The smoke time counts from the kill, the remove delay from the moment the
// missile is back at its owner.
const int MORNAK_KILL_SMOKE_TIME = 1500;
const int MORNAK_REMOVE_DELAY = 2000;
const float MORNAK_RETURN_SPEED_SCALE = 0.65f;

const int ANY_SOUND_CHANNEL = 0;
const int EXPLODE_SOUND_CHANNEL = 3;
const int RETURN_SOUND_CHANNEL = 4;

// Symmetric clamp; the limit must not be negative. With a limit of 3, 20 gives 3, -20 gives -3 and
// 2 stays 2.
float Clamped(float value, float limit) {
	return value < -limit ? -limit : (value > limit ? limit : value);
}

}  // namespace

// ---------------------------------------------------------------- guided

kaGuidedProjectile::kaGuidedProjectile()
	: speed(0.0f), wanderScale(ang_zero), wanderAngles(ang_zero), heading(ang_zero), nextWanderTime(0),
	  turnRate(0.0f), clampDistance(0.0f), burstMode(false), unguided(false), burstDistance(0.0f),
	  burstSpeedScale(0.0f) {}

kaGuidedProjectile::~kaGuidedProjectile() = default;

// The base launch must run first: it sets the velocity from which heading and speed are taken
// below. A monster's shot takes over the monster's enemy, a player's shot whatever the aim trace
// meets.
void kaGuidedProjectile::Launch(const kaVec3 &start, const kaVec3 &dir, const kaVec3 &pushVelocity,
	float timeSinceFire, float launchPower, float damagePower) {
	kaProjectile::Launch(start, dir, pushVelocity, timeSinceFire, launchPower, damagePower);
	kaEntity *shooter = owner.GetEntity();
	if (gameLocal.IsMonster(shooter)) {
		enemy = gameLocal.MonsterEnemy(shooter);
	} else if (kaWeaponOwner *player = gameLocal.WeaponOwner(shooter)) {
		kaActor *body = player->Actor();
		const kaVec3 eye = player->GetEyePosition();
		trace_t tr;
		gameLocal.clip.Translation(tr, eye, eye + body->viewAxis[0] * AIM_RANGE, nullptr, mat3_identity, AIM_MASK,
			body);
		// A trace that meets nothing leaves enemy as it was, so one set before the launch can
		// still pass the test below.
		if (tr.fraction < 1.0f) {
			enemy = gameLocal.GetTraceEntity(tr);
		}
		// no wall, no stranger, no team mate: the strongest enemy instead
		kaEntity *aimed = enemy.GetEntity();
		if (!aimed || !aimed->IsType(kaActor::Type) || static_cast<kaActor *>(aimed)->team == body->team) {
			enemy = body->EnemyWithMostHealth();
		}
	}

	// Speed is kept apart from the velocity because Think rebuilds the velocity each tic as
	// heading times speed; the push velocity is therefore part of the cruising speed.
	const kaVec3 &velocity = rigidBody.GetLinearVelocity();
	heading = velocity.ToAngles();
	speed = velocity.Length();
	wanderScale = spawnArgs.GetAngles("random", "15 15 0");
	// The key is in degrees per second, the field in degrees per tic: 180 at 60 tics gives 3. A
	// tic rate of zero or less counts as 60.
	turnRate = spawnArgs.GetFloat("turn_max", "180") / float(usercmd_hz > 0 ? usercmd_hz : 60);
	clampDistance = spawnArgs.GetFloat("clamp_dist", "256");
	burstMode = spawnArgs.GetInt("burstMode", "0") != 0;
	unguided = false;
	burstDistance = spawnArgs.GetFloat("burstDist", "64");
	burstSpeedScale = spawnArgs.GetFloat("burstVelocity", "1.25");
	UpdateVisuals();
}

// An actor is sought 12 units below its eyes, another entity at its origin. With no enemy the
// point lies two seconds ahead on the present course, so apart from the wander the projectile
// flies on.
void kaGuidedProjectile::GetSeekPos(kaVec3 &out) {
	kaEntity *target = enemy.GetEntity();
	if (target && target->IsType(kaActor::Type)) {
		out = static_cast<kaActor *>(target)->GetEyePosition() - kaVec3(0.0f, 0.0f, 12.0f);
	} else if (target) {
		out = target->GetPhysics()->GetOrigin();
	} else {
		out = rigidBody.GetOrigin() + rigidBody.GetLinearVelocity() * 2.0f;
	}
}

// Steers only while launched and still guided; after the burst, or in another state, the base
// class alone moves it.
void kaGuidedProjectile::Think() {
	if (state != LAUNCHED || unguided) {
		kaProjectile::Think();
		return;
	}
	kaVec3 seek;
	GetSeekPos(seek);
	// A new wander is drawn at intervals of 200 ms and held in between, which gives a drifting
	// course instead of a jitter on each tic.
	if (nextWanderTime < gameLocal.time) {
		wanderAngles.pitch = wanderScale.pitch * gameLocal.random.CRandomFloat();
		wanderAngles.yaw = wanderScale.yaw * gameLocal.random.CRandomFloat();
		wanderAngles.roll = wanderScale.roll * gameLocal.random.CRandomFloat();
		nextWanderTime = gameLocal.time + WANDER_INTERVAL;
	}

	const kaVec3 nose = GetPhysics()->GetOrigin() + GetPhysics()->GetAxis()[0] * 10.0f;
	kaVec3 dir = seek - nose;
	const float dist = dir.Normalize();
	const kaAngles target = dir.ToAngles();
	// the wander fades as the projectile closes in
	float frac = clampDistance > 0.0f ? dist / clampDistance : 1.0f;
	if (frac > 1.0f) {
		frac = 1.0f;
	}
	// The difference is normalized after the wander is added, so that the turn takes the short way
	// round. From heading 350 to target 10 the raw difference is -340, which becomes 20 and is
	// then cut to 3 at the default turn rate. The heading itself may run past 360, as the next
	// difference is normalized again.
	kaAngles diff = target - heading + wanderAngles * frac;
	diff.Normalize180();
	diff.pitch = Clamped(diff.pitch, turnRate);
	diff.yaw = Clamped(diff.yaw, turnRate);
	diff.roll = Clamped(diff.roll, turnRate);
	heading += diff;

	dir = heading.ToForward();
	kaVec3 velocity = dir * speed;
	// Within the burst distance steering ends for good: unguided makes later calls skip all of the
	// above, and the body keeps this last velocity, 500 for a speed of 400 at the default scale.
	// The speed field is not changed.
	if (burstMode && dist < burstDistance) {
		unguided = true;
		velocity *= burstSpeedScale;
	}
	// Velocity and axis have to be in place before the base Think, which runs the physics step.
	rigidBody.SetLinearVelocity(velocity);
	rigidBody.SetAxis(AxisForDirection(dir));
	kaProjectile::Think();
}

// Writes this class's own fields only. The enemy goes out as a spawn id, since a pointer would
// mean nothing after loading; Restore must read in exactly this order.
void kaGuidedProjectile::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(enemy.GetSpawnId());
	savefile->WriteFloat(speed);
	savefile->WriteAngles(wanderScale);
	savefile->WriteAngles(wanderAngles);
	savefile->WriteInt(nextWanderTime);
	savefile->WriteFloat(turnRate);
	savefile->WriteFloat(clampDistance);
	savefile->WriteAngles(heading);
	savefile->WriteBool(burstMode);
	savefile->WriteBool(unguided);
	savefile->WriteFloat(burstDistance);
	savefile->WriteFloat(burstSpeedScale);
}

void kaGuidedProjectile::Restore(kaRestoreGame *savefile) {
	int spawnId = 0;
	savefile->ReadInt(spawnId);
	enemy.SetSpawnId(spawnId);
	savefile->ReadFloat(speed);
	savefile->ReadAngles(wanderScale);
	savefile->ReadAngles(wanderAngles);
	savefile->ReadInt(nextWanderTime);
	savefile->ReadFloat(turnRate);
	savefile->ReadFloat(clampDistance);
	savefile->ReadAngles(heading);
	savefile->ReadBool(burstMode);
	savefile->ReadBool(unguided);
	savefile->ReadFloat(burstDistance);
	savefile->ReadFloat(burstSpeedScale);
}

// ---------------------------------------------------------------- Mornak

kaMornakMissile::kaMornakMissile()
	: startVelocity(vec3_origin), endVelocity(vec3_origin), accelSeconds(0.0f), launchTime(0), killing(false),
	  returning(false), destination(vec3_origin), orbitCenter(vec3_origin), orbitStart(0), killSmokeStart(0),
	  killSmoke(nullptr) {}

kaMornakMissile::~kaMornakMissile() = default;

// Back to the state before a launch. A zero destination means that no fixed point is sought.
void kaMornakMissile::Spawn() {
	startVelocity = endVelocity = destination = orbitCenter = vec3_origin;
	accelSeconds = 0.0f;
	launchTime = orbitStart = killSmokeStart = 0;
	killing = returning = false;
	killSmoke = nullptr;
}

void kaMornakMissile::Launch(const kaVec3 &start, const kaVec3 &dir, const kaVec3 &pushVelocity, float timeSinceFire,
	float launchPower, float damagePower) {
	const kaVec3 launchPoint = start + dir * spawnArgs.GetFloat("launchDist", "0") +
		spawnArgs.GetVector("launchOffset", "0 0 -4");
	kaGuidedProjectile::Launch(launchPoint, dir, pushVelocity, timeSinceFire, launchPower, damagePower);
	kaEntity *target = enemy.GetEntity();
	// Depends on the enemy chosen by the guided launch just above. Without an actor to chase, the
	// missile heads for a point 256 units from the unshifted start and turns back there.
	destination = target && target->IsType(kaActor::Type) ? vec3_origin : start + dir * 256.0f;
	// the missile flies through everything
	rigidBody.SetClipMask(0);
	// Only lengths count here: that of the start velocity, and that of the sum of both. Their
	// directions do not steer the missile.
	startVelocity = spawnArgs.GetVector("startingVelocity", "15 0 0");
	endVelocity = spawnArgs.GetVector("endingVelocity", "1500 0 0");
	accelSeconds = spawnArgs.GetFloat("accelTime", "5");
	// AxisForDirection puts the flight direction in axis[2], hence that row. This slow velocity
	// lasts until the first Think, which rebuilds it from speed; with accelTime 0 that is still
	// the speed read by the guided launch.
	rigidBody.SetLinearVelocity(rigidBody.GetAxis()[2] * startVelocity.Length());
	killing = false;
	launchTime = gameLocal.time;
	UpdateVisuals();
	if (kaWeaponOwner *player = gameLocal.WeaponOwner(owner.GetEntity())) {
		player->SetMornakProjectile(this);
	}
}

// Once the missile is back, its state is no longer LAUNCHED and nothing here runs while it waits
// for removal.
void kaMornakMissile::Think() {
	if (state != LAUNCHED) {
		return;
	}
	if (killing) {
		// The smoke stays at the kill point while the missile flies home. When EmitSmoke reports
		// false the start time is renewed, which begins the effect again until the 1500 ms are
		// over.
		if (gameLocal.time < orbitStart + MORNAK_KILL_SMOKE_TIME && killSmoke && gameLocal.smokeParticles &&
			!gameLocal.smokeParticles->EmitSmoke(killSmoke, killSmokeStart, gameLocal.random.CRandomFloat(),
				orbitCenter, mat3_identity, timeGroup)) {
			killSmokeStart = gameLocal.time;
		}
	} else if (accelSeconds != 0.0f && float(gameLocal.time) < float(launchTime) + accelSeconds * 1000.0f) {
		// the speed runs from the start speed up by the length of the two
		// velocities together: 15 to 1530 with the defaults
		const float frac = float(gameLocal.time - launchTime) / (accelSeconds * 1000.0f);
		// Halfway through the default 5 seconds this gives 15 + 1515 * 0.5 = 772.5. After the last
		// step the speed stays where it is. The curve is skipped while killing is set, so the
		// reduced return speed stands.
		speed = startVelocity.Length() + (startVelocity + endVelocity).Length() * frac;
	}
	kaGuidedProjectile::Think();

	// Asked again after the move, because the seek point may have moved as well.
	kaVec3 seek;
	GetSeekPos(seek);
	if ((rigidBody.GetOrigin() - seek).Length() >= MORNAK_REACH) {
		return;
	}
	// Returning has to be tested first: after a kill both flags are set on the way home, and
	// arriving there must end the flight rather than kill again.
	if (returning) {
		StopSound(ANY_SOUND_CHANNEL, false);
		StartSound("snd_return", RETURN_SOUND_CHANNEL, 0, false, nullptr);
		Hide();
		PostEventMS(&EV_Remove, MORNAK_REMOVE_DELAY);
		if (kaWeaponOwner *player = gameLocal.WeaponOwner(owner.GetEntity())) {
			player->SetMornakProjectile(nullptr);
		}
		// Set directly instead of through Fizzle, so there is no fizzle sound, and later calls of
		// Explode or Fizzle return at once.
		state = FIZZLED;
	} else if (!killing) {
		KillTarget(GetPhysics()->GetAxis()[0]);
	}
}

// Turns the missile round even when there is no actor to kill, as at the end of a flight to a
// fixed destination.
void kaMornakMissile::KillTarget(const kaVec3 &dir) {
	ReturnToOwner();
	kaEntity *target = enemy.GetEntity();
	if (!target || !target->IsType(kaActor::Type)) {
		return;
	}
	kaActor *victim = static_cast<kaActor *>(target);
	// Must follow ReturnToOwner, which clears the flag.
	killing = true;
	orbitCenter = victim->GetPhysics()->GetAbsBounds().GetCenter();
	orbitStart = gameLocal.time;
	killSmokeStart = 0;
	const char *smokeName = spawnArgs.GetString("smoke_kill");
	if (smokeName[0]) {
		killSmoke = static_cast<const kaDeclParticle *>(declManager->FindType(DECL_PARTICLE, smokeName));
		killSmokeStart = gameLocal.time;
	}
	kaEntity *shooter = owner.GetEntity();
	kaWeaponOwner *player = gameLocal.WeaponOwner(shooter);
	// The health is read before the damage below lowers it: a victim with 80 left feeds the pool
	// 80. Bosses give nothing, and neither does a kill by a dead player.
	if (victim->health >= 1 && player && shooter->health >= 1 && !victim->spawnArgs.GetBool("boss", "0")) {
		player->GiveHealthPool(float(victim->health));
	}
	victim->Damage(this, shooter, dir, spawnArgs.GetString("def_damage"), 1.0f, -1);
	// The victim's articulated figure, if it has one, is slowed to a quarter of its speed.
	if (kaPhysics_AF *figure = victim->GetAFPhysics()) {
		figure->SetTimeScale(0.25f);
	}
	StartSound("snd_explode", EXPLODE_SOUND_CHANNEL, 0, false, nullptr);
}

// A speed of 1000 drops to 650. Zeroing flySmokeStart stops the trail, as the base Think emits
// only while it is set.
void kaMornakMissile::ReturnToOwner() {
	speed *= MORNAK_RETURN_SPEED_SCALE;
	killing = false;
	returning = true;
	flySmokeStart = 0;
}

// Called by the guided Think too, so this choice steers the whole flight: the owner on the way
// back, then the fixed point, then the enemy. If the owner is gone, a returning missile falls
// through to the latter two and vanishes there.
void kaMornakMissile::GetSeekPos(kaVec3 &out) {
	kaEntity *shooter = owner.GetEntity();
	if (returning && shooter && shooter->IsType(kaActor::Type)) {
		// The qualified name calls kaActor's own version, even where the shooter's class overrides
		// it.
		out = static_cast<kaActor *>(shooter)->kaActor::GetEyePosition();
	} else if (destination != vec3_origin) {
		out = destination;
	} else {
		kaGuidedProjectile::GetSeekPos(out);
	}
}

// orbitStart goes before orbitCenter, unlike the order of declaration; Restore follows the order
// used here.
void kaMornakMissile::Save(kaSaveGame *savefile) const {
	savefile->WriteVec3(startVelocity);
	savefile->WriteVec3(endVelocity);
	savefile->WriteFloat(accelSeconds);
	savefile->WriteInt(launchTime);
	savefile->WriteBool(killing);
	savefile->WriteBool(returning);
	savefile->WriteVec3(destination);
	savefile->WriteInt(orbitStart);
	savefile->WriteVec3(orbitCenter);
	savefile->WriteInt(killSmokeStart);
	savefile->WriteParticle(killSmoke);
}

void kaMornakMissile::Restore(kaRestoreGame *savefile) {
	savefile->ReadVec3(startVelocity);
	savefile->ReadVec3(endVelocity);
	savefile->ReadFloat(accelSeconds);
	savefile->ReadInt(launchTime);
	savefile->ReadBool(killing);
	savefile->ReadBool(returning);
	savefile->ReadVec3(destination);
	savefile->ReadInt(orbitStart);
	savefile->ReadVec3(orbitCenter);
	savefile->ReadInt(killSmokeStart);
	savefile->ReadParticle(killSmoke);
}
