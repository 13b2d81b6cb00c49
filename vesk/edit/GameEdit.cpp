// The game's editing interface: models posed from entity definitions, spawn
// arguments read into render entities, lights and sound references, the
// entities found by name with their spawn arguments (the renderer reads the
// world's through them), and the tools' side: the edit selection, entities
// moved and changed, the local player, the level's map file edited and
// saved, and the articulated-figure editing tool's operations.
#include <cstdio>

#include "framework/services/GameEdit.h"
#include "kalib/MapFile.h"
#include "vesk/edit/AFGameEdit.h"
#include "vesk/edit/EditEntities.h"
#include "vesk/Game_local.h"
#include "vesk/af/AFEntity.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/entities/Entity.h"
#include "vesk/entities/Light.h"
#include "vesk/player/Player.h"

namespace {

// every channel of an entity's sounds
const int SND_CHANNEL_ANY = 0;

// Implements the editing interface as a thin layer over gameLocal, the live entities and the
// level's map. Calls on a live entity do nothing when given null, and getters then leave the
// caller's output as it was, so callers should set a default first. Live entities and map entities
// are separate: changing one through this class does not change the other.
class kaGameEditLocal : public kaAFGameEdit {
public:
	// The leading :: picks the free function; without it, this method and the two like it below
	// would call themselves.
	void ParseSpawnArgsToRenderEntity(const kaDict *args, renderEntity_s *renderEntity) override {
		::ParseSpawnArgsToRenderEntity(args, renderEntity);
	}
	void ParseSpawnArgsToRefSound(const kaDict *args, refSound_t *refSound) override {
		::ParseSpawnArgsToRefSound(args, refSound);
	}
	void ParseSpawnArgsToRenderLight(const kaDict *args, renderLight_s *renderLight) override {
		::ParseSpawnArgsToRenderLight(args, renderLight);
	}
	// ---- the edit selection

