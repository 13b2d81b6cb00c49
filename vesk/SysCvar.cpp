// The game's console variables, in one table.
#include "vesk/SysCvar.h"

#include <cstdio>

namespace {

const char *const ENGINE_VERSION = "skarn3 1.5.5";
const int BUILD_NUMBER = 1305;
const char *const BUILD_KIND = "-release";
const char *const BUILD_OS = "Generic";
const char *const BUILD_CPU = "arm";

// Formatted before the variables below are built, since g_version keeps the text.
char versionText[256];
const char *FormatVersion() {
	snprintf(versionText, sizeof(versionText), "%s.%d%s %s-%s %s %s", ENGINE_VERSION, BUILD_NUMBER, BUILD_KIND,
		BUILD_OS, BUILD_CPU, __DATE__, __TIME__);
	return versionText;
}

}  // namespace

const char *const gameVersion = FormatVersion();

const char *si_gameTypeArgs[] = {"singleplayer", "deathmatch", "Tourney", "Team DM", "Last Man", nullptr};
const char *si_readyArgs[] = {"Not Ready", "Ready", nullptr};
const char *si_spectateArgs[] = {"Play", "Spectate", nullptr};
const char *ui_skinArgs[] = {"skins/characters/player/marine_mp", "skins/characters/player/marine_mp_red",
	"skins/characters/player/marine_mp_blue", "skins/characters/player/marine_mp_green",
	"skins/characters/player/marine_mp_yellow", "skins/characters/player/marine_mp_purple",
	"skins/characters/player/marine_mp_grey", "skins/characters/player/marine_mp_orange", nullptr};
const char *ui_teamArgs[] = {"Red", "Blue", nullptr};

// Version and identity
kaCVar g_version("g_version", gameVersion, CVAR_GAME | CVAR_ROM, "game version");
kaCVar gamename("gamename", "baseVORN-1", CVAR_GAME | CVAR_SERVERINFO | CVAR_ROM, "");
kaCVar gamedate("gamedate", __DATE__, CVAR_GAME | CVAR_ROM, "");

// Server information (si_)
kaCVar si_name("si_name", "skarn server", CVAR_GAME | CVAR_ARCHIVE | CVAR_SERVERINFO, "name of the server");
kaCVar si_gameType("si_gameType", "singleplayer", CVAR_GAME | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"game type - singleplayer, deathmatch, Tourney, Team DM or Last Man",
	si_gameTypeArgs, kaCmdSystem::ArgCompletion_String<si_gameTypeArgs>);
kaCVar si_map("si_map", "game/mp/v3dm1", CVAR_GAME | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"map to be played next on server", kaCmdSystem::ArgCompletion_MapName);
kaCVar si_maxPlayers("si_maxPlayers", "8", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"max number of players allowed on the server", 1, 8);
kaCVar si_fragLimit("si_fragLimit", "10", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"frag limit", 1, 100);
kaCVar si_timeLimit("si_timeLimit", "10", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"time limit in minutes", 0, 60);
kaCVar si_teamDamage("si_teamDamage", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"enable team damage");
kaCVar si_warmup("si_warmup", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE | CVAR_SERVERINFO, "do pre-game warmup");
kaCVar si_usePass("si_usePass", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"enable client password checking");
kaCVar si_pure("si_pure", "1", CVAR_GAME | CVAR_BOOL | CVAR_SERVERINFO,
	"server is pure and does not allow modified data");
kaCVar si_spectators("si_spectators", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"allow spectators or require all clients to play");
kaCVar si_serverURL("si_serverURL", "", CVAR_GAME | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"where to reach the server admins and get information about the server");

// User information (ui_)
kaCVar ui_name("ui_name", "Player", CVAR_GAME | CVAR_ARCHIVE | CVAR_USERINFO, "player name");
kaCVar ui_skin("ui_skin", "skins/characters/player/marine_mp", CVAR_GAME | CVAR_ARCHIVE | CVAR_USERINFO,
	"player skin", ui_skinArgs, kaCmdSystem::ArgCompletion_String<ui_skinArgs>);
