// Head-related filtering: the left- and right-ear filters of the built-in set
// of directions, resampled once to the output rate, and the blend of the
// four stored directions around a requested one into the two filters the
// mixer convolves a mono sound with.
#pragma once

#include <cstdint>

const int HRIR_DIRECTIONS = 368;
const int HRIR_TAPS = 128;  // at 44100 Hz
const int HRIR_RINGS = 14;  // elevations -40, -30, ..., 80, 90
const int HRTF_MAX_TAPS = 288;

// The built-in responses: direction after direction, each tap a pair (left
// ear, right ear) for a source on the listener's right half (azimuth 0 to 180
// degrees clockwise from straight ahead).
extern const int16_t sndHrirData[HRIR_DIRECTIONS * HRIR_TAPS * 2];
// The entries of each ring, three values each: azimuth in whole degrees,
// direction in sndHrirData, and 1 when the direction is the mirror image
// (its ears exchanged) of one on the right half.
extern const int16_t sndHrirRingLen[HRIR_RINGS];
extern const int16_t *const sndHrirRings[HRIR_RINGS];

class kaSoundHRTF {
public:
	// Builds the filters for the output rate; loaded is set when they are ready.
	void Init(int outputRate);
	// The blended filters of a direction (degrees, azimuth growing to the
	// right), taps values into each array (each holds HRTF_MAX_TAPS); returns taps.
	int BlendDirection(float azimuth, float elevation, int16_t *leftQ, int16_t *rightQ, float *leftF,
		float *rightF) const;

	bool loaded;
	int taps;  // filter length at the output rate
	int rate;
	// direction after direction, each tap a pair (left, right); zeros past taps
	int16_t filtersQ[HRIR_DIRECTIONS * HRTF_MAX_TAPS * 2];
	float filtersF[HRIR_DIRECTIONS * HRTF_MAX_TAPS * 2];

private:
	void Resample(double ratio);
};
