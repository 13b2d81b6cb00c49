// The client's side of a pure server: the archive list it checks, the
// download request for what is missing, the server's offer and the transfers
// saved under the save path, against the fake server on loopback and a file
// system that says what is missing and serves the transfers from memory.
#include <cstdlib>

#include "ClientFixture.h"
#include "kalib/LangDict.h"

namespace {

// A file system whose pure answer, missing archives and downloadable files
// the test sets. An "archive" is the text "PK4:" and its checksum in hex.
class DownloadFileSystem : public TestFileSystem {
public:
	using TestFileSystem::ValidateDownloadPakForChecksum;

	// Writes the test's list and a closing 0, so ours may hold at most MAX_PURE_PAKS - 1
	// checksums.
	void GetPureServerChecksums(int checksums[MAX_PURE_PAKS]) override {
		size_t i = 0;
		for (; i < ours.size(); i++) {
			checksums[i] = ours[i];
		}
		checksums[i] = 0;
	}
	// Records the server's list up to its 0, then gives the missing list and the reply the test
	// chose. The answer does not depend on what the server sent, so a test must set both before
	// the list arrives.
	fsPureReply_t SetPureServerChecksums(const int pure[MAX_PURE_PAKS], int missingOut[MAX_PURE_PAKS]) override {
		received.clear();
		for (int i = 0; i < MAX_PURE_PAKS && pure[i]; i++) {
			received.push_back(pure[i]);
		}
		size_t i = 0;
		for (; i < missing.size(); i++) {
			missingOut[i] = missing[i];
		}
		missingOut[i] = 0;
		return reply;
	}
	// Keeps the list the engine is to restart with and counts the calls, so a test can tell an
	// empty list from no call.
	void SetRestartChecksums(const int pure[MAX_PURE_PAKS]) override {
		restarts++;
		restartList.clear();
		for (int i = 0; i < MAX_PURE_PAKS && pure[i]; i++) {
			restartList.push_back(pure[i]);
		}
	}
	std::vector<int> restartList;
	kaFile *MakeTemporaryFile() override { return new kaFile_Memory("temporary"); }
	// basePath is the name of a variable, not a path: with fs_savepath at "/save", "pak1.pk4"
	// becomes "/save/base/pak1.pk4". The result points into osPath and holds only until the next
	// call.
	const char *RelativePathToOSPath(const char *relativePath, const char *basePath) override {
		osPath = std::string(cvarSystem->GetCVarString(basePath)) + "/base/" + relativePath;
		return osPath.c_str();
	}
	// Without hold the transfer has ended by the time this returns. With hold it stays in progress
	// until the test calls End or sets the final status itself.
	void BackgroundDownload(backgroundDownload_t *bgl) override {
		transfers++;
		if (hold) {
			// the transfer runs until the test ends it
			held = bgl;
			bgl->url.dlstatus = DL_INPROGRESS;
			return;
		}
		End(bgl);
	}
	// Ends a transfer from the served map: an unknown URL fails with "not found", a known one has
	// its bytes written to the transfer's file. A cut archive also ends as DL_DONE, so noticing
	// the short size is left to the client.
	void End(backgroundDownload_t *bgl) {
		const auto it = served.find(bgl->url.url.c_str());
		if (it == served.end()) {
			strcpy(bgl->url.dlerror, "not found");
			bgl->url.dlstatus = DL_FAILED;
		} else {
			bgl->f->Write(it->second.data(), int(it->second.size()));
			bgl->url.dlnow = int(it->second.size());
			bgl->url.dlstatus = DL_DONE;
		}
		// Set last, after status, error text and byte count are in place, for success and failure
		// alike.
		bgl->completed = true;
	}
	// The checksum is read from the file's own text: "PK4:abc" gives 0xabc. A file that does not
	// exist or lacks the prefix gives 0.
	int ValidateDownloadPakForChecksum(const char *osPath) override {
		const auto it = files.find(osPath);
		if (it == files.end() || it->second.bytes.compare(0, 4, "PK4:") != 0) {
			return 0;
		}
		return int(strtoul(it->second.bytes.c_str() + 4, nullptr, 16));
	}
	// Moves the entry within the in-memory file map and replaces a file already under the new
	// name. Nothing changes when the source does not exist.
	bool RenameOSPath(const char *from, const char *to) override {
		const auto it = files.find(from);
		if (it == files.end()) {
			return false;
		}
		files[to] = it->second;
		files.erase(from);
		return true;
	}
	void RemoveOSPath(const char *osPath) override { files.erase(osPath); }

