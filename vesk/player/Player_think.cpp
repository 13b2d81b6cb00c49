// The player's think cycle: the tic's command, controls, body and view
// angles, movement, the script and its conditions, the camera and the
// entity's presentation, in that order, with the inventory's armour drain
// and ammunition recharge, the weapon's update and the HUD's, the heart, the
// focus and the air.
#include <cmath>

#include "kalib/Color.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/pvs/Pvs.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Weapon.h"
#include "vesk/weapons/WeaponCVars.h"

void kaPlayer::LogAccel(const kaVec3 &dir) {
	accelLog_t &entry = accelLog[accelLogCount % NUM_LOGGED_ACCELS];
	entry.time = gameLocal.time;
	entry.dir = dir;
	accelLogCount++;
}

void kaPlayer::Think() {
	UpdatePlayerIcons();

	// the tic's command; a button held back counts again once released
	prevButtons = usercmd.buttons;
	const int oldForward = usercmd.forwardmove;
	const int oldRight = usercmd.rightmove;
	usercmd = gameLocal.usercmds[entityNumber];
	heldButtonMask &= usercmd.buttons;
	usercmd.buttons = uint8_t(usercmd.buttons & ~heldButtonMask);

	if (gameLocal.inCinematic && gameLocal.skipCinematic) {
		return;
	}
	walkIK.ClearJointMods();

	if (!spawnAnglesApplied && gameLocal.GameState() != GAMESTATE_STARTUP_MAP) {
		spawnAnglesApplied = true;
		UpdateDeltaViewAngles(spawnAngles);
		viewAngles = spawnAngles;
		prevCmdFlags = usercmd.flags;
	}

	if (mountedObject) {
		usercmd.forwardmove = usercmd.rightmove = usercmd.upmove = 0;
	}
	if (pdaOpen || gameLocal.inCinematic || influenceLevel) {
		if (pdaOpen && AI_PAIN) {
			TogglePDA();
		}
		usercmd.forwardmove = usercmd.rightmove = usercmd.upmove = 0;
	}

	// the view weapon lags behind changes of the move
	if (usercmd.forwardmove != oldForward) {
		LogAccel(kaVec3(float(usercmd.forwardmove - oldForward), 0.0f, 0.0f));
	}
	if (usercmd.rightmove != oldRight) {
		LogAccel(kaVec3(0.0f, float(usercmd.rightmove - oldRight), 0.0f));
	}

	const int changed = usercmd.buttons ^ prevButtons;
	if (changed & BUTTON_MLOOK) {
		viewCentering.Init(float(gameLocal.time), 200.0f, viewAngles.pitch, 0.0f);
	}
	if (changed & BUTTON_ZOOM) {
		const float now = float(gameLocal.time);
		if ((usercmd.buttons & BUTTON_ZOOM) && weapon.GetEntity()) {
			zoomFovBlend.Init(now, 200.0f, CalcFov(false), float(weapon->GetZoomFov()));
		} else {
			zoomFovBlend.Init(now, 200.0f, zoomFovBlend.GetCurrentValue(now), DefaultFov());
		}
	}
	// the mouse reaches a GUI other than the focus (the open PDA's screen)
	if (kaUserInterface *gui = ActiveGui()) {
		if (gui != focusGui) {
			RouteGuiMouse(gui);
		}
	}
	if (kaWeapon *held = weapon.GetEntity()) {
		held->SetPushVelocity(playerPhysics.GetPushedLinearVelocity());
	}

	EvaluateControls();

	// a ragdoll's body follows its figure, not the view
	if (!af.IsActive()) {
		AdjustBodyAngles();
		CopyJointsFromBodyToHead();
	}

	Move();

	if (!g_stopTime.GetBool()) {
		if (!noclip && !spectating && health > 0 && !IsHidden()) {
			TouchTriggers();
		}
		if (!gameLocal.isMultiplayer) {
			SetCurrentHeartRate();
			if (g_useDynamicProtection.GetBool() && dynamicProtection < 1.0f &&
				gameLocal.time - lastDamageTime > 500) {
				dynamicProtection = std::min(dynamicProtection + 0.05f, 1.0f);
			}
		}
		UpdateFocus();
		UpdateLocation();
		UpdateScript();
		if (!spectating && !af.IsActive() && !gameLocal.inCinematic) {
			UpdateConditions();
			UpdateAnimState();
			CheckBlink();
		}
		AI_PAIN = false;
	}

	CalculateFirstPersonView();
	CalculateRenderView();

	inventory.UpdateArmor();
	if (spectating) {
		UpdateSpectating();
	} else if (health > 0) {
		UpdateWeapon();
	}
	UpdateAir();
	UpdatePowerupHud();
	UpdateHud();
	UpdatePowerUps();
	UpdateDeathSkin(false);
	if (gameLocal.isMultiplayer) {
		DrawPlayerIcons();
		MoveHelmetLight();
	}
	UpdateHeadSkin();

	// a single player does not see the body's shadow in its own view unless
	// asked to; the own view's muzzle flash never casts it
	const bool ownShadowHidden = !gameLocal.isMultiplayer && !g_showPlayerShadow.GetBool();
	for (renderEntity_s *body : {&renderEntity, GetHead() ? GetHead()->GetRenderEntity() : nullptr}) {
		if (body) {
			body->hideShadowInViewId = ownShadowHidden ? entityNumber + 1 : 0;
			body->hideShadowInLightId = VIEW_FLASH_LIGHT_ID + entityNumber;
		}
	}

	if (!g_stopTime.GetBool()) {
		UpdateAnimation();
		Present();
		UpdateDamageEffects();
		LinkCombat();
		playerView.CalculateShake();
	}

	if (!(thinkFlags & TH_THINK)) {
		gameLocal.Printf("player %d not thinking?\n", entityNumber);
	}
	if (g_showEnemies.GetBool()) {
		ShowEnemies();
	}
	inventory.RechargeAmmo(this);
	if (healthRechargeOn && healthRechargeInterval > 0 &&
		gameLocal.time - healthRechargeTime >= healthRechargeInterval) {
		const int steps = (gameLocal.time - healthRechargeTime) / healthRechargeInterval;
		Give("health", va("%d", steps));
		healthRechargeTime += healthRechargeInterval * steps;
	}
	// the view draws the portal sky while the player sees an area of it
	gameLocal.portalSkyActive = gameLocal.pvs.CheckAreasForPortalSky(gameLocal.playerPVS, GetPhysics()->GetOrigin());
}

