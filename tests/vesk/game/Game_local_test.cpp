// The game object: start-up and shut-down with their log, declarations,
// default configuration, scripts and area-awareness types; the tic-rate
// rule; the game's messages; user and server information; entity
// definitions by name; the module's records.
#include <string>
#include <vector>

#include "GameFixture.h"
#include "cm/CollisionModel.h"
#include "framework/services/ModelManager.h"
#include "framework/services/NetworkSystem.h"
#include "framework/services/RenderSystem.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "vesk/ai/AASFileManager.h"
#include "kalib/services/Sys.h"
#include "vesk/SysCvar.h"
#include "vesk/ai/AAS.h"
#include "support/AASBuilder.h"
#include "vesk/ai/AAS_local.h"

namespace {

// The first of the prefixes that begins no line after the line of the one
// before it, or "" when each begins a line in this order.
std::string MissingInOrder(const std::string &text, const std::vector<std::string> &prefixes) {
	// Each search resumes behind the end of the match before it, so a prefix that stands only
	// earlier in the text counts as missing. The prefix that fails is handed back, and a
	// comparison with "" then names it.
	size_t at = 0;
	for (const std::string &prefix : prefixes) {
		size_t found = text.find(prefix, at);
		// A hit in the middle of a line is passed over and the search goes on from the next
		// character. Position 0 counts as a line start, and testing found > 0 first keeps found -
		// 1 from wrapping below zero.
		while (found != std::string::npos && found > 0 && text[found - 1] != '\n') {
			found = text.find(prefix, found + 1);
		}
		if (found == std::string::npos) {
			return prefix;
		}
		at = found + prefix.size();
	}
	return "";
}

TEST_F(GameTest, InitLogsItsStepsRegistersTheGameDeclarationsAndMakesOneNavigationSetPerType) {
	// The key "name" stands between the two types and must not become a third, so NumAAS answers 2
	// below.
	Add("def/aas.def", "entityDef aas_types { \"type0\" \"aas48\" \"name\" \"x\" \"type1\" \"aas96\" }\n");
	Add("fx/sparks.fx", "fx sparks { }\n");
	Add("particles/smoke.prt", "particle smoke { }\n");
	ASSERT_EQ(StartGame(), "");
	EXPECT_EQ(MissingInOrder(logged, {"----- Initializing Game -----", "gamename: baseVORN-1", "gamedate: ",
		"Initializing event system", "Initializing class hierarchy", "Initializing scripts",
		"Compiled 'script/vorn_main.script': ", "----- Compile stats -----", "...2 aas types"}), "");
	EXPECT_EQ(logged.find("WARNING"), std::string::npos) << logged;
	EXPECT_EQ(logged.find("already defined"), std::string::npos) << "each command registered once\n" << logged;
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_NOMAP);
	ASSERT_EQ(gameLocal.NumAAS(), 2);
	EXPECT_EQ(gameLocal.aasNames[0], "aas48");
	EXPECT_EQ(gameLocal.aasNames[1], "aas96");
	EXPECT_EQ(gameLocal.GetAAS(0), nullptr) << "no set loads before a map";
	EXPECT_EQ(gameLocal.GetAAS("aas48"), nullptr);
	EXPECT_EQ(gameLocal.AddAASObstacle(kaBounds(kaVec3(0, 0, 0), kaVec3(1, 1, 1))), -1);

