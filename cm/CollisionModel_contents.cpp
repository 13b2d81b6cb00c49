// Position tests: what a trace model (or a point) placed somewhere touches.
// A point is inside a brush when it lies within the brush's bounds and
// strictly behind every one of its planes; a trace model touches a model when
// one of its vertices is inside a brush, a model vertex is inside it (convex
// trace models only), or an edge of either pierces a polygon of the other.
#include <cstring>

#include "cm/CollisionModel_local.h"
#include "kalib/math/Math.h"
#include "kalib/services/Common.h"

namespace {

// Whether p is strictly behind every plane. A brush without planes holds
// nothing: it bounds no volume.
bool BrushContainsPoint(const cm_brush_t *b, const kaVec3 &p) {
	if (b->numPlanes <= 0 || !b->bounds.ContainsPoint(p)) {
		return false;
	}
	for (int i = 0; i < b->numPlanes; i++) {
		if (b->planes[i].Distance(p) >= 0.0f) {
			return false;
		}
	}
	return true;
}

// Returns the contents of the first brush in list order that holds p, so where brushes overlap the
// earlier one wins. An empty list gives 0.
int BrushListContents(const cm_brushRef_t *bref, const kaVec3 &p) {
	for (; bref; bref = bref->next) {
		if (bref->brush && BrushContainsPoint(bref->brush, p)) {
			return bref->brush->contents;
		}
	}
	return 0;
}

// The index of the plane nearest in front of p among planes it is behind
// all of (the earlier on ties), or -1 when p is on or in front of one.
template <class PlaneAt>
int InsidePlanes(int numPlanes, PlaneAt planeAt, const kaVec3 &p) {
	// All distances that get past the check below are negative, so the largest one is the nearest
	// plane: -5, -1, -3 gives index 1. With no planes the loop never runs and the result is 0, not
	// -1, so callers must rule out an empty set first.
	float bestd = -kaMath::INFINITY;
	int best = 0;
	for (int i = 0; i < numPlanes; i++) {
		const float d = planeAt(i).Distance(p);
		if (d >= 0.0f) {
			return -1;
		}
		if (d > bestd) {
			bestd = d;
			best = i;
		}
	}
	return best;
}

}  // namespace

// An axis of -1 marks a leaf. A point exactly on the split goes to children[1]. The result is null
// when the tree is empty or the chosen child is missing.
cm_node_t *kaCollisionModelManagerLocal::PointNode(const kaVec3 &p, cm_model_t *model) {
	cm_node_t *node = model->rootNode;
	while (node && node->axis != -1) {
		node = p[node->axis] > node->dist ? node->children[0] : node->children[1];
	}
	return node;
}

int kaCollisionModelManagerLocal::PointContents(const kaVec3 p, cmHandle_t model) {
	cm_model_t *m = SpaceModel(model);
	cm_node_t *leaf = PointNode(p, m);
	if (leaf) {
		if (const int contents = BrushListContents(leaf->brushes, p)) {
			return contents;
		}
	}
	// brushes that reach every leaf below a node are kept at that node
	for (cm_node_t *node = m->rootNode; node && node->axis != -1;
		 node = p[node->axis] > node->dist ? node->children[0] : node->children[1]) {
		// This follows the same choice of child as PointNode, so only brushes kept at ancestors of
		// the leaf just searched are tried. The two descents must agree on points that lie on a
		// split.
		if (const int contents = BrushListContents(node->brushes, p)) {
			return contents;
		}
	}
	return 0;
}

int kaCollisionModelManagerLocal::TransformedPointContents(const kaVec3 &p, cmHandle_t model, const kaVec3 &origin,
	const kaMat3 &modelAxis) {
	// The origin is subtracted before rotating because it is given in world space; the other order
	// would turn the point about the wrong centre.
	kaVec3 local = p - origin;
	if (CM_IsRotated(modelAxis)) {
		local = CM_ToModelFrame(local, modelAxis);
	}
	return PointContents(local, model);
}

bool kaCollisionModelManagerLocal::TestTrmVertsInBrush(cm_traceWork_t *tw, cm_brush_t *b) {
	if (!CM_FirstLook(b, checkCount, tw)) {
		return false;
	}
	if (b->numPlanes <= 0) {
		return false;  // bounds no volume
	}
	const int numVerts = tw->isPointTrace ? 1 : tw->numVerts;
	for (int j = 0; j < numVerts; j++) {
		const kaVec3 &p = tw->vertices[j].pos;
		const int best = InsidePlanes(b->numPlanes, [b](int i) -> const kaPlane & { return b->planes[i]; }, p);
		if (best < 0) {
			continue;
		}
		tw->result.fraction = 0.0f;
		contactInfo_t &c = tw->result.contact;
		c.type = CONTACT_TRM_VERTEX;
		c.normal = b->planes[best].Normal();
		// Contact planes are stored as normal and distance along it, the negation of the plane's
		// d. Where a normal is flipped further down, the sign flips again and d is used as it is.
		c.dist = -b->planes[best].d;
		c.contents = b->contents;
		c.material = b->material;
		c.point = p;
		c.modelFeature = 0;
		c.trmFeature = j;
		return true;
	}
	return false;
}

