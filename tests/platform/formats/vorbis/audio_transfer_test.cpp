// Sound-file front: type numbers and sniffing, the WAV handle's conversions,
// seeks and downmix rows, and the Vorbis handle in its three modes (push
// stream, Ogg packet reader for multiplexed files, demuxed packets).
#include <formats/audio_transfer.h>
#include <formats/rvorbis.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "OggCorpus.h"
#include "OggPages.h"

using namespace wavimage;

namespace {

// Ties the release of the handle to the scope, so a failing ASSERT, which returns from the test at
// once, still frees it, and with the same type number it was made with.
struct Handle
{
	void *h;
	int type;
	Handle(int t, const std::vector<uint8_t> &file) : h(audio_transfer_new(t)), type(t)
	{
		audio_transfer_set_buffer_ptr(h, type, file.data(), file.size());
	}
	~Handle() { audio_transfer_free(h, type); }
};

// Reads from the handle's current position, so a caller that wants the whole file again must seek
// to 0 first. The count n is in frames, hence the multiplication by channels. An error ends the
// loop just as the end of the file does, so callers compare the result with a known length or
// content.
template <typename T>
std::vector<T> ReadAll(Handle &a, unsigned channels, size_t piece = 1024)
{
	std::vector<T> out, buf(piece * channels);
	for (;;)
	{
		size_t n = 0;
		int r;
		if constexpr (std::is_same<T, float>::value)
			r = audio_transfer_read_f32(a.h, a.type, buf.data(), piece, &n);
		else
			r = audio_transfer_read_s16(a.h, a.type, buf.data(), piece, &n);
		if (r != 0 || n == 0)
			break;
		out.insert(out.end(), buf.begin(), buf.begin() + long(n * channels));
	}
	return out;
}

// The reference for the Vorbis tests: it decodes the same bytes through the pull decoder, without
// the handle under test. The decoder is told the buffer size in samples over all channels but
// returns frames, so each round adds n * ch samples.
std::vector<int16_t> PullS16(const std::vector<uint8_t> &ogg, int ch)
{
	rvorbis *v = rvorbis_open_memory(ogg.data(), int(ogg.size()), nullptr, nullptr);
	std::vector<int16_t> out, buf(4096 * size_t(ch));
	int n;
	rvorbis_set_output_mode(v, 1);
	while ((n = rvorbis_get_samples_s16_interleaved(v, ch, buf.data(), int(buf.size()))) > 0)
		out.insert(out.end(), buf.begin(), buf.begin() + long(n) * ch);
	rvorbis_close(v);
	return out;
}

} // namespace

TEST(AudioTransferTypes, ByExtensionAndByContent)
{
	struct Case { const char *path; int type; };
	// Letter case must not matter, and a dot in a directory name is not an extension, so
	// "dir.ogg/file" has to give 0.
	const Case cases[] = {{"sound/a.WAV", 1}, {"x.OgG", 3}, {"music.flac", 2}, {"m.mp3", 4},
		{"noext", 0}, {"dir.ogg/file", 0}, {"a.txt", 0}};
	for (const Case &c : cases)
		EXPECT_EQ(audio_decode_get_type(c.path), c.type) << c.path;

	std::vector<uint8_t> pcm = Pcm16({1, 2, 3, 4}, 2);
	// A WAV container around 4-bit ADPCM; the sniffer is expected to answer 0, so the container
	// alone does not make a file type 1.
	std::vector<uint8_t> ima = File(Fmt(0x11, 1, 8000, 36, 4, {2, 0, 0, 0}), std::vector<uint8_t>(36, 0));
	// An ID3v2 tag is a 10-byte header plus the size in its last four header bytes, here 10 + 2 =
	// 12 bytes.
	std::vector<uint8_t> id3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 2, 0xAA, 0xBB};
	// Flag 0x10 announces a 10-byte footer that the size field leaves out: 10 + 1 + 10 = 21 bytes.
	// With the tag before it, the sniffer has to skip 12 + 21 = 33 bytes to reach the WAV data.
	std::vector<uint8_t> id3footer = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 1, 0};
	id3footer.resize(id3footer.size() + 10, 0);
	std::vector<uint8_t> tagged = id3;
	tagged.insert(tagged.end(), id3footer.begin(), id3footer.end());
	tagged.insert(tagged.end(), pcm.begin(), pcm.end());
	const std::vector<uint8_t> &ogg = oggcorpus::Encode({1, 8000, 0, 0.2});
	// Starts at a value no check expects, so the 0 seen below must have been written by the call.
	size_t skip = 99;
	EXPECT_EQ(audio_transfer_sniff_type(pcm.data(), pcm.size(), &skip), 1);
	EXPECT_EQ(skip, 0u);
	EXPECT_EQ(audio_transfer_sniff_type(tagged.data(), tagged.size(), &skip), 1);
	EXPECT_EQ(skip, id3.size() + id3footer.size());
	EXPECT_EQ(audio_transfer_sniff_type(ima.data(), ima.size(), nullptr), 0);
	EXPECT_EQ(audio_transfer_sniff_type(ogg.data(), ogg.size(), nullptr), 3);
	EXPECT_EQ(audio_transfer_ogg_audio_type(ogg.data(), ogg.size()), 3);
	const uint8_t ebml[] = {0x1A, 0x45, 0xDF, 0xA3, 0, 0};
	EXPECT_EQ(audio_transfer_sniff_type(ebml, sizeof(ebml), nullptr), 0);
	// The tag claims 12 bytes and 11 are there. The skip count still holds 33 from the tagged
	// file, so the check for 0 shows that a failed sniff resets it.
	std::vector<uint8_t> cut(id3.begin(), id3.end() - 1);
	EXPECT_EQ(audio_transfer_sniff_type(cut.data(), cut.size(), &skip), 0);
	EXPECT_EQ(skip, 0u);
	// Type 2 is a number the extension lookup gives out, yet no handle can be made for it.
	EXPECT_EQ(audio_transfer_new(2), nullptr);
	EXPECT_EQ(audio_transfer_new(0), nullptr);
}

