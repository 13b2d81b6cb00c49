// Vorbis setup headers written bit by bit: which field values are taken and
// which are refused, with their error codes.
#include <formats/rvorbis.h>

#include "platform/formats/vorbis/rvorbis_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Writes values least significant bit first, as the decoder reads them.
struct Bits
{
	std::vector<uint8_t> bytes;
	int used = 0;
	// A new byte is added when the last one is full, so values may straddle bytes, and returning
	// the object lets calls be chained. Put(5, 3) and then Put(1, 1) give bits 1, 0, 1, 1 from the
	// bottom up, which is the byte 0x0D.
	Bits &Put(uint32_t v, int n)
	{
		for (int i = 0; i < n; i++)
		{
			if (used % 8 == 0)
				bytes.push_back(0);
			if ((v >> i) & 1)
				bytes.back() |= uint8_t(1 << (used % 8));
			used++;
		}
		return *this;
	}
};

// Gives exactly 30 bytes, the length Open passes on: 16 up to the sample rate of 44100, 12 for the
// bitrates, one for the block sizes and one for the framing bit.
std::vector<uint8_t> Ident(int channels)
{
	std::vector<uint8_t> id = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, uint8_t(channels), 0x44, 0xAC, 0, 0};
	id.insert(id.end(), 12, 0);
	id.push_back(0xB8); // blocks of 256 and 2048
	id.push_back(1);
	return id;
}

// One part of the setup header each; a case replaces the parts it varies.
struct SetupHeader
{
	// Count fields in the setup header mostly hold the count less one, so Put(0, 8) means one
	// codebook, and a codeword length of 1 is written as 0. Dimensions and entries are stored as
	// they are.
	std::function<void(Bits &)> codebooks = [](Bits &b) {
		b.Put(0, 8); // one codebook: 1 dimension, 2 entries of length 1, no lookup
		b.Put(0x42, 8).Put(0x43, 8).Put(0x56, 8).Put(1, 16).Put(2, 24);
		b.Put(0, 1).Put(0, 1).Put(0, 5).Put(0, 5).Put(0, 4);
	};
	std::function<void(Bits &)> floors = [](Bits &b) {
		b.Put(0, 6).Put(1, 16); // one floor 1: no partitions, multiplier 1, range 16
		b.Put(0, 5).Put(0, 2).Put(4, 4);
	};
	std::function<void(Bits &)> residues = [](Bits &b) {
		b.Put(0, 6).Put(0, 16); // one type-0 residue over [0, 128) in partitions of 16
		b.Put(0, 24).Put(128, 24).Put(15, 24).Put(0, 6).Put(0, 8).Put(0, 3).Put(0, 1);
	};
	std::function<void(Bits &)> mappings = [](Bits &b) {
		b.Put(0, 6).Put(0, 16).Put(0, 1).Put(0, 1).Put(0, 2);
		b.Put(0, 8).Put(0, 8).Put(0, 8);
	};

	// The parts must run in this order, since the header has no offsets and each field starts
	// where the last one ended. Each part writes its own count, so a replacement has to do so too.
	std::vector<uint8_t> Build() const
	{
		Bits b;
		for (char c : std::string("\x05vorbis"))
			b.Put(uint8_t(c), 8);
		codebooks(b);
		b.Put(0, 6).Put(0, 16); // time-domain transforms
		floors(b);
		residues(b);
		mappings(b);
		b.Put(0, 6).Put(0, 1).Put(0, 16).Put(0, 16).Put(0, 8); // one short-block mode
		b.Put(1, 1);
		return b.bytes;
	}
};

// An ordered codebook of `entries` entries all of length `len`, with a
// lookup of type 1 of `values` values when values > 0.
void OrderedBook(Bits &b, int dims, int entries, int len, int values)
{
	b.Put(0x42, 8).Put(0x43, 8).Put(0x56, 8).Put(uint32_t(dims), 16).Put(uint32_t(entries), 24);
	// A single run covers all the entries, so no further lengths follow. Its count takes as many
	// bits as the number of entries still open needs, for instance 2 bits for 3 entries.
	b.Put(1, 1).Put(uint32_t(len - 1), 5).Put(uint32_t(entries), vorb_ilog(entries));
	if (!values)
	{
		b.Put(0, 4);
		return;
	}
	// The 3 means values of 4 bits each, which is why the loop below writes 4 bits per value.
	b.Put(1, 4).Put(0x60000001u, 32).Put(0x60000001u, 32).Put(3, 4).Put(0, 1);
	for (int i = 0; i < values; i++)
		b.Put(uint32_t(i & 15), 4);
}

// Returns 0 when the header is accepted and the decoder's error code when it is refused. With out
// given, the caller owns the decoder and must close it; otherwise it is closed here.
int Open(const std::vector<uint8_t> &setup, int channels, rvorbis **out = nullptr)
{
	std::vector<uint8_t> id = Ident(channels);
	int error = 0;
	rvorbis *v = rvorbis_open_packets(id.data(), 30, setup.data(), int(setup.size()), &error, nullptr);
	if (out)
		*out = v;
	else
		rvorbis_close(v);
	return v ? 0 : error;
}

} // namespace

