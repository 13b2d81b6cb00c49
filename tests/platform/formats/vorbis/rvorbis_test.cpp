// Vorbis decoder: the transform against its formula, header refusals, seeking
// against linear decoding, the push stream fed in pieces, chained streams,
// the packet interface and output-mode switches, on the oggenc corpus.
#include <formats/rvorbis.h>

#include "platform/formats/vorbis/rvorbis_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include "OggCorpus.h"
#include "OggPages.h"

namespace {

// The expected values below count on these channel numbers: pulled vectors are interleaved, so
// kStereo gives two values per frame and kMono one.
const oggcorpus::Spec kStereo = {2, 44100, 3, 1.5};
const oggcorpus::Spec kMono = {1, 22050, 1, 1.0};

// The decoder takes the buffer size in values but returns frames, hence the factor of channels on
// each copy: piece 4096 with 2 channels offers 8192 values, and a return of 100 appends 200. A
// result of 0 or less ends the loop.
template <typename T>
std::vector<T> PullAll(rvorbis *v, int channels, int piece = 4096)
{
	std::vector<T> out, buf(size_t(piece) * channels);
	for (;;)
	{
		int n;
		// The choice must be made at compile time: buf.data() is a float or an int16_t pointer,
		// and the branch for the other type would not compile.
		if constexpr (std::is_same<T, float>::value)
			n = rvorbis_get_samples_float_interleaved(v, channels, buf.data(), int(buf.size()));
		else
			n = rvorbis_get_samples_s16_interleaved(v, channels, buf.data(), int(buf.size()));
		if (n <= 0)
			break;
		out.insert(out.end(), buf.begin(), buf.begin() + long(n) * channels);
	}
	return out;
}

// A failed open is recorded as a test failure and gives an empty vector, so the caller goes on to
// its own comparisons without a null decoder.
template <typename T>
std::vector<T> PullFile(const std::vector<uint8_t> &ogg, int channels)
{
	rvorbis *v = rvorbis_open_memory(ogg.data(), int(ogg.size()), nullptr, nullptr);
	EXPECT_NE(v, nullptr);
	if (!v)
		return {};
	std::vector<T> out = PullAll<T>(v, channels);
	rvorbis_close(v);
	return out;
}

// Feeds the file in pieces whose sizes come from next(), draining into an
// output window of outFrames; returns the frames and the last result.
std::vector<int16_t> Push(const std::vector<uint8_t> &ogg, int channels, const std::function<size_t()> &next,
	int *last = nullptr, size_t outFrames = 777)
{
	rvorbis_stream_t *s = rvorbis_stream_new();
	std::vector<int16_t> out, buf(outFrames * size_t(channels));
	size_t pos = 0, fed = 0;
	int r = 1;
	for (;;)
	{
		// More of the file is offered once the decoder has consumed everything offered before.
		// next() may return 0, and the decoder is then called with an empty input window.
		if (pos == fed && fed < ogg.size())
			fed = std::min(ogg.size(), fed + next());
		size_t used = 0, made = 0;
		// Both windows are set anew for each call. Input restarts at pos, the first byte not yet
		// consumed, and output at the start of buf, which has just been copied out.
		rvorbis_stream_set_in(s, ogg.data() + pos, fed - pos);
		rvorbis_stream_set_out_s16(s, buf.data(), outFrames);
		r = rvorbis_stream_process(s, &used, &made);
		out.insert(out.end(), buf.begin(), buf.begin() + long(made) * channels);
		pos += used;
		// A result of 1 asks for more input, so it ends the loop only when the whole file has been
		// consumed; -1 and 2 end it at once, and 0 means call again.
		if (r == -1 || r == 2 || (r == 1 && pos == ogg.size()))
			break;
	}
	rvorbis_stream_free(s);
	if (last)
		*last = r;
	return out;
}

} // namespace

