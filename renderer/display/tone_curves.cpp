/*
 * Prepares on the CPU the numbers and tables the tone-curve step runs on. hdr_curve_uniforms
 * gathers one frame's values from the display settings: it derives the GT parameters, measures the
 * chosen curve's slope at paper white to size the shoulder, and has filmic_uniforms fill in the
 * Filmic Log part. That part reads a contrast table, so the uniforms and the uploaded bytes come
 * from the same data. Both Filmic Log tables are built on first request and kept in static
 * storage, and later calls return the same arrays.
 */
#include "renderer/display/tone_curves.h"

#include <cmath>
#include <cstring>

#include "renderer/display/display.h"

float hdr_gt_s0_last = 0.55f;

// The position of a name is its curve number, so the order must match hdrCurve_t: "gt" sits at 3,
// "neutral" at 21 and "agx" at 22.
static const char *const curveNames[HDR_CURVE_COUNT] = {
	"reinhard", "aces", "hejl", "gt", "hable", "lottes", "drago", "unreal", "filmicalu", "rplain", "rext", "expo",
	"hable2017", "aces2", "tumblin", "ward", "schlick", "devlin", "filmiclog", "jodie", "acesfit", "neutral", "agx",
	"aces2full",
};

// An unknown name and a null both give 0, which is also the number of "reinhard", so a caller
// can't tell a bad option from that choice.
int hdr_rolloff_from_string(const char *value) {
	if (!value) {
		return 0;
	}
	for (int mode = 0; mode < HDR_CURVE_COUNT; mode++) {
		if (!strcmp(value, curveNames[mode])) {
			return mode;
		}
	}
	return 0;
}

const char *hdr_rolloff_name(int mode) {
	return mode >= 0 && mode < HDR_CURVE_COUNT ? curveNames[mode] : nullptr;
}

// ------------------------------------------------------------------ GT

static double Clamp(double v, double lo, double hi) {
	return v < lo ? lo : (v > hi ? hi : v);
}

// A toe or length that would divide by zero is kept just inside the range, so
// nothing that reaches the program is infinite.
static const double GT_MIN_LENGTH = 1e-6;

// Non-finite settings fall back to 0.22 and 0.40. Those give s0 = 0.22 + 0.78 * 0.40 = 0.532 and d
// = 0.468.
hdrGtParams_t hdr_gt_params(double toe, double linearLength) {
	hdrGtParams_t p;
	p.m = std::isfinite(toe) ? toe : 0.22;
	p.s0 = p.m + (1.0 - p.m) * (std::isfinite(linearLength) ? linearLength : 0.40);
	p.d = 1.0 - p.s0;
	// Written as a negated test so that a NaN is caught too. s0 is recomputed with d because the
	// shoulder formula relies on s0 + d = 1.
	if (!(p.d >= GT_MIN_LENGTH)) {
		p.d = GT_MIN_LENGTH;
		p.s0 = 1.0 - p.d;
	}
	// From here the curve is evaluated at x = 1 to find its normaliser. With a toe between 0 and
	// 1, t is 1 and the toe weight w0 drops to 0.
	const double t = p.m < 0 ? 0.0 : Clamp(1.0 / p.m, 0.0, 1.0);
	const double w0 = 1.0 - t * t * (3.0 - 2.0 * t);
	const double w2 = p.s0 <= 1.0 ? 1.0 : 0.0;
	const double toeAtOne = p.m > 0 ? p.m * std::pow(1.0 / p.m, 1.33) : 0.0;
	// At x = 1 the shoulder's exponent (1 - s0) / d is exactly 1, hence exp(-1). With d = 0.468, r
	// is about 0.828 and the normaliser about 1.208.
	const double r = (1.0 - w0 - w2) + w0 * toeAtOne + w2 * (1.0 - p.d * std::exp(-1.0));
	// A negative toe makes r negative; the curve is then left unscaled.
	p.normaliser = r > 1e-6 ? 1.0 / r : 1.0;
	return p;
}

