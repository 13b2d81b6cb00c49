// A combat node: an invisible map entity marking a place to fight from. The
// region it watches is a wedge in front of it (between two distances along
// its facing, inside a horizontal cone, inside a height band); monsters that
// target nodes ask whether a node is on and whether an actor stands in its
// region. Triggering a node switches it on and off; "use_once" nodes switch
// off when marked used.
#pragma once

#include "vesk/entities/Entity.h"

class kaActor;

extern const kaEventDef EV_CombatNode_MarkUsed;

class kaCombatNode : public kaEntity {
public:
	KA_GAME_CLASS(kaCombatNode);

	kaCombatNode();
	~kaCombatNode() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	bool IsDisabled() const { return disabled; }
	// Whether the actor, standing at pos, is inside the node's region.
	bool EntityInView(kaActor *actor, const kaVec3 &pos);

	// Every node's region for one frame (ai_showCombatNodes).
	static void DrawDebugInfo();

	float MinDist() const { return minDist; }
	float MaxDist() const { return maxDist; }
	float MinHeight() const { return minHeight; }
	float MaxHeight() const { return maxHeight; }
	const kaVec3 &ConeLeft() const { return coneLeft; }
	const kaVec3 &ConeRight() const { return coneRight; }

private:
	float minDist;
	float maxDist;
	float reservedDist;
	float minHeight;
	float maxHeight;
	kaVec3 coneLeft;   // inward normal of the cone's left side
	kaVec3 coneRight;  // inward normal of the cone's right side
	kaVec3 offset;     // the region's apex from the node's origin
	bool disabled;

	void Event_MarkUsed();
	void Event_Activate(kaEntity *activator);
};
