// The service pointers of the layers a content tool does not link: no
// renderer, no GUI system and no game. A tool that links those layers takes theirs.
#include "framework/UsercmdGen.h"
#include "renderer/RenderSystem.h"
#include "ui/UserInterface.h"

kaRenderSystem *renderSystem = nullptr;
kaUserInterfaceManager *uiManager = nullptr;

void Game_SetUsercmdRate(int) {}
