// Moveables: the rigid body, its bounce sounds and collision damage, breaking
// when killed, and the initial spline.
#include "vesk/world/Moveable.h"
#include "vesk/Game_local.h"

#include <cmath>

#include "cm/CollisionModel.h"
#include "framework/UsercmdGen.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "kalib/BitMsg.h"
#include "kalib/geometry/TraceModel.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"
#include "vesk/entities/Fx.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/world/WorldCVars.h"

// Moves a rigid body through the world and turns its contacts into sounds, damage and effects.
// Spawn loads the collision shape, reads the keys and makes physicsObj the entity's physics, which
// then reports contacts to Collide. Event_Activate shows the body, gives it its starting
// velocities and starts the initial spline. While that spline lasts, Think has
// FollowInitialSplinePath set new velocities before the base class runs. The delays for sound,
// damage and effects are kept as absolute game times and saved that way.
const kaEventDef EV_BecomeNonSolid("becomeNonSolid", nullptr);
const kaEventDef EV_SetOwnerFromSpawnArgs("<setOwnerFromSpawnArgs>", nullptr);
const kaEventDef EV_IsAtRest("isAtRest", nullptr, 'd');
const kaEventDef EV_EnableDamage("enableDamage", "f");

namespace {

// Bounces slower than this into the surface are silent; from the top speed
// on they play at full volume.
const float BOUNCE_SOUND_MIN_VELOCITY = 80.0f;
const float BOUNCE_SOUND_MAX_VELOCITY = 200.0f;
const int BOUNCE_SOUND_DELAY_MS = 500;
// One hit deals damage at most this often.
const int DAMAGE_DELAY_MS = 1000;
const int COLLIDE_FX_DELAY_MS = 3500;
// An unstable exploding barrel goes off this long after it hits something.
const float UNSTABLE_EXPLODE_DELAY_S = 0.04f;

float Clamped(float value, float low, float high) {
	return value < low ? low : value > high ? high : value;
}

// The arc cosine by the four-term polynomial: close enough to steer by.
float ACosFast(float x) {
	// The ends are caught first because rounding can push a cosine slightly past 1, where the
	// square root below would get a negative number.
	if (x <= -1.0f) {
		return kaMath::PI;
	}
	if (x >= 1.0f) {
		return 0.0f;
	}
	// The polynomial covers 0 to 1 and negative input is mirrored. For 0.5 it gives 0.7071 *
	// 1.4809 = 1.0472, a third of pi; for -0.5 it gives pi minus that, 2.0944.
	const float a = std::fabs(x);
	const float r = std::sqrt(1.0f - a) * (1.5707288f - 0.2121144f * a + 0.0742610f * a * a - 0.0187293f * a * a * a);
	return x < 0.0f ? kaMath::PI - r : r;
}

}  // namespace

KA_GAME_CLASS_DEFINE(kaMoveable, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaMoveable::Event_Activate)
	KA_GAME_EVENT(EV_BecomeNonSolid, kaMoveable::Event_BecomeNonSolid)
	KA_GAME_EVENT(EV_SetOwnerFromSpawnArgs, kaMoveable::Event_SetOwnerFromSpawnArgs)
	KA_GAME_EVENT(EV_IsAtRest, kaMoveable::Event_IsAtRest)
	KA_GAME_EVENT(EV_EnableDamage, kaMoveable::Event_EnableDamage)
KA_GAME_CLASS_END

kaMoveable::kaMoveable()
	: attacker(nullptr), nextCollideFxTime(0), minDamageVelocity(100.0f), maxDamageVelocity(200.0f),
	  initialSpline(nullptr), initialSplineDir(vec3_origin), explode(false), unbindOnDeath(false), allowStep(true),
	  canDamage(false), nextDamageTime(0), nextSoundTime(0) {}

kaMoveable::~kaMoveable() {
	delete initialSpline;
	initialSpline = nullptr;
	// physicsObj is a member and dies with this object, so the entity must let go of it before the
	// base class is destroyed.
	if (GetPhysics() == &physicsObj) {
		SetPhysics(nullptr);
	}
}

