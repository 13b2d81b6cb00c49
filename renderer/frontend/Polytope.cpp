// Polytope surfaces and index ordering.
#include "renderer/frontend/Polytope.h"

#include <cstring>

#include "kalib/geometry/Winding.h"
#include "kalib/services/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/TriSurfScratch.h"

// Clips a base winding on each plane by all the other planes and fans what is left into triangles,
// counting vertexes and indexes in a first pass and filling the surface in a second. Faces share
// no vertexes, so a box gives 24 vertexes and 36 indexes. The index ordering is separate: a greedy
// walk over per-vertex triangle lists that steps from a triangle to an untaken neighbour across an
// edge.
srfTriangles_s *R_PolytopeSurface(int numPlanes, const kaPlane *planes, kaWinding **windings) {
	if (numPlanes > MAX_POLYTOPE_PLANES) {
		common->Error("R_PolytopeSurface: more than %d planes", MAX_POLYTOPE_PLANES);
	}
	kaFixedWinding planeWindings[MAX_POLYTOPE_PLANES];
	int numVerts = 0;
	int numIndexes = 0;
	for (int i = 0; i < numPlanes; i++) {
		kaFixedWinding &w = planeWindings[i];
		w.BaseForPlane(planes[i].Normal(), planes[i].Dist());
		// keep the part behind every other plane
		for (int j = 0; j < numPlanes && w.GetNumPoints(); j++) {
			if (j != i) {
				w.ClipInPlace(-planes[j], 0.1f);
			}
		}
		if (w.GetNumPoints() >= 3) {
			numVerts += w.GetNumPoints();
			numIndexes += 3 * (w.GetNumPoints() - 2);
		}
	}

	srfTriangles_s *tri = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(tri, numVerts);
	R_AllocStaticTriSurfIndexes(tri, numIndexes);
	// A failed allocation leaves an empty surface instead of a write through null; a volume with
	// no faces needs no memory and counts as having room.
	const bool room = (tri->verts || !numVerts) && (tri->indexes || !numIndexes);
	for (int i = 0; i < numPlanes && room; i++) {
		const kaFixedWinding &w = planeWindings[i];
		const int n = w.GetNumPoints();
		if (n < 3) {
			continue;
		}
		const int base = tri->numVerts;
		for (int j = 0; j < n; j++) {
			kaDrawVert &v = tri->verts[base + j];
			memset(static_cast<void *>(&v), 0, sizeof(v));
			v.xyz = w[j].ToVec3();
		}
		tri->numVerts += n;
		// A quad at base 4 gives 4 5 6 and 4 6 7.
		for (int k = 1; k < n - 1; k++) {
			tri->indexes[tri->numIndexes++] = base;
			tri->indexes[tri->numIndexes++] = base + k;
			tri->indexes[tri->numIndexes++] = base + k + 1;
		}
	}
	if (windings) {
		for (int i = 0; i < numPlanes; i++) {
			if (planeWindings[i].GetNumPoints()) {
				// The caller owns this copy and has to delete it.
				windings[i] = new kaWinding(planeWindings[i]);
			}
		}
	}
	R_BoundTriSurf(tri);
	return tri;
}

namespace {

// One index position on its vertex's list of triangles.
struct vertRef_t {
	int next;
	int tri;
};

// The first untaken triangle on the list that also has vertex v.
int FindAdjacent(int ref, int v, const vertRef_t *refs, const glIndex_t *indexes, const bool *taken) {
	// The list belongs to one vertex, so a triangle on it that also has v shares that edge, in
	// either direction.
	for (; ref >= 0; ref = refs[ref].next) {
		const int t = refs[ref].tri;
		if (!taken[t] && (indexes[3 * t] == v || indexes[3 * t + 1] == v || indexes[3 * t + 2] == v)) {
			return t;
		}
	}
	return -1;
}

}  // namespace

void R_OrderIndexes(int numIndexes, glIndex_t *indexes) {
	if (!r_orderIndexes.GetBool() || numIndexes < 3) {
		return;
	}
	// One or two indexes past the last whole triangle stay where they are.
	const int numTris = numIndexes / 3;
	const int total = numTris * 3;
	int numVerts = 0;
	for (int k = 0; k < total; k++) {
		if (indexes[k] < 0) {
			return;  // not a list of vertex numbers: the per-vertex lists cannot hold it
		}
		numVerts = indexes[k] >= numVerts ? indexes[k] + 1 : numVerts;
	}
	// The output overwrites indexes, so the corners are read from this copy.
	TRI_SCRATCH(glIndex_t, oldIndexes, total);
	memcpy(oldIndexes.Ptr(), indexes, size_t(total) * sizeof(glIndex_t));
	// each vertex's list runs from its last index position down
	TRI_SCRATCH(int, heads, numVerts);
	for (int v = 0; v < numVerts; v++) {
		heads[v] = -1;
	}
	TRI_SCRATCH(vertRef_t, refs, total);
	for (int k = 0; k < total; k++) {
		refs[k] = vertRef_t{heads[oldIndexes[k]], k / 3};
		heads[oldIndexes[k]] = k;
	}
	TRI_SCRATCH(bool, taken, numTris);
	memset(taken.Ptr(), 0, size_t(numTris));

	int written = 0;
	// Each outer pass starts a run at the lowest untaken triangle. 0 1 2, 5 6 7, 2 1 3 becomes 0 1
	// 2, 2 1 3, 5 6 7, as the first and third share the edge 1 2. lowest never moves back, because
	// a taken triangle stays taken.
	for (int lowest = 0; written < total;) {
		while (lowest < numTris && taken[lowest]) {
			lowest++;
		}
		if (lowest == numTris) {
			common->Error("R_OrderIndexes: ran out of unused tris");
		}
		for (int t = lowest; t >= 0;) {
			const glIndex_t *corners = &oldIndexes[3 * t];
			memcpy(indexes + written, corners, 3 * sizeof(glIndex_t));
			written += 3;
			taken[t] = true;
			const glIndex_t a = corners[0], b = corners[1], c = corners[2];
			t = FindAdjacent(heads[a], b, refs.Ptr(), oldIndexes.Ptr(), taken.Ptr());
			if (t < 0) {
				t = FindAdjacent(heads[b], c, refs.Ptr(), oldIndexes.Ptr(), taken.Ptr());
			}
			if (t < 0) {
				t = FindAdjacent(heads[c], a, refs.Ptr(), oldIndexes.Ptr(), taken.Ptr());
			}
		}
	}
}
