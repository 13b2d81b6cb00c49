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

// A node's axis as the packed tree holds it.
uint32_t PackedAxis(const cm_node_t *node) {
	return node->axis == -1 ? CM_PACKED_LEAF : uint32_t(node->axis);
}

// The axis of a packed node's child 0 or 1, from the node's bits.
inline uint32_t ChildAxis(uint32_t bits, uint32_t child) {
	return (bits >> (CM_PACKED_CHILD_AXES_SHIFT + 2 * child)) & CM_PACKED_AXIS;
}

// The slot of the children of a packed node's child 0 or 1: its pair in the
// node's block (meaningless for a leaf).
inline uint32_t ChildPair(uint32_t bits, uint32_t child) {
	const uint32_t firstHasPair = uint32_t(ChildAxis(bits, 0) != CM_PACKED_LEAF);
	return (bits >> CM_PACKED_CHILD_SHIFT) + 2 * (child & firstHasPair);
}

// Packs the subtree into slot index, its children into the pair at
// children. The node's block takes the next free slots, so that the blocks
// down a line of first children follow each other. Whether the subtree has
// a polygon or brush list anywhere.
bool PackNode_r(cm_packedTree_t &tree, const cm_node_t *node, uint32_t index, uint32_t children, uint32_t &next) {
	tree.lists[index] = cm_packedLists_t{node->polygons, node->brushes};
	uint32_t bits = (node->polygons ? CM_PACKED_POLYGONS : 0u) | (node->brushes ? CM_PACKED_BRUSHES : 0u);
	const bool filled = bits != 0;
	tree.nodes[index].dist = node->dist;
	if (node->axis == -1) {
		tree.nodes[index].bits = bits | CM_PACKED_LEAF;
		return filled;
	}
	const uint32_t block = next;
	bits |= uint32_t(node->axis) | (block << CM_PACKED_CHILD_SHIFT);
	for (uint32_t i = 0; i < 2; i++) {
		bits |= PackedAxis(node->children[i]) << (CM_PACKED_CHILD_AXES_SHIFT + 2 * i);
		next += node->children[i]->axis == -1 ? 0u : 2u;
	}
	for (uint32_t i = 0; i < 2; i++) {
		if (PackNode_r(tree, node->children[i], children + i, ChildPair(bits, i), next)) {
			bits |= CM_PACKED_FILLED0 << i;
		}
	}
	tree.nodes[index].bits = bits;
	return filled || (bits & (CM_PACKED_FILLED0 * 3)) != 0;
}

// Copies each slot's polygons (emptied links left out) in list order, and
// has each leaf name its own: the walk of a point then reads no start index
// for them. False when a leaf holds more polygons than its bits can count.
bool PackPolygons(cm_packedTree_t &tree, uint32_t slots) {
	tree.polygonStart = static_cast<uint32_t *>(Mem_Alloc(int((slots + 1) * sizeof(uint32_t))));
	uint32_t count = 0;
	for (uint32_t i = 0; i < slots; i++) {
		tree.polygonStart[i] = count;
		for (const cm_polygonRef_t *pref = tree.lists[i].polygons; pref; pref = pref->next) {
			count += pref->polygon != nullptr;
		}
	}
	tree.polygonStart[slots] = count;
	tree.polygons = static_cast<cm_packedPolygon_t *>(Mem_Alloc16(int((count ? count : 1) * sizeof(cm_packedPolygon_t))));
	cm_packedPolygon_t *out = tree.polygons;
	for (uint32_t i = 0; i < slots; i++) {
		for (const cm_polygonRef_t *pref = tree.lists[i].polygons; pref; pref = pref->next) {
			if (cm_polygon_t *p = pref->polygon) {
				*out++ = cm_packedPolygon_t{p->bounds, p->plane.Normal(), p->contents, p};
			}
		}
	}
	for (uint32_t i = 0; i < slots; i++) {
		cm_packedNode_t &node = tree.nodes[i];
		if ((node.bits & CM_PACKED_AXIS) == CM_PACKED_LEAF) {
			const uint32_t count = tree.polygonStart[i + 1] - tree.polygonStart[i];
			if (count >= (1u << (32 - CM_PACKED_CHILD_SHIFT))) {
				return false;
			}
			memcpy(&node.dist, &tree.polygonStart[i], sizeof(node.dist));
			node.bits |= count << CM_PACKED_CHILD_SHIFT;
		}
	}
	return true;
}