// Returns true as soon as a contact is written. Side tests are cached as bits on model edges and
// vertices, and checkCount tells whether those bits belong to the current query, so polygons
// sharing an edge reuse each other's work.
bool kaCollisionModelManagerLocal::TestTrmInPolygon(cm_traceWork_t *tw, cm_polygon_t *p) {
	if (!CM_FirstLook(p, checkCount, tw)) {
		return false;
	}
	const cm_planeCull_t cull = CM_CullByPlane(tw, p->plane);
	if (cull != CM_CULL_TEST) {
		return cull == CM_CULL_FINISHED;
	}
	cm_model_t *model = tw->model;
	contactInfo_t &c = tw->result.contact;

	// model vertices inside a convex trace model (one without polygons holds none)
	if (tw->trmIsConvex && tw->numPolys > 0) {
		for (int i = 0; i < p->numEdges; i++) {
			const cm_edge_t *edge = &model->edges[CM_EdgeIndex(p->edges[i])];
			// A stamped edge was finished by an earlier polygon of this query, which tested its
			// vertices too. The stamps for this polygon are set only after this loop; setting them
			// sooner would skip its own vertices.
			if (edge->checkCount == checkCount) {
				continue;
			}
			for (int j = 0; j < 2; j++) {
				cm_vertex_t *v = &model->vertices[edge->vertexNums[j]];
				if (v->checkCount == checkCount) {
					continue;
				}
				const int best = InsidePlanes(tw->numPolys,
					[tw](int k) -> const kaPlane & { return tw->polys[k].plane; }, v->point);
				if (best < 0) {
					continue;
				}
				tw->result.fraction = 0.0f;
				c.type = CONTACT_MODEL_VERTEX;
				// The trace model's planes face outwards, so the nearest one is negated to make
				// the contact normal point from the model into the trace model.
				c.normal = -tw->polys[best].plane.Normal();
				c.dist = tw->polys[best].plane.d;
				c.contents = p->contents;
				c.material = p->material;
				c.point = v->point;
				c.modelFeature = int(v - model->vertices);
				c.trmFeature = 0;
				return true;
			}
		}
	}

	for (int i = 0; i < p->numEdges; i++) {
		const int edgeNum = p->edges[i];
		cm_edge_t *edge = &model->edges[CM_EdgeIndex(edgeNum)];
		if (edge->checkCount != checkCount) {
			edge->sideValid = 0;
		}
		// The line follows the edge's stored direction, not the polygon's winding, so cached side
		// bits hold for both polygons that share the edge.
		tw->polyEdgeLines[i].FromLine(model->vertices[edge->vertexNums[0]].point,
			model->vertices[edge->vertexNums[1]].point);
		// Picks the vertex where the polygon enters the edge: vertexNums[0] for edge 5,
		// vertexNums[1] for edge -7. Going round the polygon this way visits each corner once.
		cm_vertex_t *v = &model->vertices[edge->vertexNums[edgeNum < 0]];
		if (v->checkCount != checkCount) {
			v->sideValid = 0;
			v->checkCount = checkCount;
		}
	}

	// trace-model edges through the polygon
	int sides[TRM_MAX_VERTS];
	for (int i = 0; i < tw->numVerts; i++) {
		// A vertex on the plane counts as in front.
		sides[i] = p->plane.Distance(tw->vertices[i].pos) < 0.0f ? -1 : 1;
	}
	// Edge numbers start at 1 because the sign carries direction, and zero has no sign.
	for (int k = 1; k <= tw->numEdges; k++) {
		const cm_trmEdge_t &trmEdge = tw->edges[k];
		const int v0 = trmEdge.vertexNums[0];
		const int v1 = trmEdge.vertexNums[1];
		if (sides[v0] == sides[v1]) {
			continue;
		}
		// An edge running from back to front must see side bit 1 at every polygon edge, one
		// running from front to back must see 0.
		const cm_sideBits_t expected = sides[v0] < 0 ? 1 : 0;
		int i;
		for (i = 0; i < p->numEdges; i++) {
			const int edgeNum = p->edges[i];
			cm_edge_t *edge = &model->edges[CM_EdgeIndex(edgeNum)];
			const cm_sideBits_t bit = CM_SideBit(k);
			if (!(edge->sideValid & bit)) {
				if (kaMath::SignBitSet(trmEdge.line.PermutedInnerProduct(tw->polyEdgeLines[i]))) {
					edge->sideBits |= bit;
				} else {
					edge->sideBits &= ~bit;
				}
				edge->sideValid |= bit;
			}
			// Reversed edges have their bit flipped. With expected 0, edge -7 with bit 1 gives 1 ^
			// 1 = 0 and passes, while edge 5 with bit 1 gives 1, so the trace-model edge misses
			// the polygon.
			if ((((edge->sideBits >> k) & 1) ^ (edgeNum < 0 ? 1 : 0)) != expected) {
				break;
			}
		}
		if (i < p->numEdges) {
			continue;
		}
		tw->result.fraction = 0.0f;
		c.type = CONTACT_EDGE;
		c.normal = p->plane.Normal();
		c.dist = -p->plane.d;
		c.contents = p->contents;
		c.material = p->material;
		// The reported point is the end of the edge behind the polygon, not the place where it
		// pierces.
		c.point = tw->vertices[sides[v0] < 0 ? v0 : v1].pos;
		c.modelFeature = CM_PolygonIdentity(p);
		c.trmFeature = k;
		return true;
	}

	// polygon edges through trace-model polygons
	for (int i = 0; i < p->numEdges; i++) {
		const int edgeNum = p->edges[i];
		cm_edge_t *edge = &model->edges[CM_EdgeIndex(edgeNum)];
		if (edge->checkCount == checkCount) {
			continue;
		}
		// Stamped only now, since the reset of sideValid above relies on it: a later polygon sees
		// the stamp, keeps the bits and skips this edge.
		edge->checkCount = checkCount;
		cm_vertex_t *ev[2] = {&model->vertices[edge->vertexNums[0]], &model->vertices[edge->vertexNums[1]]};
		for (int j = 0; j < tw->numPolys; j++) {
			const cm_trmPolygon_t &trmpoly = tw->polys[j];
			// Vertex bits are indexed by trace-model polygon, edge bits by trace-model edge
			// number. The two must not be mixed.
			const cm_sideBits_t bitj = CM_SideBit(j);
			for (cm_vertex_t *v : ev) {
				if (!(v->sideValid & bitj)) {
					if (trmpoly.plane.Distance(v->point) < 0.0f) {
						v->sideBits |= bitj;
					} else {
						v->sideBits &= ~bitj;
					}
					v->sideValid |= bitj;
				}
			}
			// 1 when the edge's first vertex is behind the trace-model polygon. It doubles as the
			// expected side bit below.
			const cm_sideBits_t first = (ev[0]->sideBits >> j) & 1;
			if (first == ((ev[1]->sideBits >> j) & 1)) {
				continue;
			}
			int m;
			for (m = 0; m < trmpoly.numEdges; m++) {
				const int trmEdgeNum = trmpoly.edges[m];
				const int e = CM_EdgeIndex(trmEdgeNum);
				const cm_sideBits_t bit = CM_SideBit(e);
				// Often already filled by the first piercing test, which stores the same product
				// under the same bit.
				if (!(edge->sideValid & bit)) {
					if (kaMath::SignBitSet(tw->edges[e].line.PermutedInnerProduct(tw->polyEdgeLines[i]))) {
						edge->sideBits |= bit;
					} else {
						edge->sideBits &= ~bit;
					}
					edge->sideValid |= bit;
				}
				if ((((edge->sideBits >> e) & 1) ^ (trmEdgeNum < 0 ? 1 : 0)) != first) {
					break;
				}
			}
			if (m < trmpoly.numEdges) {
				continue;
			}
			tw->result.fraction = 0.0f;
			c.type = CONTACT_EDGE;
			c.normal = -trmpoly.plane.Normal();
			c.dist = trmpoly.plane.d;
			c.contents = p->contents;
			c.material = p->material;
			c.point = ev[first ? 0 : 1]->point;
			// Both piercing tests report CONTACT_EDGE, but here modelFeature is a signed edge
			// number and trmFeature a polygon index; above they are a polygon identity and an edge
			// number.
			c.modelFeature = edgeNum;
			c.trmFeature = j;
			return true;
		}
	}
	return false;
}

