// What a player asks of the multiplayer match it plays in: the match's
// phase, whether it plays in teams, the player's death and change of team,
// a change of readiness to announce, and the player's impulses of
// readiness, team, spectating and votes. The multiplayer rules
// (kaMultiplayerGame) answer it; the game object hands it to the player
// (gameLocal.PlayerMatch()). Each call is an event of a player, never one of
// a frame.
#pragma once

#include "vesk/Game_local.h"

class kaPlayer;

class kaPlayerMatch {
public:
	// Whether the game type plays in teams; with flags (no game type does).
	static bool IsGametypeTeamBased() { return gameLocal.gameType == GAME_TDM; }
	static bool IsGametypeFlagBased() { return false; }

	virtual bool Warmup() const = 0;
	virtual bool SuddenDeath() const = 0;
	// Whether the client has entered the match (spectators too).
	virtual bool InGame(int clientNum) const = 0;
	// A deathmatch player who leaves the spectators starts without frags.
	virtual void ClearFrags(int clientNum) = 0;
	virtual void PlayerDeath(kaPlayer *dead, kaPlayer *killer, bool telefrag) = 0;
	virtual void SwitchToTeam(int clientNum, int oldteam, int newteam) = 0;
	// The chat line that a player of the name is ready or no longer ready.
	virtual void AnnounceReady(const char *name, bool ready) = 0;
	virtual void ToggleSpectate() = 0;
	virtual void ToggleReady() = 0;
	virtual void ToggleTeam() = 0;
	virtual void CastVote(int clientNum, bool yes) = 0;

protected:
	~kaPlayerMatch() = default;
};
