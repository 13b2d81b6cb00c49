// Shadow volumes of moving geometry, extruded to infinity instead of clipped
// to the light: a quad from every silhouette edge between a casting triangle
// and one that does not cast, and a front and a rear cap on every casting
// triangle. The CPU form keeps a shadow vertex pair for each casting vertex;
// the vertex-program form has indexes only, into the shared cache of two
// entries for every vertex that the source surface keeps; the GPU form is a
// placeholder for a program that would do the whole extrusion.
#include <cstring>

#include "kalib/math/Simd.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/Interaction.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/ShadowVolume.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/TriSurfScratch.h"
#include "renderer/frontend/ViewRender.h"

bool r_gpuShadowVolumes = false;

// Marks the triangles that cast (facing byte 0 in cullInfo) and returns their
// number: those turned away from the light, less those wholly outside one of
// the light's planes, which are marked as facing it.
static int R_FindCastingTriangles(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, srfCullInfo_t &cullInfo) {
	R_CalcInteractionFacing(ent, tri, light, cullInfo);
	if (r_useShadowProjectedCull.GetBool()) {
		R_CalcInteractionCullBits(ent, tri, light, cullInfo);
	}
	unsigned char *facing = cullInfo.facing;
	const unsigned char *cullBits = cullInfo.cullBits;
	const int numTris = tri->numIndexes / 3;
	if (!facing) {
		return 0;
	}
	int casting = 0;
	if (!cullBits || cullBits == LIGHT_CULL_ALL_FRONT) {
		for (int i = 0; i < numTris; i++) {
			casting += facing[i] == 0;
		}
		return casting;
	}
	const glIndex_t *indexes = tri->indexes;
	for (int i = 0, t = 0; t < numTris; i += 3, t++) {
		if (facing[t]) {
			continue;
		}
		if (cullBits[indexes[i]] & cullBits[indexes[i + 1]] & cullBits[indexes[i + 2]]) {
			facing[t] = 1;
			continue;
		}
		casting++;
	}
	return casting;
}

// The side quads and the caps of a turbo volume: nearOf gives the near
// entry of a vertex (its far entry follows), caps are taken from capIndexes.
// Returns the index count; numNoCaps receives that of the side quads.
template <class NearOf>
static int R_TurboShadowIndexes(const srfTriangles_s *tri, const unsigned char *facing, const glIndex_t *capIndexes,
	NearOf nearOf, glIndex_t *out, int &numNoCaps) {
	const int numTris = tri->numIndexes / 3;
	int n = 0;
	for (int i = 0; i < tri->numSilEdges; i++) {
		const silEdge_t &edge = tri->silEdges[i];
		if (unsigned(edge.plane1) > unsigned(numTris) || unsigned(edge.plane2) > unsigned(numTris)) {
			continue;
		}
		const int f1 = facing[edge.plane1], f2 = facing[edge.plane2];
		if (f1 == f2) {
			continue;
		}
		const int a = nearOf(edge.vert1), b = nearOf(edge.vert2);
		if (a < 0 || b < 0) {
			continue;
		}
		out[n++] = a;
		out[n++] = b ^ f1;
		out[n++] = b ^ f2;
		out[n++] = a ^ f2;
		out[n++] = a ^ f1;
		out[n++] = b ^ 1;
	}
	numNoCaps = n;
	for (int i = 0, t = 0; t < numTris; i += 3, t++) {
		if (facing[t]) {
			continue;
		}
		const int x = nearOf(capIndexes[i]), y = nearOf(capIndexes[i + 1]), z = nearOf(capIndexes[i + 2]);
		out[n++] = z;
		out[n++] = y;
		out[n++] = x;
		out[n++] = x ^ 1;
		out[n++] = y ^ 1;
		out[n++] = z ^ 1;
	}
	return n;
}

// A new volume surface with the turbo volumes' common fields.
static srfTriangles_s *R_AllocTurboShadowSurface() {
	srfTriangles_s *newTri = R_AllocStaticTriSurf();
	newTri->bounds.Clear();
	newTri->shadowCapPlaneBits = SHADOW_CAP_INFINITE;
	return newTri;
}

// Fills the indexes of a new volume; false when the pool had no room.
template <class NearOf>
static bool R_FillTurboShadowIndexes(srfTriangles_s *newTri, const srfTriangles_s *tri, const unsigned char *facing,
	int casting, const glIndex_t *capIndexes, NearOf nearOf) {
	R_AllocStaticTriSurfIndexes(newTri, tri->numSilEdges * 6 + casting * 6);
	if (!newTri->indexes) {
		return false;
	}
	int numNoCaps;
	const int n = R_TurboShadowIndexes(tri, facing, capIndexes, nearOf, newTri->indexes, numNoCaps);
	R_ResizeStaticTriSurfIndexes(newTri, n);
	newTri->numIndexes = n;
	newTri->numShadowIndexesNoFrontCaps = n;
	newTri->numShadowIndexesNoCaps = numNoCaps;
	return n > 0;
}

