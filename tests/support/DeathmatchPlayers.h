// Two players on the sample game's deathmatch map, served by this game with
// the local client 0: the fixture of the tests of what multiplayer players
// do to each other. Each stands on a spawn spot of its own, facing the
// other, its weapon risen. Include it in one source file of a test program
// only (it holds game classes, through the sample map's fixture).
#pragma once

#include "vesk/Game_local.h"
#include "vesk/game/SampleMapFixture.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/player/Player.h"

class DeathmatchPlayers : public SampleMap {
protected:
	void SetUp() override {
		SampleMap::SetUp();
		if (skipped) {
			return;
		}
		kaDict info;
		info.Set("si_gameType", "deathmatch");
		info.Set("si_fragLimit", "10");
		info.Set("si_warmup", "0");
		info.Set("si_spectators", "1");
		game->SetServerInfo(info);
		ASSERT_TRUE(world->InitFromMap("maps/testdm"));
		game->InitFromNewMap("maps/testdm.map", world, nullptr, true, false, 0);
		while (game->InitFromNewMapPump()) {
		}
		for (int i = 0; i < 2; i++) {
			gameLocal.userInfo[i].Set("ui_name", va("P%d", i));
			game->SpawnPlayer(i);
			gameLocal.mpGame.EnterGame(i);
			players[i] = static_cast<kaPlayer *>(gameLocal.entities[i]);
			ASSERT_NE(players[i], nullptr);
			BeforePlay(players[i]);
		}
		ASSERT_EQ(GameError([&] { Run(30); }), "");
		for (kaPlayer *p : players) {
			ASSERT_FALSE(p->spectating);
		}
	}
	void TearDown() override {
		if (!skipped) {
			gameLocal.isServer = gameLocal.isMultiplayer = gameLocal.isClient = false;
		}
		SampleMap::TearDown();
	}
	// What a test changes on each new player before it comes into play.
	virtual void BeforePlay(kaPlayer *) {}

	// Runs n game tics with the players' buttons held.
	void Run(int n, int buttons0 = 0, int buttons1 = 0) {
		usercmd_t cmds[MAX_CLIENTS] = {};
		cmds[0].buttons = uint8_t(buttons0);
		cmds[1].buttons = uint8_t(buttons1);
		for (int i = 0; i < n; i++) {
			game->RunFrame(cmds);
		}
	}

	kaPlayer *players[2] = {};
};