TEST(VorbisTransform, MatchesTheFormulaForEveryBlockSize)
{
	for (int n : {64, 128, 256, 2048, 8192})
	{
		rvorbis f;
		// No header is parsed here, so the structure starts zeroed and the block size, the tables
		// in slot 0 and the scratch memory are set by hand.
		std::memset(&f, 0, sizeof(f));
		f.blocksize_1 = n;
		ASSERT_EQ(vorb_init_blocksize(&f, 0, n), 1);
		f.temp_memory_required = unsigned(2 * n);
		std::vector<char> scratch(size_t(4 * n));
		f.scratch = scratch.data();
		// A single coefficient of 1.0 turns the transform into one cosine, which the formula gives
		// directly. The positions cover both ends of the n / 2 inputs and one past their middle:
		// 0, 1, 19 and 31 for n = 64.
		for (int k : {0, 1, n / 4 + 3, n / 2 - 1})
		{
			std::vector<float> x(size_t(n), 0.0f);
			std::vector<int32_t> q(size_t(n), 0);
			x[size_t(k)] = 1.0f;
			// The fixed-point input has 28 fraction bits, so 1 << 28 is 1.0 and the result is
			// divided by 268435456 before it is compared.
			q[size_t(k)] = 1 << 28;
			// Both transforms work in place: the input fills the first n / 2 entries at most, and
			// the output takes all n, which is why the vectors have n entries.
			vorb_inverse_mdct(x.data(), n, &f, 0);
			vorb_inverse_mdct_q(q.data(), n, &f, 0);
			double worst = 0, worstq = 0;
			for (int i = 0; i < n; i++)
			{
				double y = std::cos(M_PI / (2.0 * n) * (2 * i + 1 + n / 2.0) * (2 * k + 1));
				worst = std::max(worst, std::fabs(x[size_t(i)] - y));
				worstq = std::max(worstq, std::fabs(q[size_t(i)] / 268435456.0 - y));
			}
			EXPECT_LT(worst, 2e-5) << "n " << n << " k " << k;
			// The fixed-point bound is ten times tighter than the float one; 2e-6 is about 537
			// steps of 2^-28.
			EXPECT_LT(worstq, 2e-6) << "fixed n " << n << " k " << k;
		}
		// all-zero input stays zero in fixed point
		std::vector<int32_t> zero(size_t(n), 0);
		vorb_inverse_mdct_q(zero.data(), n, &f, 0);
		EXPECT_EQ(std::count(zero.begin(), zero.end(), 0), n);
		// the F31 window: 1.0 saturates, the last entry of 256 stays below it
		if (n == 256)
		{
			// The sine is rounded to float and squared as float before the outer sine, because the
			// comparisons below are exact and need the same intermediate rounding. For n = 256, w
			// is about 1 - 1.75e-9: as a float that is 1.0, but times 2^31 it rounds to
			// 2147483644, three below INT32_MAX.
			float s = float(std::sin((n / 2 - 0.5) * M_PI / n));
			double w = std::sin(M_PI / 2 * double(s * s));
			EXPECT_LT(f.tf[0].window_q[n / 2 - 1], INT32_MAX);
			EXPECT_EQ(f.tf[0].window_q[n / 2 - 1], int32_t(std::llround(w * 2147483648.0)));
			EXPECT_EQ(f.tf[0].window[n / 2 - 1], float(w));
		}
		f.scratch = nullptr; // the test's own
		vorb_deinit(&f);
	}
}

TEST(VorbisBits, ReadsBitsAndSegmentsOfBarePackets)
{
	std::vector<uint8_t> data(300);
	// The factor 37 is odd, so the bytes take 256 different values before they repeat, and a
	// skipped or doubled byte changes the result. The first six are 11, 48, 85, 122, 159 and 196.
	for (size_t i = 0; i < data.size(); i++)
		data[i] = uint8_t(i * 37 + 11);
	rvorbis f;
	std::memset(&f, 0, sizeof(f));
	f.packet_mode = 1;
	vorb_packet_source(&f, data.data(), int(data.size()));
	ASSERT_EQ(vorb_maybe_start_packet(&f), 1);
	EXPECT_EQ(vorb_get_bits(&f, 0), 0u);
	// Bits come lowest first, so 32 of them are four bytes in little-endian order, here
	// 0x7A55300B. The top byte is widened to unsigned before its shift, since shifting an int that
	// far could overflow.
	EXPECT_EQ(vorb_get_bits(&f, 32), uint32_t(data[0] | data[1] << 8 | data[2] << 16) | uint32_t(data[3]) << 24);
	EXPECT_EQ(vorb_get_bits(&f, 4), uint32_t(data[4] & 15));
	// This read crosses a byte boundary: the high half of data[4] (0x9F) gives 9 as the low four
	// bits, and data[5] (0xC4) goes above it, making 0xC49.
	EXPECT_EQ(vorb_get_bits(&f, 12), uint32_t((data[4] >> 4) | data[5] << 4));
	// the rest arrives as a segment of 255 bytes, then one of 45
	int count = 6;
	// The count starts at 6 because 32 + 4 + 12 bits have already used up six whole bytes.
	while (vorb_get8_packet_raw(&f) != EOP)
		count++;
	EXPECT_EQ(count, 300);
	EXPECT_EQ(f.last_seg, 1);
	// Reading past the end of the packet gives zero bits instead of data, and valid_bits becomes
	// -1 to mark that state.
	EXPECT_EQ(vorb_get_bits(&f, 8), 0u);
	EXPECT_EQ(f.valid_bits, -1);

	// a packet of exactly 255 bytes ends after them
	vorb_packet_source(&f, data.data(), 255);
	ASSERT_EQ(vorb_maybe_start_packet(&f), 1);
	// The first packet left last_seg at 1, so it is cleared before this one is read. In Ogg lacing
	// a segment of 255 bytes says that the packet goes on, which makes exactly 255 the edge case.
	f.last_seg = 0;
	count = 0;
	while (vorb_get8_packet_raw(&f) != EOP)
		count++;
	EXPECT_EQ(count, 255);
}

