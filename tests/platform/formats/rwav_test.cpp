// WAV reader: chunk walk, every codec's sample conversion, ADPCM blocks read
// from any frame, byte ranges and the stepwise loader.
#include <formats/rwav.h>

#include <gtest/gtest.h>

#include <random>

#include "WavImage.h"

using namespace wavimage;

namespace {

// The leading 2 is the number of bytes that follow it. A samples-per-block value of 0 leaves the
// parser to work the count out from the block size.
std::vector<uint8_t> ImaExtra(uint32_t spb)
{
	std::vector<uint8_t> e;
	Put16(e, 2);
	Put16(e, spb);
	return e;
}

// The size word covers the samples-per-block and count fields plus four bytes for each pair, so
// seven pairs give 32. Negative coefficients are stored by their 16-bit pattern: -208 becomes
// 0xFF30.
std::vector<uint8_t> MsExtra(uint32_t spb, const std::vector<std::pair<int16_t, int16_t>> &coefs)
{
	std::vector<uint8_t> e;
	Put16(e, uint32_t(4 + 4 * coefs.size()));
	Put16(e, spb);
	Put16(e, uint32_t(coefs.size()));
	for (auto &c : coefs)
	{
		Put16(e, uint16_t(c.first));
		Put16(e, uint16_t(c.second));
	}
	return e;
}

// Order matters because blocks pick a pair by index. Pair 0 predicts the previous sample
// unchanged, which keeps the hand-worked MS case simple.
const std::vector<std::pair<int16_t, int16_t>> kMsCoefs = {
	{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

// The extension is 22 bytes: valid bits (2), speaker mask (4) and a 16-byte GUID whose first four
// bytes carry the real format tag. Clearing goodGuid flips one bit in the GUID's last byte,
// leaving the tag itself valid.
std::vector<uint8_t> Extensible(uint32_t subtag, uint32_t channels, uint32_t bits, uint32_t valid,
	bool goodGuid = true)
{
	std::vector<uint8_t> e;
	Put16(e, 22);
	Put16(e, valid);
	Put32(e, 3);
	Put32(e, subtag);
	const uint8_t tail[12] = {0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
	e.insert(e.end(), tail, tail + 12);
	if (!goodGuid)
		e.back() ^= 1;
	return Fmt(0xFFFE, channels, 44100, channels * bits / 8, bits, e);
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
	std::mt19937 rng(seed);
	std::vector<uint8_t> v(n);
	for (auto &b : v)
		b = uint8_t(rng());
	return v;
}

// A failed parse is recorded but does not stop the calling test. The result only describes the
// file, so the decode calls are given the bytes again.
rwav_t Parse(const std::vector<uint8_t> &f)
{
	rwav_t w;
	EXPECT_EQ(rwav_parse(&w, f.data(), f.size()), 1);
	return w;
}

} // namespace

TEST(RwavWalk, RefusesMalformedFiles)
{
	std::vector<uint8_t> pcm = Fmt(1, 2, 44100, 4, 16);
	std::vector<uint8_t> four(4, 0);
	struct Case { const char *what; std::vector<uint8_t> file; };
	std::vector<Case> cases;
	{
		std::vector<uint8_t> f = File(pcm, four);
		// Sixteen bytes hold the 12-byte RIFF header and only half of the first chunk header.
		f.resize(16);
		cases.push_back({"too short", f});
	}
	{
		std::vector<uint8_t> f = File(pcm, four);
		f[8] = 'X';
		cases.push_back({"not WAVE", f});
	}
	{
		std::vector<uint8_t> f = Riff();
		Chunk(f, "data", four);
		Chunk(f, "fmt ", pcm);
		cases.push_back({"data before fmt", f});
	}
	{
		std::vector<uint8_t> f = Riff();
		// Declares 1000 bytes where four were given. A data chunk may overrun the file in this way
		// and still parse, but other chunks may not.
		Chunk(f, "LIST", four, 1000);
		Chunk(f, "fmt ", pcm);
		Chunk(f, "data", four);
		cases.push_back({"chunk overruns the image", f});
	}
	{
		std::vector<uint8_t> f = Riff();
		Chunk(f, "fmt ", pcm);
		cases.push_back({"no data chunk", f});
	}
	// Fourteen bytes stop just before the bits-per-sample field.
	cases.push_back({"format chunk too short", File(std::vector<uint8_t>(pcm.begin(), pcm.begin() + 14), four)});
	cases.push_back({"unknown tag", File(Fmt(0x55, 2, 44100, 4, 16), four)});
	cases.push_back({"32-bit integer PCM", File(Fmt(1, 1, 44100, 4, 32), four)});
	cases.push_back({"12-bit PCM", File(Fmt(1, 1, 44100, 2, 12), four)});
	cases.push_back({"16-bit float", File(Fmt(3, 1, 44100, 2, 16), four)});
	cases.push_back({"zero channels", File(Fmt(1, 0, 44100, 4, 16), four)});
	cases.push_back({"zero rate", File(Fmt(1, 2, 0, 4, 16), four)});
	cases.push_back({"extensible with a bad GUID", File(Extensible(1, 2, 16, 16, false), four)});
	cases.push_back({"extensible valid bits above bits", File(Extensible(1, 2, 16, 17), four)});
	cases.push_back({"less than one block", File(pcm, std::vector<uint8_t>(3, 0))});
	// Each channel needs a 4-byte header and at least 4 bytes of codes, so two channels need 16
	// bytes and 15 is one short.
	cases.push_back({"IMA block align below 8 x channels", File(Fmt(0x11, 2, 8000, 15, 4, ImaExtra(0)), std::vector<uint8_t>(15, 0))});
	// A 36-byte mono block holds 1 + (36 - 4) * 2 = 65 frames, so 66 is the first count that
	// cannot fit.
	cases.push_back({"IMA samples per block above what fits", File(Fmt(0x11, 1, 8000, 36, 4, ImaExtra(66)), std::vector<uint8_t>(36, 0))});
	cases.push_back({"MS more than 16 pairs", File(Fmt(2, 1, 8000, 64, 4, MsExtra(0, std::vector<std::pair<int16_t, int16_t>>(17))), std::vector<uint8_t>(64, 0))});
	// The extension announces 32 bytes and seven pairs, then ends before the first pair.
	cases.push_back({"MS pair list cut short", File(Fmt(2, 1, 8000, 64, 4, std::vector<uint8_t>{32, 0, 0, 0, 7, 0}), std::vector<uint8_t>(64, 0))});
	for (const Case &c : cases)
	{
		rwav_t w;
		EXPECT_EQ(rwav_parse(&w, c.file.data(), c.file.size()), -1) << c.what;
	}
	rwav_t w;
	EXPECT_EQ(rwav_parse(&w, nullptr, 100), -1);
	EXPECT_EQ(rwav_parse(nullptr, pcm.data(), pcm.size()), -1);
}

TEST(RwavWalk, DescribesTheStream)
{
	// the declared data size runs past the file: the whole frames present count
	std::vector<uint8_t> f = Riff();
	Chunk(f, "fmt ", Fmt(1, 1, 8000, 1, 8));   // replaced by the second one
	Chunk(f, "junk", std::vector<uint8_t>(3, 7)); // odd size, padded
	Chunk(f, "fmt ", Fmt(1, 2, 22050, 4, 16));
	// Ten of the declared 4000 bytes exist. At 4 bytes a frame that makes two whole frames, 8
	// bytes, and the last two bytes are left out of datasize.
	Chunk(f, "data", std::vector<uint8_t>(10, 0), 4000);
	rwav_t w = Parse(f);
	EXPECT_EQ(w.codec, uint32_t(RWAV_CODEC_PCM));
	EXPECT_EQ(w.numchannels, 2u);
	EXPECT_EQ(w.samplerate, 22050u);
	EXPECT_EQ(w.block_size, 4u);
	EXPECT_EQ(w.numsamples, 2u);
	EXPECT_EQ(w.datasize, 8u);
	// The data chunk comes last and its ten bytes need no padding, so it starts ten bytes before
	// the end of the file.
	EXPECT_EQ(w.data_offset, uint32_t(f.size() - 10));
	EXPECT_EQ(w.samples, nullptr);

	// extensible float and IMA/MS geometry
	rwav_t x = Parse(File(Extensible(3, 2, 32, 32), std::vector<uint8_t>(16, 0)));
	EXPECT_EQ(x.codec, uint32_t(RWAV_CODEC_FLOAT));
	EXPECT_EQ(x.numsamples, 2u);
	rwav_t ima = Parse(File(Fmt(0x11, 2, 8000, 64, 4, ImaExtra(0)), std::vector<uint8_t>(130, 0)));
	// Of the block's 128 four-bit codes, the two channel headers take up 16. The remaining 112 are
	// shared by two channels, and the header sample adds one, giving 57 frames.
	EXPECT_EQ(ima.frames_per_block, 1u + (64 * 2 - 16) / 2);
	EXPECT_EQ(ima.numsamples, 2 * ima.frames_per_block);
	EXPECT_EQ(ima.datasize, 128u);
	// The declared 100 is kept because it fits: a 64-byte mono block has room for 2 + (64 - 7) * 2
	// = 116 frames.
	rwav_t ms = Parse(File(Fmt(2, 1, 8000, 64, 4, MsExtra(100, kMsCoefs)), std::vector<uint8_t>(64, 0)));
	EXPECT_EQ(ms.frames_per_block, 100u);
	EXPECT_EQ(ms.num_coefs, 7u);
	EXPECT_EQ(ms.coefs[5][1], -208);
}

TEST(RwavDecode, ConvertsEverySampleFormat)
{
	struct Case
	{
		const char *what;
		std::vector<uint8_t> fmt;
		std::vector<uint8_t> bytes;
		std::vector<int16_t> expected;
	};
	auto f32 = [](std::vector<float> v) {
		std::vector<uint8_t> b(v.size() * 4);
		std::memcpy(b.data(), v.data(), b.size());
		return b;
	};
	// Eight-bit PCM is unsigned with silence at 0x80. Narrowing rounds instead of truncating: the
	// 24-bit value 127 gives 0 while 128, exactly half a step, gives 1, and the float 1/65536
	// likewise gives 1. Full-scale positive input would round to 32768 and is held at 32767.
	const Case cases[] = {
		{"u-law", Fmt(7, 1, 8000, 1, 8), {0xFF, 0x00, 0x80, 0x7F}, {0, -32124, 32124, 0}},
		{"A-law", Fmt(6, 1, 8000, 1, 8), {0xD5, 0x55, 0x2A, 0xAA}, {8, -8, -32256, 32256}},
		{"PCM 8", Fmt(1, 1, 8000, 1, 8), {0x80, 0x00, 0xFF}, {0, -32768, 0x7F00}},
		{"PCM 16", Fmt(1, 2, 8000, 4, 16), {0x01, 0x80, 0xFF, 0x7F}, {-32767, 32767}},
		{"PCM 24", Fmt(1, 1, 8000, 3, 24),
			{0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x7F, 0x00, 0x00, 0x80, 0x00, 0x00},
			{32767, -32768, 0, 1}},
		{"float", Fmt(3, 1, 8000, 4, 32), f32({1.0f, -1.0f, 0.5f, 100000.0f, -2.0f, 1.0f / 65536}),
			{32767, -32768, 16384, 32767, -32768, 1}},
	};
	for (const Case &c : cases)
	{
		std::vector<uint8_t> file = File(c.fmt, c.bytes);
		rwav_t w = Parse(file);
		std::vector<int16_t> out(c.expected.size() + 4, 0x5555);
		size_t frames = c.expected.size() / w.numchannels;
		// Three more frames than exist are asked for, so the return value shows that the count is
		// cut to the end of the stream.
		EXPECT_EQ(rwav_decode_s16(&w, file.data(), 0, uint32_t(frames + 3), out.data()), frames) << c.what;
		out.resize(c.expected.size());
		EXPECT_EQ(out, c.expected) << c.what;
	}
	// a NaN sample reads as silence
	float nan = std::numeric_limits<float>::quiet_NaN();
	std::vector<uint8_t> file = File(Fmt(3, 1, 8000, 4, 32), f32({nan}));
	rwav_t w = Parse(file);
	// Starts non-zero so that the 0 below must have been written by the decoder.
	int16_t s = 99;
	EXPECT_EQ(rwav_decode_s16(&w, file.data(), 0, 1, &s), 1u);
	EXPECT_EQ(s, 0);
}

TEST(RwavDecode, ImaAdpcmSteps)
{
	// predictor 1000, step index 0; codes 1 then 9 move it by +2 and -2
	std::vector<uint8_t> blk = {0xE8, 0x03, 0, 0, 0x91, 0, 0, 0};
	std::vector<uint8_t> file = File(Fmt(0x11, 1, 8000, 8, 4, ImaExtra(0)), blk);
	rwav_t w = Parse(file);
	// One sample comes from the 4-byte header and two from each of the four code bytes, low half
	// first.
	ASSERT_EQ(w.frames_per_block, 9u);
	std::vector<int16_t> out(9);
	ASSERT_EQ(rwav_decode_s16(&w, file.data(), 0, 9, out.data()), 9u);
	EXPECT_EQ(out[0], 1000);
	// The step at index 0 is 7, and code 1 adds (2 * 1 + 1) * 7 / 8 = 2, truncated once at the
	// end. Adding separately truncated shifts, 7 >> 3 and 7 >> 2, would give 1001 instead. Code 9
	// is the same amount with the sign bit set.
	EXPECT_EQ(out[1], 1002);
	EXPECT_EQ(out[2], 1000);
	// the remaining codes 0 keep the predictor; the index fell back to 0
	EXPECT_EQ(out[8], 1000);
}

TEST(RwavDecode, MsAdpcmHeaderThenCodes)
{
	// coefficient pair 0 = (256, 0), delta 16, sample1 100, sample2 50;
	// codes 1, -1, 7, 0: predictions follow sample 1 alone
	std::vector<uint8_t> blk = {0, 16, 0, 100, 0, 50, 0, 0x1F, 0x70};
	std::vector<uint8_t> file = File(Fmt(2, 1, 8000, 9, 4, MsExtra(0, kMsCoefs)), blk);
	rwav_t w = Parse(file);
	ASSERT_EQ(w.frames_per_block, 6u);
	std::vector<int16_t> out(6);
	ASSERT_EQ(rwav_decode_s16(&w, file.data(), 0, 6, out.data()), 6u);
	// The older header sample comes out first, then the newer. Codes are read high half first: 100
	// + 16 = 116, 116 - 16 = 100, 100 + 7 * 16 = 212, and code 0 keeps 212. The small codes would
	// shrink delta to 14, but it never drops below 16, which is why the third code still moves by
	// 16 a unit.
	EXPECT_EQ(out, (std::vector<int16_t>{50, 100, 116, 100, 212, 212}));
	// from frame 1 the first sample is the header's sample 1
	ASSERT_EQ(rwav_decode_s16(&w, file.data(), 1, 2, out.data()), 2u);
	EXPECT_EQ(out[0], 100);
	EXPECT_EQ(out[1], 116);

	// no coefficient pairs: the file parses but no block decodes
	std::vector<uint8_t> none = File(Fmt(2, 1, 8000, 9, 4, MsExtra(0, {})), blk);
	rwav_t wn = Parse(none);
	EXPECT_EQ(rwav_decode_s16(&wn, none.data(), 0, 6, out.data()), 0u);
}

TEST(RwavDecode, AdpcmReadsFromAnyFrameMatchWholeReads)
{
	struct Case { const char *what; std::vector<uint8_t> fmt; uint32_t align; };
	const Case cases[] = {
		{"IMA mono", Fmt(0x11, 1, 8000, 256, 4, ImaExtra(0)), 256},
		{"IMA stereo", Fmt(0x11, 2, 8000, 512, 4, ImaExtra(0)), 512},
		{"IMA 3 channels, short blocks", Fmt(0x11, 3, 8000, 60, 4, ImaExtra(17)), 60},
		{"MS mono", Fmt(2, 1, 8000, 128, 4, MsExtra(0, kMsCoefs)), 128},
		{"MS stereo", Fmt(2, 2, 8000, 256, 4, MsExtra(0, kMsCoefs)), 256},
		{"MS 5 channels", Fmt(2, 5, 8000, 100, 4, MsExtra(0, kMsCoefs)), 100},
	};
	for (const Case &c : cases)
	{
		// Five and a half blocks, so that the trailing half block has to be left out of
		// numsamples.
		std::vector<uint8_t> data = RandomBytes(c.align * 5 + c.align / 2, c.align);
		bool ms = c.fmt[0] == 2;
		uint32_t ch = c.fmt[2];
		// Random headers would mostly hold indexes that are out of range. MS blocks open with one
		// predictor byte per channel, to be kept below the seven pairs; IMA blocks have a 4-byte
		// header per channel with the step index, 0 to 88, in its third byte. The bounds tests are
		// for the sixth, partial block.
		for (uint32_t b = 0; b < 6; b++)
			for (uint32_t k = 0; k < ch && b * c.align + k < data.size(); k++)
				if (ms)
					data[b * c.align + k] %= 7;       // a valid predictor index
				else if (b * c.align + 4 * k + 2 < data.size())
					data[b * c.align + 4 * k + 2] %= 89; // a valid step index
		std::vector<uint8_t> file = File(c.fmt, data);
		rwav_t w = Parse(file);
		ASSERT_EQ(w.numsamples, 5 * w.frames_per_block) << c.what;
		std::vector<int16_t> whole(size_t(w.numsamples) * ch);
		ASSERT_EQ(rwav_decode_s16(&w, file.data(), 0, w.numsamples + 10, whole.data()), w.numsamples) << c.what;
		std::mt19937 rng(7);
		for (int i = 0; i < 40; i++)
		{
			uint32_t first = rng() % w.numsamples;
			// Keeps first + count within the stream, so each read must return exactly count
			// frames.
			uint32_t count = 1 + rng() % (w.numsamples - first);
			std::vector<int16_t> part(size_t(count) * ch);
			ASSERT_EQ(rwav_decode_s16(&w, file.data(), first, count, part.data()), count) << c.what;
			ASSERT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + size_t(first) * ch))
				<< c.what << " from " << first;

			// the same frames from just their byte range
			size_t off = 0, bytes = 0;
			ASSERT_EQ(rwav_frame_extent(&w, first, count, &off, &bytes), 1);
			// Copying the range into its own buffer leaves the decoder nothing but the bytes that
			// rwav_frame_extent reported, so too small a range would show up here.
			std::vector<uint8_t> range(file.begin() + off, file.begin() + off + bytes);
			// Cleared because the previous read left the right answer in part.
			std::fill(part.begin(), part.end(), 0);
			ASSERT_EQ(rwav_decode_s16_at(&w, range.data(), off, first, count, part.data()), count);
			ASSERT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + size_t(first) * ch));
			// Claiming that the range starts one byte later means the first byte needed is no
			// longer covered, so no frame may be decoded.
			EXPECT_EQ(rwav_decode_s16_at(&w, range.data(), off + 1, first, count, part.data()), 0u);
		}
	}
}

