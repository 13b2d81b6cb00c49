// The four ways the game and the map take the view and the controls away:
// a cinematic of the game's camera, a camera only this player looks through,
// an influence that slows or freezes the player and colours its view, and a
// teleport.
#include "framework/decl/DeclManager.h"
#include "framework/services/UserInterface.h"
#include "vesk/Game_local.h"
#include "vesk/af/AFEntity.h"
#include "vesk/player/Player.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/weapons/Weapon.h"

namespace {

const int SND_CHANNEL_ANY = 0;
const int SND_CHANNEL_AUDIO_LOG = 9;
// The head's shader parameter that holds the time its skin started at.
const int SHADERPARM_TIMEOFFSET = 4;
// How far below the arrival a single player is put down onto the floor.
const float TELEPORT_FLOOR_DISTANCE = 16.0f;

}  // namespace

void kaPlayer::EnterCinematic() {
	if (PowerUpActive(EMBERFALL)) {
		StopEmberfall(true);
	}
	Hide();
	if (hud) {
		hud->HandleNamedEvent("audioLogDown");
	}
	StopSound(SND_CHANNEL_AUDIO_LOG, false);
	if (hud) {
		hud->HandleNamedEvent("radioChatterDown");
	}
	playerPhysics.SetLinearVelocity(vec3_origin);
	SetState("EnterCinematic");
	UpdateScript();
	if (weaponsEnabled && weapon.GetEntity()) {
		weapon->EnterCinematic();
	}
	if (!AI_DEAD.IsLinked()) {
		return;
	}
	for (kaScriptBool *flag : {&AI_FORWARD, &AI_BACKWARD, &AI_STRAFE_LEFT, &AI_STRAFE_RIGHT, &AI_RUN,
			 &AI_ATTACK_HELD, &AI_WEAPON_FIRED, &AI_JUMP, &AI_CROUCH, &AI_ONLADDER, &AI_PAIN, &AI_HARDLANDING,
			 &AI_SOFTLANDING, &AI_RELOAD, &AI_TELEPORT, &AI_TURN_LEFT, &AI_TURN_RIGHT}) {
		if (flag->IsLinked()) {
			*flag = false;
		}
	}
	if (AI_ONGROUND.IsLinked()) {
		AI_ONGROUND = true;
	}
	AI_DEAD = health <= 0;
}

void kaPlayer::ExitCinematic() {
	Show();
	if (weaponsEnabled && weapon.GetEntity()) {
		weapon->ExitCinematic();
	}
	SetState("ExitCinematic");
	UpdateScript();
}

bool kaPlayer::SkipCinematic() {
	StartSound("snd_skipcinematic", SND_CHANNEL_ANY, 0, false, nullptr);
	return gameLocal.SkipCinematic();
}

void kaPlayer::SetPrivateCameraView(kaCamera *camera) {
	privateCamera = camera;
	if (camera) {
		StopFiring();
		Hide();
	} else if (!spectating) {
		Show();
	}
}

// Any influence takes the projectiles in flight away and puts the weapon in
// its cinematic state; its end stops the player where it stands.
void kaPlayer::SetInfluenceLevel(int level) {
	if (level == influenceLevel) {
		return;
	}
	const bool armed = weaponsEnabled && weapon.GetEntity();
	if (level) {
		for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
			if (ent->IsType(kaProjectile::Type)) {
				ent->PostEventMS(&EV_Remove, 0);
			}
		}
		if (armed) {
			weapon->EnterCinematic();
		}
	} else {
		playerPhysics.SetLinearVelocity(vec3_origin);
		if (armed) {
			weapon->ExitCinematic();
		}
	}
	influenceLevel = level;
}

void kaPlayer::SetInfluenceView(const char *mtr, const char *skinname, float radius, kaEntity *ent) {
	influenceEntity = nullptr;
	influenceMaterial = nullptr;
	influenceSkin = nullptr;
	if (mtr && mtr[0]) {
		influenceMaterial = declManager->FindMaterial(mtr);
	}
	if (skinname && skinname[0]) {
		influenceSkin = declManager->FindSkin(skinname);
		if (kaAFAttachment *headEnt = GetHead()) {
			headEnt->GetRenderEntity()->shaderParms[SHADERPARM_TIMEOFFSET] = -(float(gameLocal.time) * 0.001f);
		}
		UpdateVisuals();
	}
	influenceRadius = radius;
	if (radius > 0.0f) {
		influenceEntity = ent;
	}
}

void kaPlayer::UpdateHeadSkin() {
	kaAFAttachment *headEnt = GetHead();
	if (!headEnt) {
		return;
	}
	const kaDeclSkin *skin = influenceSkin;
	if (!skin) {
		const char *own = headEnt->spawnArgs.GetString("skin");
		skin = own[0] ? declManager->FindSkin(own) : nullptr;
	}
	headEnt->GetRenderEntity()->skin = skin;
}

void kaPlayer::Teleport(const kaVec3 &origin, const kaAngles &angles, kaEntity *destination) {
	if (kaWeapon *held = weapon.GetEntity()) {
		held->LowerWeapon();
	}
	SetOrigin(origin + kaVec3(0.0f, 0.0f, 0.25f));
	// the floor is looked for from the arrival, not from where the player
	// stood
	playerPhysics.EvaluateContacts();
	kaVec3 floor;
	if (!gameLocal.isMultiplayer && GetFloorPos(TELEPORT_FLOOR_DISTANCE, floor)) {
		SetOrigin(floor);
	}
	walkIK.EnableAll();
	playerPhysics.SetLinearVelocity(vec3_origin);

	SetViewAngles(angles);
	previousViewYaw = angles.yaw;
	targetLegsYaw = currentLegsYaw = 0.0f;
	if (gameLocal.isMultiplayer) {
		playerView.Flash(kaVec4(1.0f, 1.0f, 1.0f, 1.0f), 140);
	}
	UpdateVisuals();
	teleportEntity = destination;

	if (!gameLocal.isClient && !noclip) {
		// a telefrag at the arrival is caught in single player, and in
		// multiplayer only when the teleport has an exit
		gameLocal.KillBox(this, !gameLocal.isMultiplayer || destination != nullptr);
	}
	if (PowerUpActive(EMBERFALL)) {
		StopEmberfall(true);
	}
}
