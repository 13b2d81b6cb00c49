/*
 * Tests the sound kernels of kaSIMD_Generic along the path a sample takes: up-sampling to 44100 Hz
 * floats in the 16-bit range, mixing into speaker channels with a volume ramp, then conversion to
 * shorts. Expected values are compared exactly, so a kernel must match the order of the float
 * operations as well as the formula. Marker values in the output buffers reveal writes where none
 * belong.
 */
#include "kalib/math/Simd_Generic.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

class SoundKernels : public ::testing::Test {
protected:
	kaSIMD_Generic simd;
};

TEST_F(SoundKernels, PcmRepeatsFramesUpToTheMixerRate) {
	struct Case {
		int frequency, channels;
		std::vector<short> pcm;
		std::vector<float> expected;
	};
	const Case cases[] = {
		{ 11025, 2, { 100, -200 }, { 100, -200, 100, -200, 100, -200, 100, -200 } },
		{ 11025, 1, { 7, -8 }, { 7, 7, 7, 7, -8, -8, -8, -8 } },
		{ 22050, 2, { 1, 2, 3, 4 }, { 1, 2, 1, 2, 3, 4, 3, 4 } },
		{ 22050, 1, { -32768, 32767 }, { -32768, -32768, 32767, 32767 } },
		{ 44100, 2, { 5, 6, 7 }, { 5, 6, 7 } },
		{ 44100, 1, { 5 }, { 5 } },
		// a stereo frame needs both values
		{ 22050, 2, { 9 }, {} },
	};
	for (const Case &c : cases) {
		// One float more than expected, so that data() points at real storage even when the
		// expected output is empty.
		std::vector<float> dest(c.expected.size() + 1, -1.0f);
		// The size counts single values, not frames: at 22050 Hz the four stereo values are two
		// frames, each written twice, which makes eight floats.
		EXPECT_TRUE(simd.UpSamplePCMToOutput(dest.data(), c.pcm.data(), int(c.pcm.size()), c.frequency, c.channels));
		dest.pop_back();
		EXPECT_EQ(dest, c.expected) << c.frequency << " x" << c.channels;
	}
}

TEST_F(SoundKernels, VorbisChannelsAreScaledAndInterleaved) {
	const float left[2] = { 0.5f, -0.25f }, right[2] = { -1.0f, 0.125f };
	// Vorbis input has one array per channel, unlike the interleaved PCM. Values are scaled by
	// 32768, so 0.5 becomes 16384.
	const float *const stereo[2] = { left, right };
	struct Case {
		// Counted over all channels: 4 in stereo reads two values from each array, and 1 in stereo
		// is less than a frame and writes nothing.
		int frequency, channels, numSamples;
		std::vector<float> expected;
	};
	const Case cases[] = {
		{ 44100, 1, 1, { 16384 } },
		{ 44100, 2, 4, { 16384, -32768, -8192, 4096 } },
		{ 22050, 2, 2, { 16384, -32768, 16384, -32768 } },
		{ 22050, 1, 2, { 16384, 16384, -8192, -8192 } },
		{ 11025, 1, 1, { 16384, 16384, 16384, 16384 } },
		{ 11025, 2, 2, { 16384, -32768, 16384, -32768, 16384, -32768, 16384, -32768 } },
		{ 44100, 2, 1, {} },
	};
	for (const Case &c : cases) {
		std::vector<float> dest(c.expected.size() + 1, -1.0f);
		EXPECT_TRUE(simd.UpSampleOGGToOutput(dest.data(), stereo, c.numSamples, c.frequency, c.channels));
		EXPECT_EQ(dest.back(), -1.0f) << c.frequency << " x" << c.channels;
		dest.pop_back();
		EXPECT_EQ(dest, c.expected) << c.frequency << " x" << c.channels;
	}
}

TEST_F(SoundKernels, OtherRatesAreRefusedWithoutWriting) {
	const short pcm[4] = { 1, 2, 3, 4 };
	const float left[2] = { 0.5f, 0.5f };
	const float *const ogg[2] = { left, left };
	// The rate has to match exactly; 44101 and -44100 are near misses.
	for (int frequency : { 0, 8000, 32000, 48000, 44101, -44100 }) {
		float dest[8] = { -1, -1, -1, -1, -1, -1, -1, -1 };
		EXPECT_FALSE(simd.UpSamplePCMToOutput(dest, pcm, 4, frequency, 2)) << frequency;
		EXPECT_FALSE(simd.UpSampleOGGToOutput(dest, ogg, 2, frequency, 1)) << frequency;
		for (float f : dest) {
			EXPECT_EQ(f, -1.0f) << frequency;
		}
	}
}

