// The actor's spawn and set-up (attachments, damage groups, the head and its
// copied joints, the eyes and the channel states), its visibility and
// transforms, its destruction and its save games.
#include "vesk/actors/Actor.h"
#include "vesk/Game_local.h"

#include <cmath>

#include <cstring>

#include "framework/decl/DeclManager.h"
#include "kalib/math/Math.h"
#include "vesk/entities/Light.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/Thread.h"

namespace {

// Builds an actor from its spawn arguments, ties a separate head entity to it, and writes and
// reads its state. Spawn's order matters: the damage groups come before SetupHead, which searches
// them for "head", and FinishSetup comes last, since SetupBody looks for the eyes on the head if
// there is one. Most methods that act on the body pass the same act on to the head when it exists;
// without one the actor's own animator stands in. Save and Restore have to handle the same fields
// in the same order.
const int SND_CHANNEL_ANY = 0;

}  // namespace

kaActor::kaActor()
	: team(0),
	  rank(0),
	  viewAxis(mat3_identity),
	  fovCosine(0.0f),
	  eyeOffset(vec3_origin),
	  modelOffset(vec3_origin),
	  deltaViewAngles(ang_zero),
	  nextPainTime(0),
	  painDelay(0),
	  painThreshold(0),
	  useCombatBBox(false),
	  currentState(nullptr),
	  nextState(nullptr),
	  leftEyeJoint(NO_JOINT),
	  rightEyeJoint(NO_JOINT),
	  soundJoint(NO_JOINT),
	  blinkAnim(0),
	  nextBlinkTime(0),
	  blinkMin(0),
	  blinkMax(0),
	  scriptThread(nullptr),
	  painEnabled(false),
	  eyeFocusEnabled(false),
	  finalBoss(false),
	  preventPainUntil(0),
	  damageCap(-1) {
	damageGroups.SetGranularity(16);
	damageScales.SetGranularity(16);
	copyJoints.SetGranularity(16);
	// Attachments grow by one slot at a time, the other lists by sixteen, as those can hold an
	// entry for each joint.
	attachments.SetGranularity(1);
	// The owner is what Next returns when an enemy list is walked, so it has to be set before
	// anything is linked. Restore adds to these lists without setting it again.
	enemyNode.SetOwner(this);
	enemyList.SetOwner(this);
}

kaActor::~kaActor() {
	DeconstructScriptObject();
	scriptObject.Free();

	StopSound(SND_CHANNEL_ANY, false);

	// The removal is only posted, so the head outlives this destructor; ClearBody first cuts its
	// tie to the actor that is going away.
	if (kaAFAttachment *headEnt = head.GetEntity()) {
		headEnt->ClearBody();
		headEnt->PostEventMS(&EV_Remove, 0);
	}
	for (int i = 0; i < attachments.Num(); i++) {
		kaAttachInfo &attach = attachments[i];
		if (kaEntity *ent = attach.ent.GetEntity()) {
			ent->PostEventMS(&EV_Remove, 0);
		}
	}
	ShutdownThreads();
}

// ---------------------------------------------------------------- spawn

