// The game edit interface's animation operations: models and anims of entity
// definitions, and md5anims posed on a mesh without an entity or animator.
#include <cstring>

#include "framework/decl/DeclSkin.h"
#include "framework/services/ModelManager.h"
#include "framework/services/RenderWorld.h"
#include "kalib/Dict.h"
#include "kalib/math/Simd.h"
#include "vesk/anim/AnimGame.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/gamesys/GameCore.h"

namespace {

// A missing decl and a decl of another class both come back as null, because dynamic_cast passes
// null through and rejects a class that does not match.
const kaDeclModelDef *FindModelDef(const char *name) {
	return dynamic_cast<const kaDeclModelDef *>(declManager->FindType(DECL_MODELDEF, name, false));
}

}  // namespace

// A definition without a render model counts as no definition, so callers can use ModelHandle() of
// a non-null result without testing it again. The dictionary itself must not be null.
const kaDeclModelDef *ANIM_GetModelDefFromEntityDef(const kaDict *args) {
	const kaDeclModelDef *modelDef = FindModelDef(args->GetString("model"));
	return modelDef && modelDef->ModelHandle() ? modelDef : nullptr;
}

kaRenderModel *kaAnimGameEdit::ANIM_GetModelFromEntityDef(const kaDict *args) {
	const kaDeclModelDef *modelDef = ANIM_GetModelDefFromEntityDef(args);
	kaRenderModel *model = modelDef ? modelDef->ModelHandle() : nullptr;
	if (!model) {
		// The "model" key may name a render model directly instead of a model definition, so it is
		// tried as such here. An empty key is not looked up at all.
		const char *name = args->GetString("model");
		model = name[0] ? renderModelManager->FindModel(name) : nullptr;
	}
	return model && !model->IsDefaultModel() ? model : nullptr;
}

kaRenderModel *kaAnimGameEdit::ANIM_GetModelFromEntityDef(const char *classname) {
	const kaDict *args = animGame->FindEntityDefDict(classname);
	return args ? ANIM_GetModelFromEntityDef(args) : nullptr;
}

// The fallback is the global vec3_origin because the method returns a reference, which must not
// refer to a local.
const kaVec3 &kaAnimGameEdit::ANIM_GetModelOffsetFromEntityDef(const char *classname) {
	const kaDict *args = animGame->FindEntityDefDict(classname);
	const kaDeclModelDef *modelDef = args ? ANIM_GetModelDefFromEntityDef(args) : nullptr;
	return modelDef ? modelDef->GetVisualOffset() : vec3_origin;
}

kaRenderModel *kaAnimGameEdit::ANIM_GetModelFromName(const char *modelName) {
	const kaDeclModelDef *modelDef = FindModelDef(modelName);
	if (modelDef && modelDef->ModelHandle()) {
		return modelDef->ModelHandle();
	}
	// Unlike the lookups by entity definition, this result is not tested for IsDefaultModel(). The
	// posing methods below make that test themselves.
	return renderModelManager->FindModel(modelName);
}

const kaMD5Anim *kaAnimGameEdit::ANIM_GetAnimFromEntityDef(const char *classname, const char *animname) {
	const kaDict *args = animGame->FindEntityDefDict(classname);
	const kaDeclModelDef *modelDef = args ? ANIM_GetModelDefFromEntityDef(args) : nullptr;
	if (!modelDef) {
		return nullptr;
	}
	// The inner GetAnim turns the name into an anim number, the outer one turns the number into
	// the anim.
	const kaAnim *anim = modelDef->GetAnim(modelDef->GetAnim(animname));
	return anim ? anim->MD5Anim(0) : nullptr;
}

int kaAnimGameEdit::ANIM_GetNumAnimsFromEntityDef(const kaDict *args) {
	const kaDeclModelDef *modelDef = ANIM_GetModelDefFromEntityDef(args);
	return modelDef ? modelDef->NumAnims() : 0;
}

const char *kaAnimGameEdit::ANIM_GetAnimNameFromEntityDef(const kaDict *args, int animNum) {
	const kaDeclModelDef *modelDef = ANIM_GetModelDefFromEntityDef(args);
	const kaAnim *anim = modelDef ? modelDef->GetAnim(animNum) : nullptr;
	return anim ? anim->FullName() : "";
}

const kaMD5Anim *kaAnimGameEdit::ANIM_GetAnim(const char *fileName) {
	return animationLib.GetAnim(fileName);
}

int kaAnimGameEdit::ANIM_GetLength(const kaMD5Anim *anim) {
	return anim ? anim->Length() : 0;
}

int kaAnimGameEdit::ANIM_GetNumFrames(const kaMD5Anim *anim) {
	return anim ? anim->NumFrames() : 0;
}

