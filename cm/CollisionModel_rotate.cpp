// Rotation: a trace model (or a point) turned about an axis against one model.
// Progress is measured by t = tan(angle / 2): a point turning about z meets a
// plane or a line at the roots of a quadratic in t, so every collision is a
// quadratic solved in double precision and the nearest one has the smallest
// |t|. Turns of 180 degrees or more are cut into pieces below 180, where t
// stays finite.
#include <cmath>
#include <cstring>

#include "cm/CollisionModel_local.h"
#include "kalib/math/Math.h"
#include "kalib/services/Common.h"

cm_traceWork_t &CM_RotationWork() {
	static cm_traceWork_t tw;
	return tw;
}

namespace {

// The tangent of a half turn stands for "no second root".
const double CM_HALF_TURN_TAN = 1e10;

struct dvec3 {
	double x, y, z;
};

// (p - origin) taken into the rotation frame, where the axis is +z.
dvec3 ToRotationFrame(const kaVec3 &p, const kaVec3 &origin, const kaMat3 &toZAxis) {
	const double vx = double(p.x) - origin.x;
	const double vy = double(p.y) - origin.y;
	const double vz = double(p.z) - origin.z;
	return dvec3{vx * toZAxis[0][0] + vy * toZAxis[1][0] + vz * toZAxis[2][0],
		vx * toZAxis[0][1] + vy * toZAxis[1][1] + vz * toZAxis[2][1],
		vx * toZAxis[0][2] + vy * toZAxis[1][2] + vz * toZAxis[2][2]};
}

// The two roots of a t^2 + 2b t + c = 0; false when there are none.
bool SolveQuadratic(double a, double b, double c, double &frac1, double &frac2) {
	if (a == 0.0) {
		if (b == 0.0) {
			return false;
		}
		frac1 = -c / (2.0 * b);
		frac2 = CM_HALF_TURN_TAN;
		return true;
	}
	const double d = b * b - a * c;
	if (d <= 0.0) {
		return false;
	}
	// the root that does not lose precision by cancellation first
	const double s = sqrt(d);
	const double q = b > 0.0 ? -b - s : s - b;
	frac1 = q / a;
	frac2 = c / q;
	return true;
}

// The smallest root at or above minTan and below the current limit, in the
// rotation's sense; false when there are no roots.
bool SelectRoot(double a, double b, double c, float angle, float minTan, float &tanHalfAngle) {
	double frac1, frac2;
	if (!SolveQuadratic(a, b, c, frac1, frac2)) {
		return false;
	}
	if (angle < 0.0f) {
		frac1 = -frac1;
		frac2 = -frac2;
	}
	if (frac1 >= minTan && frac1 < tanHalfAngle) {
		tanHalfAngle = float(frac1);
	}
	if (frac2 >= minTan && frac2 < tanHalfAngle) {
		tanHalfAngle = float(frac2);
	}
	if (angle < 0.0f) {
		tanHalfAngle = -tanHalfAngle;
	}
	return true;
}

// The larger root of the furthest-point quadratic; false when both lie behind.
bool FurthestRoot(double a, double b, double c, float angle, float &tanHalfAngle) {
	double frac1, frac2;
	if (!SolveQuadratic(a, b, c, frac1, frac2)) {
		return false;
	}
	if (angle < 0.0f) {
		frac1 = -frac1;
		frac2 = -frac2;
	}
	if (frac1 < 0.0 && frac2 < 0.0) {
		return false;
	}
	tanHalfAngle = float(frac1 > frac2 ? frac1 : frac2);
	if (angle < 0.0f) {
		tanHalfAngle = -tanHalfAngle;
	}
	return true;
}

// The Pluecker line of two frame points, in double precision.
void FrameLine(const dvec3 &s, const dvec3 &e, double m[6]) {
	m[0] = s.x * e.y - e.x * s.y;
	m[1] = s.x * e.z - e.x * s.z;
	m[2] = s.x - e.x;
	m[3] = s.y * e.z - e.y * s.z;
	m[4] = s.z - e.z;
	m[5] = e.y - s.y;
}

// The three products of a trace-model edge's frame line with the line of the
// model edge from vc to vd, taken into the rotation frame.
void EdgeEdgeTerms(const cm_traceWork_t *tw, const kaPluecker &l, const kaVec3 &vc, const kaVec3 &vd, double &s,
	double &u, double &w) {
	double m[6];
	FrameLine(ToRotationFrame(vc, tw->rotOrigin, tw->toZAxis), ToRotationFrame(vd, tw->rotOrigin, tw->toZAxis), m);
	s = double(l[4]) * m[0] + double(l[0]) * m[4];
	u = double(l[5]) * m[1] + double(l[3]) * m[2] + double(l[2]) * m[3] + double(l[1]) * m[5];
	w = double(l[2]) * m[1] - double(l[1]) * m[2] + double(l[3]) * m[5] - double(l[5]) * m[3];
}

kaVec3 NearestOnAxis(const kaVec3 &p, const kaVec3 &rotOrigin, const kaVec3 &axis) {
	return rotOrigin + axis * (axis * (p - rotOrigin));
}

}  // namespace

