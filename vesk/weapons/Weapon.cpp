// The weapon entity: construction, spawn, clearing, loading a weapon
// definition with its models, lights, ammunition and script object, the
// world model, caching a definition's media and the view model's GUI.
#include "vesk/weapons/Weapon.h"

#include <cassert>
#include <cstring>

#include "cm/CollisionModel.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclParticle.h"
#include "framework/services/UserInterface.h"
#include "kalib/geometry/TraceModel.h"
#include "vesk/Game_local.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/gamesys/Event.h"
#include "vesk/script/ScriptTypes.h"
#include "vesk/script/Thread.h"

namespace {

// A key read as seconds, in whole milliseconds.
int Msec(const kaDict &dict, const char *key, const char *defaultSeconds) {
	// Definitions write these times as seconds, so a value of "0.25" comes out as 250. The default
	// is a string in seconds too, not a number of milliseconds.
	return ScriptFloatToInt(dict.GetFloat(key, defaultSeconds) * 1000.0f);
}

const kaDeclParticle *FindParticle(const char *name, bool makeDefault) {
	return static_cast<const kaDeclParticle *>(declManager->FindType(DECL_PARTICLE, name, makeDefault));
}

// A name from a definition into a fixed buffer; the load stops on one too
// long for it rather than keep another name.
void CopyName(char *dest, int size, const char *name, const char *key, const char *weaponName) {
	// The terminator needs a place of its own, so a 64-byte buffer takes at most 63 characters,
	// and size - 1 is what the message reports. The weapon's records are stored in their tables
	// under these names, so a shortened one would no longer match the name the definition gives.
	if (strlen(name) >= size_t(size)) {
		gameLocal.Error("'%s' on weapon '%s' is longer than %d characters", key, weaponName, size - 1);
	}
	kaStr::Copynz(dest, name, size);
}

}  // namespace

// The four light handles have to be -1 and the owner null before the body runs. Clear passes each
// handle to FreeLight, which frees whatever is not -1, and it uses the owner whenever there is
// one.
kaWeapon::kaWeapon()
	: status(WEAPON_STATUS_HOLSTERED), scriptThread(nullptr), stateBlendFrames(0), animEndTime(0),
	  scriptLinked(false), owner(nullptr), berserk(2), weaponDef(nullptr),
	  meleeDef(nullptr), ejectBrassDelay(0), guiLightHandle(-1), muzzleFlashHandle(-1),
	  worldMuzzleFlashHandle(-1), flashColor(vec3_origin), muzzleFlashEnd(0), nozzleGlowHandle(-1),
	  grabberState(-1) {
	// Clear frees the lights through their handles but leaves these descriptions as they are, so
	// they are zeroed once here.
	memset(&guiLight, 0, sizeof(guiLight));
	memset(&muzzleFlash, 0, sizeof(muzzleFlash));
	memset(&worldMuzzleFlash, 0, sizeof(worldMuzzleFlash));
	memset(&nozzleGlow, 0, sizeof(nozzleGlow));
	// This comes before Clear because Clear calls FreeModelDef, which must not meet an
	// uninitialized handle.
	modelDefHandle = -1;
	Clear();
	fl.networkSync = true;
}

kaWeapon::~kaWeapon() {
	// the owner may be going too; nothing of it is needed from here on
	owner = nullptr;
	// With the owner null, Clear skips the listener id and the grabber update, the two places
	// where its body reads the owner.
	Clear();
	// removed through the event queue: a failed restore deletes every object
	// it made itself, and must not meet the model a second time
	if (kaAnimatedEntity *model = worldModel.GetEntity()) {
		model->PostEventMS(&EV_Remove, 0);
	}
	if (OwnsScriptThread()) {
		delete scriptThread;
	}
	scriptThread = nullptr;
}

// Compares the pointer with the living threads and never dereferences it, so the question can be
// asked even when the thread has already been freed. A null pointer ends the loop at once and
// gives false.
bool kaWeapon::OwnsScriptThread() const {
	// a failed restore frees its threads before its entities; a thread gone
	// from the thread list is no longer the weapon's
	for (int i = 0; scriptThread && i < kaThread::NumThreads(); i++) {
		if (kaThread::GetThreadByIndex(i) == scriptThread) {
			return true;
		}
	}
	return false;
}

// Makes the parts that last as long as the entity: the world model, which a client does not spawn
// itself, and the script thread, which the destructor deletes. Weapon definitions come and go
// later through GetWeaponDef.
void kaWeapon::Spawn() {
	if (!gameLocal.isClient) {
		kaEntity *model = gameLocal.SpawnEntityType(kaAnimatedEntity::Type, nullptr);
		worldModel = static_cast<kaAnimatedEntity *>(model);
		if (model) {
			model->fl.networkSync = true;
		}
	}
	// the weapon's own thread runs only when the weapon executes it
	scriptThread = new kaThread();
	scriptThread->ManualDelete();
	scriptThread->SetOwnerRuns();
	grabber.Initialize();
}

