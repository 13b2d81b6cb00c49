/*
 * Converts scene RGB to display RGB and back in double precision, and builds the tables that work
 * needs. A colour goes through a lightness, colourfulness and hue form (J, M, h): the tone scale
 * sets J, chroma and then gamut compression adjust M, and the result returns to RGB in the display
 * primaries. The inverse takes the same stages in reverse order. ACES2_Init must fill the
 * parameter block first, because both directions and the table packers read it. The chosen
 * surround is file-wide state that is read while model parameters are built, so it has to be set
 * before that.
 */
#include "renderer/display/aces2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ------------------------------------------------------------ 3x3 matrices
// Column by column: element (r, c) at 3c + r.

static double At(const double m[9], int r, int c) {
	return m[3 * c + r];
}

// The product is built in a temporary, so out may be the same array as a or b.
static void Multiply(const double a[9], const double b[9], double out[9]) {
	double t[9];
	for (int c = 0; c < 3; c++) {
		for (int r = 0; r < 3; r++) {
			t[3 * c + r] = At(a, r, 0) * At(b, 0, c) + At(a, r, 1) * At(b, 1, c) + At(a, r, 2) * At(b, 2, c);
		}
	}
	for (int i = 0; i < 9; i++) {
		out[i] = t[i];
	}
}

static void Transform(const double m[9], const double v[3], double out[3]) {
	double t[3];
	for (int r = 0; r < 3; r++) {
		t[r] = At(m, r, 0) * v[0] + At(m, r, 1) * v[1] + At(m, r, 2) * v[2];
	}
	out[0] = t[0];
	out[1] = t[1];
	out[2] = t[2];
}

// Divides the cofactors by the determinant. A zero or non-finite determinant returns false and
// leaves out untouched.
static bool Invert(const double m[9], double out[9]) {
	const double a = At(m, 0, 0), b = At(m, 0, 1), c = At(m, 0, 2);
	const double d = At(m, 1, 0), e = At(m, 1, 1), f = At(m, 1, 2);
	const double g = At(m, 2, 0), h = At(m, 2, 1), k = At(m, 2, 2);
	const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
	if (det == 0 || !std::isfinite(det)) {
		return false;
	}
	const double inv[9] = {
		(e * k - f * h) / det, -(d * k - f * g) / det, (d * h - e * g) / det,
		-(b * k - c * h) / det, (a * k - c * g) / det, -(a * h - b * g) / det,
		(b * f - c * e) / det, -(a * f - c * d) / det, (a * e - b * d) / det,
	};
	for (int i = 0; i < 9; i++) {
		out[i] = inv[i];
	}
	return true;
}

// RGB to XYZ: the primaries' XYZ (Y = 1) as columns, scaled so that RGB
// (1, 1, 1) lands on the white's XYZ with Y = 1. The model's cone primaries
// lie outside the visible range and have negative y.
static bool RgbToXyz(const double p[8], double out[9]) {
	// p holds x, y pairs for red, green, blue and white, so the odd entries are y values. Each is
	// a divisor below, hence the refusal of zero; negative values pass.
	if (p[7] == 0) {
		return false;
	}
	for (int i = 1; i < 6; i += 2) {
		if (p[i] == 0) {
			return false;
		}
	}
	double m[9];
	for (int c = 0; c < 3; c++) {
		const double x = p[2 * c], y = p[2 * c + 1];
		m[3 * c + 0] = x / y;
		m[3 * c + 1] = 1.0;
		m[3 * c + 2] = (1.0 - x - y) / y;
	}
	const double white[3] = {p[6] / p[7], 1.0, (1.0 - p[6] - p[7]) / p[7]};
	double inv[9], s[3];
	if (!Invert(m, inv)) {
		return false;
	}
	// Solves m * s = white, which gives the factor for each primary's column.
	Transform(inv, white, s);
	for (int c = 0; c < 3; c++) {
		for (int r = 0; r < 3; r++) {
			out[3 * c + r] = m[3 * c + r] * s[c];
		}
	}
	return true;
}

// The test is written as not greater than zero so that a NaN fails as well.
static bool PositiveY(const double p[8]) {
	for (int i = 1; i < 8; i += 2) {
		if (!(p[i] > 0)) {
			return false;
		}
	}
	return true;
}

// Goes from src RGB to XYZ to dst RGB with no white adaptation, so src white lands on dst (1, 1,
// 1) only when the two white points agree.
static bool Conversion(const double src[8], const double dst[8], double out[9]) {
	double a[9], b[9], bInv[9];
	if (!RgbToXyz(src, a) || !RgbToXyz(dst, b) || !Invert(b, bInv)) {
		return false;
	}
	Multiply(bInv, a, out);
	return true;
}

// Stricter than Conversion: ACES2_AP0 on either side returns false because its blue y is -0.077.
// On false, out is not written.
bool ACES2_PrimariesMatrix(const double src[8], const double dst[8], double out[9]) {
	return PositiveY(src) && PositiveY(dst) && Conversion(src, dst, out);
}

// ------------------------------------------------------------ constants

