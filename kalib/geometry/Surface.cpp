#include "kalib/geometry/Surface.h"

#include <cassert>
#include <cstddef>
#include <cstring>

#include "kalib/geometry/PointSides.h"

namespace {

// The scratch arrays of one operation: carved from a buffer on the stack while they
// fit, so small surfaces allocate nothing, and taken from the heap beyond it, so a
// large surface cannot overrun the stack of the thread that splits it.
class SurfaceScratch {
public:
	SurfaceScratch() : used(0), numHeapBlocks(0) {}
	~SurfaceScratch() {
		for (int i = 0; i < numHeapBlocks; i++) {
			delete[] heapBlocks[i];
		}
	}
	SurfaceScratch(const SurfaceScratch &) = delete;
	SurfaceScratch &operator=(const SurfaceScratch &) = delete;

	template <class T>
	T *Alloc(int count) {
		assert(count >= 0);
		const size_t bytes = (size_t(count) * sizeof(T) + 15) & ~size_t(15);
		if (bytes <= sizeof(stack) - used) {
			T *p = reinterpret_cast<T *>(stack + used);
			used += bytes;
			return p;
		}
		assert(numHeapBlocks < MAX_HEAP_BLOCKS);
		Block *block = new Block[bytes / sizeof(Block)];
		heapBlocks[numHeapBlocks++] = block;
		return reinterpret_cast<T *>(block);
	}

	template <class T>
	T *Fill(int count, T value) {
		T *p = Alloc<T>(count);
		for (int i = 0; i < count; i++) {
			p[i] = value;
		}
		return p;
	}

private:
	struct alignas(16) Block {
		unsigned char bytes[16];
	};
	static const int MAX_HEAP_BLOCKS = 12;

