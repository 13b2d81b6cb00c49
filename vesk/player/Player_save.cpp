// The player's save image, after the actor's (the class chain writes that
// first). Save and Restore walk the same order; Restore rebuilds what the
// image leaves out (the script's conditions, the GUI in focus, the movement
// tuning of the player's definition) at the place it is needed.
//
// The values the player does not keep keep their places in the image: a
// fresh player's values are written and read back over nothing. They are
// the navigation's locations, which no navigation query keeps on the
// player; the Cindral's readying, which waits for that weapon's readying
// state; the smoothed origin, rebuilt from the next snapshot; and the PDA
// screen's state (see Save).
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclPDA.h"
#include "framework/services/UserInterface.h"
#include "kalib/LangDict.h"
#include "kalib/services/Common.h"
#include "vesk/Game_local.h"
#include "vesk/entities/Camera.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/weapons/Weapon.h"

namespace {

void WriteBlend(kaSaveGame *savefile, const kaInterpolate<float> &blend) {
	savefile->WriteFloat(blend.GetStartTime());
	savefile->WriteFloat(blend.GetDuration());
	savefile->WriteFloat(blend.GetStartValue());
	savefile->WriteFloat(blend.GetEndValue());
}

void ReadBlend(kaRestoreGame *savefile, kaInterpolate<float> &blend) {
	float start, duration, from, to;
	savefile->ReadFloat(start);
	savefile->ReadFloat(duration);
	savefile->ReadFloat(from);
	savefile->ReadFloat(to);
	blend.Init(start, duration, from, to);
}

// A value of a part that is not built: read and dropped.
void SkipInts(kaRestoreGame *savefile, int n) {
	int unused = 0;
	for (int i = 0; i < n; i++) {
		savefile->ReadInt(unused);
	}
}

void SkipBools(kaRestoreGame *savefile, int n) {
	bool unused = false;
	for (int i = 0; i < n; i++) {
		savefile->ReadBool(unused);
	}
}

// The PDA declaration the inventory names (the default one for a name that
// names none, as the PDA's own calls find it).
const kaDeclPDA *FindPDADecl(const char *name) {
	return static_cast<const kaDeclPDA *>(declManager->FindType(DECL_PDA, name, true));
}

// An entity reference of the image, checked to be of the type.
template <class T>
T *ReadEntityOf(kaRestoreGame *savefile, const char *what) {
	kaClass *object = nullptr;
	savefile->ReadObject(object);
	if (object && !object->IsType(T::Type)) {
		savefile->Error("kaPlayer::Restore: the %s is a '%s'", what, object->GetClassname());
	}
	return static_cast<T *>(object);
}

}  // namespace

