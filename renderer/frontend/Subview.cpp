// Subviews: mirrors, x-ray views and remote cameras drawn before the view that
// shows them. Not built yet: no surface asks for one.
#include "renderer/frontend/ViewRender.h"
#include "renderer/frontend/ViewSurfaces.h"

bool R_PreciseCullSurface(const drawSurf_t *, kaBounds &ndcBounds) {
	ndcBounds.Clear();
	return false;
}

bool R_GenerateSubViews() {
	return false;
}
