// The weapon's launches: the rounds taken from the clip or the inventory,
// the noise the owner makes, the view model's kick, and each projectile's
// direction drawn from the game's seeded generator within the spread (a
// cone, or an ellipse), launched from a point the owner's body cannot
// hide; the muzzle flash and the owner's feedback after; a projectile made
// ahead of time for the next launch; a powerup handed out in place of a
// projectile; the melee strike; the ejected shell.
#include <cmath>

#include "framework/decl/DeclManager.h"
#include "framework/services/RenderWorld.h"
#include "kalib/Color.h"
#include "renderer/material/Material.h"
#include "vesk/Game_local.h"
#include "vesk/actors/Actor.h"
#include "vesk/af/AFEntity.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Debris.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/weapons/Weapon.h"
#include "vesk/weapons/WeaponCVars.h"

namespace {

const int SHOT_MASK = 0x801;  // solid and render-model surfaces
const int MELEE_SOUND_CHANNEL = 4;
const int FLASHLIGHT_MASK = 0x8803;  // solid, opaque, render-model and flashlight-trigger contents

// v in the frame whose rows are axis.
kaVec3 InAxis(const kaVec3 &v, const kaMat3 &axis) {
	return axis[0] * v.x + axis[1] * v.y + axis[2] * v.z;
}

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

// The shader parameters that vary each shot, on the view model and the
// world model alike.
void kaWeapon::VaryShot(int time) {
	renderEntity.shaderParms[5] = gameLocal.random.CRandomFloat();
	renderEntity.shaderParms[4] = -float(time) * 0.001f;
	if (kaAnimatedEntity *model = worldModel.GetEntity()) {
		model->SetShaderParm(5, renderEntity.shaderParms[5]);
		model->SetShaderParm(4, renderEntity.shaderParms[4]);
	}
}

// What each shot does before its projectiles: the shader parameters; the
// muzzle (the barrel's joint, or the eye); the view model's kick, pushed
// back further by repeated fire up to its cap.
void kaWeapon::AimShot(int time) {
	VaryShot(time);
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
	return AsProjectile(ent);
}

// The shot's projectile: the one made ahead of time, shown and set free,
// else a new one.
kaProjectile *kaWeapon::NextProjectile() {
	kaEntity *ent = precreatedProjectile.GetEntity();
	if (!ent) {
		return SpawnProjectile();
	}
	ent->Show();
	ent->Unbind();
	precreatedProjectile = nullptr;
	return AsProjectile(ent);
}

kaProjectile *kaWeapon::AsProjectile(kaEntity *ent) const {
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
		SHOT_MASK, OwnerActor());
	return tr.endPos;
}

// One projectile's direction: at most the spread's angle off the view axis,
// the radius drawn uniformly in angle.
kaVec3 kaWeapon::ShotDirection(float spreadRad) const {
	const kaVec3 &forward = playerViewAxis[0];
	const kaVec3 &right = playerViewAxis[1];
	const kaVec3 &up = playerViewAxis[2];
	const float ang = std::sin(spreadRad * gameLocal.random.RandomFloat());
	const float spin = kaMath::TWO_PI * gameLocal.random.RandomFloat();
	kaVec3 dir = forward + up * (ang * std::sin(spin)) - right * (ang * std::cos(spin));
	dir.Normalize();
	return dir;
}

