#include "framework/files/Compressor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kalib/BitMsg.h"
#include "kalib/MD5.h"
#include "support/TestServices.h"
#include "support/Fnv1a.h"

namespace {

struct Kind {
	const char *name;
	kaCompressor *(*alloc)();
};
const Kind kinds[] = {
	{"none", kaCompressor::AllocNoCompression},
	{"run length", kaCompressor::AllocRunLength_ZeroBased},
	{"lzw", kaCompressor::AllocLZW},
	{"lzss", kaCompressor::AllocLZSS},
	{"huffman", kaCompressor::AllocHuffman},
};

std::string Random(size_t n, unsigned seed) {
	std::string s(n, '\0');
	for (size_t i = 0; i < n; i++) {
		seed = seed * 1103515245u + 12345u;
		s[i] = char(seed >> 23);
	}
	return s;
}

std::string Words(size_t n) {
	static const char *const words[] = {"entity", "origin", "model", "{", "}", "\"0 0 0\"", "\n", "light"};
	std::string s;
	unsigned seed = 5;
	while (s.size() < n) {
		seed = seed * 1103515245u + 12345u;
		s += words[(seed >> 16) % 8];
		s += ' ';
	}
	s.resize(n);
	return s;
}

// Compresses in pieces of the given size and reads back in other pieces.
std::string RoundTrip(const Kind &kind, const std::string &input, size_t piece, float *ratio = nullptr) {
	kaFile_Memory packed("packed");
	std::unique_ptr<kaCompressor> out(kind.alloc());
	out->Init(&packed, true, 3);
	for (size_t at = 0; at < input.size(); at += piece) {
		const int n = int(std::min(piece, input.size() - at));
		EXPECT_EQ(out->Write(input.data() + at, n), n);
	}
	out->FinishCompress();
	if (ratio) *ratio = out->GetCompressionRatio();
	kaFile_Memory stored("stored", packed.GetDataPtr(), packed.Length());
	std::unique_ptr<kaCompressor> in(kind.alloc());
	in->Init(&stored, false, 3);
	std::string result;
	std::vector<char> buffer(piece + 7);
	while (result.size() < input.size()) {
		const int want = int(std::min(piece + 7, input.size() - result.size()));
		const int got = in->Read(buffer.data(), want);
		if (got <= 0) break;
		result.append(buffer.data(), size_t(got));
	}
	EXPECT_EQ(in->Tell(), int(result.size()));
	return result;
}

TEST(Compressor, EveryKindRoundTripsEveryInput) {
	std::string zeros(70000, '\0');
	std::string runs;
	for (int i = 0; i < 3000; i++) runs += std::string(size_t(i % 23), '\0') + char(1 + i % 200);
	std::string all;
	for (int i = 0; i < 256; i++) all += char(i);
	const std::string inputs[] = {"", "x", std::string(1, '\0'), zeros, runs, Random(65536, 1), Words(65536),
		std::string(200000, 'a'), all, Words(300000) + Random(40000, 2)};
	for (const Kind &kind : kinds) {
		for (const std::string &input : inputs) {
			for (size_t piece : {size_t(1), size_t(1000), size_t(1) << 20}) {
				if (piece == 1 && input.size() > 70000) continue;
				EXPECT_TRUE(RoundTrip(kind, input, piece) == input) << kind.name << " " << input.size() << " " << piece;
			}
		}
	}
}

TEST(Compressor, TheSqueezingKindsSaveOnTheirInput) {
	float ratio = 0;
	RoundTrip(kinds[1], std::string(10000, '\0'), 100, &ratio);
	EXPECT_GT(ratio, 80.0f) << "zero runs";
	for (int k = 2; k < 5; k++) {
		RoundTrip(kinds[k], Words(100000), 4096, &ratio);
		EXPECT_GT(ratio, 30.0f) << kinds[k].name;
	}
	RoundTrip(kinds[0], Words(1000), 10, &ratio);
	EXPECT_EQ(ratio, 0.0f);
	std::unique_ptr<kaCompressor> fresh(kaCompressor::AllocLZW());
	EXPECT_EQ(fresh->GetCompressionRatio(), 0.0f);
}

// The network channel's use: run lengths of 3 bits over a bit message.
TEST(Compressor, RunLengthOverABitMessage) {
	byte buffer[256];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	kaFile_BitMsg out(msg);
	std::unique_ptr<kaCompressor> rle(kaCompressor::AllocRunLength_ZeroBased());
	rle->Init(&out, true, 3);
	const std::string delta = std::string(40, '\0') + "\x05\x00\x00\x07" + std::string(20, '\0');
	rle->Write(delta.data(), int(delta.size()));
	rle->FinishCompress();
	EXPECT_LT(msg.GetSize(), int(delta.size()) / 2);
	const kaBitMsg &readable = msg;
	kaFile_BitMsg in(readable);
	std::unique_ptr<kaCompressor> back(kaCompressor::AllocRunLength_ZeroBased());
	back->Init(&in, false, 3);
	std::string got(delta.size(), 'x');
	EXPECT_EQ(back->Read(&got[0], int(got.size())), int(got.size()));
	EXPECT_EQ(got, delta);
}

// The zero-run stream, bit for bit, against a plain packer: a byte other than
// 0 as itself, a run of zeros as a 0 byte and the run's length less one in
// the word length's bits, least significant bit first. Inputs cross the
// stream's buffer many times, written in pieces of every size, and read back
// in pieces too.
TEST(Compressor, RunLengthStreamsMatchAPlainPacker) {
	std::string sparse(9000, '\0');
	unsigned seed = 11;
	for (char &c : sparse) {
		seed = seed * 1103515245u + 12345u;
		const unsigned r = seed >> 16;
		c = (r & 3) == 0 ? char(r >> 8) : (r & 3) == 1 ? char((r >> 8) & 7) : '\0';
	}
	std::string runs;
	for (int i = 0; i < 700; i++) runs += std::string(size_t(i * 7 % 41), '\0') + char(1 + i % 255);
	// every count of literals to 8 before every run to 11 zeros, at shifting
	// bit offsets and across the stream buffer's ends
	std::string groups;
	for (int i = 0; i < 2000; i++) {
		groups += std::string(size_t(i % 9), char(1 + i % 200)) + std::string(size_t(1 + i / 9 % 11), '\0');
	}
	const std::string inputs[] = {sparse, runs, groups, Random(5000, 4), std::string(5000, '\0') + "z"};
	for (const int wordLength : {1, 2, 3, 8, 16}) {
		for (const std::string &input : inputs) {
			std::vector<bool> bits;
			auto put = [&bits](unsigned value, int n) {
				for (int i = 0; i < n; i++) bits.push_back((value >> i) & 1);
			};
			int zeros = 0;
			auto run = [&] {
				if (zeros) {
					put(0, 8);
					put(unsigned(zeros - 1), wordLength);
					zeros = 0;
				}
			};
			for (const char c : input) {
				if (c == '\0') {
					if (++zeros == 1 << wordLength) run();
					continue;
				}
				run();
				put(byte(c), 8);
			}
			run();
			std::string expected((bits.size() + 7) / 8, '\0');
			for (size_t i = 0; i < bits.size(); i++) {
				if (bits[i]) expected[i / 8] = char(expected[i / 8] | (1 << (i % 8)));
			}

			for (const size_t piece : {size_t(1), size_t(7), size_t(1000), input.size()}) {
				kaFile_Memory packed("packed");
				std::unique_ptr<kaCompressor> out(kaCompressor::AllocRunLength_ZeroBased());
				out->Init(&packed, true, wordLength);
				for (size_t at = 0; at < input.size(); at += piece) {
					out->Write(input.data() + at, int(std::min(piece, input.size() - at)));
				}
				out->FinishCompress();
				ASSERT_EQ(std::string(packed.GetDataPtr(), size_t(packed.Length())), expected)
					<< wordLength << " " << input.size() << " " << piece;

				kaFile_Memory stored("stored", expected.data(), int(expected.size()));
				std::unique_ptr<kaCompressor> in(kaCompressor::AllocRunLength_ZeroBased());
				in->Init(&stored, false, wordLength);
				std::string back(input.size(), 'x');
				for (size_t at = 0; at < input.size(); at += piece) {
					const int want = int(std::min(piece, input.size() - at));
					ASSERT_EQ(in->Read(&back[at], want), want) << wordLength << " " << piece << " at " << at;
				}
				char extra;
				EXPECT_EQ(in->Read(&extra, 1), 0);
				ASSERT_TRUE(back == input) << wordLength << " " << input.size() << " " << piece;
			}
		}
	}
}

// The Huffman streams, bit for bit as they were first written: digests of
// inputs that reach a block's edges (empty, one byte, one distinct byte, all
// 256, a block and one byte over) and counts whose plain code would pass 15
// bits, so the lengths are flattened.
TEST(Compressor, HuffmanStreamsKeepTheirBits) {
	std::string skewed;
	for (int s = 0, a = 1, b = 1; s < 22; s++, b = a + b, a = b - a) skewed += std::string(size_t(a), char('a' + s));
	std::string all;
	for (int i = 0; i < 256; i++) all += char(i);
	struct Case {
		std::string input;
		int length;
		unsigned digest;
	};
	const Case cases[] = {
		{"", 0, 0x3b75655eu},
		{"x", 130, 0x433a53abu},
		{std::string(5000, 'q'), 755, 0x5f59bc9au},
		{all, 386, 0x110baf9au},
		{Words(16384), 7886, 0x08861e29u},
		{Words(16385), 8016, 0x41c892d2u},
		{Words(70000) + Random(9000, 3), 44051, 0x0a66fa01u},
		{skewed, 10280, 0xe3825ca5u},
	};
	for (const Case &c : cases) {
		for (const size_t piece : {size_t(1), size_t(777), c.input.size() + 1}) {
			kaFile_Memory packed("packed");
			std::unique_ptr<kaCompressor> out(kaCompressor::AllocHuffman());
			out->Init(&packed, true, 8);
			for (size_t at = 0; at < c.input.size(); at += piece) {
				out->Write(c.input.data() + at, int(std::min(piece, c.input.size() - at)));
			}
			out->FinishCompress();
			EXPECT_EQ(packed.Length(), c.length) << c.input.size() << " " << piece;
			const std::string bytes(packed.Length() ? packed.GetDataPtr() : "", size_t(packed.Length()));
			EXPECT_EQ(MD5_BlockChecksum(bytes.data(), int(bytes.size())), c.digest) << c.input.size() << " " << piece;
		}
	}
}

// Damaged streams end the read early; nothing past the request is written.
TEST(Compressor, DamagedStreamsStopWithoutOverrunning) {
	for (const Kind &kind : kinds) {
		for (unsigned seed = 1; seed < 40; seed++) {
			const std::string junk = Random(3000, seed);
			kaFile_Memory stored("junk", junk.data(), int(junk.size()));
			std::unique_ptr<kaCompressor> in(kind.alloc());
			in->Init(&stored, false, 3);
			std::vector<char> buffer(5000 + 16, '\x55');
			int total = 0, got;
			while (total < 5000 && (got = in->Read(buffer.data() + total, std::min(777, 5000 - total))) > 0) {
				total += got;
			}
			EXPECT_LE(total, 5000) << kind.name;
			EXPECT_EQ(buffer[5000], '\x55') << kind.name;
		}
	}
}

// What the zero-run decoder gives on junk and on streams cut short, read in
// pieces: the count of every read and the bytes, pinned by a digest of the
// decoder as it has always read them.
TEST(Compressor, RunLengthDecodesDamagedStreamsAsBefore) {
	std::vector<std::string> streams;
	for (unsigned seed = 1; seed < 9; seed++) {
		streams.push_back(Random(600 + seed * 37, seed));
		std::string zeroHeavy = Random(700, seed + 50);
		for (size_t i = 0; i < zeroHeavy.size(); i++) {
			if ((uint8_t(zeroHeavy[i]) & 3) != 0) zeroHeavy[i] = '\0';
		}
		streams.push_back(zeroHeavy);
	}
	// a genuine stream cut at every length near its end and its start
	kaFile_Memory packed("packed");
	std::unique_ptr<kaCompressor> out(kaCompressor::AllocRunLength_ZeroBased());
	out->Init(&packed, true, 3);
	const std::string sparse = std::string(30, '\0') + Random(40, 3) + std::string(9, '\0') + "\x01";
	out->Write(sparse.data(), int(sparse.size()));
	out->FinishCompress();
	const std::string whole(packed.GetDataPtr(), size_t(packed.Length()));
	for (size_t cut = 0; cut <= whole.size(); cut++) {
		streams.push_back(whole.substr(0, cut));
	}
	uint64_t h = kFnv1aBasis;
	for (const int wordLength : {1, 3, 8}) {
		for (const size_t piece : {size_t(1), size_t(5), size_t(64), size_t(5000)}) {
			for (const std::string &stream : streams) {
				kaFile_Memory stored("stored", stream.data(), int(stream.size()));
				std::unique_ptr<kaCompressor> in(kaCompressor::AllocRunLength_ZeroBased());
				in->Init(&stored, false, wordLength);
				std::vector<char> buffer(piece, '\x55');
				for (;;) {
					const int got = in->Read(buffer.data(), int(piece));
					ASSERT_GE(got, 0);
					ASSERT_LE(got, int(piece));
					const char count = char(got & 0xFF);
					h = Fnv1a(&count, 1, h);
					h = Fnv1a(buffer.data(), size_t(got), h);
					if (got == 0) break;
				}
			}
		}
	}
	EXPECT_EQ(h, 0xf4cbb8fadce9e3bdull);
}

}  // namespace
