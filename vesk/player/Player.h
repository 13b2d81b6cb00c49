// The player: the entity of a human player, driven by its client's user
// command once a tic. Its body is the player physics; its view follows the
// command's angles plus a delta the game can set; its script object carries
// the conditions the player's script reads; its camera builds the render
// view of each tic.
//
// The facets live in their own source files: Player.cpp (construction,
// spawn, initialisation, script links, clip model, placing, restarts, and
// what the game asks of the player: its powers, Escape, its items),
// Player_think.cpp (the think cycle, controls and script conditions),
// Player_move.cpp (movement, speed, bob, landings, touches), Player_view.cpp
// (view and body angles, the camera, the field of view, the view weapon's
// place), Player_damage.cpp (damage, death, the kill and what is given),
// Player_powerups.cpp (the timed powers), Player_weapon.cpp (the weapon
// entity, selecting, switching, firing and reloading, its presentation each
// tic and the weapon's calls back). The inventory is a record of its own
// (Inventory.h).
//
// The player is an actor: the animator, the eye height, the delta view
// angles, the view axis (the model's yaw), the script thread and its channel
// states, the pain timing and the damage groups are the actor's.
// It answers what the weapons ask of their holder (vesk/weapons/WeaponOwner.h).
#pragma once

#include "kalib/containers/HashTable.h"
#include "kalib/containers/List.h"
#include "kalib/math/Angles.h"
#include "kalib/math/Interpolate.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "framework/UsercmdGen.h"
#include "framework/decl/DeclManager.h"
#include "vesk/actors/Actor.h"
#include "vesk/physics/Physics_Player.h"
#include "vesk/player/DragEntity.h"
#include "vesk/player/Inventory.h"
#include "vesk/player/PlayerIcon.h"
#include "vesk/player/PlayerView.h"
#include "vesk/script/ScriptVariable.h"
#include "vesk/weapons/WeaponOwner.h"

class kaCamera;
class kaDeclPDA;
class kaLexer;
class kaMaterial;
class kaDeclSkin;
class kaDeclVideo;
class kaUserInterface;
class kaWeapon;

// Player entity numbers stay below this.
const int MAX_PLAYER_CLIENTS = 32;

// Landing dips of the view, by how hard the landing was.
const int LAND_DEFLECT_TIME = 150;
const int LAND_RETURN_TIME = 300;

// What a spectating player sends in place of the touch event to what it
// touches; a closed door lets the spectator through (the door defines it).
extern const kaEventDef EV_SpectatorTouch;
// Takes the tip window down (posted by an auto-hiding tip).
extern const kaEventDef EV_Player_HideTip;
extern const kaEventDef EV_Player_GetButtons;
extern const kaEventDef EV_Player_GetMove;
extern const kaEventDef EV_Player_GetViewAngles;
extern const kaEventDef EV_Player_StopFxFov;
extern const kaEventDef EV_Player_EnableWeapon;
extern const kaEventDef EV_Player_DisableWeapon;
extern const kaEventDef EV_Player_GetCurrentWeapon;
extern const kaEventDef EV_Player_GetPreviousWeapon;
extern const kaEventDef EV_Player_SelectWeapon;
extern const kaEventDef EV_Player_GetWeaponEntity;
extern const kaEventDef EV_Player_OpenPDA;
extern const kaEventDef EV_Player_InPDA;
extern const kaEventDef EV_Player_ExitTeleporter;
extern const kaEventDef EV_Player_StopAudioLog;
extern const kaEventDef EV_Player_LevelTrigger;
extern const kaEventDef EV_Player_GiveInventoryItem;
extern const kaEventDef EV_Player_RemoveInventoryItem;
extern const kaEventDef EV_Player_GetIdealWeapon;
extern const kaEventDef EV_Player_SetPowerupTime;
extern const kaEventDef EV_Player_IsPowerupActive;
extern const kaEventDef EV_Player_WeaponAvailable;
extern const kaEventDef EV_Player_StartWarp;
extern const kaEventDef EV_Player_StopEmberfall;
extern const kaEventDef EV_Player_ToggleBloom;
extern const kaEventDef EV_Player_SetBloomParms;

struct accelLog_t {
	int time;
	kaVec3 dir;
};

// Where the player last stood in one navigation set: its area (0 = none)
// and the floor point it was found at.
struct aasLocation_t {
	int areaNumber;
	kaVec3 position;
};

// A slot that cycles through other slots: "weapontoggle<n>" lists them.
struct WeaponToggle_t {
	char name[64];
	kaList<int> toggleList;
};

