/*
 * Evaluates polynomials and finds their roots. The real GetRoots sends degrees 1 to 4 to closed
 * forms and higher degrees to the complex GetRoots, from which it keeps the roots whose imaginary
 * part is exactly zero. The complex version finds one root at a time with Laguer, divides it out,
 * and then refines the roots on the full polynomial. Coefficients live in a buffer that each
 * object owns and that Resize allocates. Test exercises both routes.
 */
#include "kalib/math/Polynomial.h"

#include <alloca.h>

#include "kalib/Heap.h"
#include "kalib/Str.h"

kaComplex kaComplex::operator/(const kaComplex &a) const {
	// scaled by the larger part of the divisor, so its square cannot overflow
	if (kaMath::Fabs(a.r) >= kaMath::Fabs(a.i)) {
		const float s = a.i / a.r;
		const float t = 1.0f / (a.r + s * a.i);
		return kaComplex((r + s * i) * t, (i - s * r) * t);
	}
	// (1 + 2i) / (3 + 4i) comes here, since 4 is the larger part: s = 0.75, t = 0.16, and the
	// quotient is 0.44 + 0.08i.
	const float s = a.r / a.i;
	const float t = 1.0f / (s * a.r + a.i);
	return kaComplex((r * s + i) * t, (i * s - r) * t);
}

float kaComplex::Abs() const {
	const float x = kaMath::Fabs(r);
	const float y = kaMath::Fabs(i);
	// This also catches the zero number, which would otherwise reach x / y as 0 / 0. With the
	// larger part factored out the ratio is at most 1: 3 + 4i gives 4 * sqrt(1 + 0.75 * 0.75) = 5.
	if (r == 0.0f) {
		return y;
	}
	if (i == 0.0f) {
		return x;
	}
	if (y < x) {
		const float t = y / x;
		return x * kaMath::Sqrt(1.0f + t * t);
	}
	const float t = x / y;
	return y * kaMath::Sqrt(1.0f + t * t);
}

kaComplex kaComplex::Sqrt() const {
	if (r == 0.0f && i == 0.0f) {
		return kaComplex(0.0f, 0.0f);
	}
	const float x = kaMath::Fabs(r);
	const float y = kaMath::Fabs(i);
	// w is sqrt((|r| + modulus) / 2), the larger part of the root in size. The other part then
	// follows by division, which avoids subtracting nearly equal numbers.
	float w;
	if (x >= y) {
		const float t = y / x;
		w = kaMath::Sqrt(x) * kaMath::Sqrt(0.5f * (1.0f + kaMath::Sqrt(1.0f + t * t)));
	} else {
		const float t = x / y;
		w = kaMath::Sqrt(y) * kaMath::Sqrt(0.5f * (t + kaMath::Sqrt(1.0f + t * t)));
	}
	if (w == 0.0f) {
		return kaComplex(0.0f, 0.0f);
	}
	if (r >= 0.0f) {
		return kaComplex(w, 0.5f * i / w);
	}
	// For a negative r, w is the imaginary part and takes the sign of i, so the real part stays
	// non-negative: -3 + 4i has w = 2 and gives 1 + 2i.
	return kaComplex(0.5f * y / w, i >= 0.0f ? w : -w);
}

// Delegating to the default constructor sets allocated to 0 and coefficient to null before Resize
// reads them. The constructors below depend on this too.
kaPolynomial::kaPolynomial(int d) : kaPolynomial() {
	Resize(d, false);
	Zero();
}

// Arguments run from the highest power down but storage runs from the constant up, hence the
// reversed assignments here and in the longer forms.
kaPolynomial::kaPolynomial(float a, float b) : kaPolynomial() {
	Resize(1, false);
	coefficient[0] = b;
	coefficient[1] = a;
}

kaPolynomial::kaPolynomial(float a, float b, float c) : kaPolynomial() {
	Resize(2, false);
	coefficient[0] = c;
	coefficient[1] = b;
	coefficient[2] = a;
}

kaPolynomial::kaPolynomial(float a, float b, float c, float d) : kaPolynomial() {
	Resize(3, false);
	coefficient[0] = d;
	coefficient[1] = c;
	coefficient[2] = b;
	coefficient[3] = a;
}

