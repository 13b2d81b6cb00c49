/*
 * Turns a mono send into stereo reverb and adds it to an interleaved output, through twin networks
 * in float and saturating integer arithmetic. A block enters by ProcessFloat or ProcessS16, which
 * first step the parameters and then either run the network or, when input and memories are all
 * zero, skip it. In a run the input goes through a pre-delay, two all-passes and eight modulated
 * delay lines that feed back into one another, then an equaliser. The two networks have separate
 * memories and sleep flags but share the ring counters, gliding line lengths and oscillator phase.
 * Init must come first, since the coefficients are derived from the rate tables it copies.
 */
#include "sound/snd_reverb.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "sound/snd_fx.h"
#include "sound/snd_system.h"

// Init relies on this too, as it clears the whole object with memset.
static_assert(std::is_trivially_copyable<kaSoundReverb>::value, "the reverb is saved as its memory image");
static_assert(std::is_standard_layout<kaSoundReverb>::value, "the image's flags are found by offset");

namespace {

// Prime sample counts per output rate, so the network sounds alike at every
// rate; any other rate takes the 44100 Hz tables.
const int32_t lens32[8] = {1187, 1399, 1637, 1973, 2309, 2591, 2903, 3119};
const int32_t apl32[2] = {241, 331};
const int32_t eofs32[6] = {257, 659, 1031, 1361, 1693, 2237};
const int32_t lens44[8] = {1637, 1913, 2251, 2707, 3169, 3571, 4001, 4297};
const int32_t apl44[2] = {331, 449};
const int32_t eofs44[6] = {353, 907, 1409, 1861, 2311, 3079};
const int32_t lens48[8] = {1783, 2083, 2459, 2953, 3449, 3889, 4357, 4679};
const int32_t apl48[2] = {359, 487};
const int32_t eofs48[6] = {383, 991, 1531, 2027, 2521, 3347};
const int32_t lens96[8] = {3571, 4177, 4903, 5897, 6899, 7789, 8713, 9371};
const int32_t apl96[2] = {719, 977};
const int32_t eofs96[6] = {769, 1979, 3067, 4051, 5039, 6703};

// Tap gains 1, 6/7, ..., 2/7: even taps feed the left, odd taps the right.
const float tapGains[6] = {1.0f, 6.0f / 7.0f, 5.0f / 7.0f, 4.0f / 7.0f, 3.0f / 7.0f, 2.0f / 7.0f};
// The same gains in Q15, for example 6/7 * 32767 = 28086. Both tables are copied into the object
// and compared bit for bit by IsValid, so a change here makes older images fail.
const int16_t tapGainsQ[6] = {32767, 28086, 23405, 18724, 14043, 9362};

// A quarter sine for the modulation oscillator: round(32767 sin(i pi / 128)).
const int16_t snd_reverbSinQ15[65] = {0, 804, 1608, 2410, 3212, 4011, 4808, 5602, 6393, 7179, 7962, 8739, 9512,
	10278, 11039, 11793, 12539, 13279, 14010, 14732, 15446, 16151, 16846, 17530, 18204, 18868, 19519, 20159, 20787,
	21403, 22005, 22594, 23170, 23731, 24279, 24811, 25329, 25832, 26319, 26790, 27245, 27683, 28105, 28510, 28898,
	29268, 29621, 29956, 30273, 30571, 30852, 31113, 31356, 31580, 31785, 31971, 32137, 32285, 32412, 32521, 32609,
	32678, 32728, 32757, 32767};

}  // namespace

const sndReverbParams_s kaSoundReverb::genericRoom = {1.0f, 1.0f, 0.3162f, 0.8913f, 1.0f, 1.49f, 0.83f, 1.0f, 0.05f, 0.007f,
	1.2589f, 0.011f, 0.25f, 0.0f, 0.25f, 0.0f, 0.9943f, {0, 0, 0}, {0, 0, 0}, 5000.0f, 250.0f, 0.0f, 1};

