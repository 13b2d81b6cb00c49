// The renderer's display output on llvmpipe: milliseconds per presented frame
// of the composite alone and with classic or convolution bloom at two output
// sizes; the composite per colour format (1 tone-mapped 24-bit, 2 HDR10, 3
// scRGB) and tone curve at the default output size (1920x1080), with the program
// built for the configuration (built 1) or the general one that makes every
// choice per pixel from its uniforms (built 0); and the ACES 2.0 set-up (its
// searches run on every peak, gamut or surround change).
#if __has_include("support/EglContext.h")

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <memory>

#include "renderer/RenderSystemLocal.h"
#include "renderer/display/aces2.h"
#include "renderer/display/display.h"
#include "renderer/display/display_info.h"
#include "renderer/display/programs.h"
#include "renderer/display/tone_curves.h"
#include "support/EglContext.h"

namespace {

// bloom: 0 none, 1 classic, 2 convolution; format: 1 tone-mapped 24-bit, 2
// HDR10, 3 scRGB; general: the composite that makes every choice per pixel.
void Present(benchmark::State &state, int width, int height, int bloom, int format = 1, int curve = 0,
	bool general = false) {
	tavro_test::EglContext ctx(width, height, 3);
	if (!ctx.Ok()) {
		state.SkipWithError(ctx.Error().c_str());
		return;
	}
	ctx.MakeCurrent();
	// given back at the end: the other cases keep their GL set-up
	const glconfig_t savedConfig = glConfig;
	displayOutput_t display;
	display.hdr_output_active = true;
	display.hdr_fp16_scene = true;
	display.hdr_bloom_amount = bloom ? 1.0f : 0.0f;
	display.hdr_bloom_convolution = bloom == 2;
	display.hdr_pq_output = format >= 2;
	display.hdr_scrgb_output = format == 3;
	display.hdr_rolloff_mode = curve;
	tr.SetDisplayOutput(&display);
	hdr_pipeline_forget();
	R_DisplaySetOutputSize(width, height);
	R_DisplayBindScene(ctx.Framebuffer());
	glClearColor(0.8f, 0.5f, 0.2f, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	R_DisplayFinishFrame();  // programs and targets made outside the timing
	if (general) {
		// the configuration's program counts as failed: the general one stays
		const hdrCompositeVariant_t built = hdr_programs.compositeVariant;
		hdr_composite_use(HDR_COMPOSITE_RUN_TIME);
		hdr_programs.compositeFailed = built;
		R_DisplayFinishFrame();
	}
	glFinish();
	for (auto _ : state) {
		R_DisplayFinishFrame();
		glFinish();
	}
	hdr_pipeline_forget();
	tr.SetDisplayOutput(nullptr);
	glConfig = savedConfig;
}

void BM_Composite(benchmark::State &state) {
	Present(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
}

void BM_CompositeCurve(benchmark::State &state) {
	Present(state, 1920, 1080, 0, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), !state.range(2));
}

// Every curve on each format built for it; the general program beside it for
// each way of tone-mapping (per channel, GT, Filmic Log, AgX, ACES 2).
void CurveCases(benchmark::internal::Benchmark *b) {
	for (int format = 1; format <= 3; format++) {
		for (int curve = 0; curve < HDR_CURVE_COUNT; curve++) {
			b->Args({format, curve, 1});
		}
		for (int curve : {0, 3, 18, 22, 23}) {
			b->Args({format, curve, 0});
		}
	}
}

void BM_ACES2_Init(benchmark::State &state) {
	std::unique_ptr<aces2Params_t> params(new aces2Params_t());
	for (auto _ : state) {
		ACES2_Init(hdr_prims_p3, 1000, *params);
		benchmark::DoNotOptimize(params->gammaTable.invGamma[180]);
	}
}

}  // namespace

BENCHMARK(BM_Composite)
	->ArgNames({"w", "h", "bloom"})
	->Args({960, 544, 0})
	->Args({960, 544, 1})
	->Args({960, 544, 2})
	->Args({1920, 1080, 0})
	->Args({1920, 1080, 1})
	->Args({1920, 1080, 2})
	->Unit(benchmark::kMillisecond)
	->UseRealTime();
BENCHMARK(BM_CompositeCurve)
	->Name("ours/display/composite")
	->ArgNames({"format", "curve", "built"})
	->Apply(CurveCases)
	->Unit(benchmark::kMillisecond)
	->UseRealTime();
BENCHMARK(BM_ACES2_Init)->Unit(benchmark::kMillisecond);

#endif
