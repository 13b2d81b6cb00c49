// The players as the groups below the player reach them: a driver's input
// for its vehicle, and of the local player the scripts' influence check and
// view fades, a camera cut that shows in the frame it starts, and what
// arcade and game GUIs give to the inventory.
#include "vesk/Game_local.h"
#include "vesk/player/Player.h"

namespace {

const int ARCADE_HIGH_SCORE = 25000;

// GetLocalPlayer answers only an entity of the player's class.
kaPlayer *LocalPlayer(const kaGameLocal &game) {
	return static_cast<kaPlayer *>(game.GetLocalPlayer());
}

}  // namespace

const usercmd_t &kaGameLocal::PlayerCmd(const kaEntity *player) const {
	static const usercmd_t none = {};
	return IsPlayer(player) ? static_cast<const kaPlayer *>(player)->usercmd : none;
}

kaWeaponOwner *kaGameLocal::WeaponOwner(kaEntity *ent) const {
	return IsPlayer(ent) ? static_cast<kaPlayer *>(ent) : nullptr;
}

bool kaGameLocal::LocalPlayerFollows(int clientNum) const {
	const kaPlayer *player = LocalPlayer(*this);
	return player && player->spectating && player->spectator == clientNum;
}

bool kaGameLocal::LocalPlayerInfluenced() const {
	const kaPlayer *player = LocalPlayer(*this);
	return player && player->influenceLevel != 0;
}

void kaGameLocal::FadeLocalPlayerView(const kaVec4 &color, int time) {
	if (kaPlayer *player = LocalPlayer(*this)) {
		player->playerView.Fade(color, time);
	}
}

void kaGameLocal::CalculateLocalPlayerView() {
	if (kaPlayer *player = LocalPlayer(*this)) {
		player->CalculateRenderView();
	}
}

void kaGameLocal::GiveLocalPlayerEmail(const char *emailName) {
	if (kaPlayer *player = LocalPlayer(*this)) {
		player->GiveEmail(emailName);
	}
}

void kaGameLocal::LocalPlayerArcadeScore(int score) {
	kaPlayer *player = LocalPlayer(*this);
	if (player && score >= ARCADE_HIGH_SCORE && !player->inventory.turkeyScore) {
		player->GiveEmail("highScore");
		player->inventory.turkeyScore = true;
	}
}