class kaPlayer : public kaActor, public kaWeaponOwner {
public:
	KA_GAME_CLASS(kaPlayer);

	static constexpr int NUM_LOGGED_VIEW_ANGLES = 64;
	static constexpr int NUM_LOGGED_ACCELS = 16;
	// The network event that carries a pickup notice to the clients.
	enum {
		// client to server; from the server the number is the damage effect's
		EVENT_IMPULSE = EVENT_ADD_DAMAGE_EFFECT,
		EVENT_EXIT_TELEPORTER = EVENT_MAXEVENTS,
		EVENT_ABORT_TELEPORTER,
		EVENT_POWERUP,
		EVENT_SPECTATE,
		EVENT_PICKUPNAME,
	};

	kaPlayer();
	~kaPlayer() override;
	void Spawn();
	// After the actor's record: the player's own image (Player_save.cpp); a
	// restore links the script's conditions again and puts back the
	// definition's movement tuning and the saved stamina.
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	// Writes what the player carries to the next map (the inventory's keys,
	// health and the weapon in hand) into its client's persistent dictionary.
	void SavePersistantInfo();
	// The spawn arguments with what the last map handed over copied over
	// them, and the inventory and health from those.
	void RestorePersistantInfo();

	// ---- life (Player.cpp)
	// A fresh life: the per-life state reset, the joints found, the script
	// object built and its thread run once.
	void Init();
	void LinkScriptVariables();
	void SetClipModel();
	// Places the freshly initialised player at the point with the angles,
	// makes it active and thinks once.
	void SpawnToPoint(const kaVec3 &spawnOrigin, const kaAngles &spawnAngles);
	void SelectInitialSpawnPoint(kaVec3 &origin, kaAngles &angles);
	// A map restarting in place: the player leaves play before the map's
	// entities go, and is placed at a spawn point again afterwards.
	void PrepareForRestart();
	void Restart() override;

	// ---- what the game asks of the player (Player.cpp)
	bool PowerUpActive(int powerup) const override { return (inventory.powerupBits & (1 << powerup)) != 0; }
	// The Escape key: true when the player used it (to skip a cinematic).
	bool HandleESC();
	// Slow motion ending while the Emberfall power was on.
	void PlayEmberfallStopSound();
	// The client telefragged this player inside a teleport; it dies when it
	// leaves the teleporter.
	void TeleportDeath(int killer) { telefragClient = killer; }
	// The first item whose "inv_name" is the name (any case); null when none.
	kaDict *FindInventoryItem(const char *name);
	void RemoveInventoryItem(const char *name);
	// Takes the item (an entry of the inventory's items) out and deletes it.
	void RemoveInventoryItem(kaDict *item);
	// The video (once) and a pickup notice of the item, when one is given.
	void GiveVideo(const char *videoName, const kaDict *item);
	// The PDA (once; "personal" for no name) and the videos it lists.
	void GivePDA(const char *pdaName, const kaDict *item);
	void GiveObjective(const char *title, const char *text, const char *screenshot);
	// Closes the first open objective of the title (any case).
	void CompleteObjective(const char *title);

	// ---- playing or spectating, team and user info (Player_spectate.cpp)
	// Carries the change into or out of spectating; the server tells the
	// clients.
	void Spectate(bool spectate);
	// The server's decision: a spectator waits above where it was, a player
	// leaving spectating (or respawning) is placed at a spawn point.
	void ServerSpectate(bool spectate);
	void SetSpectateOrigin();
	// The client's user info taken over; true when it was corrected.
	bool UserInfoChanged(bool canModify);
	// Moves the player to the smaller team; true when it moved.
	bool BalanceTDM();
	void UpdateSkinSetup(bool restart);
	// A spectator follows a player or flies freely: jumping leaves the
	// followed player, attacking cycles to the next one (server only).
	void UpdateSpectating();
	void SpectateFreeFly(bool force);
	void SpectateCycle();
	// The body and the weapon it carries in the world hide and show together.
	void Hide() override;
	void Show() override;
	// The first PDA held, null with none.
	const kaDeclPDA *GetPDA() const;