TEST(VorbisOpen, RefusesBadHeadersWithTheirCodes)
{
	const std::vector<uint8_t> &ogg = oggcorpus::Encode(kMono);
	ASSERT_FALSE(ogg.empty());
	std::vector<oggpages::Page> pages = oggpages::Split(ogg);
	ASSERT_GE(pages.size(), 3u);
	struct Case { const char *what; std::function<std::vector<uint8_t>()> make; int error; };
	// Builds a case that changes the body of the first page and joins the pages again. The edit is
	// captured by copy, because the parameter no longer exists when make() is called; pages
	// outlives the cases and is captured by reference.
	auto withId = [&](std::function<void(std::vector<uint8_t> &)> edit) {
		return [&, edit] {
			std::vector<oggpages::Page> p = pages;
			edit(p[0].body);
			return oggpages::Join(p);
		};
	};
	// In the identification packet byte 7 starts the version, 11 is the channel count, 12 to 15
	// the rate, 28 the two block sizes and 29 the framing bit. Byte 28 holds exponents, the short
	// block in the low half: 0x9A is short 1024 with long 512, and 0xB5 is short 32 with long
	// 2048. An error of -1 in the table stands for any nonzero code.
	const Case cases[] = {
		{"no capture pattern", [&] { std::vector<uint8_t> f = ogg; f[0] = 'X'; return f; }, RVORBIS_E_MISSING_CAPTURE_PATTERN},
		{"stream version 1", [&] { std::vector<uint8_t> f = ogg; f[4] = 1; return f; }, RVORBIS_E_INVALID_STREAM_VERSION},
		{"empty", [&] { return std::vector<uint8_t>(ogg.begin(), ogg.begin()); }, RVORBIS_E_MISSING_CAPTURE_PATTERN},
		{"first page not a beginning", [&] { std::vector<oggpages::Page> p = pages; p[0].flags = 0; return oggpages::Join(p); }, RVORBIS_E_INVALID_FIRST_PAGE},
		{"first page holds more", [&] {
			// The lacing entry and the body byte are added together, so the page stays consistent
			// and differs only in holding a second, one-byte packet.
			std::vector<oggpages::Page> p = pages;
			p[0].lacing.push_back(1);
			p[0].body.push_back(0);
			return oggpages::Join(p); }, RVORBIS_E_INVALID_FIRST_PAGE},
		{"zero channels", withId([](std::vector<uint8_t> &b) { b[11] = 0; }), RVORBIS_E_INVALID_FIRST_PAGE},
		{"17 channels", withId([](std::vector<uint8_t> &b) { b[11] = 17; }), RVORBIS_E_TOO_MANY_CHANNELS},
		{"zero rate", withId([](std::vector<uint8_t> &b) { std::memset(&b[12], 0, 4); }), RVORBIS_E_INVALID_FIRST_PAGE},
		{"short block above long", withId([](std::vector<uint8_t> &b) { b[28] = 0x9A; }), RVORBIS_E_INVALID_SETUP},
		{"block size 32", withId([](std::vector<uint8_t> &b) { b[28] = 0xB5; }), RVORBIS_E_INVALID_SETUP},
		{"no framing bit", withId([](std::vector<uint8_t> &b) { b[29] = 0; }), RVORBIS_E_INVALID_FIRST_PAGE},
		{"version 1", withId([](std::vector<uint8_t> &b) { b[7] = 1; }), RVORBIS_E_INVALID_FIRST_PAGE},
		{"cut in the setup header", [&] { return std::vector<uint8_t>(ogg.begin(), ogg.begin() + long(pages[0].body.size() + 28 + 40)); }, -1},
	};
	for (const Case &c : cases)
	{
		std::vector<uint8_t> file = c.make();
		int error = 0;
		// data() of an empty vector may be null, so the empty case passes a valid pointer with
		// length 0 and tests the length alone.
		rvorbis *v = rvorbis_open_memory(file.empty() ? ogg.data() : file.data(), int(file.size()), &error, nullptr);
		EXPECT_EQ(v, nullptr) << c.what;
		if (c.error >= 0)
			EXPECT_EQ(error, c.error) << c.what;
		else
			EXPECT_NE(error, 0) << c.what;
		rvorbis_close(v);
	}
	// 16 channels and block sizes 64 / 8192 pass the identification header
	std::vector<oggpages::Page> p = pages;
	p[0].body[11] = 16;
	// 0xD6 holds the exponents 6 and 13, which are 2^6 = 64 and 2^13 = 8192. The header parser is
	// then called directly on the packet, because the rest of this file was not encoded for these
	// sizes.
	p[0].body[28] = 0xD6;
	rvorbis f;
	std::memset(&f, 0, sizeof(f));
	f.stream = f.stream_start = p[0].body.data();
	f.stream_end = f.stream + p[0].body.size();
	EXPECT_EQ(vorb_parse_id_header(&f), 1);
	EXPECT_EQ(f.blocksize_0, 64);
	EXPECT_EQ(f.blocksize_1, 8192);
}

