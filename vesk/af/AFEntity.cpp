/*
 * Runs entities that are posed by a simulated figure and hit through a separate combat model.
 * LoadAF builds the figure, moves it to the remembered spawn pose and writes it into the animator;
 * after that each think runs the physics, lets UpdateAnimationControllers copy the bodies into the
 * joints, then presents and relinks the combat model at the drawn position. An attachment passes
 * hits to its body, naming its joint by a negative clip-model id. Gibbable figures burst once
 * damaged far enough or thrown, drawing a skeleton until a posted event removes them. Combat
 * models depend on the render handle, so they are unlinked before it is freed.
 */
#include "vesk/af/AFEntity.h"
#include "vesk/Game_local.h"

#include <cmath>

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "framework/services/RenderWorld.h"
#include "kalib/services/Common.h"
#include "renderer/models/Model.h"
#include "vesk/SysCvar.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"

static const int SND_CHANNEL_ANY = 0;
// Index into a render entity's shaderParms; the gib code stores the current game time there in
// seconds.
static const int SHADERPARM_TIME_OF_DEATH = 7;
static const int EDITOR_AF = 0x100;
// Milliseconds, like GIB_DELAY, since both are added to gameLocal.time; GIB_REMOVE_SECONDS goes to
// PostEventSec and is in seconds.
static const int BOUNCE_SOUND_DELAY = 500;
static const int GIB_DELAY = 200;
static const float GIB_REMOVE_SECONDS = 4.0f;
static const float GIB_SPEED = 75.0f;

const kaEventDef EV_SetConstraintPosition("SetConstraintPosition", "sv");
const kaEventDef EV_Gib("gib", "s");
const kaEventDef EV_Gibbed("<gibbed>", nullptr);

// A combat model made, or made again, from the render entity of the handle.
static void LoadCombatModel(kaClipModel *&combatModel, int modelDefHandle) {
	// An existing clip model is reloaded in place, so pointers to it stay valid. It leaves the
	// clip world before its shape changes and is not linked again here: the caller has to do that.
	if (combatModel) {
		combatModel->Unlink();
		combatModel->LoadModel(modelDefHandle);
	} else {
		combatModel = new kaClipModel(modelDefHandle);
	}
}

// Links the combat model, when there is one, where the entity is drawn. The
// model's shape is the drawn model's: while the entity has none (spawned but
// not drawn yet, or dropped by a client for a body out of its sight) there is
// nothing to link, and an empty model in the clip world would be traced and
// tested as the world's.
static void LinkCombatModel(kaClipModel *combatModel, kaEntity *ent, const renderEntity_s &renderEntity,
	int modelDefHandle) {
	if (combatModel && !ent->IsHidden() && modelDefHandle != -1) {
		combatModel->Link(gameLocal.clip, ent, 0, renderEntity.origin, renderEntity.axis, modelDefHandle);
	}
}

//===============================================================
// kaAFEntity_Base
//===============================================================

KA_GAME_CLASS_DEFINE(kaAFEntity_Base, kaAnimatedEntity)
	KA_GAME_EVENT(EV_SetConstraintPosition, kaAFEntity_Base::Event_SetConstraintPosition)
KA_GAME_CLASS_END

kaAFEntity_Base::kaAFEntity_Base()
	: combatModel(nullptr), combatModelContents(0), spawnOrigin(vec3_origin), spawnAxis(mat3_identity),
	  nextBounceSoundTime(0) {}

kaAFEntity_Base::~kaAFEntity_Base() {
	delete combatModel;
	combatModel = nullptr;
	// the figure's physics goes with the figure: the entity must not keep it
	if (GetPhysics() == af.GetPhysics()) {
		// The members are destroyed after this body has run, so the figure's physics still exists
		// here; by the time the base destructors run it is gone.
		SetPhysics(nullptr);
	}
}

// LoadAF places the figure by these two values, so they have to be taken before it runs and before
// the figure's physics replaces the entity's own.
void kaAFEntity_Base::Spawn() {
	spawnOrigin = GetPhysics()->GetOrigin(0);
	spawnAxis = GetPhysics()->GetAxis(0);
	nextBounceSoundTime = 0;
}

void kaAFEntity_Base::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(combatModelContents);
	savefile->WriteClipModel(combatModel);
	savefile->WriteVec3(spawnOrigin);
	savefile->WriteMat3(spawnAxis);
	savefile->WriteInt(nextBounceSoundTime);
	af.Save(savefile);
}

