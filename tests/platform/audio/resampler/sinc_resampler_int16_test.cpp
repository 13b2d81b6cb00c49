// 16-bit windowed-sinc resampler: geometry, the cascade choice, rounding and
// saturation of the fixed-point sums, siblings, and agreement with the float
// resampler of the same design.
#include <audio/audio_resampler.h>

#include "platform/audio/resampler/sinc_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "KernelClock.h"

namespace {

template <typename T, typename P>
std::vector<T> Resample(void *re, const std::vector<T> &in, double ratio, P process, size_t block = 1024)
{
	std::vector<T> out, buf(size_t((block * ratio + 16) * 2) + 64);
	for (size_t pos = 0; pos < in.size() / 2; pos += block)
	{
		size_t n = std::min(block, in.size() / 2 - pos);
		resampler_block_t b = {in.data() + 2 * pos, buf.data(), uint32_t(n), 0, ratio};
		process(re, &b);
		out.insert(out.end(), buf.begin(), buf.begin() + long(2 * b.output_frames));
	}
	return out;
}

std::vector<int16_t> Tones(size_t frames, double rate)
{
	std::vector<int16_t> v(2 * frames);
	for (size_t i = 0; i < frames; i++)
	{
		double t = double(i) / rate;
		v[2 * i] = int16_t(std::lround(12000 * std::sin(2 * M_PI * 1000 * t) + 6000 * std::sin(2 * M_PI * 7321 * t)));
		v[2 * i + 1] = int16_t(std::lround(15000 * std::sin(2 * M_PI * 220 * t)));
	}
	return v;
}

// A sum of products with 30 fractional bits as an output sample: rounded half
// away from zero, saturated
int16_t Put(int64_t s)
{
	int64_t v = s >= 0 ? (s + (1 << 29)) >> 30 : -((-s + (1 << 29)) >> 30);
	return int16_t(std::clamp<int64_t>(v, -32768, 32767));
}

sinc_resampler_int16_t *New(double bw, int q)
{
	return static_cast<sinc_resampler_int16_t *>(sinc_resampler_int16_init(bw, q));
}

} // namespace

TEST(SincResamplerInt16, Geometry)
{
	sinc_resampler_int16_t *re = New(1.0, 3);
	ASSERT_NE(re, nullptr);
	EXPECT_EQ(re->taps, 64u);
	EXPECT_EQ(re->phase_bits, 10u);
	EXPECT_EQ(re->interpolating, 1);
	EXPECT_EQ(re->stage_taps, 144u);
	sinc_resampler_int16_free(re);
	sinc_resampler_int16_t *q7 = New(1.0, 7), *q2 = New(1.0, 2), *q0 = New(1.0, 0);
	EXPECT_EQ(q7->taps, q2->taps);
	EXPECT_EQ(q7->phase_bits, q2->phase_bits);
	EXPECT_EQ(0, std::memcmp(q7->phase_table, q2->phase_table, size_t(q2->taps) * 2 * 256 * 4));
	EXPECT_EQ(q0->interpolating, 0);
	EXPECT_EQ(q0->phase_bits, 12u);
	sinc_resampler_int16_free(q7);
	sinc_resampler_int16_free(q2);
	sinc_resampler_int16_free(q0);
	EXPECT_EQ(New(0.0, 3), nullptr);
	EXPECT_EQ(New(double(NAN), 3), nullptr);
}

TEST(SincResamplerInt16, CascadeChoiceAndDirectUpsampling)
{
	std::vector<int16_t> in = Tones(20000, 22050);
	sinc_resampler_int16_t *re = New(1.0, 3);
	Resample(re, in, 44100.0 / 22050, sinc_resampler_int16_process);
	EXPECT_EQ(re->depth, 0u);
	EXPECT_EQ(re->xfade_count, 0u);
	Resample(re, std::vector<int16_t>(in.begin(), in.begin() + 400), 0.3, sinc_resampler_int16_process);
	EXPECT_EQ(re->depth, 2u);
	uint32_t count = re->xfade_count;
	ASSERT_GT(count, 0u);
	// the same ratio again: no new choice, the crossfade runs on
	Resample(re, std::vector<int16_t>(in.begin(), in.begin() + 400), 0.3, sinc_resampler_int16_process);
	EXPECT_LT(re->xfade_count, count);
	EXPECT_EQ(re->last_ratio, 0.3);
	sinc_resampler_int16_reset(re);
	EXPECT_EQ(re->depth, 0u);
	EXPECT_EQ(re->last_ratio, 0.0);
	sinc_resampler_int16_free(re);
}

