// The game's console variables: multiplayer server and user information,
// game rules and difficulty, player movement, view effects, vehicles, the
// physics switches and the debugging and drawing switches. One static object
// per variable, named as the variable; the cvar system registers them with
// the engine's own at start-up.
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
extern kaCVar g_muzzleFlash;
extern kaCVar g_projectileLights;
extern kaCVar g_bloodEffects;
extern kaCVar g_doubleVision;
extern kaCVar g_hitEffect;
extern kaCVar g_monsters;
extern kaCVar g_decals;
extern kaCVar g_knockback;
extern kaCVar g_skill;
extern kaCVar g_nightmare;
extern kaCVar g_gravity;
extern kaCVar g_skipFX;
extern kaCVar g_skipParticles;
extern kaCVar g_debugBounds;
extern kaCVar g_debugAnim;
extern kaCVar g_debugMove;
extern kaCVar g_debugDamage;
extern kaCVar g_debugWeapon;
extern kaCVar g_debugScript;
extern kaCVar g_debugMover;
extern kaCVar g_debugTriggers;
extern kaCVar g_debugCinematic;
extern kaCVar g_stopTime;
extern kaCVar g_frameInterpolation;
extern kaCVar g_damageScale;
extern kaCVar g_armorProtection;
extern kaCVar g_armorProtectionMP;
extern kaCVar g_useDynamicProtection;
extern kaCVar g_healthTakeTime;
extern kaCVar g_healthTakeAmt;
extern kaCVar g_healthTakeLimit;
extern kaCVar g_showPVS;
extern kaCVar g_showTargets;
extern kaCVar g_showTriggers;
extern kaCVar g_showCollisionWorld;
extern kaCVar g_showCollisionModels;
extern kaCVar g_showCollisionTraces;
extern kaCVar g_maxShowDistance;
extern kaCVar g_showEntityInfo;
extern kaCVar g_showviewpos;
extern kaCVar g_showcamerainfo;
extern kaCVar g_showTestModelFrame;
extern kaCVar g_showActiveEntities;
extern kaCVar g_showEnemies;
extern kaCVar g_timeEntities;
extern kaCVar g_testPistolFlashlight;
extern kaCVar g_debugShockwave;
extern kaCVar g_enableSlowmo;
extern kaCVar g_slowmoStepRate;
extern kaCVar g_enablePortalSky;
extern kaCVar g_testFullscreenFX;
extern kaCVar g_testEmberfallFX;
extern kaCVar g_testMultiplayerFX;
extern kaCVar g_lowresFullscreenFX;
extern kaCVar g_moveableDamageScale;
extern kaCVar g_testBloomSpeed;
extern kaCVar g_testBloomIntensity;
extern kaCVar g_testBloomNumPasses;

// Monster debugging (ai_)
extern kaCVar ai_debugScript;
extern kaCVar ai_debugMove;
extern kaCVar ai_debugTrajectory;
extern kaCVar ai_testPredictPath;
extern kaCVar ai_showCombatNodes;
extern kaCVar ai_showPaths;
extern kaCVar ai_showObstacleAvoidance;
extern kaCVar ai_blockedFailSafe;
extern kaCVar ai_showHealth;

// View effects, editing, dragging and vehicles (g_)
extern kaCVar g_dvTime;
extern kaCVar g_dvAmplitude;
extern kaCVar g_dvFrequency;
extern kaCVar g_kickTime;
extern kaCVar g_kickAmplitude;
extern kaCVar g_blobTime;
extern kaCVar g_blobSize;
extern kaCVar g_testHealthVision;
extern kaCVar g_editEntityMode;
extern kaCVar g_dragEntity;
extern kaCVar g_dragDamping;
extern kaCVar g_dragShowSelection;
extern kaCVar g_dropItemRotation;
extern kaCVar g_vehicleVelocity;
extern kaCVar g_vehicleForce;
extern kaCVar g_vehicleSuspensionUp;
extern kaCVar g_vehicleSuspensionDown;
extern kaCVar g_vehicleSuspensionKCompress;
extern kaCVar g_vehicleSuspensionDamping;
extern kaCVar g_vehicleTireFriction;
extern kaCVar g_vehicleDebug;

