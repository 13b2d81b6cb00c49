// Triangle-surface records: allocation and free counts, ownership of shared
// arrays, deferred frees at the frame's end, memory accounting and the
// whole-surface operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "kalib/CmdArgs.h"
#include "kalib/services/CmdSystem.h"
#include "renderer/FrameData.h"
#include "renderer/frontend/TriSurf.h"
#include "support/RendererDoubles.h"

namespace {

using tavro_test::RendererServices;

// Checks who owns what in a surface record, mostly by counting the blocks each pool has handed out
// before and after a call. The helpers build a plain surface, add the remaining index-level arrays
// and take the pool counts as one list that compares in a single step. Frame data is not started
// by the fixture: without it a free takes effect at once, and a test that wants deferred frees
// starts it itself. Surfaces left waiting at the end are still in the pools, so frame data shuts
// down before them.
class TriSurf : public ::testing::Test {
protected:
	void SetUp() override { R_InitTriSurfData(); }
	void TearDown() override {
		// Also runs after tests that did not start frame data, so it has to cope with there being
		// none.
		R_ShutdownFrameData();
		R_ShutdownTriSurfData();
	}

	// A surface of n vertexes at (i, 2i, -i) with normals (0, 0, 1) and the
	// given indexes.
	static srfTriangles_s *Surface(int numVerts, std::initializer_list<int> indexes) {
		srfTriangles_s *tri = R_AllocStaticTriSurf();
		R_AllocStaticTriSurfVerts(tri, numVerts);
		R_AllocStaticTriSurfIndexes(tri, int(indexes.size()));
		tri->numVerts = numVerts;
		tri->numIndexes = int(indexes.size());
		for (int i = 0; i < numVerts; i++) {
			// Clears the members not set below as well; the copy test compares whole vertexes byte
			// by byte.
			memset(static_cast<void *>(&tri->verts[i]), 0, sizeof(kaDrawVert));
			tri->verts[i].xyz.Set(float(i), float(2 * i), float(-i));
			tri->verts[i].normal.Set(0.0f, 0.0f, 1.0f);
			tri->verts[i].tangents[0].Set(1.0f, 0.0f, 0.0f);
		}
		int n = 0;
		for (int index : indexes) {
			tri->indexes[n++] = index;
		}
		return tri;
	}

	// The blocks handed out by every array allocator, in one number per allocator.
	static std::vector<int> UsedBlocks() {
		// The order matters to anyone reading a failed comparison: vertexes, indexes, shadow
		// vertexes, planes, silhouette indexes, silhouette edges, dominant triangles, interaction
		// bytes, mirrored vertexes, duplicated vertexes. The surface records have an allocator of
		// their own that is not in the list; tests ask its GetAllocCount.
		return {triVertexAllocator.GetNumUsedBlocks(), triIndexAllocator.GetNumUsedBlocks(),
			triShadowVertexAllocator.GetNumUsedBlocks(), triPlaneAllocator.GetNumUsedBlocks(),
			triSilIndexAllocator.GetNumUsedBlocks(), triSilEdgeAllocator.GetNumUsedBlocks(),
			triDominantTrisAllocator.GetNumUsedBlocks(), interactionAllocator.GetNumUsedBlocks(),
			triMirroredVertAllocator.GetNumUsedBlocks(), triDupVertAllocator.GetNumUsedBlocks()};
	}

	// Gives the surface one block of every index-level array it owns.
	static void AddIndexLevelArrays(srfTriangles_s *tri) {
		// Needs numIndexes and numVerts to be set already, as two of the sizes come from them. The
		// arrays stay unfilled, so they serve for counting and freeing only.
		tri->silIndexes = triSilIndexAllocator.Alloc(tri->numIndexes);
		tri->silEdges = triSilEdgeAllocator.Alloc(2);
		tri->numSilEdges = 2;
		tri->dominantTris = triDominantTrisAllocator.Alloc(tri->numVerts);
		tri->mirroredVerts = triMirroredVertAllocator.Alloc(1);
		tri->numMirroredVerts = 1;
		// A duplicated vertex is a pair of indexes, so two entries make a count of 1.
		tri->dupVerts = triDupVertAllocator.Alloc(2);
		tri->numDupVerts = 1;
	}