int kaCollisionModelManagerLocal::ContentsTrm(trace_t *results, const kaVec3 &start, const kaTraceModel *trm,
	const kaMat3 &trmAxis, int contentMask, cmHandle_t model, const kaVec3 &modelOrigin, const kaMat3 &modelAxis) {
	cm_model_t *cmModel = QueryModel("ContentsTrm", model);
	if (!cmModel) {
		results->fraction = 0.0f;
		results->endPos = start;
		results->endAxis = trmAxis;
		return 0;
	}
	if (CM_IsPointTrm(trm)) {
		// the contents of the brush holding the point, whatever the mask
		results->contact.contents = TransformedPointContents(start, model, modelOrigin, modelAxis);
		results->fraction = results->contact.contents == 0 ? 1.0f : 0.0f;
		results->endPos = start;
		results->endAxis = trmAxis;
		return results->contact.contents;
	}

	// Raising the counter makes every stamp from earlier queries stale at once, so nothing in the
	// model needs clearing.
	checkCount++;
	cm_traceWork_t tw;
	CM_BeginQuery(tw, cmModel, contentMask);
	tw.isPositionTest = true;
	tw.start = start - modelOrigin;

	SetupTrm(&tw, trm);
	const bool trmRotated = CM_IsRotated(trmAxis);
	const bool modelRotated = CM_IsRotated(modelAxis);
	PlaceTrm(&tw, trmAxis, trmRotated, modelAxis, modelRotated);
	for (int i = 0; i < tw.numVerts; i++) {
		tw.vertices[i].active = true;
	}
	// The offset is added while start is still in world orientation; the rotation into the model's
	// frame has to come after it.
	tw.start += trmRotated ? trm->offset * trmAxis : trm->offset;
	if (modelRotated) {
		tw.start = CM_ToModelFrame(tw.start, modelAxis);
	}
	// A position test has no movement.
	tw.end = tw.start;

	tw.relBounds.Clear();
	for (int i = 0; i < tw.numVerts; i++) {
		CM_AddPoint(tw.relBounds, tw.vertices[i].pos - tw.start);
	}
	for (int i = 1; i <= tw.numEdges; i++) {
		cm_trmEdge_t &edge = tw.edges[i];
		edge.active = true;
		// from copies: reading back the stores just made stalls on their
		// forwarding
		const kaVec3 start = tw.vertices[edge.vertexNums[0]].pos;
		const kaVec3 end = tw.vertices[edge.vertexNums[1]].pos;
		edge.start = start;
		edge.end = end;
		edge.line.FromLine(start, end);
	}
	for (int i = 0; i < tw.numPolys; i++) {
		cm_trmPolygon_t &poly = tw.polys[i];
		poly.active = true;
		// Needs the edge loop above, which fills in edge.start. Either end of the first edge lies
		// on the polygon, so its direction does not matter.
		poly.plane.FitThroughPoint(tw.edges[CM_EdgeIndex(poly.edges[0])].start);
	}
	for (int i = 0; i < 3; i++) {
		// relBounds is measured from start: start 10 with -16 to 16 gives -6 to 26, widened by the
		// epsilon.
		tw.bounds[0][i] = tw.start[i] + tw.relBounds[0][i] - CM_BOUNDS_EPSILON;
		tw.bounds[1][i] = tw.start[i] + tw.relBounds[1][i] + CM_BOUNDS_EPSILON;
		const float lo = kaMath::Fabs(tw.relBounds[0][i]);
		const float hi = kaMath::Fabs(tw.relBounds[1][i]);
		// The larger reach on either side, so -8 to 24 gives 24, and a box of this half size
		// around start holds the whole trace model.
		tw.extents[i] = (lo > hi ? lo : hi) + CM_BOUNDS_EPSILON;
	}

	TraceThroughModel(&tw);

	*results = tw.result;
	// The fraction is derived from the contents alone: 0 when something was touched, 1 when free.
	// The end position is the caller's world-space start, not the model-frame one in tw.
	results->fraction = results->contact.contents == 0 ? 1.0f : 0.0f;
	results->endPos = start;
	results->endAxis = trmAxis;
	if (results->contact.contents) {
		// The contact was written in the model's frame and is converted only when there is one.
		CM_ContactToWorld(results->contact, modelRotated, modelOrigin, modelAxis);
	}
	return results->contact.contents;
}

int kaCollisionModelManagerLocal::Contents(const kaVec3 &start, const kaTraceModel *trm, const kaMat3 &trmAxis,
	int contentMask, cmHandle_t model, const kaVec3 &modelOrigin, const kaMat3 &modelAxis) {
	if (!QueryModel("Contents", model)) {
		return 0;
	}
	trace_t results;
	memset(&results, 0, sizeof(results));
	return ContentsTrm(&results, start, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
}
