/*
 * Measures, tests and builds axis-aligned boxes held as two corners, b[0] the minimum and b[1] the
 * maximum on each axis. The plane, line and transform code works from a centre and half-sizes
 * derived from those corners, which assumes the minimum does not exceed the maximum. Boxes for
 * moving shapes enclose the whole path: a translation stretches one side per axis, while a
 * rotation joins the boxes of corner arcs or, from 180 degrees up, falls back to a cube.
 */
#include "kalib/bv/Bounds.h"

const kaBounds bounds_zero(vec3_origin, vec3_origin);

// Distance from the coordinate origin to the farthest corner, found by taking the larger magnitude
// on each axis. For corners (-3,0,0) and (1,4,0) it takes 3, 4 and 0 and gives 5.
float kaBounds::GetRadius() const {
	float total = 0.0f;
	for (int i = 0; i < 3; i++) {
		const float b0 = kaMath::Fabs(b[0][i]);
		const float b1 = kaMath::Fabs(b[1][i]);
		total += b0 > b1 ? b0 * b0 : b1 * b1;
	}
	return kaMath::Sqrt(total);
}

float kaBounds::GetRadius(const kaVec3 &center) const {
	float total = 0.0f;
	for (int i = 0; i < 3; i++) {
		// The signs of d0 and d1 do not matter, so the centre may lie outside the bounds.
		const float d0 = center[i] - b[0][i];
		const float d1 = b[1][i] - center[i];
		total += kaMath::Fabs(d0) > kaMath::Fabs(d1) ? d0 * d0 : d1 * d1;
	}
	return kaMath::Sqrt(total);
}

// Returns true only if a side moved; a point inside or on the surface changes nothing.
bool kaBounds::AddPoint(const kaVec3 &v) {
	bool expanded = false;
	for (int i = 0; i < 3; i++) {
		// not else: the first point of cleared bounds sets both corners
		if (v[i] < b[0][i]) {
			b[0][i] = v[i];
			expanded = true;
		}
		if (v[i] > b[1][i]) {
			b[1][i] = v[i];
			expanded = true;
		}
	}
	return expanded;
}

kaBounds kaBounds::operator+(const kaBounds &a) const {
	kaBounds sum = *this;
	sum.AddBounds(a);
	return sum;
}

// Shrinks these bounds by the opposite corners of a: -4..4 less -1..1 gives -3..3. They must be
// strictly larger than a on every axis, or the corners would meet or swap.
kaBounds kaBounds::operator-(const kaBounds &a) const {
	assert( b[1][0] - b[0][0] > a.b[1][0] - a.b[0][0] && b[1][1] - b[0][1] > a.b[1][1] - a.b[0][1] &&
		b[1][2] - b[0][2] > a.b[1][2] - a.b[0][2] );
	return kaBounds(b[0] + a.b[1], b[1] + a.b[0]);
}

namespace {

// The distance of the centre from the plane and the half-size of the bounds
// along the plane's normal.
void CenterAndHalfSize(const kaVec3 b[2], const kaPlane &plane, float &d1, float &d2) {
	const kaVec3 center = (b[0] + b[1]) * 0.5f;
	d1 = plane.Distance(center);
	d2 = kaMath::Fabs((b[1][0] - center[0]) * plane.a) + kaMath::Fabs((b[1][1] - center[1]) * plane.b) +
		kaMath::Fabs((b[1][2] - center[2]) * plane.c);
}

}  // namespace

// Signed gap between plane and bounds, 0 when they touch or cross. With the centre at distance 5
// and a half-size of 1 along the normal it is 4; with the centre at -5 it is -4.
float kaBounds::PlaneDistance(const kaPlane &plane) const {
	float d1, d2;
	CenterAndHalfSize(b, plane, d1, d2);
	if (d1 - d2 > 0.0f) {
		return d1 - d2;
	}
	if (d1 + d2 < 0.0f) {
		return d1 + d2;
	}
	return 0.0f;
}

int kaBounds::PlaneSide(const kaPlane &plane, float epsilon) const {
	float d1, d2;
	CenterAndHalfSize(b, plane, d1, d2);
	// Both comparisons are strict, so bounds exactly epsilon away still count as crossing.
	if (d1 - d2 > epsilon) {
		return SIDE_FRONT;
	}
	if (d1 + d2 < -epsilon) {
		return SIDE_BACK;
	}
	return SIDE_CROSS;
}

