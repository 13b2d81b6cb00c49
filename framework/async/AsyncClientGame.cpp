// The client's game-time side: the frame, the start of a game from the
// server's game init, snapshots and the clock correction they drive, the
// upload of user commands with their backup, prediction with the other
// players' relayed commands, reliable messages both ways, pings, the
// keep-alive during long loads, and the statistics.
#include <cstring>

#include "framework/async/AsyncNetwork.h"
#include "framework/services/Game.h"
#include "framework/services/sound.h"
#include "framework/session/SessionLocal.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"

namespace {

const int MAX_FRAME_ELAPSED = 100;  // a stalled host does not make the client jump
// Milliseconds that must pass between two unforced empty messages, measured on realTime.
const int EMPTY_MESSAGE_DELAY = 500;
// Earlier commands repeated in one upload; with the current one a message carries at most 11.
const int MAX_USERCMD_BACKUP = 10;
const int MAX_RELAYED_USERCMDS = 10;
// bits of a snapshot's engine header: sequence, frame, time, duplicates, ahead
const int SNAPSHOT_HEADER_BITS = 3 * 32 + 8 + 16;

// The value comes in 64 bits so that callers can subtract or add int clocks without overflow
// before the limits apply. The narrowing cast is reached only for a value already between low and
// high.
int Clamp(long long value, int low, int high) {
	return value < low ? low : value > high ? high : int(value);
}

// A text to go between the quotes of a console command: nothing in it ends
// the quotes or the command.
kaStr CommandText(const char *text) {
	// The characters are dropped, not escaped, so the result can be shorter than the text: a";b
	// becomes ab.
	kaStr out;
	for (const char *c = text; *c; c++) {
		if (*c != '"' && *c != ';' && *c != '\n' && *c != '\r') {
			out.Append(*c);
		}
	}
	return out;
}

}  // namespace

// Moves realTime to now in full but clientTime by at most clamp, so time above the limit is lost
// to the game. After a stall of 250 ms with a clamp of 100, clientTime gains 100 and the next call
// measures from the present. A clock that runs backwards counts as 0.
int kaAsyncClient::UpdateTime(int clamp) {
	const int now = kaLib::sys->GetMilliseconds();
	const int elapsed = Clamp((long long)now - realTime, 0, clamp);
	realTime = now;
	clientTime += elapsed;
	return elapsed;
}

// ---------------------------------------------------------------- the frame

void kaAsyncClient::RunFrame() {
	const int elapsed = UpdateTime(MAX_FRAME_ELAPSED);
	// The clocks are advanced before this test, so they keep running while the port is closed.
	if (!clientPort.GetPort()) {
		return;
	}
	HandleDownloads();
	// Added before the packets are read, because a snapshot among them may zero or clamp
	// gameTimeResidual and must see the time gathered so far.
	gameTimeResidual += elapsed;
	static byte buffer[MAX_MESSAGE_SIZE];
	netadr_t from;
	int size;
	while (clientPort.GetPacket(from, buffer, size, sizeof(buffer))) {
		kaBitMsg msg;
		msg.Init(buffer, sizeof(buffer));
		msg.SetSize(size);
		msg.ResetRead();
		ProcessMessage(from, msg);
	}
	// The second measurement picks up the time spent on downloads and packets since the first one,
	// so that it counts in this frame.
	gameTimeResidual += UpdateTime(MAX_FRAME_ELAPSED);
	serverBrowser.RunFrame();

	switch (clientState) {
		case CS_RESTARTING:
			// The state leaves CS_RESTARTING before the call, so one restart request leads to one
			// reconnect and not to one per frame.
			clientState = CS_DISCONNECTED;
			Reconnect();
			// Overwriting the residual each frame keeps the wait from piling up tics to run later.
			// It stays one millisecond short of a tic: 15 for a tic of 16.
			gameTimeResidual = usercmd_msec - 1;
			predictOffset = 0;
			break;
		case CS_DISCONNECTED:
			// The command is discarded, since nothing is uploaded in this state.
			usercmdGen->GetDirectUsercmd();
			gameTimeResidual = usercmd_msec - 1;
			predictOffset = 0;
			break;
		case CS_CHALLENGING:
		case CS_CONNECTING:
			usercmdGen->GetDirectUsercmd();
			SetupConnection();
			gameTimeResidual = usercmd_msec - 1;
			predictOffset = 0;
			break;
		case CS_CONNECTED:
			if (CheckTimeout()) {
				return;
			}
			Idle();
			gameTimeResidual = 0;
			break;
		case CS_INGAME:
			if (CheckTimeout()) {
				return;
			}
			// SendUserInfoToServer also stores the new values in mapSpawnData, so it has to come
			// before SetUserInfo, which passes that stored copy to the game. The flag is cleared
			// last, or the same change would be sent again next frame.
			if (cvarSystem->GetModifiedFlags() & CVAR_USERINFO) {
				game->ThrottleUserInfo();
				SendUserInfoToServer();
				game->SetUserInfo(clientNum, sessLocal.mapSpawnData.userInfo[clientNum], true, false);
				cvarSystem->ClearModifiedFlags(CVAR_USERINFO);
			}
			RunPrediction();
			break;
	}
}

