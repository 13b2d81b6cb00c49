// The player: construction, spawn, initialisation of a life, the script
// links, the clip model, placing at a spawn point and a map's restart, and
// what the game asks of it: Escape, the slow motion's end, telefrags in a
// teleport and the items it holds.
#include "vesk/player/Player.h"

#include <cstring>

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclPDA.h"
#include "kalib/LangDict.h"
#include "kalib/geometry/TraceModel.h"
#include "kalib/services/Common.h"
#include "vesk/Game_local.h"
#include "vesk/af/AFEntity.h"
#include "vesk/SysCvar.h"
#include "vesk/entities/Camera.h"
#include "vesk/entities/Fx.h"
#include "framework/services/UserInterface.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/PhysicsCVars.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Weapon.h"

// Carries a player from construction to placement in the world and through each new life. Spawn
// runs once per entity and builds what outlasts a life, such as physics, GUIs and script links.
// SpawnToPoint then starts a life by calling Init for the reset and placing the body, and Restart
// comes back through the same path. Health, weapon and inventory cross maps through the game's
// persistent dictionary, which Init copies into spawnArgs, so spawnArgs is both definition and
// carried state. The order matters throughout: Init wipes most per-life fields, so whatever must
// survive it is set afterwards.
KA_GAME_CLASS_DEFINE(kaPlayer, kaActor)
	KA_GAME_EVENT(EV_Player_GetButtons, kaPlayer::Event_GetButtons)
	KA_GAME_EVENT(EV_Player_GetMove, kaPlayer::Event_GetMove)
	KA_GAME_EVENT(EV_Player_GetViewAngles, kaPlayer::Event_GetViewAngles)
	KA_GAME_EVENT(EV_Player_StopFxFov, kaPlayer::Event_StopFxFov)
	KA_GAME_EVENT(EV_Player_EnableWeapon, kaPlayer::Event_EnableWeapon)
	KA_GAME_EVENT(EV_Player_DisableWeapon, kaPlayer::Event_DisableWeapon)
	KA_GAME_EVENT(EV_Player_GetCurrentWeapon, kaPlayer::Event_GetCurrentWeapon)
	KA_GAME_EVENT(EV_Player_GetPreviousWeapon, kaPlayer::Event_GetPreviousWeapon)
	KA_GAME_EVENT(EV_Player_SelectWeapon, kaPlayer::Event_SelectWeapon)
	KA_GAME_EVENT(EV_Player_GetWeaponEntity, kaPlayer::Event_GetWeaponEntity)
	KA_GAME_EVENT(EV_Player_OpenPDA, kaPlayer::Event_OpenPDA)
	KA_GAME_EVENT(EV_Player_InPDA, kaPlayer::Event_InPDA)
	KA_GAME_EVENT(EV_Player_ExitTeleporter, kaPlayer::Event_ExitTeleporter)
	KA_GAME_EVENT(EV_Player_StopAudioLog, kaPlayer::Event_StopAudioLog)
	KA_GAME_EVENT(EV_Player_HideTip, kaPlayer::Event_HideTip)
	KA_GAME_EVENT(EV_Player_LevelTrigger, kaPlayer::Event_LevelTrigger)
	KA_GAME_EVENT(EV_Gibbed, kaPlayer::Event_Gibbed)
	KA_GAME_EVENT(EV_Player_GiveInventoryItem, kaPlayer::Event_GiveInventoryItem)
	KA_GAME_EVENT(EV_Player_RemoveInventoryItem, kaPlayer::Event_RemoveInventoryItem)
	KA_GAME_EVENT(EV_Player_GetIdealWeapon, kaPlayer::Event_GetIdealWeapon)
	KA_GAME_EVENT(EV_Player_WeaponAvailable, kaPlayer::Event_WeaponAvailable)
	KA_GAME_EVENT(EV_Player_SetPowerupTime, kaPlayer::Event_SetPowerupTime)
	KA_GAME_EVENT(EV_Player_IsPowerupActive, kaPlayer::Event_IsPowerupActive)
	KA_GAME_EVENT(EV_Player_StartWarp, kaPlayer::Event_StartWarp)
	KA_GAME_EVENT(EV_Player_StopEmberfall, kaPlayer::Event_StopEmberfall)
	KA_GAME_EVENT(EV_Player_ToggleBloom, kaPlayer::Event_ToggleBloom)
	KA_GAME_EVENT(EV_Player_SetBloomParms, kaPlayer::Event_SetBloomParms)
