// The network server's frame with 8 and 32 clients in game on loopback: each
// frame moves the server's clock by the snapshot delay, so that every client
// gets one snapshot of about 1 KB of game data, the other players' relayed
// user commands behind it, through its message channel. The game writes the
// same stub snapshot for every client and runs no game frame of its own.
// Reports the time per snapshot (the frame's time over the clients)
// and the bytes per snapshot sent. No library does this: the figures are
// this engine's own history.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "EngineNetworking.h"
#include "QuietHost.h"
#include "framework/CommonLocal.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/session/SessionLocal.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "support/ConnectionlessPackets.h"
#include "support/NullGame.h"
#include "support/NullSession.h"

namespace {

const int SNAPSHOT_BYTES = 1024;

// The host's clock is the benchmark's.
class SteppedHost : public kaQuietHost {
public:
	int GetMilliseconds() override { return now; }
	int now = 1000;
};

SteppedHost host;

// Every player in view, and the same game bytes for each.
class StubSnapshotGame : public tavro_test::NullGame {
public:
	void ServerWriteSnapshot(int, int, kaBitMsg &msg, unsigned char *clientInPVS, int) override {
		msg.WriteData(bytes, SNAPSHOT_BYTES);
		memset(clientInPVS, 0xFF, 4);
	}
	byte bytes[SNAPSHOT_BYTES];
};

netadr_t LoopbackTo(int port) {
	netadr_t adr;
	Sys_StringToNetAdr("127.0.0.1", &adr, false);
	adr.port = (unsigned short)port;
	return adr;
}

// A client as the server sees it, joined through the server's own requests.
struct Player {
	kaPort port;
	kaMsgChannel channel;
	int clientId;
};

// The server's frames until the player's port has a connectionless answer.
int AwaitAnswer(Player &p) {
	static byte data[MAX_MESSAGE_SIZE];
	for (int i = 0; i < 10000; i++) {
		kaAsyncNetwork::server.RunFrame();
		netadr_t from;
		int size;
		if (p.port.GetPacket(from, data, size, sizeof(data))) {
			kaBitMsg msg;
			msg.Init(data, sizeof(data));
			msg.SetSize(size);
			msg.ResetRead();
			msg.ReadShort();
			char command[64];
			msg.ReadString(command, sizeof(command));
			return msg.ReadInt();
		}
	}
	return 0;
}

void Join(Player &p, const netadr_t &server) {
	p.port.InitForPort(-1);
	tavro_test::SendChallengeRequest(p.port, server, p.clientId);
	const int challenge = AwaitAnswer(p);
	// no rate limit in the way
	tavro_test::SendConnectRequest(p.port, server, {kaAsyncNetwork::server.GetServerDataChecksum(), challenge, p.clientId,
		1000000, "bench", "", ASYNC_PROTOCOL_VERSION});
	AwaitAnswer(p);
	p.channel.Init(server, p.clientId);
	// its first message in game makes it a playing client
	byte buffer[64];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteInt(0);
	msg.WriteInt(kaAsyncNetwork::server.GetGameInitId());
	msg.WriteInt(0);
	msg.WriteByte(CLIENT_UNRELIABLE_EMPTY);
	p.channel.SendMessage(p.port, host.now, msg);
}

void ServerFrame(benchmark::State &state, int numClients) {
	EngineNetworkingHere(&host);
	// the channels' rates are taken over windows of the clock: each run
	// starts it where the first did, whatever ran before
	host.now = 1000;
	static StubSnapshotGame stubGame;
	static NullSession nullSession;
	kaGame *oldGame = game;
	kaSession *oldSession = session;
	kaCommon *oldCommon = common;
	game = &stubGame;
	session = &nullSession;
	// the engine's common object, whose language table the server reads for
	// the reason it drops a client: a case run before may have left a double
	// without one behind the pointer
	common = kaLib::common = &commonLocal;
	for (int i = 0; i < SNAPSHOT_BYTES; i++) {
		stubGame.bytes[i] = byte((i * 7) & 0x1F);
	}
	kaAsyncServer &server = kaAsyncNetwork::server;
	kaAsyncNetwork::serverDedicated.SetInteger(1);
	kaAsyncNetwork::serverMaxClientRate.SetInteger(1000000);
	// the players say nothing after they joined: they must not time out
	kaAsyncNetwork::serverClientTimeout.SetInteger(2000000);
	server.Spawn();
	const netadr_t adr = LoopbackTo(server.GetPort());
	std::vector<std::unique_ptr<Player>> players;
	for (int i = 0; i < numClients; i++) {
		players.emplace_back(new Player);
		players.back()->clientId = 100 + i;
		Join(*players.back(), adr);
	}
	for (int i = 0; i < 4; i++) {
		server.RunFrame();
	}
	const int delay = kaAsyncNetwork::serverSnapshotDelay.GetInteger() > 0 ? kaAsyncNetwork::serverSnapshotDelay.GetInteger() : 50;
	long long frames = 0;
	for (auto _ : state) {
		host.now += delay;
		server.RunFrame();
		frames++;
	}
	// a second more, counted: the bytes of the channels' last second over the
	// snapshots sent in it
	int sequences[MAX_ASYNC_CLIENTS];
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		sequences[i] = server.GetClient(i).snapshotSequence;
	}
	for (int t = 0; t < 1000; t += delay) {
		host.now += delay;
		server.RunFrame();
	}
	long long bytes = 0, snapshots = 0;
	int playing = 0;
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		if (server.IsClientInGame(i)) {
			bytes += server.GetClientOutgoingRate(i);
			snapshots += server.GetClient(i).snapshotSequence - sequences[i];
			playing++;
		}
	}
	state.counters["playing"] = playing;
	state.counters["bytes/snapshot"] = snapshots ? double(bytes) / double(snapshots) : 0.0;
	state.counters["time/snapshot"] =
		benchmark::Counter(double(frames) * numClients, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	server.Kill();
	server.ClosePort();
	game = oldGame;
	session = oldSession;
	common = kaLib::common = oldCommon;
}

}  // namespace

BENCHMARK_CAPTURE(ServerFrame, 8, 8)->Name("ours/server/frame-8-clients")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ServerFrame, 32, 32)->Name("ours/server/frame-32-clients")->Unit(benchmark::kMicrosecond);
