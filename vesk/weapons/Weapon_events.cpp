// The weapon's script events: its state requests and the readiness it
// reports, ammunition, animation, light parameters, skins, smoke, particles
// and lights, the grabber's switches and the network requests, with the
// event table of the weapon's class.
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclSkin.h"
#include "kalib/BitMsg.h"
#include "vesk/net/EventQueue.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/Game_local.h"
#include "vesk/actors/Actor.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/entities/Light.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Weapon.h"

// Each definition gives the name scripts call, the argument format and the return type: d is an
// integer, f a float, s a string and e an entity. The format has to agree with the parameters of
// the handler bound in the table below, so "sd" on weaponState matches a string and an int. The
// return letter has to agree with the kaThread::Return call the handler makes; ammoInClip declares
// f and answers with ReturnFloat even though the count is an int.
const kaEventDef EV_Weapon_Clear("<clear>");
const kaEventDef EV_Weapon_GetOwner("getOwner", nullptr, 'e');
const kaEventDef EV_Weapon_Next("nextWeapon");
const kaEventDef EV_Weapon_State("weaponState", "sd");
const kaEventDef EV_Weapon_UseAmmo("useAmmo", "d");
const kaEventDef EV_Weapon_AddToClip("addToClip", "d");
const kaEventDef EV_Weapon_AmmoInClip("ammoInClip", nullptr, 'f');
const kaEventDef EV_Weapon_AmmoAvailable("ammoAvailable", nullptr, 'f');
const kaEventDef EV_Weapon_TotalAmmoCount("totalAmmoCount", nullptr, 'f');
const kaEventDef EV_Weapon_ClipSize("clipSize", nullptr, 'f');
const kaEventDef EV_Weapon_WeaponOutOfAmmo("weaponOutOfAmmo");
const kaEventDef EV_Weapon_WeaponReady("weaponReady");
const kaEventDef EV_Weapon_WeaponReloading("weaponReloading");
const kaEventDef EV_Weapon_WeaponHolstered("weaponHolstered");
const kaEventDef EV_Weapon_WeaponRising("weaponRising");
const kaEventDef EV_Weapon_WeaponLowering("weaponLowering");
const kaEventDef EV_Weapon_Flashlight("flashlight", "d");
const kaEventDef EV_Weapon_LaunchProjectiles("launchProjectiles", "dffff");
const kaEventDef EV_Weapon_CreateProjectile("createProjectile", nullptr, 'e');
const kaEventDef EV_Weapon_EjectBrass("ejectBrass");
const kaEventDef EV_Weapon_Melee("melee", nullptr, 'd');
const kaEventDef EV_Weapon_GetWorldModel("getWorldModel", nullptr, 'e');
const kaEventDef EV_Weapon_AllowDrop("allowDrop", "d");
const kaEventDef EV_Weapon_AutoReload("autoReload", nullptr, 'f');
const kaEventDef EV_Weapon_NetReload("netReload");
const kaEventDef EV_Weapon_IsInvisible("isInvisible", nullptr, 'f');
const kaEventDef EV_Weapon_NetEndReload("netEndReload");
const kaEventDef EV_Weapon_GrabberHasTarget("grabberHasTarget", nullptr, 'd');
const kaEventDef EV_Weapon_Grabber("grabber", "d");
const kaEventDef EV_Weapon_Grabber_SetGrabDistance("grabberGrabDistance", "f");
const kaEventDef EV_Weapon_LaunchProjectilesEllipse("launchProjectilesEllipse", "dffff");
const kaEventDef EV_Weapon_LaunchPowerup("launchPowerup", "sfd");
const kaEventDef EV_Weapon_StartWeaponSmoke("startWeaponSmoke");
const kaEventDef EV_Weapon_StopWeaponSmoke("stopWeaponSmoke");
const kaEventDef EV_Weapon_StartWeaponParticle("startWeaponParticle", "s");
const kaEventDef EV_Weapon_StopWeaponParticle("stopWeaponParticle", "s");
const kaEventDef EV_Weapon_StartWeaponLight("startWeaponLight", "s");
const kaEventDef EV_Weapon_StopWeaponLight("stopWeaponLight", "s");