	// ---- the story's notices and the PDA screen (Player_pda.cpp)
	void ShowObjective(const char *hudEvent);
	// The open objectives into the PDA screen's "objective<n>" variables.
	void UpdateObjectiveInfo();
	// The security text goes to the first PDA held; nothing without one.
	void GiveSecurity(const char *securityText);
	// The e-mail (once), and into the first PDA held when there is one.
	void GiveEmail(const char *emailName);
	// Opens or closes the PDA screen; without a PDA it shows the no-PDA tip.
	void TogglePDA();
	// Fills the screen's lists and texts for the selected PDA;
	// updateSelections puts the video, e-mail and audio selections back to 0.
	void UpdatePDAInfo(bool updateSelections);
	// Writes the rows "<listName>_item_<n>" of the declaration type (video,
	// audio or e-mail) and returns their number.
	int AddGuiPDAData(declType_t dataType, const char *listName, const kaDeclPDA *src, kaUserInterface *gui);
	// The declaration of the held video at the index; null out of range.
	const kaDeclVideo *GetVideo(int index);
	void StartAudioLog();
	void StopAudioLog();

	// ---- the icon over the head (PlayerIcon.cpp)
	// Whether the client lags, from the time since its last packet.
	virtual void UpdatePlayerIcons();
	virtual void DrawPlayerIcons();
	virtual void HidePlayerIcons();
	// Lagging or chatting, and not the local client's own player.
	bool NeedsIcon() const;

	// ---- network state (Player_network.cpp)
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;
	// What only the player's own client (or its spectators) receives.
	void WritePlayerStateToSnapshot(kaBitMsgDelta &msg) const;
	void ReadPlayerStateFromSnapshot(const kaBitMsgDelta &msg);
	bool ServerReceiveEvent(int event, int time, const kaBitMsg &msg) override;
	bool ClientReceiveEvent(int event, int time, const kaBitMsg &msg) override;
	void ClientPredictionThink() override;

	// ---- think (Player_think.cpp)
	void Think() override;
	void EvaluateControls();
	void ShowEnemies() const;
	void UpdateConditions();

	// ---- movement (Player_move.cpp)
	void Move();
	void AdjustSpeed();
	void CrashLand(const kaVec3 &oldOrigin, const kaVec3 &oldVelocity);
	void BobCycle(const kaVec3 &pushVelocity);
	bool Collide(const trace_t &collision, const kaVec3 &velocity) override;
	bool OnLadder() const override { return playerPhysics.OnLadder(); }
	// The HUD's "location": the name of the location the eye is in.
	void UpdateLocation();
	// The player's area in every navigation set of the map, found at spawn
	// and kept through each move while a floor lies below (monsters look
	// for a player that jumps or falls where it last stood).
	void InitAASLocation();
	void SetAASLocation();
	bool GetAASLocation(kaAAS *aas, kaVec3 &pos, int &areaNum) const override;
	// A player standing on a monster slides off it.
	void PushOffMonster();

	// ---- view and body angles (Player_view.cpp)
	void UpdateDeltaViewAngles(const kaAngles &angles);
	void SetViewAngles(const kaAngles &angles);
	void UpdateViewAngles();
	void AdjustBodyAngles();

	// ---- camera (Player_view.cpp)
	kaVec3 GetEyePosition() const override;
	void GetViewPos(kaVec3 &origin, kaMat3 &axis) const override;
	void CalculateFirstPersonView();
	void CalculateRenderView();
	// The render view of the last tic; null before the first one.
	renderView_s *GetRenderView() override { return renderView; }
	float CalcFov(bool honorZoom);
	float DefaultFov() const;
	// An effect swings the field of view for the seconds given.
	void StartFxFov(float duration);
	void OffsetThirdPersonView(float angle, float range, float height, bool clip);
	bool GetPhysicsToVisualTransform(kaVec3 &origin, kaMat3 &axis) override;
	bool GetPhysicsToSoundTransform(kaVec3 &origin, kaMat3 &axis) override;
	// The game's camera takes the view and the controls; the body hides.
	void EnterCinematic();
	void ExitCinematic();
	// Where the view weapon sits: ahead of the eye with its lag, sway, bob
	// and the landing's drop.
	void CalculateViewWeaponPos(kaVec3 &origin, kaMat3 &axis) override;
	kaAngles GunTurningOffset();
	kaVec3 GunAcceleratingOffset();

	// ---- what the weapons ask of their holder (the rest above and below)
	kaActor *Actor() override { return this; }
	const kaActor *Actor() const override { return this; }
	int HasAmmo(ammo_t type, int amount) const override { return inventory.HasAmmo(type, amount); }
	bool UseAmmo(ammo_t type, int amount) override { return inventory.UseAmmo(type, amount); }
	bool Influenced() const override { return influenceLevel != 0; }
	const kaVec3 &FirstPersonOrigin() const override { return firstPersonOrigin; }
	const kaMat3 &FirstPersonAxis() const override { return firstPersonAxis; }
	int AddViewWarp(const kaVec3 &worldOrigin, float centerX, float centerY, float initialRadius,
		float durationMs) override {
		return playerView.AddWarp(worldOrigin, centerX, centerY, initialRadius, durationMs);
	}
	void FreeViewWarp(int id) override { playerView.FreeWarp(id); }
	void SetQrvVision(bool on) override { playerView.qrvVision = on; }
	bool Noclipping() const override { return noclip; }
	kaWeapon *HeldWeapon() const override;
	bool WeaponLost() const override { return weaponLost; }

