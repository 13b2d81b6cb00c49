// The rules of a multiplayer match. On the server they decide everything
// about it: the match's state and its timers, who plays and who spectates,
// respawns, scores and ranks, the Tourney line, wins and losses and the
// announcements that go with them. On a client they mirror that state from
// the game snapshots and the reliable messages, and play the feedback sounds
// and print the announcements the server sends.
//
// The facets live in their own files: MultiplayerGame.cpp (states, scoring,
// ranking, respawns, the network state), MultiplayerGame_vote.cpp (votes,
// chat and voice chat), MultiplayerGame_gui.cpp (the view, the HUD's match
// lines, the scoreboard and the chat display), MultiplayerGame_menu.cpp (the
// in-game menu and its commands, the chat entry, the user-info throttles and
// the precache).
#pragma once

#include "kalib/Str.h"
#include "kalib/math/Vector.h"
#include "vesk/Game_local.h"
#include "vesk/player/PlayerMatch.h"

class kaBitMsg;
class kaBitMsgDelta;
class kaCmdArgs;
class kaListGUI;
class kaPlayer;
class kaUserInterface;

class kaMultiplayerGame final : public kaPlayerMatch {
public:
	static const int MAX_CLIENTS = 32;
	// The frags of a Last Man player without lives left.
	static const int LASTMAN_NOLIVES = -20;
	// How long a frag-limit leader must keep the lead to win.
	static const int LEADER_DELAY = 2000;
	static const int NUM_CHAT_LINES = 5;

	enum gameState_t {
		INACTIVE = 0,
		WARMUP,
		COUNTDOWN,
		GAMEON,
		SUDDENDEATH,
		GAMEREVIEW,
		NEXTGAME,
		STATE_COUNT
	};
	enum snd_evt_t {
		SND_YOUWIN = 0,
		SND_YOULOSE,
		SND_FIGHT,
		SND_VOTE,
		SND_VOTE_PASSED,
		SND_VOTE_FAILED,
		SND_THREE,
		SND_TWO,
		SND_ONE,
		SND_SUDDENDEATH,
		SND_COUNT  // a named sound shader rather than a table entry
	};
	enum msg_evt_t {
		MSG_SUICIDE = 0,
		MSG_KILLED,
		MSG_KILLEDTEAM,
		MSG_DIED,
		MSG_VOTE,
		MSG_SUDDENDEATH = 7,
		MSG_FORCEREADY,
		MSG_JOINEDSPEC,
		MSG_TIMELIMIT,
		MSG_FRAGLIMIT,
		MSG_TELEFRAGGED,
		MSG_JOINTEAM,
		MSG_HOLYSHIT,
		MSG_COUNT
	};
	enum playerVote_t { PLAYER_VOTE_NONE, PLAYER_VOTE_NO, PLAYER_VOTE_YES, PLAYER_VOTE_WAIT };

	struct mpClientState {
		int ping;
		int frags;
		int teamFrags;
		int wins;
		playerVote_t ballot;
		bool scoreboardShown;
		bool inGame;
	};
	struct chatLine {
		kaStr text;
		short fade;
	};

	static const char *GameStateStrings[STATE_COUNT];
	static const char *MPGuis[];
	static const char *ThrottleVars[];
	static const char *ThrottleVarsInEnglish[];
	static const int ThrottleDelay[];
	static const char *GlobalSoundStrings[SND_COUNT];

	kaMultiplayerGame();

	// ---- life cycle
	void Clear();
	void Shutdown() { Clear(); }
	// Once per map start.
	void Reset();
	// The server's frame.
	void Run();
	void MapRestart();

	// ---- the clients
	void ServerClientConnect(int clientNum);
	void SpawnPlayer(int clientNum);
	void EnterGame(int clientNum);
	void DisconnectClient(int clientNum);
	void WantKilled(int clientNum);
	void DropWeapon(int clientNum);

