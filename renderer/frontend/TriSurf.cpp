// Triangle-surface records and their memory: allocation, sharing, resizing,
// immediate and deferred freeing, accounting, and the simple whole-surface
// operations.
#include "renderer/frontend/TriSurf.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "kalib/services/Common.h"
#include "kalib/math/Simd.h"
#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/Interaction.h"
#include "renderer/backend/VertexCache.h"

// A surface here is a zeroed record plus separately allocated arrays, and an array has to go back
// to the allocator it came from. Ownership is worked out at release: vertexes or indexes at the
// ambient surface's address are borrowed, and so are the index-derived arrays of a deformed
// surface. Freeing a surface while a frame exists only links its record into that frame's list;
// walking the list later returns the memory. R_InitTriSurfData has to run before the first
// allocation, and after R_ShutdownTriSurfData no surface pointer may be used.
kaBlockAlloc<srfTriangles_s, 256> srfTrianglesAllocator;
kaDynamicBlockAlloc<kaDrawVert, 1048576, 1024> triVertexAllocator;
kaDynamicBlockAlloc<int, 262144, 1024> triIndexAllocator;
kaDynamicBlockAlloc<shadowCache_s, 262144, 1024> triShadowVertexAllocator;
kaDynamicBlockAlloc<kaPlane, 131072, 1024> triPlaneAllocator;
// Holds ints like triIndexAllocator, but the two are separate heaps: a silhouette index block must
// not be handed to the other one's Free or Resize.
kaDynamicBlockAlloc<int, 131072, 1024> triSilIndexAllocator;
kaDynamicBlockAlloc<silEdge_t, 131072, 1024> triSilEdgeAllocator;
kaDynamicBlockAlloc<dominantTri_s, 65536, 1024> triDominantTrisAllocator;
// Raw bytes rather than typed elements, so users cast the blocks; a surface's gpuShadow block is
// returned here too.
kaDynamicBlockAlloc<unsigned char, 262144, 64> interactionAllocator;
kaDynamicBlockAlloc<int, 65536, 1024> triMirroredVertAllocator;
kaDynamicBlockAlloc<int, 65536, 1024> triDupVertAllocator;

// Points at room for MAX_SIL_EDGES edges between R_InitTriSurfData and R_ShutdownTriSurfData and
// is null after shutdown; numSilEdges is reset to zero at both ends.
silEdge_t *silEdges;
int numSilEdges;
kaHashIndex silEdgeHash(1024, MAX_SIL_EDGES);

namespace {

// Starts an allocator, locking its base blocks in memory when asked.
template <class alloc_t>
void InitAllocator(alloc_t &allocator, bool lock) {
	allocator.Init();
	allocator.SetLockBaseBlocks(lock);
}

// Calls f on every array allocator, in the order the memory report lists them
// and shutdown releases them; the interaction allocator comes after the
// dominant triangles when `interaction` is set.
template <class F>
void ForEachArrayAllocator(F f, bool interaction) {
	// The allocators are of different types, so f has to be generic, such as a lambda taking auto
	// &.
	f(triVertexAllocator);
	f(triIndexAllocator);
	f(triShadowVertexAllocator);
	f(triPlaneAllocator);
	f(triSilIndexAllocator);
	f(triSilEdgeAllocator);
	f(triDominantTrisAllocator);
	if (interaction) {
		f(interactionAllocator);
	}
	f(triMirroredVertAllocator);
	f(triDupVertAllocator);
}

// True when ptr is the data of a block of the allocator that is handed out.
template <class alloc_t, class type>
bool IsLiveBlock(const alloc_t &allocator, const type *ptr) {
	for (const auto *block = allocator.GetFirstBlock(); block; block = block->next) {
		if (block->GetMemory() == ptr) {
			// A block with a node is on the allocator's free list, so a matching address alone
			// does not prove the block is in use.
			return block->node == nullptr;
		}
	}
	return false;
}

// Sharing is recognised by address alone. The ambient surface is dereferenced, so its record must
// still be valid when a surface that refers to it is released or measured. Without an ambient
// surface the vertexes count as owned.
bool SharesVerts(const srfTriangles_s *tri) {
	return tri->ambientSurface && tri->verts == tri->ambientSurface->verts;
}

bool SharesIndexes(const srfTriangles_s *tri) {
	return tri->ambientSurface && tri->indexes == tri->ambientSurface->indexes;
}

}  // namespace

