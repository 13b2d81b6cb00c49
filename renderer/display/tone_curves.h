// The tone curves of the display transform, seen from the CPU: the option
// names of the 24 curves, the shoulder that carries the channel curves above
// paper white into the display's headroom, the GT curve's parameters, the
// expansion before the curve and the two Filmic Log tables. The curves
// themselves run in the composite program; this side computes what the
// program is fed.
#pragma once

#include <cstdint>

// The curve numbers.
enum hdrCurve_t {
	HDR_CURVE_REINHARD = 0,
	HDR_CURVE_GT = 3,
	HDR_CURVE_ACES2_TONESCALE = 13,
	HDR_CURVE_FILMIC_LOG = 18,
	HDR_CURVE_AGX = 22,
	HDR_CURVE_NEUTRAL = 21,
	HDR_CURVE_ACES2_FULL = 23,
	HDR_CURVE_COUNT = 24,
};

// The curve number of an option value, exact and case-sensitive; 0 otherwise.
int hdr_rolloff_from_string(const char *value);
// The option value of a curve number; null outside 0..23.
const char *hdr_rolloff_name(int mode);

// The GT curve with the current toe and linear-section length, normalised so
// that 1.0 maps to 1.0, in double precision.
double hdr_curve_gt(double x);

// GT parameters of the current settings.
struct hdrGtParams_t {
	double m, s0, d;
	double normaliser;  // 1 / the unnormalised curve at 1
};
hdrGtParams_t hdr_gt_params(double toe, double linearLength);

// The curve's values just below and above paper white (the shoulder's slope
// comes from them); modes without a row of their own share the last one.
void hdr_curve_knee(int mode, double &below, double &above);

// The per-frame uniforms of the tone-curve step for headroom H.
struct hdrCurveUniforms_t {
	float parms[4];   // uParms: x output scale (set by the encoding), y H, z mode, w knee 0.75
	float aces[3];    // uAces: shoulder length, shoulder slope, GT normaliser
	float gt[4];      // uGt: m, s0, d, 1/d
	float expand[2];  // uExpand: mode, knee
	float hlDesat;    // uHlDesat
	float film[3];    // uFilm: 25/e, 0, 1/P
};
// Also records the GT shoulder start in hdr_gt_s0_last.
hdrCurveUniforms_t hdr_curve_uniforms(int mode, float headroom);

// ------------------------------------------------------------ Filmic Log tables

enum {
	FILMIC_CONTRAST_TABLES = 7,
	FILMIC_CONTRAST_ENTRIES = 256,
	FILMIC_DESAT_SIZE = 33,
	FILMIC_DESAT_ENTRIES = 33 * 33 * 33,
};

// The log encoding spans 25 stops with scene 1.0 this many stops above its floor.
static const double FILMIC_LOG_MIDDLE = 12.4739312;

// Table 0 (verylow) to 6 (veryhigh), 256 entries each rising from 0 to 1.
const float *filmic_contrast_table(int contrast);
// 33 x 33 x 33 RGB values, entry (r, g, b) at r + 33 b + 1089 g, three each.
const uint16_t *filmic_desat_table();
// The contrast table read with linear interpolation at q in 0..255.
double filmic_contrast_at(int contrast, double q);
// uFilm for a contrast and range: scene 1.0 comes out at display 1.0.
void filmic_uniforms(int contrast, double maxEv, float film[3]);
// Upload bytes: the contrast table rounded to 8 bits, and the high byte of
// each desaturation value in texture order (1089 x 33, RGB).
void filmic_contrast_bytes(int contrast, uint8_t out[FILMIC_CONTRAST_ENTRIES]);
void filmic_desat_bytes(uint8_t out[FILMIC_DESAT_ENTRIES * 3]);
