// A monster moved by its animation.
#include "vesk/physics/Physics_Monster.h"

#include "kalib/BitMsg.h"
#include "kalib/math/Math.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"

namespace {

bool IsZero(const kaVec3 &v) {
	return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// The fields go out in this order, not in the struct's, and RestorePState has to read them in the
// same one.
void SavePState(kaSaveGame *savefile, const monsterPState_s &state) {
	savefile->WriteVec3(state.origin);
	savefile->WriteVec3(state.velocity);
	savefile->WriteVec3(state.localOrigin);
	savefile->WriteVec3(state.pushVelocity);
	savefile->WriteBool(state.onGround);
	savefile->WriteInt(state.atRest);
}

void RestorePState(kaRestoreGame *savefile, monsterPState_s &state) {
	savefile->ReadVec3(state.origin);
	savefile->ReadVec3(state.velocity);
	savefile->ReadVec3(state.localOrigin);
	savefile->ReadVec3(state.pushVelocity);
	savefile->ReadBool(state.onGround);
	savefile->ReadInt(state.atRest);
}

}  // namespace

// Evaluate drives the rest: CheckGround finds the floor, StepMove or SlideMove moves
// current.origin, and Link puts the clip model there. A delta serves one move and is then zeroed,
// so without a new one (or a move by the velocity) the monster comes to rest on its floor.
KA_GAME_CLASS_DEFINE(kaPhysics_Monster, kaPhysics_Actor)
KA_GAME_CLASS_END

kaPhysics_Monster::kaPhysics_Monster()
	: maxStepHeight(18.0f), minFloorCosine(0.7f), forceDeltaMove(false), fly(false), useVelocityMove(false),
	  noImpact(false), moveResult(MOVE_OK), blockingEntity(nullptr) {
	// Starts awake, since Evaluate skips an unbound monster whose atRest is 0 or more. The copy
	// into saved gives RestoreState and SetPushed a defined state before the first SaveState.
	current.atRest = -1;
	current.onGround = false;
	current.origin.Zero();
	current.velocity.Zero();
	current.localOrigin.Zero();
	current.pushVelocity.Zero();
	saved = current;
	delta.Zero();
}

void kaPhysics_Monster::Save(kaSaveGame *savefile) const {
	SavePState(savefile, current);
	SavePState(savefile, saved);
	savefile->WriteFloat(maxStepHeight);
	savefile->WriteFloat(minFloorCosine);
	savefile->WriteVec3(delta);
	savefile->WriteBool(forceDeltaMove);
	savefile->WriteBool(fly);
	savefile->WriteBool(useVelocityMove);
	savefile->WriteBool(noImpact);
	savefile->WriteInt(moveResult);
	savefile->WriteObject(blockingEntity ? gameCore->EntityObject(blockingEntity) : nullptr);
}

void kaPhysics_Monster::Restore(kaRestoreGame *savefile) {
	RestorePState(savefile, current);
	RestorePState(savefile, saved);
	savefile->ReadFloat(maxStepHeight);
	savefile->ReadFloat(minFloorCosine);
	savefile->ReadVec3(delta);
	savefile->ReadBool(forceDeltaMove);
	savefile->ReadBool(fly);
	savefile->ReadBool(useVelocityMove);
	savefile->ReadBool(noImpact);
	int result;
	savefile->ReadInt(result);
	// an unknown result reads as none
	moveResult = result >= MOVE_OK && result <= MOVE_FALLING ? moveResult_t(result) : MOVE_OK;
	kaClass *object;
	savefile->ReadObject(object);
	blockingEntity = object ? gameCore->AsEntity(object) : nullptr;
}

// Traces CM_CONTACT_EPSILON along gravity and sets onGround and groundEntityPtr from what it hits.
// Without gravity there is no down, and so no floor.
void kaPhysics_Monster::CheckGround(monsterPState_s &state) {
	const kaVec3 &g = gravityNormal;
	if (IsZero(g)) {
		state.onGround = false;
		groundEntityPtr = 0;
		return;
	}
	trace_t trace;
	Trace(trace, state.origin, state.origin + g * CM_CONTACT_EPSILON);
	if (trace.fraction == 1.0f) {
		state.onGround = false;
		groundEntityPtr = 0;
		return;
	}
	// Set before the slope is judged: on a surface too steep to stand on, the monster has a ground
	// entity while onGround is false.
	groundEntityPtr = SpawnId(EntityInSlot(trace.contact.entityNum));
	// The product is the cosine of the slope. With 0.7, a slope of 40 degrees (0.77) is a floor
	// and one of 50 degrees (0.64) is not.
	if (trace.contact.normal * -g < minFloorCosine) {
		state.onGround = false;
		return;
	}
	state.onGround = true;
	gameCore->Collide(self, trace, state.velocity);

	kaEntity *ground = GetGroundEntity();
	if (trace.contact.entityNum != ENTITYNUM_WORLD && ground) {
		impactInfo_s info;
		gameCore->GetImpactInfo(ground, self, trace.contact.id, trace.contact.point, &info);
		// An inverse mass of 0 means a body that cannot be moved, and would divide by zero.
		// Otherwise the impulse is a tenth of mass times velocity: at an inverse mass of 0.05, a
		// speed of 100 gives 200, which adds 10 to the speed of a body that takes impulses as
		// ApplyImpulse does here.
		if (info.invMass != 0.0f) {
			gameCore->ApplyImpulse(ground, self, 0, trace.contact.point, state.velocity / (info.invMass * 10.0f));
		}
	}
}

// Moves start and velocity in place, with up to three traces. The first one that runs through ends
// the move; three hits in a row give MOVE_BLOCKED, though start may still have advanced.
moveResult_t kaPhysics_Monster::SlideMove(kaVec3 &start, kaVec3 &velocity, const kaVec3 &d) {
	blockingEntity = nullptr;
	kaVec3 move = d;
	for (int i = 0; i < 3; i++) {
		trace_t trace;
		Trace(trace, start, start + move);
		start = trace.endPos;
		if (trace.fraction == 1.0f) {
			return i > 0 ? MOVE_SLIDING : MOVE_OK;
		}
		if (trace.contact.entityNum != ENTITYNUM_NONE) {
			blockingEntity = EntityInSlot(trace.contact.entityNum);
		}
		// The velocity is clipped by the same plane as the move, so that the speed left over
		// follows the surface too.
		ClipToPlane(move, trace.contact.normal);
		ClipToPlane(velocity, trace.contact.normal);
	}
	return MOVE_BLOCKED;
}

// The plain move is tried on copies, and start and velocity are written once an outcome is chosen,
// so a failed step up leaves them alone. With a step height of 18, a ledge of 16 stops the plain
// move, but the raised one passes over it and is set down on top; a ledge of 20 stops the raised
// move as well.
moveResult_t kaPhysics_Monster::StepMove(kaVec3 &start, kaVec3 &velocity, const kaVec3 &d) {
	const kaVec3 &g = gravityNormal;
	if (IsZero(d)) {
		return MOVE_OK;
	}

	// the move without stepping
	kaVec3 noStepPos = start;
	kaVec3 noStepVel = velocity;
	const moveResult_t result = SlideMove(noStepPos, noStepVel, d);

	trace_t trace;
	if (result == MOVE_OK) {
		velocity = noStepVel;
		if (IsZero(g)) {
			start = noStepPos;
			return MOVE_OK;
		}
		// set down on a floor within the step height below
		Trace(trace, noStepPos, noStepPos + maxStepHeight * g);
		// Any hit within reach counts, so a walk on a level floor also reports MOVE_STEPPED.
		// MOVE_OK below means that no floor was that near.
		if (trace.fraction < 1.0f) {
			start = trace.endPos;
			return MOVE_STEPPED;
		}
		start = noStepPos;
		return MOVE_OK;
	}

	if (blockingEntity && gameCore->IsActor(blockingEntity)) {
		// no stepping onto another actor
		Trace(trace, noStepPos, noStepPos + maxStepHeight * g);
		// Still set down on the floor, even though the way is barred.
		start = trace.endPos;
		velocity = noStepVel;
		return MOVE_BLOCKED;
	}

	if (IsZero(g)) {
		start = noStepPos;
		velocity = noStepVel;
		return result;
	}

	// step up
	Trace(trace, start, start - maxStepHeight * g);
	// No headroom at all. A rise cut short by a low ceiling is still tried.
	if (trace.fraction == 0.0f) {
		start = noStepPos;
		velocity = noStepVel;
		return result;
	}

	kaVec3 stepPos = trace.endPos;
	kaVec3 stepVel = velocity;
	if (SlideMove(stepPos, stepVel, d) == MOVE_BLOCKED) {
		start = noStepPos;
		velocity = noStepVel;
		return result;
	}

	// step down
	Trace(trace, stepPos, stepPos + maxStepHeight * g);
	stepPos = trace.endPos;

	// The step wins if it ends farther from start than the plain move and on a slope that can be
	// stood on. Squared distances give the same order without a root, and height gained counts as
	// distance.
	if ((stepPos - start).LengthSqr() > (noStepPos - start).LengthSqr() &&
		trace.contact.normal * -g >= minFloorCosine) {
		start = stepPos;
		velocity = stepVel;
		return MOVE_STEPPED;
	}
	start = noStepPos;
	velocity = noStepVel;
	return MOVE_SLIDING;
}

// The stamp in atRest makes Evaluate return early until Activate sets it back to -1.
void kaPhysics_Monster::Rest() {
	current.atRest = gameCore->GetTime();
	current.velocity.Zero();
	gameCore->DeactivatePhysics(self);
}

bool kaPhysics_Monster::Evaluate(int timeStepMSec, int) {
	const kaVec3 &g = gravityNormal;
	const float timeStep = float(timeStepMSec) * kaMath::M_MS2SEC;
	moveResult = MOVE_OK;
	blockingEntity = nullptr;
	const kaVec3 oldOrigin = current.origin;

	// Comes before the rest check, so a bound monster follows its master even while at rest. It is
	// placed without any trace.
	if (masterEntity) {
		kaVec3 masterOrigin;
		kaMat3 masterAxis;
		gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
		current.origin = masterOrigin + current.localOrigin * masterAxis;
		Link(current.origin, clipModel->GetAxis());
		// a step of no time leaves the velocity as it was
		if (timeStep > 0.0f) {
			current.velocity = (current.origin - oldOrigin) / timeStep;
		}
		UpdateMasterYaw(masterAxis);
		return true;
	}

	if (current.atRest >= 0) {
		return false;
	}

	ActivateContactEntities();
	// move in the frame of whatever pushed the monster
	current.velocity -= current.pushVelocity;
	// From here on, every path has to reach the Link below, or the monster would stay out of the
	// clip world.
	clipModel->Unlink();
	CheckGround(current);

	// The speed against gravity: with g at (0, 0, -1) and a velocity z of 5, the product is -5 and
	// upspeed 5. Above 1 the monster is taken to be leaving the floor, unless the delta move is
	// forced.
	const float upspeed = IsZero(g) ? current.velocity.z : -(current.velocity * g);

	if (!fly && (forceDeltaMove || (current.onGround && upspeed <= 1.0f))) {
		if (useVelocityMove) {
			delta = current.velocity * timeStep;
		} else if (timeStep > 0.0f) {
			// The velocity follows from the animation: 0.4 units in 16 ms make 25 units per
			// second.
			current.velocity = delta / timeStep;
		}
		current.velocity -= (current.velocity * g) * g;
		if (IsZero(delta)) {
			Rest();
		} else {
			moveResult = StepMove(current.origin, current.velocity, delta);
			delta.Zero();
		}
	} else {
		if (upspeed < 0.0f) {
			moveResult = MOVE_FALLING;
		} else {
			current.onGround = false;
			moveResult = MOVE_OK;
		}
		// In the air the velocity decides, and a delta handed over by the AI is overwritten.
		delta = current.velocity * timeStep;
		if (!IsZero(delta)) {
			// a free fall stays a fall
			const moveResult_t slide = SlideMove(current.origin, current.velocity, delta);
			if (slide != MOVE_OK) {
				moveResult = slide;
			}
			delta.Zero();
		}
		// Added after the move, so this step's gravity first shows in the next evaluation.
		if (!fly) {
			current.velocity += gravityVector * timeStep;
		}
	}

	Link(current.origin, clipModel->GetAxis());
	EvaluateContacts();
	// Back from the pusher's frame to the world's. The push is then cleared so that it counts
	// once.
	current.velocity += current.pushVelocity;
	current.pushVelocity.Zero();

	if (IsOutsideWorld()) {
		gameCore->Warning("clip model outside world bounds for entity '%s' at (%s)", gameCore->GetEntityName(self),
			current.origin.ToString(0));
		Rest();
	}

	return current.origin != oldOrigin;
}

void kaPhysics_Monster::UpdateTime(int) {}

int kaPhysics_Monster::GetTime() const {
	return gameCore->GetTime();
}

// The zero inverse inertia says that an impact cannot spin the monster.
void kaPhysics_Monster::GetImpactInfo(const int, const kaVec3 &, impactInfo_s *info) const {
	info->invMass = inverseMass;
	info->invInertiaTensor.Zero();
	info->position.Zero();
	info->velocity = current.velocity;
}

// With noImpact set, the impulse neither moves nor wakes the monster. Where it strikes makes no
// difference.
void kaPhysics_Monster::ApplyImpulse(const int, const kaVec3 &, const kaVec3 &impulse) {
	if (noImpact) {
		return;
	}
	current.velocity += impulse * inverseMass;
	Activate();
}

void kaPhysics_Monster::Activate() {
	current.atRest = -1;
	gameCore->ActivatePhysics(self);
}

void kaPhysics_Monster::PutToRest() {
	Rest();
}

bool kaPhysics_Monster::IsAtRest() const {
	return current.atRest >= 0;
}

int kaPhysics_Monster::GetRestStartTime() const {
	return current.atRest;
}

void kaPhysics_Monster::SaveState() {
	saved = current;
}

void kaPhysics_Monster::RestoreState() {
	current = saved;
	Link(current.origin, clipModel->GetAxis());
	EvaluateContacts();
}

void kaPhysics_Monster::SetOrigin(const kaVec3 &newOrigin, int) {
	current.localOrigin = newOrigin;
	current.origin = WorldOfLocal(newOrigin);
	Link(current.origin, clipModel->GetAxis());
	Activate();
}

// The axis is kept in the clip model alone, not in the state.
void kaPhysics_Monster::SetAxis(const kaMat3 &newAxis, int) {
	Link(clipModel->GetOrigin(), newAxis);
	Activate();
}

void kaPhysics_Monster::Translate(const kaVec3 &translation, int) {
	current.localOrigin += translation;
	current.origin += translation;
	Link(current.origin, clipModel->GetAxis());
	Activate();
}

// The world origin has to turn first, as the local one is derived from it.
void kaPhysics_Monster::Rotate(const kaRotation &rotation, int) {
	current.origin *= rotation;
	current.localOrigin = LocalOfWorld(current.origin);
	Link(current.origin, clipModel->GetAxis() * rotation.ToMat3());
	Activate();
}

void kaPhysics_Monster::SetLinearVelocity(const kaVec3 &newLinearVelocity, int) {
	current.velocity = newLinearVelocity;
	Activate();
}

const kaVec3 &kaPhysics_Monster::GetLinearVelocity(int) const {
	return current.velocity;
}

// Needs a SaveState from before the push: the distance moved since then, over the time, is the
// push velocity. A shift of 2 units in 16 ms adds 125 units per second.
void kaPhysics_Monster::SetPushed(int deltaTime) {
	current.pushVelocity += (current.origin - saved.origin) / (float(deltaTime) * kaMath::M_MS2SEC);
}

const kaVec3 &kaPhysics_Monster::GetPushedLinearVelocity(const int) const {
	return current.pushVelocity;
}

// A released monster is woken, so that the next Evaluate looks for a floor under it.
void kaPhysics_Monster::SetMaster(kaEntity *master, const bool) {
	if (master) {
		BindTo(master, current.origin, current.localOrigin);
	} else if (masterEntity) {
		masterEntity = nullptr;
		Activate();
	}
}

// ReadFromSnapshot has to match this order and these widths. atRest takes all 32 bits so that -1
// comes through.
void kaPhysics_Monster::WriteToSnapshot(kaBitMsgDelta &msg) const {
	WriteMotion(msg, current.origin, current.velocity, current.localOrigin, current.pushVelocity);
	msg.WriteBits(current.atRest, 32);
	msg.WriteBits(current.onGround, 1);
}

void kaPhysics_Monster::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	ReadMotion(msg, current.origin, current.velocity, current.localOrigin, current.pushVelocity);
	current.atRest = msg.ReadBits(32);
	current.onGround = msg.ReadBits(1) != 0;
}

// A zero delta does not stop an awake monster here; the next Evaluate on a floor puts it to rest.
void kaPhysics_Monster::SetDelta(const kaVec3 &d) {
	delta = d;
	if (!IsZero(delta)) {
		Activate();
	}
}
