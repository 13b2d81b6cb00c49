// The sound-file reader: RIFF WAVE files walked chunk by chunk, refused when
// a chunk does not fit the file, and Ogg Vorbis files preferred under the
// same name and held whole in memory.
#include <gtest/gtest.h>

#include "SoundFixture.h"
#include "sound/snd_wavefile.h"
#include "platform/formats/vorbis/OggCorpus.h"

namespace {

using namespace wavimage;
using sound_test::Bytes;

// Each test puts file images into the fixture's file services, opens them through kaWaveFile and
// reads the outcome from three places: the return value, the collected warnings and the count of
// files still open.
class WaveFile : public sound_test::SoundTest {};

// Negative values go through uint16_t and keep their two's complement bits: -200 is stored as
// 65336 (0xFF38). Each value takes two bytes, so four values make an 8-byte chunk.
std::vector<uint8_t> Data(std::initializer_list<int16_t> values) {
	std::vector<uint8_t> d;
	for (int16_t v : values) Put16(d, uint16_t(v));
	return d;
}

// A file of chunks in the order given.
std::vector<uint8_t> Chunks(const std::vector<std::pair<const char *, std::vector<uint8_t>>> &chunks) {
	std::vector<uint8_t> f = Riff();
	for (const auto &c : chunks) Chunk(f, c.first, c.second);
	// Comes last because the RIFF size depends on all the chunks appended before it.
	FixRiffSize(f);
	return f;
}

// Copies up to the first zero byte and leaves the terminator out, so "abc" gives three bytes, the
// odd length the padding case needs.
std::vector<uint8_t> Text(const char *text) {
	return std::vector<uint8_t>(text, text + strlen(text));
}

TEST_F(WaveFile, ReadsThePCMOfWellFormedFiles) {
	const std::vector<uint8_t> pcm = Data({100, -200, 300, -400});
	// The 4 is the size of one stereo frame: 2 channels of 2 bytes each.
	const std::vector<uint8_t> fmt = Fmt(1, 2, 22050, 4, 16);
	struct Case {
		const char *what;
		std::vector<uint8_t> file;
	};
	std::vector<uint8_t> fmt18 = Fmt(1, 2, 22050, 4, 16, {0, 0});
	// 16 bytes plus 24 makes 40. The filler is nonzero so that the cbSize check below can tell a
	// cleared field from one copied out of the file, which would read 0x0707.
	std::vector<uint8_t> fmt40 = Fmt(1, 2, 22050, 4, 16, std::vector<uint8_t>(24, 7));
	const Case cases[] = {
		{"plain", File(fmt, pcm)},
		{"LIST before fmt", Chunks({{"LIST", Text("INFOISFT")}, {"fmt ", fmt}, {"data", pcm}})},
		{"format of 18 bytes", Chunks({{"fmt ", fmt18}, {"data", pcm}})},
		{"format of 40 bytes", Chunks({{"fmt ", fmt40}, {"data", pcm}})},
		// the word inside another chunk's text is not the data chunk
		{"'data' inside a LIST", Chunks({{"fmt ", fmt}, {"LIST", Text("xxdata\x08\0\0\0zzzz")}, {"data", pcm}})},
		{"data before fmt", Chunks({{"data", pcm}, {"fmt ", fmt}})},
		{"odd chunk padded", Chunks({{"junk", Text("abc")}, {"fmt ", fmt}, {"data", pcm}})},
	};
	for (const Case &c : cases) {
		AddFile("sound/a.wav", c.file, 7);
		kaWaveFile wave;
		waveformatex_s format;
		ASSERT_EQ(wave.Open("sound/a.wav", &format), 0) << c.what;
		EXPECT_EQ(format.wFormatTag, 1) << c.what;
		EXPECT_EQ(format.nChannels, 2) << c.what;
		EXPECT_EQ(format.nSamplesPerSec, 22050u) << c.what;
		EXPECT_EQ(format.wBitsPerSample, 16) << c.what;
		EXPECT_EQ(format.cbSize, 0) << c.what;
		// Samples are counted across both channels: 8 bytes of 16-bit data are 4 samples, though
		// only 2 stereo frames.
		EXPECT_EQ(wave.GetNumSamples(), 4) << c.what;
		EXPECT_EQ(wave.GetNumBytes(), 8) << c.what;
		EXPECT_EQ(wave.Timestamp(), 7) << c.what;
		EXPECT_FALSE(wave.IsOgg());
		std::vector<uint8_t> read(8);
		int got = 0;
		EXPECT_EQ(wave.Read(read.data(), 8, &got), 8) << c.what;
		// Also shows that Read starts at the data chunk's contents wherever that chunk lies, even
		// when the format chunk follows it.
		EXPECT_EQ(read, pcm) << c.what;
		wave.Close();
		EXPECT_EQ(services.files.filesOpen, 0) << c.what;
	}
	EXPECT_TRUE(services.common.warnings.empty());
}

TEST_F(WaveFile, RefusesFilesWhoseChunksDoNotFitAndSaysWhy) {
	const std::vector<uint8_t> pcm = Data({1, 2, 3, 4});
	const std::vector<uint8_t> fmt = Fmt(1, 1, 22050, 2, 16);
	// the data chunk's size field (after the 12-byte header and the format chunk)
	auto withSize = [&](uint32_t size) {
		std::vector<uint8_t> f = File(fmt, pcm);
		// Offset 40 is the 12-byte header, the format chunk's 8 + 16 bytes and the 4-byte "data"
		// id.
		memcpy(&f[40], &size, 4);
		return f;
	};
	std::vector<uint8_t> lying = Chunks({{"fmt ", fmt}, {"LIST", Text("ab")}, {"data", pcm}});
	// The LIST chunk stands where the data chunk does in a plain file, so its size is at offset 40
	// too. Only the low byte changes, turning 2 into 200.
	lying[40] = 200;  // the LIST chunk's size
	// Cut to 40 bytes below, this file ends right after the "data" id, with no size field left to
	// read.
	const std::vector<uint8_t> whole = File(fmt, pcm);
	struct Case {
		const char *what;
		std::vector<uint8_t> file;
		const char *reason;  // the warning's reason, or null for a silent refusal
	};
	// The data really holds 8 bytes, so 9 is the smallest size that overruns. The two huge sizes
	// are negative as signed 32-bit numbers (0xFFFFFFFF is -1), so a signed comparison with the
	// file's length would let them through.
	const Case cases[] = {
		{"data past the end", withSize(9), "claims 9 bytes, past the end of the file"},
		{"data past 2^31", withSize(0x80000000u), "past the end of the file"},
		{"all bits set", withSize(0xFFFFFFFFu), "past the end of the file"},
		{"empty data", File(fmt, {}), "the data chunk is empty"},
		{"chunk lying about its size", lying, "chunk 'LIST' claims 200 bytes"},
		{"'data' only inside a LIST", Chunks({{"fmt ", fmt}, {"LIST", Text("data\x04\0\0\0abcd")}}), "no data chunk"},
		{"format of 14 bytes", Chunks({{"fmt ", std::vector<uint8_t>(fmt.begin(), fmt.begin() + 14)}, {"data", pcm}}),
			"fewer than 16"},
		{"no RIFF", Text("RIFX\0\0\0\0WAVEfmt "), "not a RIFF WAVE file"},
		{"header cut", std::vector<uint8_t>(whole.begin(), whole.begin() + 40), "cut off"},
		{"float samples", File(Fmt(3, 1, 22050, 4, 32), pcm), nullptr},
		{"empty file", {}, nullptr},
	};
	for (const Case &c : cases) {
		// Drops the previous case's warnings, so the count below belongs to this case alone.
		services.common.Clear();
		AddFile("sound/b.wav", c.file);
		kaWaveFile wave;
		EXPECT_EQ(wave.Open("sound/b.wav"), -1) << c.what;
		// No Close was called: a refused Open has to release the file itself.
		EXPECT_EQ(services.files.filesOpen, 0) << c.what;
		if (c.reason) {
			// Fatal on a mismatch, because the next checks index warnings[0].
			ASSERT_EQ(services.common.warnings.size(), 1u) << c.what;
			EXPECT_NE(services.common.warnings[0].find("sound/b.wav"), std::string::npos) << c.what;
			EXPECT_NE(services.common.warnings[0].find(c.reason), std::string::npos)
				<< c.what << ": " << services.common.warnings[0];
		} else {
			EXPECT_TRUE(services.common.warnings.empty()) << c.what;
		}
	}
	kaWaveFile missing;
	EXPECT_EQ(missing.Open("sound/none.wav"), -1);
	EXPECT_EQ(missing.GetNumSamples(), 0);
}

TEST_F(WaveFile, AnOggOfTheSameNameIsReadWholeIntoMemory) {
	const std::vector<uint8_t> &ogg = oggcorpus::Encode({2, 22050, 2, 0.25});
	ASSERT_FALSE(ogg.empty());
	// The WAV is mono with two samples, so the stereo format and the far larger sample count below
	// can only come from the Ogg file.
	AddFile("sound/c.wav", File(Fmt(1, 1, 22050, 2, 16), Data({5, 6})));
	AddFile("sound/c.ogg", ogg, 9);
	kaWaveFile wave;
	waveformatex_s format;
	ASSERT_EQ(wave.Open("sound/c.wav", &format), 0);
	EXPECT_TRUE(wave.IsOgg());
	EXPECT_STREQ(wave.GetName(), "sound/c.ogg");
	EXPECT_EQ(services.files.filesOpen, 0);  // nothing stays open
	EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_TAG_OGG);
	EXPECT_EQ(format.nChannels, 2);
	EXPECT_EQ(format.nSamplesPerSec, 22050u);
	EXPECT_EQ(format.wBitsPerSample, 16);
	EXPECT_EQ(format.nAvgBytesPerSec, 0u);
	// Bytes are those of the compressed file, while the sample count is that of the decoded audio.
	EXPECT_EQ(wave.GetNumBytes(), int(ogg.size()));
	// A quarter second at 22050 Hz in two channels is 11025 samples; the tolerance allows 64 per
	// channel.
	EXPECT_NEAR(wave.GetNumSamples(), 2 * 22050 / 4, 2 * 64);
	EXPECT_EQ(wave.Timestamp(), 9);

