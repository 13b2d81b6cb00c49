// Conversion of interchange models (ASE, LWO, Maya ASCII) into a static
// model's surfaces. Not built yet: a conversion adds no surfaces.
#include "renderer/models/Model_local.h"

bool kaRenderModelStatic::ConvertASEToModelSurfaces(const aseModel_s *) {
	return false;
}
bool kaRenderModelStatic::ConvertLWOToModelSurfaces(const st_lwObject *) {
	return false;
}
bool kaRenderModelStatic::ConvertMAToModelSurfaces(const maModel_s *) {
	return false;
}
