// Triangle surfaces: the one record that holds every piece of triangle geometry
// the renderer draws or derives from (model and world surfaces, the lit
// triangles of interactions, shadow volumes, GUI and particle surfaces), the
// pooled allocators its arrays come from, and the whole-surface operations.
// The record is plain data: every part of the renderer reads and writes its
// fields directly. Freeing while a frame is being built is deferred to the end
// of that frame, since the frame's draw surfaces may still point at the geometry.
#pragma once

#include "kalib/bv/Bounds.h"
#include "kalib/containers/BlockAlloc.h"
#include "kalib/containers/HashIndex.h"
#include "kalib/geometry/DominantTri.h"
#include "kalib/geometry/DrawVert.h"
#include "kalib/math/Plane.h"
#include "kalib/math/Vector.h"

class kaCmdArgs;
struct frameData_t;
struct gpuShadow_s;
struct vertCache_s;

// Every index array of a surface holds these.
typedef int glIndex_t;
static_assert(sizeof(glIndex_t) == 4, "glIndex_t is a signed 32-bit integer");

// One shadow-volume vertex. They come in pairs: the even entry at the surface,
// the odd one for the same point pushed away from the light.
struct shadowCache_s {
	kaVec4 xyz;
};
static_assert(sizeof(shadowCache_s) == 16, "shadowCache_s layout");

// A triangle edge and the (up to) two triangles on either side of it.
struct silEdge_t {
	int plane1;  // first triangle: its number in facePlanes
	int plane2;  // second triangle; the triangle count when no second one shares the edge
	int vert1;   // the edge's vertexes as silhouette indexes, in the winding of plane1
	int vert2;
};
static_assert(sizeof(silEdge_t) == 16, "silEdge_t layout");

// dominantTri_s (one per vertex, for unsmoothed tangents) is the foundation
// library's record, which its tangent kernel reads: the other two corners of
// the vertex's dominant triangle, then the tangent scale, the texture polarity
// and the normal scale.

struct srfTriangles_s {
	kaBounds bounds;                   // of the vertexes, in the surface's local space
	int ambientViewCount;              // view serial when last added to a view as ambient geometry
	int ambientCacheFrame;             // vertex-cache frame in which ambientCache went to temporary memory
	bool generateNormals;              // normals are derived from the triangles during cleanup
	bool tangentsCalculated;           // normals and tangents of verts are current
	bool facePlanesCalculated;         // facePlanes hold the current triangle planes
	bool perfectHull;                  // every silhouette edge has exactly two triangles
	bool deformedSurface;              // the index-level arrays are borrowed, never freed with the surface
	bool frameTemporaryCache;          // rebuilt for every frame
	bool ambientCacheIsFrameTemp;      // ambientCache lies in frame-temporary vertex memory
	int numVerts;                      // of verts, or of shadowVertexes in a shadow volume
	kaDrawVert *verts;                 // null in shadow volumes
	int numIndexes;                    // a multiple of 3
	glIndex_t *indexes;
	glIndex_t *silIndexes;             // parallel to indexes: the first vertex at the same position
	int numMirroredVerts;              // vertexes appended for mirrored texture mapping
	int *mirroredVerts;                // the vertex each appended one copies
	int numDupVerts;
	int *dupVerts;                     // pairs (vertex, vertex at the same position)
	int numSilEdges;
	silEdge_t *silEdges;
	kaPlane *facePlanes;               // one per triangle
	dominantTri_s *dominantTris;       // one per vertex
	int numShadowIndexesNoFrontCaps;   // shadow volumes: indexes without the front caps
	int numShadowIndexesNoCaps;        // shadow volumes: the silhouette quads alone
	int shadowCapPlaneBits;            // shadow volumes: frustums that produced geometry; 64 = turbo
	shadowCache_s *shadowVertexes;     // shadow volumes: near/far pairs
	srfTriangles_s *ambientSurface;    // whose verts (and maybe indexes) this surface shares
	srfTriangles_s *nextDeferredFree;  // non-null only while waiting in a frame's deferred list
	vertCache_s *indexCache;
	vertCache_s *ambientCache;         // of verts
	vertCache_s *lightingCache;        // per-light vertex data of surfaces with an ambientSurface
	vertCache_s *shadowCache;          // of the shadow vertexes
	gpuShadow_s *gpuShadow;            // from the interaction-bytes allocator
};
typedef srfTriangles_s srfTriangles_t;

