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
#include "support/LoopbackPort.h"
#include "support/TempDir.h"

namespace {

// A UDP port nobody holds at the moment.
int FreePort() {
	int port = 0;
	close(tavro_test::BoundOnLoopback(SOCK_DGRAM, port));
	return port;
}

// The sample game's files in <root>/<dir> with this autoexec.cfg.
std::string GameWithAutoexec(const TempDir &root, const std::string &dir, const std::string &autoexec) {
	const std::filesystem::path from = std::string(TAVRO_CONTENT) + "/base", to = root / dir;
	std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
	root.Write(dir + "/autoexec.cfg", autoexec);
	return root.Write(dir + "/pak000.pk4", std::string("PK\005\006") + std::string(18, '\0'));
}

// The shipped archive, byte for byte, in <root>/<dir> with this autoexec.cfg.
std::string GameFromArchive(const TempDir &root, const std::string &dir, const std::string &autoexec) {
	std::filesystem::create_directories(root / dir);
	root.Write(dir + "/autoexec.cfg", autoexec);
	std::filesystem::copy_file(TAVRO_SAMPLE_GAME, root / (dir + "/pak000.pk4"));
	return root / (dir + "/pak000.pk4");
}

// Whether each line stands in the log after the last `after`.
void ExpectAfterLast(const std::string &log, const std::string &after, const std::vector<std::string> &lines) {
	const size_t from = log.rfind(after);
	ASSERT_NE(from, std::string::npos) << after << "\n" << log;
	for (const std::string &line : lines) {
		EXPECT_NE(log.find(line, from), std::string::npos) << line << " after " << after << "\n" << log;
	}
}

// The frontend's program on the shipped core, started in the background,
// with input given ahead as "--at" lines.
pid_t Start(const std::string &content, const std::string &out, int frames, const std::vector<std::string> &at = {}) {
	const std::string framesText = std::to_string(frames);
	std::vector<std::string> args = {TAVRO_FRONTEND, "--core", TAVRO_CORE, "--content", content, "--out", out,
		"--frames", framesText, "--set", "vorn_resolution=320x240"};
	for (const std::string &line : at) {
		args.push_back("--at");
		args.push_back(line);
	}
	std::vector<char *> argv;
	for (std::string &arg : args) {
		argv.push_back(&arg[0]);
	}
	argv.push_back(nullptr);
	const pid_t pid = fork();
	if (pid == 0) {
		execv(TAVRO_FRONTEND, argv.data());
		_exit(127);
	}
	return pid;
}

int Finish(pid_t pid) {
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A "connect" of protocol 1.41 to the port, sent every 100 ms while no
// answer came, for up to a minute; the answer's opcode and text.
std::pair<int, std::string> ConnectWithOldProtocol(int port) {
	const int s = socket(AF_INET, SOCK_DGRAM, 0);
	timeval wait = {0, 100000};
	setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
	sockaddr_in to = {};
	to.sin_family = AF_INET;
	to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	to.sin_port = htons(static_cast<uint16_t>(port));
	// -1, "connect", protocol, checksum, challenge, client id, rate, guid, password
	std::vector<unsigned char> packet = {0xFF, 0xFF};
	for (const char c : std::string("connect")) packet.push_back(static_cast<unsigned char>(c));
	packet.push_back(0);
	const unsigned char numbers[] = {0x29, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
	packet.insert(packet.end(), numbers, numbers + sizeof(numbers));
	packet.push_back(0);
	packet.push_back(0);
	std::pair<int, std::string> answer = {-1, ""};
	for (int i = 0; i < 600 && answer.first < 0; i++) {
		sendto(s, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
		unsigned char reply[2048];
		const ssize_t n = recv(s, reply, sizeof(reply) - 1, 0);
		// -1, "print", opcode, text
		if (n > 12 && !memcmp(reply + 2, "print", 6)) {
			reply[n] = 0;
			answer = {reply[8] | reply[9] << 8, reinterpret_cast<char *>(reply + 12)};
		}
	}
	close(s);
	return answer;
}

// Whether a frame a run wrote shows the scoreboard's green score bar of its
// first line (the leader's score of 1: eight pixels of the 640 by 480
// layout, right of the name and the score).
bool ScoreboardShowsALeaderWithOnePoint(const std::string &png) {
	std::vector<uint8_t> rgba;
	unsigned width = 0, height = 0;
	if (!tavro_test::ReadPng(png, rgba, width, height)) {
		return false;
	}
	const auto green = [&](float x, float y) {
		const uint8_t *p = &rgba[(size_t(y * float(height) / 480.0f) * width + size_t(x * float(width) / 640.0f)) * 4];
		return p[1] > 200 && p[0] < 60 && p[2] < 60;
	};
	// inside the bar of line 1, and just right of its end
	return green(444, 132) && !green(452, 132);
}

// "shot" lines every 100 frames up to the last frame, each named by its
// frame; with the lines of input before them.
std::vector<std::string> ShotsEvery100Frames(const std::string &prefix, int frames, std::vector<std::string> at = {}) {
	for (int frame = 100; frame <= frames; frame += 100) {
		at.push_back(std::to_string(frame) + " shot " + prefix + std::to_string(frame) + ".png");
	}
	return at;
}

// The files of the shots the frontend noted in a log between two of its
// lines (from the end of `after` on, up to `before`; empty texts: the log's
// ends), in the order taken.
std::vector<std::string> ShotsBetween(const std::string &log, const std::string &after, const std::string &before) {
	const size_t from = after.empty() ? 0 : log.find(after);
	const size_t to = before.empty() ? std::string::npos : log.find(before);
	std::vector<std::string> files;
	const std::string mark = "tavro_frontend: shot ";
	for (size_t at = log.find(mark, from); from != std::string::npos && at < to; at = log.find(mark, at + 1)) {
		const size_t start = at + mark.size();
		files.push_back(log.substr(start, log.find(' ', start) - start));
	}
	return files;
}

// Whether a frame shows a player's figure just ahead. The box figure wears
// the fullbright wall material, so close up its colour fills the middle of
// the frame's bottom rows while the floor still shows at both sides; a wall
// ahead would fill those too, and a figure far off leaves the bottom rows
// to the floor.
bool ShowsAFigureJustAhead(const std::string &png) {
	std::vector<uint8_t> rgba;
	unsigned width = 0, height = 0;
	if (!tavro_test::ReadPng(png, rgba, width, height) || width < 8 || height < 8) {
		return false;
	}
	int middle = 0, middleFigure = 0, sides = 0, sidesFigure = 0;
	for (unsigned y = height * 85 / 100; y < height; y++) {
		for (unsigned x = 0; x < width; x++) {
			const uint8_t *p = &rgba[(size_t(y) * width + x) * 4];
			const bool figure = abs(p[0] - 96) <= 8 && abs(p[1] - 128) <= 8 && abs(p[2] - 160) <= 8;
			if (x >= width * 3 / 8 && x < width * 5 / 8) {
				middle++;
				middleFigure += figure;
			} else if (x < width / 8 || x >= width * 7 / 8) {
				sides++;
				sidesFigure += figure;
			}
		}
	}
	return middleFigure * 10 >= middle * 9 && sidesFigure * 10 <= sides;
}

}  // namespace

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
	const int port = FreePort();
	const std::string server = GameWithAutoexec(root, "server",
		"set net_port " + std::to_string(port) + "\nset si_map testdm\nset si_gameType deathmatch\nset ui_name Host\n"
		"wait\nwait\nspawnServer\n");
	const std::string client = GameWithAutoexec(root, "client",
		"set ui_name Guest\nwait\nwait\nwait\nwait\nconnect 127.0.0.1:" + std::to_string(port) + "\n");
	// the walk starts early and lasts to the end, whenever the client gets
	// into the game; the server runs on well past the client, as above
	const pid_t serverPid = Start(server, root / "server-run", 10000, ShotsEvery100Frames("server", 10000));
	ConnectWithOldProtocol(port);
	const pid_t clientPid = Start(client, root / "client-run", 3000, ShotsEvery100Frames("client", 3000, {"300 key w 2700"}));
	EXPECT_EQ(Finish(clientPid), 0);
	EXPECT_EQ(Finish(serverPid), 0);
	const std::string serverLog = TempDir::Read(root / "server-run/log.txt");
	const std::string clientLog = TempDir::Read(root / "client-run/log.txt");

	// the client's view once in the game: no figure ahead at first, the server's at the end
	const std::vector<std::string> seen = ShotsBetween(clientLog, "Guest entered the game", "");
	ASSERT_GE(seen.size(), 2u) << clientLog;
	EXPECT_FALSE(ShowsAFigureJustAhead(root / ("client-run/" + seen.front()))) << seen.front();
	EXPECT_TRUE(ShowsAFigureJustAhead(root / ("client-run/" + seen.back()))) << seen.back();
	// the server's view while the client is in the game: the client walks up
	const std::vector<std::string> watched = ShotsBetween(serverLog, "Guest entered the game", "Guest disconnected");
	ASSERT_GE(watched.size(), 2u) << serverLog;
	EXPECT_FALSE(ShowsAFigureJustAhead(root / ("server-run/" + watched.front()))) << watched.front();
	EXPECT_TRUE(ShowsAFigureJustAhead(root / ("server-run/" + watched.back()))) << watched.back();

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
		"connect 127.0.0.1:" + std::to_string(port) + "\n");
	const pid_t serverPid = Start(server, root / "server-run", 14000);
	ConnectWithOldProtocol(port);
	// the second change comes well after the client is in, for a loaded machine
	const pid_t clientPid = Start(client, root / "client-run", 8000,
		{"1500 type rcon nextMap", "3000 type rcon nextMap", "3500 click left 4400"});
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
	EXPECT_TRUE(ScoreboardShowsALeaderWithOnePoint(root / "server-run/frame.png"));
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
	const pid_t serverPid = Start(server, root / "server-run", 10000);
	ConnectWithOldProtocol(port);
	const pid_t firstPid = Start(clients[0], root / "First-run", 5000, {"3000 type rcon nextMap"});
	const pid_t secondPid = Start(clients[1], root / "Second-run", 5000);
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
