// The player's network state: what every client sees of a player in a
// snapshot and what a client makes of its changes (death, respawn, pain,
// weapon switches), the private part only the player's own client and its
// spectators receive, the player's entity events, and the think a client
// runs for a player between snapshots.
#include "framework/decl/DeclManager.h"
#include "kalib/BitMsg.h"
#include "kalib/Color.h"
#include "vesk/Game_local.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/pvs/Pvs.h"
#include "vesk/weapons/Weapon.h"
#include "vesk/weapons/WeaponCVars.h"

namespace {

const int IDEAL_WEAPON_BITS = 6;
const int SPECTATOR_BITS = 6;
const int DAMAGE_DIRECTION_BITS = 9;
const int DEATH_FADE_TIME = 12000;
const int SND_CHANNEL_VOICE = 1;
// The pickup notice of the event: at most this many bytes.
const int MAX_PICKUP_TEXT = 128;

}  // namespace

// ---------------------------------------------------------------- snapshots

void kaPlayer::WriteToSnapshot(kaBitMsgDelta &msg) const {
	playerPhysics.WriteToSnapshot(msg);
	WriteBindToSnapshot(msg);
	msg.WriteDelta(0, int(kaMath::FloatBits(deltaViewAngles[0])), 32);
	msg.WriteDelta(0, int(kaMath::FloatBits(deltaViewAngles[1])), 32);
	msg.WriteDelta(0, int(kaMath::FloatBits(deltaViewAngles[2])), 32);
	msg.WriteShort(health);
	msg.WriteBits(gameLocal.ServerRemapDecl(-1, DECL_ENTITYDEF, lastDamageDefIndex), gameLocal.entityDefBits);
	msg.WriteDirection(lastDamageDirection, DAMAGE_DIRECTION_BITS);
	msg.WriteShort(lastDamageLocation);
	msg.WriteBits(idealWeapon, IDEAL_WEAPON_BITS);
	msg.WriteBits(inventory.weaponBits, 32);
	msg.WriteBits(weapon.GetSpawnId(), 32);
	msg.WriteBits(spectator, SPECTATOR_BITS);
	msg.WriteBits(hitToggle, 1);
	msg.WriteBits(weaponLost, 1);
	msg.WriteBits(clientLagging, 1);
	msg.WriteBits(chatting, 1);
	msg.WriteBits(helmetLight.GetSpawnId(), 32);
}

