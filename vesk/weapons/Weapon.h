// The weapon a player holds: the first-person view model drawn only in its
// owner's view, and a third-person world model bound to a joint of the
// owner's body. Each player owns one weapon entity for the whole map; a
// switch reloads it from another weapon definition. Its behaviour is its
// script object's: the weapon runs the script's states on a thread of its
// own once a frame, the player's code makes requests through seven boolean
// variables of the script and reads the readiness the script reports.
//
// The facets live in their own source files: Weapon.cpp (construction,
// spawn, clearing, loading a weapon definition, the world model, caching,
// the view model's GUI), Weapon_ammo.cpp (the ammunition types by name and
// number), Weapon_script.cpp (the script object, its states and thread, the
// requests of the owner), Weapon_events.cpp (the script events),
// Weapon_present.cpp (the per-frame placement of the view model and what it
// draws), Weapon_save.cpp (the save image).
#pragma once

#include "framework/services/RenderWorld.h"
#include "kalib/Dict.h"
#include "kalib/Str.h"
#include "kalib/containers/HashTable.h"
#include "kalib/math/Angles.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "vesk/entities/AnimatedEntity.h"
#include "vesk/weapons/WeaponOwner.h"

class kaProjectile;
#include "vesk/script/ScriptVariable.h"
#include "vesk/weapons/Grabber.h"

class kaDeclEntityDef;
class kaDeclParticle;
class kaMaterial;
class kaSoundShader;
class kaThread;

// The weapon clears itself through this event when its owner dies.
extern const kaEventDef EV_Weapon_Clear;
extern const kaEventDef EV_Weapon_State;
// Events the launches post and tests send.
extern const kaEventDef EV_Weapon_EjectBrass;
extern const kaEventDef EV_Weapon_Melee;
extern const kaEventDef EV_Weapon_Flashlight;
extern const kaEventDef EV_Weapon_LaunchPowerup;
extern const kaEventDef EV_Weapon_LaunchProjectiles;
extern const kaEventDef EV_Weapon_AddToClip;

enum kaWeaponStatus {
	WEAPON_STATUS_READY = 0,
	WEAPON_STATUS_OUT_OF_AMMO = 1,
	WEAPON_STATUS_RELOADING = 2,
	WEAPON_STATUS_HOLSTERED = 3,
	WEAPON_STATUS_RISING = 4,
	WEAPON_STATUS_LOWERING = 5,
};

// The light id of the muzzle flash at the world model: this plus the
// owner's entity number (the view's flash has VIEW_FLASH_LIGHT_ID plus it).
const int WORLD_FLASH_LIGHT_ID = 1;
// Characters of the names the weapon's particle and light records keep,
// the terminator included.
const int WEAPON_NAME_SIZE = 64;
const int WEAPON_PARTICLE_NAME_SIZE = 128;

// A particle effect of the weapon by name: smoke drawn from its particle
// declaration at a view joint, or an emitter entity that follows the joint.
struct WeaponParticle_t {
	char name[WEAPON_NAME_SIZE];
	char particleName[WEAPON_PARTICLE_NAME_SIZE];
	bool active;
	int startTime;
	jointHandle_t joint;
	bool smoke;
	const kaDeclParticle *particle;  // smoke only
	kaEntity *emitter;               // not smoke only
};

// An extra light of the weapon by name, at a view joint.
struct WeaponLight_t {
	char name[WEAPON_NAME_SIZE];
	bool active;
	int startTime;
	jointHandle_t joint;
	int lightHandle;  // -1: not in the render world
	renderLight_s light;
};

class kaWeapon : public kaAnimatedEntity {
public:
	KA_GAME_CLASS(kaWeapon);

	static constexpr jointHandle_t NO_JOINT = -1;
	// The idle hum's sound channel.
	static constexpr int HUM_SOUND_CHANNEL = 3;
	// Network events, after the entity's two.
	enum {
		WEAPON_NET_EVENT_RELOAD = 2,
		WEAPON_NET_EVENT_END_RELOAD = 3,
		WEAPON_NET_EVENT_CHANGE_SKIN = 4,
	};

	kaWeapon();
	~kaWeapon() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// ---- network state (Weapon_network.cpp)
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;
	bool ClientReceiveEvent(int event, int time, const kaBitMsg &msg) override;
	void ClientPredictionThink() override;

