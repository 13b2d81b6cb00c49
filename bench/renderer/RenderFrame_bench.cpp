// The render system's per-frame cost: microseconds per empty BeginFrame and
// EndFrame pair (the command list built, run and rewound; with a GL context
// the back end clears and presents, without one it is switched off), and
// nanoseconds per frame-memory allocation. The allocation's yardstick is a
// bump allocator over one buffer doing the same work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "QuietHost.h"
#include "framework/CommonLocal.h"
#include "kalib/services/CVarSystem.h"
#include "renderer/FrameData.h"
#include "renderer/GuiModel.h"
#include "renderer/RenderSystemLocal.h"

#if __has_include("support/EglContext.h")
#include "support/EglContext.h"
#define TAVRO_BENCH_GL 1
#endif

namespace {

// The real console variables and a quiet common object, once per process; the
// render system as its GL start-up leaves it for frames: GL marked running, a
// frame GUI model and frame memory. Its own start-up is not run: that needs the
// declaration manager's default material.
void StartRenderSystem(int width, int height) {
	static bool started = false;
	if (!started) {
		started = true;
		QuietEngineText();
		kaLib::common = common;
		kaLib::cvarSystem = cvarSystem;
		cvarSystem->Init();
		tr.frameGuiModel = new kaGuiModel;
	}
	glConfig.isInitialized = true;
	glConfig.vidWidth = width;
	glConfig.vidHeight = height;
	if (!frameData) {
		R_InitFrameData();
	}
}

void EmptyFrames(benchmark::State &state) {
	for (auto _ : state) {
		tr.BeginFrame(glConfig.vidWidth, glConfig.vidHeight);
		tr.EndFrame(nullptr, nullptr);
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
}

void EmptyFrameSkipBackEnd(benchmark::State &state) {
	StartRenderSystem(1920, 1080);
	r_skipBackEnd.SetBool(true);
	EmptyFrames(state);
	r_skipBackEnd.SetBool(false);
}

#ifdef TAVRO_BENCH_GL
void EmptyFrameOnContext(benchmark::State &state) {
	tavro_test::EglContext context(64, 64, 2);
	if (!context.Ok()) {
		state.SkipWithError(context.Error().c_str());
		return;
	}
	context.MakeCurrent();
	StartRenderSystem(64, 64);
	EmptyFrames(state);
}
#endif

// Requests of 64 bytes (80 with the rounding); the frame is rewound every
// 8192 of them so that the first block serves them all.
const int ALLOC_BYTES = 64;
const int ALLOCS_PER_FRAME = 8192;

void OursFrameAlloc(benchmark::State &state) {
	StartRenderSystem(1920, 1080);
	R_ToggleSmpFrame();
	int n = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(R_FrameAlloc(ALLOC_BYTES));
		if (++n == ALLOCS_PER_FRAME) {
			n = 0;
			state.PauseTiming();
			R_ToggleSmpFrame();
			state.ResumeTiming();
		}
	}
	R_ToggleSmpFrame();
	state.SetItemsProcessed(int64_t(state.iterations()));
}

// The yardstick's allocator: a cursor over one buffer of a fixed size, in
// memory as the cursor of any allocator its callers share is, with our
// rounding and room check; no chain of blocks.
const size_t PEER_FRAME_BYTES = size_t(ALLOCS_PER_FRAME) * (ALLOC_BYTES + 16);

struct PeerFrameMemory {
	size_t used;
	unsigned char *base;
};
PeerFrameMemory peerFrameMemory;

inline void *PeerFrameMemoryAlloc(int bytes) {
	const size_t size = size_t((bytes & ~15) + 16);
	const size_t used = peerFrameMemory.used;
	if (used > PEER_FRAME_BYTES - size) {
		return nullptr;
	}
	peerFrameMemory.used = used + size;
	return peerFrameMemory.base + used;
}

void PeerFrameAlloc(benchmark::State &state) {
	std::vector<unsigned char> buffer(PEER_FRAME_BYTES);
	peerFrameMemory = PeerFrameMemory{0, buffer.data()};
	int n = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(PeerFrameMemoryAlloc(ALLOC_BYTES));
		if (++n == ALLOCS_PER_FRAME) {
			// the frame's rewind out of the timing, as ours is: the pause's
			// own clock reads cost each side the same
			n = 0;
			state.PauseTiming();
			peerFrameMemory.used = 0;
			state.ResumeTiming();
		}
	}
	peerFrameMemory = PeerFrameMemory{0, nullptr};
	state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(EmptyFrameSkipBackEnd)->Name("ours/renderer/empty_frame_no_back_end")->Unit(benchmark::kMicrosecond);
#ifdef TAVRO_BENCH_GL
BENCHMARK(EmptyFrameOnContext)->Name("ours/renderer/empty_frame")->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(OursFrameAlloc)->Name("ours/renderer/frame_alloc");
BENCHMARK(PeerFrameAlloc)->Name("peer/renderer/frame_alloc");
