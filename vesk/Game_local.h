// The game object: the one place where the engine's calls enter the game.
// `gameLocal` owns every piece of per-game state (the clients' dictionaries,
// the entity table and its name hash, the clock and its two time groups, the
// script program, the potentially-visible sets, the area-awareness sets) and
// gives every game part its printing, warnings and errors.
//
// The header is the game's shared base with the narrow headers it gathers
// (the entity slots, the clock's groups, the network messages, the module's
// entry): every group of the game may include it. So it names the parts that
// the groups define (the clip world, the pusher, the script program, the
// visible sets, the network event queues, the multiplayer rules, the frame's
// cost) by reference only; the objects themselves are made with the game
// object in Game_local.cpp.
#pragma once

#include <cstdint>

#include "framework/UsercmdGen.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/services/Game.h"
#include "kalib/BitMsg.h"
#include "kalib/Dict.h"
#include "kalib/Str.h"
#include "kalib/containers/BlockAlloc.h"
#include "kalib/containers/HashIndex.h"
#include "kalib/containers/LinkList.h"
#include "kalib/containers/List.h"
#include "kalib/containers/StaticList.h"
#include "kalib/math/Math.h"
#include "kalib/math/Vector.h"
#include "kalib/bv/Bounds.h"
#include "vesk/EntitySlots.h"
#include "vesk/GameApi.h"
#include "vesk/GameMessages.h"
#include "vesk/GameTime.h"
#include "vesk/PvsHandle.h"

class kaAAS;
class kaAnimGame;
class kaAnimatedEntity;
class kaGameEffects;
class kaClass;
class kaClip;
class kaClipModel;
class kaEventQueue;
class kaFrameCost;
class kaMultiplayerGame;
class kaObstacleAvoidance;
class kaPVS;
class kaProgram;
class kaPush;
struct entityNetEvent_s;
class kaActor;
class kaPlayerMatch;
class kaMaterial;
class kaCamera;
class kaCmdArgs;
class kaRestoreGame;
class kaEditEntities;
class kaEntity;
class kaLocationEntity;
class kaMapFile;
class kaPlayer;
class kaWeaponOwner;
class kaRenderWorld;
class kaSmokeParticles;
class kaSoundWorld;
class kaTypeInfo;
struct trace_s;
typedef trace_s trace_t;
class kaInterpreter;
class kaThread;
struct renderView_s;

const float DEFAULT_GRAVITY = 1066.0f;
extern const kaVec3 DEFAULT_GRAVITY_VEC3;
const int CINEMATIC_SKIP_DELAY = 2000;
const int NUM_RENDER_PORTAL_BITS = 3;

// The game's name, as Init prints it and servers announce it.
inline constexpr const char *GAME_NAME = "baseVORN-1";

enum gameState_t {
	GAMESTATE_UNINITIALIZED = 0,
	GAMESTATE_NOMAP = 1,
	GAMESTATE_STARTUP_MAP = 2,
	GAMESTATE_ACTIVE = 3,
	GAMESTATE_SHUTDOWN = 4,
};

enum gameType_t {
	GAME_SP = 0,
	GAME_DM,
	GAME_TOURNEY,
	GAME_TDM,
	GAME_LASTMAN,
};

struct spawnSpot_t {
	kaEntity *ent = nullptr;
	int dist = 0;
};

// What the game's messages need of the script machine: the thread running
// now, whose warning adds the script file and line and whose error becomes
// a script error with its call stack. The game's own (Game_local.cpp) asks
// kaThread for the running thread and falls back on common without one.
class kaScriptThreadMessages {
public:
	virtual ~kaScriptThreadMessages() {}
	virtual bool ThreadRunning() const = 0;
	virtual void Warning(const char *text) = 0;
	[[noreturn]] virtual void Error(const char *text) = 0;
};

extern kaScriptThreadMessages *scriptThreadMessages;

class kaGameLocal : public kaGame, public kaEntitySlots {
public:
	kaGameLocal();
	~kaGameLocal() override;
	kaGameLocal(const kaGameLocal &) = delete;
	kaGameLocal &operator=(const kaGameLocal &) = delete;