// An event reaches the weapon through its row here, so a new one needs both a definition above and
// a row. The AI_, EV_SetSkin and EV_Light_ events are not defined in the list above; binding them
// lets a weapon script use the same calls for animation, skins and light parameters as other
// classes' scripts.
KA_GAME_CLASS_DEFINE(kaWeapon, kaAnimatedEntity)
	KA_GAME_EVENT(EV_Weapon_Clear, kaWeapon::Event_Clear)
	KA_GAME_EVENT(EV_Weapon_GetOwner, kaWeapon::Event_GetOwner)
	KA_GAME_EVENT(EV_Weapon_State, kaWeapon::Event_WeaponState)
	KA_GAME_EVENT(EV_Weapon_WeaponReady, kaWeapon::Event_WeaponReady)
	KA_GAME_EVENT(EV_Weapon_WeaponOutOfAmmo, kaWeapon::Event_WeaponOutOfAmmo)
	KA_GAME_EVENT(EV_Weapon_WeaponReloading, kaWeapon::Event_WeaponReloading)
	KA_GAME_EVENT(EV_Weapon_WeaponHolstered, kaWeapon::Event_WeaponHolstered)
	KA_GAME_EVENT(EV_Weapon_WeaponRising, kaWeapon::Event_WeaponRising)
	KA_GAME_EVENT(EV_Weapon_WeaponLowering, kaWeapon::Event_WeaponLowering)
	KA_GAME_EVENT(EV_Weapon_UseAmmo, kaWeapon::Event_UseAmmo)
	KA_GAME_EVENT(EV_Weapon_AddToClip, kaWeapon::Event_AddToClip)
	KA_GAME_EVENT(EV_Weapon_AmmoInClip, kaWeapon::Event_AmmoInClip)
	KA_GAME_EVENT(EV_Weapon_AmmoAvailable, kaWeapon::Event_AmmoAvailable)
	KA_GAME_EVENT(EV_Weapon_TotalAmmoCount, kaWeapon::Event_TotalAmmoCount)
	KA_GAME_EVENT(EV_Weapon_ClipSize, kaWeapon::Event_ClipSize)
	KA_GAME_EVENT(AI_PlayAnim, kaWeapon::Event_PlayAnim)
	KA_GAME_EVENT(AI_PlayCycle, kaWeapon::Event_PlayCycle)
	KA_GAME_EVENT(AI_SetBlendFrames, kaWeapon::Event_SetBlendFrames)
	KA_GAME_EVENT(AI_GetBlendFrames, kaWeapon::Event_GetBlendFrames)
	KA_GAME_EVENT(AI_AnimDone, kaWeapon::Event_AnimDone)
	KA_GAME_EVENT(EV_Weapon_Next, kaWeapon::Event_Next)
	KA_GAME_EVENT(EV_SetSkin, kaWeapon::Event_SetSkin)
	KA_GAME_EVENT(EV_Weapon_Flashlight, kaWeapon::Event_Flashlight)
	KA_GAME_EVENT(EV_Light_GetLightParm, kaWeapon::Event_GetLightParm)
	KA_GAME_EVENT(EV_Light_SetLightParm, kaWeapon::Event_SetLightParm)
	KA_GAME_EVENT(EV_Light_SetLightParms, kaWeapon::Event_SetLightParms)
	KA_GAME_EVENT(EV_Weapon_LaunchProjectiles, kaWeapon::Event_LaunchProjectiles)
	KA_GAME_EVENT(EV_Weapon_CreateProjectile, kaWeapon::Event_CreateProjectile)
	KA_GAME_EVENT(EV_Weapon_EjectBrass, kaWeapon::Event_EjectBrass)
	KA_GAME_EVENT(EV_Weapon_Melee, kaWeapon::Event_Melee)
	KA_GAME_EVENT(EV_Weapon_GetWorldModel, kaWeapon::Event_GetWorldModel)
	KA_GAME_EVENT(EV_Weapon_AllowDrop, kaWeapon::Event_AllowDrop)
	KA_GAME_EVENT(EV_Weapon_AutoReload, kaWeapon::Event_AutoReload)
	KA_GAME_EVENT(EV_Weapon_NetReload, kaWeapon::Event_NetReload)
	KA_GAME_EVENT(EV_Weapon_IsInvisible, kaWeapon::Event_IsInvisible)
	KA_GAME_EVENT(EV_Weapon_NetEndReload, kaWeapon::Event_NetEndReload)
	KA_GAME_EVENT(EV_Weapon_Grabber, kaWeapon::Event_Grabber)
	KA_GAME_EVENT(EV_Weapon_GrabberHasTarget, kaWeapon::Event_GrabberHasTarget)
	KA_GAME_EVENT(EV_Weapon_Grabber_SetGrabDistance, kaWeapon::Event_GrabberSetGrabDistance)
	KA_GAME_EVENT(EV_Weapon_LaunchProjectilesEllipse, kaWeapon::Event_LaunchProjectilesEllipse)
	KA_GAME_EVENT(EV_Weapon_LaunchPowerup, kaWeapon::Event_LaunchPowerup)
	KA_GAME_EVENT(EV_Weapon_StartWeaponSmoke, kaWeapon::Event_StartWeaponSmoke)
	KA_GAME_EVENT(EV_Weapon_StopWeaponSmoke, kaWeapon::Event_StopWeaponSmoke)
	KA_GAME_EVENT(EV_Weapon_StartWeaponParticle, kaWeapon::Event_StartWeaponParticle)
	KA_GAME_EVENT(EV_Weapon_StopWeaponParticle, kaWeapon::Event_StopWeaponParticle)
	KA_GAME_EVENT(EV_Weapon_StartWeaponLight, kaWeapon::Event_StartWeaponLight)
	KA_GAME_EVENT(EV_Weapon_StopWeaponLight, kaWeapon::Event_StopWeaponLight)
