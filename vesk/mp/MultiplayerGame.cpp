// The match's states and their timers, scoring, leaders and limits, ranks,
// respawns, the Tourney line, wins and losses, the announcements and the
// feedback sounds, and the rules' share of the network state.
#include "vesk/mp/MultiplayerGame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/NetworkSystem.h"
#include "framework/services/sound.h"
#include "kalib/LangDict.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/player/Player.h"

// Indexed by gameState_t when a change of state is printed, so the names must stay in the order of
// that enumeration.
const char *kaMultiplayerGame::GameStateStrings[STATE_COUNT] = {
	"INACTIVE", "WARMUP", "COUNTDOWN", "GAMEON", "SUDDENDEATH", "GAMEREVIEW", "NEXTGAME"};

// PlayGlobalSound indexes this table with the event number, and the same number goes to the
// clients, so the order must match snd_evt_t.
const char *kaMultiplayerGame::GlobalSoundStrings[SND_COUNT] = {
	"sound/feedback/voc_youwin.wav",
	"sound/feedback/voc_youlose.wav",
	"sound/feedback/fight.wav",
	"sound/feedback/vote_now.wav",
	"sound/feedback/vote_passed.wav",
	"sound/feedback/vote_failed.wav",
	"sound/feedback/three.wav",
	"sound/feedback/two.wav",
	"sound/feedback/one.wav",
	"sound/feedback/sudden_death.wav",
};

namespace {

// Snapshot widths of the per-client scores.
const int ASYNC_PLAYER_FRAG_BITS = -9;
// Seven bits hold 0 to 127, enough for the clamp to 100 in WriteToSnapshot. Raising that clamp
// past 127 needs a wider field here, and reader and writer share the constant.
const int ASYNC_PLAYER_WINS_BITS = 7;
// Ten bits hold 0 to 1023; WriteToSnapshot clamps the ping to 999 to fit.
const int ASYNC_PLAYER_PING_BITS = 10;

const char *Lang(const char *key) {
	return common->GetLanguageDict()->GetString(key);
}

// Client -1 stands for all clients, which is how the announcements of the match are sent.
void SendToClients(int toClient, const kaBitMsg &msg) {
	gameNetwork->ServerSendReliableMessage(toClient, msg);
}

}  // namespace

// The initialisers cover fields that Clear does not assign in its own body. Reset sets
// countdownEndTime separately for the same reason.
kaMultiplayerGame::kaMultiplayerGame()
	: countdownEndTime(0), rankedCount(0), rankedList(), previousGameType(0), mapList(nullptr) {
	Clear();
}

// ---------------------------------------------------------------- life cycle

void kaMultiplayerGame::Clear() {
	gameState = INACTIVE;
	pendingState = INACTIVE;
	nextPingTime = 0;
	pendingStateTime = 0;
	matchStartTime = 0;
	leaderTimeout = 0;
	// Zeroing the bytes is enough only as long as mpClientState stays plain data; a member with a
	// constructor would need a loop instead.
	memset(clientStates, 0, sizeof(clientStates));
	vote = VOTE_NONE;
	voteTimeout = voteExecuteTime = 0;
	yesVotes = noVotes = 0;
	voteArgument.Clear();
	voteText.Clear();
	hasVoted = false;
	memset(kickChoiceClients, 0, sizeof(kickChoiceClients));
	voiceChatNextTime = 0;
	// -1 marks an empty slot. PlayerOf(-1) is null, so a slot can be looked up without testing it
	// first.
	tourneySlots[0] = tourneySlots[1] = -1;
	for (bool &voiced : countdownVoiced) {
		voiced = false;
	}
	lastWinnerClient = -1;
	acceptingClients = false;
	for (chatLine &line : chatLines) {
		line.text.Clear();
		line.fade = 0;
	}
	chatLineIndex = chatLineCount = 0;
	chatChanged = true;
	lastChatFadeTime = 0;
	statusText.Clear();
	scoreBoard = spectateGui = guiChat = nullptr;
	matchFragLimit = -1;
	ClearMenus();
}

// Clear sets the GUI pointers to null, so whatever FindGuis stores must come after it.
void kaMultiplayerGame::Reset() {
	Clear();
	FindGuis();
	ClearGuis();
	ClearChatData();
	countdownEndTime = 0;
}

// The first MAX_CLIENTS entity slots belong to the clients, so a client number is also an entity
// number. Any other number, -1 included, and a slot without a player give null, which every caller
// has to expect.
kaPlayer *kaMultiplayerGame::PlayerOf(int clientNum) {
	if (clientNum < 0 || clientNum >= MAX_CLIENTS) {
		return nullptr;
	}
	kaEntity *ent = gameLocal.entities[clientNum];
	return gameLocal.IsPlayer(ent) ? static_cast<kaPlayer *>(ent) : nullptr;
}

// An empty name for a number out of range lets PrintMessageEvent pass on unused parameters, which
// are -1.
const char *kaMultiplayerGame::NameOf(int clientNum) {
	if (clientNum < 0 || clientNum >= MAX_CLIENTS) {
		return "";
	}
	return gameLocal.userInfo[clientNum].GetString("ui_name");
}

// A limit below 1 counts as 100, so a match with si_fragLimit 0 still ends on score.
int kaMultiplayerGame::FragLimit() {
	const int limit = gameLocal.serverInfo.GetInt("si_fragLimit");
	return limit < 1 ? 100 : limit;
}

// ---------------------------------------------------------------- the server frame

