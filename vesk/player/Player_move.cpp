// The player's movement: the physics' movement type, contents and speed for
// the tic, the move itself, the eye height that follows crouching and
// death, the movement conditions of the script, the view bob and step-up
// smoothing, landings with their dip and fall damage, and touches.
#include <cmath>

#include "framework/ContentsFlags.h"
#include "framework/services/UserInterface.h"
#include "kalib/LangDict.h"
#include "renderer/material/Material.h"
#include "vesk/Game_local.h"
#include "vesk/af/AFEntity.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"

namespace {

// The mask for the dead and for spectators leaves out CONTENTS_BODY, so bodies do not stop them.
// The living collide with bodies as well as with solids and player clips.
const int MASK_DEAD_SOLID = CONTENTS_SOLID | CONTENTS_PLAYERCLIP;
const int MASK_PLAYER_SOLID = CONTENTS_SOLID | CONTENTS_PLAYERCLIP | CONTENTS_BODY;

// Any free channel of the player's emitter.
const int PLAYER_SOUND_CHANNEL = 0;

// How long a step up is smoothed out of the view, in ms.
const int STEPUP_TIME = 200;

// How far below the player a floor is looked for in the navigation.
const float AAS_FLOOR_DISTANCE = 64.0f;

}  // namespace

// ---------------------------------------------------------------- where the navigation finds the player

void kaPlayer::InitAASLocation() {
	kaVec3 floor;
	GetFloorPos(AAS_FLOOR_DISTANCE, floor);
	aasLocations.SetGranularity(1);
	// One entry for each navigation, in the order of gameLocal.GetAAS(i). SetAASLocation and
	// GetAASLocation count on this shared index.
	aasLocations.SetNum(gameLocal.NumAAS());
	for (int i = 0; i < aasLocations.Num(); i++) {
		aasLocations[i].areaNumber = gameLocal.WalkableAASArea(gameLocal.GetAAS(i), floor);
		aasLocations[i].position = floor;
	}
}

// Runs after each move. With no floor within reach below the player the last known places stay, so
// one in mid-air is still found where he last stood.
void kaPlayer::SetAASLocation() {
	kaVec3 floor;
	if (!GetFloorPos(AAS_FLOOR_DISTANCE, floor)) {
		return;
	}
	for (int i = 0; i < aasLocations.Num(); i++) {
		const int area = gameLocal.WalkableAASArea(gameLocal.GetAAS(i), floor);
		// Area 0 means no walkable area at this floor. Area and position are replaced together, so
		// the stored position always belongs to the stored area.
		if (area) {
			aasLocations[i].areaNumber = area;
			aasLocations[i].position = floor;
		}
	}
}

// Looks the navigation up by pointer and answers true if a walkable area is known for it. A null
// or unknown navigation gives area 0 and the player's plain origin, so pos is set even when the
// result is false.
bool kaPlayer::GetAASLocation(kaAAS *aas, kaVec3 &pos, int &areaNum) const {
	for (int i = 0; aas && i < aasLocations.Num(); i++) {
		if (gameLocal.GetAAS(i) == aas) {
			areaNum = aasLocations[i].areaNumber;
			pos = aasLocations[i].position;
			return areaNum != 0;
		}
	}
	areaNum = 0;
	pos = playerPhysics.GetOrigin();
	return false;
}

// ---------------------------------------------------------------- the move

void kaPlayer::PushOffMonster() {
	const kaEntity *ground = playerPhysics.GetGroundEntity();
	if (!gameLocal.IsMonster(ground)) {
		return;
	}
	kaVec3 velocity = playerPhysics.GetLinearVelocity();
	// Judged by horizontal speed squared: below 0.1, about 0.32 units a second, counts as
	// standing. The vertical speed is kept in that case.
	if (velocity.ToVec2().LengthSqr() < 0.1f) {
		// standing still on it: slide off away from its middle
		kaVec2 away = playerPhysics.GetOrigin().ToVec2() - ground->GetPhysics()->GetAbsBounds().GetCenter().ToVec2();
		away *= kaMath::InvSqrt(away.LengthSqr());
		velocity.x = away.x * pm_walkspeed.GetFloat();
		velocity.y = away.y * pm_walkspeed.GetFloat();
	} else {
		// Already moving: the speed grows by a tenth with each call while the monster is still the
		// ground, which soon carries the player off it.
		velocity *= 1.1f;
	}
	playerPhysics.SetLinearVelocity(velocity);
}