const double ACES2_AP0[8] = {0.7347, 0.2653, 0, 1, 0.0001, -0.077, 0.32168, 0.33767};
const double ACES2_AP1[8] = {0.713, 0.293, 0.165, 0.83, 0.128, 0.044, 0.32168, 0.33767};
const double CAM16_PRI[8] = {0.8336, 0.1735, 2.3854, -1.4659, 0.087, -0.125, 0.333, 0.333};
// Fractions of the way from the cusp's J up to J_max at which GammaFits tests a candidate gamma.
const double ACES2_testPositions[5] = {0.01, 0.1, 0.5, 0.8, 0.99};

static const double PI = 3.14159265358979323846;
static const double F_L = 0.7937005275461673;
static const double Z = 1.9272135954999579;  // 1.48 + sqrt(Y_b / Y_w) with Y_b = 20
static const double MODEL_GAMMA = 0.8794641435671241;
static const double CUSP_EXPANSION = 1.0324;

// Each row is the pair c, Nc that ACES2_InitJMhParams reads: c goes into the exponent of J, Nc
// scales M.
static const double surrounds[3][2] = {{0.525, 0.8}, {0.59, 0.9}, {0.69, 1.0}};
static int surround = 1;

// An index outside 0 to 2 selects 1. Parameter blocks already built keep the surround they were
// built with.
void ACES2_SetSurround(int index) {
	surround = index < 0 || index > 2 ? 1 : index;
}

// ------------------------------------------------------------ appearance model

static double Compress(double x) {
	// Odd function whose magnitude stays below 1, so negative cone values keep their sign.
	const double p = std::pow(std::fabs(x), 0.42);
	return std::copysign(p / (p + 27.13), x);
}

static double Decompress(double x) {
	// Inputs from 0.99 up decode to one value, which keeps the divisor 1 - a away from zero.
	const double a = std::min(std::fabs(x), 0.99);
	return std::copysign(std::pow(27.13 * a / (1.0 - a), 1.0 / 0.42), x);
}

void ACES2_InitJMhParams(const double primaries[8], aces2JMhParams_t &out) {
	// Clearing first means that primaries which cannot be inverted leave an all-zero block.
	memset(&out, 0, sizeof(out));
	double X[9], camToXyz[9], C[9];
	if (!RgbToXyz(primaries, X) || !RgbToXyz(CAM16_PRI, camToXyz) || !Invert(camToXyz, C)) {
		return;
	}
	double CX[9];
	Multiply(C, X, CX);
	const double hundred[3] = {100, 100, 100};
	double w[3];
	Transform(CX, hundred, w);
	for (int c = 0; c < 3; c++) {
		for (int r = 0; r < 3; r++) {
			// Scales each cone row by its own white response, so RGB (1, 1, 1) gives F_L in all
			// three cones.
			out.rgbToCone[3 * c + r] = 100.0 * F_L / w[r] * CX[3 * c + r];
		}
	}
	Invert(out.rgbToCone, out.coneToRgb);

	const double c = surrounds[surround][0], Nc = surrounds[surround][1];
	out.F_L_n = F_L / 100.0;
	out.cz = c * Z;
	out.inv_cz = 1.0 / out.cz;
	out.A_w_J = Compress(F_L);
	out.inv_A_w_J = 1.0 / out.A_w_J;
	const double A_w = 1220.0 * out.A_w_J;
	const double k = 43.0 * 400.0 * Nc;
	// The first row sums to 1220 / A_w, so white, with A_w_J in each cone, gets achromatic
	// response 1 and J = 100. The other two rows sum to zero, so equal cones give M = 0.
	const double rows[3][3] = {
		{800.0 / A_w, 400.0 / A_w, 20.0 / A_w},
		{k, -k * 12.0 / 11.0, k / 11.0},
		{k / 9.0, k / 9.0, -2.0 * k / 9.0},
	};
	for (int r = 0; r < 3; r++) {
		for (int col = 0; col < 3; col++) {
			out.coneToAab[3 * col + r] = rows[r][col];
		}
	}
	Invert(out.coneToAab, out.aabToCone);
}

void ACES2_RGBToJMh(const double rgb[3], const aces2JMhParams_t &p, double out[3]) {
	double cone[3], aab[3];
	Transform(p.rgbToCone, rgb, cone);
	for (double &v : cone) {
		v = Compress(v);
	}
	Transform(p.coneToAab, cone, aab);
	// A response of zero or less has no real power for J, so it becomes black with hue 0.
	if (aab[0] <= 0) {
		out[0] = out[1] = out[2] = 0;
		return;
	}
	out[0] = 100.0 * std::pow(aab[0], p.cz);
	out[1] = std::sqrt(aab[1] * aab[1] + aab[2] * aab[2]);
	double h = std::atan2(aab[2], aab[1]) * 180.0 / PI;
	if (h < 0) {
		h += 360.0;
	}
	// Adding 360 to a tiny negative angle can round to exactly 360; this keeps h in [0, 360).
	out[2] = h >= 360.0 ? h - 360.0 : h;
}

