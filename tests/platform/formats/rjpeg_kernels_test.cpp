// JPEG reconstruction kernels, bit for bit against a plain transcription of their
// arithmetic: inverse DCT (with and without dequantisation), the 20-bit and 4-bit
// colour conversions and where each applies, the row upsamplers and the fused
// upsample-and-convert kernel.
#include "platform/formats/rjpeg_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

uint8_t Clamp(int64_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// 32-bit wrapping arithmetic: compute wide, keep the low 32 bits.
int32_t W32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

void OneD(const int64_t s[8], int64_t o[8]) {
	int64_t p1 = (s[2] + s[6]) * 2217, t2 = p1 + s[6] * -7567, t3 = p1 + s[2] * 3135;
	int64_t t0 = (s[0] + s[4]) * 4096, t1 = (s[0] - s[4]) * 4096;
	int64_t x0 = t0 + t3, x3 = t0 - t3, x1 = t1 + t2, x2 = t1 - t2;
	int64_t a = s[7], b = s[5], c = s[3], d = s[1];
	int64_t p3 = a + c, p4 = b + d, q1 = a + d, q2 = b + c, p5 = (p3 + p4) * 4816;
	a *= 1223; b *= 8410; c *= 12586; d *= 6149;
	q1 = p5 + q1 * -3685; q2 = p5 + q2 * -10497; p3 *= -8034; p4 *= -1597;
	d += q1 + p4; c += q2 + p3; b += q2 + p4; a += q1 + p3;
	o[0] = x0 + d; o[7] = x0 - d; o[1] = x1 + c; o[6] = x1 - c;
	o[2] = x2 + b; o[5] = x2 - b; o[3] = x3 + a; o[4] = x3 - a;
}

void RefIdct(const int16_t *in, uint8_t *out, int stride) {
	bool acZero = true;
	for (int i = 1; i < 64; i++)
		acZero = acZero && in[i] == 0;
	if (acZero) {
		for (int r = 0; r < 8; r++)
			for (int c = 0; c < 8; c++)
				out[r * stride + c] = Clamp(((in[0] + 4) >> 3) + 128);
		return;
	}
	int16_t blk[64], tmp[64];
	std::memcpy(blk, in, sizeof(blk));
	blk[0] = int16_t(blk[0] + 1024);
	for (int c = 0; c < 8; c++) {
		int64_t s[8], o[8];
		for (int k = 0; k < 8; k++)
			s[k] = blk[k * 8 + c];
		OneD(s, o);
		for (int k = 0; k < 8; k++)
			tmp[k * 8 + c] = int16_t(W32(o[k] + 512) >> 10);
	}
	for (int r = 0; r < 8; r++) {
		int64_t s[8], o[8];
		for (int k = 0; k < 8; k++)
			s[k] = tmp[r * 8 + k];
		OneD(s, o);
		for (int k = 0; k < 8; k++)
			out[r * stride + k] = Clamp((int16_t(W32(o[k]) >> 16) + 1) >> 1);
	}
}

std::vector<int16_t> RandomBlock(std::mt19937 &rng, int kind) {
	std::vector<int16_t> b(64, 0);
	switch (kind % 6) {
	case 0: b[0] = int16_t(int(rng() % 4096) - 2048); break;                  // DC only
	case 1: b[0] = int16_t(int(rng() % 4096) - 2048); b[rng() % 63 + 1] = int16_t(int(rng() % 200) - 100); break;
	case 2: for (int i = 0; i < 12; i++) b[rng() % 64] = int16_t(int(rng() % 1024) - 512); break;
	case 3: for (auto &v : b) v = int16_t(int(rng() % 4096) - 2048); break;   // dense
	case 4: {                                 // a top-left corner of 1-8 rows and 1-8 columns
		int rows = int(rng() % 8) + 1, cols = int(rng() % 8) + 1;
		for (int r = 0; r < rows; r++)
			for (int c = 0; c < cols; c++)
				b[r * 8 + c] = rng() % 3 ? int16_t(rng()) : int16_t(0);
		break;
	}
	default: for (auto &v : b) v = int16_t(rng()); break;                     // any 16-bit values
	}
	return b;
}

// The kernels a decoder installs: on a processor with a wider vector unit, forms
// other than the ones named below.
const rjpeg_jpeg &Installed() {
	static rjpeg_jpeg *j = [] {
		static rjpeg_jpeg d;
		rjpeg_install_kernels(&d);
		return &d;
	}();
	return *j;
}

// The tests below check the installed forms beside the named ones, which is worth
// something only where the installed forms are the wider ones.
TEST(RjpegKernels, InstallsTheAvx2FormsWhereTheProcessorHasThem) {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__) && !defined(RJPEG_NO_SIMD)
	bool wide = __builtin_cpu_supports("avx2");
	EXPECT_EQ(Installed().idct != rjpeg_idct_simd, wide);
	EXPECT_EQ(Installed().dequant_idct != rjpeg_dequant_idct_neon, wide);
	EXPECT_EQ(Installed().fused != rjpeg_upsample_YCbCr_to_BGRA_simd, wide);
#else
	EXPECT_EQ(Installed().idct, rjpeg_idct_simd);
	EXPECT_EQ(Installed().fused, rjpeg_upsample_YCbCr_to_BGRA_simd);
#endif
}

