// The sprite over a multiplayer player's head that tells the others the
// player's connection lags or that the player is typing a chat line. Each
// player owns one; it keeps at most one render entity in the game's render
// world, made when an icon is first drawn, moved while the same icon stays
// and freed when none is wanted.
#pragma once

#include "framework/services/RenderWorld.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

class kaPlayer;

enum playerIconType_t { ICON_LAG, ICON_CHAT, ICON_NONE };

class kaPlayerIcon {
public:
	kaPlayerIcon();
	~kaPlayerIcon();
	kaPlayerIcon(const kaPlayerIcon &) = delete;
	kaPlayerIcon &operator=(const kaPlayerIcon &) = delete;

	// The icon 16 units above the joint; none for an invalid joint.
	void Draw(kaPlayer *player, int joint);
	// The icon the player's state asks for at the point, facing the local
	// player's view; none without a local view, for a spectator or when
	// neither lag nor chat applies.
	void Draw(kaPlayer *player, const kaVec3 &origin);
	void FreeIcon();
	// False when the icon of the type is already shown (nothing changes).
	bool CreateIcon(kaPlayer *player, playerIconType_t type, const kaVec3 &origin, const kaMat3 &axis);
	bool CreateIcon(kaPlayer *player, playerIconType_t type, const char *material, const kaVec3 &origin,
		const kaMat3 &axis);
	void UpdateIcon(kaPlayer *player, const kaVec3 &origin, const kaMat3 &axis);

	playerIconType_t iconType;
	renderEntity_s iconEntity;
	int iconHandle;  // in the game's render world, -1 none

	// The player definition's keys that name each icon's material.
	static const char *const iconKeys[ICON_NONE];
};
