// Float windowed-sinc resampler: geometry by quality and bandwidth, the
// decimation cascade and its crossfades, tone quality, state save and
// restore, siblings, the fit query and the mono form.
#include <audio/audio_resampler.h>
#include <memalign.h>

#include "platform/audio/resampler/sinc_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "KernelClock.h"
#include "ToneMeasure.h"

namespace {

// Runs in blocks of `block` frames at one ratio; returns every output frame.
std::vector<float> Resample(void *re, const std::vector<float> &in, double ratio, size_t block = 500)
{
	std::vector<float> out;
	std::vector<float> buf(size_t((block * ratio + 16) * 2) + 64);
	for (size_t pos = 0; pos < in.size() / 2; pos += block)
	{
		size_t n = std::min(block, in.size() / 2 - pos);
		resampler_block_t b = {in.data() + 2 * pos, buf.data(), uint32_t(n), 0, ratio};
		resampler_sinc_process(re, &b);
		out.insert(out.end(), buf.begin(), buf.begin() + long(2 * b.output_frames));
	}
	return out;
}

resampler_sinc_t *New(double bw, int q)
{
	return static_cast<resampler_sinc_t *>(sinc_resampler.init(nullptr, bw, q, 0));
}

} // namespace

TEST(SincResampler, GeometryByQualityAndBandwidth)
{
	struct Case { int quality; double bw; uint32_t taps, stage_taps, phase_bits; size_t state; };
	const Case cases[] = {
		{0, 1.0, 16, 40, 8, 32 * 16 + 64 * 40 + 4176},
		{0, 0.5, 32, 40, 8, 32 * 32 + 64 * 40 + 4176},
		{1, 1.0, 8, 40, 12, 32 * 8 + 64 * 40 + 4176},
		{2, 2.0, 8, 40, 12, 32 * 8 + 64 * 40 + 4176},
		{4, 1.0, 64, 144, 10, 15440},
		{5, 1.5, 256, 576, 10, 32 * 256 + 64 * 576 + 4176},
	};
	for (const Case &c : cases)
	{
		resampler_sinc_t *re = New(c.bw, c.quality);
		ASSERT_NE(re, nullptr) << c.quality;
		EXPECT_EQ(re->taps, c.taps) << c.quality << " " << c.bw;
		EXPECT_EQ(re->stage_taps, c.stage_taps);
		EXPECT_EQ(re->phase_bits, c.phase_bits);
		EXPECT_EQ(resampler_sinc_state(re, nullptr, 0, 0), c.state);
		sinc_resampler.free(re);
	}
	// quality 0 at bandwidth 0.5: the main cutoff is 0.825 x 0.5
	resampler_sinc_t *half = New(0.5, 0);
	std::vector<float> table(size_t(256) * 32 * 2);
	sinc_init_table_kaiser(table.data(), 256, 32, 1, 5.5, 0, 0.4125);
	EXPECT_EQ(0, std::memcmp(table.data(), half->phase_table, table.size() * sizeof(float)));
	sinc_resampler.free(half);
	for (double bw : {0.0, -1.0, double(NAN), double(INFINITY), 1e9})
		EXPECT_EQ(New(bw, 4), nullptr) << bw;
	EXPECT_EQ(New(1.0, 6), nullptr);
	EXPECT_EQ(sinc_resampler.api_version, 1u);
	EXPECT_STREQ(sinc_resampler.ident, "sinc");
	void *hq = sinc_resampler_init_hq(2.0, 4, 0, 1);
	ASSERT_NE(hq, nullptr);
	EXPECT_EQ(static_cast<resampler_sinc_t *>(hq)->taps, 384u);
	resampler_sinc_free(hq);
}

TEST(SincResampler, CascadeDepthFollowsTheRatio)
{
	resampler_sinc_t *re = New(1.0, 0);
	std::vector<float> in = tone::Stereo(440, 44100, 20000);
	Resample(re, in, 1.0);
	EXPECT_EQ(re->depth, 0u);
	EXPECT_EQ(re->xfade_count, 0u);
	Resample(re, std::vector<float>(in.begin(), in.begin() + 200), 0.5);
	EXPECT_EQ(re->depth, 1u);
	EXPECT_GE(re->xfade_len, 256u);
	Resample(re, in, 0.5);
	EXPECT_EQ(re->xfade_count, 0u);
	Resample(re, in, 0.7);
	EXPECT_EQ(re->depth, 1u);
	Resample(re, in, 1.0);
	EXPECT_EQ(re->depth, 0u);
	Resample(re, in, 1.0);
	Resample(re, in, 0.01);
	EXPECT_EQ(re->depth, 4u);
	resampler_sinc_reset(re);
	EXPECT_EQ(re->depth, 0u);
	sinc_resampler.free(re);
}

