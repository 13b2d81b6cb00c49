// The player's view and body: the view angles that follow the command's
// angles plus a delta the game can set, their limits, the legs' yaw and the
// torso's pitch blend; the eye, the first-person view of each tic, the
// render view, the third-person camera, the field of view, the view
// weapon's place and the transforms of the model and its sounds.
#include <cmath>
#include <cstring>

#include "framework/ContentsFlags.h"
#include "kalib/geometry/TraceModel.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/entities/Camera.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/weapons/Weapon.h"

namespace {

// A full turn is 65536 steps, so 16384 becomes 90 degrees and -32768 becomes -180. The result
// stays below 180.
float ShortToDegrees(int16_t value) {
	return float(value) * (360.0f / 65536.0f);
}

kaAngles CommandAngles(const usercmd_t &cmd) {
	return kaAngles(ShortToDegrees(cmd.angles[0]), ShortToDegrees(cmd.angles[1]), ShortToDegrees(cmd.angles[2]));
}

float Normalize180(float angle) {
	return kaMath::AngleNormalize180(angle);
}

// A yaw in (-180, 180] kept within a mounted object's range; a range
// across the back (minimum above maximum) keeps each half on its side.
float ClampMountedYaw(float yaw, float yawMin, float yawMax) {
	if (yawMin < yawMax) {
		return std::max(yawMin, std::min(yawMax, yaw));
	}
	// With a range from 150 to -150, a yaw of -100 goes to -150 and a yaw of 100 to 150, so
	// neither is carried across the front.
	if (yaw < 0.0f) {
		return std::max(-180.0f, std::min(yawMax, yaw));
	}
	return std::max(yawMin, std::min(180.0f, yaw));
}

}  // namespace

// ---------------------------------------------------------------- view angles

void kaPlayer::UpdateDeltaViewAngles(const kaAngles &angles) {
	// The delta is what must be added to the command's angles to give the wanted view: a view yaw
	// of 90 with a command yaw of 30 stores 60. It is measured against the current usercmd, so
	// that has to be up to date.
	SetDeltaViewAngles(angles - CommandAngles(usercmd));
}

// Sets the view at once as well as the delta; the delta alone would show only after the next
// UpdateViewAngles.
void kaPlayer::SetViewAngles(const kaAngles &angles) {
	UpdateDeltaViewAngles(angles);
	viewAngles = angles;
}

