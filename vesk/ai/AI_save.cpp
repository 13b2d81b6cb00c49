// The monster's own part of a save game, after its actor part: its fields in
// a fixed order, then, on restore, what is rebuilt rather than stored (the
// navigation data, the combat model, the muzzle flash, the script links,
// the physics in use and the emitters).
#include <cstring>

#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/ai/AI.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/weapons/Projectile.h"

namespace {

// A count read from the file, bounded by what the file still holds (each
// element takes at least four bytes).
int ReadCount(kaRestoreGame *savefile, const char *owner, const char *what) {
	int num = 0;
	savefile->ReadInt(num);
	// With 40 bytes left a count of 10 passes and 11 is an error. The check comes before the
	// caller sizes a list by the number.
	if (num < 0 || num > savefile->BytesLeft() / 4) {
		savefile->Error("monster '%s' has %d %s in the save game", owner, num, what);
	}
	return num;
}

// Stores the spawn id instead of the pointer, since an address means nothing once the game is
// loaded again.
template <class T>
void WriteRef(kaSaveGame *savefile, const kaEntityPtr<T> &ref) {
	savefile->WriteInt(ref.GetSpawnId());
}

// Takes exactly the one integer WriteRef put down, so each ReadRef in Restore has to stand where
// Save has its WriteRef.
template <class T>
void ReadRef(kaRestoreGame *savefile, kaEntityPtr<T> &ref) {
	int spawnId = 0;
	savefile->ReadInt(spawnId);
	ref.SetSpawnId(spawnId);
}

}  // namespace

