// The reliable queue, and the message channel between two ports on loopback
// through a fake peer that drops, duplicates and reorders datagrams; crafted
// packets for the receive path's checks.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Loopback.h"
#include "framework/files/Compressor.h"
#include "kalib/services/File.h"
#include "framework/async/MsgChannel.h"
#include "support/Fnv1a.h"

namespace {

// A message over its own buffer.
struct Msg {
	byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;

	explicit Msg(const std::string &bytes = "") {
		msg.Init(buffer, sizeof(buffer));
		msg.ResetWrite();
		msg.WriteData(bytes.data(), int(bytes.size()));
	}
};

std::string Bytes(int size, char c) {
	return std::string(size_t(size), c);
}

// ------------------------------------------------------------------ queue

TEST(MsgQueue, RecordsComeBackInOrderAcrossTheWrap) {
	kaMsgQueue queue;
	queue.Init(1);
	byte out[MAX_MESSAGE_SIZE];
	int expectFirst = 1;
	// more bytes than the ring holds pass through it
	for (int i = 0; i < 40; i++) {
		const std::string bytes = Bytes(900 + i * 37, char('a' + i % 26));
		ASSERT_TRUE(queue.Add(reinterpret_cast<const byte *>(bytes.data()), int(bytes.size())));
		while (queue.GetTotalSize() > 8000) {
			int size;
			ASSERT_TRUE(queue.Get(out, size));
			expectFirst++;
			EXPECT_EQ(queue.GetFirst(), expectFirst);
		}
	}
	EXPECT_EQ(queue.GetLast(), 41);
	EXPECT_EQ(queue.GetTotalSize() + queue.GetSpaceLeft(), MAX_MSG_QUEUE_SIZE - 1);

	// the copy unwraps the stored records: size, sequence, bytes
	std::vector<byte> copy(size_t(queue.GetTotalSize()));
	queue.CopyToBuffer(copy.data());
	size_t at = 0;
	for (int sequence = queue.GetFirst(); sequence < queue.GetLast(); sequence++) {
		const int size = copy[at] | (copy[at + 1] << 8);
		int stored;
		memcpy(&stored, &copy[at + 2], 4);
		EXPECT_EQ(stored, sequence);
		EXPECT_EQ(size, 900 + (sequence - 1) * 37);
		EXPECT_EQ(copy[at + 6], byte('a' + (sequence - 1) % 26));
		at += 6 + size_t(size);
	}
	EXPECT_EQ(at, copy.size());

	int size = -1;
	while (queue.Get(nullptr, size)) {
	}
	EXPECT_EQ(size, 0);
	EXPECT_EQ(queue.GetFirst(), queue.GetLast());
	EXPECT_EQ(queue.GetTotalSize(), 0);
}

TEST(MsgQueue, FullQueueRefusesAndKeepsItsContents) {
	kaMsgQueue queue;
	queue.Init(0);
	const byte data[1000] = {7};
	int added = 0;
	while (queue.Add(data, 1000)) {
		added++;
	}
	EXPECT_EQ(added, 16);  // 16 records of 1006 bytes; one more needs 1008 of 287 left
	EXPECT_LT(queue.GetSpaceLeft(), 1008);
	EXPECT_TRUE(queue.Add(data, queue.GetSpaceLeft() - 8));
	EXPECT_FALSE(queue.Add(data, 1));
	EXPECT_EQ(queue.GetLast(), 17);
	byte out[MAX_MESSAGE_SIZE];
	int size;
	ASSERT_TRUE(queue.Get(out, size));
	EXPECT_EQ(size, 1000);
	EXPECT_EQ(out[0], 7);
}

// A record whose header or bytes straddle the ring's end at every split:
// the copy and the read give its header (little-endian) and bytes whole.
TEST(MsgQueue, RecordsSplitAtTheRingsEndComeBackWhole) {
	const std::string bytes = "0123456789abcdef";
	for (int split = 0; split <= 6 + int(bytes.size()); split++) {
		kaMsgQueue queue;
		queue.Init(0x04030201);
		// two fillers, taken again, leave both ends split bytes before the wrap
		const int second = MAX_MSG_QUEUE_SIZE - split - 8006 - 6;
		std::vector<byte> filler(MAX_MSG_QUEUE_SIZE, 0xEE), out(MAX_MESSAGE_SIZE);
		int size;
		ASSERT_TRUE(queue.Add(filler.data(), 8000));
		ASSERT_TRUE(queue.Get(out.data(), size));
		ASSERT_TRUE(queue.Add(filler.data(), second));
		ASSERT_TRUE(queue.Get(nullptr, size));
		ASSERT_TRUE(queue.Add(reinterpret_cast<const byte *>(bytes.data()), int(bytes.size()))) << split;
		std::vector<byte> copy(size_t(queue.GetTotalSize()));
		queue.CopyToBuffer(copy.data());
		const byte header[] = {16, 0, 3, 2, 3, 4};
		ASSERT_EQ(copy.size(), 6 + bytes.size()) << split;
		EXPECT_EQ(memcmp(copy.data(), header, 6), 0) << split;
		EXPECT_EQ(memcmp(copy.data() + 6, bytes.data(), bytes.size()), 0) << split;
		ASSERT_TRUE(queue.Get(out.data(), size));
		EXPECT_EQ(std::string(reinterpret_cast<const char *>(out.data()), size_t(size)), bytes) << split;
	}
}

// ------------------------------------------------------------------ channel

class ChannelTest : public LoopbackTest {
protected:
	struct End {
		kaPort port;
		kaMsgChannel channel;
		netadr_t adr;
	};