	// ---- the game interface
	void Init() override;
	void Shutdown() override;
	void SetLocalClient(int clientNum) override;
	const kaDict *SetUserInfo(int clientNum, const kaDict &userInfo, bool isClient, bool canModify) override;
	const kaDict *GetUserInfo(int clientNum) override;
	void SetServerInfo(const kaDict &serverInfo) override;
	const kaDict &GetPersistentPlayerInfo(int clientNum) override;
	void SetPersistentPlayerInfo(int clientNum, const kaDict &playerInfo) override;
	void InitFromNewMap(const char *mapName, kaRenderWorld *renderWorld, kaSoundWorld *soundWorld, bool isServer,
		bool isClient, int randomSeed) override;
	bool InitFromNewMapPump() override;
	bool InitFromSaveGame(const char *mapName, kaRenderWorld *renderWorld, kaSoundWorld *soundWorld,
		kaFile *saveGameFile) override;
	bool RestoreVisualsStep(int budget) override;
	void SaveGame(kaFile *saveGameFile) override;
	void MapShutdown() override;
	void SpawnPlayer(int clientNum) override;
	gameFrameResult_t RunFrame(const usercmd_t *clientCmds) override;
	bool Draw(int clientNum) override;
	// The client's player's view with its HUD; false without a player. A
	// spectator sees the view of the player it follows (viewClientNum) under
	// its own HUD.
	bool DrawPlayerView(int clientNum, int viewClientNum = -1);
	escReply_t HandleESC(kaUserInterface **gui) override;
	bool GuiTakesMouse() const override;
	kaUserInterface *StartMenu() override;
	const char *HandleGuiCommands(const char *menuCommand) override;
	void ThrottleUserInfo() override;
	// Forwards to the multiplayer rules.
	void GetBestGameType(const char *map, const char *gameType, char buf[1024]) override;
	void GetClientStats(int clientNum, char *data, const int len) override;
	void SwitchTeam(int clientNum, int team) override;
	void HandleMainMenuCommands(const char *menuCommand, kaUserInterface *gui) override;
	// the game keeps no images of its own to reload
	void ReloadImages(const kaCmdArgs &) override {}
	// Precaches what the dictionary names; with none, ends a content build
	// (com_makingBuild) with its report of the sounds to convert.
	void CacheDictionaryMedia(const kaDict *dict) override;
	void SetUsercmdRate(int rate) override;
	void SelectTimeGroup(int timeGroup) override;
	int GetTimeGroupTime(int timeGroup) override;

	// ---- the content build's sound report (Game_precache.cpp)
	// Collects the sound files of the dictionary's sound when it shakes.
	void GetShakeSounds(const kaDict *dict);
	// Writes "makeogg.bat": the shake and weapon sounds kept as they are,
	// and the commands converting every other sound file no archive holds.
	void DumpOggSounds();

	// ---- the network connection (Game_network.cpp)
	int ServerAllowClient(int numClients, const char *IP, const char *guid, const char *password,
		char reason[1024]) override;
	void ServerClientConnect(int clientNum, const char *guid) override;
	void ServerClientBegin(int clientNum) override;
	void ServerClientDisconnect(int clientNum) override;
	void ServerWriteInitialReliableMessages(int clientNum) override;
	void ServerProcessReliableMessage(int clientNum, const kaBitMsg &msg) override;
	bool DownloadRequest(const char *IP, const char *guid, const char *paks, char urls[1024]) override;
	// A game message from the server; a corrupt stream is a game error.
	void ClientProcessReliableMessage(int clientNum, const kaBitMsg &msg) override;
	void InitAsyncNetwork();
	void ShutdownAsyncNetwork();
	// This machine becomes a pure client of that number.
	void InitLocalClient(int clientNum);
	void InitClientDeclRemap(int clientNum);
	void ServerSendDeclRemapToClient(int clientNum, declType_t type, int index);
	// Sends the declaration's name to the client (-1: every client) the
	// first time its index goes out; the index itself, unchanged.
	int ServerRemapDecl(int clientNum, declType_t type, int index);
	// The local index of the server's declaration; -1 (after the game
	// error) when it was never announced.
	int ClientRemapDecl(declType_t type, int index);
	void FreeSnapshotsOlderThanSequence(int clientNum, int sequence);
	void ServerSendChatMessage(int to, const char *name, const char *text);
	// Keeps a copy of an event the server sent for clients that join later.
	void SaveEntityNetworkEvent(const kaEntity *ent, int eventId, const kaBitMsg *msg);
	void ServerProcessEntityNetworkEventQueue();
	void ClientProcessEntityNetworkEventQueue();
	void NetworkEventWarning(const entityNetEvent_s *event, const char *fmt, ...) const KA_PRINTF_LIKE(3, 4);
	// Splits the text at ';' (empty pieces kept), lower-cased, onto out.
	static void Tokenize(kaList<kaStr> &out, const char *text);

