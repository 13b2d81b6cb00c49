// The animated entity: anims serviced each tic, the mesh posed through the
// joint callback when drawn, joint script events and bleeding wounds.
#include "vesk/entities/AnimatedEntity.h"
#include "vesk/Game_local.h"

#include <memory>

#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclParticle.h"
#include "kalib/BitMsg.h"
#include "renderer/material/Material.h"
#include "vesk/entities/GameEffects.h"
#include "vesk/net/EventQueue.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/SysCvar.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/Thread.h"

// Poses a skeletal entity through its animator and keeps the list of bleeding wounds on its
// joints. A tic runs physics, services the anims, presents the result and then lets the wounds
// emit smoke; a predicting client does the same without the wounds. A hit enters through
// AddDamageEffect on the server or ClientReceiveEvent on a client, and both end in
// AddLocalDamageEffect, which works from the joint's own frame. The render entity's joint count,
// joints and bounds come from the animator, so they are taken again when a model is set or
// restored. Script events read and override joints through the same animator.
kaGameEffectsNull gameEffectsNull;
// Starts at the null object, so the calls through this pointer need no null test before real
// effects are installed.
kaGameEffects *gameEffects = &gameEffectsNull;

namespace {

const int SND_CHANNEL_BODY = 3;
// Frames of joints beyond this many bytes are not built on the fly.
const size_t MAX_JOINT_FRAME_BYTES = 1 << 20;

}  // namespace

// The format letters must match the handlers' parameters in order, and the last character is the
// type handed back to the script. For "ddv" they are the joint, the transform type and a vector,
// which setJointAngle's handler receives as angles.
const kaEventDef EV_GetJointHandle("getJointHandle", "s", 'd');
const kaEventDef EV_ClearAllJoints("clearAllJoints");
const kaEventDef EV_ClearJoint("clearJoint", "d");
const kaEventDef EV_SetJointPos("setJointPos", "ddv");
const kaEventDef EV_SetJointAngle("setJointAngle", "ddv");
const kaEventDef EV_GetJointPos("getJointPos", "d", 'v');
const kaEventDef EV_GetJointAngle("getJointAngle", "d", 'v');

KA_GAME_CLASS_DEFINE(kaAnimatedEntity, kaEntity)
	KA_GAME_EVENT(EV_GetJointHandle, kaAnimatedEntity::Event_GetJointHandle)
	KA_GAME_EVENT(EV_ClearAllJoints, kaAnimatedEntity::Event_ClearAllJoints)
	KA_GAME_EVENT(EV_ClearJoint, kaAnimatedEntity::Event_ClearJoint)
	KA_GAME_EVENT(EV_SetJointPos, kaAnimatedEntity::Event_SetJointPos)
	KA_GAME_EVENT(EV_SetJointAngle, kaAnimatedEntity::Event_SetJointAngle)
	KA_GAME_EVENT(EV_GetJointPos, kaAnimatedEntity::Event_GetJointPos)
	KA_GAME_EVENT(EV_GetJointAngle, kaAnimatedEntity::Event_GetJointAngle)
KA_GAME_CLASS_END

kaAnimatedEntity::kaAnimatedEntity() : damageEffects(nullptr) {
	animator.SetEntity(this);
}

kaAnimatedEntity::~kaAnimatedEntity() {
	// The entity owns its wound nodes. The next pointer is read before the delete, since the node
	// is gone afterwards.
	while (damageEffects) {
		damageEffect_t *next = damageEffects->next;
		delete damageEffects;
		damageEffects = next;
	}
}

// ---------------------------------------------------------------- save games

void kaAnimatedEntity::Save(kaSaveGame *savefile) const {
	// The animator is the whole record of this class, and Restore must read exactly that. The
	// wound list is not written.
	animator.Save(savefile);
}

