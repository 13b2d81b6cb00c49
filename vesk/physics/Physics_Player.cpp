// The player's movement.
#include "vesk/physics/Physics_Player.h"

#include <cstring>

#include "kalib/BitMsg.h"
#include "kalib/math/Math.h"
#include "renderer/material/Material.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/PhysicsCVars.h"
#include "vesk/physics/Push.h"

namespace {

// Accelerations, friction and speeds of the move.
const float PM_STOPSPEED = 100.0f;
// Swimming is held to this share of the player speed, and wading in WalkMove nears it as the water
// deepens. At a player speed of 200 a swimmer wishes for 100 at most.
const float PM_SWIMSCALE = 0.5f;
const float PM_LADDERSPEED = 100.0f;

// Accelerate multiplies these by the frame time and the wished speed. On the ground at a wish of
// 200, a 16 ms frame may add 10 x 0.016 x 200 = 32 units a second; in the air only 3.2.
const float PM_ACCELERATE = 10.0f;
const float PM_AIRACCELERATE = 1.0f;
const float PM_WATERACCELERATE = 4.0f;
const float PM_FLYACCELERATE = 8.0f;

// Friction takes these as the share of the speed lost per second. The zero for air means a jump or
// fall keeps its sideways speed.
const float PM_FRICTION = 6.0f;
const float PM_AIRFRICTION = 0.0f;
const float PM_WATERFRICTION = 1.0f;
const float PM_FLYFRICTION = 3.0f;
const float PM_NOCLIPFRICTION = 12.0f;

// Compared with the dot product of a unit contact normal and the up direction, so it is the cosine
// of the slope: 0.7 is about 45 degrees.
const float MIN_WALK_NORMAL = 0.7f;  // steeper ground is no floor

// A move that starts on the ground holds two planes, the ground and its own direction, and three
// bumps bring it to five. A fourth bump against a new plane then finds the list full and stops the
// player.
const int MAX_CLIP_PLANES = 5;
const int MAX_BUMPS = 4;

const float PM_KICKOFF_SPEED = 10.0f;
const float PM_SINK_SPEED = 60.0f;
const int PM_LAND_TIME = 250;
const int PM_WATERJUMP_TIME = 2000;
const int PM_JUMP_THRESHOLD = 10;
const float PM_FULL_MOVE = 127.0f;

// v without its part along the gravity direction.
void Flatten(kaVec3 &v, const kaVec3 &g) {
	// Right only for a g of length one; with a longer vector too much would be taken away.
	v -= (v * g) * g;
}

// The raw bit pattern as an integer, so a float can go through the integer delta calls of the
// snapshot without rounding.
int FloatBits(float f) {
	return int(kaMath::FloatBits(f));
}

}  // namespace

// Counts the calls of MovePlayer, so debug lines with the same number belong to the same move.
int c_pmove = 0;

KA_GAME_CLASS_DEFINE(kaPhysics_Player, kaPhysics_Actor)
KA_GAME_CLASS_END

kaPhysics_Player::kaPhysics_Player() {
	memset(&current, 0, sizeof(current));
	saved = current;
	walkSpeed = 0.0f;
	crouchSpeed = 0.0f;
	maxStepHeight = 0.0f;
	maxJumpHeight = 0.0f;
	debugLevel = 0;
	memset(&command, 0, sizeof(command));
	viewAngles.Zero();
	frameMsec = 0;
	frameTime = 0.0f;
	playerSpeed = 0.0f;
	viewForward.Zero();
	viewRight.Zero();
	walking = false;
	groundPlane = false;
	memset(&groundTrace, 0, sizeof(groundTrace));
	groundMaterial = nullptr;
	onLadder = false;
	ladderNormal.Zero();
	waterLevel = WATER_NONE;
	waterType = 0;
}

namespace {

// RestorePState reads the same fields in the same order. A field added to one must be added at the
// same place in the other, or what follows in the savegame is read wrongly.
void SavePState(kaSaveGame *savefile, const playerPState_s &state) {
	savefile->WriteVec3(state.origin);
	savefile->WriteVec3(state.velocity);
	savefile->WriteVec3(state.localOrigin);
	savefile->WriteVec3(state.pushVelocity);
	savefile->WriteFloat(state.stepUp);
	savefile->WriteInt(state.movementType);
	savefile->WriteInt(state.movementFlags);
	savefile->WriteInt(state.movementTime);
}

void RestorePState(kaRestoreGame *savefile, playerPState_s &state) {
	savefile->ReadVec3(state.origin);
	savefile->ReadVec3(state.velocity);
	savefile->ReadVec3(state.localOrigin);
	savefile->ReadVec3(state.pushVelocity);
	savefile->ReadFloat(state.stepUp);
	savefile->ReadInt(state.movementType);
	savefile->ReadInt(state.movementFlags);
	savefile->ReadInt(state.movementTime);
}

}  // namespace

void kaPhysics_Player::Save(kaSaveGame *savefile) const {
	SavePState(savefile, current);
	SavePState(savefile, saved);
	savefile->WriteFloat(walkSpeed);
	savefile->WriteFloat(crouchSpeed);
	savefile->WriteFloat(maxStepHeight);
	savefile->WriteFloat(maxJumpHeight);
	savefile->WriteInt(debugLevel);
	savefile->WriteUsercmd(command);
	savefile->WriteAngles(viewAngles);
	savefile->WriteInt(frameMsec);
	savefile->WriteFloat(frameTime);
	savefile->WriteFloat(playerSpeed);
	savefile->WriteVec3(viewForward);
	savefile->WriteVec3(viewRight);
	savefile->WriteBool(walking);
	savefile->WriteBool(groundPlane);
	savefile->WriteTrace(groundTrace);
	savefile->WriteMaterial(groundMaterial);
	savefile->WriteBool(onLadder);
	savefile->WriteVec3(ladderNormal);
	savefile->WriteInt(waterLevel);
	savefile->WriteInt(waterType);
}

void kaPhysics_Player::Restore(kaRestoreGame *savefile) {
	RestorePState(savefile, current);
	RestorePState(savefile, saved);
	savefile->ReadFloat(walkSpeed);
	savefile->ReadFloat(crouchSpeed);
	savefile->ReadFloat(maxStepHeight);
	savefile->ReadFloat(maxJumpHeight);
	savefile->ReadInt(debugLevel);
	savefile->ReadUsercmd(command);
	savefile->ReadAngles(viewAngles);
	savefile->ReadInt(frameMsec);
	savefile->ReadFloat(frameTime);
	savefile->ReadFloat(playerSpeed);
	savefile->ReadVec3(viewForward);
	savefile->ReadVec3(viewRight);
	savefile->ReadBool(walking);
	savefile->ReadBool(groundPlane);
	savefile->ReadTrace(groundTrace);
	savefile->ReadMaterial(groundMaterial);
	savefile->ReadBool(onLadder);
	savefile->ReadVec3(ladderNormal);
	savefile->ReadInt(waterLevel);
	savefile->ReadInt(waterType);
	// The clip model keeps its own origin and takes the identity axis here; the later Link calls
	// of the move pass on whatever axis the model has.
	if (clipModel) {
		clipModel->SetPosition(clipModel->GetOrigin(), mat3_identity);
	}
}

