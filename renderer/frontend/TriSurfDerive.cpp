// What lighting and shadowing derive from a surface's vertexes and indexes:
// welded silhouette indexes and dup pairs, face planes, smoothed normals,
// silhouette edges, tangents (smoothed, kept-normal and per dominant
// triangle), vertexes split where the texture mapping is mirrored; the
// cleanup pipeline of static surfaces and the shared data of deformed meshes.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kalib/math/Math.h"
#include "kalib/math/Simd.h"
#include "kalib/services/Common.h"
#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/TriSurfScratch.h"

namespace {

// The triangle count of the surface whose silhouette edges are being found:
// the second plane of an edge that has no partner.
int numPlanes;
// Same-direction repeats met during the current search. R_IdentifySilEdges zeroes both counters
// and reports them once in a single warning.
int c_duplicatedEdges;
// Counts matches against a reversed edge that already has its second triangle.
int c_tripledEdges;

// (s, t) area of a triangle, negative when the mapping is mirrored.
float TextureArea(const kaDrawVert &a, const kaDrawVert &b, const kaDrawVert &c) {
	// This is twice the signed area. With st (0,0), (1,0), (0,1) it gives 1, and exchanging the
	// last two corners gives -1. Callers use the sign only.
	return (b.st.x - a.st.x) * (c.st.y - a.st.y) - (b.st.y - a.st.y) * (c.st.x - a.st.x);
}

void NormalizeFast(kaVec3 &v) {
	v *= kaMath::InvSqrt(v.LengthSqr());
}

// Takes triangle t out of the index list and the silhouette index list.
void RemoveTriangle(srfTriangles_s *tri, int t) {
	// For 9 indexes and t = 1, the 9 - 3 - 3 = 3 indexes behind the triangle slide from slot 6 to
	// slot 3. The ranges can overlap, hence memmove. Both lists must shift together because they
	// are parallel. Face planes and silhouette edges are not renumbered, so triangles have to be
	// removed before those are derived.
	const size_t rest = size_t(tri->numIndexes - 3 * t - 3) * sizeof(glIndex_t);
	memmove(tri->indexes + 3 * t, tri->indexes + 3 * t + 3, rest);
	memmove(tri->silIndexes + 3 * t, tri->silIndexes + 3 * t + 3, rest);
	tri->numIndexes -= 3;
}

// Pairs a directed edge with the reversed edge of a neighbour, or stores it as a new open one.
// With two triangles (0,1,2) and (2,1,3), triangle 0 stores 1 to 2 with plane2 = 2, the triangle
// count; triangle 1 then brings 2 to 1, finds that record and sets plane2 = 1.
void DefineEdge(int v1, int v2, int planeNum) {
	// Two corners welded to one position make no edge. R_BuildDeformInfo keeps degenerate
	// triangles, so this case does occur.
	if (v1 == v2) {
		return;
	}
	// The sum is the same for both directions, so an edge and its reverse share a hash chain.
	// Unrelated pairs such as 1 + 4 and 2 + 3 share it too, which is why both ends are compared
	// below.
	const int key = v1 + v2;
	for (int i = silEdgeHash.First(key); i >= 0; i = silEdgeHash.Next(i)) {
		silEdge_t &edge = silEdges[i];
		if (edge.vert1 == v1 && edge.vert2 == v2) {
			c_duplicatedEdges++;
			// The search goes on, since an open reversed edge may still follow in the chain. If
			// none does, this edge gets a record of its own.
			continue;
		}
		if (edge.vert2 == v1 && edge.vert1 == v2) {
			if (edge.plane2 != numPlanes) {
				c_tripledEdges++;
				continue;
			}
			edge.plane2 = planeNum;
			return;
		}
	}
	// Tested only after the search, so with a full table edges can still be paired with stored
	// ones; only new records are dropped.
	if (numSilEdges == MAX_SIL_EDGES) {
		common->DWarning("MAX_SIL_EDGES");
		return;
	}
	silEdgeHash.Add(key, numSilEdges);
	silEdges[numSilEdges++] = silEdge_t{planeNum, numPlanes, v1, v2};
}

// Orders edges by first triangle, then by second. An open edge carries the triangle count as its
// second plane, so it sorts behind the shared edges of the same first triangle.
int SilEdgeSort(const void *a, const void *b) {
	const silEdge_t *e1 = static_cast<const silEdge_t *>(a);
	const silEdge_t *e2 = static_cast<const silEdge_t *>(b);
	if (e1->plane1 != e2->plane1) {
		return e1->plane1 < e2->plane1 ? -1 : 1;
	}
	if (e1->plane2 != e2->plane2) {
		return e1->plane2 < e2->plane2 ? -1 : 1;
	}
	return 0;
}

struct indexSort_t {
	int vertexNum;
	int faceNum;
};

// By vertex; among the triangles of one vertex by triangle, so that the
// later of two equal-area triangles is the later one of the surface.
int IndexSort(const void *a, const void *b) {
	const indexSort_t *i1 = static_cast<const indexSort_t *>(a);
	const indexSort_t *i2 = static_cast<const indexSort_t *>(b);
	if (i1->vertexNum != i2->vertexNum) {
		return i1->vertexNum < i2->vertexNum ? -1 : 1;
	}
	return i1->faceNum < i2->faceNum ? -1 : (i1->faceNum > i2->faceNum ? 1 : 0);
}

// The scale factors of one vertex's dominant triangle (a, b, c) = corners i1, i2, i3.
void SetDominantTri(dominantTri_s &dt, int vertexNum, const int corners[3], const kaDrawVert *verts, float area) {
	const kaDrawVert &a = verts[corners[0]];
	const kaDrawVert &b = verts[corners[1]];
	const kaDrawVert &c = verts[corners[2]];
	const kaVec3 d0 = b.xyz - a.xyz;
	const kaVec3 d1 = c.xyz - a.xyz;
	const float ds0 = b.st.x - a.st.x, dt0 = b.st.y - a.st.y;
	const float ds1 = c.st.x - a.st.x, dt1 = c.st.y - a.st.y;
	// the corners that follow the vertex in the triangle's winding
	if (corners[0] == vertexNum) {
		dt.vert2 = corners[1];
		dt.vert3 = corners[2];
	} else if (corners[1] == vertexNum) {
		// Corners (7, 4, 9) with vertex 4 give vert2 = 9 and vert3 = 7, which keeps the triangle's
		// winding.
		dt.vert2 = corners[2];
		dt.vert3 = corners[0];
	} else {
		dt.vert2 = corners[0];
		dt.vert3 = corners[1];
	}
	// The area passed in is the length of the edge cross product, twice the triangle's real area.
	// The floor of 0.001 limits the scale to 1000 for slivers and avoids a division by zero.
	dt.normalizationScale[2] = 1.0f / (area < 0.001f ? 0.001f : area);
	const float sign = ds0 * dt1 - dt0 * ds1 > 0.0f ? 1.0f : -1.0f;
	// Length of the unnormalized first tangent, the same expression R_DeriveTangentsWithoutNormals
	// uses. Its reciprocal brings that tangent to unit length, and the sign turns it round for
	// mirrored mapping.
	const float tangentLength = (d0 * dt1 - d1 * dt0).Length();
	dt.normalizationScale[0] = sign / (tangentLength < 0.001f ? 0.001f : tangentLength);
	dt.normalizationScale[1] = sign;
}

// Must start out zeroed. Zero can stand for no duplicate because duplicates are numbered from the
// old vertex count upward, which is at least 1 once a vertex exists.
struct mirrorVert_t {
	bool positive;  // used by a triangle of non-negative texture area
	bool negative;  // used by a triangle of negative texture area
	int dup;        // the duplicate's number, 0 for none
};

}  // namespace