// Reads in exactly the order Save writes. The old combat model is deleted first because
// ReadClipModel is handed the pointer to fill.
void kaAFEntity_Base::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(combatModelContents);
	delete combatModel;
	combatModel = nullptr;
	savefile->ReadClipModel(combatModel);
	savefile->ReadVec3(spawnOrigin);
	savefile->ReadMat3(spawnAxis);
	savefile->ReadInt(nextBounceSoundTime);
	LinkCombat();
	// AddCodeConstraints is virtual, so the figure gets back what the derived class added in code,
	// and the saved constraint state finds the same constraints it was written from.
	af.Restore(savefile, [this] { AddCodeConstraints(); });
}

bool kaAFEntity_Base::LoadAF() {
	const char *fileName = nullptr;
	// A missing key is reported by the return value and not as an error; a figure that is named
	// but cannot be loaded is one.
	if (!spawnArgs.GetString("articulatedFigure", "*unknown*", &fileName)) {
		return false;
	}
	af.SetAnimator(GetAnimator());
	if (!af.Load(this, fileName)) {
		gameLocal.Error("kaAFEntity_Base::LoadAF: Couldn't load af file '%s' on entity '%s'", fileName,
			name.c_str());
	}
	af.Start();
	// Turn first, then move: the rotation comes from a bare matrix and so pivots on the world's
	// origin. With a spawn origin of (100, 0, 0) and a yaw of 90 degrees, moving first would swing
	// the figure round to (0, 100, 0).
	af.GetPhysics()->Rotate(spawnAxis.ToRotation(), -1);
	af.GetPhysics()->Translate(spawnOrigin, -1);
	// Poses from "body <name>" keys are applied after the placement, so the rotation and
	// translation above do not shift them.
	af.LoadState(spawnArgs);
	af.UpdateAnimation();
	animator.CreateFrame(gameLocal.time, true);
	UpdateVisuals();
	return true;
}

// The order matters: the animation reads the bodies the physics has just moved, and LinkCombat
// uses the render entity's origin, axis and handle, so it comes after Present.
void kaAFEntity_Base::Think() {
	RunPhysics();
	UpdateAnimation();
	if (thinkFlags & TH_UPDATEVISUALS) {
		Present();
		LinkCombat();
	}
}

void kaAFEntity_Base::FreeModelDef() {
	// The combat model takes its shape from the render handle, so it must leave the clip world
	// before that handle is freed.
	UnlinkCombat();
	kaEntity::FreeModelDef();
}

// True tells the caller that joints changed. An inactive figure returns false without touching the
// animator, which leaves the joints to the played animation.
bool kaAFEntity_Base::UpdateAnimationControllers() {
	return af.IsActive() && af.UpdateAnimation();
}

bool kaAFEntity_Base::GetPhysicsToVisualTransform(kaVec3 &origin, kaMat3 &axis) {
	if (af.IsActive()) {
		af.GetPhysicsToVisualTransform(origin, axis);
		return true;
	}
	return kaEntity::GetPhysicsToVisualTransform(origin, axis);
}

// Silent up to 80, full from 200, and a square-root rise between: a speed of 110 gives sqrt(30) /
// sqrt(120) = 0.5. The negative result stands apart from a volume of almost zero, which is still
// played.
float kaAFEntity_Base::BounceVolume(float speed) {
	if (speed <= 80.0f) {
		return -1.0f;
	}
	return speed > 200.0f ? 1.0f : std::sqrt(speed - 80.0f) / std::sqrt(120.0f);
}

bool kaAFEntity_Base::Collide(const trace_t &collision, const kaVec3 &velocity) {
	if (!af.IsActive()) {
		return false;
	}
	// The contact normal points against the motion, so the sign is turned to make an approach
	// positive: velocity (0, 0, -110) on a floor with normal (0, 0, 1) gives 110. Moving away
	// gives a negative speed, which BounceVolume calls silent.
	const float v = -(velocity * collision.contact.normal);
	const float volume = BounceVolume(v);
	if (volume < 0.0f || gameLocal.time <= nextBounceSoundTime) {
		return false;
	}
	// setting the volume without a sound would change the whole channel
	if (StartSound("snd_bounce", SND_CHANNEL_ANY, 0, false, nullptr)) {
		SetSoundVolume(volume);
	}
	// The pause starts even when no sound was played, so an entity without "snd_bounce" does not
	// try again at every contact.
	nextBounceSoundTime = gameLocal.time + BOUNCE_SOUND_DELAY;
	return false;
}

void kaAFEntity_Base::GetImpactInfo(kaEntity *ent, int id, const kaVec3 &point, impactInfo_s *info) {
	if (af.IsActive()) {
		af.GetImpactInfo(ent, id, point, info);
	} else {
		kaEntity::GetImpactInfo(ent, id, point, info);
	}
}