// Gives the weapon its owner, once. It has to happen before GetWeaponDef is called with a real
// name, since loading asks the owner for ammunition, entity number and body. For an owner named
// "player1" the entities become "player1_weapon" and "player1_weapon_worldmodel". The weapon is
// named first because the thread takes over its name.
void kaWeapon::SetOwner(kaWeaponOwner *newOwner) {
	assert(!owner);
	owner = newOwner;
	SetName(va("%s_weapon", owner->Actor()->name.c_str()));
	if (scriptThread) {
		scriptThread->SetThreadName(name.c_str());
	}
	if (kaAnimatedEntity *model = worldModel.GetEntity()) {
		model->SetName(va("%s_weapon_worldmodel", owner->Actor()->name.c_str()));
	}
}

// The handle is taken by reference and ends as -1 even when there is no render world any more, so
// a second call for the same light does nothing.
void kaWeapon::FreeLight(int &handle) {
	if (handle != -1 && gameRenderWorld) {
		gameRenderWorld->FreeLightDef(handle);
	}
	handle = -1;
}

// The records hold the handles and emitter pointers, so both tables are walked before they are
// emptied. Smoke has no entity to remove, and an emitter may be null when none could be spawned.
// Emitters go through the event queue instead of being deleted on the spot.
void kaWeapon::ClearParticlesAndLights() {
	for (int i = 0; i < weaponParticles.Num(); i++) {
		WeaponParticle_t *part = nullptr;
		weaponParticles.GetIndex(i, &part);
		if (!part->smoke && part->emitter) {
			part->emitter->PostEventMS(&EV_Remove, 0);
		}
	}
	weaponParticles.Clear();
	for (int i = 0; i < weaponLights.Num(); i++) {
		WeaponLight_t *light = nullptr;
		weaponLights.GetIndex(i, &light);
		FreeLight(light->lightHandle);
	}
	weaponLights.Clear();
}

