// 16-bit output of the fixed-point path against Debian's fixed-point Vorbis
// decoder on the oggenc corpus.
#include <formats/rvorbis.h>
#include <tremor/ivorbisfile.h>

#include <gtest/gtest.h>

#include <cstring>

#include "../OggCorpus.h"
#include "MemoryFile.h"

namespace {


// Decodes the whole file with the reference library. The library reads through a pointer to m, so
// m has to live until ov_clear. There is no close callback, as the bytes belong to the caller. If
// the open fails, channels stays as it was, and the caller's 0 then fails its check.
std::vector<int16_t> Reference(const std::vector<uint8_t> &ogg, int *channels)
{
	Memory m{&ogg, 0};
	ov_callbacks cb = {MemRead, MemSeek, nullptr, MemTell};
	OggVorbis_File vf;
	std::vector<int16_t> out;
	if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0)
		return out;
	*channels = ov_info(&vf, -1)->channels;
	char buf[8192];
	for (;;)
	{
		int section;
		// The result is a number of bytes, not samples or frames; 0 is the end and a negative
		// value an error, and both stop the loop.
		long n = ov_read(&vf, buf, sizeof(buf), &section);
		if (n <= 0)
			break;
		// Each sample is joined from two bytes, low byte first. They go through uint8_t because a
		// negative char would spread its sign into the high byte.
		for (long i = 0; i + 1 < n; i += 2)
			out.push_back(int16_t(uint16_t(uint8_t(buf[i]) | (uint8_t(buf[i + 1]) << 8))));
	}
	ov_clear(&vf);
	return out;
}

// The sizes are compared first, as the loop indexes both vectors by the length of ref. The largest
// difference is reported by frame and channel: index 7 in stereo is frame 3, channel 1.
void ExpectClose(const std::vector<int16_t> &ours, const std::vector<int16_t> &ref, int channels,
	const std::string &what)
{
	ASSERT_EQ(ours.size(), ref.size()) << what;
	int worst = 0;
	size_t at = 0;
	for (size_t i = 0; i < ref.size(); i++)
		if (std::abs(ours[i] - ref[i]) > worst)
		{
			worst = std::abs(ours[i] - ref[i]);
			at = i;
		}
	EXPECT_LE(worst, 2) << what << " at sample " << at / channels << " channel " << at % channels;
}

} // namespace

TEST(VorbisAgainstFixedPointReference, PullAndPushOutputMatch)
{
	for (const oggcorpus::Spec &spec : oggcorpus::Corpus())
	{
		const std::vector<uint8_t> &ogg = oggcorpus::Encode(spec);
		ASSERT_FALSE(ogg.empty()) << "oggenc failed for " << spec.Name();
		int channels = 0;
		std::vector<int16_t> ref = Reference(ogg, &channels);
		ASSERT_EQ(channels, spec.channels);

		rvorbis *v = rvorbis_open_memory(ogg.data(), int(ogg.size()), nullptr, nullptr);
		ASSERT_NE(v, nullptr) << spec.Name();
		std::vector<int16_t> ours, buf(4096 * channels);
		for (;;)
		{
			int n = rvorbis_get_samples_s16_interleaved(v, channels, buf.data(), int(buf.size()));
			if (n <= 0)
				break;
			ours.insert(ours.end(), buf.begin(), buf.begin() + n * channels);
		}
		rvorbis_close(v);
		ExpectClose(ours, ref, channels, spec.Name() + " pull");

		rvorbis_stream_t *s = rvorbis_stream_new();
		std::vector<int16_t> pushed;
		// The whole file is set once; the loop renews only the output window, and the first result
		// of 0 may come with no frames when the headers are done.
		rvorbis_stream_set_in(s, ogg.data(), ogg.size());
		for (;;)
		{
			size_t used = 0, made = 0;
			rvorbis_stream_set_out_s16(s, buf.data(), buf.size() / channels);
			int r = rvorbis_stream_process(s, &used, &made);
			pushed.insert(pushed.end(), buf.begin(), buf.begin() + made * channels);
			if (r != 0)
			{
				EXPECT_EQ(r, 2) << spec.Name();
				break;
			}
		}
		rvorbis_stream_free(s);
		ExpectClose(pushed, ref, channels, spec.Name() + " push");
	}
}
