// Samples and the sample cache: names, the default sound, conversion to the
// output rate at load (up and down), the bad files that become the default
// sound, compressed files kept as file views, budgeted level loads, reloads
// and the amplitude table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <audio/audio_resampler.h>

#include "SoundFixture.h"
#include "framework/MemInfo.h"
#include "platform/formats/vorbis/OggCorpus.h"

namespace {

using namespace wavimage;
using sound_test::Sine;

class SampleCache : public sound_test::SoundTest {
protected:
	kaSoundSample *Load(const char *name) { return Cache()->FindSound(name, false); }
};

double Rms(const std::vector<int16_t> &v, size_t from, size_t to) {
	double sum = 0;
	for (size_t i = from; i < to; i++) sum += double(v[i]) * v[i];
	return sqrt(sum / double(to - from));
}

// Sign changes of channel 0 over frames from .. to.
int Crossings(const std::vector<int16_t> &v, int channels, size_t from, size_t to) {
	int n = 0;
	for (size_t i = from + 1; i < to; i++) n += (v[i * channels] >= 0) != (v[(i - 1) * channels] >= 0);
	return n;
}

// The PCM of a format chunk with these fields over raw data bytes.
std::vector<uint8_t> Raw(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, const std::vector<uint8_t> &data) {
	const uint32_t align = channels * bits / 8;
	return File(Fmt(tag, channels, rate, align, bits), data);
}

TEST_F(SampleCache, NamesAreFoundInTheirPlainFormAndMissingFilesBecomeTheDefaultSound) {
	kaSoundSample *a = Load("SOUND\\Test\\A.WAV");
	EXPECT_EQ(a->name, "sound/test/a.wav");
	EXPECT_EQ(Load("sound/test/a.wav"), a);
	EXPECT_EQ(Cache()->GetObject(0), a);
	EXPECT_EQ(Cache()->GetObject(Cache()->GetNumObjects()), nullptr);
	EXPECT_EQ(Cache()->GetObject(-1), nullptr);

	// one warning, however often it is asked for
	EXPECT_EQ(services.common.warnings, std::vector<std::string>{"Couldn't load sound 'sound/test/a.wav' using default"});
	EXPECT_TRUE(a->isDefault);
	EXPECT_FALSE(a->isPurged);
	EXPECT_EQ(a->numSamples, 8192);
	EXPECT_EQ(a->format.nSamplesPerSec, 44100u);
	EXPECT_EQ(a->format.wFormatTag, WAVE_FORMAT_TAG_DEFAULT);
	const std::vector<int16_t> v = Values(a);
	ASSERT_EQ(v.size(), 8192u);
	EXPECT_EQ(v[16], 11585);
	EXPECT_EQ(v[17], 11585);
	EXPECT_EQ(v[0], 0);
}

TEST_F(SampleCache, PCMIsConvertedToTheOutputRateAtLoadInBothDirections) {
	struct Case {
		int fileRate, channels, outputRate;
	};
	const Case cases[] = {
		{22050, 1, 48000},
		{11025, 2, 96000},  // more output per block than one pull of input fills
		{44100, 1, 32000},  // converted down, not copied value for value
		{48000, 2, 44100},
		{44100, 2, 44100},
	};
	for (const Case &c : cases) {
		snd_SetSampleRate(c.outputRate);
		const int frames = c.fileRate / 2;
		const std::vector<int16_t> pcm = Sine(frames, c.channels, c.fileRate / 441.0);  // 441 Hz
		const std::string name = "sound/r" + std::to_string(c.fileRate) + std::to_string(c.channels) + ".wav";
		AddFile(name, Pcm16(pcm, uint32_t(c.channels), uint32_t(c.fileRate)));
		const kaSoundSample *s = Load(name.c_str());
		const std::string what = std::to_string(c.fileRate) + " Hz to " + std::to_string(c.outputRate);
		ASSERT_FALSE(s->isDefault) << what;
		EXPECT_EQ(s->format.nSamplesPerSec, uint32_t(c.outputRate)) << what;
		EXPECT_EQ(s->format.nChannels, c.channels) << what;
		EXPECT_EQ(s->format.nAvgBytesPerSec, uint32_t(c.outputRate * c.channels * 2)) << what;
		EXPECT_EQ(s->numBytes, 2 * s->numSamples) << what;
		const double expected = double(pcm.size()) * c.outputRate / c.fileRate;
		EXPECT_NEAR(s->numSamples, expected, 0.01 * expected) << what;
		const std::vector<int16_t> v = Values(s);
		if (c.fileRate == c.outputRate) {
			EXPECT_EQ(v, pcm) << what;
		} else {
			// the tone keeps its level and its pitch (441 Hz: 2 crossings per
			// 100th of a second)
			EXPECT_NEAR(Rms(v, v.size() / 4, v.size() * 3 / 4), 16000 / sqrt(2.0), 300) << what;
			const size_t outFrames = v.size() / size_t(c.channels);
			EXPECT_NEAR(Crossings(v, c.channels, outFrames / 4, outFrames / 4 + size_t(c.outputRate / 10)), 88, 2)
				<< what;
		}
		EXPECT_EQ(s->LengthInOutputSamples(), s->numSamples) << what;
	}
}

// The conversion of a new resampler of its own, 1024 frames at a time (fewer
// where the output would not fit 4096 frames), mono spread to stereo, with
// silence after the input, from the first frame's time to the last one's.
std::vector<int16_t> PlainConversion(const std::vector<int16_t> &pcm, int channels, int fileRate, int outputRate) {
	const double ratio = double(outputRate) / double(fileRate);
	void *resampler = sinc_resampler_int16_init(ratio < 1.0 ? ratio : 1.0, 3);
	const int delay = int(sinc_resampler_int16_delay(resampler));
	const int block = std::min(1024, int(4094 / ratio) - 1);
	std::vector<int16_t> in(2 * size_t(block)), out(2 * 4096), result;
	const int frames = int(pcm.size()) / channels;
	for (int at = 0; at < frames + 2 * delay + 2; at += block) {
		const int n = std::min(block, frames + 2 * delay + 2 - at);
		for (int i = 0; i < n; i++) {
			for (int c = 0; c < 2; c++) {
				in[size_t(2 * i + c)] = at + i < frames ? pcm[size_t((at + i) * channels + (channels == 2 ? c : 0))] : 0;
			}
		}
		resampler_block_t b = {in.data(), out.data(), uint32_t(n), 0, ratio};
		sinc_resampler_int16_process(resampler, &b);
		for (uint32_t i = 0; i < b.output_frames; i++) {
			for (int c = 0; c < channels; c++) {
				result.push_back(out[2 * i + uint32_t(c)]);
			}
		}
	}
	sinc_resampler_int16_free(resampler);
	const size_t lead = size_t(ceil(ratio * delay)), end = size_t(ceil(ratio * (frames + delay)));
	return std::vector<int16_t>(result.begin() + long(lead * size_t(channels)), result.begin() + long(end * size_t(channels)));
}

// A converted sample starts and ends where its source does: a tone fading in
// over its first 5 ms and out over its last 5 ms keeps the fades to its last value (the converter's delay
// neither cut off the end nor put silence before the start).
TEST_F(SampleCache, AConvertedSampleEndsAsItsSourceDoes) {
	struct Case {
		int fileRate, channels, outputRate;
	};
	const Case cases[] = {{22050, 1, 44100}, {11025, 2, 44100}, {22050, 2, 48000}, {48000, 1, 44100}};
	for (const Case &c : cases) {
		snd_SetSampleRate(c.outputRate);
		const int frames = c.fileRate / 5;
		auto value = [&](double t) {  // the source at a time in seconds
			const double left = double(frames) / c.fileRate - t;
			return 16000 * sin(2 * M_PI * 300 * t) * std::clamp(std::min(t, left) * 200, 0.0, 1.0);
		};
		std::vector<int16_t> pcm;
		for (int i = 0; i < frames; i++) {
			for (int ch = 0; ch < c.channels; ch++) pcm.push_back(int16_t(lround(value(double(i) / c.fileRate))));
		}
		const std::string name = "sound/end" + std::to_string(c.fileRate) + std::to_string(c.channels) + ".wav";
		AddFile(name, Pcm16(pcm, uint32_t(c.channels), uint32_t(c.fileRate)));
		const std::vector<int16_t> v = Values(Load(name.c_str()));
		const std::string what = std::to_string(c.fileRate) + " Hz to " + std::to_string(c.outputRate);
		const int outFrames = int(v.size()) / c.channels;
		EXPECT_NEAR(outFrames, double(frames) * c.outputRate / c.fileRate, 1.0) << what;
		// the first 10 ms and the last 10 ms, the fade among them, follow the
		// source to the last value
		double worst = 0;
		for (int k = 0; k < outFrames; k++) {
			if (k > c.outputRate / 100 && k < outFrames - c.outputRate / 100) continue;
			for (int ch = 0; ch < c.channels; ch++) {
				worst = std::max(worst, fabs(v[size_t(k * c.channels + ch)] - value(double(k) / c.outputRate)));
			}
		}
		EXPECT_LT(worst, 200) << what << ": " << worst;
		EXPECT_LT(abs(v.back()), 200) << what;
	}
}

// The converted values, to the bit, are those of a new resampler, whatever
// conversions ran before: each case is loaded twice, other rates between.
TEST_F(SampleCache, ConversionsGiveTheValuesOfANewResamplerEveryTime) {
	struct Case {
		int fileRate, channels, outputRate;
	};
	const Case cases[] = {{22050, 1, 48000}, {11025, 2, 96000}, {44100, 1, 32000}, {48000, 2, 44100}};
	for (int pass = 0; pass < 2; pass++) {
		for (const Case &c : cases) {
			snd_SetSampleRate(c.outputRate);
			std::vector<int16_t> pcm = Sine(c.fileRate / 3, c.channels, c.fileRate / 523.0);
			for (size_t i = 0; i < pcm.size(); i += 7) {
				pcm[i] = int16_t(pcm[i] / 2 + int(i % 5000) - 2500);  // something besides the tone
			}
			const std::string name = "sound/d" + std::to_string(c.fileRate) + std::to_string(c.channels) + "_" +
				std::to_string(pass) + ".wav";
			AddFile(name, Pcm16(pcm, uint32_t(c.channels), uint32_t(c.fileRate)));
			const std::vector<int16_t> v = Values(Load(name.c_str()));
			EXPECT_TRUE(v == PlainConversion(pcm, c.channels, c.fileRate, c.outputRate))
				<< c.fileRate << " Hz to " << c.outputRate << ", pass " << pass;
		}
	}
}

TEST_F(SampleCache, ConvertingDownRemovesWhatLiesAboveTheNewNyquistFrequency) {
	snd_SetSampleRate(32000);
	// 20 kHz at 48 kHz would fold back to 12 kHz at 32 kHz
	AddFile("sound/high.wav", Pcm16(Sine(24000, 1, 48000 / 20000.0), 1, 48000));
	AddFile("sound/low.wav", Pcm16(Sine(24000, 1, 48000 / 1000.0), 1, 48000));
	const std::vector<int16_t> high = Values(Load("sound/high.wav"));
	const std::vector<int16_t> low = Values(Load("sound/low.wav"));
	ASSERT_GT(high.size(), 1000u);
	EXPECT_LT(Rms(high, high.size() / 4, high.size() * 3 / 4), 100);
	EXPECT_NEAR(Rms(low, low.size() / 4, low.size() * 3 / 4), 16000 / sqrt(2.0), 300);
}

TEST_F(SampleCache, OtherSampleFormatsLoadThroughTheMediaDecodersAs16Bits) {
	std::vector<uint8_t> u8, s24, f32;
	for (int i = 0; i < 200; i++) {
		const double v = 0.5 * sin(i * 0.1);
		u8.push_back(uint8_t(128 + int(v * 127)));
		const int32_t x = int32_t(v * 8388607);
		s24.insert(s24.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16)});
		const float f = float(v);
		const uint8_t *b = reinterpret_cast<const uint8_t *>(&f);
		f32.insert(f32.end(), b, b + 4);
	}
	AddFile("sound/u8.wav", Raw(1, 1, 44100, 8, u8));
	AddFile("sound/s24.wav", Raw(1, 1, 44100, 24, s24));
	AddFile("sound/f32.wav", Raw(3, 1, 44100, 32, f32));
	for (const char *name : {"sound/u8.wav", "sound/s24.wav", "sound/f32.wav"}) {
		const kaSoundSample *s = Load(name);
		ASSERT_FALSE(s->isDefault) << name;
		EXPECT_EQ(s->format.wFormatTag, WAVE_FORMAT_TAG_PCM) << name;
		EXPECT_EQ(s->format.wBitsPerSample, 16) << name;
		EXPECT_EQ(s->numSamples, 200) << name;
		const std::vector<int16_t> v = Values(s);
		EXPECT_NEAR(v[16], 0.5 * sin(1.6) * 32768, 300) << name;
	}
	EXPECT_TRUE(services.common.warnings.empty());

	// a name that is no ".wav" goes to the sound-file reader alone, which
	// takes 11025, 22050 and 44100 Hz only
	AddFile("sound/beep.snd", Pcm16(Sine(100, 1, 10), 1, 48000));
	EXPECT_TRUE(Load("sound/beep.snd")->isDefault);
	EXPECT_EQ(Warned("kaSoundCache: sound/beep.snd is 48000Hz, expected 11025, 22050 or 44100 Hz. Using default"), 1);
	AddFile("sound/mono8.snd", Raw(1, 1, 22050, 8, u8));
	EXPECT_TRUE(Load("sound/mono8.snd")->isDefault);
	EXPECT_EQ(Warned("kaSoundSample: sound/mono8.snd is 8bits, expected 16bits using default"), 1);
	AddFile("sound/three.snd", Raw(1, 3, 22050, 16, std::vector<uint8_t>(12, 0)));
	EXPECT_TRUE(Load("sound/three.snd")->isDefault);
	EXPECT_EQ(Warned("kaSoundSample: sound/three.snd has 3 channels, using default"), 1);
	AddFile("sound/ok.snd", Pcm16({1, 2, 3, 4}, 1, 22050));
	const kaSoundSample *ok = Load("sound/ok.snd");
	EXPECT_FALSE(ok->isDefault);
	EXPECT_EQ(ok->format.nSamplesPerSec, 44100u);
}