TEST_F(SoundKernels, MixingRampsEachSpeakerByARunningSum) {
	// an exact step first: the left volume of frame j is j / 4096, the right stays 1
	{
		std::vector<float> mix(MIXBUFFER_SAMPLES * 2, 0.0f), ones(MIXBUFFER_SAMPLES, 1.0f);
		// The left step is 1 / 4096, a power of two, so the running sum has no rounding error and
		// can be compared with j / 4096 exactly.
		const float lastV[2] = { 0.0f, 1.0f }, currentV[2] = { 1.0f, 1.0f };
		simd.MixSoundTwoSpeakerMono(mix.data(), ones.data(), MIXBUFFER_SAMPLES, lastV, currentV);
		for (int j = 0; j < MIXBUFFER_SAMPLES; j++) {
			ASSERT_EQ(mix[size_t(j * 2)], float(j) / 4096.0f) << j;
			ASSERT_EQ(mix[size_t(j * 2 + 1)], 1.0f) << j;
		}
	}
	// inexact steps and random data against the definition, for all four layouts
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> value(-30000.0f, 30000.0f), volume(0.0f, 1.0f);
	struct Layout {
		const char *name;
		void (kaSIMD_Generic::*kernel)(float *, const float *, const int, const float *, const float *);
		int speakers, inputs;
		// In the six speaker stereo layout speakers 1 and 5 take the right channel and the other
		// four the left.
		int source[6];  // the input channel of each speaker
	};
	const Layout layouts[] = {
		{ "two mono", &kaSIMD_Generic::MixSoundTwoSpeakerMono, 2, 1, { 0, 0 } },
		{ "two stereo", &kaSIMD_Generic::MixSoundTwoSpeakerStereo, 2, 2, { 0, 1 } },
		{ "six mono", &kaSIMD_Generic::MixSoundSixSpeakerMono, 6, 1, { 0, 0, 0, 0, 0, 0 } },
		{ "six stereo", &kaSIMD_Generic::MixSoundSixSpeakerStereo, 6, 2, { 0, 1, 0, 0, 0, 1 } },
	};
	for (const Layout &l : layouts) {
		std::vector<float> samples(size_t(MIXBUFFER_SAMPLES * l.inputs)), mix(size_t(MIXBUFFER_SAMPLES * l.speakers));
		for (float &f : samples) {
			f = value(rng);
		}
		for (float &f : mix) {
			f = value(rng);
		}
		float lastV[6], currentV[6];
		for (int k = 0; k < 6; k++) {
			lastV[k] = volume(rng);
			currentV[k] = volume(rng);
		}
		// The mix starts with random content, so a kernel that overwrites instead of adding fails.
		std::vector<float> expected = mix;
		float v[6];
		for (int k = 0; k < l.speakers; k++) {
			v[k] = lastV[k];
		}
		for (int j = 0; j < MIXBUFFER_SAMPLES; j++) {
			for (int k = 0; k < l.speakers; k++) {
				expected[size_t(j * l.speakers + k)] += samples[size_t(j * l.inputs + l.source[k])] * v[k];
				// The step is added after use, so frame 0 plays at lastV. Computing lastV + j *
				// step instead would round differently and break the exact comparison.
				v[k] += (currentV[k] - lastV[k]) * (1.0f / 4096.0f);
			}
		}
		(simd.*l.kernel)(mix.data(), samples.data(), MIXBUFFER_SAMPLES, lastV, currentV);
		for (size_t i = 0; i < mix.size(); i++) {
			ASSERT_EQ(mix[i], expected[i]) << l.name << " " << i;
		}
	}
	std::vector<float> mix(MIXBUFFER_SAMPLES * 6), samples(MIXBUFFER_SAMPLES * 2);
	const float vols[6] = {};
	// The kernel accepts no other block length than MIXBUFFER_SAMPLES.
	EXPECT_DEATH(simd.MixSoundSixSpeakerStereo(mix.data(), samples.data(), 1024, vols, vols), "numSamples == MIXBUFFER_SAMPLES");
}

TEST_F(SoundKernels, MixedSamplesAreClampedAndTruncated) {
	// Values beyond the range of a short are clamped, the rest lose their fraction towards zero:
	// -32767.9 gives -32767 and -0.7 gives 0.
	const float mixed[9] = { -40000.0f, -32768.0f, -32768.5f, -32767.9f, 32766.9f, 32767.0f, 40000.0f, -0.7f, 1.9f };
	const short expected[9] = { -32768, -32768, -32768, -32767, 32766, 32767, 32767, 0, 1 };
	short out[10];
	// A marker just past the nine samples, to show that the kernel stops at its count.
	out[9] = 123;
	simd.MixedSoundToSamples(out, mixed, 9);
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(out[i], expected[i]) << mixed[i];
	}
	EXPECT_EQ(out[9], 123);
}

}  // namespace
