// The entity base: construction, spawn, destruction, the think cycle and the
// active list, dormancy, names and targets, and the save-game record.
#include "vesk/entities/Entity.h"
#include "vesk/Game_local.h"

#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/services/GameEdit.h"
#include "kalib/LangDict.h"
#include "kalib/services/Common.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/Thread.h"

#include "vesk/gamesys/GameCore.h"

namespace {

// How long an entity cut off from the players waits before it goes dormant.
const int DELAY_DORMANT_TIME = 3000;
const char STRTABLE_ID[] = "#str_";
// The five characters of "#str_" without the terminating zero. FixupLocalizedStrings compares just
// this many, so the two constants must change together.
const int STRTABLE_ID_LENGTH = 5;
const int SND_CHANNEL_ANY = 0;

// Whether the physics is of a kind that pushes others (movers and actors).
bool PhysicsIsPusher(const kaPhysics *phys) {
	for (const char *kind : {"kaPhysics_Parametric", "kaPhysics_Actor"}) {
		// The classes are looked up by name at run time, and a name that finds no class is skipped
		// rather than treated as an error.
		const kaTypeInfo *type = kaClass::GetClass(kind);
		if (type && phys->IsType(*type)) {
			return true;
		}
	}
	return false;
}

}  // namespace

// ---------------------------------------------------------------- clocks

SetTimeState::SetTimeState(int timeGroup) : active(!gameLocal.isMultiplayer) {
	// In multiplayer the guard does nothing. `active` is fixed at construction, so the destructor
	// restores exactly when something was saved, even if the mode changes in between.
	if (active) {
		saved.time = gameLocal.time;
		saved.previousTime = gameLocal.previousTime;
		saved.msec = gameLocal.msec;
		saved.msecPrecise = gameLocal.msecPrecise;
		saved.framenum = gameLocal.framenum;
		saved.realClientTime = gameLocal.realClientTime;
		// The switch comes after all six clock values are stored; the other way round, the
		// destructor would put back the selected group's clock instead of the caller's.
		gameLocal.SelectTimeGroup(timeGroup);
	}
}

// Puts the caller's clock back when the scope ends. Nested guards unwind in reverse order, so each
// returns to the clock that stood when it was made.
SetTimeState::~SetTimeState() {
	if (active) {
		gameLocal.time = saved.time;
		gameLocal.previousTime = saved.previousTime;
		gameLocal.msec = saved.msec;
		gameLocal.msecPrecise = saved.msecPrecise;
		gameLocal.framenum = saved.framenum;
		gameLocal.realClientTime = saved.realClientTime;
	}
}

// ---------------------------------------------------------------- flags

uint16_t entityFlags_s::ToBits() const {
	// An entry's place in this array is its bit number in the save game, so the order must match
	// FromBits, and a new flag belongs at the end. Thirteen of the sixteen bits are taken.
	// Example: hidden (bit 3) and neverDormant (bit 8) alone give 0x0108.
	const bool bits[] = {notarget, noknockback, takedamage, hidden, bindOrientated, solidForTeam,
		forcePhysicsUpdate, selected, neverDormant, isDormant, hasAwakened, networkSync, grabbed};
	uint16_t out = 0;
	for (int i = 0; i < int(sizeof(bits) / sizeof(bits[0])); i++) {
		out |= uint16_t(bits[i] ? 1u << i : 0u);
	}
	return out;
}

// Inverse of ToBits. It assigns all thirteen flags, so a clear bit also clears a flag that was
// set; the constructor relies on this when it passes 0.
void entityFlags_s::FromBits(uint16_t bits) {
	auto bit = [bits](int i) { return (bits >> i & 1) != 0; };
	notarget = bit(0);
	noknockback = bit(1);
	takedamage = bit(2);
	hidden = bit(3);
	bindOrientated = bit(4);
	solidForTeam = bit(5);
	forcePhysicsUpdate = bit(6);
	selected = bit(7);
	neverDormant = bit(8);
	isDormant = bit(9);
	hasAwakened = bit(10);
	networkSync = bit(11);
	grabbed = bit(12);
}

// ---------------------------------------------------------------- lifecycle