kaPolynomial::kaPolynomial(float a, float b, float c, float d, float e) : kaPolynomial() {
	Resize(4, false);
	coefficient[0] = e;
	coefficient[1] = d;
	coefficient[2] = c;
	coefficient[3] = b;
	coefficient[4] = a;
}

kaPolynomial::kaPolynomial(const kaPolynomial &p) : kaPolynomial() {
	*this = p;
}

kaPolynomial::~kaPolynomial() {
	if (coefficient) {
		Mem_Free16(coefficient);
	}
}

kaPolynomial &kaPolynomial::operator=(const kaPolynomial &p) {
	if (&p == this) {
		return *this;
	}
	// The values go into this object's own buffer, so both destructors can free theirs.
	Resize(p.degree, false);
	if (degree >= 0) {
		memcpy(coefficient, p.coefficient, size_t(degree + 1) * sizeof(float));
	}
	return *this;
}

void kaPolynomial::Resize(int d, bool keep) {
	assert( d >= -1 );
	// Rounds the count d + 1 up to a multiple of 4: degree 3 needs 4 floats, degree 4 takes 8, and
	// degree -1 takes none.
	const int alloc = (d + 1 + 3) & ~3;
	if (alloc > allocated) {
		float *ptr = static_cast<float *>(Mem_Alloc16(alloc * int(sizeof(float))));
		if (coefficient) {
			// The old values must be copied before their buffer is freed. Coefficients above the
			// old degree are not initialised, so the caller has to set them after growing.
			if (keep && degree >= 0) {
				memcpy(ptr, coefficient, size_t(degree + 1) * sizeof(float));
			}
			Mem_Free16(coefficient);
		}
		allocated = alloc;
		coefficient = ptr;
	}
	degree = d;
}

void kaPolynomial::Zero() {
	if (degree >= 0) {
		memset(coefficient, 0, size_t(degree + 1) * sizeof(float));
	}
}

float kaPolynomial::GetValue(const float x) const {
	if (degree < 0) {
		return 0.0f;
	}
	float y = coefficient[0];
	float z = x;
	for (int k = 1; k <= degree; k++) {
		y += coefficient[k] * z;
		z *= x;
	}
	return y;
}

kaComplex kaPolynomial::GetValue(const kaComplex &x) const {
	if (degree < 0) {
		return kaComplex(0.0f, 0.0f);
	}
	kaComplex y(coefficient[0], 0.0f);
	kaComplex z = x;
	for (int k = 1; k <= degree; k++) {
		y += coefficient[k] * z;
		z *= x;
	}
	return y;
}

int kaPolynomial::Laguer(const kaComplex *coef, const int degree, kaComplex &x) {
	const int maxIterations = 80;
	// fractional steps that break limit cycles: every tenth step is whole
	static const float frac[] = { 0.0f, 0.5f, 0.25f, 0.75f, 0.13f, 0.38f, 0.62f, 0.88f, 1.0f };
	int i;
	for (i = 1; i <= maxIterations; i++) {
		kaComplex b = coef[degree];
		float err = b.Abs();
		kaComplex d(0.0f, 0.0f), f(0.0f, 0.0f);
		const float abx = x.Abs();
		// One Horner pass yields the value in b, the first derivative in d and half the second
		// derivative in f. The order matters, as f needs the previous d and d the previous b. err
		// gathers the sizes of the intermediate values to estimate the round-off in b.
		for (int j = degree - 1; j >= 0; j--) {
			f = x * f + d;
			d = x * d + b;
			b = x * b + coef[j];
			err = b.Abs() + abx * err;
		}
		if (b.Abs() < err * 1e-6f) {
			return i;  // a root within round-off
		}
		const kaComplex g = d / b;
		const kaComplex g2 = g * g;
		// Laguerre's step is degree / (g + s) or degree / (g - s), where s is this square root. It
		// is complex, so a real starting point can still lead to a complex root.
		const kaComplex s =
			(float(degree - 1) * (float(degree) * (g2 - 2.0f * f / b) - g2)).Sqrt();
		kaComplex gps = g + s;
		const kaComplex gms = g - s;
		const float abp = gps.Abs();
		const float abm = gms.Abs();
		// The denominator of larger modulus gives the shorter step and avoids the one where g and
		// s nearly cancel.
		if (abp < abm) {
			gps = gms;
		}
		kaComplex dx;
		if ((abp > abm ? abp : abm) > 0.0f) {
			dx = float(degree) / gps;
		} else {
			// Both denominators are zero, so there is no direction to follow. The step gets length
			// 1 + |x| and an angle of i radians, which differs with each iteration.
			dx = expf(logf(1.0f + abx)) * kaComplex(cosf(float(i)), sinf(float(i)));
		}
		const kaComplex cx = x - dx;
		// The step is too small to change x in float precision, so further iterations would repeat
		// this one.
		if (x == cx) {
			return i;
		}
		if (i % 10 == 0) {
			x = cx;
		} else {
			x -= dx * frac[i / 10];
		}
	}
	return i;
}

