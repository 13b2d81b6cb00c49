// The entity base's spawn and lifecycle: names, targets, the default clip
// model, hiding, the active list, dormancy, render presence and the
// save-game record.
#include "EntityFixture.h"
#include "kalib/services/File.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"

namespace {

TEST_F(EntityTest, NamesComeFromTheKeyOrTheClassAndNumberAndReservedNamesAreRefused) {
	Start();
	// The made-up name is the type, the classname and the entity number. The first entity gets
	// number 32 here, and the next, with an empty classname, becomes "Recorder_" + "" + "_33".
	EXPECT_STREQ(Make({{"classname", "func_thing"}})->GetName(), "Recorder_func_thing_32");
	EXPECT_STREQ(Make()->GetName(), "Recorder__33") << "an absent classname leaves two underscores";
	Recorder *named = Make({{"name", "door1"}});
	EXPECT_EQ(gameLocal.FindEntity("door1"), named);
	// A rename must take the old name out of the lookup as well as put the new one in.
	named->SetName("door2");
	EXPECT_EQ(gameLocal.FindEntity("door1"), nullptr);
	EXPECT_EQ(gameLocal.FindEntity("door2"), named);

	for (const char *reserved : {"NULL", "null_entity"}) {
		EXPECT_EQ(GameError([&] { named->SetName(reserved); }),
			std::string("Cannot name entity '") + reserved + "'.  '" + reserved + "' is reserved for script.");
	}
	// The base class cannot be made by name, which is why the tests work with Recorder.
	EXPECT_EQ(GameFailure([] { kaClass::CreateInstance("kaEntity"); }),
		tavro_test::FailureText(ERR_GAME, CAUSE_NOT_FOUND, "Cannot instantiate abstract class kaEntity."));
}

TEST_F(EntityTest, TargetsFoundWhileTheMapSpawnsWaitForLaterEntitiesAndSelfTargetsAreErrors) {
	Start();
	// In this state a spawn only posts the search for its targets, so a target that stands later
	// in the map can still be found.
	gameLocal.gameState = GAMESTATE_STARTUP_MAP;
	Recorder *source = Make({{"name", "src"}, {"target", "late"}, {"target2", "missing"}});
	Recorder *late = Make({{"name", "late"}});
	EXPECT_EQ(source->targets.Num(), 0);
	kaEvent::ServiceEvents();
	// One of the two keys counts: "missing" names no entity and is left out without an error.
	ASSERT_EQ(source->targets.Num(), 1);
	EXPECT_EQ(source->targets[0].GetEntity(), late);

	gameLocal.gameState = GAMESTATE_ACTIVE;
	EXPECT_EQ(Make({{"target", "late"}})->targets.Num(), 1) << "outside the map start they are found at once";
	EXPECT_EQ(GameError([&] { Make({{"name", "narcissus"}, {"target", "narcissus"}}); }),
		"Entity 'narcissus' is targeting itself");
}

TEST_F(EntityTest, TheDefaultClipModelComesFromBoundsSizeOrModelKeys) {
	Start();
	// A size is centred on x and y and stands on z = 0, so "32 32 64" gives (-16, -16, 0) to (16,
	// 16, 64), while mins and maxs are taken as they are. A box has 8 vertices. The cylinder of
	// "1" comes out with three sides, so 2 * 3 = 6, and the cone of 4 has 4 + 1 = 5. A cylinder of
	// "0" leaves the cone in force.
	struct Case {
		std::vector<std::pair<const char *, const char *>> keys;
		const char *error;   // null: spawns
		int clipModels;
		kaBounds bounds;
		int numVerts;        // of the trace model; 0 for none
	} cases[] = {
		{{{"mins", "1 1 1"}, {"maxs", "0 0 0"}}, "Invalid bounds '1.00 1.00 1.00'-'0.00 0.00 0.00' on entity 'e'", 0,
			kaBounds(), 0},
		{{{"size", "-1 2 3"}}, "Invalid size '-1.00 2.00 3.00' on entity 'e'", 0, kaBounds(), 0},
		{{{"size", "32 32 64"}}, nullptr, 1, kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 64)), 8},
		{{{"mins", "-1 -2 -3"}, {"maxs", "1 2 3"}}, nullptr, 1, kaBounds(kaVec3(-1, -2, -3), kaVec3(1, 2, 3)), 8},
		{{{"size", "8 8 8"}, {"cylinder", "1"}}, nullptr, 1, kaBounds(kaVec3(-4, -4, 0), kaVec3(4, 4, 8)), 6},
		{{{"size", "8 8 8"}, {"cylinder", "0"}, {"cone", "4"}}, nullptr, 1,
			kaBounds(kaVec3(-4, -4, 0), kaVec3(4, 4, 8)), 5},
		{{{"size", "8 8 8"}, {"noclipmodel", "1"}}, nullptr, 0, kaBounds(), 0},
		{{}, nullptr, 0, kaBounds(), 0},
	};
	for (const Case &c : cases) {
		kaDict args;
		args.Set("name", "e");
		for (const auto &kv : c.keys) {
			args.Set(kv.first, kv.second);
		}
		Recorder *ent = nullptr;
		const tavro_test::caught_t caught = GameFailure([&] {
			ent = static_cast<Recorder *>(gameLocal.SpawnEntityType(Recorder::Type, &args));
			// Reached only if the spawn succeeds; after an error ent stays null and the fixture
			// owns nothing.
			entities.emplace_back(ent);
		});
		if (c.error) {
			// bounds or a size a map gives that enclose nothing
			EXPECT_EQ(caught, tavro_test::FailureText(ERR_GAME, CAUSE_BAD_FORMAT, c.error));
			continue;
		}
		ASSERT_FALSE(caught.raised) << caught.text;
		// Names the last key of the case in any failure below. The name is set for every case, so
		// there is a last key even for the case without keys.
		SCOPED_TRACE(args.GetKeyVal(args.GetNumKeyVals() - 1)->GetKey().c_str());
		ASSERT_EQ(ent->GetPhysics()->GetNumClipModels(), c.clipModels);
		if (c.clipModels) {
			const kaClipModel *model = ent->GetPhysics()->GetClipModel();
			EXPECT_TRUE(model->GetBounds().Compare(c.bounds, 0.01f)) << model->GetBounds()[1].ToString();
			const kaTraceModel *trm = kaClipModel::GetCachedTraceModel(model->GetTraceModelIndex());
			ASSERT_NE(trm, nullptr);
			EXPECT_EQ(trm->numVerts, c.numVerts);
		}
		// All cases spawn an entity called "e", so the name is given back before the next one
		// takes it.
		ent->SetName("");
	}
}

