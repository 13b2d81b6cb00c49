// Collision models made from map sources and render models: map brushes
// become collision brushes and polygons, patches and render-model triangles
// polygons. Vertices and edges are shared through two hashes; the parts of a
// polygon that no trace can reach (inside another brush of the same contents,
// or, for the world, in the solid space of the world-geometry BSP) are
// chopped away before the polygon is made.
#include <cmath>

#include "cm/CollisionModel_local.h"
#include "kalib/services/Common.h"
#include "framework/decl/DeclManager.h"
#include "kalib/Heap.h"
#include "kalib/MapFile.h"
#include "kalib/geometry/Surface_Patch.h"
#include "kalib/math/Math.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"
#include "framework/services/ModelManager.h"
#include "renderer/frontend/TriSurf.h"

namespace {

// Coordinates this close to an integer are snapped to it; vertices closer
// than the match distance on every axis are one vertex.
const float CM_INTEGRAL_EPSILON = 0.01f;
const float CM_VERTEX_EPSILON = 0.1f;
// Winding splits, bounds growth and sphere margins while chopping.
const float CM_CHOP_EPSILON = 0.1f;
// Map brush planes within this of an integer distance are snapped to it.
const float CM_PLANE_DIST_EPSILON = 0.0001f;
// A patch cell whose fourth corner lies this close to the plane of the other
// three is one quad.
const float CM_PATCH_QUAD_EPSILON = 0.1f;
const float CM_PATCH_CURVE_ERROR = 24.0f;

const int VERTEX_HASH_SIZE = 4096;
const int EDGE_HASH_SIZE = 16384;
const int HASH_INDEX_GRANULARITY = 1024;
// Vertex hash cells are 4 units wide; a row of cells on y spans this many.
const int VERTEX_HASH_ROW = 64;

// Brushes with more planes than this never chop.
const int CM_MAX_CHOP_PLANES = 64;

// Material bits that never reach collision geometry.
const int MATERIAL_ONLY_CONTENTS = CONTENTS_AREAPORTAL | CONTENTS_NOCSG;

// No material (a declaration of another class) has no contents.
int CollisionContents(const kaMaterial *material) {
	return material ? material->contentsFlags & ~MATERIAL_ONLY_CONTENTS : 0;
}

bool IsTwoSided(const kaMaterial *material) {
	return material->cullType == CT_TWO_SIDED || material->createBackSides;
}

// The sphere around bounds: centre and half the diagonal plus the chop margin.
void BoundingSphere(const kaBounds &bounds, kaVec3 &origin, float &radius) {
	origin = bounds.GetCenter();
	radius = (bounds[1] - bounds[0]).Length() * 0.5f + CM_CHOP_EPSILON;
}

// The vertex hash cell of an offset from the hash origin. Offsets are kept
// within the int range: no vertex that reaches the hash lies that far out,
// but a render model's bounds may.
int HashCell(float offset) {
	const float limit = 1e9f;
	const float c = offset > limit ? limit : (offset < -limit ? -limit : offset);
	return (int(c) + 2) >> 2;
}

// Grows an array of records to 1 + 1.5 times its capacity. The records past
// count are left as they come: the vertex and edge arrays are read only up
// to their counts, and GetVertex and GetEdge write every field of a record
// they add.
template <class T>
void GrowArray(T *&array, int &capacity, int count) {
	const int newCapacity = 1 + int(float(capacity) * 1.5f);
	T *grown = static_cast<T *>(Mem_Alloc(int(newCapacity * sizeof(T))));
	if (count) {
		memcpy(static_cast<void *>(grown), array, count * sizeof(T));
	}
	Mem_Free(array);
	array = grown;
	capacity = newCapacity;
}

// The winding of a brush side: the base winding of the reversed side plane
// clipped by the reversed planes of the other sides (their insides). Heap
// windings, since a side may have more corners than a fixed winding holds.
bool BrushSideWinding(const kaPlane *planes, int numPlanes, int side, kaWinding &w) {
	w.BaseForPlane(-planes[side]);
	for (int j = 0; j < numPlanes; j++) {
		if (j != side && !w.ClipInPlace(-planes[j], 0.0f)) {
			break;
		}
	}
	return w.GetNumPoints() > 0;
}

// Appends the side planes of a map brush with their degeneracies fixed.
void AppendFixedBrushPlanes(const kaMapBrush *mapBrush, kaList<kaPlane> &planes) {
	for (int i = 0; i < mapBrush->GetNumSides(); i++) {
		kaPlane plane = mapBrush->GetSide(i)->GetPlane();
		plane.FixDegeneracies(CM_PLANE_DIST_EPSILON);
		planes.Append(plane);
	}
}

// A map brush side's material as the declarations give it.
struct FoundMaterial {
	const kaDecl *decl;
	const kaMaterial *material;  // null for none and for a declaration of another class
};

FoundMaterial FindSideMaterial(const kaMapBrushSide *side) {
	const char *name = side->GetMaterial();
	const kaDecl *decl = declManager->FindType(DECL_MATERIAL, name, true);
	return {decl, CM_AsMaterial(decl, name)};
}

// The material found before, warned about again when the declaration is of
// another class, as a second look-up would.
const kaMaterial *FoundAgain(const FoundMaterial &found, const kaMapBrushSide *side) {
	if (found.decl && !found.material) {
		return CM_AsMaterial(found.decl, side->GetMaterial());
	}
	return found.material;
}

}  // namespace