// Loaded and active are tested separately. An active figure takes the impulse alone; one that is
// loaded but not active takes it together with the entity's ordinary physics. AddForce follows the
// same rule.
void kaAFEntity_Base::ApplyImpulse(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &impulse) {
	if (af.IsLoaded()) {
		af.ApplyImpulse(ent, id, point, impulse);
	}
	if (!af.IsActive()) {
		kaEntity::ApplyImpulse(ent, id, point, impulse);
	}
}

void kaAFEntity_Base::AddForce(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &force) {
	if (af.IsLoaded()) {
		af.AddForce(ent, id, point, force);
	}
	if (!af.IsActive()) {
		kaEntity::AddForce(ent, id, point, force);
	}
}

void kaAFEntity_Base::ShowEditingDialog() {
	common->InitTool(EDITOR_AF, &spawnArgs);
}

void kaAFEntity_Base::SetCombatModel() {
	LoadCombatModel(combatModel, modelDefHandle);
}

// Needs a combat model. A non-zero combatModelContents means the contents are switched off and
// kept there. Contents of 5 switched off leave 0 in the model and 5 in the field; a second
// switch-off finds 0 and changes nothing, so the kept value survives until it is switched on
// again.
void kaAFEntity_Base::SetCombatContents(bool enable) {
	assert( combatModel );
	if (enable && combatModelContents) {
		assert( !combatModel->GetContents() );
		combatModel->SetContents(combatModelContents);
		combatModelContents = 0;
	} else if (!enable && combatModel->GetContents()) {
		assert( !combatModelContents );
		combatModelContents = combatModel->GetContents();
		combatModel->SetContents(0);
	}
}

void kaAFEntity_Base::LinkCombat() {
	LinkCombatModel(combatModel, this, renderEntity, modelDefHandle);
}

void kaAFEntity_Base::UnlinkCombat() {
	if (combatModel) {
		combatModel->Unlink();
	}
}

void kaAFEntity_Base::LoadState(const kaDict &args) {
	af.LoadState(args);
}

// Besides the body poses, the keys that tie the figure to something are copied from the spawn
// arguments, so that the result describes the bindings too. Keys the entity lacks are left out and
// not written empty.
void kaAFEntity_Base::SaveState(kaDict &args) const {
	af.SaveState(args);
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix("bindConstraint "); kv;
		kv = spawnArgs.MatchPrefix("bindConstraint ", kv)) {
		args.Set(kv->GetKey().c_str(), kv->GetValue().c_str());
	}
	for (const char *key : {"bind", "bindToJoint", "bindToBody"}) {
		if (const kaKeyValue *kv = spawnArgs.FindKey(key)) {
			args.Set(key, kv->GetValue().c_str());
		}
	}
}

// For type "gib" this matches every key that begins with "def_dropgibAF", so a suffix lets one
// entity drop several figures, and the skin comes from "skin_dropgib". Spawned entities that are
// not figures are neither posed nor listed.
void kaAFEntity_Base::DropAFs(kaEntity *ent, const char *type, kaList<kaEntity *> *list) {
	const kaStr prefix = va("def_drop%sAF", type);
	for (const kaKeyValue *kv = ent->spawnArgs.MatchPrefix(prefix.c_str()); kv;
		kv = ent->spawnArgs.MatchPrefix(prefix.c_str(), kv)) {
		kaDict args;
		args.Set("classname", kv->GetValue().c_str());
		kaEntity *newEnt = nullptr;
		gameLocal.SpawnEntityDef(args, &newEnt, true);
		if (!newEnt || !newEnt->IsType(kaAFEntity_Base::Type)) {
			continue;
		}
		kaAFEntity_Base *dropped = static_cast<kaAFEntity_Base *>(newEnt);
		dropped->GetPhysics()->SetOrigin(ent->GetPhysics()->GetOrigin());
		dropped->GetPhysics()->SetAxis(ent->GetPhysics()->GetAxis());
		// The new entity is placed on the old one first; then its bodies are put on the old one's
		// animated joints at the current time.
		dropped->af.SetupPose(ent, gameLocal.time);
		if (list) {
			list->Append(dropped);
		}
	}
	const char *skinName = ent->spawnArgs.GetString(va("skin_drop%s", type));
	if (skinName[0]) {
		ent->SetSkin(declManager->FindSkin(skinName));
	}
}

