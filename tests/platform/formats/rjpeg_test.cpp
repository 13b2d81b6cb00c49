// JPEG stream parsing and the decode driver on small files built here: header
// limits and refusals, table checks, colour transforms by component ids and
// segments, restart intervals, stuffed bytes, truncation, the sink and the reuse
// of the memory block.
#include <formats/rjpeg.h>

#include "platform/formats/rjpeg_internal.h"

#include "JpegBits.h"
#include "RowPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bits = JpegBits;

// A file of flat 8x8 blocks. DC table: '0' is size 0, '10' size 10; AC table: '0'
// is end of block. A block's DC difference is 0 or 512 + 8 k + 7, which the
// all-ones quantisation table turns into samples of 128 or 193 + k.
struct Jpeg {
	int width = 8, height = 8, progressive = 0, restart = 0;
	std::vector<int> ids = { 1, 2, 3 };
	std::vector<int> sampling = { 0x11, 0x11, 0x11 };
	bool jfif = false;
	int adobe = -1;
	int dqtId = 0x00;           // precision and id byte of the one DQT table
	int dqtBytes = 64;
	bool dht = true;
	int scanTable = 0x00;
	std::vector<uint8_t> entropy;

	static void Seg(std::vector<uint8_t> &f, int marker, const std::vector<uint8_t> &body) {
		f.push_back(0xFF);
		f.push_back(uint8_t(marker));
		size_t len = body.size() + 2;
		f.push_back(uint8_t(len >> 8));
		f.push_back(uint8_t(len));
		f.insert(f.end(), body.begin(), body.end());
	}
	std::vector<uint8_t> Bytes() const {
		std::vector<uint8_t> f = { 0xFF, 0xD8 };
		if (jfif)
			Seg(f, 0xE0, { 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0 });
		if (adobe >= 0)
			Seg(f, 0xEE, { 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, uint8_t(adobe) });
		std::vector<uint8_t> q = { uint8_t(dqtId) };
		q.insert(q.end(), size_t(dqtBytes), 1);
		Seg(f, 0xDB, q);
		std::vector<uint8_t> sof = { 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8),
			uint8_t(width), uint8_t(ids.size()) };
		for (size_t i = 0; i < ids.size(); i++)
			sof.insert(sof.end(), { uint8_t(ids[i]), uint8_t(sampling[i]), 0 });
		Seg(f, progressive ? 0xC2 : 0xC0, sof);
		if (dht) {
			std::vector<uint8_t> dc = { 0x00, 1, 1 }, ac = { 0x10, 1 };
			dc.resize(17, 0);
			ac.resize(17, 0);
			dc.insert(dc.end(), { 0, 10 });
			ac.push_back(0);
			Seg(f, 0xC4, dc);
			Seg(f, 0xC4, ac);
		}
		if (restart)
			Seg(f, 0xDD, { uint8_t(restart >> 8), uint8_t(restart) });
		std::vector<uint8_t> sos = { uint8_t(ids.size()) };
		for (int id : ids)
			sos.insert(sos.end(), { uint8_t(id), uint8_t(scanTable) });
		sos.insert(sos.end(), { 0, uint8_t(progressive ? 0 : 63), 0 });
		Seg(f, 0xDA, sos);
		f.insert(f.end(), entropy.begin(), entropy.end());
		f.push_back(0xFF);
		f.push_back(0xD9);
		return f;
	}
};

// Blocks in MCU order, each a DC step (-1 for none, else k for 193 + k) and EOB;
// restart markers after every 'interval' MCUs of 'per' blocks.
std::vector<uint8_t> Blocks(const std::vector<int> &dc, int per = 1, int interval = 0) {
	Bits b;
	int rst = 0;
	for (size_t i = 0; i < dc.size(); i++) {
		if (interval && i && i % size_t(per * interval) == 0) {
			b.Flush();
			b.out.push_back(0xFF);
			b.out.push_back(uint8_t(0xD0 + (rst++ & 7)));
		}
		if (dc[i] < 0) {
			b.Put(0, 1);
		} else {
			b.Put(2, 2);
			b.Put(unsigned(512 + 8 * dc[i] + 7), 10);
		}
		b.Put(0, 1);
	}
	b.Flush();
	return b.out;
}

using Picture = RowPicture;

int Decode(const std::vector<uint8_t> &file, Picture &pic, int rgba = 1) {
	rjpeg_handle *h = rjpeg_alloc();
	image_row_sink sink = pic.Sink();
	int w, hh;
	int ok = rjpeg_decode_rows(h, file.data(), unsigned(file.size()), rgba, &sink, &w, &hh);
	rjpeg_free(h);
	return ok;
}

