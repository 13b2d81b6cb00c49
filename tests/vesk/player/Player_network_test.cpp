// The player's network state in the sample game's box room: its snapshot
// and its private state read back to what was written, the health changes
// a client acts on (death, pain, a missed snapshot), the ammunition a
// client keeps or is shown, what a hostile snapshot or event may not reach,
// and the player's events.
#include <string>
#include <vector>

#include "kalib/BitMsg.h"
#include "vesk/net/GameNetwork.h"
#include "support/SnapshotBytes.h"
#include "vesk/game/SampleMapFixture.h"
#include "vesk/player/Player.h"
#include "vesk/pvs/Pvs.h"

namespace {

class PlayerNetwork : public SampleMap {
protected:
	void SetUp() override {
		SampleMap::SetUp();
		if (skipped) {
			return;
		}
		LoadBoxRoom();
		game->SpawnPlayer(0);
		player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
		ASSERT_NE(player, nullptr);
		Tics(2);
		gameLocal.isClient = true;
	}
	void TearDown() override {
		gameLocal.isClient = false;
		gameLocal.localClientNum = 0;
		SampleMap::TearDown();
	}

	std::string Snap() const {
		return tavro_test::DeltaBytes([&](kaBitMsgDelta &m) { player->WriteToSnapshot(m); });
	}
	// The player reads the snapshot as the one after sequence jump snapshots.
	void Apply(const std::string &bytes, int jump = 1) {
		player->snapshotSequence = player->lastSnapshotSequence + jump;
		tavro_test::ReadDeltaBytes(bytes, [&](const kaBitMsgDelta &m) { player->ReadFromSnapshot(m); });
	}
	std::string PrivateSnap() const {
		return tavro_test::DeltaBytes([&](kaBitMsgDelta &m) { player->WritePlayerStateToSnapshot(m); });
	}
	void ApplyPrivate(const std::string &bytes) {
		tavro_test::ReadDeltaBytes(bytes, [&](const kaBitMsgDelta &m) { player->ReadPlayerStateFromSnapshot(m); });
	}
	bool Event(int event, const std::string &params) {
		kaBitMsg msg;
		tavro_test::ReadingBytes(params, msg);
		return player->ClientReceiveEvent(event, gameLocal.time, msg);
	}

