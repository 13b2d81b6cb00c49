// Translation: a trace model (or a point) moved in a straight line against one
// model, stopped CM_CONTACT_EPSILON before the first place where one of its
// vertices reaches a model polygon, a model vertex reaches one of its
// polygons, or one of its edges reaches a model edge. Features that start
// behind a surface never collide with it, so a trace model can always move
// out of what it starts in.
#include <cstdint>
#include <cstring>

#include "cm/CollisionModel_local.h"
#include "framework/services/RenderWorld.h"
#include "kalib/Color.h"
#include "kalib/math/Bits.h"
#include "kalib/math/Math.h"
#include "kalib/services/Common.h"

namespace {

// 1 for a negative edge number: the side a line inside the polygon passes the edge.
cm_sideBits_t EdgeSign(int edgeNum) {
	return edgeNum < 0 ? 1 : 0;
}

// Computes the cached side of a feature against trace-model feature bitNum
// once per trace (side() gives the signed product) and returns it. Inline:
// the edge tests ask it four times an edge pair, and the call cost more than
// the cached answer.
template <typename Side>
inline cm_sideBits_t CachedSideBy(cm_sideBits_t &sideBits, cm_sideBits_t &sideValid, int bitNum, Side side) {
	const cm_sideBits_t bit = CM_SideBit(bitNum);
	if (!(sideValid & bit)) {
		// the sign bit stored without a branch on it, which would be
		// mispredicted half the time
		const cm_sideBits_t back = kaMath::FloatBits(side()) >> 31;
		sideBits = (sideBits & ~bit) | (back << bitNum);
		sideValid |= bit;
	}
	return (sideBits >> bitNum) & 1;
}
inline cm_sideBits_t CachedSide(cm_sideBits_t &sideBits, cm_sideBits_t &sideValid, int bitNum, const kaPluecker &a,
	const kaPluecker &b) {
	return CachedSideBy(sideBits, sideValid, bitNum, [&] { return a.PermutedInnerProduct(b); });
}

// trmEdge.line's inner product with the line of a model vertex moving
// against the trace (ray), and ray's with trmEdge.line: each the product in
// its own order, with the terms of the ray's direction made once an edge
// (products are never fused, so the sums are the same to the bit).
inline float EdgeLineByVertexRay(const cm_trmEdge_t &trmEdge, const kaPluecker &ray) {
	const kaPluecker &e = trmEdge.line;
	return trmEdge.rayHead + e[2] * ray[3] + e[4] * ray[0] + e[5] * ray[1] + trmEdge.rayTail;
}
inline float VertexRayByEdgeLine(const kaPluecker &ray, const cm_trmEdge_t &trmEdge) {
	const kaPluecker &e = trmEdge.line;
	return ray[0] * e[4] + ray[1] * e[5] + trmEdge.rayMiddle[0] + trmEdge.rayMiddle[1] + trmEdge.rayMiddle[2] +
		   ray[3] * e[2];
}

// The sides the trace model's vertices that face the movement pass a model
// edge's line on, as the cached side test computes them, bit i for vertex i.
// crossing gets the facing edges whose ends pass it on different sides: the
// edges at each vertex on the back side, each counted once per end there, so
// that an edge with both ends on one side drops out.
cm_sideBits_t TrmVertexSides(const cm_traceWork_t *tw, const kaPluecker &edgeLine, uint64_t &crossing) {
	cm_sideBits_t sides = 0;
	uint64_t edges = 0;
	// Every facing vertex's line is a ray along the movement, so its
	// direction's three coordinates (-delta.x, delta.y, -delta.z) are the
	// same for all: the products with them are made once, and each vertex
	// adds them in the inner product's own order (products are never fused),
	// which gives the inner product to the bit.
	const kaVec3 &d = tw->delta;
	const float head = edgeLine[0] * -d.z + edgeLine[1] * d.y;
	const float tail = edgeLine[3] * -d.x;
	// the facing vertices by their bits: the order changes no bit of the answer
	for (uint32_t verts = tw->activeVerts; verts != 0; verts &= verts - 1) {
		const int i = kaBits::LowestSetBit(verts);
		const kaPluecker &line = tw->vertices[i].line;
		// the sign bit as a number: a side is as likely as the other, so a
		// branch on it would be mispredicted half the time
		const float side = head + edgeLine[2] * line[3] + edgeLine[4] * line[0] + edgeLine[5] * line[1] + tail;
		const cm_sideBits_t back = kaMath::FloatBits(side) >> 31;
		sides |= back << i;
		edges ^= tw->vertexEdges[i] & (0 - back);
	}
	crossing = edges;
	return sides;
}

// The facing edges' ends, lines and sweep normals, which only the edge tests
// and the model vertices' tests against the facing polygons read: made when
// the first of those needs them, as most world traces (a box over the floor
// under it) reach a polygon but never get that far.
void FinishTrmEdges(cm_traceWork_t *tw) {
	tw->edgesPending = false;
	const kaTraceModel *trm = tw->trm;
	for (uint64_t edges = tw->activeEdges; edges != 0; edges &= edges - 1) {
		const int i = kaBits::LowestSetBit(edges);
		cm_trmEdge_t &edge = tw->edges[i];
		edge.vertexNums[0] = trm->edges[i].v[0];
		edge.vertexNums[1] = trm->edges[i].v[1];
		// from copies: reading back the stores just made stalls on their
		// forwarding
		const kaVec3 start = tw->vertices[edge.vertexNums[0]].pos;
		const kaVec3 end = tw->vertices[edge.vertexNums[1]].pos;
		edge.start = start;
		edge.end = end;
		edge.line.FromLine(start, end);
		const kaVec3 e = start - end;
		const kaVec3 &d = tw->delta;
		edge.sweepNormal.Set(e.x * d.y - e.y * d.x, e.x * d.z - e.z * d.x, e.y * d.z - e.z * d.y);
		edge.sideBit = short(i);
		// a model vertex's ray against the movement, as FromRay makes it:
		// (.., .., -(-d.x), .., -(-d.z), -d.y), the negations exact
		const kaPluecker &l = edge.line;
		edge.rayHead = l[0] * d.z + l[1] * -d.y;
		edge.rayTail = l[3] * d.x;
		edge.rayMiddle[0] = d.x * l[3];
		edge.rayMiddle[1] = d.z * l[0];
		edge.rayMiddle[2] = -d.y * l[1];
	}
}

// The edge test of a trace-model edge against edge i of the polygon, whose
// line its ends pass on different sides: true when the edges meet before the
// trace's fraction, which then becomes where, with the contact. Inline: one
// call a polygon runs every pair of edges.
inline bool TrmEdgeMeetsModelEdge(cm_traceWork_t *tw, const cm_polygon_t *poly, const cm_trmEdge_t *trmEdge, int i) {
	cm_model_t *model = tw->model;
	const kaVec3 &c = trmEdge->sweepNormal;
	const int edgeNum = poly->edges[i];
	cm_edge_t *edge = &model->edges[CM_EdgeIndex(edgeNum)];
	const kaPluecker &edgeLine = tw->polyEdgeLines[i];
	// the model edge's ends must pass the trace-model edge on different sides
	cm_vertex_t *v1 = &model->vertices[edge->vertexNums[EdgeSign(edgeNum)]];
	cm_vertex_t *v2 = &model->vertices[edge->vertexNums[EdgeSign(edgeNum) ^ 1]];
	const kaPluecker &ray1 = tw->polyVertexLines[i];
	const kaPluecker &ray2 = tw->polyVertexLines[i + 1];
	if (CachedSideBy(v1->sideBits, v1->sideValid, trmEdge->sideBit,
			[&] { return EdgeLineByVertexRay(*trmEdge, ray1); }) ==
		CachedSideBy(v2->sideBits, v2->sideValid, trmEdge->sideBit,
			[&] { return EdgeLineByVertexRay(*trmEdge, ray2); })) {
		return false;
	}

	float d = edgeLine[4] * c.x + edgeLine[5] * c.y + edgeLine[2] * c.z;
	if (d == 0.0f) {
		return false;  // the lines move parallel
	}
	float t = trmEdge->line.PermutedInnerProduct(edgeLine);
	const float f1 = t == 0.0f ? 0.0f : -t / d;
	if (f1 < 0.0f) {
		return false;  // moving apart
	}
	// the model edge moved out along its normal by the contact epsilon
	const kaVec3 &a = model->vertices[edge->vertexNums[0]].point;
	const kaVec3 &b = model->vertices[edge->vertexNums[1]].point;
	const kaPluecker epsLine(a + edge->normal * CM_CONTACT_EPSILON, b + edge->normal * CM_CONTACT_EPSILON);
	d = epsLine[4] * c.x + epsLine[5] * c.y + epsLine[2] * c.z;
	if (d == 0.0f) {
		return false;
	}
	t = trmEdge->line.PermutedInnerProduct(epsLine);
	float f2 = t == 0.0f ? 0.0f : -t / d;
	if (f2 > 1.0f || f2 > f1) {
		return false;
	}
	if (f2 < 0.0f) {
		f2 = 0.0f;
	}
	if (!(f2 < tw->result.fraction)) {
		return false;
	}

	tw->result.fraction = f2;
	// where the model edge crosses the plane the trace-model edge sweeps
	const kaVec3 m(c.z, -c.y, c.x);
	const float md = m * trmEdge->start;
	const float d1 = m * a - md;
	const float d2 = m * b - md;
	const float f = kaMath::Fabs(d1 - d2) > kaMath::FLT_EPSILON ? d1 / (d1 - d2) : 0.0f;
	CM_EdgeContact(tw->result.contact, poly, (b - a).Cross(trmEdge->end - trmEdge->start), a, *trmEdge, edgeNum,
		int(trmEdge - tw->edges), a + f * (b - a));
	return true;
}

// Whether a trace-model vertex hits the polygon before the trace's fraction,
// which then becomes where, with the contact: it must reach the plane (asked
// first, in line: most vertices end in front of it or start behind it) and
// pass inside every edge.
inline bool TrmVertexHitsPolygon(cm_traceWork_t *tw, const cm_polygon_t *poly, const cm_trmVertex_t *v, int bitNum) {
	float f = CM_TranslationPlaneFraction(poly->plane, v->pos, v->endPos);
	if (!(f < tw->result.fraction)) {
		return false;
	}
	for (int i = 0; i < poly->numEdges; i++) {
		const int edgeNum = poly->edges[i];
		cm_edge_t *edge = &tw->model->edges[CM_EdgeIndex(edgeNum)];
		if (CachedSide(edge->sideBits, edge->sideValid, bitNum, tw->polyEdgeLines[i], v->line) !=
			EdgeSign(edgeNum)) {
			return false;
		}
	}
	if (f < 0.0f) {
		f = 0.0f;
	}
	tw->result.fraction = f;
	CM_TrmVertexContact(tw->result.contact, poly, bitNum, v->pos + f * (v->endPos - v->pos));
	return true;
}

// Whether model vertex v (of poly), moving from its point to endp along the
// line pl, hits trace-model polygon k before the trace's fraction, which then
// becomes where, with the contact; the plane is asked first, as above.
inline bool VertexHitsTrmPolygon(cm_traceWork_t *tw, int k, const cm_polygon_t *poly, cm_vertex_t *v,
	const kaVec3 &endp, const kaPluecker &pl) {
	const cm_trmPolygon_t *trmpoly = &tw->polys[k];
	float f = CM_TranslationPlaneFraction(trmpoly->plane, v->point, endp);
	if (!(f < tw->result.fraction)) {
		return false;
	}
	if (tw->edgesPending) {
		FinishTrmEdges(tw);
	}
	// the edge list is read from the query's trace model
	const trmPoly_s &edges = tw->trm->polys[k];
	for (int i = 0; i < edges.numEdges; i++) {
		const int edgeNum = edges.edges[i];
		const cm_trmEdge_t *edge = &tw->edges[CM_EdgeIndex(edgeNum)];
		if (CachedSideBy(v->sideBits, v->sideValid, edge->sideBit, [&] { return VertexRayByEdgeLine(pl, *edge); }) !=
			EdgeSign(edgeNum)) {
			return false;
		}
	}
	if (f < 0.0f) {
		f = 0.0f;
	}
	tw->result.fraction = f;
	contactInfo_t &c = tw->result.contact;
	c.normal = -trmpoly->plane.Normal();
	c.dist = trmpoly->plane.d;
	c.contents = poly->contents;
	c.material = poly->material;
	c.type = CONTACT_MODEL_VERTEX;
	c.modelFeature = int(v - tw->model->vertices);
	c.trmFeature = k;
	c.point = v->point + f * (endp - v->point);
	return true;
}

// The distance of a box's centre from the plane and the box's half size
// along the plane's normal, as the bounds' own plane tests take them.
inline float BoxCenterDistance(const kaVec3 &center, const kaPlane &plane) {
	return plane.Distance(center);
}
inline float BoxHalfSize(const kaVec3 &half, const kaPlane &plane) {
	return kaMath::Fabs(half.x * plane.a) + kaMath::Fabs(half.y * plane.b) + kaMath::Fabs(half.z * plane.c);
}

// Whether the box (centre and half size) lies farther than dist from the
// heart plane, with the arithmetic of kaBounds::PlaneDistance: in line, as
// every polygon the query reaches asks it of both heart planes.
inline bool BoxBeyondHeart(const kaVec3 &center, const kaVec3 &half, const kaPlane &plane, float dist) {
	const float d1 = BoxCenterDistance(center, plane);
	const float d2 = BoxHalfSize(half, plane);
	float distance = 0.0f;
	if (d1 - d2 > 0.0f) {
		distance = d1 - d2;
	} else if (d1 + d2 < 0.0f) {
		distance = d1 + d2;
	}
	return kaMath::Fabs(distance) > dist;
}

// CM_CullByPlane on the query's bounds, whose centre and half size were
// worked out once for the query: the side with the arithmetic of
// kaBounds::PlaneSide.
inline cm_planeCull_t CullByPlaneHoisted(cm_traceWork_t *tw, const kaPlane &plane) {
	const float d1 = BoxCenterDistance(tw->boundsCenter, plane);
	const float d2 = BoxHalfSize(tw->boundsHalfSize, plane);
	if (d1 - d2 > CM_PLANESIDE_EPSILON) {
		if (tw->model->isConvex) {
			tw->quitEarly = true;
			return CM_CULL_FINISHED;
		}
		return CM_CULL_SKIP;
	}
	if (d1 + d2 < -CM_PLANESIDE_EPSILON) {
		return CM_CULL_SKIP;
	}
	return CM_CULL_TEST;
}

}  // namespace

