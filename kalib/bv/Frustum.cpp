/*
 * Builds, resizes and tests a view pyramid cut off by a near and a far plane. axis[0] points
 * forward from the apex at origin, axis[1] left and axis[2] up; dLeft and dUp are half sizes at
 * the far plane, so at depth x the half width is dLeft * invFar * x. Culling and line tests first
 * move their subject into this frame, where the planes depend on four distances alone, and then
 * call the Local methods. invFar has to follow each change of dFar, which is why resizing goes
 * through MoveFarDistance.
 */
#include "kalib/bv/Frustum.h"

#include <alloca.h>

#include "kalib/bv/FrustumLocal.h"
#include "kalib/geometry/Winding.h"

using namespace kaFrustumLocal;

void kaFrustum::SetSize(float dNear, float dFar, float dLeft, float dUp) {
	assert( dNear >= 0.0f && dFar > dNear && dLeft > 0.0f && dUp > 0.0f );
	this->dNear = dNear;
	this->dFar = dFar;
	this->dLeft = dLeft;
	this->dUp = dUp;
	this->invFar = 1.0f / dFar;
}

// Scales the half sizes with the distance, so the side planes stay where they are: moving dFar
// from 100 to 200 turns a dLeft of 50 into 100. The ratio must be taken before the old dFar is
// overwritten.
void kaFrustum::MoveFarDistance(float dFar) {
	assert( dFar > this->dNear );
	const float scale = dFar / this->dFar;
	this->dFar = dFar;
	this->dLeft *= scale;
	this->dUp *= scale;
	this->invFar = 1.0f / dFar;
}

kaFrustum kaFrustum::LocalFrustum(const kaFrustum &frustum) const {
	kaFrustum local = frustum;
	local.origin = ToLocal(frustum.origin);
	for (int i = 0; i < 3; i++) {
		local.axis[i].Set(frustum.axis[i] * axis[0], frustum.axis[i] * axis[1], frustum.axis[i] * axis[2]);
	}
	return local;
}

// Bit 1 of the index selects +left and bit 0 selects +up, so corners 1 and 2 are diagonal and this
// is not a loop around the face. With dNear 10, dFar 100 and dLeft 50 the near half width is 5; a
// dNear of 0 puts the four corners in the apex.
void kaFrustum::NearIndexPoints(kaVec3 indexPoints[4]) const {
	const kaVec3 nearCenter = origin + dNear * axis[0];
	const kaVec3 nearLeft = (dNear * dLeft * invFar) * axis[1];
	const kaVec3 nearUp = (dNear * dUp * invFar) * axis[2];
	indexPoints[0] = nearCenter - nearLeft - nearUp;
	indexPoints[1] = nearCenter - nearLeft + nearUp;
	indexPoints[2] = nearCenter + nearLeft - nearUp;
	indexPoints[3] = nearCenter + nearLeft + nearUp;
}

void kaFrustum::ToIndexPoints(kaVec3 indexPoints[8]) const {
	NearIndexPoints(indexPoints);
	const kaVec3 farCenter = origin + dFar * axis[0];
	const kaVec3 farLeft = dLeft * axis[1];
	const kaVec3 farUp = dUp * axis[2];
	indexPoints[4] = farCenter - farLeft - farUp;
	indexPoints[5] = farCenter - farLeft + farUp;
	indexPoints[6] = farCenter + farLeft - farUp;
	indexPoints[7] = farCenter + farLeft + farUp;
}

void kaFrustum::ToIndexPointsAndCornerVecs(kaVec3 indexPoints[8], kaVec3 cornerVecs[4]) const {
	NearIndexPoints(indexPoints);
	const kaVec3 farForward = dFar * axis[0];
	const kaVec3 farLeft = dLeft * axis[1];
	const kaVec3 farUp = dUp * axis[2];
	cornerVecs[0] = farForward - farLeft - farUp;
	cornerVecs[1] = farForward - farLeft + farUp;
	cornerVecs[2] = farForward + farLeft - farUp;
	cornerVecs[3] = farForward + farLeft + farUp;
	for (int k = 0; k < 4; k++) {
		indexPoints[4 + k] = origin + cornerVecs[k];
	}
}

