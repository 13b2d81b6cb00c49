// Cores from the shipped archive, byte for byte, at the default pure
// setting: a client and its server through map changes to the match's end,
// each side seeing the other's player, and two clients of one host started
// together.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/MultiplayerCores.h"
#include "support/TempDir.h"

using namespace tavro_cores;

// The server and the client each play from the shipped archive at the
// default pure setting: the client passes the pure check, and the map
// changes the client asks of the server's remote console keep it (its pure
// list asked again and answered, the client in the game again); the client
// then fires through the new map's match, which ends at the frag limit on
// both sides with the scoreboard up.
TEST(TwoCores, FromTheShippedArchiveAClientJoinsStaysThroughNextMapAndTheMatchEnds) {
	TempDir root;
	const int port = FreePort();
	const std::string server = GameFromArchive(root, "server",
		"set developer 1\nset net_port " + std::to_string(port) +
			"\nset si_map testdm\nset si_gameType deathmatch\nset si_fragLimit 1\nset si_warmup 0\n"
			"set g_countDown 4\nset g_gameReviewPause 3600\nset ui_name Host\n"
			"set net_serverRemoteConsolePassword mapcycle\nwait\nwait\nspawnServer\n");
	const std::string client = GameFromArchive(root, "client",
		"set developer 1\nset ui_name Guest\nset net_clientRemoteConsolePassword mapcycle\nwait\nwait\nwait\nwait\n"
		"bind f _attack\nconnect 127.0.0.1:" + std::to_string(port) + "\n");
	// the clients run on well past the change, for a loaded machine's map loads;
	// the server's frames are kept every 100 frames, as the client may leave
	// before the server's run ends
	const pid_t serverPid = Start(server, root / "server-run", 14000, ShotsEvery100Frames("server", 14000));
	ConnectWithOldProtocol(port);
	// the second change comes well after the client is in, for a loaded machine;
	// the client fires with a key, as on a loaded machine the joining box of
	// the second change may still be up, and a click there would abort
	const pid_t clientPid = Start(client, root / "client-run", 8000,
		{"1500 type rcon nextMap", "3000 type rcon nextMap", "3500 key f 4400"});
	EXPECT_EQ(Finish(clientPid), 0);
	EXPECT_EQ(Finish(serverPid), 0);

	const std::string serverLog = TempDir::Read(root / "server-run/log.txt");
	const std::string clientLog = TempDir::Read(root / "client-run/log.txt");
	EXPECT_NE(serverLog.find("passed pure checks"), std::string::npos) << serverLog;
	EXPECT_EQ(serverLog.find("pure check failed"), std::string::npos) << serverLog;
	// the remote console's output goes to the client: the server notes the command
	ExpectAfterLast(serverLog, ": nextMap", {"passed pure checks (reliable channel)",
		"server: Guest entered the game", "Host was killed by Guest", "GAMEON -> GAMEREVIEW", "Guest wins the match"});
	ExpectAfterLast(clientLog, "Map: testdm", {"server: Guest entered the game", "Host was killed by Guest",
		"GAMEON -> GAMEREVIEW", "Guest wins the match"});
	EXPECT_NE(clientLog.find("Map: testdm"), clientLog.rfind("Map: testdm")) << "the next map loaded\n" << clientLog;
	EXPECT_EQ(clientLog.find("Failed to spawn"), std::string::npos) << clientLog;
	// the server's scoreboard after the match's end, while the client is in
	bool shown = false;
	for (const std::string &shot : ShotsBetween(serverLog, "GAMEON -> GAMEREVIEW", "Guest disconnected")) {
		shown = shown || ScoreboardShowsALeaderWithOnePoint(root / ("server-run/" + shot));
	}
	EXPECT_TRUE(shown) << serverLog;
}

// Two clients of one host start together, from the shipped archive: they
// connect in the same frames, and each keeps a slot of its own, in the
// first map and in the next one the first asks the server's remote console
// for.
TEST(ThreeCores, TwoClientsStartedTogetherBothPlayAndStayThroughNextMap) {
	TempDir root;
	const int port = FreePort();
	const std::string server = GameFromArchive(root, "server",
		"set developer 1\nset net_port " + std::to_string(port) +
			"\nset si_map testdm\nset si_gameType deathmatch\nset si_warmup 0\nset ui_name Host\n"
			"set net_serverRemoteConsolePassword mapcycle\nwait\nwait\nspawnServer\n");
	std::vector<std::string> clients;
	for (const char *name : {"First", "Second"}) {
		clients.push_back(GameFromArchive(root, name,
			std::string("set developer 1\nset ui_name ") + name +
				"\nset net_clientRemoteConsolePassword mapcycle\nwait\nwait\nwait\nwait\nconnect 127.0.0.1:" +
				std::to_string(port) + "\n"));
	}
	// the clients run on well past the change, for a loaded machine's map loads
	const pid_t serverPid = Start(server, root / "server-run", 14000);
	ConnectWithOldProtocol(port);
	const pid_t firstPid = Start(clients[0], root / "First-run", 8000, {"3000 type rcon nextMap"});
	const pid_t secondPid = Start(clients[1], root / "Second-run", 8000);
	EXPECT_EQ(Finish(firstPid), 0);
	EXPECT_EQ(Finish(secondPid), 0);
	EXPECT_EQ(Finish(serverPid), 0);

	const std::string serverLog = TempDir::Read(root / "server-run/log.txt");
	// the remote console's output goes to the client: the server notes the command
	const size_t changed = serverLog.rfind(": nextMap");
	ASSERT_NE(changed, std::string::npos) << serverLog;
	for (const std::string name : {"First", "Second"}) {
		const std::string clientLog = TempDir::Read(root / (name + "-run/log.txt"));
		const std::string entered = "server: " + name + " entered the game";
		EXPECT_NE(serverLog.find(entered), serverLog.rfind(entered)) << "in both maps\n" << serverLog;
		EXPECT_GT(serverLog.rfind(entered), changed) << serverLog;
		// dropped only when its own run ends, after the map change
		EXPECT_GT(serverLog.find(name + " disconnected"), changed) << serverLog;
		ExpectAfterLast(clientLog, "Map: testdm", {entered});
	}
}

// As on loose files: the client walks up to the server's player, and each
// side's frames come to show the other's figure just ahead.
TEST(TwoCores, FromTheShippedArchiveEachSideSeesTheOtherPlayer) {
	TempDir root;
	const std::pair<std::string, std::string> logs = WalkUp(root, GameFromArchive);
	ExpectEachSeesTheOther(root, logs.first, logs.second);
}
