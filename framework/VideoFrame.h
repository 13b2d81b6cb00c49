// One image of a video source for a time: what the renderer's cinematics and
// the sound system's picture of its output hand to the back end.
#pragma once

// The pixels (width x height 32-bit R, G, B, 0 words, top row first) belong to
// the source and stay valid until its next request, Close or destruction;
// null means no image.
struct videoFrame_t {
	int imageWidth;
	int imageHeight;
	const unsigned char *image;
	int status;
};
