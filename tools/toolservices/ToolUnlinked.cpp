// The service pointers of the layers a content tool does not link: no
// renderer, no sound system, no GUI system and no game. A tool that links those
// layers takes theirs.
#include "framework/services/Game.h"
#include "framework/services/ModelManager.h"
#include "framework/services/RenderSystem.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"

kaRenderSystem *renderSystem = nullptr;
kaRenderModelManager *renderModelManager = nullptr;
kaSoundSystem *soundSystem = nullptr;
kaUserInterfaceManager *uiManager = nullptr;
kaGame *game = nullptr;
