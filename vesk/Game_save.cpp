// The game half of a save game and its restore. The session writes its own
// header and hands the open file over; the game writes its header, the
// object list (team chains, then the script threads), the program, its own
// fields, the event queues and, in the writer's Close, every object's state.
// A restore loads the map's static data again, precaches without spawning,
// recreates every object from the file and rebuilds the visuals a batch per
// frame afterwards. Everything read is outside input: counts, entity numbers
// and the lists' entries are checked, and every failure is the reader's
// error.
#include <cstring>

#include "framework/services/RenderWorld.h"
#include "framework/services/sound.h"
#include "kalib/MapFile.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/File.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/af/AFEntity.h"
#include "vesk/anim/Anim.h"
#include "vesk/effects/SmokeParticles.h"
#include "vesk/entities/Entity.h"
#include "vesk/gamesys/Event.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/script/Thread.h"
#include "vesk/world/Mover.h"
#include "vesk/world/WorldSpawn.h"

namespace {

const int SAVEGAME_VERSION = 1;
const short SAVE_MARK_1 = 4;
const short SAVE_MARK_2 = 1234;

void WriteTimeGroup(kaSaveGame &savegame, const timeGroupState_t &group) {
	savegame.WriteInt(group.time);
	savegame.WriteInt(group.previousTime);
	savegame.WriteInt(group.msec);
	savegame.WriteInt(group.framenum);
	savegame.WriteInt(group.realClientTime);
}

// The exact step is not saved: a whole-millisecond step the tic rate's
// grid takes (16 or 17 at 60 Hz, 8 or 9 at 120 Hz) is the rate's tic, any
// other stands for itself.
void ReadTimeGroup(kaRestoreGame &savegame, timeGroupState_t &group) {
	savegame.ReadInt(group.time);
	savegame.ReadInt(group.previousTime);
	savegame.ReadInt(group.msec);
	savegame.ReadInt(group.framenum);
	savegame.ReadInt(group.realClientTime);
	const int shortTic = 1000 / (usercmd_hz > 0 ? usercmd_hz : 60);
	const bool onGrid = group.msec == shortTic || (group.msec == shortTic + 1 && shortTic * usercmd_hz != 1000);
	group.msecPrecise = onGrid ? USERCMD_MSEC_PRECISE : float(group.msec);
}

void WriteEntityList(kaSaveGame &savegame, kaLinkList<kaEntity> &list, kaLinkList<kaEntity> kaEntity::*node) {
	savegame.WriteInt(list.Num());
	for (kaEntity *ent = list.Next(); ent; ent = (ent->*node).Next()) {
		savegame.WriteObject(ent);
	}
}

}  // namespace

// ---------------------------------------------------------------- saving