TEST(VorbisOpen, DecodesIntoACallerArena)
{
	const std::vector<uint8_t> &ogg = oggcorpus::Encode(kStereo);
	std::vector<float> heap = PullFile<float>(ogg, 2);
	rvorbis *probe = rvorbis_open_memory(ogg.data(), int(ogg.size()), nullptr, nullptr);
	ASSERT_NE(probe, nullptr);
	rvorbis_info info = rvorbis_get_info(probe);
	rvorbis_close(probe);

	// The sizes reported by a decoder on the heap determine the arena, with 64 KiB to spare. The
	// probe is closed before the arena is used; its info was returned by value.
	std::vector<char> arena(info.setup_memory_required + info.temp_memory_required + 65536);
	rvorbis_alloc alloc = {arena.data(), int(arena.size())};
	rvorbis *v = rvorbis_open_memory(ogg.data(), int(ogg.size()), nullptr, &alloc);
	ASSERT_NE(v, nullptr);
	// The comparison is exact: where the memory comes from must not change a single sample.
	EXPECT_EQ(PullAll<float>(v, 2), heap);
	rvorbis_close(v);

	// an arena too small is refused, not overrun
	rvorbis_alloc tiny = {arena.data(), 4096};
	int error = 0;
	EXPECT_EQ(rvorbis_open_memory(ogg.data(), int(ogg.size()), &error, &tiny), nullptr);
	EXPECT_EQ(error, RVORBIS_E_OUT_OF_MEMORY);
}

TEST(VorbisPull, ChannelRequestsAndOutputModes)
{
	const std::vector<uint8_t> &ogg = oggcorpus::Encode(kStereo);
	std::vector<float> two = PullFile<float>(ogg, 2);
	std::vector<float> three = PullFile<float>(ogg, 3);
	std::vector<float> one = PullFile<float>(ogg, 1);
	ASSERT_EQ(three.size() / 3, two.size() / 2);
	ASSERT_EQ(one.size(), two.size() / 2);
	for (size_t i = 0; i < one.size(); i++)
	{
		// Extra channels are filled with silence and missing ones are dropped, not mixed: a
		// request for 3 gives left, right and 0, and a request for 1 gives the left channel
		// unchanged.
		ASSERT_EQ(three[3 * i], two[2 * i]);
		ASSERT_EQ(three[3 * i + 1], two[2 * i + 1]);
		ASSERT_EQ(three[3 * i + 2], 0.0f);
		ASSERT_EQ(one[i], two[2 * i]);
	}

	// switching paths between reads loses and doubles no sample
	rvorbis *v = rvorbis_open_memory(ogg.data(), int(ogg.size()), nullptr, nullptr);
	ASSERT_NE(v, nullptr);
	std::vector<float> mixed;
	float fb[2 * 300];
	int16_t sb[2 * 300];
	// Even turns read floats and odd turns 16-bit samples, 300 frames at a time, from the same
	// decoder, so every read after the first follows a change of path.
	for (int turn = 0;; turn++)
	{
		int n;
		if (turn % 2 == 0)
		{
			n = rvorbis_get_samples_float_interleaved(v, 2, fb, 2 * 300);
			mixed.insert(mixed.end(), fb, fb + 2 * n);
		}
		else
		{
			n = rvorbis_get_samples_s16_interleaved(v, 2, sb, 2 * 300);
			// Dividing by 32768 brings the 16-bit samples to the scale of the float output, so
			// both kinds can go into one vector.
			for (int i = 0; i < 2 * n; i++)
				mixed.push_back(sb[i] / 32768.0f);
		}
		if (n == 0)
			break;
	}
	rvorbis_close(v);
	ASSERT_EQ(mixed.size(), two.size());
	// The bound is two and a half 16-bit steps, wide enough for samples that went through 16 bits.
	// A lost or doubled frame would already show in the size check above.
	for (size_t i = 0; i < two.size(); i++)
		ASSERT_NEAR(mixed[i], two[i], 2.5 / 32768) << i;
}

