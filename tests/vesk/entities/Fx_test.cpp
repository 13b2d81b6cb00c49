// The effect entity: its actions' delays, restarts and fired names, the
// one-shot actions, activation spacing and what follows the end of an
// effect, the refused self-spawning action, snapshots, the teleporter, and
// effects started on an entity from scripts.
#include "EntityFixture.h"
#include "kalib/BitMsg.h"
#include "kalib/services/File.h"
#include "support/NullRenderWorld.h"
#include "vesk/entities/GameEffects.h"
#include "vesk/entities/EntityCVars.h"
#include "vesk/entities/Fx.h"
#include "vesk/gamesys/SaveGame.h"

namespace {

// Keeps the lights and models added, by handle.
class FxWorld : public NullRenderWorld {
public:
	// The handle is the index in the list. Freeing a light only notes its handle and keeps the
	// entry, so later handles do not shift.
	int AddLightDef(const renderLight_s *rl) override {
		lights.push_back(*rl);
		return int(lights.size()) - 1;
	}
	void UpdateLightDef(int handle, const renderLight_s *rl) override { lights[size_t(handle)] = *rl; }
	void FreeLightDef(int handle) override { freedLights.push_back(handle); }
	int AddEntityDef(const renderEntity_s *re) override {
		models.push_back(*re);
		return int(models.size()) - 1;
	}
	void UpdateEntityDef(int handle, const renderEntity_s *re) override { models[size_t(handle)] = *re; }
	std::vector<renderLight_s> lights;
	std::vector<int> freedLights;
	std::vector<renderEntity_s> models;
};

// Records the decals, pushes and view kicks effects ask for.
class RecordedEffects : public kaGameEffectsNull {
public:
	// The log entry holds the material, depth, parallel flag and size, with the floats cut to
	// whole numbers so they compare as text.
	void ProjectDecal(const kaVec3 &, const kaVec3 &, float depth, bool parallel, float size, const char *material,
		float) override {
		log.push_back("decal " + std::string(material) + " " + std::to_string(int(depth)) + " " +
			std::to_string(parallel) + " " + std::to_string(int(size)));
	}
	void RadiusPush(const kaVec3 &, float radius, float push, const kaEntity *, const kaEntity *, float,
		bool) override {
		log.push_back("push " + std::to_string(int(radius)) + " " + std::to_string(int(push)));
	}
	void DamageImpulse(kaEntity *player, const kaVec3 &, const kaDict &kick) override {
		log.push_back(std::string("kick ") + player->GetName() + " " + kick.GetString("kick_amplitude"));
	}
	std::vector<std::string> log;
};

// The tests address the actions of fx/timed by index: 0 is the light, 1 the smoke, 2 the decal and
// 3 the sound that fires it. fx/tremor and fx/still differ in the shake's distance alone, 300
// against 0.
const char *const effects =
	"fx fx/timed {\n"
	"  { name \"late\" delay 0.5 duration 1 light \"lights/round\", 1, 0.5, 0, 100 }\n"
	"  { duration 2 restart 1 random 1, 3 particle \"smoke.prt\" }\n"
	"  { name \"bang\" delay 5 duration 1 decal \"textures/scorch\" size 12 }\n"
	"  { duration 1 fire \"bang\" sound \"boom\" }\n"
	"}\n"
	"fx fx/short { { duration 0.2 model \"flash\" } }\n"
	"fx fx/tremor { { duration 1 shake 0.5, 2, 300, 0, 20 } }\n"
	"fx fx/still { { duration 1 shake 0.5, 2, 0, 0, 20 } }\n"
	"fx fx/again { { duration 1 shockwave \"wave_again\" } }\n"
	"fx fx/wave { { duration 1 shockwave \"\" } }\n";

class FxTest : public EntityTest {
protected:
	void SetUp() override {
		EntityTest::SetUp();
		Add("fx/test.fx", effects);
		// "wave_again" is itself an effect entity that plays fx/again, the effect whose shockwave
		// names it, so the two form a ring. The duration of "func_shockwave" is in milliseconds.
		Add("def/fx.def",
			"entityDef func_shockwave { \"spawnclass\" \"TestEntity\" \"duration\" \"300\" }\n"
			"entityDef wave_again { \"spawnclass\" \"kaEntityFx\" \"fx\" \"fx/again\" \"start\" \"1\" }\n");
		gameRenderWorld = &world;
		// The recorder replaces the global effects object, so the old one is kept for TearDown to
		// put back.
		oldEffects = gameEffects;
		gameEffects = &recorded;
		Start("scriptEvent void startFx(string fx);\n"
			  "void fxOnSelf() { e = $carrier; e.startFx(\"fx/short\"); }\n");
		// The tests count their times from 1000.
		At(1000);
	}
	void TearDown() override {
		gameEffects = oldEffects;
		// The variable outlives the test that sets it, so it is reset here for the tests that
		// follow.
		g_skipFX.SetBool(false);
		EntityTest::TearDown();
	}
	// The game's clocks at the time, the events due by then run.
	void At(int time) {
		// The old time becomes the previous one before all three clocks move on. Events run last,
		// so they see the new time.
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time = gameLocal.slow.time = gameLocal.fast.time = time;
		kaEvent::ServiceEvents();
	}
	kaEntityFx *Fx(std::initializer_list<std::pair<const char *, const char *>> keys) {
		return Make<kaEntityFx>(keys);
	}
	// Asks by slot because the entity itself may already be deleted.
	bool Removed(int slot) const { return !gameLocal.entities[slot]; }
	// The entity spawned last.
	kaEntity *Newest() const {
		// Takes the highest slot in use, skipping the empty ones that removed entities leave.
		for (int i = gameLocal.numEntities - 1; i >= 0; i--) {
			if (gameLocal.entities[i]) {
				return gameLocal.entities[i];
			}
		}
		return nullptr;
	}
	// Hands the entity over to its own removal.
	void LetGo(kaEntity *ent) {
		// To be called before the removal runs; otherwise the fixture would delete the entity a
		// second time.
		for (auto &owned : entities) {
			if (owned.get() == ent) {
				owned.release();
			}
		}
	}

