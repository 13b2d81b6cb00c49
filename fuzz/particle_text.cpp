// Any text as a particle declaration drawn by the particle model: parsed (a
// failed parse leaves the default definition), then instantiated at view
// times before, inside and far into its cycles, with diversity and stop times,
// the snapshot refilled in place, so that the quads a stage writes never
// outgrow its arrays.
#include "ModelFuzz.h"
#include "framework/decl/DeclParticle.h"
#include "framework/services/RenderWorld.h"
#include "renderer/models/Model_local.h"
#include "support/DeclRecord.h"

namespace {

class ParticleDecls : public OneMaterialDecls {
public:
	const kaDecl *FindType(declType_t type, const char *, bool) override {
		return type == DECL_PARTICLE ? particle : nullptr;
	}
	kaDeclParticle *particle = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	StartModelFuzz(data, size);
	static ParticleDecls decls;
	declManager = &decls;
	kaDeclParticle particle;
	tavro_test::DeclRecord record(&particle, "fuzz", DECL_PARTICLE, 0);
	particle.base = &record;
	try {
		particle.Parse(reinterpret_cast<const char *>(data), int(size));
	} catch (const kaException &) {
		return 0;
	}
	decls.particle = &particle;
	kaRenderModelPrt model;
	model.InitFromFile("fuzz");

	renderEntity_s ent;
	memset(&ent, 0, sizeof(ent));
	ent.axis.Identity();
	viewDef_s view;
	memset(&view, 0, sizeof(view));
	view.renderView.viewAxis.Identity();
	kaRenderModel *snapshot = nullptr;
	const int times[] = {-5000, 0, 16, 999, 1000, 123456, 2000000000};
	for (int i = 0; i < int(sizeof(times) / sizeof(times[0])); i++) {
		view.renderView.time = times[i];
		ent.shaderParms[4] = float(i) * 0.5f;
		ent.shaderParms[5] = float(i) / 7.0f;
		ent.shaderParms[8] = i == 3 ? 0.5f : 0.0f;
		snapshot = model.InstantiateDynamicModel(&ent, &view, snapshot);
	}
	for (int i = 0; i < particle.stages.Num(); i++) {
		volatile float r = model.SofteningRadius(i);
		(void)r;
	}
	delete snapshot;
	decls.particle = nullptr;
	return 0;
}
