// Forces: game objects that push physics objects from outside their own
// simulation. The owning entity sets a force up, evaluates it once per frame
// in its think and deletes it. Every live force is listed, so that a physics
// object that is destroyed is taken out of every force still naming it.
#pragma once

#include "kalib/containers/List.h"
#include "vesk/gamesys/Class.h"

class kaPhysics;

class kaForce : public kaClass {
public:
	KA_GAME_CLASS(kaForce);

	kaForce();
	~kaForce() override;

	// Frees the list's storage (the forces stay); at game shutdown.
	static void ClearForceList();
	// Every force forgets the physics object.
	static void DeletePhysics(const kaPhysics *phys);
	// The live forces, in the order they were made.
	static const kaList<kaForce *> &GetForceList() { return ForceList(); }

	// Applies the force once.
	virtual void Evaluate(int time);
	// Forgets the physics object when the force acts on it.
	virtual void RemovePhysics(const kaPhysics *phys);

private:
	static kaList<kaForce *> &ForceList();
};
