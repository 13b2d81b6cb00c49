// The game's answers about the world's map entities to the groups below
// them: the name of the location a point is in and the view limits of the
// object a player is mounted on, so that the player need not know their
// classes.
#include "vesk/Game_local.h"

#include "vesk/world/Misc.h"
#include "vesk/world/MountedObject.h"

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