	void SetUp() override {
		LoopbackTest::SetUp();
		a.adr = Open(a.port);
		b.adr = Open(b.port);
		toPeer = Open(peer);
		// both ends talk to the fake peer, which hands datagrams on
		a.channel.Init(toPeer, 101);
		b.channel.Init(toPeer, 202);
		net_channelShowDrop.SetBool(true);
	}

	void TearDown() override {
		net_channelShowDrop.SetBool(false);
		LoopbackTest::TearDown();
	}

	// Sends the payload and all its fragments from an end; the datagrams as
	// the fake peer received them. sequence gets SendMessage's answer.
	std::vector<std::string> Send(End &from, int time, const std::string &payload, int *sequence = nullptr) {
		Msg m(payload);
		const int s = from.channel.SendMessage(from.port, time, m.msg);
		if (sequence) {
			*sequence = s;
		}
		int count = s < 0 ? 0 : 1;
		while (from.channel.UnsentFragmentsLeft()) {
			from.channel.SendNextFragment(from.port, time);
			count++;
		}
		std::vector<std::string> datagrams;
		for (int i = 0; i < count; i++) {
			netadr_t sender;
			static char data[MAX_MESSAGE_SIZE];
			int size = 0;
			EXPECT_TRUE(WaitPacket(peer, sender, data, size, sizeof(data)));
			EXPECT_EQ(sender.port, from.adr.port);
			datagrams.push_back(std::string(data, size_t(size)));
		}
		return datagrams;
	}

	// The fake peer hands one datagram on; the end reads it. True when it
	// completed a message, whose payload goes into payload.
	bool Deliver(const std::string &datagram, End &to, int time, std::string *payload = nullptr,
		int *sequence = nullptr) {
		peer.SendPacket(to.adr, datagram.data(), int(datagram.size()));
		netadr_t from;
		int size = 0;
		EXPECT_TRUE(WaitPacket(to.port, from, in.buffer, size, sizeof(in.buffer)));
		return Process(to, from, size, time, payload, sequence);
	}

	// The bytes already in the end's receive buffer, as the owner hands them on.
	bool Process(End &to, const netadr_t &from, int size, int time, std::string *payload = nullptr,
		int *sequence = nullptr) {
		in.msg.Init(in.buffer, sizeof(in.buffer));
		in.msg.SetSize(size);
		in.msg.ResetRead();
		in.msg.ReadShort();
		int s = 0;
		const bool complete = to.channel.Process(from, time, in.msg, s);
		if (complete && payload) {
			payload->assign(reinterpret_cast<const char *>(in.buffer) + in.msg.GetReadCount(),
				size_t(in.msg.UnreadBytes()));
		}
		if (sequence) {
			*sequence = s;
		}
		return complete;
	}