TEST(SincResampler, ToneQualityAndStopBand)
{
	struct Case { const char *what; double in_rate, out_rate, freq, min_snr; };
	const Case cases[] = {
		{"44100 to 48000", 44100, 48000, 1000, 90},
		{"22050 to 44100", 22050, 44100, 1000, 90},
		{"48000 to 4800 through the cascade", 48000, 4800, 1000, 70},
	};
	for (const Case &c : cases)
	{
		double ratio = c.out_rate / c.in_rate;
		resampler_sinc_t *re = New(ratio, 4);
		std::vector<float> out = Resample(re, tone::Stereo(c.freq, c.in_rate, size_t(c.in_rate)), ratio);
		size_t n = out.size() / 2;
		EXPECT_GT(tone::Snr(out, c.freq, c.out_rate, n / 4, n - n / 8), c.min_snr) << c.what;
		sinc_resampler.free(re);
	}
	// a tone above the output's Nyquist frequency is rejected
	resampler_sinc_t *re = New(0.5, 4);
	std::vector<float> out = Resample(re, tone::Stereo(15000, 44100, 44100), 0.5);
	size_t n = out.size() / 2;
	EXPECT_LT(tone::Level(out, n / 4, n), -90);
	sinc_resampler.free(re);
}

// The main kernel as plainly written: history newest first, the clock stepping
// by 2^bits / ratio, coefficients row + frac x delta, and eight partial sums
// (tap k, k + 8, ...) added pairwise at the end.
static std::vector<float> RefKernel(const resampler_sinc_t *re, const std::vector<float> &in, double ratio)
{
	uint32_t d = 1u << (re->phase_bits + re->subphase_bits), taps = re->taps;
	return RunKernelClock<float>(in, taps, d, uint32_t(double(d) / ratio),
		[re, taps](uint32_t time, const std::vector<float> &hl, const std::vector<float> &hr) {
			const float *row = re->phase_table + size_t(time >> re->subphase_bits) * taps * 2;
			float frac = float(time & re->subphase_mask) * re->subphase_mod;
			float sl[8] = {}, sr[8] = {};
			for (uint32_t n = 0; n < taps; n++)
			{
				float c = row[n] + frac * row[taps + n];
				sl[n % 8] += c * hl[n];
				sr[n % 8] += c * hr[n];
			}
			return std::make_pair(((sl[0] + sl[4]) + (sl[1] + sl[5])) + ((sl[2] + sl[6]) + (sl[3] + sl[7])),
				((sr[0] + sr[4]) + (sr[1] + sr[5])) + ((sr[2] + sr[6]) + (sr[3] + sr[7])));
		});
}

TEST(SincResampler, KernelSumsInTheirFixedOrder)
{
	// whole phases with two and three frames a position, and phases in between
	std::mt19937 rng(3);
	std::uniform_real_distribution<float> u(-1.0f, 1.0f);
	std::vector<float> in(2 * 3000);
	for (float &v : in)
		v = u(rng);
	for (double ratio : {2.0, 3.0, 48000.0 / 44100, 1.0})
	{
		resampler_sinc_t *re = New(ratio, 4);
		std::vector<float> got = Resample(re, in, ratio, 333), want = RefKernel(re, in, ratio);
		ASSERT_EQ(got.size(), want.size()) << ratio;
		EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(float))) << ratio;
		sinc_resampler.free(re);
	}
}

