// The entity table: numbers, spawn counts and checked references, the name
// hash and targets, the clients, the world queries (by definition, traces,
// rays, radii, telefrags, requirements, the monsters' alert and spawn
// spots), and what the players see of a render world of three rooms.
#include <algorithm>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "cm/CollisionModel.h"
#include "kalib/CmdArgs.h"
#include "kalib/services/CVarSystem.h"
#include "support/AreaWorld.h"
#include "vesk/SysCvar.h"
#include "vesk/entities/Camera.h"
#include "vesk/pvs/Pvs.h"

namespace {

class EntityTable : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		StartWithEmptyTable();
	}
	// Sets the name and enters it in the hash by hand. Both are needed: the name is what a lookup
	// compares, and the hash is how it gets there.
	TestEntity *Named(const char *name) {
		TestEntity *ent = Spawn<TestEntity>();
		ent->name = name;
		gameLocal.AddEntityToHash(name, ent);
		return ent;
	}
	// Destroys the entity but leaves an empty pointer in the list, so the other owners keep their
	// places. An entity the fixture doesn't own is left alone.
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
	// Numbers below 32 are for clients, so the first ordinary entity gets 32.
	EXPECT_EQ(first->entityNumber, 32);
	EXPECT_STREQ(first->spawnArgs.GetString("key"), "value") << "the spawn arguments move into the entity";
	// The game's own dictionary is left empty, so the next spawn can't inherit keys from this one.
	EXPECT_EQ(gameLocal.spawnArgs.GetNumKeyVals(), 0);
	EXPECT_EQ(Spawn<TestEntity>()->entityNumber, 33);
	EXPECT_EQ(SpawnAt<TestEntity>(7)->entityNumber, 7);
	EXPECT_EQ(gameLocal.numEntities, 34);
	TestEntity *forty = SpawnAt<TestEntity>(40);
	// A slot at or beyond numEntities raises it by one, not up to that slot: 34 becomes 35
	// although slot 40 is now in use. It must not be read as the highest used slot plus one.
	EXPECT_EQ(gameLocal.numEntities, 35);
	TestEntity *client = SpawnAt<TestEntity>(5);
	// The list runs in the order of spawning, so slot 7 and slot 5, filled later, don't come
	// before the entity in slot 32.
	EXPECT_EQ(gameLocal.spawnedEntities.Next(), first);
	// An id packs the slot into the low bits and the spawn count above them. Slot 40 was the
	// fourth spawn of this test, hence the 4.
	EXPECT_EQ(gameLocal.GetSpawnId(forty), 40 | (4 << GENTITYNUM_BITS));

	// Pushed up by hand so that the deletion has something to lower. Freeing slot 40 brings it
	// back to 40, and the next spawn without a number lands there.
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
	// The id outlives the entity and serves below as the stale reference that has to be turned
	// down.
	const int id = ref.GetSpawnId();
	Delete(old);
	EXPECT_EQ(ref.GetEntity(), nullptr);
	TestEntity *newer = Spawn<TestEntity>();
	// The low bits of the old id are its slot, so this makes sure that the slot really was reused.
	// Without it the null results below would prove nothing about spawn counts.
	ASSERT_EQ(newer->entityNumber, id & (MAX_GENTITIES - 1));
	EXPECT_EQ(ref.GetEntity(), nullptr) << "the slot holds another entity";
	EXPECT_FALSE(ref.IsValid());
	// A stale id is refused and leaves the reference null; the id of the slot's present holder is
	// taken.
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
	// Occupies slot 50, so that the last case asks for a slot that is already taken.
	SpawnAt<TestEntity>(50);
	struct Case {
		int spawnCount;
		const char *entnum;  // null: none
		tavro_test::failure_t error;
	} cases[] = {
		{SPAWNCOUNT_LIMIT, nullptr,
			tavro_test::FailureText(ERR_GAME, CAUSE_OUT_OF_RANGE, "kaGameLocal::RegisterEntity: spawn count overflow")},
		{1, "4095", tavro_test::Failure(ERR_GAME, CAUSE_OUT_OF_RANGE, "spawn_entnum 4095 ")},
		{1, "-1", tavro_test::Failure(ERR_GAME, CAUSE_OUT_OF_RANGE, "spawn_entnum -1 ")},
		// the slot's holder is named
		{1, "50", tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT, "'TestEntity__50'")},
	};
	// Sets the spawn count for each case, because the first one puts it at the limit, where any
	// spawn fails whatever its arguments are.
	for (const Case &c : cases) {
		gameLocal.spawnCount = c.spawnCount;
		kaDict args;
		if (c.entnum) {
			args.Set("spawn_entnum", c.entnum);
		}
		EXPECT_EQ(GameFailure([&] { gameLocal.SpawnEntityType(TestEntity::Type, &args); }), c.error);
		// The arguments are cleared after a failed spawn too, or the refused "spawn_entnum" would
		// reach the next entity.
		EXPECT_EQ(gameLocal.spawnArgs.GetNumKeyVals(), 0);
	}
	// Takes the spawn count back to a small value, well below the limit, for the thousands of
	// spawns that follow.
	gameLocal.spawnCount = 10;
	const int objects = kaClass::numobjects;
	EXPECT_EQ(GameFailure([&] { gameLocal.SpawnEntityType(kaClass::Type); }),
		tavro_test::FailureText(ERR_GAME, CAUSE_NOT_FOUND, "Attempted to spawn non-entity class 'kaClass'"));
	// The class is checked before an object is made, so a refused class leaves the object count as
	// it was.
	EXPECT_EQ(kaClass::numobjects, objects) << "nothing made";

	// slots 32 to 4093 hold 4062 entities
	for (int i = MAX_CLIENTS; i < ENTITYNUM_MAX_NORMAL - 1; i++) {
		// The loop runs 4061 times. With slot 50 filled at the top of the test that makes 4062
		// entities, so the last one lands in slot 4093 and the next spawn has nowhere to go.
		Spawn<TestEntity>();
	}
	EXPECT_EQ(gameLocal.entities[ENTITYNUM_MAX_NORMAL - 1], entities.back().get());
	EXPECT_EQ(GameError([&] { gameLocal.SpawnEntityType(TestEntity::Type); }), "no free entities");
}