// A network client shows the impacts of instant hits at once, not a round
// trip later when the server's events come.
void kaWeapon::PredictInstantHits(int numProjectiles, float spreadRad) {
	if (!projectileDict.GetBool("net_instanthit")) {
		return;
	}
	const kaVec3 start = muzzleOrigin + playerViewAxis[0] * 2.0f;
	for (int i = 0; i < numProjectiles; i++) {
		const kaVec3 end = start + ShotDirection(spreadRad) * 4096.0f;
		trace_t tr;
		gameLocal.clip.Translation(tr, start, end, nullptr, mat3_identity, SHOT_MASK, OwnerActor());
		if (tr.fraction < 1.0f) {
			kaProjectile::ClientPredictionCollide(this, projectileDict, tr, vec3_origin, true);
		}
	}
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
			// a weapon without a clip draws its power from the inventory's
			// rounds, as far as they are counted
			const int rounds = clipSize ? ammoInClip : AmmoCount();
			if (rounds >= 0 && damagePower > float(rounds)) {
				damagePower = float(rounds);
			}
		}
		if (!clipSize && owner) {
			owner->UseAmmo(ammoType, powerAmmo ? int(damagePower) : ammoRequired);
		}
		if (clipSize && ammoRequired) {
			ammoInClip -= powerAmmo ? int(damagePower) : ammoRequired;
		}
	}
	if (!silentFire) {
		gameLocal.AlertAI(OwnerActor());
	}
	AimShot(gameLocal.realClientTime);

	// a network client learns of the shots from the server and predicts
	// only their instant impacts
	const float spreadRad = spread * kaMath::M_DEG2RAD;
	if (gameLocal.isClient) {
		PredictInstantHits(numProjectiles, spreadRad);
	} else if (owner) {
		const kaBounds ownerBounds = owner->Actor()->GetPhysics()->GetAbsBounds();
		owner->AddProjectilesFired(numProjectiles);
		kaVec3 launchPoint;
		for (int i = 0; i < numProjectiles; i++) {
			const kaVec3 dir = ShotDirection(spreadRad);

			kaProjectile *proj = NextProjectile();
			if (projectileDict.GetBool("net_instanthit")) {
				proj->fl.networkSync = false;
			}
			proj->Create(OwnerActor(), muzzleOrigin, dir);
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
			owner->UseAmmo(ammoType, ammoRequired);
		} else if (ammoRequired) {
			ammoInClip -= ammoRequired;
		}
		if (!silentFire) {
			gameLocal.AlertAI(OwnerActor());
		}
	}
	AimShot(gameLocal.time);
	if (!gameLocal.isClient && owner) {
		const kaBounds ownerBounds = owner->Actor()->GetPhysics()->GetAbsBounds();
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
			proj->Create(OwnerActor(), muzzleOrigin, dir);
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
		ent->Bind(OwnerActor(), false);
		ent->Hide();
	}
	kaThread::ReturnEntity(ent);
}

void kaWeapon::Event_LaunchPowerup(const char *powerup, float duration, int useAmmo) {
	if (IsHidden()) {
		return;
	}
	if (useAmmo) {
		if (!owner || !owner->HasAmmo(ammoType, ammoRequired)) {
			return;
		}
		owner->UseAmmo(ammoType, ammoRequired);
	}
	VaryShot(gameLocal.time);
	if (!lightOn) {
		MuzzleFlashLight();
	}
	if (owner) {
		owner->Give(powerup, va("%f", duration));
	}
}

// The sound of a melee strike on the surface hit, and its decal and strike
// smoke; strikes closer than 200 ms to the last decal are silent and leave
// none, but still raise the smoke.
const char *kaWeapon::StrikeSurface(const trace_t &tr) {
	int type = tr.contact.material ? (tr.contact.material->surfaceFlags & SURF_TYPE_MASK) : 0;
	if (!type) {
		type = GetDefaultSurfaceType();
	}
	const char *sound = meleeDef->dict.GetString(va("snd_%s", surfaceTypeNames[type]));
	if (!sound[0]) {
		sound = meleeDef->dict.GetString("snd_metal");
	}
	if (gameLocal.time > nextStrikeFx) {
		const char *decal = weaponDef->dict.GetString("mtr_strike");
		if (decal[0]) {
			gameLocal.ProjectDecal(tr.contact.point, -tr.contact.normal, 8.0f, true, 6.0f, decal);
		}
		nextStrikeFx = gameLocal.time + 200;
	} else {
		sound = "";
	}
	strikeSmokeStartTime = gameLocal.time;
	strikePos = tr.contact.point;
	strikeAxis = -tr.endAxis;
	return sound;
}

// A stealing weapon's hit on another player in multiplayer takes the
// victim's weapon, unless the owner is berserk or the victim a team mate
// that team damage spares.
bool kaWeapon::Steals(const kaEntity *hitEnt) const {
	if (!gameLocal.isMultiplayer || !weaponDef || !weaponDef->dict.GetBool("stealing") ||
		!gameLocal.IsPlayer(hitEnt) || owner->PowerUpActive(BERSERK)) {
		return false;
	}
	return gameLocal.gameType != GAME_TDM || gameLocal.serverInfo.GetBool("si_teamDamage") ||
		owner->Actor()->team != static_cast<const kaActor *>(hitEnt)->team;
}

