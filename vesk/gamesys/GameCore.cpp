// The stand-in for the game core until the game object installs itself.
#include "vesk/gamesys/GameCore.h"

#include <cstdarg>
#include <cstdio>

#include "kalib/Lib.h"
#include "kalib/geometry/TraceModel.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "vesk/gamesys/SaveGame.h"

void kaGameCoreNull::Warning(const char *fmt, ...) {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	common->Warning("%s", text);
}

void kaGameCoreNull::Error(const char *fmt, ...) {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	common->Error("%s", text);
	// the compiler cannot see through the virtual call that Error never returns
	throw kaException(text);
}

void kaGameCoreNull::DPrintf(const char *fmt, ...) {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	common->DPrintf("%s", text);
}

void kaGameCoreNull::SaveTraceModels(kaSaveGame *savefile) {
	savefile->WriteInt(0);
}

void kaGameCoreNull::RestoreTraceModels(kaRestoreGame *savefile) {
	// per entry: a trace model, a float, a vector and a matrix
	const int entrySize = 2828 + 4 + 12 + 36;
	int num;
	savefile->ReadInt(num);
	if (num < 0 || num > savefile->BytesLeft() / entrySize) {
		savefile->Error("kaClipModel::RestoreTraceModels: invalid count %d", num);
	}
	kaTraceModel trm;
	float volume;
	kaVec3 centerOfMass;
	kaMat3 inertiaTensor;
	for (int i = 0; i < num; i++) {
		savefile->ReadTraceModel(trm);
		savefile->ReadFloat(volume);
		savefile->ReadVec3(centerOfMass);
		savefile->ReadMat3(inertiaTensor);
	}
}

namespace {
kaGameCoreNull gameCoreNull;
}

kaGameCore *gameCore = &gameCoreNull;