// Where a segment, widened by offset, that straddles a split plane leaves
// the side it starts on (its first part ends at frac) and enters the other
// (its second part starts at frac2), t1 and t2 its ends' distances to the
// plane; the parts overlap by the widening. Both fractions within [0, 1].
struct cm_straddle_t {
	uint32_t side;
	float frac, frac2;
};

// Where a part of the segment lies against a split plane, t1 and t2 its
// ends' distances and offset its widening: 1 wholly in front, 2 wholly
// behind, 0 across it. Bit operations, as one branch on the answer: the
// compiler makes a branch of each comparison otherwise, and which side a
// part lies follows the queries at random.
inline uint32_t PartSides(float t1, float t2, float offset) {
	const uint32_t front = uint32_t(t1 >= offset) & uint32_t(t2 >= offset);
	const uint32_t back = uint32_t(t1 < -offset) & uint32_t(t2 < -offset);
	return front | (back << 1);
}

// Which way a segment runs along the axis follows the queries at random, so
// the side is taken into the arithmetic rather than branched on: the parts
// are (t1 - offset) / (t1 - t2) and (t1 + offset) / (t1 - t2), in the order
// of the side the segment starts on (x - y is x + -y to the bit). Only a
// segment along the plane (or of NaN ends) takes the branch.
inline cm_straddle_t SplitStraddle(float t1, float t2, float offset) {
	cm_straddle_t split;
	const uint32_t backwards = uint32_t(t1 < t2);
	if (!(backwards | uint32_t(t1 > t2))) {
		split.side = 0;
		split.frac = 1.0f;
		split.frac2 = 0.0f;
		return split;
	}
	const float idist = 1.0f / (t1 - t2);
	const float toward = offset * (1.0f - 2.0f * float(backwards));
	split.side = backwards;
	split.frac = (t1 + toward) * idist;
	split.frac2 = (t1 - toward) * idist;
	// each clamp a separate select, as min and max take them (a NaN kept)
	split.frac = split.frac < 0.0f ? 0.0f : split.frac;
	split.frac = split.frac > 1.0f ? 1.0f : split.frac;
	split.frac2 = split.frac2 < 0.0f ? 0.0f : split.frac2;
	split.frac2 = split.frac2 > 1.0f ? 1.0f : split.frac2;
	return split;
}

// The index of a packed leaf's first polygon copy, held in place of its
// split distance. Read from the node in the tree, apart from the walk's copy
// of a node, so that a split's distance goes straight to a float register.
inline uint32_t LeafFirstPolygon(const cm_packedNode_t &leaf) {
	uint32_t first;
	memcpy(&first, &leaf.dist, sizeof(first));
	return first;
}

// A point's coordinate on the axis, taken by an unsigned index the address
// arithmetic uses as it is.
inline float Coordinate(const kaVec3 &p, uint32_t axis) {
	return (&p.x)[axis];
}

// Fetches a packed node's block (its grandchildren): four slots from an even
// one, which may reach into the next cache line.
inline void PrefetchBlock(const cm_packedTree_t *tree, uint32_t bits) {
	const cm_packedNode_t *block = &tree->nodes[bits >> CM_PACKED_CHILD_SHIFT];
	Prefetch(block);
	Prefetch(block + 3);
}

}  // namespace

