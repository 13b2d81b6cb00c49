// The Tembra boss: a monster that fights by picking loose moveables near it
// and throwing them at its enemy along a free arc.
#pragma once

#include "vesk/ai/AI.h"

class kaAI_Tembra : public kaAI {
public:
	KA_GAME_CLASS(kaAI_Tembra);

	// The enemy's eyes where they were last seen: what the throws aim at.
	kaVec3 AimPoint() const { return lastSeenEnemyPos + lastSeenEnemyEyeOffset; }

	// Returns to the script a moveable in the box around the boss that can
	// fly at the enemy at the speed, or null.
	void Event_ChooseObjectToThrow(const kaVec3 &mins, const kaVec3 &maxs, float speed, float minDist, float offset);
	// Throws the object at the enemy, or along the boss's facing without one.
	void Event_ThrowObjectAtEnemy(kaEntity *ent, float speed);
};