	// A crafted datagram read by end b as coming from the fake peer.
	bool Feed(const std::string &datagram, std::string *payload = nullptr) {
		memcpy(in.buffer, datagram.data(), datagram.size());
		return Process(b, toPeer, int(datagram.size()), 0, payload);
	}

	static uint32_t SequenceWord(const std::string &datagram) {
		uint32_t word;
		memcpy(&word, datagram.data() + 2, 4);
		return word;
	}

	static int FragmentLength(const std::string &datagram) {
		return int(int16_t(uint16_t(uint8_t(datagram[8]) | (uint8_t(datagram[9]) << 8))));
	}

	End a, b;
	kaPort peer;
	netadr_t toPeer;
	Msg in;
};

TEST_F(ChannelTest, DisplayVariablesStartOff) {
	for (const char *name : {"net_channelShowPackets", "net_channelShowDrop"}) {
		kaCVar *var = cvarSystem->Find(name);
		ASSERT_NE(var, nullptr) << name;
		EXPECT_EQ(var->GetFlags() & (CVAR_SYSTEM | CVAR_BOOL), CVAR_SYSTEM | CVAR_BOOL) << name;
	}
	EXPECT_FALSE(net_channelShowPackets.GetBool());
}

TEST_F(ChannelTest, SmallMessageIsOneDatagram) {
	int sequence;
	const std::vector<std::string> sent = Send(a, 0, Bytes(1291, 'p'), &sequence);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sequence, 1);
	EXPECT_EQ(int16_t(uint8_t(sent[0][0]) | (uint8_t(sent[0][1]) << 8)), 101);
	EXPECT_EQ(SequenceWord(sent[0]), 1u);

	std::string payload;
	int received;
	ASSERT_TRUE(Deliver(sent[0], b, 0, &payload, &received));
	EXPECT_EQ(received, 1);
	EXPECT_EQ(payload, Bytes(1291, 'p'));
	EXPECT_GT(b.channel.GetIncomingCompression(), 0.0f);
}

// The choice uses the uncompressed total; the fragments cut the compressed data.
TEST_F(ChannelTest, LargeTotalIsFragmentedEvenWhenItCompresses) {
	int sequence;
	const std::vector<std::string> sent = Send(a, 0, Bytes(1292, '\0'), &sequence);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sequence, 1);
	EXPECT_EQ(SequenceWord(sent[0]), 0x80000001u);
	EXPECT_LT(FragmentLength(sent[0]), FRAGMENT_SIZE);

	std::string payload;
	ASSERT_TRUE(Deliver(sent[0], b, 0, &payload));
	EXPECT_EQ(payload, Bytes(1292, '\0'));

	// the next message has the next sequence
	const std::vector<std::string> next = Send(a, 0, "x");
	EXPECT_EQ(SequenceWord(next[0]), 2u);
}

// Six zero bytes (acknowledge and terminator) cost 11 bits, each other byte 8:
// 2596 payload bytes make message data of exactly 2600 bytes.
TEST_F(ChannelTest, MessageEndingOnAFragmentBoundaryEndsWithAnEmptyFragment) {
	const std::vector<std::string> sent = Send(a, 0, Bytes(2596, 'U'));
	ASSERT_EQ(sent.size(), 3u);
	EXPECT_EQ(FragmentLength(sent[0]), 1300);
	EXPECT_EQ(FragmentLength(sent[1]), 1300);
	EXPECT_EQ(FragmentLength(sent[2]), 0);
	EXPECT_FALSE(Deliver(sent[0], b, 0));
	EXPECT_FALSE(Deliver(sent[1], b, 0));
	std::string payload;
	ASSERT_TRUE(Deliver(sent[2], b, 0, &payload));
	EXPECT_EQ(payload, Bytes(2596, 'U'));
}

