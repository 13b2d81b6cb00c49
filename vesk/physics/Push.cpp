// The pusher.
#include "vesk/physics/Push.h"

#include <cstring>

#include "kalib/bv/Bounds.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/Physics_Actor.h"

namespace {

// A trace that went the whole way to the end given.
void StartTrace(trace_t &results, const kaVec3 &endPos, const kaMat3 &endAxis) {
	// Clearing the whole structure also resets the contact. The fraction of 1 lets callers return
	// early and still report an unhindered move.
	memset(&results, 0, sizeof(results));
	results.fraction = 1.0f;
	results.endPos = endPos;
	results.endAxis = endAxis;
}

kaPhysics *PhysicsOf(const kaEntity *ent) {
	return gameCore->GetPhysics(ent);
}

// The joint a clip-model id names: a negative id holds its complement.
int JointOfId(int id) {
	// For example, -1 gives joint 0 and -6 gives joint 5. Ids of zero and up name no joint and
	// give -1.
	return id < 0 ? ~id : -1;
}

// Takes every listed entity's clip out of collision, or back in.
void EnableClipOf(kaEntity **entityList, int numEntities, bool enable) {
	for (int i = 0; i < numEntities; i++) {
		if (enable) {
			PhysicsOf(entityList[i])->EnableClip();
		} else {
			PhysicsOf(entityList[i])->DisableClip();
		}
	}
}

// The results of a push that the entity blocks: no progress, naming it.
void BlockedBy(trace_t &results, const trace_t &pushResults, const kaClipModel *clipModel, const kaEntity *check) {
	// The copy comes first to keep the contact point and normal of the failed push; the fields
	// below then replace what must describe the pusher, which is reported as staying where its
	// clip model is.
	results = pushResults;
	results.fraction = 0.0f;
	results.endPos = clipModel->GetOrigin();
	results.endAxis = clipModel->GetAxis();
	results.contact.entityNum = gameCore->GetEntityNumber(check);
	results.contact.id = 0;
}

}  // namespace

void kaPush::SaveEntityPosition(kaEntity *ent) {
	// An entity can be pushed twice in one go, by the translation and then by the rotation. Only
	// the state before the first push is kept, so a restore goes back to the very start.
	for (int i = 0; i < numPushed; i++) {
		if (pushed[i].ent == ent) {
			return;
		}
	}
	if (numPushed >= MAX_GENTITIES) {
		gameCore->Error("more than MAX_GENTITIES pushed entities");
	}
	pushed[numPushed].ent = ent;
	// Only actors have view angles to keep; for others zero is stored, and the restore skips it.
	pushed[numPushed].deltaViewAngles = gameCore->IsActor(ent) ? gameCore->GetDeltaViewAngles(ent) : ang_zero;
	PhysicsOf(ent)->SaveState();
	numPushed++;
}

void kaPush::RestorePushedEntityPositions() {
	// The list is not emptied here, so the entries remain after the restore.
	for (int i = 0; i < numPushed; i++) {
		kaEntity *ent = pushed[i].ent;
		if (gameCore->IsActor(ent)) {
			gameCore->SetDeltaViewAngles(ent, pushed[i].deltaViewAngles);
		}
		PhysicsOf(ent)->RestoreState();
	}
}

// Turns the entity back to the identity axis by clipped rotations, and returns false if it is
// still not upright after four attempts. It may then be left partly turned back, at the last
// position reached.
bool kaPush::RotateEntityToAxial(kaEntity *ent, kaVec3 rotationPoint) {
	kaPhysics *physics = PhysicsOf(ent);
	const kaMat3 &axis = physics->GetAxis(0);
	if (axis == mat3_identity) {
		return true;
	}
	kaRotation rotation = axis.ToRotation();
	// The inverse of the present axis: the same rotation with its angle negated.
	rotation.SetAngle(-rotation.GetAngle());
	rotation.SetOrigin(rotationPoint);

	for (int i = 0; i < 4; i++) {
		if (rotation.GetAngle() == 0.0f) {
			physics->SetAxis(mat3_identity);
			return true;
		}
		trace_t trace;
		physics->ClipRotation(trace, rotation, nullptr);
		if (trace.fraction >= 1.0f) {
			physics->SetOrigin(trace.endPos);
			physics->SetAxis(mat3_identity);
			return true;
		}
		// Whatever part of the turn was free is kept, so the next attempt starts from there with a
		// smaller angle.
		if (trace.fraction > 0.0f) {
			physics->SetOrigin(trace.endPos);
			physics->SetAxis(trace.endAxis);
		}
		rotation = physics->GetAxis(0).ToRotation();
		rotation.SetAngle(-rotation.GetAngle());
		// Something stopped the turn, so the next one pivots on the point touched, which can swing
		// the box clear of it.
		rotation.SetOrigin(trace.contact.point);
	}
	return false;
}