// The developer's listing of the actors hunting the player, each boxed in
// red where it stands.
void kaPlayer::ShowEnemies() const {
	int count = 0;
	for (kaActor *ent = enemyList.Next(); ent; ent = ent->enemyNode.Next()) {
		gameLocal.Printf("enemy (%d)'%s'\n", ent->entityNumber, ent->name.c_str());
		kaBounds bounds = ent->GetPhysics()->GetBounds();
		bounds.ExpandSelf(2.0f);
		gameRenderWorld->DebugBounds(colorRed, bounds, ent->GetPhysics()->GetOrigin());
		count++;
	}
	gameLocal.Printf("%d: enemies\n", count);
}

void kaPlayer::EvaluateControls() {
	if (health <= 0) {
		if ((gameLocal.time > respawnAllowedTime && (usercmd.buttons & BUTTON_ATTACK)) ||
			gameLocal.time > respawnForcedTime) {
			respawnRequested = true;
		}
	}
	if (!gameLocal.isMultiplayer && respawnRequested && !g_testDeath.GetBool()) {
		gameLocal.sessionCommand = "died";
	}
	if ((usercmd.flags & 1) != (prevCmdFlags & 1)) {
		PerformImpulse(usercmd.impulse);
	}
	prevCmdFlags = usercmd.flags;
	scoreboardShown = (usercmd.buttons & BUTTON_SCORES) != 0 || forceScoreboard;

	AdjustSpeed();
	UpdateViewAngles();
}

void kaPlayer::ClearMoveConditions() {
	AI_FORWARD = false;
	AI_BACKWARD = false;
	AI_STRAFE_LEFT = false;
	AI_STRAFE_RIGHT = false;
}

void kaPlayer::UpdateConditions() {
	// riding a mover is not walking
	const kaVec3 velocity = playerPhysics.GetLinearVelocity() - playerPhysics.GetPushedLinearVelocity();
	if (influenceLevel) {
		ClearMoveConditions();
	} else if (gameLocal.time - lastDamageTime < 500) {
		const float forward = velocity * viewAxis[0];
		const float side = velocity * viewAxis[1];
		AI_FORWARD = AI_ONGROUND && forward > 20.01f;
		AI_BACKWARD = AI_ONGROUND && forward < -20.01f;
		AI_STRAFE_LEFT = AI_ONGROUND && side > 20.01f;
		AI_STRAFE_RIGHT = AI_ONGROUND && side < -20.01f;
	} else if (horizontalSpeed > 5.0f) {
		AI_FORWARD = AI_ONGROUND && usercmd.forwardmove > 0;
		AI_BACKWARD = AI_ONGROUND && usercmd.forwardmove < 0;
		AI_STRAFE_LEFT = AI_ONGROUND && usercmd.rightmove < 0;
		AI_STRAFE_RIGHT = AI_ONGROUND && usercmd.rightmove > 0;
	} else {
		ClearMoveConditions();
	}
	AI_RUN = (usercmd.buttons & BUTTON_RUN) && (!pm_stamina.GetFloat() || stamina > pm_staminathreshold.GetFloat());
	AI_DEAD = health <= 0;
}