// Serves as initializer, as the first step of every load and as the last clean-up. It runs with or
// without an owner, and it does not reset the owner or the world model pointer, which stay for the
// next definition.
void kaWeapon::Clear() {
	// A clear still waiting in the queue would otherwise run after the next load and wipe the new
	// weapon.
	CancelEvents(&EV_Weapon_Clear);
	// The script object is taken down while it still has its type, and freed after that. The seven
	// variables refer to fields inside it, so they are unlinked as well until LinkScriptVariables
	// ties them to the next object.
	DeconstructScriptObject();
	scriptObject.Free();
	for (kaScriptBool *link : {&WEAPON_ATTACK, &WEAPON_RELOAD, &WEAPON_NETRELOAD, &WEAPON_NETENDRELOAD,
			 &WEAPON_NETFIRING, &WEAPON_RAISEWEAPON, &WEAPON_LOWERWEAPON}) {
		link->Unlink();
	}

	FreeLight(muzzleFlashHandle);
	FreeLight(worldMuzzleFlashHandle);
	FreeLight(guiLightHandle);
	FreeLight(nozzleGlowHandle);

	// Zeroing also drops the GUI pointer in guis[0], which makes UpdateGUI return early. The
	// entity number and the first four shader parameters must be put back afterwards.
	memset(&renderEntity, 0, sizeof(renderEntity));
	renderEntity.entityNum = entityNumber;
	for (int i = 0; i < 4; i++) {
		renderEntity.shaderParms[i] = 1.0f;
	}
	renderEntity.noShadow = true;
	renderEntity.noSelfShadow = true;

	FreeSoundEmitter(true);
	memset(&refSound, 0, sizeof(refSound));
	refSound.diversity = -1.0f;
	if (owner) {
		refSound.listenerId = owner->Actor()->GetListenerId();
	}
	// Each pass deletes one match and searches again from the start, because deleting changes the
	// dictionary being searched. The key is copied first, since the pair it belongs to disappears
	// in Delete.
	while (const kaKeyValue *kv = spawnArgs.MatchPrefix("snd_")) {
		const kaStr key = kv->GetKey();
		spawnArgs.Delete(key.c_str());
	}

	hideTime = 300;
	hideDistance = -15.0f;
	// Sets the start so far back that a hide movement counts as finished: at time 10000 with a
	// hideTime of 300 it becomes 9700, a full duration ago.
	hideStartTime = gameLocal.time - hideTime;
	hideStart = hideEnd = hideOffset = 0.0f;
	hidden = false;
	disabled = false;

	muzzleSmoke = nullptr;
	muzzleSmokeStartTime = 0;
	continuousSmoke = false;
	strikeSmoke = nullptr;
	strikeSmokeStartTime = 0;
	strikePos.Zero();
	strikeAxis.Identity();
	nextStrikeFx = 0;
	icon = "";

	playerViewAxis.Identity();
	viewWeaponAxis.Identity();
	muzzleAxis.Identity();
	playerViewOrigin.Zero();
	viewWeaponOrigin.Zero();
	muzzleOrigin.Zero();
	pushVelocity.Zero();

	status = WEAPON_STATUS_HOLSTERED;
	currentState = "";
	pendingState = "";
	stateBlendFrames = 0;
	animEndTime = 0;
	projectileDict.Clear();
	meleeDef = nullptr;
	meleeDefName = "";
	meleeDistance = 0.0f;
	brassDict.Clear();
	flashTime = 250;
	lightOn = false;
	silentFire = false;

	if (owner) {
		grabber.Update(owner, true);
	}
	grabberState = -1;

	kickEndTime = 0;
	muzzleKickTime = 0;
	muzzleKickMaxTime = 0;
	muzzleKickAngles.Zero();
	muzzleKickOffset.Zero();
	ammoType = 0;
	ammoRequired = 0;
	clipSize = 0;
	ammoInClip = 0;
	lowAmmo = 0;
	powerAmmo = false;
	// This 90 holds while no definition is loaded; a definition without a "zoomFov" key gets 70
	// instead.
	zoomFov = 90;
	viewBarrelJoint = viewFlashJoint = viewEjectJoint = viewGuiLightJoint = viewVentLightJoint = NO_JOINT;
	worldFlashJoint = worldMuzzleJoint = worldEjectJoint = viewSmokeJoint = NO_JOINT;

	ClearParticlesAndLights();

	allowDrop = true;
	hasBloodSplat = false;
	nozzleGlowHandle = -1;
	nozzleFxFade = 1500;
	nozzleGlowRadius = 10.0f;
	weaponAngleOffsetAverages = 0;
	weaponAngleOffsetScale = 0.0f;
	weaponAngleOffsetMax = 0.0f;
	weaponOffsetTime = 0.0f;
	weaponOffsetScale = 0.0f;
	nozzleGlowShader = nullptr;
	lastAttackTime = 0;
	nozzleFx = false;
	nozzleGlowColor.Zero();

	animator.ClearAllAnims(gameLocal.time, 0);
	FreeModelDef();

	firing = false;
	precreatedProjectile = nullptr;
	scriptLinked = false;
	humSound = nullptr;
}

// ---------------------------------------------------------------- definitions