TEST_F(SampleCache, BrokenWavFilesBecomeTheDefaultSoundWithAWarningNamingThem) {
	const std::vector<uint8_t> fmt = Fmt(1, 1, 44100, 2, 16);
	std::vector<uint8_t> data;
	for (int16_t v : {10, 20, 30, 40}) Put16(data, uint16_t(v));
	auto withDataSize = [&](uint32_t size) {
		std::vector<uint8_t> f = File(fmt, data);
		memcpy(&f[40], &size, 4);
		return f;
	};
	std::vector<uint8_t> onlyInList = Riff();
	Chunk(onlyInList, "fmt ", fmt);
	Chunk(onlyInList, "LIST", {'d', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4});
	FixRiffSize(onlyInList);
	std::vector<uint8_t> lyingList = Riff();
	Chunk(lyingList, "fmt ", fmt);
	Chunk(lyingList, "LIST", {'a', 'b'}, 300);
	Chunk(lyingList, "data", data);
	FixRiffSize(lyingList);
	const std::pair<const char *, std::vector<uint8_t>> cases[] = {
		{"sound/past_end.wav", withDataSize(10)},
		{"sound/huge.wav", withDataSize(0x80000000u)},
		{"sound/empty.wav", File(fmt, {})},
		{"sound/in_list.wav", onlyInList},
		{"sound/lying.wav", lyingList},
	};
	for (const auto &c : cases) {
		services.common.Clear();
		AddFile(c.first, c.second);
		const kaSoundSample *s = Load(c.first);
		EXPECT_TRUE(s->isDefault) << c.first;
		EXPECT_EQ(s->numSamples, 8192) << c.first;
		ASSERT_EQ(services.common.warnings.size(), 2u) << c.first;
		EXPECT_EQ(services.common.warnings[0].find(std::string("WAV file '") + c.first + "' refused"), 0u)
			<< services.common.warnings[0];
		EXPECT_EQ(services.common.warnings[1], std::string("Couldn't load sound '") + c.first + "' using default");
	}
	EXPECT_EQ(services.files.buffersOut, 0);
	EXPECT_EQ(services.files.filesOpen, 0);
}

