// What every model gets after its polygons and brushes are read: the axial
// tree, merged coplanar polygons, internal edges, edge normals and compacted
// vertex and edge arrays; and the tree queries the other parts use.
#include <cstring>
#include <initializer_list>

#include "cm/CollisionModel_local.h"
#include "kalib/Heap.h"
#include "kalib/math/Math.h"
#include "renderer/material/Material.h"

namespace {

// The tree splits a node while its largest side is at least this, or when it
// holds more than CM_MAX_NODE_POLYGONS polygons.
const float CM_MIN_NODE_SIZE = 64.0f;
const int CM_MAX_NODE_POLYGONS = 128;
const int NODE_CHUNK_LARGE = 256;

const float CM_SHARP_EDGE_DOT = -0.7f;

// Merging: planes this close are one plane; edges this close to straight
// continue each other.
const float CM_MERGE_PLANE_EPSILON = 0.01f;
const float CM_CONVEX_EPSILON = 0.005f;
// Internal edges: bounds margin, plane distance and inside test.
const float CM_INTERNAL_EPSILON = 0.1f;

// Whether bounds straddle the split plane of the node and of every node below
// it: such bounds reach every leaf, so they stay at the node.
bool CM_R_InsideAllChildren(const cm_node_t *node, const kaBounds &bounds) {
	if (node->axis != -1) {
		if (bounds[0][node->axis] >= node->dist) {
			return false;
		}
		if (bounds[1][node->axis] <= node->dist) {
			return false;
		}
		if (!CM_R_InsideAllChildren(node->children[0], bounds)) {
			return false;
		}
		if (!CM_R_InsideAllChildren(node->children[1], bounds)) {
			return false;
		}
	}
	return true;
}

// Grows bounds by, and gathers the contents of, every polygon and brush of the
// subtree (a node's lists, then the subtree of children[1], then children[0]).
void CM_R_GetNodeBoundsAndContents(const cm_node_t *node, kaBounds &bounds, int &contents) {
	while (true) {
		for (const cm_polygonRef_t *pref = node->polygons; pref; pref = pref->next) {
			if (const cm_polygon_t *p = pref->polygon) {
				bounds.AddBounds(p->bounds);
				contents |= p->contents;
			}
		}
		for (const cm_brushRef_t *bref = node->brushes; bref; bref = bref->next) {
			if (const cm_brush_t *b = bref->brush) {
				bounds.AddBounds(b->bounds);
				contents |= b->contents;
			}
		}
		if (node->axis == -1) {
			break;
		}
		CM_R_GetNodeBoundsAndContents(node->children[1], bounds, contents);
		node = node->children[0];
	}
}

// A candidate split strictly inside the bounds scores by how unevenly it
// halves them; a lower score replaces the best so far.
void ScoreSplit(float c, const kaBounds &bounds, int axis, float &best, float &dist) {
	if (c <= bounds[0][axis] || c >= bounds[1][axis]) {
		return;
	}
	const float score = kaMath::Fabs((bounds[1][axis] - c) - (c - bounds[0][axis]));
	if (score < best) {
		best = score;
		dist = c;
	}
}


// The best split of each axis among the sides of a run of bounds, each axis
// starting from its size (no split).
struct SplitCandidates {
	explicit SplitCandidates(const kaVec3 &size) {
		for (int axis = 0; axis < 3; axis++) {
			best[axis] = size[axis];
			dist[axis] = 0.0f;
		}
	}
	void Score(const kaBounds &sides, const kaBounds &bounds) {
		for (int axis = 0; axis < 3; axis++) {
			ScoreSplit(sides[0][axis], bounds, axis, best[axis], dist[axis]);
			ScoreSplit(sides[1][axis], bounds, axis, best[axis], dist[axis]);
		}
	}
	float best[3];
	float dist[3];
};

// Stores rec where it belongs below node, handing each place to place(node).
template <class Rec, class Place>
void FilterIntoTree(cm_node_t *node, Rec *rec, Place place) {
	assert( node != nullptr );
	while (node->axis != -1) {
		if (CM_R_InsideAllChildren(node, rec->bounds)) {
			break;
		}
		if (rec->bounds[0][node->axis] >= node->dist) {
			node = node->children[0];
		} else if (rec->bounds[1][node->axis] <= node->dist) {
			node = node->children[1];
		} else {
			FilterIntoTree(node->children[1], rec, place);
			node = node->children[0];
		}
	}
	place(node);
}

// An edge as a polygon walks it: its start and end vertex.
inline int EdgeStart(const cm_edge_t &edge, int edgeNum) {
	return edge.vertexNums[edgeNum < 0];
}
inline int EdgeEnd(const cm_edge_t &edge, int edgeNum) {
	return edge.vertexNums[edgeNum > 0];
}

// Bounds that overlap or touch on every axis.
inline bool BoundsMeet(const kaBounds &a, const kaBounds &b) {
	for (int i = 0; i < 3; i++) {
		if (a[0][i] > b[1][i] || a[1][i] < b[0][i]) {
			return false;
		}
	}
	return true;
}

inline bool IsTwoSided(const kaMaterial *m) {
	return m && (m->cullType == CT_TWO_SIDED || m->createBackSides);
}

}  // namespace

