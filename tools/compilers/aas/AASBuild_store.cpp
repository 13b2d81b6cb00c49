// Storing the tree into the area file: every non-solid leaf with faces
// becomes an area, every portal of such a leaf one face that both its areas
// reference (the back one with a negative number), the vertices and edges
// shared between faces through two hashes, and the tree with its solid
// subtrees cut away.
#include <cmath>

#include "kalib/containers/HashIndex.h"
#include "kalib/services/Common.h"
#include "tools/compilers/aas/AASBuild.h"
#include "vesk/ai/AASFile.h"

// Both sizes must stay powers of two, because GetVertex and GetEdge mask their keys with size
// minus one. 4096 is also the 64 by 64 cells of GetVertex's grid.
static const int VERTEX_HASH_SIZE = 4096;
static const int EDGE_HASH_SIZE = 16384;
static const int HASH_GRANULARITY = 1024;
// A coordinate closer than this to a whole number is stored as that number: 127.995 becomes 128,
// 127.98 stays.
static const float VERTEX_SNAP_EPSILON = 0.01f;
static const float VERTEX_EPSILON = 0.1f;
static const float PLANE_NORMAL_EPSILON = 0.00001f;
static const float PLANE_DIST_EPSILON = 0.01f;
// Faces hold area numbers in a short, which ends at 32767, and plane numbers in an unsigned 16-bit
// field, which can tell 65536 planes apart.
static const int MAX_STORED_AREAS = 32767;
static const int MAX_STORED_PLANES = 65536;

// Both hashes hold indexes into file->vertices and file->edges, so they are valid only for the
// file being filled. They live on StoreFile's stack.
struct kaAASBuild::storeHash_s {
	kaHashIndex vertexHash{ VERTEX_HASH_SIZE, HASH_GRANULARITY };
	kaHashIndex edgeHash{ EDGE_HASH_SIZE, HASH_GRANULARITY };
	kaBounds vertexBounds;  // the origin of the vertex hash's grid
};

namespace {

struct sizeEstimate_s {
	int numEdgeIndexes = 1;
	int numFaceIndexes = 1;
	int numAreas = 1;
	int numNodes = 1;
};

// Walks the tree the way StoreTree_r will, stopping at solid nodes. A portal between two kept
// leaves is counted from both, with its winding points each time, so the face and edge index
// figures run high.
void GetSizeEstimate_r(const kaBrushBSPNode *parent, const kaBrushBSPNode *node, sizeEstimate_s &size) {
	if (!node || (node->GetContents() & AREACONTENTS_SOLID)) {
		return;
	}
	if (node->GetChild(0)) {
		size.numNodes++;
	} else if (node->GetParent() == parent) {
		// a leaf reached through another branch after merging counts once
		size.numAreas++;
		for (const kaBrushBSPPortal *p = node->GetPortals(); p; p = p->NextOn(node)) {
			size.numFaceIndexes++;
			size.numEdgeIndexes += p->GetWinding()->GetNumPoints();
		}
	}
	GetSizeEstimate_r(node, node->GetChild(0), size);
	GetSizeEstimate_r(node, node->GetChild(1), size);
}

}  // namespace

void kaAASBuild::SetSizeEstimate(const kaBrushBSP &bsp) {
	sizeEstimate_s size;
	GetSizeEstimate_r(nullptr, bsp.GetRootNode(), size);
	file->planeList.Resize(size.numNodes / 2, 1024);
	file->vertices.Resize(size.numEdgeIndexes / 3, 1024);
	file->edges.Resize(size.numEdgeIndexes / 2, 1024);
	file->edgeIndex.Resize(size.numEdgeIndexes, 4096);
	file->faces.Resize(size.numFaceIndexes, 1024);
	file->faceIndex.Resize(size.numFaceIndexes, 4096);
	file->areas.Resize(size.numAreas, 1024);
	file->nodes.Resize(size.numNodes, 1024);
}

