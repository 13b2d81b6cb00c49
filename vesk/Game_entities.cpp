// The entity table: entity numbers and spawn ids, the name hash, the clients
// and the local player, and the world queries that entities, scripts and
// console commands put to the game.
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "cm/CollisionModel.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/RenderWorld.h"
#include "kalib/CmdArgs.h"
#include "kalib/MapFile.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/ai/AAS.h"
#include "vesk/entities/Entity.h"
#include "vesk/gamesys/Class.h"

// ---------------------------------------------------------------- registry

void kaGameLocal::RegisterEntity(kaEntity *ent) {
	if (spawnCount >= SPAWNCOUNT_LIMIT) {
		Error("kaGameLocal::RegisterEntity: spawn count overflow");
	}
	int spawn_entnum = 0;
	if (spawnArgs.GetInt("spawn_entnum", "0", spawn_entnum)) {
		// maps and the network name the slot; a wrong one would overwrite an entity
		if (spawn_entnum < 0 || spawn_entnum >= ENTITYNUM_NONE) {
			Error("kaGameLocal::RegisterEntity: spawn_entnum %d is outside the entity table", spawn_entnum);
		}
		if (entities[spawn_entnum]) {
			Error("kaGameLocal::RegisterEntity: spawn_entnum %d is taken by '%s'", spawn_entnum,
				entities[spawn_entnum]->GetName());
		}
	} else {
		while (firstFreeEntity < ENTITYNUM_MAX_NORMAL && entities[firstFreeEntity]) {
			firstFreeEntity++;
		}
		if (firstFreeEntity >= ENTITYNUM_MAX_NORMAL) {
			Error("no free entities");
		}
		spawn_entnum = firstFreeEntity++;
	}

	entities[spawn_entnum] = ent;
	spawnIds[spawn_entnum] = spawnCount++;
	ent->entityNumber = spawn_entnum;
	ent->spawnNode.AddToEnd(spawnedEntities);
	ent->spawnArgs.TransferKeyValues(spawnArgs);

	if (spawn_entnum >= numEntities) {
		numEntities++;
	}
}

void kaGameLocal::UnregisterEntity(kaEntity *ent) {
	const int num = ent->entityNumber;
	if (num >= 0 && num < ENTITYNUM_NONE && entities[num] == ent) {
		ent->spawnNode.Remove();
		entities[num] = nullptr;
		spawnIds[num] = -1;
		// client slots are taken by number only
		if (num >= MAX_CLIENTS && num < firstFreeEntity) {
			firstFreeEntity = num;
		}
	}
	ent->entityNumber = ENTITYNUM_NONE;
}

kaEntity *kaGameLocal::SpawnEntityType(const kaTypeInfo &classdef, const kaDict *args, bool) {
	if (!classdef.IsType(kaEntity::Type)) {
		Error("Attempted to spawn non-entity class '%s'", classdef.classname);
	}
	kaClass *obj = nullptr;
	try {
		if (args) {
			spawnArgs = *args;
		} else {
			spawnArgs.Clear();
		}
		obj = classdef.createFunc();
		if (obj) {
			obj->CallSpawn();
		}
	} catch (const kaAllocError &) {
		delete obj;
		obj = nullptr;
	} catch (...) {
		// a game error inside the spawn leaves no half-made entity behind
		delete obj;
		spawnArgs.Clear();
		throw;
	}
	spawnArgs.Clear();
	return static_cast<kaEntity *>(obj);
}

// ---------------------------------------------------------------- names

bool kaGameLocal::AddEntityToHash(const char *name, kaEntity *ent) {
	if (FindEntity(name)) {
		Error("Multiple entities named '%s'", name);
	}
	entityHash.Add(entityHash.MakeKey(name, true), ent->entityNumber);
	return true;
}

bool kaGameLocal::RemoveEntityFromHash(const char *name, kaEntity *ent) {
	const int hash = entityHash.MakeKey(name, true);
	for (int i = entityHash.First(hash); i != -1; i = entityHash.Next(i)) {
		if (entities[i] && entities[i] == ent && entities[i]->name.Icmp(name) == 0) {
			entityHash.Remove(hash, i);
			return true;
		}
	}
	return false;
}

