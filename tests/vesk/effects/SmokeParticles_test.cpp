// The smoke pool: particles emitted at their stage's rate on the emitter's
// clock, the emissions refused, the pool's limit, recycling by age, the
// render entity and the quads of its model for each view, and the game's
// calls at start-up, map load, frame and shutdown.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "vesk/game/GameFixture.h"
#include "cm/CollisionModel.h"
#include "framework/decl/DeclParticle.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model_local.h"
#include "support/NullCollisionModelManager.h"
#include "support/NullModelManager.h"
#include "support/NullRenderWorld.h"
#include "kalib/services/File.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/effects/SmokeParticles.h"

namespace {

// The value only has to differ from -1, which the pool reports as its handle once it holds no
// render entity.
const int SMOKE_HANDLE = 7;

// Keeps the entity definitions added and freed.
class RecordingWorld : public NullRenderWorld {
public:
	// The entity is stored by value, so the tests work on a copy that shares the pool's model
	// through hModel.
	int AddEntityDef(const renderEntity_s *re) override {
		added.push_back(*re);
		return SMOKE_HANDLE;
	}
	void FreeEntityDef(int handle) override { freed.push_back(handle); }
	std::vector<renderEntity_s> added;
	std::vector<int> freed;
};

// Hands out real static models and counts the ones returned.
class CountingModels : public tavro_test::NullModelManager {
public:
	// The caller owns the model until it hands it back to FreeModel, which deletes it; the two
	// counters together show whether each model given out came back.
	kaRenderModel *AllocModel() override {
		allocated++;
		return new kaRenderModelStatic;
	}
	void FreeModel(kaRenderModel *model) override {
		freedModels++;
		delete model;
	}
	int allocated = 0;
	int freedModels = 0;
};

// One stage of a particle declaration built by Decl(). The material comes last with a default, so
// most specs give four values and only the refusal cases add a false.
struct StageSpec {
	int count;
	float life;       // seconds
	float deadTime;   // seconds
	float bunching;
	bool material = true;
};

class Smoke : public GameTest {
protected:
	// The order matters: the surface data and the counting model manager are in place before the
	// game starts, and gameRenderWorld is set before Init(), so that the pool's render entity and
	// model land in the recorders. The view starts zeroed, hence at time 0 with no forced update,
	// and looks from x = -100 towards the origin.
	void SetUp() override {
		GameTest::SetUp();
		R_InitTriSurfData();
		oldModels = renderModelManager;
		renderModelManager = &models;
		Add("def/world.def", "entityDef worldspawn { \"spawnclass\" \"kaWorldspawn\" }\n");
		Add("particles/smoke.prt",
			"particle puffs { { material \"m\" count 8 time 1 } { material \"m\" count 4 time 2 bunching 0.5 } }\n"
			"particle trail { { material \"m\" count 6 time 1.5 } }\n");
		ASSERT_EQ(StartGame(), "");
		gameRenderWorld = &world;
		pool = gameLocal.smokeParticles;
		ASSERT_NE(pool, nullptr);
		pool->Init();
		At(0);
		memset(static_cast<void *>(&view), 0, sizeof(view));
		view.viewAxis.Identity();
		view.viewOrigin.Set(-100.0f, 0.0f, 0.0f);
		axis.Identity();
	}
	// The base TearDown runs while the recording world and model manager are still installed, so
	// whatever the pool gives back there still has somewhere to go. The declarations are dropped
	// only afterwards, because active stages point into them, and the surface data goes last.
	void TearDown() override {
		gameLocal.isNewFrame = true;
		gameLocal.localClientNum = 0;
		GameTest::TearDown();
		gameRenderWorld = nullptr;
		renderModelManager = oldModels;
		decls.clear();
		R_ShutdownTriSurfData();
	}