// Runs each frame while the map is awaited; SendEmptyToServer itself limits how often a message
// leaves.
void kaAsyncClient::Idle() {
	usercmdGen->GetDirectUsercmd();
	SendEmptyToServer();
}

// A user command per tic of the time gathered, each followed by the predicted
// frames up to it.
void kaAsyncClient::RunPrediction() {
	// With a tic of zero the loop below would never use up the residual and would not end.
	if (usercmd_msec <= 0) {
		return;
	}
	// predictOffset shifts the moment a tic is due but is not used up. With a tic of 16 and a
	// residual of 40, an offset of 0 runs two tics and leaves 8; an offset of -10 runs one and
	// leaves 24, as 24 - 10 is below 16.
	while (gameTimeResidual + predictOffset >= usercmd_msec) {
		// Must come before gameFrame moves on: it stores the local command in the slot of the
		// current gameFrame, which the prediction loop below then reads.
		SendUsercmdsToServer();
		gameFrame++;
		gameTime += usercmd_msec;
		gameTimeResidual -= usercmd_msec;
		// the ring holds no more frames than this to predict from
		if (gameFrame - snapshotGameFrame > USERCMD_BACKUP) {
			// The time is moved first because it needs the old snapshotGameFrame. With a ring of
			// 64, gameFrame 100 and snapshotGameFrame 30, six frames are skipped: the time gains
			// six tics and the frame becomes 36.
			snapshotGameTime += (gameFrame - USERCMD_BACKUP - snapshotGameFrame) * usercmd_msec;
			snapshotGameFrame = gameFrame - USERCMD_BACKUP;
		}
		// Without a new snapshot this predicts just the one frame added above. A snapshot sets
		// snapshotGameFrame back to the server's frame, so every frame from there up to gameFrame
		// is predicted again on the corrected state.
		while (snapshotGameFrame < gameFrame) {
			DuplicateUsercmds(snapshotGameFrame, snapshotGameTime);
			// True only for the newest frame of the final tic: the residual is already reduced
			// here, so the second test tells whether the outer loop will run once more.
			const bool lastPredictFrame = snapshotGameFrame + 1 >= gameFrame &&
				gameTimeResidual + predictOffset < usercmd_msec;
			const gameFrameResult_t result = game->ClientPrediction(clientNum,
				userCmds[snapshotGameFrame & (USERCMD_BACKUP - 1)], lastPredictFrame);
			kaAsyncNetwork::ExecuteSessionCommand(result.sessionCommand);
			snapshotGameFrame++;
			snapshotGameTime += usercmd_msec;
		}
	}
}

void kaAsyncClient::DuplicateUsercmds(int frame, int time) {
	const int current = frame & (USERCMD_BACKUP - 1);
	// The mask wraps the index, which needs a ring size that is a power of two. Frame 0 takes the
	// last slot as its predecessor, since -1 masked gives the size minus 1. Calling this in rising
	// frame order lets a player's last known command carry forward over several frames.
	const int previous = (frame - 1) & (USERCMD_BACKUP - 1);
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		kaAsyncNetwork::DuplicateUsercmd(userCmds[previous][i], userCmds[current][i], frame, time);
	}
}

