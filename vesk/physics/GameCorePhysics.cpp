// The game core's answers that are the physics' own: the trace-model cache
// the null object saves, its empty clip world, the one pusher, and an
// entity's answers to a body, which go to the entity's current physics. The
// game core's interface is the game object system's (vesk/gamesys/GameCore.h),
// which sits below the physics.
#include "vesk/gamesys/GameCore.h"

#include "vesk/physics/Clip.h"
#include "vesk/physics/Physics.h"
#include "vesk/physics/Push.h"

void kaGameCoreNull::SaveTraceModels(kaSaveGame *savefile) {
	kaClipModel::SaveTraceModels(savefile);
}

void kaGameCoreNull::RestoreTraceModels(kaRestoreGame *savefile) {
	kaClipModel::RestoreTraceModels(savefile);
}

kaClip &kaGameCoreNull::GetClip() {
	static kaClip clip;
	return clip;
}

void kaGameCore::GetImpactInfo(kaEntity *ent, kaEntity *, int id, const kaVec3 &point, impactInfo_s *info) {
	kaPhysics *phys = GetPhysics(ent);
	if (phys) {
		phys->GetImpactInfo(id, point, info);
	} else {
		*info = impactInfo_s();
	}
}

void kaGameCore::ApplyImpulse(kaEntity *ent, kaEntity *, int id, const kaVec3 &point, const kaVec3 &impulse) {
	kaPhysics *phys = GetPhysics(ent);
	if (phys) {
		phys->ApplyImpulse(id, point, impulse);
	}
}

void kaGameCore::AddForce(kaEntity *ent, kaEntity *, int id, const kaVec3 &point, const kaVec3 &force) {
	kaPhysics *phys = GetPhysics(ent);
	if (phys) {
		phys->AddForce(id, point, force);
	}
}

bool kaGameCore::IsAtRest(const kaEntity *ent) const {
	const kaPhysics *phys = GetPhysics(ent);
	return !phys || phys->IsAtRest();
}

kaPush &kaGameCore::GetPush() {
	static kaPush push;
	return push;
}
