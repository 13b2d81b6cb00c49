// The weapon's and the projectile's network state in the sample game's box
// room: their snapshots read back to the state written, how a remote
// weapon's script follows the firing and light bits and the reload and skin
// events, the projectile's client state machine (create, launch, fizzle,
// explode and back), and the impact event a server sends.
#include <string>
#include <vector>

#include "framework/decl/DeclSkin.h"
#include "kalib/BitMsg.h"
#include "support/BoxRoomPlayer.h"
#include "support/SnapshotBytes.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/weapons/Weapon.h"

namespace {

const char *const NET_DEFS = R"(
entityDef projectile_net {
	"spawnclass" "kaProjectile" "mins" "-1 -1 -1" "maxs" "1 1 1" "velocity" "100 0 0" "mass" "1"
	"mtr_detonate" "textures/test/wall" "decal_size" "4"
}
)";

// Keeps the messages the game hands to the network.
class RecordingNetwork : public kaGameNetworkNull {
public:
	void ServerSendReliableMessage(int clientNum, const kaBitMsg &msg) override { Keep(clientNum, msg); }
	void ServerSendReliableMessageExcluding(int clientNum, const kaBitMsg &msg) override { Keep(clientNum, msg); }
	void Keep(int, const kaBitMsg &msg) {
		sent.emplace_back(reinterpret_cast<const char *>(msg.GetData()), msg.GetSize());
	}
	std::vector<std::string> sent;
};

class NetworkState : public BoxRoomPlayer {
protected:
	void AddFiles() override { Add("def/projectile_net.def", NET_DEFS); }
	void TearDown() override {
		if (old) {
			gameNetwork = old;
		}
		gameLocal.isServer = gameLocal.isClient = false;
		gameLocal.localClientNum = 0;
		BoxRoomPlayer::TearDown();
	}
	void UseRecorder() {
		old = gameNetwork;
		gameNetwork = &network;
	}

	// The entity's snapshot without a base, and its reading.
	template <class E>
	static std::string Snap(const E *ent) {
		return tavro_test::DeltaBytes([&](kaBitMsgDelta &m) { ent->WriteToSnapshot(m); });
	}
	template <class E>
	static void Apply(E *ent, const std::string &bytes) {
		tavro_test::ReadDeltaBytes(bytes, [&](const kaBitMsgDelta &m) { ent->ReadFromSnapshot(m); });
	}
	// A projectile snapshot with the state and, without full physics, the
	// origin and velocity.
	static std::string ProjectileSnap(int owner, int state, const kaVec3 &origin, const kaVec3 &velocity) {
		return tavro_test::DeltaBytes([&](kaBitMsgDelta &delta) {
			delta.WriteBits(owner, 32);
			delta.WriteBits(state, 3);
			delta.WriteBits(0, 1);
			delta.WriteBits(0, 1);
			for (int i = 0; i < 3; i++) {
				delta.WriteFloat(origin[i]);
			}
			for (int i = 0; i < 3; i++) {
				delta.WriteDeltaFloat(0.0f, velocity[i], 5, 10);
			}
		});
	}
	static std::string WeaponSnap(int clip, int worldModel, bool light, bool firing) {
		return tavro_test::MessageBytes([&](kaBitMsg &msg) {
			msg.WriteBits(clip, -7);
			msg.WriteBits(worldModel, 32);
			msg.WriteBits(light, 1);
			msg.WriteBits(firing, 1);
		});
	}
	static bool Event(kaEntity *ent, int event, int time, const std::string &params) {
		kaBitMsg msg;
		tavro_test::ReadingBytes(params, msg);
		return ent->ClientReceiveEvent(event, time, msg);
	}

	RecordingNetwork network;
	kaGameNetwork *old = nullptr;
};

TEST_F(NetworkState, AWeaponSnapshotReadsBackToTheBitsWritten) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	ASSERT_NE(weapon->GetWorldModel(), nullptr);
	const int worldModel = gameLocal.GetSpawnId(weapon->GetWorldModel());
	// the clip field is signed: -1 (unlimited) and the ends of its range
	for (int clip : {63, -64, -1, 0, 17}) {
		const std::string snap = WeaponSnap(clip, worldModel, false, false);
		Apply(weapon, snap);
		EXPECT_EQ(weapon->AmmoInClip(), clip);
		EXPECT_EQ(Snap(weapon), snap) << clip;
	}
	// a world model that is not on this client is not taken
	Apply(weapon, WeaponSnap(3, worldModel + (1 << GENTITYNUM_BITS), false, false));
	EXPECT_EQ(gameLocal.GetSpawnId(weapon->GetWorldModel()), worldModel);
}