// The linear and the angular velocity have a delay each: zero sets the velocity at once, anything
// else posts an event, so "init_velocityDelay" "0.5" pushes the figure half a second later. The
// figure is activated before either is set. Without the keys the velocities are zero.
void kaAFEntity_Base::WakeFigure() {
	Show();
	af.GetPhysics()->EnableImpact();
	af.GetPhysics()->Activate();
	const kaVec3 initVelocity = spawnArgs.GetVector("init_velocity", "0 0 0");
	const kaVec3 initAngularVelocity = spawnArgs.GetVector("init_avelocity", "0 0 0");
	const float delay = spawnArgs.GetFloat("init_velocityDelay", "0");
	const float angularDelay = spawnArgs.GetFloat("init_avelocityDelay", "0");
	if (delay != 0.0f) {
		PostEventSec(&EV_SetLinearVelocity, delay, initVelocity);
	} else {
		af.GetPhysics()->SetLinearVelocity(initVelocity);
	}
	if (angularDelay != 0.0f) {
		PostEventSec(&EV_SetAngularVelocity, angularDelay, initAngularVelocity);
	} else {
		af.GetPhysics()->SetAngularVelocity(initAngularVelocity);
	}
}

void kaAFEntity_Base::Event_SetConstraintPosition(const char *constraintName, const kaVec3 &pos) {
	af.SetConstraintPosition(constraintName, pos);
}

//===============================================================
// kaAFAttachment
//===============================================================

KA_GAME_CLASS_DEFINE(kaAFAttachment, kaAnimatedEntity)
KA_GAME_CLASS_END

kaAFAttachment::kaAFAttachment() : body(nullptr), combatModel(nullptr), idleAnimNum(0), attachJoint(-1) {}

kaAFAttachment::~kaAFAttachment() {
	StopSound(SND_CHANNEL_ANY, false);
	delete combatModel;
	combatModel = nullptr;
}

void kaAFAttachment::Spawn() {
	// Zero means the model has no such anim, which PlayIdleAnim takes as nothing to play.
	idleAnimNum = animator.GetAnim("idle");
}

// bodyEnt must not be null, as its spawn arguments are read here. Call this before SetCombatModel,
// which makes the body the owner of the combat model.
void kaAFAttachment::SetBody(kaEntity *bodyEnt, const char *model, jointHandle_t joint) {
	body = bodyEnt;
	attachJoint = joint;
	SetModel(model);
	// Without this flag, hits on the attachment would not count as hits on something that can be
	// hurt; Damage hands them on to the body.
	fl.takedamage = true;
	spawnArgs.Set("bleed", body->spawnArgs.GetInt("bleed", "0") != 0 ? "1" : "0");
}

// Once the body is null, impulses and forces go to the attachment's own physics, and damage is
// dropped. The joint of -1 is then never used for a clip id, because the forwarding methods test
// the body first.
void kaAFAttachment::ClearBody() {
	attachJoint = -1;
	body = nullptr;
	Hide();
}

void kaAFAttachment::Save(kaSaveGame *savefile) const {
	savefile->WriteObject(body);
	savefile->WriteInt(idleAnimNum);
	savefile->WriteJoint(attachJoint);
}

void kaAFAttachment::Restore(kaRestoreGame *savefile) {
	kaClass *object = nullptr;
	savefile->ReadObject(object);
	body = object ? gameLocal.AsEntity(object) : nullptr;
	// A null object is a valid save of an attachment without a body; an object that is not an
	// entity is an error.
	if (object && !body) {
		savefile->Error("attachment '%s' refers to an object of class '%s' as its body", name.c_str(),
			object->GetClassname());
	}
	savefile->ReadInt(idleAnimNum);
	savefile->ReadJoint(attachJoint);
	// The combat model is not in the save but made again, after the body has been read, because
	// the body becomes its owner.
	SetCombatModel();
	LinkCombat();
}

void kaAFAttachment::Hide() {
	kaEntity::Hide();
	UnlinkCombat();
}

void kaAFAttachment::Show() {
	kaEntity::Show();
	// Must follow kaEntity::Show, since LinkCombatModel skips an entity that is still hidden.
	LinkCombat();
}

void kaAFAttachment::Think() {
	kaAnimatedEntity::Think();
	if (thinkFlags & TH_UPDATEPARTICLES) {
		UpdateDamageEffects();
	}
}

void kaAFAttachment::PlayIdleAnim(int blendTime) {
	if (idleAnimNum && idleAnimNum != animator.CurrentAnim(ANIMCHANNEL_ALL)->AnimNum()) {
		animator.CycleAnim(ANIMCHANNEL_ALL, idleAnimNum, gameLocal.time, blendTime);
	}
}

void kaAFAttachment::GetImpactInfo(kaEntity *ent, int id, const kaVec3 &point, impactInfo_s *info) {
	if (body) {
		// The caller's id refers to the attachment and means nothing to the body, so the joint's
		// id replaces it: joint 5 becomes -1 - 5 = -6, which the figure turns back with a bitwise
		// not into 5.
		body->GetImpactInfo(ent, BodyClipId(), point, info);
	} else {
		kaEntity::GetImpactInfo(ent, id, point, info);
	}
}