// The hash depends on letter case but the comparison within a bucket doesn't. A name in the wrong
// case is therefore found or missed according to where its letters stand, and callers have to use
// the exact name.
TEST_F(EntityTable, NamesAreFoundThroughTheirCaseSensitiveHash) {
	TestEntity *bob = Named("Bob");
	EXPECT_EQ(gameLocal.FindEntity("Bob"), bob);
	EXPECT_EQ(gameLocal.FindEntity("bob"), nullptr) << "another bucket";
	// letters at position 9 weigh 128: a change of case keeps the bucket
	TestEntity *long1 = Named("aaaaaaaaaX");
	// The two cases of a letter are 32 apart, and 32 x 128 = 4096 leads back to the same bucket,
	// where the comparison then accepts the name.
	EXPECT_EQ(gameLocal.FindEntity("aaaaaaaaax"), long1);
	EXPECT_EQ(GameError([] { gameLocal.AddEntityToHash("Bob", nullptr); }), "Multiple entities named 'Bob'");

	std::vector<std::string> offered;
	// The callback is a plain function pointer, so its lambda can't capture the local list. The
	// static pointer carries it in.
	static std::vector<std::string> *sink;
	sink = &offered;
	gameLocal.ArgCompletion_EntityName(kaCmdArgs("remove", false), [](const char *s) { sink->push_back(s); });
	EXPECT_EQ(offered, (std::vector<std::string>{"remove Bob", "remove aaaaaaaaaX"}));

	// Removal needs the name and the entity to match. A right name with another entity leaves the
	// entry in place, as the next line shows by removing it.
	EXPECT_FALSE(gameLocal.RemoveEntityFromHash("Bob", long1));
	EXPECT_TRUE(gameLocal.RemoveEntityFromHash("Bob", bob));
	EXPECT_EQ(gameLocal.FindEntity("Bob"), nullptr);
	// The hash no longer holds this name, so the entity gives it up too before the fixture
	// destroys it.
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
	// Traced through the keys: "target" gives a, "name" lacks the prefix, "target1" gives c,
	// "TARGETX" gives b because case is ignored, and "target2" names no entity and is dropped. The
	// list keeps the order of the keys.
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
	// An entity in a client slot that is not a player. Searches for clients have to step over it.
	SpawnAt<TestEntity>(6);
	gameLocal.userInfo[5].Set("ui_name", "Bob");
	EXPECT_EQ(gameLocal.GetNextClientNum(3), 5);
	// The search goes round: 6 is no player, 7 and 0 are empty, so it ends at 1.
	EXPECT_EQ(gameLocal.GetNextClientNum(5), 1);
	EXPECT_EQ(gameLocal.GetClientByNum(5), five);
	// Colour codes and letter case are ignored when names are compared.
	EXPECT_EQ(gameLocal.GetClientByName("^2bOB"), five);
	EXPECT_EQ(gameLocal.GetClientByName("Alice"), nullptr);

	logged.clear();
	EXPECT_EQ(gameLocal.GetClientByCmdArgs(kaCmdArgs("kick 5", false)), five);
	EXPECT_EQ(gameLocal.GetClientByCmdArgs(kaCmdArgs("kick Bob", false)), five);
	// A command without an argument gives null and prints nothing, while a name that matches
	// nobody is reported.
	EXPECT_EQ(gameLocal.GetClientByCmdArgs(kaCmdArgs("kick", false)), nullptr);
	EXPECT_EQ(logged, "");
	EXPECT_EQ(gameLocal.GetClientByCmdArgs(kaCmdArgs("kick nobody", false)), nullptr);
	EXPECT_EQ(logged, "Player 'nobody' not found\n");
	// a number that names no client is nobody, not client 0
	SpawnPlayer<kaPlayer>(0);
	// With 8 clients the valid numbers are 0 to 7, so 8 is the first one outside. Client 0 now
	// exists, so falling back to it would show as a wrong player and not as null.
	for (int outside : {8, 9, -1}) {
		EXPECT_EQ(gameLocal.GetClientByNum(outside), nullptr) << outside;
	}
	logged.clear();
	EXPECT_EQ(gameLocal.GetClientByCmdArgs(kaCmdArgs("kick 9", false)), nullptr);
	EXPECT_EQ(logged, "Player '9' not found\n");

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
	// Ties the entity to its declaration by index, which is what the search by definition goes by.
	// The name itself is not stored here.
	start->entityDefNumber = declManager->FindType(DECL_ENTITYDEF, "info_player_start", false)->Index();
	EXPECT_EQ(gameLocal.FindEntityUsingDef(nullptr, "INFO_player_start"), start);
	// The search begins after the entity given, so passing the last match back in ends it with
	// null. This is how a caller walks through all matches.
	EXPECT_EQ(gameLocal.FindEntityUsingDef(start, "info_player_start"), nullptr);
	EXPECT_EQ(gameLocal.SelectInitialSpawnPoint(nullptr), start);

	trace_t trace{};
	trace.contact.entityNum = start->entityNumber;
	EXPECT_EQ(gameLocal.GetTraceEntity(trace), start);
	// One past the last slot of the table, so the number has to be checked before the table is
	// read.
	trace.contact.entityNum = MAX_GENTITIES;
	EXPECT_EQ(gameLocal.GetTraceEntity(trace), nullptr);
	TestEntity *rider = Spawn<TestEntity>();
	rider->Bind(other, true);
	trace.contact.entityNum = rider->entityNumber;
	EXPECT_EQ(gameLocal.GetTraceEntity(trace), other) << "a bound entity answers for its master";

	EXPECT_EQ(gameLocal.LocationForPoint(kaVec3(0, 0, 0)), nullptr) << "no location entities";
	gameLocal.SetPortalState(1, 1);  // without a render world nothing happens
	gameLocal.SetPortalSkyEnt(start);
	EXPECT_EQ(gameLocal.portalSkyEnt.GetEntity(), start);
	EXPECT_FALSE(gameLocal.IsPortalSkyAcive());
	EXPECT_EQ(gameLocal.GetLevelMap(), nullptr) << "no map";
	// Skill is held within 0 to 3: -2 becomes 0, 2 stays and 5 becomes 3.
	for (const int skill : {-2, 2, 5}) {
		gameLocal.SetSkill(skill);
		EXPECT_EQ(g_skill.GetInteger(), skill < 0 ? 0 : (skill > 3 ? 3 : skill));
	}
}

