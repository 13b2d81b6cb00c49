// The game's console variables as the cvar system registers them: how many
// there are, every variable's flags, default, range, value list, completion
// and description against the listing in tests/data/vesk/game-cvars.txt, the
// order of the server and user information, a sample of every kind of row,
// the version text, and the completions.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kalib/Dict.h"
#include "support/EngineCore.h"
#include "support/TextShape.h"
#include "vesk/SysCvar.h"
#include "vesk/actors/ActorCVars.h"
#include "vesk/af/AFCVars.h"
#include "vesk/ai/AICVars.h"
#include "vesk/anim/AnimCVars.h"
#include "vesk/entities/EntityCVars.h"
#include "vesk/gamesys/GameSysCVars.h"
#include "vesk/physics/PhysicsCVars.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/script/ScriptCVars.h"
#include "vesk/weapons/WeaponCVars.h"
#include "vesk/world/WorldCVars.h"

namespace {

// Completion results come back through a plain function with no context argument, so they collect
// in this one vector. Each user of it clears it before asking for completions; without that, texts
// from an earlier question would stay at the front of the next answer.
std::vector<std::string> offered;

void Offer(const char *s) {
	offered.push_back(s);
}

// One variable of each file that declares game variables: the program links
// every one of those files, as the core does.
const kaCVar *const declaringFiles[] = {&g_version, &g_debugDamage, &af_testSolid, &g_monsters, &g_debugAnim,
	&g_skipFX, &g_debugTriggers, &af_useLinearTime, &pm_walkspeed, &g_debugScript, &g_debugMover,
	&g_debugWeapon};

struct FlagName {
	int flag;
	const char *name;
};
// The order of this table is the order of the names in a row's flags column, whatever order the
// declaration used. A game variable with the integer, archive and server information flags reads
// "INTEGER GAME SERVERINFO ARCHIVE". A flag that is not in the table is left out of the row.
const FlagName flagNames[] = {{CVAR_BOOL, "BOOL"}, {CVAR_INTEGER, "INTEGER"}, {CVAR_FLOAT, "FLOAT"},
	{CVAR_SYSTEM, "SYSTEM"}, {CVAR_RENDERER, "RENDERER"}, {CVAR_SOUND, "SOUND"}, {CVAR_GUI, "GUI"},
	{CVAR_GAME, "GAME"}, {CVAR_TOOL, "TOOL"}, {CVAR_USERINFO, "USERINFO"}, {CVAR_SERVERINFO, "SERVERINFO"},
	{CVAR_NETWORKSYNC, "NETWORKSYNC"}, {CVAR_CHEAT, "CHEAT"}, {CVAR_NOCHEAT, "NOCHEAT"}, {CVAR_INIT, "INIT"},
	{CVAR_ROM, "ROM"}, {CVAR_ARCHIVE, "ARCHIVE"}};

// A line break is written as a backslash and n, because the listing is read line by line and a
// description of several lines has to stay in one row. Other characters pass unchanged.
std::string Quoted(const char *text) {
	std::string quoted = "\"";
	for (; *text; text++) {
		quoted += *text == '\n' ? std::string("\\n") : std::string(1, *text);
	}
	return quoted + "\"";
}

// An empty list becomes "-", so the column is never blank. Two parts such as Red and Blue become
// "Red|Blue".
std::string Joined(const std::vector<std::string> &parts) {
	std::string joined;
	for (const std::string &part : parts) {
		joined += (joined.empty() ? "" : "|") + part;
	}
	return joined.empty() ? "-" : joined;
}

// A registered variable as a row of the listing: name, flags (the static and
// modified flags aside), default, range, value list, completions and
// description, separated by tabs. The build's version text and date (the one
// in the version text) stand as $VERSION and $DATE.
std::string ListingRow(const kaCVar &var) {
	std::string flags;
	for (const FlagName &f : flagNames) {
		if (var.GetFlags() & f.flag) {
			flags += (flags.empty() ? "" : " ") + std::string(f.name);
		}
	}
	std::string value = Quoted(var.GetString());
	// Both texts change from build to build, so they are replaced only when they agree with
	// gameVersion; any other value stays in the row and fails the comparison. The date must also
	// be non-empty, since strstr finds an empty text in every string.
	if (!strcmp(var.GetName(), "g_version") && !strcmp(var.GetString(), gameVersion)) {
		value = "\"$VERSION\"";
	} else if (!strcmp(var.GetName(), "gamedate") && var.GetString()[0] && strstr(gameVersion, var.GetString())) {
		value = "\"$DATE\"";
	}
	char range[64];
	// A variable without a range has the minimum 1 and the maximum -1, and so reads "1 -1" here.
	snprintf(range, sizeof(range), "%g %g", double(var.GetMinValue()), double(var.GetMaxValue()));
	std::vector<std::string> values;
	// The value list may be null, and otherwise ends with a null pointer.
	for (const char **v = var.GetValueStrings(); v && *v; v++) {
		values.push_back(*v);
	}
	// Cleared even for a variable without a completion function, or its row would show the
	// completions of the variable before it.
	offered.clear();
	if (var.GetValueCompletion()) {
		cvarSystem->ArgCompletion((std::string(var.GetName()) + " ").c_str(), Offer);
	}
	std::vector<std::string> completions;
	for (const std::string &o : offered) {
		// Each offer is the whole command line, so the name and the space after it are cut off:
		// "ui_team Red" loses 8 characters and leaves "Red".
		completions.push_back(o.substr(strlen(var.GetName()) + 1));
	}
	// Two columns have fixed places that the listing test relies on: it takes the name up to the
	// first tab as its key, and cuts the description off at the last tab.
	return std::string(var.GetName()) + "\t" + flags + "\t" + value + "\t" + range + "\t" + Joined(values) + "\t" +
		Joined(completions) + "\t" + Quoted(var.GetDescription());
}

// The game's registered variables: the static ones with the game flag (the
// collision model's cm_ variables carry it too and are left out) and the
// aspect ratio, which the game declares with the renderer's flag.
std::vector<const kaCVar *> GameVariables() {
	offered.clear();
	cvarSystem->CommandCompletion(Offer);
	// A copy, because ListingRow and the tests clear and refill the shared vector.
	const std::vector<std::string> names = offered;
	std::vector<const kaCVar *> vars;
	for (const std::string &name : names) {
		const kaCVar *var = cvarSystem->Find(name.c_str());
		// Comparing at most three characters from the start also works for names shorter than the
		// prefix. The null check comes first because the flags are read through the pointer.
		if (var && (var->GetFlags() & CVAR_STATIC) && name.compare(0, 3, "cm_") != 0 &&
			((var->GetFlags() & CVAR_GAME) || name == "r_aspectRatio")) {
			vars.push_back(var);
		}
	}
	return vars;
}

class GameCVars : public EngineCoreTest {};

TEST_F(GameCVars, EveryGameVariableIsRegisteredAsTheGamesExceptTheAspectRatio) {
	offered.clear();
	cvarSystem->CommandCompletion(Offer);
	int game = 0;
	for (const std::string &name : offered) {
		// the collision model's variables carry the game flag too
		if (name.compare(0, 3, "cm_") == 0) {
			continue;
		}
		const kaCVar *var = cvarSystem->Find(name.c_str());
		// The whole condition counts as 0 or 1, and a name that finds no variable adds 0.
		game += var && (var->GetFlags() & CVAR_GAME) && (var->GetFlags() & CVAR_STATIC);
	}
	// One less than the 249 rows of the listing: the aspect ratio is listed too, but has no game
	// flag and is not counted here.
	EXPECT_EQ(game, 248);
	EXPECT_FALSE(r_aspectRatio.GetFlags() & CVAR_GAME);
	EXPECT_TRUE(r_aspectRatio.GetFlags() & CVAR_RENDERER);
}

TEST_F(GameCVars, EveryGameVariableIsRegisteredAsTheListingHasIt) {
	// Without the environment variable the path is relative, so the test then has to run from the
	// folder that holds tests/data.
	const char *dir = getenv("TAVRO_TEST_DATA");
	std::ifstream in(std::string(dir ? dir : "tests/data") + "/vesk/game-cvars.txt");
	ASSERT_TRUE(in) << "no listing of the game's variables";
	std::map<std::string, std::string> expected;
	for (std::string line; std::getline(in, line);) {
		// The key is the text before the first tab. Two rows with the same name would fall
		// together into one entry, which the size check below would show as a lower count.
		expected[line.substr(0, line.find('\t'))] = line;
	}
	ASSERT_EQ(expected.size(), 249u);
	std::map<std::string, std::string> registered;
	for (const kaCVar *var : GameVariables()) {
		registered[var->GetName()] = ListingRow(*var);
	}
	for (const auto &row : expected) {
		// A listed name that is not registered gives an empty text here, so the comparison fails
		// and prints the wanted row. The entry this lookup adds is a listed name and does not
		// upset the reverse check further down.
		std::string have = registered[row.first], want = row.second;
		// Only the last column is dropped for this variable; the other six still have to match.
		if (row.first == "developer") {
			// the engine declares it too: the declaration registered first gives the description
			have = have.substr(0, have.rfind('\t'));
			want = want.substr(0, want.rfind('\t'));
		}
		EXPECT_EQ(have, want);
	}
	// The loop above starts from the listing, so a variable that is registered but not listed
	// shows up only here.
	for (const auto &row : registered) {
		EXPECT_TRUE(expected.count(row.first)) << "not in the listing: " << row.second;
	}
	for (const kaCVar *var : declaringFiles) {
		EXPECT_TRUE(registered.count(var->GetName())) << var->GetName();
	}
}

TEST_F(GameCVars, TheServerAndUserInformationKeepTheirOrder) {
	// save games and demos store these dictionaries as the registration orders them
	struct Case {
		int flag;
		std::vector<std::string> keys;
	} cases[] = {
		{CVAR_SERVERINFO, {"si_serverURL", "si_spectators", "si_pure", "si_usePass", "si_warmup", "si_teamDamage",
			"si_timeLimit", "si_fragLimit", "si_maxPlayers", "si_map", "si_gameType", "si_name", "gamename"}},
		{CVAR_USERINFO, {"ui_chat", "ui_spectate", "ui_ready", "ui_showGun", "ui_autoReload", "ui_autoSwitch",
			"ui_team", "ui_skin", "ui_name"}},
	};
	for (const Case &c : cases) {
		const kaDict *dict = cvarSystem->MoveCVarsToDict(c.flag);
		std::vector<std::string> keys;
		for (int i = 0; i < dict->GetNumKeyVals(); i++) {
			const kaCVar *var = cvarSystem->Find(dict->GetKeyVal(i)->GetKey().c_str());
			// Other variables may share the flag, so the dictionary is filtered down to the game's
			// before the order is compared.
			if (var && (var->GetFlags() & CVAR_GAME)) {
				keys.push_back(var->GetName());
			}
		}
		EXPECT_EQ(keys, c.keys) << c.flag;
	}
}

TEST_F(GameCVars, RowsKeepTheirDefaultsFlagsAndRanges) {
	const int A = CVAR_ARCHIVE, S = CVAR_SERVERINFO, U = CVAR_USERINFO, N = CVAR_NETWORKSYNC, C = CVAR_CHEAT,
			  X = CVAR_NOCHEAT, R = CVAR_ROM, B = CVAR_BOOL, I = CVAR_INTEGER, F = CVAR_FLOAT, G = CVAR_GAME;
	// A row with min 1 and max -1 has no range.
	struct Case {
		const char *name;
		const char *value;
		int flags;  // without the static flag
		float min, max;
	} cases[] = {
		{"gamename", "baseVORN-1", G | S | R, 1, -1},
		{"si_name", "skarn server", G | A | S, 1, -1},
		{"si_gameType", "singleplayer", G | A | S, 1, -1},
		{"si_map", "game/mp/v3dm1", G | A | S, 1, -1},
		{"si_maxPlayers", "8", G | I | A | S, 1, 8},
		{"si_timeLimit", "10", G | I | A | S, 0, 60},
		{"si_pure", "1", G | B | S, 1, -1},
		{"si_serverURL", "", G | A | S, 1, -1},
		{"ui_ready", "Not Ready", G | U, 1, -1},
		{"ui_chat", "0", G | B | U | C | R, 1, -1},
		{"r_aspectRatio", "-1", CVAR_RENDERER | I | A, -1, 2},
		{"g_cinematicMaxSkipTime", "600", G | F, 0, 3600},
		{"g_gravity", "1066", G | F, 1, -1},
		{"g_showcamerainfo", "0", G | A, 1, -1},
		{"g_editEntityMode", "0", G | I, 0, 7},
		{"ai_showObstacleAvoidance", "0", G | I, 0, 2},
		{"g_testModelAnimate", "0", G | I, 0, 4},
		{"pm_walkspeed", "140", G | F | N, 1, -1},
		{"pm_modelView", "0", G | I | N, 0, 2},
		{"g_fov", "90", G | I | X, 1, -1},
		{"g_password", "", G | A, 1, -1},
		{"password", "", G | X, 1, -1},
		{"g_countDown", "10", G | I | A, 4, 3600},
		{"g_gameReviewPause", "10", G | I | A | N, 2, 3600},
		{"g_voteFlags", "0", G | I | A | N, 1, -1},
		{"g_grabberDamping", "0.5", G | F | C, 1, -1},
		{"g_xp_bind_run_once", "0", G | B | A, 1, -1},
		{"net_serverDlTable", "", G | A, 1, -1},
		{"g_testBloomIntensity", "-0.01", G | F, 1, -1},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const kaCVar *var = cvarSystem->Find(c.name);
		// Stops the test at a missing variable, since the lines below read through the pointer.
		ASSERT_NE(var, nullptr);
		EXPECT_STREQ(var->GetString(), c.value);
		// The modified flag tells about the variable's state and not its declaration, so it is
		// masked out. All other flags must match exactly, so an extra flag fails as well as a
		// missing one.
		EXPECT_EQ(var->GetFlags() & ~CVAR_MODIFIED, c.flags | CVAR_STATIC);
		EXPECT_EQ(var->GetMinValue(), c.min);
		EXPECT_EQ(var->GetMaxValue(), c.max);
	}
	// The std::string on one side makes this a comparison of texts; two char pointers would be
	// compared by address.
	EXPECT_EQ(mod_validSkins.GetString(), std::string("skins/characters/player/marine_mp;skins/characters/player/"
		"marine_mp_green;skins/characters/player/marine_mp_blue;skins/characters/player/marine_mp_red;skins/characters/"
		"player/marine_mp_yellow;skins/characters/player/marine_mp_purple;skins/characters/player/marine_mp_grey;"
		"skins/characters/player/marine_mp_orange"));
	// One line for each mode from 0 to 7, the same range as the variable's row above.
	EXPECT_STREQ(g_editEntityMode.GetDescription(), "0 = off\n1 = lights\n2 = sounds\n3 = articulated figures\n"
		"4 = particle systems\n5 = monsters\n6 = entity names\n7 = entity models");
}

TEST_F(GameCVars, TheVersionAndIdentityAreTheBuildsAndReadOnly) {
	// the build's date and time: "Mmm dd yyyy hh:mm:ss"
	const std::string prefix = "skarn3 1.5.5.1305-release Generic-arm ";
	// Copied before the set commands below, so that the later comparison has the value from before
	// them.
	const std::string version = g_version.GetString();
	ASSERT_EQ(version.compare(0, prefix.size(), prefix), 0) << version;
	ASSERT_TRUE(textShape::Matches(version.c_str() + prefix.size(), "^~~ _# #### ##:##:##")) << version;
	// The date part "Mmm dd yyyy" is 3 + 1 + 2 + 1 + 4 = 11 characters; the time after it has no
	// variable of its own to compare with.
	const std::string date = version.substr(prefix.size(), 11);
	EXPECT_EQ(date, gamedate.GetString());
	// The sets go through the console like a player's, and must leave all three values as they
	// were.
	Run("set g_version x\nset gamename x\nset gamedate x\n");
	EXPECT_EQ(g_version.GetString(), version);
	EXPECT_STREQ(gamename.GetString(), "baseVORN-1");
	EXPECT_EQ(gamedate.GetString(), date);
}

TEST_F(GameCVars, ValueListsAndIntegerRangesCompleteTheValue) {
	struct Case {
		const char *line;
		std::vector<std::string> offers;
	} cases[] = {
		{"si_gameType ", {"si_gameType singleplayer", "si_gameType deathmatch", "si_gameType Tourney",
			"si_gameType Team DM", "si_gameType Last Man"}},
		{"ui_ready ", {"ui_ready Not Ready", "ui_ready Ready"}},
		{"ui_team ", {"ui_team Red", "ui_team Blue"}},
		{"g_editEntityMode ", {"g_editEntityMode 0", "g_editEntityMode 1", "g_editEntityMode 2", "g_editEntityMode 3",
			"g_editEntityMode 4", "g_editEntityMode 5", "g_editEntityMode 6", "g_editEntityMode 7"}},
		{"pm_thirdPerson ", {"pm_thirdPerson 0", "pm_thirdPerson 1"}},
	};
	// The space at the end of each line asks for values instead of names. The vectors are compared
	// whole, so the order of the offers counts: a value list keeps its own order, and an integer
	// range of 0 to 7 gives eight offers, counting up.
	for (const Case &c : cases) {
		offered.clear();
		cvarSystem->ArgCompletion(c.line, Offer);
		EXPECT_EQ(offered, c.offers) << c.line;
	}
	// Compares the addresses: the variable must hold this very array, not one with equal texts.
	EXPECT_EQ(si_gameType.GetValueStrings(), si_gameTypeArgs);
	// The two ready texts above come from the completion alone. With no value list registered,
	// nothing limits what can be set, as the next lines show.
	EXPECT_EQ(ui_ready.GetValueStrings(), nullptr) << "any text is a ready state";
	Run("set ui_ready anything\n");
	EXPECT_STREQ(ui_ready.GetString(), "anything");
}

}  // namespace