void kaWeapon::Event_Melee() {
	if (!meleeDef) {
		gameLocal.Error("No meleeDef on '%s'", weaponDef ? weaponDef->dict.GetString("classname") : "");
	}
	if (gameLocal.isClient || !owner) {
		kaThread::ReturnInt(0);
		if (owner) {
			owner->WeaponFireFeedback(&weaponDef->dict);
		}
		return;
	}
	const kaVec3 &forward = playerViewAxis[0];
	const kaVec3 end = playerViewOrigin + forward * (meleeDistance * owner->PowerUpModifier(3));
	trace_t tr;
	gameLocal.clip.Translation(tr, playerViewOrigin, end, nullptr, mat3_identity, SHOT_MASK, OwnerActor());
	kaEntity *hitEnt = tr.fraction < 1.0f ? gameLocal.GetTraceEntity(tr) : nullptr;
	if (g_debugWeapon.GetBool()) {
		gameRenderWorld->DebugLine(colorYellow, playerViewOrigin, end, 100);
		if (hitEnt) {
			gameRenderWorld->DebugBounds(colorRed, hitEnt->GetPhysics()->GetBounds(),
				hitEnt->GetPhysics()->GetOrigin(), 100);
		}
	}

	bool hit = false;
	const char *sound = meleeDef->dict.GetString("snd_miss");
	if (hitEnt) {
		const float push = meleeDef->dict.GetFloat("push");
		const kaVec3 impulse = -push * owner->PowerUpModifier(0) * tr.contact.normal;
		if (gameLocal.world && gameLocal.world->spawnArgs.GetBool("no_Weapons") &&
			(hitEnt->IsType(kaActor::Type) || hitEnt->IsType(kaAFAttachment::Type))) {
			kaThread::ReturnInt(0);
			return;
		}
		hitEnt->ApplyImpulse(this, tr.contact.id, tr.contact.point, impulse);
		if (Steals(hitEnt)) {
			owner->StealWeapon(gameLocal.WeaponOwner(hitEnt));
		}
		if (hitEnt->fl.takedamage) {
			const kaVec3 kickDir = meleeDef->dict.GetVector("kickDir", "0 0 0");
			const kaVec3 dir = muzzleAxis[0] * kickDir.x + muzzleAxis[1] * kickDir.y + muzzleAxis[2] * kickDir.z;
			float scale = owner->PowerUpModifier(2);
			if (kaStr::Cmp(hitEnt->GetEntityDefName(), "monster_hunter_invul") == 0) {
				scale *= 0.25f;
			}
			hitEnt->Damage(OwnerActor(), OwnerActor(), dir, meleeDefName.c_str(), scale, tr.contact.id);
			hit = true;
		}
		if (weaponDef->dict.GetBool("impact_damage_effect")) {
			if (hitEnt->spawnArgs.GetBool("bleed")) {
				sound = meleeDef->dict.GetString(owner->PowerUpActive(BERSERK) ? "snd_hit_berserk" : "snd_hit");
				hitEnt->AddDamageEffect(tr, impulse, meleeDef->dict.GetString("classname"));
			} else {
				sound = StrikeSurface(tr);
			}
		}
	}
	if (sound[0]) {
		StartSoundShader(declManager->FindSound(sound), MELEE_SOUND_CHANNEL, 0, true, nullptr);
	}
	kaThread::ReturnInt(hit);
	owner->WeaponFireFeedback(&weaponDef->dict);
}

void kaWeapon::Event_EjectBrass() {
	if (!g_showBrass.GetBool() || !owner || !owner->CanShowWeaponViewmodel()) {
		return;
	}
	if (viewEjectJoint == NO_JOINT || !brassDict.GetNumKeyVals() || gameLocal.isClient) {
		return;
	}
	kaVec3 origin;
	kaMat3 axis;
	if (!GetGlobalJointTransform(true, viewEjectJoint, origin, axis)) {
		return;
	}
	kaEntity *ent = nullptr;
	gameLocal.SpawnEntityDef(brassDict, &ent, false);
	if (!ent || !ent->IsType(kaDebris::Type)) {
		gameLocal.Error("'%s' is not an kaDebris",
			weaponDef ? weaponDef->dict.GetString("def_ejectBrass") : "def_ejectBrass");
	}
	kaDebris *brass = static_cast<kaDebris *>(ent);
	brass->Create(OwnerActor(), origin, axis);
	brass->Launch();
	const kaVec3 linear = (playerViewAxis[0] + playerViewAxis[1] + playerViewAxis[2]) * 40.0f;
	kaVec3 angular;
	angular.x = gameLocal.random.CRandomFloat();
	angular.y = gameLocal.random.CRandomFloat();
	angular.z = gameLocal.random.CRandomFloat();
	brass->GetPhysics()->SetLinearVelocity(linear);
	brass->GetPhysics()->SetAngularVelocity(angular * 10.0f);
}