// Restore finds values by their position alone. A field added, moved or given another type here
// needs the same change at the same place there, or what follows it is read from the wrong bytes.
void kaAI::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(travelFlags);
	move.Save(savefile);
	savedMove.Save(savefile);

	savefile->WriteFloat(kickForce);
	savefile->WriteBool(ignoreObstacles);
	savefile->WriteFloat(blockedRadius);
	savefile->WriteInt(blockedMoveTime);
	savefile->WriteInt(blockedAttackTime);

	// The order inside these braced lists is part of the file layout; Restore repeats it with a
	// list of pointers.
	for (float f : { idealYaw, currentYaw, turnRate, turnVelocity, animTurnYaw, animTurnAmount, animTurnAngles }) {
		savefile->WriteFloat(f);
	}

	savefile->WriteStaticObject(physicsObj);

	for (float f : { flySpeed, flyBobStrength, flyBobHorz, flyBobVert }) {
		savefile->WriteFloat(f);
	}
	savefile->WriteInt(flyOffset);
	for (float f : { flySeekScale, flyRollScale, flyRollMax, flyRoll, flyPitchScale, flyPitchMax, flyPitch }) {
		savefile->WriteFloat(f);
	}

	for (bool b : { allowMove, allowHiddenMovement, disableGravity, afPushMoveables, hitCheckResult }) {
		savefile->WriteBool(b);
	}

	savefile->WriteInt(hitCheckTime);
	savefile->WriteInt(lastAttackTime);
	savefile->WriteFloat(meleeRange);
	savefile->WriteFloat(projectileHeightToDistanceRatio);

	// The count goes ahead of the elements so that Restore can size the list before filling it.
	savefile->WriteInt(missileLaunchOffsets.Num());
	for (int i = 0; i < missileLaunchOffsets.Num(); i++) {
		savefile->WriteVec3(missileLaunchOffsets[i]);
	}

	// Just the name of the projectile definition is kept. Restore looks the dictionary up again,
	// and an empty name gives a null projectileDef.
	savefile->WriteString(spawnArgs.GetString("def_projectile"));

	savefile->WriteFloat(projectileRadius);
	savefile->WriteFloat(projectileSpeed);
	savefile->WriteVec3(projectileVelocity);
	savefile->WriteVec3(projectileGravity);
	WriteRef(savefile, projectile);

	savefile->WriteString(attackName.c_str());
	savefile->WriteSoundShader(chatSound);
	// The talk state goes out as a plain int, which is why Restore checks its range before casting
	// it back.
	for (int v : { chatMin, chatMax, chatTime, int(talkState) }) {
		savefile->WriteInt(v);
	}
	WriteRef(savefile, talkTarget);
	savefile->WriteInt(numCinematics);
	savefile->WriteInt(currentCinematic);

	savefile->WriteBool(allowJointMod);
	WriteRef(savefile, focusEntity);
	savefile->WriteVec3(currentFocusPos);
	savefile->WriteInt(focusTime);
	savefile->WriteInt(alignHeadTime);
	savefile->WriteInt(forceAlignHeadTime);

	for (const kaAngles &a : { eyeAngles, lookAngles, destLookAngles, lookMin, lookMax }) {
		savefile->WriteAngles(a);
	}

	// One count serves two lists: lookJoints and lookJointAngles run in parallel, as
	// SetupLookJoints appends to them in pairs.
	savefile->WriteInt(lookJoints.Num());
	for (int i = 0; i < lookJoints.Num(); i++) {
		savefile->WriteJoint(lookJoints[i]);
		savefile->WriteAngles(lookJointAngles[i]);
	}

	savefile->WriteFloat(shrivelRate);
	savefile->WriteInt(shrivelStart);

	savefile->WriteInt(particles.Num());
	for (int i = 0; i < particles.Num(); i++) {
		savefile->WriteParticle(particles[i].particle);
		savefile->WriteInt(particles[i].time);
		savefile->WriteJoint(particles[i].joint);
	}

	savefile->WriteBool(restartParticles);
	savefile->WriteBool(useBoneAxis);

	WriteRef(savefile, enemy);
	for (const kaVec3 &v : { lastSeenEnemyPos, lastSeenEnemyEyeOffset, lastSeenReachableEnemyPos, lastReachableEnemyPos }) {
		savefile->WriteVec3(v);
	}

	savefile->WriteBool(wakeOnFlashlight);

	savefile->WriteAngles(eyeMin);
	savefile->WriteAngles(eyeMax);
	for (float f : { eyeVerticalOffset, eyeHorizontalOffset, eyeFocusRate, headFocusRate }) {
		savefile->WriteFloat(f);
	}
	savefile->WriteInt(focusAlignTime);

	savefile->WriteJoint(flashJoint);
	savefile->WriteInt(flashTime);
	savefile->WriteJoint(focusJoint);
	savefile->WriteJoint(orientationJoint);
	savefile->WriteJoint(flyTiltJoint);

	// Records whether the monster's own physics object is the one in use at the moment of saving,
	// which the contents of physicsObj alone would not tell.
	savefile->WriteBool(GetPhysics() == static_cast<const kaPhysics *>(&physicsObj));

	savefile->WriteInt(funcEmitters.Num());
	for (int i = 0; i < funcEmitters.Num(); i++) {
		funcEmitter_s *emitter = nullptr;
		funcEmitters.GetIndex(i, &emitter);
		// The name is stored because it is also the key under which RestoreEmitters files the
		// record again.
		savefile->WriteString(emitter->name);
		savefile->WriteJoint(emitter->joint);
		savefile->WriteObject(emitter->particle);
	}

	WriteRef(savefile, harvestEntity);
}

