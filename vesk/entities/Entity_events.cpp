// The entity's script events: the event definitions of the entity base, its
// event table and the handlers through which map scripts drive entities.
#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/services/UserInterface.h"
#include "vesk/Game_local.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/entities/Entity.h"
#include "vesk/entities/Fx.h"
#include "vesk/physics/Clip.h"
#include "vesk/script/Thread.h"

// ---------------------------------------------------------------- definitions

const kaEventDef EV_PostSpawn("<postspawn>", nullptr);
// The string holds one letter for each argument, in the order of the handler's parameters, and the
// third value is the letter of the result; a null or absent string means no arguments. Changing a
// handler's signature means changing its letters here as well, since the two are written
// separately.
const kaEventDef EV_FindTargets("<findTargets>", nullptr);
const kaEventDef EV_Touch("<touch>", "et");
const kaEventDef EV_GetName("getName", nullptr, 's');
const kaEventDef EV_SetName("setName", "s");
const kaEventDef EV_Activate("activate", "e");
const kaEventDef EV_ActivateTargets("activateTargets", "e");
const kaEventDef EV_NumTargets("numTargets", nullptr, 'f');
const kaEventDef EV_GetTarget("getTarget", "f", 'e');
const kaEventDef EV_RandomTarget("randomTarget", "s", 'e');
const kaEventDef EV_Bind("bind", "e");
const kaEventDef EV_BindPosition("bindPosition", "e");
// The letters "esf" stand for an entity, a string and a float, which matches
// Event_BindToJoint(kaEntity *, const char *, float).
const kaEventDef EV_BindToJoint("bindToJoint", "esf");
const kaEventDef EV_Unbind("unbind", nullptr);
const kaEventDef EV_RemoveBinds("removeBinds");
const kaEventDef EV_SpawnBind("<spawnbind>", nullptr);
const kaEventDef EV_SetOwner("setOwner", "e");
const kaEventDef EV_SetModel("setModel", "s");
const kaEventDef EV_SetSkin("setSkin", "s");
const kaEventDef EV_GetWorldOrigin("getWorldOrigin", nullptr, 'v');
const kaEventDef EV_SetWorldOrigin("setWorldOrigin", "v");
const kaEventDef EV_GetOrigin("getOrigin", nullptr, 'v');
const kaEventDef EV_SetOrigin("setOrigin", "v");
const kaEventDef EV_GetAngles("getAngles", nullptr, 'v');
const kaEventDef EV_SetAngles("setAngles", "v");
const kaEventDef EV_GetLinearVelocity("getLinearVelocity", nullptr, 'v');
const kaEventDef EV_SetLinearVelocity("setLinearVelocity", "v");
const kaEventDef EV_GetAngularVelocity("getAngularVelocity", nullptr, 'v');
const kaEventDef EV_SetAngularVelocity("setAngularVelocity", "v");
const kaEventDef EV_GetSize("getSize", nullptr, 'v');
const kaEventDef EV_SetSize("setSize", "vv");
const kaEventDef EV_GetMins("getMins", nullptr, 'v');
const kaEventDef EV_GetMaxs("getMaxs", nullptr, 'v');
const kaEventDef EV_IsHidden("isHidden", nullptr, 'd');
const kaEventDef EV_Hide("hide", nullptr);
const kaEventDef EV_Show("show", nullptr);
// Capital 'E' marks an entity argument that may be null. It is used for touches and distanceTo,
// whose handlers both test for null before using the entity.
const kaEventDef EV_Touches("touches", "E", 'd');
const kaEventDef EV_ClearSignal("clearSignal", "d");
const kaEventDef EV_GetShaderParm("getShaderParm", "d", 'f');
const kaEventDef EV_SetShaderParms("setShaderParms", "ffff");
const kaEventDef EV_SetColor("setColor", "fff");
const kaEventDef EV_GetColor("getColor", nullptr, 'v');
const kaEventDef EV_StartSoundShader("startSoundShader", "sd", 'f');
const kaEventDef EV_StartSound("startSound", "sdd", 'f');
const kaEventDef EV_StopSound("stopSound", "dd");
const kaEventDef EV_FadeSound("fadeSound", "dff");
const kaEventDef EV_SetGuiParm("setGuiParm", "ss");
const kaEventDef EV_SetGuiFloat("setGuiFloat", "sf");
const kaEventDef EV_GetNextKey("getNextKey", "ss", 's');
const kaEventDef EV_SetKey("setKey", "ss");
const kaEventDef EV_GetKey("getKey", "s", 's');
const kaEventDef EV_GetIntKey("getIntKey", "s", 'f');
const kaEventDef EV_GetFloatKey("getFloatKey", "s", 'f');
const kaEventDef EV_GetVectorKey("getVectorKey", "s", 'v');
const kaEventDef EV_GetEntityKey("getEntityKey", "s", 'e');
const kaEventDef EV_RestorePosition("restorePosition");
const kaEventDef EV_UpdateCameraTarget("<updateCameraTarget>", nullptr);
const kaEventDef EV_DistanceTo("distanceTo", "E", 'f');
const kaEventDef EV_DistanceToPoint("distanceToPoint", "v", 'f');
const kaEventDef EV_StartFx("startFx", "s");
const kaEventDef EV_HasFunction("hasFunction", "s", 'd');
const kaEventDef EV_CallFunction("callFunction", "s");
const kaEventDef EV_SetNeverDormant("setNeverDormant", "d");
const kaEventDef EV_SetGui("setGui", "ds");
const kaEventDef EV_PrecacheGui("precacheGui", "s");
const kaEventDef EV_GetGuiParm("getGuiParm", "ds", 's');
const kaEventDef EV_GetGuiParmFloat("getGuiParmFloat", "ds", 'f');
const kaEventDef EV_GuiNamedEvent("guiNamedEvent", "ds");
const kaEventDef EV_MotionBlurOn("motionBlurOn");
const kaEventDef EV_MotionBlurOff("motionBlurOff");
// the script thread's own, answered by entities too
const kaEventDef EV_Entity_WaitFrame("waitFrame");
const kaEventDef EV_Entity_Wait("wait", "f");
// the movers' events that a bind team's physics run raises
const kaEventDef EV_TeamBlocked("<teamblocked>", "ee");
const kaEventDef EV_PartBlocked("<partblocked>", "e");
const kaEventDef EV_ReachedPos("<reachedpos>", nullptr);
const kaEventDef EV_ReachedAng("<reachedang>", nullptr);

