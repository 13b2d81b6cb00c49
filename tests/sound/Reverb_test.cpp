// The reverb's delay network: rate tables, the parameter glide, the
// coefficients of the EFX parameters, the decay it makes, sleeping and waking
// and the agreement of its float and integer forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "sound/snd_reverb.h"
#include "sound/snd_system.h"

namespace {

// The parameters and line lengths move once per processed block, so this size also sets how long a
// glide lasts: 24 * 512 frames, about 0.28 s at 44100 Hz.
const int BLOCK = 512;

class Reverb : public ::testing::Test {
protected:
	void SetUp() override {
		savedRate = snd_sampleRate;
		// Init picks its tables by this global, so it is set before the reverbs are made. TearDown
		// puts the old rate back for other tests.
		snd_sampleRate = 44100;
		reverb = std::make_unique<kaSoundReverb>();
		twin = std::make_unique<kaSoundReverb>();
	}
	void TearDown() override { snd_sampleRate = savedRate; }

	// A new effect, chosen as the mixer chooses one; all at once with steps 1.
	void Choose(const sndReverbParams_s &p, int steps = kaSoundReverb::INTERPOLATION_BLOCKS) {
		// Both reverbs get the same target, so their outputs stay comparable. Each step covers the
		// remaining gap divided by stepsLeft, which is why a count of 1 lands on the target at
		// once.
		for (kaSoundReverb *r : {reverb.get(), twin.get()}) {
			r->target = p;
			r->settled = false;
			r->hasParameters = true;
			r->stepsLeft = steps;
		}
	}
	static sndReverbParams_s Room() { return kaSoundReverb::genericRoom; }
	// Blocks of the send through the float network of the reverb and the
	// integer network of its twin (a world runs one of them); the outputs at
	// the 16-bit scale.
	void Run(const std::vector<float> &send, std::vector<double> *outF, std::vector<double> *outI) {
		// The integer send drops the fractions of the float send, so the twin's input differs by
		// less than one 16-bit step.
		std::vector<int32_t> sendI(send.begin(), send.end());
		for (size_t at = 0; at < send.size(); at += BLOCK) {
			const int n = int(std::min<size_t>(BLOCK, send.size() - at));
			// Both networks add to the buffer they are given, so each block starts from zeros to
			// capture the reverb alone.
			std::vector<float> f(size_t(2 * n), 0.0f);
			std::vector<int32_t> s(size_t(2 * n), 0);
			reverb->ProcessFloat(&send[at], f.data(), n, 0.5f);
			twin->ProcessS16(&sendI[at], s.data(), n, 0.5f);
			for (int i = 0; i < 2 * n; i++) {
				if (outF) outF->push_back(double(f[size_t(i)]) * 32768.0);
				if (outI) outI->push_back(s[size_t(i)]);
			}
		}
	}
	static std::vector<float> Burst(int total, int length, float amplitude) {
		std::vector<float> send(size_t(total), 0.0f);
		uint32_t seed = 7;
		for (int i = 0; i < length; i++) {
			seed = seed * 1664525u + 1013904223u;
			// The top 16 bits of the seed, 0 to 65535, map to -1 up to just under 1 before
			// scaling. The fixed seed makes every run identical, and the values after length stay
			// 0 so the tail can be heard.
			send[size_t(i)] = amplitude * (float(seed >> 16) / 32768.0f - 1.0f);
		}
		return send;
	}

