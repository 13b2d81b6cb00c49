// kaServerScan: the server browser's list of LAN and internet servers, a
// member of the network client, which sends its requests and hands over the
// answers. A LAN scan is one broadcast and a second of answers; an internet
// scan asks the addresses the master lists, at most MAX_PENDING_INFO at a
// time, each answered within a second or dropped. The browser filters the
// servers by the gui_filter_ variables, sorts them by a column and fills the
// browser GUI's list and its "server_" variables.
#pragma once

#include "kalib/Dict.h"
#include "kalib/NetAdr.h"
#include "kalib/containers/List.h"

class kaUserInterface;
class kaListGUI;
class kaCVar;

// One scanned server, as its "infoResponse" described it.
struct networkServer_t {
	netadr_t adr;
	kaDict serverInfo;
	int ping;       // ms from the request to the answer; negative when unknown
	int number;     // its place in the master's list; 0 on the LAN
	int clients;
	char nickname[32][32];
	short pings[32];
	int rate[32];
	int challenge;  // the scan challenge the answer echoed
};

// One address of the master's list.
struct inServer_t {
	netadr_t adr;
	int number;
	int time;  // host ms when its getInfo went out
};

enum scanState_t {
	SCAN_NONE,
	SCAN_WAITPORT,  // the client's port was just opened: the scan starts a second later
	LAN_SCAN,
	NET_SCAN,
};

enum serverSort_t {
	SORT_BY_PING,
	SORT_BY_NAME,
	SORT_BY_PLAYERS,
	SORT_BY_GAMETYPE,
	SORT_BY_MAP,
	SORT_BY_GAME,
};

class kaServerScan : public kaList<networkServer_t> {
public:
	// Requests in flight during an internet scan.
	static const int MAX_PENDING_INFO = 32;
	// A request without an answer for longer than this is dropped.
	static const int INFO_TIMEOUT = 1000;
	static const int LAN_SCAN_TIME = 1000;

	static kaCVar gui_filter_password;
	static kaCVar gui_filter_players;
	static kaCVar gui_filter_gameType;
	static kaCVar gui_filter_idle;
	static kaCVar gui_filter_game;

	kaServerScan();

	// Gives the list widget back to the GUI manager.
	void Shutdown();
	// The scan state and the master's list; LocalClear keeps the servers.
	void LocalClear();
	void Clear();

	void GUIConfig(kaUserInterface *gui, const char *listName);

	void SetupLANScan();
	// The master's list: StartServers when it is asked for, AddServer for
	// every address it sends.
	void StartServers(bool useTimeout);
	void AddServer(int number, const char *address);
	void EndServers();
	void NetScan();

	// The index of the listed server, 1 for a LAN duplicate, 0 when ignored.
	int InfoResponse(networkServer_t &server);
	void RunFrame();

	int GetChallenge() const { return challenge; }
	void EmitGetInfo(const netadr_t &adr);

	void SetSorting(serverSort_t column);
	void ApplyFilter();
	void GUIUpdateSelected();
	bool IsFiltered(const networkServer_t &server) const;
	void GUIAdd(int index, const networkServer_t &server);
	int Cmp(int a, int b) const;
	bool GetBestPing(networkServer_t &out) const;

	// Read by tests and the menu.
	scanState_t GetState() const { return scanState; }
	int NumPending() const { return netInfo.GetNumKeyVals(); }
	int NumNetServers() const { return netServers.Num(); }
	const kaList<int> &GetSortedServers() const { return sortedServers; }
	bool IsSortAscending() const { return sortAscending; }

private:
	scanState_t scanState;
	bool incomingNet;
	bool incomingUseTimeout;
	int incomingDeadline;
	int lanScanStart;
	kaDict netInfo;  // address text -> index into netServers
	kaList<inServer_t> netServers;
	int curInfo;
	kaUserInterface *gui;
	kaListGUI *listGUI;
	serverSort_t sortColumn;
	bool sortAscending;
	kaList<int> sortedServers;
	int challenge;
	int endWaitTime;

	void SendNextInfo(int now);
	void Sort();
	void EndScan();
};
