// Emitters and their channels: the choice of sample and channel and the
// starts refused, changes, stops and fades, freeing and completion, what a
// channel gathers (lead-in, loop, silence), slow motion, the demo records
// and the permuted lists.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "WorldFixture.h"
#include "framework/files/DemoFile.h"
#include "sound/snd_decoder.h"

namespace {

using sound_test::Dc;

class Emitter : public sound_test::WorldTest {
protected:
	void SetUp() override {
		WorldTest::SetUp();
		Wav("sound/a.wav", Dc(1000, 100));
		Wav("sound/b.wav", Dc(441, 200));
		Wav("sound/st.wav", Dc(2000, 300), 2);
		Wav("sound/empty.wav", {});
		Shaders(
			"sound one { minDistance 1 maxDistance 20 \"sound/a.wav\" }\n"
			"sound two { \"sound/a.wav\" \"sound/b.wav\" }\n"
			"sound once { playonce \"sound/a.wav\" }\n"
			"sound nodups { no_dups \"sound/a.wav\" \"sound/b.wav\" }\n"
			"sound loop { looping leadin \"sound/a.wav\" \"sound/b.wav\" }\n"
			"sound stereo { \"sound/st.wav\" }\n"
			"sound none { description \"no files\" }\n"
			"sound emptyloop { looping \"sound/empty.wav\" }\n");
		emitter = NewEmitter();
	}
	int Playing() const {
		int n = 0;
		for (const kaSoundChannel &c : emitter->channels) n += c.triggerState;
		return n;
	}
	const kaSoundChannel &Channel(int i) const { return emitter->channels[i]; }
	std::vector<float> Gather(const kaSoundChannel &chan, int offset, int count) {
		std::vector<float> v(size_t(count), -1.0f);
		chan.GatherChannelSamples(offset, count, v.data());
		return v;
	}

