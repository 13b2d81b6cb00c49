// The pusher: moves the entities that stand in the way of a clip model's
// translation or rotation, or ride on it, by the part of the move that
// reaches them; reports an entity that cannot move as blocking, or crushes
// it. Every entity moved is recorded first, so that a blocked team of movers
// can undo the whole frame's pushing.
#pragma once

#include "cm/CollisionModel.h"
#include "kalib/math/Angles.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Rotation.h"
#include "kalib/math/Vector.h"
#include "vesk/gamesys/GameCore.h"

class kaBounds;
class kaClipModel;
class kaEntity;

// Push flags.
enum {
	PUSHOPT_ONLY_MOVEABLES = 1,        // only moveable entities are pushed
	PUSHOPT_SKIP_GROUND_ENTITIES = 2,  // not the entities the pusher stands on
	PUSHOPT_CLIP_MOVE = 4,             // the pusher's own move is clipped first
	PUSHOPT_CRUSH = 8,                 // a blocking entity is crushed and the push goes on
	PUSHOPT_APPLY_IMPULSE = 16,        // a translation gives each pushed entity an impulse
};

enum pushResult_t {
	PUSHRES_NONE = 0,     // the pusher does not reach the entity
	PUSHRES_MOVED = 1,    // it was moved
	PUSHRES_BLOCKED = 2,  // it cannot move and blocks the pusher
};

class kaPush {
public:
	kaPush() : numPushed(0) {}

	// Starts a new record of pushed entities.
	void InitSavingPushedEntityPositions() { numPushed = 0; }
	// Records the entity once, with its physics' state and an actor's delta
	// view angles; more than MAX_GENTITIES is the game error.
	void SaveEntityPosition(kaEntity *ent);
	// Puts every recorded entity back as it was recorded.
	void RestorePushedEntityPositions();
	int GetNumPushedEntities() const { return numPushed; }

	// The total mass pushed; a trace fraction below 1 says the pusher is
	// blocked, by the entity the contact names (fraction 0) or, with
	// PUSHOPT_CLIP_MOVE, by what its own move met.
	float ClipTranslationalPush(trace_t &results, kaEntity *pusher, const int flags, const kaVec3 &newOrigin,
		const kaVec3 &translation);
	float ClipRotationalPush(trace_t &results, kaEntity *pusher, const int flags, const kaMat3 &newAxis,
		const kaRotation &rotation);
	// The translation, then the rotation about the new origin; blocked, the
	// new origin and axis are set back to the old ones.
	float ClipPush(trace_t &results, kaEntity *pusher, const int flags, const kaVec3 &oldOrigin,
		const kaMat3 &oldAxis, kaVec3 &newOrigin, kaMat3 &newAxis);

	// The entity's physics clipped against the clip model, with the skipped
	// clip model disabled meanwhile.
	static void ClipEntityTranslation(trace_t &trace, const kaEntity *ent, const kaClipModel *clipModel,
		kaClipModel *skip, const kaVec3 &translation);
	static void ClipEntityRotation(trace_t &trace, const kaEntity *ent, const kaClipModel *clipModel,
		kaClipModel *skip, const kaRotation &rotation);

private:
	struct pushed_s {
		kaEntity *ent;
		kaAngles deltaViewAngles;  // actors only
	};
	pushed_s pushed[MAX_GENTITIES];
	int numPushed;

	pushResult_t TryTranslatePushEntity(trace_t &results, kaEntity *check, kaClipModel *clipModel, const int flags,
		const kaVec3 &newOrigin, const kaVec3 &move);
	pushResult_t TryRotatePushEntity(trace_t &results, kaEntity *check, kaClipModel *clipModel, const int flags,
		const kaMat3 &newAxis, const kaRotation &rotation);
	bool RotateEntityToAxial(kaEntity *ent, kaVec3 rotationPoint);
	int DiscardEntities(kaEntity **entityList, int numEntities, int flags, kaEntity *pusher);
	// The entities in the bounds that may be pushed, the pusher's clip model
	// disabled first.
	int PushableEntities(kaClipModel *clipModel, const kaBounds &bounds, int flags, kaEntity *pusher,
		kaEntity **entityList);
	// What a blocked push does with the entity: true when the push goes on.
	bool Blocked(kaEntity *check, kaClipModel *clipModel, const trace_t &pushResults, int flags, bool rotation);
};
