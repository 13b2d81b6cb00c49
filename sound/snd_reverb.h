// The room reverb of a sound world: the mixer feeds it a mono send each block
// and it adds the wet stereo signal of the listener's EFX effect. A feedback
// delay network: a pre-delay with six early-reflection taps, two all-pass
// diffusers in series, eight modulated delay lines mixed through a
// Householder matrix with per-line low shelving and high damping, an echo
// line and a three-band output equaliser. New parameters are reached over 24
// blocks; a reverb whose input is silent and whose memory has decayed sleeps.
// It exists as a float network for the float output and a Q15 integer network
// for the 16-bit output. All of its state is inline, without pointers or
// heap memory, so that a save state carries the object as one block.
#pragma once

#include <cstdint>

#include "sound/snd_efxfile.h"

class kaSoundReverb {
public:
	static constexpr int NUM_LINES = 8;
	static constexpr int NUM_TAPS = 6;
	static constexpr int PREDELAY_SAMPLES = 16384;  // a power of two: indexes wrap by mask
	static constexpr int LINE_SAMPLES = 16384;
	static constexpr int ALLPASS_SAMPLES = 1024;
	static constexpr int ECHO_SAMPLES = 32768;
	static constexpr int INTERPOLATION_BLOCKS = 24;
	static constexpr int MAX_DELAY = 16376;
	// The integer network keeps every memory within this, far beyond any mix,
	// so that its sums stay within their widths whatever the input.
	static constexpr int32_t CELL_LIMIT = 1 << 28;

	kaSoundReverb() { Init(); }

	// The whole object cleared, the tables of the current output rate, both
	// networks asleep, the generic room in force and no effect chosen.
	void Init();
	// in: the mono send at 16-bit scale; out: the interleaved stereo block at
	// full scale 1, to which the wet signal is added.
	void ProcessFloat(const float *in, float *out, int numFrames, float wetGain);
	// The same on the 16-bit mixer's 32-bit values, all in the 16-bit scale.
	void ProcessS16(const int32_t *in, int32_t *out, int numFrames, float wetGain);
	// One interpolation step toward the target and the block's coefficients.
	void StepBlockParams();
	// Float memory below 1e-20 becomes 0; true when nothing else remains.
	bool FlushAndTestZeroF();
	// True when every value of the integer network is 0.
	bool TestZeroI() const;
	// What a sleeping block still moves: the line lengths glide and the
	// modulation turns, so the network wakes as if it had run.
	void AdvanceDormantParams(int numFrames);

	// Whether the raw bytes of an image of this object read from outside have
	// 0 or 1 in every flag: checked before they are taken as an object.
	static bool FlagsAreValid(const unsigned char *image);
	// Whether an image read from outside holds a state the networks can run
	// with at the current output rate: the rate's tables, every length and
	// delay within its buffer, every value finite and within the limits.
	bool IsValid() const;
	// The line, all-pass and early-tap tables of the current output rate.
	static void RateTables(int32_t *lineLengths, int32_t *allpassLengths, int32_t *tapOffsets);

	// The generic room Init starts from.
	static const sndReverbParams_s genericRoom;

	// The parameters in force and the ones being approached.
	sndReverbParams_s current;
	sndReverbParams_s target;
	int stepsLeft;       // interpolation blocks still to go
	bool hasParameters;  // an effect was chosen: the world runs the reverb
	bool settled;        // no steps left and the coefficients are up to date
	bool dormantF;       // the float network sleeps
	bool dormantI;       // the integer network sleeps
	bool lfBoostNegative;

	// block coefficients, as floats and in Q15
	float lineGain[NUM_LINES];
	int16_t lineGainQ[NUM_LINES];
	float damping, allpassGain, reflGain, lateGainL, lateGainR, reflGainL, reflGainR;
	int16_t dampingQ, allpassGainQ, reflGainQ, lateGainLQ, lateGainRQ, reflGainLQ, reflGainRQ;
	float lfCoef, lfBoost, eqLowCoef, eqHighCoef, eqLowGain, eqHighGain, echoFeedback, echoDepth;
	int16_t lfCoefQ, lfBoostQ, eqLowCoefQ, eqHighCoefQ, eqLowGainQ, eqHighGainQ, echoFeedbackQ, echoDepthQ;
	int32_t echoLength;
	int32_t reflDelay;  // samples
	int32_t lateDelay;

	// modulation: the oscillator's phase and step, the depth in Q16 samples
	uint32_t lfoPhase;
	uint32_t lfoIncrement;
	int32_t excursion;
	// each line's read delay now and where it glides to, Q16 samples
	uint32_t lineLength[NUM_LINES];
	uint32_t lineTarget[NUM_LINES];

	// float network memory
	float preDelayF[PREDELAY_SAMPLES];
	float allpass1F[ALLPASS_SAMPLES];
	float allpass2F[ALLPASS_SAMPLES];
	float linesF[NUM_LINES][LINE_SAMPLES];
	float dampStateF[NUM_LINES];
	float lfStateF[NUM_LINES];
	float echoF[ECHO_SAMPLES];
	float eqStateF[8];  // per channel: two low stages, two high stages

	// integer network memory
	int32_t preDelayI[PREDELAY_SAMPLES];
	int32_t allpass1I[ALLPASS_SAMPLES];
	int32_t allpass2I[ALLPASS_SAMPLES];
	int32_t linesI[NUM_LINES][LINE_SAMPLES];
	int32_t dampStateI[NUM_LINES];
	int32_t lfStateI[NUM_LINES];
	int32_t echoI[ECHO_SAMPLES];
	int32_t eqStateI[8];

	// write counters shared by both networks, one step per sample
	uint32_t preDelayCounter;
	uint32_t allpassCounter[2];
	uint32_t lineCounter[NUM_LINES];

	// the rate's tables: line lengths, all-pass lengths, early-tap offsets
	int32_t lens[NUM_LINES];
	int32_t apl[2];
	int32_t eofs[NUM_TAPS];
	float tapGain[NUM_TAPS];
	int16_t tapGainQ[NUM_TAPS];

private:
	// A block without input ends a network's tail once its memory has
	// decayed: true while that network sleeps (the block is then skipped).
	bool Sleeps(bool heard, bool isFloat, int numFrames);
	void RunFloat(const float *in, float *out, int numFrames, float scale);
	void RunS16(const int32_t *in, int32_t *out, int numFrames, int wetQ);
	void CopyRateTables();
};
