// The game object: its state and defaults, start-up and shut-down, the
// messages every game part prints through it, the clients' and the server's
// information, entity definitions by name, the time groups' clocks, and the
// module's import and export records.
#include "vesk/anim/AnimGame.h"
#include "vesk/commands/TestModel.h"
#include "vesk/commands/TypeInfo.h"
#include "vesk/entities/GameEffects.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/Game_local.h"
#include "vesk/player/Player.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cm/CollisionModel.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/GameEdit.h"
#include "framework/services/ModelManager.h"
#include "framework/services/NetworkSystem.h"
#include "framework/services/RenderSystem.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "kalib/MapFile.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"
#include "vesk/ai/AASFileManager.h"
#include "vesk/effects/SmokeParticles.h"
#include "vesk/SysCvar.h"
#include "vesk/actors/Actor.h"
#include "vesk/af/AFEntity.h"
#include "vesk/ai/AAS.h"
#include "vesk/anim/Anim.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/anim/Anim_Import.h"
#include "vesk/anim/Anim_Testmodel.h"
#include "vesk/entities/AnimatedEntity.h"
#include "vesk/entities/Camera.h"
#include "vesk/entities/Entity.h"
#include "vesk/entities/Fx.h"
#include "vesk/entities/Light.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/Event.h"
#include "vesk/gamesys/FrameCost.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/physics/Force.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/net/EventQueue.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/Push.h"
#include "vesk/player/Player.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AI_avoid.h"
#include "vesk/commands/GameCommands.h"
#include "vesk/script/ScriptGame.h"
#include "vesk/pvs/Pvs.h"
#include "vesk/script/Program.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/world/Item.h"
#include "vesk/world/Moveable.h"

const kaVec3 DEFAULT_GRAVITY_VEC3(0.0f, 0.0f, -DEFAULT_GRAVITY);
// The exact step in milliseconds, 16.67 at first, which SetUsercmdRate replaces. The
// whole-millisecond steps in msec are kept apart from it.
float USERCMD_MSEC_PRECISE = 1000.0f / 60.0f;

namespace {

// The game object's parts that the groups below it define, which its header
// names by reference: made before the game object (whose construction clears
// the clip world and the visible sets) and gone after it.
struct gameParts_t {
	kaMultiplayerGame mpGame;
	kaEventQueue eventQueue;
	kaEventQueue savedEventQueue;
	kaFrameCost frameCost;
	kaProgram program;
	kaClip clip;
	kaPush push;
	kaPVS pvs;
	kaObstacleAvoidance obstacleAvoidance;
};

// Objects in one source file are constructed in the order they are defined and destroyed in
// reverse, so this has to stay above gameLocal.
gameParts_t gameParts;

}  // namespace

kaGameLocal gameLocal;
// A second view of the same object, for code that needs the entity slots but not the whole game.
kaEntitySlots &gameEntitySlots = gameLocal;
kaGame *game = &gameLocal;
// Null while there is no render world, as is the sound world below while there is none; the code
// that uses them tests first.
kaRenderWorld *gameRenderWorld = nullptr;
kaSoundWorld *gameSoundWorld = nullptr;
gameExport_t gameExport;

kaProgram &GameProgram() {
	return gameLocal.program;
}

namespace {

// Holds 1023 characters and the terminator; vsnprintf cuts longer text and still ends it.
const int MESSAGE_SIZE = 1024;

// The message of a printf-style function, cut to the buffer.
#define GAME_FORMAT(text, fmt)                          \
	char text[MESSAGE_SIZE];                            \
	{                                                   \
		va_list formatArgs;                             \
		va_start(formatArgs, fmt);                      \
		vsnprintf(text, sizeof(text), fmt, formatArgs); \
		va_end(formatArgs);                             \
	}

// The script thread running now takes the game's warnings (with its file
// and line) and errors (with its call stack).
class kaScriptThreadMessagesLocal : public kaScriptThreadMessages {
public:
	bool ThreadRunning() const override { return kaThread::CurrentThread() != nullptr; }
	void Warning(const char *text) override {
		// Asked again here rather than relying on ThreadRunning, so a call without a running
		// thread still reaches the console.
		if (kaThread *thread = kaThread::CurrentThread()) {
			thread->Warning("%s", text);
		} else {
			common->Warning("%s", text);
		}
	}
	void Error(const char *text) override {
		if (kaThread *thread = kaThread::CurrentThread()) {
			thread->Error("%s", text);
		}
		// Raises the error when no thread is running to take it, or when the thread's own handling
		// comes back.
		kaLib::RaiseError(ERR_GAME, "%s", text);
	}
};

kaScriptThreadMessagesLocal scriptThreadMessagesLocal;

// The script machine's view of the game's entities and debugger.
class kaScriptGameLocal : public kaScriptGame {
public:
	// The conversion to the base class needs the full definition of kaEntity, which this file
	// includes.
	kaClass *EntityObject(kaEntity *ent) const override { return ent; }
	kaScriptObject *GetScriptObject(kaEntity *ent) const override { return ent ? &ent->scriptObject : nullptr; }
	bool UpdateGameDebugger(kaInterpreter *interpreter, const kaProgram *program, int instructionPointer) override {
		return updateGameDebugger(interpreter, program, instructionPointer);
	}
	bool DebuggerAttached() const override { return gameDebuggerAttached(); }
};

kaScriptGameLocal scriptGameLocal;
// These hold what was installed before Init put the game's own objects in place, for Shutdown to
// put back.
kaScriptGame *scriptGameBefore = nullptr;
kaAnimGame *animGameBefore = nullptr;

// The game object system reaches the game core through this.
class kaGameCoreLocal : public kaGameCore {
public:
	// The attribute counts the hidden this pointer as the first argument, so the format is number
	// 2 and its values start at 3.
	void Warning(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3) {
		GAME_FORMAT(text, fmt);
		// The finished text goes on as a value for %s, so a percent sign in it is not read as a
		// format again.
		gameLocal.Warning("%s", text);
	}
	[[noreturn]] void Error(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3) {
		GAME_FORMAT(text, fmt);
		gameLocal.Error("%s", text);
	}
	void DPrintf(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3) {
		GAME_FORMAT(text, fmt);
		gameLocal.DPrintf("%s", text);
	}
	void DWarning(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3) {
		GAME_FORMAT(text, fmt);
		gameLocal.DWarning("%s", text);
	}

