// The monster's think: turning its body, running its script, moving it by
// its move kind, chatter, cinematics, and stopping a move.
#include <cstring>
#include <vector>

#include "kalib/Color.h"
#include "framework/decl/DeclManager.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AICVars.h"
#include "vesk/entities/EntityCVars.h"
#include "vesk/player/Player.h"
#include "vesk/weapons/Projectile.h"

namespace {

const int SND_CHANNEL_VOICE = 1;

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

}  // namespace

// A dormant monster returns before anything else, so turns gathered in deltaViewAngles and the
// pain flags wait for a later think. After that the order matters: the script runs ahead of the
// mover, so a command it gives is carried out in the same frame, and the pose is updated once the
// body has moved.
void kaAI::Think() {
	if (CheckDormant()) {
		return;
	}

	if (thinkFlags & TH_THINK) {
		if (kaActor *foe = enemy.GetEntity()) {
			if (foe->health <= 0) {
				EnemyDead();
			}
		}

		// turns the world gave the body since the last think
		currentYaw += deltaViewAngles.yaw;
		// Shifting both yaws by the same amount leaves the turn still to be made as it was: 80
		// heading for 170, carried round by 30, becomes 110 heading for 200, stored as -160, which
		// is still 90 degrees away.
		idealYaw = kaMath::AngleNormalize180(idealYaw + deltaViewAngles.yaw);
		// Without this the same turn would be added again on the next think.
		deltaViewAngles.Zero();
		viewAxis = kaAngles(0, currentYaw, 0).ToMat3();

		// While numCinematics is set, neither the script nor a mover runs here. The next animation
		// starts when the torso has finished its last one, and physics runs in any case.
		if (numCinematics) {
			if (!IsHidden() && torsoAnimState.AnimDone(0)) {
				PlayCinematic();
			}
			RunPhysics();
		} else if (IsHidden() && !allowHiddenMovement) {
			// Hidden monsters without allowHiddenMovement still run their script, which lets it
			// show them again, but they get no mover and no physics.
			UpdateAIScript();
		} else {
			walkIK.ClearJointMods();
			switch (move.moveType) {
			case MOVETYPE_DEAD:
				UpdateAIScript();
				DeadMove();
				break;
			case MOVETYPE_ANIM:
			case MOVETYPE_SLIDE:
			case MOVETYPE_FLY:
			case MOVETYPE_STATIC:
				UpdateEnemyPosition();
				UpdateAIScript();
				// Tested afresh rather than taken from the case label, because the script has just
				// run and the type may have changed. Whatever is none of the three named here ends
				// in StaticMove.
				if (move.moveType == MOVETYPE_ANIM) {
					AnimMove();
				} else if (move.moveType == MOVETYPE_SLIDE) {
					SlideMove();
				} else if (move.moveType == MOVETYPE_FLY) {
					FlyMove();
				} else {
					StaticMove();
				}
				PlayChatter();
				CheckBlink();
				break;
			default:
				break;
			}
		}

		// Cleared at the end of the think, so the script run above has had one chance to read
		// them. A frame that runs physics alone leaves them set.
		AI_PAIN = false;
		AI_SPECIAL_DAMAGE = 0.0f;
		AI_PUSHED = false;
	} else if (thinkFlags & TH_PHYSICS) {
		RunPhysics();
	}

	if (afPushMoveables) {
		PushWithAF();
	}
	if (IsHidden() && allowHiddenMovement) {
		// frame commands still fire while nobody sees the monster
		animator.ServiceAnims(gameLocal.previousTime, gameLocal.time);
	}

	UpdateMuzzleFlash();
	UpdateAnimation();
	UpdateParticles();
	Present();
	UpdateDamageEffects();
	LinkCombat();

	if (ai_showHealth.GetBool() && gameRenderWorld) {
		const kaEntity *local = gameLocal.GetLocalPlayer();
		const kaMat3 axis = local && local->IsType(kaPlayer::Type)
								? static_cast<const kaPlayer *>(local)->viewAngles.ToMat3()
								: mat3_identity;
		gameRenderWorld->DrawText(kaStr(health).c_str(), GetEyePosition() + kaVec3(0, 0, 20), 0.5f, colorWhite,
			axis, 1, 0, false);
	}
}