	// one type with a file for the map, one without: the obstacle's handle is
	// the loaded set's
	AASBuilder corridor;
	corridor.AddArea(kaBounds(kaVec3(0, -50, 0), kaVec3(100, 50, 100)));
	corridor.AddArea(kaBounds(kaVec3(100, -50, 0), kaVec3(200, 50, 100)));
	corridor.AddReach(1, 2, TRAVEL_WALK, kaVec3(100, 0, 0), kaVec3(100, 0, 0), 10);
	kaAASFileLocal file;
	corridor.Build(file);
	// Only the second type gets a file. Init therefore answers false for maps/t.aas48 and true for
	// maps/t.aas96, which leaves one loaded set among the two.
	file.Write("maps/t.aas96", 0);
	EXPECT_FALSE(gameLocal.aasList[0]->Init("maps/t.aas48", 0));
	ASSERT_TRUE(gameLocal.aasList[1]->Init("maps/t.aas96", 0));
	EXPECT_EQ(gameLocal.GetAAS("aas96"), gameLocal.aasList[1]);
	const kaBounds block(kaVec3(140, -10, 0), kaVec3(160, 10, 50));
	// The handles 0 and 1 are numbered by the one loaded set, although it is second in the list.
	// The set that failed to load does not turn the answer into -1.
	EXPECT_EQ(gameLocal.AddAASObstacle(block), 0);
	EXPECT_EQ(gameLocal.AddAASObstacle(block), 1);
	gameLocal.RemoveAASObstacle(0);
	EXPECT_EQ(static_cast<kaAASLocal *>(gameLocal.aasList[1])->routingObstacles.Num(), 1);
	gameLocal.RemoveAllAASObstacles();
	EXPECT_EQ(static_cast<kaAASLocal *>(gameLocal.aasList[1])->routingObstacles.Num(), 0);

	EXPECT_STREQ(declManager->GetDeclNameFromType(DECL_MODELDEF), "model");
	EXPECT_STREQ(declManager->GetDeclNameFromType(DECL_MODELEXPORT), "export");
	EXPECT_NE(declManager->FindType(DECL_FX, "sparks", false), nullptr);
	EXPECT_NE(declManager->FindType(DECL_PARTICLE, "smoke", false), nullptr);
	// The command prints its own list when it is registered; only an unregistered name would bring
	// up the console's "Unknown command".
	EXPECT_EQ(Run("listModelDefs\n").find("Unknown command"), std::string::npos);
	EXPECT_NE(gameLocal.program.FindFunction("main"), nullptr);

	logged.clear();
	game->Shutdown();
	// The test calls Shutdown and Init itself, so it keeps the fixture's flag in step by hand,
	// here and after the second Init.
	started = false;
	// rfind limited to position 0 can match only at the very start, so the shutdown line must come
	// before all other output.
	EXPECT_EQ(logged.rfind("----- Game Shutdown -----\n", 0), 0u) << logged;
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_UNINITIALIZED);
	EXPECT_EQ(gameLocal.NumAAS(), 0);
	EXPECT_EQ(gameLocal.program.NumFunctions(), 0);

	// started again over the same declarations, as an engine reload does
	logged.clear();
	// The declaration manager was not shut down in between, so Init meets the types it registered
	// the first time. It must neither warn about them nor lose the mapping from "model" to
	// DECL_MODELDEF.
	game->Init();
	started = true;
	EXPECT_EQ(logged.find("WARNING"), std::string::npos) << logged;
	EXPECT_EQ(declManager->GetDeclTypeFromName("model"), DECL_MODELDEF);
	EXPECT_NE(gameLocal.program.FindFunction("main"), nullptr);
}

TEST_F(GameTest, TheDefaultConfigurationRunsOncePerConfiguration) {
	Add("default.cfg", "set test_bound 1\n");
	// With 0 the defaults are still due. Init runs default.cfg and turns the variable to 1, which
	// is what blocks the second start below.
	cvarSystem->SetCVarString("g_xp_bind_run_once", "0");
	ASSERT_EQ(StartGame(), "");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_bound"), "1");
	EXPECT_TRUE(g_xp_bind_run_once.GetBool());
	EXPECT_TRUE(g_xp_bind_run_once.GetFlags() & CVAR_ARCHIVE);
	game->Shutdown();
	// StartGame initialises the declaration manager as well, so it goes down together with the
	// game before the next start.
	declManager->Shutdown();

	// The file now sets another value. A second run of the defaults would show as 2, while an
	// unchanged file could not tell the two cases apart.
	Add("default.cfg", "set test_bound 2\n");
	ASSERT_EQ(StartGame(), "");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_bound"), "1") << "g_xp_bind_run_once 1 executes nothing";
}

