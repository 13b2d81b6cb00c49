// Per-sample effects of the mixer: the two-pole low-pass that slow motion
// runs over slowed sounds, and the enviro-suit effect that makes a whole
// world's mix sound as heard from inside a helmet.
#pragma once

#include <cstdint>

// An effect applied sample by sample. The history holds what the effect
// carries from one block to the next (a filter's last inputs and outputs).
class SoundFX {
public:
	SoundFX() : history{0, 0, 0, 0} {}
	virtual ~SoundFX() {}

	virtual void Initialize() {}
	virtual void ProcessSample(float *in, float *out) = 0;

	float history[4];
};

// The second-order low-pass y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 with
// resonance as the damping factor.
class SoundFX_LowpassFast : public SoundFX {
public:
	SoundFX_LowpassFast() : frequency(0), resonance(0), b0(0), b1(0), b2(0), a1(0), a2(0) {}

	// Frequency in Hz at the output rate; the third value is not used.
	void SetParms(float frequency, float resonance, float unused = 0);
	// out[0] from in[0], in[-1], in[-2], out[-1] and out[-2]: the caller keeps
	// the two previous inputs and outputs just before the pointers.
	void ProcessSample(float *in, float *out) override;
	// The coefficients and parameters back to zero; the history stays.
	void ClearParms() { frequency = resonance = b0 = b1 = b2 = a1 = a2 = 0; }

	float frequency;
	float resonance;
	float b0, b1, b2, a1, a2;
};

// The enviro-suit effect over a world's mixed block, in place. The filter
// and echo network is not in this build yet: the block passes unchanged.
class kaEnviroSuitFX {
public:
	kaEnviroSuitFX() { ClearState(); }

	// Cut-off in Hz, damping, volume scale, delay time in samples at 44100 Hz
	// and echo feedback; the mixer passes them every block while the suit is on.
	void SetParms(float cutoffFreq, float cutoffQ, float volumeScale, float delayTime, float feedback);
	void ProcessFloat(float *buf, int numFrames) { (void)buf, (void)numFrames; }
	void ProcessS16(int32_t *buf, int numFrames) { (void)buf, (void)numFrames; }
	// The filter histories, delays and counters back to silence: each wearing
	// of the suit starts from it.
	void ClearState() {}

	// The parameters last applied.
	float cutoff = 0, damping = 0, volumeScale = 0, delayTime = 0, feedback = 0;
};
