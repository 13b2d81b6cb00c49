// Votes, chat and voice chat. A vote is called by a client, checked and
// counted by the server and carried out there; the clients mirror it through
// the server's announcements. A chat line is routed by the server to
// everybody, to the sender's team or to the spectators, and lands in the
// five-line history of every machine that receives it. A voice chat is a
// canned sound with its line, picked by its place among the player
// definition's voice-chat keys.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "framework/services/sound.h"
#include "kalib/CmdArgs.h"
#include "kalib/LangDict.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/Game_local.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/SysCvar.h"
#include "vesk/player/Player.h"

namespace {

// Longest name and text of a chat line a peer may send; longer ones are cut.
const int MAX_CHAT_NAME = 128;
const int MAX_CHAT_TEXT = 128;
// The longest announcement a client takes from its server.
const int MAX_VOTE_TEXT = 2048;
const int SND_CHANNEL_ANY = 0;
// The definition whose voice-chat keys both sides count the same way.
const char *const VOICE_CHAT_DEF = "player_vornmarine";
// ProcessVoiceChat cuts the first four characters off a key with this prefix to build its text
// key, so a prefix that no longer starts with "snd_" would break that lookup.
const char *const VOICE_CHAT_PREFIX = "snd_voc_";

// The lookup uses the language of the machine it runs on. Replies and vote announcements made by
// the server therefore reach the clients as finished text in the server's language.
const char *Lang(const char *key) {
	return common->GetLanguageDict()->GetString(key);
}

// A decimal number as a vote's argument gives it; text that is none reads as
// 0, and numbers past an int's range as its ends.
int VoteNumber(const char *text) {
	// strtol sets errno on overflow but never clears it, so a value left by an earlier call would
	// look like a range error here.
	errno = 0;
	const long value = strtol(text, nullptr, 10);
	// With a 64-bit long, "3000000000" is read in full and caught by the comparison; with a 32-bit
	// long, strtol stops at INT_MAX and reports ERANGE. Either way the result is INT_MAX rather
	// than a wrapped number.
	if (value > INT_MAX || (errno == ERANGE && value > 0)) {
		return INT_MAX;
	}
	if (value < INT_MIN || (errno == ERANGE && value < 0)) {
		return INT_MIN;
	}
	return int(value);
}

// The caller of a refused vote or ballot hears why from the server.
void Reply(int clientNum, const char *text) {
	gameLocal.ServerSendChatMessage(clientNum, "server", text);
}

// The index-th voice-chat sound key of the player definition, or null.
const kaKeyValue *VoiceChatKey(const kaDict *def, int index) {
	if (!def || index < 0) {
		return nullptr;
	}
	const kaKeyValue *kv = def->MatchPrefix(VOICE_CHAT_PREFIX);
	for (int i = 0; kv && i < index; i++) {
		kv = def->MatchPrefix(VOICE_CHAT_PREFIX, kv);
	}
	return kv;
}

// The game type of the table a vote's argument names (whatever its case),
// or null; single player is none a match can switch to.
const char *VotedGameType(const char *text) {
	for (int i = 1; si_gameTypeArgs[i]; i++) {
		if (!kaStr::Icmp(text, si_gameTypeArgs[i])) {
			return si_gameTypeArgs[i];
		}
	}
	return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- votes

void kaMultiplayerGame::ClientCallVote(vote_flags_t kind, const char *argument) {
	kaBitMsg outMsg;
	byte msgBuf[MAX_GAME_MESSAGE_SIZE];
	InitMessage(outMsg, msgBuf, sizeof(msgBuf));
	outMsg.WriteByte(GAME_RELIABLE_MESSAGE_CALLVOTE);
	outMsg.WriteByte(kind);
	outMsg.WriteString(argument, -1, true);
	gameNetwork->ClientSendReliableMessage(outMsg);
}

// Each refusal returns before the vote's state is touched, so a running vote goes on undisturbed.
// Only an accepted call reaches the two start methods at the end.
void kaMultiplayerGame::ServerCallVote(int clientNum, const kaBitMsg &msg) {
	const int kind = msg.ReadByte();
	char argument[MAX_VOTE_ARGUMENT];
	msg.ReadString(argument, sizeof(argument));
	if (clientNum < 0 || clientNum >= MAX_CLIENTS) {
		return;
	}
	// This also covers the delay between a vote's passing and its execution, as CheckVote clears
	// vote only after ExecuteVote.
	if (vote != VOTE_NONE) {
		Reply(clientNum, Lang("#str_04273"));
		gameLocal.DPrintf("client %d: called vote while voting already in progress - ignored\n", clientNum);
		return;
	}
	// Each bit of g_voteFlags disables the kind of that number: a value of 5 has bits 0 and 2 set
	// and refuses kinds 0 and 2. Numbers from VOTE_COUNT up skip the shift and go on to the
	// switch.
	if (kind < VOTE_COUNT && (unsigned(g_voteFlags.GetInteger()) & (1u << unsigned(kind))) != 0) {
		Reply(clientNum, Lang("#str_04260"));
		gameLocal.DPrintf("client %d: called a vote of disabled kind %d\n", clientNum, kind);
		return;
	}
	kaStr voteArg = argument;
	kaStr announcement;
	switch (kind) {
	case VOTE_RESTART:
		voteArg.Clear();
		announcement = Lang("#str_04271");
		break;
	case VOTE_TIMELIMIT:
	case VOTE_FRAGLIMIT: {
		const bool time = kind == VOTE_TIMELIMIT;
		const kaCVar &limit = time ? si_timeLimit : si_fragLimit;
		// Only the checks and the announcement use this number. voteArg keeps the text and
		// ExecuteVote reads it again with VoteNumber, so both arrive at the same value; "15abc"
		// counts as 15 both times.
		const int value = VoteNumber(argument);
		if (value == gameLocal.serverInfo.GetInt(limit.GetName())) {
			Reply(clientNum, Lang(time ? "#str_04270" : "#str_04267"));
			gameLocal.DPrintf(time ? "client %d: already at the voted Time Limit\n"
								   : "client %d: already at the voted Frag Limit\n",
				clientNum);
			return;
		}
		if (float(value) < limit.GetMinValue() || float(value) > limit.GetMaxValue()) {
			Reply(clientNum, Lang(time ? "#str_04269" : "#str_04266"));
			gameLocal.DPrintf(time ? "client %d: timelimit value out of range for vote: %s\n"
								   : "client %d: fraglimit value out of range for vote: %s\n",
				clientNum, argument);
			return;
		}
		if (time) {
			announcement = kaStr::Format(Lang("#str_04268"), value);
		} else {
			announcement = kaStr::Format(Lang("#str_04303"),
				Lang(gameLocal.gameType == GAME_LASTMAN ? "#str_04264" : "#str_04265"), value);
		}
		break;
	}
	case VOTE_GAMETYPE: {
		if (!kaStr::Icmp(argument, gameLocal.serverInfo.GetString("si_gameType"))) {
			Reply(clientNum, Lang("#str_04259"));
			gameLocal.DPrintf("client %d: already at the voted Game Type\n", clientNum);
			return;
		}
		// a name outside the table would turn the server into a single-player game
		const char *gameType = VotedGameType(argument);
		if (!gameType) {
			Reply(clientNum, kaStr::Format(Lang("#str_04262"), argument).c_str());
			gameLocal.DPrintf("client %d: unknown game type for vote: %s\n", clientNum, argument);
			return;
		}
		// The table's spelling is stored, so ExecuteVote writes a known name to si_gameType even
		// when the caller used other capitals.
		voteArg = gameType;
		announcement = kaStr::Format(Lang("#str_04258"), gameType);
		break;
	}
	case VOTE_KICK: {
		const int target = VoteNumber(argument);
		if (target == gameLocal.localClientNum) {
			Reply(clientNum, Lang("#str_04257"));
			gameLocal.DPrintf("client %d: called kick for the server host\n", clientNum);
			return;
		}
		if (target < 0 || target >= MAX_CLIENTS) {
			Reply(clientNum, kaStr::Format(Lang("#str_04261"), target).c_str());
			gameLocal.DPrintf("client %d: kick for client %d, who cannot be\n", clientNum, target);
			return;
		}
		// the kick command gets the number as the server writes it
		voteArg = kaStr::Format("%d", target);
		announcement = kaStr::Format(Lang("#str_04302"), target, NameOf(target));
		break;
	}
	case VOTE_MAP: {
		// strstr finds a part as well as the whole, so a piece of the current si_map value is
		// refused as already running, and so is an empty argument.
		if (strstr(gameLocal.serverInfo.GetString("si_map"), argument)) {
			Reply(clientNum, kaStr::Format(Lang("#str_04295"), argument).c_str());
			gameLocal.DPrintf("client %d: already running the voted map: %s\n", clientNum, argument);
			return;
		}
		const kaDict *mapDecl = nullptr;
		for (int i = 0; i < fileSystem->GetNumMaps() && !mapDecl; i++) {
			const kaDict *decl = fileSystem->GetMapDecl(i);
			if (decl && !kaStr::Icmp(decl->GetString("path"), argument)) {
				mapDecl = decl;
			}
		}
		if (!mapDecl) {
			Reply(clientNum, kaStr::Format(Lang("#str_04296"), argument).c_str());
			gameLocal.Printf("client %d: map not found: %s\n", clientNum, argument);
			return;
		}
		announcement = kaStr::Format(Lang("#str_04256"), Lang(mapDecl->GetString("name")));
		break;
	}
	case VOTE_SPECTATORS:
		voteArg.Clear();
		announcement = Lang(gameLocal.serverInfo.GetBool("si_spectators") ? "#str_04255" : "#str_04254");
		break;
	case VOTE_NEXTMAP:
		voteArg.Clear();
		announcement = Lang("#str_04272");
		break;
	default:
		Reply(clientNum, kaStr::Format(Lang("#str_04297"), kind).c_str());
		gameLocal.DPrintf("client %d: unknown vote index %d\n", clientNum, kind);
		return;
	}
	ServerStartVote(clientNum, vote_flags_t(kind), voteArg.c_str());
	ClientStartVote(clientNum, announcement.c_str());
}

void kaMultiplayerGame::ServerStartVote(int clientNum, vote_flags_t kind, const char *argument) {
	if (vote != VOTE_NONE) {
		return;
	}
	// The caller's own yes is counted from the start, matching the ballot set in the loop below. A
	// caller who is the only player thus has 1 of 1 and passes at the next check.
	yesVotes = 1;
	noVotes = 0;
	vote = kind;
	voteArgument = argument;
	voteTimeout = gameLocal.time + VOTE_TIMEOUT;
	// Zero means that the vote has not passed yet; CheckVote uses the field as that flag.
	voteExecuteTime = 0;
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		if (i == clientNum) {
			PlayerVote(i, PLAYER_VOTE_YES);
		} else {
			// Slots without a player get PLAYER_VOTE_NONE, which CheckVote leaves out of the
			// voters and CastVote turns away.
			PlayerVote(i, PlayerOf(i) ? PLAYER_VOTE_WAIT : PLAYER_VOTE_NONE);
		}
	}
}

void kaMultiplayerGame::ClientStartVote(int clientNum, const char *text) {
	if (!gameLocal.isClient) {
		kaBitMsg outMsg;
		byte msgBuf[MAX_GAME_MESSAGE_SIZE];
		InitMessage(outMsg, msgBuf, sizeof(msgBuf));
		outMsg.WriteByte(GAME_RELIABLE_MESSAGE_STARTVOTE);
		outMsg.WriteByte(clientNum);
		outMsg.WriteString(text, -1, true);
		gameNetwork->ServerSendReliableMessage(-1, outMsg);
	}
	voteText = text;
	AddChatLine(Lang("#str_04279"), NameOf(clientNum));
	if (gameSoundWorld) {
		gameSoundWorld->PlayShaderDirectly(GlobalSoundStrings[SND_VOTE], -1);
	}
	// The caller's yes is already counted, so on the caller's own machine the vote is marked as
	// cast.
	hasVoted = clientNum == gameLocal.localClientNum;
	if (gameLocal.isClient) {
		// a client does not learn the kind: any kind marks the vote as running
		vote = VOTE_RESTART;
		yesVotes = 1;
		noVotes = 0;
	}
}

void kaMultiplayerGame::ClientReadStartVote(const kaBitMsg &msg) {
	const int clientNum = msg.ReadByte();
	char text[MAX_VOTE_TEXT];
	msg.ReadString(text, sizeof(text));
	ClientStartVote(clientNum, text);
}

void kaMultiplayerGame::PlayerVote(int clientNum, playerVote_t ballot) {
	if (clientNum >= 0 && clientNum < MAX_CLIENTS) {
		clientStates[clientNum].ballot = ballot;
	}
}

// On a client this only forwards the choice; the server gets here through ServerReadCastVote,
// checks the ballot and counts it.
void kaMultiplayerGame::CastVote(int clientNum, bool yes) {
	if (clientNum < 0 || clientNum >= MAX_CLIENTS) {
		return;
	}
	if (clientNum == gameLocal.localClientNum) {
		hasVoted = true;
	}
	if (gameLocal.isClient) {
		kaBitMsg outMsg;
		byte msgBuf[16];
		InitMessage(outMsg, msgBuf, sizeof(msgBuf));
		outMsg.WriteByte(GAME_RELIABLE_MESSAGE_CASTVOTE);
		outMsg.WriteByte(yes ? 1 : 0);
		gameNetwork->ClientSendReliableMessage(outMsg);
		return;
	}
	if (vote == VOTE_NONE) {
		Reply(clientNum, Lang("#str_04275"));
		gameLocal.DPrintf("client %d: cast vote while no vote in progress\n", clientNum);
		return;
	}
	const playerVote_t ballot = clientStates[clientNum].ballot;
	// Only a waiting ballot may be cast, and casting moves it off PLAYER_VOTE_WAIT, so nobody
	// counts twice. The caller, set to yes at the start, is refused too.
	if (ballot != PLAYER_VOTE_WAIT) {
		Reply(clientNum, Lang("#str_04274"));
		gameLocal.DPrintf("client %d: cast vote - vote %d != PLAYER_VOTE_WAIT\n", clientNum, int(ballot));
		return;
	}
	if (yes) {
		PlayerVote(clientNum, PLAYER_VOTE_YES);
		yesVotes++;
	} else {
		PlayerVote(clientNum, PLAYER_VOTE_NO);
		noVotes++;
	}
	// VOTE_UPDATE has no case in ClientUpdateVote's switch, so new counts go out without a chat
	// line or a sound.
	ClientUpdateVote(VOTE_UPDATE, int(yesVotes), int(noVotes));
}

void kaMultiplayerGame::ServerReadCastVote(int clientNum, const kaBitMsg &msg) {
	CastVote(clientNum, msg.ReadByte() != 0);
}

void kaMultiplayerGame::ClientUpdateVote(vote_result_t result, int yesCount, int noCount) {
	if (!gameLocal.isClient) {
		kaBitMsg outMsg;
		byte msgBuf[16];
		InitMessage(outMsg, msgBuf, sizeof(msgBuf));
		outMsg.WriteByte(GAME_RELIABLE_MESSAGE_UPDATEVOTE);
		outMsg.WriteByte(result);
		outMsg.WriteByte(yesCount);
		outMsg.WriteByte(noCount);
		gameNetwork->ServerSendReliableMessage(-1, outMsg);
	}
	if (vote == VOTE_NONE) {
		return;
	}
	const char *sound = nullptr;
	switch (result) {
	case VOTE_FAILED:
		AddChatLine("%s", Lang("#str_04278"));
		sound = GlobalSoundStrings[SND_VOTE_FAILED];
		break;
	case VOTE_PASSED:
		AddChatLine("%s", Lang("#str_04277"));
		sound = GlobalSoundStrings[SND_VOTE_PASSED];
		break;
	case VOTE_ABORTED:
		AddChatLine("%s", Lang("#str_04276"));
		break;
	default:
		break;
	}
	if (sound && gameSoundWorld) {
		gameSoundWorld->PlayShaderDirectly(sound, -1);
	}
	if (gameLocal.isClient) {
		// VOTE_PASSED keeps the vote up on a client through the execution delay; the VOTE_RESET
		// sent just before ExecuteVote ends it.
		if (result == VOTE_FAILED || result == VOTE_ABORTED || result == VOTE_RESET) {
			vote = VOTE_NONE;
		}
		yesVotes = float(yesCount);
		noVotes = float(noCount);
	}
}

void kaMultiplayerGame::ClientReadUpdateVote(const kaBitMsg &msg) {
	const int result = msg.ReadByte();
	const int yesCount = msg.ReadByte();
	const int noCount = msg.ReadByte();
	if (result > VOTE_RESET) {
		gameLocal.Warning("server sent the unknown vote result %d", result);
		return;
	}
	ClientUpdateVote(vote_result_t(result), yesCount, noCount);
}

// Takes the vote through two stages: counting until it passes, fails or runs out of time, then the
// wait held in voteExecuteTime. It has to be called repeatedly, as CastVote only counts and leaves
// the decision to the next check.
void kaMultiplayerGame::CheckVote() {
	if (vote == VOTE_NONE) {
		return;
	}
	if (voteExecuteTime) {
		if (voteExecuteTime < gameLocal.time) {
			voteExecuteTime = 0;
			// The order matters: the reset goes out before ExecuteVote may restart the map, and
			// vote is cleared after it because ExecuteVote picks its action by vote.
			ClientUpdateVote(VOTE_RESET, 0, 0);
			ExecuteVote();
			vote = VOTE_NONE;
		}
		return;
	}
	// Voters are counted anew at each check, so a slot that loses its player lowers the number the
	// shares are taken of.
	int voters = 0;
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		if (PlayerOf(i) && clientStates[i].ballot != PLAYER_VOTE_NONE) {
			voters++;
		}
	}
	if (!voters) {
		vote = VOTE_NONE;
		ClientUpdateVote(VOTE_ABORTED, int(yesVotes), int(noVotes));
		return;
	}
	// a strict majority passes; half of the voters against fails
	if (yesVotes / float(voters) > 0.5f) {
		// Two yes of three voters give 0.67 and pass; two of four give exactly 0.5 and do not.
		// vote stays set here, which blocks new calls and keeps the kind for ExecuteVote.
		ClientUpdateVote(VOTE_PASSED, int(yesVotes), int(noVotes));
		voteExecuteTime = gameLocal.time + VOTE_EXECUTE_DELAY;
		return;
	}
	// Passing is tested first, so a majority found after the timeout still wins. Two no of four
	// voters fail at once, since the other two could bring the yes side only to 0.5, which is not
	// enough.
	if (gameLocal.time > voteTimeout || noVotes / float(voters) >= 0.5f) {
		ClientUpdateVote(VOTE_FAILED, int(yesVotes), int(noVotes));
		// Cleared after the call, because ClientUpdateVote returns before its chat line and sound
		// once no vote is running.
		vote = VOTE_NONE;
	}
}

