// The area-awareness file manager: makes and frees the file objects that the
// game's area-awareness sets load (vesk/ai/AAS.h).
#pragma once

#include "vesk/ai/AASFile.h"

class kaAASFileManager {
public:
	virtual ~kaAASFileManager() {}

	// The file read and checked, or null (with warnings naming it) when it
	// cannot be used; mapFileCRC 0 takes a file made for any map.
	virtual kaAASFile *LoadAAS(const char *fileName, unsigned int mapFileCRC) = 0;
	virtual void FreeAAS(kaAASFile *file) = 0;
};

extern kaAASFileManager *AASFileManager;
