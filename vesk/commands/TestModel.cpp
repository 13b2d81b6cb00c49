// The test model entity and the console commands that spawn it and change
// its skin and shader parms.
#include "vesk/commands/TestModel.h"
#include "vesk/Game_local.h"

#include <cstdlib>

#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "kalib/CmdArgs.h"
#include "kalib/services/CmdSystem.h"
#include "renderer/models/Model.h"
#include "vesk/anim/AnimCVars.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/player/Player.h"

namespace {

const int SND_CHANNEL_ANY = 0;
const int SND_CHANNEL_BODY = 3;
const int SHADERPARM_TIMEOFFSET = 4;
const int SHADERPARM_PARTICLE_STOPTIME = 8;
// The highest index accepted, not a count: 0 to 11 pass.
const int MAX_TEST_SHADER_PARM = 11;
const float TEST_MODEL_DISTANCE = 100.0f;

const kaEventDef EV_FootstepLeft("leftFoot");
const kaEventDef EV_FootstepRight("rightFoot");

// The cast is unchecked, so gameLocal.testmodel may only ever hold a kaTestModel or null.
kaTestModel *CurrentTestModel() {
	return static_cast<kaTestModel *>(gameLocal.testmodel);
}

// "testModel", "testSkin" and "testShaderParm" need a local player and cheats.
bool TestCheatsOk() {
	return gameLocal.GetLocalPlayer() && gameLocal.CheatsOk(true);
}

// The current test model for "testSkin" and "testShaderParm"; null, after
// saying so when it is missing, without it, a local player or cheats.
kaTestModel *CheatedTestModel() {
	if (!TestCheatsOk()) {
		return nullptr;
	}
	kaTestModel *model = CurrentTestModel();
	if (!model) {
		common->Printf("No active testModel\n");
	}
	return model;
}

}  // namespace

// Both feet share one handler, as the sound does not depend on the side.
KA_GAME_CLASS_DEFINE(kaTestModel, kaAnimatedEntity)
	KA_GAME_EVENT(EV_FootstepLeft, kaTestModel::Event_Footstep)
	KA_GAME_EVENT(EV_FootstepRight, kaTestModel::Event_Footstep)
KA_GAME_CLASS_END

kaTestModel::kaTestModel() : headAnimator(nullptr), anims(&animator, nullptr) {
	copyJoints.SetGranularity(16);
}

// The head is an entity of its own but belongs to the test model, so it is silenced and deleted
// here; the handle may already be empty.
kaTestModel::~kaTestModel() {
	StopSound(SND_CHANNEL_ANY, false);
	if (kaEntity *headEnt = head.GetEntity()) {
		headEnt->StopSound(SND_CHANNEL_ANY, false);
		delete headEnt;
	}
	// whatever removes the test model, the commands must not find it after
	if (gameLocal.testmodel == this) {
		gameLocal.testmodel = nullptr;
	}
}

// ---------------------------------------------------------------- spawn

void kaTestModel::Spawn() {
	// A defaulted model without a model def leaves nothing to test. The removal is posted, so the
	// object still exists when TestModel_f stores the pointer, and the destructor clears that
	// pointer later.
	if (renderEntity.hModel && renderEntity.hModel->IsDefaultModel() && !animator.ModelDef()) {
		gameLocal.Warning("Unable to create testmodel for '%s' : model defaulted", spawnArgs.GetString("model"));
		PostEventMS(&EV_Remove, 0);
		return;
	}

	// The place is copied from the physics the entity was spawned with. SetPhysics comes only
	// after the clip model and head are set up, so until then GetPhysics() still returns the old
	// one.
	parametricPhysics.SetSelf(this);
	parametricPhysics.SetOrigin(GetPhysics()->GetOrigin());
	parametricPhysics.SetAxis(GetPhysics()->GetAxis());
	SetupClipModel();

	const kaVec3 offsetModel = spawnArgs.GetVector("offsetModel", "0 0 0");
	SpawnHead(offsetModel);
	// the mode of g_testModelAnimate, and the head's animator
	anims = kaTestModelAnims(&animator, headAnimator);

	// At 5000 ms this stores -5, so a shader adding it to the game time in seconds starts from
	// zero now.
	renderEntity.shaderParms[SHADERPARM_TIMEOFFSET] = -kaMath::M_MS2SEC * float(gameLocal.time);
	SetPhysics(&parametricPhysics);

	const kaStr origin = GetPhysics()->GetOrigin().ToString(2);
	const kaStr angles = GetPhysics()->GetAxis().ToAngles().ToString(2);
	gameLocal.Printf("Added testmodel at origin = '%s',  angles = '%s'\n", origin.c_str(), angles.c_str());
	BecomeActive(TH_THINK);
}

