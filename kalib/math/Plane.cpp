/*
 * Builds, classifies and intersects planes. FromPoints and HeightFit set the normal first and
 * derive d last, from a point on the plane, because Normalize scales the normal and leaves d as it
 * was. Type compares components with exact zero, so a nearly axial normal counts as axial only
 * after it has been snapped.
 */
#include "kalib/math/Plane.h"

#include "kalib/Str.h"
#include "kalib/math/Matrix.h"

const kaPlane plane_origin(0.0f, 0.0f, 0.0f, 0.0f);

float kaPlane::Normalize(bool fixDegenerate) {
	const float length = Normal().Normalize();
	if (fixDegenerate) {
		FixDegenerateNormal();
	}
	return length;
}

bool kaPlane::FixDegeneracies(float distEpsilon) {
	const bool fixedNormal = FixDegenerateNormal();
	// only an axial plane may move onto the integer grid
	if (fixedNormal) {
		// With distEpsilon 0.01 a d of 4.995 becomes 5, while 4.98 stays. The return value reports
		// the normal alone.
		const float nearest = rintf(d);
		if (kaMath::Fabs(d - nearest) < distEpsilon) {
			d = nearest;
		}
	}
	return fixedNormal;
}

int kaPlane::Type() const {
	const float x = a, y = b, z = c;
	if (x != 0.0f) {
		if (y != 0.0f) {
			return z != 0.0f ? PLANETYPE_NONAXIAL : PLANETYPE_ZEROZ;
		}
		if (z != 0.0f) {
			return PLANETYPE_ZEROY;
		}
		return x > 0.0f ? PLANETYPE_X : PLANETYPE_NEGX;
	}
	if (y == 0.0f) {
		// the all-zero normal counts as -Z
		return z > 0.0f ? PLANETYPE_Z : PLANETYPE_NEGZ;
	}
	if (z != 0.0f) {
		return PLANETYPE_ZEROX;
	}
	return y > 0.0f ? PLANETYPE_Y : PLANETYPE_NEGY;
}

bool kaPlane::FromPoints(const kaVec3 &p1, const kaVec3 &p2, const kaVec3 &p3, bool fixDegenerate) {
	// Points (1,0,0), (0,0,0), (0,1,0) give (1,0,0) x (0,1,0) = (0,0,1); swapping p1 and p3 turns
	// the plane over.
	Normal() = (p1 - p2).Cross(p3 - p2);
	if (Normalize(fixDegenerate) == 0.0f) {
		return false;
	}
	d = -(Normal() * p2);
	return true;
}

bool kaPlane::HeightFit(const kaVec3 *points, const int numPoints) {
	if (numPoints <= 0) {
		return false;
	}
	if (numPoints == 1) {
		a = 0.0f;
		b = 0.0f;
		c = 1.0f;
		d = -points[0].z;
		return true;
	}
	if (numPoints == 2) {
		// (dir x up) x dir: the steepest plane that contains the segment
		const kaVec3 dir = points[1] - points[0];
		Normal() = kaVec3(-dir.x * dir.z, -dir.y * dir.z, dir.x * dir.x + dir.y * dir.y);
		Normalize(true);
		d = -(Normal() * points[0]);
		return true;
	}

	kaVec3 average(0.0f, 0.0f, 0.0f);
	for (int i = 0; i < numPoints; i++) {
		average += points[i];
	}
	average *= 1.0f / numPoints;

	float sumXX = 0.0f, sumXY = 0.0f, sumXZ = 0.0f, sumYY = 0.0f, sumYZ = 0.0f;
	for (int i = 0; i < numPoints; i++) {
		// Offsets from the average remove the constant term and leave two equations for the
		// slopes. Points (0,0,0), (1,0,1), (0,1,0), (1,1,1) give sumXX, sumYY and sumXZ of 1 and
		// the other sums 0, so the normal before scaling is (-1,0,1), the plane z = x.
		const kaVec3 dir = points[i] - average;
		sumXX += dir.x * dir.x;
		sumXY += dir.x * dir.y;
		sumXZ += dir.x * dir.z;
		sumYY += dir.y * dir.y;
		sumYZ += dir.y * dir.z;
	}
	kaMat2 m(sumXX, sumXY, sumXY, sumYY);
	if (!m.InverseSelf()) {
		return false;
	}
	a = -sumXZ * m[0][0] - sumYZ * m[0][1];
	b = -sumXZ * m[1][0] - sumYZ * m[1][1];
	c = 1.0f;
	Normalize(true);
	d = -(a * average.x + b * average.y + c * average.z);
	return true;
}

bool kaPlane::PlaneIntersection(const kaPlane &plane, kaVec3 &start, kaVec3 &dir) const {
	const float lenA = a * a + b * b + c * c;
	const float lenB = plane.a * plane.a + plane.b * plane.b + plane.c * plane.c;
	const float dotAB = a * plane.a + b * plane.b + c * plane.c;
	// This is the squared length of the cross product of the normals, so for unit normals the
	// limit below rejects angles under about 0.001 radians. Doubles limit the loss when nearly
	// equal products are subtracted.
	const double det = double(lenA) * lenB - double(dotAB) * dotAB;
	if (kaMath::Fabs(float(det)) < 1e-6f) {
		return false;
	}
	const double invDet = 1.0 / det;
	// The weights make start satisfy both plane equations and be the point of the line nearest the
	// origin: x = 2 and y = 3 give f0 = 2, f1 = 3 and start (2,3,0).
	const float f0 = float((double(dotAB) * plane.d - double(lenB) * d) * invDet);
	const float f1 = float((double(dotAB) * d - double(lenA) * plane.d) * invDet);
	dir = Normal().Cross(plane.Normal());
	start = f0 * Normal() + f1 * plane.Normal();
	return true;
}

const char *kaPlane::ToString(int precision) const {
	return kaStr::FloatArrayToString(ToFloatPtr(), GetDimension(), precision);
}