	// ---- snapshots and prediction (Game_snapshot.cpp)
	void ServerWriteSnapshot(int clientNum, int sequence, kaBitMsg &msg, unsigned char *clientInPVS,
		int numPVSClients) override;
	bool ServerApplySnapshot(int clientNum, int sequence) override;
	void ClientReadSnapshot(int clientNum, int sequence, int gameFrame, int gameTime, int dupeUsercmds,
		int aheadOfServer, const kaBitMsg &msg) override;
	bool ClientApplySnapshot(int clientNum, int sequence) override;
	gameFrameResult_t ClientPrediction(int clientNum, const usercmd_t *clientCmds, bool lastPredictFrame) override;
	bool ApplySnapshot(int clientNum, int sequence);
	void WriteGameStateToSnapshot(kaBitMsgDelta &msg) const;
	void ReadGameStateFromSnapshot(const kaBitMsgDelta &msg);
	void ClientShowSnapshot(int clientNum) const;
	void UpdateLagometer(int aheadOfServer, int dupeUsercmds);

	// ---- map loading and spawning
	// Loads the map file and the collision map and resets the map's state.
	void LoadMap(const char *mapName, int randomSeed);
	// Spawns from the dictionary by its classname's spawnclass or spawnfunc;
	// false (after a warning) when it cannot.
	bool SpawnEntityDef(const kaDict &args, kaEntity **ent = nullptr, bool setDefaults = true);
	// Whether skill and game type keep the entity out of the map.
	bool InhibitEntitySpawn(kaDict &spawnArgs) const;
	void MapPopulate();
	void MapPopulateStart();
	void MapPopulateFinish();
	void SpawnMapEntitiesStart();
	// True while map entities remain; at most budget are handled.
	bool SpawnMapEntitiesStep(int budget);
	void SpawnMapEntities();
	void MapClear(bool clearClients);
	void InitScriptForMap();
	void SpreadLocations();
	void RandomizeInitialSpawns();
	void MapRestart();
	void LocalMapRestart();
	// True when the map cycle changed a server-info value.
	bool NextMap();
	static void MapRestart_f(const kaCmdArgs &args);
	static void NextMap_f(const kaCmdArgs &args);

	// ---- the tic
	void ComputeSlowMsec();
	void RunTimeGroup2();
	void QuickSlowmoReset() { quickSlowmoReset = true; }
	void UpdateGravity();
	const kaVec3 &GetGravity() const { return gravity; }
	void SortActiveEntityList();
	// The fields of view for a horizontal base angle defined on a 4:3 screen.
	void CalcFov(float baseFov, float &fovX, float &fovY) const;
	void RunDebugInfo();
	void ShowTargets();
	// Whether the server info changed in a way that needs a map restart.
	bool NeedRestart();
	// Milliseconds of tic n at the rate: the tics stay on the rate's grid.
	static int TicMsec(int ticNumber, int rate);

	// ---- state and messages
	void Clear();
	void ResetSlowTimeVars();