void kaPlayer::Move() {
	// Taken before RunPhysics changes them. CrashLand works the impact out of the old origin and
	// velocity, and BobCycle takes the push off the new velocity.
	const kaVec3 oldOrigin = playerPhysics.GetOrigin();
	const kaVec3 oldVelocity = playerPhysics.GetLinearVelocity();
	const kaVec3 pushVelocity = playerPhysics.GetPushedLinearVelocity();

	playerPhysics.SetMaxStepHeight(pm_stepsize.GetFloat());
	playerPhysics.SetMaxJumpHeight(pm_jumpheight.GetFloat());

	// The order is a ranking, and the first case that holds wins. A dead player in a cinematic,
	// for instance, keeps PMT_DEAD and is not frozen.
	if (noclip) {
		playerPhysics.SetContents(0);
		playerPhysics.SetMovementType(PMT_NOCLIP);
	} else if (spectating) {
		playerPhysics.SetContents(0);
		playerPhysics.SetMovementType(PMT_SPECTATOR);
	} else if (health <= 0) {
		playerPhysics.SetContents(CONTENTS_CORPSE | CONTENTS_MONSTERCLIP);
		playerPhysics.SetMovementType(PMT_DEAD);
	} else if (gameLocal.inCinematic || gameLocal.camera || privateCamera || influenceLevel == 2) {
		playerPhysics.SetContents(CONTENTS_BODY);
		playerPhysics.SetMovementType(PMT_FREEZE);
	} else if (mountedObject) {
		// Frozen like a player in a cinematic, but without contents, where the case above keeps
		// CONTENTS_BODY.
		playerPhysics.SetContents(0);
		playerPhysics.SetMovementType(PMT_FREEZE);
	} else {
		playerPhysics.SetContents(CONTENTS_BODY);
		playerPhysics.SetMovementType(PMT_NORMAL);
	}
	playerPhysics.SetClipMask(spectating || health <= 0 ? MASK_DEAD_SOLID : MASK_PLAYER_SOLID);

	playerPhysics.SetDebugLevel(g_debugMove.GetBool());
	playerPhysics.SetPlayerInput(usercmd, viewAngles);

	BecomeActive(TH_PHYSICS);
	RunPhysics();
	// Must follow the physics, so that the navigation gets the place reached in this tic.
	SetAASLocation();

	float newEyeOffset;
	if (spectating) {
		newEyeOffset = 0.0f;
	} else if (health <= 0) {
		newEyeOffset = pm_deadviewheight.GetFloat();
	} else if (playerPhysics.IsCrouching()) {
		newEyeOffset = pm_crouchviewheight.GetFloat();
	} else if (GetBindMaster() && GetBindMaster()->IsType(kaAFEntity_Vehicle::Type)) {
		// a vehicle's driver sits at the vehicle's eyes
		newEyeOffset = 0.0f;
	} else {
		newEyeOffset = pm_normalviewheight.GetFloat();
	}
	if (EyeHeight() != newEyeOffset) {
		if (spectating) {
			SetEyeHeight(newEyeOffset);
		} else {
			const float rate = pm_crouchrate.GetFloat();
			// Moves a fixed share of the way on each call, and a higher rate is slower. With a
			// rate of 0.75, going from 68 to 32 gives 32 * 0.25 + 68 * 0.75 = 59, then 52.25 on
			// the next call. Spectators take the new height at once.
			SetEyeHeight(newEyeOffset * (1.0f - rate) + EyeHeight() * rate);
		}
	}

	if (noclip || gameLocal.inCinematic || influenceLevel == 2) {
		AI_CROUCH = false;
		// The conditions are set by hand here instead of being read from the physics. Influence
		// level 2 counts as standing on the ground; plain noclip or a cinematic does not.
		AI_ONGROUND = influenceLevel == 2;
		AI_ONLADDER = false;
		AI_JUMP = false;
	} else {
		AI_CROUCH = playerPhysics.IsCrouching();
		AI_ONGROUND = playerPhysics.HasGroundContacts();
		AI_ONLADDER = playerPhysics.OnLadder();
		AI_JUMP = playerPhysics.HasJumped();
		// Uses the ground entity found by this tic's physics. The changed velocity takes effect in
		// the next move, though BobCycle below already sees it.
		PushOffMonster();
	}

	if (AI_JUMP) {
		LogAccel(kaVec3(0.0f, 0.0f, 200.0f));
	}
	if (AI_ONLADDER) {
		// A rung is 32 units high. Climbing from z 95 to 97 goes from rung 2 to rung 3 and sounds
		// a step; from 97 to 120 stays on rung 3 and is silent.
		const int oldRung = int(oldOrigin.z * (1.0f / 32.0f));
		const int newRung = int(playerPhysics.GetOrigin().z * (1.0f / 32.0f));
		if (oldRung != newRung) {
			StartSound("snd_stepladder", PLAYER_SOUND_CHANNEL, 0, false, nullptr);
		}
	}

	// The bob comes before the landing check, so a landing found in this tic starts to show in the
	// view with the next one.
	BobCycle(pushVelocity);
	CrashLand(oldOrigin, oldVelocity);
}