KA_GAME_CLASS_END

namespace {

// What a living player collides with, and a dead or spectating one.
const int MASK_PLAYER_SOLID = CONTENTS_SOLID | CONTENTS_PLAYERCLIP | CONTENTS_BODY;
// a parameter of the body's materials that a fresh life starts at 0
const int SHADERPARM_SKIN_START = 6;

}  // namespace

// Walks the matching keys by handing the previous match back to MatchPrefix until it returns null.
// The key is used unchanged as the variable's name, so a key "pm_stamina" with value "50" sets
// pm_stamina to 50. The values land in console variables, not in this player, so other code
// reading those variables sees them too.
void kaPlayer::SetMovementCvars() const {
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix("pm_"); kv; kv = spawnArgs.MatchPrefix("pm_", kv)) {
		cvarSystem->SetCVarString(kv->GetKey().c_str(), kv->GetValue().c_str());
	}
}

// Gives the fields a defined value before Spawn runs. Weapon slots, powerup numbers and client
// numbers use -1 for none because 0 is a valid value for them, and the first-person origin tics
// start at -1000, before any real tic.
kaPlayer::kaPlayer()
	: usercmd(), heldButtonMask(0), prevButtons(0), prevCmdFlags(0), noclip(false), godMode(false),
	  spawnAnglesApplied(false), spawnAngles(ang_zero), viewAngles(ang_zero), commandAngles(ang_zero),
	  harvestLocked(false), currentWeapon(-1), idealWeapon(-1), previousWeapon(-1), weaponChangeTime(0),
	  weaponsEnabled(true),
	  drawViewWeapon(true), weaponHidden(false), weaponLost(false), mornakSlot(-1), pdaSlot(-1), fistsSlot(-1),
	  cindralSlot(-1), cindralActiveSlot1(-1), cindralActiveSlot2(-1), cindralActiveSlot3(-1),
	  hud(nullptr), crosshairGui(nullptr), tipShown(false), objectiveShown(false), shownHudPowerup(-1),
	  clientLagging(false), pdaOpen(false), scoreboardShown(false), forceScoreboard(false), stamina(0.0f), lastDamageTime(0),
	  healthRechargeOn(false), healthRechargeTime(0), healthRechargeInterval(500), dynamicProtection(1.0f),
	  nextHealthTakeTime(0), healthTakePending(false), healthPool(0.0f),
	  nextHealthPulseTime(0), healthPulsePending(false), hudPowerupNum(-1), hudPowerupLength(0), playerSkin(nullptr), powerupSkin(nullptr), heartRate(70), airCounter(0), hitFeedbackTime(0), hitSoundTime(0), savingThrowTime(0),
	  hitToggle(false), armorSoundTime(0), lastDamageDefIndex(-1), lastDamageDirection(vec3_origin),
	  lastDamageLocation(0), killedByTelefrag(false), deathSkinActive(false), deathContentsClearTime(0), gibOnDeath(false), gibsSpawned(false),
	  gibDirection(vec3_origin), projectilesFired(0), projectileHits(0), telefragClient(-1),
	  useInitialSpawns(false), respawnAllowedTime(0), respawnForcedTime(0),
	  respawnRequested(false), respawning(false), spectating(false), spectator(0), hipJointHandle(NO_JOINT),
	  chestJointHandle(NO_JOINT), headJointHandle(NO_JOINT), bobFootSide(0), bobPhase(0),
	  runFraction(0.0f), bobAmount(0.0f), horizontalSpeed(0.0f), lastStepUpTime(0), stepUpOffset(0.0f),
	  targetLegsYaw(0.0f), currentLegsYaw(0.0f), previousViewYaw(0.0f), legsFacingForward(true),
	  bobAngles(ang_zero), bobOffset(vec3_origin), landingDip(0), landingTime(0), firstPersonOrigin(vec3_origin),
	  previousFirstPersonOrigin(vec3_origin), firstPersonOriginTic(-1000), previousFirstPersonOriginTic(-1000),
	  fxFovActive(false), influenceFov(0.0f), influenceLevel(0), privateCamera(nullptr), mountedObject(nullptr),
	  accelLogCount(0) {
	firstPersonAxis.Identity();
	// The view keeps a pointer back to its player, so this has to happen before anything uses
	// playerView.
	playerView.SetPlayerEntity(this);
	for (kaAngles &a : viewAngleLog) {
		a.Zero();
	}
	memset(accelLog, 0, sizeof(accelLog));
	fl.networkSync = true;
}