	// Each formats into 1024 bytes (longer text is cut). Warning, DWarning and
	// Error go to the running script thread when there is one.
	void Printf(const char *fmt, ...) const KA_PRINTF_LIKE(2, 3);
	void DPrintf(const char *fmt, ...) const KA_PRINTF_LIKE(2, 3);
	void Warning(const char *fmt, ...) const KA_PRINTF_LIKE(2, 3);
	void DWarning(const char *fmt, ...) const KA_PRINTF_LIKE(2, 3);
	[[noreturn]] void Error(const char *fmt, ...) const KA_PRINTF_LIKE(2, 3);
	// The game error that says what failed.
	[[noreturn]] void Error(errorCause_t cause, const char *fmt, ...) const KA_PRINTF_LIKE(3, 4);

	void UpdateServerInfoFlags();

	// Entity definitions by name; in multiplayer the "_mp" variant first.
	const kaDeclEntityDef *FindEntityDef(const char *name, bool makeDefault = true) const;
	const kaDict *FindEntityDefDict(const char *name, bool makeDefault = true) const;
	// The numbers of a damage declaration in use, checked once a map: each
	// that is not a number is named in a warning (it reads as 0).
	void CheckDamageDefNumbers(const char *name, const kaDict *damageDef);

	// ---- the entity registry
	void RegisterEntity(kaEntity *ent);
	void UnregisterEntity(kaEntity *ent);
	// A new object of an entity class, spawned from the arguments; null when
	// the class is no entity (after the game error) or it could not be made.
	kaEntity *SpawnEntityType(const kaTypeInfo &classdef, const kaDict *args = nullptr,
		bool bIsClientReadSnapshot = false);

	bool AddEntityToHash(const char *name, kaEntity *ent);
	bool RemoveEntityFromHash(const char *name, kaEntity *ent);
	kaEntity *FindEntity(const char *name) const;
	void ArgCompletion_EntityName(const kaCmdArgs &args, void (*callback)(const char *s)) const;

	kaEntity *GetClientByNum(int current) const;
	kaEntity *GetClientByName(const char *name) const;
	kaEntity *GetClientByCmdArgs(const kaCmdArgs &args) const;
	int GetNextClientNum(int current) const;
	kaEntity *GetLocalPlayer() const;
	// Whether the entity is one of the player's class.
	bool IsPlayer(const kaEntity *ent) const;
	// Whether the entity is one of the monsters' class.
	bool IsMonster(const kaEntity *ent) const;
	// The object as an entity; null when it is none.
	kaEntity *AsEntity(kaClass *object) const;

	// ---- the players' visibility
	// The areas the player sees from: its own camera's, the cinematic
	// camera's, or its own.
	pvsHandle_t GetClientPVS(kaPlayer *player) const;
	// The merged sets of every player (and the portal sky) for one tic.
	void SetupPlayerPVS();
	void FreePlayerPVS();
	// False outside a tic's sets.
	bool InPlayerPVS(kaEntity *ent) const;
	bool InPlayerConnectedArea(kaEntity *ent) const;