void kaTestModel::SetupClipModel() {
	kaBounds bounds;
	kaVec3 size;
	// Both "mins" and "maxs" are needed, else "size" is tried: 32 32 64 gives a box from -16 -16 0
	// to 16 16 64, with the origin at the centre of its floor. With neither there is no clip
	// model, and LinkClipToOriginJoint does nothing.
	if (spawnArgs.GetVector("mins", nullptr, bounds[0]) && spawnArgs.GetVector("maxs", nullptr, bounds[1])) {
	} else if (spawnArgs.GetVector("size", nullptr, size)) {
		bounds[0].Set(size.x * -0.5f, size.y * -0.5f, 0.0f);
		bounds[1].Set(size.x * 0.5f, size.y * 0.5f, size.z);
	} else {
		return;
	}
	kaTraceModel trm;
	trm.SetupBox(bounds);
	parametricPhysics.SetClipModel(new kaClipModel(trm), 1.0f);
	// Zero contents share no bit with any content mask, so the box does not block things.
	parametricPhysics.SetContents(0);
}

// Needs "def_head" and a valid "head_joint". On an early return headAnimator stays null, which
// Think checks before it copies joints.
void kaTestModel::SpawnHead(const kaVec3 &offsetModel) {
	const char *headModel = spawnArgs.GetString("def_head", "");
	if (!headModel[0]) {
		return;
	}
	const char *jointName = spawnArgs.GetString("head_joint");
	const jointHandle_t joint = animator.GetJointHandle(jointName);
	if (joint < 0) {
		gameLocal.Warning("Joint '%s' not found for 'head_joint'", jointName);
		return;
	}

	// the head speaks with the body's sounds
	kaDict args;
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix("snd_"); kv; kv = spawnArgs.MatchPrefix("snd_", kv)) {
		args.Set(kv->GetKey(), kv->GetValue());
	}
	kaEntity *headEnt = gameLocal.SpawnEntityType(kaAnimatedEntity::Type, &args);
	if (!headEnt) {
		return;
	}
	kaVec3 origin;
	kaMat3 axis;
	animator.GetJointTransform(joint, gameLocal.time, origin, axis);
	// The joint's position is relative to the model, so the offset is added there before the sum
	// is turned by the body's axis and moved to its origin. The joint's own axis is not used.
	origin = GetPhysics()->GetOrigin() + (origin + offsetModel) * GetPhysics()->GetAxis();
	headEnt->SetModel(headModel);
	headEnt->SetOrigin(origin);
	headEnt->SetAxis(GetPhysics()->GetAxis());
	headEnt->BindToJoint(this, jointName, true);
	head = headEnt;
	headAnimator = headEnt->GetAnimator();
	// Must follow the assignment of headAnimator, which it uses to look up the head's joints.
	ReadCopyJoints();
}

// The joint name sits in the key itself and the value is ignored: "copy_joint_world neck"
// overrides "neck" in world space, "copy_joint neck" in local space. A joint missing from either
// skeleton is skipped with a warning, so each stored pair has two valid handles.
void kaTestModel::ReadCopyJoints() {
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix("copy_joint"); kv;
		 kv = spawnArgs.MatchPrefix("copy_joint", kv)) {
		copyJoints_t copyJoint;
		kaStr jointName = kv->GetKey();
		if (jointName.StripLeadingOnce("copy_joint_world ")) {
			copyJoint.mod = JMT_WORLD_OVERRIDE;
		} else {
			jointName.StripLeadingOnce("copy_joint ");
			copyJoint.mod = JMT_LOCAL_OVERRIDE;
		}
		copyJoint.from = animator.GetJointHandle(jointName.c_str());
		if (copyJoint.from < 0) {
			gameLocal.Warning("Unknown copy_joint '%s'", jointName.c_str());
			continue;
		}
		copyJoint.to = headAnimator->GetJointHandle(jointName.c_str());
		if (copyJoint.to < 0) {
			gameLocal.Warning("Unknown copy_joint '%s' on head", jointName.c_str());
			continue;
		}
		copyJoints.Append(copyJoint);
	}
}

