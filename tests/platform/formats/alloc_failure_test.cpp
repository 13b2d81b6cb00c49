// The image and sound-file decoders with their allocations failing one at a
// time: each failure comes back as no memory (never as bad input, never as
// success), nothing it took is left behind (the sanitizer build checks leaks),
// and the decoder serves the next file; a run in which nothing fails decodes
// whole.
#include <formats/audio_transfer.h>
#include <formats/image.h>
#include <formats/rdds.h>
#include <formats/rjpeg.h>
#include <formats/rtga.h>

#include "ImageFiles.h"
#include "RowPicture.h"
#include "WavImage.h"
#include "support/FailingAlloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// A row decode with a fresh decoder, then (allocations no longer failing) the
// same file again through the same decoder.
template <typename State>
int DecodeTwice(State *(*alloc)(), void (*release)(State *),
	int (*decode)(State *, const uint8_t *, unsigned, int, const image_row_sink *, int *, int *),
	const std::vector<uint8_t> &file, RowPicture &pic) {
	State *st = alloc();
	if (!st)
		return IMAGE_DECODE_NO_MEMORY;
	image_row_sink sink = pic.Sink();
	const int r = decode(st, file.data(), unsigned(file.size()), 1, &sink, nullptr, nullptr);
	failAlloc::Disarm();
	RowPicture again;
	sink = again.Sink();
	EXPECT_EQ(decode(st, file.data(), unsigned(file.size()), 1, &sink, nullptr, nullptr), IMAGE_DECODE_OK);
	release(st);
	return r;
}

using RowDecoder = std::function<int(const std::vector<uint8_t> &, RowPicture &)>;

TEST(AllocationFailure, RowDecodersReportNoMemory) {
	struct Case {
		const char *name;
		std::vector<uint8_t> file;
		RowDecoder decode;
	};
	RowDecoder tga = [](const std::vector<uint8_t> &file, RowPicture &pic) {
		return DecodeTwice(rtga_alloc, rtga_free, rtga_decode_rows, file, pic);
	};
	RowDecoder jpeg = [](const std::vector<uint8_t> &file, RowPicture &pic) {
		return DecodeTwice(rjpeg_alloc, rjpeg_free, rjpeg_decode_rows, file, pic);
	};
	const Case cases[] = {
		{ "tga", image_files::TgaFile(), tga },
		{ "baseline jpeg", image_files::JpegFile("baseline-420.jpg"), jpeg },
		{ "progressive jpeg", image_files::JpegFile("progressive-420.jpg"), jpeg },
		{ "jpeg of two scans", image_files::JpegFile("two-scans-420.jpg"), jpeg },
	};
	for (const Case &c : cases) {
		ASSERT_FALSE(c.file.empty()) << c.name;
		int failures = 0;
		const int allocations = failAlloc::EachFailure(
			[&] {
				RowPicture pic;
				const int r = c.decode(c.file, pic);
				if (failAlloc::failed) {
					failures++;
					EXPECT_EQ(r, IMAGE_DECODE_NO_MEMORY) << c.name << " allocation " << failAlloc::failAt;
				} else {
					EXPECT_EQ(r, IMAGE_DECODE_OK) << c.name;
					EXPECT_EQ(pic.rowsDone, int(pic.height)) << c.name;
				}
			},
			[](bool) {});
		EXPECT_GT(allocations, 0) << c.name;
		EXPECT_EQ(failures, allocations) << c.name;
	}
}

// The decode front's stepwise decode of each type: -3 for no memory.
TEST(AllocationFailure, StepwiseDecodesReportNoMemory) {
	struct Case {
		const char *name;
		int type;
		std::vector<uint8_t> file;
	};
	const Case cases[] = {
		{ "tga", IMAGE_TYPE_TGA, image_files::TgaFile() },
		{ "dds", IMAGE_TYPE_DDS, image_files::DdsFile() },
		{ "baseline jpeg", IMAGE_TYPE_JPEG, image_files::JpegFile("baseline-420.jpg") },
		{ "progressive jpeg", IMAGE_TYPE_JPEG, image_files::JpegFile("progressive-420.jpg") },
		{ "jpeg of two scans", IMAGE_TYPE_JPEG, image_files::JpegFile("two-scans-420.jpg") },
	};
	for (Case c : cases) {
		ASSERT_FALSE(c.file.empty()) << c.name;
		const int allocations = failAlloc::EachFailure(
			[&] {
				void *h = image_transfer_new(c.type);
				int r = IMAGE_PROCESS_NO_MEMORY;
				uint32_t *image = nullptr;
				if (h) {
					image_transfer_set_buffer_ptr(h, c.type, c.file.data(), int(c.file.size()));
					if (image_transfer_start(h, c.type)) {
						unsigned w = 0, hh = 0;
						for (int i = 0; i < 100000; i++) {
							while (image_transfer_iterate(h, c.type)) {
							}
							r = image_transfer_process(h, c.type, &image, int(c.file.size()), &w, &hh, 1);
							if (r != 0)
								break;
						}
					}
					image_transfer_free(h, c.type);
				}
				// the JPEG driver's steps fall back on the whole-file decode: a failure
				// there may still end in the image
				if (failAlloc::failed && r != 1) {
					EXPECT_EQ(r, IMAGE_PROCESS_NO_MEMORY) << c.name << " allocation " << failAlloc::failAt;
				} else {
					EXPECT_EQ(r, 1) << c.name;
					EXPECT_NE(image, nullptr) << c.name;
				}
				std::free(image);
			},
			[](bool) {});
		EXPECT_GT(allocations, 0) << c.name;
	}
}

// The sound-file front over a WAV file and its conversions: a failure reads
// nothing or fails the start, and never delivers wrong samples.
TEST(AllocationFailure, SoundFileFrontOverWav) {
	const std::vector<int16_t> pcm = { 1, -2, 300, -400, 5000, -6000, 7, 8 };
	const std::vector<uint8_t> file = wavimage::Pcm16(pcm, 2);
	failAlloc::EachFailure(
		[&] {
			void *h = audio_transfer_new(AUDIO_TYPE_WAV);
			std::vector<float> out(pcm.size());
			size_t n = 0;
			bool started = false;
			if (h) {
				audio_transfer_set_buffer_ptr(h, AUDIO_TYPE_WAV, file.data(), file.size());
				started = audio_transfer_start(h, AUDIO_TYPE_WAV);
				if (started)
					audio_transfer_read_f32(h, AUDIO_TYPE_WAV, out.data(), pcm.size() / 2, &n);
				audio_transfer_free(h, AUDIO_TYPE_WAV);
			}
			if (!failAlloc::failed) {
				EXPECT_TRUE(started);
				ASSERT_EQ(n, pcm.size() / 2);
			}
			for (size_t i = 0; i < n * 2; i++)
				EXPECT_FLOAT_EQ(out[i] * 32768.0f, float(pcm[i])) << i;
		},
		[](bool) {});
}

}  // namespace