void kaActor::Spawn() {
	animPrefix = "";
	currentState = nullptr;
	nextState = nullptr;

	rank = spawnArgs.GetInt("rank", "0");
	team = spawnArgs.GetInt("team", "0");
	modelOffset = spawnArgs.GetVector("offsetModel", "0 0 0");
	useCombatBBox = spawnArgs.GetBool("use_combat_bbox", "0");

	viewAxis = GetPhysics()->GetAxis();
	SetFOV(spawnArgs.GetFloat("fov", "90"));

	nextPainTime = 0;
	// Seconds in the spawn arguments become whole milliseconds here, with the rest cut off: a
	// pain_delay of "0.5" gives 500. The blink times below are converted likewise.
	painDelay = int(spawnArgs.GetFloat("pain_delay", "0") * 1000.0f);
	painThreshold = spawnArgs.GetInt("pain_threshold", "0");

	LoadAF();
	walkIK.Init(this, "ik_pose", modelOffset);

	// attachments bind in the reference pose of "ik_pose"
	animator.ClearAllAnims(gameLocal.time, 0);
	animator.SetFrame(ANIMCHANNEL_ALL, animator.GetAnim("ik_pose"), 0, 0, 0);

	// Passing the last match back in continues the search, so "def_attach", "def_attach2" and any
	// other key with this beginning each spawn one entity.
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix("def_attach"); kv;
		kv = spawnArgs.MatchPrefix("def_attach", kv)) {
		kaDict args;
		args.Set("classname", kv->GetValue().c_str());
		args.Set("no_touch", "1");
		args.Set("dropToFloor", "0");
		kaEntity *ent = nullptr;
		gameLocal.SpawnEntityDef(args, &ent);
		if (!ent) {
			// The code counts on Error not returning, since Attach reads the entity straight away.
			gameLocal.Error("Couldn't spawn '%s' to attach to entity '%s'", kv->GetValue().c_str(), name.c_str());
		}
		Attach(ent);
	}

	SetupDamageGroups();
	SetupHead();

	// Ends the "ik_pose" frame, which was needed only while the attachments and the head were
	// being bound.
	animator.ClearAllAnims(gameLocal.time, 0);

	kaAnimator *headAnimator = HeadAnimator();
	if (kaAFAttachment *headEnt = head.GetEntity()) {
		for (const kaKeyValue *kv = spawnArgs.MatchPrefix("copy_joint"); kv;
			kv = spawnArgs.MatchPrefix("copy_joint", kv)) {
			if (kv->GetValue().IsEmpty()) {
				// an empty value cancels an inherited key
				continue;
			}
			copyJoints_t copyJoint;
			kaStr jointName = kv->GetKey();
			// The key names the body's joint and the value the head's. "copy_joint_world neck"
			// with the value "base" overrides the head's joint "base" in world space from the
			// body's "neck", while "copy_joint neck" does so in local space. The space that ends
			// each prefix keeps the two kinds apart.
			if (jointName.StripLeadingOnce("copy_joint_world ")) {
				copyJoint.mod = JMT_WORLD_OVERRIDE;
			} else {
				jointName.StripLeadingOnce("copy_joint ");
				copyJoint.mod = JMT_LOCAL_OVERRIDE;
			}
			copyJoint.from = animator.GetJointHandle(jointName.c_str());
			// An unknown joint costs only this one copy and a warning, whereas a missing
			// head_joint in SetupHead is an error.
			if (copyJoint.from == NO_JOINT) {
				gameLocal.Warning("Unknown copy_joint '%s' on entity %s", jointName.c_str(), name.c_str());
				continue;
			}
			jointName = kv->GetValue();
			copyJoint.to = headEnt->GetAnimator()->GetJointHandle(jointName.c_str());
			if (copyJoint.to == NO_JOINT) {
				gameLocal.Warning("Unknown copy_joint '%s' on head of entity %s", jointName.c_str(), name.c_str());
				continue;
			}
			copyJoints.Append(copyJoint);
		}
	}

	blinkAnim = headAnimator->GetAnim("blink");
	nextBlinkTime = 0;
	blinkMin = int(spawnArgs.GetFloat("blink_min", "0.5") * 1000.0f);
	blinkMax = int(spawnArgs.GetFloat("blink_max", "8") * 1000.0f);

	if (headAnimator->HasAnim("def_head")) {
		const int anim = headAnimator->GetAnim("def_head");
		headAnimator->CycleAnim(head.GetEntity() ? ANIMCHANNEL_ALL : ANIMCHANNEL_HEAD, anim, gameLocal.time, 0);
	}

	const char *jointName = nullptr;
	// True only if the key is present. Otherwise soundJoint stays NO_JOINT, and
	// GetPhysicsToSoundTransform places the sound at eye height instead.
	if (spawnArgs.GetString("sound_bone", "", &jointName)) {
		soundJoint = animator.GetJointHandle(jointName);
		if (soundJoint == NO_JOINT) {
			gameLocal.Warning("kaAnimated '%s' at (%s): cannot find joint '%s' for sound playback", name.c_str(),
				GetPhysics()->GetOrigin().ToString(0), jointName);
		}
	}

	finalBoss = spawnArgs.GetBool("finalBoss", "0");

	FinishSetup();
}