// Ties each event to the handler that answers it for the entity base. A definition alone does
// nothing for an entity: a new script event needs its definition above, a row here and a handler
// declared in the class. EV_Touch, EV_Activate and the movers' events have no row, so the base has
// no handler for them.
KA_GAME_ABSTRACT_DEFINE(kaEntity, kaClass)
	KA_GAME_EVENT(EV_GetName, kaEntity::Event_GetName)
	KA_GAME_EVENT(EV_SetName, kaEntity::Event_SetName)
	KA_GAME_EVENT(EV_FindTargets, kaEntity::Event_FindTargets)
	KA_GAME_EVENT(EV_ActivateTargets, kaEntity::Event_ActivateTargets)
	KA_GAME_EVENT(EV_NumTargets, kaEntity::Event_NumTargets)
	KA_GAME_EVENT(EV_GetTarget, kaEntity::Event_GetTarget)
	KA_GAME_EVENT(EV_RandomTarget, kaEntity::Event_RandomTarget)
	KA_GAME_EVENT(EV_BindToJoint, kaEntity::Event_BindToJoint)
	KA_GAME_EVENT(EV_RemoveBinds, kaEntity::Event_RemoveBinds)
	KA_GAME_EVENT(EV_Bind, kaEntity::Event_Bind)
	KA_GAME_EVENT(EV_BindPosition, kaEntity::Event_BindPosition)
	KA_GAME_EVENT(EV_Unbind, kaEntity::Event_Unbind)
	KA_GAME_EVENT(EV_SpawnBind, kaEntity::Event_SpawnBind)
	KA_GAME_EVENT(EV_SetOwner, kaEntity::Event_SetOwner)
	KA_GAME_EVENT(EV_SetModel, kaEntity::Event_SetModel)
	KA_GAME_EVENT(EV_SetSkin, kaEntity::Event_SetSkin)
	KA_GAME_EVENT(EV_GetShaderParm, kaEntity::Event_GetShaderParm)
	KA_GAME_EVENT(EV_SetShaderParm, kaEntity::Event_SetShaderParm)
	KA_GAME_EVENT(EV_SetShaderParms, kaEntity::Event_SetShaderParms)
	KA_GAME_EVENT(EV_SetColor, kaEntity::Event_SetColor)
	KA_GAME_EVENT(EV_GetColor, kaEntity::Event_GetColor)
	KA_GAME_EVENT(EV_IsHidden, kaEntity::Event_IsHidden)
	KA_GAME_EVENT(EV_Hide, kaEntity::Event_Hide)
	KA_GAME_EVENT(EV_Show, kaEntity::Event_Show)
	KA_GAME_EVENT(EV_CacheSoundShader, kaEntity::Event_CacheSoundShader)
	KA_GAME_EVENT(EV_StartSoundShader, kaEntity::Event_StartSoundShader)
	KA_GAME_EVENT(EV_StartSound, kaEntity::Event_StartSound)
	KA_GAME_EVENT(EV_StopSound, kaEntity::Event_StopSound)
	KA_GAME_EVENT(EV_FadeSound, kaEntity::Event_FadeSound)
	KA_GAME_EVENT(EV_GetWorldOrigin, kaEntity::Event_GetWorldOrigin)
	KA_GAME_EVENT(EV_SetWorldOrigin, kaEntity::Event_SetWorldOrigin)
	KA_GAME_EVENT(EV_GetOrigin, kaEntity::Event_GetOrigin)
	KA_GAME_EVENT(EV_SetOrigin, kaEntity::Event_SetOrigin)
	KA_GAME_EVENT(EV_GetAngles, kaEntity::Event_GetAngles)
	KA_GAME_EVENT(EV_SetAngles, kaEntity::Event_SetAngles)
	KA_GAME_EVENT(EV_GetLinearVelocity, kaEntity::Event_GetLinearVelocity)
	KA_GAME_EVENT(EV_SetLinearVelocity, kaEntity::Event_SetLinearVelocity)
	KA_GAME_EVENT(EV_GetAngularVelocity, kaEntity::Event_GetAngularVelocity)
	KA_GAME_EVENT(EV_SetAngularVelocity, kaEntity::Event_SetAngularVelocity)
	KA_GAME_EVENT(EV_GetSize, kaEntity::Event_GetSize)
	KA_GAME_EVENT(EV_SetSize, kaEntity::Event_SetSize)
	KA_GAME_EVENT(EV_GetMins, kaEntity::Event_GetMins)
	KA_GAME_EVENT(EV_GetMaxs, kaEntity::Event_GetMaxs)
	KA_GAME_EVENT(EV_Touches, kaEntity::Event_Touches)
	KA_GAME_EVENT(EV_SetGuiParm, kaEntity::Event_SetGuiParm)
	KA_GAME_EVENT(EV_SetGuiFloat, kaEntity::Event_SetGuiFloat)
	KA_GAME_EVENT(EV_GetNextKey, kaEntity::Event_GetNextKey)
	KA_GAME_EVENT(EV_SetKey, kaEntity::Event_SetKey)
	KA_GAME_EVENT(EV_GetKey, kaEntity::Event_GetKey)
	KA_GAME_EVENT(EV_GetIntKey, kaEntity::Event_GetIntKey)
	KA_GAME_EVENT(EV_GetFloatKey, kaEntity::Event_GetFloatKey)
	KA_GAME_EVENT(EV_GetVectorKey, kaEntity::Event_GetVectorKey)
	KA_GAME_EVENT(EV_GetEntityKey, kaEntity::Event_GetEntityKey)
	KA_GAME_EVENT(EV_RestorePosition, kaEntity::Event_RestorePosition)
	KA_GAME_EVENT(EV_UpdateCameraTarget, kaEntity::Event_UpdateCameraTarget)
	KA_GAME_EVENT(EV_DistanceTo, kaEntity::Event_DistanceTo)
	KA_GAME_EVENT(EV_DistanceToPoint, kaEntity::Event_DistanceToPoint)
	KA_GAME_EVENT(EV_StartFx, kaEntity::Event_StartFx)
	KA_GAME_EVENT(EV_Entity_WaitFrame, kaEntity::Event_WaitFrame)
	KA_GAME_EVENT(EV_Entity_Wait, kaEntity::Event_Wait)
	KA_GAME_EVENT(EV_HasFunction, kaEntity::Event_HasFunction)
	KA_GAME_EVENT(EV_CallFunction, kaEntity::Event_CallFunction)
	KA_GAME_EVENT(EV_SetNeverDormant, kaEntity::Event_SetNeverDormant)
	KA_GAME_EVENT(EV_SetGui, kaEntity::Event_SetGui)
	KA_GAME_EVENT(EV_PrecacheGui, kaEntity::Event_PrecacheGui)
	KA_GAME_EVENT(EV_GetGuiParm, kaEntity::Event_GetGuiParm)
	KA_GAME_EVENT(EV_GetGuiParmFloat, kaEntity::Event_GetGuiParmFloat)
	KA_GAME_EVENT(EV_GuiNamedEvent, kaEntity::Event_GuiNamedEvent)