void kaPlayer::UpdateViewAngles() {
	// Noclip keeps the view free in all these cases.
	if (!noclip && (gameLocal.inCinematic || privateCamera || gameLocal.camera || influenceLevel == 2 || pdaOpen)) {
		// the view stays; the delta follows the input so nothing jumps after
		UpdateDeltaViewAngles(viewAngles);
		return;
	}
	// A dead player's yaw stays as it was, and the limits, the model's turn and the log are
	// skipped.
	if (health <= 0) {
		if (pm_thirdPersonDeath.GetBool()) {
			viewAngles.roll = 0.0f;
			viewAngles.pitch = 30.0f;
		} else {
			viewAngles.roll = 40.0f;
			viewAngles.pitch = -15.0f;
		}
		return;
	}

	for (int i = 0; i < 3; i++) {
		commandAngles[i] = ShortToDegrees(usercmd.angles[i]);
		const float wanted = Normalize180(commandAngles[i] + deltaViewAngles[i]);
		// At this level each angle turns by at most one degree a tic. The difference is normalized
		// to take the short way round: from 179 to -179 is a turn of 2, not -358. The input beyond
		// that degree is dropped, because the delta is rebuilt below.
		if (influenceLevel == 3) {
			const float turn = Normalize180(wanted - viewAngles[i]);
			viewAngles[i] += std::max(-1.0f, std::min(1.0f, turn));
		} else {
			viewAngles[i] = wanted;
		}
	}
	// While the centring started by Think runs, it overrides the pitch of the input.
	if (!viewCentering.IsDone(float(gameLocal.time))) {
		viewAngles.pitch = viewCentering.GetCurrentValue(float(gameLocal.time));
	}

	int yawMin = 0, yawMax = 0, pitchLimit = 0;
	if (noclip) {
		viewAngles.pitch = std::max(-89.0f, std::min(89.0f, viewAngles.pitch));
	} else if (gameLocal.MountedViewLimits(mountedObject, yawMin, yawMax, pitchLimit)) {
		viewAngles.yaw = ClampMountedYaw(viewAngles.yaw, float(yawMin), float(yawMax));
		viewAngles.pitch = std::max(-float(pitchLimit), std::min(float(pitchLimit), viewAngles.pitch));
	} else if (viewAngles.pitch > pm_maxviewpitch.GetFloat()) {
		viewAngles.pitch = pm_maxviewpitch.GetFloat();
	} else if (viewAngles.pitch < pm_minviewpitch.GetFloat()) {
		viewAngles.pitch = pm_minviewpitch.GetFloat();
	}

	// Rebuilt after the limits, so that movement past one is not stored up. If the input asks for
	// a pitch of 100 and the limit is 89, the delta loses 11 and the first move back shows at
	// once.
	UpdateDeltaViewAngles(viewAngles);

	// the model turns only about its yaw
	viewAxis = kaAngles(0.0f, viewAngles.yaw, 0.0f).ToMat3();
	SetAngles(kaAngles(0.0f, viewAngles.yaw, 0.0f));

	// A ring indexed by frame number, from which GunTurningOffset reads how far the view has
	// turned.
	viewAngleLog[gameLocal.framenum % NUM_LOGGED_VIEW_ANGLES] = viewAngles;
}

// Chooses a yaw for the legs relative to the view, eases the hip joint toward it and weights the
// torso and leg animations by pitch. It reads the tic's command and viewAngles, so it belongs
// after UpdateViewAngles.
void kaPlayer::AdjustBodyAngles() {
	if (health < 0) {
		return;
	}
	bool blend = true;
	const float forward = float(usercmd.forwardmove);
	const float right = float(usercmd.rightmove);
	const bool crouching = playerPhysics.IsCrouching();
	if (!playerPhysics.HasGroundContacts()) {
		targetLegsYaw = 0.0f;
		legsFacingForward = true;
	} else if (forward < 0.0f) {
		// Walking backward mirrors the direction: forward -127 with right 127 gives a yaw of 45,
		// while forward 127 with right 127 gives -45.
		targetLegsYaw = Normalize180(kaVec3(-forward, right, 0.0f).ToYaw());
		legsFacingForward = false;
	} else if (forward > 0.0f) {
		targetLegsYaw = Normalize180(kaVec3(forward, -right, 0.0f).ToYaw());
		legsFacingForward = true;
	} else if (right != 0.0f && crouching) {
		if (!legsFacingForward) {
			targetLegsYaw = Normalize180(kaVec3(fabsf(right), right, 0.0f).ToYaw());
		} else {
			targetLegsYaw = Normalize180(kaVec3(fabsf(right), -right, 0.0f).ToYaw());
		}
	} else if (right != 0.0f) {
		targetLegsYaw = 0.0f;
		legsFacingForward = true;
	} else {
		// standing still the legs keep their direction while the view turns
		legsFacingForward = true;
		// Taken before the target shifts, this tells whether the legs had settled. Settled legs
		// jump with the target and so stay put under the turning view; others go on blending.
		const float diff = fabsf(targetLegsYaw - currentLegsYaw);
		targetLegsYaw -= Normalize180(viewAngles.yaw - previousViewYaw);
		if (diff < 0.1f) {
			currentLegsYaw = targetLegsYaw;
			blend = false;
		}
	}
	if (!crouching) {
		legsFacingForward = true;
	}
	previousViewYaw = viewAngles.yaw;

	AI_TURN_LEFT = false;
	AI_TURN_RIGHT = false;
	// Once the legs are more than 45 degrees off, they are called back to the front and one turn
	// flag is raised. The flags are cleared on each pass, so they report only this tic's turn.
	if (targetLegsYaw < -45.0f) {
		targetLegsYaw = 0.0f;
		AI_TURN_RIGHT = true;
		blend = true;
	} else if (targetLegsYaw > 45.0f) {
		targetLegsYaw = 0.0f;
		AI_TURN_LEFT = true;
		blend = true;
	}
	if (blend) {
		// A tenth of the remaining way each tic: from 0 toward 40 the legs reach 4, then 7.6, then
		// 10.84.
		currentLegsYaw = currentLegsYaw * 0.9f + targetLegsYaw * 0.1f;
	}
	animator.SetJointAxis(hipJointHandle, JMT_WORLD_OVERRIDE, kaAngles(0.0f, currentLegsYaw, 0.0f).ToMat3());

	// the torso and legs blend toward looking up or down
	const float f = viewAngles.pitch / 90.0f;
	// Positive pitch looks down. The three weights add up to 1 within the pitch range of a quarter
	// turn each way: 45 gives half down and half straight, -45 half up and half straight.
	float down, straight, up;
	if (f > 0.0f) {
		down = f;
		straight = 1.0f - f;
		up = 0.0f;
	} else {
		down = 0.0f;
		straight = 1.0f + f;
		up = -f;
	}
	for (int channel : {ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS}) {
		kaAnimBlend *blendSlot = animator.CurrentAnim(channel);
		blendSlot->SetSyncedAnimWeight(0, down);
		blendSlot->SetSyncedAnimWeight(1, straight);
		blendSlot->SetSyncedAnimWeight(2, up);
	}
}