void kaAFAttachment::ApplyImpulse(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &impulse) {
	if (body) {
		body->ApplyImpulse(ent, BodyClipId(), point, impulse);
	} else {
		kaEntity::ApplyImpulse(ent, id, point, impulse);
	}
}

void kaAFAttachment::AddForce(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &force) {
	if (body) {
		body->AddForce(ent, BodyClipId(), point, force);
	} else {
		kaEntity::AddForce(ent, id, point, force);
	}
}

void kaAFAttachment::Damage(kaEntity *inflictor, kaEntity *attacker, const kaVec3 &dir, const char *damageDefName,
	float damageScale, int) {
	if (body) {
		// Damage wants the plain joint number as its location, not the negative clip-model id used
		// for impulses. The location passed in is ignored.
		body->Damage(inflictor, attacker, dir, damageDefName, damageScale, attachJoint);
	}
}

void kaAFAttachment::AddDamageEffect(const trace_t &collision, const kaVec3 &velocity, const char *damageDefName) {
	if (body) {
		// Only the id is changed, on a copy, so the effect still appears at the point that was hit
		// on the attachment.
		trace_t c = collision;
		c.contact.id = BodyClipId();
		body->AddDamageEffect(c, velocity, damageDefName);
	}
}

void kaAFAttachment::SetCombatModel() {
	LoadCombatModel(combatModel, modelDefHandle);
	combatModel->SetOwner(body);
}

void kaAFAttachment::LinkCombat() {
	LinkCombatModel(combatModel, this, renderEntity, modelDefHandle);
}

void kaAFAttachment::UnlinkCombat() {
	if (combatModel) {
		combatModel->Unlink();
	}
}

//===============================================================
// kaAFEntity_Gibbable
//===============================================================

KA_GAME_CLASS_DEFINE(kaAFEntity_Gibbable, kaAFEntity_Base)
	KA_GAME_EVENT(EV_Gib, kaAFEntity_Gibbable::Event_Gib)
	KA_GAME_EVENT(EV_Gibbed, kaAFEntity_Base::Event_Remove)
KA_GAME_CLASS_END

kaAFEntity_Gibbable::kaAFEntity_Gibbable()
	: skeletonModel(nullptr), skeletonModelDefHandle(-1), gibbed(false), thrown(false) {}

kaAFEntity_Gibbable::~kaAFEntity_Gibbable() {
	// The render world can be gone already when the entity is destroyed; its definitions need no
	// freeing then.
	if (skeletonModelDefHandle != -1 && gameRenderWorld) {
		gameRenderWorld->FreeEntityDef(skeletonModelDefHandle);
	}
	skeletonModelDefHandle = -1;
}

void kaAFEntity_Gibbable::Spawn() {
	InitSkeletonModel();
	gibbed = false;
	thrown = false;
}

void kaAFEntity_Gibbable::Save(kaSaveGame *savefile) const {
	savefile->WriteBool(gibbed);
	savefile->WriteBool(combatModel != nullptr);
	savefile->WriteBool(thrown);
}

// The skeleton model is not saved but found again from "model_gib", with a fresh handle of -1, so
// the next Present that needs it adds it to the render world anew.
void kaAFEntity_Gibbable::Restore(kaRestoreGame *savefile) {
	bool hasCombatModel = false;
	savefile->ReadBool(gibbed);
	savefile->ReadBool(hasCombatModel);
	savefile->ReadBool(thrown);
	InitSkeletonModel();
	if (hasCombatModel) {
		SetCombatModel();
		LinkCombat();
	}
}

void kaAFEntity_Gibbable::InitSkeletonModel() {
	skeletonModel = nullptr;
	skeletonModelDefHandle = -1;
	const char *modelName = spawnArgs.GetString("model_gib");
	if (!modelName[0]) {
		return;
	}
	const kaDeclModelDef *modelDef =
		static_cast<const kaDeclModelDef *>(declManager->FindType(DECL_MODELDEF, modelName, false));
	// "model_gib" may name a declared model def or a render model; the second is tried only when
	// no such declaration is found.
	skeletonModel = modelDef ? modelDef->ModelHandle() : renderModelManager->FindModel(modelName);
	// Present draws the skeleton with a copy of this entity's render entity, and so with its
	// joints; a model with another joint count could not be posed by them.
	if (skeletonModel && renderEntity.hModel && skeletonModel->NumJoints() != renderEntity.hModel->NumJoints()) {
		gameLocal.Error("gib model '%s' has different number of joints than model '%s'", skeletonModel->Name(),
			renderEntity.hModel->Name());
	}
}