// Boxes of 16 units; the ray runs from the origin along +x.
TEST_F(EntityTable, RaysAndRadiiFindEntitiesByTheirBounds) {
	UseEmptyClipWorld();
	auto box = [&](const char *origin) {
		kaDict args;
		args.Set("origin", origin);
		args.Set("mins", "-8 -8 -8");
		args.Set("maxs", "8 8 8");
		return Spawn<TestEntity>(args);
	};
	TestEntity *ahead = box("100 0 0");
	TestEntity *beside = box("50 20 0");  // 16 units wider it reaches the ray
	TestEntity *aside = box("30 40 0");
	TestEntity *behind = box("-70 0 0");
	const kaVec3 start(0, 0, 0), end(1000, 0, 0);
	// Boxes are widened by 16 for this search. The one at y 20 starts at y 12 and then reaches
	// down to -4, across the ray, while the one at y 40 stops at 16. Of the two that are hit the
	// nearer wins, and "behind" lies before the ray's start.
	EXPECT_EQ(gameLocal.FindTraceEntity(start, end, TestEntity::Type, nullptr), beside);
	EXPECT_EQ(gameLocal.FindTraceEntity(start, end, TestEntity::Type, beside), ahead);
	EXPECT_EQ(gameLocal.FindTraceEntity(start, kaVec3(60, 0, 0), TestEntity::Type, beside), nullptr)
		<< "beyond the end";
	EXPECT_EQ(gameLocal.FindTraceEntity(start, end, kaPlayer::Type, nullptr), nullptr) << "of the class only";

	kaEntity *found[8];
	// Read from the body and not written as 62, because absolute bounds stand a little out from
	// the box. A radius equal to the distance still counts; half a unit less doesn't.
	const float touching = -behind->GetPhysics()->GetAbsBounds()[1].x;
	const struct {
		float radius;
		int maxCount;
		std::vector<kaEntity *> expected;
	} cases[] = {
		{touching, 8, {beside, aside, behind}},
		{touching - 0.5f, 8, {beside, aside}},
		{touching, 2, {beside, aside}},
		{200, 8, {ahead, beside, aside, behind}},
	};
	for (const auto &c : cases) {
		// The results come in the order of spawning, not by distance: "aside" is about 39 away and
		// "beside" about 44, yet "beside" comes first. A small maxCount therefore keeps the
		// earliest spawned, not the nearest.
		const int n = gameLocal.EntitiesWithinRadius(start, c.radius, found, c.maxCount);
		EXPECT_EQ(std::vector<kaEntity *>(found, found + n), c.expected) << c.radius << " " << c.maxCount;
	}
}