	// Time, step and frame number are those of the group selected at the moment; GetTimeGroupTime
	// below reads a given group's clock without selecting it.
	int GetTime() const override { return gameLocal.time; }
	int GetMSec() const override { return gameLocal.msec; }
	int GetFrameNum() const override { return gameLocal.framenum; }
	int GetTimeGroupTime(int timeGroup) const override {
		return timeGroup ? gameLocal.fast.time : gameLocal.slow.time;
	}
	void SelectTimeGroup(int timeGroup) override { gameLocal.SelectTimeGroup(timeGroup); }
	int EnterTimeGroup(const kaEntity *ent) override {
		// Multiplayer does not switch groups, and -1 tells the caller that there is nothing to
		// restore.
		if (gameLocal.isMultiplayer) {
			return -1;
		}
		// Remembers the group in force before switching to the entity's, so that the caller can
		// hand the number back to SelectTimeGroup. A time that differs from the slow clock is
		// taken for the fast group.
		const int restore = gameLocal.time != gameLocal.slow.time ? 1 : 0;
		gameLocal.SelectTimeGroup(ent->timeGroup);
		return restore;
	}

	bool IsMultiplayer() const override { return gameLocal.isMultiplayer; }
	bool IsClient() const override { return gameLocal.isClient; }
	int GameState() const override { return gameLocal.GameState(); }

	kaEntity *AsEntity(kaClass *object) const override { return gameLocal.AsEntity(object); }
	int GetEntityNumber(const kaEntity *ent) const override { return ent->entityNumber; }
	int GetTimeGroup(const kaEntity *ent) const override { return ent->timeGroup; }
	const char *GetEntityName(const kaEntity *ent) const override { return ent->GetName(); }
	kaEntity *GetEntity(int entityNumber) const override {
		// Null for a number out of range, just as for an empty slot, so callers have a single case
		// to test.
		return entityNumber >= 0 && entityNumber < MAX_GENTITIES ? gameLocal.entities[entityNumber] : nullptr;
	}
	int GetSpawnCount(int entityNumber) const override {
		// -1 is also what Clear writes into the slots, so a number out of range looks like a slot
		// that was not used.
		return entityNumber >= 0 && entityNumber < MAX_GENTITIES ? gameLocal.spawnIds[entityNumber] : -1;
	}
	bool IsScriptThread(const kaClass *object) const override {
		// The class is looked up by name, and without a registered class the answer is false.
		const kaTypeInfo *thread = kaClass::GetClass("kaThread");
		return thread && object && object->IsType(*thread);
	}

	void DebugLine(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end, int lifetime,
		bool depthTest) override {
		if (gameRenderWorld) {
			gameRenderWorld->DebugLine(color, start, end, lifetime, depthTest);
		}
	}
	bool GetLocalPlayerView(kaVec3 &origin, kaMat3 &viewAxis) const override {
		const kaPlayer *player = static_cast<const kaPlayer *>(gameLocal.GetLocalPlayer());
		// Without a local player the two outputs are left untouched.
		if (!player) {
			return false;
		}
		// The origin is that of the player's physics, not the eye.
		origin = player->GetPhysics()->GetOrigin();
		viewAxis = player->viewAngles.ToMat3();
		return true;
	}

	// The game's sound world rides in the save: its emitters and playing
	// channels, so that the entities' emitters and their sounds come back.
	// A game without a sound world writes and reads nothing.
	void WriteSoundWorld(kaFile *file) override {
		// No marker is written when the world is missing, so a save made with a sound world has to
		// be read with one present, or the reader would lose its place in the file.
		if (gameSoundWorld) {
			gameSoundWorld->WriteToSaveGame(file);
		}
	}
	void ReadSoundWorld(kaFile *file) override {
		if (gameSoundWorld) {
			// Sounds still playing from before the load are stopped first, so they do not mix with
			// the restored ones.
			gameSoundWorld->StopAllSounds();
			gameSoundWorld->ReadFromSaveGame(file);
		}
	}
	// 0 stands for no emitter, which GetSoundEmitter turns back into null.
	int GetSoundEmitterIndex(const kaSoundEmitter *emitter) const override { return emitter ? emitter->Index() : 0; }
	// null for 0 and for an index the world does not have: the reader
	// turns the latter into its error
	kaSoundEmitter *GetSoundEmitter(int index) override {
		// Valid numbers run from 1 to NumEmitters() - 1.
		if (!gameSoundWorld || index <= 0 || index >= gameSoundWorld->NumEmitters()) {
			return nullptr;
		}
		return gameSoundWorld->EmitterForIndex(index);
	}
	void SaveTraceModels(kaSaveGame *savefile) override { kaClipModel::SaveTraceModels(savefile); }
	void RestoreTraceModels(kaRestoreGame *savefile) override { kaClipModel::RestoreTraceModels(savefile); }