// Undoes ACES2_RGBToJMh, taking negative J as 0. The RGB is not clamped: AnyNegative and
// OutsideCube read out-of-range channels as the sign that a colour is outside a gamut.
void ACES2_JMhToRGB(const double jmh[3], const aces2JMhParams_t &p, double out[3]) {
	const double h = jmh[2] * PI / 180.0;
	const double aab[3] = {std::pow(std::fmax(jmh[0], 0.0) / 100.0, p.inv_cz), jmh[1] * std::cos(h),
		jmh[1] * std::sin(h)};
	double cone[3];
	Transform(p.aabToCone, aab, cone);
	for (double &v : cone) {
		v = Decompress(v);
	}
	Transform(p.coneToRgb, cone, out);
}

// Handles the achromatic axis only. J = 100 gives Decompress(A_w_J) = F_L and so Y = 100; the sign
// of J carries over.
double ACES2_JToY(double J, const aces2JMhParams_t &p) {
	const double a = p.A_w_J * std::pow(std::fabs(J) / 100.0, p.inv_cz);
	return std::copysign(Decompress(a) / p.F_L_n, J);
}

double ACES2_YToJ(double Y, const aces2JMhParams_t &p) {
	const double a = Compress(p.F_L_n * std::fabs(Y)) * p.inv_A_w_J;
	return std::copysign(100.0 * std::pow(a, p.cz), Y);
}

// ------------------------------------------------------------ tone scale

void ACES2_InitTSParams(double peak, aces2TSParams_t &out) {
	const double n = peak, m_0 = n / 100.0;
	// Scene value that will reach the peak: 128 at peak 100, 896 at peak 10000.
	const double r_hit = 128.0 + 768.0 * std::log(m_0) / std::log(100.0);
	// Positive root of m_1 * m_1 / (m_1 + 0.04) = m_0, the toe of ACES2_ToneScaleFwd solved for
	// output n. g_ip below solves the same equation for c_t.
	const double m_1 = 0.5 * (m_0 + std::sqrt(m_0 * (m_0 + 0.16)));
	const double u = std::pow((r_hit / m_1) / ((r_hit / m_1) + 1.0), 1.15);
	const double m = m_1 / u;
	const double c_t = 0.10013 * (1.0 + 0.14 * std::log2(m_0));
	const double g_ip = 0.5 * (c_t + std::sqrt(c_t * (c_t + 0.16)));
	const double pp = std::pow(g_ip / m, 1.0 / 1.15);
	// Makes s_2 equal 0.18 * (1 - pp) / pp, which puts scene 0.18 near 100 * c_t, 10.013 at peak
	// 100. It is near rather than exact because m was estimated with 1 in place of w_2.
	const double w_2 = 0.18 / (-pp * m_1 / (pp - 1.0));
	out.n = n;
	out.n_r = 100.0;
	out.g = 1.15;
	out.t_1 = 0.04;
	out.c_t = c_t;
	out.s_2 = w_2 * m_1;
	out.u_2 = std::pow((r_hit / m_1) / ((r_hit / m_1) + w_2), 1.15);
	// With this m_2, Y = r_hit gives f = m_1, so the curve passes exactly through the peak there.
	out.m_2 = m_1 / out.u_2;
	out.forwardLimit = 8.0 * r_hit;
	out.inverseLimit = n / (out.u_2 * out.n_r);
}

// Input and output differ in scale: Y = 1 stands for J = 100, while the result is on the 0 to 100
// scale that ACES2_YToJ takes. Callers therefore divide ACES2_JToY by 100 first.
double ACES2_ToneScaleFwd(double Y, const aces2TSParams_t &p) {
	const double f = p.m_2 * std::pow(std::fmax(Y, 0.0) / (Y + p.s_2), p.g);
	return 100.0 * std::fmax(f * f / (f + p.t_1), 0.0);
}

double ACES2_ToneScaleInv(double Y, const aces2TSParams_t &p) {
	// Y is the forward result divided by 100. The upper clamp keeps h below m_2, so the last
	// divisor stays positive. At z = 0 the power is infinite and the result is 0.
	const double z = std::min(std::max(Y, 0.0), p.inverseLimit);
	const double h = 0.5 * (z + std::sqrt(z * (z + 4.0 * p.t_1)));
	return p.s_2 / (std::pow(p.m_2 / h, 1.0 / p.g) - 1.0);
}

// ------------------------------------------------------------ per-hue tables

// h in [0, 360): linear between whole degrees of a table with wrap entries.
static double WholeDegrees(const double table[ACES2_TABLE_SIZE], double h) {
	h = std::fmod(h, 360.0);
	if (h < 0) {
		h += 360.0;
	}
	// A tiny negative h can become exactly 360 above; the cap then gives f = 1 and reads entry
	// 361, which is degree 0. Degree i sits at entry i + 1, so h = 359.5 blends entries 360 and
	// 361.
	const int i = std::min(static_cast<int>(std::floor(h)), 359);
	const double f = h - i;
	return table[i + 1] + (table[i + 2] - table[i + 1]) * f;
}

