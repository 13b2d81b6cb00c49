// The sound system object: the output rate and its conversions, the output
// start and stop, the choice of a map's reverb effects, level loads through
// the system, the console commands and the picture of the output.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "SoundFixture.h"
#include "kalib/services/CVarSystem.h"
#include "sound/snd_hrtf.h"
#include "sound/snd_world.h"

namespace {

using namespace wavimage;

class SoundSystem : public sound_test::SoundTest {
protected:
	uint32_t Pixel(const videoFrame_t &f, int x, int y) {
		return reinterpret_cast<const uint32_t *>(f.image)[y * f.imageWidth + x];
	}
	float *Mix() { return soundSystemLocal.finalMixBuffer; }
};

TEST_F(SoundSystem, TheOutputRateAndItsConversions) {
	const std::pair<int, int> rates[] = {{22050, 44100}, {32000, 32000}, {48000, 48000}, {96000, 96000}, {0, 44100}};
	for (const auto &r : rates) {
		snd_SetSampleRate(r.first);
		EXPECT_EQ(snd_sampleRate, r.second) << r.first;
		EXPECT_EQ(soundSystemLocal.MillisecondsToSamples(1000), r.second);
		EXPECT_EQ(soundSystemLocal.SamplesToMilliseconds(r.second / 2), 500);
		EXPECT_EQ(soundSystemLocal.limiterGain, 1.0f);
		EXPECT_FLOAT_EQ(soundSystemLocal.limiterRelease, expf(-1.0f / (float(r.second) * 0.15f)));
	}
	snd_SetSampleRate(96000);
	EXPECT_EQ(soundSystemLocal.SamplesToMilliseconds(INT_MAX), int(int64_t(INT_MAX) * 1000 / 96000));
	EXPECT_EQ(soundSystemLocal.MillisecondsToSamples(20000000), int(int64_t(20000000) * 96));
	EXPECT_EQ(soundSystemLocal.volumesDB[600], 1.0f);
	EXPECT_EQ(soundSystemLocal.volumesDB[540], 0.5f);
	EXPECT_EQ(soundSystemLocal.volumesDB[0], 1.0f / 1024);
}

TEST_F(SoundSystem, TheOutputStartsAndStopsWithTheContext) {
	EXPECT_TRUE(soundSystemLocal.isInitialized);
	EXPECT_EQ(cvarSystem->GetCVarInteger("s_numberOfSpeakers"), 2);
	ASSERT_NE(soundSystemLocal.hrtf, nullptr);
	EXPECT_TRUE(soundSystemLocal.hrtf->loaded);  // the built-in table, at the output rate

	EXPECT_TRUE(soundSystemLocal.ShutdownHW());
	EXPECT_TRUE(soundSystemLocal.shuttingDown);
	EXPECT_EQ(Printed(), "Shutting down sound hardware\n");
	services.common.Clear();
	EXPECT_FALSE(soundSystemLocal.ShutdownHW());
	EXPECT_EQ(Printed(), "");
	// without the output the level-load steps and the picture do nothing
	EXPECT_EQ(soundSystemLocal.EndLevelLoadStep(32), 0);
	EXPECT_EQ(soundSystemLocal.ImageForTime(0, true).image, nullptr);
	short out[4] = {1, 1, 1, 1};
	soundSystemLocal.MixFrameS16(out, 2);
	EXPECT_EQ(out[3], 0);
	EXPECT_EQ(soundSystemLocal.GetCurrentSampleTime(), 0);

	cvarSystem->SetCVarBool("s_HRTF", true);
	kaSoundHRTF *filters = soundSystemLocal.hrtf;
	EXPECT_TRUE(soundSystemLocal.InitHW());
	EXPECT_EQ(cvarSystem->GetCVarInteger("s_numberOfSpeakers"), 6);
	EXPECT_EQ(soundSystemLocal.hrtf, filters);  // made once
	EXPECT_FALSE(soundSystemLocal.shuttingDown);

	float mix[8] = {1, 1, 1, 1, 1, 1, 1, 1};
	soundSystemLocal.MixFrameFloat(mix, 4);
	EXPECT_TRUE(soundSystemLocal.outputFloat);
	EXPECT_EQ(mix[7], 0.0f);
	EXPECT_EQ(soundSystemLocal.GetCurrentSampleTime(), 4);
}

TEST_F(SoundSystem, EachMapTakesItsReverbFileTheTextCarriedForItOrTheDefault) {
	struct Case {
		const char *map;
		const char *printed;
		const char *effect;
	};
	services.files.AddFile("efxs/site1.efx", "Version 1\nreverb 3 {\n}\n");
	const Case cases[] = {
		{"maps/test/site1.map", "sound: found efxs/site1.efx\n", "3"},
		{"maps/TestRoom.map", "sound: missing efxs/TestRoom.efx, using embedded TestRoom.efx\n", "1"},
		{"maps/site2.map", "sound: missing efxs/site2.efx, using built-in default reverb\n", "default"},
	};
	for (const Case &c : cases) {
		soundSystemLocal.BeginLevelLoad();
		const int generation = soundSystemLocal.efxGeneration;
		services.common.Clear();
		soundSystemLocal.EndLevelLoad(c.map);
		EXPECT_EQ(Printed().substr(0, strlen(c.printed)), c.printed) << c.map;
		EXPECT_TRUE(soundSystemLocal.efxLoaded);
		EXPECT_EQ(soundSystemLocal.efxGeneration, generation + 1);
		sndReverbParams_s p;
		EXPECT_TRUE(soundSystemLocal.efxFile.FindEffect(c.effect, &p)) << c.map;
	}
	const int generation = soundSystemLocal.efxGeneration;
	soundSystemLocal.BeginLevelLoad();
	EXPECT_FALSE(soundSystemLocal.efxLoaded);
	EXPECT_EQ(soundSystemLocal.efxFile.effects.Num(), 0);
	EXPECT_EQ(soundSystemLocal.efxGeneration, generation + 1);
}

TEST_F(SoundSystem, LevelLoadsRunInStepsThroughTheSystem) {
	for (int i = 0; i < 3; i++) AddFile("sound/s" + std::to_string(i) + ".wav", Pcm16({1, 2}, 1, 44100));
	soundSystemLocal.BeginLevelLoad();
	std::vector<kaSoundSample *> samples;
	for (int i = 0; i < 3; i++) samples.push_back(Cache()->FindSound(("sound/s" + std::to_string(i) + ".wav").c_str(), false));
	soundSystemLocal.EndLevelLoadStart("maps/x.map");
	EXPECT_EQ(soundSystemLocal.EndLevelLoadStep(2), 1);
	EXPECT_EQ(soundSystemLocal.EndLevelLoadStep(2), 0);
	soundSystemLocal.EndLevelLoadFinish();
	for (kaSoundSample *s : samples) EXPECT_FALSE(s->isPurged);

	soundSystemLocal.SetDeferSampleLoads(true);
	AddFile("sound/late.wav", Pcm16({1, 2}, 1, 44100));
	kaSoundSample *late = Cache()->FindSound("sound/late.wav", false);
	EXPECT_TRUE(late->isPurged);
	soundSystemLocal.DrainPendingSamples();
	EXPECT_FALSE(late->isPurged);
	soundSystemLocal.SetDeferSampleLoads(false);
	EXPECT_FALSE(Cache()->DefersLoads());
}

TEST_F(SoundSystem, ConsoleCommands) {
	EXPECT_EQ(commands.flags.at("reloadSounds"), CMD_FL_SOUND | CMD_FL_CHEAT);
	EXPECT_EQ(commands.flags.at("testSound"), CMD_FL_SOUND | CMD_FL_CHEAT);
	EXPECT_EQ(commands.flags.at("listSounds"), CMD_FL_SOUND);

	AddFile("sound/st.wav", Pcm16(std::vector<int16_t>(44100 * 2, 3), 2, 44100), 1);
	AddFile("sound/mono.wav", Pcm16(std::vector<int16_t>(441), 1, 44100), 1);
	Cache()->FindSound("sound/st.wav", false);
	Cache()->FindSound("sound/gone.wav", false);
	Cache()->FindSound("sound/mono.wav", false)->PurgeSoundSample();
	services.common.Clear();
	commands.Run("listSounds");
	// the length counts the values of both channels: a second of stereo lists as 2000 ms
	EXPECT_EQ(Printed(),
		"ST 44kHz   2000ms   172kB  WAV sound/st.wav\n"
		"   44kHz    185ms    16kB  WAV sound/gone.wav(DEFAULTED)\n"
		"   44kHz     10ms     0kB  WAV sound/mono.wav(PURGED)\n"
		"       3 total sounds\n"
		"   96392 total samples loaded\n"
		"     188 kB total system memory used\n");
	services.common.Clear();
	commands.Run("listSounds MONO");
	EXPECT_EQ(Printed(),
		"   44kHz     10ms     0kB  WAV sound/mono.wav(PURGED)\n"
		"       1 total sounds\n"
		"       0 total samples loaded\n"
		"       0 kB total system memory used\n");

	// changed sounds only, or every one with an argument
	services.common.Clear();
	commands.Run("reloadSounds");
	EXPECT_EQ(Printed(), "sound: changed sounds reloaded\n");
	services.files.AddFile("sound/st.wav", services.files.files.at("sound/st.wav").bytes, 2);
	services.common.Clear();
	commands.Run("reloadSounds");
	EXPECT_EQ(Printed(), "reloading sound/st.wav\nsound: changed sounds reloaded\n");
	services.common.Clear();
	commands.Run("reloadSounds all");
	EXPECT_EQ(Printed().find("reloading sound/mono.wav\n") != std::string::npos, true);
	EXPECT_FALSE(soundSystemLocal.muted);

	services.common.Clear();
	commands.Run("testSound");
	EXPECT_EQ(Printed(), "Usage: testSound <file>\n");
	commands.Run("testSound sound/st.wav");  // no world plays: nothing
	std::unique_ptr<kaSoundWorldLocal> world(static_cast<kaSoundWorldLocal *>(soundSystemLocal.AllocSoundWorld(nullptr)));
	soundSystemLocal.SetPlayingSoundWorld(world.get());
	commands.Run("testSound sound/st.wav");
	ASSERT_NE(world->localSound, nullptr);
	EXPECT_STREQ(world->localSound->channels[0].soundShader->GetName(), "sound/st.wav");
	EXPECT_EQ(world->localSound->channels[0].triggerChannel, 1);
	world.reset();
	EXPECT_EQ(soundSystemLocal.GetPlayingSoundWorld(), nullptr) << "a deleted world stops playing";

	services.common.Clear();
	commands.Run("s_restart");
	EXPECT_EQ(Printed(), "Shutting down sound hardware\nInitializing sound system\n");
	EXPECT_TRUE(soundSystemLocal.isInitialized);
	EXPECT_FALSE(soundSystemLocal.muted);

	services.common.Clear();
	commands.Run("listSoundDecoders");
	EXPECT_EQ(Printed(), "0 decoders\n0 waiting decoders\n0 active decoders\n0 kB decoder memory in 0 blocks\n");
	soundDecoderInfo_t info;
	EXPECT_EQ(soundSystemLocal.GetSoundDecoderInfo(-1, info), -1);

	soundSystemLocal.Shutdown();
	EXPECT_EQ(commands.commands.count("listSounds"), 0u);
	// the filters came from the engine's heap, which may be gone before the
	// engine starts again in the same process: they go with the shutdown
	EXPECT_EQ(soundSystemLocal.hrtf, nullptr);
	soundSystemLocal.Init();
	EXPECT_TRUE(soundSystemLocal.InitHW());
	ASSERT_NE(soundSystemLocal.hrtf, nullptr);
	EXPECT_TRUE(soundSystemLocal.hrtf->loaded);
}

TEST_F(SoundSystem, ThePictureShowsTheLastMixedBlock) {
	for (int i = 0; i < 4096; i++) {
		Mix()[2 * i] = i < 16 ? 4096.0f : 0.0f;  // the first column of the left channel
		Mix()[2 * i + 1] = i == 4000 ? -32768.0f : 0.0f;
	}
	TestClock() = 1000000;
	const videoFrame_t wave = soundSystemLocal.ImageForTime(5, true);
	ASSERT_NE(wave.image, nullptr);
	EXPECT_EQ(wave.imageWidth, 256);
	EXPECT_EQ(wave.imageHeight, 128);
	// column 0: 16 values of an eighth of full scale sum to half of it, so the
	// trace is 31 of 63 rows off the middle, with a hold of 31 rows either side
	EXPECT_EQ(Pixel(wave, 0, 64 + 31), 0xff007f00u);
	EXPECT_EQ(Pixel(wave, 0, 64 - 31), 0xff00007fu);
	EXPECT_EQ(Pixel(wave, 0, 63 + 31), 0xff00007fu);
	EXPECT_EQ(Pixel(wave, 0, 64 - 32), 0u);
	EXPECT_EQ(Pixel(wave, 1, 64), 0xff007f7fu);  // silence: the right channel drawn last
	EXPECT_EQ(Pixel(wave, 1, 63), 0u);
	EXPECT_EQ(soundSystemLocal.meterTops[0], 31);
	EXPECT_EQ(soundSystemLocal.meterTopsTime[0], 1000 + 100);

	// once its time has passed the hold falls by 2 for each channel
	TestClock() = 1200000;
	for (int i = 0; i < 16; i++) Mix()[2 * i] = 0;
	soundSystemLocal.ImageForTime(5, true);
	EXPECT_EQ(soundSystemLocal.meterTops[0], 27);

	// meters: left silent at the bottom, right at full scale to the top
	soundSystemLocal.meterTops[0] = soundSystemLocal.meterTops[1] = 0;
	const videoFrame_t meters = soundSystemLocal.ImageForTime(5, false);
	// the hold marker of 4 rows at a level of 0 covers its bar of 2
	EXPECT_EQ(Pixel(meters, 0, 127), 0xff007f00u);
	EXPECT_EQ(Pixel(meters, 62, 124), 0xff007f00u);
	EXPECT_EQ(Pixel(meters, 63, 127), 0u);
	EXPECT_EQ(Pixel(meters, 0, 123), 0u);
	EXPECT_EQ(Pixel(meters, 128, 0), 0xff00ff00u);
	EXPECT_EQ(soundSystemLocal.meterTops[1], 128);
	EXPECT_EQ(soundSystemLocal.meterTopsTime[1], 1200 + 2000);
	EXPECT_EQ(Pixel(meters, 200, 0), 0u);
}

}  // namespace
