// Screen rectangles by their pixel bounds, for tests of scissors and clipping.
#pragma once

#include <cstdint>

#include "renderer/FrameData.h"

namespace tavro_test {

// The rectangle with these inclusive bounds and the full depth range.
inline kaScreenRect Rect(int x1, int y1, int x2, int y2) {
	kaScreenRect r;
	r.Clear();
	r.x1 = int16_t(x1);
	r.y1 = int16_t(y1);
	r.x2 = int16_t(x2);
	r.y2 = int16_t(y2);
	return r;
}

}  // namespace tavro_test
