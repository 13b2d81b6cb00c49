// What a multiplayer player sees, on a server of the sample game's
// deathmatch map whose own player is client 0: the scoreboard's lines, the
// HUD's match lines, the spectator screen, the chat display, the in-game
// menu with its commands and its chat entry, and the throttle on changing
// team.
#include <string>

#include "framework/KeyInput.h"
#include "kalib/CmdArgs.h"
#include "kalib/services/CmdSystem.h"
#include "vesk/mp/MultiplayerFixture.h"
#include "vesk/mp/MultiplayerGame.h"

namespace {

// The map has two spawn spots, yet five players do no harm here: the tests of this class run no
// tic, so nobody is placed. They set the rules' state by hand and call the drawing methods
// directly.
class MultiplayerGui : public MultiplayerRules {
protected:
	int PlayerCount() const override { return 5; }
	kaUserInterface *Gui(const char *path) { return uiManager->FindGui(path, true, false, true); }
	// The player's skin as its user info names it.
	void Skin(int client, const char *skin) {
		// The user info is only the source; UpdateSkinSetup has to follow before the player, and
		// with it the colour of its line, takes the skin on.
		gameLocal.userInfo[client].Set("ui_skin", skin);
		players[client]->UpdateSkinSetup(false);
	}
	// A std::string is returned so that EXPECT_EQ compares the text and not two pointers.
	std::string State(kaUserInterface *gui, const char *key) { return gui->GetStateString(key); }
};

class MultiplayerMenu : public MultiplayerRules {
protected:
	void TearDown() override {
		// The menu is closed and the vote flags are reset while the map is still there, before the
		// base class tears it down. A skipped test has opened nothing, and its rules may not be
		// set up.
		if (!skipped) {
			mp().DisableMenu();
			g_voteFlags.SetInteger(0);
		}
		MultiplayerRules::TearDown();
	}
	kaUserInterface *OpenMainMenu() {
		// StartMenu is a toggle, so this needs the menu to be closed; tests that open it twice
		// call DisableMenu in between. Callers check for null themselves, as the EXPECT does not
		// stop the test.
		kaUserInterface *gui = mp().StartMenu();
		EXPECT_EQ(gui, mp().mainGui);
		return gui;
	}
	// The chat entry as its console command opens it.
	kaUserInterface *OpenChatEntry(const char *args) {
		// MessageMode shows nothing itself: it leaves a request for the session in sessionCommand.
		// The helper then plays the session's part and calls StartMenu, which now returns the chat
		// entry instead of the main menu.
		mp().MessageMode(kaCmdArgs(args, false));
		EXPECT_STREQ(gameLocal.sessionCommand.c_str(), "game_startmenu");
		kaUserInterface *gui = mp().StartMenu();
		EXPECT_EQ(gui, mp().messageModeGui);
		return gui;
	}
	// Needs at least one line in the history, otherwise the index would be -1.
	std::string LastChatLine() { return mp().ChatLine(mp().ChatLineCount() - 1); }
};

TEST_F(MultiplayerGui, TheScoreboardListsTheRankedThenTheOthersAndBlanksTheRest) {
	mp().gameState = kaMultiplayerGame::GAMEON;
	Frags(0) = 1;
	Frags(1) = 3;
	Frags(2) = 2;
	players[3]->spectateRequested = players[4]->spectateRequested = true;
	Skin(1, "skins/characters/player/marine_mp_green");
	Skin(2, "skins/characters/player/marine_mp");
	mp().UpdatePlayerRanks();
	kaUserInterface *gui = Gui("guis/scoreboard.gui");
	ASSERT_NE(gui, nullptr);
	// All 32 lines are filled beforehand, so the empty names and zero ranks checked further down
	// must have been written by UpdateScoreboard.
	for (int line = 1; line <= 32; line++) {
		gui->SetStateString(va("player%i", line), "stale");
		gui->SetStateInt(va("rank%i", line), 1);
	}
	mp().UpdateScoreboard(gui, players[3]);
	const struct {
		const char *name, *score;
		int rank;
	} lines[] = {{"P1", "3", 1}, {"P2", "2", 1}, {"P0", "1", 1}, {"P3", "Spectating", 0}, {"P4", "Spectating", 0}};
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(State(gui, va("player%i", i + 1)), lines[i].name) << i + 1;
		EXPECT_EQ(State(gui, va("player%i_score", i + 1)), lines[i].score) << i + 1;
		EXPECT_EQ(gui->GetStateInt(va("rank%i", i + 1)), lines[i].rank) << i + 1;
	}
	// The viewer is player 3, who stands on the fourth line, behind the three ranked players.
	EXPECT_EQ(gui->GetStateInt("rank_self"), 4);
	// the colours of the skins: green, and grey for none named
	EXPECT_FLOAT_EQ(gui->GetStateFloat("rank1_color2"), 0.8f);
	EXPECT_FLOAT_EQ(gui->GetStateFloat("rank1_color3"), 0.1f);
	EXPECT_FLOAT_EQ(gui->GetStateFloat("rank2_color1"), 0.25f);
	for (int line = 6; line <= 32; line++) {
		EXPECT_EQ(State(gui, va("player%i", line)), "") << line;
		EXPECT_EQ(gui->GetStateInt(va("rank%i", line)), 0) << line;
	}