KA_GAME_CLASS_END

namespace {

// The script's variables are written only where the script has them.
void SetIfLinked(kaScriptBool &variable, bool value) {
	if (variable.IsLinked()) {
		variable = value;
	}
}

// Valid indices run from 0 to MAX_ENTITY_SHADER_PARMS - 1. Callers index the parameter arrays
// straight after this check, so they depend on Error not returning.
void CheckShaderParm(int parmnum) {
	if (parmnum < 0 || parmnum >= MAX_ENTITY_SHADER_PARMS) {
		gameLocal.Error("shader parm index (%d) out of range", parmnum);
	}
}

}  // namespace

// ---------------------------------------------------------------- states and readiness

void kaWeapon::Event_Clear() {
	Clear();
}

void kaWeapon::Event_GetOwner() {
	kaThread::ReturnEntity(OwnerActor());
}

void kaWeapon::Event_WeaponState(const char *statename, int blendFrames) {
	// The name is checked before anything is stored, so a misspelt state stops here with the
	// object's type in the message rather than later, when the pending state is entered.
	if (!scriptObject.GetFunction(statename)) {
		gameLocal.Error("Can't find function '%s' in object '%s'", statename, scriptObject.GetTypeName());
	}
	pendingState = statename;
	// The comparison ignores case but wants the whole name: "fire" counts as firing, "FireLast"
	// does not. A request for any other state clears the flag.
	firing = kaStr::Icmp(statename, "Fire") == 0;
	// Kept until the new state plays its first animation; PlayOnChannel uses it as the blend time
	// and then zeroes it.
	stateBlendFrames = blendFrames;
	// the state is entered by the frame's run, which this hands control back to
	if (kaThread *thread = kaThread::CurrentThread()) {
		// Only a script thread has an interpreter to stop. When the event comes from outside a
		// script there is no current thread, and the request is simply left pending.
		thread->GetInterpreter().doneProcessing = true;
	}
}

void kaWeapon::Event_WeaponReady() {
	// Readiness is reported in two parts: the status, and the script's request flag that led to
	// it. The raise request is fulfilled once the weapon is ready, so it is withdrawn here; left
	// set, it would still ask for a raise.
	status = WEAPON_STATUS_READY;
	SetIfLinked(WEAPON_RAISEWEAPON, false);
	if (humSound) {
		StartSoundShader(humSound, HUM_SOUND_CHANNEL, 0, false, nullptr);
	}
}

void kaWeapon::Event_WeaponOutOfAmmo() {
	status = WEAPON_STATUS_OUT_OF_AMMO;
	// Being up but empty also ends the raise, so the request is cleared just as it is for a ready
	// weapon.
	SetIfLinked(WEAPON_RAISEWEAPON, false);
}

void kaWeapon::Event_WeaponReloading() {
	status = WEAPON_STATUS_RELOADING;
}

void kaWeapon::Event_WeaponHolstered() {
	status = WEAPON_STATUS_HOLSTERED;
	// The lower request ends here, or earlier if the weapon starts to rise again.
	// Event_WeaponLowering leaves it set, because lowering is then still under way.
	SetIfLinked(WEAPON_LOWERWEAPON, false);
}

