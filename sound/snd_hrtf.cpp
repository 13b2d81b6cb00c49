#include "sound/snd_hrtf.h"

#include <cmath>
#include <cstring>

namespace {

const double PI = 3.14159265358979323846;
const double I0_OF_8 = 427.56411572180474;

// The modified Bessel function I0 by its series, 32 terms.
double BesselI0(double x) {
	double sum = 0, term = 1;
	const double half = x / 2;
	for (int k = 0; k < 32; k++) {
		if (k > 0) {
			term *= (half / k) * (half / k);
		}
		sum += term;
	}
	return sum;
}

// A value rounded half away from zero and limited to int16.
int16_t RoundQ15(double v) {
	v += v >= 0 ? 0.5 : -0.5;
	v = v < -32768.0 ? -32768.0 : (v > 32767.0 ? 32767.0 : v);
	return int16_t(v);
}

struct RingPair {
	const int16_t *first;
	const int16_t *second;
	float fraction;
};

// The two entries of a ring around the azimuth and the fraction between them.
RingPair FindPair(int ring, float a) {
	const int16_t *entries = sndHrirRings[ring];
	const int n = sndHrirRingLen[ring];
	int last = 0;
	for (int k = 0; k < n; k++) {
		if (float(entries[3 * k]) <= a) {
			last = k;
		}
	}
	const int16_t *e = entries + 3 * last;
	if (n == 1) {
		return {e, e, 0.0f};
	}
	float v;
	const int16_t *next;
	if (last < n - 1) {
		next = e + 3;
		const float span = float(next[0] - e[0]);
		v = span > 0.0f ? (a - float(e[0])) / span : 0.0f;
	} else {
		next = entries;
		const float span = 360.0f - float(e[0]) + float(next[0]);
		v = span > 0.0f ? (a - float(e[0])) / span : 0.0f;
	}
	v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
	return {e, next, v};
}

}  // namespace

void kaSoundHRTF::Init(int outputRate) {
	rate = outputRate;
	loaded = false;
	memset(filtersQ, 0, sizeof(filtersQ));
	memset(filtersF, 0, sizeof(filtersF));
	if (outputRate == 44100) {
		taps = HRIR_TAPS;
		for (int d = 0; d < HRIR_DIRECTIONS; d++) {
			for (int i = 0; i < 2 * HRIR_TAPS; i++) {
				const int16_t v = sndHrirData[d * HRIR_TAPS * 2 + i];
				filtersQ[d * HRTF_MAX_TAPS * 2 + i] = v;
				filtersF[d * HRTF_MAX_TAPS * 2 + i] = float(v) / 32768.0f;
			}
		}
	} else {
		Resample(double(outputRate) / 44100.0);
	}
	loaded = true;
}

// A Kaiser-windowed sinc over 64 source taps per output tap, its cut-off
// below the lower Nyquist frequency of the two rates. The taps are scaled by
// 1/ratio: a filter of ratio times as many taps a second must have taps that
// much smaller to keep its gain, so a sound is as loud at every output rate.
void kaSoundHRTF::Resample(double ratio) {
	taps = int(std::ceil(128.0 * ratio));
	taps = taps > HRTF_MAX_TAPS ? HRTF_MAX_TAPS : (taps < 1 ? 1 : taps);
	const double c = 0.92 * (ratio < 1.0 ? ratio : 1.0);
	const double gain = 1.0 / ratio;
	double weights[64];
	for (int j = 0; j < taps; j++) {
		const double t = double(j) / ratio;
		const int f = int(std::floor(t));
		const int first = f - 31 > 0 ? f - 31 : 0;
		const int last = f + 32 < HRIR_TAPS - 1 ? f + 32 : HRIR_TAPS - 1;
		for (int n = first; n <= last; n++) {
			const double h = t - double(n);
			const double kernel = h == 0.0 ? c : std::sin(PI * c * h) / (PI * h);
			const double r = h / 32.0;
			const double window = std::fabs(r) < 1.0 ? BesselI0(8.0 * std::sqrt(1.0 - r * r)) / I0_OF_8 : 0.0;
			weights[n - first] = kernel * window;
		}
		for (int d = 0; d < HRIR_DIRECTIONS; d++) {
			const int16_t *src = sndHrirData + d * HRIR_TAPS * 2;
			for (int ear = 0; ear < 2; ear++) {
				double sum = 0;
				for (int n = first; n <= last; n++) {
					sum += weights[n - first] * double(src[2 * n + ear]);
				}
				const int at = (d * HRTF_MAX_TAPS + j) * 2 + ear;
				filtersQ[at] = RoundQ15(sum * gain);
				filtersF[at] = float(filtersQ[at]) / 32768.0f;
			}
		}
	}
}

int kaSoundHRTF::BlendDirection(float azimuth, float elevation, int16_t *leftQ, int16_t *rightQ, float *leftF,
	float *rightF) const {
	float a = azimuth - floorf(azimuth / 360.0f) * 360.0f;
	if (!(a >= 0.0f && a < 360.0f)) {
		a = 0;  // no number, or a rounding onto 360
	}
	float el = elevation >= -40.0f ? (elevation <= 90.0f ? elevation : 90.0f) : -40.0f;
	const float b = (el + 40.0f) / 10.0f;
	int g = int(b);
	g = g < 0 ? 0 : (g > 12 ? 12 : g);
	float t = b - float(g);
	t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);

	const RingPair lower = FindPair(g, a), upper = FindPair(g + 1, a);
	const int16_t *entries[4] = {lower.first, lower.second, upper.first, upper.second};
	const float w[4] = {(1 - t) * (1 - lower.fraction), (1 - t) * lower.fraction, t * (1 - upper.fraction),
		t * upper.fraction};
	int weight[4], sum = 0, largest = 0;
	for (int i = 0; i < 4; i++) {
		weight[i] = int(0.5f + w[i] * 32768.0f);
		sum += weight[i];
		largest = weight[i] > weight[largest] ? i : largest;
	}
	weight[largest] += 32768 - sum;  // the four sum to exactly one

	const int16_t *q[4][2];
	const float *f[4][2];
	for (int i = 0; i < 4; i++) {
		const int direction = entries[i][1], mirror = entries[i][2] ? 1 : 0;
		const int16_t *baseQ = filtersQ + direction * HRTF_MAX_TAPS * 2;
		const float *baseF = filtersF + direction * HRTF_MAX_TAPS * 2;
		q[i][0] = baseQ + mirror;
		q[i][1] = baseQ + (1 - mirror);
		f[i][0] = baseF + mirror;
		f[i][1] = baseF + (1 - mirror);
	}
	for (int k = 0; k < taps; k++) {
		int32_t l = 0, r = 0;
		float lf = 0, rf = 0;
		for (int i = 0; i < 4; i++) {
			l += weight[i] * q[i][0][2 * k];
			r += weight[i] * q[i][1][2 * k];
			lf += float(weight[i]) * f[i][0][2 * k];
			rf += float(weight[i]) * f[i][1][2 * k];
		}
		leftQ[k] = int16_t((l + 16384) >> 15);
		rightQ[k] = int16_t((r + 16384) >> 15);
		leftF[k] = lf / 32768.0f;
		rightF[k] = rf / 32768.0f;
	}
	return taps;
}