void CM_RotatePoint(kaVec3 &point, const kaVec3 &origin, const kaVec3 &axis, const float tanHalfAngle) {
	const double px = double(point.x) - origin.x, py = double(point.y) - origin.y, pz = double(point.z) - origin.z;
	const double ax = axis.x, ay = axis.y, az = axis.z;
	const double along = px * ax + py * ay + pz * az;
	const double projx = ax * along, projy = ay * along, projz = az * along;
	const double rx = px - projx, ry = py - projy, rz = pz - projz;
	const double qx = ay * rz - az * ry, qy = az * rx - ax * rz, qz = ax * ry - ay * rx;
	const double t = tanHalfAngle;
	const double t2 = t * t;
	const double c = (1.0 - t2) / (1.0 + t2);
	const double s = 2.0 * t / (1.0 + t2);
	point.x = float(rx * c - qx * s + projx + origin.x);
	point.y = float(ry * c - qy * s + projy + origin.y);
	point.z = float(rz * c - qz * s + projz + origin.z);
}

void CM_RotateEdge(kaVec3 &start, kaVec3 &end, const kaVec3 &origin, const kaVec3 &axis, const float tanHalfAngle) {
	CM_RotatePoint(start, origin, axis, tanHalfAngle);
	CM_RotatePoint(end, origin, axis, tanHalfAngle);
}

void kaCollisionModelManagerLocal::BoundsForRotation(const kaVec3 &origin, const kaVec3 &axis, const kaVec3 &start,
	const kaVec3 &end, kaBounds &bounds) {
	const float radiusSqr = (start - origin).LengthSqr();
	const kaVec3 v1 = (start - origin).Cross(axis);
	const kaVec3 v2 = (end - origin).Cross(axis);
	for (int i = 0; i < 3; i++) {
		const float lo = start[i] < end[i] ? start[i] : end[i];
		const float hi = start[i] < end[i] ? end[i] : start[i];
		// the arc passes an extreme on this axis
		if ((v1[i] > 0.0f && v2[i] < 0.0f) || (v1[i] < 0.0f && v2[i] > 0.0f)) {
			float reachSqr = radiusSqr * (1.0f - axis[i] * axis[i]);
			if (reachSqr < 0.0f) {
				reachSqr = 0.0f;
			}
			const float reach = kaMath::Sqrt(reachSqr);
			if (0.5f * (start[i] + end[i]) - origin[i] > 0.0f) {
				bounds[0][i] = lo;
				bounds[1][i] = origin[i] + reach;
			} else {
				bounds[0][i] = origin[i] - reach;
				bounds[1][i] = hi;
			}
		} else {
			bounds[0][i] = lo;
			bounds[1][i] = hi;
		}
	}
	bounds[0] -= kaVec3(CM_BOUNDS_EPSILON, CM_BOUNDS_EPSILON, CM_BOUNDS_EPSILON);
	bounds[1] += kaVec3(CM_BOUNDS_EPSILON, CM_BOUNDS_EPSILON, CM_BOUNDS_EPSILON);
}

bool kaCollisionModelManagerLocal::RotatePointThroughPlane(const cm_traceWork_t *tw, const kaVec3 &point,
	const kaPlane &plane, const float angle, const float minTan, float &tanHalfAngle) {
	tanHalfAngle = tw->tanLimit;
	const dvec3 p = ToRotationFrame(point, tw->rotOrigin, tw->toZAxis);
	const kaVec3 n = plane.Normal() * tw->toZAxis;
	const double d = double(plane.d) + double(plane.Normal() * tw->rotOrigin);
	const double h0 = double(n.x) * p.x + double(n.y) * p.y;
	const double h1 = double(n.x) * p.y - double(n.y) * p.x;
	const double h2 = double(n.z) * p.z + d;
	return SelectRoot(h2 - h0, h1, h2 + h0, angle, minTan, tanHalfAngle);
}

bool kaCollisionModelManagerLocal::PointFurthestFromPlane(const cm_traceWork_t *tw, const kaVec3 &point,
	const kaPlane &plane, const float angle, float &tanHalfAngle, float &dir) {
	tanHalfAngle = 0.0f;
	const dvec3 p = ToRotationFrame(point, tw->rotOrigin, tw->toZAxis);
	const kaVec3 n = plane.Normal() * tw->toZAxis;
	const double h1 = double(n.x) * p.y - double(n.y) * p.x;
	const double w = double(n.x) * p.x + double(n.y) * p.y;
	dir = float(angle < 0.0f ? -h1 : h1);
	if (dir <= 0.0f) {
		return true;  // moving toward the plane
	}
	return FurthestRoot(-h1, -w, h1, angle, tanHalfAngle);
}

