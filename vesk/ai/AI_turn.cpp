// Turning toward the ideal yaw, the animation's move delta, the flying mover
// with its seek, bob, height keeping, speed damping and banking, and the
// impulse filter.
#include <cmath>

#include "kalib/Color.h"
#include "vesk/Game_local.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AICVars.h"
#include "framework/ContentsFlags.h"

namespace {

// The turn velocity gains this many times the yaw difference per second.
const float TURN_ACCELERATION = 60.0f;
// In degrees, as is FACING_EPSILON. Turn sets the yaw equal to the ideal within this wider margin,
// and FacingIdeal then finds no difference.
const float TURN_SNAP = 0.1f;
const float FACING_EPSILON = 0.01f;
// Seconds ahead at which Seek judges the mover's position.
const float SEEK_PREDICTION = 0.3f;
// Milliseconds of shift per entity number: entity 3 runs 1491 ms ahead of entity 0.
const int BOB_PHASE_PER_ENTITY = 497;
const float FLY_HEIGHT_NO_ENEMY = 68.0f;
const float DOOR_CLEARANCE = 128.0f;
// Share of the velocity lost per second, so a 16 ms frame takes away about a quarter of one
// percent.
const float FLY_DAMPING = 0.15f;
const float BANK_MIN_SPEED = 5.0f;
const int FLY_BLOCKED_TIME = 500;

float FrameSeconds() {
	return float(gameLocal.msec) * 0.001f;
}

void DebugLine(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end, int lifetime, bool depthTest) {
	if (gameRenderWorld) {
		gameRenderWorld->DebugLine(color, start, end, lifetime, depthTest);
	}
}

void DebugBounds(const kaVec4 &color, const kaBounds &bounds, const kaVec3 &org, int lifetime) {
	if (gameRenderWorld) {
		gameRenderWorld->DebugBounds(color, bounds, org, lifetime);
	}
}

// The value comes last, unlike std::clamp, where it comes first.
float Clamp(float low, float high, float v) {
	return v < low ? low : (v > high ? high : v);
}

// A steering change toward the goal, aimed at where the mover will be.
kaVec3 Seek(const kaVec3 &vel, const kaVec3 &org, const kaVec3 &goal, float prediction) {
	// Moving at 100 from 0 toward 200 with a prediction of 0.3, the mover is judged to be at 30,
	// so the pull is 170 times the frame's seconds. Once the predicted point lies past the goal
	// the pull reverses, which brakes the approach.
	const kaVec3 predicted = org + vel * prediction;
	return (goal - predicted) * FrameSeconds();
}

}  // namespace

// Folds the angle into the range from minus to plus a quarter turn, where the short polynomial is
// accurate, and evaluates it there. An angle of 4.0 becomes PI - 4.0, about -0.858, and gives
// about -0.757.
float FastSine(float x) {
	const float twoPi = 2.0f * kaMath::PI;
	if (x < 0.0f || x >= twoPi) {
		x -= floorf(x / twoPi) * twoPi;
	}
	if (x >= kaMath::PI) {
		x = x > 1.5f * kaMath::PI ? x - twoPi : kaMath::PI - x;
	} else if (x > 0.5f * kaMath::PI) {
		x = kaMath::PI - x;
	}
	const float s = x * x;
	return x * (1.0f + s * (-0.16666667f + s * (0.008333332f + s * (-1.98409e-4f + s * (2.7526e-6f - 2.39e-8f * s)))));
}

// Also settles the yaw: a difference under the margin is removed by copying the ideal. Normalizing
// the difference makes 179.999 and -179.998 count as 0.003 apart. A monster that cannot turn
// always counts as facing, so code waiting for it is not held up.
bool kaAI::FacingIdeal() {
	if (turnRate == 0.0f) {
		return true;
	}
	if (std::fabs(kaMath::AngleNormalize180(currentYaw - idealYaw)) < FACING_EPSILON) {
		currentYaw = idealYaw;
		return true;
	}
	return false;
}