	alignas(16) unsigned char stack[16384];
	size_t used;
	Block *heapBlocks[MAX_HEAP_BLOCKS];
	int numHeapBlocks;
};

// The normal (B - A) x (A - C) of the triangle at position t faces along the plane
// when the sign bit of its dot product with the plane's normal is clear. A surface
// without triangles faces nowhere.
bool FirstTriangleFacesAlong(const kaSurface &surface, const kaPlane &plane) {
	if (surface.indexes.Num() < 3) {
		return false;
	}
	const kaVec3 &a = surface.verts[surface.indexes[0]].xyz;
	const kaVec3 &b = surface.verts[surface.indexes[1]].xyz;
	const kaVec3 &c = surface.verts[surface.indexes[2]].xyz;
	const kaVec3 normal = (b - a).Cross(a - c);
	return !kaMath::SignBitSet(normal * plane.Normal());
}

bool TriangleFacesAlong(const kaDrawVert *verts, const int *tri, const kaPlane &plane) {
	const kaVec3 &a = verts[tri[0]].xyz;
	const kaVec3 &b = verts[tri[1]].xyz;
	const kaVec3 &c = verts[tri[2]].xyz;
	const kaVec3 normal = (b - a).Cross(a - c);
	return !kaMath::SignBitSet(normal * plane.Normal());
}

// The vertices of a surface classified against a plane, and the vertices made on
// the edges it cuts.
struct PlaneCut {
	float *dists;
	unsigned char *sides;
	int counts[3];
	// per edge: the number of the vertex made on it, or -1 when it is not cut
	int *edgeSplitVertex;
	int numEdgeSplitVertexes;
};

void ClassifyVertices(const kaSurface &surface, const kaPlane &plane, float epsilon, SurfaceScratch &scratch, PlaneCut &cut) {
	const int numVerts = surface.verts.Num();
	const kaDrawVert *verts = surface.verts.Ptr();
	cut.dists = scratch.Alloc<float>(numVerts);
	cut.sides = scratch.Alloc<unsigned char>(numVerts);
	cut.counts[SIDE_FRONT] = cut.counts[SIDE_BACK] = cut.counts[SIDE_ON] = 0;
	for (int i = 0; i < numVerts; i++) {
		const float d = plane.Distance(verts[i].xyz);
		int side;
		if (d > epsilon) {
			side = SIDE_FRONT;
		} else if (d < -epsilon) {
			side = SIDE_BACK;
		} else {
			side = SIDE_ON;
		}
		cut.dists[i] = d;
		cut.sides[i] = (unsigned char)side;
		cut.counts[side]++;
	}
}

// The side a surface goes to whole: SIDE_FRONT or SIDE_BACK when no vertex is on
// the other side (a surface in the plane follows its first triangle), else
// SIDE_CROSS.
int WholeSide(const kaSurface &surface, const kaPlane &plane, const PlaneCut &cut) {
	if (!cut.counts[SIDE_FRONT] && !cut.counts[SIDE_BACK]) {
		return FirstTriangleFacesAlong(surface, plane) ? SIDE_FRONT : SIDE_BACK;
	}
	if (!cut.counts[SIDE_FRONT]) {
		return SIDE_BACK;
	}
	if (!cut.counts[SIDE_BACK]) {
		return SIDE_FRONT;
	}
	return SIDE_CROSS;
}

// Cuts every edge with one end in front and one behind, once; the new vertices are
// numbered in edge order.
void CutEdges(const kaSurface &surface, SurfaceScratch &scratch, PlaneCut &cut, kaList<kaDrawVert> &cutVerts) {
	const int numEdges = surface.edges.Num();
	const surfaceEdge_s *edges = surface.edges.Ptr();
	const kaDrawVert *verts = surface.verts.Ptr();
	cut.edgeSplitVertex = scratch.Alloc<int>(numEdges);
	cut.numEdgeSplitVertexes = 0;
	for (int i = 0; i < numEdges; i++) {
		const int s0 = cut.sides[edges[i].verts[0]];
		const int s1 = cut.sides[edges[i].verts[1]];
		const bool crossed = s0 != s1 && s0 != SIDE_ON && s1 != SIDE_ON;
		cut.edgeSplitVertex[i] = crossed ? cut.numEdgeSplitVertexes++ : -1;
	}
	cutVerts.SetNum(cut.numEdgeSplitVertexes, true);
	kaDrawVert *out = cutVerts.Ptr();
	for (int i = 0; i < numEdges; i++) {
		if (cut.edgeSplitVertex[i] < 0) {
			continue;
		}
		const int v0 = edges[i].verts[0];
		const int v1 = edges[i].verts[1];
		const float f = cut.dists[v0] / (cut.dists[v0] - cut.dists[v1]);
		out[cut.edgeSplitVertex[i]].LerpAll(verts[v0], verts[v1], f);
	}
}

// A piece under construction: its indexes, and the numbers its source vertices get
// in order of first use, after the cut vertices. Corner codes below 0 name cut
// vertices (-1 - k for cut vertex k), the others source vertices.
class PieceBuilder {
public:
	// A cut triangle gives one side one triangle and the other two, so a piece holds
	// at most twice the source's indexes; it records at most one on-plane side per
	// source index.
	PieceBuilder(int numSourceVerts, int numSourceIndexes, int numCutVerts, SurfaceScratch &scratch)
		: remap(scratch.Fill<int>(numSourceVerts, -1)), copyOrder(scratch.Alloc<int>(numSourceVerts)),
		  numCopies(0), numCutVerts(numCutVerts), indexes(scratch.Alloc<int>(numSourceIndexes * 2)), numIndexes(0),
		  onPlane(scratch.Alloc<int>(numSourceIndexes + 1)), numOnPlane(0) {}

	int Position() const { return numIndexes; }
	void Emit(int a, int b, int c) {
		indexes[numIndexes++] = Map(a);
		indexes[numIndexes++] = Map(b);
		indexes[numIndexes++] = Map(c);
	}
	void RecordOnPlane(int position) { onPlane[numOnPlane++] = position; }