KA_GAME_CLASS_END

float FastVectorLength(const kaVec3 &v) {
	// With s the squared length, s times 1/sqrt(s) is the length, so no square root or division is
	// needed. For (3, 4, 0), s is 25, the first guess y is about 0.2064 and the result about 4.992
	// instead of 5. A zero vector gives exactly 0, because y stays finite and is multiplied by s.
	const float s = v.LengthSqr();
	uint32_t bits;
	// The float's bits are copied with memcpy because reading them through a cast pointer would
	// break the aliasing rules of C++.
	memcpy(&bits, &s, sizeof(bits));
	// Halving the bits roughly halves and the subtraction negates the exponent, which gives a
	// first guess of 1/sqrt(s).
	bits = 0x5f3759dfu - (bits >> 1);
	float y;
	memcpy(&y, &bits, sizeof(y));
	// One Newton step refines the guess. The result comes out slightly below the true length, by
	// less than 0.2 percent, so don't compare it for equality.
	return s * y * (1.5f - 0.5f * s * y * y);
}

// ---------------------------------------------------------------- names and targets

void kaEntity::Event_GetName() {
	// Handlers return nothing themselves: a result goes to the script through kaThread's static
	// Return functions, and the function used has to fit the result letter in the event's
	// definition.
	kaThread::ReturnString(name.c_str());
}