TEST(RjpegKernels, InverseDctMatchesTheArithmetic) {
	std::mt19937 rng(5);
	for (int t = 0; t < 20000; t++) {
		std::vector<int16_t> b = RandomBlock(rng, t);
		uint8_t want[8 * 11];
		std::memset(want, 0xAB, sizeof(want));
		RefIdct(b.data(), want, 11);
		for (rjpeg_idct_fn idct : { rjpeg_idct_simd, Installed().idct }) {
			std::vector<int16_t> copy = b;
			uint8_t ours[8 * 11];
			std::memset(ours, 0xAB, sizeof(ours));
			idct(ours, 11, copy.data());
			ASSERT_EQ(std::memcmp(ours, want, sizeof(ours)), 0) << "block " << t;
		}
	}
	// flat shortcut: DC 0 gives 128 everywhere; one AC coefficient takes the full path
	int16_t flat[64] = {};
	uint8_t out[64];
	rjpeg_idct_simd(out, 8, flat);
	for (uint8_t v : out)
		EXPECT_EQ(v, 128);
	flat[1] = 40;
	uint8_t want[64];
	rjpeg_idct_simd(out, 8, flat);
	RefIdct(flat, want, 8);
	EXPECT_EQ(std::memcmp(out, want, 64), 0);
	EXPECT_NE(out[0], out[7]);
	// a single AC coefficient anywhere keeps a form off the flat shortcut
	for (rjpeg_idct_fn idct : { rjpeg_idct_simd, Installed().idct }) {
		for (int pos = 1; pos < 64; pos++) {
			int16_t one[64] = { 100 };
			one[pos] = 40;
			RefIdct(one, want, 8);
			idct(out, 8, one);
			ASSERT_EQ(std::memcmp(out, want, 64), 0) << "coefficient " << pos;
		}
	}
}