// Reads the fields in Save's order first and rebuilds afterwards, because the rebuilding steps
// work from restored values such as the physics bounds.
void kaAI::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(travelFlags);
	move.Restore(savefile);
	savedMove.Restore(savefile);

	savefile->ReadFloat(kickForce);
	savefile->ReadBool(ignoreObstacles);
	savefile->ReadFloat(blockedRadius);
	savefile->ReadInt(blockedMoveTime);
	savefile->ReadInt(blockedAttackTime);

	for (float *f : { &idealYaw, &currentYaw, &turnRate, &turnVelocity, &animTurnYaw, &animTurnAmount, &animTurnAngles }) {
		savefile->ReadFloat(*f);
	}

	savefile->ReadStaticObject(physicsObj);

	for (float *f : { &flySpeed, &flyBobStrength, &flyBobHorz, &flyBobVert }) {
		savefile->ReadFloat(*f);
	}
	savefile->ReadInt(flyOffset);
	for (float *f : { &flySeekScale, &flyRollScale, &flyRollMax, &flyRoll, &flyPitchScale, &flyPitchMax, &flyPitch }) {
		savefile->ReadFloat(*f);
	}

	for (bool *b : { &allowMove, &allowHiddenMovement, &disableGravity, &afPushMoveables, &hitCheckResult }) {
		savefile->ReadBool(*b);
	}

	savefile->ReadInt(hitCheckTime);
	savefile->ReadInt(lastAttackTime);
	savefile->ReadFloat(meleeRange);
	savefile->ReadFloat(projectileHeightToDistanceRatio);

	int num = ReadCount(savefile, GetName(), "launch offsets");
	missileLaunchOffsets.SetNum(num);
	for (int i = 0; i < num; i++) {
		savefile->ReadVec3(missileLaunchOffsets[i]);
	}

	kaStr projectileName;
	savefile->ReadString(projectileName);
	// a definition gone since the save comes back as a default one
	projectileDef = projectileName.Length() ? gameLocal.FindEntityDefDict(projectileName.c_str(), true) : nullptr;

	savefile->ReadFloat(projectileRadius);
	savefile->ReadFloat(projectileSpeed);
	savefile->ReadVec3(projectileVelocity);
	savefile->ReadVec3(projectileGravity);
	ReadRef(savefile, projectile);

	savefile->ReadString(attackName);
	savefile->ReadSoundShader(chatSound);
	savefile->ReadInt(chatMin);
	savefile->ReadInt(chatMax);
	savefile->ReadInt(chatTime);
	int talk = 0;
	savefile->ReadInt(talk);
	// The test is made on the int, before the cast, so talkState is not given a number outside its
	// enumeration. TALK_NEVER is the lowest value let through and NUM_TALK_STATES the first one
	// refused.
	if (talk < TALK_NEVER || talk >= NUM_TALK_STATES) {
		savefile->Error("monster '%s' has the talk state %d in the save game", GetName(), talk);
	}
	talkState = talkState_t(talk);
	ReadRef(savefile, talkTarget);
	savefile->ReadInt(numCinematics);
	savefile->ReadInt(currentCinematic);

	savefile->ReadBool(allowJointMod);
	ReadRef(savefile, focusEntity);
	savefile->ReadVec3(currentFocusPos);
	savefile->ReadInt(focusTime);
	savefile->ReadInt(alignHeadTime);
	savefile->ReadInt(forceAlignHeadTime);

	for (kaAngles *a : { &eyeAngles, &lookAngles, &destLookAngles, &lookMin, &lookMax }) {
		savefile->ReadAngles(*a);
	}

	num = ReadCount(savefile, GetName(), "look joints");
	// Both lists get the same length before the loop, since it writes to the two by one index.
	lookJoints.SetNum(num);
	lookJointAngles.SetNum(num);
	for (int i = 0; i < num; i++) {
		savefile->ReadJoint(lookJoints[i]);
		savefile->ReadAngles(lookJointAngles[i]);
	}

	savefile->ReadFloat(shrivelRate);
	savefile->ReadInt(shrivelStart);

	num = ReadCount(savefile, GetName(), "particle emitters");
	particles.SetNum(num);
	for (int i = 0; i < num; i++) {
		savefile->ReadParticle(particles[i].particle);
		savefile->ReadInt(particles[i].time);
		savefile->ReadJoint(particles[i].joint);
	}

	savefile->ReadBool(restartParticles);
	savefile->ReadBool(useBoneAxis);

	ReadRef(savefile, enemy);
	for (kaVec3 *v : { &lastSeenEnemyPos, &lastSeenEnemyEyeOffset, &lastSeenReachableEnemyPos, &lastReachableEnemyPos }) {
		savefile->ReadVec3(*v);
	}

	savefile->ReadBool(wakeOnFlashlight);

	savefile->ReadAngles(eyeMin);
	savefile->ReadAngles(eyeMax);
	for (float *f : { &eyeVerticalOffset, &eyeHorizontalOffset, &eyeFocusRate, &headFocusRate }) {
		savefile->ReadFloat(*f);
	}
	savefile->ReadInt(focusAlignTime);

	savefile->ReadJoint(flashJoint);
	savefile->ReadInt(flashTime);
	savefile->ReadJoint(focusJoint);
	savefile->ReadJoint(orientationJoint);
	savefile->ReadJoint(flyTiltJoint);

	bool usesMonsterPhysics = false;
	savefile->ReadBool(usesMonsterPhysics);

	// SetAAS compares the bounds of physicsObj with the navigation box and sets its step height,
	// so this has to come after physicsObj was read. These rebuilding calls are not handed the
	// file, so the read position stays at the emitters.
	RestoreAAS();
	SetCombatModel();
	LinkCombat();
	// Sets the light handle back to -1, as a handle from the saved session would refer to nothing
	// in this one.
	InitMuzzleFlash();
	LinkScriptVariables();
	// When another physics was in use at the save, physicsObj is still filled with its saved state
	// but is not attached here.
	if (usesMonsterPhysics) {
		RestorePhysics(&physicsObj);
	}

	RestoreEmitters(savefile);

	// Comes after the emitters because Save writes it last.
	ReadRef(savefile, harvestEntity);
}