// The weapon is an entity of its own but belongs to the player, so it is deleted here. The entity
// pointer yields null when the weapon has already gone, and is then cleared so that nothing later
// in the teardown reaches a deleted weapon.
kaPlayer::~kaPlayer() {
	if (kaWeapon *held = weapon.GetEntity()) {
		delete held;
	}
	weapon = nullptr;
	// the entity's physics must not outlive its object here; the actor
	// frees the script thread and the channel states' threads
	SetPhysics(nullptr);
}

// Sets up the entity in dependency order: physics before placing, script links before Init writes
// the AI_ conditions, and the map's and skill's adjustments last because Init would reset them. A
// single player is placed in play at once; a multiplayer one starts as a hidden spectator.
void kaPlayer::Spawn() {
	// Valid numbers run from 0 to 31. The entity number doubles as the client number, for instance
	// as the index into userInfo and persistentPlayerInfo, so a higher one cannot be a player.
	if (entityNumber >= MAX_PLAYER_CLIENTS) {
		gameLocal.Error("entityNum > MAX_CLIENTS for player.  Player may only be spawned with a client.");
	}
	cinematic = true;
	// Has to be decided before SetClipModel, which picks the spectator's cube or the standing body
	// from this flag.
	if (gameLocal.isMultiplayer) {
		spectating = true;
	}

	// the body
	playerPhysics.SetSelf(this);
	SetClipModel();
	playerPhysics.SetMass(spawnArgs.GetFloat("mass", "100"));
	playerPhysics.SetContents(CONTENTS_BODY);
	playerPhysics.SetClipMask(MASK_PLAYER_SOLID);
	SetPhysics(&playerPhysics);
	InitAASLocation();

	// the skin the spawn took from the "skin" key is the body's own
	playerSkin = renderEntity.skin;

	// the HUD, the crosshair and the PDA screen
	LoadHudGuis();

	// the armour's hit sound is loaded now, not at the first hit
	hitFeedbackTime = 0;
	declManager->FindSound("player_sounds_hitArmor");

	// the actor's spawn took the script object
	LinkScriptVariables();
	animator.RemoveOriginOffset(true);

	// the user's settings choose the skin and team of a multiplayer body
	if (gameLocal.isClient || entityNumber == gameLocal.localClientNum) {
		UserInfoChanged(false);
	}

	SetCombatModel();

	// no shadow of the body on itself, and no body in the player's own view
	// (whose view id is the entity number + 1): the eye sits inside it
	renderEntity.noSelfShadow = true;
	renderEntity.hideInViewId = entityNumber + 1;
	// The head is a separate attached entity with its own render entity, so both settings are
	// repeated on it; otherwise the player would see the inside of its own head. Entity 0 is
	// hidden in view 1, entity 31 in view 32.
	if (kaAFAttachment *headEnt = GetHead()) {
		headEnt->GetRenderEntity()->noSelfShadow = true;
		headEnt->GetRenderEntity()->hideInViewId = entityNumber + 1;
	}

	// The spawn point is selected before SpawnToPoint because the selection may store "spawn_skin"
	// in spawnArgs, which the Init inside SpawnToPoint reads.
	if (!gameLocal.isMultiplayer) {
		SetupWeaponEntity();
		kaVec3 origin;
		kaAngles angles;
		SelectInitialSpawnPoint(origin, angles);
		SpawnToPoint(origin, angles);
	} else {
		// A client stops after this reset and does not choose a spot itself. On the server Init
		// runs a second time inside SpawnToPoint, so it must stay repeatable.
		Init();
		Hide();
		if (!gameLocal.isClient) {
			// placed while still spectating; the multiplayer rules bring it into play
			SetupWeaponEntity();
			kaVec3 origin;
			kaAngles angles;
			SelectInitialSpawnPoint(origin, angles);
			SpawnToPoint(origin, angles);
			respawnRequested = true;
		}
	}

	// a map started for development lets its "devmap" entity set it up
	if (!gameLocal.isMultiplayer && gameLocal.serverInfo.FindKey("devmap")) {
		if (kaEntity *devmap = gameLocal.FindEntity("devmap")) {
			devmap->ActivateTargets(this);
		}
	}

	if (hud) {
		// The test above 0 also keeps the shift valid when the weapon has no slot, since
		// cindralSlot is then -1.
		if (cindralSlot > 0 && (inventory.weaponBits & (1 << cindralSlot))) {
			hud->HandleNamedEvent("cindralReady");
		}
		hud->HandleNamedEvent("itemPickup");
	}

	// Read only now because Init sets weaponHidden to false. Setting it before SpawnToPoint would
	// lose the map's wish. Besides lowering the weapon in hand, the ideal slot is set to 0 so that
	// the weapon carried in is no longer the one asked for.
	weaponHidden = gameLocal.world && gameLocal.world->spawnArgs.GetInt("no_Weapons", "0") != 0;
	if (weaponHidden) {
		if (kaWeapon *held = weapon.GetEntity()) {
			held->LowerWeapon();
		}
		idealWeapon = 0;
	}
	if (hud) {
		UpdateHudWeapon(true);
		hud->StateChanged(gameLocal.time);
	}
	tipShown = objectiveShown = false;
	// the triggers carried from another level for this one fire on arrival
	if (inventory.levelTriggers.Num()) {
		// Posted with no delay rather than called, so the triggers fire from the event queue and
		// not in the middle of this spawn.
		PostEventMS(&EV_Player_LevelTrigger, 0);
	}
	inventory.selPDA = 0;
	inventory.pdaOpened = false;

	// Skill adjustments come after SpawnToPoint, whose Init restores the carried health and clears
	// healthTakePending. Below skill 2 a player arriving with 10 health is raised to 25, while one
	// with 60 keeps 60. Skill 3 takes both the armour setting and the health drain.
	if (!gameLocal.isMultiplayer) {
		if (g_skill.GetInteger() < 2) {
			if (health < 25) {
				health = 25;
			}
			if (g_useDynamicProtection.GetBool()) {
				dynamicProtection = 1.0f;
			}
		} else {
			dynamicProtection = 1.0f;
			g_armorProtection.SetFloat(0.2f);
			if (g_skill.GetInteger() == 3) {
				healthTakePending = true;
				// The variable is in seconds and game time in milliseconds: with a setting of 5,
				// the first health is taken 5000 ms from now.
				nextHealthTakeTime = gameLocal.time + g_healthTakeTime.GetInteger() * 1000;
			}
		}
	}
	BuildWeaponToggleGroups();
}

