// Image decode front: each image type reaches its decoder's stepwise calls and
// hands back the same image as the decoder's own interface; other types select
// nothing; the animation and stream calls are stubs.
#include <formats/image.h>
#include <formats/rdds.h>
#include <formats/rjpeg.h>
#include <formats/rtga.h>

#include "ImageFiles.h"
#include "RowPicture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using image_files::DdsFile;
using image_files::JpegFile;
using image_files::TgaFile;

// Takes one file from image_transfer_new to image_transfer_free and returns a copy of the pixels.
// The vector stays empty unless the decode ends with 1, and w and h are used only in that case.
std::vector<uint32_t> Front(int type, std::vector<uint8_t> &file, int rgba, unsigned &w, unsigned &h) {
	void *handle = image_transfer_new(type);
	EXPECT_NE(handle, nullptr);
	image_transfer_set_buffer_ptr(handle, type, file.data(), int(file.size()));
	EXPECT_EQ(image_transfer_start(handle, type), 1);
	EXPECT_EQ(image_transfer_is_valid(handle, type), 1);
	uint32_t *image = nullptr;
	int res = 0;
	// A result of 0 asks for another call; the limit turns a decode that never ends into a failed
	// expectation instead of a hang.
	for (int i = 0; i < 10000 && res == 0; i++)
		res = image_transfer_process(handle, type, &image, int(file.size()), &w, &h, rgba);
	EXPECT_EQ(res, 1) << type;
	std::vector<uint32_t> px;
	if (res == 1)
		px.assign(image, image + size_t(w) * h);
	std::free(image);
	image_transfer_free(handle, type);
	return px;
}

TEST(ImageTransfer, EachTypeMatchesItsDecoder) {
	std::vector<uint8_t> tga = TgaFile(), dds = DdsFile(), jpeg = JpegFile();
	ASSERT_FALSE(jpeg.empty());
	unsigned w, h;
	// TGA and JPEG against their row decodes
	RowPicture tp, jp;
	image_row_sink ts = tp.Sink(), js = jp.Sink();
	rtga_state *t = rtga_alloc();
	// The rgba argument has to equal the one given to Front for the same file, 0 for TGA and 1 for
	// JPEG, or the two pictures could differ in channel order.
	ASSERT_EQ(rtga_decode_rows(t, tga.data(), unsigned(tga.size()), 0, &ts, nullptr, nullptr), 1);
	rtga_free(t);
	EXPECT_EQ(Front(IMAGE_TYPE_TGA, tga, 0, w, h), tp.px);
	EXPECT_EQ(w, 5u);
	rjpeg_handle *j = rjpeg_alloc();
	ASSERT_EQ(rjpeg_decode_rows(j, jpeg.data(), unsigned(jpeg.size()), 1, &js, nullptr, nullptr), 1);
	rjpeg_free(j);
	EXPECT_EQ(Front(IMAGE_TYPE_JPEG, jpeg, 1, w, h), jp.px);
	// DDS against the block decoder
	std::vector<uint32_t> px = Front(IMAGE_TYPE_DDS, dds, 1, w, h);
	ASSERT_EQ(px.size(), 32u);
	uint32_t block[2][16];
	// The two 8-byte blocks follow the 128-byte header, at 128 and 136. A pitch of 16 bytes is
	// four 4-byte pixels, so each block unpacks into 16 consecutive words.
	rdds_decode_block_bc1(&dds[128], reinterpret_cast<uint8_t *>(block[0]), 16);
	rdds_decode_block_bc1(&dds[136], reinterpret_cast<uint8_t *>(block[1]), 16);
	// Pixel x = 5, y = 2 is px[21] in the 8-wide image and block[1][9] in the right-hand block.
	for (int y = 0; y < 4; y++)
		for (int x = 0; x < 8; x++)
			EXPECT_EQ(px[y * 8 + x], block[x / 4][y * 4 + x % 4]);
}