	// Both clocks at the time, 16 ms frames.
	void At(int time) {
		// Emission looks at the span of msec that ends at the current time, so the frame length
		// matters as much as the clock: At(100) covers 84 to 100.
		gameLocal.time = gameLocal.slow.time = gameLocal.fast.time = time;
		gameLocal.msec = gameLocal.slow.msec = gameLocal.fast.msec = 16;
	}

	// Builds a declaration without parsing one. The cycle is life plus dead time in milliseconds,
	// so a life of 1 with a dead time of -1 gives a cycle of 0. Each declaration is held by
	// pointer, so its address stays good for the pool's active stages while the vector grows.
	const kaDeclParticle *Decl(const std::vector<StageSpec> &specs) {
		decls.emplace_back(new kaDeclParticle);
		for (const StageSpec &spec : specs) {
			kaParticleStage *stage = new kaParticleStage;
			stage->material = spec.material ? &material : nullptr;
			stage->totalParticles = spec.count;
			stage->particleLife = spec.life;
			stage->deadTime = spec.deadTime;
			stage->cycleMsec = int((spec.life + spec.deadTime) * 1000.0f);
			stage->spawnBunching = spec.bunching;
			stage->size.from = stage->size.to = 4.0f;
			decls.back()->stages.Append(stage);
		}
		return decls.back().get();
	}

	// True tells the emitter to call again because particles are still due or did not fit; false
	// means it has nothing more to emit.
	bool Emit(const kaDeclParticle *decl, int start = 0, int timeGroup = 0) {
		return pool->EmitSmoke(decl, start, 0.5f, origin, axis, timeGroup);
	}

	// (index, start time) of the stage's live particles, newest first.
	std::vector<std::pair<int, int>> Live(int stage = 0) const {
		std::vector<std::pair<int, int>> out;
		for (const smokeParticle *p = pool->ActiveStage(stage).smokes; p; p = p->next) {
			out.emplace_back(p->index, p->startTime);
		}
		return out;
	}

	// The reference points into world.added, so it must not be used after another Init() has added
	// an entity.
	renderEntity_s &Entity() {
		EXPECT_EQ(world.added.size(), 1u);
		return world.added.back();
	}
	kaRenderModel *Model() { return Entity().hModel; }

