// Nanoseconds per frame-temporary vertex block of 240 bytes (a quad of four
// draw vertexes), 8192 blocks a frame: in the ES 3.1 renderer's persistently
// mapped ring, and in the ES 3.0 renderer's temporary buffer (one
// glBufferSubData each). The yardstick is a bump allocator doing the ring's
// work and nothing else: the caller's size copied behind a cursor kept on
// whole vertexes, and a header of the same size as ours filled with where
// the block is: in frame_temp_alloc over one frame's memory of the heap, in
// frame_temp_alloc_ring over the memory ours writes, the cache's mapped ring.
#if __has_include("support/EglContext.h")

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "QuietHost.h"
#include "framework/CommonLocal.h"
#include "kalib/services/CVarSystem.h"
#include "renderer/RenderCVars.h"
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

// What a start of a vertex cache changes beyond the cache: the GL set-up the
// case makes for it and the console variables its start sets. Given back at
// the case's end, as the other cases left them.
class SavedRendererState {
public:
	SavedRendererState()
		: config(glConfig), caps(glCaps), indexBuffers(r_useIndexBuffers.GetBool()),
		  bufferMegs(r_vertexBufferMegs.GetInteger()) {}
	~SavedRendererState() {
		glConfig = config;
		glCaps = caps;
		r_useIndexBuffers.InternalSetBool(indexBuffers);
		r_vertexBufferMegs.InternalSetInteger(bufferMegs);
	}

private:
	glconfig_t config;
	gl_caps_t caps;
	bool indexBuffers;
	int bufferMegs;
};

// The case's own vertex cache on its own context: the program's cache holds
// the blocks of the other cases' surfaces, which a start or a shutdown here
// would drop from under them. Runs block(cache, quad, size, frameStart) in
// the timing loop, false failing the case, and ends a frame as the renderer
// does every BLOCKS_PER_FRAME blocks, out of the timing.
template <class Block>
void OnFrameCache(benchmark::State &state, int rendererLevel, Block block) {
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
	SavedRendererState saved;
	gl_caps_init(Loader);
	glConfig.vertexBufferObjectAvailable = true;
	glConfig.rendererLevel = rendererLevel;
	std::unique_ptr<kaVertexCache> cache(new kaVertexCache);
	cache->Init();

	unsigned char quad[BLOCK_BYTES];
	memset(quad, 0x5a, sizeof(quad));
	// the caller's size, as a caller hands it: not known to the compiler
	int size = BLOCK_BYTES;
	benchmark::DoNotOptimize(size);
	int n = 0;
	bool frameStart = true;
	for (auto _ : state) {
		if (!block(*cache, quad, size, frameStart)) {
			state.SkipWithError("no room for the frame's blocks");
			break;
		}
		frameStart = false;
		if (++n == BLOCKS_PER_FRAME) {
			n = 0;
			frameStart = true;
			state.PauseTiming();
			glFinish();
			tr.frameNumber++;
			cache->EndFrame();
			state.ResumeTiming();
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
	cache->PurgeAll();
	cache->Shutdown();
}

void FrameTempAlloc(benchmark::State &state, int rendererLevel) {
	OnFrameCache(state, rendererLevel, [](kaVertexCache &cache, const unsigned char *quad, int size, bool) {
		benchmark::DoNotOptimize(cache.AllocFrameTemp(quad, size));
		return true;
	});
}

void OursFrameTempRing(benchmark::State &state) {
	FrameTempAlloc(state, 3);
}

void OursFrameTempSubData(benchmark::State &state) {
	FrameTempAlloc(state, 2);
}

// The yardstick's header: where a block's bytes are, in a record of the size
// of ours, so that a frame's headers take the same memory.
struct PeerHeader {
	unsigned char *memory;
	unsigned buffer;
	int offset;
	int size;
	unsigned char otherFields[sizeof(vertCache_s) - sizeof(unsigned char *) - 3 * sizeof(int)];
};
static_assert(sizeof(PeerHeader) == sizeof(vertCache_s), "the yardstick's header is the size of ours");

const int PEER_STRIDE = (BLOCK_BYTES + kaVertexCache::VERTEX_ALIGN - 1) / kaVertexCache::VERTEX_ALIGN *
	kaVertexCache::VERTEX_ALIGN;

// The bump step: the header filled, the bytes copied behind the cursor.
inline PeerHeader *PeerBlock(PeerHeader *headers, int &n, unsigned char *memory, int &used,
	const unsigned char *quad, int size) {
	PeerHeader *header = &headers[n++];
	header->memory = memory;
	header->buffer = 1;
	header->offset = used;
	header->size = size;
	memcpy(memory + used, quad, size_t(size));
	used += (size + kaVertexCache::VERTEX_ALIGN - 1) / kaVertexCache::VERTEX_ALIGN * kaVertexCache::VERTEX_ALIGN;
	return header;
}

// Over one frame's memory in the process's heap, rewritten every frame.
void PeerFrameTemp(benchmark::State &state) {
	std::vector<unsigned char> ring(size_t(BLOCKS_PER_FRAME) * size_t(PEER_STRIDE));
	std::vector<PeerHeader> headers(BLOCKS_PER_FRAME);
	unsigned char quad[BLOCK_BYTES];
	memset(quad, 0x5a, sizeof(quad));
	// the caller's size, as a caller hands it: not known to the compiler
	int size = BLOCK_BYTES;
	benchmark::DoNotOptimize(size);
	int used = 0;
	int n = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(PeerBlock(headers.data(), n, ring.data(), used, quad, size));
		if (n == BLOCKS_PER_FRAME) {
			n = 0;
			used = 0;
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
}

// Over the memory ours writes: each frame's blocks in one range reserved at
// the frame's start from the cache's persistently mapped ring, which moves
// to the next of its segments at each frame's end as for ours.
void PeerFrameTempRing(benchmark::State &state) {
	std::vector<PeerHeader> headers(BLOCKS_PER_FRAME);
	unsigned char *memory = nullptr;
	int used = 0;
	int n = 0;
	OnFrameCache(state, 3, [&](kaVertexCache &cache, const unsigned char *quad, int size, bool frameStart) {
		if (frameStart) {
			GLuint buffer = 0;
			int offset = 0;
			memory = static_cast<unsigned char *>(
				cache.RingReserve(BLOCKS_PER_FRAME * PEER_STRIDE, kaVertexCache::VERTEX_ALIGN, &buffer, &offset));
			used = 0;
			n = 0;
		}
		if (!memory) {
			return false;
		}
		benchmark::DoNotOptimize(PeerBlock(headers.data(), n, memory, used, quad, size));
		return true;
	});
}

}  // namespace

BENCHMARK(OursFrameTempRing)->Name("ours/renderer/frame_temp_alloc");
BENCHMARK(OursFrameTempSubData)->Name("ours/renderer/frame_temp_alloc_subdata");
BENCHMARK(PeerFrameTemp)->Name("peer/renderer/frame_temp_alloc");
BENCHMARK(OursFrameTempRing)->Name("ours/renderer/frame_temp_alloc_ring");
BENCHMARK(PeerFrameTempRing)->Name("peer/renderer/frame_temp_alloc_ring");

#endif