TEST_F(SampleCache, CompressedFilesStayCompressedAsTheFileSystemLendsThem) {
	const std::vector<uint8_t> &ogg = oggcorpus::Encode({1, 22050, 2, 0.25});
	ASSERT_FALSE(ogg.empty());
	AddFile("sound/v.ogg", ogg, 5);
	kaSoundSample *s = Load("sound/v.wav");  // the Ogg of the same name is found
	EXPECT_FALSE(s->isDefault);
	EXPECT_EQ(s->fileTime, 5);
	EXPECT_EQ(s->format.wFormatTag, WAVE_FORMAT_TAG_OGG);
	EXPECT_EQ(s->format.nSamplesPerSec, 22050u);
	EXPECT_EQ(s->numBytes, int(ogg.size()));
	EXPECT_TRUE(s->isMappedView);
	EXPECT_EQ(services.files.viewsOut, 1);
	EXPECT_NEAR(s->LengthInOutputSamples(), 44100 / 4, 200);
	EXPECT_EQ(soundCacheAllocator.GetUsedBlockMemory(), 0);
	s->PurgeSoundSample();
	EXPECT_EQ(services.files.viewsOut, 0);
	EXPECT_EQ(s->nonCacheData, nullptr);
	EXPECT_EQ(s->numBytes, int(ogg.size()));  // the counts stay
}

