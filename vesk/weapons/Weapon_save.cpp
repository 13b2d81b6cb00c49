// The weapon's save image, after those of its entity and animated entity:
// its script state, placement, the definition by name, lights with their
// handles, ammunition, joints, smoke and nozzle, and the named particles
// and lights. A restore links the script's variables again, looks the
// definition up in the current data and puts lit lights back into the
// render world.
#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclParticle.h"
#include "vesk/Game_local.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Weapon.h"

namespace {

// The definition is written even when the handle is -1, so an unlit light keeps its settings and
// ReadLight consumes the same data in both cases.
void WriteLight(kaSaveGame *savefile, int handle, const renderLight_s &light) {
	savefile->WriteInt(handle);
	savefile->WriteRenderLight(light);
}

// A light that was in the render world at the save is added again.
void ReadLight(kaRestoreGame *savefile, int &handle, renderLight_s &light) {
	// The saved number serves only as a lit or unlit flag, since a handle is issued by the render
	// world and means nothing to the one running at the restore. A saved 7 becomes whatever
	// AddLightDef returns now, and a saved -1 stays -1.
	savefile->ReadInt(handle);
	savefile->ReadRenderLight(light);
	if (handle >= 0) {
		// With no render world to add to, the light comes back as unlit instead of keeping a stale
		// handle.
		handle = gameRenderWorld ? gameRenderWorld->AddLightDef(&light) : -1;
	}
}

// Reads a name into a fixed buffer of size bytes, terminator included: a buffer of 64 takes at
// most 63 characters, which is the number the error reports. An overlong name is an error and is
// not cut short, because entries are filed under their names and a shortened one would be filed
// under another key.
void ReadName(kaRestoreGame *savefile, char *dest, int size, const char *what) {
	kaStr text;
	savefile->ReadString(text);
	if (text.Length() >= size) {
		savefile->Error("kaWeapon::Restore: %s '%s' is longer than %d characters", what, text.c_str(), size - 1);
	}
	kaStr::Copynz(dest, text.c_str(), size);
}

// Reads the number of entries that follow. Zero is valid and means an empty list; a negative count
// can only come from a damaged or misaligned image.
int ReadCount(kaRestoreGame *savefile, const char *what) {
	int count = 0;
	savefile->ReadInt(count);
	if (count < 0) {
		savefile->Error("kaWeapon::Restore: %s count %d", what, count);
	}
	return count;
}

}  // namespace