namespace {

// The parameters ahead of decayHFLimit are handled as one run of floats, so they must all be
// floats and decayHFLimit must follow them. The count may not pass 32, the room in the buffers of
// StepBlockParams and IsValid.
const int PARAM_FLOATS = int(offsetof(sndReverbParams_s, decayHFLimit) / sizeof(float));

// The slow step keeps a length change from being heard as a jump: moving a line by 100 samples
// takes 6400 samples.
const uint32_t GLIDE_STEP = 1024;  // 1/64 sample per sample, Q16
const int32_t MAX_EXCURSION = 314572800;  // 12.5 ms of 4 s at 96000 Hz, Q16

float Min(float a, float b) {
	return a < b ? a : b;
}
float Max(float a, float b) {
	return a > b ? a : b;
}

// Takes an index of 0 .. 64 within the quadrant. The odd quadrants read the table backwards and
// the upper two are negated, so index 64 of one quadrant equals index 0 of the next and the curve
// has no step at the seams.
int Sine(uint32_t quadrant, uint32_t index) {
	if (index > 64) {
		index -= 64;
		quadrant++;
	}
	switch (quadrant & 3) {
	case 0: return snd_reverbSinQ15[index];
	case 1: return snd_reverbSinQ15[64 - index];
	case 2: return -snd_reverbSinQ15[index];
	default: return -snd_reverbSinQ15[64 - index];
	}
}

// The interpolated sine of a phase, -32767 .. 32767.
int SineOfPhase(uint32_t phase) {
	// The top 2 bits pick the quadrant, the next 6 the table entry and the next 8 the blend
	// between entries. Phase 0x20000000, an eighth of a turn, gives quadrant 0, index 32, and so
	// 23170.
	const uint32_t quadrant = phase >> 30, index = (phase >> 24) & 63, f = (phase >> 16) & 255;
	const int s0 = Sine(quadrant, index);
	const int s1 = Sine(quadrant, index + 1);
	return s0 + (((s1 - s0) * int(f)) >> 8);
}

// Moves length toward target by at most step and lands on it exactly. Comparing the distance
// before adding avoids both overshoot and unsigned wrap: from 1000 to 2500 with step 1024 it gives
// 2024, then 2500. The 64-bit step leaves room for a whole block's movement at once.
uint32_t Glide(uint32_t length, uint32_t target, uint64_t step) {
	if (length < target) {
		return uint32_t(target - length > step ? length + step : target);
	}
	return uint32_t(length - target > step ? length - step : target);
}

// A line's read delay in Q16 samples for the phase, within 0 .. its length.
uint32_t ReadDelay(uint32_t length, int32_t excursion, uint32_t phase, int32_t tableLength) {
	int64_t delay = length;
	if (excursion > 0) {
		// The sine plus 32768 lies in 1 .. 65535, so modulation can only shorten the delay, by
		// nearly nothing up to nearly the whole excursion; phase 0 takes off half of it. An
		// excursion longer than the line would go below zero, hence the clamp that follows.
		delay -= ((int64_t(SineOfPhase(phase)) + 32768) * excursion) >> 16;
	}
	const int64_t most = int64_t(tableLength) << 16;
	return uint32_t(delay < 0 ? 0 : (delay > most ? most : delay));
}

// Where a delay of D whole samples reads in a ring of len written at w.
inline uint32_t ReadIndex(uint32_t w, uint32_t d, uint32_t len) {
	// Needs w < len and d <= len, so that the sum stays in 0 .. 2 * len - 1 and one subtraction
	// wraps it. With len 1000, w 10 and d 30 it gives 980. When d equals len it gives w itself,
	// the oldest cell, which the networks read before overwriting it.
	const uint32_t i = w + len - d;
	return i >= len ? i - len : i;
}

// The integer one-pole y += (1 - c)(x - y), formed as c y + (1 - c) x so that
// each product truncates toward zero and a state fed zeros reaches zero
// rather than resting on a last step too small to take.
inline int32_t OnePoleQ(int32_t y, int64_t x, int16_t cQ) {
	// With cQ 30000 and x 0, a state of 1 becomes 30000 / 32768, cut to 0. TestZeroI depends on
	// this to find the integer tail finished.
	return int32_t(Snd_MulShift(cQ, y, 15) + Snd_MulShift(32767 - cQ, x, 15));
}

// A NaN fails both comparisons and so counts as out of bounds.
bool Bounded(float v, float limit) {
	return v >= -limit && v <= limit;
}

template <typename T, size_t N>
bool AllBounded(const T (&values)[N], T limit) {
	for (const T &v : values) {
		// Written as a negated range test so that a NaN is refused as well.
		if (!(v >= -limit && v <= limit)) {
			return false;
		}
	}
	return true;
}

template <typename T>
bool TablesEqual(const T *a, const T *b, int n) {
	return memcmp(a, b, size_t(n) * sizeof(T)) == 0;
}

}  // namespace

// ---------------------------------------------------------------- parameters

void kaSoundReverb::RateTables(int32_t *lineLengths, int32_t *allpassLengths, int32_t *tapOffsets) {
	const int32_t *l = lens44, *a = apl44, *e = eofs44;
	switch (snd_sampleRate) {
	case 32000: l = lens32, a = apl32, e = eofs32; break;
	case 48000: l = lens48, a = apl48, e = eofs48; break;
	case 96000: l = lens96, a = apl96, e = eofs96; break;
	default: break;
	}
	// The tables have the same sizes at every rate, so the 32000 Hz ones give the byte counts. The
	// destinations must hold 8, 2 and 6 values.
	memcpy(lineLengths, l, sizeof(lens32));
	memcpy(allpassLengths, a, sizeof(apl32));
	memcpy(tapOffsets, e, sizeof(eofs32));
}

void kaSoundReverb::CopyRateTables() {
	RateTables(lens, apl, eofs);
	memcpy(tapGain, tapGains, sizeof(tapGain));
	memcpy(tapGainQ, tapGainsQ, sizeof(tapGainQ));
}

