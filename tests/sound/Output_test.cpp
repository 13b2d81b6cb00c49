// The output stage: the frames of a request, the clock, the hard clip, the
// soft knee of both formats, the headroom pad and the peak limiter, the
// swapped channels, silence before the output runs and while muted, the
// picture of what was heard, and the decibel conversion.
#include <gtest/gtest.h>

#include <cmath>

#include "WorldFixture.h"
#include "sound/snd_mix.h"

namespace {

using sound_test::Dc;

// This is 32767 / 32768, the largest 16-bit sample as a float. A float holds it exactly, so the
// clipped levels below can be compared with EXPECT_EQ.
const float OUTPUT_MAX = 0.999969482421875f;

class Output : public sound_test::WorldTest {
protected:
	void SetUp() override {
		WorldTest::SetUp();
		// 16384 at +6 dB, unclamped and heard everywhere: full scale 1.0
		Wav("sound/half.wav", Dc(44100, 16384));
		// Four equal stereo frames, 4096 on the left and -8192 on the right. The sides differ in
		// sign and size, so a swap can't pass unnoticed.
		Wav("sound/lr.wav", {4096, -8192, 4096, -8192, 4096, -8192, 4096, -8192}, 2);
		Shaders(
			"sound full { unclamped volume 6 looping \"sound/half.wav\" }\n"
			"sound lr { volume 0 looping \"sound/lr.wav\" }\n");
	}
	// Plays the full-scale sound scaled by the global fraction; its first
	// block starts at its gain.
	void PlayAt(float fraction) {
		// The sound itself reaches 1.0, so the fraction is also the output level: 0.75 gives 0.75.
		// It is set before the sound starts because a later change would be ramped in over a
		// block.
		cvarSystem->SetCVarFloat("s_globalFraction", fraction);
		world->PlayShaderDirectly("full", 1);
	}
};

TEST_F(Output, ARequestMixesAtMost4096FramesAndMovesTheClock) {
	// The fill of 7 marks the values that the mixer leaves alone. Nothing is playing, so whatever
	// it does write is 0.
	std::vector<int16_t> out(5000 * 2, 7);
	soundSystemLocal.MixFrameS16(out.data(), 5000);
	EXPECT_EQ(Now(), 4096);
	EXPECT_EQ(out[2 * 4096 - 1], 0);
	EXPECT_EQ(out[2 * 4096], 7) << "the rest is the caller's";
	std::vector<float> outF(5000 * 2, 7.0f);
	soundSystemLocal.MixFrameFloat(outF.data(), 5000);
	EXPECT_EQ(Now(), 8192);
	EXPECT_EQ(outF[2 * 4096], 7.0f);
	EXPECT_TRUE(soundSystemLocal.outputFloat);
	// A request for no frames still switches the output format, but writes nothing and leaves the
	// clock at 8192.
	soundSystemLocal.MixFrameS16(out.data(), 0);
	EXPECT_FALSE(soundSystemLocal.outputFloat);
	EXPECT_EQ(out[0], 0);
	EXPECT_EQ(Now(), 8192);
}

TEST_F(Output, FloatLevelsAreClippedOrBentAtTheKnee) {
	const struct {
		float fraction;  // the level reached
		bool limiter;
		float expected;
	} cases[] = {
		{1.0f, false, OUTPUT_MAX},
		{1.0f, true, Snd_SoftKneeF(1.0f)},
		{0.75f, true, 0.75f},
		{1.5f, false, OUTPUT_MAX},
	};
	for (const auto &c : cases) {
		cvarSystem->SetCVarBool("s_outputLimiter", c.limiter);
		PlayAt(c.fraction);
		const std::vector<float> out = MixFloat(16);
		// Index 8 is the left side of the fifth frame. An exact match also shows that each PlayAt
		// replaces the sound before it; otherwise the levels would add up.
		EXPECT_EQ(out[8], c.expected) << c.fraction << " limiter " << c.limiter;
	}
	EXPECT_NEAR(Snd_SoftKneeF(1.0f), 0.87499237f, 1e-7f);
	EXPECT_EQ(Snd_SoftKneeF(-1.0f), -Snd_SoftKneeF(1.0f));
	EXPECT_EQ(Snd_SoftKneeF(0.75f), 0.75f);
	EXPECT_LT(Snd_SoftKneeF(1000.0f), OUTPUT_MAX + 1e-7f);
}

TEST(OutputKnee, SixteenBitValuesBendTowardFullScale) {
	// Up to 24576 values pass unchanged. The expected results above it fit 24576 + over * 8191 /
	// (over + 8191), rounded down: for 40000, over is 15424, which adds 5349 and gives 29925.
	// INT32_MIN is included because its negation does not fit in 32 bits.
	const std::pair<int32_t, int16_t> cases[] = {{24576, 24576}, {24577, 24576}, {32768, 28671}, {40000, 29925},
		{-40000, -29925}, {-24576, -24576}, {2000000000, 32766}, {INT32_MIN, -32766}};
	for (const auto &c : cases) EXPECT_EQ(Snd_SoftKneeS16(c.first), c.second) << c.first;
}

TEST_F(Output, SixteenBitOutputOfAMix) {
	PlayAt(1.0f);
	cvarSystem->SetCVarBool("s_outputLimiter", false);
	EXPECT_EQ(MixS16(16)[8], 32767) << "saturated";
	cvarSystem->SetCVarBool("s_outputLimiter", true);
	const int16_t bent = MixS16(16)[8];
	// The gain of 2 is held as 65534, so the mix reaches (65534 * 16384 + 16384) >> 15 = 32767,
	// not 32768, before the knee bends it.
	EXPECT_EQ(bent, Snd_SoftKneeS16((Snd_GainQ15(2.0f) * 16384 + 16384) >> 15));
}

TEST_F(Output, ThePeakLimiterPadsAndCatchesABurst) {
	cvarSystem->SetCVarBool("s_peakLimiter", true);
	PlayAt(0.5f);  // 0.5: below the limiter's threshold
	MixFloat(16);
	cvarSystem->SetCVarString("s_headroom_dB", "-0.005");
	// Applied as a pad, -0.005 dB would give about 0.4997 and fail the exact comparison, so a
	// headroom this small has to count as none.
	EXPECT_EQ(MixFloat(16)[8], 0.5f) << "no pad";
	cvarSystem->SetCVarString("s_headroom_dB", "-6");
	EXPECT_NEAR(MixFloat(16)[8], 0.5f * powf(10.0f, -0.3f), 1e-6f);

	// silence, then a burst at twice full scale: clipped while the gain falls
	cvarSystem->SetCVarString("s_headroom_dB", "0");
	// The long silent block brings the limiter back to a gain of 1, so the burst meets it with no
	// reduction already in place.
	world->StopAllSounds();
	MixFloat(4096);
	EXPECT_EQ(soundSystemLocal.limiterGain, 1.0f);
	PlayAt(2.0f);
	const std::vector<float> burst = MixFloat(4096);
	EXPECT_EQ(burst[0], OUTPUT_MAX);
	EXPECT_EQ(burst[2 * 255], OUTPUT_MAX) << "6 ms in, still above full scale";
	// The level is 2.0 and the threshold 0.999, so the gain must settle at 0.999 / 2 = 0.4995.
	EXPECT_NEAR(burst[2 * 4095], 0.999f, 1e-4f) << "the gain has come down to the threshold";
	EXPECT_NEAR(soundSystemLocal.limiterGain, 0.4995f, 1e-4f);
	EXPECT_EQ(soundSystemLocal.limiterEnvelope, 2.0f);
}

TEST_F(Output, SwappedChannelsSilenceBeforeTheOutputRunsAndWhileMuted) {
	world->PlayShaderDirectly("lr", 1);
	const std::vector<int16_t> straight = MixS16(4);
	cvarSystem->SetCVarBool("s_reverse", true);
	const std::vector<int16_t> swapped = MixS16(4);
	EXPECT_EQ(swapped[2], straight[3]);
	EXPECT_EQ(swapped[3], straight[2]);
	EXPECT_LT(straight[3], 0);

	soundSystemLocal.SetMute(true);
	const int before = Now();
	EXPECT_EQ(MixS16(64), std::vector<int16_t>(128, 0));
	EXPECT_EQ(Now(), before + 64) << "muted sounds keep their timing";
	soundSystemLocal.SetMute(false);

	// With the output down, a request must still overwrite the caller's buffer with silence, which
	// the fill of 3 makes visible.
	soundSystemLocal.ShutdownHW();
	std::vector<float> out(64, 3.0f);
	soundSystemLocal.MixFrameFloat(out.data(), 32);
	EXPECT_EQ(out, std::vector<float>(64, 0.0f));
	std::vector<int16_t> outS(64, 3);
	soundSystemLocal.MixFrameS16(outS.data(), 32);
	EXPECT_EQ(outS, std::vector<int16_t>(64, 0));
	EXPECT_EQ(Now(), before + 64) << "no clock while the output is down";
	// The sound system is a global that other tests use too, so the output is started again before
	// leaving.
	soundSystemLocal.InitHW();
}

TEST_F(Output, ThePictureHoldsTheLastFramesHeard) {
	world->PlayShaderDirectly("lr", 1);
	const std::vector<float> heard = MixFloat(100);
	// The buffer keeps 4096 stereo frames with the newest at the end, so 100 fresh frames begin at
	// index 2 * 3996 = 7992. Its values are at the 16-bit scale in both formats.
	const float *picture = soundSystemLocal.finalMixBuffer + 2 * (4096 - 100);
	EXPECT_EQ(picture[0], heard[0] * 32768.0f);
	EXPECT_EQ(picture[199], heard[199] * 32768.0f);
	const std::vector<int16_t> heardS = MixS16(10);
	EXPECT_EQ(soundSystemLocal.finalMixBuffer[2 * 4096 - 1], float(heardS[19]));
	EXPECT_EQ(soundSystemLocal.finalMixBuffer[2 * (4096 - 10) - 1], heard[199] * 32768.0f) << "moved along";
}

TEST(Decibels, SixDecibelsADoubling) {
	kaSoundSystemLocal &sys = soundSystemLocal;
	// Entry i stands for (i - 600) * 0.1 dB, so entry 600 is 1.0 and entry 660, at +6 dB, is 2.0.
	// Filling the table here spares the test from starting the sound system.
	for (int i = 0; i < 1200; i++) sys.volumesDB[i] = exp2f((float(i - 600) * 0.1f) * 0.16666667f);
	EXPECT_EQ(sys.dB2Scale(0), 1.0f);
	// Entry 0 would give exp2f(-10), about 0.001, but -60 dB and below must be true silence.
	EXPECT_EQ(sys.dB2Scale(-60), 0.0f);
	EXPECT_EQ(sys.dB2Scale(-100), 0.0f);
	EXPECT_EQ(sys.dB2Scale(6), sys.volumesDB[660]);
	EXPECT_EQ(sys.dB2Scale(6), 2.0f);
	EXPECT_EQ(sys.dB2Scale(-6.05f), sys.volumesDB[539]) << "read in 0.1 dB steps";
	EXPECT_EQ(sys.dB2Scale(60), exp2f(10.0f));
	// just below 60 the step is the table's last, not one past it
	for (float dB : {nextafterf(60.0f, 0.0f), 59.95f, 59.9999f}) {
		// 59.95 dB is step 1199.5, cut to 1199. Closer to 60, adding 60 can round up to 120 in
		// float and give step 1200, which is past the end.
		EXPECT_EQ(sys.dB2Scale(dB), sys.volumesDB[1199]) << dB;
	}
}

}  // namespace
