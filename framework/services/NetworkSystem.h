// The engine's networking as the game reaches it: reliable game messages
// from the server to its clients and from the local player to the server,
// and the connection statistics of the server's clients and of the client
// for scoreboards and network displays. Each answers a neutral value (0, or
// nothing sent) while its side is not running. The implementation is
// kaNetworkSystemLocal (framework/async/NetworkSystem.cpp).
#pragma once

class kaBitMsg;

class kaNetworkSystem {
public:
	virtual ~kaNetworkSystem() {}

	// To one client, or to every client in game with clientNum -1.
	virtual void ServerSendReliableMessage(int clientNum, const kaBitMsg &msg) = 0;
	// To every client in game but one.
	virtual void ServerSendReliableMessageExcluding(int clientNum, const kaBitMsg &msg) = 0;
	virtual int ServerGetClientPing(int clientNum) = 0;
	virtual int ServerGetClientPrediction(int clientNum) = 0;
	virtual int ServerGetClientTimeSinceLastPacket(int clientNum) = 0;
	virtual int ServerGetClientTimeSinceLastInput(int clientNum) = 0;
	virtual int ServerGetClientOutgoingRate(int clientNum) = 0;
	virtual int ServerGetClientIncomingRate(int clientNum) = 0;
	virtual float ServerGetClientIncomingPacketLoss(int clientNum) = 0;

	// To the server: through the network client, or on a listen server
	// straight to the server's game as its own player's.
	virtual void ClientSendReliableMessage(const kaBitMsg &msg) = 0;
	// -1 (0 for the loss) while the client is not yet connected.
	virtual int ClientGetPrediction() = 0;
	virtual int ClientGetTimeSinceLastPacket() = 0;
	virtual int ClientGetOutgoingRate() = 0;
	virtual int ClientGetIncomingRate() = 0;
	virtual float ClientGetIncomingPacketLoss() = 0;
};

extern kaNetworkSystem *networkSystem;