void kaAI::UpdateAIScript() {
	UpdateScript();
	// the script saw the hit during its run
	AI_HIT_ENEMY = false;
	// Asked after the script has run, so a monster that was hidden during the run skips its
	// animation state in this same frame.
	if (!IsHidden() || allowHiddenMovement) {
		UpdateAnimState();
	}
}

// Passes viewAxis as both the old and the new axis, since a dead monster makes no turn between
// them; AnimMove passes the axes from before and after Turn.
void kaAI::DeadMove() {
	kaVec3 delta;
	GetMoveDelta(viewAxis, viewAxis, delta);
	physicsObj.SetDelta(delta);
	RunPhysics();
	AI_ONGROUND = physicsObj.OnGround();
}

void kaAI::StaticMove() {
	if (AI_DEAD) {
		return;
	}
	kaEntity *goal = move.goalEntity.GetEntity();
	// A face command whose target is gone falls through to move.destination, which FaceWith set to
	// the monster's own origin.
	if (enemy.GetEntity() && move.moveCommand == MOVE_FACE_ENEMY) {
		TurnToward(lastSeenEnemyPos);
	} else if (move.moveCommand != MOVE_NONE) {
		if (move.moveCommand == MOVE_FACE_ENTITY && goal) {
			TurnToward(goal->GetPhysics()->GetOrigin());
		} else {
			TurnToward(move.destination);
		}
	}
	Turn();
	physicsObj.ForceDeltaMove(true);
	RunPhysics();
	// Set to false whatever physics found, unlike the movers that end in MoveClosing and ask
	// physicsObj.
	AI_ONGROUND = false;

	if (!afPushMoveables && attackName.Length() && TestMelee()) {
		DirectDamage(attackName.c_str(), enemy.GetEntity());
	}

	if (ai_debugMove.GetBool()) {
		const kaVec3 &org = physicsObj.GetOrigin();
		DebugBounds(colorMagenta, physicsObj.GetBounds(), org, gameLocal.msec);
		DebugLine(colorBlue, org, move.destination, gameLocal.msec, true);
		const kaVec3 eye = org + EyeOffset();
		DebugLine(colorYellow, eye, eye + viewAxis[0] * physicsObj.GetGravityAxis() * 16.0f, gameLocal.msec, true);
	}
}

// First half of AnimMove and SlideMove: it sets the wanted yaw through TurnToward and hands back a
// goal. The caller does the turning and the moving, and goal is written on each path out, even
// when there is nothing to steer toward.
void kaAI::SteerOpening(const kaVec3 &oldorigin, bool anim, kaVec3 &goal) {
	// BlockedFailSafe may raise this at the end of a move. The script of the next think runs
	// before the mover gets here, so it sees the flag once before it is cleared.
	AI_BLOCKED = false;
	goal = anim ? oldorigin : move.destination;
	// This leans on the order of the moveCommand_t values: those below MOVE_TO_ENEMY are treated
	// as standing still. Their progress clock is restarted here each frame, so time spent waiting
	// does not count as being blocked.
	if (move.moveCommand < MOVE_TO_ENEMY) {
		move.obstacleEntity = nullptr;
		move.progressOrigin.Zero();
		move.progressTime = gameLocal.time;
		kaEntity *target = move.goalEntity.GetEntity();
		if (move.moveCommand == MOVE_FACE_ENTITY && target) {
			TurnToward(target->GetPhysics()->GetOrigin());
			return;
		}
		if (move.moveCommand == MOVE_FACE_ENEMY && enemy.GetEntity()) {
			TurnToward(lastSeenEnemyPos);
			return;
		}
	} else {
		move.obstacleEntity = nullptr;
	}
	// On false GetMovePos has still written goal, but the wanted yaw stays as it was and no
	// obstacle check is made.
	if (GetMovePos(goal)) {
		if (anim && move.moveCommand == MOVE_WANDER) {
			TurnToward(goal);
		} else {
			kaVec3 newGoal;
			CheckObstacleAvoidance(goal, newGoal);
			TurnToward(newGoal);
			// An animated mover takes its step from the animation, so the detour matters to it
			// just for turning. A sliding mover is pulled to the goal itself and must be given the
			// detour.
			if (!anim) {
				goal = newGoal;
			}
		}
	}
}