// Two players: one stands where the other arrives. A player being
// teleported is only marked by whom (it dies as it leaves the teleporter);
// any other victim takes the telefrag, unless only those are to be caught.
TEST_F(EntityTable, TelefragsKillWhatStandsInTheBoxAndMarkPlayersBeingTeleported) {
	kaPlayer *arriving = SpawnPlayer<kaPlayer>(0);
	// Moved away first, so that the second player doesn't appear in the same place.
	arriving->SetOrigin(kaVec3(500, 0, 0));
	kaPlayer *standing = SpawnPlayer<kaPlayer>(1);
	TestEntity *teleporter = Spawn<TestEntity>();
	struct Case {
		bool inTeleport, catchTeleport;
		int health, telefragClient;
	} cases[] = {
		{false, true, 100, -1},
		{true, false, 100, 0},
		{true, true, 100, 0},
		// last: the dead body leaves the bodies a box catches
		{false, false, 100 - 1000, -1},
	};
	// The cases share one victim, so health, mark and teleporter are set anew in each round. The
	// mark is -1 for nobody and otherwise the arriving player's number, 0.
	for (const Case &c : cases) {
		standing->health = 100;
		standing->telefragClient = -1;
		standing->teleportEntity = c.inTeleport ? teleporter : nullptr;
		arriving->SetOrigin(standing->GetPhysics()->GetOrigin());
		logged.clear();
		gameLocal.KillBox(arriving, c.catchTeleport);
		// A telefrag takes 1000, so health ends at 100 - 1000 = -900. That is above the floor of
		// -999 and stays as it is; the cases without damage stay at 100.
		EXPECT_EQ(standing->health, std::max(c.health, -999)) << c.inTeleport << c.catchTeleport;
		EXPECT_EQ(standing->telefragClient, c.telefragClient) << c.inTeleport << c.catchTeleport;
		const std::string warning =
			std::string("'") + arriving->GetName() + "' telefragged '" + standing->GetName() + "'";
		// The warning is printed in all four cases, including those in which the victim is only
		// marked or left alone.
		EXPECT_NE(logged.find(warning), std::string::npos) << logged;
	}
	// nothing in the box, or nothing that takes damage
	arriving->SetOrigin(kaVec3(500, 0, 0));
	standing->health = 100;
	gameLocal.KillBox(arriving);
	standing->fl.takedamage = false;
	arriving->SetOrigin(standing->GetPhysics()->GetOrigin());
	gameLocal.KillBox(arriving);
	EXPECT_EQ(standing->health, 100);
}