// Has to run before Move, as it hands the physics the speed for the tic. It also leaves
// runFraction behind, which BobCycle uses to blend the walking and running bob.
void kaPlayer::AdjustSpeed() {
	float speed;
	if (spectating) {
		speed = pm_spectatespeed.GetFloat();
		runFraction = 0.0f;
	} else if (noclip) {
		speed = pm_noclipspeed.GetFloat();
		runFraction = 0.0f;
	} else if (!playerPhysics.OnLadder() && (usercmd.buttons & BUTTON_RUN) &&
		(usercmd.forwardmove || usercmd.rightmove) && usercmd.upmove >= 0) {
		// adrenaline keeps the stamina
		if (!gameLocal.isMultiplayer && !playerPhysics.IsCrouching() && !PowerUpActive(ADRENALINE)) {
			// Stamina is counted in seconds of running: a tic of 16 ms costs 0.016. Multiplayer,
			// crouching and adrenaline cost nothing.
			stamina -= float(gameLocal.msec) * 0.001f;
		}
		if (stamina < 0.0f) {
			stamina = 0.0f;
		}
		const float threshold = pm_staminathreshold.GetFloat();
		// A pm_stamina of zero turns tiring off, and running is then at full speed whatever
		// stamina holds.
		if (!pm_stamina.GetFloat() || stamina > threshold) {
			runFraction = 1.0f;
		} else if (threshold > 0.0001f) {
			// Below the threshold the run fades into a walk. With a threshold of 40 and 10 left
			// the fraction is 0.25, so a run of 220 and a walk of 140 give 55 + 105 = 160.
			runFraction = stamina / threshold;
		} else {
			runFraction = 0.0f;
		}
		speed = runFraction * pm_runspeed.GetFloat() + pm_walkspeed.GetFloat() * (1.0f - runFraction);
	} else {
		// Also reached with the run button held, if the player stands still, moves down or is on a
		// ladder; stamina comes back in all these cases.
		float rate = pm_staminarate.GetFloat();
		// standing still regains stamina faster
		if (!usercmd.forwardmove && !usercmd.rightmove && (!playerPhysics.OnLadder() || !usercmd.upmove)) {
			rate *= 1.25f;
		}
		stamina += rate * float(gameLocal.msec) * 0.001f;
		if (stamina > pm_stamina.GetFloat()) {
			stamina = pm_stamina.GetFloat();
		}
		speed = pm_walkspeed.GetFloat();
		runFraction = 0.0f;
	}
	speed *= PowerUpModifier(0);
	if (influenceLevel == 3) {
		speed *= 0.33f;
	}
	// The crouching speed goes in as it is: neither the power-up nor the influence factor above
	// touches it.
	playerPhysics.SetSpeed(speed, pm_crouchspeed.GetFloat());
}