// Call after entries 1 to 360 are filled: entry 0 repeats degree 359 and entry 361 repeats degree
// 0.
static void Wrap(double table[ACES2_TABLE_SIZE]) {
	table[0] = table[360];
	table[361] = table[1];
}

double ACES2_ReachMForHue(const aces2ChromaParams_t &p, double h) {
	return WholeDegrees(p.reachM, h);
}

double ACES2_GammaInvForHue(const aces2GammaTable_t &t, double h) {
	return WholeDegrees(t.invGamma, h);
}

static bool AnyNegative(const double rgb[3]) {
	return rgb[0] < 0 || rgb[1] < 0 || rgb[2] < 0;
}

// The largest M at J_max whose reach-gamut RGB has no negative channel.
static double ReachForHue(double h, double J_max, const aces2JMhParams_t &reach) {
	double inside = 1250, outside = 1300;
	// Coarse steps of 50 find the first M that leaves the gamut. If none does, the search goes on
	// between 1250 and 1300.
	for (double M = 50; M < 1300; M += 50) {
		const double jmh[3] = {J_max, M, h};
		double rgb[3];
		ACES2_JMhToRGB(jmh, reach, rgb);
		if (AnyNegative(rgb)) {
			inside = M - 50;
			outside = M;
			break;
		}
	}
	// A bracket of 50 takes 13 halvings. The outer end is returned, at most 0.01 above the inner
	// one.
	while (outside - inside > 0.01) {
		const double mid = 0.5 * (inside + outside);
		const double jmh[3] = {J_max, mid, h};
		double rgb[3];
		ACES2_JMhToRGB(jmh, reach, rgb);
		(AnyNegative(rgb) ? outside : inside) = mid;
	}
	return outside;
}

void ACES2_InitChromaParams(double peak, const aces2JMhParams_t &reach, aces2ChromaParams_t &out) {
	const double L = std::log10(peak / 100.0);
	out.J_max = ACES2_YToJ(peak, reach);
	out.gamma = MODEL_GAMMA;
	out.compr = 2.4 + 7.92 * L;
	// The floor of 0.2 takes over above a peak of about 1684.
	out.sat = std::max(0.2, 1.3 - 0.897 * L);
	out.sat_thr = 0.5 / peak;
	out.ccScale = std::pow(0.03379 * peak, 0.30596) - 0.45135;
	for (int h = 0; h < 360; h++) {
		out.reachM[h + 1] = ReachForHue(h, out.J_max, reach);
	}
	Wrap(out.reachM);
}

// Needs finished tone scale parameters, since mid_J is the lightness of 100 * c_t. J_max comes
// from the chroma parameters so that both compressors share one upper end.
void ACES2_InitGamutParams(double peak, const aces2TSParams_t &ts, const aces2JMhParams_t &model, double J_max,
	aces2GamutParams_t &out) {
	const double L = std::log10(peak / 100.0);
	out.J_max = J_max;
	out.mid_J = ACES2_YToJ(100.0 * ts.c_t, model);
	out.focusDist = 1.35 + 2.3625 * L;
	out.invLowerGamma = 1.0 / (1.14 + 0.07 * L);
	out.gamma = MODEL_GAMMA;
}

// ------------------------------------------------------------ cusps

static double HueOf(const double rgb[3], const aces2JMhParams_t &model) {
	double jmh[3];
	ACES2_RGBToJMh(rgb, model, jmh);
	return jmh[2];
}

// Degrees travelled upwards from one hue to the other, in [0, 360): from 350 to 10 is 20.
static double Forward360(double from, double to) {
	double d = std::fmod(to - from, 360.0);
	return d < 0 ? d + 360.0 : d;
}

