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
#include "vesk/SysCvar.h"
#include "vesk/entities/Camera.h"
#include "framework/services/UserInterface.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/PhysicsCVars.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Weapon.h"
#include "vesk/world/WorldSpawn.h"

KA_GAME_CLASS_DEFINE(kaPlayer, kaActor)
	KA_GAME_EVENT(EV_Player_HideTip, kaPlayer::Event_HideTip)
KA_GAME_CLASS_END

namespace {

// A player definition's movement tuning: each "pm_" key sets the console
// variable of its name.
void SetMovementCvars(const kaDict &args) {
	for (const kaKeyValue *kv = args.MatchPrefix("pm_"); kv; kv = args.MatchPrefix("pm_", kv)) {
		cvarSystem->SetCVarString(kv->GetKey().c_str(), kv->GetValue().c_str());
	}
}

// What a living player collides with, and a dead or spectating one.
const int MASK_PLAYER_SOLID = CONTENTS_SOLID | CONTENTS_PLAYERCLIP | CONTENTS_BODY;

}  // namespace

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
	playerView.SetPlayerEntity(this);
	for (kaAngles &a : viewAngleLog) {
		a.Zero();
	}
	memset(accelLog, 0, sizeof(accelLog));
	fl.networkSync = true;
}

kaPlayer::~kaPlayer() {
	if (kaWeapon *held = weapon.GetEntity()) {
		delete held;
	}
	weapon = nullptr;
	// the entity's physics must not outlive its object here; the actor
	// frees the script thread and the channel states' threads
	SetPhysics(nullptr);
}

void kaPlayer::Spawn() {
	if (entityNumber >= MAX_PLAYER_CLIENTS) {
		gameLocal.Error("entityNum > MAX_CLIENTS for player.  Player may only be spawned with a client.");
	}
	cinematic = true;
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
	// the area-awareness cache is filled here: it waits for the navigation,
	// which is not built

	// the skin the spawn took from the "skin" key is the body's own
	playerSkin = renderEntity.skin;

	// the HUD, the crosshair and the PDA screen
	LoadHudGuis();

	// the actor's spawn took the script object
	LinkScriptVariables();
	animator.RemoveOriginOffset(true);

	SetCombatModel();

	// no shadow of the body on itself, and no body in the player's own view
	// (whose view id is the entity number + 1): the eye sits inside it
	renderEntity.noSelfShadow = true;
	renderEntity.hideInViewId = entityNumber + 1;
	if (kaAFAttachment *headEnt = GetHead()) {
		headEnt->GetRenderEntity()->noSelfShadow = true;
		headEnt->GetRenderEntity()->hideInViewId = entityNumber + 1;
	}

	if (!gameLocal.isMultiplayer) {
		SetupWeaponEntity();
		kaVec3 origin;
		kaAngles angles;
		SelectInitialSpawnPoint(origin, angles);
		SpawnToPoint(origin, angles);
	} else {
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

	if (hud) {
		if (cindralSlot > 0 && (inventory.weaponBits & (1 << cindralSlot))) {
			hud->HandleNamedEvent("cindralReady");
		}
		hud->HandleNamedEvent("itemPickup");
	}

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
				nextHealthTakeTime = gameLocal.time + g_healthTakeTime.GetInteger() * 1000;
			}
		}
	}
	BuildWeaponToggleGroups();
}

