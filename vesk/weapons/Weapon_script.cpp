// The weapon's script: its object's construction and destruction, the
// named states its thread runs, the run of each new frame, and the
// requests of the owner (raise, put away, reload, attack, lowering the
// view model, death, theft, cinematics), which reach the script through
// its variables or a forced state.
#include "vesk/Game_local.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Weapon.h"
#include "vesk/weapons/WeaponCVars.h"

namespace {

// A state may hand over to another this many times in one frame.
const int MAX_STATE_PASSES = 10;

const int SND_CHANNEL_ANY = 0;
const int SND_CHANNEL_BODY3 = 5;

}  // namespace

// ---------------------------------------------------------------- the script object

kaThread *kaWeapon::ConstructScriptObject() {
	// whatever the thread ran stops
	scriptThread->End();
	const function_t *constructor = scriptObject.GetConstructor();
	if (!constructor) {
		gameLocal.Error(CAUSE_NOT_FOUND, "Missing constructor on '%s' for weapon", scriptObject.GetTypeName());
	}
	scriptObject.ClearObject();
	scriptThread->CallFunction(this, constructor, true);
	scriptThread->Execute();
	return scriptThread;
}

void kaWeapon::DeconstructScriptObject() {
	if (!OwnsScriptThread() || gameLocal.GameState() == GAMESTATE_SHUTDOWN) {
		return;
	}
	scriptThread->End();
	if (const function_t *destructor = scriptObject.GetDestructor()) {
		scriptThread->CallFunction(this, destructor, true);
		scriptThread->Execute();
		scriptThread->End();
	}
	scriptObject.ClearObject();
}

// ---------------------------------------------------------------- states

void kaWeapon::SetState(const char *statename, int blendFrames) {
	if (!scriptLinked) {
		return;
	}
	// a script that names a state it has not is stopped here, not left
	// running the state it was in
	const function_t *func = scriptObject.GetFunction(statename);
	if (!func) {
		gameLocal.Error("Can't find function '%s' in object '%s'", statename, scriptObject.GetTypeName());
	}
	scriptThread->CallFunction(this, func, true);
	currentState = statename;
	stateBlendFrames = blendFrames;
	if (g_debugWeapon.GetBool()) {
		gameLocal.Printf("%d: weapon state : %s\n", gameLocal.time, statename);
	}
	pendingState = "";
}

void kaWeapon::UpdateScript() {
	if (!scriptLinked || !gameLocal.isNewFrame) {
		return;
	}
	// a state that ends or asks for another runs the next one within the
	// frame, a bounded number of times
	if (pendingState.Length()) {
		SetState(pendingState.c_str(), stateBlendFrames);
	}
	bool finished = scriptThread->Execute();
	for (int pass = 0; pass < MAX_STATE_PASSES && (finished || pendingState.Length()); pass++) {
		if (pendingState.Length()) {
			SetState(pendingState.c_str(), stateBlendFrames);
		}
		finished = scriptThread->Execute();
	}
	WEAPON_RELOAD = false;
}

// ---------------------------------------------------------------- the owner's requests

void kaWeapon::Raise() {
	if (scriptLinked) {
		WEAPON_RAISEWEAPON = true;
	}
}

void kaWeapon::PutAway() {
	hasBloodSplat = false;
	if (scriptLinked) {
		WEAPON_LOWERWEAPON = true;
	}
}

void kaWeapon::Reload() {
	if (scriptLinked) {
		WEAPON_RELOAD = true;
	}
}

void kaWeapon::StartHide(float from, float to) {
	hideStart = from;
	hideEnd = to;
	const int elapsed = gameLocal.time - hideStartTime;
	hideStartTime = elapsed < hideTime ? gameLocal.time - (hideTime - elapsed) : gameLocal.time;
}

void kaWeapon::LowerWeapon() {
	if (hidden) {
		return;
	}
	StartHide(0.0f, hideDistance);
	hidden = true;
}

void kaWeapon::RaiseWeapon() {
	Show();
	if (!hidden) {
		return;
	}
	StartHide(hideDistance, 0.0f);
	hidden = false;
}

void kaWeapon::HideWeapon() {
	Hide();
	HideWorldModel();
	muzzleFlashEnd = 0;
}