TEST_F(NetworkState, ARemoteWeaponsScriptFollowsTheFiringAndLightBits) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	ASSERT_TRUE(weapon->WEAPON_NETFIRING.IsLinked());
	const int worldModel = gameLocal.GetSpawnId(weapon->GetWorldModel());
	auto bits = [&](bool light, bool firing) { return WeaponSnap(weapon->AmmoInClip(), worldModel, light, firing); };
	// the local client's own weapon follows its own input
	gameLocal.localClientNum = 0;
	const std::string before = weapon->PendingState();
	Apply(weapon, bits(false, true));
	EXPECT_EQ(weapon->PendingState(), before);
	EXPECT_FALSE(weapon->WEAPON_NETFIRING);

	gameLocal.localClientNum = 1;
	Apply(weapon, bits(false, true));
	EXPECT_STREQ(weapon->PendingState(), "Fire");
	EXPECT_TRUE(weapon->WEAPON_NETFIRING);
	Apply(weapon, bits(false, false));
	EXPECT_STREQ(weapon->PendingState(), "Idle");
	EXPECT_FALSE(weapon->WEAPON_NETFIRING);

	// a light bit other than the weapon's asks for a reload
	weapon->WEAPON_RELOAD = false;
	Apply(weapon, bits(false, false));
	EXPECT_FALSE(weapon->WEAPON_RELOAD);
	Apply(weapon, bits(true, false));
	EXPECT_TRUE(weapon->WEAPON_RELOAD);
}

TEST_F(NetworkState, ReloadEventsArriveInTimeAndASkinEventDressesBothModels) {
	kaWeapon *weapon = Held();
	ASSERT_NE(weapon, nullptr);
	gameLocal.isClient = true;
	weapon->WEAPON_NETRELOAD = false;
	EXPECT_TRUE(Event(weapon, kaWeapon::WEAPON_NET_EVENT_RELOAD, gameLocal.time - 1000, ""));
	EXPECT_FALSE(weapon->WEAPON_NETRELOAD) << "a second late";
	weapon->WEAPON_NETENDRELOAD = true;
	EXPECT_TRUE(Event(weapon, kaWeapon::WEAPON_NET_EVENT_RELOAD, gameLocal.time - 999, ""));
	EXPECT_TRUE(weapon->WEAPON_NETRELOAD);
	EXPECT_FALSE(weapon->WEAPON_NETENDRELOAD);
	EXPECT_TRUE(Event(weapon, kaWeapon::WEAPON_NET_EVENT_END_RELOAD, 0, ""));
	EXPECT_TRUE(weapon->WEAPON_NETENDRELOAD);

	const kaDeclSkin *skin = declManager->FindSkin("skins/net_test", true);
	ASSERT_NE(skin, nullptr);
	const auto skinEvent = [&](int index) {
		return std::string(reinterpret_cast<const char *>(&index), 4);
	};
	EXPECT_TRUE(Event(weapon, kaWeapon::WEAPON_NET_EVENT_CHANGE_SKIN, 0, skinEvent(skin->Index())));
	EXPECT_EQ(weapon->GetRenderEntity()->skin, skin);
	EXPECT_EQ(weapon->GetWorldModel()->GetRenderEntity()->skin, skin);
	for (int none : {-1, 1 << 20}) {
		EXPECT_TRUE(Event(weapon, kaWeapon::WEAPON_NET_EVENT_CHANGE_SKIN, 0, skinEvent(none)));
		EXPECT_EQ(weapon->GetRenderEntity()->skin, nullptr) << none;
		EXPECT_EQ(weapon->GetWorldModel()->GetRenderEntity()->skin, nullptr);
	}
}

