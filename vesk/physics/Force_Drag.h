// A drag that pulls a point of a body towards a position, turning the body
// so that the point leads: the developer's drag tool.
#pragma once

#include "kalib/math/Vector.h"
#include "vesk/physics/Force.h"

class kaForce_Drag : public kaForce {
public:
	KA_GAME_CLASS(kaForce_Drag);

	kaForce_Drag();

	// The damping, taken only in [0, 1).
	void Init(float damping);
	// The dragged point is in the body's space.
	void SetPhysics(kaPhysics *physics, int id, const kaVec3 &point);
	void SetDragPosition(const kaVec3 &pos);
	const kaVec3 &GetDragPosition() const { return dragPosition; }
	// The dragged point in the world; needs the physics.
	kaVec3 GetDraggedPosition() const;

	void Evaluate(int time) override;
	void RemovePhysics(const kaPhysics *phys) override;

private:
	float damping;
	kaPhysics *physics;
	int id;
	kaVec3 p;  // the dragged point
	kaVec3 dragPosition;
};
