/*
 * Runs one scan for game servers at a time, on the LAN or the internet, and turns the answers into
 * a filtered, sorted GUI list. For the internet, StartServers, AddServer and EndServers collect
 * addresses in netServers, while NetScan and then RunFrame send the requests; netInfo maps each
 * address in flight to its index there. InfoResponse matches an answer to its request, appends the
 * server and records its index in sortedServers. Rows and selection use that same index, so the
 * servers, sortedServers and the widget have to be cleared together.
 */
#include "framework/async/ServerScan.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "framework/async/AsyncNetwork.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/UserInterface.h"
#include "kalib/LangDict.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"

kaCVar kaServerScan::gui_filter_password("gui_filter_password", "0", CVAR_GUI | CVAR_INTEGER | CVAR_ARCHIVE,
	"Password filter");
kaCVar kaServerScan::gui_filter_players("gui_filter_players", "0", CVAR_GUI | CVAR_INTEGER | CVAR_ARCHIVE,
	"Players filter");
kaCVar kaServerScan::gui_filter_gameType("gui_filter_gameType", "0", CVAR_GUI | CVAR_INTEGER | CVAR_ARCHIVE,
	"Gametype filter");
kaCVar kaServerScan::gui_filter_idle("gui_filter_idle", "0", CVAR_GUI | CVAR_INTEGER | CVAR_ARCHIVE,
	"Idle servers filter");
kaCVar kaServerScan::gui_filter_game("gui_filter_game", "0", CVAR_GUI | CVAR_INTEGER | CVAR_ARCHIVE,
	"Game filter");

namespace {

const int LIST_GRANULARITY = 16;
const int MASTER_LIST_TIME = 10000;  // the master's first answer may take this long
const int MASTER_ENTRY_TIME = 1500;  // and each further one this long
const char *const GAME_VESK = "vesk";

const char *const l_gameTypes[] = {"Deathmatch", "Tourney", "Team DM", "Last Man", "CTF"};
const int NUM_GAME_TYPES = int(sizeof(l_gameTypes) / sizeof(l_gameTypes[0]));

// The browser whose list the sort comparison reads: one sort at a time.
const kaServerScan *l_serverScan = nullptr;

int Now() {
	return kaLib::sys->GetMilliseconds();
}

bool SameAddress(const netadr_t &a, const netadr_t &b) {
	// The port counts here, unlike in Sys_CompareNetAdrBase, so two servers on one host stay
	// separate entries.
	return a.type == b.type && memcmp(a.ip, b.ip, sizeof(a.ip)) == 0 && a.port == b.port;
}

// The list's sort takes a plain function without a context argument, so the object to ask comes
// from l_serverScan, which Sort sets.
int CompareSorted(const int *a, const int *b) {
	return l_serverScan->Cmp(*a, *b);
}

}  // namespace

kaServerScan::kaServerScan()
	: scanState(SCAN_NONE),
	  incomingNet(false),
	  incomingUseTimeout(false),
	  incomingDeadline(0),
	  lanScanStart(-1),
	  curInfo(0),
	  gui(nullptr),
	  listGUI(nullptr),
	  sortColumn(SORT_BY_PING),
	  sortAscending(true),
	  challenge(0),
	  endWaitTime(0) {
	SetGranularity(LIST_GRANULARITY);
	netServers.SetGranularity(LIST_GRANULARITY);
	sortedServers.SetGranularity(LIST_GRANULARITY);
	// listGUI is still null here, so only the scan state and the lists are reset.
	LocalClear();
}

// May be called twice; a later GUIConfig allocates a new widget.
void kaServerScan::Shutdown() {
	if (listGUI) {
		listGUI->Shutdown();
		if (uiManager) {
			uiManager->FreeListGUI(listGUI);
		}
		listGUI = nullptr;
	}
	gui = nullptr;
}

// Challenge, sort column and direction survive, so the next scan still gets a fresh challenge and
// keeps the user's order.
void kaServerScan::LocalClear() {
	scanState = SCAN_NONE;
	incomingNet = false;
	incomingUseTimeout = false;
	lanScanStart = -1;
	netInfo.Clear();
	netServers.Clear();
	sortedServers.Clear();
	curInfo = 0;
	if (listGUI) {
		listGUI->Clear();
	}
}

void kaServerScan::Clear() {
	LocalClear();
	kaList<networkServer_t>::Clear();
}

