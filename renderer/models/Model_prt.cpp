// Particle-system models: a particle declaration drawn as a model. Nothing is
// simulated: every frame the view's time alone decides which particles of
// each stage are alive and how old they are, and the stage writes their quads.
#include "renderer/models/Model_local.h"

#include <cassert>
#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclParticle.h"
#include "framework/services/RenderWorld.h"
#include "kalib/services/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/TriSurf.h"

static const char *PRT_SNAPSHOT_NAME = "_ParametricParticle_Snapshot_";
static const int PRT_PARM_TIMEOFFSET = 4;  // seconds added to the view's time
static const int PRT_PARM_DIVERSITY = 5;   // 0 to 1: picks the random streams
static const int PRT_PARM_STOPTIME = 8;    // seconds; 0 = never stops

namespace {

// The snapshot remembers, per surface, how many quads its arrays hold, so that
// a declaration reloaded with more particles gets new arrays.
class kaParticleSnapshot : public kaRenderModelStatic {
public:
	kaList<int> quadRoom;  // parallel to surfaces
};

}  // namespace

kaRenderModelPrt::kaRenderModelPrt() {
	particleSystem = nullptr;
	softeningRadii.SetGranularity(16);
}

// The declaration a model's name draws: an entity names the particle system
// "smoke.prt", whose declaration is "smoke".
static const kaDeclParticle *ParticleOf(const kaStr &modelName) {
	kaStr declName = modelName;
	kaStr extension;
	declName.ExtractFileExtension(extension);
	if (extension.Icmp("prt") == 0) {
		declName.StripFileExtension();
	}
	return static_cast<const kaDeclParticle *>(declManager->FindType(DECL_PARTICLE, declName.c_str(), true));
}

void kaRenderModelPrt::InitFromFile(const char *fileName) {
	name = fileName;
	particleSystem = ParticleOf(name);
	SetSofteningRadii();
}

void kaRenderModelPrt::TouchData() {
	particleSystem = ParticleOf(name);
}

int kaRenderModelPrt::Memory() const {
	int total = kaRenderModelStatic::Memory();
	if (particleSystem) {
		total += int(sizeof(kaDeclParticle)) + particleSystem->stages.Num() * 4;
	}
	return total;
}

dynamicModelType_t kaRenderModelPrt::IsDynamicModel() const {
	return DM_CONTINUOUS;
}

kaBounds kaRenderModelPrt::Bounds(const renderEntity_s *) const {
	return particleSystem ? particleSystem->bounds : kaBounds(vec3_origin, vec3_origin);
}

float kaRenderModelPrt::DepthHack() const {
	return particleSystem ? particleSystem->depthHack : 0.0f;
}

void kaRenderModelPrt::SetSofteningRadii() {
	softeningRadii.Clear();
	if (!particleSystem) {
		return;
	}
	for (int i = 0; i < particleSystem->stages.Num(); i++) {
		const kaParticleStage *stage = particleSystem->stages[i];
		float radius = -1.0f;
		if (stage->orientation == POR_VIEW) {
			const float size = stage->size.Max();
			const float aspect = stage->aspect.Max();
			const float extent = size * (aspect > 1.0f ? aspect : 1.0f);
			radius = extent <= 2.0f ? 0.0f : extent * 0.8f * 0.5f;
		}
		softeningRadii.Append(radius);
	}
}

float kaRenderModelPrt::SofteningRadius(int stage) const {
	assert(particleSystem);
	assert(stage >= 0 && stage < softeningRadii.Num());
	return softeningRadii[stage];
}

// New geometry for count quads; its indexes are written once.
static srfTriangles_s *AllocParticleGeometry(int count) {
	srfTriangles_s *tri = R_AllocStaticTriSurf();
	tri->frameTemporaryCache = true;
	R_AllocStaticTriSurfVerts(tri, 4 * count);
	R_AllocStaticTriSurfIndexes(tri, 6 * count);
	R_AllocStaticTriSurfPlanes(tri, 6 * count);
	for (int q = 0; q < count; q++) {
		glIndex_t *index = tri->indexes + q * 6;
		const int base = q * 4;
		index[0] = base;
		index[1] = base + 2;
		index[2] = base + 3;
		index[3] = base;
		index[4] = base + 3;
		index[5] = base + 1;
	}
	return tri;
}

