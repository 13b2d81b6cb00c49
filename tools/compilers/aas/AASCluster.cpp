#include "tools/compilers/aas/AASCluster.h"

#include "vesk/ai/AASFile.h"

kaAASCluster::kaAASCluster() : file(nullptr), noFaceFlood(false) {
}

bool kaAASCluster::Build(kaAASFileLocal *file) {
	this->file = file;
	return true;
}

bool kaAASCluster::BuildSingleCluster(kaAASFileLocal *file) {
	this->file = file;
	return true;
}
