// Loading a map into the game and taking it down again: the map file and the
// collision map, the map's scripts, the world entity and the map's entities
// spawned a batch per frontend frame, locations and deathmatch spawn spots,
// the player's spawn, and the restarts and the map cycle of network games.
#include <climits>
#include <initializer_list>
#include <cstring>

#include "cm/CollisionModel.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "framework/UsercmdGen.h"
#include "kalib/services/FileSystem.h"
#include "kalib/CmdArgs.h"
#include "vesk/anim/Anim.h"
#include "kalib/LangDict.h"
#include "kalib/MapFile.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/sound.h"
#include "vesk/entities/Entity.h"
#include "vesk/edit/EditEntities.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/net/EventQueue.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/Game_local.h"
#include "vesk/pvs/Pvs.h"
#include "vesk/world/Misc.h"
#include "vesk/effects/SmokeParticles.h"
#include "vesk/SysCvar.h"
#include "vesk/world/WorldSpawn.h"
#include "vesk/ai/AAS.h"
#include "vesk/gamesys/Event.h"
#include "vesk/player/Player.h"
#include "vesk/script/Thread.h"

namespace {

// Map entities spawned per call of the pump; inhibited ones count too.
const int SPAWN_BATCH = 64;

// Classnames that keep full speed through slow motion unless their spawn
// dictionary says otherwise; compared case-sensitively.
const char *const fastEntities[] = {"player_vornmarine", "weapon_chainsaw", "weapon_fists", "weapon_flashlight",
	"weapon_rocketlauncher", "projectile_rocket", "weapon_machinegun", "projectile_bullet_machinegun", "weapon_pistol",
	"projectile_bullet_pistol", "weapon_handgrenade", "projectile_grenade", "weapon_qrv", "projectile_qrv",
	"weapon_chaingun", "projectile_chaingunbullet", "weapon_pda", "weapon_plasmagun", "projectile_plasmablast",
	"weapon_shotgun", "projectile_bullet_shotgun", "weapon_mornak", "projectile_soulblast", "weapon_shotgun_double",
	"projectile_shotgunbullet_double", "weapon_grabber", "weapon_cindral_active1", "weapon_cindral_active2",
	"weapon_cindral_active3", "weapon_cindral_passive"};

// The match is exact, so a classname in other letter case counts as a normal entity.
bool IsFastEntity(const char *classname) {
	for (const char *name : fastEntities) {
		if (!strcmp(name, classname)) {
			return true;
		}
	}
	return false;
}

// True when the dictionary's classname equals one of the names, letter case ignored, unlike
// IsFastEntity.
bool ClassnameIs(const kaDict &args, std::initializer_list<const char *> names) {
	const char *classname = args.GetString("classname");
	for (const char *name : names) {
		if (!kaStr::Icmp(classname, name)) {
			return true;
		}
	}
	return false;
}

// The first key of the server-info variables that the game's server info
// lacks, or whose value differs on a key that changes the map; null when
// none does.
const kaKeyValue *ServerInfoNeedingRestart(const kaDict &current, const kaDict &serverInfo) {
	// The walk goes over the console variables' dictionary, so a key that exists only in the
	// game's server info is never noticed. A new key returns at once; a changed value counts only
	// for si_pure and si_map. With si_map changed the si_map pair comes back, while a changed
	// value on another known key is passed over.
	for (int i = 0; i < current.GetNumKeyVals(); i++) {
		const kaKeyValue *kv = current.GetKeyVal(i);
		const kaKeyValue *known = serverInfo.FindKey(kv->GetKey().c_str());
		if (!known) {
			return kv;
		}
		if (kv->GetValue().Cmp(known->GetValue().c_str()) != 0 &&
			(!kv->GetKey().Icmp("si_pure") || !kv->GetKey().Icmp("si_map"))) {
			return kv;
		}
	}
	return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- a new map

void kaGameLocal::InitFromNewMap(const char *mapName, kaRenderWorld *renderWorld, kaSoundWorld *soundWorld,
	bool isServer_, bool isClient_, int randomSeed) {
	isServer = isServer_;
	isClient = isClient_;
	isMultiplayer = isServer || isClient;
	// Checked before the old map is touched, so a refused start leaves that map loaded.
	if (isMultiplayer && usercmd_hz != 60) {
		kaLib::RaiseError(ERR_GAME,
			"This build runs the simulation at %d Hz; multiplayer requires the standard %d Hz tick because the "
			"network protocol is built on it.",
			usercmd_hz, 60);
	}
	// MapShutdown empties mapFileName, so a name here means a map is still up and has to be taken
	// down before its worlds are replaced below.
	if (mapFileName.Length()) {
		game->MapShutdown();
	}
	Printf("----- Game Map Init -----\n");
	gameRenderWorld = renderWorld;
	gameState = GAMESTATE_STARTUP_MAP;
	gameSoundWorld = soundWorld;

	// The order matters: LoadMap resets the slots, counters and clip world, InitScriptForMap then
	// starts the script threads, and only after that is the world entity spawned. The remaining
	// entities are left to InitFromNewMapPump, and the state stays at startup until the pump has
	// finished.
	LoadMap(mapName, randomSeed);
	InitScriptForMap();
	MapPopulateStart();
	populateState = 1;
}

// Called repeatedly after InitFromNewMap; true means call again. State 1 spawns batches, state 2
// finishes, and 0 means there is nothing to do. With 130 entities in the file, index 0 is the
// world, so three calls handle 1-64, 65-128 and 129, and a fourth finishes and returns false.
bool kaGameLocal::InitFromNewMapPump() {
	switch (populateState) {
	case 1:
		if (!SpawnMapEntitiesStep(SPAWN_BATCH)) {
			populateState = 2;
		}
		return true;
	case 2:
		// Needs every map entity in place, since it looks through the spawned entities for
		// locations and spawn spots.
		MapPopulateFinish();
		if (isMultiplayer) {
			mpGame.Precache();
			mpGame.Reset();
		}
		// the map's model definitions hold the clips they use; the rest go
		animationLib.FlushUnusedAnims();
		gameState = GAMESTATE_ACTIVE;
		populateState = 0;
		return false;
	default:
		return false;
	}
}

void kaGameLocal::LoadMap(const char *mapName, int randomSeed) {
	kaStr name = mapName;
	name.StripFileExtension();
	// True only when a parsed file is held and its name matches the wanted one without its
	// extension, ignoring case.
	const bool sameMap = mapFile && mapFileName.Length() && !mapFileName.Icmp(name.c_str());

	if (gameSoundWorld) {
		gameSoundWorld->ClearAllSoundEmitters();
		gameSoundWorld->SetEnviroSuit(false);
		gameSoundWorld->SetSlowmo(false);
	}
	InitAsyncNetwork();

	if (!sameMap || mapFile->NeedsReload()) {
		delete mapFile;
		mapFile = new kaMapFile;
		if (!mapFile->Parse((name + ".map").c_str())) {
			// The pointer is cleared before the error so that no later load or shutdown touches
			// the freed file. The lines after this block use mapFile unchecked and so rely on
			// Error not returning.
			delete mapFile;
			mapFile = nullptr;
			Error(CAUSE_NOT_FOUND, "Couldn't load %s", name.c_str());
		}
	}
	mapFileName = mapFile->GetName();
	collisionModelManager->LoadMap(mapFile);

	numClients = 0;
	memset(entities, 0, sizeof(entities));
	memset(usercmds, 0, sizeof(usercmds));
	// -1 marks a slot without an entity; ClearMapEntities writes the same value.
	for (int &id : spawnIds) {
		id = -1;
	}
	spawnCount = 1;

	spawnedEntities.Clear();
	activeEntities.Clear();
	numEntitiesToDeactivate = 0;
	sortTeamMasters = sortPushers = false;
	lastGUIEnt = nullptr;
	lastGUI = 0;
	globalMaterial = nullptr;
	memset(globalShaderParms, 0, sizeof(globalShaderParms));

	// The slots below MAX_CLIENTS are kept for players, whose slot number is their client number,
	// so the search for a free slot starts above them.
	numEntities = firstFreeEntity = MAX_CLIENTS;
	// Network games take the caller's seed; a single player game always starts from 0, so its
	// random sequence begins the same way on each load.
	random.SetSeed(isMultiplayer ? randomSeed : 0);

	camera = nullptr;
	world = nullptr;
	testmodel = nullptr;
	testFx = nullptr;
	lastAIAlertEntity = nullptr;
	lastAIAlertTime = 0;
	previousTime = time = framenum = 0;
	sessionCommand.Clear();
	nextGibTime = 0;
	portalSkyEnt = nullptr;
	portalSkyActive = false;
	ResetSlowTimeVars();
	ticEyeTic = previousTicEyeTic = -1;
	vacuumAreaNum = -1;
	if (!editEntities) {
		editEntities = new kaEditEntities;
	}

	// The variable holds a positive strength while down is negative z, hence the sign.
	gravity.Set(0.0f, 0.0f, -g_gravity.GetFloat());
	spawnArgs.Clear();
	skipCinematic = inCinematic = false;
	cinematicSkipTime = cinematicStopTime = cinematicMaxSkipTime = 0;

	clip.Init();
	pvs.Init();
	// -1 says that no visibility set is held yet, for both handles.
	playerPVS.i = -1;
	playerConnectedAreas.i = -1;

	// aasNames and aasList run in parallel: entry i of the first gives the file extension for the
	// navigation data in entry i of the second. The geometry checksum goes along with the name so
	// that data can be matched to this map.
	for (int i = 0; i < aasNames.Num(); i++) {
		kaStr aasName = mapFileName;
		aasName.SetFileExtension(aasNames[i].c_str());
		aasList[i]->Init(aasName, mapFile->GetGeometryCRC());
	}
	if (smokeParticles) {
		smokeParticles->Init();
	}

	// parsed for the media it names
	FindEntityDef("preCacheExtras", false);

	// Left until the end because the collision model manager is given the map file above while its
	// primitives are still present.
	if (!sameMap) {
		mapFile->RemovePrimitiveData();
	}
}

// Used by both a fresh load and a restart. It overwrites frameCommandThread without freeing it, so
// MapClear must have deleted the old one first.
void kaGameLocal::InitScriptForMap() {
	frameCommandThread = new kaThread();
	// Keeps the thread from being removed by the script system; MapClear deletes it.
	frameCommandThread->ManualDelete();
	frameCommandThread->SetThreadName("frameCommands");

	const function_t *func = program.FindFunction("vorn_main");
	if (func) {
		kaThread *thread = new kaThread(func);
		// A map script that is done when Start returns is deleted here; one that is still waiting
		// lives on. A program without vorn_main is no error.
		if (thread->Start()) {
			delete thread;
		}
	}
}

// ---------------------------------------------------------------- population

void kaGameLocal::MapPopulateStart() {
	// a network game never skips specular; the engine resets the cheats on
	// going multiplayer, so the switch is normally off already, and setting
	// a cheat then would only be refused with a line in the console
	if (isMultiplayer && cvarSystem->GetCVarBool("r_skipSpecular")) {
		cvarSystem->SetCVarBool("r_skipSpecular", false);
	}
	SpawnMapEntitiesStart();
}

// Run once after the last map entity. The spawn count is recorded before the queued events are
// serviced, so anything those events spawn is not counted as part of the map's own population.
void kaGameLocal::MapPopulateFinish() {
	SpreadLocations();
	RandomizeInitialSpawns();
	mapSpawnCount = spawnCount + MAX_CLIENTS - 1;
	Printf("==== Processing events ====\n");
	kaEvent::ServiceEvents();
}

// The same work as the pump in one call, for a restart: INT_MAX as the budget lets a single step
// go through the whole file.
void kaGameLocal::MapPopulate() {
	MapPopulateStart();
	while (SpawnMapEntitiesStep(INT_MAX)) {
	}
	MapPopulateFinish();
}

void kaGameLocal::SpawnMapEntitiesStart() {
	Printf("Spawning entities\n");
	// Entity 0 of the file is the world and is spawned here, so the index starts at 1 and the
	// spawned total already includes it. These are set before the check for a map file, so the
	// counters are valid even without one.
	mapEntityIndex = 1;
	mapEntityCount = 0;
	mapEntitiesSpawned = 1;
	mapEntitiesInhibited = 0;
	if (!mapFile) {
		Printf("No mapfile present\n");
		return;
	}
	// Comes before any entity is spawned, because the filter in InhibitEntitySpawn depends on the
	// skill.
	SetSkill(g_skill.GetInteger());

	mapEntityCount = mapFile->GetNumEntities();
	if (mapEntityCount == 0) {
		Error(CAUSE_BAD_FORMAT, "...no entities");
	}
	// A copy, so the added slot number does not end up in the map file, which a restart spawns
	// from again.
	kaDict args = mapFile->GetEntity(0)->keyValues;
	args.Set("spawn_entnum", va("%i", ENTITYNUM_WORLD));
	if (!SpawnEntityDef(args) || !entities[ENTITYNUM_WORLD] ||
		!entities[ENTITYNUM_WORLD]->IsType(kaWorldspawn::Type)) {
		Error("Problem spawning world entity");
	}
}

// Goes on from mapEntityIndex and returns true while entities remain. The continue for an
// inhibited entity still advances both counters, so it uses up budget. If the last entity falls
// exactly on the end of the budget, the same call prints the totals and returns false.
bool kaGameLocal::SpawnMapEntitiesStep(int budget) {
	if (!mapFile) {
		return false;
	}
	for (int handled = 0; mapEntityIndex < mapEntityCount && handled < budget; handled++, mapEntityIndex++) {
		kaDict args = mapFile->GetEntity(mapEntityIndex)->keyValues;
		if (InhibitEntitySpawn(args)) {
			mapEntitiesInhibited++;
			continue;
		}
		game->CacheDictionaryMedia(&args);
		// The result is not looked at: an entity that cannot be spawned gives a warning and the
		// map goes on loading.
		SpawnEntityDef(args);
		mapEntitiesSpawned++;
	}
	if (mapEntityIndex >= mapEntityCount) {
		Printf("...%i entities spawned, %i inhibited\n\n", mapEntitiesSpawned, mapEntitiesInhibited);
		return false;
	}
	return true;
}

void kaGameLocal::SpawnMapEntities() {
	SpawnMapEntitiesStart();
	while (SpawnMapEntitiesStep(INT_MAX)) {
	}
}

// Decides from the map's own keys, before the entity definition's defaults are merged in. A
// network game reads only not_multiplayer. Skill 0 reads not_easy, 1 reads not_medium, and
// anything else not_hard; skill 3 also reads not_nightmare. So an entity with only not_nightmare
// set appears at skill 2 but not at 3.
bool kaGameLocal::InhibitEntitySpawn(kaDict &args) const {
	bool result = false;
	if (isMultiplayer) {
		args.GetBool("not_multiplayer", "0", result);
	} else if (g_skill.GetInteger() == 0) {
		args.GetBool("not_easy", "0", result);
	} else if (g_skill.GetInteger() == 1) {
		args.GetBool("not_medium", "0", result);
	} else {
		args.GetBool("not_hard", "0", result);
		if (!result && g_skill.GetInteger() == 3) {
			args.GetBool("not_nightmare", "0", result);
		}
	}
	// Overrides the flags read above: the medkits are dropped at skill 3 whatever their keys say.
	if (g_skill.GetInteger() == 3 &&
		ClassnameIs(args, {"item_medkit", "item_medkit_small", "moveable_item_medkit", "moveable_item_medkit_small"})) {
		result = true;
	}
	if (isMultiplayer && ClassnameIs(args, {"weapon_qrv", "weapon_mornak"})) {
		result = true;
	}
	return result;
}

// Spawns from a dictionary by way of its class or its script function. True does not promise an
// entity: for a spawnfunc the function only gets started and *ent stays null, so callers that need
// the entity must check for it. Failures warn and return false.
bool kaGameLocal::SpawnEntityDef(const kaDict &args, kaEntity **ent, bool) {
	if (ent) {
		*ent = nullptr;
	}
	spawnArgs = args;
	kaStr error;
	const char *name;
	if (spawnArgs.GetString("name", "", &name)) {
		error = va(" on '%s'", name);
	}
	const kaStr classname = spawnArgs.GetString("classname");

	const kaDeclEntityDef *def = FindEntityDef(classname.c_str(), false);
	if (!def) {
		Warning("Unknown classname '%s'%s.", classname.c_str(), error.c_str());
		return false;
	}
	spawnArgs.SetDefaults(&def->dict);
	// Looked up after the definition's defaults are merged, so a slowmo key from either the map or
	// the definition wins over the list.
	if (!spawnArgs.FindKey("slowmo") && IsFastEntity(classname.c_str())) {
		spawnArgs.Set("slowmo", "0");
	}

	const char *spawn;
	if (spawnArgs.GetString("spawnclass", nullptr, &spawn)) {
		kaTypeInfo *cls = kaClass::GetClass(spawn);
		if (!cls) {
			Warning("Could not spawn '%s'.  Class '%s' not found %s.", classname.c_str(), spawn, error.c_str());
			return false;
		}
		// only entities take a slot; any other object would be made and lost
		if (!cls->IsType(kaEntity::Type)) {
			Warning("Could not spawn '%s'.  Class '%s' is not an entity %s.", classname.c_str(), spawn,
				error.c_str());
			return false;
		}
		// spawnArgs is a member that each call of this function overwrites. The copy keeps this
		// entity's dictionary intact if making it leads to another spawn.
		const kaDict defined = spawnArgs;
		kaEntity *obj = SpawnEntityType(*cls, &defined);
		if (!obj) {
			Warning("Could not spawn '%s'. Instance could not be created %s.", classname.c_str(), error.c_str());
			return false;
		}
		if (ent) {
			*ent = obj;
		}
		return true;
	}

	if (spawnArgs.GetString("spawnfunc", nullptr, &spawn)) {
		const function_t *func = program.FindFunction(spawn);
		if (!func) {
			Warning("Could not spawn '%s'.  Script function '%s' not found%s.", classname.c_str(), spawn,
				error.c_str());
			return false;
		}
		kaThread *thread = new kaThread(func);
		// The function does not run inside this call; the thread is only scheduled, with no added
		// delay.
		thread->DelayedStart(0);
		return true;
	}

	Warning("%s doesn't include a spawnfunc or spawnclass%s.", classname.c_str(), error.c_str());
	return false;
}

void kaGameLocal::SpreadLocations() {
	if (!gameRenderWorld) {
		return;
	}
	const int numAreas = gameRenderWorld->NumAreas();
	delete[] locationEntities;
	// One pointer per area, all null to begin with, so an area that no location reaches reads as
	// null. At least one element is allocated even for a world with no areas.
	locationEntities = new kaLocationEntity *[numAreas > 0 ? numAreas : 1]();

	for (kaEntity *ent = spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		if (!ent->IsType(kaLocationEntity::Type)) {
			continue;
		}
		kaLocationEntity *location = static_cast<kaLocationEntity *>(ent);
		const int areaNum = gameRenderWorld->PointInArea(ent->spawnArgs.GetVector("origin"));
		if (areaNum < 0) {
			Printf("SpreadLocations: location '%s' is not in a valid area\n", ent->spawnArgs.GetString("name"));
			continue;
		}
		if (areaNum >= numAreas) {
			Error("kaGameLocal::SpreadLocations: areaNum >= gameRenderWorld->NumAreas()");
		}
		// The first location to claim an area keeps it, whether it stands there or spread there
		// from a connected one; a later one is reported and skipped.
		if (locationEntities[areaNum]) {
			Warning("location entity '%s' overlaps '%s'", ent->spawnArgs.GetString("name"),
				locationEntities[areaNum]->spawnArgs.GetString("name"));
			continue;
		}
		locationEntities[areaNum] = location;
		// Spreads the location to each area still connected to its own for this kind of portal
		// block. A location in area 2 that connects to 0 and 3 but not to 1 fills entries 0, 2 and
		// 3, and leaves 1 alone.
		for (int i = 0; i < numAreas; i++) {
			if (i != areaNum && gameRenderWorld->AreasAreConnected(areaNum, i, PORTAL_BLOCKS_SECOND)) {
				locationEntities[i] = location;
			}
		}
	}
}

void kaGameLocal::RandomizeInitialSpawns() {
	// Clients leave their spot lists untouched; only the server fills them.
	if (!isMultiplayer || isClient) {
		return;
	}
	spawnSpots.SetNum(0);
	initialSpots.SetNum(0);
	for (kaEntity *ent = spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		if (kaStr::Icmp(ent->GetEntityDefName(), "info_player_deathmatch") != 0 ||
			spawnSpots.Num() >= MAX_GENTITIES) {
			continue;
		}
		spawnSpot_t spot;
		spot.ent = ent;
		spot.dist = 0;
		spawnSpots.Append(spot);
		if (ent->spawnArgs.GetInt("initial") && initialSpots.Num() < MAX_GENTITIES) {
			initialSpots.Append(ent);
		}
	}
	if (!spawnSpots.Num()) {
		common->Warning("no info_player_deathmatch in map");
		return;
	}
	common->Printf("%d spawns (%d initials)\n", spawnSpots.Num(), initialSpots.Num());
	// Without marked spots all of them serve as initial ones, so initialSpots is never empty once
	// a spawn spot was found.
	if (!initialSpots.Num()) {
		common->Warning("no info_player_deathmatch entities marked initial in map");
		for (int i = 0; i < spawnSpots.Num(); i++) {
			initialSpots.Append(spawnSpots[i].ent);
		}
	}
	const int n = initialSpots.Num();
	// Shuffles the initial spots in place by swapping each position with a randomly drawn one.
	// With A, B, C and draws 2, 0, 2 the list goes to C B A, then B C A, and stays so.
	for (int i = 0; i < n; i++) {
		const int j = random.RandomInt(n);
		kaEntity *swap = initialSpots[i];
		initialSpots[i] = initialSpots[j];
		initialSpots[j] = swap;
	}
	currentInitialSpot = 0;
}

// ---------------------------------------------------------------- players

void kaGameLocal::SpawnPlayer(int clientNum) {
	Printf("SpawnPlayer: %i\n", clientNum);
	// the player takes the client's slot, which must be one
	if (clientNum < 0 || clientNum >= MAX_CLIENTS) {
		Error(CAUSE_OUT_OF_RANGE, "SpawnPlayer: client %d is outside the clients' slots", clientNum);
	}
	kaDict args;
	// Asks for the slot equal to the client number, while the name counts from one: client 0
	// becomes player1.
	args.Set("spawn_entnum", va("%i", clientNum));
	args.Set("name", va("player%d", clientNum + 1));
	args.Set("classname", isMultiplayer ? "player_vornmarine_mp" : "player_vornmarine");

	kaEntity *ent = nullptr;
	// Both checks are needed: the spawn must succeed and the entity must have landed in the
	// client's own slot.
	if (!SpawnEntityDef(args, &ent) || !entities[clientNum]) {
		Error("Failed to spawn player as '%s'", args.GetString("classname"));
	}
	if (!IsPlayer(ent)) {
		Error("'%s' spawned the player as a '%s'.  Player spawnclass must be a subclass of kaPlayer.",
			args.GetString("classname"), ent ? ent->GetClassname() : "*unknown*");
	}
	// One above the highest slot used so far, not a head count: spawning client 3 first gives 4,
	// and client 0 afterwards leaves it at 4.
	if (clientNum >= numClients) {
		numClients = clientNum + 1;
	}
	if (isMultiplayer) {
		mpGame.SpawnPlayer(clientNum);
	}
}

// ---------------------------------------------------------------- ending a map

void kaGameLocal::ClearMapEntities(int firstSlot) {
	for (int i = firstSlot; i < MAX_GENTITIES; i++) {
		delete entities[i];
		// an entity that did not empty its own slot leaves nothing behind
		entities[i] = nullptr;
		spawnIds[i] = -1;
	}
}

// Shared by shutdown, which clears every slot, and restart, which passes false to keep the
// players' entities. Both restart the script program only after this has removed the entities and
// the frame command thread.
void kaGameLocal::MapClear(bool clearClients) {
	ClearMapEntities(clearClients ? 0 : MAX_CLIENTS);
	checkedDamageDefs.Clear();

	entityHash.Clear(1024, MAX_GENTITIES);
	// The hash was emptied as a whole, so players who stay must be entered again or they could not
	// be found by name.
	if (!clearClients) {
		for (int i = 0; i < MAX_CLIENTS; i++) {
			if (entities[i] && entities[i]->name.Length()) {
				entityHash.Add(entityHash.MakeKey(entities[i]->name.c_str(), true), i);
			}
		}
	}

	delete frameCommandThread;
	frameCommandThread = nullptr;
	delete editEntities;
	editEntities = nullptr;

	delete[] locationEntities;
	locationEntities = nullptr;
}

// Entities are deleted first, while the script program, visibility and clip systems are still up,
// and those are shut down afterwards. The parsed mapFile is not freed here; LoadMap decides
// whether to replace it.
void kaGameLocal::MapShutdown() {
	Printf("----- Game Map Shutdown -----\n");
	gameState = GAMESTATE_SHUTDOWN;
	if (gameRenderWorld) {
		gameRenderWorld->DebugClearLines(0);
		gameRenderWorld->DebugClearPolygons(0);
	}
	if (inCinematic) {
		inCinematic = false;
		camera = nullptr;
	}
	MapClear(true);
	program.Restart();
	if (smokeParticles) {
		smokeParticles->Shutdown();
	}

	pvs.Shutdown();
	clip.Shutdown();
	kaClipModel::ClearTraceModelCache();
	ShutdownAsyncNetwork();

	mapFileName.Clear();
	gameRenderWorld = nullptr;
	gameSoundWorld = nullptr;
	// a load that failed half-way leaves nothing for the pump to go on with
	populateState = 0;
	gameState = GAMESTATE_NOMAP;
}

// ---------------------------------------------------------------- restarts and the map cycle

void kaGameLocal::MapRestart() {
	if (isMultiplayer && !isClient) {
		// a game type voted or cycled in that the map is not made for
		// gives way to one it is
		const char *best =
			kaMultiplayerGame::GetBestGametype(cvarSystem->GetCVarString("si_map"), si_gameType.GetString());
		if (kaStr::Cmp(best, si_gameType.GetString())) {
			// Copied into a string of its own, so the name does not hang on storage that setting
			// the variable might change.
			const kaStr gameTypeName = best;
			cvarSystem->SetCVarString("si_gameType", gameTypeName.c_str());
		}
	}
	// A client restarts only itself and sends nothing.
	if (isClient) {
		LocalMapRestart();
		return;
	}
	const kaDict *current = cvarSystem->MoveCVarsToDict(CVAR_SERVERINFO);
	// Compared before rescanSI runs, since a refresh of serverInfo would hide the difference. If
	// si_map changed, a restart of the current map would be pointless, so nextMap is queued
	// instead and this restart is dropped.
	const bool changed = current && ServerInfoNeedingRestart(*current, serverInfo);
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "rescanSI");
	if (changed) {
		cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "nextMap");
		return;
	}
	kaBitMsg outMsg;
	byte msgBuf[MAX_GAME_MESSAGE_SIZE];
	InitMessage(outMsg, msgBuf, sizeof(msgBuf));
	outMsg.WriteByte(GAME_RELIABLE_MESSAGE_RESTART);
	outMsg.WriteBits(1, 1);
	// Written against a null base, so the message carries the complete server info rather than a
	// difference. It goes out before the server begins its own restart.
	outMsg.WriteDeltaDict(serverInfo, nullptr);
	gameNetwork->ServerSendReliableMessage(-1, outMsg);
	LocalMapRestart();
	mpGame.MapRestart();
}