TEST_F(EntityTest, HiddenEntitiesAreNeverAddedAndPresentRegistersOncePerTic) {
	// A real render world is used, so handles and the registered copy of the render entity can be
	// checked.
	kaRenderWorldLocal world;
	gameRenderWorld = &world;
	Start();
	Recorder *hidden = Make({{"hide", "1"}, {"model", "models/box.ase"}, {"noclipmodel", "1"}});
	EXPECT_TRUE(hidden->IsHidden());
	EXPECT_TRUE(hidden->thinkFlags & TH_UPDATEVISUALS);
	// A hidden entity is not registered, but its request for an update is used up all the same;
	// left set, it would be handled again every tic.
	hidden->Present();
	EXPECT_FALSE(hidden->thinkFlags & TH_UPDATEVISUALS) << "Present clears the flag all the same";
	EXPECT_EQ(hidden->GetModelDefHandle(), -1);
	kaEvent::ServiceEvents();  // the posted hide finds the flag set already
	EXPECT_TRUE(hidden->IsHidden());

	Recorder *shown = Make({{"model", "models/box.ase"}, {"noclipmodel", "1"}});
	ASSERT_NE(shown->GetRenderEntity()->hModel, nullptr);
	shown->SetColor(kaVec3(1.0f, 0.5f, 0.0f));
	shown->Present();
	const int handle = shown->GetModelDefHandle();
	EXPECT_NE(handle, -1);
	// The first Present cleared the update flag, so this one has nothing to do and the handle
	// stays.
	shown->Present();
	EXPECT_EQ(shown->GetModelDefHandle(), handle) << "nothing changed: no second registration";
	// Reads the world's own copy, which shows that the colour's green part arrived there as parm
	// 1.
	EXPECT_EQ(world.GetRenderEntity(handle)->shaderParms[1], 0.5f);

	shown->SetShaderParm(12, 1.0f);
	EXPECT_TRUE(Printed("shader parm index (12) out of range"));
	// Hiding takes the model out of the render world at once, without waiting for another Present.
	shown->Hide();
	EXPECT_EQ(shown->GetModelDefHandle(), -1);
	// The entities must let go of their handles before the world, a local of this test, ends.
	entities.clear();
	gameRenderWorld = nullptr;
}