cm_traceWork_t &CM_TranslationWork() {
	static cm_traceWork_t tw;
	return tw;
}

void kaCollisionModelManagerLocal::TranslateTrmVerticesThroughPolygon(cm_traceWork_t *tw, cm_polygon_t *poly) {
	for (int i = 0; i < tw->numVerts; i++) {
		cm_trmVertex_t *v = &tw->vertices[i];
		if (v->active && TrmVertexHitsPolygon(tw, poly, v, i)) {
			if (tw->collectContacts) {
				CollectContact(tw);
				// one contact per trace-model vertex and query
				v->active = false;
			}
		}
	}
}

void kaCollisionModelManagerLocal::TranslatePointThroughPolygon(cm_traceWork_t *tw, cm_polygon_t *poly,
	cm_trmVertex_t *v) {
	float f = CM_TranslationPlaneFraction(poly->plane, v->pos, v->endPos);
	if (!(f < tw->result.fraction)) {
		return;
	}
	cm_model_t *model = tw->model;
	for (int i = 0; i < poly->numEdges; i++) {
		const int edgeNum = poly->edges[i];
		cm_edge_t *edge = &model->edges[CM_EdgeIndex(edgeNum)];
		// the point's one line: the whole side cache is the edge's side
		if (edge->checkCount != checkCount) {
			edge->checkCount = checkCount;
			const kaPluecker pl(model->vertices[edge->vertexNums[0]].point, model->vertices[edge->vertexNums[1]].point);
			edge->sideBits = kaMath::SignBitSet(pl.PermutedInnerProduct(v->line)) ? 1 : 0;
		}
		if (edge->sideBits != EdgeSign(edgeNum)) {
			return;
		}
	}
	if (f < 0.0f) {
		f = 0.0f;
	}
	tw->result.fraction = f;
	CM_TrmVertexContact(tw->result.contact, poly, int(v - tw->vertices), v->pos + f * (v->endPos - v->pos));
	CollectContact(tw);
}

