// Any bytes as a collision file, read for a model (any checksum accepted):
// what it gives is traced, turned into a trace model and written out again.
#include <cstdint>

#include "CollisionFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	kaCollisionModelManagerLocal &cm = StartCollisionInput(data, size);
	try {
		kaMapFile empty;
		cm.LoadMap(&empty);  // (an unnamed map reads the input as its own file too)
		cm.LoadModel("models/fuzz", true);
		TraceEveryModel(cm);
		for (int h = 0; h < cm.numModels; h++) {
			kaFile_Memory out("out.cm");
			cm.WriteCollisionModel(&out, cm.models[h]);
		}
	} catch (const kaException &) {
	}
	cm.FreeMap();
	return 0;
}