void kaPhysics_Player::Debug(const char *what) const {
	if (debugLevel) {
		common->Printf("%i:%s\n", c_pmove, what);
	}
}

int kaPhysics_Player::PointContents(const kaVec3 &point) const {
	return gameCore->GetClip().Contents(point, nullptr, mat3_identity, -1, self);
}

// Gives the factor that turns raw command values into a velocity, so that a diagonal is no faster
// than straight ahead. With forward and right at 127 and speed 200, total is about 179.6 and the
// factor 1.114; the wish is then 179.6 x 1.114 = 200. A half pressed stick keeps its smaller share
// through max.
float kaPhysics_Player::CmdScale(const usercmd_t &cmd) const {
	const float forward = cmd.forwardmove;
	const float right = cmd.rightmove;
	// the up move does not count while walking: jumping takes it
	const float up = walking ? 0.0f : float(cmd.upmove);
	float max = kaMath::Fabs(forward);
	if (kaMath::Fabs(right) > max) {
		max = kaMath::Fabs(right);
	}
	if (kaMath::Fabs(up) > max) {
		max = kaMath::Fabs(up);
	}
	// No input must leave here, since total would be zero below. WaterMove also takes the zero to
	// mean that the player sinks.
	if (!max) {
		return 0.0f;
	}
	const float total = kaMath::Sqrt(forward * forward + right * right + up * up);
	return playerSpeed * max / (PM_FULL_MOVE * total);
}

// Speeds up only along wishdir, which must have length one, and only until the velocity's part in
// that direction reaches wishspeed. With 190 of a wished 200 and room for 32 in this frame, just
// 10 is added. Speed beyond the wish is left alone; slowing down is the work of Friction.
void kaPhysics_Player::Accelerate(const kaVec3 &wishdir, float wishspeed, float accel) {
	const float addspeed = wishspeed - current.velocity * wishdir;
	if (addspeed <= 0.0f) {
		return;
	}
	float accelspeed = accel * frameTime * wishspeed;
	if (accelspeed > addspeed) {
		accelspeed = addspeed;
	}
	current.velocity += accelspeed * wishdir;
}