void kaMultiplayerGame::Run() {
	acceptingClients = true;
	const int now = gameLocal.time;
	// The first frame after Clear goes to WARMUP directly, since NewState has nothing to do for
	// that state. The game type is remembered here so that MapRestart can tell a later change of
	// type.
	if (gameState == INACTIVE) {
		previousGameType = gameLocal.gameType;
		gameLocal.DPrintf("%s -> %s\n", GameStateStrings[gameState], GameStateStrings[WARMUP]);
		gameState = WARMUP;
	}
	CheckVote();
	CheckRespawns();

	// A queued change runs before the switch below, so the new state already acts in this frame.
	// INACTIVE in pendingState means that nothing is queued.
	if (pendingState != INACTIVE && pendingStateTime < now) {
		NewState(pendingState);
		pendingState = INACTIVE;
	}
	// Pings are refreshed about once a second, not every frame; without a network system they read
	// 0.
	if (nextPingTime < now) {
		for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
			clientStates[i].ping = networkSystem ? networkSystem->ServerGetClientPing(i) : 0;
		}
		nextPingTime = now + 1000;
	}
	// The text is rebuilt every frame, and only the warmup and the countdown set one, so it
	// vanishes by itself when the match starts.
	statusText.Clear();

	switch (gameState) {
	case WARMUP:
		if (AllPlayersReady()) {
			NewState(COUNTDOWN);
			// The start of the match is queued with the same delay that NewState has just put into
			// countdownEndTime, so the clock the clients show and the server's change of state
			// agree.
			pendingState = GAMEON;
			pendingStateTime = now + g_countDown.GetInteger() * 1000;
		}
		statusText = "Warming up.. waiting for players to get ready";
		// Cleared during warmup so that the next countdown speaks its three numbers again.
		countdownVoiced[0] = countdownVoiced[1] = countdownVoiced[2] = false;
		break;
	case COUNTDOWN: {
		// Whole seconds left, rounded down: with 2500 ms to go s is 2, the voice says three and
		// the text reads "Match starts in 3". The flag for each number keeps it from being spoken
		// again in the other frames of that second.
		const int s = (pendingStateTime - now) / 1000;
		static const snd_evt_t voices[3] = {SND_ONE, SND_TWO, SND_THREE};
		if (s >= 0 && s <= 2 && !countdownVoiced[s]) {
			PlayGlobalSound(-1, voices[s]);
			countdownVoiced[s] = true;
		}
		statusText = va("Match starts in %i", s + 1);
		break;
	}
	case GAMEON: {
		kaPlayer *leader = FragLimitHit();
		if (leader) {
			// leaderTimeout is 0 while no win is pending, otherwise the time at which it becomes
			// final. The leader must still be at the limit when LEADER_DELAY has passed; until
			// then a tie can undo the win.
			if (!leaderTimeout) {
				gameLocal.DPrintf("enter FragLimit timeout, player %d is leader\n", leader->entityNumber);
				leaderTimeout = now + LEADER_DELAY;
			} else if (leaderTimeout < now) {
				NewState(GAMEREVIEW, leader);
				PrintMessageEvent(-1, MSG_FRAGLIMIT, leader->entityNumber);
			}
		} else if (leaderTimeout) {
			// the limit was reached and lost again within the delay
			SuddenRespawn();
			PrintMessageEvent(-1, MSG_HOLYSHIT);
			// Must be zero before sudden death begins: that state reads a non-zero value as a
			// running win timer, and CheckRespawns holds back respawns while it is set.
			leaderTimeout = 0;
			NewState(SUDDENDEATH);
		} else if (TimeLimitHit()) {
			// The time limit is tested only when no win on score is pending. A single leader wins
			// at once, without the delay; a tie goes on in sudden death.
			leader = FragLeader();
			if (leader) {
				NewState(GAMEREVIEW, leader);
				PrintMessageEvent(-1, MSG_TIMELIMIT);
			} else {
				NewState(SUDDENDEATH);
			}
		}
		break;
	}
	case SUDDENDEATH: {
		// Here any sole lead counts, whatever the limit, but it must last for LEADER_DELAY. If the
		// lead becomes a tie before that, the timer is dropped and sudden death continues.
		kaPlayer *leader = FragLeader();
		if (leader) {
			if (!leaderTimeout) {
				gameLocal.DPrintf("enter sudden death FragLeader timeout, player %d is leader\n",
					leader->entityNumber);
				leaderTimeout = now + LEADER_DELAY;
			} else if (leaderTimeout < now) {
				NewState(GAMEREVIEW, leader);
				PrintMessageEvent(-1, MSG_FRAGLIMIT, leader->entityNumber);
			}
		} else if (leaderTimeout) {
			SuddenRespawn();
			PrintMessageEvent(-1, MSG_HOLYSHIT);
			leaderTimeout = 0;
		}
		break;
	}
	case GAMEREVIEW:
		// Queued once only: without this test each frame would move the time forward and the
		// review would never end.
		if (pendingState == INACTIVE) {
			pendingState = NEXTGAME;
			pendingStateTime = now + g_gameReviewPause.GetInteger() * 1000;
		}
		break;
	case NEXTGAME:
		if (pendingState == INACTIVE) {
			// With a new map the state stays NEXTGAME and the restart is only put into the command
			// buffer, so the map is not replaced in the middle of this frame. MapRestart then
			// brings the state back to WARMUP.
			if (gameLocal.NextMap()) {
				cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "serverMapRestart\n");
				return;
			}
			gameLocal.DPrintf("%s -> %s\n", GameStateStrings[gameState], GameStateStrings[WARMUP]);
			gameState = WARMUP;
			// The next two players must be seated before the respawns below, because CheckRespawns
			// lets only the slot holders into a Tourney game.
			if (gameLocal.gameType == GAME_TOURNEY) {
				CycleTourneyPlayers();
			}
			for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
				kaPlayer *p = PlayerOf(i);
				if (p && !p->spectateRequested) {
					// The review made everyone a spectator. Passing the player lets him through
					// CheckRespawns although he has not asked to respawn.
					CheckRespawns(p);
				}
			}
		}
		break;
	default:
		break;
	}
}

void kaMultiplayerGame::SuddenRespawn() {
	// Only Last Man takes players out for good, so only there must those still in the match be
	// allowed back without a life left. CheckRespawns reads the lastManRevived mark set here.
	if (gameLocal.gameType != GAME_LASTMAN) {
		return;
	}
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		kaPlayer *p = PlayerOf(i);
		if (p && CanPlay(p) && !p->lastManOver) {
			p->lastManRevived = true;
		}
	}
}

// ---------------------------------------------------------------- state changes

