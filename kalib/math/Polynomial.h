// kaPolynomial: a polynomial in one real variable with float coefficients, the
// constant term first, that evaluates itself and finds its roots: closed forms up
// to degree 4, Laguerre's method with deflation and polishing beyond. kaComplex is
// the complex number the root finder works in.
#pragma once

#include <cassert>

#include "kalib/math/Math.h"

class kaComplex {
public:
	float r, i;

	kaComplex() = default;
	constexpr kaComplex(float r, float i) : r(r), i(i) {}

	void Set(float nr, float ni) {
		r = nr;
		i = ni;
	}
	void Zero() { r = i = 0.0f; }

	kaComplex operator-() const { return kaComplex(-r, -i); }
	kaComplex operator+(const kaComplex &a) const { return kaComplex(r + a.r, i + a.i); }
	kaComplex operator-(const kaComplex &a) const { return kaComplex(r - a.r, i - a.i); }
	kaComplex operator*(const kaComplex &a) const { return kaComplex(r * a.r - i * a.i, i * a.r + r * a.i); }
	kaComplex operator/(const kaComplex &a) const;
	kaComplex operator+(float a) const { return kaComplex(r + a, i); }
	kaComplex operator-(float a) const { return kaComplex(r - a, i); }
	kaComplex operator*(float a) const { return kaComplex(r * a, i * a); }
	kaComplex operator/(float a) const {
		const float s = 1.0f / a;
		return kaComplex(r * s, i * s);
	}
	friend kaComplex operator+(float a, const kaComplex &b) { return kaComplex(a + b.r, b.i); }
	friend kaComplex operator-(float a, const kaComplex &b) { return kaComplex(a - b.r, -b.i); }
	friend kaComplex operator*(float a, const kaComplex &b) { return kaComplex(a * b.r, a * b.i); }
	friend kaComplex operator/(float a, const kaComplex &b) { return kaComplex(a, 0.0f) / b; }
	kaComplex &operator+=(const kaComplex &a) { return *this = *this + a; }
	kaComplex &operator-=(const kaComplex &a) { return *this = *this - a; }
	kaComplex &operator*=(const kaComplex &a) { return *this = *this * a; }
	kaComplex &operator/=(const kaComplex &a) { return *this = *this / a; }

	bool operator==(const kaComplex &a) const { return r == a.r && i == a.i; }
	bool operator!=(const kaComplex &a) const { return !(*this == a); }

	kaComplex Conjugate() const { return kaComplex(r, -i); }
	// The modulus, without overflow in the squares.
	float Abs() const;
	// The principal square root.
	kaComplex Sqrt() const;
};

class kaPolynomial {
public:
	kaPolynomial() : degree(-1), allocated(0), coefficient(nullptr) {}
	// Degree d with every coefficient 0.
	explicit kaPolynomial(int d);
	// Written highest power first, like GetRoots1 .. GetRoots4: a*x + b and so on.
	kaPolynomial(float a, float b);
	kaPolynomial(float a, float b, float c);
	kaPolynomial(float a, float b, float c, float d);
	kaPolynomial(float a, float b, float c, float d, float e);
	kaPolynomial(const kaPolynomial &p);
	~kaPolynomial();

	kaPolynomial &operator=(const kaPolynomial &p);

	// The coefficient of x^index.
	float operator[](int index) const {
		assert( index >= 0 && index <= degree );
		return coefficient[index];
	}
	float &operator[](int index) {
		assert( index >= 0 && index <= degree );
		return coefficient[index];
	}
	int GetDimension() const { return degree; }
	int GetDegree() const { return degree; }
	// Sets the degree; storage grows in steps of 4 coefficients and never shrinks.
	void Resize(int d, bool keep);
	void Zero();

	// coefficient[0] + the sum of coefficient[k] * x^k, the powers built by
	// repeated multiplication.
	float GetValue(const float x) const;
	kaComplex GetValue(const kaComplex &x) const;

	// All complex roots, sorted by increasing real part; returns the degree.
	int GetRoots(kaComplex *roots) const;
	// The real roots; returns their count.
	int GetRoots(float *roots) const;

	// The real roots of a*x + b, a*x^2 + b*x + c and so on; a must not be 0.
	static int GetRoots1(float a, float b, float *roots);
	static int GetRoots2(float a, float b, float c, float *roots);
	static int GetRoots3(float a, float b, float c, float d, float *roots);
	static int GetRoots4(float a, float b, float c, float d, float e, float *roots);

	// The coefficients, constant term first, through the string formatter's buffers.
	const char *ToString(int precision = 2) const;

	// Finds roots of five fixed polynomials in seven runs and asserts that each
	// satisfies its polynomial to within 1e-4; run at every library start.
	static void Test();

	// Refines x towards a root of the complex polynomial coef of that degree;
	// returns the iterations used, 81 without convergence.
	static int Laguer(const kaComplex *coef, const int degree, kaComplex &x);

private:
	int degree;
	int allocated;
	float *coefficient;
};

// For checking the self-test itself: when set, kaPolynomial_testTamper is called
// with the run's number (0 to 6) and the value of its polynomial at each root
// (imaginary part 0 for the real-root runs) just before the value is checked, so
// that a test can count the checks or break one and see the assertion fail. Null
// in normal use.
extern void (*kaPolynomial_testTamper)(int run, kaComplex &value);
