// The collision model's records and its manager. A model is a polygon soup
// and a set of convex brushes hung into a tree of axial split planes; its
// records come from the model's own chunks and byte stores and are all freed
// with it. Walks over a model use visit stamps: the manager's checkCount is
// incremented before a walk and every vertex, edge, polygon and brush keeps
// the value of its last visit, so no walk may run inside another.
#pragma once

#include <cstdint>
#include <cstring>

#include "cm/CollisionModel.h"
#include "kalib/Lib.h"
#include "kalib/Str.h"
#include "kalib/containers/HashIndex.h"
#include "kalib/containers/List.h"
#include "kalib/math/Plane.h"
#include "kalib/math/Pluecker.h"
#include "kalib/services/File.h"

class kaLexer;
class kaMapBrush;
class kaMapPatch;
class kaRenderWorld;
class kaSurface_Patch;
// The sides of an entity's map brushes as the brush pass makes them, read
// again by its side pass (CollisionModel_build.cpp).
struct cm_brushSides_t;
// The polygons on each edge of a model being merged (CollisionModel_optimize.cpp).
struct cm_edgeUsers_t;
// The subtrees of a finished tree that hold polygons, as the internal-edge
// pass walks them (CollisionModel_optimize.cpp).
struct cm_polygonTree_t;

// Margin of the swept bounds, the extents and the heart-plane distances.
const float CM_BOUNDS_EPSILON = 1.0f;
// Epsilon of the bounds-against-plane test that culls polygons.
const float CM_PLANESIDE_EPSILON = 0.1f;
// A point this near the rotation axis does not move.
const float CM_ROTATION_AXIS_EPSILON = 0.0625f;
// Within this of the 0.25 surface counts as touching it in a rotation.
const float CM_RANGE_EPSILON = 1e-4f;
// Polygons hold at most this many edges, so that the per-polygon line caches
// of a trace (one entry more than the edges) always have room: merging stops
// short of it and the file reader refuses longer polygons.
const int CM_MAX_POLYGON_EDGES = 64;

// The side caches are indexed by trace-model feature numbers, edges 1 to 32
// among them, so they hold 64 bits.
typedef uint64_t cm_sideBits_t;
inline cm_sideBits_t CM_SideBit(int bitNum) {
	return cm_sideBits_t(1) << bitNum;
}

struct cm_vertex_s {
	kaVec3 point;
	int checkCount;
	cm_sideBits_t sideBits;   // bit i: the side this vertex passes trace-model feature i
	cm_sideBits_t sideValid;  // bit i: sideBits bit i is computed for this trace
};
typedef cm_vertex_s cm_vertex_t;

struct cm_edge_t {
	int checkCount;
	unsigned short internal;  // inside a flat or hidden part: never collides
	unsigned short numUsers;  // polygons using the edge
	cm_sideBits_t sideBits;
	cm_sideBits_t sideValid;  // a rotation's: bit i, trace-model edge i has met this edge
	int vertexNums[2];
	kaVec3 normal;  // zero until computed after building or loading
};

// Variable length: allocated with room for numEdges edge numbers.
struct cm_polygon_t {
	kaBounds bounds;
	int checkCount;
	int contents;
	const kaMaterial *material;
	kaPlane plane;  // normal * p + d = 0 on the polygon
	int identity;   // unique in its model: names the polygon in contacts
	int numEdges;
	int edges[1];  // signed edge numbers in winding order
};

// Variable length: allocated with room for numPlanes planes.
struct cm_brush_t {
	int checkCount;
	kaBounds bounds;
	int contents;
	const kaMaterial *material;
	int primitiveIndex;
	int numPlanes;
	kaPlane planes[1];  // normals facing out
};

// A null polygon or brush pointer is an emptied link that every walk skips.
struct cm_polygonRef_t {
	cm_polygon_t *polygon;
	cm_polygonRef_t *next;
};
struct cm_brushRef_t {
	cm_brush_t *brush;
	cm_brushRef_t *next;
};

struct cm_node_t {
	int axis;  // 0, 1 or 2; -1 for a leaf
	float dist;
	cm_polygonRef_t *polygons;
	cm_brushRef_t *brushes;
	cm_node_t *parent;
	cm_node_t *children[2];  // [0] above dist, [1] below
};

// The axial tree packed for the walks of the queries: 8 bytes a node, a
// node's two children side by side, and for each child whether anything
// hangs below it. The walk's time was each node's load waiting for the one
// before, and most nodes a trace passes hold nothing below them: packed, it
// takes no child without lists beneath, and the rest is a small array that
// stays in cache. Made in memory when a model is finished, never written to
// a file; the linked nodes stay the tree every other pass reads.
// A node's children are a pair its parent names (the root's: rootChildren);
// the node itself names its block, the pairs of its children that are not
// leaves side by side (children[0]'s first), so that a walk at a node can
// fetch the nodes two levels down while it decides which way to go.
// A leaf, which has no split and no block, holds instead the index of its
// first polygon copy in place of dist and the count of its copies from
// CM_PACKED_CHILD_SHIFT up, so that a point reaching it reads no start index.
struct cm_packedNode_t {
	float dist;     // a leaf's: the bits of its first polygon copy's index
	uint32_t bits;  // CM_PACKED_* flags; the slot of the node's block from CM_PACKED_CHILD_SHIFT up
};
const uint32_t CM_PACKED_AXIS = 3;  // the axis, CM_PACKED_LEAF for a leaf
const uint32_t CM_PACKED_LEAF = 3;
const uint32_t CM_PACKED_POLYGONS = 4;   // the node has a polygon list
const uint32_t CM_PACKED_BRUSHES = 8;    // the node has a brush list
const uint32_t CM_PACKED_FILLED0 = 16;   // children[0] or a node below it has a list; FILLED0 << 1 for children[1]
// The axis of children[0] (CM_PACKED_LEAF for a leaf) from here, that of
// children[1] two bits up: a walk knows which end coordinates a child tests
// before the child's own load arrives.
const int CM_PACKED_CHILD_AXES_SHIFT = 6;
const int CM_PACKED_CHILD_SHIFT = 10;
struct cm_packedLists_t {
	cm_polygonRef_t *polygons;
	cm_brushRef_t *brushes;
};
// What a point's translation first asks of a polygon, copied side by side
// for each node's polygons in list order: most are rejected here, without a
// load of the polygon's reference or record.
struct cm_packedPolygon_t {
	kaBounds bounds;
	kaVec3 normal;
	int contents;
	cm_polygon_t *polygon;
};
struct cm_packedTree_t {
	cm_packedNode_t *nodes;  // root first, children[1] after children[0]
	cm_packedLists_t *lists;  // the lists of each, read from here rather than from its linked node
	uint32_t rootChildren;    // the slot of the root's children
	// slot i's polygon copies are polygons[polygonStart[i]] up to polygonStart[i + 1]
	uint32_t *polygonStart;
	cm_packedPolygon_t *polygons;
};