void kaAnimatedEntity::Restore(kaRestoreGame *savefile) {
	// the animator's restore starts from an empty animator, which takes the
	// entity off the animating list; an entity saved animating stays on it
	const bool animating = (thinkFlags & TH_ANIMATE) != 0;
	animator.Restore(savefile);
	if (animating) {
		BecomeActive(TH_ANIMATE);
	}
	// The joint pointer and count in the render entity belong to the animator's state before the
	// restore, so they are fetched again.
	if (animator.ModelHandle()) {
		TakeAnimatorModel();
		// A handle of -1 means that the render world holds no entity for this one. An existing one
		// is updated at once, so that it does not keep the former joints.
		if (modelDefHandle != -1 && gameRenderWorld) {
			gameRenderWorld->UpdateEntityDef(modelDefHandle, &renderEntity);
		}
	}
}

void kaAnimatedEntity::TakeAnimatorModel() {
	renderEntity.callback = kaEntity::ModelCallback;
	// Count and pointer are taken together, because the range tests against numJoints elsewhere in
	// this class guard accesses through joints.
	animator.GetJoints(&renderEntity.numJoints, &renderEntity.joints);
	animator.GetBounds(gameLocal.time, renderEntity.bounds);
}

// ---------------------------------------------------------------- model and think

void kaAnimatedEntity::SetModel(const char *modelname) {
	FreeModelDef();
	renderEntity.hModel = animator.SetModel(modelname);
	// No handle from the animator means that the name is not a model it can animate, and the plain
	// entity's SetModel takes over without joints or callback from here.
	if (!renderEntity.hModel) {
		kaEntity::SetModel(modelname);
		return;
	}
	// A skin that is already set wins; the model's default only fills the gap.
	if (!renderEntity.skin) {
		renderEntity.skin = animator.ModelDef()->GetDefaultSkin();
	}
	TakeAnimatorModel();
	UpdateVisuals();
}

void kaAnimatedEntity::Think() {
	RunPhysics();
	UpdateAnimation();
	Present();
	// Comes last because the smoke starts from the render entity's place and the joints at this
	// tic's time, which the steps above have settled.
	UpdateDamageEffects();
}

void kaAnimatedEntity::ClientPredictionThink() {
	RunPhysics();
	UpdateAnimation();
	Present();
}

void kaAnimatedEntity::UpdateAnimation() {
	if (!(thinkFlags & TH_ANIMATE) || !animator.ModelHandle()) {
		return;
	}
	// A hidden entity does not advance its anims, but the test for a changed frame below still
	// runs, so forced changes reach its bounds.
	if (!IsHidden()) {
		animator.ServiceAnims(gameLocal.previousTime, gameLocal.time);
	}
	if (!animator.FrameHasChanged(gameLocal.time)) {
		return;
	}
	animator.GetBounds(gameLocal.time, renderEntity.bounds);
	// A minimum x above the maximum x marks bounds that enclose nothing, which is worth a message
	// only when the entity can be seen.
	if (renderEntity.bounds[0][0] > renderEntity.bounds[1][0] && !IsHidden()) {
		gameLocal.DPrintf("%d: inside out bounds\n", gameLocal.time);
	}
	UpdateVisuals();
	// Cleared after the bounds and visuals are renewed, so one forced update leads to one refresh.
	animator.ClearForceUpdate();
}

// ---------------------------------------------------------------- joints

bool kaAnimatedEntity::GetJointWorldTransform(jointHandle_t jointHandle, int currentTime, kaVec3 &offset,
	kaMat3 &axis) {
	kaVec3 jointOffset;
	kaMat3 jointAxis;
	// The result goes to locals first, so on failure the caller's offset and axis stay as they
	// were. Event_GetJointPos and Event_GetJointAngle rely on this for their default answers.
	if (!animator.GetJointTransform(jointHandle, currentTime, jointOffset, jointAxis)) {
		return false;
	}
	ConvertLocalToWorldTransform(jointOffset, jointAxis);
	offset = jointOffset;
	axis = jointAxis;
	return true;
}

