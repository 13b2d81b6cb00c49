// The server's frame: the clock, the packets of the clients through their
// channels, the game frames driven by the clients' user commands, snapshots,
// pings and keep-alive messages paced by each channel, time-outs, the idle
// flag and the statistics.
#include <cstring>

#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncServer.h"
#include "framework/services/Game.h"
#include "framework/session/SessionLocal.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"

namespace {

const int MAX_FRAME_ELAPSED = 100;  // a stalled host does not make the server jump
const int KEEPALIVE_DELAY = 500;    // real time between empty messages, and between pings
// Counted in server ms since a slot's input last changed; keep-alive packets do not count as
// input.
const int IDLE_TIME = 30000;
// 0x70000001 is 1879048193 ms, about 21.7 days of server time, which leaves some three days below
// the largest int.
const int MAP_RESTART_TIME = 0x70000001;  // before the server time overflows
const int MAX_RELAY = 10;
const int MAX_USERCMD_BYTES = 24;  // one command in its delta coding, at most

// a client's user info is a few settings; this is plenty
const int MAX_USERINFO_SIZE = 2048;

// Sums the lengths of all keys and values, plus two for the terminators of each pair: a key of 7
// letters with a value of 3 counts 12. An empty dictionary gives 0.
int UserInfoSize(const kaDict &info) {
	int size = 0;
	for (int i = 0; i < info.GetNumKeyVals(); i++) {
		size += info.GetKeyVal(i)->GetKey().Length() + info.GetKeyVal(i)->GetValue().Length() + 2;
	}
	return size;
}

// Takes a long long so that callers can subtract two ints without overflow; since both bounds are
// ints, the result fits an int.
int Clamp(long long value, int low, int high) {
	return value < low ? low : value > high ? high : int(value);
}

}  // namespace

// Real time is taken over as it is, while server time grows by at most clamp. After a stall of 250
// ms with a clamp of 100, both serverTime and the result advance by 100 and the other 150 ms are
// gone for good. A clock that steps back or wraps counts as 0, so serverTime does not run
// backwards.
int kaAsyncServer::UpdateTime(int clamp) {
	const int previous = realTime;
	realTime = kaLib::sys->GetMilliseconds();
	const int elapsed = Clamp((long long)realTime - previous, 0, clamp);
	serverTime += elapsed;
	return elapsed;
}

// The client sends the identifier back in its own unreliable messages, and
// ProcessUnreliableClientMessage uses it to tell messages of the current game from those of an
// earlier one.
void kaAsyncServer::BeginUnreliable(kaBitMsg &msg, int type) const {
	msg.WriteInt(gameInitId);
	msg.WriteByte(type);
}

void kaAsyncServer::ReadPort(bool connectionlessOnly) {
	// Static to keep a whole message off the stack. Each packet overwrites the one before, so a
	// handler must copy what it wants to keep.
	static byte buffer[MAX_MESSAGE_SIZE];
	netadr_t from;
	int size;
	while (serverPort.GetPacket(from, buffer, size, sizeof(buffer))) {
		kaBitMsg msg;
		msg.Init(buffer, sizeof(buffer));
		// The size is cut to what arrived, so reads end there and do not run into the remains of
		// an earlier, longer packet.
		msg.SetSize(size);
		msg.ResetRead();
		if (connectionlessOnly) {
			// Any other packet is taken off the port here and discarded.
			if (msg.ReadShort() == CONNECTIONLESS_MESSAGE_ID) {
				ConnectionlessMessage(from, msg);
			}
		} else {
			ProcessMessage(from, msg);
		}
	}
}

void kaAsyncServer::ProcessConnectionLessMessages() {
	if (!serverPort.GetPort()) {
		return;
	}
	ReadPort(true);
}