	// The piece's vertex list (the cut vertices, then its source vertices in order
	// of first use) and its index list.
	void Finish(const kaList<kaDrawVert> &cutVerts, const kaDrawVert *sourceVerts, kaList<kaDrawVert> &verts,
		kaList<int> &outIndexes) const {
		verts.SetNum(numCutVerts + numCopies, true);
		kaDrawVert *dst = verts.Ptr();
		for (int i = 0; i < numCutVerts; i++) {
			dst[i] = cutVerts[i];
		}
		for (int i = 0; i < numCopies; i++) {
			dst[numCutVerts + i] = sourceVerts[copyOrder[i]];
		}
		outIndexes.SetNum(numIndexes, true);
		if (numIndexes) {
			memcpy(outIndexes.Ptr(), indexes, size_t(numIndexes) * sizeof(int));
		}
	}
	void CopyOnPlane(int *out) const {
		for (int i = 0; i < numOnPlane; i++) {
			out[i] = onPlane[i];
		}
		out[numOnPlane] = -1;
	}

private:
	int Map(int code) {
		if (code < 0) {
			return -1 - code;
		}
		if (remap[code] < 0) {
			remap[code] = numCutVerts + numCopies;
			copyOrder[numCopies++] = code;
		}
		return remap[code];
	}

	int *remap;
	int *copyOrder;
	int numCopies;
	int numCutVerts;
	int *indexes;
	int numIndexes;
	int *onPlane;
	int numOnPlane;
};

// The corners of the triangle at position t with the cut vertices of its sides, as
// corner codes indexed by CORNER_A .. CORNER_CA.
enum { CORNER_A, CORNER_B, CORNER_C, CORNER_AB, CORNER_BC, CORNER_CA };

struct CutTriangle {
	int corners[6];  // A, B, C (source vertices), then the cut vertices of A-B, B-C, C-A
	int mask;        // bit j: the side owned by corner j is cut
};

CutTriangle ReadCutTriangle(const kaSurface &surface, const PlaneCut &cut, int t) {
	const int *index = surface.indexes.Ptr() + t;
	const int *edgeIndex = surface.edgeIndexes.Ptr() + t;
	CutTriangle tri;
	tri.mask = 0;
	for (int j = 0; j < 3; j++) {
		const int split = cut.edgeSplitVertex[edgeIndex[j] < 0 ? -edgeIndex[j] : edgeIndex[j]];
		tri.corners[j] = index[j];
		tri.corners[3 + j] = -1 - split;
		tri.mask |= split >= 0 ? 1 << j : 0;
	}
	return tri;
}

// How a triangle with the cut sides of a mask (1 to 6; 7 cannot occur, as three cut
// sides would need three pairwise opposite corners) falls apart: the lone vertex
// (between two cut sides, or the first end of the one cut side), the triangle on
// its side, and the one or two on the other side. Every triple keeps the source
// triangle's winding.
struct CutPattern {
	int lone;
	int loneTriangle[3];
	int numOther;
	int otherTriangles[2][3];
};

// The pieces of a split: the lone vertex's triangle and the first other triangle
// both start with their side in the plane.
const CutPattern splitPatterns[7] = {
	{ 0, { 0, 0, 0 }, 0, { { 0, 0, 0 }, { 0, 0, 0 } } },
	{ CORNER_A, { CORNER_AB, CORNER_C, CORNER_A }, 1, { { CORNER_C, CORNER_AB, CORNER_B }, { 0, 0, 0 } } },
	{ CORNER_B, { CORNER_BC, CORNER_A, CORNER_B }, 1, { { CORNER_A, CORNER_BC, CORNER_C }, { 0, 0, 0 } } },
	{ CORNER_B, { CORNER_BC, CORNER_AB, CORNER_B }, 2, { { CORNER_AB, CORNER_BC, CORNER_A }, { CORNER_BC, CORNER_C, CORNER_A } } },
	{ CORNER_C, { CORNER_CA, CORNER_B, CORNER_C }, 1, { { CORNER_B, CORNER_CA, CORNER_A }, { 0, 0, 0 } } },
	{ CORNER_A, { CORNER_AB, CORNER_CA, CORNER_A }, 2, { { CORNER_CA, CORNER_AB, CORNER_B }, { CORNER_B, CORNER_C, CORNER_CA } } },
	{ CORNER_C, { CORNER_CA, CORNER_BC, CORNER_C }, 2, { { CORNER_BC, CORNER_CA, CORNER_B }, { CORNER_A, CORNER_B, CORNER_CA } } },
};

// The front parts a clip keeps: the lone vertex's triangle when it is in front,
// else the others.
const CutPattern clipPatterns[7] = {
	{ 0, { 0, 0, 0 }, 0, { { 0, 0, 0 }, { 0, 0, 0 } } },
	{ CORNER_A, { CORNER_A, CORNER_AB, CORNER_C }, 1, { { CORNER_AB, CORNER_B, CORNER_C }, { 0, 0, 0 } } },
	{ CORNER_B, { CORNER_B, CORNER_BC, CORNER_A }, 1, { { CORNER_BC, CORNER_C, CORNER_A }, { 0, 0, 0 } } },
	{ CORNER_B, { CORNER_B, CORNER_BC, CORNER_AB }, 2, { { CORNER_A, CORNER_AB, CORNER_BC }, { CORNER_BC, CORNER_C, CORNER_A } } },
	{ CORNER_C, { CORNER_C, CORNER_CA, CORNER_B }, 1, { { CORNER_CA, CORNER_A, CORNER_B }, { 0, 0, 0 } } },
	{ CORNER_A, { CORNER_A, CORNER_AB, CORNER_CA }, 2, { { CORNER_AB, CORNER_B, CORNER_CA }, { CORNER_B, CORNER_C, CORNER_CA } } },
	{ CORNER_C, { CORNER_C, CORNER_CA, CORNER_BC }, 2, { { CORNER_CA, CORNER_B, CORNER_BC }, { CORNER_A, CORNER_B, CORNER_CA } } },
};

void EmitTriangle(PieceBuilder &piece, const CutTriangle &tri, const int (&corners)[3]) {
	piece.Emit(tri.corners[corners[0]], tri.corners[corners[1]], tri.corners[corners[2]]);
}

void EmitOtherTriangles(PieceBuilder &piece, const CutTriangle &tri, const CutPattern &pattern) {
	for (int i = 0; i < pattern.numOther; i++) {
		EmitTriangle(piece, tri, pattern.otherTriangles[i]);
	}
}

}  // namespace