TEST(AudioTransferWav, ConvertsReadsAndSeeks)
{
	auto f32 = [](std::vector<float> v) {
		std::vector<uint8_t> b(v.size() * 4);
		std::memcpy(b.data(), v.data(), b.size());
		return b;
	};
	struct Case
	{
		const char *what;
		std::vector<uint8_t> file;
		std::vector<int16_t> s16;
		std::vector<float> f;
	};
	// The 24-bit row probes rounding to 16 bits: 8388607 / 256 is just under 32768 and is held at
	// 32767, 127 / 256 rounds to 0, and 128 / 256 is exactly one half and rounds to 1. In the
	// float row 100000 and NaN both become 0 as 16-bit samples, while float reads hand them
	// through unchanged.
	const Case cases[] = {
		{"24-bit", File(Fmt(1, 1, 8000, 3, 24), {0xFF, 0xFF, 0x7F, 0, 0, 0x80, 0x7F, 0, 0, 0x80, 0, 0}),
			{32767, -32768, 0, 1}, {8388607 / 8388608.0f, -1.0f, 127 / 8388608.0f, 128 / 8388608.0f}},
		{"float", File(Fmt(3, 1, 8000, 4, 32), f32({1.0f, -1.0f, 100000.0f, NAN, 0.25f})),
			{32767, -32768, 0, 0, 8192}, {1.0f, -1.0f, 100000.0f, NAN, 0.25f}},
		{"8-bit", File(Fmt(1, 1, 8000, 1, 8), {0, 128, 255}), {-32768, 0, 0x7F00}, {-1.0f, 0.0f, 127 / 128.0f}},
		{"u-law", File(Fmt(7, 1, 8000, 1, 8), {0xFF, 0x00}), {0, -32124}, {0.0f, -32124 / 32768.0f}},
	};
	for (const Case &c : cases)
	{
		Handle a(1, c.file);
		EXPECT_FALSE(audio_transfer_is_valid(a.h, 1));
		int16_t s[8];
		// A read before the start has its own code, -2, distinct from the 1 that marks the end of
		// the data. The count pointer may be null.
		EXPECT_EQ(audio_transfer_read_s16(a.h, 1, s, 4, nullptr), -2) << "not started";
		ASSERT_TRUE(audio_transfer_start(a.h, 1)) << c.what;
		unsigned ch = 0, rate = 0;
		uint64_t len = 0;
		ASSERT_TRUE(audio_transfer_info(a.h, 1, &ch, &rate, &len));
		EXPECT_EQ(len, c.s16.size());
		// This read leaves the handle at the end, so the float pass needs the seek to 0 that
		// follows.
		EXPECT_EQ(ReadAll<int16_t>(a, 1), c.s16) << c.what;
		ASSERT_TRUE(audio_transfer_seek(a.h, 1, 0));
		std::vector<float> got = ReadAll<float>(a, 1);
		ASSERT_EQ(got.size(), c.f.size()) << c.what;
		// NaN compares unequal to itself, so those samples need a check of their own.
		for (size_t i = 0; i < got.size(); i++)
			if (std::isnan(c.f[i]))
				EXPECT_TRUE(std::isnan(got[i]));
			else
				EXPECT_EQ(got[i], c.f[i]) << c.what << " " << i;
		// a seek to the end is allowed and the read then ends; past it fails
		ASSERT_TRUE(audio_transfer_seek(a.h, 1, len));
		size_t n = 9;
		EXPECT_EQ(audio_transfer_read_s16(a.h, 1, s, 4, &n), 1);
		EXPECT_EQ(n, 0u);
		EXPECT_FALSE(audio_transfer_seek(a.h, 1, len + 1));
		// The refused seek must leave the position at the end of the data. The sum is the 44-byte
		// header plus frames times bytes per sample, with the bit depth taken from header offset
		// 34; the 24-bit case gives 44 + 4 * 3 = 56.
		EXPECT_EQ(audio_transfer_buffer_tell(a.h, 1), 44 + c.s16.size() * (c.file[34] / 8u));
	}
	// 32-bit PCM and 4-bit sizes outside ADPCM are refused by the walk
	Handle bad(1, File(Fmt(1, 1, 8000, 4, 32), std::vector<uint8_t>(8, 0)));
	EXPECT_FALSE(audio_transfer_start(bad.h, 1));
}