double hdr_curve_gt(double x) {
	const hdrGtParams_t p = hdr_gt_params(hdr_display().hdr_gt_toe, hdr_display().hdr_gt_shoulder);
	const double m = p.m > GT_MIN_LENGTH ? p.m : GT_MIN_LENGTH;
	const double t = Clamp(x / m, 0.0, 1.0);
	const double w0 = 1.0 - t * t * (3.0 - 2.0 * t);
	// A hard switch leaves no step when the toe weight is already 0 at s0: there the linear part
	// gives s0 and the shoulder gives 1 - d, the same value, and both have slope 1.
	const double w2 = x >= p.s0 ? 1.0 : 0.0;
	const double w1 = 1.0 - w0 - w2;
	// A negative x is raised to 0 first, since pow of a negative base with the exponent 1.33 is
	// NaN.
	const double toe = m * std::pow(std::fmax(x, 0.0) / m, 1.33);
	const double shoulder = 1.0 - p.d * std::exp(-(x - p.s0) / p.d);
	return (toe * w0 + x * w1 + shoulder * w2) * p.normaliser;
}

// ------------------------------------------------------------------ shoulder

struct kneeRow_t {
	int mode;
	double below, above;
};

static const kneeRow_t kneeRows[] = {
	{2, 0.999965855636768, 1.0000341119358371},
	{4, 0.9999233139453685, 1.0000766852372494},
	{5, 0.9998610991643605, 1.000138903386324},
	{6, 0.9999364775534083, 1.000063509879744},
	{7, 0.9999706101762168, 1.0000296578036738},
	{8, 0.9999700064526773, 1.0000299508512789},
	{9, 0.999949997499875, 1.0000499975001251},
	{10, 0.9999440935672889, 1.000055858270947},
	{11, 0.9999417950773429, 1.0000581904184052},
	{12, 0.9999642768118172, 1.0000357314259345},
	{13, 0.9999407969187403, 1.0000592422128936},
	{14, 0.9999392488077259, 1.0000607488078366},
	{15, 0.9999, 1.0001},
	{16, 0.9999565192815247, 1.0000434758035415},
	{17, 0.9999768570678371, 1.0000231393749581},
};

// GT has no row because its shape follows the settings; hdr_curve_uniforms samples hdr_curve_gt
// for it instead of calling this.
void hdr_curve_knee(int mode, double &below, double &above) {
	for (const kneeRow_t &row : kneeRows) {
		if (row.mode == mode) {
			below = row.below;
			above = row.above;
			return;
		}
	}
	below = 0.9999736565973913;
	above = 1.000026357684713;
}

hdrCurveUniforms_t hdr_curve_uniforms(int mode, float headroom) {
	const displayOutput_t &d = hdr_display();
	hdrCurveUniforms_t u = {};
	const double H = std::isfinite(headroom) && headroom > 1.0f ? headroom : 1.0;
	const hdrGtParams_t gt = hdr_gt_params(d.hdr_gt_toe, d.hdr_gt_shoulder);
	hdr_gt_s0_last = static_cast<float>(gt.s0);

	u.parms[0] = 1.0f;
	u.parms[1] = static_cast<float>(H);
	u.parms[2] = static_cast<float>(mode);
	u.parms[3] = 0.75f;

	// Both stay 0 when the display has no headroom to speak of. Otherwise length * slope equals H
	// - 1: mode 15 has slope 1, so H = 4 gives length 3, while the shared fallback pair has slope
	// 0.2635 and gives about 11.4.
	double slope = 0, length = 0;
	if (H > 1.0001) {
		double below, above;
		if (mode == HDR_CURVE_GT) {
			below = hdr_curve_gt(0.9999);
			above = hdr_curve_gt(1.0001);
		} else {
			hdr_curve_knee(mode, below, above);
		}
		slope = (above - below) / 0.0002;
		length = slope > 0 ? (H - 1.0) / slope : 0.0;
	}
	u.aces[0] = static_cast<float>(length);
	u.aces[1] = static_cast<float>(slope);
	u.aces[2] = static_cast<float>(gt.normaliser);

	u.gt[0] = static_cast<float>(gt.m);
	u.gt[1] = static_cast<float>(gt.s0);
	u.gt[2] = static_cast<float>(gt.d);
	u.gt[3] = static_cast<float>(1.0 / gt.d);

	u.expand[0] = static_cast<float>(d.hdr_expand_mode);
	u.expand[1] = 0.75f;
	// These three modes switch the highlight desaturation off even when the setting asks for it.
	const bool ownHighlights = mode == HDR_CURVE_NEUTRAL || mode == HDR_CURVE_AGX || mode == HDR_CURVE_ACES2_FULL;
	u.hlDesat = d.hdr_hl_desat && !ownHighlights ? 1.0f : 0.0f;
	filmic_uniforms(d.hdr_filmiclog_contrast, d.hdr_filmiclog_maxev, u.film);
	return u;
}

