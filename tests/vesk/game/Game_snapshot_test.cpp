// Game snapshots in the sample game's box room: the server writes them for
// the player's client from the room's visibility, deltas them against what
// the client acknowledged, and the same game, its network state reset,
// reads the captured bytes back as that client: entities keep, take back,
// or respawn what the server wrote. Also the snapshot reader's refusals and
// the lag meter's columns.
#include <string>
#include <vector>

#include "SampleMapFixture.h"
#include "kalib/BitMsg.h"
#include "support/SnapshotBytes.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/player/Player.h"

// An entity whose one field travels in snapshots.
class SyncedValue : public kaEntity {
public:
	KA_GAME_CLASS(SyncedValue);
	SyncedValue() { fl.networkSync = true; }
	void WriteToSnapshot(kaBitMsgDelta &msg) const override { msg.WriteBits(value, 16); }
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override {
		value = msg.ReadBits(16);
		reads++;
	}
	int value = 0;
	int reads = 0;
};

KA_GAME_CLASS_DEFINE(SyncedValue, kaEntity)
KA_GAME_CLASS_END

// An entity whose state is 64 bytes that change with every snapshot.
class WideSynced : public kaEntity {
public:
	KA_GAME_CLASS(WideSynced);
	WideSynced() { fl.networkSync = true; }
	void WriteToSnapshot(kaBitMsgDelta &msg) const override {
		for (int i = 0; i < 16; i++) {
			msg.WriteBits(value + i, 32);
		}
	}
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override {
		for (int i = 0; i < 16; i++) {
			msg.ReadBits(32);
		}
	}
	int value = 0;
};

KA_GAME_CLASS_DEFINE(WideSynced, kaEntity)
KA_GAME_CLASS_END

namespace {

class GameSnapshot : public SampleMap {
protected:
	void SetUp() override {
		SampleMap::SetUp();
		if (skipped) {
			return;
		}
		old = gameNetwork;
		gameNetwork = &network;
		LoadBoxRoom();
		game->SpawnPlayer(0);
		player = static_cast<kaPlayer *>(gameLocal.entities[0]);
		kaDict args;
		args.Set("origin", "32 0 16");
		synced = static_cast<SyncedValue *>(gameLocal.SpawnEntityType(SyncedValue::Type, &args));
		synced->value = 5;
		syncedNum = synced->entityNumber;
		gameLocal.isServer = true;
		gameLocal.isMultiplayer = true;
	}
	void TearDown() override {
		if (!skipped) {
			gameNetwork = old;
			gameLocal.isServer = gameLocal.isClient = gameLocal.isMultiplayer = false;
		}
		SampleMap::TearDown();
	}

	// The snapshot the server writes for client 0 now.
	std::string Write(int sequence, unsigned char *inPVS = nullptr) {
		unsigned char ignored[4];
		return tavro_test::MessageBytes(
			[&](kaBitMsg &msg) { gameLocal.ServerWriteSnapshot(0, sequence, msg, inPVS ? inPVS : ignored, 32); });
	}
	// The client reads the bytes; the game error it raised, or "".
	std::string Read(int sequence, const std::string &bytes, int serverTime = -1) {
		return ReadFailure(sequence, bytes, serverTime).text;
	}
	// The same, the error's kind, cause and text.
	tavro_test::caught_t ReadFailure(int sequence, const std::string &bytes, int serverTime = -1) {
		kaBitMsg msg;
		tavro_test::ReadingBytes(bytes, msg);
		const int time = serverTime < 0 ? gameLocal.time : serverTime;
		return GameFailure([&] { gameLocal.ClientReadSnapshot(0, sequence, gameLocal.framenum, time, 0, 0, msg); });
	}
	// The game becomes the client: the server's per-client state is gone.
	void BecomeClient() {
		gameLocal.ShutdownAsyncNetwork();
		gameLocal.InitAsyncNetwork();
		gameLocal.InitClientDeclRemap(0);
		cvarSystem->SetCVarBool("net_clientLagOMeter", false);
	}
	static int FirstEntityNumber(const std::string &bytes) {
		kaBitMsg msg;
		tavro_test::ReadingBytes(bytes, msg);
		return msg.ReadBits(GENTITYNUM_BITS);
	}