TEST(AudioTransferWav, DownmixRows)
{
	std::vector<uint8_t> six = File(Fmt(1, 6, 8000, 12, 16), std::vector<uint8_t>(24, 0));
	Handle a(1, six);
	int32_t q[16];
	float f[16];
	EXPECT_FALSE(audio_transfer_stereo_matrix(a.h, 1, q));
	ASSERT_TRUE(audio_transfer_start(a.h, 1));
	ASSERT_TRUE(audio_transfer_stereo_matrix(a.h, 1, q));
	// Two entries per input channel, its share in left and then in right, where 32768 is 1.0 and
	// 23170 is about 0.7071. The third channel goes to both sides, the fourth to neither, and the
	// slots of the two absent channels stay 0.
	const int32_t wav6[16] = {32768, 0, 0, 32768, 23170, 23170, 0, 0, 23170, 0, 0, 23170, 0, 0, 0, 0};
	EXPECT_EQ(std::vector<int32_t>(q, q + 16), std::vector<int32_t>(wav6, wav6 + 16));
	ASSERT_TRUE(audio_transfer_stereo_matrix_f32(a.h, 1, f));
	EXPECT_EQ(f[0], 1.0f);
	EXPECT_EQ(f[4], 0.70710677f);
	// The rows depend on the type as well as the channel count, since Vorbis puts the centre
	// second and WAV puts it third. For three channels the centre's left share is therefore at
	// index 2 for type 6 and at index 4 for type 1.
	const int32_t *v7 = audio_transfer_fold_q15(3, 7);
	ASSERT_NE(v7, nullptr);
	EXPECT_EQ(v7[10], 16384);
	EXPECT_EQ(v7[2], 23170);
	EXPECT_EQ(audio_transfer_fold_q15(6, 3)[2], 23170);
	EXPECT_EQ(audio_transfer_fold_q15(1, 3)[4], 23170);
	EXPECT_EQ(audio_transfer_fold_q15(1, 9), nullptr);
	EXPECT_EQ(audio_transfer_fold_q15(3, 0), nullptr);
}