// ------------------------------------------------------------------ Filmic Log

// The telling rows of the three measured contrasts at these entries; the
// tables in between blend their neighbours' rows by thirds.
static const int knotIndex[6] = {0, 1, 64, 128, 192, 255};
static const double knotRows[3][6] = {
	{0, 0.000970, 0.102725, 0.344214, 0.725563, 1},  // verylow
	{0, 0.000221, 0.043148, 0.286756, 0.802192, 1},  // base
	{0, 0.000014, 0.007336, 0.192879, 0.885589, 1},  // veryhigh
};

// Contrasts 0, 3 and 6 are the measured rows. Contrast 4 lies a third of the way from base to
// veryhigh, so its knot at entry 128 is 0.286756 - 0.093877 / 3 = 0.255464.
static void ContrastKnots(int contrast, double y[6]) {
	const double *from = knotRows[0], *to = knotRows[1];
	double f = contrast / 3.0;
	if (contrast > 3) {
		from = knotRows[1];
		to = knotRows[2];
		f = (contrast - 3) / 3.0;
	}
	for (int k = 0; k < 6; k++) {
		y[k] = f == 0 ? from[k] : (f == 1 ? to[k] : from[k] + (to[k] - from[k]) * f);
	}
}

// Monotone cubic Hermite interpolation through the knots: the slopes are
// limited so that no segment overshoots, which keeps every table rising.
static void MonotoneTable(const double y[6], float out[FILMIC_CONTRAST_ENTRIES]) {
	double secant[5], slope[6];
	for (int k = 0; k < 5; k++) {
		secant[k] = (y[k + 1] - y[k]) / (knotIndex[k + 1] - knotIndex[k]);
	}
	slope[0] = secant[0];
	slope[5] = secant[4];
	for (int k = 1; k < 5; k++) {
		// The slope at an inner knot is the mean of its neighbouring secants, or flat where they
		// change sign or one is zero.
		slope[k] = secant[k - 1] * secant[k] <= 0 ? 0.0 : (secant[k - 1] + secant[k]) / 2;
	}
	for (int k = 0; k < 5; k++) {
		if (secant[k] == 0) {
			slope[k] = slope[k + 1] = 0;
			continue;
		}
		const double a = slope[k] / secant[k], b = slope[k + 1] / secant[k];
		const double r = a * a + b * b;
		// The pair of slopes, relative to the secant, is held within a circle of radius 3. In the
		// base table the segment from 1 to 64 has a = 0.66 and b = 3.29, so r is 11.28 and both
		// slopes shrink by 0.893. Shrinking can't push the segment before it back over the limit.
		if (r > 9) {
			const double s = 3 / std::sqrt(r);
			slope[k] = s * a * secant[k];
			slope[k + 1] = s * b * secant[k];
		}
	}
	int k = 0;
	for (int i = 0; i < FILMIC_CONTRAST_ENTRIES; i++) {
		// k stops at 4, so entry 255 is still handled as the end of the last segment.
		while (k < 4 && i >= knotIndex[k + 1]) {
			k++;
		}
		// Knots are copied rather than interpolated, so the ends are exactly 0 and 1.
		if (i == knotIndex[k] || i == knotIndex[k + 1]) {
			out[i] = static_cast<float>(i == knotIndex[k] ? y[k] : y[k + 1]);
			continue;
		}
		const double h = knotIndex[k + 1] - knotIndex[k];
		const double t = (i - knotIndex[k]) / h;
		const double t2 = t * t, t3 = t2 * t;
		// t runs from 0 to 1 over the segment while the slopes are per table entry, so each slope
		// is multiplied by h.
		const double v = (2 * t3 - 3 * t2 + 1) * y[k] + (t3 - 2 * t2 + t) * h * slope[k] +
			(-2 * t3 + 3 * t2) * y[k + 1] + (t3 - t2) * h * slope[k + 1];
		out[i] = static_cast<float>(v);
	}
}

static float contrastTables[FILMIC_CONTRAST_TABLES][FILMIC_CONTRAST_ENTRIES];
static uint16_t desatTable[FILMIC_DESAT_ENTRIES * 3];
static bool contrastBuilt, desatBuilt;