	RendererServices services;
};

TEST_F(TriSurf, RecordsComeZeroedAndEveryArrayGoesBackWithTheRecord) {
	const std::vector<int> none = UsedBlocks();
	// a record handed back dirty must come out zero again
	srfTriangles_s *dirty = R_AllocStaticTriSurf();
	memset(static_cast<void *>(dirty), 0x5a, sizeof(*dirty));
	dirty->nextDeferredFree = nullptr;
	dirty->ambientSurface = nullptr;
	// Goes straight to the record allocator: R_ReallyFreeStaticTriSurf would take the 0x5a bytes
	// for array pointers and free them.
	srfTrianglesAllocator.Free(dirty);
	srfTriangles_s *tri = R_AllocStaticTriSurf();
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(tri);
	// Looks at every byte, padding included, so a member added later is covered too. If the
	// allocator hands out the same record again, any 0x5a left over shows here.
	for (size_t i = 0; i < sizeof(*tri); i++) ASSERT_EQ(bytes[i], 0) << i;
	EXPECT_EQ(srfTrianglesAllocator.GetAllocCount(), 1);

	// counts of zero or less leave the arrays null; fewer than 3 indexes give no planes
	R_AllocStaticTriSurfVerts(tri, 0);
	R_AllocStaticTriSurfIndexes(tri, -3);
	R_AllocStaticTriSurfShadowVerts(tri, 0);
	R_AllocStaticTriSurfPlanes(tri, 2);
	EXPECT_EQ(tri->verts, nullptr);
	EXPECT_EQ(tri->indexes, nullptr);
	EXPECT_EQ(tri->shadowVertexes, nullptr);
	EXPECT_EQ(tri->facePlanes, nullptr);
	EXPECT_EQ(UsedBlocks(), none);

	R_AllocStaticTriSurfVerts(tri, 4);
	R_AllocStaticTriSurfIndexes(tri, 6);
	// The allocation calls take their sizes as arguments; these counts are what
	// AddIndexLevelArrays goes by.
	tri->numVerts = 4;
	tri->numIndexes = 6;
	R_AllocStaticTriSurfShadowVerts(tri, 8);
	R_AllocStaticTriSurfPlanes(tri, 6);
	const kaPlane *firstPlanes = tri->facePlanes;
	R_AllocStaticTriSurfPlanes(tri, 6);  // replaces, does not leak
	// Without this a first call that allocated nothing would also leave one block in use.
	EXPECT_NE(firstPlanes, nullptr);
	EXPECT_EQ(triPlaneAllocator.GetNumUsedBlocks(), 1);
	AddIndexLevelArrays(tri);
	// The GPU shadow data comes from the interaction pool and belongs to the record, which
	// accounts for the eighth 1 in the list below.
	tri->gpuShadow = static_cast<gpuShadow_s *>(R_AllocInteractionBytes(128));
	EXPECT_EQ(UsedBlocks(), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
	R_CheckStaticTriSurfMemory(tri);
	R_CheckStaticTriSurfMemory(nullptr);

	R_ReallyFreeStaticTriSurf(tri);
	EXPECT_EQ(UsedBlocks(), none);
	EXPECT_EQ(srfTrianglesAllocator.GetAllocCount(), 0);
	// Both ways of freeing accept null.
	R_ReallyFreeStaticTriSurf(nullptr);
	R_FreeStaticTriSurf(nullptr);
}

TEST_F(TriSurf, SharedAndBorrowedArraysOutliveTheSurfacesThatUseThem) {
	srfTriangles_s *ambient = Surface(3, {0, 1, 2});
	const std::vector<int> ambientOnly = UsedBlocks();

	// the lit triangles of an interaction share both arrays of their ambient surface
	srfTriangles_s *light = R_AllocStaticTriSurf();
	R_ReferenceStaticTriSurfVerts(light, ambient);
	R_ReferenceStaticTriSurfIndexes(light, ambient);
	// The link to the owner marks the shared arrays as borrowed. A surface without it owns its
	// arrays, and freeing it would hand back the blocks ambient still uses.
	light->ambientSurface = ambient;
	light->numVerts = 3;
	light->numIndexes = 3;
	// Borrowed arrays count for nothing, so only the record itself is left.
	EXPECT_EQ(R_TriSurfMemory(light), int(sizeof(srfTriangles_s)));
	R_ReallyFreeStaticTriSurf(light);
	EXPECT_EQ(UsedBlocks(), ambientOnly);
	EXPECT_EQ(ambient->verts[2].xyz, kaVec3(2.0f, 4.0f, -2.0f));
	EXPECT_EQ(ambient->indexes[2], 2);

	// a light surface with its own culled index list frees that one only
	light = R_AllocStaticTriSurf();
	R_ReferenceStaticTriSurfVerts(light, ambient);
	light->ambientSurface = ambient;
	// This list differs from the ambient one, so it belongs to the light surface even though
	// ambientSurface is set.
	R_AllocStaticTriSurfIndexes(light, 3);
	R_ReallyFreeStaticTriSurf(light);
	EXPECT_EQ(UsedBlocks(), ambientOnly);

	// instances of a deformed mesh borrow the index-level arrays of its deform info
	deformInfo_s *info = static_cast<deformInfo_s *>(R_ClearedStaticAlloc(sizeof(deformInfo_s)));
	info->numIndexes = 3;
	info->numOutputVerts = 3;
	info->indexes = triIndexAllocator.Alloc(3);
	info->silIndexes = triSilIndexAllocator.Alloc(3);
	info->silEdges = triSilEdgeAllocator.Alloc(3);
	info->numSilEdges = 3;
	info->dominantTris = triDominantTrisAllocator.Alloc(3);
	info->mirroredVerts = triMirroredVertAllocator.Alloc(1);
	info->numMirroredVerts = 1;
	info->dupVerts = triDupVertAllocator.Alloc(2);
	info->numDupVerts = 1;
	// In order: indexes 12, silhouette indexes 12, silhouette edges 48, dominant triangles 60, one
	// mirrored vertex 4 and one duplicate pair 8, together 144 bytes on top of the record.
	EXPECT_EQ(R_DeformInfoMemoryUsed(info),
		int(3 * 4 + 3 * 4 + 3 * 16 + 3 * 20 + 1 * 4 + 1 * 8 + sizeof(deformInfo_s)));
	const std::vector<int> withInfo = UsedBlocks();
	// The second round shows that the first instance's free left the borrowed arrays usable for
	// the next one.
	for (int instance = 0; instance < 2; instance++) {
		srfTriangles_s *deformed = R_AllocStaticTriSurf();
		R_AllocStaticTriSurfVerts(deformed, 3);
		// This flag keeps the six arrays below from being freed with the instance; its vertexes
		// are its own and do go back.
		deformed->deformedSurface = true;
		deformed->indexes = info->indexes;
		deformed->silIndexes = info->silIndexes;
		deformed->silEdges = info->silEdges;
		deformed->dominantTris = info->dominantTris;
		deformed->mirroredVerts = info->mirroredVerts;
		deformed->dupVerts = info->dupVerts;
		R_ReallyFreeStaticTriSurf(deformed);
		EXPECT_EQ(UsedBlocks(), withInfo) << instance;
	}
	// The owner goes last, after the instances that pointed into it.
	R_FreeDeformInfo(info);
	EXPECT_EQ(UsedBlocks(), ambientOnly);
	R_ReallyFreeStaticTriSurf(ambient);
}

TEST_F(TriSurf, VertexCacheHandlesThatAreNotTheSurfacesOwnStay) {
	// An address that must not be followed: code that tried to free this cache would touch invalid
	// memory rather than pass unnoticed.
	vertCache_s *const fake = reinterpret_cast<vertCache_s *>(intptr_t(64));
	// a surface with an ambient surface draws that surface's ambient cache and
	// owns only its lighting cache; one without vertexes borrows its shadow cache
	srfTriangles_s ambient = {};
	srfTriangles_s tri = {};
	tri.ambientSurface = &ambient;
	tri.ambientCache = fake;
	tri.shadowCache = fake;
	tri.ambientCacheIsFrameTemp = true;
	R_FreeStaticTriSurfVertexCaches(&tri);
	EXPECT_EQ(tri.ambientCache, fake);
	EXPECT_EQ(tri.shadowCache, fake);
	EXPECT_TRUE(tri.ambientCacheIsFrameTemp);
	EXPECT_EQ(tri.lightingCache, nullptr);

	// without an ambient surface the flag of the (null) ambient cache is cleared
	tri.ambientSurface = nullptr;
	tri.ambientCache = nullptr;
	R_FreeStaticTriSurfVertexCaches(&tri);
	EXPECT_FALSE(tri.ambientCacheIsFrameTemp);
	EXPECT_EQ(tri.shadowCache, fake);
}

TEST_F(TriSurf, FreesDuringAFrameWaitForItsEndInOrder) {
	srfTriangles_s *a = Surface(3, {0, 1, 2});
	srfTriangles_s *b = Surface(3, {0, 1, 2});
	srfTriangles_s *c = Surface(3, {0, 1, 2});
	// without frame data a free is immediate
	R_FreeStaticTriSurf(c);
	EXPECT_EQ(srfTrianglesAllocator.GetAllocCount(), 2);

	// From here on a free only puts the surface on the frame's list, so records and vertex blocks
	// stay counted until the frame ends.
	R_InitFrameData();
	R_FreeStaticTriSurf(a);
	R_FreeStaticTriSurf(b);
	EXPECT_EQ(srfTrianglesAllocator.GetAllocCount(), 2);
	EXPECT_EQ(triVertexAllocator.GetNumUsedBlocks(), 2);
	// The list is linked through the records themselves, first freed first, with a null pointer
	// after the last.
	EXPECT_EQ(frameData->firstDeferredFreeTriSurf, a);
	EXPECT_EQ(a->nextDeferredFree, b);
	EXPECT_EQ(frameData->lastDeferredFreeTriSurf, b);
	EXPECT_EQ(b->nextDeferredFree, nullptr);

	// Ending the frame empties the list; the pools then hold nothing, because c went earlier.
	R_ToggleSmpFrame();
	EXPECT_EQ(srfTrianglesAllocator.GetAllocCount(), 0);
	EXPECT_EQ(triVertexAllocator.GetNumUsedBlocks(), 0);
	EXPECT_EQ(triIndexAllocator.GetNumUsedBlocks(), 0);
	EXPECT_EQ(frameData->firstDeferredFreeTriSurf, nullptr);
	EXPECT_EQ(frameData->lastDeferredFreeTriSurf, nullptr);
	R_FreeDeferredTriSurfs(nullptr);
}

TEST_F(TriSurf, FreeingAWaitingSurfaceAgainIsAnError) {
	R_InitFrameData();
	srfTriangles_s *a = Surface(3, {0, 1, 2});
	srfTriangles_s *b = Surface(3, {0, 1, 2});
	R_FreeStaticTriSurf(a);
	R_FreeStaticTriSurf(b);
	// in the middle of the list, and at its tail, where a second free would
	// link the surface to itself
	for (srfTriangles_s *again : {a, b}) {
		// Surface a carries a link to b, but b is the tail and its link is null, so the link alone
		// cannot tell that it is waiting.
		EXPECT_THROW(R_FreeStaticTriSurf(again), kaException);
		EXPECT_EQ(services.services.common.lastError, "R_FreeStaticTriSurf: freed a freed triangle");
	}
	EXPECT_EQ(frameData->lastDeferredFreeTriSurf, b);
	EXPECT_EQ(b->nextDeferredFree, nullptr);
	// The refused frees left the list intact, so each surface is released exactly once.
	R_ToggleSmpFrame();
	EXPECT_EQ(srfTrianglesAllocator.GetAllocCount(), 0);
}

TEST_F(TriSurf, PurgeFreesTheWaitingSurfacesAndTheEmptyBaseBlocks) {
	R_InitFrameData();
	srfTriangles_s *kept = Surface(3, {0, 1, 2});
	srfTriangles_s *waiting = Surface(4000, {0, 1, 2});
	void *bytes = R_AllocInteractionBytes(300000);  // a base block of its own
	// Freed at once, unlike the surface below, but the emptied base block stays with the pool
	// until the purge.
	R_FreeInteractionBytes(bytes);
	R_FreeStaticTriSurf(waiting);
	EXPECT_EQ(interactionAllocator.GetNumBaseBlocks(), 1);
	R_PurgeTriSurfData(frameData);
	EXPECT_EQ(srfTrianglesAllocator.GetAllocCount(), 1);
	EXPECT_EQ(frameData->firstDeferredFreeTriSurf, nullptr);
	EXPECT_EQ(interactionAllocator.GetNumBaseBlocks(), 0);
	// the base block still holding the kept surface's vertexes stays
	EXPECT_EQ(triVertexAllocator.GetNumBaseBlocks(), 1);
	EXPECT_EQ(kept->verts[1].xyz, kaVec3(1.0f, 2.0f, -1.0f));
	R_ReallyFreeStaticTriSurf(kept);
	// Null means that there is no frame list to empty; the empty base blocks are released all the
	// same.
	R_PurgeTriSurfData(nullptr);
	EXPECT_EQ(triVertexAllocator.GetNumBaseBlocks(), 0);
	EXPECT_EQ(triIndexAllocator.GetNumBaseBlocks(), 0);
}

TEST_F(TriSurf, InteractionBytes) {
	EXPECT_EQ(R_AllocInteractionBytes(0), nullptr);
	EXPECT_EQ(R_AllocInteractionBytes(-5), nullptr);
	void *p = R_AllocInteractionBytes(100);
	ASSERT_NE(p, nullptr);
	// Writes the whole requested length, so a block that is too short can show up as damage in the
	// pool.
	memset(p, 1, 100);
	EXPECT_EQ(interactionAllocator.GetNumUsedBlocks(), 1);
	R_FreeInteractionBytes(p);
	R_FreeInteractionBytes(nullptr);
	EXPECT_EQ(interactionAllocator.GetNumUsedBlocks(), 0);
}

TEST_F(TriSurf, MemoryOfASurfaceCountsWhatItOwns) {
	EXPECT_EQ(R_TriSurfMemory(nullptr), 0);
	// All bits set is not the address of a record; it counts as zero and must not be read through.
	EXPECT_EQ(R_TriSurfMemory(reinterpret_cast<const srfTriangles_s *>(intptr_t(-1))), 0);

	srfTriangles_s *tri = Surface(4, {0, 1, 2, 0, 2, 3});
	const int record = int(sizeof(srfTriangles_s));
	// A vertex takes 60 bytes and an index 4, so 240 + 24 on top of the record.
	EXPECT_EQ(R_TriSurfMemory(tri), record + 4 * 60 + 6 * 4);
	// Takes the index count, not the triangle count: 6 indexes give 2 planes.
	R_AllocStaticTriSurfPlanes(tri, tri->numIndexes);
	AddIndexLevelArrays(tri);
	// planes 2 x 16, sil indexes 6 x 4, sil edges 2 x 16, dominant tris 4 x 20,
	// mirrored 1 x 4, dup pairs 1 x 8
	EXPECT_EQ(R_TriSurfMemory(tri), record + 4 * 60 + 6 * 4 + 32 + 24 + 32 + 80 + 4 + 8);
	R_ReallyFreeStaticTriSurf(tri);

	// a shadow volume counts its shadow vertexes in place of vertexes
	srfTriangles_s *shadow = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfShadowVerts(shadow, 10);
	R_AllocStaticTriSurfIndexes(shadow, 12);
	shadow->numVerts = 10;
	shadow->numIndexes = 12;
	// A shadow vertex takes 16 bytes, so 160 + 48 on top of the record.
	EXPECT_EQ(R_TriSurfMemory(shadow), record + 10 * 16 + 12 * 4);
	R_ReallyFreeStaticTriSurf(shadow);
}

TEST_F(TriSurf, TheMemoryReportListsTheAllocators) {
	srfTriangles_s *a = Surface(3, {0, 1, 2});
	srfTriangles_s *b = Surface(3, {0, 1, 2});
	// Drops what was printed before, because the first line is compared at the very start of the
	// text.
	services.services.common.printed.clear();
	R_ShowTriSurfMemory_f(kaCmdArgs());
	const std::string &out = services.services.common.printed;
	const int records = 2 * int(sizeof(srfTriangles_s));
	char first[64], last[64];
	snprintf(first, sizeof(first), "%6i kB in 2 triangle surfaces\n", records / 1024);
	// The total counts whole base blocks and not the bytes in use: one of 1048576 for vertexes,
	// one of 262144 for indexes, plus the two records.
	snprintf(last, sizeof(last), "%6i kB total triangle memory\n", (1048576 + 262144 + records) / 1024);
	EXPECT_EQ(out.substr(0, strlen(first)), first);
	EXPECT_EQ(out.substr(out.size() - strlen(last)), last);
	const char *lines[] = {"vertex", "index", "shadow vert", "tri plane", "sil index", "sil edge",
		"dominant tri", "mirror vert", "dup vert"};
	size_t at = 0;
	for (const char *what : lines) {
		// Each search starts where the last one hit, so the lines have to come in this order. The
		// interaction pool is not among them.
		at = out.find(std::string(" kB ") + what + " memory (", at);
		EXPECT_NE(at, std::string::npos) << what;
	}
	char vertexLine[128];
	// The 1024 kB are the single vertex base block; the free part depends on the allocator's own
	// overhead, so it is asked for instead of written out.
	snprintf(vertexLine, sizeof(vertexLine), "  1024 kB vertex memory (%d kB free in 1 blocks, 0 empty base blocks)\n",
		triVertexAllocator.GetFreeBlockMemory() / 1024);
	EXPECT_NE(out.find(vertexLine), std::string::npos) << out;
	EXPECT_NE(out.find("     0 kB shadow vert memory (0 kB free in 0 blocks, 0 empty base blocks)\n"), std::string::npos);
	R_ReallyFreeStaticTriSurf(a);
	R_ReallyFreeStaticTriSurf(b);
}

TEST_F(TriSurf, ResizeKeepsTheLeadingContents) {
	srfTriangles_s *tri = R_AllocStaticTriSurf();
	R_ResizeStaticTriSurfIndexes(tri, 3);  // a null array is allocated
	ASSERT_NE(tri->indexes, nullptr);
	for (int i = 0; i < 3; i++) tri->indexes[i] = 10 + i;
	// a neighbour right behind it makes the growth move the array
	srfTriangles_s *neighbour = Surface(1, {0, 0, 0});
	// The caller passes only the new length, and the entries written so far have to survive the
	// move to a new block.
	R_ResizeStaticTriSurfIndexes(tri, 5000);
	ASSERT_NE(tri->indexes, nullptr);
	EXPECT_EQ(tri->indexes[0], 10);
	EXPECT_EQ(tri->indexes[2], 12);
	R_ResizeStaticTriSurfIndexes(tri, 2);
	EXPECT_EQ(tri->indexes[1], 11);
	// A length of zero frees the array and leaves a null pointer, not an empty block.
	R_ResizeStaticTriSurfIndexes(tri, 0);
	EXPECT_EQ(tri->indexes, nullptr);

	R_ResizeStaticTriSurfVerts(tri, 2);
	tri->verts[1].xyz.Set(7.0f, 8.0f, 9.0f);
	// At 60 bytes each this is 1800000 bytes, more than the 1048576 byte base block, so the
	// vertexes cannot grow in place.
	R_ResizeStaticTriSurfVerts(tri, 30000);
	EXPECT_EQ(tri->verts[1].xyz, kaVec3(7.0f, 8.0f, 9.0f));
	R_ResizeStaticTriSurfShadowVerts(tri, 4);
	tri->shadowVertexes[3].xyz.Set(1.0f, 2.0f, 3.0f, 0.0f);
	R_ResizeStaticTriSurfShadowVerts(tri, 40000);
	EXPECT_EQ(tri->shadowVertexes[3].xyz.z, 3.0f);
	// A negative length acts like zero.
	R_ResizeStaticTriSurfShadowVerts(tri, -1);
	EXPECT_EQ(tri->shadowVertexes, nullptr);
	R_ReallyFreeStaticTriSurf(tri);
	R_ReallyFreeStaticTriSurf(neighbour);
	EXPECT_EQ(UsedBlocks(), (std::vector<int>(10, 0)));
}

TEST_F(TriSurf, FreeingSingleArraysNullsThem) {
	srfTriangles_s *tri = Surface(3, {0, 1, 2});
	AddIndexLevelArrays(tri);
	R_FreeStaticTriSurfSilIndexes(tri);
	R_FreeStaticTriSurfIndexes(tri);
	// Clears the count along with the pointer, unlike the index call, which leaves numIndexes
	// alone.
	R_FreeStaticTriSurfSilEdges(tri);
	EXPECT_EQ(tri->silIndexes, nullptr);
	EXPECT_EQ(tri->indexes, nullptr);
	EXPECT_EQ(tri->silEdges, nullptr);
	EXPECT_EQ(tri->numSilEdges, 0);
	EXPECT_EQ(tri->numIndexes, 3);  // the count is the caller's
	EXPECT_EQ(triIndexAllocator.GetNumUsedBlocks() + triSilIndexAllocator.GetNumUsedBlocks() +
		triSilEdgeAllocator.GetNumUsedBlocks(), 0);
	// The full free has to skip the arrays that are already null and return only the remaining
	// ones.
	R_ReallyFreeStaticTriSurf(tri);
}

TEST_F(TriSurf, CopyTakesVertexesAndIndexesOnly) {
	srfTriangles_s *source = Surface(3, {0, 2, 1});
	// Gives the source an upper bound of (2, 4, 0), so bounds carried over into the copy would
	// differ from the origin expected below.
	R_BoundTriSurf(source);
	R_AllocStaticTriSurfPlanes(source, 3);
	source->tangentsCalculated = true;
	srfTriangles_s *copy = R_CopyStaticTriSurf(source);
	// The arrays must be separate, or freeing both surfaces at the end would return the same
	// blocks twice.
	ASSERT_NE(copy->verts, source->verts);
	ASSERT_NE(copy->indexes, source->indexes);
	EXPECT_EQ(copy->numVerts, 3);
	EXPECT_EQ(copy->numIndexes, 3);
	EXPECT_EQ(memcmp(copy->verts, source->verts, 3 * sizeof(kaDrawVert)), 0);
	EXPECT_EQ(copy->indexes[1], 2);
	EXPECT_EQ(copy->facePlanes, nullptr);
	EXPECT_FALSE(copy->tangentsCalculated);
	EXPECT_EQ(copy->bounds[1], vec3_origin);
	R_ReallyFreeStaticTriSurf(source);
	R_ReallyFreeStaticTriSurf(copy);
}

TEST_F(TriSurf, MergeAppendsSurfacesAndRaisesTheLaterIndexes) {
	srfTriangles_s *a = Surface(3, {0, 1, 2});
	srfTriangles_s *b = Surface(4, {0, 1, 2, 2, 3, 0});
	// The three vertexes of a come first, so each index of b rises by 3: 0 1 2 2 3 0 becomes 3 4 5
	// 5 6 3.
	srfTriangles_s *merged = R_MergeTriangles(a, b);
	EXPECT_EQ(merged->numVerts, 7);
	ASSERT_EQ(merged->numIndexes, 9);
	const int expected[9] = {0, 1, 2, 3, 4, 5, 5, 6, 3};
	for (int i = 0; i < 9; i++) EXPECT_EQ(merged->indexes[i], expected[i]) << i;
	EXPECT_EQ(merged->verts[2].xyz, a->verts[2].xyz);
	EXPECT_EQ(merged->verts[6].xyz, b->verts[3].xyz);
	EXPECT_EQ(merged->bounds[0], vec3_origin);  // nothing derived
	EXPECT_EQ(merged->silIndexes, nullptr);

	// A surface may be listed twice. The last b follows 4 + 3 vertexes, so its final index 0
	// becomes 7.
	const srfTriangles_s *list[3] = {b, a, b};
	srfTriangles_s *three = R_MergeSurfaceList(list, 3);
	EXPECT_EQ(three->numVerts, 11);
	EXPECT_EQ(three->numIndexes, 15);
	EXPECT_EQ(three->indexes[14], 7);
	// The merged surfaces have their own arrays and the sources stay with the caller, so all four
	// are freed one by one.
	for (srfTriangles_s *tri : {a, b, merged, three}) R_ReallyFreeStaticTriSurf(tri);
}

TEST_F(TriSurf, ReverseNegatesNormalsAndSwapsTheFirstTwoCorners) {
	srfTriangles_s *tri = Surface(4, {0, 1, 2, 1, 3, 2});
	tri->silIndexes = triSilIndexAllocator.Alloc(6);
	// Plain markers and not real silhouette indexes. They must stay in place, so a caller that
	// needs them to match the new winding has to rebuild them.
	for (int i = 0; i < 6; i++) tri->silIndexes[i] = i;
	R_ReverseTriangles(tri);
	// Within each triangle the third corner stays put: 0 1 2 becomes 1 0 2, and 1 3 2 becomes 3 1
	// 2.
	const int expected[6] = {1, 0, 2, 3, 1, 2};
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(tri->indexes[i], expected[i]) << i;
		EXPECT_EQ(tri->silIndexes[i], i) << i;
	}
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(tri->verts[i].normal, kaVec3(0.0f, 0.0f, -1.0f)) << i;
		EXPECT_EQ(tri->verts[i].tangents[0], kaVec3(1.0f, 0.0f, 0.0f)) << i;
	}
	R_ReallyFreeStaticTriSurf(tri);
}