void kaMultiplayerGame::NewState(gameState_t news, kaPlayer *player) {
	// gameState changes only at the end, so everything called from the cases below still sees the
	// old state.
	gameLocal.DPrintf("%s -> %s\n", GameStateStrings[gameState], GameStateStrings[news]);
	kaBitMsg outMsg;
	byte msgBuf[MAX_GAME_MESSAGE_SIZE];
	switch (news) {
	case COUNTDOWN:
		countdownEndTime = gameLocal.time + g_countDown.GetInteger() * 1000;
		InitMessage(outMsg, msgBuf, sizeof(msgBuf));
		outMsg.WriteByte(GAME_RELIABLE_MESSAGE_WARMUPTIME);
		// An absolute server time is sent, not a duration; each client works out the rest for
		// itself in GameTime.
		outMsg.WriteInt(countdownEndTime);
		SendToClients(-1, outMsg);
		break;
	case GAMEON: {
		gameLocal.LocalMapRestart();
		InitMessage(outMsg, msgBuf, sizeof(msgBuf));
		outMsg.WriteByte(GAME_RELIABLE_MESSAGE_RESTART);
		outMsg.WriteBits(0, 1);
		SendToClients(-1, outMsg);
		PlayGlobalSound(-1, SND_FIGHT);
		leaderTimeout = 0;
		matchStartTime = gameLocal.time;
		// readiness means nothing in the match: it may change again at once
		userInfoThrottle[1] = 0;
		const bool tourney = gameLocal.gameType == GAME_TOURNEY;
		// In Last Man the frags are the lives left: with si_fragLimit 5 each player starts at 5
		// and PlayerDeath counts down. The other types count up from 0.
		const int startFrags = gameLocal.gameType == GAME_LASTMAN ? gameLocal.serverInfo.GetInt("si_fragLimit") : 0;
		for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
			kaPlayer *p = PlayerOf(i);
			if (!p) {
				continue;
			}
			p->isLeader = false;
			// In Tourney only the two slot holders play. The others watch, and their waiting rank
			// grows by one with each match, which moves them ahead in FillTourneySlots.
			if (!tourney || tourneySlots[0] == i || tourneySlots[1] == i) {
				clientStates[i].frags = clientStates[i].teamFrags = startFrags;
				if (!p->spectateRequested) {
					p->ServerSpectate(false);
				}
				if (tourney) {
					p->tourneyWaitRank = 0;
				}
			} else {
				p->ServerSpectate(true);
				p->tourneyWaitRank++;
			}
			// Marks who was there at the start: CheckRespawns gives lives in Last Man only to
			// these, so a player who joins later cannot enter a running match.
			p->lastManJoined = !p->spectateRequested && clientStates[i].inGame;
		}
		cvarSystem->SetCVarString("ui_ready", "Not Ready");
		// Kept for the match because clients who connect later get it in their start state.
		matchFragLimit = gameLocal.serverInfo.GetInt("si_fragLimit");
		break;
	}
	case SUDDENDEATH:
		PrintMessageEvent(-1, MSG_SUDDENDEATH);
		PlayGlobalSound(-1, SND_SUDDENDEATH);
		break;
	case GAMEREVIEW:
		// Drops a queued change. If a countdown is aborted, GAMEON is still queued and would start
		// the match out of the review; Run also queues NEXTGAME only when nothing else is pending.
		pendingState = INACTIVE;
		for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
			if (kaPlayer *p = PlayerOf(i)) {
				p->readyForced = false;
				p->ServerSpectate(true);
			}
		}
		// The winner is null when CheckAbortGame ended the match, and then nobody gets a win.
		UpdateWinsLosses(player);
		break;
	default:
		break;
	}
	gameState = news;
}

bool kaMultiplayerGame::WantRespawn(const kaPlayer *p) const {
	return p->respawnRequested && !p->spectateRequested && clientStates[p->entityNumber].inGame;
}

// This looks at what the player chose, not at p->spectating: someone who is made to watch for the
// moment still counts as taking part.
bool kaMultiplayerGame::CanPlay(const kaPlayer *p) const {
	return !p->spectateRequested && clientStates[p->entityNumber].inGame;
}

// With countSpectators every connected player is counted, but teamCounts holds only those who can
// play and are on team 0 or 1, so the two team counts may add up to less than the result.
// teamCounts may be null.
int kaMultiplayerGame::NumActualClients(bool countSpectators, int *teamCounts) const {
	if (teamCounts) {
		teamCounts[0] = teamCounts[1] = 0;
	}
	int count = 0;
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		const kaPlayer *p = PlayerOf(i);
		if (!p || (!countSpectators && !CanPlay(p))) {
			continue;
		}
		count++;
		if (teamCounts && CanPlay(p) && (p->team == 0 || p->team == 1)) {
			teamCounts[p->team]++;
		}
	}
	return count;
}

// Two players are enough, but in a team game they must not all be on one side: 3 against 0 is
// refused, 1 against 1 is not.
bool kaMultiplayerGame::EnoughClientsToPlay() const {
	int team[2];
	const int clients = NumActualClients(false, team);
	if (IsGametypeTeamBased()) {
		return clients >= 2 && team[0] && team[1];
	}
	return clients >= 2;
}

bool kaMultiplayerGame::AllPlayersReady() const {
	int team[2];
	if (NumActualClients(false, team) <= 1) {
		return false;
	}
	if (IsGametypeTeamBased() && (!team[0] || !team[1])) {
		return false;
	}
	// Without a warmup, having enough players is all it takes and nobody's readiness is asked.
	if (!gameLocal.serverInfo.GetBool("si_warmup")) {
		return true;
	}
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		const kaPlayer *p = PlayerOf(i);
		if (!p || !CanPlay(p)) {
			continue;
		}
		// Those waiting in the Tourney line do not play next, so they must not hold up the two who
		// do.
		if (gameLocal.gameType == GAME_TOURNEY && i != tourneySlots[0] && i != tourneySlots[1]) {
			continue;
		}
		if (!p->readyToPlay && !p->readyForced) {
			return false;
		}
	}
	return true;
}

void kaMultiplayerGame::ForceReady() {
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		kaPlayer *p = PlayerOf(i);
		// Skipping those already forced keeps the announcement from being repeated when the
		// command is given again. The mark lasts until the review clears it.
		if (p && !p->readyToPlay && !p->readyForced) {
			PrintMessageEvent(-1, MSG_FORCEREADY, i);
			p->readyForced = true;
		}
	}
}

void kaMultiplayerGame::MapRestart() {
	// Also drops a queued change, which would otherwise hit the restarted map.
	if (gameState != WARMUP) {
		gameLocal.DPrintf("%s -> %s\n", GameStateStrings[gameState], GameStateStrings[WARMUP]);
		gameState = WARMUP;
		pendingStateTime = 0;
		pendingState = INACTIVE;
	}
	// Teams are balanced only when the game type has just become team deathmatch, not at every
	// restart. previousGameType must therefore be updated after this test.
	if (g_balanceTDM.GetBool() && previousGameType != GAME_TDM && gameLocal.gameType == GAME_TDM) {
		for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
			kaPlayer *p = PlayerOf(i);
			if (p && p->BalanceTDM()) {
				cmdSystem->BufferCommandText(CMD_EXEC_NOW, va("updateUI %d\n", i));
			}
		}
	}
	previousGameType = gameLocal.gameType;
}

// ---------------------------------------------------------------- the clients

void kaMultiplayerGame::ServerClientConnect(int clientNum) {
	// The slot may hold the scores of an earlier client. It also clears inGame, so the newcomer
	// does not count as playing until EnterGame. clientNum must be a valid client number.
	memset(&clientStates[clientNum], 0, sizeof(clientStates[clientNum]));
}

