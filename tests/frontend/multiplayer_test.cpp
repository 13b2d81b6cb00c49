// Two cores over UDP on this machine: two processes of the test frontend's
// program, one starting a server on the deathmatch map from its autoexec.cfg,
// the other connecting to it from its own. Meanwhile the test itself speaks
// to the server as a client of another protocol version.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/Frontend.h"
#include "frontend/MultiplayerCores.h"
#include "frontend/SampleGameRun.h"
#include "support/TempDir.h"

using namespace tavro_cores;

TEST(TwoCores, AClientConnectsToAServerOnTheDeathmatchMap) {
	TempDir root;
	const int port = FreePort();
	const std::string server = GameWithAutoexec(root, "server",
		"set net_port " + std::to_string(port) + "\nset si_map testdm\nset si_gameType deathmatch\nwait\nwait\n"
		"spawnServer\n");
	const std::string client = GameWithAutoexec(root, "client",
		"set net_verbose 1\nwait\nwait\nwait\nwait\nconnect 127.0.0.1:" + std::to_string(port) + "\n");
	// The frontend runs frames as fast as it can, so the client starts only once
	// the server answers (its map loaded), and the server runs on well after
	// the client stopped: on a loaded machine the map load alone can outlast
	// the client's run.
	const pid_t serverPid = Start(server, root / "server-run", 4000);
	const std::pair<int, std::string> refused = ConnectWithOldProtocol(port);
	const pid_t clientPid = Start(client, root / "client-run", 900);
	EXPECT_EQ(Finish(clientPid), 0);
	EXPECT_EQ(Finish(serverPid), 0);

	const std::string serverLog = TempDir::Read(root / "server-run/log.txt");
	const std::string clientLog = TempDir::Read(root / "client-run/log.txt");
	const std::string at = "localhost:" + std::to_string(port);
	for (const std::string &line : {"Server spawned on port " + std::to_string(port) + ".", std::string("sending challenge 0x"),
			 std::string("sending connect response to localhost:")}) {
		EXPECT_NE(serverLog.find(line), std::string::npos) << line << "\n" << serverLog;
	}
	for (const std::string &line : {"sending challenge to " + at, std::string("received challenge response 0x"),
			 "sending connect to " + at + " with challenge 0x", "received connect response from " + at}) {
		EXPECT_NE(clientLog.find(line), std::string::npos) << line << "\n" << clientLog;
	}
	// the client loaded the server's map and took its first snapshot
	EXPECT_NE(clientLog.find("Map: testdm"), std::string::npos);
	EXPECT_NE(clientLog.find("received first snapshot, gameInitId = "), std::string::npos) << serverLog;
	EXPECT_EQ(refused.first, 1);
	EXPECT_EQ(refused.second, "server uses protocol 1.42\n");
}

