// Any bytes as a map's world-geometry file while the map's models are built:
// its node tree chops the world's polygons.
#include <cstdint>

#include "CollisionFuzz.h"
#include "cm/MapBuilder.h"

namespace {

// A world of boxes around the origin, built for every input.
class FuzzMap : public kaMapFile {
public:
	FuzzMap() {
		name = "maps/fuzz";
		kaMapEntity *world = new kaMapEntity;
		for (int i = 0; i < 6; i++) {
			const kaVec3 lo(float(i % 3) * 96.0f - 128.0f, float(i / 3) * 96.0f - 96.0f, float(i) * 24.0f - 64.0f);
			world->AddPrimitive(cm_test::BoxBrush(kaBounds(lo, lo + kaVec3(64, 48, 40)), "textures/fuzz"));
		}
		AddEntity(world);
	}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static FuzzMap *map = new FuzzMap;
	kaCollisionModelManagerLocal &cm = StartCollisionInput(data, size);
	try {
		cm.LoadMap(map);  // (the input is offered as the collision file too)
		TraceEveryModel(cm);
	} catch (const kaException &) {
	}
	cm.FreeMap();
	return 0;
}
