// What the physics fuzz targets share: the trace-model cache as a new input
// finds it, holding the clip world's box alone.
#pragma once

#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"

// The cache restored from a save of none: emptied, and the clip world's box
// taken into it again, whatever an earlier input's restore left there.
inline void ResetTraceModelCache() {
	const char none[4] = {0, 0, 0, 0};
	kaFile_Memory file("fuzz.none", none, int(sizeof(none)));
	kaRestoreGame savefile(&file);
	kaClipModel::RestoreTraceModels(&savefile);
}