kaEntity::kaEntity()
	: entityNumber(ENTITYNUM_NONE),
	  entityDefNumber(-1),
	  snapshotSequence(-1),
	  snapshotBits(0),
	  thinkFlags(0),
	  dormantStart(0),
	  cinematic(false),
	  renderView(nullptr),
	  cameraTarget(nullptr),
	  health(0),
	  timeGroup(0),
	  noGrab(false),
	  xrayEntityHandle(-1),
	  xraySkin(nullptr),
	  modelDefHandle(-1),
	  savedModelDefHandle(-1),
	  physics(nullptr),
	  bindMaster(nullptr),
	  bindJoint(-1),
	  bindBody(-1),
	  teamMaster(nullptr),
	  teamChain(nullptr),
	  numPVSAreas(-1),
	  signals(nullptr),
	  mpGUIState(-1) {
	spawnNode.SetOwner(this);
	activeNode.SetOwner(this);
	snapshotNode.SetOwner(this);
	targets.SetGranularity(16);
	fl.FromBits(0);
	// Holds until Spawn reads the real setting, so DoDormantTests never reports dormancy for an
	// entity that has been constructed but not spawned.
	fl.neverDormant = true;
	memset(&xrayEntity, 0, sizeof(xrayEntity));
	memset(&renderEntity, 0, sizeof(renderEntity));
	memset(&refSound, 0, sizeof(refSound));
	memset(PVSAreas, 0, sizeof(PVSAreas));
}

void kaEntity::Spawn() {
	// Registration precedes every use of entityNumber below: the render entity, the listener id,
	// the default name and the script binding in SetName.
	gameLocal.RegisterEntity(this);

	const char *classname = spawnArgs.GetString("classname");
	if (const kaDeclEntityDef *def = gameLocal.FindEntityDef(classname, false)) {
		entityDefNumber = def->Index();
	}

	// Must run before the spawn args are parsed below, or GUI parameters and other texts would be
	// taken as raw "#str_" keys.
	FixupLocalizedStrings();

	gameEdit->ParseSpawnArgsToRenderEntity(&spawnArgs, &renderEntity);
	renderEntity.entityNum = entityNumber;

	noGrab = spawnArgs.GetBool("noGrab", "0");

	renderEntity.xrayMode = 1;
	xraySkin = nullptr;
	const char *xray = nullptr;
	if (spawnArgs.GetString("skin_xray", "", &xray)) {
		xraySkin = declManager->FindSkin(xray);
	}

	// Copied by value, so later changes to renderEntity during the spawn cannot alter the
	// placement given to SetOrigin and SetAxis.
	const kaVec3 origin = renderEntity.origin;
	const kaMat3 axis = renderEntity.axis;

	// Backdates the dormancy clock so that an entity cut off from the players from the start waits
	// five tics instead of the full delay. With time 0 and msec 16 this gives 80 - 3000 = -2920,
	// and DoDormantTests reaches its 3000 at time 80.
	dormantStart = gameLocal.time + 5 * gameLocal.msec - DELAY_DORMANT_TIME;

	gameEdit->ParseSpawnArgsToRefSound(&spawnArgs, &refSound);
	cameraTarget = nullptr;
	// The offset of one keeps id 0 from being used by an entity: entity 0 listens as 1.
	refSound.listenerId = entityNumber + 1;

	const char *camTarget = spawnArgs.GetString("cameraTarget", "");
	if (camTarget[0]) {
		// Posted rather than resolved here, because the named entity may not have spawned yet.
		PostEventMS(&EV_UpdateCameraTarget, 0);
	}

	for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
		UpdateGuiParms(renderEntity.guis[i], &spawnArgs);
	}

	fl.solidForTeam = spawnArgs.GetBool("solidForTeam", "0");
	fl.neverDormant = spawnArgs.GetBool("neverDormant", "0");
	fl.hidden = spawnArgs.GetBool("hide", "0");
	if (fl.hidden) {
		PostEventMS(&EV_Hide, 0);
	}
	cinematic = spawnArgs.GetBool("cinematic", "0");
	// Without the key the flag stays as it is, so a value set before Spawn, such as in a derived
	// constructor, is not overwritten with false.
	if (spawnArgs.FindKey("networkSync")) {
		fl.networkSync = spawnArgs.GetBool("networkSync", "0");
	}

	// The entity number keeps default names apart: a kaCameraAnim of classname "cam" with number
	// 57 becomes "kaCameraAnim_cam_57".
	const kaStr defaultName = kaStr::Format("%s_%s_%d", GetClassname(), classname, entityNumber);
	SetName(spawnArgs.GetString("name", defaultName.c_str()));

	if (spawnArgs.MatchPrefix("target") || spawnArgs.MatchPrefix("guiTarget")) {
		// While the map starts up, targets may still be waiting to spawn, so the search is posted
		// as an event. Once the map is running, it can be done at once.
		if (gameLocal.GameState() == GAMESTATE_STARTUP_MAP) {
			PostEventMS(&EV_FindTargets, 0);
		} else {
			FindTargets();
		}
	}

	health = spawnArgs.GetInt("health", "0");

	InitDefaultPhysics(origin, axis);
	SetOrigin(origin);
	SetAxis(axis);

	const char *model = spawnArgs.GetString("model", "");
	if (model[0]) {
		SetModel(model);
	}

	if (spawnArgs.FindKey("bind")) {
		PostEventMS(&EV_SpawnBind, 0);
	}

	if (refSound.shader && !refSound.waitfortrigger) {
		StartSoundShader(refSound.shader, SND_CHANNEL_ANY, 0, false, nullptr);
	}

	const char *scriptObjectName = nullptr;
	// The virtual check lets a derived class put off its script object, for instance until its own
	// spawn has prepared what the script needs. Such a class has to call ConstructScriptObject
	// itself.
	if (ShouldConstructScriptObjectAtSpawn() && spawnArgs.GetString("scriptobject", nullptr, &scriptObjectName)) {
		if (!scriptObject.SetType(scriptObjectName)) {
			gameLocal.Error("Script object '%s' not found on entity '%s'.", scriptObjectName, name.c_str());
		}
		ConstructScriptObject();
	}

	DetermineTimeGroup(spawnArgs.GetBool("slowmo", "1"));
}

