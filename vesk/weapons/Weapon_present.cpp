// The weapon's presentation, once a frame from its owner: the view model
// in front of the eye with the lowering offset and the recoil, the frame's
// run of the script, drawing only into the owner's view, the world model's
// shadow kept out of that view, smoke, the named particles and lights, the
// muzzle flash, the GUI light and the nozzle glow; the view model's set-up
// and the joints of both models in the world.
#include "framework/ContentsFlags.h"
#include "vesk/Game_local.h"
#include "vesk/effects/SmokeParticles.h"
#include "vesk/SysCvar.h"
#include "vesk/weapons/Weapon.h"
#include "vesk/weapons/WeaponCVars.h"

namespace {

// What stops the muzzle flash's placing trace: walls and the models drawn.
const int MASK_FLASH = CONTENTS_SOLID | CONTENTS_RENDERMODEL;

// The handle is both input and result: -1 means no light exists yet, so the first call creates one
// and stores its handle, and later calls move that same light. With no render world the handle
// stays as it was, and a later call can still create the light.
void AddOrUpdateLight(int &handle, const renderLight_s &light) {
	if (!gameRenderWorld) {
		return;
	}
	if (handle == -1) {
		handle = gameRenderWorld->AddLightDef(&light);
	} else {
		gameRenderWorld->UpdateLightDef(handle, &light);
	}
}

}  // namespace

void kaWeapon::SetModel(const char *modelname) {
	assert(modelname);
	// Decals are tied to the render definition and were projected onto the old model, so they go
	// before the model is replaced.
	if (modelDefHandle >= 0 && gameRenderWorld) {
		gameRenderWorld->RemoveDecals(modelDefHandle);
	}
	renderEntity.hModel = animator.SetModel(modelname);
	if (renderEntity.hModel) {
		renderEntity.skin = animator.ModelDef()->GetDefaultSkin();
		renderEntity.callback = kaEntity::ModelCallback;
		animator.GetJoints(&renderEntity.numJoints, &renderEntity.joints);
		animator.GetBounds(gameLocal.time, renderEntity.bounds);
	} else {
		// Nothing of the previous model may linger here: the joint pointer and count would
		// otherwise still describe the old animator state.
		renderEntity.skin = nullptr;
		renderEntity.callback = nullptr;
		renderEntity.numJoints = 0;
		renderEntity.joints = nullptr;
	}
	// shown by the first anim the script plays
	Hide();
}

// The animator gives the joint in model space; rotating by the model's axis and adding its origin
// puts it in the world. On failure both outputs are still written, with the view weapon's place,
// even when the world model was asked for. Callers that ignore the result rely on that.
bool kaWeapon::GetGlobalJointTransform(bool viewModel, jointHandle_t jointHandle, kaVec3 &offset, kaMat3 &axis) {
	if (viewModel) {
		if (animator.GetJointTransform(jointHandle, gameLocal.time, offset, axis)) {
			offset = viewWeaponOrigin + offset * viewWeaponAxis;
			axis = axis * viewWeaponAxis;
			return true;
		}
	} else if (kaAnimatedEntity *model = worldModel.GetEntity()) {
		if (model->GetAnimator()->GetJointTransform(jointHandle, gameLocal.time, offset, axis)) {
			const kaMat3 modelAxis = model->GetPhysics()->GetAxis();
			offset = model->GetPhysics()->GetOrigin() + offset * modelAxis;
			axis = axis * modelAxis;
			return true;
		}
	}
	offset = viewWeaponOrigin;
	axis = viewWeaponAxis;
	return false;
}

void kaWeapon::HideWorldModel() {
	if (kaAnimatedEntity *model = worldModel.GetEntity()) {
		model->Hide();
	}
}

void kaWeapon::ShowWorldModel() {
	if (kaAnimatedEntity *model = worldModel.GetEntity()) {
		model->Show();
	}
}

// ---------------------------------------------------------------- the view model's place

