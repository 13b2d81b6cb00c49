// Cores from the shipped archive at the default settings, the server's game
// holding one archive more than the client's: the client is refused for the
// missing archive, the player agrees to download it from the address the
// server offers (a one-answer HTTP server of the test), and the client gets
// in with it; a download that fails says why and leaves nothing in the
// player's game folder.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "frontend/MultiplayerCores.h"
#include "support/OneAnswerServer.h"
#include "support/TempDir.h"
#include "tools/mkpk4/Pk4Writer.h"

using namespace tavro_cores;
using tavro_test::OneAnswerServer;

namespace {

// The archive beside the server's pak000.pk4: a config the server's
// autoexec runs, so that its map's pure list names it.
std::string ExtraArchive() {
	kaPk4Writer pk4;
	pk4.Add("extra.cfg", "echo the extra archive was read\n");
	return pk4.Finish();
}

// Where the client's game folder keeps the archive, and its partial copy.
const char *const SAVED = "client/zz_extra.pk4";
const char *const PARTIAL = "client/zz_extra.pk4.download";

// The server of the shipped archive and the extra one, offering the extra
// one from the HTTP server; the client of the shipped archive alone, whose
// player clicks "yes" on the download question late enough for the box to
// be up on a loaded machine (it waits for the answer). The logs of both runs.
std::pair<std::string, std::string> RunWithOffer(const TempDir &root, const OneAnswerServer &http, int clientFrames,
	int serverFrames) {
	const int port = FreePort();
	const std::string server = GameFromArchive(root, "server",
		"set developer 1\nset net_port " + std::to_string(port) +
			"\nset si_map testdm\nset si_gameType deathmatch\nset si_warmup 0\nset ui_name Host\n"
			"set net_serverDownload 2\nset net_serverDlBaseURL \"" + http.Url("") +
			"\"\nset net_serverDlTable server/zz_extra.pk4\nexec extra.cfg\nwait\nwait\nspawnServer\n");
	root.Write("server/zz_extra.pk4", ExtraArchive());
	const std::string client = GameFromArchive(root, "client",
		"set developer 1\nset ui_name Guest\nwait\nwait\nwait\nwait\nconnect 127.0.0.1:" + std::to_string(port) + "\n");
	const pid_t serverPid = Start(server, root / "server-run", serverFrames);
	ConnectWithOldProtocol(port);
	// the box's first button, "yes", at (160..260, 290..320) of the layout
	std::vector<std::string> at;
	ClickAt(at, 900, 216, 300);
	const pid_t clientPid = Start(client, root / "client-run", clientFrames, at, "640x480");
	EXPECT_EQ(Finish(clientPid), 0);
	EXPECT_EQ(Finish(serverPid), 0);
	return {TempDir::Read(root / "server-run/log.txt"), TempDir::Read(root / "client-run/log.txt")};
}

}  // namespace

TEST(TwoCores, AClientLackingTheServersArchiveDownloadsItAndGetsIn) {
	TempDir root;
	const std::string archive = ExtraArchive();
	std::string request;
	std::pair<std::string, std::string> logs;
	{
		OneAnswerServer http("HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " +
			std::to_string(archive.size()) + "\r\n\r\n" + archive);
		logs = RunWithOffer(root, http, 3000, 6000);
	}
	const std::string &serverLog = logs.first, &clientLog = logs.second;
	EXPECT_NE(serverLog.find("the extra archive was read"), std::string::npos) << serverLog;
	ExpectAfterLast(clientLog, "start download for http://127.0.0.1:", {"file downloaded", "saved as ",
		"reloading the engine", "server: Guest entered the game"});
	EXPECT_NE(clientLog.find("MessageBox: Downloads - Download " + std::to_string(archive.size()) + ".00 B"),
		std::string::npos) << "the question was asked\n" << clientLog;
	ExpectAfterLast(serverLog, "got download request", {"passed pure checks", "server: Guest entered the game"});
	EXPECT_EQ(TempDir::Read(root / SAVED), archive);
	EXPECT_FALSE(std::filesystem::exists(root / PARTIAL));
}

// The server answers 404, or closes after half the archive: the client's
// player reads the failure and its reason, and the player's game folder
// holds the shipped archive alone.
TEST(TwoCores, AFailedDownloadSaysWhyAndLeavesNothingInTheGameFolder) {
	const std::string archive = ExtraArchive();
	const struct {
		std::string answer;
		std::string reason;
	} cases[] = {
		{"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n", "the server answered 404"},
		{"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(archive.size()) + "\r\n\r\n" +
				archive.substr(0, archive.size() / 2),
			"the connection closed after " + std::to_string(archive.size() / 2) + " of " +
				std::to_string(archive.size()) + " bytes"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.reason);
		TempDir root;
		std::pair<std::string, std::string> logs;
		{
			OneAnswerServer http(c.answer);
			logs = RunWithOffer(root, http, 1500, 3000);
		}
		const std::string &clientLog = logs.second;
		// the box of the failure, its reason on the message's second line (as
		// the developer output shows it)
		ExpectAfterLast(clientLog, "start download for http://127.0.0.1:",
			{"download failed: http://127.0.0.1:", "MessageBox: Download failed - The download failed."});
		ExpectAfterLast(clientLog, "MessageBox: Download failed - The download failed.", {"] " + c.reason + "\n"});
		// the box opened: the download box gave way to it
		EXPECT_EQ(clientLog.find("message box sanity check: recursed"), std::string::npos) << clientLog;
		EXPECT_EQ(clientLog.find("entered the game"), std::string::npos) << clientLog;
		EXPECT_FALSE(std::filesystem::exists(root / SAVED));
		EXPECT_FALSE(std::filesystem::exists(root / PARTIAL));
		size_t files = 0;
		for (const auto &entry : std::filesystem::directory_iterator(root / "client")) {
			files += entry.path().extension() == ".pk4" || entry.path().extension() == ".download";
		}
		EXPECT_EQ(files, 1u) << "the shipped archive alone";
	}
}