void kaSurface::FreeAll() {
	verts.Clear();
	indexes.Clear();
	edges.Clear();
	edgeIndexes.Clear();
}

void kaSurface::GenerateEdgeIndexes() {
	SurfaceScratch scratch;
	const int numVerts = verts.Num();
	const int numIndexes = indexes.Num();
	// chain heads per smaller vertex, and a link per edge (at most one edge per index
	// plus the dummy)
	int *vertEdges = scratch.Fill<int>(numVerts, -1);
	int *edgeChain = scratch.Alloc<int>(numIndexes + 1);

	edgeIndexes.SetNum(numIndexes, true);
	edges.Clear();
	// room for the most edges there can be, so appending never regrows the array;
	// trimmed to the edges found at the end
	edges.Resize(numIndexes + 1);
	const surfaceEdge_s dummy = { { 0, 0 }, { 0, 0 } };
	edges.Append(dummy);

	const int *index = indexes.Ptr();
	for (int t = 0; t < numIndexes; t += 3) {
		for (int j = 0; j < 3; j++) {
			const int a = index[t + j];
			const int b = index[t + (j + 1) % 3];
			assert(a >= 0 && a < numVerts && b >= 0 && b < numVerts);
			const int s = a < b ? a : b;
			const int l = a < b ? b : a;
			int e = vertEdges[s];
			while (e != -1 && edges[e].verts[1] != l) {
				e = edgeChain[e];
			}
			if (e == -1) {
				const surfaceEdge_s edge = { { s, l }, { -1, -1 } };
				e = edges.Append(edge);
				edgeChain[e] = vertEdges[s];
				vertEdges[s] = e;
			}
			surfaceEdge_s &edge = edges[e];
			if (a == s) {
				assert(edge.tris[0] == -1);
				edge.tris[0] = t;
				edgeIndexes[t + j] = e;
			} else {
				assert(edge.tris[1] == -1);
				edge.tris[1] = t;
				edgeIndexes[t + j] = -e;
			}
		}
	}
	edges.Resize(edges.Num());
}

