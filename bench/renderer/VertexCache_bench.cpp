// Nanoseconds per frame-temporary vertex block of 240 bytes (a quad of four
// draw vertexes): in the ES 3.1 renderer's persistently mapped ring, and in
// the ES 3.0 renderer's temporary buffer (one glBufferSubData each). The
// yardstick is the floor of the ring's work: a copy behind a bumped pointer.
#if __has_include("support/EglContext.h")

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "QuietHost.h"
#include "framework/CommonLocal.h"
#include "kalib/services/CVarSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/gl/gl_caps.h"
#include "support/EglContext.h"

namespace {

const int BLOCK_BYTES = 240;
const int BLOCKS_PER_FRAME = 8192;

tavro_test::EglContext *benchContext;

gl_caps_proc_t Loader(const char *name) {
	return reinterpret_cast<gl_caps_proc_t>(benchContext->GetProcAddress(name));
}

void FrameTempAlloc(benchmark::State &state, int rendererLevel) {
	tavro_test::EglContext context(16, 16, 3);
	if (!context.Ok()) {
		state.SkipWithError(context.Error().c_str());
		return;
	}
	context.MakeCurrent();
	benchContext = &context;
	QuietEngineText();
	kaLib::common = common;
	kaLib::cvarSystem = cvarSystem;
	if (!cvarSystem->IsInitialized()) {
		cvarSystem->Init();
	}
	gl_caps_init(Loader);
	glConfig.vertexBufferObjectAvailable = true;
	glConfig.rendererLevel = rendererLevel;
	vertexCache.Init();

	unsigned char quad[BLOCK_BYTES];
	memset(quad, 0x5a, sizeof(quad));
	int n = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(vertexCache.AllocFrameTemp(quad, BLOCK_BYTES));
		if (++n == BLOCKS_PER_FRAME) {
			n = 0;
			state.PauseTiming();
			glFinish();
			tr.frameNumber++;
			vertexCache.EndFrame();
			state.ResumeTiming();
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
	vertexCache.PurgeAll();
	vertexCache.Shutdown();
	glConfig = glconfig_t();
	gl_caps_init(nullptr);
}

void OursFrameTempRing(benchmark::State &state) {
	FrameTempAlloc(state, 3);
}

void OursFrameTempSubData(benchmark::State &state) {
	FrameTempAlloc(state, 2);
}

void PeerFrameTemp(benchmark::State &state) {
	std::vector<unsigned char> ring(size_t(BLOCKS_PER_FRAME) * BLOCK_BYTES);
	unsigned char quad[BLOCK_BYTES];
	memset(quad, 0x5a, sizeof(quad));
	size_t used = 0;
	int n = 0;
	for (auto _ : state) {
		memcpy(ring.data() + used, quad, BLOCK_BYTES);
		used += BLOCK_BYTES;
		benchmark::DoNotOptimize(ring.data());
		if (++n == BLOCKS_PER_FRAME) {
			n = 0;
			used = 0;
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(OursFrameTempRing)->Name("ours/renderer/frame_temp_alloc");
BENCHMARK(OursFrameTempSubData)->Name("ours/renderer/frame_temp_alloc_subdata");
BENCHMARK(PeerFrameTemp)->Name("peer/renderer/frame_temp_alloc");

#endif
