// The renderer's service pointer in a test program that links the engine core
// without the renderer: null, and the engine core's calls are skipped.
#include "renderer/RenderSystem.h"

kaRenderSystem *renderSystem = nullptr;