// Needs vote and voteArgument still set. The limits and the spectator switch change a cvar and
// share the rescan at the end; the other kinds restart the map or hand over a command.
void kaMultiplayerGame::ExecuteVote() {
	bool serverInfoChanged = false;
	switch (vote) {
	case VOTE_RESTART:
		gameLocal.MapRestart();
		break;
	case VOTE_TIMELIMIT:
		cvarSystem->SetCVarInteger("si_timeLimit", VoteNumber(voteArgument.c_str()));
		serverInfoChanged = true;
		break;
	case VOTE_FRAGLIMIT:
		cvarSystem->SetCVarInteger("si_fragLimit", VoteNumber(voteArgument.c_str()));
		serverInfoChanged = true;
		break;
	case VOTE_GAMETYPE:
		cvarSystem->SetCVarString("si_gameType", voteArgument.c_str());
		gameLocal.MapRestart();
		break;
	case VOTE_KICK:
		// the argument is the number the server wrote itself
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, va("kick %d", VoteNumber(voteArgument.c_str())));
		break;
	case VOTE_MAP:
		cvarSystem->SetCVarString("si_map", voteArgument.c_str());
		gameLocal.MapRestart();
		break;
	case VOTE_SPECTATORS:
		cvarSystem->SetCVarBool("si_spectators", !cvarSystem->GetCVarBool("si_spectators"));
		serverInfoChanged = true;
		break;
	case VOTE_NEXTMAP:
		cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "serverNextMap\n");
		break;
	default:
		break;
	}
	if (serverInfoChanged) {
		// The question is asked before rescanSI, which CMD_EXEC_NOW runs at once; asked later, it
		// would be answered from the rescanned state. A needed restart is queued behind it as
		// nextMap.
		const bool restart = gameLocal.NeedRestart();
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, "rescanSI");
		if (restart) {
			cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "nextMap");
		}
	}
}