int CM_GetNodeBoundsAndContents(kaBounds *bounds, const cm_node_t *node) {
	bounds->Clear();
	int contents = 0;
	CM_R_GetNodeBoundsAndContents(node, *bounds, contents);
	if (bounds->IsCleared()) {
		bounds->Zero();
	}
	return contents;
}

cm_node_t *kaCollisionModelManagerLocal::CreateAxialBSPTree(cm_model_t *model, cm_node_t *node) {
	kaBounds bounds;
	bounds.Clear();
	for (cm_polygonRef_t *pref = node->polygons; pref; pref = pref->next) {
		if (pref->polygon) {
			bounds.AddBounds(pref->polygon->bounds);
		}
	}
	for (cm_brushRef_t *bref = node->brushes; bref; bref = bref->next) {
		if (bref->brush) {
			bounds.AddBounds(bref->brush->bounds);
		}
	}
	return R_CreateAxialBSPTree(model, node, bounds);
}

cm_node_t *kaCollisionModelManagerLocal::R_CreateAxialBSPTree(cm_model_t *model, cm_node_t *node,
	const kaBounds &bounds) {
	// the axes from the largest side down, ties in x, y, z order
	const kaVec3 size = bounds[1] - bounds[0];
	int order[3] = {0, 1, 2};
	for (int i = 0; i < 2; i++) {
		for (int j = 0; j < 2 - i; j++) {
			if (size[order[j + 1]] > size[order[j]]) {
				const int t = order[j];
				order[j] = order[j + 1];
				order[j + 1] = t;
			}
		}
	}
	bool forceSplit = false;
	if (size[order[0]] < CM_MIN_NODE_SIZE) {
		int numPolygons = 0;
		for (cm_polygonRef_t *pref = node->polygons; pref; pref = pref->next) {
			numPolygons += pref->polygon != nullptr;
		}
		forceSplit = numPolygons > CM_MAX_NODE_POLYGONS;
	}

	// every axis's best candidate from one walk up the ancestors
	SplitCandidates brushSplits(size), polygonSplits(size);
	if (forceSplit || size[order[0]] >= CM_MIN_NODE_SIZE) {
		for (cm_node_t *n = node; n; n = n->parent) {
			for (cm_brushRef_t *bref = n->brushes; bref; bref = bref->next) {
				if (bref->brush) {
					brushSplits.Score(bref->brush->bounds, bounds);
				}
			}
			for (cm_polygonRef_t *pref = n->polygons; pref; pref = pref->next) {
				if (pref->polygon) {
					polygonSplits.Score(pref->polygon->bounds, bounds);
				}
			}
		}
	}
	int planeType = -1;
	float planeDist = 0.0f;
	for (int k = 0; k < 3; k++) {
		const int axis = order[k];
		if (!forceSplit && size[axis] < CM_MIN_NODE_SIZE) {
			break;
		}
		// the brushes are scored before the polygons: on a tie a brush's wins
		const bool fromPolygons = polygonSplits.best[axis] < brushSplits.best[axis];
		const float best = fromPolygons ? polygonSplits.best[axis] : brushSplits.best[axis];
		const float dist = fromPolygons ? polygonSplits.dist[axis] : brushSplits.dist[axis];
		if (best < size[axis]) {
			const float halfNode = CM_MIN_NODE_SIZE * 0.5f;
			if (forceSplit || (dist - bounds[0][axis] > halfNode && bounds[1][axis] - dist > halfNode)) {
				planeType = axis;
				planeDist = dist;
				break;
			}
		}
	}
	if (planeType == -1) {
		node->axis = -1;
		return node;
	}

	cm_node_t *frontNode = AllocNode(model, NODE_CHUNK_LARGE);
	cm_node_t *backNode = AllocNode(model, NODE_CHUNK_LARGE);
	frontNode->axis = backNode->axis = -1;
	frontNode->parent = backNode->parent = node;
	model->numNodes += 2;
	node->axis = planeType;
	node->dist = planeDist;
	node->children[0] = frontNode;
	node->children[1] = backNode;
	kaBounds frontBounds = bounds;
	kaBounds backBounds = bounds;
	frontBounds[0][planeType] = planeDist;
	backBounds[1][planeType] = planeDist;

	// what no longer reaches every leaf below a node moves down from it
	for (cm_node_t *n = node; n; n = n->parent) {
		cm_polygonRef_t **link = &n->polygons;
		while (cm_polygonRef_t *pref = *link) {
			if (pref->polygon && !CM_R_InsideAllChildren(n, pref->polygon->bounds)) {
				*link = pref->next;
				R_FilterPolygonIntoTree(model, n, pref, pref->polygon);
			} else {
				link = &pref->next;
			}
		}
		cm_brushRef_t **blink = &n->brushes;
		while (cm_brushRef_t *bref = *blink) {
			if (bref->brush && !CM_R_InsideAllChildren(n, bref->brush->bounds)) {
				*blink = bref->next;
				R_FilterBrushIntoTree(model, n, bref, bref->brush);
			} else {
				blink = &bref->next;
			}
		}
	}
	R_CreateAxialBSPTree(model, frontNode, frontBounds);
	R_CreateAxialBSPTree(model, backNode, backBounds);
	return node;
}

