// The network system: each operation forwards to the network front's one
// server or one client, and answers 0 (or sends nothing) when that side is
// not running or the slot is none of the server's.
#include "framework/services/NetworkSystem.h"

#include "framework/async/AsyncNetwork.h"

namespace {

// A reference to the static member, fetched anew on each call, so no copy of the server's state is
// kept here that could go stale.
kaAsyncServer &Server() {
	return kaAsyncNetwork::server;
}

kaAsyncClient &Client() {
	return kaAsyncNetwork::client;
}

// A slot of the running server.
bool ServerSlot(int clientNum) {
	// Valid slots run from 0 to MAX_ASYNC_CLIENTS - 1, so -1 and MAX_ASYNC_CLIENTS both fail. The
	// test does not tell whether a client sits in the slot.
	return Server().active && clientNum >= 0 && clientNum < MAX_ASYNC_CLIENTS;
}

class kaNetworkSystemLocal final : public kaNetworkSystem {
public:
	void ServerSendReliableMessage(int clientNum, const kaBitMsg &msg) override;
	void ServerSendReliableMessageExcluding(int clientNum, const kaBitMsg &msg) override;
	int ServerGetClientPing(int clientNum) override;
	int ServerGetClientPrediction(int clientNum) override;
	int ServerGetClientTimeSinceLastPacket(int clientNum) override;
	int ServerGetClientTimeSinceLastInput(int clientNum) override;
	int ServerGetClientOutgoingRate(int clientNum) override;
	int ServerGetClientIncomingRate(int clientNum) override;
	float ServerGetClientIncomingPacketLoss(int clientNum) override;
	void ClientSendReliableMessage(const kaBitMsg &msg) override;
	int ClientGetPrediction() override;
	int ClientGetTimeSinceLastPacket() override;
	int ClientGetOutgoingRate() override;
	int ClientGetIncomingRate() override;
	float ClientGetIncomingPacketLoss() override;
};

// Has no data members of its own, so one instance serves every caller.
kaNetworkSystemLocal networkSystemLocal;

}  // namespace

// Set to the address of a static object, which is a constant initialisation: the pointer is
// already valid while constructors of other globals run.
kaNetworkSystem *networkSystem = &networkSystemLocal;

// Tests only that the server runs and passes clientNum on as given, unlike the queries below,
// which go through ServerSlot first.
void kaNetworkSystemLocal::ServerSendReliableMessage(int clientNum, const kaBitMsg &msg) {
	if (Server().active) {
		Server().SendReliableGameMessage(clientNum, msg);
	}
}

void kaNetworkSystemLocal::ServerSendReliableMessageExcluding(int clientNum, const kaBitMsg &msg) {
	if (Server().active) {
		Server().SendReliableGameMessageExcluding(clientNum, msg);
	}
}

// The slot is checked before the server is asked. A 0 can be a real value or mean no such slot, so
// a caller that must tell them apart has to check the slot itself.
int kaNetworkSystemLocal::ServerGetClientPing(int clientNum) {
	return ServerSlot(clientNum) ? Server().GetClientPing(clientNum) : 0;
}

int kaNetworkSystemLocal::ServerGetClientPrediction(int clientNum) {
	return ServerSlot(clientNum) ? Server().GetClientPrediction(clientNum) : 0;
}

int kaNetworkSystemLocal::ServerGetClientTimeSinceLastPacket(int clientNum) {
	return ServerSlot(clientNum) ? Server().GetClientTimeSinceLastPacket(clientNum) : 0;
}

int kaNetworkSystemLocal::ServerGetClientTimeSinceLastInput(int clientNum) {
	return ServerSlot(clientNum) ? Server().GetClientTimeSinceLastInput(clientNum) : 0;
}

int kaNetworkSystemLocal::ServerGetClientOutgoingRate(int clientNum) {
	return ServerSlot(clientNum) ? Server().GetClientOutgoingRate(clientNum) : 0;
}

int kaNetworkSystemLocal::ServerGetClientIncomingRate(int clientNum) {
	return ServerSlot(clientNum) ? Server().GetClientIncomingRate(clientNum) : 0;
}

float kaNetworkSystemLocal::ServerGetClientIncomingPacketLoss(int clientNum) {
	return ServerSlot(clientNum) ? Server().GetClientIncomingPacketLoss(clientNum) : 0.0f;
}

// An active client has precedence. Without one, a running server takes the message directly
// through its local client entry, so a game hosted in this process can use the same call. With
// neither side running the message is dropped silently.
void kaNetworkSystemLocal::ClientSendReliableMessage(const kaBitMsg &msg) {
	if (Client().IsActive()) {
		Client().SendReliableGameMessage(msg);
	} else if (Server().active) {
		Server().LocalClientSendReliableMessage(msg);
	}
}

// Like the other client queries, this has no fallback to the server: with only a server running,
// the answer is 0.
int kaNetworkSystemLocal::ClientGetPrediction() {
	return Client().IsActive() ? Client().GetPrediction() : 0;
}

int kaNetworkSystemLocal::ClientGetTimeSinceLastPacket() {
	return Client().IsActive() ? Client().GetTimeSinceLastPacket() : 0;
}

int kaNetworkSystemLocal::ClientGetOutgoingRate() {
	return Client().IsActive() ? Client().GetOutgoingRate() : 0;
}

int kaNetworkSystemLocal::ClientGetIncomingRate() {
	return Client().IsActive() ? Client().GetIncomingRate() : 0;
}

float kaNetworkSystemLocal::ClientGetIncomingPacketLoss() {
	return Client().IsActive() ? Client().GetIncomingPacketLoss() : 0.0f;
}