void ACES2_BuildCuspTable(double peak, const aces2JMhParams_t &limit, aces2CuspTable_t &out) {
	const double p = peak / 100.0;
	// Red, yellow, green, cyan, blue, magenta: neighbours in this order share an edge of the
	// display cube, and the six edges form the closed path of cusps.
	double corners[6][3] = {{p, 0, 0}, {p, p, 0}, {0, p, 0}, {0, p, p}, {0, 0, p}, {p, 0, p}};
	double hues[6];
	for (int i = 0; i < 6; i++) {
		hues[i] = HueOf(corners[i], limit);
	}
	// ordered by hue from the lowest
	int order[6] = {0, 1, 2, 3, 4, 5};
	std::sort(order, order + 6, [&](int a, int b) { return hues[a] < hues[b]; });

	for (int i = 0; i < 360; i++) {
		out.samples[i] = i;
	}
	for (int i = 0; i < 6; i++) {
		// Moves the nearest whole-degree sample onto the corner's exact hue, so that interpolation
		// does not cut the corner off: a corner at 27.4 replaces sample 27.
		out.samples[static_cast<int>(std::floor(hues[i] + 0.5)) % 360] = hues[i];
	}
	for (int i = 0; i < 360; i++) {
		const double h = out.samples[i];
		// the edge between the corners whose hues bracket h
		int k = 5;
		// A hue below the lowest corner leaves k at 5, the edge that runs from the highest corner
		// through 360 to the lowest.
		for (int j = 0; j < 6; j++) {
			if (hues[order[j]] <= h) {
				k = j;
			}
		}
		const double *a = corners[order[k]], *b = corners[order[(k + 1) % 6]];
		const double ha = hues[order[k]];
		const double span = Forward360(ha, hues[order[(k + 1) % 6]]);
		const double want = Forward360(ha, h);
		double rgb[3] = {a[0], a[1], a[2]};
		if (want > 0) {
			double lo = 0, hi = 1;
			// Bisects along the edge, relying on hue rising from a to b. The width test ends it
			// after 24 halvings; the step count is a backstop.
			for (int step = 0; step < 63 && hi - lo > 0.0000001; step++) {
				const double t = 0.5 * (lo + hi);
				for (int c = 0; c < 3; c++) {
					rgb[c] = a[c] + (b[c] - a[c]) * t;
				}
				const double d = Forward360(ha, HueOf(rgb, limit));
				(d < want && d <= span ? lo : hi) = t;
			}
			const double t = 0.5 * (lo + hi);
			for (int c = 0; c < 3; c++) {
				rgb[c] = a[c] + (b[c] - a[c]) * t;
			}
		}
		double jmh[3];
		ACES2_RGBToJMh(rgb, limit, jmh);
		out.J[i + 1] = jmh[0];
		// The stored cusp is 3.24 percent more colourful than the cube's own, and Hull and
		// GammaFits work from this enlarged value.
		out.M[i + 1] = jmh[1] * CUSP_EXPANSION;
		out.hue[i + 1] = h;
	}
	Wrap(out.J);
	Wrap(out.M);
	// The ends -1 and 360 enclose every wrapped hue, so the search in ACES2_CuspForHue starts from
	// a valid bracket.
	out.hue[0] = -1;
	out.hue[361] = 360;
}

void ACES2_CuspForHue(const aces2CuspTable_t &t, double h, double cusp[2]) {
	h = std::fmod(h, 360.0);
	if (h < 0) {
		h += 360.0;
	}
	// Corner samples make the hue spacing uneven, so the entry is found by binary search instead
	// of by index.
	int lo = 0, hi = ACES2_TABLE_SIZE - 1;
	while (hi - lo > 1) {
		const int mid = (lo + hi) / 2;
		(t.hue[mid] <= h ? lo : hi) = mid;
	}
	const double width = t.hue[hi] - t.hue[lo];
	// Two entries with the same hue would divide by zero; the lower one is used as it is.
	const double f = width < 1e-9 ? 0.0 : (h - t.hue[lo]) / width;
	cusp[0] = t.J[lo] + (t.J[hi] - t.J[lo]) * f;
	cusp[1] = t.M[lo] + (t.M[hi] - t.M[lo]) * f;
}

// ------------------------------------------------------------ compressors

static double Toe(double x, double limit, double k1, double k2, bool invert) {
	if (x > limit) {
		return x;
	}
	// Keeps k2 above zero when the caller's snJ is 0 at J_max. Both directions apply the same
	// floor, so they remain inverses.
	k2 = std::max(k2, 0.001);
	k1 = std::sqrt(k1 * k1 + k2 * k2);
	// Makes the curve meet the identity at x = limit, so there is no jump where the early return
	// takes over. Zero maps to zero.
	const double k3 = (limit + k1) / (limit + k2);
	if (invert) {
		return (x * x + k1 * x) / (k3 * (x + k2));
	}
	const double m = k3 * x - k1;
	return 0.5 * (m + std::sqrt(m * m + 4.0 * k2 * k3 * x));
}

// Only whole multiples of the hue angle appear, so the norm has no seam at 360. At hue 0 the sum
// is 112.82247 before ccScale.
static double ChromaNorm(double hDegrees, double ccScale) {
	const double h = hDegrees * PI / 180.0;
	return ccScale * (11.34072 * std::cos(h) + 16.46899 * std::cos(2 * h) + 7.88380 * std::cos(3 * h) +
		14.66441 * std::sin(h) - 6.37224 * std::sin(2 * h) + 9.19364 * std::sin(3 * h) + 77.12896);
}

void ACES2_ChromaCompressFwd(const double jmh[3], double tmJ, const aces2ChromaParams_t &p, double reachM,
	double out[3]) {
	out[0] = tmJ;
	out[2] = jmh[2];
	// Grey stays grey, and the test also protects the division by jmh[0] below.
	if (jmh[1] == 0 || jmh[0] <= 0) {
		out[1] = 0;
		return;
	}
	const double nJ = tmJ / p.J_max, snJ = std::max(0.0, 1.0 - nJ);
	const double Mn = ChromaNorm(jmh[2], p.ccScale);
	const double limit = std::pow(nJ, p.gamma) * reachM / Mn;
	double M = jmh[1] * std::pow(tmJ / jmh[0], p.gamma) / Mn;
	// This step works on the distance down from limit, so it raises M below the limit and leaves M
	// under 0.001 alone. The next works up from zero and lowers M.
	M = limit - Toe(limit - M, limit - 0.001, snJ * p.sat, std::sqrt(nJ * nJ + p.sat_thr), false);
	M = Toe(M, limit, nJ * p.compr, snJ, false);
	out[1] = M * Mn;
}

