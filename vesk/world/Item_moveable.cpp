// Moveable items: items that lie in the world as rigid bodies, and the items
// entities drop when they die, gib or let go of a weapon.
#include <cmath>
#include <cstdio>

#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclParticle.h"
#include "kalib/BitMsg.h"
#include "kalib/geometry/TraceModel.h"
#include "vesk/Game_local.h"
#include "vesk/entities/GameEffects.h"
#include "vesk/effects/SmokeParticles.h"
#include "vesk/entities/AnimatedEntity.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/player/Player.h"
#include "vesk/world/Item.h"
#include "vesk/world/WorldCVars.h"
#include "cm/CollisionModel.h"

// Gives items a rigid body and lets entities throw them into the world. Each item has two clip
// models: the body, which collides, and a separate trigger box, which players touch and which
// Think moves along while physics runs. DropItems reads an entity's keys, works out a place for
// each item and hands it to DropItem, which spawns it through spawn args that kaItem's own code
// later reads. Whatever moves the body by hand has to relink the trigger box as well.
extern const kaEventDef EV_Gib;

namespace {

// Bounces slower than this into the surface are silent; from this on they
// play at full volume.
const float BOUNCE_SOUND_MIN_SPEED = 80.0f;
const float BOUNCE_SOUND_MAX_SPEED = 200.0f;
// Shortest time between two bounce sounds, so that a rattling item does not restart its sound at
// each contact.
const int BOUNCE_SOUND_DELAY_MS = 500;

float Clamped(float value, float low, float high) {
	return value < low ? low : value > high ? high : value;
}

}  // namespace

KA_GAME_CLASS_DEFINE(kaMoveableItem, kaItem)
	KA_GAME_EVENT(EV_DropToFloor, kaMoveableItem::Event_DropToFloor)
	KA_GAME_EVENT(EV_Gib, kaMoveableItem::Event_Gib)
KA_GAME_CLASS_END

kaMoveableItem::kaMoveableItem()
	: pickupTrigger(nullptr), smokeTrail(nullptr), smokeTrailTime(0), nextBounceSoundTime(0) {}

// The physics object is a member and is destroyed before the base class is, so the entity must let
// go of it here. The trigger box is owned by this class and deleted with it.
kaMoveableItem::~kaMoveableItem() {
	delete pickupTrigger;
	if (GetPhysics() == &physicsObj) {
		SetPhysics(nullptr);
	}
}

void kaMoveableItem::Spawn() {
	const float triggerSize = spawnArgs.GetFloat("triggersize", "16.0");
	kaTraceModel box;
	box.SetupBox(kaBounds(kaVec3(-triggerSize, -triggerSize, -triggerSize), kaVec3(triggerSize, triggerSize, triggerSize)));
	pickupTrigger = new kaClipModel(box);
	pickupTrigger->Link(gameLocal.clip, this, 0, GetPhysics()->GetOrigin(), GetPhysics()->GetAxis());
	pickupTrigger->SetContents(CONTENTS_TRIGGER);

	kaStr clipModelName = spawnArgs.GetString("clipmodel");
	// Without a "clipmodel" key, the collision shape comes from the visible model.
	if (!clipModelName.Length()) {
		clipModelName = spawnArgs.GetString("model");
	}
	kaTraceModel trm;
	if (!collisionModelManager->TrmFromModel(clipModelName.c_str(), trm)) {
		gameLocal.Error("kaMoveableItem '%s': cannot load collision model %s", name.c_str(), clipModelName.c_str());
		return;
	}
	if (spawnArgs.GetInt("clipshrink")) {
		trm.Shrink(0.25f);
	}
	// The lower limit keeps the density above zero: a key of 0 becomes 0.001.
	const float density = Clamped(spawnArgs.GetFloat("density", "0.5"), 0.001f, 1000.0f);
	const float friction = Clamped(spawnArgs.GetFloat("friction", "0.05"), 0.0f, 1.0f);
	const float bouncyness = Clamped(spawnArgs.GetFloat("bouncyness", "0.6"), 0.0f, 1.0f);

	physicsObj.SetSelf(this);
	physicsObj.SetClipModel(new kaClipModel(trm), density);
	// Origin and axis are copied while GetPhysics still returns the old physics; after SetPhysics
	// below it returns this object.
	physicsObj.SetOrigin(GetPhysics()->GetOrigin());
	physicsObj.SetAxis(GetPhysics()->GetAxis());
	physicsObj.SetBouncyness(bouncyness);
	physicsObj.SetFriction(0.6f, 0.6f, friction);
	physicsObj.SetGravity(gameLocal.GetGravity());
	// The body itself does not carry trigger contents; touching is left to the pickup box.
	physicsObj.SetContents(CONTENTS_RENDERMODEL);
	physicsObj.SetClipMask(CONTENTS_SOLID | CONTENTS_MOVEABLECLIP);
	SetPhysics(&physicsObj);

	smokeTrail = nullptr;
	smokeTrailTime = 0;
	nextBounceSoundTime = 0;
	const char *smokeName = spawnArgs.GetString("smoke_trail");
	if (smokeName[0]) {
		smokeTrail = static_cast<const kaDeclParticle *>(declManager->FindType(DECL_PARTICLE, smokeName));
		smokeTrailTime = gameLocal.time;
		BecomeActive(TH_UPDATEPARTICLES);
	}
}