	fsPureReply_t reply = PURE_OK;
	std::vector<int> ours = {0x1111, 0x2222};
	std::vector<int> missing;
	std::vector<int> received;
	std::map<std::string, std::string> served;  // URL -> bytes
	int restarts = 0;
	int transfers = 0;
	// Set before the offer is sent, because the choice is made at the moment the transfer starts.
	bool hold = false;
	backgroundDownload_t *held = nullptr;
	// Storage behind the pointer RelativePathToOSPath returns.
	std::string osPath;
};

// One entry of a server's download list.
struct Offer {
	const char *name;
	const char *url;  // null: not offered
	// The size the server announces, which a test can set apart from the bytes that are really
	// served.
	int size;
};

class PureTest : public ClientTest {
protected:
	void SetUp() override {
		ClientTest::SetUp();
		// Engine and library each have a file system pointer of their own. Both are saved and both
		// are switched, or part of the code would go on using the old one.
		oldFiles = fileSystem;
		oldLibFiles = kaLib::fileSystem;
		kaLib::fileSystem = fileSystem = &files;
		cvarSystem->SetCVarString("fs_savepath", "/save");
		kaAsyncNetwork::clientDownload.SetInteger(1);
		// Takes the place of the engine restart, so a reload only raises a counter and the test
		// process lives on.
		cmdSystem->AddCommand("reloadEngine", ReloadEngine_f, CMD_FL_SYSTEM, "");
		reloads = 0;
		commonLocal.LanguageDict().Clear();
		// The text has a place for the server's address, which lets a test check that the box
		// names the right server.
		commonLocal.LanguageDict().AddKeyVal("#str_07210", "missing archives of %s");
	}

	void TearDown() override {
		// The client shuts down while the test's file system is still installed. The old pointers
		// come back last, since files dies with this object.
		client.Shutdown();
		ClientTest::TearDown();
		fileSystem = oldFiles;
		kaLib::fileSystem = oldLibFiles;
		commonLocal.LanguageDict().Clear();
	}

	static void ReloadEngine_f(const kaCmdArgs &) { reloads++; }

	// Challenged and answered: the client waits for the pure exchange.
	void Challenged() {
		StartConnect();
		AnswerChallenge(fake);
		ASSERT_TRUE(Until([&] { return client.GetState() == CS_CONNECTING; }));
		// Reads and drops what the client has sent up to here, so the next command a test sees is
		// its answer to the pure list.
		fake.Commands();
	}

	// The game init of a pure server's map change, taken by the client.
	bool PureGameInit(int initId) {
		fake.gameInitId = initId;
		fake.SendUnreliable(initId, SERVER_UNRELIABLE_GAMEINIT, [](kaBitMsg &m) {
			m.WriteInt(200);
			m.WriteInt(3200);
			kaDict info;
			// This setting makes the client hold back the map until a pure list for the same game
			// init arrives.
			info.Set("si_pure", "1");
			m.WriteDeltaDict(info, nullptr);
		});
		return Until([&] { return client.GetGameInitId() == initId; });
	}

	// With terminated false the closing 0 is left out and the list simply stops at the end of the
	// message.
	void SendPureList(const std::vector<int> &checksums, bool terminated = true) {
		fake.Send("pureServer", [&](kaBitMsg &m) {
			for (int c : checksums) {
				m.WriteInt(c);
			}
			if (terminated) {
				m.WriteInt(0);
			}
		});
	}

	// The next command the client sends the fake server, "" when none comes.
	std::string NextCommand() {
		std::string got;
		// Polls until a batch of commands arrives and keeps the last one of it. When the wait runs
		// out, got is still empty.
		Until([&] {
			const std::vector<std::string> commands = fake.Commands();
			if (!commands.empty()) {
				got = commands.back();
			}
			return !got.empty();
		});
		return got;
	}