// jmh[0] is the tone-mapped lightness and J the scene lightness already recovered by the caller.
// The limit depends on tmJ and hue alone, so it matches the forward one, and the two Toe steps are
// undone last first.
void ACES2_ChromaCompressInv(const double jmh[3], double J, const aces2ChromaParams_t &p, double reachM,
	double out[3]) {
	out[0] = J;
	out[2] = jmh[2];
	const double tmJ = jmh[0];
	if (jmh[1] == 0 || tmJ <= 0) {
		out[1] = 0;
		return;
	}
	const double nJ = tmJ / p.J_max, snJ = std::max(0.0, 1.0 - nJ);
	const double Mn = ChromaNorm(jmh[2], p.ccScale);
	const double limit = std::pow(nJ, p.gamma) * reachM / Mn;
	double M = jmh[1] / Mn;
	M = Toe(M, limit, nJ * p.compr, snJ, true);
	M = limit - Toe(limit - M, limit - 0.001, snJ * p.sat, std::sqrt(nJ * nJ + p.sat_thr), true);
	out[1] = M * Mn * std::pow(J / tmJ, p.gamma);
}

// The point's projection toward the focus onto the J axis, for gain G.
static double ProjectJ(double J, double M, double focusJ, double J_max, double G) {
	// Solves for the J at which the line crosses M = 0. The root is kept in the divisor because a
	// is 0 for greys; with M = 0 both branches return J itself.
	const double Ms = M / G, a = Ms / focusJ;
	if (J < focusJ) {
		return 2.0 * J / ((1.0 - Ms) + std::sqrt((1.0 - Ms) * (1.0 - Ms) + 4.0 * a * J));
	}
	const double b = -(1.0 + Ms + J_max * a), c = J_max * Ms + J;
	return -2.0 * c / (b - std::sqrt(b * b - 4.0 * a * c));
}

// The compression line is J = iJ + slope * M, and boundary is the M at which it meets the hull.
struct hull_t {
	double iJ, slope, boundary;
};

// Where the line from the point toward the focus meets the gamut hull
// approximated by the cusp and the lower and upper gammas.
static hull_t Hull(double J, double M, double focusJInput, const aces2GamutParams_t &p, const double cusp[2],
	double invUpperGamma) {
	const double Jc = cusp[0], Mc = cusp[1], J_max = p.J_max;
	// A cusp at or below 0.3 * J_max focuses on mid_J; higher cusps pull the focus towards their
	// own J.
	const double focusJ = Jc + (p.mid_J - Jc) * std::min(1.3 - Jc / J_max, 1.0);
	const double Jt = Jc + 0.3 * (J_max - Jc);
	double G = J_max * p.focusDist;
	// Above Jt a larger gain flattens the lines, so J shifts less as M shrinks. The logarithm is 0
	// at Jt, so the gain starts without a jump, and the 0.0001 floor covers input at J_max.
	if (focusJInput > Jt) {
		const double l = std::log10((J_max - Jt) / std::max(J_max - focusJInput, 0.0001));
		G *= 1.0 + l * l;
	}
	hull_t hull;
	hull.iJ = ProjectJ(J, M, focusJ, J_max, G);
	const double d = hull.iJ < focusJ ? hull.iJ : J_max - hull.iJ;
	hull.slope = d * (hull.iJ - focusJ) / (focusJ * G);
	// Projecting the cusp with the same gain makes both curves pass through it: at hull.iJ = iJc,
	// lower and upper both equal Mc.
	const double iJc = ProjectJ(Jc, Mc, focusJ, J_max, G);
	const double lower = iJc * std::pow(hull.iJ / iJc, p.invLowerGamma) * Mc / (Jc - hull.slope * Mc);
	const double upper = (J_max - iJc) * std::pow((J_max - hull.iJ) / (J_max - iJc), invUpperGamma) * Mc /
		((J_max - Jc) + hull.slope * Mc);
	const double s = 0.12 * Mc;
	const double h = std::max(s - std::fabs(lower - upper), 0.0) / s;
	// Smooth minimum that rounds the tip. At the cusp h is 1 and the boundary is 0.98 * Mc; once
	// the curves differ by 0.12 * Mc it is the plain minimum.
	hull.boundary = std::min(lower, upper) - h * h * h * s / 6.0;
	return hull;
}