void kaMoveableItem::Save(kaSaveGame *savefile) const {
	savefile->WriteStaticObject(physicsObj);
	savefile->WriteClipModel(pickupTrigger);
	savefile->WriteParticle(smokeTrail);
	savefile->WriteInt(smokeTrailTime);
	savefile->WriteInt(nextBounceSoundTime);
}

void kaMoveableItem::Restore(kaRestoreGame *savefile) {
	savefile->ReadStaticObject(physicsObj);
	// The entity has to be pointed at the member object again after its state has been read.
	RestorePhysics(&physicsObj);
	savefile->ReadClipModel(pickupTrigger);
	savefile->ReadParticle(smokeTrail);
	savefile->ReadInt(smokeTrailTime);
	savefile->ReadInt(nextBounceSoundTime);
}

// Does not call kaItem::Think, so a moveable item neither spins nor bobs and its position comes
// from physics alone. Physics runs first so that the trigger box, the smoke and the model all use
// the new position.
void kaMoveableItem::Think() {
	RunPhysics();
	if (thinkFlags & TH_PHYSICS) {
		LinkPickupTrigger();
	}
	if (thinkFlags & TH_UPDATEPARTICLES) {
		// A false result means the trail has nothing more to emit, so the flag is cleared and
		// later thinks skip it.
		if (!gameEffects->EmitSmoke(smokeTrail, smokeTrailTime, gameLocal.random.CRandomFloat(),
				GetPhysics()->GetOrigin(), GetPhysics()->GetAxis(), timeGroup)) {
			smokeTrailTime = 0;
			BecomeInactive(TH_UPDATEPARTICLES);
		}
	}
	Present();
}

void kaMoveableItem::LinkPickupTrigger() {
	pickupTrigger->Link(gameLocal.clip, this, pickupTrigger->GetId(), GetPhysics()->GetOrigin(), mat3_identity);
}

bool kaMoveableItem::Collide(const trace_t &collision, const kaVec3 &velocity) {
	// Speed along the surface normal, negative when moving into the surface.
	const float v = velocity * collision.contact.normal;
	if (v >= -BOUNCE_SOUND_MIN_SPEED || gameLocal.time <= nextBounceSoundTime) {
		return false;
	}
	// Volume grows with the root of the speed above the silent limit: at -105 it is sqrt(25) *
	// 0.091, about 0.46, and at -200 it is about 1, so it meets the full-volume case without a
	// jump.
	const float volume = v < -BOUNCE_SOUND_MAX_SPEED ? 1.0f : std::sqrt(-BOUNCE_SOUND_MIN_SPEED - v) * 0.091f;
	if (StartSound("snd_bounce", 0, 0, false, nullptr)) {
		SetSoundVolume(volume);
	}
	nextBounceSoundTime = gameLocal.time + BOUNCE_SOUND_DELAY_MS;
	return false;
}

bool kaMoveableItem::Pickup(kaPlayer *player) {
	const bool taken = kaItem::Pickup(player);
	if (taken) {
		// The base class clears only the contents of the body. The trigger box is a clip model of
		// its own and would still be touched.
		pickupTrigger->SetContents(0);
	}
	return taken;
}

void kaMoveableItem::WriteToSnapshot(kaBitMsgDelta &msg) const {
	// Sends the state of the body in place of the base class's hidden bit; ReadFromSnapshot has to
	// read the same layout.
	physicsObj.WriteToSnapshot(msg);
}

void kaMoveableItem::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	physicsObj.ReadFromSnapshot(msg);
	if (msg.HasChanged()) {
		UpdateVisuals();
	}
}

void kaMoveableItem::Gib(const kaVec3 &, const char *) {
	const char *smokeName = spawnArgs.GetString("smoke_gib");
	if (smokeName[0]) {
		const kaDeclParticle *smoke = static_cast<const kaDeclParticle *>(declManager->FindType(DECL_PARTICLE, smokeName));
		gameEffects->EmitSmoke(smoke, gameLocal.time, gameLocal.random.CRandomFloat(), renderEntity.origin,
			renderEntity.axis, timeGroup);
	}
	// Posted instead of removing at once, so the item is not destroyed while its own function is
	// still running.
	PostEventMS(&EV_Remove, 0);
}

void kaMoveableItem::Event_Gib(const char *damageDefName) {
	Gib(kaVec3(0.0f, 0.0f, 1.0f), damageDefName);
}

// ---------------------------------------------------------------- dropping