// The index-level data every instance of one deformed mesh shares; the
// instances point their surfaces at these arrays and set deformedSurface.
struct deformInfo_s {
	int numSourceVerts;
	int numOutputVerts;                // after the mirrored vertexes are appended
	int numMirroredVerts;
	int *mirroredVerts;
	int numIndexes;
	glIndex_t *indexes;                // with the mirrored vertexes substituted
	glIndex_t *silIndexes;
	int numDupVerts;
	int *dupVerts;
	int numSilEdges;
	silEdge_t *silEdges;
	dominantTri_s *dominantTris;       // null without unsmoothed tangents
};

// The allocators: records in blocks of 256, each array kind from its own pool.
extern kaBlockAlloc<srfTriangles_s, 256> srfTrianglesAllocator;
extern kaDynamicBlockAlloc<kaDrawVert, 1048576, 1024> triVertexAllocator;
extern kaDynamicBlockAlloc<int, 262144, 1024> triIndexAllocator;
extern kaDynamicBlockAlloc<shadowCache_s, 262144, 1024> triShadowVertexAllocator;
extern kaDynamicBlockAlloc<kaPlane, 131072, 1024> triPlaneAllocator;
extern kaDynamicBlockAlloc<int, 131072, 1024> triSilIndexAllocator;
extern kaDynamicBlockAlloc<silEdge_t, 131072, 1024> triSilEdgeAllocator;
extern kaDynamicBlockAlloc<dominantTri_s, 65536, 1024> triDominantTrisAllocator;
extern kaDynamicBlockAlloc<unsigned char, 262144, 64> interactionAllocator;
extern kaDynamicBlockAlloc<int, 65536, 1024> triMirroredVertAllocator;
extern kaDynamicBlockAlloc<int, 65536, 1024> triDupVertAllocator;

// Scratch of the silhouette-edge search: a table from the static allocator
// between R_InitTriSurfData and R_ShutdownTriSurfData, its fill count and its hash.
const int MAX_SIL_EDGES = 0x10000;
extern silEdge_t *silEdges;
extern int numSilEdges;
extern kaHashIndex silEdgeHash;

// ------------------------------------------------------------ life cycle

void R_InitTriSurfData();
void R_ShutdownTriSurfData();
// Really frees every surface of the frame's deferred list, in list order.
void R_FreeDeferredTriSurfs(frameData_t *frame);
// The same, then every array allocator returns its wholly free base blocks.
void R_PurgeTriSurfData(frameData_t *frame);

// ------------------------------------------------------------ records

// Every field zero.
srfTriangles_s *R_AllocStaticTriSurf();
// Copies of the source's verts and indexes with their counts; the rest zero.
srfTriangles_s *R_CopyStaticTriSurf(const srfTriangles_s *tri);
// Deferred to the end of the frame while frame data exists, else at once.
void R_FreeStaticTriSurf(srfTriangles_s *tri);
void R_ReallyFreeStaticTriSurf(srfTriangles_s *tri);
void R_FreeStaticTriSurfVertexCaches(srfTriangles_s *tri);
// Bytes of the record and the arrays it owns.
int R_TriSurfMemory(const srfTriangles_s *tri);
// Asserts that the owned vertex, index and shadow-vertex arrays are live blocks.
void R_CheckStaticTriSurfMemory(const srfTriangles_s *tri);

// ------------------------------------------------------------ arrays
// Counts of zero or less leave the pointer null; counts are the caller's to set.

void R_AllocStaticTriSurfVerts(srfTriangles_s *tri, int numVerts);
void R_AllocStaticTriSurfIndexes(srfTriangles_s *tri, int numIndexes);
void R_AllocStaticTriSurfShadowVerts(srfTriangles_s *tri, int numVerts);
// Replaces any face planes with numIndexes / 3 new ones.
void R_AllocStaticTriSurfPlanes(srfTriangles_s *tri, int numIndexes);
// Keep the leading contents, possibly moving them; below 1 the array is freed.
void R_ResizeStaticTriSurfVerts(srfTriangles_s *tri, int numVerts);
void R_ResizeStaticTriSurfIndexes(srfTriangles_s *tri, int numIndexes);
void R_ResizeStaticTriSurfShadowVerts(srfTriangles_s *tri, int numVerts);
// Share the reference's array; the caller sets ambientSurface to the reference.
void R_ReferenceStaticTriSurfVerts(srfTriangles_s *tri, const srfTriangles_s *reference);
void R_ReferenceStaticTriSurfIndexes(srfTriangles_s *tri, const srfTriangles_s *reference);
void R_FreeStaticTriSurfSilIndexes(srfTriangles_s *tri);
void R_FreeStaticTriSurfIndexes(srfTriangles_s *tri);
void R_FreeStaticTriSurfSilEdges(srfTriangles_s *tri);