void kaGameLocal::SaveGame(kaFile *f) {
	kaSaveGame savegame(f);
	if (g_flushSave.GetBool()) {
		f->ForceFlush();
	}

	savegame.WriteBuildNumber();
	savegame.WriteInt(SAVEGAME_VERSION);
	savegame.WriteString("linux");
	savegame.WriteString("arm");
	savegame.WriteString("skarn3 1.5.5");
	savegame.WriteShort(SAVE_MARK_1);
	savegame.WriteShort(SAVE_MARK_2);

	// team masters with their teams, so that members follow their master
	for (int i = 0; i < MAX_GENTITIES; i++) {
		kaEntity *ent = entities[i];
		if (!ent || (ent->GetTeamMaster() && ent->GetTeamMaster() != ent)) {
			continue;
		}
		for (kaEntity *link = ent; link; link = link->GetNextTeamEntity()) {
			savegame.AddObject(link);
		}
	}
	for (int i = 0; i < kaThread::NumThreads(); i++) {
		savegame.AddObject(kaThread::GetThreadByIndex(i));
	}
	savegame.WriteObjectList();

	program.Save(&savegame);
	savegame.WriteInt(g_skill.GetInteger());
	savegame.WriteDict(&serverInfo);
	savegame.WriteInt(numClients);
	for (int i = 0; i < numClients; i++) {
		savegame.WriteDict(&userInfo[i]);
		savegame.WriteUsercmd(usercmds[i]);
		savegame.WriteDict(&persistentPlayerInfo[i]);
	}
	for (int i = 0; i < MAX_GENTITIES; i++) {
		savegame.WriteObject(entities[i]);
		savegame.WriteInt(spawnIds[i]);
	}
	savegame.WriteInt(firstFreeEntity);
	savegame.WriteInt(numEntities);
	savegame.WriteObject(reinterpret_cast<kaEntity *>(world));
	WriteEntityList(savegame, spawnedEntities, &kaEntity::spawnNode);
	WriteEntityList(savegame, activeEntities, &kaEntity::activeNode);
	savegame.WriteInt(numEntitiesToDeactivate);
	savegame.WriteBool(sortPushers);
	savegame.WriteBool(sortTeamMasters);
	savegame.WriteDict(&persistentLevelInfo);
	for (float parm : globalShaderParms) {
		savegame.WriteFloat(parm);
	}
	savegame.WriteInt(random.GetSeed());
	savegame.WriteObject(frameCommandThread);

	// the test model and effect are not saved
	testmodel = nullptr;
	testFx = nullptr;

	savegame.WriteString(sessionCommand.c_str());
	savegame.WriteInt(cinematicSkipTime);
	savegame.WriteInt(cinematicStopTime);
	savegame.WriteInt(cinematicMaxSkipTime);
	savegame.WriteBool(inCinematic);
	savegame.WriteBool(skipCinematic);
	savegame.WriteBool(isMultiplayer);
	savegame.WriteInt(gameType);
	savegame.WriteInt(framenum);
	savegame.WriteInt(previousTime);
	savegame.WriteInt(time);
	savegame.WriteInt(msec);
	savegame.WriteInt(vacuumAreaNum);
	savegame.WriteInt(entityDefBits);
	savegame.WriteBool(isServer);
	savegame.WriteBool(isClient);
	savegame.WriteInt(localClientNum);
	savegame.WriteInt(realClientTime);
	savegame.WriteBool(isNewFrame);
	savegame.WriteFloat(clientSmoothing);
	savegame.WriteInt(portalSkyEnt.GetSpawnId());
	savegame.WriteBool(portalSkyActive);
	WriteTimeGroup(savegame, fast);
	WriteTimeGroup(savegame, slow);
	savegame.WriteInt(slowmoState);
	savegame.WriteFloat(slowmoMsec);
	savegame.WriteBool(quickSlowmoReset);
	savegame.WriteBool(mapCycleLoaded);
	savegame.WriteInt(spawnCount);

	if (!locationEntities || !gameRenderWorld) {
		savegame.WriteInt(0);
	} else {
		const int numAreas = gameRenderWorld->NumAreas();
		savegame.WriteInt(numAreas);
		for (int i = 0; i < numAreas; i++) {
			savegame.WriteObject(reinterpret_cast<kaEntity *>(locationEntities[i]));
		}
	}
	savegame.WriteObject(reinterpret_cast<kaEntity *>(camera));
	savegame.WriteMaterial(globalMaterial);
	savegame.WriteInt(lastAIAlertEntity.GetSpawnId());
	savegame.WriteInt(lastAIAlertTime);
	savegame.WriteDict(&spawnArgs);
	savegame.WriteInt(playerPVS.i);
	savegame.WriteInt(int(playerPVS.h));
	savegame.WriteInt(playerConnectedAreas.i);
	savegame.WriteInt(int(playerConnectedAreas.h));
	savegame.WriteVec3(gravity);
	savegame.WriteBool(influenceActive);
	savegame.WriteInt(nextGibTime);
	smokeParticles->Save(&savegame);

	kaEvent::Save(&savegame);
	savegame.Close();
}

// ---------------------------------------------------------------- restoring