	kaSoundEmitterLocal *emitter = nullptr;
};

TEST_F(Emitter, StartsOnTheFirstFreeChannelAndAnswersTheLength) {
	EXPECT_EQ(emitter->StartSound(Shader("one"), 1), int((1000.0 / 44100) * 1000));
	EXPECT_TRUE(emitter->CurrentlyPlaying());
	EXPECT_EQ(emitter->StartSound(Shader("stereo"), 2), int((1000.0 / 44100) * 1000));  // frames, not values
	const kaSoundChannel &chan = Channel(0);
	EXPECT_EQ(chan.triggerChannel, 1);
	EXPECT_EQ(chan.triggerTime, Now());
	EXPECT_NE(chan.decoder, nullptr);
	EXPECT_EQ(chan.parms.minDistance, 1.0f);
	EXPECT_EQ(chan.parms.maxDistance, 20.0f);

	// nine ids, eight channels: the ninth is refused, nothing is stolen
	services.common.Clear();
	cvarSystem->SetCVarBool("s_showStartSound", true);
	for (int id = 3; id <= 9; id++) soundSystemLocal.soundTime++, emitter->StartSound(Shader("two"), id);
	EXPECT_EQ(Playing(), 8);
	services.common.Clear();
	EXPECT_EQ(emitter->StartSound(Shader("one"), 10), 0);
	EXPECT_EQ(Printed(), "StartSound 0ms (1,10,one) = no channels available\n");
	cvarSystem->SetCVarBool("s_showStartSound", false);

	EXPECT_EQ(emitter->StartSound(nullptr, 1), 0);
	emitter->StopSound(0);
	EXPECT_EQ(emitter->StartSound(Shader("none"), 1), 0) << "a shader without samples";
	EXPECT_EQ(Playing(), 0);
}

TEST_F(Emitter, ParametersMergeTheEmittersOverTheShadersAndFlagsOfAll) {
	soundShaderParms_t parms = {};
	parms.maxDistance = 5;
	parms.volume = -6;
	parms.shaderFlags = SSF_OMNIDIRECTIONAL;
	emitter->UpdateEmitter(kaVec3(10, 20, 30), 4, &parms);
	emitter->StartSound(Shader("one"), 1, 0, SSF_GLOBAL);
	const soundShaderParms_t &p = Channel(0).parms;
	EXPECT_EQ(p.minDistance, 1.0f);
	EXPECT_EQ(p.maxDistance, 5.0f);
	EXPECT_EQ(p.volume, -6.0f);
	EXPECT_EQ(p.shaderFlags, SSF_OMNIDIRECTIONAL | SSF_GLOBAL);

	// a change reaches the playing channels of the id; the zeros keep theirs
	soundShaderParms_t change = {};
	change.minDistance = 3;
	change.shaderFlags = SSF_UNCLAMPED;
	emitter->ModifySound(2, &change);
	EXPECT_EQ(Channel(0).parms.minDistance, 1.0f);
	emitter->ModifySound(0, &change);
	EXPECT_EQ(Channel(0).parms.minDistance, 3.0f);
	EXPECT_EQ(Channel(0).parms.maxDistance, 5.0f);
	EXPECT_EQ(Channel(0).parms.shaderFlags, SSF_OMNIDIRECTIONAL | SSF_GLOBAL | SSF_UNCLAMPED);

	EXPECT_THROW(emitter->ModifySound(0, nullptr), kaException);
	EXPECT_THROW(emitter->UpdateEmitter(kaVec3(0, 0, 0), 0, nullptr), kaException);
	EXPECT_EQ(services.common.lastError, "kaSoundEmitterLocal::UpdateEmitter: NULL parms");
}

TEST_F(Emitter, DiversityPicksTheSampleWithinTheList) {
	const struct {
		const char *shader;
		float diversity;
		const char *sample;
	} cases[] = {
		{"two", 0.0f, "sound/a.wav"},
		{"two", 0.6f, "sound/b.wav"},
		{"two", 1.0f, "sound/a.wav"},   // the choice equals the count: entry 0
		{"two", -0.5f, "sound/a.wav"},  // negative: entry 0
		{"loop", 0.0f, "sound/a.wav"},  // the lead-in of entry 0 plays first
	};
	for (const auto &c : cases) {
		emitter->StopSound(0);
		soundSystemLocal.soundTime++;
		ASSERT_GT(emitter->StartSound(Shader(c.shader), 1, c.diversity), 0) << c.shader << " " << c.diversity;
		EXPECT_EQ(Channel(0).leadinSample->name, c.sample) << c.shader << " " << c.diversity;
	}
}

TEST_F(Emitter, StartsRefusedOrRedirected) {
	// one start per sample time for a shader; the next time on a second channel
	EXPECT_GT(emitter->StartSound(Shader("two"), 0), 0);
	EXPECT_EQ(emitter->StartSound(Shader("two"), 0), 0);
	soundSystemLocal.soundTime++;
	EXPECT_GT(emitter->StartSound(Shader("two"), 0), 0);
	EXPECT_EQ(Playing(), 2);

	// a play-once shader is not restarted while it plays
	soundSystemLocal.soundTime++;
	EXPECT_GT(emitter->StartSound(Shader("once"), 5), 0);
	soundSystemLocal.soundTime++;
	EXPECT_EQ(emitter->StartSound(Shader("once"), 6), 0);

	// the same id again stops the old channel and takes the first free one
	emitter->StopSound(0);
	EXPECT_GT(emitter->StartSound(Shader("one"), 3), 0);
	EXPECT_GT(emitter->StartSound(Shader("two"), 4), 0);
	soundSystemLocal.soundTime++;
	EXPECT_GT(emitter->StartSound(Shader("two"), 5, 0.6f), 0);
	emitter->StopSound(4);
	soundSystemLocal.soundTime++;
	EXPECT_GT(emitter->StartSound(Shader("once"), 3), 0);
	EXPECT_EQ(Channel(0).soundShader, Shader("once")) << "the overridden channel was the first free one";
	EXPECT_EQ(Channel(0).triggerChannel, 3);
	EXPECT_FALSE(Channel(1).triggerState);
	EXPECT_EQ(Playing(), 2);

	// no_dups moves off the sample a channel played last, wrapping to entry 0
	emitter->StopSound(0);
	for (kaSoundChannel &c : emitter->channels) c.leadinSample = nullptr;
	soundSystemLocal.soundTime++;
	emitter->StartSound(Shader("nodups"), 1, 0.6f);
	EXPECT_EQ(Channel(0).leadinSample->name, "sound/b.wav");
	soundSystemLocal.soundTime++;
	emitter->StartSound(Shader("nodups"), 2, 0.6f);
	EXPECT_EQ(Channel(1).leadinSample->name, "sound/a.wav");
}

TEST_F(Emitter, FadesStopsAndFreeing) {
	emitter->StartSound(Shader("loop"), 1);
	emitter->StartSound(Shader("two"), 2);
	const int t = Now();
	emitter->FadeSound(0, -60, 2);
	for (const kaSoundChannel &c : emitter->channels) {
		if (!c.triggerState) continue;
		EXPECT_EQ(c.channelFade.fadeStartTime, t);
		EXPECT_EQ(c.channelFade.fadeEndTime, t + 2 * 44100);
		EXPECT_EQ(c.channelFade.fadeStartVolume, 0.0f);
		EXPECT_EQ(c.channelFade.FadeDbAtSampleTime(t + 44100), -30.0f);
		EXPECT_EQ(c.channelFade.FadeDbAtSampleTime(t + 3 * 44100), -60.0f);
	}
	// the same fade again a second later leaves the running one alone; a
	// new one starts from where the old one is
	soundSystemLocal.soundTime += 44100;
	emitter->FadeSound(0, -60, 2);
	EXPECT_EQ(Channel(0).channelFade.fadeStartTime, t);
	emitter->FadeSound(1, 0, 1);
	EXPECT_EQ(Channel(0).channelFade.fadeStartVolume, -30.0f);
	EXPECT_EQ(Channel(0).channelFade.fadeEndTime, Now() + 44100);
	EXPECT_EQ(Channel(1).channelFade.fadeEndVolume, -60.0f);

	// a freed emitter with a loop waits for it; stopped, the completion ends it
	emitter->Free(false);
	EXPECT_EQ(emitter->removeStatus, 1);
	emitter->StopSound(2);
	emitter->CheckForCompletion(Now());
	EXPECT_EQ(emitter->removeStatus, 1) << "the loop plays on";
	EXPECT_EQ(Channel(1).leadinSample, nullptr);
	emitter->StopSound(1);
	emitter->CheckForCompletion(Now());
	EXPECT_EQ(emitter->removeStatus, 2);
	EXPECT_FALSE(emitter->CurrentlyPlaying());

	kaSoundEmitterLocal *other = NewEmitter();
	other->StartSound(Shader("loop"), 1);
	other->Free(true);
	EXPECT_EQ(other->removeStatus, 2);
	EXPECT_EQ(other->channels[0].decoder, nullptr) << "the decoder went back to the pool";
}

TEST_F(Emitter, CompletionEndsOneShotsAfterTheirLengthOnly) {
	emitter->StartSound(Shader("one"), 1);
	emitter->StartSound(Shader("loop"), 2);
	const int start = Now();
	emitter->CheckForCompletion(start + 1000);
	EXPECT_TRUE(Channel(0).triggerState) << "not past its 1000 samples yet";
	emitter->CheckForCompletion(start + 1001);
	EXPECT_FALSE(Channel(0).triggerState);
	EXPECT_EQ(Channel(0).decoder, nullptr);
	EXPECT_TRUE(Channel(1).triggerState) << "a loop never ends by itself";
	EXPECT_TRUE(emitter->CurrentlyPlaying());

	// a decoder idle for long drops its stream but stays with the channel
	kaSampleDecoder *decoder = Channel(1).decoder;
	float v[4];
	Channel(1).GatherChannelSamples(0, 4, v);
	emitter->CheckForCompletion(start + 256001);
	EXPECT_EQ(Channel(1).decoder, decoder);
	EXPECT_EQ(decoder->GetSample(), nullptr);
}

TEST_F(Emitter, ChannelsGatherTheLeadInThenTheLoopAndSilenceAround) {
	emitter->StartSound(Shader("loop"), 1);
	const kaSoundChannel &loop = Channel(0);
	// zeros before the start, the lead-in's 1000 values, then b's 441 over and over
	std::vector<float> v = Gather(loop, -2, 2000);
	EXPECT_EQ(v[0], 0.0f);
	EXPECT_EQ(v[1], 0.0f);
	EXPECT_EQ(v[2], 100.0f);
	EXPECT_EQ(v[1001], 100.0f);
	EXPECT_EQ(v[1002], 200.0f);
	EXPECT_EQ(v[1999], 200.0f);
	EXPECT_EQ(Gather(loop, 1000 + 441 * 1000 + 5, 3), std::vector<float>(3, 200.0f));

	emitter->StartSound(Shader("one"), 2);
	EXPECT_EQ(Gather(Channel(1), 998, 4), (std::vector<float>{100, 100, 0, 0})) << "a one-shot ends in zeros";

	// a loop of no samples can never fill a block: silence, and no hang
	emitter->StartSound(Shader("emptyloop"), 3);
	EXPECT_EQ(Gather(Channel(2), 0, 5), std::vector<float>(5, 0.0f));
	EXPECT_EQ(Gather(Channel(2), 100000, 5), std::vector<float>(5, 0.0f));
}

// A level load purges the loaded samples nothing asked for. One that an
// emitter starts during the load, from a shader parsed before it (a player
// arriving in the next map), is in use and stays, and the channel plays it.
TEST_F(Emitter, ASampleStartedDuringALevelLoadIsKeptByIt) {
	const kaSoundShader *shader = Shader("one");
	Cache()->BeginLevelLoad();
	ASSERT_GT(emitter->StartSound(shader, 1), 0);
	services.common.Clear();
	Cache()->EndLevelLoadStart();
	while (Cache()->EndLevelLoadStep(32)) {
	}
	EXPECT_FALSE(Channel(0).leadinSample->isPurged);
	EXPECT_EQ(Gather(Channel(0), 0, 3), std::vector<float>(3, 100.0f));
	EXPECT_EQ(services.common.warnings, std::vector<std::string>());
}

TEST_F(Emitter, SlowChannelsPlayAtTheWorldsSpeedAndRepeatARequest) {
	std::vector<int16_t> ramp(4000);
	for (int i = 0; i < 4000; i++) ramp[size_t(i)] = int16_t(i);
	Wav("sound/ramp.wav", ramp);
	Shaders("sound ramp { \"sound/ramp.wav\" }\n");
	emitter->StartSound(Shader("ramp"), 1);
	world->SetSlowmoSpeed(0.5f);
	kaSlowChannel slow;
	slow.AttachSoundChannel(&Channel(0));
	std::vector<float> first(64), next(64);
	slow.GatherChannelSamples(0, 64, first.data());
	EXPECT_TRUE(slow.active);
	EXPECT_EQ(slow.newPosition.time, 16) << "32 pairs at half speed over every other value";
	slow.GatherChannelSamples(64, 64, next.data());
	EXPECT_EQ(slow.newPosition.time, 32) << "the next block goes on from there";
	// values come in pairs, low-passed; the ramp climbs by 1 a frame: half its rate
	EXPECT_EQ(next[10], next[11]);
	EXPECT_NEAR(next[40] - next[20], 10.0f, 0.5f);
	// a request for the same offset again starts from half of it
	slow.GatherChannelSamples(64, 64, next.data());
	EXPECT_EQ(slow.newPosition.time, 32);
	EXPECT_EQ(slow.curPosition.time, 32 + 16);

	// a standing world gives silence rather than a filter of no frequency
	world->SetSlowmoSpeed(0.0f);
	slow.GatherChannelSamples(256, 64, next.data());
	EXPECT_EQ(next, std::vector<float>(64, 0.0f));
}

class RecordingDemo : public kaDemoFile {
public:
	int Write(const void *buffer, int len) override {
		bytes.append(static_cast<const char *>(buffer), size_t(len));
		return len;
	}
	std::vector<int> Ints(size_t from, size_t count) const {
		std::vector<int> v(count);
		memcpy(v.data(), bytes.data() + from, count * 4);
		return v;
	}
	std::string bytes;
};

TEST_F(Emitter, ChangesAreRecordedIntoTheWorldsDemo) {
	RecordingDemo demo;
	world->StartWritingDemo(&demo);
	EXPECT_EQ(demo.Ints(0, 2), (std::vector<int>{SOUND_DEMO_TAG, 0})) << "the world's state opens the demo";
	demo.bytes.clear();
	emitter->StopSound(3);
	EXPECT_EQ(demo.Ints(0, 4), (std::vector<int>{SOUND_DEMO_TAG, 7, 1, 3}));
	demo.bytes.clear();
	emitter->StartSound(Shader("one"), 2, 0.25f, SSF_GLOBAL);
	// tag, code, index, the name as a new hash string, channel, diversity, flags
	EXPECT_EQ(demo.Ints(0, 4), (std::vector<int>{SOUND_DEMO_TAG, 5, 1, -1}));
	EXPECT_EQ(demo.Ints(16, 1)[0], 3);
	EXPECT_EQ(demo.bytes.substr(20, 3), "one");
	float diversity;
	memcpy(&diversity, demo.bytes.data() + 27, 4);
	EXPECT_EQ(demo.Ints(23, 1)[0], 2);
	EXPECT_EQ(diversity, 0.25f);
	EXPECT_EQ(demo.Ints(31, 1)[0], SSF_GLOBAL);
	world->StopWritingDemo();
	demo.bytes.clear();
	emitter->Free(true);
	EXPECT_TRUE(demo.bytes.empty());
}

TEST(Permutations, EveryPermuteGivesItsOwnOrder) {
	EXPECT_EQ(Factorial(0), 0);
	EXPECT_EQ(Factorial(1), 1);
	EXPECT_EQ(Factorial(4), 24);
	std::set<std::vector<int>> orders;
	for (int permute = 0; permute < 6; permute++) {
		std::vector<int> list(3);
		GeneratePermutedList(list.data(), 3, permute);
		orders.insert(list);
	}
	EXPECT_EQ(orders.size(), 6u);
	std::vector<int> list(13);
	GeneratePermutedList(list.data(), 13, 12345);
	for (int i = 0; i < 13; i++) EXPECT_EQ(list[size_t(i)], i) << "beyond 12 the list stays in order";
}

}  // namespace