// ------------------------------------------------------------ life cycle

void R_InitTriSurfData() {
	silEdges = static_cast<silEdge_t *>(R_StaticAlloc(MAX_SIL_EDGES * int(sizeof(silEdge_t))));
	numSilEdges = 0;
	// the interaction bytes churn with every light move: they stay unlocked
	ForEachArrayAllocator([](auto &allocator) { InitAllocator(allocator, true); }, false);
	InitAllocator(interactionAllocator, false);
}

void R_ShutdownTriSurfData() {
	R_StaticFree(silEdges);
	silEdges = nullptr;
	numSilEdges = 0;
	silEdgeHash.Free();
	srfTrianglesAllocator.Shutdown();
	ForEachArrayAllocator([](auto &allocator) { allocator.Shutdown(); }, true);
}

void R_FreeDeferredTriSurfs(frameData_t *frame) {
	if (!frame) {
		return;
	}
	for (srfTriangles_s *tri = frame->firstDeferredFreeTriSurf; tri;) {
		// The link is read first because the release below gives the record itself back to its
		// allocator.
		srfTriangles_s *next = tri->nextDeferredFree;
		R_ReallyFreeStaticTriSurf(tri);
		tri = next;
	}
	// Both ends are cleared together; a stale tail would make the next R_FreeStaticTriSurf append
	// to a record that is already gone.
	frame->firstDeferredFreeTriSurf = nullptr;
	frame->lastDeferredFreeTriSurf = nullptr;
}

void R_PurgeTriSurfData(frameData_t *frame) {
	// The views of a frame whose commands are still queued draw the surfaces
	// waiting here (a map load captures the screen, then unloads the map and
	// begins the level load before the frame ends): they go at its end.
	if (!frame || !frame->cmdHead || !frame->cmdHead->next) {
		// Reached with no frame, with no command chain, or with a chain of a single command. A
		// null frame is passed on and ignored there.
		R_FreeDeferredTriSurfs(frame);
	}
	ForEachArrayAllocator([](auto &allocator) { allocator.FreeEmptyBaseBlocks(); }, true);
}

// ------------------------------------------------------------ records

srfTriangles_s *R_AllocStaticTriSurf() {
	srfTriangles_s *tri = srfTrianglesAllocator.Alloc();
	// Zeroing gives null array pointers and zero counts, which the asserts in the array allocation
	// functions and the ownership tests on release depend on.
	memset(static_cast<void *>(tri), 0, sizeof(*tri));
	return tri;
}

// Copies only the vertexes and indexes into arrays of the copy's own. Bounds, planes, silhouette
// data, caches and the ambient link stay zero, so the copy owns what it holds and the caller must
// derive the rest again.
srfTriangles_s *R_CopyStaticTriSurf(const srfTriangles_s *tri) {
	srfTriangles_s *copy = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(copy, tri->numVerts);
	R_AllocStaticTriSurfIndexes(copy, tri->numIndexes);
	if (copy->verts) {
		memcpy(copy->verts, tri->verts, size_t(tri->numVerts) * sizeof(kaDrawVert));
	}
	if (copy->indexes) {
		memcpy(copy->indexes, tri->indexes, size_t(tri->numIndexes) * sizeof(glIndex_t));
	}
	// an array the allocator could not supply counts as empty
	copy->numVerts = copy->verts ? tri->numVerts : 0;
	copy->numIndexes = copy->indexes ? tri->numIndexes : 0;
	return copy;
}

