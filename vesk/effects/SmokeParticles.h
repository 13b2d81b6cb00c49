// The shared smoke pool: trails and puffs that entities leave in the world
// without a render entity of their own. An emitter asks every frame for the
// particles of a declaration that are due for its start time; each one is a
// record of the fixed pool until its life is over. One render entity with a
// callback draws every live particle through one dynamic model whose
// triangles are built again when a view is rendered.
#pragma once

#include "framework/services/RenderWorld.h"
#include "kalib/containers/List.h"
#include "kalib/math/Math.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

class kaDeclParticle;
class kaParticleStage;
class kaRestoreGame;
class kaSaveGame;
struct particleGen_t;

// One particle of the pool: in the free list or in one active stage's list.
struct smokeParticle {
	smokeParticle *next;
	int startTime;     // the particle's own start, ms
	int index;         // its number within its stage
	kaRandom random;   // handed to the stage when the particle is built
	kaVec3 origin;     // the emitter at emission
	kaMat3 axis;
	int timeGroup;     // the emitter's clock: 0 slow, otherwise fast
};

// A stage with live particles, newest first.
struct activeSmokeStage_t {
	const kaDeclParticle *decl;  // the declaration the stage is of
	const kaParticleStage *stage;
	smokeParticle *smokes;
};

class kaSmokeParticles {
public:
	static constexpr int MAX_SMOKE_PARTICLES = 10000;

	kaSmokeParticles();
	kaSmokeParticles(const kaSmokeParticles &) = delete;
	kaSmokeParticles &operator=(const kaSmokeParticles &) = delete;

	// Every record free and the render entity in the game's render world,
	// for a map load or a restart in place.
	void Init();
	// The render entity and its model go; the records wait for the next Init.
	void Shutdown();

	// Emits the particles of the declaration due by the emitter's game time.
	// True while the system has particles left for later frames (and when the
	// pool ran out, so that the caller tries again); false when it is done
	// or emitted nothing.
	bool EmitSmoke(const kaDeclParticle *smoke, int systemStartTime, float diversity, const kaVec3 &origin,
		const kaMat3 &axis, int timeGroup);
	// The live particles, so that a restored game shows the smoke it had:
	// each stage by its declaration and number, then its particles newest
	// first. Restore follows Init; a stage whose declaration is gone, or
	// has no such stage, is a damaged file.
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	// Recycles the particles whose life is over; once per game frame.
	void FreeSmokes();
	// Rebuilds the model's surfaces for the view; true when they changed.
	bool UpdateRenderEntity(renderEntity_s *renderEntity, const renderView_s *renderView);
	// The render entity's callback: the game's pool rebuilds its model.
	static bool ModelCallback(renderEntity_s *renderEntity, const renderView_s *renderView);

	int LiveCount() const { return liveCount; }
	int NumActiveStages() const { return activeStageList.Num(); }
	const activeSmokeStage_t &ActiveStage(int i) const { return activeStageList[i]; }
	int RenderEntityHandle() const { return smokeEntityHandle; }
	const renderEntity_s &RenderEntity() const { return smokeEntity; }

private:
	bool isInitialized;
	renderEntity_s smokeEntity;
	int smokeEntityHandle;
	smokeParticle pool[MAX_SMOKE_PARTICLES];
	kaList<activeSmokeStage_t> activeStageList;
	smokeParticle *freeList;
	int liveCount;
	int lastViewTime;  // of the last build, -1 for none

	// The entry of the stage, appended with an empty list when there is none.
	activeSmokeStage_t &ActiveEntry(const kaDeclParticle *decl, const kaParticleStage *stage);
	// Moves the dead particles of the entry to the free list; group 0 runs on
	// slowClock.
	void FreeDead(activeSmokeStage_t &active, int slowClock);
	// Writes the quads of the entry's live particles into a new surface of
	// the model (or none when nothing shows).
	void BuildStageSurface(activeSmokeStage_t &active, renderEntity_s *renderEntity, particleGen_t &g);
};
