// Mounted objects and mounted weapons.
#include "vesk/world/MountedObject.h"
#include "vesk/Game_local.h"

#include <cmath>

#include "framework/UsercmdGen.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/sound.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/player/Player.h"
#include "vesk/script/Program.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/world/StaticEntity.h"

namespace {

const int SND_CHANNEL_WEAPON = 6;
// How far ahead of the view and below it a shot leaves.
const float MUZZLE_FORWARD = 128.0f;
const float MUZZLE_DOWN = 20.0f;

// An angle in whole degrees brought into (-180, 180].
int NormalizeYaw(int angle) {
	// The angle is first brought into [0, 360), then the upper half is moved below zero. For -190
	// the floor is -1, so it becomes 170 and stays; 190 becomes -170; 180 stays 180.
	if (angle < 0 || angle >= 360) {
		angle -= int(std::floor(float(angle) / 360.0f)) * 360;
	}
	if (angle > 180) {
		angle -= 360;
	}
	return angle;
}

}  // namespace

// ---------------------------------------------------------------- mounted object

KA_GAME_CLASS_DEFINE(kaFuncMountedObject, kaEntity)
	KA_GAME_EVENT(EV_Touch, kaFuncMountedObject::Event_Touch)
	KA_GAME_EVENT(EV_Activate, kaFuncMountedObject::Event_Activate)
KA_GAME_CLASS_END

void kaFuncMountedObject::ReadKeys(bool warn) {
	harc = spawnArgs.GetInt("harc", "45");
	varc = spawnArgs.GetInt("varc", "30");
	// The function is looked up by name on spawn and again on restore, so no pointer into the
	// script program goes into a save.
	scriptFunction = nullptr;
	const char *call = spawnArgs.GetString("call");
	if (call[0]) {
		scriptFunction = gameLocal.program.FindFunction(call);
		if (!scriptFunction && warn) {
			gameLocal.Warning("kaFuncMountedObject '%s' at (%s) calls unknown function '%s'\n", name.c_str(),
				GetPhysics()->GetOrigin().ToString(0), call);
		}
	}
}

void kaFuncMountedObject::Spawn() {
	ReadKeys(true);
	BecomeActive(TH_THINK);
}

// What the keys give is read again; whether a player is mounted, and who,
// is saved: a player restored on a mounted object keeps its limits.
void kaFuncMountedObject::Save(kaSaveGame *savefile) const {
	savefile->WriteBool(isMounted);
	savefile->WriteObject(mountedPlayer);
}

void kaFuncMountedObject::Restore(kaRestoreGame *savefile) {
	// The keys go first, then the saved values are read in the order Save wrote them.
	ReadKeys(false);
	savefile->ReadBool(isMounted);
	kaClass *player = nullptr;
	savefile->ReadObject(player);
	mountedPlayer = player && player->IsType(kaPlayer::Type) ? static_cast<kaPlayer *>(player) : nullptr;
	// A mount without its player is dropped, so whoever finds isMounted set after a load also
	// finds a player.
	isMounted = isMounted && mountedPlayer;
}

void kaFuncMountedObject::Think() {
	kaEntity::Think();
}

void kaFuncMountedObject::Event_Touch(kaEntity *other, trace_t *) {
	Event_Activate(other);
}

void kaFuncMountedObject::Event_Activate(kaEntity *activator) {
	// The first player keeps the object. Touches go on arriving while the player is in contact,
	// and this test keeps them from binding again or starting the script again.
	if (isMounted || !activator || !activator->IsType(kaPlayer::Type)) {
		return;
	}
	kaPlayer *player = static_cast<kaPlayer *>(activator);
	mountedPlayer = player;
	player->Bind(this, true);
	player->mountedObject = this;
	if (scriptFunction) {
		kaThread *thread = new kaThread(scriptFunction);
		thread->DelayedStart(0);
	}
	isMounted = true;
}

void kaFuncMountedObject::GetAngleRestrictions(int &yawMin, int &yawMax, int &pitchLimit) const {
	// the axis gives back its yaw a little off (169.99998 for 170): to a
	// thousandth of a degree, so that the truncation below keeps whole yaws
	const float yaw = std::round(GetPhysics()->GetAxis().ToAngles().yaw * 1000.0f) / 1000.0f;
	// The truncated ends are wrapped separately, so yawMin can be the larger one. With a yaw of
	// 170 and harc 45 the range runs from 125 to 215, which is returned as 125 and -145.
	yawMin = NormalizeYaw(int(yaw - float(harc)));
	yawMax = NormalizeYaw(int(yaw + float(harc)));
	pitchLimit = varc;
}