TEST(VorbisSetup, FieldLimits)
{
	struct Case
	{
		const char *what;
		std::function<void(SetupHeader &)> edit;
		int channels;
		int error;
	};
	const Case cases[] = {
		{"the plain header", [](SetupHeader &) {}, 1, 0},
		{"65535 dimensions, one entry", [](SetupHeader &s) {
			s.codebooks = [](Bits &b) { b.Put(0, 8); OrderedBook(b, 65535, 1, 4, 0); }; }, 1, 0},
		{"256 dimensions, 65536 entries", [](SetupHeader &s) {
			s.codebooks = [](Bits &b) { b.Put(0, 8).Put(0x42, 8).Put(0x43, 8).Put(0x56, 8).Put(256, 16).Put(65536, 24); }; }, 1,
			RVORBIS_E_INVALID_SETUP},
		{"an ordered codeword of 32 bits", [](SetupHeader &s) {
			s.codebooks = [](Bits &b) { b.Put(0, 8); OrderedBook(b, 1, 1, 32, 0); }; }, 1, 0},
		{"an ordered codeword of 33 bits", [](SetupHeader &s) {
			// The length field has 5 bits, so a book can start at 32 bits at most. Length 33 is
			// reached by a second run: one entry takes 32 bits, and the one left over takes the
			// next length.
			s.codebooks = [](Bits &b) {
				b.Put(0, 8).Put(0x42, 8).Put(0x43, 8).Put(0x56, 8).Put(1, 16).Put(2, 24);
				b.Put(1, 1).Put(31, 5).Put(1, 2).Put(1, 1).Put(0, 4); }; }, 1, RVORBIS_E_INVALID_SETUP},
		{"an over-full tree", [](SetupHeader &s) {
			// Three codewords of length 1 are asked for, but a binary tree has room for two.
			s.codebooks = [](Bits &b) { b.Put(0, 8); OrderedBook(b, 1, 3, 1, 0); }; }, 1, RVORBIS_E_INVALID_SETUP},
		{"bad sync pattern", [](SetupHeader &s) {
			s.codebooks = [](Bits &b) { b.Put(0, 8).Put(0x42, 8).Put(0x43, 8).Put(0x57, 8); }; }, 1, RVORBIS_E_INVALID_SETUP},
		{"floor type 0", [](SetupHeader &s) {
			// This floor is written out in full, so the expected code is the one for an
			// unsupported feature, unlike type 2 below, which the format does not define.
			s.floors = [](Bits &b) {
				b.Put(0, 6).Put(0, 16).Put(8, 8).Put(44100, 16).Put(256, 16).Put(6, 6).Put(1, 8).Put(0, 4).Put(0, 8); }; }, 1,
			RVORBIS_E_UNSUPPORTED},
		{"floor type 2", [](SetupHeader &s) { s.floors = [](Bits &b) { b.Put(0, 6).Put(2, 16); }; }, 1, RVORBIS_E_INVALID_SETUP},
		{"residue ending at channels x 1024", [](SetupHeader &s) {
			// A type 2 residue interleaves the channels, so its limit is the channel count times
			// half the long block: 2 * 1024 = 2048.
			s.residues = [](Bits &b) { b.Put(0, 6).Put(2, 16).Put(0, 24).Put(2048, 24).Put(15, 24).Put(0, 6).Put(0, 8).Put(0, 3).Put(0, 1); }; },
			2, 0},
		{"residue ending one past", [](SetupHeader &s) {
			s.residues = [](Bits &b) { b.Put(0, 6).Put(2, 16).Put(0, 24).Put(2049, 24).Put(15, 24).Put(0, 6).Put(0, 8).Put(0, 3).Put(0, 1); }; },
			2, RVORBIS_E_INVALID_SETUP},
		{"residue type 3", [](SetupHeader &s) { s.residues = [](Bits &b) { b.Put(0, 6).Put(3, 16); }; }, 1, RVORBIS_E_INVALID_SETUP},
		{"coupling a channel with itself", [](SetupHeader &s) {
			s.mappings = [](Bits &b) {
				// With two channels each coupling index takes one bit. Both are 1 here, while the
				// accepted case below pairs 0 with 1.
				b.Put(0, 6).Put(0, 16).Put(0, 1).Put(1, 1).Put(0, 8).Put(1, 1).Put(1, 1).Put(0, 2).Put(0, 8).Put(0, 8).Put(0, 8); }; },
			2, RVORBIS_E_INVALID_SETUP},
		{"coupling two channels", [](SetupHeader &s) {
			s.mappings = [](Bits &b) {
				b.Put(0, 6).Put(0, 16).Put(0, 1).Put(1, 1).Put(0, 8).Put(0, 1).Put(1, 1).Put(0, 2).Put(0, 8).Put(0, 8).Put(0, 8); }; },
			2, 0},
		{"sixteen submaps", [](SetupHeader &s) {
			s.mappings = [](Bits &b) {
				// With more than one submap, each channel names its submap in 4 bits. The 16
				// channels use one each, and 16 triples of time, floor and residue numbers follow.
				b.Put(0, 6).Put(0, 16).Put(1, 1).Put(15, 4).Put(0, 1).Put(0, 2);
				for (int c = 0; c < 16; c++)
					b.Put(uint32_t(c), 4);
				for (int m = 0; m < 16; m++)
					b.Put(0, 8).Put(0, 8).Put(0, 8); }; },
			16, 0},
		{"a submap naming a missing floor", [](SetupHeader &s) {
			s.mappings = [](Bits &b) { b.Put(0, 6).Put(0, 16).Put(0, 1).Put(0, 1).Put(0, 2).Put(0, 8).Put(1, 8).Put(0, 8); }; },
			1, RVORBIS_E_INVALID_SETUP},
		{"a header cut before its modes", [](SetupHeader &s) {
			s.mappings = [](Bits &b) { b.Put(0, 6).Put(0, 16); }; }, 1, RVORBIS_E_INVALID_SETUP},
	};
	for (const Case &c : cases)
	{
		SetupHeader s;
		c.edit(s);
		std::vector<uint8_t> setup = s.Build();
		// Matches the case by its text, so renaming it means changing both places. The modes and
		// the framing bit take 48 bits, and the last eight bytes hold at least 57 written bits, so
		// the cut removes them all.
		if (std::string(c.what) == "a header cut before its modes")
			setup.resize(setup.size() - 8);
		EXPECT_EQ(Open(setup, c.channels), c.error) << c.what;
	}
}