void kaWeapon::Event_WeaponRising() {
	status = WEAPON_STATUS_RISING;
	// Rising cancels a lower request, and lowering cancels a raise request, so the two opposite
	// requests do not stay set together. The raise request itself stays until the weapon reports
	// ready or out of ammunition.
	SetIfLinked(WEAPON_LOWERWEAPON, false);
	if (owner) {
		owner->WeaponRisingCallback();
	}
}

void kaWeapon::Event_WeaponLowering() {
	status = WEAPON_STATUS_LOWERING;
	SetIfLinked(WEAPON_RAISEWEAPON, false);
	if (owner) {
		owner->WeaponLoweringCallback();
	}
}

void kaWeapon::Event_Next() {
	if (owner) {
		owner->NextBestWeapon();
	}
}

// ---------------------------------------------------------------- ammunition

void kaWeapon::Event_UseAmmo(int amount) {
	// A client changes neither the inventory nor the clip here; Event_AddToClip has the same
	// guard.
	if (gameLocal.isClient || !owner) {
		return;
	}
	// The amount counts shots unless powerAmmo is set, when it is already the number of rounds.
	// With ammoRequired 3, an amount of 2 uses 6 rounds, or 2 with powerAmmo. The product is
	// formed in 64 bits so that large script values are clamped rather than overflowing.
	const int used = powerAmmo ? amount : SaturatedInt(int64_t(amount) * ammoRequired);
	owner->UseAmmo(ammoType, used);
	// A weapon without a clip, or one that needs no ammunition, keeps its clip value untouched, so
	// a clip of -1 is not raised to 0 by the floor below. Otherwise a clip of 2 that uses 6 goes
	// to -4 and is held at 0.
	if (clipSize && ammoRequired) {
		ammoInClip = SaturatedInt(int64_t(ammoInClip) - used);
		if (ammoInClip < 0) {
			ammoInClip = 0;
		}
	}
}

void kaWeapon::Event_AddToClip(int amount) {
	if (gameLocal.isClient || !owner) {
		return;
	}
	const int available = owner->HasAmmo(ammoType, ammoRequired);
	const int oldClip = ammoInClip;
	// The clip is filled up to clipSize at most, with a saturated sum so that a huge amount means
	// "fill it". The supply then limits it further. For example, with ammoRequired 1, clipSize 12,
	// 4 rounds loaded, 5 in supply and an amount of 12: the sum 16 is cut to 12, then to 5 + 4 =
	// 9, and 5 rounds are taken from the inventory.
	int newClip = SaturatedAdd(oldClip, amount) < clipSize ? SaturatedAdd(oldClip, amount) : clipSize;
	// an unlimited supply (-1) fills a loaded clip and gives nothing back,
	// where counting it as one round short would empty the clip a round a
	// reload and credit the inventory; a clip of -1 (none needed) stays so
	if (available < 0) {
		if (oldClip >= 0) {
			ammoInClip = newClip;
		}
		return;
	}
	if (newClip > SaturatedAdd(available, oldClip)) {
		newClip = SaturatedAdd(available, oldClip);
	}
	ammoInClip = newClip;
	// Only the rounds really added are charged, so topping up a full clip costs nothing.
	owner->UseAmmo(ammoType, newClip - oldClip);
}

void kaWeapon::Event_AmmoInClip() {
	kaThread::ReturnFloat(float(ammoInClip));
}

void kaWeapon::Event_AmmoAvailable() {
	// Includes the rounds already in the clip, while totalAmmoCount reports AmmoCount() alone.
	kaThread::ReturnFloat(float(AmmoAvailable() + ammoInClip));
}

void kaWeapon::Event_TotalAmmoCount() {
	kaThread::ReturnFloat(float(AmmoCount()));
}

void kaWeapon::Event_ClipSize() {
	kaThread::ReturnFloat(float(clipSize));
}

void kaWeapon::Event_AllowDrop(int allow) {
	allowDrop = allow != 0;
}

void kaWeapon::Event_AutoReload() {
	if (gameLocal.isClient || !owner) {
		// The script expects a float on every path, so the early exit answers 0 explicitly instead
		// of just returning.
		kaThread::ReturnFloat(0.0f);
		return;
	}
	// The setting is read from the holder's own user info, which is indexed by its entity number.
	kaThread::ReturnFloat(gameLocal.userInfo[owner->Actor()->entityNumber].GetBool("ui_autoReload") ? 1.0f : 0.0f);
}

void kaWeapon::Event_IsInvisible() {
	const bool invisible = owner && owner->PowerUpActive(INVISIBILITY);
	kaThread::ReturnFloat(invisible ? 1.0f : 0.0f);
}

