// The stand-in for the game core until the game object installs itself.
#include "vesk/gamesys/GameCore.h"

#include <cstdarg>
#include <cstdio>

#include "kalib/Lib.h"
#include "kalib/math/Angles.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/Physics.h"
#include "vesk/physics/Push.h"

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
	kaClipModel::SaveTraceModels(savefile);
}

void kaGameCoreNull::RestoreTraceModels(kaRestoreGame *savefile) {
	kaClipModel::RestoreTraceModels(savefile);
}

kaClip &kaGameCoreNull::GetClip() {
	static kaClip clip;
	return clip;
}

const kaVec3 &kaGameCoreNull::GetGravity() const {
	return vec3_origin;
}

bool kaGameCoreNull::GetMasterPosition(const kaEntity *, kaVec3 &masterOrigin, kaMat3 &masterAxis) const {
	masterOrigin.Zero();
	masterAxis.Identity();
	return false;
}

namespace {
kaGameCoreNull gameCoreNull;
}

kaGameCore *gameCore = &gameCoreNull;

void kaGameCoreNull::GetImpactInfo(kaEntity *, kaEntity *, int, const kaVec3 &, impactInfo_s *info) {
	*info = impactInfo_s();
}

kaPush &kaGameCoreNull::GetPush() {
	static kaPush push;
	return push;
}

kaAngles kaGameCoreNull::GetDeltaViewAngles(const kaEntity *) const {
	return ang_zero;
}