void kaServerScan::GUIConfig(kaUserInterface *newGui, const char *listName) {
	gui = newGui;
	// The widget is allocated once; later calls only configure it for another GUI or list name.
	if (!listGUI && uiManager) {
		listGUI = uiManager->AllocListGUI();
	}
	if (listGUI) {
		listGUI->Config(gui, listName);
	}
}

// ---------------------------------------------------------------- scans

void kaServerScan::SetupLANScan() {
	// Clear has to come first, since it resets scanState and lanScanStart, which are set below.
	// Raising the challenge makes InfoResponse reject late answers to an earlier scan.
	Clear();
	GUIUpdateSelected();
	scanState = LAN_SCAN;
	challenge++;
	lanScanStart = Now();
	common->DPrintf("SetupLANScan with challenge %d\n", challenge);
}

void kaServerScan::StartServers(bool useTimeout) {
	incomingUseTimeout = useTimeout;
	incomingNet = true;
	// The deadline is recorded in any case, but RunFrame heeds it only when useTimeout is set.
	incomingDeadline = Now() + MASTER_LIST_TIME;
}

void kaServerScan::AddServer(int number, const char *address) {
	incomingNet = true;
	// Each entry replaces the deadline, even one that fails to parse. Asked at 0 ms, the master
	// has until 10000; a first entry at 3000 moves the limit to 4500.
	incomingDeadline = Now() + MASTER_ENTRY_TIME;
	inServer_t entry;
	memset(&entry, 0, sizeof(entry));
	if (!Sys_StringToNetAdr(address, &entry.adr, false)) {
		common->DPrintf("kaServerScan::AddServer: failed to parse server %s\n", address);
		return;
	}
	// Port 0 means that the text named none.
	if (!entry.adr.port) {
		entry.adr.port = PORT_SERVER;
	}
	entry.number = number;
	netServers.Append(entry);
}

void kaServerScan::EndServers() {
	// Only the address list is complete now. A running internet scan goes on until the remaining
	// requests have been sent and answered or dropped.
	incomingNet = false;
	Sort();
	ApplyFilter();
}

void kaServerScan::EmitGetInfo(const netadr_t &adr) {
	kaAsyncNetwork::client.GetServerInfo(adr);
}

// The caller must make sure that curInfo is below netServers.Num(). The time stored here serves
// both the ping and the timeout.
void kaServerScan::SendNextInfo(int now) {
	inServer_t &entry = netServers[curInfo];
	EmitGetInfo(entry.adr);
	entry.time = now;
	netInfo.Set(Sys_NetAdrToString(entry.adr), va("%d", curInfo));
	curInfo++;
}

void kaServerScan::NetScan() {
	const int now = Now();
	// With no port open, the scan is put off: RunFrame calls NetScan again once the second has
	// passed.
	if (!kaAsyncNetwork::client.GetPort()) {
		// a port just opened may not be ready for the answers yet
		kaAsyncNetwork::client.InitPort();
		scanState = SCAN_WAITPORT;
		endWaitTime = now + 1000;
		return;
	}
	scanState = NET_SCAN;
	challenge++;
	// The base class's Clear is called on purpose: this class's own Clear would also empty
	// netServers, the very addresses about to be asked.
	kaList<networkServer_t>::Clear();
	sortedServers.Clear();
	curInfo = 0;
	netInfo.Clear();
	if (listGUI) {
		listGUI->Clear();
	}
	GUIUpdateSelected();
	common->DPrintf("NetScan with challenge %d\n", challenge);
	// The first burst. Of 100 different addresses, 0 to 31 are asked now, and RunFrame sends the
	// other 68 as places become free.
	while (curInfo < MAX_PENDING_INFO && curInfo < netServers.Num()) {
		SendNextInfo(now);
	}
}

void kaServerScan::EndScan() {
	incomingNet = false;
	// Sorting precedes ApplyFilter, because the rows are added in the order of sortedServers.
	Sort();
	ApplyFilter();
	// curInfo counts the servers asked, not those that answered.
	common->Printf("Scanned %d servers.\n", curInfo);
	scanState = SCAN_NONE;
}

