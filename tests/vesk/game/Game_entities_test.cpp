// The entity table: numbers, spawn counts and checked references, the name
// hash and targets, the clients, and the world queries that need no more of
// an entity than its table entry.
#include <string>
#include <vector>

#include "GameFixture.h"
#include "cm/CollisionModel.h"
#include "kalib/CmdArgs.h"
#include "kalib/services/CVarSystem.h"
#include "vesk/SysCvar.h"

namespace {

class EntityTable : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		StartWithEmptyTable();
	}
	TestEntity *Named(const char *name) {
		TestEntity *ent = Spawn<TestEntity>();
		ent->name = name;
		gameLocal.AddEntityToHash(name, ent);
		return ent;
	}
	void Delete(kaEntity *ent) {
		for (auto &owned : entities) {
			if (owned.get() == ent) {
				owned.reset();
			}
		}
	}
};

TEST_F(EntityTable, EntitiesTakeTheFirstFreeSlotOrTheOneTheirArgumentsName) {
	kaDict args;
	args.Set("key", "value");
	TestEntity *first = Spawn<TestEntity>(args);
	EXPECT_EQ(first->entityNumber, 32);
	EXPECT_STREQ(first->spawnArgs.GetString("key"), "value") << "the spawn arguments move into the entity";
	EXPECT_EQ(gameLocal.spawnArgs.GetNumKeyVals(), 0);
	EXPECT_EQ(Spawn<TestEntity>()->entityNumber, 33);
	EXPECT_EQ(SpawnAt<TestEntity>(7)->entityNumber, 7);
	EXPECT_EQ(gameLocal.numEntities, 34);
	TestEntity *forty = SpawnAt<TestEntity>(40);
	EXPECT_EQ(gameLocal.numEntities, 35);
	TestEntity *client = SpawnAt<TestEntity>(5);
	EXPECT_EQ(gameLocal.spawnedEntities.Next(), first);
	EXPECT_EQ(gameLocal.GetSpawnId(forty), 40 | (4 << GENTITYNUM_BITS));

	gameLocal.firstFreeEntity = 100;
	Delete(forty);
	EXPECT_EQ(gameLocal.entities[40], nullptr);
	EXPECT_EQ(gameLocal.spawnIds[40], -1);
	EXPECT_EQ(gameLocal.firstFreeEntity, 40);
	Delete(client);
	EXPECT_EQ(gameLocal.firstFreeEntity, 40) << "client slots never lower the first free slot";
	EXPECT_EQ(Spawn<TestEntity>()->entityNumber, 40);
	EXPECT_EQ(SpawnAt<TestEntity>(ENTITYNUM_WORLD)->entityNumber, ENTITYNUM_WORLD);
}

TEST_F(EntityTable, AReferenceToAReusedSlotResolvesToNull) {
	TestEntity *old = Spawn<TestEntity>();
	kaEntityPtr<kaEntity> ref;
	ref = old;
	EXPECT_EQ(ref.GetEntity(), old);
	EXPECT_TRUE(ref.IsValid());
	EXPECT_EQ(ref.GetEntityNum(), old->entityNumber);
	const int id = ref.GetSpawnId();
	Delete(old);
	EXPECT_EQ(ref.GetEntity(), nullptr);
	TestEntity *newer = Spawn<TestEntity>();
	ASSERT_EQ(newer->entityNumber, id & (MAX_GENTITIES - 1));
	EXPECT_EQ(ref.GetEntity(), nullptr) << "the slot holds another entity";
	EXPECT_FALSE(ref.IsValid());
	EXPECT_FALSE(ref.SetSpawnId(id));
	EXPECT_TRUE(ref.SetSpawnId(gameLocal.GetSpawnId(newer)));
	EXPECT_EQ(ref.GetEntity(), newer);
	ref = nullptr;
	EXPECT_EQ(ref.GetEntity(), nullptr);
	// a spawn count with its top bit set still resolves
	gameLocal.spawnCount = SPAWNCOUNT_LIMIT - 1;
	TestEntity *last = Spawn<TestEntity>();
	ref = last;
	EXPECT_EQ(ref.GetEntity(), last);
}