	RecordingWorld world;
	CountingModels models;
	kaRenderModelManager *oldModels = nullptr;
	kaSmokeParticles *pool = nullptr;
	kaMaterial material;
	std::vector<std::unique_ptr<kaDeclParticle>> decls;
	kaVec3 origin = kaVec3(0.0f, 0.0f, 0.0f);
	kaMat3 axis;
	renderView_s view;
};

TEST_F(Smoke, ParticlesComeOutAtTheStagesRateAcrossItsCycle) {
	// ten particles over a second, one due every 100 ms, emitted by 16 ms frames
	const kaDeclParticle *decl = Decl({{10, 1.0f, 0.0f, 1.0f}});
	// At 96 the count is 96 / 100 + 1 = 1, and at 112 it is 2. Particle 9, due at 900, comes out
	// between the frames at 896 and 912, which is where Emit() turns false. Running on past 1000
	// shows that the stage does not begin a second cycle, and that particles past their life still
	// count until something recycles them.
	for (int t = 0; t <= 1040; t += 16) {
		At(t);
		// more to come until the last one is due at 900
		EXPECT_EQ(Emit(decl), t < 900) << t;
		// each comes out in the first frame at or after its time
		EXPECT_EQ(pool->LiveCount(), std::min(t / 100 + 1, 10)) << t;
	}
	ASSERT_EQ(pool->NumActiveStages(), 1);
	// A particle's start time is the moment it was due, not the frame that emitted it: particle 1
	// comes out in the frame at 112 but starts at 100.
	std::vector<std::pair<int, int>> expected;
	for (int i = 9; i >= 0; i--) {
		expected.emplace_back(i, i * 100);
	}
	EXPECT_EQ(Live(), expected);
}

TEST_F(Smoke, TheFrameAtOneHundredEmitsTheSecondParticleAndTheNextFrameNone) {
	const kaDeclParticle *decl = Decl({{10, 1.0f, 0.0f, 1.0f}});
	At(0);
	Emit(decl);
	At(100);
	EXPECT_TRUE(Emit(decl));
	EXPECT_EQ(Live(), (std::vector<std::pair<int, int>>{{1, 100}, {0, 0}}));
	// This frame covers 100 to 116 and so touches the due time of particle 1 again; only one end
	// of the span may count, or that particle would be emitted twice.
	At(116);
	EXPECT_TRUE(Emit(decl));
	EXPECT_EQ(pool->LiveCount(), 2);
}

TEST_F(Smoke, BunchingZeroEmitsEveryParticleAtTheStartTimeOnly) {
	const kaDeclParticle *decl = Decl({{5, 1.0f, 0.0f, 0.0f}});
	At(200);
	// With bunching 0 the spacing between particles shrinks to nothing, so all five are due at 200
	// and the first call already reports that nothing is left.
	EXPECT_FALSE(Emit(decl, 200));
	EXPECT_EQ(Live(), (std::vector<std::pair<int, int>>{{4, 200}, {3, 200}, {2, 200}, {1, 200}, {0, 200}}));
	At(216);
	EXPECT_FALSE(Emit(decl, 200));
	EXPECT_EQ(pool->LiveCount(), 5);
}

TEST_F(Smoke, EmissionsThatCannotShowEmitNothing) {
	// Bunching is 0 in every case, so a stage that got past its check at time 0 would emit four
	// particles at once. The "no life" case has a zero cycle as well, as its dead time is also 0.
	struct Case {
		const char *what;
		std::vector<StageSpec> stages;
		bool newFrame;
		int localClient;
		int start;
	} cases[] = {
		{"no material", {{4, 1.0f, 0.0f, 0.0f, false}}, true, 0, 0},
		{"no life", {{4, 0.0f, 0.0f, 0.0f}}, true, 0, 0},
		{"no cycle", {{4, 1.0f, -1.0f, 0.0f}}, true, 0, 0},
		{"prediction rerun", {{4, 1.0f, 0.0f, 0.0f}}, false, 0, 0},
		{"no local client", {{4, 1.0f, 0.0f, 0.0f}}, true, -1, 0},
		{"start after now", {{4, 1.0f, 0.0f, 0.0f}}, true, 0, 1},
	};
	for (const Case &c : cases) {
		gameLocal.isNewFrame = c.newFrame;
		gameLocal.localClientNum = c.localClient;
		EXPECT_FALSE(Emit(Decl(c.stages), c.start)) << c.what;
		EXPECT_EQ(pool->LiveCount(), 0) << c.what;
	}
	gameLocal.isNewFrame = true;
	gameLocal.localClientNum = 0;
	// The frame and client flags are restored first, so the null declaration is the only reason
	// left to refuse.
	EXPECT_FALSE(pool->EmitSmoke(nullptr, 0, 0.0f, origin, axis, 0));
}

TEST_F(Smoke, AFastEmitterRunsOnTheFastClockAndTheGameClockComesBack) {
	const kaDeclParticle *decl = Decl({{10, 1.0f, 0.0f, 1.0f}});
	At(500);
	gameLocal.fast.time = 250;
	gameLocal.fast.msec = 100;
	// on the fast clock the frame from 150 to 250 covers the particle due at 200
	EXPECT_TRUE(Emit(decl, 0, 1));
	// Particles are due every 100 ms, so the fast span holds only number 2. Had the slow clock
	// been used, its span of 484 to 500 would have given number 5 at 500 instead.
	EXPECT_EQ(Live(), (std::vector<std::pair<int, int>>{{2, 200}}));
	EXPECT_EQ(gameLocal.time, 500);
	EXPECT_EQ(gameLocal.msec, 16);
	// it dies by the fast clock too
	gameLocal.slow.time = 1500;
	// By the slow clock the particle would be 1300 ms old and dead; by the fast one, still at 250,
	// it is only 50 ms old.
	pool->FreeSmokes();
	EXPECT_EQ(pool->LiveCount(), 1);
	// Its age is now 1200 - 200 = 1000 ms, exactly its life, which is enough to free it.
	gameLocal.fast.time = 1200;
	pool->FreeSmokes();
	EXPECT_EQ(pool->LiveCount(), 0);
}

TEST_F(Smoke, TheLastFreeRecordGoesAndTheNextEmissionIsRefusedWithTheMessage) {
	// With bunching 0 the whole burst is due in one call, which leaves exactly five free records
	// for the second emitter.
	const kaDeclParticle *big = Decl({{kaSmokeParticles::MAX_SMOKE_PARTICLES - 5, 1.0f, 0.0f, 0.0f}});
	const kaDeclParticle *small = Decl({{10, 1.0f, 0.0f, 0.0f}});
	EXPECT_FALSE(Emit(big));
	logged.clear();
	// five of ten fit; the caller is told to come back
	EXPECT_TRUE(Emit(small));
	EXPECT_EQ(pool->LiveCount(), kaSmokeParticles::MAX_SMOKE_PARTICLES);
	EXPECT_EQ(logged, "kaSmokeParticles::EmitSmoke: no free smokes with 2 active stages\n");
	EXPECT_EQ(Live(1).size(), 5u);
	logged.clear();
	EXPECT_TRUE(Emit(small));
	EXPECT_EQ(logged, "kaSmokeParticles::EmitSmoke: no free smokes with 2 active stages\n");
	// a new map frees every record
	pool->Init();
	EXPECT_EQ(pool->LiveCount(), 0);
	EXPECT_EQ(pool->NumActiveStages(), 0);
	// The pool was full before Init(), so this burst fits only if the records went back to the
	// free list.
	EXPECT_FALSE(Emit(big));
	EXPECT_EQ(pool->LiveCount(), kaSmokeParticles::MAX_SMOKE_PARTICLES - 5);
}

TEST_F(Smoke, ParticlesDieAtTheirLifeAndTheirStageRejoinsAtTheEnd) {
	const kaDeclParticle *a = Decl({{3, 1.0f, 0.0f, 0.0f}});
	const kaDeclParticle *b = Decl({{2, 2.0f, 0.0f, 0.0f}});
	Emit(a);
	Emit(b);
	// Life ends at an age equal to it: at 999 all five are alive, and at 1000 the three with a one
	// second life go.
	At(999);
	pool->FreeSmokes();
	EXPECT_EQ(pool->LiveCount(), 5);
	At(1000);
	pool->FreeSmokes();
	EXPECT_EQ(pool->LiveCount(), 2);
	ASSERT_EQ(pool->NumActiveStages(), 1);
	// A stage with no particles left drops out and the later ones move up, so an index into the
	// active stages does not survive FreeSmokes().
	EXPECT_EQ(pool->ActiveStage(0).stage, b->stages[0]);
	Emit(a, 1000);
	ASSERT_EQ(pool->NumActiveStages(), 2);
	EXPECT_EQ(pool->ActiveStage(1).stage, a->stages[0]);
	EXPECT_EQ(pool->LiveCount(), 5);
}

// A saved pool read back into a fresh one holds the same particles in each
// stage, newest first, with their clocks, places and random streams: the
// smoke a restored game shows is the smoke it had.
TEST_F(Smoke, ASavedPoolComesBackWithEveryParticleAsItWas) {
	// These come from the declaration manager rather than Decl(), so they have names, which
	// records() uses to tell the stages apart.
	const auto *puffs = static_cast<const kaDeclParticle *>(declManager->FindType(DECL_PARTICLE, "puffs"));
	const auto *trail = static_cast<const kaDeclParticle *>(declManager->FindType(DECL_PARTICLE, "trail"));
	ASSERT_TRUE(puffs && trail && puffs->stages.Num() == 2);
	// The origin and the last-but-three argument change with each frame, so a record restored with
	// another one's values would show up in the comparison. The trail is refused until its start
	// time of 100 has come.
	for (int t = 0; t <= 400; t += 16) {
		At(t);
		origin.Set(float(t), 0.0f, 0.0f);
		pool->EmitSmoke(puffs, 0, 0.25f, origin, axis, 0);
		pool->EmitSmoke(trail, 100, float(t) / 400.0f, origin, axis, 1);
	}
	// Puts the whole pool into comparable text: for each active stage its declaration and index,
	// then its particles in list order, so a changed order fails as surely as a changed value.
	const auto records = [this] {
		std::vector<std::string> out;
		for (int s = 0; s < pool->NumActiveStages(); s++) {
			const activeSmokeStage_t &active = pool->ActiveStage(s);
			out.push_back(std::string(active.decl->GetName()) + " " +
						  std::to_string(active.decl->stages.FindIndex(const_cast<kaParticleStage *>(active.stage))));
			for (const smokeParticle *p = active.smokes; p; p = p->next) {
				out.push_back(std::to_string(p->startTime) + " " + std::to_string(p->index) + " " +
							  std::to_string(p->random.GetSeed()) + " " + p->origin.ToString() + " " +
							  std::to_string(p->timeGroup));
			}
		}
		return out;
	};
	const std::vector<std::string> before = records();
	const int live = pool->LiveCount();
	ASSERT_EQ(pool->NumActiveStages(), 3);
	ASSERT_GT(live, 5);

	kaFile_Memory file("smoke");
	kaSaveGame save(&file);
	pool->Save(&save);
	// Emptying the pool first makes sure that what is compared later came from the file and not
	// from records left behind.
	pool->Init();
	ASSERT_EQ(pool->LiveCount(), 0);
	kaFile_Memory saved("smoke", file.GetDataPtr(), file.Length());
	kaRestoreGame restore(&saved);
	pool->Restore(&restore);
	EXPECT_EQ(pool->LiveCount(), live);
	EXPECT_EQ(records(), before);
	// the records left are free for new particles
	At(600);
	// The trail's six particles over 1500 ms are 250 ms apart, so the third is due at 100 + 500 =
	// 600, the end of this frame: one more particle, with others still to come.
	EXPECT_TRUE(pool->EmitSmoke(trail, 100, 0.5f, origin, axis, 1));
	EXPECT_EQ(pool->LiveCount(), live + 1);
}

TEST_F(Smoke, TheRenderEntityReachesEveryAreaThroughItsCallbackAndGoesAtShutdown) {
	const renderEntity_s &ent = Entity();
	EXPECT_EQ(pool->RenderEntityHandle(), SMOKE_HANDLE);
	ASSERT_NE(ent.hModel, nullptr);
	EXPECT_STREQ(ent.hModel->Name(), "_SmokeParticle_Snapshot_");
	EXPECT_EQ(ent.callback, &kaSmokeParticles::ModelCallback);
	EXPECT_TRUE(ent.noShadow);
	EXPECT_TRUE(ent.axis.Compare(mat3_identity));
	// Bounds this large keep the entity touching every area of a map wherever the emitters are, so
	// they never have to follow the particles.
	EXPECT_TRUE(ent.bounds[0].Compare(kaVec3(-100000.0f, -100000.0f, -100000.0f)));
	EXPECT_TRUE(ent.bounds[1].Compare(kaVec3(100000.0f, 100000.0f, 100000.0f)));
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(ent.shaderParms[i], 1.0f);
	}
	// a second Init gives back the first entity and model before making new ones
	pool->Init();
	EXPECT_EQ(world.freed, std::vector<int>{SMOKE_HANDLE});
	// One model comes from the Init() in SetUp and one from the call above, which means that
	// starting the game allocates none itself.
	EXPECT_EQ(models.allocated, 2);
	EXPECT_EQ(models.freedModels, 1);
	pool->Shutdown();
	EXPECT_EQ(world.freed, (std::vector<int>{SMOKE_HANDLE, SMOKE_HANDLE}));
	EXPECT_EQ(models.freedModels, 2);
	// The handle of -1 marks the entity as gone, which is why the second Shutdown() below frees
	// nothing again.
	EXPECT_EQ(pool->RenderEntityHandle(), -1);
	pool->Shutdown();
	EXPECT_EQ(world.freed.size(), 2u);
}

