// The game core's null object, which answers while no game runs (the game
// object installs its own at start-up) and in tests of a subsystem alone.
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
	const int restore = GetTime() != GetTimeGroupTime(0) ? 1 : 0;
	SelectTimeGroup(GetTimeGroup(ent));
	return restore;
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

kaRandom &kaGameCore::GetRandom() {
	static kaRandom random;
	return random;
}

void kaGameCore::GetImpactInfo(kaEntity *ent, kaEntity *, int id, const kaVec3 &point, impactInfo_s *info) {
	kaPhysics *phys = GetPhysics(ent);
	if (phys) {
		phys->GetImpactInfo(id, point, info);
	} else {
		*info = impactInfo_s();
	}
}

void kaGameCore::ApplyImpulse(kaEntity *ent, kaEntity *, int id, const kaVec3 &point, const kaVec3 &impulse) {
	kaPhysics *phys = GetPhysics(ent);
	if (phys) {
		phys->ApplyImpulse(id, point, impulse);
	}
}

void kaGameCore::AddForce(kaEntity *ent, kaEntity *, int id, const kaVec3 &point, const kaVec3 &force) {
	kaPhysics *phys = GetPhysics(ent);
	if (phys) {
		phys->AddForce(id, point, force);
	}
}

bool kaGameCore::IsAtRest(const kaEntity *ent) const {
	const kaPhysics *phys = GetPhysics(ent);
	return !phys || phys->IsAtRest();
}

namespace {
kaGameCoreNull gameCoreNull;
}

kaGameCore *gameCore = &gameCoreNull;

kaPush &kaGameCore::GetPush() {
	static kaPush push;
	return push;
}

kaAngles kaGameCore::GetDeltaViewAngles(const kaEntity *) const {
	return ang_zero;
}
