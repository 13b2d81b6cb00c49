// The physics interface: what every kind shares through it.
#include "vesk/physics/Physics.h"

#include <cstdint>

#include "framework/UsercmdGen.h"
#include "kalib/geometry/TraceModel.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/Force.h"

KA_GAME_ABSTRACT_DEFINE(kaPhysics, kaClass)
KA_GAME_CLASS_END

kaPhysics::~kaPhysics() {
	// no force keeps pointing at a physics object that is gone
	kaForce::DeletePhysics(this);
}

void kaPhysics::SetClipBox(const kaBounds &bounds, float density) {
	kaTraceModel trm;
	trm.SetupBox(bounds);
	SetClipModel(new kaClipModel(trm), density, 0, true);
}

int kaPhysics::SnapTimeToPhysicsFrame(int t) {
	// a tic rate above 1000 Hz leaves no whole millisecond to round to
	const int m = usercmd_msec;
	if (m <= 0) {
		return t;
	}
	const int s = t + m - 1;
	return s - s % m;
}

void kaPhysics::CheckRestoredCount(kaRestoreGame *savefile, int count, int itemBytes, const char *what) {
	if (count < 0 || int64_t(count) * itemBytes > savefile->BytesLeft()) {
		savefile->Error("%s: invalid count %d", what, count);
	}
}

void kaPhysics::ZeroTrace(trace_t &results) {
	results = trace_t();
	results.contact.entityNum = ENTITYNUM_NONE;
}

const contactInfo_t &kaPhysics::NoContact() {
	// entity 0 would be the first client
	static const contactInfo_t noContact = [] {
		contactInfo_t info = contactInfo_t();
		info.entityNum = ENTITYNUM_NONE;
		return info;
	}();
	return noContact;
}
