// A force field: pushes every body whose trace model touches its volume,
// all one way or away from or towards its origin, as a force, an impulse or
// a new velocity, with an optional random turn.
#pragma once

#include "kalib/math/Vector.h"
#include "vesk/physics/Force.h"

class kaClipModel;

enum forceFieldType {
	FIELD_UNIFORM,
	FIELD_EXPLOSION,
	FIELD_IMPLOSION,
};

enum forceFieldApplyType {
	FIELD_APPLY_FORCE,
	FIELD_APPLY_VELOCITY,
	FIELD_APPLY_IMPULSE,
};

class kaForce_Field : public kaForce {
public:
	KA_GAME_CLASS(kaForce_Field);

	kaForce_Field();
	~kaForce_Field() override;

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// The field's volume, owned: the one held before is deleted.
	void SetClipModel(kaClipModel *clipModel);
	// Along the vector's direction with its length.
	void Uniform(const kaVec3 &force);
	void Explosion(float force);
	void Implosion(float force);
	// Bodies also turn by this much at random; 0 for none.
	void RandomTorque(float amount);

	void Evaluate(int time) override;

	// set by the owning entity
	int applyType;
	bool playerOnly;
	bool monsterOnly;

private:
	int type;
	float magnitude;
	kaVec3 dir;
	float randomTorque;
	kaClipModel *clipModel;
};