namespace {

// The entity an object of the file stands for; a null entry or an object
// that is no entity is a damaged file.
kaEntity *ListedEntity(kaRestoreGame &savegame, const char *list) {
	kaClass *object = nullptr;
	savegame.ReadObject(object);
	kaEntity *ent = object ? gameLocal.AsEntity(object) : nullptr;
	if (!ent) {
		savegame.Error("kaGameLocal::InitFromSaveGame: the %s list holds %s", list,
			object ? object->GetClassname() : "no entity");
	}
	return ent;
}

// An object of the file that must be an entity of the type or nothing.
template <class T>
T *ReadEntityOf(kaRestoreGame &savegame, const kaTypeInfo *type, const char *what) {
	kaClass *object = nullptr;
	savegame.ReadObject(object);
	if (!object) {
		return nullptr;
	}
	if (!gameLocal.AsEntity(object) || (type && !object->IsType(*type))) {
		savegame.Error("kaGameLocal::InitFromSaveGame: the %s is a '%s'", what, object->GetClassname());
	}
	return reinterpret_cast<T *>(gameLocal.AsEntity(object));
}

void ReadEntityList(kaRestoreGame &savegame, kaLinkList<kaEntity> &list, kaLinkList<kaEntity> kaEntity::*node,
	const char *what) {
	int num = 0;
	savegame.ReadInt(num);
	if (num < 0 || num > MAX_GENTITIES) {
		savegame.Error("kaGameLocal::InitFromSaveGame: %d entries in the %s list", num, what);
	}
	for (int i = 0; i < num; i++) {
		(ListedEntity(savegame, what)->*node).AddToEnd(list);
	}
}

void ReadSpawnId(kaRestoreGame &savegame, kaEntityPtr<kaEntity> &ptr) {
	int id = 0;
	savegame.ReadInt(id);
	ptr = nullptr;
	ptr.SetSpawnId(id);
}

}  // namespace

bool kaGameLocal::InitFromSaveGame(const char *mapName, kaRenderWorld *renderWorld, kaSoundWorld *soundWorld,
	kaFile *saveGameFile) {
	if (mapFileName.Length()) {
		game->MapShutdown();
	}
	Printf("----- Game Map Init SaveGame -----\n");
	gameRenderWorld = renderWorld;
	gameState = GAMESTATE_STARTUP_MAP;
	gameSoundWorld = soundWorld;

	kaRestoreGame savegame(saveGameFile);
	savegame.ReadBuildNumber();
	if (savegame.GetBuildNumber() >= BUILD_NUMBER) {
		savegame.ReadInt(savegame.savegameVersion);
		if (savegame.savegameVersion >= 2) {
			Warning("Savegame from newer skarn3 version, don't know how to load! (its version is %d, only up to %d "
					"supported)",
				savegame.savegameVersion, SAVEGAME_VERSION);
			return false;
		}
		kaStr os, arch, engine;
		short mark;
		savegame.ReadString(os);
		savegame.ReadString(arch);
		savegame.ReadString(engine);
		savegame.ReadShort(mark);
		savegame.ReadShort(mark);
		Printf("Savegame was created by %s on %s %s. BuildNumber was %d, savegameversion %d\n", engine.c_str(),
			os.c_str(), arch.c_str(), savegame.GetBuildNumber(), savegame.savegameVersion);
	}

	savegame.CreateObjects();
	if (!program.Restore(&savegame)) {
		savegame.DeleteObjects();
		program.Restart();
		return false;
	}

	LoadMap(mapName, 0);
	try {
		RestoreFields(savegame);
	} catch (...) {
		// The reader deletes every object it made before raising its own
		// errors; an error some object's restore raises itself leaves them
		// to be deleted here.
		savegame.DeleteObjects();
		ForgetRestoredObjects();
		throw;
	}

	restoreVisualsList.Clear();
	const kaList<kaEntity *> &restored = savegame.GetRestoredEntities();
	restoreVisualsList.SetNum(restored.Num());
	for (int i = 0; i < restored.Num(); i++) {
		restoreVisualsList[i] = restored[i];
	}
	restoreVisualsIndex = 0;

	if (isMultiplayer) {
		mpGame.Reset();
	}
	animationLib.FlushUnusedAnims();
	gameState = GAMESTATE_ACTIVE;
	return true;
}

void kaGameLocal::PrecacheSavedMap() {
	if (isMultiplayer) {
		FindEntityDef("player_vornmarine_mp", false);
	}
	FindEntityDef("player_vornmarine", false);
	for (int i = 0; i < mapFile->GetNumEntities(); i++) {
		kaDict args = mapFile->GetEntity(i)->keyValues;
		if (InhibitEntitySpawn(args)) {
			continue;
		}
		game->CacheDictionaryMedia(&args);
		const char *classname = args.GetString("classname", nullptr);
		if (classname) {
			FindEntityDef(classname, false);
		}
	}
}