bool kaBounds::LineIntersection(const kaVec3 &start, const kaVec3 &end) const {
	const kaVec3 center = (b[0] + b[1]) * 0.5f;
	const kaVec3 extents = b[1] - center;
	// Half the segment, to match the half-sizes of the box: on each axis the two overlap when the
	// distance between centres is at most the sum of the halves. Touching therefore counts as a
	// hit, and a zero-length segment becomes a point test.
	const kaVec3 lineDir = (end - start) * 0.5f;
	const kaVec3 lineCenter = start + lineDir;
	const kaVec3 dir = lineCenter - center;

	// separating axes: the three box axes, then the three cross products with the line
	const float ld[3] = { kaMath::Fabs(lineDir[0]), kaMath::Fabs(lineDir[1]), kaMath::Fabs(lineDir[2]) };
	for (int i = 0; i < 3; i++) {
		if (kaMath::Fabs(dir[i]) > extents[i] + ld[i]) {
			return false;
		}
	}
	const kaVec3 cross = lineDir.Cross(dir);
	if (kaMath::Fabs(cross[0]) > extents[1] * ld[2] + extents[2] * ld[1]) {
		return false;
	}
	if (kaMath::Fabs(cross[1]) > extents[0] * ld[2] + extents[2] * ld[0]) {
		return false;
	}
	if (kaMath::Fabs(cross[2]) > extents[0] * ld[1] + extents[1] * ld[0]) {
		return false;
	}
	return true;
}

bool kaBounds::RayIntersection(const kaVec3 &start, const kaVec3 &dir, float &scale) const {
	int axis = -1;
	int inside = 0;
	for (int i = 0; i < 3; i++) {
		int side;
		if (start[i] < b[0][i]) {
			side = 0;
		} else if (start[i] > b[1][i]) {
			side = 1;
		} else {
			inside++;
			continue;
		}
		// No crossing can be computed for a parallel axis. Start stays outside on it, so the final
		// range check, or the inside count if no axis was chosen, rejects the ray.
		if (dir[i] == 0.0f) {
			continue;
		}
		const float f = start[i] - b[side][i];
		// the later, larger crossing wins; a tie keeps the earlier axis
		if (axis < 0 || kaMath::Fabs(f) > kaMath::Fabs(dir[i] * scale)) {
			scale = -f / dir[i];
			axis = i;
		}
	}
	if (axis < 0) {
		scale = 0.0f;
		return inside == 3;
	}
	const int j = (axis + 1) % 3;
	const int k = (axis + 2) % 3;
	const float hitJ = start[j] + scale * dir[j];
	const float hitK = start[k] + scale * dir[k];
	return hitJ >= b[0][j] && hitJ <= b[1][j] && hitK >= b[0][k] && hitK <= b[1][k];
}

// Projects the half-sizes onto each world axis through absolute values, so the result encloses the
// turned box: half-sizes (2,1,1) turned 90 degrees about z become (1,2,1). The corners are written
// last, so bounds may be this same object.
void kaBounds::FromTransformedBounds(const kaBounds &bounds, const kaVec3 &origin, const kaMat3 &axis) {
	const kaVec3 center = (bounds.b[0] + bounds.b[1]) * 0.5f;
	const kaVec3 extents = bounds.b[1] - center;
	kaVec3 rotatedExtents;
	for (int i = 0; i < 3; i++) {
		rotatedExtents[i] = kaMath::Fabs(extents[0] * axis[0][i]) + kaMath::Fabs(extents[1] * axis[1][i]) +
			kaMath::Fabs(extents[2] * axis[2][i]);
	}
	const kaVec3 worldCenter = origin + center * axis;
	b[0] = worldCenter - rotatedExtents;
	b[1] = worldCenter + rotatedExtents;
}

// With no points the bounds stay cleared.
void kaBounds::FromPoints(const kaVec3 *points, const int numPoints) {
	Clear();
	for (int i = 0; i < numPoints; i++) {
		for (int j = 0; j < 3; j++) {
			if (b[0][j] > points[i][j]) {
				b[0][j] = points[i][j];
			}
			if (b[1][j] < points[i][j]) {
				b[1][j] = points[i][j];
			}
		}
	}
}

void kaBounds::FromPointTranslation(const kaVec3 &point, const kaVec3 &translation) {
	for (int i = 0; i < 3; i++) {
		if (translation[i] < 0.0f) {
			b[0][i] = point[i] + translation[i];
			b[1][i] = point[i];
		} else {
			b[0][i] = point[i];
			b[1][i] = point[i] + translation[i];
		}
	}
}

void kaBounds::FromBoundsTranslation(const kaBounds &bounds, const kaVec3 &origin, const kaMat3 &axis,
	const kaVec3 &translation) {
	if (axis.Compare(mat3_identity)) {
		b[0] = bounds.b[0] + origin;
		b[1] = bounds.b[1] + origin;
	} else {
		FromTransformedBounds(bounds, origin, axis);
	}
	// Only the side facing the movement is pushed out, so the result covers both the start and the
	// end position.
	for (int i = 0; i < 3; i++) {
		if (translation[i] < 0.0f) {
			b[0][i] += translation[i];
		} else {
			b[1][i] += translation[i];
		}
	}
}