// Sets the direction to aim for and reports whether it is already reached; the turning itself
// happens in Turn.
bool kaAI::TurnToward(float yaw) {
	idealYaw = kaMath::AngleNormalize180(yaw);
	return FacingIdeal();
}

bool kaAI::TurnToward(const kaVec3 &pos) {
	const kaVec3 dir = pos - physicsObj.GetOrigin();
	const kaMat3 &gravityAxis = physicsObj.GetGravityAxis();
	const kaVec3 local(dir * gravityAxis[0], dir * gravityAxis[1], 0.0f);
	const float lengthSqr = local.x * local.x + local.y * local.y;
	// The limits are squares: 2 units with an enemy, a tenth of a unit without. Nearer than that
	// the direction would jump about with tiny movements, so the old ideal yaw is kept.
	if (lengthSqr > 4.0f || (lengthSqr > 0.01f && !enemy.GetEntity())) {
		idealYaw = kaMath::AngleNormalize180(local.ToYaw());
	}
	return FacingIdeal();
}

void kaAI::Turn() {
	if (turnRate == 0.0f) {
		return;
	}
	// The legs' animation flags decide while the legs are enabled and still playing; otherwise the
	// torso's do.
	const bool legsRule = !legsAnimState.Disabled() && !legsAnimState.AnimDone(0);
	const animFlags_t flags = legsRule ? legsAnimState.GetAnimFlags() : torsoAnimState.GetAnimFlags();
	if (flags.ai_no_turn) {
		return;
	}

	if (flags.anim_turn && animTurnAngles != 0.0f) {
		// The share of the animation's full turn that is needed blends its two synced parts. For
		// 45 degrees out of 90 each gets a weight of 0.5.
		const float frac = animTurnAmount / animTurnAngles;
		for (int channel : { int(ANIMCHANNEL_LEGS), int(ANIMCHANNEL_TORSO) }) {
			if (kaAnimBlend *anim = animator.CurrentAnim(channel)) {
				anim->SetSyncedAnimWeight(0, 1.0f - frac);
				anim->SetSyncedAnimWeight(1, frac);
			}
		}
		kaMat3 rotateAxis;
		animator.GetDeltaRotation(0, gameLocal.time, rotateAxis);
		// Here the yaw follows the rotation the animation has made since animTurnYaw, and
		// turnVelocity is not used.
		currentYaw = kaMath::AngleNormalize180(animTurnYaw + rotateAxis[0].ToYaw());
	} else {
		const float diff = kaMath::AngleNormalize180(idealYaw - currentYaw);
		const float dt = FrameSeconds();
		// The push grows with the distance left. From rest, 90 degrees off and with 16 ms frames,
		// the velocity gains 86.4 degrees per second and the first step is about 1.4 degrees.
		turnVelocity += TURN_ACCELERATION * diff * dt;
		if (turnVelocity > turnRate) {
			turnVelocity = turnRate;
		} else if (turnVelocity < -turnRate) {
			turnVelocity = -turnRate;
		}
		float amount = turnVelocity * dt;
		// never past the ideal yaw: the last step lands on it
		if ((diff >= 0.0f && amount >= diff) || (diff <= 0.0f && amount <= diff)) {
			// Keeps the velocity in step with the shortened move. At a difference of 0 this sets
			// it to 0, so no leftover spin carries the monster past its goal.
			turnVelocity = diff / dt;
			amount = diff;
		}
		currentYaw = kaMath::AngleNormalize180(currentYaw + amount);
		if (std::fabs(kaMath::AngleNormalize180(idealYaw - currentYaw)) < TURN_SNAP) {
			currentYaw = idealYaw;
		}
	}

	viewAxis = kaAngles(0, currentYaw, 0).ToMat3();

	if (ai_debugMove.GetBool()) {
		const kaVec3 &org = physicsObj.GetOrigin();
		DebugLine(colorRed, org, org + kaAngles(0, idealYaw, 0).ToForward() * 64.0f, gameLocal.msec, false);
		DebugLine(colorGreen, org, org + kaAngles(0, currentYaw, 0).ToForward() * 48.0f, gameLocal.msec, false);
		DebugLine(colorYellow, org, org + kaAngles(0, currentYaw + turnVelocity, 0).ToForward() * 32.0f,
			gameLocal.msec, false);
	}
}