// Moves the origin through the frame's time, bump by bump: trace, step over or push what was hit,
// then turn the velocity along the planes met so far and go on with the time left. The caller must
// have set the velocity, frameTime, groundPlane and groundTrace.
bool kaPhysics_Player::SlideMove(bool gravity, bool stepUp, bool stepDown, bool push) {
	const kaVec3 &g = gravityNormal;
	kaVec3 planes[MAX_CLIP_PLANES];
	kaVec3 endVelocity;
	trace_t trace;

	if (gravity) {
		// The distance is covered at the mean of the start and end velocity, which makes a fall
		// nearly independent of the frame length. Starting from rest with gravity 1000, a 16 ms
		// frame ends at 16 units a second but moves at 8.
		endVelocity = current.velocity + gravityVector * frameTime;
		current.velocity = (current.velocity + endVelocity) * 0.5f;
		if (groundPlane) {
			ClipToPlane(current.velocity, groundTrace.contact.normal);
		}
	} else {
		endVelocity = current.velocity;
	}

	int numplanes = 0;
	if (groundPlane) {
		planes[numplanes++] = groundTrace.contact.normal;
	}
	// never turn back against the first direction
	planes[numplanes] = current.velocity;
	planes[numplanes].Normalize();
	numplanes++;

	float timeLeft = frameTime;
	int bumpcount;
	for (bumpcount = 0; bumpcount < MAX_BUMPS; bumpcount++) {
		kaVec3 end = current.origin + timeLeft * current.velocity;
		Trace(trace, current.origin, end);
		// The trace used up its fraction of the remaining time: 16 ms with a hit at 0.25 leaves 12
		// ms for the next bump.
		timeLeft -= timeLeft * trace.fraction;
		current.origin = trace.endPos;
		if (trace.fraction >= 1.0f) {
			break;
		}

		bool stepped = false;
		if (stepUp) {
			// A step needs a footing. In the air a walkable floor within the step height will do,
			// otherwise a player in mid jump would be lifted onto ledges.
			bool nearGround = groundPlane || onLadder;
			if (!nearGround) {
				trace_t downTrace;
				Trace(downTrace, current.origin, current.origin + maxStepHeight * g);
				nearGround = downTrace.fraction < 1.0f && downTrace.contact.normal * -g > MIN_WALK_NORMAL;
			}
			if (nearGround) {
				// The step is tried as three traces: up by the step height, forward for the time
				// left, and down again. A low ceiling shortens the first, so the second then runs
				// lower.
				trace_t upTrace, stepTrace, downTrace;
				Trace(upTrace, current.origin, current.origin - maxStepHeight * g);
				Trace(stepTrace, upTrace.endPos, upTrace.endPos + timeLeft * current.velocity);
				Trace(downTrace, stepTrace.endPos, stepTrace.endPos + maxStepHeight * g);
				// Landing on a steep face is refused, as the player would slide back off it;
				// finding nothing below is accepted.
				if (downTrace.fraction >= 1.0f || downTrace.contact.normal * -g > MIN_WALK_NORMAL) {
					if (stepTrace.fraction >= 1.0f) {
						// Rising is against gravity, so the product is negative and stepUp grows:
						// a stair 8 units high adds 8. Stepping down further below takes from the
						// same sum.
						current.stepUp -= (downTrace.endPos - current.origin) * g;
						current.origin = downTrace.endPos;
						current.movementFlags |= MOVEFLAG_STEPPED_UP;
						break;
					}
					// A step that is blocked in its turn counts only if it got a larger share of
					// the way than the plain move. Its trace then replaces the first, so the
					// velocity is clipped against what stopped the step and not against the stair.
					if (stepTrace.fraction > trace.fraction) {
						timeLeft -= timeLeft * stepTrace.fraction;
						current.stepUp -= (downTrace.endPos - current.origin) * g;
						current.origin = downTrace.endPos;
						current.movementFlags |= MOVEFLAG_STEPPED_UP;
						trace = stepTrace;
						stepped = true;
					}
				}
			}
		}

		if (push && trace.contact.entityNum != ENTITYNUM_WORLD) {
			// walk into loose objects: they move and slow the player down
			clipModel->SetPosition(current.origin, clipModel->GetAxis());
			// The push receives the trace, and the code after it reads the end position and
			// fraction from there again. The clip model had to be brought to the current origin
			// first, as the loop moves only current.origin.
			const float totalMass = gameCore->GetPush().ClipTranslationalPush(trace, self,
				PUSHOPT_ONLY_MOVEABLES | PUSHOPT_SKIP_GROUND_ENTITIES | PUSHOPT_CLIP_MOVE | PUSHOPT_APPLY_IMPULSE, end,
				end - current.origin);
			if (totalMass > 0.0f) {
				current.velocity *= PushedMassScale(totalMass);
			}
			current.origin = trace.endPos;
			if (trace.fraction >= 1.0f) {
				break;
			}
			timeLeft -= timeLeft * trace.fraction;
		}

		// A stair that was stepped over is no impact, so the game is told only of hits that really
		// stopped the move.
		if (!stepped) {
			gameCore->Collide(self, trace, current.velocity);
		}

		if (numplanes >= MAX_CLIP_PLANES) {
			// stuck between too many planes
			current.velocity.Zero();
			return true;
		}

		// the same plane again: nudge the velocity off it
		int i;
		// Above 0.999 the two directions are within about 2.6 degrees. Clipping against the same
		// plane once more would change nothing, so one unit a second along the normal is added and
		// the next bump tries again.
		for (i = 0; i < numplanes; i++) {
			if (trace.contact.normal * planes[i] > 0.999f) {
				current.velocity += trace.contact.normal;
				break;
			}
		}
		if (i < numplanes) {
			continue;
		}
		planes[numplanes++] = trace.contact.normal;

		// clip the velocity against every plane it enters
		for (i = 0; i < numplanes; i++) {
			// Moving away from a plane by 0.1 or more needs no clipping. The first plane that is
			// entered settles the matter: its result is checked against the others inside, and the
			// loop ends with the break.
			if (current.velocity * planes[i] >= 0.1f) {
				continue;
			}
			kaVec3 clipVelocity = current.velocity;
			// The end velocity is clipped along with the current one, because with gravity it is
			// what remains after the move.
			kaVec3 endClipVelocity = endVelocity;
			ClipToPlane(clipVelocity, planes[i]);
			ClipToPlane(endClipVelocity, planes[i]);
			for (int j = 0; j < numplanes; j++) {
				if (j == i || clipVelocity * planes[j] >= 0.1f) {
					continue;
				}
				ClipToPlane(clipVelocity, planes[j]);
				ClipToPlane(endClipVelocity, planes[j]);
				if (clipVelocity * planes[i] >= 0.0f) {
					continue;
				}
				// pushed back into the first plane: slide along the crease
				kaVec3 dir = planes[i].Cross(planes[j]);
				// The cross product is not of length one unless the planes are at right angles,
				// and the projections below need a unit direction.
				dir.Normalize();
				clipVelocity = (dir * current.velocity) * dir;
				endClipVelocity = (dir * endVelocity) * dir;
				// A third plane that the crease direction still enters leaves no way out, so the
				// player stops instead of jittering between the planes.
				for (int k = 0; k < numplanes; k++) {
					if (k == i || k == j) {
						continue;
					}
					if (clipVelocity * planes[k] >= 0.1f) {
						continue;
					}
					// caught in a corner
					current.velocity.Zero();
					return true;
				}
			}
			current.velocity = clipVelocity;
			endVelocity = endClipVelocity;
			break;
		}
	}

	// Without this a player walking down stairs or over the top of a slope would leave the ground
	// at each edge. A fraction near zero means already on the floor, and 1 means a drop deeper
	// than a step, where the player is left to fall.
	if (stepDown && groundPlane) {
		trace_t downTrace;
		Trace(downTrace, current.origin, current.origin + maxStepHeight * g);
		if (downTrace.fraction > 1e-4f && downTrace.fraction < 1.0f) {
			current.stepUp -= (downTrace.endPos - current.origin) * g;
			current.origin = downTrace.endPos;
			current.movementFlags |= MOVEFLAG_STEPPED_DOWN;
		}
	}

	// The mean velocity served only to cover the distance; the next frame must start from the full
	// end velocity or half of the gravity would be lost.
	if (gravity) {
		current.velocity = endVelocity;
	}

	// a turn back against the wished direction stops the sideways motion
	kaVec3 flatVelocity = current.velocity;
	Flatten(flatVelocity, g);
	kaVec3 flatEnd = endVelocity;
	Flatten(flatEnd, g);
	if (flatVelocity * flatEnd < 0.0f) {
		current.velocity = (current.velocity * g) * g;
	}

	return bumpcount == 0;
}

void kaPhysics_Player::Friction() {
	const kaVec3 &g = gravityNormal;
	kaVec3 vel = current.velocity;
	if (walking) {
		// the part along gravity counts twice in the speed
		vel += (vel * g) * g;
	}
	const float speed = vel.Length();
	// Also keeps the division by speed at the end away from zero.
	if (speed < 1.0f) {
		// keep only the part along gravity; a tiny one is none
		if (kaMath::Fabs(current.velocity * g) < 1e-5f) {
			current.velocity.Zero();
		} else {
			current.velocity = (current.velocity * g) * g;
		}
		return;
	}

	float drop = 0.0f;
	if (current.movementType == PMT_SPECTATOR) {
		drop += speed * PM_FLYFRICTION * frameTime;
	} else if (walking && waterLevel <= WATER_FEET) {
		// On slick ground or after a knockback nothing is taken off, so the player slides on.
		const bool slick = groundMaterial && (groundMaterial->surfaceFlags & SURF_SLICK);
		if (!slick && !(current.movementFlags & MOVEFLAG_TIME_KNOCKBACK)) {
			// Below the stop speed the ground brakes as if at it, which brings the player to a
			// halt instead of an ever slower creep. At speed 50 a 16 ms frame takes 100 x 6 x
			// 0.016 = 9.6, not 4.8.
			const float control = speed < PM_STOPSPEED ? PM_STOPSPEED : speed;
			drop += control * PM_FRICTION * frameTime;
		}
	} else if (waterLevel) {
		// The water level is a factor, so deeper water brakes harder.
		drop += speed * PM_WATERFRICTION * float(waterLevel) * frameTime;
	} else {
		drop += speed * PM_AIRFRICTION * frameTime;
	}

	float newspeed = speed - drop;
	if (newspeed < 0.0f) {
		newspeed = 0.0f;
	}
	// Scaling the whole vector keeps its direction; only the length changes.
	current.velocity *= newspeed / speed;
}

