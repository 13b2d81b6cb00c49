// Stencil shadow volumes. Not built yet: surfaces cast no shadow volumes of
// their own (a light's precomputed shadows still draw).
#include "renderer/frontend/ShadowVolume.h"

const kaVec3 *r_shadowGenOriginOverride = nullptr;

srfTriangles_s *R_CreateShadowVolume(const kaRenderEntityLocal *, const srfTriangles_s *, const kaRenderLightLocal *,
	shadowGen_t, srfCullInfo_t &) {
	return nullptr;
}