bool kaCollisionModelManagerLocal::RotatePointThroughEpsilonPlane(const cm_traceWork_t *tw, const kaVec3 &point,
	const kaVec3 &endPoint, const kaPlane &plane, const float angle, const kaVec3 &origin, float &tanHalfAngle,
	kaVec3 &collisionPoint, kaVec3 &endDir) {
	kaPlane epsPlane = plane;
	epsPlane.SetDist(epsPlane.Dist() + CM_CONTACT_EPSILON);

	// the circle the point moves on must reach the plane
	const float originDist = epsPlane.Distance(origin);
	if ((point - origin).LengthSqr() < originDist * originDist) {
		return false;
	}
	kaVec3 startDir = (point - origin).Cross(tw->axis);
	if (angle < 0.0f) {
		startDir = -startDir;
	}
	if (startDir * plane.Normal() >= 0.0f) {
		// moving away at the start: it must end behind the plane, moving toward it
		if (epsPlane.Distance(endPoint) >= 0.0f) {
			return false;
		}
		endDir = (endPoint - origin).Cross(tw->axis);
		if (angle < 0.0f) {
			endDir = -endDir;
		}
		if (endDir * plane.Normal() > 0.0f) {
			return false;
		}
	}

	float t;
	if (epsPlane.Distance(point) <= CM_RANGE_EPSILON) {
		// touching already: blocked at once unless it first moves away
		float startTan, dir;
		if (!PointFurthestFromPlane(tw, point, epsPlane, angle, startTan, dir)) {
			return false;
		}
		if (dir <= 0.0f) {
			t = 0.0f;
		} else {
			if (kaMath::Fabs(startTan) >= tw->tanLimit) {
				return false;
			}
			if (!RotatePointThroughPlane(tw, point, epsPlane, angle, kaMath::Fabs(startTan), t)) {
				t = startTan;
			}
		}
	} else if (!RotatePointThroughPlane(tw, point, epsPlane, angle, 0.0f, t)) {
		return false;
	}

	collisionPoint = point;
	if (t != 0.0f) {
		CM_RotatePoint(collisionPoint, tw->rotOrigin, tw->axis, t);
	}
	endDir = (collisionPoint - origin).Cross(tw->axis);
	if (angle < 0.0f) {
		endDir = -endDir;
	}
	tanHalfAngle = t;
	return true;
}

bool kaCollisionModelManagerLocal::RotateEdgeThroughEdge(cm_traceWork_t *tw, const kaPluecker &pl1,
	const kaVec3 &vc, const kaVec3 &vd, const float minTan, float &tanHalfAngle) {
	tanHalfAngle = tw->tanLimit;
	double s, u, w;
	EdgeEdgeTerms(tw, pl1, vc, vd, s, u, w);
	return SelectRoot(s - u, w, s + u, tw->angle, minTan, tanHalfAngle);
}

bool kaCollisionModelManagerLocal::EdgeFurthestFromEdge(cm_traceWork_t *tw, const kaPluecker &pl1,
	const kaVec3 &vc, const kaVec3 &vd, float &tanHalfAngle, float &dir) {
	tanHalfAngle = 0.0f;
	double s, u, w;
	EdgeEdgeTerms(tw, pl1, vc, vd, s, u, w);
	dir = float((tw->angle > 0.0f) == (s + u > 0.0) ? w : -w);
	if (dir <= 0.0f) {
		return true;
	}
	return FurthestRoot(-w, -u, w, tw->angle, tanHalfAngle);
}

bool kaCollisionModelManagerLocal::CollisionBetweenEdgeBounds(cm_traceWork_t *tw, const kaVec3 &va,
	const kaVec3 &vb, const kaVec3 &vc, const kaVec3 &vd, float tanHalfAngle, kaVec3 &collisionPoint,
	kaVec3 &collisionNormal) {
	kaVec3 at = va;
	kaVec3 bt = vb;
	if (tanHalfAngle != 0.0f) {
		CM_RotateEdge(at, bt, tw->rotOrigin, tw->axis, tanHalfAngle);
	}
	const kaVec3 dir1 = (at - tw->rotOrigin).Cross(tw->axis);
	const kaVec3 dir2 = (bt - tw->rotOrigin).Cross(tw->axis);
	kaVec3 dir = dir1.LengthSqr() > dir2.LengthSqr() ? dir1 : dir2;
	if (tw->angle < 0.0f) {
		dir = -dir;
	}
	// each edge's ends must pass the other edge's line on different sides
	kaPluecker pl1, pl2;
	pl1.FromLine(at, bt);
	pl2.FromRay(vc, dir);
	float d1 = pl1.PermutedInnerProduct(pl2);
	pl2.FromRay(vd, dir);
	float d2 = pl1.PermutedInnerProduct(pl2);
	if ((d1 > 0.0f && d2 > 0.0f) || (d1 < 0.0f && d2 < 0.0f)) {
		return false;
	}
	pl1.FromLine(vc, vd);
	pl2.FromRay(at, dir);
	d1 = pl1.PermutedInnerProduct(pl2);
	pl2.FromRay(bt, dir);
	d2 = pl1.PermutedInnerProduct(pl2);
	if ((d1 > 0.0f && d2 > 0.0f) || (d1 < 0.0f && d2 < 0.0f)) {
		return false;
	}
	const kaVec3 m = (vd - vc).Cross(dir);
	d1 = m * at - m * vc;
	d2 = m * bt - m * vc;
	if (d1 == d2) {
		return false;
	}
	collisionPoint = at + (bt - at) * (d1 / (d1 - d2));
	collisionNormal = (bt - at).Cross(vd - vc);
	return true;
}