int kaSurface::Split(const kaPlane &plane, float epsilon, kaSurface **front, kaSurface **back,
	int *frontOnPlaneEdges, int *backOnPlaneEdges) const {
	SurfaceScratch scratch;
	PlaneCut cut;
	ClassifyVertices(*this, plane, epsilon, scratch, cut);

	*front = nullptr;
	*back = nullptr;
	const int whole = WholeSide(*this, plane, cut);
	if (whole == SIDE_FRONT) {
		*front = new kaSurface(*this);
		return SIDE_FRONT;
	}
	if (whole == SIDE_BACK) {
		*back = new kaSurface(*this);
		return SIDE_BACK;
	}

	kaList<kaDrawVert> cutVerts;
	CutEdges(*this, scratch, cut, cutVerts);

	const int numVerts = verts.Num();
	const int numIndexes = indexes.Num();
	PieceBuilder builders[2] = {
		PieceBuilder(numVerts, numIndexes, cut.numEdgeSplitVertexes, scratch),
		PieceBuilder(numVerts, numIndexes, cut.numEdgeSplitVertexes, scratch),
	};
	const kaDrawVert *vertPtr = verts.Ptr();
	const int *indexPtr = indexes.Ptr();
	for (int t = 0; t < numIndexes; t += 3) {
		const CutTriangle tri = ReadCutTriangle(*this, cut, t);
		if (tri.mask == 0) {
			const int a = tri.corners[CORNER_A], b = tri.corners[CORNER_B], c = tri.corners[CORNER_C];
			const int sa = cut.sides[a], sb = cut.sides[b], sc = cut.sides[c];
			int side;
			if (sa == SIDE_ON && sb == SIDE_ON && sc == SIDE_ON) {
				side = TriangleFacesAlong(vertPtr, indexPtr + t, plane) ? SIDE_FRONT : SIDE_BACK;
			} else if (sa == SIDE_BACK || sb == SIDE_BACK || sc == SIDE_BACK) {
				side = SIDE_BACK;
			} else {
				side = SIDE_FRONT;
			}
			PieceBuilder &piece = builders[side];
			const int position = piece.Position();
			piece.Emit(a, b, c);
			if (sa == SIDE_ON && sb == SIDE_ON) {
				piece.RecordOnPlane(position + 0);
			}
			if (sb == SIDE_ON && sc == SIDE_ON) {
				piece.RecordOnPlane(position + 1);
			}
			if (sc == SIDE_ON && sa == SIDE_ON) {
				piece.RecordOnPlane(position + 2);
			}
			continue;
		}
		assert(tri.mask != 7);
		const CutPattern &pattern = splitPatterns[tri.mask];
		const int loneSide = cut.sides[tri.corners[pattern.lone]];
		PieceBuilder &lone = builders[loneSide];
		PieceBuilder &other = builders[loneSide ^ 1];
		lone.RecordOnPlane(lone.Position());
		other.RecordOnPlane(other.Position());
		EmitTriangle(lone, tri, pattern.loneTriangle);
		EmitOtherTriangles(other, tri, pattern);
	}

	kaSurface *pieces[2] = { new kaSurface, new kaSurface };
	for (int p = 0; p < 2; p++) {
		builders[p].Finish(cutVerts, vertPtr, pieces[p]->verts, pieces[p]->indexes);
		pieces[p]->GenerateEdgeIndexes();
	}
	if (frontOnPlaneEdges) {
		builders[SIDE_FRONT].CopyOnPlane(frontOnPlaneEdges);
	}
	if (backOnPlaneEdges) {
		builders[SIDE_BACK].CopyOnPlane(backOnPlaneEdges);
	}
	*front = pieces[SIDE_FRONT];
	*back = pieces[SIDE_BACK];
	return SIDE_CROSS;
}