kaEntity::~kaEntity() {
	// Only the server side announces the removal, and only for synchronized entities outside the
	// client slots that hold a real number. ENTITYNUM_NONE means no slot was ever taken.
	if (gameLocal.GameState() != GAMESTATE_SHUTDOWN && !gameLocal.isClient && fl.networkSync &&
		entityNumber >= MAX_CLIENTS && entityNumber < ENTITYNUM_NONE) {
		SendDeleteMessage();
	}

	// The script destructor runs first, while the entity still has its name, binds, physics
	// pointer and registration.
	DeconstructScriptObject();
	scriptObject.Free();

	if (thinkFlags) {
		BecomeInactive(thinkFlags);
	}
	// BecomeInactive only clears flags and counts the entity for a later sweep; the node stays in
	// the list. It must be unlinked here, or the active list would point at freed memory.
	activeNode.Remove();

	// Has to come before the signal list is deleted below, or no handler could be found for it.
	Signal(SIG_REMOVED);

	// Members of derived classes are already destroyed when this base destructor runs, including
	// any physics object held there. It is let go before the binds and the team are taken apart,
	// so those steps do not work on a dead object.
	SetPhysics(nullptr);

	RemoveBinds();
	Unbind();
	QuitTeam();

	gameLocal.RemoveEntityFromHash(name.c_str(), this);

	delete renderView;
	renderView = nullptr;
	delete signals;
	signals = nullptr;

	FreeModelDef();
	FreeSoundEmitter(false);
	if (xrayEntityHandle != -1 && gameRenderWorld) {
		gameRenderWorld->FreeEntityDef(xrayEntityHandle);
		xrayEntityHandle = -1;
	}

	gameLocal.UnregisterEntity(this);
	// the default physics, destroyed after this, must not hand itself back
	physics = nullptr;
}

void kaEntity::UpdateChangeableSpawnArgs(const kaDict *source) {
	if (!source) {
		source = &spawnArgs;
	}
	// Cleared first, so a source without the key leaves the entity with no camera target rather
	// than the old one.
	cameraTarget = nullptr;
	const char *target = source->GetString("cameraTarget", "");
	if (target[0]) {
		PostEventMS(&EV_UpdateCameraTarget, 0);
	}
	for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
		UpdateGuiParms(renderEntity.guis[i], source);
	}
}

// Returns the constructor's thread, or null when the script type has no constructor. The thread is
// started with a delay, so the caller cannot yet count on values the constructor sets.
kaThread *kaEntity::ConstructScriptObject() {
	scriptObject.ClearObject();
	kaThread *thread = nullptr;
	if (const function_t *constructor = scriptObject.GetConstructor()) {
		thread = new kaThread();
		thread->SetThreadName(name.c_str());
		thread->CallFunction(this, constructor, true);
		thread->DelayedStart(0);
	}
	// The constructor has not run yet, so this clears nothing it wrote; the object is zeroed when
	// the thread begins.
	scriptObject.ClearObject();
	return thread;
}