void kaCollisionModelManagerLocal::TranslateTrmEdgesThroughPolygon(cm_traceWork_t *tw, cm_polygon_t *poly,
	uint64_t trmEdges) {
	if (trmEdges != 0 && tw->edgesPending) {
		FinishTrmEdges(tw);
	}
	for (; trmEdges != 0; trmEdges &= trmEdges - 1) {
		const int e = kaBits::LowestSetBit(trmEdges);
		const cm_trmEdge_t *trmEdge = &tw->edges[e];
		// only the model edges the trace-model edge's ends pass on different sides
		for (uint64_t crossings = tw->trmEdgeCrossings[e]; crossings != 0; crossings &= crossings - 1) {
			if (TrmEdgeMeetsModelEdge(tw, poly, trmEdge, tw->polyTestEdges[kaBits::LowestSetBit(crossings)])) {
				CollectContact(tw);
			}
		}
	}
}

void kaCollisionModelManagerLocal::TranslateVertexThroughTrmPolygons(cm_traceWork_t *tw, cm_polygon_t *poly,
	cm_vertex_t *v, const kaPluecker &pl) {
	// model vertices move against the trace
	const kaVec3 endp = v->point - tw->delta;
	for (uint32_t polys = tw->activePolys; polys != 0; polys &= polys - 1) {
		if (VertexHitsTrmPolygon(tw, kaBits::LowestSetBit(polys), poly, v, endp, pl)) {
			CollectContact(tw);
		}
	}
}

