// Harvestable bodies over an empty world: a box body with a harvestable, its
// trigger round the body, and the harvest a touching player starts, with its
// give and its removal in their order, its save; and the map ragdoll that
// brings its own harvestable.
#include <set>

#include "framework/ContentsFlags.h"
#include "vesk/af/AFFixture.h"
#include "vesk/gamesys/Event.h"
#include "vesk/player/Harvest.h"
#include "vesk/player/Player.h"
#include "vesk/weapons/Weapon.h"

// A harvestable whose effect orientation the tests can ask for.
class kaHarvestProbe : public kaHarvestable {
public:
	KA_GAME_CLASS(kaHarvestProbe);
	using kaHarvestable::GetFxOrientationAxis;
};

KA_GAME_CLASS_DEFINE(kaHarvestProbe, kaHarvestable)
KA_GAME_CLASS_END

namespace {

class HarvestTest : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		Add("def/harvest.def",
			"entityDef harvest_body { \"spawnclass\" \"TestEntity\" }\n"
			"entityDef harvest_late { \"spawnclass\" \"kaHarvestable\" \"give_item\" \"health\" \"give_value\" \"10\"\n"
			"  \"give_delay\" \"0.1\" \"remove_delay\" \"0.5\" }\n"
			"entityDef harvest_default { \"spawnclass\" \"kaHarvestable\" \"give_item\" \"health\"\n"
			"  \"give_value\" \"10\" \"triggersize\" \"40\" }\n"
			"entityDef harvest_weapons { \"spawnclass\" \"kaHarvestable\" \"give_item\" \"health\"\n"
			"  \"give_value\" \"10\" \"required_weapons\" \"weapon_cindral weapon_mornak\" }\n"
			"entityDef harvest_up { \"spawnclass\" \"kaHarvestProbe\" \"fx_orient\" \"UP\" }\n"
			"entityDef harvest_player { \"spawnclass\" \"kaHarvestProbe\" \"fx_orient\" \"player\"\n"
			"  \"give_item\" \"health\" \"give_value\" \"10\" }\n"
			"entityDef harvest_still { \"spawnclass\" \"kaHarvestProbe\" \"fx_orient\" \"sideways\" }\n");
	}
	// What the game spawned and removed by itself is not the fixture's.
	void TearDown() override {
		std::set<kaEntity *> owned;
		for (const std::unique_ptr<kaEntity> &ent : entities) {
			owned.insert(ent.get());
		}
		for (int i = 0; i < MAX_GENTITIES; i++) {
			if (gameLocal.entities[i] && !owned.count(gameLocal.entities[i])) {
				delete gameLocal.entities[i];
			}
		}
		GameTest::TearDown();
	}
	void Begin() {
		ASSERT_EQ(StartGame(), "");
		player = SpawnPlayer<kaPlayer>(0);
		player->health = 50;
		// the test's weapon has no charge state to go to
		player->weapon = nullptr;
		// a start time of 0 means no harvest: the game runs a while first
		Tics(2);
	}
	// A 32-unit box body and a harvestable of the definition attached to it,
	// its trigger made.
	kaHarvestable *Harvestable(const char *def) {
		kaDict args;
		args.Set("classname", "harvest_body");
		args.Set("origin", "40 0 16");
		args.Set("mins", "-16 -16 -16");
		args.Set("maxs", "16 16 16");
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &body));
		kaEntity *ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(*gameLocal.FindEntityDefDict(def, false), &ent));
		kaHarvestable *harvestable = static_cast<kaHarvestable *>(ent);
		harvestable->Init(body);
		harvestable->BecomeActive(TH_THINK);
		kaEvent::ServiceEvents();
		return harvestable;
	}
	void Touch(kaHarvestable *harvestable, kaEntity *by) {
		trace_t trace = {};
		EXPECT_EQ(GameError([&] { harvestable->ProcessEvent(&EV_Touch, by, &trace); }), "");
	}
	void Tics(int n) {
		usercmd_t cmds[MAX_CLIENTS] = {};
		for (int i = 0; i < n; i++) {
			game->RunFrame(cmds);
		}
	}
	kaPlayer *player = nullptr;
	kaEntity *body = nullptr;
};