uint32_t Rgba(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16 | 0xFF000000u; }

Jpeg Grey(int width, int height) {
	Jpeg j;
	j.ids = { 1 };
	j.sampling = { 0x11 };
	j.width = width;
	j.height = height;
	return j;
}

TEST(RjpegParse, HeaderLimitsAndTableChecks) {
	struct Case { const char *what; Jpeg jpeg; bool ok; };
	std::vector<Case> cases;
	auto add = [&](const char *what, bool ok, auto edit) {
		Jpeg j = Grey(8, 8);
		edit(j);
		cases.push_back({ what, j, ok });
	};
	add("plain", true, [](Jpeg &) {});
	add("height 0 (a later DNL)", false, [](Jpeg &j) { j.height = 0; });
	add("width 16384", true, [](Jpeg &j) { j.width = 16384; });
	add("width 16385", false, [](Jpeg &j) { j.width = 16385; });
	add("16-bit quantisation table", false, [](Jpeg &j) { j.dqtId = 0x10; j.dqtBytes = 128; });
	add("partial quantisation table", false, [](Jpeg &j) { j.dqtBytes = 60; });
	add("two components with one id", false, [](Jpeg &j) {
		j.ids = { 1, 2, 1 };
		j.sampling = { 0x11, 0x11, 0x11 };
	});
	add("two components", false, [](Jpeg &j) { j.ids = { 1, 2 }; j.sampling = { 0x11, 0x11 }; });
	add("sampling factor 5", false, [](Jpeg &j) { j.sampling = { 0x51 }; });
	add("sampling ratio 3 to 2", false, [](Jpeg &j) {
		j.ids = { 1, 2, 3 };
		j.sampling = { 0x31, 0x21, 0x11 };
	});
	add("scan names undefined tables", false, [](Jpeg &j) { j.scanTable = 0x11; });
	add("baseline without Huffman tables", false, [](Jpeg &j) { j.dht = false; });
	for (Case &c : cases) {
		c.jpeg.entropy = Blocks(std::vector<int>(size_t((c.jpeg.width + 7) / 8) * 2, -1));
		Picture pic;
		EXPECT_EQ(Decode(c.jpeg.Bytes(), pic), c.ok ? 1 : 0) << c.what;
	}
	// a progressive DC refinement scan needs no tables
	Jpeg p = Grey(16, 8);
	p.progressive = 1;
	p.dht = false;
	std::vector<uint8_t> f = p.Bytes();
	f[f.size() - 3] = 0x10;                        // successive approximation: a refinement
	f.insert(f.end() - 2, { 0x00 });
	Picture pic;
	EXPECT_EQ(Decode(f, pic), 1);
	EXPECT_EQ(pic.px[0], Rgba(128, 128, 128));
	// a Huffman table whose counts overflow the code space
	rjpeg_huffman h;
	int counts[16] = { 3 };
	EXPECT_EQ(rjpeg_build_huffman(&h, counts), 0);
	int fits[16] = { 2 };
	EXPECT_EQ(rjpeg_build_huffman(&h, fits), 1);
}

TEST(RjpegParse, PixelCapAndReusedBlock) {
	Jpeg big = Grey(4096, 4097);
	std::vector<uint8_t> f = big.Bytes();
	Picture pic;
	EXPECT_EQ(Decode(f, pic), 0);
	EXPECT_EQ(pic.begins, 0);
	rjpeg_handle *h = rjpeg_alloc();
	rjpeg_set_max_pixels(h, 63);
	Jpeg small = Grey(8, 8);
	small.entropy = Blocks({ 3 });
	f = small.Bytes();
	image_row_sink sink = pic.Sink();
	EXPECT_EQ(rjpeg_decode_rows(h, f.data(), unsigned(f.size()), 1, &sink, nullptr, nullptr), 0);
	rjpeg_set_max_pixels(h, 64);
	EXPECT_EQ(rjpeg_decode_rows(h, f.data(), unsigned(f.size()), 1, &sink, nullptr, nullptr), 1);
	EXPECT_EQ(pic.px[0], Rgba(196, 196, 196));
	rjpeg_free(h);

	// the second header takes the block the first one left
	rjpeg_jpeg *j = static_cast<rjpeg_jpeg *>(std::calloc(1, sizeof(rjpeg_jpeg)));
	Jpeg large = Grey(200, 100);
	std::vector<uint8_t> a = large.Bytes(), b = small.Bytes();
	rjpeg_stream_init(j, a.data(), a.size());
	ASSERT_EQ(rjpeg_decode_jpeg_header(j), 1);
	void *first = j->block;
	rjpeg_arena_release(j);
	rjpeg_stream_init(j, b.data(), b.size());
	ASSERT_EQ(rjpeg_decode_jpeg_header(j), 1);
	EXPECT_EQ(j->block, first);
	rjpeg_arena_release(j);
	std::free(j->spare);
	std::free(j);
}