// ---------------------------------------------------------------- animation

void kaWeapon::PlayOnChannel(int channel, const char *animname, bool cycle) {
	const int anim = animator.GetAnim(animname);
	const int blendTime = FRAME2MS(stateBlendFrames);
	if (!anim) {
		// the weapon is made by class; its definition is the weapon's
		gameLocal.Warning("missing '%s' animation on '%s' (%s)", animname, name.c_str(),
			weaponDef ? weaponDef->GetName() : GetEntityDefName());
		// A missing animation is not fatal. The channel is blended out and the end time set to 0,
		// so Event_AnimDone answers 1 at once and a script waiting for the animation does not
		// hang.
		animator.Clear(channel, gameLocal.time, blendTime);
		animEndTime = 0;
	} else {
		// Playing an animation also makes the weapon visible, except while an influence holds the
		// owner, when it is left as it is.
		if (!owner || !owner->Influenced()) {
			Show();
		}
		if (cycle) {
			animator.CycleAnim(channel, anim, gameLocal.time, blendTime);
		} else {
			animator.PlayAnim(channel, anim, gameLocal.time, blendTime);
		}
		// One end time serves all channels, and the latest animation played sets it. It comes from
		// the view model, even if the world model's animation has a different length.
		animEndTime = animator.CurrentAnim(channel)->GetEndTime();
		if (kaAnimatedEntity *model = worldModel.GetEntity()) {
			kaAnimator *modelAnimator = model->GetAnimator();
			// The world model mirrors the animation where it has one of that name; lacking it is
			// normal and gives no warning.
			if (const int modelAnim = modelAnimator->GetAnim(animname)) {
				if (cycle) {
					modelAnimator->CycleAnim(channel, modelAnim, gameLocal.time, blendTime);
				} else {
					modelAnimator->PlayAnim(channel, modelAnim, gameLocal.time, blendTime);
				}
			}
		}
	}
	// The blend applies to one animation only; the next starts without one unless the script or a
	// state change sets it again.
	stateBlendFrames = 0;
	kaThread::ReturnInt(0);
}

void kaWeapon::Event_PlayAnim(int channel, const char *animname) {
	PlayOnChannel(channel, animname, false);
}

void kaWeapon::Event_PlayCycle(int channel, const char *animname) {
	PlayOnChannel(channel, animname, true);
}

void kaWeapon::Event_AnimDone(int, int blendFrames) {
	// The channel is ignored, since there is a single end time. The blend frames make the answer
	// come early: with an end at 5000 ms and frames worth 200 ms, it is 1 from 4800 on, leaving
	// time to blend into the next animation.
	kaThread::ReturnInt(gameLocal.time >= animEndTime - FRAME2MS(blendFrames) ? 1 : 0);
}

void kaWeapon::Event_SetBlendFrames(int, int blendFrames) {
	stateBlendFrames = blendFrames;
}

void kaWeapon::Event_GetBlendFrames(int) {
	kaThread::ReturnInt(stateBlendFrames);
}

void kaWeapon::Event_GetWorldModel() {
	kaThread::ReturnEntity(worldModel.GetEntity());
}

// ---------------------------------------------------------------- lights and skins

void kaWeapon::Event_Flashlight(int enable) {
	if (enable) {
		// Set before the call, so that MuzzleFlashLight already finds the light switched on.
		lightOn = true;
		MuzzleFlashLight();
	} else {
		// the next frame's presentation frees the light
		muzzleFlashEnd = 0;
		lightOn = false;
	}
}

void kaWeapon::Event_GetLightParm(int parmnum) {
	CheckShaderParm(parmnum);
	kaThread::ReturnFloat(muzzleFlash.shaderParms[parmnum]);
}

void kaWeapon::Event_SetLightParm(int parmnum, float value) {
	CheckShaderParm(parmnum);
	// The view flash and the world flash get the same value, which is why Event_GetLightParm can
	// read the view flash alone.
	muzzleFlash.shaderParms[parmnum] = value;
	worldMuzzleFlash.shaderParms[parmnum] = value;
	UpdateVisuals();
}

void kaWeapon::Event_SetLightParms(float parm0, float parm1, float parm2, float parm3) {
	const float parms[4] = {parm0, parm1, parm2, parm3};
	// Sets parameters 0 to 3 only; higher ones keep their values.
	for (int i = 0; i < 4; i++) {
		muzzleFlash.shaderParms[i] = parms[i];
		worldMuzzleFlash.shaderParms[i] = parms[i];
	}
	UpdateVisuals();
}