	// The 32-bit values of a body from the given byte on.
	std::vector<int> Ints(const std::string &command, int skip) {
		// A command that never came has an empty body here, and so yields no values.
		const std::vector<byte> &body = fake.bodies[command];
		std::vector<int> values;
		// Stops before an incomplete value, so up to 3 bytes at the end are ignored. A skip of 6
		// passes a 32-bit challenge and a 16-bit client id.
		for (size_t at = size_t(skip); at + 4 <= body.size(); at += 4) {
			// The low byte comes first: 11 22 00 00 in hex is 0x2211. The bytes are widened to
			// unsigned before the shift, so a high top byte does not overflow an int.
			values.push_back(int(unsigned(body[at]) | unsigned(body[at + 1]) << 8 | unsigned(body[at + 2]) << 16 |
				unsigned(body[at + 3]) << 24));
		}
		return values;
	}

	// The download request's id, after its challenge and client id.
	int RequestId() { return Ints("downloadRequest", 6).at(0); }

	// The client asked for the missing archives: their request id.
	int RequestMissing(const std::vector<int> &missing) {
		// The reply must stand before the list goes out, because the file system gives it as soon
		// as the client hands the list over.
		files.reply = PURE_MISSING;
		files.missing = missing;
		// What the list holds does not decide the answer, but the same list returns later as the
		// one the engine restarts with.
		SendPureList({0x1111});
		EXPECT_EQ(NextCommand(), "downloadRequest");
		return RequestId();
	}

	void SendOffer(int id, const std::vector<Offer> &offers) {
		fake.Send("downloadInfo", [&](kaBitMsg &m) {
			// The client takes an offer only under the id of its open request, so this must be the
			// value RequestMissing returned.
			m.WriteInt(id);
			m.WriteByte(SERVER_DL_LIST);
			// the server's leading entry, which it never offers
			m.WriteByte(SERVER_PAK_NO);
			m.WriteString("");
			for (const Offer &o : offers) {
				// An entry that is not offered carries just its name. Writing a URL or size after
				// SERVER_PAK_NO would shift the reading of every entry behind it.
				m.WriteByte(o.url ? SERVER_PAK_YES : SERVER_PAK_NO);
				m.WriteString(o.name);
				if (o.url) {
					m.WriteString(o.url);
					m.WriteInt(o.size);
				}
			}
			m.WriteByte(SERVER_PAK_END);
		});
		// The client leaves the server once it has read the list. The question and the transfers
		// come after that, so callers still have to run frames with Settle.
		Until([&] { return !client.IsActive(); });
	}

	// Looks through all boxes since the list was last cleared, not only the newest, and is content
	// with a part of the text.
	bool Boxed(const std::string &text) const {
		for (const std::string &b : recording.boxes) {
			if (b.find(text) != std::string::npos) {
				return true;
			}
		}
		return false;
	}

