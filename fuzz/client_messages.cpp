// The network client's reading of what servers send it: connectionless
// packets from its server and from strangers, and the sequenced messages of
// the server it is connected to (the unreliable payload and the reliable
// messages, which reach the client through the server's message channel).
//
// Each input starts with a client that challenged a server at 127.0.0.1,
// got its challenge and connection answers, and sits in slot 1 with the map
// loaded. Then records back to back, each a kind byte, a 16-bit
// little-endian length and that many bytes:
//   kind % 4 == 0  a datagram from a stranger
//   kind % 4 == 1  a datagram from the server's address
//   kind % 4 == 2  the server's unreliable payload, sent through its channel
//   kind % 4 == 3  a reliable message of the server, sent through its channel
// The client's answers go to a port nobody reads.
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

kaAsyncClient &client = kaAsyncNetwork::client;
const int SERVER_ID = 0x2345;
const int GAME_INIT_ID = 9;

// The server's channel sends into this port, where its packets are taken and
// handed to the client as from the server.
struct ServerSide {
	kaPort serverPort;
	kaPort capture;
	kaMsgChannel channel;
	netadr_t serverAdr;
	netadr_t captureAdr;
	bool open = false;
};

void Deliver(const netadr_t &from, const byte *data, int size) {
	DeliverTo(client, from, data, size);
}

void Forward(ServerSide &side) {
	static byte buffer[MAX_MESSAGE_SIZE];
	netadr_t from;
	int size;
	while (side.capture.GetPacket(from, buffer, size, sizeof(buffer))) {
		Deliver(side.serverAdr, buffer, size);
	}
}

void Connect(ServerSide &side) {
	client.ConnectToServer(side.serverAdr);
	byte buffer[256];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	msg.WriteString("challengeResponse");
	msg.WriteInt(7);
	msg.WriteShort(SERVER_ID);
	msg.WriteString(cvarSystem->GetCVarString("fs_game_base"));
	msg.WriteString(cvarSystem->GetCVarString("fs_game"));
	Deliver(side.serverAdr, msg.GetData(), msg.GetSize());
	msg.Init(buffer, sizeof(buffer));
	msg.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	msg.WriteString("connectResponse");
	msg.WriteInt(1);
	msg.WriteInt(GAME_INIT_ID);
	msg.WriteInt(0);
	msg.WriteInt(0);
	kaDict info;
	msg.WriteDeltaDict(info, nullptr);
	Deliver(side.serverAdr, msg.GetData(), msg.GetSize());
	side.channel.Init(side.captureAdr, SERVER_ID);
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
	static ServerSide side;
	if (!side.open) {
		net_ip.SetString("127.0.0.1");
		side.open = side.serverPort.InitForPort(-1) && side.capture.InitForPort(-1);
		side.serverAdr = Loopback(side.serverPort.GetPort());
		side.captureAdr = Loopback(side.capture.GetPort());
	}
	if (!side.open) {
		return 0;
	}
	kaAsyncNetwork::serverDedicated.SetInteger(0);
	Connect(side);

	const netadr_t stranger = Loopback(40001);
	// what carries a reliable message: an empty one of the game init
	const auto header = [](kaBitMsg &m) {
		m.WriteInt(GAME_INIT_ID);
		m.WriteByte(SERVER_UNRELIABLE_EMPTY);
	};
	ForEachRecord(data, size, [&](int kind, const uint8_t *bytes, int length, int time) {
		if (kind == 0) {
			Deliver(stranger, bytes, length);
		} else if (kind == 1) {
			Deliver(side.serverAdr, bytes, length);
		} else if (SendRecord(side.channel, side.serverPort, time, kind, bytes, length, header)) {
			Forward(side);
		}
	});
	client.DisconnectFromServer();
	side.channel.Shutdown();
	return 0;
}