void kaPhysics_Player::WaterJumpMove() {
	SlideMove(true, true, false, false);
	// the unit gravity direction, not the gravity vector
	current.velocity += gravityNormal * frameTime;
	if (current.velocity * gravityNormal > 0.0f) {
		// falling again: the jump is over
		current.movementFlags &= ~MOVEFLAG_ALL_TIMES;
		current.movementTime = 0;
	}
}

// Friction comes before the acceleration, so the speed gained in this frame is not braked at once.
// No gravity acts in the slide; sinking comes from the wish below.
void kaPhysics_Player::WaterMove() {
	const kaVec3 &g = gravityNormal;
	if (CheckWaterJump()) {
		WaterJumpMove();
		return;
	}
	Friction();
	const float scale = CmdScale(command);
	// no input sinks
	kaVec3 wishdir = scale ? WishVelocity(scale, true) : g * PM_SINK_SPEED;
	float wishspeed = wishdir.Normalize();
	if (wishspeed > playerSpeed * PM_SWIMSCALE) {
		wishspeed = playerSpeed * PM_SWIMSCALE;
	}
	Accelerate(wishdir, wishspeed, PM_WATERACCELERATE);

	// slopes are climbed easily under water
	if (groundPlane && current.velocity * groundTrace.contact.normal < 0.0f) {
		// Clipping alone would cost speed on a rising floor. The length is taken before it and
		// given back after it, so the swimmer only turns along the slope.
		const float vel = current.velocity.Length();
		ClipToPlane(current.velocity, groundTrace.contact.normal);
		current.velocity.Normalize();
		current.velocity *= vel;
	}
	SlideMove(false, true, false, false);
}

// The scale from CmdScale must go with the raw command values, which run far above one. Up is
// against gravity, hence the minus.
kaVec3 kaPhysics_Player::WishVelocity(float scale, bool withUp) const {
	kaVec3 wishvel = scale * (viewForward * command.forwardmove + viewRight * command.rightmove);
	if (withUp) {
		wishvel -= scale * gravityNormal * command.upmove;
	}
	return wishvel;
}

void kaPhysics_Player::FlyMove() {
	Friction();
	kaVec3 wishdir = WishVelocity(CmdScale(command), true);
	const float wishspeed = wishdir.Normalize();
	Accelerate(wishdir, wishspeed, PM_FLYACCELERATE);
	SlideMove(false, false, false, false);
}

void kaPhysics_Player::AirMove() {
	const kaVec3 &g = gravityNormal;
	Friction();
	const float scale = CmdScale(command);

	// The view vectors themselves are changed here, which holds because MovePlayer builds them
	// anew for the next move. Looking up or down must not weaken the sideways push, so they are
	// normalized after flattening.
	Flatten(viewForward, g);
	Flatten(viewRight, g);
	viewForward.Normalize();
	viewRight.Normalize();

	kaVec3 wishvel = viewForward * command.forwardmove + viewRight * command.rightmove;
	Flatten(wishvel, g);
	kaVec3 wishdir = wishvel;
	float wishspeed = wishdir.Normalize();
	wishspeed *= scale;
	Accelerate(wishdir, wishspeed, PM_AIRACCELERATE);

	// a steep ground under the player: slide along it
	if (groundPlane) {
		// Walking is false here, so a ground plane is one that CheckGround found too steep. After
		// a jump CheckJump has cleared it, and the upward speed is not clipped away.
		ClipToPlane(current.velocity, groundTrace.contact.normal);
	}
	SlideMove(true, false, false, false);
}

void kaPhysics_Player::WalkMove() {
	const kaVec3 &g = gravityNormal;
	const kaVec3 &groundNormal = groundTrace.contact.normal;

	if (waterLevel > WATER_WAIST && viewForward * groundNormal > 0.0f) {
		// swimming up out of a pool floor
		WaterMove();
		return;
	}
	// A jump that starts ends the walk at once: the same frame runs as an air or water move,
	// without ground friction.
	if (CheckJump()) {
		if (waterLevel > WATER_FEET) {
			WaterMove();
		} else {
			AirMove();
		}
		return;
	}

	Friction();
	const float scale = CmdScale(command);

	Flatten(viewForward, g);
	Flatten(viewRight, g);
	// The directions are laid into the slope, so that forward runs up or down along the ground
	// instead of into it.
	ClipToPlane(viewForward, groundNormal);
	ClipToPlane(viewRight, groundNormal);
	viewForward.Normalize();
	viewRight.Normalize();

	const kaVec3 wishvel = viewForward * command.forwardmove + viewRight * command.rightmove;
	kaVec3 wishdir = wishvel;
	float wishspeed = wishdir.Normalize();
	wishspeed *= scale;

	if (waterLevel) {
		// Level 1 leaves 0.83 of the player speed, level 2 0.67 and level 3 0.5.
		const float waterScale = 1.0f - (1.0f - PM_SWIMSCALE) * float(waterLevel) / 3.0f;
		if (wishspeed > playerSpeed * waterScale) {
			wishspeed = playerSpeed * waterScale;
		}
	}

	const bool slick = groundMaterial && (groundMaterial->surfaceFlags & SURF_SLICK);
	if (slick || (current.movementFlags & MOVEFLAG_TIME_KNOCKBACK)) {
		Accelerate(wishdir, wishspeed, PM_AIRACCELERATE);
		// Gravity is added so that the clipping below turns it into a pull down the slope. On firm
		// ground it is left out, and the player can stand on a slope without creeping.
		current.velocity += gravityVector * frameTime;
	} else {
		Accelerate(wishdir, wishspeed, PM_ACCELERATE);
	}

	// the speed holds over slopes
	const kaVec3 oldVelocity = current.velocity;
	ClipToPlane(current.velocity, groundNormal);
	// The lengths are squared, hence the root of their ratio. A run of 200 that the slope cuts to
	// 180 is scaled by 200 / 180 back to 200. If the clip turned the velocity around, or either
	// speed is tiny, it stays as it is.
	if (current.velocity * oldVelocity > 0.0f) {
		const float newVel = current.velocity.LengthSqr();
		const float oldVel = oldVelocity.LengthSqr();
		if (newVel > 1.0f && oldVel > 1.0f) {
			current.velocity *= kaMath::Sqrt(oldVel / newVel);
		}
	}

	kaVec3 flat = current.velocity;
	Flatten(flat, g);
	// A player who stands still skips the slide, and with it the stepping and pushing.
	if (flat.x == 0.0f && flat.y == 0.0f && flat.z == 0.0f) {
		return;
	}
	gameCore->GetPush().InitSavingPushedEntityPositions();
	SlideMove(false, true, true, true);
}

void kaPhysics_Player::DeadMove() {
	if (!walking) {
		return;
	}
	float forward = current.velocity.Length();
	// Taken once per call, whatever the frame time: a speed of 50 goes to 30, 10 and then zero.
	forward -= 20.0f;
	if (forward <= 0.0f) {
		current.velocity.Zero();
	} else {
		current.velocity.Normalize();
		current.velocity *= forward;
	}
}

