// Stencil shadow volumes: the closed meshes that enclose the space a surface
// darkens from a light, built once per surface and light for an interaction,
// and the screen rectangle where an entity's shadow can fall inside a light.
//
// Every volume is a triangle surface whose vertexes are shadowVertexes in
// pairs: the even entry at the surface, the odd one pushed away from the
// light. Its index list holds the side quads first, then the rear caps, then
// the front caps, so that numShadowIndexesNoCaps, numShadowIndexesNoFrontCaps
// and numIndexes each name a prefix the back end may draw.
#pragma once

#include "kalib/math/Plane.h"
#include "kalib/math/Vector.h"
#include "renderer/FrameData.h"

class kaRenderEntityLocal;
class kaRenderLightLocal;
struct srfCullInfo_t;
struct srfTriangles_s;

// How a volume is built: dynamic ones may use the faster turbo builders,
// static ones are always clipped to the light.
enum shadowGen_t {
	SG_DYNAMIC = 0,
	SG_STATIC = 1,
	SG_OFFLINE = 2,
};

// The largest volume the clipping builder makes; a bigger one is abandoned.
const int MAX_SHADOW_VERTS = 0x18000;
const int MAX_SHADOW_INDEXES = 0x18000;
// Sources the builders take: more vertexes or triangles than these cast no shadow.
const int MAX_SHADOW_SOURCE_VERTS = 262144;
const int MAX_SHADOW_SOURCE_TRIS = 1048575;
// The cap-plane bit of volumes extruded to infinity.
const int SHADOW_CAP_INFINITE = 64;

// When set, the point shadows are cast from instead of the light's origin.
extern const kaVec3 *r_shadowGenOriginOverride;
// Whether GPU-extruded shadow volumes are drawn.
extern bool r_gpuShadowVolumes;

// What the GPU variant keeps for the program that would extrude it.
struct gpuShadow_s {
	srfTriangles_s *source;           // the casting surface
	kaVec3 localLightOrigin;          // in the entity's space
	kaPlane clipPlanes[6];            // the light volume in the entity's space, facing in
	int planeBits;                    // planes the surface crosses
};
// Blocks of the GPU variant come from the interaction bytes in this size.
const int GPU_SHADOW_BYTES = 128;
static_assert(sizeof(gpuShadow_s) <= GPU_SHADOW_BYTES, "gpuShadow_s fits its block");

// The volume the surface casts from the light, or null when it casts none.
srfTriangles_s *R_CreateShadowVolume(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, shadowGen_t optimize, srfCullInfo_t &cullInfo);
// The matrix whose rows project a point from origin onto plane: the first
// three rows give x, y, z and the fourth the divisor.
void R_LightProjectionMatrix(const kaVec3 &origin, const kaPlane &plane, kaVec4 mat[4]);

// Volumes extruded to infinity without clipping, closed by a front and a
// rear cap of every casting triangle: with shadow vertexes of their own for
// the casting vertexes, or with indexes only into the surface's shared cache
// of two entries per vertex.
srfTriangles_s *R_CreateTurboShadowVolume(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, srfCullInfo_t &cullInfo);
srfTriangles_s *R_CreateVertexProgramTurboShadowVolume(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, srfCullInfo_t &cullInfo);
// A two-index placeholder that carries a gpuShadow_s block.
srfTriangles_s *R_CreateGpuShadowVolume(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light);
// Told before face planes or silhouette edges are freed or rewritten.
void R_ForgetShadowData(const void *data);
// The order of the dot products the builders use: always 0.
int R_ShadowDotOrder();

// Where the entity's shadow can fall inside the light, on the view's screen.
kaScreenRect R_CalcIntersectionScissor(const kaRenderLightLocal *lightDef, const kaRenderEntityLocal *entityDef,
	const viewDef_s *viewDef);
