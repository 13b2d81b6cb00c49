// The two-core tests' helpers: processes of the test frontend's program on
// the shipped core, each with its game directory and autoexec.cfg, the
// server's port, and what their logs and frames show.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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
inline pid_t Start(const std::string &content, const std::string &out, int frames, const std::vector<std::string> &at = {}) {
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

}  // namespace tavro_cores
