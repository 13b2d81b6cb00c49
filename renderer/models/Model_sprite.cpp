// Sprite models: a quad facing the viewer. Not built yet: the model is its
// empty static self, which counts as loaded.
#include "renderer/models/Model_local.h"

bool kaRenderModelSprite::IsLoaded() {
	return true;
}