	// a client that connected but has not entered the game yet
	mp().clientStates[4].inGame = false;
	// Player 4 still wishes to spectate, but a client that is not in the game shows as connecting
	// first. The ranks need no update, since the others have not changed.
	mp().UpdateScoreboard(gui, players[3]);
	EXPECT_EQ(State(gui, "player5"), "Connecting");
	EXPECT_EQ(State(gui, "player5_score"), "-");
	EXPECT_EQ(gui->GetStateInt("rank5"), 0);
}

TEST_F(MultiplayerGui, TeamLinesShowTheFragsAndTheTeamScoreClamped) {
	// The type is set directly, without SetServerInfo, so that only the choice of lines on the
	// board changes.
	gameLocal.gameType = GAME_TDM;
	mp().gameState = kaMultiplayerGame::GAMEON;
	for (int i = 1; i < PlayerCount(); i++) {
		players[i]->spectateRequested = true;
	}
	kaUserInterface *gui = Gui("guis/scoreboard.gui");
	ASSERT_NE(gui, nullptr);
	const struct {
		int frags, teamFrags, wins;
		int shownFrags;
		const char *shownTeam;
		int shownWins;
	} cases[] = {
		{5, 7, 2, 5, "/ 7", 2},
		{-150, 250, -3, -100, "/ 100", 0},
		{150, -250, 101, 100, "/ -100", 100},
	};
	// Frags and team score are held within -100 to 100 and wins within 0 to 100, each on its own:
	// -150, 250 and -3 become -100, 100 and 0.
	for (const auto &c : cases) {
		Frags(0) = c.frags;
		mp().clientStates[0].teamFrags = c.teamFrags;
		mp().clientStates[0].wins = c.wins;
		mp().UpdatePlayerRanks();
		mp().UpdateScoreboard(gui, players[0]);
		EXPECT_EQ(gui->GetStateInt("player1_tdm_score"), c.shownFrags) << c.frags;
		EXPECT_EQ(State(gui, "player1_tdm_tscore"), c.shownTeam) << c.teamFrags;
		// In a team game the score has keys of its own, and the plain score field is left empty.
		EXPECT_EQ(State(gui, "player1_score"), "");
		EXPECT_EQ(gui->GetStateInt("player1_wins"), c.shownWins) << c.wins;
	}
}

