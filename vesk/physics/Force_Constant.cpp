// A constant force at a point of a body.
#include "vesk/physics/Force_Constant.h"

#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Physics.h"

// Pushes one body of a physics object with an unchanging force on each Evaluate, and does nothing
// while no physics is set.
KA_GAME_CLASS_DEFINE(kaForce_Constant, kaForce)
KA_GAME_CLASS_END

kaForce_Constant::kaForce_Constant() : force(vec3_origin), physics(nullptr), id(0), point(vec3_origin) {}

void kaForce_Constant::Save(kaSaveGame *savefile) const {
	savefile->WriteVec3(force);
	savefile->WriteInt(id);
	savefile->WriteVec3(point);
}

// Must read in the order Save writes. The physics pointer is left alone, and SetPhysics can supply
// it without disturbing the restored id and point.
void kaForce_Constant::Restore(kaRestoreGame *savefile) {
	savefile->ReadVec3(force);
	savefile->ReadInt(id);
	savefile->ReadVec3(point);
}

void kaForce_Constant::SetPosition(kaPhysics *newPhysics, int newId, const kaVec3 &newPoint) {
	physics = newPhysics;
	id = newId;
	point = newPoint;
}

void kaForce_Constant::SetForce(const kaVec3 &newForce) {
	force = newForce;
}

void kaForce_Constant::SetPhysics(kaPhysics *newPhysics) {
	physics = newPhysics;
}

void kaForce_Constant::Evaluate(int) {
	if (!physics) {
		return;
	}
	// With the origin at (100, 0, 0), no rotation and point (10, 0, 0), this gives (110, 0, 0).
	// Only the point follows the body's rotation; the force is passed on unrotated.
	const kaVec3 worldPoint = physics->GetOrigin(id) + point * physics->GetAxis(id);
	physics->AddForce(id, worldPoint, force);
}

void kaForce_Constant::RemovePhysics(const kaPhysics *phys) {
	if (physics == phys) {
		physics = nullptr;
	}
}
