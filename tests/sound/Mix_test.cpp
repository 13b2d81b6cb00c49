// The mix of a block: distance, spread and panning, the first block and the
// ramps after it, the listener outside the world, slow motion, the emitters
// mixed, speaker masks and private sounds, inaudible channels, spectral
// occlusion, the reverb effect and send, and the 16-bit path's arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "WorldFixture.h"
#include "sound/snd_decoder.h"
#include "sound/snd_mix.h"

namespace {

using sound_test::Dc;

// Metres in game units.
float Units(float metres) {
	return metres / 0.0254f;
}

class Mix : public sound_test::WorldTest {
protected:
	void SetUp() override {
		WorldTest::SetUp();
		std::vector<int16_t> alternating(8000);
		for (size_t i = 0; i < alternating.size(); i++) alternating[i] = i & 1 ? 16384 : -16384;
		Wav("sound/half.wav", Dc(44100, 16384));
		Wav("sound/alt.wav", alternating);
		Wav("sound/st.wav", Dc(8000, 16384), 2);
		Shaders(
			"sound near { minDistance 1 maxDistance 4 volume 0 looping \"sound/half.wav\" }\n"
			"sound alt { minDistance 1 maxDistance 40 volume 0 looping \"sound/alt.wav\" }\n"
			"sound stereo { volume 0 looping \"sound/st.wav\" }\n"
			"sound left { mask_left minDistance 1 maxDistance 4 volume 0 looping \"sound/half.wav\" }\n"
			"sound private { private volume 0 looping \"sound/half.wav\" }\n"
			"sound anti { antiPrivate volume 0 looping \"sound/half.wav\" }\n");
		Listen(listener);
	}
	// A looping sound at distance metres to the listener's left.
	kaSoundEmitterLocal *OnTheLeft(const char *shader, float metres) {
		kaSoundEmitterLocal *e = NewEmitter(listener + kaVec3(0, Units(metres), 0));
		e->StartSound(Shader(shader), 1);
		Listen(listener);
		return e;
	}

