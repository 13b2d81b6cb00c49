// A sound world in save games and demos: what a save holds, a load that goes
// on where the save was, refused records, and a demo replayed into a fresh
// world.
#include <gtest/gtest.h>

#include <encodings/crc32.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "framework/files/DemoFile.h"
#include "kalib/Lib.h"
#include "kalib/services/File.h"
#include "support/Caught.h"

namespace {

using sound_test::Dc;

// A demo in memory: what is written can be read back from the start.
class MemoryDemo : public kaDemoFile {
public:
	int Write(const void *buffer, int len) override {
		bytes.append(static_cast<const char *>(buffer), size_t(len));
		return len;
	}
	int Read(void *buffer, int len) override {
		const int n = std::min(len, int(bytes.size() - at));
		memcpy(buffer, bytes.data() + at, size_t(n));
		at += size_t(n);
		return n;
	}
	std::string bytes;
	size_t at = 0;
};

// A session that says which save-game version it reads.
class VersionSession : public sound_test::CountingSession {
public:
	int GetSaveGameVersion() const override { return version; }
	int version = SAVEGAME_VERSION;
};

class SaveGame : public sound_test::WorldTest {
protected:
	void SetUp() override {
		WorldTest::SetUp();
		std::vector<int16_t> ramp(44100);
		for (size_t i = 0; i < ramp.size(); i++) ramp[i] = int16_t(int(i % 20000) - 10000);
		Wav("sound/ramp.wav", ramp);
		Wav("sound/beep.wav", sound_test::Sine(8000, 1, 50));
		Shaders(
			"sound loop { minDistance 1 maxDistance 40 looping \"sound/ramp.wav\" }\n"
			"sound beep { minDistance 1 maxDistance 40 \"sound/beep.wav\" }\n");
		soundSystemLocal.soundTime = 0;
	}
	// A save of the world into memory, and a file to read it from.
	std::string Save(kaSoundWorldLocal &w) {
		kaFile_Memory file("save");
		w.WriteToSaveGame(&file);
		return std::string(file.GetDataPtr(), size_t(file.Length()));
	}
	void Load(kaSoundWorldLocal &w, const std::string &bytes) {
		kaFile_Memory file("save", bytes.data(), int(bytes.size()));
		w.ReadFromSaveGame(&file);
	}
	std::unique_ptr<kaSoundWorldLocal> FreshWorld() {
		return std::unique_ptr<kaSoundWorldLocal>(static_cast<kaSoundWorldLocal *>(soundSystemLocal.AllocSoundWorld(&row)));
	}
	static int IntAt(const std::string &bytes, size_t at) {
		int v;
		memcpy(&v, bytes.data() + at, 4);
		return v;
	}
	static void SetIntAt(std::string &bytes, size_t at, int v) { memcpy(&bytes[at], &v, 4); }
	// 60 bytes of listener and clocks, the saved time, the count
	static const size_t COUNT_AT = 64, FIRST_SLOT_AT = 68;
};

TEST_F(SaveGame, ALoadGoesOnWhereTheSaveWas) {
	kaSoundEmitterLocal *a = NewEmitter(kaVec3(60, 20, 0));
	kaSoundEmitterLocal *b = NewEmitter(kaVec3(40, -30, 0));
	kaSoundEmitterLocal *c = NewEmitter(kaVec3(70, 0, 0));
	Listen(kaVec3(50, 0, 0));
	a->StartSound(Shader("loop"), 1);
	b->StartSound(Shader("beep"), 2);
	c->StartSound(Shader("loop"), 1);
	c->Free(false);  // freed but still sounding: not saved
	MixS16(735);
	soundSystemLocal.soundTime = 10 * 44100;  // ten seconds into the loop
	a->FadeSound(0, -20, 2);
	MixS16(735);
	world->SetSlowmoSpeed(0.5f);
	world->SetEnviroSuit(true);
	const std::string bytes = Save(*world);
	EXPECT_EQ(IntAt(bytes, COUNT_AT), 4) << "slot 0 and three emitters";
	EXPECT_EQ(IntAt(bytes, FIRST_SLOT_AT), 1);
	EXPECT_EQ(IntAt(bytes, bytes.size() - 6 - 4), -1) << "the freed emitter's slot, last before the trailer";
	// what the world goes on to mix from here, without the helmet and the
	// freed emitter's loop
	world->SetEnviroSuit(false);
	c->StopSound(0);
	const std::vector<int16_t> expected = MixS16(735);

	// a load at another time resumes 10 s into the loop once unpaused
	world.reset();
	world = FreshWorld();
	soundSystemLocal.SetPlayingSoundWorld(world.get());
	soundSystemLocal.soundTime = 3 * 44100;
	Load(*world, bytes);
	EXPECT_TRUE(world->IsPaused());
	ASSERT_EQ(world->emitters.Num(), 4);
	kaSoundEmitterLocal *a2 = world->emitters[1], *b2 = world->emitters[1 + 1];
	EXPECT_EQ(a2->channels[0].soundShader, Shader("loop"));
	EXPECT_NE(a2->channels[0].decoder, nullptr);
	EXPECT_EQ(b2->channels[0].soundShader, Shader("beep"));
	EXPECT_FALSE(world->emitters[3]->channels[0].triggerState) << "the freed emitter's slot stays empty";
	EXPECT_EQ(world->slowmoSpeed, 0.5f);
	EXPECT_TRUE(world->enviroSuitActive);
	EXPECT_EQ(b2->channels[0].channelFade.fadeStartTime, 0) << "a channel that never faded keeps no fade";

	world->UnPause();
	world->SetEnviroSuit(false);
	const int fadeLeft = a2->channels[0].channelFade.fadeEndTime - Now();
	EXPECT_EQ(fadeLeft, 2 * 44100 - 735) << "the fade keeps its remaining length";
	Listen(kaVec3(50, 0, 0));
	EXPECT_EQ(Now() - a2->channels[0].triggerTime, 10 * 44100 + 735);
	EXPECT_EQ(MixS16(735), expected);

	// time spent paused after the load moves the channels on with it
	Load(*world, bytes);
	soundSystemLocal.soundTime = 5 * 44100;
	world->UnPause();
	EXPECT_EQ(Now() - world->emitters[1]->channels[0].triggerTime, 10 * 44100 + 735);
}

TEST_F(SaveGame, OlderSavesLeaveSlowMotionAndTheSuitOff) {
	world->SetSlowmo(true);
	world->SetSlowmoSpeed(0.25f);
	world->SetEnviroSuit(true);
	const std::string bytes = Save(*world);
	VersionSession old;
	old.version = 16;
	kaSession *saved = session;
	session = &old;
	auto w = FreshWorld();
	Load(*w, bytes);
	session = saved;
	EXPECT_FALSE(w->slowmoActive);
	EXPECT_EQ(w->slowmoSpeed, 0.0f);
	EXPECT_FALSE(w->enviroSuitActive);
}

TEST_F(SaveGame, BadRecordsAreRefused) {
	kaSoundEmitterLocal *a = NewEmitter(kaVec3(60, 20, 0));
	Listen(kaVec3(50, 0, 0));
	a->StartSound(Shader("loop"), 1);
	const std::string good = Save(*world);
	const size_t name = good.find("loop");
	ASSERT_NE(name, std::string::npos);
	struct Case {
		size_t at;
		int value;
		std::string error;  // the fixed text, or "" where only the cause is fixed
	} cases[] = {
		{FIRST_SLOT_AT, 2, "kaSoundWorldLocal::ReadFromSaveGame: index mismatch"},
		{name - 8, 8, "kaSoundWorldLocal::ReadFromSaveGame: channel > SOUND_MAX_CHANNELS"},
		{COUNT_AT, 0, ""},
		{COUNT_AT, 1 << 30, ""},
	};
	for (const Case &c : cases) {
		std::string bad = good;
		SetIntAt(bad, c.at, c.value);
		auto w = FreshWorld();
		const tavro_test::caught_t caught = tavro_test::Caught([&] { Load(*w, bad); });
		EXPECT_EQ(caught, tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT)) << c.at;
		if (!c.error.empty()) {
			EXPECT_EQ(caught.text, c.error);
		}
	}
	// a save cut short reads what it has and fails nothing
	auto w = FreshWorld();
	Load(*w, good.substr(0, good.size() / 2));
	EXPECT_EQ(w->emitters.Num(), 2);
}