// A deathmatch to a frag limit of 1 without warm-up: the client's player,
// facing the server's across the opening, fires until it has the frag; the
// match goes into its review on both sides (a review that lasts past the
// runs, so that the server's frames show its scoreboard while the client is
// in, as do some of the client's frames before the server stops), and chat lines of the
// client's, one said by a bound key and one typed into its chat entry, show
// on both.
TEST(TwoCores, TheClientFragsTheServersPlayerToTheFragLimitAndTheMatchEnds) {
	TempDir root;
	const int port = FreePort();
	const std::string server = GameWithAutoexec(root, "server",
		"set developer 1\nset net_port " + std::to_string(port) +
			"\nset si_map testdm\nset si_gameType deathmatch\nset si_fragLimit 1\nset si_warmup 0\n"
			"set g_countDown 4\nset g_gameReviewPause 3600\nset ui_name Host\nwait\nwait\nspawnServer\n");
	// the keys are bound after the waits, once the game bound its defaults
	const std::string client = GameWithAutoexec(root, "client",
		"set developer 1\nset ui_name Guest\nwait\nwait\nwait\nwait\nbind y \"say hello from the guest\"\n"
		"bind t clientMessageMode\nconnect 127.0.0.1:" + std::to_string(port) + "\n");
	// frames pass at the machines' own pace, connecting in real time: the
	// client says its lines more than once, until late in its run, and fires
	// from early on, long enough for a loaded machine. The chat entry's key opens it with the
	// client's next game frame, in real time too: the line is typed into it
	// a hundred frames later, and sent with return.
	std::vector<std::string> clientInput = {
		"600 key y", "2500 key y", "3500 key y", "4500 key y", "5500 key y", "900 click left 5000"};
	for (const int at : {1000, 1400, 1800, 3000, 4000}) {
		clientInput.push_back(std::to_string(at) + " key t");
		int frame = at + 100;
		for (const char *key : {"g", "l", "h", "f", "return"}) {
			clientInput.push_back(std::to_string(frame) + " key " + key);
			frame += 4;
		}
	}
	const pid_t serverPid = Start(server, root / "server-run", 10000, ShotsEvery100Frames("server", 10000));
	for (int frame = 50; frame <= 6000; frame += 50) {
		clientInput.push_back(std::to_string(frame) + " shot shot-" + std::to_string(frame) + ".png");
	}
	const pid_t clientPid = Start(client, root / "client-run", 6000, clientInput);
	EXPECT_EQ(Finish(clientPid), 0);
	EXPECT_EQ(Finish(serverPid), 0);

	const std::string serverLog = TempDir::Read(root / "server-run/log.txt");
	const std::string clientLog = TempDir::Read(root / "client-run/log.txt");
	for (const char *line : {"WARMUP -> COUNTDOWN", "COUNTDOWN -> GAMEON", "Host was killed by Guest",
			 "GAMEON -> GAMEREVIEW", "Guest wins the match", "Guest: hello from the guest", "Guest: glhf"}) {
		EXPECT_NE(serverLog.find(line), std::string::npos) << line << "\n" << serverLog;
	}
	for (const char *line : {"COUNTDOWN -> GAMEON", "Host was killed by Guest", "GAMEON -> GAMEREVIEW",
			 "Guest wins the match", "Guest: hello from the guest", "Guest: glhf"}) {
		EXPECT_NE(clientLog.find(line), std::string::npos) << line << "\n" << clientLog;
	}
	// the server's scoreboard after the match's end, while the client is in
	// (on a loaded machine either run may end first)
	bool serverShowed = false;
	for (const std::string &shot : ShotsBetween(serverLog, "GAMEON -> GAMEREVIEW", "Guest disconnected")) {
		serverShowed = serverShowed || ScoreboardShowsALeaderWithOnePoint(root / ("server-run/" + shot));
	}
	EXPECT_TRUE(serverShowed) << serverLog;
	bool clientShowed = false;
	for (const auto &entry : std::filesystem::directory_iterator(root / "client-run")) {
		const std::string name = entry.path().filename().string();
		if (name.rfind("shot-", 0) == 0 && ScoreboardShowsALeaderWithOnePoint(entry.path().string())) {
			clientShowed = true;
			break;
		}
	}
	EXPECT_TRUE(clientShowed) << "no frame of the client's shows its scoreboard in the review";
}

