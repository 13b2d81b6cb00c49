/*
 * Parses a sound list into recipes, synthesizes the samples of a recipe and wraps samples in a WAV
 * header. Parsing fixes the rate and turns seconds into a sample count, so the later steps work in
 * whole samples. It also holds amplitudes to 0 to 1, which is what lets the synthesis narrow its
 * results to 16 bits without clamping. Nothing random or time-dependent enters, so the same recipe
 * gives the same samples again.
 */
#include "tools/mkwav/SoundSource.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "tools/toolservices/ByteWriter.h"
#include "tools/toolservices/SourceReader.h"

namespace {

const double PI = 3.14159265358979323846;
const double CLICK_HZ = 1000.0;

int ReadRate(kaSourceReader &src) {
	// The wide range lets an ordinary wrong rate such as 48000 reach the clearer message below.
	const int rate = src.ExpectInt(1, 1000000, "sample rate");
	if (rate != 22050 && rate != 44100) {
		src.Error("sample rate %d is neither 22050 nor 44100", rate);
	}
	return rate;
}

// The rate must be read first. The shortest length, 0.001 seconds at 22050 Hz, is 22.05 and rounds
// to 22 samples, so a parsed sound is not empty.
size_t ReadLength(kaSourceReader &src, int rate) {
	const double seconds = src.ExpectFloat(0.001f, 60.0f, "length in seconds");
	return size_t(std::lround(seconds * rate));
}

// The phase is computed afresh from n, so no rounding error builds up over a long tone. Scaling by
// 32767, not 32768, keeps both peaks within int16_t.
int16_t SineSample(double amplitude, double hz, size_t n, int rate) {
	return int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * PI * hz * double(n) / double(rate))));
}

}  // namespace

std::vector<kaSoundRecipe> ParseSoundSource(const std::string &text, const char *name) {
	kaSourceReader src(text, name);
	std::vector<kaSoundRecipe> sounds;
	std::set<std::string> paths;
	kaToken kind;
	while (src.Next(kind)) {
		if (kind != "sine" && kind != "click" && kind != "silence" && kind != "noise") {
			src.Error("unknown sound kind '%s' (sine, click, silence or noise)", kind.c_str());
		}
		kaSoundRecipe recipe;
		recipe.path = src.ExpectNewGamePath("sound path", ".wav", paths).c_str();
		recipe.rate = ReadRate(src);
		recipe.length = ReadLength(src, recipe.rate);
		if (kind == "sine") {
			recipe.kind = kaSoundRecipe::SINE;
			recipe.hz = src.ExpectFloat(1.0f, float(recipe.rate / 2), "frequency");
			recipe.amplitude = src.ExpectFloat(0.0f, 1.0f, "amplitude");
		} else if (kind == "click") {
			recipe.kind = kaSoundRecipe::CLICK;
			recipe.hz = CLICK_HZ;
			recipe.amplitude = src.ExpectFloat(0.0f, 1.0f, "amplitude");
		} else if (kind == "noise") {
			recipe.kind = kaSoundRecipe::NOISE;
			recipe.amplitude = src.ExpectFloat(0.0f, 1.0f, "amplitude");
		}
		sounds.push_back(std::move(recipe));
	}
	return sounds;
}

// The burst dying away over the whole length.
static void FillNoise(std::vector<int16_t> &samples, double amplitude) {
	uint32_t x = 1;
	const double n = double(samples.size());
	for (size_t i = 0; i < samples.size(); i++) {
		// Relies on unsigned arithmetic wrapping at 32 bits. The step comes before the use, so the
		// first x is 1015568748, not the seed.
		x = x * 1664525u + 1013904223u;
		// The shift leaves 0 to 2^24 - 1, and dividing by 2^23 and subtracting 1 maps that to [-1,
		// 1). The first x gives 3967065, so u is about -0.527.
		const double u = double(x >> 8) / double(1 << 23) - 1.0;
		const double fade = 1.0 - double(i) / n;
		samples[i] = int16_t(std::lround(amplitude * 32767.0 * u * fade * fade));
	}
}

std::vector<int16_t> MakeSamples(const kaSoundRecipe &recipe) {
	std::vector<int16_t> samples(recipe.length, 0);
	if (recipe.kind == kaSoundRecipe::NOISE) {
		FillNoise(samples, recipe.amplitude);
		return samples;
	}
	// a click is the first cycle of its sine
	const size_t end = recipe.kind == kaSoundRecipe::SINE ? samples.size()
		: recipe.kind == kaSoundRecipe::CLICK ? std::min(samples.size(), size_t(std::lround(recipe.rate / CLICK_HZ)))
											  : 0;
	// Samples from end on keep the zeros they were created with: all of a silence, and a click
	// after its 22 samples at 22050 Hz or 44 at 44100 Hz.
	for (size_t n = 0; n < end; n++) {
		samples[n] = SineSample(recipe.amplitude, recipe.hz, n, recipe.rate);
	}
	return samples;
}

std::string EncodeWav(const std::vector<int16_t> &samples, int rate) {
	const uint32_t dataBytes = uint32_t(samples.size() * 2);
	std::string out;
	out += "RIFF";
	// Counts everything after this field: 4 bytes of WAVE, 24 of the format chunk, 8 of the data
	// chunk's header, then the data. Three samples give 36 + 6 = 42 in a file of 50 bytes.
	PutLittle32(out, 36 + dataBytes);
	out += "WAVEfmt ";
	PutLittle32(out, 16);
	PutLittle16(out, 1);  // PCM
	PutLittle16(out, 1);  // mono
	PutLittle32(out, uint32_t(rate));
	PutLittle32(out, uint32_t(rate) * 2);  // bytes per second
	PutLittle16(out, 2);                   // bytes per frame
	PutLittle16(out, 16);
	out += "data";
	PutLittle32(out, dataBytes);
	for (int16_t s : samples) {
		PutLittle16(out, uint16_t(s));
	}
	return out;
}