TEST_F(Smoke, AViewDrawsEachLiveParticleAsAQuadOfTwoTriangles) {
	// The second stage has no material and emits nothing, so it never becomes active and adds no
	// surface: two surfaces are expected, with 3 and 2 quads, in the order of emission.
	const kaDeclParticle *puffs = Decl({{3, 1.0f, 0.0f, 0.0f}, {2, 1.0f, 0.0f, 0.0f, false}});
	const kaDeclParticle *trail = Decl({{2, 1.0f, 0.0f, 0.0f}});
	origin.Set(0.0f, 0.0f, 50.0f);
	Emit(puffs);
	Emit(trail);
	view.time = 0;
	renderEntity_s &ent = Entity();
	EXPECT_TRUE(kaSmokeParticles::ModelCallback(&ent, &view));
	kaRenderModel *model = ent.hModel;
	ASSERT_EQ(model->NumSurfaces(), 2);
	const int quads[] = {3, 2};
	for (int s = 0; s < 2; s++) {
		const modelSurface_t *surf = model->Surface(s);
		EXPECT_EQ(surf->id, 0);
		EXPECT_EQ(surf->material, &material);
		const srfTriangles_s *tri = surf->geometry;
		ASSERT_EQ(tri->numVerts, 4 * quads[s]);
		ASSERT_EQ(tri->numIndexes, 6 * quads[s]);
		EXPECT_TRUE(tri->bounds[1].Compare(kaVec3(99999.0f, 99999.0f, 99999.0f)));
		for (int q = 0; q < quads[s]; q++) {
			// Each quad owns four vertices, and its two triangles share the diagonal from corner 0
			// to corner 3. The second quad's indexes therefore start at 4: 4, 6, 7, 4, 7, 5.
			const int want[6] = {0, 2, 3, 0, 3, 1};
			for (int k = 0; k < 6; k++) {
				EXPECT_EQ(tri->indexes[q * 6 + k], q * 4 + want[k]) << s << " " << q;
			}
		}
		// a 4-unit quad facing the view, at the emitter
		for (int v = 0; v < tri->numVerts; v++) {
			// The view's axis is the identity, so the quad lies in the plane x = 0, and the size
			// of 4 set by Decl() puts its corners 2 units either side of the emitter at z = 50.
			EXPECT_NEAR(tri->verts[v].xyz.x, 0.0f, 1e-4f);
			EXPECT_NEAR(std::fabs(tri->verts[v].xyz.y), 2.0f, 1e-4f);
			EXPECT_NEAR(std::fabs(tri->verts[v].xyz.z - 50.0f), 2.0f, 1e-4f);
		}
	}
}