void CM_FreePackedTree(cm_model_t *model) {
	if (cm_packedTree_t *tree = model->packedTree) {
		Mem_Free16(tree->nodes);
		Mem_Free(tree->lists);
		Mem_Free(tree->polygonStart);
		Mem_Free16(tree->polygons);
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
	tree->rootChildren = 2;
	uint32_t next = 4;
	PackNode_r(*tree, model->rootNode, 0, tree->rootChildren, next);
	model->packedTree = tree;
	if (!PackPolygons(*tree, uint32_t(slots))) {
		CM_FreePackedTree(model);
	}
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
		pos = CM_PlaceTrmPoint(pos, trmAxis, trmRotated, tw->start, modelAxis, modelRotated);
	}
	for (int i = 0; i < tw->numPolys; i++) {
		kaVec3 &normal = tw->polys[i].plane.Normal();
		normal = CM_PlaceTrmNormal(normal, trmAxis, trmRotated, modelAxis, modelRotated);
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
		TraceThroughPackedTree_r(tw, tree, 0, tree->rootChildren, 0.0f, 1.0f, p1, p2);
	} else {
		TraceThroughAxialBSPTree_r(tw, tw->model->rootNode, 0.0f, 1.0f, p1, p2);
	}
}

void kaCollisionModelManagerLocal::TraceThroughPackedTree_r(cm_traceWork_t *tw, const cm_packedTree_t *tree,
	uint32_t index, uint32_t children, float p1f, float p2f, kaVec3 &p1In, kaVec3 &p2) {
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
		// the children were fetched a level up; the level below them now (the
		// block's first line: the walks of trace models and position tests
		// straddle more, and fetching the rest cost them more than it saved)
		Prefetch(&tree->nodes[node.bits >> CM_PACKED_CHILD_SHIFT]);
		const float t1 = p1[int(axis)] - node.dist;
		const float t2 = p2[int(axis)] - node.dist;
		const float offset = tw->extents[int(axis)];
		// wholly on one side: the child is chosen by index (children[0]
		// first, as in the linked walk)
		const uint32_t sides = PartSides(t1, t2, offset);
		if (sides != 0) {
			// nothing below the child: the walk there would only descend
			const uint32_t child = (sides & 1u) ^ 1u;
			if (!(node.bits & (CM_PACKED_FILLED0 << child))) {
				return;
			}
			index = children + child;
			children = ChildPair(node.bits, child);
			continue;
		}
		// as in the linked walk: both sides get their part
		const cm_straddle_t split = SplitStraddle(t1, t2, offset);
		kaVec3 mid = p1 + (p2 - p1) * split.frac;
		float midf = p1f + (p2f - p1f) * split.frac;
		if (node.bits & (CM_PACKED_FILLED0 << split.side)) {
			TraceThroughPackedTree_r(tw, tree, children + split.side, ChildPair(node.bits, split.side), p1f, midf, p1,
				mid);
		}
		if (!(node.bits & (CM_PACKED_FILLED0 << (split.side ^ 1)))) {
			return;
		}

		mid = p1 + (p2 - p1) * split.frac2;
		midf = p1f + (p2f - p1f) * split.frac2;
		p1 = mid;
		p1f = midf;
		index = children + (split.side ^ 1);
		children = ChildPair(node.bits, split.side ^ 1);
	}
}

inline bool kaCollisionModelManagerLocal::TranslatePointThroughPackedPolygon(cm_traceWork_t *tw,
	const cm_packedPolygon_t &p) {
	// The contents, bounds and facing answer the same whenever the query
	// asks, so they come before the stamp, from the copy: the same polygons
	// pass, once each and in the same order, as when the stamp is asked
	// first, and only those load the polygon.
	if (!(p.contents & tw->contentMask) || !p.bounds.IntersectsBounds(tw->bounds) || p.normal * tw->delta > 0.0f) {
		return false;
	}
	cm_polygon_t *poly = p.polygon;
	if (poly->checkCount == checkCount) {
		return false;
	}
	poly->checkCount = checkCount;
	return TranslateTrmThroughReachedPolygon(tw, poly);
}

void kaCollisionModelManagerLocal::TranslatePointThroughPackedPolygons(cm_traceWork_t *tw,
	const cm_packedPolygon_t *first, const cm_packedPolygon_t *end) {
	for (const cm_packedPolygon_t *p = first; p < end; p++) {
		if (TranslatePointThroughPackedPolygon(tw, *p)) {
			return;
		}
	}
}