TEST_F(ChannelTest, LostFragmentDropsTheRestOfItsMessage) {
	const std::vector<std::string> first = Send(a, 0, Bytes(4000, 'f'));
	ASSERT_EQ(first.size(), 4u);
	EXPECT_FALSE(Deliver(first[0], b, 0));
	logged.clear();
	EXPECT_FALSE(Deliver(first[2], b, 0));
	EXPECT_NE(logged.find("localhost:" + std::to_string(toPeer.port) + ": dropped a message fragment at seq 1\n"),
		std::string::npos)
		<< logged;
	EXPECT_FALSE(Deliver(first[3], b, 0));

	const std::vector<std::string> second = Send(a, 0, Bytes(3000, 's'));
	std::string payload;
	bool complete = false;
	for (const std::string &d : second) {
		complete = Deliver(d, b, 0, &payload);
	}
	ASSERT_TRUE(complete);
	EXPECT_EQ(payload, Bytes(3000, 's'));
}

TEST_F(ChannelTest, DuplicatedAndLatePacketsAreOutOfOrder) {
	const std::string one = Send(a, 0, "one")[0];
	const std::string two = Send(a, 0, "two")[0];
	const std::string three = Send(a, 0, "three")[0];
	std::string payload;
	ASSERT_TRUE(Deliver(two, b, 0, &payload));
	EXPECT_EQ(payload, "two");
	EXPECT_NE(logged.find(": dropped 1 packets at 2\n"), std::string::npos) << logged;
	logged.clear();
	EXPECT_FALSE(Deliver(two, b, 0));
	EXPECT_NE(logged.find(": out of order packet 2 at 2\n"), std::string::npos) << logged;
	EXPECT_FALSE(Deliver(one, b, 0));
	EXPECT_NE(logged.find(": out of order packet 1 at 2\n"), std::string::npos) << logged;
	ASSERT_TRUE(Deliver(three, b, 0, &payload));
	EXPECT_EQ(payload, "three");
}

TEST_F(ChannelTest, ReliableMessagesArriveOnceInOrderThroughLoss) {
	Msg r1("first"), r2("second"), r3("third");
	ASSERT_TRUE(a.channel.SendReliableMessage(r1.msg));
	Send(a, 0, "");  // lost
	ASSERT_TRUE(a.channel.SendReliableMessage(r2.msg));
	Send(a, 0, "");  // lost
	ASSERT_TRUE(a.channel.SendReliableMessage(r3.msg));
	const std::string p3 = Send(a, 0, "payload")[0];

	Msg out;
	std::vector<std::string> got;
	auto take = [&] {
		while (b.channel.GetReliableMessage(out.msg)) {
			got.push_back(std::string(reinterpret_cast<const char *>(out.buffer), size_t(out.msg.GetSize())));
		}
	};
	std::string payload;
	ASSERT_TRUE(Deliver(p3, b, 0, &payload));
	take();
	EXPECT_EQ(payload, "payload");
	EXPECT_EQ(got, (std::vector<std::string>{"first", "second", "third"}));

	// not yet acknowledged: the next packet carries all three again, and
	// the receiver skips them
	const std::string p4 = Send(a, 0, "payload")[0];
	EXPECT_EQ(p4.size(), p3.size());
	ASSERT_TRUE(Deliver(p4, b, 0));
	take();
	EXPECT_EQ(got.size(), 3u);

	// the acknowledge empties the sender's queue: its next packet is smaller
	ASSERT_TRUE(Deliver(Send(b, 0, "ack")[0], a, 0));
	const std::string p5 = Send(a, 0, "payload")[0];
	EXPECT_LT(p5.size(), p3.size());
	ASSERT_TRUE(Deliver(p5, b, 0));
	take();
	EXPECT_EQ(got.size(), 3u);
}