// Bytes for interactions and GPU shadows; null for n <= 0 or when none are left.
void *R_AllocInteractionBytes(int n);
void R_FreeInteractionBytes(void *p);

// ------------------------------------------------------------ whole surfaces

// A drop error for bad counts or an index outside the vertexes.
void R_RangeCheckIndexes(const srfTriangles_s *tri);
void R_BoundTriSurf(srfTriangles_s *tri);
// The vertexes and indexes of the surfaces one after the other, each
// surface's indexes raised by the vertexes before it; nothing else.
srfTriangles_s *R_MergeSurfaceList(const srfTriangles_s **surfaces, int numSurfaces);
srfTriangles_s *R_MergeTriangles(const srfTriangles_s *tri1, const srfTriangles_s *tri2);
// Turns the surface inside out: negated normals, the first two indexes of
// every triangle swapped. Tangents and silhouette indexes are left alone.
void R_ReverseTriangles(srfTriangles_s *tri);

// ------------------------------------------------------------ derivation and cleanup
// Each works in place on one surface. Apart from silIndexes (replaced) and
// facePlanes (reused), the array a builder makes must be absent beforehand.

// silIndexes: for every index the lowest vertex at exactly its position
// (with r_useSilRemap; else the index itself).
void R_CreateSilIndexes(srfTriangles_s *tri);
// dupVerts: pairs (vertex, the vertex whose position it takes for silhouettes).
void R_CreateDupVerts(srfTriangles_s *tri);
void R_DeriveFacePlanes(srfTriangles_s *tri);
// Normals smoothed across vertexes at the same position.
void R_CreateVertexNormals(srfTriangles_s *tri);
// silEdges, numSilEdges and perfectHull; the flag has no effect.
void R_IdentifySilEdges(srfTriangles_s *tri, bool omitCoplanarEdges);
// Tangents from the texture mapping; the normals are kept.
void R_DeriveTangentsWithoutNormals(srfTriangles_s *tri);
void R_BuildDominantTris(srfTriangles_s *tri);
void R_DeriveUnsmoothedTangents(srfTriangles_s *tri);
// Normals and smoothed tangents; the planes go to facePlanes when they exist
// or allocFacePlanes asks for them.
void R_DeriveTangents(srfTriangles_s *tri, bool allocFacePlanes);
void R_RemoveDuplicatedTriangles(srfTriangles_s *tri);
void R_RemoveDegenerateTriangles(srfTriangles_s *tri);
void R_TestDegenerateTextureSpace(srfTriangles_s *tri);
void R_RemoveUnusedVerts(srfTriangles_s *tri);
// Copies the vertexes used with both texture polarities for the mirrored triangles.
void R_DuplicateMirroredVertexes(srfTriangles_s *tri);
// The pipeline of static model surfaces.
void R_CleanupTriangles(srfTriangles_s *tri, bool createNormals, bool identifySilEdges, bool useUnsmoothedTangents);
// The index-level data shared by every instance of a deformed mesh.
deformInfo_s *R_BuildDeformInfo(int numVerts, const kaDrawVert *verts, int numIndexes, const int *indexes,
	bool useUnsmoothedTangents);

// ------------------------------------------------------------ deform information

void R_FreeDeformInfo(deformInfo_s *deformInfo);
int R_DeformInfoMemoryUsed(deformInfo_s *deformInfo);

// "showTriSurfMemory"
void R_ShowTriSurfMemory_f(const kaCmdArgs &args);

// The GPU shadow variant's hook, told before its block is freed.
void R_ForgetGpuShadow(const gpuShadow_s *gpuShadow);