void kaEntity::Event_SetName(const char *newname) {
	SetName(newname);
}

void kaEntity::Event_FindTargets() {
	FindTargets();
}

void kaEntity::Event_ActivateTargets(kaEntity *activator) {
	ActivateTargets(activator);
}

void kaEntity::Event_NumTargets() {
	// The count goes back as a float because the event is defined with the result 'f'.
	kaThread::ReturnFloat(float(targets.Num()));
}

void kaEntity::Event_GetTarget(float index) {
	// The script's number is cut toward zero, so 1.9 picks target 1 and -0.5 picks target 0. An
	// index outside the list gives a null entity, not an error.
	const int i = int(index);
	if (i < 0 || i >= targets.Num()) {
		kaThread::ReturnEntity(nullptr);
	} else {
		// Null entries are not removed first, so this too can return null for an index within the
		// list.
		kaThread::ReturnEntity(targets[i].GetEntity());
	}
}

void kaEntity::Event_RandomTarget(const char *ignore) {
	// Null targets are dropped first so that the draw is only among entities that still exist.
	// This shortens the list itself, so the indexes that getTarget takes may shift afterwards.
	RemoveNullTargets();
	if (!targets.Num()) {
		kaThread::ReturnEntity(nullptr);
		return;
	}
	int ignoreNum = -1;
	// A single target is returned even when its name is the one to ignore; the name only counts
	// when there is another target to choose instead.
	if (ignore && ignore[0] && targets.Num() > 1) {
		for (int i = 0; i < targets.Num(); i++) {
			kaEntity *ent = targets[i].GetEntity();
			if (ent && ent->name == ignore) {
				// Only the first target of that name is left out of the draw.
				ignoreNum = i;
				break;
			}
		}
	}
	int num;
	if (ignoreNum >= 0) {
		// Draws from one number fewer and steps over the ignored index, which keeps the other
		// targets equally likely without drawing again. With four targets and index 1 ignored, the
		// draw is 0 to 2: 0 stays 0, 1 becomes 2 and 2 becomes 3.
		num = gameLocal.random.RandomInt(targets.Num() - 1);
		if (num >= ignoreNum) {
			num++;
		}
	} else {
		num = gameLocal.random.RandomInt(targets.Num());
	}
	kaThread::ReturnEntity(targets[num].GetEntity());
}

// ---------------------------------------------------------------- binding

void kaEntity::Event_Bind(kaEntity *master) {
	// The events bind and bindPosition differ only in the orientated flag, true here and false
	// there.
	Bind(master, true);
}

void kaEntity::Event_BindPosition(kaEntity *master) {
	Bind(master, false);
}

void kaEntity::Event_BindToJoint(kaEntity *master, const char *jointname, float orientated) {
	// The flag arrives as a script float; anything but zero means true.
	BindToJoint(master, jointname, orientated != 0.0f);
}

void kaEntity::Event_Unbind() {
	Unbind();
}

void kaEntity::Event_RemoveBinds() {
	RemoveBinds();
}