void R_FreeStaticTriSurf(srfTriangles_s *tri) {
	if (!tri) {
		return;
	}
	// The tail of the list has no link to tell it is waiting; freeing it again
	// would link it to itself, so it is caught by identity.
	if (tri->nextDeferredFree || (frameData && tri == frameData->lastDeferredFreeTriSurf)) {
		common->Error("R_FreeStaticTriSurf: freed a freed triangle");
	}
	if (!frameData) {
		// With no frame data there is no list to wait on, so the surface goes at once.
		R_ReallyFreeStaticTriSurf(tri);
		return;
	}
	tri->nextDeferredFree = nullptr;
	// Appending at the tail keeps release in the order of freeing: after A then B, first is A, A
	// links to B and last is B. A derived surface freed before its ambient surface is therefore
	// released while the ambient record can still be read.
	if (frameData->lastDeferredFreeTriSurf) {
		frameData->lastDeferredFreeTriSurf->nextDeferredFree = tri;
	} else {
		frameData->firstDeferredFreeTriSurf = tri;
	}
	frameData->lastDeferredFreeTriSurf = tri;
}

void R_ReallyFreeStaticTriSurf(srfTriangles_s *tri) {
	if (!tri) {
		return;
	}
	R_FreeStaticTriSurfVertexCaches(tri);
	if (!SharesVerts(tri)) {
		triVertexAllocator.Free(tri->verts);
	}
	// These six arrays of a deformed surface belong to its deformInfo_s, whose R_FreeDeformInfo
	// releases the same six. Freeing them here as well would release them twice.
	if (!tri->deformedSurface) {
		if (!SharesIndexes(tri)) {
			triIndexAllocator.Free(tri->indexes);
		}
		triSilIndexAllocator.Free(tri->silIndexes);
		triSilEdgeAllocator.Free(tri->silEdges);
		triDominantTrisAllocator.Free(tri->dominantTris);
		triMirroredVertAllocator.Free(tri->mirroredVerts);
		triDupVertAllocator.Free(tri->dupVerts);
	}
	triPlaneAllocator.Free(tri->facePlanes);
	triShadowVertexAllocator.Free(tri->shadowVertexes);
	if (tri->gpuShadow) {
		// The block is forgotten before it is freed, since its address can be handed out again for
		// something else.
		R_ForgetGpuShadow(tri->gpuShadow);
		interactionAllocator.Free(reinterpret_cast<unsigned char *>(tri->gpuShadow));
	}
	srfTrianglesAllocator.Free(tri);
}

void R_FreeStaticTriSurfVertexCaches(srfTriangles_s *tri) {
	// The ambient link decides which vertex cache the surface owns: a surface with one gives up
	// its lightingCache and leaves ambientCache alone, a surface without one gives up
	// ambientCache.
	if (tri->ambientSurface) {
		vertexCache.Free(tri->lightingCache);
		tri->lightingCache = nullptr;
	} else {
		vertexCache.Free(tri->ambientCache);
		tri->ambientCache = nullptr;
		tri->ambientCacheIsFrameTemp = false;
	}
	if (tri->indexCache) {
		vertexCache.Free(tri->indexCache);
		tri->indexCache = nullptr;
	}
	// a surface with neither array draws another surface's shadow cache
	if (tri->shadowCache && (tri->verts || tri->shadowVertexes)) {
		vertexCache.Free(tri->shadowCache);
		tri->shadowCache = nullptr;
	}
}

int R_TriSurfMemory(const srfTriangles_s *tri) {
	// LIGHT_TRIS_DEFERRED is a marker value and not a surface, so it has to be caught before any
	// field is read.
	if (!tri || tri == LIGHT_TRIS_DEFERRED) {
		return 0;
	}
	int total = 0;
	// A surface with shadowVertexes uses numVerts to count those, so the branches exclude each
	// other and the count is not charged twice.
	if (tri->shadowVertexes) {
		total += tri->numVerts * int(sizeof(shadowCache_s));
	} else if (tri->verts && !SharesVerts(tri)) {
		total += tri->numVerts * int(sizeof(kaDrawVert));
	}
	if (tri->facePlanes) {
		// One plane per triangle: 36 indexes account for 12 planes.
		total += tri->numIndexes / 3 * int(sizeof(kaPlane));
	}
	if (tri->indexes && !SharesIndexes(tri)) {
		total += tri->numIndexes * int(sizeof(glIndex_t));
	}
	if (tri->silIndexes) {
		total += tri->numIndexes * int(sizeof(glIndex_t));
	}
	if (tri->silEdges) {
		total += tri->numSilEdges * int(sizeof(silEdge_t));
	}
	if (tri->dominantTris) {
		total += tri->numVerts * int(sizeof(dominantTri_s));
	}
	if (tri->mirroredVerts) {
		total += tri->numMirroredVerts * int(sizeof(int));
	}
	if (tri->dupVerts) {
		// A duplicate is stored as a pair of ints, so 5 duplicates count as 10 ints.
		total += tri->numDupVerts * 2 * int(sizeof(int));
	}
	return total + int(sizeof(*tri));
}

