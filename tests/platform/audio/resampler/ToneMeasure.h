// Measures resampled tones: SNR of a tone against its best-fitting sine, and
// the level of a tone that should have been filtered out.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace tone {

inline std::vector<float> Stereo(double freq, double rate, size_t frames, double amp = 0.5)
{
	std::vector<float> v(2 * frames);
	for (size_t i = 0; i < frames; i++)
		v[2 * i] = v[2 * i + 1] = float(amp * std::sin(2 * M_PI * freq * double(i) / rate));
	return v;
}

// SNR in dB of the left channel over [from, to) against the least-squares
// sine of the given frequency.
inline double Snr(const std::vector<float> &out, double freq, double rate, size_t from, size_t to)
{
	double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
	for (size_t i = from; i < to; i++)
	{
		double s = std::sin(2 * M_PI * freq * double(i) / rate), c = std::cos(2 * M_PI * freq * double(i) / rate);
		double y = out[2 * i];
		ss += s * s;
		cc += c * c;
		sc += s * c;
		ys += y * s;
		yc += y * c;
	}
	double det = ss * cc - sc * sc;
	double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
	double sig = 0, err = 0;
	for (size_t i = from; i < to; i++)
	{
		double fit = a * std::sin(2 * M_PI * freq * double(i) / rate) + b * std::cos(2 * M_PI * freq * double(i) / rate);
		sig += fit * fit;
		err += (out[2 * i] - fit) * (out[2 * i] - fit);
	}
	return 10 * std::log10(sig / (err > 0 ? err : 1e-300));
}

// RMS level in dB (relative to 1.0) of the left channel over [from, to);
// silence reads as -200 dB.
inline double Level(const std::vector<float> &out, size_t from, size_t to)
{
	double e = 0;
	for (size_t i = from; i < to; i++)
		e += double(out[2 * i]) * out[2 * i];
	return std::max(-200.0, 10 * std::log10(e / double(to - from) + 1e-300));
}

} // namespace tone
