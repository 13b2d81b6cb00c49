// The game's editing interface, beside the game interface: the engine's
// parts and the tools reach game data through it without the game's classes.
// The renderer reads the world entity's spawn arguments through it; GUI
// render windows, articulated figures and entities pose animated models from
// entity definitions without an entity; level and figure editors select,
// move and save entities and the map's entities. The game's own stands behind
// the pointer (vesk/edit/GameEdit.cpp); a program that links the engine without
// the game has one that finds no entities, selects nothing and has no map.
// The animation operations answer here as a game without models would; the
// game's animation code gives them their work.
#pragma once

#include "kalib/math/Angles.h"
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

	// The light, the render entity and the sound reference an entity's spawn
	// arguments describe; a game without entities leaves them as they are.
	virtual void ParseSpawnArgsToRenderLight(const kaDict *, renderLight_s *) {}
	virtual void ParseSpawnArgsToRenderEntity(const kaDict *, renderEntity_s *) {}
	virtual void ParseSpawnArgsToRefSound(const kaDict *, refSound_t *) {}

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

	// The edit selection: the entities whose selected flag is set.
	virtual void ClearEntitySelection() {}
	// At most max of them, in spawn order; their number.
	virtual int GetSelectedEntities(kaEntity **, int) { return 0; }
	virtual void AddSelectedEntity(kaEntity *) {}
	// Each selected entity is activated by the local player.
	virtual void TriggerSelected() {}

	// The dictionary of an entity definition; null when there is none and
	// makeDefault is false. The area-awareness compiler reads its size classes so.
	virtual const kaDict *FindEntityDefDict(const char *, bool = true) const { return nullptr; }
	// Spawns from the dictionary with the definition's defaults; success.
	virtual bool SpawnEntityDef(const kaDict *, kaEntity **) { return false; }
	virtual kaEntity *FindEntity(const char *name) const = 0;
	// The first "<classname>_<n>" no entity bears, in a buffer the next call
	// overwrites.
	virtual const char *GetUniqueEntityName(const char *) const { return ""; }

	// Entity operations; each does nothing for a null entity.
	virtual void EntityGetOrigin(kaEntity *, kaVec3 &) const {}
	virtual void EntityGetAxis(kaEntity *, kaMat3 &) const {}
	virtual void EntitySetOrigin(kaEntity *, const kaVec3 &) {}
	virtual void EntitySetAxis(kaEntity *, const kaMat3 &) {}
	virtual void EntityTranslate(kaEntity *, const kaVec3 &) {}
	virtual const kaDict *EntityGetSpawnArgs(kaEntity *ent) const = 0;
	virtual void EntityUpdateChangeableSpawnArgs(kaEntity *, const kaDict *) {}
	// An empty value deletes its key, any other sets it.
	virtual void EntityChangeSpawnArgs(kaEntity *, const kaDict *) {}
	virtual void EntityUpdateVisuals(kaEntity *) {}
	virtual void EntitySetModel(kaEntity *, const char *) {}
	virtual void EntityStopSound(kaEntity *) {}
	virtual void EntityDelete(kaEntity *) {}
	virtual void EntitySetColor(kaEntity *, const kaVec3 &) {}

	// The local player; the others want one (ask PlayerIsValid first).
	virtual bool PlayerIsValid() const { return false; }
	virtual void PlayerGetOrigin(kaVec3 &) const {}
	virtual void PlayerGetAxis(kaMat3 &) const {}
	virtual void PlayerGetViewAngles(kaAngles &) const {}
	virtual void PlayerGetEyePosition(kaVec3 &) const {}

	// The level's map file; each does nothing without one or without the
	// named map entity.
	virtual const kaDict *MapGetEntityDict(const char *) const { return nullptr; }
	// Writes the map to the path, or to its own name without one.
	virtual void MapSave(const char * = nullptr) const {}
	virtual void MapSetEntityKeyVal(const char *, const char *, const char *) const {}
	virtual void MapCopyDictToEntity(const char *, const kaDict *) const {}
	// The non-empty values of the key in file order, at most max; their number.
	virtual int MapGetUniqueMatchingKeyVals(const char *, const char *[], int) const { return 0; }
	virtual void MapAddEntity(const kaDict *) const {}
	// The names of the map entities of the class (and, when match is given,
	// of that "soundgroup"), at most max; their number.
	virtual int MapGetEntitiesMatchingClassWithString(const char *, const char *, const char *[], int) const {
		return 0;
	}
	virtual void MapRemoveEntity(const char *) const {}
	virtual void MapEntityTranslate(const char *, const kaVec3 &) const {}
};

extern kaGameEdit *gameEdit;
