// The game core's console variables, declared in SysCvar.h.
#include "vesk/SysCvar.h"

#include <cstdio>

namespace {

// Builds the game's version text and then constructs the console variables as static objects, with
// their defaults, flags, limits and completion functions. Statics within one source file are
// initialised from top to bottom, so the version text is formatted before g_version takes it as
// its default. The value lists stand between the two and are passed by name to the variables that
// offer a fixed choice. Defaults are given as text even for numbers and switches; the type comes
// from the CVAR_BOOL, CVAR_INTEGER or CVAR_FLOAT flag, and two numbers after the description are
// the lowest and highest value.
const char *const ENGINE_VERSION = "skarn3 1.5.5";
const int BUILD_NUMBER = 1305;
const char *const BUILD_KIND = "-release";
const char *const BUILD_OS = "Generic";
const char *const BUILD_CPU = "arm";

// Formatted before the variables below are built, since g_version keeps the text.
char versionText[256];
// Joins the constants above into one line, here "skarn3 1.5.5.1305-release Generic-arm" followed
// by the date and time at which this source file was compiled. A rebuild that leaves this file
// untouched therefore keeps the old date and time. Text longer than 255 characters would be cut
// off, still with its terminator.
const char *FormatVersion() {
	snprintf(versionText, sizeof(versionText), "%s.%d%s %s-%s %s %s", ENGINE_VERSION, BUILD_NUMBER, BUILD_KIND,
		BUILD_OS, BUILD_CPU, __DATE__, __TIME__);
	return versionText;
}

}  // namespace

// Points into versionText, so it stays valid for the whole run. The order of initialisation
// between source files is not fixed, so a static object elsewhere that reads this in its
// constructor may still find it null.
const char *const gameVersion = FormatVersion();

// The closing nullptr marks the end of each list, since the header declares the arrays without a
// size. The lists are also template arguments of the completion functions, which takes arrays with
// static storage and a name; a temporary list would not compile there.
const char *si_gameTypeArgs[] = {"singleplayer", "deathmatch", "Tourney", "Team DM", "Last Man", nullptr};
// Used by ui_ready in spite of its prefix, as si_spectateArgs is by ui_spectate.
const char *si_readyArgs[] = {"Not Ready", "Ready", nullptr};
const char *si_spectateArgs[] = {"Play", "Spectate", nullptr};
// The same eight skins stand in the default of mod_validSkins, in another order and separated by
// semicolons, so a skin added or renamed here needs the same change there.
const char *ui_skinArgs[] = {"skins/characters/player/marine_mp", "skins/characters/player/marine_mp_red",
	"skins/characters/player/marine_mp_blue", "skins/characters/player/marine_mp_green",
	"skins/characters/player/marine_mp_yellow", "skins/characters/player/marine_mp_purple",
	"skins/characters/player/marine_mp_grey", "skins/characters/player/marine_mp_orange", nullptr};
const char *ui_teamArgs[] = {"Red", "Blue", nullptr};

// Version and identity
kaCVar g_version("g_version", gameVersion, CVAR_GAME | CVAR_ROM, "game version");
// CVAR_SERVERINFO puts this name among the facts a server tells about itself; g_version and
// gamedate lack that flag.
kaCVar gamename("gamename", "baseVORN-1", CVAR_GAME | CVAR_SERVERINFO | CVAR_ROM, "");
kaCVar gamedate("gamedate", __DATE__, CVAR_GAME | CVAR_ROM, "");

// Server information (si_)
kaCVar si_name("si_name", "skarn server", CVAR_GAME | CVAR_ARCHIVE | CVAR_SERVERINFO, "name of the server");
// The list is passed twice, once as the permitted values and once for completion at the console.
// The default has to match an entry letter for letter, here the first one.
kaCVar si_gameType("si_gameType", "singleplayer", CVAR_GAME | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"game type - singleplayer, deathmatch, Tourney, Team DM or Last Man",
	si_gameTypeArgs, kaCmdSystem::ArgCompletion_String<si_gameTypeArgs>);