	// ---- world queries
	int GetTargets(const kaDict &args, kaList<kaEntityPtr<kaEntity>> &list, const char *ref) const;
	// The entity the trace hit; a bound one answers for its master.
	kaEntity *GetTraceEntity(const trace_t &trace) const;
	kaEntity *FindEntityUsingDef(kaEntity *from, const char *match) const;
	// The entity of the class nearest to start whose bounds, 16 units wider
	// on every side, the ray to end meets; null when none.
	kaEntity *FindTraceEntity(const kaVec3 &start, const kaVec3 &end, const kaTypeInfo &classType,
		const kaEntity *skip) const;
	// The entities whose bounds meet the box of the radius around the origin,
	// in spawn order, at most maxCount of them; their number.
	int EntitiesWithinRadius(const kaVec3 &origin, float radius, kaEntity **entityList, int maxCount) const;
	// Telefrags whatever damageable stands in the entity's bounds; with
	// catchTeleport only players being teleported are marked.
	void KillBox(kaEntity *ent, bool catchTeleport = false);
	// Whether the activator holds the item requires names; a player gives
	// it up when removeItem is set.
	bool RequirementMet(kaEntity *activator, const kaStr &requires, bool removeItem);
	// Drops the items the entity's "def_drop<kind>Item" keys name, at their
	// joints (kaMoveableItem::DropItems); they join the list when one is given.
	void DropItems(kaAnimatedEntity *ent, const char *kind, kaList<kaEntity *> *list);
	// The spawned entity, when it is a projectile, created as the owner's
	// and launched from the origin along the direction; nothing otherwise.
	void LaunchProjectile(kaEntity *ent, kaEntity *owner, const kaVec3 &origin, const kaVec3 &dir);
	// The entity-edit mode's pick along the ray: true when the mode took the
	// click (the caller then does not fire); false without the mode.
	bool EditModePick(const kaVec3 &start, const kaVec3 &dir, const kaEntity *skip);
	// ---- the monsters as the groups below them reach them (Game_monsters.cpp)
	// The monster when it is one the player may talk to now; null otherwise.
	kaActor *TalkingMonster(kaEntity *ent) const;
	// The monster answers the actor's word; nothing for an entity that is no monster.
	void TalkToMonster(kaEntity *monster, kaActor *actor) const;
	// The monster's enemy; null for none or for an entity that is no monster.
	kaActor *MonsterEnemy(const kaEntity *monster) const;
	// Tells a monster the flashlight's beam found it; false (nothing done)
	// for an entity that is no monster.
	bool FlashlightTouchesMonster(kaEntity *monster, kaActor *flashlightOwner) const;
	// The walkable area of the navigation set at the floor point, looked for
	// within the set's first figure's width and 32 units up; 0 for none.
	int WalkableAASArea(const kaAAS *aas, const kaVec3 &floor) const;
	// The actor made a noise the monsters hear until the next tic ends.
	void AlertAI(kaEntity *ent);
	kaActor *GetAlertEntity();
	kaLocationEntity *LocationForPoint(const kaVec3 &point) const;
	// ---- the world's map entities as the groups below them reach them (Game_world.cpp)
	// The name the player's display shows for the location the point is
	// in; null outside every location.
	const char *LocationName(const kaVec3 &point) const;
	// The yaw range and pitch limit a player mounted on the entity looks
	// through; false (nothing set) when the entity is no mounted object.
	bool MountedViewLimits(const kaEntity *mount, int &yawMin, int &yawMax, int &pitchLimit) const;
	// Whether the entity is a door that is not open.
	bool IsClosedDoor(const kaEntity *ent) const;
	// A particle emitter of the world's (kaFuncEmitter) spawned with the
	// arguments; null when it does not spawn.
	kaEntity *SpawnEmitter(const kaDict &args);
	// Spawns the item class and throws it (kaMoveableItem::DropItem); null
	// when the class does not spawn.
	kaEntity *DropItem(const char *classname, const kaVec3 &origin, const kaMat3 &axis, const kaVec3 &velocity,
		int activateDelay, int removeDelay);
	// The world's loose objects as the grabber holds them: whether the
	// entity is a moveable (barrels too) or a moveable item; a barrel held
	// burns, one let go settles and stops burning; a thrown moveable damages
	// what it hits for damageTime seconds, blamed on the thrower, and a
	// thrown barrel is unstable. The last two do nothing to an entity of
	// another class.
	bool IsMoveable(const kaEntity *ent) const;
	bool IsMoveableItem(const kaEntity *ent) const;
	void SetBarrelHeld(kaEntity *ent, bool held) const;
	void MoveableThrown(kaEntity *ent, kaEntity *thrower, float damageTime) const;

