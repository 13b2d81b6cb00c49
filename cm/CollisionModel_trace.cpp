// What every query shares: the trace model copied into the work record, the
// heart planes of a translation, and the walk through a model's axial tree
// that hands each polygon (and, for position tests, each brush) near the
// trace to the per-polygon tests.
#include <cstring>
#include <initializer_list>

#include "cm/CollisionModel_local.h"
#include "kalib/Heap.h"
#include "kalib/math/Math.h"

namespace {

// The slots the packed tree needs for the subtree: one a node, or -1 when the
// walk could not take it packed (a missing child, an axis out of range).
int PackedSlots(const cm_node_t *node) {
	int slots = 0;
	while (node) {
		slots++;
		if (node->axis == -1) {
			return slots;
		}
		if (node->axis < 0 || node->axis > 2) {
			return -1;
		}
		const int below = PackedSlots(node->children[1]);
		if (below < 0) {
			return -1;
		}
		slots += below;
		node = node->children[0];
	}
	return -1;
}

// Packs the subtree into slot index; the children of each node take the next
// free pair, so a node's first child's pair follows its own. Whether the
// subtree has a polygon or brush list anywhere.
bool PackNode_r(cm_packedTree_t &tree, const cm_node_t *node, uint32_t index, uint32_t &next) {
	tree.lists[index] = cm_packedLists_t{node->polygons, node->brushes};
	uint32_t bits = (node->polygons ? CM_PACKED_POLYGONS : 0u) | (node->brushes ? CM_PACKED_BRUSHES : 0u);
	const bool filled = bits != 0;
	tree.nodes[index].dist = node->dist;
	if (node->axis == -1) {
		tree.nodes[index].bits = bits | CM_PACKED_LEAF;
		return filled;
	}
	const uint32_t children = next;
	next += 2;
	bits |= uint32_t(node->axis) | (children << CM_PACKED_CHILD_SHIFT);
	if (PackNode_r(tree, node->children[0], children, next)) {
		bits |= CM_PACKED_FILLED0;
	}
	if (PackNode_r(tree, node->children[1], children + 1, next)) {
		bits |= CM_PACKED_FILLED0 << 1;
	}
	tree.nodes[index].bits = bits;
	return filled || (bits & (CM_PACKED_FILLED0 * 3)) != 0;
}

// Where a segment, widened by offset, that straddles a split plane leaves
// the side it starts on (its first part ends at frac) and enters the other
// (its second part starts at frac2), t1 and t2 its ends' distances to the
// plane; the parts overlap by the widening. Both fractions within [0, 1].
struct cm_straddle_t {
	uint32_t side;
	float frac, frac2;
};

inline cm_straddle_t SplitStraddle(float t1, float t2, float offset) {
	cm_straddle_t split;
	if (t1 < t2) {
		const float idist = 1.0f / (t1 - t2);
		split.side = 1;
		split.frac = (t1 - offset) * idist;
		split.frac2 = (t1 + offset) * idist;
	} else if (t1 > t2) {
		const float idist = 1.0f / (t1 - t2);
		split.side = 0;
		split.frac = (t1 + offset) * idist;
		split.frac2 = (t1 - offset) * idist;
	} else {
		split.side = 0;
		split.frac = 1.0f;
		split.frac2 = 0.0f;
	}
	split.frac = split.frac < 0.0f ? 0.0f : (split.frac > 1.0f ? 1.0f : split.frac);
	split.frac2 = split.frac2 < 0.0f ? 0.0f : (split.frac2 > 1.0f ? 1.0f : split.frac2);
	return split;
}

}  // namespace

void CM_FreePackedTree(cm_model_t *model) {
	if (cm_packedTree_t *tree = model->packedTree) {
		Mem_Free16(tree->nodes);
		Mem_Free(tree->lists);
		Mem_Free(tree);
		model->packedTree = nullptr;
	}
}

void CM_PackTree(cm_model_t *model) {
	CM_FreePackedTree(model);
	const int nodes = PackedSlots(model->rootNode);
	// a lone leaf gains nothing; the children's index must fit its bits
	if (nodes <= 1 || nodes >= (1 << (32 - CM_PACKED_CHILD_SHIFT)) - 2) {
		return;
	}
	// slot 1 stays unused, so that every pair starts on 16 bytes
	const int slots = nodes + 1;
	cm_packedTree_t *tree = static_cast<cm_packedTree_t *>(Mem_Alloc(int(sizeof(cm_packedTree_t))));
	tree->nodes = static_cast<cm_packedNode_t *>(Mem_Alloc16(int(slots * sizeof(cm_packedNode_t))));
	tree->lists = static_cast<cm_packedLists_t *>(Mem_Alloc(int(slots * sizeof(cm_packedLists_t))));
	tree->nodes[1] = cm_packedNode_t{0.0f, CM_PACKED_LEAF};
	tree->lists[1] = cm_packedLists_t{nullptr, nullptr};
	uint32_t next = 2;
	PackNode_r(*tree, model->rootNode, 0, next);
	model->packedTree = tree;
}