// Welds by exact float equality, with no tolerance. If vertexes 0, 3 and 5 share a position, every
// index naming 3 or 5 gets silhouette index 0, while indexes itself is unchanged.
void R_CreateSilIndexes(srfTriangles_s *tri) {
	R_FreeStaticTriSurfSilIndexes(tri);
	TRI_SCRATCH(int, remap, tri->numVerts);
	if (r_useSilRemap.GetBool()) {
		kaHashIndex hash(1024, tri->numVerts > 0 ? tri->numVerts : 1);
		for (int i = 0; i < tri->numVerts; i++) {
			const kaVec3 &v = tri->verts[i].xyz;
			const int key = hash.MakeKey(v);
			remap[i] = i;
			for (int j = hash.First(key); j >= 0; j = hash.Next(j)) {
				const kaVec3 &w = tri->verts[j].xyz;
				if (w.x == v.x && w.y == v.y && w.z == v.z) {
					remap[i] = j;
					break;
				}
			}
			// Only the first vertex at a position enters the hash, so a match is always the
			// lowest-numbered one and never itself a remapped vertex.
			if (remap[i] == i) {
				hash.Add(key, i);
			}
		}
	} else {
		// Without welding, vertexes that share a position but differ in texture coordinates stay
		// apart, so silhouette edges along such seams find no partner.
		for (int i = 0; i < tri->numVerts; i++) {
			remap[i] = i;
		}
	}
	tri->silIndexes = triSilIndexAllocator.Alloc(tri->numIndexes);
	if (!tri->silIndexes) {
		return;
	}
	for (int k = 0; k < tri->numIndexes; k++) {
		tri->silIndexes[k] = remap[tri->indexes[k]];
	}
}