	void SetPortalState(int portal, int blockingBits);
	void SetPortalSkyEnt(kaEntity *ent) { portalSkyEnt = ent; }
	// Whether the portal sky shows this frame, as the player's think found.
	bool IsPortalSkyAcive() const { return portalSkyActive; }
	// The sky that portal-sky surfaces show: rendered from the portal-sky
	// entity's place and captured for those surfaces, the view's share of
	// the captured image in its parameters 4 and 5. False (nothing drawn)
	// without a sky entity, a render world, or with g_enablePortalSky off.
	bool RenderPortalSky(renderView_s &view) const;
	kaEntity *SelectInitialSpawnPoint(kaEntity *player);
	// Spawn spots farther from the players first.
	static int sortSpawnPoints(const void *ptr1, const void *ptr2);
	kaAAS *GetAAS(int num) const;
	kaAAS *GetAAS(const char *name) const;
	int NumAAS() const { return aasList.Num(); }
	void SetAASAreaState(const kaBounds &bounds, int areaContents, bool closed);
	int AddAASObstacle(const kaBounds &bounds);
	void RemoveAASObstacle(int handle);
	void RemoveAllAASObstacles();
	// Whether cheat commands may run; prints its own refusal.
	bool CheatsOk(bool requirePlayer = true) const;
	void SetSkill(int value);
	int GameState() const { return gameState; }
	kaMapFile *GetLevelMap();
	const char *GetMapName() const { return mapFileName.c_str(); }

	// ---- the players as the groups below the player reach them
	// (Game_player.cpp)
	// The input of the player's last think; an empty one for an entity that
	// is no player.
	const usercmd_t &PlayerCmd(const kaEntity *player) const;
	// The holder of a weapon behind the entity: the player; null for any
	// other entity.
	kaWeaponOwner *WeaponOwner(kaEntity *ent) const;
	// Whether the local player is a spectator following that client.
	bool LocalPlayerFollows(int clientNum) const;
	// The local player's: each does nothing (or answers false) without one.
	// Whether an influence holds it (its level is above 0).
	bool LocalPlayerInfluenced() const;
	// Fades its view to the colour (alpha 0 clear, 1 covered) over the time.
	void FadeLocalPlayerView(const kaVec4 &color, int time);
	// Builds its view again, as the camera now showing needs it.
	void CalculateLocalPlayerView();
	// The email of the name joins its inventory.
	void GiveLocalPlayerEmail(const char *emailName);
	// A score of an arcade GUI: the first to reach 25000 earns the
	// high-score email, once per inventory.
	void LocalPlayerArcadeScore(int score);

	// ---- area effects, decals and cameras (Game_effects.cpp)
	void RadiusDamage(const kaVec3 &origin, kaEntity *inflictor, kaEntity *attacker, kaEntity *ignoreDamage,
		kaEntity *ignorePush, const char *damageDefName, float dmgPower = 1.0f);
	void RadiusPush(const kaVec3 &origin, float radius, float push, const kaEntity *inflictor,
		const kaEntity *ignore, float inflictorScale, bool pushPlayers);
	void RadiusPushClipModel(const kaVec3 &origin, float push, const kaClipModel *clipModel);
	// A square decal of the size; angle 0 turns it by a random angle.
	void ProjectDecal(const kaVec3 &origin, const kaVec3 &dir, float depth, bool parallel, float size,
		const char *materialName, float angle = 0.0f);
	void BloodSplat(const kaVec3 &origin, const kaVec3 &dir, float size, const char *materialName);
	void SetCamera(kaCamera *cam);
	kaCamera *GetCamera() const { return camera; }
	// True while the cinematic is being fast-forwarded.
	bool SkipCinematic();
	void SetGlobalMaterial(const kaMaterial *material) { globalMaterial = material; }
	const kaMaterial *GetGlobalMaterial() const { return globalMaterial; }