TEST_F(SaveGame, DamagedValuesAreRefused) {
	kaSoundEmitterLocal *a = NewEmitter(kaVec3(60, 20, 0));
	Listen(kaVec3(50, 0, 0));
	a->StartSound(Shader("loop"), 1);
	MixS16(735);
	const std::string good = Save(*world);
	const size_t name = good.find("loop");
	ASSERT_NE(name, std::string::npos);
	const int channel = IntAt(good, name - 8);
	const int savedTime = IntAt(good, COUNT_AT - 4);
	// the emitter's record after its index: origin, listener, parameters
	// (volume at 8), amplitude, amplitude time, then channels of 100 bytes
	// (start time at 4, speaker volumes at 60, fade times at 84), then
	// distance and a flag before the area
	const size_t origin = FIRST_SLOT_AT + 4, volume = origin + 16 + 8, chan = origin + 48 + size_t(channel) * 100;
	const size_t area = origin + 48 + 800 + 5;
	const float nan = std::nanf(""), inf = HUGE_VALF;
	struct Case {
		size_t at;
		int i;
		float f;
		bool isFloat;
	} cases[] = {
		{origin, 0, nan, true},
		{volume, 0, 1000, true},
		{chan + 60, 0, inf, true},
		{area, 3, 0, false},  // the row has three areas
		{area, -2, 0, false},
		{chan + 4, savedTime + (1 << 30) + 1, 0, false},
		{chan + 4, INT32_MIN, 0, false},
		// a fade that ends before it starts
		{chan + 84, savedTime - 10, 0, false},
	};
	for (const Case &c : cases) {
		std::string bad = good;
		if (c.isFloat) {
			memcpy(&bad[c.at], &c.f, 4);
		} else {
			SetIntAt(bad, c.at, c.i);
		}
		if (c.at == chan + 84) {
			SetIntAt(bad, chan + 80, savedTime);
		}
		auto w = FreshWorld();
		EXPECT_EQ(tavro_test::Caught([&] { Load(*w, bad); }), tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT)) << c.at;
	}

	// the channel listed twice
	const size_t listing = name - 8, end = good.size() - 6 - 4;
	std::string twice = good;
	twice.insert(end, good.substr(listing, end - listing));
	auto w = FreshWorld();
	EXPECT_EQ(tavro_test::Caught([&] { Load(*w, twice); }), tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT));

	// a count of many emitters in a file that holds none makes none
	std::string bare = good.substr(0, FIRST_SLOT_AT);
	SetIntAt(bare, COUNT_AT, SOUND_MAX_EMITTERS);
	w = FreshWorld();
	Load(*w, bare);
	EXPECT_EQ(w->emitters.Num(), 1);

	// the good save still loads into a world after the refusals
	w = FreshWorld();
	Load(*w, good);
	EXPECT_EQ(w->emitters[1]->channels[channel].soundShader, Shader("loop"));
}

