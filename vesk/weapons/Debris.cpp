// The debris piece: its placing, its throw from its definition's keys, its
// tumble with the trail of smoke and the one bounce sound, its ends by
// fuse, by damage or at once, and its save image.
#include "vesk/weapons/Debris.h"
#include "vesk/physics/Clip.h"

#include "cm/CollisionModel.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclParticle.h"
#include "vesk/Game_local.h"
#include "vesk/effects/SmokeParticles.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/weapons/Projectile.h"

// Carries a thrown piece from its placing to its removal. Create poses the entity, and Launch
// reads that pose back, sets up rigidBody from the spawn keys and makes it the entity's physics,
// so Create has to come first. From then on Think steps the body and feeds the smoke, while
// Collide spends the bounce sound. The fuse events and Killed lead to Explode or Fizzle, which
// hide the piece, stop its body and post the removal. The flight trail and the closing smoke share
// flySmoke and flySmokeStart.
KA_GAME_CLASS_DEFINE(kaDebris, kaEntity)
	KA_GAME_EVENT(EV_Explode, kaDebris::Event_Explode)
	KA_GAME_EVENT(EV_Fizzle, kaDebris::Event_Fizzle)
KA_GAME_CLASS_END

namespace {

const int DEBRIS_SOUND_CHANNEL = 3;
const int DEBRIS_CLIP_MASK = 1 | 32;  // solid and moveable clip

// v in the frame whose rows are axis.
kaVec3 InAxis(const kaVec3 &v, const kaMat3 &axis) {
	// A vector (100, 0, 0) comes out as 100 units along axis[0], the frame's first row.
	return axis[0] * v.x + axis[1] * v.y + axis[2] * v.z;
}

}  // namespace

kaDebris::kaDebris() : flySmoke(nullptr), flySmokeStart(0), bounceSound(nullptr) {}

kaDebris::~kaDebris() {
	// the rigid body is a member: the entity must not keep pointing at it
	// once it is gone
	if (GetPhysics() == &rigidBody) {
		SetPhysics(nullptr);
	}
}

void kaDebris::Spawn() {
	owner = nullptr;
	flySmoke = nullptr;
	flySmokeStart = 0;
}

void kaDebris::Create(kaEntity *newOwner, const kaVec3 &start, const kaMat3 &axis) {
	Unbind();
	GetPhysics()->SetOrigin(start);
	GetPhysics()->SetAxis(axis);
	// With no contents the piece does not block what traces against it; Launch gives the rigid
	// body none either.
	GetPhysics()->SetContents(0);
	owner = newOwner;
	noGrab = true;
	flySmoke = nullptr;
	flySmokeStart = 0;
	// Launch sets the sound only when its key is present, so an old one has to be cleared here.
	bounceSound = nullptr;
	UpdateVisuals();
}

