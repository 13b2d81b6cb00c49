// What the front end derives from entity and light descriptions beyond the
// calls the render world makes (those are in RenderWorldLocal.h): the light
// projection and volume, the whole-system freeing and re-creation of derived
// data.
#pragma once

#include "kalib/math/Plane.h"
#include "kalib/math/Vector.h"

class kaRenderLightLocal;
class kaWinding;
struct renderLight_s;

// Texture projection planes s, t, q and falloff of a projected light, in the
// light's local space.
void R_SetLightProject(kaPlane lightProject[4], const kaVec3 &origin, const kaVec3 &target, const kaVec3 &right,
	const kaVec3 &up, const kaVec3 &start, const kaVec3 &stop);
// The six volume planes (positive sides outside) of a projection.
void R_SetLightFrustum(const kaPlane lightProject[4], kaPlane frustum[6]);
// The six world-space volume planes of a description, through a temporary light.
void R_RenderLightFrustum(const renderLight_s &renderLight, kaPlane frustum[6]);
// True when no point of the winding lies outside any of the light's volume planes.
bool WindingCompletelyInsideLight(const kaWinding *w, const kaRenderLightLocal *ldef);
// Frees the light's hull and its six face windings.
void R_FreeLightDefFrustum(kaRenderLightLocal *ldef);

// Built with the shadow volumes: the light volumes its shadows are clipped to.
void R_MakeShadowFrustums(kaRenderLightLocal *light);
