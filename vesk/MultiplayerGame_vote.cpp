// Chat: the routing of a line by the server to everybody, to the sender's
// team or to the spectators, the five-line history every received line lands
// in, and the console commands that send a line.
#include <cstdarg>
#include <cstring>

#include "kalib/CmdArgs.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "vesk/GameNetwork.h"
#include "vesk/Game_local.h"
#include "vesk/MultiplayerGame.h"
#include "vesk/SysCvar.h"
#include "vesk/player/Player.h"

namespace {

// Longest name and text of a chat line a peer may send; longer ones are cut.
const int MAX_CHAT_NAME = 128;
// Both limits size the receiving arrays, so they include the terminating zero.
const int MAX_CHAT_TEXT = 128;

}  // namespace

// Received text must come in as an argument to a %s, as the callers here do; a percent sign inside
// fmt would be taken for a conversion.
void kaMultiplayerGame::AddChatLine(const char *fmt, ...) {
	va_list argptr;
	va_start(argptr, fmt);
	const kaStr line = kaStr::VFormat(fmt, argptr);
	va_end(argptr);
	gameLocal.Printf("%s\n", line.c_str());
	chatLine &slot = chatLines[chatLineIndex % NUM_CHAT_LINES];
	slot.text = line;
	slot.fade = 6;
	chatLineIndex++;
	if (chatLineCount < NUM_CHAT_LINES) {
		chatLineCount++;
	}
	chatChanged = true;
	lastChatFadeTime = gameLocal.time;
}

void kaMultiplayerGame::ClearChatData() {
	// The texts stay in their slots, but with a count of zero ChatLine answers an empty string for
	// any index.
	chatLineIndex = chatLineCount = 0;
	chatChanged = true;
}

const char *kaMultiplayerGame::ChatLine(int index) const {
	if (index < 0 || index >= chatLineCount) {
		return "";
	}
	// Index 0 is the oldest line kept. After 7 lines with 5 kept, first is 2, so index 0 reads
	// slot 2 and index 4 reads slot 1.
	const int first = chatLineIndex - chatLineCount;
	return chatLines[(first + index) % NUM_CHAT_LINES].text.c_str();
}

// A negative clientNum is a line from the server itself: it keeps the name passed in and goes to
// everybody.
void kaMultiplayerGame::ProcessChatMessage(int clientNum, bool team, const char *name, const char *text,
	const char *sound) {
	const char *prefix = nullptr;
	bool toSpectators = false, toTeam = false;
	kaStr shownName = name;
	const kaPlayer *sender = nullptr;
	if (clientNum >= 0) {
		sender = PlayerOf(clientNum);
		if (!sender) {
			return;
		}
		// For a client the name comes from its user info, whatever name the message carried.
		shownName = gameLocal.userInfo[clientNum].GetString("ui_name");
		if (sender->spectating) {
			prefix = "spectating";
			// A spectator's ordinary line reaches the players too, unless g_spectatorChat is off
			// during GAMEON or SUDDENDEATH. Its team line stays among spectators.
			toSpectators = team || (!g_spectatorChat.GetBool() && (gameState == GAMEON || gameState == SUDDENDEATH));
		} else if (team) {
			prefix = "team";
			toTeam = true;
		}
	}
	if (prefix) {
		shownName = kaStr::Format("(%s) %s", prefix, shownName.c_str());
	}
	kaBitMsg outMsg;
	byte msgBuf[256];
	InitMessage(outMsg, msgBuf, sizeof(msgBuf));
	outMsg.WriteByte(GAME_RELIABLE_MESSAGE_CHAT);
	outMsg.WriteString(shownName.c_str(), -1, true);
	outMsg.WriteString(text, -1, false);
	if (!toSpectators && !toTeam) {
		// The server puts the line in its own history directly; the message is for the clients.
		AddChatLine("%s^0: %s\n", shownName.c_str(), text);
		gameNetwork->ServerSendReliableMessage(-1, outMsg);
		if (sound) {
			PlayGlobalSound(-1, SND_COUNT, sound);
		}
		return;
	}
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		const kaPlayer *p = PlayerOf(i);
		// sender is set whenever toTeam is, since that flag is raised only for a line from a
		// player, so the comparison has no null case.
		if (!p || (toSpectators && !p->spectating) || (toTeam && p->team != sender->team)) {
			continue;
		}
		if (sound) {
			PlayGlobalSound(i, SND_COUNT, sound);
		}
		if (i == gameLocal.localClientNum) {
			AddChatLine("%s^0: %s\n", shownName.c_str(), text);
		} else {
			gameNetwork->ServerSendReliableMessage(i, outMsg);
		}
	}
}

