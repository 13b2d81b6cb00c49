/*
 * Picks, places and drops the sprite over a player's head. kaPlayer sets clientLagging from the
 * network's silence and, while NeedsIcon holds, hands the head joint to Draw, which turns it into
 * a point and chooses lag, chat or nothing. CreateIcon then builds the render entity when the type
 * changes, and otherwise UpdateIcon moves the existing one. iconType and iconHandle must change
 * together, because the type alone decides between creating and updating.
 */
#include "vesk/player/PlayerIcon.h"

#include <cassert>
#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "renderer/models/Model.h"
#include "kalib/services/CVarSystem.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/Game_local.h"
#include "vesk/player/Player.h"

namespace {

// The icon's size in the sprite's width and height parameters.
const float ICON_SIZE = 16.0f;
// How far above the joint the icon floats.
const float ICON_RAISE = 16.0f;

}  // namespace

// Indexed by playerIconType_t, so the order must follow the enum; ICON_NONE is the array's size
// and no valid index.
const char *const kaPlayerIcon::iconKeys[ICON_NONE] = {"mtr_icon_lag", "mtr_icon_chat"};

kaPlayerIcon::kaPlayerIcon() : iconType(ICON_NONE), iconHandle(-1) {
	memset(&iconEntity, 0, sizeof(iconEntity));
}

kaPlayerIcon::~kaPlayerIcon() {
	FreeIcon();
}

void kaPlayerIcon::Draw(kaPlayer *player, int joint) {
	kaVec3 origin;
	kaMat3 axis;
	if (joint == kaActor::NO_JOINT || !player->GetJointWorldTransform(joint, gameLocal.time, origin, axis)) {
		FreeIcon();
		return;
	}
	origin.z += ICON_RAISE;
	Draw(player, origin);
}

void kaPlayerIcon::Draw(kaPlayer *player, const kaVec3 &origin) {
	kaEntity *local = gameLocal.GetLocalPlayer();
	const renderView_s *view = local ? local->GetRenderView() : nullptr;
	if (!view || !gameRenderWorld) {
		FreeIcon();
		return;
	}
	const kaMat3 axis = view->viewAxis;
	playerIconType_t type;
	// Lag is tested first, so a player who both lags and chats shows the lag icon.
	if (player->clientLagging && !player->spectating) {
		type = ICON_LAG;
	} else if (player->chatting && !player->spectating) {
		type = ICON_CHAT;
	} else {
		FreeIcon();
		return;
	}
	// A new icon already has this origin and axis; false means the type is unchanged and only the
	// placement needs refreshing.
	if (!CreateIcon(player, type, origin, axis)) {
		UpdateIcon(player, origin, axis);
	}
}

void kaPlayerIcon::FreeIcon() {
	if (iconHandle != -1) {
		// Without a render world the handle is just forgotten, as there is nothing to free it
		// from.
		if (gameRenderWorld) {
			gameRenderWorld->FreeEntityDef(iconHandle);
		}
		iconHandle = -1;
	}
	iconType = ICON_NONE;
}

bool kaPlayerIcon::CreateIcon(kaPlayer *player, playerIconType_t type, const kaVec3 &origin, const kaMat3 &axis) {
	assert(type != ICON_NONE);
	const char *material = player->spawnArgs.GetString(iconKeys[type], "_default");
	return CreateIcon(player, type, material, origin, axis);
}

bool kaPlayerIcon::CreateIcon(kaPlayer *, playerIconType_t type, const char *material, const kaVec3 &origin,
	const kaMat3 &axis) {
	assert(type != ICON_NONE);
	// Only the type is compared: another material for the same type takes effect after a FreeIcon.
	if (type == iconType) {
		return false;
	}
	// The old entity must go before iconHandle is overwritten, or nothing could free it any more.
	FreeIcon();
	memset(&iconEntity, 0, sizeof(iconEntity));
	iconEntity.origin = origin;
	iconEntity.axis = axis;
	for (int i = 0; i < 4; i++) {
		iconEntity.shaderParms[i] = 1.0f;
	}
	iconEntity.shaderParms[8] = ICON_SIZE;
	iconEntity.shaderParms[9] = ICON_SIZE;
	iconEntity.hModel = renderModelManager->FindModel("_sprite");
	iconEntity.noSelfShadow = true;
	iconEntity.noShadow = true;
	iconEntity.customMaterial = declManager->FindMaterial(material);
	// Comes after hModel is set, since the model supplies the bounds; without a model they shrink
	// to a point.
	iconEntity.bounds = iconEntity.hModel ? iconEntity.hModel->Bounds(&iconEntity) : kaBounds(vec3_origin);
	iconHandle = gameRenderWorld->AddEntityDef(&iconEntity);
	iconType = type;
	return true;
}

void kaPlayerIcon::UpdateIcon(kaPlayer *, const kaVec3 &origin, const kaMat3 &axis) {
	assert(iconHandle >= 0);
	iconEntity.origin = origin;
	iconEntity.axis = axis;
	gameRenderWorld->UpdateEntityDef(iconHandle, &iconEntity);
}

// ---------------------------------------------------------------- the player's side

void kaPlayer::UpdatePlayerIcons() {
	const int silent = gameNetwork->ServerGetClientTimeSinceLastPacket(entityNumber);
	// Silence exactly as long as the limit does not yet count as lag.
	clientLagging = silent > cvarSystem->GetCVarInteger("net_clientMaxPrediction");
}

bool kaPlayer::NeedsIcon() const {
	return entityNumber != gameLocal.localClientNum && (clientLagging || chatting);
}

void kaPlayer::DrawPlayerIcons() {
	if (NeedsIcon()) {
		playerIcon.Draw(this, headJointHandle);
	} else {
		playerIcon.FreeIcon();
	}
}

void kaPlayer::HidePlayerIcons() {
	playerIcon.FreeIcon();
}
