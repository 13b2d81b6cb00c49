// The frustum as the double-precision reference sees it, and random frustums
// with shapes placed around them, shared by the frustum oracle tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Reference.h"
#include "kalib/bv/Frustum.h"
#include "kalib/geometry/Winding.h"

namespace frustum_ref {

using ref::V;

// Distances below this, relative to the frustum's size, count as touching.
constexpr double kMargin = 2e-5;

// The frustum as the reference sees it, from its fields in double precision.
struct RefFrustum {
	V origin, axis[3];
	double dNear, dFar, dLeft, dUp;
	std::vector<ref::HalfSpace> planes;
	ref::Shape shape;
	double scale;

	explicit RefFrustum(const kaFrustum &f)
		: origin(f.GetOrigin()), dNear(f.GetNearDistance()), dFar(f.GetFarDistance()), dLeft(f.GetLeft()),
		  dUp(f.GetUp()) {
		for (int i = 0; i < 3; i++) {
			axis[i] = f.GetAxis()[i];
		}
		const V n[6] = { axis[0] * -1.0, axis[0], axis[1] * dFar - axis[0] * dLeft, axis[1] * -dFar - axis[0] * dLeft,
			axis[2] * dFar - axis[0] * dUp, axis[2] * -dFar - axis[0] * dUp };
		const double d[6] = { -dNear - axis[0] * origin, dFar + axis[0] * origin, n[2] * origin, n[3] * origin,
			n[4] * origin, n[5] * origin };
		for (int i = 0; i < 6; i++) {
			planes.push_back({ n[i], d[i] });
			shape.normals.push_back(n[i]);
		}
		for (int k = 0; k < 4; k++) {
			const V side = axis[1] * ((k & 2) ? dLeft : -dLeft) + axis[2] * ((k & 1) ? dUp : -dUp);
			shape.corners.push_back(origin + (axis[0] * dFar + side) * (dNear / dFar));
			shape.corners.push_back(origin + axis[0] * dFar + side);
			shape.edges.push_back(axis[0] * dFar + side);
		}
		shape.edges.push_back(axis[1]);
		shape.edges.push_back(axis[2]);
		scale = std::max({ dFar, dLeft, dUp, origin.Length() });
	}