// Searches the allocators' block lists for the arrays the surface owns, so the cost grows with the
// number of blocks. The outcome is reported only through the assert, which NDEBUG builds drop;
// when several arrays fail, the last one tested is named.
void R_CheckStaticTriSurfMemory(const srfTriangles_s *tri) {
	if (!tri) {
		return;
	}
	const char *error = NULL;
	if (tri->verts && !SharesVerts(tri) && !IsLiveBlock(triVertexAllocator, tri->verts)) {
		error = "verts";
	}
	if (tri->indexes && !tri->deformedSurface && !SharesIndexes(tri) &&
		!IsLiveBlock(triIndexAllocator, tri->indexes)) {
		error = "indexes";
	}
	if (tri->shadowVertexes && !IsLiveBlock(triShadowVertexAllocator, tri->shadowVertexes)) {
		error = "shadowVertexes";
	}
	assert( error == NULL );
	(void)error;
}

// ------------------------------------------------------------ arrays

void R_AllocStaticTriSurfVerts(srfTriangles_s *tri, int numVerts) {
	// Allocating over an existing array would lose its block; R_ResizeStaticTriSurfVerts is the
	// way to change the size. numVerts in the record is left for the caller to set.
	assert( tri->verts == NULL );
	tri->verts = triVertexAllocator.Alloc(numVerts);
}

void R_AllocStaticTriSurfIndexes(srfTriangles_s *tri, int numIndexes) {
	assert( tri->indexes == NULL );
	tri->indexes = triIndexAllocator.Alloc(numIndexes);
}

void R_AllocStaticTriSurfShadowVerts(srfTriangles_s *tri, int numVerts) {
	assert( tri->shadowVertexes == NULL );
	tri->shadowVertexes = triShadowVertexAllocator.Alloc(numVerts);
}

void R_AllocStaticTriSurfPlanes(srfTriangles_s *tri, int numIndexes) {
	// Unlike the vertex and index allocations this replaces planes already present. The count
	// passed is of indexes, and the new planes are not computed here.
	triPlaneAllocator.Free(tri->facePlanes);
	tri->facePlanes = triPlaneAllocator.Alloc(numIndexes / 3);
}

void R_ResizeStaticTriSurfVerts(srfTriangles_s *tri, int numVerts) {
	// The result may be at another address, so pointers taken earlier, including those of surfaces
	// that share the array, must be refreshed. The record's numVerts is not changed.
	tri->verts = triVertexAllocator.Resize(tri->verts, numVerts);
}

void R_ResizeStaticTriSurfIndexes(srfTriangles_s *tri, int numIndexes) {
	tri->indexes = triIndexAllocator.Resize(tri->indexes, numIndexes);
}

void R_ResizeStaticTriSurfShadowVerts(srfTriangles_s *tri, int numVerts) {
	tri->shadowVertexes = triShadowVertexAllocator.Resize(tri->shadowVertexes, numVerts);
}

void R_ReferenceStaticTriSurfVerts(srfTriangles_s *tri, const srfTriangles_s *reference) {
	// Only the pointer is taken; any array already held is not freed. Release treats the vertexes
	// as borrowed only if ambientSurface points to a surface with this same array, so the caller
	// must see to that link.
	tri->verts = reference->verts;
}

void R_ReferenceStaticTriSurfIndexes(srfTriangles_s *tri, const srfTriangles_s *reference) {
	tri->indexes = reference->indexes;
}

void R_FreeStaticTriSurfSilIndexes(srfTriangles_s *tri) {
	triSilIndexAllocator.Free(tri->silIndexes);
	tri->silIndexes = nullptr;
}