// The given reference takes the first place the record reaches; every
// other place gets a new one.
void kaCollisionModelManagerLocal::R_FilterPolygonIntoTree(cm_model_t *model, cm_node_t *node,
	cm_polygonRef_t *pref, cm_polygon_t *p) {
	FilterIntoTree(node, p, [&](cm_node_t *n) {
		if (pref) {
			pref->next = n->polygons;
			n->polygons = pref;
			pref = nullptr;
		} else {
			AddPolygonToNode(model, n, p);
		}
	});
}

void kaCollisionModelManagerLocal::R_FilterBrushIntoTree(cm_model_t *model, cm_node_t *node, cm_brushRef_t *bref,
	cm_brush_t *b) {
	FilterIntoTree(node, b, [&](cm_node_t *n) {
		if (bref) {
			bref->next = n->brushes;
			n->brushes = bref;
			bref = nullptr;
		} else {
			AddBrushToNode(model, n, b);
		}
	});
}

void kaCollisionModelManagerLocal::ReverseNodeLists_r(cm_node_t *node, bool polygons) {
	while (true) {
		if (polygons) {
			cm_polygonRef_t *reversed = nullptr;
			while (cm_polygonRef_t *ref = node->polygons) {
				node->polygons = ref->next;
				ref->next = reversed;
				reversed = ref;
			}
			node->polygons = reversed;
		} else {
			cm_brushRef_t *reversed = nullptr;
			while (cm_brushRef_t *ref = node->brushes) {
				node->brushes = ref->next;
				ref->next = reversed;
				reversed = ref;
			}
			node->brushes = reversed;
		}
		if (node->axis == -1) {
			return;
		}
		ReverseNodeLists_r(node->children[1], polygons);
		node = node->children[0];
	}
}

void kaCollisionModelManagerLocal::CalculateEdgeNormals(cm_model_t *model, cm_node_t *node) {
	CM_ForEachNewPolygon(node, checkCount, [&](cm_polygon_t *p) { CalculatePolygonEdgeNormals(model, p); });
}

void kaCollisionModelManagerLocal::CalculatePolygonEdgeNormals(cm_model_t *model, const cm_polygon_t *p) {
	const kaVec3 &n = p->plane.Normal();
	for (int i = 0; i < p->numEdges; i++) {
		const int edgeNum = p->edges[i];
		cm_edge_t *edge = &model->edges[CM_EdgeIndex(edgeNum)];
		// the edge as this polygon walks it
		const kaVec3 &start = model->vertices[EdgeStart(*edge, edgeNum)].point;
		const kaVec3 &end = model->vertices[EdgeEnd(*edge, edgeNum)].point;
		if (edge->normal.Compare(vec3_origin)) {
			if (edge->numUsers == 1) {
				edge->normal = n.Cross(start - end);
				edge->normal.Normalize();
			} else {
				edge->normal = n;
			}
			continue;
		}
		const float dot = edge->normal * n;
		if (dot < CM_SHARP_EDGE_DOT) {
			edge->normal = (edge->normal - n).Cross(end - start);
			edge->normal.Normalize();
			edge->normal *= 0.5f / (0.5f + 0.5f * CM_SHARP_EDGE_DOT);
			model->numSharpEdges++;
		} else {
			edge->normal = (edge->normal + n) * (0.5f / (0.5f + 0.5f * dot));
		}
	}
}

void kaCollisionModelManagerLocal::FinishModelStatistics(cm_model_t *model) {
	model->contents = CM_GetNodeBoundsAndContents(&model->bounds, model->rootNode);
	model->usedMemory = int(model->numVertices * sizeof(cm_vertex_t) + model->numEdges * sizeof(cm_edge_t) +
		model->polygonMemory + model->brushMemory + model->numNodes * sizeof(cm_node_t) +
		(model->numPolygonRefs + model->numBrushRefs) * sizeof(cm_polygonRef_t));
}

// ------------------------------------------------------------ finishing

// The finished tree as the internal-edge pass walks it: every polygon tests
// the polygons of the nodes its bounds reach. Only the nodes with polygons at
// or below them remain, side by side in the walk's order (a node, the subtree
// of children[1], that of children[0]), each with its polygons' bounds and
// contents copied beside it, so the walk meets the same polygons in the same
// order (which the answer depends on: a pair's test stops at the first edge
// that turns the wrong way) without loading the linked nodes, references and
// records. Nothing the pass changes is copied. The passes that take each
// polygon once in tree order (the internal edges, the edge normals, the edge
// renumbering and the refiltering of merged polygons) read the order made
// here rather than each walking the linked tree again.
struct cm_polygonTree_t {
	struct Node {
		int axis;  // -1: no child holds polygons
		float dist;
		int children[2];  // -1: nothing below
		int firstPolygon;
		int numPolygons;
	};
	struct Polygon {
		kaBounds bounds;
		int contents;
		int identity;
		cm_polygon_t *polygon;
	};
	kaList<Node> nodes;
	kaList<Polygon> polygons;
	// each polygon once, where the walk first meets it
	kaList<cm_polygon_t *> order;

