// Nanoseconds per R_CullLocalBox against a view's five frustum planes, over a
// spread of boxes under a turned model matrix: most lie outside and fall to
// the sphere test, some straddle a plane and need the corners, some are in.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "QuietHost.h"
#include "framework/CommonLocal.h"
#include "kalib/math/Math.h"
#include "kalib/services/CVarSystem.h"
#include "renderer/frontend/ViewRender.h"

namespace {

struct CullCase {
	kaBounds bounds;
	float modelMatrix[16];
};

void CullLocalBox(benchmark::State &state) {
	static const bool started = [] {
		kaMath::Init();
		QuietEngineText();
		kaLib::common = common;
		kaLib::cvarSystem = cvarSystem;
		cvarSystem->Init();
		return true;
	}();
	(void)started;

	static viewDef_s view;
	view.renderView.fov_x = 90.0f;
	view.renderView.fov_y = 73.74f;
	view.renderView.viewAxis = mat3_identity;
	R_SetupViewFrustum(&view);

	// boxes on a grid around the eye, turned 30 degrees about Z
	std::vector<CullCase> cases;
	const float c = 0.8660254f, s = 0.5f;
	const kaMat3 axis(c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f);
	for (int x = -4; x < 4; x++) {
		for (int y = -4; y < 4; y++) {
			for (int z = -2; z < 2; z++) {
				CullCase cullCase;
				cullCase.bounds = kaBounds(kaVec3(-24, -24, -16), kaVec3(24, 24, 16));
				R_AxisToModelMatrix(axis, kaVec3(x * 96.0f + 40.0f, y * 96.0f, z * 64.0f), cullCase.modelMatrix);
				cases.push_back(cullCase);
			}
		}
	}

	size_t i = 0;
	int culled = 0;
	for (auto _ : state) {
		const CullCase &cullCase = cases[i];
		culled += R_CullLocalBox(cullCase.bounds, cullCase.modelMatrix, 5, view.frustum) ? 1 : 0;
		i = i + 1 == cases.size() ? 0 : i + 1;
	}
	benchmark::DoNotOptimize(culled);
	state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(CullLocalBox)->Name("ours/renderer/cull_local_box");