	FxWorld world;
	RecordedEffects recorded;
	kaGameEffects *oldEffects = nullptr;
};

TEST_F(FxTest, ActionsWaitForTheirDelayRestartWithANewDrawAndFireNamedActions) {
	// "triggered" keeps the effect from starting by itself, so Setup can be called alone and the
	// actions read before anything runs.
	kaEntityFx *fx = Fx({{"fx", "fx/timed"}, {"triggered", "1"}});
	fx->Setup("fx/timed");
	ASSERT_EQ(fx->Actions().Num(), 4);
	// The longest action sets the duration: the decal needs 5 + 1 = 6 seconds, the smoke at most 3
	// + 2 and the light 0.5 + 1.
	EXPECT_EQ(fx->Duration(), 6000) << "the decal's delay and duration";
	const float smokeDelay = fx->Actions()[1].delay;
	// "random 1, 3" draws the delay from 1 up to but not including 3 seconds.
	EXPECT_GE(smokeDelay, 1.0f);
	EXPECT_LT(smokeDelay, 3.0f);

	fx->Start(1000);
	// The light's delay of 0.5 seconds after the start at 1000 ends at 1500, so one millisecond
	// earlier nothing is there.
	fx->Run(1499);
	EXPECT_TRUE(world.lights.empty()) << "half a second after the start";
	fx->Run(1500);
	ASSERT_EQ(world.lights.size(), 1u);
	EXPECT_EQ(world.lights[0].lightRadius, kaVec3(100, 100, 100));
	EXPECT_EQ(world.lights[0].shaderParms[1], 0.5f);

	// the sound fired "bang" on its first step: the decal runs on the next
	EXPECT_EQ(fx->Actions()[2].delay, 0.0f);
	EXPECT_TRUE(fx->Actions()[3].soundStarted);
	// Two more runs give one decal, so an action that has fired does not fire again while the
	// effect goes on.
	fx->Run(1600);
	fx->Run(1700);
	EXPECT_EQ(recorded.log, (std::vector<std::string>{"decal textures/scorch 8 1 12"})) << "once a run";

	// the smoke ends two seconds after its actual start and draws its next delay then
	const int end = 1000 + int(smokeDelay * 1000.0f) + 2000;
	// A copy of the generator foretells the next draw without using it up. It has to be taken
	// after the earlier draws, and nothing may draw from the game's generator until the restart.
	kaRandom draw = gameLocal.random;
	fx->Run(end - 1);
	EXPECT_EQ(fx->Actions()[1].startTime, 1000);
	fx->Run(end);
	// The restart counts from the moment the action ended, and the new delay is 1 + draw * (3 - 1)
	// seconds.
	EXPECT_EQ(fx->Actions()[1].startTime, end);
	EXPECT_FLOAT_EQ(fx->Actions()[1].delay, 1.0f + draw.RandomFloat() * 2.0f);

	fx->Stop();
	EXPECT_EQ(fx->StartedAt(), -1);
	// Stopping gives back the light, which was the first one added and so has handle 0.
	EXPECT_EQ(world.freedLights, (std::vector<int>{0}));
}

TEST_F(FxTest, ShakesKickNearbyPlayersAndPushOnlyWithADistance) {
	// The player takes slot 0 and numClients is set to 1, so the shake finds it among the clients.
	// At 100 units it is inside the tremor's distance of 300 and outside the other's 0.
	TestEntity *player = SpawnAt<TestEntity>(0);
	player->SetName("player1");
	player->SetOrigin(kaVec3(100, 0, 0));
	gameLocal.numClients = 1;
	for (const char *name : {"fx/tremor", "fx/still"}) {
		kaEntityFx *fx = Fx({{"fx", name}, {"triggered", "1"}});
		fx->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(nullptr));
		// Two thinks show that a shake kicks and pushes once per start and not on every think.
		fx->Think();
		fx->Think();
	}
	gameLocal.numClients = 0;
	// Both entries come from fx/tremor: the kick with its amplitude of 2, and the push with its
	// distance of 300 and strength of 20. fx/still adds nothing.
	EXPECT_EQ(recorded.log, (std::vector<std::string>{"kick player1 2.000000", "push 300 20"}));
}

