// The player's console variables: its damage, armour and health rules, its
// movement and view (pm_; pm_thirdPerson is the game core's, whose frame reads
// it too), its view effects, full-screen effects and display, and the view
// weapon's place. The player reads the movement, view, view weapon, damage,
// knockback and armour ones, and the renderer finds
// g_lowresFullscreenFX by name for its screen copies. The player's health
// handling, air, view effects, HUD and a network client's GUI prediction
// read theirs; the enemies' debug boxes (g_showEnemies) are not drawn and no
// damage is scaled by g_damageScale.
#pragma once

#include "kalib/services/CVarSystem.h"

// Damage, protection, health, debugging and full-screen effects (g_)
extern kaCVar g_doubleVision;
extern kaCVar g_hitEffect;
extern kaCVar g_knockback;
extern kaCVar g_debugMove;
extern kaCVar g_damageScale;
extern kaCVar g_armorProtection;
extern kaCVar g_armorProtectionMP;
extern kaCVar g_useDynamicProtection;
extern kaCVar g_healthTakeTime;
extern kaCVar g_healthTakeAmt;
extern kaCVar g_healthTakeLimit;
extern kaCVar g_showviewpos;
extern kaCVar g_showEnemies;
extern kaCVar g_enablePortalSky;
extern kaCVar g_testFullscreenFX;
extern kaCVar g_testEmberfallFX;
extern kaCVar g_testMultiplayerFX;
extern kaCVar g_lowresFullscreenFX;
extern kaCVar g_testBloomSpeed;
extern kaCVar g_testBloomIntensity;
extern kaCVar g_testBloomNumPasses;

// View effects (g_)
extern kaCVar g_dvTime;
extern kaCVar g_dvAmplitude;
extern kaCVar g_dvFrequency;
extern kaCVar g_kickTime;
extern kaCVar g_kickAmplitude;
extern kaCVar g_blobTime;
extern kaCVar g_blobSize;
extern kaCVar g_testHealthVision;

// Player movement and view (pm_)
extern kaCVar pm_jumpheight;
extern kaCVar pm_stepsize;
extern kaCVar pm_crouchspeed;
extern kaCVar pm_walkspeed;
extern kaCVar pm_runspeed;
extern kaCVar pm_noclipspeed;
extern kaCVar pm_spectatespeed;
extern kaCVar pm_spectatebbox;
extern kaCVar pm_minviewpitch;
extern kaCVar pm_maxviewpitch;
extern kaCVar pm_stamina;
extern kaCVar pm_staminathreshold;
extern kaCVar pm_staminarate;
extern kaCVar pm_crouchviewheight;
extern kaCVar pm_normalviewheight;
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
extern kaCVar pm_thirdPersonDeath;
extern kaCVar pm_modelView;
extern kaCVar pm_air;

// Player display and tests (g_)
extern kaCVar g_showHud;
extern kaCVar g_showProjectilePct;
extern kaCVar g_viewNodalX;
extern kaCVar g_viewNodalZ;
extern kaCVar g_fov;
extern kaCVar g_skipViewEffects;
extern kaCVar g_testPostProcess;
extern kaCVar g_testDeath;

// The view weapon's place and its sway in multiplayer (g_)
extern kaCVar g_gunX;
extern kaCVar g_gunY;
extern kaCVar g_gunZ;
extern kaCVar g_mpWeaponAngleScale;

// Multiplayer
extern kaCVar net_clientPredictGUI;