void kaEntity::Event_SpawnBind() {
	const char *bind = nullptr;
	// An entity without a "bind" key stays unbound.
	if (!spawnArgs.GetString("bind", "", &bind)) {
		return;
	}
	// The name "worldspawn", in upper or lower case, stands for the world entity and is not looked
	// up among the entity names.
	kaEntity *parent = kaStr::Icmp(bind, "worldspawn") == 0 ? gameLocal.world : gameLocal.FindEntity(bind);
	// Binding is orientated unless the key turns it off.
	const bool bindOrientated = spawnArgs.GetBool("bindOrientated", "1");
	// An unknown master name ends here without a message, and the entity stays unbound.
	if (!parent) {
		return;
	}
	const char *joint = nullptr;
	int bindanim = 0;
	// A joint name wins over "bindToBody", which wins over a plain bind. An empty "bindToJoint"
	// value counts as no joint.
	if (spawnArgs.GetString("bindToJoint", "", &joint) && joint[0]) {
		kaAnimator *parentAnimator = parent->GetAnimator();
		// The checks here rely on gameLocal.Error not returning: the code after each one uses the
		// pointer or number that was just tested.
		if (!parentAnimator) {
			gameLocal.Error("Cannot bind to joint '%s' on '%s'.  Entity does not support skeletal models.", joint,
				name.c_str());
		}
		if (parentAnimator->GetJointHandle(joint) == -1) {
			gameLocal.Error("Joint '%s' not found for bind on '%s'", joint, name.c_str());
		}
		const char *animName = nullptr;
		// The pose to bind in comes from the master's own keys: "bindanim" first, otherwise
		// "anim". With neither, the joint is bound as the master stands.
		if (!parent->spawnArgs.GetString("bindanim", "", &animName)) {
			animName = parent->spawnArgs.GetString("anim");
		}
		if (animName && animName[0]) {
			const int animNum = parentAnimator->GetAnim(animName);
			// Animation number 0 means that no animation has this name.
			if (!animNum) {
				gameLocal.Error("Anim '%s' not found for bind on '%s'", animName, name.c_str());
			}
			const kaMD5Anim *md5 = parentAnimator->GetAnim(animNum)->MD5Anim(0);
			// The order matters. The master's transform and frame are brought up to date, then the
			// pose of the chosen animation goes into its joints, and only then is the bind made,
			// so that the entity's offset from the joint is taken in that pose. Binding earlier
			// would take the offset from whatever pose the master had.
			parent->UpdateModelTransform();
			parentAnimator->CreateFrame(gameLocal.time, true);
			renderEntity_s *parentEntity = parent->GetRenderEntity();
			gameEdit->ANIM_CreateAnimFrame(parentAnimator->ModelHandle(), md5, parentEntity->numJoints,
				parentEntity->joints, 0, parentAnimator->ModelDef()->GetVisualOffset(),
				parentAnimator->RemoveOrigin());
			BindToJoint(parent, joint, bindOrientated);
			// The joints still hold the pose made for the bind, so the animator is told to build
			// its own frame again.
			parentAnimator->ForceUpdate();
		} else {
			BindToJoint(parent, joint, bindOrientated);
		}
	} else if (spawnArgs.GetInt("bindToBody", "0", bindanim)) {
		BindToBody(parent, bindanim, bindOrientated);
	} else {
		Bind(parent, bindOrientated);
	}
}

void kaEntity::Event_SetOwner(kaEntity *owner) {
	// A physics object can have several clip models and each keeps its own owner, so all of them
	// are set.
	for (int i = 0; i < GetPhysics()->GetNumClipModels(); i++) {
		GetPhysics()->GetClipModel(i)->SetOwner(owner);
	}
}

// ---------------------------------------------------------------- visuals

void kaEntity::Event_SetModel(const char *modelname) {
	SetModel(modelname);
}

void kaEntity::Event_SetSkin(const char *skinname) {
	renderEntity.skin = declManager->FindSkin(skinname);
	// The skin was written straight into the render entity, so the change still has to be
	// announced.
	UpdateVisuals();
}

void kaEntity::Event_GetShaderParm(int parmnum) {
	// Valid indexes run from 0 to MAX_ENTITY_SHADER_PARMS - 1; the error keeps the read below
	// inside the array.
	if (parmnum < 0 || parmnum >= MAX_ENTITY_SHADER_PARMS) {
		gameLocal.Error("shader parm index (%d) out of range", parmnum);
	}
	kaThread::ReturnFloat(renderEntity.shaderParms[parmnum]);
}

void kaEntity::Event_SetShaderParm(int parmnum, float value) {
	SetShaderParm(parmnum, value);
}

void kaEntity::Event_SetShaderParms(float parm0, float parm1, float parm2, float parm3) {
	renderEntity.shaderParms[0] = parm0;
	renderEntity.shaderParms[1] = parm1;
	renderEntity.shaderParms[2] = parm2;
	renderEntity.shaderParms[3] = parm3;
	// One update covers all four values, where four setShaderParm calls would go through
	// SetShaderParm each time.
	UpdateVisuals();
}

void kaEntity::Event_SetColor(float red, float green, float blue) {
	SetColor(red, green, blue);
}

void kaEntity::Event_GetColor() {
	kaVec3 out;
	GetColor(out);
	kaThread::ReturnVector(out);
}

void kaEntity::Event_IsHidden() {
	kaThread::ReturnInt(fl.hidden);
}

void kaEntity::Event_Hide() {
	Hide();
}

void kaEntity::Event_Show() {
	Show();
}

// ---------------------------------------------------------------- sounds

void kaEntity::Event_CacheSoundShader(const char *soundName) {
	// The result is dropped: the call is made for the lookup alone, so that the declaration is
	// found before a sound needs it.
	declManager->FindSound(soundName);
}