void kaAFEntity_Gibbable::Present() {
	if (!gameLocal.isNewFrame || !(thinkFlags & TH_UPDATEVISUALS)) {
		return;
	}
	if (gibbed && !fl.hidden && skeletonModel && gameRenderWorld) {
		renderEntity_s skeleton = renderEntity;
		skeleton.hModel = skeletonModel;
		// A handle of -1 means the skeleton has not been added yet. The entity's own model is
		// still presented below, so both are drawn while it is gibbed.
		if (skeletonModelDefHandle == -1) {
			skeletonModelDefHandle = gameRenderWorld->AddEntityDef(&skeleton);
		} else {
			gameRenderWorld->UpdateEntityDef(skeletonModelDefHandle, &skeleton);
		}
	}
	kaEntity::Present();
}

void kaAFEntity_Gibbable::Damage(kaEntity *inflictor, kaEntity *attacker, const kaVec3 &dir,
	const char *damageDefName, float damageScale, int location) {
	if (!fl.takedamage) {
		return;
	}
	kaAFEntity_Base::Damage(inflictor, attacker, dir, damageDefName, damageScale, location);
	// Tested after the base has applied the damage, so the new health counts: -20 is not enough,
	// -21 gibs when the "gib" key is set.
	if (health < -20 && spawnArgs.GetBool("gib")) {
		Gib(dir, damageDefName);
	}
}

void kaAFEntity_Gibbable::SetThrown(bool isThrown) {
	if (isThrown) {
		kaPhysics_AF *phys = af.GetPhysics();
		for (int i = 0; i < phys->GetNumBodies(); i++) {
			phys->GetBody(i)->SetClipMask(CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY);
		}
	}
	thrown = isThrown;
}

bool kaAFEntity_Gibbable::Collide(const trace_t &collision, const kaVec3 &velocity) {
	if (!gibbed && thrown && spawnArgs.GetBool("gib")) {
		const int entityNum = collision.contact.entityNum;
		// The contact's entity number is checked against the table's bounds before it is used as
		// an index, and the slot may also be empty.
		kaEntity *ent = entityNum >= 0 && entityNum < MAX_GENTITIES ? gameLocal.entities[entityNum] : nullptr;
		if (ent && ent->fl.takedamage) {
			// A negative contact id stands for a joint: -6 gives joint 5. Zero or more is a body
			// and gives -1, no particular joint.
			const int location = collision.contact.id < 0 ? -1 - collision.contact.id : -1;
			ent->Damage(this, gameLocal.GetLocalPlayer(), collision.contact.normal, "damage_thrown_ragdoll", 1.0f,
				location);
		}
		kaVec3 dir = velocity;
		dir.NormalizeFast();
		Gib(dir, "damage_gib");
	}
	return kaAFEntity_Base::Collide(collision, velocity);
}

// A dropped figure or gib out of everything's way, or solid to the world only.
static void GibPhysics(kaPhysics *phys, bool nonSolid) {
	if (nonSolid) {
		phys->SetContents(0);
		phys->SetClipMask(0);
		phys->UnlinkClip();
		phys->PutToRest();
	} else {
		phys->SetContents(0);
		phys->SetClipMask(CONTENTS_SOLID);
	}
}

void kaAFEntity_Gibbable::SpawnGibs(const kaVec3 &dir, const char *damageDefName) {
	// Clients spawn no gibs of their own.
	if (gameLocal.isClient) {
		return;
	}
	const kaDict *damageDef = gameLocal.FindEntityDefDict(damageDefName, false);
	if (!damageDef) {
		gameLocal.Error("Unknown damageDef '%s'", damageDefName);
	}
	kaList<kaEntity *> list;
	kaAFEntity_Base::DropAFs(this, "gib", &list);
	gameLocal.DropItems(this, "gib", &list);

	const kaVec3 center = GetPhysics()->GetAbsBounds().GetCenter();
	const bool nonSolid = damageDef->GetBool("gibNonSolid");
	for (int i = 0; i < list.Num(); i++) {
		kaEntity *gib = list[i];
		kaPhysics *phys = gib->GetPhysics();
		GibPhysics(phys, nonSolid);
		if (!nonSolid) {
			kaVec3 velocity = phys->GetAbsBounds().GetCenter() - center;
			velocity.NormalizeFast();
			// Each piece flies away from the centre of the figure, and the blow's direction is
			// taken off for even pieces and added for odd ones. With dir (0, 0, 1), pieces lying
			// towards x get about (75, 0, -75) and (75, 0, 75).
			velocity += (i & 1) ? dir : -dir;
			phys->SetLinearVelocity(velocity * GIB_SPEED);
		}
		gib->noGrab = true;
		gib->GetRenderEntity()->noShadow = true;
		gib->GetRenderEntity()->shaderParms[SHADERPARM_TIME_OF_DEATH] = gameLocal.time * 0.001f;
		gib->PostEventSec(&EV_Remove, GIB_REMOVE_SECONDS);
	}
}