void kaPhysics_Player::NoclipMove() {
	const float speed = current.velocity.Length();
	if (speed < 20.0f) {
		current.velocity.Zero();
	} else {
		// the slowdown is the control speed's share: below the stop speed the
		// flight slows by the same share as at it
		const float stopspeed = playerSpeed * 0.3f;
		const float control = speed < stopspeed ? stopspeed : speed;
		const float drop = control * PM_NOCLIPFRICTION * frameTime;
		float newspeed = control - drop;
		if (newspeed < 0.0f) {
			newspeed = 0.0f;
		}
		// Dividing by control makes the factor 1 - 12 x frameTime at both slow and fast flight:
		// about 0.81 for 16 ms, and zero from 84 ms up.
		current.velocity *= newspeed / control;
	}

	const float scale = CmdScale(command);
	kaVec3 wishdir = WishVelocity(scale, true);
	// the wish speed carries the scale twice in this mode: full input at speed
	// 200 wishes for 200 x 200 / 127, about 315 units a second
	const float wishspeed = wishdir.Normalize() * scale;
	Accelerate(wishdir, wishspeed, PM_ACCELERATE);

	// The origin is moved without a trace, which is what lets the player through walls.
	current.origin += frameTime * current.velocity;
}

// The up command gives no direction here. The view direction is not flattened, so the spectator
// rises by looking up and moving forward, and SlideMove still stops it at walls.
void kaPhysics_Player::SpectatorMove() {
	Friction();
	kaVec3 wishdir = WishVelocity(CmdScale(command), false);
	const float wishspeed = wishdir.Normalize();
	Accelerate(wishdir, wishspeed, PM_FLYACCELERATE);
	SlideMove(false, false, false, false);
}

void kaPhysics_Player::LadderMove() {
	const kaVec3 &g = gravityNormal;

	// stick to the ladder and keep the vertical part
	current.velocity = (current.velocity * g) * g - PM_LADDERSPEED * ladderNormal;

	// looking up climbs, looking level or down descends
	float upscale = (-g * viewForward + 0.5f) * 2.5f;
	// A level view gives 0.5 x 2.5 = 1.25, cut to 1, and climbs at full rate. The sign turns where
	// the view points 30 degrees down, and from about 64 degrees down the descent is full.
	if (upscale > 1.0f) {
		upscale = 1.0f;
	} else if (upscale < -1.0f) {
		upscale = -1.0f;
	}

	const float scale = CmdScale(command);
	kaVec3 wishvel = -0.9f * g * upscale * scale * float(command.forwardmove);

	if (command.rightmove) {
		kaVec3 right = viewRight;
		Flatten(right, g);
		// Takes out the part into or away from the ladder, so that sideways input slides along its
		// face.
		right -= (right * ladderNormal) * ladderNormal;
		right.Normalize();
		if (ladderNormal * viewForward > 0.0f) {
			// looking away from the ladder
			right = -right;
		}
		wishvel += 2.0f * right * scale * float(command.rightmove);
	}
	if (command.upmove) {
		wishvel += -0.5f * g * scale * float(command.upmove);
	}

	Friction();
	kaVec3 wishdir = wishvel;
	const float wishspeed = wishdir.Normalize();
	Accelerate(wishdir, wishspeed, PM_ACCELERATE);

	// at most the ladder speed up or down
	const float upspeed = -g * current.velocity;
	// The product is signed upwards. At 130 up, gravity's direction times 30 is added and 100
	// remains; at 130 down the added amount is negative and slows the fall the same way.
	if (upspeed < -PM_LADDERSPEED) {
		current.velocity += g * (upspeed + PM_LADDERSPEED);
	} else if (upspeed > PM_LADDERSPEED) {
		current.velocity += g * (upspeed - PM_LADDERSPEED);
	}

	// without a vertical wish the vertical speed decays to zero
	if ((wishvel * g) == 0.0f) {
		// The speed is moved towards zero by one frame of gravity from either side. When that
		// overshoots, the sign changes and the vertical part is cleared, so the player hangs still
		// instead of swinging around zero.
		if (current.velocity * g >= 0.0f) {
			current.velocity -= gravityVector * frameTime;
			if (current.velocity * g < 0.0f) {
				Flatten(current.velocity, g);
			}
		} else {
			current.velocity += gravityVector * frameTime;
			if (current.velocity * g > 0.0f) {
				Flatten(current.velocity, g);
			}
		}
	}

	// Stepping is allowed only while moving forward, which takes the player over the edge at the
	// top of the ladder.
	SlideMove(false, command.forwardmove > 0, false, false);
}

void kaPhysics_Player::CorrectAllSolid(trace_t &trace, int contents) {
	Debug("allsolid");
	// Contacts that were found stay as they are. Only when there were none is a contact with the
	// world made up, with fraction zero, so that CheckGround goes on as if there were a floor.
	if (trace.fraction >= 1.0f) {
		memset(&trace, 0, sizeof(trace));
		trace.endPos = current.origin;
		trace.endAxis = clipModelAxis;
		trace.fraction = 0.0f;
		trace.contact.type = CONTACT_TRM_VERTEX;
		trace.contact.point = current.origin;
		trace.contact.normal.Set(0.0f, 0.0f, 1.0f);
		// The plane distance is normal times point, which for this normal is just the height of
		// the origin.
		trace.contact.dist = current.origin.z;
		trace.contact.contents = contents;
		trace.contact.material = nullptr;
		trace.contact.entityNum = ENTITYNUM_WORLD;
		trace.contact.id = 0;
	}
}