int kaPolynomial::GetRoots(kaComplex *roots) const {
	if (degree < 1) {
		return 0;
	}
	// a zero leading coefficient has no defined roots
	assert( coefficient[degree] != 0.0f );
	// The working copy sits on the stack and vanishes on return, so the degree is bounded here.
	// The caller's array must hold degree roots.
	assert( size_t(degree + 1) * sizeof(kaComplex) < size_t(KA_MAX_ALLOCA_SIZE) );
	kaComplex *coef = static_cast<kaComplex *>(alloca(size_t(degree + 1) * sizeof(kaComplex)));
	for (int i = 0; i <= degree; i++) {
		coef[i].Set(coefficient[i], 0.0f);
	}
	for (int i = degree - 1; i >= 0; i--) {
		kaComplex x(0.0f, 0.0f);
		Laguer(coef, i + 1, x);
		// An imaginary part this small beside the real part is taken as round-off and cleared, so
		// that the root counts as real.
		if (kaMath::Fabs(x.i) < 2.0f * 1e-6f * kaMath::Fabs(x.r)) {
			x.i = 0.0f;
		}
		roots[i] = x;
		// divide the root out
		kaComplex b = coef[i + 1];
		// Synthetic division from the top down: b carries the running value and ends as the
		// remainder. For x^2 - 3x + 2 and root 1, coef goes from {2, -3, 1} to {-2, 1} in its low
		// entries, which is x - 2.
		for (int j = i; j >= 0; j--) {
			const kaComplex c = coef[j];
			coef[j] = b;
			b = x * b + c;
		}
	}
	// polish every root on the whole polynomial
	for (int i = 0; i <= degree; i++) {
		// The divisions overwrote coef, so the full polynomial is loaded again. Their rounding
		// errors build up in the roots found later, which is why a second pass is made.
		coef[i].Set(coefficient[i], 0.0f);
	}
	for (int i = 0; i < degree; i++) {
		Laguer(coef, degree, roots[i]);
	}
	// stable insertion sort by the real part
	for (int i = 1; i < degree; i++) {
		const kaComplex x = roots[i];
		int j = i - 1;
		for (; j >= 0 && roots[j].r > x.r; j--) {
			roots[j + 1] = roots[j];
		}
		roots[j + 1] = x;
	}
	return degree;
}

int kaPolynomial::GetRoots(float *roots) const {
	switch (degree) {
		case -1:
		case 0:
			return 0;
		case 1:
			return GetRoots1(coefficient[1], coefficient[0], roots);
		case 2:
			return GetRoots2(coefficient[2], coefficient[1], coefficient[0], roots);
		case 3:
			return GetRoots3(coefficient[3], coefficient[2], coefficient[1], coefficient[0], roots);
		case 4:
			return GetRoots4(coefficient[4], coefficient[3], coefficient[2], coefficient[1], coefficient[0], roots);
		default:
			break;
	}
	assert( size_t(degree) * sizeof(kaComplex) < size_t(KA_MAX_ALLOCA_SIZE) );
	kaComplex *complexRoots = static_cast<kaComplex *>(alloca(size_t(degree) * sizeof(kaComplex)));
	GetRoots(complexRoots);
	int num = 0;
	for (int i = 0; i < degree; i++) {
		// The test is exact: a root left with any imaginary part, however small, is not reported.
		if (complexRoots[i].i == 0.0f) {
			roots[num++] = complexRoots[i].r;
		}
	}
	return num;
}

