// The map-load state machine: a map load cut into ten steps, one per frontend
// frame, the slow ones (entity spawning, sounds, render media) in budgeted
// slices repeated until their service is done; and the same work in one go
// for the network code, command demos and save-state restores.
#include <cstring>

#include "framework/Console.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/RenderSystem.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "framework/session/SessionLocal.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"

namespace {

const int SAME_MAP_BYTES = 30 * 1024 * 1024;
const int DEFAULT_MAP_BYTES_LOW = 200 * 1024 * 1024;
const int DEFAULT_MAP_BYTES_HIGH = 400 * 1024 * 1024;

// The game's budgets per frame: restored visuals, sound and render media units.
const int VISUALS_PER_STEP = 64;
const int SOUND_UNITS_PER_STEP = 32;
const int MEDIA_UNITS_PER_STEP = 128;

bool NetworkServer() {
	return kaAsyncNetwork::server.active;
}

bool NetworkClient() {
	return kaAsyncNetwork::client.IsActive();
}

// A negative machine spec counts as the lowest.
int MachineSpec() {
	const int spec = com_machineSpec.GetInteger();
	return spec < 0 ? 0 : spec;
}

}  // namespace

// ------------------------------------------------------------ starting

void kaSessionLocal::StartNewGame(const char *map, bool devmap) {
	if (NetworkServer()) {
		common->Printf("Server running, use si_map / serverMapRestart\n");
		return;
	}
	if (NetworkClient()) {
		common->Printf("Client running, disconnect from server first\n");
		return;
	}
	// a new game carries nothing over
	mapSpawnData.userInfo[0].Clear();
	mapSpawnData.persistentPlayerInfo[0].Clear();
	mapSpawnData.userInfo[0] = *cvarSystem->MoveCVarsToDict(CVAR_USERINFO);

	mapSpawnData.serverInfo = *cvarSystem->MoveCVarsToDict(CVAR_SERVERINFO);
	mapSpawnData.serverInfo.Set("si_gameType", "singleplayer");
	if (devmap) {
		mapSpawnData.serverInfo.Set("devmap", "1");
	}
	mapSpawnData.syncedVars = *cvarSystem->MoveCVarsToDict(CVAR_NETWORKSYNC);
	MoveToNewMap(map);
}

void kaSessionLocal::MoveToNewMap(const char *map) {
	mapSpawnData.serverInfo.Set("si_map", map);
	autosavePending = !com_disableAutoSaves.GetBool() && mapSpawnData.serverInfo.GetInt("devmap", "0") == 0;
	autosaveMap = map;
	skipWipe = false;
	mapLoadStep = 1;
}

void kaSessionLocal::BeginMapChangeAsync(bool noFadeWipe) {
	skipWipe = noFadeWipe;
	mapLoadStep = 1;
}

// ------------------------------------------------------------ the steps

bool kaSessionLocal::AdvanceMapLoad() {
	switch (mapLoadStep) {
		case 1:
			MapLoad_Begin();
			mapLoadStep = 2;
			return true;
		case 2:
			MapLoadPhaseMark("begin");
			MapLoad_Geometry();
			mapLoadStep = 3;
			return true;
		case 3:
			MapLoad_Spawn();
			mapLoadStep = 4;
			return true;
		case 4:
			if (MapLoad_SpawnPump()) {
				return true;
			}
			MapLoad_SpawnPlayers();
			mapLoadStep = 5;
			return true;
		case 5:
			MapLoad_SoundStart();
			mapLoadStep = 6;
			return true;
		case 6:
			if (MapLoad_SoundPump()) {
				return true;
			}
			MapLoad_SoundFinish();
			mapLoadStep = 7;
			return true;
		case 7:
			MapLoadPhaseMark("players");
			MapLoad_MediaStart();
			mapLoadStep = 8;
			return true;
		case 8:
			if (MapLoad_MediaPump()) {
				return true;
			}
			MapLoad_MediaFinish();
			MapLoadPhaseMark("media");
			common->Printf("map load I/O census:%s | total %dms (phase ms(osProbeMiss/pakOpen/viewBorrow))\n",
				loadCensus.c_str(), Session_WallClockMs() - loadStartRealMs);
			mapLoadStep = 9;
			return true;
		case 9:
			MapLoad_Warmup();
			mapLoadStep = 10;
			return true;
		case 10:
			MapLoad_Done();
			mapLoadStep = 0;
			return false;
		default: return false;
	}
}

