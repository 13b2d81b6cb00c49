// Any bytes as a height field loaded as a model: the square grid of samples
// read, the island above 1 made into a triangle grid and the model finished;
// every index of every surface is then checked against its vertices.
#include <cstdint>

#include "ModelFuzz.h"
#include "renderer/models/Model_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	StartModelFuzz(data, size);
	kaRenderModelStatic model;
	try {
		model.InitFromFile("models/fuzz.flt");
	} catch (const kaException &) {
		return 0;
	}
	for (int i = 0; i < model.NumSurfaces(); i++) {
		const srfTriangles_s *tri = model.Surface(i)->geometry;
		if (!tri) {
			continue;
		}
		for (int j = 0; j < tri->numIndexes; j++) {
			if (tri->indexes[j] < 0 || tri->indexes[j] >= tri->numVerts) {
				__builtin_trap();
			}
		}
	}
	return 0;
}
