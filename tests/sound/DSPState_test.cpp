// The mixer's section of a host save state: a world saved and restored goes
// on exactly as the uninterrupted one, and a section with a wrong length or
// value is refused whole, leaving the world as it was.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "kalib/services/File.h"
#include "sound/snd_decoder.h"
#include "platform/formats/vorbis/OggCorpus.h"

namespace {

// The section's fixed head: version, seed, the reverb's size and image, the
// enviro suit's size and image; the emitter count follows.
const size_t REVERB_AT = 12;
const size_t SUIT_AT = REVERB_AT + sizeof(kaSoundReverb) + 4;
const size_t COUNT_AT = SUIT_AT + sizeof(kaEnviroSuitFX);
const size_t FIRST_RECORD_AT = COUNT_AT + 4;
// a channel without history: four scalars, the flag, the stream length
const size_t PLAIN_CHANNEL = 24;

class DSPState : public sound_test::WorldTest {
protected:
	void SetUp() override {
		WorldTest::SetUp();
		std::vector<int16_t> tone = sound_test::Sine(44100, 1, 97, 9000);
		for (size_t i = 0; i < tone.size(); i += 3000) tone[i] = 20000;  // clicks, so that the reverb rings
		Wav("sound/tone.wav", tone);
		AddFile("sound/voice.ogg", oggcorpus::Encode({1, 22050, 4, 3.0}));
		Shaders(
			"sound tone { minDistance 1 maxDistance 60 looping \"sound/tone.wav\" }\n"
			"sound voice { minDistance 1 maxDistance 60 looping \"sound/voice.ogg\" }\n");
		services.files.AddFile("efxs/room.efx", "Version 1\nreverb \"default\" { }\n", 1);
		soundSystemLocal.EndLevelLoad("maps/room.map");
		ASSERT_TRUE(soundSystemLocal.efxLoaded);
		soundSystemLocal.soundTime = 0;
		cvarSystem->SetCVarBool("s_HRTF", true);
	}
	void TearDown() override {
		cvarSystem->SetCVarBool("s_HRTF", false);
		WorldTest::TearDown();
	}
	void NewWorld() {
		world.reset(static_cast<kaSoundWorldLocal *>(soundSystemLocal.AllocSoundWorld(&row)));
		soundSystemLocal.SetPlayingSoundWorld(world.get());
	}

