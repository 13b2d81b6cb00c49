// The entity's snapshot fields (bind, colour) and its entity events: what a
// server sends, what a client may not send, and the start-sound event a
// client drops when it is too old.
#include "EntityFixture.h"
#include "kalib/BitMsg.h"
#include "vesk/net/EventQueue.h"
#include "vesk/net/GameNetwork.h"

namespace {

// Keeps the messages the game hands to the network.
class RecordingNetwork : public kaGameNetworkNull {
public:
	void ServerSendReliableMessage(int clientNum, const kaBitMsg &msg) override { Keep("all", clientNum, msg); }
	void ServerSendReliableMessageExcluding(int clientNum, const kaBitMsg &msg) override {
		Keep("excluding", clientNum, msg);
	}
	void ClientSendReliableMessage(const kaBitMsg &msg) override { Keep("server", -1, msg); }
	void Keep(const char *to, int clientNum, const kaBitMsg &msg) {
		// The bytes are copied because the message's buffer belongs to the sender and may be gone
		// when the test looks. Messages from a client go to the server and so carry -1 as client
		// number.
		sent.push_back({to, clientNum, std::string(reinterpret_cast<const char *>(msg.GetData()), msg.GetSize())});
	}
	struct Sent {
		std::string to;
		int clientNum;
		std::string bytes;
	};
	std::vector<Sent> sent;
};

// Puts the recording network in the global gameNetwork for one test and sets back the old one,
// along with the server, client and new-frame flags, which are global as well.
class NetworkTest : public EntityTest {
protected:
	void SetUp() override {
		EntityTest::SetUp();
		old = gameNetwork;
		gameNetwork = &network;
		Start();
	}
	void TearDown() override {
		gameNetwork = old;
		gameLocal.isServer = gameLocal.isClient = false;
		gameLocal.isNewFrame = true;
		EntityTest::TearDown();
	}
	// Writes with the entity's writer and reads the bits back.
	template <class W>
	int Bits(W write, int numBits) {
		byte buffer[64] = {};
		kaBitMsg msg;
		msg.Init(buffer, sizeof(buffer));
		kaBitMsgDelta delta;
		// With no base to compare against, the delta passes the values through as plain bits, so
		// the result can be checked as one number whose first field is in the lowest bits.
		delta.Init(nullptr, nullptr, &msg);
		write(delta);
		kaBitMsg in;
		in.Init(static_cast<const byte *>(buffer), sizeof(buffer));
		in.SetSize(msg.GetSize());
		return in.ReadBits(numBits);
	}
	RecordingNetwork network;
	kaGameNetwork *old = nullptr;
};

TEST_F(NetworkTest, BindsTravelAs24BitsAndAnUnboundSnapshotUnbindsTheReader) {
	Recorder *master = SpawnAt<Recorder>(17);
	Recorder *child = Make({{"name", "child"}});
	// The 24 bits are the master's number in 12, the orientation flag in bit 12, the kind of bind
	// in bits 13 and 14 (1 a joint, 2 a body) and the joint or body number from bit 15. Here that
	// makes 17 + 4096 + 16384 + 163840 = 184337.
	child->BindToBody(master, 5, true);
	EXPECT_EQ(Bits([&](kaBitMsgDelta &m) { child->WriteBindToSnapshot(m); }, 24),
		17 + (1 << 12) + (2 << 13) + (5 << 15));
	child->Unbind();
	// 4095 is all 12 number bits set with the rest 0, and means no master.
	EXPECT_EQ(Bits([&](kaBitMsgDelta &m) { child->WriteBindToSnapshot(m); }, 24), 4095);

	// a reader that is bound unbinds on 4095
	Recorder *reader = Make({{"name", "reader"}});
	// The reader is bound first; otherwise the null master below would prove nothing.
	reader->Bind(master, false);
	byte buffer[8] = {};
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteBits(4095, 24);
	kaBitMsgDelta delta;
	delta.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
	reader->ReadBindFromSnapshot(delta);
	EXPECT_EQ(reader->GetBindMaster(), nullptr);

	// bits that bind the reader to itself, or to a joint of a master without
	// joints, are not applied
	struct Case {
		int bits;
		const char *printed;
	} refused[] = {
		{reader->entityNumber, "entity 'reader': snapshot bind to 'reader' refused"},
		{17 + (1 << 13) + (3 << 15), "entity 'reader': snapshot bind to joint 3 of 'Recorder__17' refused"},
	};
	// The refusals are printed only for developers, and Printed searches the printed text.
	cvarSystem->SetCVarBool("developer", true);
	for (const Case &c : refused) {
		// delta keeps pointing at msg, so rewinding both the write and the read side lets it read
		// the new bits.
		msg.ResetWrite();
		msg.WriteBits(c.bits, 24);
		msg.ResetRead();
		EXPECT_EQ(GameError([&] { reader->ReadBindFromSnapshot(delta); }), "");
		EXPECT_TRUE(Printed(c.printed)) << c.printed;
		EXPECT_EQ(reader->GetBindMaster(), nullptr);
	}
}

TEST_F(NetworkTest, ColoursPackEachChannelsLowByte) {
	Recorder *ent = Make();
	ent->SetColor(kaVec4(1.0f, 0.5f, 0.0f, 1.0f));
	// 0.5 x 255 is 127.5 and is cut to 127. The cast is needed because an alpha of 255 fills the
	// top byte and makes the int negative.
	EXPECT_EQ(uint32_t(Bits([&](kaBitMsgDelta &m) { ent->WriteColorToSnapshot(m); }, 32)),
		255u + 127u * (1u << 8) + 255u * (1u << 24));
	ent->SetColor(kaVec4(1.5f, 0.0f, 0.0f, 0.0f));
	// 1.5 x 255 is cut to 382, whose low byte is 382 - 256 = 126.
	EXPECT_EQ(Bits([&](kaBitMsgDelta &m) { ent->WriteColorToSnapshot(m); }, 32) & 0xff, 126);
}

TEST_F(NetworkTest, ServersSendEventsOnNewFramesOnlyAndClientsDropOldSounds) {
	Recorder *ent = Make();
	kaBitMsg parms;
	byte parmBuf[MAX_EVENT_PARAM_SIZE];
	parms.Init(parmBuf, sizeof(parmBuf));
	parms.WriteByte(3);

	gameLocal.isClient = true;
	ent->ServerSendEvent(EVENT_STOPSOUNDSHADER, &parms, false, -1);
	EXPECT_TRUE(network.sent.empty()) << "a client sends no server events";
	gameLocal.isClient = false;
	gameLocal.isServer = true;
	gameLocal.isNewFrame = false;
	ent->ServerSendEvent(EVENT_STOPSOUNDSHADER, &parms, false, -1);
	EXPECT_TRUE(network.sent.empty()) << "a re-run tic sends nothing twice";
	gameLocal.isNewFrame = true;
	gameLocal.time = 500;
	ent->ServerSendEvent(EVENT_STOPSOUNDSHADER, &parms, false, 2);
	ASSERT_EQ(network.sent.size(), 1u);
	EXPECT_EQ(network.sent[0].to, "excluding");
	EXPECT_EQ(network.sent[0].clientNum, 2);
	const int spawnId = gameLocal.GetSpawnId(ent);
	// The lengths are spelled out because the zero bytes would otherwise end the strings early.
	// The time 500 is 0x1f4, lowest byte first, and the last byte is the parameter 3.
	const std::string expected = std::string("\x18", 1) + std::string(reinterpret_cast<const char *>(&spawnId), 4) +
								 std::string("\x01", 1) + std::string("\xf4\x01\x00\x00", 4) +
								 std::string("\x01\x03", 2);
	EXPECT_EQ(network.sent[0].bytes, expected);

	// a client drops a start-sound event more than a second old
	gameLocal.isServer = false;
	gameLocal.isClient = true;
	gameLocal.realClientTime = 5000;
	cvarSystem->SetCVarBool("developer", true);
	kaBitMsg event;
	byte eventBuf[16];
	event.Init(eventBuf, sizeof(eventBuf));
	event.WriteInt(0);
	event.WriteByte(1);
	// 5000 - 3999 is 1001 ms, just over the limit. The sound is dropped, yet the answer is true
	// because the event was recognised.
	EXPECT_TRUE(ent->ClientReceiveEvent(EVENT_STARTSOUNDSHADER, 3999, event));
	EXPECT_TRUE(Printed("start sound shader too old (1001 ms)"));
	EXPECT_FALSE(ent->ClientReceiveEvent(EVENT_ADD_DAMAGE_EFFECT, 5000, event)) << "the base answers no others";
}

}  // namespace