	// ---- the weapon (Player_weapon.cpp)
	// A cleared weapon entity, or a new one, and its definitions cached.
	void SetupWeaponEntity();
	// Loads the ideal weapon into an empty weapon entity and presents it.
	void UpdateWeapon();
	// The weapon starts rising or lowering: the player's script follows.
	void WeaponRisingCallback() override;
	void WeaponLoweringCallback() override;
	// The highest owned "best" slot with ammunition, else slot 0.
	void NextBestWeapon() override;
	// Requests write the ideal slot only; the tic's combat update puts the
	// weapon in hand away and raises the ideal one.
	void SelectWeapon(int slot, bool force);
	// Builds the toggle groups from the "weapontoggle" keys (at spawn).
	void BuildWeaponToggleGroups();
	void NextWeapon();
	void PrevWeapon();
	bool WeaponAvailable(const char *weaponClass) const;
	void CacheWeapons();
	void Weapon_Combat();
	// A GUI in focus takes the attack button as its mouse button; a
	// character in focus is talked to (Player_focus.cpp).
	void Weapon_GUI();
	void Weapon_NPC();
	void LowerWeapon();
	void RaiseWeapon();
	void FireWeapon();
	void StopFiring();
	// Every launch or melee strike of the weapon in hand.
	void WeaponFireFeedback(const kaDict *weaponDef) override;
	void Reload();

	// ---- weapons leaving a player and small services (Player_transfer.cpp)
	// Throws the weapon in hand into the world as an item carrying its
	// ammunition (at the feet when the player died); a living player loses
	// the weapon.
	void DropWeapon(bool died);
	// A stealing melee hit: the victim's weapon in hand and its ammunition
	// become this player's, the victim is left with its fists.
	void StealWeapon(kaWeaponOwner *victim) override;
	// Drops the weapon class the spawn key names.
	void RemoveWeapon(const char *key);
	bool CanShowWeaponViewmodel() const override;
	// Gets out of the vehicle driven, or into the one right ahead.
	void UseVehicle();
	// The FX at the joint, bound to the player.
	void StartFxOnBone(const char *fx, const char *bone);
	void SetLevelTrigger(const char *levelName, const char *triggerName);

	// ---- damage and death (Player_damage.cpp)
	void Damage(kaEntity *inflictor, kaEntity *attacker, const kaVec3 &dir, const char *damageDefName,
		float damageScale, int location) override;
	// The health and armour points a hit of the definition costs.
	void CalcDamagePoints(kaEntity *inflictor, kaEntity *attacker, const kaDict *damageDef, float damageScale,
		int location, int *health, int *armor);
	void DamageFeedback(kaEntity *victim, kaEntity *inflictor, int &damage) override;
	void SetLastHitTime(int time) override;
	void Killed(kaEntity *inflictor, kaEntity *attacker, int damage, const kaVec3 &dir, int location) override;
	void LookAtKiller(kaEntity *inflictor, kaEntity *attacker);
	void Kill(bool delayRespawn, bool nodamage);
	void GetAIAimTargets(const kaVec3 &lastSightPos, kaVec3 &first, kaVec3 &second) override;
	void AddProjectilesFired(int count) override { projectilesFired += count; }
	void AddProjectileHits(int count) override { projectileHits += count; }
	// Gives a statistic by name and value text; false when nothing was given.
	bool Give(const char *statname, const char *value) override;
	// Whether Give could give the statistic now; never while dead.
	bool CanGive(const char *statname, const char *value);
	// The entity-definition name of the weapon held, empty when none.
	kaStr GetCurrentWeapon() const;
	// Gives each "inv_" key of the item's spawn arguments as a statistic and
	// announces the item by its "inv_name" unless its gives did; false when
	// nothing was given.
	bool GiveItem(kaEntity *item);
	// Spawns the item class owned by the player, which then gives itself.
	void GiveItem(const char *classname);
	// Stores a copy of the item (a key, a card, a power cell) and announces
	// it.
	bool GiveInventoryItem(const kaDict *item);
	// Spawns an item of the class owned by the player, who picks it up on
	// the next event service; always true.
	bool GiveInventoryItem(const char *className);
	// The death skin of a multiplayer (or test) death: the shadow off, the
	// time of death stamped for the skin's material, the body's contents off
	// after the definition's "deathSkinTime"; undone while alive.
	void UpdateDeathSkin(bool stateHitch);
	// The heart rate blends to the rate over the time (ms) whatever the
	// body's state asks meanwhile.
	void ForceHeartRate(int rate, int duration);
	// The time between two beats at the heart rate; 0 for a heart that has
	// stopped (it never beats).
	static int HeartBeatPeriod(int rate);

