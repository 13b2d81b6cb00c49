// kaRectangle: the rectangle of the whole GUI system, a top-left corner with a
// width and a height in the virtual 640 x 480 screen (y grows downwards).
#pragma once

#include "kalib/math/Vector.h"

class kaRectangle {
public:
	float x, y, w, h;

	kaRectangle() : x(0.0f), y(0.0f), w(0.0f), h(0.0f) {}
	kaRectangle(float ix, float iy, float iw, float ih) : x(ix), y(iy), w(iw), h(ih) {}

	float Bottom() const { return y + h; }
	float Right() const { return x + w; }
	void Offset(float dx, float dy) {
		x += dx;
		y += dy;
	}
	// Edges count as inside; a rectangle of zero width and height holds nothing.
	bool Contains(float xt, float yt) const {
		if (w == 0.0f && h == 0.0f) {
			return false;
		}
		return xt >= x && xt <= Right() && yt >= y && yt <= Bottom();
	}
	bool operator==(const kaRectangle &r) const { return x == r.x && y == r.y && w == r.w && h == r.h; }
	bool operator!=(const kaRectangle &r) const { return !(*this == r); }

	// The four values as x, y, z, w of a vector, the form the window
	// variables and registers exchange.
	kaVec4 ToVec4() const { return kaVec4(x, y, w, h); }
	void FromVec4(const kaVec4 &v) {
		x = v.x;
		y = v.y;
		w = v.z;
		h = v.w;
	}

	// "%.2f %.2f %.2f %.2f" in the next of 8 rotating buffers of 48 characters.
	const char *String() const;
};