void kaWeapon::ShowWeapon() {
	Show();
	ShowWorldModel();
	if (lightOn) {
		MuzzleFlashLight();
	}
}

void kaWeapon::BeginAttack() {
	if (status != WEAPON_STATUS_OUT_OF_AMMO) {
		lastAttackTime = gameLocal.time;
	}
	if (!scriptLinked) {
		return;
	}
	// the hum pauses while the trigger is held, unless the grabber is on
	if (!WEAPON_ATTACK && humSound && grabberState == -1) {
		StopSound(HUM_SOUND_CHANNEL, false);
	}
	WEAPON_ATTACK = true;
}

void kaWeapon::EndAttack() {
	if (!WEAPON_ATTACK.IsLinked() || !WEAPON_ATTACK) {
		return;
	}
	WEAPON_ATTACK = false;
	if (humSound && grabberState == -1) {
		StartSoundShader(humSound, HUM_SOUND_CHANNEL, 0, false, nullptr);
	}
}

bool kaWeapon::IsReady() const {
	return !hidden && !IsHidden() &&
		(status == WEAPON_STATUS_READY || status == WEAPON_STATUS_OUT_OF_AMMO || status == WEAPON_STATUS_RELOADING);
}

bool kaWeapon::ShowCrosshair() const {
	return status != WEAPON_STATUS_RISING && status != WEAPON_STATUS_LOWERING && status != WEAPON_STATUS_HOLSTERED;
}

bool kaWeapon::CanDrop() const {
	return weaponDef && worldModel.GetEntity() && weaponDef->dict.GetString("def_dropItem")[0];
}

void kaWeapon::OwnerDied() {
	if (scriptLinked) {
		SetState("OwnerDied", 0);
		scriptThread->Execute();
		if (owner) {
			grabber.Update(owner, hidden);
		}
	}
	Hide();
	HideWorldModel();
	// cleared from the event queue once the call chain has returned
	PostEventMS(&EV_Weapon_Clear, 0);
}

void kaWeapon::WeaponStolen() {
	if (precreatedProjectile.GetEntity()) {
		if (scriptLinked) {
			SetState("WeaponStolen", 0);
			scriptThread->Execute();
		}
		precreatedProjectile = nullptr;
	}
	status = WEAPON_STATUS_HOLSTERED;
	Hide();
	HideWorldModel();
	muzzleFlashEnd = 0;
}

kaEntity *kaWeapon::DropItem(const kaVec3 &velocity, int activateDelay, int removeDelay, bool) {
	if (!weaponDef || !worldModel.GetEntity() || !allowDrop) {
		return nullptr;
	}
	const char *classname = weaponDef->dict.GetString("def_dropItem");
	if (!classname[0]) {
		return nullptr;
	}
	StopSound(HUM_SOUND_CHANNEL, true);
	StopSound(SND_CHANNEL_BODY3, true);
	const kaPhysics *physics = worldModel.GetEntity()->GetPhysics();
	return gameLocal.DropItem(classname, physics->GetOrigin(), physics->GetAxis(), velocity,
		activateDelay, removeDelay);
}

void kaWeapon::EnterCinematic() {
	StopSound(SND_CHANNEL_ANY, false);
	if (scriptLinked) {
		SetState("EnterCinematic", 0);
		scriptThread->Execute();
		WEAPON_ATTACK = false;
		WEAPON_RELOAD = false;
		WEAPON_NETRELOAD = false;
		WEAPON_NETENDRELOAD = false;
		if (WEAPON_NETFIRING.IsLinked()) {
			WEAPON_NETFIRING = false;
		}
		WEAPON_RAISEWEAPON = false;
		WEAPON_LOWERWEAPON = false;
		if (owner) {
			grabber.Update(owner, true);
		}
	}
	disabled = true;
	LowerWeapon();
}

void kaWeapon::ExitCinematic() {
	disabled = false;
	if (scriptLinked) {
		SetState("ExitCinematic", 0);
		scriptThread->Execute();
	}
	RaiseWeapon();
}

void kaWeapon::NetCatchup() {
	if (scriptLinked) {
		SetState("NetCatchup", 0);
		scriptThread->Execute();
	}
}
