// A server of the sample game's deathmatch map with a few players, for the
// tests of the multiplayer rules and what the players see of them. Include
// it in one source file of a test program only (it holds game classes).
#pragma once

#include "framework/services/UserInterface.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/game/SampleMapFixture.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/player/Player.h"

class MultiplayerRules : public SampleMap {
protected:
	void SetUp() override {
		SampleMap::SetUp();
		if (skipped) {
			return;
		}
		// the rules' announcements go through the developer print
		cvarSystem->SetCVarBool("developer", true);
		Start("deathmatch");
	}
	void TearDown() override {
		if (!skipped) {
			gameLocal.isServer = gameLocal.isMultiplayer = gameLocal.isClient = false;
			cvarSystem->SetCVarBool("developer", false);
		}
		SampleMap::TearDown();
	}
	// The map has two spawn spots: a third player would telefrag one of
	// the others whenever all are placed at once.
	virtual int PlayerCount() const { return 3; }
	static const int MAX_PLAYERS = 8;

	// The deathmatch map as a server of the game type, three players in
	// the game (not yet placed: the rules bring them in on their frame).
	void Start(const char *gameType, int fragLimit = 3, int timeLimit = 0) {
		kaDict info;
		info.Set("si_gameType", gameType);
		info.Set("si_fragLimit", va("%d", fragLimit));
		info.Set("si_timeLimit", va("%d", timeLimit));
		info.Set("si_warmup", "0");
		info.Set("si_spectators", "1");
		game->SetServerInfo(info);
		ASSERT_TRUE(world->InitFromMap("maps/testdm"));
		game->InitFromNewMap("maps/testdm.map", world, nullptr, true, false, 0);
		while (game->InitFromNewMapPump()) {
		}
		for (int i = 0; i < PlayerCount(); i++) {
			gameLocal.userInfo[i].Set("ui_name", va("P%d", i));
			game->SpawnPlayer(i);
			mp().EnterGame(i);
			players[i] = static_cast<kaPlayer *>(gameLocal.entities[i]);
			ASSERT_NE(players[i], nullptr);
		}
	}
	static kaMultiplayerGame &mp() { return gameLocal.mpGame; }
	static int &Frags(int client) { return mp().clientStates[client].frags; }
	// Runs the tics of the milliseconds.
	void RunMs(int ms) {
		const int end = gameLocal.time + ms;
		while (gameLocal.time < end) {
			Tics(1);
		}
	}
	// Through warm-up and countdown into the match.
	void ToGameOn() {
		Tics(1);
		ASSERT_EQ(mp().GetGameState(), kaMultiplayerGame::COUNTDOWN);
		RunMs(g_countDown.GetInteger() * 1000 + 100);
		ASSERT_EQ(mp().GetGameState(), kaMultiplayerGame::GAMEON);
	}
	// The players placed: the rules' first frame brings them in.
	void InPlay() {
		Tics(1);
		for (int i = 0; i < PlayerCount(); i++) {
			ASSERT_FALSE(players[i]->spectating);
		}
	}
	int Leader() {
		const kaPlayer *leader = mp().FragLeader();
		return leader ? leader->entityNumber : -1;
	}

	kaPlayer *players[MAX_PLAYERS] = {};
};

// Two players, each on a spawn spot of its own.
class MultiplayerMatch : public MultiplayerRules {
protected:
	int PlayerCount() const override { return 2; }
};