kaEntity *kaMoveableItem::DropItem(const char *classname, const kaVec3 &origin, const kaMat3 &axis,
	const kaVec3 &velocity, int activateDelay, int removeDelay) {
	kaDict args;
	args.Set("classname", classname);
	// Pickup reads this key and does not let the item respawn, not even in multiplayer.
	args.Set("dropped", "1");
	// the item does not fall to the floor as map items do
	args.Set("nodrop", "1");
	if (activateDelay) {
		// Makes the item spawn untouchable; the activation posted below arms it.
		args.Set("triggerFirst", "1");
	}
	kaEntity *item = nullptr;
	gameLocal.SpawnEntityDef(args, &item);
	if (!item) {
		return nullptr;
	}
	// The spawn args hold no place, so the item is moved only after it has spawned.
	item->GetPhysics()->SetOrigin(origin);
	item->GetPhysics()->SetAxis(axis);
	item->GetPhysics()->SetLinearVelocity(velocity);
	item->UpdateVisuals();
	// the trigger leaves the place the item was spawned at before its first
	// think: whoever stands there would pick it up
	if (item->IsType(kaMoveableItem::Type)) {
		static_cast<kaMoveableItem *>(item)->LinkPickupTrigger();
	}
	// The item is its own activator: since that is not a player, the event can arm the item but
	// never pick it up.
	if (activateDelay) {
		// a dropped weapon cannot be picked up again at once
		item->PostEventMS(&EV_Activate, activateDelay, item);
	}
	item->PostEventMS(&EV_Remove, removeDelay ? removeDelay : DROP_REMOVE_DELAY_MS);
	return item;
}

namespace {

bool EndsWith(const kaStr &key, const char *suffix) {
	const int n = int(strlen(suffix));
	// Ignores case. The length test comes first, as a key shorter than the suffix would put the
	// pointer before its start.
	return key.Length() >= n && !kaStr::Icmp(key.c_str() + key.Length() - n, suffix);
}

// Where the item of the key leaves the entity: its joint, else the entity's
// own place.
void DropPlace(kaAnimatedEntity *ent, const kaStr &key, kaVec3 &origin, kaMat3 &axis) {
	// The helper keys are the item's key with a word added: "def_dropGibItem2" looks for its joint
	// in "def_dropGibItem2Joint".
	const kaStr jointKey = key + "Joint";
	const char *jointName = ent->spawnArgs.GetString(jointKey.c_str());
	const jointHandle_t joint = ent->GetAnimator()->GetJointHandle(jointName);
	if (!ent->GetJointWorldTransform(joint, gameLocal.time, origin, axis)) {
		gameLocal.Warning("%s refers to invalid joint '%s' on entity '%s'\n", jointKey.c_str(), jointName,
			ent->name.c_str());
		origin = ent->GetPhysics()->GetOrigin();
		axis = ent->GetPhysics()->GetAxis();
	}
}

}  // namespace

void kaMoveableItem::DropItems(kaAnimatedEntity *ent, const char *kind, kaList<kaEntity *> *list) {
	const kaStr prefix = kaStr("def_drop") + kind + "Item";
	for (const kaKeyValue *kv = ent->spawnArgs.MatchPrefix(prefix.c_str()); kv;
		 kv = ent->spawnArgs.MatchPrefix(prefix.c_str(), kv)) {
		const kaStr &key = kv->GetKey();
		// These helper keys share the prefix but hold placement, not an item class, so they must
		// not be spawned.
		if (EndsWith(key, "Joint") || EndsWith(key, "Offset") || EndsWith(key, "Rotation")) {
			continue;
		}
		kaVec3 origin;
		kaMat3 axis;
		DropPlace(ent, key, origin, axis);

		kaAngles angles;
		const char *tuning = g_dropItemRotation.GetString();
		// When set, the console variable overrides the rotation keys of all items dropped here.
		// Zeroing first covers short input: "0 90" leaves roll at 0.
		if (tuning[0]) {
			angles.Zero();
			sscanf(tuning, "%f %f %f", &angles.pitch, &angles.yaw, &angles.roll);
		} else {
			angles = ent->spawnArgs.GetAngles((key + "Rotation").c_str(), "0 0 0");
		}
		// The item's rotation is applied first, within the frame of the joint. The offset on the
		// next line is added along the world's axes and is not turned by the joint.
		axis = angles.ToMat3() * axis;
		origin += ent->spawnArgs.GetVector((key + "Offset").c_str(), "0 0 0");

		// Dropped without speed, touchable at once, and removed after the default delay.
		kaEntity *item = DropItem(kv->GetValue().c_str(), origin, axis, vec3_origin, 0, 0);
		if (item && list) {
			list->Append(item);
		}
	}
	const char *skinName = ent->spawnArgs.GetString((kaStr("skin_drop") + kind).c_str());
	// Changes the skin of the dropping entity, not of the items, and does so even when no item key
	// matched.
	if (skinName[0]) {
		ent->SetSkin(declManager->FindSkin(skinName));
	}
}

// ---------------------------------------------------------------- PDAs

KA_GAME_CLASS_DEFINE(kaMoveablePDAItem, kaMoveableItem)
KA_GAME_CLASS_END

bool kaMoveablePDAItem::GiveToPlayer(kaPlayer *player) {
	if (player) {
		// The item's spawn args go along with the name. No result of the call is looked at, so
		// Pickup goes on to take the item out of the world.
		player->GivePDA(spawnArgs.GetString("pda_name"), &spawnArgs);
	}
	return true;
}