void kaMultiplayerGame::SpawnPlayer(int clientNum) {
	// inGame belongs to the connection, not to the spawn, so it is carried over the clearing of
	// the scores.
	const bool inGame = clientStates[clientNum].inGame;
	memset(&clientStates[clientNum], 0, sizeof(clientStates[clientNum]));
	clientStates[clientNum].inGame = inGame;
	if (gameLocal.isClient) {
		return;
	}
	kaPlayer *p = PlayerOf(clientNum);
	if (!p) {
		return;
	}
	p->spawnTime = gameLocal.time;
	if (gameLocal.gameType == GAME_TDM) {
		// An old team of -1 means a first join: SwitchToTeam then takes over the team's score and
		// does not kill the player.
		SwitchToTeam(clientNum, -1, p->team);
	}
	// Joining during a Tourney match gives rank 1, the same as someone who has sat out one match
	// start since last playing. FillTourneySlots settles such a tie by the earlier spawn time.
	p->tourneyWaitRank = gameLocal.gameType == GAME_TOURNEY && gameState == GAMEON ? 1 : 0;
}

void kaMultiplayerGame::EnterGame(int clientNum) {
	// Only the first call for a connection announces the player; later ones change nothing.
	if (clientStates[clientNum].inGame) {
		return;
	}
	clientStates[clientNum].inGame = true;
	if (gameLocal.isMultiplayer) {
		gameLocal.ServerSendChatMessage(-1, Lang("#str_02047"),
			kaStr::Format(Lang("#str_07177"), NameOf(clientNum)).c_str());
	}
}

void kaMultiplayerGame::DisconnectClient(int clientNum) {
	// Otherwise the next client to get this number could be seated as last winner by
	// CycleTourneyPlayers.
	if (lastWinnerClient == clientNum) {
		lastWinnerClient = -1;
	}
	UpdatePlayerRanks();
	CheckAbortGame();
}

void kaMultiplayerGame::WantKilled(int clientNum) {
	if (kaPlayer *p = PlayerOf(clientNum)) {
		p->Kill(false, false);
	}
}

void kaMultiplayerGame::DropWeapon(int clientNum) {
	if (kaPlayer *p = PlayerOf(clientNum)) {
		p->DropWeapon(false);
	}
}

// ---------------------------------------------------------------- scoring

void kaMultiplayerGame::TeamScore(int clientNum, int team, int delta) {
	// The scorer's own frags change once, but the team score is stored in every member's state, so
	// all of them must change together. From 7, a delta of 1 puts each member at 8.
	clientStates[clientNum].frags += delta;
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		const kaPlayer *p = PlayerOf(i);
		if (p && p->team == team) {
			clientStates[i].teamFrags += delta;
		}
	}
}

void kaMultiplayerGame::PlayerDeath(kaPlayer *dead, kaPlayer *killer, bool telefrag) {
	const int deadNum = dead->entityNumber;
	// A death without a killer costs the dead player one point, or one life in Last Man. The team
	// score is not touched.
	if (!killer) {
		PrintMessageEvent(-1, MSG_DIED, deadNum);
		clientStates[deadNum].frags--;
		return;
	}
	const int killerNum = killer->entityNumber;
	const bool suicide = killer == dead;
	const bool teamKill = gameLocal.gameType == GAME_TDM && !suicide && killer->team == dead->team;
	switch (gameLocal.gameType) {
	case GAME_LASTMAN:
		// In Last Man every death costs the victim a life and the killer gains nothing.
		clientStates[deadNum].frags--;
		break;
	case GAME_TDM:
		// Suicide and killing a team mate both take a point from the player and from the team; in
		// team deathmatch any other kill adds one.
		TeamScore(killerNum, killer->team, suicide || teamKill ? -1 : 1);
		break;
	default:
		clientStates[killerNum].frags += suicide ? -1 : 1;
		break;
	}
	if (suicide) {
		PrintMessageEvent(-1, MSG_SUICIDE, deadNum);
	} else if (telefrag) {
		PrintMessageEvent(-1, MSG_TELEFRAGGED, deadNum, killerNum);
	} else if (teamKill) {
		PrintMessageEvent(-1, MSG_KILLEDTEAM, deadNum, killerNum);
	} else {
		PrintMessageEvent(-1, MSG_KILLED, deadNum, killerNum);
	}
}

// Finds the best score first, then who holds it. It also rewrites isLeader for every player, tied
// ones included, and CheckRespawns relies on those marks in sudden death. The result is null on a
// tie.
kaPlayer *kaMultiplayerGame::FragLeader() {
	const bool teams = gameLocal.gameType == GAME_TDM;
	const bool tourney = gameLocal.gameType == GAME_TOURNEY;
	const auto eligible = [&](int i, const kaPlayer *p) {
		return CanPlay(p) && (!tourney || i == tourneySlots[0] || i == tourneySlots[1]) && !p->lastManOver;
	};
	const auto value = [&](int i) { return teams ? clientStates[i].teamFrags : clientStates[i].frags; };
	int max = -9999;
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		const kaPlayer *p = PlayerOf(i);
		if (p && eligible(i, p)) {
			max = std::max(max, value(i));
		}
	}
	kaPlayer *leader = nullptr;
	int leaders = 0;
	bool teamLead[2] = {false, false};
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		kaPlayer *p = PlayerOf(i);
		if (!p) {
			continue;
		}
		p->isLeader = false;
		// A spectating player still counts for the best score but cannot be the leader. If one who
		// is watching has 10 and the best active player 8, there is no leader until the first is
		// back.
		if (!eligible(i, p) || p->spectating || value(i) < max) {
			continue;
		}
		p->isLeader = true;
		leader = p;
		leaders++;
		if (teams && (p->team == 0 || p->team == 1)) {
			teamLead[p->team] = true;
		}
	}
	// Members of one team always share the best score, so the number of leaders says nothing here:
	// only leaders on both teams are a tie. Otherwise the last one found stands for the team.
	if (teams) {
		return teamLead[0] && teamLead[1] ? nullptr : leader;
	}
	return leaders == 1 ? leader : nullptr;
}

kaPlayer *kaMultiplayerGame::FragLimitHit() {
	const int limit = FragLimit();
	kaPlayer *leader = FragLeader();
	if (!leader) {
		return nullptr;
	}
	switch (gameLocal.gameType) {
	case GAME_TDM:
		return clientStates[leader->entityNumber].teamFrags >= limit ? leader : nullptr;
	case GAME_LASTMAN:
		// In Last Man the limit is reached when nobody else has a life left. With lives 2 and 0
		// the first player wins; with 2 and 1 the match goes on.
		for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
			const kaPlayer *p = PlayerOf(i);
			if (p && p != leader && CanPlay(p) && clientStates[i].frags > 0) {
				return nullptr;
			}
		}
		return leader;
	default:
		return clientStates[leader->entityNumber].frags >= limit ? leader : nullptr;
	}
}

bool kaMultiplayerGame::TimeLimitHit() const {
	const int limit = gameLocal.serverInfo.GetInt("si_timeLimit");
	// The limit is in minutes, and 0 means none. A limit of 10 is reached 600000 ms after
	// matchStartTime.
	return limit && gameLocal.time >= matchStartTime + limit * 60000;
}