// A configuration's waits hold the rest of its commands for later frames
// (the first passes the configuration's own run, the second the game's);
// the defaults still run in Init, ahead of them.
TEST_F(GameTest, TheDefaultConfigurationRunsAheadOfCommandsThatWait) {
	Add("default.cfg", "set test_bound 1\n");
	cvarSystem->SetCVarString("g_xp_bind_run_once", "0");
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "wait\nwait\nset test_bound 2\n");
	// This run ends at the first wait and the one inside Init ends at the second, so the line that
	// sets 2 is still pending when StartGame returns.
	cmdSystem->ExecuteCommandBuffer();
	ASSERT_EQ(StartGame(), "");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_bound"), "1") << "the defaults ran in Init";
	EXPECT_TRUE(g_xp_bind_run_once.GetBool());
	// Both waits are used up, so the pending line runs now. Had Init merely appended the defaults
	// behind it, they would also run here and leave 1.
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_STREQ(cvarSystem->GetCVarString("test_bound"), "2") << "the configuration's later line comes after them";
}

TEST_F(GameTest, ATicRateOtherThan60IsWarnedOfAtInit) {
	// The expected length is 1000 divided by the rate: 1000 / 120 gives 8.333333. A rate of 0 is
	// taken as 60, hence 16.666666 and no warning.
	struct Case {
		int hz;
		float precise;
		bool warned;
	} cases[] = {{60, 16.666666f, false}, {120, 8.333333f, true}, {0, 16.666666f, false}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.hz);
		logged.clear();
		// The rate has to be set before StartGame, because the warning is logged during Init.
		Usercmd_SetRate(c.hz);
		EXPECT_FLOAT_EQ(USERCMD_MSEC_PRECISE, c.precise);
		ASSERT_EQ(StartGame(), "");
		const std::string warning = "simulation tick is 120 Hz, not the standard 60: savegames and demos are not "
									"interchangeable with standard builds, and multiplayer is unavailable";
		EXPECT_EQ(logged.find(warning) != std::string::npos, c.warned) << logged;
		game->Shutdown();
		declManager->Shutdown();
	}
	// A negative rate coming through the game's interface also falls back to 60. The rate is
	// shared by the whole program, so the last call leaves the standard one for the tests that
	// follow.
	game->SetUsercmdRate(-5);
	EXPECT_FLOAT_EQ(USERCMD_MSEC_PRECISE, 16.666666f);
	game->SetUsercmdRate(60);
}

TEST_F(GameTest, InitStopsOnAMissingMainScriptOrAreaAwarenessTypes) {
	struct Case {
		const char *file;
		const char *text;  // null: the file is missing
		const char *error;  // each a missing file or declaration: CAUSE_NOT_FOUND
	} cases[] = {
		{"def/aas.def", nullptr, "Unable to find entityDef for 'aas_types'"},
		{"def/aas.def", "entityDef aas_other { }\n", "Unable to find entityDef for 'aas_types'"},
		{"script/vorn_main.script", nullptr, "Couldn't load script/vorn_main.script\n"},
	};
	// Every round starts from this copy. Without it the file erased or replaced in one round would
	// still be wrong in the next, and the wrong error would be reported.
	const auto good = services.files.files;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.file);
		services.files.files = good;
		if (c.text) {
			Add(c.file, c.text);
		} else {
			services.files.files.erase(c.file);
		}
		commonLocal.ClearErrorHistory();
		declManager->Init();  // as StartGame does, the game's error kept whole
		started = true;
		// The comparison covers the kind of error, its cause and its text together, so a failure
		// for another reason does not pass.
		EXPECT_EQ(tavro_test::Caught([] { game->Init(); }), tavro_test::FailureText(ERR_GAME, CAUSE_NOT_FOUND, c.error));
		// Init was left by an exception partway through. Shutdown has to cope with that state and
		// leave the game able to start in the next round.
		game->Shutdown();
		declManager->Shutdown();
	}
	started = false;
}

