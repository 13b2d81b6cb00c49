// Turning a map entity into a working monster: its keys, its physics, the
// navigation data that fits its size, its projectile's measures, its launch
// points, and whether it starts hidden or awake.
#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AICVars.h"
#include "vesk/weapons/Projectile.h"

namespace {

const int SND_CHANNEL_AMBIENT = 12;

// Whole milliseconds of a time given in seconds.
int Milliseconds(float seconds) {
	// The cast drops the fraction: 0.25 seconds gives 250, and 0.0015 gives 1.
	return int(1000.0f * seconds);
}

}  // namespace

int kaAI::IntKey(const char *key, const char *defaultString) const {
	return spawnArgs.GetInt(key, defaultString);
}

// The order of the steps matters. SetupPhysics needs numCinematics, the yaw needs the gravity set
// there, SetAAS needs the bounds of physicsObj, and StartHiddenOrAwake takes away contents that
// SetupPhysics would otherwise put back.
void kaAI::Spawn() {
	if (!g_monsters.GetBool()) {
		// Posted as an event instead of deleting at once, since this method is still running on
		// the object.
		PostEventMS(&EV_Remove, 0);
		return;
	}

	// without its model declaration the monster has no animations to play:
	// it spawns all the same, and the map's author hears which one it is
	if (!animator.ModelDef()) {
		gameLocal.Warning("monster '%s' (%s): model declaration '%s' not found", name.c_str(),
			spawnArgs.GetString("classname"), spawnArgs.GetString("model"));
	}

	team = IntKey("team", "1");
	rank = IntKey("rank", "0");
	flyOffset = IntKey("fly_offset", "0");
	flySpeed = spawnArgs.GetFloat("fly_speed", "100");
	flyBobStrength = spawnArgs.GetFloat("fly_bob_strength", "50");
	flyBobVert = spawnArgs.GetFloat("fly_bob_vert", "2");
	flyBobHorz = spawnArgs.GetFloat("fly_bob_horz", "2.7");
	flySeekScale = spawnArgs.GetFloat("fly_seek_scale", "4");
	flyRollScale = spawnArgs.GetFloat("fly_roll_scale", "90");
	flyRollMax = spawnArgs.GetFloat("fly_roll_max", "60");
	flyPitchScale = spawnArgs.GetFloat("fly_pitch_scale", "45");
	flyPitchMax = spawnArgs.GetFloat("fly_pitch_max", "30");
	meleeRange = spawnArgs.GetFloat("melee_range", "64");
	projectileHeightToDistanceRatio = spawnArgs.GetFloat("projectile_height_to_distance_ratio", "1");
	turnRate = spawnArgs.GetFloat("turn_rate", "360");

	// a name, even an empty one, makes the character one to talk to
	const bool talks = spawnArgs.GetBool("talks", "0");
	// Without an npc_name the talks key has no effect. With one, talks 1 gives TALK_OK and talks 0
	// gives TALK_BUSY.
	if (!spawnArgs.FindKey("npc_name")) {
		talkState = TALK_NEVER;
	} else {
		talkState = talks ? TALK_OK : TALK_BUSY;
	}

	disableGravity = spawnArgs.GetBool("animate_z", "0");
	afPushMoveables = spawnArgs.GetBool("af_push_moveables", "0");
	kickForce = spawnArgs.GetFloat("kick_force", "4096");
	ignoreObstacles = spawnArgs.GetBool("ignore_obstacles", "0");
	blockedRadius = spawnArgs.GetFloat("blockedRadius", "-1");
	blockedMoveTime = IntKey("blockedMoveTime", "750");
	blockedAttackTime = IntKey("blockedAttackTime", "750");
	numCinematics = IntKey("num_cinematics", "0");
	currentCinematic = 0;

	LinkScriptVariables();

	fl.takedamage = !spawnArgs.GetBool("noDamage", "0");
	allowMove = true;
	allowHiddenMovement = false;
	enemy = nullptr;

	// CalculateAttackOffsets switches this off while it measures and on again when done.
	animator.RemoveOriginOffset(true);
	SetCombatModel();

	lookMin = spawnArgs.GetAngles("look_min", "-80 -75 0");
	lookMax = spawnArgs.GetAngles("look_max", "80 75 0");
	lookJoints.SetGranularity(1);
	lookJointAngles.SetGranularity(1);
	SetupLookJoints();

	CalculateAttackOffsets();

	eyeMin = spawnArgs.GetAngles("eye_turn_min", "-10 -30 0");
	eyeMax = spawnArgs.GetAngles("eye_turn_max", "10 30 0");
	eyeVerticalOffset = spawnArgs.GetFloat("eye_verticle_offset", "5");
	eyeHorizontalOffset = spawnArgs.GetFloat("eye_horizontal_offset", "-8");
	eyeFocusRate = spawnArgs.GetFloat("eye_focus_rate", "0.5");
	headFocusRate = spawnArgs.GetFloat("head_focus_rate", "0.1");
	focusAlignTime = Milliseconds(spawnArgs.GetFloat("focus_align_time", "1"));

	SetupJoints();
	InitMuzzleFlash();
	SetupPhysics();

	// facing: the view direction in the frame of the gravity
	currentYaw = (viewAxis[0] * physicsObj.GetGravityAxis()).ToYaw();
	// The ideal yaw starts at the current facing, so the monster does not begin to turn until
	// something gives it a new direction.
	idealYaw = kaMath::AngleNormalize180(currentYaw);
	move.blockedUntil = 0;

	SetAAS();
	MeasureProjectile();

	particles.Clear();
	restartParticles = true;
	useBoneAxis = spawnArgs.GetBool("useBoneAxis", "0");
	SpawnParticles("smokeParticleSystem");

	StartHiddenOrAwake();

	// Zero or less is raised to 1 with a warning, so a forgotten key does not give a monster that
	// begins without health.
	if (health <= 0) {
		gameLocal.Warning("entity '%s' doesn't have health set", GetName());
		health = 1;
	}

	SetChatSound();
	BecomeActive(TH_THINK);

	if (afPushMoveables) {
		// Pose first, then clipping, so that the bodies start to collide from where the animation
		// has them.
		af.SetupPose(this, gameLocal.time);
		af.GetPhysics()->EnableClip();
	}

	StopMove(MOVE_STATUS_DONE);
	spawnClearMoveables = spawnArgs.GetBool("spawnClearMoveables", "0");
}