// The brush pass makes every side's fixed plane and, for all sides but the
// last, its material and winding (for the brush bounds); the side pass of the
// same entity takes them from here rather than making them again. Both passes
// take the brushes in the same order.
struct cm_brushSides_t {
	struct Side {
		FoundMaterial found;
		int firstPoint;  // into points
		int numPoints;
	};
	kaList<kaPlane> planes;  // every side of every brush, brush after brush
	kaList<Side> sides;      // parallel to planes; a brush's last is left unset
	kaList<kaVec5> points;
	int nextSide = 0;  // the first side of the side pass's next brush
	// the look-up of the material a side named last: sides mostly name the
	// material the side before did, and a name found again is the same
	// declaration (looking it up again only sets its references again)
	const char *lastName = nullptr;
	FoundMaterial lastFound{nullptr, nullptr};

	FoundMaterial FindMaterial(const kaMapBrushSide *side) {
		const char *name = side->GetMaterial();
		if (lastName && (name == lastName || !strcmp(name, lastName))) {
			return {lastFound.decl, FoundAgain(lastFound, side)};
		}
		lastName = name;
		lastFound = FindSideMaterial(side);
		return lastFound;
	}
};

namespace {

// Room for the polygons of the brush sides as their windings stand before
// the chopping, a last side (which the brush pass leaves) taken as four
// corners. Pieces of more corners, and the polygons of patches and merges
// beyond the room, come from the heap.
int BrushPolygonBytes(const kaMapEntity *mapEnt, const cm_brushSides_t &made) {
	int bytes = 0;
	int side = 0;
	for (int i = 0; i < mapEnt->GetNumPrimitives(); i++) {
		const kaMapPrimitive *prim = mapEnt->GetPrimitive(i);
		if (prim->GetType() != kaMapPrimitive::TYPE_BRUSH) {
			continue;
		}
		const int n = static_cast<const kaMapBrush *>(prim)->GetNumSides();
		for (int j = 0; j < n - 1; j++) {
			const cm_brushSides_t::Side &s = made.sides[side + j];
			const kaMaterial *material = s.found.material;
			if (CollisionContents(material) && s.numPoints >= 3 && s.numPoints <= MAX_POINTS_ON_WINDING) {
				bytes += kaCollisionModelManagerLocal::PolygonSize(s.numPoints) * (IsTwoSided(material) ? 2 : 1);
			}
		}
		bytes += n > 0 ? kaCollisionModelManagerLocal::PolygonSize(4) : 0;
		side += n;
	}
	return bytes;
}

}  // namespace

// ------------------------------------------------------------ hashes

void kaCollisionModelManagerLocal::SetupHash() {
	if (!cm_vertexHash) {
		cm_vertexHash = new kaHashIndex(VERTEX_HASH_SIZE, HASH_INDEX_GRANULARITY);
	}
	if (!cm_edgeHash) {
		cm_edgeHash = new kaHashIndex(EDGE_HASH_SIZE, HASH_INDEX_GRANULARITY);
	}
	if (!cm_windingList) {
		cm_windingList = new cm_windingList_t;
	}
	if (!cm_outList) {
		cm_outList = new cm_windingList_t;
	}
	if (!cm_tmpList) {
		cm_tmpList = new cm_windingList_t;
	}
}

void kaCollisionModelManagerLocal::ClearHash(const kaBounds &bounds) {
	cm_vertexHash->Clear();
	cm_edgeHash->Clear();
	cm_modelBounds = bounds;
}

void kaCollisionModelManagerLocal::ShutdownHash() {
	delete cm_vertexHash;
	cm_vertexHash = nullptr;
	delete cm_edgeHash;
	cm_edgeHash = nullptr;
	delete cm_windingList;
	cm_windingList = nullptr;
	delete cm_outList;
	cm_outList = nullptr;
	delete cm_tmpList;
	cm_tmpList = nullptr;
	procChopStack.Clear();
	procChopNodes.Clear();
}