	void ClearEntitySelection() override {
		// Goes through every spawned entity and not just the edit list, since a flag can be set on
		// an entity the list no longer holds, and editEntities may be null.
		for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
			ent->fl.selected = false;
		}
		if (gameLocal.editEntities) {
			gameLocal.editEntities->ClearSelectedEntities();
		}
	}
	// Reads the flags, not the edit list, so the order is that of spawnedEntities. At most max
	// entries are written and the rest are dropped without notice; the return value is the number
	// written.
	int GetSelectedEntities(kaEntity **list, int max) override {
		int num = 0;
		for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent && num < max; ent = ent->spawnNode.Next()) {
			if (ent->fl.selected) {
				list[num++] = ent;
			}
		}
		return num;
	}
	void AddSelectedEntity(kaEntity *ent) override {
		if (ent && gameLocal.editEntities) {
			gameLocal.editEntities->AddSelectedEntity(ent);
		}
	}
	void TriggerSelected() override {
		// The local player is passed as the activator and is null when there is none.
		kaEntity *player = gameLocal.GetLocalPlayer();
		for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
			if (ent->fl.selected) {
				ent->ProcessEvent(&EV_Activate, player);
			}
		}
	}

	// ---- entities

	const kaDict *FindEntityDefDict(const char *name, bool makeDefault) const override {
		return gameLocal.FindEntityDefDict(name, makeDefault);
	}
	bool SpawnEntityDef(const kaDict *args, kaEntity **ent) override {
		return args && gameLocal.SpawnEntityDef(*args, ent);
	}
	kaEntity *FindEntity(const char *name) const override { return gameLocal.FindEntity(name); }
	// Tries suffixes from 0 up and returns the first name no live entity has: with light_0 and
	// light_1 taken, "light" gives "light_2". Only live entities are checked, not the map file's.
	// The result lives in one static buffer that the next call overwrites, so copy it if it must
	// last.
	const char *GetUniqueEntityName(const char *classname) const override {
		static char name[1024];
		for (int n = 0; n < MAX_GENTITIES; n++) {
			snprintf(name, sizeof(name), "%s_%d", classname, n);
			if (!gameLocal.FindEntity(name)) {
				return name;
			}
		}
		snprintf(name, sizeof(name), "%s_%d", classname, MAX_GENTITIES);
		return name;
	}

	void EntityGetOrigin(kaEntity *ent, kaVec3 &org) const override {
		if (ent) {
			org = ent->GetPhysics()->GetOrigin();
		}
	}
	void EntityGetAxis(kaEntity *ent, kaMat3 &axis) const override {
		if (ent) {
			axis = ent->GetPhysics()->GetAxis();
		}
	}
	void EntitySetOrigin(kaEntity *ent, const kaVec3 &org) override {
		if (ent) {
			ent->SetOrigin(org);
		}
	}
	void EntitySetAxis(kaEntity *ent, const kaMat3 &axis) override {
		if (ent) {
			ent->SetAxis(axis);
		}
	}
	void EntityTranslate(kaEntity *ent, const kaVec3 &delta) override {
		if (ent) {
			ent->GetPhysics()->Translate(delta, -1);
		}
	}
	// Hands out the entity's own dictionary, not a copy, so the pointer is good only while the
	// entity lives.
	const kaDict *EntityGetSpawnArgs(kaEntity *ent) const override { return ent ? &ent->spawnArgs : nullptr; }
	void EntityUpdateChangeableSpawnArgs(kaEntity *ent, const kaDict *args) override {
		if (ent) {
			ent->UpdateChangeableSpawnArgs(args);
		}
	}
	// Merges args into the spawn arguments: a key with a value is set, a key with an empty value
	// is deleted, and keys not named in args stay. Only the dictionary changes here; nothing is
	// applied to the entity's model, light or sound.
	void EntityChangeSpawnArgs(kaEntity *ent, const kaDict *args) override {
		if (!ent || !args) {
			return;
		}
		for (int i = 0; i < args->GetNumKeyVals(); i++) {
			const kaKeyValue *kv = args->GetKeyVal(i);
			if (kv->GetValue().Length()) {
				ent->spawnArgs.Set(kv->GetKey().c_str(), kv->GetValue().c_str());
			} else {
				ent->spawnArgs.Delete(kv->GetKey().c_str());
			}
		}
	}
	void EntityUpdateVisuals(kaEntity *ent) override {
		if (ent) {
			ent->UpdateVisuals();
		}
	}
	void EntitySetModel(kaEntity *ent, const char *model) override {
		if (ent) {
			// The spawn argument is written along with the model, so that a tool reading
			// EntityGetSpawnArgs sees the model in use.
			ent->spawnArgs.Set("model", model);
			ent->SetModel(model);
		}
	}
	void EntityStopSound(kaEntity *ent) override {
		if (ent) {
			ent->StopSound(SND_CHANNEL_ANY, false);
		}
	}
	// Deleting null is harmless in C++. After this call, any pointer the tool still holds to the
	// entity is dangling.
	void EntityDelete(kaEntity *ent) override { delete ent; }
	void EntitySetColor(kaEntity *ent, const kaVec3 &color) override {
		if (ent) {
			ent->SetColor(color);
		}
	}

	// ---- the local player

	bool PlayerIsValid() const override { return gameLocal.GetLocalPlayer() != nullptr; }
	void PlayerGetOrigin(kaVec3 &org) const override {
		if (kaEntity *player = gameLocal.GetLocalPlayer()) {
			org = player->GetPhysics()->GetOrigin();
		}
	}
	void PlayerGetAxis(kaMat3 &axis) const override {
		if (kaEntity *player = gameLocal.GetLocalPlayer()) {
			axis = player->GetPhysics()->GetAxis();
		}
	}
	void PlayerGetViewAngles(kaAngles &angles) const override {
		// The cast relies on the local player being a kaPlayer; viewAngles and the eye position
		// are not reached through kaEntity here.
		if (kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer())) {
			angles = player->viewAngles;
		}
	}
	void PlayerGetEyePosition(kaVec3 &org) const override {
		if (kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer())) {
			org = player->GetEyePosition();
		}
	}

	// ---- the level's map file (read with its brushes, so a save keeps them)

	const kaDict *MapGetEntityDict(const char *name) const override {
		kaMapEntity *mapEnt = MapEntity(name);
		return mapEnt ? &mapEnt->keyValues : nullptr;
	}
	void MapSave(const char *path) const override {
		if (kaMapFile *mapFile = gameLocal.GetLevelMap()) {
			// A null path saves over the map under its own name. Edits made through the other Map
			// calls stay in memory until this runs.
			mapFile->Write(path ? path : mapFile->GetName(), ".map");
		}
	}
	void MapSetEntityKeyVal(const char *name, const char *key, const char *val) const override {
		if (kaMapEntity *mapEnt = MapEntity(name)) {
			mapEnt->keyValues.Set(key, val);
		}
	}
	// Adds or overwrites keys and never removes any. Unlike EntityChangeSpawnArgs, an empty value
	// is stored as an empty value and does not delete the key.
	void MapCopyDictToEntity(const char *name, const kaDict *args) const override {
		kaMapEntity *mapEnt = MapEntity(name);
		if (!mapEnt || !args) {
			return;
		}
		for (int i = 0; i < args->GetNumKeyVals(); i++) {
			const kaKeyValue *kv = args->GetKeyVal(i);
			mapEnt->keyValues.Set(kv->GetKey().c_str(), kv->GetValue().c_str());
		}
	}
	// Collects the non-empty values of one key over the map's entities, in map order, up to max.
	// Values are not compared with each other, so one shared by two entities is listed twice. The
	// pointers come from the map's dictionaries and should be used before the map is edited.
	int MapGetUniqueMatchingKeyVals(const char *key, const char *list[], int max) const override {
		kaMapFile *mapFile = gameLocal.GetLevelMap();
		int num = 0;
		for (int i = 0; mapFile && i < mapFile->GetNumEntities() && num < max; i++) {
			const char *value = mapFile->GetEntity(i)->keyValues.GetString(key);
			if (value[0]) {
				list[num++] = value;
			}
		}
		return num;
	}
	void MapAddEntity(const kaDict *args) const override {
		kaMapFile *mapFile = gameLocal.GetLevelMap();
		if (!mapFile || !args) {
			return;
		}
		// The new entity gets its own copy of args, so the caller keeps its dictionary; the entity
		// itself is handed to the map and not freed here.
		kaMapEntity *mapEnt = new kaMapEntity;
		mapEnt->keyValues = *args;
		mapFile->AddEntity(mapEnt);
	}
	// Lists the names of map entities of one class, ignoring case. A non-empty match also requires
	// the "soundgroup" key to equal it; a null or empty match accepts the whole class. A null
	// classname yields 0.
	int MapGetEntitiesMatchingClassWithString(const char *classname, const char *match, const char *list[],
		int max) const override {
		kaMapFile *mapFile = gameLocal.GetLevelMap();
		int num = 0;
		for (int i = 0; mapFile && classname && i < mapFile->GetNumEntities() && num < max; i++) {
			const kaDict &keys = mapFile->GetEntity(i)->keyValues;
			if (kaStr::Icmp(keys.GetString("classname"), classname) != 0) {
				continue;
			}
			if (match && match[0] && kaStr::Icmp(keys.GetString("soundgroup"), match) != 0) {
				continue;
			}
			list[num++] = keys.GetString("name");
		}
		return num;
	}
	void MapRemoveEntity(const char *name) const override {
		kaMapEntity *mapEnt = MapEntity(name);
		if (mapEnt) {
			// The map needs no check of its own here: MapEntity returns an entity only when there
			// is a map.
			gameLocal.GetLevelMap()->RemoveEntity(mapEnt);
		}
	}
	void MapEntityTranslate(const char *name, const kaVec3 &delta) const override {
		if (kaMapEntity *mapEnt = MapEntity(name)) {
			// A missing origin counts as 0 0 0. An origin of 10 0 0 moved by 0 0 2.5 becomes 10 0
			// 2.5, written with a precision of 2, so very small moves can be lost.
			const kaVec3 origin = mapEnt->keyValues.GetVector("origin", "0 0 0") + delta;
			mapEnt->keyValues.Set("origin", origin.ToString(2));
		}
	}

private:
	// The common lookup of the calls that take a name. It gives null for no map, a null or empty
	// name, or a name the map lacks, so callers need one test only.
	static kaMapEntity *MapEntity(const char *name) {
		kaMapFile *mapFile = gameLocal.GetLevelMap();
		return mapFile && name && name[0] ? mapFile->FindEntity(name) : nullptr;
	}
};

kaGameEditLocal gameEditLocal;

}  // namespace

// The rest of the program reaches this object through the interface pointer, since the object and
// its class are local to this file.
kaGameEdit *gameEdit = &gameEditLocal;