// The order of the writes is the format. Restore has to make the matching reads in the same
// sequence, so a field added, removed or moved here needs the same change there, or what follows
// is read from the wrong position.
void kaWeapon::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(status);
	savefile->WriteObject(scriptThread);
	savefile->WriteString(currentState.c_str());
	savefile->WriteString(pendingState.c_str());
	savefile->WriteInt(stateBlendFrames);
	savefile->WriteInt(animEndTime);
	// Saved apart from the thread so that Restore can check the two against each other.
	savefile->WriteBool(scriptLinked);
	savefile->WriteObject(OwnerActor());
	// The world model is kept as a spawn id, not as an object reference, and Restore hands the
	// number back to the same handle.
	savefile->WriteInt(worldModel.GetSpawnId());

	savefile->WriteInt(hideTime);
	savefile->WriteFloat(hideDistance);
	savefile->WriteInt(hideStartTime);
	savefile->WriteFloat(hideStart);
	savefile->WriteFloat(hideEnd);
	savefile->WriteFloat(hideOffset);
	savefile->WriteBool(hidden);
	savefile->WriteBool(disabled);
	savefile->WriteInt(berserk);

	savefile->WriteVec3(playerViewOrigin);
	savefile->WriteMat3(playerViewAxis);
	savefile->WriteVec3(viewWeaponOrigin);
	savefile->WriteMat3(viewWeaponAxis);
	savefile->WriteVec3(muzzleOrigin);
	savefile->WriteMat3(muzzleAxis);
	savefile->WriteVec3(pushVelocity);

	// a weapon that never loaded a definition has none to name
	savefile->WriteString(weaponDef ? weaponDef->GetName() : "");
	savefile->WriteFloat(meleeDistance);
	savefile->WriteString(meleeDefName.c_str());
	savefile->WriteInt(ejectBrassDelay);
	savefile->WriteString(icon.c_str());

	WriteLight(savefile, guiLightHandle, guiLight);
	WriteLight(savefile, muzzleFlashHandle, muzzleFlash);
	WriteLight(savefile, worldMuzzleFlashHandle, worldMuzzleFlash);
	savefile->WriteVec3(flashColor);
	savefile->WriteInt(muzzleFlashEnd);
	savefile->WriteInt(flashTime);
	savefile->WriteBool(lightOn);
	savefile->WriteBool(silentFire);

	savefile->WriteInt(kickEndTime);
	savefile->WriteInt(muzzleKickTime);
	savefile->WriteInt(muzzleKickMaxTime);
	savefile->WriteAngles(muzzleKickAngles);
	savefile->WriteVec3(muzzleKickOffset);

	savefile->WriteInt(ammoType);
	savefile->WriteInt(ammoRequired);
	savefile->WriteInt(clipSize);
	savefile->WriteInt(ammoInClip);
	savefile->WriteInt(lowAmmo);
	savefile->WriteBool(powerAmmo);
	// reserved
	savefile->WriteInt(0);
	savefile->WriteInt(zoomFov);

	// The order of this list is part of the format and is repeated in Restore. viewSmokeJoint is
	// not in it; it is written on its own after the grabber.
	for (jointHandle_t joint : {viewBarrelJoint, viewFlashJoint, viewEjectJoint, viewGuiLightJoint,
			 viewVentLightJoint, worldFlashJoint, worldMuzzleJoint, worldEjectJoint}) {
		savefile->WriteJoint(joint);
	}
	savefile->WriteBool(hasBloodSplat);
	savefile->WriteSoundShader(humSound);
	savefile->WriteParticle(muzzleSmoke);
	savefile->WriteInt(muzzleSmokeStartTime);
	savefile->WriteBool(continuousSmoke);
	savefile->WriteParticle(strikeSmoke);
	savefile->WriteInt(strikeSmokeStartTime);
	savefile->WriteVec3(strikePos);
	savefile->WriteMat3(strikeAxis);
	savefile->WriteInt(nextStrikeFx);

	savefile->WriteBool(nozzleFx);
	savefile->WriteInt(nozzleFxFade);
	savefile->WriteInt(lastAttackTime);
	WriteLight(savefile, nozzleGlowHandle, nozzleGlow);
	savefile->WriteVec3(nozzleGlowColor);
	savefile->WriteMaterial(nozzleGlowShader);
	savefile->WriteFloat(nozzleGlowRadius);

	savefile->WriteInt(weaponAngleOffsetAverages);
	savefile->WriteFloat(weaponAngleOffsetScale);
	savefile->WriteFloat(weaponAngleOffsetMax);
	savefile->WriteFloat(weaponOffsetTime);
	savefile->WriteFloat(weaponOffsetScale);
	savefile->WriteBool(allowDrop);
	// The handle may be empty, in which case a null object is written and Restore accepts it as no
	// projectile.
	savefile->WriteObject(precreatedProjectile.GetEntity());
	savefile->WriteStaticObject(grabber);
	savefile->WriteInt(grabberState);
	savefile->WriteJoint(viewSmokeJoint);

	// The count goes first because Restore loops on it, with nothing marking the end of the list.
	savefile->WriteInt(weaponParticles.Num());
	for (int i = 0; i < weaponParticles.Num(); i++) {
		WeaponParticle_t *part = nullptr;
		weaponParticles.GetIndex(i, &part);
		savefile->WriteString(part->name);
		savefile->WriteString(part->particleName);
		savefile->WriteBool(part->active);
		savefile->WriteInt(part->startTime);
		savefile->WriteJoint(part->joint);
		// This flag must precede the emitter, since Restore reads it to decide whether an object
		// follows. A smoke entry needs nothing more: its particle is found again from
		// particleName.
		savefile->WriteBool(part->smoke);
		if (!part->smoke) {
			savefile->WriteObject(part->emitter);
		}
	}
	savefile->WriteInt(weaponLights.Num());
	for (int i = 0; i < weaponLights.Num(); i++) {
		WeaponLight_t *light = nullptr;
		weaponLights.GetIndex(i, &light);
		savefile->WriteString(light->name);
		savefile->WriteBool(light->active);
		savefile->WriteInt(light->startTime);
		savefile->WriteJoint(light->joint);
		WriteLight(savefile, light->lightHandle, light->light);
	}
}