void kaEntity::Event_StartSoundShader(const char *soundName, int channel) {
	// An empty name stops the channel instead of starting a sound, and the script gets a length of
	// 0. The stop goes straight to the emitter, is not broadcast, and happens only on a new frame.
	if (!soundName || !soundName[0]) {
		if (gameLocal.isNewFrame && refSound.referenceSound) {
			refSound.referenceSound->StopSound(channel);
		}
		kaThread::ReturnFloat(0.0f);
		return;
	}
	// Starts at 0 so that a sound that does not start reports no length.
	int length = 0;
	StartSoundShader(declManager->FindSound(soundName), channel, 0, false, &length);
	// The length is in milliseconds and scripts count in seconds: 2500 becomes 2.5, which a script
	// can hand to wait.
	kaThread::ReturnFloat(float(length) * 0.001f);
}

void kaEntity::Event_StopSound(int channel, int netSync) {
	StopSound(channel, netSync != 0);
}

void kaEntity::Event_StartSound(const char *soundName, int channel, int netSync) {
	int length = 0;
	// Unlike startSoundShader, which never broadcasts, this lets the script choose with netSync
	// whether the start is sent to clients.
	StartSound(soundName, channel, 0, netSync != 0, &length);
	kaThread::ReturnFloat(float(length) * 0.001f);
}

void kaEntity::Event_FadeSound(int channel, float to, float over) {
	// The emitter is made on the first sound, so without one there is nothing to fade.
	if (refSound.referenceSound) {
		refSound.referenceSound->FadeSound(channel, to, over);
	}
}

// ---------------------------------------------------------------- placement

void kaEntity::Event_GetWorldOrigin() {
	kaThread::ReturnVector(GetPhysics()->GetOrigin());
}

void kaEntity::Event_SetWorldOrigin(const kaVec3 &org) {
	// SetOrigin takes coordinates relative to the bind master, so a world position is converted
	// first. With an unturned master at (100, 0, 0), the world point (110, 0, 0) becomes (10, 0,
	// 0).
	SetOrigin(GetLocalCoordinates(org));
}

void kaEntity::Event_GetOrigin() {
	// The reverse of setOrigin: the physics gives the world origin, and the script gets it
	// relative to the master.
	kaThread::ReturnVector(GetLocalCoordinates(GetPhysics()->GetOrigin()));
}

void kaEntity::Event_SetOrigin(const kaVec3 &org) {
	SetOrigin(org);
}

void kaEntity::Event_GetAngles() {
	// The angles come from the physics' axis as it is, without the conversion to the master's
	// space that getOrigin makes. The vector holds pitch, yaw and roll in that order.
	const kaAngles ang = GetPhysics()->GetAxis().ToAngles();
	kaThread::ReturnVector(kaVec3(ang[0], ang[1], ang[2]));
}

void kaEntity::Event_SetAngles(const kaAngles &ang) {
	SetAngles(ang);
}

void kaEntity::Event_GetLinearVelocity() {
	kaThread::ReturnVector(GetPhysics()->GetLinearVelocity());
}

void kaEntity::Event_SetLinearVelocity(const kaVec3 &velocity) {
	GetPhysics()->SetLinearVelocity(velocity);
}

void kaEntity::Event_GetAngularVelocity() {
	kaThread::ReturnVector(GetPhysics()->GetAngularVelocity());
}

void kaEntity::Event_SetAngularVelocity(const kaVec3 &velocity) {
	GetPhysics()->SetAngularVelocity(velocity);
}

void kaEntity::Event_GetSize() {
	// These bounds are relative to the entity's origin. Mins of (-16, -16, 0) and maxs of (16, 16,
	// 72) give a size of (32, 32, 72).
	const kaBounds &bounds = GetPhysics()->GetBounds();
	kaThread::ReturnVector(bounds[1] - bounds[0]);
}

void kaEntity::Event_SetSize(const kaVec3 &mins, const kaVec3 &maxs) {
	GetPhysics()->SetClipBox(kaBounds(mins, maxs), 1.0f);
}

void kaEntity::Event_GetMins() {
	kaThread::ReturnVector(GetPhysics()->GetBounds()[0]);
}

void kaEntity::Event_GetMaxs() {
	kaThread::ReturnVector(GetPhysics()->GetBounds()[1]);
}

void kaEntity::Event_Touches(kaEntity *ent) {
	if (!ent) {
		kaThread::ReturnInt(false);
		return;
	}
	// Compares the axis-aligned boxes in world space, not the shapes inside them, so two entities
	// can count as touching while their models are apart.
	const kaBounds &myBounds = GetPhysics()->GetAbsBounds();
	const kaBounds &entBounds = ent->GetPhysics()->GetAbsBounds();
	kaThread::ReturnInt(myBounds.IntersectsBounds(entBounds));
}