// Each matching key names a joint and its value gives that joint's pitch and yaw. The key
// "look_joint neck" with the value "0.5 0.3 0" adds the joint neck with pitch 0.5 and yaw 0.3.
void kaAI::SetupLookJoints() {
	const char *const prefix = "look_joint";
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix(prefix); kv; kv = spawnArgs.MatchPrefix(prefix, kv)) {
		kaStr jointName = kv->GetKey();
		jointName.StripLeadingOnce("look_joint ");
		const jointHandle_t joint = animator.GetJointHandle(jointName.c_str());
		if (joint == NO_JOINT) {
			gameLocal.Warning("Unknown look_joint '%s' on entity %s", jointName.c_str(), GetName());
			continue;
		}
		kaAngles share(0, 0, 0);
		spawnArgs.GetAngles(kv->GetKey().c_str(), "0 0 0", share);
		// Roll is not used, so a joint with a value in roll alone counts as having no share and is
		// skipped below.
		share.roll = 0.0f;
		if (share.pitch == 0.0f && share.yaw == 0.0f) {
			continue;
		}
		// The skips come before both appends, so the two lists keep equal lengths and matching
		// indices, which Save relies on.
		lookJoints.Append(joint);
		lookJointAngles.Append(share);
	}
}

// An empty key means the joint is not wanted and gives NO_JOINT quietly. A name the model lacks
// gives NO_JOINT too, but with a warning.
jointHandle_t kaAI::JointOrWarn(const char *key) const {
	const char *jointName = spawnArgs.GetString(key);
	if (!jointName[0]) {
		return NO_JOINT;
	}
	const jointHandle_t joint = animator.GetJointHandle(jointName);
	if (joint == NO_JOINT) {
		gameLocal.Warning("Joint '%s' not found on '%s'", jointName, GetName());
	}
	return joint;
}

void kaAI::SetupJoints() {
	flashJoint = animator.GetJointHandle("flash");
	const char *focusName = spawnArgs.GetString("bone_focus");
	if (focusName[0]) {
		// With a separate head the handle comes from the head's animator and has meaning only
		// there; without one it belongs to the monster's own skeleton.
		if (kaAFAttachment *headEnt = head.GetEntity()) {
			focusJoint = headEnt->GetAnimator()->GetJointHandle(focusName);
			if (focusJoint == NO_JOINT) {
				gameLocal.Warning("Joint '%s' not found on head on '%s'", focusName, GetName());
			}
		} else {
			focusJoint = JointOrWarn("bone_focus");
		}
	}
	orientationJoint = JointOrWarn("bone_orientation");
	flyTiltJoint = JointOrWarn("bone_flytilt");
}