void kaMoveable::Spawn() {
	kaStr clipModelName = spawnArgs.GetString("clipmodel");
	if (!clipModelName.Length()) {
		clipModelName = spawnArgs.GetString("model");
	}
	kaTraceModel trm;
	if (!collisionModelManager->TrmFromModel(clipModelName.c_str(), trm)) {
		gameLocal.Error("kaMoveable '%s': cannot load collision model %s", name.c_str(), clipModelName.c_str());
		return;
	}
	const int clipShrink = spawnArgs.GetInt("clipshrink");
	if (clipShrink) {
		// The key counts quarter units: a clipshrink of 4 shrinks the shape by 1.
		trm.Shrink(float(clipShrink) * 0.25f);
	}
	const float density = Clamped(spawnArgs.GetFloat("density", "0.5"), 0.001f, 1000.0f);
	const float friction = Clamped(spawnArgs.GetFloat("friction", "0.05"), 0.0f, 1.0f);
	const float bouncyness = Clamped(spawnArgs.GetFloat("bouncyness", "0.6"), 0.0f, 1.0f);

	explode = spawnArgs.GetBool("explode");
	unbindOnDeath = spawnArgs.GetBool("unbindondeath");
	fxCollide = spawnArgs.GetString("fx_collide");
	nextCollideFxTime = 0;
	fl.takedamage = true;
	damage = spawnArgs.GetString("def_damage");
	monsterDamage = spawnArgs.GetString("monster_damage");
	fl.networkSync = true;
	attacker = nullptr;
	// With damageWhenActive set the body starts harmless and hurts nothing until EnableDamage or
	// its event switches it on.
	canDamage = !spawnArgs.GetBool("damageWhenActive");
	minDamageVelocity = spawnArgs.GetFloat("minDamageVelocity", "300");
	maxDamageVelocity = spawnArgs.GetFloat("maxDamageVelocity", "700");
	nextDamageTime = 0;
	nextSoundTime = 0;
	health = spawnArgs.GetInt("health", "0");
	brokenModel = spawnArgs.GetString("broken");
	// The broken model is checked at spawn, not when the body breaks, and just for a body that has
	// health.
	if (health && brokenModel.Length() && !renderModelManager->CheckModel(brokenModel.c_str())) {
		gameLocal.Error("kaMoveable '%s' at (%s): cannot load broken model '%s'", name.c_str(),
			GetPhysics()->GetOrigin().ToString(0), brokenModel.c_str());
		return;
	}

	physicsObj.SetSelf(this);
	physicsObj.SetClipModel(new kaClipModel(trm), density);
	if (const kaMaterial *material = GetRenderModelMaterial()) {
		physicsObj.GetClipModel()->SetMaterial(material);
	}
	// Place and axis are copied from the physics the entity has so far, so this must come before
	// SetPhysics replaces it.
	physicsObj.SetOrigin(GetPhysics()->GetOrigin());
	physicsObj.SetAxis(GetPhysics()->GetAxis());
	physicsObj.SetBouncyness(bouncyness);
	// The friction key sets the third value alone; the first two are fixed.
	physicsObj.SetFriction(0.6f, 0.6f, friction);
	physicsObj.SetGravity(gameLocal.GetGravity());
	physicsObj.SetContents(CONTENTS_SOLID);
	physicsObj.SetClipMask(CONTENTS_SOLID | CONTENTS_MOVEABLECLIP | CONTENTS_BODY | CONTENTS_CORPSE);
	SetPhysics(&physicsObj);

	// An explicit mass replaces the one that follows from density and shape, so it has to be set
	// after the clip model.
	if (spawnArgs.FindKey("mass")) {
		physicsObj.SetMass(spawnArgs.GetFloat("mass", "10"));
	}
	if (spawnArgs.GetBool("nodrop")) {
		physicsObj.PutToRest();
	} else {
		physicsObj.DropToFloor();
	}
	if (spawnArgs.GetBool("noimpact") || spawnArgs.GetBool("notPushable")) {
		physicsObj.DisableImpact();
	}
	// This replaces the solid contents and clip mask set above, so it must stay after them.
	if (spawnArgs.GetBool("nonsolid")) {
		BecomeNonSolid();
	}
	allowStep = spawnArgs.GetBool("allowStep", "1");
	// The owner may be an entity that has not spawned yet, so it is looked up in an event.
	PostEventMS(&EV_SetOwnerFromSpawnArgs, 0);
}