	kaGameNetworkNull network;
	kaGameNetwork *old = nullptr;
	kaPlayer *player = nullptr;
	SyncedValue *synced = nullptr;
	int syncedNum = 0;
};

TEST_F(GameSnapshot, AClientGetsWhatChangedSinceItsAcknowledgedBaseAndKeepsTheRest) {
	unsigned char inPVS[4] = {};
	const std::string first = Write(1, inPVS);
	EXPECT_EQ(inPVS[0] & 1, 1) << "the client's own player is visible to it";
	EXPECT_EQ(FirstEntityNumber(first), 0) << "the player comes first";
	const std::string unacknowledged = Write(2);
	EXPECT_EQ(unacknowledged, first) << "without a base every state goes out in full";
	EXPECT_TRUE(gameLocal.ServerApplySnapshot(0, 1));
	EXPECT_EQ(gameLocal.snapshotAllocator.GetAllocCount(), 1) << "2 pending";
	synced->value = 6;
	const std::string second = Write(3);
	EXPECT_EQ(FirstEntityNumber(second), syncedNum) << "the player did not change";
	EXPECT_TRUE(gameLocal.ServerApplySnapshot(0, 3));
	EXPECT_FALSE(gameLocal.ServerApplySnapshot(0, 2)) << "one older than the base is gone";
	const std::string third = Write(4);
	EXPECT_EQ(FirstEntityNumber(third), ENTITYNUM_NONE) << "nothing changed";
	EXPECT_LT(third.size(), second.size());
	EXPECT_FALSE(gameLocal.ServerApplySnapshot(0, 9));
	EXPECT_EQ(gameLocal.snapshotAllocator.GetAllocCount(), 0) << "every older pending one freed";

	BecomeClient();
	const int armor = player->inventory.armor;
	player->inventory.armor = armor + 7;
	synced->value = 99;
	ASSERT_EQ(Read(1, first), "");
	EXPECT_EQ(synced->value, 5);
	EXPECT_EQ(player->inventory.armor, armor) << "the private state is the server's";
	EXPECT_TRUE(gameLocal.ClientApplySnapshot(0, 1));
	ASSERT_EQ(Read(3, second), "");
	EXPECT_EQ(synced->value, 6);
	EXPECT_EQ(synced->snapshotSequence, 3);
	EXPECT_GT(synced->snapshotBits, 0);
	EXPECT_TRUE(gameLocal.ClientApplySnapshot(0, 3));

	// left out of the message but in sight: its fields come from the base
	synced->value = 42;
	const int reads = synced->reads;
	ASSERT_EQ(Read(4, third), "");
	EXPECT_EQ(synced->value, 6);
	EXPECT_EQ(synced->reads, reads + 1);
	EXPECT_EQ(synced->snapshotBits, 0);
	EXPECT_EQ(synced->snapshotSequence, 4);
	int inList = 0;
	for (kaEntity *ent = gameLocal.snapshotEntities.Next(); ent; ent = ent->snapshotNode.Next()) {
		inList += ent == synced || ent == player;
	}
	EXPECT_EQ(inList, 2) << "prediction runs over both";
}

TEST_F(GameSnapshot, ASlotWithAnotherSpawnCountIsRespawnedAndAClientSlotWarns) {
	const std::string first = Write(1);
	BecomeClient();
	// the client still has an older entity of the slot
	const int serverCount = gameLocal.spawnIds[syncedNum];
	gameLocal.spawnIds[syncedNum] = serverCount - 1;
	gameLocal.spawnIds[0]--;
	logged.clear();
	ASSERT_EQ(Read(1, first), "");
	kaEntity *respawned = gameLocal.entities[syncedNum];
	ASSERT_NE(respawned, nullptr);
	ASSERT_TRUE(respawned->IsType(SyncedValue::Type));
	EXPECT_STREQ(respawned->GetName(), ("entity" + std::to_string(syncedNum)).c_str());
	EXPECT_EQ(gameLocal.spawnIds[syncedNum], serverCount);
	EXPECT_EQ(static_cast<SyncedValue *>(respawned)->value, 5);
	EXPECT_NE(logged.find("ClientReadSnapshot: recycling client entity 0"), std::string::npos) << logged;
	ASSERT_TRUE(gameLocal.IsPlayer(gameLocal.entities[0]));
	EXPECT_STREQ(gameLocal.entities[0]->GetName(), "entity0");
}

TEST_F(GameSnapshot, PredictionRunsThePlayerAheadAndTheNextSnapshotPutsItBack) {
	const std::string snap = Write(1);
	const kaVec3 serverOrigin = player->GetPhysics()->GetOrigin();
	const int serverTime = gameLocal.time;
	BecomeClient();
	ASSERT_EQ(Read(1, snap, serverTime), "");
	usercmd_t cmds[MAX_CLIENTS] = {};
	cmds[0].forwardmove = 127;
	for (int i = 0; i < 20; i++) {
		gameLocal.ClientPrediction(0, cmds, false);
		EXPECT_TRUE(gameLocal.isNewFrame) << i;
	}
	EXPECT_EQ(gameLocal.time, serverTime + 20 * gameLocal.msec);
	EXPECT_EQ(gameLocal.slow.time, gameLocal.time);
	EXPECT_EQ(gameLocal.fast.time, gameLocal.time);
	EXPECT_GT((player->GetPhysics()->GetOrigin() - serverOrigin).Length(), 8.0f) << "it ran ahead";

	// the server's next snapshot still has it where it was: the client takes
	// that, and predicts the tics it showed again without their sounds
	ASSERT_EQ(Read(2, snap, serverTime), "");
	EXPECT_TRUE(player->GetPhysics()->GetOrigin().Compare(serverOrigin, 0.01f));
	gameLocal.ClientPrediction(0, cmds, false);
	EXPECT_FALSE(gameLocal.isNewFrame);
}

TEST_F(GameSnapshot, ASpectatorGetsThePrivateStateOfThePlayerItFollows) {
	// the sample game has the single player's class only
	gameLocal.isMultiplayer = false;
	ASSERT_EQ(GameError([] { game->SpawnPlayer(3); }), "");
	gameLocal.isMultiplayer = true;
	kaPlayer *followed = static_cast<kaPlayer *>(gameLocal.entities[3]);
	ASSERT_TRUE(followed && gameLocal.IsPlayer(followed));
	player->spectating = true;
	player->spectator = 3;
	player->inventory.armor = 5;
	followed->inventory.armor = 77;
	std::string snap;
	ASSERT_EQ(GameError([&] { snap = Write(1); }), "");

	BecomeClient();
	followed->inventory.armor = 0;
	ASSERT_EQ(Read(1, snap), "");
	EXPECT_EQ(followed->inventory.armor, 77);
	EXPECT_EQ(player->inventory.armor, 5) << "its own is not in the snapshot";
}

TEST_F(GameSnapshot, SnapshotsNamingWhatNoServerSendsStopTheClient) {
	const int typeBits = kaClass::GetTypeNumBits();
	const int numDefs = declManager->GetNumDecls(DECL_ENTITYDEF);
	// the largest number the signed field holds, never one of the definitions
	const int beyondDefs = (1 << (-gameLocal.entityDefBits - 1)) - 1;
	struct Case {
		int entity;
		int type;
		int def;
		errorCause_t cause;
		std::string error;  // the fixed text, or "" where only the cause is fixed
	};
	std::vector<Case> cases = {
		{ENTITYNUM_WORLD, SyncedValue::Type.typeNumber, -1, CAUSE_BAD_FORMAT, ""},
		{40, SyncedValue::Type.typeNumber, beyondDefs, CAUSE_REFUSED,
			"server has " + std::to_string(beyondDefs) + " entityDefs instead of " + std::to_string(numDefs)},
	};
	const int unknownType = kaClass::GetNumTypes();
	if (unknownType < (1 << typeBits)) {
		cases.push_back({40, unknownType, -1, CAUSE_BAD_FORMAT,
			"Unknown type number " + std::to_string(unknownType) + " for entity 40 with class number -1"});
	}
	BecomeClient();
	EXPECT_EQ(ReadFailure(1, std::string("\x20", 1)), tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT));
	for (const Case &c : cases) {
		const std::string snap = tavro_test::MessageBytes([&](kaBitMsg &msg) {
			msg.WriteBits(c.entity, GENTITYNUM_BITS);
			msg.WriteBits(1, 32 - GENTITYNUM_BITS);
			msg.WriteBits(c.type, typeBits);
			msg.WriteBits(c.def, gameLocal.entityDefBits);
			msg.WriteBits(0, 16);
			msg.WriteBits(ENTITYNUM_NONE, GENTITYNUM_BITS);
		});
		const tavro_test::caught_t caught = ReadFailure(1, snap);
		EXPECT_EQ(caught, tavro_test::Failure(ERR_GAME, c.cause)) << c.entity;
		if (!c.error.empty()) {
			EXPECT_EQ(caught.text, c.error);
		}
	}
}