// ---------------------------------------------------------------- the camera

kaVec3 kaPlayer::GetEyePosition() const {
	// other players on a client stand where they are drawn
	const bool other = gameLocal.isClient && entityNumber != gameLocal.localClientNum;
	const kaVec3 &origin = other ? smoothedOrigin : playerPhysics.GetOrigin();
	// Gravity's normal points down, so subtracting it raises the eye whichever way gravity pulls.
	return origin - playerPhysics.GetGravityNormal() * EyeHeight();
}

void kaPlayer::GetViewPos(kaVec3 &origin, kaMat3 &axis) const {
	if (health <= 0) {
		axis = kaAngles(-15.0f, viewAngles.yaw, 40.0f).ToMat3();
		origin = GetEyePosition();
		return;
	}
	origin = GetEyePosition() + bobOffset;
	const kaAngles angles = viewAngles + bobAngles + playerView.AngleOffset();
	axis = angles.ToMat3() * playerPhysics.GetGravityAxis();
	// The drop along gravity and the rise along the view's up axis cancel while the view is level.
	// When it pitches they no longer do, and the eye swings about a pivot below it.
	origin += playerPhysics.GetGravityNormal() * g_viewNodalZ.GetFloat();
	origin += axis[0] * g_viewNodalX.GetFloat() + axis[2] * g_viewNodalZ.GetFloat();
}

void kaPlayer::CalculateFirstPersonView() {
	// Only the first call in a tic moves the origin to the previous slot; a second would overwrite
	// it with this tic's own value.
	if (firstPersonOriginTic != com_ticNumber) {
		previousFirstPersonOriginTic = firstPersonOriginTic;
		previousFirstPersonOrigin = firstPersonOrigin;
		firstPersonOriginTic = com_ticNumber;
	}
	// Mode 1 looks from the model's camera joint at all times, mode 2 only once the player is
	// dead.
	if (pm_modelView.GetInteger() == 1 || (pm_modelView.GetInteger() == 2 && health <= 0)) {
		kaAngles angles = bobAngles;
		angles.yaw += viewAxis.ToAngles().yaw;
		kaVec3 jointOrigin;
		kaMat3 jointAxis;
		animator.GetJointTransform(animator.GetJointHandle("camera"), gameLocal.time, jointOrigin, jointAxis);
		const kaMat3 frame = viewAxis * playerPhysics.GetGravityAxis();
		firstPersonOrigin = (jointOrigin + modelOffset) * frame + playerPhysics.GetOrigin() + bobOffset;
		firstPersonAxis = jointAxis * angles.ToMat3() * playerPhysics.GetGravityAxis();
	} else {
		GetViewPos(firstPersonOrigin, firstPersonAxis);
	}
}