void R_FreeStaticTriSurfIndexes(srfTriangles_s *tri) {
	// There is no sharing test here, so call it only for a surface that owns its indexes. The
	// pointer is cleared so that releasing the record later does not free the block again.
	triIndexAllocator.Free(tri->indexes);
	tri->indexes = nullptr;
}

void R_FreeStaticTriSurfSilEdges(srfTriangles_s *tri) {
	triSilEdgeAllocator.Free(tri->silEdges);
	tri->silEdges = nullptr;
	tri->numSilEdges = 0;
}

void *R_AllocInteractionBytes(int n) {
	// A zero or negative size gives null instead of reaching the allocator.
	return n > 0 ? interactionAllocator.Alloc(n) : nullptr;
}

void R_FreeInteractionBytes(void *p) {
	interactionAllocator.Free(static_cast<unsigned char *>(p));
}

// ------------------------------------------------------------ whole surfaces

void R_RangeCheckIndexes(const srfTriangles_s *tri) {
	if (tri->numIndexes < 0) {
		common->Error("R_RangeCheckIndexes: numIndexes < 0");
	}
	if (tri->numVerts < 0) {
		common->Error("R_RangeCheckIndexes: numVerts < 0");
	}
	if (tri->numIndexes % 3) {
		common->Error("R_RangeCheckIndexes: numIndexes %% 3");
	}
	for (int i = 0; i < tri->numIndexes; i++) {
		// Valid indexes run from 0 to numVerts - 1: with 24 vertexes, 23 passes and 24 is an
		// error.
		if (tri->indexes[i] < 0 || tri->indexes[i] >= tri->numVerts) {
			kaLib::Error(CAUSE_OUT_OF_RANGE, "R_RangeCheckIndexes: index out of range");
		}
	}
}

void R_BoundTriSurf(srfTriangles_s *tri) {
	// Reads verts, so it is not for a surface that holds only shadowVertexes.
	SIMDProcessor->MinMax(tri->bounds[0], tri->bounds[1], tri->verts, tri->numVerts);
}

srfTriangles_s *R_MergeSurfaceList(const srfTriangles_s **surfaces, int numSurfaces) {
	int totalVerts = 0;
	int totalIndexes = 0;
	for (int i = 0; i < numSurfaces; i++) {
		totalVerts += surfaces[i]->numVerts;
		totalIndexes += surfaces[i]->numIndexes;
	}
	// The totals are summed first so that both arrays are allocated once at their final size. The
	// merged record's bounds stay zero until the caller computes them.
	srfTriangles_s *merged = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(merged, totalVerts);
	R_AllocStaticTriSurfIndexes(merged, totalIndexes);
	if (!merged->verts || !merged->indexes) {
		// what the allocators could not supply leaves an empty surface
		R_ResizeStaticTriSurfVerts(merged, 0);
		R_ResizeStaticTriSurfIndexes(merged, 0);
		return merged;
	}
	merged->numVerts = totalVerts;
	merged->numIndexes = totalIndexes;
	int vertBase = 0;
	int indexBase = 0;
	for (int i = 0; i < numSurfaces; i++) {
		const srfTriangles_s *tri = surfaces[i];
		// An empty surface may have no vertex array, and memcpy must not be given a null pointer
		// even for zero bytes.
		if (tri->numVerts > 0) {
			memcpy(merged->verts + vertBase, tri->verts, size_t(tri->numVerts) * sizeof(kaDrawVert));
		}
		for (int j = 0; j < tri->numIndexes; j++) {
			// Indexes are shifted by the vertexes already copied: after a first surface of 4
			// vertexes, index 0 of the second becomes 4.
			merged->indexes[indexBase + j] = tri->indexes[j] + vertBase;
		}
		vertBase += tri->numVerts;
		indexBase += tri->numIndexes;
	}
	return merged;
}

srfTriangles_s *R_MergeTriangles(const srfTriangles_s *tri1, const srfTriangles_s *tri2) {
	const srfTriangles_s *surfaces[2] = {tri1, tri2};
	return R_MergeSurfaceList(surfaces, 2);
}