// A thousand entities of 64 bytes do not fit one message: a snapshot takes
// what fits with room left for the rest of the message, and the entities it
// left out go in the following ones.
TEST_F(GameSnapshot, EntitiesThatDoNotFitTheMessageGoInTheNextSnapshots) {
	std::vector<WideSynced *> wide;
	for (int i = 0; i < 1000; i++) {
		kaDict args;
		args.Set("origin", "32 0 16");
		wide.push_back(static_cast<WideSynced *>(gameLocal.SpawnEntityType(WideSynced::Type, &args)));
		ASSERT_NE(wide.back(), nullptr);
		wide.back()->value = i;
	}
	const auto sent = [&] {
		int n = 0;
		for (WideSynced *ent : wide) {
			n += gameLocal.clientEntityStates[0][ent->entityNumber] != nullptr;
		}
		return n;
	};
	int sequence = 0;
	for (int before = 0; before < 1000 && sequence < 20; before = sent()) {
		sequence++;
		const std::string bytes = Write(sequence);
		EXPECT_LE(int(bytes.size()), tavro_test::SNAPSHOT_BYTES_SIZE - 2048) << "room for the server's part";
		ASSERT_TRUE(gameLocal.ServerApplySnapshot(0, sequence));
		EXPECT_GT(sent() - before, 100) << "what fits goes out";
	}
	EXPECT_EQ(sent(), 1000);
	EXPECT_GT(sequence, 1);
	// once acknowledged, nothing is left to send
	const std::string settled = Write(++sequence);
	EXPECT_LT(settled.size(), 4000u);
}