// Resets the state of one life and may run many times on the same entity. Links and physics from
// Spawn must exist already, since it writes the AI_ conditions and the gravity. It does not place
// the body; SpawnToPoint does that right afterwards.
void kaPlayer::Init() {
	noclip = false;
	godMode = false;
	// Cleared before RestorePersistantInfo, which fills idealWeapon again except on a client,
	// where it stays -1 here.
	currentWeapon = idealWeapon = previousWeapon = -1;
	weaponChangeTime = 0;
	weaponsEnabled = true;
	prevButtons = prevCmdFlags = 0;

	// the slots of the weapons the player's code treats apart
	const struct {
		int *slot;
		const char *weaponClass;
	} specialSlots[] = {
		{&mornakSlot, "weapon_mornak"},
		{&pdaSlot, "weapon_pda"},
		{&fistsSlot, "weapon_fists"},
		{&cindralSlot, "weapon_cindral_passive"},
		{&cindralActiveSlot1, "weapon_cindral_active1"},
		{&cindralActiveSlot2, "weapon_cindral_active2"},
		{&cindralActiveSlot3, "weapon_cindral_active3"},
	};
	// Looked up again in each life from the "def_weapon" keys, so code that treats these weapons
	// apart compares slot fields and not class names.
	for (const auto &special : specialSlots) {
		*special.slot = WeaponSlotForClass(spawnArgs, special.weaponClass, false);
	}
	cindralReadyPending = false;
	drawViewWeapon = gameLocal.userInfo[entityNumber].GetInt("ui_showGun", "1") != 0;

	zoomFovBlend.Init(0.0f, 0.0f, 0.0f, 0.0f);
	viewCentering.Init(0.0f, 0.0f, 0.0f, 0.0f);
	lastDamageTime = 0;
	heartRate = 70;
	// Both ends of the blend are 70, matching heartRate, so no forced change from the last life
	// carries on.
	heartInfo.Init(0.0f, 0.0f, 70.0f, 70.0f);
	killedByTelefrag = false;
	gibOnDeath = gibsSpawned = false;
	bobPhase = 0;
	runFraction = 0.0f;
	landingDip = landingTime = 0;
	fxFovActive = false;
	influenceLevel = 0;
	influenceFov = 0.0f;
	mountedObject = nullptr;
	// a fresh life wears no helmet light and starts without bloom
	if (kaEntity *light = helmetLight.GetEntity()) {
		// The light is removed through the event queue, so it may still exist for a moment.
		// Clearing helmetLight straight away keeps the new life from using it.
		light->PostEventMS(&EV_Remove, 0);
	}
	helmetLight = nullptr;
	bloomIntensity = -0.01f;
	bloomSpeed = 1.0f;
	bloomOn = false;
	healthRechargeInterval = 500;
	healthRechargeTime = 0;
	healthRechargeOn = false;
	dynamicProtection = 1.0f;
	healthPool = 0.0f;
	hudPowerupNum = shownHudPowerup = -1;
	hudPowerupLength = 0;
	playerView.ClearEffects();
	inventory.InitRechargeAmmo(this);
	accelLogCount = 0;

	fl.takedamage = true;
	ClearPain();

	// Comes after the weapon fields were set to -1, as it writes the carried weapon into
	// idealWeapon. It also sets health and the inventory from spawnArgs.
	RestorePersistantInfo();

	stamina = 0.0f;
	nextHealthTakeTime = 0;
	healthTakePending = false;

	SetupWeaponEntity();
	// Nothing is in hand yet while idealWeapon already names the carried slot. That difference is
	// what makes the weapon code load and raise it.
	currentWeapon = previousWeapon = -1;

	previousViewYaw = 0.0f;
	legsFacingForward = true;
	targetLegsYaw = currentLegsYaw = 0.0f;

	// a player definition may tune the movement
	if (!gameLocal.isMultiplayer || gameLocal.isServer) {
		// Must run before pm_stamina, pm_air and pm_normalviewheight are read below, or the first
		// life would start with untuned values.
		SetMovementCvars();
	}
	// Follows SetMovementCvars on purpose: a "pm_stamina" key in the definition would otherwise
	// overwrite the map's 0. Stamina is then read back from the variable, so it starts at 0 on
	// such a map.
	if (gameLocal.world && gameLocal.world->spawnArgs.GetInt("no_stamina", "0")) {
		pm_stamina.SetFloat(0.0f);
	}
	stamina = pm_stamina.GetFloat();
	airCounter = pm_air.GetInteger();

	playerPhysics.SetGravity(gameLocal.GetGravity());
	SetEyeHeight(pm_normalviewheight.GetFloat());

	lastStepUpTime = 0;
	stepUpOffset = 0.0f;
	bobAngles.Zero();
	bobOffset.Zero();

	const char *model = spawnArgs.GetString("model", "");
	if (model[0]) {
		SetModel(model);
	}

	// the body's skin again, its parameter 6 back at 0; a single
	// player may take the skin of the spot it spawned on
	bool wear = false;
	// Multiplayer puts the body's own skin back on. A single player changes skin only when
	// "spawn_skin" is present, and that skin then replaces playerSkin, becoming the body's own
	// from here on. Without either, the skin and its parameter are left alone.
	if (gameLocal.isMultiplayer || g_testDeath.GetBool()) {
		wear = playerSkin != nullptr;
	} else if (spawnArgs.FindKey("spawn_skin")) {
		playerSkin = declManager->FindSkin(spawnArgs.GetString("spawn_skin"));
		wear = true;
	}
	if (wear) {
		SetSkin(playerSkin);
		renderEntity.shaderParms[SHADERPARM_SKIN_START] = 0.0f;
	}

	if (crosshairGui) {
		crosshairGui->SetStateInt("talkcursor", 0);
		crosshairGui->SetStateString("combatcursor", "1");
		crosshairGui->SetStateString("itemcursor", "0");
		crosshairGui->SetStateString("guicursor", "0");
		crosshairGui->SetStateString("grabbercursor", "0");
	}

	// The handles are looked up in the current model, so this has to follow SetModel. A definition
	// lacking one of the three joints ends in a game error.
	hipJointHandle = FindBodyJoint("bone_hips");
	chestJointHandle = FindBodyJoint("bone_chest");
	headJointHandle = FindBodyJoint("bone_head");

	// A life begins standing still: on-ground is the one condition that starts true.
	AI_FORWARD = false;
	AI_BACKWARD = false;
	AI_STRAFE_LEFT = false;
	AI_STRAFE_RIGHT = false;
	AI_ATTACK_HELD = false;
	AI_WEAPON_FIRED = false;
	AI_JUMP = false;
	AI_DEAD = false;
	AI_CROUCH = false;
	AI_ONGROUND = true;
	AI_ONLADDER = false;
	AI_HARDLANDING = false;
	AI_SOFTLANDING = false;
	AI_RUN = false;
	AI_PAIN = false;
	AI_RELOAD = false;
	AI_TELEPORT = false;
	AI_TURN_LEFT = false;
	AI_TURN_RIGHT = false;

	// The script starts over with each life. Running its thread here, not at the next think, lets
	// the script's own setup finish before SpawnToPoint goes on to place the player and think.
	ConstructScriptObject();
	if (scriptThread) {
		scriptThread->Execute();
	}

	readyForced = false;
	forceScoreboard = false;
	nextSpectateChangeTime = 0;
	lastTeleFxTime = -9999;
	weaponHidden = false;
	teleportEntity = nullptr;
	telefragClient = -1;
	isLeader = false;
	privateCamera = nullptr;
	tipShown = objectiveShown = false;
	// Init also runs for spectators, whose body must stay hidden.
	if (!spectating) {
		Show();
	}

	// a fresh life aims at no teammate and is not chatting
	aimedClient = lastAimedClient = -1;
	aimedClientTime = aimFadeStartTime = 0;
	lastSnapshotSequence = 0;
	MPAimHighlight = false;
	if (hud) {
		hud->HandleNamedEvent("aim_clear");
	}
	// read-only for the user, so set past the check
	ui_chat.InternalSetBool(false);
}