void kaAI::SetupPhysics() {
	physicsObj.SetSelf(this);
	// The clip model is copied because the physics in use until SetPhysics still holds the
	// original.
	physicsObj.SetClipModel(new kaClipModel(GetPhysics()->GetClipModel()), 1.0f);
	physicsObj.SetMass(spawnArgs.GetFloat("mass", "100"));
	// A big monster gets no contents, so tests that look for bodies do not find its box, and its
	// own mask leaves out CONTENTS_BODY, so other bodies do not stop it.
	if (spawnArgs.GetBool("big_monster", "0")) {
		physicsObj.SetContents(0);
		physicsObj.SetClipMask(CONTENTS_SOLID | CONTENTS_MONSTERCLIP);
	} else {
		// With useCombatBBox the box counts as solid as well as a body, so it also stops what
		// tests for solids alone.
		physicsObj.SetContents(useCombatBBox ? CONTENTS_BODY | CONTENTS_SOLID : CONTENTS_BODY);
		physicsObj.SetClipMask(CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY);
	}
	// Starts a quarter unit higher than placed: an origin at height 64 becomes 64.25.
	physicsObj.SetOrigin(GetPhysics()->GetOrigin() + kaVec3(0, 0, 0.25f));
	// With no gravity, nothing pulls a cinematic character away from where its animation puts it;
	// gravityDir is then ignored.
	if (numCinematics) {
		physicsObj.SetGravity(vec3_origin);
	} else {
		const kaVec3 gravityDir = spawnArgs.GetVector("gravityDir", "0 0 -1");
		physicsObj.SetGravity(gravityDir * g_gravity.GetFloat());
	}
	SetPhysics(&physicsObj);
}

// Any one of the four conditions is enough to start hidden. A hidden monster takes no damage, has
// no contents and is out of the clip world, so it cannot be hit or bumped into while unseen. The
// ambient sound starts only for one that is visible.
void kaAI::StartHiddenOrAwake() {
	const bool hidden = numCinematics || IntKey("hide", "0") || IntKey("teleport", "0") ||
						IntKey("trigger_anim", "0");
	if (hidden) {
		fl.takedamage = false;
		physicsObj.SetContents(0);
		physicsObj.GetClipModel()->Unlink();
		Hide();
	} else {
		StartSound("snd_ambient", SND_CHANNEL_AMBIENT, 0, false, nullptr);
	}
}

// Ends with aas set only if the navigation data was found and has settings; otherwise aas is null
// and a warning is printed.
void kaAI::SetAAS() {
	const kaStr use_aas = spawnArgs.GetString("use_aas");
	aas = gameLocal.GetAAS(use_aas.c_str());
	if (aas) {
		const kaAASSettings *settings = aas->GetSettings();
		if (settings) {
			const kaBounds &box = settings->boundingBoxes[0];
			const kaBounds &bounds = physicsObj.GetBounds();
			for (int i = 0; i < 3; i++) {
				// The monster must fit the box the data was made for on each axis, and an equal
				// size still fits. With a box from -48 to 48, a monster reaching 50 raises the
				// error, as routes could lead it through gaps too narrow for it.
				if (bounds[0][i] < box[0][i] || bounds[1][i] > box[1][i]) {
					gameLocal.Error("%s cannot use use_aas %s\n", GetName(), use_aas.c_str());
				}
			}
			// Taking the step height from the navigation data keeps the monster able to climb the
			// steps its routes count on.
			physicsObj.SetMaxStepHeight(settings->maxStepHeight);
		} else {
			aas = nullptr;
		}
	}
	if (!aas) {
		gameLocal.Printf("WARNING: %s has no AAS file\n", GetName());
	}
}

