// A network soak: the server and a client in one process over loopback, with
// a relay between them that for a while damages the datagrams both ways:
// it drops, duplicates, holds back (so that later ones overtake), cuts short
// and flips bits in them. Both sides must keep running and within their
// memory, and once the storm passes the client's game must go on: its
// snapshots arrive again.
//
// The storm lasts TAVRO_NET_SOAK_SECONDS of real time (3 by default; a long
// soak sets it, e.g. to 600, as `scripts/fuzz --soak` does for its target
// `network`) and TAVRO_NET_SOAK_SEED picks the relay's dice;
// the engine's clock moves 16 ms a frame, however fast the frames run.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Loopback.h"
#include "framework/UsercmdGen.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/session/SessionLocal.h"
#include "support/HeapInUse.h"
#include "support/HostSession.h"
#include "support/NullGame.h"

namespace {

kaAsyncClient &client = kaAsyncNetwork::client;
kaAsyncServer &server = kaAsyncNetwork::server;

// Both sides' game: the server writes a snapshot of some bytes for each
// client, the client counts the snapshots it reads; reliable game messages
// are counted on the side that takes them.
class SoakGame : public tavro_test::NullGame {
public:
	void ServerWriteSnapshot(int, int sequence, kaBitMsg &msg, unsigned char *clientInPVS, int) override {
		memset(clientInPVS, 0xFF, 4);
		msg.WriteInt(sequence);
		for (int i = 0; i < 48; i++) {
			msg.WriteByte((i * 5 + sequence) & 0xFF);
		}
	}
	void ClientReadSnapshot(int, int sequence, int, int, int, int, const kaBitMsg &msg) override {
		snapshots++;
		const bool intact = msg.ReadInt() == sequence;
		for (int i = 0; i < 48; i++) {
			msg.ReadByte();
		}
		damaged += !intact;
	}
	void ServerProcessReliableMessage(int, const kaBitMsg &) override { serverReliable++; }
	void ClientProcessReliableMessage(int, const kaBitMsg &) override { clientReliable++; }
	int snapshots = 0, damaged = 0, serverReliable = 0, clientReliable = 0;
};

// The client's session: a stop ends the connection, as the engine's does.
class SoakSession : public HostSession {
public:
	void Stop() override {
		stops++;
		if (client.IsActive()) {
			client.DisconnectFromServer();
		}
	}
	int stops = 0;
};

// What the relay did to the datagrams of a storm.
struct Damage {
	int datagrams = 0, dropped = 0, duplicated = 0, heldBack = 0, cut = 0, flipped = 0;
};

// The client talks to the relay's front port as to the server; the relay
// passes each datagram on from its back port, which the server takes for
// the client. While `storm` is set each datagram meets the damage at random.
class Relay {
public:
	explicit Relay(uint32_t seed) : random(seed) {}

	bool Open(const netadr_t &serverAdr) {
		to = serverAdr;
		return front.InitForPort(-1) && back.InitForPort(-1);
	}
	netadr_t FrontAddress() const {
		netadr_t adr;
		Sys_StringToNetAdr("127.0.0.1", &adr, false);
		adr.port = (unsigned short)front.GetPort();
		return adr;
	}

	// Everything waiting on both ports passed on.
	void Pump() {
		byte data[MAX_MESSAGE_SIZE];
		netadr_t from;
		int size;
		while (front.GetPacket(from, data, size, sizeof(data))) {
			clientAdr = from;
			Pass(toServer, back, to, data, size);
		}
		while (back.GetPacket(from, data, size, sizeof(data))) {
			if (clientAdr.type != NA_BAD) {
				Pass(toClient, front, clientAdr, data, size);
			}
		}
	}

	// Ends the storm: the datagrams still held back go on at once, so that
	// the last damage is on its way before the calm.
	void EndStorm() {
		storm = false;
		Release(toServer, back, to);
		if (clientAdr.type != NA_BAD) {
			Release(toClient, front, clientAdr);
		}
	}

	bool storm = false;
	Damage damage;

private:
	struct Held {
		std::vector<byte> bytes;
		int after;  // datagrams of its way still to pass before it
	};
	struct Way {
		std::deque<Held> held;
	};

	int Roll(int below) { return int(random() % uint32_t(below)); }