// Gives the animation's movement over the last frame in world space: turned by the monster's axis,
// corrected for the model's offset, and turned by the gravity axis last.
void kaAI::GetMoveDelta(const kaMat3 &oldaxis, const kaMat3 &axis, kaVec3 &delta) {
	animator.GetDelta(gameLocal.time - gameLocal.msec, gameLocal.time, delta);
	delta = axis[0] * delta.x + axis[1] * delta.y + axis[2] * delta.z;
	if (modelOffset != vec3_origin) {
		// the monster turns about its origin, not the model's
		const kaVec3 oldModelOrigin = oldaxis[0] * modelOffset.x + oldaxis[1] * modelOffset.y + oldaxis[2] * modelOffset.z;
		const kaVec3 modelOrigin = axis[0] * modelOffset.x + axis[1] * modelOffset.y + axis[2] * modelOffset.z;
		// Turning swings an offset model around the monster's origin, and this takes the swing
		// back out. With equal old and new axes it adds nothing.
		delta += oldModelOrigin - modelOrigin;
	}
	delta *= physicsObj.GetGravityAxis();
}

void kaAI::FlySeekGoal(kaVec3 &vel, const kaVec3 &goalPos) {
	// Seek has already multiplied by the frame's seconds, so the scale is applied alone.
	vel += Seek(vel, physicsObj.GetOrigin(), goalPos, SEEK_PREDICTION) * flySeekScale;
}

void kaAI::AddFlyBob(kaVec3 &vel) {
	if (flyBobStrength == 0.0f) {
		return;
	}
	// each monster bobs on its own phase
	const float t = float(gameLocal.time + entityNumber * BOB_PHASE_PER_ENTITY) * 0.001f;
	// Two sine waves at different rates, one sideways and one upward. The rates are radians per
	// second, so the default 2.7 sideways repeats about every 2.3 seconds.
	const kaVec3 bob =
		(viewAxis[1] * FastSine(t * flyBobHorz) + viewAxis[2] * FastSine(t * flyBobVert)) * flyBobStrength;
	vel += bob * FrameSeconds();
	if (ai_debugMove.GetBool() && gameRenderWorld) {
		const kaVec3 &org = physicsObj.GetOrigin();
		gameRenderWorld->DebugArrow(colorOrange, org, org + bob, 1);
	}
}

void kaAI::AdjustFlyHeight(kaVec3 &vel, const kaVec3 &goalPos) {
	const kaVec3 &origin = physicsObj.GetOrigin();
	bool goLower = false;
	if (origin.z > goalPos.z) {
		// room under a door frame ahead: drop toward where the probe ends
		kaVec3 dest = goalPos;
		// Aims the probe along the way to the goal with 128 units of rise. From height 100 toward
		// a goal at height 50, dest is at 228. If the probe ends below the monster's own height,
		// something overhead is in the way.
		dest.z = origin.z + DOOR_CLEARANCE;
		predictedPath_s path;
		PredictPath(this, aas, goalPos, dest - origin, 1000, 1000, PREDICT_STOP_BLOCKED, path);
		if (path.finalPos.z < origin.z) {
			vel.z += Seek(vel, origin, path.finalPos, SEEK_PREDICTION).z;
			goLower = true;
		}
		if (ai_debugMove.GetBool()) {
			DebugBounds(goLower ? colorRed : colorGreen, physicsObj.GetBounds(), path.finalPos, gameLocal.msec);
		}
	}
	if (goLower) {
		return;
	}
	kaVec3 end = origin;
	if (enemy.GetEntity()) {
		end.z = lastSeenEnemyPos.z + lastSeenEnemyEyeOffset.z + float(flyOffset);
	} else {
		end.z = goalPos.z + FLY_HEIGHT_NO_ENEMY + float(flyOffset);
	}
	trace_t trace;
	// The trace moves the monster's own clip model, so the height aimed for is one its body can
	// reach under a ceiling or over an obstacle.
	gameLocal.clip.Translation(trace, origin, end, physicsObj.GetClipModel(), mat3_identity, CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY, this);
	// The end point shares x and y with the origin, so apart from the height this seek also brakes
	// the sideways movement a little.
	vel += Seek(vel, origin, trace.endPos, SEEK_PREDICTION);
}

