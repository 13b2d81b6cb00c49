// Builds RIFF WAVE file images in memory for the decoder tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wavimage {

inline void Put16(std::vector<uint8_t> &v, uint32_t x)
{
	v.push_back(uint8_t(x));
	v.push_back(uint8_t(x >> 8));
}

inline void Put32(std::vector<uint8_t> &v, uint32_t x)
{
	Put16(v, x & 0xFFFF);
	Put16(v, x >> 16);
}

inline void Chunk(std::vector<uint8_t> &file, const char *id, const std::vector<uint8_t> &body,
	uint32_t declared = 0xFFFFFFFFu)
{
	file.insert(file.end(), id, id + 4);
	Put32(file, declared != 0xFFFFFFFFu ? declared : uint32_t(body.size()));
	file.insert(file.end(), body.begin(), body.end());
	if (body.size() & 1)
		file.push_back(0);
}

// A format chunk body: tag, channels, rate, block align, bits, then extra bytes.
inline std::vector<uint8_t> Fmt(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t align,
	uint32_t bits, const std::vector<uint8_t> &extra = {})
{
	std::vector<uint8_t> f;
	Put16(f, tag);
	Put16(f, channels);
	Put32(f, rate);
	Put32(f, rate * align);
	Put16(f, align);
	Put16(f, bits);
	f.insert(f.end(), extra.begin(), extra.end());
	return f;
}

inline std::vector<uint8_t> Riff()
{
	std::vector<uint8_t> f = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
	return f;
}

inline void FixRiffSize(std::vector<uint8_t> &f)
{
	uint32_t n = uint32_t(f.size() - 8);
	std::memcpy(&f[4], &n, 4);
}

// A whole file: one format chunk and one data chunk.
inline std::vector<uint8_t> File(const std::vector<uint8_t> &fmt, const std::vector<uint8_t> &data)
{
	std::vector<uint8_t> f = Riff();
	Chunk(f, "fmt ", fmt);
	Chunk(f, "data", data);
	FixRiffSize(f);
	return f;
}

inline std::vector<uint8_t> Pcm16(const std::vector<int16_t> &samples, uint32_t channels,
	uint32_t rate = 22050)
{
	std::vector<uint8_t> data;
	for (int16_t s : samples)
		Put16(data, uint16_t(s));
	return File(Fmt(1, channels, rate, 2 * channels, 16), data);
}

} // namespace wavimage