// Chunks of nodes and references: one block with its first free item, the
// next chunk and the items, chained into a free list (nodes through parent,
// references through next).
struct cm_nodeChunk_t {
	cm_node_t *nextNode;
	cm_nodeChunk_t *next;
};
struct cm_polygonRefChunk_t {
	cm_polygonRef_t *nextRef;
	cm_polygonRefChunk_t *next;
};
struct cm_brushRefChunk_t {
	cm_brushRef_t *nextRef;
	cm_brushRefChunk_t *next;
};

// One byte store carved into the polygons or brushes of a model read from a
// file, sized from the totals the file gives; its bytes follow the header.
struct cm_store_t {
	int bytesRemaining;
	byte *next;
};

// A store of the given size, empty; the model it is given to frees it.
cm_store_t *CM_AllocStore(int bytes);

// Whether a record was carved from the store (else it came from the heap).
inline bool CM_InStore(const cm_store_t *store, const void *record) {
	const byte *p = static_cast<const byte *>(record);
	return store && p >= reinterpret_cast<const byte *>(store + 1) && p < store->next;
}

struct cm_model_t {
	kaStr name;
	kaBounds bounds;
	int contents;
	bool isConvex;
	int maxVertices;
	int numVertices;
	cm_vertex_t *vertices;
	int maxEdges;
	int numEdges;  // edge 0 counted, never used
	cm_edge_t *edges;
	cm_node_t *rootNode;
	cm_packedTree_t *packedTree;  // null: the walks take the linked nodes
	cm_nodeChunk_t *nodeChunks;
	cm_polygonRefChunk_t *polygonRefChunks;
	cm_brushRefChunk_t *brushRefChunks;
	cm_store_t *polygonStore;
	cm_store_t *brushStore;
	// statistics
	int numPolygons;
	int polygonMemory;
	int numBrushes;
	int brushMemory;
	int numNodes;
	int numBrushRefs;
	int numPolygonRefs;
	int numInternalEdges;
	int numSharpEdges;
	int numRemovedPolygons;
	int numMergedPolygons;
	int usedMemory;
	// the identity the next polygon gets
	int nextPolygonIdentity;
};

// ------------------------------------------------------------ building

// A node of the world-geometry BSP: a child above 0 is another node, 0 solid
// space, a negative child an area.
struct cm_procNode_t {
	kaPlane plane;
	int children[2];
};

const int CM_MAX_WINDINGS = 128;

// Windings of one polygon being chopped by brushes, with what they share.
struct cm_windingList_s {
	int numWindings;
	kaFixedWinding w[CM_MAX_WINDINGS];
	kaVec3 normal;
	kaBounds bounds;
	kaVec3 origin;
	float radius;
	int contents;
	int primitiveNum;  // negated for the polygons of a patch
};
typedef cm_windingList_s cm_windingList_t;

// The statistics of the trace benchmark: totals, extremes and the count of
// timed runs, in milliseconds.
struct cm_testStats_t {
	int total;
	int min;
	int max;
	int count;
};

// ------------------------------------------------------------ trace work

struct cm_trmVertex_s {
	int active;
	kaVec3 pos;
	kaVec3 endPos;
	int polySide;  // rotation: behind the polygon under test
	kaPluecker line;
	kaVec3 rotOrigin;
	kaBounds sweepBounds;
};
typedef cm_trmVertex_s cm_trmVertex_t;

struct cm_trmEdge_s {
	int active;
	kaVec3 start;
	kaVec3 end;
	int vertexNums[2];
	kaPluecker line;
	kaVec3 sweepNormal;  // of the plane the edge sweeps while translating
	kaBounds sweepBounds;
	kaPluecker axisLine;  // the edge's line in the rotation frame
	short sideBit;        // translation: the edge's number; rotation: cached axis side
	// translation: the side tests of a model vertex's line (a ray against
	// the movement) against this edge's line, whose products with the ray's
	// direction are the same for every model vertex: the edge test's first
	// two and last, and the vertex test's third to fifth
	float rayHead;
	float rayTail;
	float rayMiddle[3];
};
typedef cm_trmEdge_s cm_trmEdge_t;

struct cm_trmPolygon_s {
	int active;
	kaPlane plane;
	int numEdges;
	int edges[TRM_MAX_POLYEDGES];
	kaBounds sweepBounds;
};
typedef cm_trmPolygon_s cm_trmPolygon_t;