kaCVar ui_team("ui_team", "Red", CVAR_GAME | CVAR_ARCHIVE | CVAR_USERINFO,
	"player team", ui_teamArgs, kaCmdSystem::ArgCompletion_String<ui_teamArgs>);
kaCVar ui_autoSwitch("ui_autoSwitch", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE | CVAR_USERINFO,
	"auto switch weapon");
kaCVar ui_autoReload("ui_autoReload", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE | CVAR_USERINFO,
	"auto reload weapon");
kaCVar ui_showGun("ui_showGun", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE | CVAR_USERINFO, "show gun");
kaCVar ui_ready("ui_ready", "Not Ready", CVAR_GAME | CVAR_USERINFO,
	"player is ready to start playing", kaCmdSystem::ArgCompletion_String<si_readyArgs>);
kaCVar ui_spectate("ui_spectate", "Play", CVAR_GAME | CVAR_USERINFO,
	"play or spectate", kaCmdSystem::ArgCompletion_String<si_spectateArgs>);
kaCVar ui_chat("ui_chat", "0", CVAR_GAME | CVAR_BOOL | CVAR_USERINFO | CVAR_CHEAT | CVAR_ROM, "player is chatting");

// Developer switch and aspect ratio
kaCVar developer("developer", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar r_aspectRatio("r_aspectRatio", "-1", CVAR_RENDERER | CVAR_INTEGER | CVAR_ARCHIVE,
	"aspect ratio of view:\n0 = 4:3\n1 = 16:9\n2 = 16:10\n-1 = auto (guess from resolution)", -1, 2);

// Game settings, debugging and display (g_)
kaCVar g_cinematic("g_cinematic", "1", CVAR_GAME | CVAR_BOOL,
	"skips updating entities that aren't marked 'cinematic' '1' during cinematics");
kaCVar g_cinematicMaxSkipTime("g_cinematicMaxSkipTime", "600", CVAR_GAME | CVAR_FLOAT,
	"# of seconds to allow game to run when skipping cinematic.  prevents lock-up when cinematic doesn't end.",
	0, 3600);
kaCVar g_muzzleFlash("g_muzzleFlash", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "show muzzle flashes");
kaCVar g_projectileLights("g_projectileLights", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"show dynamic lights on projectiles");
kaCVar g_bloodEffects("g_bloodEffects", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"show blood splats, sprays and gibs");
kaCVar g_doubleVision("g_doubleVision", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"show double vision when taking damage");
kaCVar g_hitEffect("g_hitEffect", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"mess up player camera when taking damage");
kaCVar g_monsters("g_monsters", "1", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_decals("g_decals", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "show decals such as bullet holes");
kaCVar g_knockback("g_knockback", "1000", CVAR_GAME | CVAR_INTEGER, "");
kaCVar g_skill("g_skill", "1", CVAR_GAME | CVAR_INTEGER, "");
kaCVar g_nightmare("g_nightmare", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "if nightmare mode is allowed");
kaCVar g_gravity("g_gravity", "1066", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_skipFX("g_skipFX", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_skipParticles("g_skipParticles", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_debugBounds("g_debugBounds", "0", CVAR_GAME | CVAR_BOOL, "checks for models with bounds > 2048");
kaCVar g_debugAnim("g_debugAnim", "-1", CVAR_GAME | CVAR_INTEGER,
	"displays information on which animations are playing on the specified entity number.  set to -1 to disable.");
kaCVar g_debugMove("g_debugMove", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_debugDamage("g_debugDamage", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_debugWeapon("g_debugWeapon", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_debugScript("g_debugScript", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_debugMover("g_debugMover", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_debugTriggers("g_debugTriggers", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_debugCinematic("g_debugCinematic", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_stopTime("g_stopTime", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_frameInterpolation("g_frameInterpolation", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"render-side sub-tic time and mouse-look presentation at output rates above 60fps");
kaCVar g_damageScale("g_damageScale", "1", CVAR_GAME | CVAR_FLOAT | CVAR_ARCHIVE,
	"scale final damage on player by this factor");
kaCVar g_armorProtection("g_armorProtection", "0.3", CVAR_GAME | CVAR_FLOAT | CVAR_ARCHIVE,
	"armor takes this percentage of damage");
kaCVar g_armorProtectionMP("g_armorProtectionMP", "0.6", CVAR_GAME | CVAR_FLOAT | CVAR_ARCHIVE,
	"armor takes this percentage of damage in mp");
kaCVar g_useDynamicProtection("g_useDynamicProtection", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"scale damage and armor dynamically to keep the player alive more often");
kaCVar g_healthTakeTime("g_healthTakeTime", "5", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE,
	"how often to take health in nightmare mode");
kaCVar g_healthTakeAmt("g_healthTakeAmt", "5", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE,
	"how much health to take in nightmare mode");
kaCVar g_healthTakeLimit("g_healthTakeLimit", "25", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE,
	"how low can health get taken in nightmare mode");
kaCVar g_showPVS("g_showPVS", "0", CVAR_GAME | CVAR_INTEGER, "", 0, 2);
kaCVar g_showTargets("g_showTargets", "0", CVAR_GAME | CVAR_BOOL,
	"draws entities and their targets.  hidden entities are drawn grey.");
kaCVar g_showTriggers("g_showTriggers", "0", CVAR_GAME | CVAR_BOOL,
	"draws trigger entities (orange) and their targets (green).  disabled triggers are drawn grey.");
kaCVar g_showCollisionWorld("g_showCollisionWorld", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_showCollisionModels("g_showCollisionModels", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_showCollisionTraces("g_showCollisionTraces", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_maxShowDistance("g_maxShowDistance", "128", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_showEntityInfo("g_showEntityInfo", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_showviewpos("g_showviewpos", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_showcamerainfo("g_showcamerainfo", "0", CVAR_GAME | CVAR_ARCHIVE,
	"displays the current frame # for the camera when playing cinematics");
kaCVar g_showTestModelFrame("g_showTestModelFrame", "0", CVAR_GAME | CVAR_BOOL,
	"displays the current animation and frame # for testmodels");
kaCVar g_showActiveEntities("g_showActiveEntities", "0", CVAR_GAME | CVAR_BOOL,
	"draws boxes around thinking entities.  dormant entities (outside of pvs) are drawn "
	"yellow.  non-dormant are green.");
kaCVar g_showEnemies("g_showEnemies", "0", CVAR_GAME | CVAR_BOOL,
	"draws boxes around monsters that have targeted the the player");
kaCVar g_timeEntities("g_timeEntities", "0", CVAR_GAME | CVAR_FLOAT,
	"when non-zero, shows entities whose think functions exceeded the # of milliseconds specified");
kaCVar g_testPistolFlashlight("g_testPistolFlashlight", "1", CVAR_GAME | CVAR_BOOL,
	"Test out having a flashlight out with the pistol");
kaCVar g_debugShockwave("g_debugShockwave", "0", CVAR_GAME | CVAR_BOOL, "Debug the shockwave");
kaCVar g_enableSlowmo("g_enableSlowmo", "0", CVAR_GAME | CVAR_BOOL, "for testing purposes only");
kaCVar g_slowmoStepRate("g_slowmoStepRate", "0.02", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_enablePortalSky("g_enablePortalSky", "1", CVAR_GAME | CVAR_BOOL, "enables the portal sky");
kaCVar g_testFullscreenFX("g_testFullscreenFX", "-1", CVAR_GAME | CVAR_INTEGER,
	"index will activate specific fx, -2 is for all on, -1 is off");
kaCVar g_testEmberfallFX("g_testEmberfallFX", "-1", CVAR_GAME | CVAR_INTEGER,
	"set to 0, 1, 2 to test emberfall, -1 is off");
kaCVar g_testMultiplayerFX("g_testMultiplayerFX", "-1", CVAR_GAME | CVAR_INTEGER,
	"set to 0, 1, 2 to test multiplayer, -1 is off");
kaCVar g_lowresFullscreenFX("g_lowresFullscreenFX", "0", CVAR_GAME | CVAR_BOOL, "enable lores mode for fx");
kaCVar g_moveableDamageScale("g_moveableDamageScale", "0.1", CVAR_GAME | CVAR_FLOAT,
	"scales damage wrt mass of object in multiplayer");
kaCVar g_testBloomSpeed("g_testBloomSpeed", "1", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_testBloomIntensity("g_testBloomIntensity", "-0.01", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_testBloomNumPasses("g_testBloomNumPasses", "30", CVAR_GAME | CVAR_INTEGER, "");

// Monster debugging (ai_)
kaCVar ai_debugScript("ai_debugScript", "-1", CVAR_GAME | CVAR_INTEGER,
	"displays script calls for the specified monster entity number");
kaCVar ai_debugMove("ai_debugMove", "0", CVAR_GAME | CVAR_BOOL, "draws movement information for monsters");
kaCVar ai_debugTrajectory("ai_debugTrajectory", "0", CVAR_GAME | CVAR_BOOL, "draws trajectory tests for monsters");
kaCVar ai_testPredictPath("ai_testPredictPath", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar ai_showCombatNodes("ai_showCombatNodes", "0", CVAR_GAME | CVAR_BOOL, "draws attack cones for monsters");
kaCVar ai_showPaths("ai_showPaths", "0", CVAR_GAME | CVAR_BOOL, "draws path_* entities");
kaCVar ai_showObstacleAvoidance("ai_showObstacleAvoidance", "0", CVAR_GAME | CVAR_INTEGER,
	"draws obstacle avoidance information for monsters.  if 2, draws obstacles for player, as well",
	0, 2, kaCmdSystem::ArgCompletion_Integer<0, 2>);
kaCVar ai_blockedFailSafe("ai_blockedFailSafe", "1", CVAR_GAME | CVAR_BOOL, "enable blocked fail safe handling");
kaCVar ai_showHealth("ai_showHealth", "0", CVAR_GAME | CVAR_BOOL, "Draws the AI's health above its head");

// View effects, editing, dragging and vehicles (g_)
kaCVar g_dvTime("g_dvTime", "1", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_dvAmplitude("g_dvAmplitude", "0.001", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_dvFrequency("g_dvFrequency", "0.5", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_kickTime("g_kickTime", "1", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_kickAmplitude("g_kickAmplitude", "0.0001", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_blobTime("g_blobTime", "1", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_blobSize("g_blobSize", "1", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_testHealthVision("g_testHealthVision", "0", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_editEntityMode("g_editEntityMode", "0", CVAR_GAME | CVAR_INTEGER,
	"0 = off\n"
	"1 = lights\n"
	"2 = sounds\n"
	"3 = articulated figures\n"
	"4 = particle systems\n"
	"5 = monsters\n"
	"6 = entity names\n"
	"7 = entity models",
	0, 7, kaCmdSystem::ArgCompletion_Integer<0, 7>);
kaCVar g_dragEntity("g_dragEntity", "0", CVAR_GAME | CVAR_BOOL,
	"allows dragging physics objects around by placing the crosshair over them and holding the fire button");
kaCVar g_dragDamping("g_dragDamping", "0.5", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_dragShowSelection("g_dragShowSelection", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_dropItemRotation("g_dropItemRotation", "", CVAR_GAME, "");
kaCVar g_vehicleVelocity("g_vehicleVelocity", "1000", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_vehicleForce("g_vehicleForce", "50000", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_vehicleSuspensionUp("g_vehicleSuspensionUp", "32", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_vehicleSuspensionDown("g_vehicleSuspensionDown", "20", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_vehicleSuspensionKCompress("g_vehicleSuspensionKCompress", "200", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_vehicleSuspensionDamping("g_vehicleSuspensionDamping", "400", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_vehicleTireFriction("g_vehicleTireFriction", "0.8", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_vehicleDebug("g_vehicleDebug", "0", CVAR_GAME | CVAR_BOOL, "");

// Inverse kinematics (ik_), articulated figures (af_) and rigid bodies (rb_)
kaCVar ik_enable("ik_enable", "1", CVAR_GAME | CVAR_BOOL, "enable IK");
kaCVar ik_debug("ik_debug", "0", CVAR_GAME | CVAR_BOOL, "show IK debug lines");
kaCVar af_useLinearTime("af_useLinearTime", "1", CVAR_GAME | CVAR_BOOL,
	"use linear time algorithm for tree-like structures");
kaCVar af_useImpulseFriction("af_useImpulseFriction", "0", CVAR_GAME | CVAR_BOOL,
	"use impulse based contact friction");
kaCVar af_useJointImpulseFriction("af_useJointImpulseFriction", "0", CVAR_GAME | CVAR_BOOL,
	"use impulse based joint friction");
kaCVar af_useSymmetry("af_useSymmetry", "1", CVAR_GAME | CVAR_BOOL, "use constraint matrix symmetry");
kaCVar af_skipSelfCollision("af_skipSelfCollision", "0", CVAR_GAME | CVAR_BOOL, "skip self collision detection");
kaCVar af_skipLimits("af_skipLimits", "0", CVAR_GAME | CVAR_BOOL, "skip joint limits");
kaCVar af_skipFriction("af_skipFriction", "0", CVAR_GAME | CVAR_BOOL, "skip friction");
kaCVar af_forceFriction("af_forceFriction", "-1", CVAR_GAME | CVAR_FLOAT, "force the given friction value");
kaCVar af_maxLinearVelocity("af_maxLinearVelocity", "128", CVAR_GAME | CVAR_FLOAT, "maximum linear velocity");
kaCVar af_maxAngularVelocity("af_maxAngularVelocity", "1.57", CVAR_GAME | CVAR_FLOAT, "maximum angular velocity");
kaCVar af_timeScale("af_timeScale", "1", CVAR_GAME | CVAR_FLOAT, "scales the time");
kaCVar af_jointFrictionScale("af_jointFrictionScale", "0", CVAR_GAME | CVAR_FLOAT, "scales the joint friction");
kaCVar af_contactFrictionScale("af_contactFrictionScale", "0", CVAR_GAME | CVAR_FLOAT,
	"scales the contact friction");
kaCVar af_highlightBody("af_highlightBody", "", CVAR_GAME, "name of the body to highlight");
kaCVar af_highlightConstraint("af_highlightConstraint", "", CVAR_GAME, "name of the constraint to highlight");
kaCVar af_showTimings("af_showTimings", "0", CVAR_GAME | CVAR_BOOL, "show articulated figure cpu usage");
kaCVar af_showConstraints("af_showConstraints", "0", CVAR_GAME | CVAR_BOOL, "show constraints");
kaCVar af_showConstraintNames("af_showConstraintNames", "0", CVAR_GAME | CVAR_BOOL, "show constraint names");
kaCVar af_showConstrainedBodies("af_showConstrainedBodies", "0", CVAR_GAME | CVAR_BOOL,
	"show the two bodies contrained by the highlighted constraint");
kaCVar af_showPrimaryOnly("af_showPrimaryOnly", "0", CVAR_GAME | CVAR_BOOL, "show primary constraints only");
kaCVar af_showTrees("af_showTrees", "0", CVAR_GAME | CVAR_BOOL, "show tree-like structures");
kaCVar af_showLimits("af_showLimits", "0", CVAR_GAME | CVAR_BOOL, "show joint limits");
kaCVar af_showBodies("af_showBodies", "0", CVAR_GAME | CVAR_BOOL, "show bodies");
kaCVar af_showBodyNames("af_showBodyNames", "0", CVAR_GAME | CVAR_BOOL, "show body names");
kaCVar af_showMass("af_showMass", "0", CVAR_GAME | CVAR_BOOL, "show the mass of each body");
kaCVar af_showTotalMass("af_showTotalMass", "0", CVAR_GAME | CVAR_BOOL,
	"show the total mass of each articulated figure");
kaCVar af_showInertia("af_showInertia", "0", CVAR_GAME | CVAR_BOOL, "show the inertia tensor of each body");
kaCVar af_showVelocity("af_showVelocity", "0", CVAR_GAME | CVAR_BOOL, "show the velocity of each body");
kaCVar af_showActive("af_showActive", "0", CVAR_GAME | CVAR_BOOL,
	"show tree-like structures of articulated figures not at rest");
kaCVar af_testSolid("af_testSolid", "1", CVAR_GAME | CVAR_BOOL, "test for bodies initially stuck in solid");
kaCVar rb_showTimings("rb_showTimings", "0", CVAR_GAME | CVAR_BOOL, "show rigid body cpu usage");
kaCVar rb_showBodies("rb_showBodies", "0", CVAR_GAME | CVAR_BOOL, "show rigid bodies");
kaCVar rb_showMass("rb_showMass", "0", CVAR_GAME | CVAR_BOOL, "show the mass of each rigid body");
kaCVar rb_showInertia("rb_showInertia", "0", CVAR_GAME | CVAR_BOOL, "show the inertia tensor of each rigid body");
kaCVar rb_showVelocity("rb_showVelocity", "0", CVAR_GAME | CVAR_BOOL, "show the velocity of each rigid body");
kaCVar rb_showActive("rb_showActive", "0", CVAR_GAME | CVAR_BOOL, "show rigid bodies that are not at rest");

// Player movement and view (pm_)
kaCVar pm_jumpheight("pm_jumpheight", "48", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"approximate height the player can jump");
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
kaCVar pm_usecylinder("pm_usecylinder", "0", CVAR_GAME | CVAR_BOOL | CVAR_NETWORKSYNC,
	"use a cylinder approximation instead of a bounding box for player collision detection");
kaCVar pm_minviewpitch("pm_minviewpitch", "-89", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"amount player's view can look up (negative values are up)");
kaCVar pm_maxviewpitch("pm_maxviewpitch", "89", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"amount player's view can look down");
kaCVar pm_stamina("pm_stamina", "24", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC, "length of time player can run");
kaCVar pm_staminathreshold("pm_staminathreshold", "45", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"when stamina drops below this value, player gradually slows to a walk");
kaCVar pm_staminarate("pm_staminarate", "0.75", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"rate that player regains stamina. divide pm_stamina by this value to determine how long "
	"it takes to fully recharge.");
kaCVar pm_crouchheight("pm_crouchheight", "38", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"height of player's bounding box while crouched");
kaCVar pm_crouchviewheight("pm_crouchviewheight", "32", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"height of player's view while crouched");
kaCVar pm_normalheight("pm_normalheight", "74", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"height of player's bounding box while standing");
kaCVar pm_normalviewheight("pm_normalviewheight", "68", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"height of player's view while standing");
kaCVar pm_deadheight("pm_deadheight", "20", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"height of player's bounding box while dead");
kaCVar pm_deadviewheight("pm_deadviewheight", "10", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"height of player's view while dead");
kaCVar pm_crouchrate("pm_crouchrate", "0.87", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"time it takes for player's view to change from standing to crouching");
kaCVar pm_bboxwidth("pm_bboxwidth", "32", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"x/y size of player's bounding box");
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
kaCVar pm_thirdPersonHeight("pm_thirdPersonHeight", "0", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"height of camera from normal view height in 3rd person");
kaCVar pm_thirdPersonAngle("pm_thirdPersonAngle", "0", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"direction of camera from player in 3rd person in degrees (0 = behind player, 180 = in front)");
kaCVar pm_thirdPersonClip("pm_thirdPersonClip", "1", CVAR_GAME | CVAR_BOOL | CVAR_NETWORKSYNC,
	"clip third person view into world space");
kaCVar pm_thirdPerson("pm_thirdPerson", "0", CVAR_GAME | CVAR_BOOL | CVAR_NETWORKSYNC, "enables third person view");
kaCVar pm_thirdPersonDeath("pm_thirdPersonDeath", "0", CVAR_GAME | CVAR_BOOL | CVAR_NETWORKSYNC,
	"enables third person view when player dies");
kaCVar pm_modelView("pm_modelView", "0", CVAR_GAME | CVAR_INTEGER | CVAR_NETWORKSYNC,
	"draws camera from POV of player model (1 = always, 2 = when dead)",
	0, 2, kaCmdSystem::ArgCompletion_Integer<0, 2>);
kaCVar pm_air("pm_air", "1800", CVAR_GAME | CVAR_INTEGER | CVAR_NETWORKSYNC,
	"how long in milliseconds the player can go without air before he starts taking damage");

// Player display, gun position and tests (g_)
kaCVar g_showPlayerShadow("g_showPlayerShadow", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"enables shadow of player model");
kaCVar g_showHud("g_showHud", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "");
kaCVar g_showProjectilePct("g_showProjectilePct", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"enables display of player hit percentage");
kaCVar g_showBrass("g_showBrass", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "enables ejected shells from weapon");
kaCVar g_gunX("g_gunX", "0", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_gunY("g_gunY", "0", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_gunZ("g_gunZ", "0", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_viewNodalX("g_viewNodalX", "0", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_viewNodalZ("g_viewNodalZ", "0", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_fov("g_fov", "90", CVAR_GAME | CVAR_INTEGER | CVAR_NOCHEAT, "");
kaCVar g_skipViewEffects("g_skipViewEffects", "0", CVAR_GAME | CVAR_BOOL, "skip damage and other view effects");
kaCVar g_mpWeaponAngleScale("g_mpWeaponAngleScale", "0", CVAR_GAME | CVAR_FLOAT, "Control the weapon sway in MP");
kaCVar g_testParticle("g_testParticle", "0", CVAR_GAME | CVAR_INTEGER,
	"test particle visualation, set by the particle editor");
kaCVar g_testParticleName("g_testParticleName", "", CVAR_GAME,
	"name of the particle being tested by the particle editor");
kaCVar g_testModelRotate("g_testModelRotate", "0", CVAR_GAME, "test model rotation speed");
kaCVar g_testPostProcess("g_testPostProcess", "", CVAR_GAME, "name of material to draw over screen");
kaCVar g_testModelAnimate("g_testModelAnimate", "0", CVAR_GAME | CVAR_INTEGER,
	"test model animation,\n"
	"0 = cycle anim with origin reset\n"
	"1 = cycle anim with fixed origin\n"
	"2 = cycle anim with continuous origin\n"
	"3 = frame by frame with continuous origin\n"
	"4 = play anim once",
	0, 4, kaCmdSystem::ArgCompletion_Integer<0, 4>);
kaCVar g_testModelBlend("g_testModelBlend", "0", CVAR_GAME | CVAR_INTEGER, "number of frames to blend");
kaCVar g_testDeath("g_testDeath", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_exportMask("g_exportMask", "", CVAR_GAME, "");
kaCVar g_flushSave("g_flushSave", "0", CVAR_GAME | CVAR_BOOL, "1 = don't buffer file writing for save games.");

// Area-awareness debugging (aas_)
kaCVar aas_test("aas_test", "0", CVAR_GAME | CVAR_INTEGER, "");
kaCVar aas_showAreas("aas_showAreas", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar aas_showPath("aas_showPath", "0", CVAR_GAME | CVAR_INTEGER, "");
kaCVar aas_showFlyPath("aas_showFlyPath", "0", CVAR_GAME | CVAR_INTEGER, "");
kaCVar aas_showWallEdges("aas_showWallEdges", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar aas_showHideArea("aas_showHideArea", "0", CVAR_GAME | CVAR_INTEGER, "");
kaCVar aas_pullPlayer("aas_pullPlayer", "0", CVAR_GAME | CVAR_INTEGER, "");
kaCVar aas_randomPullPlayer("aas_randomPullPlayer", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar aas_goalArea("aas_goalArea", "0", CVAR_GAME | CVAR_INTEGER, "");
kaCVar aas_showPushIntoArea("aas_showPushIntoArea", "0", CVAR_GAME | CVAR_BOOL, "");

// Multiplayer
kaCVar g_password("g_password", "", CVAR_GAME | CVAR_ARCHIVE, "game password");
kaCVar password("password", "", CVAR_GAME | CVAR_NOCHEAT, "client password used when connecting");
kaCVar g_countDown("g_countDown", "10", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE,
	"pregame countdown in seconds", 4, 3600);
kaCVar g_gameReviewPause("g_gameReviewPause", "10", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE | CVAR_NETWORKSYNC,
	"scores review time in seconds (at end game)", 2, 3600);
kaCVar g_TDMArrows("g_TDMArrows", "1", CVAR_GAME | CVAR_BOOL | CVAR_NETWORKSYNC,
	"draw arrows over teammates in team deathmatch");
kaCVar g_balanceTDM("g_balanceTDM", "1", CVAR_GAME | CVAR_BOOL, "maintain even teams");
kaCVar net_clientPredictGUI("net_clientPredictGUI", "1", CVAR_GAME | CVAR_BOOL,
	"test guis in networking without prediction");
kaCVar g_voteFlags("g_voteFlags", "0", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE | CVAR_NETWORKSYNC,
	"vote flags. bit mask of votes not allowed on this server\n"
	"bit 0 (+1)   restart now\n"
	"bit 1 (+2)   time limit\n"
	"bit 2 (+4)   frag limit\n"
	"bit 3 (+8)   game type\n"
	"bit 4 (+16)  kick player\n"
	"bit 5 (+32)  change map\n"
	"bit 6 (+64)  spectators\n"
	"bit 7 (+128) next map");
kaCVar g_mapCycle("g_mapCycle", "mapcycle", CVAR_GAME | CVAR_ARCHIVE,
	"map cycling script for multiplayer games - see mapcycle.scriptcfg");
kaCVar mod_validSkins("mod_validSkins",
	"skins/characters/player/marine_mp;skins/characters/player/marine_mp_green;"
	"skins/characters/player/marine_mp_blue;skins/characters/player/marine_mp_red;"
	"skins/characters/player/marine_mp_yellow;skins/characters/player/marine_mp_purple;"
	"skins/characters/player/marine_mp_grey;skins/characters/player/marine_mp_orange",
	CVAR_GAME | CVAR_ARCHIVE, "valid skins for the game");

// Grabber, controls and downloads
kaCVar g_grabberHoldSeconds("g_grabberHoldSeconds", "3", CVAR_GAME | CVAR_FLOAT | CVAR_CHEAT,
	"number of seconds to hold object");
kaCVar g_grabberEnableShake("g_grabberEnableShake", "1", CVAR_GAME | CVAR_BOOL | CVAR_CHEAT,
	"enable the grabber shake");
kaCVar g_grabberRandomMotion("g_grabberRandomMotion", "1", CVAR_GAME | CVAR_BOOL | CVAR_CHEAT,
	"enable random motion on the grabbed object");
kaCVar g_grabberHardStop("g_grabberHardStop", "1", CVAR_GAME | CVAR_BOOL | CVAR_CHEAT,
	"hard stops object if too fast");
kaCVar g_grabberDamping("g_grabberDamping", "0.5", CVAR_GAME | CVAR_FLOAT | CVAR_CHEAT, "damping of grabber");
kaCVar g_xp_bind_run_once("g_xp_bind_run_once", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"Rebind all controls once for VESK.");
kaCVar net_serverDownload("net_serverDownload", "0", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE,
	"enable server download redirects. 0: off 1: redirect to si_serverURL 2: use builtin "
	"download. see net_serverDl cvars for configuration");
kaCVar net_serverDlBaseURL("net_serverDlBaseURL", "", CVAR_GAME | CVAR_ARCHIVE,
	"base URL for the download redirection");
kaCVar net_serverDlTable("net_serverDlTable", "", CVAR_GAME | CVAR_ARCHIVE,
	"pak names for which download is provided, separated by ;");