// The part of the set-up that Spawn and Restart share. The type has to be set before
// ConstructScriptObject, which raises an error if there is no script object.
void kaActor::FinishSetup() {
	const char *scriptObjectName = nullptr;
	if (spawnArgs.GetString("scriptobject", nullptr, &scriptObjectName)) {
		if (!scriptObject.SetType(scriptObjectName)) {
			gameLocal.Error("Script object '%s' not found on entity '%s'.", scriptObjectName, name.c_str());
		}
		ConstructScriptObject();
	}
	SetupBody();
}

// Requires the old head to be gone, because SetupHead would spawn a second one and overwrite the
// pointer to the first. Damage groups, copied joints and the def_attach entities are left as Spawn
// made them.
void kaActor::Restart() {
	if (head.GetEntity()) {
		gameLocal.Error("!head.GetEntity()");
	}
	SetupHead();
	FinishSetup();
}

// Returns false if the actor names no ragdoll, whether the key is missing or empty. Spawn ignores
// the result, so having none is an ordinary case. The animator is set before Load, which works on
// the figure that uses it.
bool kaActor::LoadAF() {
	const char *fileName = nullptr;
	if (!spawnArgs.GetString("ragdoll", "", &fileName) || !*fileName) {
		return false;
	}
	af.SetAnimator(GetAnimator());
	return af.Load(this, fileName);
}

// The result can be either of two animators, so joint handles and animation numbers obtained from
// it are valid only for that same one.
kaAnimator *kaActor::HeadAnimator() {
	kaAFAttachment *headEnt = head.GetEntity();
	return headEnt ? headEnt->GetAnimator() : &animator;
}

// Reads the joint and the offsets from the attached entity's own spawn arguments, so its "origin"
// and "angles" are relative to the joint and not places in the world. With the joint at (100, 0,
// 50), an origin of (0, 0, 4) and an unrotated model, the entity goes to (100, 0, 54).
void kaActor::Attach(kaEntity *ent) {
	// The reference lasts only until the list grows again, and with steps of one slot the next
	// Alloc can already move the array.
	kaAttachInfo &attach = attachments.Alloc();
	const char *jointName = ent->spawnArgs.GetString("joint");
	const jointHandle_t joint = animator.GetJointHandle(jointName);
	if (joint == NO_JOINT) {
		gameLocal.Error("Joint '%s' not found for attaching '%s' on '%s'", jointName,
			ent->spawnArgs.GetString("classname"), name.c_str());
	}
	const kaAngles angleOffset = ent->spawnArgs.GetAngles("angles", "0 0 0");
	const kaVec3 originOffset = ent->spawnArgs.GetVector("origin", "0 0 0");

	attach.channel = animator.GetChannelForJoint(joint);
	attach.ent = ent;

	kaVec3 origin;
	kaMat3 axis;
	GetJointWorldTransform(joint, gameLocal.time, origin, axis);
	// The position offset turns with the whole model, while the angles are applied on top of the
	// joint's own axis.
	ent->SetOrigin(origin + originOffset * renderEntity.axis);
	ent->SetAxis(angleOffset.ToMat3() * axis);
	ent->BindToJoint(this, joint, true);
	ent->cinematic = cinematic;
}

// Fills two lists that are indexed by joint handle. If "damage_zone chest" selects joints 5 and 6,
// both get the group "chest", and "damage_scale chest" with "0.5" then sets their scales to 0.5. A
// joint in no zone keeps an empty group and the scale 1. If two zones select the same joint, the
// one read later wins.
void kaActor::SetupDamageGroups() {
	const int numJoints = animator.NumJoints();
	damageGroups.SetNum(numJoints);
	for (int i = 0; i < numJoints; i++) {
		damageGroups[i].Clear();
	}
	kaList<jointHandle_t> jointList;
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix("damage_zone "); kv;
		kv = spawnArgs.MatchPrefix("damage_zone ", kv)) {
		kaStr groupName = kv->GetKey();
		groupName.StripLeading("damage_zone ");
		groupName.StripTrailing("damage_zone ");
		animator.GetJointList(kv->GetValue().c_str(), jointList);
		for (int i = 0; i < jointList.Num(); i++) {
			const jointHandle_t joint = jointList[i];
			damageGroups[joint] = groupName;
		}
	}

	damageScales.SetNum(numJoints);
	for (int i = 0; i < numJoints; i++) {
		damageScales[i] = 1.0f;
	}
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix("damage_scale "); kv;
		kv = spawnArgs.MatchPrefix("damage_scale ", kv)) {
		// atof gives 0 for text that does not start with a number. A scale whose group has no
		// joints matches nothing and has no effect.
		const float scale = float(atof(kv->GetValue().c_str()));
		kaStr groupName = kv->GetKey();
		groupName.StripLeading("damage_scale ");
		groupName.StripTrailing("damage_scale ");
		for (int i = 0; i < numJoints; i++) {
			if (damageGroups[i] == groupName) {
				damageScales[i] = scale;
			}
		}
	}
}

