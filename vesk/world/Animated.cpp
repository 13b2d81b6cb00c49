// Cinematic figures and props.
#include "vesk/world/Animated.h"
#include "vesk/Game_local.h"

#include "vesk/entities/EntityCVars.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Projectile.h"

namespace {

const int SHADERPARM_TIMEOFFSET = 4;
const int SND_CHANNEL_FOOTSTEP = 3;
const int SND_CHANNEL_MISSILE = 6;

const kaEventDef EV_Animated_Start("<start>");
// The four integers are the launch joint, the target joint, the shots left after this one and the
// delay in frames, in the order of the handler's parameters.
const kaEventDef EV_LaunchMissilesUpdate("<launchMissiles>", "dddd");
const kaEventDef EV_AnimDone("<AnimDone>", "d");
// fired by the anims' frame commands
const kaEventDef EV_Footstep("footstep");
// Left and right steps have events of their own but share one handler with the plain footstep, so
// all three play the same sound.
const kaEventDef EV_FootstepLeft("leftFoot");
const kaEventDef EV_FootstepRight("rightFoot");

}  // namespace

const kaEventDef EV_LaunchMissiles("launchMissiles", "ssssdd");
const kaEventDef EV_StartRagdoll("startRagdoll");
const kaEventDef EV_SetAnimation("setAnimation", "s");
const kaEventDef EV_GetAnimationLength("getAnimationLength", nullptr, 'f');

KA_GAME_CLASS_DEFINE(kaAnimated, kaAFEntity_Gibbable)
	KA_GAME_EVENT(EV_Activate, kaAnimated::Event_Activate)
	KA_GAME_EVENT(EV_Animated_Start, kaAnimated::Event_Start)
	KA_GAME_EVENT(EV_StartRagdoll, kaAnimated::Event_StartRagdoll)
	KA_GAME_EVENT(EV_AnimDone, kaAnimated::Event_AnimDone)
	KA_GAME_EVENT(EV_Footstep, kaAnimated::Event_Footstep)
	KA_GAME_EVENT(EV_FootstepLeft, kaAnimated::Event_Footstep)
	KA_GAME_EVENT(EV_FootstepRight, kaAnimated::Event_Footstep)
	KA_GAME_EVENT(EV_LaunchMissiles, kaAnimated::Event_LaunchMissiles)
	KA_GAME_EVENT(EV_LaunchMissilesUpdate, kaAnimated::Event_LaunchMissilesUpdate)
	KA_GAME_EVENT(EV_SetAnimation, kaAnimated::Event_SetAnimation)
	KA_GAME_EVENT(EV_GetAnimationLength, kaAnimated::Event_GetAnimationLength)
KA_GAME_CLASS_END

void kaAnimated::Spawn() {
	const char *soundBone = spawnArgs.GetString("sound_bone", "origin");
	soundJoint = animator.GetJointHandle(soundBone);
	// A missing sound joint is only a warning, and the figure still spawns;
	// GetPhysicsToSoundTransform then falls back to the model's origin.
	if (soundJoint == static_cast<jointHandle_t>(-1)) {
		gameLocal.Warning("kaAnimated '%s' at (%s): cannot find joint '%s' for sound playback", name.c_str(),
			GetPhysics()->GetOrigin().ToString(0), soundBone);
	}
	LoadAF();
	if (spawnArgs.GetBool("combatModel")) {
		SetCombatModel();
	}
	if (spawnArgs.GetBool("takeDamage")) {
		fl.takedamage = true;
	}

	currentAnimIndex = 0;
	numAnims = spawnArgs.GetInt("num_anims", "0");
	blendFrames = spawnArgs.GetInt("blend_in", "0");
	// A figure with num_anims set plays the numbered keys anim1, anim2 and so on; without it the
	// single key anim is used. Either may be absent, which leaves anim at 0, the index that stands
	// for no animation.
	const char *animKey = numAnims ? "anim1" : "anim";
	const char *animName = spawnArgs.GetString(animKey);
	anim = 0;
	if (animName[0]) {
		anim = animator.GetAnim(animName);
		if (!anim) {
			gameLocal.Error("kaAnimated '%s' at (%s): cannot find anim '%s'", name.c_str(),
				GetPhysics()->GetOrigin().ToString(0), animName);
		}
	}

	// Chooses the pose before the first trigger. Hiding wins over start_anim, and start_anim,
	// which cycles at once, wins over standing on frame 1 of the first animation.
	if (spawnArgs.GetBool("hide")) {
		Hide();
		if (!numAnims) {
			blendFrames = 0;
		}
	} else if (spawnArgs.GetString("start_anim", "")[0]) {
		const char *startName = spawnArgs.GetString("start_anim");
		const int startAnim = animator.GetAnim(startName);
		if (!startAnim) {
			gameLocal.Error("kaAnimated '%s' at (%s): cannot find anim '%s'", name.c_str(),
				GetPhysics()->GetOrigin().ToString(0), startName);
		}
		animator.CycleAnim(ANIMCHANNEL_ALL, startAnim, gameLocal.time, 0);
	} else if (anim) {
		animator.SetFrame(ANIMCHANNEL_ALL, anim, 1, gameLocal.time, 0);
		if (!numAnims) {
			// The figure already stands on the first frame of its only animation, so there is
			// nothing to blend from. A sequence keeps blend_in for its later changes.
			blendFrames = 0;
		}
	}

	const float wait = spawnArgs.GetFloat("wait", "-1");
	// The default of -1 means the figure waits for a trigger. A wait of 0 does count and posts the
	// activation with no delay, with the figure itself as activator.
	if (wait >= 0.0f) {
		PostEventSec(&EV_Activate, wait, this);
	}
}

