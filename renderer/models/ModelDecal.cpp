// Decals: projected pieces of material on a model's surfaces that fade out.
// Not built yet: no decal is created, so none is drawn or fades.
#include "renderer/models/ModelDecal.h"

kaRenderModelDecal *kaRenderModelDecal::Alloc() {
	return new kaRenderModelDecal;
}
void kaRenderModelDecal::Free(kaRenderModelDecal *decal) {
	delete decal;
}
kaRenderModelDecal *kaRenderModelDecal::RemoveFadedDecals(kaRenderModelDecal *chain, int) {
	return chain;
}
bool kaRenderModelDecal::CreateProjectionInfo(decalProjectionInfo_t &, const kaFixedWinding &, const kaVec3 &,
	const bool, const float, const kaMaterial *, const int) {
	return false;
}
void kaRenderModelDecal::GlobalProjectionInfoToLocal(decalProjectionInfo_t &localInfo,
	const decalProjectionInfo_t &info, const kaVec3 &, const kaMat3 &) {
	localInfo = info;
}
void kaRenderModelDecal::CreateDecal(const kaRenderModel *, const decalProjectionInfo_t &) {}

void kaRenderModelDecal::AddDecalDrawSurf(viewEntity_s *) {}