struct cm_traceWork_s {
	int numVerts;
	cm_trmVertex_t vertices[TRM_MAX_VERTS];
	int numEdges;
	cm_trmEdge_t edges[TRM_MAX_EDGES + 1];
	int numPolys;
	cm_trmPolygon_t polys[TRM_MAX_POLYS];
	cm_model_t *model;
	kaVec3 start;
	kaVec3 end;
	kaVec3 delta;
	kaBounds bounds;
	kaBounds relBounds;
	kaVec3 extents;
	int contentMask;
	trace_t result;
	bool isRotation;
	bool isPointTrace;
	bool isPositionTest;
	bool trmIsConvex;
	bool axisInsideTrm;
	bool collectContacts;
	bool quitEarly;
	// rotation
	kaVec3 rotOrigin;
	kaVec3 axis;
	kaMat3 toZAxis;
	float angle;
	float tanLimit;
	float radius;
	kaRotation inverseRotation;
	// contacts
	contactInfo_t *contactList;
	int contactCapacity;
	int contactCount;
	// translation heart planes
	kaPlane heartPlane1;
	float heartDist1;
	kaPlane heartPlane2;
	float heartDist2;
	// translation: the centre and half size of the bounds, for the plane
	// test of every polygon that passes the heart planes
	kaVec3 boundsCenter;
	kaVec3 boundsHalfSize;
	// translation: the trace model's lines, sweep normals and planes and the
	// heart planes wait for the first polygon that passes the bounds tests
	// (many queries have none), and so do its edges' vertex numbers, read
	// from the query's trace model (trm, only valid during the query, which
	// the tests also read the facing polygons' edge lists from); the bits of
	// the vertices that face the movement, and of the polygons and edges once
	// the set-up is finished
	bool setupPending;
	// translation: the facing edges' ends, lines and sweep normals wait
	// further, for the first edge test or model vertex test that reads them
	bool edgesPending;
	const kaTraceModel *trm;
	uint32_t activePolys;
	uint32_t activeVerts;
	uint64_t activeEdges;
	// translation: the facing edges at each trace-model vertex (bit i for
	// edge i), made with the rest of the set-up
	uint64_t vertexEdges[TRM_MAX_VERTS];
	// the polygon under test: one entry more than its edges
	kaPluecker polyEdgeLines[CM_MAX_POLYGON_EDGES + 1];
	// translation: the polygon's edges the trace-model edges meet, those
	// neither met earlier in the query nor internal, by their index in it
	int polyTestEdges[CM_MAX_POLYGON_EDGES];
	// translation: for each facing trace-model edge, the test edges (bit k
	// for polyTestEdges[k]) whose line its ends pass on different sides
	uint64_t trmEdgeCrossings[TRM_MAX_EDGES + 1];
	kaPluecker polyVertexLines[CM_MAX_POLYGON_EDGES + 1];
	kaVec3 polyRotationOrigins[CM_MAX_POLYGON_EDGES + 1];

	// Only the inverse rotation starts defined (the identity, not valid); a
	// query fills every other field it reads.
	cm_traceWork_s() {}
};
typedef cm_traceWork_s cm_traceWork_t;

// A query's first look at a polygon or brush: one it has not met yet (now
// stamped with its check count), of the contents asked for, inside its bounds.
template <class Item>
inline bool CM_FirstLook(Item *item, int checkCount, const cm_traceWork_t *tw) {
	if (item->checkCount == checkCount) {
		return false;
	}
	item->checkCount = checkCount;
	return (item->contents & tw->contentMask) && item->bounds.IntersectsBounds(tw->bounds);
}

// Packs a finished model's tree for the walks; a tree the walk cannot take
// packed (a missing child, too many nodes) keeps none. Frees the pack first.
void CM_PackTree(cm_model_t *model);
void CM_FreePackedTree(cm_model_t *model);

// The work records of translations and rotations: big, so made once and
// reused; a query fills what it reads, but whatever an earlier query left
// stays in them. CM_ClearWorkRecords sets both back to how they started, so
// that a run which wants to depend on nothing before it (a fuzz input) can.
cm_traceWork_t &CM_TranslationWork();
cm_traceWork_t &CM_RotationWork();
void CM_ClearWorkRecords();

// Visits the nodes of the subtree that bounds reach: a node, then the child
// the bounds lie in, or both (children[1] first) when they straddle its
// plane. visit(node) returns true to end the walk; so does the walk. A
// missing child (a tree being freed) ends that branch.
template <class Visit>
bool CM_VisitNodesInBounds(cm_node_t *node, const kaBounds &bounds, Visit visit) {
	while (node) {
		if (visit(node)) {
			return true;
		}
		if (node->axis == -1) {
			return false;
		}
		if (bounds[0][node->axis] > node->dist) {
			node = node->children[0];
		} else if (bounds[1][node->axis] < node->dist) {
			node = node->children[1];
		} else {
			if (CM_VisitNodesInBounds(node->children[1], bounds, visit)) {
				return true;
			}
			node = node->children[0];
		}
	}
	return false;
}

// Hands every polygon of the subtree not yet stamped with checkCount to
// visit, stamping it first: a node's own list in list order, then the
// subtree of children[1], then that of children[0].
template <class Visit>
void CM_ForEachNewPolygon(cm_node_t *node, int checkCount, Visit visit) {
	while (true) {
		for (cm_polygonRef_t *pref = node->polygons; pref; pref = pref->next) {
			cm_polygon_t *p = pref->polygon;
			if (p && p->checkCount != checkCount) {
				p->checkCount = checkCount;
				visit(p);
			}
		}
		if (node->axis == -1) {
			return;
		}
		CM_ForEachNewPolygon(node->children[1], checkCount, visit);
		node = node->children[0];
	}
}

// The polygon identity a contact reports.
inline int CM_PolygonIdentity(const cm_polygon_t *p) {
	return p->identity;
}

// ------------------------------------------------------------ manager

class kaCollisionModelManagerLocal : public kaCollisionModelManager {
public:
	kaCollisionModelManagerLocal();
	~kaCollisionModelManagerLocal() override;

	// the interface
	void LoadMap(const kaMapFile *mapFile) override;
	static uint32_t MapFingerprint(const kaMapFile *mapFile);
	void FreeMap() override;
	cmHandle_t LoadModel(const char *modelName, const bool precache) override;
	cmHandle_t SetupTrmModel(const kaTraceModel &trm, const kaMaterial *material) override;
	bool TrmFromModel(const char *modelName, kaTraceModel &trm) override;
	const char *GetModelName(cmHandle_t model) const override;
	bool GetModelBounds(cmHandle_t model, kaBounds &bounds) const override;
	bool GetModelContents(cmHandle_t model, int &contents) const override;
	bool GetModelVertex(cmHandle_t model, int vertexNum, kaVec3 &vertex) const override;
	bool GetModelEdge(cmHandle_t model, int edgeNum, kaVec3 &start, kaVec3 &end) const override;
	bool GetModelPolygon(cmHandle_t model, int polygonNum, kaFixedWinding &winding) const override;
	void Translation(trace_t *results, const kaVec3 &start, const kaVec3 &end, const kaTraceModel *trm,
		const kaMat3 &trmAxis, int contentMask, cmHandle_t model, const kaVec3 &modelOrigin,
		const kaMat3 &modelAxis) override;
	void Rotation(trace_t *results, const kaVec3 &start, const kaRotation &rotation, const kaTraceModel *trm,
		const kaMat3 &trmAxis, int contentMask, cmHandle_t model, const kaVec3 &modelOrigin,
		const kaMat3 &modelAxis) override;
	int Contents(const kaVec3 &start, const kaTraceModel *trm, const kaMat3 &trmAxis, int contentMask,
		cmHandle_t model, const kaVec3 &modelOrigin, const kaMat3 &modelAxis) override;
	int Contacts(contactInfo_t *contacts, const int maxContacts, const kaVec3 &start, const kaVec6 &dir,
		const float depth, const kaTraceModel *trm, const kaMat3 &trmAxis, int contentMask, cmHandle_t model,
		const kaVec3 &modelOrigin, const kaMat3 &modelAxis) override;
	void DebugOutput(const kaVec3 &origin) override;
	void DrawModel(cmHandle_t model, const kaVec3 &modelOrigin, const kaMat3 &modelAxis,
		const kaVec3 &viewOrigin, const float radius) override;
	void ModelInfo(cmHandle_t model) override;
	void ListModels() override;
	bool WriteCollisionModelForMapEntity(const kaMapEntity *mapEnt, const char *filename,
		const bool testTraceModel = true) override;