void kaMoveable::Save(kaSaveGame *savefile) const {
	savefile->WriteString(brokenModel);
	savefile->WriteString(damage);
	savefile->WriteString(monsterDamage);
	savefile->WriteObject(attacker);
	savefile->WriteString(fxCollide);
	savefile->WriteInt(nextCollideFxTime);
	savefile->WriteFloat(minDamageVelocity);
	savefile->WriteFloat(maxDamageVelocity);
	savefile->WriteBool(explode);
	savefile->WriteBool(unbindOnDeath);
	savefile->WriteBool(allowStep);
	savefile->WriteBool(canDamage);
	savefile->WriteInt(nextDamageTime);
	savefile->WriteInt(nextSoundTime);
	// The curve itself is not saved, just its start time, with -1 for no spline. Restore builds it
	// again from the entity's spline and shifts it to that time.
	savefile->WriteInt(initialSpline ? int(initialSpline->GetTime(0)) : -1);
	savefile->WriteVec3(initialSplineDir);
	savefile->WriteStaticObject(physicsObj);
}

void kaMoveable::Restore(kaRestoreGame *savefile) {
	savefile->ReadString(brokenModel);
	savefile->ReadString(damage);
	savefile->ReadString(monsterDamage);
	kaClass *obj = nullptr;
	savefile->ReadObject(obj);
	// The type is tested before the cast below, which does no check of its own.
	if (obj && !obj->IsType(kaEntity::Type)) {
		savefile->Error("moveable '%s' has an attacker of class '%s' in the save game", GetName(), obj->GetClassname());
	}
	attacker = static_cast<kaEntity *>(obj);
	savefile->ReadString(fxCollide);
	savefile->ReadInt(nextCollideFxTime);
	savefile->ReadFloat(minDamageVelocity);
	savefile->ReadFloat(maxDamageVelocity);
	savefile->ReadBool(explode);
	savefile->ReadBool(unbindOnDeath);
	savefile->ReadBool(allowStep);
	savefile->ReadBool(canDamage);
	savefile->ReadInt(nextDamageTime);
	savefile->ReadInt(nextSoundTime);
	int splineStart = -1;
	savefile->ReadInt(splineStart);
	savefile->ReadVec3(initialSplineDir);
	savefile->ReadStaticObject(physicsObj);
	RestorePhysics(&physicsObj);
	// the spline's direction is taken again against the restored axis
	delete initialSpline;
	initialSpline = nullptr;
	if (splineStart != -1) {
		InitInitialSpline(splineStart);
	}
}

// ---------------------------------------------------------------- operations

void kaMoveable::Think() {
	// Here TH_THINK stands for following the spline, and it is cleared once the path has ended.
	// The velocities must be set before the base class thinks, so that they apply in the same
	// frame.
	if ((thinkFlags & TH_THINK) && !FollowInitialSplinePath()) {
		BecomeInactive(TH_THINK);
	}
	kaEntity::Think();
}

void kaMoveable::Hide() {
	kaEntity::Hide();
	// Without contents a hidden body no longer stands in the way of others. Show makes it solid
	// again unless the "nonsolid" key is set.
	physicsObj.SetContents(0);
}

void kaMoveable::Show() {
	kaEntity::Show();
	if (!spawnArgs.GetBool("nonsolid")) {
		physicsObj.SetContents(CONTENTS_SOLID);
	}
}

void kaMoveable::EnableDamage(bool enable, float duration) {
	// Asking for the state it already has does nothing, not even start a timer. Otherwise a
	// duration makes the change temporary: EnableDamage(true, 2) switches damage on and posts the
	// event that switches it off after 2 seconds.
	if (canDamage == enable) {
		return;
	}
	canDamage = enable;
	if (duration != 0.0f) {
		PostEventSec(&EV_EnableDamage, duration, enable ? 0.0f : 1.0f);
	}
}

void kaMoveable::BecomeNonSolid() {
	physicsObj.SetContents(CONTENTS_CORPSE | CONTENTS_RENDERMODEL);
	// The mask leaves out CONTENTS_BODY, so the body passes through characters while the world
	// still stops it.
	physicsObj.SetClipMask(CONTENTS_SOLID | CONTENTS_MOVEABLECLIP | CONTENTS_CORPSE);
}

const kaMaterial *kaMoveable::GetRenderModelMaterial() const {
	if (renderEntity.customMaterial) {
		return renderEntity.customMaterial;
	}
	if (renderEntity.hModel && renderEntity.hModel->NumSurfaces()) {
		return renderEntity.hModel->Surface(0)->material;
	}
	return nullptr;
}

