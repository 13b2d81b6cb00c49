// The GUI model's cost per picture: a screen of text, 2000 characters of one
// material and colour drawn into one surface, the model cleared every screen;
// items per second are pictures. The clipped case moves the screen half a
// character left, so every line's first picture is cut at the edge.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "framework/services/RenderSystem.h"
#include "renderer/GuiModel.h"
#include "renderer/material/Material.h"
#include "support/DeclRecord.h"

namespace {

const int PICS_PER_SCREEN = 2000;

// A material that is only handed on and named.
class BenchMaterial : public kaMaterial {
public:
	BenchMaterial() : record(this, "fonts/bench", DECL_MATERIAL, 0) { base = &record; }
	tavro_test::DeclRecord record;
};

void Screens(benchmark::State &state, float x0) {
	// given back at the end: the world's cases keep GL marked running
	const bool wasInitialized = glConfig.isInitialized;
	glConfig.isInitialized = true;
	static BenchMaterial material;
	kaGuiModel model;
	model.Clear();
	for (auto _ : state) {
		model.Clear();
		for (int i = 0; i < PICS_PER_SCREEN; i++) {
			const float x = x0 + float(i % 80) * 8.0f;
			const float y = float(i / 80) * 16.0f;
			model.DrawStretchPic(x, y, 8.0f, 16.0f, 0.0f, 0.0f, 0.0625f, 0.0625f, &material);
		}
		benchmark::DoNotOptimize(model.verts.Ptr());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * PICS_PER_SCREEN);
	glConfig.isInitialized = wasInitialized;
}

void OursDrawStretchPic(benchmark::State &state) { Screens(state, 0.0f); }
void OursDrawStretchPicClipped(benchmark::State &state) { Screens(state, -4.0f); }

}  // namespace

BENCHMARK(OursDrawStretchPic)->Name("ours/renderer/gui_stretch_pic_screen");
BENCHMARK(OursDrawStretchPicClipped)->Name("ours/renderer/gui_stretch_pic_screen_clipped");
