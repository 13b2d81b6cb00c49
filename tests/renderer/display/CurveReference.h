// Double-precision references of the display transform, written from the
// curves' formulas independently of the composite program and of the renderer's
// own helpers: each tone curve with the shoulder above paper white, the
// expansion, highlight hue preservation and the output encodings. The GL
// tests compare what the program draws with these.
#pragma once

#include <algorithm>
#include <cmath>

namespace curve_ref {

// Double-precision arithmetic for one pixel, as free functions that keep no state; a Gt object
// carries constants worked out once from its two parameters. Channel gives the bare curve for a
// mode number. ShoulderedChannel uses it up to 1 and continues above 1 with a roll-off whose slope
// Shoulder measures on Channel itself. The colour curves take all three channels at once because
// they mix them. Expand, HighlightHue, Pq and Sdr are separate steps around a curve.
struct Rgb {
	double r, g, b;
	double &operator[](int i) { return i == 0 ? r : (i == 1 ? g : b); }
	double operator[](int i) const { return i == 0 ? r : (i == 1 ? g : b); }
};

inline double Clamp(double v, double lo, double hi) {
	return std::min(std::max(v, lo), hi);
}

inline double MaxOf(const Rgb &c) {
	return std::max(c.r, std::max(c.g, c.b));
}

// Matrix with the given columns times a vector.
inline Rgb MulColumns(const double c0[3], const double c1[3], const double c2[3], const Rgb &v) {
	return {c0[0] * v.r + c1[0] * v.g + c2[0] * v.b, c0[1] * v.r + c1[1] * v.g + c2[1] * v.b,
		c0[2] * v.r + c1[2] * v.g + c2[2] * v.b};
}

// Three segments: a power toe that fades out at m, a straight line, and an exponential shoulder
// from s0 on. With the defaults m = 0.22, s0 = 0.22 + 0.78 * 0.40 = 0.532 and d = 0.468.
struct Gt {
	double m, s0, d, norm;
	explicit Gt(double toe = 0.22, double length = 0.40) {
		m = toe;
		s0 = m + (1 - m) * length;
		d = 1 - s0;
		// Has to come last, since Raw reads m, s0 and d. Raw(1) = 1 - 0.468 / e = 0.828, so norm
		// is about 1.208 and 1 maps to 1.
		norm = 1 / Raw(1.0);
	}
	double Raw(double v) const {
		const double x = std::max(v, 0.0);
		const double t = Clamp(v / m, 0, 1);
		const double w0 = 1 - t * t * (3 - 2 * t);
		const double w2 = v >= s0 ? 1 : 0;
		// The three weights sum to 1. At s0 the shoulder equals 1 - d = s0 and has slope 1, so
		// this hard switch leaves no step.
		const double w1 = 1 - w0 - w2;
		const double toe = m * std::pow(x / m, 1.33);
		const double shoulder = 1 - d * std::exp(-(v - s0) / d);
		return toe * w0 + v * w1 + shoulder * w2;
	}
	double operator()(double v) const { return Raw(v) * norm; }
};

// The channel curves, modes 0..17, without the shoulder (mode 0 uses H).
inline double Channel(int mode, double v, double H, const Gt &gt = Gt()) {
	const double x = std::max(v, 0.0);
	switch (mode) {
	case 0: {
		// Identity up to K, then a hyperbola that starts with slope 1 and tends to H: with H = 5,
		// v = 5 gives 0.75 + 4.25 * 4.25 / 8.5 = 2.875.
		const double K = 0.75, A = H - K, e = v - K;
		return v <= K ? v : K + e * A / (e + A);
	}
	// The trailing factor, here and in the later modes that have one, makes 1 map to 1, the point
	// where ShoulderedChannel attaches: 2.54 / 3.16 * 1.2440945 = 1.
	case 1: return v * (2.51 * v + 0.03) / (v * (2.43 * v + 0.59) + 0.14) * 1.2440945;
	case 2: {
		const double y = std::max(v - 0.004, 0.0);
		return std::pow(y * (6.2 * y + 0.5) / (y * (6.2 * y + 1.7) + 0.06), 2.2) * 1.4629683;
	}
	case 3: return gt(v);
	case 4: return ((v * (0.15 * v + 0.05) + 0.004) / (v * (0.15 * v + 0.50) + 0.06) - 0.0666667) * 4.5319149;
	case 5: return std::pow(x, 1.6) / (std::pow(x, 1.5632) * 0.1674199 + 1.0730397) * 1.2404596;
	case 6: return std::log(1 + x) / std::log(2 + 8 * std::pow(x / 8, 0.2344653)) * (1 / 0.9542425) * 2.6616800;
	case 7: return std::pow(v / (v + 0.155) * 1.019, 2.2) * 1.3173380;
	case 8: {
		const double p = x * (1.425 * x + 0.05);
		return std::pow(std::max((p + 0.004) / (p + 0.055 + 0.0491) - 0.0821, 0.0), 2.2) * 1.4132626;
	}
	case 9: return x / (1 + x) * 2;
	case 10: return x * (1 + x / 16) / (1 + x) * 1.8823529;
	case 11: return (1 - std::exp(-x)) * 1.5819767;
	case 12: {
		double y;
		if (x < 0.25) y = 1.1313708 * std::pow(x, 1.25);
		else if (x < 0.70) y = 0.20 + (x - 0.25);
		else y = 0.65 + 0.35 * (x - 0.70) / ((x - 0.70) + 0.35);
		return y * 1.2322275;
	}
	case 13: {
		const double f = 1.0471038 * std::pow(x / (x + 0.9198583), 1.15);
		return f * f / (f + 0.04) * 2.1854781;
	}
	case 14: return std::pow(x, 0.6075);
	case 15: return x;
	case 16: return 2.3 * x / (2.3 * x - x + 1);
	case 17: return x / (x + 0.3010864) * 1.3010864;
	}
	return 0;
}

// Mode 0 already rolls off towards H and mode 3 has a shoulder of its own, so neither gets a
// second one.
inline bool Shouldered(int mode) {
	return mode == 1 || mode == 2 || (mode >= 4 && mode <= 17);
}

// The shoulder's slope and length from the curve's own slope at 1.
inline void Shoulder(int mode, double H, const Gt &gt, double &k, double &a) {
	// Without headroom both stay 0, and ShoulderedChannel then holds everything above 1 at exactly
	// 1.
	k = a = 0;
	if (H > 1.0001) {
		k = (Channel(mode, 1.0001, H, gt) - Channel(mode, 0.9999, H, gt)) / 0.0002;
		// This length makes a * k equal H - 1, so the roll-off tends to H. Mode 15 with H = 5 has
		// k = 1 and a = 4, and v = 5 gives 1 + 4 * 4 / 8 = 3.
		a = (H - 1) / k;
	}
}

inline double ShoulderedChannel(int mode, double v, double H, const Gt &gt = Gt()) {
	if (!Shouldered(mode) || v <= 1) return Channel(mode, v, H, gt);
	double k, a;
	Shoulder(mode, H, gt, k, a);
	const double e = v - 1;
	return e + a == 0 ? 1 : 1 + e * a * k / (e + a);
}

// ---------------------------------------------------------------- colour curves

inline Rgb Jodie(const Rgb &c) {
	const double l = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
	Rgb out;
	for (int i = 0; i < 3; i++) {
		const double tv = c[i] / (1 + c[i]);
		const double a = c[i] / (1 + l);
		out[i] = (a + (tv - a) * tv) * 2;
	}
	return out;
}

inline Rgb AcesFitted(const Rgb &c) {
	static const double i0[3] = {0.59719, 0.07600, 0.02840}, i1[3] = {0.35458, 0.90834, 0.13383},
		i2[3] = {0.04823, 0.01566, 0.83777};
	static const double o0[3] = {1.60475, -0.10208, -0.00327}, o1[3] = {-0.53108, 1.10813, -0.07276},
		o2[3] = {-0.07367, -0.00605, 1.07602};
	Rgb v = MulColumns(i0, i1, i2, c);
	for (int i = 0; i < 3; i++) {
		v[i] = (v[i] * (v[i] + 0.0245786) - 0.000090537) / (v[i] * (0.983729 * v[i] + 0.4329510) + 0.238081);
	}
	v = MulColumns(o0, o1, o2, v);
	for (int i = 0; i < 3; i++) v[i] = std::max(v[i], 0.0) * 1.6152077;
	return v;
}

inline Rgb Neutral(const Rgb &c) {
	const double m = std::min(c.r, std::min(c.g, c.b));
	const double offset = m < 0.08 ? m - 6.25 * m * m : 0.04;
	Rgb v = {c.r - offset, c.g - offset, c.b - offset};
	const double p = MaxOf(v);
	const double scale = 1.1506276;
	if (p < 0.76) return {v.r * scale, v.g * scale, v.b * scale};
	const double d = 0.24;
	const double pn = 1 - d * d / (p + d - 0.76);
	for (int i = 0; i < 3; i++) v[i] = v[i] * pn / p;
	// The more the peak was compressed (p - pn), the further every channel moves towards it, so
	// very bright colours fade to white.
	const double g = 1 - 1 / (0.15 * (p - pn) + 1);
	Rgb out;
	for (int i = 0; i < 3; i++) out[i] = (v[i] + (pn - v[i]) * g) * scale;
	return out;
}

inline Rgb Agx(const Rgb &c) {
	static const double i0[3] = {0.842479062253094, 0.0784335999999992, 0.0792237451477643},
		i1[3] = {0.0423282422610123, 0.878468636469772, 0.0791661274605434},
		i2[3] = {0.0423756549057051, 0.0784336, 0.879142973793104};
	static const double o0[3] = {1.19687900512017, -0.0980208811401368, -0.0990297440797205},
		o1[3] = {-0.0528968517574562, 1.15190312990417, -0.0989611768448433},
		o2[3] = {-0.0529716355144438, -0.0980434501171241, 1.15107367264116};
	Rgb v = MulColumns(i0, i1, i2, {std::max(c.r, 0.0), std::max(c.g, 0.0), std::max(c.b, 0.0)});
	for (int i = 0; i < 3; i++) {
		// The floor keeps log2 away from 0. Anything up to 2^-12.47 becomes t = 0, and anything
		// from about 2^4.03 on becomes t = 1.
		const double t = Clamp((std::log2(std::max(v[i], 1e-10)) + 12.47393) / 16.500009, 0, 1);
		const double t2 = t * t, t3 = t2 * t, t4 = t2 * t2;
		v[i] = 15.5 * t4 * t2 - 40.14 * t4 * t + 31.96 * t4 - 6.868 * t3 + 0.4298 * t2 + 0.1191 * t - 0.00232;
	}
	v = MulColumns(o0, o1, o2, v);
	for (int i = 0; i < 3; i++) v[i] = std::pow(std::max(v[i], 0.0), 2.2) * 1.4491792;
	return v;
}

// ---------------------------------------------------------------- around the curve

inline double Expand(double v, double H) {
	const double K = 0.75;
	if (v < K) return v;
	const double t = Clamp((v - K) / std::max(1 - K, 0.0001), 0, 1);
	// With H = 5, v = 0.875 gives t = 0.5 and 0.75 + 0.125 + 1 = 1.875; v = 1 gives 5, and input
	// above 1 adds on one for one.
	return K + (1 - K) * t + (H - 1) * t * t + std::max(v - 1, 0.0);
}

inline Rgb HighlightHue(const Rgb &curved, double hlP) {
	const double q = MaxOf(curved);
	const double g = 1 - 1 / (0.15 * std::max(hlP - q, 0.0) + 1);
	return {curved.r + (q - curved.r) * g, curved.g + (q - curved.g) * g, curved.b + (q - curved.b) * g};
}

// SMPTE ST 2084 inverse EOTF of a luminance over 10000 nits.
inline double Pq(double y) {
	const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
	// Input 1 encodes to 1 because c1 + c2 = 1 + c3; 200 nits arrive here as 0.02.
	const double p = std::pow(Clamp(y, 0, 1), m1);
	return std::pow((c1 + c2 * p) / (1 + c3 * p), m2);
}

inline double Sdr(double y) {
	return std::pow(Clamp(y, 0, 1), 1 / 2.4);
}

}  // namespace curve_ref