void kaPlayer::Init() {
	noclip = false;
	godMode = false;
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
	for (const auto &special : specialSlots) {
		*special.slot = WeaponSlotForClass(spawnArgs, special.weaponClass, false);
	}
	drawViewWeapon = gameLocal.userInfo[entityNumber].GetInt("ui_showGun", "1") != 0;

	zoomFovBlend.Init(0.0f, 0.0f, 0.0f, 0.0f);
	viewCentering.Init(0.0f, 0.0f, 0.0f, 0.0f);
	lastDamageTime = 0;
	heartRate = 70;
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

	RestorePersistantInfo();

	stamina = 0.0f;
	nextHealthTakeTime = 0;
	healthTakePending = false;

	SetupWeaponEntity();
	currentWeapon = previousWeapon = -1;

	previousViewYaw = 0.0f;
	legsFacingForward = true;
	targetLegsYaw = currentLegsYaw = 0.0f;

	// a player definition may tune the movement
	if (!gameLocal.isMultiplayer || gameLocal.isServer) {
		SetMovementCvars(spawnArgs);
	}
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

	if (crosshairGui) {
		crosshairGui->SetStateInt("talkcursor", 0);
		crosshairGui->SetStateString("combatcursor", "1");
		crosshairGui->SetStateString("itemcursor", "0");
		crosshairGui->SetStateString("guicursor", "0");
		crosshairGui->SetStateString("grabbercursor", "0");
	}

	hipJointHandle = FindBodyJoint("bone_hips");
	chestJointHandle = FindBodyJoint("bone_chest");
	headJointHandle = FindBodyJoint("bone_head");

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

	ConstructScriptObject();
	if (scriptThread) {
		scriptThread->Execute();
	}

	forceScoreboard = false;
	weaponHidden = false;
	teleportEntity = nullptr;
	telefragClient = -1;
	privateCamera = nullptr;
	tipShown = objectiveShown = false;
	if (!spectating) {
		Show();
	}
	if (hud) {
		hud->HandleNamedEvent("aim_clear");
	}
}

// ---------------------------------------------------------------- save games

// The actor's record comes first (the class chain writes it); then the
// player's own image in its stream order.
void kaPlayer::Save(kaSaveGame *savefile) const {
	savefile->WriteUsercmd(usercmd);
	savefile->WriteBool(noclip);
	savefile->WriteBool(godMode);
	savefile->WriteAngles(spawnAngles);
	savefile->WriteAngles(viewAngles);
	savefile->WriteAngles(commandAngles);
	savefile->WriteInt(heldButtonMask);
	savefile->WriteInt(prevButtons);
	savefile->WriteInt(prevCmdFlags);
	inventory.Save(savefile);
	savefile->WriteInt(weapon.GetSpawnId());
	savefile->WriteBool(pdaOpen);
	savefile->WriteInt(lastDamageTime);
	savefile->WriteFloat(stamina);
	savefile->WriteInt(nextHealthTakeTime);
	savefile->WriteBool(healthTakePending);
	savefile->WriteBool(weaponHidden);
	savefile->WriteBool(scoreboardShown);
	savefile->WriteBool(forceScoreboard);
	savefile->WriteBool(respawnRequested);
	savefile->WriteBool(spectating);
	savefile->WriteInt(respawnAllowedTime);
	savefile->WriteInt(respawnForcedTime);
	savefile->WriteVec3(firstPersonOrigin);
	savefile->WriteMat3(firstPersonAxis);
	savefile->WriteJoint(hipJointHandle);
	savefile->WriteJoint(chestJointHandle);
	savefile->WriteJoint(headJointHandle);
	savefile->WriteStaticObject(playerPhysics);
	savefile->WriteInt(bobFootSide);
	savefile->WriteFloat(runFraction);
	savefile->WriteFloat(bobAmount);
	savefile->WriteInt(bobPhase);
	savefile->WriteFloat(horizontalSpeed);
	savefile->WriteInt(lastStepUpTime);
	savefile->WriteFloat(stepUpOffset);
	savefile->WriteFloat(targetLegsYaw);
	savefile->WriteFloat(currentLegsYaw);
	savefile->WriteBool(legsFacingForward);
	savefile->WriteFloat(previousViewYaw);
	savefile->WriteAngles(bobAngles);
	savefile->WriteVec3(bobOffset);
	savefile->WriteInt(landingDip);
	savefile->WriteInt(landingTime);
	savefile->WriteInt(currentWeapon);
	savefile->WriteInt(idealWeapon);
	savefile->WriteInt(previousWeapon);
	savefile->WriteInt(weaponChangeTime);
	savefile->WriteBool(weaponsEnabled);
	savefile->WriteBool(drawViewWeapon);
	for (const kaInterpolate<float> *blend : {&zoomFovBlend, &viewCentering}) {
		savefile->WriteFloat(blend->GetStartTime());
		savefile->WriteFloat(blend->GetDuration());
		savefile->WriteFloat(blend->GetStartValue());
		savefile->WriteFloat(blend->GetEndValue());
	}
	savefile->WriteBool(fxFovActive);
	savefile->WriteFloat(influenceFov);
	savefile->WriteInt(influenceLevel);
	savefile->WriteObject(privateCamera);
	for (const kaAngles &angles : viewAngleLog) {
		savefile->WriteAngles(angles);
	}
	for (const accelLog_t &entry : accelLog) {
		savefile->WriteInt(entry.time);
		savefile->WriteVec3(entry.dir);
	}
	savefile->WriteInt(accelLogCount);
	savefile->WriteBool(respawning);
	savefile->WriteFloat(pm_stamina.GetFloat());
	SaveWeaponToggleGroups(savefile);
	savefile->WriteObject(mountedObject);
	savefile->WriteBool(healthRechargeOn);
	savefile->WriteInt(healthRechargeTime);
	savefile->WriteInt(healthRechargeInterval);
	savefile->WriteFloat(dynamicProtection);
	savefile->WriteUserInterface(hud, false);
	savefile->WriteUserInterface(crosshairGui, false);
	savefile->WriteBool(tipShown);
	savefile->WriteBool(objectiveShown);
	savefile->WriteInt(hudPowerupNum);
	savefile->WriteInt(shownHudPowerup);
	savefile->WriteInt(hudPowerupLength);
	savefile->WriteInt(projectilesFired);
	savefile->WriteInt(projectileHits);
	SaveHurt(savefile);
}

