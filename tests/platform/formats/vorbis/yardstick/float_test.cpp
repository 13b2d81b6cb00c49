// Float output against Debian's libvorbis on the oggenc corpus.
#include <formats/rvorbis.h>
#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

#include <cstring>

#include "../OggCorpus.h"
#include "MemoryFile.h"

namespace {


// Every sample of the file, interleaved, as libvorbis decodes it.
std::vector<float> Reference(const std::vector<uint8_t> &ogg, int *channels)
{
	Memory m{&ogg, 0};
	// No close callback is given, so ov_clear frees only the decoder's own state and the caller's
	// vector stays as it was.
	ov_callbacks cb = {MemRead, MemSeek, nullptr, MemTell};
	OggVorbis_File vf;
	std::vector<float> out;
	// On failure channels keeps the caller's 0, so the channel count check in the test reports it.
	if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0)
		return out;
	*channels = ov_info(&vf, -1)->channels;
	for (;;)
	{
		float **pcm;
		int section;
		// n counts samples per channel, with 0 at the end and a negative value on an error; either
		// ends the loop. pcm holds one array per channel, which the loops below interleave.
		long n = ov_read_float(&vf, &pcm, 1024, &section);
		if (n <= 0)
			break;
		for (long i = 0; i < n; i++)
			for (int c = 0; c < *channels; c++)
				out.push_back(pcm[c][i]);
	}
	ov_clear(&vf);
	return out;
}

} // namespace

TEST(VorbisAgainstLibvorbis, FloatOutputMatches)
{
	for (const oggcorpus::Spec &spec : oggcorpus::Corpus())
	{
		const std::vector<uint8_t> &ogg = oggcorpus::Encode(spec);
		ASSERT_FALSE(ogg.empty()) << "oggenc failed for " << spec.Name();
		int channels = 0;
		std::vector<float> ref = Reference(ogg, &channels);
		ASSERT_EQ(channels, spec.channels);

		int error = -1;
		rvorbis *v = rvorbis_open_memory(ogg.data(), int(ogg.size()), &error, nullptr);
		ASSERT_NE(v, nullptr) << spec.Name() << " error " << error;
		std::vector<float> ours;
		std::vector<float> buf(4096 * channels);
		for (;;)
		{
			// The last argument is the room in floats over all channels, while n is per channel,
			// hence n * channels below.
			int n = rvorbis_get_samples_float_interleaved(v, channels, buf.data(), int(buf.size()));
			if (n <= 0)
				break;
			ours.insert(ours.end(), buf.begin(), buf.begin() + n * channels);
		}
		EXPECT_EQ(rvorbis_stream_length_in_samples(v), ref.size() / channels) << spec.Name();
		rvorbis_close(v);

		// The loop indexes ours by positions in ref, so the lengths have to agree first.
		ASSERT_EQ(ours.size(), ref.size()) << spec.Name();
		double worst = 0;
		size_t at = 0;
		for (size_t i = 0; i < ref.size(); i++)
			if (std::fabs(double(ours[i]) - ref[i]) > worst)
			{
				worst = std::fabs(double(ours[i]) - ref[i]);
				at = i;
			}
		// float rounding alone: the worst measured on the corpus is below 7e-7
		EXPECT_LT(worst, 1e-6) << spec.Name() << " at sample " << at / channels << " channel " << at % channels;
	}
}
