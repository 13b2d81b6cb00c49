// Material deforms of a draw surface. Not built yet: surfaces keep their shape.
#include "renderer/frontend/ViewSurfaces.h"

void R_DeformDrawSurf(drawSurf_t *) {}