const float *filmic_contrast_table(int contrast) {
	if (!contrastBuilt) {
		for (int c = 0; c < FILMIC_CONTRAST_TABLES; c++) {
			double y[6];
			ContrastKnots(c, y);
			MonotoneTable(y, contrastTables[c]);
		}
		contrastBuilt = true;
	}
	// An out-of-range contrast gets the base table, never a null.
	if (contrast < 0 || contrast >= FILMIC_CONTRAST_TABLES) {
		contrast = 3;
	}
	return contrastTables[contrast];
}

static uint16_t Unorm16(double v) {
	return static_cast<uint16_t>(0.5 + 65535.0 * Clamp(v, 0.0, 1.0));
}

// The identity, except that colours whose brightest channel nears the top of
// the encoding are pulled toward that channel's grey: w rises smoothly from 0
// at three quarters of the range to 1 at its top, so a fully saturated
// primary at the top comes out white.
const uint16_t *filmic_desat_table() {
	if (!desatBuilt) {
		const int n = FILMIC_DESAT_SIZE;
		for (int g = 0; g < n; g++) {
			for (int b = 0; b < n; b++) {
				for (int r = 0; r < n; r++) {
					// 33 grid points make 32 steps, so the last one is exactly 1.0.
					const double c[3] = {r / 32.0, g / 32.0, b / 32.0};
					const double m = std::fmax(c[0], std::fmax(c[1], c[2]));
					// Pure red at r = 28 has m = 0.875, so s and w are both 0.5 and the result is
					// (0.875, 0.4375, 0.4375).
					const double s = Clamp((m - 0.75) / 0.25, 0.0, 1.0);
					const double w = s * s * (3 - 2 * s);
					uint16_t *out = &desatTable[(r + n * b + n * n * g) * 3];
					for (int i = 0; i < 3; i++) {
						out[i] = Unorm16(c[i] + w * (m - c[i]));
					}
				}
			}
		}
		desatBuilt = true;
	}
	return desatTable;
}

double filmic_contrast_at(int contrast, double q) {
	const float *table = filmic_contrast_table(contrast);
	q = Clamp(q, 0.0, 255.0);
	int i = static_cast<int>(std::floor(q));
	// At q = 255 this reads entries 254 and 255 with f = 1, instead of one past the end.
	if (i > 254) {
		i = 254;
	}
	const double f = q - i;
	return table[i] + (table[i + 1] - table[i]) * f;
}

void filmic_uniforms(int contrast, double maxEv, float film[3]) {
	// A range of 4.5 or less, a NaN or an infinity is replaced by 4.0260687, which makes e about
	// 16.5.
	if (!(maxEv > 4.5) || !std::isfinite(maxEv)) {
		maxEv = 4.0260687;
	}
	const double e = maxEv + FILMIC_LOG_MIDDLE;
	const double q = FILMIC_LOG_MIDDLE / e * 255.0;
	// Reads the curve where scene 1.0 lands, so that 1 / P can scale it back to 1.0. With e =
	// 16.5, q is about 192.8, and the base table gives a scale of about 1.6. The floor keeps P
	// above zero when the table reads 0 there.
	const double P = std::pow(std::fmax(filmic_contrast_at(contrast, q), 1e-6), 2.2);
	film[0] = static_cast<float>(25.0 / e);
	film[1] = 0.0f;
	film[2] = static_cast<float>(1.0 / P);
}

void filmic_contrast_bytes(int contrast, uint8_t out[FILMIC_CONTRAST_ENTRIES]) {
	const float *table = filmic_contrast_table(contrast);
	for (int i = 0; i < FILMIC_CONTRAST_ENTRIES; i++) {
		out[i] = static_cast<uint8_t>(0.5 + 255.0 * Clamp(table[i], 0.0, 1.0));
	}
}

void filmic_desat_bytes(uint8_t out[FILMIC_DESAT_ENTRIES * 3]) {
	const uint16_t *table = filmic_desat_table();
	for (int i = 0; i < FILMIC_DESAT_ENTRIES * 3; i++) {
		// The low byte is dropped without rounding, unlike in filmic_contrast_bytes; full scale
		// 65535 still becomes 255.
		out[i] = static_cast<uint8_t>(table[i] >> 8);
	}
}