	kaPlayer *player = nullptr;
};

TEST_F(PlayerNetwork, ThePrivateStateTakes496BitsAndReadsBackAsWritten) {
	player->bobPhase = 200;
	player->lastStepUpTime = 123456;
	player->stepUpOffset = -3.25f;
	player->inventory.weaponBits = 0x40000003;
	player->inventory.armor = 150;
	for (int i = 0; i < AMMO_TYPE_COUNT; i++) {
		player->inventory.ammoCounts[i] = i * 68;
	}
	for (int i = 0; i < MAX_WEAPONS; i++) {
		player->inventory.clipCounts[i] = i * 4 - 64;
	}
	const std::string snap = PrivateSnap();
	EXPECT_EQ(snap.size(), 62u);
	player->bobPhase = player->lastStepUpTime = player->inventory.armor = 0;
	player->stepUpOffset = 0.0f;
	for (int &ammo : player->inventory.ammoCounts) {
		ammo = 5;
	}
	for (int &clip : player->inventory.clipCounts) {
		clip = 5;
	}
	player->inventory.lastAmmoUseTime = gameLocal.time;
	ApplyPrivate(snap);
	EXPECT_EQ(PrivateSnap(), snap);
	EXPECT_EQ(player->inventory.ammoCounts[15], 1020);
	EXPECT_EQ(player->inventory.clipCounts[0], -64);
	EXPECT_EQ(player->stepUpOffset, -3.25f);

	// a snapshot older than the client's own last shot leaves the ammunition
	player->inventory.ammoCounts[3] = 1;
	player->inventory.clipCounts[3] = 1;
	player->inventory.lastAmmoUseTime = gameLocal.time + 1;
	ApplyPrivate(snap);
	EXPECT_EQ(player->inventory.ammoCounts[3], 1);
	EXPECT_EQ(player->inventory.clipCounts[3], 3 * 4 - 64) << "clips are always the server's";

	// a count outside the field is reported and only its low bits travel
	player->inventory.ammoCounts[0] = 1025;
	logged.clear();
	player->inventory.lastAmmoUseTime = 0;
	ApplyPrivate(PrivateSnap());
	EXPECT_NE(logged.find("kaBitMsg::WriteBits: value overflow 1025 10"), std::string::npos) << logged;
	EXPECT_EQ(player->inventory.ammoCounts[0], 1);
}

TEST_F(PlayerNetwork, TheSnapshotReadsBackAndAnotherPlayerNeverRunsOutOfAmmunition) {
	player->SetDeltaViewAngles(kaAngles(1.5f, -90.25f, 0.0f));
	player->hitToggle = true;
	player->chatting = true;
	player->spectator = 3;
	const std::string snap = Snap();
	player->SetDeltaViewAngles(ang_zero);
	player->hitToggle = player->chatting = false;
	player->spectator = 0;
	player->inventory.ammoCounts[2] = 7;
	Apply(snap);
	EXPECT_EQ(Snap(), snap);
	EXPECT_EQ(player->inventory.ammoCounts[2], 7) << "the own player's is its own";
	EXPECT_EQ(player->GetDeltaViewAngles()[1], -90.25f);

	gameLocal.localClientNum = 1;
	Apply(snap);
	for (int ammo : player->inventory.ammoCounts) {
		EXPECT_EQ(ammo, 999);
	}
}

TEST_F(PlayerNetwork, HealthFromTheServerHurtsOrKillsTheClientsPlayer) {
	ASSERT_GT(player->health, 10);
	const int full = player->health;
	// a hurt by a definition this client does not have: no pain, the health stands
	player->health = full - 10;
	player->lastDamageDefIndex = declManager->GetNumDecls(DECL_ENTITYDEF) + 5;
	const std::string hurt = Snap();
	player->health = full;
	logged.clear();
	Apply(hurt);
	EXPECT_EQ(player->health, full - 10);
	EXPECT_NE(logged.find("NET: no damage def for damage feedback '" +
						  std::to_string(player->lastDamageDefIndex) + "'"),
		std::string::npos)
		<< logged;
	// after a missed snapshot only the time of the damage is taken
	player->health = full;
	player->lastDamageTime = 0;
	logged.clear();
	Apply(hurt, 2);
	EXPECT_EQ(player->lastDamageTime, gameLocal.time);
	EXPECT_EQ(logged.find("no damage def"), std::string::npos);

	player->health = 0;
	const std::string dead = Snap();
	player->health = full;
	Apply(dead);
	EXPECT_TRUE(player->AI_DEAD);
	EXPECT_EQ(player->playerPhysics.GetMovementType(), PMT_DEAD);
}

TEST_F(PlayerNetwork, NumbersNoSlotHoldsAreNotTaken) {
	const int ideal = player->idealWeapon;
	const int spectator = player->spectator;
	std::string snap = Snap();
	// the same snapshot with the ideal weapon 40 and the followed client 50
	player->idealWeapon = 40;
	player->spectator = 50;
	const std::string hostile = Snap();
	player->idealWeapon = ideal;
	player->spectator = spectator;
	Apply(hostile);
	EXPECT_EQ(player->idealWeapon, ideal);
	EXPECT_EQ(player->spectator, spectator);

	for (int powerup : {-1, 8, 32767}) {
		const std::string on = tavro_test::DeltaBytes([&](kaBitMsgDelta &m) {
			m.WriteShort(powerup);
			m.WriteBits(1, 1);
		});
		EXPECT_TRUE(Event(kaPlayer::EVENT_POWERUP, on)) << powerup;
		const std::string off = tavro_test::DeltaBytes([&](kaBitMsgDelta &m) {
			m.WriteShort(powerup);
			m.WriteBits(0, 1);
		});
		EXPECT_TRUE(Event(kaPlayer::EVENT_POWERUP, off));
	}
	EXPECT_EQ(player->inventory.powerupBits, 0);
	const std::string berserk = tavro_test::DeltaBytes([&](kaBitMsgDelta &m) {
		m.WriteShort(BERSERK);
		m.WriteBits(1, 1);
	});
	EXPECT_TRUE(Event(kaPlayer::EVENT_POWERUP, berserk));
	EXPECT_TRUE(player->PowerUpActive(BERSERK));

	const int notices = player->inventory.pickupNotices.Num();
	const std::string name = tavro_test::DeltaBytes([&](kaBitMsgDelta &m) { m.WriteString("#str_net_pickup"); });
	EXPECT_TRUE(Event(kaPlayer::EVENT_PICKUPNAME, name));
	EXPECT_EQ(player->inventory.pickupNotices.Num(), notices + 1);
}

// The client's prediction of its own player asks whether its view sees the
// portal sky (the box room has none); another player's prediction leaves
// that to the local one.
TEST_F(PlayerNetwork, ThePredictionOfTheOwnPlayerAsksAfterThePortalSky) {
	ASSERT_GT(gameLocal.pvs.NumAreas(), 0);
	gameLocal.usercmds[0] = usercmd_t{};
	gameLocal.portalSkyActive = true;
	gameLocal.localClientNum = 1;
	player->ClientPredictionThink();
	EXPECT_TRUE(gameLocal.portalSkyActive);
	gameLocal.localClientNum = 0;
	player->ClientPredictionThink();
	EXPECT_FALSE(gameLocal.portalSkyActive);
}

// On a client another player's model follows the snapshot's origin but
// keeps the client smoothing's share of the way back to where it was drawn,
// once a prediction frame, and its eye goes with it; a jump of 100 units or
// more is taken at once; the client's own model stands where its physics is.
TEST_F(PlayerNetwork, AnotherPlayersModelIsEasedTowardsTheSnapshotsOrigin) {
	gameLocal.localClientNum = 1;
	gameLocal.clientSmoothing = 0.25f;
	ASSERT_EQ(player->ModelOffset(), vec3_origin);
	player->smoothedAngles = ang_zero;
	const kaVec3 at = player->GetPhysics()->GetOrigin();
	struct Case {
		float behind;  // the smoothed origin's x before the frame, from the physics'
		float drawnAt;
	} cases[] = {{-8.0f, -2.0f}, {-99.0f, -24.75f}, {-100.0f, 0.0f}, {40.0f, 10.0f}};
	for (const Case &c : cases) {
		player->smoothedOrigin = at + kaVec3(c.behind, 0, 0);
		player->smoothedOriginValid = false;
		kaVec3 origin;
		kaMat3 axis;
		EXPECT_TRUE(player->GetPhysicsToVisualTransform(origin, axis));
		EXPECT_NEAR(origin.x, c.drawnAt, 1e-3f) << c.behind;
		EXPECT_NEAR(player->GetEyePosition().x, at.x + c.drawnAt, 1e-3f);
		// the next call in the same frame changes nothing
		player->GetPhysicsToVisualTransform(origin, axis);
		EXPECT_NEAR(origin.x, c.drawnAt, 1e-3f);
	}

	gameLocal.localClientNum = 0;
	kaVec3 origin;
	kaMat3 axis;
	player->GetPhysicsToVisualTransform(origin, axis);
	EXPECT_EQ(origin, vec3_origin) << "the own model is not smoothed";
	EXPECT_EQ(player->GetEyePosition(), at + kaVec3(0, 0, player->EyeHeight()));
	gameLocal.clientSmoothing = 0.1f;
}

}  // namespace