// ---------------------------------------------------------------- save games

void kaTestModel::Save(kaSaveGame *) const {
}

void kaTestModel::Restore(kaRestoreGame *) {
	// removed on the first event service rather than at once, since the
	// reader still holds the object until the restore is done; until then
	// it does nothing of its own (its physics and head were not saved)
	thinkFlags &= ~TH_THINK;
	PostEventMS(&EV_Remove, 0);
}

// ---------------------------------------------------------------- think

void kaTestModel::Think() {
	// Spawn turns this flag on and Restore turns it off, so a restored model skips its physics and
	// head while it waits for removal.
	if (thinkFlags & TH_THINK) {
		// The second argument turns false once keepTestModel has let go of this model or another
		// has taken its place.
		const int done = anims.UpdateAnimMode(gameLocal.time, gameLocal.testmodel == this);
		kaEntity *headEnt = head.GetEntity();
		// A replayed animation silences only the body; a newly applied mode silences the head too.
		if (done & (kaTestModelAnims::MODE_APPLIED | kaTestModelAnims::ANIM_REPLAYED)) {
			StopSound(SND_CHANNEL_ANY, false);
		}
		if ((done & kaTestModelAnims::MODE_APPLIED) && headEnt) {
			headEnt->StopSound(SND_CHANNEL_ANY, false);
		}
		if (headEnt && headAnimator) {
			CopyJointsToHead(copyJoints, *headEnt, *headAnimator);
		}

		RunPhysics();
		// turning at g_testModelRotate turns a minute
		kaAngles angles;
		parametricPhysics.GetAngles(angles);
		// Only yaw turns: a setting of 10 gives 10 * 360 / 60 = 60 degrees a second.
		const kaAngles speed(0.0f, g_testModelRotate.GetFloat() * 360.0f / 60.0f, 0.0f);
		// Restarted on each think from the angles just reached, so a change of g_testModelRotate
		// alters the speed without a jump in heading. NOSTOP keeps it turning despite the duration
		// of 0.
		parametricPhysics.SetAngularExtrapolation(extrapolation_t(EXTRAPOLATION_LINEAR | EXTRAPOLATION_NOSTOP),
			gameLocal.time, 0, angles, speed, ang_zero);
		LinkClipToOriginJoint();
	}

	UpdateAnimation();
	Present();

	anims.ShowFrame(gameLocal.time, gameLocal.testmodel == this);
}

// Moves the clip box along with an animation that shifts the "origin" joint. The joint's position
// less the model def's visual offset is turned into world space and added to the physics origin,
// which itself stays put.
void kaTestModel::LinkClipToOriginJoint() {
	kaClipModel *clip = parametricPhysics.GetClipModel();
	const kaDeclModelDef *modelDef = animator.ModelDef();
	if (!clip || !modelDef) {
		return;
	}
	kaVec3 neutral;
	kaMat3 axis;
	animator.GetJointTransform(animator.GetJointHandle("origin"), gameLocal.time, neutral, axis);
	neutral -= modelDef->GetVisualOffset();
	const kaVec3 origin = parametricPhysics.GetOrigin() + neutral * parametricPhysics.GetAxis();
	clip->Link(gameLocal.clip, this, 0, origin, clip->GetAxis());
}

void kaTestModel::Event_Footstep() {
	StartSound("snd_footstep", SND_CHANNEL_BODY, 0, false, nullptr);
}

// ---------------------------------------------------------------- commands

