// Any bytes as a map's world-geometry file: loaded into a render world, which
// is then asked where points and boxes lie, traced through along its area tree
// and against its area models, and given an entity that is linked into the
// areas its box reaches, before the world is freed again.
#include "RendererFuzz.h"
#include "framework/services/ModelManager.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/models/Model.h"

namespace {

void Query(kaRenderWorldLocal &world) {
	const kaVec3 points[] = {kaVec3(0, 0, 0), kaVec3(100, 5, -7), kaVec3(-300, 40, 64), kaVec3(1e5f, -1e5f, 3)};
	for (const kaVec3 &p : points) {
		world.PointInArea(p);
	}
	int areas[16];
	world.BoundsInAreas(kaBounds(kaVec3(-512, -512, -512), kaVec3(512, 512, 512)), areas, 16);
	for (int i = 0; i < world.NumAreas(); i++) {
		world.NumPortalsInArea(i);
		world.CheckAreaForPortalSky(i);
	}
	modelTrace_s trace;
	world.FastWorldTrace(trace, kaVec3(-1000, 1, 2), kaVec3(1000, -3, 4));
	world.Trace(trace, kaVec3(-1000, 1, 2), kaVec3(1000, -3, 4), 0.0f, true, false);
	for (int i = 0; i < world.entityDefs.Num(); i++) {
		world.ModelTrace(trace, i, kaVec3(0, -1000, 0), kaVec3(0, 1000, 0), 2.0f);
	}
	if (world.NumPortals() > 0) {
		world.SetPortalState(1, 7);
		world.AreasAreConnected(0, world.NumAreas() - 1, PORTAL_BLOCKS_VIEW);
	}
	if (!world.localModels.Num()) {
		return;
	}
	renderEntity_s re{};
	re.hModel = world.localModels[0];
	re.axis = mat3_identity;
	re.bounds = kaBounds(kaVec3(-64, -64, -64), kaVec3(64, 64, 64));
	world.FreeEntityDef(world.AddEntityDef(&re));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static OneMaterial decls("fuzz/wall");
	StartRendererFuzz(decls, data, size);
	static bool started = (renderModelManager->Init(), true);
	(void)started;

	kaRenderWorldLocal *world = new kaRenderWorldLocal;
	try {
		if (world->InitFromMap("maps/fuzz")) {
			Query(*world);
		}
	} catch (const kaException &) {
	}
	delete world;
	R_ToggleSmpFrame();
	return 0;
}
