// The GUI system's service pointer in a test program that links the engine
// core or the renderer without the GUI system: null, and their calls are
// skipped.
#include "framework/services/UserInterface.h"

kaUserInterfaceManager *uiManager = nullptr;