// What the hits taken and given leave behind: the feedback times, the heart,
// the health still to be paid out, the gibs and the last damage, then the
// screen's kick and fade.
void kaPlayer::SaveHurt(kaSaveGame *savefile) const {
	savefile->WriteInt(hitFeedbackTime);
	savefile->WriteInt(hitSoundTime);
	savefile->WriteInt(savingThrowTime);
	savefile->WriteBool(hitToggle);
	savefile->WriteInt(heartRate);
	savefile->WriteInt(airCounter);
	savefile->WriteFloat(heartInfo.GetStartTime());
	savefile->WriteFloat(heartInfo.GetDuration());
	savefile->WriteFloat(heartInfo.GetStartValue());
	savefile->WriteFloat(heartInfo.GetEndValue());
	savefile->WriteInt(armorSoundTime);
	savefile->WriteFloat(healthPool);
	savefile->WriteInt(nextHealthPulseTime);
	savefile->WriteBool(healthPulsePending);
	savefile->WriteBool(gibOnDeath);
	savefile->WriteBool(gibsSpawned);
	savefile->WriteVec3(gibDirection);
	savefile->WriteInt(lastDamageDefIndex);
	savefile->WriteVec3(lastDamageDirection);
	savefile->WriteInt(lastDamageLocation);
	savefile->WriteBool(deathSkinActive);
	savefile->WriteInt(deathContentsClearTime);
	savefile->WriteInt(helmetLight.GetSpawnId());
	savefile->WriteSkin(playerSkin);
	savefile->WriteSkin(powerupSkin);
	playerView.Save(savefile);
}

