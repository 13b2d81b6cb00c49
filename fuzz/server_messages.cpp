// The network server's reading of what peers send it: connectionless
// requests from anyone, and the sequenced messages of a client that holds a
// slot (its unreliable payload and its reliable messages, which reach the
// server through the client's message channel).
//
// Each input starts with a client that asked for a challenge and connected
// into slot 0. Then records back to back, each a kind byte, a 16-bit
// little-endian length and that many bytes:
//   kind % 4 == 0  a datagram from a stranger
//   kind % 4 == 1  a datagram from the client's address
//   kind % 4 == 2  the client's unreliable payload, sent through its channel
//   kind % 4 == 3  a reliable message of the client, sent through its channel
// The server's own port stays closed: its answers go nowhere.
#include <cstdint>
#include <cstring>

#include "FuzzServices.h"
#include "NetFuzz.h"
#include "QuietSys.h"
#include "framework/async/AsyncNetwork.h"
#include "kalib/services/CmdSystem.h"
#include "support/NullGame.h"
#include "support/NullSession.h"

namespace {

kaAsyncServer &server = kaAsyncNetwork::server;

// The client's channel sends into this port, where its packets are taken
// and handed to the server as from the client.
struct ClientSide {
	kaPort clientPort;
	kaPort capture;
	kaMsgChannel channel;
	netadr_t clientAdr;
	netadr_t captureAdr;
	bool open = false;
};

void Deliver(const netadr_t &from, const byte *data, int size) {
	static byte buffer[MAX_MESSAGE_SIZE];
	if (size > int(sizeof(buffer))) {
		size = sizeof(buffer);
	}
	memcpy(buffer, data, size_t(size));
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.SetSize(size);
	msg.ResetRead();
	server.ProcessMessage(from, msg);
}

void Request(const netadr_t &from, const kaBitMsg &msg) {
	Deliver(from, msg.GetData(), msg.GetSize());
}

// What the client's channel sent, to the server.
void Forward(ClientSide &side) {
	static byte buffer[MAX_MESSAGE_SIZE];
	netadr_t from;
	int size;
	while (side.capture.GetPacket(from, buffer, size, sizeof(buffer))) {
		Deliver(side.clientAdr, buffer, size);
	}
}

void Connect(ClientSide &side, int clientId) {
	byte buffer[256];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	msg.WriteString("challenge");
	msg.WriteInt(clientId);
	Request(side.clientAdr, msg);
	int challenge = 0;
	for (int i = 0; i < MAX_CHALLENGES; i++) {
		const challengeEntry_t &c = server.GetChallenge(i);
		if (c.pureState == CHALLENGE_OK && c.clientId == clientId && c.address.port == side.clientAdr.port) {
			challenge = c.challenge;
		}
	}
	msg.Init(buffer, sizeof(buffer));
	msg.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	msg.WriteString("connect");
	msg.WriteInt(ASYNC_PROTOCOL_VERSION);
	msg.WriteInt(server.GetServerDataChecksum());
	msg.WriteInt(challenge);
	msg.WriteShort(clientId);
	msg.WriteInt(0);
	msg.WriteString("fuzz");
	msg.WriteString("");
	Request(side.clientAdr, msg);
	side.channel.Init(side.captureAdr, clientId);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietSys quiet;
	sys = &quiet;
	kaLib::sys = &quiet;
	FuzzFileServices(nullptr, 0, true);
	static bool commands = (cmdSystem->Init(), true);
	(void)commands;
	static tavro_test::NullGame nullGame;
	static NullSession nullSession;
	game = &nullGame;
	session = &nullSession;
	static ClientSide side;
	if (!side.open) {
		net_ip.SetString("127.0.0.1");
		side.open = side.clientPort.InitForPort(-1) && side.capture.InitForPort(-1);
		side.clientAdr = Loopback(side.clientPort.GetPort());
		side.captureAdr = Loopback(side.capture.GetPort());
	}
	if (!side.open) {
		return 0;
	}
	kaAsyncNetwork::serverDedicated.SetInteger(1);
	server.active = true;
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		server.ClearClient(i);
	}
	const int clientId = 5;
	Connect(side, clientId);

	const netadr_t stranger = Loopback(40000);
	// what carries a reliable message: an empty one of the current game init
	const auto header = [](kaBitMsg &m) {
		m.WriteInt(0);
		m.WriteInt(server.GetGameInitId());
		m.WriteInt(0);
		m.WriteByte(CLIENT_UNRELIABLE_EMPTY);
	};
	ForEachRecord(data, size, [&](int kind, const uint8_t *bytes, int length, int time) {
		if (kind == 0) {
			Deliver(stranger, bytes, length);
		} else if (kind == 1) {
			Deliver(side.clientAdr, bytes, length);
		} else if (SendRecord(side.channel, side.clientPort, time, kind, bytes, length, header)) {
			Forward(side);
		}
	});
	for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
		server.ClearClient(i);
	}
	side.channel.Shutdown();
	server.active = false;
	return 0;
}