// Needs silIndexes, and has to run after R_DuplicateMirroredVertexes. That step changes indexes
// but not silIndexes, so if vertex 8 is a mirrored copy of 2, an index 8 beside silhouette index 2
// yields the pair (8, 2). Vertexes that no index names yield no pair.
void R_CreateDupVerts(srfTriangles_s *tri) {
	TRI_SCRATCH(int, remap, tri->numVerts);
	for (int i = 0; i < tri->numVerts; i++) {
		remap[i] = i;
	}
	for (int k = 0; k < tri->numIndexes; k++) {
		remap[tri->indexes[k]] = tri->silIndexes[k];
	}
	int numDupVerts = 0;
	for (int i = 0; i < tri->numVerts; i++) {
		numDupVerts += remap[i] != i;
	}
	// Two ints per pair: 3 duplicates take 6 entries, while numDupVerts stays 3.
	tri->dupVerts = triDupVertAllocator.Alloc(numDupVerts * 2);
	// The count is tied to the array, so loops over the pairs do nothing when there is no array.
	tri->numDupVerts = tri->dupVerts ? numDupVerts : 0;
	if (!tri->dupVerts) {
		return;
	}
	int n = 0;
	for (int i = 0; i < tri->numVerts; i++) {
		if (remap[i] != i) {
			tri->dupVerts[n++] = i;
			tri->dupVerts[n++] = remap[i];
		}
	}
}

void R_DeriveFacePlanes(srfTriangles_s *tri) {
	if (!tri->facePlanes) {
		R_AllocStaticTriSurfPlanes(tri, tri->numIndexes);
	}
	if (tri->facePlanes) {
		// Trailing indexes that form no whole triangle are left out: 8 indexes are passed as 6.
		SIMDProcessor->DeriveTriPlanes(tri->facePlanes, tri->verts, tri->numVerts, tri->indexes,
			tri->numIndexes - tri->numIndexes % 3);
	}
	tri->facePlanesCalculated = true;
}