TEST_F(Smoke, TheModelIsBuiltOncePerViewTimeUnlessTheViewForcesIt) {
	Emit(Decl({{2, 1.0f, 0.0f, 0.0f}}));
	renderEntity_s &ent = Entity();
	view.time = 10;
	EXPECT_TRUE(pool->UpdateRenderEntity(&ent, &view));
	// a second view, or a light's pass, at the same time draws the same quads
	EXPECT_FALSE(pool->UpdateRenderEntity(&ent, &view));
	ASSERT_EQ(ent.hModel->NumSurfaces(), 1);
	EXPECT_EQ(ent.hModel->Surface(0)->geometry->numVerts, 8);
	view.forceUpdate = true;
	EXPECT_TRUE(pool->UpdateRenderEntity(&ent, &view));
	// A forced build replaces the old surface; if it were added to instead, there would be two.
	EXPECT_EQ(ent.hModel->NumSurfaces(), 1);
	// outside a view the model is empty, and the next view builds it again
	EXPECT_FALSE(pool->UpdateRenderEntity(&ent, nullptr));
	EXPECT_EQ(ent.hModel->NumSurfaces(), 0);
	view.forceUpdate = false;
	// The time is still 10 and nothing is forced, so this build happens only because the call
	// without a view also forgot the last time built.
	EXPECT_TRUE(pool->UpdateRenderEntity(&ent, &view));
	EXPECT_EQ(ent.hModel->NumSurfaces(), 1);
}