// Restore reads these fields in the same order. The activator is written as a spawn id, not as a
// pointer.
void kaAnimated::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(currentAnimIndex);
	savefile->WriteInt(numAnims);
	savefile->WriteInt(anim);
	savefile->WriteInt(blendFrames);
	savefile->WriteJoint(soundJoint);
	savefile->WriteInt(activator.GetSpawnId());
	savefile->WriteBool(activated);
}

void kaAnimated::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(currentAnimIndex);
	savefile->ReadInt(numAnims);
	savefile->ReadInt(anim);
	savefile->ReadInt(blendFrames);
	savefile->ReadJoint(soundJoint);
	int id = 0;
	savefile->ReadInt(id);
	activator.SetSpawnId(id);
	savefile->ReadBool(activated);
}

bool kaAnimated::LoadAF() {
	kaStr fileName;
	// Without a ragdoll key there is nothing to load and the result is false, which Spawn ignores,
	// so a figure need not have one.
	if (!spawnArgs.GetString("ragdoll", "*unknown*", fileName)) {
		return false;
	}
	af.SetAnimator(GetAnimator());
	return af.Load(this, fileName.c_str());
}

bool kaAnimated::StartRagdoll() {
	if (!af.IsLoaded()) {
		return false;
	}
	// A second request while the ragdoll runs reports success without starting it again from the
	// current pose.
	if (af.IsActive()) {
		return true;
	}
	// The entity's present physics stops clipping before the articulated figure takes over from
	// the current pose.
	GetPhysics()->DisableClip();
	af.StartFromCurrentPose(spawnArgs.GetInt("velocityTime", "0"));
	return true;
}

bool kaAnimated::GetPhysicsToSoundTransform(kaVec3 &origin, kaMat3 &axis) {
	// a model without the sound joint sounds from its origin
	origin = vec3_origin;
	animator.GetJointTransform(soundJoint, gameLocal.time, origin, axis);
	// Only the position is taken from the joint; its axis is replaced by the model's. The origin
	// is also relative to the model, not a world position.
	axis = renderEntity.axis;
	return true;
}

void kaAnimated::DebugPrint(const char *what, int animNum) const {
	if (g_debugCinematic.GetBool()) {
		const kaAnim *a = animator.GetAnim(animNum);
		gameLocal.Printf("%d: '%s' %s anim '%s'\n", gameLocal.framenum, GetName(), what, a ? a->Name() : "");
	}
}

void kaAnimated::Restart() {
	// Shifts the material's time so that its effects start with the animation: at 2500 ms the
	// parameter is -2.5, which cancels the seconds already run.
	renderEntity.shaderParms[SHADERPARM_TIMEOFFSET] = -kaMath::M_MS2SEC * gameLocal.time;
	animator.ForceUpdate();
	UpdateAnimation();
	UpdateVisuals();
	Present();
}