// Rebuilds the map's entities from the map file already in memory, without reloading it. The
// players' entities survive: each one is prepared before the clearing and restarted after the map
// is populated again.
void kaGameLocal::LocalMapRestart() {
	Printf("----- Game Map Restart -----\n");
	gameState = GAMESTATE_SHUTDOWN;
	for (int i = 0; i < MAX_CLIENTS; i++) {
		if (IsPlayer(entities[i])) {
			static_cast<kaPlayer *>(entities[i])->PrepareForRestart();
		}
	}
	// events queued before the restart belong to entities it removes
	while (entityNetEvent_s *event = eventQueue.Dequeue()) {
		eventQueue.Free(event);
	}
	while (entityNetEvent_s *event = savedEventQueue.Dequeue()) {
		savedEventQueue.Free(event);
	}
	MapClear(false);
	if (smokeParticles) {
		smokeParticles->Init();
	}
	if (gameSoundWorld) {
		gameSoundWorld->ClearAllSoundEmitters();
		gameSoundWorld->SetEnviroSuit(false);
		gameSoundWorld->SetSlowmo(false);
	}
	// The count is put back to 1 for the repopulation, so map entities are numbered from the same
	// start as on the first load. If it stood at 900, the map counts up from 1 and later spawns go
	// on from 900.
	const int latchSpawnCount = spawnCount;
	gameState = GAMESTATE_STARTUP_MAP;
	spawnCount = 1;

	program.Restart();
	InitScriptForMap();
	MapPopulate();

	spawnCount = latchSpawnCount;
	for (int i = 0; i < MAX_CLIENTS; i++) {
		if (IsPlayer(entities[i])) {
			static_cast<kaPlayer *>(entities[i])->Restart();
		}
	}
	gameState = GAMESTATE_ACTIVE;
}