// Makes nothing on a client or without a "def_head" key, so code that uses the head has to allow
// for its absence.
void kaActor::SetupHead() {
	if (gameLocal.isClient) {
		return;
	}
	const char *headModel = spawnArgs.GetString("def_head", "");
	if (!*headModel) {
		return;
	}
	const char *jointName = spawnArgs.GetString("head_joint");
	const jointHandle_t joint = animator.GetJointHandle(jointName);
	if (joint == NO_JOINT) {
		gameLocal.Error("Joint '%s' not found for 'head_joint' on '%s'", jointName, name.c_str());
	}

	// damage the head takes reaches the body at the first joint of the head group
	jointHandle_t damageJoint = joint;
	// If no joint belongs to the group "head", the damage goes to the joint named by head_joint.
	for (int i = 0; i < damageGroups.Num(); i++) {
		if (damageGroups[i] == "head") {
			damageJoint = i;
			break;
		}
	}
	kaDict args;
	// The head is an entity with spawn arguments of its own, so the body's sound keys are copied
	// for it to find.
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix("snd_"); kv; kv = spawnArgs.MatchPrefix("snd_", kv)) {
		args.Set(kv->GetKey().c_str(), kv->GetValue().c_str());
	}
	// Written out in either case, so that the head gets an explicit value even if the body has no
	// such key: absent counts as "1".
	args.Set("slowmo", spawnArgs.GetBool("slowmo", "1") ? "1" : "0");
	// the head spawns with its model, so that it finds its idle anim
	args.Set("model", headModel);
	args.Set("noclipmodel", "1");

	kaAFAttachment *headEnt = static_cast<kaAFAttachment *>(gameLocal.SpawnEntityType(kaAFAttachment::Type, &args));
	headEnt->SetName(va("%s_head", name.c_str()));
	headEnt->SetBody(this, headModel, damageJoint);
	// The pointer works by spawn id and not by address, which is why GetEntity can give null after
	// the head has been removed.
	head = headEnt;

	const char *xray = nullptr;
	if (spawnArgs.GetString("skin_head_xray", "", &xray)) {
		headEnt->xraySkin = declManager->FindSkin(xray);
		headEnt->UpdateModel();
	}

	// The head is also listed as an attachment, so loops over that list reach it too.
	kaAttachInfo &attach = attachments.Alloc();
	attach.channel = animator.GetChannelForJoint(joint);
	attach.ent = headEnt;

	kaVec3 origin;
	kaMat3 axis;
	animator.GetJointTransform(joint, gameLocal.time, origin, axis);
	// The joint's place is relative to the model and has to be turned and moved into the world.
	// With the model at (100, 0, 0) and unrotated, a joint at (0, 0, 60) and a modelOffset of (0,
	// 0, 2) give (100, 0, 62). The joint's own axis is not used: the head takes the body's.
	origin = renderEntity.origin + (origin + modelOffset) * renderEntity.axis;
	headEnt->SetOrigin(origin);
	headEnt->SetAxis(renderEntity.axis);
	headEnt->BindToJoint(this, joint, true);
}