void kaEntity::DeconstructScriptObject() {
	// At shutdown the script destructor is skipped altogether, so scripts cannot rely on it for
	// work that must happen when the game ends.
	if (gameLocal.GameState() == GAMESTATE_SHUTDOWN) {
		return;
	}
	const function_t *destructor = scriptObject.GetDestructor();
	if (!destructor) {
		return;
	}
	kaThread *thread = new kaThread();
	// Keeps the thread from deleting itself when it finishes, which leaves the delete below as the
	// only one. Unlike the constructor's thread, this one is executed at once, because the entity
	// is about to go away.
	thread->ManualDelete();
	thread->SetThreadName(name.c_str());
	thread->CallFunction(this, destructor, true);
	thread->Execute();
	delete thread;
}

// Physics runs before presentation, so what is shown is this tic's position and not the last
// one's.
void kaEntity::Think() {
	RunPhysics();
	Present();
}

// ---------------------------------------------------------------- activity

void kaEntity::BecomeActive(int flags) {
	if (flags & TH_PHYSICS) {
		// Physics of a bound team is driven through its master, so a member wakes the master too.
		// An entity without another master that newly starts physics as a pusher asks for the
		// pushers to be sorted again.
		if (teamMaster && teamMaster != this) {
			teamMaster->BecomeActive(TH_PHYSICS);
		} else if (!(thinkFlags & TH_PHYSICS) && physics && PhysicsIsPusher(physics)) {
			gameLocal.sortPushers = true;
		}
	}
	const int oldFlags = thinkFlags;
	// The flags add up: several reasons to think can be held at once, and the entity stays active
	// until the last is cleared. Passing 0 to an idle entity changes nothing.
	thinkFlags |= flags;
	if (!thinkFlags) {
		return;
	}
	if (!IsActive()) {
		activeNode.AddToEnd(gameLocal.activeEntities);
	} else if (!oldFlags) {
		// it was marked to leave the list earlier in this tic
		gameLocal.numEntitiesToDeactivate--;
	}
}

// Clears the given think flags. The entity stays in the active list and is only counted in
// numEntitiesToDeactivate, so a list being walked is not changed under the walker. BecomeActive
// takes the count back if the entity wakes before it is removed.
void kaEntity::BecomeInactive(int flags) {
	if ((flags & TH_PHYSICS) && teamMaster == this) {
		for (const kaEntity *ent = teamChain; ent; ent = ent->teamChain) {
			// A master keeps its physics flag while any member still runs physics or hangs on one
			// of its joints, since those members depend on the master's movement. Other flags in
			// the call are still cleared.
			if ((ent->thinkFlags & TH_PHYSICS) || (ent->bindMaster == this && ent->bindJoint != -1)) {
				flags &= ~TH_PHYSICS;
				break;
			}
		}
	}
	if (thinkFlags) {
		thinkFlags &= ~flags;
		if (!thinkFlags && IsActive()) {
			gameLocal.numEntitiesToDeactivate++;
		}
	}
	// When a member stops, a master already at rest may stop as well. That call makes the team
	// check above again, so another moving member still keeps the master running.
	if ((flags & TH_PHYSICS) && teamMaster && teamMaster != this && teamMaster->IsAtRest()) {
		teamMaster->BecomeInactive(TH_PHYSICS);
	}
}

void kaEntity::DetermineTimeGroup(bool slowmo) {
	// Group 1 is only for single-player entities with "slowmo" set to 0; all others get group 0.
	timeGroup = !slowmo && !gameLocal.isMultiplayer ? 1 : 0;
}

// ---------------------------------------------------------------- dormancy

bool kaEntity::DoDormantTests() {
	if (fl.neverDormant) {
		return false;
	}
	// dormantStart marks when the entity was cut off, with 0 meaning it is not cut off. Cut off at
	// 10000, it is reported dormant from 13000 on; being connected and awake again resets the
	// mark, so the next wait is a full one.
	if (!InPlayerConnectedArea()) {
		if (dormantStart == 0) {
			dormantStart = gameLocal.time;
		}
		return gameLocal.time - dormantStart >= DELAY_DORMANT_TIME;
	}
	// A connected entity that has never been awake stays dormant until a player could see it.
	// After that first time visibility no longer matters, only the area connection.
	if (!fl.hasAwakened && !InPlayerPVS()) {
		return true;
	}
	dormantStart = 0;
	fl.hasAwakened = true;
	return false;
}

