// The multiplayer rules on a server of the sample game's deathmatch map with
// three players: leaders and limits, scoring, ranks, the match's states from
// warm-up to review, the clock text, the snapshot's clamps, the message
// events and the chat history, and what a peer's chat line may carry.
#include <string>

#include "framework/services/UserInterface.h"
#include "kalib/BitMsg.h"
#include "support/SnapshotBytes.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/mp/MultiplayerFixture.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/player/Player.h"

namespace {

// Each row rewrites all three scores and player 2's wish to spectate, so no row depends on the one
// before. A tie at the top leaves nobody leading, even above zero: 2, 2, 0 gives -1.
TEST_F(MultiplayerRules, APlayerLeadsAloneOrNobodyLeads) {
	InPlay();
	const struct {
		const char *name;
		int frags[3];
		bool p2Spectates;
		int leader;
	} cases[] = {
		{"one ahead", {2, 1, 0}, false, 0},
		{"two tied ahead", {2, 2, 0}, false, -1},
		{"everybody at 0", {0, 0, 0}, false, -1},
		{"the best one spectates by choice", {1, 0, 5}, true, 0},
		{"behind in negative numbers", {-1, -3, -2}, false, 0},
	};
	for (const auto &c : cases) {
		for (int i = 0; i < 3; i++) {
			Frags(i) = c.frags[i];
		}
		// Only the wish is set and no tic runs, so player 2 has not been moved to spectating yet.
		// The wish alone takes the 5 frags out of the comparison, and player 0 leads with 1
		// against 0.
		players[2]->spectateRequested = c.p2Spectates;
		EXPECT_EQ(Leader(), c.leader) << c.name;
	}
}

TEST_F(MultiplayerRules, TheFragLimitNeedsTheLeaderAtItAndZeroCountsAsAHundred) {
	InPlay();
	// The limit is 3 here, the default of the fixture's Start.
	Frags(0) = 3;
	EXPECT_EQ(mp().FragLimitHit(), players[0]);
	Frags(1) = 3;
	EXPECT_EQ(mp().FragLimitHit(), nullptr) << "tied at the limit";
	Frags(1) = 2;
	// Player 1 stays at 2 from here on, so player 0 leads alone in both checks and only the limit
	// decides: 99 is one short of 100.
	Frags(0) = 99;
	// The limit is read from serverInfo when FragLimitHit is called, so writing the dictionary is
	// enough; a limit still at 3 would make the next check return player 0.
	gameLocal.serverInfo.Set("si_fragLimit", va("%d", 0));
	EXPECT_EQ(mp().FragLimitHit(), nullptr);
	Frags(0) = 100;
	EXPECT_EQ(mp().FragLimitHit(), players[0]);
}

TEST_F(MultiplayerRules, DeathsScoreByWhoKilledWhom) {
	// Players 0 and 1 are team mates and player 2 stands against them. In Team DM a point goes to
	// the team score of each member: P0 killing P2 gives clients 0 and 1 one each, and killing P1
	// takes one from both. In Last Man the killer gains nothing and the dead player loses one.
	players[0]->team = players[1]->team = 0;
	players[2]->team = 1;
	const struct {
		const char *gameType;
		int dead, killer;  // killer -1: no killer
		int frags[3], teamFrags[3];
		const char *line;
	} cases[] = {
		{"deathmatch", 1, 0, {1, 0, 0}, {0, 0, 0}, "P1 was killed by P0"},
		{"deathmatch", 0, 0, {-1, 0, 0}, {0, 0, 0}, "P0 took their own life"},
		{"deathmatch", 2, -1, {0, 0, -1}, {0, 0, 0}, "P2 died"},
		{"Team DM", 2, 0, {1, 0, 0}, {1, 1, 0}, "P2 was killed by P0"},
		{"Team DM", 1, 0, {-1, 0, 0}, {-1, -1, 0}, "P1 was killed by team mate P0"},
		{"Team DM", 0, 0, {-1, 0, 0}, {-1, -1, 0}, "P0 took their own life"},
		{"Last Man", 1, 0, {0, -1, 0}, {0, 0, 0}, "P1 was killed by P0"},
	};
	for (const auto &c : cases) {
		gameLocal.serverInfo.Set("si_gameType", c.gameType);
		game->SetServerInfo(gameLocal.serverInfo);
		// The whole records are cleared, not only the scores, so each row counts from zero. The
		// log is emptied as well, so that the line found below comes from this death.
		memset(mp().clientStates, 0, sizeof(mp().clientStates));
		Logged().clear();
		mp().PlayerDeath(players[c.dead], c.killer < 0 ? nullptr : players[c.killer], false);
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(Frags(i), c.frags[i]) << c.gameType << " " << c.line << " client " << i;
			EXPECT_EQ(mp().clientStates[i].teamFrags, c.teamFrags[i]) << c.gameType << " " << c.line;
		}
		// The newline ties the match to the end of the printed line, so a longer sentence that
		// merely starts the same way does not pass.
		EXPECT_NE(Logged().find(std::string(c.line) + "\n"), std::string::npos) << c.line << "\n" << Logged();
	}
}