// The order matters: the clock first, then the packets, so that fresh user commands are in the
// ring before the game frames consume them, and the sending last, so that snapshots show the
// frames just run.
void kaAsyncServer::RunFrame() {
	const int elapsed = UpdateTime(MAX_FRAME_ELAPSED);
	if (!serverPort.GetPort()) {
		return;
	}
	if (!active) {
		ProcessConnectionLessMessages();
		return;
	}
	gameTimeResidual += elapsed;
	ReadPort(false);
	// The clock is read a second time to count the time spent on the packets as well. Both results
	// go into the residual; time that passes while the server is inactive does not, so no game
	// frames pile up for it.
	gameTimeResidual += UpdateTime(MAX_FRAME_ELAPSED);
	MasterHeartbeat(false);
	CheckClientTimeouts();
	UpdateIdleFlag();
	if (serverTime >= MAP_RESTART_TIME) {
		ExecuteMapChange();
		return;
	}
	if (cvarSystem->GetModifiedFlags() & CVAR_NETWORKSYNC) {
		SendSyncedCvarsBroadcast(*cvarSystem->MoveCVarsToDict(CVAR_NETWORKSYNC));
		cvarSystem->ClearModifiedFlags(CVAR_NETWORKSYNC);
	}
	// Only a listen server has a player whose settings live in these variables; a dedicated server
	// just clears the flag.
	if (cvarSystem->GetModifiedFlags() & CVAR_USERINFO) {
		if (localClientNum >= 0) {
			game->ThrottleUserInfo();
			SendUserInfoBroadcast(localClientNum, *cvarSystem->MoveCVarsToDict(CVAR_USERINFO));
		}
		cvarSystem->ClearModifiedFlags(CVAR_USERINFO);
	}
	// Runs as many whole frames as the residual holds: with 16 ms frames and 50 ms, three frames
	// run and 2 ms stay for the next call. The test for a positive usercmd_msec keeps a zero from
	// looping forever.
	while (usercmd_msec > 0 && gameTimeResidual >= usercmd_msec) {
		if (localClientNum >= 0) {
			// Written before the duplication, so that the local player's entry for this frame
			// already holds real input.
			LocalClientInput();
		}
		DuplicateUsercmds(gameFrame, gameTime);
		const gameFrameResult_t result = game->RunFrame(userCmds[gameFrame & (USERCMD_BACKUP - 1)]);
		kaAsyncNetwork::ExecuteSessionCommand(result.sessionCommand);
		gameFrame++;
		gameTime += usercmd_msec;
		gameTimeResidual -= usercmd_msec;
	}
	// gameFrame now names the next frame, which has not run. Its entries are filled here because
	// WriteRelayedUserCmds reads from gameFrame on and sends at least one command per relayed
	// slot.
	DuplicateUsercmds(gameFrame, gameTime);

	// Read once ahead of the loop and cleared only at the end of the frame, so that every slot
	// sees the same change.
	const bool rateChanged = kaAsyncNetwork::serverMaxClientRate.IsModified();
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		clientSlot_t &c = clients[i];
		// Dropped slots stay in the loop: their channels still have to deliver what is pending
		// until CheckClientTimeouts frees them.
		if (c.state == SCS_UNUSED || i == localClientNum) {
			continue;
		}
		if (rateChanged) {
			const int maxRate = kaAsyncNetwork::serverMaxClientRate.GetInteger();
			c.channel.SetMaxOutgoingRate(c.rate < maxRate ? c.rate : maxRate);
		}
		if (!c.channel.ReadyToSend(serverTime)) {
			continue;
		}
		// A message already begun is finished before a new one is put on the channel.
		if (c.channel.UnsentFragmentsLeft()) {
			c.channel.SendNextFragment(serverPort, serverTime);
		} else if (c.state == SCS_PLAYING) {
			// A ping goes out only in a frame where no snapshot is due yet.
			if (!SendSnapshotToClient(i)) {
				SendPingToClient(i);
			}
		} else {
			SendEmptyToClient(i);
		}
	}
	if (com_showAsyncStats.GetBool()) {
		UpdateAsyncStatsAvg();
		if (kaAsyncNetwork::serverDedicated.GetInteger() && serverTime >= nextAsyncStatsTime) {
			common->Printf("delay = %d msec, total outgoing rate = %d KB/s, total incoming rate = %d KB/s\n",
				gameTimeResidual, GetOutgoingRate() >> 10, GetIncomingRate() >> 10);
			for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
				const int outRate = GetClientOutgoingRate(i);
				const int inRate = GetClientIncomingRate(i);
				if (clients[i].state >= SCS_ACCEPTED && outRate != -1 && inRate != -1) {
					common->Printf("client %d: out rate = %d B/s (% -2.1f%%), in rate = %d B/s (% -2.1f%%)\n", i,
						outRate, GetClientOutgoingCompression(i), inRate, GetClientIncomingCompression(i));
				}
			}
			kaStr msg;
			GetAsyncStatsAvgMsg(msg);
			common->Printf("%s\n", msg.c_str());
			nextAsyncStatsTime = serverTime + 1000;
		}
	}
	kaAsyncNetwork::serverMaxClientRate.ClearModified();
}

