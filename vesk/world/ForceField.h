// Map entities that push: a spring between two entities and a volume that
// pushes, pulls or spins what is inside it while it is on.
#pragma once

#include "vesk/entities/Entity.h"
#include "vesk/physics/Force_Field.h"
#include "vesk/physics/Force_Spring.h"

extern const kaEventDef EV_Toggle;

class kaSpring : public kaEntity {
public:
	KA_GAME_CLASS(kaSpring);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;

	bool IsLinked() const { return ent1.GetEntity() && ent2.GetEntity(); }
	kaEntity *GetEnt1() const { return ent1.GetEntity(); }
	kaEntity *GetEnt2() const { return ent2.GetEntity(); }
	bool IsEnabled() const { return enabled; }
	// Switches the spring on or off. Not bound to "activate": a trigger aimed
	// at a spring leaves it as it is; only code switches it.
	void Event_Activate(kaEntity *activator);

private:
	void Event_LinkSpring();
	// An attachment point in the world.
	static kaVec3 WorldPoint(const kaEntity *ent, int body, const kaVec3 &point);

	kaEntityPtr<kaEntity> ent1;
	kaEntityPtr<kaEntity> ent2;
	int body1 = 0;
	int body2 = 0;
	kaVec3 p1;
	kaVec3 p2;
	kaForce_Spring spring;
	bool enabled = false;
};

class kaForceField : public kaEntity {
public:
	KA_GAME_CLASS(kaForceField);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;

	void Toggle();

	const kaForce_Field &GetField() const { return forceField; }

private:
	void Event_Activate(kaEntity *activator);
	void Event_Toggle();
	void Event_FindTargets();

	kaForce_Field forceField;
};