TEST_F(EntityTable, RequirementsAreItemsThePlayerHoldsAndMayGiveUp) {
	kaPlayer *player = SpawnPlayer<kaPlayer>(0);
	TestEntity *other = Spawn<TestEntity>();
	for (const char *name : {"Keycard", "Wrench"}) {
		kaDict *item = new kaDict;
		// Each item is a dictionary of its own, allocated here and handed to the inventory by
		// pointer. The test doesn't delete it.
		item->Set("inv_name", name);
		player->inventory.items.Append(item);
	}
	EXPECT_TRUE(gameLocal.RequirementMet(player, "", true)) << "nothing required";
	EXPECT_TRUE(gameLocal.RequirementMet(other, "Keycard", true)) << "only players are asked";
	EXPECT_FALSE(gameLocal.RequirementMet(player, "Crowbar", false));
	// The last argument says whether a met requirement uses up the item. False leaves both items
	// in place, and the name is matched without regard to case.
	EXPECT_TRUE(gameLocal.RequirementMet(player, "keycard", false));
	EXPECT_EQ(player->inventory.items.Num(), 2);
	EXPECT_TRUE(gameLocal.RequirementMet(player, "KEYCARD", true));
	EXPECT_EQ(player->inventory.items.Num(), 1);
	EXPECT_FALSE(gameLocal.RequirementMet(player, "Keycard", false)) << "given up";
	// Giving up the keycard closed the gap, so the wrench has moved to index 0.
	EXPECT_EQ(player->FindInventoryItem("wrench"), player->inventory.items[0]);
	player->RemoveInventoryItem("Wrench");
	EXPECT_EQ(player->inventory.items.Num(), 0);
}

// The alert is heard through the tic after it; an alerter of the fast group
// is heard by the fast clock while the slow one lags behind in slow motion.
TEST_F(EntityTable, AnAlertLastsThroughTheNextTicByTheAlertersClock) {
	kaPlayer *actor = SpawnPlayer<kaPlayer>(0);
	TestEntity *other = Spawn<TestEntity>();
	gameLocal.slow.time = gameLocal.fast.time = gameLocal.time = 1000;
	gameLocal.msec = 16;
	gameLocal.AlertAI(other);
	EXPECT_EQ(gameLocal.GetAlertEntity(), nullptr) << "only actors alert";
	gameLocal.AlertAI(actor);
	// The alert is stored as an end time, now plus one tic: 1000 + 16 = 1016. It still holds at
	// 1016 itself and is over by 1033.
	EXPECT_EQ(gameLocal.lastAIAlertTime, 1016);
	for (const int time : {1000, 1016}) {
		gameLocal.slow.time = gameLocal.fast.time = gameLocal.time = time;
		EXPECT_EQ(gameLocal.GetAlertEntity(), actor) << time;
	}
	gameLocal.slow.time = gameLocal.fast.time = gameLocal.time = 1033;
	EXPECT_EQ(gameLocal.GetAlertEntity(), nullptr);

	// From here the clocks differ: the slow one, which is current, stands at 1010 and the fast one
	// at 1033. Against the end time of 1016 the alert is over for an actor of the fast group and
	// still on for one of the slow group.
	actor->timeGroup = 1;
	gameLocal.SelectTimeGroup(0);
	gameLocal.slow.time = gameLocal.time = 1010;
	gameLocal.fast.time = 1033;
	EXPECT_EQ(gameLocal.GetAlertEntity(), nullptr);
	// The query switches to the actor's clock to decide. It has to switch back, or its caller
	// would go on with the wrong time.
	EXPECT_EQ(gameLocal.time, 1010) << "the clock that was current";
	actor->timeGroup = 0;
	EXPECT_EQ(gameLocal.GetAlertEntity(), actor);
}