// A reliable message the receiver has no room for is not acknowledged, so it
// comes again once the receiver made room.
TEST_F(ChannelTest, ReliableMessageWithoutRoomComesAgain) {
	Msg big(Bytes(10000, 'B')), next(Bytes(7000, 'N'));
	auto deliverAll = [&](End &from, End &to, const std::string &payload) {
		bool complete = false;
		for (const std::string &d : Send(from, 0, payload)) {
			complete = Deliver(d, to, 0);
		}
		return complete;
	};
	ASSERT_TRUE(a.channel.SendReliableMessage(big.msg));
	ASSERT_TRUE(deliverAll(a, b, ""));
	ASSERT_TRUE(deliverAll(b, a, ""));
	ASSERT_TRUE(a.channel.SendReliableMessage(next.msg));
	ASSERT_TRUE(deliverAll(a, b, ""));
	ASSERT_TRUE(deliverAll(b, a, ""));

	Msg out;
	ASSERT_TRUE(b.channel.GetReliableMessage(out.msg));
	EXPECT_EQ(out.msg.GetSize(), 10000);
	EXPECT_FALSE(b.channel.GetReliableMessage(out.msg));
	ASSERT_TRUE(deliverAll(a, b, ""));
	ASSERT_TRUE(b.channel.GetReliableMessage(out.msg));
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(out.buffer), size_t(out.msg.GetSize())), Bytes(7000, 'N'));
}

TEST_F(ChannelTest, FullReliableQueueWarns) {
	Msg chunk(Bytes(4000, 'r'));
	int queued = 0;
	while (a.channel.SendReliableMessage(chunk.msg)) {
		queued++;
	}
	EXPECT_EQ(queued, 4);
	EXPECT_NE(logged.find("kaMsgChannel::SendReliableMessage: overflowed"), std::string::npos);
	a.channel.ClearReliableMessages();
	EXPECT_TRUE(a.channel.SendReliableMessage(chunk.msg));
}

TEST_F(ChannelTest, TooLargeMessagesAreRefusedAndNothingMoves) {
	int sequence;
	EXPECT_TRUE(Send(a, 0, Bytes(MAX_MESSAGE_SIZE - 7, 'x'), &sequence).empty());
	EXPECT_EQ(sequence, -1);
	EXPECT_NE(logged.find("kaMsgChannel::SendMessage: message too large, length = 16385\n"), std::string::npos);

	// within the limit, but alternating zeros grow past it when compressed
	std::string spread;
	for (int i = 0; i < 8000; i++) {
		spread += i % 2 ? '\1' : '\0';
	}
	logged.clear();
	EXPECT_TRUE(Send(a, 0, spread + spread, &sequence).empty());
	EXPECT_EQ(sequence, -1);
	EXPECT_NE(logged.find("kaMsgChannel::SendMessage: message too large, length = 16008\n"), std::string::npos)
		<< logged;
	EXPECT_FALSE(a.channel.UnsentFragmentsLeft());

	// the largest message that fits goes whole, under the sequence not used
	std::string payload;
	bool complete = false;
	for (const std::string &d : Send(a, 0, Bytes(MAX_MESSAGE_SIZE - 8, 'y'), &sequence)) {
		complete = Deliver(d, b, 0, &payload);
	}
	EXPECT_EQ(sequence, 1);
	ASSERT_TRUE(complete);
	EXPECT_EQ(payload, Bytes(MAX_MESSAGE_SIZE - 8, 'y'));
}

TEST_F(ChannelTest, SendingWithFragmentsLeftIsAnError) {
	Msg big(Bytes(5000, 'z')), small("s");
	ASSERT_EQ(a.channel.SendMessage(a.port, 0, big.msg), 1);
	ASSERT_TRUE(a.channel.UnsentFragmentsLeft());
	try {
		a.channel.SendMessage(a.port, 0, small.msg);
		ADD_FAILURE() << "no error";
	} catch (const kaException &e) {
		EXPECT_STREQ(e.error, "kaMsgChannel::SendMessage: called with unsent fragments left");
	}
}

TEST_F(ChannelTest, NoPeerSendsNothing) {
	kaMsgChannel idle;
	Msg m("x");
	EXPECT_EQ(idle.SendMessage(a.port, 0, m.msg), -1);
	idle.SendNextFragment(a.port, 0);
	a.channel.Shutdown();
	EXPECT_EQ(a.channel.SendMessage(a.port, 0, m.msg), -1);
}

