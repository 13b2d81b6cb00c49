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

// Products of a sample and a fixed-point coefficient, formed in 64 bits and
// shifted with the sample's sign handled apart, so that they truncate toward
// zero on both signs.
inline int64_t Snd_MulShift(int64_t coef, int64_t sample, int shift) {
	const int64_t magnitude = (coef * (sample < 0 ? -sample : sample)) >> shift;
	return sample < 0 ? -magnitude : magnitude;
}
inline int32_t Snd_MulQ15(int64_t coef, int32_t sample) {
	return int32_t(Snd_MulShift(coef, sample, 15));
}
// A coefficient in Q15: -32767 at -0.999969 or less, 32767 at 0.999969 or
// more, else v * 32767 rounded half away from zero. NaN gives 0.
int16_t Snd_CoefQ15(float v);
// The same for a coefficient that cannot be negative: v * 32767 + 0.5 truncated.
int16_t Snd_CoefQ15Positive(float v);
// v limited to lo .. hi, lo for NaN.
inline float Snd_Clamp(float v, float lo, float hi) {
	return v >= lo ? (v <= hi ? v : hi) : lo;
}
inline int32_t Snd_Saturate(int64_t v, int32_t limit) {
	return int32_t(v < -limit ? -limit : (v > limit ? limit : v));
}

// The enviro-suit effect over a world's mixed block, in place: a two-pole
// low-pass and a volume scale, then two feedback delays in series per
// channel, of which only the delayed signal is heard. All of its state is
// inline and without pointers, so that a save state carries it as one block.
class kaEnviroSuitFX {
public:
	static constexpr int DELAY_SAMPLES = 4096;
	static constexpr int MIN_DELAY = 32;
	static constexpr int MAX_DELAY = DELAY_SAMPLES - 1;
	// The integer path's limits: the filter's output, and every delay cell
	// (beyond what any mix reaches, so sums of cells stay within 32 bits).
	static constexpr int32_t FILTER_LIMIT = 16777216;
	static constexpr int32_t CELL_LIMIT = 1 << 30;

	kaEnviroSuitFX();

	// Cut-off in Hz, damping, volume scale, delay time in samples at 44100 Hz
	// and echo feedback; the mixer passes them every block while the suit is
	// on. Nothing is recomputed while they and the output rate stay the same.
	void SetParms(float cutoffFreq, float cutoffQ, float volumeScale, float delayTime, float feedback);
	// An interleaved stereo block in place: floats at full scale 1, or the
	// 16-bit mixer's 32-bit values.
	void ProcessFloat(float *buf, int numFrames);
	void ProcessS16(int32_t *buf, int numFrames);
	// Float history values and delay cells below 1e-20 become 0, so that a
	// decaying echo never reaches denormal numbers.
	void FlushDenormalsF();
	// The filter histories, delays and counters of both formats back to
	// silence: each wearing of the suit starts from it. The coefficients and
	// the parameters stay.
	void ClearState();
	// Whether an image of this object read from outside holds values it can
	// run with: delay lengths within the buffers, coefficients and memories
	// finite and within the integer path's limits.
	bool IsValid() const;

	// filter coefficients
	float b0, b1, b2, a1, a2;
	float volume;    // 0 .. 1
	float feedback;  // 0 .. 0.98
	// samples: left first, left second, right first, right second
	int32_t delayLength[4];
	int32_t b0Q, b1Q, b2Q, a1Q, a2Q;  // Q13
	int16_t volumeQ, feedbackQ;       // Q15
	// x1, x2 of left and right, then y1, y2 of left and right
	float historyF[8];
	float delayF[4][DELAY_SAMPLES];
	int32_t historyI[8];
	int32_t delayI[4][DELAY_SAMPLES];
	uint32_t delayCounter[4];
	// the parameters last applied
	float lastCutoff, lastDamping, lastVolumeScale, lastDelayTime, lastFeedback;
	int lastRate;
};