// Inverse kinematics (ik_), articulated figures (af_) and rigid bodies (rb_)
extern kaCVar ik_enable;
extern kaCVar ik_debug;
extern kaCVar af_useLinearTime;
extern kaCVar af_useImpulseFriction;
extern kaCVar af_useJointImpulseFriction;
extern kaCVar af_useSymmetry;
extern kaCVar af_skipSelfCollision;
extern kaCVar af_skipLimits;
extern kaCVar af_skipFriction;
extern kaCVar af_forceFriction;
extern kaCVar af_maxLinearVelocity;
extern kaCVar af_maxAngularVelocity;
extern kaCVar af_timeScale;
extern kaCVar af_jointFrictionScale;
extern kaCVar af_contactFrictionScale;
extern kaCVar af_highlightBody;
extern kaCVar af_highlightConstraint;
extern kaCVar af_showTimings;
extern kaCVar af_showConstraints;
extern kaCVar af_showConstraintNames;
extern kaCVar af_showConstrainedBodies;
extern kaCVar af_showPrimaryOnly;
extern kaCVar af_showTrees;
extern kaCVar af_showLimits;
extern kaCVar af_showBodies;
extern kaCVar af_showBodyNames;
extern kaCVar af_showMass;
extern kaCVar af_showTotalMass;
extern kaCVar af_showInertia;
extern kaCVar af_showVelocity;
extern kaCVar af_showActive;
extern kaCVar af_testSolid;
extern kaCVar rb_showTimings;
extern kaCVar rb_showBodies;
extern kaCVar rb_showMass;
extern kaCVar rb_showInertia;
extern kaCVar rb_showVelocity;
extern kaCVar rb_showActive;

// Player movement and view (pm_)
extern kaCVar pm_jumpheight;
extern kaCVar pm_stepsize;
extern kaCVar pm_crouchspeed;
extern kaCVar pm_walkspeed;
extern kaCVar pm_runspeed;
extern kaCVar pm_noclipspeed;
extern kaCVar pm_spectatespeed;
extern kaCVar pm_spectatebbox;
extern kaCVar pm_usecylinder;
extern kaCVar pm_minviewpitch;
extern kaCVar pm_maxviewpitch;
extern kaCVar pm_stamina;
extern kaCVar pm_staminathreshold;
extern kaCVar pm_staminarate;
extern kaCVar pm_crouchheight;
extern kaCVar pm_crouchviewheight;
extern kaCVar pm_normalheight;
extern kaCVar pm_normalviewheight;
extern kaCVar pm_deadheight;
extern kaCVar pm_deadviewheight;
extern kaCVar pm_crouchrate;
extern kaCVar pm_bboxwidth;
extern kaCVar pm_crouchbob;
extern kaCVar pm_walkbob;
extern kaCVar pm_runbob;
extern kaCVar pm_runpitch;
extern kaCVar pm_runroll;
extern kaCVar pm_bobup;
extern kaCVar pm_bobpitch;
extern kaCVar pm_bobroll;
extern kaCVar pm_thirdPersonRange;
extern kaCVar pm_thirdPersonHeight;
extern kaCVar pm_thirdPersonAngle;
extern kaCVar pm_thirdPersonClip;
extern kaCVar pm_thirdPerson;
extern kaCVar pm_thirdPersonDeath;
extern kaCVar pm_modelView;
extern kaCVar pm_air;

// Player display, gun position and tests (g_)
extern kaCVar g_showPlayerShadow;
extern kaCVar g_showHud;
extern kaCVar g_showProjectilePct;
extern kaCVar g_showBrass;
extern kaCVar g_gunX;
extern kaCVar g_gunY;
extern kaCVar g_gunZ;
extern kaCVar g_viewNodalX;
extern kaCVar g_viewNodalZ;
extern kaCVar g_fov;
extern kaCVar g_skipViewEffects;
extern kaCVar g_mpWeaponAngleScale;
extern kaCVar g_testParticle;
extern kaCVar g_testParticleName;
extern kaCVar g_testModelRotate;
extern kaCVar g_testPostProcess;
extern kaCVar g_testModelAnimate;
extern kaCVar g_testModelBlend;
extern kaCVar g_testDeath;
extern kaCVar g_exportMask;
extern kaCVar g_flushSave;

// Area-awareness debugging (aas_)
extern kaCVar aas_test;
extern kaCVar aas_showAreas;
extern kaCVar aas_showPath;
extern kaCVar aas_showFlyPath;
extern kaCVar aas_showWallEdges;
extern kaCVar aas_showHideArea;
extern kaCVar aas_pullPlayer;
extern kaCVar aas_randomPullPlayer;
extern kaCVar aas_goalArea;
extern kaCVar aas_showPushIntoArea;

// Multiplayer
extern kaCVar g_password;
extern kaCVar password;
extern kaCVar g_countDown;
extern kaCVar g_gameReviewPause;
extern kaCVar g_TDMArrows;
extern kaCVar g_balanceTDM;
extern kaCVar net_clientPredictGUI;
extern kaCVar g_voteFlags;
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