TEST_F(ChannelTest, RateLimitDrainsAtTheMaximumRate) {
	a.channel.SetMaxOutgoingRate(0);
	EXPECT_TRUE(a.channel.ReadyToSend(0));
	a.channel.SetMaxOutgoingRate(50000);
	int sent = 0;
	for (const std::string &d : Send(a, 10000, Bytes(6000, 'r'))) {
		sent += int(d.size());
	}
	EXPECT_EQ(a.channel.GetOutgoingRate(), sent);
	// 50 bytes a millisecond
	const int drained = (sent + 49) / 50;
	EXPECT_FALSE(a.channel.ReadyToSend(10000));
	EXPECT_FALSE(a.channel.ReadyToSend(10000 + drained - 1));
	EXPECT_TRUE(a.channel.ReadyToSend(10000 + drained));
	EXPECT_TRUE(a.channel.ReadyToSend(11001));

	// half a second later the window has forgotten half of it
	const int more = int(Send(a, 10500, "w")[0].size());
	EXPECT_EQ(a.channel.GetOutgoingRate(), sent - sent / 2 + more);
	a.channel.ResetRate();
	EXPECT_EQ(a.channel.GetOutgoingRate(), 0);
}

TEST_F(ChannelTest, PacketLossDecaysOverFiveSeconds) {
	net_channelShowDrop.SetBool(false);
	std::vector<std::string> sent;
	for (int i = 0; i < 20; i++) {
		sent.push_back(Send(a, 0, "m")[0]);
	}
	// every other packet is lost: 10 received, 10 dropped
	for (int i = 1; i < 20; i += 2) {
		ASSERT_TRUE(Deliver(sent[size_t(i)], b, 0));
	}
	EXPECT_FLOAT_EQ(b.channel.GetIncomingPacketLoss(), 50.0f);

	ASSERT_TRUE(Deliver(Send(a, 0, "m")[0], b, 1000));
	EXPECT_FLOAT_EQ(b.channel.GetIncomingPacketLoss(), 8.0f * 100.0f / 17.0f);

	ASSERT_TRUE(Deliver(Send(a, 0, "m")[0], b, 6000));
	EXPECT_FLOAT_EQ(b.channel.GetIncomingPacketLoss(), 0.0f);
}

// The peer's port may change on the way (address translation); only a
// well-formed message moves the channel to the new one.
TEST_F(ChannelTest, TranslatedPortIsAdoptedFromAWellFormedMessage) {
	kaPort translated;
	const netadr_t toTranslated = Open(translated);
	const std::string good = Send(a, 0, "hello")[0];
	std::string broken = good;
	broken.resize(broken.size() - 2);

	memcpy(in.buffer, broken.data(), broken.size());
	EXPECT_FALSE(Process(b, toTranslated, int(broken.size()), 0));
	EXPECT_EQ(b.channel.GetRemoteAddress().port, toPeer.port);
	EXPECT_EQ(logged.find("fixing up"), std::string::npos);

	memcpy(in.buffer, good.data(), good.size());
	ASSERT_TRUE(Process(b, toTranslated, int(good.size()), 0));
	EXPECT_NE(logged.find("kaMsgChannel::Process: fixing up a translated port\n"), std::string::npos);
	EXPECT_EQ(b.channel.GetRemoteAddress().port, toTranslated.port);

	Msg reply("reply");
	b.channel.SendMessage(b.port, 0, reply.msg);
	netadr_t from;
	char data[256];
	int size;
	EXPECT_TRUE(WaitPacket(translated, from, data, size, sizeof(data)));
}

// ------------------------------------------------------------ crafted input

