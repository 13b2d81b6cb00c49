// The weapon's launches: the rounds taken from the clip or the inventory,
// the noise the owner makes, the view model's kick, and each projectile's
// direction drawn from the game's seeded generator within the spread (a
// cone, or an ellipse), launched from a point the owner's body cannot
// hide; the muzzle flash and the owner's feedback after; a projectile made
// ahead of time for the next launch.
#include <cmath>

#include "vesk/Game_local.h"
#include "vesk/player/Player.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/weapons/Weapon.h"


namespace {

const int SHOT_MASK = 0x801;  // solid and render-model surfaces

}  // namespace

// Whether the weapon can launch: shown, and with a projectile to launch.
bool kaWeapon::CanLaunch() const {
	if (IsHidden()) {
		return false;
	}
	if (!projectileDict.GetNumKeyVals()) {
		gameLocal.Warning("No projectile defined on '%s'", weaponDef ? weaponDef->dict.GetString("classname") : "");
		return false;
	}
	return true;
}

// What each shot does before its projectiles: the shader parameters that
// vary each shot, on the view model and the world model alike; the muzzle
// (the barrel's joint, or the eye); the view model's kick, pushed back
// further by repeated fire up to its cap.
void kaWeapon::AimShot(int time) {
	renderEntity.shaderParms[5] = gameLocal.random.CRandomFloat();
	renderEntity.shaderParms[4] = -float(time) * 0.001f;
	if (kaAnimatedEntity *model = worldModel.GetEntity()) {
		model->SetShaderParm(5, renderEntity.shaderParms[5]);
		model->SetShaderParm(4, renderEntity.shaderParms[4]);
	}
	if (viewBarrelJoint != NO_JOINT && projectileDict.GetBool("launchFromBarrel")) {
		GetGlobalJointTransform(true, viewBarrelJoint, muzzleOrigin, muzzleAxis);
	} else {
		muzzleOrigin = playerViewOrigin;
		muzzleAxis = playerViewAxis;
	}
	kickEndTime = (kickEndTime > time ? kickEndTime : time) + muzzleKickTime;
	if (kickEndTime > time + muzzleKickMaxTime) {
		kickEndTime = time + muzzleKickMaxTime;
	}
}

// What each shot does after its projectiles: the brass (when projectiles
// were launched here), the muzzle flash, the owner's feedback, the smoke.
void kaWeapon::ShotDone(int time, bool launched) {
	if (launched && ejectBrassDelay >= 0) {
		PostEventMS(&EV_Weapon_EjectBrass, ejectBrassDelay);
	}
	if (!lightOn) {
		MuzzleFlashLight();
	}
	if (owner) {
		owner->WeaponFireFeedback(&weaponDef->dict);
	}
	muzzleSmokeStartTime = time;
}

kaProjectile *kaWeapon::SpawnProjectile() {
	kaEntity *ent = nullptr;
	gameLocal.SpawnEntityDef(projectileDict, &ent, false);
	if (!ent || !ent->IsType(kaProjectile::Type)) {
		const char *name = weaponDef ? weaponDef->dict.GetString("def_projectile") : "def_projectile";
		gameLocal.Error("'%s' is not an kaProjectile", name);
	}
	return static_cast<kaProjectile *>(ent);
}

// The point the first projectile of a shot starts from: the muzzle, or the
// nearest point toward it that the projectile's body reaches from inside
// the owner's.
kaVec3 kaWeapon::LaunchPoint(kaProjectile *proj, const kaBounds &ownerBounds) const {
	const kaVec3 &forward = playerViewAxis[0];
	const kaVec3 q = muzzleOrigin + forward * 2.0f;
	kaBounds projBounds;
	projBounds.FromTransformedBounds(proj->GetPhysics()->GetBounds(), vec3_origin, proj->GetPhysics()->GetAxis());
	kaVec3 start;
	float scale = 0.0f;
	const kaVec3 ownerSize = ownerBounds[1] - ownerBounds[0];
	const kaVec3 projSize = projBounds[1] - projBounds[0];
	if (ownerSize.x > projSize.x && ownerSize.y > projSize.y && ownerSize.z > projSize.z) {
		const kaBounds inner(ownerBounds[0] - projBounds[0], ownerBounds[1] - projBounds[1]);
		if (inner.RayIntersection(q, forward, scale)) {
			start = q + forward * scale;
		} else {
			start = ownerBounds.GetCenter();
		}
	} else {
		start = ownerBounds.GetCenter();
	}
	trace_t tr;
	gameLocal.clip.Translation(tr, start, q, proj->GetPhysics()->GetClipModel(), proj->GetPhysics()->GetAxis(),
		SHOT_MASK, owner);
	return tr.endPos;
}