const trace_t cm_clearedResult = {};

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
	if (const cm_packedTree_t *tree = tw->model->packedTree) {
		TraceThroughPackedTree_r(tw, tree, 0, 0.0f, 1.0f, p1, p2);
	} else {
		TraceThroughAxialBSPTree_r(tw, tw->model->rootNode, 0.0f, 1.0f, p1, p2);
	}
}

void kaCollisionModelManagerLocal::TraceThroughPackedTree_r(cm_traceWork_t *tw, const cm_packedTree_t *tree,
	uint32_t index, float p1f, float p2f, kaVec3 &p1In, kaVec3 &p2) {
	kaVec3 p1 = p1In;
	while (true) {
		if (tw->quitEarly || tw->result.fraction <= p1f) {
			return;
		}
		const cm_packedNode_t node = tree->nodes[index];
		if ((node.bits & CM_PACKED_POLYGONS) || (tw->isPositionTest && (node.bits & CM_PACKED_BRUSHES))) {
			const cm_packedLists_t &lists = tree->lists[index];
			TraceTrmThroughLists(tw, lists.polygons, lists.brushes);
		}
		if (tw->isPositionTest && tw->result.fraction <= 0.0f) {
			return;
		}
		const uint32_t axis = node.bits & CM_PACKED_AXIS;
		if (axis == CM_PACKED_LEAF) {
			return;
		}
		const uint32_t children = node.bits >> CM_PACKED_CHILD_SHIFT;
		Prefetch(&tree->nodes[children]);
		const float t1 = p1[int(axis)] - node.dist;
		const float t2 = p2[int(axis)] - node.dist;
		const float offset = tw->extents[int(axis)];
		// wholly on one side: the child is chosen by index, not by a branch
		// that follows the segments at random (children[0] first, as in the
		// linked walk)
		const uint32_t front = uint32_t(t1 >= offset) & uint32_t(t2 >= offset);
		const uint32_t back = uint32_t(t1 < -offset) & uint32_t(t2 < -offset);
		const uint32_t sides = front | (back << 1);
		if (sides != 0) {
			// nothing below the child: the walk there would only descend
			const uint32_t child = front ^ 1u;
			if (!(node.bits & (CM_PACKED_FILLED0 << child))) {
				return;
			}
			index = children + child;
			continue;
		}
		// as in the linked walk: both sides get their part
		const cm_straddle_t split = SplitStraddle(t1, t2, offset);
		kaVec3 mid = p1 + (p2 - p1) * split.frac;
		float midf = p1f + (p2f - p1f) * split.frac;
		if (node.bits & (CM_PACKED_FILLED0 << split.side)) {
			TraceThroughPackedTree_r(tw, tree, children + split.side, p1f, midf, p1, mid);
		}
		if (!(node.bits & (CM_PACKED_FILLED0 << (split.side ^ 1)))) {
			return;
		}

		mid = p1 + (p2 - p1) * split.frac2;
		midf = p1f + (p2f - p1f) * split.frac2;
		p1 = mid;
		p1f = midf;
		index = children + (split.side ^ 1);
	}
}

void kaCollisionModelManagerLocal::TraceThroughAxialBSPTree_r(cm_traceWork_t *tw, cm_node_t *node, float p1f,
	float p2f, kaVec3 &p1In, kaVec3 &p2) {
	kaVec3 p1 = p1In;
	while (node) {
		if (tw->quitEarly || tw->result.fraction <= p1f) {
			return;
		}
		if (node->polygons || (tw->isPositionTest && node->brushes)) {
			TraceTrmThroughLists(tw, node->polygons, node->brushes);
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
		const cm_straddle_t split = SplitStraddle(t1, t2, offset);
		kaVec3 mid = p1 + (p2 - p1) * split.frac;
		float midf = p1f + (p2f - p1f) * split.frac;
		TraceThroughAxialBSPTree_r(tw, node->children[split.side], p1f, midf, p1, mid);

		mid = p1 + (p2 - p1) * split.frac2;
		midf = p1f + (p2f - p1f) * split.frac2;
		p1 = mid;
		p1f = midf;
		node = node->children[split.side ^ 1];
	}
}

void kaCollisionModelManagerLocal::TraceTrmThroughLists(cm_traceWork_t *tw, cm_polygonRef_t *polygons,
	cm_brushRef_t *brushes) {
	if (tw->isPositionTest) {
		if (tw->result.fraction <= 0.0f) {
			return;
		}
		for (cm_brushRef_t *bref = brushes; bref; bref = bref->next) {
			if (bref->brush && TestTrmVertsInBrush(tw, bref->brush)) {
				return;
			}
		}
		if (tw->isPointTrace) {
			return;
		}
		for (cm_polygonRef_t *pref = polygons; pref; pref = pref->next) {
			if (pref->polygon && TestTrmInPolygon(tw, pref->polygon)) {
				return;
			}
		}
		return;
	}
	if (tw->isRotation) {
		for (cm_polygonRef_t *pref = polygons; pref; pref = pref->next) {
			if (pref->polygon && RotateTrmThroughPolygon(tw, pref->polygon)) {
				return;
			}
		}
		return;
	}
	for (cm_polygonRef_t *pref = polygons; pref; pref = pref->next) {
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