// Collects the plane normals at the silhouette vertex of each corner, then hands the sum to every
// vertex welded to it. Texture seams therefore shade smoothly. A vertex that neither index list
// names ends with a zero normal.
void R_CreateVertexNormals(srfTriangles_s *tri) {
	for (int i = 0; i < tri->numVerts; i++) {
		tri->verts[i].normal.Zero();
	}
	if (!tri->facePlanes || !tri->facePlanesCalculated) {
		R_DeriveFacePlanes(tri);
	}
	if (!tri->silIndexes) {
		R_CreateSilIndexes(tri);
	}
	if (!tri->facePlanes || !tri->silIndexes) {
		return;
	}
	for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
		const kaVec3 &normal = tri->facePlanes[i / 3].Normal();
		for (int j = 0; j < 3; j++) {
			tri->verts[tri->silIndexes[i + j]].normal += normal;
		}
	}
	for (int k = 0; k < tri->numIndexes; k++) {
		kaVec3 &normal = tri->verts[tri->indexes[k]].normal;
		normal = tri->verts[tri->silIndexes[k]].normal;
		// The silhouette vertex may already have been normalized when another vertex copies it.
		// Normalizing again keeps the direction, so the order of the indexes does not matter.
		NormalizeFast(normal);
	}
}

// Works in the shared silEdges table and hash, so only one search can run at a time, between
// R_InitTriSurfData and R_ShutdownTriSurfData. It reads silIndexes, which must exist; welding is
// what lets triangles on both sides of a texture seam share an edge.
void R_IdentifySilEdges(srfTriangles_s *tri, bool) {
	numSilEdges = 0;
	silEdgeHash.Clear();
	// Set before the first DefineEdge call, which uses it as the mark for a missing second
	// triangle.
	numPlanes = tri->numIndexes / 3;
	c_duplicatedEdges = 0;
	c_tripledEdges = 0;
	for (int i = 0; i < numPlanes; i++) {
		const glIndex_t *corners = tri->silIndexes + 3 * i;
		DefineEdge(corners[0], corners[1], i);
		DefineEdge(corners[1], corners[2], i);
		DefineEdge(corners[2], corners[0], i);
	}
	if (c_duplicatedEdges || c_tripledEdges) {
		common->DWarning("%i duplicated edge directions, %i tripled edges", c_duplicatedEdges, c_tripledEdges);
	}
	// Sorting moves the records, so the hash no longer matches their slots. No lookup may follow
	// until the next search clears it.
	qsort(silEdges, size_t(numSilEdges), sizeof(silEdge_t), SilEdgeSort);
	// A closed tetrahedron has 12 directed edges that pair into 6 records and stays a perfect
	// hull. A lone triangle leaves 3 open edges and does not. With no edges at all the flag
	// remains true.
	tri->perfectHull = true;
	for (int i = 0; i < numSilEdges; i++) {
		if (silEdges[i].plane2 == numPlanes) {
			tri->perfectHull = false;
			break;
		}
	}
	tri->silEdges = triSilEdgeAllocator.Alloc(numSilEdges);
	tri->numSilEdges = tri->silEdges ? numSilEdges : 0;
	if (tri->silEdges) {
		memcpy(tri->silEdges, silEdges, size_t(numSilEdges) * sizeof(silEdge_t));
	}
}