void kaPush::ClipEntityTranslation(trace_t &trace, const kaEntity *ent, const kaClipModel *clipModel,
	kaClipModel *skip, const kaVec3 &translation) {
	// The clip model to skip is out of collision for this one trace only. It is enabled afterwards
	// whatever it was before, so callers pass one that is meant to be enabled.
	if (skip) {
		skip->Disable();
	}
	PhysicsOf(ent)->ClipTranslation(trace, translation, clipModel);
	if (skip) {
		skip->Enable();
	}
}

void kaPush::ClipEntityRotation(trace_t &trace, const kaEntity *ent, const kaClipModel *clipModel,
	kaClipModel *skip, const kaRotation &rotation) {
	if (skip) {
		skip->Disable();
	}
	PhysicsOf(ent)->ClipRotation(trace, rotation, clipModel);
	if (skip) {
		skip->Enable();
	}
}

pushResult_t kaPush::TryTranslatePushEntity(trace_t &results, kaEntity *check, kaClipModel *clipModel, const int,
	const kaVec3 &newOrigin, const kaVec3 &move) {
	// This result stands when nothing below overwrites it, as for a rider that can go the whole
	// way.
	StartTrace(results, newOrigin, clipModel->GetAxis());
	kaPhysics *physics = PhysicsOf(check);
	const int pusherNum = gameCore->GetEntityNumber(clipModel->GetEntity());
	kaVec3 checkMove;
	trace_t trace;

	// An entity that has this clip model as its ground is carried along even where the pusher
	// moves away from it, as on a platform going down. Other entities move only if the pusher runs
	// into them.
	if (physics->IsGroundClipModel(pusherNum, clipModel->GetId())) {
		// a rider moves the whole way unless something else stops it
		ClipEntityTranslation(trace, check, nullptr, clipModel, move);
		if (trace.fraction < 1.0f) {
			checkMove = move * trace.fraction;
			// The rider was stopped early, so the pusher slides on underneath by the rest, tested
			// as the rider moving backwards against it. With a move of 16 and a fraction of 0.25,
			// the rider goes 4 and is tested over -12. If that is free it is simply left behind;
			// if not, it is caught between the two.
			physics->ClipTranslation(results, -(move - checkMove), clipModel);
			if (results.fraction < 1.0f) {
				// The trace ran with the entity moving against the pusher, so the normal is turned
				// round to suit the pusher's direction.
				results.contact.normal = -results.contact.normal;
				return PUSHRES_BLOCKED;
			}
		} else {
			checkMove = move;
		}
	} else {
		// what of the move remains once the pusher reaches the entity
		physics->ClipTranslation(results, -move, clipModel);
		if (results.fraction >= 1.0f) {
			return PUSHRES_NONE;
		}
		// With a move of 16 and a fraction of 0.75, the pusher covers 12 before contact and the
		// entity must give way by the last 4.
		checkMove = move * (1.0f - results.fraction);
		ClipEntityTranslation(trace, check, nullptr, clipModel, checkMove);
		if (trace.fraction < 1.0f) {
			results.contact.normal = -results.contact.normal;
			return PUSHRES_BLOCKED;
		}
	}

	// The state has to be saved before the move, or there would be nothing to go back to if a
	// later entity blocks the push.
	SaveEntityPosition(check);
	physics->Translate(checkMove, -1);
	return PUSHRES_MOVED;
}