void kaPlayer::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	// a jump of two or more: at least one snapshot of the player was missed
	const bool stateHitch = unsigned(snapshotSequence - lastSnapshotSequence) >= 2;
	lastSnapshotSequence = snapshotSequence;
	const int oldHealth = health;

	playerPhysics.ReadFromSnapshot(msg);
	ReadBindFromSnapshot(msg);
	for (int i = 0; i < 3; i++) {
		deltaViewAngles[i] = kaMath::BitsFloat(uint32_t(msg.ReadDelta(0, 32)));
	}
	health = msg.ReadShort();
	lastDamageDefIndex = gameLocal.ClientRemapDecl(DECL_ENTITYDEF, msg.ReadBits(gameLocal.entityDefBits));
	lastDamageDirection = msg.ReadDirection(DAMAGE_DIRECTION_BITS);
	lastDamageLocation = msg.ReadShort();
	const int newIdealWeapon = msg.ReadBits(IDEAL_WEAPON_BITS);
	inventory.weaponBits = msg.ReadBits(32);
	const int weaponSpawnId = msg.ReadBits(32);
	const int newSpectator = msg.ReadBits(SPECTATOR_BITS);
	const bool newHitToggle = msg.ReadBits(1) != 0;
	weaponLost = msg.ReadBits(1) != 0;
	clientLagging = msg.ReadBits(1) != 0;
	chatting = msg.ReadBits(1) != 0;
	helmetLight.SetSpawnId(msg.ReadBits(32));

	// the field carries numbers no client has: such a snapshot keeps the old one
	if (newSpectator >= 0 && newSpectator < MAX_CLIENTS) {
		spectator = newSpectator;
	}
	if (weapon.SetSpawnId(weaponSpawnId)) {
		if (kaWeapon *held = weapon.GetEntity()) {
			held->SetOwner(this);
		}
		// the weapon in hand is selected again
		currentWeapon = -1;
	}
	if (entityNumber != gameLocal.localClientNum) {
		// another player's ammunition is not sent: it never runs out here
		for (int i = 0; i < AMMO_TYPE_COUNT; i++) {
			inventory.ammoCounts[i] = 999;
		}
	}

	if (oldHealth > 0 && health <= 0) {
		ClientDied(stateHitch);
	} else if (oldHealth <= 0 && health > 0) {
		ClientRespawned();
	} else if (health < oldHealth && health > 0) {
		ClientHurt(stateHitch, oldHealth);
	} else if (health > oldHealth && PowerUpActive(MEGAHEALTH) && !stateHitch) {
		healthPulsePending = true;
	}
	if (health > 0 && af.IsActive()) {
		// a figure left over from a death the snapshots skipped past
		StopRagdoll();
		SetPhysics(&playerPhysics);
		playerPhysics.EnableClip();
	}

	if (newIdealWeapon != idealWeapon) {
		if (newIdealWeapon < 0 || newIdealWeapon >= MAX_WEAPONS) {
			gameLocal.DWarning("NET: player %d: ideal weapon %d from the server is no weapon slot", entityNumber,
				newIdealWeapon);
		} else {
			if (stateHitch) {
				weaponNetCatchup = true;
			}
			idealWeapon = newIdealWeapon;
			UpdateHudWeapon(true);
		}
	}
	// the hit time flips the toggle to the server's
	if (newHitToggle != hitToggle) {
		SetLastHitTime(gameLocal.realClientTime);
	}
	if (msg.HasChanged()) {
		UpdateVisuals();
	}
}

void kaPlayer::ClientDied(bool stateHitch) {
	if (stateHitch) {
		// the death happened in a missed snapshot: the skin is already gone
		UpdateDeathSkin(true);
	}
	AI_DEAD = true;
	ClearPowerUps();
	SetAnimState(ANIMCHANNEL_LEGS, "Legs_Death", 4);
	SetAnimState(ANIMCHANNEL_TORSO, "Torso_Death", 4);
	SetWaitState("");
	animator.ClearAllJoints();
	if (entityNumber == gameLocal.localClientNum) {
		playerView.Fade(colorBlack, DEATH_FADE_TIME);
	}
	StartRagdoll();
	playerPhysics.SetMovementType(PMT_DEAD);
	if (!stateHitch) {
		StartSound("snd_death", SND_CHANNEL_VOICE, 0, false, nullptr);
	}
	if (kaWeapon *held = weapon.GetEntity()) {
		held->OwnerDied();
	}
}

void kaPlayer::ClientRespawned() {
	Init();
	StopRagdoll();
	SetPhysics(&playerPhysics);
	playerPhysics.EnableClip();
	playerPhysics.SetContents(CONTENTS_BODY);
}

void kaPlayer::ClientHurt(bool stateHitch, int oldHealth) {
	if (stateHitch) {
		lastDamageTime = gameLocal.time;
		return;
	}
	// the index comes from the server: one beyond the client's definitions names none
	const bool known = lastDamageDefIndex >= 0 && lastDamageDefIndex < declManager->GetNumDecls(DECL_ENTITYDEF);
	const kaDeclEntityDef *def = known ? static_cast<const kaDeclEntityDef *>(
											 declManager->DeclByIndex(DECL_ENTITYDEF, lastDamageDefIndex, false))
									   : nullptr;
	if (!def) {
		gameLocal.Warning("NET: no damage def for damage feedback '%d'\n", lastDamageDefIndex);
		return;
	}
	playerView.DamageImpulse(lastDamageDirection * viewAxis.Transpose(), def->dict);
	AI_PAIN = Pain(nullptr, nullptr, oldHealth - health, lastDamageDirection, lastDamageLocation);
	lastDamageTime = gameLocal.time;
}

