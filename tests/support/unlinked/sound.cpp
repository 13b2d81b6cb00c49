// The sound system's service pointer in a test program that links the engine
// core without the sound system: null, and the engine core's calls are skipped.
#include "framework/services/sound.h"

kaSoundSystem *soundSystem = nullptr;