	// ---- set-up and definitions (Weapon.cpp)
	void SetOwner(kaWeaponOwner *owner);
	kaWeaponOwner *GetOwner() const { return owner; }
	// Back to the empty state: no definition, no script object, no lights.
	void Clear();
	// Loads the definition; ammoinclip is the clip the owner's inventory kept
	// for it (negative: none kept). A null or empty name leaves it empty.
	void GetWeaponDef(const char *objectname, int ammoinclip);
	void InitWorldModel(const kaDeclEntityDef *def);
	static void CacheWeapon(const char *weaponName);
	bool UpdateSkin();
	void UpdateGUI();
	const kaDeclEntityDef *WeaponDef() const { return weaponDef; }
	// A definition loaded: its script's variables linked, its object made.
	bool IsLinked() const { return scriptLinked; }
	kaAnimatedEntity *GetWorldModel() const { return worldModel.GetEntity(); }

	// ---- ammunition (Weapon_ammo.cpp): the types by class name and number
	static ammo_t GetAmmoNumForName(const char *ammoname);
	static const char *GetAmmoNameForNum(ammo_t ammonum);
	static const char *GetAmmoPickupNameForNum(ammo_t ammonum);
	const char *Icon() const { return icon.c_str(); }
	int AmmoInClip() const { return ammoInClip; }
	void ResetAmmoClip() { ammoInClip = -1; }
	ammo_t GetAmmoType() const { return ammoType; }
	int AmmoAvailable() const;
	int AmmoCount() const;
	int ClipSize() const { return clipSize; }
	int LowAmmo() const { return lowAmmo; }
	int AmmoRequired() const { return ammoRequired; }
	int GetZoomFov() const { return zoomFov; }
	void GetWeaponAngleOffsets(int *average, float *scale, float *max) const;
	void GetWeaponTimeOffsets(float *time, float *scale) const;
	int GetGrabberState() const { return grabberState; }
	const kaGrabber &GetGrabber() const { return grabber; }

	// ---- the script (Weapon_script.cpp)
	kaThread *ConstructScriptObject() override;
	void DeconstructScriptObject() override;
	bool ShouldConstructScriptObjectAtSpawn() const override { return false; }
	// Makes the script object's function of that name the running state.
	void SetState(const char *statename, int blendFrames);
	// Runs the script once for a new frame.
	void UpdateScript();
	// The owner drives the weapon; it does nothing of its own.
	void Think() override {}
	const char *CurrentState() const { return currentState.c_str(); }
	const char *PendingState() const { return pendingState.c_str(); }
	kaWeaponStatus Status() const { return status; }

	// ---- the owner's requests (Weapon_script.cpp)
	void Raise();
	void PutAway();
	void Reload();
	void LowerWeapon();
	void RaiseWeapon();
	void HideWeapon();
	void ShowWeapon();
	void BeginAttack();
	void EndAttack();
	bool IsReady() const;
	bool IsReloading() const { return status == WEAPON_STATUS_RELOADING; }
	bool IsHolstered() const { return status == WEAPON_STATUS_HOLSTERED; }
	bool ShowCrosshair() const;
	bool CanDrop() const;
	void OwnerDied();
	void WeaponStolen();
	// Throws the weapon's "def_dropItem" into the world from the world
	// model; none while drops are not allowed or nothing can be dropped.
	kaEntity *DropItem(const kaVec3 &velocity, int activateDelay, int removeDelay, bool died);
	void EnterCinematic();
	void ExitCinematic();
	void NetCatchup();

	// ---- presentation (Weapon_present.cpp)
	void PresentWeapon(bool showViewModel);
	void SetModel(const char *modelname) override;
	void SetPushVelocity(const kaVec3 &velocity) { pushVelocity = velocity; }
	bool GetGlobalJointTransform(bool viewModel, jointHandle_t jointHandle, kaVec3 &offset, kaMat3 &axis);
	void MuzzleRise(kaVec3 &origin, kaMat3 &axis) const;
	// Places both muzzle flash lights.
	void UpdateFlashPosition();
	// Lights both for the flash time (for good while the flashlight is on).
	void MuzzleFlashLight();
	// What the flashlight's beam meets, a steady trace and a wavering one,
	// is touched by it (triggers) or sees it.
	void AlertMonsters();
	// Blood over the view model, once until it is next put away; false when
	// the view model has no model or eject joint to place it.
	bool BloodSplat(float size);
	void HideWorldModel();
	void ShowWorldModel();
	float HideOffset() const { return hideOffset; }
	// When the smoke of the last melee strike started (0: never).
	int StrikeSmokeStartTime() const { return strikeSmokeStartTime; }