// An impulse comes out the delay's input frames late, up and down and for
// each filter length: the peak, between output frames, at (1000 + delay) x ratio
TEST(SincResamplerInt16, AnImpulseComesOutTheDelayLate)
{
	const struct { double ratio; int quality; } cases[] = {
		{2.0, 3}, {48000.0 / 11025, 3}, {8.0, 3}, {44100.0 / 48000, 3}, {0.5, 3}, {2.0, 2}, {2.0, 4},
	};
	for (const auto &c : cases)
	{
		void *re = sinc_resampler_int16_init(c.ratio < 1 ? c.ratio : 1, c.quality);
		std::vector<int16_t> in(2 * 2000, 0);
		in[2 * 1000] = in[2 * 1000 + 1] = 30000;
		std::vector<int16_t> out = Resample(re, in, c.ratio, sinc_resampler_int16_process);
		size_t best = 1;
		for (size_t i = 1; i + 1 < out.size() / 2; i++)
			if (out[2 * i] > out[2 * best])
				best = i;
		const double y0 = out[2 * best - 2], y1 = out[2 * best], y2 = out[2 * best + 2];
		const double peak = double(best) + 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2);
		EXPECT_NEAR(peak / c.ratio - 1000, sinc_resampler_int16_delay(re), 0.2) << c.ratio << " q" << c.quality;
		sinc_resampler_int16_free(re);
	}
	EXPECT_EQ(sinc_resampler_int16_delay(nullptr), 0u);
}

TEST(SincResamplerInt16, SumsRoundHalfAwayAndSaturate)
{
	// one stage of 8 taps whose newest-sample coefficient is 1.5 or 3 times 2^30
	struct Case { int64_t coef; int16_t in; int16_t out; };
	const Case cases[] = {
		{3 << 29, -1, -2}, {3 << 29, 1, 2}, {1 << 29, 1, 1}, {1 << 29, -1, -1},
		{int64_t(3) << 30, 32767, 32767}, {int64_t(3) << 30, -32768, -32768}, {(1 << 30) - 1, 3, 3},
		{(1 << 29) - 1, -1, 0}, {(1 << 29) + 1, -1, -1}, {(1 << 29) - 1, 1, 0}, {(1 << 29) + 1, 1, 1},
	};
	for (const Case &c : cases)
	{
		sinc_resampler_int16_t st;
		std::memset(&st, 0, sizeof(st));
		std::vector<int32_t> table(8, 0);
		std::vector<int16_t> ring(32, 0);
		table[0] = int32_t(c.coef > INT32_MAX ? INT32_MAX : c.coef);
		if (c.coef > INT32_MAX)
		{
			table[0] = 1 << 30;
			table[1] = 1 << 30;
			table[2] = 1 << 30;
		}
		st.phase_table = table.data();
		st.ring_l = ring.data();
		st.ring_r = ring.data() + 16;
		st.taps = 8;
		st.subphase_bits = 1;
		st.subphase_mask = 1;
		st.time = 2;
		int16_t frames[6] = {c.in, c.in, c.in, c.in, c.in, c.in};
		int16_t out[16];
		resampler_block_t b = {frames, out, 3, 0, 1.0};
		sinc_i16_kernel(&st, &b);
		ASSERT_EQ(b.output_frames, 3u);
		EXPECT_EQ(out[4], c.out) << c.coef << " x " << c.in;
		EXPECT_EQ(out[5], c.out);
	}
	// full-scale square wave: overshoot saturates, nothing wraps
	std::vector<int16_t> sq(2 * 4000);
	for (size_t i = 0; i < 4000; i++)
		sq[2 * i] = sq[2 * i + 1] = (i / 50) % 2 ? 32767 : -32768;
	sinc_resampler_int16_t *re = New(1.0, 3);
	std::vector<int16_t> out = Resample(re, sq, 48000.0 / 44100, sinc_resampler_int16_process);
	EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
	EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
	for (size_t i = 200; i + 200 < out.size() / 2; i++)
	{
		double t = double(i) * 44100 / 48000 - 32; // the filter's delay
		int half = int(std::floor(t / 50)) % 2;
		double into = std::fmod(t, 50);
		if (into > 8 && into < 42)
		{
			ASSERT_EQ(out[2 * i] > 0, half == 1) << i;
		}
	}
	sinc_resampler_int16_free(re);
}