void kaCollisionModelManagerLocal::FinishTranslationSetup(cm_traceWork_t *tw) {
	tw->setupPending = false;
	SetupTranslationHeartPlanes(tw);
	tw->boundsCenter = (tw->bounds[0] + tw->bounds[1]) * 0.5f;
	tw->boundsHalfSize = tw->bounds[1] - tw->boundsCenter;
	if (tw->isPointTrace) {
		tw->heartDist1 = tw->heartDist2 = CM_BOUNDS_EPSILON;
		return;
	}
	const kaTraceModel *trm = tw->trm;
	uint32_t activePolys = 0;
	uint64_t activeEdges = 0;
	for (int i = 0; i < tw->numPolys; i++) {
		if (!tw->polys[i].active) {
			continue;
		}
		activePolys |= uint32_t(1) << i;
		const trmPoly_s &trmPoly = trm->polys[i];
		for (int j = 0; j < trmPoly.numEdges; j++) {
			activeEdges |= uint64_t(1) << (CM_EdgeIndex(trmPoly.edges[j]) & 63);
		}
	}
	tw->activePolys = activePolys;
	tw->activeEdges = activeEdges;
	for (int i = 0; i < tw->numVerts; i++) {
		tw->vertices[i].active = (tw->activeVerts >> i) & 1;
	}
	tw->heartDist1 = tw->heartDist2 = 0.0f;
	for (uint32_t verts = tw->activeVerts; verts != 0; verts &= verts - 1) {
		const int i = kaBits::LowestSetBit(verts);
		cm_trmVertex_t &v = tw->vertices[i];
		v.endPos = v.pos + tw->delta;
		v.line.FromRay(v.pos, tw->delta);
		tw->vertexEdges[i] = 0;
		const float d1 = kaMath::Fabs(tw->heartPlane1.Distance(v.pos));
		const float d2 = kaMath::Fabs(tw->heartPlane2.Distance(v.pos));
		if (d1 > tw->heartDist1) {
			tw->heartDist1 = d1;
		}
		if (d2 > tw->heartDist2) {
			tw->heartDist2 = d2;
		}
	}
	for (uint64_t edges = tw->activeEdges; edges != 0; edges &= edges - 1) {
		const int i = kaBits::LowestSetBit(edges);
		// an edge from a vertex to itself is at neither
		tw->vertexEdges[trm->edges[i].v[0]] ^= uint64_t(1) << i;
		tw->vertexEdges[trm->edges[i].v[1]] ^= uint64_t(1) << i;
	}
	tw->edgesPending = true;
	// each facing polygon's plane through the first end of its first edge
	for (uint32_t polys = tw->activePolys; polys != 0; polys &= polys - 1) {
		const int i = kaBits::LowestSetBit(polys);
		const int firstEnd = trm->edges[CM_EdgeIndex(trm->polys[i].edges[0])].v[0];
		tw->polys[i].plane.FitThroughPoint(tw->vertices[firstEnd].pos);
	}
	tw->heartDist1 += CM_BOUNDS_EPSILON;
	tw->heartDist2 += CM_BOUNDS_EPSILON;
}