void kaMultiplayerGame::UpdatePlayerRanks() {
	kaPlayer *players[MAX_CLIENTS];
	int count = 0;
	const bool teams = gameLocal.gameType == GAME_TDM;
	// whether a beats b, which is already listed
	const auto beats = [&](const kaPlayer *a, const kaPlayer *b) {
		const mpClientState &sa = clientStates[a->entityNumber], &sb = clientStates[b->entityNumber];
		if (!teams) {
			return sa.frags > sb.frags;
		}
		if (a->team != b->team) {
			// Teams with equal scores are ordered by team number. Without this, members of two
			// tied teams would be mixed in the list instead of standing together.
			return sa.teamFrags > sb.teamFrags || (sa.teamFrags == sb.teamFrags && a->team < b->team);
		}
		return sa.frags > sb.frags;
	};
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		kaPlayer *p = PlayerOf(i);
		if (!p || !CanPlay(p)) {
			continue;
		}
		if (gameLocal.gameType == GAME_TOURNEY && i != tourneySlots[0] && i != tourneySlots[1]) {
			continue;
		}
		// Players who are out of a Last Man match are not ranked.
		if (gameLocal.gameType == GAME_LASTMAN && clientStates[i].frags == LASTMAN_NOLIVES) {
			continue;
		}
		int at = 0;
		// An insertion sort: the player moves down past everyone he does not beat. Equal scores
		// keep client order, so frags of 5, 9 and 5 for clients 0, 1 and 2 rank as 1, 0, 2.
		while (at < count && !beats(p, players[at])) {
			at++;
		}
		for (int j = count; j > at; j--) {
			players[j] = players[j - 1];
		}
		players[at] = p;
		count++;
	}
	// Only the first count entries are written; those behind them are left over from earlier
	// rankings, so readers must stop at rankedCount.
	memcpy(rankedList, players, sizeof(players[0]) * size_t(count));
	rankedCount = count;
}

void kaMultiplayerGame::UpdateWinsLosses(kaPlayer *winner) {
	if (!winner) {
		lastWinnerClient = -1;
		return;
	}
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		kaPlayer *p = PlayerOf(i);
		if (!p) {
			continue;
		}
		int result = 0;  // 1 won, -1 lost, 0 not counted
		switch (gameLocal.gameType) {
		case GAME_TOURNEY:
			if (p == winner) {
				result = 1;
			} else if (i == tourneySlots[0] || i == tourneySlots[1]) {
				result = -1;
			}
			break;
		case GAME_TDM:
			result = p == winner || p->team == winner->team ? 1 : -1;
			break;
		default:
			if (p == winner) {
				result = 1;
			} else if (!p->spectateRequested) {
				result = -1;
			}
			break;
		}
		// Only wins are counted and sent in snapshots; a loss is just a sound for that client.
		if (result > 0) {
			clientStates[i].wins++;
			PlayGlobalSound(i, SND_YOUWIN);
		} else if (result < 0) {
			PlayGlobalSound(i, SND_YOULOSE);
		}
	}
	// CycleTourneyPlayers gives this client the first slot of the next match.
	lastWinnerClient = winner->entityNumber;
}

// ---------------------------------------------------------------- respawns and aborts

void kaMultiplayerGame::CheckRespawns(kaPlayer *spectator) {
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		kaPlayer *p = PlayerOf(i);
		if (!p) {
			continue;
		}
		// The player passed in, if any, is let through without a request. For the others this is
		// where a wish to spectate takes effect, once, since p->spectating is tested too.
		if (!WantRespawn(p) && p != spectator) {
			if (p->spectateRequested && !p->spectating) {
				// spectating by choice costs the score
				clientStates[i].frags = 0;
				p->ServerSpectate(true);
				UpdateTourneyLine();
				CheckAbortGame();
			}
			continue;
		}
		if (gameState == SUDDENDEATH && gameLocal.gameType != GAME_LASTMAN) {
			// While a win is being timed nobody comes back, in this and the other types but Last
			// Man.
			if (leaderTimeout) {
				continue;
			}
			// Sudden death is played by the tied leaders alone, as FragLeader marked them, or by
			// everyone in a team game.
			if (gameLocal.gameType == GAME_TDM || p->isLeader) {
				p->ServerSpectate(false);
			} else {
				p->ServerSpectate(true);
				// In Tourney a slot holder who is made to watch ends the match, so this has to be
				// checked right away.
				CheckAbortGame();
			}
			continue;
		}
		const bool playing = gameState == WARMUP || gameState == COUNTDOWN || gameState == GAMEON;
		switch (gameLocal.gameType) {
		case GAME_DM:
		case GAME_TDM:
			if (playing) {
				p->ServerSpectate(false);
			}
			break;
		case GAME_TOURNEY:
			if (i == tourneySlots[0] || i == tourneySlots[1]) {
				if (playing) {
					p->ServerSpectate(false);
				}
			} else if (gameState == WARMUP) {
				// An empty slot is filled only during warmup; the player is let in if the choice
				// fell on him, otherwise he goes on waiting.
				FillTourneySlots();
				if (i == tourneySlots[0] || i == tourneySlots[1]) {
					p->ServerSpectate(false);
				}
			}
			break;
		case GAME_LASTMAN:
			if (gameState == WARMUP || gameState == COUNTDOWN) {
				p->ServerSpectate(false);
			} else if (gameState == GAMEON && clientStates[i].frags > 0 && p->lastManJoined) {
				p->ServerSpectate(false);
			} else if (gameState == GAMEON || gameState == SUDDENDEATH) {
				// A revived player comes back even with no lives left, see SuddenRespawn.
				if (p->lastManRevived && p->lastManJoined) {
					p->ServerSpectate(false);
				} else if (!leaderTimeout && !p->lastManOver) {
					gameLocal.DPrintf("client %d has lost all last man lives\n", i);
					p->lastManOver = true;
					// A special value instead of 0, by which UpdatePlayerRanks knows that the
					// player is out.
					clientStates[i].frags = LASTMAN_NOLIVES;
					p->ServerSpectate(true);
					// when the last two lose their last lives together, the
					// later one comes back so that the match has a winner
					bool anyLeft = false;
					// The player himself is already marked as out above, so this finds only others
					// who are still in the match.
					for (int j = 0; j < gameLocal.numClients && j < MAX_CLIENTS; j++) {
						const kaPlayer *other = PlayerOf(j);
						if (other && CanPlay(other) && !other->lastManOver) {
							anyLeft = true;
							break;
						}
					}
					if (!anyLeft) {
						p->ServerSpectate(false);
					}
				}
			}
			break;
		default:
			break;
		}
	}
}

