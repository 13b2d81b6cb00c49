// Particle lights: lights cast by the brightest particles of a view. Not
// built yet: particles light nothing.
#include "renderer/frontend/ViewRender.h"
#include "renderer/frontend/ViewSurfaces.h"

void R_ParticleLightCollect(const srfTriangles_s *, const viewEntity_s *) {}

void R_ParticleLightSubmit(viewDef_s *) {}
