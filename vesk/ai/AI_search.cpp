// The monster's move record and the acceptance tests that the cover, out of
// range and attack position commands hand to the nearest-goal search.
#include "vesk/ai/AI.h"

#include "vesk/Game_local.h"
#include "vesk/gamesys/SaveGame.h"

// Keeps the state of a monster's current move order and judges candidate areas for three kinds of
// goal. Each finder prepares its data in the constructor, and TestArea then answers yes or no for
// one area at a time. The cover and attack finders take a PVS handle when built and give it back
// when destroyed, so the handle lasts as long as the finder. Cover wants areas outside that PVS;
// attack wants areas inside it that also allow a shot. The out-of-range finder uses distance and a
// sight line instead.
kaMoveState::kaMoveState()
	: moveType(MOVETYPE_ANIM), moveCommand(MOVE_NONE), moveStatus(MOVE_STATUS_DONE), destination(0, 0, 0),
	  direction(1, 0, 0), goalEntityOrigin(0, 0, 0), destinationArea(0), moveStartTime(0), moveDuration(0),
	  speed(0.0f), moveRange(0.0f), wanderHeading(0.0f), nextWanderChange(0), blockedUntil(0),
	  progressOrigin(0, 0, 0), progressTime(0), attackAnim(0) {}

// Enumerations go out as ints and entity references as spawn ids, in the order Restore reads them.
void kaMoveState::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(int(moveType));
	savefile->WriteInt(int(moveCommand));
	savefile->WriteInt(int(moveStatus));
	savefile->WriteVec3(destination);
	savefile->WriteVec3(direction);
	savefile->WriteInt(goalEntity.GetSpawnId());
	savefile->WriteVec3(goalEntityOrigin);
	savefile->WriteInt(destinationArea);
	savefile->WriteInt(moveStartTime);
	savefile->WriteInt(moveDuration);
	savefile->WriteFloat(speed);
	savefile->WriteFloat(moveRange);
	savefile->WriteFloat(wanderHeading);
	savefile->WriteInt(nextWanderChange);
	savefile->WriteInt(blockedUntil);
	savefile->WriteInt(obstacleEntity.GetSpawnId());
	savefile->WriteVec3(progressOrigin);
	savefile->WriteInt(progressTime);
	savefile->WriteInt(attackAnim);
}

void kaMoveState::Restore(kaRestoreGame *savefile) {
	int value = 0;
	// Both limits are themselves accepted, so the upper one is the count less one. The lowest move
	// type is MOVETYPE_DEAD, not the MOVETYPE_ANIM a new record starts with.
	moveType = moveType_t(savefile->ReadIntWithin(MOVETYPE_DEAD, NUM_MOVETYPES - 1, "the move type"));
	moveCommand = moveCommand_t(savefile->ReadIntWithin(MOVE_NONE, NUM_MOVE_COMMANDS - 1, "the move command"));
	moveStatus =
		moveStatus_t(savefile->ReadIntWithin(MOVE_STATUS_DONE, MOVE_STATUS_BLOCKED_BY_MONSTER, "the move status"));
	savefile->ReadVec3(destination);
	savefile->ReadVec3(direction);
	// This one int carries the spawn id of the goal entity here and of the obstacle entity further
	// down.
	savefile->ReadInt(value);
	goalEntity.SetSpawnId(value);
	savefile->ReadVec3(goalEntityOrigin);
	savefile->ReadInt(destinationArea);
	savefile->ReadInt(moveStartTime);
	savefile->ReadInt(moveDuration);
	savefile->ReadFloat(speed);
	savefile->ReadFloat(moveRange);
	savefile->ReadFloat(wanderHeading);
	savefile->ReadInt(nextWanderChange);
	savefile->ReadInt(blockedUntil);
	savefile->ReadInt(value);
	obstacleEntity.SetSpawnId(value);
	savefile->ReadVec3(progressOrigin);
	savefile->ReadInt(progressTime);
	savefile->ReadInt(attackAnim);
}

namespace {

// The PVS areas of the box a standing figure at the point would fill.
int StandingPVSAreas(const kaVec3 &pos, int *areas) {
	// The box stands on the point instead of being centred on it: a point at height 100 gives a
	// box from 100 to 164, 32 units wide.
	const kaBounds box(pos + kaVec3(-16, -16, 0), pos + kaVec3(16, 16, 64));
	return gameLocal.pvs.GetPVSAreas(box, areas, AI_SEARCH_PVS_AREAS);
}

// The PVS areas around an offered area's raised centre.
int CenterPVSAreas(const kaVec3 &center, int *areas) {
	const kaBounds box(center - kaVec3(16, 16, 16), center + kaVec3(16, 16, 16));
	return gameLocal.pvs.GetPVSAreas(box, areas, AI_SEARCH_PVS_AREAS);
}

kaVec3 RaisedCenter(const kaAAS *aas, int areaNum) {
	kaVec3 c = aas->AreaCenter(areaNum);
	// One unit up, the same lift the out-of-range test gives the end of its trace.
	c.z += 1.0f;
	return c;
}

}  // namespace

