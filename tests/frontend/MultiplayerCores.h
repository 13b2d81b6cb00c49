// The two-core tests' helpers: processes of the test frontend's program on
// the shipped core, each with its game directory and autoexec.cfg, the
// server's port, and what their logs and frames show.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/Frontend.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"

namespace tavro_cores {

// A UDP port nobody holds at the moment.
inline int FreePort() {
	int port = 0;
	close(tavro_test::BoundOnLoopback(SOCK_DGRAM, port));
	return port;
}

// The sample game's files in <root>/<dir> with this autoexec.cfg.
inline std::string GameWithAutoexec(const TempDir &root, const std::string &dir, const std::string &autoexec) {
	const std::filesystem::path from = std::string(TAVRO_CONTENT) + "/base", to = root / dir;
	std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
	root.Write(dir + "/autoexec.cfg", autoexec);
	return root.Write(dir + "/pak000.pk4", std::string("PK\005\006") + std::string(18, '\0'));
}

// The shipped archive, byte for byte, in <root>/<dir> with this autoexec.cfg.
inline std::string GameFromArchive(const TempDir &root, const std::string &dir, const std::string &autoexec) {
	std::filesystem::create_directories(root / dir);
	root.Write(dir + "/autoexec.cfg", autoexec);
	std::filesystem::copy_file(TAVRO_SAMPLE_GAME, root / (dir + "/pak000.pk4"));
	return root / (dir + "/pak000.pk4");
}

// Whether each line stands in the log after the last `after`.
inline void ExpectAfterLast(const std::string &log, const std::string &after, const std::vector<std::string> &lines) {
	const size_t from = log.rfind(after);
	ASSERT_NE(from, std::string::npos) << after << "\n" << log;
	for (const std::string &line : lines) {
		EXPECT_NE(log.find(line, from), std::string::npos) << line << " after " << after << "\n" << log;
	}
}

// The frontend's program on the shipped core, started in the background,
// with input given ahead as "--at" lines.
inline pid_t Start(const std::string &content, const std::string &out, int frames, const std::vector<std::string> &at = {},
	const std::string &resolution = "320x240") {
	const std::string framesText = std::to_string(frames);
	std::vector<std::string> args = {TAVRO_FRONTEND, "--core", TAVRO_CORE, "--content", content, "--out", out,
		"--frames", framesText, "--set", "vorn_resolution=" + resolution};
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

inline int Finish(pid_t pid) {
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A "connect" of protocol 1.41 to the port, sent every 100 ms while no
// answer came, for up to a minute; the answer's opcode and text.
inline std::pair<int, std::string> ConnectWithOldProtocol(int port) {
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
inline bool ScoreboardShowsALeaderWithOnePoint(const std::string &png) {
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

// Input lines that click a GUI's layout at (x, y) in a 640 by 480 frame: the
// cursor to the top-left corner, then in four frames of three menu units a
// mouse unit onto the point (x and y multiples of 12), a click five frames
// on; the frame after the click.
inline int ClickAt(std::vector<std::string> &at, int frame, int x, int y) {
	at.push_back(std::to_string(frame) + " move -100 -100 3");
	at.push_back(std::to_string(frame + 3) + " move " + std::to_string(x / 12) + " " + std::to_string(y / 12) + " 4");
	at.push_back(std::to_string(frame + 8) + " click");
	return frame + 12;
}

// "shot" lines every 100 frames up to the last frame, each named by its
// frame; with the lines of input before them.
inline std::vector<std::string> ShotsEvery100Frames(const std::string &prefix, int frames, std::vector<std::string> at = {}) {
	for (int frame = 100; frame <= frames; frame += 100) {
		at.push_back(std::to_string(frame) + " shot " + prefix + std::to_string(frame) + ".png");
	}
	return at;
}

// The files of the shots the frontend noted in a log between two of its
// lines (from the end of `after` on, up to `before`; empty texts: the log's
// ends), in the order taken.
inline std::vector<std::string> ShotsBetween(const std::string &log, const std::string &after, const std::string &before) {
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
inline bool ShowsAFigureJustAhead(const std::string &png) {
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

// The two spawn points face each other across the map: the client's player
// walks up to the server's, from early in its run to the end, whenever it
// gets into the game; the server runs on well past it. Both take frames
// every 100 frames. The logs of the server's run and of the client's.
inline std::pair<std::string, std::string> WalkUp(const TempDir &root,
	std::string (*game)(const TempDir &, const std::string &, const std::string &)) {
	const int port = FreePort();
	const std::string server = game(root, "server",
		"set net_port " + std::to_string(port) + "\nset si_map testdm\nset si_gameType deathmatch\nset ui_name Host\n"
		"wait\nwait\nspawnServer\n");
	const std::string client =
		game(root, "client", "set ui_name Guest\nwait\nwait\nwait\nwait\nconnect 127.0.0.1:" + std::to_string(port) + "\n");
	const pid_t serverPid = Start(server, root / "server-run", 10000, ShotsEvery100Frames("server", 10000));
	ConnectWithOldProtocol(port);
	const pid_t clientPid = Start(client, root / "client-run", 3000, ShotsEvery100Frames("client", 3000, {"300 key w 2700"}));
	EXPECT_EQ(Finish(clientPid), 0);
	EXPECT_EQ(Finish(serverPid), 0);
	return {TempDir::Read(root / "server-run/log.txt"), TempDir::Read(root / "client-run/log.txt")};
}

// The frames of each side while the client is in the game: no figure ahead
// at first, the other's player just ahead at the end.
inline void ExpectEachSeesTheOther(const TempDir &root, const std::string &serverLog, const std::string &clientLog) {
	const std::vector<std::string> seen = ShotsBetween(clientLog, "Guest entered the game", "");
	ASSERT_GE(seen.size(), 2u) << clientLog;
	EXPECT_FALSE(ShowsAFigureJustAhead(root / ("client-run/" + seen.front()))) << seen.front();
	EXPECT_TRUE(ShowsAFigureJustAhead(root / ("client-run/" + seen.back()))) << seen.back();
	const std::vector<std::string> watched = ShotsBetween(serverLog, "Guest entered the game", "Guest disconnected");
	ASSERT_GE(watched.size(), 2u) << serverLog;
	EXPECT_FALSE(ShowsAFigureJustAhead(root / ("server-run/" + watched.front()))) << watched.front();
	EXPECT_TRUE(ShowsAFigureJustAhead(root / ("server-run/" + watched.back()))) << watched.back();
}

}  // namespace tavro_cores
