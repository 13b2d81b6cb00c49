// The game's console variables as the cvar system registers them: how many
// there are, the defaults, flags, ranges and value lists of a sample of every
// kind of row, the version text, and the completions.
#include <string>
#include <vector>

#include "support/EngineCore.h"
#include "support/TextShape.h"
#include "vesk/SysCvar.h"

namespace {

std::vector<std::string> offered;

void Offer(const char *s) {
	offered.push_back(s);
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
		game += var && (var->GetFlags() & CVAR_GAME) && (var->GetFlags() & CVAR_STATIC);
	}
	EXPECT_EQ(game, 241);
	EXPECT_FALSE(r_aspectRatio.GetFlags() & CVAR_GAME);
	EXPECT_TRUE(r_aspectRatio.GetFlags() & CVAR_RENDERER);
}

TEST_F(GameCVars, RowsKeepTheirDefaultsFlagsAndRanges) {
	const int A = CVAR_ARCHIVE, S = CVAR_SERVERINFO, U = CVAR_USERINFO, N = CVAR_NETWORKSYNC, C = CVAR_CHEAT,
			  X = CVAR_NOCHEAT, R = CVAR_ROM, B = CVAR_BOOL, I = CVAR_INTEGER, F = CVAR_FLOAT, G = CVAR_GAME;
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
		ASSERT_NE(var, nullptr);
		EXPECT_STREQ(var->GetString(), c.value);
		EXPECT_EQ(var->GetFlags() & ~CVAR_MODIFIED, c.flags | CVAR_STATIC);
		EXPECT_EQ(var->GetMinValue(), c.min);
		EXPECT_EQ(var->GetMaxValue(), c.max);
	}
	EXPECT_EQ(mod_validSkins.GetString(), std::string("skins/characters/player/marine_mp;skins/characters/player/"
		"marine_mp_green;skins/characters/player/marine_mp_blue;skins/characters/player/marine_mp_red;skins/characters/"
		"player/marine_mp_yellow;skins/characters/player/marine_mp_purple;skins/characters/player/marine_mp_grey;"
		"skins/characters/player/marine_mp_orange"));
	EXPECT_STREQ(g_editEntityMode.GetDescription(), "0 = off\n1 = lights\n2 = sounds\n3 = articulated figures\n"
		"4 = particle systems\n5 = monsters\n6 = entity names\n7 = entity models");
}

TEST_F(GameCVars, TheVersionAndIdentityAreTheBuildsAndReadOnly) {
	// the build's date and time: "Mmm dd yyyy hh:mm:ss"
	const std::string prefix = "skarn3 1.5.5.1305-release Generic-arm ";
	const std::string version = g_version.GetString();
	ASSERT_EQ(version.compare(0, prefix.size(), prefix), 0) << version;
	ASSERT_TRUE(textShape::Matches(version.c_str() + prefix.size(), "^~~ _# #### ##:##:##")) << version;
	const std::string date = version.substr(prefix.size(), 11);
	EXPECT_EQ(date, gamedate.GetString());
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
	for (const Case &c : cases) {
		offered.clear();
		cvarSystem->ArgCompletion(c.line, Offer);
		EXPECT_EQ(offered, c.offers) << c.line;
	}
	EXPECT_EQ(si_gameType.GetValueStrings(), si_gameTypeArgs);
	EXPECT_EQ(ui_ready.GetValueStrings(), nullptr) << "any text is a ready state";
	Run("set ui_ready anything\n");
	EXPECT_STREQ(ui_ready.GetString(), "anything");
}

}  // namespace
