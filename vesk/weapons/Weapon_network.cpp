// The weapon's network state: the few fields a snapshot carries, the way a
// remote weapon's script follows the snapshot's firing and light bits, the
// reload and skin events, and the weapon's step of client prediction.
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclSkin.h"
#include "kalib/BitMsg.h"
#include "vesk/Game_local.h"
#include "vesk/weapons/Weapon.h"

namespace {

// A reload event older than this (ms) is not played.
const int MAX_RELOAD_EVENT_AGE = 1000;
const int CLIP_MIN = -(1 << (-ASYNC_PLAYER_INV_CLIP_BITS - 1));
const int CLIP_MAX = (1 << (-ASYNC_PLAYER_INV_CLIP_BITS - 1)) - 1;

}  // namespace

void kaWeapon::WriteToSnapshot(kaBitMsgDelta &msg) const {
	// a larger clip than the field holds is sent as the largest it holds,
	// not as its low bits
	const int clip = ammoInClip < CLIP_MIN ? CLIP_MIN : (ammoInClip > CLIP_MAX ? CLIP_MAX : ammoInClip);
	msg.WriteBits(clip, ASYNC_PLAYER_INV_CLIP_BITS);
	msg.WriteBits(worldModel.GetSpawnId(), 32);
	msg.WriteBits(lightOn, 1);
	msg.WriteBits(firing, 1);
}

void kaWeapon::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	ammoInClip = msg.ReadBits(ASYNC_PLAYER_INV_CLIP_BITS);
	// a world model that has not arrived yet is taken from a later snapshot
	worldModel.SetSpawnId(msg.ReadBits(32));
	const bool snapLight = msg.ReadBits(1) != 0;
	firing = msg.ReadBits(1) != 0;

	// a remote weapon's script learns of the firing from the snapshot; the
	// local one follows its own input
	if (owner && owner->Actor()->entityNumber != gameLocal.localClientNum && WEAPON_NETFIRING.IsLinked()) {
		if (!WEAPON_NETFIRING && firing) {
			pendingState = "Fire";
		} else if (WEAPON_NETFIRING && !firing) {
			pendingState = "Idle";
		}
		WEAPON_NETFIRING = firing;
	}
	if (snapLight != lightOn && scriptLinked) {
		WEAPON_RELOAD = true;
	}
}

bool kaWeapon::ClientReceiveEvent(int event, int time, const kaBitMsg &msg) {
	switch (event) {
	case WEAPON_NET_EVENT_RELOAD:
		if (gameLocal.time - time < MAX_RELOAD_EVENT_AGE && WEAPON_NETRELOAD.IsLinked()) {
			WEAPON_NETRELOAD = true;
			WEAPON_NETENDRELOAD = false;
		}
		return true;
	case WEAPON_NET_EVENT_END_RELOAD:
		if (WEAPON_NETENDRELOAD.IsLinked()) {
			WEAPON_NETENDRELOAD = true;
		}
		return true;
	case WEAPON_NET_EVENT_CHANGE_SKIN: {
		const int index = gameLocal.ClientRemapDecl(DECL_SKIN, msg.ReadInt());
		// an index the client has no skin for shows none
		const bool known = index >= 0 && index < declManager->GetNumDecls(DECL_SKIN);
		const kaDeclSkin *skin =
			known ? static_cast<const kaDeclSkin *>(declManager->DeclByIndex(DECL_SKIN, index)) : nullptr;
		renderEntity.skin = skin;
		UpdateVisuals();
		if (kaAnimatedEntity *model = worldModel.GetEntity()) {
			model->SetSkin(skin);
		}
		return true;
	}
	default:
		return kaEntity::ClientReceiveEvent(event, time, msg);
	}
}

void kaWeapon::ClientPredictionThink() {
	UpdateAnimation();
}