// An entity's handler runs on its group's clock: the game answers in one
// call what the game core's clock calls make of it, whichever clock was
// current and in multiplayer, where the clock stays.
TEST_F(EntityTable, TheGameEntersAnEntitysTimeGroupAsTheClockCallsDo) {
	TestEntity *ent = Spawn<TestEntity>();
	const bool wasMultiplayer = gameLocal.isMultiplayer;
	for (const bool multiplayer : {false, true}) {
		for (const int current : {0, 1}) {
			for (const int group : {0, 1}) {
				int restore[2];
				int time[2];
				int msec[2];
				// The same question is put to both versions from the same start. The flag doubles
				// as the array index, 1 for the game's own answer and 0 for the base class's.
				for (const bool direct : {true, false}) {
					// All clock state is set again for each version, since the call before may
					// have left another clock current.
					gameLocal.isMultiplayer = multiplayer;
					gameLocal.slow.time = 100;
					gameLocal.slow.msec = 4;
					gameLocal.fast.time = 200;
					gameLocal.fast.msec = 16;
					gameLocal.SelectTimeGroup(current);
					ent->timeGroup = group;
					// The qualified name skips the override and runs the base class's version,
					// which is the reference here.
					restore[direct] = direct ? gameCore->EnterTimeGroup(ent) : gameCore->kaGameCore::EnterTimeGroup(ent);
					time[direct] = gameLocal.time;
					msec[direct] = gameLocal.msec;
				}
				const std::string which = std::to_string(multiplayer) + std::to_string(current) + std::to_string(group);
				EXPECT_EQ(restore[true], restore[false]) << which;
				// The result is the group to go back to afterwards, or -1 in multiplayer, where
				// nothing was switched. In single player with group 0 current and an entity of
				// group 1, the answer is 0 and the time becomes 200.
				EXPECT_EQ(restore[true], multiplayer ? -1 : current) << which;
				EXPECT_EQ(time[true], time[false]) << which;
				EXPECT_EQ(msec[true], msec[false]) << which;
			}
		}
	}
	gameLocal.isMultiplayer = wasMultiplayer;
	gameLocal.SelectTimeGroup(0);
}