void kaPlayer::CalculateRenderView() {
	if (!renderView) {
		renderView = new renderView_s;
	}
	// Nothing survives from the last tic, so each path below has to fill in the origin and axis.
	memset(renderView, 0, sizeof(*renderView));
	memcpy(renderView->shaderParms, gameLocal.globalShaderParms, sizeof(gameLocal.globalShaderParms));
	renderView->globalMaterial = gameLocal.globalMaterial;
	renderView->time = gameLocal.slow.time;
	renderView->viewId = 0;
	renderView->x = 0;
	renderView->y = 0;
	renderView->width = 640;
	renderView->height = 480;

	// The player's private camera comes before the game's. Either fills the view itself, so the
	// field of view worked out below is not applied to it.
	kaCamera *camera = noclip ? nullptr : (privateCamera ? privateCamera : gameLocal.camera);
	if (camera) {
		camera->GetViewParms(renderView);
		return;
	}
	if (g_stopTime.GetBool()) {
		renderView->viewOrigin = firstPersonOrigin;
		renderView->viewAxis = firstPersonAxis;
		if (!pm_thirdPerson.GetBool()) {
			renderView->viewId = entityNumber + 1;
		}
	} else if (pm_thirdPerson.GetBool()) {
		OffsetThirdPersonView(pm_thirdPersonAngle.GetFloat(), pm_thirdPersonRange.GetFloat(),
			pm_thirdPersonHeight.GetFloat(), pm_thirdPersonClip.GetBool());
	} else if (pm_thirdPersonDeath.GetBool()) {
		// the camera draws back from the body over the last seconds before
		// the player may respawn; a longer wait stays close until then
		const float range = gameLocal.time < respawnAllowedTime
			? std::max(20.0f, 20.0f + float(gameLocal.time + 3000 - respawnAllowedTime) * 0.04f) : 140.0f;
		// The range is 20 three seconds before respawnAllowedTime, 80 at one and a half seconds
		// and 140 at the end, where it meets the fixed value without a jump.
		OffsetThirdPersonView(0.0f, range, 0.0f, false);
	} else {
		renderView->viewOrigin = firstPersonOrigin;
		renderView->viewAxis = firstPersonAxis;
		// Think gives the body this same number to hide its shadow from, so the view must carry it
		// for that to work.
		renderView->viewId = entityNumber + 1;
	}
	gameLocal.CalcFov(CalcFov(true), renderView->fov_x, renderView->fov_y);
	if (renderView->fov_y == 0.0f) {
		common->Error("renderView->fov_y == 0");
	}
	// the game's draw presents the view between tics with the share of the
	// next tic that has passed when the frame is drawn

	if (g_showviewpos.GetBool()) {
		gameLocal.Printf("%s : %s\n", renderView->viewOrigin.ToString(2), renderView->viewAxis.ToAngles().ToString(2));
	}
}

float kaPlayer::DefaultFov() const {
	float fov = g_fov.GetFloat();
	if (gameLocal.isMultiplayer) {
		fov = std::max(90.0f, std::min(110.0f, fov));
	}
	return fov;
}

void kaPlayer::StartFxFov(float duration) {
	fxFovActive = true;
	PostEventMS(&EV_Player_StopFxFov, int(duration * 1000.0f));
}