	// the model table
	cmHandle_t FindModel(const char *name) const;
	// Appends a finished model to the table; its handle, or -1 when the table
	// is full or not made.
	cmHandle_t AddModel(cm_model_t *model);
	// The model of a handle a trace or contents query accepts (the trace
	// model's included); null after printing "<query>: invalid model handle"
	// or "<query>: invalid model". Handle 0 is the world while a map is
	// loaded: a map without world geometry has the empty world.
	cm_model_t *QueryModel(const char *query, cmHandle_t handle);
	// The model a query accepted: the table's, or the empty world.
	cm_model_t *SpaceModel(cmHandle_t handle);

	// allocation inside a model
	cm_model_t *AllocModel();
	// A cleared node from the model's chunks.
	cm_node_t *AllocNode(cm_model_t *model, int blockSize);
	cm_polygonRef_t *AllocPolygonReference(cm_model_t *model, int blockSize);
	cm_brushRef_t *AllocBrushReference(cm_model_t *model, int blockSize);
	cm_polygon_t *AllocPolygon(cm_model_t *model, int numEdges);
	cm_brush_t *AllocBrush(cm_model_t *model, int numPlanes);
	void AddPolygonToNode(cm_model_t *model, cm_node_t *node, cm_polygon_t *p);
	void AddBrushToNode(cm_model_t *model, cm_node_t *node, cm_brush_t *b);
	void FreeNode(cm_node_t *) {}
	void FreePolygonReference(cm_polygonRef_t *) {}
	void FreeBrushReference(cm_brushRef_t *) {}
	void FreePolygon(cm_model_t *model, cm_polygon_t *poly);
	void FreeBrush(cm_model_t *model, cm_brush_t *brush);
	void RemovePolygonReferences_r(cm_node_t *node, cm_polygon_t *p);
	void RemoveBrushReferences_r(cm_node_t *node, cm_brush_t *b);
	void FreeTree_r(cm_model_t *model, cm_node_t *headNode, cm_node_t *node);
	void FreeModel(cm_model_t *model);
	void FreeTrmModelStructure();
	void SetupTrmModelStructure();
	// The trace-model model's vertices, edge normals, planes, bounds and
	// material from the trace model, its topology left as it stands.
	void FillTrmModelGeometry(cm_model_t *model, const kaTraceModel &trm, const kaMaterial *material);
	bool SameAsKeptBox(const kaTraceModel &trm, const kaMaterial *material) const;
	void KeepBox(const kaTraceModel &trm, const kaMaterial *material);
	void Clear();
	// Takes the models from handle first on out of the table and frees them.
	void RemoveModelsFrom(int first);
	// The byte size of a polygon or brush record.
	static int PolygonSize(int numEdges);
	static int BrushSize(int numPlanes);

	// building from map sources and render models
	// readFile: the map's collision file may stand for building
	void BuildModels(const kaMapFile *mapFile, bool readFile);
	cm_model_t *CollisionModelForMapEntity(const kaMapEntity *mapEnt);
	cm_model_t *LoadRenderModel(const char *fileName);
	void ConvertBrush(cm_model_t *model, const kaMapBrush *mapBrush, int primitiveNum, cm_brushSides_t &sides);
	void ConvertBrushSides(cm_model_t *model, const kaMapBrush *mapBrush, int primitiveNum, cm_brushSides_t &sides);
	void ConvertPatch(cm_model_t *model, const kaMapPatch *patch, int primitiveNum);
	void CreatePatchPolygons(cm_model_t *model, kaSurface_Patch &mesh, const kaMaterial *material, int primitiveNum);
	void PolygonFromWinding(cm_model_t *model, kaFixedWinding *w, const kaPlane &plane, const kaMaterial *material,
		int primitiveNum);
	cm_polygon_t *CreatePolygon(cm_model_t *model, kaFixedWinding *w, const kaPlane &plane,
		const kaMaterial *material, int primitiveNum);
	bool GetVertex(cm_model_t *model, const kaVec3 &v, int *vertexNum);
	bool GetEdge(cm_model_t *model, const kaVec3 &v1, const kaVec3 &v2, int *edgeNum, int v1num);
	int HashVec(const kaVec3 &vec, int hashes[2]) const;
	void SetupHash();
	void ClearHash(const kaBounds &bounds);
	void ShutdownHash();
	bool ChoppedAwayByProcBSP(const kaFixedWinding &w, const kaPlane &plane, int contents);
	bool R_ChoppedAwayByProcBSP(int nodeNum, kaFixedWinding *w, const kaVec3 &normal, const kaVec3 &origin,
		const float radius);
	kaFixedWinding *WindingOutsideBrushes(kaFixedWinding *w, const kaPlane &plane, int contents, int primitiveNum,
		cm_node_t *headNode);
	void R_ChopWindingListWithTreeBrushes(cm_windingList_t *list, cm_node_t *node);
	void ChopWindingListWithBrush(cm_windingList_t *list, cm_brush_t *b);

