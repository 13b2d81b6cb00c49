// Deterministic corpora for the DEFLATE codecs' tests and benchmarks: text,
// binary, image-like, random and run-heavy data, made from a seed so every run and
// build sees the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace deflate_corpus {

using Bytes = std::vector<uint8_t>;

// A small, fixed generator, so the data does not depend on the standard library.
struct Rng {
	uint64_t s;
	explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
	uint32_t Next()
	{
		s ^= s << 13;
		s ^= s >> 7;
		s ^= s << 17;
		return (uint32_t)(s >> 11);
	}
	uint32_t Below(uint32_t n) { return (uint32_t)(((uint64_t)Next() * n) >> 32) % n; }
};

// Words of a made-up language with a skewed frequency, punctuation and lines.
inline Bytes Text(size_t n, uint64_t seed)
{
	Rng rng(seed);
	std::vector<std::string> words(3000);
	for (auto &w : words) {
		size_t len = 2 + rng.Below(6) + rng.Below(5);
		for (size_t i = 0; i < len; i++)
			w += (char)('a' + (rng.Below(26) * rng.Below(26)) / 25);
	}
	Bytes out;
	out.reserve(n + 16);
	size_t line = 0;
	while (out.size() < n) {
		// the square of a uniform draw favours the first words, as in real text
		uint32_t r = rng.Below(3000);
		const std::string &w = words[(size_t)r * r / 3000];
		if (line == 0 && !w.empty())
			out.push_back((uint8_t)(w[0] - 32));
		out.insert(out.end(), w.begin() + (line == 0), w.end());
		line += w.size() + 1;
		uint32_t p = rng.Below(20);
		if (p == 0)
			out.push_back('.');
		else if (p == 1)
			out.push_back(',');
		if (line > 70) {
			out.push_back('\n');
			line = 0;
		} else {
			out.push_back(' ');
		}
	}
	out.resize(n);
	return out;
}

// Records of counters, small enumerations, slowly changing floats and short
// strings, with an occasional block of noise, as in a game's data files.
inline Bytes Binary(size_t n, uint64_t seed)
{
	Rng rng(seed);
	Bytes out;
	out.reserve(n + 64);
	uint32_t id = 1000;
	float x = 0;
	static const char *const names[] = {"weapon_", "monster_", "light_", "func_door", "info_player"};
	while (out.size() < n) {
		if (rng.Below(50) == 0) {
			for (uint32_t i = 0, k = 16 + rng.Below(200); i < k; i++)
				out.push_back((uint8_t)rng.Next());
			continue;
		}
		id += 1 + rng.Below(3);
		x += (float)rng.Below(100) / 50.0f - 0.9f;
		uint32_t fbits;
		static_assert(sizeof(fbits) == sizeof(x), "float is 32 bits");
		std::memcpy(&fbits, &x, 4);
		for (int i = 0; i < 4; i++)
			out.push_back((uint8_t)(id >> (8 * i)));
		for (int i = 0; i < 4; i++)
			out.push_back((uint8_t)(fbits >> (8 * i)));
		out.push_back((uint8_t)rng.Below(8));
		out.push_back(0);
		const char *name = names[rng.Below(5)];
		while (*name)
			out.push_back((uint8_t)*name++);
		out.push_back((uint8_t)('0' + rng.Below(10)));
		out.push_back(0);
	}
	out.resize(n);
	return out;
}

// RGB pixels of smooth gradients with a little noise and flat areas, like an
// uncompressed texture.
inline Bytes Image(size_t n, uint64_t seed)
{
	Rng rng(seed);
	Bytes out(n);
	const size_t width = 512;
	for (size_t i = 0; i + 2 < n; i += 3) {
		size_t px = i / 3, x = px % width, y = px / width;
		bool flat = ((x / 64) + (y / 48)) % 5 == 0;
		for (size_t c = 0; c < 3; c++) {
			int v = flat ? 40 * (int)c + 30 : (int)((x * (c + 1) + y * (3 - c)) / 4 % 256);
			if (!flat)
				v += (int)rng.Below(7) - 3;
			out[i + c] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
		}
	}
	return out;
}

inline Bytes Random(size_t n, uint64_t seed)
{
	Rng rng(seed);
	Bytes out(n);
	for (auto &b : out)
		b = (uint8_t)rng.Next();
	return out;
}

// Long runs and short periods (distances 1 to 15) between random stretches: the
// overlapping copies and the longest matches.
inline Bytes Runs(size_t n, uint64_t seed)
{
	Rng rng(seed);
	Bytes out;
	out.reserve(n + 1024);
	while (out.size() < n) {
		uint32_t period = 1 + rng.Below(15), len = 1 + rng.Below(rng.Below(2) ? 40 : 900);
		Bytes unit(period);
		for (auto &b : unit)
			b = (uint8_t)rng.Next();
		for (uint32_t i = 0; i < len; i++)
			out.push_back(unit[i % period]);
		for (uint32_t i = 0, k = rng.Below(20); i < k; i++)
			out.push_back((uint8_t)rng.Next());
	}
	out.resize(n);
	return out;
}

} // namespace deflate_corpus