TEST(RjpegDriver, ColourTransformBySegmentsAndIds) {
	struct Case { const char *what; std::vector<int> ids; bool jfif; int adobe; bool raw; };
	const Case cases[] = {
		{ "ids R, G, B", { 'R', 'G', 'B' }, false, -1, true },
		{ "ids R, G, B with JFIF", { 'R', 'G', 'B' }, true, -1, false },
		{ "Adobe transform 0", { 1, 2, 3 }, false, 0, true },
		{ "Adobe transform 1", { 'R', 'G', 'B' }, false, 1, false },
		{ "plain ids", { 1, 2, 3 }, false, -1, false },
	};
	for (const Case &c : cases) {
		Jpeg j;
		j.ids = c.ids;
		j.jfif = c.jfif;
		j.adobe = c.adobe;
		j.entropy = Blocks({ 10, 20, 30 });
		Picture pic;
		ASSERT_EQ(Decode(j.Bytes(), pic), 1) << c.what;
		bool raw = pic.px[0] == Rgba(203, 213, 223);
		EXPECT_EQ(raw, c.raw) << c.what;
		for (uint32_t p : pic.px)
			ASSERT_EQ(p, pic.px[0]) << c.what;
	}
	// CMYK: transform 0 (or none) multiplies C, M, Y by K; transform 2 inverts the
	// YCbCr result first
	for (int adobe : { 0, 2 }) {
		Jpeg j;
		j.ids = { 1, 2, 3, 4 };
		j.sampling = { 0x11, 0x11, 0x11, 0x11 };
		j.adobe = adobe;
		j.entropy = Blocks({ 10, 20, 30, 40 });
		Picture pic;
		ASSERT_EQ(Decode(j.Bytes(), pic, 0), 1);
		auto m = [](unsigned x, unsigned k) { unsigned t = x * k + 128; return (t + (t >> 8)) >> 8; };
		uint8_t ycc[8 * 4];
		uint8_t yv[8], cb[8], cr[8];
		std::memset(yv, 203, 8);
		std::memset(cb, 213, 8);
		std::memset(cr, 223, 8);
		rjpeg_YCbCr_to_RGB_simd(ycc, yv, cb, cr, 8, 4, 1);
		unsigned r = adobe ? m(255 - ycc[0], 233) : m(203, 233);
		unsigned g = adobe ? m(255 - ycc[1], 233) : m(213, 233);
		unsigned b = adobe ? m(255 - ycc[2], 233) : m(223, 233);
		EXPECT_EQ(pic.px[0], b | g << 8 | r << 16 | 0xFF000000u) << adobe;
	}
}

TEST(RjpegDriver, RestartsStuffingAndTruncation) {
	// four MCUs across; every MCU after a restart codes its DC from zero again
	Jpeg plain = Grey(32, 8), rst = Grey(32, 8);
	plain.entropy = Blocks({ 5, -1, -1, -1 });
	rst.restart = 2;
	rst.entropy = Blocks({ 5, -1, 5, -1 }, 1, 2);
	Picture a, b;
	ASSERT_EQ(Decode(plain.Bytes(), a), 1);
	ASSERT_EQ(Decode(rst.Bytes(), b), 1);
	EXPECT_EQ(a.px, b.px);
	EXPECT_EQ(a.px[31], Rgba(198, 198, 198));
	// DC steps whose bits hold a byte of eight ones: stuffed as 0xFF 0x00
	Jpeg ff = Grey(16, 8);
	int k1 = 0;
	for (; k1 < 64 * 64; k1++) {
		ff.entropy = Blocks({ k1 / 64, k1 % 64 });
		if (std::string(ff.entropy.begin(), ff.entropy.end()).find('\xFF') != std::string::npos)
			break;
	}
	ASSERT_LT(k1, 64 * 64);
	Picture c;
	ASSERT_EQ(Decode(ff.Bytes(), c), 1);
	EXPECT_EQ(c.px[0], Rgba(193 + k1 / 64, 193 + k1 / 64, 193 + k1 / 64));
	EXPECT_EQ(c.px[8], Rgba(255, 255, 255));
	// data that stops in the middle of a block reads as zero bits: every row still comes
	Jpeg cut = Grey(64, 64);
	cut.entropy = Blocks(std::vector<int>(64, 7));
	cut.entropy.resize(cut.entropy.size() / 3);
	Picture d;
	ASSERT_EQ(Decode(cut.Bytes(), d), 1);
	EXPECT_EQ(d.rowsDone, 64);
}