void kaWeapon::UpdateHideOffset() {
	// Once the start time is reached, a hideTime of 0 takes the else branch, so the division is
	// not run with zero.
	const int elapsed = gameLocal.time - hideStartTime;
	if (elapsed < hideTime) {
		float f = float(elapsed) / float(hideTime);
		// lowering eases in, raising eases out
		f = hideStart < hideEnd ? 1.0f - (1.0f - f) * (1.0f - f) : f * f;
		// Halfway through, f is 0.75 when raising and 0.25 when lowering: from -30 to 0 the offset
		// is -7.5, and from 0 to -30 it is also -7.5.
		hideOffset = hideStart + (hideEnd - hideStart) * f;
	} else {
		hideOffset = hideEnd;
		// The model is hidden only after the lowering has run its full time, so it is seen sinking
		// out of view first.
		if (hidden && disabled) {
			Hide();
		}
	}
}

// The kick fades linearly as the end time set by AimShot approaches: with 50 ms left of a 200 ms
// maximum, a quarter of the offset and angles is applied. The maximum is also the divisor, hence
// the early return when it is not positive.
void kaWeapon::MuzzleRise(kaVec3 &origin, kaMat3 &axis) const {
	const int remaining = kickEndTime - gameLocal.time;
	if (remaining <= 0 || muzzleKickMaxTime <= 0) {
		return;
	}
	const float amount = float(remaining < muzzleKickMaxTime ? remaining : muzzleKickMaxTime) /
		float(muzzleKickMaxTime);
	// The offset is measured in the weapon's unkicked frame, so the origin must move before the
	// axis is turned.
	origin -= (muzzleKickOffset * amount) * axis;
	axis = (muzzleKickAngles * amount).ToMat3() * axis;
}

// ---------------------------------------------------------------- the muzzle flash

void kaWeapon::UpdateFlashPosition() {
	GetGlobalJointTransform(true, viewFlashJoint, muzzleFlash.origin, muzzleFlash.axis);
	// a flash inside a wall is drawn in front of it
	const kaVec3 &forward = playerViewAxis[0];
	trace_t tr;
	// The trace runs from 16 units behind the flash to 8 ahead, and its end is then pulled back 8.
	// Unobstructed, the flash stays put; with a wall 3 units ahead it moves back 5.
	gameLocal.clip.Translation(tr, muzzleFlash.origin - forward * 16.0f, muzzleFlash.origin + forward * 8.0f, nullptr,
		mat3_identity, MASK_FLASH, OwnerActor());
	muzzleFlash.origin = tr.endPos - forward * 8.0f;
	GetGlobalJointTransform(false, worldFlashJoint, worldMuzzleFlash.origin, worldMuzzleFlash.axis);
}

void kaWeapon::MuzzleFlashLight() {
	// A light that is switched on skips both tests, so turning muzzle flashes off does not put it
	// out.
	if (!lightOn && (!g_muzzleFlash.GetBool() || !muzzleFlash.lightRadius[0])) {
		return;
	}
	if (viewFlashJoint == NO_JOINT) {
		return;
	}
	UpdateFlashPosition();
	for (renderLight_s *light : {&muzzleFlash, &worldMuzzleFlash}) {
		light->shaderParms[4] = -float(gameLocal.time) * 0.001f;
		// For a launch, this is the random value VaryShot has just drawn, so both lights vary
		// together with the model.
		light->shaderParms[5] = renderEntity.shaderParms[5];
	}
	muzzleFlashEnd = gameLocal.time + flashTime;
	AddOrUpdateLight(muzzleFlashHandle, muzzleFlash);
	AddOrUpdateLight(worldMuzzleFlashHandle, worldMuzzleFlash);
}