// The main kernel as plainly written: exact 64-bit sums, coefficients between
// phases row + (delta x frac) / 2^bits truncated toward zero.
static std::vector<int16_t> RefKernel(const sinc_resampler_int16_t *re, const std::vector<int16_t> &in,
	double ratio)
{
	uint32_t d = 1u << (re->phase_bits + re->subphase_bits), taps = re->taps;
	return RunKernelClock<int64_t>(in, taps, d, uint32_t(double(d) / ratio),
		[re, taps](uint32_t time, const std::vector<int64_t> &hl, const std::vector<int64_t> &hr) {
			const int32_t *row = re->phase_table + size_t(time >> re->subphase_bits) * taps * 2;
			int64_t frac = time & re->subphase_mask, q = int64_t(1) << re->subphase_bits, sl = 0, sr = 0;
			for (uint32_t n = 0; n < taps; n++)
			{
				int64_t v = row[taps + n] * frac;
				int64_t c = row[n] + (v >= 0 ? v / q : -(-v / q));
				sl += c * hl[n];
				sr += c * hr[n];
			}
			return std::make_pair(Put(sl), Put(sr));
		});
}

TEST(SincResamplerInt16, KernelMatchesThePlainArithmetic)
{
	std::mt19937 rng(4);
	std::vector<int16_t> in(2 * 3000);
	for (int16_t &v : in)
		v = int16_t(rng());
	for (double ratio : {2.0, 48000.0 / 44100, 1.0})
	{
		sinc_resampler_int16_t *re = New(ratio, 3);
		std::vector<int16_t> got = Resample(re, in, ratio, sinc_resampler_int16_process, 333);
		EXPECT_EQ(got, RefKernel(re, in, ratio)) << ratio;
		sinc_resampler_int16_free(re);
	}
	// a coefficient of one half less a truncated -3/2^14 stays one half, which
	// rounds away from zero; a floor would take it below one half
	sinc_resampler_int16_t st;
	std::memset(&st, 0, sizeof(st));
	std::vector<int32_t> table(16, 0);
	std::vector<int16_t> ring(32, 0);
	table[0] = 1 << 29;
	table[8] = -3;
	ring[0] = 1;
	ring[16] = -1;
	st.phase_table = table.data();
	st.ring_l = ring.data();
	st.ring_r = ring.data() + 16;
	st.taps = 8;
	st.interpolating = 1;
	st.subphase_bits = 14;
	st.subphase_mask = (1u << 14) - 1;
	st.time = 1;
	int16_t frame[2] = {0, 0}, out[8];
	resampler_block_t b = {frame, out, 1, 0, 1.0};
	sinc_i16_kernel(&st, &b);
	ASSERT_GE(b.output_frames, 1u);
	EXPECT_EQ(out[0], 1);
	EXPECT_EQ(out[1], -1);
}