kaCVar si_map("si_map", "game/mp/v3dm1", CVAR_GAME | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"map to be played next on server", kaCmdSystem::ArgCompletion_MapName);
// The default is also the upper limit, so a server can lower the number of players from 8 but not
// raise it.
kaCVar si_maxPlayers("si_maxPlayers", "8", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"max number of players allowed on the server", 1, 8);
kaCVar si_fragLimit("si_fragLimit", "10", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"frag limit", 1, 100);
// Zero is within the limits here, while si_fragLimit starts at 1.
kaCVar si_timeLimit("si_timeLimit", "10", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"time limit in minutes", 0, 60);
kaCVar si_teamDamage("si_teamDamage", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"enable team damage");
kaCVar si_warmup("si_warmup", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE | CVAR_SERVERINFO, "do pre-game warmup");
kaCVar si_usePass("si_usePass", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"enable client password checking");
// Alone among the si_ variables this one has no CVAR_ARCHIVE, so a change to it is not kept in the
// configuration and the next start begins with 1 again.
kaCVar si_pure("si_pure", "1", CVAR_GAME | CVAR_BOOL | CVAR_SERVERINFO,
	"server is pure and does not allow modified data");
kaCVar si_spectators("si_spectators", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE | CVAR_SERVERINFO,
	"allow spectators or require all clients to play");
// By the description of net_serverDownload, this address is also the redirect target when that
// variable is 1, so a change made for the information page moves the downloads too.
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
// Neither this nor ui_spectate is archived, so a player starts each session not ready and playing.
// The list is passed only for completion here, unlike that of ui_team, which also gets it as its
// permitted values.
kaCVar ui_ready("ui_ready", "Not Ready", CVAR_GAME | CVAR_USERINFO,
	"player is ready to start playing", kaCmdSystem::ArgCompletion_String<si_readyArgs>);
kaCVar ui_spectate("ui_spectate", "Play", CVAR_GAME | CVAR_USERINFO,
	"play or spectate", kaCmdSystem::ArgCompletion_String<si_spectateArgs>);
// CVAR_ROM keeps the user from setting this at the console, so its value changes through code.
kaCVar ui_chat("ui_chat", "0", CVAR_GAME | CVAR_BOOL | CVAR_USERINFO | CVAR_CHEAT | CVAR_ROM, "player is chatting");

// Developer switch and aspect ratio
kaCVar developer("developer", "0", CVAR_GAME | CVAR_BOOL, "");
// The one variable here that is flagged for the renderer and not for the game. The lower limit has
// to stay at -1, since that value selects the automatic choice and is the default.
kaCVar r_aspectRatio("r_aspectRatio", "-1", CVAR_RENDERER | CVAR_INTEGER | CVAR_ARCHIVE,
	"aspect ratio of view:\n0 = 4:3\n1 = 16:9\n2 = 16:10\n-1 = auto (guess from resolution)", -1, 2);

// Game settings, debugging and display (g_)
kaCVar g_cinematic("g_cinematic", "1", CVAR_GAME | CVAR_BOOL,
	"skips updating entities that aren't marked 'cinematic' '1' during cinematics");
// Counted in seconds, so it has to be multiplied by 1000 before it is compared with a time in
// milliseconds: the default of 600 is 600000 ms, or ten minutes.
kaCVar g_cinematicMaxSkipTime("g_cinematicMaxSkipTime", "600", CVAR_GAME | CVAR_FLOAT,
	"# of seconds to allow game to run when skipping cinematic.  prevents lock-up when cinematic doesn't end.",
	0, 3600);