TEST_F(EntityTest, RotationWinsOverAngleInTheRenderEntity) {
	Start();
	kaDict args;
	renderEntity_s re;
	args.Set("angle", "90");
	ParseSpawnArgsToRenderEntity(&args, &re);
	EXPECT_TRUE(re.axis.Compare(kaAngles(0, 90, 0).ToMat3(), 1e-5f));
	// Both keys are now set. The angle would give a first row of (0, 1, 0), so (0, 0, 1) can come
	// only from the rotation.
	args.Set("rotation", "0 0 1 0 1 0 -1 0 0");
	ParseSpawnArgsToRenderEntity(&args, &re);
	EXPECT_EQ(re.axis[0], kaVec3(0, 0, 1));
	args.Set("angle", "0");
	// The same render entity is parsed into again, so the identity also shows that the axis from
	// the call before does not linger.
	args.Delete("rotation");
	ParseSpawnArgsToRenderEntity(&args, &re);
	EXPECT_TRUE(re.axis.IsIdentity());
	EXPECT_EQ(re.shaderParms[3], 1.0f);
	EXPECT_EQ(re.shaderParms[0], 1.0f) << "_color defaults to white";
}

TEST_F(EntityTest, TheActiveListFollowsTheFlagsAndATeamMasterKeepsPhysicsForItsChildren) {
	Start();
	Recorder *master = Make({{"name", "master"}});
	Recorder *child = Make({{"name", "child"}});
	child->Bind(master, true);
	EXPECT_TRUE(master->thinkFlags & TH_PHYSICS) << "a bind wakes the team's physics";
	child->BecomeActive(TH_PHYSICS);
	// The call does not take the flag away: the master runs physics for the whole team, so
	// stopping it would stop the active child too.
	master->BecomeInactive(TH_PHYSICS);
	EXPECT_TRUE(master->thinkFlags & TH_PHYSICS) << "its bound child still runs physics";

	// Nothing else in the team needs physics now, so the flag that was kept for the child goes
	// with it.
	child->BecomeInactive(TH_PHYSICS);
	EXPECT_FALSE(master->thinkFlags & TH_PHYSICS) << "the child at rest takes the master's physics along";

	// The steps above may already have changed the count, so the checks compare with the value
	// from here.
	const int before = gameLocal.numEntitiesToDeactivate;
	child->BecomeInactive(TH_ALL);
	EXPECT_EQ(gameLocal.numEntitiesToDeactivate, before + 1);
	// Becoming active again in the same tic withdraws the pending deactivation, so the count drops
	// back.
	child->BecomeActive(TH_THINK);
	EXPECT_EQ(gameLocal.numEntitiesToDeactivate, before) << "taken back within the tic";
}