// Fills joints with model-space matrices for the anim at the given time in milliseconds. A missing
// or default model, a null anim or a model without joints leaves the array untouched.
void kaAnimGameEdit::ANIM_CreateAnimFrame(const kaRenderModel *model, const kaMD5Anim *anim, int numJoints,
	kaJointMat *joints, int time, const kaVec3 &offset, bool remove_origin_offset) {
	if (!model || model->IsDefaultModel() || !anim) {
		return;
	}
	if (numJoints != model->NumJoints()) {
		gameCore->Error("ANIM_CreateAnimFrame: different # of joints in renderEntity_t than in model (%s)",
			model->Name());
	}
	if (!model->NumJoints()) {
		return;
	}
	if (!joints) {
		// Error has to leave the function here, since everything below writes through joints.
		gameCore->Error("ANIM_CreateAnimFrame: NULL joint frame pointer on model (%s)", model->Name());
	}
	if (numJoints != anim->NumJoints()) {
		gameCore->Warning("Model '%s' has different # of joints than anim '%s'", model->Name(), anim->Name());
		// The anim cannot be mapped onto this skeleton, so each joint gets an unrotated matrix at
		// the offset, and the caller still receives defined values.
		for (int i = 0; i < numJoints; i++) {
			joints[i].SetRotation(mat3_identity);
			joints[i].SetTranslation(offset);
		}
		return;
	}

	// The index list selects which joints are interpolated; the identity mapping selects them all.
	kaJointScratch<int> index(numJoints);
	for (int i = 0; i < numJoints; i++) {
		index[i] = i;
	}
	kaJointScratch<kaJointQuat> frame(numJoints);
	frameBlend_t frameinfo;
	anim->ConvertTimeToFrame(time, 1, frameinfo);
	anim->GetInterpolatedFrame(frameinfo, frame.Ptr(), index.Ptr(), numJoints);
	SIMDProcessor->ConvertJointQuatsToJointMats(joints, frame.Ptr(), numJoints);
	// With the root at (0,0,40) and an offset of (0,0,-8), the root ends at (0,0,32), or at
	// (0,0,-8) when the origin is removed. This must precede the loop below, which carries the
	// root's position down to its descendants.
	joints[0].SetTranslation(remove_origin_offset ? offset : joints[0].ToVec3() + offset);

	const kaMD5Joint *md5joints = model->GetJoints();
	// Works only because a parent comes before its children in the joint array: the parent's
	// matrix is already in model space when the child is multiplied by it. The pointer difference
	// gives the parent's index.
	for (int i = 1; i < numJoints; i++) {
		if (md5joints[i].parent) {
			joints[i] *= joints[md5joints[i].parent - md5joints];
		}
	}
}

kaRenderModel *kaAnimGameEdit::ANIM_CreateMeshForAnim(kaRenderModel *model, const char *classname,
	const char *animname, int frame, bool remove_origin_offset) {
	if (!model || model->IsDefaultModel()) {
		return nullptr;
	}
	const kaDict *args = animGame->FindEntityDefDict(classname);
	if (!args) {
		return nullptr;
	}

	renderEntity_s ent;
	// Zero bytes are not a usable axis or an empty box, so both are set explicitly after the
	// memset.
	memset(&ent, 0, sizeof(ent));
	ent.bounds.Clear();
	ent.axis.Identity();

	const kaMD5Anim *md5anim = nullptr;
	kaVec3 offset(0.0f, 0.0f, 0.0f);
	const kaDeclModelDef *modelDef = ANIM_GetModelDefFromEntityDef(args);
	if (modelDef) {
		const kaAnim *anim = modelDef->GetAnim(modelDef->GetAnim(animname));
		if (!anim) {
			return nullptr;
		}
		md5anim = anim->MD5Anim(0);
		ent.skin = modelDef->GetDefaultSkin();
		offset = modelDef->GetVisualOffset();
	} else {
		kaStr filename = animname;
		kaStr extension;
		filename.ExtractFileExtension(extension);
		// A name without an extension is a key suffix: "idle" is looked up under "anim idle" in
		// the entity definition. A name with an extension is used as the file name itself.
		if (!extension.Length()) {
			filename = args->GetString(va("anim %s", animname));
		}
		md5anim = animationLib.GetAnim(filename.c_str());
	}
	if (!md5anim) {
		return nullptr;
	}
	const char *skinName = args->GetString("skin");
	// Comes after the model definition's default skin was stored, so that the entity's own "skin"
	// key wins.
	if (skinName[0]) {
		ent.skin = declManager->FindSkin(skinName, true);
	}

	ent.numJoints = model->NumJoints();
	// At least one matrix is allocated, even for a model without joints.
	ent.joints = static_cast<kaJointMat *>(Mem_Alloc16((ent.numJoints ? ent.numJoints : 1) * int(sizeof(kaJointMat))));
	kaRenderModel *newmodel = nullptr;
	// Error may throw out of the posing, so the joint buffer is released on that path as well as
	// on the normal one.
	try {
		ANIM_CreateAnimFrame(model, md5anim, ent.numJoints, ent.joints, FRAME2MS(frame), offset,
			remove_origin_offset);
		newmodel = model->InstantiateDynamicModel(&ent, nullptr, nullptr);
	} catch (...) {
		Mem_Free16(ent.joints);
		throw;
	}
	Mem_Free16(ent.joints);
	return newmodel;
}
