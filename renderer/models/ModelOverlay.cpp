// Overlays: a material laid over a model's surfaces through two texture
// planes. Not built yet: no overlay is created or added to a model.
#include "renderer/models/ModelOverlay.h"

kaRenderModelOverlay *kaRenderModelOverlay::Alloc() {
	return new kaRenderModelOverlay;
}
void kaRenderModelOverlay::Free(kaRenderModelOverlay *overlay) {
	delete overlay;
}
void kaRenderModelOverlay::CreateOverlay(const kaRenderModel *, const kaPlane[2], const kaMaterial *) {}
void kaRenderModelOverlay::AddOverlaySurfacesToModel(kaRenderModel *) {}
void kaRenderModelOverlay::RemoveOverlaySurfacesFromModel(kaRenderModel *) {}
