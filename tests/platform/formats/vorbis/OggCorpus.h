// Test corpus for the Vorbis decoder: signals made here, written as WAV and
// encoded by the system's oggenc at run time. Files are cached per process.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../WavImage.h"

namespace oggcorpus {

struct Spec
{
	int channels;
	int rate;
	int quality; // oggenc -q, -1 to 10
	double seconds;
	uint32_t serial = 12345;

	std::string Name() const
	{
		std::ostringstream s;
		s << channels << "ch-" << rate << "Hz-q" << quality << "-" << seconds << "s-s" << serial;
		return s.str();
	}
};

// A mixture that exercises long and short blocks: tones, a chirp, a click
// train (transients force short blocks), noise and a stretch of silence.
inline std::vector<int16_t> Signal(const Spec &spec)
{
	size_t frames = size_t(spec.seconds * spec.rate);
	std::vector<int16_t> pcm(frames * size_t(spec.channels));
	uint32_t noise = 0x12345678u + uint32_t(spec.channels * 7 + spec.rate);
	for (size_t i = 0; i < frames; i++)
	{
		double t = double(i) / spec.rate;
		for (int c = 0; c < spec.channels; c++)
		{
			double f0 = 220.0 * (c + 1);
			double v = 0.3 * std::sin(2 * M_PI * f0 * t) + 0.2 * std::sin(2 * M_PI * (500 + 3000 * t) * t);
			noise = noise * 1664525u + 1013904223u;
			v += 0.05 * (double(int32_t(noise)) / 2147483648.0);
			if ((i % (spec.rate / 5)) < 40)
				v += 0.6 * ((i & 1) ? 1 : -1);          // click train: short blocks
			if (t > spec.seconds * 0.7 && t < spec.seconds * 0.8)
				v = 0;                                   // silence: zero floors
			pcm[i * spec.channels + c] = int16_t(std::lround(std::fmax(-1, std::fmin(1, v)) * 32000));
		}
	}
	return pcm;
}

inline std::vector<uint8_t> ReadFile(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string TempDir()
{
	static std::string dir;
	if (dir.empty())
	{
		char tmpl[] = "/tmp/tavro-ogg-XXXXXX";
		const char *d = mkdtemp(tmpl);
		dir = d ? d : "/tmp";
	}
	return dir;
}

// The Ogg Vorbis file for a spec, or an empty vector when oggenc failed.
inline const std::vector<uint8_t> &Encode(const Spec &spec)
{
	static std::map<std::string, std::vector<uint8_t>> cache;
	auto it = cache.find(spec.Name());
	if (it != cache.end())
		return it->second;
	std::string base = TempDir() + "/" + spec.Name();
	std::vector<int16_t> pcm = Signal(spec);
	std::vector<uint8_t> wav = wavimage::Pcm16(pcm, uint32_t(spec.channels), uint32_t(spec.rate));
	{
		std::ofstream out(base + ".wav", std::ios::binary);
		out.write(reinterpret_cast<const char *>(wav.data()), std::streamsize(wav.size()));
	}
	std::ostringstream cmd;
	cmd << "oggenc -Q -q " << spec.quality << " -s " << spec.serial << " -o '" << base
		<< ".ogg' '" << base << ".wav' >/dev/null 2>&1";
	std::vector<uint8_t> ogg;
	if (std::system(cmd.str().c_str()) == 0)
		ogg = ReadFile(base + ".ogg");
	std::remove((base + ".wav").c_str());
	std::remove((base + ".ogg").c_str());
	return cache[spec.Name()] = ogg;
}

// The corpus every decoder test walks: qualities, channel counts and rates.
inline std::vector<Spec> Corpus()
{
	return {
		{1, 8000, -1, 1.0},
		{1, 22050, 3, 0.6},
		{2, 44100, 0, 0.6},
		{2, 44100, 6, 0.6},
		{2, 48000, 10, 0.4},
		{3, 32000, 4, 0.5},
		{6, 48000, 2, 0.4},
	};
}

} // namespace oggcorpus