TEST_F(MultiplayerGui, TheHudRanksTheScoresOnlyInTheMatchAndShowsTheVote) {
	kaUserInterface *hud = Gui("guis/mphud.gui");
	ASSERT_NE(hud, nullptr);
	// Three wishes to spectate leave two ranked players, so the third line is blank and player 0,
	// with 2 against 4, finds itself second.
	players[2]->spectateRequested = players[3]->spectateRequested = players[4]->spectateRequested = true;
	Frags(0) = 2;
	Frags(1) = 4;
	Skin(1, "skins/characters/player/marine_mp_red");
	mp().gameState = kaMultiplayerGame::GAMEON;
	mp().vote = kaMultiplayerGame::VOTE_RESTART;
	mp().voteText = "Restart?";
	mp().yesVotes = 1.0f;
	mp().noVotes = 2.0f;
	mp().UpdatePlayerRanks();
	mp().UpdateHud(players[0], hud);
	EXPECT_EQ(hud->GetStateInt("player1_score"), 4);
	EXPECT_EQ(hud->GetStateInt("player2_score"), 2);
	EXPECT_EQ(hud->GetStateInt("rank_self"), 2);
	EXPECT_FLOAT_EQ(hud->GetStateFloat("rank1_color1"), 1.0f);
	EXPECT_EQ(hud->GetStateInt("rank3"), 0);
	EXPECT_EQ(State(hud, "vote"), "Restart? (y: 1 n: 2)");

	// The same HUD is updated again, so the ranks, scores and vote from the match have to be
	// cleared, not just left unset. voteText still holds its text; the kind of vote alone decides
	// that nothing is shown.
	mp().gameState = kaMultiplayerGame::WARMUP;
	mp().vote = kaMultiplayerGame::VOTE_NONE;
	mp().UpdateHud(players[0], hud);
	EXPECT_EQ(hud->GetStateInt("rank1"), 0) << "no ranks outside the match";
	EXPECT_EQ(State(hud, "player1_score"), "");
	EXPECT_EQ(State(hud, "warmuptext"), "Get ready");
	EXPECT_EQ(State(hud, "vote"), "");
}

TEST_F(MultiplayerGui, TheSpectatorScreenSaysWhomItFollowsOrWhyItWaits) {
	ASSERT_NE(mp().spectateGui, nullptr);
	kaPlayer *watcher = players[4];
	const struct {
		gameType_t type;
		bool byChoice;
		int linePosition, follows;
		const char *line0, *line1;
	} cases[] = {
		{GAME_DM, true, 0, 4, "Spectating", ""},
		{GAME_DM, true, 0, 1, "Following P1", ""},
		{GAME_TOURNEY, false, 0, 4, "Spectating: first in line", ""},
		{GAME_TOURNEY, false, 2, 0, "Spectating: third in line", "Following P0"},
		{GAME_TOURNEY, false, 5, 4, "Spectating: number 5 in line", ""},
		{GAME_TOURNEY, true, 5, 4, "Spectating", ""},
		{GAME_LASTMAN, false, 0, 4, "Out of lives until the next match", ""},
	};
	// Every row sets all the fields the screen depends on. Following client 4, the watcher's own
	// number, means flying free, so no name is shown. The followed name takes the first line,
	// unless the reason for waiting stands there; then it moves to the second.
	for (const auto &c : cases) {
		gameLocal.gameType = c.type;
		// Choice goes before the place in line: with position 5 in both rows, the one who asked to
		// spectate reads just "Spectating".
		watcher->spectateRequested = c.byChoice;
		watcher->linePosition = c.linePosition;
		watcher->spectator = c.follows;
		mp().DrawSpectatorScreen(watcher, players[c.follows]);
		EXPECT_EQ(State(mp().spectateGui, "spectatetext0"), c.line0) << c.line0;
		EXPECT_EQ(State(mp().spectateGui, "spectatetext1"), c.line1) << c.line0;
	}
}

TEST_F(MultiplayerGui, TheChatShowsTheLastFiveLinesOldestFirstAndFadesThemOut) {
	ASSERT_NE(mp().guiChat, nullptr);
	for (int i = 1; i <= 6; i++) {
		mp().AddChatLine("line %d", i);
	}
	mp().DrawChat();
	EXPECT_EQ(State(mp().guiChat, "chat0"), "line 2");
	EXPECT_EQ(State(mp().guiChat, "chat4"), "line 6");
	EXPECT_EQ(mp().guiChat->GetStateInt("alpha0"), 4) << "a new line's fade of 6 shows as 4";
	// every 400 ms the lines fade by one; past 0 they go
	for (int step = 0; step < 7; step++) {
		// Each step goes 1 ms past the interval, so every call to DrawChat takes one off the fade.
		// Seven steps bring a fade of 6 below 0, and only then are the lines dropped.
		gameLocal.time += 401;
		mp().DrawChat();
	}
	EXPECT_EQ(mp().ChatLineCount(), 0);
	EXPECT_EQ(State(mp().guiChat, "chat0"), "");
}

