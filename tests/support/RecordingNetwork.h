// The game's network as a recorder: every reliable message the game hands
// to it, with the client it goes to (-1 for every client), kept as bytes.
#pragma once

#include <string>
#include <vector>

#include "kalib/BitMsg.h"
#include "vesk/net/GameNetwork.h"

namespace tavro_test {

class RecordingNetwork : public kaGameNetworkNull {
public:
	struct Sent {
		int clientNum;  // -1: every client, or the server for a client's message
		std::string bytes;
		bool toServer;
	};

	void ServerSendReliableMessage(int clientNum, const kaBitMsg &msg) override { Keep(clientNum, msg, false); }
	void ServerSendReliableMessageExcluding(int clientNum, const kaBitMsg &msg) override {
		Keep(clientNum, msg, false);
	}
	void ClientSendReliableMessage(const kaBitMsg &msg) override { Keep(-1, msg, true); }

	std::vector<Sent> sent;

private:
	void Keep(int clientNum, const kaBitMsg &msg, bool toServer) {
		sent.push_back({clientNum, std::string(reinterpret_cast<const char *>(msg.GetData()), size_t(msg.GetSize())),
			toServer});
	}
};

// Hands the game a recording network for the scope's life.
class RecordingNetworkScope {
public:
	RecordingNetworkScope() : old(gameNetwork) { gameNetwork = &network; }
	~RecordingNetworkScope() { gameNetwork = old; }
	RecordingNetworkScope(const RecordingNetworkScope &) = delete;
	RecordingNetworkScope &operator=(const RecordingNetworkScope &) = delete;

	RecordingNetwork network;

private:
	kaGameNetwork *old;
};

}  // namespace tavro_test