	static void Release(Way &way, kaPort &out, const netadr_t &dest) {
		for (const Held &held : way.held) {
			out.SendPacket(dest, held.bytes.data(), int(held.bytes.size()));
		}
		way.held.clear();
	}

	void Pass(Way &way, kaPort &out, const netadr_t &dest, const byte *data, int size) {
		std::vector<byte> bytes(data, data + size);
		if (storm) {
			damage.datagrams++;
			if (Roll(100) < 20) {
				damage.dropped++;
				return;
			}
			if (Roll(100) < 20 && !bytes.empty()) {
				bytes.resize(size_t(Roll(int(bytes.size()))));
				damage.cut++;
			}
			if (Roll(100) < 30 && !bytes.empty()) {
				for (int n = 1 + Roll(4); n > 0; n--) {
					bytes[size_t(Roll(int(bytes.size())))] ^= byte(1u << Roll(8));
				}
				damage.flipped++;
			}
			if (Roll(100) < 15) {
				out.SendPacket(dest, bytes.data(), int(bytes.size()));
				damage.duplicated++;
			}
			if (Roll(100) < 20) {
				way.held.push_back({bytes, 1 + Roll(6)});
				damage.heldBack++;
				return;
			}
		}
		out.SendPacket(dest, bytes.data(), int(bytes.size()));
		// those held back go once enough later ones overtook them, and all
		// at once when the storm is over
		for (auto it = way.held.begin(); it != way.held.end();) {
			if (--it->after <= 0 || !storm) {
				out.SendPacket(dest, it->bytes.data(), int(it->bytes.size()));
				it = way.held.erase(it);
			} else {
				++it;
			}
		}
	}

	std::mt19937 random;
	kaPort front, back;
	netadr_t to, clientAdr = {};
	Way toServer, toClient;
};

double StormSeconds() {
	const char *set = getenv("TAVRO_NET_SOAK_SECONDS");
	const double seconds = set ? atof(set) : 0.0;
	return seconds > 0 ? seconds : 3.0;
}

// The relay's dice: TAVRO_NET_SOAK_SEED, or always the same.
uint32_t StormSeed() {
	const char *set = getenv("TAVRO_NET_SOAK_SEED");
	return set && *set ? uint32_t(strtoul(set, nullptr, 10)) : 20261230u;
}

class NetworkSoak : public LoopbackTest {
protected:
	void SetUp() override {
		LoopbackTest::SetUp();
		game = &soakGame;
		session = &soakSession;
		fileSystem = &files;
		sessLocal.mapSpawnData.serverInfo.Clear();
		ASSERT_TRUE(ServeArenaOnAFreePort(files));
		kaAsyncNetwork::serverDedicated.SetInteger(1);
		// the network's commands ("reconnect" after a refused connect) and the session's "disconnect"
		kaAsyncNetwork::Init();
		cmdSystem->AddCommand("disconnect", Disconnect_f, CMD_FL_SYSTEM, "");
		usercmd_msec = 16;
		services.sys.milliseconds = 1000;
	}

	void TearDown() override {
		StopClient(client);
		StopServer(server);
		ForgetSessionSpawnData();
		LoopbackTest::TearDown();
	}

	static void Disconnect_f(const kaCmdArgs &) { client.DisconnectFromServer(); }

	// One frame of both sides, 16 ms on the engine's clock, with what the
	// relay holds passed on between them; now and then each side sends the
	// other a reliable game message. An error of the engine ends a side's
	// frame and stops its session, as the engine's frame does, and is counted.
	void Frame(Relay &relay) {
		services.sys.milliseconds += 16;
		frames++;
		relay.Pump();
		try {
			server.RunFrame();
			if (frames % 7 == 0) {
				server.SendReliableGameMessage(-1, GameMessage());
			}
		} catch (const kaException &) {
			serverErrors++;
		}
		usleep(50);
		relay.Pump();
		try {
			client.RunFrame();
			if (frames % 5 == 0) {
				client.SendReliableGameMessage(GameMessage());
			}
		} catch (const kaException &) {
			clientErrors++;
			soakSession.Stop();
		}
		usleep(50);
	}

	const kaBitMsg &GameMessage() {
		message.Init(messageBuffer, sizeof(messageBuffer));
		message.ResetWrite();
		message.WriteByte(1);
		message.WriteInt(frames);
		message.WriteString("the game goes on");
		return message;
	}