kaAASFindCover::kaAASFindCover(const kaVec3 &hideFromPos) {
	const int numAreas = StandingPVSAreas(hideFromPos, pvsAreas);
	// Set up once for the whole search, so TestArea needs just a lookup per area.
	hidePVS = gameLocal.pvs.SetupCurrentPVS(pvsAreas, numAreas);
}

kaAASFindCover::~kaAASFindCover() {
	gameLocal.pvs.FreeCurrentPVS(hidePVS);
}

bool kaAASFindCover::TestArea(const kaAAS *aas, int areaNum) {
	int areas[AI_SEARCH_PVS_AREAS];
	const int numAreas = CenterPVSAreas(RaisedCenter(aas, areaNum), areas);
	// The PVS tells what might be seen, not what is seen. A spot behind a pillar in the same room
	// as the position to hide from is therefore refused, though a trace would find it covered.
	return !gameLocal.pvs.InCurrentPVS(hidePVS, areas, numAreas);
}

kaAASFindAreaOutOfRange::kaAASFindAreaOutOfRange(const kaVec3 &targetPos_, float maxDist)
	: targetPos(targetPos_), maxDistSqr(maxDist * maxDist) {
	// a distance of zero or less asks for a clear line only
	if (maxDist <= 0.0f) {
		// Without this, squaring would turn a distance of -100 into 10000 and demand a range of
		// 100.
		maxDistSqr = 0.0f;
	}
}

bool kaAASFindAreaOutOfRange::TestArea(const kaAAS *aas, int areaNum) {
	const kaVec3 areaCenter = aas->AreaCenter(areaNum);
	if (maxDistSqr > 0.0f) {
		const float dx = targetPos.x - areaCenter.x;
		const float dy = targetPos.y - areaCenter.y;
		// Distance is measured on the ground plane and compared as squares. An offset of 300 by
		// 400 gives 250000, which just passes for a distance of 500; height plays no part.
		if (dx * dx + dy * dy < maxDistSqr) {
			return false;
		}
	}
	trace_t trace;
	gameLocal.clip.Translation(
		trace, targetPos, areaCenter + kaVec3(0, 0, 1), nullptr, mat3_identity, CONTENTS_OPAQUE, nullptr);
	// A fraction of 1 means the line got all the way from the target to the area without meeting
	// anything opaque.
	return trace.fraction >= 1.0f;
}

kaAASFindAttackPosition::kaAASFindAttackPosition(const kaAI *monster_, const kaMat3 &gravityAxis_,
	kaEntity *target_, const kaVec3 &targetPos_, const kaVec3 &fireOffset_)
	: monster(monster_), target(target_), targetPos(targetPos_), fireOffset(fireOffset_), gravityAxis(gravityAxis_) {
	const kaVec3 &origin = monster->GetPhysics()->GetOrigin();
	// A block 128 units square, reaching from 8 below the monster's origin to 64 above it. With
	// the monster at x 100, areas with x from 36 to 164 are inside as far as that axis goes.
	excludeBounds = kaBounds(kaVec3(-64, -64, -8), kaVec3(64, 64, 64));
	excludeBounds.TranslateSelf(origin);
	const int numAreas = StandingPVSAreas(targetPos, pvsAreas);
	targetPVS = gameLocal.pvs.SetupCurrentPVS(pvsAreas, numAreas);
}

kaAASFindAttackPosition::~kaAASFindAttackPosition() {
	gameLocal.pvs.FreeCurrentPVS(targetPVS);
}

bool kaAASFindAttackPosition::TestArea(const kaAAS *aas, int areaNum) {
	const kaVec3 c = RaisedCenter(aas, areaNum);
	// too near where the monster stands now
	if (excludeBounds.ContainsPoint(c)) {
		return false;
	}
	int areas[AI_SEARCH_PVS_AREAS];
	const int numAreas = CenterPVSAreas(c, areas);
	// Areas outside the target's PVS are dropped here, before the aim is worked out.
	if (!gameLocal.pvs.InCurrentPVS(targetPVS, areas, numAreas)) {
		return false;
	}
	// the launch point turned to face the target
	const kaVec3 dir = targetPos - c;
	// The direction is taken in the gravity frame and its height dropped, so the launch offset is
	// turned in yaw but not tilted. With plain downward gravity and a target straight along y, an
	// offset of (32, 0, 40) becomes (0, 32, 40).
	kaVec3 flat(dir * gravityAxis[0], dir * gravityAxis[1], 0.0f);
	flat.Normalize();
	const kaMat3 axis = flat.ToMat3();
	const kaVec3 fromPos = c + fireOffset * axis;
	kaVec3 aimDir;
	// The aim direction itself is thrown away; the search needs to know just whether a shot
	// exists.
	return monster->GetAimDir(fromPos, target, monster, aimDir);
}