// ---------------------------------------------------------------- chat

void kaMultiplayerGame::AddChatLine(const char *fmt, ...) {
	va_list argptr;
	va_start(argptr, fmt);
	const kaStr line = kaStr::VFormat(fmt, argptr);
	va_end(argptr);
	gameLocal.Printf("%s\n", line.c_str());
	// The history is a ring: the remainder of the growing index picks the slot, so once all slots
	// are used a new line replaces the oldest.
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

void kaMultiplayerGame::AnnounceReady(const char *name, bool ready) {
	const kaLangDict *strings = common->GetLanguageDict();
	AddChatLine(strings->GetString("#str_07180"), name, strings->GetString(ready ? "#str_04300" : "#str_04301"));
}

// The texts stay in their slots; with a count of zero, ChatLine returns an empty string for every
// index.
void kaMultiplayerGame::ClearChatData() {
	chatLineIndex = chatLineCount = 0;
	chatChanged = true;
}

const char *kaMultiplayerGame::ChatLine(int index) const {
	if (index < 0 || index >= chatLineCount) {
		return "";
	}
	// Index 0 is the oldest line kept. After seven lines in five slots chatLineIndex is 7 and
	// chatLineCount 5, so first is 2 and the lines come from slots 2, 3, 4, 0 and 1.
	const int first = chatLineIndex - chatLineCount;
	return chatLines[(first + index) % NUM_CHAT_LINES].text.c_str();
}

// Decides who receives a line and sends it. A negative clientNum stands for the server itself,
// which keeps the name it was given and gets no prefix, so its line goes to everybody.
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
		// The name passed in is replaced by the one in the sender's user info, so what a client
		// put in its message has no effect.
		shownName = gameLocal.userInfo[clientNum].GetString("ui_name");
		if (sender->spectating) {
			prefix = "spectating";
			// A spectator's team line goes to spectators only. A plain line goes to everybody,
			// unless g_spectatorChat is off while the state is GAMEON or SUDDENDEATH. The prefix
			// is shown either way.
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
		AddChatLine("%s^0: %s\n", shownName.c_str(), text);
		gameNetwork->ServerSendReliableMessage(-1, outMsg);
		if (sound) {
			PlayGlobalSound(-1, SND_COUNT, sound);
		}
		return;
	}
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		const kaPlayer *p = PlayerOf(i);
		// sender cannot be null in the team test, as toTeam is set only after the sender was
		// found. Senders pass the test themselves and so see their own line.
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
	// The name comes before the text in the message, so it has to be read even though the user
	// info supplies the one shown.
	msg.ReadString(name, sizeof(name));
	msg.ReadString(text, sizeof(text));
	ProcessChatMessage(clientNum, team, name, text, nullptr);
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
	// An argument of "" passes the count test above but holds no text, and the index Length() - 1
	// below would then be -1.
	if (!text.Length()) {
		return;
	}
	if (text[text.Length() - 1] == '\n') {
		text.CapLength(text.Length() - 1);
	}
	SayText(text.c_str(), team);
}