class Demo : public SaveGame {
protected:
	// A recording of a scene: the demo's records with a block marker after
	// each mixed block, and the 16-bit output's checksum.
	uint32_t Record(MemoryDemo &demo) {
		Listen(kaVec3(50, 0, 0));
		world->StartWritingDemo(&demo);
		uint32_t crc = 0;
		for (int block = 0; block < 40; block++) {
			if (block == 2) NewEmitter(kaVec3(60, 20, 0))->StartSound(Shader("loop"), 1);
			if (block == 5) NewEmitter(kaVec3(20, -10, 0))->StartSound(Shader("beep"), 3, 0.5f);
			if (block == 8) world->PlayShaderDirectly("beep", 2);
			if (block == 12) world->emitters[1]->FadeSound(0, -12, 0.2f);
			if (block == 15) world->emitters[2]->Free(true);
			if (block == 16) NewEmitter(kaVec3(80, 30, 0))->StartSound(Shader("beep"), 1);
			if (block == 20) {
				soundShaderParms_t louder = {};
				louder.volume = 3;
				world->emitters[1]->ModifySound(0, &louder);
			}
			if (block == 25) world->emitters[1]->StopSound(0);
			world->PlaceListener(kaVec3(50 + float(block), 0, 0), mat3_identity, 7, block * 16, "");
			demo.WriteInt(BLOCK_MARK);
			const std::vector<int16_t> out = MixS16(735);
			crc = encoding_crc32(crc, out.data(), uint32_t(out.size() * 2));
		}
		world->StopWritingDemo();
		return crc;
	}
	// The demo replayed into a world: records applied, a block mixed at each mark.
	uint32_t Replay(kaSoundWorldLocal &w, MemoryDemo &demo) {
		uint32_t crc = 0;
		int tag = 0;
		while (demo.ReadInt(tag) == 4) {
			if (tag == BLOCK_MARK) {
				const std::vector<int16_t> out = MixS16(735);
				crc = encoding_crc32(crc, out.data(), uint32_t(out.size() * 2));
			} else {
				EXPECT_EQ(tag, SOUND_DEMO_TAG);
				w.ProcessDemoCommand(&demo);
			}
		}
		return crc;
	}
	static const int BLOCK_MARK = 99;
};