kaEntity *kaGameLocal::FindEntity(const char *name) const {
	const int hash = entityHash.MakeKey(name, true);
	for (int i = entityHash.First(hash); i != -1; i = entityHash.Next(i)) {
		if (entities[i] && entities[i]->name.Icmp(name) == 0) {
			return entities[i];
		}
	}
	return nullptr;
}

void kaGameLocal::ArgCompletion_EntityName(const kaCmdArgs &args, void (*callback)(const char *s)) const {
	for (int i = 0; i < numEntities; i++) {
		if (entities[i]) {
			callback(va("%s %s", args.Argv(0), entities[i]->GetName()));
		}
	}
}

// ---------------------------------------------------------------- clients

kaEntity *kaGameLocal::GetClientByNum(int current) const {
	if (current < 0 || current >= numClients) {
		current = 0;
	}
	return entities[current];
}

kaEntity *kaGameLocal::GetClientByName(const char *name) const {
	for (int i = 0; i < numClients && i < MAX_CLIENTS; i++) {
		if (IsPlayer(entities[i]) && !kaStr::IcmpNoColor(name, userInfo[i].GetString("ui_name"))) {
			return entities[i];
		}
	}
	return nullptr;
}

kaEntity *kaGameLocal::GetClientByCmdArgs(const kaCmdArgs &args) const {
	const kaStr client = args.Argv(1);
	if (!client.Length()) {
		return nullptr;
	}
	kaEntity *player;
	if (kaStr::IsNumeric(client.c_str())) {
		player = GetClientByNum(atoi(client.c_str()));
	} else {
		player = GetClientByName(client.c_str());
	}
	if (!player) {
		common->Printf("Player '%s' not found\n", client.c_str());
	}
	return player;
}

int kaGameLocal::GetNextClientNum(int current) const {
	if (numClients <= 0) {
		return 0;
	}
	for (int i = 0; i < numClients; i++) {
		current = (current + 1) % numClients;
		if (current >= 0 && current < MAX_CLIENTS && IsPlayer(entities[current])) {
			return current;
		}
	}
	return (current + numClients) % numClients;
}

kaEntity *kaGameLocal::GetLocalPlayer() const {
	if (localClientNum < 0 || localClientNum >= MAX_CLIENTS) {
		return nullptr;
	}
	kaEntity *ent = entities[localClientNum];
	return IsPlayer(ent) ? ent : nullptr;
}

// ---------------------------------------------------------------- queries

int kaGameLocal::GetTargets(const kaDict &args, kaList<kaEntityPtr<kaEntity>> &list, const char *ref) const {
	const int refLength = int(strlen(ref));
	list.Clear();
	for (int i = 0; i < args.GetNumKeyVals(); i++) {
		const kaKeyValue *arg = args.GetKeyVal(i);
		if (arg->GetKey().Icmpn(ref, refLength) != 0) {
			continue;
		}
		kaEntity *ent = FindEntity(arg->GetValue().c_str());
		if (ent) {
			kaEntityPtr<kaEntity> &entityPtr = list.Alloc();
			entityPtr = ent;
		}
	}
	return list.Num();
}

kaEntity *kaGameLocal::GetTraceEntity(const trace_t &trace) const {
	const int num = trace.contact.entityNum;
	if (num < 0 || num >= MAX_GENTITIES) {
		return nullptr;
	}
	// not wired yet: a bound entity should answer for its bind master
	// (GetBindMaster, which exists); the slot's own entity answers
	return entities[num];
}

kaEntity *kaGameLocal::FindEntityUsingDef(kaEntity *from, const char *match) const {
	kaEntity *ent = from ? from->spawnNode.Next() : spawnedEntities.Next();
	for (; ent; ent = ent->spawnNode.Next()) {
		if (kaStr::Icmp(ent->GetEntityDefName(), match) == 0) {
			return ent;
		}
	}
	return nullptr;
}