	kaClip &GetClip() override { return gameLocal.clip; }
	kaRenderWorld *GetRenderWorld() const override { return gameRenderWorld; }
	const kaVec3 &GetGravity() const override { return gameLocal.gravity; }
	kaClass *EntityObject(kaEntity *ent) const override { return ent; }
	kaPhysics *GetPhysics(const kaEntity *ent) const override { return ent->GetPhysics(); }
	void SetPhysics(kaEntity *ent, kaPhysics *phys) override { ent->SetPhysics(phys); }
	bool GetMasterPosition(const kaEntity *ent, kaVec3 &origin, kaMat3 &axis) const override {
		return ent->GetMasterPosition(origin, axis);
	}
	void ActivatePhysics(kaEntity *ent) override { ent->BecomeActive(TH_PHYSICS); }
	void DeactivatePhysics(kaEntity *ent) override { ent->BecomeInactive(TH_PHYSICS); }
	kaRandom &GetRandom() override { return gameLocal.random; }
	kaPush &GetPush() override { return gameLocal.push; }
	// entities answer bodies themselves, so that a kind of entity may
	// answer other than its physics does
	void GetImpactInfo(kaEntity *ent, kaEntity *from, int id, const kaVec3 &point, impactInfo_s *info) override {
		ent->GetImpactInfo(from, id, point, info);
	}
	void ApplyImpulse(kaEntity *ent, kaEntity *from, int id, const kaVec3 &point, const kaVec3 &impulse) override {
		ent->ApplyImpulse(from, id, point, impulse);
	}
	void AddForce(kaEntity *ent, kaEntity *from, int id, const kaVec3 &point, const kaVec3 &force) override {
		ent->AddForce(from, id, point, force);
	}
	bool IsAtRest(const kaEntity *ent) const override { return ent->IsAtRest(); }
	bool Collide(kaEntity *ent, const trace_s &collision, const kaVec3 &velocity) override {
		return ent->Collide(collision, velocity);
	}
	void ForgetRestoredLinks(kaEntity *ent) override { ent->ForgetTeam(); }

	// The kinds pushing and the moving physics treat apart, by the game's
	// type records, and what they do to them.
	bool IsActor(const kaEntity *ent) const override { return ent->IsType(kaActor::Type); }
	kaAngles GetDeltaViewAngles(const kaEntity *ent) const override {
		// Entities that are not actors have no view to turn: they read as zero here, and setting
		// the angles does nothing to them.
		return ent->IsType(kaActor::Type) ? static_cast<const kaActor *>(ent)->GetDeltaViewAngles() : ang_zero;
	}
	void SetDeltaViewAngles(kaEntity *ent, const kaAngles &delta) override {
		if (ent->IsType(kaActor::Type)) {
			static_cast<kaActor *>(ent)->SetDeltaViewAngles(delta);
		}
	}
	bool IsMoveable(const kaEntity *ent) const override { return ent->IsType(kaMoveable::Type); }
	bool IsNoclipPlayer(const kaEntity *ent) const override {
		return ent->IsType(kaPlayer::Type) && static_cast<const kaPlayer *>(ent)->noclip;
	}
	bool IsProjectile(const kaEntity *ent) const override { return ent->IsType(kaProjectile::Type); }
	void Explode(kaEntity *ent) override { ent->ProcessEvent(&EV_Explode); }
	void Damage(kaEntity *ent, kaEntity *inflictor, kaEntity *attacker, const kaVec3 &dir, const char *damageDefName,
		float damageScale, int location) override {
		ent->Damage(inflictor, attacker, dir, damageDefName, damageScale, location);
	}
	// an articulated body with "gib" set is gibbed while its figure is
	// active; a moveable item with "gib" set only when asked for
	void GibBlocker(kaEntity *ent, bool moveableItems) override {
		// An articulated body is settled in this branch: if it is not gibbed here, it is not tried
		// as a moveable item either.
		if (ent->IsType(kaAFEntity_Base::Type)) {
			if (ent->spawnArgs.GetBool("gib") && static_cast<kaAFEntity_Base *>(ent)->IsActiveAF()) {
				ent->ProcessEvent(&EV_Gib, "damage_Gib");
			}
		} else if (moveableItems && ent->IsType(kaMoveableItem::Type) && ent->spawnArgs.GetBool("gib")) {
			ent->ProcessEvent(&EV_Gib, "damage_Gib");
		}
	}
};

kaGameCoreLocal gameCoreLocal;

// What the declaration manager hands over after parsing an entity definition
// while a map loads.
void CacheEntityDefMedia(const kaDict *dict) {
	// A plain function because the declaration manager takes a function pointer. RegisterGameDecls
	// sets it and Shutdown takes it away again.
	gameLocal.CacheDictionaryMedia(dict);
}

// The script debugger's hook, asked of the common object at start-up; the
// engine has no script debugger, so it stays null.
typedef bool (*updateDebugger_t)(kaInterpreter *interpreter, const kaProgram *program, int instructionPointer);
updateDebugger_t updateDebuggerFnPtr = nullptr;

// Handed out by reference for client numbers out of range, so it has to outlive the call.
const kaDict emptyDict;

}  // namespace

// Set from the start rather than in Init, because the game's warnings and errors go through it
// without a test for null.
kaScriptThreadMessages *scriptThreadMessages = &scriptThreadMessagesLocal;

bool gameDebuggerAttached() {
	return updateDebuggerFnPtr != nullptr;
}

bool updateGameDebugger(kaInterpreter *interpreter, const kaProgram *program, int instructionPointer) {
	// Without a hook, or with either pointer missing, the debugger is not called and the answer is
	// false.
	if (!interpreter || !program || !updateDebuggerFnPtr) {
		return false;
	}
	return updateDebuggerFnPtr(interpreter, program, instructionPointer);
}

// ---------------------------------------------------------------- the module

namespace {

// The foundation library reaches the engine through the game's pointers,
// and the export record names the game.
void ExportGame() {
	// Copies whatever the game's pointers hold now, so they must be set first. Running it again is
	// harmless: it assigns the same fields from the current values.
	kaLib::sys = sys;
	kaLib::common = common;
	kaLib::cvarSystem = cvarSystem;
	kaLib::fileSystem = fileSystem;
	gameExport.version = GAME_API_VERSION;
	gameExport.game = game;
	gameExport.gameEdit = gameEdit;
}

}  // namespace

gameExport_t *GetGameAPI(gameImport_t *import) {
	// With a different version the import record is left unread and the pointers keep their
	// values. The export record is returned all the same and carries the game's own version for
	// the caller to compare.
	if (import->version == GAME_API_VERSION) {
		sys = import->sys;
		common = import->common;
		cmdSystem = import->cmdSystem;
		cvarSystem = import->cvarSystem;
		fileSystem = import->fileSystem;
		networkSystem = import->networkSystem;
		renderSystem = import->renderSystem;
		soundSystem = import->soundSystem;
		renderModelManager = import->renderModelManager;
		uiManager = import->uiManager;
		declManager = import->declManager;
		AASFileManager = import->AASFileManager;
		collisionModelManager = import->collisionModelManager;
	}
	// Has to follow the assignments above, because it passes sys, common, cvarSystem and
	// fileSystem on to the library.
	ExportGame();
	return &gameExport;
}