void kaServerScan::RunFrame() {
	const int now = Now();
	switch (scanState) {
		case SCAN_NONE:
			break;
		case SCAN_WAITPORT:
			if (now >= endWaitTime) {
				// Left before the call, since NetScan sets the next state itself: NET_SCAN, or
				// SCAN_WAITPORT again if there is still no port.
				scanState = SCAN_NONE;
				NetScan();
			}
			break;
		case LAN_SCAN:
			if (now - lanScanStart >= LAN_SCAN_TIME) {
				common->Printf("Scanned for servers on the LAN\n");
				scanState = SCAN_NONE;
			}
			break;
		case NET_SCAN: {
			// Walks backwards, so that deleting a pair does not shift those still to be visited. A
			// request sent at 5000 ms is dropped from 6000 ms on.
			for (int i = netInfo.GetNumKeyVals() - 1; i >= 0; i--) {
				const kaKeyValue *kv = netInfo.GetKeyVal(i);
				const int index = atoi(kv->GetValue().c_str());
				if (index < 0 || index >= netServers.Num() || now - netServers[index].time >= INFO_TIMEOUT) {
					common->DPrintf("timeout %s\n", kv->GetKey().c_str());
					// The key is copied first, so the text passed to Delete does not belong to the
					// pair being removed.
					netInfo.Delete(kaStr(kv->GetKey()).c_str());
				}
			}
			// Runs after the timeouts, so places they freed are filled in the same frame.
			while (curInfo < netServers.Num() && netInfo.GetNumKeyVals() < MAX_PENDING_INFO) {
				SendNextInfo(now);
			}
			// Counted after refilling, so none pending means that nothing is in flight and no
			// address is left to ask.
			const bool pending = netInfo.GetNumKeyVals() > 0;
			// While the master's list is still arriving, an idle scan waits for more entries. It
			// ends only if the timeout is in use and passed: with a deadline of 4500 and nothing
			// pending, at 4501. Once the list is complete, the last answer or timeout ends it.
			const bool goesOn = incomingNet ? !(incomingUseTimeout && now > incomingDeadline && !pending) : pending;
			if (!goesOn) {
				EndScan();
			}
			break;
		}
	}
}

// ---------------------------------------------------------------- answers

int kaServerScan::InfoResponse(networkServer_t &server) {
	if (scanState == SCAN_NONE) {
		return 0;
	}
	// Points into a static buffer that the next Sys_NetAdrToString call overwrites. It is last
	// used before GUIUpdateSelected, which makes such a call.
	const char *address = Sys_NetAdrToString(server.adr);
	if (server.challenge != challenge) {
		common->DPrintf("kaServerScan::InfoResponse - ignoring response from %s, wrong challenge %d.", address,
			server.challenge);
		return 0;
	}
	const int now = Now();
	if (scanState != NET_SCAN) {
		server.number = 0;
		server.ping = now - lanScanStart;
		// One server can answer a broadcast more than once; the first answer stays listed with its
		// ping.
		for (int i = 0; i < Num(); i++) {
			if (SameAddress((*this)[i].adr, server.adr)) {
				common->DPrintf("kaServerScan::InfoResponse LAN_SCAN: duplicate server %s\n", address);
				return 1;
			}
		}
	} else {
		const kaKeyValue *kv = netInfo.FindKey(address);
		// Only an address with a request in flight is accepted; no entry gives -1 and the answer
		// is ignored.
		const int index = kv ? atoi(kv->GetValue().c_str()) : -1;
		if (index < 0 || index >= netServers.Num()) {
			common->DPrintf("kaServerScan::InfoResponse NET_SCAN: reply from unknown %s\n", address);
			return 0;
		}
		// Frees a place for RunFrame's next request, and a repeated answer from this address no
		// longer matches. A request sent at 5000 ms and answered at 5042 gives a ping of 42.
		netInfo.Delete(address);
		server.number = netServers[index].number;
		server.ping = now - netServers[index].time;
	}

	// si_mapName becomes the name shown and sorted by: the map declaration's name, passed through
	// the language dictionary if there is one. Without a declaration the cast yields null and the
	// raw si_map is used.
	const char *map = server.serverInfo.GetString("si_map");
	const kaDeclEntityDef *mapDef =
		dynamic_cast<const kaDeclEntityDef *>(declManager->FindType(DECL_MAPDEF, map, false));
	if (mapDef) {
		const kaLangDict *lang = common->GetLanguageDict();
		const char *name = mapDef->dict.GetString("name", map);
		server.serverInfo.Set("si_mapName", lang ? lang->GetString(name) : name);
	} else {
		server.serverInfo.Set("si_mapName", map);
	}

	const int index = Append(server);
	// The new index goes to the end, so the chosen order takes effect only at the next Sort.
	sortedServers.Append(index);
	if (listGUI && listGUI->IsConfigured() && !IsFiltered(server)) {
		GUIAdd(index, server);
	}
	// The selected row may be this very index, in which case its details can be filled in now.
	if (listGUI && listGUI->GetSelection(nullptr, 0) == index) {
		GUIUpdateSelected();
	}
	return index;
}