bool kaAnimatedEntity::GetJointTransformForAnim(jointHandle_t jointHandle, int animNum, int frameTime,
	kaVec3 &offset, kaMat3 &axis) const {
	const kaAnim *anim = animator.GetAnim(animNum);
	const int numJoints = animator.NumJoints();
	if (!anim || jointHandle < 0 || jointHandle >= numJoints || !animator.ModelDef()) {
		return false;
	}
	// A frame that reaches 1 << 20 bytes, 1048576, is refused, the limit itself included. The
	// product is formed in size_t so that it is not cut to an int.
	if (size_t(numJoints) * sizeof(kaJointMat) >= MAX_JOINT_FRAME_BYTES) {
		gameLocal.Error("kaAnimatedEntity::GetJointTransformForAnim: %d joints are too many", numJoints);
	}
	std::unique_ptr<kaJointMat[]> frame(new kaJointMat[size_t(numJoints)]);
	// The whole skeleton is built into a scratch frame even though one joint is wanted, and only
	// the anim's MD5Anim(0) is sampled. The animator's blends and joint overrides play no part.
	gameEdit->ANIM_CreateAnimFrame(animator.ModelHandle(), anim->MD5Anim(0), numJoints, frame.get(), frameTime,
		animator.ModelDef()->GetVisualOffset(), animator.RemoveOrigin());
	offset = frame[jointHandle].ToVec3();
	axis = frame[jointHandle].ToMat3();
	return true;
}

void kaAnimatedEntity::JointWorldFromRender(jointHandle_t jointNum, kaVec3 &origin, kaMat3 &axis) const {
	// There is no range test here: callers must have checked jointNum against numJoints and joints
	// against null, as AddDamageEffect and ClientReceiveEvent do.
	const kaJointMat &joint = renderEntity.joints[jointNum];
	axis = joint.ToMat3() * renderEntity.axis;
	// A vector times an axis is the sum of the axis rows weighted by its components. With the
	// entity at (100, 0, 0) and its first row (0, 1, 0), a joint at (10, 0, 0) lands at (100, 10,
	// 0).
	origin = renderEntity.origin + joint.ToVec3() * renderEntity.axis;
}

// ---------------------------------------------------------------- wounds

void kaAnimatedEntity::AddDamageEffect(const trace_t &collision, const kaVec3 &velocity, const char *damageDefName) {
	if (!g_bloodEffects.GetBool() || !renderEntity.joints) {
		return;
	}
	const kaDeclEntityDef *def = gameLocal.FindEntityDef(damageDefName, false);
	if (!def) {
		return;
	}
	// clip models of a posed mesh carry negative ids for its joints
	if (collision.contact.id >= 0) {
		return;
	}
	// Id -1 is joint 0 and id -5 is joint 4. Since the id is negative here, the result cannot be
	// below zero and only the upper bound needs a test.
	const jointHandle_t jointNum = -1 - collision.contact.id;
	if (jointNum >= renderEntity.numJoints) {
		return;
	}
	kaVec3 dir = velocity;
	dir.Normalize();

	kaVec3 origin;
	kaMat3 axis;
	JointWorldFromRender(jointNum, origin, axis);
	// in the joint's frame: the components along its axes
	kaVec3 localOrigin, localNormal, localDir;
	// Joint coordinates keep the wound in place on the limb while the mesh moves, and let a client
	// put it on its own pose.
	axis.ProjectVector(collision.contact.point - origin, localOrigin);
	axis.ProjectVector(collision.contact.normal, localNormal);
	axis.ProjectVector(dir, localDir);

	AddLocalDamageEffect(jointNum, localOrigin, localNormal, localDir, def, collision.contact.material);

	if (gameLocal.isServer) {
		byte buffer[MAX_EVENT_PARAM_SIZE];
		kaBitMsg msg;
		// ClientReceiveEvent must read these fields in the same order and widths: a short, three
		// floats, two 24-bit directions and two ints.
		msg.Init(buffer, sizeof(buffer));
		msg.WriteShort(jointNum);
		msg.WriteFloat(localOrigin[0]);
		msg.WriteFloat(localOrigin[1]);
		msg.WriteFloat(localOrigin[2]);
		msg.WriteDirection(localNormal, 24);
		msg.WriteDirection(localDir, 24);
		msg.WriteInt(gameLocal.ServerRemapDecl(-1, DECL_ENTITYDEF, def->Index()));
		// A contact without a material is given as index -1; the receiver takes a negative index
		// as no material.
		msg.WriteInt(gameLocal.ServerRemapDecl(-1, DECL_MATERIAL,
			collision.contact.material ? collision.contact.material->Index() : -1));
		ServerSendEvent(EVENT_ADD_DAMAGE_EFFECT, &msg, false, -1);
	}
}