TEST_F(EntityTest, AnEntityCutOffFromThePlayersGoesDormantFiveTicsAfterItsSpawn) {
	Start();
	// The spawn sets dormantStart to 1000 + 80 - 3000 = -1920, so the 3000 milliseconds are full
	// at 1080. At 1064 they stand at 2984 and the entity is still awake.
	gameLocal.time = 1000;
	gameLocal.msec = 16;
	Recorder *ent = Make({{"neverDormant", "0"}});
	EXPECT_EQ(ent->dormantStart, 1000 + 5 * 16 - 3000);
	gameLocal.time = 1000 + 4 * 16;
	EXPECT_FALSE(ent->CheckDormant());
	gameLocal.time = 1000 + 5 * 16;
	EXPECT_TRUE(ent->CheckDormant());
	EXPECT_TRUE(ent->fl.isDormant);
	// Spawned at 1080, it has a dormantStart of -1840 and so reaches the limit at 1160.
	EXPECT_FALSE(Make()->CheckDormant()) << "a new entity has its five tics still to go";
	EXPECT_FALSE(Make({{"neverDormant", "1"}})->DoDormantTests());
}

// Save and restore of one entity through the real save-game streams.
TEST_F(EntityTest, SaveAndRestoreKeepTheRecordAndRebuildTheNameAndHandles) {
	// The world has to outlast the originals and the copies, which are both registered in it.
	kaRenderWorldLocal world;
	gameRenderWorld = &world;
	Start("void onTrigger() {}\n");
	Recorder *target = Make({{"name", "tgt"}});
	Recorder *ent = Make({{"name", "saved"}, {"target", "tgt"}, {"health", "35"}, {"model", "models/box.ase"}, {"noclipmodel", "1"}});
	ent->fl.takedamage = true;
	ent->fl.grabbed = true;
	ent->Present();
	// ManualDelete leaves the deletion to this test, which does it once the signals have been
	// checked.
	kaThread *thread = new kaThread();
	thread->ManualDelete();
	ent->SetSignal(SIG_TRIGGER, thread, gameLocal.program.FindFunction("onTrigger"));

	std::string bytes;
	{
		kaFile_Memory file("entity.sav");
		kaSaveGame save(&file);
		// The order counts: the first object added is the first one restored, so index 0 below is
		// the copy of ent. The target is added too because ent refers to it.
		save.AddObject(ent);
		save.AddObject(target);
		save.WriteObjectList();
		save.Close();
		// The bytes are copied out because the file's memory ends with this block.
		bytes.assign(file.GetDataPtr(), size_t(file.Length()));
	}
	// The positions of the flags in the saved word are part of the save format: bit 2 is
	// takedamage and bit 12 is grabbed. Moving a flag would change what an existing save means.
	const uint16_t flags = ent->fl.ToBits();
	EXPECT_EQ(flags & (1 << 2), 1 << 2);
	EXPECT_EQ(flags & (1 << 12), 1 << 12);
	const int oldHandle = ent->GetModelDefHandle();

	kaFile_Memory file("entity.sav", bytes.data(), int(bytes.size()));
	kaRestoreGame restore(&file);
	// All objects are created before any is filled in, so that one object's record can refer to
	// another, as ent does to its target.
	restore.CreateObjects();
	// the saved entities leave the table for their copies
	ent->SetName("");
	target->SetName("");
	restore.RestoreObjects();
	ASSERT_EQ(restore.GetRestoredEntities().Num(), 2);
	kaEntity *copy = restore.GetRestoredEntities()[0];
	EXPECT_STREQ(copy->GetName(), "saved");
	EXPECT_EQ(copy->health, 35);
	EXPECT_EQ(copy->targets.Num(), 1);
	EXPECT_TRUE(copy->fl.takedamage && copy->fl.grabbed && !copy->fl.hidden);
	EXPECT_TRUE(copy->HasSignal(SIG_TRIGGER));
	EXPECT_NE(copy->GetModelDefHandle(), -1);
	// The original is still registered under its own handle, so the copy must get another one and
	// not reuse the saved number.
	EXPECT_NE(copy->GetModelDefHandle(), oldHandle) << "a new handle in the render world";
	delete thread;
	for (int i = 0; i < restore.GetRestoredEntities().Num(); i++) {
		kaEntity *restored = restore.GetRestoredEntities()[i];
		restored->SetName("");
		// The copies carry the numbers of the originals. Without this, deleting a copy could empty
		// the table slot that an original still uses.
		restored->entityNumber = ENTITYNUM_NONE;
		delete restored;
	}
	entities.clear();
	gameRenderWorld = nullptr;
}

}  // namespace
