// A constant force at a point of a body: thrust, steam from a pipe.
#pragma once

#include "kalib/math/Vector.h"
#include "vesk/physics/Force.h"

class kaForce_Constant : public kaForce {
public:
	KA_GAME_CLASS(kaForce_Constant);

	kaForce_Constant();

	// The physics is not saved: the owner sets it again after a restore.
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// The point is in the body's space and moves with it.
	void SetPosition(kaPhysics *physics, int id, const kaVec3 &point);
	void SetForce(const kaVec3 &force);
	void SetPhysics(kaPhysics *physics);

	void Evaluate(int time) override;
	void RemovePhysics(const kaPhysics *phys) override;

private:
	kaVec3 force;
	kaPhysics *physics;
	int id;
	kaVec3 point;
};