// Reads the image in the order Save wrote it, checking values before they are cast, used as an
// index or followed as a pointer.
void kaWeapon::Restore(kaRestoreGame *savefile) {
	int value = 0;
	savefile->ReadInt(value);
	// Checked while still a plain int, before the cast to the enum. Both bounds are accepted, so
	// the test depends on READY and LOWERING staying the first and last status values.
	if (value < WEAPON_STATUS_READY || value > WEAPON_STATUS_LOWERING) {
		savefile->Error("kaWeapon::Restore: status %d", value);
	}
	status = kaWeaponStatus(value);
	// Reused for each object reference read below: thread, owner, projectile and emitters. Each
	// read gives only a kaClass, so the type is tested before the pointer is used as anything
	// narrower.
	kaClass *object = nullptr;
	savefile->ReadObject(object);
	if (object && !object->IsType(kaThread::Type)) {
		savefile->Error("kaWeapon::Restore: the script thread is a '%s'", object->GetClassname());
	}
	scriptThread = static_cast<kaThread *>(object);
	savefile->ReadString(currentState);
	savefile->ReadString(pendingState);
	savefile->ReadInt(stateBlendFrames);
	savefile->ReadInt(animEndTime);
	savefile->ReadBool(scriptLinked);
	// SetState and UpdateScript test only scriptLinked before they use the thread, so a set flag
	// with a null thread would be dereferenced on the next frame.
	if (scriptLinked && !scriptThread) {
		savefile->Error("kaWeapon::Restore: a loaded weapon without its script thread");
	}
	// a weapon saved empty has no script object to link
	if (scriptObject.HasObject()) {
		// The links of the WEAPON_ variables are not in the image. They are made again from the
		// script object, which therefore has to be restored before this point.
		LinkScriptVariables();
	}

	savefile->ReadObject(object);
	const bool isEntity = object && object->IsType(kaEntity::Type);
	// Two steps decide the owner: the object must be an entity, and WeaponOwner must then accept
	// it. A null object is a weapon saved without an owner and passes; an object that fails either
	// step is an error.
	owner = isEntity ? gameLocal.WeaponOwner(static_cast<kaEntity *>(object)) : nullptr;
	if (object && !owner) {
		savefile->Error("kaWeapon::Restore: the owner is a '%s'", object->GetClassname());
	}
	savefile->ReadInt(value);
	worldModel.SetSpawnId(value);

	savefile->ReadInt(hideTime);
	savefile->ReadFloat(hideDistance);
	savefile->ReadInt(hideStartTime);
	savefile->ReadFloat(hideStart);
	savefile->ReadFloat(hideEnd);
	savefile->ReadFloat(hideOffset);
	savefile->ReadBool(hidden);
	savefile->ReadBool(disabled);
	savefile->ReadInt(berserk);

	savefile->ReadVec3(playerViewOrigin);
	savefile->ReadMat3(playerViewAxis);
	savefile->ReadVec3(viewWeaponOrigin);
	savefile->ReadMat3(viewWeaponAxis);
	savefile->ReadVec3(muzzleOrigin);
	savefile->ReadMat3(muzzleAxis);
	savefile->ReadVec3(pushVelocity);

	// what the definition names comes from the current data
	kaStr defName;
	savefile->ReadString(defName);
	weaponDef = defName.Length() ? gameLocal.FindEntityDef(defName.c_str()) : nullptr;
	// Emptied first, so that a weapon restored without a definition, or whose definition names no
	// melee, projectile or brass, keeps nothing from before the restore.
	meleeDef = nullptr;
	projectileDict.Clear();
	brassDict.Clear();
	if (weaponDef) {
		const char *melee = weaponDef->dict.GetString("def_melee");
		meleeDef = melee[0] ? gameLocal.FindEntityDef(melee, false) : nullptr;
		if (const kaDict *projectile = gameLocal.FindEntityDefDict(weaponDef->dict.GetString("def_projectile"), false)) {
			projectileDict = *projectile;
		}
		if (const kaDict *brass = gameLocal.FindEntityDefDict(weaponDef->dict.GetString("def_ejectBrass"), false)) {
			brassDict = *brass;
		}
	}
	// From here the values come from the image again, so the melee distance and brass delay are
	// those in force at the save, whatever the current definition says.
	savefile->ReadFloat(meleeDistance);
	savefile->ReadString(meleeDefName);
	savefile->ReadInt(ejectBrassDelay);
	savefile->ReadString(icon);

	ReadLight(savefile, guiLightHandle, guiLight);
	ReadLight(savefile, muzzleFlashHandle, muzzleFlash);
	ReadLight(savefile, worldMuzzleFlashHandle, worldMuzzleFlash);
	savefile->ReadVec3(flashColor);
	savefile->ReadInt(muzzleFlashEnd);
	savefile->ReadInt(flashTime);
	savefile->ReadBool(lightOn);
	savefile->ReadBool(silentFire);

	savefile->ReadInt(kickEndTime);
	savefile->ReadInt(muzzleKickTime);
	savefile->ReadInt(muzzleKickMaxTime);
	savefile->ReadAngles(muzzleKickAngles);
	savefile->ReadVec3(muzzleKickOffset);

	savefile->ReadInt(ammoType);
	// the number indexes the inventory's counts
	if (ammoType < 0 || ammoType >= AMMO_TYPE_COUNT) {
		savefile->Error("kaWeapon::Restore: ammo type %d", ammoType);
	}
	savefile->ReadInt(ammoRequired);
	savefile->ReadInt(clipSize);
	savefile->ReadInt(ammoInClip);
	savefile->ReadInt(lowAmmo);
	savefile->ReadBool(powerAmmo);
	// The value is dropped, but the read must stay: without it zoomFov would receive the reserved
	// zero and every later field would be one integer off.
	savefile->ReadInt(value);  // reserved
	savefile->ReadInt(zoomFov);

	// Pointers are listed, because a braced list of the joints themselves would hold copies and
	// the members would never be filled.
	for (jointHandle_t *joint : {&viewBarrelJoint, &viewFlashJoint, &viewEjectJoint, &viewGuiLightJoint,
			 &viewVentLightJoint, &worldFlashJoint, &worldMuzzleJoint, &worldEjectJoint}) {
		savefile->ReadJoint(*joint);
	}
	savefile->ReadBool(hasBloodSplat);
	savefile->ReadSoundShader(humSound);
	savefile->ReadParticle(muzzleSmoke);
	savefile->ReadInt(muzzleSmokeStartTime);
	savefile->ReadBool(continuousSmoke);
	savefile->ReadParticle(strikeSmoke);
	savefile->ReadInt(strikeSmokeStartTime);
	savefile->ReadVec3(strikePos);
	savefile->ReadMat3(strikeAxis);
	savefile->ReadInt(nextStrikeFx);

	savefile->ReadBool(nozzleFx);
	savefile->ReadInt(nozzleFxFade);
	savefile->ReadInt(lastAttackTime);
	ReadLight(savefile, nozzleGlowHandle, nozzleGlow);
	savefile->ReadVec3(nozzleGlowColor);
	savefile->ReadMaterial(nozzleGlowShader);
	savefile->ReadFloat(nozzleGlowRadius);

	savefile->ReadInt(weaponAngleOffsetAverages);
	savefile->ReadFloat(weaponAngleOffsetScale);
	savefile->ReadFloat(weaponAngleOffsetMax);
	savefile->ReadFloat(weaponOffsetTime);
	savefile->ReadFloat(weaponOffsetScale);
	savefile->ReadBool(allowDrop);
	savefile->ReadObject(object);
	precreatedProjectile = gameLocal.AsEntity(object);
	// Only an object that is present but is no entity is an error; a null one leaves the handle
	// empty.
	if (object && !precreatedProjectile.GetEntity()) {
		savefile->Error("kaWeapon::Restore: the projectile is a '%s'", object->GetClassname());
	}
	savefile->ReadStaticObject(grabber);
	savefile->ReadInt(grabberState);
	savefile->ReadJoint(viewSmokeJoint);

	weaponParticles.Clear();
	const int numParticles = ReadCount(savefile, "particle");
	for (int i = 0; i < numParticles; i++) {
		WeaponParticle_t part;
		// Only one of particle and emitter is set below, depending on smoke, so the zeroing is
		// what leaves the other null. It also requires the struct to remain plain data.
		memset(&part, 0, sizeof(part));
		ReadName(savefile, part.name, sizeof(part.name), "particle name");
		ReadName(savefile, part.particleName, sizeof(part.particleName), "particle");
		savefile->ReadBool(part.active);
		savefile->ReadInt(part.startTime);
		savefile->ReadJoint(part.joint);
		savefile->ReadBool(part.smoke);
		if (part.smoke) {
			part.particle = static_cast<const kaDeclParticle *>(
				declManager->FindType(DECL_PARTICLE, part.particleName, false));
		} else {
			savefile->ReadObject(object);
			part.emitter = gameLocal.AsEntity(object);
			if (object && !part.emitter) {
				savefile->Error("kaWeapon::Restore: the emitter of '%s' is a '%s'", part.name,
					object->GetClassname());
			}
		}
		weaponParticles.Set(part.name, part);
	}
	weaponLights.Clear();
	const int numLights = ReadCount(savefile, "light");
	for (int i = 0; i < numLights; i++) {
		WeaponLight_t light;
		memset(&light, 0, sizeof(light));
		ReadName(savefile, light.name, sizeof(light.name), "light name");
		savefile->ReadBool(light.active);
		savefile->ReadInt(light.startTime);
		savefile->ReadJoint(light.joint);
		ReadLight(savefile, light.lightHandle, light.light);
		// Stored only after ReadLight has replaced the saved handle with the new one.
		weaponLights.Set(light.name, light);
	}
}