TEST_F(TriSurf, BoundsAreTheExtremesOfThePositions) {
	// Vertex 3 is not used by any index, yet it sets the extremes (3, 6, -3) below: the bounds
	// cover all vertexes, not just the drawn ones.
	srfTriangles_s *tri = Surface(4, {0, 1, 2});
	R_BoundTriSurf(tri);
	EXPECT_EQ(tri->bounds[0], kaVec3(0.0f, 0.0f, -3.0f));
	EXPECT_EQ(tri->bounds[1], kaVec3(3.0f, 6.0f, 0.0f));
	R_ReallyFreeStaticTriSurf(tri);
}

TEST_F(TriSurf, RangeCheckReportsTheFirstFault) {
	int indexes[6] = {0, 1, 2, 2, 1, 0};
	// A record on the stack with a borrowed array; it must not be passed to the free functions.
	srfTriangles_s tri = {};
	tri.indexes = indexes;
	// The checks run in a fixed order: index count, vertex count, whole triangles, then the
	// indexes themselves. The row with -1 and -3 breaks the first two rules and reports the index
	// count. A value of 3 with three vertexes is the first one too high.
	struct Case {
		int numVerts, numIndexes, badIndex, badValue;
		const char *error;  // null: passes
	} cases[] = {
		{3, 6, -1, 0, nullptr},
		{0, 0, -1, 0, nullptr},
		{-1, -3, -1, 0, "R_RangeCheckIndexes: numIndexes < 0"},
		{-1, 3, -1, 0, "R_RangeCheckIndexes: numVerts < 0"},
		{3, 4, -1, 0, "R_RangeCheckIndexes: numIndexes % 3"},
		{3, 6, 4, 3, "R_RangeCheckIndexes: index out of range"},
		{3, 6, 5, -1, "R_RangeCheckIndexes: index out of range"},
		{3, 3, 4, 7, nullptr},  // beyond numIndexes nothing is looked at
	};
	for (const Case &c : cases) {
		const int saved[6] = {0, 1, 2, 2, 1, 0};
		// Undoes the bad value of the case before, so each row differs from the good list in one
		// place at most.
		memcpy(indexes, saved, sizeof(indexes));
		// A position of -1 leaves the list as it is.
		if (c.badIndex >= 0) indexes[c.badIndex] = c.badValue;
		tri.numVerts = c.numVerts;
		tri.numIndexes = c.numIndexes;
		if (c.error) {
			EXPECT_THROW(R_RangeCheckIndexes(&tri), kaException) << c.error;
			EXPECT_EQ(services.services.common.lastError, c.error);
		} else {
			EXPECT_NO_THROW(R_RangeCheckIndexes(&tri)) << c.numVerts << " " << c.numIndexes;
		}
	}
}