TEST_F(EntityTable, BadSpawnsAreRefusedWithAMessage) {
	SpawnAt<TestEntity>(50);
	struct Case {
		int spawnCount;
		const char *entnum;  // null: none
		const char *error;
	} cases[] = {
		{SPAWNCOUNT_LIMIT, nullptr, "kaGameLocal::RegisterEntity: spawn count overflow"},
		{1, "4095", "kaGameLocal::RegisterEntity: spawn_entnum 4095 is outside the entity table"},
		{1, "-1", "kaGameLocal::RegisterEntity: spawn_entnum -1 is outside the entity table"},
		{1, "50", "kaGameLocal::RegisterEntity: spawn_entnum 50 is taken by 'TestEntity__50'"},
	};
	for (const Case &c : cases) {
		gameLocal.spawnCount = c.spawnCount;
		kaDict args;
		if (c.entnum) {
			args.Set("spawn_entnum", c.entnum);
		}
		EXPECT_EQ(GameError([&] { gameLocal.SpawnEntityType(TestEntity::Type, &args); }), c.error);
		EXPECT_EQ(gameLocal.spawnArgs.GetNumKeyVals(), 0);
	}
	gameLocal.spawnCount = 10;
	const int objects = kaClass::numobjects;
	EXPECT_EQ(GameError([&] { gameLocal.SpawnEntityType(kaClass::Type); }),
		"Attempted to spawn non-entity class 'kaClass'");
	EXPECT_EQ(kaClass::numobjects, objects) << "nothing made";

	// slots 32 to 4093 hold 4062 entities
	for (int i = MAX_CLIENTS; i < ENTITYNUM_MAX_NORMAL - 1; i++) {
		Spawn<TestEntity>();
	}
	EXPECT_EQ(gameLocal.entities[ENTITYNUM_MAX_NORMAL - 1], entities.back().get());
	EXPECT_EQ(GameError([&] { gameLocal.SpawnEntityType(TestEntity::Type); }), "no free entities");
}

TEST_F(EntityTable, NamesAreFoundThroughTheirCaseSensitiveHash) {
	TestEntity *bob = Named("Bob");
	EXPECT_EQ(gameLocal.FindEntity("Bob"), bob);
	EXPECT_EQ(gameLocal.FindEntity("bob"), nullptr) << "another bucket";
	// letters at position 9 weigh 128: a change of case keeps the bucket
	TestEntity *long1 = Named("aaaaaaaaaX");
	EXPECT_EQ(gameLocal.FindEntity("aaaaaaaaax"), long1);
	EXPECT_EQ(GameError([] { gameLocal.AddEntityToHash("Bob", nullptr); }), "Multiple entities named 'Bob'");

	std::vector<std::string> offered;
	static std::vector<std::string> *sink;
	sink = &offered;
	gameLocal.ArgCompletion_EntityName(kaCmdArgs("remove", false), [](const char *s) { sink->push_back(s); });
	EXPECT_EQ(offered, (std::vector<std::string>{"remove Bob", "remove aaaaaaaaaX"}));

	EXPECT_FALSE(gameLocal.RemoveEntityFromHash("Bob", long1));
	EXPECT_TRUE(gameLocal.RemoveEntityFromHash("Bob", bob));
	EXPECT_EQ(gameLocal.FindEntity("Bob"), nullptr);
	bob->name.Clear();
}

TEST_F(EntityTable, TargetsAreTheEntitiesOfEveryKeyWithThePrefix) {
	TestEntity *a = Named("a");
	TestEntity *b = Named("b");
	TestEntity *c = Named("c");
	kaDict args;
	args.Set("target", "a");
	args.Set("name", "b");
	args.Set("target1", "c");
	args.Set("TARGETX", "b");
	args.Set("target2", "missing");
	kaList<kaEntityPtr<kaEntity>> list;
	ASSERT_EQ(gameLocal.GetTargets(args, list, "target"), 3);
	EXPECT_EQ(list[0].GetEntity(), a);
	EXPECT_EQ(list[1].GetEntity(), c);
	EXPECT_EQ(list[2].GetEntity(), b);
}