// Both limits are moments in server time: at 100000 ms with a time-out of 5 seconds, a slot last
// heard before 95000 has expired. A dropped slot is freed, a connected one is dropped first and so
// still passes through the zombie period.
void kaAsyncServer::CheckClientTimeouts() {
	const int zombieTimeout = serverTime - kaAsyncNetwork::serverZombieTimeout.GetInteger() * 1000;
	const int clientTimeout = serverTime - kaAsyncNetwork::serverClientTimeout.GetInteger() * 1000;
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		clientSlot_t &c = clients[i];
		if (i == localClientNum) {
			continue;
		}
		// A packet time ahead of the clock is pulled back; otherwise the slot could not expire
		// until the clock had caught up.
		if (c.lastPacketTime > serverTime) {
			c.lastPacketTime = serverTime;
			continue;
		}
		if (c.state == SCS_DROPPED && c.lastPacketTime < zombieTimeout) {
			c.channel.Shutdown();
			c.state = SCS_UNUSED;
		} else if (c.state >= SCS_PUREWAIT && c.lastPacketTime < clientTimeout) {
			DropClient(i, "#str_07137");
		}
	}
}

// Idle means that somebody is connected and every connected slot has been without new input for
// more than 30000 ms; an empty server is not idle. The server info goes to the game only when the
// flag changes.
void kaAsyncServer::UpdateIdleFlag() {
	bool connected = false;
	bool idle = true;
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		if (clients[i].state >= SCS_ACCEPTED) {
			connected = true;
			if (serverTime - clients[i].lastInputTime <= IDLE_TIME) {
				idle = false;
			}
		}
	}
	idle = idle && connected;
	// a start-up-only variable to the user, so the server's own change is forced
	if (kaAsyncNetwork::idleServer.GetBool() != idle) {
		kaAsyncNetwork::idleServer.InternalSetBool(idle);
		sessLocal.mapSpawnData.serverInfo.Set("si_idleServer", kaAsyncNetwork::idleServer.GetString());
		game->SetServerInfo(sessLocal.mapSpawnData.serverInfo);
	}
}

// ------------------------------------------------------------ client messages

