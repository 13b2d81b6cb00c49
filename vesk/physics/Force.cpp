// The forces' common base and their list.
#include "vesk/physics/Force.h"

KA_GAME_CLASS_DEFINE(kaForce, kaClass)
KA_GAME_CLASS_END

kaList<kaForce *> &kaForce::ForceList() {
	// made on first use and never destroyed, so that forces that die with
	// other static objects at exit still find it
	static kaList<kaForce *> *list = [] {
		kaList<kaForce *> *l = new kaList<kaForce *>();
		l->SetGranularity(16);
		return l;
	}();
	return *list;
}

kaForce::kaForce() {
	ForceList().Append(this);
}

kaForce::~kaForce() {
	ForceList().Remove(this);
}

void kaForce::ClearForceList() {
	ForceList().Clear();
}

void kaForce::DeletePhysics(const kaPhysics *phys) {
	kaList<kaForce *> &list = ForceList();
	for (int i = 0; i < list.Num(); i++) {
		list[i]->RemovePhysics(phys);
	}
}

void kaForce::Evaluate(int) {}

void kaForce::RemovePhysics(const kaPhysics *) {}