void kaCollisionModelManagerLocal::RotateTrmVertexThroughPolygon(cm_traceWork_t *tw, cm_polygon_t *poly,
	cm_trmVertex_t *v, int vertexNum) {
	if (tw->trmIsConvex && tw->axisInsideTrm && v->polySide) {
		return;
	}
	if (!v->sweepBounds.IntersectsBounds(poly->bounds)) {
		return;
	}
	if (v->sweepBounds.PlaneSide(poly->plane, CM_PLANESIDE_EPSILON) != SIDE_CROSS) {
		return;
	}
	float t;
	kaVec3 collisionPoint, endDir;
	if (!RotatePointThroughEpsilonPlane(tw, v->pos, v->endPos, poly->plane, tw->angle, v->rotOrigin, t,
			collisionPoint, endDir)) {
		return;
	}
	if (kaMath::Fabs(t) >= tw->tanLimit) {
		return;
	}
	// the point must move into the polygon
	kaPluecker pl;
	pl.FromRay(collisionPoint, endDir);
	for (int i = 0; i < poly->numEdges; i++) {
		const float d = pl.PermutedInnerProduct(tw->polyEdgeLines[i]);
		if (poly->edges[i] > 0 ? d < 0.0f : d > 0.0f) {
			return;
		}
	}
	tw->tanLimit = kaMath::Fabs(t);
	CM_TrmVertexContact(tw->result.contact, poly, vertexNum, collisionPoint);
}

void kaCollisionModelManagerLocal::RotateVertexThroughTrmPolygon(cm_traceWork_t *tw, cm_trmPolygon_t *trmpoly,
	cm_polygon_t *poly, cm_vertex_t *v, kaVec3 &rotationOrigin) {
	if (tw->trmIsConvex && tw->axisInsideTrm && trmpoly->plane.Distance(v->point) < 0.0f) {
		return;
	}
	if (!trmpoly->sweepBounds.ContainsPoint(v->point)) {
		return;
	}
	if ((v->point - rotationOrigin).LengthSqr() < CM_ROTATION_AXIS_EPSILON * CM_ROTATION_AXIS_EPSILON) {
		return;
	}
	// relative to the trace model the vertex turns the other way
	const kaVec3 endPoint = tw->inverseRotation * v->point;
	float t;
	kaVec3 collisionPoint, endDir;
	if (!RotatePointThroughEpsilonPlane(tw, v->point, endPoint, trmpoly->plane, -tw->angle, rotationOrigin, t,
			collisionPoint, endDir)) {
		return;
	}
	if (kaMath::Fabs(t) >= tw->tanLimit) {
		return;
	}
	kaPluecker pl;
	pl.FromRay(collisionPoint, endDir);
	for (int i = 0; i < trmpoly->numEdges; i++) {
		const int edgeNum = trmpoly->edges[i];
		const float d = pl.PermutedInnerProduct(tw->edges[CM_EdgeIndex(edgeNum)].line);
		if (edgeNum > 0 ? d < 0.0f : d > 0.0f) {
			return;
		}
	}
	tw->tanLimit = kaMath::Fabs(t);
	contactInfo_t &c = tw->result.contact;
	c.normal = -trmpoly->plane.Normal();
	c.dist = c.normal * v->point;
	c.contents = poly->contents;
	c.material = poly->material;
	c.type = CONTACT_MODEL_VERTEX;
	c.modelFeature = int(v - tw->model->vertices);
	c.trmFeature = int(trmpoly - tw->polys);
	c.point = v->point;
}