int kaAsyncServer::ProcessMessage(const netadr_t from, kaBitMsg &msg) {
	// The first 16 bits are either the connectionless mark or the client's self-chosen id. Ids may
	// collide between slots, so the loop below goes on until the address and port match too.
	const int id = msg.ReadShort();
	if (id == CONNECTIONLESS_MESSAGE_ID) {
		ConnectionlessMessage(from, msg);
		return 0;
	}
	if (msg.UnreadBytes() < 4) {
		if (refusalLog.Allow(from, REFUSED_TINY, realTime, REFUSAL_LOG_PERIOD)) {
			common->DPrintf("%s: tiny packet\n", Sys_NetAdrToString(from));
		}
		return 0;
	}
	// a slot is owned by its address and port: another sender of the same
	// host cannot speak for it
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		clientSlot_t &c = clients[i];
		if (c.state == SCS_UNUSED || c.clientId != id) {
			continue;
		}
		const netadr_t adr = c.channel.GetRemoteAddress();
		if (!Sys_CompareNetAdrBase(adr, from) || adr.port != from.port) {
			continue;
		}
		int sequence;
		// The channel sees the packet before the state is tested, so a dropped client's channel
		// keeps working while the contents are ignored. As lastPacketTime is not renewed for such
		// a slot, its packets cannot prolong the zombie period.
		if (!c.channel.Process(from, serverTime, msg, sequence)) {
			return 0;
		}
		if (c.state == SCS_DROPPED) {
			return 0;
		}
		c.lastPacketTime = serverTime;
		// Reliable messages come first; if one of them drops the client, the unreliable part
		// returns at its first test.
		ProcessReliableClientMessages(i);
		ProcessUnreliableClientMessage(i, msg);
		return 0;
	}
	// No slot matches, so the sender is told that it is not connected, at most once in 500 ms per
	// sender.
	if (answers.Allow(from, ANSWERED_DISCONNECT, realTime, KEEPALIVE_DELAY)) {
		byte buffer[32];
		kaBitMsg out;
		out.Init(buffer, sizeof(buffer));
		out.WriteShort(CONNECTIONLESS_MESSAGE_ID);
		out.WriteString("disconnect");
		serverPort.SendPacket(from, out.GetData(), out.GetSize());
	}
	return 0;
}

void kaAsyncServer::ProcessUnreliableClientMessage(int clientNum, const kaBitMsg &msg) {
	clientSlot_t &c = clients[clientNum];
	if (c.state == SCS_DROPPED) {
		return;
	}
	const int serverMessageSequence = msg.ReadInt();
	const int id = msg.ReadInt();
	if (id == KA_MAP_LOAD) {
		if (kaAsyncNetwork::verbose.GetInteger()) {
			common->Printf("ignore unreliable msg from client %d, gameInitId == KA_MAP_LOAD\n", clientNum);
		}
		return;
	}
	if (id != gameInitId) {
		// If the init went out as sequence 40, a client that reports 41 with another identifier
		// has missed it and gets it again. One that reports 40 or less may still be on its way to
		// the new game and is left alone.
		if (serverMessageSequence > c.gameInitSequence) {
			// the client saw what followed the last game init but not the init itself
			c.state = SCS_ACCEPTED;
			SendGameInitToClient(clientNum);
			if (sessLocal.mapSpawnData.serverInfo.GetInt("si_pure")) {
				c.state = SCS_PUREWAIT;
				if (!SendReliablePureToClient(clientNum)) {
					c.state = SCS_ACCEPTED;
				}
			}
		} else if (kaAsyncNetwork::verbose.GetInteger()) {
			common->Printf("ignore unreliable msg from client %d, wrong gameInit, old sequence\n", clientNum);
		}
		return;
	}
	// Read only once the identifier matches, because the number refers to a snapshot of the
	// current game.
	c.ackSnapshotSequence = msg.ReadInt();
	if (c.state == SCS_PLAYING) {
		if (game->ServerApplySnapshot(clientNum, c.ackSnapshotSequence)) {
			SendApplySnapshotToClient(clientNum, c.ackSnapshotSequence);
		}
	} else if (c.state == SCS_ACCEPTED) {
		// The first message with the right identifier shows that the client has the game init. The
		// state is raised before the game is called, since game messages reach playing slots only.
		c.state = SCS_PLAYING;
		for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
			if (i != clientNum && clients[i].state >= SCS_ACCEPTED) {
				SendUserInfoToClient(clientNum, i, sessLocal.mapSpawnData.userInfo[i]);
			}
		}
		SendSyncedCvarsToClient(clientNum, sessLocal.mapSpawnData.syncedVars);
		SendEnterGameToClient(clientNum);
		game->ServerClientBegin(clientNum);
		game->ServerWriteInitialReliableMessages(clientNum);
	}
	// a reliable send above may have dropped the client
	if (c.state < SCS_PUREWAIT) {
		return;
	}
	const int type = msg.ReadByte();
	switch (type) {
		case CLIENT_UNRELIABLE_USERCMD:
			ReadUserCmds(clientNum, msg);
			break;
		case CLIENT_UNRELIABLE_PINGRESPONSE:
			// The client returns the realTime that SendPingToClient wrote: sent at 5000 and back
			// at 5080 gives 80. The value comes from the remote side, so the subtraction is
			// unsigned to keep an extreme one from overflowing.
			c.ping = int(unsigned(realTime) - unsigned(msg.ReadInt()));
			break;
		case CLIENT_UNRELIABLE_EMPTY:
			if (kaAsyncNetwork::verbose.GetInteger()) {
				common->Printf("received empty message for client %d\n", clientNum);
			}
			break;
		default:
			if (refusalLog.Allow(c.channel.GetRemoteAddress(), REFUSED_MESSAGE, realTime, REFUSAL_LOG_PERIOD)) {
				common->Printf("unknown unreliable message %d from client %d\n", type, clientNum);
			}
			break;
	}
}