	// A scene with every memory in use: a sound heard through its
	// direction's filters, one round a corner (occlusion), the reverb's
	// send darkened with distance, the helmet's delays.
	void Scene(bool withOgg) {
		Listen(kaVec3(50, 0, 0));
		NewEmitter(kaVec3(50, -120, 0))->StartSound(Shader("tone"), 1);
		NewEmitter(kaVec3(150, 200, 0))->StartSound(Shader("tone"), 1);
		if (withOgg) NewEmitter(kaVec3(60, 100, 0))->StartSound(Shader("voice"), 1);
		world->SetEnviroSuit(true);
	}
	std::string SaveGame() {
		kaFile_Memory file("save");
		world->WriteToSaveGame(&file);
		return std::string(file.GetDataPtr(), size_t(file.Length()));
	}
	std::string Section() {
		kaFile_Memory file("dsp");
		world->WriteDSPState(&file);
		return std::string(file.GetDataPtr(), size_t(file.Length()));
	}
	void Restore(const std::string &save, const std::string &dsp) {
		kaFile_Memory saveFile("save", save.data(), int(save.size()));
		world->ReadFromSaveGame(&saveFile);
		world->UnPause();
		Listen(kaVec3(50, 0, 0));
		Read(dsp);
	}
	void Read(const std::string &dsp) {
		kaFile_Memory file("dsp", dsp.data(), int(dsp.size()));
		world->ReadDSPState(&file);
	}
	// Blocks of the 16-bit or the float mix; the first sound stops halfway,
	// so that the reverb's and the helmet's tails are heard alone.
	std::vector<float> Run(bool s16, int blocks, bool stop = true) {
		std::vector<float> all;
		for (int b = 0; b < blocks; b++) {
			if (stop && b == blocks / 2) world->emitters[1]->StopSound(0);
			if (s16) {
				for (int16_t v : MixS16(735)) all.push_back(v);
			} else {
				for (float v : MixFloat(735)) all.push_back(v);
			}
		}
		return all;
	}
	// A copy of a section with an int replaced.
	static std::string With(std::string bytes, size_t at, int value) {
		memcpy(&bytes[at], &value, 4);
		return bytes;
	}
	// The world's memories, to show a refused section changed none of them.
	std::string Memories() {
		std::string m(reinterpret_cast<const char *>(&world->reverb), sizeof(kaSoundReverb));
		m.append(reinterpret_cast<const char *>(&world->enviroSuitFX), sizeof(kaEnviroSuitFX));
		m.append(reinterpret_cast<const char *>(&world->randomSeed), 4);
		for (int i = 1; i < world->emitters.Num(); i++) {
			const kaSoundChannel &c = world->emitters[i]->channels[0];
			m.append(reinterpret_cast<const char *>(&c.occlusionLowpassF), 4);
			m.append(reinterpret_cast<const char *>(&c.sendLowpassQ), 4);
			m.append(reinterpret_cast<const char *>(&c.hrtfHistoryValid), 4);
			m.append(reinterpret_cast<const char *>(c.hrtfHistoryQ), sizeof(c.hrtfHistoryQ));
			m.append(c.pendingStreamState ? "pending" : "none");
		}
		return m;
	}
};

TEST_F(DSPState, ARestoredWorldGoesOnAsTheUninterruptedOne) {
	for (bool s16 : {true, false}) {
		SCOPED_TRACE(s16 ? "16-bit" : "float");
		NewWorld();
		soundSystemLocal.soundTime = 0;
		Scene(false);
		Run(s16, 30, false);  // past the reverb's glide, every memory filled
		const kaSoundChannel &heard = world->emitters[1]->channels[0];
		ASSERT_TRUE(heard.hrtfHistoryValid);
		ASSERT_NE(heard.sendLowpassF + float(heard.sendLowpassQ), 0.0f);
		const kaSoundChannel &cornered = world->emitters[2]->channels[0];
		ASSERT_NE(cornered.occlusionLowpassF + float(cornered.occlusionLowpassQ), 0.0f);
		const int at = Now();
		const std::string save = SaveGame(), dsp = Section();
		const std::vector<float> uninterrupted = Run(s16, 20);

		soundSystemLocal.soundTime = at;
		Restore(save, dsp);
		EXPECT_TRUE(services.common.warnings.empty());
		EXPECT_EQ(Run(s16, 20), uninterrupted);

		// without the section the restored world is heard otherwise
		soundSystemLocal.soundTime = at;
		kaFile_Memory saveFile("save", save.data(), int(save.size()));
		world->ReadFromSaveGame(&saveFile);
		world->UnPause();
		Listen(kaVec3(50, 0, 0));
		EXPECT_NE(Run(s16, 20), uninterrupted);
	}
}

TEST_F(DSPState, ACompressedStreamGoesOnFromItsResampler) {
	Scene(true);
	Run(false, 10, false);
	const int at = Now();
	const std::string save = SaveGame(), dsp = Section();
	const std::vector<float> uninterrupted = Run(false, 6);
	soundSystemLocal.soundTime = at;
	Restore(save, dsp);
	EXPECT_NE(world->emitters[3]->channels[0].pendingStreamState, nullptr) << "handed over by the next gather";
	const std::vector<float> restored = Run(false, 6);
	EXPECT_EQ(world->emitters[3]->channels[0].pendingStreamState, nullptr);
	double worst = 0;
	for (size_t i = 0; i < restored.size(); i++) worst = std::max(worst, double(std::fabs(restored[i] - uninterrupted[i])));
	EXPECT_LT(worst, 2.0 / 32768) << "the decoder seeks back into the stream; its resampler goes on";
}

TEST_F(DSPState, TheSectionHoldsEverySlotAndOnlyPlayingChannelsState) {
	NewEmitter();
	NewEmitter();
	const std::string quiet = Section();
	EXPECT_EQ(quiet.size(), FIRST_RECORD_AT + 3 * (4 + 8 * PLAIN_CHANNEL)) << "slot 0 and two emitters, nothing playing";
	int v;
	memcpy(&v, quiet.data() + COUNT_AT, 4);
	EXPECT_EQ(v, 3);

	// a record for a slot the world no longer has is read and left
	NewWorld();
	NewEmitter();
	kaFile_Memory file("dsp", quiet.data(), int(quiet.size()));
	world->ReadDSPState(&file);
	EXPECT_TRUE(services.common.warnings.empty());
	EXPECT_EQ(file.Tell(), file.Length());
}

TEST_F(DSPState, AWrongSectionIsRefusedWhole) {
	Scene(false);
	Run(true, 4, false);
	const std::string good = Section();
	const size_t channel0 = FIRST_RECORD_AT + 4 + 8 * PLAIN_CHANNEL + 4;  // slot 1, channel 0
	ASSERT_TRUE(world->emitters[1]->channels[0].hrtfHistoryValid);
	const size_t stream0 = channel0 + 20 + SOUND_HRTF_HISTORY * 6;
	struct Case {
		const char *what;
		std::string bytes;
	} cases[] = {
		{"another version", With(good, 0, 4)},
		{"the reverb's size", With(good, 8, int(sizeof(kaSoundReverb)) - 4)},
		{"the enviro suit's size", With(good, SUIT_AT - 4, 7)},
		{"a reverb flag", With(good, REVERB_AT + offsetof(kaSoundReverb, settled), 0x0202)},
		{"the echo's length", With(good, REVERB_AT + offsetof(kaSoundReverb, echoLength), 40000)},
		{"a line's table length", With(good, REVERB_AT + offsetof(kaSoundReverb, lens), 9000)},
		{"a line's read delay", With(good, REVERB_AT + offsetof(kaSoundReverb, lineLength), -1)},
		{"the pre-delay", With(good, REVERB_AT + offsetof(kaSoundReverb, lateDelay), 20000)},
		{"a reverb memory", With(good, REVERB_AT + offsetof(kaSoundReverb, linesF) + 64, 0x7fc00000)},
		{"a suit delay", With(good, SUIT_AT + offsetof(kaEnviroSuitFX, delayLength), 4096)},
		{"a suit memory", With(good, SUIT_AT + offsetof(kaEnviroSuitFX, delayI) + 8, INT32_MIN)},
		{"the emitter count", With(good, COUNT_AT, 1 << 30)},
		{"a negative emitter count", With(good, COUNT_AT, -1)},
		{"a history flag", With(good, channel0 + 16, 2)},
		{"a filter state", With(good, channel0, 0x7f800000)},
		{"a stream length", With(good, stream0, -5)},
		{"a stream state beyond the limit", With(good, stream0, 0x100000)},
		{"a section cut short", good.substr(0, good.size() - 3)},
		{"a section cut in the reverb", good.substr(0, REVERB_AT + 1000)},
		{"a section with more", good + "x"},
	};
	for (const Case &c : cases) {
		const std::string before = Memories();
		services.common.Clear();
		Read(c.bytes);
		EXPECT_EQ(services.common.warnings.size(), 1u) << c.what;
		EXPECT_EQ(Memories(), before) << c.what;
	}
	// the good one is taken
	world->randomSeed = 1;
	services.common.Clear();
	Read(good);
	EXPECT_TRUE(services.common.warnings.empty());
	EXPECT_NE(world->randomSeed, 1);
}

TEST_F(DSPState, AStreamStateOfTheLargestLengthIsTaken) {
	cvarSystem->SetCVarBool("s_HRTF", false);
	Listen(kaVec3(50, 0, 0));
	NewEmitter(kaVec3(50, -120, 0))->StartSound(Shader("tone"), 1);
	MixS16(16);
	const std::string section = Section();
	// slot 1, channel 0: a 16-bit decoder's state of 4 bytes, made the longest
	const size_t stream0 = FIRST_RECORD_AT + 4 + 8 * PLAIN_CHANNEL + 4 + 20;
	int length;
	memcpy(&length, section.data() + stream0, 4);
	ASSERT_EQ(length, 4);
	const std::string big = With(section.substr(0, stream0 + 4), stream0, 0xFFFFF) + std::string(0xFFFFF, 's') +
		section.substr(stream0 + 8);
	Read(big);
	EXPECT_TRUE(services.common.warnings.empty());
	const kaSoundChannel &chan = world->emitters[1]->channels[0];
	EXPECT_EQ(chan.pendingStreamStateSize, 0xFFFFF);
	// the next gather hands it to the decoder, which finds no state of its own in it
	MixS16(16);
	EXPECT_EQ(chan.pendingStreamState, nullptr);
}

}  // namespace