#if RJPEG_PLAIN
// The plain transform told the block's quarters by the decoder: the exact ones and
// any wider set give the same pixels, 0 (no AC coefficient) the flat block even
// where the full transform's level shift would wrap; the block is left zero.
TEST(RjpegKernels, QuarterShapedInverseDctMatchesAndClears) {
	std::mt19937 rng(9);
	for (int t = 0; t < 20000; t++) {
		std::vector<int16_t> b = RandomBlock(rng, t);
		if (t % 7 == 0)
			b[0] = int16_t(t % 2 ? 32000 : -32768);
		unsigned exact = 0;
		for (int i = 1; i < 64; i++)
			if (b[i])
				exact |= RJPEG_QUARTER(unsigned(i));
		uint8_t want[8 * 11];
		std::memset(want, 0xAB, sizeof(want));
		RefIdct(b.data(), want, 11);
		for (unsigned quarters : { exact, exact ? exact | unsigned(rng() % 16) : 0u }) {
			std::vector<int16_t> copy = b;
			uint8_t ours[8 * 11];
			std::memset(ours, 0xAB, sizeof(ours));
			rjpeg_idct_quarters(ours, 11, copy.data(), quarters);
			ASSERT_EQ(std::memcmp(ours, want, sizeof(ours)), 0) << "block " << t << " quarters " << quarters;
			ASSERT_EQ(copy, std::vector<int16_t>(64, 0)) << "block " << t;
		}
	}
}
#endif

TEST(RjpegKernels, DequantisingInverseDctWrapsTheProduct) {
	std::mt19937 rng(6);
	for (int t = 0; t < 20000; t++) {
		std::vector<int16_t> b = RandomBlock(rng, t);
		uint8_t q[64];
		for (auto &v : q)
			v = uint8_t(t % 7 == 0 ? 255 : rng() % 64 + 1);
		int16_t d[64];
		for (int i = 0; i < 64; i++)
			d[i] = int16_t(uint16_t(b[i] * q[i]));
		uint8_t want[64];
		RefIdct(d, want, 8);
		for (rjpeg_dequant_idct_fn idct : { rjpeg_dequant_idct_neon, Installed().dequant_idct }) {
			uint8_t ours[64];
			idct(ours, 8, b.data(), q);
			ASSERT_EQ(std::memcmp(ours, want, 64), 0) << "block " << t;
		}
	}
}

void RefRow20(uint8_t *out, int y, int cb, int cr, int rgba) {
	int64_t yy = int64_t(y) * (1 << 20) + (1 << 19);
	int64_t crv = cr - 128, cbv = cb - 128;
	int64_t r = yy + crv * 1470208;
	int64_t g = yy - crv * 748800 + W32(int64_t(uint32_t(W32(-cbv * 360960)) & 0xFFFF0000u));
	int64_t b = yy + cbv * 1858048;
	out[0] = Clamp((rgba ? r : b) >> 20);
	out[1] = Clamp(g >> 20);
	out[2] = Clamp((rgba ? b : r) >> 20);
	out[3] = 255;
}