TEST(AudioTransferVorbis, PushModeReadsAndSeeksLikeLinearDecoding)
{
	oggcorpus::Spec spec = {2, 44100, 3, 2.0};
	const std::vector<uint8_t> &ogg = oggcorpus::Encode(spec);
	std::vector<int16_t> lin = PullS16(ogg, 2);
	Handle a(3, ogg);
	ASSERT_TRUE(audio_transfer_start(a.h, 3));
	EXPECT_TRUE(audio_transfer_is_valid(a.h, 3));
	unsigned ch, rate;
	uint64_t len;
	ASSERT_TRUE(audio_transfer_info(a.h, 3, &ch, &rate, &len));
	EXPECT_EQ(ch, 2u);
	EXPECT_EQ(rate, 44100u);
	// The decoded vector holds interleaved stereo samples while the handle counts frames, hence
	// the halving here and the 2 * t offsets below.
	EXPECT_EQ(len, lin.size() / 2);
	EXPECT_EQ(ReadAll<int16_t>(a, 2), lin);
	size_t n;
	int16_t buf[2 * 1024];
	EXPECT_EQ(audio_transfer_read_s16(a.h, 3, buf, 1024, &n), 1);

	// The fixed seed gives the same targets in each run, so a failure can be repeated.
	std::mt19937 rng(3);
	std::vector<uint64_t> targets = {0, 1, len / 3, len - 1, len / 2};
	for (int i = 0; i < 6; i++)
		targets.push_back(rng() % len);
	for (uint64_t t : targets)
	{
		ASSERT_TRUE(audio_transfer_seek(a.h, 3, t)) << t;
		// Near the end fewer frames remain than the buffer holds; for the target len - 1 just one
		// frame is asked for and must arrive.
		size_t want = std::min<size_t>(1024, size_t(len - t));
		ASSERT_EQ(audio_transfer_read_s16(a.h, 3, buf, want, &n), 0);
		ASSERT_EQ(n, want);
		ASSERT_TRUE(std::equal(buf, buf + 2 * want, lin.begin() + long(2 * t))) << "seek " << t;
	}
	EXPECT_FALSE(audio_transfer_seek(a.h, 3, len + 1000));
	// float reads after a rewind give the same frames within rounding
	ASSERT_TRUE(audio_transfer_seek(a.h, 3, 0));
	std::vector<float> fl = ReadAll<float>(a, 2);
	ASSERT_EQ(fl.size(), lin.size());
	// The odd step moves between left and right samples, so both channels are checked. The
	// tolerance allows about one 16-bit step of rounding.
	for (size_t i = 0; i < fl.size(); i += 97)
		ASSERT_NEAR(fl[i] * 32768, lin[i], 1.01);
}

TEST(AudioTransferVorbis, ChainedAndMultiplexedFiles)
{
	// The serial numbers must differ, because pages of multiplexed streams are told apart by them.
	oggcorpus::Spec a = {2, 44100, 3, 0.7, 10}, b = {2, 44100, 6, 0.5, 20}, c = {2, 22050, 2, 0.5, 30};
	const std::vector<uint8_t> &fa = oggcorpus::Encode(a), &fb = oggcorpus::Encode(b), &fc = oggcorpus::Encode(c);
	std::vector<int16_t> la = PullS16(fa, 2), lb = PullS16(fb, 2);

	// chained, same format: the push stream plays both, length is the sum
	std::vector<uint8_t> chain = fa;
	chain.insert(chain.end(), fb.begin(), fb.end());
	{
		Handle h(3, chain);
		ASSERT_TRUE(audio_transfer_start(h.h, 3));
		uint64_t len;
		ASSERT_TRUE(audio_transfer_info(h.h, 3, nullptr, nullptr, &len));
		EXPECT_EQ(len, (la.size() + lb.size()) / 2);
		std::vector<int16_t> all = ReadAll<int16_t>(h, 2);
		ASSERT_EQ(all.size(), la.size() + lb.size());
		EXPECT_TRUE(std::equal(la.begin(), la.end(), all.begin()));
		EXPECT_TRUE(std::equal(lb.begin(), lb.end(), all.begin() + long(la.size())));
	}
	// chained with another rate: the first stream's length alone
	std::vector<uint8_t> changing = fa;
	changing.insert(changing.end(), fc.begin(), fc.end());
	{
		Handle h(3, changing);
		ASSERT_TRUE(audio_transfer_start(h.h, 3));
		uint64_t len;
		ASSERT_TRUE(audio_transfer_info(h.h, 3, nullptr, nullptr, &len));
		EXPECT_EQ(len, la.size() / 2);
	}
	// multiplexed: both streams' first pages, then their pages interleaved
	std::vector<oggpages::Page> pa = oggpages::Split(fa), pb = oggpages::Split(fb), mux;
	// Ogg wants the first page of each multiplexed stream ahead of all other pages. Putting b's
	// page first is what makes b the stream the handle follows.
	mux.push_back(pb[0]);
	mux.push_back(pa[0]);
	size_t i = 1, j = 1;
	// Pages alternate until one stream runs out, then the rest of the other follows. Each stream
	// keeps its own page order, so the sequence numbers stay valid without renumbering.
	while (i < pa.size() || j < pb.size())
	{
		if (j < pb.size())
			mux.push_back(pb[j++]);
		if (i < pa.size())
			mux.push_back(pa[i++]);
	}
	std::vector<uint8_t> muxed = oggpages::Join(mux);
	{
		Handle h(3, muxed);
		ASSERT_TRUE(audio_transfer_start(h.h, 3));
		uint64_t len;
		ASSERT_TRUE(audio_transfer_info(h.h, 3, nullptr, nullptr, &len));
		EXPECT_EQ(len, (la.size() + lb.size()) / 2); // the scan sums both streams' positions
		// the followed stream is the first Vorbis stream announced: b
		std::vector<int16_t> got = ReadAll<int16_t>(h, 2);
		// At least, not exactly: the test requires b's frames to come first and lets more follow.
		ASSERT_GE(got.size(), lb.size());
		EXPECT_TRUE(std::equal(lb.begin(), lb.end(), got.begin()));
		// Frame 5000 of a stereo stream is sample 10000 in the reference, which is the offset used
		// in the comparison.
		ASSERT_TRUE(audio_transfer_seek(h.h, 3, 5000));
		int16_t buf[2 * 500];
		size_t n;
		ASSERT_EQ(audio_transfer_read_s16(h.h, 3, buf, 500, &n), 0);
		ASSERT_EQ(n, 500u);
		EXPECT_TRUE(std::equal(buf, buf + 1000, lb.begin() + 10000));
		EXPECT_TRUE(audio_transfer_seek(h.h, 3, 0));
		EXPECT_FALSE(audio_transfer_seek(h.h, 3, 10000000));
	}
}

