// The display-output pipeline on llvmpipe: milliseconds per presented frame
// of the composite alone and with classic or convolution bloom at two output
// sizes, and the ACES 2.0 set-up (its searches run on every peak, gamut or
// surround change).
#if __has_include("support/EglContext.h")

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <memory>

#include "support/EglContext.h"
#include "sys/libretro/display/aces2.h"
#include "sys/libretro/display/display.h"
#include "sys/libretro/display/display_info.h"
#include "sys/libretro/libretro_host.h"

namespace {

// Times presented frames by driving GLimp_SwapBuffers against an EglContext made for each run,
// with the global host filled in by hand as a frontend would leave it. The host's callbacks take
// no user data, so they reach that context through this pointer, which must be set before GL work
// starts and cleared before the context goes. The ACES 2.0 benchmark is plain CPU work and uses
// none of this.
tavro_test::EglContext *benchContext;

uintptr_t Framebuffer() {
	return benchContext->Framebuffer();
}

retro_proc_address_t ProcAddress(const char *name) {
	return reinterpret_cast<retro_proc_address_t>(benchContext->GetProcAddress(name));
}

// bloom: 0 none, 1 classic, 2 convolution.
void Present(benchmark::State &state, int width, int height, int bloom) {
	tavro_test::EglContext ctx(width, height, 3);
	if (!ctx.Ok()) {
		state.SkipWithError(ctx.Error().c_str());
		return;
	}
	ctx.MakeCurrent();
	benchContext = &ctx;
	host.hw_render = retro_hw_render_callback();
	host.hw_render.get_current_framebuffer = Framebuffer;
	host.hw_render.get_proc_address = ProcAddress;
	host.scr_width = width;
	host.scr_height = height;
	host.libretro_shared_context = true;
	host.environ_cb = nullptr;
	host.video_cb = nullptr;
	host.display.hdr_output_active = true;
	host.hdr_pq_output = host.hdr_scrgb_output = false;
	host.display.hdr_fp16_scene = true;
	hdr_rolloff_mode = 0;
	hdr_bloom_amount = bloom ? 1.0f : 0.0f;
	hdr_bloom_convolution = bloom == 2;
	// Every run has its own context, and GL object names from an earlier one mean nothing in it.
	hdr_pipeline_forget();
	hdr_bind_scene();
	glClearColor(0.8f, 0.5f, 0.2f, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	GLimp_SwapBuffers();  // programs and targets made outside the timing
	glFinish();
	for (auto _ : state) {
		GLimp_SwapBuffers();
		// GL calls may return before the work is done; glFinish waits, so each iteration pays for
		// its own frame.
		glFinish();
	}
	// Runs while the context is still current; the host is global and would otherwise keep
	// callbacks into a dead stack object.
	hdr_pipeline_forget();
	host.display.hdr_output_active = false;
	host.display.hdr_fp16_scene = false;
	host.hw_render = retro_hw_render_callback();
	benchContext = nullptr;
}

void BM_Composite(benchmark::State &state) {
	Present(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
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
BENCHMARK(BM_ACES2_Init)->Unit(benchmark::kMillisecond);

#endif