bool kaSurface::ClipInPlace(const kaPlane &plane, float epsilon, bool keepOn) {
	SurfaceScratch scratch;
	PlaneCut cut;
	ClassifyVertices(*this, plane, epsilon, scratch, cut);

	const int whole = WholeSide(*this, plane, cut);
	if (whole == SIDE_FRONT) {
		return true;
	}
	if (whole == SIDE_BACK) {
		FreeAll();
		return false;
	}

	kaList<kaDrawVert> cutVerts;
	CutEdges(*this, scratch, cut, cutVerts);

	const int numIndexes = indexes.Num();
	PieceBuilder kept(verts.Num(), numIndexes, cut.numEdgeSplitVertexes, scratch);
	const kaDrawVert *vertPtr = verts.Ptr();
	const int *indexPtr = indexes.Ptr();
	for (int t = 0; t < numIndexes; t += 3) {
		const CutTriangle tri = ReadCutTriangle(*this, cut, t);
		if (tri.mask == 0) {
			const int a = tri.corners[CORNER_A], b = tri.corners[CORNER_B], c = tri.corners[CORNER_C];
			const int sa = cut.sides[a], sb = cut.sides[b], sc = cut.sides[c];
			if (sa == SIDE_BACK || sb == SIDE_BACK || sc == SIDE_BACK) {
				continue;
			}
			if (sa == SIDE_ON && sb == SIDE_ON && sc == SIDE_ON) {
				if (!keepOn || !TriangleFacesAlong(vertPtr, indexPtr + t, plane)) {
					continue;
				}
			}
			kept.Emit(a, b, c);
			continue;
		}
		assert(tri.mask != 7);
		const CutPattern &pattern = clipPatterns[tri.mask];
		if (cut.sides[tri.corners[pattern.lone]] == SIDE_FRONT) {
			EmitTriangle(kept, tri, pattern.loneTriangle);
		} else {
			EmitOtherTriangles(kept, tri, pattern);
		}
	}

	kaList<kaDrawVert> newVerts;
	kaList<int> newIndexes;
	kept.Finish(cutVerts, vertPtr, newVerts, newIndexes);
	verts.Swap(newVerts);
	indexes.Swap(newIndexes);
	GenerateEdgeIndexes();
	return true;
}

bool kaSurface::IsConnected() const {
	SurfaceScratch scratch;
	const int numTris = indexes.Num() / 3;
	int *islandNum = scratch.Fill<int>(numTris, -1);
	int *queue = scratch.Alloc<int>(numTris);
	const int *edgeIndex = edgeIndexes.Ptr();
	const surfaceEdge_s *edgePtr = edges.Ptr();
	int numIslands = 0;
	for (int start = 0; start < numTris; start++) {
		if (islandNum[start] != -1) {
			continue;
		}
		// breadth first across the edges
		int head = 0, tail = 0;
		queue[tail++] = start;
		islandNum[start] = numIslands;
		while (head < tail) {
			const int tri = queue[head++];
			for (int j = 0; j < 3; j++) {
				const int e = edgeIndex[tri * 3 + j];
				const int neighbourPosition = e > 0 ? edgePtr[e].tris[1] : edgePtr[-e].tris[0];
				if (neighbourPosition == -1) {
					continue;
				}
				const int neighbour = neighbourPosition / 3;
				if (islandNum[neighbour] != -1) {
					continue;
				}
				islandNum[neighbour] = numIslands;
				queue[tail++] = neighbour;
			}
		}
		numIslands++;
	}
	return numIslands == 1;
}

bool kaSurface::IsClosed() const {
	for (int i = 0; i < edges.Num(); i++) {
		if (edges[i].tris[0] < 0 || edges[i].tris[1] < 0) {
			return false;
		}
	}
	return true;
}

bool kaSurface::IsPolytope(float epsilon) const {
	if (!IsClosed()) {
		return false;
	}
	const kaDrawVert *vertPtr = verts.Ptr();
	for (int t = 0; t < indexes.Num(); t += 3) {
		kaPlane plane;
		if (!plane.FromPoints(vertPtr[indexes[t]].xyz, vertPtr[indexes[t + 1]].xyz, vertPtr[indexes[t + 2]].xyz, true)) {
			return false;
		}
		for (int i = 0; i < verts.Num(); i++) {
			if (plane.Distance(vertPtr[i].xyz) > epsilon) {
				return false;
			}
		}
	}
	return true;
}