void kaWeapon::GetWeaponDef(const char *objectname, int ammoinclip) {
	// Clearing comes before the name is checked, so a null or empty name still unloads the
	// previous weapon. The rest depends on its order: models before joints, ammunition values
	// before the clip, the script object before the skin, and joints before particles and lights.
	Clear();
	if (!objectname || !objectname[0]) {
		return;
	}
	// AttachWorldModel, InitMuzzleFlash and LoadClip all use the owner without checking it.
	assert(owner);
	weaponDef = gameLocal.FindEntityDef(objectname);
	const kaDict &dict = weaponDef->dict;

	ammoType = GetAmmoNumForName(dict.GetString("ammoType"));
	ammoRequired = dict.GetInt("ammoRequired", "0");
	clipSize = dict.GetInt("clipSize", "0");
	lowAmmo = dict.GetInt("lowAmmo", "0");
	icon = dict.GetString("icon");
	silentFire = dict.GetBool("silent_fire", "0");
	powerAmmo = dict.GetBool("powerAmmo", "0");
	// The kick times, hide_time and flashTime are given in seconds and go through Msec, while
	// nozzleFxFade and ejectBrassDelay are taken as the integers written. The "0.3" default of
	// hide_time equals the 300 that Clear sets.
	muzzleKickTime = Msec(dict, "muzzle_kick_time", "0");
	muzzleKickMaxTime = Msec(dict, "muzzle_kick_maxtime", "0");
	muzzleKickAngles = dict.GetAngles("muzzle_kick_angles", nullptr);
	muzzleKickOffset = dict.GetVector("muzzle_kick_offset", nullptr);
	hideTime = Msec(dict, "hide_time", "0.3");
	hideDistance = dict.GetFloat("hide_distance", "-15");

	const char *smokeName = dict.GetString("smoke_muzzle");
	muzzleSmoke = smokeName[0] ? FindParticle(smokeName, true) : nullptr;
	continuousSmoke = dict.GetBool("continuousSmoke", "0");
	muzzleSmokeStartTime = continuousSmoke ? gameLocal.time : 0;
	smokeName = dict.GetString("smoke_strike");
	strikeSmoke = smokeName[0] ? FindParticle(smokeName, true) : nullptr;
	strikeSmokeStartTime = 0;
	strikePos.Zero();
	strikeAxis.Identity();
	nextStrikeFx = 0;

	// This has to stay ahead of InitMuzzleFlash, which writes guiLight.onlyInViewId. Zeroing the
	// light later would lose the restriction to the owner's view.
	memset(&guiLight, 0, sizeof(guiLight));
	const char *guiLightShader = dict.GetString("mtr_guiLightShader");
	if (guiLightShader[0]) {
		guiLight.material = declManager->FindMaterial(guiLightShader, false);
		guiLight.lightRadius.Set(3.0f, 3.0f, 3.0f);
		guiLight.pointLight = true;
	}

	// The view joints below are looked up by name in this model's animator, so the model must be
	// set first. The world model has its own animator, and InitWorldModel looks up its joints
	// there.
	SetModel(dict.GetString("model_view"));
	InitWorldModel(weaponDef);
	viewBarrelJoint = animator.GetJointHandle("barrel");
	viewFlashJoint = animator.GetJointHandle("flash");
	viewEjectJoint = animator.GetJointHandle("eject");
	viewGuiLightJoint = animator.GetJointHandle("guiLight");
	viewVentLightJoint = animator.GetJointHandle("ventLight");
	const char *smokeJoint = dict.GetString("smoke_joint");
	viewSmokeJoint = smokeJoint[0] ? animator.GetJointHandle(smokeJoint) : NO_JOINT;

	projectileDict.Clear();
	const char *projectileName = dict.GetString("def_projectile");
	// A weapon may have no projectile. If the name is missing, or LoadProjectile turns the
	// definition down, projectileDict stays empty and loading goes on.
	if (projectileName[0]) {
		LoadProjectile(projectileName, objectname);
	}

	InitMuzzleFlash(dict);

	nozzleFx = dict.GetBool("nozzleFx", "0");
	nozzleFxFade = dict.GetInt("nozzleFxFade", "1500");
	nozzleGlowColor = dict.GetVector("nozzleGlowColor", "1 1 1");
	nozzleGlowRadius = dict.GetFloat("nozzleGlowRadius", "10");
	const char *glowShader = dict.GetString("mtr_nozzleGlowShader");
	nozzleGlowShader = glowShader[0] ? declManager->FindMaterial(glowShader, false) : nullptr;

	meleeDistance = dict.GetFloat("melee_distance", "0");
	meleeDefName = dict.GetString("def_melee");
	if (meleeDefName.Length()) {
		// A melee definition that is named but not found stops the load with an error, whereas an
		// unknown brass definition below costs a warning and leaves brassDict empty.
		meleeDef = gameLocal.FindEntityDef(meleeDefName.c_str(), false);
		if (!meleeDef) {
			gameLocal.Error(CAUSE_NOT_FOUND, "Unknown melee '%s'", meleeDefName.c_str());
		}
	}
	brassDict.Clear();
	ejectBrassDelay = dict.GetInt("ejectBrassDelay", "0");
	const char *brassName = dict.GetString("def_ejectBrass");
	if (brassName[0]) {
		if (const kaDict *brass = gameLocal.FindEntityDefDict(brassName, false)) {
			brassDict = *brass;
		} else {
			gameLocal.Warning("Unknown brass '%s'", brassName);
		}
	}

	if (ammoType < 0 || ammoType >= AMMO_TYPE_COUNT) {
		gameLocal.Warning("Unknown ammotype in object '%s'", objectname);
	}
	// Needs ammoType, ammoRequired and clipSize, all read above, because a fresh clip is taken
	// from the owner's supply.
	LoadClip(ammoinclip);

	renderEntity.guis[0] = nullptr;
	const char *guiName = dict.GetString("gui");
	if (guiName[0]) {
		renderEntity.guis[0] = uiManager->FindGui(guiName, true, true, false);
	}

	zoomFov = dict.GetInt("zoomFov", "70");
	berserk = dict.GetInt("berserk", "2");
	weaponAngleOffsetAverages = dict.GetInt("weaponAngleOffsetAverages", "10");
	weaponAngleOffsetScale = dict.GetFloat("weaponAngleOffsetScale", "0.25");
	weaponAngleOffsetMax = dict.GetFloat("weaponAngleOffsetMax", "10");
	weaponOffsetTime = dict.GetFloat("weaponOffsetTime", "400");
	weaponOffsetScale = dict.GetFloat("weaponOffsetScale", "0.005");

	SetScriptObject(objectname);

	// Brings in the new weapon's keys, including the snd_ keys Clear removed. It is done before
	// the script object is constructed, so that script code run from there finds this weapon's
	// values and not those of the one before.
	spawnArgs = dict;
	const char *hum = spawnArgs.GetString("snd_hum");
	if (hum[0]) {
		humSound = declManager->FindSound(hum);
		StartSoundShader(humSound, HUM_SOUND_CHANNEL, 0, false, nullptr);
	}
	// Must be set before UpdateSkin, which returns without doing anything while it is false. By
	// now SetScriptObject has linked the variables.
	scriptLinked = true;
	ConstructScriptObject();
	UpdateSkin();

	const bool slowmo = spawnArgs.GetBool("slowmo", "0");
	// The world model is put in the same time group as the weapon, so the two do not run at
	// different speeds when time is slowed.
	DetermineTimeGroup(slowmo);
	if (kaAnimatedEntity *model = worldModel.GetEntity()) {
		model->DetermineTimeGroup(slowmo);
	}

	// In multiplayer both tables stay empty, as Clear left them, and no emitter entities are
	// spawned.
	if (!gameLocal.isMultiplayer) {
		LoadParticlesAndLights(dict);
	}
}

