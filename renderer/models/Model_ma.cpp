// The Maya ASCII reader. Not built yet: no file is read.
#include "renderer/models/Model_local.h"

maModel_s *MA_Load(const char *) {
	return nullptr;
}
void MA_Free(maModel_s *) {}