void kaAsyncClient::PacifierUpdate() {
	if (!active) {
		return;
	}
	// Refreshed before the send, which measures its delay on realTime. clientTime is left alone,
	// so the blocked time up to here never enters the game clock, and the next UpdateTime measures
	// from this point.
	realTime = kaLib::sys->GetMilliseconds();
	SendEmptyToServer(false, true);
}

// ---------------------------------------------------------------- the game's start

void kaAsyncClient::InitGame(int initId, int frame, int time, const kaDict &serverInfo) {
	// Both counters start at the same frame, so there is nothing to predict until the first tic
	// advances gameFrame.
	snapshotGameFrame = gameFrame = frame;
	snapshotGameTime = gameTime = time;
	gameInitId = initId;
	gameTimeResidual = 0;
	// Commands of the previous game carry frame numbers that could match frames of the new one, so
	// the whole ring is emptied.
	memset(userCmds, 0, sizeof(userCmds));
	mapSpawnData_t &data = sessLocal.mapSpawnData;
	for (kaDict &info : data.userInfo) {
		info.Clear();
	}
	data.serverInfo = serverInfo;
}

void kaAsyncClient::ProcessGameInit(int initId, const kaBitMsg &msg) {
	// 64 bits are the frame and the time read below.
	if (msg.RemainingReadBits() < 64) {
		Malformed(serverAddress, "game init");
		return;
	}
	const int frame = msg.ReadInt();
	const int time = msg.ReadInt();
	kaDict serverInfo;
	// No base is given, since the client holds no earlier server info that this message could
	// build on.
	msg.ReadDeltaDict(serverInfo, nullptr);
	InitGame(initId, frame, time, serverInfo);
	channel.ResetRate();
	if (kaAsyncNetwork::verbose.GetInteger()) {
		common->Printf("received gameinit, gameInitId = %d, gameFrame = %d, gameTime = %d\n", gameInitId, gameFrame,
			gameTime);
	}
	soundSystem->SetMute(true);
	if (serverInfo.GetInt("si_pure")) {
		// the map loads once the pure list came and matched
		session->SetGUI(netMenuGui, HandleGuiCommand);
		session->MessageBox(MSGBOX_ABORT, Localized("#str_04317"), Localized("#str_04318"), false, "pure_abort");
		return;
	}
	session->SetGUI(nullptr, nullptr);
	session->LoadServerMap();
}

// ---------------------------------------------------------------- unreliable messages

void kaAsyncClient::ProcessUnreliableServerMessage(const kaBitMsg &msg) {
	// 40 bits are the 32-bit game init id and the 8-bit type.
	if (msg.RemainingReadBits() < 40) {
		Malformed(serverAddress, "message");
		return;
	}
	const int id = msg.ReadInt();
	const int type = msg.ReadByte();
	switch (type) {
		case SERVER_UNRELIABLE_EMPTY:
			if (kaAsyncNetwork::verbose.GetInteger()) {
				common->Printf("received empty message from server\n");
			}
			break;
		case SERVER_UNRELIABLE_PING:
			if (msg.RemainingReadBits() < 32) {
				Malformed(serverAddress, "ping");
				break;
			}
			if (kaAsyncNetwork::verbose.GetInteger() == 2) {
				common->Printf("received ping message from server\n");
			}
			// The server's time value goes back unchanged.
			SendPingResponseToServer(msg.ReadInt());
			break;
		case SERVER_UNRELIABLE_GAMEINIT:
			// The id is not compared with gameInitId here, because this message is what sets it.
			ProcessGameInit(id, msg);
			break;
		case SERVER_UNRELIABLE_SNAPSHOT:
			// A snapshot of another game init has frame numbers and state that do not belong to
			// the running game.
			if (id != gameInitId) {
				if (kaAsyncNetwork::verbose.GetInteger()) {
					common->Printf("ignoring snapshot with != gameInitId\n");
				}
				break;
			}
			ProcessSnapshot(msg);
			break;
		default:
			common->Printf("unknown unreliable server message %d\n", type);
			break;
	}
}