// ---------------------------------------------------------------- filters and the GUI

bool kaServerScan::IsFiltered(const networkServer_t &server) const {
	// True hides the server. A key missing from the info passes the four tests that look it up
	// with FindKey.
	const kaDict &info = server.serverInfo;
	const kaKeyValue *kv = info.FindKey("si_usePass");
	if (kv) {
		const bool open = kv->GetValue()[0] == '0';
		// 1 hides servers without a password, 2 hides those with one.
		if ((gui_filter_password.GetInteger() == 2 && !open) || (gui_filter_password.GetInteger() == 1 && open)) {
			return true;
		}
	}
	kv = info.FindKey("si_maxPlayers");
	if (kv) {
		const bool full = server.clients == atoi(kv->GetValue().c_str());
		// 1 hides full servers, 2 hides empty ones as well. With a maximum of 8, a server with 8
		// clients fails both settings and one with 0 only the second.
		if ((gui_filter_players.GetInteger() == 2 && (server.clients == 0 || full)) ||
			(gui_filter_players.GetInteger() == 1 && full)) {
			return true;
		}
	}
	kv = info.FindKey("si_gameType");
	if (kv && gui_filter_gameType.GetInteger() != 0) {
		// The filter is the table index plus one: 2 keeps "Tourney" and hides the other listed
		// types. A type that is not in the table matches nothing and stays visible.
		for (int k = 0; k < NUM_GAME_TYPES; k++) {
			if (!kaStr::Icmp(kv->GetValue().c_str(), l_gameTypes[k])) {
				if (gui_filter_gameType.GetInteger() != k + 1) {
					return true;
				}
				break;
			}
		}
	}
	kv = info.FindKey("si_idleServer");
	// Here 0 is the strict setting: idle servers show only when the variable is set to something
	// else.
	if (kv && gui_filter_idle.GetInteger() == 0 && kv->GetValue() == "1") {
		return true;
	}
	const char *game = info.GetString("fs_game");
	// Without the vesk content its servers are hidden whatever the filter says. Beyond that, 2
	// keeps only vesk servers and 1 only those with an empty fs_game.
	if (!fileSystem->HasVesk() && !kaStr::Icmp(game, GAME_VESK)) {
		return true;
	}
	if (gui_filter_game.GetInteger() == 2 && kaStr::Icmp(game, GAME_VESK)) {
		return true;
	}
	if (gui_filter_game.GetInteger() == 1 && game[0]) {
		return true;
	}
	return false;
}

void kaServerScan::GUIAdd(int index, const networkServer_t &server) {
	if (!listGUI) {
		return;
	}
	const kaDict &info = server.serverInfo;
	// One row, its columns separated by tabs. An empty column still needs its tab, or the ones
	// after it would move left.
	kaStr line = info.GetString("si_name", "skarn 3 Server");
	line += "\t";
	if (info.GetString("sv_punkbuster")[0] == '1') {
		line += "mtr_PB";
	}
	line += "\t";
	const char *game = info.GetString("fs_game");
	if (!kaStr::Icmp(game, GAME_VESK) || !kaStr::Icmp(info.GetString("fs_game_base"), GAME_VESK)) {
		line += "mtr_vorn3XPIcon";
	} else if (game[0]) {
		line += "mtr_vorn3Mod";
	} else {
		line += "mtr_vorn3Icon";
	}
	line += "\t";
	line += va("%i/%i\t", server.clients, atoi(info.GetString("si_maxPlayers")));
	line += server.ping < 0 ? kaStr("na\t") : kaStr(va("%i\t", server.ping));
	line += info.GetString("si_gametype");
	line += "\t";
	line += info.GetString("si_mapName");
	line += "\t";
	listGUI->Add(index, line.c_str());
}

