// The sounds of a sound list: mono 16-bit PCM WAV files, one statement each,
// by path inside the game directory:
//
//   sine    "sound/test/tone.wav" 44100 0.5 440 0.5   // rate, seconds, hertz, amplitude
//   click   "sound/test/click.wav" 22050 0.25 0.8     // rate, seconds, amplitude
//   silence "sound/test/quiet.wav" 22050 0.1          // rate, seconds
//   noise   "sound/player/step.wav" 22050 0.1 0.5     // rate, seconds, amplitude
//
// Rates are 22050 or 44100 Hz; lengths 0.001 to 60 seconds, rounded to whole
// samples; amplitudes 0 to 1 of full scale; a sine's frequency is 1 Hz up to
// half the rate. Sample n of a sine is round(amplitude * 32767 *
// sin(2 pi f n / rate)); a click is one cycle of a 1000 Hz sine at the start
// and silence after it. A noise is a burst that dies away: sample n of N is
// round(amplitude * 32767 * u(n) * (1 - n / N)^2), u(n) the n-th number in
// [-1, 1) of a linear congruential generator (x = 1664525 x + 1013904223
// modulo 2^32 from x = 1, its top 24 bits scaled), the same for every file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct kaSoundRecipe {
	enum Kind { SINE, CLICK, SILENCE, NOISE };
	std::string path;
	Kind kind = SILENCE;
	int rate = 0;
	size_t length = 0;  // in samples
	double hz = 0.0, amplitude = 0.0;
};

// Every sound of the list; bad text is a drop error naming the file and line.
// The samples are made one sound at a time, by MakeSamples.
std::vector<kaSoundRecipe> ParseSoundSource(const std::string &text, const char *name);

std::vector<int16_t> MakeSamples(const kaSoundRecipe &recipe);

// The whole WAV file of mono 16-bit samples.
std::string EncodeWav(const std::vector<int16_t> &samples, int rate);