// Divides the other coefficients by the leading one, unless that is exactly 1.
template <class... Coefficients>
static void DivideByLeading(float a, Coefficients &...others) {
	// The leading coefficient comes by value and stays as it was, so the callers use only the
	// divided ones from here on.
	if (a != 1.0f) {
		assert( a != 0.0f );
		((others /= a), ...);
	}
}

int kaPolynomial::GetRoots1(float a, float b, float *roots) {
	assert( a != 0.0f );
	roots[0] = -b / a;
	return 1;
}

int kaPolynomial::GetRoots2(float a, float b, float c, float *roots) {
	DivideByLeading(a, b, c);
	// After the division 2x^2 - 6x + 4 has b = -3 and c = 2, so ds = 1 and the roots are 1 and 2,
	// smaller first. A double root is returned once.
	float ds = b * b - 4.0f * c;
	if (ds < 0.0f) {
		return 0;
	}
	if (ds > 0.0f) {
		ds = kaMath::Sqrt(ds);
		roots[0] = 0.5f * (-b - ds);
		roots[1] = 0.5f * (-b + ds);
		return 2;
	}
	roots[0] = 0.5f * -b;
	return 1;
}

// The real cube root.
static float CubeRoot(float t) {
	// powf gives NaN for a negative base with a fractional exponent, so the sign is taken out
	// first.
	return t >= 0.0f ? powf(t, 1.0f / 3.0f) : -powf(-t, 1.0f / 3.0f);
}

int kaPolynomial::GetRoots3(float a, float b, float c, float d, float *roots) {
	DivideByLeading(a, b, c, d);
	// Substituting x = t - b/3 removes the square term and leaves t^3 + f*t + g = 0. The sign of
	// ds then decides how many real roots there are, and ofs shifts t back to x.
	const float f = (1.0f / 3.0f) * (3.0f * c - b * b);
	const float g = (1.0f / 27.0f) * (2.0f * b * b * b - 9.0f * b * c + 27.0f * d);
	const float halfg = 0.5f * g;
	const float ofs = (1.0f / 3.0f) * b;
	const float ds = 0.25f * g * g + (1.0f / 27.0f) * f * f * f;

	if (ds < 0.0f) {
		// three distinct real roots
		const float dist = kaMath::Sqrt((-1.0f / 3.0f) * f);
		// The angle lies between 0 and 60 degrees, so the roots come out as largest, smallest,
		// middle. x^3 - 6x^2 + 11x - 6 has f = -1, g = 0 and an angle of 30 degrees, giving 3, 1,
		// 2.
		const float angle = (1.0f / 3.0f) * atan2f(kaMath::Sqrt(-ds), -halfg);
		float cs, ss;
		kaMath::SinCos(angle, ss, cs);
		roots[0] = 2.0f * dist * cs - ofs;
		roots[1] = -dist * (cs + kaMath::SQRT_THREE * ss) - ofs;
		roots[2] = -dist * (cs - kaMath::SQRT_THREE * ss) - ofs;
		return 3;
	}
	if (ds > 0.0f) {
		// one real root
		const float s = kaMath::Sqrt(ds);
		roots[0] = CubeRoot(-halfg + s) + CubeRoot(-halfg - s) - ofs;
		return 1;
	}
	// a double root beside the single one
	const float t = halfg >= 0.0f ? -powf(halfg, 1.0f / 3.0f) : powf(-halfg, 1.0f / 3.0f);
	// x^3 - 3x + 2 has halfg = 1 and t = -1, giving -2, 1, 1. Unlike in GetRoots2, the double root
	// is stored twice.
	roots[0] = 2.0f * t - ofs;
	roots[1] = -t - ofs;
	roots[2] = roots[1];
	return 3;
}

