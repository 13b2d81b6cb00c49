// The player's console variables, declared in PlayerCVars.h.
#include "vesk/player/PlayerCVars.h"

// Damage, protection, health, debugging and full-screen effects (g_)
kaCVar g_doubleVision("g_doubleVision", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"show double vision when taking damage");
// Each variable is a global object, constructed before main runs. Within this file they are built
// from top to bottom, but the order against globals in other source files is not fixed, so another
// global's constructor must not read them. The quoted name is what the console uses, while C++
// code uses the identifier, so a rename has to change both.
kaCVar g_hitEffect("g_hitEffect", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"mess up player camera when taking damage");
// The default is always passed as a string, and the type flag says how it is to be read. Keep the
// two in step: "1000" suits CVAR_INTEGER, while a fraction such as "0.3" needs CVAR_FLOAT.
kaCVar g_knockback("g_knockback", "1000", CVAR_GAME | CVAR_INTEGER, "");
kaCVar g_debugMove("g_debugMove", "0", CVAR_GAME | CVAR_BOOL, "");
// A factor of 1 leaves damage unchanged, 0.5 halves it and 2 doubles it. CVAR_ARCHIVE saves the
// value in the player's config, so a new default here does not reach a player whose config already
// holds an older value.
kaCVar g_damageScale("g_damageScale", "1", CVAR_GAME | CVAR_FLOAT | CVAR_ARCHIVE,
	"scale final damage on player by this factor");
// Despite the word percentage, the default is written as a fraction, so 30 percent is 0.3 and not
// 30. Multiplayer has its own variable with twice this default, so tuning one leaves the other as
// it was.
kaCVar g_armorProtection("g_armorProtection", "0.3", CVAR_GAME | CVAR_FLOAT | CVAR_ARCHIVE,
	"armor takes this percentage of damage");
kaCVar g_armorProtectionMP("g_armorProtectionMP", "0.6", CVAR_GAME | CVAR_FLOAT | CVAR_ARCHIVE,
	"armor takes this percentage of damage in mp");
// This is on by default, so turn it off before measuring what g_damageScale or the armor settings
// do by themselves.
kaCVar g_useDynamicProtection("g_useDynamicProtection", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"scale damage and armor dynamically to keep the player alive more often");
// This and the next two variables work as a set: the interval, the amount taken each time and the
// floor. With the defaults, going from 100 health to 25 takes (100 - 25) / 5 = 15 steps.
kaCVar g_healthTakeTime("g_healthTakeTime", "5", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE,
	"how often to take health in nightmare mode");
kaCVar g_healthTakeAmt("g_healthTakeAmt", "5", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE,
	"how much health to take in nightmare mode");
kaCVar g_healthTakeLimit("g_healthTakeLimit", "25", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE,
	"how low can health get taken in nightmare mode");
