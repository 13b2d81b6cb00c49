// TGA row converters: every form this processor runs against the pixel formula,
// on every width's tail, and the decoder through each form on both row orders.
#include "platform/formats/rtga_internal.h"

#include "RowPicture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

uint32_t Want(const uint8_t *p, int comp, int rgba) {
	const uint32_t a = comp == 4 ? p[3] : 255;
	return rgba ? (p[2] | p[1] << 8 | p[0] << 16 | a << 24) : (p[0] | p[1] << 8 | p[2] << 16 | a << 24);
}

// Widths 0..191 reach every tail 0..63 after zero, one and two 64-pixel spans.
// The input holds exactly the row's bytes at an odd offset (a read past it shows
// under the address sanitizer); words after the row must keep their guard.
TEST(RtgaKernels, EveryFormMatchesTheFormulaOnEveryTail) {
	std::mt19937 rng(11);
	const uint32_t guard = 0xA5A5A5A5u;
	for (int kernel = RTGA_KERNEL_PLAIN; kernel <= rtga_best_kernel(); kernel++)
		for (int comp : { 3, 4 })
			for (int rgba : { 0, 1 })
				for (int w = 0; w <= 191; w++) {
					const int offset = 1 + w % 3;
					std::vector<uint8_t> file(size_t(offset + w * comp));
					for (uint8_t &b : file)
						b = uint8_t(rng() % 5 == 0 ? 0xFF : rng());
					const uint8_t *in = file.data() + offset;
					std::vector<uint32_t> out(size_t(w) + 8, guard);
					rtga_convert_pixels(kernel, out.data(), in, w, comp, rgba);
					for (int x = 0; x < w; x++)
						ASSERT_EQ(out[x], Want(in + x * comp, comp, rgba)) << "kernel " << kernel << ", "
							<< comp * 8 << "-bit, rgba " << rgba << ", width " << w << ", pixel " << x;
					for (int x = w; x < w + 8; x++)
						ASSERT_EQ(out[x], guard) << "kernel " << kernel << ", width " << w << " wrote past the row";
				}
}

// The streaming form at every start within a 64-byte line: its whole lines,
// the pixels before and after them, and rows too short for a line.
TEST(RtgaKernels, TheStreamingFormMatchesTheFormulaAtEveryAlignment) {
	std::mt19937 rng(13);
	const uint32_t guard = 0xA5A5A5A5u;
	for (int comp : { 3, 4 })
		for (int rgba : { 0, 1 })
			for (int w : { 0, 1, 9, 17, 18, 33, 34, 35, 50, 64, 100, 191 })
				for (int start = 0; start < 16; start++) {
					std::vector<uint8_t> file(size_t(1 + w * comp));
					for (uint8_t &b : file)
						b = uint8_t(rng());
					const uint8_t *in = file.data() + 1;
					std::vector<uint32_t> words(size_t(w) + 40, guard);
					uint32_t *line = reinterpret_cast<uint32_t *>((reinterpret_cast<uintptr_t>(words.data()) + 63) & ~uintptr_t(63));
					uint32_t *out = line + start;
					rtga_stream_pixels(out, in, w, comp, rgba);
					for (int x = 0; x < w; x++)
						ASSERT_EQ(out[x], Want(in + x * comp, comp, rgba)) << comp * 8 << "-bit, rgba " << rgba
							<< ", width " << w << ", start " << start << ", pixel " << x;
					for (const uint32_t *p = words.data(); p < words.data() + words.size(); p++)
						ASSERT_TRUE((p >= out && p < out + w) || *p == guard)
							<< "width " << w << ", start " << start << " wrote outside the row";
				}
}

std::vector<uint8_t> File(int depth, int width, int height, uint8_t descriptor, size_t cut, std::mt19937 &rng) {
	std::vector<uint8_t> f = { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8),
		uint8_t(height), uint8_t(height >> 8), uint8_t(depth), descriptor };
	const size_t bytes = size_t(width) * height * (depth / 8);
	for (size_t i = 0; i < bytes - cut; i++)
		f.push_back(uint8_t(rng()));
	return f;
}

// Whole decodes through each form give the plain form's picture, top-down and
// bottom-up, and with a file that stops inside a row (the rest black).
TEST(RtgaKernels, DecodesThroughEachFormMatchThePlainForm) {
	std::mt19937 rng(12);
	for (int depth : { 24, 32 })
		for (int rgba : { 0, 1 })
			for (uint8_t descriptor : { uint8_t(0x20), uint8_t(0x00) })
				for (size_t cut : { size_t(0), size_t(100) }) {
					const std::vector<uint8_t> file = File(depth, 75, 5, descriptor, cut, rng);
					RowPicture want;
					image_row_sink wantSink = want.Sink();
					rtga_state *st = rtga_alloc();
					int w, h;
					rtga_use_kernel(st, RTGA_KERNEL_PLAIN);
					ASSERT_EQ(rtga_decode_rows(st, file.data(), unsigned(file.size()), rgba, &wantSink, &w, &h), 1);
					for (int kernel = RTGA_KERNEL_SSSE3; kernel <= rtga_best_kernel(); kernel++) {
						RowPicture got;
						image_row_sink sink = got.Sink();
						rtga_use_kernel(st, kernel);
						ASSERT_EQ(rtga_decode_rows(st, file.data(), unsigned(file.size()), rgba, &sink, &w, &h), 1);
						EXPECT_EQ(got.px, want.px) << "kernel " << kernel << ", " << depth << "-bit, rgba " << rgba
							<< ", descriptor " << int(descriptor) << ", cut " << cut;
					}
					rtga_free(st);
				}
}

// A picture with more rows than the cache keeps goes out through the streaming
// stores; its rows, 4,120 bytes apart so that each starts elsewhere in a line,
// are the plain form's, from both row orders and from a file cut short.
TEST(RtgaKernels, ALargePictureDecodesAsThePlainFormDoes) {
	std::mt19937 rng(14);
	const int width = 1030, height = int(RTGA_STREAM_BYTES / (4u * 1030u)) + 1;
	for (int depth : { 24, 32 })
		for (int rgba : { 0, 1 })
			for (uint8_t descriptor : { uint8_t(0x20), uint8_t(0x00) }) {
				const size_t cut = descriptor ? 0 : 5000;
				const std::vector<uint8_t> file = File(depth, width, height, descriptor, cut, rng);
				rtga_state *st = rtga_alloc();
				RowPicture want, got;
				image_row_sink wantSink = want.Sink(), sink = got.Sink();
				int w, h;
				rtga_use_kernel(st, RTGA_KERNEL_PLAIN);
				ASSERT_EQ(rtga_decode_rows(st, file.data(), unsigned(file.size()), rgba, &wantSink, &w, &h), 1);
				rtga_use_kernel(st, rtga_best_kernel());
				ASSERT_EQ(rtga_decode_rows(st, file.data(), unsigned(file.size()), rgba, &sink, &w, &h), 1);
				EXPECT_TRUE(got.px == want.px) << depth << "-bit, rgba " << rgba << ", descriptor "
					<< int(descriptor);
				rtga_free(st);
			}
}

}  // namespace