// Copies the projectile's dictionary only after every check has passed, so a rejected definition
// leaves projectileDict untouched. The spawnclass must be kaProjectile or derive from it;
// kaQRVProjectile, for instance, passes.
void kaWeapon::LoadProjectile(const char *projectileName, const char *weaponName) {
	const kaDict *projectile = gameLocal.FindEntityDefDict(projectileName, false);
	if (!projectile) {
		gameLocal.Warning("Unknown projectile '%s' in weapon '%s'", projectileName, weaponName);
		return;
	}
	const char *spawnclass = projectile->GetString("spawnclass");
	const kaTypeInfo *cls = kaClass::GetClass(spawnclass);
	const kaTypeInfo *projectileClass = kaClass::GetClass("kaProjectile");
	if (!cls || !projectileClass || !cls->IsType(*projectileClass)) {
		gameLocal.Warning("Invalid spawnclass '%s' on projectile '%s' (used by weapon '%s')", spawnclass,
			projectileName, weaponName);
		return;
	}
	projectileDict = *projectile;
}

// Fills in the descriptions of the two muzzle flash lights, and the view restriction of the GUI
// light and nozzle glow. No light is added to the render world here.
void kaWeapon::InitMuzzleFlash(const kaDict &dict) {
	const char *flashShader = dict.GetString("mtr_flashShader");
	const bool flashPointLight = dict.GetBool("flashPointLight", "1");
	flashColor = dict.GetVector("flashColor", "0 0 0");
	const float flashRadius = float(dict.GetInt("flashRadius", "0"));
	flashTime = Msec(dict, "flashTime", "0.25");
	const kaVec3 flashTarget = dict.GetVector("flashTarget", nullptr);
	const kaVec3 flashUp = dict.GetVector("flashUp", nullptr);
	const kaVec3 flashRight = dict.GetVector("flashRight", nullptr);

	memset(&muzzleFlash, 0, sizeof(muzzleFlash));
	// AttachWorldModel builds the same sum for hideShadowInLightId. The two must stay equal, or
	// the view's flash would throw the world model's shadow.
	muzzleFlash.lightId = VIEW_FLASH_LIGHT_ID + owner->Actor()->entityNumber;
	// the view's flash lights only its owner's view, and so do the GUI light
	// and the nozzle glow
	muzzleFlash.onlyInViewId = owner->Actor()->entityNumber + 1;
	guiLight.onlyInViewId = owner->Actor()->entityNumber + 1;
	nozzleGlow.onlyInViewId = owner->Actor()->entityNumber + 1;
	muzzleFlash.pointLight = flashPointLight;
	muzzleFlash.material = flashShader[0] ? declManager->FindMaterial(flashShader, false) : nullptr;
	muzzleFlash.shaderParms[0] = flashColor[0];
	muzzleFlash.shaderParms[1] = flashColor[1];
	muzzleFlash.shaderParms[2] = flashColor[2];
	muzzleFlash.shaderParms[3] = 1.0f;
	muzzleFlash.lightRadius.Set(flashRadius, flashRadius, flashRadius);
	// A flash that is not a point light is projected: target, up and right span its volume, and
	// end is set to the target so that the light stops there.
	if (!flashPointLight) {
		muzzleFlash.target = flashTarget;
		muzzleFlash.up = flashUp;
		muzzleFlash.right = flashRight;
		muzzleFlash.end = flashTarget;
	}

	// the world model's flash is never seen in the owner's own view
	worldMuzzleFlash = muzzleFlash;
	// View ids are the entity number plus one because 0 means no restriction, so the player with
	// entity number 0 has view 1. The copy still carries the owner's onlyInViewId; left in place
	// beside hideInViewId, it would limit the light to the one view it is hidden in, and nobody
	// would see it.
	worldMuzzleFlash.hideInViewId = owner->Actor()->entityNumber + 1;
	worldMuzzleFlash.onlyInViewId = 0;
	worldMuzzleFlash.lightId = WORLD_FLASH_LIGHT_ID + owner->Actor()->entityNumber;
}

