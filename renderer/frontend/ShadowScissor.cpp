// The screen rectangle where an entity's shadow can fall inside a light. Not
// built yet: it is the light's whole rectangle in the view.
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/ShadowVolume.h"

kaScreenRect R_CalcIntersectionScissor(const kaRenderLightLocal *lightDef, const kaRenderEntityLocal *,
	const viewDef_s *) {
	return lightDef->viewLight->scissorRect;
}
