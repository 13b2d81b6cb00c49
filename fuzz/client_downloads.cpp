// The network client's reading of a pure server's lists and download offers,
// of master 0's server lists and of the answers the server browser collects.
//
// Each input starts with a client that challenged a server at 127.0.0.1 and
// waits for the pure exchange, a file system that finds every pure list
// missing three archives (so the client has asked for them under a request
// id), a LAN scan under way and a session that answers every box. Then
// records back to back, each a kind byte, a 16-bit little-endian length and
// that many bytes:
//   kind % 4 == 0  a datagram from the server's address
//   kind % 4 == 1  "downloadInfo" with the outstanding request id, then the bytes
//   kind % 4 == 2  "infoResponse" from a stranger with the scan's challenge, then the bytes
//   kind % 4 == 3  "servers" from master 0, then the bytes; the internet scan
//                  runs a frame
// After each record the client works off the downloads it kept; transfers
// succeed with the record's bytes and are checked as archives.
#include <cstdint>
#include <cstring>

#include "FuzzServices.h"
#include "NetFuzz.h"
#include "QuietSys.h"
#include "framework/async/AsyncNetwork.h"
#include "kalib/services/CmdSystem.h"
#include "support/NullDeclManager.h"
#include "support/NullGame.h"
#include "support/NullSession.h"
#include "support/NullUserInterface.h"

namespace {

kaAsyncClient &client = kaAsyncNetwork::client;
const int SERVER_ID = 0x2345;

class YesSession : public NullSession {
public:
	const char *MessageBox(msgBoxType_t, const char *, const char *, bool, const char *, const char *,
		bool) override {
		return "yes";
	}
	// a box that does not wait is answered with its first button
	int MessageBoxAnswer() const override { return 0; }
};

// Every pure list misses three archives; a transfer delivers the last
// record's bytes; nothing written is kept.
class DownloadFiles : public MemoryFileSystem {
public:
	using MemoryFileSystem::ValidateDownloadPakForChecksum;

	fsPureReply_t SetPureServerChecksums(const int[MAX_PURE_PAKS], int missing[MAX_PURE_PAKS]) override {
		missing[0] = 0x11;
		missing[1] = 0x22;
		missing[2] = 0x33;
		missing[3] = 0;
		return PURE_MISSING;
	}
	kaFile *MakeTemporaryFile() override { return new kaFile_Memory("temporary"); }
	kaFile *OpenExplicitFileWrite(const char *) override { return new kaFile_Memory("written"); }
	void CloseFile(kaFile *f) override { delete f; }
	void BackgroundDownload(backgroundDownload_t *bgl) override {
		bgl->f->Write(last, lastLength);
		bgl->url.dlstatus = DL_DONE;
		bgl->completed = true;
	}
	int ValidateDownloadPakForChecksum(const char *) override { return lastLength ? last[0] : 0; }
	bool RenameOSPath(const char *, const char *) override { return true; }

	const uint8_t *last = nullptr;
	int lastLength = 0;
};

void Deliver(const netadr_t &from, const byte *data, int size) {
	DeliverTo(client, from, data, size);
}

// The command, the leading 32-bit value when there is one, and the bytes.
void DeliverCommand(const netadr_t &from, const char *command, const int *lead, const uint8_t *bytes, int length) {
	static byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	msg.WriteString(command);
	if (lead) {
		msg.WriteInt(*lead);
	}
	if (length > msg.WritableBytes()) {
		length = msg.WritableBytes();
	}
	msg.WriteData(bytes, length);
	Deliver(from, msg.GetData(), msg.GetSize());
}

void Challenged(const netadr_t &serverAdr) {
	client.ConnectToServer(serverAdr);
	byte buffer[256];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	msg.WriteString("challengeResponse");
	msg.WriteInt(7);
	msg.WriteShort(SERVER_ID);
	msg.WriteString(cvarSystem->GetCVarString("fs_game_base"));
	msg.WriteString(cvarSystem->GetCVarString("fs_game"));
	Deliver(serverAdr, msg.GetData(), msg.GetSize());
	const byte pure[] = {0x11, 0, 0, 0, 0, 0, 0, 0};
	DeliverCommand(serverAdr, "pureServer", nullptr, pure, sizeof(pure));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietSys quiet;
	sys = &quiet;
	kaLib::sys = &quiet;
	FuzzFileServices(nullptr, 0, true);
	static DownloadFiles files;
	kaLib::fileSystem = fileSystem = &files;
	files.last = nullptr;
	files.lastLength = 0;
	static bool commands = (cmdSystem->Init(), true);
	(void)commands;
	static tavro_test::NullGame nullGame;
	static YesSession yes;
	static tavro_test::NullDeclManager decls;
	// no status GUI: the menus are not what is read here
	static NullUserInterfaceManager guis;
	uiManager = &guis;
	game = &nullGame;
	session = &yes;
	declManager = &decls;
	static kaPort serverPort;
	static bool open = false;
	if (!open) {
		net_ip.SetString("127.0.0.1");
		open = serverPort.InitForPort(-1);
		kaAsyncNetwork::master0.InternalSetString("127.0.0.1:27650");
	}
	if (!open) {
		return 0;
	}
	const netadr_t serverAdr = Loopback(serverPort.GetPort());
	const netadr_t master = Loopback(27650);
	const netadr_t stranger = Loopback(40001);
	kaAsyncNetwork::serverDedicated.SetInteger(0);
	kaAsyncNetwork::clientDownload.SetInteger(2);
	Challenged(serverAdr);
	client.serverBrowser.SetupLANScan();

	ForEachRecord(data, size, [&](int kind, const uint8_t *bytes, int length, int) {
		files.last = bytes;
		files.lastLength = length;
		if (kind == 0) {
			Deliver(serverAdr, bytes, length);
		} else if (kind == 1) {
			const int id = client.GetDownloadRequestId();
			DeliverCommand(serverAdr, "downloadInfo", &id, bytes, length);
		} else if (kind == 2) {
			const int challenge = client.serverBrowser.GetChallenge();
			DeliverCommand(stranger, "infoResponse", &challenge, bytes, length);
		} else {
			DeliverCommand(master, "servers", nullptr, bytes, length);
			client.serverBrowser.RunFrame();
		}
		// a transfer a frame: enough frames for the three missing archives
		try {
			for (int frame = 0; frame < 4; frame++) {
				client.HandleDownloads();
			}
		} catch (const kaException &) {
		}
	});
	client.DisconnectFromServer();
	client.Shutdown();
	client.serverBrowser.Clear();
	return 0;
}
