// The combat node: its region from the spawn keys, the in-view test, the two
// events that switch it, and its debug drawing.
#include "vesk/ai/CombatNode.h"

#include <cmath>

#include "kalib/Color.h"
#include "vesk/Game_local.h"
#include "vesk/actors/Actor.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Physics.h"

const kaEventDef EV_CombatNode_MarkUsed("markUsed");

KA_GAME_CLASS_DEFINE(kaCombatNode, kaEntity)
	KA_GAME_EVENT(EV_CombatNode_MarkUsed, kaCombatNode::Event_MarkUsed)
	KA_GAME_EVENT(EV_Activate, kaCombatNode::Event_Activate)
KA_GAME_CLASS_END

kaCombatNode::kaCombatNode()
	: minDist(0.0f), maxDist(0.0f), reservedDist(0.0f), minHeight(0.0f), maxHeight(0.0f), coneLeft(0, 0, 0),
	  coneRight(0, 0, 0), offset(0, 0, 0), disabled(false) {}

kaCombatNode::~kaCombatNode() = default;

// The height band and both cone normals are worked out once here, in world space, from the origin
// and axis the node has now. EntityInView and DrawDebugInfo then use the stored values.
void kaCombatNode::Spawn() {
	minDist = spawnArgs.GetFloat("min", "0");
	maxDist = spawnArgs.GetFloat("max", "0");
	const float height = spawnArgs.GetFloat("height", "0");
	const float fov = spawnArgs.GetFloat("fov", "60");
	offset = spawnArgs.GetVector("offset", "0 0 0");

	const kaVec3 apex = GetPhysics()->GetOrigin() + offset;
	// The band is centred on the apex: height 64 with the apex at z 100 gives 68 to 132. The
	// default height of 0 leaves a single plane, which an actor still meets when its box spans it.
	minHeight = apex.z - height * 0.5f;
	maxHeight = minHeight + height;

	// the cone's sides turned a right angle inward, so both point into it
	const float yaw = GetPhysics()->GetAxis()[0].ToYaw();
	// With yaw 0 and fov 60 the left normal points at yaw -60 and the right one at yaw 60. A point
	// straight ahead has a positive product with both, and one at yaw 30 lies exactly on the left
	// side.
	coneLeft = kaAngles(0.0f, yaw + fov * 0.5f - 90.0f, 0.0f).ToForward();
	coneRight = kaAngles(0.0f, yaw - fov * 0.5f + 90.0f, 0.0f).ToForward();

	disabled = spawnArgs.GetBool("start_off");
}

void kaCombatNode::Save(kaSaveGame *savefile) const {
	savefile->WriteFloat(minDist);
	savefile->WriteFloat(maxDist);
	savefile->WriteFloat(reservedDist);
	savefile->WriteFloat(minHeight);
	savefile->WriteFloat(maxHeight);
	savefile->WriteVec3(coneLeft);
	savefile->WriteVec3(coneRight);
	savefile->WriteVec3(offset);
	savefile->WriteBool(disabled);
}

// Reads must keep the exact order and types of the writes in Save, so a new field goes into both
// at the same place.
void kaCombatNode::Restore(kaRestoreGame *savefile) {
	savefile->ReadFloat(minDist);
	savefile->ReadFloat(maxDist);
	savefile->ReadFloat(reservedDist);
	savefile->ReadFloat(minHeight);
	savefile->ReadFloat(maxHeight);
	savefile->ReadVec3(coneLeft);
	savefile->ReadVec3(coneRight);
	savefile->ReadVec3(offset);
	savefile->ReadBool(disabled);
}

// This does not look at the disabled flag; a caller that cares asks IsDisabled as well. The
// position comes from pos and only the box from the actor, so a place the actor is not standing at
// can be tested too.
bool kaCombatNode::EntityInView(kaActor *actor, const kaVec3 &pos) {
	if (!actor || actor->health <= 0) {
		return false;
	}
	// the actor's height must overlap the band
	const kaBounds &bounds = actor->GetPhysics()->GetBounds();
	if (pos.z + bounds[1].z < minHeight || pos.z + bounds[0].z >= maxHeight) {
		return false;
	}
	const kaVec3 &origin = GetPhysics()->GetOrigin();
	const kaVec3 delta = pos - (origin + offset);
	// Distance is measured along the facing, not in a straight line: a point 100 ahead and 50
	// aside counts as 100.
	const float dist = delta * GetPhysics()->GetAxis()[0];
	if (dist < minDist || dist > maxDist) {
		return false;
	}
	return delta * coneLeft >= 0.0f && delta * coneRight >= 0.0f;
}

void kaCombatNode::Event_MarkUsed() {
	if (spawnArgs.GetBool("use_once")) {
		disabled = true;
	}
}

// This is a plain toggle, so it also switches a "use_once" node back on after it was marked used.
void kaCombatNode::Event_Activate(kaEntity *) {
	disabled = !disabled;
}

void kaCombatNode::DrawDebugInfo() {
	if (!gameRenderWorld) {
		return;
	}
	kaEntity *local = gameLocal.GetLocalPlayer();
	kaActor *player = local && local->IsType(kaActor::Type) ? static_cast<kaActor *>(local) : nullptr;
	for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		if (!ent->IsType(kaCombatNode::Type)) {
			continue;
		}
		kaCombatNode *node = static_cast<kaCombatNode *>(ent);
		kaVec4 color = colorRed;
		if (node->disabled) {
			color = colorMdGrey;
		} else if (player && node->EntityInView(player, player->GetPhysics()->GetOrigin())) {
			color = colorYellow;
		}
		const kaVec3 &origin = node->GetPhysics()->GetOrigin();
		const kaVec3 apex = origin + node->offset;
		// This is the cosine of half the fov, about 0.87 for 60 degrees. Dividing maxDist by it
		// gives the length along a side that reaches maxDist ahead: 100 becomes about 115. Cones
		// near 180 degrees are not drawn, as the division would blow up.
		const float across = node->coneRight * node->GetPhysics()->GetAxis()[1];
		if (std::fabs(across) > 0.1f) {
			const float far = node->maxDist / across;
			// A quarter turn of each inward normal gives the direction of that side, away from the
			// apex.
			const kaVec3 leftDir(-node->coneLeft.y, node->coneLeft.x, 0.0f);
			kaVec3 rightDir(node->coneRight.y, -node->coneRight.x, 0.0f);
			rightDir.Normalize();
			const kaVec3 p1 = apex + leftDir * node->minDist;
			const kaVec3 p2 = apex + leftDir * far;
			const kaVec3 p3 = apex + rightDir * node->minDist;
			const kaVec3 p4 = apex + rightDir * far;
			const int life = gameLocal.msec;
			gameRenderWorld->DebugLine(color, origin, (p1 + p3) * 0.5f, life);
			gameRenderWorld->DebugLine(color, p1, p2, life);
			gameRenderWorld->DebugLine(color, p1, p3, life);
			gameRenderWorld->DebugLine(color, p3, p4, life);
			gameRenderWorld->DebugLine(color, p2, p4, life);
			gameRenderWorld->DebugBounds(color,
				kaBounds(kaVec3(-16.0f, -16.0f, 0.0f), kaVec3(16.0f, 16.0f, node->maxHeight)), apex, life);
		}
	}
}