TEST_F(HarvestTest, TheTriggerIsTheBodysBoundsGrownByItsSize) {
	Begin();
	for (const auto &[def, size] : {std::pair{"harvest_late", 120.0f}, std::pair{"harvest_default", 40.0f}}) {
		kaHarvestable *harvestable = Harvestable(def);
		ASSERT_NE(harvestable->GetTrigger(), nullptr);
		kaBounds expected = body->GetPhysics()->GetAbsBounds(-1).Expand(size);
		expected.TranslateSelf(-body->GetPhysics()->GetOrigin());
		EXPECT_TRUE(harvestable->GetTrigger()->GetBounds().Compare(expected, 0.01f)) << def;
		EXPECT_EQ(harvestable->GetTrigger()->GetContents(), CONTENTS_TRIGGER) << def;
	}
}

TEST_F(HarvestTest, ATouchingPlayerHarvestsOnceAndIsGivenBeforeTheRemoval) {
	Begin();
	kaHarvestable *harvestable = Harvestable("harvest_late");
	Touch(harvestable, body);  // not a player
	EXPECT_EQ(harvestable->GetStartTime(), 0);

	Touch(harvestable, player);
	const int started = harvestable->GetStartTime();
	EXPECT_NE(started, 0);
	EXPECT_TRUE(player->harvestLocked);
	EXPECT_EQ(body->GetPhysics()->GetContents(), 0) << "the body collides no more";
	EXPECT_EQ(harvestable->GetTrigger()->GetContents(), 0);
	Touch(harvestable, player);
	EXPECT_EQ(harvestable->GetStartTime(), started) << "a running harvest is not started again";

	const int bodyNumber = body->entityNumber;
	for (int i = 0; i < 100 && !harvestable->Given(); i++) {
		Tics(1);
	}
	ASSERT_TRUE(harvestable->Given());
	EXPECT_GE(gameLocal.time - started, 100);
	EXPECT_EQ(player->health, 60);
	EXPECT_FALSE(player->harvestLocked) << "the give frees the player for the next body";
	EXPECT_EQ(gameLocal.entities[bodyNumber], body) << "still there until the removal";
}

TEST_F(HarvestTest, ABodyRemovedBeforeItsGiveLeavesThePlayerFreeToHarvestAgain) {
	Begin();
	kaHarvestable *harvestable = Harvestable("harvest_default");
	const int number = harvestable->entityNumber;
	Touch(harvestable, player);
	EXPECT_TRUE(player->harvestLocked);
	Tics(3);
	EXPECT_EQ(gameLocal.entities[number], nullptr) << "removed with its body";
	EXPECT_EQ(player->health, 50) << "without a give";
	EXPECT_FALSE(player->harvestLocked);
}

TEST_F(HarvestTest, TheRequiredWeaponsAreSearchedForTheCurrentWeaponsName) {
	Begin();
	const struct {
		const char *weapon;  // the player's current weapon's definition, null for none
		bool harvests;
	} cases[] = {
		{nullptr, false},
		{"weapon_mornak", true},
		{"weapon_cindral", true},
		{"weapon_cind", true},  // a part of a listed name passes
		{"weapon_pistol", false},
	};
	for (const auto &c : cases) {
		kaHarvestable *harvestable = Harvestable("harvest_weapons");
		player->currentWeapon = c.weapon ? 3 : -1;
		player->spawnArgs.Set("def_weapon3", c.weapon ? c.weapon : "");
		player->harvestLocked = false;
		Touch(harvestable, player);
		EXPECT_EQ(harvestable->GetStartTime() != 0, c.harvests) << (c.weapon ? c.weapon : "none");
	}
}

