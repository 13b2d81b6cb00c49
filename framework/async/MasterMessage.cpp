/*
 * Builds and parses the packets exchanged with master servers. The writers put the shared
 * connectionless header first and their own fields after it, in wire order. The readers expect the
 * caller to have consumed the command text and take the fields from there.
 */
#include "framework/async/MasterMessage.h"

#include <cstring>

#include "framework/async/AsyncNetwork.h"

void kaMasterMessage::BeginConnectionless(kaBitMsg &msg, const char *command) {
	msg.WriteShort(CONNECTIONLESS_MESSAGE_ID);
	msg.WriteString(command);
}

void kaMasterMessage::WriteHeartbeat(kaBitMsg &msg) {
	BeginConnectionless(msg, "heartbeat");
}

void kaMasterMessage::WriteGetServers(kaBitMsg &msg, const char *fsGame, int filterPassword, int filterPlayers,
	int filterGameType) {
	BeginConnectionless(msg, "getServers");
	msg.WriteInt(ASYNC_PROTOCOL_VERSION);
	msg.WriteString(fsGame);
	// The masks keep each filter within the two bits written: 5 would go out as 1.
	msg.WriteBits(filterPassword & 3, 2);
	msg.WriteBits(filterPlayers & 3, 2);
	msg.WriteBits(filterGameType & 3, 2);
}

void kaMasterMessage::WriteVersionCheck(kaBitMsg &msg, const char *version, const char *guid) {
	BeginConnectionless(msg, "versionCheck");
	msg.WriteInt(ASYNC_PROTOCOL_VERSION);
	msg.WriteString(version);
	msg.WriteString(guid);
}

void kaMasterMessage::WriteVersionDL(kaBitMsg &msg, versionDLState_t state) {
	BeginConnectionless(msg, "versionDL");
	msg.WriteInt(ASYNC_PROTOCOL_VERSION);
	msg.WriteShort(state);
}

bool kaMasterMessage::ReadServers(const kaBitMsg &msg, kaList<netadr_t> &servers) {
	msg.ReadByteAlign();
	while (msg.UnreadBytes() >= SERVER_ENTRY_SIZE) {
		unsigned char ip[4];
		msg.ReadData(ip, 4);
		// The cast keeps the low 16 bits, so a short read as -536 becomes port 65000.
		const unsigned short port = (unsigned short)msg.ReadShort();
		servers.Append(Net_AdrFromIP(ip, port));
	}
	// A rest of 14 bytes gives two entries and false, for the 2 bytes left over.
	return msg.UnreadBytes() == 0;
}

bool kaMasterMessage::ReadNewVersion(const kaBitMsg &msg, masterNewVersion_t &out) {
	// Cleared first, so that an early return leaves the unread fields zero and the unread texts
	// empty.
	memset(&out, 0, sizeof(out));
	msg.ReadString(out.message, sizeof(out.message));
	if (msg.UnreadBytes() < 1) {
		return false;
	}
	out.directDownload = msg.ReadByte() != 0;
	msg.ReadString(out.url, sizeof(out.url));
	if (msg.UnreadBytes() < 1) {
		return false;
	}
	out.fileKind = msg.ReadByte();
	msg.ReadString(out.fallbackUrl, sizeof(out.fallbackUrl));
	return true;
}