kaCVar g_projectileLights("g_projectileLights", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"show dynamic lights on projectiles");
kaCVar g_bloodEffects("g_bloodEffects", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"show blood splats, sprays and gibs");
kaCVar g_decals("g_decals", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "show decals such as bullet holes");
kaCVar g_skill("g_skill", "1", CVAR_GAME | CVAR_INTEGER, "");
kaCVar g_nightmare("g_nightmare", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE, "if nightmare mode is allowed");
kaCVar g_gravity("g_gravity", "1066", CVAR_GAME | CVAR_FLOAT, "");
kaCVar g_skipParticles("g_skipParticles", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_stopTime("g_stopTime", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_frameInterpolation("g_frameInterpolation", "1", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"render-side sub-tic time and mouse-look presentation at output rates above 60fps");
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
kaCVar g_showActiveEntities("g_showActiveEntities", "0", CVAR_GAME | CVAR_BOOL,
	"draws boxes around thinking entities.  dormant entities (outside of pvs) are drawn "
	"yellow.  non-dormant are green.");
// One number serves as both switch and threshold: 0 turns the display off, and being a float it
// can also take fractions, such as 0.5 for half a millisecond.
kaCVar g_timeEntities("g_timeEntities", "0", CVAR_GAME | CVAR_FLOAT,
	"when non-zero, shows entities whose think functions exceeded the # of milliseconds specified");
kaCVar g_testPistolFlashlight("g_testPistolFlashlight", "1", CVAR_GAME | CVAR_BOOL,
	"Test out having a flashlight out with the pistol");
kaCVar g_enableSlowmo("g_enableSlowmo", "0", CVAR_GAME | CVAR_BOOL, "for testing purposes only");
kaCVar g_slowmoStepRate("g_slowmoStepRate", "0.02", CVAR_GAME | CVAR_FLOAT, "");

// Editing and dragging (g_)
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

// The player's third-person view, which the game's frame reads too (pm_)
kaCVar pm_thirdPerson("pm_thirdPerson", "0", CVAR_GAME | CVAR_BOOL | CVAR_NETWORKSYNC, "enables third person view");

// Save-game writing (g_)
kaCVar g_flushSave("g_flushSave", "0", CVAR_GAME | CVAR_BOOL, "1 = don't buffer file writing for save games.");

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
kaCVar g_spectatorChat("g_spectatorChat", "0", CVAR_GAME | CVAR_ARCHIVE | CVAR_BOOL,
	"let spectators talk to everyone during game");
// Add the numbers of the votes to forbid: 48, which is 16 + 32, rules out kicking players and
// changing the map, 0 permits each kind of vote and 255 forbids all eight.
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
// The adjacent literals form one string, so each piece but the last has to end with a semicolon;
// without it two skin names would run together into one.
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
// CVAR_ARCHIVE is what lets "once" hold from one start to the next; without it the variable would
// read 0 again in each session.
kaCVar g_xp_bind_run_once("g_xp_bind_run_once", "0", CVAR_GAME | CVAR_BOOL | CVAR_ARCHIVE,
	"Rebind all controls once for VESK.");
kaCVar net_serverDownload("net_serverDownload", "0", CVAR_GAME | CVAR_INTEGER | CVAR_ARCHIVE,
	"enable server download redirects. 0: off 1: redirect to si_serverURL 2: use builtin "
	"download. see net_serverDl cvars for configuration");
kaCVar net_serverDlBaseURL("net_serverDlBaseURL", "", CVAR_GAME | CVAR_ARCHIVE,
	"base URL for the download redirection");
kaCVar net_serverDlTable("net_serverDlTable", "", CVAR_GAME | CVAR_ARCHIVE,
	"pak names for which download is provided, separated by ;");

// The upper limit of 3 is repeated in the completion template, and the two have to change
// together.
kaCVar net_clientShowSnapshot("net_clientShowSnapshot", "0", CVAR_GAME | CVAR_INTEGER, "", 0, 3,
	kaCmdSystem::ArgCompletion_Integer<0, 3>);
kaCVar net_clientShowSnapshotRadius("net_clientShowSnapshotRadius", "128", CVAR_GAME | CVAR_FLOAT, "");
kaCVar net_clientSmoothing("net_clientSmoothing", "0.8", CVAR_GAME | CVAR_FLOAT,
	"smooth other clients angles and position.", 0.0f, 0.95f);
kaCVar net_clientSelfSmoothing("net_clientSelfSmoothing", "0.6", CVAR_GAME | CVAR_FLOAT,
	"smooth self position if network causes prediction error.", 0.0f, 0.95f);
// Counted in milliseconds, unlike the countdown and the review pause above, which are in seconds:
// the default lets a client run one second ahead.
kaCVar net_clientMaxPrediction("net_clientMaxPrediction", "1000", CVAR_GAME | CVAR_SYSTEM | CVAR_INTEGER | CVAR_NOCHEAT,
	"maximum number of milliseconds a client can predict ahead of server.");
kaCVar net_clientLagOMeter("net_clientLagOMeter", "1", CVAR_GAME | CVAR_BOOL | CVAR_NOCHEAT | CVAR_ARCHIVE,
	"draw prediction graph");