void kaSoundReverb::Init() {
	memset(static_cast<void *>(this), 0, sizeof(*this));
	CopyRateTables();
	// All memories were just cleared, so both networks may sleep until the first nonzero input.
	dormantF = dormantI = true;
	current = genericRoom;
	target = current;
	hasParameters = false;
	// After the memset stepsLeft is 0 and settled is false, so this call skips the interpolation
	// and derives every coefficient from genericRoom. It reads lens, so the rate tables must
	// already be in place.
	StepBlockParams();
	// the lines start at their lengths: gliding there from zero would sweep
	// every delay through the first seconds of the first effect
	memcpy(lineLength, lineTarget, sizeof(lineLength));
}

// Runs once per block, before the network, and returns at once when the coefficients already match
// the final parameters. New parameters take effect only if stepsLeft is raised or settled is
// cleared.
void kaSoundReverb::StepBlockParams() {
	if (stepsLeft == 0 && settled) {
		return;
	}
	if (stepsLeft >= 1) {
		float now[32], to[32];
		memcpy(now, &current, sizeof(float) * PARAM_FLOATS);
		memcpy(to, &target, sizeof(float) * PARAM_FLOATS);
		const float n = float(stepsLeft);
		for (int i = 0; i < PARAM_FLOATS; i++) {
			// Dividing the remaining distance by the remaining steps gives equal steps: from 0 to
			// 8 in four blocks the value goes 2, 4, 6, 8.
			now[i] += (to[i] - now[i]) / n;
		}
		memcpy(&current, now, sizeof(float) * PARAM_FLOATS);
		current.decayHFLimit = target.decayHFLimit;
		stepsLeft--;
	}
	const sndReverbParams_s &p = current;
	const float rate = float(snd_sampleRate);

	// decay times, the high one limited by the air's absorption
	const float t = Snd_Clamp(p.decayTime, 0.1f, 20.0f);
	float hfRatio = Snd_Clamp(p.decayHFRatio, 0.1f, 2.0f);
	const float lfRatio = Snd_Clamp(p.decayLFRatio, 0.1f, 2.0f);
	const float air = Snd_Clamp(p.airAbsorptionGainHF, 0.0f, 1.0f);
	if (p.decayHFLimit != 0 && air < 0.9999f) {
		// The logarithm is negative here, so the limit is positive; the test for air below 0.9999
		// keeps it away from a division by zero. With air 0.9943 and a decay of 1.49 s the limit
		// is about 2.36, so a ratio of 0.83 stands.
		const float limit = -3.0f / (t * log10f(Max(air, 0.892f)) * 343.3f);
		hfRatio = Min(hfRatio, Max(limit, 0.1f));
	}

	// every line decays by 60 dB in the decay time
	for (int k = 0; k < NUM_LINES; k++) {
		// Longer lines lose more per pass, which makes all of them fade at one rate. A line of
		// 2251 samples at 44100 Hz with a 1 s decay gets 10^-0.153, about 0.70. The cap below 1
		// keeps the loop decaying.
		lineGain[k] = Min(powf(10.0f, -3.0f * float(lens[k]) / (t * rate)), 0.9995f);
		lineGainQ[k] = Snd_CoefQ15Positive(lineGain[k]);
	}
	const float hfRef = Snd_Clamp(p.hfReference, 0.0f, 1e6f);
	const float s = Min(hfRef > 100.0f ? 5000.0f / hfRef : 1.0f, 2.0f);
	// A high ratio of 1 or more gives no damping, because the clamp stops at 0. Ratio 0.83 with a
	// 5000 Hz reference gives 0.17 * 0.75 = 0.1275.
	damping = Snd_Clamp((1.0f - hfRatio) * (0.35f + 0.4f * s), 0.0f, 0.95f);
	allpassGain = Snd_Clamp(0.15f + 0.55f * p.diffusion, 0.0f, 1.0f);

	// the low shelf, its boost limited so that no line gains more than 0.9995
	const float m4 = powf(10.0f, -3.0f * float(lens[4]) / (t * rate));
	float b = 0;
	if (m4 > 0.0001f) {
		b = powf(10.0f, -3.0f * float(lens[4]) / (t * lfRatio * rate)) / m4 - 1.0f;
		const float loudest = Max(lineGain[0], lineGain[7]);
		if (b > 0.0f && (b + 1.0f) * loudest > 0.9995f) {
			// For example a boost of 0.5 on a loudest gain of 0.8 would reach 1.2, so it is cut to
			// about 0.249.
			b = Max(0.9995f / loudest - 1.0f, 0.0f);
		}
	}
	lfBoost = Max(b, -0.95f);
	lfBoostNegative = lfBoost < 0.0f;
	// The Q15 value holds only the size of the boost; RunS16 takes the sign from lfBoostNegative,
	// so the two must be set together.
	lfBoostQ = Snd_CoefQ15Positive(Min(fabsf(lfBoost), 0.999f));
	const float lfRef = Snd_Clamp(p.lfReference, 20.0f, 1000.0f);
	lfCoef = Min(expf(-2.0f * 3.14159265358979323846f * lfRef / rate), 0.9995f);

	// the output equaliser
	eqLowCoef = lfCoef;
	eqHighCoef = Min(expf(-2.0f * 3.14159265358979323846f * Snd_Clamp(p.hfReference, 1000.0f, 20000.0f) / rate), 0.9995f);
	eqLowGain = Snd_Clamp(p.gainLF, 0.0f, 1.0f);
	eqHighGain = Snd_Clamp(p.gainHF, 0.0f, 1.0f);

	// the echo line
	echoLength = int32_t(Snd_Clamp(Snd_Clamp(p.echoTime, 0.075f, 0.25f) * rate, 64.0f, 32766.0f));
	// The same 60 dB rule as for the lines, applied to the echo's own length, so the repeats fade
	// with the rest of the tail.
	echoFeedback = Min(powf(10.0f, -3.0f * float(echoLength) / (t * rate)), 0.9995f);
	echoDepth = Snd_Clamp(p.echoDepth, 0.0f, 1.0f);

	// modulation
	const float modTime = Snd_Clamp(p.modulationTime, 0.04f, 4.0f);
	const float modDepth = Snd_Clamp(p.modulationDepth, 0.0f, 1.0f);
	// One turn of the 32-bit phase takes modTime seconds: 0.25 s at 48000 Hz is 12000 samples, an
	// increment of 357913. The phase wraps by itself at a full turn.
	lfoIncrement = uint32_t(4294967296.0 / (double(modTime) * double(rate)));
	// The reach grows with the period, so the read speed varies equally at slow and fast rates. A
	// period of 0.25 s at full depth and 48000 Hz gives 150 samples, 9830400 in Q16.
	excursion = int32_t(Snd_Clamp(0.0125f * modTime * modDepth * rate * 65536.0f, 0.0f, float(MAX_EXCURSION)));

	// density shortens the lines, never below the modulation's reach
	const float c = Max(cbrtf(Snd_Clamp(p.density, 0.001f, 1.0f)), 0.35f);
	for (int k = 0; k < NUM_LINES; k++) {
		const uint32_t most = uint32_t(lens[k]) << 16;
		uint32_t length = uint32_t(c * float(lens[k]) * 65536.0f);
		const uint32_t least = uint32_t(excursion) + (16u << 16);
		length = length < least ? least : length;
		// The table length has the last word, even over the modulation's reach, because the ring
		// holds no older sample. Only the target is set here; lineLength glides to it.
		lineTarget[k] = length > most ? most : length;
	}

	// output gains and pans (the first pan component only)
	const float r = Snd_Clamp(p.gain * p.reflectionsGain, 0.0f, 1.0f);
	const float l = Snd_Clamp(p.gain * p.lateReverbGain * 0.25f, 0.0f, 1.0f);
	const float pan = Snd_Clamp(p.reflectionsPan[0], -1.0f, 1.0f);
	const float latePan = Snd_Clamp(p.lateReverbPan[0], -1.0f, 1.0f);
	reflGain = r;
	// An equal-power pan: the squares of the two factors add up to 2, with 1 and 1 at the centre
	// and 0 and about 1.414 at either end.
	reflGainL = r * sqrtf(1.0f - pan);
	reflGainR = r * sqrtf(1.0f + pan);
	lateGainL = l * sqrtf(1.0f - latePan);
	lateGainR = l * sqrtf(1.0f + latePan);

	reflDelay = int32_t(Snd_Clamp(p.reflectionsDelay * rate, 1.0f, float(MAX_DELAY)));
	// The late delay is counted from the first reflections, so moving those moves the tail too,
	// until the sum meets MAX_DELAY.
	const float late = float(reflDelay) + Snd_Clamp(p.lateReverbDelay * rate, 0.0f, float(MAX_DELAY));
	lateDelay = int32_t(Snd_Clamp(late, 1.0f, float(MAX_DELAY)));

	dampingQ = Snd_CoefQ15Positive(damping);
	allpassGainQ = Snd_CoefQ15Positive(allpassGain);
	reflGainQ = Snd_CoefQ15Positive(reflGain);
	lateGainLQ = Snd_CoefQ15Positive(lateGainL);
	lateGainRQ = Snd_CoefQ15Positive(lateGainR);
	reflGainLQ = Snd_CoefQ15Positive(reflGainL);
	reflGainRQ = Snd_CoefQ15Positive(reflGainR);
	lfCoefQ = Snd_CoefQ15Positive(lfCoef);
	eqLowCoefQ = Snd_CoefQ15Positive(eqLowCoef);
	eqHighCoefQ = Snd_CoefQ15Positive(eqHighCoef);
	eqLowGainQ = Snd_CoefQ15Positive(eqLowGain);
	eqHighGainQ = Snd_CoefQ15Positive(eqHighGain);
	echoFeedbackQ = Snd_CoefQ15Positive(echoFeedback);
	echoDepthQ = Snd_CoefQ15Positive(Min(echoDepth, 0.999f));

	// Set only after the coefficients have been derived from the last interpolated step, so the
	// next call can return early.
	settled = stepsLeft == 0;
}