	DownloadFileSystem files;
	kaFileSystem *oldFiles = nullptr;
	kaFileSystem *oldLibFiles = nullptr;
	// Static because the command is a plain function with no test object to write to. SetUp
	// therefore has to reset it.
	static int reloads;
};

int PureTest::reloads = 0;

// ---------------------------------------------------------------- the pure list

TEST_F(PureTest, AListOf127ChecksumsIsAnsweredAndLongerOrCutListsAreRefused) {
	// 127 checksums and the closing 0 fill the 128 entries of MAX_PURE_PAKS exactly. They run from
	// 0x1001 to 0x107F, so none is a 0 that would end the list early.
	std::vector<int> full;
	for (int i = 1; i <= 127; i++) {
		full.push_back(0x1000 + i);
	}
	Challenged();
	SendPureList(full);
	ASSERT_EQ(NextCommand(), "pureClient");
	EXPECT_EQ(files.received.size(), 127u);
	// challenge, 16-bit client id, then the file system's list and its 0
	EXPECT_EQ(Ints("pureClient", 0).at(0), 0x5151);
	EXPECT_EQ(Ints("pureClient", 6), (std::vector<int>{0x1111, 0x2222, 0}));

	struct {
		std::vector<int> list;
		bool terminated;
		const char *logged;
	} refused[] = {
		{std::vector<int>(128, 0x77), true, "MAX_PURE_PAKS ( 128 ) exceeded in kaAsyncClient::ProcessPureMessage"},
		{{0x10, 0x20}, false, "malformed pure list"},
	};
	for (const auto &r : refused) {
		// Cleared for each case, or the first refusal's line could pass for the second's.
		logged.clear();
		SendPureList(r.list, r.terminated);
		Settle();
		// A refused list gets no answer at all, neither an own list nor a download request.
		EXPECT_TRUE(fake.Commands().empty()) << r.logged;
		EXPECT_TRUE(LoggedLine(r.logged)) << logged;
	}
}

TEST_F(PureTest, ADifferentSetOfPresentArchivesRestartsTheEngineAndReconnects) {
	files.reply = PURE_RESTART;
	Challenged();
	SendPureList({0x1111});
	ASSERT_TRUE(Until([&] { return reloads == 1; }));
	EXPECT_EQ(files.restarts, 1);
	// The reload can be seen just before or just after the client moves on to challenging, so both
	// states are right here. One more frame settles it.
	EXPECT_TRUE(client.GetState() == CS_RESTARTING || client.GetState() == CS_CHALLENGING);
	Frame();
	EXPECT_EQ(client.GetState(), CS_CHALLENGING);
	EXPECT_TRUE(client.IsActive());
}

TEST_F(PureTest, WithoutDownloadsAMissingArchiveDisconnectsNamingTheServer) {
	// With downloads off, the same missing archive that would lead to a request ends the
	// connection instead.
	kaAsyncNetwork::clientDownload.SetInteger(0);
	files.reply = PURE_MISSING;
	files.missing = {0xBEEF};
	Challenged();
	SendPureList({0xBEEF});
	ASSERT_TRUE(Until([&] { return !client.IsActive(); }));
	EXPECT_TRUE(Boxed(std::string("missing archives of ") + Sys_NetAdrToString(fake.adr))) << recording.boxes.size();
}

TEST_F(PureTest, TheSameMissingArchivesKeepTheirRequestIdAndOthersGetANewOne) {
	Challenged();
	const int first = RequestMissing({0xAAAA, 0xBBBB});
	EXPECT_EQ(Ints("downloadRequest", 10), (std::vector<int>{0xAAAA, 0xBBBB, 0}));
	// The clock moves between the two requests, so the id is seen to stay because the archives are
	// the same and not because the time is.
	services.sys.milliseconds += 7;
	EXPECT_EQ(RequestMissing({0xAAAA, 0xBBBB}), first);
	// One archive fewer is already another set and needs its own id, which is also the one the
	// client now reports.
	const int other = RequestMissing({0xAAAA});
	EXPECT_NE(other, first);
	EXPECT_EQ(client.GetDownloadRequestId(), other);
}

TEST_F(PureTest, APureServersMapChangeWithTheEmptyListLoadsTheMapAndAnswersNothing) {
	EnterGame();
	const int loads = recording.mapLoads;
	// With no archives of our own the client's list is empty, just as the server's is.
	files.ours.clear();
	ASSERT_TRUE(PureGameInit(79));
	byte buffer[64];
	kaBitMsg pure;
	pure.Init(buffer, sizeof(buffer));
	pure.WriteByte(SERVER_RELIABLE_PURE);
	pure.WriteInt(79);
	// The 0 comes right after the game init, so the list ends before its first checksum.
	pure.WriteInt(0);
	fake.SendReliable(pure);
	ASSERT_TRUE(Until([&] { return recording.mapLoads == loads + 1; }));
	int answers = 0;
	// One second of client time in 20 frames, enough for an answer to show up if the client were
	// to send one.
	for (int i = 0; i < 20; i++) {
		services.sys.milliseconds += 50;
		Frame();
		// Reads the waiting packets into the fake's channel. Without it GetReliableMessage would
		// have nothing to give.
		fake.Commands();
		byte in[MAX_MESSAGE_SIZE];
		kaBitMsg m;
		m.Init(in, sizeof(in));
		while (fake.channel.GetReliableMessage(m)) {
			answers += m.ReadByte() == CLIENT_RELIABLE_PURE;
		}
	}
	EXPECT_EQ(answers, 0) << "a server in no pure wait would answer it with a reload";
	EXPECT_TRUE(client.IsActive());
}

TEST_F(PureTest, APureServersMapChangeWaitsForItsListAndAnswersWithOurs) {
	EnterGame();
	const int loads = recording.mapLoads;
	ASSERT_TRUE(PureGameInit(78));
	EXPECT_EQ(recording.mapLoads, loads) << "the map loads before the pure list came";
	EXPECT_TRUE(Boxed("#str_04318|#str_04317"));

	// A pure list as it travels in game: the game init it belongs to, one checksum and the closing
	// 0, sent as a reliable message.
	const auto sendPure = [&](int initId) {
		byte buffer[256];
		kaBitMsg m;
		m.Init(buffer, sizeof(buffer));
		m.WriteByte(SERVER_RELIABLE_PURE);
		m.WriteInt(initId);
		m.WriteInt(0x1111);
		m.WriteInt(0);
		fake.SendReliable(m);
	};
	// 77 is the game init from before the map change, so this list is late. It must neither load
	// the map nor end the wait for 78.
	sendPure(77);
	ASSERT_TRUE(Until([&] { return LoggedLine("ignoring pure server checksum from an outdated gameInitId (77)"); }));
	EXPECT_EQ(recording.mapLoads, loads);
	sendPure(78);
	ASSERT_TRUE(Until([&] { return recording.mapLoads == loads + 1; }));

	// the answer: our list under the new game init
	std::vector<int> answer;
	// The clock stands still unless moved, so the client is given time to send its answer.
	services.sys.milliseconds += 600;
	Until([&] {
		Frame();
		fake.Commands();
		byte buffer[MAX_MESSAGE_SIZE];
		kaBitMsg m;
		m.Init(buffer, sizeof(buffer));
		while (fake.channel.GetReliableMessage(m)) {
			if (m.ReadByte() == CLIENT_RELIABLE_PURE) {
				// Takes whole 32-bit values while they last, so the test compares the entire
				// answer including its closing 0.
				while (m.RemainingReadBits() >= 32) {
					answer.push_back(m.ReadInt());
				}
			}
		}
		return !answer.empty();
	});
	EXPECT_EQ(answer, (std::vector<int>{78, 0x1111, 0x2222, 0}));
}

// ---------------------------------------------------------------- the offer

TEST_F(PureTest, AnOfferCountsOnceAndOneWithoutDownloadsKeepsNothing) {
	Challenged();
	const int id = RequestMissing({0xAAAA});
	// A null URL makes this an entry that is not offered.
	SendOffer(id, {{"base/pak9.pk4", nullptr, 0}});
	// The name belongs to the first missing checksum, although the list on the wire starts with a
	// leading entry. That entry must not be counted, or the pairing would slip by one.
	EXPECT_TRUE(LoggedLine("no download offered for base/pak9.pk4 ( 0xaaaa )"));
	EXPECT_TRUE(Boxed("#str_07218|#str_07219"));
	EXPECT_EQ(client.GetNumDownloads(), 0);

	// the same answer again: no request is outstanding any more
	Challenged();
	fake.Send("downloadInfo", [&](kaBitMsg &m) {
		m.WriteInt(id);
		m.WriteByte(SERVER_DL_NONE);
	});
	Settle();
	// The first answer used up the request, so even the right id is now foreign. The client
	// ignores the message and stays with the server.
	EXPECT_TRUE(LoggedLine("bad download id from server, ignored"));
	EXPECT_TRUE(client.IsActive());
}

TEST_F(PureTest, AnOfferNamingAFileOutsideTheSavePathOrNoArchiveIsRefusedWhole) {
	// The names try a parent folder, an absolute path, a drive letter, backslashes, a file that is
	// no archive and an extension without a name.
	for (const char *name :
		{"../evil.pk4", "/etc/evil.pk4", "C:evil.pk4", "base\\..\\..\\evil.pk4", "base/autoexec.cfg", "base/.pk4"}) {
		logged.clear();
		recording.boxes.clear();
		Challenged();
		const int id = RequestMissing({0xAAAA});
		// The URL does serve an archive with the wanted checksum, so only the name can be the
		// ground for the refusal.
		files.served["http://dl.test/a"] = "PK4:aaaa";
		SendOffer(id, {{name, "http://dl.test/a", 8}});
		Settle();
		EXPECT_TRUE(LoggedLine("refused download name")) << name;
		EXPECT_TRUE(Boxed("#str_07218|#str_07223")) << name;
		EXPECT_EQ(client.GetNumDownloads(), 0) << name;
		// The count is not reset between names, so a single transfer for any of them would fail
		// this and the checks after it.
		EXPECT_EQ(files.transfers, 0) << name;
	}
}

TEST_F(PureTest, WithDownloadsOn1TheUserIsAskedAndOn2TheyStartAtOnce) {
	struct {
		int setting;
		const char *answer;
		bool asked;
		int transfers;
	} cases[] = {{1, "", true, 0}, {1, "yes", true, 1}, {2, "", false, 1}};
	for (const auto &c : cases) {
		kaAsyncNetwork::clientDownload.SetInteger(c.setting);
		recording.answer = c.answer;
		recording.boxes.clear();
		// Reset for each case, because the expected number is that of this case alone.
		files.transfers = 0;
		Challenged();
		const int id = RequestMissing({0xAAAA});
		// Nothing is served under this URL, so a started transfer fails at once. The test cares
		// only whether it was started.
		SendOffer(id, {{"base/pak9.pk4", "http://dl.test/9", 2048}});
		Settle();
		EXPECT_EQ(Boxed("#str_07218|#str_07224"), c.asked) << c.setting << c.answer;
		EXPECT_EQ(files.transfers, c.transfers) << c.setting << c.answer;
		EXPECT_EQ(client.GetNumDownloads(), 0) << c.setting << c.answer;
	}
}

// ---------------------------------------------------------------- the transfers

TEST_F(PureTest, AnArchiveTakesItsPlaceOnlyWhenWholeAndChecked) {
	struct {
		const char *what;
		const char *name;  // the server's
		std::vector<int> missing;
		std::map<std::string, std::string> served;
		bool saved;
		// The number of downloads begun, not finished. Two archives are missing in the last case,
		// yet 1 is expected: the first failure stops the rest.
		int started;
		const char *logged;
	} cases[] = {
		{"whole", "base/pak1.pk4", {0xABC}, {{"http://dl.test/1", "PK4:abc"}}, true, 1, "saved as /save/base/pak1.pk4"},
		// the archive lands in the player's own game folder
		{"another folder", "server/pak1.pk4", {0xABC}, {{"http://dl.test/1", "PK4:abc"}}, true, 1,
			"saved as /save/base/pak1.pk4"},
		{"cut", "base/pak1.pk4", {0xABC}, {{"http://dl.test/1", "PK4:ab"}}, false, 1,
			"download of base/pak1.pk4 is 6 bytes of 7"},
		{"failed", "base/pak1.pk4", {0xABC}, {}, false, 1, "#str_07216|#str_07215\nnot found"},
		{"other checksum", "base/pak1.pk4", {0xABC, 0xDEF},
			{{"http://dl.test/1", "PK4:abd"}, {"http://dl.test/2", "PK4:def"}}, false, 1, "Download failed"},
	};
	kaAsyncNetwork::clientDownload.SetInteger(2);
	for (const auto &c : cases) {
		logged.clear();
		recording.boxes.clear();
		files.files.clear();
		files.restartList.clear();
		files.served = c.served;
		reloads = 0;
		Challenged();
		const int id = RequestMissing(c.missing);
		// 7 is the length of "PK4:abc". "PK4:ab" has 6 bytes and fails on its size, while
		// "PK4:abd" has all 7 and can only fail on its checksum.
		std::vector<Offer> offers = {{c.name, "http://dl.test/1", 7}};
		if (c.missing.size() > 1) {
			offers.push_back({"base/pak2.pk4", "http://dl.test/2", 7});
		}
		SendOffer(id, offers);
		Settle();
		EXPECT_TRUE(LoggedLine(c.logged) || Boxed(c.logged)) << c.what << "\n" << logged;
		EXPECT_EQ(files.files.count("/save/base/pak1.pk4"), c.saved ? 1u : 0u) << c.what;
		// The archive is first kept under a name ending in .download. That file must be gone in
		// every case, by the rename or by removal.
		EXPECT_EQ(files.files.count("/save/base/pak1.pk4.download"), 0u) << c.what;
		EXPECT_EQ(files.files.count("/save/base/pak2.pk4"), 0u) << c.what;
		size_t started = 0;
		// Counts the starts by searching on from one character behind each hit, until nothing more
		// is found.
		for (size_t at = 0; (at = logged.find("start download for", at)) != std::string::npos; at++) {
			started++;
		}
		EXPECT_EQ(started, size_t(c.started)) << c.what;
		EXPECT_EQ(client.GetNumDownloads(), 0) << c.what;
		// a whole download reloads the engine with the server's list, which
		// now finds the archive, and connects again
		cmdSystem->ExecuteCommandBuffer();
		EXPECT_EQ(client.IsActive(), c.saved) << c.what;
		EXPECT_EQ(reloads, c.saved ? 1 : 0) << c.what;
		EXPECT_EQ(files.restartList, c.saved ? std::vector<int>{0x1111} : std::vector<int>{}) << c.what;
		// The case that succeeded has connected again, so the client is taken off the server
		// before the next case begins.
		client.DisconnectFromServer();
	}
}

// The player answers the question frames later, and the transfer runs over
// frames behind the download box: nothing is saved before it has ended, nor
// when the player aborted it.
TEST_F(PureTest, TheQuestionAndTheTransferTakeFramesAndTheArchiveWaitsForBoth) {
	kaAsyncNetwork::clientDownload.SetInteger(1);
	for (const std::string how : {"no", "yes", "yes, then abort"}) {
		SCOPED_TRACE(how);
		// An empty answer stands for no.
		const char *answer = how == "no" ? "" : "yes";
		recording.boxes.clear();
		recording.progress.clear();
		recording.answer = answer;
		// Keeps the box open across frames, so the client has to wait for its answer.
		recording.stayOpen = true;
		files.files.clear();
		files.transfers = 0;
		files.hold = true;
		// Forgets the last round's transfer, so the check for null below proves that this round
		// started one.
		files.held = nullptr;
		files.served["http://dl.test/9"] = "PK4:abc";
		Challenged();
		const int id = RequestMissing({0xABC});
		SendOffer(id, {{"base/pak9.pk4", "http://dl.test/9", 7}});
		Settle();
		EXPECT_TRUE(Boxed("#str_07218|#str_07224"));
		EXPECT_EQ(files.transfers, 0) << "nothing starts while the question is open";
		// Closes the question, upon which the client acts on the answer given above.
		recording.stayOpen = recording.open = false;
		Settle();
		if (how == "no") {
			EXPECT_EQ(files.transfers, 0);
			EXPECT_EQ(client.GetNumDownloads(), 0);
			// With a no there is no transfer to end, so the remaining checks do not apply.
			continue;
		}
		ASSERT_EQ(files.transfers, 1);
		ASSERT_NE(files.held, nullptr);
		EXPECT_EQ(recording.progress, std::vector<std::string>{"#str_07213|0-100"});
		EXPECT_EQ(files.files.count("/save/base/pak9.pk4"), 0u) << "the transfer still runs";
		// The download stays counted while it runs, which is how the client knows that it is not
		// done.
		EXPECT_EQ(client.GetNumDownloads(), 1);
		if (how == "yes") {
			// Delivers the 7 announced bytes with the checksum 0xabc that was asked for, so the
			// archive passes both checks.
			files.End(files.held);
		} else {
			// as the file system ends a transfer the download box's button aborted
			files.held->url.dlstatus = DL_ABORTING;
			strcpy(files.held->url.dlerror, "aborted");
			files.held->completed = true;
		}
		// The end of a transfer only sets its fields. The client has to run frames to notice it
		// and save or discard the file.
		Settle();
		EXPECT_EQ(files.files.count("/save/base/pak9.pk4"), how == "yes" ? 1u : 0u);
		EXPECT_EQ(files.files.count("/save/base/pak9.pk4.download"), 0u);
		// The abort is told to the player in the same box as a failed transfer, with the error
		// text set above.
		EXPECT_EQ(Boxed("#str_07216|#str_07215\naborted"), how != "yes");
		EXPECT_EQ(client.GetNumDownloads(), 0);
	}
	files.hold = false;
}

}  // namespace