// A message block as a sender compresses it, behind its stored length.
std::string MessageData(int storedLength, const std::string &block) {
	static byte buffer[MAX_MESSAGE_SIZE * 2];
	kaBitMsg out;
	out.Init(buffer, sizeof(buffer));
	out.ResetWrite();
	out.WriteShort(storedLength);
	kaFile_BitMsg file(out);
	std::unique_ptr<kaCompressor> compressor(kaCompressor::AllocRunLength_ZeroBased());
	compressor->Init(&file, true, 3);
	compressor->Write(block.data(), int(block.size()));
	compressor->FinishCompress();
	return std::string(reinterpret_cast<const char *>(buffer), size_t(out.GetSize()));
}

std::string Le16(int v) {
	return std::string{char(v & 255), char((v >> 8) & 255)};
}

std::string Le32(uint32_t v) {
	return Le16(int(v & 0xFFFF)) + Le16(int(v >> 16));
}

std::string Packet(uint32_t sequence, const std::string &data) {
	return Le16(101) + Le32(sequence) + data;
}

std::string Fragment(uint32_t sequence, int start, int length, const std::string &bytes) {
	return Le16(101) + Le32(sequence | 0x80000000u) + Le16(start) + Le16(length) + bytes;
}

// acknowledge 0, no reliable records, the payload
std::string Block(const std::string &payload) {
	return Le32(0) + Le16(0) + payload;
}

TEST_F(ChannelTest, MalformedPacketsAreDroppedAndChangeNothing) {
	const std::string goodBlock = Block("payload");
	const std::string full = Bytes(FRAGMENT_SIZE, 'f');
	struct Case {
		const char *name;
		std::vector<std::string> datagrams;
		const char *message;
	};
	const Case cases[] = {
		{"no sequence", {Le16(101) + "abc"}, "tiny packet"},
		{"fragment past the reassembly", {Fragment(1, 100, 4, "abcd")}, "dropped a message fragment at seq 1"},
		{"fragment header cut", {Le16(101) + Le32(0x80000001u) + "\x01"}, "dropped a message fragment at seq 1"},
		{"fragment longer than its packet", {Fragment(1, 0, 40, "abcd")}, "illegal fragment length"},
		{"negative fragment length", {Fragment(1, 0, -4, "abcd")}, "illegal fragment length"},
		{"reassembly past the message limit",
			{Fragment(1, 0, 1300, full), Fragment(1, 1300, 1300, full), Fragment(1, 2600, 1300, full),
				Fragment(1, 3900, 1300, full), Fragment(1, 5200, 1300, full), Fragment(1, 6500, 1300, full),
				Fragment(1, 7800, 1300, full), Fragment(1, 9100, 1300, full), Fragment(1, 10400, 1300, full),
				Fragment(1, 11700, 1300, full), Fragment(1, 13000, 1300, full), Fragment(1, 14300, 1300, full),
				Fragment(1, 15600, 1300, full)},
			"illegal fragment length"},
		{"no stored length", {Packet(1, "\x05")}, "bad message length"},
		{"negative stored length", {Packet(1, MessageData(-5, goodBlock))}, "bad message length"},
		{"stored length past the limit", {Packet(1, MessageData(20000, goodBlock))}, "bad message length"},
		{"data shorter than stated", {Packet(1, MessageData(int(goodBlock.size()) + 1, goodBlock))},
			"bad message length"},
		{"data longer than stated", {Packet(1, MessageData(int(goodBlock.size()) - 1, goodBlock))},
			"bad message length"},
		{"zero run longer than stated", {Packet(1, MessageData(3, Bytes(8, '\0')))}, "bad message length"},
		{"no acknowledge", {Packet(1, MessageData(3, "\1\2\3"))}, "bad message length"},
		{"no terminator", {Packet(1, MessageData(4, Le32(0)))}, "bad reliable message"},
		{"reliable record past the block", {Packet(1, MessageData(16, Le32(0) + Le16(9) + Le32(1) + "abcd" + Le16(0)))},
			"bad reliable message"},
		{"negative reliable size", {Packet(1, MessageData(12, Le32(0) + Le16(-3) + Le32(1) + Le16(0)))},
			"bad reliable message"},
	};
	for (const Case &c : cases) {
		logged.clear();
		for (const std::string &d : c.datagrams) {
			EXPECT_FALSE(Feed(d)) << c.name;
		}
		EXPECT_NE(logged.find(c.message), std::string::npos) << c.name << ": " << logged;
	}
	// nothing was taken: the genuine first message still completes
	std::string payload;
	ASSERT_TRUE(Feed(Packet(1, MessageData(int(goodBlock.size()), goodBlock)), &payload));
	EXPECT_EQ(payload, "payload");
	Msg out;
	EXPECT_FALSE(b.channel.GetReliableMessage(out.msg));
}