// Gives the range of base + n * (p - origin) over the frustum. A linear function peaks at a
// corner, and near corners are scaled-down far corners, so the sign at the far end tells which end
// of a ray is the extreme one. With dNear 10, dFar 100 and dLeft 50, n = axis[0] gives base + 10
// to base + 100, and n = axis[1] gives base - 50 to base + 50.
void kaFrustum::CornerExtremes(const kaVec3 &n, float base, float &dMin, float &dMax) const {
	const float a0 = n * axis[0];
	const float a1 = kaMath::Fabs(n * axis[1]);
	const float a2 = kaMath::Fabs(n * axis[2]);
	// the corner rays lowest and highest along n, taken at their far end when the
	// ray runs that way and at their near end otherwise
	const float farLow = dFar * a0 - dLeft * a1 - dUp * a2;
	const float farHigh = dFar * a0 + dLeft * a1 + dUp * a2;
	const float nearForward = dNear * a0;
	const float nearSide = (dNear * dLeft * invFar) * a1 + (dNear * dUp * invFar) * a2;
	dMin = base + (SignBit(farLow) ? farLow : nearForward - nearSide);
	dMax = base + (SignBit(-farHigh) ? farHigh : nearForward + nearSide);
}

void kaFrustum::AxisProjection(const kaVec3 &dir, float &min, float &max) const {
	CornerExtremes(dir, dir * origin, min, max);
}

void kaFrustum::AxisProjection(const kaVec3 indexPoints[8], const kaVec3 cornerVecs[4], const kaVec3 &dir, float &min,
	float &max) const {
	int iMin, iMax;
	ExtremeCorners(dir * axis[1], dir * axis[2], [&](int k) { return dir * cornerVecs[k]; }, iMin, iMax);
	min = dir * indexPoints[iMin];
	max = dir * indexPoints[iMax];
}

float kaFrustum::PlaneDistance(const kaPlane &plane) const {
	float dMin, dMax;
	CornerExtremes(plane.Normal(), plane.Distance(origin), dMin, dMax);
	if (dMin > 0.0f) {
		return dMin;
	}
	if (dMax < 0.0f) {
		return dMax;
	}
	return 0.0f;
}

int kaFrustum::PlaneSide(const kaPlane &plane, float epsilon) const {
	float dMin, dMax;
	CornerExtremes(plane.Normal(), plane.Distance(origin), dMin, dMax);
	if (dMin > epsilon) {
		return SIDE_FRONT;
	}
	if (dMax < epsilon) {
		return SIDE_BACK;
	}
	return SIDE_CROSS;
}

bool kaFrustum::CullPoint(const kaVec3 &point) const {
	const kaVec3 p = ToLocal(point);
	// Negated so that a NaN depth is culled. Points lying exactly on a plane are kept.
	if (!(dNear <= p.x) || p.x > dFar) {
		return true;
	}
	const float scale = p.x * invFar;
	return kaMath::Fabs(p.y) > dLeft * scale || kaMath::Fabs(p.z) > scale * dUp;
}

// Tests the frustum's own planes alone, so true proves the box is outside, while false can also
// come back for a box that misses the frustum near an edge.
bool kaFrustum::CullLocalBox(const kaVec3 &localOrigin, const kaVec3 &extents, const kaMat3 &localAxis) const {
	// near and far: the reach of the box along the view direction
	const float reach = kaMath::Fabs(extents[0] * localAxis[0].x) + kaMath::Fabs(extents[1] * localAxis[1].x) +
		kaMath::Fabs(extents[2] * localAxis[2].x);
	if (dNear - localOrigin.x - reach > 0.0f) {
		return true;
	}
	if (localOrigin.x - dFar - reach > 0.0f) {
		return true;
	}

	// the side planes: the box mirrored to the positive side tests the nearer plane
	for (int k = 1; k < 3; k++) {
		const float size = k == 1 ? dLeft : dUp;
		const float mirror = localOrigin[k] < 0.0f ? -1.0f : 1.0f;
		float spread = 0.0f;
		for (int i = 0; i < 3; i++) {
			// Both sides are multiplied by dFar to avoid dividing. With dFar 100, dLeft 50 and an
			// axis-aligned box at (40, 60, 0) of extents 10, spread is 500 + 1000 and the test
			// reads 6000 - 2000 - 1500 = 2500, so the box is culled.
			spread += kaMath::Fabs(extents[i] * (dFar * (mirror * localAxis[i][k]) - size * localAxis[i].x));
		}
		if (dFar * (mirror * localOrigin[k]) - size * localOrigin.x - spread > 0.0f) {
			return true;
		}
	}
	return false;
}