bool kaMoveable::Collide(const trace_t &collision, const kaVec3 &velocity) {
	// The normal points away from the surface, so v is negative when the body moves into it, and
	// -v is the impact speed.
	const float v = velocity * collision.contact.normal;
	const int now = gameLocal.time;

	if (v < -BOUNCE_SOUND_MIN_VELOCITY && now > nextSoundTime) {
		// The volume rises with the square root of the speed between the two limits: an impact at
		// 110 gives sqrt(30 / 120) = 0.5.
		const float volume = v < -BOUNCE_SOUND_MAX_VELOCITY
								 ? 1.0f
								 : std::sqrt((-v - BOUNCE_SOUND_MIN_VELOCITY) /
											 (BOUNCE_SOUND_MAX_VELOCITY - BOUNCE_SOUND_MIN_VELOCITY));
		if (StartSound("snd_bounce", 0, 0, false, nullptr)) {
			SetSoundVolume(volume);
		}
		nextSoundTime = now + BOUNCE_SOUND_DELAY_MS;
	}

	const int hitNum = collision.contact.entityNum;
	kaEntity *hit = hitNum >= 0 && hitNum < MAX_GENTITIES ? gameLocal.entities[hitNum] : nullptr;
	// Clients leave damage to the server. The entity hit may be null, when the number is out of
	// range or its slot is empty.
	if (!gameLocal.isClient && canDamage && now > nextDamageTime && (damage.Length() || monsterDamage.Length()) &&
		hit && -v > minDamageVelocity) {
		// With limits of 300 and 700, an impact at 400 gives 10 / 20 = 0.5. The division is
		// reached just when the speed lies above the minimum and not above the maximum, so the
		// maximum is then the larger and the divisor is not zero.
		float f = -v > maxDamageVelocity
					  ? 1.0f
					  : std::sqrt(-v - minDamageVelocity) / std::sqrt(maxDamageVelocity - minDamageVelocity);
		kaVec3 dir = velocity;
		dir.NormalizeFast();
		// With no attacker recorded, the owner of the clip model gets the blame.
		kaEntity *blamed = attacker ? attacker : physicsObj.GetClipModel()->GetOwner();
		// Monsters take the monster_damage definition if there is one; otherwise they take
		// def_damage like everything else.
		if (gameLocal.IsMonster(hit) && monsterDamage.Length()) {
			hit->Damage(this, blamed, dir, monsterDamage.c_str(), f, -1);
		} else if (damage.Length()) {
			if (gameLocal.isMultiplayer) {
				f *= physicsObj.GetMass() * g_moveableDamageScale.GetFloat();
			}
			hit->Damage(this, blamed, dir, damage.c_str(), f, -1);
		}
		nextDamageTime = now + DAMAGE_DELAY_MS;
	}

	if (IsType(kaExplodingBarrel::Type) && !static_cast<kaExplodingBarrel *>(this)->IsStable()) {
		// The explosion is posted, not run here, so the physics step that reported this contact
		// can finish first.
		PostEventSec(&EV_Explode, UNSTABLE_EXPLODE_DELAY_S);
	}

	if (fxCollide.Length() && now > nextCollideFxTime) {
		kaEntityFx::StartFx(fxCollide.c_str(), &collision.contact.point, nullptr, this, false);
		nextCollideFxTime = now + COLLIDE_FX_DELAY_MS;
	}
	return false;
}

void kaMoveable::Killed(kaEntity *, kaEntity *, int, const kaVec3 &, int) {
	if (unbindOnDeath) {
		Unbind();
	}
	if (brokenModel.Length()) {
		SetModel(brokenModel.c_str());
	}
	// An exploding body without a broken model is removed after a second; one that has such a
	// model stays in the world in that shape.
	if (explode && !brokenModel.Length()) {
		PostEventMS(&EV_Remove, 1000);
	}
	renderEntity.guis[0] = nullptr;
	ActivateTargets(this);
	// The body takes no more damage, so further hits do not kill it again and fire its targets
	// twice.
	fl.takedamage = false;
}

void kaMoveable::WriteToSnapshot(kaBitMsgDelta &msg) const {
	physicsObj.WriteToSnapshot(msg);
}

void kaMoveable::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	physicsObj.ReadFromSnapshot(msg);
	if (msg.HasChanged()) {
		UpdateVisuals();
	}
}

// ---------------------------------------------------------------- the initial spline