int kaCollisionModelManagerLocal::HashVec(const kaVec3 &vec, int hashes[2]) const {
	// cells a little up from the point, a little less and in between: a point
	// near a cell border may have been stored in the neighbouring cell
	// (the cells in between are needed only when the other two differ)
	const float offsets[3] = {0.48f, 0.28f, 0.38f};
	// the point from the hash origin, taken once for the three cells; well
	// inside HashCell's clamp (every vertex that reaches the hash is) the
	// clamp is left out, as it would change nothing
	const float rel[3] = {vec.x - cm_modelBounds[0].x, vec.y - cm_modelBounds[0].y, vec.z - cm_modelBounds[0].z};
	const float unclamped = 1e8f;
	const bool inside = kaMath::Fabs(rel[0]) < unclamped && kaMath::Fabs(rel[1]) < unclamped &&
		kaMath::Fabs(rel[2]) < unclamped;
	int cells[3][3];
	int hash[3];
	const auto cellsAt = [&](int k) {
		const float o = offsets[k];
		if (inside) {
			cells[k][0] = (int(rel[0] + o) + 2) >> 2;
			cells[k][1] = (int(rel[1] + o) + 2) >> 2;
			cells[k][2] = (int(rel[2] + o) + 2) >> 2;
		} else {
			cells[k][0] = HashCell(rel[0] + o);
			cells[k][1] = HashCell(rel[1] + o);
			cells[k][2] = HashCell(rel[2] + o);
		}
		hash[k] = (cells[k][1] * VERTEX_HASH_ROW + cells[k][0] + cells[k][2]) & (VERTEX_HASH_SIZE - 1);
	};
	cellsAt(0);
	cellsAt(1);
	if (hash[0] == hash[1]) {
		hashes[0] = hash[0];
		return 1;
	}
	cellsAt(2);
	int differ = 0;
	for (int i = 0; i < 3; i++) {
		differ += cells[0][i] != cells[1][i];
	}
	hashes[0] = hash[2];
	if (differ == 1) {
		hashes[1] = hash[2] == hash[0] ? hash[1] : hash[0];
		return 2;
	}
	return 3;
}

bool kaCollisionModelManagerLocal::GetVertex(cm_model_t *model, const kaVec3 &v, int *vertexNum) {
	kaVec3 vert;
	for (int i = 0; i < 3; i++) {
		const float snapped = floorf(v[i] + 0.5f);
		vert[i] = kaMath::Fabs(v[i] - snapped) < CM_INTEGRAL_EPSILON ? snapped : v[i];
	}
	auto matches = [&](int i) {
		const kaVec3 &p = model->vertices[i].point;
		return kaMath::Fabs(p.x - vert.x) < CM_VERTEX_EPSILON && kaMath::Fabs(p.y - vert.y) < CM_VERTEX_EPSILON &&
			kaMath::Fabs(p.z - vert.z) < CM_VERTEX_EPSILON;
	};
	int hashes[2];
	const int numHashes = HashVec(vert, hashes);
	for (int i = cm_vertexHash->First(hashes[0]); i >= 0; i = cm_vertexHash->Next(i)) {
		if (matches(i)) {
			*vertexNum = i;
			return true;
		}
	}
	if (numHashes == 2) {
		for (int i = cm_vertexHash->First(hashes[1]); i >= 0; i = cm_vertexHash->Next(i)) {
			if (matches(i)) {
				*vertexNum = i;
				return true;
			}
		}
	} else if (numHashes == 3) {
		for (int i = 0; i < model->numVertices; i++) {
			if (matches(i)) {
				*vertexNum = i;
				return true;
			}
		}
	}

	if (model->numVertices >= model->maxVertices) {
		GrowArray(model->vertices, model->maxVertices, model->numVertices);
		cm_vertexHash->ResizeIndex(model->maxVertices);
	}
	cm_vertex_t &added = model->vertices[model->numVertices];
	added.point = vert;
	added.checkCount = 0;
	added.sideBits = added.sideValid = 0;
	*vertexNum = model->numVertices;
	cm_vertexHash->Add(hashes[0], model->numVertices);
	model->numVertices++;
	return false;
}

bool kaCollisionModelManagerLocal::GetEdge(cm_model_t *model, const kaVec3 &v1, const kaVec3 &v2, int *edgeNum,
	int v1num) {
	if (!model->numEdges) {
		// edge 0 is never used: edge numbers carry a sign
		if (model->maxEdges < 1) {
			GrowArray(model->edges, model->maxEdges, 0);
		}
		memset(static_cast<void *>(&model->edges[0]), 0, sizeof(cm_edge_t));
		model->numEdges = 1;
	}
	bool found1 = true;
	if (v1num == -1) {
		found1 = GetVertex(model, v1, &v1num);
	}
	int v2num;
	const bool found2 = GetVertex(model, v2, &v2num);
	if (v1num == v2num) {
		*edgeNum = 0;
		return true;
	}
	// an edge is shared only by two polygons walking it in opposite directions
	if (found1 && found2) {
		for (int e = cm_edgeHash->First(v1num + v2num); e >= 0; e = cm_edgeHash->Next(e)) {
			cm_edge_t &edge = model->edges[e];
			if (edge.numUsers == 1 && edge.vertexNums[0] == v2num && edge.vertexNums[1] == v1num) {
				*edgeNum = -e;
				edge.numUsers++;
				return true;
			}
		}
	}
	if (model->numEdges >= model->maxEdges) {
		GrowArray(model->edges, model->maxEdges, model->numEdges);
		cm_edgeHash->ResizeIndex(model->maxEdges);
	}
	cm_edge_t &edge = model->edges[model->numEdges];
	edge.vertexNums[0] = v1num;
	edge.vertexNums[1] = v2num;
	edge.internal = 0;
	edge.checkCount = 0;
	edge.numUsers = 1;
	edge.sideBits = edge.sideValid = 0;
	edge.normal.Zero();
	cm_edgeHash->Add(v1num + v2num, model->numEdges);
	*edgeNum = model->numEdges++;
	return false;
}