// Does in one go what the skipped samples would have done to the lengths and the oscillator, so a
// waking network carries on from where it would have been. A block of 256 frames moves a length by
// up to 4 samples.
void kaSoundReverb::AdvanceDormantParams(int numFrames) {
	const uint64_t step = uint64_t(numFrames > 0 ? numFrames : 0) * GLIDE_STEP;
	for (int k = 0; k < NUM_LINES; k++) {
		lineLength[k] = Glide(lineLength[k], lineTarget[k], step);
	}
	lfoPhase += uint32_t(numFrames) * lfoIncrement;
}

// ---------------------------------------------------------------- sleeping

namespace {

// A decaying float tail shrinks for a very long time without reaching zero, so tiny values are
// cleared here. The loop goes on past a nonzero value, so the whole region is cleaned in each
// call.
bool FlushRegion(float *values, int count) {
	bool zero = true;
	for (int i = 0; i < count; i++) {
		if (fabsf(values[i]) < 1e-20f) {
			values[i] = 0;
		} else {
			zero = false;
		}
	}
	return zero;
}

template <typename T>
bool AnyNonZero(const T *values, int count) {
	for (int i = 0; i < count; i++) {
		if (values[i] != 0) {
			return true;
		}
	}
	return false;
}

bool RegionZero(const int32_t *values, int count) {
	return !AnyNonZero(values, count);
}

}  // namespace