	// ---- the HUD (Player_hud.cpp)
	// The weapon list: "weapon<n>" is 0 unowned, 1 owned, 2 in hand; with
	// the flash the HUD's "weaponChange" plays.
	void UpdateHudWeapon(bool flashWeapon = true);
	void UpdateHudAmmo(kaUserInterface *_hud);
	// Health, stamina, armour and heart, the one-shot pulses, then the
	// ammunition.
	void UpdateHudStats(kaUserInterface *_hud);
	void UpdatePowerupHud();
	// Once a tic: the pickup notices, the hit percentage, the lag flag.
	void UpdateHud();
	// The HUD and the crosshair over the player's view.
	void DrawHUD(kaUserInterface *_hud);
	// A tip already up keeps its text; an auto-hiding one goes after 5 s.
	void ShowTip(const char *title, const char *tip, bool autoHide);
	void HideTip();
	void HideObjective();
	// Firing closes a tip and an objective that are up.
	void CloseTipAndObjective();
	void ToggleScoreboard() { scoreboardShown = !scoreboardShown; }

	// ---- powerups (Player_powerups.cpp); false for a number out of range
	bool GivePowerUp(int powerup, int msec);
	// The HUD's pickup flash ("itemPickup").
	void TellHudOfPickup();
	void ClearPowerup(int powerup);
	// On a multiplayer server: tells every client the powerup was given or cleared.
	void SendPowerupEvent(int powerup, bool given) const;
	void ClearPowerUps();
	void UpdatePowerUps();
	// Berserk's factor for speed (0), projectile damage (1), melee damage
	// (2) and melee range (3); 1 otherwise.
	float PowerUpModifier(int kind) override;
	void GiveHealthPool(float amount) override;

	// ---- impulses, GUI words and Escape (Player_impulse.cpp)
	void PerformImpulse(int impulse);
	// The player's own words of a clicked GUI's command; false leaves the
	// word to the next handler.
	bool HandleSingleGuiCommand(kaEntity *entityGui, kaLexer *src) override;
	// The GUI the player's clicks go to, or null.
	kaUserInterface *ActiveGui();

	// ---- the script's events (Player_events.cpp)
	// Ends the Emberfall power with its companions; quick resets the slow
	// motion at once.
	void StopEmberfall(bool quick);
	void StartHealthRecharge(int interval);

	// ---- focus on what is right ahead (Player_focus.cpp)
	void ClearFocus();
	void UpdateFocus();
	// The command's mouse motion since the last routing, to the GUI.
	void RouteGuiMouse(kaUserInterface *gui);

	// ---- heart and air (Player_heart.cpp)
	// The rate the body asks for now, from health, stamina and recent damage.
	int GetBaseHeartRate() const;
	void AdjustHeartRate(int target, float timeInSecs, float delay, bool force);
	// One tic of the heart: its rate and an audible beat.
	void SetCurrentHeartRate();
	// One tic of breath: air runs out in a vacuum, and comes back outside.
	void UpdateAir();
	// The player's area is open to the map's vacuum and no suit protects.
	bool InVacuum();

	// ---- cinematics, influence and teleport (Player_cinematic.cpp)
	bool SkipCinematic();
	// A camera only this player looks through; null ends it.
	void SetPrivateCameraView(kaCamera *camera);
	void SetInfluenceLevel(int level);
	// The overlay material and the skin of an influence (null or empty for
	// none), measured from the entity within the radius.
	void SetInfluenceView(const char *mtr, const char *skinname, float radius, kaEntity *ent);
	void SetInfluenceFov(float fov) { influenceFov = fov; }
	void Teleport(const kaVec3 &origin, const kaAngles &angles, kaEntity *destination) override;

	// ---- commands and controls
	usercmd_t usercmd;
	int heldButtonMask;
	int prevButtons;
	int prevCmdFlags;
	// The command frame of the last impulse a client's prediction performed:
	// frames predicted again do not perform theirs twice.
	int predictedImpulseFrame = -1;
	bool noclip;
	bool godMode;