// A frag leaves the killed player's weapon lying where the player fell, as
// the item of its definition: the server's entity listings, typed every 300
// frames while the item lasts (20 s of game time, 1200 frames), name it.
// The client starts once the server answers, its map loaded.
TEST(TwoCores, AKilledPlayersWeaponDropsAsAnItem) {
	TempDir root;
	const int port = FreePort();
	const std::string server = GameWithAutoexec(root, "server",
		"set developer 1\nset net_allowCheats 1\nset net_port " + std::to_string(port) +
			"\nset si_map testdm\nset si_gameType deathmatch\nset si_fragLimit 1\nset si_warmup 0\n"
			"set g_countDown 4\nset g_gameReviewPause 3600\nset ui_name Host\nwait\nwait\nspawnServer\n");
	const std::string client = GameWithAutoexec(root, "client",
		"set ui_name Guest\nwait\nwait\nwait\nwait\nconnect 127.0.0.1:" + std::to_string(port) + "\n");
	const int serverFrames = 12000;
	std::vector<std::string> listings;
	for (int frame = 300; frame < serverFrames; frame += 300) {
		listings.push_back(std::to_string(frame) + " type listEntities");
	}
	const pid_t serverPid = Start(server, root / "server-run", serverFrames, listings);
	ConnectWithOldProtocol(port);
	const pid_t clientPid = Start(client, root / "client-run", 6000, {"900 click left 5000"});
	EXPECT_EQ(Finish(clientPid), 0);
	EXPECT_EQ(Finish(serverPid), 0);

	const std::string serverLog = TempDir::Read(root / "server-run/log.txt");
	ASSERT_NE(serverLog.find("Host was killed by Guest"), std::string::npos) << serverLog;
	EXPECT_NE(serverLog.find("moveable_item_test_mp kaMoveableItem"), std::string::npos) << serverLog;
}

// The two spawn points face each other across the map. The client's player,
// looking toward the other spawn point, walks until it stands before the
// server's: the client's frames come to show the server player's figure
// just ahead, and the server's frames the client's figure walking up; each
// side names the other's player as it enters the game.
TEST(TwoCores, EachSideSeesTheOtherPlayerAsTheClientWalksUp) {
	TempDir root;
	const std::pair<std::string, std::string> logs = WalkUp(root, GameWithAutoexec);
	const std::string &serverLog = logs.first, &clientLog = logs.second;
	ExpectEachSeesTheOther(root, serverLog, clientLog);

	for (const std::string *log : {&serverLog, &clientLog}) {
		EXPECT_NE(log->find("server: Guest entered the game"), std::string::npos) << *log;
		EXPECT_EQ(log->find("server:  entered the game"), std::string::npos) << "a player without its name";
	}
	EXPECT_EQ(serverLog.find("can only be set at start-up"), std::string::npos);
	EXPECT_EQ(serverLog.find("Unknown string id"), std::string::npos);
}

// The client's voice chats and ballots reach the server: a voice chat from
// the client's console shows its line on both sides, and a ballot from its
// bound key, cast while no vote runs, is answered by the server to the client
// alone.
TEST(TwoCores, TheClientsVoiceChatsAndBallotsReachTheServer) {
	TempDir root;
	const int port = FreePort();
	const std::string server = GameWithAutoexec(root, "server",
		"set developer 1\nset net_port " + std::to_string(port) +
			"\nset si_map testdm\nset si_gameType deathmatch\nset si_warmup 0\nset ui_name Host\nwait\nwait\n"
			"spawnServer\n");
	const std::string client = GameWithAutoexec(root, "client",
		"set developer 1\nset ui_name Guest\nwait\nwait\nwait\nwait\nconnect 127.0.0.1:" + std::to_string(port) + "\n");
	// the client starts once the server answers; it speaks and votes twice,
	// for a loaded machine; the key is bound just before each press, past the
	// defaults that joining the server sets again, and held long enough for a
	// game tic to see it however fast the frames pass
	const pid_t serverPid = Start(server, root / "server-run", 8000);
	ConnectWithOldProtocol(port);
	const pid_t clientPid = Start(client, root / "client-run", 4500,
		{"1500 type clientVoiceChat player/voc_help", "1800 type bind k _impulse28", "2000 key k 120",
			"3000 type clientVoiceChat player/voc_help", "3300 type bind k _impulse28", "3500 key k 120"});
	EXPECT_EQ(Finish(clientPid), 0);
	EXPECT_EQ(Finish(serverPid), 0);

	const std::string serverLog = TempDir::Read(root / "server-run/log.txt");
	const std::string clientLog = TempDir::Read(root / "client-run/log.txt");
	for (const char *line : {"Guest: I need help", "client 1: cast vote while no vote in progress"}) {
		EXPECT_NE(serverLog.find(line), std::string::npos) << line << "\n" << serverLog;
	}
	for (const char *line : {"Guest: I need help", "server: No vote is running"}) {
		EXPECT_NE(clientLog.find(line), std::string::npos) << line << "\n" << clientLog;
	}
	EXPECT_EQ(serverLog.find("server: No vote is running"), std::string::npos) << "the answer is the client's alone";
}