	V Local(const V &p) const { return V((p - origin) * axis[0], (p - origin) * axis[1], (p - origin) * axis[2]); }
	V World(const V &local) const { return origin + axis[0] * local.x + axis[1] * local.y + axis[2] * local.z; }
	// The largest plane distance of p, normalised: above 0 outside.
	double Outside(const V &p) const {
		double worst = -1e300;
		for (const ref::HalfSpace &h : planes) {
			worst = std::max(worst, (h.n * p - h.d) / h.n.Length());
		}
		return worst;
	}
	double Tolerance() const { return kMargin * scale; }
};

inline kaFrustum RandomFrustum(std::mt19937 &random) {
	std::uniform_real_distribution<float> coord(-60, 60), unit(0, 1);
	kaFrustum f;
	f.SetOrigin(kaVec3(coord(random), coord(random), coord(random)));
	f.SetAxis(ref::RandomAxis(random));
	const float dNear = unit(random) < 0.25f ? 0.0f : 0.5f + 30 * unit(random);
	const float dFar = dNear + 5 + 200 * unit(random);
	f.SetSize(dNear, dFar, dFar * (0.1f + 1.5f * unit(random)), dFar * (0.1f + 1.5f * unit(random)));
	return f;
}

// A point near the frustum: inside it, beside it, behind its apex or beyond its far plane.
inline kaVec3 NearbyPoint(std::mt19937 &random, const kaFrustum &f) {
	std::uniform_real_distribution<float> s(-1, 1), depth(-0.3f, 1.3f);
	const float x = depth(random) * f.GetFarDistance();
	const float reach = std::max(std::fabs(x), 0.2f * f.GetFarDistance()) * f.GetInvFar();
	const float y = 1.5f * s(random) * f.GetLeft() * reach;
	const float z = 1.5f * s(random) * f.GetUp() * reach;
	return f.GetOrigin() + x * f.GetAxis()[0] + y * f.GetAxis()[1] + z * f.GetAxis()[2];
}

inline float RandomSize(std::mt19937 &random, const kaFrustum &f) {
	return std::uniform_real_distribution<float>(0.005f, 0.3f)(random) * f.GetFarDistance();
}

inline kaBox RandomBox(std::mt19937 &random, const kaFrustum &f) {
	const float size = RandomSize(random, f);
	std::uniform_real_distribution<float> part(0.05f, 1);
	return kaBox(NearbyPoint(random, f), kaVec3(size * part(random), size * part(random), size * part(random)),
		ref::RandomAxis(random));
}

inline kaBounds RandomBounds(std::mt19937 &random, const kaFrustum &f) {
	const float size = RandomSize(random, f);
	std::uniform_real_distribution<float> part(0.05f, 1);
	const kaVec3 c = NearbyPoint(random, f);
	const kaVec3 h(size * part(random), size * part(random), size * part(random));
	return kaBounds(c - h, c + h);
}

inline kaSphere RandomSphere(std::mt19937 &random, const kaFrustum &f) {
	return kaSphere(NearbyPoint(random, f), RandomSize(random, f));
}

// A convex polygon of 3 to 8 points on a circle about a nearby point.
inline kaWinding RandomWinding(std::mt19937 &random, const kaFrustum &f) {
	std::uniform_real_distribution<float> unit(0, 1);
	const kaMat3 frame = ref::RandomAxis(random);
	const kaVec3 c = NearbyPoint(random, f);
	const float r = RandomSize(random, f) * 2;
	const int n = 3 + int(random() % 6);
	float angles[8];
	for (int i = 0; i < n; i++) {
		angles[i] = kaMath::TWO_PI * unit(random);
	}
	std::sort(angles, angles + n);
	kaWinding w;
	for (int i = 0; i < n; i++) {
		w.AddPoint(c + r * cosf(angles[i]) * frame[1] + r * sinf(angles[i]) * frame[2]);
	}
	return w;
}

// The plane of a polygon by Newell's sums in double precision: the reference does
// not rely on the winding's own plane, which comes from two of its points.
inline void PolygonPlane(const kaWinding &w, V &normal, double &dist) {
	const int n = w.GetNumPoints();
	V sum, center;
	for (int i = 0; i < n; i++) {
		const V a(w[i].ToVec3()), b(w[(i + 1) % n].ToVec3());
		sum = sum + a.Cross(b);
		center = center + a * (1.0 / n);
	}
	normal = sum * (1 / sum.Length());
	dist = normal * center;
}

inline ref::Shape WindingShape(const kaWinding &w) {
	ref::Shape s;
	const int n = w.GetNumPoints();
	for (int i = 0; i < n; i++) {
		s.corners.push_back(w[i].ToVec3());
		s.edges.push_back(V(w[(i + 1) % n].ToVec3()) - V(w[i].ToVec3()));
	}
	V normal;
	double dist;
	PolygonPlane(w, normal, dist);
	s.normals.push_back(normal);
	return s;
}

inline ref::Shape BoundsShape(const kaBounds &b) {
	return ref::BoxShape(kaBox(b));
}

// The distance from p to the frustum: 0 inside, else to the nearest face, edge or corner.
inline double DistanceToFrustum(const RefFrustum &f, const V &p) {
	if (f.Outside(p) <= 0) {
		return 0;
	}
	double best = 1e300;
	const std::vector<V> &c = f.shape.corners;	// near k at 2k, far k at 2k + 1
	// faces: the projection on the plane, when it lies in the frustum
	for (const ref::HalfSpace &h : f.planes) {
		const double len = h.n.Length();
		const double d = (h.n * p - h.d) / len;
		if (d <= 0) {
			continue;
		}
		const V q = p - h.n * (d / len);
		if (f.Outside(q) < 1e-9 * f.scale) {
			best = std::min(best, d);
		}
	}
	const int ring[4] = { 0, 1, 3, 2 };
	for (int k = 0; k < 4; k++) {
		const int a = ring[k], b = ring[(k + 1) % 4];
		best = std::min(best, std::sqrt(ref::SegmentDistanceSqr(p, c[2 * a], c[2 * b])));
		best = std::min(best, std::sqrt(ref::SegmentDistanceSqr(p, c[2 * a + 1], c[2 * b + 1])));
		best = std::min(best, std::sqrt(ref::SegmentDistanceSqr(p, c[2 * a], c[2 * a + 1])));
	}
	return best;
}

}  // namespace frustum_ref