kaRenderModel *kaRenderModelPrt::InstantiateDynamicModel(const renderEntity_s *ent, const viewDef_s *view,
	kaRenderModel *cachedModel) {
	if (cachedModel && !r_useCachedDynamicModels.GetBool()) {
		delete cachedModel;
		cachedModel = nullptr;
	}
	if (!ent || !view || r_skipParticles.GetBool() || !particleSystem) {
		delete cachedModel;
		return nullptr;
	}

	kaParticleSnapshot *snapshot = nullptr;
	if (kaRenderModelStatic *reused = R_ReuseSnapshot(cachedModel, PRT_SNAPSHOT_NAME)) {
		snapshot = dynamic_cast<kaParticleSnapshot *>(reused);
		if (!snapshot) {
			delete reused;
		}
	}
	if (!snapshot) {
		snapshot = new kaParticleSnapshot;
		snapshot->InitEmpty(PRT_SNAPSHOT_NAME);
	}

	particleGen_t g;
	ParticleGenSetView(&g, ent, &view->renderView);
	g.axis.Identity();
	g.origin.Zero();
	g.random.SetSeed(0);
	g.originalRandom.SetSeed(0);

	const int viewTime = view->renderView.time;
	for (int stageNum = 0; stageNum < particleSystem->stages.Num(); stageNum++) {
		const kaParticleStage *stage = particleSystem->stages[stageNum];
		if (!stage->material || !stage->cycleMsec) {
			continue;
		}
		if (stage->hidden) {
			int at;
			if (snapshot->FindSurfaceWithId(stageNum, at)) {
				snapshot->quadRoom.RemoveIndex(at);
			}
			snapshot->DeleteSurfaceWithId(stageNum);
			continue;
		}

		const int stageAge = R_TruncateToInt(
			float(viewTime) + ent->shaderParms[PRT_PARM_TIMEOFFSET] * 1000.0f - stage->timeOffset * 1000.0f);
		const int stageCycle = stageAge / stage->cycleMsec;
		const int count = stage->totalParticles * stage->NumQuadsPerParticle();

		int surfaceNum;
		if (snapshot->FindSurfaceWithId(stageNum, surfaceNum) && snapshot->quadRoom[surfaceNum] < count) {
			snapshot->quadRoom.RemoveIndex(surfaceNum);
			snapshot->DeleteSurfaceWithId(stageNum);
		}
		srfTriangles_s *tri;
		if (snapshot->FindSurfaceWithId(stageNum, surfaceNum)) {
			tri = snapshot->surfaces[surfaceNum].geometry;
			R_FreeVertexCachesKeepingIndexes(tri);
		} else {
			modelSurface_t surf;
			surf.id = stageNum;
			surf.material = stage->material;
			surf.geometry = tri = AllocParticleGeometry(count);
			snapshot->AddSurface(surf);
			snapshot->quadRoom.Append(count);
		}

		// Particles of the current cycle draw from one stream, those of the
		// cycle before from another; the entity's diversity shifts both.
		const int diversity = R_TruncateToInt(ent->shaderParms[PRT_PARM_DIVERSITY] * 32767.0f);
		kaRandom steppingRandom((((stageCycle - 1) & 31) << 10) ^ diversity);
		kaRandom steppingRandom2(((stageCycle & 31) << 10) ^ diversity);

		int numVerts = 0;
		const float stopTime = ent->shaderParms[PRT_PARM_STOPTIME];
		for (int index = 0; index < stage->totalParticles; index++) {
			g.index = index;
			steppingRandom.RandomInt();
			steppingRandom2.RandomInt();

			const int bunchOffset = R_TruncateToInt(stage->particleLife * 1000.0f * stage->spawnBunching *
				float(index) / float(stage->totalParticles));
			// Ages near the ends of an int would wrap: they are kept in 64 bits.
			const long long particleAge = (long long)stageAge - bunchOffset;
			const int particleCycle = int(particleAge / stage->cycleMsec);
			if (particleCycle < 0) {
				continue;
			}
			if (stage->cycles != 0.0f && stage->cycles <= float(particleCycle)) {
				continue;
			}
			g.random = g.originalRandom = particleCycle == stageCycle ? steppingRandom2 : steppingRandom;

			const int inCycleTime = int(particleAge - (long long)particleCycle * stage->cycleMsec);
			if (stopTime != 0.0f && stopTime * 1000.0f <= float((long long)viewTime - inCycleTime)) {
				continue;
			}
			// A stage without life time gives no fraction: nothing is drawn.
			g.frac = float(inCycleTime) / (stage->particleLife * 1000.0f);
			if (!(g.frac >= 0.0f && g.frac <= 1.0f)) {
				continue;
			}
			g.age = g.frac * stage->particleLife;
			numVerts += stage->CreateParticle(&g, tri->verts + numVerts);
		}
		assert((numVerts & 3) == 0 && numVerts <= 4 * count);

		const int numIndexes = numVerts / 4 * 6;
		if (tri->indexCache) {
			// An index cache packed to 16 bits holds two bytes an index.
			const int held = tri->indexCache->size / (tri->indexCache->indexType == GL_UNSIGNED_SHORT ? 2 : 4);
			if (held < numIndexes) {
				vertexCache.Free(tri->indexCache);
				tri->indexCache = nullptr;
			}
		}
		tri->tangentsCalculated = false;
		tri->facePlanesCalculated = false;
		tri->numVerts = numVerts;
		tri->numIndexes = numIndexes;
		tri->bounds = stage->bounds;
	}
	return snapshot;
}