TEST(SincResamplerInt16, AgreesWithTheFloatResampler)
{
	struct Case { double bw; double ratio; };
	const Case cases[] = {{48000.0 / 44100, 48000.0 / 44100}, {2.0, 2.0}, {0.5, 0.5}, {1.0, 0.3}, {1.0, 0.05}};
	for (const Case &c : cases)
	{
		std::vector<int16_t> in = Tones(30000, 44100);
		std::vector<float> fin(in.size());
		for (size_t i = 0; i < in.size(); i++)
			fin[i] = in[i] / 32768.0f;
		void *fr = sinc_resampler.init(nullptr, c.bw, 4, 0);
		void *ir = sinc_resampler_int16_init(c.bw, 3);
		std::vector<float> fo = Resample(fr, fin, c.ratio, resampler_sinc_process);
		std::vector<int16_t> io = Resample(ir, in, c.ratio, sinc_resampler_int16_process);
		ASSERT_EQ(fo.size(), io.size()) << c.ratio;
		int worst = 0;
		for (size_t i = 0; i < io.size(); i++)
		{
			double f = std::max(-32768.0, std::min(32767.0, std::round(fo[i] * 32768.0)));
			worst = std::max(worst, int(std::fabs(f - io[i])));
		}
		EXPECT_LE(worst, 2) << "ratio " << c.ratio;
		sinc_resampler.free(fr);
		sinc_resampler_int16_free(ir);
	}
}

TEST(SincResamplerInt16, SiblingsOutliveTheFirst)
{
	std::vector<int16_t> in = Tones(6000, 22050);
	sinc_resampler_int16_t *fresh = New(1.0, 3);
	std::vector<int16_t> expect = Resample(fresh, in, 2.0, sinc_resampler_int16_process);
	sinc_resampler_int16_t *first = New(1.0, 3);
	Resample(first, in, 0.2, sinc_resampler_int16_process);
	void *sib = sinc_resampler_int16_sibling(first);
	ASSERT_NE(sib, nullptr);
	sinc_resampler_int16_free(first);
	EXPECT_EQ(Resample(sib, in, 2.0, sinc_resampler_int16_process), expect);
	sinc_resampler_int16_free(sib);
	sinc_resampler_int16_free(fresh);
	sinc_resampler_int16_free(nullptr);
}

// A vector entry's sums of one phase's rows against the plain ones, at the
// fractions that reach a phase's edges (none, the least, past the half, the
// most) and at one given
static void ExpectPlainSums(int (*entry)(const int32_t *, uint32_t, uint32_t, const int16_t *, const int16_t *,
						 uint32_t, int64_t *),
	const std::vector<int32_t> &rows, uint32_t bits, const std::vector<int16_t> &l, const std::vector<int16_t> &r,
	uint32_t any, int mode)
{
	uint32_t top = (1u << bits) - 1, taps = uint32_t(l.size());
	for (uint32_t frac : {0u, 1u, top / 2 + 1, top, any & top})
	{
		int64_t want[2], got[2];
		sinc_i16_dot_plain(rows.data(), frac, bits, l.data(), r.data(), taps, want);
		ASSERT_TRUE(entry(rows.data(), frac, bits, l.data(), r.data(), taps, got));
		ASSERT_EQ(got[0], want[0]) << taps << " taps, mode " << mode << ", frac " << frac << "/" << bits;
		ASSERT_EQ(got[1], want[1]) << taps << " taps, mode " << mode << ", frac " << frac << "/" << bits;
	}
}