TEST(VorbisSetup, LookupValuesAndSparseBooks)
{
	struct Case { int dims, entries; uint32_t lookup_values; };
	// The value count is the largest number whose power of dims does not exceed entries: 27 and 28
	// entries in 3 dimensions both give 3, 64 gives 4, and 30 in 2 dimensions gives 5, as 25 fits
	// and 36 does not. Codewords of 6 bits leave room for 64 entries, the largest case.
	const Case cases[] = {{3, 27, 3}, {3, 28, 3}, {3, 64, 4}, {2, 30, 5}};
	for (const Case &c : cases)
	{
		SetupHeader s;
		s.codebooks = [&](Bits &b) { b.Put(0, 8); OrderedBook(b, c.dims, c.entries, 6, int(c.lookup_values)); };
		rvorbis *v = nullptr;
		ASSERT_EQ(Open(s.Build(), 1, &v), 0) << c.entries;
		EXPECT_EQ(v->codebooks[0].lookup_values, c.lookup_values) << c.entries;
		EXPECT_EQ(v->codebooks[0].lookup_type, 2); // expanded at setup
		rvorbis_close(v);
	}
	// a sparse book with exactly entries / 4 present entries becomes plain
	for (int present : {4, 3})
	{
		SetupHeader s;
		s.codebooks = [&](Bits &b) {
			b.Put(0, 8).Put(0x42, 8).Put(0x43, 8).Put(0x56, 8).Put(1, 16).Put(16, 24).Put(0, 1).Put(1, 1);
			// Present entries get a length of 2, stored as 1, so four of them fill the tree and
			// three leave it partly empty; both books must open.
			for (int e = 0; e < 16; e++)
				if (e < present)
					b.Put(1, 1).Put(1, 5);
				else
					b.Put(0, 1);
			b.Put(0, 4);
		};
		rvorbis *v = nullptr;
		ASSERT_EQ(Open(s.Build(), 1, &v), 0) << present;
		EXPECT_EQ(v->codebooks[0].sparse, present == 4 ? 0 : 1) << present;
		rvorbis_close(v);
	}
}

// The fixed-point tables' conversion: half away from zero as v + 0.5 rounds in
// double, saturated, NaN to zero.
TEST(VorbisSetup, FixedPointConversionRoundsAndSaturates)
{
	struct Case
	{
		double x;
		int bits;
		int32_t want;
	};
	// The result is x times 2 to the power of bits: 2.5 / 1048576 at 20 bits is 2.5 and rounds to
	// 3. 1.0 at 31 bits would be one more than INT32_MAX, so it is held there, while -1.0 fits
	// exactly.
	const Case cases[] = {
		{std::nan(""), 20, 0},
		{INFINITY, 20, INT32_MAX},
		{-INFINITY, 20, INT32_MIN},
		{-0.0, 31, 0},
		{2.5 / 1048576, 20, 3},
		{-2.5 / 1048576, 20, -3},
		{std::nextafter(0.5, 0.0), 0, 1}, // v + 0.5 rounds up to 1.0
		{-std::nextafter(0.5, 0.0), 0, -1},
		{1.0, 31, INT32_MAX},
		{-1.0, 31, INT32_MIN},
		{2147483646.4, 0, 2147483646},
		{2147483646.5, 0, INT32_MAX},
		{-2147483647.4, 0, -2147483647},
		{-2147483647.5, 0, INT32_MIN},
		{0.7071067811865476, 31, 1518500250},
	};
	for (const Case &c : cases)
		EXPECT_EQ(vorb_to_fixed(c.x, c.bits), c.want) << c.x << " at " << c.bits << " bits";
}
