// kaMapFile::Parse on any bytes as a map file, then the checksum, the texture
// vectors of every side and the world options' results.
#include <cstdint>

#include "MemoryFileSystem.h"
#include "QuietCommon.h"
#include "kalib/MapFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon common;
	static MemoryFileSystem files;
	static bool started = false;
	kaLib::common = &common;
	kaLib::fileSystem = &files;
	if (!started) {
		kaDict::Init();
		kaMath::Init();
		started = true;
	}
	files.SetFile(data, size);
	kaMapFile map;
	try {
		map.Parse("maps/fuzz.map", true);
	} catch (const kaException &) {
	}
	map.SetGeometryCRC();
	for (int i = 0; i < map.GetNumEntities(); i++) {
		const kaMapEntity *ent = map.GetEntity(i);
		for (int j = 0; j < ent->GetNumPrimitives(); j++) {
			const kaMapPrimitive *p = ent->GetPrimitive(j);
			if (p->GetType() != kaMapPrimitive::TYPE_BRUSH) {
				continue;
			}
			const kaMapBrush *brush = static_cast<const kaMapBrush *>(p);
			for (int k = 0; k < brush->GetNumSides(); k++) {
				kaVec4 v[2];
				brush->GetSide(k)->GetTextureVectors(v);
			}
		}
	}
	map.FindEntity("name");
	map.RemovePrimitiveData();
	return 0;
}
