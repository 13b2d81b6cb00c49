// The renderer's services in a test program that links the engine core
// without the renderer: a render system that draws nothing and a model
// manager without models.
#include "support/NullModelManager.h"
#include "support/NullRenderSystem.h"

namespace {
NullRenderSystem nullRenderSystem;
tavro_test::NullModelManager nullModelManager;
}  // namespace

kaRenderSystem *renderSystem = &nullRenderSystem;
kaRenderModelManager *renderModelManager = &nullModelManager;