bool kaFrustum::CullBounds(const kaBounds &bounds) const {
	const kaVec3 center = (bounds[0] + bounds[1]) * 0.5f;
	const kaVec3 extents = bounds[1] - center;
	// Row i of the transposed axis is world axis i as seen in the frustum's frame, which is what
	// CullLocalBox expects of an axis-aligned box.
	return CullLocalBox(ToLocal(center), extents, axis.Transpose());
}

bool kaFrustum::CullBox(const kaBox &box) const {
	kaMat3 localAxis;
	for (int i = 0; i < 3; i++) {
		const kaVec3 &a = box.GetAxis()[i];
		localAxis[i].Set(a * axis[0], a * axis[1], a * axis[2]);
	}
	return CullLocalBox(ToLocal(box.GetCenter()), box.GetExtents(), localAxis);
}

bool kaFrustum::CullSphere(const kaSphere &sphere) const {
	const kaVec3 p = ToLocal(sphere.GetOrigin());
	const float r = sphere.GetRadius();
	if (r < dNear - p.x) {
		return true;
	}
	if (r < p.x - dFar) {
		return true;
	}
	const float rSqr = r * r;
	float d = kaMath::Fabs(p.y) * dFar - p.x * dLeft;
	// d is the distance from the side plane times the length of its normal, so squares are
	// compared instead of taking a root; d > 0 is checked first because squaring drops the sign.
	// With dFar 4 and dLeft 3, a centre at (2, 4, 0) has d = 10, a distance of 2: radius 1 is
	// culled, radius 2 is kept.
	if (d > 0.0f && d * d > rSqr * (dFar * dFar + dLeft * dLeft)) {
		return true;
	}
	d = kaMath::Fabs(p.z) * dFar - p.x * dUp;
	if (d > 0.0f && d * d > rSqr * (dFar * dFar + dUp * dUp)) {
		return true;
	}
	return false;
}

// Expects localFrustum and both corner arrays in this frustum's frame, as CullFrustum prepares
// them. If even the corner deepest inside a plane is beyond it, so is the whole frustum. The other
// frustum's planes are not tried, so false does not prove an overlap.
bool kaFrustum::CullLocalFrustum(const kaFrustum &localFrustum, const kaVec3 indexPoints[8],
	const kaVec3 cornerVecs[4]) const {
	const kaMat3 &la = localFrustum.axis;
	int iMin, iMax;

	// near and far: the other frustum's largest and smallest x
	ExtremeCorners(la[1].x, la[2].x, [&](int k) { return cornerVecs[k].x; }, iMin, iMax);
	if (!(dNear <= indexPoints[iMax].x)) {
		return true;
	}
	if (dFar < indexPoints[iMin].x) {
		return true;
	}

	// each side plane: the other frustum's corner deepest inside it
	const kaVec3 normals[4] = { kaVec3(-dLeft, dFar, 0.0f), kaVec3(-dLeft, -dFar, 0.0f), kaVec3(-dUp, 0.0f, dFar),
		kaVec3(-dUp, 0.0f, -dFar) };
	for (int plane = 0; plane < 4; plane++) {
		const kaVec3 &n = normals[plane];
		ExtremeCorners(n * la[1], n * la[2], [&](int k) { return n * cornerVecs[k]; }, iMin, iMax);
		const kaVec3 &p = indexPoints[iMin];
		bool outside;
		switch (plane) {
		case 0:
			outside = p.y > dLeft * invFar * p.x;
			break;
		case 1:
			outside = !(p.y >= -(p.x * dLeft * invFar));
			break;
		case 2:
			outside = p.z > dUp * invFar * p.x;
			break;
		default:
			outside = !(p.z >= -(p.x * dUp * invFar));
			break;
		}
		if (outside) {
			return true;
		}
	}
	return false;
}

bool kaFrustum::CullFrustum(const kaFrustum &frustum) const {
	const kaFrustum local = LocalFrustum(frustum);
	kaVec3 indexPoints[8], cornerVecs[4];
	local.ToIndexPointsAndCornerVecs(indexPoints, cornerVecs);
	return CullLocalFrustum(local, indexPoints, cornerVecs);
}

