// The shared smoke pool: emission on the emitter's clock, recycling once a
// frame and while drawing, and the model rebuilt for each view time.
#include "vesk/effects/SmokeParticles.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/decl/DeclParticle.h"
#include "framework/services/ModelManager.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/models/Model.h"
#include "vesk/Game_local.h"
#include "vesk/entities/Entity.h"
#include "vesk/gamesys/SaveGame.h"

static const char *const SMOKE_MODEL_NAME = "_SmokeParticle_Snapshot_";
// the render entity reaches every area, each stage's surface every point
static const float SMOKE_ENTITY_EXTENT = 100000.0f;
static const float SMOKE_SURFACE_EXTENT = 99999.0f;

// Leaves the free list empty, so nothing can be emitted until Init has run. The handle -1 means
// that no render entity is registered.
kaSmokeParticles::kaSmokeParticles() {
	isInitialized = false;
	memset(static_cast<void *>(&smokeEntity), 0, sizeof(smokeEntity));
	smokeEntityHandle = -1;
	for (smokeParticle &smoke : pool) {
		smoke.next = nullptr;
		smoke.startTime = 0;
		smoke.index = 0;
		smoke.random.SetSeed(0);
		smoke.origin.Zero();
		smoke.axis.Zero();
		smoke.timeGroup = 0;
	}
	activeStageList.SetGranularity(16);
	freeList = nullptr;
	liveCount = 0;
	lastViewTime = -1;
}

// Starts over with every smoke free, dropping whatever was active. Between them, the free list and
// the stage lists hold each pool entry once, and liveCount is the number in the stage lists.
void kaSmokeParticles::Init() {
	if (isInitialized) {
		Shutdown();
	}
	for (int i = 0; i < MAX_SMOKE_PARTICLES; i++) {
		// Chains the array into one list in index order, with null ending it.
		pool[i].next = i + 1 < MAX_SMOKE_PARTICLES ? &pool[i + 1] : nullptr;
	}
	freeList = &pool[0];
	liveCount = 0;
	activeStageList.Clear();

	memset(static_cast<void *>(&smokeEntity), 0, sizeof(smokeEntity));
	smokeEntity.bounds.Clear();
	smokeEntity.axis.Identity();
	for (int i = 0; i < 4; i++) {
		smokeEntity.shaderParms[i] = 1.0f;
	}
	// without a render world (a dedicated server, a test) the particles are
	// still kept and recycled, only never drawn
	if (gameRenderWorld) {
		smokeEntity.hModel = renderModelManager->AllocModel();
	}
	if (smokeEntity.hModel) {
		smokeEntity.hModel->InitEmpty(SMOKE_MODEL_NAME);
		smokeEntity.noShadow = true;
		smokeEntity.bounds.AddPoint(kaVec3(-SMOKE_ENTITY_EXTENT, -SMOKE_ENTITY_EXTENT, -SMOKE_ENTITY_EXTENT));
		smokeEntity.bounds.AddPoint(kaVec3(SMOKE_ENTITY_EXTENT, SMOKE_ENTITY_EXTENT, SMOKE_ENTITY_EXTENT));
		// The model holds no smoke yet; the callback fills it for the view being drawn.
		smokeEntity.callback = ModelCallback;
		smokeEntityHandle = gameRenderWorld->AddEntityDef(&smokeEntity);
	}
	lastViewTime = -1;
	isInitialized = true;
}

void kaSmokeParticles::Shutdown() {
	// The render entity goes before the model it refers to. Resetting the handle and the model
	// pointer makes a second call do nothing.
	if (smokeEntityHandle != -1 && gameRenderWorld) {
		gameRenderWorld->FreeEntityDef(smokeEntityHandle);
	}
	smokeEntityHandle = -1;
	if (smokeEntity.hModel) {
		renderModelManager->FreeModel(smokeEntity.hModel);
	}
	smokeEntity.hModel = nullptr;
	isInitialized = false;
}

// Finds the list for a stage, or adds an empty one, so a stage has one entry however many emitters
// use it. The reference points into activeStageList, so do not keep it across a call that adds or
// removes entries.
activeSmokeStage_t &kaSmokeParticles::ActiveEntry(const kaDeclParticle *decl, const kaParticleStage *stage) {
	for (int i = 0; i < activeStageList.Num(); i++) {
		if (activeStageList[i].stage == stage) {
			return activeStageList[i];
		}
	}
	activeSmokeStage_t &entry = activeStageList.Alloc();
	entry.decl = decl;
	entry.stage = stage;
	entry.smokes = nullptr;
	return entry;
}