// The name arrives with any team or spectator prefix already in it, as the server built it.
void kaMultiplayerGame::ClientProcessChat(const kaBitMsg &msg) {
	char name[MAX_CHAT_NAME];
	char text[MAX_CHAT_TEXT];
	msg.ReadString(name, sizeof(name));
	msg.ReadString(text, sizeof(text));
	AddChatLine("%s^0: %s\n", name, text);
}

void kaMultiplayerGame::ServerProcessChat(int clientNum, bool team, const kaBitMsg &msg) {
	char name[MAX_CHAT_NAME];
	char text[MAX_CHAT_TEXT];
	// The name has to be read to get to the text behind it, although ProcessChatMessage replaces
	// it for a client.
	msg.ReadString(name, sizeof(name));
	msg.ReadString(text, sizeof(text));
	ProcessChatMessage(clientNum, team, name, text, nullptr);
}

// ---------------------------------------------------------------- votes

// Votes are not built: a call from the menu goes nowhere, a ballot only
// marks the local client as having voted.
void kaMultiplayerGame::ClientCallVote(vote_flags_t voteIndex, const char *voteValue) {
	(void)voteIndex;
	(void)voteValue;
}

void kaMultiplayerGame::CastVote(int clientNum, bool castVote) {
	(void)castVote;
	if (clientNum == gameLocal.localClientNum) {
		hasVoted = true;
	}
}

// ---------------------------------------------------------------- console commands

void kaMultiplayerGame::Say(const kaCmdArgs &args, bool team) {
	const char *command = team ? "sayTeam" : "say";
	if (!gameLocal.isMultiplayer) {
		common->Printf("%s can only be used in a multiplayer game\n", command);
		return;
	}
	if (args.Argc() < 2) {
		common->Printf("usage: %s <text>\n", command);
		return;
	}
	kaStr text = args.Args();
	if (!text.Length()) {
		return;
	}
	// AddChatLine's callers supply their own line end, so one trailing newline is cut.
	if (text[text.Length() - 1] == '\n') {
		text.CapLength(text.Length() - 1);
	}
	SayText(text.c_str(), team);
}

void kaMultiplayerGame::SayText(const char *text, bool team) {
	const bool dedicated = gameLocal.isServer && cvarSystem->GetCVarInteger("net_serverDedicated") != 0;
	const char *name = "player";
	if (dedicated) {
		name = "server";
	} else if (const kaPlayer *p = PlayerOf(gameLocal.localClientNum)) {
		name = gameLocal.userInfo[p->entityNumber].GetString("ui_name", "player");
	}
	// A client only sends the line and adds nothing to its history here; it shows up when the
	// server's message comes back.
	if (gameLocal.isClient) {
		kaBitMsg outMsg;
		byte msgBuf[256];
		InitMessage(outMsg, msgBuf, sizeof(msgBuf));
		outMsg.WriteByte(team ? GAME_RELIABLE_MESSAGE_TCHAT : GAME_RELIABLE_MESSAGE_CHAT);
		outMsg.WriteString(name, -1, true);
		outMsg.WriteString(text, -1, false);
		gameNetwork->ClientSendReliableMessage(outMsg);
	} else {
		// Without a client in between, the line goes straight to the routing. A dedicated server
		// passes -1, which keeps the name "server" and skips the player lookup.
		gameLocal.mpGame.ProcessChatMessage(dedicated ? -1 : gameLocal.localClientNum, team, name, text, nullptr);
	}
}

void kaMultiplayerGame::Say_f(const kaCmdArgs &args) {
	Say(args, false);
}

void kaMultiplayerGame::SayTeam_f(const kaCmdArgs &args) {
	Say(args, true);
}

void kaMultiplayerGame::AddChatLine_f(const kaCmdArgs &args) {
	// Only the first argument is shown, so a line with spaces has to be quoted.
	gameLocal.mpGame.AddChatLine("%s", args.Argv(1));
}