TEST(VorbisPull, PathSwitchesKeepHeldSamplesWithinOneStep)
{
	struct Case { int32_t f28; int16_t s16; };
	// One 16-bit step is 2^28 / 2^15 = 8192, so 4096 is exactly half a step. Halves round away
	// from zero: 4096 gives 1, -4096 gives -1, and 3 << 12 is 1.5 steps and gives 2. Full scale 1
	// << 28 would be 32768 and is clipped to 32767.
	const Case cases[] = {{INT32_MIN, -32768}, {INT32_MAX, 32767}, {4096, 1}, {4095, 0}, {-4096, -1},
		{-4095, 0}, {3 << 12, 2}, {-(3 << 12), -2}, {1 << 28, 32767}, {-(1 << 28), -32768}};
	for (const Case &c : cases)
		EXPECT_EQ(vorb_sample_s16(c.f28), c.s16) << c.f28;

	const std::vector<uint8_t> &ogg = oggcorpus::Encode(kStereo);
	std::vector<float> lin = PullFile<float>(ogg, 2);
	rvorbis *v = rvorbis_open_memory(ogg.data(), int(ogg.size()), nullptr, nullptr);
	ASSERT_NE(v, nullptr);
	std::vector<float> head(2 * 1500);
	// The buffer of 3000 values holds 1500 frames, and the full count must come back, because the
	// comparison below starts right after them.
	ASSERT_EQ(rvorbis_get_samples_float_interleaved(v, 2, head.data(), int(head.size())), 1500);
	// Changing to fixed point and back with no read between converts the samples the decoder still
	// holds twice, which is the rounding the bound below allows for.
	rvorbis_set_output_mode(v, 1);
	rvorbis_set_output_mode(v, 0);
	std::vector<float> rest = PullAll<float>(v, 2);
	rvorbis_close(v);
	ASSERT_EQ(head.size() + rest.size(), lin.size());
	// a step of 2^-28, and the float rounding of the value converted back
	for (size_t i = 0; i < rest.size(); i++)
		ASSERT_NEAR(rest[i], lin[head.size() + i], 2.0 / 268435456.0 + std::fabs(lin[head.size() + i]) * 0x1p-23) << i;
}

TEST(VorbisPull, SeekThenReadEqualsLinearDecoding)
{
	for (const oggcorpus::Spec &spec : {kStereo, kMono, oggcorpus::Spec{6, 48000, 2, 1.2}})
	{
		const std::vector<uint8_t> &ogg = oggcorpus::Encode(spec);
		int ch = spec.channels;
		std::vector<float> lin = PullFile<float>(ogg, ch);
		std::vector<int16_t> lin16 = PullFile<int16_t>(ogg, ch);
		uint32_t total = uint32_t(lin.size() / ch);
		// one decoder per output path: a switch converts held samples, which
		// is exact only to the conversion's rounding
		rvorbis *v = rvorbis_open_memory(ogg.data(), int(ogg.size()), nullptr, nullptr);
		rvorbis *q = rvorbis_open_memory(ogg.data(), int(ogg.size()), nullptr, nullptr);
		ASSERT_NE(v, nullptr);
		ASSERT_NE(q, nullptr);
		rvorbis_set_output_mode(q, 1); // seeks then decode on the fixed path too
		ASSERT_EQ(rvorbis_stream_length_in_samples(v), total);
		// The seed is fixed, so a failing target comes up again on the next run.
		std::mt19937 rng(5);
		std::vector<uint32_t> targets = {0, 1, 1000, total / 2, total - 1, total, total + 500};
		for (int i = 0; i < 12; i++)
			targets.push_back(rng() % total);
		for (uint32_t t : targets)
		{
			// A target at or past the end lands on the last frame instead of failing: total and
			// total + 500 both give total - 1, and a single frame is left to read.
			uint32_t at = t >= total ? total - 1 : t;
			size_t want = std::min<size_t>(3000, total - at);
			ASSERT_EQ(rvorbis_seek(v, t), 1) << spec.Name() << " seek " << t;
			std::vector<float> got(want * ch);
			// The read asks for no more than remains, so one call must return all of it; a short
			// count would mean that the seek landed too late.
			ASSERT_EQ(rvorbis_get_samples_float_interleaved(v, ch, got.data(), int(got.size())), int(want));
			ASSERT_TRUE(std::equal(got.begin(), got.end(), lin.begin() + long(at) * ch)) << spec.Name() << " at " << t;
			ASSERT_EQ(rvorbis_seek(q, t), 1) << spec.Name() << " fixed seek " << t;
			std::vector<int16_t> got16(want * ch);
			ASSERT_EQ(rvorbis_get_samples_s16_interleaved(q, ch, got16.data(), int(got16.size())), int(want));
			ASSERT_TRUE(std::equal(got16.begin(), got16.end(), lin16.begin() + long(at) * ch)) << spec.Name() << " fixed at " << t;
		}
		// After all the jumps, a return to the start must still give the whole file exactly, so
		// nothing of the earlier positions may remain in the decoder.
		ASSERT_EQ(rvorbis_seek_start(v), 1);
		EXPECT_EQ(PullAll<float>(v, ch), lin);
		rvorbis_close(v);
		rvorbis_close(q);
	}
}

TEST(VorbisPull, UnknownLengthRefusesSeeks)
{
	std::vector<oggpages::Page> pages = oggpages::Split(oggcorpus::Encode(kMono));
	// Bit 4 marks the last page of a stream. A granule position of all ones means that no packet
	// ends on the page, so the last page gives no length.
	for (auto &p : pages)
		if (p.flags & 4)
			p.granule = ~uint64_t(0);
	std::vector<uint8_t> file = oggpages::Join(pages);
	rvorbis *v = rvorbis_open_memory(file.data(), int(file.size()), nullptr, nullptr);
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(rvorbis_stream_length_in_samples(v), 0u);
	// The code read here is dropped; the one that counts is read after the refused seek.
	rvorbis_get_error(v);
	EXPECT_EQ(rvorbis_seek(v, 100), 0);
	EXPECT_EQ(rvorbis_get_error(v), RVORBIS_E_NO_LAST_PAGE);
	rvorbis_close(v);
}

