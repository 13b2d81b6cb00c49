// Where an actor stands in an area-awareness set: the walkable area under
// its feet, which the monsters' routes to it start or end in. A player
// answers from the locations it keeps each tic instead.
#include "vesk/actors/Actor.h"
#include "vesk/ai/AAS.h"

bool kaActor::GetAASLocation(kaAAS *aas, kaVec3 &pos, int &areaNum) const {
	GetFloorPos(64.0f, pos);
	const kaAASSettings *settings = aas ? aas->GetSettings() : nullptr;
	if (!settings) {
		areaNum = 0;
		return false;
	}
	// the walkable area at the floor point, looked for within the monster's
	// width and 32 units up
	const kaVec3 &size = settings->boundingBoxes[0][1];
	const kaBounds bounds(-size, kaVec3(size.x, size.y, 32.0f));
	areaNum = aas->PointReachableAreaNum(pos, bounds, AREA_REACHABLE_WALK);
	if (!areaNum) {
		return false;
	}
	aas->PushPointIntoAreaNum(areaNum, pos);
	return true;
}