// Sums the unit tangents of the triangles at each vertex, then fits them to the normal already
// stored there, which must be valid beforehand. It accumulates through indexes, not silIndexes, so
// vertexes on the two sides of a texture seam keep separate tangents.
void R_DeriveTangentsWithoutNormals(srfTriangles_s *tri) {
	const int numTris = tri->numIndexes / 3;
	struct faceTangents_t {
		kaVec3 tangents[2];
	};
	TRI_SCRATCH(faceTangents_t, faces, numTris);
	for (int i = 0; i < numTris; i++) {
		const kaDrawVert &a = tri->verts[tri->indexes[3 * i + 0]];
		const kaDrawVert &b = tri->verts[tri->indexes[3 * i + 1]];
		const kaDrawVert &c = tri->verts[tri->indexes[3 * i + 2]];
		const kaVec3 d0 = b.xyz - a.xyz, d1 = c.xyz - a.xyz;
		const float ds0 = b.st.x - a.st.x, dt0 = b.st.y - a.st.y;
		const float ds1 = c.st.x - a.st.x, dt1 = c.st.y - a.st.y;
		const float area = ds0 * dt1 - dt0 * ds1;
		faceTangents_t &face = faces[i];
		// Without texture area the mapping gives no tangent direction, so such a triangle adds
		// zero vectors to its corners.
		if (std::fabs(area) >= 1e-20f) {
			const float sign = area < 0.0f ? -1.0f : 1.0f;
			// Normalizing makes a division by the area unnecessary, but its sign must survive. For
			// d0 = (1,0,0), d1 = (0,1,0) and a mapping with ds0 = -1, dt1 = 1 and the others 0,
			// the area is -1 and the tangents come out as (-1,0,0) and (0,1,0), following the
			// mirrored s direction.
			face.tangents[0] = (d0 * dt1 - d1 * dt0) * sign;
			face.tangents[0].Normalize();
			face.tangents[1] = (d1 * ds0 - d0 * ds1) * sign;
			face.tangents[1].Normalize();
		} else {
			face.tangents[0].Zero();
			face.tangents[1].Zero();
		}
	}
	for (int i = 0; i < tri->numVerts; i++) {
		tri->verts[i].tangents[0].Zero();
		tri->verts[i].tangents[1].Zero();
	}
	for (int i = 0; i < numTris; i++) {
		for (int j = 0; j < 3; j++) {
			kaDrawVert &v = tri->verts[tri->indexes[3 * i + j]];
			v.tangents[0] += faces[i].tangents[0];
			v.tangents[1] += faces[i].tangents[1];
		}
	}
	for (int i = 0; i < tri->numVerts; i++) {
		kaDrawVert &v = tri->verts[i];
		for (int j = 0; j < 2; j++) {
			kaVec3 &t = v.tangents[j];
			// Takes out the part along the normal, which assumes a unit normal: (1,0,1) against
			// normal (0,0,1) becomes (1,0,0). The two tangents are not made perpendicular to each
			// other.
			t -= v.normal * (t * v.normal);
			NormalizeFast(t);
		}
	}
	tri->tangentsCalculated = true;
}

// Sorting (vertex, triangle) pairs puts all triangles of one vertex in a single run, from which
// the largest is chosen. It must follow any step that adds vertexes, so that the added ones get
// records too.
void R_BuildDominantTris(srfTriangles_s *tri) {
	TRI_SCRATCH(indexSort_t, pairs, tri->numIndexes);
	for (int k = 0; k < tri->numIndexes; k++) {
		pairs[k] = indexSort_t{tri->indexes[k], k / 3};
	}
	qsort(pairs.Ptr(), size_t(tri->numIndexes), sizeof(indexSort_t), IndexSort);
	tri->dominantTris = triDominantTrisAllocator.Alloc(tri->numVerts);
	if (!tri->dominantTris) {
		return;
	}
	// Vertexes without triangles are not visited below and keep an all-zero record.
	memset(tri->dominantTris, 0, size_t(tri->numVerts) * sizeof(dominantTri_s));
	for (int i = 0, j; i < tri->numIndexes; i = j) {
		const int vertexNum = pairs[i].vertexNum;
		float maxArea = 0.0f;
		for (j = i; j < tri->numIndexes && pairs[j].vertexNum == vertexNum; j++) {
			const glIndex_t *t = tri->indexes + 3 * pairs[j].faceNum;
			const int corners[3] = {t[0], t[1], t[2]};
			const kaDrawVert &a = tri->verts[corners[0]];
			const kaVec3 d0 = tri->verts[corners[1]].xyz - a.xyz;
			const kaVec3 d1 = tri->verts[corners[2]].xyz - a.xyz;
			const float area = d1.Cross(d0).Length();
			// Equal areas pass, so the later triangle wins a tie. Since maxArea starts at 0, even
			// a vertex with only zero-area triangles gets a record.
			if (area < maxArea) {
				continue;
			}
			maxArea = area;
			SetDominantTri(tri->dominantTris[vertexNum], vertexNum, corners, tri->verts, area);
		}
	}
}

void R_DeriveUnsmoothedTangents(srfTriangles_s *tri) {
	if (tri->tangentsCalculated) {
		return;
	}
	SIMDProcessor->DeriveUnsmoothedTangents(tri->verts, tri->dominantTris, tri->numVerts);
	tri->tangentsCalculated = true;
}

