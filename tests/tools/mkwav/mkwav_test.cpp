// The sound tool: sines, clicks, silence and noise read back by the engine's WAV
// reader sample for sample; sound lists refused with their file and line;
// the program.
#include "tools/mkwav/SoundSource.h"

#include <gtest/gtest.h>

#include <formats/rwav.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/TestServices.h"
#include "tools/ToolRun.h"

namespace {

// The engine's reader on the file: its header and every sample.
std::vector<int16_t> Decode(const std::string &file, rwav_t &wav) {
	// Fills the caller's header as well, which the tests inspect after the samples have been
	// compared.
	EXPECT_EQ(rwav_parse(&wav, file.data(), file.size()), 1);
	// numsamples counts per channel, so the buffer needs that many times the channels, while the
	// decode call is given and returns the count per channel.
	std::vector<int16_t> samples(wav.numsamples * wav.numchannels);
	EXPECT_EQ(rwav_decode_s16(&wav, file.data(), 0, wav.numsamples, samples.data()), wav.numsamples);
	return samples;
}

class SoundTool : public ServicesTest {};

TEST_F(SoundTool, SoundsReadBackAsMono16BitPcm) {
	// After the path come the rate in Hz and the length in seconds. A sine then has its frequency
	// and amplitude, a click and a noise their amplitude alone.
	const std::vector<kaSoundRecipe> sounds = ParseSoundSource(
		"sine \"s/a.wav\" 44100 0.01 441 1\n"
		"click \"s/b.wav\" 22050 0.5 0.5\n"
		"silence \"s/c.wav\" 22050 0.001\n"
		"noise \"s/d.wav\" 22050 0.1 0.5\n",
		"test.sounds");
	ASSERT_EQ(sounds.size(), 4u);
	std::vector<std::vector<int16_t>> made;
	for (const kaSoundRecipe &s : sounds) {
		SCOPED_TRACE(s.path);
		made.push_back(MakeSamples(s));
		// The recipe's length is already in samples: 0.01 s at 44100 Hz is 441.
		EXPECT_EQ(made.back().size(), s.length);
		rwav_t wav;
		const std::string file = EncodeWav(made.back(), s.rate);
		// A plain PCM file has 44 bytes of headers, then two bytes for each mono sample.
		EXPECT_EQ(file.size(), 44 + 2 * made.back().size());
		EXPECT_EQ(Decode(file, wav), made.back());
		EXPECT_EQ(wav.codec, unsigned(RWAV_CODEC_PCM));
		EXPECT_EQ(wav.numchannels, 1u);
		EXPECT_EQ(wav.bitspersample, 16u);
		EXPECT_EQ(wav.samplerate, unsigned(s.rate));
	}
	// 441 Hz at 44100 Hz: a period of 100 samples, full scale at its quarter
	const std::vector<int16_t> &sine = made[0];
	ASSERT_EQ(sine.size(), 441u);
	EXPECT_EQ(sine[0], 0);
	EXPECT_EQ(sine[25], 32767);
	EXPECT_EQ(sine[50], 0);
	// The negative peak is -32767, not -32768: the scale is the same on both sides of zero.
	EXPECT_EQ(sine[75], -32767);
	// Sample 125 is 100 + 25, the quarter of the second period, so the wave repeats without drift.
	EXPECT_EQ(sine[125], 32767);
	// one 1000 Hz cycle of 22 samples, then silence
	const std::vector<int16_t> &click = made[1];
	ASSERT_EQ(click.size(), 11025u);
	// Sample 5 is near the cycle's peak: the sine there is about 0.989, which at half amplitude
	// gives about 16209.
	EXPECT_EQ(click[5], int16_t(std::lround(0.5 * 32767 * std::sin(2 * M_PI * 1000 * 5 / 22050.0))));
	// A cycle lasts 22050 / 1000 = 22.05 samples, so 21 is the last index that still sounds.
	EXPECT_NE(click[21], 0);
	// Fatal inside the loop, so a click that runs on reports its first wrong sample and not
	// thousands.
	for (size_t n = 22; n < click.size(); n++) ASSERT_EQ(click[n], 0) << n;
	EXPECT_EQ(made[2], std::vector<int16_t>(22, 0)) << "0.001 s at 22050 Hz rounds to 22 samples";
	// a burst within its amplitude that dies away, the same each time it is made
	const std::vector<int16_t> &noise = made[3];
	ASSERT_EQ(noise.size(), 2205u);
	// Made a second time from the same recipe, so the noise must not depend on state left by an
	// earlier call.
	EXPECT_EQ(MakeSamples(sounds[3]), noise);
	double first = 0, last = 0;
	int loudest = 0;
	for (size_t n = 0; n < noise.size(); n++) {
		const int v = std::abs(int(noise[n]));
		loudest = std::max(loudest, v);
		// Both windows hold 220 samples, about a tenth of 2205, so their sums compare directly.
		if (n < 220) first += v;
		if (n >= 1985) last += v;
	}
	// Half of 32767 is 16383.5, so the limit leaves room for rounding up.
	EXPECT_LE(loudest, 16384);
	EXPECT_GT(loudest, 12000) << "near its amplitude at the start";
	// Written as a product so that a last tenth of pure silence needs no division by zero.
	EXPECT_GT(first, 50 * last) << "the first tenth much louder than the last";
	EXPECT_NE(noise[0], noise[1]);
}

TEST_F(SoundTool, RefusesBadListsWithTheirLine) {
	// The frequency limit is half the sample rate, so 11026 is just over it at 22050 Hz. The
	// repeated path stands on the same line as the first, which shows that entries need no line
	// break between them.
	const struct {
		const char *text;
		const char *message;
	} cases[] = {
		{"hum \"a.wav\" 22050 1", "line 1: unknown sound kind 'hum'"},
		{"noise \"a.wav\" 22050 1 2", "amplitude 2 is outside 0 to 1"},
		{"silence \"a.wav\" 22050 1\nsilence \"b.wav\" 48000 1",
			"line 2: sample rate 48000 is neither 22050 nor 44100"},
		{"silence \"a.wav\" 22050 0", "length in seconds 0 is outside 0.001 to 60"},
		{"silence \"a.wav\" 22050 61", "length in seconds 61 is outside"},
		{"sine \"a.wav\" 22050 1 11026 0.5", "frequency 11026 is outside 1 to 11025"},
		{"sine \"a.wav\" 22050 1 440 1.5", "amplitude 1.5 is outside 0 to 1"},
		{"click \"a.wav\" 22050 1 -0.5", "amplitude -0.5 is outside 0 to 1"},
		{"silence \"a.ogg\" 22050 1", "sound path 'a.ogg' does not end in .wav"},
		{"silence \"../a.wav\" 22050 1", "is not a relative path inside the game directory"},
		{"silence \"a.wav\" 22050 1 silence \"A.wav\" 22050 1", "sound path 'A.wav' is made twice"},
		{"sine \"a.wav\" 22050 1 440", "expected amplitude at the end of the text"},
	};
	for (const auto &c : cases) {
		ExpectRefused(
			[](const std::string &text, const char *name) { ParseSoundSource(text, name); },
			"list.sounds", c.text, c.message);
	}
}

TEST(SoundToolProgram, WritesTheListedSoundsOrNamesTheBadLine) {
	TempDir dir;
	// 0.1 s at 22050 Hz gives the 2205 samples expected below.
	dir.Write("ok.sounds", "click \"sound/x/click.wav\" 22050 0.1 1\n");
	ToolRun run = RunCommand(std::string(MKWAV) + " " + (dir / "ok.sounds") + " " + (dir / "game"));
	ASSERT_EQ(run.status, 0) << run.output;
	EXPECT_NE(run.output.find("mkwav: 1 sounds from"), std::string::npos) << run.output;
	rwav_t wav;
	EXPECT_EQ(Decode(TempDir::Read(dir / "game/sound/x/click.wav"), wav).size(), 2205u);

	dir.Write("bad.sounds", "\n\nsilence \"a.wav\" 11025 1\n");
	run = RunCommand(std::string(MKWAV) + " " + (dir / "bad.sounds") + " " + (dir / "game"));
	EXPECT_EQ(run.status, 1);
	EXPECT_NE(run.output.find("mkwav: file " + (dir / "bad.sounds") + ", line 3: sample rate 11025"),
		std::string::npos) << run.output;
}

}  // namespace
