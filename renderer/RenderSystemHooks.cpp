// Hands the render system's entries of the host's hooks to the libretro host:
// the GL-initialised flag, the rebuild on a recreated context, the reset of the
// primary view, the release of model vertex caches, the static-allocation count,
// the GL state manager, the render size, the program warm-up and build counts
// and the vertex cache's binding reset. Nothing references this file: the core links its
// layers whole, so the registration runs there and nowhere else (tests and
// tools never see the host's hooks).
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndUtils.h"
#include "renderer/models/ModelManager.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/gl/glsm.h"
#include "sys/sys_public.h"

namespace {

bool GLConfigInitialized() {
	return glConfig.isInitialized;
}

// A context that comes back before the engine's start-up brought GL up has
// nothing to rebuild: the GL step of the start-up does it all later.
void ReinitOpenGL() {
	if (glConfig.isInitialized) {
		R_ReinitOpenGL();
	}
}

// Cached per-view pointers of the definitions refer to the old context's frame.
void ResetPrimaryView() {
	tr.currentView = nullptr;
	tr.viewSerial++;
}

void FreeModelVertexCaches() {
	if (renderModelManager) {
		renderModelManager->FreeModelVertexCaches();
	}
}

unsigned StaticAllocCalls() {
	return __atomic_load_n(&r_staticAllocCalls, __ATOMIC_SEQ_CST);
}

// The frame's pixel size: what views, viewports and scissors use, and (as
// floats) what the GUI scales the mouse by.
void SetRenderSize(int width, int height) {
	glConfig.vidWidth = width;
	glConfig.vidHeight = height;
	glConfig.winWidth = float(width);
	glConfig.winHeight = float(height);
}

// Programs the host compiles inside this bracket count as warm-up.
void ProgramWarm(int delta) {
	r_programWarm += delta;
}

// The host rebinds buffers while it presents: the cached bindings are stale.
void InvalidateVertexBindings() {
	vertexCache.InvalidateBindings();
}

unsigned ProgramCount() {
	return unsigned(r_programCount);
}

unsigned ProgramMisses() {
	return unsigned(r_programMisses);
}

struct RegisterRenderSystem {
	RegisterRenderSystem() {
		engineHooks.glConfigInitialized = GLConfigInitialized;
		engineHooks.reinitOpenGL = ReinitOpenGL;
		engineHooks.resetPrimaryView = ResetPrimaryView;
		engineHooks.freeModelVertexCaches = FreeModelVertexCaches;
		engineHooks.staticAllocCalls = StaticAllocCalls;
		engineHooks.glsmCtl = glsm_ctl;
		engineHooks.setRenderSize = SetRenderSize;
		engineHooks.programWarm = ProgramWarm;
		engineHooks.invalidateVertexBindings = InvalidateVertexBindings;
		engineHooks.programCount = ProgramCount;
		engineHooks.programMisses = ProgramMisses;
		engineHooks.programBuilt = R_ProgramBuilt;
	}
} registerRenderSystem;

}  // namespace