int TestGameAPI() {
	ExportGame();
	return GAME_API_VERSION;
}

// The exact tic length from the engine's tic rate.
void kaGameLocal::SetUsercmdRate(int rate) {
	// Uses the same fallback to 60 as TicMsec, so the exact step and the tic grid agree: a rate of
	// 120 gives 8.33 ms.
	USERCMD_MSEC_PRECISE = 1000.0f / float(rate > 0 ? rate : 60);
}

void gameError(const char *fmt, ...) {
	GAME_FORMAT(text, fmt);
	gameLocal.Error("%s", text);
}

// ---------------------------------------------------------------- state

kaGameLocal::kaGameLocal()
	: mpGame(gameParts.mpGame),
	  eventQueue(gameParts.eventQueue),
	  savedEventQueue(gameParts.savedEventQueue),
	  entityHash(1024, 1024),
	  frameCost(gameParts.frameCost),
	  obstacleAvoidance(gameParts.obstacleAvoidance),
	  program(gameParts.program),
	  clip(gameParts.clip),
	  push(gameParts.push),
	  pvs(gameParts.pvs) {
	restoreVisualsList.SetGranularity(16);
	aasList.SetGranularity(16);
	aasNames.SetGranularity(16);
	shakeSounds.SetGranularity(16);
	// The references bound above must already be in place, since Clear shuts down the clip world
	// and the visible sets through them.
	Clear();
}

kaGameLocal::~kaGameLocal() {
	// the process is ending: what Shutdown did not free goes with it
}

// Puts the state back to its defaults; the constructor, Init and Shutdown call it. It frees
// nothing: pointers such as smokeParticles, mapFile and locationEntities are merely set to null,
// so what they own has to be deleted beforehand, as Shutdown does.
void kaGameLocal::Clear() {
	serverInfo.Clear();
	numClients = 0;
	for (int i = 0; i < MAX_CLIENTS; i++) {
		userInfo[i].Clear();
		persistentPlayerInfo[i].Clear();
	}
	memset(usercmds, 0, sizeof(usercmds));
	newUserInfo.Clear();
	localClientNum = 0;
	isMultiplayer = isServer = isClient = false;
	gameType = GAME_SP;
	realClientTime = 0;
	isNewFrame = true;
	clientSmoothing = 0.1f;
	entityDefBits = 0;
	snapshotEntities.Clear();
	lastGUIEnt = nullptr;
	lastGUI = 0;

	memset(entities, 0, sizeof(entities));
	// -1 marks a slot without a spawn; GetSpawnCount gives the same answer for numbers out of
	// range.
	for (int &id : spawnIds) {
		id = -1;
	}
	firstFreeEntity = 0;
	numEntities = 0;
	entityHash.Clear(1024, MAX_GENTITIES);
	world = nullptr;
	spawnedEntities.Clear();
	activeEntities.Clear();
	numEntitiesToDeactivate = 0;
	sortPushers = sortTeamMasters = false;
	spawnCount = 1;
	mapSpawnCount = 0;
	spawnArgs.Clear();
	mapEntityIndex = 1;
	mapEntityCount = 0;
	mapEntitiesSpawned = 1;
	mapEntitiesInhibited = 0;
	populateState = 0;
	restoreVisualsList.Clear();
	restoreVisualsIndex = 0;
	spawnSpots.SetNum(0);
	initialSpots.SetNum(0);
	currentInitialSpot = 0;
	locationEntities = nullptr;
	smokeParticles = nullptr;
	editEntities = nullptr;
	frameCommandThread = nullptr;

	framenum = 0;
	previousTime = 0;
	time = 0;
	quickSlowmoReset = false;
	// No eye recorded yet, so the first frames are drawn without blending.
	ticEyeTic = previousTicEyeTic = -1;

	mapFileName.Clear();
	mapFile = nullptr;
	mapCycleLoaded = false;
	gameState = GAMESTATE_UNINITIALIZED;
	// A unit vector pointing down, so gravity has a direction before a real strength is set.
	gravity.Set(0.0f, 0.0f, -1.0f);
	vacuumAreaNum = 0;
	persistentLevelInfo.Clear();
	memset(globalShaderParms, 0, sizeof(globalShaderParms));
	// Restarting from a fixed seed makes the random sequence repeatable; RunTic then draws one
	// number per tic.
	random.SetSeed(0);
	globalMaterial = nullptr;
	influenceActive = false;
	nextGibTime = 0;
	lastAIAlertEntity = nullptr;
	lastAIAlertTime = 0;
	// Drops the pointers without deleting what they point to; ClearAAS must have run if the list
	// was filled.
	aasList.Clear();
	aasNames.Clear();
	portalSkyEnt = nullptr;
	portalSkyActive = false;
	testmodel = nullptr;
	testFx = nullptr;
	sessionCommand.Clear();
	camera = nullptr;
	inCinematic = skipCinematic = false;
	cinematicSkipTime = cinematicStopTime = cinematicMaxSkipTime = 0;

	clip.Shutdown();
	pvs.Shutdown();
	// The highest unsigned value marks that no visible set is held.
	playerPVS.h = unsigned(-1);
	playerConnectedAreas.h = unsigned(-1);
	shakeSounds.Clear();

	ResetSlowTimeVars();
}

void kaGameLocal::ResetSlowTimeVars() {
	// Back to full speed, with both groups' clocks at zero.
	msec = usercmd_msec;
	msecPrecise = USERCMD_MSEC_PRECISE;
	slowmoState = 0;
	slowmoMsec = USERCMD_MSEC_PRECISE;

	fast.time = 0;
	fast.previousTime = 0;
	fast.msec = usercmd_msec;
	// RunTimeGroup2 moves the fast clock without touching its precise step, so the value set here
	// is the one that SelectTimeGroup(1) goes on loading.
	fast.msecPrecise = USERCMD_MSEC_PRECISE;
	fast.framenum = 0;

	// the slow group keeps its precise step, both their client times
	slow.time = 0;
	slow.previousTime = 0;
	slow.msec = usercmd_msec;
	slow.framenum = 0;
}