// Existing dominant triangles take precedence; that path neither allocates nor fills face planes.
void R_DeriveTangents(srfTriangles_s *tri, bool allocFacePlanes) {
	if (tri->dominantTris) {
		R_DeriveUnsmoothedTangents(tri);
		return;
	}
	if (tri->tangentsCalculated) {
		return;
	}
	tr.pc.c_tangentIndexes += tri->numIndexes;
	if (!tri->facePlanes && allocFacePlanes) {
		R_AllocStaticTriSurfPlanes(tri, tri->numIndexes);
	}
	const int numTris = tri->numIndexes / 3;
	// The kernel needs somewhere to write planes, so scratch stands in when the surface has none.
	// It is given no elements when facePlanes exists.
	TRI_SCRATCH(kaPlane, scratch, tri->facePlanes ? 0 : numTris);
	kaPlane *planes = tri->facePlanes ? tri->facePlanes : scratch.Ptr();
	SIMDProcessor->DeriveTangents(planes, tri->verts, tri->numVerts, tri->indexes, numTris * 3);
	for (int i = 0; i < tri->numDupVerts; i++) {
		tri->verts[tri->dupVerts[2 * i]].normal += tri->verts[tri->dupVerts[2 * i + 1]].normal;
	}
	for (int i = 0; i < tri->numDupVerts; i++) {
		tri->verts[tri->dupVerts[2 * i + 1]].normal = tri->verts[tri->dupVerts[2 * i]].normal;
	}
	// Comes after the pair loops because they leave unnormalized sums in the normals.
	SIMDProcessor->NormalizeTangents(tri->verts, tri->numVerts);
	tri->tangentsCalculated = true;
	tri->facePlanesCalculated = true;
}

// silIndexes is left alone, so a split vertex still counts as one point for silhouettes. With 10
// vertexes of which 2 and 7 are used both ways, the copies become 10 and 11 and mirroredVerts
// holds {2, 7}.
void R_DuplicateMirroredVertexes(srfTriangles_s *tri) {
	TRI_SCRATCH(mirrorVert_t, mirror, tri->numVerts);
	memset(static_cast<void *>(mirror.Ptr()), 0, size_t(tri->numVerts) * sizeof(mirrorVert_t));
	for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
		const glIndex_t *t = tri->indexes + i;
		const float area = TextureArea(tri->verts[t[0]], tri->verts[t[1]], tri->verts[t[2]]);
		for (int j = 0; j < 3; j++) {
			(area < 0.0f ? mirror[t[j]].negative : mirror[t[j]].positive) = true;
		}
	}
	int total = tri->numVerts;
	for (int i = 0; i < tri->numVerts; i++) {
		if (mirror[i].negative && mirror[i].positive) {
			mirror[i].dup = total++;
		}
	}
	tri->numMirroredVerts = total - tri->numVerts;
	if (tri->numMirroredVerts == 0) {
		tri->mirroredVerts = nullptr;
		return;
	}
	tri->mirroredVerts = triMirroredVertAllocator.Alloc(tri->numMirroredVerts);
	// The result goes to a separate pointer so that tri->verts stays usable if the resize fails.
	kaDrawVert *grown = tri->mirroredVerts ? triVertexAllocator.Resize(tri->verts, total) : nullptr;
	if (!grown) {
		// nothing is split: the surface keeps its vertexes as they were
		triMirroredVertAllocator.Free(tri->mirroredVerts);
		tri->mirroredVerts = nullptr;
		tri->numMirroredVerts = 0;
		return;
	}
	tri->verts = grown;
	int n = 0;
	for (int i = 0; i < tri->numVerts; i++) {
		if (mirror[i].dup) {
			tri->verts[mirror[i].dup] = tri->verts[i];
			tri->mirroredVerts[n++] = i;
		}
	}
	// The copies must be filled in before this loop. An earlier corner of the triangle may already
	// point at its copy, and the texture area comes out the same only because the copy has
	// identical coordinates.
	for (int k = 0; k < tri->numIndexes - tri->numIndexes % 3; k++) {
		const int dup = mirror[tri->indexes[k]].dup;
		if (!dup) {
			continue;
		}
		const glIndex_t *t = tri->indexes + k - k % 3;
		if (TextureArea(tri->verts[t[0]], tri->verts[t[1]], tri->verts[t[2]]) < 0.0f) {
			tri->indexes[k] = dup;
		}
	}
	// Raised last, since the loops above and the mirror table cover only the original vertexes.
	tri->numVerts = total;
}

