// kaAsyncClient: the engine's multiplayer client, the one static object
// kaAsyncNetwork::client. This is its outline: the operations the network
// front drives, with the client's port and its server browser. Connecting,
// queries, the game-time side and downloads wait for the network client
// itself, which is not built: the client never becomes active and those
// operations do nothing.
#pragma once

#include "framework/async/Port.h"
#include "framework/async/ServerScan.h"

class kaAsyncClient {
public:
	kaAsyncClient();

	// Opens the port on any free port when it is not open yet.
	bool InitPort();
	void ClosePort();

	// A server-list index or an address text.
	void ConnectToServer(const char *address);
	void Reconnect();
	void DisconnectFromServer();
	// An empty text asks the server connected to (or the local server).
	void GetServerInfo(const char *address);
	void GetLANServers();
	void GetNETServers();
	void ListServers();
	void ClearServers();
	void RemoteConsole(const char *command);
	void SendVersionCheck(bool fromMenu = false);
	void RunFrame();

	bool IsActive() const { return active; }
	int GetPort() const { return clientPort.GetPort(); }

	kaServerScan serverBrowser;

private:
	bool active;
	kaPort clientPort;
};