TEST_F(MultiplayerMenu, TheMenuTogglesAndOffersTheVotesTheServerAllows) {
	// The kick list is one string of quoted entries parted by semicolons, so both signs are taken
	// out of names. Bad"; quit " turns into Bad quit with a space at its end, and the list keeps
	// its three entries.
	gameLocal.userInfo[1].Set("ui_name", "Bad\"; quit \"");
	// A set bit forbids its kind of vote: with only the kick bit set, vote4 reads 0 and vote5
	// stays 1.
	g_voteFlags.SetInteger(1 << kaMultiplayerGame::VOTE_KICK);
	kaUserInterface *gui = OpenMainMenu();
	ASSERT_NE(gui, nullptr);
	EXPECT_EQ(mp().currentMenu, 1);
	EXPECT_TRUE(ui_chat.GetBool());
	EXPECT_EQ(gui->GetStateInt("vote4"), 0);
	EXPECT_EQ(gui->GetStateInt("vote5"), 1);
	EXPECT_EQ(gui->GetStateInt("callvote"), 1);
	EXPECT_STREQ(gui->GetStateString("kickChoices"), "\"0 - P0\";\"1 - Bad quit \";\"2 - P2\"")
		<< "a name cannot end its entry or start another";
	// The chosen entry is turned back into a client number through this table, where -1 marks the
	// end of the list.
	EXPECT_EQ(mp().kickChoiceClients[2], 2);
	EXPECT_EQ(mp().kickChoiceClients[3], -1);

	// escape in the game toggles it, as does escape in the menu
	kaUserInterface *escaped = nullptr;
	// The menu is open at this point, so the first escape closes it and hands back no gui; the
	// second, below, opens it again.
	EXPECT_EQ(game->HandleESC(&escaped), ESC_GUI);
	EXPECT_EQ(escaped, nullptr) << "the second toggle closes it";
	sysEvent_t escape = {SE_KEY, K_ESCAPE, 1, 0, nullptr};
	EXPECT_EQ(game->HandleESC(&escaped), ESC_GUI);
	ASSERT_EQ(escaped, gui);
	EXPECT_STREQ(gui->HandleEvent(&escape, gameLocal.time), "close");
	// A null result tells the caller that the menu is gone; currentMenu then returns to 0 and
	// ui_chat is switched off.
	EXPECT_EQ(game->HandleGuiCommands("close"), nullptr);
	EXPECT_EQ(mp().currentMenu, 0);
	EXPECT_FALSE(ui_chat.GetBool());

	g_voteFlags.SetInteger(255);
	OpenMainMenu();
	EXPECT_EQ(gui->GetStateInt("callvote"), 0) << "every kind disabled";
	// Without closing it first, the next opening would toggle the menu shut. callvote has three
	// values: 0 when no vote may be called, 1 when one may, 2 while one is running.
	mp().DisableMenu();
	mp().vote = kaMultiplayerGame::VOTE_RESTART;
	OpenMainMenu();
	EXPECT_EQ(gui->GetStateInt("callvote"), 2) << "a vote runs";
	EXPECT_EQ(gui->GetStateInt("voteon"), 1);
}