void kaMoveable::InitInitialSpline(int startTime) {
	// A new start replaces a path still being followed. The curve from GetSpline belongs to this
	// object, which deletes it at the end of the path, on a restart or in the destructor.
	delete initialSpline;
	initialSpline = GetSpline();
	if (!initialSpline) {
		return;
	}
	const int numKeys = initialSpline->GetNumValues();
	if (numKeys < 2) {
		// one key spans no path to follow
		delete initialSpline;
		initialSpline = nullptr;
		return;
	}
	// The path takes initialSplineTime milliseconds, and its first key is moved to startTime:
	// started at 5000 with the default of 300, it ends at 5300.
	initialSpline->MakeUniform(float(spawnArgs.GetInt("initialSplineTime", "300")));
	initialSpline->ShiftTime(float(startTime) - initialSpline->GetTime(0));

	const kaVec3 dir = initialSpline->GetCurrentFirstDerivative(float(startTime));
	const kaMat3 &axis = physicsObj.GetAxis();
	// The dot products express the path's first direction in the body's own axes.
	// FollowInitialSplinePath turns it back into world space to see where that side of the body
	// points now.
	initialSplineDir = kaVec3(dir * axis[0], dir * axis[1], dir * axis[2]);
	initialSplineDir.Normalize();
	BecomeActive(TH_THINK);
}

bool kaMoveable::FollowInitialSplinePath() {
	if (!initialSpline) {
		return false;
	}
	const float now = float(gameLocal.time);
	// At the last key the spline is dropped and false makes Think stop following. The velocities
	// set last are left as they are, so the body flies on under plain physics.
	if (now >= initialSpline->GetTime(initialSpline->GetNumValues() - 1)) {
		delete initialSpline;
		initialSpline = nullptr;
		return false;
	}
	const kaVec3 target = initialSpline->GetCurrentValue(now);
	// The speed is the one that covers the gap to the path in one frame: 2 units behind at 60
	// frames a second gives 120 units per second. Errors therefore do not add up.
	physicsObj.SetLinearVelocity((target - physicsObj.GetOrigin()) * float(usercmd_hz));

	const kaVec3 d = initialSpline->GetCurrentFirstDerivative(now);
	const kaMat3 &axis = physicsObj.GetAxis();
	const kaVec3 w = axis[0] * initialSplineDir.x + axis[1] * initialSplineDir.y + axis[2] * initialSplineDir.z;
	const float speed = d.Length();
	// The cross product is the axis to turn about, and its length is zero when both directions lie
	// on one line. Since w has unit length, dividing the dot product by speed gives the cosine of
	// the angle between them. That angle is then turned within one frame, as with the position.
	kaVec3 turn = w.Cross(d);
	if (speed > 0.0f && turn.Normalize() > 0.0f) {
		physicsObj.SetAngularVelocity(turn * ACosFast((w * d) / speed) * float(usercmd_hz));
	} else {
		// already along the path, or no direction to turn to
		physicsObj.SetAngularVelocity(vec3_origin);
	}
	return true;
}

// ---------------------------------------------------------------- events

void kaMoveable::Event_Activate(kaEntity *) {
	// Show comes first, since a hidden body has no contents to collide with.
	Show();
	if (!spawnArgs.GetBool("notPushable")) {
		physicsObj.EnableImpact();
	}
	physicsObj.Activate();

	const kaVec3 velocity = spawnArgs.GetVector("init_velocity", "0 0 0");
	const kaVec3 angularVelocity = spawnArgs.GetVector("init_avelocity", "0 0 0");
	const float delay = spawnArgs.GetFloat("init_velocityDelay", "0");
	// Without a delay the velocity is set even if the key is absent, so activating a moving body
	// then stops it. The angular velocity below works the same way.
	if (delay == 0.0f) {
		physicsObj.SetLinearVelocity(velocity);
	} else {
		PostEventSec(&EV_SetLinearVelocity, delay, velocity);
	}
	const float angularDelay = spawnArgs.GetFloat("init_avelocityDelay", "0");
	if (angularDelay == 0.0f) {
		physicsObj.SetAngularVelocity(angularVelocity);
	} else {
		PostEventSec(&EV_SetAngularVelocity, angularDelay, angularVelocity);
	}
	InitInitialSpline(gameLocal.time);
}

void kaMoveable::Event_BecomeNonSolid() {
	BecomeNonSolid();
}

void kaMoveable::Event_SetOwnerFromSpawnArgs() {
	const char *ownerName = spawnArgs.GetString("owner");
	if (ownerName[0]) {
		ProcessEvent(&EV_SetOwner, gameLocal.FindEntity(ownerName));
	}
}

void kaMoveable::Event_IsAtRest() {
	kaThread::ReturnInt(physicsObj.IsAtRest());
}

void kaMoveable::Event_EnableDamage(float enable) {
	// The event also forgets the attacker, so later hits are blamed on the clip model's owner.
	// EnableDamage leaves the attacker alone until its timer ends here.
	attacker = nullptr;
	canDamage = enable != 0.0f;
}