void kaAFEntity_Gibbable::Gib(const kaVec3 &dir, const char *damageDefName) {
	if (gibbed) {
		return;
	}
	noGrab = true;
	const kaDict *damageDef = gameLocal.FindEntityDefDict(damageDefName, false);
	if (!damageDef) {
		gameLocal.Error("Unknown damageDef '%s'", damageDefName);
	}
	if (damageDef->GetBool("gibNonSolid")) {
		GibPhysics(af.GetPhysics(), true);
	} else {
		af.GetPhysics()->SetContents(CONTENTS_CORPSE);
		af.GetPhysics()->SetClipMask(CONTENTS_SOLID);
	}
	// The call is virtual, so a figure with a separate head takes the head's combat model out as
	// well.
	UnlinkCombat();

	if (g_bloodEffects.GetBool()) {
		// nextGibTime is shared by all entities and spreads the bursts out: one at 1000 sets it to
		// 1200, so another at 1200 spawns nothing and one at 1201 does.
		if (gameLocal.time > gameLocal.nextGibTime) {
			gameLocal.nextGibTime = gameLocal.time + GIB_DELAY;
			SpawnGibs(dir, damageDefName);
			renderEntity.noShadow = true;
			renderEntity.shaderParms[SHADERPARM_TIME_OF_DEATH] = gameLocal.time * 0.001f;
			StartSound("snd_gibbed", SND_CHANNEL_ANY, 0, false, nullptr);
			gibbed = true;
		}
	} else {
		gibbed = true;
	}
	PostEventSec(&EV_Gibbed, GIB_REMOVE_SECONDS);
}

void kaAFEntity_Gibbable::SettleRagdoll() {
	SetCombatModel();
	// From here on GetPhysics() returns the figure's physics, which is the case the base
	// destructor tests for. The figure has to be loaded and placed before this.
	SetPhysics(af.GetPhysics());
	af.GetPhysics()->PutToRest();
	if (!spawnArgs.GetBool("nodrop", "0")) {
		af.GetPhysics()->Activate();
	}
	fl.takedamage = true;
}

void kaAFEntity_Gibbable::Event_Gib(const char *damageDefName) {
	// The event carries no direction, so the gibs are thrown along the world's z axis.
	Gib(kaVec3(0, 0, 1), damageDefName);
}

//===============================================================
// kaAFEntity_Generic
//===============================================================

KA_GAME_CLASS_DEFINE(kaAFEntity_Generic, kaAFEntity_Gibbable)
	KA_GAME_EVENT(EV_Activate, kaAFEntity_Generic::Event_Activate)
KA_GAME_CLASS_END

kaAFEntity_Generic::kaAFEntity_Generic() : alwaysRunPhysics(false) {}

void kaAFEntity_Generic::Spawn() {
	if (!LoadAF()) {
		gameLocal.Error("Couldn't load af file on entity '%s'", name.c_str());
	}
	SettleRagdoll();
}

void kaAFEntity_Generic::Save(kaSaveGame *savefile) const {
	savefile->WriteBool(alwaysRunPhysics);
}

void kaAFEntity_Generic::Restore(kaRestoreGame *savefile) {
	savefile->ReadBool(alwaysRunPhysics);
}

void kaAFEntity_Generic::Think() {
	kaAFEntity_Base::Think();
	if (alwaysRunPhysics) {
		// Asked for after the think, so physics that was switched off during it, such as by a
		// figure coming to rest, runs again in the next one.
		BecomeActive(TH_PHYSICS);
	}
}

void kaAFEntity_Generic::Event_Activate(kaEntity *) {
	WakeFigure();
}

//===============================================================
// kaAFEntity_WithAttachedHead
//===============================================================

KA_GAME_CLASS_DEFINE(kaAFEntity_WithAttachedHead, kaAFEntity_Gibbable)
	KA_GAME_EVENT(EV_Gib, kaAFEntity_WithAttachedHead::Event_Gib)
	KA_GAME_EVENT(EV_Activate, kaAFEntity_WithAttachedHead::Event_Activate)
KA_GAME_CLASS_END

kaAFEntity_WithAttachedHead::kaAFEntity_WithAttachedHead() = default;

// The head may outlive this entity for a moment, because its removal is only posted. It is
// therefore made to forget its body first. GetEntity gives null when the head has already gone.
kaAFEntity_WithAttachedHead::~kaAFEntity_WithAttachedHead() {
	if (kaAFAttachment *h = head.GetEntity()) {
		h->ClearBody();
		h->PostEventMS(&EV_Remove, 0);
	}
}

