// The ACES 2.0 output transform in double precision: the JMh appearance
// models, the tone scale, chroma and gamut compression with their per-hue
// tables, the whole transform and its inverse, and the packing of the tables
// for the composite program. Pure functions over caller-owned records; the
// only module state is the surround, which applies to models made afterwards.
#pragma once

#include <cstdint>

// Primaries: x and y of red, green, blue and white.
extern const double ACES2_AP0[8];
extern const double ACES2_AP1[8];
extern const double CAM16_PRI[8];
extern const double ACES2_testPositions[5];

// 3x3 matrices are stored column by column: element (row r, column c) at
// 3c + r, the order in which a GLSL mat3 uniform reads them.

// The 3x3 matrix from RGB in primaries set src to RGB in set dst. False when
// a y of either set is not above 0 or a matrix cannot be inverted.
bool ACES2_PrimariesMatrix(const double src[8], const double dst[8], double out[9]);

// One appearance model for one set of primaries (41 doubles).
struct aces2JMhParams_t {
	double rgbToCone[9];  // RGB (1.0 = 100 nits) to the adapted cone response
	double coneToRgb[9];
	double coneToAab[9];  // compressed cone response to A, a, b
	double aabToCone[9];
	double F_L_n, cz, inv_cz, A_w_J, inv_A_w_J;
};

struct aces2TSParams_t {
	double n, n_r, g, t_1, c_t, s_2, u_2, m_2;
	double forwardLimit;  // 8 r_hit
	double inverseLimit;  // n / (u_2 n_r)
};

enum { ACES2_TABLE_SIZE = 362 };  // 360 hues with a wrap entry on each side

struct aces2ChromaParams_t {
	double reachM[ACES2_TABLE_SIZE];
	double J_max, gamma, sat, sat_thr, compr, ccScale;
};

struct aces2GamutParams_t {
	double J_max, mid_J, focusDist, invLowerGamma, gamma;
};

struct aces2CuspTable_t {
	double J[ACES2_TABLE_SIZE], M[ACES2_TABLE_SIZE], hue[ACES2_TABLE_SIZE];
	double samples[360];  // the hues searched: whole degrees and the six corners
};

struct aces2GammaTable_t {
	double invGamma[ACES2_TABLE_SIZE];
};

struct aces2Params_t {
	aces2JMhParams_t input, reach, limit;
	aces2TSParams_t ts;
	aces2ChromaParams_t chroma;
	aces2GamutParams_t gamut;
	aces2CuspTable_t cusp;
	aces2GammaTable_t gammaTable;
	double peak;
};

// 0 dark, 1 dim (initial), 2 average.
void ACES2_SetSurround(int index);

void ACES2_InitJMhParams(const double primaries[8], aces2JMhParams_t &out);
// JMh (h in degrees, 0 to 360) of RGB with 1.0 = 100 nits, and back.
void ACES2_RGBToJMh(const double rgb[3], const aces2JMhParams_t &p, double out[3]);
void ACES2_JMhToRGB(const double jmh[3], const aces2JMhParams_t &p, double out[3]);
// Achromatic J to luminance in nits and back; the sign is kept.
double ACES2_JToY(double J, const aces2JMhParams_t &p);
double ACES2_YToJ(double Y, const aces2JMhParams_t &p);

void ACES2_InitTSParams(double peak, aces2TSParams_t &out);
// Relative luminance (1.0 = 100 nits) to display luminance in nits.
double ACES2_ToneScaleFwd(double Y, const aces2TSParams_t &p);
// Display luminance relative to 100 nits back to relative scene luminance.
double ACES2_ToneScaleInv(double Y, const aces2TSParams_t &p);

void ACES2_InitChromaParams(double peak, const aces2JMhParams_t &reach, aces2ChromaParams_t &out);
// (J, M, h) with tone-mapped J to (tmJ, M', h); reachM for the hue.
void ACES2_ChromaCompressFwd(const double jmh[3], double tmJ, const aces2ChromaParams_t &p, double reachM,
	double out[3]);
// (tmJ, M', h) back, with the untone-mapped J.
void ACES2_ChromaCompressInv(const double jmh[3], double J, const aces2ChromaParams_t &p, double reachM,
	double out[3]);

void ACES2_InitGamutParams(double peak, const aces2TSParams_t &ts, const aces2JMhParams_t &model,
	double J_max, aces2GamutParams_t &out);
// cusp: (J, M) of the hue; focusJInput: the J that sets the gain.
void ACES2_GamutCompress(const double jmh[3], double focusJInput, const aces2GamutParams_t &p, const double cusp[2],
	double invUpperGamma, double reachM, bool invert, double out[3]);
void ACES2_GamutCompressInv(const double jmh[3], const aces2Params_t &p, double out[3]);

void ACES2_BuildCuspTable(double peak, const aces2JMhParams_t &limit, aces2CuspTable_t &out);
void ACES2_CuspForHue(const aces2CuspTable_t &t, double h, double cusp[2]);
void ACES2_BuildUpperHullGammaTable(double peak, const aces2JMhParams_t &limit, const aces2CuspTable_t &cusp,
	const aces2GamutParams_t &gamut, aces2GammaTable_t &out);
double ACES2_GammaInvForHue(const aces2GammaTable_t &t, double h);
double ACES2_ReachMForHue(const aces2ChromaParams_t &p, double h);

// The whole set-up for a limiting gamut and a peak in nits.
void ACES2_Init(const double limitPrimaries[8], double peak, aces2Params_t &out);
// AP0 (1.0 = 100 nits) to the limiting gamut (1.0 = 100 nits), and back.
void ACES2_OutputTransformFwd(const double rgb[3], const aces2Params_t &p, double out[3]);
void ACES2_OutputTransformInv(const double rgb[3], const aces2Params_t &p, double out[3]);

// 2048 texels of (cusp J, cusp M, reach M, 1/upper gamma), each over its scale.
void ACES2_PackHueTables(const aces2Params_t &p, uint16_t out[2048 * 4], double scales[4]);
// The scene value for each of 256 GUI greys, never decreasing.
void ACES2_BuildGuiInverse(const aces2Params_t &p, float out[256]);