void kaAsyncClient::ProcessSnapshot(const kaBitMsg &msg) {
	if (msg.RemainingReadBits() < SNAPSHOT_HEADER_BITS) {
		Malformed(serverAddress, "snapshot");
		return;
	}
	// Kept in a member because each unreliable message to the server reports it back.
	snapshotSequence = msg.ReadInt();
	snapshotGameFrame = msg.ReadInt();
	snapshotGameTime = msg.ReadInt();
	const int numDuplicatedUsercmds = msg.ReadByte();
	const int aheadOfServer = msg.ReadShort();
	// The game reads its part from the same message and leaves the read position at the relayed
	// commands, so the two calls cannot change places.
	game->ClientReadSnapshot(clientNum, snapshotSequence, snapshotGameFrame, snapshotGameTime,
		numDuplicatedUsercmds, aheadOfServer, msg);
	ReadRelayedUserCmds(msg);

	if (clientState == CS_CONNECTED) {
		clientState = CS_INGAME;
		gameTimeResidual = 0;
		if (kaAsyncNetwork::verbose.GetInteger()) {
			common->Printf("received first snapshot, gameInitId = %d, gameFrame %d gameTime %d\n", gameInitId,
				snapshotGameFrame, snapshotGameTime);
		}
	}

	const int maxPrediction = kaAsyncNetwork::clientMaxPrediction.GetInteger();
	// Game time behind the snapshot, or more than maxPrediction ahead, is not eased back but set
	// to the snapshot. With a limit of 1000 and a snapshot at 5000, a gameTime of 6200 becomes
	// 5000, while 5900 is left to the gradual correction below.
	if (gameTime < snapshotGameTime || (long long)gameTime > (long long)snapshotGameTime + maxPrediction) {
		gameTime = snapshotGameTime;
		gameFrame = snapshotGameFrame;
		gameTimeResidual = Clamp(gameTimeResidual, -maxPrediction, maxPrediction);
		predictOffset = Clamp(predictOffset, -maxPrediction, maxPrediction);
	}
	const int minPrediction = kaAsyncNetwork::clientPrediction.GetInteger();
	// Moves by one millisecond per snapshot, up while the reported lead is under the minimum and
	// down otherwise, so a single odd snapshot hardly changes it.
	prediction += aheadOfServer < minPrediction ? 1 : -1;
	prediction = Clamp(prediction, minPrediction, maxPrediction);
	lastSnapshotTime = clientTime;

	// a large error is corrected a quarter per snapshot, a small one by 1 ms
	const long long delta = (long long)gameTime - ((long long)snapshotGameTime + prediction);
	// With gameTime 5100, a snapshot at 5000 and prediction 60, delta is 40 and the offset falls
	// by 11, which delays coming tics; a delta of -40 raises it by 11. A delta of 0 still lowers
	// it by 1, so the offset hovers instead of settling.
	predictOffset = Clamp(predictOffset - (delta / 4 + (delta >= 0 ? 1 : -1)), -0x7FFFFFFF, 0x7FFFFFFF);

	if (kaAsyncNetwork::verbose.GetInteger() == 2) {
		common->Printf("received snapshot, gameInitId = %d, gameFrame = %d, gameTime = %d\n", gameInitId, gameFrame,
			gameTime);
		if (numDuplicatedUsercmds) {
			common->Printf("server duplicated %d user commands before snapshot %d\n", numDuplicatedUsercmds,
				snapshotGameFrame);
		}
	}
}

// Entries of {client, count, commands} up to a client number of 32 or more,
// or the end of the message.
void kaAsyncClient::ReadRelayedUserCmds(const kaBitMsg &msg) {
	for (int entry = 0; entry < MAX_ASYNC_CLIENTS && msg.RemainingReadBits() >= 8; entry++) {
		const int c = msg.ReadByte();
		if (c >= MAX_ASYNC_CLIENTS) {
			break;
		}
		const int count = msg.ReadByte();
		if (count > MAX_RELAYED_USERCMDS) {
			common->Error("snapshot %d contains too many user commands for client %d", snapshotSequence, c);
		}
		const usercmd_t *last = nullptr;
		int j = 0;
		for (; j < count && msg.RemainingReadBits() > 0; j++) {
			// The first command belongs to the snapshot's own frame: with snapshotGameFrame 100
			// and a count of 3, slots 100 to 102 are filled, masked to the ring. Each is read as a
			// delta against the one before it, the first against none.
			usercmd_t &cmd = userCmds[(snapshotGameFrame + j) & (USERCMD_BACKUP - 1)][c];
			kaAsyncNetwork::ReadUserCmdDelta(msg, cmd, last);
			cmd.gameFrame = snapshotGameFrame + j;
			cmd.duplicateCount = 0;
			last = &cmd;
		}
		// Goes on from where reading stopped, also when the message ended early, and covers the
		// rest of the ring. It wipes the stamps of this player's older commands, so that they do
		// not pass for commands of coming frames.
		for (; j < USERCMD_BACKUP; j++) {
			usercmd_t &cmd = userCmds[(snapshotGameFrame + j) & (USERCMD_BACKUP - 1)][c];
			cmd.gameFrame = 0;
			cmd.gameTime = 0;
		}
	}
}