// All three team scores are 5, so the tie is decided by team number: team 0 comes first, and
// player 1 with 0 frags stands above player 2 with 4. Within team 1 the order is by frags, 4
// before 1.
TEST_F(MultiplayerRules, TeamRanksPutTheBetterTeamFirstAndRedOnATie) {
	gameLocal.serverInfo.Set("si_gameType", "Team DM");
	game->SetServerInfo(gameLocal.serverInfo);
	players[0]->team = 1;
	players[1]->team = 0;
	players[2]->team = 1;
	const int frags[3] = {1, 0, 4};
	for (int i = 0; i < 3; i++) {
		Frags(i) = frags[i];
		mp().clientStates[i].teamFrags = 5;
	}
	mp().UpdatePlayerRanks();
	ASSERT_EQ(mp().GetRankedCount(), 3);
	EXPECT_EQ(mp().GetRankedPlayer(0), players[1]) << "red wins the tie of the team scores";
	EXPECT_EQ(mp().GetRankedPlayer(1), players[2]) << "within a team the better frags first";
	EXPECT_EQ(mp().GetRankedPlayer(2), players[0]);
	// The ranked list is built by UpdatePlayerRanks and not kept up to date by itself, so the wish
	// shows in the count only after the next call.
	players[2]->spectateRequested = true;
	mp().UpdatePlayerRanks();
	EXPECT_EQ(mp().GetRankedCount(), 2) << "a spectator by choice is not ranked";
}

// The fixture runs no tic during set-up, which is why the state still reads INACTIVE here. The
// rules move on only inside Tics and RunMs, so every step of the match below is paid for in game
// time.
TEST_F(MultiplayerMatch, AMatchRunsFromWarmupToTheReviewOfItsWinner) {
	EXPECT_EQ(mp().GetGameState(), kaMultiplayerGame::INACTIVE);
	ToGameOn();
	for (int i = 0; i < 2; i++) {
		const kaPlayer *p = static_cast<kaPlayer *>(gameLocal.entities[i]);
		EXPECT_FALSE(p->spectating) << "every player is brought into the match";
		EXPECT_EQ(Frags(i), 0);
	}
	// The score is written directly instead of being earned by kills; 3 is the frag limit set by
	// Start. The single tic lets the rules notice the lead and begin the delay.
	Frags(1) = 3;
	Tics(1);
	EXPECT_EQ(mp().GetGameState(), kaMultiplayerGame::GAMEON) << "the leader must keep the lead for 2 s";
	// The delay is 2000 ms and began with the tic above; the extra 100 ms make sure a tic falls
	// after its end.
	RunMs(2100);
	EXPECT_EQ(mp().GetGameState(), kaMultiplayerGame::GAMEREVIEW);
	EXPECT_EQ(mp().clientStates[1].wins, 1);
	EXPECT_EQ(mp().clientStates[0].wins, 0);
	EXPECT_EQ(mp().lastWinnerClient, 1);
	EXPECT_TRUE(static_cast<kaPlayer *>(gameLocal.entities[0])->spectating) << "everybody watches the review";
	EXPECT_NE(Logged().find("P1 wins the match"), std::string::npos);
	// The pause is a setting in seconds, so it is read rather than assumed, with 100 ms to spare.
	// The log is checked instead of the state, since it keeps the passage even after the rules
	// have moved on.
	RunMs(g_gameReviewPause.GetInteger() * 1000 + 100);
	Tics(1);
	EXPECT_NE(Logged().find("NEXTGAME -> WARMUP"), std::string::npos) << "the map cycle changed nothing";
}