TEST_F(HarvestTest, TheEffectFacesUpOrTheHarvestersEyes) {
	Begin();
	const kaMat3 untouched(kaVec3(7, 0, 0), kaVec3(0, 7, 0), kaVec3(0, 0, 7));

	kaMat3 axis = untouched;
	EXPECT_TRUE(static_cast<kaHarvestProbe *>(Harvestable("harvest_up"))->GetFxOrientationAxis(axis));
	EXPECT_TRUE(axis[2].Compare(kaVec3(0, 0, 1), 1e-6f)) << "against the gravity";
	EXPECT_NEAR(axis[0] * axis[2], 0.0f, 1e-6f);
	EXPECT_NEAR(axis[1] * axis[2], 0.0f, 1e-6f);

	axis = untouched;
	EXPECT_FALSE(static_cast<kaHarvestProbe *>(Harvestable("harvest_still"))->GetFxOrientationAxis(axis));
	EXPECT_EQ(axis, untouched) << "no orientation leaves the axis";

	// toward the eyes of the player who harvests
	kaHarvestProbe *facing = static_cast<kaHarvestProbe *>(Harvestable("harvest_player"));
	axis = untouched;
	EXPECT_FALSE(facing->GetFxOrientationAxis(axis)) << "no harvester yet";
	Touch(facing, player);
	ASSERT_TRUE(facing->GetFxOrientationAxis(axis));
	kaVec3 dir = player->GetEyePosition() - body->GetPhysics()->GetOrigin();
	dir.Normalize();
	EXPECT_TRUE(axis[2].Compare(dir, 1e-5f));
	EXPECT_TRUE(axis[0].Compare(kaVec3(-dir.z, 0, dir.x), 1e-5f));
	EXPECT_TRUE(axis[1].Compare(axis[0].Cross(dir), 1e-5f));
}

// A running harvest comes back from a save whole: saving the restored
// harvestable writes the same bytes.
TEST_F(HarvestTest, ARunningHarvestSavesAndRestoresWhole) {
	Begin();
	kaHarvestable *harvestable = Harvestable("harvest_late");
	Touch(harvestable, player);
	ASSERT_NE(harvestable->GetStartTime(), 0);
	const std::string bytes = SaveEntity(harvestable);
	kaHarvestable *copy = RestoreEntity<kaHarvestable>(bytes, harvestable);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->GetStartTime(), harvestable->GetStartTime());
	ASSERT_NE(copy->GetTrigger(), nullptr);
	EXPECT_TRUE(copy->GetTrigger()->GetBounds().Compare(harvestable->GetTrigger()->GetBounds(), 0.0f));
	EXPECT_EQ(SaveEntity(copy), bytes);
	DeleteRestored(copy);
}

// A map's harvestable ragdoll brings its harvestable along once the map's
// entities exist; one whose definition names nothing stays a plain ragdoll.
class HarvestRagdollTest : public AFTest {
protected:
	void SetUp() override {
		AFTest::SetUp();
		Add("def/harvest.def", "entityDef harvest_probe { \"spawnclass\" \"kaHarvestable\" }\n");
	}
	kaAFEntity_Harvest *Ragdoll(const char *harvestType) {
		kaDict args;
		args.Set("model", "figure_test");
		args.Set("articulatedFigure", "figure_test");
		args.Set("def_harvest_type", harvestType);
		return Spawn<kaAFEntity_Harvest>(args);
	}
};

TEST_F(HarvestRagdollTest, TheRagdollSpawnsItsHarvestableAfterTheMapsEntities) {
	Start();
	kaAFEntity_Harvest *ragdoll = Ragdoll("harvest_probe");
	kaAFEntity_Harvest *plain = Ragdoll("no_such_harvest");
	EXPECT_EQ(ragdoll->GetHarvestable(), nullptr) << "not at once";
	kaEvent::ServiceEvents();
	kaHarvestable *harvestable = ragdoll->GetHarvestable();
	ASSERT_NE(harvestable, nullptr);
	EXPECT_EQ(harvestable->GetBindMaster(), ragdoll);
	EXPECT_TRUE(harvestable->thinkFlags & TH_THINK);
	kaEvent::ServiceEvents();
	EXPECT_NE(harvestable->GetTrigger(), nullptr);
	EXPECT_EQ(plain->GetHarvestable(), nullptr);

	// gone with its body
	const int number = harvestable->entityNumber;
	for (std::unique_ptr<kaEntity> &ent : entities) {
		if (ent.get() == ragdoll) {
			ent.reset();
		}
	}
	kaEvent::ServiceEvents();
	EXPECT_EQ(gameLocal.entities[number], nullptr);
}

}  // namespace