// Returns true when a stored vertex lies within VERTEX_EPSILON on each axis, false when a new one
// was appended; vertexNum is set either way. GetEdge uses the result to skip a pointless edge
// search.
bool kaAASBuild::GetVertex(const kaVec3 &v, int &vertexNum) {
	kaVec3 vert = v;
	for (int i = 0; i < 3; i++) {
		const float rounded = std::floor(vert[i] + 0.5f);
		if (std::fabs(vert[i] - rounded) < VERTEX_SNAP_EPSILON) {
			vert[i] = rounded;
		}
	}

	// cells of 4 units, 64 to a row, over x and y only
	const kaVec3 &origin = store->vertexBounds[0];
	// Offsets are rounded to whole units before the cell is taken. An x offset of 9.3 gives 9 and
	// cell 2, a y offset of 20 gives cell 5, so the key is 2 + 5 * 64 = 322. Large maps wrap
	// around, and distant vertices sharing a chain are told apart by the distance test.
	const int x = int(double(vert.x) - double(origin.x) + 0.5);
	const int y = int(double(vert.y) - double(origin.y) + 0.5);
	const int key = (((x + 2) >> 2) + ((y + 2) >> 2) * 64) & (VERTEX_HASH_SIZE - 1);

	for (int i = store->vertexHash.First(key); i >= 0; i = store->vertexHash.Next(i)) {
		const kaVec3 &p = file->vertices[i];
		if (std::fabs(p.z - vert.z) < VERTEX_EPSILON && std::fabs(p.x - vert.x) < VERTEX_EPSILON &&
			std::fabs(p.y - vert.y) < VERTEX_EPSILON) {
			vertexNum = i;
			return true;
		}
	}
	vertexNum = file->vertices.Num();
	store->vertexHash.Add(key, vertexNum);
	file->vertices.Append(vert);
	return false;
}

// The sign of edgeNum gives the direction: positive runs from v1 to v2 as stored, negative means
// the stored edge runs the other way, and 0 means both points became the same vertex. Passing
// v1num saves the lookup of v1; -1 asks for it.
bool kaAASBuild::GetEdge(const kaVec3 &v1, const kaVec3 &v2, int &edgeNum, int v1num) {
	bool v1Found = true;
	if (v1num == -1) {
		v1Found = GetVertex(v1, v1num);
	}
	int v2num;
	const bool v2Found = GetVertex(v2, v2num);
	if (v1num == v2num) {
		edgeNum = 0;
		return true;
	}

	// The sum is the same for both directions, so an edge and its reverse land in one chain.
	const int key = (v1num + v2num) & (EDGE_HASH_SIZE - 1);
	// An edge can exist already only if both its vertices did, so a new vertex goes straight to
	// appending.
	if (v1Found && v2Found) {
		for (int e = store->edgeHash.First(key); e >= 0; e = store->edgeHash.Next(e)) {
			const int *vertexNum = file->edges[e].vertexNum;
			if (vertexNum[0] == v2num && vertexNum[1] == v1num) {
				edgeNum = -e;
				return true;
			}
			if (vertexNum[0] == v1num && vertexNum[1] == v2num) {
				edgeNum = e;
				return true;
			}
		}
	}
	edgeNum = file->edges.Num();
	store->edgeHash.Add(key, edgeNum);
	file->edges.Append(aasEdge_s{ { v1num, v2num } });
	return false;
}

// The first leaf to ask creates the face, the second gets the same number with its own sign. False
// means the winding collapsed and no face was stored; the portal then keeps no face number.
bool kaAASBuild::GetFaceForPortal(kaBrushBSPPortal *portal, int side, int &faceNum) {
	if (portal->GetFaceNum() > 0) {
		faceNum = side ? -portal->GetFaceNum() : portal->GetFaceNum();
		return true;
	}

	const kaWinding *w = portal->GetWinding();
	kaList<int> faceEdges;
	int v1num = -1;
	for (int i = 0; i < w->GetNumPoints(); i++) {
		int edgeNum;
		GetEdge((*w)[i].ToVec3(), (*w)[(i + 1) % w->GetNumPoints()].ToVec3(), edgeNum, v1num);
		if (!edgeNum) {
			continue;
		}
		faceEdges.Append(edgeNum);
		// The next edge starts at the vertex where this one ended, so the chain stays closed even
		// where points were merged. Edge -7 with vertices { 3, 9 } runs from 9 to 3, and the next
		// one starts at 3.
		v1num = file->edges[std::abs(edgeNum)].vertexNum[edgeNum > 0 ? 1 : 0];
	}
	if (faceEdges.Num() < 3) {
		return false;
	}
	// An edge met twice, in either direction, means the outline folded onto itself when vertices
	// were merged.
	for (int i = 0; i < faceEdges.Num(); i++) {
		for (int j = i + 1; j < faceEdges.Num(); j++) {
			if (faceEdges[i] == faceEdges[j] || faceEdges[i] == -faceEdges[j]) {
				return false;
			}
		}
	}

	aasFace_s face{};
	face.planeNum = uint16_t(file->planeList.FindPlane(portal->GetPlane(), PLANE_NORMAL_EPSILON, PLANE_DIST_EPSILON));
	face.flags = uint16_t(portal->GetFlags());
	face.numEdges = faceEdges.Num();
	face.firstEdge = file->edgeIndex.Num();
	for (int i = 0; i < faceEdges.Num(); i++) {
		file->edgeIndex.Append(faceEdges[i]);
	}
	portal->SetFaceNum(file->faces.Num());
	file->faces.Append(face);
	faceNum = side ? -portal->GetFaceNum() : portal->GetFaceNum();
	return true;
}

