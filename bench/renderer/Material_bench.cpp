// Materials: parses per second of a typical lit material with an animated
// ambient stage, and nanoseconds per register evaluation of that material
// for one drawn surface.
#include <benchmark/benchmark.h>

#include <vector>

#include "fuzz/QuietCommon.h"
#include "kalib/services/Common.h"
#include "renderer/FrameData.h"
#include "renderer/material/Material.h"
#include "support/DeclRecord.h"

namespace {

// The stage reads parm4 and parm5, so the evaluation depends on the entity's parameters as well as
// on time; a parm4 of zero would cancel the time-driven part of rgb.
const char kText[] =
	"textures/base/panel\n"
	"{\n"
	"\tqer_editorimage textures/base/panel_ed\n"
	"\tmetal\n"
	"\tbumpmap textures/base/panel_local\n"
	"\tdiffusemap textures/base/panel_d\n"
	"\tspecularmap textures/base/panel_s\n"
	"\t{\n"
	"\t\tblend add\n"
	"\t\tmap textures/base/panel_glow\n"
	"\t\trgb 0.5 + 0.5 * parm4 * ( time * 2 % 3 > 1 )\n"
	"\t\tscroll time * 0.1, parm5\n"
	"\t\tscale 2, 2\n"
	"\t}\n"
	"}\n";

// Swaps the global common object for a quiet one for as long as it lives. Declared first in each
// benchmark, it is destroyed last, after the material that may still report through it.
struct Quiet {
	Quiet() : old(common) { common = &quiet; }
	~Quiet() { common = old; }
	QuietCommon quiet;
	kaCommon *old;
};

void BM_MaterialParse(benchmark::State &state) {
	Quiet quiet;
	kaMaterial material;
	tavro_test::DeclRecord record(&material, "textures/base/panel", DECL_MATERIAL, 0);
	material.base = &record;
	for (auto _ : state) {
		// The length leaves out the literal's closing null.
		material.Parse(kText, int(sizeof(kText) - 1));
		benchmark::DoNotOptimize(material.stageCount);
		// Part of the measured time: each pass parses into a material that has been emptied again.
		material.FreeData();
	}
	state.SetItemsProcessed(state.iterations());
	state.SetLabel("items are parses");
}
BENCHMARK(BM_MaterialParse);

void BM_MaterialEvaluateRegisters(benchmark::State &state) {
	Quiet quiet;
	kaMaterial material;
	tavro_test::DeclRecord record(&material, "textures/base/panel", DECL_MATERIAL, 0);
	material.base = &record;
	material.Parse(kText, int(sizeof(kText) - 1));
	// Sized from the parsed material, so this must follow Parse.
	std::vector<float> registers(size_t(material.registerCount));
	// Parameters 4 and 5, the two the stage reads, are 0.5 and 0.25; those after them are zero.
	float parms[MAX_ENTITY_SHADER_PARMS] = {1, 1, 1, 1, 0.5f, 0.25f};
	viewDef_s view = {};
	for (auto _ : state) {
		// Moves the clock by 16 ms a pass, so that the time-driven registers get a new input each
		// time.
		view.floatTime += 0.016f;
		material.EvaluateRegisters(registers.data(), parms, &view, nullptr);
		benchmark::DoNotOptimize(registers.data());
	}
	state.counters["ops"] = material.opCount;
	state.counters["registers"] = material.registerCount;
	material.FreeData();
}
BENCHMARK(BM_MaterialEvaluateRegisters);

}  // namespace