	// The script variables the owner writes and the script reads.
	kaScriptBool WEAPON_ATTACK;
	kaScriptBool WEAPON_RELOAD;
	kaScriptBool WEAPON_NETRELOAD;
	kaScriptBool WEAPON_NETENDRELOAD;
	kaScriptBool WEAPON_NETFIRING;  // may be missing from a script
	kaScriptBool WEAPON_RAISEWEAPON;
	kaScriptBool WEAPON_LOWERWEAPON;

private:
	// ---- script state
	kaWeaponStatus status;
	kaThread *scriptThread;  // owned
	kaStr currentState;
	kaStr pendingState;
	int stateBlendFrames;
	int animEndTime;
	bool scriptLinked;
	// made ahead of the shot; null again once it is gone before the launch
	kaEntityPtr<kaEntity> precreatedProjectile;

	kaWeaponOwner *owner;
	kaEntityPtr<kaAnimatedEntity> worldModel;

	// ---- lowering and raising the view model
	int hideTime;
	float hideDistance;
	int hideStartTime;
	float hideStart;
	float hideEnd;
	float hideOffset;
	bool hidden;
	bool disabled;

	int berserk;

	// ---- placement
	kaVec3 playerViewOrigin;
	kaMat3 playerViewAxis;
	kaVec3 viewWeaponOrigin;
	kaMat3 viewWeaponAxis;
	kaVec3 muzzleOrigin;
	kaMat3 muzzleAxis;
	kaVec3 pushVelocity;

	// ---- the definition and what it names
	const kaDeclEntityDef *weaponDef;
	const kaDeclEntityDef *meleeDef;
	kaDict projectileDict;
	float meleeDistance;
	kaStr meleeDefName;
	kaDict brassDict;
	int ejectBrassDelay;
	kaStr icon;

	// ---- lights
	renderLight_s guiLight;
	int guiLightHandle;
	renderLight_s muzzleFlash;
	int muzzleFlashHandle;
	renderLight_s worldMuzzleFlash;
	int worldMuzzleFlashHandle;
	kaVec3 flashColor;
	int muzzleFlashEnd;
	int flashTime;
	bool lightOn;
	bool silentFire;
	bool allowDrop;
	bool hasBloodSplat;

	// ---- recoil
	int kickEndTime;
	int muzzleKickTime;
	int muzzleKickMaxTime;
	kaAngles muzzleKickAngles;
	kaVec3 muzzleKickOffset;

	// ---- ammunition
	ammo_t ammoType;
	int ammoRequired;  // per shot; 0: none needed
	int clipSize;      // 0: never reloads
	int ammoInClip;    // -1: none loaded, or unlimited
	int lowAmmo;
	bool powerAmmo;
	bool firing;
	int zoomFov;

	// ---- joints
	jointHandle_t viewBarrelJoint;
	jointHandle_t viewFlashJoint;
	jointHandle_t viewEjectJoint;
	jointHandle_t viewGuiLightJoint;
	jointHandle_t viewVentLightJoint;
	jointHandle_t worldFlashJoint;
	jointHandle_t worldMuzzleJoint;
	jointHandle_t worldEjectJoint;
	jointHandle_t viewSmokeJoint;

	kaHashTable<WeaponParticle_t> weaponParticles;
	kaHashTable<WeaponLight_t> weaponLights;

	// ---- sound, smoke and nozzle
	const kaSoundShader *humSound;
	const kaDeclParticle *muzzleSmoke;
	int muzzleSmokeStartTime;
	bool continuousSmoke;
	const kaDeclParticle *strikeSmoke;
	int strikeSmokeStartTime;
	kaVec3 strikePos;
	kaMat3 strikeAxis;
	int nextStrikeFx;
	bool nozzleFx;
	int nozzleFxFade;
	int lastAttackTime;
	renderLight_s nozzleGlow;
	int nozzleGlowHandle;
	kaVec3 nozzleGlowColor;
	const kaMaterial *nozzleGlowShader;
	float nozzleGlowRadius;

	// ---- sway
	int weaponAngleOffsetAverages;
	float weaponAngleOffsetScale;
	float weaponAngleOffsetMax;
	float weaponOffsetTime;
	float weaponOffsetScale;