	explicit cm_polygonTree_t(const cm_model_t *model) {
		nodes.Resize(model->numNodes > 16 ? model->numNodes : 16);
		polygons.Resize(model->numPolygonRefs > 16 ? model->numPolygonRefs : 16);
		order.Resize(model->numPolygons > 16 ? model->numPolygons : 16);
		Add(model->rootNode);
		// identities are unique and at most nextPolygonIdentity
		kaList<byte> seen;
		seen.AssureSize(model->nextPolygonIdentity + 1, 0);
		for (int i = 0; i < polygons.Num(); i++) {
			byte &s = seen[polygons[i].identity];
			if (!s) {
				s = 1;
				order.Append(polygons[i].polygon);
			}
		}
	}

	// The index of the subtree's node, -1 when the subtree holds no polygon.
	int Add(const cm_node_t *node) {
		const int index = nodes.Num();
		const int first = polygons.Num();
		for (const cm_polygonRef_t *pref = node->polygons; pref; pref = pref->next) {
			if (cm_polygon_t *p = pref->polygon) {
				polygons.Append(Polygon{p->bounds, p->contents, p->identity, p});
			}
		}
		nodes.Append(Node{node->axis, node->dist, {-1, -1}, first, polygons.Num() - first});
		if (node->axis != -1) {
			const int back = Add(node->children[1]);
			const int front = Add(node->children[0]);
			Node &n = nodes[index];
			n.children[0] = front;
			n.children[1] = back;
			if (front < 0 && back < 0) {
				n.axis = -1;
			}
		}
		if (nodes[index].axis == -1 && !nodes[index].numPolygons) {
			nodes.SetNum(index, false);
			return -1;
		}
		return index;
	}

	// Hands visit the polygons of the nodes that bounds reach whose bounds
	// meet them, in the order CM_VisitNodesInBounds meets them. pending holds
	// the front subtrees still to walk, at most one a node.
	template <class Visit>
	void VisitPolygonsMeeting(const kaBounds &bounds, kaList<int> &pending, Visit visit) const {
		if (!nodes.Num()) {
			return;
		}
		pending.SetNum(nodes.Num(), false);
		int *stack = pending.Ptr();
		int top = 0;
		const Node *all = nodes.Ptr();
		const Polygon *copies = polygons.Ptr();
		int n = 0;
		while (true) {
			if (n < 0) {
				if (!top) {
					return;
				}
				n = stack[--top];
			}
			const Node &node = all[n];
			const Polygon *p = copies + node.firstPolygon;
			for (int i = 0; i < node.numPolygons; i++) {
				if (BoundsMeet(bounds, p[i].bounds)) {
					visit(p[i]);
				}
			}
			if (node.axis == -1) {
				n = -1;
			} else if (bounds[0][node.axis] > node.dist) {
				n = node.children[0];
			} else if (bounds[1][node.axis] < node.dist) {
				n = node.children[1];
			} else {
				if (node.children[0] >= 0) {
					stack[top++] = node.children[0];
				}
				n = node.children[1];
			}
		}
	}
};

void kaCollisionModelManagerLocal::FinishModel(cm_model_t *model) {
	const int firstMerged = model->nextPolygonIdentity + 1;
	checkCount++;
	MergeTreePolygons(model, model->rootNode);
	// the tree holds its last polygons until the refiltering
	const cm_polygonTree_t tree(model);
	FindInternalEdges(model, tree);
	for (int i = 0; i < tree.order.Num(); i++) {
		cm_polygon_t *p = tree.order[i];
		CalculatePolygonEdgeNormals(model, p);
	}
	OptimizeArrays(model, tree.order);
	if (model->numMergedPolygons) {
		RefilterPolygons(model, firstMerged, tree.order);
	}
	FinishModelStatistics(model);
}

// ------------------------------------------------------------ merging

// The polygons on each edge, kept through the merges. Two polygons merge only
// across an edge they share, so a polygon none of whose edges has a partner of
// its material and plane near enough cannot merge with anything, and the walk
// over the tree that would try every polygon its bounds reach (each try
// rejected before it changes anything) is left out. An edge is shared by two
// polygons at most; should one have more, every polygon is tried.
struct cm_edgeUsers_t {
	struct Users {
		cm_polygon_t *polygon[2];
	};
	kaList<Users> edges;
	bool crowded = false;