// ------------------------------------------------------------ polygons

cm_polygon_t *kaCollisionModelManagerLocal::CreatePolygon(cm_model_t *model, kaFixedWinding *w,
	const kaPlane &plane, const kaMaterial *material, int) {
	int polyEdges[MAX_POINTS_ON_WINDING];
	int numPolyEdges = 0;
	int lastEnd = -1;
	const int numPoints = w->GetNumPoints();
	for (int i = 0; i < numPoints; i++) {
		int edgeNum;
		GetEdge(model, (*w)[i].ToVec3(), (*w)[(i + 1) % numPoints].ToVec3(), &edgeNum, lastEnd);
		if (edgeNum) {
			polyEdges[numPolyEdges++] = edgeNum;
			lastEnd = model->edges[CM_EdgeIndex(edgeNum)].vertexNums[edgeNum > 0];
		}
	}
	if (numPolyEdges < 3) {
		return nullptr;
	}
	for (int i = 0; i < numPolyEdges; i++) {
		for (int j = i + 1; j < numPolyEdges; j++) {
			if (CM_EdgeIndex(polyEdges[i]) == CM_EdgeIndex(polyEdges[j])) {
				return nullptr;
			}
		}
	}
	cm_polygon_t *p = AllocPolygon(model, numPolyEdges);
	p->numEdges = numPolyEdges;
	for (int i = 0; i < numPolyEdges; i++) {
		p->edges[i] = polyEdges[i];
	}
	w->GetBounds(p->bounds);
	p->checkCount = 0;
	p->material = material;
	p->contents = material->contentsFlags;
	p->plane = plane;
	R_FilterPolygonIntoTree(model, model->rootNode, nullptr, p);
	return p;
}

void kaCollisionModelManagerLocal::PolygonFromWinding(cm_model_t *model, kaFixedWinding *w, const kaPlane &plane,
	const kaMaterial *material, int primitiveNum) {
	const int contents = material->contentsFlags;
	const bool world = numModels == 0;  // the first model of a map is its world
	if (world && ChoppedAwayByProcBSP(*w, plane, contents)) {
		model->numRemovedPolygons++;
		return;
	}
	w = WindingOutsideBrushes(w, plane, contents, primitiveNum, model->rootNode);
	if (!w) {
		model->numRemovedPolygons++;
		return;
	}
	if (w->IsHuge()) {
		common->Warning("kaCollisionModelManagerLocal::PolygonFromWinding: model %s primitive %d is degenerate",
			model->name.c_str(), abs(primitiveNum));
		return;
	}
	CreatePolygon(model, w, plane, material, primitiveNum);
	if (IsTwoSided(material)) {
		w->ReverseSelf();
		CreatePolygon(model, w, -plane, material, primitiveNum);
	}
}

// ------------------------------------------------------------ chopping

bool kaCollisionModelManagerLocal::ChoppedAwayByProcBSP(const kaFixedWinding &w, const kaPlane &plane,
	int contents) {
	if (!(contents & CONTENTS_SOLID) || !procNodes || numProcNodes <= 0) {
		return false;
	}
	kaFixedWinding piece = w;
	kaBounds bounds;
	piece.GetBounds(bounds);
	kaVec3 origin;
	float radius;
	BoundingSphere(bounds, origin, radius);
	return R_ChoppedAwayByProcBSP(0, &piece, plane.Normal(), origin, radius);
}

// The winding is in solid space when every piece of it ends in a solid leaf
// and no split happens next to an area. Pieces still to follow wait on a
// stack on the heap rather than in nested calls, so a deep tree cannot
// exhaust the call stack; the order they are followed in does not change
// the answer.
bool kaCollisionModelManagerLocal::R_ChoppedAwayByProcBSP(int nodeNum, kaFixedWinding *w, const kaVec3 &normal,
	const kaVec3 &origin, const float radius) {
	procChopStack.SetNum(0);
	procChopNodes.SetNum(0);
	procChopStack.Append(*w);
	procChopNodes.Append(nodeNum);
	while (procChopNodes.Num()) {
		const int top = procChopNodes.Num() - 1;
		kaFixedWinding piece = procChopStack[top];
		int n = procChopNodes[top];
		procChopStack.SetNum(top);
		procChopNodes.SetNum(top);
		do {
			const cm_procNode_t &node = procNodes[n];
			const float dist = node.plane.Distance(origin);
			int side;
			if (dist > radius) {
				side = SIDE_FRONT;
			} else if (dist < -radius) {
				side = SIDE_BACK;
			} else {
				if (piece.GetNumPoints() >= MAX_POINTS_ON_WINDING) {
					return false;  // a full winding could not hold its split: it stays
				}
				kaFixedWinding back;
				side = piece.Split(&back, node.plane, CM_CHOP_EPSILON);
				if (side == SIDE_ON) {
					side = node.plane.Normal() * normal > 0.0f ? SIDE_FRONT : SIDE_BACK;
				} else if (side == SIDE_CROSS) {
					if (node.children[0] < 0 || node.children[1] < 0) {
						return false;
					}
					if (node.children[1] > 0) {
						procChopStack.Append(back);
						procChopNodes.Append(node.children[1]);
					}
					side = SIDE_FRONT;  // the front part goes on
				}
			}
			n = node.children[side == SIDE_FRONT ? 0 : 1];
		} while (n > 0);
		if (n < 0) {
			return false;
		}
	}
	return true;
}