TEST_F(MultiplayerMenu, AChatFromTheMainMenuKeepsItOpenOneFromTheChatEntryClosesIt) {
	InPlay();
	kaUserInterface *gui = OpenMainMenu();
	ASSERT_NE(gui, nullptr);
	// The text is passed on as one quoted argument of a command. Its double quotes become single
	// ones, so they cannot end that argument early; the $ and the semicolon arrive as plain
	// characters.
	gui->SetStateString("chattext", "hi \"there\" $si_map; quit");
	EXPECT_STREQ(mp().HandleGuiCommands("chatmessage"), "continue");
	EXPECT_EQ(mp().currentMenu, 1);
	EXPECT_EQ(LastChatLine(), "P0^0: hi 'there' $si_map; quit\n") << "the typed text stays one quoted argument";
	EXPECT_STREQ(gui->GetStateString("chattext"), "");
	// The main menu has to be closed before the chat entry can be opened.
	mp().DisableMenu();

	// The argument 1 selects the team chat, which shows up as messagemode and later as the (team)
	// mark on the line.
	kaUserInterface *entry = OpenChatEntry("clientMessageMode 1");
	ASSERT_NE(entry, nullptr);
	EXPECT_EQ(mp().currentMenu, 2);
	EXPECT_STREQ(entry->GetStateString("messagemode"), "1");
	// typed into the entry's line, sent with return
	for (const char c : std::string("to the team")) {
		sysEvent_t event = {SE_CHAR, c, 0, 0, nullptr};
		entry->HandleEvent(&event, gameLocal.time);
	}
	sysEvent_t enter = {SE_KEY, K_ENTER, 1, 0, nullptr};
	// The gui answers return with a command and does not send the chat itself; as in the game, the
	// command is then handed to HandleGuiCommands.
	const std::string command = entry->HandleEvent(&enter, gameLocal.time);
	EXPECT_EQ(command, "chatmessage");
	EXPECT_EQ(mp().HandleGuiCommands(command.c_str()), nullptr);
	EXPECT_EQ(mp().currentMenu, 0);
	EXPECT_EQ(LastChatLine(), "(team) P0^0: to the team\n");
	// The request that MessageMode left is used up, so the menu is not opened a second time.
	EXPECT_STREQ(gameLocal.sessionCommand.c_str(), "");
}

TEST_F(MultiplayerMenu, MenuCommandsGoOnCloseOrComeBack) {
	// The menu is opened once for all rows, so the row that closes it has to come last. That row
	// also shows that an unknown word is reported and skipped, while the command after the
	// semicolon still runs.
	OpenMainMenu();
	const struct {
		const char *command;
		const char *result;  // null: the menu closed
		const char *printed;
	} cases[] = {
		{"", "continue", "kaMultiplayerGame::HandleGuiCommands: empty command\n"},
		{"bogus", "continue", "kaMultiplayerGame::HandleGuiCommands: 'bogus'\tunknown\n"},
		{"sound menu_click", "sound menu_click", ""},
		{"bogus ; close", nullptr, "'bogus'\tunknown"},
	};
	for (const auto &c : cases) {
		// Only what is printed from here on belongs to the row. An empty expected text matches
		// anything, so the sound row checks the result alone.
		const size_t start = Logged().size();
		const char *result = mp().HandleGuiCommands(c.command);
		if (c.result) {
			EXPECT_STREQ(result, c.result) << c.command;
		} else {
			EXPECT_EQ(result, nullptr) << c.command;
		}
		const std::string printed = Logged().substr(start);
		EXPECT_NE(printed.find(c.printed), std::string::npos) << c.command << ": " << printed;
	}
	EXPECT_EQ(mp().currentMenu, 0);
}

TEST_F(MultiplayerMenu, TheSkinListMarksTheChosenSkinOrTheFirst) {
	// A copy is kept, as the pointer from GetString need not outlive the SetString below; the
	// setting is put back at the end.
	const kaStr validSkins = mod_validSkins.GetString();
	mod_validSkins.SetString("skins/characters/player/marine_mp;skins/characters/player/marine_mp_green;"
		"skins/characters/player/marine_mp_blue");
	kaUserInterface *gui = OpenMainMenu();
	ASSERT_NE(gui, nullptr);
	const struct {
		const char *skin;
		int selected;
	} cases[] = {
		{"skins/characters/player/marine_mp_blue", 3},
		{"skins/characters/player/marine_mp_green", 2},
		{"skins/characters/player/marine_mp_orange", 1},  // a skin the server does not allow
	};
	for (const auto &c : cases) {
		EXPECT_STREQ(mp().HandleGuiCommands(va("mpSkin %s", c.skin)), "continue");
		EXPECT_STREQ(ui_skin.GetString(), c.skin);
		// Entries count from 1, so green, second in the list, marks skin2. Looking at five covers
		// two past the end of the list. For orange the first is marked, though ui_skin keeps the
		// name that was asked for.
		for (int i = 1; i <= 5; i++) {
			EXPECT_EQ(gui->GetStateInt(va("skin%i", i)), i == c.selected ? 1 : 0) << c.skin << " " << i;
		}
	}
	mod_validSkins.SetString(validSkins.c_str());
}