// Called from both Spawn and Restore, and works from the spawn arguments alone. It fills in the
// light's description without handing it to the renderer, hence the handle of -1 at the end.
void kaAI::InitMuzzleFlash() {
	const char *shader = spawnArgs.GetString("mtr_flashShader", "muzzleflash");
	const kaVec3 flashColor = spawnArgs.GetVector("flashColor", "0 0 0");
	const float flashRadius = spawnArgs.GetFloat("flashRadius", "0");
	flashTime = Milliseconds(spawnArgs.GetFloat("flashTime", "0.25"));

	muzzleFlashLight = renderLight_s{};
	muzzleFlashLight.pointLight = true;
	muzzleFlashLight.material = declManager->FindMaterial(shader, false);
	muzzleFlashLight.shaderParms[0] = flashColor[0];
	muzzleFlashLight.shaderParms[1] = flashColor[1];
	muzzleFlashLight.shaderParms[2] = flashColor[2];
	muzzleFlashLight.shaderParms[3] = 1.0f;
	muzzleFlashLight.lightRadius.Set(flashRadius, flashRadius, flashRadius);
	muzzleFlashHandle = -1;
}

// Finds where each animation's missile leaves the body. The list is indexed by animation number,
// which starts at 1, so it has one slot more than there are animations. Slot 0 and animations
// without a launch command stay at zero.
void kaAI::CalculateAttackOffsets() {
	const kaDeclModelDef *modelDef = animator.ModelDef();
	if (!modelDef) {
		return;
	}
	// The offset removal is off while joints are measured, so positions include the origin's
	// movement. It must be on again before leaving; the early return above comes before this
	// switch for that reason.
	animator.RemoveOriginOffset(false);
	const int num = modelDef->NumAnims();
	missileLaunchOffsets.SetNum(num + 1);
	for (int i = 0; i <= num; i++) {
		missileLaunchOffsets[i].Zero();
	}
	for (int i = 1; i <= num; i++) {
		const kaMD5Anim *anim = animator.GetAnim(i) ? animator.GetAnim(i)->MD5Anim(0) : nullptr;
		if (!animator.GetAnim(i) || !anim) {
			continue;
		}
		const frameCommand_t *command = nullptr;
		const int frame = animator.GetAnim(i)->FindFrameForFrameCommand(FC_LAUNCHMISSILE, &command);
		if (frame < 0) {
			continue;
		}
		const char *jointName = command->string ? command->string->c_str() : "";
		const jointHandle_t joint = animator.GetJointHandle(jointName);
		if (joint == NO_JOINT) {
			gameLocal.Error("Invalid joint '%s' on 'launch_missile' frame command on frame %d of model '%s'",
				jointName, frame, modelDef->GetName());
		}
		kaMat3 axis;
		// Turns a frame number into milliseconds at 24 frames per second, in whole numbers: frame
		// 12 gives 500 and frame 5 gives 208.
		GetJointTransformForAnim(joint, i, frame * 1000 / 24, missileLaunchOffsets[i], axis);
	}
	animator.RemoveOriginOffset(true);
}

// Learns the projectile's size by spawning one, reading the radius of its clip model and deleting
// it again. Velocity and gravity come from the definition and need no entity.
void kaAI::MeasureProjectile() {
	projectileDef = nullptr;
	// The old clip model was made for the old radius; with the pointer null,
	// CreateProjectileClipModel builds one to the new measure.
	delete projectileClipModel;
	projectileClipModel = nullptr;
	projectile = nullptr;
	const char *projectileName = spawnArgs.GetString("def_projectile");
	if (!projectileName[0]) {
		return;
	}
	projectileDef = gameLocal.FindEntityDefDict(projectileName, true);
	kaEntity *ent = nullptr;
	gameLocal.SpawnEntityDef(*projectileDef, &ent, false);
	if (!ent) {
		gameLocal.Error(CAUSE_NOT_FOUND, "Could not spawn entityDef '%s'", projectileDef->GetString("classname"));
	}
	if (!ent->IsType(kaProjectile::Type)) {
		// The class name is fetched first because the entity is already gone when the error is
		// raised.
		const char *className = ent->GetClassname();
		delete ent;
		gameLocal.Error(CAUSE_BAD_FORMAT, "'%s' is not an kaProjectile", className);
	}
	projectileRadius = ent->GetPhysics()->GetClipModel()->GetBounds().GetRadius();
	projectileVelocity = kaProjectile::GetVelocity(projectileDef);
	projectileGravity = kaProjectile::GetGravity(projectileDef);
	// Speed is the length of the whole vector: a velocity of (300, 0, 400) gives 500.
	projectileSpeed = projectileVelocity.Length();
	delete ent;
	projectile = nullptr;
}