// The vector sums against the plain ones on every tap count up to 80 (all
// multiples of 8), at whole phases and between them, with full-scale samples
// and coefficients at the ends of their range. Integer sums are exact, so the
// two must agree to the bit.
TEST(SincResamplerInt16, VectorSumsMatchThePlainForm)
{
	int64_t probe[4];
	std::vector<int32_t> z(16, 0);
	std::vector<int16_t> zs(16, 0);
	if (!sinc_i16_dot_vector(z.data(), 0, 14, zs.data(), zs.data(), 8, probe))
		GTEST_SKIP() << "no vector form on this processor";
	std::mt19937 rng(7);
	const int32_t coefs[] = {INT32_MAX, INT32_MIN, INT32_MIN + 1, -1, 0, 1, 1 << 30, -(1 << 30), 0x7FFF8000, 0xFFFF};
	const int16_t samples[] = {-32768, 32767, -32767, -1, 0, 1};
	auto coef = [&](int mode) {
		switch (mode)
		{
		case 0: return coefs[rng() % 10];
		case 1: return INT32_MIN;
		case 2: return INT32_MAX;
		default: return int32_t(rng());
		}
	};
	auto sample = [&](int mode) {
		switch (mode)
		{
		case 0: return samples[rng() % 6];
		case 1: return int16_t(-32768);
		case 2: return int16_t(rng() % 2 ? 32767 : -32768);
		default: return int16_t(rng());
		}
	};
	for (uint32_t taps = 8; taps <= 80; taps += 8)
		for (int mode = 0; mode < 4; mode++)
			for (uint32_t bits : {1u, 10u, 14u, 16u})
			{
				// two interpolating rows (row, then deltas), each delta keeping
				// row + delta within 32 bits as the built tables do
				std::vector<int32_t> rows(4 * taps);
				for (uint32_t k = 0; k < 2; k++)
					for (uint32_t n = 0; n < taps; n++)
					{
						int32_t row = coef(mode);
						int64_t next = coef(mode == 1 ? 2 : mode == 2 ? 1 : mode);
						if (next - row > INT32_MAX || next - row < INT32_MIN)
							next = row < 0 ? -1 : 0;
						rows[2 * taps * k + n] = row;
						rows[2 * taps * k + taps + n] = int32_t(next - row);
					}
				std::vector<int16_t> l(taps), r(taps);
				for (uint32_t n = 0; n < taps; n++)
				{
					l[n] = sample(mode);
					r[n] = sample(3 - mode);
				}
				ExpectPlainSums(sinc_i16_dot_vector, rows, bits, l, r, uint32_t(rng()), mode);
				int64_t one[2], two[2], both[4];
				sinc_i16_dot_plain(rows.data(), 0, bits, l.data(), r.data(), taps, one);
				sinc_i16_dot_plain(rows.data() + 2 * taps, 0, bits, l.data(), r.data(), taps, two);
				ASSERT_TRUE(sinc_i16_dot2_vector(rows.data(), rows.data() + 2 * taps, l.data(), r.data(), taps, both));
				EXPECT_EQ(std::vector<int64_t>(both, both + 4), std::vector<int64_t>({one[0], one[1], two[0], two[1]}))
					<< taps << " taps, mode " << mode;
			}
}

// The vector sums from split deltas against the plain ones: deltas whose low
// word lies at either end of its signed range or at the unsigned one's middle,
// high parts at the ends of 16 bits (one further is refused), both signs, at
// every tap count up to 80 and each width of the phase fraction the split
// takes (16 bits is refused).
TEST(SincResamplerInt16, SplitVectorSumsMatchThePlainForm)
{
	int64_t probe[2];
	std::vector<int32_t> z(16, 0);
	std::vector<int16_t> zs(8, 0);
	if (!sinc_i16_dot_split_vector(z.data(), 1, 14, zs.data(), zs.data(), 8, probe))
		GTEST_SKIP() << "no vector form on this processor";
	EXPECT_FALSE(sinc_i16_dot_split_vector(z.data(), 1, 16, zs.data(), zs.data(), 8, probe));
	std::mt19937 rng(11);
	for (uint32_t bits : {1u, 10u, 14u, 15u})
	{
		// the largest high part: hi x 2^(16 - bits) within 16 bits
		const int64_t top = 32767 >> (16 - bits), bottom = -(32768 >> (16 - bits));
		const int64_t edges[] = {top * 65536 + 32767, bottom * 65536 - 32768, top * 65536 - 32768,
			bottom * 65536 + 32767, 0x8000, 0x7FFF, -0x8000, -0x8001, 0xFFFF, -1, 1, 0};
		const int64_t beyond[] = {(top + 1) * 65536 - 32768, (bottom - 1) * 65536 + 32767};
		for (int64_t delta : beyond)
		{
			std::vector<int32_t> rows(16, 0);
			rows[8 + 5] = int32_t(delta);
			EXPECT_FALSE(sinc_i16_dot_split_vector(rows.data(), 1, bits, zs.data(), zs.data(), 8, probe))
				<< delta << " at " << bits << " bits";
		}
		for (uint32_t taps = 8; taps <= 80; taps += 8)
			for (int mode = 0; mode < 3; mode++)
			{
				std::vector<int32_t> rows(2 * taps);
				std::vector<int16_t> l(taps), r(taps);
				for (uint32_t n = 0; n < taps; n++)
				{
					// (the small fixed deltas held to the range of narrow fractions)
					int64_t delta = mode == 0 ? std::clamp(edges[rng() % 12], bottom * 65536 - 32768, top * 65536 + 32767)
						: mode == 1 ? edges[n % 4] : int64_t(rng() % uint32_t(top * 65536 * 2 + 1)) - top * 65536;
					// the row keeps row + delta within 32 bits, at its ends where it can
					int64_t room = INT32_MAX - std::llabs(delta);
					int64_t row = rng() % 2 ? (delta > 0 ? room : -room) : int64_t(int32_t(rng())) % (room + 1);
					rows[n] = int32_t(row);
					rows[taps + n] = int32_t(delta);
					l[n] = int16_t(mode == 1 ? (n % 2 ? 32767 : -32768) : int16_t(rng()));
					r[n] = int16_t(mode == 1 ? -32768 : int16_t(rng()));
				}
				ExpectPlainSums(sinc_i16_dot_split_vector, rows, bits, l, r, uint32_t(rng()), mode);
			}
	}
}