void kaEntity::Event_RestorePosition() {
	// Without an "origin" key the entity goes to the world's origin.
	const kaVec3 org = spawnArgs.GetVector("origin", "0 0 0");
	kaAngles angles;
	kaMat3 axis;
	// A full "rotation" matrix wins; only without one does "angle" count, and it sets the yaw
	// alone.
	if (spawnArgs.GetMatrix("rotation", "1 0 0 0 1 0 0 0 1", axis)) {
		angles = axis.ToAngles();
	} else {
		angles.Set(0.0f, spawnArgs.GetFloat("angle"), 0.0f);
	}
	Teleport(org, angles, nullptr);

	// The chain holds the rest of the team from this entity on, including parts bound to other
	// members, so only those bound directly to this one are checked. The teleport has already
	// happened; the loop only warns.
	for (kaEntity *part = teamChain; part; part = part->teamChain) {
		if (part->bindMaster != this) {
			continue;
		}
		// The physics types are looked up by name, and a lookup that finds nothing skips its test.
		const kaTypeInfo *parametric = kaClass::GetClass("kaPhysics_Parametric");
		const kaTypeInfo *figure = kaClass::GetClass("kaPhysics_AF");
		if (parametric && part->GetPhysics()->IsType(*parametric)) {
			gameLocal.Warning("teleported '%s' which has the pushing mover '%s' bound to it\n", name.c_str(),
				part->name.c_str());
		} else if (figure && part->GetPhysics()->IsType(*figure)) {
			gameLocal.Warning("teleported '%s' which has the articulated figure '%s' bound to it\n", name.c_str(),
				part->name.c_str());
		}
	}
}

void kaEntity::Event_UpdateCameraTarget() {
	UpdateCameraTarget();
}

void kaEntity::Event_DistanceTo(kaEntity *ent) {
	if (!ent) {
		// No entity counts as a large fixed distance, so a script's test for "nearer than" fails
		// without a null check of its own.
		kaThread::ReturnFloat(262144.0f);
	} else {
		kaThread::ReturnFloat(FastVectorLength(ent->GetPhysics()->GetOrigin() - GetPhysics()->GetOrigin()));
	}
}

void kaEntity::Event_DistanceToPoint(const kaVec3 &point) {
	kaThread::ReturnFloat(FastVectorLength(GetPhysics()->GetOrigin() - point));
}

void kaEntity::Event_StartFx(const char *fx) {
	kaEntityFx::StartFx(fx, nullptr, nullptr, this, true);
}

// ---------------------------------------------------------------- GUIs

void kaEntity::Event_SetGuiParm(const char *key, const char *val) {
	// The value goes to every GUI the entity has, since the event names no GUI number.
	for (kaUserInterface *gui : renderEntity.guis) {
		if (!gui) {
			continue;
		}
		// Keys that begin with "gui_", in upper or lower case, are also kept in the spawn
		// arguments, from which setGui fills a GUI that is set later. This happens inside the
		// loop, so an entity without GUIs keeps nothing.
		if (kaStr::Icmpn(key, "gui_", 4) == 0) {
			spawnArgs.Set(key, val);
		}
		gui->SetStateString(key, val);
		// Setting the state only stores the value; this call tells the GUI to take notice of it.
		gui->StateChanged(gameLocal.time);
	}
}

void kaEntity::Event_SetGuiFloat(const char *key, float f) {
	for (kaUserInterface *gui : renderEntity.guis) {
		if (gui) {
			// GUI state is passed as text with six decimals, so 0.5 becomes "0.500000". Nothing is
			// kept in the spawn arguments here.
			gui->SetStateString(key, kaStr::Format("%f", f).c_str());
			gui->StateChanged(gameLocal.time);
		}
	}
}

kaUserInterface *kaEntity::ScriptGui(int guiNum) const {
	// scripts number the GUIs from 1; other numbers name no GUI
	if (guiNum < 1 || guiNum > MAX_RENDERENTITY_GUI) {
		return nullptr;
	}
	// The result can be null for a number in range too, so callers test it.
	return renderEntity.guis[guiNum - 1];
}

void kaEntity::Event_SetGui(int guiNum, const char *guiName) {
	// Setting a GUI with a bad number is an error, while the reading events go through ScriptGui
	// and answer with an empty string or 0.
	if (guiNum < 1 || guiNum > MAX_RENDERENTITY_GUI) {
		gameLocal.Error("Entity '%s' doesn't have a GUI %d", name.c_str(), guiNum);
	}
	// A reference to the slot, so the assignment below replaces the GUI in the render entity
	// itself.
	kaUserInterface *&gui = renderEntity.guis[guiNum - 1];
	gui = uiManager->FindGui(guiName, true, false, false);
	UpdateGuiParms(gui, &spawnArgs);
	UpdateChangeableSpawnArgs(nullptr);
	// A handle of -1 means the render world has no definition of this entity yet, so there is
	// nothing to update there.
	if (gameRenderWorld && modelDefHandle != -1) {
		gameRenderWorld->UpdateEntityDef(modelDefHandle, &renderEntity);
	}
}

void kaEntity::Event_PrecacheGui(const char *guiName) {
	uiManager->FindGui(guiName, true, true, false);
}