void kaSmokeParticles::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(activeStageList.Num());
	for (int i = 0; i < activeStageList.Num(); i++) {
		const activeSmokeStage_t &active = activeStageList[i];
		savefile->WriteParticle(active.decl);
		// A stage is saved as its index within the decl, because its address means nothing in a
		// later run.
		savefile->WriteInt(active.decl->stages.FindIndex(const_cast<kaParticleStage *>(active.stage)));
		int count = 0;
		for (const smokeParticle *smoke = active.smokes; smoke; smoke = smoke->next) {
			count++;
		}
		// The count goes ahead of the smokes so that Restore can check it against the free pool
		// before taking any.
		savefile->WriteInt(count);
		for (const smokeParticle *smoke = active.smokes; smoke; smoke = smoke->next) {
			savefile->WriteInt(smoke->startTime);
			savefile->WriteInt(smoke->index);
			savefile->WriteInt(smoke->random.GetSeed());
			savefile->WriteVec3(smoke->origin);
			savefile->WriteMat3(smoke->axis);
			savefile->WriteInt(smoke->timeGroup);
		}
	}
}

// Takes its smokes from the free list, so Init must have set up the pool beforehand. Fields are
// read in the exact order Save writes them.
void kaSmokeParticles::Restore(kaRestoreGame *savefile) {
	int numStages = 0;
	savefile->ReadInt(numStages);
	if (numStages < 0 || numStages > MAX_SMOKE_PARTICLES) {
		savefile->Error("kaSmokeParticles::Restore: %d smoke stages", numStages);
	}
	for (int i = 0; i < numStages; i++) {
		const kaDeclParticle *decl = nullptr;
		int stageNum = -1, count = 0;
		savefile->ReadParticle(decl);
		savefile->ReadInt(stageNum);
		savefile->ReadInt(count);
		if (!decl || stageNum < 0 || stageNum >= decl->stages.Num()) {
			savefile->Error("kaSmokeParticles::Restore: no stage %d of the smoke '%s'", stageNum,
				decl ? decl->GetName() : "");
		}
		// The free list holds MAX_SMOKE_PARTICLES minus liveCount entries, so a count that passes
		// this test cannot run it dry in the loop below.
		if (count < 0 || count > MAX_SMOKE_PARTICLES - liveCount) {
			savefile->Error("kaSmokeParticles::Restore: %d smokes of '%s' do not fit", count, decl->GetName());
		}
		activeSmokeStage_t &active = ActiveEntry(decl, decl->stages[stageNum]);
		// read newest first, appended in that order
		smokeParticle **tail = &active.smokes;
		// A stage may already have smokes, so the walk finds the end of its list before appending.
		while (*tail) {
			tail = &(*tail)->next;
		}
		for (int n = 0; n < count; n++) {
			smokeParticle *smoke = freeList;
			freeList = smoke->next;
			int seed = 0;
			savefile->ReadInt(smoke->startTime);
			savefile->ReadInt(smoke->index);
			savefile->ReadInt(seed);
			smoke->random.SetSeed(seed);
			savefile->ReadVec3(smoke->origin);
			savefile->ReadMat3(smoke->axis);
			savefile->ReadInt(smoke->timeGroup);
			smoke->next = nullptr;
			*tail = smoke;
			tail = &smoke->next;
			liveCount++;
		}
	}
}

