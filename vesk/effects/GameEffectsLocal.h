// The game's side of what entities leave in the world: its smoke particles,
// decals and blood splats, and its radius push. The game installs it in
// `gameEffects` while it runs.
#pragma once

#include "vesk/effects/GameEffects.h"

class kaGameEffectsLocal : public kaGameEffects {
public:
	bool EmitSmoke(const kaDeclParticle *smoke, int startTime, float diversity, const kaVec3 &origin,
		const kaMat3 &axis, int timeGroup) override;
	void BloodSplat(const kaVec3 &origin, const kaVec3 &dir, float size, const char *material) override;
	void ProjectDecal(const kaVec3 &origin, const kaVec3 &dir, float depth, bool parallel, float size,
		const char *material, float angle) override;
	void RadiusPush(const kaVec3 &origin, float radius, float push, const kaEntity *inflictor,
		const kaEntity *ignore, float inflictorScale, bool pushPlayers) override;
	// The kick goes to the player's view.
	void DamageImpulse(kaEntity *player, const kaVec3 &dir, const kaDict &kick) override;
};