// Past the boundary of a chained file the handle still rewinds to the first
// stream and seeks into either stream (the sound system loops by seeking to 0).
TEST(AudioTransferVorbis, ChainedFileSeeksAfterCrossingTheBoundary)
{
	// the streams differ in quality, so each needs its own setup header
	oggcorpus::Spec a = {2, 44100, 2, 0.8, 40}, b = {2, 44100, 7, 0.6, 50};
	const std::vector<uint8_t> &fa = oggcorpus::Encode(a), &fb = oggcorpus::Encode(b);
	std::vector<int16_t> all = PullS16(fa, 2);
	// The frame count of the first stream, and so also the index of the second stream's first
	// frame in the joined output.
	const size_t first = all.size() / 2;
	std::vector<int16_t> lb = PullS16(fb, 2);
	all.insert(all.end(), lb.begin(), lb.end());
	const size_t len = all.size() / 2;
	std::vector<uint8_t> chain = fa;
	chain.insert(chain.end(), fb.begin(), fb.end());

	Handle h(3, chain);
	ASSERT_TRUE(audio_transfer_start(h.h, 3));
	// Reading to the end first takes the handle into the second stream, so the first seek below
	// already has to go back over the boundary.
	EXPECT_EQ(ReadAll<int16_t>(h, 2), all);
	unsigned ch = 0;
	ASSERT_TRUE(audio_transfer_info(h.h, 3, &ch, nullptr, nullptr));
	EXPECT_EQ(ch, 2u);
	// each target read after the last one left the stream in the other link
	const uint64_t targets[] = {0, first + 1000, 0, 17, first + 3, first - 700, first, len - 300,
		first / 2, 1, len - 1};
	int16_t buf[2 * 600];
	for (uint64_t t : targets)
	{
		ASSERT_TRUE(audio_transfer_seek(h.h, 3, t)) << t;
		size_t want = std::min<size_t>(600, size_t(len - t)), n = 0;
		ASSERT_EQ(audio_transfer_read_s16(h.h, 3, buf, want, &n), 0) << t;
		ASSERT_EQ(n, want) << t;
		EXPECT_TRUE(std::equal(buf, buf + 2 * want, all.begin() + long(2 * t))) << "seek " << t;
		if (t == 0)
		{
			// a loop: from the start the whole file plays again
			std::vector<int16_t> rest = ReadAll<int16_t>(h, 2);
			// ReadAll went on after the frames already in buf, so those are put in front before
			// the comparison with the whole file. It also leaves the handle at the end, and the
			// next seek starts from there.
			rest.insert(rest.begin(), buf, buf + 2 * want);
			EXPECT_EQ(rest, all);
		}
	}
	EXPECT_FALSE(audio_transfer_seek(h.h, 3, len + 1));
}

