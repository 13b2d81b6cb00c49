// Any bytes as an MD3 file: read (a refused file leaves the default model),
// then, when it loaded, instantiated at frames and blends within, beyond and
// before its frames, with the bounds of each, so that a count or offset that
// reaches outside the file is caught.
#include "ModelFuzz.h"
#include "framework/services/RenderWorld.h"
#include "renderer/models/Model_local.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	StartModelFuzz(data, size);
	kaRenderModelMD3 model;
	try {
		model.InitFromFile("models/fuzz.md3");
	} catch (const kaException &) {
		return 0;
	}
	if (model.IsDefaultModel()) {
		return 0;
	}
	renderEntity_s ent;
	memset(&ent, 0, sizeof(ent));
	ent.axis.Identity();
	const float parms[][3] = {{0, 0, 0}, {1, 0, 0.5f}, {1e9f, -1e9f, 0.25f}, {NAN, 3.5f, 1}, {-2, 7, NAN}};
	for (const auto &p : parms) {
		ent.shaderParms[8] = p[0];
		ent.shaderParms[9] = p[1];
		ent.shaderParms[10] = p[2];
		volatile float x = model.Bounds(&ent)[1].x;
		(void)x;
		delete model.InstantiateDynamicModel(&ent, nullptr, nullptr);
	}
	return 0;
}
