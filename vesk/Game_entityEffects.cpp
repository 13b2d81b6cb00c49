// The game's side of what entities leave in the world: its smoke particles,
// decals and blood splats, its radius push, and a damage kick to a player's
// view. The game installs it in `gameEffects` while it runs
// (kaGameLocal::EffectsServices).
#include "vesk/Game_local.h"

#include "vesk/effects/SmokeParticles.h"
#include "vesk/entities/GameEffects.h"
#include "vesk/player/Player.h"

namespace {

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

bool kaGameEffectsLocal::EmitSmoke(const kaDeclParticle *smoke, int startTime, float diversity,
	const kaVec3 &origin, const kaMat3 &axis, int timeGroup) {
	return gameLocal.smokeParticles &&
		   gameLocal.smokeParticles->EmitSmoke(smoke, startTime, diversity, origin, axis, timeGroup);
}

void kaGameEffectsLocal::BloodSplat(const kaVec3 &origin, const kaVec3 &dir, float size, const char *material) {
	gameLocal.BloodSplat(origin, dir, size, material);
}

void kaGameEffectsLocal::ProjectDecal(const kaVec3 &origin, const kaVec3 &dir, float depth, bool parallel,
	float size, const char *material, float angle) {
	gameLocal.ProjectDecal(origin, dir, depth, parallel, size, material, angle);
}

void kaGameEffectsLocal::RadiusPush(const kaVec3 &origin, float radius, float push, const kaEntity *inflictor,
	const kaEntity *ignore, float inflictorScale, bool pushPlayers) {
	gameLocal.RadiusPush(origin, radius, push, inflictor, ignore, inflictorScale, pushPlayers);
}

void kaGameEffectsLocal::DamageImpulse(kaEntity *player, const kaVec3 &dir, const kaDict &kick) {
	if (player && player->IsType(kaPlayer::Type)) {
		static_cast<kaPlayer *>(player)->playerView.DamageImpulse(dir, kick);
	}
}

kaGameEffectsLocal gameEffectsLocal;

}  // namespace

kaGameEffects &kaGameLocal::EffectsServices() {
	return gameEffectsLocal;
}