void kaCollisionModelManagerLocal::RotateTrmEdgeThroughPolygon(cm_traceWork_t *tw, cm_polygon_t *poly,
	cm_trmEdge_t *trmEdge) {
	if (tw->trmIsConvex && tw->axisInsideTrm && tw->vertices[trmEdge->vertexNums[0]].polySide &&
		tw->vertices[trmEdge->vertexNums[1]].polySide) {
		return;
	}
	if (!trmEdge->sweepBounds.IntersectsBounds(poly->bounds)) {
		return;
	}
	if (trmEdge->sweepBounds.PlaneSide(poly->plane, CM_PLANESIDE_EPSILON) != SIDE_CROSS) {
		return;
	}
	cm_model_t *model = tw->model;
	const float rangeEpsilon = CM_CONTACT_EPSILON + CM_RANGE_EPSILON;
	// A trace-model edge wholly behind a polygon skips its edges there only:
	// a shared edge stays open to it through the other polygon. So each model
	// edge records the trace-model edges it has met, rather than being closed
	// by the first polygon the walk brings, whose order must decide nothing.
	const cm_sideBits_t met = CM_SideBit(int(trmEdge - tw->edges));
	for (int i = 0; i < poly->numEdges; i++) {
		const int edgeNum = poly->edges[i];
		cm_edge_t *edge = &model->edges[CM_EdgeIndex(edgeNum)];
		if ((edge->sideValid & met) || edge->internal) {
			continue;
		}
		edge->sideValid |= met;
		const kaVec3 &a = model->vertices[edge->vertexNums[edgeNum < 0]].point;
		const kaVec3 &b = model->vertices[edge->vertexNums[edgeNum > 0]].point;
		kaBounds edgeBounds;
		edgeBounds.Clear();
		edgeBounds.AddPoint(a);
		edgeBounds.AddPoint(b);
		if (!edgeBounds.IntersectsBounds(trmEdge->sweepBounds)) {
			continue;
		}
		const kaVec3 &v0 = model->vertices[edge->vertexNums[0]].point;
		const kaVec3 &v1 = model->vertices[edge->vertexNums[1]].point;
		const float f1 = trmEdge->line.PermutedInnerProduct(tw->polyEdgeLines[i]);
		const kaPluecker epsLine(v0 + edge->normal * rangeEpsilon, v1 + edge->normal * rangeEpsilon);
		const float f2 = trmEdge->line.PermutedInnerProduct(epsLine);

		float t;
		if ((f1 > 0.0f && f2 < 0.0f) || (f1 < 0.0f && f2 > 0.0f)) {
			// the rotating edge lies between the model edge and its epsilon copy
			float startTan, dir;
			if (!EdgeFurthestFromEdge(tw, trmEdge->axisLine, a, b, startTan, dir)) {
				continue;
			}
			if (dir <= 0.0f) {
				t = 0.0f;
			} else {
				if (kaMath::Fabs(startTan) >= tw->tanLimit) {
					continue;
				}
				if (!RotateEdgeThroughEdge(tw, trmEdge->axisLine, a + edge->normal * rangeEpsilon,
						b + edge->normal * rangeEpsilon, kaMath::Fabs(startTan), t)) {
					t = startTan;
				}
			}
		} else if (!RotateEdgeThroughEdge(tw, trmEdge->axisLine, a + edge->normal * CM_CONTACT_EPSILON,
					   b + edge->normal * CM_CONTACT_EPSILON, 0.0f, t)) {
			continue;
		}
		if (!(kaMath::Fabs(t) < tw->tanLimit)) {
			continue;
		}
		kaVec3 collisionPoint, collisionNormal;
		if (!CollisionBetweenEdgeBounds(tw, trmEdge->start, trmEdge->end, a, b, t, collisionPoint, collisionNormal)) {
			continue;
		}
		// a contact on the axis itself never stops the turn
		const kaVec3 fromAxis = collisionPoint - NearestOnAxis(collisionPoint, tw->rotOrigin, tw->axis);
		if (fromAxis.LengthSqr() < CM_ROTATION_AXIS_EPSILON * CM_ROTATION_AXIS_EPSILON) {
			continue;
		}
		tw->tanLimit = kaMath::Fabs(t);
		CM_EdgeContact(tw->result.contact, poly, collisionNormal, a, *trmEdge, edgeNum, int(trmEdge - tw->edges),
			collisionPoint);
		if (t == 0.0f) {
			return;  // nothing can be nearer
		}
	}
}