	const kaVec3 listener = kaVec3(50, 0, 0);
};

TEST_F(Mix, DistanceFallsOffAndTheSidesComeTogetherInsideTheMinimum) {
	// at 2 m of 1 .. 4: (2/3) squared, fully to the left: left 1, right the floor 0.25
	kaSoundEmitterLocal *e = OnTheLeft("near", 2.0f);
	std::vector<float> out = MixFloat(64);
	const float f = 1.0f - (e->distance - 1.0f) / 3.0f;
	EXPECT_NEAR(out[0], 0.5f * f * f, 1e-6f);
	EXPECT_NEAR(out[1], 0.5f * f * f * 0.25f, 1e-6f);
	EXPECT_EQ(out[0], out[126]) << "the first block starts at its gains";
	e->Free(true);

	// inside the minimum distance: full volume, the sides closer the nearer
	e = OnTheLeft("near", 0.5f);
	out = MixFloat(64);
	const float bias = 1.1f + (1.0f - e->distance) * (2.0f - 1.1f);
	EXPECT_NEAR(out[0], 0.5f * (1.1f + 1.0f) / (1.0f + bias), 1e-5f);
	EXPECT_NEAR(out[1], 0.5f * 0.25f, 1e-6f);
	EXPECT_LT(out[0], 0.5f);
	e->Free(true);

	// at the maximum distance and beyond: silence
	e = OnTheLeft("near", 4.03f);
	EXPECT_EQ(MixFloat(64), std::vector<float>(128, 0.0f));
}

TEST_F(Mix, LaterBlocksRampFromTheLastGains) {
	kaSoundEmitterLocal *e = OnTheLeft("near", 0.1f);
	const std::vector<float> first = MixFloat(100);
	const float left0 = first[0];
	e->UpdateEmitter(listener + kaVec3(0, Units(2.0f), 0), 1, &e->parms);
	Listen(listener);
	const std::vector<float> second = MixFloat(100);
	EXPECT_EQ(second[0], left0) << "the block starts where the last ended";
	const float f = 1.0f - (e->distance - 1.0f) / 3.0f;
	const float target = 0.5f * f * f;
	EXPECT_NEAR(second[2 * 50], left0 + 0.5f * (target - left0), 1e-5f);
	EXPECT_NEAR(second[2 * 99], left0 + 0.99f * (target - left0), 1e-5f);
	EXPECT_NEAR(MixFloat(100)[0], target, 1e-6f) << "and reaches the new gain at the next";
}

TEST_F(Mix, ListenerOutsideMixesNothingButTheClockRuns) {
	OnTheLeft("near", 0.5f);
	world->PlaceListener(kaVec3(-50, 0, 0), mat3_identity, 7, 0, "");
	ASSERT_EQ(world->listenerArea, -1);
	const int before = Now();
	EXPECT_EQ(MixS16(256), std::vector<int16_t>(512, 0));
	EXPECT_EQ(Now(), before + 256);
}

TEST_F(Mix, SlowMotionSilencesStereoAndSlowsMono) {
	kaSoundEmitterLocal *mono = OnTheLeft("near", 0.5f);
	kaSoundEmitterLocal *stereo = NewEmitter(listener);
	stereo->StartSound(Shader("stereo"), 1);
	world->SetSlowmo(true);
	world->SetSlowmoSpeed(0.5f);
	cvarSystem->SetCVarInteger("s_singleEmitter", stereo->Index());
	MixFloat(256);
	EXPECT_EQ(MixFloat(256), std::vector<float>(512, 0.0f)) << "a stereo sound in slow motion";
	cvarSystem->SetCVarInteger("s_singleEmitter", mono->Index());
	MixFloat(256);
	const std::vector<float> slowed = MixFloat(256);
	EXPECT_NEAR(slowed[300], 0.5f * 2.1f / (1.0f + 1.1f + 0.5f * 0.9f), 0.02f) << "the slowed DC comes through";
	EXPECT_TRUE(mono->slowChannels[0].active);
}

TEST_F(Mix, WhichEmittersAndSpeakersAreHeard) {
	// quiet enough that the two stay below the output's knee
	kaSoundEmitterLocal *a = OnTheLeft("near", 2.0f);
	kaSoundEmitterLocal *b = OnTheLeft("left", 2.0f);
	const std::vector<float> both = MixFloat(32);
	cvarSystem->SetCVarInteger("s_singleEmitter", b->Index());
	const std::vector<float> onlyB = MixFloat(32);
	EXPECT_EQ(onlyB[1], 0.0f) << "mask_left: nothing on the right";
	EXPECT_NEAR(onlyB[0] * 2, both[0], 1e-6f);
	for (int single : {0, 3, -1}) {
		cvarSystem->SetCVarInteger("s_singleEmitter", single);
		EXPECT_EQ(MixFloat(32)[0], both[0]) << "s_singleEmitter " << single << " mixes all";
	}
	(void)a;

	// private sounds for the listener's own entity only, anti-private for the others
	world->ClearAllSoundEmitters();
	kaSoundEmitterLocal *own = NewEmitter(listener);
	soundShaderParms_t none = {};
	own->UpdateEmitter(listener, 7, &none);  // the listener's id
	own->StartSound(Shader("private"), 1);
	kaSoundEmitterLocal *other = NewEmitter(listener);
	other->StartSound(Shader("private"), 1);
	cvarSystem->SetCVarInteger("s_singleEmitter", other->Index());
	EXPECT_EQ(MixFloat(32)[0], 0.0f);
	cvarSystem->SetCVarInteger("s_singleEmitter", own->Index());
	MixFloat(32);  // a block to ramp up in: its first was not mixed
	EXPECT_NEAR(MixFloat(32)[0], 0.5f * 0.8f, 1e-6f) << "its own, heard as global";
	own->StopSound(0);
	own->StartSound(Shader("anti"), 1);
	EXPECT_EQ(MixFloat(32)[2 * 31], 0.0f);
}

TEST_F(Mix, AClassOutsideTheFourTakesNoClassFade) {
	kaSoundEmitterLocal *e = NewEmitter(listener);
	soundShaderParms_t parms = {};
	parms.soundClass = 9;  // the game's value, never checked by a shader
	e->UpdateEmitter(listener, 7, &parms);
	e->StartSound(Shader("near"), 1);
	world->FadeSoundClasses(0, -60, 0);
	EXPECT_NEAR(MixFloat(16)[0], 0.5f * 0.8f, 1e-6f);
}

TEST_F(Mix, AnInaudibleChannelDecodesNothing) {
	kaSoundEmitterLocal *e = OnTheLeft("near", 5.0f);  // beyond the 4 m
	kaSoundChannel &chan = e->channels[0];
	MixS16(64);
	EXPECT_EQ(chan.lastVolume, 0.0f);
	EXPECT_EQ(chan.decoder->GetSample(), nullptr) << "never decoded";
	EXPECT_EQ(chan.lastV[0], 0.0f);
}

TEST_F(Mix, SoundsRoundACornerLoseTheirHighs) {
	// a tone at the top of the band, heard through the portals
	kaSoundEmitterLocal *behind = NewEmitter(kaVec3(250, 200, 0));
	behind->StartSound(Shader("alt"), 1);
	Listen(listener);
	const float extra = behind->distance - behind->realDistance;
	ASSERT_GT(extra, 0.01f);
	auto steady = [this]() {
		MixFloat(512);
		return fabsf(MixFloat(512)[2 * 400]);
	};
	cvarSystem->SetCVarString("s_occlusionGainHF", "1");  // off
	const float plain = steady();
	cvarSystem->SetCVarString("s_occlusionGainHF", "0.8");
	const float occluded = steady();
	EXPECT_EQ(behind->channels[0].occlusionCache[0], 0.8f);
	EXPECT_EQ(behind->channels[0].occlusionCache[1], extra);
	// at the top of the band the one-pole low part is a / (2 - a) of the
	// signal, in phase once updated; the shelf keeps it and scales the rest
	const float a = Snd_Shelf5kAlpha(), low = a / (2.0f - a), g = std::max(powf(0.8f, extra), 0.1f);
	EXPECT_NEAR(occluded / plain, low + g * (1.0f - low), 1e-3f);
	EXPECT_LT(occluded, plain);

	// the shelf itself: DC passes; the Q15 form truncates toward zero on both signs
	float lp = 0;
	for (int i = 0; i < 200; i++) Snd_ShelfF(1000.0f, lp, a, 0.5f);
	EXPECT_NEAR(Snd_ShelfF(1000.0f, lp, a, 0.5f), 1000.0f, 1e-3f);
	int32_t lq = 0;
	EXPECT_EQ(Snd_ShelfQ(-3, lq, 16384, 16384), -2);
	EXPECT_EQ(lq, -1);
}

TEST(MixArithmetic, Q15GainsConversionsAndRamps) {
	const std::pair<float, int> gains[] = {{1.0f, 32767}, {0.5f, 16384}, {1.999f, 65501}, {2.0f, 65534},
		{7.0f, 65534}, {0.0f, 0}, {-1.0f, 0}};
	for (const auto &g : gains) EXPECT_EQ(Snd_GainQ15(g.first), g.second) << g.first;

	const float in[] = {1.5f, -1.5f, 0.49f, -0.5f, 40000.0f, -40000.0f, 32766.6f};
	int16_t out[7];
	Snd_FloatToS16(out, in, 7);
	EXPECT_EQ(std::vector<int16_t>(out, out + 7), (std::vector<int16_t>{2, -2, 0, -1, 32767, -32768, 32767}));

	// a ramp from silence to full over four frames, in Q8 steps
	const int16_t src[4] = {32767, 32767, 32767, 32767};
	int32_t mix[8] = {};
	const int from[2] = {0, 32767}, to[2] = {32767, 0};
	Snd_MixTwoSpeakerMonoS16(mix, src, 4, from, to);
	EXPECT_EQ(std::vector<int32_t>(mix, mix + 8),
		(std::vector<int32_t>{0, 32766, 8191, 24574, 16383, 16383, 24574, 8191}));
	Snd_MixTwoSpeakerStereoS16(mix, src, 0, from, to);  // nothing for no frames
	EXPECT_EQ(mix[0], 0);
}

// The block forms of the 16-bit path against the value-by-value forms they
// replace, on random blocks of every length up to a few past the unrolled
// steps: the conversion (values beyond both ends, halves, near the ends), the
// occlusion's shelf in place and the reverb send in its four layouts.
TEST(MixArithmetic, BlockFormsAnswerAsValueByValue) {
	std::mt19937 random(127);
	auto below = [&random](int n) { return int(random() % uint32_t(n)); };
	auto plainToS16 = [](float x) -> int16_t {
		if (x <= -32768.0f) return -32768;
		if (x >= 32767.0f) return 32767;
		return int16_t(x >= 0.0f ? int(x + 0.5f) : int(x - 0.5f));
	};
	const float edges[] = {-32768.5f, -32768.0f, -32767.5f, -0.5f, -0.0f, 0.0f, 0.5f, 1.5f, 32766.5f, 32767.0f,
		32767.4f, 32767.5f, 40000.0f, -1e30f};
	for (int round = 0; round < 400; round++) {
		const int n = 1 + below(round < 40 ? 20 : 600);
		std::vector<float> in(static_cast<size_t>(n));
		for (float &x : in) {
			const int kind = below(4);
			x = kind == 0 ? edges[below(int(sizeof(edges) / sizeof(edges[0])))]
				: kind == 1 ? float(below(80001) - 40000) + 0.5f
							: float(int(random() % 900001) - 450000) * 0.1f;
		}
		std::vector<int16_t> got(static_cast<size_t>(n)), want(static_cast<size_t>(n));
		Snd_FloatToS16(got.data(), in.data(), n);
		for (int i = 0; i < n; i++) want[size_t(i)] = plainToS16(in[size_t(i)]);
		ASSERT_EQ(got, want) << round;

		const int alphaQ = below(32768), gainQ = below(65535), sendQ = below(65535);
		const int32_t start = int32_t(below(65536)) - 32768;
		int32_t low = start, plainLow = start;
		std::vector<int16_t> shelved = want;
		Snd_ShelfS16(shelved.data(), n, low, alphaQ, gainQ);
		for (int i = 0; i < n; i++) {
			EXPECT_EQ(shelved[size_t(i)], int16_t(Snd_ShelfQ(want[size_t(i)], plainLow, alphaQ, gainQ))) << round;
		}
		EXPECT_EQ(low, plainLow) << round;

		for (const bool stereo : {false, true}) {
			for (const bool darken : {false, true}) {
				const int frames = stereo ? n / 2 : n;
				std::vector<int32_t> send(static_cast<size_t>(frames)), plain(static_cast<size_t>(frames));
				for (int i = 0; i < frames; i++) send[size_t(i)] = plain[size_t(i)] = below(2001) - 1000;
				int32_t lq = start, plainLq = start;
				Snd_ReverbSendS16(send.data(), want.data(), frames, stereo, darken, lq, alphaQ, gainQ, sendQ);
				for (int i = 0; i < frames; i++) {
					const int32_t x = stereo ? (int32_t(want[size_t(2 * i)]) + want[size_t(2 * i + 1)]) / 2
											 : want[size_t(i)];
					const int32_t y = darken ? Snd_ShelfQ(x, plainLq, alphaQ, gainQ) : x;
					plain[size_t(i)] += int32_t((int64_t(y) * sendQ + 16384) >> 15);
				}
				EXPECT_EQ(send, plain) << round << " " << stereo << " " << darken;
				EXPECT_EQ(lq, plainLq) << round << " " << stereo << " " << darken;
			}
		}
	}
}

TEST_F(Mix, TheReverbTakesTheEffectOfTheListenersAreaAndTheSend) {
	services.files.AddFile("efxs/room.efx",
		"Version 1\n"
		"reverb \"1\" { }\n"
		"reverb \"hall\" { environment 1 }\n"
		"reverb \"default\" { }\n",
		1);
	soundSystemLocal.EndLevelLoad("maps/room.map");
	ASSERT_TRUE(soundSystemLocal.efxLoaded);
	world->PlaceListener(kaVec3(150, 0, 0), mat3_identity, 7, 0, "Hall");
	MixFloat(16);
	EXPECT_EQ(world->reverbEffectName, "1") << "by the area's number first";
	EXPECT_TRUE(world->reverb.hasParameters);
	EXPECT_EQ(world->reverb.stepsLeft, 23) << "24 steps, the first taken by the block";
	world->PlaceListener(kaVec3(50, 0, 0), mat3_identity, 7, 0, "Hall");
	MixFloat(16);
	EXPECT_EQ(world->reverbEffectName, "hall") << "then by the area's name, lower case";
	world->PlaceListener(kaVec3(250, 0, 0), mat3_identity, 7, 0, "");
	MixFloat(16);
	EXPECT_EQ(world->reverbEffectName, "default");
	EXPECT_EQ(world->reverbEffectArea, 2);

	// a spatialised sound feeds the send, a global one does not
	kaSoundEmitterLocal *e = NewEmitter(kaVec3(250, 20, 0));
	e->StartSound(Shader("near"), 1);
	world->PlaceListener(kaVec3(250, 0, 0), mat3_identity, 7, 0, "");
	MixFloat(16);
	EXPECT_GT(world->reverbSendF[5], 0.0f);
	world->PlayShaderDirectly("near", 2);
	e->StopSound(0);
	MixFloat(16);
	EXPECT_EQ(world->reverbSendF[5], 0.0f);
}

TEST_F(Mix, TheEnviroSuitTakesItsVariablesEachBlock) {
	world->SetEnviroSuit(true);
	cvarSystem->SetCVarString("s_enviroSuitCutoffFreq", "1500");
	MixS16(16);
	EXPECT_EQ(world->enviroSuitFX.lastCutoff, 1500.0f);
	EXPECT_EQ(world->enviroSuitFX.lastDelayTime, 1000.0f);
}

}  // namespace