// The message carries the newest frame number and a list of commands, oldest first, which go
// straight into the slot's column of the ring. The count is one byte, at most 255, so a message
// cannot reach the same of the 256 entries twice.
void kaAsyncServer::ReadUserCmds(int clientNum, const kaBitMsg &msg) {
	clientSlot_t &c = clients[clientNum];
	c.prediction = msg.ReadShort();
	const int frame = msg.ReadInt();
	const int count = msg.ReadByte();
	const usercmd_t *last = nullptr;
	// frames wrap like the ring they index; a message that runs out ends the list
	for (int k = 0; k < count && msg.RemainingReadBits() > 0; k++) {
		// With frame 100 and count 3 the commands are for 98, 99 and 100.
		const int f = int(unsigned(frame) - unsigned(count - 1 - k));
		usercmd_t &cmd = userCmds[f & (USERCMD_BACKUP - 1)][clientNum];
		// Each command is coded against the one before it in the same message; the first has no
		// base, so a lost packet does not spoil later ones.
		kaAsyncNetwork::ReadUserCmdDelta(msg, cmd, last);
		// Marks the entry as the client's own command, replacing any copy DuplicateUsercmds put
		// there.
		cmd.duplicateCount = 0;
		cmd.gameFrame = f;
		const usercmd_t &previous = userCmds[(f - 1) & (USERCMD_BACKUP - 1)][clientNum];
		if (kaAsyncNetwork::UsercmdInputChanged(previous, cmd)) {
			c.lastInputTime = serverTime;
		}
		last = &cmd;
	}
	// A message without commands leaves the slot's frame and time as they were.
	if (last) {
		c.gameFrame = last->gameFrame;
		c.gameTime = last->gameTime;
	}
	if (kaAsyncNetwork::verbose.GetInteger() == 2) {
		common->Printf("received user command for client %d, gameInitId = %d, gameFrame, %d gameTime %d\n",
			clientNum, gameInitId, c.gameFrame, c.gameTime);
	}
}

void kaAsyncServer::ProcessReliableClientMessages(int clientNum) {
	clientSlot_t &c = clients[clientNum];
	static byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	while (c.channel.GetReliableMessage(msg)) {
		const int number = msg.ReadByte();
		switch (number) {
			case CLIENT_RELIABLE_PURE:
				ProcessReliablePure(clientNum, msg);
				break;
			case CLIENT_RELIABLE_CLIENTINFO: {
				kaDict info;
				// Only differences are sent, so the server's stored info of this slot serves as
				// the base.
				msg.ReadDeltaDict(info, &sessLocal.mapSpawnData.userInfo[clientNum]);
				// every client gets it: one that does not fit their queues would drop them all
				if (UserInfoSize(info) > MAX_USERINFO_SIZE) {
					LogRefusal(c.channel.GetRemoteAddress(), REFUSED_USERINFO, "user info refused: too large");
					break;
				}
				SendUserInfoBroadcast(clientNum, info);
				break;
			}
			case CLIENT_RELIABLE_PRINT: {
				char string[1024];
				msg.ReadString(string, sizeof(string));
				common->Printf("%s\n", string);
				break;
			}
			case CLIENT_RELIABLE_DISCONNECT:
				DropClient(clientNum, "#str_07138");
				break;
			default:
				game->ServerProcessReliableMessage(clientNum, msg);
				break;
		}
		// a drop ends what the client has to say
		if (c.state < SCS_PUREWAIT) {
			return;
		}
	}
}