TEST_F(NetworkState, AClientProjectileStepsThroughTheStatesTheServerShows) {
	ASSERT_NE(Held(), nullptr);
	gameLocal.isClient = true;
	const int ownerId = gameLocal.GetSpawnId(player);
	const kaVec3 origin(40.0f, 8.0f, 30.0f);
	const kaVec3 velocity(0.0f, 30.0f, 40.0f);
	struct Case {
		std::vector<int> states;
		int last;
	} cases[] = {
		{{1, 2, 4}, kaProjectile::EXPLODED},
		{{2, 3, 2}, kaProjectile::LAUNCHED},
		{{1, 4}, kaProjectile::EXPLODED},
		{{2, 0}, kaProjectile::SPAWNED},
		{{2, 5, 7, 6}, kaProjectile::LAUNCHED},
	};
	for (const Case &c : cases) {
		kaProjectile *shot = Spawned<kaProjectile>("projectile_net");
		ASSERT_NE(shot, nullptr);
		for (int state : c.states) {
			Apply(shot, ProjectileSnap(ownerId, state, origin, velocity));
			if (state <= kaProjectile::EXPLODED) {
				EXPECT_EQ(shot->GetProjectileState(), state);
			}
		}
		EXPECT_EQ(shot->GetProjectileState(), c.last);
		EXPECT_EQ(shot->GetOwner(), player);
		delete shot;
	}

	// one a server names without its definition has no box and no mass: it
	// is created, and its launch is the game error that ends the client's map
	kaProjectile *bare = static_cast<kaProjectile *>(gameLocal.SpawnEntityType(kaProjectile::Type));
	ASSERT_NE(bare, nullptr);
	Apply(bare, ProjectileSnap(ownerId, kaProjectile::CREATED, origin, velocity));
	EXPECT_EQ(bare->GetProjectileState(), kaProjectile::CREATED);
	const std::string error =
		GameError([&] { Apply(bare, ProjectileSnap(ownerId, kaProjectile::LAUNCHED, origin, velocity)); });
	EXPECT_NE(error.find("Invalid mass on"), std::string::npos) << error;
	delete bare;

	// the axis follows the velocity; an owner that is gone leaves the owner
	kaProjectile *shot = Spawned<kaProjectile>("projectile_net");
	Apply(shot, ProjectileSnap(ownerId, kaProjectile::SPAWNED, origin, velocity));
	EXPECT_TRUE(shot->RigidBody().GetOrigin().Compare(origin));
	const kaVec3 dir = shot->RigidBody().GetAxis()[2];
	EXPECT_NEAR(dir.x, 0.0f, 0.01f);
	EXPECT_NEAR(dir.y, 0.6f, 0.01f);
	EXPECT_NEAR(dir.z, 0.8f, 0.01f);
	Apply(shot, ProjectileSnap(ownerId + (1 << GENTITYNUM_BITS), kaProjectile::SPAWNED, origin, velocity));
	EXPECT_EQ(shot->GetOwner(), player);
	// a full round trip of what the projectile writes
	const std::string snap = Snap(shot);
	Apply(shot, snap);
	EXPECT_EQ(Snap(shot), snap);
	delete shot;
}

TEST_F(NetworkState, TheServersImpactEventMarksTheWallOnTheClient) {
	ASSERT_NE(Held(), nullptr);
	UseRecorder();
	kaProjectile *shot = Spawned<kaProjectile>("projectile_net");
	ASSERT_NE(shot, nullptr);
	gameLocal.isServer = true;
	trace_t collision = {};
	collision.contact.point.Set(120.0f, 0.0f, 40.0f);
	collision.contact.normal.Set(-1.0f, 0.0f, 0.0f);
	collision.contact.entityNum = ENTITYNUM_WORLD;
	shot->AddDefaultDamageEffect(collision, kaVec3(100.0f, 0.0f, 0.0f));
	ASSERT_EQ(network.sent.size(), 1u);
	const std::string &sent = network.sent[0];
	// id, spawn id, event, time, size, then the parameters
	ASSERT_GT(sent.size(), 11u);
	EXPECT_EQ(uint8_t(sent[5]), EVENT_ADD_DAMAGE_EFFECT);
	EXPECT_EQ(uint8_t(sent[10]), sent.size() - 11);

	// the server marked the wall itself; the client's mark comes from the event
	Tics(1);
	ASSERT_GT(Decals(), 0);
	for (int i = 0; i < world->entityDefs.Num(); i++) {
		if (world->entityDefs[i]) {
			world->RemoveDecals(i);
		}
	}
	ASSERT_EQ(Decals(), 0);
	gameLocal.isServer = false;
	gameLocal.isClient = true;
	EXPECT_TRUE(Event(shot, EVENT_ADD_DAMAGE_EFFECT, gameLocal.time, sent.substr(11)));
	Tics(1);
	EXPECT_GT(Decals(), 0);
	EXPECT_FALSE(Event(shot, 9, gameLocal.time, "")) << "no event of the projectile";
	delete shot;
}

}  // namespace