// Damps the velocity, then moves the speed toward move.speed while keeping the direction. At 50
// with a wanted speed of 100, a 16 ms frame gives about 50.7. Speeds above the wanted one are cut
// to it at once, except when it is 0, where the mover coasts down gradually.
void kaAI::AdjustFlySpeed(kaVec3 &vel) {
	const float dt = FrameSeconds();
	vel -= vel * FLY_DAMPING * dt;
	float speed = vel.Normalize();
	speed += (move.speed - speed) * dt;
	if (speed < 0.0f) {
		speed = 0.0f;
	} else if (move.speed != 0.0f && speed > move.speed) {
		speed = move.speed;
	}
	vel *= speed;
}

// An order to face something wins over the direction of flight. If the entity to face is gone, the
// flight direction is used. Turn runs in each case, so a turn begun earlier goes on even when no
// new yaw is set.
void kaAI::FlyTurn() {
	kaEntity *goal = move.goalEntity.GetEntity();
	if (move.moveCommand == MOVE_FACE_ENEMY) {
		TurnToward(lastSeenEnemyPos);
	} else if (move.moveCommand == MOVE_FACE_ENTITY && goal) {
		TurnToward(goal->GetPhysics()->GetOrigin());
	} else if (move.speed > 0.0f) {
		const kaVec3 &vel = physicsObj.GetLinearVelocity();
		// Hovering or flying straight up gives no useful yaw, so the last one is kept.
		if (vel.ToVec2().LengthSqr() > 0.1f) {
			TurnToward(vel.ToYaw());
		}
	}
	Turn();
}

void kaAI::AdjustFlyingAngles() {
	const kaVec3 &vel = physicsObj.GetLinearVelocity();
	float roll = 0.0f;
	float pitch = 0.0f;
	// a fly speed of 0 banks nothing rather than dividing by it
	if (vel.Length() >= BANK_MIN_SPEED && flySpeed != 0.0f) {
		// Sideways speed becomes roll. At 50 along the side axis, with a scale of 90 and a fly
		// speed of 100, the result is -45, inside the default limit of 60.
		roll = Clamp(-flyRollMax, flyRollMax, -(vel * viewAxis[1]) * flyRollScale / flySpeed);
		pitch = Clamp(-flyPitchMax, flyPitchMax, -(vel * viewAxis[2]) * flyPitchScale / flySpeed);
	}
	// Moves a twentieth of the way on each call, so banking eases in: from 0 toward -45 the first
	// step is -2.25.
	flyRoll = flyRoll * 0.95f + roll * 0.05f;
	flyPitch = flyPitch * 0.95f + pitch * 0.05f;
	// With a tilt joint only that joint leans and viewAxis stays upright. Its yaw is 0 because
	// viewAxis already carries the yaw.
	if (flyTiltJoint == NO_JOINT) {
		viewAxis = kaAngles(flyPitch, currentYaw, flyRoll).ToMat3();
	} else {
		animator.SetJointAxis(flyTiltJoint, JMT_WORLD, kaAngles(flyPitch, 0.0f, flyRoll).ToMat3());
	}
}