int kaPolynomial::GetRoots4(float a, float b, float c, float d, float e, float *roots) {
	DivideByLeading(a, b, c, d, e);
	// the first root of the resolvent cubic
	float resolvent[3];
	// The count can be ignored because GetRoots3 sets its first root in every case. When there are
	// three distinct roots, that one is the largest.
	GetRoots3(1.0f, -c, b * d - 4.0f * e, 4.0f * c * e - b * b * e - d * d, resolvent);
	const float y = resolvent[0];
	const float ds = 0.25f * b * b - c + y;

	int count = 0;
	if (ds < 0.0f) {
		return 0;
	}
	if (ds > 0.0f) {
		// The quartic splits into two quadratics, one for r and one for -r, each with real roots
		// only if its sum under the root is not negative. x^4 - 5x^2 + 4 has y = 4, r = 3, t1 = 1
		// and t2 = 0, giving 2, 1, -1, -2.
		const float r = kaMath::Sqrt(ds);
		const float t1 = 0.75f * b * b - r * r - 2.0f * c;
		const float t2 = (4.0f * b * c - 8.0f * d - b * b * b) / (4.0f * r);
		if (t1 + t2 >= 0.0f) {
			const float s1 = kaMath::Sqrt(t1 + t2);
			roots[count++] = -0.25f * b + 0.5f * (r + s1);
			roots[count++] = -0.25f * b + 0.5f * (r - s1);
		}
		if (t1 - t2 >= 0.0f) {
			const float s2 = kaMath::Sqrt(t1 - t2);
			roots[count++] = -0.25f * b + 0.5f * (s2 - r);
			roots[count++] = -0.25f * b - 0.5f * (s2 + r);
		}
		return count;
	}
	// With ds zero the division by 4r is impossible, so t2 is formed from y and e. x^4 - 1 has y =
	// 0, t2 = 4 and t1 = 0, giving 1 and -1.
	float t2 = y * y - 4.0f * e;
	if (t2 < 0.0f) {
		return 0;
	}
	t2 = 2.0f * kaMath::Sqrt(t2);
	const float t1 = 0.75f * b * b - 2.0f * c;
	if (t1 + t2 >= 0.0f) {
		const float s = kaMath::Sqrt(t1 + t2);
		roots[count++] = -0.25f * b + 0.5f * s;
		roots[count++] = -0.25f * b - 0.5f * s;
	}
	if (t1 - t2 >= 0.0f) {
		const float s = kaMath::Sqrt(t1 - t2);
		roots[count++] = -0.25f * b + 0.5f * s;
		roots[count++] = -0.25f * b - 0.5f * s;
	}
	return count;
}

const char *kaPolynomial::ToString(int precision) const {
	return kaStr::FloatArrayToString(coefficient, degree + 1, precision);
}

void (*kaPolynomial_testTamper)(int run, kaComplex &value) = nullptr;

// Every real root must satisfy its polynomial.
static void TestRealRoots(int run, const kaPolynomial &p) {
	float roots[4];
	const int num = p.GetRoots(roots);
	for (int i = 0; i < num; i++) {
		kaComplex value(p.GetValue(roots[i]), 0.0f);
		if (kaPolynomial_testTamper) {
			kaPolynomial_testTamper(run, value);
		}
		assert( kaMath::Fabs( value.r ) < 1e-4f && value.i == 0.0f );
		(void)value;
	}
}

static void TestComplexRoots(int run, const kaPolynomial &p) {
	// The array's type selects the complex GetRoots, so even a cubic goes through Laguer here.
	kaComplex roots[4];
	const int num = p.GetRoots(roots);
	for (int i = 0; i < num; i++) {
		kaComplex complexValue = p.GetValue(roots[i]);
		if (kaPolynomial_testTamper) {
			kaPolynomial_testTamper(run, complexValue);
		}
		assert( kaMath::Fabs( complexValue.r ) < 1e-4f && kaMath::Fabs( complexValue.i ) < 1e-4f );
		(void)complexValue;
	}
}

void kaPolynomial::Test() {
	TestRealRoots(0, kaPolynomial(-5.0f, 4.0f));
	TestRealRoots(1, kaPolynomial(-5.0f, 4.0f, 3.0f));
	TestRealRoots(2, kaPolynomial(1.0f, 4.0f, 3.0f, -2.0f));
	TestRealRoots(3, kaPolynomial(5.0f, 4.0f, 3.0f, -2.0f));
	TestRealRoots(4, kaPolynomial(-5.0f, 4.0f, 3.0f, 2.0f, 1.0f));
	// These repeat the cubics of runs 2 and 3 through the iterative route, which the real GetRoots
	// takes only from degree 5.
	TestComplexRoots(5, kaPolynomial(1.0f, 4.0f, 3.0f, -2.0f));
	TestComplexRoots(6, kaPolynomial(5.0f, 4.0f, 3.0f, -2.0f));
}