// One step under the guard; a step left by an error clears the guard too,
// and the session's Stop forgets the load.
bool kaSessionLocal::DriveAsyncMapLoad() {
	if (mapLoadStep == 0) {
		return false;
	}
	if (advancingLoad) {
		return true;
	}
	bool more;
	advancingLoad = true;
	try {
		more = AdvanceMapLoad();
	} catch (...) {
		advancingLoad = false;
		throw;
	}
	advancingLoad = false;
	if (!more) {
		FinishAsyncMapLoad();
		return false;
	}
	return true;
}

void kaSessionLocal::FinishAsyncMapLoad() {
	if (autosavePending) {
		autosavePending = false;
		SaveGame(GetAutoSaveName(autosaveMap), true, ("Autosave_" + autosaveMap).c_str(), nullptr);
	}
	if (closeSaveAtFinish) {
		closeSaveAtFinish = false;
		if (loadingSaveGame && saveFile) {
			fileSystem->CloseFile(saveFile);
			saveFile = nullptr;
			loadingSaveGame = false;
		}
	}
	// the menu that started the load goes; the game has the input
	SetGUI(nullptr, nullptr);
}

// The load in one go runs outside the frame's error handler, from the console
// or the host: an error in it leaves no half-made map change behind.
void kaSessionLocal::ExecuteMapChange(bool noFadeWipe) {
	skipWipe = noFadeWipe;
	try {
		ExecuteMapChangeSteps();
	} catch (const kaException &) {
		StopAfterError();
		throw;
	}
}

void kaSessionLocal::ExecuteMapChangeSteps() {
	MapLoad_Begin();
	MapLoadPhaseMark("begin");
	MapLoad_Geometry();
	MapLoad_Spawn();
	while (MapLoad_SpawnPump()) {
	}
	MapLoadPhaseMark("spawn+pump");
	if (!IsMultiplayer() && !loadingSaveGame) {
		for (int i = 0; i < numClients; i++) {
			game->SpawnPlayer(i);
		}
	}
	MapLoad_Media();
	MapLoad_Warmup();
	MapLoad_Done();
}

void kaSessionLocal::MapLoad_Begin() {
	phaseStartRealMs = loadStartRealMs = Session_WallClockMs();
	loadCensus.Clear();
	fileSystem->ResetIOStats();

	console->Close();
	if (IsMultiplayer()) {
		SetGUI(nullptr, nullptr);
	}
	soundSystem->SetMute(true);
	if (menuSoundWorld) {
		menuSoundWorld->ClearAllSoundEmitters();
	}
	if (sw && sw->IsPaused()) {
		sw->UnPause();
	}

	if (!skipWipe) {
		StartWipe("wipeMaterial", true);
		wipeStopMs = 0;
		// one present per frontend frame: a stepwise load shows its screen in
		// the frame's own update
		if (mapLoadStep == 0) {
			UpdateScreen(true);
		}
	}

	mapName = mapSpawnData.serverInfo.GetString("si_map");
	mapPath = "maps/" + mapName;
	mapPath.StripFileExtension();

	UnloadMap();

	if (mapPath.Cmp(currentMapPath) != 0) {
		sameMapReload = false;
		currentMapPath = mapPath;
		declManager->BeginLevelLoad();
		renderSystem->BeginLevelLoad();
		soundSystem->BeginLevelLoad();
	} else {
		sameMapReload = true;
	}
	uiManager->BeginLevelLoad();
	uiManager->Reload(true);

	LoadLoadingGui(mapName);
	insideMapChange = true;
	fileSystem->ResetReadCount();
	bytesNeededForMapLoad = sameMapReload ? SAME_MAP_BYTES : GetBytesNeededForMapLoad(mapName);

	ClearWipe();
	ShowLoadingGui();
	common->ClearWarnings(mapName);
	if (!IsMultiplayer()) {
		numClients = 1;
	}
	loadStartMs = SessionClockMs();
	common->Printf("----- Map Initialization -----\n");
	common->Printf("Map: %s\n", mapName.c_str());
}

void kaSessionLocal::MapLoad_Geometry() {
	if (!rw || !rw->InitFromMap(mapPath)) {
		common->Error("couldn't load %s", mapPath.c_str());
	}
}

// The game's restore. A save state is the host's outside input: an error in
// it fails the restore, as a game that cannot restore does, and the map
// starts afresh in place of ending the frame with the session half-loaded.
bool kaSessionLocal::RestoreSavedGame(const kaStr &mapFile) {
	if (!sys->SaveStateActive()) {
		return game->InitFromSaveGame(mapFile, rw, sw, saveFile);
	}
	try {
		return game->InitFromSaveGame(mapFile, rw, sw, saveFile);
	} catch (const kaException &) {
		return false;  // the error has been printed
	}
}