	void Add(cm_polygon_t *p) {
		for (int i = 0; i < p->numEdges; i++) {
			const int e = CM_EdgeIndex(p->edges[i]);
			if (e >= edges.Num()) {
				const int old = edges.Num();
				edges.AssureSize(e + 1);
				for (int k = old; k < edges.Num(); k++) {
					edges[k].polygon[0] = edges[k].polygon[1] = nullptr;
				}
			}
			Users &u = edges[e];
			if (u.polygon[0] == p || u.polygon[1] == p) {
				continue;
			}
			if (!u.polygon[0]) {
				u.polygon[0] = p;
			} else if (!u.polygon[1]) {
				u.polygon[1] = p;
			} else {
				crowded = true;
			}
		}
	}
	void Remove(const cm_polygon_t *p) {
		for (int i = 0; i < p->numEdges; i++) {
			Users &u = edges[CM_EdgeIndex(p->edges[i])];
			for (cm_polygon_t *&user : u.polygon) {
				if (user == p) {
					user = nullptr;
				}
			}
		}
	}
	// Whether a polygon sharing an edge with p passes the merge's first tests
	// (CanMergeOnPlane) with it.
	bool MayMerge(const cm_polygon_t *p) const;
};

namespace {

// The tests a merge of p1 and p2 makes first: the same material, planes
// within the merge epsilon and bounds that meet.
bool CanMergeOnPlane(const cm_polygon_t *p1, const cm_polygon_t *p2) {
	if (p1->material != p2->material) {
		return false;
	}
	if (kaMath::Fabs(p1->plane.Dist() - p2->plane.Dist()) > CM_MERGE_PLANE_EPSILON) {
		return false;
	}
	for (int i = 0; i < 3; i++) {
		if (kaMath::Fabs(p1->plane.Normal()[i] - p2->plane.Normal()[i]) > CM_MERGE_PLANE_EPSILON) {
			return false;
		}
	}
	return BoundsMeet(p1->bounds, p2->bounds);
}

// Enters every polygon of the subtree on its edges.
void AddTreeUsers(cm_node_t *node, cm_edgeUsers_t &users) {
	while (true) {
		for (cm_polygonRef_t *pref = node->polygons; pref; pref = pref->next) {
			if (pref->polygon) {
				users.Add(pref->polygon);
			}
		}
		if (node->axis == -1) {
			return;
		}
		AddTreeUsers(node->children[1], users);
		node = node->children[0];
	}
}

}  // namespace

bool cm_edgeUsers_t::MayMerge(const cm_polygon_t *p) const {
	if (crowded) {
		return true;
	}
	for (int i = 0; i < p->numEdges; i++) {
		const Users &u = edges[CM_EdgeIndex(p->edges[i])];
		for (const cm_polygon_t *user : u.polygon) {
			if (user && user != p && CanMergeOnPlane(p, user)) {
				return true;
			}
		}
	}
	return false;
}

// Each polygon in tree order (a node's list, then the subtree of children[1],
// then that of children[0]) is merged with what it can be.
void kaCollisionModelManagerLocal::MergeTreePolygons(cm_model_t *model, cm_node_t *node) {
	cm_edgeUsers_t users;
	users.edges.Resize(model->numEdges > 16 ? model->numEdges : 16, model->numEdges > 256 ? model->numEdges : 256);
	AddTreeUsers(model->rootNode, users);
	kaList<cm_node_t *> stack;
	stack.Append(node);
	while (stack.Num()) {
		cm_node_t *n = stack[stack.Num() - 1];
		stack.SetNum(stack.Num() - 1, false);
		cm_polygonRef_t *pref = n->polygons;
		while (pref) {
			cm_polygon_t *p = pref->polygon;
			if (!p || p->checkCount == checkCount) {
				pref = pref->next;
				continue;
			}
			p->checkCount = checkCount;
			// the merged polygon is new and unstamped: the list is read again
			const bool merged = users.MayMerge(p) && MergePolygonWithTreePolygons(model, model->rootNode, p, users);
			pref = merged ? n->polygons : pref->next;
		}
		if (n->axis != -1) {
			stack.Append(n->children[0]);
			stack.Append(n->children[1]);
		}
	}
}

bool kaCollisionModelManagerLocal::MergePolygonWithTreePolygons(cm_model_t *model, cm_node_t *node,
	cm_polygon_t *polygon, cm_edgeUsers_t &users) {
	return CM_VisitNodesInBounds(node, polygon->bounds, [&](cm_node_t *n) {
		for (cm_polygonRef_t *pref = n->polygons; pref; pref = pref->next) {
			cm_polygon_t *p = pref->polygon;
			// the merge's own first tests, here to spare most pairs the call
			if (!p || p == polygon || p->material != polygon->material || !BoundsMeet(p->bounds, polygon->bounds)) {
				continue;
			}
			cm_polygon_t *newp = TryMergePolygons(model, polygon, p);
			if (!newp) {
				continue;
			}
			model->numMergedPolygons++;
			ReplacePolygons(model, model->rootNode, polygon, p, newp);
			for (const cm_polygon_t *old : {polygon, p}) {
				for (int i = 0; i < old->numEdges; i++) {
					model->edges[CM_EdgeIndex(old->edges[i])].numUsers--;
				}
			}
			users.Remove(polygon);
			users.Remove(p);
			users.Add(newp);
			FreePolygon(model, polygon);
			FreePolygon(model, p);
			return true;
		}
		return false;
	});
}