	// ---- the clients
	kaMultiplayerGame &mpGame;
	// The match as its players reach it: the multiplayer rules.
	kaPlayerMatch &PlayerMatch();
	kaDict serverInfo;
	int numClients = 0;
	kaDict userInfo[MAX_CLIENTS];
	usercmd_t usercmds[MAX_CLIENTS];
	kaDict persistentPlayerInfo[MAX_CLIENTS];
	kaDict newUserInfo;
	int localClientNum = 0;
	bool isMultiplayer = false;
	bool isServer = false;
	bool isClient = false;
	int gameType = GAME_SP;
	int realClientTime = 0;
	bool isNewFrame = true;
	float clientSmoothing = 0.1f;
	int entityDefBits = 0;
	kaLinkList<kaEntity> snapshotEntities;
	kaEntityPtr<kaEntity> lastGUIEnt;
	// The declaration indexes each client knows, by type (a client uses
	// its own slot only).
	kaList<int> clientDeclRemap[MAX_CLIENTS][DECL_MAX_TYPES];
	entityState_s *clientEntityStates[MAX_CLIENTS][MAX_GENTITIES];
	int clientPVS[MAX_CLIENTS][ENTITY_PVS_SIZE];
	snapshot_s *clientSnapshots[MAX_CLIENTS];
	kaBlockAlloc<entityState_s, 256> entityStateAllocator;
	kaBlockAlloc<snapshot_s, 64> snapshotAllocator;
	kaEventQueue &eventQueue;
	kaEventQueue &savedEventQueue;
	static const int LAGO_WIDTH = 64;
	static const int LAGO_HEIGHT = 44;
	static const int LAGO_IMG_WIDTH = 64;
	static const int LAGO_IMG_HEIGHT = 64;
	byte lagometer[LAGO_IMG_HEIGHT][LAGO_IMG_WIDTH][4];
	int lastGUI = 0;

	// ---- entities and spawning
	// (the slots, entities and spawnIds, are the kaEntitySlots base)
	int firstFreeEntity = 0;
	int numEntities = 0;
	kaHashIndex entityHash;
	// the map's worldspawn entity, as the entity it is
	kaEntity *world = nullptr;
	kaLinkList<kaEntity> spawnedEntities;
	kaLinkList<kaEntity> activeEntities;
	int numEntitiesToDeactivate = 0;
	bool sortPushers = false;
	bool sortTeamMasters = false;
	int spawnCount = 1;
	int mapSpawnCount = 0;
	kaDict spawnArgs;
	int mapEntityIndex = 1;
	int mapEntityCount = 0;
	int mapEntitiesSpawned = 1;
	int mapEntitiesInhibited = 0;
	int populateState = 0;
	kaList<kaEntityPtr<kaEntity>> restoreVisualsList;
	int restoreVisualsIndex = 0;
	kaStaticList<spawnSpot_t, MAX_GENTITIES> spawnSpots;
	kaStaticList<kaEntity *, MAX_GENTITIES> initialSpots;
	int currentInitialSpot = 0;
	kaLocationEntity **locationEntities = nullptr;
	kaThread *frameCommandThread = nullptr;

	// ---- time
	int framenum = 0;
	int previousTime = 0;
	int time = 0;
	int msec = 16;
	float msecPrecise = 0.0f;
	timeGroupState_t fast;
	timeGroupState_t slow;
	int slowmoState = 0;
	float slowmoMsec = 0.0f;
	bool quickSlowmoReset = false;
	// The local player's eye after each of the last two tics, for drawing
	// between tics.
	kaVec3 ticEye;
	int ticEyeTic = -1;
	kaVec3 previousTicEye;
	int previousTicEyeTic = -1;
	// The frame's cost by part, for benchmarks (off unless one asks).
	kaFrameCost &frameCost;
	// The monsters' obstacle avoidance: its node pool and kept outlines.
	kaObstacleAvoidance &obstacleAvoidance;

	// ---- map and world
	kaStr mapFileName;
	kaMapFile *mapFile = nullptr;
	bool mapCycleLoaded = false;
	int gameState = GAMESTATE_UNINITIALIZED;
	kaVec3 gravity;
	int vacuumAreaNum = 0;
	kaDict persistentLevelInfo;
	float globalShaderParms[12];
	kaRandom random;
	const kaMaterial *globalMaterial = nullptr;
	bool influenceActive = false;
	int nextGibTime = 0;
	kaEntityPtr<kaEntity> lastAIAlertEntity;
	int lastAIAlertTime = 0;
	kaList<kaAAS *> aasList;
	kaList<kaStr> aasNames;
	kaEntityPtr<kaEntity> portalSkyEnt;
	bool portalSkyActive = false;
	kaEntity *testmodel = nullptr;
	kaEntity *testFx = nullptr;
	kaStr sessionCommand;
	kaCamera *camera = nullptr;
	bool inCinematic = false;
	bool skipCinematic = false;
	int cinematicSkipTime = 0;
	int cinematicStopTime = 0;
	int cinematicMaxSkipTime = 0;