TEST(VorbisPull, LengthComesFromTheLastPageWithAGoodChecksum)
{
	std::vector<oggpages::Page> pages = oggpages::Split(oggcorpus::Encode(kStereo));
	ASSERT_GE(pages.size(), 4u);
	std::vector<uint8_t> file = oggpages::Join(pages);
	// a damaged last page: its checksum fails, the page before it counts
	file[file.size() - 5] ^= 0x40;
	rvorbis *v = rvorbis_open_memory(file.data(), int(file.size()), nullptr, nullptr);
	ASSERT_NE(v, nullptr);
	// The damaged page is passed over, so the length is the granule position of the page before it
	// and not 0.
	EXPECT_EQ(rvorbis_stream_length_in_samples(v), pages[pages.size() - 2].granule);
	rvorbis_close(v);
	// junk that looks like a page start ahead of the real pages is skipped
	std::vector<uint8_t> junk = oggpages::Join(pages);
	// The file ends with the last page, so the total size less the size of that page is the offset
	// where it begins.
	size_t last = junk.size() - oggpages::Build(pages.back()).size();
	// The fake has the capture pattern, version 0 and the last-page flag, then a false granule
	// position. It stops after 14 of the 27 bytes of a page header, so its checksum field falls on
	// bytes of the real page behind it and does not match.
	const uint8_t fake[] = {'O', 'g', 'g', 'S', 0, 4, 1, 2, 3, 4, 5, 6, 7, 8};
	junk.insert(junk.begin() + long(last), fake, fake + sizeof(fake));
	v = rvorbis_open_memory(junk.data(), int(junk.size()), nullptr, nullptr);
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(rvorbis_stream_length_in_samples(v), pages.back().granule);
	rvorbis_close(v);
}

TEST(VorbisPush, PiecesOfAnySizeGiveTheWholeOutput)
{
	for (const oggcorpus::Spec &spec : {kStereo, kMono})
	{
		const std::vector<uint8_t> &ogg = oggcorpus::Encode(spec);
		int ch = spec.channels;
		std::vector<int16_t> pulled = PullFile<int16_t>(ogg, ch);
		int last = 0;
		// A step of 2^30 is cut to the file size, so the decoder gets the whole file in its first
		// call.
		EXPECT_EQ(Push(ogg, ch, [] { return size_t(1) << 30; }, &last), pulled) << spec.Name();
		EXPECT_EQ(last, 2);
		// This is the tightest case: one more byte at a time and room for one frame, so the
		// decoder has to stop and resume inside headers, packets and finished blocks.
		EXPECT_EQ(Push(ogg, ch, [] { return size_t(1); }, &last, 1), pulled) << spec.Name() << " byte by byte";
		std::mt19937 rng(11);
		// The input steps vary from 0 to 4999 bytes, while the output window is drawn once for the
		// run, from 1 to 3000 frames.
		EXPECT_EQ(Push(ogg, ch, [&] { return size_t(rng() % 5000); }, &last, 1 + rng() % 3000), pulled)
			<< spec.Name() << " random splits";
	}
}

TEST(VorbisPush, HeadersFirstThenPositionAfterReset)
{
	const std::vector<uint8_t> &ogg = oggcorpus::Encode(kStereo);
	std::vector<oggpages::Page> pages = oggpages::Split(ogg);
	rvorbis_stream_t *s = rvorbis_stream_new();
	rvorbis_stream_set_in(s, ogg.data(), ogg.size());
	// No output room is needed yet: the first call stops after the headers with result 0 and no
	// frames, so a caller can read the format before it chooses a buffer.
	rvorbis_stream_set_out_s16(s, nullptr, 0);
	size_t used = 0, made = 0;
	EXPECT_EQ(rvorbis_stream_info(s, nullptr), 0);
	EXPECT_EQ(rvorbis_stream_process(s, &used, &made), 0);
	rvorbis_info info;
	ASSERT_EQ(rvorbis_stream_info(s, &info), 1);
	EXPECT_EQ(info.channels, 2);
	EXPECT_EQ(info.sample_rate, 44100u);
	EXPECT_EQ(made, 0u);
	// the setup header's page has been consumed, no audio page yet
	size_t headers = 0;
	// The header pages have granule position 0 and the first audio page does not, so the sum of
	// the leading pages is what the first call must have consumed.
	for (size_t i = 0; i < pages.size() && pages[i].granule == 0; i++)
		headers += oggpages::Build(pages[i]).size();
	EXPECT_EQ(used, headers);

	// from the middle of the file the position becomes known at a page end
	rvorbis_stream_reset(s);
	EXPECT_EQ(rvorbis_stream_pos_known(s), 0);
	// The middle of the file is most likely inside a page, so the decoder has to find the next
	// page start by itself. The reset keeps the headers, which are not sent again.
	size_t mid = ogg.size() / 2;
	std::vector<int16_t> buf(2 * 512);
	rvorbis_stream_set_in(s, ogg.data() + mid, ogg.size() - mid);
	while (!rvorbis_stream_pos_known(s))
	{
		rvorbis_stream_set_out_s16(s, buf.data(), 512);
		int r = rvorbis_stream_process(s, &used, &made);
		ASSERT_TRUE(r == 0 || r == 1) << r;
		// Fails the test if the input runs out before a position is known, which would otherwise
		// leave the loop without an end.
		ASSERT_LT(used, ogg.size() - mid);
		// The new window is computed from the old mid plus used, so mid may be advanced only after
		// this call.
		rvorbis_stream_set_in(s, ogg.data() + mid + used, ogg.size() - mid - used);
		mid += used;
	}
	// from there on the position counts every frame up to the final granule
	uint64_t known = rvorbis_stream_tell(s);
	size_t after = 0;
	int r;
	do
	{
		rvorbis_stream_set_in(s, ogg.data() + mid, ogg.size() - mid);
		rvorbis_stream_set_out_s16(s, buf.data(), 512);
		r = rvorbis_stream_process(s, &used, &made);
		after += made;
		mid += used;
	} while (r == 0 || (r == 1 && mid < ogg.size()));
	EXPECT_EQ(r, 2);
	EXPECT_EQ(rvorbis_stream_tell(s), pages.back().granule);
	EXPECT_EQ(known + after, pages.back().granule);
	rvorbis_stream_free(s);
}