// ---------------------------------------------------------------- reliable messages

void kaAsyncClient::ProcessReliableServerMessages() {
	static byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	// a message that ends the connection ends the reading
	while (clientState >= CS_CONNECTED && channel.GetReliableMessage(msg)) {
		const int id = msg.ReadByte();
		switch (id) {
			case SERVER_RELIABLE_PURE:
				ProcessReliableMessagePure(msg);
				break;
			case SERVER_RELIABLE_RELOAD:
				if (kaAsyncNetwork::verbose.GetBool()) {
					common->Printf("got MESSAGE_RELOAD from server\n");
				}
				// Queued and not run here, so the connection is not rebuilt in the middle of this
				// reading loop.
				cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "reconnect\n");
				break;
			case SERVER_RELIABLE_CLIENTINFO:
				ProcessReliableClientInfo(msg);
				break;
			case SERVER_RELIABLE_SYNCEDCVARS: {
				kaDict &synced = sessLocal.mapSpawnData.syncedVars;
				// A copy is needed because the delta is read into the same dictionary it is based
				// on.
				const kaDict base = synced;
				msg.ReadDeltaDict(synced, &base);
				kaAsyncNetwork::SetFlaggedCVarsFromDict(synced, CVAR_NETWORKSYNC);
				// Runs after the server's values are applied, so that it acts on the allowCheats
				// setting they may have changed.
				if (!kaAsyncNetwork::allowCheats.GetBool()) {
					cvarSystem->ResetFlaggedVariables(CVAR_CHEAT);
				}
				break;
			}
			case SERVER_RELIABLE_PRINT: {
				char text[1024];
				msg.ReadString(text, sizeof(text));
				common->Printf("%s\n", text);
				break;
			}
			case SERVER_RELIABLE_DISCONNECT:
				ProcessReliableDisconnect(msg);
				break;
			case SERVER_RELIABLE_APPLYSNAPSHOT: {
				if (msg.RemainingReadBits() < 32) {
					Malformed(serverAddress, "snapshot application");
					break;
				}
				const int sequence = msg.ReadInt();
				if (!game->ClientApplySnapshot(clientNum, sequence)) {
					session->Stop();
					common->Error("couldn't apply snapshot %d", sequence);
				}
				break;
			}
			case SERVER_RELIABLE_ENTERGAME:
				SendUserInfoToServer();
				game->SetUserInfo(clientNum, sessLocal.mapSpawnData.userInfo[clientNum], true, false);
				// The complete info has just gone out, so a pending change flag would only make
				// RunFrame send it again.
				cvarSystem->ClearModifiedFlags(CVAR_USERINFO);
				break;
			default:
				// Ids not handled above belong to the game, which reads on from just after the id
				// byte.
				game->ClientProcessReliableMessage(clientNum, msg);
				break;
		}
	}
}

void kaAsyncClient::ProcessReliableClientInfo(const kaBitMsg &msg) {
	// Nine bits are the client number and the one-bit delta flag.
	if (msg.RemainingReadBits() < 9) {
		Malformed(serverAddress, "client info");
		return;
	}
	const int c = msg.ReadByte();
	const bool delta = msg.ReadBits(1) != 0;
	if (c >= MAX_ASYNC_CLIENTS) {
		Malformed(serverAddress, "client info");
		return;
	}
	kaDict &info = sessLocal.mapSpawnData.userInfo[c];
	// The old values are copied since info is overwritten while the delta against them is read.
	const kaDict base = info;
	msg.ReadDeltaDict(info, delta ? &base : nullptr);
	if (c == clientNum) {
		common->DPrintf("local user info modified by server\n");
		kaAsyncNetwork::SetFlaggedCVarsFromDict(info, CVAR_USERINFO);
		// Setting the cvars can mark them as modified; without this the server's own change would
		// be sent back to it by the next frame.
		cvarSystem->ClearModifiedFlags(CVAR_USERINFO);
	}
	game->SetUserInfo(c, info, true, false);
}