void kaPhysics_Player::CheckGround() {
	const kaVec3 &g = gravityNormal;
	// Must be read before EvaluateContacts renews the contacts; it tells a landing from standing
	// on.
	const bool hadGroundContacts = HasGroundContacts();

	clipModel->SetPosition(current.origin, clipModel->GetAxis());
	EvaluateContacts();

	groundTrace.endPos = current.origin;
	groundTrace.endAxis = clipModel->GetAxis();
	if (contacts.Num()) {
		groundTrace.fraction = 0.0f;
		groundTrace.contact = contacts[0];
		// The sum of the normals decides the slope. Two steep walls of a groove, with normals
		// (0.87, 0, 0.5) and (-0.87, 0, 0.5), add up to straight up, so the player stands between
		// them. The other contact data is that of the first contact.
		for (int i = 1; i < contacts.Num(); i++) {
			groundTrace.contact.normal += contacts[i].normal;
		}
		groundTrace.contact.normal.Normalize();
	} else {
		groundTrace.fraction = 1.0f;
	}

	const int contents = gameCore->GetClip().Contents(current.origin, clipModel, clipModel->GetAxis(), -1, self);
	if (contents & CONTENTS_SOLID) {
		// stuck: count as standing on the world
		CorrectAllSolid(groundTrace, contents);
	}

	if (groundTrace.fraction == 1.0f) {
		groundPlane = false;
		walking = false;
		groundEntityPtr = 0;
		return;
	}

	groundMaterial = groundTrace.contact.material;
	groundEntityPtr = SpawnId(EntityInSlot(groundTrace.contact.entityNum));

	// Without this the check after a jump's first move could still find the floor close by and put
	// the player back to walking.
	if (current.velocity * -g > 0.0f && current.velocity * groundTrace.contact.normal > PM_KICKOFF_SPEED) {
		// moving up and away from the surface
		Debug("kickoff");
		groundPlane = false;
		walking = false;
		return;
	}

	if (groundTrace.contact.normal * -g < MIN_WALK_NORMAL) {
		Debug("steep");
		// never slide down faster than this
		if (current.velocity * g > 150.0f) {
			// Only the excess is removed: 180 along gravity loses 30, and the sideways part stays.
			current.velocity -= (current.velocity * g - 150.0f) * g;
		}
		// A ground plane without walking sends MovePlayer to AirMove, which slides along the
		// slope.
		groundPlane = true;
		walking = false;
		return;
	}

	groundPlane = true;
	walking = true;

	if (current.movementFlags & MOVEFLAG_TIME_WATERJUMP) {
		// landing ends a water jump
		current.movementFlags &= ~(MOVEFLAG_TIME_WATERJUMP | MOVEFLAG_TIME_LAND);
		current.movementTime = 0;
	}

	// The speed is signed upwards, so this means falling faster than 200. The timer set here holds
	// off ladders, water jumps and knockbacks for a quarter of a second.
	if (!hadGroundContacts && current.velocity * -g < -200.0f) {
		// a hard landing
		current.movementFlags |= MOVEFLAG_TIME_LAND;
		current.movementTime = PM_LAND_TIME;
	}

	gameCore->Collide(self, groundTrace, current.velocity);

	kaEntity *ground = GetGroundEntity();
	if (ground) {
		impactInfo_s info;
		gameCore->GetImpactInfo(ground, self, groundTrace.contact.id, groundTrace.contact.point, &info);
		// Zero stands for something that cannot be moved and would divide by zero. Otherwise the
		// impulse is a tenth of the player's velocity times the ground's mass: with inverse mass
		// 0.02 and speed 100 it is 100 / 0.2 = 500.
		if (info.invMass != 0.0f) {
			gameCore->ApplyImpulse(ground, self, groundTrace.contact.id, groundTrace.contact.point,
				current.velocity / (info.invMass * 10.0f));
		}
	}
}

void kaPhysics_Player::CheckDuck() {
	const kaVec3 &g = gravityNormal;
	float maxZ;
	if (current.movementType == PMT_DEAD) {
		maxZ = pm_deadheight.GetFloat();
	} else {
		// On a ladder the down command means climbing down, so it does not duck. CheckLadder has
		// to run before this for onLadder to be current.
		if (command.upmove < 0 && !onLadder) {
			current.movementFlags |= MOVEFLAG_DUCKED;
		} else if (current.movementFlags & MOVEFLAG_DUCKED) {
			// try to stand up
			trace_t trace;
			const kaVec3 end = current.origin - (pm_normalheight.GetFloat() - pm_crouchheight.GetFloat()) * g;
			// The ducked shape is traced upwards by the height it would gain. If anything is in
			// the way the player stays ducked and tries again in the next move.
			Trace(trace, current.origin, end);
			if (trace.fraction >= 1.0f) {
				current.movementFlags &= ~MOVEFLAG_DUCKED;
			}
		}
		if (current.movementFlags & MOVEFLAG_DUCKED) {
			// MovePlayer sets the walking speed at the start of a move, so standing up needs no
			// reset here.
			playerSpeed = crouchSpeed;
			maxZ = pm_crouchheight.GetFloat();
		} else {
			maxZ = pm_normalheight.GetFloat();
		}
	}

	// The shape is rebuilt only when the height changes; the lower bounds and the sides are kept.
	if (clipModel->GetBounds()[1][2] != maxZ) {
		kaBounds bounds = clipModel->GetBounds();
		bounds[1][2] = maxZ;
		kaTraceModel trm;
		if (pm_usecylinder.GetBool()) {
			trm.SetupCylinder(bounds, 8);
		} else {
			trm.SetupBox(bounds);
		}
		clipModel->LoadModel(trm);
	}
}

void kaPhysics_Player::CheckLadder() {
	const kaVec3 &g = gravityNormal;
	// A running timer keeps the ladder from catching a player who is in a water jump, was just
	// knocked back or has just landed hard.
	if (current.movementTime) {
		return;
	}
	if (walking && command.forwardmove <= 0) {
		return;
	}

	kaVec3 forward = viewForward;
	Flatten(forward, g);
	// Looking straight up or down leaves no horizontal direction to search in.
	if (forward.Normalize() == 0.0f) {
		return;
	}
	// From the floor the ladder must be touched, so walking past one does not grab it; in the air
	// it is caught from 48 units away.
	const float tracedist = walking ? 1.0f : 48.0f;

	trace_t trace;
	Trace(trace, current.origin, current.origin + tracedist * forward);
	if (trace.fraction >= 1.0f || !trace.contact.material ||
		!(trace.contact.material->surfaceFlags & SURF_LADDER)) {
		return;
	}

	// the ladder must reach up to the height of a step
	trace_t upTrace;
	// The second trace runs at three quarters of the step height, or lower under a ceiling. A low
	// edge with a ladder surface fails there and is left to the step code.
	Trace(upTrace, current.origin, current.origin - 0.75f * maxStepHeight * g);
	Trace(trace, upTrace.endPos, upTrace.endPos + tracedist * forward);
	if (trace.fraction < 1.0f && trace.contact.material && (trace.contact.material->surfaceFlags & SURF_LADDER)) {
		onLadder = true;
		ladderNormal = trace.contact.normal;
	}
}

bool kaPhysics_Player::CheckJump() {
	if (command.upmove < PM_JUMP_THRESHOLD) {
		return false;
	}
	// The held flag is cleared by MovePlayer once the command drops below the threshold, so
	// keeping the key down gives one jump and not a row of them.
	if (current.movementFlags & (MOVEFLAG_JUMP_HELD | MOVEFLAG_DUCKED)) {
		return false;
	}
	// CmdScale, AirMove and SlideMove read these in the same frame and must already see the player
	// in the air.
	groundPlane = false;
	walking = false;
	current.movementFlags |= MOVEFLAG_JUMPED | MOVEFLAG_JUMP_HELD;

	// The speed that just reaches a height h under gravity g is the root of 2 x h x g. Height 50
	// with gravity 1000 gives the root of 100000, about 316. Normalize returns the length and
	// leaves the direction, which is then scaled by the root.
	kaVec3 addVelocity = 2.0f * maxJumpHeight * -gravityVector;
	addVelocity *= kaMath::Sqrt(addVelocity.Normalize());
	current.velocity += addVelocity;
	return true;
}