bool kaFrustum::BoundsCullLocalFrustum(const kaBounds &bounds, const kaFrustum &localFrustum,
	const kaVec3 indexPoints[8], const kaVec3 cornerVecs[4]) const {
	const kaMat3 &la = localFrustum.axis;
	for (int c = 0; c < 3; c++) {
		int iMin, iMax;
		ExtremeCorners(la[1][c], la[2][c], [&](int k) { return cornerVecs[k][c]; }, iMin, iMax);
		// The bounds and the frustum must share one frame, and touching counts as overlap.
		if (!(bounds[0][c] <= indexPoints[iMax][c])) {
			return true;
		}
		if (bounds[1][c] < indexPoints[iMin][c]) {
			return true;
		}
	}
	return false;
}

bool kaFrustum::CullLocalWinding(const kaVec3 *points, const int numPoints, int *pointCull) const {
	int culled = -1;
	for (int i = 0; i < numPoints; i++) {
		const kaVec3 &p = points[i];
		int bits = 0;
		if (!(p.x >= dNear)) {
			bits |= 1;
		}
		if (p.x > dFar) {
			bits |= 2;
		}
		if (kaMath::Fabs(p.y) > dLeft * invFar * p.x) {
			bits |= SignBit(p.y) ? 8 : 4;
		}
		if (kaMath::Fabs(p.z) > invFar * dUp * p.x) {
			bits |= SignBit(p.z) ? 32 : 16;
		}
		pointCull[i] = bits;
		// A bit survives the AND only if each point is beyond that same plane. Codes 5 and 4 leave
		// 4 and the winding is culled; 4 and 8 leave 0 and it is kept, even if it passes the
		// frustum by. An empty winding is culled.
		culled &= bits;
	}
	return numPoints < 1 || culled != 0;
}

bool kaFrustum::CullWinding(const kaWinding &winding) const {
	const int n = winding.GetNumPoints();
	// Both arrays live on the stack until this method returns, so the asserts bound their size and
	// pointCull must not be handed out.
	assert( (n * sizeof( kaVec3 ))<size_t(KA_MAX_ALLOCA_SIZE) );
	assert( (n * sizeof( int ))<size_t(KA_MAX_ALLOCA_SIZE) );
	kaVec3 *localPoints = static_cast<kaVec3 *>(alloca(n * sizeof(kaVec3)));
	int *pointCull = static_cast<int *>(alloca(n * sizeof(int)));
	for (int i = 0; i < n; i++) {
		localPoints[i] = ToLocal(winding[i].ToVec3());
	}
	return CullLocalWinding(localPoints, n, pointCull);
}

// Negative inside, positive outside, and linear along a line, so values d1 and d2 at its ends
// place the crossing at d1 / (d1 - d2). Side values are not true distances, but that scale cancels
// in the fraction.
float kaFrustum::PlaneValue(int plane, const kaVec3 &p) const {
	switch (plane) {
	case PLANE_NEAR:
		return dNear - p.x;
	case PLANE_FAR:
		return p.x - dFar;
	case PLANE_LEFT:
		return dFar * p.y - dLeft * p.x;
	case PLANE_RIGHT:
		return -dFar * p.y - dLeft * p.x;
	case PLANE_UP:
		return dFar * p.z - dUp * p.x;
	default:
		return -dFar * p.z - dUp * p.x;
	}
}

bool kaFrustum::InFace(int plane, const kaVec3 &start, const kaVec3 &dir, float f) const {
	const float leftScale = dLeft * invFar;
	const float upScale = dUp * invFar;
	// The plane's own coordinate is taken as met instead of being recomputed, so rounding cannot
	// reject a crossing on the plane that produced it.
	if (plane == PLANE_NEAR || plane == PLANE_FAR) {
		const float x = plane == PLANE_NEAR ? dNear : dFar;
		return kaMath::Fabs(start.y + f * dir.y) <= leftScale * x && kaMath::Fabs(start.z + f * dir.z) <= upScale * x;
	}
	const float x = start.x + f * dir.x;
	if (!(dNear <= x && x <= dFar)) {
		return false;
	}
	if (plane == PLANE_LEFT || plane == PLANE_RIGHT) {
		return kaMath::Fabs(start.z + f * dir.z) <= upScale * x;
	}
	return kaMath::Fabs(start.y + f * dir.y) <= leftScale * x;
}

