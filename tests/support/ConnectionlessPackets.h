// The connectionless packets that the tests' and the benchmarks' own peers
// send the engine over loopback: "-1", a command and its fields. The fake
// clients (of the server's tests and of the network and frame benchmarks)
// and the fake server (of the client's tests) write them here, so they all
// speak the same bytes.
#pragma once

#include "framework/async/AsyncNetwork.h"
#include "framework/async/MsgChannel.h"
#include "framework/async/Port.h"
#include "kalib/BitMsg.h"

namespace tavro_test {

// "-1, command" and what write adds to the message, from port to the peer at to.
template <typename Writer>
void SendConnectionless(kaPort &port, const netadr_t &to, const char *command, Writer write) {
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	msg.WriteString(command);
	write(msg);
	port.SendPacket(to, msg.GetData(), msg.GetSize());
}

// What a "connect" request carries after its command.
struct ConnectRequest {
	int checksum;   // the server's data checksum
	int challenge;  // what the server's challenge response gave
	int clientId;
	int rate;       // bytes a second; 0 leaves the server's own
	const char *guid;
	const char *password;
	int protocol;
};

inline void WriteConnectRequest(kaBitMsg &m, const ConnectRequest &r) {
	m.WriteInt(r.protocol);
	m.WriteInt(r.checksum);
	m.WriteInt(r.challenge);
	m.WriteShort(r.clientId);
	m.WriteInt(r.rate);
	m.WriteString(r.guid);
	m.WriteString(r.password);
}

// Asks the server at to for a challenge, for the client of clientId.
inline void SendChallengeRequest(kaPort &port, const netadr_t &to, int clientId) {
	SendConnectionless(port, to, "challenge", [&](kaBitMsg &m) { m.WriteInt(clientId); });
}

// Connects to the server at to with the challenge it answered.
inline void SendConnectRequest(kaPort &port, const netadr_t &to, const ConnectRequest &r) {
	SendConnectionless(port, to, "connect", [&](kaBitMsg &m) { WriteConnectRequest(m, r); });
}

}  // namespace tavro_test