	std::unique_ptr<kaSoundReverb> reverb;
	std::unique_ptr<kaSoundReverb> twin;
	int savedRate = 0;
};

TEST_F(Reverb, InitTakesTheTablesOfTheRateAndSleeps) {
	struct Case {
		int rate;
		int line0, line7, allpass1, tap5;
	} cases[] = {
		{32000, 1187, 3119, 331, 2237},
		{44100, 1637, 4297, 449, 3079},
		{22050, 1637, 4297, 449, 3079},  // any other rate takes the 44100 Hz tables
		{48000, 1783, 4679, 487, 3347},
		{96000, 3571, 9371, 977, 6703},
	};
	for (const Case &c : cases) {
		snd_sampleRate = c.rate;
		reverb->Init();
		EXPECT_EQ(reverb->lens[0], c.line0) << c.rate;
		EXPECT_EQ(reverb->lens[7], c.line7) << c.rate;
		EXPECT_EQ(reverb->apl[1], c.allpass1) << c.rate;
		EXPECT_EQ(reverb->eofs[5], c.tap5) << c.rate;
		EXPECT_LE(reverb->apl[1], kaSoundReverb::ALLPASS_SAMPLES) << "the all-pass buffers hold every rate's length";
		EXPECT_TRUE(reverb->dormantF && reverb->dormantI);
		EXPECT_FALSE(reverb->hasParameters);
		EXPECT_TRUE(reverb->settled);
		// the generic room has density 1 and no modulation: whole table lengths
		EXPECT_EQ(reverb->excursion, 0);
		for (int k = 0; k < 8; k++) {
			// Line lengths are 16.16 fixed point: 1637 samples are stored as 1637 * 65536.
			EXPECT_EQ(reverb->lineTarget[k], uint32_t(reverb->lens[k]) << 16);
			EXPECT_EQ(reverb->lineLength[k], reverb->lineTarget[k]) << "the lines start at their lengths";
		}
		EXPECT_TRUE(reverb->IsValid());
	}
}

TEST_F(Reverb, ANewEffectIsReachedInTwentyFourBlocks) {
	sndReverbParams_s hall = Room();
	hall.decayTime = 5;
	hall.gain = 0.8f;
	hall.density = 0.5f;
	Choose(hall);
	std::vector<float> silence(BLOCK, 0.0f);
	std::vector<float> out(2 * BLOCK, 0.0f);
	uint32_t before[8];
	// The loop takes 23 of the 24 steps. The last one is taken by hand below, so the test sees the
	// parameters both just short of the target and exactly on it.
	for (int block = 0; block < 23; block++) {
		memcpy(before, reverb->lineLength, sizeof(before));
		reverb->ProcessFloat(silence.data(), out.data(), BLOCK, 0.5f);
		EXPECT_FALSE(reverb->settled) << block;
		for (int k = 0; k < 8; k++) {
			// 1024 is 1/64 of a sample in 16.16, so a block may move a line by 512 / 64 = 8
			// samples at most. The lengths are unsigned, and the wider signed type keeps a
			// shrinking line from wrapping round.
			EXPECT_LE(std::abs(int64_t(reverb->lineLength[k]) - int64_t(before[k])), int64_t(BLOCK) * 1024)
				<< "the lines glide by 1/64 sample a sample, also while asleep";
		}
	}
	EXPECT_NE(reverb->current.decayTime, 5.0f);
	reverb->StepBlockParams();
	EXPECT_EQ(reverb->current.decayTime, 5.0f);
	EXPECT_EQ(reverb->current.gain, 0.8f);
	EXPECT_TRUE(reverb->settled);
	EXPECT_EQ(reverb->stepsLeft, 0);
	// A line scales with the cube root of the density: 0.7937 * 2707 is about 2148.6 samples, with
	// the fraction kept.
	EXPECT_EQ(reverb->lineTarget[3], uint32_t(cbrtf(0.5f) * 2707.0f * 65536.0f));

	// a change in mid-glide starts 24 steps from where the parameters stand
	Choose(Room());
	for (int i = 0; i < 12; i++) reverb->StepBlockParams();
	const float midway = reverb->current.decayTime;
	Choose(hall);
	// A new choice resets the count to 24, so this step covers 1/24 of the gap from the midway
	// value, without a jump back to the old start.
	reverb->StepBlockParams();
	EXPECT_FLOAT_EQ(reverb->current.decayTime, midway + (5.0f - midway) / 24.0f);
}

TEST_F(Reverb, CoefficientsFollowTheParameters) {
	struct Case {
		const char *what;
		void (*set)(sndReverbParams_s &);
		bool (*check)(const kaSoundReverb &);
	} cases[] = {
		{"an HF ratio above 1 gives no damping", [](sndReverbParams_s &p) { p.decayHFRatio = 1.5f; },
			[](const kaSoundReverb &r) { return r.damping == 0.0f && r.dampingQ == 0; }},
		{"an LF ratio of 1 gives no shelf", [](sndReverbParams_s &p) { p.decayLFRatio = 1; },
			[](const kaSoundReverb &r) { return r.lfBoost == 0.0f && r.lfBoostQ == 0; }},
		{"a longer LF decay boosts the lows, never a line above 0.9995",
			[](sndReverbParams_s &p) { p.decayLFRatio = 2; },
			[](const kaSoundReverb &r) {
				// The lows go round a line with its gain times (1 + lfBoost), and a product of 1
				// or more would never die away. The shortest and longest lines are checked, with a
				// little room for float rounding.
				return r.lfBoost > 0.0f && (r.lfBoost + 1) * std::max(r.lineGain[0], r.lineGain[7]) <= 0.99951f;
			}},
		{"the lowest density keeps 0.35 of each line", [](sndReverbParams_s &p) { p.density = 0; },
			[](const kaSoundReverb &r) { return r.lineTarget[0] == uint32_t(0.35f * 1637.0f * 65536.0f); }},
		{"modulation never shortens a line below 16 samples",
			[](sndReverbParams_s &p) { p.density = 0, p.modulationDepth = 1, p.modulationTime = 4; },
			[](const kaSoundReverb &r) {
				return r.excursion == int(0.0125f * 4 * 44100 * 65536.0f) &&
					r.lineTarget[0] == (uint32_t(1637) << 16) && r.lineTarget[7] == uint32_t(r.excursion) + (16u << 16);
			}},
		{"the echo line is 75 to 250 ms", [](sndReverbParams_s &p) { p.echoTime = 0.01f, p.echoDepth = 2; },
			[](const kaSoundReverb &r) { return r.echoLength == 3307 && r.echoDepth == 1.0f && r.echoDepthQ == 32734; }},
		{"delays within the pre-delay", [](sndReverbParams_s &p) { p.reflectionsDelay = 0.3f, p.lateReverbDelay = 0.1f; },
			[](const kaSoundReverb &r) { return r.reflDelay == 13230 && r.lateDelay == kaSoundReverb::MAX_DELAY; }},
		{"pans move the gains", [](sndReverbParams_s &p) { p.reflectionsPan[0] = 1, p.lateReverbPan[0] = -2; },
			[](const kaSoundReverb &r) { return r.reflGainL == 0.0f && r.reflGainR > r.reflGain && r.lateGainR == 0.0f; }},
		{"values that are no numbers are clamped", [](sndReverbParams_s &p) { p.decayTime = NAN, p.echoTime = NAN; },
			[](const kaSoundReverb &r) { return r.echoLength == 3307 && r.lineGain[0] > 0.07f && r.lineGain[0] < 0.08f; }},
	};
	// The numbers in the checks are for 44100 Hz: the shortest echo is 0.075 * 44100 = 3307
	// samples, cut from 3307.5. Comparisons with NAN are false, so it must end at a bound of the
	// range. A line gain of about 0.077 fits a decay time of 0.1 s: 10 to the power -3 * 1637 /
	// 4410.
	for (const Case &c : cases) {
		sndReverbParams_s p = Room();
		c.set(p);
		// Init clears what the previous case left, and the single step then gives this case's
		// coefficients without a glide.
		reverb->Init();
		Choose(p, 1);
		reverb->StepBlockParams();
		EXPECT_TRUE(c.check(*reverb)) << c.what;
	}
}

// A burst into a room of one second: the tail falls by 60 dB in that time,
// in both networks, and the two agree.
TEST_F(Reverb, TheTailDecaysInTheDecayTime) {
	sndReverbParams_s p = Room();
	p.decayTime = 1.0f;
	// With a ratio of 1 the highs don't fall faster than the rest, so one straight line fits the
	// whole tail.
	p.decayHFRatio = 1.0f;
	Choose(p, 1);
	std::vector<double> f, s;
	Run(Burst(44100 * 2, 441, 20000), &f, &s);
	// levels in dB of 50 ms windows, past the build-up
	auto slope = [](const std::vector<double> &out, size_t last) {
		// 2205 frames are 50 ms at 44100 Hz, doubled for the two interleaved sides.
		const size_t window = 2 * 2205;
		std::vector<double> db;
		for (size_t at = 0; at + window <= out.size(); at += window) {
			double e = 0;
			for (size_t i = at; i < at + window; i++) e += out[i] * out[i];
			// The tiny addend keeps the logarithm finite for a window of pure zeros, which reads
			// as -300 dB.
			db.push_back(10 * log10(e / double(window) + 1e-30));
		}
		// least squares from 0.3 s on
		double sx = 0, sy = 0, sxx = 0, sxy = 0;
		int n = 0;
		for (size_t w = 6; w < last; w++, n++) {
			const double x = double(w) * 0.05;
			sx += x, sy += db[w], sxx += x * x, sxy += x * db[w];
		}
		// The fitted slope is in dB per second, so -60 divided by it is the time to fall by 60 dB:
		// a slope of -60 gives 1 s.
		return (n * sxy - sx * sy) / (n * sxx - sx * sx);
	};
	EXPECT_NEAR(-60.0 / slope(f, 26), 1.0, 0.1) << "float network's T60, over a second";
	// Window 16 starts at 0.8 s. The fit ends there because the later integer tail is so small
	// that rounding would bend the line.
	EXPECT_NEAR(-60.0 / slope(s, 16), 1.0, 0.1) << "integer network's T60, over half a second above its last bits";
	double peak = 0, worst = 0;
	for (size_t i = 0; i < f.size(); i++) {
		peak = std::max(peak, fabs(f[i]));
		worst = std::max(worst, fabs(f[i] - s[i]));
	}
	EXPECT_GT(peak, 100.0);
	EXPECT_LT(worst, 0.01 * peak) << "the integer network follows the float one";
}

TEST_F(Reverb, SilenceRingsOutThenSleepsAndWakesWhereItWouldBe) {
	Choose(Room());
	std::vector<float> send = Burst(BLOCK, 64, 10000);
	std::vector<double> f, s;
	Run(send, &f, &s);
	EXPECT_FALSE(reverb->dormantF);
	EXPECT_FALSE(twin->dormantI);

	// the tail goes on through silent blocks until the networks have decayed
	std::vector<float> silence(BLOCK, 0.0f);
	int floatBlocks = 0, intBlocks = 0;
	bool heardInSilence = false;
	// The limit of 1722 blocks, about 20 s, ends the loop if a network never falls asleep; the
	// assertions after it then fail.
	for (int block = 0; block < 20 * 44100 / BLOCK && !(reverb->dormantF && twin->dormantI); block++) {
		std::vector<double> outF, outI;
		Run(silence, &outF, &outI);
		// Each count takes the blocks after which that network was still awake. The two may fall
		// asleep at different times, so they are counted apart.
		floatBlocks += !reverb->dormantF;
		intBlocks += !twin->dormantI;
		for (double v : outF) heardInSilence |= v != 0.0;
	}
	EXPECT_TRUE(heardInSilence);
	ASSERT_TRUE(reverb->dormantF) << "the float network decays below 1e-20";
	ASSERT_TRUE(twin->dormantI) << "the integer network decays to 0";
	EXPECT_GT(floatBlocks, 44100 / BLOCK) << "more than a second of tail";
	EXPECT_GT(intBlocks, 44100 / BLOCK);
	EXPECT_TRUE(twin->TestZeroI());

	// asleep, the modulation turns on; a sound wakes both networks
	const uint32_t phase = reverb->lfoPhase;
	const int sleepBlocks = 10;
	std::vector<float> out(2 * BLOCK, 1.0f);
	for (int i = 0; i < sleepBlocks; i++) reverb->ProcessFloat(silence.data(), out.data(), BLOCK, 0.5f);
	EXPECT_EQ(out, std::vector<float>(2 * BLOCK, 1.0f)) << "a sleeping reverb adds nothing";
	// The phase moves on by 10 * 512 = 5120 increments although no sound is made. Unsigned
	// arithmetic wraps on both sides alike, so the comparison also holds across a wrap.
	EXPECT_EQ(reverb->lfoPhase, phase + uint32_t(sleepBlocks * BLOCK) * reverb->lfoIncrement);
	// The results are appended to those of the first burst; only the sleeping flags matter here.
	Run(send, &f, &s);
	EXPECT_FALSE(reverb->dormantF);
	EXPECT_FALSE(twin->dormantI);
}

TEST_F(Reverb, TheIntegerNetworkStaysWithinItsLimits) {
	sndReverbParams_s p = Room();
	// A long decay, boosted lows and full echo keep the most energy going round, which puts the
	// most strain on the integer state.
	p.decayTime = 20;
	p.decayLFRatio = 2;
	p.echoDepth = 1;
	Choose(p, 1);
	std::vector<int32_t> loud(BLOCK), out(2 * BLOCK, 0);
	for (int block = 0; block < 200; block++) {
		// The send is a full-range square wave that changes sign every 7 frames and flips its
		// pattern from one block to the next. Any sum left unbounded would overflow within the 200
		// blocks.
		for (int i = 0; i < BLOCK; i++) loud[size_t(i)] = (i / 7 + block) & 1 ? INT32_MAX : INT32_MIN;
		reverb->ProcessS16(loud.data(), out.data(), BLOCK, 1.0f);
	}
	EXPECT_TRUE(reverb->IsValid());
}

}  // namespace