bool kaSoundReverb::FlushAndTestZeroF() {
	bool zero = true;
	for (int k = 0; k < NUM_LINES; k++) {
		// The &= is deliberate: && would skip the flushing of later regions once one was found
		// nonzero.
		zero &= FlushRegion(linesF[k], lens[k]);
	}
	zero &= FlushRegion(dampStateF, NUM_LINES);
	zero &= FlushRegion(lfStateF, NUM_LINES);
	zero &= FlushRegion(allpass1F, apl[0]);
	zero &= FlushRegion(allpass2F, apl[1]);
	zero &= FlushRegion(preDelayF, PREDELAY_SAMPLES);
	zero &= FlushRegion(echoF, echoLength);
	zero &= FlushRegion(eqStateF, 8);
	return zero;
}

// Nothing needs flushing in integers, so unlike the float test this one can stop at the first
// nonzero value.
bool kaSoundReverb::TestZeroI() const {
	for (int k = 0; k < NUM_LINES; k++) {
		if (!RegionZero(linesI[k], lens[k])) {
			return false;
		}
	}
	return RegionZero(dampStateI, NUM_LINES) && RegionZero(lfStateI, NUM_LINES) && RegionZero(allpass1I, apl[0]) &&
		RegionZero(allpass2I, apl[1]) && RegionZero(preDelayI, PREDELAY_SAMPLES) && RegionZero(echoI, echoLength) &&
		RegionZero(eqStateI, 8);
}

// ---------------------------------------------------------------- the networks

bool kaSoundReverb::Sleeps(bool heard, bool isFloat, int numFrames) {
	// A silent block still runs while any memory is nonzero, which lets the tail ring out. Once
	// asleep, a network is not scanned again until its input is nonzero.
	bool &dormant = isFloat ? dormantF : dormantI;
	if (heard) {
		dormant = false;
		return false;
	}
	if (!dormant) {
		dormant = isFloat ? FlushAndTestZeroF() : TestZeroI();
	}
	if (dormant) {
		AdvanceDormantParams(numFrames);
	}
	return dormant;
}

void kaSoundReverb::ProcessFloat(const float *in, float *out, int numFrames, float wetGain) {
	StepBlockParams();
	if (!Sleeps(AnyNonZero(in, numFrames), true, numFrames)) {
		// The division maps 16-bit full scale to 1, so a network value of 16384 leaves as 0.5 at a
		// wet gain of 1.
		RunFloat(in, out, numFrames, wetGain / 32768.0f);
	}
}

void kaSoundReverb::ProcessS16(const int32_t *in, int32_t *out, int numFrames, float wetGain) {
	StepBlockParams();
	if (!Sleeps(AnyNonZero(in, numFrames), false, numFrames)) {
		RunS16(in, out, numFrames, Snd_CoefQ15Positive(Snd_Clamp(wetGain, 0.0f, 0.999f)));
	}
}