bool kaPhysics_Player::CheckWaterJump() {
	const kaVec3 &g = gravityNormal;
	if (current.movementTime) {
		return false;
	}
	// Only at the waist: with the head under water the player is too deep, and at the feet simply
	// walks.
	if (waterLevel != WATER_WAIST) {
		return false;
	}

	kaVec3 flatforward = viewForward;
	Flatten(flatforward, g);
	flatforward.Normalize();

	kaVec3 spot = current.origin + 30.0f * flatforward;
	spot -= 4.0f * g;
	// The edge of the pool must be solid 30 units ahead and 4 up, and 16 units above that there
	// must be nothing at all, not even water, or there is no bank to land on.
	if (!(PointContents(spot) & CONTENTS_SOLID)) {
		return false;
	}
	spot -= 16.0f * g;
	if (PointContents(spot)) {
		return false;
	}

	// The velocity is replaced and not added to, so the leap is much the same however the player
	// was swimming.
	current.velocity = 200.0f * viewForward - 350.0f * g;
	current.movementFlags |= MOVEFLAG_TIME_WATERJUMP;
	// This is the longest the leap can last; falling again or reaching walkable ground ends it
	// earlier.
	current.movementTime = PM_WATERJUMP_TIME;
	return true;
}

// Probes three points from the bottom up and stops at the first dry one. Up is against gravity, so
// taking a multiple of g from the origin raises the point.
void kaPhysics_Player::SetWaterLevel() {
	const kaVec3 &g = gravityNormal;
	waterLevel = WATER_NONE;
	waterType = 0;

	const kaBounds &bounds = clipModel->GetBounds();

	// feet
	kaVec3 point = current.origin - (bounds[0][2] + 1.0f) * g;
	int contents = PointContents(point);
	if (!(contents & CONTENTS_WATER)) {
		return;
	}
	waterType = contents;
	waterLevel = WATER_FEET;

	// waist
	point = current.origin - (bounds[1][2] - bounds[0][2]) * 0.5f * g;
	// Half the height of the present shape, so a ducked player is in deep water sooner: 37 units
	// for a height of 74, 19 for one of 38.
	if (!(PointContents(point) & CONTENTS_WATER)) {
		return;
	}
	waterLevel = WATER_WAIST;

	// head
	point = current.origin - (bounds[1][2] - 1.0f) * g;
	if (PointContents(point) & CONTENTS_WATER) {
		waterLevel = WATER_HEAD;
	}
}

// One timer serves the landing, water jump and knockback flags together, so its end clears them
// all. It holds the time left and not a game time.
void kaPhysics_Player::DropTimers() {
	if (!current.movementTime) {
		return;
	}
	if (frameMsec >= current.movementTime) {
		current.movementFlags &= ~MOVEFLAG_ALL_TIMES;
		current.movementTime = 0;
	} else {
		current.movementTime -= frameMsec;
	}
}

// Runs one step of the player: reset what the last move found, go into the pusher's frame, look at
// the surroundings, choose a kind of move, then look again. The flags and vectors set here are
// what the move methods work with, so they are not meant to be called outside this order.
void kaPhysics_Player::MovePlayer(int msec) {
	frameMsec = msec;
	frameTime = float(frameMsec) * 0.001f;

	walking = false;
	groundPlane = false;
	onLadder = false;
	current.stepUp = 0.0f;
	c_pmove++;

	current.movementFlags &= ~(MOVEFLAG_JUMPED | MOVEFLAG_STEPPED_UP | MOVEFLAG_STEPPED_DOWN);
	if (command.upmove < PM_JUMP_THRESHOLD) {
		// the jump is released
		current.movementFlags &= ~MOVEFLAG_JUMP_HELD;
	}

	// CheckDuck may lower this later in the move.
	playerSpeed = walkSpeed;

	if (current.movementType == PMT_FREEZE) {
		return;
	}

	// the move runs in the frame of whatever pushed the player
	current.velocity -= current.pushVelocity;

	viewAngles.ToVectors(&viewForward, nullptr, nullptr);
	// The view angles are relative to the player's own axis, which turns them into world
	// directions here.
	viewForward *= clipModelAxis;
	viewRight = gravityNormal.Cross(viewForward);
	viewRight.Normalize();

	if (current.movementType == PMT_DEAD) {
		command.forwardmove = 0;
		command.rightmove = 0;
		command.upmove = 0;
	} else if (current.movementType == PMT_NOCLIP) {
		NoclipMove();
		DropTimers();
		return;
	} else if (current.movementType == PMT_SPECTATOR) {
		SpectatorMove();
		DropTimers();
		return;
	}

	// The order matters: the ladder check needs to know whether the player walks, and the duck
	// check whether it is on a ladder. The timers drop after these checks, so a timer that ends in
	// this frame still holds the ladder off once more.
	SetWaterLevel();
	CheckGround();
	CheckLadder();
	CheckDuck();
	DropTimers();

	// The first case that fits wins. A ladder goes before water, and a water jump before swimming,
	// or the leap would turn back into a swim while still in the pool.
	if (current.movementType == PMT_DEAD) {
		DeadMove();
	} else if (onLadder) {
		LadderMove();
	} else if (current.movementFlags & MOVEFLAG_TIME_WATERJUMP) {
		WaterJumpMove();
	} else if (waterLevel >= WATER_WAIST) {
		WaterMove();
	} else if (walking) {
		WalkMove();
	} else {
		AirMove();
	}

	// The player has moved, so water and ground are found again for those who ask between two
	// moves.
	SetWaterLevel();
	CheckGround();

	// Back to world velocity. The push counts for one move, so a pusher has to report it again
	// through SetPushed.
	current.velocity += current.pushVelocity;
	current.pushVelocity.Zero();
}

void kaPhysics_Player::SetPlayerInput(const usercmd_t &cmd, const kaAngles &newViewAngles) {
	command = cmd;
	viewAngles = newViewAngles;
}

void kaPhysics_Player::SetSpeed(float newWalkSpeed, float newCrouchSpeed) {
	walkSpeed = newWalkSpeed;
	crouchSpeed = newCrouchSpeed;
}