// One tic shows the rules a leader at the limit, the next a tie at 3. The end of the match is then
// called off and sudden death begins instead.
TEST_F(MultiplayerMatch, ALeadLostWithinTheDelayTurnsIntoSuddenDeath) {
	ToGameOn();
	Frags(0) = 3;
	Tics(1);
	Frags(1) = 3;
	Tics(1);
	EXPECT_EQ(mp().GetGameState(), kaMultiplayerGame::SUDDENDEATH);
	EXPECT_NE(Logged().find("The leader lost the lead: sudden death goes on"), std::string::npos);
	EXPECT_NE(Logged().find("Sudden death!"), std::string::npos);
	// With 4 against 3 there is a single leader again, but the 2 s delay has to pass once more
	// before the review. The winner is the one who leads at that point, not client 0, who reached
	// the limit first.
	Frags(1) = 4;
	RunMs(2100);
	EXPECT_EQ(mp().GetGameState(), kaMultiplayerGame::GAMEREVIEW);
	EXPECT_EQ(mp().lastWinnerClient, 1);
}

TEST_F(MultiplayerMatch, TooFewPlayersEndTheMatchWithoutAWinner) {
	ToGameOn();
	players[1]->spectateRequested = true;
	// The 2 frags make the reset to 0 visible, and they stay below the limit of 3, so the match
	// can end only for want of players: one of two is left.
	Frags(1) = 2;
	Tics(1);
	EXPECT_EQ(Frags(1), 0) << "spectating by choice costs the score";
	EXPECT_EQ(mp().GetGameState(), kaMultiplayerGame::GAMEREVIEW);
	EXPECT_EQ(mp().lastWinnerClient, -1);
}

TEST_F(MultiplayerRules, TheClockCountsTheCountdownAndTheMatchTime) {
	// State and times are written by hand and no tic runs, so the text depends on these values
	// alone. The countdown is measured against realClientTime, the match against gameLocal.time.
	mp().gameState = kaMultiplayerGame::COUNTDOWN;
	mp().countdownEndTime = gameLocal.realClientTime;
	EXPECT_STREQ(mp().GameTime(), "WMP --");
	// With 2500 ms left the clock reads 3: a second that has begun counts in full.
	mp().countdownEndTime = gameLocal.realClientTime + 2500;
	EXPECT_STREQ(mp().GameTime(), "WMP 3");
	mp().gameState = kaMultiplayerGame::GAMEON;
	// The limit is in minutes: 10 minutes are 600 s, less the 65 s played leaves 535 s, shown as
	// 8:55.
	gameLocal.serverInfo.Set("si_timeLimit", va("%d", 10));
	mp().matchStartTime = gameLocal.time - 65000;
	EXPECT_STREQ(mp().GameTime(), "8:55");
	mp().matchStartTime = gameLocal.time - 11 * 60000;
	EXPECT_STREQ(mp().GameTime(), "0:00") << "past the limit";
	gameLocal.serverInfo.Set("si_timeLimit", va("%d", 0));
	mp().matchStartTime = gameLocal.time - 65000;
	EXPECT_STREQ(mp().GameTime(), "1:05") << "no limit: it counts up";
}

