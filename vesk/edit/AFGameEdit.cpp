// The figure editing tool's operations of the game edit interface: an
// edited figure spawned before the player, live figures reloaded after an
// edit or its undoing, and a model posed by a figure declaration.
#include "vesk/edit/AFGameEdit.h"
#include "vesk/af/AFEntity.h"
#include "vesk/Game_local.h"

#include <cstdio>
#include <vector>

#include "framework/decl/DeclAF.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/RenderWorld.h"
#include "kalib/geometry/JointTransform.h"
#include "renderer/models/Model.h"
#include "vesk/edit/EditEntities.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/player/Player.h"

namespace {

// The largest scratch array the posing works in.
const size_t MAX_POSE_ARRAY_BYTES = 1024 * 1024;
// Bodies whose modelType has this value get their axis from the line v1 to v2 in AF_CreateMesh;
// the others use their angles.
const int BONE_SHAPE = 6;
const float EDIT_SPAWN_DISTANCE = 80.0f;

// What the joint-transform callback poses against.
struct posedModel_t {
	// Its numJoints bounds the name search, so joints must hold at least that many entries, in the
	// same order as the matrices handed to the callback.
	const renderEntity_s *ent;
	const kaMD5Joint *joints;
};

// The posed transform of the model's joint of the name, in any letter case.
bool GetJointTransform(void *model, const kaJointMat *frame, const char *jointName, kaVec3 &origin, kaMat3 &axis) {
	// The index found in the joint names also picks the matrix in frame, so the two arrays must
	// run in parallel. Without a match, origin and axis are left as they were.
	const posedModel_t *posed = static_cast<const posedModel_t *>(model);
	for (int i = 0; i < posed->ent->numJoints; i++) {
		if (posed->joints[i].name.Icmp(jointName) == 0) {
			origin = frame[i].ToVec3();
			axis = frame[i].ToMat3();
			return true;
		}
	}
	return false;
}

// Calls back with every figure entity whose figure has the name.
template <class F>
void ForEachFigureNamed(const char *name, F call) {
	// The next entity is read from ent after the callback returns, so a callback must not delete
	// the figure or unlink it from the spawn list.
	for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kaAFEntity_Base::Type)) {
			kaAFEntity_Base *figure = static_cast<kaAFEntity_Base *>(ent);
			if (kaStr::Icmp(figure->GetAFName(), name) == 0) {
				call(figure);
			}
		}
	}
}

// A bone's axis: its third row along the bone.
kaMat3 BoneAxis(const kaVec3 &from, const kaVec3 &to) {
	kaVec3 dir = to - from;
	dir.Normalize();
	// A horizontal vector square to the bone. For a vertical bone both parts are zero and the x
	// axis stands in: from (0,0,0) to (0,0,10), dir is (0,0,1), across (1,0,0), and the result is
	// the identity.
	kaVec3 across(-dir.y, dir.x, 0.0f);
	if (across.Normalize() == 0.0f) {
		across = kaVec3(1.0f, 0.0f, 0.0f);
	}
	return kaMat3(across, dir.Cross(across), dir);
}

// The index also fits the joint matrix arrays of AF_CreateMesh; -1 means that the model has no
// such joint.
int ModelJointNum(const kaRenderModel *model, const char *name) {
	const kaMD5Joint *joints = model->GetJoints();
	for (int i = 0; i < model->NumJoints(); i++) {
		if (joints[i].name.Icmp(name) == 0) {
			return i;
		}
	}
	return -1;
}

}  // namespace

bool kaAFGameEdit::AF_SpawnEntity(const char *fileName) {
	kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	if (!player || !gameLocal.CheatsOk(false)) {
		return false;
	}
	const kaDeclAF *af = static_cast<const kaDeclAF *>(declManager->FindType(DECL_AF, fileName, true));
	if (!af) {
		return false;
	}
	// Only the yaw counts, so looking up or down doesn't move the spawn point. At yaw 90 the
	// figure stands 80 units along +y, one unit up, with angle 270, facing the player.
	const float yaw = player->viewAngles.yaw;
	const kaVec3 origin = player->GetPhysics()->GetOrigin() +
		kaAngles(0.0f, yaw, 0.0f).ToForward() * EDIT_SPAWN_DISTANCE + kaVec3(0.0f, 0.0f, 1.0f);
	kaDict args;
	args.Set("angle", va("%f", double(yaw + 180.0f)));
	args.Set("origin", origin.ToString(2));
	args.Set("spawnclass", "kaAFEntity_Generic");
	// A declaration that names no model falls back to the figure's own name as the model.
	args.Set("model", af->model.Length() ? af->model.c_str() : fileName);
	if (af->skin.Length()) {
		args.Set("skin", af->skin.c_str());
	}
	args.Set("articulatedFigure", fileName);
	args.Set("nodrop", "1");

	kaEntity *spawned = gameLocal.SpawnEntityType(kaAFEntity_Generic::Type, &args);
	if (!spawned) {
		return false;
	}
	kaAFEntity_Generic *ent = static_cast<kaAFEntity_Generic *>(spawned);
	ent->BecomeActive(TH_THINK);
	ent->KeepPhysicsRunning(true);
	ent->fl.forcePhysicsUpdate = true;
	player->dragEntity.SetSelected(ent);
	return true;
}