void kaAnimatedEntity::AddLocalDamageEffect(jointHandle_t jointNum, const kaVec3 &localOrigin,
	const kaVec3 &localNormal, const kaVec3 &localDir, const kaDeclEntityDef *def,
	const kaMaterial *collisionMaterial) {
	// Puts the game on this entity's time group for the rest of the scope, so that the wound's
	// start time counts on the clock named to EmitSmoke later.
	SetTimeState clock(timeGroup);

	kaVec3 jointOrigin;
	kaMat3 jointAxis;
	JointWorldFromRender(jointNum, jointOrigin, jointAxis);
	// Undoes the projection made in AddDamageEffect: the components along the joint's axes are
	// multiplied by those axes and give the world point back.
	const kaVec3 origin = jointOrigin + localOrigin * jointAxis;
	const kaVec3 dir = localDir * jointAxis;

	// Type 0 stands for a surface without a type. A hit with no material therefore gives 0, then 1
	// from GetDefaultSurfaceType unless a subclass answers otherwise. The mask is applied again at
	// the table because that answer is not masked.
	int type = collisionMaterial ? collisionMaterial->surfaceFlags & SURF_TYPE_MASK : 0;
	if (type == 0) {
		type = GetDefaultSurfaceType();
	}
	const char *typeName = surfaceTypeNames[type & SURF_TYPE_MASK];

	const kaStr soundKey = kaStr::Format("snd_%s", typeName);
	const char *sound = spawnArgs.GetString(soundKey.c_str());
	// The entity's own spawn arguments override the damage declaration; if both are empty there is
	// no sound.
	if (!sound[0]) {
		sound = def->dict.GetString(soundKey.c_str());
	}
	if (sound[0]) {
		StartSoundShader(declManager->FindSound(sound), SND_CHANNEL_BODY, 0, false, nullptr);
	}

	// spawn arguments first, then the declaration
	auto randomKey = [&](const char *prefix) {
		// The surface name is joined to the prefix, and RandomPrefix chooses among the keys that
		// begin with the result, so a declaration can list several variants for one surface.
		const kaStr key = kaStr::Format("%s%s", prefix, typeName);
		const char *value = spawnArgs.RandomPrefix(key.c_str(), gameLocal.random);
		if (!value[0]) {
			value = def->dict.RandomPrefix(key.c_str(), gameLocal.random);
		}
		return value;
	};
	const char *splat = randomKey("mtr_splat_");
	if (splat[0]) {
		gameEffects->BloodSplat(origin, dir, 64.0f, splat);
	}
	// In single player the player's own body gets no wound overlay; other entities do, and in
	// multiplayer players do too.
	if (gameLocal.isMultiplayer || !gameLocal.IsPlayer(this)) {
		const char *wound = randomKey("mtr_wound_");
		if (wound[0]) {
			ProjectOverlay(origin, dir, 20.0f, wound);
		}
	}

	const kaStr smokeKey = kaStr::Format("smoke_wound_%s", typeName);
	const char *bleed = spawnArgs.GetString(smokeKey.c_str());
	if (!bleed[0]) {
		bleed = def->dict.GetString(smokeKey.c_str());
	}
	if (bleed[0]) {
		damageEffect_t *effect = new damageEffect_t;
		// Put at the head, which keeps the list newest first as DamageEffects promises.
		effect->next = damageEffects;
		damageEffects = effect;
		effect->jointNum = jointNum;
		effect->localOrigin = localOrigin;
		effect->localNormal = localNormal;
		effect->type = static_cast<const kaDeclParticle *>(declManager->FindType(DECL_PARTICLE, bleed));
		// The time has two uses: it is the start of the particle system for EmitSmoke, and a value
		// other than 0 marks the wound as still bleeding.
		effect->time = gameLocal.time;
	}
}

