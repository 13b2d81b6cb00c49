// Stencil shadow volumes: the closed meshes that enclose the space a surface
// darkens from a light, built once per surface and light for an interaction,
// and the screen rectangle where an entity's shadow can fall inside a light.
#pragma once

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

// When set, the point shadows are cast from instead of the light's origin.
extern const kaVec3 *r_shadowGenOriginOverride;
// Whether GPU-extruded shadow volumes are drawn.
extern bool r_gpuShadowVolumes;

// The volume the surface casts from the light, or null when it casts none.
srfTriangles_s *R_CreateShadowVolume(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, shadowGen_t optimize, srfCullInfo_t &cullInfo);

// Where the entity's shadow can fall inside the light, on the view's screen.
kaScreenRect R_CalcIntersectionScissor(const kaRenderLightLocal *lightDef, const kaRenderEntityLocal *entityDef,
	const viewDef_s *viewDef);