bool kaFrustum::LocalLineIntersection(const kaVec3 &start, const kaVec3 &end) const {
	const kaVec3 dir = end - start;
	// either end strictly inside every plane (a value of exactly +0 is outside)
	bool startInside = true;
	bool endInside = true;
	// With dNear at 0 the near face shrinks to the apex and is skipped. The side planes still keep
	// out points behind the apex: the left and right values add up to -2 * dLeft * x, so both can
	// be negative only for positive x.
	for (int plane = dNear > 0.0f ? PLANE_NEAR : PLANE_FAR; plane < NUM_PLANES; plane++) {
		const float d1 = PlaneValue(plane, start);
		const float d2 = PlaneValue(plane, end);
		startInside &= SignBit(d1);
		endInside &= SignBit(d2);
		if (Crosses(d1, d2) && InFace(plane, start, dir, d1 / (d1 - d2))) {
			return true;
		}
	}
	return startInside || endInside;
}

bool kaFrustum::LocalRayIntersection(const kaVec3 &start, const kaVec3 &dir, float &scale1, float &scale2) const {
	const kaVec3 end = start + dir;
	// Starts as an empty interval with the limits reversed. If no face is hit it stays so, which
	// is how RayIntersection tells a miss from a hit; the return value here says only whether the
	// start is inside.
	scale1 = kaMath::INFINITY;
	scale2 = -kaMath::INFINITY;
	bool startInside = true;
	for (int plane = dNear > 0.0f ? PLANE_NEAR : PLANE_FAR; plane < NUM_PLANES; plane++) {
		const float d1 = PlaneValue(plane, start);
		const float d2 = PlaneValue(plane, end);
		startInside &= SignBit(d1);
		if (d1 != d2) {
			const float f = d1 / (d1 - d2);
			if (InFace(plane, start, dir, f)) {
				if (f < scale1) {
					scale1 = f;
				}
				if (f > scale2) {
					scale2 = f;
				}
			}
		}
	}
	return startInside;
}

bool kaFrustum::LineIntersection(const kaVec3 &start, const kaVec3 &end) const {
	return LocalLineIntersection(ToLocal(start), ToLocal(end));
}

bool kaFrustum::RayIntersection(const kaVec3 &start, const kaVec3 &dir, float &scale1, float &scale2) const {
	// A direction is turned but not moved, so it cannot go through ToLocal.
	const kaVec3 localDir(dir * axis[0], dir * axis[1], dir * axis[2]);
	const bool inside = LocalRayIntersection(ToLocal(start), localDir, scale1, scale2);
	return inside || scale1 <= scale2;
}

bool kaFrustum::FromProjection(const kaBounds &bounds, const kaVec3 &projectionOrigin, const float dFar) {
	return FromProjection(kaBox(bounds), projectionOrigin, dFar);
}

