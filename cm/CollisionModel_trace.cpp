// What every query shares: the trace model copied into the work record, the
// heart planes of a translation, and the walk through a model's axial tree
// that hands each polygon (and, for position tests, each brush) near the
// trace to the per-polygon tests.
#include <cstring>
#include <initializer_list>

#include "cm/CollisionModel_local.h"
#include "kalib/math/Math.h"

void CM_ClearWorkRecords() {
	for (cm_traceWork_t *tw : {&CM_TranslationWork(), &CM_RotationWork()}) {
		memset(static_cast<void *>(tw), 0, sizeof(*tw));
		tw->inverseRotation = kaRotation();
	}
}

void kaCollisionModelManagerLocal::SetupTrm(cm_traceWork_t *tw, const kaTraceModel *trm) {
	tw->numVerts = trm->numVerts;
	for (int i = 0; i < trm->numVerts; i++) {
		tw->vertices[i].pos = trm->verts[i];
		tw->vertices[i].active = false;
	}
	tw->numEdges = trm->numEdges;
	for (int i = 1; i <= trm->numEdges; i++) {
		tw->edges[i].vertexNums[0] = trm->edges[i].v[0];
		tw->edges[i].vertexNums[1] = trm->edges[i].v[1];
		tw->edges[i].active = false;
	}
	tw->numPolys = trm->numPolys;
	for (int i = 0; i < trm->numPolys; i++) {
		tw->polys[i].active = false;
		tw->polys[i].plane.SetNormal(trm->polys[i].normal);
		tw->polys[i].numEdges = trm->polys[i].numEdges;
		for (int j = 0; j < trm->polys[i].numEdges; j++) {
			tw->polys[i].edges[j] = trm->polys[i].edges[j];
		}
	}
	tw->trmIsConvex = trm->isConvex;
}

void kaCollisionModelManagerLocal::PlaceTrm(cm_traceWork_t *tw, const kaMat3 &trmAxis, bool trmRotated,
	const kaMat3 &modelAxis, bool modelRotated) {
	for (int i = 0; i < tw->numVerts; i++) {
		kaVec3 &pos = tw->vertices[i].pos;
		if (trmRotated) {
			pos *= trmAxis;
		}
		pos += tw->start;
		if (modelRotated) {
			pos = CM_ToModelFrame(pos, modelAxis);
		}
	}
	for (int i = 0; i < tw->numPolys; i++) {
		kaVec3 &normal = tw->polys[i].plane.Normal();
		if (trmRotated) {
			normal *= trmAxis;
		}
		if (modelRotated) {
			normal = CM_ToModelFrame(normal, modelAxis);
		}
	}
}

void kaCollisionModelManagerLocal::SetupTranslationHeartPlanes(cm_traceWork_t *tw) {
	kaVec3 dir = tw->delta;
	dir.Normalize();
	kaVec3 normal1;
	const float horizontal = dir.x * dir.x + dir.y * dir.y;
	if (horizontal == 0.0f) {
		normal1.Set(1.0f, 0.0f, 0.0f);
	} else {
		const float invLength = kaMath::InvSqrt(horizontal);
		normal1.Set(-dir.y * invLength, dir.x * invLength, 0.0f);
	}
	tw->heartPlane1.SetNormal(normal1);
	tw->heartPlane1.FitThroughPoint(tw->start);
	tw->heartPlane2.SetNormal(normal1.Cross(dir));
	tw->heartPlane2.FitThroughPoint(tw->start);
}

void kaCollisionModelManagerLocal::TraceThroughModel(cm_traceWork_t *tw) {
	kaVec3 p1 = tw->start;
	kaVec3 p2 = tw->end;
	TraceThroughAxialBSPTree_r(tw, tw->model->rootNode, 0.0f, 1.0f, p1, p2);
}

void kaCollisionModelManagerLocal::TraceThroughAxialBSPTree_r(cm_traceWork_t *tw, cm_node_t *node, float p1f,
	float p2f, kaVec3 &p1In, kaVec3 &p2) {
	kaVec3 p1 = p1In;
	while (node) {
		if (tw->quitEarly || tw->result.fraction <= p1f) {
			return;
		}
		if (node->polygons || (tw->isPositionTest && node->brushes)) {
			TraceTrmThroughNode(tw, node);
		}
		if (tw->isPositionTest && tw->result.fraction <= 0.0f) {
			return;
		}
		if (node->axis == -1) {
			return;
		}
		const float t1 = p1[node->axis] - node->dist;
		const float t2 = p2[node->axis] - node->dist;
		const float offset = tw->extents[node->axis];
		if (t1 >= offset && t2 >= offset) {
			node = node->children[0];
			continue;
		}
		if (t1 < -offset && t2 < -offset) {
			node = node->children[1];
			continue;
		}
		// the segment widened by the extents straddles the plane: both sides
		// get their part, which overlap by the widening
		int side;
		float frac, frac2;
		if (t1 < t2) {
			const float idist = 1.0f / (t1 - t2);
			side = 1;
			frac = (t1 - offset) * idist;
			frac2 = (t1 + offset) * idist;
		} else if (t1 > t2) {
			const float idist = 1.0f / (t1 - t2);
			side = 0;
			frac = (t1 + offset) * idist;
			frac2 = (t1 - offset) * idist;
		} else {
			side = 0;
			frac = 1.0f;
			frac2 = 0.0f;
		}
		frac = frac < 0.0f ? 0.0f : (frac > 1.0f ? 1.0f : frac);
		kaVec3 mid = p1 + (p2 - p1) * frac;
		float midf = p1f + (p2f - p1f) * frac;
		TraceThroughAxialBSPTree_r(tw, node->children[side], p1f, midf, p1, mid);

		frac2 = frac2 < 0.0f ? 0.0f : (frac2 > 1.0f ? 1.0f : frac2);
		mid = p1 + (p2 - p1) * frac2;
		midf = p1f + (p2f - p1f) * frac2;
		p1 = mid;
		p1f = midf;
		node = node->children[side ^ 1];
	}
}

void kaCollisionModelManagerLocal::TraceTrmThroughNode(cm_traceWork_t *tw, cm_node_t *node) {
	if (tw->isPositionTest) {
		if (tw->result.fraction <= 0.0f) {
			return;
		}
		for (cm_brushRef_t *bref = node->brushes; bref; bref = bref->next) {
			if (bref->brush && TestTrmVertsInBrush(tw, bref->brush)) {
				return;
			}
		}
		if (tw->isPointTrace) {
			return;
		}
		for (cm_polygonRef_t *pref = node->polygons; pref; pref = pref->next) {
			if (pref->polygon && TestTrmInPolygon(tw, pref->polygon)) {
				return;
			}
		}
		return;
	}
	if (tw->isRotation) {
		for (cm_polygonRef_t *pref = node->polygons; pref; pref = pref->next) {
			if (pref->polygon && RotateTrmThroughPolygon(tw, pref->polygon)) {
				return;
			}
		}
		return;
	}
	for (cm_polygonRef_t *pref = node->polygons; pref; pref = pref->next) {
		if (pref->polygon && TranslateTrmThroughPolygon(tw, pref->polygon)) {
			return;
		}
	}
}

bool kaCollisionModelManagerLocal::CollectContact(cm_traceWork_t *tw) {
	if (!tw->collectContacts || tw->contactCount >= tw->contactCapacity) {
		return false;
	}
	tw->contactList[tw->contactCount++] = tw->result.contact;
	// the walk goes on to find every other contact
	tw->result.fraction = 1.0f;
	return true;
}
