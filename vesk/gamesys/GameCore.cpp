// The game core's null object, which answers while no game runs (the game
// object installs its own at start-up) and in tests of a subsystem alone.
// Its answers that are the physics' own live with the physics
// (vesk/physics/GameCorePhysics.cpp).
#include "vesk/gamesys/GameCore.h"

#include <cstdarg>
#include <cstdio>

#include "kalib/Lib.h"
#include "kalib/math/Angles.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

void kaGameCoreNull::Warning(const char *fmt, ...) {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	common->Warning("%s", text);
}

// The cause's overload formats once, then raises through the virtual Error, so an installed game's
// own override still decides how the error is raised.
void kaGameCore::Error(errorCause_t cause, const char *fmt, ...) {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	// The finished text goes through "%s" so that a percent sign in it, say from a file name, is
	// not taken for a format again.
	RaiseWithCause(cause, [&] { Error("%s", text); });
}

void kaGameCoreNull::Error(const char *fmt, ...) {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	kaLib::RaiseError(ERR_GAME, "%s", text);
}

void kaGameCoreNull::DPrintf(const char *fmt, ...) {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	common->DPrintf("%s", text);
}

void kaGameCore::DWarning(const char *fmt, ...) {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	common->DWarning("%s", text);
}

int kaGameCore::EnterTimeGroup(const kaEntity *ent) {
	if (IsMultiplayer()) {
		return -1;
	}
	// The current time has to be compared before SelectTimeGroup overwrites it. With the slow
	// clock at 1000 and the current time at 1016 the answer is 1; with both at 1000 it is 0.
	const int restore = GetTime() != GetTimeGroupTime(0) ? 1 : 0;
	SelectTimeGroup(GetTimeGroup(ent));
	return restore;
}

const kaVec3 &kaGameCoreNull::GetGravity() const {
	return vec3_origin;
}

bool kaGameCoreNull::GetMasterPosition(const kaEntity *, kaVec3 &masterOrigin, kaMat3 &masterAxis) const {
	masterOrigin.Zero();
	masterAxis.Identity();
	return false;
}

// One generator is shared by every caller that has no override; it is made at the first call and
// keeps its sequence from then on.
kaRandom &kaGameCore::GetRandom() {
	static kaRandom random;
	return random;
}

namespace {
kaGameCoreNull gameCoreNull;
}

// Points at the null object from the start, so callers need no null check before a game is
// installed.
kaGameCore *gameCore = &gameCoreNull;

kaAngles kaGameCore::GetDeltaViewAngles(const kaEntity *) const {
	return ang_zero;
}