// One trace of the flashlight's beam to end: a monster it meets (or whose
// head or attachment it meets) is told, a trigger is touched by the owner.
void kaWeapon::TouchWithFlashlight(const kaVec3 &end) {
	trace_t tr;
	gameLocal.clip.Translation(tr, muzzleFlash.origin, end, nullptr, mat3_identity, FLASHLIGHT_MASK, OwnerActor());
	if (g_debugWeapon.GetBool()) {
		gameRenderWorld->DebugLine(colorYellow, muzzleFlash.origin, end, 0);
		gameRenderWorld->DebugArrow(colorGreen, muzzleFlash.origin, tr.endPos, 2, 0);
	}
	if (tr.fraction >= 1.0f) {
		return;
	}
	kaEntity *ent = gameLocal.GetTraceEntity(tr);
	kaEntity *body = ent && ent->GetBindMaster() ? ent->GetBindMaster() : ent;
	if (gameLocal.FlashlightTouchesMonster(body, OwnerActor())) {
		return;
	}
	// the triggers are the world's map entities, known here by their class's name
	if (const kaTypeInfo *trigger = kaClass::GetClass("kaTrigger"); ent && trigger && ent->IsType(*trigger)) {
		ent->Signal(SIG_TOUCH);
		ent->ProcessEvent(&EV_Touch, OwnerActor(), &tr);
	}
}

void kaWeapon::AlertMonsters() {
	kaVec3 end = muzzleFlash.origin + InAxis(muzzleFlash.target, muzzleFlash.axis);
	TouchWithFlashlight(end);
	// the second trace wavers about the first, across the beam
	const float t = float(gameLocal.time) * 0.001f;
	end += InAxis(muzzleFlash.right, muzzleFlash.axis) * kaMath::SinApprox(31.34f * t) +
		InAxis(muzzleFlash.up, muzzleFlash.axis) * kaMath::SinApprox(12.17f * t);
	TouchWithFlashlight(end);
}

bool kaWeapon::BloodSplat(float size) {
	if (hasBloodSplat) {
		return true;
	}
	hasBloodSplat = true;
	kaVec3 origin;
	kaMat3 jointAxis;
	if (modelDefHandle < 0 || !animator.GetJointTransform(viewEjectJoint, gameLocal.time, origin, jointAxis)) {
		return false;
	}
	kaRandom &random = gameLocal.random;
	origin.x -= 10.0f * random.RandomFloat();
	origin.y += random.RandomFloat();
	origin.z -= 2.0f * random.RandomFloat();

	kaVec3 normal;
	normal.x = random.CRandomFloat();
	normal.y = -random.RandomFloat();
	normal.z = -1.0f;
	normal.Normalize();
	kaMat3 axis;
	axis[2] = -normal;
	const float across = std::sqrt(axis[2].x * axis[2].x + axis[2].y * axis[2].y);
	const kaVec3 left = across > 0.0f ? kaVec3(-axis[2].y / across, axis[2].x / across, 0.0f) : kaVec3(1, 0, 0);
	const kaVec3 down = left.Cross(axis[2]);
	const float angle = kaMath::TWO_PI * random.RandomFloat();
	const float c = std::cos(angle), s = std::sin(angle);
	axis[0] = (left * c - down * s) / size;
	axis[1] = (-left * s - down * c) / size;

	kaPlane planes[2];
	for (int k = 0; k < 2; k++) {
		planes[k] = kaPlane(axis[k].x, axis[k].y, axis[k].z, 0.5f - origin * axis[k]);
	}
	gameRenderWorld->ProjectOverlay(modelDefHandle, planes, declManager->FindMaterial("textures/decals/pellicksplatgun"));
	return true;
}