void kaAsyncServer::ProcessReliablePure(int clientNum, const kaBitMsg &msg) {
	const int id = msg.ReadInt();
	if (id != gameInitId) {
		common->DPrintf("client %d: ignoring reliable pure from an old gameInit (%d)\n", clientNum, id);
		return;
	}
	clientSlot_t &c = clients[clientNum];
	// A reply nobody waits for is answered with a reload, and the client falls back to accepted;
	// its next unreliable message with the right identifier then starts it in the game again.
	if (c.state != SCS_PUREWAIT) {
		common->DPrintf("client %d: got reliable pure while != SCS_PUREWAIT, sending a reload\n", clientNum);
		byte buffer[4];
		kaBitMsg out;
		out.Init(buffer, sizeof(buffer));
		out.WriteByte(SERVER_RELIABLE_RELOAD);
		SendReliable(clientNum, out);
		// SendReliable drops the client when its queue is full, and a dropped slot must not be
		// raised to accepted again.
		if (c.state >= SCS_PUREWAIT) {
			c.state = SCS_ACCEPTED;
		}
		return;
	}
	kaStr reply;
	// A null address makes clientNum name the sender; on failure the reply becomes the reason for
	// the drop.
	if (!VerifyChecksumMessage(clientNum, nullptr, msg, reply)) {
		DropClient(clientNum, reply.c_str());
		return;
	}
	common->DPrintf("client %d: passed pure checks (reliable channel)\n", clientNum);
	c.state = SCS_ACCEPTED;
}

// ------------------------------------------------------------ messages to the clients

bool kaAsyncServer::SendEmptyToClient(int clientNum, bool force) {
	clientSlot_t &c = clients[clientNum];
	// A stamp ahead of the clock would make the difference negative and hold the keep-alive back
	// until the clock caught up.
	if (c.lastEmptyTime > realTime) {
		c.lastEmptyTime = realTime;
	}
	// At 499 ms since the last empty message nothing is sent, at 500 it is; force skips the wait.
	if (!force && realTime - c.lastEmptyTime < KEEPALIVE_DELAY) {
		return false;
	}
	if (kaAsyncNetwork::verbose.GetInteger()) {
		common->Printf("sending empty to client %d: gameInitId = %d, gameFrame = %d, gameTime = %d\n", clientNum,
			gameInitId, gameFrame, gameTime);
	}
	byte buffer[16];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	BeginUnreliable(msg, SERVER_UNRELIABLE_EMPTY);
	c.channel.SendMessage(serverPort, serverTime, msg);
	c.lastEmptyTime = realTime;
	return true;
}

bool kaAsyncServer::SendPingToClient(int clientNum) {
	clientSlot_t &c = clients[clientNum];
	if (c.lastPingTime > realTime) {
		c.lastPingTime = realTime;
	}
	if (realTime - c.lastPingTime < KEEPALIVE_DELAY) {
		return false;
	}
	if (kaAsyncNetwork::verbose.GetInteger() == 2) {
		common->Printf("pinging client %d: gameInitId = %d, gameFrame = %d, gameTime = %d\n", clientNum, gameInitId,
			gameFrame, gameTime);
	}
	byte buffer[16];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	BeginUnreliable(msg, SERVER_UNRELIABLE_PING);
	msg.WriteInt(realTime);
	c.channel.SendMessage(serverPort, serverTime, msg);
	c.lastPingTime = realTime;
	return true;
}