TEST(AudioTransferVorbis, DemuxedPackets)
{
	const std::vector<uint8_t> &ogg = oggcorpus::Encode({1, 22050, 4, 0.8});
	std::vector<int16_t> lin = PullS16(ogg, 1);
	std::vector<oggpages::Page> pages = oggpages::Split(ogg);
	std::vector<std::vector<uint8_t>> packets = oggpages::Packets(pages, pages[0].serial);
	// header block: 2, then the first two sizes in Xiph lacing, then the packets
	std::vector<uint8_t> header = {2};
	// A size is written as bytes of 255 and then the remainder, which is written even when it is
	// 0: 600 becomes 255, 255, 90 and 510 becomes 255, 255, 0. The third size is not stored, since
	// that packet takes what is left of the block.
	for (int k = 0; k < 2; k++)
	{
		size_t s = packets[size_t(k)].size();
		for (; s >= 255; s -= 255)
			header.push_back(255);
		header.push_back(uint8_t(s));
	}
	for (int k = 0; k < 3; k++)
		header.insert(header.end(), packets[size_t(k)].begin(), packets[size_t(k)].end());
	std::vector<uint8_t> area;
	std::vector<uint32_t> sizes;
	// The first three packets are the Vorbis headers, so audio starts at index 3. The packets are
	// joined without separators, which is why their sizes travel in a separate array.
	for (size_t k = 3; k < packets.size(); k++)
	{
		area.insert(area.end(), packets[k].begin(), packets[k].end());
		sizes.push_back(uint32_t(packets[k].size()));
	}
	void *h = audio_transfer_new(3);
	ASSERT_EQ(audio_transfer_set_demuxed_ptr(h, 3, header.data(), header.size(), area.data(), area.size(),
		sizes.data(), sizes.size()), 1);
	ASSERT_TRUE(audio_transfer_start(h, 3));
	uint64_t len;
	ASSERT_TRUE(audio_transfer_info(h, 3, nullptr, nullptr, &len));
	// without pages the end is not trimmed: the length counts whole packets
	EXPECT_GE(len, lin.size());
	// Asks for ten frames more than the stream has, so the count returned shows where it really
	// ends.
	std::vector<int16_t> got(size_t(len) + 10);
	size_t n;
	ASSERT_EQ(audio_transfer_read_s16(h, 3, got.data(), got.size(), &n), 0);
	EXPECT_EQ(n, len);
	EXPECT_TRUE(std::equal(lin.begin(), lin.end(), got.begin()));
	EXPECT_EQ(audio_transfer_buffer_tell(h, 3), area.size());
	// Asking twice about one packet must give the same answer, so the query may not depend on an
	// earlier call.
	EXPECT_EQ(audio_transfer_demuxed_packet_frames(h, 3, packets[5].data(), packets[5].size(), 1),
		audio_transfer_demuxed_packet_frames(h, 3, packets[5].data(), packets[5].size(), 1));
	EXPECT_EQ(audio_transfer_demuxed_packet_frames(h, 3, packets[5].data(), packets[5].size(), 0), 0);
	// Seeks are compared with the handle's own linear read, because the pull decoder's output can
	// be shorter than the untrimmed length.
	for (uint64_t t : {uint64_t(1), uint64_t(3000), len / 2, len - 1})
	{
		ASSERT_TRUE(audio_transfer_seek(h, 3, t)) << t;
		int16_t buf[300];
		size_t want = std::min<size_t>(300, size_t(len - t));
		ASSERT_EQ(audio_transfer_read_s16(h, 3, buf, want, &n), 0);
		ASSERT_EQ(n, want);
		ASSERT_TRUE(std::equal(buf, buf + want, got.begin() + long(t))) << "seek " << t;
	}
	EXPECT_FALSE(audio_transfer_seek(h, 3, len + 1));
	audio_transfer_free(h, 3);

	// a header block whose lacing runs past it fails the start
	std::vector<uint8_t> bad = {2, 255, 255};
	void *hb = audio_transfer_new(3);
	audio_transfer_set_demuxed_ptr(hb, 3, bad.data(), bad.size(), nullptr, 0, nullptr, 0);
	EXPECT_FALSE(audio_transfer_start(hb, 3));
	audio_transfer_free(hb, 3);
}