void kaActor::SetupBody() {
	animator.ClearAllAnims(gameLocal.time, 0);
	animator.ClearAllJoints();

	kaAFAttachment *headEnt = head.GetEntity();
	kaAnimator *eyeAnimator = headEnt ? headEnt->GetAnimator() : &animator;
	leftEyeJoint = eyeAnimator->GetJointHandle(spawnArgs.GetString("bone_leftEye"));
	rightEyeJoint = eyeAnimator->GetJointHandle(spawnArgs.GetString("bone_rightEye"));

	float eyeHeight = 0.0f;
	// The eye's place comes from the first of three sources that applies: the eye_height key, the
	// left eye's joint in the "idle" animation, or 6 units below the top of the physics bounds, so
	// that a top at 74 gives 68. The first and the last set only the height.
	if (spawnArgs.GetFloat("eye_height", "0", eyeHeight)) {
		eyeOffset.z = eyeHeight;
	} else if (eyeAnimator->HasAnim("idle") && leftEyeJoint != NO_JOINT) {
		kaVec3 pos;
		kaMat3 axis;
		// The animation is started only to measure the joint at its first moment. It is then
		// cleared, and ForceUpdate keeps the measured pose from being reused.
		eyeAnimator->PlayAnim(ANIMCHANNEL_ALL, eyeAnimator->GetAnim("idle"), gameLocal.time, 0);
		eyeAnimator->GetJointTransform(leftEyeJoint, gameLocal.time, pos, axis);
		eyeAnimator->ClearAllAnims(gameLocal.time, 0);
		eyeAnimator->ForceUpdate();
		if (headEnt) {
			// The joint's place is relative to the head entity, so the distance from body to head
			// is added: a head 60 above the body and an eye 5 above the head give a height of 65,
			// plus the model's offset.
			eyeOffset = headEnt->GetPhysics()->GetOrigin() - GetPhysics()->GetOrigin() + pos + modelOffset;
		} else {
			eyeOffset = pos + modelOffset;
		}
	} else {
		eyeOffset.z = GetPhysics()->GetBounds()[1].z - 6.0f;
	}
	// A separate head has its animator to itself and uses all channels; otherwise the head shares
	// the body's animator and must keep to its own channel, beside the torso and the legs.
	headAnimState.Init(this, eyeAnimator, headEnt ? ANIMCHANNEL_ALL : ANIMCHANNEL_HEAD);

	waitState = "";

	torsoAnimState.Init(this, &animator, ANIMCHANNEL_TORSO);
	legsAnimState.Init(this, &animator, ANIMCHANNEL_LEGS);
}

// Starts the script object's constructor on the actor's thread. A second call, as from Restart,
// ends what the thread was running and uses it again, so there is one script thread per actor.
kaThread *kaActor::ConstructScriptObject() {
	if (!scriptObject.HasObject()) {
		gameLocal.Error("No scriptobject set on '%s'.  Check the '%s' entityDef.", name.c_str(), GetEntityDefName());
	}
	if (scriptThread) {
		scriptThread->End();
	} else {
		scriptThread = new kaThread();
		// The thread is not to delete itself when it ends, since scriptThread keeps pointing at
		// it; FreeThread deletes it.
		scriptThread->ManualDelete();
		scriptThread->SetOwnerRuns();
		scriptThread->SetThreadName(name.c_str());
	}
	const function_t *constructor = scriptObject.GetConstructor();
	if (!constructor) {
		gameLocal.Error("Missing constructor on '%s' for entity '%s'", scriptObject.GetTypeName(), name.c_str());
	}
	// Clears the object's variables first, so that a repeated construction does not see values
	// from the last one.
	scriptObject.ClearObject();
	scriptThread->CallFunction(this, constructor, true);
	return scriptThread;
}

// Deletes the thread only if it is still listed, but sets the caller's pointer to null in either
// case, so the pointer cannot be used again by mistake.
void kaActor::FreeThread(kaThread *&thread) {
	if (thread && IsListedThread(thread)) {
		delete thread;
	}
	thread = nullptr;
}

bool kaActor::IsListedThread(const kaThread *thread) {
	// compares pointers only, so that a thread freed before is never read
	for (int i = 0; i < kaThread::NumThreads(); i++) {
		if (kaThread::GetThreadByIndex(i) == thread) {
			return true;
		}
	}
	return false;
}

// The animation states stop before the script thread. Afterwards scriptThread is null, so a second
// call passes over it.
void kaActor::ShutdownThreads() {
	headAnimState.Shutdown();
	legsAnimState.Shutdown();
	torsoAnimState.Shutdown();
	if (scriptThread && IsListedThread(scriptThread)) {
		scriptThread->End();
		scriptThread->PostEventMS(&EV_Remove, 0);
	}
	FreeThread(scriptThread);
}

// Applies the pairs collected in Spawn, in which "from" is a handle on the body's animator and
// "to" one on the head's.
void kaActor::CopyJointsFromBodyToHead() {
	kaAFAttachment *headEnt = head.GetEntity();
	if (!headEnt) {
		return;
	}
	CopyJointsToHead(copyJoints, *headEnt, *headEnt->GetAnimator());
}