TEST_F(GameTest, AModsMainScriptIsCompiledWhenItExistsAndSkippedSilentlyWhenNot) {
	Add("script/mymod_main.script", "void modMain() {}\n");
	// The two variables name two mods. Only script/mymod_main.script exists, so it is compiled,
	// while the absent script of "other" must leave no trace in the log.
	cvarSystem->SetCVarString("fs_game_base", "mymod");
	cvarSystem->SetCVarString("fs_game", "other");
	ASSERT_EQ(StartGame(), "");
	EXPECT_NE(gameLocal.program.FindFunction("modMain"), nullptr);
	EXPECT_NE(logged.find("Compiled 'script/mymod_main.script'"), std::string::npos);
	EXPECT_EQ(logged.find("other_main"), std::string::npos);
	EXPECT_EQ(logged.find("WARNING"), std::string::npos);
	cvarSystem->SetCVarString("fs_game_base", "");
	cvarSystem->SetCVarString("fs_game", "");
}

TEST_F(GameTest, MultiplayerFindsTheMultiplayerVariantOfADefinitionFirst) {
	Add("def/aas.def", "entityDef aas_types { \"type0\" \"aas48\" }\nentityDef aas_types_mp { \"type0\" \"mp\" }\n"
					   "entityDef other { }\n");
	ASSERT_EQ(StartGame(), "");
	EXPECT_STREQ(gameLocal.FindEntityDef("aas_types", false)->GetName(), "aas_types");
	// With the flag set the name with "_mp" appended is tried first. "aas_types" gives
	// aas_types_mp, and "other", which has no such variant, still gives its plain definition.
	gameLocal.isMultiplayer = true;
	EXPECT_STREQ(gameLocal.FindEntityDef("aas_types", false)->GetName(), "aas_types_mp");
	EXPECT_STREQ(gameLocal.FindEntityDef("other", false)->GetName(), "other");
	// The second argument decides what an unknown name gives: null with false, a usable dictionary
	// with true.
	EXPECT_EQ(gameLocal.FindEntityDefDict("missing", false), nullptr);
	EXPECT_NE(gameLocal.FindEntityDefDict("missing", true), nullptr);
	// gameLocal outlives the test, so the flag is put back by hand.
	gameLocal.isMultiplayer = false;
}

// Messages go to the running script thread, which adds its position.
class PositionedThread : public kaScriptThreadMessages {
public:
	bool ThreadRunning() const override { return true; }
	void Warning(const char *text) override { warnings.push_back(std::string("script/a.script(3): ") + text); }
	void Error(const char *text) override {
		// Error must not return to its caller. It leaves by an exception of the game's own kind,
		// with the position already in the text.
		throw kaException((std::string("script/a.script(3): ") + text).c_str(), ERR_GAME);
	}
	std::vector<std::string> warnings;
};

TEST_F(GameTest, MessagesAreCutAt1023CharactersAndGoToTheRunningScriptThread) {
	ASSERT_EQ(StartGame(), "");
	logged.clear();
	// Of the 2000 characters 1023 reach the log, with no newline or mark added at the cut.
	gameLocal.Printf("%s", std::string(2000, 'x').c_str());
	EXPECT_EQ(logged, std::string(1023, 'x'));

	logged.clear();
	gameLocal.DPrintf("quiet");
	gameLocal.DWarning("quiet");
	EXPECT_EQ(logged, "") << "developer messages need developer";
	gameLocal.Warning("plain %d", 1);
	EXPECT_NE(logged.find("WARNING: plain 1"), std::string::npos) << logged;
	// No script thread is running yet, so the error goes through common and its text carries no
	// script position.
	const tavro_test::caught_t broken = tavro_test::Caught([] { gameLocal.Error("broken %s", "x"); });
	EXPECT_EQ(broken, ERR_GAME) << "common raised it, for the game";
	EXPECT_EQ(broken.text, "broken x");

	PositionedThread thread;
	// The replacement is a local object, so the former pointer is kept and put back before the
	// test ends; otherwise later messages would go to an object that is gone.
	kaScriptThreadMessages *const noThread = scriptThreadMessages;
	scriptThreadMessages = &thread;
	gameLocal.Warning("in a thread");
	// DWarning reaches the thread only while developer is on, so the list of warnings ends with
	// two entries.
	developer.SetBool(true);
	gameLocal.DWarning("developer");
	developer.SetBool(false);
	EXPECT_EQ(GameError([] { gameLocal.Error("halt"); }), "script/a.script(3): halt");
	// The free function takes the same way as the method: the number is formatted first and the
	// thread then adds its position.
	EXPECT_EQ(GameError([] { gameError("%d", 7); }), "script/a.script(3): 7");
	scriptThreadMessages = noThread;
	EXPECT_EQ(thread.warnings, (std::vector<std::string>{"script/a.script(3): in a thread",
		"script/a.script(3): developer"}));
}