// Counts the bytes locked in memory.
class LockingSys : public TestSys {
public:
	// Reports success, so the pools carry on as if the memory were locked.
	bool LockMemory(void *, int bytes) override {
		locked += bytes;
		return true;
	}
	// Has to be called with the same size as the lock for the balance to come back to zero.
	bool UnlockMemory(void *, int bytes) override {
		locked -= bytes;
		return true;
	}
	// Bytes locked and not yet unlocked.
	int locked = 0;
};

TEST_F(TriSurf, StartUpLocksEveryArrayPoolButTheInteractionBytes) {
	LockingSys sys;
	kaSys *const oldSys = kaLib::sys;
	// Swapped in before the restart, so every lock of the new pools is counted. The pools from
	// SetUp have no base blocks yet, so shutting them down takes nothing off the balance.
	kaLib::sys = &sys;
	// shut down and started again, the pools work as before
	R_ShutdownTriSurfData();
	R_InitTriSurfData();
	ASSERT_NE(silEdges, nullptr);
	// Writes the last entry to show that the shared edge table has its full length after a
	// restart.
	silEdges[MAX_SIL_EDGES - 1].plane1 = 1;
	srfTriangles_s *tri = Surface(3, {0, 1, 2});
	// One vertex base block and one index base block; the surface record adds nothing.
	EXPECT_EQ(sys.locked, 1048576 + 262144);
	void *bytes = R_AllocInteractionBytes(16);
	EXPECT_EQ(sys.locked, 1048576 + 262144);
	R_FreeInteractionBytes(bytes);
	R_ReallyFreeStaticTriSurf(tri);
	// Shut down while the counting double is still in place, so that the unlocks reach it.
	R_ShutdownTriSurfData();
	EXPECT_EQ(sys.locked, 0);
	// The double is a local, so the old pointer has to be back before it goes out of scope.
	kaLib::sys = oldSys;
	// TearDown shuts the pools down once more and needs them running.
	R_InitTriSurfData();
}

}  // namespace