// The kernels the processor's vector unit takes against the four-lane ones,
// on filters of 8 to 856 taps: whole phases (two frames a position, two
// positions at a time at 2x, blocks of odd and tiny sizes, a filter whose
// history leaves room for chunks shorter than the usual), phases in between,
// and the decimation stages. The two must agree to the bit.
TEST(SincResampler, VectorKernelsMatchTheFourLaneOnes)
{
	struct Case { int quality; double bw, ratio; size_t block; };
	const Case cases[] = {
		{1, 2.0, 2.0, 333}, {0, 2.0, 2.0, 1}, {4, 2.0, 2.0, 2}, {5, 2.0, 2.0, 333}, {4, 4.0, 4.0, 333},
		{0, 1.0, 48000.0 / 44100, 333}, {4, 48000.0 / 44100, 48000.0 / 44100, 7}, {5, 1.0, 1.0, 333},
		{4, 1.0, 0.3, 333}, {1, 1.0, 0.3, 64}, {5, 0.3, 2.0, 1000},
	};
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> u(-1.0f, 1.0f);
	std::vector<float> in(2 * 4000);
	for (float &v : in)
		v = u(rng);
	for (size_t i = 0; i < 200; i++)
		in[i] = i % 2 ? 1.0f : -1.0f;
	for (const Case &c : cases)
	{
		resampler_sinc_t *a = New(c.bw, c.quality), *b = New(c.bw, c.quality);
		sinc_plain_kernels(b);
		std::vector<float> va = Resample(a, in, c.ratio, c.block), vb = Resample(b, in, c.ratio, c.block);
		ASSERT_EQ(va.size(), vb.size());
		EXPECT_EQ(0, std::memcmp(va.data(), vb.data(), va.size() * sizeof(float)))
			<< "quality " << c.quality << ", ratio " << c.ratio << ", blocks of " << c.block;
		sinc_resampler.free(a);
		sinc_resampler.free(b);
	}
}

TEST(SincResampler, StateRestoreContinuesBitIdentically)
{
	std::mt19937 rng(1);
	std::vector<float> in(2 * 30000);
	for (auto &x : in)
		x = float(rng() % 20001) / 10000.0f - 1.0f;
	for (int quality : {0, 2, 4})
	{
		resampler_sinc_t *a = New(1.0, quality);
		Resample(a, std::vector<float>(in.begin(), in.begin() + 6000), 1.0);
		Resample(a, std::vector<float>(in.begin(), in.begin() + 800), 0.3); // mid-crossfade
		ASSERT_GT(a->xfade_count, 0u);
		size_t size = resampler_sinc_state(a, nullptr, 0, 0);
		std::vector<uint8_t> state(size);
		ASSERT_EQ(resampler_sinc_state(a, state.data(), size, 0), size);
		std::vector<float> rest(in.begin() + 800, in.end());
		std::vector<float> expect = Resample(a, rest, 0.3);

		resampler_sinc_t *b = New(1.0, quality);
		ASSERT_EQ(resampler_sinc_state(b, state.data(), size, 1), size);
		std::vector<float> got = Resample(b, rest, 0.3);
		ASSERT_EQ(got.size(), expect.size());
		EXPECT_EQ(0, std::memcmp(got.data(), expect.data(), got.size() * sizeof(float))) << quality;

		// a state of another size or out of range is refused and changes nothing
		std::vector<uint8_t> before(size), after(size);
		resampler_sinc_state(b, before.data(), size, 0);
		EXPECT_EQ(resampler_sinc_state(b, state.data(), size - 1, 1), 0u);
		struct Bad { size_t word; uint32_t value; };
		const Bad bads[] = {{0, b->taps}, {2, 5}, {4, 5}, {5, 9000}, {3, 40000}, {6, 10000}, {14, 100000}};
		for (const Bad &bad : bads)
		{
			std::vector<uint8_t> corrupt = state;
			std::memcpy(&corrupt[size - 64 + 4 * bad.word], &bad.value, 4);
			EXPECT_EQ(resampler_sinc_state(b, corrupt.data(), size, 1), 0u) << "word " << bad.word;
		}
		resampler_sinc_state(b, after.data(), size, 0);
		EXPECT_EQ(before, after);
		sinc_resampler.free(a);
		sinc_resampler.free(b);
	}
}

TEST(SincResampler, SiblingsShareTablesAndOutliveTheFirst)
{
	std::vector<float> in = tone::Stereo(3000, 32000, 8000);
	resampler_sinc_t *fresh = New(1.2, 4);
	std::vector<float> expect = Resample(fresh, in, 1.2);
	resampler_sinc_t *first = New(1.2, 4);
	Resample(first, in, 0.4);
	resampler_sinc_t *sib = static_cast<resampler_sinc_t *>(resampler_sinc_sibling(first));
	ASSERT_NE(sib, nullptr);
	EXPECT_EQ(sib->phase_table, first->phase_table);
	sinc_resampler.free(first);
	EXPECT_EQ(Resample(sib, in, 1.2), expect);
	sinc_resampler.free(sib);
	sinc_resampler.free(fresh);
	sinc_resampler.free(nullptr);
}

