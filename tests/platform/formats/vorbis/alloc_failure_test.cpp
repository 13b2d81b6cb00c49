// The Vorbis decoder with its allocations failing one at a time: opening
// reports out of memory and frees what it took (the sanitizer build checks
// leaks), the push stream and the sound-file front fail without delivering
// wrong samples, and a run in which nothing fails decodes the whole file.
#include <formats/audio_transfer.h>
#include <formats/rvorbis.h>

#include "OggCorpus.h"
#include "support/FailingAlloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

const oggcorpus::Spec kSpec = {2, 22050, 2, 0.3};

std::vector<int16_t> Linear(const std::vector<uint8_t> &ogg) {
	rvorbis *v = rvorbis_open_memory(ogg.data(), int(ogg.size()), nullptr, nullptr);
	std::vector<int16_t> out, buf(2 * 1024);
	int n;
	while (v && (n = rvorbis_get_samples_s16_interleaved(v, 2, buf.data(), int(buf.size()))) > 0)
		out.insert(out.end(), buf.begin(), buf.begin() + 2 * n);
	rvorbis_close(v);
	return out;
}

// Whatever a decode delivered is the start of the whole decode.
void ExpectPrefix(const std::vector<int16_t> &got, const std::vector<int16_t> &all, const char *what) {
	ASSERT_LE(got.size(), all.size()) << what;
	EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin())) << what << " allocation " << failAlloc::failAt;
}

TEST(VorbisAllocationFailure, OpenReadAndStream) {
	const std::vector<uint8_t> &ogg = oggcorpus::Encode(kSpec);
	ASSERT_FALSE(ogg.empty());
	const std::vector<int16_t> all = Linear(ogg);
	ASSERT_FALSE(all.empty());

	// the pull decoder over the whole file
	EXPECT_GT(failAlloc::EachFailure(
		[&] {
			int error = 0;
			rvorbis *v = rvorbis_open_memory(ogg.data(), int(ogg.size()), &error, nullptr);
			if (!v) {
				EXPECT_TRUE(failAlloc::failed);
				EXPECT_EQ(error, RVORBIS_E_OUT_OF_MEMORY);
				return;
			}
			std::vector<int16_t> got, buf(2 * 1024);
			int n;
			while ((n = rvorbis_get_samples_s16_interleaved(v, 2, buf.data(), int(buf.size()))) > 0)
				got.insert(got.end(), buf.begin(), buf.begin() + 2 * n);
			rvorbis_close(v);
			ExpectPrefix(got, all, "pull");
			if (!failAlloc::failed) {
				EXPECT_EQ(got.size(), all.size());
			}
		},
		[](bool) {}), 0);

	// the push stream fed the whole file
	EXPECT_GT(failAlloc::EachFailure(
		[&] {
			rvorbis_stream_t *s = rvorbis_stream_new();
			if (!s)
				return;
			std::vector<int16_t> got, buf(2 * 777);
			size_t pos = 0;
			int r;
			do {
				size_t used = 0, made = 0;
				rvorbis_stream_set_in(s, ogg.data() + pos, ogg.size() - pos);
				rvorbis_stream_set_out_s16(s, buf.data(), 777);
				r = rvorbis_stream_process(s, &used, &made);
				pos += used;
				got.insert(got.end(), buf.begin(), buf.begin() + long(2 * made));
			} while (r == 0);
			rvorbis_stream_free(s);
			ExpectPrefix(got, all, "push");
			if (!failAlloc::failed) {
				EXPECT_EQ(r, 2);
				EXPECT_EQ(got.size(), all.size());
			}
		},
		[](bool) {}), 0);

	// the sound-file front, with a rewind
	EXPECT_GT(failAlloc::EachFailure(
		[&] {
			void *h = audio_transfer_new(AUDIO_TYPE_OGG);
			if (!h)
				return;
			audio_transfer_set_buffer_ptr(h, AUDIO_TYPE_OGG, ogg.data(), ogg.size());
			std::vector<int16_t> got;
			if (audio_transfer_start(h, AUDIO_TYPE_OGG) && audio_transfer_seek(h, AUDIO_TYPE_OGG, 0)) {
				std::vector<int16_t> buf(2 * 512);
				size_t n = 0;
				while (audio_transfer_read_s16(h, AUDIO_TYPE_OGG, buf.data(), 512, &n) == 0 && n)
					got.insert(got.end(), buf.begin(), buf.begin() + long(2 * n));
			}
			audio_transfer_free(h, AUDIO_TYPE_OGG);
			ExpectPrefix(got, all, "front");
			if (!failAlloc::failed) {
				EXPECT_EQ(got.size(), all.size());
			}
		},
		[](bool) {}), 0);
}

}  // namespace