// ---------------------------------------------------------------- start-up and shut-down

void kaGameLocal::Init() {
	ExportGame();
	// Installed before the event and class systems start below, because the game object system
	// reaches the game through it.
	gameCore = &gameCoreLocal;
	// The test matters when Init runs twice in a row: without it the game's own object would be
	// remembered as the earlier one, and Shutdown would put that back.
	if (scriptGame != &scriptGameLocal) {
		scriptGameBefore = scriptGame;
		scriptGame = &scriptGameLocal;
	}
	if (animGame != &AnimServices()) {
		animGameBefore = animGame;
		animGame = &AnimServices();
	}
	// in place of the null object only: a test's own stays in charge
	if (gameEffects == &gameEffectsNull) {
		gameEffects = &EffectsServices();
	}

	Printf("----- Initializing Game -----\n");
	Printf("gamename: %s\n", GAME_NAME);
	// The game goes on at other rates; this is a notice and not an error.
	if (usercmd_hz != 60) {
		Warning("simulation tick is %d Hz, not the standard %d: savegames and demos are not interchangeable with "
				"standard builds, and multiplayer is unavailable",
			usercmd_hz, 60);
	}
	Printf("gamedate: %s\n", gamedate.GetString());

	RegisterGameDecls();
	cmdSystem->AddCommand("serverMapRestart", MapRestart_f, CMD_FL_GAME, "restart the current game");
	cmdSystem->AddCommand("serverNextMap", NextMap_f, CMD_FL_GAME, "change to the next map");
	cmdSystem->AddCommand("listTypeInfo", kaTypeInfoTools::ListTypeInfo_f, CMD_FL_GAME, "list type info");
	cmdSystem->AddCommand("writeGameState", kaTypeInfoTools::WriteGameState_f, CMD_FL_GAME, "write game state");
	cmdSystem->AddCommand("testSaveGame", kaTypeInfoTools::TestSaveGame_f, CMD_FL_GAME | CMD_FL_CHEAT,
		"test a save game for a level");
	AddAnimCommands();
	AddGameCommands();
	AddMonsterCommands();

	// Must come before the smoke particles and the AAS list are made further down, because Clear
	// would drop their pointers without freeing them.
	Clear();
	kaEvent::Init();
	// The class lookups that follow need the class system to be running.
	kaClass::Init();
	// IsPlayer, IsMonster and AsEntity test against these three records. While they are null,
	// before Init and after Shutdown, those methods answer false or null.
	entityType = kaClass::GetClass("kaEntity");
	playerType = &kaPlayer::Type;
	monsterType = &kaAI::Type;
	// classes that maps spawn by name alone: named here so the game links them
	for (const kaTypeInfo *type : {&kaAnimatedEntity::Type, &kaLight::Type, &kaTestModel::Type,
			 &kaCameraView::Type, &kaCameraAnim::Type, &kaAFEntity_Generic::Type, &kaAFEntity_WithAttachedHead::Type,
			 &kaAFAttachment::Type, &kaActor::Type, &kaEntityFx::Type, &kaTeleporter::Type}) {
		// Catches both a class that is not registered, for which the lookup finds nothing, and
		// another class registered under the same name.
		if (kaClass::GetClass(type->classname) != type) {
			Error("entity class '%s' is not registered", type->classname);
		}
	}

	// binds the controls to their defaults once per configuration, at once:
	// ahead of what the configuration left waiting in the buffer (an
	// autoexec.cfg's waits), which would run it after the boot, when the
	// host has bound the gamepad, and unbind the pad and the configuration's
	// later bindings
	if (!g_xp_bind_run_once.GetBool()) {
		cmdSystem->BufferCommandText(CMD_EXEC_INSERT, "exec default.cfg\nseta g_xp_bind_run_once 1\n");
		// Runs the inserted commands now instead of at the next regular turn of the buffer, so the
		// default bindings are in place before Init goes on.
		cmdSystem->ExecuteCommandBuffer();
	}

	InitScripts();
	// Owned by the game and deleted in Shutdown.
	smokeParticles = new kaSmokeParticles;
	InitAAS();

	// Set once scripts, smoke and AAS are in place, so a start-up that an error cuts short stays
	// marked as uninitialized.
	gameState = GAMESTATE_NOMAP;
	Printf("...%d aas types\n", aasList.Num());

	// The engine fills in a pointer of a general function type, so the hook is converted to it and
	// back. It starts from the current value, which therefore survives if the call leaves it
	// alone.
	kaCommon::FunctionPointer debugger = reinterpret_cast<kaCommon::FunctionPointer>(updateDebuggerFnPtr);
	common->GetAdditionalFunction(kaCommon::FT_UpdateDebugger, &debugger, nullptr);
	updateDebuggerFnPtr = reinterpret_cast<updateDebugger_t>(debugger);
}

void kaGameLocal::RegisterGameDecls() {
	// a game started again after an engine reload finds its types in place
	if (declManager->GetDeclTypeFromName("model") == DECL_MAX_TYPES) {
		// DECL_MAX_TYPES is the answer for an unknown name, so the type is registered the first
		// time and left alone after that.
		declManager->RegisterDeclType("model", DECL_MODELDEF, kaDeclAllocator<kaDeclModelDef>);
	}
	if (declManager->GetDeclTypeFromName("export") == DECL_MAX_TYPES) {
		declManager->RegisterDeclType("export", DECL_MODELEXPORT, kaDeclAllocator<kaDecl>);
	}
	declManager->RegisterDeclFolder("def", ".def", DECL_ENTITYDEF);
	declManager->RegisterDeclFolder("fx", ".fx", DECL_FX);
	declManager->RegisterDeclFolder("particles", ".prt", DECL_PARTICLE);
	declManager->RegisterDeclFolder("af", ".af", DECL_AF);
	declManager->RegisterDeclFolder("newpdas", ".pda", DECL_PDA);
	declManager->SetMediaCacheHook(CacheEntityDefMedia);

	cmdSystem->AddCommand("listModelDefs", kaListDecls_f<DECL_MODELDEF>, CMD_FL_SYSTEM | CMD_FL_GAME,
		"lists model defs");
	cmdSystem->AddCommand("printModelDefs", kaPrintDecls_f<DECL_MODELDEF>, CMD_FL_SYSTEM | CMD_FL_GAME,
		"prints a model def", kaCmdSystem::ArgCompletion_Decl<DECL_MODELDEF>);
}

