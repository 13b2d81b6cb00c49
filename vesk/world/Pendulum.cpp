// The pendulum: swings at the frequency of its length.
#include "vesk/Game_local.h"
#include "vesk/world/Mover.h"

#include <cmath>

#include "kalib/math/Math.h"
#include "vesk/SysCvar.h"
#include "vesk/world/MoverLocal.h"

using namespace movers;

// Sets up one endless sine swing at spawn and leaves the running to the periodic base. A given
// frequency must be positive, because the swing's duration is divided by it.
KA_GAME_CLASS_DEFINE(kaPendulum, kaMover_Periodic)
KA_GAME_CLASS_END

void kaPendulum::Spawn() {
	const float speed = spawnArgs.GetFloat("speed", "30");
	const float phase = spawnArgs.GetFloat("phase", "0");
	float freq = 0.0f;
	if (spawnArgs.GetFloat("freq", "", freq)) {
		if (freq <= 0.0f) {
			gameLocal.Error("Invalid frequency on entity '%s'", name.c_str());
		}
	} else {
		// The length is how far the model reaches below its origin, at least 8 to keep the
		// division sound.
		float length = std::fabs(GetPhysics()->GetBounds()[0].z);
		if (length < 8.0f) {
			length = 8.0f;
		}
		freq = std::sqrt(g_gravity.GetFloat() / (3.0f * length)) / (2.0f * kaMath::PI);
	}
	SetupPhysics();
	physicsObj.SetLinearExtrapolation(EXTRAPOLATION_NONE, 0, 0, physicsObj.GetOrigin(), vec3_origin, vec3_origin);
	// A frequency of 0.5 gives a duration of 1000 ms.
	physicsObj.SetAngularExtrapolation(extrapolation_t(EXTRAPOLATION_DECELSINE | EXTRAPOLATION_NOSTOP),
		int(phase * 1000.0f), int(500.0f / freq), physicsObj.GetAxis().ToAngles(), kaAngles(0.0f, 0.0f, 2.0f * speed),
		ang_zero);
}