int Sat16(int64_t v) { return int(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

void RefRow4(uint8_t *out, int y, int cb, int cr, int rgba) {
	int yy = y * 16, c_r = (cr - 128) * 128, c_b = (cb - 128) * 128;
	int r = int16_t(yy + Sat16((int64_t(c_r) * 5743) >> 15));
	int g = int16_t(yy + Sat16((int64_t(c_b) * -1410) >> 15) + Sat16((int64_t(c_r) * -2925) >> 15));
	int b = int16_t(yy + Sat16((int64_t(c_b) * 7258) >> 15));
	out[0] = Clamp(((rgba ? r : b) + 8) >> 4);
	out[1] = Clamp((g + 8) >> 4);
	out[2] = Clamp(((rgba ? b : r) + 8) >> 4);
	out[3] = 255;
}

TEST(RjpegKernels, ColourConversionFormsAndWhereEachApplies) {
	// every Y, Cb, Cr triple through the 20-bit form, and 8 at a time through the 4-bit form
	std::vector<uint8_t> y(256), cb(256), cr(256), ours(256 * 4), want(256 * 4);
	for (int c1 = 0; c1 < 256; c1++) {
		for (int c2 = 0; c2 < 256; c2++) {
			for (int i = 0; i < 256; i++) {
				y[i] = uint8_t(i);
				cb[i] = uint8_t(c1);
				cr[i] = uint8_t(c2);
			}
			int rgba = (c1 + c2) & 1;
			rjpeg_YCbCr_to_RGB_row(ours.data(), y.data(), cb.data(), cr.data(), 256, 4, rgba);
			for (int i = 0; i < 256; i++)
				RefRow20(&want[i * 4], i, c1, c2, rgba);
			ASSERT_EQ(ours, want) << c1 << " " << c2;
			rjpeg_YCbCr_to_RGB_simd(ours.data(), y.data(), cb.data(), cr.data(), 256, 4, rgba);
			for (int i = 0; i < 256; i++)
				RefRow4(&want[i * 4], i, c1, c2, rgba);
			ASSERT_EQ(ours, want) << c1 << " " << c2;
		}
	}
	// mid grey is grey in both forms; byte order follows the flag
	uint8_t g[4], h[4];
	RefRow20(g, 128, 128, 128, 1);
	RefRow4(h, 128, 128, 128, 1);
	EXPECT_EQ(std::memcmp(g, "\x80\x80\x80\xff", 4), 0);
	EXPECT_EQ(std::memcmp(h, "\x80\x80\x80\xff", 4), 0);
	// groups of 8 take the 4-bit form, the rest of the row the 20-bit form
	std::mt19937 rng(8);
	for (int count = 1; count <= 40; count++) {
		for (int i = 0; i < count; i++) {
			y[i] = uint8_t(rng());
			cb[i] = uint8_t(rng());
			cr[i] = uint8_t(rng());
		}
		for (int step : { 4, 5 }) {
			std::vector<uint8_t> o(size_t(count) * step + 8, 0x11), w(o);
			rjpeg_YCbCr_to_RGB_simd(o.data(), y.data(), cb.data(), cr.data(), count, step, 0);
			int vec = step == 4 ? count / 8 * 8 : 0;
			for (int i = 0; i < count; i++)
				(i < vec ? RefRow4 : RefRow20)(&w[size_t(i) * step], y[i], cb[i], cr[i], 0);
			ASSERT_EQ(o, w) << count << " step " << step;
		}
	}
}

void RefHv2(uint8_t *out, const uint8_t *near, const uint8_t *far, int w) {
	std::vector<int> t(w);
	for (int i = 0; i < w; i++)
		t[i] = 3 * near[i] + far[i];
	if (w == 1) {
		out[0] = out[1] = uint8_t((t[0] + 2) >> 2);
		return;
	}
	out[0] = uint8_t((t[0] + 2) >> 2);
	for (int i = 1; i < w; i++) {
		out[2 * i - 1] = uint8_t((3 * t[i - 1] + t[i] + 8) >> 4);
		out[2 * i] = uint8_t((3 * t[i] + t[i - 1] + 8) >> 4);
	}
	out[2 * w - 1] = uint8_t((t[w - 1] + 2) >> 2);
}

void RefH2(uint8_t *out, const uint8_t *in, int w) {
	if (w == 1) {
		out[0] = out[1] = in[0];
		return;
	}
	out[0] = in[0];
	out[1] = uint8_t((3 * in[0] + in[1] + 2) >> 2);
	for (int i = 1; i < w - 1; i++) {
		out[2 * i] = uint8_t((3 * in[i] + in[i - 1] + 2) >> 2);
		out[2 * i + 1] = uint8_t((3 * in[i] + in[i + 1] + 2) >> 2);
	}
	out[2 * w - 2] = uint8_t((3 * in[w - 1] + in[w - 2] + 2) >> 2);
	out[2 * w - 1] = in[w - 1];
}

TEST(RjpegKernels, RowUpsamplers) {
	std::mt19937 rng(9);
	for (int w = 1; w <= 70; w++) {
		std::vector<uint8_t> near(w + 16), far(w + 16);
		for (int i = 0; i < w + 16; i++) {
			near[i] = uint8_t(rng());
			far[i] = uint8_t(rng());
		}
		std::vector<uint8_t> out(4 * w + 32, 0x5A), want(out);
		RefHv2(want.data(), near.data(), far.data(), w);
		EXPECT_EQ(rjpeg_resample_row_hv_2_simd(out.data(), near.data(), far.data(), w, 2), out.data());
		ASSERT_EQ(out, want) << "hv2 " << w;
		std::fill(want.begin(), want.end(), 0x5A);
		std::fill(out.begin(), out.end(), 0x5A);
		RefH2(want.data(), near.data(), w);
		rjpeg_resample_row_h_2(out.data(), near.data(), far.data(), w, 2);
		ASSERT_EQ(out, want) << "h2 " << w;
		std::fill(want.begin(), want.end(), 0x5A);
		std::fill(out.begin(), out.end(), 0x5A);
		for (int i = 0; i < w; i++)
			want[i] = uint8_t((3 * near[i] + far[i] + 2) >> 2);
		rjpeg_resample_row_v_2(out.data(), near.data(), far.data(), w, 1);
		ASSERT_EQ(out, want) << "v2 " << w;
		for (int hs : { 3, 4 }) {
			std::fill(want.begin(), want.end(), 0x5A);
			std::fill(out.begin(), out.end(), 0x5A);
			for (int i = 0; i < w * hs; i++)
				want[i] = near[i / hs];
			rjpeg_resample_row_generic(out.data(), near.data(), far.data(), w, hs);
			ASSERT_EQ(out, want) << "generic " << hs << " " << w;
		}
		EXPECT_EQ(rjpeg_resample_row_1(out.data(), near.data(), far.data(), w, 1), near.data());
	}
}

TEST(RjpegKernels, FusedUpsampleAndConvert) {
	std::mt19937 rng(10);
	for (int width = 1; width <= 600; width += (width < 40 ? 1 : 37)) {
		int cw = (width + 1) / 2;
		std::vector<uint8_t> y(width + 32), cbn(cw + 16), cbf(cw + 16), crn(cw + 16), crf(cw + 16);
		for (auto *v : { &y, &cbn, &cbf, &crn, &crf })
			for (auto &b : *v)
				b = uint8_t(rng());
		for (int same : { 0, 1 }) {
			const uint8_t *cbFar = same ? cbn.data() : cbf.data(), *crFar = same ? crn.data() : crf.data();
			std::vector<uint8_t> ucb(2 * cw), ucr(2 * cw);
			RefHv2(ucb.data(), cbn.data(), cbFar, cw);
			RefHv2(ucr.data(), crn.data(), crFar, cw);
			std::vector<uint8_t> ours(size_t(width) * 4 + 64, 0x33), want(ours);
			int vec = 16 * ((cw - 1) / 8);
			for (int x = 0; x < width; x++)
				(x < vec ? RefRow4 : RefRow20)(&want[size_t(x) * 4], y[x], ucb[x], ucr[x], width & 1);
			for (rjpeg_fused_fn fused : { rjpeg_upsample_YCbCr_to_BGRA_simd, Installed().fused }) {
				std::fill(ours.begin(), ours.end(), 0x33);
				fused(ours.data(), y.data(), cbn.data(), cbFar, crn.data(), crFar, cw, width, width & 1);
				ASSERT_EQ(ours, want) << width << " same " << same;
			}
		}
	}
}

// Rows as tight as the planes allow (the sanitizer build catches a read past
// them), with samples at the extremes so that every channel saturates both ways
// and the blocks' edges meet changes of colour.
TEST(RjpegKernels, FusedKernelStaysInTheRowAndSaturates) {
	struct Pattern {
		const char *name;
		uint8_t (*y)(int), (*cb)(int), (*cr)(int);
	};
	const Pattern patterns[] = {
		{ "extremes", [](int i) { return uint8_t(i & 1 ? 255 : 0); }, [](int i) { return uint8_t(i & 2 ? 255 : 0); },
			[](int i) { return uint8_t(i % 3 ? 0 : 255); } },
		{ "opposed", [](int i) { return uint8_t(i & 8 ? 255 : 0); }, [](int i) { return uint8_t(i & 4 ? 0 : 255); },
			[](int i) { return uint8_t(i & 4 ? 255 : 0); } },
		{ "steps at blocks", [](int i) { return uint8_t(i / 16 * 37); }, [](int i) { return uint8_t(i / 8 & 1 ? 255 : 0); },
			[](int i) { return uint8_t(i / 8 & 1 ? 0 : 255); } },
	};
	for (const Pattern &p : patterns) {
		for (int width : { 16, 17, 18, 19, 32, 33, 34, 35, 47, 48, 49, 50, 64, 65, 66, 130 }) {
			int cw = (width + 1) / 2;
			std::vector<uint8_t> y(width), cbn(cw), cbf(cw), crn(cw), crf(cw);
			for (int i = 0; i < width; i++)
				y[i] = p.y(i);
			for (int i = 0; i < cw; i++) {
				cbn[i] = p.cb(i);
				cbf[i] = p.cb(i + 5);
				crn[i] = p.cr(i);
				crf[i] = p.cr(i + 3);
			}
			std::vector<uint8_t> ucb(2 * cw), ucr(2 * cw);
			RefHv2(ucb.data(), cbn.data(), cbf.data(), cw);
			RefHv2(ucr.data(), crn.data(), crf.data(), cw);
			std::vector<uint8_t> ours(size_t(width) * 4), want(ours.size());
			int vec = 16 * ((cw - 1) / 8);
			for (int rgba : { 0, 1 }) {
				for (int x = 0; x < width; x++)
					(x < vec ? RefRow4 : RefRow20)(&want[size_t(x) * 4], y[x], ucb[x], ucr[x], rgba);
				for (rjpeg_fused_fn fused : { rjpeg_upsample_YCbCr_to_BGRA_simd, Installed().fused }) {
					fused(ours.data(), y.data(), cbn.data(), cbf.data(), crn.data(), crf.data(), cw, width, rgba);
					ASSERT_EQ(ours, want) << p.name << " width " << width << " rgba " << rgba;
				}
			}
		}
	}
}

// Flat chroma upsamples to itself, so a narrow row gives every chroma pair to the
// pixels past the 4-bit ones (the 20-bit form, eight of them at a time in the
// vector forms); luma only adds to each sum, so its ends and middle suffice.
TEST(RjpegKernels, FusedKernelTwentyBitPixelsForEveryChromaPair) {
	const int width = 31, cw = 16, vec = 16;
	uint8_t y[width];
	const uint8_t luma[] = { 0, 1, 2, 127, 128, 253, 254, 255 };
	for (int x = 0; x < width; x++)
		y[x] = x >= vec && x < vec + 8 ? luma[x - vec] : uint8_t(x * 37);
	std::vector<uint8_t> cb(cw), cr(cw), ours(width * 4), want(width * 4);
	for (int c1 = 0; c1 < 256; c1++) {
		for (int c2 = 0; c2 < 256; c2++) {
			std::fill(cb.begin(), cb.end(), uint8_t(c1));
			std::fill(cr.begin(), cr.end(), uint8_t(c2));
			int rgba = (c1 ^ c2) & 1;
			for (int x = 0; x < width; x++)
				(x < vec ? RefRow4 : RefRow20)(&want[size_t(x) * 4], y[x], c1, c2, rgba);
			for (rjpeg_fused_fn fused : { rjpeg_upsample_YCbCr_to_BGRA_simd, Installed().fused }) {
				fused(ours.data(), y, cb.data(), cb.data(), cr.data(), cr.data(), cw, width, rgba);
				ASSERT_EQ(ours, want) << "cb " << c1 << " cr " << c2;
			}
		}
	}
}

}  // namespace