// A kept clip that fits is used as it is and costs nothing: with a clipSize of 12, a kept 5 stays
// 5. A negative or oversized value means a fresh load: -1 with 30 rounds available gives 12 and
// charges the owner 12, and with 7 available it gives 7.
void kaWeapon::LoadClip(int ammoinclip) {
	ammoInClip = ammoinclip;
	if (ammoInClip >= 0 && ammoInClip <= clipSize) {
		return;
	}
	// loaded fresh from the inventory
	ammoInClip = clipSize;
	const int available = owner->HasAmmo(ammoType, ammoRequired);
	if (ammoInClip > available) {
		ammoInClip = available;
	}
	// an unlimited supply leaves the clip at -1 and takes nothing, where
	// spending the -1 would add a round to the count
	if (ammoInClip >= 0) {
		owner->UseAmmo(ammoType, ammoInClip);
	}
}

// Both failures here are errors, not warnings, because the weapon's behaviour comes from this
// object. The variables are linked last, since their fields are looked up by name in the type just
// set.
void kaWeapon::SetScriptObject(const char *weaponName) {
	const char *scriptName = nullptr;
	if (!weaponDef->dict.GetString("weapon_scriptobject", nullptr, &scriptName)) {
		gameLocal.Error(CAUSE_NOT_FOUND, "No 'weapon_scriptobject' set on '%s'.", weaponName);
	}
	if (!scriptObject.SetType(scriptName)) {
		gameLocal.Error(CAUSE_NOT_FOUND, "Script object '%s' not found on weapon '%s'.", scriptName, weaponName);
	}
	LinkScriptVariables();
}

void kaWeapon::LinkScriptVariables() {
	const struct {
		kaScriptBool *variable;
		const char *name;
	} links[] = {
		{&WEAPON_ATTACK, "WEAPON_ATTACK"},
		{&WEAPON_RELOAD, "WEAPON_RELOAD"},
		{&WEAPON_NETRELOAD, "WEAPON_NETRELOAD"},
		{&WEAPON_NETENDRELOAD, "WEAPON_NETENDRELOAD"},
		{&WEAPON_NETFIRING, "WEAPON_NETFIRING"},
		{&WEAPON_RAISEWEAPON, "WEAPON_RAISEWEAPON"},
		{&WEAPON_LOWERWEAPON, "WEAPON_LOWERWEAPON"},
	};
	for (const auto &link : links) {
		// Clear has unlinked all seven, so each load has to link them again. A name the script
		// type does not have makes LinkTo return false.
		if (link.variable->LinkTo(scriptObject, link.name)) {
			continue;
		}
		// The one field a script may leave out is recognized by its address. It then stays
		// unlinked and the loop carries on with the rest.
		if (link.variable == &WEAPON_NETFIRING) {
			gameLocal.Printf("weapon script has no WEAPON_NETFIRING (pre-1.2 script data), continuing without it\n");
			continue;
		}
		gameLocal.Error(CAUSE_NOT_FOUND, "Missing '%s' field in script object '%s'", link.name, scriptObject.GetTypeName());
	}
}