void kaPlayer::WritePlayerStateToSnapshot(kaBitMsgDelta &msg) const {
	msg.WriteBits(bobPhase, 8);
	msg.WriteBits(lastStepUpTime, 32);
	msg.WriteFloat(stepUpOffset);
	msg.WriteBits(inventory.weaponBits, 32);
	msg.WriteBits(inventory.armor, 8);
	for (int i = 0; i < AMMO_TYPE_COUNT; i++) {
		msg.WriteBits(inventory.ammoCounts[i], ASYNC_PLAYER_INV_AMMO_BITS);
	}
	for (int i = 0; i < MAX_WEAPONS; i++) {
		msg.WriteBits(inventory.clipCounts[i], ASYNC_PLAYER_INV_CLIP_BITS);
	}
}

void kaPlayer::ReadPlayerStateFromSnapshot(const kaBitMsgDelta &msg) {
	bobPhase = msg.ReadBits(8);
	lastStepUpTime = msg.ReadBits(32);
	stepUpOffset = msg.ReadFloat();
	inventory.weaponBits = msg.ReadBits(32);
	inventory.armor = msg.ReadBits(8);
	for (int i = 0; i < AMMO_TYPE_COUNT; i++) {
		const int ammo = msg.ReadBits(ASYNC_PLAYER_INV_AMMO_BITS);
		// a snapshot older than the client's own last shot would give ammunition back
		if (gameLocal.time >= inventory.lastAmmoUseTime) {
			inventory.ammoCounts[i] = ammo;
		}
	}
	for (int i = 0; i < MAX_WEAPONS; i++) {
		inventory.clipCounts[i] = msg.ReadBits(ASYNC_PLAYER_INV_CLIP_BITS);
	}
}

// ---------------------------------------------------------------- entity events

bool kaPlayer::ServerReceiveEvent(int event, int time, const kaBitMsg &msg) {
	if (kaActor::ServerReceiveEvent(event, time, msg)) {
		return true;
	}
	if (event == EVENT_IMPULSE) {
		// the server performs a client's impulses from its commands; one sent
		// as an event as well would be performed twice
		msg.ReadBits(6);
		return true;
	}
	return false;
}

bool kaPlayer::ClientReceiveEvent(int event, int time, const kaBitMsg &msg) {
	switch (event) {
	case EVENT_ADD_DAMAGE_EFFECT:
		if (spectating) {
			// a spectator's body shows no wounds
			return true;
		}
		return kaActor::ClientReceiveEvent(event, time, msg);
	case EVENT_EXIT_TELEPORTER:
		Event_ExitTeleporter();
		return true;
	case EVENT_ABORT_TELEPORTER:
		privateCamera = nullptr;
		if (!spectating) {
			Show();
		}
		return true;
	case EVENT_POWERUP: {
		const int powerup = msg.ReadShort();
		if (msg.ReadBits(1)) {
			GivePowerUp(powerup, 0);
		} else {
			ClearPowerup(powerup);
		}
		return true;
	}
	case EVENT_SPECTATE:
		Spectate(msg.ReadBits(1) != 0);
		return true;
	case EVENT_PICKUPNAME: {
		char text[MAX_PICKUP_TEXT];
		msg.ReadString(text, sizeof(text));
		inventory.AddPickupName(text, "", this);
		return true;
	}
	default:
		return kaActor::ClientReceiveEvent(event, time, msg);
	}
}

// ---------------------------------------------------------------- client prediction