	// ---- scripts, the clip world and visibility
	kaProgram &program;
	kaClip &clip;
	// the entities moved by the movers of the team running its physics
	kaPush &push;
	kaPVS &pvs;
	pvsHandle_t playerPVS;
	pvsHandle_t playerConnectedAreas;
	kaList<kaStr> shakeSounds;
	kaList<kaStr> checkedDamageDefs;  // damage declarations whose numbers this map checked
	// the shared smoke pool, from Init to Shutdown
	kaSmokeParticles *smokeParticles = nullptr;
	// the in-game edit selection, made by the first map load
	kaEditEntities *editEntities = nullptr;

	// Compiles the game's main script, then a mod's, into a cleared program.
	void InitScripts();
	// What the animation code asks of the game, as the game answers it
	// (Game_anim.cpp); Init installs it in animGame.
	static kaAnimGame &AnimServices();
	// What entities leave in the world, as the game makes it
	// (Game_entityEffects.cpp); Init installs it in gameEffects.
	static kaGameEffects &EffectsServices();

private:
	// The entity's, the player's and the monsters' classes once the class
	// registry is up (their type numbers mean nothing before); null until then.
	const kaTypeInfo *entityType = nullptr;
	const kaTypeInfo *playerType = nullptr;
	const kaTypeInfo *monsterType = nullptr;

	// To the running script thread, else to common (as a developer warning).
	void WarningText(const char *text, bool developerOnly) const;
	void RegisterGameDecls();
	void AddAnimCommands();
	void RemoveAnimCommands();
	// One tic of the first time group, the second group's pass and the end of the tic.
	void RunTic(kaEntity *player, const usercmd_t *clientCmds);
	void ThinkActiveEntities(int timeGroupNumber, bool everyGroup);
	void RemoveDeactivatedEntities();
	void FillFrameResult(gameFrameResult_t &ret, kaEntity *player) const;
	// Remembers the local player's eye of the tic that just ran.
	void RecordTicEye(kaEntity *player);
	// The viewer's view of the tic as a frame drawn now shows it.
	void PresentBetweenTics(const kaEntity *viewer, renderView_s &view, int viewTime) const;
	// The worlds' and the entity table's part of a map's end.
	void ClearMapEntities(int firstSlot);
	// The restore's steps after the program (Game_save.cpp).
	void RestoreFields(kaRestoreGame &savegame);
	void PrecacheSavedMap();
	void RestoreLocations(kaRestoreGame &savegame);
	void CheckRestoredEntities(kaRestoreGame &savegame);
	void RestoreModelDefHandles(const kaList<kaEntity *> &restored);
	// After a failed restore: the table and lists name no deleted object.
	void ForgetRestoredObjects();
	void InitAAS();
	void ClearAAS();
};

extern kaGameLocal gameLocal;

// The share of the smallest power-of-two size at least `size` that `size`
// fills (1 for no size): the part of a captured render's image the screen
// covers, which the portal sky's and the full-screen effects' materials
// scale their lookups by.
float PowerOfTwoShare(int size);
// The map's render and sound worlds; null without a map.
extern kaRenderWorld *gameRenderWorld;
extern kaSoundWorld *gameSoundWorld;

// The script debugger's look at the statement about to run; false without a debugger.
bool updateGameDebugger(kaInterpreter *interpreter, const kaProgram *program, int instructionPointer);
// True when the engine handed the game a script debugger's hook.
bool gameDebuggerAttached();
// The game error with a printf format.
[[noreturn]] void gameError(const char *fmt, ...) KA_PRINTF_LIKE(1, 2);
