// Bloom around the tone curve: a bright pass at a quarter of the scene, then
// either the classic separable blur in two bands or the convolution pyramid
// of downsamples and additive tent upsamples.
#pragma once

struct hdrBloom_t {
	unsigned tight, wide;  // textures the composite reads on units 1 and 2
	float bandW[2];        // uBandW
	float amount;          // uBloomAmt: 0 when bloom did not run
};

// The pyramid depth for a scene size, 0 for the classic blur.
int hdr_bloom_levels(int sceneW, int sceneH, bool convolution);
// The bright pass threshold for the curve this frame.
float hdr_bloom_threshold(int mode);
// Runs the passes (state set by the caller: no depth, blend or scissor).
hdrBloom_t hdr_bloom_passes(int mode, float encScale);