	// the memory copy is read to its end, then nothing more
	std::vector<uint8_t> all(ogg.size() + 100);
	// Asks for 100 bytes more than the file has, so Read must stop at the end and return the
	// shorter count.
	EXPECT_EQ(wave.Read(all.data(), int(all.size())), int(ogg.size()));
	EXPECT_TRUE(std::equal(ogg.begin(), ogg.end(), all.begin()));
	EXPECT_EQ(wave.Read(all.data(), 10), 0);
	EXPECT_EQ(wave.ResetFile(), 0);
	EXPECT_EQ(wave.Read(all.data(), 4), 4);
	// "OggS" opens every Ogg page, so finding it again proves that ResetFile went back to the
	// first byte.
	EXPECT_EQ(memcmp(all.data(), "OggS", 4), 0);

	// a stream without audio opens, with a warning, as an empty sample
	const std::vector<uint8_t> &silent = oggcorpus::Encode({1, 22050, 2, 0.0});
	ASSERT_FALSE(silent.empty());
	AddFile("sound/e.ogg", silent);
	kaWaveFile empty;
	EXPECT_EQ(empty.Open("sound/e.ogg"), 0);
	EXPECT_EQ(empty.GetNumSamples(), 0);
	EXPECT_EQ(Warned("Couldn't get sound length of 'sound/e.ogg' with audio_transfer"), 1);

	// a file that is no Ogg under that name
	AddFile("sound/d.ogg", Text("not a vorbis stream"));
	kaWaveFile broken;
	// Only the .ogg exists, yet the .wav name is opened: the warning below must name the file
	// actually tried.
	EXPECT_EQ(broken.Open("sound/d.wav"), -1);
	EXPECT_EQ(Warned("Opening OGG file 'sound/d.ogg' with audio_transfer failed"), 1);
	// All three readers are still in scope and none was closed, so neither the successful opens
	// nor the failed one may hold a file.
	EXPECT_EQ(services.files.filesOpen, 0);
}

}  // namespace