TEST(VorbisPush, ChainedStreamsAndTheirEnds)
{
	// The second stream shares channel count and rate with the first and can follow it in one
	// output; the third is mono and cannot.
	oggcorpus::Spec a = kStereo, b = {2, 44100, 5, 0.5, 999}, m = {1, 44100, 5, 0.5, 4242};
	std::vector<uint8_t> chain = oggcorpus::Encode(a);
	const std::vector<uint8_t> &second = oggcorpus::Encode(b);
	chain.insert(chain.end(), second.begin(), second.end());
	std::vector<int16_t> first = PullFile<int16_t>(oggcorpus::Encode(a), 2);
	std::vector<int16_t> next = PullFile<int16_t>(second, 2);
	int last = 0;
	std::vector<int16_t> both = Push(chain, 2, [] { return size_t(1) << 30; }, &last);
	ASSERT_EQ(both.size(), first.size() + next.size());
	EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin()));
	EXPECT_TRUE(std::equal(next.begin(), next.end(), both.begin() + long(first.size())));
	EXPECT_EQ(last, 2);

	// a rewind after the chain starts again with the first stream and its headers;
	// a rewind to the second stream's first page starts there at its position
	{
		rvorbis_stream_t *s = rvorbis_stream_new();
		// Sets the input once and then renews only the output window, as the decoder keeps its own
		// place in the input between calls. Everything is present from the start, so the loop must
		// end with 2 and not with a request for more.
		auto drain = [&](size_t from) {
			std::vector<int16_t> out, buf(2 * 1000);
			size_t used = 0, made = 0;
			int r;
			rvorbis_stream_set_in(s, chain.data() + from, chain.size() - from);
			do
			{
				rvorbis_stream_set_out_s16(s, buf.data(), 1000);
				r = rvorbis_stream_process(s, &used, &made);
				out.insert(out.end(), buf.begin(), buf.begin() + long(made) * 2);
			} while (r == 0);
			EXPECT_EQ(r, 2);
			return out;
		};
		EXPECT_EQ(drain(0), both);
		rvorbis_stream_rewind(s);
		EXPECT_EQ(rvorbis_stream_tell(s), 0u);
		EXPECT_EQ(drain(0), both);
		// The vector holds two values per frame, so half its size is the frame position where the
		// second stream begins.
		const uint64_t at = first.size() / 2;
		rvorbis_stream_rewind_to(s, at);
		EXPECT_EQ(drain(chain.size() - second.size()), next);
		// The position goes on from the value given to the rewind, so after the second stream it
		// is that value plus the frames just decoded.
		EXPECT_EQ(rvorbis_stream_tell(s), at + next.size() / 2);
		rvorbis_stream_free(s);
	}

	// a second stream with another channel count ends the stream at its setup
	std::vector<uint8_t> changed = oggcorpus::Encode(a);
	const std::vector<uint8_t> &mono = oggcorpus::Encode(m);
	changed.insert(changed.end(), mono.begin(), mono.end());
	// Output stops after the first stream, and the result is the normal end 2, not the error -1:
	// samples of another channel count never reach the caller's stereo buffer.
	std::vector<int16_t> only = Push(changed, 2, [] { return size_t(1) << 30; }, &last);
	EXPECT_EQ(only, first);
	EXPECT_EQ(last, 2);

	// the last page trims the final packet to its granule position
	std::vector<oggpages::Page> pages = oggpages::Split(oggcorpus::Encode(a));
	// 500 frames fewer are 1000 fewer stereo values, taken from the end; what remains must equal
	// the start of the untrimmed output.
	pages.back().granule -= 500;
	std::vector<int16_t> cut = Push(oggpages::Join(pages), 2, [] { return size_t(1) << 30; });
	ASSERT_EQ(cut.size(), first.size() - 1000);
	EXPECT_TRUE(std::equal(cut.begin(), cut.end(), first.begin()));
}

