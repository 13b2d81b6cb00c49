// MD3 models. Their files are not read yet: each comes out as the default cube.
#include "renderer/models/Model_local.h"

void kaRenderModelMD3::InitFromFile(const char *fileName) {
	R_MakeUnreadModel(this, fileName);
}