// Values outside the ranges are written, sent through a snapshot and read back. Only the round
// trip is checked, not whether the writing or the reading side does the clamping.
TEST_F(MultiplayerRules, TheSnapshotClampsTheScores) {
	Frags(0) = 250;
	mp().clientStates[0].teamFrags = -150;
	mp().clientStates[0].wins = 150;
	mp().clientStates[0].ping = 1500;
	mp().clientStates[1].ping = -5;
	mp().tourneySlots[1] = 2;
	const std::string bytes = tavro_test::DeltaBytes([](kaBitMsgDelta &m) { mp().WriteToSnapshot(m); });
	// Everything sent is wiped before reading, so what is found afterwards can only come from the
	// bytes. That includes client 2's inGame flag, which EnterGame had set and the wipe removed.
	memset(mp().clientStates, 0, sizeof(mp().clientStates));
	mp().tourneySlots[1] = -1;
	tavro_test::ReadDeltaBytes(bytes, [](const kaBitMsgDelta &m) { mp().ReadFromSnapshot(m); });
	EXPECT_EQ(Frags(0), 100);
	EXPECT_EQ(mp().clientStates[0].teamFrags, -100);
	EXPECT_EQ(mp().clientStates[0].wins, 100);
	EXPECT_EQ(mp().clientStates[0].ping, 999);
	EXPECT_EQ(mp().clientStates[1].ping, 0);
	EXPECT_TRUE(mp().clientStates[2].inGame);
	EXPECT_EQ(mp().tourneySlots[1], 2);
}

TEST_F(MultiplayerRules, UnknownMessageEventsAddNothingAndTheHistoryKeepsFiveLines) {
	mp().ClearChatData();
	// The log is emptied for each number, so every warning is matched to its own event.
	for (const int event : {5, 6, 15, 255}) {
		Logged().clear();
		mp().PrintMessageEvent(-1, event, 0, 1);
		EXPECT_NE(Logged().find("PrintMessageEvent: unknown message type " + std::to_string(event)),
			std::string::npos);
	}
	EXPECT_EQ(mp().ChatLineCount(), 0);
	for (int i = 1; i <= 6; i++) {
		mp().AddChatLine("line %d", i);
	}
	ASSERT_EQ(mp().ChatLineCount(), 5);
	EXPECT_STREQ(mp().ChatLine(0), "line 2") << "the sixth line replaced the oldest";
	EXPECT_STREQ(mp().ChatLine(4), "line 6");
}

TEST_F(MultiplayerRules, APeersChatLineIsCutAndShownUnderItsOwnName) {
	InPlay();
	const std::string longText(300, 'x');
	kaBitMsg msg;
	byte buffer[1024];
	InitMessage(msg, buffer, sizeof(buffer));
	// The message carries a name first and then the text. The server reads past the name and uses
	// its own, P1; of the 300 characters 127 are kept.
	msg.WriteString("an impostor's name");
	msg.WriteString(longText.c_str());
	Logged().clear();
	mp().ServerProcessChat(1, false, msg);
	ASSERT_GT(mp().ChatLineCount(), 0);
	const std::string line = mp().ChatLine(mp().ChatLineCount() - 1);
	EXPECT_EQ(line, "P1^0: " + std::string(127, 'x') + "\n") << "the server's name for the client, a bounded text";

	players[1]->spectateRequested = true;
	// The wish takes effect in a frame, so a tic has to run before the line can be marked as a
	// spectator's.
	Tics(1);
	// The call above has read the message to its end; rewinding lets the same two strings be read
	// again.
	msg.ResetRead();
	mp().ServerProcessChat(1, false, msg);
	EXPECT_EQ(mp().ChatLine(mp().ChatLineCount() - 1), "(spectating) P1^0: " + std::string(127, 'x') + "\n")
		<< "a spectator's line is marked as such";

	// The running index is compared because the number of lines stops at five and would not show
	// one more added to a full history. Client 7 is an empty slot, as the fixture fills only 0 to
	// 2.
	const int before = mp().chatLineIndex;
	msg.ResetRead();
	mp().ServerProcessChat(7, false, msg);
	EXPECT_EQ(mp().chatLineIndex, before) << "no player: dropped";
}