pushResult_t kaPush::TryRotatePushEntity(trace_t &results, kaEntity *check, kaClipModel *clipModel, const int,
	const kaMat3 &newAxis, const kaRotation &rotation) {
	StartTrace(results, clipModel->GetOrigin(), newAxis);
	kaPhysics *physics = PhysicsOf(check);
	const int pusherNum = gameCore->GetEntityNumber(clipModel->GetEntity());
	const bool rides = physics->IsGroundClipModel(pusherNum, clipModel->GetId());
	kaRotation checkRotation = rotation;
	trace_t trace;

	if (rides) {
		// The rider is tested without the pusher, on which it stands and which would otherwise
		// stop it at once.
		ClipEntityRotation(trace, check, nullptr, clipModel, rotation);
		if (trace.fraction < 1.0f) {
			const float angle = rotation.GetAngle() * trace.fraction;
			checkRotation.SetAngle(angle);
			kaRotation rest = rotation;
			// The part of the turn the rider could not follow, reversed. For 20 degrees and a
			// fraction of 0.25, the rider turns 5 and is tested over -15 against the pusher.
			rest.SetAngle(-(rotation.GetAngle() - angle));
			physics->ClipRotation(results, rest, clipModel);
			if (results.fraction < 1.0f) {
				results.contact.normal = -results.contact.normal;
				return PUSHRES_BLOCKED;
			}
		}
		checkRotation.SetOrigin(physics->GetOrigin(0));
	} else {
		kaRotation reverse = rotation;
		reverse.SetAngle(-rotation.GetAngle());
		// As with translation, the entity is turned backwards against a pusher at rest; a free
		// turn means the pusher does not touch it.
		physics->ClipRotation(results, reverse, clipModel);
		if (results.fraction >= 1.0f) {
			return PUSHRES_NONE;
		}
		checkRotation.SetAngle(rotation.GetAngle() * (1.0f - results.fraction));
		checkRotation.SetOrigin(results.contact.point);
		ClipEntityRotation(trace, check, nullptr, clipModel, checkRotation);
		if (trace.fraction < 1.0f) {
			results.contact.normal = -results.contact.normal;
			return PUSHRES_BLOCKED;
		}
	}

	SaveEntityPosition(check);
	physics->Rotate(checkRotation, -1);
	// The pusher is put at its final axis before the box is set upright, since that turn is
	// clipped against the world with the pusher in it. ClipRotationalPush links it back to the old
	// axis after a successful push.
	clipModel->Link(gameCore->GetClip(), clipModel->GetEntity(), clipModel->GetId(), clipModel->GetOrigin(), newAxis);

	if (physics->IsType(kaPhysics_Actor::Type)) {
		// players and monsters keep upright boxes
		const kaVec3 &origin = physics->GetOrigin(0);
		const kaVec3 point = origin + (checkRotation.GetOrigin() - origin) * checkRotation.ToMat3();
		if (!RotateEntityToAxial(check, point)) {
			return PUSHRES_BLOCKED;
		}
		if (rides && gameCore->IsActor(check)) {
			// a rider turns with the platform
			kaAngles delta = gameCore->GetDeltaViewAngles(check);
			// The first row of the matrix is the turned x axis, so only the change of heading is
			// added to the view. A pure roll about x leaves that row alone and adds nothing.
			delta.yaw += checkRotation.ToMat3()[0].ToYaw();
			gameCore->SetDeltaViewAngles(check, delta);
		}
	}
	return PUSHRES_MOVED;
}

int kaPush::PushableEntities(kaClipModel *clipModel, const kaBounds &bounds, int flags, kaEntity *pusher,
	kaEntity **entityList) {
	// Keeps the pusher out of its own list. It is still disabled on return, which also keeps it
	// out of the clipped move in the callers; they enable it themselves.
	clipModel->Disable();
	const int num = gameCore->GetClip().EntitiesTouchingBounds(bounds, -1, entityList, MAX_GENTITIES);
	return DiscardEntities(entityList, num, flags, pusher);
}