TEST_F(SampleCache, LevelLoadsNoteSamplesAndLoadThemInBudgetedSteps) {
	for (int i = 0; i < 40; i++) AddFile("sound/l" + std::to_string(i) + ".wav", Pcm16({1, 2, 3, 4}, 1, 44100));
	kaSoundSample *kept = Load("sound/l0.wav");
	kaSoundSample *dropped = Load("sound/l1.wav");
	ASSERT_FALSE(kept->isPurged);

	Cache()->BeginLevelLoad();
	EXPECT_TRUE(Cache()->DefersLoads());
	EXPECT_EQ(Load("sound/l0.wav"), kept);
	std::vector<kaSoundSample *> fresh;
	for (int i = 2; i < 40; i++) fresh.push_back(Load(("sound/l" + std::to_string(i) + ".wav").c_str()));
	EXPECT_TRUE(fresh[0]->isPurged);  // only noted

	services.common.Clear();
	Cache()->EndLevelLoadStart();
	EXPECT_FALSE(Cache()->DefersLoads());
	EXPECT_TRUE(dropped->isPurged);   // loaded but not asked for
	EXPECT_FALSE(kept->isPurged);     // asked for and already loaded
	EXPECT_EQ(Printed(), "----- kaSoundCache::EndLevelLoad -----\n    0k referenced\n    0k purged\n");

	EXPECT_TRUE(Cache()->EndLevelLoadStep(0));
	EXPECT_TRUE(fresh[0]->isPurged);
	EXPECT_TRUE(Cache()->EndLevelLoadStep(32));
	int loaded = 0;
	for (kaSoundSample *s : fresh) loaded += !s->isPurged;
	EXPECT_EQ(loaded, 32);
	EXPECT_EQ(sessionDouble.pacifierUpdates, 2);  // at list positions 16 and 32
	EXPECT_FALSE(Cache()->EndLevelLoadStep(32));
	for (kaSoundSample *s : fresh) EXPECT_FALSE(s->isPurged);
	EXPECT_FALSE(Cache()->EndLevelLoadStep(32));  // nothing left
	EXPECT_TRUE(dropped->isPurged);               // not asked for again

	// with loads deferred outside a level load, DrainPending loads what was asked for
	Cache()->SetDeferLoads(true);
	EXPECT_EQ(Load("sound/l1.wav"), dropped);
	EXPECT_TRUE(dropped->isPurged);
	Cache()->DrainPending();
	EXPECT_FALSE(dropped->isPurged);
}