namespace {

// Input lines that press keys, one every other frame: each character's key
// (Shift held for ':'), or a key by its name in braces ("{backspace}").
int Press(std::vector<std::string> &at, int frame, const std::string &keys) {
	for (size_t i = 0; i < keys.size(); i++, frame += 2) {
		std::string name(1, keys[i]);
		if (keys[i] == '{') {
			const size_t end = keys.find('}', i);
			name = keys.substr(i + 1, end - i - 1);
			i = end;
		} else if (keys[i] == ':') {
			at.push_back(std::to_string(frame) + " key shift 2");
			name = ";";
		} else if (keys[i] == ' ') {
			name = "space";
		}
		at.push_back(std::to_string(frame + 1) + " key " + name);
	}
	return frame;
}

// The near-white pixels of a frame's top-left 40 by 40 pixels, where a GUI
// that has not seen the mouse draws its cursor; -1 without the frame.
int WhitePixelsTopLeft(const std::string &png) {
	std::vector<uint8_t> rgba;
	unsigned width = 0, height = 0;
	if (!tavro_test::ReadPng(png, rgba, width, height) || width < 40 || height < 40) {
		return -1;
	}
	int white = 0;
	for (unsigned y = 0; y < 40; y++) {
		for (unsigned x = 0; x < 40; x++) {
			const uint8_t *p = &rgba[(size_t(y) * width + x) * 4];
			white += p[0] > 230 && p[1] > 230 && p[2] > 230;
		}
	}
	return white;
}

// The main menu's "Multiplayer", at the top of its bottom-right quarter.
int OpenTheMultiplayerScreen(std::vector<std::string> &at, int frame) {
	return ClickAt(at, frame, 480, 264);
}

}  // namespace