// The first source that applies wins: the FX, the influence, a running zoom blend, the held zoom
// button, then the plain setting. With honorZoom false the held button is ignored, which gives
// Think the unzoomed value to start a blend from.
float kaPlayer::CalcFov(bool honorZoom) {
	if (fxFovActive) {
		float base = g_fov.GetFloat() + 10.0f;
		if (gameLocal.isMultiplayer) {
			base = g_fov.GetFloat() < 90.0f ? 100.0f : g_fov.GetFloat() > 110.0f ? 120.0f : g_fov.GetFloat() + 10.0f;
		}
		// The value swings by 10 to either side about every 628 ms. In multiplayer a setting of 80
		// counts as 90, so the base is 100 and the swing runs from 90 to 110.
		return base + 10.0f * float(cos((double(gameLocal.time) + 2000.0) * 0.01));
	}
	if (influenceFov) {
		return influenceFov;
	}
	float fov;
	if (!zoomFovBlend.IsDone(float(gameLocal.time))) {
		fov = zoomFovBlend.GetCurrentValue(float(gameLocal.time));
	} else if (honorZoom && (usercmd.buttons & BUTTON_ZOOM) && weapon.GetEntity()) {
		fov = float(weapon->GetZoomFov());
	} else {
		fov = g_fov.GetFloat();
		if (gameLocal.isMultiplayer) {
			return std::max(90.0f, std::min(110.0f, fov));
		}
	}
	return std::max(1.0f, std::min(179.0f, fov));
}

// ---------------------------------------------------------------- the view weapon

kaAngles kaPlayer::GunTurningOffset() {
	kaAngles offset = ang_zero;
	kaWeapon *held = weapon.GetEntity();
	// Until the log has filled once, unwritten entries would pass for turns of the view.
	if (gameLocal.framenum < NUM_LOGGED_VIEW_ANGLES || !held) {
		return offset;
	}
	int averages = 0;
	float scale = 0.0f, limit = 0.0f;
	held->GetWeaponAngleOffsets(&averages, &scale, &limit);
	// a definition's count beyond the log would only repeat its entries
	averages = std::min(averages, int(NUM_LOGGED_VIEW_ANGLES));
	const kaAngles current = viewAngleLog[gameLocal.framenum % NUM_LOGGED_VIEW_ANGLES];
	if (averages > 1) {
		for (int i = 1; i < averages; i++) {
			// Older minus current makes the gun trail the view. Yaw is unwrapped, so turning from
			// 179 to -179 counts as -2 rather than 358.
			kaAngles delta = viewAngleLog[(gameLocal.framenum - i) % NUM_LOGGED_VIEW_ANGLES] - current;
			if (delta.yaw > 180.0f) {
				delta.yaw -= 360.0f;
			} else if (delta.yaw < -180.0f) {
				delta.yaw += 360.0f;
			}
			// The divisor counts the current entry too, whose difference is zero.
			offset += delta * (1.0f / float(averages));
		}
	}
	offset *= scale;
	for (int i = 0; i < 3; i++) {
		offset[i] = std::max(-limit, std::min(limit, offset[i]));
	}
	return offset;
}

kaVec3 kaPlayer::GunAcceleratingOffset() {
	kaVec3 offset = vec3_origin;
	kaWeapon *held = weapon.GetEntity();
	if (!held) {
		return offset;
	}
	float period = 0.0f, scale = 0.0f;
	held->GetWeaponTimeOffsets(&period, &scale);
	const int oldest = std::max(accelLogCount, int(NUM_LOGGED_ACCELS)) - (NUM_LOGGED_ACCELS - 1);
	// Newest first, so the first entry past the period ends the search, as the rest are older
	// still. A period of zero also stops here, before the division by it.
	for (int i = accelLogCount - 1; i >= oldest; i--) {
		const accelLog_t &entry = accelLog[i % NUM_LOGGED_ACCELS];
		const float age = float(gameLocal.time - entry.time);
		if (age >= period) {
			break;
		}
		// The factor is 0 at the change, -1 halfway through the period and 0 at its end, so the
		// gun is pushed against the move and comes back smoothly.
		offset += entry.dir * (scale * (std::cos(2.0f * kaMath::PI * age / period) - 1.0f) * 0.5f);
	}
	return offset;
}