bool kaCollisionModelManagerLocal::RotateTrmThroughPolygon(cm_traceWork_t *tw, cm_polygon_t *poly) {
	if (!CM_FirstLook(poly, checkCount, tw)) {
		return false;
	}
	// a convex trace model turning about an axis through itself cannot reach
	// what lies behind it within a turn below 180 degrees
	if (tw->trmIsConvex && tw->axisInsideTrm && poly->plane.Distance(tw->start) < 0.0f) {
		return false;
	}
	if (kaMath::Fabs(poly->bounds.PlaneDistance(tw->heartPlane1)) > tw->heartDist1) {
		return false;
	}
	const cm_planeCull_t cull = CM_CullByPlane(tw, poly->plane);
	if (cull != CM_CULL_TEST) {
		return cull == CM_CULL_FINISHED;
	}

	for (int i = 0; i < tw->numVerts; i++) {
		tw->vertices[i].polySide = poly->plane.Distance(tw->vertices[i].pos) < 0.0f ? 1 : 0;
	}
	cm_model_t *model = tw->model;
	for (int i = 0; i < poly->numEdges; i++) {
		const int edgeNum = poly->edges[i];
		cm_edge_t *edge = &model->edges[CM_EdgeIndex(edgeNum)];
		if (edge->checkCount != checkCount) {
			edge->sideValid = 0;  // no trace-model edge has met it yet
		}
		tw->polyEdgeLines[i].FromLine(model->vertices[edge->vertexNums[0]].point,
			model->vertices[edge->vertexNums[1]].point);
		tw->polyRotationOrigins[i] =
			NearestOnAxis(model->vertices[edge->vertexNums[edgeNum < 0]].point, tw->rotOrigin, tw->axis);
	}
	tw->polyEdgeLines[poly->numEdges] = tw->polyEdgeLines[0];
	tw->polyRotationOrigins[poly->numEdges] = tw->polyRotationOrigins[0];

	if (tw->isPointTrace) {
		RotateTrmVertexThroughPolygon(tw, poly, &tw->vertices[0], 0);
	} else {
		for (int i = 0; i < tw->numVerts; i++) {
			if (tw->vertices[i].active) {
				RotateTrmVertexThroughPolygon(tw, poly, &tw->vertices[i], i);
			}
		}
		for (int i = 1; i <= tw->numEdges; i++) {
			if (tw->edges[i].active) {
				RotateTrmEdgeThroughPolygon(tw, poly, &tw->edges[i]);
			}
		}
		CM_TestNewPolygonVertices(tw, poly, checkCount, [&](cm_vertex_t *v, int cache) {
			for (int k = 0; k < tw->numPolys; k++) {
				if (tw->polys[k].active) {
					RotateVertexThroughTrmPolygon(tw, &tw->polys[k], poly, v, tw->polyRotationOrigins[cache]);
				}
			}
		});
	}
	return tw->tanLimit == 0.0f;
}