// ---------------------------------------------------------------- combat model and visibility

void kaActor::SetCombatModel() {
	// An actor that is hit by its bounding box gets no combat model, and LinkCombat leaves it out
	// for the same reason.
	if (useCombatBBox) {
		return;
	}
	kaAFEntity_Gibbable::SetCombatModel();
	if (kaAFAttachment *headEnt = head.GetEntity()) {
		headEnt->SetCombatModel();
	}
}

void kaActor::LinkCombat() {
	if (fl.hidden || useCombatBBox) {
		return;
	}
	kaAFEntity_Gibbable::LinkCombat();
	if (kaAFAttachment *headEnt = head.GetEntity()) {
		headEnt->LinkCombat();
	}
}

// Does not test for hidden as LinkCombat does, because Hide calls this after the actor has been
// hidden, and it must still take effect then.
void kaActor::UnlinkCombat() {
	kaAFEntity_Gibbable::UnlinkCombat();
	if (kaAFAttachment *headEnt = head.GetEntity()) {
		headEnt->UnlinkCombat();
	}
}

void kaActor::Hide() {
	kaAFEntity_Gibbable::Hide();
	if (kaAFAttachment *headEnt = head.GetEntity()) {
		headEnt->Hide();
	}
	for (kaEntity *ent = GetNextTeamEntity(); ent; ent = ent->GetNextTeamEntity()) {
		// The team also holds entities bound to other members. This test takes only those bound
		// directly to the actor, among them the head.
		if (ent->GetBindMaster() == this) {
			ent->Hide();
			if (ent->IsType(kaLight::Type)) {
				static_cast<kaLight *>(ent)->Off();
			}
		}
	}
	UnlinkCombat();
}

void kaActor::Show() {
	kaAFEntity_Gibbable::Show();
	if (kaAFAttachment *headEnt = head.GetEntity()) {
		headEnt->Show();
	}
	for (kaEntity *ent = GetNextTeamEntity(); ent; ent = ent->GetNextTeamEntity()) {
		if (ent->GetBindMaster() == this) {
			ent->Show();
			// The "lights_off" key is read from the actor and not from the light, so it keeps all
			// of its bound lights dark when it is shown again.
			if (ent->IsType(kaLight::Type) && !spawnArgs.GetBool("lights_off", "0")) {
				static_cast<kaLight *>(ent)->On();
			}
		}
	}
	// Has to follow the base class's Show, since LinkCombat returns at once while the actor is
	// still marked hidden.
	LinkCombat();
}

void kaActor::ProjectOverlay(const kaVec3 &origin, const kaVec3 &dir, float size, const char *material) {
	kaAFEntity_Gibbable::ProjectOverlay(origin, dir, size, material);
	for (kaEntity *ent = GetNextTeamEntity(); ent; ent = ent->GetNextTeamEntity()) {
		// The mark spreads only to parts that are bound directly to the actor, can take damage and
		// have "bleed" set.
		if (ent->GetBindMaster() == this && ent->fl.takedamage && ent->spawnArgs.GetBool("bleed")) {
			ent->ProjectOverlay(origin, dir, size, material);
		}
	}
}

// While the ragdoll is active it decides where the model is drawn; otherwise the model stands at
// modelOffset and turns with the view axis.
bool kaActor::GetPhysicsToVisualTransform(kaVec3 &origin, kaMat3 &axis) {
	if (af.IsActive()) {
		af.GetPhysicsToVisualTransform(origin, axis);
		return true;
	}
	origin = modelOffset;
	axis = viewAxis;
	return true;
}

bool kaActor::GetPhysicsToSoundTransform(kaVec3 &origin, kaMat3 &axis) {
	if (soundJoint != NO_JOINT) {
		animator.GetJointTransform(soundJoint, gameLocal.time, origin, axis);
		origin += modelOffset;
		axis = viewAxis;
	} else {
		// Goes against gravity by the eye height: with gravity pointing to (0, 0, -1) and an eye
		// height of 68, the sound comes from (0, 0, 68) relative to the actor.
		origin = GetPhysics()->GetGravityNormal() * -eyeOffset.z;
		axis.Identity();
	}
	return true;
}