// Builds on firstPersonOrigin and firstPersonAxis, so CalculateFirstPersonView must have run for
// the tic.
void kaPlayer::CalculateViewWeaponPos(kaVec3 &origin, kaMat3 &axis) {
	const kaVec3 gunOffset = GunAcceleratingOffset();
	origin = firstPersonOrigin + (g_gunX.GetFloat() + gunOffset.x) * firstPersonAxis[0] +
		(g_gunY.GetFloat() + gunOffset.y) * firstPersonAxis[1] + (g_gunZ.GetFloat() + gunOffset.z) * firstPersonAxis[2];

	// the bob sways the weapon from side to side
	const float sign = (bobPhase & 128) ? -1.0f : 1.0f;
	const float bob = horizontalSpeed * bobAmount;
	kaAngles angles(bob * 0.005f, sign * bob * 0.01f, sign * bob * 0.005f);

	kaAngles turning = GunTurningOffset();
	if (gameLocal.isMultiplayer) {
		turning *= g_mpWeaponAngleScale.GetFloat();
	}
	angles += turning;

	// a landing drops the weapon and brings it back
	const kaVec3 &gravityNormal = playerPhysics.GetGravityNormal();
	const int sinceLanding = gameLocal.time - landingTime;
	// A quarter of landingDip is reached at LAND_DEFLECT_TIME, where both phases meet, then it
	// fades to nothing. With a landingDip of -8 the weapon sinks by 2 units.
	if (sinceLanding < LAND_DEFLECT_TIME) {
		origin -= gravityNormal * (float(landingDip) * 0.25f * float(sinceLanding) / float(LAND_DEFLECT_TIME));
	} else if (sinceLanding < LAND_DEFLECT_TIME + LAND_RETURN_TIME) {
		origin -= gravityNormal * (float(landingDip) * 0.25f *
			float(LAND_DEFLECT_TIME + LAND_RETURN_TIME - sinceLanding) / float(LAND_RETURN_TIME));
	}

	// and idles back and forth
	const float drift = (horizontalSpeed + 40.0f) * std::sin(float(gameLocal.time) * 0.001f) * 0.01f;
	// The swing is 0.4 degrees standing still and 2.4 at a speed of 200, over about 6.3 seconds.
	angles.pitch += drift;
	angles.yaw += drift;
	angles.roll += drift;
	axis = angles.ToMat3() * firstPersonAxis;
}

// Moves the view back from the eye by range, swung round by angle, then turns it to a point 512
// units ahead of the eye. CalculateRenderView must have made renderView first.
void kaPlayer::OffsetThirdPersonView(float angle, float range, float height, bool clip) {
	kaVec3 origin;
	kaMat3 axis;
	GetViewPos(origin, axis);
	kaAngles angles = viewAngles;
	if (angle) {
		angles.pitch = 0.0f;
	} else if (angles.pitch > 45.0f) {
		angles.pitch = 45.0f;
	}
	kaVec3 focusPoint = origin + angles.ToForward() * 512.0f;
	focusPoint.z += height;
	kaVec3 view = origin;
	view.z += 8.0f + height;

	// Half the pitch places the camera, so looking up or down moves it less than it turns the
	// view.
	angles.pitch *= 0.5f;
	renderView->viewAxis = angles.ToMat3() * playerPhysics.GetGravityAxis();
	const float radians = angle * kaMath::M_DEG2RAD;
	view -= range * cosf(radians) * renderView->viewAxis[0];
	view += range * sinf(radians) * renderView->viewAxis[1];

	if (clip) {
		kaTraceModel box;
		box.SetupBox(kaBounds(kaVec3(-4.0f, -4.0f, -4.0f), kaVec3(4.0f, 4.0f, 4.0f)));
		kaClipModel boxModel(box);
		trace_t trace;
		gameLocal.clip.Translation(trace, origin, view, &boxModel, mat3_identity, CONTENTS_SOLID, this);
		// A blocked camera is lifted by the share of the way it lost: a fraction of 0.25 raises it
		// 24 units. The second sweep keeps that lift from carrying it through a ceiling.
		if (trace.fraction != 1.0f) {
			view = trace.endPos;
			view.z += (1.0f - trace.fraction) * 32.0f;
			gameLocal.clip.Translation(trace, origin, view, &boxModel, mat3_identity, CONTENTS_SOLID, this);
			view = trace.endPos;
		}
	}

	const kaVec3 toFocus = focusPoint - view;
	const float distance = std::max(1.0f, sqrtf(toFocus.x * toFocus.x + toFocus.y * toFocus.y));
	// The aim is worked out again from the camera's final place. A focus point 100 below at a
	// distance of 100 gives a pitch of 45, which looks down.
	angles.pitch = -atan2f(toFocus.z, distance) * kaMath::M_RAD2DEG;
	angles.yaw -= angle;

	renderView->viewOrigin = view;
	renderView->viewAxis = angles.ToMat3() * playerPhysics.GetGravityAxis();
	renderView->viewId = 0;
}