TEST(RwavDecode, ByteRangesOfPlainFrames)
{
	std::vector<int16_t> s(40);
	for (size_t i = 0; i < s.size(); i++)
		s[i] = int16_t(i * 300 - 6000);
	std::vector<uint8_t> file = Pcm16(s, 2);
	rwav_t w = Parse(file);
	size_t off, bytes;
	ASSERT_EQ(rwav_frame_extent(&w, 3, 100, &off, &bytes), 1);
	EXPECT_EQ(off, w.data_offset + 12);
	// Frame 3 of 20 leaves 17, so a request for 100 is cut to those and not refused. A start at
	// frame 20 or a count of 0 has no range at all and returns 0.
	EXPECT_EQ(bytes, 17u * 4);
	EXPECT_EQ(rwav_frame_extent(&w, 20, 1, &off, &bytes), 0);
	EXPECT_EQ(rwav_frame_extent(&w, 0, 0, &off, &bytes), 0);
	std::vector<int16_t> out(10);
	// Frame 5 begins 5 * 4 = 20 bytes into the data. The pointer and the stated file offset have
	// to move together, since the offset tells the decoder which bytes it was handed.
	ASSERT_EQ(rwav_decode_s16_at(&w, file.data() + w.data_offset + 20, w.data_offset + 20, 5, 5, out.data()), 5u);
	EXPECT_TRUE(std::equal(out.begin(), out.end(), s.begin() + 10));
	EXPECT_EQ(rwav_decode_s16(&w, file.data(), 20, 1, out.data()), 0u);
}