// Calls DormantBegin and DormantEnd only on a change of state, not on every tic. The flag is
// already updated when either hook runs.
bool kaEntity::CheckDormant() {
	const bool dormant = DoDormantTests();
	if (dormant && !fl.isDormant) {
		fl.isDormant = true;
		DormantBegin();
	} else if (!dormant && fl.isDormant) {
		fl.isDormant = false;
		DormantEnd();
	}
	return dormant;
}

// ---------------------------------------------------------------- names and targets

void kaEntity::SetName(const char *newname) {
	// The old name is taken out of both the hash and the script program before it is overwritten;
	// afterwards the string needed to find those entries would be lost.
	if (name.Length()) {
		gameLocal.RemoveEntityFromHash(name.c_str(), this);
		gameLocal.program.SetEntity(name.c_str(), -1);
	}
	name = newname;
	// An empty name is allowed and leaves the entity unregistered, so neither lookups by name nor
	// scripts can find it.
	if (!name.Length()) {
		return;
	}
	if (name == "NULL" || name == "null_entity") {
		gameLocal.Error("Cannot name entity '%s'.  '%s' is reserved for script.", name.c_str(), name.c_str());
	}
	gameLocal.AddEntityToHash(name.c_str(), this);
	gameLocal.program.SetEntity(name.c_str(), entityNumber);
}

const char *kaEntity::GetEntityDefName() const {
	if (entityDefNumber < 0) {
		return "*unknown*";
	}
	return declManager->DeclByIndex(DECL_ENTITYDEF, entityDefNumber, false)->GetName();
}

void kaEntity::FixupLocalizedStrings() {
	const kaLangDict *strings = common->GetLanguageDict();
	for (int i = 0; i < spawnArgs.GetNumKeyVals(); i++) {
		const kaKeyValue *kv = spawnArgs.GetKeyVal(i);
		if (kv->GetValue().Cmpn(STRTABLE_ID, STRTABLE_ID_LENGTH) == 0) {
			// Both strings are copied because kv points into spawnArgs, which Set changes. Without
			// a language dictionary the value is written back as it was.
			const kaStr key = kv->GetKey();
			const kaStr text = strings ? kaStr(strings->GetString(kv->GetValue().c_str())) : kv->GetValue();
			spawnArgs.Set(key.c_str(), text.c_str());
		}
	}
}

void kaEntity::FindTargets() {
	gameLocal.GetTargets(spawnArgs, targets, "target");
	for (int i = 0; i < targets.Num(); i++) {
		if (targets[i].GetEntity() == this) {
			gameLocal.Error("Entity '%s' is targeting itself", name.c_str());
		}
	}
}

void kaEntity::RemoveNullTargets() {
	// Goes backwards because a removal moves later entries down. If entries 2 and 3 were both
	// null, a forward walk would remove 2, find the old 3 in its place and step past it.
	for (int i = targets.Num() - 1; i >= 0; i--) {
		if (!targets[i].GetEntity()) {
			targets.RemoveIndex(i);
		}
	}
}

// ---------------------------------------------------------------- save games

