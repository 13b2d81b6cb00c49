// The engine networking as the game reaches it: reliable messages from the
// server to its clients and from a client to its server, the declaration
// numbers both sides agree on, and the entity events a server keeps for
// clients that join later. The engine's network system is not built, so the
// null object below answers: nothing is sent or kept, and declaration
// numbers pass through unchanged.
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