// The vector form's rounding of sums to samples: halves on either side of
// zero, the saturation edges, and sums far beyond them, out to the 2^60 its
// shift holds (no sum of products reaches it).
TEST(SincResamplerInt16, VectorOutputRoundsAsThePlainForm)
{
	const int64_t half = int64_t(1) << 29, one = int64_t(1) << 30, big = int64_t(1) << 58;
	const int64_t edge = (int64_t(1) << 60) - 1;
	const int64_t sums[] = {0, half - 1, half, half + 1, -half + 1, -half, -half - 1, 3 * half, -3 * half,
		32767 * one - 1, 32767 * one + half - 1, 32767 * one + half, -32768 * one - half + 1, -32768 * one - half,
		-32769 * one, 32768 * one, big, -big, 1, -1, edge, -edge};
	int16_t got[4];
	int64_t probe[4] = {0, 0, 0, 0};
	if (!sinc_i16_output_vector(probe, got))
		GTEST_SKIP() << "no vector form on this processor";
	const size_t n = sizeof(sums) / sizeof(sums[0]);
	for (size_t i = 0; i < n; i++)
	{
		// each sum in every lane, beside three others
		int64_t four[4] = {sums[i], sums[(i + 1) % n], sums[(i + 7) % n], sums[(i + 13) % n]};
		ASSERT_TRUE(sinc_i16_output_vector(four, got));
		for (int k = 0; k < 4; k++)
			EXPECT_EQ(got[k], Put(four[k])) << four[k];
	}
}

// The vector form takes an interpolating table only where every coefficient
// between phases fits 32 bits; every table the resampler builds does.
TEST(SincResamplerInt16, VectorFormTakesTablesThatFit)
{
	std::vector<int32_t> table(2 * 2 * 8, 0);
	EXPECT_TRUE(sinc_i16_table_vector_ok(table.data(), 2, 8, 14));
	EXPECT_FALSE(sinc_i16_table_vector_ok(table.data(), 2, 8, 17));
	table[2 * 8 + 3] = INT32_MAX;
	table[2 * 8 + 8 + 3] = 1; // the next phase would pass 2^31 - 1
	EXPECT_FALSE(sinc_i16_table_vector_ok(table.data(), 2, 8, 14));
	int64_t probe[2];
	std::vector<int16_t> zs(8, 0);
	bool vector = sinc_i16_dot_vector(table.data(), 0, 14, zs.data(), zs.data(), 8, probe);
	for (int q = 0; q <= 4; q++)
		for (double bw : {1.0, 0.5, 2.0})
		{
			sinc_resampler_int16_t *re = New(bw, q);
			ASSERT_NE(re, nullptr);
			EXPECT_EQ(re->vector != 0, vector) << "quality " << q << ", bandwidth " << bw;
			// interpolating tables of up to 15 fraction bits take the split deltas
			EXPECT_EQ(re->split_table != nullptr, vector && re->interpolating && re->subphase_bits <= 15)
				<< "quality " << q << ", bandwidth " << bw;
			EXPECT_EQ(re->stages[0].vector != 0, vector);
			sinc_resampler_int16_free(re);
		}
}