void kaPlayer::ClientPredictionThink() {
	prevCmdFlags = usercmd.flags;
	prevButtons = usercmd.buttons;
	usercmd = gameLocal.usercmds[entityNumber];
	const bool own = entityNumber == gameLocal.localClientNum;
	if (!own) {
		// other clients' attacks are the server's to show
		usercmd.buttons = uint8_t(usercmd.buttons & ~BUTTON_ATTACK);
	}
	heldButtonMask &= usercmd.buttons;
	usercmd.buttons = uint8_t(usercmd.buttons & ~heldButtonMask);
	if (mountedObject || pdaOpen) {
		usercmd.forwardmove = usercmd.rightmove = usercmd.upmove = 0;
	}
	walkIK.ClearJointMods();
	// a new impulse of this client's own player, once: by the frame of its
	// command, as a tic's time may be predicted again after the snapshots
	// pulled the clock back. Another player's impulses are its own client's
	// (what they do here, a ballot or a change of team, would be this one's).
	if (own && (usercmd.flags & 1) != (prevCmdFlags & 1) && usercmd.gameFrame > predictedImpulseFrame) {
		predictedImpulseFrame = usercmd.gameFrame;
		PerformImpulse(usercmd.impulse);
	}
	scoreboardShown = (usercmd.buttons & BUTTON_SCORES) != 0 || forceScoreboard;

	AdjustSpeed();
	UpdateViewAngles();
	SmoothOtherPlayerAngles(own);
	smoothedOriginValid = false;
	if (!af.IsActive()) {
		AdjustBodyAngles();
	}
	// a lagging client's player stands where the server last saw it
	if (!clientLagging) {
		Move();
	}
	UpdateFocus();
	if (!spectating && !af.IsActive()) {
		UpdateConditions();
		UpdateAnimState();
		CheckBlink();
	}
	AI_PAIN = false;
	CalculateFirstPersonView();
	CalculateRenderView();
	if (!gameLocal.inCinematic && weapon.GetEntity() && health > 0 && !(gameLocal.isMultiplayer && spectating)) {
		UpdateWeapon();
	}
	UpdateHud();
	if (gameLocal.isNewFrame) {
		UpdatePowerUps();
	}
	UpdateDeathSkin(false);
	UpdateHeadSkin();
	UpdatePredictedShadows();
	if (!gameLocal.inCinematic) {
		UpdateAnimation();
	}
	MoveHelmetLight();
	if (gameLocal.isMultiplayer) {
		DrawPlayerIcons();
	}
	Present();
	UpdateDamageEffects();
	LinkCombat();
	// the shake and the portal sky are the local view's: another player's
	// sight must not decide them
	if (own) {
		if (gameLocal.isNewFrame) {
			playerView.CalculateShake();
		}
		UpdatePortalSkyVisibility();
	}
}

void kaPlayer::UpdatePortalSkyVisibility() {
	if (!gameLocal.pvs.NumAreas()) {
		return;
	}
	const pvsHandle_t handle = gameLocal.pvs.SetupCurrentPVS(GetPVSAreas(), GetNumPVSAreas());
	gameLocal.portalSkyActive = gameLocal.pvs.CheckAreasForPortalSky(handle, GetPhysics()->GetOrigin());
	gameLocal.pvs.FreeCurrentPVS(handle);
}

void kaPlayer::SmoothOtherPlayerAngles(bool own) {
	if (own || gameLocal.framenum < smoothingFrame) {
		return;
	}
	kaAngles diff = viewAngles - smoothedAngles;
	diff.Normalize180();
	if (kaMath::Fabs(diff.yaw) < 90.0f && kaMath::Fabs(diff.pitch) < 90.0f) {
		viewAngles -= diff * gameLocal.clientSmoothing;
		viewAngles.Normalize180();
	}
	smoothedAngles = viewAngles;
}

void kaPlayer::UpdatePredictedShadows() {
	// one's own body casts no shadow into one's view, unless asked for
	const int suppressView = gameLocal.isMultiplayer || g_showPlayerShadow.GetBool() ? 0 : entityNumber + 1;
	renderEntity.hideShadowInViewId = suppressView;
	renderEntity.hideShadowInLightId = VIEW_FLASH_LIGHT_ID + entityNumber;
	if (kaEntity *headEntity = head.GetEntity()) {
		headEntity->GetRenderEntity()->hideShadowInViewId = suppressView;
		headEntity->GetRenderEntity()->hideShadowInLightId = VIEW_FLASH_LIGHT_ID + entityNumber;
	}
}