// One step of flight: close a reached order, steer the velocity, turn, run the physics, then react
// to what was hit. The reactions need the physics result, so they cannot be moved ahead of
// RunPhysics.
void kaAI::FlyMove() {
	AI_BLOCKED = false;
	if (move.moveCommand != MOVE_NONE && ReachedPos(move.destination, move.moveCommand)) {
		StopMove(MOVE_STATUS_DONE);
	}
	if (ai_debugMove.GetBool()) {
		gameLocal.Printf("%d: %s: %s, vel = %.2f, sp = %.2f, maxsp = %.2f\n", gameLocal.time, GetName(),
			moveCommandString[move.moveCommand], physicsObj.GetLinearVelocity().Length(), move.speed, flySpeed);
	}

	kaVec3 goalPos = physicsObj.GetOrigin();
	// A direct move keeps the velocity it already has; seeking, bobbing and speed control are
	// skipped for it.
	if (move.moveCommand != MOVE_TO_POSITION_DIRECT) {
		kaVec3 vel = physicsObj.GetLinearVelocity();
		if (GetMovePos(goalPos)) {
			kaVec3 newDest;
			CheckObstacleAvoidance(goalPos, newDest);
			goalPos = newDest;
		}
		if (move.speed != 0.0f) {
			FlySeekGoal(vel, goalPos);
		}
		AddFlyBob(vel);
		if (enemy.GetEntity() && move.moveCommand != MOVE_TO_POSITION) {
			AdjustFlyHeight(vel, goalPos);
		}
		// Comes after seek, bob and height so that their sum is held to the wanted speed.
		AdjustFlySpeed(vel);
		physicsObj.SetLinearVelocity(vel);
	}

	FlyTurn();

	const kaVec3 oldorigin = physicsObj.GetOrigin();
	physicsObj.UseFlyMove(true);
	physicsObj.UseVelocityMove(false);
	// Flight is driven by the velocity, so the delta handed to the physics is zero.
	physicsObj.SetDelta(vec3_origin);
	physicsObj.ForceDeltaMove(disableGravity);
	RunPhysics();
	const moveResult_t result = physicsObj.GetMoveResult();

	kaEntity *slid = physicsObj.GetSlideMoveEntity();
	// At most one of these reactions happens per call. A blocked move is reported only when the
	// thing slid against was not something to push.
	if (!afPushMoveables && attackName.Length() && TestMelee()) {
		DirectDamage(attackName.c_str(), enemy.GetEntity());
	} else if (slid && IsPushableMoveable(slid)) {
		KickObstacles(viewAxis[0], kickForce, slid);
	} else if (result == MOVE_BLOCKED) {
		move.blockedUntil = gameLocal.time + FLY_BLOCKED_TIME;
		AI_BLOCKED = true;
	}

	const kaVec3 &org = physicsObj.GetOrigin();
	// Triggers are touched only when the position really changed, so a hovering monster does not
	// set them off again from here.
	if (org != oldorigin) {
		TouchTriggers();
	}

	if (ai_debugMove.GetBool()) {
		DebugLine(colorCyan, oldorigin, org, 4000, false);
		DebugBounds(colorOrange, physicsObj.GetBounds(), org, gameLocal.msec);
		DebugBounds(colorMagenta, physicsObj.GetBounds(), move.destination, gameLocal.msec);
		DebugLine(colorRed, org, org + physicsObj.GetLinearVelocity(), gameLocal.msec, true);
		DebugLine(colorBlue, org, goalPos, gameLocal.msec, true);
		const kaVec3 eye = org + EyeOffset();
		DebugLine(colorYellow, eye, eye + viewAxis[0] * physicsObj.GetGravityAxis() * 16.0f, gameLocal.msec, true);
		DrawRoute();
	}
}

void kaAI::ApplyImpulse(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &impulse) {
	// monsters that slide or stand still are moved by their own code only
	if (move.moveType == MOVETYPE_SLIDE || move.moveType == MOVETYPE_STATIC) {
		return;
	}
	// The remaining move types, MOVETYPE_ANIM and MOVETYPE_DEAD among them, take the push the way
	// the base class handles it.
	kaAFEntity_Base::ApplyImpulse(ent, id, point, impulse);
}