TEST(VorbisPush, OversizedPacketIsFatal)
{
	std::vector<oggpages::Page> pages = oggpages::Split(oggcorpus::Encode(kMono));
	// after the headers, one continued packet larger than 1 MiB
	std::vector<oggpages::Page> file(pages.begin(), pages.begin() + 2);
	// Each page carries 255 * 255 = 65025 bytes. Sixteen make 1040400, still below 1 MiB
	// (1048576), and the seventeenth brings the packet to 1105425.
	for (int i = 0; i < 17; i++)
	{
		oggpages::Page p;
		p.serial = pages[0].serial;
		p.flags = i ? 1 : 0;
		p.granule = ~uint64_t(0);
		// Lacing values of 255 throughout mean that the packet does not end on the page. The flag
		// 1 on all pages but the first marks them as its continuation, and the granule position of
		// all ones fits a page where no packet ends.
		p.lacing.assign(255, 255);
		p.body.assign(255 * 255, 0x42);
		file.push_back(p);
	}
	int last = 0;
	Push(oggpages::Join(file), 1, [] { return size_t(1) << 30; }, &last);
	EXPECT_EQ(last, -1);
}

TEST(VorbisPackets, FrameCountsAndDecodeMatchThePullDecoder)
{
	const std::vector<uint8_t> &ogg = oggcorpus::Encode(kStereo);
	std::vector<oggpages::Page> pages = oggpages::Split(ogg);
	std::vector<std::vector<uint8_t>> packets = oggpages::Packets(pages, pages[0].serial);
	ASSERT_GT(packets.size(), 4u);
	// Packet 0 is the identification header and packet 2 the setup header. The comment header
	// between them is not needed for decoding and is left out; audio starts at packet 3.
	rvorbis *v = rvorbis_open_packets(packets[0].data(), int(packets[0].size()), packets[2].data(),
		int(packets[2].size()), nullptr, nullptr);
	ASSERT_NE(v, nullptr);
	std::vector<float> out;
	float buf[2 * 4096];
	long counted = 0;
	for (size_t i = 3; i < packets.size(); i++)
	{
		// The count is asked for before the packet is decoded, since decoding moves the decoder on
		// to the next block.
		int frames = rvorbis_packet_frames(v, packets[i].data(), int(packets[i].size()));
		int made = rvorbis_packet_decode(v, packets[i].data(), int(packets[i].size()), 0);
		ASSERT_GE(made, 0);
		// Output comes from the overlap of two neighbouring blocks. The first audio packet has no
		// block before it, so it gives no frames whatever its count says.
		if (i > 3)
		{
			EXPECT_EQ(made, frames) << "packet " << i;
			counted += frames;
		}
		else
			EXPECT_EQ(made, 0);
		EXPECT_EQ(rvorbis_packet_pending(v), made);
		// All pending frames are read before the next packet; the buffer has room for 4096 of
		// them.
		int n = rvorbis_packet_read_float(v, 2, buf, 2 * 4096);
		out.insert(out.end(), buf, buf + 2 * n);
	}
	// without pages the end is not trimmed: the pulled samples are a prefix
	std::vector<float> pulled = PullFile<float>(ogg, 2);
	ASSERT_GE(out.size(), pulled.size());
	EXPECT_TRUE(std::equal(pulled.begin(), pulled.end(), out.begin()));
	EXPECT_EQ(size_t(counted) * 2, out.size());
	// header packets give 0 frames; a 1-byte long-block packet reads zero flags
	EXPECT_EQ(rvorbis_packet_frames(v, packets[0].data(), int(packets[0].size())), 0);
	EXPECT_EQ(rvorbis_packet_decode(v, packets[2].data(), int(packets[2].size()), 0), 0);
	// A null decoder and a negative length are errors and give -1, unlike a header packet, which
	// is passed over with 0 frames.
	EXPECT_EQ(rvorbis_packet_decode(nullptr, packets[3].data(), 10, 0), -1);
	EXPECT_EQ(rvorbis_packet_decode(v, packets[3].data(), -1, 0), -1);
	rvorbis_close(v);

	int error = 0;
	// The identification packet is 30 bytes long; 29 cut off the last one, which holds the framing
	// bit.
	EXPECT_EQ(rvorbis_open_packets(packets[0].data(), 29, packets[2].data(), int(packets[2].size()), &error, nullptr), nullptr);
	EXPECT_EQ(error, RVORBIS_E_INVALID_FIRST_PAGE);
}