namespace {

// The hull of the arc that start sweeps under a turn of less than 180 degrees:
// the two ends, widened on each axis where the arc passes an extreme of its circle.
kaBounds BoundsForPointRotation(const kaVec3 &start, const kaRotation &rotation) {
	const kaMat3 &axis = rotation.ToMat3();
	const kaVec3 &origin = rotation.GetOrigin();
	const kaVec3 &vec = rotation.GetVec();

	const kaVec3 local = start - origin;
	const kaVec3 end = origin + local * axis;
	// The foot of the point on the rotation axis, which is the centre of its circle. This and the
	// radius below need vec to have unit length.
	const kaVec3 center = origin + vec * (local * vec);
	const kaVec3 startArm = start - center;
	const kaVec3 endArm = end - center;
	const float radiusSqr = startArm.LengthSqr();
	// Each component gives, up to a common factor, the speed along that world axis. Opposite signs
	// at the two ends mean the arc turned back in between and passed an extreme.
	const kaVec3 startTurn = startArm.Cross(vec);
	const kaVec3 endTurn = endArm.Cross(vec);

	kaVec3 mins, maxs;
	for (int i = 0; i < 3; i++) {
		const float low = start[i] < end[i] ? start[i] : end[i];
		const float high = start[i] < end[i] ? end[i] : start[i];
		if ((startTurn[i] > 0.0f && endTurn[i] < 0.0f) || (startTurn[i] < 0.0f && endTurn[i] > 0.0f)) {
			const float radius = kaMath::Sqrt(radiusSqr * (1.0f - vec[i] * vec[i]));
			// The middle of the chord tells which extreme was passed. About z, an arc from arm
			// (1,-1,0) to (1,1,0) has its middle at x = 1, so x runs from 1 to the radius, 1.414,
			// while y does not turn back and keeps -1..1.
			if ((start[i] + end[i]) * 0.5f - center[i] > 0.0f) {
				mins[i] = low;
				maxs[i] = center[i] + radius;
			} else {
				mins[i] = center[i] - radius;
				maxs[i] = high;
			}
		} else {
			mins[i] = low;
			maxs[i] = high;
		}
	}
	return kaBounds(mins, maxs);
}

// The cube of half-size radius about the rotation's origin: every point within
// radius of the origin stays within it under any turn about an axis through it.
kaBounds CubeAboutRotationOrigin(const kaRotation &rotation, float radius) {
	const kaVec3 &origin = rotation.GetOrigin();
	return kaBounds(kaVec3(origin.x - radius, origin.y - radius, origin.z - radius),
		kaVec3(origin.x + radius, origin.y + radius, origin.z + radius));
}

}  // namespace

void kaBounds::FromPointRotation(const kaVec3 &point, const kaRotation &rotation) {
	// The sign test needs less than half a turn: after 360 degrees both ends coincide, and the arc
	// would shrink to a point.
	if (kaMath::Fabs(rotation.GetAngle()) < 180.0f) {
		*this = BoundsForPointRotation(point, rotation);
	} else {
		*this = CubeAboutRotationOrigin(rotation, (point - rotation.GetOrigin()).Length());
	}
}

void kaBounds::FromBoundsRotation(const kaBounds &bounds, const kaVec3 &origin, const kaMat3 &axis,
	const kaRotation &rotation) {
	if (kaMath::Fabs(rotation.GetAngle()) < 180.0f) {
		kaVec3 corners[8];
		bounds.ToPoints(corners);
		*this = BoundsForPointRotation(origin + corners[0] * axis, rotation);
		// Each point of the box is a weighted mean of the corners and stays so while turning, so
		// the eight corner arcs bound the path of the whole box.
		for (int i = 1; i < 8; i++) {
			AddBounds(BoundsForPointRotation(origin + corners[i] * axis, rotation));
		}
	} else {
		// the placed bounds lie within |extents| of their centre, which turns about
		// the rotation's origin at a fixed distance
		const kaVec3 center = (bounds.b[0] + bounds.b[1]) * 0.5f;
		const kaVec3 worldCenter = origin + center * axis;
		const float radius = (worldCenter - rotation.GetOrigin()).Length() + (bounds.b[1] - center).Length();
		*this = CubeAboutRotationOrigin(rotation, radius);
	}
}

// Corners 0 to 3 go round the minimum z face as (min,min), (max,min), (max,max), (min,max) in x
// and y; 4 to 7 repeat that order at maximum z. The exclusive or makes neighbours in a face differ
// on one axis only.
void kaBounds::ToPoints(kaVec3 points[8]) const {
	for (int i = 0; i < 8; i++) {
		points[i][0] = b[(i ^ (i >> 1)) & 1][0];
		points[i][1] = b[(i >> 1) & 1][1];
		points[i][2] = b[i >> 2][2];
	}
}