// Clearing first keeps keys of an earlier map, such as items since used up, from travelling on.
// With 75 health and slot 3 in hand it writes "health" 75 and "current_weapon" 3, the two keys
// RestorePersistantInfo reads. The slot in hand is saved, so a switch still under way is not
// carried over.
void kaPlayer::SavePersistantInfo() {
	kaDict &info = gameLocal.persistentPlayerInfo[entityNumber];
	info.Clear();
	inventory.GetPersistantData(info);
	info.Set("health", va("%i", health));
	info.Set("current_weapon", va("%i", currentWeapon));
}

// Carried keys replace those of the same name in spawnArgs, and the rest of the definition stays.
// On a first map, with nothing carried, health falls back to 100 and the weapon to slot 1 unless
// the definition says otherwise.
void kaPlayer::RestorePersistantInfo() {
	kaDict &carried = gameLocal.persistentPlayerInfo[entityNumber];
	// Multiplayer players carry nothing between maps, so the copy below adds no keys and each life
	// starts from the definition.
	if (gameLocal.isMultiplayer) {
		carried.Clear();
	}
	spawnArgs.Copy(carried);
	inventory.RestoreInventory(this, spawnArgs);
	health = spawnArgs.GetInt("health", "100");
	// A client leaves its ideal slot as it is instead of choosing one from its own spawnArgs.
	if (!gameLocal.isClient) {
		idealWeapon = spawnArgs.GetInt("current_weapon", "1");
	}
}