// Plays the next numbered animation. With num_anims 2, the first two calls play anim1 and anim2,
// and the third finds the index at 2, hides the figure and either removes it or returns to 0, so
// that a fourth call starts over with anim1.
void kaAnimated::PlayNextAnim() {
	if (currentAnimIndex >= numAnims) {
		Hide();
		if (spawnArgs.GetBool("remove")) {
			PostEventMS(&EV_Remove, 0);
		} else {
			currentAnimIndex = 0;
		}
		return;
	}
	Show();
	// Raised before the lookup because the keys count from 1. It also means that a missing
	// animation is passed over, and the next call tries the one after it.
	currentAnimIndex++;
	// The null default tells an absent key, which blends out whatever is playing, from a key
	// naming an animation the model lacks, which only warns.
	const char *animName = spawnArgs.GetString(va("anim%d", currentAnimIndex), nullptr);
	if (!animName) {
		anim = 0;
		animator.Clear(ANIMCHANNEL_ALL, gameLocal.time, FRAME2MS(blendFrames));
		return;
	}
	anim = animator.GetAnim(animName);
	if (!anim) {
		gameLocal.Warning("missing anim '%s' on %s", animName, name.c_str());
		return;
	}
	DebugPrint("start", anim);
	int cycle = spawnArgs.GetInt("cycle", "1");
	if (currentAnimIndex == numAnims && spawnArgs.GetBool("loop_last_anim")) {
		cycle = -1;
	}
	animator.CycleAnim(ANIMCHANNEL_ALL, anim, gameLocal.time, FRAME2MS(blendFrames));
	animator.CurrentAnim(ANIMCHANNEL_ALL)->SetCycleCount(cycle);
	const int len = animator.CurrentAnim(ANIMCHANNEL_ALL)->PlayLength();
	// A negative play length means no end to wait for, so no EV_AnimDone is posted and the
	// animation runs until something else changes it.
	if (len >= 0) {
		PostEventMS(&EV_AnimDone, len, currentAnimIndex);
	}
	Restart();
}

void kaAnimated::Event_Activate(kaEntity *activatedBy) {
	if (numAnims) {
		PlayNextAnim();
		// Setting this after PlayNextAnim is early enough, as the activator is first needed when
		// the posted EV_AnimDone arrives.
		activator = activatedBy;
		return;
	}
	// A single animation ignores further triggers while it plays; Event_AnimDone clears the flag
	// and allows the next one. Sequences skip this test, so each trigger moves them on.
	if (activated) {
		return;
	}
	activated = true;
	activator = activatedBy;
	ProcessEvent(&EV_Animated_Start);
}

void kaAnimated::Event_Start() {
	Show();
	if (numAnims) {
		PlayNextAnim();
		return;
	}
	if (anim) {
		DebugPrint("start", anim);
		animator.CycleAnim(ANIMCHANNEL_ALL, anim, gameLocal.time, FRAME2MS(blendFrames));
		kaAnimBlend *blend = animator.CurrentAnim(ANIMCHANNEL_ALL);
		blend->SetCycleCount(spawnArgs.GetInt("cycle", "1"));
		const int len = blend->PlayLength();
		if (len >= 0) {
			// The index 1 is never below a num_anims of 0, so a single animation with remove set
			// is taken away after its first run.
			PostEventMS(&EV_AnimDone, len, 1);
		}
	}
	Restart();
}

void kaAnimated::Event_AnimDone(int index) {
	DebugPrint("end", anim);
	// For a sequence this holds only after the last animation: with num_anims 3, the indexes 1 and
	// 2 go on to the tests below.
	if (index >= numAnims && spawnArgs.GetBool("remove")) {
		Hide();
		PostEventMS(&EV_Remove, 0);
	} else if (spawnArgs.GetBool("auto_advance")) {
		PlayNextAnim();
	} else {
		activated = false;
	}
	// Targets fire at the end of each animation, not only of the last, and on behalf of whoever
	// triggered the figure.
	ActivateTargets(activator.GetEntity());
}

void kaAnimated::Event_StartRagdoll() {
	StartRagdoll();
}

void kaAnimated::Event_Footstep() {
	StartSound("snd_footstep", SND_CHANNEL_FOOTSTEP, 0, false, nullptr);
}

