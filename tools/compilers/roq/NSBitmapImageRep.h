// An RGBA image as the RoQ encoder takes it in: 4 bytes per pixel, rows top
// to bottom, no alpha of its own.
#pragma once

#include <vector>

class NSBitmapImageRep {
public:
	NSBitmapImageRep() = default;
	explicit NSBitmapImageRep(const char *name);
	NSBitmapImageRep(int wide, int high);

	int samplesPerPixel() const { return 4; }
	bool hasAlpha() const { return false; }
	bool isPlanar() const { return false; }
	int pixelsWide() const { return width; }
	int pixelsHigh() const { return height; }
	unsigned char *bitmapData() { return pixels.data(); }
	const unsigned char *bitmapData() const { return pixels.data(); }
	int Timestamp() const { return timestamp; }

private:
	std::vector<unsigned char> pixels;
	int width = 0;
	int height = 0;
	int timestamp = 0;
};
