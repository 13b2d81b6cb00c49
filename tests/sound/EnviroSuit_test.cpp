// The enviro-suit effect (a low-pass, a volume scale and two delays in series
// per channel) and the slow-motion low-pass.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "sound/snd_fx.h"
#include "sound/snd_system.h"

namespace {

class EnviroSuit : public ::testing::Test {
protected:
	void SetUp() override {
		savedRate = snd_sampleRate;
		snd_sampleRate = 44100;
	}
	void TearDown() override { snd_sampleRate = savedRate; }

	// The index of the first non-zero value of a channel, -1 when none is.
	template <typename T>
	static int FirstHeard(const std::vector<T> &block, int channel) {
		for (size_t i = size_t(channel); i < block.size(); i += 2) {
			if (block[i] != 0) return int(i / 2);
		}
		return -1;
	}

	std::unique_ptr<kaEnviroSuitFX> fx = std::make_unique<kaEnviroSuitFX>();
	int savedRate = 0;
};

TEST_F(EnviroSuit, ParametersAreLimitedToTheirRanges) {
	struct Case {
		const char *what;
		float cutoff, q, volume, time, feedback;
		int rate;
		int delays[4];
	} cases[] = {
		{"defaults", 2000, 2, 0.9f, 1000, 0.333f, 44100, {1000, 1005, 1100, 1105}},
		{"delay 0 raised to 32 on the left", 2000, 2, 0.9f, 0, 0.333f, 44100, {32, 32, 100, 105}},
		{"a long delay kept within the buffers", 2000, 2, 0.9f, 9000, 0.333f, 44100, {4095, 4095, 4095, 4095}},
		{"samples at 44100 Hz, scaled to the rate", 2000, 2, 0.9f, 1000, 0.333f, 48000, {1088, 1093, 1197, 1202}},
	};
	for (const Case &c : cases) {
		snd_sampleRate = c.rate;
		fx->SetParms(c.cutoff, c.q, c.volume, c.time, c.feedback);
		for (int i = 0; i < 4; i++) EXPECT_EQ(fx->delayLength[i], c.delays[i]) << c.what << " delay " << i;
	}
	snd_sampleRate = 44100;

	// a cut-off of 50 Hz filters as 100 Hz; one above 0.45 of the rate as that
	kaEnviroSuitFX reference;
	reference.SetParms(100, 2, 0.9f, 1000, 0.333f);
	fx->SetParms(50, 2, 0.9f, 1000, 0.333f);
	EXPECT_EQ(fx->b0, reference.b0);
	EXPECT_EQ(fx->a1, reference.a1);
	reference.SetParms(0.45f * 44100, 2, 0.9f, 1000, 0.333f);
	fx->SetParms(30000, 2, 0.9f, 1000, 0.333f);
	EXPECT_EQ(fx->a2, reference.a2);
	EXPECT_EQ(fx->b0Q, reference.b0Q);
	// the low-pass passes DC unchanged
	EXPECT_NEAR((fx->b0 + fx->b1 + fx->b2) / (1 + fx->a1 + fx->a2), 1.0f, 1e-4f);

	fx->SetParms(2000, 2, 0.9f, 1000, 1.0f);
	EXPECT_EQ(fx->feedback, 0.98f) << "a feedback of 1 would ring for ever";
	EXPECT_EQ(fx->feedbackQ, 32112);
	fx->SetParms(2000, 2, -0.5f, 1000, 0.333f);
	EXPECT_EQ(fx->volume, 0.0f);
	EXPECT_EQ(fx->volumeQ, 0);

	// the same values again recompute nothing
	fx->SetParms(2000, 2, 0.9f, 1000, 0.333f);
	fx->b0 = 7;
	fx->SetParms(2000, 2, 0.9f, 1000, 0.333f);
	EXPECT_EQ(fx->b0, 7.0f);
}

// The two delays are in series: an impulse is first heard after both, 2005
// samples on the left and 2205 on the right at the defaults, not after one
// delay time.
TEST_F(EnviroSuit, AnImpulseIsFirstHeardAfterBothDelays) {
	const int frames = 2400;
	fx->SetParms(2000, 2, 0.9f, 1000, 0.333f);
	std::vector<float> f(size_t(frames) * 2, 0.0f);
	f[0] = f[1] = 0.5f;
	std::vector<int32_t> s(size_t(frames) * 2, 0);
	s[0] = s[1] = 16384;
	fx->ProcessFloat(f.data(), frames);
	fx->ProcessS16(s.data(), frames);
	EXPECT_EQ(FirstHeard(f, 0), 2005);
	EXPECT_EQ(FirstHeard(f, 1), 2205);
	EXPECT_EQ(FirstHeard(s, 0), 2005);
	EXPECT_EQ(FirstHeard(s, 1), 2205);
	// the first value: the filter's first output through the volume four times
	// (input, into the first delay, into the second delay)
	const float first = 0.5f * 0.9f * fx->b0 * 0.9f * 0.9f;
	EXPECT_NEAR(f[2 * 2005], first, 1e-7f);
	EXPECT_NEAR(double(s[2 * 2005]), 16384.0 * first / 0.5, 2.0);

	// the filter's ringing goes on: the next samples are heard too, and the
	// two formats agree within the Q13 coefficients' precision (0.1 % of the
	// impulse)
	double worst = 0;
	for (int i = 2005; i < frames; i++) worst = std::max(worst, std::fabs(f[2 * size_t(i)] * 32768.0 - s[2 * size_t(i)]));
	EXPECT_NE(f[2 * 2006], 0.0f);
	EXPECT_LT(worst, 16.0);

	// a new wearing starts from silence, with the coefficients kept
	const float b0 = fx->b0;
	fx->ClearState();
	std::vector<float> quiet(size_t(frames) * 2, 0.0f);
	fx->ProcessFloat(quiet.data(), frames);
	EXPECT_EQ(FirstHeard(quiet, 0), -1);
	EXPECT_EQ(fx->b0, b0);
}

TEST_F(EnviroSuit, ANegativeVolumeSilencesTheWorld) {
	fx->SetParms(2000, 2, -1, 0, 0.333f);
	std::vector<float> f(2000, 0.25f);
	std::vector<int32_t> s(2000, 9000);
	fx->ProcessFloat(f.data(), 1000);
	fx->ProcessS16(s.data(), 1000);
	EXPECT_EQ(FirstHeard(f, 0), -1);
	EXPECT_EQ(FirstHeard(s, 1), -1);
}

// The integer path holds any input within its limits: a loud constant
// input with the largest feedback saturates instead of overflowing.
TEST_F(EnviroSuit, TheIntegerPathStaysWithinItsLimits) {
	fx->SetParms(2000, 2, 1, 0, 1);
	std::vector<int32_t> s(8192, 2000000000);
	for (int block = 0; block < 50; block++) {
		std::fill(s.begin(), s.end(), block & 1 ? -2000000000 : 2000000000);
		fx->ProcessS16(s.data(), 4096);
	}
	EXPECT_TRUE(fx->IsValid());
}

TEST(SlowLowpass, TheDampingShapesTheStepResponse) {
	const int savedRate = snd_sampleRate;
	snd_sampleRate = 44100;
	struct Case {
		float damping;
		bool overshoots;
	} cases[] = {{2.0f, false}, {1.41421356f, true}, {0.5f, true}};
	for (const Case &c : cases) {
		SoundFX_LowpassFast lowpass;
		lowpass.SetParms(1000, c.damping, 123);
		EXPECT_EQ(lowpass.frequency, 1000.0f);
		EXPECT_EQ(lowpass.b1, 2 * lowpass.b0);
		std::vector<float> in(2002, 1.0f), out(2002, 0.0f);
		in[0] = in[1] = 0;
		float peak = 0;
		for (size_t i = 2; i < in.size(); i++) {
			lowpass.ProcessSample(&in[i], &out[i]);
			peak = std::max(peak, out[i]);
		}
		EXPECT_NEAR(out.back(), 1.0f, 1e-4f) << c.damping;
		EXPECT_EQ(peak > 1.0001f, c.overshoots) << c.damping << " peak " << peak;
	}
	snd_sampleRate = savedRate;
}

}  // namespace
