// The animation's console variables: the debug output of the animators, the
// test model's controls and the model export's mask.
#pragma once

#include "kalib/services/CVarSystem.h"

// Animation debugging
extern kaCVar g_debugBounds;
extern kaCVar g_debugAnim;

// The test model
extern kaCVar g_showTestModelFrame;
extern kaCVar g_testModelRotate;
extern kaCVar g_testModelAnimate;
extern kaCVar g_testModelBlend;

// Model export
extern kaCVar g_exportMask;