void kaPlayer::Save(kaSaveGame *savefile) const {
	savefile->WriteUsercmd(usercmd);
	playerView.Save(savefile);
	savefile->WriteBool(noclip);
	savefile->WriteBool(godMode);
	savefile->WriteAngles(spawnAngles);
	savefile->WriteAngles(viewAngles);
	savefile->WriteAngles(commandAngles);
	savefile->WriteInt(heldButtonMask);
	savefile->WriteInt(prevButtons);
	savefile->WriteInt(prevCmdFlags);
	savefile->WriteInt(hitFeedbackTime);
	savefile->WriteInt(hitSoundTime);
	savefile->WriteInt(savingThrowTime);
	inventory.Save(savefile);
	savefile->WriteInt(weapon.GetSpawnId());
	savefile->WriteUserInterface(hud, false);
	// the PDA screen keeps its place without its state: a restore tells a GUI
	// the restore's time, which would set a screen not looked at since apart
	// from the run without the restore
	savefile->WriteUserInterface(nullptr, false);
	savefile->WriteBool(pdaOpen);
	for (int slot : {mornakSlot, pdaSlot, fistsSlot, cindralSlot, cindralActiveSlot1, cindralActiveSlot2,
			 cindralActiveSlot3}) {
		savefile->WriteInt(slot);
	}
	savefile->WriteBool(false);  // the Cindral's readying
	savefile->WriteInt(hudPowerupNum);
	savefile->WriteInt(shownHudPowerup);
	savefile->WriteInt(hudPowerupLength);
	savefile->WriteInt(heartRate);
	WriteBlend(savefile, heartInfo);
	savefile->WriteInt(lastHeartAdjustTime);
	savefile->WriteInt(lastHeartBeatTime);
	savefile->WriteInt(lastDamageTime);
	savefile->WriteInt(deathContentsClearTime);
	savefile->WriteBool(deathSkinActive);
	savefile->WriteInt(armorSoundTime);
	savefile->WriteFloat(stamina);
	savefile->WriteFloat(healthPool);
	savefile->WriteInt(nextHealthPulseTime);
	savefile->WriteBool(healthPulsePending);
	savefile->WriteInt(nextHealthTakeTime);
	savefile->WriteBool(healthTakePending);
	savefile->WriteBool(weaponHidden);
	savefile->WriteInt(mornakProjectile.GetSpawnId());
	savefile->WriteInt(spectator);
	savefile->WriteVec3(barColor);
	savefile->WriteInt(colorIndex);
	savefile->WriteBool(scoreboardShown);
	savefile->WriteBool(forceScoreboard);
	savefile->WriteBool(respawnRequested);
	savefile->WriteBool(spectating);
	savefile->WriteInt(lastSpectateTeleport);
	savefile->WriteBool(hitToggle);
	savefile->WriteBool(readyForced);
	savefile->WriteBool(spectateRequested);
	savefile->WriteBool(weaponLost);
	savefile->WriteBool(useInitialSpawns);
	savefile->WriteInt(announcedTeam);
	savefile->WriteInt(tourneyWaitRank);
	savefile->WriteInt(linePosition);
	savefile->WriteInt(teleportEntity.GetSpawnId());
	savefile->WriteInt(telefragClient);
	savefile->WriteInt(respawnAllowedTime);
	savefile->WriteInt(respawnForcedTime);
	savefile->WriteVec3(firstPersonOrigin);
	savefile->WriteMat3(firstPersonAxis);
	savefile->WriteJoint(hipJointHandle);
	savefile->WriteJoint(chestJointHandle);
	savefile->WriteJoint(headJointHandle);
	savefile->WriteStaticObject(playerPhysics);
	savefile->WriteInt(0);  // the navigation's locations
	savefile->WriteInt(bobFootSide);
	savefile->WriteFloat(runFraction);
	savefile->WriteFloat(bobAmount);
	savefile->WriteInt(bobPhase);
	savefile->WriteFloat(horizontalSpeed);
	savefile->WriteInt(lastStepUpTime);
	savefile->WriteFloat(stepUpOffset);
	savefile->WriteFloat(targetLegsYaw);
	savefile->WriteFloat(currentLegsYaw);
	savefile->WriteBool(legsFacingForward);
	savefile->WriteFloat(previousViewYaw);
	savefile->WriteAngles(bobAngles);
	savefile->WriteVec3(bobOffset);
	savefile->WriteInt(landingDip);
	savefile->WriteInt(landingTime);
	savefile->WriteInt(currentWeapon);
	savefile->WriteInt(idealWeapon);
	savefile->WriteInt(previousWeapon);
	savefile->WriteInt(weaponChangeTime);
	savefile->WriteBool(weaponsEnabled);
	savefile->WriteBool(drawViewWeapon);
	savefile->WriteSkin(playerSkin);
	savefile->WriteSkin(powerupSkin);
	savefile->WriteString(playerSkinName);
	savefile->WriteInt(projectilesFired);
	savefile->WriteInt(projectileHits);
	savefile->WriteBool(inVacuum);
	savefile->WriteInt(airCounter);
	savefile->WriteInt(lastAirDamageTime);
	savefile->WriteBool(gibOnDeath);
	savefile->WriteBool(gibsSpawned);
	savefile->WriteVec3(gibDirection);
	WriteBlend(savefile, zoomFovBlend);
	WriteBlend(savefile, viewCentering);
	savefile->WriteBool(fxFovActive);
	savefile->WriteFloat(influenceFov);
	savefile->WriteInt(influenceLevel);
	savefile->WriteFloat(influenceRadius);
	savefile->WriteObject(influenceEntity);
	savefile->WriteMaterial(influenceMaterial);
	savefile->WriteSkin(influenceSkin);
	savefile->WriteObject(privateCamera);
	for (const kaAngles &angles : viewAngleLog) {
		savefile->WriteAngles(angles);
	}
	for (const accelLog_t &entry : accelLog) {
		savefile->WriteInt(entry.time);
		savefile->WriteVec3(entry.dir);
	}
	savefile->WriteInt(accelLogCount);
	savefile->WriteObject(focusGuiEntity);
	savefile->WriteObject(focusActor);
	savefile->WriteInt(talkCursor);
	savefile->WriteInt(focusTime);
	savefile->WriteObject(focusVehicle);
	savefile->WriteUserInterface(crosshairGui, false);
	savefile->WriteInt(prevMouseX);
	savefile->WriteInt(prevMouseY);
	savefile->WriteString(pdaAudioShader);
	savefile->WriteString(pdaVideoMaterial);
	savefile->WriteString(pdaVideoSound);
	savefile->WriteBool(tipShown);
	savefile->WriteBool(objectiveShown);
	savefile->WriteInt(lastDamageDefIndex);
	savefile->WriteVec3(lastDamageDirection);
	savefile->WriteInt(lastDamageLocation);
	// the network's smoothing of the view (its origin is not kept)
	savefile->WriteInt(smoothingFrame);
	savefile->WriteBool(smoothedOriginValid);
	savefile->WriteVec3(vec3_origin);
	savefile->WriteAngles(smoothedAngles);
	savefile->WriteBool(readyToPlay);
	savefile->WriteBool(respawning);
	savefile->WriteBool(isLeader);
	savefile->WriteInt(nextSpectateChangeTime);
	savefile->WriteInt(lastTeleFxTime);
	// the HUD tells of the save while it is written; the running game's HUD
	// gets its message back afterwards, so that a save state (taken at any
	// frame) leaves the game as it was
	const kaStr shownMessage = hud ? hud->GetStateString("message") : "";
	if (hud) {
		hud->SetStateString("message", common->GetLanguageDict()->GetString("#str_02916"));
		hud->HandleNamedEvent("Message");
	}
	savefile->WriteFloat(pm_stamina.GetFloat());
	SaveWeaponToggleGroups(savefile);
	savefile->WriteObject(mountedObject);
	savefile->WriteInt(helmetLight.GetSpawnId());
	savefile->WriteBool(healthRechargeOn);
	savefile->WriteInt(healthRechargeTime);
	savefile->WriteInt(healthRechargeInterval);
	savefile->WriteFloat(dynamicProtection);
	savefile->WriteBool(bloomOn);
	savefile->WriteFloat(bloomSpeed);
	savefile->WriteFloat(bloomIntensity);
	if (hud) {
		hud->SetStateString("message", shownMessage.c_str());
	}
}