// Emits the smokes that fell due during this frame for an emitter started at systemStartTime. True
// means that some stage has more to come, or that the pool ran out, so the emitter should call
// again next frame with the same start time. False means it is finished or was refused.
bool kaSmokeParticles::EmitSmoke(const kaDeclParticle *smoke, int systemStartTime, float diversity,
	const kaVec3 &origin, const kaMat3 &axis, int timeGroup) {
	// Must stay ahead of the reads of gameLocal.time and gameLocal.msec, which are to be those of
	// the emitter's time group.
	SetTimeState timeState(timeGroup);
	// a client's prediction rerun repeats frames already emitted; a server
	// without a local client draws no views, so nothing would be recycled
	if (!smoke || !gameLocal.isNewFrame || gameLocal.localClientNum < 0 || systemStartTime > gameLocal.time) {
		return false;
	}

	bool continues = false;
	// Diversity sets the seed, so equal values give equal sequences; 0.5 gives the seed 32767.
	kaRandom steppingRandom(int(diversity * 65535.0f));
	for (int s = 0; s < smoke->stages.Num(); s++) {
		const kaParticleStage *stage = smoke->stages[s];
		// Besides stages that show nothing, this keeps out a life of zero, by which FreeDead and
		// BuildStageSurface would divide.
		if (!stage->cycleMsec || !stage->material || stage->particleLife <= 0.0f) {
			continue;
		}
		const int count = stage->totalParticles;
		// The span over which the stage's particles come out: a cycle of 2000 ms with a bunching
		// of 0.5 emits them all within the first 1000 ms.
		const int finalParticleTime = int(float(stage->cycleMsec) * stage->spawnBunching);
		const int deltaMsec = gameLocal.time - systemStartTime;

		int nowCount, prevCount;
		if (finalParticleTime == 0) {
			// every particle comes out at the start time and never again
			if (deltaMsec != 0) {
				continue;
			}
			// Makes the loop below run from 0 to count - 1, the whole stage at once.
			prevCount = -1;
			nowCount = count - 1;
		} else {
			// Particles due by now against those due a frame ago. With 10 particles over 1000 ms
			// and 16 ms frames, at 304 ms nowCount is 3 and prevCount is 2, so particle 3 is
			// emitted. At 0 ms they are 0 and -1, which emits particle 0.
			nowCount = int(floorf(float(deltaMsec) / float(finalParticleTime) * float(count)));
			if (nowCount >= count) {
				nowCount = count - 1;
			}
			prevCount =
				int(floorf(float(deltaMsec - gameLocal.msec) / float(finalParticleTime) * float(count)));
			// Before the start the quotient is negative and may fall below -1; the clamp keeps the
			// first index at 0.
			if (prevCount < -1) {
				prevCount = -1;
			}
		}
		// The last particle was already out a frame ago, so this stage is done.
		if (prevCount >= count) {
			continue;
		}
		if (nowCount < count - 1) {
			continues = true;
		}

		activeSmokeStage_t &active = ActiveEntry(smoke, stage);
		for (int i = prevCount + 1; i <= nowCount; i++) {
			smokeParticle *newSmoke = freeList;
			if (!newSmoke) {
				// The remaining particles and stages are skipped for this frame; smokes already
				// emitted stay.
				gameLocal.Printf("kaSmokeParticles::EmitSmoke: no free smokes with %d active stages\n",
					activeStageList.Num());
				return true;
			}
			freeList = newSmoke->next;
			newSmoke->timeGroup = timeGroup;
			newSmoke->index = i;
			newSmoke->axis = axis;
			newSmoke->origin = origin;
			newSmoke->random = steppingRandom;
			// a long cycle of many particles would overflow the product in 32 bits
			newSmoke->startTime = systemStartTime + int(int64_t(i) * finalParticleTime / count);
			// Put at the head, so the list runs from newest to oldest. The start time set above is
			// when the particle was due, not the frame's time: particle 3 of the example starts at
			// 300 ms, not 304.
			newSmoke->next = active.smokes;
			active.smokes = newSmoke;
			liveCount++;
			// Steps the sequence so that the next smoke of this call gets a different state.
			steppingRandom.RandomInt();
		}
	}
	return continues;
}

// Returns a stage's expired smokes to the pool. A smoke of a nonzero time group is aged on the
// fast clock and the others on slowClock, which the caller chooses.
void kaSmokeParticles::FreeDead(activeSmokeStage_t &active, int slowClock) {
	const float lifeMsec = active.stage->particleLife * 1000.0f;
	// Holds the address of the pointer that leads to the current smoke, so the head and the middle
	// of the list are unlinked alike.
	smokeParticle **link = &active.smokes;
	while (smokeParticle *smoke = *link) {
		const int clock = smoke->timeGroup ? gameLocal.fast.time : slowClock;
		// With a life of 2 seconds, a smoke is freed once it is 2000 ms old, so a fraction of 1 is
		// never kept.
		if (float(clock - smoke->startTime) / lifeMsec >= 1.0f) {
			*link = smoke->next;
			smoke->next = freeList;
			freeList = smoke;
			liveCount--;
		} else {
			link = &smoke->next;
		}
	}
}

// Recycles smokes whether or not any view is drawn, which is what keeps the pool from filling up
// without a render world.
void kaSmokeParticles::FreeSmokes() {
	for (int i = 0; i < activeStageList.Num(); i++) {
		FreeDead(activeStageList[i], gameLocal.slow.time);
		if (!activeStageList[i].smokes) {
			activeStageList.RemoveIndex(i);
			// Removal moves the next entry into slot i, so the index steps back to visit it.
			i--;
		}
	}
}

