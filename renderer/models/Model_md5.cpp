// MD5 meshes. Their files are not read yet: each comes out as the default cube.
#include "renderer/models/Model_local.h"

void kaRenderModelMD5::InitFromFile(const char *fileName) {
	R_MakeUnreadModel(this, fileName);
}