void kaPlayer::Restore(kaRestoreGame *savefile) {
	// a drag is not saved
	dragEntity.Clear();
	savefile->ReadUsercmd(usercmd);
	savefile->ReadBool(noclip);
	savefile->ReadBool(godMode);
	savefile->ReadAngles(spawnAngles);
	savefile->ReadAngles(viewAngles);
	savefile->ReadAngles(commandAngles);
	// the session's commands start again from straight ahead after a load:
	// the delta carries the whole view
	for (int16_t &angle : usercmd.angles) {
		angle = 0;
	}
	SetViewAngles(viewAngles);
	spawnAnglesApplied = true;
	savefile->ReadInt(heldButtonMask);
	savefile->ReadInt(prevButtons);
	savefile->ReadInt(prevCmdFlags);
	// no impulse fires on the first tic
	usercmd.flags = 0;
	prevCmdFlags = 0;
	LinkScriptVariables();
	inventory.Restore(savefile);
	int weaponId = 0;
	savefile->ReadInt(weaponId);
	weapon.SetSpawnId(weaponId);
	savefile->ReadBool(pdaOpen);
	savefile->ReadInt(lastDamageTime);
	savefile->ReadFloat(stamina);
	savefile->ReadInt(nextHealthTakeTime);
	savefile->ReadBool(healthTakePending);
	savefile->ReadBool(weaponHidden);
	savefile->ReadBool(scoreboardShown);
	savefile->ReadBool(forceScoreboard);
	savefile->ReadBool(respawnRequested);
	savefile->ReadBool(spectating);
	savefile->ReadInt(respawnAllowedTime);
	savefile->ReadInt(respawnForcedTime);
	savefile->ReadVec3(firstPersonOrigin);
	savefile->ReadMat3(firstPersonAxis);
	savefile->ReadJoint(hipJointHandle);
	savefile->ReadJoint(chestJointHandle);
	savefile->ReadJoint(headJointHandle);
	savefile->ReadStaticObject(playerPhysics);
	RestorePhysics(&playerPhysics);
	savefile->ReadInt(bobFootSide);
	savefile->ReadFloat(runFraction);
	savefile->ReadFloat(bobAmount);
	savefile->ReadInt(bobPhase);
	savefile->ReadFloat(horizontalSpeed);
	savefile->ReadInt(lastStepUpTime);
	savefile->ReadFloat(stepUpOffset);
	savefile->ReadFloat(targetLegsYaw);
	savefile->ReadFloat(currentLegsYaw);
	savefile->ReadBool(legsFacingForward);
	savefile->ReadFloat(previousViewYaw);
	savefile->ReadAngles(bobAngles);
	savefile->ReadVec3(bobOffset);
	savefile->ReadInt(landingDip);
	savefile->ReadInt(landingTime);
	// slots index the inventory's clips and the "def_weapon<n>" keys
	for (int *slot : {&currentWeapon, &idealWeapon, &previousWeapon}) {
		savefile->ReadInt(*slot);
		if (*slot < -1 || *slot >= MAX_WEAPONS) {
			savefile->Error("kaPlayer::Restore: weapon slot %d", *slot);
		}
	}
	savefile->ReadInt(weaponChangeTime);
	savefile->ReadBool(weaponsEnabled);
	savefile->ReadBool(drawViewWeapon);
	for (kaInterpolate<float> *blend : {&zoomFovBlend, &viewCentering}) {
		float start, duration, from, to;
		savefile->ReadFloat(start);
		savefile->ReadFloat(duration);
		savefile->ReadFloat(from);
		savefile->ReadFloat(to);
		blend->Init(start, duration, from, to);
	}
	savefile->ReadBool(fxFovActive);
	savefile->ReadFloat(influenceFov);
	savefile->ReadInt(influenceLevel);
	kaClass *camera = nullptr;
	savefile->ReadObject(camera);
	if (camera && !camera->IsType(kaCamera::Type)) {
		savefile->Error("kaPlayer::Restore: the private camera is a '%s'", camera->GetClassname());
	}
	privateCamera = static_cast<kaCamera *>(camera);
	for (kaAngles &angles : viewAngleLog) {
		savefile->ReadAngles(angles);
	}
	for (accelLog_t &entry : accelLog) {
		savefile->ReadInt(entry.time);
		savefile->ReadVec3(entry.dir);
	}
	savefile->ReadInt(accelLogCount);
	if (accelLogCount < 0) {
		savefile->Error("kaPlayer::Restore: acceleration log count %d", accelLogCount);
	}
	savefile->ReadBool(respawning);
	// the definition's movement tuning is back, then the stamina of the save
	SetMovementCvars(spawnArgs);
	float savedStamina = 0.0f;
	savefile->ReadFloat(savedStamina);
	pm_stamina.SetFloat(savedStamina);
	RestoreWeaponToggleGroups(savefile);
	SetCombatModel();
	kaClass *mounted = nullptr;
	savefile->ReadObject(mounted);
	mountedObject = gameLocal.AsEntity(mounted);
	if (mounted && !mountedObject) {
		savefile->Error("kaPlayer::Restore: the mounted object is a '%s'", mounted->GetClassname());
	}
	savefile->ReadBool(healthRechargeOn);
	savefile->ReadInt(healthRechargeTime);
	savefile->ReadInt(healthRechargeInterval);
	savefile->ReadFloat(dynamicProtection);
	savefile->ReadUserInterface(hud);
	savefile->ReadUserInterface(crosshairGui);
	if (crosshairGui) {
		crosshairGui->SetStateBool("scaleto43", true);
		crosshairGui->StateChanged(gameLocal.time);
	}
	savefile->ReadBool(tipShown);
	savefile->ReadBool(objectiveShown);
	savefile->ReadInt(hudPowerupNum);
	savefile->ReadInt(shownHudPowerup);
	savefile->ReadInt(hudPowerupLength);
	savefile->ReadInt(projectilesFired);
	savefile->ReadInt(projectileHits);
	RestoreHurt(savefile);
}

