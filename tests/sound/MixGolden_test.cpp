// A fixed scene of three seconds mixed block by block as the host asks for
// it: a looping tone behind a closed door two portals away, a looping noise
// near the listener fading out, a one-shot played on the console's emitter,
// a class fade, and the listener walking. The 16-bit output is pinned by its
// checksum; the float output agrees with it within a few steps of 16 bits.
#include <gtest/gtest.h>

#include <encodings/crc32.h>

#include <cmath>
#include <cstdlib>

#include "WorldFixture.h"

namespace {

const int RATE = 44100;
const int BLOCK = 735;  // a frame at 60 Hz
const int BLOCKS = 180;

class MixGolden : public sound_test::WorldTest {
protected:
	void SetUp() override {
		WorldTest::SetUp();
		std::vector<int16_t> tone(4410), noise(22050), shot(4000);
		for (size_t i = 0; i < tone.size(); i++) tone[i] = int16_t(lround(12000.0 * sin(2 * M_PI * double(i) / 100.0)));
		uint32_t seed = 1;
		for (int16_t &v : noise) {
			seed = seed * 1664525u + 1013904223u;
			v = int16_t(int32_t(seed >> 16) - 32768) / 3;
		}
		for (size_t i = 0; i < shot.size(); i++) shot[i] = int16_t(lround(20000.0 * exp(-double(i) / 600.0) * sin(double(i) / 7.0)));
		Wav("sound/tone.wav", tone);
		Wav("sound/noise.wav", noise);
		Wav("sound/shot.wav", shot);
		Shaders(
			"sound tone { minDistance 1 maxDistance 30 volume 0 looping \"sound/tone.wav\" }\n"
			"sound noise { minDistance 0.5 maxDistance 12 volume -3 looping \"sound/noise.wav\" }\n"
			"sound shot { volume -2 \"sound/shot.wav\" }\n");
	}

	// The scene from the start, in the float or the 16-bit format; the
	// output as 16-bit values (floats at 32768 a unit, unrounded).
	std::vector<double> Scene(bool asFloat) {
		world.reset(static_cast<kaSoundWorldLocal *>(soundSystemLocal.AllocSoundWorld(&row)));
		soundSystemLocal.SetPlayingSoundWorld(world.get());
		soundSystemLocal.soundTime = 0;
		snd_SetSampleRate(RATE);
		row.blocking[0] = PORTAL_BLOCKS_VIEW;  // the door at x = 100 is shut

		kaSoundEmitterLocal *tone = NewEmitter(kaVec3(250, 150, 0));
		kaSoundEmitterLocal *noise = NewEmitter(kaVec3(60, 40, 10));
		tone->StartSound(Shader("tone"), 1);
		noise->StartSound(Shader("noise"), 1, 0, 0);
		std::vector<double> out;
		for (int block = 0; block < BLOCKS; block++) {
			const float walk = float(block) / BLOCKS;
			const kaMat3 axis(kaVec3(cosf(walk), sinf(walk), 0), kaVec3(-sinf(walk), cosf(walk), 0), kaVec3(0, 0, 1));
			world->PlaceListener(kaVec3(40 + 40 * walk, -20 + 40 * walk, 0), axis, 7, block * 50 / 3, "");
			if (block == 30) noise->FadeSound(0, -30, 2);
			if (block == 60) world->PlayShaderDirectly("shot", 2);
			if (block == 120) world->FadeSoundClasses(0, -6, 1);
			if (asFloat) {
				const std::vector<float> mixed = MixFloat(BLOCK);
				for (float v : mixed) out.push_back(double(v) * 32768.0);
			} else {
				const std::vector<int16_t> mixed = MixS16(BLOCK);
				for (int16_t v : mixed) out.push_back(v);
			}
		}
		// every part of the scene was heard: the tone round the shut door
		EXPECT_GT(tone->distance - tone->realDistance, 150 * 0.0254f);
		EXPECT_GT(tone->channels[0].lastVolume, 0.0f);
		EXPECT_EQ(noise->channels[0].channelFade.fadeEndVolume, -30.0f);
		EXPECT_GT(world->localSound->channels[0].lastVolume, 0.0f);
		return out;
	}
};

TEST_F(MixGolden, TheSceneMixesToItsChecksumAndTheFloatPathAgrees) {
	const std::vector<double> s16 = Scene(false);
	std::vector<int16_t> values(s16.begin(), s16.end());
	const uint32_t crc = encoding_crc32(0, values.data(), uint32_t(values.size() * sizeof(int16_t)));
	double peak = 0;
	for (double v : s16) peak = std::max(peak, fabs(v));
	EXPECT_GT(peak, 3000.0) << "the scene is heard";
	EXPECT_EQ(crc, 0xdc64bea4u) << std::hex << crc;

	const std::vector<double> f = Scene(true);
	ASSERT_EQ(f.size(), s16.size());
	double worst = 0;
	for (size_t i = 0; i < f.size(); i++) worst = std::max(worst, fabs(f[i] - s16[i]));
	EXPECT_LE(worst, 4.0) << "16-bit steps apart at most";
}

}  // namespace