void kaEntity::Event_GetGuiParm(int guiNum, const char *key) {
	kaUserInterface *gui = ScriptGui(guiNum);
	kaThread::ReturnString(gui ? gui->GetStateString(key) : "");
}

void kaEntity::Event_GetGuiParmFloat(int guiNum, const char *key) {
	kaUserInterface *gui = ScriptGui(guiNum);
	kaThread::ReturnFloat(gui ? gui->GetStateFloat(key) : 0.0f);
}

void kaEntity::Event_GuiNamedEvent(int guiNum, const char *event) {
	if (kaUserInterface *gui = ScriptGui(guiNum)) {
		gui->HandleNamedEvent(event);
	}
}

// ---------------------------------------------------------------- keys

void kaEntity::Event_GetNextKey(const char *prefix, const char *lastMatch) {
	const kaKeyValue *kv = nullptr;
	// Scripts walk the keys by passing back the last one returned: with target0 and target1, the
	// prefix "target" gives target0 for "", then target1, then "" at the end. If the last key is
	// no longer there, the search starts again from the first match, so a loop must not remove the
	// key it stands on.
	const kaKeyValue *previous = lastMatch && lastMatch[0] ? spawnArgs.FindKey(lastMatch) : nullptr;
	kv = spawnArgs.MatchPrefix(prefix, previous);
	kaThread::ReturnString(kv ? kv->GetKey().c_str() : "");
}

void kaEntity::Event_SetKey(const char *key, const char *value) {
	spawnArgs.Set(key, value);
	// Lets the entity pick up the new value at once; null makes it read its own spawn arguments.
	UpdateChangeableSpawnArgs(nullptr);
}

void kaEntity::Event_GetKey(const char *key) {
	kaThread::ReturnString(spawnArgs.GetString(key));
}

void kaEntity::Event_GetIntKey(const char *key) {
	// The event returns a float, so whole numbers beyond 16777216 may lose their last digits.
	kaThread::ReturnFloat(float(spawnArgs.GetInt(key, "0")));
}

void kaEntity::Event_GetFloatKey(const char *key) {
	kaThread::ReturnFloat(spawnArgs.GetFloat(key, "0"));
}

void kaEntity::Event_GetVectorKey(const char *key) {
	kaThread::ReturnVector(spawnArgs.GetVector(key, "0 0 0"));
}

void kaEntity::Event_GetEntityKey(const char *key) {
	const char *entname = nullptr;
	// A missing key quietly gives null; a key that names an entity that can't be found gives null
	// with a warning.
	if (!spawnArgs.GetString(key, nullptr, &entname)) {
		kaThread::ReturnEntity(nullptr);
		return;
	}
	kaEntity *ent = gameLocal.FindEntity(entname);
	if (!ent) {
		gameLocal.Warning("Couldn't find entity '%s' specified in '%s' key in entity '%s'", entname, key,
			name.c_str());
	}
	kaThread::ReturnEntity(ent);
}

// ---------------------------------------------------------------- script control

void kaEntity::Event_WaitFrame() {
	// Outside a script thread this does nothing, whereas wait raises an error there.
	if (kaThread *thread = kaThread::CurrentThread()) {
		thread->WaitFrame();
	}
}

void kaEntity::Event_Wait(float time) {
	kaThread *thread = kaThread::CurrentThread();
	if (!thread) {
		gameLocal.Error("Event 'wait' called from outside thread");
	}
	thread->WaitSec(time);
}

void kaEntity::Event_HasFunction(const char *name) {
	kaThread::ReturnInt(scriptObject.GetFunction(name) != nullptr);
}

void kaEntity::Event_CallFunction(const char *funcname) {
	kaThread *thread = kaThread::CurrentThread();
	if (!thread) {
		gameLocal.Error("Event 'callFunction' called from outside thread");
	}
	const function_t *func = scriptObject.GetFunction(funcname);
	if (!func) {
		gameLocal.Error("Unknown function '%s' in '%s'", funcname, scriptObject.GetTypeName());
	}
	// The only parameter allowed is the object the function is called on, as the call below has no
	// other arguments to pass.
	if (func->type->NumParameters() != 1) {
		gameLocal.Error("Function '%s' has the wrong number of parameters for 'callFunction'", funcname);
	}
	// The entity's script type must be the parameter's type or derive from it, or the function
	// would run on an object of the wrong kind.
	if (!scriptObject.GetTypeDef()->Inherits(func->type->GetParmType(0))) {
		gameLocal.Error("Function '%s' is the wrong type for 'callFunction'", funcname);
	}
	thread->CallFunction(this, func, false);
}

void kaEntity::Event_SetNeverDormant(int enable) {
	fl.neverDormant = enable != 0;
	// Cleared whether the flag is turned on or off, so no earlier start time carries over into the
	// next dormancy check.
	dormantStart = 0;
}
