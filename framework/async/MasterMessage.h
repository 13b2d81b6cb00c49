// The messages exchanged with master servers, which lie outside the engine.
// Each is a connectionless packet: the 16-bit value -1, the command text and
// its fields (little-endian, texts ending in a 0 byte). A server sends
// "heartbeat" to every master; the client asks master 0 for the internet
// servers ("getServers", answered by "servers") and for a newer version
// ("versionCheck", answered by "newVersion"; "versionDL" reports on an
// update's download). Answers count only from master 0's IP address, whatever
// the port: the caller checks the sender.
#pragma once

#include "kalib/BitMsg.h"
#include "kalib/containers/List.h"

// How an update's download went ("versionDL").
enum versionDLState_t {
	VERSION_DL_STARTED = 0,
	VERSION_DL_SUCCEEDED = 1,
	VERSION_DL_FAILED = 2,
};

// A "newVersion" answer.
struct masterNewVersion_t {
	static const int MAX_TEXT = 1024;
	char message[MAX_TEXT];
	bool directDownload;  // the client fetches the file itself
	char url[MAX_TEXT];
	int fileKind;         // 0 a program, any other value a document
	char fallbackUrl[MAX_TEXT];
};

class kaMasterMessage {
public:
	kaMasterMessage() = delete;

	// The connectionless marker and the command text; the fields follow.
	static void BeginConnectionless(kaBitMsg &msg, const char *command);

	static void WriteHeartbeat(kaBitMsg &msg);
	// The filters are 2-bit values of the browser's settings.
	static void WriteGetServers(kaBitMsg &msg, const char *fsGame, int filterPassword, int filterPlayers,
		int filterGameType);
	static void WriteVersionCheck(kaBitMsg &msg, const char *version, const char *guid);
	static void WriteVersionDL(kaBitMsg &msg, versionDLState_t state);

	// The entries of a "servers" packet, read after its command text, each
	// appended to servers. False when the packet does not end on a whole
	// entry: the entries before the cut one are kept.
	static bool ReadServers(const kaBitMsg &msg, kaList<netadr_t> &servers);
	// A "newVersion" packet after its command text; false when it ends
	// before its last field.
	static bool ReadNewVersion(const kaBitMsg &msg, masterNewVersion_t &out);

	// Bytes of one "servers" entry: the four address bytes and the port.
	static const int SERVER_ENTRY_SIZE = 6;
};
