// A small DEFLATE and Deflate64 writer for the decoders' tests: stored, fixed and
// dynamic blocks from literal and match tokens, with any code lengths the test
// chooses (also invalid ones), and a greedy matcher to make tokens from data. It is
// written for clarity, not speed, and stands apart from the codecs it tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace deflate_writer {

using Bytes = std::vector<uint8_t>;

class BitWriter {
public:
	// count bits of v, least significant first
	void Bits(uint32_t v, int count)
	{
		for (int i = 0; i < count; i++)
			Bit((v >> i) & 1);
	}
	// a Huffman code, most significant bit first
	void Code(uint32_t code, int len)
	{
		for (int i = len - 1; i >= 0; i--)
			Bit((code >> i) & 1);
	}
	void Align()
	{
		while (nbits_ % 8)
			Bit(0);
	}
	void Byte(uint8_t b) { Bits(b, 8); }
	size_t BitCount() const { return nbits_; }
	const Bytes &Data() const { return bytes_; }

private:
	void Bit(uint32_t b)
	{
		if (nbits_ % 8 == 0)
			bytes_.push_back(0);
		bytes_.back() |= (uint8_t)(b << (nbits_ % 8));
		nbits_++;
	}
	Bytes bytes_;
	size_t nbits_ = 0;
};

// Canonical codes for lengths (0: no code).
inline std::vector<uint32_t> Canonical(const std::vector<uint8_t> &lengths)
{
	uint32_t count[17] = {0}, next[17] = {0};
	for (uint8_t l : lengths)
		count[l]++;
	count[0] = 0;
	uint32_t code = 0;
	for (int l = 1; l <= 16; l++) {
		code = (code + count[l - 1]) << 1;
		next[l] = code;
	}
	std::vector<uint32_t> codes(lengths.size());
	for (size_t i = 0; i < lengths.size(); i++)
		if (lengths[i])
			codes[i] = next[lengths[i]]++;
	return codes;
}

// A literal (length 0) or a match.
struct Token {
	uint32_t length;
	uint32_t distance;
	uint8_t literal;
};
inline Token Lit(uint8_t b) { return Token{0, 0, b}; }
inline Token Match(uint32_t length, uint32_t distance) { return Token{length, distance, 0}; }
// any literal/length symbol as it stands, also one that may not occur
inline Token Symbol(uint32_t symbol) { return Token{~0u, symbol, 0}; }

// Symbol, extra-bit count and extra value of a length or distance.
struct Coded {
	uint32_t symbol;
	int extra_bits;
	uint32_t extra;
};

inline Coded LengthCode(uint32_t length, bool deflate64)
{
	static const uint16_t base[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67,
		83, 99, 115, 131, 163, 195, 227, 258};
	static const uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5,
		5, 5, 0};
	if (deflate64 && length > 257)
		return Coded{285, 16, length - 3};
	int i = deflate64 ? 27 : 28;
	while (base[i] > length)
		i--;
	return Coded{257 + (uint32_t)i, extra[i], length - base[i]};
}

inline Coded DistanceCode(uint32_t distance)
{
	uint32_t d = distance - 1;
	if (d < 4)
		return Coded{d, 0, 0};
	int top = 31 - __builtin_clz(d); // position of the highest set bit
	int extra = top - 1;
	uint32_t symbol = 2 * (uint32_t)top + ((d >> extra) & 1);
	return Coded{symbol, extra, d & ((1u << extra) - 1)};
}

inline std::vector<uint8_t> FixedLiteralLengths()
{
	std::vector<uint8_t> l(288, 8);
	for (int i = 144; i < 256; i++)
		l[i] = 9;
	for (int i = 256; i < 280; i++)
		l[i] = 7;
	return l;
}

class Writer {
public:
	explicit Writer(bool deflate64 = false) : deflate64_(deflate64) {}

	// a stored block; nlen_xor spoils the complement check
	void Stored(bool final, const Bytes &data, uint16_t nlen_xor = 0)
	{
		bits.Bits(final, 1);
		bits.Bits(0, 2);
		bits.Align();
		bits.Bits((uint32_t)data.size(), 16);
		bits.Bits((~(uint32_t)data.size() & 0xFFFF) ^ nlen_xor, 16);
		for (uint8_t b : data)
			bits.Byte(b);
	}

	void Fixed(bool final, const std::vector<Token> &tokens)
	{
		bits.Bits(final, 1);
		bits.Bits(1, 2);
		std::vector<uint8_t> dist(32, 5);
		Symbols(tokens, FixedLiteralLengths(), dist);
	}

