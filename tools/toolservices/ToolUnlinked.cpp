// The service pointers of the layers a content tool does not link: no
// renderer, no sound system, no GUI system and no game. A tool that links those
// layers takes theirs.
#include "framework/Game.h"
#include "framework/UsercmdGen.h"
#include "renderer/RenderSystem.h"
#include "renderer/models/ModelManager.h"
#include "sound/sound.h"
#include "ui/UserInterface.h"

kaRenderSystem *renderSystem = nullptr;
kaRenderModelManager *renderModelManager = nullptr;
kaSoundSystem *soundSystem = nullptr;
kaUserInterfaceManager *uiManager = nullptr;
kaGame *game = nullptr;

void Game_SetUsercmdRate(int) {}