void kaSoundReverb::RunFloat(const float *in, float *out, int numFrames, float s) {
	// The masking needs PREDELAY_SAMPLES to be a power of two. The ring must also be longer than
	// the largest reflDelay plus tap offset, or a tap would read newer samples.
	const uint32_t mask = PREDELAY_SAMPLES - 1;
	const float a = allpassGain;
	const bool echo = echoDepth > 0.0001f;
	for (int i = 0; i < numFrames; i++) {
		const uint32_t w = preDelayCounter;
		preDelayF[w & mask] = in[i];
		float taps[NUM_TAPS];
		for (int j = 0; j < NUM_TAPS; j++) {
			// The unsigned difference may wrap and the mask still finds the cell: w 5 with a delay
			// of 8 reads cell PREDELAY_SAMPLES - 3.
			taps[j] = preDelayF[(w - uint32_t(reflDelay + eofs[j])) & mask];
		}
		const float x = preDelayF[(w - uint32_t(lateDelay)) & mask];

		// two all-passes in series
		float &cell1 = allpass1F[allpassCounter[0] % uint32_t(apl[0])];
		// The cell holds what was stored apl[0] samples ago and must be used before the next line
		// replaces it. With gain 0.7 and empty memory, an input of 1 gives -0.7 and stores 0.51,
		// which comes out one ring length later.
		const float y1 = cell1 - a * x;
		cell1 = x + a * y1;
		float &cell2 = allpass2F[allpassCounter[1] % uint32_t(apl[1])];
		const float y2 = cell2 - a * y1;
		cell2 = y1 + a * y2;

		// the lines: modulated reads, shelf and damping
		float h[NUM_LINES];
		for (int k = 0; k < NUM_LINES; k++) {
			lineLength[k] = Glide(lineLength[k], lineTarget[k], GLIDE_STEP);
			const uint32_t len = uint32_t(lens[k]);
			// The shift by 29 sets neighbouring lines an eighth of a turn apart, so their delays
			// do not sway together.
			const uint32_t delay = ReadDelay(lineLength[k], excursion, lfoPhase + (uint32_t(k) << 29), lens[k]);
			const uint32_t whole = delay >> 16, fraction = delay & 0xffff;
			const uint32_t at = ReadIndex(lineCounter[k] % len, whole, len);
			float v = linesF[k][at];
			if (fraction != 0) {
				// The neighbour one cell back is one sample older. A delay of 10.25 therefore
				// mixes three quarters of the sample 10 old with one quarter of the one 11 old.
				v += (float(fraction) / 65536.0f) * (linesF[k][at == 0 ? len - 1 : at - 1] - v);
			}
			// This state follows the lows; adding lfBoost times it lifts or cuts them alone. The
			// damping low-pass after it then takes off highs on each pass.
			lfStateF[k] += (1.0f - lfCoef) * (v - lfStateF[k]);
			const float u = v + lfBoost * lfStateF[k];
			dampStateF[k] += (1.0f - damping) * (u - dampStateF[k]);
			h[k] = dampStateF[k];
		}

		// Householder feedback
		float sum = 0;
		for (float v : h) {
			sum += v;
		}
		// A quarter is 2 / 8 for the eight lines, which makes the mixing keep the energy: outputs
		// 1, 0, ..., 0 become 0.75 and seven times -0.25, whose squares sum to 1. The decay is
		// left to lineGain. Every h must be known before the first line is written.
		const float m = 0.25f * sum;
		for (int k = 0; k < NUM_LINES; k++) {
			linesF[k][lineCounter[k] % uint32_t(lens[k])] = y2 + lineGain[k] * (h[k] - m);
			lineCounter[k]++;
		}
		float left = h[0] + h[2] + h[4] + h[6];
		float right = h[1] + h[3] + h[5] + h[7];
		if (echo) {
			float &cell = echoF[w % uint32_t(echoLength)];
			const float e = cell;
			cell = y2 + echoFeedback * e;
			left += echoDepth * e;
			right += echoDepth * e;
		}

		const float wet[2] = {
			s * lateGainL * left + s * reflGainL * (taps[0] * tapGain[0] + taps[2] * tapGain[2] + taps[4] * tapGain[4]),
			s * lateGainR * right + s * reflGainR * (taps[1] * tapGain[1] + taps[3] * tapGain[3] + taps[5] * tapGain[5]),
		};
		for (int ch = 0; ch < 2; ch++) {
			// Each side owns four states: two low-pass steps for the low band, then two whose
			// output is subtracted from the input for the high band.
			float *eq = &eqStateF[4 * ch];
			const float wv = wet[ch];
			eq[0] += (1.0f - eqLowCoef) * (wv - eq[0]);
			eq[1] += (1.0f - eqLowCoef) * (eq[0] - eq[1]);
			eq[2] += (1.0f - eqHighCoef) * (wv - eq[2]);
			eq[3] += (1.0f - eqHighCoef) * (eq[2] - eq[3]);
			const float low = eq[1], high = wv - eq[3];
			// What neither band holds passes unchanged, so with both gains at 1 the equaliser
			// returns its input. The result is added because out already carries the mix.
			out[2 * i + ch] += (wv - low - high) + eqLowGain * low + eqHighGain * high;
		}
		preDelayCounter++;
		allpassCounter[0]++;
		allpassCounter[1]++;
		lfoPhase += lfoIncrement;
	}
}