// In multiplayer: a spectator and a lone player take a random spot, players
// of a restart the initial spots in order, others one of the farther half.
TEST_F(EntityTable, MultiplayerSpawnSpotsKeepPlayersApart) {
	kaPlayer *joining = SpawnPlayer<kaPlayer>(0);
	gameLocal.isMultiplayer = true;
	std::vector<TestEntity *> spots;
	for (const char *origin : {"0 0 0", "1000 0 0", "2000 0 0", "3000 0 0"}) {
		kaDict args;
		args.Set("origin", origin);
		spots.push_back(Spawn<TestEntity>(args));
		spawnSpot_t spot;
		spot.ent = spots.back();
		gameLocal.spawnSpots.Append(spot);
	}
	gameLocal.initialSpots.Append(spots[2]);
	gameLocal.initialSpots.Append(spots[0]);
	// Gives the index of the chosen spot. A spot that isn't in the list comes out as 4, so the
	// checks against 4 also catch a null or a foreign entity.
	auto chosen = [&]() {
		return std::find(spots.begin(), spots.end(), gameLocal.SelectInitialSpawnPoint(joining)) - spots.begin();
	};

	// The choice is random, so it is repeated. One draw could satisfy the check by chance.
	for (int i = 0; i < 20; i++) {
		EXPECT_LT(chosen(), 4) << "alone";
	}
	joining->useInitialSpawns = true;
	// The initial spots are handed out in the order they were appended, spot 2 and then spot 0.
	// After that the list is used up and the choice goes by distance, although the flag is still
	// set.
	EXPECT_EQ(chosen(), 2);
	EXPECT_EQ(chosen(), 0);
	kaPlayer *other = SpawnPlayer<kaPlayer>(1);
	other->spectating = false;  // in play
	// From x 100 the spots are 100, 900, 1900 and 2900 away, so the farther half is spots 2 and 3.
	other->SetOrigin(kaVec3(100, 0, 0));
	for (int i = 0; i < 20; i++) {
		EXPECT_GE(chosen(), 2) << "the farther half, once the initial spots are used";
	}
	joining->spectating = true;
	// The other player now stands on spot 3. Choosing by distance would never give that spot, so
	// seeing it even once shows that a spectator's choice ignores distance.
	other->SetOrigin(kaVec3(3000, 0, 0));
	bool nearOther = false;
	for (int i = 0; i < 50; i++) {
		nearOther |= chosen() == 3;
	}
	EXPECT_TRUE(nearOther) << "a spectator goes anywhere";
	joining->spectating = false;
	// Back in play, the spots are 3000, 2000, 1000 and 0 away, and the farther half has become
	// spots 0 and 1.
	EXPECT_LT(chosen(), 2);

	spawnSpot_t a, b;
	a.dist = 5;
	b.dist = 9;
	// Sorts the farther spot first: a distance of 5 compared with 9 gives a positive result.
	// Turning the sign round would make the first half of the list the nearer one.
	EXPECT_GT(kaGameLocal::sortSpawnPoints(&a, &b), 0);
	EXPECT_LT(kaGameLocal::sortSpawnPoints(&b, &a), 0);
	EXPECT_EQ(kaGameLocal::sortSpawnPoints(&a, &a), 0);
	gameLocal.isMultiplayer = false;
	// The lists point at entities of this test, so they are emptied before those entities are
	// destroyed.
	gameLocal.spawnSpots.SetNum(0);
	gameLocal.initialSpots.SetNum(0);
}

TEST_F(EntityTable, CheatsNeedSinglePlayerAndALivingPlayerOutsideDeveloperMode) {
	kaPlayer *player = SpawnPlayer<kaPlayer>(0);
	// Multiplayer is checked first and gives way to net_allowCheats but not to developer mode. In
	// single player a dead player is refused only if a living one is required and developer mode
	// is off.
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
	// Slot 1 holds no player, so the check must cope with a null local player and refuse.
	gameLocal.localClientNum = 1;
	EXPECT_FALSE(gameLocal.CheatsOk(true)) << "no local player";
	gameLocal.localClientNum = 0;
}

// Three rooms in a row along x: A (area 0) below x = 100, B (1) up to
// x = 200 and C (2) beyond, joined by an opening at x = 100 and a door at
// x = 200 (portal 2), all at y 0..100 and z 0..100. The player stands in A.
class PlayerSight : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		StartWithEmptyTable();
		// Each node splits at a plane, with the child in front first. A negative child is an area,
		// counted as -1 - area: the first node sends x below 100 to -1, area 0, and the rest to
		// node 1, which gives -3, area 2, beyond x 200 and -2, area 1, before it.
		const areaNode_t nodes[] = {
			{kaPlane(1.0f, 0.0f, 0.0f, -100.0f), {1, -1}, -2},
			{kaPlane(1.0f, 0.0f, 0.0f, -200.0f), {-3, -2}, -2},
		};
		tavro_test::BuildAreas(&world, 3, nodes, 2,
			{{0, 1, 100.0f, 0.0f, 100.0f, 0.0f, 100.0f}, {1, 2, 200.0f, 0.0f, 100.0f, 0.0f, 100.0f}});
		gameRenderWorld = &world;
		// The visibility data is set up from the render world's areas, so the world has to be
		// built and in place before this.
		gameLocal.pvs.Init();
		player = SpawnPlayer<kaPlayer>(0);
		player->SetOrigin(kaVec3(50, 50, 10));
		inView = Watcher("150 50 10");
		behindDoor = Watcher("250 50 10");
	}
	// Entities go first, while visibility and world still exist; the portals are freed last, after
	// the game has let go of the world.
	void TearDown() override {
		entities.clear();
		gameLocal.pvs.Shutdown();
		gameRenderWorld = nullptr;
		tavro_test::FreePortals(&world);
		GameTest::TearDown();
	}

	// An entity that notes whether the players see it each time it thinks.
	class Seen : public kaEntity {
	public:
		KA_GAME_CLASS(Seen);
		// The answers are taken down while the entity thinks, because the players' sets exist only
		// during a tic. Asked after RunFrame, both would be false.
		void Think() override {
			seen.push_back(InPlayerPVS());
			connected.push_back(InPlayerConnectedArea());
		}
		std::vector<bool> seen, connected;
	};
	Seen *Watcher(const char *origin) {
		kaDict args;
		args.Set("origin", origin);
		Seen *ent = Spawn<Seen>(args);
		// Without this the entity isn't given a turn to think, and its lists would stay empty.
		ent->BecomeActive(TH_THINK);
		return ent;
	}
	void Tic() {
		usercmd_t cmds[MAX_CLIENTS] = {};
		game->RunFrame(cmds);
	}

	kaRenderWorldLocal world;
	kaPlayer *player = nullptr;
	Seen *inView = nullptr;
	Seen *behindDoor = nullptr;
};