void kaWeapon::Event_SetSkin(const char *skinname) {
	// An empty name gives a null skin, which is applied to the view and world models alike and
	// removes the one set before.
	const kaDeclSkin *skin = skinname && skinname[0] ? declManager->FindSkin(skinname, false) : nullptr;
	renderEntity.skin = skin;
	UpdateVisuals();
	if (kaAnimatedEntity *model = worldModel.GetEntity()) {
		model->SetSkin(skin);
	}
	if (gameLocal.isServer) {
		byte msgBuf[MAX_EVENT_PARAM_SIZE];
		kaBitMsg msg;
		msg.Init(msgBuf, sizeof(msgBuf));
		// Clients are sent the declaration's index after ServerRemapDecl, not the raw local index;
		// -1 stands for no skin, so removing a skin is passed on too.
		msg.WriteInt(skin ? gameLocal.ServerRemapDecl(-1, DECL_SKIN, skin->Index()) : -1);
		ServerSendEvent(WEAPON_NET_EVENT_CHANGE_SKIN, &msg, false, -1);
	}
}

// ---------------------------------------------------------------- smoke, particles and lights

void kaWeapon::Event_StartWeaponSmoke() {
	// The start time doubles as the switch: stopping sets it to 0.
	muzzleSmokeStartTime = gameLocal.time;
}

void kaWeapon::Event_StopWeaponSmoke() {
	muzzleSmokeStartTime = 0;
}

void kaWeapon::Event_StartWeaponParticle(const char *partname) {
	WeaponParticle_t *part = nullptr;
	// Names the weapon does not define are ignored without a warning. On success the pointer leads
	// to the stored record, so the writes below change the weapon's own particle.
	if (!weaponParticles.Get(partname, &part)) {
		return;
	}
	part->active = true;
	part->startTime = gameLocal.time;
	// Smoke particles need only the flag and start time. Others have an emitter entity, which is
	// shown and then activated by an event posted with no delay, with the weapon as activator.
	if (!part->smoke && part->emitter) {
		part->emitter->Show();
		part->emitter->PostEventMS(&EV_Activate, 0, this);
	}
}

void kaWeapon::Event_StopWeaponParticle(const char *partname) {
	WeaponParticle_t *part = nullptr;
	if (!weaponParticles.Get(partname, &part)) {
		return;
	}
	part->active = false;
	part->startTime = 0;
	if (!part->smoke && part->emitter) {
		part->emitter->Hide();
		// Stopping posts the same activation event as starting, with the same activator; nothing
		// in the event tells the two apart.
		part->emitter->PostEventMS(&EV_Activate, 0, this);
	}
}

void kaWeapon::Event_StartWeaponLight(const char *lightname) {
	WeaponLight_t *light = nullptr;
	if (!weaponLights.Get(lightname, &light)) {
		return;
	}
	// Only marks the light as active and notes when it began; no light is created here.
	light->active = true;
	light->startTime = gameLocal.time;
}

void kaWeapon::Event_StopWeaponLight(const char *lightname) {
	WeaponLight_t *light = nullptr;
	if (!weaponLights.Get(lightname, &light)) {
		return;
	}
	light->active = false;
	light->startTime = 0;
	// The light is released at once, unlike the flashlight, which waits for the next frame's
	// presentation.
	FreeLight(light->lightHandle);
}

// ---------------------------------------------------------------- the grabber and the network

void kaWeapon::Event_Grabber(int enable) {
	// Off is -1 and on starts at 0. Event_GrabberHasTarget hands this number to the script
	// unchanged, so a script sees -1, not 0, while the grabber is off.
	grabberState = enable ? 0 : -1;
}

void kaWeapon::Event_GrabberHasTarget() {
	kaThread::ReturnInt(grabberState);
}

void kaWeapon::Event_GrabberSetGrabDistance(float dist) {
	grabber.SetDragDistance(dist);
}

void kaWeapon::Event_NetReload() {
	if (gameLocal.isServer) {
		// The event number says everything, so no message body is sent. Outside a server the call
		// does nothing, which lets the same weapon script run everywhere.
		ServerSendEvent(WEAPON_NET_EVENT_RELOAD, nullptr, false, -1);
	}
}

void kaWeapon::Event_NetEndReload() {
	if (gameLocal.isServer) {
		ServerSendEvent(WEAPON_NET_EVENT_END_RELOAD, nullptr, false, -1);
	}
}