void kaActor::Teleport(const kaVec3 &origin, const kaAngles &angles, kaEntity *) {
	// Raised by a quarter of a unit so that the actor does not start in contact with the floor.
	// Its speed is cleared below, or it would carry its old motion to the new place.
	GetPhysics()->SetOrigin(origin + kaVec3(0, 0, 0.25f));
	GetPhysics()->SetLinearVelocity(vec3_origin);
	viewAxis = angles.ToMat3();
	UpdateVisuals();
	if (!IsHidden()) {
		// whatever the actor lands in dies
		gameLocal.KillBox(this);
	}
}

// ---------------------------------------------------------------- save games

namespace {

// The function's own name, the part after the object type's "::".
const char *OwnName(const function_t *func) {
	// "monster::state_Idle" gives "state_Idle", and a name without "::" is returned whole. A null
	// function gives the empty text, which Restore turns back into null.
	if (!func) {
		return "";
	}
	const char *full = func->Name();
	const char *sep = strstr(full, "::");
	return sep ? sep + 2 : full;
}

}  // namespace

void kaActor::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(team);
	savefile->WriteInt(rank);
	savefile->WriteMat3(viewAxis);

	// The count goes first because Restore has to know how many objects to read.
	savefile->WriteInt(enemyList.Num());
	for (kaActor *ent = enemyList.Next(); ent; ent = ent->enemyNode.Next()) {
		savefile->WriteObject(ent);
	}

	savefile->WriteFloat(fovCosine);
	savefile->WriteVec3(eyeOffset);
	savefile->WriteVec3(modelOffset);
	savefile->WriteAngles(deltaViewAngles);

	savefile->WriteInt(nextPainTime);
	savefile->WriteInt(painDelay);
	savefile->WriteInt(painThreshold);

	savefile->WriteInt(damageGroups.Num());
	for (int i = 0; i < damageGroups.Num(); i++) {
		const kaStr &group = damageGroups[i];
		savefile->WriteString(group.c_str());
	}
	savefile->WriteInt(damageScales.Num());
	for (int i = 0; i < damageScales.Num(); i++) {
		const float scale = damageScales[i];
		savefile->WriteFloat(scale);
	}

	savefile->WriteBool(useCombatBBox);
	// The head and the attachments are stored as spawn ids, whereas enemies and the script thread
	// are stored as object references.
	savefile->WriteInt(head.GetSpawnId());

	savefile->WriteInt(copyJoints.Num());
	for (int i = 0; i < copyJoints.Num(); i++) {
		const copyJoints_t &copyJoint = copyJoints[i];
		savefile->WriteInt(copyJoint.mod);
		savefile->WriteJoint(copyJoint.from);
		savefile->WriteJoint(copyJoint.to);
	}

	savefile->WriteJoint(leftEyeJoint);
	savefile->WriteJoint(rightEyeJoint);
	savefile->WriteJoint(soundJoint);
	walkIK.Save(savefile);

	savefile->WriteString(animPrefix.c_str());
	savefile->WriteString(painAnim.c_str());
	savefile->WriteInt(blinkAnim);
	savefile->WriteInt(nextBlinkTime);
	savefile->WriteInt(blinkMin);
	savefile->WriteInt(blinkMax);

	savefile->WriteObject(scriptThread);
	savefile->WriteString(waitState.c_str());

	headAnimState.Save(savefile);
	torsoAnimState.Save(savefile);
	legsAnimState.Save(savefile);

	savefile->WriteBool(painEnabled);
	savefile->WriteBool(eyeFocusEnabled);
	savefile->WriteInt(preventPainUntil);

	savefile->WriteInt(attachments.Num());
	for (int i = 0; i < attachments.Num(); i++) {
		const kaAttachInfo &attach = attachments[i];
		savefile->WriteInt(attach.ent.GetSpawnId());
		savefile->WriteInt(attach.channel);
	}

	savefile->WriteBool(finalBoss);

	// A function's address does not hold from one run to the next, so the states are stored by
	// name and looked up again in Restore.
	savefile->WriteString(OwnName(currentState));
	savefile->WriteString(OwnName(nextState));

	savefile->WriteInt(damageCap);
}