int kaPush::DiscardEntities(kaEntity **entityList, int numEntities, int flags, kaEntity *pusher) {
	kaPhysics *pusherPhysics = PhysicsOf(pusher);
	int num = 0;
	// The list is compacted in place: num never exceeds i, so no entry is overwritten before it is
	// read. Dropping the second of three moves the third to index 1 and returns 2.
	for (int i = 0; i < numEntities; i++) {
		kaEntity *check = entityList[i];
		kaPhysics *physics = PhysicsOf(check);
		if (!physics || !physics->IsPushable()) {
			continue;
		}
		// An entity whose clip mask has none of the pusher's contents does not collide with it, so
		// it is not pushed.
		if (!(physics->GetClipMask(-1) & pusherPhysics->GetContents(-1))) {
			continue;
		}
		if (gameCore->IsNoclipPlayer(check)) {
			continue;
		}
		if ((flags & PUSHOPT_ONLY_MOVEABLES) && !gameCore->IsMoveable(check)) {
			continue;
		}
		if ((flags & PUSHOPT_SKIP_GROUND_ENTITIES) && pusherPhysics->IsGroundEntity(gameCore->GetEntityNumber(check))) {
			continue;
		}
		entityList[num++] = check;
	}
	return num;
}

bool kaPush::Blocked(kaEntity *check, kaClipModel *clipModel, const trace_t &pushResults, int flags, bool rotation) {
	// Returns true when the push may go on past the entity and false when it has to stop. A
	// projectile is set off instead of holding the pusher up.
	if (gameCore->IsProjectile(check)) {
		gameCore->Explode(check);
		return true;
	}
	if (flags & PUSHOPT_CRUSH) {
		kaEntity *pusher = clipModel->GetEntity();
		gameCore->Damage(check, pusher, pusher, vec3_origin, "damage_crush", 1.0f, JointOfId(pushResults.contact.id));
		return true;
	}
	// Even if this removes the blocker, the present push still fails.
	gameCore->GibBlocker(check, !rotation);
	return false;
}