kaFixedWinding *kaCollisionModelManagerLocal::WindingOutsideBrushes(kaFixedWinding *w, const kaPlane &plane,
	int contents, int primitiveNum, cm_node_t *headNode) {
	cm_windingList->numWindings = 1;
	cm_windingList->w[0] = *w;
	kaBounds bounds;
	w->GetBounds(bounds);
	BoundingSphere(bounds, cm_windingList->origin, cm_windingList->radius);
	cm_windingList->bounds = bounds.Expand(CM_CHOP_EPSILON);
	cm_windingList->normal = plane.Normal();
	cm_windingList->contents = contents;
	cm_windingList->primitiveNum = primitiveNum;

	checkCount++;
	R_ChopWindingListWithTreeBrushes(cm_windingList, headNode);

	if (!cm_windingList->numWindings) {
		return nullptr;
	}
	if (cm_windingList->numWindings == 1) {
		return &cm_windingList->w[0];
	}
	// several pieces make no better polygon than the whole, unless some of
	// them lie in the world's solid space
	if (numModels != 0) {
		return w;
	}
	int numKept = 0;
	int kept = -1;
	for (int i = 0; i < cm_windingList->numWindings; i++) {
		if (!ChoppedAwayByProcBSP(cm_windingList->w[i], plane, contents)) {
			if (++numKept >= 2) {
				return w;
			}
			kept = i;
		}
	}
	return numKept == 1 ? &cm_windingList->w[kept] : nullptr;
}

void kaCollisionModelManagerLocal::R_ChopWindingListWithTreeBrushes(cm_windingList_t *list, cm_node_t *node) {
	CM_VisitNodesInBounds(node, list->bounds, [&](cm_node_t *n) {
		for (cm_brushRef_t *bref = n->brushes; bref; bref = bref->next) {
			cm_brush_t *b = bref->brush;
			if (!b || b->checkCount == checkCount) {
				continue;
			}
			b->checkCount = checkCount;
			if (b->primitiveIndex == list->primitiveNum || b->contents != list->contents ||
				!b->bounds.IntersectsBounds(list->bounds)) {
				continue;
			}
			ChopWindingListWithBrush(list, b);
			if (!list->numWindings) {
				return true;
			}
		}
		return false;
	});
}

// Keeps of each winding what lies outside the brush, in as few pieces as the
// start planes tried give. The front of a reversed brush plane is the inside
// of the brush.
void kaCollisionModelManagerLocal::ChopWindingListWithBrush(cm_windingList_t *list, cm_brush_t *b) {
	if (b->numPlanes > CM_MAX_CHOP_PLANES) {
		return;
	}
	int sidedness[CM_MAX_CHOP_PLANES];
	for (int i = 0; i < b->numPlanes; i++) {
		const kaPlane plane = -b->planes[i];
		const float dist = plane.Distance(list->origin);
		if (dist > list->radius) {
			sidedness[i] = SIDE_FRONT;
		} else if (dist < -list->radius) {
			sidedness[i] = SIDE_BACK;
		} else {
			sidedness[i] = list->bounds.PlaneSide(plane, CM_CHOP_EPSILON);
		}
	}
	auto overflow = [&]() {
		common->Warning("kaCollisionModelManagerLocal::ChopWindingWithBrush: primitive %d more than %d windings",
			list->primitiveNum, CM_MAX_WINDINGS);
	};

	cm_outList->numWindings = 0;
	for (int k = 0; k < list->numWindings; k++) {
		int best = b->numPlanes + 1;
		bool chopped = false;
		for (int startPlane = 0; startPlane < b->numPlanes; startPlane++) {
			kaFixedWinding w = list->w[k];
			cm_tmpList->numWindings = 0;
			chopped = false;
			for (int j = 0; j < b->numPlanes; j++) {
				const int i = (startPlane + j) % b->numPlanes;
				int side = sidedness[i];
				kaFixedWinding back;
				if (side == SIDE_CROSS) {
					if (w.GetNumPoints() >= MAX_POINTS_ON_WINDING) {
						return;  // a full winding could not hold its split: this brush leaves the list as it is
					}
					side = w.Split(&back, -b->planes[i], CM_CHOP_EPSILON);
				}
				if (side == SIDE_ON) {
					// on a side facing the same way: the brush side covers it, nothing is chopped
					if (list->primitiveNum >= 0 && b->planes[i].Normal() * list->normal > 0.0f) {
						return;
					}
				} else if (side == SIDE_BACK) {
					// wholly outside the brush
					if (cm_outList->numWindings >= CM_MAX_WINDINGS) {
						overflow();
						return;
					}
					cm_outList->w[cm_outList->numWindings++] = list->w[k];
					chopped = false;
					break;
				} else if (side == SIDE_CROSS) {
					if (cm_tmpList->numWindings >= CM_MAX_WINDINGS) {
						overflow();
						return;
					}
					cm_tmpList->w[cm_tmpList->numWindings++] = back;
					chopped = true;
				}
				if (cm_tmpList->numWindings >= best) {
					break;
				}
			}
			if (!chopped) {
				break;
			}
			if (cm_tmpList->numWindings < best) {
				// the best pieces so far wait behind the end of the out list
				if (cm_outList->numWindings + cm_tmpList->numWindings > CM_MAX_WINDINGS) {
					overflow();
					return;
				}
				for (int i = 0; i < cm_tmpList->numWindings; i++) {
					cm_outList->w[cm_outList->numWindings + i] = cm_tmpList->w[i];
				}
				best = cm_tmpList->numWindings;
				if (best == 1) {
					break;
				}
			}
		}
		if (chopped) {
			cm_outList->numWindings += best;
		}
	}
	list->numWindings = cm_outList->numWindings;
	for (int i = 0; i < cm_outList->numWindings; i++) {
		list->w[i] = cm_outList->w[i];
	}
}