TEST_F(ChannelTest, CraftedReliableRecordsFollowTheSequence) {
	// records 1 and 3: the 3 is not the next one and waits to come again
	const std::string block =
		Le32(0) + Le16(3) + Le32(1) + "one" + Le16(5) + Le32(3) + "three" + Le16(0) + "rest";
	std::string payload;
	ASSERT_TRUE(Feed(Packet(1, MessageData(int(block.size()), block)), &payload));
	EXPECT_EQ(payload, "rest");
	Msg out;
	ASSERT_TRUE(b.channel.GetReliableMessage(out.msg));
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(out.buffer), size_t(out.msg.GetSize())), "one");
	EXPECT_FALSE(b.channel.GetReliableMessage(out.msg));
}

// FNV-1a over a sequence of byte strings, each closed by its length.
uint64_t Digest(uint64_t h, const std::string &bytes) {
	return Fnv1a(bytes + Le32(uint32_t(bytes.size())), h);
}

// Payloads around the datagram and fragment limits, all zero, without a zero,
// snapshot-like, and with zero runs at the ends of every length up to 17,
// sent behind reliable records that wrap the queue. Every datagram is the same
// byte for byte as the channel has always sent (the digest pins them), and
// each message arrives whole.
TEST_F(ChannelTest, WireBytesOfAMessageCorpusStayTheSame) {
	std::vector<std::string> payloads;
	unsigned seed = 7;
	auto next = [&seed] {
		seed = seed * 1103515245u + 12345u;
		return seed >> 16;
	};
	for (const int size : {1, 7, 8, 9, 64, 1291, 1292, 1299, 1300, 1301, 2596, 2600, 4096, 14000}) {
		payloads.push_back(Bytes(size, '\0'));
		std::string noZero(size_t(size), '\0'), snapshot(size_t(size), '\0');
		for (int i = 0; i < size; i++) {
			const unsigned r = next();
			noZero[size_t(i)] = char(1 + r % 255);
			snapshot[size_t(i)] = (r & 3) == 0 ? char(r >> 8) : (r & 3) == 1 ? char((r >> 8) & 7) : '\0';
		}
		payloads.push_back(noZero);
		payloads.push_back(snapshot);
	}
	for (int run = 1; run <= 17; run++) {
		payloads.push_back(Bytes(run, '\0') + "\x01" + Bytes(run, '\0'));
		payloads.push_back(Bytes(run, '\0') + Bytes(70, '\x7f') + Bytes(run + 5, '\0'));
	}
	uint64_t h = 14695981039346656037ull;
	int time = 0;
	for (size_t i = 0; i < payloads.size(); i++) {
		if (i % 3 == 0) {
			Msg reliable(Bytes(int(1 + i * 97 % 700), char(i & 1 ? 0 : i)));
			ASSERT_TRUE(a.channel.SendReliableMessage(reliable.msg));
		}
		const std::vector<std::string> sent = Send(a, time, payloads[i]);
		ASSERT_FALSE(sent.empty()) << i;
		std::string payload;
		for (size_t f = 0; f < sent.size(); f++) {
			h = Digest(h, sent[f]);
			EXPECT_EQ(Deliver(sent[f], b, time, &payload), f + 1 == sent.size()) << i;
		}
		EXPECT_EQ(payload, payloads[i]) << i;
		// b acknowledges now and then: the records leave a's queue
		if (i % 5 == 4) {
			for (const std::string &d : Send(b, time, "ack")) {
				Deliver(d, a, time);
			}
		}
		time += 10;
	}
	EXPECT_EQ(h, 0xe06eaaabb7cdda38ull);
}

}  // namespace