void kaCollisionModelManagerLocal::Rotation180(trace_t *results, const kaVec3 &rorg, const kaVec3 &axis,
	const float startAngle, const float endAngle, const kaVec3 &start, const kaTraceModel *trm,
	const kaMat3 &trmAxis, int contentMask, cmHandle_t model, const kaVec3 &origin, const kaMat3 &modelAxis) {
	cm_model_t *cmModel = QueryModel("Rotation180", model);
	if (!cmModel) {
		// blocked where it stands rather than moved to the origin
		results->fraction = 0.0f;
		results->endPos = start;
		results->endAxis = trmAxis;
		return;
	}

	checkCount++;
	cm_traceWork_t &tw = CM_RotationWork();
	CM_BeginQuery(tw, cmModel, contentMask);
	tw.isRotation = true;  // contacts are never collected by a rotation

	tw.angle = endAngle - startAngle;
	assert( tw.angle > -180.0f && tw.angle < 180.0f );
	const float initialTan = kaMath::Fabs(tanf(tw.angle * kaMath::PI / 360.0f));
	tw.tanLimit = initialTan;

	tw.start = start - origin;
	tw.axis = axis;
	assert( tw.axis[0] * tw.axis[0] + tw.axis[1] * tw.axis[1] + tw.axis[2] * tw.axis[2] > 0.99f );
	tw.rotOrigin = rorg - origin;
	tw.rotOrigin -= tw.axis * (tw.axis * tw.rotOrigin - tw.axis * tw.start);
	tw.radius = (tw.start - tw.rotOrigin).Length();
	// the tree is walked along a straight segment: widen it by the largest
	// gap between an arc and a 64-unit chord
	const float radiusSqr = tw.radius * tw.radius;
	const float chordGap = radiusSqr > 1024.0f ? tw.radius - kaMath::Sqrt(radiusSqr - 1024.0f) : tw.radius;
	// a point's arc strays from its own chord by up to the sagitta, which
	// passes that gap once the chord is longer than 64
	const float sagitta = tw.radius * (1.0f - 1.0f / kaMath::Sqrt(1.0f + initialTan * initialTan));
	const float arcGap = sagitta > chordGap ? sagitta : chordGap;

	const bool modelRotated = CM_IsRotated(modelAxis);
	if (modelRotated) {
		tw.axis = CM_ToModelFrame(tw.axis, modelAxis);
		tw.rotOrigin = CM_ToModelFrame(tw.rotOrigin, modelAxis);
	}
	const kaRotation startRotation(tw.rotOrigin, tw.axis, startAngle);
	const kaRotation endRotation(tw.rotOrigin, tw.axis, endAngle);

	// the rotation frame: columns v, -u and the axis
	kaVec3 vr;
	if (tw.axis.x == 0.0f && tw.axis.y == 0.0f) {
		vr.Set(1.0f, 0.0f, 0.0f);
	} else {
		vr.Set(-tw.axis.y, tw.axis.x, 0.0f);
		vr.Normalize();
	}
	const kaVec3 ur = vr.Cross(tw.axis);
	for (int i = 0; i < 3; i++) {
		tw.toZAxis[i][0] = vr[i];
		tw.toZAxis[i][1] = -ur[i];
		tw.toZAxis[i][2] = tw.axis[i];
	}

	const bool pointTrace = CM_IsPointTrm(trm);
	if (pointTrace) {
		if (modelRotated) {
			tw.start = CM_ToModelFrame(tw.start, modelAxis);
		}
		tw.end = endRotation * tw.start;
		if (startAngle != 0.0f) {
			tw.start = startRotation * tw.start;
		}
		cm_trmVertex_t &v = tw.vertices[0];
		v.active = true;
		v.pos = tw.start;
		v.endPos = tw.end;
		v.rotOrigin = NearestOnAxis(v.pos, tw.rotOrigin, tw.axis);
		BoundsForRotation(v.rotOrigin, tw.axis, v.pos, v.endPos, v.sweepBounds);
		tw.numVerts = 1;
		tw.numEdges = 0;
		tw.numPolys = 0;
		tw.isPointTrace = true;
		tw.bounds = v.sweepBounds;
		tw.extents.Set(arcGap + CM_BOUNDS_EPSILON, arcGap + CM_BOUNDS_EPSILON, arcGap + CM_BOUNDS_EPSILON);
		tw.heartPlane1.SetNormal(tw.axis);
		tw.heartPlane1.FitThroughPoint(tw.start);
		tw.heartDist1 = CM_BOUNDS_EPSILON;
	} else {
		tw.isPointTrace = false;
		SetupTrm(&tw, trm);
		const bool trmRotated = CM_IsRotated(trmAxis);
		PlaceTrm(&tw, trmAxis, trmRotated, modelAxis, modelRotated);
		for (int i = 0; i < tw.numVerts; i++) {
			kaVec3 &pos = tw.vertices[i].pos;
			tw.vertices[i].endPos = endRotation * pos;
			if (startAngle != 0.0f) {
				pos = startRotation * pos;
			}
		}
		tw.start += trmRotated ? trm->offset * trmAxis : trm->offset;
		if (modelRotated) {
			tw.start = CM_ToModelFrame(tw.start, modelAxis);
		}
		tw.end = endRotation * tw.start;
		if (startAngle != 0.0f) {
			tw.start = startRotation * tw.start;
		}

		for (int i = 0; i < tw.numVerts; i++) {
			cm_trmVertex_t &v = tw.vertices[i];
			v.rotOrigin = NearestOnAxis(v.pos, tw.rotOrigin, tw.axis);
			BoundsForRotation(v.rotOrigin, tw.axis, v.pos, v.endPos, v.sweepBounds);
			// a vertex on the axis does not move
			v.active = (v.pos - v.rotOrigin).LengthSqr() > CM_ROTATION_AXIS_EPSILON * CM_ROTATION_AXIS_EPSILON;
		}
		for (int i = 1; i <= tw.numEdges; i++) {
			cm_trmEdge_t &edge = tw.edges[i];
			const cm_trmVertex_t &v0 = tw.vertices[edge.vertexNums[0]];
			const cm_trmVertex_t &v1 = tw.vertices[edge.vertexNums[1]];
			edge.active = v0.active || v1.active;
			// from copies: reading back the stores just made stalls on their
			// forwarding
			const kaVec3 start = v0.pos;
			const kaVec3 end = v1.pos;
			edge.start = start;
			edge.end = end;
			edge.line.FromLine(start, end);
			edge.axisLine.FromLine((start - tw.rotOrigin) * tw.toZAxis, (end - tw.rotOrigin) * tw.toZAxis);
			edge.sweepBounds = v0.sweepBounds;
			edge.sweepBounds.AddBounds(v1.sweepBounds);
			edge.sideBit = 0;
		}
		tw.bounds.Clear();
		for (int i = 0; i < tw.numPolys; i++) {
			cm_trmPolygon_t &poly = tw.polys[i];
			poly.active = true;
			poly.plane.FitThroughPoint(tw.edges[CM_EdgeIndex(poly.edges[0])].start);
			poly.sweepBounds.Clear();
			for (int j = 0; j < poly.numEdges; j++) {
				poly.sweepBounds.AddBounds(tw.edges[CM_EdgeIndex(poly.edges[j])].sweepBounds);
			}
			tw.bounds.AddBounds(poly.sweepBounds);
		}
		tw.relBounds = kaBounds(tw.bounds[0] - tw.start, tw.bounds[1] - tw.start);
		for (int i = 0; i < 3; i++) {
			const float lo = kaMath::Fabs(tw.relBounds[0][i]);
			const float hi = kaMath::Fabs(tw.relBounds[1][i]);
			tw.extents[i] = (lo > hi ? lo : hi) + chordGap + CM_BOUNDS_EPSILON;
		}

		// whether the axis passes through a convex trace model
		if (tw.trmIsConvex) {
			if (tw.start == tw.rotOrigin) {
				tw.axisInsideTrm = true;
			} else {
				kaPluecker axisLine;
				axisLine.FromRay(tw.rotOrigin, tw.axis);
				for (int i = 0; i < tw.numPolys && !tw.axisInsideTrm; i++) {
					const cm_trmPolygon_t &poly = tw.polys[i];
					if (poly.plane.Normal() * tw.axis > 0.0f) {
						continue;
					}
					int j;
					for (j = 0; j < poly.numEdges; j++) {
						const int edgeNum = poly.edges[j];
						cm_trmEdge_t &edge = tw.edges[CM_EdgeIndex(edgeNum)];
						if (!(edge.sideBit & 2)) {
							edge.sideBit = short(2 | (kaMath::SignBitSet(axisLine.PermutedInnerProduct(edge.line)) ? 1 : 0));
						}
						if ((edge.sideBit & 1) != (edgeNum < 0 ? 1 : 0)) {
							break;
						}
					}
					if (j >= poly.numEdges) {
						tw.axisInsideTrm = true;
					}
				}
			}
		}

		tw.heartPlane1.SetNormal(tw.axis);
		tw.heartPlane1.FitThroughPoint(tw.start);
		tw.heartDist1 = 0.0f;
		for (int i = 0; i < tw.numVerts; i++) {
			const float d = kaMath::Fabs(tw.axis * tw.vertices[i].pos - tw.axis * tw.start);
			if (d > tw.heartDist1) {
				tw.heartDist1 = d;
			}
		}
		tw.heartDist1 += CM_BOUNDS_EPSILON;
		tw.inverseRotation.Set(tw.rotOrigin, tw.axis, -tw.angle);
	}

	TraceThroughModel(&tw);

	*results = tw.result;
	if (tw.tanLimit == initialTan) {
		results->fraction = 1.0f;
	} else {
		results->fraction = kaMath::Fabs(atanf(tw.tanLimit) * (360.0f / kaMath::PI) / tw.angle);
		if (results->fraction > 1.0f) {
			results->fraction = 1.0f;  // a hit at the very end of the piece
		}
	}
	const kaRotation endWorld(rorg, axis, startAngle + tw.angle * results->fraction);
	results->endPos = endWorld * start;
	results->endAxis = pointTrace ? mat3_identity : trmAxis * endWorld.ToMat3();
	if (results->fraction < 1.0f) {
		CM_ContactToWorld(results->contact, modelRotated, origin, modelAxis);
	}
}