void kaPlayer::RestoreHurt(kaRestoreGame *savefile) {
	savefile->ReadInt(hitFeedbackTime);
	savefile->ReadInt(hitSoundTime);
	savefile->ReadInt(savingThrowTime);
	savefile->ReadBool(hitToggle);
	savefile->ReadInt(heartRate);
	savefile->ReadInt(airCounter);
	float start, duration, from, to;
	savefile->ReadFloat(start);
	savefile->ReadFloat(duration);
	savefile->ReadFloat(from);
	savefile->ReadFloat(to);
	heartInfo.Init(start, duration, from, to);
	savefile->ReadInt(armorSoundTime);
	savefile->ReadFloat(healthPool);
	savefile->ReadInt(nextHealthPulseTime);
	savefile->ReadBool(healthPulsePending);
	savefile->ReadBool(gibOnDeath);
	savefile->ReadBool(gibsSpawned);
	savefile->ReadVec3(gibDirection);
	savefile->ReadInt(lastDamageDefIndex);
	savefile->ReadVec3(lastDamageDirection);
	savefile->ReadInt(lastDamageLocation);
	savefile->ReadBool(deathSkinActive);
	savefile->ReadInt(deathContentsClearTime);
	int helmetLightId = 0;
	savefile->ReadInt(helmetLightId);
	helmetLight.SetSpawnId(helmetLightId);
	savefile->ReadSkin(playerSkin);
	savefile->ReadSkin(powerupSkin);
	playerView.Restore(savefile);
}

void kaPlayer::SavePersistantInfo() {
	kaDict &info = gameLocal.persistentPlayerInfo[entityNumber];
	info.Clear();
	inventory.GetPersistantData(info);
	info.Set("health", va("%i", health));
	info.Set("current_weapon", va("%i", currentWeapon));
}

void kaPlayer::RestorePersistantInfo() {
	kaDict &carried = gameLocal.persistentPlayerInfo[entityNumber];
	if (gameLocal.isMultiplayer) {
		carried.Clear();
	}
	spawnArgs.Copy(carried);
	inventory.RestoreInventory(this, spawnArgs);
	health = spawnArgs.GetInt("health", "100");
	if (!gameLocal.isClient) {
		idealWeapon = spawnArgs.GetInt("current_weapon", "1");
	}
}