bool kaAASBuild::GetAreaForLeafNode(kaBrushBSPNode *node, int &areaNum) {
	if (node->GetAreaNum()) {
		areaNum = -node->GetAreaNum();
		return true;
	}

	aasArea_s area{};
	area.firstFace = file->faceIndex.Num();
	area.flags = uint16_t(node->GetFlags());
	area.contents = uint16_t(node->GetContents());
	// The faces receive this number before the area is appended. That holds because nothing in the
	// loop adds to file->areas.
	const int newAreaNum = file->areas.Num();
	for (kaBrushBSPPortal *p = node->GetPortals(); p; p = p->NextOn(node)) {
		const int side = p->GetNode(1) == node ? 1 : 0;
		int faceNum;
		if (!GetFaceForPortal(p, side, faceNum)) {
			continue;
		}
		file->faceIndex.Append(faceNum);
		if (faceNum > 0) {
			file->faces[faceNum].areas[0] = short(newAreaNum);
		} else {
			file->faces[-faceNum].areas[1] = short(newAreaNum);
		}
		area.numFaces++;
	}
	// Without a single usable face the leaf gets no area, and StoreTree_r passes the 0 on as if
	// the leaf were solid.
	if (!area.numFaces) {
		areaNum = 0;
		return false;
	}
	areaNum = -newAreaNum;
	node->SetAreaNum(newAreaNum);
	file->areas.Append(area);
	DisplayRealTimeString("\r%6d", file->areas.Num());
	return true;
}

// The returned child number is positive for a node, negative for an area and 0 for solid.
int kaAASBuild::StoreTree_r(kaBrushBSPNode *node) {
	if (!node || (node->GetContents() & AREACONTENTS_SOLID)) {
		return 0;
	}
	if (!node->GetChild(0) && !node->GetChild(1)) {
		int areaNum;
		GetAreaForLeafNode(node, areaNum);
		return areaNum;
	}

	aasNode_s aasNode{};
	aasNode.planeNum =
		uint16_t(file->planeList.FindPlane(node->GetPlane(), PLANE_NORMAL_EPSILON, PLANE_DIST_EPSILON));
	// The node is appended before its children and is reached by index afterwards, since the
	// recursion appends to the same list and may move its memory.
	const int nodeNum = file->nodes.Num();
	file->nodes.Append(aasNode);
	const int child0 = StoreTree_r(node->GetChild(0));
	file->nodes[nodeNum].children[0] = child0;
	const int child1 = StoreTree_r(node->GetChild(1));
	file->nodes[nodeNum].children[1] = child1;

	// both subtrees cut away: nothing was appended after this node
	if (!child0 && !child1) {
		file->nodes.SetNum(file->nodes.Num() - 1, false);
		return 0;
	}
	return nodeNum;
}

bool kaAASBuild::StoreFile(const kaBrushBSP &bsp) {
	common->Printf("[Store AAS]\n");

	storeHash_s hashes;
	hashes.vertexBounds = bsp.GetTreeBounds();
	store = &hashes;

	delete file;
	file = new kaAASFileLocal;
	file->Clear();
	SetSizeEstimate(bsp);

	// Entry 0 of these lists is a dummy, because 0 already means a collapsed edge, a portal
	// without a face, no area across a face, or a solid child. A sign could not be put on 0
	// either.
	file->edges.Append(aasEdge_s{ { 0, 0 } });
	file->faces.Append(aasFace_s{});
	file->areas.Append(aasArea_s{});
	file->nodes.Append(aasNode_s{});

	StoreTree_r(bsp.GetRootNode());

	// The hashes are local to this call, so the pointer must not outlive it.
	store = nullptr;
	// faces name their areas and planes in 16 bits: a map beyond that would
	// be written with wrong numbers, so the compile stops instead
	const int numAreas = file->areas.Num() - 1;  // without the dummy
	if (numAreas > MAX_STORED_AREAS || file->planeList.Num() > MAX_STORED_PLANES) {
		common->Error("kaAASBuild::StoreFile: %d areas and %d planes do not fit the file (at most %d and %d)",
			numAreas, file->planeList.Num(), MAX_STORED_AREAS, MAX_STORED_PLANES);
	}

	file->FinishAreas();

	common->Printf("\r%6d areas\n", file->areas.Num());
	return true;
}
