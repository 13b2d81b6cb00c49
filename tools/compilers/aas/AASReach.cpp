#include "tools/compilers/aas/AASReach.h"

#include "vesk/ai/AASFile.h"

kaAASReach::kaAASReach() : mapFile(nullptr), file(nullptr), numReachabilities(0) {
}

bool kaAASReach::Build(const kaMapFile *mapFile, kaAASFileLocal *file) {
	this->mapFile = mapFile;
	this->file = file;
	numReachabilities = 0;
	return true;
}