jointHandle_t kaPlayer::FindBodyJoint(const char *key) {
	const char *jointName = spawnArgs.GetString(key);
	const jointHandle_t joint = animator.GetJointHandle(jointName);
	if (joint == NO_JOINT) {
		gameLocal.Error("Joint '%s' not found for '%s' on '%s'", jointName, key, name.c_str());
	}
	return joint;
}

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

void kaPlayer::SetClipModel() {
	kaBounds bounds;
	if (spectating) {
		bounds = kaBounds(vec3_origin).Expand(pm_spectatebbox.GetFloat() * 0.5f);
	} else {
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
	kaClipModel *model = new kaClipModel(trm);
	model->SetPosition(playerPhysics.PlayerGetOrigin(), mat3_identity);
	playerPhysics.SetClipModel(model, 1.0f);
}

void kaPlayer::SelectInitialSpawnPoint(kaVec3 &origin, kaAngles &angles) {
	kaEntity *spot = gameLocal.SelectInitialSpawnPoint(this);
	const char *skin = spot->spawnArgs.GetString("skin", nullptr);
	if (skin) {
		spawnArgs.Set("spawn_skin", skin);
	}
	spot->PostEventMS(&EV_ActivateTargets, 0, this);
	origin = spot->GetPhysics()->GetOrigin();
	origin.z += 5.0f;
	angles = spot->GetPhysics()->GetAxis().ToAngles();
}

void kaPlayer::SpawnToPoint(const kaVec3 &spawnOrigin, const kaAngles &spawnAnglesIn) {
	respawning = true;
	Init();

	fl.noknockback = false;
	SetPhysics(&playerPhysics);
	playerPhysics.EnableClip();
	playerPhysics.SetLinearVelocity(vec3_origin);

	if (spectating) {
		SetOrigin(spawnOrigin + kaVec3(0.0f, 0.0f, pm_normalheight.GetFloat() + 25.0f));
	} else {
		SetOrigin(spawnOrigin);
	}

	viewAngles.Zero();
	SetDeltaViewAngles(ang_zero);
	SetViewAngles(spawnAnglesIn);
	spawnAngles = spawnAnglesIn;
	spawnAnglesApplied = false;
	legsFacingForward = true;
	previousViewYaw = spawnAnglesIn.yaw;
	targetLegsYaw = currentLegsYaw = 0.0f;

	if (spectating) {
		Hide();
	} else {
		Show();
	}
	// the spawn effect of a multiplayer game starts here: it waits for the
	// multiplayer game, which is not built (the effect entity, kaEntityFx,
	// exists)
	AI_TELEPORT = false;
	if (!spectating) {
		playerPhysics.SetClipMask(MASK_PLAYER_SOLID);
		gameLocal.KillBox(this);
	}
	// a short knockback keeps the player from running at full speed at once
	playerPhysics.SetKnockBack(100);

	respawnAllowedTime = respawnForcedTime = gameLocal.time;
	if (!spectating) {
		respawnRequested = false;
	}
	privateCamera = nullptr;

	BecomeActive(TH_THINK);
	Think();

	respawning = false;
}

// ---------------------------------------------------------------- restarts

void kaPlayer::PrepareForRestart() {
	ClearPowerUps();
	Spectate(true);
	respawnRequested = true;
	ShutdownThreads();
	FreeSoundEmitter(true);
}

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
}

// ---------------------------------------------------------------- what the game asks

bool kaPlayer::HandleESC() {
	if (gameLocal.inCinematic) {
		StartSound("snd_skipcinematic", 0, 0, false, nullptr);
		return gameLocal.SkipCinematic();
	}
	if (pdaOpen) {
		TogglePDA();
		return true;
	}
	return false;
}

void kaPlayer::PlayEmberfallStopSound() {
	const char *sound = nullptr;
	if (spawnArgs.GetString("snd_emberfall_stop", "", &sound)) {
		PostEventMS(&EV_StartSoundShader, 0, sound, 0);
	}
}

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
	// the power cells' count on the GUI the player aims at is recounted
	// here once the player's focus exists
	inventory.items.Remove(item);
	delete item;
}