namespace {

void DefFileCompletion(const kaCmdArgs &args, void (*callback)(const char *s)) {
	kaCmdSystem::ArgCompletion_FolderExtension(args, callback, "def/", 1, ".def", nullptr);
}

// One row per command. AddAnimCommands and RemoveAnimCommands walk the same table, so a command
// added here is also removed at shutdown.
struct AnimCommand {
	const char *name;
	cmdFunction_t function;
	int flags;
	const char *description;
	argCompletion_t completion;
};

const int GAME_CHEAT = CMD_FL_GAME | CMD_FL_CHEAT;
const AnimCommand animCommands[] = {
	{"reloadanims", Cmd_ReloadAnims_f, GAME_CHEAT, "reloads animations", nullptr},
	{"listAnims", Cmd_ListAnims_f, CMD_FL_GAME, "lists all animations", nullptr},
	{"exportmodels", Cmd_ExportModels_f, GAME_CHEAT, "exports models", DefFileCompletion},
	{"reexportmodels", Cmd_ReexportModels_f, GAME_CHEAT, "reexports models", DefFileCompletion},
	{"testModel", TestModel_f, GAME_CHEAT, "tests a model", ArgCompletion_TestModel},
	{"testSkin", TestSkin_f, GAME_CHEAT, "tests a skin on an existing testModel",
		kaCmdSystem::ArgCompletion_Decl<DECL_SKIN>},
	{"testShaderParm", TestShaderParm_f, GAME_CHEAT, "sets a shaderParm on an existing testModel", nullptr},
	{"keepTestModel", KeepTestModel_f, GAME_CHEAT, "keeps the last test model in the game", nullptr},
	{"testAnim", TestAnim_f, GAME_CHEAT, "tests an animation", ArgCompletion_TestAnim},
	{"nextAnim", TestModelNextAnim_f, GAME_CHEAT, "shows next animation on test model", nullptr},
	{"prevAnim", TestModelPrevAnim_f, GAME_CHEAT, "shows previous animation on test model", nullptr},
	{"nextFrame", TestModelNextFrame_f, GAME_CHEAT, "shows next animation frame on test model", nullptr},
	{"prevFrame", TestModelPrevFrame_f, GAME_CHEAT, "shows previous animation frame on test model", nullptr},
	{"testBlend", TestBlend_f, GAME_CHEAT, "tests animation blending", nullptr},
	{"testParticleStopTime", TestParticleStopTime_f, GAME_CHEAT, "tests particle stop time on a test model",
		nullptr},
};

}

// The commands of animation and the test model.
void kaGameLocal::AddAnimCommands() {
	for (const AnimCommand &c : animCommands) {
		cmdSystem->AddCommand(c.name, c.function, c.flags, c.description, c.completion);
	}
}

void kaGameLocal::RemoveAnimCommands() {
	for (const AnimCommand &c : animCommands) {
		cmdSystem->RemoveCommand(c.name);
	}
}

void kaGameLocal::InitScripts() {
	// The game's main script is compiled first, and the mods' scripts are then added to the same
	// program.
	program.Startup("script/vorn_main.script");
	// a mod's main script, when the mod has one
	for (const char *var : {"fs_game_base", "fs_game"}) {
		const char *mod = cvarSystem->GetCVarString(var);
		// An empty setting means that no such mod is in use.
		if (!mod[0]) {
			continue;
		}
		const kaStr path = va("script/%s_main.script", mod);
		// With no buffer given the file is not loaded; the length alone is wanted. A missing or
		// empty file is skipped. With fs_game set to mymod the path is script/mymod_main.script.
		if (fileSystem->ReadFile(path.c_str(), nullptr) > 0) {
			program.CompileFile(path.c_str());
			program.FinishCompilation();
		}
	}
}

void kaGameLocal::InitAAS() {
	// looked up without a default: a missing definition must stop the start-up
	const kaDict *dict = FindEntityDefDict("aas_types", false);
	if (!dict) {
		Error(CAUSE_NOT_FOUND, "Unable to find entityDef for 'aas_types'");
	}
	// Takes the keys that begin with "type" one after another, passing the last match to find the
	// next.
	for (const kaKeyValue *kv = dict->MatchPrefix("type"); kv; kv = dict->MatchPrefix("type", kv)) {
		// The two lists are filled in step, so the name at an index belongs to the AAS at that
		// index. Whatever adds to or removes from one has to do the same to the other.
		aasList.Append(kaAAS::Alloc());
		aasNames.Append(kv->GetValue());
	}
}

void kaGameLocal::ClearAAS() {
	// The list holds owning pointers, so the objects are deleted before the list is emptied.
	for (int i = 0; i < aasList.Num(); i++) {
		delete aasList[i];
		aasList[i] = nullptr;
	}
	aasList.Clear();
	aasNames.Clear();
}

