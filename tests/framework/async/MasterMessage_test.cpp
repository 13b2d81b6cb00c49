// The master-server messages between a client port and a stub master on
// loopback, and the two answers' readers on cut packets.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Loopback.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/MasterMessage.h"
#include "framework/async/MsgChannel.h"

namespace {

// A datagram taken off a port, ready to read past its command text.
struct Received {
	// msg reads out of buffer in place, so a copy of this struct would go on reading the
	// original's bytes.
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	netadr_t from;
	std::string command;

	// Waits about two seconds (2000 polls, 1 ms apart). False when nothing came or the packet does
	// not open with the connectionless id; on success msg stands at the first byte after the
	// command, so a test reads the body straight on.
	bool From(kaPort &port) {
		int size = 0;
		for (int i = 0; i < 2000 && !port.GetPacket(from, buffer, size, sizeof(buffer)); i++) {
			usleep(1000);
		}
		if (size == 0) {
			return false;
		}
		msg.Init(buffer, sizeof(buffer));
		// The size is narrowed from the whole buffer to the datagram, so that UnreadBytes() counts
		// only what was sent.
		msg.SetSize(size);
		msg.ResetRead();
		if (msg.ReadShort() != CONNECTIONLESS_MESSAGE_ID) {
			return false;
		}
		char text[64];
		msg.ReadString(text, sizeof(text));
		command = text;
		return true;
	}
};

struct Outgoing {
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	// msg writes into buffer, and SendTo sends buffer itself with the length msg has reached.
	Outgoing() {
		msg.Init(buffer, sizeof(buffer));
		msg.ResetWrite();
	}
	void SendTo(kaPort &port, const netadr_t &to) { port.SendPacket(to, buffer, msg.GetSize()); }
};

class MasterTest : public LoopbackTest {
protected:
	void SetUp() override {
		LoopbackTest::SetUp();
		toClient = Open(client);
		toMaster = Open(master);
	}
	kaPort client, master;
	netadr_t toClient, toMaster;
};

TEST_F(MasterTest, ServerListExchange) {
	Outgoing request;
	kaMasterMessage::WriteGetServers(request.msg, "vesk", 1, 2, 3);
	request.SendTo(client, toMaster);

	Received asked;
	ASSERT_TRUE(asked.From(master));
	EXPECT_EQ(asked.command, "getServers");
	// The number is spelled out where other tests compare with ASYNC_PROTOCOL_VERSION, so a change
	// of that constant fails here.
	EXPECT_EQ(asked.msg.ReadInt(), 0x1002A);
	char game[64];
	asked.msg.ReadString(game, sizeof(game));
	EXPECT_STREQ(game, "vesk");
	// Three filters of two bits take six bits; the byte they share counts as read, which is why no
	// unread byte is left below.
	EXPECT_EQ(asked.msg.ReadBits(2), 1);
	EXPECT_EQ(asked.msg.ReadBits(2), 2);
	EXPECT_EQ(asked.msg.ReadBits(2), 3);
	EXPECT_EQ(asked.msg.UnreadBytes(), 0);

	// the answer: address bytes first number first, then a 16-bit port
	Outgoing answer;
	kaMasterMessage::BeginConnectionless(answer.msg, "servers");
	// The port's low byte comes first: 0x12, 0x6C is 0x6C12 = 27666. The last one, 0x9C40 = 40000,
	// does not fit a signed 16-bit value, so it shows that the reader keeps ports above 32767
	// positive.
	const unsigned char entries[3][6] = {
		{10, 0, 0, 5, 0x12, 0x6C}, {127, 0, 0, 1, 0x13, 0x6C}, {192, 168, 1, 2, 0x40, 0x9C}};
	answer.msg.WriteData(entries, sizeof(entries));
	answer.SendTo(master, asked.from);

	Received servers;
	ASSERT_TRUE(servers.From(client));
	EXPECT_EQ(servers.command, "servers");
	EXPECT_EQ(servers.from.port, toMaster.port);
	kaList<netadr_t> list;
	ASSERT_TRUE(kaMasterMessage::ReadServers(servers.msg, list));
	ASSERT_EQ(list.Num(), 3);
	EXPECT_STREQ(Sys_NetAdrToString(list[0]), "10.0.0.5:27666");
	EXPECT_EQ(list[1].type, NA_LOOPBACK);
	EXPECT_EQ(list[1].port, 27667);
	EXPECT_STREQ(Sys_NetAdrToString(list[2]), "192.168.1.2:40000");
}

TEST_F(MasterTest, VersionExchange) {
	Outgoing check;
	kaMasterMessage::WriteVersionCheck(check.msg, "skarn 1.0.1", "GUID1234");
	check.SendTo(client, toMaster);
	Received asked;
	ASSERT_TRUE(asked.From(master));
	EXPECT_EQ(asked.command, "versionCheck");
	EXPECT_EQ(asked.msg.ReadInt(), ASYNC_PROTOCOL_VERSION);
	char text[64];
	asked.msg.ReadString(text, sizeof(text));
	EXPECT_STREQ(text, "skarn 1.0.1");
	asked.msg.ReadString(text, sizeof(text));
	EXPECT_STREQ(text, "GUID1234");

	Outgoing answer;
	// The body's order is message, direct-download flag, address, file kind, fallback address;
	// ReadNewVersion depends on it.
	kaMasterMessage::BeginConnectionless(answer.msg, "newVersion");
	answer.msg.WriteString("a new version");
	answer.msg.WriteByte(1);
	answer.msg.WriteString("http://example.invalid/update");
	answer.msg.WriteByte(0);
	answer.msg.WriteString("http://example.invalid/notes");
	answer.SendTo(master, asked.from);
	Received reply;
	ASSERT_TRUE(reply.From(client));
	EXPECT_EQ(reply.command, "newVersion");
	masterNewVersion_t version;
	ASSERT_TRUE(kaMasterMessage::ReadNewVersion(reply.msg, version));
	EXPECT_STREQ(version.message, "a new version");
	EXPECT_TRUE(version.directDownload);
	EXPECT_STREQ(version.url, "http://example.invalid/update");
	EXPECT_EQ(version.fileKind, 0);
	EXPECT_STREQ(version.fallbackUrl, "http://example.invalid/notes");

	Outgoing report;
	kaMasterMessage::WriteVersionDL(report.msg, VERSION_DL_FAILED);
	report.SendTo(client, toMaster);
	Received dl;
	ASSERT_TRUE(dl.From(master));
	EXPECT_EQ(dl.command, "versionDL");
	EXPECT_EQ(dl.msg.ReadInt(), ASYNC_PROTOCOL_VERSION);
	// The literal pins the value VERSION_DL_FAILED has on the wire.
	EXPECT_EQ(dl.msg.ReadShort(), 2);

	Outgoing beat;
	kaMasterMessage::WriteHeartbeat(beat.msg);
	beat.SendTo(client, toMaster);
	Received heartbeat;
	ASSERT_TRUE(heartbeat.From(master));
	EXPECT_EQ(heartbeat.command, "heartbeat");
	EXPECT_EQ(heartbeat.msg.UnreadBytes(), 0);
}

TEST(MasterMessage, CutServerListKeepsWholeEntries) {
	const byte data[] = {10, 0, 0, 1, 1, 0, 10, 0, 0, 2, 2, 0, 10, 0, 0};
	// An empty list is a good answer. At 15 bytes the reader returns false because 3 are left
	// over, yet the two whole entries before them stay in the list.
	for (int length : {0, 6, 12, 15}) {
		kaBitMsg msg;
		msg.Init(data, length);
		msg.SetSize(length);
		msg.ResetRead();
		kaList<netadr_t> list;
		EXPECT_EQ(kaMasterMessage::ReadServers(msg, list), length % 6 == 0) << length;
		EXPECT_EQ(list.Num(), length / 6) << length;
	}
}

TEST(MasterMessage, CutVersionAnswerIsRefused) {
	byte buffer[256];
	kaBitMsg full;
	full.Init(buffer, sizeof(buffer));
	full.ResetWrite();
	full.WriteString("msg");
	full.WriteByte(0);
	full.WriteString("url");
	full.WriteByte(2);
	full.WriteString("fallback");
	// the kind byte is the last field that must be there
	const int kindAt = 4 + 1 + 4;
	for (int length = 0; length <= full.GetSize(); length++) {
		kaBitMsg msg;
		msg.Init(static_cast<const byte *>(buffer), length);
		msg.SetSize(length);
		msg.ResetRead();
		masterNewVersion_t version;
		EXPECT_EQ(kaMasterMessage::ReadNewVersion(msg, version), length > kindAt) << length;
	}
	// a text longer than its field is cut, not overrun
	kaBitMsg longText;
	std::string text(3000, 'L');
	// The terminator is added by hand because size() does not count the string's own.
	text += '\0';
	longText.Init(reinterpret_cast<const byte *>(text.data()), int(text.size()));
	longText.SetSize(int(text.size()));
	longText.ResetRead();
	masterNewVersion_t version;
	// Refused since no field follows the text, but the message must still be filled and
	// terminated, or the strlen below would run on.
	EXPECT_FALSE(kaMasterMessage::ReadNewVersion(longText, version));
	EXPECT_EQ(strlen(version.message), size_t(masterNewVersion_t::MAX_TEXT - 1));
}

}  // namespace