void R_ReverseTriangles(srfTriangles_s *tri) {
	// Normals and winding are turned together so that lighting and facing still agree. The arrays
	// are changed in place, which also changes any surface sharing them; face planes and
	// silhouette data are not updated.
	for (int i = 0; i < tri->numVerts; i++) {
		tri->verts[i].normal = vec3_origin - tri->verts[i].normal;
	}
	for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
		// Swapping the first two corners reverses the winding: 0, 1, 2 becomes 1, 0, 2.
		const glIndex_t first = tri->indexes[i];
		tri->indexes[i] = tri->indexes[i + 1];
		tri->indexes[i + 1] = first;
	}
}

// ------------------------------------------------------------ deform information

void R_FreeDeformInfo(deformInfo_s *deformInfo) {
	// Deformed surfaces borrow these arrays by pointer, so they must be finished with them before
	// this runs. The argument itself must not be null.
	triIndexAllocator.Free(deformInfo->indexes);
	triSilIndexAllocator.Free(deformInfo->silIndexes);
	triSilEdgeAllocator.Free(deformInfo->silEdges);
	triDominantTrisAllocator.Free(deformInfo->dominantTris);
	triMirroredVertAllocator.Free(deformInfo->mirroredVerts);
	triDupVertAllocator.Free(deformInfo->dupVerts);
	R_StaticFree(deformInfo);
}

int R_DeformInfoMemoryUsed(deformInfo_s *deformInfo) {
	int total = 0;
	if (deformInfo->indexes) {
		total += deformInfo->numIndexes * int(sizeof(glIndex_t));
	}
	if (deformInfo->silIndexes) {
		total += deformInfo->numIndexes * int(sizeof(glIndex_t));
	}
	if (deformInfo->silEdges) {
		total += deformInfo->numSilEdges * int(sizeof(silEdge_t));
	}
	if (deformInfo->dominantTris) {
		// Dominant triangles are kept per output vertex, so numOutputVerts is the count here.
		total += deformInfo->numOutputVerts * int(sizeof(dominantTri_s));
	}
	if (deformInfo->mirroredVerts) {
		total += deformInfo->numMirroredVerts * int(sizeof(int));
	}
	if (deformInfo->dupVerts) {
		total += deformInfo->numDupVerts * 2 * int(sizeof(int));
	}
	return total + int(sizeof(*deformInfo));
}

// ------------------------------------------------------------ the memory report

namespace {

template <class alloc_t>
void PrintAllocator(const alloc_t &allocator, const char *what) {
	common->Printf("%6d kB %s memory (%d kB free in %d blocks, %d empty base blocks)\n",
		allocator.GetBaseBlockMemory() / 1024, what, allocator.GetFreeBlockMemory() / 1024,
		allocator.GetNumFreeBlocks(), allocator.CountEmptyBaseBlocks());
}

}  // namespace

void R_ShowTriSurfMemory_f(const kaCmdArgs &) {
	// Records are counted by those in use, while the array lines below show whole base blocks
	// including their free space.
	const int recordBytes = srfTrianglesAllocator.GetAllocCount() * int(sizeof(srfTriangles_s));
	common->Printf("%6i kB in %d triangle surfaces\n", recordBytes / 1024, srfTrianglesAllocator.GetAllocCount());
	PrintAllocator(triVertexAllocator, "vertex");
	PrintAllocator(triIndexAllocator, "index");
	PrintAllocator(triShadowVertexAllocator, "shadow vert");
	PrintAllocator(triPlaneAllocator, "tri plane");
	PrintAllocator(triSilIndexAllocator, "sil index");
	PrintAllocator(triSilEdgeAllocator, "sil edge");
	PrintAllocator(triDominantTrisAllocator, "dominant tri");
	PrintAllocator(triMirroredVertAllocator, "mirror vert");
	PrintAllocator(triDupVertAllocator, "dup vert");
	int total = recordBytes;
	// The interaction bytes are left out of the total, as they are from the lines above. Kilobytes
	// are rounded down line by line, so the printed figures may add up to slightly less than the
	// total.
	ForEachArrayAllocator([&total](const auto &allocator) { total += allocator.GetBaseBlockMemory(); }, false);
	common->Printf("%6i kB total triangle memory\n", total / 1024);
}