// Follows RunFloat step by step, so a change to the structure belongs in both. Sums are formed in
// 64 bits and saturated on their way into the memories.
void kaSoundReverb::RunS16(const int32_t *in, int32_t *out, int numFrames, int wetQ) {
	const uint32_t mask = PREDELAY_SAMPLES - 1;
	const int16_t a = allpassGainQ;
	const bool echo = echoDepthQ > 0;
	const int32_t limit = CELL_LIMIT;
	for (int i = 0; i < numFrames; i++) {
		const uint32_t w = preDelayCounter;
		preDelayI[w & mask] = Snd_Saturate(in[i], limit);
		int32_t taps[NUM_TAPS];
		for (int j = 0; j < NUM_TAPS; j++) {
			taps[j] = preDelayI[(w - uint32_t(reflDelay + eofs[j])) & mask];
		}
		const int32_t x = preDelayI[(w - uint32_t(lateDelay)) & mask];

		int32_t &cell1 = allpass1I[allpassCounter[0] % uint32_t(apl[0])];
		const int32_t y1 = Snd_Saturate(int64_t(cell1) - Snd_MulQ15(a, x), limit);
		cell1 = Snd_Saturate(int64_t(x) + Snd_MulQ15(a, y1), limit);
		int32_t &cell2 = allpass2I[allpassCounter[1] % uint32_t(apl[1])];
		const int32_t y2 = Snd_Saturate(int64_t(cell2) - Snd_MulQ15(a, y1), limit);
		cell2 = Snd_Saturate(int64_t(y1) + Snd_MulQ15(a, y2), limit);

		int32_t h[NUM_LINES];
		for (int k = 0; k < NUM_LINES; k++) {
			lineLength[k] = Glide(lineLength[k], lineTarget[k], GLIDE_STEP);
			const uint32_t len = uint32_t(lens[k]);
			const uint32_t delay = ReadDelay(lineLength[k], excursion, lfoPhase + (uint32_t(k) << 29), lens[k]);
			const uint32_t whole = delay >> 16, fraction = delay & 0xffff;
			const uint32_t at = ReadIndex(lineCounter[k] % len, whole, len);
			int32_t v = linesI[k][at];
			if (fraction != 0) {
				const int32_t d = linesI[k][at == 0 ? len - 1 : at - 1] - v;
				v += int32_t(Snd_MulShift(fraction, d, 16));
			}
			lfStateI[k] = OnePoleQ(lfStateI[k], v, lfCoefQ);
			const int32_t boost = Snd_MulQ15(lfBoostQ, lfStateI[k]);
			const int64_t u = int64_t(v) + (lfBoostNegative ? -boost : boost);
			dampStateI[k] = OnePoleQ(dampStateI[k], Snd_Saturate(u, limit), dampingQ);
			h[k] = dampStateI[k];
		}

		int64_t sum = 0;
		for (int32_t v : h) {
			sum += v;
		}
		// The shift rounds down for negative sums, unlike the products that truncate toward zero.
		const int64_t m = sum >> 2;
		for (int k = 0; k < NUM_LINES; k++) {
			const int64_t feedback = Snd_MulShift(lineGainQ[k], int64_t(h[k]) - m, 15);
			linesI[k][lineCounter[k] % uint32_t(lens[k])] = Snd_Saturate(y2 + feedback, limit);
			lineCounter[k]++;
		}
		int64_t left = int64_t(h[0]) + h[2] + h[4] + h[6];
		int64_t right = int64_t(h[1]) + h[3] + h[5] + h[7];
		if (echo) {
			int32_t &cell = echoI[w % uint32_t(echoLength)];
			const int32_t e = cell;
			cell = Snd_Saturate(int64_t(y2) + Snd_MulQ15(echoFeedbackQ, e), limit);
			left += Snd_MulQ15(echoDepthQ, e);
			right += Snd_MulQ15(echoDepthQ, e);
		}

		const int64_t earlyL = int64_t(Snd_MulQ15(tapGainQ[0], taps[0])) + Snd_MulQ15(tapGainQ[2], taps[2]) +
			Snd_MulQ15(tapGainQ[4], taps[4]);
		const int64_t earlyR = int64_t(Snd_MulQ15(tapGainQ[1], taps[1])) + Snd_MulQ15(tapGainQ[3], taps[3]) +
			Snd_MulQ15(tapGainQ[5], taps[5]);
		const int32_t wet[2] = {
			Snd_Saturate(Snd_MulShift(lateGainLQ, left, 15) + Snd_MulShift(reflGainLQ, earlyL, 15), limit),
			Snd_Saturate(Snd_MulShift(lateGainRQ, right, 15) + Snd_MulShift(reflGainRQ, earlyR, 15), limit),
		};
		for (int ch = 0; ch < 2; ch++) {
			int32_t *eq = &eqStateI[4 * ch];
			const int32_t wv = wet[ch];
			eq[0] = OnePoleQ(eq[0], wv, eqLowCoefQ);
			eq[1] = OnePoleQ(eq[1], eq[0], eqLowCoefQ);
			eq[2] = OnePoleQ(eq[2], wv, eqHighCoefQ);
			eq[3] = OnePoleQ(eq[3], eq[2], eqHighCoefQ);
			const int64_t low = eq[1], high = int64_t(wv) - eq[3];
			const int64_t shaped = (int64_t(wv) - low - high) + Snd_MulShift(eqLowGainQ, low, 15) +
				Snd_MulShift(eqHighGainQ, high, 15);
			const int64_t sum2 = int64_t(out[2 * i + ch]) + Snd_MulShift(wetQ, shaped, 15);
			out[2 * i + ch] = Snd_Saturate(sum2, INT32_MAX);
		}
		preDelayCounter++;
		allpassCounter[0]++;
		allpassCounter[1]++;
		lfoPhase += lfoIncrement;
	}
}