	// the tree, merging, internal edges, edge normals and compaction
	void FinishModel(cm_model_t *model);
	cm_node_t *CreateAxialBSPTree(cm_model_t *model, cm_node_t *node);
	cm_node_t *R_CreateAxialBSPTree(cm_model_t *model, cm_node_t *node, const kaBounds &bounds);
	void R_FilterPolygonIntoTree(cm_model_t *model, cm_node_t *node, cm_polygonRef_t *pref, cm_polygon_t *p);
	void R_FilterBrushIntoTree(cm_model_t *model, cm_node_t *node, cm_brushRef_t *pref, cm_brush_t *b);
	// Reverses the polygon or brush list of every node of the subtree: the
	// file reader files records as they come, each at the head of its lists,
	// and turns the lists round afterwards, so that a model read back keeps
	// the order it was written in.
	void ReverseNodeLists_r(cm_node_t *node, bool polygons);
	void MergeTreePolygons(cm_model_t *model, cm_node_t *node);
	bool MergePolygonWithTreePolygons(cm_model_t *model, cm_node_t *node, cm_polygon_t *polygon,
		cm_edgeUsers_t &users);
	cm_polygon_t *TryMergePolygons(cm_model_t *model, cm_polygon_t *p1, cm_polygon_t *p2);
	void ReplacePolygons(cm_model_t *model, cm_node_t *node, cm_polygon_t *p1, cm_polygon_t *p2,
		cm_polygon_t *newp);
	// Hangs the polygons made by merging (identities from firstIdentity on)
	// where filtering puts them: they sit where their parts were, which the
	// file reader would not reproduce.
	// polygons: each once, in tree order.
	void RefilterPolygons(cm_model_t *model, int firstIdentity, const kaList<cm_polygon_t *> &polygons);
	void FindInternalEdges(cm_model_t *model, const cm_polygonTree_t &tree);
	// p2: a polygon whose bounds meet those of p1
	void FindInternalEdgesOnPolygon(cm_model_t *model, cm_polygon_t *p1, cm_polygon_t *p2);
	bool PointInsidePolygon(cm_model_t *model, cm_polygon_t *p, const kaVec3 &v);
	void CalculateEdgeNormals(cm_model_t *model, cm_node_t *node);
	void CalculatePolygonEdgeNormals(cm_model_t *model, const cm_polygon_t *p);
	// polygons: every polygon of the tree once, in tree order.
	void OptimizeArrays(cm_model_t *model, const kaList<cm_polygon_t *> &polygons);
	void RemapPolygonEdges(cm_polygon_t *p, const int *edgeRemap);
	// Bounds, contents and used memory of a model whose tree is complete.
	void FinishModelStatistics(cm_model_t *model);

	// the collision file and the world-geometry BSP
	bool LoadCollisionModelFile(const char *name, unsigned int mapFileCRC);
	bool ParseCollisionModel(kaLexer *src);
	bool ParseVertices(kaLexer *src, cm_model_t *model);
	bool ParseEdges(kaLexer *src, cm_model_t *model);
	cm_node_t *ParseNodes(kaLexer *src, cm_model_t *model, cm_node_t *parent, int depth);
	bool ParsePolygons(kaLexer *src, cm_model_t *model);
	bool ParseBrushes(kaLexer *src, cm_model_t *model);
	void WriteCollisionModelsToFile(const char *filename, int firstModel, int lastModel, unsigned int mapFileCRC);
	void WriteCollisionModel(kaFile *fp, cm_model_t *model);
	void WriteNodes(kaFile *fp, cm_node_t *node);
	int CountPolygonMemory(cm_node_t *node) const;
	void WritePolygons(kaFile *fp, cm_node_t *node);
	int CountBrushMemory(cm_node_t *node) const;
	void WriteBrushes(kaFile *fp, cm_node_t *node);
	void LoadProcBSP(const char *name);
	bool ParseProcNodes(kaLexer *src);
	void FreeProcNodes();

	// contents names and debug drawing
	static int ContentsFromString(const char *string);
	static const char *StringFromContents(const int contents);
	// The render world debug geometry goes into: the session's game world,
	// which kaSession does not hand out yet (so there is none).
	kaRenderWorld *DebugWorld() const;
	// DrawModel into the given world (nothing without one).
	void DrawModel(kaRenderWorld *world, cmHandle_t handle, const kaVec3 &modelOrigin, const kaMat3 &modelAxis,
		const kaVec3 &viewOrigin, const float radius);
	void DrawNodePolygons(kaRenderWorld *world, cm_model_t *model, cm_node_t *node, const kaVec3 &origin,
		const kaMat3 &axis, const kaVec3 &viewOrigin, const float radius);
	void DrawPolygon(kaRenderWorld *world, cm_model_t *model, cm_polygon_t *p, const kaVec3 &origin,
		const kaMat3 &axis, const kaVec3 &viewOrigin);
	void DrawEdge(kaRenderWorld *world, cm_model_t *model, int edgeNum, const kaVec3 &origin, const kaMat3 &axis);

	// trace model conversion and information
	bool TrmFromModel(const cm_model_t *model, kaTraceModel &trm);
	bool TrmFromModel_r(kaTraceModel &trm, cm_node_t *node);
	void PrintModelInfo(const cm_model_t *model);
	void AccumulateModelInfo(cm_model_t *model);