// ------------------------------------------------------------ map primitives

void kaCollisionModelManagerLocal::ConvertBrush(cm_model_t *model, const kaMapBrush *mapBrush, int primitiveNum,
	cm_brushSides_t &made) {
	const int first = made.planes.Num();
	const int numPlanes = mapBrush->GetNumSides();
	AppendFixedBrushPlanes(mapBrush, made.planes);
	made.sides.AssureSize(made.planes.Num());
	const kaPlane *planes = numPlanes ? &made.planes[first] : nullptr;
	int contents = 0;
	const kaMaterial *material = nullptr;
	kaBounds bounds;
	bounds.Clear();
	kaWinding w;
	// the last side adds neither contents nor corners
	for (int i = 0; i < numPlanes - 1; i++) {
		cm_brushSides_t::Side &side = made.sides[first + i];
		side.found = made.FindMaterial(mapBrush->GetSide(i));
		material = side.found.material;
		contents |= CollisionContents(material);
		BrushSideWinding(planes, numPlanes, i, w);
		side.firstPoint = made.points.Num();
		side.numPoints = w.GetNumPoints();
		made.points.AssureSize(side.firstPoint + side.numPoints);
		for (int j = 0; j < w.GetNumPoints(); j++) {
			made.points[side.firstPoint + j] = w[j];
			bounds.AddPoint(w[j].ToVec3());
		}
	}
	if (numPlanes < 2 || !contents) {
		return;
	}
	cm_brush_t *brush = AllocBrush(model, numPlanes);
	brush->checkCount = 0;
	brush->contents = contents;
	brush->material = material;
	brush->primitiveIndex = primitiveNum;
	brush->bounds = bounds;
	brush->numPlanes = numPlanes;
	for (int i = 0; i < numPlanes; i++) {
		brush->planes[i] = planes[i];
	}
	AddBrushToNode(model, model->rootNode, brush);
}

void kaCollisionModelManagerLocal::ConvertBrushSides(cm_model_t *model, const kaMapBrush *mapBrush,
	int primitiveNum, cm_brushSides_t &made) {
	const int first = made.nextSide;
	const int numPlanes = mapBrush->GetNumSides();
	made.nextSide += numPlanes;
	const kaPlane *planes = numPlanes ? &made.planes[first] : nullptr;
	kaWinding last;
	for (int i = 0; i < numPlanes; i++) {
		const kaMapBrushSide *mapSide = mapBrush->GetSide(i);
		const bool isLast = i == numPlanes - 1;
		const cm_brushSides_t::Side &side = made.sides[first + i];
		const kaMaterial *material = isLast ? made.FindMaterial(mapSide).material : FoundAgain(side.found, mapSide);
		if (!CollisionContents(material)) {
			continue;
		}
		// the last side's winding is made here, the others' were by the brush pass
		if (isLast) {
			BrushSideWinding(planes, numPlanes, i, last);
		}
		const int numPoints = isLast ? last.GetNumPoints() : side.numPoints;
		if (!numPoints) {
			continue;
		}
		if (numPoints > MAX_POINTS_ON_WINDING) {
			// more corners than a polygon may have
			common->Warning("kaCollisionModelManagerLocal::PolygonFromWinding: model %s primitive %d is degenerate",
				model->name.c_str(), primitiveNum);
			continue;
		}
		kaFixedWinding fw;
		if (isLast) {
			fw = last;
		} else {
			fw.SetNumPoints(numPoints);
			for (int j = 0; j < numPoints; j++) {
				fw[j] = made.points[side.firstPoint + j];
			}
		}
		PolygonFromWinding(model, &fw, planes[i], material, primitiveNum);
	}
}