void kaGameLocal::RestoreFields(kaRestoreGame &savegame) {
	int skill = 0;
	savegame.ReadInt(skill);
	g_skill.SetInteger(skill);
	PrecacheSavedMap();

	kaDict info;
	savegame.ReadDict(&info);
	game->SetServerInfo(info);

	savegame.ReadInt(numClients);
	if (numClients < 0 || numClients > MAX_CLIENTS) {
		savegame.Error("kaGameLocal::InitFromSaveGame: %d clients in the save game, at most %d", numClients,
			MAX_CLIENTS);
	}
	for (int i = 0; i < numClients; i++) {
		savegame.ReadDict(&userInfo[i]);
		savegame.ReadUsercmd(usercmds[i]);
		savegame.ReadDict(&persistentPlayerInfo[i]);
	}

	for (int i = 0; i < MAX_GENTITIES; i++) {
		kaClass *object = nullptr;
		savegame.ReadObject(object);
		entities[i] = object ? gameLocal.AsEntity(object) : nullptr;
		if (object && !entities[i]) {
			savegame.Error("kaGameLocal::InitFromSaveGame: entity slot %d holds a '%s'", i, object->GetClassname());
		}
		savegame.ReadInt(spawnIds[i]);
		if (entities[i]) {
			entities[i]->entityNumber = i;
		}
	}
	savegame.ReadInt(firstFreeEntity);
	savegame.ReadInt(numEntities);
	if (firstFreeEntity < 0 || firstFreeEntity > MAX_GENTITIES || numEntities < 0 || numEntities > MAX_GENTITIES) {
		savegame.Error("kaGameLocal::InitFromSaveGame: entity counts %d and %d are outside the table",
			firstFreeEntity, numEntities);
	}
	world = ReadEntityOf<kaWorldspawn>(savegame, nullptr, "world");

	ReadEntityList(savegame, spawnedEntities, &kaEntity::spawnNode, "spawned-entity");
	ReadEntityList(savegame, activeEntities, &kaEntity::activeNode, "active-entity");

	savegame.ReadInt(numEntitiesToDeactivate);
	savegame.ReadBool(sortPushers);
	savegame.ReadBool(sortTeamMasters);
	savegame.ReadDict(&persistentLevelInfo);
	for (float &parm : globalShaderParms) {
		savegame.ReadFloat(parm);
	}
	int seed = 0;
	savegame.ReadInt(seed);
	random.SetSeed(seed);

	kaClass *object = nullptr;
	savegame.ReadObject(object);
	if (object && !object->IsType(kaThread::Type)) {
		savegame.Error("kaGameLocal::InitFromSaveGame: the frame command thread is a '%s'", object->GetClassname());
	}
	frameCommandThread = static_cast<kaThread *>(object);

	savegame.ReadString(sessionCommand);
	savegame.ReadInt(cinematicSkipTime);
	savegame.ReadInt(cinematicStopTime);
	savegame.ReadInt(cinematicMaxSkipTime);
	savegame.ReadBool(inCinematic);
	savegame.ReadBool(skipCinematic);
	savegame.ReadBool(isMultiplayer);
	savegame.ReadInt(gameType);
	savegame.ReadInt(framenum);
	savegame.ReadInt(previousTime);
	savegame.ReadInt(time);
	savegame.ReadInt(msec);
	savegame.ReadInt(vacuumAreaNum);
	savegame.ReadInt(entityDefBits);
	savegame.ReadBool(isServer);
	savegame.ReadBool(isClient);
	savegame.ReadInt(localClientNum);
	if (localClientNum < 0 || localClientNum >= MAX_CLIENTS) {
		savegame.Error("kaGameLocal::InitFromSaveGame: local client %d is outside the clients' slots",
			localClientNum);
	}
	savegame.ReadInt(realClientTime);
	savegame.ReadBool(isNewFrame);
	savegame.ReadFloat(clientSmoothing);
	ReadSpawnId(savegame, portalSkyEnt);
	savegame.ReadBool(portalSkyActive);

	ReadTimeGroup(savegame, fast);
	ReadTimeGroup(savegame, slow);
	savegame.ReadInt(slowmoState);
	savegame.ReadFloat(slowmoMsec);
	savegame.ReadBool(quickSlowmoReset);
	if (slowmoState) {
		if (gameSoundWorld) {
			gameSoundWorld->SetSlowmo(true);
		}
		msecPrecise = float(msec);
	} else {
		if (gameSoundWorld) {
			gameSoundWorld->SetSlowmo(false);
		}
		msecPrecise = USERCMD_MSEC_PRECISE;
	}
	if (gameSoundWorld) {
		gameSoundWorld->SetSlowmoSpeed(slowmoMsec / USERCMD_MSEC_PRECISE);
	}

	savegame.ReadBool(mapCycleLoaded);
	savegame.ReadInt(spawnCount);
	RestoreLocations(savegame);

	camera = ReadEntityOf<kaCamera>(savegame, kaClass::GetClass("kaCamera"), "camera");
	savegame.ReadMaterial(globalMaterial);
	ReadSpawnId(savegame, lastAIAlertEntity);
	savegame.ReadInt(lastAIAlertTime);
	savegame.ReadDict(&spawnArgs);
	int word = 0;
	savegame.ReadInt(playerPVS.i);
	savegame.ReadInt(word);
	playerPVS.h = unsigned(word);
	savegame.ReadInt(playerConnectedAreas.i);
	savegame.ReadInt(word);
	playerConnectedAreas.h = unsigned(word);
	// handles of the sets the new map's visibility has not made are none
	playerPVS.i = -1;
	playerConnectedAreas.i = -1;
	savegame.ReadVec3(gravity);
	savegame.ReadBool(influenceActive);
	savegame.ReadInt(nextGibTime);
	smokeParticles->Restore(&savegame);

	kaEvent::Restore(&savegame);
	savegame.RestoreObjects();
	CheckRestoredEntities(savegame);
	RestoreModelDefHandles(savegame.GetRestoredEntities());
	// a restore may draw from the generator as it builds an object again (an
	// articulated figure looks up its pose anim, which picks among variants
	// at random): the game goes on from the draws the save was made at
	random.SetSeed(seed);
}