// A client sends the line to the server; any other machine routes it directly. A dedicated server
// passes -1, the sender that ProcessChatMessage takes for the server.
void kaMultiplayerGame::SayText(const char *text, bool team) {
	const bool dedicated = gameLocal.isServer && cvarSystem->GetCVarInteger("net_serverDedicated") != 0;
	const char *name = "player";
	if (dedicated) {
		name = "server";
	} else if (const kaPlayer *p = PlayerOf(gameLocal.localClientNum)) {
		name = gameLocal.userInfo[p->entityNumber].GetString("ui_name", "player");
	}
	if (gameLocal.isClient) {
		kaBitMsg outMsg;
		byte msgBuf[256];
		InitMessage(outMsg, msgBuf, sizeof(msgBuf));
		outMsg.WriteByte(team ? GAME_RELIABLE_MESSAGE_TCHAT : GAME_RELIABLE_MESSAGE_CHAT);
		outMsg.WriteString(name, -1, true);
		outMsg.WriteString(text, -1, false);
		gameNetwork->ClientSendReliableMessage(outMsg);
	} else {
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
	// The text goes in through "%s", so a percent sign in it is printed and not read as a format.
	gameLocal.mpGame.AddChatLine("%s", args.Argv(1));
}

// ---------------------------------------------------------------- voice chat

void kaMultiplayerGame::VoiceChat(const kaCmdArgs &args, bool team) {
	if (!gameLocal.isMultiplayer) {
		common->Printf("clientVoiceChat: only valid in multiplayer\n");
		return;
	}
	if (args.Argc() != 2) {
		common->Printf("clientVoiceChat: bad args\n");
		return;
	}
	if (gameLocal.realClientTime < voiceChatNextTime) {
		return;
	}
	const char *shader = args.Argv(1);
	const kaDict *def = gameLocal.FindEntityDefDict(VOICE_CHAT_DEF, false);
	int index = 0;
	const kaKeyValue *kv = def ? def->MatchPrefix(VOICE_CHAT_PREFIX) : nullptr;
	// The sound's place among the matching keys becomes the index, and VoiceChatKey walks the keys
	// the same way to turn it back. A sound listed under two keys gives the first.
	for (; kv && kaStr::Icmp(kv->GetValue().c_str(), shader); kv = def->MatchPrefix(VOICE_CHAT_PREFIX, kv)) {
		index++;
	}
	if (!kv) {
		common->Printf("Voice command not found: %s\n", shader);
		return;
	}
	// Set only once the sound is found, so a mistyped name does not start the delay.
	voiceChatNextTime = gameLocal.realClientTime + VOICE_CHAT_DELAY;
	kaBitMsg outMsg;
	byte msgBuf[128];
	InitMessage(outMsg, msgBuf, sizeof(msgBuf));
	outMsg.WriteByte(GAME_RELIABLE_MESSAGE_VCHAT);
	outMsg.WriteInt(index);
	outMsg.WriteBits(team ? 1 : 0, 1);
	gameNetwork->ClientSendReliableMessage(outMsg);
}

void kaMultiplayerGame::ProcessVoiceChat(int clientNum, bool team, int index) {
	kaPlayer *p = PlayerOf(clientNum);
	if (!p || p->spectating) {
		return;
	}
	const kaDict *def = gameLocal.FindEntityDefDict(VOICE_CHAT_DEF, false);
	const kaKeyValue *soundKey = VoiceChatKey(def, index);
	// A negative index, or one past the last key, ends here.
	if (!soundKey) {
		gameLocal.DPrintf("ProcessVoiceChat: unknown chat index %d\n", index);
		return;
	}
	// "snd_voc_x" speaks the line of "txt_voc_x"
	const kaStr textKey = kaStr("txt_") + (soundKey->GetKey().c_str() + 4);
	const char *name = gameLocal.userInfo[clientNum].GetString("ui_name");
	const char *text = def->GetString(textKey.c_str());
	// During COUNTDOWN and GAMEREVIEW a voice chat to everybody takes this path too; team still
	// decides who receives it.
	if (team || gameState == COUNTDOWN || gameState == GAMEREVIEW) {
		// only the recipients hear it, as their chat sound
		ProcessChatMessage(clientNum, team, name, text, soundKey->GetValue().c_str());
		return;
	}
	// The speaker's entity plays the sound by its key, so the chat line goes out with null;
	// passing the sound along as well would start it a second time.
	p->StartSound(soundKey->GetKey().c_str(), SND_CHANNEL_ANY, 0, true, nullptr);
	ProcessChatMessage(clientNum, false, name, text, nullptr);
}

void kaMultiplayerGame::VoiceChat_f(const kaCmdArgs &args) {
	gameLocal.mpGame.VoiceChat(args, false);
}

void kaMultiplayerGame::VoiceChatTeam_f(const kaCmdArgs &args) {
	gameLocal.mpGame.VoiceChat(args, true);
}