TEST_F(GameTest, UserInfoNamesAreMadeNonNumericAndUnique) {
	ASSERT_EQ(StartGame(), "");
	gameLocal.numClients = 3;
	SpawnPlayer<kaPlayer>(0);
	SpawnPlayer<kaPlayer>(1);
	SpawnPlayer<kaPlayer>(2);
	// The rows build on each other and must keep their order. Client 0 ends as "Bob", so "bob" of
	// client 1 becomes "bob_", as case is ignored. For client 2 "Bob" is taken and "Bob_" matches
	// "bob_", which leaves "Bob__". A sign or a decimal point still makes a number, so "-1.5" gets
	// its underscore too.
	struct Case {
		int client;
		const char *name;  // null: no ui_name
		bool canModify;
		const char *corrected;  // null: SetUserInfo answers null
	} cases[] = {
		{0, "123", true, "123_"},
		{0, "-1.5", true, "-1.5_"},
		{0, nullptr, true, "_"},
		{0, "Bob", true, nullptr},
		{1, "bob", true, "bob_"},
		{2, "Bob", true, "Bob__"},   // Bob_ matches bob_ of client 1
		{2, "123", false, nullptr},  // what the engine sent stays
		{32, "Bob", true, nullptr},
		{-1, "Bob", true, nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.client);
		kaDict info;
		// For a null name the key is left out altogether, which is treated like an empty name and
		// corrected to "_".
		if (c.name) {
			info.Set("ui_name", c.name);
		}
		// A dictionary comes back only when the name had to be changed. Null means either that the
		// name was kept or that the client number is outside the slots.
		const kaDict *corrected = game->SetUserInfo(c.client, info, false, c.canModify);
		if (c.corrected) {
			ASSERT_NE(corrected, nullptr);
			EXPECT_STREQ(corrected->GetString("ui_name"), c.corrected);
			// The correction has to be in the stored information too, not only in the answer.
			EXPECT_STREQ(game->GetUserInfo(c.client)->GetString("ui_name"), c.corrected);
		} else {
			EXPECT_EQ(corrected, nullptr);
		}
	}
	// Slot 3 is a valid number without a player and 32 is the first number past the slots; both
	// give null.
	EXPECT_EQ(game->GetUserInfo(3), nullptr) << "no player in the slot";
	EXPECT_EQ(game->GetUserInfo(32), nullptr);
}

TEST_F(GameTest, ServerInfoSetsTheGameTypeAndLastManForcesWarmupAndAFragLimit) {
	// Type names are matched without regard to case, and a name that is unknown or empty gives 0.
	struct Case {
		const char *type;
		int gameType;
	} cases[] = {{"deathmatch", 1}, {"TOURNEY", 2}, {"team dm", 3}, {"Team DM", 3}, {"Last Man", 4},
		{"capture", 0}, {"", 0}};
	for (const Case &c : cases) {
		kaDict info;
		info.Set("si_gameType", c.type);
		info.Set("si_warmup", "1");
		info.Set("si_fragLimit", "5");
		game->SetServerInfo(info);
		EXPECT_EQ(gameLocal.gameType, c.gameType) << c.type;
	}
	// The loop's Last Man row already had a warm-up and a limit of 5. Clearing the log makes sure
	// the two messages come from the values of 0 set below.
	logged.clear();
	kaDict info;
	info.Set("si_gameType", "Last Man");
	info.Set("si_warmup", "0");
	info.Set("si_fragLimit", "0");
	game->SetServerInfo(info);
	EXPECT_STREQ(gameLocal.serverInfo.GetString("si_warmup"), "1");
	EXPECT_STREQ(gameLocal.serverInfo.GetString("si_fragLimit"), "1");
	EXPECT_NE(logged.find("Last Man Standing - forcing warmup on"), std::string::npos);
	EXPECT_NE(logged.find("Last Man Standing - setting fraglimit 1"), std::string::npos);
}

