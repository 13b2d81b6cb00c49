// Sample decoders: PCM straight from the sample, compressed Ogg decoded and
// brought to the output rate, streaming on across consecutive requests, and
// silence with one warning for whatever cannot be decoded.
#include <gtest/gtest.h>

#include <audio/audio_resampler.h>
#include <formats/audio_transfer.h>

#include <cmath>
#include <string>
#include <vector>

#include "SoundFixture.h"
#include "kalib/services/File.h"
#include "sound/snd_decoder.h"
#include "platform/formats/vorbis/OggCorpus.h"

namespace {

using namespace wavimage;

// Each test gets one decoder, made after the base fixture is up and freed before it goes down.
// Tests that compare two streams allocate a second decoder and must free it themselves, so that
// the position and carried frames of the first stay undisturbed.
class Decoder : public sound_test::SoundTest {
protected:
	void SetUp() override {
		SoundTest::SetUp();
		// The tests also call methods such as CarryCount and WriteStreamState through this
		// pointer, so it is held as the implementation's type.
		decoder = static_cast<kaSampleDecoderLocal *>(kaSampleDecoder::Alloc());
	}
	void TearDown() override {
		kaSampleDecoder::Free(decoder);
		SoundTest::TearDown();
	}
	// A compressed sample of the corpus, loaded through the cache.
	kaSoundSample *Ogg(const oggcorpus::Spec &spec, const char *name) {
		const std::vector<uint8_t> &ogg = oggcorpus::Encode(spec);
		// This is an EXPECT because gtest's ASSERT macros return without a value and so cannot be
		// used in a function that returns one.
		EXPECT_FALSE(ogg.empty());
		AddFile(name, ogg);
		return Cache()->FindSound(name, false);
	}
	std::vector<float> Decode(kaSampleDecoder *d, kaSoundSample *s, int offset, int count) {
		// The buffer starts at 1234, so a value the decoder leaves unwritten cannot pass for
		// silence in the tests that expect zeros. Offset and count are in single values, not
		// frames: stereo frame 10000 is offset 20000.
		std::vector<float> out(size_t(count), 1234.0f);
		d->Decode(s, offset, count, out.data());
		return out;
	}
	kaSampleDecoderLocal *decoder = nullptr;
};

// Only the length common to both is compared, so callers must make sure that both runs have the
// size they mean to check.
float MaxDifference(const std::vector<float> &a, const std::vector<float> &b) {
	float worst = 0;
	for (size_t i = 0; i < a.size() && i < b.size(); i++) worst = std::max(worst, std::fabs(a[i] - b[i]));
	return worst;
}

TEST_F(Decoder, PCMComesStraightFromTheSampleAndEndsInZeros) {
	AddFile("sound/p.wav", Pcm16({1, 2, 3, 4, 5}, 1, 44100));
	kaSoundSample *s = Cache()->FindSound("sound/p.wav", false);
	// Offset 3 of five values leaves 4 and 5; the other two places must be written as zeros.
	// Offset 5 is exactly the end and gives zeros alone, and neither request counts as a failure.
	EXPECT_EQ(Decode(decoder, s, 3, 4), (std::vector<float>{4, 5, 0, 0}));
	EXPECT_EQ(Decode(decoder, s, 5, 2), (std::vector<float>{0, 0}));
	EXPECT_FALSE(decoder->HasFailed());
	EXPECT_EQ(decoder->GetSample(), s);

	// the default sound is silence; so is a sample whose conversion failed at
	// a rate the kernels cannot repeat to the output
	kaSoundSample *missing = Cache()->FindSound("sound/none.wav", false);
	EXPECT_EQ(Decode(decoder, missing, 0, 3), (std::vector<float>{0, 0, 0}));
	kaSoundSample odd;
	odd.format.wFormatTag = WAVE_FORMAT_TAG_PCM;
	odd.format.nChannels = 1;
	odd.format.nSamplesPerSec = 48000;
	int16_t values[4] = {9, 9, 9, 9};
	odd.nonCacheData = reinterpret_cast<byte *>(values);
	odd.numSamples = 4;
	EXPECT_EQ(Decode(decoder, &odd, 0, 4), (std::vector<float>{0, 0, 0, 0}));
	// a sample left at 22050 Hz is repeated up to 44100
	odd.format.nSamplesPerSec = 22050;
	values[1] = 7;
	// The values are now 9, 7, 9, 9 and each is given twice, as 9 9 7 7 9 9 9 9, so offset 2
	// starts at the first 7.
	EXPECT_EQ(Decode(decoder, &odd, 2, 4), (std::vector<float>{7, 7, 9, 9}));
	// The decoder was last given odd, a local that is gone before TearDown frees the decoder, so
	// it has to let go of the sample here.
	decoder->ClearDecoder();
	odd.nonCacheData = nullptr;  // the sample does not own the values
}

TEST_F(Decoder, AFailureGivesSilenceUntilAnotherSampleComes) {
	kaSoundSample empty;
	empty.name = "sound/empty.wav";
	empty.format.wFormatTag = WAVE_FORMAT_TAG_PCM;
	empty.format.nChannels = 1;
	empty.format.nSamplesPerSec = 44100;
	EXPECT_EQ(Decode(decoder, &empty, 0, 2), (std::vector<float>{0, 0}));
	EXPECT_EQ(Decode(decoder, &empty, 0, 2), (std::vector<float>{0, 0}));
	// Two requests were made and one warning is expected: a failed decoder stays silent for the
	// same sample instead of trying and warning again.
	EXPECT_EQ(Warned("Called kaSampleDecoderLocal::DecodePCM() on kaSoundSample 'sound/empty.wav' without nonCacheData"),
		1);
	EXPECT_TRUE(decoder->HasFailed());

	kaSoundSample broken;
	broken.name = "sound/broken.ogg";
	broken.format.wFormatTag = WAVE_FORMAT_TAG_OGG;
	broken.format.nChannels = 1;
	broken.format.nSamplesPerSec = 44100;
	// Zeros hold no Ogg page header, so opening the stream fails. The decoder has already failed
	// on the sample before, so the warning expected below also shows that a new sample is given a
	// fresh try.
	byte junk[64] = {};
	broken.nonCacheData = junk;
	broken.numBytes = sizeof(junk);
	EXPECT_EQ(Decode(decoder, &broken, 0, 2), (std::vector<float>{0, 0}));
	EXPECT_EQ(Decode(decoder, &broken, 0, 2), (std::vector<float>{0, 0}));
	EXPECT_EQ(Warned("kaSampleDecoderLocal::DecodeOGG() audio_transfer_start() for sound/broken.ogg failed"), 1);
	broken.nonCacheData = nullptr;

	AddFile("sound/good.wav", Pcm16({3, 4}, 1, 44100));
	EXPECT_EQ(Decode(decoder, Cache()->FindSound("sound/good.wav", false), 0, 2), (std::vector<float>{3, 4}));
	EXPECT_FALSE(decoder->HasFailed());
}

TEST_F(Decoder, CompressedAtTheOutputRateMatchesTheVorbisDecoder) {
	kaSoundSample *s = Ogg({2, 44100, 3, 0.3}, "sound/same.ogg");
	ASSERT_EQ(s->format.wFormatTag, WAVE_FORMAT_TAG_OGG);
	void *reference = audio_transfer_new(AUDIO_TYPE_OGG);
	audio_transfer_set_buffer_ptr(reference, AUDIO_TYPE_OGG, s->nonCacheData, size_t(s->numBytes));
	ASSERT_TRUE(audio_transfer_start(reference, AUDIO_TYPE_OGG));
	std::vector<float> expected(6000);
	size_t read = 0;
	// The count here is in frames: 3000 frames of two channels fill the 6000 values of the buffer.
	audio_transfer_read_f32(reference, AUDIO_TYPE_OGG, expected.data(), 3000, &read);
	audio_transfer_free(reference, AUDIO_TYPE_OGG);
	ASSERT_EQ(read, 3000u);
	// The library gives floats around -1 to 1 while the decoder works on the 16-bit scale, so 0.5
	// becomes 16384. Scaling by a power of two is exact, which lets the next comparison ask for
	// equality.
	for (float &v : expected) v *= 32768.0f;
	EXPECT_EQ(Decode(decoder, s, 0, 6000), expected);
}

TEST_F(Decoder, ConsecutiveRequestsStreamOnAsOneLongRequest) {
	snd_SetSampleRate(48000);
	kaSoundSample *s = Ogg({2, 22050, 4, 0.5}, "sound/stream.ogg");
	// Half a second of stereo at 48000 Hz is about 48000 values. Leaving off the last 2000 keeps
	// both runs short of the end, where wrapping would begin.
	const int total = s->LengthInOutputSamples() - 2000;
	ASSERT_GT(total, 30000);
	kaSampleDecoder *whole = kaSampleDecoder::Alloc();
	const std::vector<float> once = Decode(whole, s, 0, total);
	kaSampleDecoder::Free(whole);

	std::vector<float> pieces;
	// The sizes are all even, as a stereo frame is two values, and go down to a single frame. One
	// round is 14908 values, so the stream goes through the list about three times.
	const int sizes[] = {1000, 778, 4096, 9000, 2, 32};  // whole stereo frames
	bool carried = false;
	for (int i = 0; int(pieces.size()) < total; i++) {
		const int n = std::min(sizes[i % 6], total - int(pieces.size()));
		const std::vector<float> piece = Decode(decoder, s, int(pieces.size()), n);
		pieces.insert(pieces.end(), piece.begin(), piece.end());
		// A single request may happen to end with nothing carried, so the flag gathers over all of
		// them.
		carried |= decoder->CarryCount() > 0;
	}
	EXPECT_TRUE(carried);  // the frames made beyond a request served the next one
	EXPECT_LT(MaxDifference(once, pieces), 2.0f);
	float peak = 0;
	// Two silent runs would also agree with each other, so the level has to be checked separately.
	for (float v : once) peak = std::max(peak, std::fabs(v));
	EXPECT_GT(peak, 8000.0f);  // a signal, not silence
	EXPECT_TRUE(services.common.warnings.empty());

	// a jump elsewhere seeks: the stream there equals a fresh decoder's
	const int at = 2 * 10000;
	// The decoder stands at total, beyond 30000, so offset 20000 is a jump backwards. Resampler
	// history or carried frames kept from the old position would make the first values differ from
	// those of the fresh decoder.
	const std::vector<float> jumped = Decode(decoder, s, at, 4000);
	kaSampleDecoder *fresh = kaSampleDecoder::Alloc();
	const std::vector<float> direct = Decode(fresh, s, at, 4000);
	kaSampleDecoder::Free(fresh);
	EXPECT_EQ(jumped, direct);
}

TEST_F(Decoder, PastTheEndWrapsToTheStartWithOneWarning) {
	snd_SetSampleRate(48000);
	kaSoundSample *s = Ogg({1, 22050, 2, 0.25}, "sound/wrap.ogg");
	const int end = s->LengthInOutputSamples();
	const std::vector<float> start = Decode(decoder, s, 0, 500);
	// The request goes to the very start, not to 1000 values after it: what comes from end + 1000
	// is compared with what came from offset 0.
	const std::vector<float> wrapped = Decode(decoder, s, end + 1000, 500);
	EXPECT_EQ(Warned("is past the end; wrapping to the start"), 1);
	EXPECT_LT(MaxDifference(start, wrapped), 1.0f);
	Decode(decoder, s, end + 5000, 500);
	EXPECT_EQ(Warned("is past the end; wrapping to the start"), 1);
	EXPECT_FALSE(decoder->HasFailed());
}

TEST_F(Decoder, AnEmptyCompressedSampleGivesSilenceWhereverItIsAskedFor) {
	kaSoundSample *s = Ogg({2, 22050, 2, 0.0}, "sound/empty.ogg");
	ASSERT_EQ(s->format.wFormatTag, WAVE_FORMAT_TAG_OGG);
	EXPECT_EQ(s->LengthInOutputSamples(), 0);
	// With a length of 0 every offset is already at the end. The list repeats a request, jumps
	// ahead and comes back, so that both streaming on and seeking meet the empty stream.
	for (int offset : {0, 0, 4096, 0}) {
		EXPECT_EQ(Decode(decoder, s, offset, 8), std::vector<float>(8, 0.0f)) << offset;
	}
	s->EnsureAmplitudeData();
	EXPECT_TRUE(s->amplitudeUnavailable);
}

// Nine streams of one rate end with only eight resamplers to keep: the
// sanitizers see that the ninth is freed, and the pool's freed at shutdown.
TEST_F(Decoder, StreamsEndingBeyondThePoolFreeTheirResamplers) {
	snd_SetSampleRate(48000);
	kaSoundSample *s = Ogg({1, 22050, 2, 0.1}, "sound/nine.ogg");
	std::vector<kaSampleDecoder *> decoders;
	for (int i = 0; i < 9; i++) {
		decoders.push_back(kaSampleDecoder::Alloc());
		// All nine decoders stay alive until the loop below, so their streams are open together.
		// Sound in the output shows that each really decoded and did not just fail quietly.
		EXPECT_NE(Decode(decoders.back(), s, 0, 64), std::vector<float>(64, 0.0f));
	}
	for (kaSampleDecoder *d : decoders) kaSampleDecoder::Free(d);
	// Whichever call runs second has to go back from 64 to the start and must give the same values
	// again.
	EXPECT_EQ(Decode(decoder, s, 0, 64), Decode(decoder, s, 0, 64));
}

TEST_F(Decoder, MoreThanTwoChannelsAreSilence) {
	// With the output at the stream's own rate no conversion is needed, which leaves the channel
	// count as the only thing out of the ordinary.
	snd_SetSampleRate(32000);
	const std::vector<uint8_t> &ogg = oggcorpus::Encode({3, 32000, 4, 0.2});
	ASSERT_FALSE(ogg.empty());
	kaSoundSample s;
	s.name = "sound/three.ogg";
	s.format.wFormatTag = WAVE_FORMAT_TAG_OGG;
	s.format.nChannels = 3;
	s.format.nSamplesPerSec = 32000;
	// The sample wants a pointer to writable bytes and the corpus is const, so it gets a copy. The
	// vector owns that copy, which is why the pointer is cleared before the sample goes.
	std::vector<uint8_t> bytes = ogg;
	s.nonCacheData = bytes.data();
	s.numBytes = int(bytes.size());
	EXPECT_EQ(Decode(decoder, &s, 0, 6), std::vector<float>(6, 0.0f));
	EXPECT_EQ(Warned("Ogg Vorbis files with >2 channels are not supported!"), 1);
	decoder->ClearDecoder();
	s.nonCacheData = nullptr;
}

// A mono stream runs the resampler's one-channel form: its samples are the
// left channel of the stereo form on the stream spread to both channels, to
// the bit, and its saved state (resampler bytes and carried frames) is what
// the stereo form held after the same input, so saves load in either build.
TEST_F(Decoder, MonoStreamsMatchTheStereoFormAndSaveItsState) {
	struct Case { int rate, outRate; };
	// One case raises the rate, by about 2.18, and the other lowers it, by about 0.73.
	for (const Case c : {Case{22050, 48000}, Case{44100, 32000}}) {
		snd_SetSampleRate(c.outRate);
		const std::string name = "sound/mono" + std::to_string(c.rate) + ".ogg";
		kaSoundSample *s = Ogg({1, c.rate, 3, 0.5}, name.c_str());
		kaSampleDecoderLocal *d = static_cast<kaSampleDecoderLocal *>(kaSampleDecoder::Alloc());
		std::vector<float> pieces;
		// An odd size is allowed here because a mono frame is one value. Together the requests
		// take 8377 values.
		const int sizes[] = {1000, 778, 4096, 3, 2500};
		for (int n : sizes) {
			const std::vector<float> piece = Decode(d, s, int(pieces.size()), n);
			pieces.insert(pieces.end(), piece.begin(), piece.end());
		}
		kaFile_Memory saved("state");
		d->WriteStreamState(&saved);
		kaSampleDecoder::Free(d);

		kaFile_Memory image("state", saved.GetDataPtr(), saved.Length());
		// The fields must be read in the order they were written: flag, input rate, output rate,
		// state size, state bytes, carried frame count, carried frames. The carried frames are
		// stored as pairs even for a mono stream, hence twice the count.
		int inUse = 0, inRate = 0, outRate = 0, size = 0, carry = 0;
		image.ReadInt(inUse);
		image.ReadInt(inRate);
		image.ReadInt(outRate);
		image.ReadInt(size);
		ASSERT_TRUE(inUse == 1 && inRate == c.rate && outRate == c.outRate && size > 0);
		std::vector<uint8_t> state(size_t(size), 0);
		image.Read(state.data(), size);
		image.ReadInt(carry);
		std::vector<float> carried(2 * size_t(carry));
		image.Read(carried.data(), int(carried.size() * sizeof(float)));

		// the stereo form one frame at a time on the spread stream
		void *ref = audio_transfer_new(AUDIO_TYPE_OGG);
		audio_transfer_set_buffer_ptr(ref, AUDIO_TYPE_OGG, s->nonCacheData, size_t(s->numBytes));
		ASSERT_TRUE(audio_transfer_start(ref, AUDIO_TYPE_OGG));
		std::vector<float> mono(40000);
		size_t frames = 0;
		audio_transfer_read_f32(ref, AUDIO_TYPE_OGG, mono.data(), mono.size(), &frames);
		audio_transfer_free(ref, AUDIO_TYPE_OGG);
		const double ratio = double(c.outRate) / c.rate;
		void *re = sinc_resampler.init(nullptr, ratio, 4, 0);
		std::vector<float> left;
		std::vector<uint8_t> mine(state.size());
		size_t madeAtState = 0;
		// The saved state may belong to any number of input frames, so the state is compared after
		// each single one; larger steps could pass over the match. The first match is kept, as the
		// number of output frames made by then.
		for (size_t i = 0; i < frames; i++) {
			// One input frame yields at most three output frames at these ratios, well within the
			// eight stereo frames that fit.
			float in[2] = {mono[i], mono[i]}, out[16];
			resampler_block_t b = {in, out, 1, 0, ratio};
			sinc_resampler.process(re, &b);
			for (uint32_t k = 0; k < b.output_frames; k++) left.push_back(out[2 * k]);
			if (!madeAtState && sinc_resampler.state(re, mine.data(), mine.size(), 0) == mine.size() && mine == state) {
				madeAtState = left.size();
			}
		}
		sinc_resampler.free(re);
		// The expected values are cut from the front of left, so it must be at least as long as
		// what was decoded.
		ASSERT_GT(left.size(), pieces.size());
		std::vector<float> expected(left.begin(), left.begin() + long(pieces.size()));
		for (float &v : expected) v *= 32768.0f;
		EXPECT_EQ(pieces, expected) << c.rate;
		ASSERT_GT(madeAtState, 0u) << "no point of the stereo form has the saved state, " << c.rate;
		// What the resampler had made when saved is what was handed out, 8377 frames, plus what
		// was still carried.
		ASSERT_EQ(madeAtState, pieces.size() + size_t(carry));
		for (int i = 0; i < carry; i++) {
			// The carried frames are saved before scaling to 16 bits, so they are compared with
			// left as it is, unlike the pieces above.
			EXPECT_EQ(carried[2 * i], left[pieces.size() + i]);
			EXPECT_EQ(carried[2 * i + 1], left[pieces.size() + i]);
		}
	}
}

TEST_F(Decoder, StreamStatesAreArmedOnlyWithinBoundsAndAppliedOnlyAtTheirRates) {
	snd_SetSampleRate(48000);
	kaSoundSample *s = Ogg({2, 22050, 2, 0.25}, "sound/state.ogg");
	Decode(decoder, s, 0, 3001);
	kaFile_Memory saved("state");
	decoder->WriteStreamState(&saved);

	kaSampleDecoderLocal *other = static_cast<kaSampleDecoderLocal *>(kaSampleDecoder::Alloc());
	kaFile_Memory image("state", saved.GetDataPtr(), saved.Length());
	other->ArmPendingStreamState(&image);
	EXPECT_TRUE(other->HasPendingStreamState());
	Decode(other, s, 3000, 100);
	EXPECT_FALSE(other->HasPendingStreamState());  // taken by the resampler of the same rates

	// armed again, at other rates it stays pending
	kaFile_Memory again("state", saved.GetDataPtr(), saved.Length());
	other->ArmPendingStreamState(&again);
	snd_SetSampleRate(44100);
	// Going from 11025 to 44100 Hz also needs a resampler, but one whose rates differ from the
	// saved 22050 and 48000.
	kaSoundSample *slow = Ogg({1, 11025, 2, 0.25}, "sound/slow.ogg");
	Decode(other, slow, 0, 100);
	EXPECT_TRUE(other->HasPendingStreamState());
	kaSampleDecoder::Free(other);

	for (int size : {0, -5, DECODER_MAX_STREAM_STATE + 1}) {
		kaFile_Memory bad("bad");
		bad.WriteInt(1);
		bad.WriteInt(22050);
		bad.WriteInt(48000);
		bad.WriteInt(size);
		// For sizes 0 and -5 these 64 bytes are more than enough, so the refusal must come from
		// the size itself and not from data running out.
		bad.Write(std::vector<char>(64).data(), 64);
		kaFile_Memory read("bad", bad.GetDataPtr(), bad.Length());
		decoder->ArmPendingStreamState(&read);
		EXPECT_FALSE(decoder->HasPendingStreamState()) << size;
	}
	// a state shorter than it says is no state
	kaFile_Memory cut("cut");
	cut.WriteInt(1);
	cut.WriteInt(22050);
	cut.WriteInt(48000);
	cut.WriteInt(1000);
	cut.Write("abc", 3);
	kaFile_Memory cutRead("cut", cut.GetDataPtr(), cut.Length());
	decoder->ArmPendingStreamState(&cutRead);
	EXPECT_FALSE(decoder->HasPendingStreamState());
}

}  // namespace