void kaGameLocal::RestoreLocations(kaRestoreGame &savegame) {
	int num = 0;
	savegame.ReadInt(num);
	delete[] locationEntities;
	locationEntities = nullptr;
	if (num == 0) {
		return;
	}
	if (!gameRenderWorld || num != gameRenderWorld->NumAreas()) {
		savegame.Error("kaGameLocal::InitFromSaveGame: number of areas in map differs from save game.");
	}
	locationEntities = new kaLocationEntity *[num];
	memset(locationEntities, 0, sizeof(locationEntities[0]) * size_t(num));
	for (int i = 0; i < num; i++) {
		locationEntities[i] = ReadEntityOf<kaLocationEntity>(savegame, nullptr, "location");
	}
}

namespace {

// What is wrong with the team `ent` is on, or null. Every walk of a team
// runs from its master along the chain to its end, so the master must lead
// itself, the chain must end within the entities, every member on it must
// name that master and `ent` must be among them: links that make a circle
// would make every such walk run forever.
template <class T, class MasterOf, class NextOf>
const char *TeamFault(const T *ent, MasterOf masterOf, NextOf nextOf) {
	const T *master = masterOf(ent);
	if (!master) {
		return nextOf(ent) ? "without a master" : nullptr;
	}
	if (masterOf(master) != master) {
		return "whose master is not its team's master";
	}
	bool onChain = false;
	int members = 0;
	for (const T *m = master; m; m = nextOf(m)) {
		if (masterOf(m) != master || ++members > MAX_GENTITIES) {
			return "that is no chain from its master";
		}
		onChain = onChain || m == ent;
	}
	return onChain ? nullptr : "whose master's chain leaves it out";
}

}  // namespace