// ---------------------------------------------------------------- mounted weapon

KA_GAME_CLASS_DEFINE(kaFuncMountedWeapon, kaFuncMountedObject)
	KA_GAME_EVENT(EV_PostSpawn, kaFuncMountedWeapon::Event_PostSpawn)
KA_GAME_CLASS_END

void kaFuncMountedWeapon::ReadWeaponKeys(bool warn) {
	// The definition may be null; Think tests it before calling Fire.
	projectile = gameLocal.FindEntityDefDict(spawnArgs.GetString("def_projectile"), false);
	if (!projectile && warn) {
		gameLocal.Warning("Invalid projectile on func_mountedweapon.");
	}
	// a fire rate of 0 gives an endless delay: the weapon never fires
	weaponFireDelay = 1000.0f / spawnArgs.GetFloat("firerate", "3");
	soundFireWeapon = declManager->FindSound(spawnArgs.GetString("snd_fire"));
}

void kaFuncMountedWeapon::Spawn() {
	ReadWeaponKeys(true);
	// Targets can be entities that spawn after this one, so the turret is looked for in an event
	// once spawning has moved on.
	PostEventMS(&EV_PostSpawn, 0);
}

void kaFuncMountedWeapon::Save(kaSaveGame *savefile) const {
	savefile->WriteObject(turret);
	savefile->WriteFloat(weaponLastFireTime);
}

void kaFuncMountedWeapon::Restore(kaRestoreGame *savefile) {
	// Only the turret and the time of the last shot are saved; the projectile, delay and sound
	// come from the keys again.
	ReadWeaponKeys(false);
	kaClass *object = nullptr;
	savefile->ReadObject(object);
	turret = gameLocal.AsEntity(object);
	savefile->ReadFloat(weaponLastFireTime);
}

void kaFuncMountedWeapon::Event_PostSpawn() {
	if (!targets.Num()) {
		gameLocal.Warning("kaFuncMountedWeapon::Spawn:  Please target one model for a turret\n");
		return;
	}
	// The first static entity among the targets becomes the turret. If there is none it stays
	// null, and Think neither turns nor fires anything.
	turret = nullptr;
	for (int i = 0; i < targets.Num(); i++) {
		kaEntity *ent = targets[i].GetEntity();
		if (ent && ent->IsType(kaStaticEntity::Type)) {
			turret = ent;
			break;
		}
	}
}

void kaFuncMountedWeapon::Think() {
	if (isMounted && turret && mountedPlayer) {
		const kaVec3 forward = mountedPlayer->viewAngles.ToForward();
		// Going from a direction to angles and back to an axis leaves the turret without roll.
		turret->GetPhysics()->SetAxis(mountedPlayer->GetLocalVector(forward).ToAngles().ToMat3());
		turret->UpdateVisuals();
		// The comparison is strict: after a shot at 1000 with a delay of 333.3, the next one
		// leaves in the first frame later than 1333.3.
		if ((mountedPlayer->usercmd.buttons & BUTTON_ATTACK) &&
			weaponLastFireTime + weaponFireDelay < float(gameLocal.time) && projectile) {
			Fire();
		}
	}
	kaFuncMountedObject::Think();
}

// Think must have checked that mountedPlayer and projectile are set, since both are used here
// without a test.
void kaFuncMountedWeapon::Fire() {
	kaEntity *ent = nullptr;
	gameLocal.SpawnEntityDef(*projectile, &ent);
	if (!ent || !ent->IsType(kaProjectile::Type)) {
		gameLocal.Error("'%s' is not an kaProjectile", spawnArgs.GetString("def_projectile"));
	}
	mountedPlayer->GetViewPos(muzzleOrigin, muzzleAxis);
	// The offsets follow the view's own axes, not the world's. From a view at (0, 0, 100) looking
	// level along x, the shot leaves at (128, 0, 80).
	muzzleOrigin += MUZZLE_FORWARD * muzzleAxis[0] - MUZZLE_DOWN * muzzleAxis[2];
	kaProjectile *proj = static_cast<kaProjectile *>(ent);
	proj->Create(this, muzzleOrigin, muzzleAxis[0]);
	proj->Launch(muzzleOrigin, muzzleAxis[0], vec3_origin, 0.0f, 1.0f, 1.0f);
	StartSoundShader(soundFireWeapon, SND_CHANNEL_WEAPON, SSF_GLOBAL, false, nullptr);
	weaponLastFireTime = float(gameLocal.time);
}