	// ---- the rules
	void PlayerDeath(kaPlayer *dead, kaPlayer *killer, bool telefrag) override;
	void SwitchToTeam(int clientNum, int oldteam, int newteam) override;
	void CheckRespawns(kaPlayer *spectator = nullptr);
	void CheckAbortGame();
	void UpdatePlayerRanks();
	kaPlayer *FragLeader();
	kaPlayer *FragLimitHit();
	bool TimeLimitHit() const;
	void UpdateWinsLosses(kaPlayer *winner);
	void FillTourneySlots();
	void UpdateTourneyLine();
	void CycleTourneyPlayers();
	bool WantRespawn(const kaPlayer *p) const;
	bool CanPlay(const kaPlayer *p) const;
	bool Warmup() const override { return gameState == WARMUP; }
	bool SuddenDeath() const override { return gameState == SUDDENDEATH; }
	bool InGame(int clientNum) const override { return clientStates[clientNum].inGame; }
	void ClearFrags(int clientNum) override { clientStates[clientNum].frags = 0; }
	void ForceReady();
	void TeamScore(int clientNum, int team, int delta);
	void PlayerStats(int clientNum, char *buffer, int size) const;
	void DumpTourneyLine() const;
	int NumActualClients(bool countSpectators, int *teamCounts = nullptr) const;
	bool EnoughClientsToPlay() const;
	bool AllPlayersReady() const;
	const char *GameTime() const;
	static const char *GetBestGametype(const char *map, const char *gametype);
	gameState_t GetGameState() const { return gameState; }
	int GetRankedCount() const { return rankedCount; }
	kaPlayer *GetRankedPlayer(int rank) const { return rank >= 0 && rank < rankedCount ? rankedList[rank] : nullptr; }

	// ---- feedback
	void PlayGlobalSound(int toClient, snd_evt_t event, const char *shader = nullptr);
	void PrintMessageEvent(int toClient, int event, int parm1 = -1, int parm2 = -1);

	// ---- chat (MultiplayerGame_vote.cpp)
	void ProcessChatMessage(int clientNum, bool team, const char *name, const char *text, const char *sound);
	void AddChatLine(const char *fmt, ...) KA_PRINTF_LIKE(2, 3);
	void AnnounceReady(const char *name, bool ready) override;
	void ClearChatData();
	// A chat line from the server (on a client), or one a client sent (on
	// the server); names and texts longer than a line holds are cut.
	void ClientProcessChat(const kaBitMsg &msg);
	void ServerProcessChat(int clientNum, bool team, const kaBitMsg &msg);
	// The chat lines, oldest first: index 0 .. ChatLineCount() - 1.
	int ChatLineCount() const { return chatLineCount; }
	const char *ChatLine(int index) const;

	// ---- what the player sees (MultiplayerGame_gui.cpp)
	// The local view; false when the client has no player.
	bool Draw(int clientNum);
	void UpdateHud(const kaPlayer *player, kaUserInterface *hud);
	void UpdateScoreboard(kaUserInterface *gui, const kaPlayer *player);
	void DrawScoreBoard(kaPlayer *player);
	void DrawChat();
	// The spectator screen's lines for a spectator watching the view player.
	void DrawSpectatorScreen(const kaPlayer *player, const kaPlayer *viewPlayer);
	void ClearGuis();
	void UpdateRankColor(kaUserInterface *gui, const char *mask, int line, const kaVec3 &color);

	// ---- the in-game menu, the chat entry, the throttles (MultiplayerGame_menu.cpp)
	// Opens or closes the menu the player toggled; the GUI to show, or null.
	kaUserInterface *StartMenu();
	void DisableMenu();
	// The menu's commands: "continue" keeps it open, null closes it, the
	// text itself is the caller's to handle.
	const char *HandleGuiCommands(const char *menuCommand);
	void SetMenuSkin();
	void SetMapShot();
	void UpdateMainGui();
	// Opens the chat entry through the session; an argument other than 0
	// makes it a team chat.
	void MessageMode(const kaCmdArgs &args);
	// Undoes changes of team, readiness or spectating that come too soon.
	void ThrottleUserInfo();
	void ToggleSpectate() override;
	void ToggleReady() override;
	void ToggleTeam() override;
	void Precache();
	static void MessageMode_f(const kaCmdArgs &args);

	// ---- the network state
	void WriteToSnapshot(kaBitMsgDelta &msg) const;
	void ReadFromSnapshot(const kaBitMsgDelta &msg);
	void ServerWriteInitialReliableMessages(int clientNum);
	void ClientReadStartState(const kaBitMsg &msg);
	void ClientReadWarmupTime(const kaBitMsg &msg);

	// ---- console commands
	static void ForceReady_f(const kaCmdArgs &args);
	static void DropWeapon_f(const kaCmdArgs &args);
	static void Say_f(const kaCmdArgs &args);
	static void SayTeam_f(const kaCmdArgs &args);
	static void AddChatLine_f(const kaCmdArgs &args);

	gameState_t gameState;
	gameState_t pendingState;
	int nextPingTime;
	mpClientState clientStates[MAX_CLIENTS];