void kaAsyncClient::ProcessReliableDisconnect(const kaBitMsg &msg) {
	if (msg.RemainingReadBits() < 32) {
		Malformed(serverAddress, "disconnect");
		return;
	}
	const int c = msg.ReadInt();
	char text[1024];
	msg.ReadString(text, sizeof(text));
	const char *reason = Localized(text);
	// The own number is tested first because it ends the session; for another player only a chat
	// line is shown and the slot emptied.
	if (c == clientNum) {
		// Copied so that the text does not depend on what Localized returned once the session is
		// stopped.
		const kaStr shown = reason;
		session->Stop();
		session->MessageBox(MSGBOX_OK, shown.c_str(), Localized("#str_04319"), true);
		session->StartMenu();
		return;
	}
	if (c < 0 || c >= MAX_ASYNC_CLIENTS) {
		Malformed(serverAddress, "disconnect");
		return;
	}
	common->Printf("client %d %s\n", c, reason);
	kaDict &info = sessLocal.mapSpawnData.userInfo[c];
	// Name and reason come from the network, so both pass through CommandText before they are put
	// into a quoted command. The name has to be read before info is cleared below.
	const kaStr line = va("addChatLine \"%s^0 %s\"", CommandText(info.GetString("ui_name")).c_str(),
		CommandText(reason).c_str());
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, line.c_str());
	info.Clear();
}

// ---------------------------------------------------------------- messages to the server

void kaAsyncClient::BeginUnreliable(kaBitMsg &msg, int initId, int type) const {
	// The header takes 13 bytes, three ints and the type, which is why 32-byte buffers suffice for
	// the empty message and the ping response. The first and third values tell the server what has
	// arrived here.
	msg.WriteInt(lastServerSequence);
	msg.WriteInt(initId);
	msg.WriteInt(snapshotSequence);
	msg.WriteByte(type);
}

void kaAsyncClient::SendToServer(const kaBitMsg &msg) {
	channel.SendMessage(clientPort, clientTime, msg);
	// All parts of a long message leave in this call, so no caller has to carry fragments over to
	// a later frame.
	while (channel.UnsentFragmentsLeft()) {
		channel.SendNextFragment(clientPort, clientTime);
	}
}

void kaAsyncClient::QueueReliable(const kaBitMsg &msg) {
	// A reliable message must not be dropped silently: the user info deltas, for one, build on the
	// message before, so a full queue is an error.
	if (!channel.SendReliableMessage(msg)) {
		common->Error("client->server reliable messages overflow\n");
	}
}

void kaAsyncClient::SendEmptyToServer(bool force, bool mapLoad) {
	// If the stored time lies ahead of the clock, the difference below would be negative and hold
	// back messages until the clock caught up.
	if (lastEmptyTime > realTime) {
		lastEmptyTime = realTime;
	}
	if (!force && realTime - lastEmptyTime < EMPTY_MESSAGE_DELAY) {
		return;
	}
	if (kaAsyncNetwork::verbose.GetInteger()) {
		common->Printf("sending empty to server, gameInitId = %d\n", mapLoad ? KA_MAP_LOAD : gameInitId);
	}
	byte buffer[32];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	// During a load KA_MAP_LOAD takes the place of the game init id, so the message is marked as
	// coming from a loading client.
	BeginUnreliable(msg, mapLoad ? KA_MAP_LOAD : gameInitId, CLIENT_UNRELIABLE_EMPTY);
	SendToServer(msg);
	lastEmptyTime = realTime;
}

void kaAsyncClient::SendPingResponseToServer(int time) {
	if (kaAsyncNetwork::verbose.GetInteger() == 2) {
		common->Printf("sending ping response to server, gameInitId = %d\n", gameInitId);
	}
	byte buffer[32];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	BeginUnreliable(msg, gameInitId, CLIENT_UNRELIABLE_PINGRESPONSE);
	msg.WriteInt(time);
	SendToServer(msg);
}