TEST(RwavLoad, CopiesTheRawDataStepwise)
{
	struct Case { std::vector<uint8_t> fmt; size_t bytes; int firstStep; };
	const Case cases[] = {
		{Fmt(1, 2, 8000, 4, 16), 10000, 2},
		{Fmt(3, 1, 8000, 4, 32), 9000, 3},
		{Fmt(1, 1, 8000, 3, 24), 4099 * 3, 1},
	};
	for (const Case &c : cases)
	{
		std::vector<uint8_t> data = RandomBytes(c.bytes, uint32_t(c.bytes));
		std::vector<uint8_t> file = File(c.fmt, data);
		rwav_t w;
		rwav_iterator_t it;
		rwav_init(&it, &w, file.data(), file.size());
		ASSERT_EQ(rwav_iterate(&it), 0);
		EXPECT_EQ(it.step, c.firstStep);
		// The call asserted above already counts as one, and the final call that returns 1 is not
		// counted.
		int steps = 1, r;
		while ((r = rwav_iterate(&it)) == 0)
			steps++;
		EXPECT_EQ(r, 1);
		// One call for each started 4096 bytes: 10000 bytes take three, and a fourth call then
		// reports completion.
		EXPECT_EQ(steps, int((w.datasize + 4095) / 4096));
		ASSERT_NE(w.samples, nullptr);
		EXPECT_EQ(0, std::memcmp(w.samples, data.data(), w.datasize));
		// Releases the copy and clears the pointer, so the same w can be loaded again below.
		rwav_free(&w);
		EXPECT_EQ(w.samples, nullptr);
		ASSERT_EQ(rwav_load(&w, file.data(), file.size()), 1);
		EXPECT_EQ(0, std::memcmp(w.samples, data.data(), w.datasize));
		rwav_free(&w);
	}
	rwav_t w;
	std::vector<uint8_t> bad(30, 0);
	EXPECT_EQ(rwav_load(&w, bad.data(), bad.size()), -1);
}