	// trace work and the tree walk
	void SetupTrm(cm_traceWork_t *tw, const kaTraceModel *trm);
	// Places the copied trace model at the work record's start: vertices turned
	// by the trace model's axis, moved to start and taken into the model's
	// frame, polygon normals turned the same way.
	// trmRotated and modelRotated are CM_IsRotated of the two axes, which the
	// caller has already asked.
	void PlaceTrm(cm_traceWork_t *tw, const kaMat3 &trmAxis, bool trmRotated, const kaMat3 &modelAxis,
		bool modelRotated);
	void SetupTranslationHeartPlanes(cm_traceWork_t *tw);
	void FinishTranslationSetup(cm_traceWork_t *tw);
	void TraceThroughModel(cm_traceWork_t *tw);
	void TraceThroughAxialBSPTree_r(cm_traceWork_t *tw, cm_node_t *node, float p1f, float p2f, kaVec3 &p1,
		kaVec3 &p2);
	// The same walk over the packed tree, node by node in the same order.
	// children is the slot of the node's children, as its parent names them.
	void TraceThroughPackedTree_r(cm_traceWork_t *tw, const cm_packedTree_t *tree, uint32_t index,
		uint32_t children, float p1f, float p2f, kaVec3 &p1, kaVec3 &p2);
	// The packed walk of a point's translation: the same nodes in the same
	// order, without what only trace models, rotations and position tests ask.
	// axis and children are the node's, as its parent names them.
	void TracePointThroughPackedTree_r(cm_traceWork_t *tw, const cm_packedTree_t *tree, uint32_t index,
		uint32_t axis, uint32_t children, float p1f, float p2f, const kaVec3 &p1, const kaVec3 &p2);
	// A point translation's look at a polygon of the packed tree; true when
	// the trace is stopped where it starts.
	bool TranslatePointThroughPackedPolygon(cm_traceWork_t *tw, const cm_packedPolygon_t &p);
	// Each polygon copy from first up to end in turn, until one stops the
	// trace where it starts.
	void TranslatePointThroughPackedPolygons(cm_traceWork_t *tw, const cm_packedPolygon_t *first,
		const cm_packedPolygon_t *end);
	// Hands a node's polygons (and brushes, for position tests) to the tests.
	void TraceTrmThroughLists(cm_traceWork_t *tw, cm_polygonRef_t *polygons, cm_brushRef_t *brushes);
	// Appends the contact just found when contacts are collected; true when
	// it was stored (the trace then goes on as if nothing was hit).
	bool CollectContact(cm_traceWork_t *tw);

	// translation
	bool TranslateTrmThroughPolygon(cm_traceWork_t *tw, cm_polygon_t *poly);
	bool TranslateTrmThroughReachedPolygon(cm_traceWork_t *tw, cm_polygon_t *poly);
	void TranslatePointThroughPolygon(cm_traceWork_t *tw, cm_polygon_t *poly, cm_trmVertex_t *v);
	// The vertex tests of the polygon: the trace model's active vertices
	// against it, and one of its model vertices (moving along the line pl)
	// against the trace model's facing polygons.
	void TranslateTrmVerticesThroughPolygon(cm_traceWork_t *tw, cm_polygon_t *poly);
	void TranslateVertexThroughTrmPolygons(cm_traceWork_t *tw, cm_polygon_t *poly, cm_vertex_t *v,
		const kaPluecker &pl);
	// The edge tests of the trace-model edges trmEdges (bit i for edge i)
	// against the polygon's test edges their ends pass on different sides
	// (trmEdgeCrossings).
	void TranslateTrmEdgesThroughPolygon(cm_traceWork_t *tw, cm_polygon_t *poly, uint64_t trmEdges);

	// rotation
	void Rotation180(trace_t *results, const kaVec3 &rorg, const kaVec3 &axis, const float startAngle,
		const float endAngle, const kaVec3 &start, const kaTraceModel *trm, const kaMat3 &trmAxis,
		int contentMask, cmHandle_t model, const kaVec3 &origin, const kaMat3 &modelAxis);
	bool RotateTrmThroughPolygon(cm_traceWork_t *tw, cm_polygon_t *poly);
	void RotateTrmVertexThroughPolygon(cm_traceWork_t *tw, cm_polygon_t *poly, cm_trmVertex_t *v, int vertexNum);
	void RotateVertexThroughTrmPolygon(cm_traceWork_t *tw, cm_trmPolygon_t *trmpoly, cm_polygon_t *poly,
		cm_vertex_t *v, kaVec3 &rotationOrigin);
	void RotateTrmEdgeThroughPolygon(cm_traceWork_t *tw, cm_polygon_t *poly, cm_trmEdge_t *trmEdge);
	bool RotatePointThroughEpsilonPlane(const cm_traceWork_t *tw, const kaVec3 &point, const kaVec3 &endPoint,
		const kaPlane &plane, const float angle, const kaVec3 &origin, float &tanHalfAngle,
		kaVec3 &collisionPoint, kaVec3 &endDir);
	bool RotatePointThroughPlane(const cm_traceWork_t *tw, const kaVec3 &point, const kaPlane &plane,
		const float angle, const float minTan, float &tanHalfAngle);
	bool PointFurthestFromPlane(const cm_traceWork_t *tw, const kaVec3 &point, const kaPlane &plane,
		const float angle, float &tanHalfAngle, float &dir);
	bool RotateEdgeThroughEdge(cm_traceWork_t *tw, const kaPluecker &pl1, const kaVec3 &vc, const kaVec3 &vd,
		const float minTan, float &tanHalfAngle);
	bool EdgeFurthestFromEdge(cm_traceWork_t *tw, const kaPluecker &pl1, const kaVec3 &vc, const kaVec3 &vd,
		float &tanHalfAngle, float &dir);
	bool CollisionBetweenEdgeBounds(cm_traceWork_t *tw, const kaVec3 &va, const kaVec3 &vb, const kaVec3 &vc,
		const kaVec3 &vd, float tanHalfAngle, kaVec3 &collisionPoint, kaVec3 &collisionNormal);
	static void BoundsForRotation(const kaVec3 &origin, const kaVec3 &axis, const kaVec3 &start,
		const kaVec3 &end, kaBounds &bounds);

	// position tests and contents
	int ContentsTrm(trace_t *results, const kaVec3 &start, const kaTraceModel *trm, const kaMat3 &trmAxis,
		int contentMask, cmHandle_t model, const kaVec3 &modelOrigin, const kaMat3 &modelAxis);
	bool TestTrmVertsInBrush(cm_traceWork_t *tw, cm_brush_t *b);
	bool TestTrmInPolygon(cm_traceWork_t *tw, cm_polygon_t *p);
	cm_node_t *PointNode(const kaVec3 &p, cm_model_t *model);
	int PointContents(const kaVec3 p, cmHandle_t model);
	int TransformedPointContents(const kaVec3 &p, cmHandle_t model, const kaVec3 &origin, const kaMat3 &modelAxis);