bool kaCollisionModelManagerLocal::TranslateTrmThroughReachedPolygon(cm_traceWork_t *tw, cm_polygon_t *poly) {
	if (tw->setupPending) {
		FinishTranslationSetup(tw);
	}
	const kaVec3 center = (poly->bounds[0] + poly->bounds[1]) * 0.5f;
	const kaVec3 half = poly->bounds[1] - center;
	if (BoxBeyondHeart(center, half, tw->heartPlane1, tw->heartDist1)) {
		return false;
	}
	if (BoxBeyondHeart(center, half, tw->heartPlane2, tw->heartDist2)) {
		return false;
	}
	if (tw->isPointTrace) {
		TranslatePointThroughPolygon(tw, poly, &tw->vertices[0]);
	} else {
		const cm_planeCull_t cull = CullByPlaneHoisted(tw, poly->plane);
		if (cull != CM_CULL_TEST) {
			return cull == CM_CULL_FINISHED;
		}
		cm_model_t *model = tw->model;
		// the edges met earlier in the query were tested then: the stamps
		// stay as they are until the polygon's vertices are
		int numTestEdges = 0;
		for (int i = 0; i < poly->numEdges; i++) {
			const int edgeNum = poly->edges[i];
			cm_edge_t *edge = &model->edges[CM_EdgeIndex(edgeNum)];
			if (edge->checkCount != checkCount) {
				edge->sideValid = 0;
				tw->polyTestEdges[numTestEdges] = i;
				numTestEdges += edge->internal ? 0 : 1;
			}
			tw->polyEdgeLines[i].FromLine(model->vertices[edge->vertexNums[0]].point,
				model->vertices[edge->vertexNums[1]].point);
			cm_vertex_t *v = &model->vertices[edge->vertexNums[EdgeSign(edgeNum)]];
			if (v->checkCount != checkCount) {
				v->sideValid = 0;
			}
			// model vertices move against the trace
			tw->polyVertexLines[i].FromRay(v->point, -tw->delta);
		}
		tw->polyVertexLines[poly->numEdges] = tw->polyVertexLines[0];
		// every edge test asks the sides of both ends of each facing edge, so
		// all of them are computed in one row rather than each tested and
		// cached as it is asked; an edge test then takes only the model edges
		// its ends pass on different sides. Only the crossing trace-model
		// edges' lists are read, so only those are cleared, each when it
		// first crosses.
		uint64_t crossingEdges = 0;
		for (int k = 0; k < numTestEdges; k++) {
			const int i = tw->polyTestEdges[k];
			cm_edge_t *edge = &model->edges[CM_EdgeIndex(poly->edges[i])];
			uint64_t crossing;
			edge->sideBits = TrmVertexSides(tw, tw->polyEdgeLines[i], crossing);
			edge->sideValid = tw->activeVerts;
			for (uint64_t fresh = crossing & ~crossingEdges; fresh != 0; fresh &= fresh - 1) {
				tw->trmEdgeCrossings[kaBits::LowestSetBit(fresh)] = 0;
			}
			crossingEdges |= crossing;
			for (; crossing != 0; crossing &= crossing - 1) {
				tw->trmEdgeCrossings[kaBits::LowestSetBit(crossing)] |= uint64_t(1) << k;
			}
		}

		TranslateTrmVerticesThroughPolygon(tw, poly);
		TranslateTrmEdgesThroughPolygon(tw, poly, crossingEdges);
		CM_TestNewPolygonVertices(tw, poly, checkCount, [&](cm_vertex_t *v, int cache) {
			TranslateVertexThroughTrmPolygons(tw, poly, v, tw->polyVertexLines[cache]);
		});
	}

	// The query's bounds stay those of the whole trace after a hit: a polygon
	// met at a grazing angle stops the trace a quarter unit off its plane,
	// which can lie far before the polygon along the movement, so bounds cut
	// down to the trace before a hit would drop polygons met nearer still.
	return tw->result.fraction == 0.0f;
}