void kaSessionLocal::MapLoad_Spawn() {
	MapLoadPhaseMark("geometry");
	usercmdGen->InitForNewMap();
	memset(mapSpawnData.spawnUsercmds, 0, sizeof(mapSpawnData.spawnUsercmds));
	for (int i = 0; i < numClients; i++) {
		game->SetUserInfo(i, mapSpawnData.userInfo[i], NetworkClient(), false);
		game->SetPersistentPlayerInfo(i, mapSpawnData.persistentPlayerInfo[i]);
	}
	const kaStr mapFile = mapPath + ".map";
	if (loadingSaveGame && saveFile) {
		if (RestoreSavedGame(mapFile)) {
			return;
		}
		loadingSaveGame = false;
		fileSystem->CloseFile(saveFile);
		saveFile = nullptr;
		common->Warning("WARNING: Loading savegame failed, will restart the map with the player persistent data!");
	}
	game->SetServerInfo(mapSpawnData.serverInfo);
	game->InitFromNewMap(mapFile, rw, sw, NetworkServer(), NetworkClient(), SessionClockMs());
}

// The visuals of a restored game first; spawning only once none are left.
bool kaSessionLocal::MapLoad_SpawnPump() {
	if (game->RestoreVisualsStep(VISUALS_PER_STEP)) {
		return true;
	}
	return game->InitFromNewMapPump();
}

void kaSessionLocal::MapLoad_SpawnPlayers() {
	MapLoadPhaseMark("spawn+pump");
	if (!IsMultiplayer() && !loadingSaveGame) {
		for (int i = 0; i < numClients; i++) {
			game->SpawnPlayer(i);
		}
	}
}

void kaSessionLocal::MapLoad_SoundStart() {
	if (!sameMapReload) {
		soundSystem->EndLevelLoadStart(mapName);
	}
}

bool kaSessionLocal::MapLoad_SoundPump() {
	return !sameMapReload && soundSystem->EndLevelLoadStep(SOUND_UNITS_PER_STEP) != 0;
}

void kaSessionLocal::MapLoad_SoundFinish() {
	if (!sameMapReload) {
		soundSystem->EndLevelLoadFinish();
	}
}

void kaSessionLocal::MapLoad_MediaStart() {
	if (!sameMapReload) {
		renderSystem->EndLevelLoadStart();
		declManager->EndLevelLoad();
		SetBytesNeededForMapLoad(mapName, fileSystem->GetReadCount());
	}
	uiManager->EndLevelLoad();
}

bool kaSessionLocal::MapLoad_MediaPump() {
	return !sameMapReload && renderSystem->EndLevelLoadStep(MEDIA_UNITS_PER_STEP);
}

void kaSessionLocal::MapLoad_MediaFinish() {
	if (!sameMapReload) {
		renderSystem->EndLevelLoadFinish();
	}
}

void kaSessionLocal::MapLoad_Media() {
	if (!sameMapReload) {
		renderSystem->EndLevelLoad();
		soundSystem->EndLevelLoad(mapName);
		declManager->EndLevelLoad();
		SetBytesNeededForMapLoad(mapName, fileSystem->GetReadCount());
	}
	uiManager->EndLevelLoad();
}

void kaSessionLocal::MapLoad_Warmup() {
	if (!IsMultiplayer() && !loadingSaveGame) {
		soundSystem->SetDeferSampleLoads(true);
		for (int i = 0; i < 10; i++) {
			game->RunFrame(mapSpawnData.spawnUsercmds);
		}
		soundSystem->SetDeferSampleLoads(false);
		soundSystem->DrainPendingSamples();
	}
	common->Printf("%6d msec to load %s\n", SessionClockMs() - loadStartMs, mapName.c_str());
	if (rw) {
		rw->GenerateAllInteractions();
	}
	common->PrintWarnings();
	if (guiLoading && bytesNeededForMapLoad) {
		guiLoading->SetStateFloat("map_loading", 1.0f);
		guiLoading->StateChanged(com_frameTime, false);
	}
}