	kaStr mapName;
	fileTime_t mapFileTime;
	// the loaded map's geometry and models in order (MapFingerprint): a file
	// written again under the same time stamp differs here
	uint32_t mapFingerprint;
	bool mapLoaded;
	int checkCount;
	int maxModels;
	int numModels;
	cm_model_t **models;
	// The world of a loaded map whose table holds no model at handle 0 (a map
	// without entities, or whose world entity has no primitives): one empty
	// leaf, so that every query meets empty space there. It owns nothing.
	cm_model_t emptyWorld;
	cm_node_t emptyWorldRoot;
	cm_polygonRef_t *trmPolygons[TRM_MAX_POLYS];
	cm_brushRef_t *trmBrushes[1];
	const kaMaterial *trmMaterial;
	// Whether the trace-model model holds a box's edges, loops and lists as
	// its last filling made them: a box's topology is fixed by its shape, so
	// filling it from another box writes only what the box's size and place
	// change.
	bool trmModelHoldsBox;
	// The box the last filling read (only ever compared, never read), and
	// the one whose bytes (its vertices, edges, polygons and bounds) and
	// material are kept below, null unless the model holds a box filled from
	// exactly those. Everything the filling writes is a copy of them, so the
	// same box equal to them to the bit leaves the model as it stands: a
	// packed crowd of one kind asks its one cached box at every neighbour.
	// A box is kept only when it comes twice in a row, so that a stream of
	// different boxes pays no copies.
	const kaTraceModel *trmFilledFrom;
	const kaTraceModel *trmKeptFrom;
	struct cm_keptBox_t {
		kaVec3 verts[8];
		trmEdge_s edges[12];
		trmPoly_s polys[6];
		kaBounds bounds;
		const kaMaterial *material;
	} trmKeptBox;
	int numProcNodes;
	cm_procNode_t *procNodes;  // the world-geometry BSP while the map's models are built
	bool getContacts;
	contactInfo_t *contacts;
	int maxContacts;
	int numContacts;

	// building scratch, alive from SetupHash to ShutdownHash
	kaHashIndex *cm_vertexHash;
	kaHashIndex *cm_edgeHash;
	kaBounds cm_modelBounds;
	cm_windingList_t *cm_windingList;
	cm_windingList_t *cm_outList;
	cm_windingList_t *cm_tmpList;
	// the pieces of a winding still to be followed down the world-geometry BSP
	kaList<kaFixedWinding> procChopStack;
	kaList<int> procChopNodes;
	// the bytes of the collision file being read, which bound its counts
	int parseFileLength;

	// debug drawing and the trace benchmark
	kaVec4 cm_color;
	cm_testStats_t translationStats;
	cm_testStats_t rotationStats;

};

extern kaCollisionModelManagerLocal collisionModelManagerLocal;

// A translation's cheap rejections of a polygon, taken inline in the walk
// (most polygons a walk reaches end here); the polygon's tests are out of line.
inline bool kaCollisionModelManagerLocal::TranslateTrmThroughPolygon(cm_traceWork_t *tw, cm_polygon_t *poly) {
	if (!CM_FirstLook(poly, checkCount, tw)) {
		return false;
	}
	if (poly->plane.Normal() * tw->delta > 0.0f) {
		return false;  // faces away from the movement
	}
	return TranslateTrmThroughReachedPolygon(tw, poly);
}

inline int CM_EdgeIndex(int edgeNum) {
	return edgeNum < 0 ? -edgeNum : edgeNum;
}

// Material look-ups. A material declaration is a material object only when
// the renderer's declaration classes were installed before the declaration
// manager started; otherwise it is a plain declaration whose fields must not
// be read. CM_AsMaterial gives the material of a declaration, or null (after
// a warning naming it) for one of another class; CM_FindMaterial looks one up
// by name, made default when missing, the same way.
class kaDecl;
const kaMaterial *CM_AsMaterial(const kaDecl *decl, const char *name);
const kaMaterial *CM_FindMaterial(const char *name);

// A missing trace model, or one without size on every axis, is traced as a point.
inline bool CM_IsPointTrm(const kaTraceModel *trm) {
	if (!trm) {
		return true;
	}
	const kaVec3 size = trm->bounds[1] - trm->bounds[0];
	return size.x <= 0.0f && size.y <= 0.0f && size.z <= 0.0f;
}