void kaCollisionModelManagerLocal::Rotation(trace_t *results, const kaVec3 &startIn, const kaRotation &rotationIn,
	const kaTraceModel *trm, const kaMat3 &trmAxisIn, int contentMask, cmHandle_t model, const kaVec3 &modelOrigin,
	const kaMat3 &modelAxis) {
	// copies first: the arguments may be fields of the results being cleared
	const kaVec3 start = startIn;
	const kaMat3 trmAxis = trmAxisIn;
	kaVec3 axis = rotationIn.GetVec();
	const float angle = rotationIn.GetAngle();
	memset(results, 0, sizeof(*results));

	// a rotation whose axis has no direction, or whose angle is no number,
	// turns nothing; a shorter or longer axis is made unit length
	const float axisLengthSqr = axis.LengthSqr();
	if (!(axisLengthSqr > 1e-12f) || !(kaMath::Fabs(angle) < kaMath::INFINITY)) {
		results->endPos = start;
		results->endAxis = trmAxis;
		if (!(axisLengthSqr > 1e-12f) && angle == angle) {
			ContentsTrm(results, start, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
		}
		return;
	}
	if (!(axisLengthSqr > 0.99f && axisLengthSqr < 1.01f)) {
		axis.Normalize();
	}
	if (angle == 0.0f) {
		ContentsTrm(results, start, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
		return;
	}
	const kaVec3 &origin = rotationIn.GetOrigin();
	if (kaMath::Fabs(angle) < 180.0f) {
		Rotation180(results, origin, axis, 0.0f, angle, start, trm, trmAxis, contentMask, model, modelOrigin,
			modelAxis);
		return;
	}
	float limit, step;
	if (angle >= 360.0f) {
		limit = 360.0f;
		step = 120.0f;
	} else if (angle <= -360.0f) {
		limit = -360.0f;
		step = -120.0f;
	} else {
		limit = angle;
		step = angle * 0.5f;
	}
	for (float a = step; kaMath::Fabs(a) < kaMath::Fabs(limit) + 1.0f; a += step) {
		Rotation180(results, origin, axis, a - step, a, start, trm, trmAxis, contentMask, model, modelOrigin,
			modelAxis);
		if (results->fraction < 1.0f) {
			results->fraction = (a - step + step * results->fraction) / angle;
			return;
		}
	}
	results->fraction = 1.0f;
	if (limit != angle) {
		// one whole circle was tested; the turn still ends where it was asked to
		const kaRotation whole(origin, axis, angle);
		results->endPos = whole * start;
		if (!CM_IsPointTrm(trm)) {
			results->endAxis = trmAxis * whole.ToMat3();
		}
	}
}
