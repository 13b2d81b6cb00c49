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
// run, so that the server's last frame shows its scoreboard, as do some of
// the client's frames before the server stops), and chat lines of the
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
	std::vector<std::string> clientInput = {"600 key y", "2500 key y", "3500 key y", "900 click left 5000"};
	for (const int at : {1000, 1400, 1800, 3000, 4000}) {
		clientInput.push_back(std::to_string(at) + " key t");
		int frame = at + 100;
		for (const char *key : {"g", "l", "h", "f", "return"}) {
			clientInput.push_back(std::to_string(frame) + " key " + key);
			frame += 4;
		}
	}
	const pid_t serverPid = Start(server, root / "server-run", 10000);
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
	// the server's frames run faster than the client's: it stops first, with
	// the client still in the review, and the client drops back to its menu
	EXPECT_TRUE(ScoreboardShowsALeaderWithOnePoint(root / "server-run/frame.png"));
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
