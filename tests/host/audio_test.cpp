// The per-frame audio hand-off: the frame's share of the sample rate in
// multiples of 8 frames, the remainder carried, at most 4096 frames, and the
// silence of a map change before it.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/EngineDoubles.h"
#include "host/libretro_host.h"

namespace {

std::vector<size_t> sent;
std::vector<int16_t> lastBatch;
std::vector<float> lastFloat;

size_t Batch(const int16_t *data, size_t frames) {
	sent.push_back(frames);
	lastBatch.assign(data, data + frames * 2);
	return frames;
}

size_t Float(const float *data, size_t frames) {
	sent.push_back(frames);
	lastFloat.assign(data, data + frames * 2);
	return frames;
}

// Each call's frames, and whether all its samples were 0.
std::vector<std::pair<size_t, bool>> calls;

template <typename Sample>
size_t Record(const Sample *data, size_t frames) {
	bool zero = true;
	for (size_t i = 0; i < frames * 2; i++) zero = zero && data[i] == 0;
	calls.push_back({frames, zero});
	return frames;
}

std::vector<size_t> Hand(int rate, int fps, int frames, bool isFloat = false) {
	host.sample_rate = rate;
	host.framerate = fps;
	host.audio_rem_acc = 0;
	host.audio_frame_carry = 0;
	host.audio_output_float = isFloat;
	host.audio_batch_cb = Batch;
	host.audio_float_cb = Float;
	sent.clear();
	for (int i = 0; i < frames; i++) audio_upload_frame();
	return sent;
}

}  // namespace

TEST(AudioHandOff, SendsTheFramesShareInBlocksOfEight) {
	struct Case {
		int rate, fps, frames;
		std::vector<size_t> expected;
	};
	const Case cases[] = {
		{44100, 60, 9, {728, 736, 736, 736, 736, 736, 736, 736, 728}},
		// 333.33 a frame through the remainder: 333, 333, 334, carried in blocks of 8
		{48000, 144, 4, {328, 336, 336, 328}},
		// 441 owed each frame: 440 sent and 1 carried, every eighth frame 448
		{44100, 100, 8, {440, 440, 440, 440, 440, 440, 440, 448}},
		{44100, 0, 2, {728, 736}},
		{44100, -3, 1, {728}},
		// more than 4096 frames in one frame: the excess is dropped, not carried
		{96000, 20, 2, {4096, 4096}},
		// fewer than 8 owed: nothing until a block is full
		{32000, 6000, 3, {8, 8}},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Hand(c.rate, c.fps, c.frames), c.expected) << c.rate << " Hz at " << c.fps << " fps";
	}
	EXPECT_EQ(host.audio_frame_carry, 0);
}

TEST(AudioHandOff, MixesThroughTheSoundSystemOrSendsSilence) {
	// the null sound system of a build without the sound system mixes silence
	Hand(44100, 60, 1);
	ASSERT_EQ(lastBatch.size(), 728u * 2);
	EXPECT_EQ(lastBatch[0], 0);

	ScopedEngineDoubles engine;
	engine.sound.sample = 1234;
	Hand(44100, 60, 1);
	EXPECT_EQ(lastBatch[0], 1234);
	EXPECT_EQ(lastBatch[1455], -1234);
	EXPECT_EQ(Hand(44100, 60, 2, true), (std::vector<size_t>{728, 736}));
	EXPECT_EQ(lastFloat.size(), 736u * 2);
	EXPECT_EQ(lastFloat[0], 1234 / 32768.0f);
	EXPECT_EQ(engine.sound.lastMixFrames, 736);
}

// While a map change holds the engine's frames back the hand-off sends the
// frame's share of silence first, counted apart from the mix, then the mix;
// never during the boot.
TEST(AudioHandOff, MapChangesSendSilenceBeforeTheMix) {
	ScopedEngineDoubles engine;
	engine.sound.sample = 1000;
	host.load_rem_acc = host.load_frame_carry = 0;
	const bool boot = host.first_boot;
	host.first_boot = false;
	EXPECT_EQ(Hand(44100, 60, 1), (std::vector<size_t>{728})) << "outside a map change the mix alone";

	host.audio_batch_cb = Record<int16_t>;
	host.audio_float_cb = Record<float>;
	engine.game.insideMapChange = true;
	size_t silence = 0;
	for (int i = 0; i < 60; i++) {
		calls.clear();
		host.audio_output_float = i == 59;  // the last one as float
		audio_upload_frame();
		ASSERT_EQ(calls.size(), 2u) << "frame " << i;
		EXPECT_TRUE(calls[0].second) << "frame " << i << ": silence first";
		EXPECT_EQ(calls[0].first % 8, 0u);
		EXPECT_FALSE(calls[1].second) << "frame " << i << ": then the mix";
		silence += calls[0].first;
	}
	// a second of silence, less what the last blocks of 8 still carry
	EXPECT_EQ(silence + static_cast<size_t>(host.load_frame_carry), 44100u);
	host.first_boot = true;
	calls.clear();
	audio_upload_silence();
	EXPECT_TRUE(calls.empty()) << "no silence during the boot";
	host.first_boot = boot;
	host.audio_output_float = false;
	host.audio_batch_cb = nullptr;
	host.audio_float_cb = nullptr;
}
