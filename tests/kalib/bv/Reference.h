// Double-precision brute-force geometry for the bounding-volume tests: convex
// shapes as corner lists with their face normals and edge directions, their
// separation along every candidate axis, segment clipping by planes and
// distances to segments. Nothing here shares code with the library.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kalib/bv/Box.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

namespace ref {

// Fewer random cases where every operation runs many times slower.
#if defined(TAVRO_SANITIZE) || defined(__arm__)
constexpr int kCaseDivisor = 10;
#else
constexpr int kCaseDivisor = 1;
#endif

struct V {
	double x, y, z;
	V() : x(0), y(0), z(0) {}
	V(double x, double y, double z) : x(x), y(y), z(z) {}
	V(const kaVec3 &v) : x(v.x), y(v.y), z(v.z) {}
	double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
	V operator+(const V &a) const { return V(x + a.x, y + a.y, z + a.z); }
	V operator-(const V &a) const { return V(x - a.x, y - a.y, z - a.z); }
	V operator*(double s) const { return V(x * s, y * s, z * s); }
	double operator*(const V &a) const { return x * a.x + y * a.y + z * a.z; }
	V Cross(const V &a) const { return V(y * a.z - z * a.y, z * a.x - x * a.z, x * a.y - y * a.x); }
	double Length() const { return std::sqrt(x * x + y * y + z * z); }
};

inline V Lerp(const V &a, const V &b, double t) {
	return a + (b - a) * t;
}

// A convex shape: its corners, the normals of its faces and the directions of its
// edges (a flat polygon has one normal; a segment none).
struct Shape {
	std::vector<V> corners;
	std::vector<V> normals;
	std::vector<V> edges;
};

inline void Project(const Shape &s, const V &axis, double &min, double &max) {
	min = 1e300;
	max = -1e300;
	for (const V &c : s.corners) {
		const double d = c * axis;
		min = std::min(min, d);
		max = std::max(max, d);
	}
}

// The largest gap between the two shapes along any candidate separating axis
// (face normals of either, cross products of an edge of each), in length units:
// above 0 the shapes are disjoint by at least that much; below 0 they overlap
// along every axis by at least its magnitude.
inline double Separation(const Shape &a, const Shape &b) {
	double best = -1e300;
	auto tryAxis = [&](V axis) {
		const double length = axis.Length();
		if (length < 1e-9) {
			return;
		}
		axis = axis * (1.0 / length);
		double amin, amax, bmin, bmax;
		Project(a, axis, amin, amax);
		Project(b, axis, bmin, bmax);
		best = std::max(best, std::max(bmin - amax, amin - bmax));
	};
	for (const V &n : a.normals) {
		tryAxis(n);
	}
	for (const V &n : b.normals) {
		tryAxis(n);
	}
	for (const V &ea : a.edges) {
		const V ua = ea * (1.0 / ea.Length());
		for (const V &eb : b.edges) {
			tryAxis(ua.Cross(eb * (1.0 / eb.Length())));
		}
	}
	return best;
}

inline Shape BoxShape(const kaBox &box) {
	kaVec3 points[8];
	box.ToPoints(points);
	Shape s;
	for (const kaVec3 &p : points) {
		s.corners.push_back(p);
	}
	for (int i = 0; i < 3; i++) {
		s.normals.push_back(box.GetAxis()[i]);
		s.edges.push_back(box.GetAxis()[i]);
	}
	return s;
}

inline Shape SegmentShape(const V &a, const V &b) {
	Shape s;
	s.corners = { a, b };
	if ((b - a).Length() > 0) {
		s.edges = { b - a };
	} else {
		s.edges = { V(1, 0, 0), V(0, 1, 0), V(0, 0, 1) };
	}
	return s;
}

// A plane n . p <= d bounding a convex region from outside.
struct HalfSpace {
	V n;
	double d;
};

// The part of the segment inside every half-space, as fractions [t0, t1]; false
// when it is empty. margin shrinks (positive) or grows (negative) the region.
inline bool ClipSegment(const std::vector<HalfSpace> &planes, const V &a, const V &b, double margin, double &t0,
	double &t1) {
	t0 = 0;
	t1 = 1;
	for (const HalfSpace &h : planes) {
		const double len = h.n.Length();
		const double da = (h.n * a - h.d) / len + margin;
		const double db = (h.n * b - h.d) / len + margin;
		if (da > 0 && db > 0) {
			return false;
		}
		if (da > 0) {
			t0 = std::max(t0, da / (da - db));
		} else if (db > 0) {
			t1 = std::min(t1, da / (da - db));
		}
	}
	return t0 <= t1;
}

// The squared distance from p to the segment a-b.
inline double SegmentDistanceSqr(const V &p, const V &a, const V &b) {
	const V d = b - a;
	const double len = d * d;
	double t = len > 0 ? ((p - a) * d) / len : 0;
	t = std::min(1.0, std::max(0.0, t));
	const V q = Lerp(a, b, t) - p;
	return q * q;
}

// A random unit vector and a random right-handed orthonormal frame.
inline kaVec3 RandomDirection(std::mt19937 &random) {
	std::normal_distribution<double> n(0, 1);
	for (;;) {
		const V v(n(random), n(random), n(random));
		const double l = v.Length();
		if (l > 1e-3) {
			return kaVec3(float(v.x / l), float(v.y / l), float(v.z / l));
		}
	}
}

inline kaMat3 RandomAxis(std::mt19937 &random) {
	const kaVec3 f = RandomDirection(random);
	V a(f), b(RandomDirection(random));
	b = b - a * (a * b);
	b = b * (1.0 / b.Length());
	const V c = a.Cross(b);
	return kaMat3(kaVec3(float(a.x), float(a.y), float(a.z)), kaVec3(float(b.x), float(b.y), float(b.z)),
		kaVec3(float(c.x), float(c.y), float(c.z)));
}

}  // namespace ref