TEST_F(EntityTable, ClientsAreFoundByNumberNameAndCommandArgument) {
	gameLocal.numClients = 8;
	EXPECT_EQ(gameLocal.GetNextClientNum(3), 3) << "no players";
	kaPlayer *one = SpawnPlayer<kaPlayer>(1);
	kaPlayer *five = SpawnPlayer<kaPlayer>(5);
	SpawnAt<TestEntity>(6);
	gameLocal.userInfo[5].Set("ui_name", "Bob");
	EXPECT_EQ(gameLocal.GetNextClientNum(3), 5);
	EXPECT_EQ(gameLocal.GetNextClientNum(5), 1);
	EXPECT_EQ(gameLocal.GetClientByNum(5), five);
	EXPECT_EQ(gameLocal.GetClientByNum(9), gameLocal.entities[0]) << "out of range reads client 0";
	EXPECT_EQ(gameLocal.GetClientByName("^2bOB"), five);
	EXPECT_EQ(gameLocal.GetClientByName("Alice"), nullptr);

	logged.clear();
	EXPECT_EQ(gameLocal.GetClientByCmdArgs(kaCmdArgs("kick 5", false)), five);
	EXPECT_EQ(gameLocal.GetClientByCmdArgs(kaCmdArgs("kick Bob", false)), five);
	EXPECT_EQ(gameLocal.GetClientByCmdArgs(kaCmdArgs("kick", false)), nullptr);
	EXPECT_EQ(logged, "");
	EXPECT_EQ(gameLocal.GetClientByCmdArgs(kaCmdArgs("kick nobody", false)), nullptr);
	EXPECT_EQ(logged, "Player 'nobody' not found\n");

	gameLocal.localClientNum = 1;
	EXPECT_EQ(gameLocal.GetLocalPlayer(), one);
	gameLocal.localClientNum = 6;
	EXPECT_EQ(gameLocal.GetLocalPlayer(), nullptr) << "not a player";
	gameLocal.localClientNum = -1;
	EXPECT_EQ(gameLocal.GetLocalPlayer(), nullptr) << "a dedicated server";
	gameLocal.localClientNum = 0;
	gameLocal.numClients = 0;
	EXPECT_EQ(gameLocal.GetNextClientNum(3), 0);
}

TEST_F(EntityTable, WorldQueriesFindEntitiesByDefinitionAndTrace) {
	EXPECT_EQ(GameError([] { gameLocal.SelectInitialSpawnPoint(nullptr); }), "No info_player_start on map.\n");
	TestEntity *other = Spawn<TestEntity>();
	EXPECT_STREQ(other->GetEntityDefName(), "*unknown*");
	TestEntity *start = Spawn<TestEntity>();
	start->entityDefNumber = declManager->FindType(DECL_ENTITYDEF, "info_player_start", false)->Index();
	EXPECT_EQ(gameLocal.FindEntityUsingDef(nullptr, "INFO_player_start"), start);
	EXPECT_EQ(gameLocal.FindEntityUsingDef(start, "info_player_start"), nullptr);
	EXPECT_EQ(gameLocal.SelectInitialSpawnPoint(nullptr), start);

	trace_t trace{};
	trace.contact.entityNum = start->entityNumber;
	EXPECT_EQ(gameLocal.GetTraceEntity(trace), start);
	trace.contact.entityNum = MAX_GENTITIES;
	EXPECT_EQ(gameLocal.GetTraceEntity(trace), nullptr);

	EXPECT_EQ(gameLocal.LocationForPoint(kaVec3(0, 0, 0)), nullptr) << "no location entities";
	gameLocal.SetPortalState(1, 1);  // without a render world nothing happens
	gameLocal.SetPortalSkyEnt(start);
	EXPECT_EQ(gameLocal.portalSkyEnt.GetEntity(), start);
	EXPECT_FALSE(gameLocal.IsPortalSkyAcive());
	EXPECT_EQ(gameLocal.GetLevelMap(), nullptr) << "no map";
	for (const int skill : {-2, 2, 5}) {
		gameLocal.SetSkill(skill);
		EXPECT_EQ(g_skill.GetInteger(), skill < 0 ? 0 : (skill > 3 ? 3 : skill));
	}
}

TEST_F(EntityTable, CheatsNeedSinglePlayerAndALivingPlayerOutsideDeveloperMode) {
	kaPlayer *player = SpawnPlayer<kaPlayer>(0);
	struct Case {
		bool multiplayer, allowCheats, developer, requirePlayer;
		int health;
		bool ok;
		const char *printed;
	} cases[] = {
		{false, false, false, true, 0, false, "You must be alive to use this command.\n"},
		{false, false, false, true, 10, true, ""},
		{false, false, false, false, 0, true, ""},
		{false, false, true, true, 0, true, ""},
		{true, false, true, false, 10, false, "Not allowed in multiplayer.\n"},
		{true, true, false, true, 10, true, ""},
	};
	for (const Case &c : cases) {
		gameLocal.isMultiplayer = c.multiplayer;
		cvarSystem->SetCVarBool("net_allowCheats", c.allowCheats);
		developer.SetBool(c.developer);
		player->health = c.health;
		logged.clear();
		EXPECT_EQ(gameLocal.CheatsOk(c.requirePlayer), c.ok) << c.printed;
		EXPECT_EQ(logged, c.printed);
	}
	gameLocal.isMultiplayer = false;
	developer.SetBool(false);
	gameLocal.localClientNum = 1;
	EXPECT_FALSE(gameLocal.CheatsOk(true)) << "no local player";
	gameLocal.localClientNum = 0;
}

}  // namespace