void kaDebris::Launch() {
	// The launch time in seconds, negated: a launch at 5000 ms stores -5.
	renderEntity.shaderParms[4] = -float(gameLocal.time) * 0.001f;

	kaVec3 velocity = spawnArgs.GetVector("velocity", "0 0 0");
	const kaAngles angularVelocity = spawnArgs.GetAngles("angular_velocity", "0 0 0");
	const float linearFriction = spawnArgs.GetFloat("linear_friction");
	const float angularFriction = spawnArgs.GetFloat("angular_friction");
	const float contactFriction = spawnArgs.GetFloat("contact_friction");
	const float bounce = spawnArgs.GetFloat("bounce");
	const float mass = spawnArgs.GetFloat("mass");
	const float gravity = spawnArgs.GetFloat("gravity");
	const float fuse = spawnArgs.GetFloat("fuse");
	const bool randomVelocity = spawnArgs.GetInt("random_velocity") != 0;

	if (mass <= 0.0f) {
		gameLocal.Error("Invalid mass on '%s'\n", GetEntityDefName());
	}
	if (randomVelocity) {
		// Each component has its own draw, so the direction changes as well as the speed. A draw
		// of 0.3 gives the factor 0.8 and turns 200 into 160; a zero component stays zero.
		velocity.x *= 0.5f + gameLocal.random.RandomFloat();
		velocity.y *= 0.5f + gameLocal.random.RandomFloat();
		velocity.z *= 0.5f + gameLocal.random.RandomFloat();
	}
	// Only a piece with health can be damaged, and so reach its end through Killed.
	if (health) {
		fl.takedamage = true;
	}
	kaVec3 gravityDir = gameLocal.GetGravity();
	// Only the direction of the world's gravity is used; the strength comes from the piece's own
	// key.
	gravityDir.Normalize();
	const kaMat3 axis = GetPhysics()->GetAxis();

	Unbind();
	rigidBody.SetSelf(this);

	const char *clipModelName = spawnArgs.GetString("clipmodel");
	// The shape comes from "clipmodel", else from "model". If neither yields a trace model, a box
	// around the render bounds serves, so the body has a clip model before its owner is set below.
	if (!clipModelName[0]) {
		clipModelName = spawnArgs.GetString("model");
	}
	kaTraceModel trm;
	if (clipModelName[0] && collisionModelManager->TrmFromModel(clipModelName, trm)) {
		rigidBody.SetClipModel(new kaClipModel(trm), 1.0f, 0, true);
	} else {
		kaTraceModel box;
		box.SetupBox(renderEntity.bounds);
		rigidBody.SetClipModel(new kaClipModel(box), 1.0f, 0, true);
	}
	rigidBody.GetClipModel()->SetOwner(owner.GetEntity());

	rigidBody.SetMass(mass);
	rigidBody.SetFriction(linearFriction, angularFriction, contactFriction);
	if (contactFriction == 0.0f) {
		rigidBody.NoContact();
	}
	rigidBody.SetBouncyness(bounce);
	rigidBody.SetGravity(gravityDir * gravity);
	rigidBody.SetContents(0);
	rigidBody.SetClipMask(DEBRIS_CLIP_MASK);
	// The velocity keys are given in the piece's own frame and are turned into the world by the
	// axis Create set.
	rigidBody.SetLinearVelocity(InAxis(velocity, axis));
	rigidBody.SetAngularVelocity(InAxis(angularVelocity.ToAngularVelocity(), axis));
	// The origin must be read before SetPhysics below, since after it GetPhysics() is the rigid
	// body itself.
	rigidBody.SetOrigin(GetPhysics()->GetOrigin());
	rigidBody.SetAxis(axis);
	SetPhysics(&rigidBody);

	// A client posts no end event here.
	if (!gameLocal.isClient) {
		if (fuse > 0.0f) {
			if (spawnArgs.GetInt("detonate_on_fuse")) {
				RunPhysics();
				PostEventSec(&EV_Explode, fuse);
			} else {
				PostEventSec(&EV_Fizzle, fuse);
			}
		} else {
			// no fuse: the piece shows for one step only
			RunPhysics();
			PostEventMS(&EV_Remove, 0);
		}
	}

	StartSound("snd_fly", DEBRIS_SOUND_CHANNEL, 0, false, nullptr);

	// StartSmoke leaves both fields alone when its key is empty, so they are cleared first.
	flySmoke = nullptr;
	flySmokeStart = 0;
	StartSmoke("smoke_fly");
	const char *bounceName = spawnArgs.GetString("snd_bounce");
	if (bounceName[0]) {
		bounceSound = declManager->FindSound(bounceName);
	}
	UpdateVisuals();
}

void kaDebris::StartSmoke(const char *key) {
	const char *smokeName = spawnArgs.GetString(key);
	if (!smokeName[0]) {
		return;
	}
	// The smoke starts at the current physics' origin, so Launch calls this only after the rigid
	// body has taken over. A zero start time means no trail to Think.
	flySmoke = static_cast<const kaDeclParticle *>(declManager->FindType(DECL_PARTICLE, smokeName));
	flySmokeStart = gameLocal.time;
	if (gameLocal.smokeParticles) {
		gameLocal.smokeParticles->EmitSmoke(flySmoke, flySmokeStart, gameLocal.random.CRandomFloat(),
			GetPhysics()->GetOrigin(), GetPhysics()->GetAxis(), timeGroup);
	}
}

