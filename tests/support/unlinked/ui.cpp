// The GUI system's service pointer in a test program that links the renderer
// without the GUI system: null, and the renderer's calls are skipped.
#include "ui/UserInterface.h"

kaUserInterfaceManager *uiManager = nullptr;