void kaWeapon::Event_LaunchProjectiles(int numProjectiles, float spread, float fuseOffset, float launchPower,
	float damagePower) {
	if (!CanLaunch()) {
		return;
	}
	if (!gameLocal.isClient) {
		if (clipSize && ammoInClip < 1) {
			return;
		}
		if (powerAmmo) {
			damagePower = float(int(damagePower) + 1);
			if (damagePower > float(ammoInClip)) {
				damagePower = float(ammoInClip);
			}
		}
		if (!clipSize && owner) {
			owner->inventory.UseAmmo(ammoType, powerAmmo ? int(damagePower) : ammoRequired);
		}
		if (clipSize && ammoRequired) {
			ammoInClip -= powerAmmo ? int(damagePower) : ammoRequired;
		}
	}
	if (!silentFire) {
		gameLocal.AlertAI(owner);
	}
	AimShot(gameLocal.realClientTime);

	// a network client learns of the shots from the server
	if (!gameLocal.isClient && owner) {
		const kaBounds ownerBounds = owner->GetPhysics()->GetAbsBounds();
		owner->AddProjectilesFired(numProjectiles);
		const kaVec3 &forward = playerViewAxis[0];
		const kaVec3 &right = playerViewAxis[1];
		const kaVec3 &up = playerViewAxis[2];
		const float spreadRad = spread * kaMath::M_DEG2RAD;
		kaVec3 launchPoint;
		for (int i = 0; i < numProjectiles; i++) {
			const float ang = std::sin(spreadRad * gameLocal.random.RandomFloat());
			const float spin = kaMath::TWO_PI * gameLocal.random.RandomFloat();
			kaVec3 dir = forward + up * (ang * std::sin(spin)) - right * (ang * std::cos(spin));
			dir.Normalize();

			kaProjectile *proj = nullptr;
			if (precreatedProjectile) {
				proj = static_cast<kaProjectile *>(precreatedProjectile);
				proj->Show();
				proj->Unbind();
				precreatedProjectile = nullptr;
			} else {
				proj = SpawnProjectile();
			}
			if (projectileDict.GetBool("net_instanthit")) {
				proj->fl.networkSync = false;
			}
			proj->Create(owner, muzzleOrigin, dir);
			if (i == 0) {
				launchPoint = LaunchPoint(proj, ownerBounds);
			}
			proj->Launch(launchPoint, dir, pushVelocity, fuseOffset, launchPower, damagePower);
		}
	}
	ShotDone(gameLocal.realClientTime, !gameLocal.isClient && owner);
}

void kaWeapon::Event_LaunchProjectilesEllipse(int numProjectiles, float spreada, float spreadb, float fuseOffset,
	float power) {
	if (!CanLaunch()) {
		return;
	}
	if (!gameLocal.isClient) {
		if (clipSize && ammoInClip < 1) {
			return;
		}
		if (!clipSize && owner) {
			owner->inventory.UseAmmo(ammoType, ammoRequired);
		} else if (ammoRequired) {
			ammoInClip -= ammoRequired;
		}
		if (!silentFire) {
			gameLocal.AlertAI(owner);
		}
	}
	AimShot(gameLocal.time);
	if (!gameLocal.isClient && owner) {
		const kaBounds ownerBounds = owner->GetPhysics()->GetAbsBounds();
		owner->AddProjectilesFired(numProjectiles);
		const kaVec3 &forward = playerViewAxis[0];
		const kaVec3 &right = playerViewAxis[1];
		const kaVec3 &up = playerViewAxis[2];
		kaVec3 launchPoint;
		for (int i = 0; i < numProjectiles; i++) {
			const float spin = kaMath::TWO_PI * gameLocal.random.RandomFloat();
			const float a = std::sin(spreada * kaMath::M_DEG2RAD * gameLocal.random.RandomFloat());
			const float b = std::sin(spreadb * kaMath::M_DEG2RAD * gameLocal.random.RandomFloat());
			kaVec3 dir = forward + up * (b * std::sin(spin)) - right * (a * std::cos(spin));
			dir.Normalize();
			kaProjectile *proj = SpawnProjectile();
			proj->Create(owner, muzzleOrigin, dir);
			if (i == 0) {
				launchPoint = LaunchPoint(proj, ownerBounds);
			}
			proj->Launch(launchPoint, dir, pushVelocity, fuseOffset, power, 1.0f);
		}
	}
	ShotDone(gameLocal.time, !gameLocal.isClient && owner);
}

void kaWeapon::Event_CreateProjectile() {
	if (gameLocal.isClient) {
		kaThread::ReturnEntity(nullptr);
		return;
	}
	kaEntity *ent = nullptr;
	gameLocal.SpawnEntityDef(projectileDict, &ent, false);
	precreatedProjectile = ent;
	if (ent) {
		ent->GetPhysics()->SetOrigin(GetPhysics()->GetOrigin());
		ent->Bind(owner, false);
		ent->Hide();
	}
	kaThread::ReturnEntity(ent);
}