	kaGrabber grabber;
	int grabberState;  // -1: off

	// The owner's entity; null without an owner.
	kaActor *OwnerActor() const { return owner ? owner->Actor() : nullptr; }
	// Whether scriptThread is still a living thread.
	bool OwnsScriptThread() const;

	// ---- loading (Weapon.cpp)
	void LoadProjectile(const char *projectileName, const char *weaponName);
	// ---- launching (Weapon_fire.cpp)
	bool CanLaunch() const;
	void VaryShot(int time);
	void AimShot(int time);
	void ShotDone(int time, bool launched);
	kaProjectile *SpawnProjectile();
	kaProjectile *NextProjectile();
	kaProjectile *AsProjectile(kaEntity *ent) const;
	kaVec3 LaunchPoint(kaProjectile *proj, const kaBounds &ownerBounds) const;
	kaVec3 ShotDirection(float spreadRad) const;
	void PredictInstantHits(int numProjectiles, float spreadRad);
	const char *StrikeSurface(const trace_t &tr);
	bool Steals(const kaEntity *hitEnt) const;
	void TouchWithFlashlight(const kaVec3 &end);
	void InitMuzzleFlash(const kaDict &dict);
	void LoadClip(int ammoinclip);
	void SetScriptObject(const char *weaponName);
	// The seven variables by name; every one but WEAPON_NETFIRING must be there.
	void LinkScriptVariables();
	void LoadParticlesAndLights(const kaDict &dict);
	void FreeLight(int &handle);
	void ClearParticlesAndLights();
	// The world model's definition set-up: its skin, binding and hiding.
	void AttachWorldModel(kaAnimatedEntity *model, const kaDict &dict);

	// ---- presentation (Weapon_present.cpp)
	void UpdateHideOffset();
	void UpdateNozzleFx();
	void EmitViewSmoke();
	void PresentParticlesAndLights();
	// Starts lowering or raising from hideStart to hideEnd, continuing from
	// where a change the other way had got to.
	void StartHide(float from, float to);
	void PlayOnChannel(int channel, const char *animname, bool cycle);

	// ---- the script events (Weapon_events.cpp)
	void Event_Clear();
	void Event_GetOwner();
	void Event_WeaponState(const char *statename, int blendFrames);
	void Event_WeaponReady();
	void Event_WeaponOutOfAmmo();
	void Event_WeaponReloading();
	void Event_WeaponHolstered();
	void Event_WeaponRising();
	void Event_WeaponLowering();
	void Event_UseAmmo(int amount);
	void Event_AddToClip(int amount);
	void Event_AmmoInClip();
	void Event_AmmoAvailable();
	void Event_TotalAmmoCount();
	void Event_ClipSize();
	void Event_PlayAnim(int channel, const char *animname);
	void Event_PlayCycle(int channel, const char *animname);
	void Event_AnimDone(int channel, int blendFrames);
	void Event_SetBlendFrames(int channel, int blendFrames);
	void Event_GetBlendFrames(int channel);
	void Event_Next();
	void Event_SetSkin(const char *skinname);
	void Event_Flashlight(int enable);
	void Event_GetLightParm(int parmnum);
	void Event_SetLightParm(int parmnum, float value);
	void Event_SetLightParms(float parm0, float parm1, float parm2, float parm3);
	void Event_LaunchProjectiles(int numProjectiles, float spread, float fuseOffset, float launchPower,
		float dmgPower);
	void Event_CreateProjectile();
	void Event_EjectBrass();
	void Event_Melee();
	void Event_GetWorldModel();
	void Event_AllowDrop(int allow);
	void Event_AutoReload();
	void Event_NetReload();
	void Event_IsInvisible();
	void Event_NetEndReload();
	void Event_Grabber(int enable);
	void Event_GrabberHasTarget();
	void Event_GrabberSetGrabDistance(float dist);
	void Event_LaunchProjectilesEllipse(int numProjectiles, float spreada, float spreadb, float fuseOffset,
		float power);
	void Event_LaunchPowerup(const char *powerup, float duration, int useAmmo);
	void Event_StartWeaponSmoke();
	void Event_StopWeaponSmoke();
	void Event_StartWeaponParticle(const char *name);
	void Event_StopWeaponParticle(const char *name);
	void Event_StartWeaponLight(const char *name);
	void Event_StopWeaponLight(const char *name);
};