kaLocationEntity *kaGameLocal::LocationForPoint(const kaVec3 &point) const {
	if (!locationEntities || !gameRenderWorld) {
		return nullptr;
	}
	const int areaNum = gameRenderWorld->PointInArea(point);
	if (areaNum < 0) {
		return nullptr;
	}
	if (areaNum >= gameRenderWorld->NumAreas()) {
		Error("kaGameLocal::LocationForPoint: areaNum >= gameRenderWorld->NumAreas()");
	}
	return locationEntities[areaNum];
}

void kaGameLocal::SetPortalState(int portal, int blockingBits) {
	// the clients hear of it through the reliable messages: they wait for the
	// game's networking, which is not built
	if (gameRenderWorld) {
		gameRenderWorld->SetPortalState(portal, blockingBits);
	}
}

kaEntity *kaGameLocal::SelectInitialSpawnPoint(kaEntity *) {
	// the multiplayer choices (spectators', initial and farthest spots) wait
	// for the multiplayer rules and their spawn spots, which are not built
	kaEntity *spot = FindEntityUsingDef(nullptr, "info_player_start");
	if (!spot) {
		Error("No info_player_start on map.\n");
	}
	return spot;
}

// ---------------------------------------------------------------- area-awareness sets

kaAAS *kaGameLocal::GetAAS(int num) const {
	if (num >= 0 && num < aasList.Num() && aasList[num] && aasList[num]->GetSettings()) {
		return aasList[num];
	}
	return nullptr;
}

kaAAS *kaGameLocal::GetAAS(const char *name) const {
	for (int i = 0; i < aasNames.Num(); i++) {
		if (aasNames[i] == name) {
			return aasList[i] && aasList[i]->GetSettings() ? aasList[i] : nullptr;
		}
	}
	return nullptr;
}

void kaGameLocal::SetAASAreaState(const kaBounds &bounds, int areaContents, bool closed) {
	for (int i = 0; i < aasList.Num(); i++) {
		aasList[i]->SetAreaState(bounds, areaContents, closed);
	}
}

int kaGameLocal::AddAASObstacle(const kaBounds &bounds) {
	if (!aasList.Num()) {
		return -1;
	}
	const int obstacle = aasList[0]->AddObstacle(bounds);
	for (int i = 1; i < aasList.Num(); i++) {
		const int check = aasList[i]->AddObstacle(bounds);
		assert(check == obstacle);
		(void)check;
	}
	return obstacle;
}

void kaGameLocal::RemoveAASObstacle(int handle) {
	for (int i = 0; i < aasList.Num(); i++) {
		aasList[i]->RemoveObstacle(handle);
	}
}

void kaGameLocal::RemoveAllAASObstacles() {
	for (int i = 0; i < aasList.Num(); i++) {
		aasList[i]->RemoveAllObstacles();
	}
}

// ---------------------------------------------------------------- misc

bool kaGameLocal::CheatsOk(bool requirePlayer) const {
	if (isMultiplayer && !cvarSystem->GetCVarBool("net_allowCheats")) {
		Printf("Not allowed in multiplayer.\n");
		return false;
	}
	if (developer.GetBool()) {
		return true;
	}
	const kaEntity *player = GetLocalPlayer();
	if (!requirePlayer || (player && player->health > 0)) {
		return true;
	}
	Printf("You must be alive to use this command.\n");
	return false;
}

void kaGameLocal::SetSkill(int value) {
	g_skill.SetInteger(value < 0 ? 0 : (value > 3 ? 3 : value));
}

kaMapFile *kaGameLocal::GetLevelMap() {
	if (mapFile && mapFile->HasPrimitiveData()) {
		return mapFile;
	}
	if (!mapFileName.Length()) {
		return nullptr;
	}
	delete mapFile;
	mapFile = new kaMapFile;
	if (!mapFile->Parse(mapFileName.c_str())) {
		delete mapFile;
		mapFile = nullptr;
	}
	return mapFile;
}