void kaCollisionModelManagerLocal::Translation(trace_t *results, const kaVec3 &startIn, const kaVec3 &endIn,
	const kaTraceModel *trm, const kaMat3 &trmAxisIn, int contentMask, cmHandle_t model, const kaVec3 &modelOrigin,
	const kaMat3 &modelAxis) {
	// copies first: the arguments may be fields of the results being cleared
	const kaVec3 start = startIn;
	const kaVec3 end = endIn;
	const kaMat3 trmAxis = trmAxisIn;
	// The results are cleared only on the paths that leave parts of them
	// unset; a finished trace copies the whole of the work record's result,
	// cleared at the query's start, over them.

	cm_model_t *cmModel = QueryModel("Translation", model);
	if (!cmModel) {
		*results = cm_clearedResult;
		// blocked where it stands rather than moved to the origin
		results->endPos = start;
		results->endAxis = trmAxis;
		return;
	}
	if (start == end) {
		*results = cm_clearedResult;
		ContentsTrm(results, start, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
		return;
	}

	checkCount++;
	cm_traceWork_t &tw = CM_TranslationWork();
	CM_BeginQuery(tw, cmModel, contentMask);
	tw.collectContacts = getContacts;
	tw.contactList = contacts;
	tw.contactCapacity = maxContacts;
	tw.start = start - modelOrigin;
	tw.end = end - modelOrigin;
	tw.delta = tw.end - tw.start;

	const bool modelRotated = CM_IsRotated(modelAxis);

	if (CM_IsPointTrm(trm)) {
		if (modelRotated) {
			tw.start = CM_ToModelFrame(tw.start, modelAxis);
			tw.end = CM_ToModelFrame(tw.end, modelAxis);
			tw.delta = CM_ToModelFrame(tw.delta, modelAxis);
		}
		tw.relBounds = bounds_zero;
		tw.extents.Set(CM_BOUNDS_EPSILON, CM_BOUNDS_EPSILON, CM_BOUNDS_EPSILON);
		for (int i = 0; i < 3; i++) {
			const bool forward = tw.start[i] < tw.end[i];
			tw.bounds[0][i] = (forward ? tw.start[i] : tw.end[i]) - CM_BOUNDS_EPSILON;
			tw.bounds[1][i] = (forward ? tw.end[i] : tw.start[i]) + CM_BOUNDS_EPSILON;
		}
		tw.setupPending = true;
		tw.numVerts = 1;
		tw.vertices[0].active = true;
		tw.vertices[0].pos = tw.start;
		tw.vertices[0].endPos = tw.start + tw.delta;
		tw.vertices[0].line.FromRay(tw.start, tw.delta);
		tw.numEdges = 0;
		tw.numPolys = 0;
		tw.isPointTrace = true;
		if (const cm_packedTree_t *tree = cmModel->packedTree) {
			TracePointThroughPackedTree_r(&tw, tree, 0, tree->nodes[0].bits & CM_PACKED_AXIS, tree->rootChildren, 0.0f,
				1.0f, tw.start, tw.end);
		} else {
			TraceThroughModel(&tw);
		}

		*results = tw.result;
		results->endPos = start + results->fraction * (end - start);
		results->endAxis = mat3_identity;
		if (results->fraction < 1.0f) {
			CM_ContactToWorld(results->contact, modelRotated, modelOrigin, modelAxis);
		}
		if (tw.collectContacts) {
			for (int i = 0; i < tw.contactCount; i++) {
				CM_ContactToWorld(tw.contactList[i], modelRotated, modelOrigin, modelAxis);
			}
			numContacts = tw.contactCount;
		}
		return;
	}

	if (tw.delta.LengthSqr() > CM_MAX_TRANSLATION * CM_MAX_TRANSLATION) {
		*results = cm_clearedResult;
		results->fraction = 0.0f;
		results->endPos = start;
		results->endAxis = trmAxis;
		results->contact.normal = vec3_origin;
		results->contact.material = nullptr;
		results->contact.point = start;
		if (kaRenderWorld *world = DebugWorld()) {
			world->DebugArrow(colorRed, start, end, 1);
		}
		common->Printf("kaCollisionModelManagerLocal::Translation: huge translation from (%.2f %.2f %.2f) to (%.2f "
					   "%.2f %.2f)\n",
			start.x, start.y, start.z, end.x, end.y, end.z);
		return;
	}

	tw.isPointTrace = false;
	tw.relBounds.Clear();
	tw.trm = trm;
	tw.numVerts = trm->numVerts;
	tw.numEdges = trm->numEdges;
	tw.numPolys = trm->numPolys;
	tw.trmIsConvex = trm->isConvex;
	const bool trmRotated = CM_IsRotated(trmAxis);

	// the vertices are placed at the start before the offset is added
	const kaVec3 placedAt = tw.start;
	const kaVec3 offset = trmRotated ? trm->offset * trmAxis : trm->offset;
	tw.start += offset;
	tw.end += offset;
	if (modelRotated) {
		tw.start = CM_ToModelFrame(tw.start, modelAxis);
		tw.end = CM_ToModelFrame(tw.end, modelAxis);
		tw.delta = CM_ToModelFrame(tw.delta, modelAxis);
	}

	// only what faces the movement takes part: the polygons' normals are
	// placed and its vertices gathered as a bit set from the trace model's own
	// lists, so that no flag just stored is read back; only those vertices
	// are placed now, the rest (the bit sets of the facing polygons and edges
	// among it) waits for a polygon that passes the first tests
	uint32_t activeVerts = 0;
	for (int i = 0; i < tw.numPolys; i++) {
		const trmPoly_s &trmPoly = trm->polys[i];
		const kaVec3 normal = CM_PlaceTrmNormal(trmPoly.normal, trmAxis, trmRotated, modelAxis, modelRotated);
		cm_trmPolygon_t &poly = tw.polys[i];
		poly.plane.SetNormal(normal);
		const float d = normal * tw.delta;
		poly.active = d > 0.0f || (!tw.trmIsConvex && d == 0.0f);
		if (poly.active) {
			for (int j = 0; j < trmPoly.numEdges; j++) {
				const trmEdge_s &edge = trm->edges[CM_EdgeIndex(trmPoly.edges[j])];
				activeVerts |= (uint32_t(1) << (edge.v[0] & 31)) | (uint32_t(1) << (edge.v[1] & 31));
			}
		}
	}
	for (int i = 0; i < tw.numVerts; i++) {
		if ((activeVerts >> i) & 1) {
			const kaVec3 pos = CM_PlaceTrmPoint(trm->verts[i], trmAxis, trmRotated, placedAt, modelAxis, modelRotated);
			tw.vertices[i].pos = pos;
			CM_AddPoint(tw.relBounds, pos - tw.start);
		}
	}
	for (int i = 0; i < 3; i++) {
		const bool forward = tw.start[i] < tw.end[i];
		tw.bounds[0][i] = (forward ? tw.start[i] : tw.end[i]) + tw.relBounds[0][i] - CM_BOUNDS_EPSILON;
		tw.bounds[1][i] = (forward ? tw.end[i] : tw.start[i]) + tw.relBounds[1][i] + CM_BOUNDS_EPSILON;
		const float lo = kaMath::Fabs(tw.relBounds[0][i]);
		const float hi = kaMath::Fabs(tw.relBounds[1][i]);
		tw.extents[i] = (lo > hi ? lo : hi) + CM_BOUNDS_EPSILON;
	}
	tw.activeVerts = activeVerts;
	tw.setupPending = true;

	TraceThroughModel(&tw);

	if (tw.collectContacts) {
		for (int i = 0; i < tw.contactCount; i++) {
			CM_ContactToWorld(tw.contactList[i], modelRotated, modelOrigin, modelAxis);
		}
		numContacts = tw.contactCount;
		*results = cm_clearedResult;
		return;
	}
	*results = tw.result;
	results->endPos = start + results->fraction * (end - start);
	results->endAxis = trmAxis;
	if (results->fraction < 1.0f) {
		// a movement lost to float precision is no movement
		if (results->fraction > 0.0f && results->endPos == start) {
			results->fraction = 0.0f;
		}
		CM_ContactToWorld(results->contact, modelRotated, modelOrigin, modelAxis);
	}
}