TEST_F(FxTest, ActivationsAreSpacedAndTheEndRemovesRestartsOrWaits) {
	// two activations in one millisecond start the effect once
	kaEntityFx *waiting = Fx({{"fx", "fx/short"}, {"triggered", "1"}});
	waiting->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(nullptr));
	waiting->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(nullptr));
	waiting->Run(1000);
	// One model shows that the second activation, at the same time as the first, was dropped.
	EXPECT_EQ(world.models.size(), 1u);
	EXPECT_EQ(waiting->StartedAt(), 1000);

	kaEntityFx *once = Fx({{"fx", "fx/short"}, {"start", "1"}});
	const int onceSlot = once->entityNumber;
	// This effect is not triggered, so it removes itself when it ends and the fixture must not own
	// it any more.
	LetGo(once);
	At(1016);  // its start, posted at spawn
	EXPECT_EQ(once->StartedAt(), 1016);

	// The first effect ran from 1000 for 200 milliseconds and ended at 1200, the second from 1016
	// to 1216, so both are over now.
	At(1216);  // both effects end
	EXPECT_EQ(waiting->StartedAt(), -1);
	EXPECT_EQ(once->StartedAt(), -1);
	At(1300);
	EXPECT_FALSE(Removed(onceSlot)) << "removed a tenth of a second after the end";
	// 1216 + 100 = 1316 is when the removal falls due.
	At(1316);
	EXPECT_TRUE(Removed(onceSlot));
	EXPECT_TRUE(gameLocal.entities[waiting->entityNumber]) << "a triggered effect waits, set up";
	// It was started first at 1000, and by now it can be started again without a new setup.
	waiting->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(nullptr));
	EXPECT_EQ(waiting->StartedAt(), 1316);

	// With effects switched off StartFx gives null, so its callers have to be ready for that.
	g_skipFX.SetBool(true);
	EXPECT_EQ(kaEntityFx::StartFx("fx/short", &vec3_origin, nullptr, nullptr, false), nullptr);
}