void kaAnimatedEntity::UpdateDamageEffects() {
	// Walking by the address of the link lets the head and inner nodes be unlinked alike. After a
	// removal the link stays put, because it already leads to the following wound. This pass runs
	// even with blood turned off, so finished wounds are still freed.
	for (damageEffect_t **link = &damageEffects; *link;) {
		damageEffect_t *effect = *link;
		if (effect->time == 0) {
			*link = effect->next;
			delete effect;
		} else {
			link = &effect->next;
		}
	}
	if (!g_bloodEffects.GetBool()) {
		return;
	}
	for (damageEffect_t *effect = damageEffects; effect; effect = effect->next) {
		kaVec3 origin;
		kaMat3 axis;
		// Takes the joint from the animator at the present time, not from the pose last drawn as
		// JointWorldFromRender does, so the smoke follows a body whose mesh is not being rendered.
		animator.GetJointTransform(effect->jointNum, gameLocal.time, origin, axis);
		axis *= renderEntity.axis;
		origin = renderEntity.origin + origin * renderEntity.axis;
		const kaVec3 start = origin + effect->localOrigin * axis;
		if (!gameEffects->EmitSmoke(effect->type, effect->time, gameLocal.random.CRandomFloat(), start, axis,
				timeGroup)) {
			// Marks the wound as finished; the next call frees it. A full smoke pool answers true,
			// so it does not end the bleeding.
			effect->time = 0;
		}
	}
}

bool kaAnimatedEntity::ClientReceiveEvent(int event, int time, const kaBitMsg &msg) {
	if (event != EVENT_ADD_DAMAGE_EFFECT) {
		return kaEntity::ClientReceiveEvent(event, time, msg);
	}
	// The whole message is read before anything is judged, in the order AddDamageEffect wrote it.
	const jointHandle_t jointNum = msg.ReadShort();
	kaVec3 localOrigin;
	localOrigin[0] = msg.ReadFloat();
	localOrigin[1] = msg.ReadFloat();
	localOrigin[2] = msg.ReadFloat();
	const kaVec3 localNormal = msg.ReadDirection(24);
	const kaVec3 localDir = msg.ReadDirection(24);
	const int damageDefIndex = gameLocal.ClientRemapDecl(DECL_ENTITYDEF, msg.ReadInt());
	const int materialIndex = gameLocal.ClientRemapDecl(DECL_MATERIAL, msg.ReadInt());
	// the joint and both numbers come from the server: check them before use
	if (jointNum < 0 || jointNum >= renderEntity.numJoints || !renderEntity.joints || damageDefIndex < 0 ||
		damageDefIndex >= declManager->GetNumDecls(DECL_ENTITYDEF) ||
		materialIndex >= declManager->GetNumDecls(DECL_MATERIAL)) {
		// Nothing has been changed when a bad message is dropped. The answer is still true,
		// because the event was this class's own and has been dealt with.
		gameLocal.DPrintf("kaAnimatedEntity::ClientReceiveEvent: bad damage effect on '%s'\n", name.c_str());
		return true;
	}
	const kaDeclEntityDef *def =
		static_cast<const kaDeclEntityDef *>(declManager->DeclByIndex(DECL_ENTITYDEF, damageDefIndex));
	const kaMaterial *material = materialIndex >= 0
		? static_cast<const kaMaterial *>(declManager->DeclByIndex(DECL_MATERIAL, materialIndex))
		: nullptr;
	AddLocalDamageEffect(jointNum, localOrigin, localNormal, localDir, def, material);
	return true;
}