srfTriangles_s *R_CreateTurboShadowVolume(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, srfCullInfo_t &cullInfo) {
	// the remap below is a stack array sized for sources under this
	if (tri->numVerts >= MAX_SHADOW_SOURCE_VERTS) {
		return nullptr;
	}
	const int casting = R_FindCastingTriangles(ent, tri, light, cullInfo);
	if (casting <= 0) {
		return nullptr;
	}
	const unsigned char *facing = cullInfo.facing;
	const glIndex_t *sil = tri->silIndexes ? tri->silIndexes : tri->indexes;
	TRI_SCRATCH(int, vertRemap, tri->numVerts);
	SIMDProcessor->Memset(vertRemap.Ptr(), -1, tri->numVerts * int(sizeof(int)));
	for (int i = 0, t = 0; i + 2 < tri->numIndexes; i += 3, t++) {
		if (!facing[t]) {
			vertRemap[sil[i]] = vertRemap[sil[i + 1]] = vertRemap[sil[i + 2]] = 0;
		}
	}

	srfTriangles_s *newTri = R_AllocTurboShadowSurface();
	R_AllocStaticTriSurfShadowVerts(newTri, tri->numVerts * 2);
	if (!newTri->shadowVertexes) {
		R_ReallyFreeStaticTriSurf(newTri);
		return nullptr;
	}
	// The far entries carry the point itself with w 0, as the shared cache of
	// the vertex-program form does: the shadow program takes the light origin
	// off every w 0 entry, which a direction already away from it would not
	// survive.
	newTri->numVerts = SIMDProcessor->CreateShadowCache(reinterpret_cast<kaVec4 *>(newTri->shadowVertexes),
		vertRemap.Ptr(), vec3_origin, tri->verts, tri->numVerts);
	R_ResizeStaticTriSurfShadowVerts(newTri, newTri->numVerts);
	const int *remapped = vertRemap.Ptr();
	if (!R_FillTurboShadowIndexes(newTri, tri, facing, casting, sil, [remapped](int v) { return remapped[v]; })) {
		R_ReallyFreeStaticTriSurf(newTri);
		return nullptr;
	}
	return newTri;
}

srfTriangles_s *R_CreateVertexProgramTurboShadowVolume(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, srfCullInfo_t &cullInfo) {
	const int casting = R_FindCastingTriangles(ent, tri, light, cullInfo);
	if (casting <= 0) {
		return nullptr;
	}
	srfTriangles_s *newTri = R_AllocTurboShadowSurface();
	newTri->numVerts = tri->numVerts * 2;
	if (!R_FillTurboShadowIndexes(newTri, tri, cullInfo.facing, casting, tri->indexes, [](int v) { return v * 2; })) {
		R_ReallyFreeStaticTriSurf(newTri);
		return nullptr;
	}
	return newTri;
}

srfTriangles_s *R_CreateGpuShadowVolume(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light) {
	gpuShadow_s *gpu = static_cast<gpuShadow_s *>(R_AllocInteractionBytes(GPU_SHADOW_BYTES));
	if (!gpu) {
		return nullptr;
	}
	memset(static_cast<void *>(gpu), 0, GPU_SHADOW_BYTES);
	gpu->source = const_cast<srfTriangles_s *>(tri);
	R_GlobalPointToLocal(ent->modelMatrix, r_shadowGenOriginOverride ? *r_shadowGenOriginOverride
																	 : light->globalLightOrigin, gpu->localLightOrigin);
	if (r_useShadowProjectedCull.GetBool()) {
		srfCullInfo_t planes = {};
		gpu->planeBits = ~R_CalcInteractionClipPlanes(ent, tri, light, planes) & 63;
		memcpy(gpu->clipPlanes, planes.localClipPlanes, sizeof(gpu->clipPlanes));
	}
	srfTriangles_s *newTri = R_AllocTurboShadowSurface();
	newTri->gpuShadow = gpu;
	newTri->numIndexes = 2;
	newTri->numShadowIndexesNoFrontCaps = 2;
	newTri->numShadowIndexesNoCaps = 1;
	newTri->numVerts = tri->numVerts * 2;
	return newTri;
}

void R_ForgetShadowData(const void *) {}

void R_ForgetGpuShadow(const gpuShadow_s *) {}

int R_ShadowDotOrder() {
	return 0;
}