TEST_F(FxTest, AShockwaveThatStartsItsOwnEffectIsRefused) {
	// Emptied so that the message looked for below must come from this effect.
	logged.clear();
	kaEntityFx *fx = Fx({{"fx", "fx/again"}, {"triggered", "1"}});
	fx->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(nullptr));
	fx->Run(1000);
	EXPECT_TRUE(Printed("shockwave 'wave_again' starts the effect 'fx/again' again")) << logged;
	// Had the entity spawned, its effect would have spawned another one, and so on without end.
	EXPECT_EQ(Newest(), fx) << "nothing spawned";
	// Without this mark the refused action would be tried, and reported, again on each run.
	EXPECT_TRUE(fx->Actions()[0].shakeStarted) << "the action counts as fired";

	// the default shock wave is placed and removed after its duration
	kaEntityFx *wave = Fx({{"fx", "fx/wave"}, {"triggered", "1"}, {"origin", "0 0 64"}});
	wave->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(nullptr));
	wave->Run(1000);
	// An empty shockwave name stands for "func_shockwave", which is spawned at the effect's own
	// origin.
	kaEntity *shock = Newest();
	ASSERT_NE(shock, wave);
	EXPECT_TRUE(shock->IsType(TestEntity::Type));
	EXPECT_EQ(shock->GetPhysics()->GetOrigin(), kaVec3(0, 0, 64));
	const int slot = shock->entityNumber;
	// Spawned at 1000 with a duration of 300, it goes at 1300; 1284 is one tic of 16 milliseconds
	// before that.
	At(1284);
	EXPECT_FALSE(Removed(slot));
	At(1300);
	EXPECT_TRUE(Removed(slot));
}

TEST_F(FxTest, ClientsPlayOnlyRecentEffectsFromSnapshots) {
	kaEntityFx *server = Fx({{"fx", "fx/short"}, {"triggered", "1"}});
	server->Setup("fx/short");
	server->Start(1000);
	byte buffer[256] = {};
	kaBitMsg out;
	out.Init(buffer, sizeof(buffer));
	kaBitMsgDelta write;
	// Without a base message the state is written in full and not as a difference, and the reader
	// below is set up the same way.
	write.Init(nullptr, nullptr, &out);
	server->WriteToSnapshot(write);

	struct Case {
		int now, lapse;
		int startedAt;
	};
	// The effect started at 1000. At 2500 it is 1500 old, too old for a lapse of 1000 but not for
	// 2000, and at 1500 it is only 500 old. An effect that is too old reports 0, which differs
	// from the -1 of one still waiting.
	const Case cases[] = {{2500, 1000, 0}, {2500, 2000, 1000}, {1500, 1000, 1000}};
	for (const Case &c : cases) {
		// Set before the spawn, since the entity must come up as a client's, and cleared again
		// after the snapshot is read.
		gameLocal.isClient = true;
		kaEntityFx *client = Fx({{"effect_lapse", std::to_string(c.lapse).c_str()}});
		EXPECT_EQ(client->StartedAt(), -1) << "a client's effect waits for its snapshot";
		gameLocal.time = c.now;
		kaBitMsg in;
		in.Init(static_cast<const byte *>(buffer), sizeof(buffer));
		// The reader gets the number of bytes written, so it cannot run on into the unused rest of
		// the buffer.
		in.SetSize(out.GetSize());
		kaBitMsgDelta read;
		read.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&in));
		client->ReadFromSnapshot(read);
		gameLocal.isClient = false;
		EXPECT_EQ(client->StartedAt(), c.startedAt) << c.now << " " << c.lapse;
		EXPECT_EQ(client->EffectName() != nullptr, c.startedAt != 0);
	}
}

