// The periodic movers' base: a parametric physics that runs by itself.
#include "vesk/world/Mover.h"

#include "framework/ContentsFlags.h"
#include "kalib/BitMsg.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/world/MoverLocal.h"

using namespace movers;

// Carries movers whose motion is loaded into physicsObj as a function of time and then runs
// without further steering. A derived Spawn calls SetupPhysics first and loads its motion
// afterwards; Think then advances and presents it.
KA_GAME_CLASS_DEFINE(kaMover_Periodic, kaEntity)
	KA_GAME_EVENT(EV_TeamBlocked, kaMover_Periodic::Event_TeamBlocked)
	KA_GAME_EVENT(EV_PartBlocked, kaMover_Periodic::Event_PartBlocked)
KA_GAME_CLASS_END

kaMover_Periodic::kaMover_Periodic() {
	// Lets CheckDormant put the mover to sleep in Think.
	fl.neverDormant = false;
}

void kaMover_Periodic::Spawn() {
	damage = spawnArgs.GetFloat("damage", "0");
	if (!spawnArgs.GetBool("solid", "1")) {
		GetPhysics()->SetContents(0);
	}
}

void kaMover_Periodic::SetupPhysics() {
	physicsObj.SetSelf(this);
	// The clip model, origin and axis are copied from the physics in use so far, which is why
	// SetPhysics comes last: after it GetPhysics() would return physicsObj itself.
	physicsObj.SetClipModel(new kaClipModel(GetPhysics()->GetClipModel()), 1.0f);
	physicsObj.SetOrigin(GetPhysics()->GetOrigin());
	physicsObj.SetAxis(GetPhysics()->GetAxis());
	physicsObj.SetClipMask(CONTENTS_SOLID);
	if (!spawnArgs.GetBool("nopush", "0")) {
		physicsObj.SetPusher(0);
	}
	SetPhysics(&physicsObj);
}

void kaMover_Periodic::Save(kaSaveGame *savefile) const {
	savefile->WriteFloat(damage);
	savefile->WriteStaticObject(physicsObj);
}

void kaMover_Periodic::Restore(kaRestoreGame *savefile) {
	savefile->ReadFloat(damage);
	savefile->ReadStaticObject(physicsObj);
	RestorePhysics(&physicsObj);
}

void kaMover_Periodic::Think() {
	if (CheckDormant()) {
		return;
	}
	RunPhysics();
	Present();
}

void kaMover_Periodic::Event_PartBlocked(kaEntity *blockingEntity) {
	// With no damage set, the blocking entity is left unhurt.
	if (damage > 0.0f && blockingEntity) {
		blockingEntity->Damage(this, this, vec3_origin, "damage_moverCrush", damage, NO_JOINT);
	}
}

// Physics first, then the binding; the reader relies on that order.
void kaMover_Periodic::WriteToSnapshot(kaBitMsgDelta &msg) const {
	physicsObj.WriteToSnapshot(msg);
	WriteBindToSnapshot(msg);
}

void kaMover_Periodic::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	physicsObj.ReadFromSnapshot(msg);
	ReadBindFromSnapshot(msg);
	if (msg.HasChanged()) {
		UpdateVisuals();
	}
}