TEST(SincResampler, FitMatchesWhatTheKernelProduces)
{
	resampler_sinc_t *re = New(1.0, 4);
	std::vector<float> in = tone::Stereo(500, 44100, 4000);
	EXPECT_EQ(resampler_sinc_fit(re, 1.1, 100, 1000), 0u); // no frame taken yet
	Resample(re, std::vector<float>(in.begin(), in.begin() + 2000), 1.1);
	for (uint32_t cap : {1u, 7u, 100u, 333u})
	{
		uint32_t k = resampler_sinc_fit(re, 1.1, cap, 1000);
		ASSERT_GT(k, 0u);
		std::vector<uint8_t> saved(resampler_sinc_state(re, nullptr, 0, 0));
		resampler_sinc_state(re, saved.data(), saved.size(), 0);
		std::vector<float> out(2 * (cap + 10));
		resampler_block_t b = {in.data() + 2000, out.data(), k, 0, 1.1};
		resampler_sinc_process(re, &b);
		EXPECT_LE(b.output_frames, cap);
		resampler_sinc_state(re, saved.data(), saved.size(), 1);
		b.input_frames = k + 1;
		resampler_sinc_process(re, &b);
		EXPECT_GT(b.output_frames, cap);
		resampler_sinc_state(re, saved.data(), saved.size(), 1);
	}
	EXPECT_EQ(resampler_sinc_fit(re, 0.5, 100, 1000), 0u); // below the direct path
	sinc_resampler.free(re);
}

