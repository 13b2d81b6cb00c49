// What the movers' files share: their sound channels, trigger ids, portal
// and shader states, their clock, their GUI targets and the physics every
// mover has at spawn, and the events more than one mover class answers.
#pragma once

#include "vesk/world/Mover.h"

class kaRestoreGame;
class kaSaveGame;

namespace movers {

// Sound channels of the movers.
const int CHANNEL_ANY = 0;
const int CHANNEL_MOVE = 3;
const int CHANNEL_RAMP = 4;

// Clip-model ids of the door's two triggers.
const int DOOR_TRIGGER_ID = 255;
const int DOOR_SOUND_TRIGGER_ID = 254;

// The portal state that blocks view, sound and the rest.
const int PORTAL_CLOSED = 7;

// The shader parameter that shows a mover's or a door's state.
const int SHADERPARM_STATE = 7;

// No joint: damage that hits the whole body.
const int NO_JOINT = -1;

// The events of more than one mover class.
extern const kaEventDef EV_FindGuiTargets;
extern const kaEventDef EV_InitGuiTargets;
extern const kaEventDef EV_OpenPortal;
extern const kaEventDef EV_ClosePortal;
extern const kaEventDef EV_MatchActivateTeam;

// The clock every mover runs on: time group 0's.
int Now();

// A time snapped to the physics frames.
int Snap(int ms);

// One user command's milliseconds.
int UsercmdMsec();

// Seconds as whole milliseconds, cut toward zero.
int Ms(float seconds);

// The GUI targets (the entities the guiTarget keys name): one key set on
// all their GUIs, found from the spawn arguments, saved and restored.
void SetGuiKeyOn(const kaList<kaEntityPtr<kaEntity>> &targets, const char *key, const char *val);
void FillGuiTargets(const kaDict &args, kaList<kaEntityPtr<kaEntity>> &list);
void SaveGuiTargets(kaSaveGame *savefile, const kaList<kaEntityPtr<kaEntity>> &list);
void RestoreGuiTargets(kaRestoreGame *savefile, kaList<kaEntityPtr<kaEntity>> &list);

// Sets the physics up as every mover has it at spawn.
void SetupMoverPhysics(kaEntity *self, kaPhysics_Parametric &phys, const kaVec3 &origin, const kaMat3 &axis);

}  // namespace movers
