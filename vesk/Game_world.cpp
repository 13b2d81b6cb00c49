// The game's answers about the world's map entities to the groups below
// them, so that those need not know the world's classes: the name of the
// location a point is in, the view limits of the object a player is mounted
// on, a closed door, a splash's emitter, a dropped item, and the loose objects (moveables,
// barrels, moveable items) as the grabber holds and throws them.
#include "vesk/Game_local.h"

#include "vesk/world/Emitter.h"
#include "vesk/world/Item.h"
#include "vesk/world/Misc.h"
#include "vesk/world/MountedObject.h"
#include "vesk/world/Moveable.h"
#include "vesk/world/Mover.h"

const char *kaGameLocal::LocationName(const kaVec3 &point) const {
	const kaLocationEntity *location = LocationForPoint(point);
	return location ? location->GetLocation() : nullptr;
}

bool kaGameLocal::MountedViewLimits(const kaEntity *mount, int &yawMin, int &yawMax, int &pitchLimit) const {
	if (!mount || !mount->IsType(kaFuncMountedObject::Type)) {
		return false;
	}
	static_cast<const kaFuncMountedObject *>(mount)->GetAngleRestrictions(yawMin, yawMax, pitchLimit);
	return true;
}

bool kaGameLocal::IsClosedDoor(const kaEntity *ent) const {
	return ent && ent->IsType(kaDoor::Type) && !static_cast<const kaDoor *>(ent)->IsOpen();
}

kaEntity *kaGameLocal::SpawnEmitter(const kaDict &args) {
	return SpawnEntityType(kaFuncEmitter::Type, &args);
}

kaEntity *kaGameLocal::DropItem(const char *classname, const kaVec3 &origin, const kaMat3 &axis,
	const kaVec3 &velocity, int activateDelay, int removeDelay) {
	return kaMoveableItem::DropItem(classname, origin, axis, velocity, activateDelay, removeDelay);
}

// ---------------------------------------------------------------- the loose objects the grabber holds

bool kaGameLocal::IsMoveable(const kaEntity *ent) const {
	return ent && ent->IsType(kaMoveable::Type);
}

bool kaGameLocal::IsMoveableItem(const kaEntity *ent) const {
	return ent && ent->IsType(kaMoveableItem::Type);
}

void kaGameLocal::SetBarrelHeld(kaEntity *ent, bool held) const {
	if (!ent || !ent->IsType(kaExplodingBarrel::Type)) {
		return;
	}
	kaExplodingBarrel *barrel = static_cast<kaExplodingBarrel *>(ent);
	if (held) {
		barrel->StartBurning();
	} else {
		barrel->SetStability(true);
		barrel->StopBurning();
	}
}

void kaGameLocal::MoveableThrown(kaEntity *ent, kaEntity *thrower, float damageTime) const {
	if (!IsMoveable(ent)) {
		return;
	}
	kaMoveable *moveable = static_cast<kaMoveable *>(ent);
	moveable->EnableDamage(true, damageTime);
	moveable->SetAttacker(thrower);
	if (ent->IsType(kaExplodingBarrel::Type)) {
		static_cast<kaExplodingBarrel *>(ent)->SetStability(false);
	}
}