void kaSmokeParticles::BuildStageSurface(activeSmokeStage_t &active, renderEntity_s *renderEntity,
	particleGen_t &g) {
	const kaParticleStage *stage = active.stage;
	kaRenderModel *model = renderEntity->hModel;
	int count = 0;
	for (const smokeParticle *smoke = active.smokes; smoke; smoke = smoke->next) {
		count++;
	}
	const int quads = count * stage->NumQuadsPerParticle();
	// Room for the most the stage can need, at 4 vertices and 6 indexes a quad: 10 smokes of 2
	// quads reserve 80 vertices and 120 indexes. Particles may write fewer.
	srfTriangles_s *tri = model->AllocSurfaceTriangles(quads * 4, quads * 6);
	if (quads > 0 && (!tri->verts || !tri->indexes)) {
		// the allocator could not hold them: this view shows none of the stage
		model->FreeSurfaceTriangles(tri);
		return;
	}
	tri->bounds[0].Set(-SMOKE_SURFACE_EXTENT, -SMOKE_SURFACE_EXTENT, -SMOKE_SURFACE_EXTENT);
	tri->bounds[1].Set(SMOKE_SURFACE_EXTENT, SMOKE_SURFACE_EXTENT, SMOKE_SURFACE_EXTENT);
	tri->numVerts = 0;

	const float lifeMsec = stage->particleLife * 1000.0f;
	for (const smokeParticle *smoke = active.smokes; smoke; smoke = smoke->next) {
		// Must be the same choice of clock as in the FreeDead call made just before, so that each
		// fraction drawn is below 1.
		const int clock = smoke->timeGroup ? gameLocal.fast.time : gameLocal.time;
		g.index = smoke->index;
		// The generator gets copies, so the smoke's own random state is untouched and it looks the
		// same in each rebuild.
		g.random = smoke->random;
		g.originalRandom = smoke->random;
		g.origin = smoke->origin;
		g.axis = smoke->axis;
		g.frac = float(clock - smoke->startTime) / lifeMsec;
		g.age = g.frac * stage->particleLife;
		// numVerts is also the write position: each particle's vertices follow directly after
		// those of the one before.
		tri->numVerts += stage->CreateParticle(&g, tri->verts + tri->numVerts);
		if (tri->numVerts > quads * 4) {
			gameLocal.Error("kaSmokeParticles::UpdateRenderEntity: miscounted verts");
		}
	}
	if (tri->numVerts == 0) {
		model->FreeSurfaceTriangles(tri);
		return;
	}

	// two triangles a quad
	static const glIndex_t quadIndexes[6] = {0, 2, 3, 0, 3, 1};
	tri->numIndexes = 0;
	// Each group of 4 vertices is one quad; the second one, at base 4, gets the indexes 4, 6, 7,
	// 4, 7, 5.
	for (int base = 0; base < tri->numVerts; base += 4) {
		for (glIndex_t corner : quadIndexes) {
			tri->indexes[tri->numIndexes++] = base + corner;
		}
	}
	modelSurface_t surface;
	surface.id = 0;
	surface.material = stage->material;
	surface.geometry = tri;
	// The triangles now belong to the model's surface; only the early returns above free them
	// here.
	model->AddSurface(surface);
}

// Rebuilds the shared smoke model for one view, one surface per active stage. It returns true only
// when the model was rebuilt for a view.
bool kaSmokeParticles::UpdateRenderEntity(renderEntity_s *renderEntity, const renderView_s *renderView) {
	// a second view at the same time (a mirror, a remote camera) draws what
	// the first built: emptying the model would take the smoke out of it
	if (renderView && renderView->time == lastViewTime && !renderView->forceUpdate) {
		return false;
	}
	// Drops the last view's surfaces; without this, they would pile up with each rebuild.
	renderEntity->hModel->InitEmpty(SMOKE_MODEL_NAME);
	if (!renderView) {
		// a query outside a view leaves the model empty, so the next view
		// builds it again whatever its time
		lastViewTime = -1;
		return false;
	}
	lastViewTime = renderView->time;

	particleGen_t g;
	// The view's part of the generator is set once; BuildStageSurface overwrites only the fields
	// that belong to a smoke.
	ParticleGenSetView(&g, renderEntity, renderView);
	for (int i = 0; i < activeStageList.Num(); i++) {
		activeSmokeStage_t &active = activeStageList[i];
		if (!active.stage->material) {
			continue;
		}
		// Expired smokes are dropped before the surface is built, so they take up no room in it.
		FreeDead(active, gameLocal.time);
		BuildStageSurface(active, renderEntity, g);
		if (!active.smokes) {
			activeStageList.RemoveIndex(i);
			i--;
		}
	}
	return true;
}

// A static function, as the render entity holds a plain callback; it passes the call on to the
// game's current smoke object, if there is one.
bool kaSmokeParticles::ModelCallback(renderEntity_s *renderEntity, const renderView_s *renderView) {
	if (!gameLocal.smokeParticles) {
		return true;
	}
	return gameLocal.smokeParticles->UpdateRenderEntity(renderEntity, renderView);
}
