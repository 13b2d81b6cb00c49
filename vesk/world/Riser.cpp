// The riser: rises by its height when activated, or hides.
#include "vesk/world/Mover.h"

#include "vesk/world/MoverLocal.h"

using namespace movers;

// Waits at rest until activated, then climbs at constant speed for a set time, or hides if it is
// visible and "hide" is set.
KA_GAME_CLASS_DEFINE(kaRiser, kaMover_Periodic)
	KA_GAME_EVENT(EV_Activate, kaRiser::Event_Activate)
KA_GAME_CLASS_END

void kaRiser::Spawn() {
	SetupPhysics();
	if (!spawnArgs.GetBool("solid", "1")) {
		physicsObj.SetContents(0);
	}
	physicsObj.SetLinearExtrapolation(EXTRAPOLATION_NONE, 0, 0, physicsObj.GetOrigin(), vec3_origin, vec3_origin);
}

void kaRiser::Event_Activate(kaEntity *) {
	if (!IsHidden() && spawnArgs.GetBool("hide")) {
		Hide();
		return;
	}
	Show();
	const float time = spawnArgs.GetFloat("time", "4");
	const float height = spawnArgs.GetFloat("height", "32");
	// The height is passed as a speed per second: 32 over 4 seconds climbs 128 units, starting
	// from wherever the riser is now.
	physicsObj.SetLinearExtrapolation(EXTRAPOLATION_LINEAR, Now(), Ms(time), physicsObj.GetOrigin(),
		kaVec3(0.0f, 0.0f, height), vec3_origin);
}