bool kaAsyncServer::SendSnapshotToClient(int clientNum) {
	clientSlot_t &c = clients[clientNum];
	// Paced in server time, on top of the channel's own rate limit; false lets RunFrame try a ping
	// instead.
	if (serverTime - c.lastSnapshotTime < kaAsyncNetwork::serverSnapshotDelay.GetInteger()) {
		return false;
	}
	if (kaAsyncNetwork::verbose.GetInteger() == 2) {
		common->Printf("sending snapshot to client %d: gameInitId = %d, gameFrame = %d, gameTime = %d\n", clientNum,
			gameInitId, gameFrame, gameTime);
	}
	// Positive when the client runs ahead: client time 5100 against game time 5000 with a residual
	// of 10 gives 90. The client's time is remote input, hence the 64-bit arithmetic and the
	// clamp.
	c.aheadTime = Clamp((long long)c.gameTime - ((long long)gameTime + gameTimeResidual), -0x7FFFFFFF - 1,
		0x7FFFFFFF);
	static byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	BeginUnreliable(msg, SERVER_UNRELIABLE_SNAPSHOT);
	msg.WriteInt(c.snapshotSequence);
	msg.WriteInt(gameFrame);
	msg.WriteInt(gameTime);
	// The count is limited to the range of a signed byte, so 200 duplicates are sent as 127.
	msg.WriteByte(Clamp(c.duplicatedUsercmds, -128, 127) & 0xFF);
	msg.WriteShort(Clamp(c.aheadTime, -32768, 32767));
	// One bit per slot, 32 in four bytes. The game fills it in while writing the snapshot, so the
	// relayed commands have to come after.
	byte clientInPVS[4] = {0, 0, 0, 0};
	game->ServerWriteSnapshot(clientNum, c.snapshotSequence, msg, clientInPVS, MAX_ASYNC_CLIENTS);
	WriteRelayedUserCmds(clientNum, msg, clientInPVS);
	c.channel.SendMessage(serverPort, serverTime, msg);
	// The count covers the time since the last snapshot, so it restarts only after being sent.
	c.duplicatedUsercmds = 0;
	c.lastSnapshotTime = serverTime;
	c.snapshotSequence++;
	return true;
}

// Appends the coming commands of the other clients whose bit is set in clientInPVS. Each entry is
// a slot number, a count and the commands, coded against each other within the entry.
void kaAsyncServer::WriteRelayedUserCmds(int clientNum, kaBitMsg &msg, const byte clientInPVS[4]) {
	int relay = kaAsyncNetwork::serverMaxUsercmdRelay.GetInteger();
	relay = relay < 1 ? 1 : relay > MAX_RELAY ? MAX_RELAY : relay;
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		if (i == clientNum || clients[i].state == SCS_UNUSED || !(clientInPVS[i >> 3] & (1 << (i & 7)))) {
			continue;
		}
		const long long newest = clients[i].gameFrame;
		const long long limit = (long long)gameFrame + relay;
		// At game frame 100 with a relay of 5, a newest command for 103 gives 3, the frames 100 to
		// 102; one for 200 gives 5. A client that lags behind still gets 1, the entry RunFrame has
		// just filled.
		const int count = Clamp((newest < limit ? newest : limit) - gameFrame, 1, relay);
		// a full snapshot leaves the rest out: the client predicts without them
		// (the entry, its commands and the list's end byte)
		if (msg.GetMaxSize() - msg.GetSize() < 3 + count * MAX_USERCMD_BYTES) {
			break;
		}
		msg.WriteByte(i);
		msg.WriteByte(count);
		const usercmd_t *last = nullptr;
		for (int k = 0; k < count; k++) {
			const usercmd_t &cmd = userCmds[(gameFrame + k) & (USERCMD_BACKUP - 1)][i];
			kaAsyncNetwork::WriteUserCmdDelta(msg, cmd, last);
			last = &cmd;
		}
	}
	// 32 is no slot number and so ends the list.
	msg.WriteByte(MAX_ASYNC_CLIENTS);
}