// Each entity in the table restored its own number: it must be its slot's.
// The teams (those bound together, and the binary movers' own) are whole
// only once every member is restored.
void kaGameLocal::CheckRestoredEntities(kaRestoreGame &savegame) {
	for (int i = 0; i < MAX_GENTITIES; i++) {
		if (entities[i] && entities[i]->entityNumber != i) {
			savegame.Error("kaGameLocal::InitFromSaveGame: the entity in slot %d says it is number %d", i,
				entities[i]->entityNumber);
		}
	}
	const kaList<kaEntity *> &restored = savegame.GetRestoredEntities();
	for (int i = 0; i < restored.Num(); i++) {
		const kaEntity *ent = restored[i];
		const char *fault = TeamFault(
			ent, [](const kaEntity *e) { return e->GetTeamMaster(); }, [](const kaEntity *e) { return e->GetNextTeamEntity(); });
		if (fault) {
			savegame.Error("entity '%s' has a bind team %s in the save game", ent->GetName(), fault);
		}
		if (!ent->IsType(kaMover_Binary::Type)) {
			continue;
		}
		fault = TeamFault(
			static_cast<const kaMover_Binary *>(ent), [](const kaMover_Binary *m) { return m->GetMoveMaster(); },
			[](const kaMover_Binary *m) { return m->GetActivateChain(); });
		if (fault) {
			savegame.Error("entity '%s' has a mover team %s in the save game", ent->GetName(), fault);
		}
	}
}

namespace {

// The combat model of a figure traces its render definition by handle; a
// linked one is linked again under the new handle.
void RelinkCombatModel(kaEntity *ent) {
	if (ent->IsType(kaAFEntity_Base::Type)) {
		kaAFEntity_Base *figure = static_cast<kaAFEntity_Base *>(ent);
		if (figure->GetCombatModel() && figure->GetCombatModel()->IsLinked()) {
			figure->LinkCombat();
		}
	} else if (ent->IsType(kaAFAttachment::Type)) {
		kaAFAttachment *attachment = static_cast<kaAFAttachment *>(ent);
		if (attachment->GetCombatModel() && attachment->GetCombatModel()->IsLinked()) {
			attachment->LinkCombat();
		}
	}
}

}  // namespace

// The restored entities added their render definitions in the order the
// save lists them, each taking the lowest free handle; the order they were
// first drawn in may have been another. When the restore gave them the
// very handles the save had, only shuffled, each takes its own back, so
// that the restored game names its definitions as the saved one did.
void kaGameLocal::RestoreModelDefHandles(const kaList<kaEntity *> &restored) {
	kaList<kaEntity *> moved;
	kaList<int> given, saved;
	bool shuffled = false;
	for (int i = 0; i < restored.Num(); i++) {
		kaEntity *ent = restored[i];
		if (ent->modelDefHandle != -1 && ent->savedModelDefHandle != -1) {
			moved.Append(ent);
			given.Append(ent->modelDefHandle);
			saved.Append(ent->savedModelDefHandle);
			shuffled = shuffled || ent->modelDefHandle != ent->savedModelDefHandle;
		}
		ent->savedModelDefHandle = -1;
	}
	if (!shuffled || !gameRenderWorld) {
		return;
	}
	// only handles this restore holds are free to take
	kaList<int> givenSorted = given, savedSorted = saved;
	givenSorted.Sort();
	savedSorted.Sort();
	for (int i = 0; i < givenSorted.Num(); i++) {
		if (givenSorted[i] != savedSorted[i]) {
			return;
		}
	}
	for (int i = 0; i < moved.Num(); i++) {
		gameRenderWorld->FreeEntityDef(given[i]);
	}
	for (int i = 0; i < moved.Num(); i++) {
		moved[i]->modelDefHandle = saved[i];
		gameRenderWorld->UpdateEntityDef(saved[i], &moved[i]->renderEntity);
		RelinkCombatModel(moved[i]);
	}
}

void kaGameLocal::ForgetRestoredObjects() {
	memset(entities, 0, sizeof(entities));
	for (int &id : spawnIds) {
		id = -1;
	}
	spawnedEntities.Clear();
	activeEntities.Clear();
	world = nullptr;
	frameCommandThread = nullptr;
	camera = nullptr;
	delete[] locationEntities;
	locationEntities = nullptr;
	restoreVisualsList.Clear();
	restoreVisualsIndex = 0;
}

bool kaGameLocal::RestoreVisualsStep(int budget) {
	const int n = budget >= 2 ? budget : 1;
	for (int handled = 0; handled < n && restoreVisualsIndex < restoreVisualsList.Num(); handled++) {
		kaEntity *ent = restoreVisualsList[restoreVisualsIndex++].GetEntity();
		if (ent) {
			ent->UpdateVisuals();
			ent->Present();
		}
	}
	if (restoreVisualsIndex < restoreVisualsList.Num()) {
		return true;
	}
	restoreVisualsList.Clear();
	restoreVisualsIndex = 0;
	return false;
}