void kaMultiplayerGame::CheckAbortGame() {
	// During warmup there is no match to abort: a slot whose player has left or is watching is
	// just emptied, and CheckRespawns can fill it again.
	if (gameLocal.gameType == GAME_TOURNEY && gameState == WARMUP) {
		for (int &slot : tourneySlots) {
			const kaPlayer *p = PlayerOf(slot);
			if (slot != -1 && (!p || p->spectating)) {
				slot = -1;
			}
		}
		return;
	}
	if (gameState != COUNTDOWN && gameState != GAMEON && gameState != SUDDENDEATH) {
		return;
	}
	bool enough;
	if (gameLocal.gameType == GAME_TOURNEY) {
		enough = true;
		for (const int slot : tourneySlots) {
			const kaPlayer *p = slot == -1 ? nullptr : PlayerOf(slot);
			if (!p || p->spectating) {
				enough = false;
			}
		}
	} else {
		enough = EnoughClientsToPlay();
	}
	if (!enough) {
		// Without a player argument there is no winner, so no wins are counted and the last winner
		// is forgotten.
		NewState(GAMEREVIEW);
	}
}

void kaMultiplayerGame::SwitchToTeam(int clientNum, int oldteam, int newteam) {
	if (newteam >= 0 && clientStates[clientNum].inGame) {
		PrintMessageEvent(-1, MSG_JOINTEAM, clientNum, newteam);
	}
	// The team score is copied from the first other member, as all of them hold the same one; the
	// first player of a team starts it at 0. The player himself is skipped because he may already
	// carry the new team number with the 0 just set.
	clientStates[clientNum].teamFrags = 0;
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		const kaPlayer *p = PlayerOf(i);
		if (i != clientNum && p && p->team == newteam) {
			clientStates[clientNum].teamFrags = clientStates[i].teamFrags;
			break;
		}
	}
	kaPlayer *p = PlayerOf(clientNum);
	// Changing sides during a match kills the player, and it may leave one team empty, hence the
	// check afterwards. A first join, with old team -1, does neither.
	if (oldteam != -1 && gameState == GAMEON && p) {
		// A teleport under way is called off first, and the clients are told, before the player is
		// killed.
		if (p->teleportEntity.GetEntity()) {
			p->ServerSendEvent(kaPlayer::EVENT_ABORT_TELEPORTER, nullptr, false, -1);
			p->privateCamera = nullptr;
		}
		p->Kill(true, true);
		CheckAbortGame();
	}
}

// ---------------------------------------------------------------- the Tourney line

void kaMultiplayerGame::FillTourneySlots() {
	// The slots are filled one after the other, and the test against both slots keeps the player
	// just seated from being chosen twice. If nobody is waiting, a slot stays -1.
	for (int &slot : tourneySlots) {
		if (slot != -1) {
			continue;
		}
		const kaPlayer *best = nullptr;
		for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
			const kaPlayer *p = PlayerOf(i);
			if (!p || i == tourneySlots[0] || i == tourneySlots[1] || p->spectateRequested) {
				continue;
			}
			// the longest waiter, then the earliest spawn, then the higher client number
			if (!best || p->tourneyWaitRank > best->tourneyWaitRank ||
				(p->tourneyWaitRank == best->tourneyWaitRank && p->spawnTime <= best->spawnTime)) {
				best = p;
			}
		}
		if (best) {
			slot = best->entityNumber;
		}
	}
}

void kaMultiplayerGame::UpdateTourneyLine() {
	if (gameLocal.gameType != GAME_TOURNEY) {
		return;
	}
	// Each pass finds the highest rank below that of the pass before and tells that client his
	// place. Ranks of 4, 2 and 0 get positions 1, 2 and 3; bestRank starts at -1 so that rank 0 is
	// still found.
	int previousRank = 0x7FFFFFFF;
	for (int position = 1; position <= gameLocal.numClients; position++) {
		int best = -1;
		int bestRank = -1;
		for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
			const kaPlayer *p = PlayerOf(i);
			if (!p || i == tourneySlots[0] || i == tourneySlots[1] || p->spectateRequested) {
				continue;
			}
			if (p->tourneyWaitRank < previousRank && p->tourneyWaitRank > bestRank) {
				best = i;
				bestRank = p->tourneyWaitRank;
			}
		}
		if (best == -1) {
			break;
		}
		kaBitMsg outMsg;
		byte msgBuf[64];
		InitMessage(outMsg, msgBuf, sizeof(msgBuf));
		outMsg.WriteByte(GAME_RELIABLE_MESSAGE_TOURNEYLINE);
		outMsg.WriteByte(position);
		SendToClients(best, outMsg);
		previousRank = bestRank;
	}
}

void kaMultiplayerGame::CycleTourneyPlayers() {
	tourneySlots[0] = tourneySlots[1] = -1;
	// The last winner keeps his place and only his opponent comes from the line. With no last
	// winner both slots are filled from it.
	if (PlayerOf(lastWinnerClient)) {
		tourneySlots[0] = lastWinnerClient;
	}
	FillTourneySlots();
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		if (kaPlayer *p = PlayerOf(i)) {
			p->ServerSpectate(i != tourneySlots[0] && i != tourneySlots[1]);
		}
	}
	// Sent last, because the positions leave out the players who have just been seated.
	UpdateTourneyLine();
}

void kaMultiplayerGame::DumpTourneyLine() const {
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		if (const kaPlayer *p = PlayerOf(i)) {
			gameLocal.Printf("client %d: rank %d\n", i, p->tourneyWaitRank);
		}
	}
}

void kaMultiplayerGame::PlayerStats(int clientNum, char *buffer, int size) const {
	if (size <= 0) {
		return;
	}
	// The buffer is terminated first, so a number without a player gives an empty string. Longer
	// text is cut to size.
	buffer[0] = '\0';
	const kaPlayer *p = PlayerOf(clientNum);
	if (p) {
		snprintf(buffer, size_t(size), "team=%d score=%d tks=%d", p->team, clientStates[clientNum].frags,
			clientStates[clientNum].teamFrags);
	}
}

// ---------------------------------------------------------------- the clock and the map's game type

const char *kaMultiplayerGame::GameTime() const {
	// One buffer for all calls: the text is valid only until the next call, so it must be used or
	// copied before that.
	static char buff[16];
	if (gameState == COUNTDOWN) {
		const int ms = countdownEndTime - gameLocal.realClientTime;
		if (ms <= 0) {
			snprintf(buff, sizeof(buff), "WMP --");
		} else {
			// Rounded up to the running second: 2500 ms left shows "WMP 3", in step with the text
			// and the voice on the server.
			snprintf(buff, sizeof(buff), "WMP %i", ms / 1000 + 1);
		}
		return buff;
	}
	const int limit = gameLocal.serverInfo.GetInt("si_timeLimit");
	// Counts down with a time limit and up without one. With a limit of 10 minutes and 65 seconds
	// played, 535000 ms are left, shown as 8:55.
	int ms = limit ? limit * 60000 - (gameLocal.time - matchStartTime) : gameLocal.time - matchStartTime;
	// Past the limit, as in sudden death, the clock stays at 0:00 and does not go negative.
	ms = std::max(ms, 0);
	const int s = ms / 1000;
	const int m = s / 60;
	const int secs = s % 60;
	// The seconds are printed digit by digit to keep the leading zero: 5 seconds become "05".
	snprintf(buff, sizeof(buff), "%i:%i%i", m, secs / 10, secs % 10);
	return buff;
}

