// The projectile of the signature energy weapon. At launch it picks every
// damageable actor within its damage radius that it can reach and draws a
// beam from itself to each; while it flies the beams follow their targets
// and, at a fixed interval, deal the weapon's beam damage; when it explodes
// every reachable beam target takes the explosion's damage, the beams widen
// and go shortly after. A player in a beam sees the QRV overlay.
#pragma once

#include "framework/services/RenderWorld.h"
#include "kalib/containers/List.h"
#include "vesk/weapons/Projectile.h"

extern const kaEventDef EV_RemoveBeams;

struct beamTarget_t {
	kaEntityPtr<kaEntity> target;
	renderEntity_s beamEntity;
	int beamHandle;
};

class kaQRVProjectile : public kaProjectile {
public:
	KA_GAME_CLASS(kaQRVProjectile);

	// The flying beams may deal damage this often.
	static constexpr int BEAM_DAMAGE_INTERVAL = 333;

	kaQRVProjectile();
	~kaQRVProjectile() override;
	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Launch(const kaVec3 &start, const kaVec3 &dir, const kaVec3 &pushVelocity, float timeSinceFire = 0.0f,
		float launchPower = 1.0f, float damagePower = 1.0f) override;
	void Think() override;
	void Explode(const trace_t &collision, kaEntity *ignore) override;
	void FreeBeams();

	int NumBeams() const { return beams.Num(); }
	const beamTarget_t &Beam(int i) const { return beams[i]; }

private:
	// A beam from the projectile to the entity, with the width.
	void AddBeam(kaEntity *target, float width, const kaDeclSkin *skin);
	void BuildCoreModel();
	void Event_RemoveBeams();

	kaList<beamTarget_t> beams;
	renderEntity_s coreModel;
	int coreModelHandle;
	int nextBeamDamageTime;
	kaStr beamDamageDef;
};