kaCVar g_showviewpos("g_showviewpos", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_showEnemies("g_showEnemies", "0", CVAR_GAME | CVAR_BOOL,
	"draws boxes around monsters that have targeted the the player");
kaCVar g_enablePortalSky("g_enablePortalSky", "1", CVAR_GAME | CVAR_BOOL, "enables the portal sky");
// Zero is a valid effect index here, so "off" has to be tested as -1 and not as false. The value
// must stay a signed integer because both special cases are negative.
kaCVar g_testFullscreenFX("g_testFullscreenFX", "-1", CVAR_GAME | CVAR_INTEGER,
	"index will activate specific fx, -2 is for all on, -1 is off");
kaCVar g_testEmberfallFX("g_testEmberfallFX", "-1", CVAR_GAME | CVAR_INTEGER,
	"set to 0, 1, 2 to test emberfall, -1 is off");
kaCVar g_testMultiplayerFX("g_testMultiplayerFX", "-1", CVAR_GAME | CVAR_INTEGER,
	"set to 0, 1, 2 to test multiplayer, -1 is off");
kaCVar g_lowresFullscreenFX("g_lowresFullscreenFX", "0", CVAR_GAME | CVAR_BOOL, "enable lores mode for fx");
kaCVar g_testBloomSpeed("g_testBloomSpeed", "1", CVAR_GAME | CVAR_FLOAT, "");
// The default is below zero, so a minimum of 0 added here would shut it out.
kaCVar g_testBloomIntensity("g_testBloomIntensity", "-0.01", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_testBloomNumPasses("g_testBloomNumPasses", "30", CVAR_GAME | CVAR_INTEGER, "");

// View effects (g_)
kaCVar g_dvTime("g_dvTime", "1", CVAR_GAME | CVAR_FLOAT, "");
// No minimum or maximum is given for these view effect values, so code that divides by one of them
// has to deal with zero itself.
kaCVar g_dvAmplitude("g_dvAmplitude", "0.001", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_dvFrequency("g_dvFrequency", "0.5", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_kickTime("g_kickTime", "1", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_kickAmplitude("g_kickAmplitude", "0.0001", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_blobTime("g_blobTime", "1", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_blobSize("g_blobSize", "1", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_testHealthVision("g_testHealthVision", "0", CVAR_GAME | CVAR_FLOAT, "");

// Player movement and view (pm_)
kaCVar pm_jumpheight("pm_jumpheight", "48", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"approximate height the player can jump");
// The pm_ variables all carry CVAR_NETWORKSYNC, so that the server and its clients move the player
// with the same numbers. A new movement variable without the flag could differ between machines.
// None of them is archived.
kaCVar pm_stepsize("pm_stepsize", "16", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"maximum height the player can step up without jumping");
kaCVar pm_crouchspeed("pm_crouchspeed", "80", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"speed the player can move while crouched");
kaCVar pm_walkspeed("pm_walkspeed", "140", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"speed the player can move while walking");
kaCVar pm_runspeed("pm_runspeed", "220", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"speed the player can move while running");
kaCVar pm_noclipspeed("pm_noclipspeed", "200", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"speed the player can move while in noclip");
kaCVar pm_spectatespeed("pm_spectatespeed", "450", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"speed the player can move while spectating");
kaCVar pm_spectatebbox("pm_spectatebbox", "32", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"size of the spectator bounding box");
// Negative pitch looks up, so the minimum is the upper limit of the view. The defaults allow 178
// degrees in total and stop one degree short of straight up and straight down, where yaw and roll
// would turn about the same axis. Keep this value below pm_maxviewpitch.
kaCVar pm_minviewpitch("pm_minviewpitch", "-89", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"amount player's view can look up (negative values are up)");
kaCVar pm_maxviewpitch("pm_maxviewpitch", "89", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"amount player's view can look down");
kaCVar pm_stamina("pm_stamina", "24", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC, "length of time player can run");
kaCVar pm_staminathreshold("pm_staminathreshold", "45", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"when stamina drops below this value, player gradually slows to a walk");
// With the defaults a full recharge takes 24 / 0.75 = 32 seconds. Raising pm_stamina alone
// therefore lengthens the recharge as well as the run.
kaCVar pm_staminarate("pm_staminarate", "0.75", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"rate that player regains stamina. divide pm_stamina by this value to determine how long "
	"it takes to fully recharge.");
kaCVar pm_crouchviewheight("pm_crouchviewheight", "32", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"height of player's view while crouched");
// With the defaults the view drops 68 - 32 = 36 units when the player goes from standing to
// crouching.
kaCVar pm_normalviewheight("pm_normalviewheight", "68", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"height of player's view while standing");
kaCVar pm_deadviewheight("pm_deadviewheight", "10", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"height of player's view while dead");
kaCVar pm_crouchrate("pm_crouchrate", "0.87", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"time it takes for player's view to change from standing to crouching");
// This is the full width and not the half width, so a box centred on the player reaches 16 units
// to each side by default.
kaCVar pm_bboxwidth("pm_bboxwidth", "32", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"x/y size of player's bounding box");
// The bob rates do not follow movement speed: crouching has the highest default at 0.5, then
// running at 0.4 and walking at 0.3.
kaCVar pm_crouchbob("pm_crouchbob", "0.5", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"bob much faster when crouched");
kaCVar pm_walkbob("pm_walkbob", "0.3", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC, "bob slowly when walking");
kaCVar pm_runbob("pm_runbob", "0.4", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC, "bob faster when running");
kaCVar pm_runpitch("pm_runpitch", "0.002", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC, "");
kaCVar pm_runroll("pm_runroll", "0.005", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC, "");
kaCVar pm_bobup("pm_bobup", "0.005", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC, "");
kaCVar pm_bobpitch("pm_bobpitch", "0.002", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC, "");
kaCVar pm_bobroll("pm_bobroll", "0.002", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC, "");
kaCVar pm_thirdPersonRange("pm_thirdPersonRange", "80", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"camera distance from player in 3rd person");
// This is an offset and not an absolute height, so 0 leaves the camera level with the normal view.
kaCVar pm_thirdPersonHeight("pm_thirdPersonHeight", "0", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"height of camera from normal view height in 3rd person");
kaCVar pm_thirdPersonAngle("pm_thirdPersonAngle", "0", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"direction of camera from player in 3rd person in degrees (0 = behind player, 180 = in front)");
kaCVar pm_thirdPersonClip("pm_thirdPersonClip", "1", CVAR_GAME | CVAR_BOOL | CVAR_NETWORKSYNC,
	"clip third person view into world space");
kaCVar pm_thirdPersonDeath("pm_thirdPersonDeath", "0", CVAR_GAME | CVAR_BOOL | CVAR_NETWORKSYNC,
	"enables third person view when player dies");
// The range is written twice, once as the limits 0 and 2 and once as the template arguments for
// console completion. Change both when adding a mode, or completion will offer a different set
// from the one the limits describe.
kaCVar pm_modelView("pm_modelView", "0", CVAR_GAME | CVAR_INTEGER | CVAR_NETWORKSYNC,
	"draws camera from POV of player model (1 = always, 2 = when dead)",
	0, 2, kaCmdSystem::ArgCompletion_Integer<0, 2>);
kaCVar pm_air("pm_air", "1800", CVAR_GAME | CVAR_INTEGER | CVAR_NETWORKSYNC,
	"how long in milliseconds the player can go without air before he starts taking damage");

// Player display and tests (g_)
kaCVar g_showHud("g_showHud", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "");
kaCVar g_showProjectilePct("g_showProjectilePct", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"enables display of player hit percentage");
kaCVar g_viewNodalX("g_viewNodalX", "0", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_viewNodalZ("g_viewNodalZ", "0", CVAR_GAME | CVAR_FLOAT, "");
// CVAR_NOCHEAT marks this as a setting players may change without cheats being enabled.
kaCVar g_fov("g_fov", "90", CVAR_GAME | CVAR_INTEGER | CVAR_NOCHEAT, "");
kaCVar g_skipViewEffects("g_skipViewEffects", "0", CVAR_GAME | CVAR_BOOL, "skip damage and other view effects");
// This holds a material name, so it has no bool, integer or float flag and is read as a string.
kaCVar g_testPostProcess("g_testPostProcess", "", CVAR_GAME, "name of material to draw over screen");
kaCVar g_testDeath("g_testDeath", "0", CVAR_GAME | CVAR_BOOL, "");

// The view weapon's place and its sway in multiplayer (g_)
kaCVar g_gunX("g_gunX", "0", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_gunY("g_gunY", "0", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_gunZ("g_gunZ", "0", CVAR_GAME | CVAR_FLOAT, "");
// Like the gun position values above, this is not archived, so a value found by experiment has to
// be copied into the default here to be kept.
kaCVar g_mpWeaponAngleScale("g_mpWeaponAngleScale", "0", CVAR_GAME | CVAR_FLOAT, "Control the weapon sway in MP");

// Multiplayer
kaCVar net_clientPredictGUI("net_clientPredictGUI", "1", CVAR_GAME | CVAR_BOOL,
	"test guis in networking without prediction");