// Compares silhouette indexes, so it also catches triangles whose different vertexes lie at one
// position: indexes (4, 9, 6) may weld to (4, 4, 6). After a removal the next triangle has moved
// into slot t, so t is not advanced.
void R_RemoveDegenerateTriangles(srfTriangles_s *tri) {
	for (int t = 0; 3 * t + 2 < tri->numIndexes;) {
		const glIndex_t *s = tri->silIndexes + 3 * t;
		if (s[0] == s[1] || s[0] == s[2] || s[1] == s[2]) {
			RemoveTriangle(tri, t);
		} else {
			t++;
		}
	}
}

// Keeps the first of several triangles with the same welded corners and winding, whatever corner
// they start from. (1,2,0) repeats (0,1,2), but (0,2,1) faces the other way and stays. Needs
// silIndexes.
void R_RemoveDuplicatedTriangles(srfTriangles_s *tri) {
	for (int t = 0; 3 * t + 2 < tri->numIndexes; t++) {
		const int a = tri->silIndexes[3 * t], b = tri->silIndexes[3 * t + 1], c = tri->silIndexes[3 * t + 2];
		const int rotations[3][3] = {{a, b, c}, {b, c, a}, {c, a, b}};
		for (const int *r : rotations) {
			for (int u = t + 1; 3 * u + 2 < tri->numIndexes;) {
				const glIndex_t *s = tri->silIndexes + 3 * u;
				if (s[0] == r[0] && s[1] == r[1] && s[2] == r[2]) {
					RemoveTriangle(tri, u);
				} else {
					u++;
				}
			}
		}
	}
}

void R_TestDegenerateTextureSpace(srfTriangles_s *) {
}

// Renumbers only the two index lists. Dup pairs, mirrored vertexes, silhouette edges and dominant
// triangles also hold vertex numbers or are laid out per vertex, so this belongs before they are
// built.
void R_RemoveUnusedVerts(srfTriangles_s *tri) {
	TRI_SCRATCH(int, mark, tri->numVerts);
	for (int i = 0; i < tri->numVerts; i++) {
		mark[i] = -1;
	}
	const glIndex_t *lists[2] = {tri->indexes, tri->silIndexes};
	// Silhouette indexes count as use as well, because a welded vertex may be named there and
	// nowhere in indexes.
	for (const glIndex_t *list : lists) {
		for (int k = 0; list && k < tri->numIndexes; k++) {
			if (list[k] < 0 || list[k] >= tri->numVerts) {
				common->Error("R_RemoveUnusedVerts: bad index");
			}
			mark[list[k]] = 0;
		}
	}
	int used = 0;
	for (int i = 0; i < tri->numVerts; i++) {
		if (mark[i] != -1) {
			// The mark turns from a used flag into the new number: with 0, 2 and 4 used out of 5,
			// the marks become 0, -1, 1, -1, 2.
			mark[i] = used++;
		}
	}
	if (used == tri->numVerts) {
		return;
	}
	for (int k = 0; k < tri->numIndexes; k++) {
		tri->indexes[k] = mark[tri->indexes[k]];
		if (tri->silIndexes) {
			tri->silIndexes[k] = mark[tri->silIndexes[k]];
		}
	}
	// A new number is never above the old one, so copying upward in place cannot overwrite a
	// vertex still to be read.
	for (int i = 0; i < tri->numVerts; i++) {
		if (mark[i] != -1) {
			tri->verts[mark[i]] = tri->verts[i];
		}
	}
	// Only the count drops; the array keeps its size.
	tri->numVerts = used;
}