// Frames. A model or trace-model axis counts as rotated unless it equals the
// identity exactly. Into a model's frame a vector takes its dot product with
// each row of the axis; back it is the rows weighted by its components.
inline bool CM_IsRotated(const kaMat3 &axis) {
	// !axis.IsIdentity() with the identity's entries known when compiled:
	// the identity's own bits, the common case, in one compare; else each
	// entry tested as that compares it (a NaN entry or a negative zero passes)
	static const float identity[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
	const float *m = axis.ToFloatPtr();
	if (memcmp(m, identity, sizeof(identity)) == 0) {
		return false;
	}
	for (int i = 0; i < 9; i++) {
		if (kaMath::Fabs(m[i] - (i % 4 == 0 ? 1.0f : 0.0f)) > 0.0f) {
			return true;
		}
	}
	return false;
}
inline kaVec3 CM_ToModelFrame(const kaVec3 &v, const kaMat3 &axis) {
	return kaVec3(axis[0] * v, axis[1] * v, axis[2] * v);
}
// A trace-model vertex placed for a query: turned by the trace model's axis,
// moved to where the trace starts, then brought into the model's frame.
inline kaVec3 CM_PlaceTrmPoint(kaVec3 pos, const kaMat3 &trmAxis, bool trmRotated, const kaVec3 &start,
	const kaMat3 &modelAxis, bool modelRotated) {
	if (trmRotated) {
		pos *= trmAxis;
	}
	pos += start;
	return modelRotated ? CM_ToModelFrame(pos, modelAxis) : pos;
}
// A trace-model polygon's normal turned the same way.
inline kaVec3 CM_PlaceTrmNormal(kaVec3 normal, const kaMat3 &trmAxis, bool trmRotated, const kaMat3 &modelAxis,
	bool modelRotated) {
	if (trmRotated) {
		normal *= trmAxis;
	}
	return modelRotated ? CM_ToModelFrame(normal, modelAxis) : normal;
}
// A contact found in a model's frame, brought to world space.
inline void CM_ContactToWorld(contactInfo_t &contact, bool modelRotated, const kaVec3 &origin, const kaMat3 &axis) {
	if (modelRotated) {
		contact.normal *= axis;
		contact.point *= axis;
	}
	contact.point += origin;
	contact.dist += origin * contact.normal;
}

// kaBounds::AddPoint taken inline for the per-query setup loops: the same
// comparisons in the same order, so the same bounds to the bit.
// Written as selects, not branches: which corner grows depends on the
// direction of the movement and mispredicted.
inline void CM_AddPoint(kaBounds &bounds, const kaVec3 &v) {
	for (int i = 0; i < 3; i++) {
		bounds[0][i] = v[i] < bounds[0][i] ? v[i] : bounds[0][i];
		bounds[1][i] = v[i] > bounds[1][i] ? v[i] : bounds[1][i];
	}
}

// A result with every byte zero, padding included; a query's result starts as
// a copy of it, which compilers make in a few wide stores where a memset of
// the same size may take a slow string instruction.
extern const trace_t cm_clearedResult;

// A query's start: nothing hit yet, no flags, no contacts.
inline void CM_BeginQuery(cm_traceWork_t &tw, cm_model_t *model, int contentMask) {
	tw.result = cm_clearedResult;
	tw.result.fraction = 1.0f;
	tw.result.contact.type = CONTACT_NONE;
	tw.model = model;
	tw.contentMask = contentMask;
	tw.trmIsConvex = true;
	tw.isRotation = tw.isPointTrace = tw.isPositionTest = false;
	tw.axisInsideTrm = tw.collectContacts = tw.quitEarly = false;
	tw.setupPending = tw.edgesPending = false;
	tw.contactList = nullptr;
	tw.contactCapacity = tw.contactCount = 0;
}

// How a query's bounds lie against a polygon plane: the polygon is tested
// only when they cross it. Bounds wholly in front of a convex model can never
// reach it, which ends the query (quitEarly).
enum cm_planeCull_t { CM_CULL_TEST, CM_CULL_SKIP, CM_CULL_FINISHED };
inline cm_planeCull_t CM_CullByPlane(cm_traceWork_t *tw, const kaPlane &plane) {
	switch (tw->bounds.PlaneSide(plane, CM_PLANESIDE_EPSILON)) {
	case SIDE_FRONT:
		if (tw->model->isConvex) {
			tw->quitEarly = true;
			return CM_CULL_FINISHED;
		}
		return CM_CULL_SKIP;
	case SIDE_BACK:
		return CM_CULL_SKIP;
	default:
		return CM_CULL_TEST;
	}
}

// Each edge of the polygon not yet met in this query is stamped; for one
// that is not internal, each of its vertices not yet met is stamped and,
// when it lies inside the query's bounds, handed to test(vertex, k) with k
// the index of its entry in the polygon's vertex caches.
template <class Test>
void CM_TestNewPolygonVertices(cm_traceWork_t *tw, cm_polygon_t *poly, int checkCount, Test test) {
	for (int i = 0; i < poly->numEdges; i++) {
		const int edgeNum = poly->edges[i];
		cm_edge_t *edge = &tw->model->edges[CM_EdgeIndex(edgeNum)];
		if (edge->checkCount == checkCount) {
			continue;
		}
		edge->checkCount = checkCount;
		if (edge->internal) {
			continue;
		}
		for (int j = 0; j < 2; j++) {
			cm_vertex_t *v = &tw->model->vertices[edge->vertexNums[j ^ int(edgeNum < 0)]];
			if (v->checkCount == checkCount) {
				continue;
			}
			v->checkCount = checkCount;
			if (tw->bounds.ContainsPoint(v->point)) {
				test(v, i + j);
			}
		}
	}
}

// A trace-model vertex met a model polygon at point.
inline void CM_TrmVertexContact(contactInfo_t &c, const cm_polygon_t *poly, int trmFeature, const kaVec3 &point) {
	c.normal = poly->plane.Normal();
	c.dist = -poly->plane.d;
	c.contents = poly->contents;
	c.material = poly->material;
	c.type = CONTACT_TRM_VERTEX;
	c.modelFeature = CM_PolygonIdentity(poly);
	c.trmFeature = trmFeature;
	c.point = point;
}

// A trace-model edge met model edge edgeNum of a polygon: the contact plane
// holds the model edge (through onEdge) and faces the trace-model edge.
inline void CM_EdgeContact(contactInfo_t &c, const cm_polygon_t *poly, const kaVec3 &normal, const kaVec3 &onEdge,
	const cm_trmEdge_t &trmEdge, int edgeNum, int trmEdgeNum, const kaVec3 &point) {
	c.normal = normal;
	c.normal.Normalize();
	c.dist = c.normal * onEdge;
	if (c.normal * trmEdge.start - c.dist < 0.0f) {
		c.normal = -c.normal;
		c.dist = -c.dist;
	}
	c.contents = poly->contents;
	c.material = poly->material;
	c.type = CONTACT_EDGE;
	c.modelFeature = edgeNum;
	c.trmFeature = trmEdgeNum;
	c.point = point;
}

// Where a point moving from start to end stops CM_CONTACT_EPSILON before the
// plane, 1 for never. Inline: the vertex tests ask it for every vertex and
// polygon pair, and most answers are the first test's.
inline float CM_TranslationPlaneFraction(const kaPlane &plane, const kaVec3 &start, const kaVec3 &end) {
	const float d2 = plane.Distance(end);
	if (!(d2 - CM_CONTACT_EPSILON < 0.0f)) {
		return 1.0f;
	}
	const float d1 = plane.Distance(start);
	// a start behind the plane (negative zero included) never collides with it
	if (kaMath::SignBitSet(d1)) {
		return 1.0f;
	}
	if (!(d1 - d2 > 0.0f)) {
		return 1.0f;
	}
	return (d1 - CM_CONTACT_EPSILON) / (d1 - d2);
}

// Free helpers of the traces.
void CM_RotatePoint(kaVec3 &point, const kaVec3 &origin, const kaVec3 &axis, const float tanHalfAngle);
void CM_RotateEdge(kaVec3 &start, kaVec3 &end, const kaVec3 &origin, const kaVec3 &axis, const float tanHalfAngle);
// The bounds of everything in the node tree (zero for none) and its contents.
int CM_GetNodeBoundsAndContents(kaBounds *bounds, const cm_node_t *node);