bool kaPlayer::GetPhysicsToVisualTransform(kaVec3 &origin, kaMat3 &axis) {
	if (af.IsActive()) {
		// a ragdoll is drawn where its figure lies
		af.GetPhysicsToVisualTransform(origin, axis);
		return true;
	}
	const bool own = entityNumber == gameLocal.localClientNum;
	// The local player is smoothed only when selfSmooth is set; other players on a client are
	// smoothed in any case.
	if (gameLocal.isClient && gameLocal.framenum >= smoothingFrame && (!own || selfSmooth)) {
		SmoothOrigin(own);
		axis = kaAngles(0.0f, smoothedAngles.yaw, 0.0f).ToMat3();
		// The transpose turns the world offset back into the model's frame, the same frame
		// modelOffset is in.
		origin = (smoothedOrigin - GetPhysics()->GetOrigin()) * axis.Transpose();
		return true;
	}
	axis = viewAxis;
	origin = modelOffset;
	return true;
}

void kaPlayer::SmoothOrigin(bool own) {
	// Smoothing starts from its own last result, so a repeat before the flag is cleared would move
	// the figure further.
	if (smoothedOriginValid) {
		return;
	}
	const kaMat3 renderAxis = viewAxis * GetPhysics()->GetAxis();
	kaVec3 renderOrigin = GetPhysics()->GetOrigin() + modelOffset * renderAxis;
	// a small correction from the snapshot is eased in; a jump (a teleport,
	// a respawn) is taken at once
	const kaVec2 diff = renderOrigin.ToVec2() - smoothedOrigin.ToVec2();
	if (diff.LengthSqr() < 100.0f * 100.0f) {
		const float factor = own ? net_clientSelfSmoothing.GetFloat() : gameLocal.clientSmoothing;
		// With a factor of 0.8 and a difference of 10, the figure moves 2 units and stays 8
		// behind. Height is not eased but taken in full.
		renderOrigin.x -= factor * diff.x;
		renderOrigin.y -= factor * diff.y;
	}
	smoothedOrigin = renderOrigin;
	smoothingFrame = gameLocal.framenum;
	smoothedOriginValid = true;
}

bool kaPlayer::GetPhysicsToSoundTransform(kaVec3 &origin, kaMat3 &axis) {
	// the sounds are heard where the camera looks from
	kaCamera *camera = privateCamera ? privateCamera : gameLocal.camera;
	if (camera) {
		// A scratch view is filled here, so the sound neither waits for CalculateRenderView nor
		// disturbs renderView.
		renderView_s view;
		memset(&view, 0, sizeof(view));
		camera->GetViewParms(&view);
		origin = view.viewOrigin;
		axis = view.viewAxis;
		return true;
	}
	return kaEntity::GetPhysicsToSoundTransform(origin, axis);
}