TEST_F(SampleCache, ReloadsFollowTheFileAndAMissingFileWarnsOnce) {
	AddFile("sound/re.wav", Pcm16({1, 2}, 1, 44100), 1);
	kaSoundSample *s = Load("sound/re.wav");
	services.common.Clear();
	Cache()->ReloadSounds(false);
	EXPECT_EQ(Printed(), "");  // unchanged
	Cache()->ReloadSounds(true);
	EXPECT_EQ(Printed(), "reloading sound/re.wav\n");

	AddFile("sound/re.wav", Pcm16({5, 6, 7}, 1, 44100), 2);
	Cache()->ReloadSounds(false);
	EXPECT_EQ(Values(s), (std::vector<int16_t>{5, 6, 7}));

	services.files.files.erase("sound/re.wav");
	Cache()->ReloadSounds(false);
	Cache()->ReloadSounds(false);
	EXPECT_TRUE(s->isDefault);
	EXPECT_EQ(Load("sound/re.wav"), s);
	EXPECT_EQ(services.common.warnings, std::vector<std::string>{"Couldn't load sound 'sound/re.wav' using default"});
}

TEST_F(SampleCache, FetchesAndTheAmplitudeTable) {
	std::vector<int16_t> pcm(100000);
	for (size_t i = 0; i < pcm.size(); i++) pcm[i] = int16_t(i < 512 ? 1000 - int(i) : i < 1000 ? -int(i) : 7);
	AddFile("sound/big.wav", Pcm16(pcm, 1, 44100));
	kaSoundSample *s = Load("sound/big.wav");
	const byte *data = nullptr;
	int position = -1, size = 0;
	ASSERT_TRUE(s->FetchFromCache(3, &data, &position, &size, false));
	EXPECT_EQ(data, s->nonCacheData + 2);
	EXPECT_EQ(position, 0);
	EXPECT_EQ(size, SOUND_FETCH_BYTES);
	ASSERT_TRUE(s->FetchFromCache(199990, &data, &position, &size, false));
	EXPECT_EQ(size, 10);
	EXPECT_FALSE(s->FetchFromCache(200002, &data, &position, &size, false));
	EXPECT_FALSE(s->FetchFromCache(-2, &data, &position, &size, false));

	AddFile("sound/short.wav", Pcm16(std::vector<int16_t>(pcm.begin(), pcm.begin() + 1000), 1, 44100));
	kaSoundSample *shortSample = Load("sound/short.wav");
	shortSample->EnsureAmplitudeData();
	ASSERT_NE(shortSample->amplitudeTable, nullptr);
	// two windows: values 0..511 and 512..999
	EXPECT_EQ(shortSample->amplitudeTable[0], 1000);
	EXPECT_EQ(shortSample->amplitudeTable[1], 489);
	EXPECT_EQ(shortSample->amplitudeTable[2], -512);
	EXPECT_EQ(shortSample->amplitudeTable[3], -999);
	EXPECT_EQ(soundCacheAllocator.GetNumUsedBlocks(), 3);  // two samples and the table

	kaSoundSample *missing = Load("sound/none.wav");
	missing->EnsureAmplitudeData();
	EXPECT_EQ(missing->amplitudeTable, nullptr);  // the default sound has none
}

TEST_F(SampleCache, TheMemoryReportListsTheLargestFirst) {
	AddFile("sound/m1.wav", Pcm16(std::vector<int16_t>(10), 1, 44100));
	AddFile("sound/m2.wav", Pcm16(std::vector<int16_t>(3000), 1, 44100));
	Load("sound/m1.wav");
	Load("sound/m2.wav");
	MemInfo_t info;
	info.filebase = "report";
	soundSystemLocal.PrintMemInfo(&info);
	EXPECT_EQ(services.files.files.at("report_sounds.txt").bytes,
		"      6,000 sound/m2.wav\n         20 sound/m1.wav\n\nTotal sound bytes allocated:       6,020\n");
	EXPECT_EQ(info.soundAssetsTotal, 6020);
}

}  // namespace