void kaAnimated::Event_LaunchMissiles(const char *projectile, const char *sound, const char *launchJoint,
	const char *targetJoint, int shots, int frameDelay) {
	const kaDict *projectileDef = gameLocal.FindEntityDefDict(projectile, false);
	if (!projectileDef) {
		gameLocal.Warning("kaAnimated '%s' at (%s): unknown projectile '%s'", name.c_str(),
			GetPhysics()->GetOrigin().ToString(0), projectile);
		return;
	}
	const jointHandle_t launch = animator.GetJointHandle(launchJoint);
	if (launch == static_cast<jointHandle_t>(-1)) {
		gameLocal.Warning("kaAnimated '%s' at (%s): unknown launch joint '%s'", name.c_str(),
			GetPhysics()->GetOrigin().ToString(0), launchJoint);
		gameLocal.Error("Unknown joint '%s'", launchJoint);
	}
	const jointHandle_t target = animator.GetJointHandle(targetJoint);
	// Only a warning, since the volley can do without a target: the -1 is passed on and the shots
	// go straight ahead.
	if (target == static_cast<jointHandle_t>(-1)) {
		gameLocal.Warning("kaAnimated '%s' at (%s): unknown target joint '%s'", name.c_str(),
			GetPhysics()->GetOrigin().ToString(0), targetJoint);
	}
	// The update event carries only integers, so the projectile's name travels through spawnArgs
	// and is looked up again for each shot.
	spawnArgs.Set("projectilename", projectile);
	spawnArgs.Set("missilesound", sound);
	// Drops what is left of an earlier volley. It would otherwise go on beside the new one, firing
	// the new projectile, because both read the same key.
	CancelEvents(&EV_LaunchMissilesUpdate);
	// The first shot leaves within this call, hence shots - 1: a request for 3 passes 2, then 1,
	// then 0, which makes three launches. A request for 0 still fires once.
	ProcessEvent(&EV_LaunchMissilesUpdate, static_cast<int>(launch), static_cast<int>(target), shots - 1,
		frameDelay);
}

kaVec3 kaAnimated::JointPoint(jointHandle_t joint) {
	kaVec3 offset = vec3_origin;
	kaMat3 axis;
	animator.GetJointTransform(joint, gameLocal.time, offset, axis);
	// The joint's offset is in model space; it is turned by the model's axis and moved to the
	// model's origin to give a world position.
	return renderEntity.origin + offset * renderEntity.axis;
}

void kaAnimated::Event_LaunchMissilesUpdate(int launchJoint, int targetJoint, int shotsLeft, int frameDelay) {
	const char *projectileName = spawnArgs.GetString("projectilename");
	const kaDict *projectileDef = gameLocal.FindEntityDefDict(projectileName, false);
	if (!projectileDef) {
		gameLocal.Warning("kaAnimated '%s' at (%s): 'launchMissiles' called with unknown projectile '%s'",
			name.c_str(), GetPhysics()->GetOrigin().ToString(0), projectileName);
		return;
	}
	StartSound("snd_missile", SND_CHANNEL_MISSILE, 0, false, nullptr);

	const kaVec3 start = JointPoint(static_cast<jointHandle_t>(launchJoint));
	// without the target joint the shot goes the way the model faces
	kaVec3 dir = renderEntity.axis[0];
	if (targetJoint >= 0) {
		const kaVec3 aim = JointPoint(static_cast<jointHandle_t>(targetJoint)) - start;
		// If both joints are at the same point the difference has no direction, so the forward
		// axis is kept.
		if (aim.LengthSqr() > 0.0f) {
			dir = aim;
		}
	}
	dir.Normalize();

	kaEntity *ent = nullptr;
	gameLocal.SpawnEntityDef(*projectileDef, &ent, false);
	if (!ent || !ent->IsType(kaProjectile::Type)) {
		gameLocal.Error("kaAnimated '%s' at (%s): in 'launchMissiles' call '%s' is not an kaProjectile",
			name.c_str(), GetPhysics()->GetOrigin().ToString(0), projectileName);
	}
	// The cast relies on the type check just above.
	kaProjectile *shot = static_cast<kaProjectile *>(ent);
	shot->Create(this, start, dir);
	shot->Launch(start, dir, vec3_origin, 0.0f, 1.0f, 1.0f);

	if (shotsLeft > 0) {
		// Each shot posts the next one, so a volley has at most one pending event, which is the
		// one Event_LaunchMissiles cancels.
		PostEventMS(&EV_LaunchMissilesUpdate, FRAME2MS(frameDelay), launchJoint, targetJoint, shotsLeft - 1,
			frameDelay);
	}
}

void kaAnimated::Event_SetAnimation(const char *animName) {
	// Only the choice changes here; nothing plays until the next start. In a sequence PlayNextAnim
	// overwrites it.
	anim = animator.GetAnim(animName);
	if (!anim) {
		gameLocal.Error("kaAnimated '%s' at (%s): cannot find anim '%s'", name.c_str(),
			GetPhysics()->GetOrigin().ToString(0), animName);
	}
}

void kaAnimated::Event_GetAnimationLength() {
	// The length goes back to the calling script in seconds, so 1500 ms is returned as 1.5, and 0
	// when no animation is chosen.
	kaThread::ReturnFloat(anim ? kaMath::M_MS2SEC * static_cast<float>(animator.AnimLength(anim)) : 0.0f);
}