void kaServerScan::GUIUpdateSelected() {
	if (!gui) {
		return;
	}
	// With no widget or no valid selection every variable is blanked, so details of an earlier
	// server do not linger.
	const int index = listGUI ? listGUI->GetSelection(nullptr, 0) : -1;
	if (index < 0 || index >= Num()) {
		gui->SetStateString("server_name", "");
		for (int i = 0; i < 8; i++) {
			gui->SetStateString(va("player%i", i + 1), "");
		}
		for (const char *key : {"server_map", "browser_levelshot", "server_gameType", "server_IP",
				 "server_passworded"}) {
			gui->SetStateString(key, "");
		}
		return;
	}
	const networkServer_t &server = (*this)[index];
	const kaDict &info = server.serverInfo;
	gui->SetStateString("server_name", info.GetString("si_name"));
	for (int i = 0; i < 8; i++) {
		// The GUI has eight player lines; those at or beyond the client count are emptied.
		gui->SetStateString(va("player%i", i + 1), i < server.clients ? server.nickname[i] : "");
	}
	gui->SetStateString("server_map", info.GetString("si_mapName"));
	char screenshot[1024];
	fileSystem->FindMapScreenshot(info.GetString("si_map"), screenshot, sizeof(screenshot));
	gui->SetStateString("browser_levelshot", screenshot);
	gui->SetStateString("server_gameType", info.GetString("si_gameType"));
	gui->SetStateString("server_IP", Sys_NetAdrToString(server.adr));
	gui->SetStateString("server_passworded", atoi(info.GetString("si_usePass")) ? "PASSWORD REQUIRED" : "");
}

// ---------------------------------------------------------------- sorting

int kaServerScan::Cmp(int a, int b) const {
	// Always compares in ascending order; ApplyFilter handles the direction.
	const networkServer_t &sa = (*this)[a];
	const networkServer_t &sb = (*this)[b];
	// Comparing instead of subtracting avoids overflow with values far apart.
	const auto number = [](int x, int y) { return x < y ? -1 : x > y ? 1 : 0; };
	const auto text = [&](const char *key) {
		return kaStr::Icmp(sa.serverInfo.GetString(key), sb.serverInfo.GetString(key));
	};
	switch (sortColumn) {
		case SORT_BY_PING:
			return number(sa.ping, sb.ping);
		case SORT_BY_NAME:
			return kaStr::IcmpNoColor(sa.serverInfo.GetString("si_name"), sb.serverInfo.GetString("si_name"));
		case SORT_BY_PLAYERS:
			return number(sa.clients, sb.clients);
		case SORT_BY_GAMETYPE:
			return text("si_gameType");
		case SORT_BY_MAP:
			return text("si_mapName");
		case SORT_BY_GAME:
			return text("fs_game");
	}
	return 0;
}

void kaServerScan::Sort() {
	l_serverScan = this;
	sortedServers.Sort(CompareSorted);
	l_serverScan = nullptr;
}

void kaServerScan::SetSorting(serverSort_t column) {
	if (column == sortColumn) {
		// Flipping the direction leaves sortedServers as it is, since ApplyFilter can read it from
		// the other end.
		sortAscending = !sortAscending;
	} else {
		sortColumn = column;
		sortAscending = true;
		Sort();
	}
	ApplyFilter();
}

void kaServerScan::ApplyFilter() {
	if (!listGUI) {
		return;
	}
	// Switched back on at the end, so a return added in between would leave the widget's state
	// changes off.
	listGUI->SetStateChanges(false);
	listGUI->Clear();
	const int n = sortedServers.Num();
	for (int i = 0; i < n; i++) {
		// With three servers, descending order visits positions 2, 1, 0.
		const int index = sortedServers[sortAscending ? i : n - 1 - i];
		if (index >= 0 && index < Num() && !IsFiltered((*this)[index])) {
			GUIAdd(index, (*this)[index]);
		}
	}
	GUIUpdateSelected();
	listGUI->SetStateChanges(true);
}

// Looks at every listed server, filtered or not. Of equal pings the earlier one wins, and out is
// untouched when the list is empty.
bool kaServerScan::GetBestPing(networkServer_t &out) const {
	if (Num() == 0) {
		return false;
	}
	int best = 0;
	for (int i = 1; i < Num(); i++) {
		if ((*this)[i].ping < (*this)[best].ping) {
			best = i;
		}
	}
	out = (*this)[best];
	return true;
}