void kaCollisionModelManagerLocal::ConvertPatch(cm_model_t *model, const kaMapPatch *patch, int primitiveNum) {
	const kaMaterial *material = CM_FindMaterial(patch->GetMaterial());
	if (!CollisionContents(material)) {
		return;
	}
	kaSurface_Patch cp(*patch);
	if (patch->GetExplicitlySubdivided()) {
		cp.SubdivideExplicit(patch->GetHorzSubdivisions(), patch->GetVertSubdivisions(), false, true);
	} else {
		cp.Subdivide(CM_PATCH_CURVE_ERROR, CM_PATCH_CURVE_ERROR, -1.0f, false);
	}
	CreatePatchPolygons(model, cp, material, primitiveNum);
}

void kaCollisionModelManagerLocal::CreatePatchPolygons(cm_model_t *model, kaSurface_Patch &mesh,
	const kaMaterial *material, int primitiveNum) {
	for (int i = 0; i < mesh.width - 1; i++) {
		for (int j = 0; j < mesh.height - 1; j++) {
			const int a = j * mesh.width + i;
			const kaVec3 &v1 = mesh.verts[a].xyz;
			const kaVec3 &v2 = mesh.verts[a + 1].xyz;
			const kaVec3 &v3 = mesh.verts[a + mesh.width + 1].xyz;
			const kaVec3 &v4 = mesh.verts[a + mesh.width].xyz;
			kaFixedWinding w;
			kaPlane plane;
			plane.SetNormal((v2 - v1).Cross(v3 - v1));
			if (plane.Normalize() != 0.0f) {
				plane.FitThroughPoint(v1);
				w.AddPoint(v1);
				w.AddPoint(v2);
				w.AddPoint(v3);
				if (kaMath::Fabs(plane.Distance(v4)) < CM_PATCH_QUAD_EPSILON) {
					w.AddPoint(v4);
					PolygonFromWinding(model, &w, plane, material, -primitiveNum);
					continue;
				}
				PolygonFromWinding(model, &w, plane, material, -primitiveNum);
			}
			plane.SetNormal((v3 - v1).Cross(v4 - v1));
			if (plane.Normalize() != 0.0f) {
				plane.FitThroughPoint(v1);
				w.Clear();
				w.AddPoint(v1);
				w.AddPoint(v3);
				w.AddPoint(v4);
				PolygonFromWinding(model, &w, plane, material, -primitiveNum);
			}
		}
	}
}

// ------------------------------------------------------------ models

cm_model_t *kaCollisionModelManagerLocal::CollisionModelForMapEntity(const kaMapEntity *mapEnt) {
	if (!mapEnt->GetNumPrimitives()) {
		return nullptr;
	}
	cm_model_t *model = AllocModel();
	const char *name = mapEnt->keyValues.GetString("model");
	if (!name[0]) {
		name = mapEnt->keyValues.GetString("name");
	}
	if (!name[0]) {
		name = numModels == 0 ? "worldMap" : "unnamed inline model";
	}
	model->name = name;
	model->rootNode = AllocNode(model, 8);
	model->rootNode->axis = -1;
	model->numNodes = 1;

	// room for what the primitives can make at most
	int numSides = 0;
	int brushBytes = 0;
	for (int i = 0; i < mapEnt->GetNumPrimitives(); i++) {
		const kaMapPrimitive *prim = mapEnt->GetPrimitive(i);
		if (prim->GetType() == kaMapPrimitive::TYPE_BRUSH) {
			const int n = static_cast<const kaMapBrush *>(prim)->GetNumSides();
			numSides += n;
			brushBytes += n >= 2 ? BrushSize(n) : 0;
			model->maxVertices += n > 2 ? 2 * n - 4 : 0;
			model->maxEdges += n > 2 ? 3 * n - 6 : 0;
		} else if (prim->GetType() == kaMapPrimitive::TYPE_PATCH) {
			const kaMapPatch *patch = static_cast<const kaMapPatch *>(prim);
			const int w = patch->width, h = patch->height;
			model->maxVertices += w * h;
			model->maxEdges += w > 0 && h > 0 ? h * (w - 1) + (2 * w - 1) * (h - 1) : 0;
		}
	}
	// filled up to their counts by GetVertex and GetEdge: nothing to clear
	model->vertices = static_cast<cm_vertex_t *>(Mem_Alloc(int(model->maxVertices * sizeof(cm_vertex_t))));
	model->edges = static_cast<cm_edge_t *>(Mem_Alloc(int(model->maxEdges * sizeof(cm_edge_t))));
	cm_vertexHash->ResizeIndex(model->maxVertices);
	cm_edgeHash->ResizeIndex(model->maxEdges);
	model->isConvex = false;
	// the records in two blocks rather than one heap block each
	if (brushBytes > 0) {
		model->brushStore = CM_AllocStore(brushBytes);
	}

	// room for every side and four corners each; a list that must grow
	// after all grows by as much again
	cm_brushSides_t sides;
	const int granularity = numSides > 16 ? numSides : 16;
	sides.planes.Resize(numSides, granularity);
	sides.sides.Resize(numSides, granularity);
	sides.points.Resize(4 * numSides, 4 * granularity);
	for (int i = 0; i < mapEnt->GetNumPrimitives(); i++) {
		const kaMapPrimitive *prim = mapEnt->GetPrimitive(i);
		if (prim->GetType() == kaMapPrimitive::TYPE_BRUSH) {
			ConvertBrush(model, static_cast<const kaMapBrush *>(prim), i, sides);
		}
	}
	const int polygonBytes = BrushPolygonBytes(mapEnt, sides);
	if (polygonBytes > 0) {
		model->polygonStore = CM_AllocStore(polygonBytes);
	}
	// with enough brushes their tree speeds up the chopping of the polygons
	if (model->numBrushes > 4) {
		CreateAxialBSPTree(model, model->rootNode);
	}
	kaBounds bounds;
	if (model->numBrushes) {
		CM_GetNodeBoundsAndContents(&bounds, model->rootNode);
	} else {
		bounds = kaBounds(kaVec3(-256, -256, -256), kaVec3(256, 256, 256));
	}
	ClearHash(bounds);

	for (int i = 0; i < mapEnt->GetNumPrimitives(); i++) {
		const kaMapPrimitive *prim = mapEnt->GetPrimitive(i);
		if (prim->GetType() == kaMapPrimitive::TYPE_BRUSH) {
			ConvertBrushSides(model, static_cast<const kaMapBrush *>(prim), i, sides);
		} else if (prim->GetType() == kaMapPrimitive::TYPE_PATCH) {
			ConvertPatch(model, static_cast<const kaMapPatch *>(prim), i);
		}
	}
	FinishModel(model);
	return model;
}