void ACES2_GamutCompress(const double jmh[3], double focusJInput, const aces2GamutParams_t &p, const double cusp[2],
	double invUpperGamma, double reachM, bool invert, double out[3]) {
	const double J = jmh[0], M = jmh[1];
	out[2] = jmh[2];
	if (J <= 0) {
		out[0] = out[1] = 0;
		return;
	}
	out[0] = J;
	out[1] = 0;
	if (M < 0 || J > p.J_max) {
		return;
	}
	const hull_t hull = Hull(J, M, focusJInput, p, cusp, invUpperGamma);
	// Also true for a NaN boundary; the colour then becomes grey at its own J.
	if (!(hull.boundary > 0)) {
		return;
	}
	const double J_max = p.J_max;
	// M of the reach gamut on the same line, the value that must land on the hull boundary.
	const double R = J_max * std::pow(hull.iJ / J_max, p.gamma) * reachM / (J_max - hull.slope * reachM);
	const double ratio = hull.boundary / R;
	const double T = std::max(ratio, 0.75) * hull.boundary;
	double Mout = M;
	if (M > T && ratio < 1) {
		// Chosen so that M = R maps to the boundary. With boundary 40 and R 80, T is 30 and scale
		// 12.5; M = 80 gives n = 4 and 30 + 12.5 * 4 / 5 = 40.
		const double scale = (R - T) / ((R - T) / (hull.boundary - T) - 1.0);
		const double n = (M - T) / scale;
		// The forward curve n / (1 + n) stays below 1, so the inverse applies only for n < 1; at
		// or beyond that M is left as it is.
		if (!invert) {
			Mout = T + scale * n / (1.0 + n);
		} else if (n < 1) {
			Mout = T - scale * n / (n - 1.0);
		}
	}
	out[0] = hull.iJ + Mout * hull.slope;
	out[1] = Mout;
}

// The forward gain came from the uncompressed J, which is unknown here. The first pass uses the
// compressed J in its place, and the second uses the J just recovered. jmh is read again by then,
// so it must not share storage with out.
void ACES2_GamutCompressInv(const double jmh[3], const aces2Params_t &p, double out[3]) {
	double cusp[2];
	ACES2_CuspForHue(p.cusp, jmh[2], cusp);
	const double invUpper = ACES2_GammaInvForHue(p.gammaTable, jmh[2]);
	const double reachM = ACES2_ReachMForHue(p.chroma, jmh[2]);
	ACES2_GamutCompress(jmh, jmh[0], p.gamut, cusp, invUpper, reachM, true, out);
	// The same 30 percent level as Jt in Hull, above which the gain depends on focusJInput.
	if (jmh[0] > cusp[0] + 0.3 * (p.gamut.J_max - cusp[0])) {
		ACES2_GamutCompress(jmh, out[0], p.gamut, cusp, invUpper, reachM, true, out);
	}
}

// ------------------------------------------------------------ upper hull gamma

static bool OutsideCube(const double jmh[3], const aces2JMhParams_t &limit, double top) {
	double rgb[3];
	ACES2_JMhToRGB(jmh, limit, rgb);
	return rgb[0] > top || rgb[1] > top || rgb[2] > top;
}

// Every test point above the cusp, projected onto the hull that gamma makes,
// lies outside the display cube.
static bool GammaFits(double gamma, const double cusp[2], double h, const aces2GamutParams_t &gamut,
	const aces2JMhParams_t &limit, double top) {
	// A larger gamma widens the upper hull, so passing means the hull is wide enough at all five
	// heights.
	for (double position : ACES2_testPositions) {
		const double J = cusp[0] + (gamut.J_max - cusp[0]) * position;
		const hull_t hull = Hull(J, cusp[1], J, gamut, cusp, 1.0 / gamma);
		const double jmh[3] = {hull.iJ + hull.slope * hull.boundary, hull.boundary, h};
		if (!OutsideCube(jmh, limit, top)) {
			return false;
		}
	}
	return true;
}

void ACES2_BuildUpperHullGammaTable(double peak, const aces2JMhParams_t &limit, const aces2CuspTable_t &cusp,
	const aces2GamutParams_t &gamut, aces2GammaTable_t &out) {
	const double top = peak / 100.0;
	for (int i = 1; i <= 360; i++) {
		const double c[2] = {cusp.J[i], cusp.M[i]};
		const double h = cusp.hue[i];
		double low = 0, high = 0.4;
		// Steps up by 0.4 to bracket the smallest gamma that passes, giving up once high reaches
		// 5.
		while (high < 5 && !GammaFits(high, c, h, gamut, limit, top)) {
			low = high;
			high += 0.4;
		}
		while (high - low > 0.00001) {
			const double mid = 0.5 * (low + high);
			(GammaFits(mid, c, h, gamut, limit, top) ? high : low) = mid;
		}
		// The bisection keeps high on the passing side. The reciprocal is stored because Hull uses
		// it directly as an exponent.
		out.invGamma[i] = 1.0 / high;
	}
	Wrap(out.invGamma);
}

// ------------------------------------------------------------ the transform

void ACES2_Init(const double limitPrimaries[8], double peak, aces2Params_t &out) {
	// The order matters: chroma needs reach; gamut needs ts, input and chroma.J_max; the gamma
	// table needs limit, cusp and gamut.
	ACES2_InitJMhParams(ACES2_AP0, out.input);
	ACES2_InitJMhParams(ACES2_AP1, out.reach);
	ACES2_InitJMhParams(limitPrimaries, out.limit);
	ACES2_InitTSParams(peak, out.ts);
	ACES2_InitChromaParams(peak, out.reach, out.chroma);
	ACES2_InitGamutParams(peak, out.ts, out.input, out.chroma.J_max, out.gamut);
	ACES2_BuildCuspTable(peak, out.limit, out.cusp);
	ACES2_BuildUpperHullGammaTable(peak, out.limit, out.cusp, out.gamut, out.gammaTable);
	out.peak = peak;
}