namespace {

// The unit direction of an edge as a polygon walks it.
kaVec3 EdgeDirection(const cm_model_t *model, int edgeNum) {
	const cm_edge_t &edge = model->edges[CM_EdgeIndex(edgeNum)];
	kaVec3 d = model->vertices[EdgeEnd(edge, edgeNum)].point - model->vertices[EdgeStart(edge, edgeNum)].point;
	d.Normalize();
	return d;
}

}  // namespace

cm_polygon_t *kaCollisionModelManagerLocal::TryMergePolygons(cm_model_t *model, cm_polygon_t *p1, cm_polygon_t *p2) {
	if (!CanMergeOnPlane(p1, p2)) {
		return nullptr;
	}

	// where the shared run of edges begins and ends in each polygon
	int p1BeforeShare = -1, p1AfterShare = -1, p2BeforeShare = -1, p2AfterShare = -1;
	for (int i = 0; i < p1->numEdges; i++) {
		const int p1Next = (i + 1) % p1->numEdges;
		for (int j = 0; j < p2->numEdges; j++) {
			const int p2Prev = (j + p2->numEdges - 1) % p2->numEdges;
			const int e1 = p1->edges[i], e2 = p2->edges[j];
			const int n1 = p1->edges[p1Next], n2 = p2->edges[p2Prev];
			if (CM_EdgeIndex(e1) != CM_EdgeIndex(e2)) {
				if (CM_EdgeIndex(n1) == CM_EdgeIndex(n2) && n1 != n2) {
					p1BeforeShare = i;
					p2AfterShare = j;
					break;
				}
			} else if (e1 != e2 && CM_EdgeIndex(n1) != CM_EdgeIndex(n2)) {
				p1AfterShare = p1Next;
				p2BeforeShare = p2Prev;
				break;
			}
		}
	}
	if (p1BeforeShare < 0 || p1AfterShare < 0 || p2BeforeShare < 0 || p2AfterShare < 0) {
		return nullptr;
	}

	// convex at both ends of the shared run; straight continuations are
	// replaced by one edge
	bool keep1 = true, keep2 = true;
	kaVec3 normal = p1->plane.Normal().Cross(EdgeDirection(model, p1->edges[p1BeforeShare]));
	normal.Normalize();
	float dot = EdgeDirection(model, p2->edges[p2AfterShare]) * normal;
	if (dot < -CM_CONVEX_EPSILON) {
		return nullptr;
	}
	if (dot <= CM_CONVEX_EPSILON) {
		keep1 = false;
	}
	normal = p2->plane.Normal().Cross(EdgeDirection(model, p2->edges[p2BeforeShare]));
	normal.Normalize();
	dot = EdgeDirection(model, p1->edges[p1AfterShare]) * normal;
	if (dot < -CM_CONVEX_EPSILON) {
		return nullptr;
	}
	if (dot <= CM_CONVEX_EPSILON) {
		keep2 = false;
	}

	int newEdgeNum1 = 0, newEdgeNum2 = 0;
	if (!keep1) {
		const cm_edge_t &a = model->edges[CM_EdgeIndex(p1->edges[p1BeforeShare])];
		const cm_edge_t &b = model->edges[CM_EdgeIndex(p2->edges[p2AfterShare])];
		GetEdge(model, model->vertices[EdgeStart(a, p1->edges[p1BeforeShare])].point,
			model->vertices[EdgeEnd(b, p2->edges[p2AfterShare])].point, &newEdgeNum1, -1);
		keep1 = newEdgeNum1 == 0;
	}
	if (!keep2) {
		const cm_edge_t &a = model->edges[CM_EdgeIndex(p2->edges[p2BeforeShare])];
		const cm_edge_t &b = model->edges[CM_EdgeIndex(p1->edges[p1AfterShare])];
		GetEdge(model, model->vertices[EdgeStart(a, p2->edges[p2BeforeShare])].point,
			model->vertices[EdgeEnd(b, p1->edges[p1AfterShare])].point, &newEdgeNum2, -1);
		keep2 = newEdgeNum2 == 0;
	}

	// the second end's replacement, p1 from after the run to before it, the
	// first end's replacement, then p2 likewise
	int newEdges[2 * CM_MAX_POLYGON_EDGES + 2];
	int newNumEdges = 0;
	if (!keep2) {
		newEdges[newNumEdges++] = newEdgeNum2;
	}
	for (int i = p1AfterShare;; i = (i + 1) % p1->numEdges) {
		if ((keep2 || i != p1AfterShare) && (keep1 || i != p1BeforeShare)) {
			newEdges[newNumEdges++] = p1->edges[i];
		}
		if (i == p1BeforeShare) {
			break;
		}
	}
	if (!keep1) {
		newEdges[newNumEdges++] = newEdgeNum1;
	}
	for (int j = p2AfterShare;; j = (j + 1) % p2->numEdges) {
		if ((keep1 || j != p2AfterShare) && (keep2 || j != p2BeforeShare)) {
			newEdges[newNumEdges++] = p2->edges[j];
		}
		if (j == p2BeforeShare) {
			break;
		}
	}
	// a merged polygon must fit the traces' per-polygon caches; the
	// replacing edges give back the user GetEdge counted
	if (newNumEdges > CM_MAX_POLYGON_EDGES) {
		if (!keep1) {
			model->edges[CM_EdgeIndex(newEdgeNum1)].numUsers--;
		}
		if (!keep2) {
			model->edges[CM_EdgeIndex(newEdgeNum2)].numUsers--;
		}
		return nullptr;
	}

	cm_polygon_t *newp = AllocPolygon(model, newNumEdges);
	newp->plane = p1->plane;
	newp->material = p1->material;
	newp->contents = p1->contents;
	newp->checkCount = 0;
	newp->bounds = p1->bounds + p2->bounds;
	newp->numEdges = newNumEdges;
	for (int i = 0; i < newNumEdges; i++) {
		newp->edges[i] = newEdges[i];
		if ((keep1 || newEdges[i] != newEdgeNum1) && (keep2 || newEdges[i] != newEdgeNum2)) {
			model->edges[CM_EdgeIndex(newEdges[i])].numUsers++;
		}
	}
	return newp;
}

