// Vacuum and location borders, and the vacuum area.
#include "vesk/world/Vacuum.h"
#include "vesk/Game_local.h"

#include "kalib/bv/Bounds.h"
#include "vesk/gamesys/SaveGame.h"

namespace {

// Sets blocking bits on render portals and records which area is the vacuum. Both separators look
// up their portal from the entity's origin, then write its state through gameLocal. Only the
// vacuum separator keeps the portal number, as triggering and saving need it later. The vacuum
// entity touches no portal and just stores an area number in gameLocal.
const int PS_BLOCK_LOCATION = 2;
const int PS_BLOCK_AIR = 4;

// The render portal within a 16-unit reach of the entity's "origin"; 0 for
// none.
int PortalNear(const kaDict &spawnArgs) {
	const kaVec3 org = spawnArgs.GetVector("origin");
	// Half the box's size: an origin at x = 100 searches from 84 to 116.
	const kaVec3 reach(16.0f, 16.0f, 16.0f);
	return gameRenderWorld->FindPortal(kaBounds(org - reach, org + reach));
}

}  // namespace

// ---------------------------------------------------------------- vacuum separator

KA_GAME_CLASS_DEFINE(kaVacuumSeparatorEntity, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaVacuumSeparatorEntity::Event_Activate)
KA_GAME_CLASS_END

void kaVacuumSeparatorEntity::Spawn() {
	portal = PortalNear(spawnArgs);
	if (portal) {
		gameLocal.SetPortalState(portal, PS_BLOCK_AIR | PS_BLOCK_LOCATION);
	} else {
		gameLocal.Warning("VacuumSeparator '%s' didn't contact a portal", spawnArgs.GetString("name"));
	}
}

void kaVacuumSeparatorEntity::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(portal);
	// Saved from the live portal, since a trigger may have opened it after Spawn. Restore reads
	// the two ints in this same order.
	savefile->WriteInt(gameRenderWorld->GetPortalState(portal));
}

void kaVacuumSeparatorEntity::Restore(kaRestoreGame *savefile) {
	int state = 0;
	savefile->ReadInt(portal);
	savefile->ReadInt(state);
	gameLocal.SetPortalState(portal, state);
}

void kaVacuumSeparatorEntity::Event_Activate(kaEntity *) {
	if (portal) {
		// the border opens: air flows through
		gameLocal.SetPortalState(portal, 0);
	}
}

// ---------------------------------------------------------------- location separator

KA_GAME_CLASS_DEFINE(kaLocationSeparatorEntity, kaEntity)
KA_GAME_CLASS_END

void kaLocationSeparatorEntity::Spawn() {
	const int portal = PortalNear(spawnArgs);
	if (!portal) {
		gameLocal.Warning("LocationSeparator '%s' didn't contact a portal", spawnArgs.GetString("name"));
	}
	// portal 0 is none: the render world ignores it
	gameLocal.SetPortalState(portal, PS_BLOCK_LOCATION);
}

// ---------------------------------------------------------------- vacuum area

KA_GAME_CLASS_DEFINE(kaVacuumEntity, kaEntity)
KA_GAME_CLASS_END

void kaVacuumEntity::Spawn() {
	// -1 means no area is recorded yet; once one is, a further vacuum entity warns and leaves it
	// unchanged.
	if (gameLocal.vacuumAreaNum != -1) {
		gameLocal.Warning("kaVacuumEntity::Spawn: multiple kaVacuumEntity in level");
		return;
	}
	gameLocal.vacuumAreaNum = gameRenderWorld->PointInArea(spawnArgs.GetVector("origin"));
}