// Works back from the end of the slide: with move.direction at 50 units a second and 500 ms left,
// the goal lies 25 units short of the destination. The position depends on time alone, so rounding
// does not add up from frame to frame.
void kaAI::TimedSlideGoal(kaVec3 &goal) {
	const int end = move.moveStartTime + move.moveDuration;
	if (gameLocal.time >= end) {
		// Must be read before StopMove, which overwrites move.destination with the current origin.
		goal = move.destination;
		StopMove(MOVE_STATUS_DONE);
	} else {
		goal = move.destination - move.direction * (float(end - gameLocal.time) * 0.001f);
	}
}

void kaAI::AnimMove() {
	const kaVec3 oldorigin = physicsObj.GetOrigin();
	const kaMat3 oldaxis = viewAxis;
	kaVec3 goal;
	SteerOpening(oldorigin, true, goal);
	Turn();

	const bool timed = move.moveCommand == MOVE_SLIDE_TO_POSITION;
	kaVec3 delta(0, 0, 0);
	if (timed) {
		TimedSlideGoal(goal);
		// Measured from where the body stands now, not from last frame's goal, so ground lost to a
		// collision is made up in the following frames. Height is left out of the step.
		delta = goal - oldorigin;
		delta.z = 0.0f;
	} else if (allowMove) {
		// With allowMove off the delta stays zero and the monster animates on the spot.
		GetMoveDelta(oldaxis, viewAxis, delta);
	}
	// no overshooting a destination nearer than this frame's step
	if (move.moveCommand == MOVE_TO_POSITION && (oldorigin - move.destination).Length() < delta.Length()) {
		delta = move.destination - oldorigin;
	}

	physicsObj.UseFlyMove(false);
	physicsObj.SetDelta(delta);
	physicsObj.ForceDeltaMove(disableGravity);
	RunPhysics();
	MoveClosing(oldorigin);
}

// Steers by changing the velocity, where AnimMove sets a displacement. Turning comes after physics
// here, because the heading is taken from the new velocity; AnimMove has to turn first, because
// the axis after the turn shapes its step.
void kaAI::SlideMove() {
	const kaVec3 oldorigin = physicsObj.GetOrigin();
	kaVec3 goal;
	SteerOpening(oldorigin, false, goal);
	if (move.moveCommand == MOVE_SLIDE_TO_POSITION) {
		TimedSlideGoal(goal);
	}

	// drag, and a spring toward the goal aimed at where the monster will be
	const kaVec3 v = physicsObj.GetLinearVelocity();
	const float dt = float(gameLocal.msec) * 0.001f;
	// Looking 0.3 seconds ahead makes the body brake before it arrives: at 100 units a second and
	// 30 units from the goal the spring is already zero, and any closer it pulls back.
	const kaVec3 predicted = oldorigin + v * 0.3f;
	kaVec3 newVelocity = v + (v * -0.15f) * dt + (goal - predicted) * dt;
	// A flySpeed of zero stops horizontal motion altogether. Otherwise the horizontal parts are
	// scaled down: a length of 400 against a flySpeed of 200 halves x and y.
	if (flySpeed == 0.0f) {
		newVelocity.x = newVelocity.y = 0.0f;
	} else {
		const float len = newVelocity.Length();
		if (len > flySpeed) {
			newVelocity.x *= flySpeed / len;
			newVelocity.y *= flySpeed / len;
		}
	}
	// the steering never changes the vertical velocity
	newVelocity.z = v.z;
	physicsObj.SetLinearVelocity(newVelocity);
	physicsObj.UseVelocityMove(true);
	RunPhysics();

	kaEntity *target = move.goalEntity.GetEntity();
	if (move.moveCommand == MOVE_NONE) {
	} else if (move.moveCommand == MOVE_FACE_ENTITY && target) {
		TurnToward(target->GetPhysics()->GetOrigin());
	} else if (move.moveCommand == MOVE_FACE_ENEMY && enemy.GetEntity()) {
		TurnToward(lastSeenEnemyPos);
	} else if (newVelocity.ToVec2().LengthSqr() > 0.1f) {
		// Reached when the body really moves; the direction of a near-zero velocity would jump
		// about, so below that limit the old heading is kept.
		idealYaw = kaMath::AngleNormalize180(newVelocity.ToYaw());
		if (turnRate != 0.0f && std::fabs(kaMath::AngleNormalize180(currentYaw - idealYaw)) < 0.01f) {
			currentYaw = idealYaw;
		}
	}
	Turn();
	MoveClosing(oldorigin);
}