// Two people from the main menu, each on the shipped archive: the host opens
// the network game's screen, types a frag limit and a name for the server
// and hosts the deathmatch map; the other types the host's address and
// joins. Only the port is set ahead (tests run side by side); the server is
// pure, as by default.
TEST(TwoCores, OneHostsFromTheMenuAndTheOtherJoinsByTheAddressTyped) {
	TempDir root;
	const int port = FreePort();
	// (the console's lines are kept off the view, where a cursor is looked for)
	const std::string server = GameFromArchive(
		root, "server", "set net_port " + std::to_string(port) + "\nset con_notifyTime 0\n");
	const std::string client = GameFromArchive(root, "client", "set ui_name Guest\n");

	// the frag limit's field, the server name's field, "Host"
	std::vector<std::string> host;
	int frame = OpenTheMultiplayerScreen(host, 20);
	frame = ClickAt(host, frame, 240, 252);
	frame = Press(host, frame, "{backspace}{backspace}{backspace}3");
	frame = ClickAt(host, frame, 240, 288);
	for (int i = 0; i < 16; i++) frame = Press(host, frame, "{backspace}");
	frame = Press(host, frame, "arena host");
	frame = ClickAt(host, frame, 240, 336);
	// the shot well after the map's load, which takes more frames where reads
	// are slow (a sanitizer build)
	host.push_back(std::to_string(frame + 1000) + " shot hosting.png");
	host.push_back(std::to_string(frame + 1100) + " type si_fragLimit");
	host.push_back(std::to_string(frame + 1200) + " type si_name");
	const pid_t serverPid = Start(server, root / "server-run", 4000, host, "640x480");
	ConnectWithOldProtocol(port);

	// the address's field, "Join"
	std::vector<std::string> join;
	frame = OpenTheMultiplayerScreen(join, 20);
	frame = Press(join, ClickAt(join, frame, 432, 120), "127.0.0.1:" + std::to_string(port));
	ClickAt(join, frame, 576, 120);
	const pid_t clientPid = Start(client, root / "client-run", 1200, join, "640x480");
	EXPECT_EQ(Finish(clientPid), 0);
	EXPECT_EQ(Finish(serverPid), 0);

	const std::string serverLog = TempDir::Read(root / "server-run/log.txt");
	const std::string clientLog = TempDir::Read(root / "client-run/log.txt");
	for (const std::string &line : {"Server spawned on port " + std::to_string(port) + ".", std::string("Map: testdm"),
			 std::string("sending connect response to localhost:"), std::string("Guest entered the game")}) {
		EXPECT_NE(serverLog.find(line), std::string::npos) << line << "\n" << serverLog;
	}
	for (const std::string &line : {std::string("received connect response from localhost:"), std::string("Map: testdm"),
			 std::string("server: Guest entered the game")}) {
		EXPECT_NE(clientLog.find(line), std::string::npos) << line << "\n" << clientLog;
	}
	// what was typed on the host's screen is the server's
	EXPECT_NE(serverLog.find("\"si_fragLimit\" is \"3\""), std::string::npos) << serverLog;
	EXPECT_NE(serverLog.find("\"si_name\" is \"arena host\""), std::string::npos) << serverLog;
	for (const std::string *log : {&serverLog, &clientLog}) {
		EXPECT_EQ(log->find("WARNING"), std::string::npos) << *log;
	}
	// the game's view has no menu cursor over it (the overlays the network
	// game activates, its chat lines among them, draw none)
	EXPECT_EQ(WhitePixelsTopLeft(root / "server-run/hosting.png"), 0);
}

// The server browser of the network game's screen: a server on one of the
// LAN ports (the one a server without net_port takes) is listed after
// "Refresh", and its line and "Join selected" join it.
TEST(TwoCores, TheLanListOfTheMenuShowsAServerAndJoinsIt) {
	TempDir root;
	const std::string server = GameFromArchive(root, "server",
		"set si_name \"lan test\"\nset si_map testdm\nset si_gameType deathmatch\nwait\nwait\n"
		"spawnServer\n");
	const std::string client = GameFromArchive(root, "client", "set ui_name Guest\n");
	const pid_t serverPid = Start(server, root / "server-run", 4000);
	ConnectWithOldProtocol(27666);

	// "Refresh", the list's first line, "Join selected"
	std::vector<std::string> join;
	int frame = OpenTheMultiplayerScreen(join, 20);
	frame = ClickAt(join, frame, 396, 336);
	frame = ClickAt(join, frame + 100, 396, 180);
	join.push_back(std::to_string(frame) + " shot listed.png");
	ClickAt(join, frame + 10, 552, 336);
	const pid_t clientPid = Start(client, root / "client-run", 1200, join, "640x480");
	EXPECT_EQ(Finish(clientPid), 0);
	EXPECT_EQ(Finish(serverPid), 0);

	const std::string serverLog = TempDir::Read(root / "server-run/log.txt");
	const std::string clientLog = TempDir::Read(root / "client-run/log.txt");
	EXPECT_NE(clientLog.find("Scanned for servers on the LAN"), std::string::npos) << clientLog;
	EXPECT_NE(clientLog.find("received connect response from "), std::string::npos) << clientLog;
	EXPECT_NE(clientLog.find("server: Guest entered the game"), std::string::npos) << clientLog;
	EXPECT_NE(serverLog.find("Guest entered the game"), std::string::npos) << serverLog;
}