	// ---- view angles
	bool spawnAnglesApplied;
	kaAngles spawnAngles;
	kaAngles viewAngles;
	kaAngles commandAngles;

	// ---- script conditions
	kaScriptBool AI_FORWARD;
	kaScriptBool AI_BACKWARD;
	kaScriptBool AI_STRAFE_LEFT;
	kaScriptBool AI_STRAFE_RIGHT;
	kaScriptBool AI_ATTACK_HELD;
	kaScriptBool AI_WEAPON_FIRED;
	kaScriptBool AI_JUMP;
	kaScriptBool AI_CROUCH;
	kaScriptBool AI_ONGROUND;
	kaScriptBool AI_ONLADDER;
	kaScriptBool AI_DEAD;
	kaScriptBool AI_RUN;
	kaScriptBool AI_PAIN;
	kaScriptBool AI_HARDLANDING;
	kaScriptBool AI_SOFTLANDING;
	kaScriptBool AI_RELOAD;
	kaScriptBool AI_TELEPORT;
	kaScriptBool AI_TURN_LEFT;
	kaScriptBool AI_TURN_RIGHT;

	kaPhysics_Player playerPhysics;

	// ---- weapons
	kaEntityPtr<kaWeapon> weapon;
	bool harvestLocked;  // a harvest the player started waits for its give
	int currentWeapon;
	int idealWeapon;
	int previousWeapon;
	int weaponChangeTime;
	bool weaponsEnabled;
	bool drawViewWeapon;
	bool weaponHidden;
	bool weaponLost;
	bool weaponNetCatchup = false;  // a client's next switch goes straight to the ideal slot
	kaHashTable<WeaponToggle_t> weaponToggleGroups{256};
	// the developer's drag tool, run in place of the weapon under g_dragEntity
	kaDragEntity dragEntity;
	// the slots of the special weapons in the player's "def_weapon<n>" keys
	int mornakSlot;
	int pdaSlot;
	int fistsSlot;
	int cindralSlot;
	int cindralActiveSlot1;
	int cindralActiveSlot2;
	int cindralActiveSlot3;
	bool cindralReadyPending = false;  // the Cindral waits to be readied; its ammunition clears it
	kaEntityPtr<kaEntity> mornakProjectile;  // the Mornak missile thrown and still out
	void SetMornakProjectile(kaEntity *missile) override { mornakProjectile = missile; }

	// ---- GUIs
	kaUserInterface *hud;  // null: nothing is written
	kaUserInterface *crosshairGui;
	bool tipShown;
	bool objectiveShown;
	int shownHudPowerup;  // the powerup the HUD last announced, -1 none
	bool clientLagging;
	bool pdaOpen;
	kaUserInterface *pdaGui = nullptr;  // the PDA screen; null: none
	kaStr pdaAudioShader;    // the selected audio log's sound, empty none
	kaStr pdaVideoMaterial;  // the selected video, empty none
	kaStr pdaVideoSound;
	bool scoreboardShown;
	bool forceScoreboard;

	// ---- health, stamina
	float stamina;
	int lastDamageTime;
	bool healthRechargeOn;
	int healthRechargeTime;
	int healthRechargeInterval;
	float dynamicProtection;
	int nextHealthTakeTime;
	bool healthTakePending;
	float healthPool;  // health still to be paid out in pulses
	int nextHealthPulseTime;
	bool healthPulsePending;
	int hudPowerupNum;  // the powerup the HUD's bar shows, -1 none
	int hudPowerupLength;

	// ---- what the player carries and its heart
	kaInventory inventory;
	kaPlayerView playerView;  // its screen's kick and fades
	kaEntityPtr<kaEntity> helmetLight;  // worn with the envirosuit
	kaList<aasLocation_t> aasLocations;  // one per navigation set, in the game's order
	const kaDeclSkin *playerSkin;   // the body's own skin
	const kaDeclSkin *powerupSkin;  // worn over it while a powerup asks, or null
	int heartRate;  // beats per minute
	int airCounter;  // the air left, in tics of breath up to pm_air
	kaInterpolate<float> heartInfo;  // a forced change of the rate
	int hitFeedbackTime;  // the last time this player hit something
	int hitSoundTime;
	int savingThrowTime;  // the start of the window in which a monster's lethal strike misses
	bool hitToggle;  // flips whenever hitFeedbackTime changes