void kaGameLocal::Shutdown() {
	Printf("----- Game Shutdown -----\n");
	mpGame.Shutdown();
	// The map goes down first, while the event queues, the class system and the scripts that its
	// entities depend on still exist.
	game->MapShutdown();
	ClearAAS();
	kaForce::ClearForceList();
	// Events are shut down before the class system, which goes further below.
	kaEvent::Shutdown();
	delete[] locationEntities;
	// Set to null after the delete, so that a second Shutdown or the Clear at the end finds
	// nothing left to free.
	locationEntities = nullptr;
	delete smokeParticles;
	smokeParticles = nullptr;
	kaClass::Shutdown();
	// Cleared once the class system is down, so later type questions get a plain no.
	entityType = nullptr;
	playerType = nullptr;
	monsterType = nullptr;
	program.FreeData();
	delete mapFile;
	mapFile = nullptr;
	collisionModelManager->FreeMap();
	// The declaration manager outlives the game's run and must not call back into it while parsing
	// a definition later.
	declManager->SetMediaCacheHook(nullptr);
	// Commands are removed by name, so those added directly in Init must be repeated here. The
	// ones that RegisterGameDecls added are not in this list.
	cmdSystem->RemoveCommand("serverMapRestart");
	cmdSystem->RemoveCommand("serverNextMap");
	for (const char *name : {"listTypeInfo", "writeGameState", "testSaveGame"}) {
		cmdSystem->RemoveCommand(name);
	}
	RemoveAnimCommands();
	RemoveGameCommands();
	RemoveMonsterCommands();
	kaAI::FreeObstacleAvoidanceNodes();
	// the model definitions holding clips are freed later, with the
	// declarations: only the clips none holds go now
	animationLib.FlushUnusedAnims();
	kaModelExport::Shutdown();
	if (scriptGameBefore) {
		scriptGame = scriptGameBefore;
		scriptGameBefore = nullptr;
	}
	if (animGameBefore) {
		animGame = animGameBefore;
		animGameBefore = nullptr;
	}
	// An object that someone else installed in its place is left alone, matching the test in Init.
	if (gameEffects == &EffectsServices()) {
		gameEffects = &gameEffectsNull;
	}
	// Comes last: it resets the pointers, and everything they own has to be deleted by then.
	Clear();
}

// ---------------------------------------------------------------- messages

void kaGameLocal::Printf(const char *fmt, ...) const {
	GAME_FORMAT(text, fmt);
	common->Printf("%s", text);
}

void kaGameLocal::DPrintf(const char *fmt, ...) const {
	// Tested before the formatting, so a message nobody will see costs almost nothing.
	if (!developer.GetBool()) {
		return;
	}
	GAME_FORMAT(text, fmt);
	common->Printf("%s", text);
}

void kaGameLocal::Warning(const char *fmt, ...) const {
	GAME_FORMAT(text, fmt);
	WarningText(text, false);
}

void kaGameLocal::DWarning(const char *fmt, ...) const {
	if (!developer.GetBool()) {
		return;
	}
	GAME_FORMAT(text, fmt);
	WarningText(text, true);
}

void kaGameLocal::WarningText(const char *text, bool developerOnly) const {
	// A running script thread takes the warning whether or not it is a developer one, since it can
	// add the place in the script. DWarning has already checked the developer setting by then.
	if (scriptThreadMessages->ThreadRunning()) {
		scriptThreadMessages->Warning(text);
	} else if (developerOnly) {
		common->DWarning("%s", text);
	} else {
		common->Warning("%s", text);
	}
}

void kaGameLocal::Error(const char *fmt, ...) const {
	GAME_FORMAT(text, fmt);
	// The running thread goes first because it can report its call stack; the raise below covers
	// the case without one.
	if (scriptThreadMessages->ThreadRunning()) {
		scriptThreadMessages->Error(text);
	}
	kaLib::RaiseError(ERR_GAME, "%s", text);
}

void kaGameLocal::Error(errorCause_t cause, const char *fmt, ...) const {
	GAME_FORMAT(text, fmt);
	// The formatted text is raised from inside the callback, so the cause is attached to whatever
	// the other Error overload raises, including an error that goes through a script thread.
	RaiseWithCause(cause, [&] { Error("%s", text); });
}

// ---------------------------------------------------------------- clients and server

bool kaGameLocal::IsPlayer(const kaEntity *ent) const {
	return ent && playerType && ent->IsType(*playerType);
}

kaPlayerMatch &kaGameLocal::PlayerMatch() {
	return mpGame;
}

bool kaGameLocal::IsMonster(const kaEntity *ent) const {
	return ent && monsterType && ent->IsType(*monsterType);
}

kaEntity *kaGameLocal::AsEntity(kaClass *object) const {
	// The cast down to kaEntity is made after the type test has confirmed it. Null, or a call
	// while the type record is not set, gives null.
	return object && entityType && object->IsType(*entityType) ? static_cast<kaEntity *>(object) : nullptr;
}

// Beside the messages rather than the registry: entity pointers reach it from
// wherever they are assigned.
int kaEntitySlots::GetSpawnId(const kaEntity *ent) const {
	// Packs the slot number into the low bits and the slot's spawn count above it, so an entity
	// that later reuses the slot gets a different id. If GENTITYNUM_BITS were 12, slot 5 with
	// count 3 would give 5 + 3 * 4096 = 12293. The work is done unsigned because shifting a signed
	// count could overflow. The entity must not be null.
	const int num = ent->entityNumber;
	return int(unsigned(num) | (unsigned(spawnIds[num]) << GENTITYNUM_BITS));
}

void kaGameLocal::SetLocalClient(int clientNum) {
	localClientNum = clientNum;
}