const char *kaMultiplayerGame::GetBestGametype(const char *map, const char *gametype) {
	const int num = declManager->GetNumDecls(DECL_MAPDEF);
	for (int i = 0; i < num; i++) {
		const kaDeclEntityDef *def = static_cast<const kaDeclEntityDef *>(declManager->DeclByIndex(DECL_MAPDEF, i));
		// Icmp returns 0 for equal names, whatever their case, so a non-zero result skips the map.
		if (!def || kaStr::Icmp(def->GetName(), map)) {
			continue;
		}
		if (def->dict.GetInt(gametype)) {
			return gametype;
		}
		// The map does not support the wanted type, so the first supported one in the list is
		// taken. Entry 0 is passed over and a null ends the list.
		for (int j = 1; si_gameTypeArgs[j]; j++) {
			if (def->dict.GetInt(si_gameTypeArgs[j])) {
				return si_gameTypeArgs[j];
			}
		}
		return "deathmatch";
	}
	// A map without a definition is not judged: the wanted type comes back unchanged. The result
	// may thus be the caller's own pointer and lives no longer than that string.
	return gametype;
}

// ---------------------------------------------------------------- feedback

void kaMultiplayerGame::PlayGlobalSound(int toClient, snd_evt_t event, const char *shader) {
	// SND_COUNT is allowed only together with a shader name and means a sound outside the table;
	// alone it would index past the table's end.
	if (event < 0 || event > SND_COUNT || (event == SND_COUNT && !shader)) {
		return;
	}
	const kaDecl *decl = nullptr;
	if (shader) {
		decl = declManager->FindType(DECL_SOUND, shader, true);
		if (!decl) {
			return;
		}
	}
	if ((toClient == -1 || toClient == gameLocal.localClientNum) && gameSoundWorld) {
		gameSoundWorld->PlayShaderDirectly(shader ? shader : GlobalSoundStrings[event], -1);
	}
	if (gameLocal.isClient || !gameLocal.isMultiplayer) {
		return;
	}
	kaBitMsg outMsg;
	byte msgBuf[64];
	InitMessage(outMsg, msgBuf, sizeof(msgBuf));
	if (decl) {
		outMsg.WriteByte(GAME_RELIABLE_MESSAGE_SOUND_INDEX);
		// The server's declaration index may mean another sound on the client, so it is translated
		// before it is sent.
		outMsg.WriteInt(gameNetwork->ServerRemapDecl(toClient, DECL_SOUND, decl->Index()));
	} else {
		outMsg.WriteByte(GAME_RELIABLE_MESSAGE_SOUND_EVENT);
		outMsg.WriteByte(event);
	}
	// The local client has already heard the sound above; a broadcast still has to go out for the
	// others.
	if (toClient != gameLocal.localClientNum || toClient == -1) {
		SendToClients(toClient, outMsg);
	}
}

void kaMultiplayerGame::PrintMessageEvent(int toClient, int event, int parm1, int parm2) {
	const int gameType = gameLocal.gameType;
	switch (event) {
	case MSG_SUICIDE:
		AddChatLine(Lang("#str_04293"), NameOf(parm1));
		break;
	case MSG_KILLED:
		AddChatLine(Lang("#str_04292"), NameOf(parm1), NameOf(parm2));
		break;
	case MSG_KILLEDTEAM:
		AddChatLine(Lang("#str_04291"), NameOf(parm1), NameOf(parm2));
		break;
	case MSG_DIED:
		AddChatLine(Lang("#str_04289"), NameOf(parm1));
		break;
	case MSG_VOTE:
		// The translated text is passed as an argument, not as the format, because these messages
		// have no parameters and a percent sign in the text would be taken for one.
		AddChatLine("%s", Lang("#str_04288"));
		break;
	case MSG_SUDDENDEATH:
		AddChatLine("%s", Lang("#str_04287"));
		break;
	case MSG_FORCEREADY:
		AddChatLine(Lang("#str_04286"), NameOf(parm1));
		if (kaPlayer *p = PlayerOf(parm1)) {
			p->readyForced = true;
		}
		break;
	case MSG_JOINEDSPEC:
		AddChatLine(Lang("#str_04285"), NameOf(parm1));
		break;
	case MSG_TIMELIMIT:
		AddChatLine("%s", Lang("#str_04284"));
		break;
	case MSG_FRAGLIMIT:
		if (gameType == GAME_TDM) {
			// userInfo is indexed directly here, so the range that NameOf checks for the other
			// messages must be checked by hand.
			AddChatLine(Lang("#str_04282"),
				parm1 >= 0 && parm1 < MAX_CLIENTS ? gameLocal.userInfo[parm1].GetString("ui_team") : "");
		} else if (gameType == GAME_LASTMAN) {
			AddChatLine(Lang("#str_04283"), NameOf(parm1));
		} else {
			AddChatLine(Lang("#str_04281"), NameOf(parm1));
		}
		break;
	case MSG_TELEFRAGGED:
		AddChatLine(Lang("#str_04290"), NameOf(parm1), NameOf(parm2));
		break;
	case MSG_JOINTEAM:
		AddChatLine(Lang("#str_04280"), NameOf(parm1), Lang(parm2 ? "#str_02500" : "#str_02499"));
		break;
	case MSG_HOLYSHIT:
		AddChatLine("%s", Lang("#str_06732"));
		break;
	default:
		gameLocal.DPrintf("PrintMessageEvent: unknown message type %d\n", event);
		return;
	}
	// A client only shows the line. The server sends the event's number and parameters, not the
	// text, so each client can build the line in its own language.
	if (gameLocal.isClient || !gameLocal.isMultiplayer) {
		return;
	}
	kaBitMsg outMsg;
	byte msgBuf[64];
	InitMessage(outMsg, msgBuf, sizeof(msgBuf));
	outMsg.WriteByte(GAME_RELIABLE_MESSAGE_DB);
	// an unused parameter (-1) goes as 255, which names no client
	outMsg.WriteByte(event);
	outMsg.WriteByte(int(unsigned(parm1) & 0xFFu));
	outMsg.WriteByte(int(unsigned(parm2) & 0xFFu));
	SendToClients(toClient, outMsg);
}

// ---------------------------------------------------------------- the network state