void kaEntity::Save(kaSaveGame *savefile) const {
	// The record has no field names, so Restore must read the same types in the same order. A
	// field added here needs its read at the same place there.
	savefile->WriteInt(entityNumber);
	savefile->WriteInt(entityDefNumber);
	savefile->WriteInt(snapshotSequence);
	savefile->WriteInt(snapshotBits);
	savefile->WriteDict(&spawnArgs);
	savefile->WriteString(name.c_str());
	scriptObject.Save(savefile);
	savefile->WriteInt(thinkFlags);
	savefile->WriteInt(dormantStart);
	savefile->WriteBool(cinematic);
	savefile->WriteObject(cameraTarget);
	savefile->WriteInt(health);

	savefile->WriteInt(targets.Num());
	for (int i = 0; i < targets.Num(); i++) {
		savefile->WriteInt(targets[i].GetSpawnId());
	}

	const uint16_t flags = fl.ToBits();
	// The low byte goes first: flags 0x0108 are written as 0x08, then 0x01, and Restore joins them
	// as 0x08 | 0x01 << 8.
	savefile->WriteByte(byte(flags & 0xff));
	savefile->WriteByte(byte(flags >> 8));

	savefile->WriteInt(timeGroup);
	savefile->WriteBool(noGrab);
	savefile->WriteRenderEntity(xrayEntity);
	savefile->WriteInt(xrayEntityHandle);
	savefile->WriteSkin(xraySkin);
	savefile->WriteRenderEntity(renderEntity);
	savefile->WriteInt(modelDefHandle);
	SaveRefSound(savefile);

	savefile->WriteObject(bindMaster);
	savefile->WriteJoint(bindJoint);
	savefile->WriteInt(bindBody);
	savefile->WriteObject(teamMaster);
	savefile->WriteObject(teamChain);
	savefile->WriteStaticObject(defaultPhysicsObj);

	savefile->WriteInt(numPVSAreas);
	// All slots are written whatever numPVSAreas says, so this part of the record has a fixed
	// length and Restore can read it without trusting the count.
	for (int i = 0; i < MAX_PVS_AREAS; i++) {
		savefile->WriteInt(PVSAreas[i]);
	}

	savefile->WriteBool(signals != nullptr);
	if (signals) {
		for (int i = 0; i < NUM_SIGNALS; i++) {
			savefile->WriteInt(signals->signal[i].Num());
			for (int j = 0; j < signals->signal[i].Num(); j++) {
				savefile->WriteInt(signals->signal[i][j].threadnum);
				// Function pointers do not hold from one run to the next, so handlers are stored
				// by name and looked up again in Restore.
				savefile->WriteString(signals->signal[i][j].function->Name());
			}
		}
	}
	savefile->WriteInt(mpGUIState);
}

void kaEntity::Restore(kaRestoreGame *savefile) {
	// the number indexes the entity table and the name lookup: one outside
	// the table is refused before either takes it (ENTITYNUM_NONE is an
	// entity that holds no slot)
	int number = 0;
	savefile->ReadInt(number);
	if (number < 0 || number >= MAX_GENTITIES) {
		savefile->Error("an entity of class '%s' says it is number %d, outside the table", GetClassname(), number);
	}
	entityNumber = number;
	savefile->ReadInt(entityDefNumber);
	savefile->ReadInt(snapshotSequence);
	savefile->ReadInt(snapshotBits);
	savefile->ReadDict(&spawnArgs);
	kaStr savedName;
	savefile->ReadString(savedName);
	// SetName enters the entity in the name hash and the script program under entityNumber, so the
	// number must have been read and checked before this.
	SetName(savedName.c_str());
	scriptObject.Restore(savefile);
	// Assigned directly and not through BecomeActive, so reading the flags does not itself link
	// the entity into the active list.
	savefile->ReadInt(thinkFlags);
	savefile->ReadInt(dormantStart);
	savefile->ReadBool(cinematic);
	kaClass *object = nullptr;
	savefile->ReadObject(object);
	cameraTarget = RestoredEntity(savefile, object);
	savefile->ReadInt(health);

	int num = 0;
	savefile->ReadInt(num);
	// each target is an int in the file
	if (num < 0 || num > savefile->BytesLeft() / 4) {
		savefile->Error("entity '%s' has %d targets in the save game", name.c_str(), num);
	}
	targets.Clear();
	targets.SetNum(num);
	for (int i = 0; i < num; i++) {
		int spawnId = 0;
		savefile->ReadInt(spawnId);
		targets[i] = kaEntityPtr<kaEntity>();
		targets[i].SetSpawnId(spawnId);
	}

	byte low = 0, high = 0;
	savefile->ReadByte(low);
	savefile->ReadByte(high);
	fl.FromBits(uint16_t(low | high << 8));

	savefile->ReadInt(timeGroup);
	savefile->ReadBool(noGrab);
	savefile->ReadRenderEntity(xrayEntity);
	savefile->ReadInt(xrayEntityHandle);
	// The stored handle belongs to the old render world and only tells whether there was one.
	// Anything but -1 leads to a new definition, which needs xrayEntity to be read already.
	if (xrayEntityHandle != -1) {
		xrayEntityHandle = gameRenderWorld ? gameRenderWorld->AddEntityDef(&xrayEntity) : -1;
	}
	savefile->ReadSkin(xraySkin);
	savefile->ReadRenderEntity(renderEntity);
	savefile->ReadInt(modelDefHandle);
	RestoreRefSound(savefile);

	savefile->ReadObject(object);
	bindMaster = RestoredEntity(savefile, object);
	savefile->ReadJoint(bindJoint);
	savefile->ReadInt(bindBody);
	savefile->ReadObject(object);
	teamMaster = RestoredEntity(savefile, object);
	savefile->ReadObject(object);
	teamChain = RestoredEntity(savefile, object);
	savefile->ReadStaticObject(defaultPhysicsObj);
	// Points the entity at its default physics. A class that runs on another physics object has to
	// select it again in its own Restore.
	RestorePhysics(&defaultPhysicsObj);

	savefile->ReadInt(numPVSAreas);
	for (int i = 0; i < MAX_PVS_AREAS; i++) {
		savefile->ReadInt(PVSAreas[i]);
	}
	// A count larger than the array would make users of PVSAreas read past its end; -1 is the
	// value a newly constructed entity has.
	if (numPVSAreas > MAX_PVS_AREAS) {
		numPVSAreas = -1;
	}

	bool readsignals = false;
	savefile->ReadBool(readsignals);
	if (readsignals) {
		signals = new signalList_t;
		for (int i = 0; i < NUM_SIGNALS; i++) {
			savefile->ReadInt(num);
			if (num < 0 || num > MAX_SIGNAL_THREADS) {
				savefile->Error("entity '%s' has %d handlers of signal %d in the save game", name.c_str(), num, i);
			}
			for (int j = 0; j < num; j++) {
				signal_t sig;
				savefile->ReadInt(sig.threadnum);
				kaStr funcname;
				savefile->ReadString(funcname);
				sig.function = gameLocal.program.FindFunction(funcname.c_str());
				if (!sig.function) {
					savefile->Error("Function '%s' not found", funcname.c_str());
				}
				signals->signal[i].Append(sig);
			}
		}
	}
	savefile->ReadInt(mpGUIState);

	// Keeps the handle number from the file before it is replaced by a new one, so the two can
	// still be matched.
	savedModelDefHandle = modelDefHandle;
	if (modelDefHandle != -1) {
		modelDefHandle = gameRenderWorld ? gameRenderWorld->AddEntityDef(&renderEntity) : -1;
	}
}