void kaSessionLocal::MapLoad_Done() {
	// the map's first frames fade in from the captured loading screen; the
	// notify lines the load printed are cleared first, or the capture would
	// carry them into the map's view
	console->ClearNotifyLines();
	StartWipe("wipe2Material", false);
	usercmdGen->Clear();
	// a loaded game goes on with the input its unbroken run had: a key held
	// through the load acts in its first tic (a new map starts with none)
	if (loadingSaveGame) {
		usercmdGen->HoldKeysStillDown();
	}
	statLogCount = 0;
	cmdLogCount = 0;
	latchedTic = lastGameTic = com_ticNumber;
	insideMapChange = false;
	sys->SetPhysicalWorkMemory(-1, -1);
	soundSystem->SetPlayingSoundWorld(sw);
	if (sw && sw->IsPaused()) {
		sw->UnPause();
	}
	soundSystem->SetMute(false);
	mapSpawned = true;
	sys->ClearEvents();
}

// ------------------------------------------------------------ census, GUI, sizes

// A mark names the phase that has just ended.
void kaSessionLocal::MapLoadPhaseMark(const char *name) {
	const int now = Session_WallClockMs();
	int osProbeMiss = 0, pakOpen = 0, viewBorrow = 0;
	fileSystem->GetIOStats(osProbeMiss, pakOpen, viewBorrow);
	fileSystem->ResetIOStats();
	loadCensus += va(" %s %dms(%d/%d/%d)", name, now - phaseStartRealMs, osProbeMiss, pakOpen, viewBorrow);
	phaseStartRealMs = now;
}

void kaSessionLocal::LoadLoadingGui(const char *map) {
	if (sys->SaveStateActive()) {
		guiLoading = nullptr;
		return;
	}
	kaStr stripped = map;
	stripped.StripFileExtension();
	stripped.StripPath();
	char guiMap[1024];
	kaStr::Copynz(guiMap, va("guis/map/%s.gui", stripped.c_str()), sizeof(guiMap));
	game->GetMapLoadingGUI(guiMap);
	if (!uiManager->CheckGui(guiMap)) {
		kaStr::Copynz(guiMap, "guis/map/loading.gui", sizeof(guiMap));
	}
	guiLoading = uiManager->FindGui(guiMap, true, false, true);
	if (guiLoading) {
		guiLoading->SetStateFloat("map_loading", 0.0f);
	}
}

// The loading screen before the first long step of a load in one go. A
// stepwise load needs none: each of its frames draws the loading screen, and
// frames drawn here would reach the frontend as extra presents of one frame.
void kaSessionLocal::ShowLoadingGui() {
	if (sys->SaveStateActive() || com_ticNumber == 0 || mapLoadStep != 0) {
		return;
	}
	console->Close();
	for (int i = 0; i < 10; i++) {
		Com_UpdateFrameTime();
		Frame();
		UpdateScreen(false);
	}
}

int kaSessionLocal::GetBytesNeededForMapLoad(const char *map) {
	const kaDecl *mapDecl = declManager->FindType(DECL_MAPDEF, map, false);
	if (const kaDeclEntityDef *mapDef = dynamic_cast<const kaDeclEntityDef *>(mapDecl)) {
		return mapDef->dict.GetInt(va("size%d", MachineSpec()), "0");
	}
	return com_machineSpec.GetInteger() < 2 ? DEFAULT_MAP_BYTES_LOW : DEFAULT_MAP_BYTES_HIGH;
}

// Learnt from this load for the progress bar of the next, per machine spec;
// written under the key the next load reads.
void kaSessionLocal::SetBytesNeededForMapLoad(const char *map, int bytesNeeded) {
	const kaDecl *mapDecl = declManager->FindType(DECL_MAPDEF, map, false);
	kaDeclEntityDef *mapDef = const_cast<kaDeclEntityDef *>(dynamic_cast<const kaDeclEntityDef *>(mapDecl));
	if (!mapDef || !com_updateLoadSize.GetBool()) {
		return;
	}
	mapDef->dict.Set(va("size%d", MachineSpec()), va("%i", bytesNeeded));
	kaStr text = "\nmapDef ";
	text += mapDef->GetName();
	text += " {\n";
	for (int i = 0; i < mapDef->dict.GetNumKeyVals(); i++) {
		const kaKeyValue *kv = mapDef->dict.GetKeyVal(i);
		if (kv && kv->GetKey().Cmp("classname") != 0) {
			text += va("\t\"%s\"\t\t\"%s\"\n", kv->GetKey().c_str(), kv->GetValue().c_str());
		}
	}
	text += "}";
	mapDef->SetText(text);
	mapDef->ReplaceSourceFileText();
}
