// The game core's console variables: the version and identity, the server
// and user information, the game's rules, time and effects switches, its debug
// drawing, the editing and dragging switches, multiplayer, the grabber and
// the downloads, and the variables several subsystems read. Each subsystem
// declares the variables it reads itself beside its code
// (vesk/physics/PhysicsCVars.h, vesk/player/PlayerCVars.h,
// vesk/weapons/WeaponCVars.h, vesk/ai/AICVars.h, ...). The ones here are
// read by the projectiles, the multiplayer game (vesk/mp/MultiplayerGame*.cpp),
// the in-game editor, the grabber, the game's networking and its debug pass
// (kaGameLocal::RunDebugInfo); g_testPistolFlashlight is only kept for the
// configurations that set it.
// One static object per variable, named as the variable; the cvar system
// registers them with the engine's own at start-up. The server and user
// information stay together in this file: the dictionaries of them that save
// games and demos store take their order from the registration.
#pragma once

#include "kalib/services/CVarSystem.h"

// The game's version text, the default of g_version: the engine's version,
// its build number and kind, the platform and the build's date and time.
extern const char *const gameVersion;

// The value lists of the variables that take one of a few texts.
extern const char *si_gameTypeArgs[];
extern const char *si_readyArgs[];
extern const char *si_spectateArgs[];
extern const char *ui_skinArgs[];
extern const char *ui_teamArgs[];

// Version and identity
extern kaCVar g_version;
extern kaCVar gamename;
extern kaCVar gamedate;

// Server information (si_)
extern kaCVar si_name;
extern kaCVar si_gameType;
extern kaCVar si_map;
extern kaCVar si_maxPlayers;
extern kaCVar si_fragLimit;
extern kaCVar si_timeLimit;
extern kaCVar si_teamDamage;
extern kaCVar si_warmup;
extern kaCVar si_usePass;
extern kaCVar si_pure;
extern kaCVar si_spectators;
extern kaCVar si_serverURL;

// User information (ui_)
extern kaCVar ui_name;
extern kaCVar ui_skin;
extern kaCVar ui_team;
extern kaCVar ui_autoSwitch;
extern kaCVar ui_autoReload;
extern kaCVar ui_showGun;
extern kaCVar ui_ready;
extern kaCVar ui_spectate;
extern kaCVar ui_chat;

// Developer switch and aspect ratio
extern kaCVar developer;
extern kaCVar r_aspectRatio;

// Game settings, debugging and display (g_)
extern kaCVar g_cinematic;
extern kaCVar g_cinematicMaxSkipTime;
extern kaCVar g_projectileLights;
extern kaCVar g_bloodEffects;
extern kaCVar g_decals;
extern kaCVar g_skill;
extern kaCVar g_nightmare;
extern kaCVar g_gravity;
extern kaCVar g_skipParticles;
extern kaCVar g_stopTime;
extern kaCVar g_frameInterpolation;
extern kaCVar g_showPVS;
extern kaCVar g_showTargets;
extern kaCVar g_showTriggers;
extern kaCVar g_showCollisionWorld;
extern kaCVar g_showCollisionModels;
extern kaCVar g_showCollisionTraces;
extern kaCVar g_maxShowDistance;
extern kaCVar g_showEntityInfo;
extern kaCVar g_showActiveEntities;
extern kaCVar g_timeEntities;
extern kaCVar g_testPistolFlashlight;
extern kaCVar g_enableSlowmo;
extern kaCVar g_slowmoStepRate;

// Editing and dragging (g_)
extern kaCVar g_editEntityMode;
extern kaCVar g_dragEntity;
extern kaCVar g_dragDamping;
extern kaCVar g_dragShowSelection;

// The player's third-person view, which the game's frame reads too (pm_)
extern kaCVar pm_thirdPerson;

// Save-game writing (g_)
extern kaCVar g_flushSave;

// Multiplayer
extern kaCVar g_password;
extern kaCVar password;
extern kaCVar g_countDown;
extern kaCVar g_gameReviewPause;
extern kaCVar g_TDMArrows;
extern kaCVar g_balanceTDM;
extern kaCVar g_voteFlags;
extern kaCVar g_spectatorChat;
extern kaCVar g_mapCycle;
extern kaCVar mod_validSkins;

// Grabber, controls and downloads
extern kaCVar g_grabberHoldSeconds;
extern kaCVar g_grabberEnableShake;
extern kaCVar g_grabberRandomMotion;
extern kaCVar g_grabberHardStop;
extern kaCVar g_grabberDamping;
extern kaCVar g_xp_bind_run_once;
extern kaCVar net_serverDownload;
extern kaCVar net_serverDlBaseURL;
extern kaCVar net_serverDlTable;
extern kaCVar net_clientShowSnapshot;
extern kaCVar net_clientShowSnapshotRadius;
extern kaCVar net_clientSmoothing;
extern kaCVar net_clientSelfSmoothing;
extern kaCVar net_clientMaxPrediction;
extern kaCVar net_clientLagOMeter;