	// A dynamic block with the given code lengths (HLIT and HDIST from their sizes).
	// The code-length code gives lengths 0 to 15 four bits each unless clen is given,
	// and the lengths are written one symbol each, without repeats, unless runs holds
	// the code-length symbols with their extra values.
	void Dynamic(bool final, const std::vector<Token> &tokens, const std::vector<uint8_t> &lit,
		const std::vector<uint8_t> &dist, std::vector<uint8_t> clen = {},
		const std::vector<std::pair<int, int>> &runs = {})
	{
		static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
		if (clen.empty()) {
			clen.assign(19, 0);
			for (int i = 0; i < 16; i++)
				clen[i] = 4;
		}
		bits.Bits(final, 1);
		bits.Bits(2, 2);
		bits.Bits((uint32_t)lit.size() - 257, 5);
		bits.Bits((uint32_t)dist.size() - 1, 5);
		bits.Bits(19 - 4, 4);
		for (int i = 0; i < 19; i++)
			bits.Bits(clen[order[i]], 3);
		std::vector<uint32_t> cc = Canonical(clen);
		if (runs.empty()) {
			for (uint8_t l : lit)
				bits.Code(cc[l], clen[l]);
			for (uint8_t l : dist)
				bits.Code(cc[l], clen[l]);
		} else {
			static const int extra[3] = {2, 3, 7};
			for (auto [sym, value] : runs) {
				bits.Code(cc[sym], clen[sym]);
				if (sym >= 16)
					bits.Bits((uint32_t)value, extra[sym - 16]);
			}
		}
		Symbols(tokens, lit, dist);
	}

	// A dynamic block with a complete code over every symbol.
	void DynamicFlat(bool final, const std::vector<Token> &tokens)
	{
		std::vector<uint8_t> lit(286, 9), dist(deflate64_ ? 32 : 30, 5);
		for (int i = 0; i < 226; i++)
			lit[i] = 8;
		if (!deflate64_)
			dist[28] = dist[29] = 4; // 28 codes of 5 bits and 2 of 4 fill the code
		Dynamic(final, tokens, lit, dist);
	}

	Bytes Finish()
	{
		bits.Align();
		return bits.Data();
	}

	BitWriter bits;

private:
	void Symbols(const std::vector<Token> &tokens, const std::vector<uint8_t> &lit, const std::vector<uint8_t> &dist)
	{
		std::vector<uint32_t> lc = Canonical(lit), dc = Canonical(dist);
		auto code = [this](const std::vector<uint32_t> &codes, const std::vector<uint8_t> &lengths, uint32_t sym) {
			if (sym >= lengths.size() || lengths[sym] == 0)
				throw std::logic_error("a symbol without a code");
			bits.Code(codes[sym], lengths[sym]);
		};
		for (const Token &t : tokens) {
			if (t.length == 0 || t.length == ~0u) {
				uint32_t sym = t.length ? t.distance : t.literal;
				code(lc, lit, sym);
				continue;
			}
			Coded l = LengthCode(t.length, deflate64_);
			code(lc, lit, l.symbol);
			bits.Bits(l.extra, l.extra_bits);
			Coded d = DistanceCode(t.distance);
			code(dc, dist, d.symbol);
			bits.Bits(d.extra, d.extra_bits);
		}
		if (lit[256])
			code(lc, lit, 256);
	}
	bool deflate64_;
};

// Greedy matches of up to max_length bytes at distances up to window, found by
// brute force over a few candidates per hash: good enough for test data.
inline std::vector<Token> Tokenize(const Bytes &data, uint32_t window, uint32_t max_length)
{
	std::vector<Token> out;
	std::vector<int64_t> head(1 << 16, -1), prev(data.size(), -1);
	auto hash = [&](size_t i) { return (data[i] * 506832829u ^ data[i + 1] * 2654435761u ^ data[i + 2]) & 0xFFFF; };
	auto insert = [&](size_t i) {
		if (i + 2 < data.size()) {
			uint32_t h = hash(i);
			prev[i] = head[h];
			head[h] = (int64_t)i;
		}
	};
	size_t i = 0;
	while (i < data.size()) {
		uint32_t best = 0, best_dist = 0;
		if (i + 2 < data.size()) {
			int64_t c = head[hash(i)];
			for (int tries = 0; c >= 0 && tries < 16 && i - (size_t)c <= window; tries++, c = prev[(size_t)c]) {
				uint32_t n = 0;
				while (n < max_length && i + n < data.size() && data[(size_t)c + n] == data[i + n])
					n++;
				if (n > best)
					best = n, best_dist = (uint32_t)(i - (size_t)c);
			}
		}
		if (best >= 3) {
			out.push_back(Match(best, best_dist));
			for (uint32_t k = 0; k < best; k++)
				insert(i + k);
			i += best;
		} else {
			out.push_back(Lit(data[i]));
			insert(i);
			i++;
		}
	}
	return out;
}

} // namespace deflate_writer
