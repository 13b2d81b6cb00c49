// The colour table of the "^" escapes.
#include "kalib/Str.h"

#include "kalib/math/Vector.h"

const kaVec4 g_color_table[16] = {
	kaVec4(0.0f, 0.0f, 0.0f, 1.0f),  // 0 black
	kaVec4(1.0f, 0.0f, 0.0f, 1.0f),  // 1 red
	kaVec4(0.0f, 1.0f, 0.0f, 1.0f),  // 2 green
	kaVec4(1.0f, 1.0f, 0.0f, 1.0f),  // 3 yellow
	kaVec4(0.0f, 0.0f, 1.0f, 1.0f),  // 4 blue
	kaVec4(0.0f, 1.0f, 1.0f, 1.0f),  // 5 cyan
	kaVec4(1.0f, 0.0f, 1.0f, 1.0f),  // 6 magenta
	kaVec4(1.0f, 1.0f, 1.0f, 1.0f),  // 7 white
	kaVec4(0.5f, 0.5f, 0.5f, 1.0f),  // 8 grey
	kaVec4(0.0f, 0.0f, 0.0f, 1.0f),  // 9 to 15 black
	kaVec4(0.0f, 0.0f, 0.0f, 1.0f),
	kaVec4(0.0f, 0.0f, 0.0f, 1.0f),
	kaVec4(0.0f, 0.0f, 0.0f, 1.0f),
	kaVec4(0.0f, 0.0f, 0.0f, 1.0f),
	kaVec4(0.0f, 0.0f, 0.0f, 1.0f),
	kaVec4(0.0f, 0.0f, 0.0f, 1.0f),
};

const kaVec4 &kaStr::ColorForIndex(int i) {
	return g_color_table[i & 15];
}
