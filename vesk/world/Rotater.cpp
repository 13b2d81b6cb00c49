// The rotater: spins about one axis while activated.
#include "vesk/world/Mover.h"

#include "vesk/gamesys/SaveGame.h"
#include "vesk/world/MoverLocal.h"

using namespace movers;

// Switches a constant spin on and off with each activation. The "rotate" spawn argument holds the
// current state, and the motion itself is handed to the periodic base.
KA_GAME_CLASS_DEFINE(kaRotater, kaMover_Periodic)
	KA_GAME_EVENT(EV_Activate, kaRotater::Event_Activate)
KA_GAME_CLASS_END

kaRotater::kaRotater() {
	activatedBy = this;
}

void kaRotater::Spawn() {
	SetupPhysics();
	physicsObj.SetLinearExtrapolation(EXTRAPOLATION_NONE, Now(), 0, physicsObj.GetOrigin(), vec3_origin,
		vec3_origin);
	physicsObj.SetAngularExtrapolation(extrapolation_t(EXTRAPOLATION_LINEAR | EXTRAPOLATION_NOSTOP), Now(), 0,
		physicsObj.GetAxis().ToAngles(), ang_zero, ang_zero);
	if (spawnArgs.GetBool("start_on", "0")) {
		// Comes after the physics setup because the activation loads its spin into physicsObj.
		ProcessEvent(&EV_Activate, this);
	}
}

void kaRotater::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(activatedBy.GetSpawnId());
}

void kaRotater::Restore(kaRestoreGame *savefile) {
	int id = 0;
	savefile->ReadInt(id);
	activatedBy.SetSpawnId(id);
}

void kaRotater::Event_Activate(kaEntity *activator) {
	activatedBy = activator;
	kaAngles delta = ang_zero;
	// The key is flipped on each call; when it was set, delta stays zero and the rotater halts.
	if (spawnArgs.GetBool("rotate")) {
		spawnArgs.Set("rotate", "0");
	} else {
		spawnArgs.Set("rotate", "1");
		const float speed = spawnArgs.GetFloat("speed", "100");
		// x_axis turns roll and y_axis pitch, with x_axis winning if both are set; yaw is the
		// default.
		if (spawnArgs.GetBool("x_axis")) {
			delta.roll = speed;
		} else if (spawnArgs.GetBool("y_axis")) {
			delta.pitch = speed;
		} else {
			delta.yaw = speed;
		}
	}
	// Starting from the present angles avoids a jump, and NOSTOP keeps the spin going despite the
	// duration of 0.
	physicsObj.SetAngularExtrapolation(extrapolation_t(EXTRAPOLATION_LINEAR | EXTRAPOLATION_NOSTOP), Now(), 0,
		physicsObj.GetAxis().ToAngles(), delta, ang_zero);
}