jointHandle_t kaPlayer::FindBodyJoint(const char *key) {
	const char *jointName = spawnArgs.GetString(key);
	const jointHandle_t joint = animator.GetJointHandle(jointName);
	if (joint == NO_JOINT) {
		gameLocal.Error(CAUSE_NOT_FOUND, "Joint '%s' not found for '%s' on '%s'", jointName, key, name.c_str());
	}
	return joint;
}

// Ties each C++ condition to the script object's field of the same name, so an assignment such as
// AI_JUMP = true is seen by the script. A new condition needs a member, a row here and a field in
// the script object; when the field is missing the game stops with an error naming it.
void kaPlayer::LinkScriptVariables() {
	const struct {
		kaScriptBool *variable;
		const char *name;
	} links[] = {
		{&AI_FORWARD, "AI_FORWARD"},
		{&AI_BACKWARD, "AI_BACKWARD"},
		{&AI_STRAFE_LEFT, "AI_STRAFE_LEFT"},
		{&AI_STRAFE_RIGHT, "AI_STRAFE_RIGHT"},
		{&AI_ATTACK_HELD, "AI_ATTACK_HELD"},
		{&AI_WEAPON_FIRED, "AI_WEAPON_FIRED"},
		{&AI_JUMP, "AI_JUMP"},
		{&AI_CROUCH, "AI_CROUCH"},
		{&AI_ONGROUND, "AI_ONGROUND"},
		{&AI_ONLADDER, "AI_ONLADDER"},
		{&AI_DEAD, "AI_DEAD"},
		{&AI_RUN, "AI_RUN"},
		{&AI_PAIN, "AI_PAIN"},
		{&AI_HARDLANDING, "AI_HARDLANDING"},
		{&AI_SOFTLANDING, "AI_SOFTLANDING"},
		{&AI_RELOAD, "AI_RELOAD"},
		{&AI_TELEPORT, "AI_TELEPORT"},
		{&AI_TURN_LEFT, "AI_TURN_LEFT"},
		{&AI_TURN_RIGHT, "AI_TURN_RIGHT"},
	};
	for (const auto &link : links) {
		if (!link.variable->LinkTo(scriptObject, link.name)) {
			gameLocal.Error("Missing '%s' field in script object '%s'", link.name, scriptObject.GetTypeName());
		}
	}
}