TEST_F(MultiplayerRules, ASpectatorCyclesPastSpectatorsAtMostTwiceASecond) {
	InPlay();
	kaPlayer *watcher = players[2];
	watcher->ServerSpectate(true);
	watcher->spectator = 0;
	// A change time of 0 lies in the past, so the first cycle is free to act.
	watcher->nextSpectateChangeTime = 0;
	watcher->SpectateCycle();
	EXPECT_EQ(watcher->spectator, 1);
	watcher->SpectateCycle();
	EXPECT_EQ(watcher->spectator, 1) << "within 500 ms";
	// The clock is moved by hand instead of running tics, so only SpectateCycle can change who is
	// followed. From 1 the next is 2, the watcher itself, which is skipped, and the search wraps
	// round to 0.
	gameLocal.time += 501;
	watcher->SpectateCycle();
	EXPECT_EQ(watcher->spectator, 0) << "past itself, a spectator";

	players[0]->ServerSpectate(true);
	players[1]->ServerSpectate(true);
	gameLocal.time += 501;
	watcher->SpectateCycle();
	EXPECT_EQ(watcher->spectator, 0) << "everybody spectates: it stops where it was";
}

TEST_F(MultiplayerRules, ASpectatorWhoseFollowedPlayerSpectatesFliesFreeAtOnce) {
	InPlay();
	kaPlayer *watcher = players[2];
	watcher->ServerSpectate(true);
	watcher->spectator = 1;
	// The wait is set far ahead, to ten seconds, to show that the forced change ignores it.
	// Afterwards the watcher follows its own number, 2, which means flying free, and the wait is
	// replaced by a fresh one of 500 ms.
	watcher->nextSpectateChangeTime = gameLocal.time + 10000;
	watcher->UpdateSpectating();
	EXPECT_EQ(watcher->spectator, 1) << "following a player in play";
	players[1]->ServerSpectate(true);
	watcher->UpdateSpectating();
	EXPECT_EQ(watcher->spectator, 2) << "forced, whatever the wait";
	EXPECT_EQ(watcher->nextSpectateChangeTime, gameLocal.time + 500);
}

TEST_F(MultiplayerRules, TheWarmupScoreboardListsThePlayersBeforeTheSpectators) {
	players[1]->spectateRequested = true;
	Tics(1);
	ASSERT_TRUE(players[1]->spectating);
	players[2]->readyForced = true;
	kaUserInterface *gui = uiManager->FindGui("guis/scoreboard.gui", true, false, true);
	ASSERT_NE(gui, nullptr);
	// The state is set after the tic, as a later frame could move it on again.
	mp().gameState = kaMultiplayerGame::WARMUP;
	mp().UpdateScoreboard(gui, players[1]);
	const struct {
		const char *name, *score;
		int rank;
	} lines[] = {{"P0", "Not ready", 1}, {"P2", "Ready", 1}, {"P1", "Spectating", 0}, {"", "", 0}, {"", "", 0}};
	for (int i = 0; i < 5; i++) {
		EXPECT_STREQ(gui->GetStateString(va("player%i", i + 1)), lines[i].name) << i + 1;
		EXPECT_STREQ(gui->GetStateString(va("player%i_score", i + 1)), lines[i].score) << i + 1;
		EXPECT_EQ(gui->GetStateInt(va("rank%i", i + 1)), lines[i].rank) << i + 1;
	}
	// This is the line on which the viewer, player 1, appears. It is 3 although that line has no
	// rank of its own, because spectators are listed with rank 0.
	EXPECT_EQ(gui->GetStateInt("rank_self"), 3);
	EXPECT_STREQ(gui->GetStateString("player32"), "");
	EXPECT_STREQ(gui->GetStateString("livesinfo"), "Frag limit: 3");
	EXPECT_STREQ(gui->GetStateString("timeinfo"), "No time limit");
}

