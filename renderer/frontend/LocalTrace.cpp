#include "renderer/frontend/LocalTrace.h"

#include "kalib/math/Simd.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/TriSurfScratch.h"

// One cull byte per vertex lives on the stack; bigger surfaces are not traced.
static const int MAX_TRACE_VERTS = 1 << 20;

// Cull bits per plane j: j set when a point is no farther than the radius
// behind the plane, j + 4 when it is closer than the radius in front of it.
// Rejected when, for plane 0 or 1, every point lies beyond the radius on one
// side, or when the points lie wholly behind the start plane while some reach
// past the end plane (or the other way round).
static bool CullBitsReject(int bits) {
	return ((bits ^ (bits >> 4)) & 3) != 0 || ((bits ^ (bits >> 1)) & 4) != 0;
}

// Two perpendicular planes that contain the segment, the plane at start facing
// along it and the plane at end facing back.
static void SegmentPlanes(const kaVec3 &start, const kaVec3 &end, kaPlane planes[4]) {
	kaVec3 dir = end - start;
	dir.Normalize();
	const float flatSqr = dir.x * dir.x + dir.y * dir.y;
	kaVec3 left(1.0f, 0.0f, 0.0f);
	if (flatSqr != 0.0f) {
		const float inv = 1.0f / kaMath::Sqrt(flatSqr);
		left = kaVec3(-dir.y * inv, dir.x * inv, 0.0f);
	}
	const kaVec3 down = left.Cross(dir);
	const kaVec3 normals[4] = {left, down, dir, -dir};
	const kaVec3 *points[4] = {&start, &start, &start, &end};
	for (int j = 0; j < 4; j++) {
		planes[j].SetNormal(normals[j]);
		planes[j].FitThroughPoint(*points[j]);
	}
}

// Whether the point on the triangle's plane passes edge (p, q), r being the
// third corner: inside the edge, or within the radius of the edge or of the
// end corner it lies beyond.
static bool PassesEdge(const kaVec3 &normal, const kaVec3 &p, const kaVec3 &q, const kaVec3 &r,
	const kaVec3 &dirP, const kaVec3 &dirQ, float radius) {
	const kaVec3 cross = dirP.Cross(dirQ);
	if (normal * cross <= 0.0f) {
		return true;
	}
	if (radius == 0.0f) {
		return false;
	}
	const kaVec3 edge = p - q;
	const float edgeSqr = edge.LengthSqr();
	const float radiusSqr = radius * radius;
	if (cross.LengthSqr() > edgeSqr * radiusSqr) {
		return false;
	}
	const float d = edge * dirP;
	if (d >= 0.0f) {
		if (d > edgeSqr && (q - r) * dirQ < 0.0f && dirQ.LengthSqr() > radiusSqr) {
			return false;
		}
	} else if ((p - r) * dirP < 0.0f && dirP.LengthSqr() > radiusSqr) {
		return false;
	}
	return true;
}

localTrace_t R_LocalTrace(const kaVec3 &start, const kaVec3 &end, const float radius, srfTriangles_s *tri) {
	localTrace_t hit;
	hit.fraction = 1.0f;
	if (tri->numVerts <= 0 || tri->numVerts >= MAX_TRACE_VERTS) {
		return hit;
	}

	kaPlane planes[4];
	SegmentPlanes(start, end, planes);

	TRI_SCRATCH(byte, cullBits, tri->numVerts);
	byte totalOr = 0;
	SIMDProcessor->TracePointCull(cullBits.Ptr(), totalOr, radius, planes, tri->verts, tri->numVerts);
	if (CullBitsReject(totalOr)) {
		return hit;
	}

	if (!tri->facePlanes || !tri->facePlanesCalculated) {
		R_DeriveFacePlanes(tri);
	}

	const kaVec3 delta = end - start;
	for (int i = 0, t = 0; i + 2 < tri->numIndexes; i += 3, t++) {
		const int ia = tri->indexes[i], ib = tri->indexes[i + 1], ic = tri->indexes[i + 2];
		if (CullBitsReject(cullBits[ia] | cullBits[ib] | cullBits[ic])) {
			continue;
		}
		const kaPlane &plane = tri->facePlanes[t];
		const float d1 = plane.Distance(start);
		const float d2 = plane.Distance(end);
		if (d1 <= d2 || d1 < 0.0f || d2 > 0.0f) {
			continue;
		}
		const float f = d1 / (d1 - d2);
		if (f < 0.0f || f >= hit.fraction) {
			continue;
		}
		const kaVec3 point = start + f * delta;
		const kaVec3 &a = tri->verts[ia].xyz, &b = tri->verts[ib].xyz, &c = tri->verts[ic].xyz;
		const kaVec3 dirA = a - point, dirB = b - point, dirC = c - point;
		const kaVec3 &normal = plane.Normal();
		if (!PassesEdge(normal, a, b, c, dirA, dirB, radius) || !PassesEdge(normal, b, c, a, dirB, dirC, radius) ||
			!PassesEdge(normal, c, a, b, dirC, dirA, radius)) {
			continue;
		}
		hit.fraction = f;
		hit.point = point;
		hit.normal = normal;
		hit.indexes[0] = ia;
		hit.indexes[1] = ib;
		hit.indexes[2] = ic;
	}
	return hit;
}