cm_model_t *kaCollisionModelManagerLocal::LoadRenderModel(const char *fileName) {
	kaStr extension;
	kaStr(fileName).ExtractFileExtension(extension);
	if (extension.Icmp("ase") && extension.Icmp("lwo") && extension.Icmp("ma")) {
		return nullptr;
	}
	if (!renderModelManager->CheckModel(fileName)) {
		return nullptr;
	}
	kaRenderModel *renderModel = renderModelManager->FindModel(fileName);
	if (!renderModel) {
		return nullptr;
	}

	cm_model_t *model = AllocModel();
	model->name = fileName;
	model->rootNode = AllocNode(model, 8);
	model->rootNode->axis = -1;
	model->numNodes = 1;
	const kaBounds bounds = renderModel->Bounds(nullptr);

	// the surfaces marked as collision geometry stand for the model when it has any
	bool collisionSurface = false;
	for (int i = 0; i < renderModel->NumSurfaces(); i++) {
		const kaMaterial *m = renderModel->Surface(i)->material;
		if (m && (m->surfaceFlags & SURF_COLLISION)) {
			collisionSurface = true;
		}
	}
	auto used = [&](const modelSurface_t *surf) {
		const kaMaterial *m = surf->material;
		return m && surf->geometry && CollisionContents(m) &&
			(!collisionSurface || (m->surfaceFlags & SURF_COLLISION));
	};
	for (int i = 0; i < renderModel->NumSurfaces(); i++) {
		const modelSurface_t *surf = renderModel->Surface(i);
		if (used(surf)) {
			model->maxVertices += surf->geometry->numVerts;
			model->maxEdges += surf->geometry->numIndexes;
		}
	}
	// filled up to their counts by GetVertex and GetEdge: nothing to clear
	model->vertices = static_cast<cm_vertex_t *>(Mem_Alloc(int(model->maxVertices * sizeof(cm_vertex_t))));
	model->edges = static_cast<cm_edge_t *>(Mem_Alloc(int(model->maxEdges * sizeof(cm_edge_t))));

	SetupHash();
	cm_vertexHash->ResizeIndex(model->maxVertices);
	cm_edgeHash->ResizeIndex(model->maxEdges);
	ClearHash(bounds);

	for (int i = 0; i < renderModel->NumSurfaces(); i++) {
		const modelSurface_t *surf = renderModel->Surface(i);
		if (!used(surf)) {
			continue;
		}
		const srfTriangles_s *tri = surf->geometry;
		for (int j = 0; j + 2 < tri->numIndexes; j += 3) {
			kaFixedWinding w;
			w.AddPoint(tri->verts[tri->indexes[j + 2]].xyz);
			w.AddPoint(tri->verts[tri->indexes[j + 1]].xyz);
			w.AddPoint(tri->verts[tri->indexes[j + 0]].xyz);
			kaPlane plane;
			w.GetPlane(plane);
			PolygonFromWinding(model, &w, -plane, surf->material, 1);
		}
	}

	CreateAxialBSPTree(model, model->rootNode);
	model->isConvex = false;
	FinishModel(model);
	ShutdownHash();
	common->Printf("loaded collision model %s\n", model->name.c_str());
	return model;
}
