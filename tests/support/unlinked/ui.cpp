// The GUI system in a test program that links the engine core or the renderer
// without the GUI system: a manager without GUIs.
#include "support/NullUserInterface.h"

namespace {
NullUserInterfaceManager nullUiManager;
}  // namespace

kaUserInterfaceManager *uiManager = &nullUiManager;