// ---------------------------------------------------------------- images

bool kaSoundReverb::FlagsAreValid(const unsigned char *image) {
	// Works on raw bytes because a bool holding anything but 0 or 1 must not be read as a bool. An
	// image has to pass this before it is used as an object.
	static const size_t flags[] = {offsetof(kaSoundReverb, hasParameters), offsetof(kaSoundReverb, settled),
		offsetof(kaSoundReverb, dormantF), offsetof(kaSoundReverb, dormantI),
		offsetof(kaSoundReverb, lfBoostNegative)};
	for (size_t at : flags) {
		if (image[at] > 1) {
			return false;
		}
	}
	return true;
}

// Checks a restored object against the current output rate and against the ranges the networks
// index and divide by. An image made with another rate's tables is refused.
bool kaSoundReverb::IsValid() const {
	const kaSoundReverb &r = *this;
	int32_t l[NUM_LINES], a[2], e[NUM_TAPS];
	RateTables(l, a, e);
	if (!TablesEqual(l, r.lens, NUM_LINES) || !TablesEqual(a, r.apl, 2) || !TablesEqual(e, r.eofs, NUM_TAPS) ||
		!TablesEqual(tapGains, r.tapGain, NUM_TAPS) || !TablesEqual(tapGainsQ, r.tapGainQ, NUM_TAPS)) {
		return false;
	}
	// echoLength is a divisor in both networks and the delays index the pre-delay ring, so these
	// ranges guard memory access as well as sound.
	if (r.stepsLeft < 0 || r.stepsLeft > INTERPOLATION_BLOCKS || r.echoLength < 64 || r.echoLength > 32766 ||
		r.reflDelay < 1 || r.reflDelay > MAX_DELAY || r.lateDelay < 1 || r.lateDelay > MAX_DELAY ||
		r.excursion < 0 || r.excursion > MAX_EXCURSION) {
		return false;
	}
	for (int k = 0; k < NUM_LINES; k++) {
		const uint32_t most = uint32_t(r.lens[k]) << 16;
		if (r.lineLength[k] > most || r.lineTarget[k] > most) {
			return false;
		}
	}
	// parameters and coefficients finite, memories within the limits
	float params[2 * 32];
	// The two parameter sets are laid end to end so that one loop tests both.
	memcpy(params, &r.current, sizeof(float) * PARAM_FLOATS);
	memcpy(params + PARAM_FLOATS, &r.target, sizeof(float) * PARAM_FLOATS);
	for (int i = 0; i < 2 * PARAM_FLOATS; i++) {
		if (!Bounded(params[i], 1e9f)) {
			return false;
		}
	}
	const float coefs[] = {r.damping, r.allpassGain, r.reflGain, r.lateGainL, r.lateGainR, r.reflGainL, r.reflGainR,
		r.lfCoef, r.lfBoost, r.eqLowCoef, r.eqHighCoef, r.eqLowGain, r.eqHighGain, r.echoFeedback, r.echoDepth};
	if (!AllBounded(coefs, 1e6f) || !AllBounded(r.lineGain, 1e6f)) {
		return false;
	}
	const float cell = float(CELL_LIMIT);
	if (!AllBounded(r.preDelayF, cell) || !AllBounded(r.allpass1F, cell) || !AllBounded(r.allpass2F, cell) ||
		!AllBounded(r.dampStateF, cell) || !AllBounded(r.lfStateF, cell) || !AllBounded(r.echoF, cell) ||
		!AllBounded(r.eqStateF, cell) || !AllBounded(r.preDelayI, CELL_LIMIT) ||
		!AllBounded(r.allpass1I, CELL_LIMIT) || !AllBounded(r.allpass2I, CELL_LIMIT) ||
		!AllBounded(r.dampStateI, CELL_LIMIT) || !AllBounded(r.lfStateI, CELL_LIMIT) ||
		!AllBounded(r.echoI, CELL_LIMIT) || !AllBounded(r.eqStateI, CELL_LIMIT)) {
		return false;
	}
	for (int k = 0; k < NUM_LINES; k++) {
		// The whole storage of each line is tested, including cells past lens[k] that the current
		// rate does not use.
		if (!AllBounded(r.linesF[k], cell) || !AllBounded(r.linesI[k], CELL_LIMIT)) {
			return false;
		}
	}
	return true;
}