	// ---- votes and voice chat (MultiplayerGame_vote.cpp)
	// The kinds of vote; a kind's bit in g_voteFlags (1 << kind) disables it.
	enum vote_flags_t {
		VOTE_RESTART = 0,
		VOTE_TIMELIMIT,
		VOTE_FRAGLIMIT,
		VOTE_GAMETYPE,
		VOTE_KICK,
		VOTE_MAP,
		VOTE_SPECTATORS,
		VOTE_NEXTMAP,
		VOTE_COUNT,
		VOTE_NONE = 9  // no vote in progress
	};
	enum vote_result_t { VOTE_UPDATE, VOTE_FAILED, VOTE_PASSED, VOTE_ABORTED, VOTE_RESET };
	// A vote nobody decides fails this long after it started; a passed one is
	// carried out this long after it passed.
	static const int VOTE_TIMEOUT = 20000;
	static const int VOTE_EXECUTE_DELAY = 2000;
	// The longest vote argument a peer may send.
	static const int MAX_VOTE_ARGUMENT = 1024;
	// The least time between two voice chats of one client.
	static const int VOICE_CHAT_DELAY = 1000;

	void ClientCallVote(vote_flags_t kind, const char *argument);
	void ServerCallVote(int clientNum, const kaBitMsg &msg);
	void ServerStartVote(int clientNum, vote_flags_t kind, const char *argument);
	void ClientStartVote(int clientNum, const char *text);
	void CastVote(int clientNum, bool yes) override;
	void ClientUpdateVote(vote_result_t result, int yesCount, int noCount);
	void CheckVote();
	void ExecuteVote();
	void PlayerVote(int clientNum, playerVote_t ballot);
	// A client's reading of messages 16 and 17, the server's of message 15.
	void ClientReadStartVote(const kaBitMsg &msg);
	void ClientReadUpdateVote(const kaBitMsg &msg);
	void ServerReadCastVote(int clientNum, const kaBitMsg &msg);
	void VoiceChat(const kaCmdArgs &args, bool team);
	void ProcessVoiceChat(int clientNum, bool team, int index);
	static void VoiceChat_f(const kaCmdArgs &args);
	static void VoiceChatTeam_f(const kaCmdArgs &args);
	// Votes are called from the main menu only: neither is a console command.
	static void Vote_f(const kaCmdArgs &) {}
	static void CallVote_f(const kaCmdArgs &) {}

	vote_flags_t vote;
	int voteTimeout;
	int voteExecuteTime;
	float yesVotes;
	float noVotes;
	kaStr voteArgument;
	kaStr voteText;
	bool hasVoted;
	int kickChoiceClients[MAX_CLIENTS];
	int voiceChatNextTime;

	int pendingStateTime;
	int countdownEndTime;
	int matchStartTime;
	int tourneySlots[2];
	int lastWinnerClient;
	kaStr statusText;
	bool countdownVoiced[3];
	kaUserInterface *scoreBoard;
	kaUserInterface *spectateGui;
	kaUserInterface *guiChat;
	chatLine chatLines[NUM_CHAT_LINES];
	int chatLineIndex;
	int chatLineCount;
	bool chatChanged;
	int lastChatFadeTime;
	int rankedCount;
	kaPlayer *rankedList[MAX_CLIENTS];
	bool acceptingClients;
	int leaderTimeout;
	int previousGameType;
	int matchFragLimit;

	// the menus and the throttles
	kaUserInterface *mainGui;
	kaListGUI *mapList;
	kaUserInterface *messageModeGui;
	int currentMenu;  // 0 none, 1 the main menu, 2 the chat entry
	int pendingMenu;  // the menu the next StartMenu opens
	int userInfoThrottle[3];  // game time before which each of ThrottleVars may not change again

private:
	void FindGuis();
	void NewState(gameState_t news, kaPlayer *player = nullptr);
	void SuddenRespawn();
	// The player of the client number, or null.
	static kaPlayer *PlayerOf(int clientNum);
	static const char *NameOf(int clientNum);
	static int FragLimit();
	static void Say(const kaCmdArgs &args, bool team);
	void SetVoteStates();
	void SetKickChoices();
	void VideoCommand(kaUserInterface *gui, const char *level);
	void CallVoteFromMenu();
	void ScanMaps();
	void ClearMenus();
	bool VoteRunning() const { return vote != VOTE_NONE; }

public:
	// Sends the line as the local player's (or the dedicated server's) chat.
	static void SayText(const char *text, bool team);
};