void kaAFGameEdit::AF_UpdateEntities(const char *fileName) {
	// Figures are matched by declaration name, so a trailing extension would keep any from being
	// found.
	kaStr name = fileName;
	name.StripFileExtension();
	ForEachFigureNamed(name.c_str(), [](kaAFEntity_Base *figure) {
		figure->LoadAF();
		figure->GetAFPhysics()->PutToRest();
	});
}

void kaAFGameEdit::AF_UndoChanges() {
	const int numDecls = declManager->GetNumDecls(DECL_AF);
	for (int i = 0; i < numDecls; i++) {
		const kaDeclAF *af = static_cast<const kaDeclAF *>(declManager->DeclByIndex(DECL_AF, i, false));
		if (!af || !af->modified) {
			continue;
		}
		// Copied before the invalidation, since both the lookup and the walk over the live figures
		// still need the name afterwards.
		const kaStr name = af->GetName();
		const_cast<kaDeclAF *>(af)->Invalidate();
		declManager->FindType(DECL_AF, name.c_str(), true);
		ForEachFigureNamed(name.c_str(), [](kaAFEntity_Base *figure) { figure->LoadAF(); });
	}
}

// Poses the model by its "af_pose" animation, then turns the joints by the body poses saved in
// args. The early null returns all come before any saved pose is read, so they leave the mesh at
// the origin, unrotated, with poseIsSet false.
kaRenderModel *kaAFGameEdit::AF_CreateMesh(const kaDict &args, kaVec3 &meshOrigin, kaMat3 &meshAxis,
	bool &poseIsSet) {
	poseIsSet = false;
	meshOrigin.Zero();
	meshAxis.Identity();

	const kaDict *defArgs = gameLocal.FindEntityDefDict(args.GetString("classname"), true);
	// A value in args wins; an empty or absent one is looked up in the entity definition, if there
	// is one.
	const auto key = [&](const char *name) {
		const char *value = args.GetString(name);
		return value[0] || !defArgs ? value : defArgs->GetString(name);
	};
	const kaDeclAF *af =
		static_cast<const kaDeclAF *>(declManager->FindType(DECL_AF, key("articulatedFigure"), true));
	if (!af) {
		return nullptr;
	}
	const kaDeclModelDef *modelDef =
		static_cast<const kaDeclModelDef *>(declManager->FindType(DECL_MODELDEF, key("model"), false));
	if (!modelDef) {
		return nullptr;
	}
	kaRenderModel *model = modelDef->ModelHandle();
	if (model && !model->IsLoaded()) {
		model->LoadModel();
	}
	if (!model || model->IsDefaultModel()) {
		return nullptr;
	}
	// GetAnim by name gives 0 when there is no such animation, so 0 is never used as an index
	// here.
	const int animNum = modelDef->GetAnim("af_pose");
	const kaAnim *poseAnim = animNum ? modelDef->GetAnim(animNum) : nullptr;
	const kaMD5Anim *md5anim = poseAnim ? poseAnim->MD5Anim(0) : nullptr;
	if (!md5anim) {
		return nullptr;
	}
	const size_t numJoints = size_t(model->NumJoints());
	const size_t numBodies = size_t(af->bodies.Num());
	// the largest of the scratch arrays: the joint matrices
	if (numJoints * sizeof(kaJointMat) > MAX_POSE_ARRAY_BYTES ||
		numBodies * sizeof(kaMat3) > MAX_POSE_ARRAY_BYTES) {
		gameLocal.Warning("AF_CreateMesh: '%s' has too many joints or bodies to pose", af->GetName());
		return nullptr;
	}

	std::vector<kaJointMat> joints(numJoints);
	renderEntity_s ent{};
	ent.bounds.Clear();
	ent.numJoints = int(numJoints);
	// ent points into the vector's storage, so joints must not be resized from here on; matrices
	// written later are seen through ent.
	ent.joints = joints.data();
	ent.skin = modelDef->GetSkin();
	ANIM_CreateAnimFrame(model, md5anim, int(numJoints), joints.data(), 1, modelDef->GetVisualOffset(), false);

	posedModel_t posed{&ent, model->GetJoints()};
	// The callback reads the animated matrices, so this comes after the frame is created, and
	// before the loop below reads the bodies' vectors.
	af->Finish(GetJointTransform, joints.data(), &posed);

	std::vector<kaVec3> bodyOrigin(numBodies), newBodyOrigin(numBodies);
	std::vector<kaMat3> bodyAxis(numBodies), newBodyAxis(numBodies);
	for (size_t i = 0; i < numBodies; i++) {
		const kaDeclAF_Body *body = af->bodies[int(i)];
		// Old and new pose start out equal, so a body without a saved pose adds no turn of its
		// own.
		bodyAxis[i] = newBodyAxis[i] = body->modelType == BONE_SHAPE
			? BoneAxis(body->v1.ToVec3(), body->v2.ToVec3())
			: body->angles.ToMat3();
		bodyOrigin[i] = newBodyOrigin[i] = body->origin.ToVec3();
	}

	// the spawn arguments' saved poses: a body's own, or the whole mesh's
	// for the body on the origin joint
	for (const kaKeyValue *kv = args.MatchPrefix("body "); kv; kv = args.MatchPrefix("body ", kv)) {
		// Skips the five characters of "body ", so "body head" looks for the body "head". Unknown
		// bodies and values with fewer than six numbers are ignored.
		const char *bodyName = kv->GetKey().c_str() + 5;
		size_t i = 0;
		while (i < numBodies && af->bodies[int(i)]->name.Icmp(bodyName) != 0) {
			i++;
		}
		if (i == numBodies) {
			continue;
		}
		kaVec3 origin;
		kaAngles angles;
		if (sscanf(kv->GetValue().c_str(), "%f %f %f %f %f %f", &origin.x, &origin.y, &origin.z, &angles.pitch,
				&angles.yaw, &angles.roll) != 6) {
			continue;
		}
		if (af->bodies[int(i)]->jointName.Icmp("origin") != 0) {
			newBodyOrigin[i] = origin;
			newBodyAxis[i] = angles.ToMat3();
		} else {
			// Solves for the transform that carries this body from its declared pose to the saved
			// one; the transpose inverts the rotation. With no rotation, a body at (0,0,10) saved
			// at (100,0,50) gives a mesh origin of (100,0,40).
			meshAxis = bodyAxis[i].Transpose() * angles.ToMat3();
			meshOrigin = origin - bodyOrigin[i] * meshAxis;
			poseIsSet = true;
		}
	}

	// The loop over the hierarchy overwrites joints, yet needs the unposed parent and child to
	// work out their relation, hence the copy.
	const std::vector<kaJointMat> sourceJoints = joints;
	std::vector<int> jointMod(numJoints, -1);
	std::vector<kaVec3> jointOrigin(numJoints, vec3_origin);
	std::vector<kaMat3> jointAxis(numJoints, mat3_zero);
	for (size_t i = 0; i < numBodies; i++) {
		const kaDeclAF_Body *body = af->bodies[int(i)];
		// The pose of such a body already went into the mesh transform, so applying it to a joint
		// too would count it twice.
		if (body->jointName.Icmp("origin") == 0) {
			continue;
		}
		const int found = ModelJointNum(model, body->jointName.c_str());
		if (found < 0) {
			continue;
		}
		const size_t j = size_t(found);
		// If several bodies name the same joint, the last one decides.
		jointMod[j] = body->jointMod;
		// Takes the joint's rotation relative to the old body axis and applies it to the new one,
		// with the mesh's rotation removed. If the body hasn't turned and meshAxis is the
		// identity, this gives back the joint's source rotation.
		jointAxis[j] = (bodyAxis[i] * sourceJoints[j].ToMat3().Transpose()).Transpose() *
			(newBodyAxis[i] * meshAxis.Transpose());
		jointOrigin[j] = sourceJoints[j].ToVec3();
	}

	// down the hierarchy: each joint from its already posed parent
	const kaMD5Joint *modelJoints = model->GetJoints();
	// Joint 0 keeps its animated pose. A parent must have a lower index than its children, or a
	// child would be built on a parent not yet posed.
	for (size_t j = 1; j < numJoints; j++) {
		if (!modelJoints[j].parent) {
			continue;
		}
		const size_t p = size_t(modelJoints[j].parent - modelJoints);
		const kaMat3 parentRotation = sourceJoints[p].ToMat3();
		const kaMat3 localm = sourceJoints[j].ToMat3() * parentRotation.Transpose();
		// The offset in the parent's own frame. With an unrotated source parent at (0,0,10) and
		// the child at (0,0,15) it is (0,0,5); if the posed parent stays there but its third row
		// becomes (1,0,0), the child lands at (5,0,10).
		const kaVec3 localt = (sourceJoints[j].ToVec3() - sourceJoints[p].ToVec3()) * parentRotation.Transpose();
		const kaMat3 rp = joints[p].ToMat3();
		const kaVec3 tp = joints[p].ToVec3();
		// The body's joint modifier decides separately whether rotation and position come from the
		// arrays filled above or follow the parent.
		const bool ownAxis = jointMod[j] == DECLAF_JOINTMOD_AXIS || jointMod[j] == DECLAF_JOINTMOD_BOTH;
		const bool ownOrigin = jointMod[j] == DECLAF_JOINTMOD_ORIGIN || jointMod[j] == DECLAF_JOINTMOD_BOTH;
		joints[j].SetRotation(ownAxis ? jointAxis[j] : localm * rp);
		joints[j].SetTranslation(ownOrigin ? jointOrigin[j] : tp + localt * rp);
	}

	return model->InstantiateDynamicModel(&ent, nullptr, nullptr);
}