TEST(RjpegDriver, SamplesADamagedScanLeavesOutAreZero) {
	// a restart is due after the first MCU, but the data ends there: the second MCU
	// is never decoded, and must not show the picture the handle decoded before
	struct Case { const char *what; std::vector<int> ids, sampling; int per; };
	const Case cases[] = {
		{ "grey, one plane", { 1 }, { 0x11 }, 1 },
		{ "colour, a ring of MCU rows", { 1, 2, 3 }, { 0x11, 0x11, 0x11 }, 3 },
	};
	for (const Case &c : cases) {
		Jpeg bright = Grey(16, 8), damaged = Grey(16, 8);
		bright.ids = damaged.ids = c.ids;
		bright.sampling = damaged.sampling = c.sampling;
		bright.entropy = Blocks(std::vector<int>(size_t(2 * c.per), 60), c.per);
		damaged.restart = 1;
		damaged.entropy = Blocks(std::vector<int>(size_t(c.per), 5), c.per);
		std::vector<uint8_t> a = bright.Bytes(), b = damaged.Bytes();
		Picture first, after, fresh;
		rjpeg_handle *h = rjpeg_alloc();
		image_row_sink s1 = first.Sink(), s2 = after.Sink();
		ASSERT_EQ(rjpeg_decode_rows(h, a.data(), unsigned(a.size()), 1, &s1, nullptr, nullptr), 1) << c.what;
		ASSERT_EQ(rjpeg_decode_rows(h, b.data(), unsigned(b.size()), 1, &s2, nullptr, nullptr), 1) << c.what;
		rjpeg_free(h);
		ASSERT_EQ(Decode(b, fresh), 1) << c.what;
		EXPECT_EQ(after.px, fresh.px) << c.what;
		EXPECT_NE(after.px[8], first.px[8]) << c.what;
	}
}

TEST(RjpegDriver, SinkAndBadInput) {
	Jpeg j = Grey(16, 16);
	j.entropy = Blocks(std::vector<int>(4, -1));
	std::vector<uint8_t> f = j.Bytes();
	Picture pic;
	pic.refuse = true;
	EXPECT_EQ(Decode(f, pic), 0);
	EXPECT_EQ(pic.begins, 1);
	EXPECT_EQ(pic.getRows, 0);
	rjpeg_handle *h = rjpeg_alloc();
	image_row_sink sink = pic.Sink();
	int w = 5, hh = 5;
	EXPECT_EQ(rjpeg_decode_rows(h, f.data(), 0, 1, &sink, &w, &hh), 0);
	EXPECT_EQ(w, 0);
	EXPECT_EQ(rjpeg_decode_rows(h, f.data(), unsigned(f.size()), 1, nullptr, &w, &hh), 0);
	EXPECT_EQ(rjpeg_decode_rows(nullptr, f.data(), unsigned(f.size()), 1, &sink, &w, &hh), 0);
	// every prefix of the file: never a crash, and a header cut short is a failure
	Picture p;
	p.refuse = false;
	sink = p.Sink();
	for (size_t n = 1; n < f.size(); n++)
		rjpeg_decode_rows(h, f.data(), unsigned(n), 1, &sink, &w, &hh);
	EXPECT_EQ(rjpeg_decode_rows(h, f.data(), 40, 1, &sink, &w, &hh), 0);
	rjpeg_free(h);
	rjpeg_free(nullptr);
}

// Huffman table segment body: class and id, counts by length 1-16, symbols.
std::vector<uint8_t> HuffSegment(int classAndId, const std::vector<std::vector<uint8_t>> &byLength) {
	std::vector<uint8_t> body = { uint8_t(classAndId) };
	for (size_t len = 0; len < 16; len++)
		body.push_back(uint8_t(len < byLength.size() ? byLength[len].size() : 0));
	for (const std::vector<uint8_t> &syms : byLength)
		body.insert(body.end(), syms.begin(), syms.end());
	return body;
}

