// kaAsyncServer: the engine's multiplayer server, the one static object
// kaAsyncNetwork::server. This is its outline: the operations the network
// front drives, with the server's port. Client slots, map changes, the
// connectionless requests and the frame wait for the network server itself,
// which is not built: the server never becomes active and those operations
// do nothing.
#pragma once

#include "framework/async/Port.h"

class kaAsyncServer {
public:
	kaAsyncServer();

	// True when the port is open (or was already).
	bool InitPort();
	void ClosePort();
	// Starts the server and runs the first map change.
	void Spawn();
	// Stops the server.
	void Kill();
	// Loads the map the server info names.
	void ExecuteMapChange();
	int GetPort() const { return serverPort.GetPort(); }
	netadr_t GetBoundAdr() const { return serverPort.GetAdr(); }

	// reason: a text or a "#str_" key of the language table.
	void DropClient(int clientNum, const char *reason);
	// Sends the slot's user info to every client again.
	void UpdateUI(int clientNum);
	// Announces the server to the master servers.
	void MasterHeartbeat(bool force = false);
	void RunFrame();

	// Read directly by the network front, the session and the common frame.
	bool active;
	int localClientNum;  // the listen server's own player, -1 on a dedicated server

private:
	kaPort serverPort;
};