	// Frames until done() holds, at most that many seconds on the engine's clock.
	template <typename Done>
	bool Until(Relay &relay, int seconds, Done done) {
		for (int i = 0; i < seconds * 1000 / 16 && !done(); i++) {
			Frame(relay);
		}
		return done();
	}

	// A client dropped for good cause (a damaged message it could not read,
	// a time-out) connects again, as a player would: whether it had to.
	static bool ConnectAgainWhenDropped(Relay &relay) {
		if (client.IsActive() && client.GetState() != CS_DISCONNECTED) {
			return false;
		}
		client.ConnectToServer(relay.FrontAddress());
		return true;
	}

	bool SnapshotsArrive(Relay &relay) {
		const int before = soakGame.snapshots;
		return Until(relay, 10, [&] { return soakGame.snapshots >= before + 20; });
	}

	SoakGame soakGame;
	SoakSession soakSession;
	TestFileSystem files;
	byte messageBuffer[1024];
	kaBitMsg message;
	int frames = 0, serverErrors = 0, clientErrors = 0;
};

TEST_F(NetworkSoak, BothSidesLiveThroughAStormOfDamagedDatagramsAndTheGameGoesOn) {
	server.Spawn();
	ASSERT_TRUE(server.active);
	// a server without a player of its own, and this process's client
	// connecting to it as another's would
	kaAsyncNetwork::serverDedicated.SetInteger(0);
	netadr_t serverAdr;
	Sys_StringToNetAdr("127.0.0.1", &serverAdr, false);
	serverAdr.port = (unsigned short)server.GetPort();
	const uint32_t seed = StormSeed();
	Relay relay(seed);
	ASSERT_TRUE(relay.Open(serverAdr));
	client.ConnectToServer(relay.FrontAddress());
	ASSERT_TRUE(Until(relay, 20, [] { return client.GetState() == CS_INGAME; })) << logged;
	ASSERT_TRUE(SnapshotsArrive(relay));
	// warmed up: the heap as a connection in game holds it
	const int64_t heapBefore = HeapInUse();
	int64_t heapMost = heapBefore;

	relay.storm = true;
	const double seconds = StormSeconds();
	const auto start = std::chrono::steady_clock::now();
	int reconnects = 0;
	while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
		Frame(relay);
		ASSERT_TRUE(server.active) << "the server stopped";
		reconnects += ConnectAgainWhenDropped(relay);
		if (frames % 256 == 0) {
			heapMost = std::max(heapMost, HeapInUse());
			logged.clear();  // a long storm's log would be the growth
		}
	}
	relay.EndStorm();
	const Damage damage = relay.damage;
	printf("storm: seed %u, %.0f s, %d frames, %d datagrams: %d dropped, %d cut, %d with bits flipped, %d duplicated, "
		   "%d held back; the client connected again %d times; engine errors: server %d, client %d; heap %lld bytes "
		   "before, at most %lld\n",
		seed, seconds, frames, damage.datagrams, damage.dropped, damage.cut, damage.flipped, damage.duplicated,
		damage.heldBack, reconnects, serverErrors, clientErrors, (long long)heapBefore, (long long)heapMost);
	EXPECT_GT(damage.datagrams, 100);
	EXPECT_EQ(serverErrors, 0) << "a damaged datagram stopped the server's frame";

	// after the storm the client is (again) in the game and its snapshots
	// arrive; the damaged datagrams the storm held back until its end may
	// still drop it, so it is in the game once it stayed there for a second
	int framesInGame = 0;
	ASSERT_TRUE(Until(relay, 60, [&] {
		ConnectAgainWhenDropped(relay);
		framesInGame = client.GetState() == CS_INGAME ? framesInGame + 1 : 0;
		return framesInGame >= 60;
	})) << logged;
	EXPECT_TRUE(SnapshotsArrive(relay)) << logged;
	EXPECT_EQ(server.GetNumClients(), 1);
	if (heapBefore >= 0) {
		const int64_t heapAfter = HeapInUse();
		EXPECT_LT(heapMost - heapBefore, 4 << 20) << "the heap grew in the storm";
		EXPECT_LT(heapAfter - heapBefore, 1 << 20) << "the storm left the heap larger";
	}
}

}  // namespace