void kaDebris::Think() {
	// The body moves first, so the smoke leaves from this frame's position.
	RunPhysics();
	Present();
	if (flySmoke && flySmokeStart && gameLocal.smokeParticles) {
		if (!gameLocal.smokeParticles->EmitSmoke(flySmoke, flySmokeStart, gameLocal.random.CRandomFloat(),
				GetPhysics()->GetOrigin(), GetPhysics()->GetAxis(), timeGroup)) {
			// the trail has run out: it does not start again
			flySmokeStart = 0;
		}
	}
}

bool kaDebris::Collide(const trace_t &, const kaVec3 &) {
	if (bounceSound) {
		StartSoundShader(bounceSound, DEBRIS_SOUND_CHANNEL, 0, false, nullptr);
		// The cleared pointer marks the sound as spent. Save writes it, so a piece that has
		// bounced stays silent after a load.
		bounceSound = nullptr;
	}
	return false;
}

void kaDebris::Killed(kaEntity *, kaEntity *, int, const kaVec3 &, int) {
	if (spawnArgs.GetInt("detonate_on_death")) {
		Explode();
	} else {
		Fizzle();
	}
}

void kaDebris::Explode() {
	// A second end, such as a fuse running out after fatal damage, stops here.
	if (IsHidden()) {
		return;
	}
	// Stopping comes before the closing sound, which it might otherwise cut off.
	StopSound(0, false);
	StartSound("snd_explode", DEBRIS_SOUND_CHANNEL, 0, false, nullptr);
	Hide();
	// Drops the flight trail, so that without a "smoke_detonate" key no smoke is left to Think.
	flySmoke = nullptr;
	flySmokeStart = 0;
	StartSmoke("smoke_detonate");
	fl.takedamage = false;
	rigidBody.SetContents(0);
	rigidBody.PutToRest();
	// A pending EV_Fizzle is left alone; it would return at its own hidden check.
	CancelEvents(&EV_Explode);
	PostEventMS(&EV_Remove, 0);
}

void kaDebris::Fizzle() {
	if (IsHidden()) {
		return;
	}
	StopSound(0, false);
	StartSound("snd_fizzle", DEBRIS_SOUND_CHANNEL, 0, false, nullptr);
	StartSmoke("smoke_fuse");
	fl.takedamage = false;
	rigidBody.SetContents(0);
	rigidBody.PutToRest();
	Hide();
	// A client goes through the effects but does not post the removal.
	if (!gameLocal.isClient) {
		CancelEvents(&EV_Fizzle);
		PostEventMS(&EV_Remove, 0);
	}
}

void kaDebris::Event_Explode() {
	Explode();
}

void kaDebris::Event_Fizzle() {
	Fizzle();
}

void kaDebris::Save(kaSaveGame *savefile) const {
	// The owner is written as a spawn id, not as a pointer. Restore must read the fields in this
	// same order.
	savefile->WriteInt(owner.GetSpawnId());
	savefile->WriteStaticObject(rigidBody);
	savefile->WriteParticle(flySmoke);
	savefile->WriteInt(flySmokeStart);
	savefile->WriteSoundShader(bounceSound);
}

void kaDebris::Restore(kaRestoreGame *savefile) {
	int spawnId = 0;
	savefile->ReadInt(spawnId);
	owner.SetSpawnId(spawnId);
	savefile->ReadStaticObject(rigidBody);
	savefile->ReadParticle(flySmoke);
	savefile->ReadInt(flySmokeStart);
	savefile->ReadSoundShader(bounceSound);
	// The entity's physics must point at this object's own member, so it is attached again once
	// the body has been read.
	SetPhysics(&rigidBody);
}