TEST_F(Demo, AReplayAllocatesAndSoundsAsTheRecording) {
	MemoryDemo demo;
	const uint32_t recorded = Record(demo);
	std::vector<int> order;
	for (int i = 1; i < world->emitters.Num(); i++) order.push_back(world->emitters[i]->removeStatus);

	world.reset();
	world = FreshWorld();
	soundSystemLocal.SetPlayingSoundWorld(world.get());
	soundSystemLocal.soundTime = 0;
	EXPECT_EQ(Replay(*world, demo), recorded);
	std::vector<int> replayed;
	for (int i = 1; i < world->emitters.Num(); i++) replayed.push_back(world->emitters[i]->removeStatus);
	EXPECT_EQ(replayed, order) << "the same slots, in the same states";
}

TEST_F(Demo, BadEmitterNumbersAreRefused) {
	struct Case {
		std::vector<int> record;
		errorCause_t cause;  // the record's own number, or the one the world's look-up refuses
		std::string error;
	} cases[] = {
		{{2, 0}, CAUSE_BAD_FORMAT, "kaSoundWorldLocal::ProcessDemoCommand: bad emitter number"},
		{{2, 5}, CAUSE_BAD_FORMAT, "kaSoundWorldLocal::ProcessDemoCommand: bad emitter number"},
		{{7, -3, 0}, CAUSE_OUT_OF_RANGE, "kaSoundWorldLocal::EmitterForIndex: -3 < 0"},
		{{7, 9, 0}, CAUSE_OUT_OF_RANGE, "kaSoundWorldLocal::EmitterForIndex: 9 > 1"},
	};
	for (const Case &c : cases) {
		MemoryDemo demo;
		for (int v : c.record) demo.kaFile::WriteInt(v);
		auto w = FreshWorld();
		const tavro_test::caught_t caught = tavro_test::Caught([&] { w->ProcessDemoCommand(&demo); });
		EXPECT_EQ(caught, tavro_test::Failure(ERR_DROP, c.cause)) << c.error;
		EXPECT_EQ(caught.text, c.error);
	}
	// an allocation for the next slot appends one; unknown codes are skipped
	MemoryDemo demo;
	for (int v : {2, 1, 42, 7, 0, 1}) demo.kaFile::WriteInt(v);
	auto w = FreshWorld();
	w->ProcessDemoCommand(&demo);
	EXPECT_EQ(w->emitters.Num(), 2);
	EXPECT_EQ(w->emitters[1]->removeStatus, 0);
	w->ProcessDemoCommand(&demo);
	w->ProcessDemoCommand(nullptr);
	EXPECT_EQ(w->emitters.Num(), 2);
}

}  // namespace