void kaAI::RestoreAAS() {
	// navigation data only for the gravity the game's data was made for
	const kaVec3 gravity = spawnArgs.GetVector("gravityDir", "0 0 -1") * g_gravity.GetFloat();
	// The comparison is exact on all three components. A monster whose gravityDir points sideways
	// skips SetAAS, and aas keeps the value it had.
	if (gravity == gameLocal.GetGravity()) {
		SetAAS();
	}
}

// Replaces the emitter table with the saved one. Entities already held by the table are removed
// first; clearing the table alone would leave them in the world with nothing here pointing to
// them.
void kaAI::RestoreEmitters(kaRestoreGame *savefile) {
	for (int i = 0; i < funcEmitters.Num(); i++) {
		funcEmitter_s *emitter = nullptr;
		funcEmitters.GetIndex(i, &emitter);
		if (emitter->particle) {
			emitter->particle->PostEventMS(&EV_Remove, 0);
		}
	}
	funcEmitters.Clear();

	const int num = ReadCount(savefile, GetName(), "emitters");
	for (int i = 0; i < num; i++) {
		kaStr name;
		savefile->ReadString(name);
		// The name goes into a fixed array that also needs room for the closing zero. If the array
		// had 32 places, 31 characters would pass and 32 would be refused. The check has to stay
		// ahead of the strcpy.
		if (name.Length() >= int(sizeof(funcEmitter_s::name))) {
			savefile->Error("monster '%s' has an emitter name of %d characters in the save game", GetName(),
				name.Length());
		}
		funcEmitter_s emitter{};
		std::strcpy(emitter.name, name.c_str());
		savefile->ReadJoint(emitter.joint);
		kaClass *object = nullptr;
		savefile->ReadObject(object);
		// The cast below is unchecked, so the type is tested first. A null object is accepted: it
		// is an emitter that had no entity when saved.
		if (object && !object->IsType(kaEntity::Type)) {
			savefile->Error("monster '%s' has an emitter that is no entity in the save game", GetName());
		}
		emitter.particle = static_cast<kaEntity *>(object);
		// Filed under the copy of the name inside the record, so key and record agree.
		funcEmitters.Set(emitter.name, emitter);
	}
}