// The glow drops at an attack and recovers over nozzleFxFade: with a fade of 1000, 249 ms after
// the attack s is 0.25 and l is 0.75. The added 1 keeps s above zero in the attack's own frame,
// and a fade of 0 skips the division.
void kaWeapon::UpdateNozzleFx() {
	if (!nozzleFx) {
		return;
	}
	const int sinceAttack = gameLocal.time - lastAttackTime + 1;
	float s = 1.0f;
	float l = 0.0f;
	if (sinceAttack < nozzleFxFade) {
		s = float(sinceAttack) / float(nozzleFxFade);
		l = 1.0f - s;
	}
	renderEntity.shaderParms[5] = s;
	renderEntity.shaderParms[6] = l;
	if (viewVentLightJoint == NO_JOINT) {
		return;
	}
	// The fixed properties are filled in once, when the light is created; afterwards only its
	// place and colour change.
	if (nozzleGlowHandle == -1) {
		memset(&nozzleGlow, 0, sizeof(nozzleGlow));
		if (owner) {
			nozzleGlow.onlyInViewId = owner->Actor()->entityNumber + 1;
		}
		nozzleGlow.pointLight = true;
		nozzleGlow.noShadows = true;
		nozzleGlow.lightRadius.Set(nozzleGlowRadius, nozzleGlowRadius, nozzleGlowRadius);
		nozzleGlow.material = nozzleGlowShader;
		nozzleGlow.shaderParms[3] = 1.0f;
		nozzleGlow.shaderParms[4] = -float(gameLocal.time) * 0.001f;
		GetGlobalJointTransform(true, viewVentLightJoint, nozzleGlow.origin, nozzleGlow.axis);
		AddOrUpdateLight(nozzleGlowHandle, nozzleGlow);
	}
	GetGlobalJointTransform(true, viewVentLightJoint, nozzleGlow.origin, nozzleGlow.axis);
	for (int i = 0; i < 3; i++) {
		nozzleGlow.shaderParms[i] = nozzleGlowColor[i] * s;
	}
	AddOrUpdateLight(nozzleGlowHandle, nozzleGlow);
}

// ---------------------------------------------------------------- smoke, particles and lights

void kaWeapon::EmitViewSmoke() {
	kaSmokeParticles *smokes = gameLocal.smokeParticles;
	if (!smokes) {
		return;
	}
	if (!disabled && muzzleSmoke && muzzleSmokeStartTime != 0) {
		// The muzzle members written here are shared: Event_Melee takes its kick direction from
		// muzzleAxis without setting it first.
		const jointHandle_t joint = viewSmokeJoint != NO_JOINT ? viewSmokeJoint : viewBarrelJoint;
		if (joint == NO_JOINT || !GetGlobalJointTransform(true, joint, muzzleOrigin, muzzleAxis)) {
			muzzleOrigin = playerViewOrigin;
			muzzleAxis = playerViewAxis;
		}
		if (!smokes->EmitSmoke(muzzleSmoke, muzzleSmokeStartTime, gameLocal.random.RandomFloat(), muzzleOrigin,
				muzzleAxis, timeGroup)) {
			// A start time of 0 means no smoke. When the emission ends, continuous smoke restarts
			// from now and other smoke waits for the next shot.
			muzzleSmokeStartTime = continuousSmoke ? gameLocal.time : 0;
		}
	}
	// Unlike muzzle smoke, strike smoke goes on while the weapon is disabled, at the point
	// StrikeSurface recorded.
	if (strikeSmoke && strikeSmokeStartTime != 0) {
		if (!smokes->EmitSmoke(strikeSmoke, strikeSmokeStartTime, gameLocal.random.RandomFloat(), strikePos,
				strikeAxis, timeGroup)) {
			strikeSmokeStartTime = 0;
		}
	}
}

void kaWeapon::PresentParticlesAndLights() {
	for (int i = 0; i < weaponParticles.Num(); i++) {
		WeaponParticle_t *part = nullptr;
		weaponParticles.GetIndex(i, &part);
		if (!part->active) {
			continue;
		}
		if (part->smoke) {
			if (part->joint == NO_JOINT || !GetGlobalJointTransform(true, part->joint, muzzleOrigin, muzzleAxis)) {
				muzzleOrigin = playerViewOrigin;
				muzzleAxis = playerViewAxis;
			}
			if (!gameLocal.smokeParticles ||
				!gameLocal.smokeParticles->EmitSmoke(part->particle, part->startTime, gameLocal.random.RandomFloat(),
					muzzleOrigin, muzzleAxis, timeGroup)) {
				// Finished smoke switches its particle off, so it stays off until something
				// activates it again.
				part->active = false;
				part->startTime = 0;
			}
		} else if (part->emitter) {
			renderEntity_s *emitterEntity = part->emitter->GetRenderEntity();
			GetGlobalJointTransform(true, part->joint, emitterEntity->origin, emitterEntity->axis);
			// An emitter without a render definition only has its stored place updated.
			if (part->emitter->GetModelDefHandle() != -1 && gameRenderWorld) {
				gameRenderWorld->UpdateEntityDef(part->emitter->GetModelDefHandle(), emitterEntity);
			}
		}
	}
	for (int i = 0; i < weaponLights.Num(); i++) {
		WeaponLight_t *light = nullptr;
		weaponLights.GetIndex(i, &light);
		if (!light->active) {
			continue;
		}
		GetGlobalJointTransform(true, light->joint, light->light.origin, light->light.axis);
		AddOrUpdateLight(light->lightHandle, light->light);
	}
}

