// The named colours the renderer, the GUIs and the game draw with, and the
// packing of float colours into 32-bit values (red in the lowest byte) and back.
#pragma once

#include <cstdint>

#include "kalib/math/Vector.h"

extern const kaVec4 colorBlack;
extern const kaVec4 colorWhite;
extern const kaVec4 colorRed;
extern const kaVec4 colorGreen;
extern const kaVec4 colorBlue;
extern const kaVec4 colorYellow;
extern const kaVec4 colorMagenta;
extern const kaVec4 colorCyan;
extern const kaVec4 colorOrange;
extern const kaVec4 colorPurple;
extern const kaVec4 colorPink;
extern const kaVec4 colorBrown;
extern const kaVec4 colorLtGrey;
extern const kaVec4 colorMdGrey;
extern const kaVec4 colorDkGrey;

// Indexed by a component's sign bit: 255 keeps the byte, 0 clears it.
extern const uint32_t colorMask[2];

// Each component times 255, truncated, low eight bits kept (not clamped: 1.5
// gives 126); a negative component (or -0) gives 0. The kaVec3 form leaves the
// alpha byte 0.
uint32_t PackColor(const kaVec4 &color);
uint32_t PackColor(const kaVec3 &color);
// Byte k times the nearest float to 1/255 gives component k; 255 gives 1.0.
void UnpackColor(const uint32_t color, kaVec4 &unpackedColor);
void UnpackColor(const uint32_t color, kaVec3 &unpackedColor);