TEST(RjpegEntropy, ShortCodeLookupsMatchTheFullDecode) {
	// Codes whose length plus value bits are 9 or less come from one lookup with the
	// value; the others take the symbol table and the value bits apart. The tables
	// put codes on both sides of that limit (DC category 8 on a 1-bit code: values up
	// to +-255 from the lookup), an end of block, a run of sixteen zeros and code
	// space left unused. Random data decoded with the lookups and without them (all
	// zero: every code takes the long way) gives the same coefficients, the same
	// block ends and failures, and leaves the reader at the same bit after each good
	// block (a failed block ends the scan, so where it leaves the reader is unused).
	std::vector<uint8_t> tables;
	Jpeg::Seg(tables, 0xC4, HuffSegment(0x00, { { 8 }, {}, { 7, 0 }, { 5, 1 }, { 4, 2, 3 }, { 6 }, { 9 } }));
	Jpeg::Seg(tables, 0xC4, HuffSegment(0x10, { {}, { 0x01, 0x00 }, { 0x02 }, { 0x03, 0x11, 0x21 },
		{ 0x04, 0xF0, 0x31 }, { 0x05, 0x12, 0xE1 }, { 0x07, 0x0A, 0x15 }, { 0x08, 0x41, 0x51 } }));
	std::vector<uint8_t> q = { 0 };
	for (int i = 0; i < 64; i++)
		q.push_back(uint8_t(1 + i * 3));
	Jpeg::Seg(tables, 0xDB, q);
	rjpeg_jpeg *j = static_cast<rjpeg_jpeg *>(std::calloc(1, sizeof(rjpeg_jpeg)));
	rjpeg_stream_init(j, tables.data(), tables.size());
	for (int seg = 0; seg < 3; seg++) {
		ASSERT_EQ(rjpeg_get_marker(j), seg < 2 ? 0xC4 : 0xDB);
		ASSERT_EQ(rjpeg_process_marker(j, seg < 2 ? 0xC4 : 0xDB), 1);
	}
	static const uint32_t none[1 << RJPEG_FAST_BITS] = {};
	struct Run { std::vector<int16_t> coeff; std::vector<int> ends; std::vector<uint32_t> reader; };
	auto decode = [&](const std::vector<uint8_t> &data, const uint32_t *fdc, const uint32_t *fac) {
		Run r;
		rjpeg_stream_init(j, data.data(), data.size());
		rjpeg_reset_bits(j);
		for (int b = 0; b < 300; b++) {
			int16_t block[64] = {};
			int k = rjpeg_jpeg_decode_block(j, block, &j->huff_dc[0], fdc, &j->huff_ac[0], fac, 0,
				j->dequant_zig[0]);
			r.coeff.insert(r.coeff.end(), block, block + 64);
			r.ends.push_back(k);
			if (!k)
				break;
			r.reader.insert(r.reader.end(), { uint32_t(j->cur - data.data()), j->code_buffer,
				uint32_t(j->code_bits), uint32_t(j->comp[0].dc_pred) });
		}
		return r;
	};
	uint32_t rng = 7;
	int blocks = 0, failed = 0;
	for (int stream = 0; stream < 60; stream++) {
		std::vector<uint8_t> data(400);
		for (uint8_t &byte : data) {
			rng = rng * 1664525u + 1013904223u;
			byte = uint8_t(rng >> 24 == 0xFF ? 0x7F : rng >> 24);
		}
		Run fast = decode(data, j->fast_dc[0], j->fast_ac[0]), full = decode(data, none, none);
		ASSERT_EQ(fast.ends, full.ends) << "stream " << stream;
		EXPECT_EQ(fast.coeff, full.coeff) << "stream " << stream;
		EXPECT_EQ(fast.reader, full.reader) << "stream " << stream;
		blocks += int(fast.ends.size());
		failed += fast.ends.back() == 0;
	}
	// both the block ends and the failures were reached
	EXPECT_GT(blocks, 1000);
	EXPECT_GT(failed, 10);
	std::free(j);
}

TEST(RjpegDriver, HeaderReady) {
	// ready at an interleaved scan header that lies whole in the data
	Jpeg j;
	j.entropy = Blocks({ -1, -1, -1 });
	std::vector<uint8_t> f = j.Bytes();
	size_t sos = 0;
	for (size_t i = 0; i + 1 < f.size(); i++)
		if (f[i] == 0xFF && f[i + 1] == 0xDA)
			sos = i;
	EXPECT_EQ(rjpeg_header_ready(f.data(), unsigned(sos + 2 + 12)), 1);
	EXPECT_EQ(rjpeg_header_ready(f.data(), unsigned(sos + 2 + 11)), 0);
	EXPECT_EQ(rjpeg_header_ready(f.data(), 1), 0);
	j.progressive = 1;
	f = j.Bytes();
	EXPECT_EQ(rjpeg_header_ready(f.data(), unsigned(f.size())), 0);
	Jpeg grey = Grey(8, 8);
	f = grey.Bytes();
	EXPECT_EQ(rjpeg_header_ready(f.data(), unsigned(f.size())), 0);
}

}  // namespace