// ---------------------------------------------------------------- the frame

void kaWeapon::PresentWeapon(bool showViewModel) {
	// An owner is required here. The eye and weapon positions are refreshed first because the
	// script, the traces and the effects below all read them.
	playerViewOrigin = owner->FirstPersonOrigin();
	playerViewAxis = owner->FirstPersonAxis();
	owner->CalculateViewWeaponPos(viewWeaponOrigin, viewWeaponAxis);

	UpdateHideOffset();
	// The lowering follows the weapon's own up axis and comes before the kick, which would tilt
	// that axis.
	viewWeaponOrigin += hideOffset * viewWeaponAxis[2];
	MuzzleRise(viewWeaponOrigin, viewWeaponAxis);
	GetPhysics()->SetOrigin(viewWeaponOrigin);
	GetPhysics()->SetAxis(viewWeaponAxis);
	UpdateVisuals();

	// The script runs after the weapon is placed, so a shot it fires uses this frame's view, and
	// it runs even when the view model is not drawn.
	UpdateScript();
	UpdateGUI();
	UpdateAnimation();

	// drawn only in the owner's view, in front of the world
	renderEntity.onlyInViewId = owner->Actor()->entityNumber + 1;
	renderEntity.weaponDepthHack = true;
	if (showViewModel) {
		Present();
	} else {
		FreeModelDef();
	}

	if (kaAnimatedEntity *model = worldModel.GetEntity()) {
		renderEntity_s *modelEntity = model->GetRenderEntity();
		if (gameLocal.isMultiplayer || g_showPlayerShadow.GetBool() || pm_thirdPerson.GetBool()) {
			modelEntity->hideShadowInViewId = 0;
		} else {
			// View ids are the entity number plus 1, since 0 stands for no view: entity 0 uses id
			// 1.
			modelEntity->hideShadowInViewId = owner->Actor()->entityNumber + 1;
			modelEntity->hideShadowInLightId = VIEW_FLASH_LIGHT_ID + owner->Actor()->entityNumber;
		}
	}

	UpdateNozzleFx();
	if (showViewModel) {
		EmitViewSmoke();
		if (!hidden) {
			PresentParticlesAndLights();
		}
	}
	if (grabberState != -1 && owner) {
		grabberState = grabber.Update(owner, hidden);
	}

	// A flash lasts until muzzleFlashEnd and a switched-on light has no such limit, but hiding the
	// weapon ends both.
	if ((!lightOn && gameLocal.time >= muzzleFlashEnd) || IsHidden()) {
		FreeLight(muzzleFlashHandle);
		FreeLight(worldMuzzleFlashHandle);
	}
	if (muzzleFlashHandle != -1) {
		// The lights are placed again each frame to follow the weapon, and AlertMonsters traces
		// from the origin updated here.
		UpdateFlashPosition();
		AddOrUpdateLight(muzzleFlashHandle, muzzleFlash);
		AddOrUpdateLight(worldMuzzleFlashHandle, worldMuzzleFlash);
		if (!gameLocal.isMultiplayer && lightOn && owner && !owner->Actor()->fl.notarget) {
			AlertMonsters();
		}
	}

	if (guiLight.lightRadius[0] && viewGuiLightJoint != NO_JOINT) {
		GetGlobalJointTransform(true, viewGuiLightJoint, guiLight.origin, guiLight.axis);
		AddOrUpdateLight(guiLightHandle, guiLight);
	}

	if (status != WEAPON_STATUS_READY && humSound) {
		StopSound(HUM_SOUND_CHANNEL, false);
	}
	UpdateSound();
}