KA_GAME_CLASS_DEFINE(PlayerSight::Seen, kaEntity)
KA_GAME_CLASS_END

TEST_F(PlayerSight, AnEntityInViewIsInThePlayersSetAndOneBehindAClosedDoorIsNot) {
	Tic();
	EXPECT_EQ(inView->seen, std::vector<bool>{true});
	EXPECT_EQ(behindDoor->seen, std::vector<bool>{true}) << "through the open door";
	world.SetPortalState(2, PORTAL_BLOCKS_VIEW);
	Tic();
	EXPECT_EQ(inView->seen.back(), true);
	EXPECT_EQ(behindDoor->seen.back(), false);
	EXPECT_EQ(inView->connected.back(), true);
	EXPECT_EQ(behindDoor->connected.back(), false);
	// the sets live for the tic only
	EXPECT_FALSE(gameLocal.InPlayerPVS(inView));
	// An index of -1 means that no set is held. Both must be given back at the end of the tic.
	EXPECT_EQ(gameLocal.playerPVS.i, -1);
	EXPECT_EQ(gameLocal.playerConnectedAreas.i, -1);
}

TEST_F(PlayerSight, ThePlayerSeesFromItsOwnCameraFirstThenTheCinematicOne) {
	// With the door shut, room C can be seen only from inside it, so the two watchers tell which
	// viewpoint was used.
	world.SetPortalState(2, PORTAL_BLOCKS_VIEW);
	kaDict args;
	args.Set("origin", "250 50 10");
	kaCameraView *inC = Spawn<kaCameraView>(args);
	args.Set("origin", "150 50 10");
	kaCameraView *inB = Spawn<kaCameraView>(args);
	struct Case {
		kaCamera *own, *cinematic;
		bool inView, behindDoor;
	} cases[] = {
		{inC, nullptr, false, true},
		{inC, inB, false, true},
		{nullptr, inB, true, false},
		{nullptr, nullptr, true, false},
	};
	// The player's own camera wins over the cinematic one, and without either the player's
	// position in A counts. A viewpoint in C sees the watcher there and not the one in B, since
	// the closed door blocks both ways.
	for (const Case &c : cases) {
		player->privateCamera = c.own;
		// The camera is set directly and not through SetCamera, so the rest of a cinematic's start
		// stays out of this test.
		gameLocal.camera = c.cinematic;
		Tic();
		EXPECT_EQ(inView->seen.back(), c.inView) << (c.own != nullptr) << (c.cinematic != nullptr);
		EXPECT_EQ(behindDoor->seen.back(), c.behindDoor) << (c.own != nullptr) << (c.cinematic != nullptr);
	}
	// many tics free every set they take
	for (int i = 0; i < 2 * kaPVS::MAX_CURRENT_PVS; i++) {
		// Twice as many tics as there are places for sets. If a tic kept even one, the places
		// would run out before the loop ends and the message looked for below would be in the log.
		Tic();
	}
	EXPECT_EQ(logged.find("no free PVS"), std::string::npos);
}

}  // namespace