TEST_F(MultiplayerMatch, TheMatchScoreboardRanksTheScoresWithTheirClamps) {
	ToGameOn();
	Frags(0) = 1;
	Frags(1) = 120;
	mp().clientStates[1].wins = 150;
	mp().clientStates[0].ping = 1500;
	// The scoreboard takes its order from the ranked list, so the list must be rebuilt after the
	// scores are written. The clamp concerns only what is shown: 120 appears as 100.
	mp().UpdatePlayerRanks();
	kaUserInterface *gui = uiManager->FindGui("guis/scoreboard.gui", true, false, true);
	ASSERT_NE(gui, nullptr);
	mp().UpdateScoreboard(gui, players[0]);
	EXPECT_STREQ(gui->GetStateString("player1"), "P1");
	EXPECT_EQ(gui->GetStateInt("player1_score"), 100);
	EXPECT_EQ(gui->GetStateInt("player1_wins"), 100);
	EXPECT_STREQ(gui->GetStateString("player2"), "P0");
	EXPECT_EQ(gui->GetStateInt("player2_score"), 1);
	EXPECT_EQ(gui->GetStateInt("player2_ping"), 1500) << "pings are shown as they are";
	EXPECT_EQ(gui->GetStateInt("rank_self"), 2);
	EXPECT_EQ(gui->GetStateInt("rank3"), 0);
}

}  // namespace

namespace {

// The engine reaches the rules through the game interface: the map's own
// game type where the one asked is not the map's, the player statistics,
// and a team switch or a move to spectating, each with a forced respawn.
TEST_F(MultiplayerRules, TheGameInterfaceAnswersWithTheRules) {
	char best[1024];
	const struct {
		const char *map, *asked, *answer;
	} cases[] = {
		{"testdm", "Team DM", "deathmatch"},
		{"TESTDM", "deathmatch", "deathmatch"},
		{"nosuchmap", "Tourney", "Tourney"},
	};
	// A known map answers with a type of its own when the one asked does not suit it; for an
	// unknown map the asked type comes back unchanged.
	for (const auto &c : cases) {
		game->GetBestGameType(c.map, c.asked, best);
		EXPECT_STREQ(best, c.answer) << c.map << " " << c.asked;
	}

	Frags(1) = 2;
	char stats[64];
	game->GetClientStats(1, stats, sizeof(stats));
	EXPECT_STREQ(stats, va("team=%d score=2 tks=0", players[1]->team));
	// Slot 8 lies past the players of the fixture. The buffer still holds client 1's text, so the
	// empty string shows that it is overwritten.
	game->GetClientStats(MAX_PLAYERS, stats, sizeof(stats));
	EXPECT_STREQ(stats, "") << "a slot without a player";

	InPlay();
	// The flag is lowered first, so that finding it raised can only be the work of SwitchTeam.
	// Team -1 stands for spectating.
	players[2]->respawnRequested = false;
	game->SwitchTeam(2, -1);
	EXPECT_TRUE(players[2]->spectating);
	EXPECT_TRUE(players[2]->respawnRequested);
	players[0]->respawnRequested = false;
	game->SwitchTeam(0, 1);
	EXPECT_TRUE(players[0]->respawnRequested);
	game->SwitchTeam(MAX_PLAYERS, 1);  // no player: nothing
	EXPECT_EQ(TestGameAPI(), GAME_API_VERSION);
	EXPECT_EQ(gameExport.game, game);
}

}  // namespace