	// ---- the last damage taken
	int armorSoundTime;
	int lastDamageDefIndex;
	kaVec3 lastDamageDirection;
	int lastDamageLocation;
	bool killedByTelefrag;
	bool deathSkinActive;
	int deathContentsClearTime;  // the body's contents go at this time, 0 never
	bool gibOnDeath;
	bool gibsSpawned;
	kaVec3 gibDirection;
	int projectilesFired;
	int projectileHits;

	// ---- teleport, death and respawn
	kaEntityPtr<kaEntity> teleportEntity;  // the exit while being teleported
	int telefragClient;  // who telefragged the player in a teleport, -1 none
	bool useInitialSpawns;  // the map's initial spots first, after a restart
	int respawnAllowedTime;
	int respawnForcedTime;
	bool respawnRequested;
	bool respawning;
	bool spectating;
	int spectator;  // the client a spectator follows
	bool spectateRequested = false;  // the user info asks to spectate
	bool readyToPlay = false;        // the user info says "Ready"
	bool readyForced = false;        // the server made the player ready
	int announcedTeam = -1;          // the team the multiplayer rules last heard of
	kaStr playerSkinName;
	int colorIndex = 0;  // the row of colorBarTable the skin's name picks
	kaVec3 barColor = vec3_origin;
	// The colours of the multiplayer colour bar: none, red, green, blue,
	// yellow, grey, purple, orange.
	static const kaVec3 colorBarTable[8];
	int lastSpectateTeleport = 0;  // a spectator last went through a closed door
	int lastTeleFxTime = -9999;    // the spawn effect last played
	kaPlayerIcon playerIcon;
	int tourneyWaitRank = 0;  // matches waited in the Tourney line
	int linePosition = 0;     // place in the Tourney line, as the server told
	int spawnTime = 0;
	bool lastManOver = false;     // no Last Man lives left
	bool lastManRevived = false;  // back for sudden death
	bool lastManJoined = false;   // played from the match's start
	bool isLeader = false;
	kaVec3 rankColor = kaVec3(0.25f, 0.25f, 0.25f);  // its lines on the scoreboard and the HUD: the colour bar
	int nextSpectateChangeTime = 0;  // the spectator's next change of view, not before
	bool chatting = false;  // typing a chat message
	int lastSnapshotSequence = 0;  // of the last snapshot that carried the player
	int smoothingFrame = 0;        // other players' angles are smoothed from this frame on
	kaAngles smoothedAngles = ang_zero;
	bool smoothedOriginValid = false;
	kaVec3 smoothedOrigin = vec3_origin;  // where a client draws the player's model
	bool selfSmooth = false;  // a client smooths its own position over prediction errors
	bool isLagged = false;    // the client predicts further ahead of its server than allowed

	// ---- body, bob and camera
	jointHandle_t hipJointHandle;
	jointHandle_t chestJointHandle;
	jointHandle_t headJointHandle;
	int bobFootSide;
	int bobPhase;
	float runFraction;
	float bobAmount;
	float horizontalSpeed;
	int lastStepUpTime;
	float stepUpOffset;
	float targetLegsYaw;
	float currentLegsYaw;
	float previousViewYaw;
	bool legsFacingForward;
	kaAngles bobAngles;
	kaVec3 bobOffset;
	int landingDip;
	int landingTime;
	kaVec3 firstPersonOrigin;
	kaVec3 previousFirstPersonOrigin;
	int firstPersonOriginTic;
	int previousFirstPersonOriginTic;
	kaMat3 firstPersonAxis;
	kaInterpolate<float> zoomFovBlend;
	kaInterpolate<float> viewCentering;
	bool fxFovActive;
	float influenceFov;
	int influenceLevel;
	kaCamera *privateCamera;
	// what the influence and bloom looks of the full-screen effects follow
	const kaMaterial *influenceMaterial = nullptr;
	kaEntityPtr<kaEntity> influenceEntity;  // only with a radius above 0
	float influenceRadius = 0.0f;
	bool bloomOn = false;
	float bloomIntensity = -0.01f;
	kaEntity *mountedObject;
	kaAngles viewAngleLog[NUM_LOGGED_VIEW_ANGLES];
	accelLog_t accelLog[NUM_LOGGED_ACCELS];
	int accelLogCount;

	// ---- focus
	kaEntity *focusGuiEntity = nullptr;  // the entity whose GUI is in focus
	kaUserInterface *focusGui = nullptr;
	kaActor *focusActor = nullptr;  // a character that can talk
	kaEntity *focusVehicle = nullptr;
	int talkCursor = 0;
	int focusTime = 0;  // the focus lapses at this time unless renewed
	int prevMouseX = 0;
	int prevMouseY = 0;
	int aimedClient = -1;  // the client under a multiplayer crosshair
	int lastAimedClient = -1;
	int aimedClientTime = 0;
	bool MPAimHighlight = false;  // the HUD names the teammate under the crosshair
	int aimFadeStartTime = 0;     // the teammate's name fades from then, 0 none