namespace {

// Mono input, and the same spread to both channels of stereo frames: full-scale
// square waves first, then noise.
struct MonoInput
{
	std::vector<float> mono, spread;
	explicit MonoInput(size_t frames, unsigned seed = 5)
	{
		std::mt19937 rng(seed);
		std::uniform_real_distribution<float> u(-1.0f, 1.0f);
		for (size_t i = 0; i < frames; i++)
			mono.push_back(i < 600 ? ((i / 5) % 2 ? 1.0f : -1.0f) : u(rng));
		for (float v : mono)
			spread.insert(spread.end(), {v, v});
	}
};

// Runs frames of ch channels in blocks of `block`, the ratio moving through
// `ratios` every fifth block; returns every output sample.
std::vector<float> RunForm(void *re, const float *in, size_t frames, int ch,
	const std::vector<double> &ratios, size_t block)
{
	std::vector<float> out, buf(size_t((double(block) * 4.5 + 16) * ch) + 64);
	for (size_t pos = 0, k = 0; pos < frames; pos += block, k++)
	{
		size_t n = std::min(block, frames - pos);
		resampler_block_t b = {in + ch * pos, buf.data(), uint32_t(n), 0, ratios[(k / 5) % ratios.size()]};
		(ch == 2 ? resampler_sinc_process : resampler_sinc_process_mono)(re, &b);
		out.insert(out.end(), buf.begin(), buf.begin() + long(ch * b.output_frames));
	}
	return out;
}

std::vector<float> Channel(const std::vector<float> &stereo, int c)
{
	std::vector<float> v;
	for (size_t i = c; i < stereo.size(); i += 2)
		v.push_back(stereo[i]);
	return v;
}

bool SameBits(const std::vector<float> &a, const std::vector<float> &b)
{
	return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

std::vector<uint8_t> State(void *re, int ch)
{
	std::vector<uint8_t> s(resampler_sinc_state(re, nullptr, 0, 0));
	EXPECT_EQ((ch == 2 ? resampler_sinc_state : resampler_sinc_state_mono)(re, s.data(), s.size(), 0), s.size());
	return s;
}

} // namespace

// The mono form's output is the left channel of the stereo form's on the
// input spread to both channels, to the bit: the sound decoder's quality and
// ratios (exact 2x and 4x, 22.05 and 44.1 to 48 kHz, down to 32 kHz), Lanczos
// tables, the decimation stages, ratio changes with their crossfades, blocks
// of one frame up to whole buffers, filters of 8 to 256 taps, with the vector
// kernels and the plain ones.
TEST(SincResampler, MonoIsTheLeftChannelOfStereo)
{
	struct Case { int quality; double bw; std::vector<double> ratios; size_t block; };
	const double up = 48000.0 / 22050, cd = 48000.0 / 44100, down = 32000.0 / 44100;
	const Case cases[] = {
		{4, up, {up}, 4095}, {4, 2.0, {2.0}, 333}, {4, 2.0, {2.0}, 1}, {4, 2.0, {2.0}, 2},
		{4, 4.0, {4.0}, 7}, {4, cd, {cd}, 1}, {4, cd, {cd}, 1024}, {4, down, {down}, 333},
		{4, 1 / cd, {1 / cd}, 64}, {0, 2.0, {2.0}, 333}, {1, 2.0, {2.0}, 5}, {1, 1.0, {1.3}, 100},
		{5, 1.0, {1.0}, 257}, {5, 2.0, {2.0}, 4096},
		{4, 1.0, {0.3}, 333}, {4, 0.5, {0.5, 0.05}, 500},
		{4, 1.0, {1.0, 0.4, 0.2, 1.5, 0.07, 2.0}, 200}, {1, 1.0, {1.1, 0.45, 3.0}, 31},
	};
	MonoInput in(6000);
	for (int plain = 0; plain < 2; plain++)
		for (const Case &c : cases)
		{
			resampler_sinc_t *s = New(c.bw, c.quality), *m = New(c.bw, c.quality);
			ASSERT_TRUE(s && m);
			if (plain)
			{
				sinc_plain_kernels(s);
				sinc_plain_kernels(m);
			}
			std::vector<float> left = Channel(RunForm(s, in.spread.data(), 6000, 2, c.ratios, c.block), 0);
			EXPECT_GT(left.size(), 1000u);
			EXPECT_TRUE(SameBits(RunForm(m, in.mono.data(), 6000, 1, c.ratios, c.block), left))
				<< "quality " << c.quality << ", ratio " << c.ratios[0] << ", blocks of " << c.block
				<< (plain ? ", plain" : ", vector");
			sinc_resampler.free(s);
			sinc_resampler.free(m);
		}
}

// At exact 2x a window of zeros whose signs oppose the coefficients' makes
// every product of a frame -0: the four-lane sums start from +0 and give +0,
// and the vector kernels must too (stereo and mono, both frames of a
// position, each channel's window on its own phase).
TEST(SincResampler, VectorKernelsGiveNoNegativeZeroAt2x)
{
	const size_t block = 300;
	for (int ch : {2, 1})
		for (int frame = 0; frame < 2; frame++)
		{
			resampler_sinc_t *probe = New(2.0, 4);
			std::vector<float> in(size_t(ch) * 2 * block, 0.0f);
			const size_t before = RunForm(probe, in.data(), block, ch, {2.0}, block).size() / size_t(ch);
			// the row of the chosen frame at the second block's entries
			uint32_t d = 1u << (probe->phase_bits + probe->subphase_bits), taps = probe->taps;
			uint32_t t = probe->time - d + (frame ? d / 2 : 0);
			const float *row = probe->phase_table + size_t(t >> probe->subphase_bits) * 2 * taps;
			// after the block's entry `last`, tap n reads entry last - n
			const size_t last = block + taps + 7;
			for (uint32_t n = 0; n < taps; n++)
				for (int c = 0; c < ch; c++)
					in[size_t(ch) * (last - n) + size_t(c)] = std::copysign(0.0f, -row[n]);
			resampler_sinc_t *a = New(2.0, 4), *b = New(2.0, 4);
			sinc_plain_kernels(b);
			std::vector<float> va = RunForm(a, in.data(), 2 * block, ch, {2.0}, block);
			std::vector<float> vb = RunForm(b, in.data(), 2 * block, ch, {2.0}, block);
			ASSERT_EQ(va.size(), vb.size());
			const size_t at = size_t(ch) * (before + 2 * (last - block) + size_t(frame));
			ASSERT_GT(va.size(), at + size_t(ch));
			for (int c = 0; c < ch; c++)
				EXPECT_FALSE(std::signbit(vb[at + size_t(c)])) << "the four-lane sums give +0";
			EXPECT_TRUE(SameBits(va, vb)) << ch << " channels, frame " << frame;
			for (resampler_sinc_t *r : {probe, a, b})
				sinc_resampler.free(r);
		}
}

// A mono stream's state has the bytes the stereo form's has on the spread
// input, midway at the decoder's ratios and mid-crossfade; a state of either
// form restores into the other and plays on to the bit; a stereo state whose
// channels differ restores into the mono form as its left channel.
TEST(SincResampler, MonoStateIsTheStereoStateOfTheSpreadInput)
{
	struct Case { double bw; std::vector<double> ratios; size_t block; };
	const Case cases[] = {
		{48000.0 / 22050, {48000.0 / 22050}, 333}, {2.0, {2.0}, 64}, {32000.0 / 44100, {32000.0 / 44100}, 4095},
		{1.0, {1.0, 1.0, 0.3}, 100}, // the save falls in the crossfade
	};
	MonoInput in(8000);
	const size_t mid = 3000, rest = 8000 - mid;
	for (const Case &c : cases)
	{
		resampler_sinc_t *s = New(c.bw, 4), *m = New(c.bw, 4);
		RunForm(s, in.spread.data(), mid, 2, c.ratios, c.block);
		RunForm(m, in.mono.data(), mid, 1, c.ratios, c.block);
		if (c.ratios.size() > 1)
		{
			ASSERT_GT(m->xfade_count, 0u);
		}
		std::vector<uint8_t> stereo = State(s, 2), mono = State(m, 1);
		EXPECT_EQ(mono, stereo) << c.bw;
		const std::vector<double> last = {c.ratios.back()};
		std::vector<float> want = RunForm(m, in.mono.data() + mid, rest, 1, last, c.block);

		resampler_sinc_t *m2 = New(c.bw, 4), *s2 = New(c.bw, 4);
		ASSERT_EQ(resampler_sinc_state_mono(m2, stereo.data(), stereo.size(), 1), stereo.size());
		EXPECT_TRUE(SameBits(RunForm(m2, in.mono.data() + mid, rest, 1, last, c.block), want)) << c.bw;
		ASSERT_EQ(resampler_sinc_state(s2, mono.data(), mono.size(), 1), mono.size());
		std::vector<float> both = RunForm(s2, in.spread.data() + 2 * mid, rest, 2, last, c.block);
		EXPECT_TRUE(SameBits(Channel(both, 0), want)) << c.bw;
		EXPECT_TRUE(SameBits(Channel(both, 1), want)) << c.bw;
		for (resampler_sinc_t *re : {s, m, m2, s2})
			sinc_resampler.free(re);
	}

	// channels that differ: the mono form follows the left one
	std::vector<float> stereo(2 * 8000);
	MonoInput other(8000, 9);
	for (size_t i = 0; i < 8000; i++)
	{
		stereo[2 * i] = in.mono[i];
		stereo[2 * i + 1] = other.mono[i];
	}
	const std::vector<double> ratio = {48000.0 / 22050};
	resampler_sinc_t *s = New(ratio[0], 4), *m = New(ratio[0], 4);
	RunForm(s, stereo.data(), mid, 2, ratio, 500);
	std::vector<uint8_t> state = State(s, 2);
	ASSERT_EQ(resampler_sinc_state_mono(m, state.data(), state.size(), 1), state.size());
	EXPECT_TRUE(SameBits(RunForm(m, in.mono.data() + mid, rest, 1, ratio, 500),
		Channel(RunForm(s, stereo.data() + 2 * mid, rest, 2, ratio, 500), 0)));
	// and refuses what the stereo form refuses, changing nothing
	std::vector<uint8_t> before = State(m, 1);
	EXPECT_EQ(resampler_sinc_state_mono(m, state.data(), state.size() - 1, 1), 0u);
	std::vector<uint8_t> corrupt = state;
	uint32_t bad = m->taps;
	std::memcpy(&corrupt[state.size() - 64], &bad, 4);
	EXPECT_EQ(resampler_sinc_state_mono(m, corrupt.data(), corrupt.size(), 1), 0u);
	EXPECT_EQ(State(m, 1), before);
	sinc_resampler.free(s);
	sinc_resampler.free(m);
}

TEST(MemAlign, AlignsAndFrees)
{
	for (size_t a : {1, 4, 32, 128, 4096})
	{
		void *p = memalign_alloc(a, 1000);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (a < 4 ? 4 : a), 0u);
		std::memset(p, 1, 1000);
		memalign_free(p);
	}
	void *q = memalign_alloc_aligned(10);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 32, 0u);
	memalign_free(q);
	memalign_free(nullptr);
	EXPECT_EQ(memalign_alloc(24, 10), nullptr);
}