void kaActor::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(team);
	savefile->ReadInt(rank);
	savefile->ReadMat3(viewAxis);

	// a count is bounded by what the file still holds: each element takes at least four bytes
	auto readCount = [&](const char *what) {
		int num = 0;
		savefile->ReadInt(num);
		// With 400 bytes left, 100 elements are accepted and 101 refused. Checking before SetNum
		// keeps a damaged count from asking for a huge list.
		if (num < 0 || num > savefile->BytesLeft() / 4) {
			savefile->Error("actor '%s' has %d %s in the save game", name.c_str(), num, what);
		}
		return num;
	};

	int num = readCount("enemies");
	for (int i = 0; i < num; i++) {
		kaClass *object = nullptr;
		savefile->ReadObject(object);
		// The type has to be checked before the cast, since a static_cast to the wrong class would
		// go unnoticed.
		if (!object || !object->IsType(kaActor::Type)) {
			savefile->Error("actor '%s' has an enemy that is no actor in the save game", name.c_str());
		}
		// Adding at the end keeps the saved order. Each actor has a single enemyNode, so it can be
		// in only one enemy list at a time.
		static_cast<kaActor *>(object)->enemyNode.AddToEnd(enemyList);
	}

	savefile->ReadFloat(fovCosine);
	savefile->ReadVec3(eyeOffset);
	savefile->ReadVec3(modelOffset);
	savefile->ReadAngles(deltaViewAngles);

	savefile->ReadInt(nextPainTime);
	savefile->ReadInt(painDelay);
	savefile->ReadInt(painThreshold);

	num = readCount("damage groups");
	damageGroups.SetNum(num);
	for (int i = 0; i < num; i++) {
		savefile->ReadString(damageGroups[i]);
	}
	num = readCount("damage scales");
	damageScales.SetNum(num);
	for (int i = 0; i < num; i++) {
		savefile->ReadFloat(damageScales[i]);
	}

	savefile->ReadBool(useCombatBBox);
	int spawnId = 0;
	savefile->ReadInt(spawnId);
	head.SetSpawnId(spawnId);

	num = readCount("copied joints");
	copyJoints.SetNum(num);
	for (int i = 0; i < num; i++) {
		// The number is checked against the range of the enum before the cast, so no undefined
		// kind of transform gets into the list.
		copyJoints[i].mod =
			jointModTransform_t(savefile->ReadIntWithin(JMT_NONE, JMT_WORLD_OVERRIDE, "a copied joint's transform"));
		savefile->ReadJoint(copyJoints[i].from);
		savefile->ReadJoint(copyJoints[i].to);
	}

	savefile->ReadJoint(leftEyeJoint);
	savefile->ReadJoint(rightEyeJoint);
	savefile->ReadJoint(soundJoint);
	walkIK.Restore(savefile);

	savefile->ReadString(animPrefix);
	savefile->ReadString(painAnim);
	savefile->ReadInt(blinkAnim);
	savefile->ReadInt(nextBlinkTime);
	savefile->ReadInt(blinkMin);
	savefile->ReadInt(blinkMax);

	kaClass *object = nullptr;
	savefile->ReadObject(object);
	// Null is accepted, as an actor without a script object has no thread.
	if (object && !object->IsType(kaThread::Type)) {
		savefile->Error("actor '%s' has a script thread that is no thread in the save game", name.c_str());
	}
	scriptThread = static_cast<kaThread *>(object);
	savefile->ReadString(waitState);

	headAnimState.Restore(savefile);
	torsoAnimState.Restore(savefile);
	legsAnimState.Restore(savefile);

	savefile->ReadBool(painEnabled);
	savefile->ReadBool(eyeFocusEnabled);
	savefile->ReadInt(preventPainUntil);

	num = readCount("attachments");
	attachments.SetNum(num);
	for (int i = 0; i < num; i++) {
		savefile->ReadInt(spawnId);
		attachments[i].ent.SetSpawnId(spawnId);
		savefile->ReadInt(attachments[i].channel);
	}

	savefile->ReadBool(finalBoss);

	kaStr stateName;
	savefile->ReadString(stateName);
	currentState = stateName.IsEmpty() ? nullptr : GetScriptFunction(stateName.c_str());
	savefile->ReadString(stateName);
	nextState = stateName.IsEmpty() ? nullptr : GetScriptFunction(stateName.c_str());

	savefile->ReadInt(damageCap);
}