void kaAI::MoveClosing(const kaVec3 &oldorigin) {
	const kaVec3 &org = physicsObj.GetOrigin();
	if (ai_debugMove.GetBool()) {
		DebugLine(colorCyan, oldorigin, org, 5000, false);
	}
	// a melee hit this frame skips the kick of a moveable run into
	kaEntity *slid = physicsObj.GetSlideMoveEntity();
	// With afPushMoveables set, PushWithAF deals the attack damage by contact, so the melee test
	// is skipped here.
	if (!afPushMoveables && attackName.Length() && TestMelee()) {
		DirectDamage(attackName.c_str(), enemy.GetEntity());
	} else if (slid && IsPushableMoveable(slid)) {
		KickObstacles(viewAxis[0], kickForce, slid);
	}
	BlockedFailSafe();
	AI_ONGROUND = physicsObj.OnGround();
	// A body that did not move fires no triggers, so standing inside one does not set it off again
	// from here.
	if (org != oldorigin) {
		TouchTriggers();
	}
	if (ai_debugMove.GetBool()) {
		DebugMoveShapes();
	}
}

void kaAI::DebugMoveShapes() const {
	const kaVec3 &org = physicsObj.GetOrigin();
	DebugBounds(colorMagenta, physicsObj.GetBounds(), org, gameLocal.msec);
	DebugBounds(colorMagenta, physicsObj.GetBounds(), move.destination, gameLocal.msec);
	const kaVec3 eye = org + EyeOffset();
	DebugLine(colorYellow, eye, eye + viewAxis[0] * physicsObj.GetGravityAxis() * 16.0f, gameLocal.msec, true);
	DrawRoute();
}

// Pushes or hurts what the articulated figure touches. One entity can be touched by several
// bodies, so it is dealt with on its first contact and skipped after that; otherwise one sweep
// would damage it several times in a frame.
void kaAI::PushWithAF() {
	std::vector<afTouch_s> touchList(MAX_GENTITIES);
	std::vector<const kaEntity *> pushed;
	// The figure takes this frame's pose first, so the contacts match what the animation shows
	// now.
	af.ChangePose(this, gameLocal.time);
	const int num = af.EntitiesTouchingAF(touchList.data());
	for (int i = 0; i < num; i++) {
		kaEntity *ent = touchList[size_t(i)].touchedEntity;
		if (ent->IsType(kaProjectile::Type)) {
			continue;
		}
		bool done = false;
		for (const kaEntity *p : pushed) {
			done = done || p == ent;
		}
		if (done) {
			continue;
		}
		pushed.push_back(ent);
		kaVec3 vel = ent->GetPhysics()->GetAbsBounds().GetCenter() -
					 touchList[size_t(i)].touchingBody->GetWorldOrigin();
		vel.Normalize();
		if (attackName.Length() && ent->IsType(kaActor::Type)) {
			ent->Damage(this, this, vel, attackName.c_str(), 1.0f, NO_JOINT);
		} else {
			// Replaces the velocity instead of adding to it, so repeated contact does not speed
			// the thing up beyond 100 units a second. Actors come here too when no attack is
			// named.
			ent->GetPhysics()->SetLinearVelocity(vel * 100.0f, touchList[size_t(i)].touchedClipModel->GetId());
		}
	}
}

// Ends whatever move is going on, with status as the reason. It clears AI_DEST_UNREACHABLE, so a
// caller that reports an unreachable goal must set the flag afterwards, and it moves the
// destination to the monster itself, so a caller that needs the old one must copy it first.
void kaAI::StopMove(moveStatus_t status) {
	AI_MOVE_DONE = true;
	AI_FORWARD = false;
	move.moveCommand = MOVE_NONE;
	move.moveStatus = status;
	move.destinationArea = 0;
	move.goalEntity = nullptr;
	move.destination = physicsObj.GetOrigin();
	AI_DEST_UNREACHABLE = false;
	AI_OBSTACLE_IN_PATH = false;
	AI_BLOCKED = false;
	move.attackAnim = 0;
	move.moveStartTime = gameLocal.time;
	move.moveDuration = 0;
	move.speed = 0.0f;
	move.moveRange = 0.0f;
	move.direction.Zero();
	move.progressOrigin.Zero();
	move.progressTime = gameLocal.time;
}