void TestModel_f(const kaCmdArgs &args) {
	// May be null here; it is used only after TestCheatsOk has made sure there is a local player.
	kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	if (!TestCheatsOk()) {
		return;
	}
	// The old model goes before the arguments are looked at, so the command without a name just
	// removes it, and an unknown name leaves no test model.
	delete CurrentTestModel();
	gameLocal.testmodel = nullptr;
	if (args.Argc() < 2) {
		return;
	}

	kaStr name = args.Argv(1);
	kaDict dict;
	// The name is tried as an entity def, then as a model def, and last as a model file. There
	// "models/box" becomes "models/box.ase", while a name starting with an underscore is taken as
	// it is.
	if (const kaDict *entityDef = gameLocal.FindEntityDefDict(name.c_str(), false)) {
		dict = *entityDef;
	} else if (declManager->FindType(DECL_MODELDEF, name.c_str(), false)) {
		dict.Set("model", name.c_str());
	} else {
		if (name[0] != '_') {
			name.DefaultFileExtension(".ase");
		}
		if (!renderModelManager->CheckModel(name.c_str())) {
			gameLocal.Printf("Can't register model\n");
			return;
		}
		dict.Set("model", name.c_str());
	}

	// The point lies along the view direction, pitch included, so looking up or down raises or
	// lowers the model. Yaw plus 180 turns it to face the player.
	const kaVec3 origin =
		player->GetPhysics()->GetOrigin() + TEST_MODEL_DISTANCE * player->viewAngles.ToForward();
	dict.Set("origin", origin.ToString(2));
	dict.Set("angle", va("%f", player->viewAngles.yaw + 180.0f));

	kaEntity *ent = gameLocal.SpawnEntityType(kaTestModel::Type, &dict);
	// Null when the spawn fails, which leaves the other commands without a model.
	gameLocal.testmodel = ent;
	if (ent) {
		ent->renderEntity.shaderParms[SHADERPARM_TIMEOFFSET] = -kaMath::M_MS2SEC * float(gameLocal.time);
	}
}

void TestSkin_f(const kaCmdArgs &args) {
	kaTestModel *model = CheatedTestModel();
	if (!model) {
		return;
	}
	if (args.Argc() < 2) {
		common->Printf("removing testSkin.\n");
		model->SetSkin(nullptr);
		return;
	}
	model->SetSkin(declManager->FindSkin(args.Argv(1)));
}

void TestShaderParm_f(const kaCmdArgs &args) {
	kaTestModel *model = CheatedTestModel();
	if (!model) {
		return;
	}
	if (args.Argc() != 3) {
		common->Printf("USAGE: testShaderParm <parmNum> <float | \"time\">\n");
		return;
	}
	const int parm = atoi(args.Argv(1));
	if (parm < 0 || parm > MAX_TEST_SHADER_PARM) {
		common->Printf("parmNum %i out of range\n", parm);
		return;
	}
	// "time" stores the negated game time in seconds, as Spawn does for the time offset: -5 at
	// 5000 ms.
	const float value =
		kaStr::Icmp(args.Argv(2), "time") == 0 ? -kaMath::M_MS2SEC * float(gameLocal.time) : float(atof(args.Argv(2)));
	model->SetShaderParm(parm, value);
}

// Only the pointer is dropped; the entity stays in the world. The next testModel will not delete
// it, and testSkin and testShaderParm no longer reach it. Removing it later leaves a newer test
// model's pointer alone, because the destructor compares it first.
void KeepTestModel_f(const kaCmdArgs &) {
	kaTestModel *model = CurrentTestModel();
	if (!model) {
		common->Printf("No active testModel.\n");
		return;
	}
	common->Printf("modelDef %p kept\n", static_cast<void *>(model->renderEntity.hModel));
	gameLocal.testmodel = nullptr;
}

void TestParticleStopTime_f(const kaCmdArgs &) {
	kaTestModel *model = CurrentTestModel();
	if (!model) {
		common->Printf("No testModel active.\n");
		return;
	}
	// Unlike the time offset this is the positive time, 5 at 5000 ms. The parm is written straight
	// into renderEntity, so UpdateVisuals has to follow.
	model->renderEntity.shaderParms[SHADERPARM_PARTICLE_STOPTIME] = kaMath::M_MS2SEC * float(gameLocal.time);
	model->UpdateVisuals();
}

// Offers the names TestModel_f accepts: both kinds of decl first, then model files under
// "models/". The final nullptr ends the variable list of extensions and must stay last.
void ArgCompletion_TestModel(const kaCmdArgs &args, void (*callback)(const char *s)) {
	for (const declType_t type : {DECL_ENTITYDEF, DECL_MODELDEF}) {
		const int num = declManager->GetNumDecls(type);
		for (int i = 0; i < num; i++) {
			callback(va("%s %s", args.Argv(0), declManager->DeclByIndex(type, i, false)->GetName()));
		}
	}
	kaCmdSystem::ArgCompletion_FolderExtension(args, callback, "models/", false, ".lwo", ".ase", ".md5mesh",
		".ma", ".mb", nullptr);
}
