// The game's editing interface: the renderer reads the world entity's spawn
// arguments through it, and GUI render windows, articulated figures and
// entities pose animated models from entity definitions without an entity.
// The game's own stands behind the pointer (vesk/GameEdit.cpp); a program
// that links the engine without the game has one that finds no entities. The
// animation operations answer here as a game without models would; the
// game's animation code gives them their work.
#pragma once

#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

class kaDict;
class kaEntity;
class kaJointMat;
class kaMD5Anim;
class kaRenderModel;
struct refSound_t;
struct renderEntity_s;
struct renderLight_s;

class kaGameEdit {
public:
	virtual ~kaGameEdit() {}

	// The mesh of an entity definition's model definition (or of its plain
	// model); null when there is none or it is the default model.
	virtual kaRenderModel *ANIM_GetModelFromEntityDef(const char *) { return nullptr; }
	virtual const kaVec3 &ANIM_GetModelOffsetFromEntityDef(const char *) { return vec3_origin; }
	virtual kaRenderModel *ANIM_GetModelFromEntityDef(const kaDict *) { return nullptr; }
	virtual kaRenderModel *ANIM_GetModelFromName(const char *) { return nullptr; }
	// The first md5anim of an entity definition's anim of that name.
	virtual const kaMD5Anim *ANIM_GetAnimFromEntityDef(const char *, const char *) { return nullptr; }
	// The anim count + 1 (anim numbers count from 1); 0 without a model definition.
	virtual int ANIM_GetNumAnimsFromEntityDef(const kaDict *) { return 0; }
	virtual const char *ANIM_GetAnimNameFromEntityDef(const kaDict *, int) { return ""; }
	// A cached md5anim by file name.
	virtual const kaMD5Anim *ANIM_GetAnim(const char *) { return nullptr; }
	virtual int ANIM_GetLength(const kaMD5Anim *) { return 0; }
	virtual int ANIM_GetNumFrames(const kaMD5Anim *) { return 0; }
	// The model-space joints of the anim at a time, the root moved to offset.
	virtual void ANIM_CreateAnimFrame(const kaRenderModel *, const kaMD5Anim *, int, kaJointMat *, int,
		const kaVec3 &, bool) {}
	// A new static model: the mesh posed at a frame of an entity definition's anim.
	virtual kaRenderModel *ANIM_CreateMeshForAnim(kaRenderModel *, const char *, const char *, int, bool) {
		return nullptr;
	}

	// Articulated-figure editing: a figure declaration spawned as a ragdoll
	// in front of the local player (false when it cannot be); the live
	// figures of a declaration reloaded; every edited declaration's unsaved
	// edits dropped and its figures reloaded; and a model posed by the
	// figure of an entity's spawn arguments, with their saved body poses
	// (null when the figure, the model or its "af_pose" anim is missing).
	virtual bool AF_SpawnEntity(const char *) { return false; }
	virtual void AF_UpdateEntities(const char *) {}
	virtual void AF_UndoChanges() {}
	virtual kaRenderModel *AF_CreateMesh(const kaDict &, kaVec3 &meshOrigin, kaMat3 &meshAxis, bool &poseIsSet) {
		meshOrigin.Zero();
		meshAxis.Identity();
		poseIsSet = false;
		return nullptr;
	}

	// The render entity and the sound reference an entity's spawn arguments
	// describe; a game without entities leaves both as they are.
	virtual void ParseSpawnArgsToRenderEntity(const kaDict *, renderEntity_s *) {}
	virtual void ParseSpawnArgsToRefSound(const kaDict *, refSound_t *) {}
	// The light a light entity's spawn arguments describe; left as it is
	// by a game without entities.
	virtual void ParseSpawnArgsToRenderLight(const kaDict *, renderLight_s *) {}

	// The dictionary of an entity definition; null when there is none and
	// makeDefault is false. The area-awareness compiler reads its size classes so.
	virtual const kaDict *FindEntityDefDict(const char *, bool = true) const { return nullptr; }
	virtual kaEntity *FindEntity(const char *name) const = 0;
	virtual const kaDict *EntityGetSpawnArgs(kaEntity *ent) const = 0;
};

extern kaGameEdit *gameEdit;
