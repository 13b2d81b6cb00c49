// The sound system in a test program that links the engine core without the
// sound system: one that plays and mixes nothing.
#include "support/NullSoundSystem.h"

namespace {
tavro_test::NullSoundSystem nullSoundSystem;
}  // namespace

kaSoundSystem *soundSystem = &nullSoundSystem;