TEST_F(Smoke, DrawingRecyclesTheDeadOnTheGameClock) {
	const kaDeclParticle *decl = Decl({{2, 1.0f, 0.0f, 0.0f}});
	Emit(decl);
	At(1000);
	// the slow group's clock has not moved: only drawing, on the game's
	// clock, sees them dead
	gameLocal.slow.time = 0;
	pool->FreeSmokes();
	EXPECT_EQ(pool->LiveCount(), 2);
	renderEntity_s &ent = Entity();
	view.time = 1000;
	// The result says that the model was rebuilt, not that it has something to draw: it is true
	// here with no surfaces at all.
	EXPECT_TRUE(pool->UpdateRenderEntity(&ent, &view));
	EXPECT_EQ(ent.hModel->NumSurfaces(), 0);
	EXPECT_EQ(pool->LiveCount(), 0);
	EXPECT_EQ(pool->NumActiveStages(), 0);
}

TEST_F(Smoke, TheGameOwnsThePoolAndStartsItForEachMapFreesItsDeadEachFrameAndEndsIt) {
	// Kept to check that the map load reuses the same pool. It must not be followed after the
	// game's Shutdown(), so the last check reads gameLocal's pointer instead.
	kaSmokeParticles *owned = gameLocal.smokeParticles;
	Emit(Decl({{1, 1.0f, 0.0f, 0.0f}}));
	// a map load starts the pool afresh in the map's world
	kaCollisionModelManager *oldCollision = collisionModelManager;
	tavro_test::NullCollisionModelManager noCollision;
	collisionModelManager = &noCollision;
	Add("maps/smoke.map", "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n");
	// Cleared so that the single entry expected below is the one the map load adds, which also
	// keeps Entity()'s check for exactly one valid.
	world.added.clear();
	EXPECT_EQ(GameError([this] { game->InitFromNewMap("maps/smoke.map", &world, nullptr, false, false, 1); }), "");
	// The replacement is a local object, so the old manager goes back as soon as the load is done.
	collisionModelManager = oldCollision;
	EXPECT_EQ(world.freed, std::vector<int>{SMOKE_HANDLE});
	EXPECT_EQ(world.added.size(), 1u);
	EXPECT_EQ(owned->LiveCount(), 0);

	// A life of 16 ms is one frame, so a single RunFrame() is enough to age the particle to its
	// end and free it.
	Emit(Decl({{1, 0.016f, 0.0f, 0.0f}}));
	ASSERT_EQ(owned->LiveCount(), 1);
	usercmd_t cmds[MAX_CLIENTS] = {};
	game->RunFrame(cmds);
	EXPECT_EQ(owned->LiveCount(), 0);

	world.freed.clear();
	game->MapShutdown();
	EXPECT_EQ(world.freed, std::vector<int>{SMOKE_HANDLE});
	EXPECT_EQ(owned->RenderEntityHandle(), -1);
	game->Shutdown();
	// The game is already down at this point, and the fixture's flag has to say so before
	// TearDown() runs.
	started = false;
	EXPECT_EQ(gameLocal.smokeParticles, nullptr);
}

}  // namespace