// The head is bound to its joint before LoadAF writes the figure's pose into the animator. An
// entity without a head, or a head without a "dead" anim, skips the last step.
void kaAFEntity_WithAttachedHead::Spawn() {
	SetupHead();
	LoadAF();
	SettleRagdoll();

	kaAFAttachment *h = head.GetEntity();
	if (h) {
		const int anim = h->GetAnimator()->GetAnim("dead");
		if (anim) {
			h->GetAnimator()->SetFrame(ANIMCHANNEL_ALL, anim, 0, gameLocal.time, 0);
		}
	}
}

void kaAFEntity_WithAttachedHead::SetupHead() {
	const char *headModel = spawnArgs.GetString("def_head", "");
	// Having no head is allowed, which is why the other methods test head.GetEntity() before using
	// it.
	if (!headModel[0]) {
		return;
	}
	const char *jointName = spawnArgs.GetString("head_joint");
	const jointHandle_t joint = animator.GetJointHandle(jointName);
	if (joint < 0) {
		gameLocal.Error("Joint '%s' not found for 'head_joint' on '%s'", jointName, name.c_str());
	}

	kaAFAttachment *h = static_cast<kaAFAttachment *>(gameLocal.SpawnEntityType(kaAFAttachment::Type, nullptr));
	h->SetName(va("%s_head", name.c_str()));
	h->SetBody(this, headModel, joint);
	h->SetCombatModel();
	head = h;

	const char *xraySkinName = spawnArgs.GetString("skin_head_xray", "");
	if (xraySkinName[0]) {
		h->xraySkin = declManager->FindSkin(xraySkinName);
		h->UpdateModel();
	}

	kaVec3 origin;
	kaMat3 axis;
	animator.GetJointTransform(joint, gameLocal.time, origin, axis);
	// The joint's origin is in the model's space; it is turned by the drawn axis and then moved.
	// With the entity at (100, 0, 0) and yawed by 90 degrees, a joint at (10, 0, 64) comes out at
	// (100, 10, 64).
	origin = renderEntity.origin + origin * renderEntity.axis;
	h->SetOrigin(origin);
	h->SetAxis(renderEntity.axis);
	h->BindToJoint(this, joint, true);
}

void kaAFEntity_WithAttachedHead::Save(kaSaveGame *savefile) const {
	// The spawn id is saved and not a pointer, so the head need not be restored yet when it is
	// read; it is looked up whenever GetEntity is called.
	savefile->WriteInt(head.GetSpawnId());
}

void kaAFEntity_WithAttachedHead::Restore(kaRestoreGame *savefile) {
	int spawnId = 0;
	savefile->ReadInt(spawnId);
	head.SetSpawnId(spawnId);
}

void kaAFEntity_WithAttachedHead::Think() {
	kaAFEntity_Base::Think();
}

void kaAFEntity_WithAttachedHead::LinkCombat() {
	// Stops before the head as well, so neither part of a hidden figure can be hit.
	if (fl.hidden) {
		return;
	}
	kaAFEntity_Base::LinkCombat();
	if (kaAFAttachment *h = head.GetEntity()) {
		h->LinkCombat();
	}
}

void kaAFEntity_WithAttachedHead::UnlinkCombat() {
	kaAFEntity_Base::UnlinkCombat();
	if (kaAFAttachment *h = head.GetEntity()) {
		h->UnlinkCombat();
	}
}

void kaAFEntity_WithAttachedHead::Hide() {
	kaEntity::Hide();
	if (kaAFAttachment *h = head.GetEntity()) {
		h->Hide();
	}
	UnlinkCombat();
}

void kaAFEntity_WithAttachedHead::Show() {
	kaEntity::Show();
	if (kaAFAttachment *h = head.GetEntity()) {
		h->Show();
	}
	// LinkCombat returns early while the entity is hidden, so it has to come after kaEntity::Show.
	LinkCombat();
}

void kaAFEntity_WithAttachedHead::ProjectOverlay(const kaVec3 &origin, const kaVec3 &dir, float size,
	const char *material) {
	kaEntity::ProjectOverlay(origin, dir, size, material);
	if (kaAFAttachment *h = head.GetEntity()) {
		h->ProjectOverlay(origin, dir, size, material);
	}
}

void kaAFEntity_WithAttachedHead::Gib(const kaVec3 &dir, const char *damageDefName) {
	// Checked here as well as in the base, so that the head is hidden only along with a call that
	// does its work.
	if (gibbed) {
		return;
	}
	kaAFEntity_Gibbable::Gib(dir, damageDefName);
	if (kaAFAttachment *h = head.GetEntity()) {
		h->Hide();
	}
}

void kaAFEntity_WithAttachedHead::Event_Gib(const char *damageDefName) {
	Gib(kaVec3(0, 0, 1), damageDefName);
}

void kaAFEntity_WithAttachedHead::Event_Activate(kaEntity *) {
	WakeFigure();
}