void kaMultiplayerGame::WriteToSnapshot(kaBitMsgDelta &msg) const {
	msg.WriteByte(gameState);
	msg.WriteShort(tourneySlots[0]);
	msg.WriteShort(tourneySlots[1]);
	// All client slots are written, used or not, so the reader needs no count. ReadFromSnapshot
	// must take the fields in exactly this order and width.
	for (const mpClientState &state : clientStates) {
		// Nine signed bits hold -256 to 255, so the clamp always fits: 130 frags arrive as 100.
		// Only the copy sent is limited; the server goes on with the real score.
		msg.WriteBits(std::min(100, std::max(-100, state.frags)), ASYNC_PLAYER_FRAG_BITS);
		msg.WriteBits(std::min(100, std::max(-100, state.teamFrags)), ASYNC_PLAYER_FRAG_BITS);
		msg.WriteBits(std::min(100, std::max(0, state.wins)), ASYNC_PLAYER_WINS_BITS);
		msg.WriteBits(std::min(999, std::max(0, state.ping)), ASYNC_PLAYER_PING_BITS);
		msg.WriteBits(state.inGame, 1);
	}
}

void kaMultiplayerGame::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	const int newState = msg.ReadByte();
	tourneySlots[0] = msg.ReadShort();
	tourneySlots[1] = msg.ReadShort();
	for (mpClientState &state : clientStates) {
		state.frags = msg.ReadBits(ASYNC_PLAYER_FRAG_BITS);
		state.teamFrags = msg.ReadBits(ASYNC_PLAYER_FRAG_BITS);
		state.wins = msg.ReadBits(ASYNC_PLAYER_WINS_BITS);
		state.ping = msg.ReadBits(ASYNC_PLAYER_PING_BITS);
		state.inGame = msg.ReadBits(1) != 0;
	}
	// The range is checked before the cast because the state also indexes GameStateStrings. An
	// unknown value leaves the state as it is, though the scores read above are kept.
	if (newState != gameState && newState >= INACTIVE && newState < STATE_COUNT) {
		gameLocal.DPrintf("%s -> %s\n", GameStateStrings[gameState], GameStateStrings[newState]);
		gameState = gameState_t(newState);
		// A client gets its state from here and not from NewState, so it repeats the part of the
		// match start that concerns it.
		if (gameState == GAMEON) {
			matchStartTime = gameLocal.time;
			cvarSystem->SetCVarString("ui_ready", "Not Ready");
			matchFragLimit = gameLocal.serverInfo.GetInt("si_fragLimit");
		}
	}
}

void kaMultiplayerGame::ServerWriteInitialReliableMessages(int clientNum) {
	kaBitMsg outMsg;
	byte msgBuf[MAX_GAME_MESSAGE_SIZE];
	InitMessage(outMsg, msgBuf, sizeof(msgBuf));
	outMsg.WriteByte(GAME_RELIABLE_MESSAGE_STARTSTATE);
	outMsg.WriteByte(gameState);
	outMsg.WriteInt(matchStartTime);
	outMsg.WriteShort(matchFragLimit);
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		const kaPlayer *p = PlayerOf(i);
		if (i == clientNum || !p) {
			continue;
		}
		outMsg.WriteShort(i);
		outMsg.WriteShort(p->inventory.powerupBits);
		outMsg.WriteBits(p->spectating, 1);
	}
	// Ends the list: client numbers stop at MAX_CLIENTS - 1, so this value cannot be one.
	// ClientReadStartState stops at it.
	outMsg.WriteShort(MAX_CLIENTS);
	SendToClients(clientNum, outMsg);

	InitMessage(outMsg, msgBuf, sizeof(msgBuf));
	outMsg.WriteByte(GAME_RELIABLE_MESSAGE_SERVERINFO);
	outMsg.WriteDeltaDict(gameLocal.serverInfo, nullptr);
	SendToClients(clientNum, outMsg);

	// The end of the countdown was sent to all when it began; a client who connects in the middle
	// of it needs it now.
	if (gameState == COUNTDOWN) {
		InitMessage(outMsg, msgBuf, sizeof(msgBuf));
		outMsg.WriteByte(GAME_RELIABLE_MESSAGE_WARMUPTIME);
		outMsg.WriteInt(countdownEndTime);
		SendToClients(clientNum, outMsg);
	}
}

void kaMultiplayerGame::ClientReadStartState(const kaBitMsg &msg) {
	const int state = msg.ReadByte();
	// A state out of range is ignored, but reading goes on so that the following fields are still
	// taken from their right places.
	if (state >= INACTIVE && state < STATE_COUNT) {
		gameState = gameState_t(state);
	}
	matchStartTime = msg.ReadInt();
	matchFragLimit = msg.ReadShort();
	// bounded by the entries a message can hold: a corrupt one cannot loop on
	for (int entries = 0; entries <= MAX_CLIENTS && msg.RemainingReadBits() > 0; entries++) {
		const int client = msg.ReadShort();
		if (client == MAX_CLIENTS) {
			break;
		}
		// Both fields are read before the player is looked up: skipping an unknown client without
		// reading them would put every later entry out of step.
		const int powerups = msg.ReadShort();
		const bool spectate = msg.ReadBits(1) != 0;
		// the server only names players this client has from its snapshots
		kaPlayer *p = PlayerOf(client);
		if (!p) {
			gameLocal.Warning("start state names client %d, which has no player here", client);
			continue;
		}
		for (int i = 0; i < 8; i++) {
			// Each bit stands for the power-up of that number, so a value of 5 gives power-ups 0
			// and 2.
			if (powerups & (1 << i)) {
				p->GivePowerUp(i, 0);
			}
		}
		p->Spectate(spectate);
	}
}

void kaMultiplayerGame::ClientReadWarmupTime(const kaBitMsg &msg) {
	// The server's time for the end of the countdown, which GameTime compares with realClientTime.
	countdownEndTime = msg.ReadInt();
}

// ---------------------------------------------------------------- console commands

void kaMultiplayerGame::ForceReady_f(const kaCmdArgs &) {
	if (!gameLocal.isMultiplayer || gameLocal.isClient) {
		common->Printf("forceReady: multiplayer server only\n");
		return;
	}
	gameLocal.mpGame.ForceReady();
}

void kaMultiplayerGame::DropWeapon_f(const kaCmdArgs &) {
	if (!gameLocal.isMultiplayer) {
		common->Printf("clientDropWeapon: only valid in multiplayer\n");
		return;
	}
	kaBitMsg outMsg;
	byte msgBuf[128];
	InitMessage(outMsg, msgBuf, sizeof(msgBuf));
	outMsg.WriteByte(GAME_RELIABLE_MESSAGE_DROPWEAPON);
	// The command only sends a request to the server, where the weapon is actually dropped.
	gameNetwork->ClientSendReliableMessage(outMsg);
}