const kaDict *kaGameLocal::SetUserInfo(int clientNum, const kaDict &info, bool isClient_, bool canModify) {
	// Taken over before the client number is checked, so it changes even when the call then
	// returns null.
	isClient = isClient_;
	if (clientNum < 0 || clientNum >= MAX_CLIENTS) {
		return nullptr;
	}
	kaDict &user = userInfo[clientNum];
	// Stored first; the corrections below are made to the stored copy and not to the caller's.
	user = info;
	bool modified = false;

	if (canModify) {
		// a name that reads as a number would be taken for a client number
		if (kaStr::IsNumeric(user.GetString("ui_name"))) {
			// A name of 42 becomes 42_.
			user.Set("ui_name", va("%s_", user.GetString("ui_name")));
			modified = true;
		}
		// each player's name is unique, ignoring case
		for (int i = 0; i < numClients && i < MAX_CLIENTS; i++) {
			// The client itself and slots without a player are passed over, so names left behind
			// in unused slots do not count.
			if (i == clientNum || !IsPlayer(entities[i])) {
				continue;
			}
			if (!kaStr::Icmp(userInfo[i].GetString("ui_name"), user.GetString("ui_name"))) {
				user.Set("ui_name", va("%s_", user.GetString("ui_name")));
				modified = true;
				// The longer name may now clash with one already passed, so the search starts
				// over. With Ann and Ann_ in the game, a newcomer called Ann becomes Ann_ and then
				// Ann__. The name grows with each clash, so the search comes to an end.
				i = -1;
			}
		}
	}
	if (IsPlayer(entities[clientNum])) {
		// The player is told after the name is settled and may ask for changes of its own, which
		// count as modified too.
		modified |= static_cast<kaPlayer *>(entities[clientNum])->UserInfoChanged(canModify);
		// Entering the match is the server's business; clients do not do it here.
		if (!isClient && isMultiplayer) {
			mpGame.EnterGame(clientNum);
		}
	}

	if (modified && canModify) {
		// The caller gets a pointer to this one member, so the contents last until the next call
		// that modifies a client's information. Null means there is nothing to send back.
		newUserInfo = user;
		return &newUserInfo;
	}
	return nullptr;
}

const kaDict *kaGameLocal::GetUserInfo(int clientNum) {
	if (clientNum < 0 || clientNum >= MAX_CLIENTS || !IsPlayer(entities[clientNum])) {
		return nullptr;
	}
	return &userInfo[clientNum];
}

void kaGameLocal::SetServerInfo(const kaDict &info) {
	serverInfo = info;
	// Must run before the message is written, because it may correct settings in serverInfo that
	// the clients have to receive.
	UpdateServerInfoFlags();
	// A client stores what it was told and does not send it on.
	if (isClient) {
		return;
	}
	kaBitMsg outMsg;
	byte msgBuf[MAX_GAME_MESSAGE_SIZE];
	InitMessage(outMsg, msgBuf, sizeof(msgBuf));
	outMsg.WriteByte(GAME_RELIABLE_MESSAGE_SERVERINFO);
	outMsg.WriteDeltaDict(serverInfo, nullptr);
	gameNetwork->ServerSendReliableMessage(-1, outMsg);
}

void kaGameLocal::UpdateServerInfoFlags() {
	static const struct {
		const char *name;
		int type;
	} types[] = {{"deathmatch", GAME_DM}, {"Tourney", GAME_TOURNEY}, {"Team DM", GAME_TDM}, {"Last Man", GAME_LASTMAN}};
	// The result for an empty or unknown name; the comparison with the names above ignores case.
	gameType = GAME_SP;
	const char *name = serverInfo.GetString("si_gameType");
	for (const auto &t : types) {
		if (!kaStr::Icmp(name, t.name)) {
			gameType = t.type;
			break;
		}
	}
	// This game type needs a warmup and a frag limit of at least 1, so both are forced in the
	// stored information: a limit of 0 becomes 1, while 5 stays.
	if (gameType == GAME_LASTMAN) {
		if (!serverInfo.GetInt("si_warmup")) {
			common->Warning("Last Man Standing - forcing warmup on");
			serverInfo.Set("si_warmup", "1");
		}
		if (serverInfo.GetInt("si_fraglimit") < 1) {
			common->Warning("Last Man Standing - setting fraglimit 1");
			serverInfo.Set("si_fraglimit", "1");
		}
	}
}

const kaDict &kaGameLocal::GetPersistentPlayerInfo(int clientNum) {
	if (clientNum < 0 || clientNum >= MAX_CLIENTS) {
		return emptyDict;
	}
	// Emptied and then rebuilt from the living player, so keys from an earlier save do not linger.
	// For a slot without a player the result is therefore empty, even if something was stored
	// there.
	persistentPlayerInfo[clientNum].Clear();
	kaEntity *ent = entities[clientNum];
	if (IsPlayer(ent)) {
		static_cast<kaPlayer *>(ent)->SavePersistantInfo();
	}
	return persistentPlayerInfo[clientNum];
}

void kaGameLocal::SetPersistentPlayerInfo(int clientNum, const kaDict &playerInfo) {
	if (clientNum >= 0 && clientNum < MAX_CLIENTS) {
		persistentPlayerInfo[clientNum] = playerInfo;
	}
}

// ---------------------------------------------------------------- entity definitions

const kaDeclEntityDef *kaGameLocal::FindEntityDef(const char *name, bool makeDefault) const {
	const kaDecl *decl = nullptr;
	if (isMultiplayer) {
		// In multiplayer the name with _mp added comes first. It is looked up without a default,
		// because a made-up definition would hide the plain one that should be used when no
		// multiplayer variant exists.
		const kaStr mpName = va("%s_mp", name);
		decl = declManager->FindType(DECL_ENTITYDEF, mpName.c_str(), false);
	}
	if (!decl) {
		// makeDefault applies here alone, to the plain name. With false the result can be null.
		decl = declManager->FindType(DECL_ENTITYDEF, name, makeDefault);
	}
	return static_cast<const kaDeclEntityDef *>(decl);
}

const kaDict *kaGameLocal::FindEntityDefDict(const char *name, bool makeDefault) const {
	const kaDeclEntityDef *decl = FindEntityDef(name, makeDefault);
	// Points into the declaration itself and is not a copy.
	return decl ? &decl->dict : nullptr;
}

// ---------------------------------------------------------------- time groups

void kaGameLocal::SelectTimeGroup(int timeGroup) {
	// Loads the chosen group's clock into the game's working fields; any number but 0 means the
	// fast group. It is a one-way copy: changes made to time or msec afterwards are lost at the
	// next switch unless they are also written to the group, as RunTic does for the slow one.
	const timeGroupState_t &group = timeGroup ? fast : slow;
	time = group.time;
	previousTime = group.previousTime;
	msec = group.msec;
	msecPrecise = group.msecPrecise;
	framenum = group.framenum;
	realClientTime = group.realClientTime;
}

int kaGameLocal::GetTimeGroupTime(int timeGroup) {
	// Reads the clock without switching to its group.
	return timeGroup ? fast.time : slow.time;
}
