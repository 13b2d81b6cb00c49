// The engine networking as the game reaches it: reliable messages from the
// server to its clients and from a client to its server, the declaration
// numbers both sides agree on, and the entity events a server keeps for
// clients that join later. The game's own (vesk/Game_network.cpp) hands the
// messages to the engine's network system and asks the game for the rest;
// the null object below, for programs without the engine's networking,
// sends and keeps nothing and passes declaration numbers through.
#pragma once

class kaBitMsg;

class kaGameNetwork {
public:
	virtual ~kaGameNetwork() {}

	// To one client, or to every client with clientNum -1.
	virtual void ServerSendReliableMessage(int clientNum, const kaBitMsg &msg) = 0;
	// To every client but one.
	virtual void ServerSendReliableMessageExcluding(int clientNum, const kaBitMsg &msg) = 0;
	virtual void ClientSendReliableMessage(const kaBitMsg &msg) = 0;
	// The declaration's number as the clients know it (clientNum -1: all).
	virtual int ServerRemapDecl(int clientNum, int type, int index) = 0;
	// The server's number of a declaration as this client knows it.
	virtual int ClientRemapDecl(int type, int index) = 0;
	// Keeps an entity event message for clients that join later.
	virtual void SaveEntityNetworkEvent(const kaBitMsg &msg) = 0;
	// Milliseconds since this client last heard from its server.
	virtual int ClientGetTimeSinceLastPacket() const { return 0; }
	// Milliseconds since the server last heard from the client.
	virtual int ServerGetClientTimeSinceLastPacket(int) const { return 0; }
};

class kaGameNetworkNull : public kaGameNetwork {
public:
	void ServerSendReliableMessage(int, const kaBitMsg &) override {}
	void ServerSendReliableMessageExcluding(int, const kaBitMsg &) override {}
	void ClientSendReliableMessage(const kaBitMsg &) override {}
	int ServerRemapDecl(int, int, int index) override { return index; }
	int ClientRemapDecl(int, int index) override { return index; }
	void SaveEntityNetworkEvent(const kaBitMsg &) override {}
};

extern kaGameNetwork *gameNetwork;
