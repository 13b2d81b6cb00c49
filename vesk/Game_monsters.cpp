// The game's answers about monsters and their navigation to the groups below
// the monsters (a projectile seeking its shooter's enemy, the flashlight's
// beam, the player's talk and the player's place in the navigation), so that
// those groups need not know the monster's class.
#include "vesk/Game_local.h"

#include "vesk/ai/AAS.h"
#include "vesk/ai/AI.h"

kaActor *kaGameLocal::TalkingMonster(kaEntity *ent) const {
	if (!IsMonster(ent)) {
		return nullptr;
	}
	kaAI *ai = static_cast<kaAI *>(ent);
	return ai->TalkState() >= TALK_OK ? ai : nullptr;
}

void kaGameLocal::TalkToMonster(kaEntity *monster, kaActor *actor) const {
	if (IsMonster(monster)) {
		static_cast<kaAI *>(monster)->TalkTo(actor);
	}
}

kaActor *kaGameLocal::MonsterEnemy(const kaEntity *monster) const {
	return IsMonster(monster) ? static_cast<const kaAI *>(monster)->Enemy() : nullptr;
}

bool kaGameLocal::FlashlightTouchesMonster(kaEntity *monster, kaActor *flashlightOwner) const {
	if (!IsMonster(monster)) {
		return false;
	}
	static_cast<kaAI *>(monster)->TouchedByFlashlight(flashlightOwner);
	return true;
}

int kaGameLocal::WalkableAASArea(const kaAAS *aas, const kaVec3 &floor) const {
	const kaAASSettings *settings = aas ? aas->GetSettings() : nullptr;
	if (!settings) {
		return 0;
	}
	const kaVec3 &size = settings->boundingBoxes[0][1];
	const kaBounds bounds(-size, kaVec3(size.x, size.y, 32.0f));
	return aas->PointReachableAreaNum(floor, bounds, AREA_REACHABLE_WALK);
}