void kaPhysics_Player::SetKnockBack(int knockBackTime) {
	// A second hit does not lengthen a running knockback, nor does it cut short a water jump or
	// landing time.
	if (current.movementTime) {
		return;
	}
	current.movementFlags |= MOVEFLAG_TIME_KNOCKBACK;
	current.movementTime = knockBackTime;
}

// Up to a mass of 20 the player is not slowed; 495 leaves half the speed and 970 or more none.
float kaPhysics_Player::PushedMassScale(float totalMass) {
	// past 970 the factor would turn negative and send the player back
	float excess = totalMass - 20.0f;
	if (excess < 0.0f) {
		excess = 0.0f;
	} else if (excess > 950.0f) {
		excess = 950.0f;
	}
	return 1.0f - excess / 950.0f;
}

bool kaPhysics_Player::Evaluate(int timeStepMSec, int) {
	const kaVec3 oldOrigin = current.origin;
	waterLevel = WATER_NONE;
	waterType = 0;
	clipModel->Unlink();

	if (masterEntity) {
		kaVec3 masterOrigin;
		kaMat3 masterAxis;
		gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
		// While bound the player makes no move of its own: the position follows from the master,
		// and the velocity is worked out from the distance covered, so that it is right when the
		// player is let go.
		current.origin = masterOrigin + current.localOrigin * masterAxis;
		Link(current.origin, clipModel->GetAxis());
		// a step of no time leaves the velocity as it was
		if (timeStepMSec > 0) {
			current.velocity = (current.origin - oldOrigin) / (float(timeStepMSec) * 0.001f);
		}
		UpdateMasterYaw(masterAxis);
		return true;
	}

	// Works on the contacts of the last move, so it must come before MovePlayer finds new ones.
	ActivateContactEntities();
	MovePlayer(timeStepMSec);
	Link(current.origin, clipModel->GetAxis());
	if (IsOutsideWorld()) {
		gameCore->Warning("clip model outside world bounds for entity '%s' at (%s)", gameCore->GetEntityName(self),
			current.origin.ToString(0));
	}
	return true;
}

// Nothing to do: the state holds no time stamp, and GetTime answers with the game's time.
void kaPhysics_Player::UpdateTime(int) {}

int kaPhysics_Player::GetTime() const {
	return gameCore->GetTime();
}

void kaPhysics_Player::GetImpactInfo(const int, const kaVec3 &, impactInfo_s *info) const {
	info->invMass = inverseMass;
	// A zero inverse inertia means a hit cannot make the player spin; in the same way ApplyImpulse
	// ignores the point of the hit.
	info->invInertiaTensor.Zero();
	info->position.Zero();
	info->velocity = current.velocity;
}

void kaPhysics_Player::ApplyImpulse(const int, const kaVec3 &, const kaVec3 &impulse) {
	if (current.movementType != PMT_NOCLIP) {
		current.velocity += impulse * inverseMass;
	}
}

bool kaPhysics_Player::IsAtRest() const {
	return false;
}

// Fits IsAtRest: the player is evaluated as moving even when it stands still, so there is no start
// of rest to give.
int kaPhysics_Player::GetRestStartTime() const {
	return -1;
}

void kaPhysics_Player::SaveState() {
	saved = current;
}

void kaPhysics_Player::RestoreState() {
	current = saved;
	Link(current.origin, clipModel->GetAxis());
	// The contacts belong to the position just given up and have to be found again.
	EvaluateContacts();
}

void kaPhysics_Player::SetOrigin(const kaVec3 &newOrigin, int) {
	// The new origin is taken as relative to the master while bound; the world position is derived
	// from it.
	current.localOrigin = newOrigin;
	current.origin = WorldOfLocal(newOrigin);
	Link(current.origin, clipModel->GetAxis());
}

void kaPhysics_Player::SetAxis(const kaMat3 &newAxis, int) {
	Link(clipModel->GetOrigin(), newAxis);
}

void kaPhysics_Player::Translate(const kaVec3 &translation, int) {
	current.localOrigin += translation;
	current.origin += translation;
	Link(current.origin, clipModel->GetAxis());
}

void kaPhysics_Player::Rotate(const kaRotation &rotation, int) {
	current.origin *= rotation;
	// The rotation acts on the world position, so the local one has to be worked out from the
	// result.
	current.localOrigin = LocalOfWorld(current.origin);
	Link(current.origin, clipModel->GetAxis() * rotation.ToMat3());
}

void kaPhysics_Player::SetLinearVelocity(const kaVec3 &newLinearVelocity, int) {
	current.velocity = newLinearVelocity;
}

const kaVec3 &kaPhysics_Player::GetLinearVelocity(int) const {
	return current.velocity;
}

// Turns the displacement since SaveState into a velocity, so the state must be saved before the
// push and deltaTime must not be zero. A push of 4 units in 16 ms gives 250 units a second.
// Several pushes before the next move add up.
void kaPhysics_Player::SetPushed(int deltaTime) {
	kaVec3 velocity = (current.origin - saved.origin) / (float(deltaTime) * kaMath::M_MS2SEC);
	// the player is not pulled down by what pushed it
	const float d = velocity * gravityNormal;
	if (d > 0.0f) {
		velocity -= d * gravityNormal;
	}
	current.pushVelocity += velocity;
}

const kaVec3 &kaPhysics_Player::GetPushedLinearVelocity(const int) const {
	return current.pushVelocity;
}

void kaPhysics_Player::SetMaster(kaEntity *master, const bool) {
	if (master) {
		BindTo(master, current.origin, current.localOrigin);
	} else if (masterEntity) {
		// The position and velocity stay as the last evaluation left them, and the player moves on
		// from there.
		masterEntity = nullptr;
	}
}

void kaPhysics_Player::WriteToSnapshot(kaBitMsgDelta &msg) const {
	WriteMotion(msg, current.origin, current.velocity, current.localOrigin, current.pushVelocity);
	msg.WriteDelta(FloatBits(0.0f), FloatBits(current.stepUp), 32);
	// Three bits hold the types 0 to 7 and eight bits the flags. A new type or flag beyond that
	// needs more bits here and in ReadFromSnapshot, which must read the same widths in the same
	// order.
	msg.WriteBits(current.movementType, 3);
	msg.WriteBits(current.movementFlags, 8);
	msg.WriteDelta(0, current.movementTime, 32);
}

void kaPhysics_Player::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	ReadMotion(msg, current.origin, current.velocity, current.localOrigin, current.pushVelocity);
	current.stepUp = kaMath::BitsFloat(uint32_t(msg.ReadDelta(FloatBits(0.0f), 32)));
	current.movementType = msg.ReadBits(3);
	current.movementFlags = msg.ReadBits(8);
	current.movementTime = msg.ReadDelta(0, 32);
	// The origin was changed directly, so the clip model has to follow it.
	if (clipModel) {
		Link(current.origin, clipModel->GetAxis());
	}
}
