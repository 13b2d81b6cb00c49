// The fixed-point kernels' vector forms against their plain forms, to the bit:
// full-range and saturating values, lengths with tails, every block size; and
// whole decodes of the corpus through both.
#include <formats/rvorbis.h>

#include "platform/formats/vorbis/rvorbis_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "OggCorpus.h"

namespace {

// Values at the edges of the products, the rounding and the 16-bit clamp,
// then random ones over the whole range.
std::vector<int32_t> Values(size_t count, uint32_t seed)
{
	const int32_t edges[] = {INT32_MIN, INT32_MAX, INT32_MIN + 1, 0, 1, -1, 4095, 4096, -4095, -4096,
		(32767 << 13) + 4095, (32767 << 13) + 4096, -(32768 << 13) - 4096, -(32768 << 13) - 4097, 1 << 30,
		-(1 << 30), 1 << 28, -(1 << 28), 0x40000001, -0x40000001};
	std::mt19937 rng(seed);
	std::vector<int32_t> v(count);
	for (size_t i = 0; i < count; i++)
		v[i] = i < std::size(edges) ? edges[i] : int32_t(rng());
	std::shuffle(v.begin(), v.end(), rng);
	return v;
}

struct Decoders
{
	rvorbis plain, vector;
	Decoders()
	{
		std::memset(&plain, 0, sizeof(plain));
		std::memset(&vector, 0, sizeof(vector));
		plain.plain_kernels = 1;
	}
};

class VorbisKernels : public ::testing::Test
{
protected:
	void SetUp() override
	{
		if (!vorb_simd_available())
			GTEST_SKIP() << "no vector kernels on this processor";
	}
	Decoders d;
};

TEST_F(VorbisKernels, CouplingAndOverlapMatchThePlainForms)
{
	// inverse coupling: every sign pairing, and the differences that leave the range
	const int32_t pairs[][2] = {{0, INT32_MIN}, {-1, INT32_MIN}, {INT32_MIN, 0}, {INT32_MIN, 1},
		{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {0, 0}, {-7, -INT32_MAX}, {5, -3}};
	for (int count : {3, 8, 21, 64})
	{
		std::vector<int32_t> m = Values(size_t(count), 31u), a = Values(size_t(count), 37u);
		for (size_t i = 0; i < std::size(pairs) && i < size_t(count); i++)
			m[size_t(count) - 1 - i] = pairs[i][0], a[size_t(count) - 1 - i] = pairs[i][1];
		std::vector<int32_t> m2 = m, a2 = a;
		vorb_couple_q(&d.plain, m.data(), a.data(), count);
		vorb_couple_q(&d.vector, m2.data(), a2.data(), count);
		EXPECT_EQ(m, m2) << "coupled magnitudes of " << count;
		EXPECT_EQ(a, a2) << "coupled angles of " << count;
	}
	// the window runs backwards from p - 1; n below p leaves the tail of the window unread
	for (int p : {8, 32, 128})
		for (int n : {p, p - 3, 5})
		{
			std::vector<int32_t> w = Values(size_t(p), 3u), prev = Values(size_t(p), 5u);
			std::vector<int32_t> a = Values(size_t(p), 11u), b = a;
			vorb_overlap_q(&d.plain, a.data(), prev.data(), w.data(), p, n);
			vorb_overlap_q(&d.vector, b.data(), prev.data(), w.data(), p, n);
			EXPECT_EQ(a, b) << "overlap p " << p << " n " << n;
		}
}

TEST_F(VorbisKernels, TransformStagesMatchThePlainFormsForEveryBlockSize)
{
	for (int n = 64; n <= 8192; n *= 2)
	{
		int m = n / 2, q = n / 4;
		rvorbis f;
		std::memset(&f, 0, sizeof(f));
		f.blocksize_1 = n;
		ASSERT_EQ(vorb_init_blocksize(&f, 0, n), 1);
		std::vector<int32_t> in = Values(size_t(m), unsigned(n));
		std::vector<int32_t> a(static_cast<size_t>(m)), b(static_cast<size_t>(m));
		vorb_mdct_pre_q(&d.plain, a.data(), in.data(), m, f.tf[0].pre_q, f.tf[0].bit_reverse);
		vorb_mdct_pre_q(&d.vector, b.data(), in.data(), m, f.tf[0].pre_q, f.tf[0].bit_reverse);
		EXPECT_EQ(a, b) << "pre-rotation n " << n;
		// full-range input wraps in the passes as the plain form's sums do
		a = b = Values(size_t(m), unsigned(n) + 1);
		vorb_fft_q(&d.plain, a.data(), q, f.tf[0].fft_q);
		vorb_fft_q(&d.vector, b.data(), q, f.tf[0].fft_q);
		EXPECT_EQ(a, b) << "FFT n " << n;
		// the post-rotation's writes fill all n outputs; full-range factors,
		// and INT32_MIN negates to itself
		std::vector<int32_t> outa(static_cast<size_t>(n), 7), outb = outa, w = Values(size_t(m), unsigned(n) + 3);
		a = b = Values(size_t(m), unsigned(n) + 2);
		vorb_mdct_post_q(&d.plain, outa.data(), a.data(), w.data(), m);
		vorb_mdct_post_q(&d.vector, outb.data(), b.data(), w.data(), m);
		EXPECT_EQ(outa, outb) << "post-rotation n " << n;
		vorb_deinit(&f);
	}
}

TEST_F(VorbisKernels, SixteenBitOutputMatchesThePlainForm)
{
	for (int k : {1, 7, 8, 19, 64})
	{
		std::vector<int32_t> l = Values(size_t(k), 21u), r = Values(size_t(k), 23u);
		std::vector<int16_t> a(size_t(2 * k)), b(size_t(2 * k));
		vorb_s16_mono(&d.plain, a.data(), l.data(), k);
		vorb_s16_mono(&d.vector, b.data(), l.data(), k);
		EXPECT_EQ(a, b) << "mono " << k;
		vorb_s16_stereo(&d.plain, a.data(), l.data(), r.data(), k);
		vorb_s16_stereo(&d.vector, b.data(), l.data(), r.data(), k);
		EXPECT_EQ(a, b) << "stereo " << k;
	}
}

TEST_F(VorbisKernels, CorpusDecodesTheSameThroughBothForms)
{
	for (const oggcorpus::Spec &spec : oggcorpus::Corpus())
	{
		const std::vector<uint8_t> &ogg = oggcorpus::Encode(spec);
		ASSERT_FALSE(ogg.empty()) << spec.Name();
		std::vector<int16_t> out[2];
		for (int plain = 0; plain < 2; plain++)
		{
			rvorbis *v = rvorbis_open_memory(ogg.data(), int(ogg.size()), nullptr, nullptr);
			ASSERT_NE(v, nullptr);
			v->plain_kernels = uint8_t(plain);
			std::vector<int16_t> buf(size_t(1000 * spec.channels));
			int got;
			while ((got = rvorbis_get_samples_s16_interleaved(v, spec.channels, buf.data(), int(buf.size()))) > 0)
				out[plain].insert(out[plain].end(), buf.begin(), buf.begin() + long(got) * spec.channels);
			rvorbis_close(v);
		}
		EXPECT_GT(out[0].size(), 0u) << spec.Name();
		EXPECT_EQ(out[0], out[1]) << spec.Name();
	}
}

} // namespace