TEST_F(GameTest, PersistentPlayerInfoIsKeptPerClient) {
	kaDict info;
	info.Set("health", "50");
	game->SetPersistentPlayerInfo(4, info);
	EXPECT_STREQ(gameLocal.persistentPlayerInfo[4].GetString("health"), "50");
	// The answer is built from the player in the slot, not from what was stored, so it is empty
	// although health 50 was just put in for client 4.
	EXPECT_EQ(game->GetPersistentPlayerInfo(4).GetNumKeyVals(), 0) << "no player writes its state";
	// Client 40 lies past the slots: the call stores nothing and the question gives an empty
	// dictionary.
	game->SetPersistentPlayerInfo(40, info);
	EXPECT_EQ(game->GetPersistentPlayerInfo(40).GetNumKeyVals(), 0);
	game->SetLocalClient(3);
	EXPECT_EQ(gameLocal.localClientNum, 3);
	game->SetLocalClient(0);
}

TEST_F(GameTest, TheTimeGroupsLoadTheCurrentClock) {
	gameLocal.slow.time = 100;
	gameLocal.slow.msec = 4;
	gameLocal.fast.time = 200;
	gameLocal.fast.msec = 16;
	// Selecting a group copies its time and msec into the current clock: group 1 is fast, group 0
	// is slow.
	game->SelectTimeGroup(1);
	EXPECT_EQ(gameLocal.time, 200);
	EXPECT_EQ(gameLocal.msec, 16);
	game->SelectTimeGroup(0);
	EXPECT_EQ(gameLocal.time, 100);
	EXPECT_EQ(gameLocal.msec, 4);
	// Group 0 is selected at this point, so 200 has to come from the fast group itself and not
	// from the current clock.
	EXPECT_EQ(game->GetTimeGroupTime(1), 200);
	gameLocal.Clear();
	EXPECT_EQ(gameLocal.time, 0);
	EXPECT_EQ(gameLocal.fast.msec, usercmd_msec);
}

TEST_F(GameTest, GetGameAPICopiesTheEnginesServicesOnlyForVersion9) {
	kaDeclManager *const decls = declManager;
	// The empty braces make all pointers null. If the version 8 table were copied, declManager
	// would turn null and the check below would see it.
	gameImport_t import{};
	import.version = 8;
	import.common = common;
	gameExport_t *exported = GetGameAPI(&import);
	EXPECT_EQ(declManager, decls) << "another version leaves the pointers";
	// The export table is returned even when the versions differ, and it carries the game's own
	// version for the caller to compare.
	EXPECT_EQ(exported, &gameExport);
	EXPECT_EQ(exported->version, 9);
	EXPECT_EQ(exported->game, game);

	import = gameImport_t{9, sys, common, cmdSystem, cvarSystem, fileSystem, networkSystem, renderSystem, soundSystem,
		renderModelManager, uiManager, nullptr, AASFileManager, collisionModelManager};
	// Null stands in the declaration manager's place, so a copy shows at once. The other entries
	// repeat the current pointers and change nothing.
	GetGameAPI(&import);
	EXPECT_EQ(declManager, nullptr);
	EXPECT_EQ(kaLib::common, common);
	// The fixture still needs the declaration manager when it tears down, so the pointer goes back
	// first.
	declManager = decls;
}

}  // namespace