// Whole conversions with and without the vector form, full-scale input:
// whole phases (two frames a position; at exact 2x two positions a pass, on
// rows symmetric about their middle at 64 and 256 taps and on the 8-tap
// Lanczos rows), phases between (two frames at their
// own positions where a chunk holds both), Lanczos tables and
// the decimation stages; blocks of one frame up to whole buffers (the vector
// kernel widens its history at each call and narrows it back after), and
// ratio changes (every fifth block) whose crossfades run the spare record
// and the stages beside the main kernel.
TEST(SincResamplerInt16, VectorConversionsMatchThePlainOnes)
{
	struct Case { int quality; double bw; std::vector<double> ratios; size_t block; };
	const Case cases[] = {{3, 1.0, {2.0}, 333}, {3, 48000.0 / 44100, {48000.0 / 44100}, 333}, {4, 1.0, {4.0}, 333},
		{0, 1.0, {2.0}, 333}, {2, 1.0, {1.7}, 333}, {3, 1.0, {0.3}, 333}, {3, 0.5, {0.5}, 333},
		{3, 1.0, {2.0}, 1}, {3, 48000.0 / 44100, {48000.0 / 44100}, 7}, {3, 1.0, {0.3}, 1},
		{3, 1.0, {2.0}, 1500}, {3, 48000.0 / 44100, {48000.0 / 44100}, 5000}, {4, 1.0, {2.0}, 333},
		{4, 1.0, {2.0}, 3},
		{3, 1.0, {2.0, 0.4, 1.0, 0.2, 48000.0 / 44100, 0.07}, 64},
		// the sample cache's stereo conversions down, in its blocks and odd ones
		{3, 32000.0 / 44100, {32000.0 / 44100}, 1024}, {3, 32000.0 / 44100, {32000.0 / 44100}, 3}};
	std::vector<int16_t> in = Tones(5000, 22050);
	for (size_t i = 0; i < 1000; i++)
		in[i] = (i / 6) % 2 ? 32767 : -32768;
	auto run = [&in](sinc_resampler_int16_t *re, const Case &c) {
		std::vector<int16_t> out, buf(size_t((double(c.block) * 4 + 16) * 2) + 64);
		for (size_t pos = 0, k = 0; pos < in.size() / 2; pos += c.block, k++)
		{
			size_t n = std::min(c.block, in.size() / 2 - pos);
			resampler_block_t b = {in.data() + 2 * pos, buf.data(), uint32_t(n), 0, c.ratios[(k / 5) % c.ratios.size()]};
			sinc_resampler_int16_process(re, &b);
			out.insert(out.end(), buf.begin(), buf.begin() + long(2 * b.output_frames));
		}
		return out;
	};
	for (const Case &c : cases)
	{
		sinc_resampler_int16_t *a = New(c.bw, c.quality), *b = New(c.bw, c.quality);
		b->vector = 0;
		for (int i = 0; i <= SINC_STAGES; i++)
			b->stages[i].vector = 0;
		std::vector<int16_t> want = run(b, c);
		EXPECT_GT(want.size(), 1000u);
		EXPECT_EQ(run(a, c), want) << "quality " << c.quality << ", ratio " << c.ratios[0] << ", block " << c.block;
		sinc_resampler_int16_free(a);
		sinc_resampler_int16_free(b);
	}
}