TEST(ImageTransfer, JpegDriverAndTypeSpecificCalls) {
	std::vector<uint8_t> jpeg = JpegFile(), dds = DdsFile();
	void *h = image_transfer_new(IMAGE_TYPE_JPEG);
	image_transfer_set_buffer_ptr(h, IMAGE_TYPE_JPEG, jpeg.data(), int(jpeg.size()));
	image_transfer_set_rgba(h, IMAGE_TYPE_JPEG, 1);
	ASSERT_EQ(image_transfer_start(h, IMAGE_TYPE_JPEG), 1);
	int steps = 0;
	while (image_transfer_iterate(h, IMAGE_TYPE_JPEG))
		steps++;
	EXPECT_GT(steps, 0);
	// iterate also answers 0 when it waits for data, so this tells a finished run from a starved
	// one.
	EXPECT_EQ(image_transfer_need_more(h, IMAGE_TYPE_JPEG), 0);
	uint32_t *image = nullptr;
	unsigned w, hh;
	// With the steps already run to their end, a single process call has to deliver the image.
	EXPECT_EQ(image_transfer_process(h, IMAGE_TYPE_JPEG, &image, int(jpeg.size()), &w, &hh, 1), 1);
	std::free(image);
	image_transfer_free(h, IMAGE_TYPE_JPEG);

	void *d = image_transfer_new(IMAGE_TYPE_DDS);
	image_transfer_set_buffer_ptr(d, IMAGE_TYPE_DDS, dds.data(), int(dds.size()));
	rdds_gpu_layout layout;
	EXPECT_EQ(image_transfer_get_gpu_layout(d, IMAGE_TYPE_DDS, int(dds.size()), &layout), 1);
	EXPECT_EQ(layout.upload_format, 1);
	// The handle is still the DDS one; the type argument alone makes the answer 0.
	EXPECT_EQ(image_transfer_get_gpu_layout(d, IMAGE_TYPE_TGA, int(dds.size()), &layout), 0);
	// The picture has 8 x 4 = 32 pixels, one more than this limit, so process refuses it with -2.
	image_transfer_set_max_pixels(d, IMAGE_TYPE_DDS, 31);
	EXPECT_EQ(image_transfer_process(d, IMAGE_TYPE_DDS, &image, int(dds.size()), &w, &hh, 1), -2);
	image_transfer_free(d, IMAGE_TYPE_DDS);

	void *t = image_transfer_new(IMAGE_TYPE_TGA);
	// No buffer is set here. iterate has to answer 0 for TGA so that a loop written for the JPEG
	// driver ends at once.
	EXPECT_EQ(image_transfer_need_more(t, IMAGE_TYPE_TGA), 0);
	EXPECT_EQ(image_transfer_iterate(t, IMAGE_TYPE_TGA), 0);
	image_transfer_free(t, IMAGE_TYPE_TGA);
}

TEST(ImageTransfer, OtherTypesAndStubs) {
	for (int type : { 0, 1, 3, 5, 7, -1 }) {
		EXPECT_EQ(image_transfer_new(type), nullptr);
		EXPECT_EQ(image_transfer_start(nullptr, type), 0);
		EXPECT_EQ(image_transfer_is_valid(nullptr, type), 0);
		uint32_t *image = nullptr;
		unsigned w, h;
		// This 0 is the same value that asks for another call during a decode, so a caller must
		// check the handle or the start result before looping.
		EXPECT_EQ(image_transfer_process(nullptr, type, &image, 0, &w, &h, 1), 0);
		image_transfer_free(nullptr, type);
	}
	EXPECT_EQ(image_transfer_is_10bit(nullptr, IMAGE_TYPE_JPEG), 0);
	EXPECT_EQ(image_transfer_is_fp16(nullptr, IMAGE_TYPE_DDS), 0);
	EXPECT_EQ(image_transfer_anim_new(nullptr, 0, 0), nullptr);
	EXPECT_EQ(image_transfer_anim_stream_duration_ns(nullptr), 0);
	EXPECT_EQ(image_transfer_anim_stream_frame_time_ns(nullptr), -1);
	// The outputs start away from zero to show that the stub writes them.
	int a = 5, b = 5, c = 5;
	EXPECT_EQ(image_transfer_anim_stream_new_avail(nullptr, 0, 0, 0, &a, &b, &c), nullptr);
	EXPECT_EQ(a + b + c, 0);
	a = b = 5;
	image_transfer_anim_stream_pin_span(nullptr, 0, &a, &b);
	EXPECT_EQ(a + b, 0);
	int64_t t = 9;
	EXPECT_EQ(image_transfer_anim_stream_seek_step(nullptr, 1, &t), -1);
	EXPECT_EQ(t, 0);
	// Nothing is compared here: the call only has to return when given null outputs.
	image_transfer_anim_stream_next_span(nullptr, 0, nullptr, nullptr);
}

}  // namespace