float kaSurface::PlaneDistance(const kaPlane &plane) const {
	return PlaneDistanceOfPoints(verts.Num(), [&](int i) { return plane.Distance(verts[i].xyz); });
}

int kaSurface::PlaneSide(const kaPlane &plane, float epsilon) const {
	return PlaneSideOfPoints(verts.Num(), epsilon, [&](int i) { return plane.Distance(verts[i].xyz); });
}

bool kaSurface::LineIntersection(const kaVec3 &start, const kaVec3 &end, bool /*backFaceCull*/) const {
	// back faces count here whatever the caller asks
	float scale;
	RayIntersection(start, end - start, scale, false);
	return scale >= 0.0f && scale <= 1.0f;
}

bool kaSurface::RayIntersection(const kaVec3 &start, const kaVec3 &dir, float &scale, bool backFaceCull) const {
	SurfaceScratch scratch;
	const int numEdges = edges.Num();
	unsigned char *sidedness = scratch.Alloc<unsigned char>(numEdges);
	const kaDrawVert *vertPtr = verts.Ptr();
	const surfaceEdge_s *edgePtr = edges.Ptr();
	scale = kaMath::INFINITY;

	// which way the ray passes each edge: the sign of the permuted inner product of
	// their Pluecker coordinates, d . ((Q0 - s) x (Q1 - s))
	// (edge numbers start at 1: the dummy edge is never consulted)
	const kaVec3 &s = start;
	const kaVec3 &d = dir;
	if (numEdges) {
		sidedness[0] = 0;
	}
	for (int i = 1; i < numEdges; i++) {
		const kaVec3 &q0 = vertPtr[edgePtr[i].verts[0]].xyz;
		const kaVec3 &q1 = vertPtr[edgePtr[i].verts[1]].xyz;
		const float x0 = q0.x, y0 = q0.y, z0 = q0.z;
		const float x1 = q1.x, y1 = q1.y, z1 = q1.z;
		const float p = d.y * (x1 * z0 - x0 * z1) - d.z * (x1 * y0 - x0 * y1) + (s.y * d.z - d.y * s.z) * (x1 - x0) +
			(s.x * d.y - d.x * s.y) * (z1 - z0) + (s.x * d.z - d.x * s.z) * (y0 - y1) - d.x * (y1 * z0 - y0 * z1);
		sidedness[i] = kaMath::SignBitSet(p) ? 1 : 0;
	}

	const int *indexPtr = indexes.Ptr();
	const int *edgeIndex = edgeIndexes.Ptr();
	for (int t = 0; t < indexes.Num(); t += 3) {
		int bits[3];
		for (int j = 0; j < 3; j++) {
			const int e = edgeIndex[t + j];
			bits[j] = sidedness[e < 0 ? -e : e] ^ (e < 0 ? 1 : 0);
		}
		const int sum = bits[0] + bits[1] + bits[2];
		if (sum != 0 && sum != 3) {
			continue;
		}
		if (sum == 0 && backFaceCull) {
			continue;
		}
		kaPlane plane;
		if (!plane.FromPoints(vertPtr[indexPtr[t]].xyz, vertPtr[indexPtr[t + 1]].xyz, vertPtr[indexPtr[t + 2]].xyz, true)) {
			// a sliver without a normal has no hit of its own; the others still count
			continue;
		}
		const float denom = plane.Normal() * dir;
		if (denom == 0.0f) {
			continue;
		}
		const float f = -plane.Distance(start) / denom;
		if (kaMath::Fabs(f) < kaMath::Fabs(scale)) {
			scale = f;
		}
	}
	return kaMath::Fabs(scale) < kaMath::INFINITY;
}

int kaSurface::FindEdge(int first, int second) const {
	int lo, hi;
	if (first < second) {
		lo = first;
		hi = second;
	} else {
		lo = second;
		hi = first;
	}
	for (int i = 1; i < edges.Num(); i++) {
		if (edges[i].verts[0] == lo && edges[i].verts[1] == hi) {
			return first < second ? i : -i;
		}
	}
	return 0;
}