void kaAsyncClient::SendUsercmdsToServer() {
	if (kaAsyncNetwork::verbose.GetInteger() == 2) {
		common->Printf("sending usercmd to server: gameInitId = %d, gameFrame = %d, gameTime = %d\n", gameInitId,
			gameFrame, gameTime);
	}
	// Written straight into the ring, where prediction reads it this tic and later uploads find it
	// again as a backup.
	usercmd_t &cmd = userCmds[gameFrame & (USERCMD_BACKUP - 1)][clientNum];
	cmd = usercmdGen->GetDirectUsercmd();
	cmd.gameFrame = gameFrame;
	cmd.gameTime = gameTime;

	const int backup = Clamp(kaAsyncNetwork::clientUsercmdBackup.GetInteger(), 0, MAX_USERCMD_BACKUP);
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	BeginUnreliable(msg, gameInitId, CLIENT_UNRELIABLE_USERCMD);
	// The field has 16 bits, so the value is limited before it is written.
	msg.WriteShort(Clamp(prediction, -32768, 32767));
	msg.WriteInt(gameFrame);
	msg.WriteByte(backup + 1);
	const usercmd_t *last = nullptr;
	// Oldest first, each as a delta to the one before, so the reader must take them in this order.
	// With gameFrame 50 and a backup of 2, frames 48, 49 and 50 go out and the count is 3. A lost
	// packet costs no command as long as a later one still repeats it.
	for (int i = gameFrame - backup; i <= gameFrame; i++) {
		const usercmd_t &sent = userCmds[i & (USERCMD_BACKUP - 1)][clientNum];
		kaAsyncNetwork::WriteUserCmdDelta(msg, sent, last);
		last = &sent;
	}
	SendToServer(msg);
}

void kaAsyncClient::SendUserInfoToServer() {
	if (clientState < CS_CONNECTED) {
		return;
	}
	// Taken as a copy, so it can be both written to the message and stored afterwards.
	const kaDict info = *cvarSystem->MoveCVarsToDict(CVAR_USERINFO);
	kaDict &stored = sessLocal.mapSpawnData.userInfo[clientNum];
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteByte(CLIENT_RELIABLE_CLIENTINFO);
	msg.WriteDeltaDict(info, &stored);
	QueueReliable(msg);
	// Replaced only after the delta is written, because the old values are its base; the next
	// delta then builds on what was sent here.
	stored = info;
}

void kaAsyncClient::SendReliableGameMessage(const kaBitMsg &msg) {
	if (clientState != CS_INGAME) {
		return;
	}
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg out;
	out.Init(buffer, sizeof(buffer));
	// The id byte tells the server to pass the rest on to its game; the payload follows unchanged.
	out.WriteByte(CLIENT_RELIABLE_GAME);
	out.WriteData(msg.GetData(), msg.GetSize());
	QueueReliable(out);
}

// ---------------------------------------------------------------- statistics

int kaAsyncClient::GetPrediction() const {
	// This and the tests below compare enum values, so they rely on CS_CONNECTED and CS_INGAME
	// staying the last two states.
	return clientState < CS_CONNECTED ? -1 : prediction;
}

int kaAsyncClient::GetTimeSinceLastPacket() const {
	// Measured on clientTime, which each UpdateTime advances by at most its clamp, so after a
	// stall the result is less than the real time passed.
	return clientState < CS_CONNECTED ? -1 : clientTime - lastPacketTime;
}

int kaAsyncClient::GetOutgoingRate() const {
	return clientState < CS_CONNECTED ? -1 : channel.GetOutgoingRate();
}

int kaAsyncClient::GetIncomingRate() const {
	return clientState < CS_CONNECTED ? -1 : channel.GetIncomingRate();
}

float kaAsyncClient::GetOutgoingCompression() const {
	return clientState < CS_CONNECTED ? 0.0f : channel.GetOutgoingCompression();
}

float kaAsyncClient::GetIncomingCompression() const {
	return clientState < CS_CONNECTED ? 0.0f : channel.GetIncomingCompression();
}

float kaAsyncClient::GetIncomingPacketLoss() const {
	return clientState < CS_CONNECTED ? 0.0f : channel.GetIncomingPacketLoss();
}