// Builds the collision shape from the current spectating flag and console variables. The shape is
// fixed at the call, so a later change of either shows only after calling this again.
void kaPlayer::SetClipModel() {
	kaBounds bounds;
	if (spectating) {
		// A cube centred on the origin: a pm_spectatebbox of 32 gives -16 to 16 on each axis.
		bounds = kaBounds(vec3_origin).Expand(pm_spectatebbox.GetFloat() * 0.5f);
	} else {
		// The origin sits at the middle of the feet. A width of 32 and a height of 74 give -16 to
		// 16 sideways and 0 to 74 upwards.
		const float half = pm_bboxwidth.GetFloat() * 0.5f;
		bounds[0].Set(-half, -half, 0.0f);
		bounds[1].Set(half, half, pm_normalheight.GetFloat());
	}
	kaTraceModel trm;
	if (pm_usecylinder.GetBool()) {
		trm.SetupCylinder(bounds, 8);
	} else {
		trm.SetupBox(bounds);
	}
	// The new model is handed to playerPhysics and is not deleted here. It is placed at the
	// physics' present origin first, so swapping shapes does not move the player.
	kaClipModel *model = new kaClipModel(trm);
	model->SetPosition(playerPhysics.PlayerGetOrigin(), mat3_identity);
	playerPhysics.SetClipModel(model, 1.0f);
}

// Besides giving the position, this has two side effects: it may store the spot's skin for the
// next Init, and it fires the spot's targets with the player as activator. A spot without a skin
// leaves an earlier "spawn_skin" in place.
void kaPlayer::SelectInitialSpawnPoint(kaVec3 &origin, kaAngles &angles) {
	kaEntity *spot = gameLocal.SelectInitialSpawnPoint(this);
	const char *skin = spot->spawnArgs.GetString("skin", nullptr);
	if (skin) {
		spawnArgs.Set("spawn_skin", skin);
	}
	spot->PostEventMS(&EV_ActivateTargets, 0, this);
	origin = spot->GetPhysics()->GetOrigin();
	// The bottom of the body is at its origin, so the lift starts it clear of the floor: a spot at
	// height 64 places the feet at 69.
	origin.z += 5.0f;
	angles = spot->GetPhysics()->GetAxis().ToAngles();
}