// Mono conversions are the left channel of stereo ones on the input spread to
// both channels, to the bit: Lanczos and Kaiser tables, whole phases and
// between them, the decimation stages, ratio changes (every fifth block) with
// their crossfades, blocks of one frame up to whole buffers, and full-scale
// input; with and without the vector form (which takes two mono frames
// between phases in one pass, also across history positions and up to a
// chunk's end).
TEST(SincResamplerInt16, MonoIsTheLeftChannelOfStereo)
{
	struct Case { int quality; double bw; std::vector<double> ratios; size_t block; };
	const Case cases[] = {
		{3, 1.0, {2.0}, 333}, {3, 48000.0 / 44100, {48000.0 / 44100}, 1}, {4, 1.0, {4.0}, 7},
		{0, 1.0, {2.0}, 64}, {1, 1.0, {1.3}, 100}, {2, 1.0, {1.7}, 333}, {3, 1.0, {0.3}, 1024},
		{3, 0.5, {0.5}, 257}, {3, 0.05, {0.05}, 500}, {3, 1.0, {1.0, 0.4, 0.2, 1.5, 0.07, 2.0}, 200},
		{0, 1.0, {1.1, 0.45, 3.0}, 31}, {3, 1.0, {2.0}, 1500},
		// the sample cache's conversions (22.05 and 11.025 up to 48 and 44.1 kHz,
		// 48 and 44.1 down to 44.1, 32 and 22.05 kHz), in its blocks and odd ones
		{3, 1.0, {48000.0 / 22050}, 1024}, {3, 1.0, {48000.0 / 22050}, 5}, {3, 1.0, {44100.0 / 11025}, 1024},
		{3, 44100.0 / 48000, {44100.0 / 48000}, 1024}, {3, 44100.0 / 48000, {44100.0 / 48000}, 3},
		{3, 32000.0 / 44100, {32000.0 / 44100}, 1024}, {3, 22050.0 / 48000, {22050.0 / 48000}, 1024}};
	std::vector<int16_t> tones = Tones(6000, 22050), mono(tones.size() / 2), spread(tones.size());
	for (size_t i = 0; i < mono.size(); i++)
	{
		mono[i] = i < 1000 ? int16_t((i / 6) % 2 ? 32767 : -32768) : tones[2 * i];
		spread[2 * i] = spread[2 * i + 1] = mono[i];
	}
	auto run = [](sinc_resampler_int16_t *re, const std::vector<int16_t> &in, uint32_t ch, const Case &c) {
		std::vector<int16_t> out, buf(size_t((double(c.block) * 4 + 16) * ch) + 64);
		for (size_t pos = 0, k = 0; pos < in.size() / ch; pos += c.block, k++)
		{
			size_t n = std::min(c.block, in.size() / ch - pos);
			resampler_block_t b = {in.data() + ch * pos, buf.data(), uint32_t(n), 0,
				c.ratios[(k / 5) % c.ratios.size()]};
			(ch == 2 ? sinc_resampler_int16_process : sinc_resampler_int16_process_mono)(re, &b);
			for (size_t i = 0; i < b.output_frames; i++)
				out.push_back(buf[ch * i]);
		}
		return out;
	};
	for (int vector = 0; vector < 2; vector++)
		for (const Case &c : cases)
		{
			sinc_resampler_int16_t *s = New(c.bw, c.quality), *m = New(c.bw, c.quality);
			ASSERT_TRUE(s && m);
			if (vector && !s->vector)
			{
				sinc_resampler_int16_free(s);
				sinc_resampler_int16_free(m);
				GTEST_SKIP() << "no vector form on this processor";
			}
			for (sinc_resampler_int16_t *re : {s, m})
			{
				re->vector = vector;
				for (int i = 0; i <= SINC_STAGES; i++)
					re->stages[i].vector = vector;
			}
			std::vector<int16_t> left = run(s, spread, 2, c);
			EXPECT_GT(left.size(), 100u);
			EXPECT_EQ(run(m, mono, 1, c), left)
				<< "quality " << c.quality << ", ratio " << c.ratios[0] << ", block " << c.block
				<< (vector ? ", vector" : ", plain");
			sinc_resampler_int16_free(s);
			sinc_resampler_int16_free(m);
		}
}