float kaPush::ClipTranslationalPush(trace_t &results, kaEntity *pusher, const int flags, const kaVec3 &newOrigin,
	const kaVec3 &translation) {
	kaPhysics *pusherPhysics = PhysicsOf(pusher);
	kaClipModel *clipModel = pusherPhysics->GetClipModel(0);
	StartTrace(results, newOrigin, clipModel->GetAxis());
	if (translation == vec3_origin) {
		return 0.0f;
	}
	// A box without extent along x pushes nothing, and the move is reported as complete.
	if (clipModel->GetBounds()[0].x >= clipModel->GetBounds()[1].x) {
		return 0.0f;
	}

	kaVec3 dir = translation;
	dir.Normalize();

	kaBounds bounds;
	// The box covers the whole sweep from start to end, so entities in the middle of the path are
	// listed as well.
	bounds.FromBoundsTranslation(clipModel->GetBounds(), clipModel->GetOrigin(), clipModel->GetAxis(), translation);

	// Has to be read before PushableEntities, which disables the clip model. Each way out after
	// that puts this state back.
	const bool wasEnabled = clipModel->IsEnabled();
	kaEntity *entityList[MAX_GENTITIES];
	const int listedEntities = PushableEntities(clipModel, bounds, flags, pusher, entityList);

	kaVec3 move = translation;
	kaVec3 reached = newOrigin;
	if (flags & PUSHOPT_CLIP_MOVE) {
		assert( clipModel->IsTraceModel() );
		// With the pushable entities out of the way, the trace is stopped only by what the pusher
		// cannot move.
		EnableClipOf(entityList, listedEntities, false);
		gameCore->GetClip().Translation(results, clipModel->GetOrigin(), clipModel->GetOrigin() + translation,
			clipModel, clipModel->GetAxis(), pusherPhysics->GetClipMask(-1), nullptr);
		EnableClipOf(entityList, listedEntities, true);
		if (results.fraction == 0.0f) {
			if (wasEnabled) {
				clipModel->Enable();
			}
			return 0.0f;
		}
		// From here on the entities are pushed only by the part of the move that was free.
		move = results.endPos - clipModel->GetOrigin();
		reached = results.endPos;
	}

	// The pusher must be in collision while entities are tried, whatever its state was on entry.
	clipModel->Enable();
	const kaVec3 oldOrigin = clipModel->GetOrigin();
	float totalMass = 0.0f;
	for (int i = 0; i < listedEntities; i++) {
		kaEntity *check = entityList[i];
		kaPhysics *physics = PhysicsOf(check);
		trace_t pushResults;
		physics->DisableClip();
		const pushResult_t result = TryTranslatePushEntity(pushResults, check, clipModel, flags, reached, move);
		physics->EnableClip();

		if (result == PUSHRES_MOVED) {
			// Contacts are evaluated with the pusher at its end position, so that a rider finds
			// its ground there. It then goes back to the start, because the next entity's reversed
			// trace assumes it has not moved yet.
			clipModel->Link(gameCore->GetClip(), clipModel->GetEntity(), clipModel->GetId(), reached,
				clipModel->GetAxis());
			physics->EvaluateContacts();
			clipModel->Link(gameCore->GetClip(), clipModel->GetEntity(), clipModel->GetId(), oldOrigin,
				clipModel->GetAxis());
			const float mass = physics->GetMass(-1);
			// The push direction with one unit of lift, scaled by mass: direction (1, 0, 0) and
			// mass 50 give (500, 0, 500). Without the flag the call is still made, with a zero
			// impulse.
			const kaVec3 impulse =
				(flags & PUSHOPT_APPLY_IMPULSE) ? 10.0f * kaVec3(dir.x, dir.y, dir.z + 1.0f) * mass : vec3_origin;
			gameCore->ApplyImpulse(check, clipModel->GetEntity(), clipModel->GetId(), clipModel->GetOrigin(), impulse);
			totalMass += mass;
		} else if (result == PUSHRES_BLOCKED && !Blocked(check, clipModel, pushResults, flags, false)) {
			// Entities moved earlier in the loop stay moved and their mass is still returned;
			// RestorePushedEntityPositions can put them back.
			BlockedBy(results, pushResults, clipModel, check);
			if (!wasEnabled) {
				clipModel->Disable();
			}
			return totalMass;
		}
	}
	if (!wasEnabled) {
		clipModel->Disable();
	}
	return totalMass;
}