void kaPlayer::Restore(kaRestoreGame *savefile) {
	savefile->ReadUsercmd(usercmd);
	playerView.Restore(savefile);
	savefile->ReadBool(noclip);
	savefile->ReadBool(godMode);
	savefile->ReadAngles(spawnAngles);
	savefile->ReadAngles(viewAngles);
	savefile->ReadAngles(commandAngles);
	// the session's commands start again from straight ahead after a load:
	// the delta carries the whole view
	for (int16_t &angle : usercmd.angles) {
		angle = 0;
	}
	SetViewAngles(viewAngles);
	spawnAnglesApplied = true;
	savefile->ReadInt(heldButtonMask);
	savefile->ReadInt(prevButtons);
	savefile->ReadInt(prevCmdFlags);
	// no impulse fires on the first tic
	usercmd.flags = 0;
	prevCmdFlags = 0;
	savefile->ReadInt(hitFeedbackTime);
	savefile->ReadInt(hitSoundTime);
	savefile->ReadInt(savingThrowTime);
	LinkScriptVariables();
	inventory.Restore(savefile);
	int spawnId = 0;
	savefile->ReadInt(spawnId);
	weapon.SetSpawnId(spawnId);
	// the e-mails read go back into the first PDA's declaration
	if (inventory.pdas.Num()) {
		if (const kaDeclPDA *pda = FindPDADecl(inventory.pdas[0].c_str())) {
			for (int i = 0; i < inventory.emails.Num(); i++) {
				pda->AddEmail(inventory.emails[i].c_str(), true);
			}
		}
	}
	savefile->ReadUserInterface(hud);
	kaUserInterface *pdaScreen = nullptr;
	savefile->ReadUserInterface(pdaScreen);
	savefile->ReadBool(pdaOpen);
	for (int *slot : {&mornakSlot, &pdaSlot, &fistsSlot, &cindralSlot, &cindralActiveSlot1, &cindralActiveSlot2,
			 &cindralActiveSlot3}) {
		savefile->ReadInt(*slot);
	}
	SkipBools(savefile, 1);
	savefile->ReadInt(hudPowerupNum);
	savefile->ReadInt(shownHudPowerup);
	savefile->ReadInt(hudPowerupLength);
	savefile->ReadInt(heartRate);
	ReadBlend(savefile, heartInfo);
	savefile->ReadInt(lastHeartAdjustTime);
	savefile->ReadInt(lastHeartBeatTime);
	savefile->ReadInt(lastDamageTime);
	savefile->ReadInt(deathContentsClearTime);
	savefile->ReadBool(deathSkinActive);
	savefile->ReadInt(armorSoundTime);
	savefile->ReadFloat(stamina);
	savefile->ReadFloat(healthPool);
	savefile->ReadInt(nextHealthPulseTime);
	savefile->ReadBool(healthPulsePending);
	savefile->ReadInt(nextHealthTakeTime);
	savefile->ReadBool(healthTakePending);
	savefile->ReadBool(weaponHidden);
	savefile->ReadInt(spawnId);
	mornakProjectile.SetSpawnId(spawnId);
	savefile->ReadInt(spectator);
	savefile->ReadVec3(barColor);
	savefile->ReadInt(colorIndex);
	// the row indexes the colour table
	if (colorIndex < 0 || colorIndex >= int(sizeof(colorBarTable) / sizeof(colorBarTable[0]))) {
		savefile->Error("kaPlayer::Restore: colour bar %d", colorIndex);
	}
	savefile->ReadBool(scoreboardShown);
	savefile->ReadBool(forceScoreboard);
	savefile->ReadBool(respawnRequested);
	savefile->ReadBool(spectating);
	savefile->ReadInt(lastSpectateTeleport);
	savefile->ReadBool(hitToggle);
	savefile->ReadBool(readyForced);
	savefile->ReadBool(spectateRequested);
	savefile->ReadBool(weaponLost);
	savefile->ReadBool(useInitialSpawns);
	savefile->ReadInt(announcedTeam);
	savefile->ReadInt(tourneyWaitRank);
	savefile->ReadInt(linePosition);
	savefile->ReadInt(spawnId);
	teleportEntity.SetSpawnId(spawnId);
	savefile->ReadInt(telefragClient);
	savefile->ReadInt(respawnAllowedTime);
	savefile->ReadInt(respawnForcedTime);
	savefile->ReadVec3(firstPersonOrigin);
	savefile->ReadMat3(firstPersonAxis);
	// a drag is not saved
	dragEntity.Clear();
	savefile->ReadJoint(hipJointHandle);
	savefile->ReadJoint(chestJointHandle);
	savefile->ReadJoint(headJointHandle);
	savefile->ReadStaticObject(playerPhysics);
	RestorePhysics(&playerPhysics);
	int locations = 0;
	savefile->ReadInt(locations);
	if (locations < 0 || locations > MAX_GENTITIES) {
		savefile->Error("kaPlayer::Restore: %d navigation locations", locations);
	}
	for (int i = 0; i < locations; i++) {
		kaVec3 position;
		SkipInts(savefile, 1);
		savefile->ReadVec3(position);
	}
	savefile->ReadInt(bobFootSide);
	savefile->ReadFloat(runFraction);
	savefile->ReadFloat(bobAmount);
	savefile->ReadInt(bobPhase);
	savefile->ReadFloat(horizontalSpeed);
	savefile->ReadInt(lastStepUpTime);
	savefile->ReadFloat(stepUpOffset);
	savefile->ReadFloat(targetLegsYaw);
	savefile->ReadFloat(currentLegsYaw);
	savefile->ReadBool(legsFacingForward);
	savefile->ReadFloat(previousViewYaw);
	savefile->ReadAngles(bobAngles);
	savefile->ReadVec3(bobOffset);
	savefile->ReadInt(landingDip);
	savefile->ReadInt(landingTime);
	// slots index the inventory's clips and the "def_weapon<n>" keys
	for (int *slot : {&currentWeapon, &idealWeapon, &previousWeapon}) {
		savefile->ReadInt(*slot);
		if (*slot < -1 || *slot >= MAX_WEAPONS) {
			savefile->Error("kaPlayer::Restore: weapon slot %d", *slot);
		}
	}
	savefile->ReadInt(weaponChangeTime);
	savefile->ReadBool(weaponsEnabled);
	savefile->ReadBool(drawViewWeapon);
	savefile->ReadSkin(playerSkin);
	savefile->ReadSkin(powerupSkin);
	savefile->ReadString(playerSkinName);
	savefile->ReadInt(projectilesFired);
	savefile->ReadInt(projectileHits);
	savefile->ReadBool(inVacuum);
	savefile->ReadInt(airCounter);
	savefile->ReadInt(lastAirDamageTime);
	savefile->ReadBool(gibOnDeath);
	savefile->ReadBool(gibsSpawned);
	savefile->ReadVec3(gibDirection);
	ReadBlend(savefile, zoomFovBlend);
	ReadBlend(savefile, viewCentering);
	savefile->ReadBool(fxFovActive);
	savefile->ReadFloat(influenceFov);
	savefile->ReadInt(influenceLevel);
	savefile->ReadFloat(influenceRadius);
	influenceEntity = ReadEntityOf<kaEntity>(savefile, "influence's entity");
	savefile->ReadMaterial(influenceMaterial);
	savefile->ReadSkin(influenceSkin);
	privateCamera = ReadEntityOf<kaCamera>(savefile, "private camera");
	for (kaAngles &angles : viewAngleLog) {
		savefile->ReadAngles(angles);
	}
	for (accelLog_t &entry : accelLog) {
		savefile->ReadInt(entry.time);
		savefile->ReadVec3(entry.dir);
	}
	savefile->ReadInt(accelLogCount);
	if (accelLogCount < 0) {
		savefile->Error("kaPlayer::Restore: acceleration log count %d", accelLogCount);
	}
	focusGuiEntity = ReadEntityOf<kaEntity>(savefile, "focus");
	focusActor = ReadEntityOf<kaActor>(savefile, "focus character");
	// the GUI in focus is found again on the next look
	focusGui = nullptr;
	savefile->ReadInt(talkCursor);
	savefile->ReadInt(focusTime);
	focusVehicle = ReadEntityOf<kaEntity>(savefile, "focus vehicle");
	savefile->ReadUserInterface(crosshairGui);
	if (crosshairGui) {
		crosshairGui->SetStateBool("scaleto43", true);
		crosshairGui->StateChanged(gameLocal.time);
	}
	savefile->ReadInt(prevMouseX);
	savefile->ReadInt(prevMouseY);
	savefile->ReadString(pdaAudioShader);
	savefile->ReadString(pdaVideoMaterial);
	savefile->ReadString(pdaVideoSound);
	savefile->ReadBool(tipShown);
	savefile->ReadBool(objectiveShown);
	savefile->ReadInt(lastDamageDefIndex);
	savefile->ReadVec3(lastDamageDirection);
	savefile->ReadInt(lastDamageLocation);
	savefile->ReadInt(smoothingFrame);
	savefile->ReadBool(smoothedOriginValid);
	kaVec3 smoothedOrigin;
	savefile->ReadVec3(smoothedOrigin);
	savefile->ReadAngles(smoothedAngles);
	savefile->ReadBool(readyToPlay);
	savefile->ReadBool(respawning);
	savefile->ReadBool(isLeader);
	savefile->ReadInt(nextSpectateChangeTime);
	savefile->ReadInt(lastTeleFxTime);
	// the definition's movement tuning is back, then the stamina of the save
	SetMovementCvars();
	float savedStamina = 0.0f;
	savefile->ReadFloat(savedStamina);
	pm_stamina.SetFloat(savedStamina);
	SetCombatModel();
	RestoreWeaponToggleGroups(savefile);
	kaClass *mounted = nullptr;
	savefile->ReadObject(mounted);
	mountedObject = gameLocal.AsEntity(mounted);
	if (mounted && !mountedObject) {
		savefile->Error("kaPlayer::Restore: the mounted object is a '%s'", mounted->GetClassname());
	}
	savefile->ReadInt(spawnId);
	helmetLight.SetSpawnId(spawnId);
	savefile->ReadBool(healthRechargeOn);
	savefile->ReadInt(healthRechargeTime);
	savefile->ReadInt(healthRechargeInterval);
	savefile->ReadFloat(dynamicProtection);
	savefile->ReadBool(bloomOn);
	savefile->ReadFloat(bloomSpeed);
	savefile->ReadFloat(bloomIntensity);
	if (hud) {
		hud->SetStateString("message", "");
	}
}
