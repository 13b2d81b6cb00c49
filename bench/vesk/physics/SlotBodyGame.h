// A game core for the physics benchmarks: the entities are slot numbers from
// a first slot on, each with its rigid body, under a gravity and a clock the
// benchmark keeps. Messages go to common, as before the game installs itself.
#pragma once

#include <vector>

#include "vesk/gamesys/GameCore.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/Physics_RigidBody.h"

class SlotBodyGame : public kaGameCoreNull {
public:
	SlotBodyGame(kaClip &clip, int firstSlot, const kaVec3 &gravity)
		: clip(clip), gravity(gravity), firstSlot(firstSlot) {}
	kaClip &GetClip() override { return clip; }
	const kaVec3 &GetGravity() const override { return gravity; }
	int GetTime() const override { return time; }
	int GetEntityNumber(const kaEntity *ent) const override { return *reinterpret_cast<const int *>(ent); }
	kaEntity *GetEntity(int num) const override {
		const int i = num - firstSlot;
		return i >= 0 && i < int(numbers.size()) ? reinterpret_cast<kaEntity *>(const_cast<int *>(&numbers[size_t(i)]))
												  : nullptr;
	}
	int GetSpawnCount(int num) const override { return GetEntity(num) ? 1 : -1; }
	kaPhysics *GetPhysics(const kaEntity *ent) const override {
		return bodies[size_t(GetEntityNumber(ent) - firstSlot)];
	}

	kaClip &clip;
	kaVec3 gravity;
	const int firstSlot;
	int time = 0;
	std::vector<int> numbers;
	std::vector<kaPhysics_RigidBody *> bodies;
};