// The machine-spec commands the menu's "video" runs, recorded; the
// recommended spec is 2.
std::string videoCalls;

void SetMachineSpec(const kaCmdArgs &) {
	videoCalls += "set ";
	cvarSystem->SetCVarInteger("com_machineSpec", 2);
}

void ExecMachineSpec(const kaCmdArgs &) {
	videoCalls += "exec ";
}

TEST_F(MultiplayerMenu, VideoSettingsApplyTheSpecOnlyWhenItChanged) {
	// The names are freed first so that the recording functions can take them, and freed again at
	// the end so that no command keeps pointing into this test.
	for (const char *name : {"setMachineSpec", "execMachineSpec"}) {
		cmdSystem->RemoveCommand(name);
	}
	cmdSystem->AddCommand("setMachineSpec", SetMachineSpec, CMD_FL_SYSTEM, "test");
	cmdSystem->AddCommand("execMachineSpec", ExecMachineSpec, CMD_FL_SYSTEM, "test");
	kaUserInterface *gui = OpenMainMenu();
	ASSERT_NE(gui, nullptr);
	const struct {
		int before;
		const char *command, *calls;
		int after;
	} cases[] = {
		{0, "video recommended", "set exec ", 2},
		{2, "video recommended", "set ", 2},
		{0, "video high", "exec ", 2},
		{3, "video ultra", "", 3},
	};
	// "recommended" runs the set command and then compares: from 0 the spec becomes 2 and is
	// executed, from 2 it stays and is not. A named level is written without the set command, so
	// "high" from 0 only executes, and "ultra" from 3 does nothing.
	for (const auto &c : cases) {
		cvarSystem->SetCVarInteger("com_machineSpec", c.before);
		videoCalls.clear();
		EXPECT_STREQ(mp().HandleGuiCommands(c.command), "continue");
		EXPECT_EQ(videoCalls, c.calls) << c.command << " from " << c.before;
		EXPECT_EQ(cvarSystem->GetCVarInteger("com_machineSpec"), c.after);
		// The gui is checked only where the spec changed.
		if (c.before != c.after) {
			EXPECT_EQ(gui->GetStateInt("com_machineSpec"), c.after);
		}
	}
	for (const char *name : {"setMachineSpec", "execMachineSpec"}) {
		cmdSystem->RemoveCommand(name);
	}
}

TEST_F(MultiplayerMenu, ATeamChangeWithinFiveSecondsIsUndone) {
	const auto changeTeam = [&](const char *team) {
		ui_team.SetString(team);
		// ThrottleUserInfo compares the player's settings with the user info the server holds and
		// may put ui_team back. What it leaves is then copied into that user info, so the next
		// call compares with the last accepted team.
		mp().ThrottleUserInfo();
		// what got through reaches the server's user info
		gameLocal.userInfo[0].Set("ui_team", ui_team.GetString());
	};
	// the server's user info of the player holds what it sent last
	for (kaCVar *var : {&ui_spectate, &ui_ready}) {
		// Spectating and ready are made equal on both sides, so that the team is the only change
		// the throttle sees.
		gameLocal.userInfo[0].Set(var->GetName(), var->GetString());
	}
	gameLocal.userInfo[0].Set("ui_team", "Red");
	ui_team.SetString("Red");
	changeTeam("Blue");
	EXPECT_STREQ(ui_team.GetString(), "Blue");
	const int lines = mp().chatLineIndex;
	// 2000 of the 5000 ms have passed, so the change back to Red is undone and one chat line
	// explains it. The refused attempt does not restart the wait: 3001 ms later, 5001 after the
	// first change, Red goes through.
	gameLocal.time += 2000;
	changeTeam("Red");
	EXPECT_STREQ(ui_team.GetString(), "Blue") << "the first change is kept";
	EXPECT_EQ(mp().chatLineIndex, lines + 1);
	EXPECT_EQ(LastChatLine(), "You can change your team again in 4 seconds");
	gameLocal.time += 3001;
	changeTeam("Red");
	EXPECT_STREQ(ui_team.GetString(), "Red");
}

}  // namespace
