// The one file manager, behind AASFileManager.
#include "vesk/ai/AASFileManager.h"

#include "vesk/ai/AASFile.h"

// Makes and destroys the heap objects behind the file interface: LoadAAS hands out a
// kaAASFileLocal only once its Load has succeeded, and the caller owns it until giving it back
// through FreeAAS.
class kaAASFileManagerLocal : public kaAASFileManager {
public:
	kaAASFile *LoadAAS(const char *fileName, unsigned int mapFileCRC) override;
	void FreeAAS(kaAASFile *file) override;
};

kaAASFile *kaAASFileManagerLocal::LoadAAS(const char *fileName, unsigned int mapFileCRC) {
	kaAASFileLocal *file = new kaAASFileLocal();
	if (!file->Load(fileName, mapFileCRC)) {
		delete file;
		return nullptr;
	}
	return file;
}

void kaAASFileManagerLocal::FreeAAS(kaAASFile *file) {
	delete file;
}

static kaAASFileManagerLocal AASFileManagerLocal;
kaAASFileManager *AASFileManager = &AASFileManagerLocal;
