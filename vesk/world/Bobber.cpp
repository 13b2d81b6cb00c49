// The bobber: moves up and down along one axis.
#include "vesk/world/Mover.h"

#include "vesk/world/MoverLocal.h"

using namespace movers;

// Sets a periodic mover swinging along one axis, with travel, timing and phase taken from its
// spawn arguments.
KA_GAME_CLASS_DEFINE(kaBobber, kaMover_Periodic)
KA_GAME_CLASS_END

void kaBobber::Spawn() {
	const float speed = spawnArgs.GetFloat("speed", "4");
	const float height = spawnArgs.GetFloat("height", "32");
	const float phase = spawnArgs.GetFloat("phase", "0");
	kaVec3 delta = vec3_origin;
	if (spawnArgs.GetBool("x_axis")) {
		delta.x = height;
	} else if (spawnArgs.GetBool("y_axis")) {
		delta.y = height;
	} else {
		delta.z = height;
	}
	SetupPhysics();
	// A speed of 4 gives a duration of 2000 ms, and a phase of 0.5 a start time of 500 ms.
	physicsObj.SetLinearExtrapolation(extrapolation_t(EXTRAPOLATION_DECELSINE | EXTRAPOLATION_NOSTOP),
		int(phase * 1000.0f), int(speed * 500.0f), physicsObj.GetOrigin(), delta * 2.0f, vec3_origin);
}
