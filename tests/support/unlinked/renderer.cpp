// The renderer's service pointers in a test program that links the engine core
// without the renderer: null, and the engine core's calls are skipped.
#include "framework/services/ModelManager.h"
#include "framework/services/RenderSystem.h"

kaRenderSystem *renderSystem = nullptr;
kaRenderModelManager *renderModelManager = nullptr;