void kaWeapon::LoadParticlesAndLights(const kaDict &dict) {
	const char *weaponName = weaponDef->GetName();
	// The value of each weapon_particle key is itself the prefix of further keys. A value of
	// "steam" leads to steam_joint, steam_smoke and steam_particle. The lights below are laid out
	// the same way with _joint, _shader and _radius.
	for (const kaKeyValue *kv = dict.MatchPrefix("weapon_particle"); kv;
		 kv = dict.MatchPrefix("weapon_particle", kv)) {
		const char *partName = kv->GetValue().c_str();
		WeaponParticle_t part;
		// Zeroing leaves particle and emitter null, so a record that gets neither can still be
		// told apart when the table is cleared.
		memset(&part, 0, sizeof(part));
		CopyName(part.name, sizeof(part.name), partName, kv->GetKey().c_str(), weaponName);
		part.joint = animator.GetJointHandle(dict.GetString(va("%s_joint", partName)));
		part.smoke = dict.GetBool(va("%s_smoke", partName), "0");
		part.active = false;
		part.startTime = 0;
		CopyName(part.particleName, sizeof(part.particleName), dict.GetString(va("%s_particle", partName)),
			va("%s_particle", partName), weaponName);
		if (part.smoke) {
			part.particle = FindParticle(part.particleName, false);
		} else if (const kaDict *emitterDef = gameLocal.FindEntityDefDict("func_emitter", false)) {
			// The emitter's arguments are set on a copy, since the definition's own dictionary is
			// shared with everything else that spawns from it. With start_off the emitter waits
			// until it is switched on, in keeping with active being false.
			kaDict args = *emitterDef;
			args.Set("model", part.particleName);
			args.Set("start_off", "1");
			kaEntity *emitter = nullptr;
			gameLocal.SpawnEntityDef(args, &emitter, false);
			part.emitter = emitter;
			if (emitter) {
				emitter->BecomeActive(TH_THINK);
			}
		} else {
			// an emitter needs its class; the particle stays without one
			gameLocal.Warning("No 'func_emitter' definition for particle '%s' of weapon '%s'", partName,
				weaponName);
		}
		weaponParticles.Set(part.name, part);
	}

	for (const kaKeyValue *kv = dict.MatchPrefix("weapon_light"); kv; kv = dict.MatchPrefix("weapon_light", kv)) {
		const char *lightName = kv->GetValue().c_str();
		WeaponLight_t light;
		memset(&light, 0, sizeof(light));
		// The zero left by memset would pass for a real handle, and FreeLight would then free a
		// light that is not this record's.
		light.lightHandle = -1;
		light.active = false;
		light.startTime = 0;
		CopyName(light.name, sizeof(light.name), lightName, kv->GetKey().c_str(), weaponName);
		light.joint = animator.GetJointHandle(dict.GetString(va("%s_joint", lightName)));
		const char *shader = dict.GetString(va("%s_shader", lightName));
		light.light.material = shader[0] ? declManager->FindMaterial(shader, false) : nullptr;
		const float radius = dict.GetFloat(va("%s_radius", lightName), "0");
		light.light.lightRadius.Set(radius, radius, radius);
		light.light.pointLight = true;
		light.light.noShadows = true;
		// Like the GUI light and nozzle glow, these extras light just the owner's view.
		light.light.onlyInViewId = owner->Actor()->entityNumber + 1;
		weaponLights.Set(light.name, light);
	}
}

// ---------------------------------------------------------------- the world model

void kaWeapon::InitWorldModel(const kaDeclEntityDef *def) {
	kaAnimatedEntity *model = worldModel.GetEntity();
	assert(model && def);
	// Where asserts are compiled out this check still stops the set-up, and the world joints keep
	// the NO_JOINT that Clear gave them.
	if (!model || !def) {
		return;
	}
	AttachWorldModel(model, def->dict);
	kaAnimator *modelAnimator = model->GetAnimator();
	// Looked up after AttachWorldModel because that call gives the animator its model.
	worldFlashJoint = modelAnimator->GetJointHandle("flash");
	worldMuzzleJoint = modelAnimator->GetJointHandle("muzzle");
	worldEjectJoint = modelAnimator->GetJointHandle("eject");
}

void kaWeapon::AttachWorldModel(kaAnimatedEntity *model, const kaDict &dict) {
	const char *modelName = dict.GetString("model_world");
	const char *attach = dict.GetString("joint_attach");
	// The entity is reused for weapon after weapon, so the previous skin is dropped first. Show
	// further down likewise undoes the Hide left by a weapon without a world model.
	model->SetSkin(nullptr);
	// Both a model and a joint to hang it on are needed; with either one missing the entity stays,
	// hidden and without a model.
	if (!modelName[0] || !attach[0]) {
		model->SetModel("");
		model->Hide();
		return;
	}
	model->Show();
	model->SetModel(modelName);
	if (const kaDeclModelDef *modelDef = model->GetAnimator()->ModelDef()) {
		model->SetSkin(modelDef->GetDefaultSkin());
	}
	// Without contents and a clip model, the carried weapon neither blocks movement nor stops
	// traces.
	model->GetPhysics()->SetContents(0);
	model->GetPhysics()->SetClipModel(nullptr, 1.0f);
	model->BindToJoint(OwnerActor(), attach, true);
	// Once the model is bound, origin and axis are relative to the joint, so zero and identity
	// place it exactly there. Set before the binding, they would mean the world's origin.
	model->GetPhysics()->SetOrigin(vec3_origin);
	model->GetPhysics()->SetAxis(mat3_identity);
	// the owner sees neither the world model nor its shadow, and the view's
	// muzzle flash casts no shadow of it
	renderEntity_s *modelEntity = model->GetRenderEntity();
	modelEntity->hideInViewId = owner->Actor()->entityNumber + 1;
	modelEntity->hideShadowInViewId = owner->Actor()->entityNumber + 1;
	modelEntity->hideShadowInLightId = VIEW_FLASH_LIGHT_ID + owner->Actor()->entityNumber;
}