float kaPush::ClipRotationalPush(trace_t &results, kaEntity *pusher, const int flags, const kaMat3 &newAxis,
	const kaRotation &rotation) {
	kaPhysics *pusherPhysics = PhysicsOf(pusher);
	kaClipModel *clipModel = pusherPhysics->GetClipModel(0);
	StartTrace(results, clipModel->GetOrigin(), newAxis);
	if (rotation.GetAngle() == 0.0f) {
		return 0.0f;
	}
	if (clipModel->GetBounds()[0].x >= clipModel->GetBounds()[1].x) {
		return 0.0f;
	}

	kaBounds bounds;
	bounds.FromBoundsRotation(clipModel->GetBounds(), clipModel->GetOrigin(), clipModel->GetAxis(), rotation);

	const bool wasEnabled = clipModel->IsEnabled();
	kaEntity *entityList[MAX_GENTITIES];
	const int listedEntities = PushableEntities(clipModel, bounds, flags, pusher, entityList);

	kaRotation used = rotation;
	kaMat3 reached = newAxis;
	if (flags & PUSHOPT_CLIP_MOVE) {
		assert( clipModel->IsTraceModel() );
		EnableClipOf(entityList, listedEntities, false);
		gameCore->GetClip().Rotation(results, clipModel->GetOrigin(), rotation, clipModel, clipModel->GetAxis(),
			pusherPhysics->GetClipMask(-1), nullptr);
		EnableClipOf(entityList, listedEntities, true);
		if (results.fraction == 0.0f) {
			if (wasEnabled) {
				clipModel->Enable();
			}
			return 0.0f;
		}
		// A turn of 40 degrees stopped at a fraction of 0.5 pushes the entities by 20, and the
		// axis reached is the one the trace ended with.
		used.SetAngle(rotation.GetAngle() * results.fraction);
		reached = results.endAxis;
	}

	clipModel->Enable();
	const kaMat3 oldAxis = clipModel->GetAxis();
	float totalMass = 0.0f;
	for (int i = 0; i < listedEntities; i++) {
		kaEntity *check = entityList[i];
		kaPhysics *physics = PhysicsOf(check);
		trace_t pushResults;
		physics->DisableClip();
		const pushResult_t result = TryRotatePushEntity(pushResults, check, clipModel, flags, reached, used);
		physics->EnableClip();

		if (result == PUSHRES_MOVED) {
			// The new axis is in place only while contacts are evaluated; the next entity is again
			// tested against the pusher's old axis.
			clipModel->Link(gameCore->GetClip(), clipModel->GetEntity(), clipModel->GetId(), clipModel->GetOrigin(),
				reached);
			physics->EvaluateContacts();
			clipModel->Link(gameCore->GetClip(), clipModel->GetEntity(), clipModel->GetId(), clipModel->GetOrigin(),
				oldAxis);
			const float mass = physics->GetMass(-1);
			gameCore->ApplyImpulse(check, clipModel->GetEntity(), clipModel->GetId(), clipModel->GetOrigin(),
				vec3_origin);
			totalMass += mass;
		} else if (result == PUSHRES_BLOCKED && !Blocked(check, clipModel, pushResults, flags, true)) {
			BlockedBy(results, pushResults, clipModel, check);
			if (!wasEnabled) {
				clipModel->Disable();
			}
			return totalMass;
		}
	}
	if (!wasEnabled) {
		clipModel->Disable();
	}
	return totalMass;
}

// Does the translation first and then the rotation at the new origin. newOrigin and newAxis are
// also outputs: on success they hold the position reached, and after a failure of either step both
// hold the old one.
float kaPush::ClipPush(trace_t &results, kaEntity *pusher, const int flags, const kaVec3 &oldOrigin,
	const kaMat3 &oldAxis, kaVec3 &newOrigin, kaMat3 &newAxis) {
	StartTrace(results, newOrigin, newAxis);
	float totalMass = 0.0f;

	const kaVec3 translation = newOrigin - oldOrigin;
	if (translation == vec3_origin) {
		newOrigin = oldOrigin;
	} else {
		totalMass += ClipTranslationalPush(results, pusher, flags, newOrigin, translation);
		if (results.fraction < 1.0f) {
			newOrigin = oldOrigin;
			newAxis = oldAxis;
			return totalMass;
		}
	}

	// The turn that takes the old axis to the new: multiplied onto oldAxis it gives newAxis, as is
	// done again below.
	kaRotation rotation = (oldAxis.Transpose() * newAxis).ToRotation();
	rotation.SetOrigin(newOrigin);
	// Takes the short way round: 270 degrees becomes -90. The matrix is then recalculated so that
	// it agrees with the changed angle.
	rotation.Normalize180();
	rotation.ReCalculateMatrix();
	if (rotation.GetAngle() == 0.0f) {
		newAxis = oldAxis;
		return totalMass;
	}

	// The axis is built again from the normalised rotation, so that the final axis matches the
	// turn the entities are pushed by; rounding is then cleaned out of it.
	newAxis = oldAxis * rotation.ToMat3();
	newAxis.OrthoNormalizeSelf();
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (kaMath::Fabs(newAxis[i][j]) < 1e-30f) {
				newAxis[i][j] = 0.0f;
			}
		}
	}
	newAxis.FixDegeneracies();

	kaClipModel *clipModel = PhysicsOf(pusher)->GetClipModel(0);
	// The rotation starts where the translation ended, so the clip model has to stand at the new
	// origin with the old axis first.
	clipModel->SetPosition(newOrigin, oldAxis);
	totalMass += ClipRotationalPush(results, pusher, flags, newAxis, rotation);
	if (results.fraction < 1.0f) {
		newOrigin = oldOrigin;
		newAxis = oldAxis;
	}
	return totalMass;
}