// Turns an object read from the save into an entity pointer. Null is valid and stays null, for
// example for an entity with no bind master; an object that is not an entity is a save-game error.
kaEntity *kaEntity::RestoredEntity(kaRestoreGame *savefile, kaClass *object) {
	if (!object) {
		return nullptr;
	}
	kaEntity *ent = gameLocal.AsEntity(object);
	if (!ent) {
		savefile->Error("entity '%s' refers to an object of class '%s' as an entity", name.c_str(),
			object->GetClassname());
	}
	return ent;
}

void kaEntity::SaveRefSound(kaSaveGame *savefile) const {
	// The emitter is a pointer, so its index is stored in its place; RestoreRefSound gets the
	// emitter back through ReadEmitter.
	savefile->WriteInt(gameCore->GetSoundEmitterIndex(refSound.referenceSound));
	savefile->WriteVec3(refSound.origin);
	savefile->WriteInt(refSound.listenerId);
	savefile->WriteSoundShader(refSound.shader);
	savefile->WriteFloat(refSound.diversity);
	savefile->WriteBool(refSound.waitfortrigger);
	savefile->WriteFloat(refSound.parms.minDistance);
	savefile->WriteFloat(refSound.parms.maxDistance);
	savefile->WriteFloat(refSound.parms.volume);
	savefile->WriteFloat(refSound.parms.shakes);
	savefile->WriteInt(refSound.parms.shaderFlags);
	savefile->WriteInt(refSound.parms.soundClass);
}

// Reads in exactly the order SaveRefSound writes; the two must be changed together.
void kaEntity::RestoreRefSound(kaRestoreGame *savefile) {
	refSound.referenceSound = savefile->ReadEmitter();
	savefile->ReadVec3(refSound.origin);
	savefile->ReadInt(refSound.listenerId);
	savefile->ReadSoundShader(refSound.shader);
	savefile->ReadFloat(refSound.diversity);
	savefile->ReadBool(refSound.waitfortrigger);
	savefile->ReadFloat(refSound.parms.minDistance);
	savefile->ReadFloat(refSound.parms.maxDistance);
	savefile->ReadFloat(refSound.parms.volume);
	savefile->ReadFloat(refSound.parms.shakes);
	savefile->ReadInt(refSound.parms.shaderFlags);
	savefile->ReadInt(refSound.parms.soundClass);
}