TEST_F(GameSnapshot, TheLagMeterDrawsOneColumnPerSnapshot) {
	struct Case {
		int ahead, dupes;
		int first, last;
		byte r, g;
	} cases[] = {
		{24, 0, 6, 9, 0, 255},
		{-40, 0, 10, 13, 255, 255},
		{200, 0, 0, 9, 0, 255},
		{-1000, 0, 10, 29, 255, 255},
		{0, 2, 40, 43, 255, 255},
		{0, 9, 32, 43, 255, 0},
	};
	for (const Case &c : cases) {
		memset(gameLocal.lagometer, 0, sizeof(gameLocal.lagometer));
		gameLocal.lagometer[5][0][3] = 9;
		gameLocal.UpdateLagometer(c.ahead, c.dupes);
		for (int y = 0; y < kaGameLocal::LAGO_HEIGHT; y++) {
			const byte *p = gameLocal.lagometer[y][kaGameLocal::LAGO_WIDTH - 1];
			const bool lit = y >= c.first && y <= c.last;
			EXPECT_EQ(p[3], lit ? 255 : 0) << c.ahead << " " << c.dupes << " row " << y;
			if (lit) {
				EXPECT_EQ(p[0], c.r);
				EXPECT_EQ(p[1], c.g);
			}
		}
		EXPECT_EQ(gameLocal.lagometer[5][0][3], 0) << "the oldest column scrolls out";
	}
}

}  // namespace