// Runs the map cycle script and reports whether it left the server info variables different from
// the running game's. It does not change the map itself.
bool kaGameLocal::NextMap() {
	if (!g_mapCycle.GetString()[0]) {
		Printf("%s", common->GetLanguageDict()->GetString("#str_04294"));
		return false;
	}
	// Read without a buffer, just to learn whether the file exists; a negative length means it
	// does not. The name is tried as given and then with .scriptcfg added, and the longer name is
	// stored, so the next call finds it at once.
	if (fileSystem->ReadFile(g_mapCycle.GetString(), nullptr) < 0) {
		const kaStr withExtension = va("%s.scriptcfg", g_mapCycle.GetString());
		if (fileSystem->ReadFile(withExtension.c_str(), nullptr) < 0) {
			Printf("map cycle script '%s': not found\n", g_mapCycle.GetString());
			return false;
		}
		g_mapCycle.SetString(withExtension.c_str());
	}
	Printf("map cycle script: '%s'\n", g_mapCycle.GetString());

	const function_t *func = program.FindFunction("mapcycle::cycle");
	if (!func) {
		// Compiled only when the function is not in the program yet.
		program.CompileFile(g_mapCycle.GetString());
		func = program.FindFunction("mapcycle::cycle");
	}
	if (!func) {
		Printf("Couldn't find mapcycle::cycle\n");
		return false;
	}
	kaThread *thread = new kaThread(func);
	// Whatever the script sets must be set by the time Start returns, as the thread is deleted
	// right after and the variables are compared next.
	thread->Start();
	delete thread;

	const kaDict *current = cvarSystem->MoveCVarsToDict(CVAR_SERVERINFO);
	if (!current) {
		return false;
	}
	for (int i = 0; i < current->GetNumKeyVals(); i++) {
		const kaKeyValue *kv = current->GetKeyVal(i);
		const kaKeyValue *known = serverInfo.FindKey(kv->GetKey().c_str());
		// Stricter than ServerInfoNeedingRestart: here a changed value on any key counts, not just
		// on si_pure or si_map.
		if (!known || kv->GetValue().Cmp(known->GetValue().c_str()) != 0) {
			return true;
		}
	}
	return false;
}

void kaGameLocal::MapRestart_f(const kaCmdArgs &) {
	if (!gameLocal.isMultiplayer || gameLocal.isClient) {
		common->Printf("server is not running - use spawnServer\n");
		// Appended to the command buffer, so the server is started after this command has
		// returned.
		cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "spawnServer\n");
		return;
	}
	gameLocal.MapRestart();
}

void kaGameLocal::NextMap_f(const kaCmdArgs &) {
	if (!gameLocal.isMultiplayer || gameLocal.isClient) {
		common->Printf("server is not running\n");
		return;
	}
	gameLocal.NextMap();
	// Runs whatever NextMap returned. MapRestart makes its own comparison, then either queues the
	// change of map or restarts the current one.
	gameLocal.MapRestart();
}

// Makes the same comparison as MapRestart but only reports it; no rescan is run and no command is
// queued.
bool kaGameLocal::NeedRestart() {
	const kaDict *current = cvarSystem->MoveCVarsToDict(CVAR_SERVERINFO);
	return current && ServerInfoNeedingRestart(*current, serverInfo);
}
