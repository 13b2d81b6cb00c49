// The services of the layers a content tool does not link: a renderer that
// draws nothing, a model manager without models, a sound system that plays
// nothing, a GUI manager without GUIs and a game without a map (the null
// objects the test programs have for them). A tool that links those layers
// takes theirs.
#include "support/NullGame.h"
#include "support/NullModelManager.h"
#include "support/NullRenderSystem.h"
#include "support/NullSoundSystem.h"
#include "support/NullUserInterface.h"

namespace {
NullRenderSystem nullRenderSystem;
tavro_test::NullModelManager nullModelManager;
tavro_test::NullSoundSystem nullSoundSystem;
NullUserInterfaceManager nullUiManager;
tavro_test::NullGame nullGame;
}  // namespace

kaRenderSystem *renderSystem = &nullRenderSystem;
kaRenderModelManager *renderModelManager = &nullModelManager;
kaSoundSystem *soundSystem = &nullSoundSystem;
kaUserInterfaceManager *uiManager = &nullUiManager;
kaGame *game = &nullGame;