// ---------------------------------------------------------------- caching

void kaWeapon::CacheWeapon(const char *weaponName) {
	// Works on the definition alone and needs no weapon entity. An unknown name is passed over
	// silently.
	const kaDeclEntityDef *def = gameLocal.FindEntityDef(weaponName, false);
	if (!def) {
		return;
	}
	const char *brassName = def->dict.GetString("def_ejectBrass");
	if (brassName[0]) {
		if (const kaDeclEntityDef *brass = gameLocal.FindEntityDef(brassName, false)) {
			const char *clipModelName = brass->dict.GetString("clipmodel");
			// Brass without a collision model of its own uses its visible model for collision.
			if (!clipModelName[0]) {
				clipModelName = brass->dict.GetString("model");
			}
			// only fills the collision model's cache
			kaTraceModel trm;
			collisionModelManager->TrmFromModel(clipModelName, trm);
		}
	}
	const char *guiName = def->dict.GetString("gui");
	if (guiName[0]) {
		// The returned GUI is not kept; the call is made for its loading alone.
		uiManager->FindGui(guiName, true, false, true);
	}
}

// ---------------------------------------------------------------- skin, GUI, ammunition

bool kaWeapon::UpdateSkin() {
	// True means the script function was actually called. False covers three cases: no linked
	// script object, no UpdateSkin function in it, or no frame command thread to run it on.
	if (!scriptLinked) {
		return false;
	}
	const function_t *func = scriptObject.GetFunction("UpdateSkin");
	if (!func) {
		gameLocal.Warning("Can't find function 'UpdateSkin' in object '%s'", scriptObject.GetTypeName());
		return false;
	}
	if (!gameLocal.frameCommandThread) {
		return false;
	}
	// Runs on the game's frame command thread and not on scriptThread, so the state the weapon's
	// script is in is left undisturbed.
	gameLocal.frameCommandThread->CallFunction(this, func, true);
	gameLocal.frameCommandThread->Execute();
	return true;
}

void kaWeapon::UpdateGUI() {
	kaUserInterface *gui = renderEntity.guis[0];
	if (!gui || status == WEAPON_STATUS_HOLSTERED || !owner || owner->WeaponLost()) {
		return;
	}
	// only a spectator following the owner sees another player's weapon
	if (gameLocal.localClientNum != owner->Actor()->entityNumber &&
		!gameLocal.LocalPlayerFollows(owner->Actor()->entityNumber)) {
		return;
	}

	const int inClip = ammoInClip;
	const int available = owner->HasAmmo(ammoType, ammoRequired);
	// A negative count means an unlimited supply: the ammunition text is blanked, and the total,
	// clips and combined strings are not written in this pass.
	if (available < 0) {
		gui->SetStateString("player_ammo", "");
	} else {
		gui->SetStateString("player_totalammo", va("%i", available));
		// With a clipSize of 12, 5 rounds loaded and 30 available, the GUI gets "30", "5", "2" and
		// "5/30"; the clips are 30 / 12 rounded down. A clipSize of 0 shows "--" and also keeps
		// the division from being made.
		gui->SetStateString("player_ammo", clipSize ? va("%i", inClip) : "--");
		gui->SetStateString("player_clips", clipSize ? va("%i", available / clipSize) : "--");
		gui->SetStateString("player_allammo", va("%i/%i", inClip, available));
	}
	gui->SetStateBool("player_ammo_empty", available == 0);
	gui->SetStateBool("player_clip_empty", inClip == 0);
	gui->SetStateBool("player_clip_low", inClip <= lowAmmo);
	gui->SetStateString("player_ammo_count", va("%i", AmmoCount()));
	gui->SetStateString("grabber_state", va("%i", grabberState));
}

// Asks with the weapon's need per shot, while AmmoCount asks with 1, so the two can differ when
// ammoRequired is not 1. Without an owner both return 0.
int kaWeapon::AmmoAvailable() const {
	return owner ? owner->HasAmmo(ammoType, ammoRequired) : 0;
}

int kaWeapon::AmmoCount() const {
	return owner ? owner->HasAmmo(ammoType, 1) : 0;
}

void kaWeapon::GetWeaponAngleOffsets(int *average, float *scale, float *max) const {
	*average = weaponAngleOffsetAverages;
	*scale = weaponAngleOffsetScale;
	*max = weaponAngleOffsetMax;
}

void kaWeapon::GetWeaponTimeOffsets(float *time, float *scale) const {
	*time = weaponOffsetTime;
	*scale = weaponOffsetScale;
}