// Each call starts one animation or ends the run. With numCinematics at 2, the first call plays
// anim1, the second anim2, and the third hides the monster unless told not to, resets the count
// and fires the targets.
void kaAI::PlayCinematic() {
	if (currentCinematic >= numCinematics) {
		if (g_debugCinematic.GetBool()) {
			gameLocal.Printf("%d: '%s' stop\n", gameLocal.framenum, GetName());
		}
		if (!spawnArgs.GetBool("cinematic_no_hide", "0")) {
			Hide();
		}
		currentCinematic = 0;
		ActivateTargets(gameLocal.GetLocalPlayer());
		fl.neverDormant = false;
		return;
	}

	Show();
	allowJointMod = false;
	eyeFocusEnabled = false;
	currentCinematic++;
	const kaStr key = kaStr("anim") + kaStr(currentCinematic);
	const char *animname = nullptr;
	// The count has already gone up, so after a missing key the next call tries the following
	// number instead of sticking here.
	if (!spawnArgs.GetString(key.c_str(), "", &animname)) {
		gameLocal.Warning("missing 'anim%d' key on %s", currentCinematic, GetName());
		return;
	}
	if (g_debugCinematic.GetBool()) {
		gameLocal.Printf("%d: '%s' start '%s'\n", gameLocal.framenum, GetName(), animname);
	}

	// Zero blend frames make a hard cut to the new animation.
	headAnimState.blendFrames = 0;
	torsoAnimState.blendFrames = 0;
	legsAnimState.blendFrames = 0;
	headAnimState.BecomeIdle();
	legsAnimState.BecomeIdle();
	ProcessEvent(&AI_PlayAnim, int(ANIMCHANNEL_TORSO), animname);

	animator.ForceUpdate();
	UpdateAnimation();
	UpdateVisuals();
	Present();
	// An attached head has an animator of its own and must be brought to the new pose separately,
	// or it would lag behind the body for a frame.
	if (kaAFAttachment *headEnt = head.GetEntity()) {
		RunPhysics();
		headEnt->GetAnimator()->ForceUpdate();
		headEnt->UpdateAnimation();
		headEnt->UpdateVisuals();
		headEnt->Present();
	}
	// keeps thinking through the cinematic
	fl.neverDormant = true;
}

// With a range of 5000 to 10000 ms and a random value of 0.5, the next line is due 7.5 seconds
// from now.
int kaAI::NextChatTime() const {
	return chatMin + gameLocal.time + int(gameLocal.random.RandomFloat() * float(chatMax - chatMin));
}

// Picks the sound by whether there is an enemy at the time of the call; a later change of enemy
// has no effect until this is called again. A null chatSound is what keeps PlayChatter silent, and
// a new sound first waits a full random delay.
void kaAI::SetChatSound() {
	if (IsHidden()) {
		chatSound = nullptr;
		return;
	}
	const char *soundKey;
	float chatMinSeconds;
	float chatMaxSeconds;
	if (enemy.GetEntity()) {
		soundKey = "snd_chatter_combat";
		chatMinSeconds = spawnArgs.GetFloat("chatter_combat_min", "5");
		chatMaxSeconds = spawnArgs.GetFloat("chatter_combat_max", "10");
	} else {
		if (spawnArgs.GetBool("no_idle_chatter", "0")) {
			chatSound = nullptr;
			return;
		}
		soundKey = "snd_chatter";
		chatMinSeconds = spawnArgs.GetFloat("chatter_min", "5");
		chatMaxSeconds = spawnArgs.GetFloat("chatter_max", "10");
	}
	chatMin = int(chatMinSeconds * 1000.0f);
	chatMax = int(chatMaxSeconds * 1000.0f);
	const char *soundName = spawnArgs.GetString(soundKey);
	if (soundName[0]) {
		chatSound = declManager->FindSound(soundName);
		chatTime = NextChatTime();
	} else {
		chatSound = nullptr;
	}
}

void kaAI::PlayChatter() {
	if (AI_DEAD || !chatSound || gameLocal.time < chatTime) {
		return;
	}
	StartSoundShader(chatSound, SND_CHANNEL_VOICE, 0, false, nullptr);
	chatTime = NextChatTime();
}