// Starts a life at a given place. Init comes first because it resets fields that the placing then
// sets, among them previousViewYaw and AI_TELEPORT. The respawning flag stays up until the first
// think is over.
void kaPlayer::SpawnToPoint(const kaVec3 &spawnOrigin, const kaAngles &spawnAnglesIn) {
	respawning = true;
	Init();

	fl.noknockback = false;
	StopRagdoll();
	// After a death the ragdoll may have been driving the body, so the player physics is made the
	// entity's physics again before it is moved.
	SetPhysics(&playerPhysics);
	playerPhysics.ResetClipModelAxis();
	playerPhysics.EnableClip();
	// a body whose contents went after its death can be hit again
	if (!spectating && GetCombatModel()) {
		SetCombatContents(true);
	}
	playerPhysics.SetLinearVelocity(vec3_origin);

	if (spectating) {
		// A spectator waits above the spot, out of the way of those in play: with a
		// pm_normalheight of 74 it is placed 99 units up.
		SetOrigin(spawnOrigin + kaVec3(0.0f, 0.0f, pm_normalheight.GetFloat() + 25.0f));
	} else {
		SetOrigin(spawnOrigin);
	}

	// Old view and delta angles are dropped before the new ones are applied, so no turn from the
	// last life adds to the spawn direction.
	viewAngles.Zero();
	SetDeltaViewAngles(ang_zero);
	SetViewAngles(spawnAnglesIn);
	spawnAngles = spawnAnglesIn;
	spawnAnglesApplied = false;
	legsFacingForward = true;
	// Init left this at 0. Starting from the spawn yaw means that facing 90 degrees does not look
	// like a sudden 90 degree turn to the leg code.
	previousViewYaw = spawnAnglesIn.yaw;
	targetLegsYaw = currentLegsYaw = 0.0f;

	if (spectating) {
		Hide();
	} else {
		Show();
	}
	// a multiplayer arrival shows the spawn effect
	if (gameLocal.isMultiplayer) {
		if (!spectating && lastTeleFxTime < gameLocal.time - 1000) {
			const kaVec3 fxOrigin = GetPhysics()->GetOrigin();
			kaEntityFx::StartFx(spawnArgs.GetString("fx_spawn"), &fxOrigin, nullptr, this, true);
			lastTeleFxTime = gameLocal.time;
		}
		AI_TELEPORT = true;
	} else {
		AI_TELEPORT = false;
	}
	// KillBox acts on whatever occupies the body's place, so it must follow SetOrigin. Spectators
	// skip it and harm nobody at the spot where they wait.
	if (!spectating) {
		playerPhysics.SetClipMask(MASK_PLAYER_SOLID);
		gameLocal.KillBox(this);
	}
	// a short knockback keeps the player from running at full speed at once
	playerPhysics.SetKnockBack(100);

	respawnAllowedTime = respawnForcedTime = gameLocal.time;
	// A spectator keeps its request, so the wish to enter play made in PrepareForRestart survives
	// being placed here.
	if (!spectating) {
		respawnRequested = false;
	}
	privateCamera = nullptr;

	BecomeActive(TH_THINK);
	// Thinking once right away builds the player's render view, which is null before the first
	// think, so the player has one on the tic it appears.
	Think();

	respawning = false;
	lastManOut = false;
	killedByTelefrag = false;
}

// ---------------------------------------------------------------- restarts

void kaPlayer::PrepareForRestart() {
	ClearPowerUps();
	Spectate(true);
	respawnRequested = true;
	ShutdownThreads();
	FreeSoundEmitter(true);
}

// The server or a single game places the player again through SpawnToPoint, which includes Init. A
// client only resets its state and leaves the choice of spot to the server.
void kaPlayer::Restart() {
	kaActor::Restart();
	if (gameLocal.isClient) {
		Init();
	} else {
		kaVec3 origin;
		kaAngles angles;
		SelectInitialSpawnPoint(origin, angles);
		SpawnToPoint(origin, angles);
	}
	useInitialSpawns = true;
	UpdateSkinSetup(true);
}

// ---------------------------------------------------------------- what the game asks

void kaPlayer::PlayEmberfallStopSound() {
	const char *sound = nullptr;
	// The key is optional; a definition without it ends the power silently.
	if (spawnArgs.GetString("snd_emberfall_stop", "", &sound)) {
		PostEventMS(&EV_StartSoundShader, 0, sound, 0);
	}
}

// Items with an empty "inv_name" are passed over, so they cannot be found even by an empty name.
// The dictionary returned still belongs to the inventory and is gone once RemoveInventoryItem
// takes it.
kaDict *kaPlayer::FindInventoryItem(const char *itemName) {
	for (int i = 0; i < inventory.items.Num(); i++) {
		kaDict *item = inventory.items[i];
		const char *invName = item->GetString("inv_name");
		if (invName[0] && !kaStr::Icmp(invName, itemName)) {
			return item;
		}
	}
	return nullptr;
}

// Removes one item per call, the first that matches, and does nothing when none does. Of two power
// cells, one is left.
void kaPlayer::RemoveInventoryItem(const char *itemName) {
	// a power cell goes by its translated name
	if (!kaStr::Icmp(itemName, "Pwr Cell")) {
		itemName = common->GetLanguageDict()->GetString("#str_00101056");
	}
	if (kaDict *item = FindInventoryItem(itemName)) {
		RemoveInventoryItem(item);
	}
}

void kaPlayer::RemoveInventoryItem(kaDict *item) {
	// Read before the item is deleted. The GUI in focus is told only after the removal, so that
	// its count no longer includes this cell.
	const bool powerCell = item->GetInt("inv_powercell") != 0;
	inventory.items.Remove(item);
	delete item;
	if (powerCell) {
		UpdateFocusPowerCells();
	}
}