void kaCollisionModelManagerLocal::TracePointThroughPackedTree_r(cm_traceWork_t *tw, const cm_packedTree_t *tree,
	uint32_t index, uint32_t axis, uint32_t children, float p1f, float p2f, const kaVec3 &p1In, const kaVec3 &p2In) {
	// the ending test is asked again only where its answer can change: after
	// a node's polygons and when the segment's start moves
	if (tw->quitEarly || tw->result.fraction <= p1f) {
		return;
	}
	kaVec3 p1 = p1In;
	kaVec3 p2 = p2In;
	while (true) {
		if (axis == CM_PACKED_LEAF) {
			// the leaf names its polygon copies (the walk ends here whatever
			// they answer)
			const cm_packedPolygon_t *polygons = tree->polygons + LeafFirstPolygon(tree->nodes[index]);
			TranslatePointThroughPackedPolygons(tw, polygons,
				polygons + (tree->nodes[index].bits >> CM_PACKED_CHILD_SHIFT));
			return;
		}
		const cm_packedNode_t node = tree->nodes[index];
		if (node.bits & CM_PACKED_POLYGONS) {
			TranslatePointThroughPackedPolygons(tw, tree->polygons + tree->polygonStart[index],
				tree->polygons + tree->polygonStart[index + 1]);
			if (tw->quitEarly || tw->result.fraction <= p1f) {
				return;
			}
		}
		PrefetchBlock(tree, node.bits);
		const float t1 = Coordinate(p1, axis) - node.dist;
		const float t2 = Coordinate(p2, axis) - node.dist;
		// a point's extents are CM_BOUNDS_EPSILON on every axis
		const uint32_t sides = PartSides(t1, t2, CM_BOUNDS_EPSILON);
		// the child below when one-sided: wholly behind, which one end's
		// distance tells alone then (both ends lie on the same side), as the
		// next node's index waits on it
		const uint32_t behind = uint32_t(t1 < -CM_BOUNDS_EPSILON);
		const uint32_t axis0 = ChildAxis(node.bits, 0);
		const uint32_t axis1 = ChildAxis(node.bits, 1);
		if (sides != 0) {
			const uint32_t child = behind;
			if (!(node.bits & (CM_PACKED_FILLED0 << child))) {
				return;
			}
			index = children + child;
			// both axes were at hand before the test: a select waits less
			// than the child's bits shifted out
			axis = child ? axis1 : axis0;
			children = ChildPair(node.bits, child);
			continue;
		}
		const cm_straddle_t split = SplitStraddle(t1, t2, CM_BOUNDS_EPSILON);
		const bool nearFilled = (node.bits & (CM_PACKED_FILLED0 << split.side)) != 0;
		const bool farFilled = (node.bits & (CM_PACKED_FILLED0 << (split.side ^ 1))) != 0;
		if (nearFilled) {
			const kaVec3 mid = p1 + (p2 - p1) * split.frac;
			const float midf = p1f + (p2f - p1f) * split.frac;
			if (!farFilled) {
				// the near part is all that is left: walked here, not below
				p2 = mid;
				p2f = midf;
				index = children + split.side;
				axis = ChildAxis(node.bits, split.side);
				children = ChildPair(node.bits, split.side);
				continue;
			}
			// the far part's start is made first, so that it is ready when
			// the near part's walk returns
			const kaVec3 far = p1 + (p2 - p1) * split.frac2;
			const float farf = p1f + (p2f - p1f) * split.frac2;
			TracePointThroughPackedTree_r(tw, tree, children + split.side, ChildAxis(node.bits, split.side),
				ChildPair(node.bits, split.side), p1f, midf, p1, mid);
			p1 = far;
			p1f = farf;
		} else if (!farFilled) {
			return;
		} else {
			p1 = p1 + (p2 - p1) * split.frac2;
			p1f = p1f + (p2f - p1f) * split.frac2;
		}
		index = children + (split.side ^ 1);
		axis = ChildAxis(node.bits, split.side ^ 1);
		children = ChildPair(node.bits, split.side ^ 1);
		if (tw->quitEarly || tw->result.fraction <= p1f) {
			return;
		}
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