TEST_F(FxTest, ARestoredEffectShowsItsLightsAgainAndRefusesAnotherActionCount) {
	kaEntityFx *fx = Fx({{"name", "timed"}, {"fx", "fx/timed"}, {"triggered", "1"}});
	fx->Setup("fx/timed");
	fx->Start(1000);
	fx->Run(1500);
	ASSERT_EQ(world.lights.size(), 1u);
	std::string bytes;
	{
		kaFile_Memory file("fx.sav");
		kaSaveGame save(&file);
		save.AddObject(fx);
		save.WriteObjectList();
		save.Close();
		bytes.assign(file.GetDataPtr(), size_t(file.Length()));
	}
	// Kept because the entity is deleted on the next line and its copy has to go into the same
	// slot.
	const int slot = fx->entityNumber;
	entities.clear();  // a restore takes the place of the map's entities
	// the action count follows the declaration's name, the last time it is written
	const std::string name("\x08\0\0\0fx/timed", 12);
	// The saved name is a length of 4 bytes and 8 characters, so the count starts 12 bytes after
	// the match.
	const size_t countAt = bytes.rfind(name) + name.size();
	for (int count : {4, 40}) {
		std::string stream = bytes;
		// 4 is the true count and leaves the stream as it was. 40 does not fit the declaration's
		// four actions and must be refused before that many are read.
		memcpy(&stream[countAt], &count, 4);
		kaFile_Memory file("fx.sav", stream.data(), int(stream.size()));
		kaRestoreGame restore(&file);
		restore.CreateObjects();
		const tavro_test::caught_t caught = GameFailure([&] { restore.RestoreObjects(); });
		if (count == 40) {
			EXPECT_EQ(caught, tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT, "'fx/timed'"));
			continue;  // the failed restore freed its objects (the last case: they leave their names behind)
		}
		EXPECT_EQ(caught.text, "");
		ASSERT_EQ(restore.GetRestoredEntities().Num(), 1);
		kaEntityFx *copy = static_cast<kaEntityFx *>(restore.GetRestoredEntities()[0]);
		EXPECT_EQ(copy->StartedAt(), 1000);
		ASSERT_EQ(copy->Actions().Num(), 4);
		// The world still lists the original's light as handle 0, so the copy's light becomes
		// handle 1 and the list has two entries.
		EXPECT_EQ(copy->Actions()[0].lightDefHandle, 1) << "the saved light added again";
		EXPECT_EQ(world.lights.size(), 2u);
		gameLocal.entities[slot] = copy;  // as the game's restore fills the table
		delete copy;
	}
}

TEST_F(FxTest, TeleportersMoveTheirActivatorAfterTheActionDelay) {
	// The delay is in seconds: activated at 1000, the teleporter moves the traveller at 3000.
	kaTeleporter *teleporter =
		Make<kaTeleporter>({{"origin", "100 0 0"}, {"angle", "90"}, {"fxActionDelay", "2"}});
	Recorder *traveller = Make({{"name", "traveller"}});
	teleporter->ProcessEvent(&EV_Activate, traveller);
	At(2000);
	Recorder *late = Make({{"name", "late"}});
	// Falls inside the two seconds that began at 1000, so it is dropped and not queued. The last
	// check, at 5000, is well past 4000, when this move would have been due.
	teleporter->ProcessEvent(&EV_Activate, late);  // less than two seconds later
	// One tic before the move is due, the traveller is still where it spawned.
	At(2984);
	EXPECT_EQ(traveller->GetPhysics()->GetOrigin(), vec3_origin);
	At(3000);
	EXPECT_EQ(traveller->GetPhysics()->GetOrigin(), kaVec3(100, 0, 0));
	EXPECT_NEAR(traveller->GetPhysics()->GetAxis()[0].y, 1.0f, 1e-5f) << "turned to the angle";
	At(5000);
	EXPECT_EQ(late->GetPhysics()->GetOrigin(), vec3_origin);
}

TEST_F(FxTest, AScriptStartsAnEffectBoundToItsEntity) {
	Recorder *carrier = Make({{"name", "carrier"}, {"origin", "10 20 30"}});
	EXPECT_EQ(RunScript("fxOnSelf"), "");
	ASSERT_TRUE(Newest()->IsType(kaEntityFx::Type));
	kaEntityFx *fx = static_cast<kaEntityFx *>(Newest());
	// The script made the effect, so it is handed to the fixture here to be freed with the rest.
	entities.emplace_back(fx);
	EXPECT_EQ(fx->GetBindMaster(), carrier);
	// The effect is placed at the carrier's origin as well as bound to it.
	EXPECT_EQ(fx->GetPhysics()->GetOrigin(), kaVec3(10, 20, 30));
	EXPECT_STREQ(fx->EffectName(), "fx/short");
	// The effect is set up when the script calls, but its start is a posted event, so it begins
	// with the next tic.
	At(1016);
	EXPECT_EQ(fx->StartedAt(), 1016);
}

}  // namespace