void kaPlayer::CrashLand(const kaVec3 &oldOrigin, const kaVec3 &oldVelocity) {
	// Cleared on each call, before any return, so a landing condition lasts for one move and the
	// script sees it once.
	AI_SOFTLANDING = false;
	AI_HARDLANDING = false;

	if (!playerPhysics.HasGroundContacts()) {
		return;
	}
	const kaVec3 &gravityNormal = playerPhysics.GetGravityNormal();
	// not falling, or the head under water
	if (oldVelocity * -gravityNormal >= 0.0f || playerPhysics.GetWaterLevel() >= WATER_HEAD) {
		return;
	}

	bool noDamage = false;
	for (int i = 0; i < playerPhysics.GetNumContacts(); i++) {
		const contactInfo_t &contact = playerPhysics.GetContact(i);
		if (contact.material && (contact.material->surfaceFlags & SURF_NODAMAGE)) {
			// The surface withholds the damage alone. The landing conditions and the dip below
			// still follow from the speed.
			noDamage = true;
			StartSound("snd_land_hard", PLAYER_SOUND_CHANNEL, 0, false, nullptr);
			break;
		}
	}

	// the speed at the moment of touching, from the state before the move
	const kaVec3 origin = playerPhysics.GetOrigin();
	// Heights and speeds are measured against gravity, so falling makes both dist and vel
	// negative. The time t solves dist = vel * t + acc / 2 * t * t for the fall from the old
	// origin to the new one.
	const float dist = (origin - oldOrigin) * -gravityNormal;
	const float vel = oldVelocity * -gravityNormal;
	const float acc = -playerPhysics.GetGravity().Length();
	const float a = acc / 2.0f;
	const float b = vel;
	const float c = -dist;
	const float den = b * b - 4.0f * a * c;
	// No solution: the move ended higher than the old velocity could have carried the player, so
	// there is no impact speed to judge.
	if (den < 0.0f) {
		return;
	}
	const float t = (-b - sqrtf(den)) / (2.0f * a);
	const float speed = vel + t * acc;
	// The square makes hard falls count far more. With vel -600, gravity 1000 and dist -8, den is
	// 360000 + 16000 = 376000, speed is about -613 and delta 37.6, which lands in the
	// damage_softfall case.
	float delta = speed * speed * 0.0001f;

	// Head-deep water has returned above, so waist and feet remain. The 37.6 of a dry fall becomes
	// 9.4 at the waist: a dip, but no damage.
	if (playerPhysics.GetWaterLevel() == WATER_WAIST) {
		delta *= 0.25f;
	} else if (playerPhysics.GetWaterLevel() == WATER_FEET) {
		delta *= 0.5f;
	}
	if (delta < 1.0f) {
		return;
	}

	const float fatal = gameLocal.isMultiplayer ? 75.0f : 65.0f;
	const float hard = gameLocal.isMultiplayer ? 50.0f : 45.0f;
	const char *damageDef = nullptr;
	// Tested from the worst down, each bound exclusive: a delta of exactly 30 is still a soft
	// landing. A delta of 70 is fatal in single player and a hard fall in multiplayer.
	if (delta > fatal) {
		AI_HARDLANDING = true;
		landingDip = -32;
		damageDef = "damage_fatalfall";
	} else if (delta > hard) {
		AI_HARDLANDING = true;
		landingDip = -24;
		damageDef = "damage_hardfall";
	} else if (delta > 30.0f) {
		AI_HARDLANDING = true;
		landingDip = -16;
		damageDef = "damage_softfall";
	} else if (delta > 7.0f) {
		AI_SOFTLANDING = true;
		landingDip = -8;
	} else {
		return;
	}
	// Starts the dip curve in BobCycle. Landings of 7 or less return before this and leave an
	// earlier dip running.
	landingTime = gameLocal.time;
	if (damageDef && !noDamage) {
		// the landing animation takes the place of the pain reaction
		nextPainTime = gameLocal.time + painDelay + 1;
		Damage(nullptr, nullptr, kaVec3(0.0f, 0.0f, -1.0f), damageDef, 1.0f, 0);
	}
}