// Pending fragments go first, and then force has no effect.
void kaAsyncServer::SendPendingOrEmpty(int clientNum, bool force) {
	clientSlot_t &c = clients[clientNum];
	if (c.channel.UnsentFragmentsLeft()) {
		c.channel.SendNextFragment(serverPort, serverTime);
	} else {
		SendEmptyToClient(clientNum, force);
	}
}

// ------------------------------------------------------------ user commands

void kaAsyncServer::DuplicateUsercmds(int frame, int time) {
	// The mask wraps the ring: frame 256 uses entry 0 and the previous entry 255.
	const int current = frame & (USERCMD_BACKUP - 1);
	const int previous = (frame - 1) & (USERCMD_BACKUP - 1);
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		if (clients[i].state == SCS_UNUSED) {
			continue;
		}
		if (kaAsyncNetwork::DuplicateUsercmd(userCmds[previous][i], userCmds[current][i], frame, time)) {
			clients[i].duplicatedUsercmds++;
		}
	}
}

// Does for the local player what ReadUserCmds does for a remote one: the command is taken from the
// generator, stamped with the server's own frame and time, and compared with the previous one for
// the idle test.
void kaAsyncServer::LocalClientInput() {
	if (localClientNum < 0) {
		return;
	}
	const int index = gameFrame & (USERCMD_BACKUP - 1);
	usercmd_t &cmd = userCmds[index][localClientNum];
	cmd = usercmdGen->GetDirectUsercmd();
	cmd.gameFrame = gameFrame;
	cmd.gameTime = gameTime;
	if (kaAsyncNetwork::UsercmdInputChanged(userCmds[(gameFrame - 1) & (USERCMD_BACKUP - 1)][localClientNum], cmd)) {
		clients[localClientNum].lastInputTime = serverTime;
	}
	clients[localClientNum].lastPacketTime = serverTime;
	clients[localClientNum].gameFrame = gameFrame;
	clients[localClientNum].gameTime = gameTime;
}

void kaAsyncServer::PacifierUpdate() {
	if (!active) {
		return;
	}
	// Only real time is renewed, which the 500 ms spacing of the empty messages needs. Server time
	// stands still, so a long load brings no client closer to its time-out, and the next
	// UpdateTime measures from here.
	realTime = kaLib::sys->GetMilliseconds();
	ProcessConnectionLessMessages();
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		if (clients[i].state >= SCS_PUREWAIT && i != localClientNum) {
			SendPendingOrEmpty(i, false);
		}
	}
}

// ------------------------------------------------------------ statistics

void kaAsyncServer::UpdateAsyncStatsAvg() {
	// Keeps the last 60 rates in a ring with a running sum: the outgoing value is subtracted
	// before it is overwritten and the new one added at the end, so the sum needs no loop.
	stats_average_sum -= stats_outrate[stats_current];
	stats_outrate[stats_current] = GetOutgoingRate();
	if (stats_outrate[stats_current] > stats_max) {
		stats_max = stats_outrate[stats_current];
		stats_max_index = stats_current;
	} else if (stats_current == stats_max_index) {
		stats_max = stats_outrate[0];
		stats_max_index = 0;
		for (int i = 1; i < RATE_HISTORY; i++) {
			if (stats_outrate[i] > stats_max) {
				stats_max = stats_outrate[i];
				stats_max_index = i;
			}
		}
	}
	stats_average_sum += stats_outrate[stats_current];
	stats_current = (stats_current + 1) % RATE_HISTORY;
}

void kaAsyncServer::GetAsyncStatsAvgMsg(kaStr &msg) const {
	msg = va("avrg out: %d B/s - max %d B/s ( over %d ms )", stats_average_sum / RATE_HISTORY, stats_max,
		kaAsyncNetwork::serverSnapshotDelay.GetInteger() * RATE_HISTORY);
}