void kaCollisionModelManagerLocal::ReplacePolygons(cm_model_t *model, cm_node_t *node, cm_polygon_t *p1,
	cm_polygon_t *p2, cm_polygon_t *newp) {
	while (true) {
		bool replaced = false;
		cm_polygonRef_t **link = &node->polygons;
		while (cm_polygonRef_t *pref = *link) {
			if (pref->polygon == p1 || pref->polygon == p2) {
				if (!replaced) {
					pref->polygon = newp;
					replaced = true;
				} else {
					*link = pref->next;
					model->numPolygonRefs--;
					continue;
				}
			}
			link = &pref->next;
		}
		if (node->axis == -1) {
			return;
		}
		const int axis = node->axis;
		if (p1->bounds[0][axis] > node->dist && p2->bounds[0][axis] > node->dist) {
			node = node->children[0];
		} else if (p1->bounds[1][axis] >= node->dist || p2->bounds[1][axis] >= node->dist) {
			ReplacePolygons(model, node->children[1], p1, p2, newp);
			node = node->children[0];
		} else {
			node = node->children[1];
		}
	}
}

void kaCollisionModelManagerLocal::RefilterPolygons(cm_model_t *model, int firstIdentity,
	const kaList<cm_polygon_t *> &polygons) {
	// the polygons that merging made (the later identities), each once
	kaList<cm_polygon_t *> merged;
	merged.SetGranularity(256);
	for (int i = 0; i < polygons.Num(); i++) {
		cm_polygon_t *p = polygons[i];
		if (p->identity >= firstIdentity) {
			merged.Append(p);
		}
	}
	for (int i = 0; i < merged.Num(); i++) {
		cm_polygon_t *p = merged[i];
		CM_VisitNodesInBounds(model->rootNode, p->bounds, [&](cm_node_t *n) {
			cm_polygonRef_t **link = &n->polygons;
			while (cm_polygonRef_t *pref = *link) {
				if (pref->polygon == p) {
					*link = pref->next;
					model->numPolygonRefs--;
				} else {
					link = &pref->next;
				}
			}
			return false;
		});
		R_FilterPolygonIntoTree(model, model->rootNode, nullptr, p);
	}
}

// ------------------------------------------------------------ internal edges

// A pair's test reads and marks internal only the edges of its first polygon,
// which only that polygon's own tests mark, and a polygon's walk may meet the
// same second polygon in several nodes: a test made again with no edge marked
// since it was last made would mark nothing, and is left out.
void kaCollisionModelManagerLocal::FindInternalEdges(cm_model_t *model, const cm_polygonTree_t &tree) {
	struct LastTest {
		int first;  // the order of the first polygon of the last test, -1 for none
		int marked;  // numInternalEdges when it was made
	};
	kaList<LastTest> last;
	last.AssureSize(model->nextPolygonIdentity + 1, LastTest{-1, 0});
	kaList<int> pending;
	for (int i = 0; i < tree.order.Num(); i++) {
		cm_polygon_t *polygon = tree.order[i];
		if (IsTwoSided(polygon->material)) {
			continue;
		}
		const kaBounds bounds = polygon->bounds;
		const int contents = polygon->contents;
		// bounds that do not meet are the first thing the pair's test rejects
		tree.VisitPolygonsMeeting(bounds, pending, [&](const cm_polygonTree_t::Polygon &p) {
			if (p.polygon == polygon || p.contents != contents) {
				return;
			}
			LastTest &l = last[p.identity];
			if (l.first == i && l.marked == model->numInternalEdges) {
				return;
			}
			FindInternalEdgesOnPolygon(model, polygon, p.polygon);
			l.first = i;
			l.marked = model->numInternalEdges;
		});
	}
}