bool kaFrustum::FromProjection(const kaBox &box, const kaVec3 &projectionOrigin, const float dFar) {
	assert( dFar > 0.0f );
	// Cleared first so that a false return leaves these three at 0. By then axis may already have
	// been rewritten.
	this->dNear = this->dFar = this->invFar = 0.0f;

	kaVec3 dir = box.GetCenter() - projectionOrigin;
	if (dir.Normalize() == 0.0f) {
		return false;
	}

	// the box axis with the largest extent squared over its share of the view
	// direction orients the side axis
	const kaVec3 &e = box.GetExtents();
	const kaMat3 &boxAxis = box.GetAxis();
	int b = 0;
	// Compares extent squared over share by cross multiplication, so an axis at right angles to
	// the view, with share 0, needs no division. Extents 1 and 2 with equal shares of 0.5 compare
	// 0.5 with 2 and pick axis 1.
	if (e[0] * e[0] * kaMath::Fabs(dir * boxAxis[1]) < e[1] * e[1] * kaMath::Fabs(dir * boxAxis[0])) {
		b = 1;
	}
	if (e[b] * e[b] * kaMath::Fabs(dir * boxAxis[2]) < e[2] * e[2] * kaMath::Fabs(dir * boxAxis[b])) {
		b = 2;
	}

	kaVec3 corners[8];
	box.ToPoints(corners);
	for (int pass = 0; pass < 2; pass++) {
		axis[0] = dir;
		axis[1] = boxAxis[b] - (dir * boxAxis[b]) * dir;
		axis[1].Normalize();
		axis[2] = axis[0].Cross(axis[1]);

		float x[8], y[8], z[8];
		for (int i = 0; i < 8; i++) {
			const kaVec3 d = corners[i] - projectionOrigin;
			x[i] = d * axis[0];
			y[i] = d * axis[1];
			z[i] = d * axis[2];
			// Keeps the corners in front of the apex, so the divisions by x and the
			// cross-multiplied comparisons below cannot change sign.
			if (x[i] <= 1.0f) {
				return false;
			}
		}

		// the nearest corner and the extreme side ratios, compared by cross
		// multiplication (every x is above 1)
		int nearest = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
		for (int i = 1; i < 8; i++) {
			if (x[i] < x[nearest]) {
				nearest = i;
			}
			if (y[i] * x[minY] < y[minY] * x[i]) {
				minY = i;
			} else if (y[i] * x[maxY] > y[maxY] * x[i]) {
				maxY = i;
			}
			if (z[i] * x[minZ] < z[minZ] * x[i]) {
				minZ = i;
			} else if (z[i] * x[maxZ] > z[maxZ] * x[i]) {
				maxZ = i;
			}
		}

		if (pass == 0) {
			// aim midway, in angle, between the extreme corners and look again
			const float angleY = (kaMath::FastArcTan(y[minY], x[minY]) + kaMath::FastArcTan(y[maxY], x[maxY])) * 0.5f;
			const float angleZ = (kaMath::FastArcTan(z[minZ], x[minZ]) + kaMath::FastArcTan(z[maxZ], x[maxZ])) * 0.5f;
			// The second pass repeats the measurement about this direction, because a frustum is
			// symmetric and aiming at the box centre can waste room on one side.
			dir = axis[0] + kaMath::FastTan(angleY) * axis[1] + kaMath::FastTan(angleZ) * axis[2];
			dir.Normalize();
			continue;
		}

		origin = projectionOrigin;
		this->dFar = dFar;
		invFar = 1.0f / dFar;
		const float ratioY = kaMath::Fabs(y[minY] / x[minY]);
		const float ratioZ = kaMath::Fabs(z[minZ] / x[minZ]);
		const float otherY = kaMath::Fabs(y[maxY] / x[maxY]);
		const float otherZ = kaMath::Fabs(z[maxZ] / x[maxZ]);
		// The wider side sets the half size: ratios of -0.2 and 0.3 with dFar 100 give a dLeft of
		// 30.
		dLeft = dFar * (ratioY > otherY ? ratioY : otherY);
		dUp = dFar * (ratioZ > otherZ ? ratioZ : otherZ);
		dNear = x[nearest];
	}
	return true;
}

bool kaFrustum::FromProjection(const kaSphere &sphere, const kaVec3 &projectionOrigin, const float dFar) {
	assert( dFar > 0.0f );
	const kaVec3 d = sphere.GetOrigin() - projectionOrigin;
	const float dist = 1.0f / kaMath::InvSqrt(d.LengthSqr());
	const float r = sphere.GetRadius();
	if (dist <= r + 1.0f) {
		this->dNear = this->dFar = this->invFar = 0.0f;
		return false;
	}
	origin = projectionOrigin;
	axis = (d / dist).ToMat3();
	// the tangent length and the radius of the circle where the cone touches the sphere
	const float t = kaMath::Sqrt(dist * dist - r * r);
	const float w = t * r / dist;
	dNear = dist - r;
	this->dFar = dFar;
	// This ratio is the tangent of the cone's half angle. With dist 5 and r 3, t is 4, w is 2.4
	// and the root is 3.2, so the ratio is 0.75 and a dFar of 100 gives half sizes of 75.
	dLeft = dUp = dFar * w / kaMath::Sqrt(t * t - w * w);
	invFar = 1.0f / dFar;
	return true;
}

// extent is a depth from the apex. One at or before the near plane cannot become the far distance,
// so the frustum is left 1 unit deep and false is returned. Otherwise the far plane moves to
// extent, outwards as well as inwards.
bool kaFrustum::MoveFarToExtent(float extent) {
	if (extent > dNear) {
		MoveFarDistance(extent);
		return true;
	}
	MoveFarDistance(dNear + 1.0f);
	return false;
}

