// Writes the built-in head-related impulse responses of the sound system
// (sound/snd_hrirdata.cpp): 368 directions of 128 taps for each ear at 44100
// Hz, in the mixer's fourteen elevation rings, from a model of a rigid sphere
// the size of a head. Each ear hears the source after the sphere's path
// delay to that ear (straight when the ear faces the source, round the
// sphere when it is on the far side) through the sphere's head shadow, a
// one-pole high shelf that lifts the highs at the near ear and cuts them at
// the far one. The table is this model: it has the delay and level cues of
// a direction, not the spectral cues of outer ears and torso that measured
// responses carry.
//
//   mkhrir <output.cpp>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const int RATE = 44100;
const int TAPS = 128;
const int RINGS = 14;
const int ringLen[RINGS] = {56, 60, 72, 72, 72, 72, 72, 60, 56, 45, 36, 24, 12, 1};
const double PI = 3.14159265358979323846;
const double HEAD_RADIUS = 0.0875;  // metres
const double SPEED_OF_SOUND = 343.0;
const double ONSET = 16.0;  // taps before the centre of the head hears the source
const double PEAK = 6400.0;  // the largest value of the table

// round(k 360 / n), halves up
int EntryAzimuth(int k, int n) {
	return (2 * 360 * k + n) / (2 * n);
}

// Directions a ring stores: its entries on the right half, 0 to 180 degrees.
int StoredDirections(int n) {
	int count = 0;
	for (int k = 0; k < n; k++) count += EntryAzimuth(k, n) <= 180;
	return count;
}

// One ear's response to a direction: ear is +1 for the right ear, -1 for the left.
std::vector<double> EarResponse(double azimuth, double elevation, double ear) {
	const double az = azimuth * PI / 180.0, el = elevation * PI / 180.0;
	const double toward = ear * std::cos(el) * std::sin(az);  // cosine of the angle to the ear's axis
	const double theta = std::acos(std::fmax(-1.0, std::fmin(1.0, toward)));
	const double a = HEAD_RADIUS / SPEED_OF_SOUND;
	const double delay = theta <= PI / 2 ? -a * std::cos(theta) : a * (theta - PI / 2);
	const double at = ONSET + delay * RATE;

	// a band-limited impulse at the fractional delay, windowed over 12 taps a side
	std::vector<double> x(TAPS, 0.0);
	for (int n = 0; n < TAPS; n++) {
		const double h = double(n) - at;
		if (std::fabs(h) >= 12.0) continue;
		const double cut = 0.9;
		const double sinc = h == 0.0 ? cut : std::sin(PI * cut * h) / (PI * h);
		const double w = 0.42 + 0.5 * std::cos(PI * h / 12.0) + 0.08 * std::cos(2 * PI * h / 12.0);
		x[size_t(n)] = sinc * w;
	}

	// the head shadow: (alpha s + beta) / (s + beta), beta = 2 c / radius, by
	// the bilinear transform; alpha 2 facing the ear, 0.1 at 150 degrees
	const double thetaDeg = theta * 180.0 / PI;
	const double alpha = 1.05 + 0.95 * std::cos(thetaDeg / 150.0 * PI);
	const double beta = 2.0 * SPEED_OF_SOUND / HEAD_RADIUS, k = 2.0 * RATE;
	const double b0 = (alpha * k + beta) / (k + beta), b1 = (beta - alpha * k) / (k + beta);
	const double a1 = (beta - k) / (k + beta);
	std::vector<double> y(TAPS, 0.0);
	double x1 = 0, y1 = 0;
	for (int n = 0; n < TAPS; n++) {
		const double v = b0 * x[size_t(n)] + b1 * x1 - a1 * y1;
		x1 = x[size_t(n)];
		y1 = v;
		// the last quarter fades out, so that the response ends at zero
		const double fade = n < 96 ? 1.0 : 0.5 + 0.5 * std::cos(PI * double(n - 96) / 32.0);
		y[size_t(n)] = v * fade;
	}
	return y;
}

}  // namespace

int main(int argc, char **argv) {
	if (argc != 2) {
		std::fprintf(stderr, "usage: mkhrir <output.cpp>\n");
		return 2;
	}
	// directions ring by ring, each ring's right half in entry order
	std::vector<double> data;
	int directions = 0;
	for (int r = 0; r < RINGS; r++) {
		const int n = ringLen[r];
		for (int k = 0; k < StoredDirections(n); k++, directions++) {
			const double az = EntryAzimuth(k, n), el = -40.0 + 10.0 * r;
			const std::vector<double> left = EarResponse(az, el, -1.0), right = EarResponse(az, el, 1.0);
			for (int t = 0; t < TAPS; t++) {
				data.push_back(left[size_t(t)]);
				data.push_back(right[size_t(t)]);
			}
		}
	}
	double peak = 0;
	for (double v : data) peak = std::fmax(peak, std::fabs(v));

	FILE *f = std::fopen(argv[1], "w");
	if (!f) {
		std::fprintf(stderr, "mkhrir: cannot write %s\n", argv[1]);
		return 1;
	}
	std::fprintf(f,
		"// The built-in head-related impulse responses, written by tools/mkhrir: a\n"
		"// rigid sphere's path delay and head shadow for each direction (no outer-ear\n"
		"// or torso cues). %d directions x %d taps x (left, right) at %d Hz.\n"
		"#include \"sound/snd_hrtf.h\"\n\n"
		"const int16_t sndHrirData[HRIR_DIRECTIONS * HRIR_TAPS * 2] = {\n",
		directions, TAPS, RATE);
	for (size_t i = 0; i < data.size(); i++) {
		const long v = std::lround(data[i] * PEAK / peak);
		std::fprintf(f, "%s%ld,%s", i % 16 == 0 ? "\t" : "", v, i % 16 == 15 ? "\n" : "");
	}
	std::fprintf(f, "};\n\nconst int16_t sndHrirRingLen[HRIR_RINGS] = {");
	for (int r = 0; r < RINGS; r++) std::fprintf(f, "%s%d", r ? ", " : "", ringLen[r]);
	std::fprintf(f, "};\n");
	// each entry: azimuth, direction, mirror flag (the ears exchanged)
	int base = 0;
	for (int r = 0; r < RINGS; r++) {
		const int n = ringLen[r];
		std::fprintf(f, "\nstatic const int16_t sndHrirRing%d[%d * 3] = {\n", r, n);
		for (int k = 0; k < n; k++) {
			const int az = EntryAzimuth(k, n);
			const bool mirror = az > 180;
			std::fprintf(f, "\t%d, %d, %d,\n", az, mirror ? base + (n - k) : base + k, mirror ? 1 : 0);
		}
		std::fprintf(f, "};\n");
		base += StoredDirections(n);
	}
	std::fprintf(f, "\nconst int16_t *const sndHrirRings[HRIR_RINGS] = {\n");
	for (int r = 0; r < RINGS; r++) std::fprintf(f, "\tsndHrirRing%d,\n", r);
	std::fprintf(f, "};\n");
	return std::fclose(f) == 0 ? 0 : 1;
}