void kaPlayer::BobCycle(const kaVec3 &pushVelocity) {
	// Without the push, a player carried along by a mover is not taken for one who walks.
	const kaVec3 vel = playerPhysics.GetLinearVelocity() - pushVelocity;
	const kaVec3 &gravityNormal = playerPhysics.GetGravityNormal();
	const kaVec3 across = vel - (vel * gravityNormal) * gravityNormal;
	horizontalSpeed = FastVectorLength(across);

	// On a client other players get no bob, but horizontalSpeed above is still set for them.
	if (gameLocal.isClient && entityNumber != gameLocal.localClientNum) {
		bobAngles.Zero();
		bobOffset.Zero();
		return;
	}

	if (!playerPhysics.HasGroundContacts() || influenceLevel == 2 || (gameLocal.isMultiplayer && spectating) ||
		(!usercmd.forwardmove && !usercmd.rightmove) || horizontalSpeed <= 5.0f) {
		bobFootSide = 0;
		bobPhase = 0;
		bobAmount = 0.0f;
	} else {
		float step;
		if (playerPhysics.IsCrouching()) {
			step = pm_crouchbob.GetFloat();
		} else {
			step = runFraction * pm_runbob.GetFloat() + pm_walkbob.GetFloat() * (1.0f - runFraction);
		}
		// The phase runs from 0 to 255 over two steps: the low seven bits are the place within a
		// step, bit 7 is the foot. From phase 120, a step of 0.5 and a tic of 16 ms lead to 128:
		// the other foot, with the bob back at zero.
		const int phase = int(float(bobPhase) + step * float(gameLocal.msec));
		bobAmount = float(fabs(sin(double(phase & 127) / 127.0 * M_PI)));
		bobFootSide = (phase >> 7) & 1;
		bobPhase = phase & 255;
	}

	bobAngles.Zero();
	const kaMat3 axis = viewAngles.ToMat3() * playerPhysics.GetGravityAxis();
	bobAngles.pitch += (vel * axis[0]) * pm_runpitch.GetFloat();
	bobAngles.roll -= (vel * axis[1]) * pm_runroll.GetFloat();

	// The floor of 200 keeps the angle bob visible at a slow walk. The vertical bob further down
	// uses the real speed.
	const float speed = std::max(horizontalSpeed, 200.0f);
	const float crouched = playerPhysics.IsCrouching() ? 3.0f : 1.0f;
	bobAngles.pitch += bobAmount * pm_bobpitch.GetFloat() * speed * crouched;
	float roll = bobAmount * pm_bobroll.GetFloat() * speed * crouched;
	if (bobFootSide) {
		roll = -roll;
	}
	bobAngles.roll += roll;

	bobOffset.Zero();
	if (playerPhysics.HasSteppedUp()) {
		const int dt = gameLocal.time - lastStepUpTime;
		if (dt < STEPUP_TIME) {
			// What is left of the last step is added to the new one, so quick stairs do not jerk.
			// A step of 16 followed 50 ms later by another gives 16 * 150 / 200 + 16 = 28, before
			// the cap of two step sizes.
			stepUpOffset = stepUpOffset * float(STEPUP_TIME - dt) / float(STEPUP_TIME) + playerPhysics.GetStepUp();
		} else {
			stepUpOffset = playerPhysics.GetStepUp();
		}
		stepUpOffset = std::min(stepUpOffset, pm_stepsize.GetFloat() * 2.0f);
		lastStepUpTime = gameLocal.time;
	}
	const int sinceStep = gameLocal.time - lastStepUpTime;
	if (sinceStep < STEPUP_TIME) {
		// The physics has already lifted the player, so the view is pushed down by the step and
		// let up to nothing over STEPUP_TIME.
		bobOffset += gravityNormal * (stepUpOffset * float(STEPUP_TIME - sinceStep) / float(STEPUP_TIME));
	}

	bobOffset.z += std::min(bobAmount * horizontalSpeed * pm_bobup.GetFloat(), 6.0f);

	const int sinceLanding = gameLocal.time - landingTime;
	float f = 0.0f;
	if (sinceLanding < LAND_DEFLECT_TIME) {
		f = float(sinceLanding) / float(LAND_DEFLECT_TIME);
	} else if (sinceLanding < LAND_DEFLECT_TIME + LAND_RETURN_TIME) {
		f = 1.0f - float(sinceLanding - LAND_DEFLECT_TIME) / float(LAND_RETURN_TIME);
	}
	if (f != 0.0f) {
		// landingDip is negative, so subtracting it along gravity lowers the eye. With gravity
		// pointing to -z, a dip of -8 at f = 1 moves the view 8 units down.
		bobOffset -= gravityNormal * (float(landingDip) * f);
	}
}

bool kaPlayer::Collide(const trace_t &collision, const kaVec3 &) {
	// Touches are handled where the game is not a client; a client's predicted move raises no
	// events.
	if (gameLocal.isClient) {
		return false;
	}
	const int num = collision.contact.entityNum;
	kaEntity *other = num >= 0 && num < MAX_GENTITIES ? gameLocal.entities[num] : nullptr;
	if (other) {
		// The signal goes out to whatever is touched; the event needs an entity that responds to
		// it.
		other->Signal(SIG_TOUCH);
		// a spectator's touch is an event of its own
		const kaEventDef &touch = spectating ? EV_SpectatorTouch : EV_Touch;
		if (other->RespondsTo(touch)) {
			other->ProcessEvent(&touch, this, &collision);
		}
	}
	return false;
}

void kaPlayer::UpdateLocation() {
	if (!hud) {
		return;
	}
	const char *location = gameLocal.LocationName(GetEyePosition());
	hud->SetStateString("location", location ? location : common->GetLanguageDict()->GetString("#str_02911"));
}