bool kaFrustum::ConstrainToBounds(const kaBounds &bounds) {
	const kaVec3 center = (bounds[0] + bounds[1]) * 0.5f;
	const kaVec3 half = bounds[1] - center;
	const float reach =
		kaMath::Fabs(half[0] * axis[0][0]) + kaMath::Fabs(half[1] * axis[0][1]) + kaMath::Fabs(half[2] * axis[0][2]);
	// Depths along axis[0] are measured from the world origin, so the apex's own depth is
	// subtracted. A centre at depth 50 with reach 10 and an apex at depth 5 gives 55.
	return MoveFarToExtent(axis[0] * center + reach - axis[0] * origin);
}

bool kaFrustum::ConstrainToBox(const kaBox &box) {
	return MoveFarToExtent(axis[0] * box.GetCenter() + BoxReach(box, axis[0]) - axis[0] * origin);
}

bool kaFrustum::ConstrainToSphere(const kaSphere &sphere) {
	return MoveFarToExtent(axis[0] * sphere.GetOrigin() + sphere.GetRadius() - axis[0] * origin);
}

void kaFrustum::DepthRange(const kaFrustum &frustum, float &min, float &max) const {
	kaVec3 indexPoints[8], cornerVecs[4];
	frustum.ToIndexPointsAndCornerVecs(indexPoints, cornerVecs);
	const kaVec3 &dir = axis[0];
	int iMin, iMax;
	ExtremeCorners(dir * frustum.axis[1], dir * frustum.axis[2], [&](int k) { return dir * cornerVecs[k]; }, iMin,
		iMax);
	min = dir * indexPoints[iMin];
	max = dir * indexPoints[iMax];
}

bool kaFrustum::ConstrainToFrustum(const kaFrustum &frustum) {
	float min, max;
	DepthRange(frustum, min, max);
	return MoveFarToExtent(max - axis[0] * origin);
}

kaVec3 kaFrustum::CornerVec(int i) const {
	return dFar * axis[0] + ((faceLeftSign[i] * dLeft) * axis[1] + (faceUpSign[i] * dUp) * axis[2]);
}

void kaFrustum::ToPlanes(kaPlane planes[6]) const {
	planes[0].SetNormal(-axis[0]);
	planes[0].d = dNear;
	planes[1].SetNormal(axis[0]);
	planes[1].d = -dFar;
	// each side plane holds the apex and two neighbouring corner rays; its normal
	// leans back against the view direction, out of the frustum
	for (int k = 0; k < 4; k++) {
		kaPlane &plane = planes[2 + k];
		kaVec3 normal = CornerVec((k + 1) % 4).Cross(CornerVec(k));
		// The order of the cross product does not guarantee a direction. An outward side normal
		// has a negative share along axis[0], because the frustum widens with depth.
		if (normal * axis[0] > 0.0f) {
			normal = -normal;
		}
		plane.SetNormal(normal);
		// The offsets of the six planes are relative to the apex; origin does not enter them.
		plane.d = 0.0f;
		plane.Normalize(true);
	}
}

void kaFrustum::ToPoints(kaVec3 points[8]) const {
	const float ones[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
	ToClippedPoints(ones, points);
}

void kaFrustum::ToClippedPoints(const float fractions[4], kaVec3 points[8]) const {
	const kaVec3 nearCenter = origin + dNear * axis[0];
	const float nearScale = dNear * invFar;
	for (int k = 0; k < 4; k++) {
		const kaVec3 side = (faceLeftSign[k] * dLeft) * axis[1] + (faceUpSign[k] * dUp) * axis[2];
		points[k] = nearCenter + nearScale * side;
		// A fraction runs along the ray from the apex, not from the near corner: with dNear 10 and
		// dFar 100, 1 is the far corner, 0.5 lies at depth 50 and 0.1 falls on the near corner.
		points[4 + k] = origin + fractions[k] * CornerVec(k);
	}
}

void kaFrustum::AxisProjection(const kaMat3 &ax, kaBounds &bounds) const {
	for (int i = 0; i < 3; i++) {
		CornerExtremes(ax[i], ax[i] * origin, bounds[0][i], bounds[1][i]);
	}
}