void kaCollisionModelManagerLocal::FindInternalEdgesOnPolygon(cm_model_t *model, cm_polygon_t *p1,
	cm_polygon_t *p2) {
	// the walk hands over only polygons whose bounds meet p1's
	const kaBounds grown = p2->bounds.Expand(CM_INTERNAL_EPSILON);
	for (int i = 0; i < p1->numEdges; i++) {
		const int edgeNum = p1->edges[i];
		cm_edge_t *edge = &model->edges[CM_EdgeIndex(edgeNum)];
		if (edge->internal) {
			continue;
		}
		const kaVec3 &start = model->vertices[EdgeStart(*edge, edgeNum)].point;
		const kaVec3 &end = model->vertices[EdgeEnd(*edge, edgeNum)].point;
		if (!grown.ContainsPoint(start) || !grown.ContainsPoint(end)) {
			continue;
		}
		int k = 0;
		while (k < p2->numEdges && CM_EdgeIndex(p2->edges[k]) != CM_EdgeIndex(edgeNum)) {
			k++;
		}
		const bool shared = k < p2->numEdges;
		if (shared) {
			if (edge->numUsers > 2 || p2->edges[k] == edgeNum) {
				continue;
			}
		} else if (kaMath::Fabs(p2->plane.Distance(start)) > CM_INTERNAL_EPSILON ||
			kaMath::Fabs(p2->plane.Distance(end)) > CM_INTERNAL_EPSILON) {
			continue;
		}
		// p2 must lie on the side p1 turns to at this edge
		const kaVec3 inward = p1->plane.Normal().Cross(end - start);
		if (p2->plane.Normal() * inward < 0.0f) {
			return;
		}
		if (!shared && (!PointInsidePolygon(model, p2, start) || !PointInsidePolygon(model, p2, end))) {
			continue;
		}
		edge->internal = 1;
		model->numInternalEdges++;
	}
}

bool kaCollisionModelManagerLocal::PointInsidePolygon(cm_model_t *model, cm_polygon_t *p, const kaVec3 &v) {
	for (int i = 0; i < p->numEdges; i++) {
		const int edgeNum = p->edges[i];
		const cm_edge_t &edge = model->edges[CM_EdgeIndex(edgeNum)];
		const kaVec3 &start = model->vertices[EdgeStart(edge, edgeNum)].point;
		const kaVec3 &end = model->vertices[EdgeEnd(edge, edgeNum)].point;
		// outward across the edge, not normalised
		const kaVec3 out = (end - start).Cross(p->plane.Normal());
		if ((v - start) * out > CM_INTERNAL_EPSILON) {
			return false;
		}
	}
	return true;
}

// ------------------------------------------------------------ compaction

void kaCollisionModelManagerLocal::OptimizeArrays(cm_model_t *model, const kaList<cm_polygon_t *> &polygons) {
	if (!model->numEdges) {
		return;  // nothing was made: no edge 0 to keep
	}
	const int remapSize = model->numVertices > model->numEdges ? model->numVertices : model->numEdges;
	int *remap = static_cast<int *>(Mem_ClearedAlloc(int(remapSize * sizeof(int))));

	// vertices named by any edge, edge 0 included
	for (int i = 0; i < model->numEdges; i++) {
		remap[model->edges[i].vertexNums[0]] = 1;
		remap[model->edges[i].vertexNums[1]] = 1;
	}
	int numKept = 0;
	for (int i = 0; i < model->numVertices; i++) {
		if (remap[i]) {
			model->vertices[numKept] = model->vertices[i];
			remap[i] = numKept++;
		}
	}
	model->numVertices = numKept;
	for (int i = 1; i < model->numEdges; i++) {
		model->edges[i].vertexNums[0] = remap[model->edges[i].vertexNums[0]];
		model->edges[i].vertexNums[1] = remap[model->edges[i].vertexNums[1]];
	}

	// edges that some polygon still uses
	numKept = 1;
	for (int i = 1; i < model->numEdges; i++) {
		if (model->edges[i].numUsers) {
			model->edges[numKept] = model->edges[i];
			remap[i] = numKept++;
		}
	}
	model->numEdges = numKept;
	for (int i = 0; i < polygons.Num(); i++) {
		cm_polygon_t *p = polygons[i];
		RemapPolygonEdges(p, remap);
	}
	Mem_Free(remap);

	// the arrays shrink to what they hold (copied whole: nothing to clear);
	// their capacities follow, so that nothing is ever written past them
	cm_vertex_t *vertices = static_cast<cm_vertex_t *>(Mem_Alloc(int(model->numVertices * sizeof(cm_vertex_t))));
	if (model->numVertices) {
		memcpy(static_cast<void *>(vertices), model->vertices, model->numVertices * sizeof(cm_vertex_t));
	}
	Mem_Free(model->vertices);
	model->vertices = vertices;
	model->maxVertices = model->numVertices;
	cm_edge_t *edges = static_cast<cm_edge_t *>(Mem_Alloc(int(model->numEdges * sizeof(cm_edge_t))));
	memcpy(static_cast<void *>(edges), model->edges, model->numEdges * sizeof(cm_edge_t));
	Mem_Free(model->edges);
	model->edges = edges;
	model->maxEdges = model->numEdges;
}

void kaCollisionModelManagerLocal::RemapPolygonEdges(cm_polygon_t *p, const int *edgeRemap) {
	for (int i = 0; i < p->numEdges; i++) {
		const int e = p->edges[i];
		p->edges[i] = e < 0 ? -edgeRemap[-e] : edgeRemap[e];
	}
}