	// ---- heart and breath
	int lastHeartAdjustTime = 0;
	int lastHeartBeatTime = 0;
	bool inVacuum = false;
	int lastAirDamageTime = 0;

	// ---- influence
	const kaDeclSkin *influenceSkin = nullptr;
	bool lastManOut = false;
	float bloomSpeed = 1.0f;

private:
	// What a client shows when a snapshot's health says the player died,
	// came back or was hurt; stateHitch: snapshots of the player were missed.
	void ClientDied(bool stateHitch);
	void ClientRespawned();
	void ClientHurt(bool stateHitch, int oldHealth);
	// Another player's view turns smoothly towards the server's angles.
	void SmoothOtherPlayerAngles(bool own);
	// A client eases the drawn model towards the snapshot's origin, once a
	// prediction frame.
	void SmoothOrigin(bool own);
	void UpdatePredictedShadows();
	// The head wears the influence's skin while one lasts, else its own.
	void UpdateHeadSkin();
	// Whether the areas the player sees reach the portal sky: the game's
	// portal-sky flag.
	void UpdatePortalSkyVisibility();
	// Logs an acceleration the view weapon bounces on.
	void LogAccel(const kaVec3 &dir);
	void ClearMoveConditions();
	// Loads the definition of the slot in hand, with its clip.
	void LoadCurrentWeapon();
	void CycleWeapon(int step);
	// The slot a toggle group's slot stands for now: the owned entry after
	// the ideal weapon's.
	int ToggledSlot(int slot) const;
	void SaveWeaponToggleGroups(kaSaveGame *savefile) const;
	void RestoreWeaponToggleGroups(kaRestoreGame *savefile);
	void LoadHudGuis();
	void MoveHelmetLight();
	// Lights the helmet's light at the eye, or puts out the one that shines.
	void ToggleHelmetLight();
	// A player definition's movement tuning: each "pm_" key sets the
	// console variable of its name.
	void SetMovementCvars() const;
	void ShowPickupNotices();
	void UpdateAimHighlight();
	// The PDA screen's detail of the PDA selected (Player_pda.cpp).
	void ShowPersonalPDA(bool updateSelections);
	void ShowOtherPDA(const kaDeclPDA *pda, bool updateSelections);
	void ShowPDAEmails(const kaDeclPDA *pda);
	void Event_HideTip();
	void QuickSelect(int slot);
	void PlayAudioLog();
	void GuiAddHealth(kaEntity *entityGui);
	void FillFocusGui(kaEntity *ent, kaUserInterface *gui);
	// The stored items that are power cells.
	int PowerCellCount() const;
	bool SetCrosshairAim(int client);
	// The GUI in focus learns the power cells' count again.
	void UpdateFocusPowerCells();
	bool EyeLineReaches(const kaEntity *ent, const kaVec3 &start, const kaVec3 &end) const;
	bool FocusOnCharacter(kaEntity *ent, const kaVec3 &start, const kaVec3 &end);
	bool FocusOnVehicle(kaEntity *ent, const kaVec3 &start, const kaVec3 &end);
	void FocusOnGui(kaEntity *ent, kaUserInterface *gui, float x, float y);
	void Event_GetButtons();
	void Event_GetMove();
	void Event_GetViewAngles();
	void Event_StopFxFov();
	void Event_EnableWeapon();
	void Event_DisableWeapon();
	void Event_GetCurrentWeapon();
	void Event_GetPreviousWeapon();
	void Event_SelectWeapon(const char *weaponName);
	void Event_GetWeaponEntity();
	void Event_OpenPDA();
	void Event_InPDA();
	void Event_ExitTeleporter();
	void Event_StopAudioLog();
	void Event_LevelTrigger();
	void Event_Gibbed();
	void Event_GiveInventoryItem(const char *name);
	void Event_RemoveInventoryItem(const char *name);
	void Event_GetIdealWeapon();
	void Event_WeaponAvailable(const char *name);
	void Event_SetPowerupTime(int powerup, int time);
	void Event_IsPowerupActive(int powerup);
	void Event_StartWarp();
	void Event_StopEmberfall(int quick);
	void Event_ToggleBloom(int on);
	void Event_SetBloomParms(float speed, float intensity);
	// The joint named by the spawn key; the game error when there is none.
	jointHandle_t FindBodyJoint(const char *key);
};