void ACES2_OutputTransformFwd(const double rgb[3], const aces2Params_t &p, double out[3]) {
	// AP0's blue has a negative y: the conversion is formed without the
	// display-primaries check
	double toAp1[9], toAp0[9], ap1[3], ap0[3];
	Conversion(ACES2_AP0, ACES2_AP1, toAp1);
	Conversion(ACES2_AP1, ACES2_AP0, toAp0);
	Transform(toAp1, rgb, ap1);
	// Negative AP1 channels are cut to 0 and highlights to 8 * r_hit, 1024 at peak 100, before the
	// colour enters the model.
	for (double &v : ap1) {
		v = std::min(std::max(v, 0.0), p.ts.forwardLimit);
	}
	Transform(toAp0, ap1, ap0);

	double jmh[3];
	ACES2_RGBToJMh(ap0, p.input, jmh);
	const double tmY = ACES2_ToneScaleFwd(ACES2_JToY(jmh[0], p.input) / 100.0, p.ts);
	const double tmJ = ACES2_YToJ(tmY, p.input);
	const double reachM = ACES2_ReachMForHue(p.chroma, jmh[2]);
	double cc[3], gc[3], cusp[2];
	ACES2_ChromaCompressFwd(jmh, tmJ, p.chroma, reachM, cc);
	ACES2_CuspForHue(p.cusp, cc[2], cusp);
	ACES2_GamutCompress(cc, cc[0], p.gamut, cusp, ACES2_GammaInvForHue(p.gammaTable, cc[2]),
		ACES2_ReachMForHue(p.chroma, cc[2]), false, gc);
	// The display cube runs from 0 to peak / 100 per channel, and the result is not clamped to it.
	ACES2_JMhToRGB(gc, p.limit, out);
}

void ACES2_OutputTransformInv(const double rgb[3], const aces2Params_t &p, double out[3]) {
	double jmh[3];
	ACES2_RGBToJMh(rgb, p.limit, jmh);
	if (jmh[0] <= 0) {
		out[0] = out[1] = out[2] = 0;
		return;
	}
	double gd[3], cd[3];
	ACES2_GamutCompressInv(jmh, p, gd);
	// Scene lightness has to be known before chroma is expanded, because ACES2_ChromaCompressInv
	// scales M by J / tmJ.
	const double sceneY = ACES2_ToneScaleInv(ACES2_JToY(gd[0], p.input) / 100.0, p.ts);
	const double J = ACES2_YToJ(100.0 * sceneY, p.input);
	ACES2_ChromaCompressInv(gd, J, p.chroma, ACES2_ReachMForHue(p.chroma, gd[2]), cd);
	ACES2_JMhToRGB(cd, p.input, out);
}

// ------------------------------------------------------------ GPU tables

void ACES2_PackHueTables(const aces2Params_t &p, uint16_t out[2048 * 4], double scales[4]) {
	double maxima[4] = {0, 0, 0, 0};
	for (int i = 1; i <= 360; i++) {
		maxima[0] = std::max(maxima[0], p.cusp.J[i]);
		maxima[1] = std::max(maxima[1], p.cusp.M[i]);
		maxima[2] = std::max(maxima[2], p.chroma.reachM[i]);
		maxima[3] = std::max(maxima[3], p.gammaTable.invGamma[i]);
	}
	for (int k = 0; k < 4; k++) {
		// One percent of headroom: a curve's table maximum is stored as 64886, not 65535.
		scales[k] = 1.01 * maxima[k];
	}
	for (int k = 0; k < 2048; k++) {
		// Samples lie at texel centres, from about 0.088 to 359.912 degrees.
		const double h = (k + 0.5) * 360.0 / 2048.0;
		double cusp[2];
		ACES2_CuspForHue(p.cusp, h, cusp);
		const double v[4] = {cusp[0], cusp[1], ACES2_ReachMForHue(p.chroma, h), ACES2_GammaInvForHue(p.gammaTable, h)};
		for (int c = 0; c < 4; c++) {
			const double x = scales[c] > 0 ? v[c] / scales[c] : 0.0;
			out[4 * k + c] = static_cast<uint16_t>(0.5 + 65535.0 * std::min(std::max(x, 0.0), 1.0));
		}
	}
}

// Inverts a grey ramp and keeps the green channel. The running maximum makes the table
// non-decreasing and repeats the last good value where the inverse is not finite; entry 0 is 0.
void ACES2_BuildGuiInverse(const aces2Params_t &p, float out[256]) {
	double running = 0;
	for (int i = 0; i < 256; i++) {
		const double g = i / 255.0;
		const double grey[3] = {g, g, g};
		double scene[3];
		ACES2_OutputTransformInv(grey, p, scene);
		if (std::isfinite(scene[1])) {
			running = std::max(running, scene[1]);
		}
		out[i] = static_cast<float>(running);
	}
}