// The order matters. The range check comes first because later steps index the vertexes unchecked,
// degenerate removal needs the silhouette indexes, and edges refer to triangle numbers that must
// be final. Mirrored vertexes are split before dup pairs, dominant triangles and tangents, so the
// copies are covered.
void R_CleanupTriangles(srfTriangles_s *tri, bool createNormals, bool identifySilEdges, bool useUnsmoothedTangents) {
	R_RangeCheckIndexes(tri);
	R_CreateSilIndexes(tri);
	R_RemoveDegenerateTriangles(tri);
	if (identifySilEdges) {
		R_IdentifySilEdges(tri, false);
	}
	R_DuplicateMirroredVertexes(tri);
	R_CreateDupVerts(tri);
	R_BoundTriSurf(tri);
	// This choice wins over createNormals, which then has no effect.
	if (useUnsmoothedTangents) {
		R_BuildDominantTris(tri);
		R_DeriveUnsmoothedTangents(tri);
	} else if (createNormals) {
		R_DeriveTangents(tri, true);
	} else {
		// Done separately because the kept-normal derivation produces no planes.
		R_DeriveFacePlanes(tri);
		R_DeriveTangentsWithoutNormals(tri);
	}
}

// Runs the derivation on a private copy, since splitting mirrored vertexes rewrites indexes and
// can move the vertex array. Degenerate triangles stay, so the index count is the caller's.
deformInfo_s *R_BuildDeformInfo(int numVerts, const kaDrawVert *verts, int numIndexes, const int *indexes,
	bool useUnsmoothedTangents) {
	srfTriangles_s tri;
	memset(static_cast<void *>(&tri), 0, sizeof(tri));
	// checked on the caller's arrays, before anything is allocated that an error would leak
	tri.numVerts = numVerts;
	tri.numIndexes = numIndexes;
	tri.indexes = const_cast<glIndex_t *>(indexes);
	R_RangeCheckIndexes(&tri);
	// Lets go of the caller's array so that the surface holds only its own copy from here on.
	tri.indexes = nullptr;

	R_AllocStaticTriSurfVerts(&tri, numVerts);
	if (tri.verts) {
		memcpy(tri.verts, verts, size_t(numVerts) * sizeof(kaDrawVert));
	}
	R_AllocStaticTriSurfIndexes(&tri, numIndexes);
	if (tri.indexes) {
		memcpy(tri.indexes, indexes, size_t(numIndexes) * sizeof(glIndex_t));
	}
	R_CreateSilIndexes(&tri);
	R_IdentifySilEdges(&tri, false);
	R_DuplicateMirroredVertexes(&tri);
	R_CreateDupVerts(&tri);
	if (useUnsmoothedTangents) {
		R_BuildDominantTris(&tri);
	}

	deformInfo_s *deform = static_cast<deformInfo_s *>(R_ClearedStaticAlloc(sizeof(deformInfo_s)));
	deform->numSourceVerts = numVerts;
	// 100 source vertexes with 4 mirrored ones give 104 here, while numSourceVerts stays 100.
	deform->numOutputVerts = tri.numVerts;
	deform->numMirroredVerts = tri.numMirroredVerts;
	// From here the arrays belong to the deform info; they are handed over, not copied, and must
	// not be freed with the local surface.
	deform->mirroredVerts = tri.mirroredVerts;
	deform->numIndexes = numIndexes;
	deform->indexes = tri.indexes;
	deform->silIndexes = tri.silIndexes;
	deform->numDupVerts = tri.numDupVerts;
	deform->dupVerts = tri.dupVerts;
	deform->numSilEdges = tri.numSilEdges;
	deform->silEdges = tri.silEdges;
	deform->dominantTris = tri.dominantTris;

	// The vertexes served only to derive the index-level data and are not part of the result.
	triVertexAllocator.Free(tri.verts);
	triPlaneAllocator.Free(tri.facePlanes);
	return deform;
}