namespace {

// The events a server hands to every client.
class BroadcastNetwork : public kaGameNetworkNull {
public:
	// the powerup events only: after the message kind and the spawn id
	void ServerSendReliableMessage(int, const kaBitMsg &msg) override {
		if (msg.GetSize() > 5 && msg.GetData()[5] == kaPlayer::EVENT_POWERUP) {
			sent.emplace_back(reinterpret_cast<const char *>(msg.GetData()), size_t(msg.GetSize()));
		}
	}
	std::vector<std::string> sent;
};

// A multiplayer server tells every client of a powerup given or cleared:
// the event's parameters end in the powerup's 16 bits and the given bit,
// which a client's player reads to give or clear it itself.
TEST_F(PlayerNetwork, AServerSendsEveryPowerupGivenOrClearedToTheClients) {
	BroadcastNetwork network;
	kaGameNetwork *old = gameNetwork;
	gameNetwork = &network;
	gameLocal.isClient = false;
	gameLocal.isServer = gameLocal.isMultiplayer = true;
	ASSERT_TRUE(player->GivePowerUp(INVISIBILITY, 5000));
	player->ClearPowerup(INVISIBILITY);
	gameLocal.isServer = gameLocal.isMultiplayer = false;
	gameNetwork = old;
	ASSERT_EQ(network.sent.size(), 2u);
	for (int i = 0; i < 2; i++) {
		const std::string &bytes = network.sent[size_t(i)];
		ASSERT_GE(bytes.size(), 4u);
		// the parameters' size, then the powerup and the bit
		EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string({3, char(INVISIBILITY), 0, char(i == 0)})) << i;
	}
	gameLocal.isClient = true;
	EXPECT_TRUE(Event(kaPlayer::EVENT_POWERUP, network.sent[0].substr(network.sent[0].size() - 3)));
	EXPECT_TRUE(player->PowerUpActive(INVISIBILITY));
}

}  // namespace