// ---------------------------------------------------------------- script events

void kaAnimatedEntity::Event_GetJointHandle(const char *jointname) {
	kaThread::ReturnInt(animator.GetJointHandle(jointname));
}

void kaAnimatedEntity::Event_ClearAllJoints() {
	animator.ClearAllJoints();
}

void kaAnimatedEntity::Event_ClearJoint(jointHandle_t jointnum) {
	animator.ClearJoint(jointnum);
}

void kaAnimatedEntity::Event_SetJointPos(jointHandle_t jointnum, jointModTransform_t transform_type,
	const kaVec3 &pos) {
	animator.SetJointPos(jointnum, transform_type, pos);
}

void kaAnimatedEntity::Event_SetJointAngle(jointHandle_t jointnum, jointModTransform_t transform_type,
	const kaAngles &angles) {
	animator.SetJointAxis(jointnum, transform_type, angles.ToMat3());
}

void kaAnimatedEntity::Event_GetJointPos(jointHandle_t jointnum) {
	// The default answer for a joint out of range: the script gets the zero vector after the
	// warning.
	kaVec3 offset = vec3_origin;
	kaMat3 axis;
	if (!GetJointWorldTransform(jointnum, gameLocal.time, offset, axis)) {
		gameLocal.Warning("Joint # %d out of range on entity '%s'", jointnum, name.c_str());
	}
	kaThread::ReturnVector(offset);
}

void kaAnimatedEntity::Event_GetJointAngle(jointHandle_t jointnum) {
	kaVec3 offset;
	// Identity turns into zero angles, so a failed lookup still returns a defined value.
	kaMat3 axis = mat3_identity;
	if (!GetJointWorldTransform(jointnum, gameLocal.time, offset, axis)) {
		gameLocal.Warning("Joint # %d out of range on entity '%s'", jointnum, name.c_str());
	}
	const kaAngles ang = axis.ToAngles();
	kaThread::ReturnVector(kaVec3(ang[0], ang[1], ang[2]));
}

void kaAnimatedEntity::CopyJointsToHead(const kaList<copyJoints_t> &joints, const kaEntity &headEnt,
	kaAnimator &headAnimator) {
	for (int i = 0; i < joints.Num(); i++) {
		const copyJoints_t &copyJoint = joints[i];
		kaVec3 pos;
		kaMat3 axis;
		if (copyJoint.mod == JMT_WORLD_OVERRIDE) {
			// the body joint in the world, then in the head's frame
			GetJointWorldTransform(copyJoint.from, gameLocal.time, pos, axis);
			// The transpose of a rotation is its inverse, so multiplying by it leads from the
			// world into the head's frame. With an unturned head at height 60, a body joint at
			// height 70 becomes 10 above the head's origin.
			const kaMat3 toHead = headEnt.GetPhysics()->GetAxis().Transpose();
			pos = (pos - headEnt.GetPhysics()->GetOrigin()) * toHead;
			axis = axis * toHead;
		} else {
			// A local transform is relative to the parent joint, so it carries over without the
			// head's place in the world.
			animator.GetJointLocalTransform(copyJoint.from, gameLocal.time, pos, axis);
		}
		headAnimator.SetJointPos(copyJoint.to, copyJoint.mod, pos);
		headAnimator.SetJointAxis(copyJoint.to, copyJoint.mod, axis);
	}
}
