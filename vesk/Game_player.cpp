// The players as the groups below the player reach them: of the local
// player the scripts' influence check and view fades.
#include "vesk/Game_local.h"
#include "vesk/player/Player.h"

namespace {

// GetLocalPlayer answers only an entity of the player's class.
kaPlayer *LocalPlayer(const kaGameLocal &game) {
	return static_cast<kaPlayer *>(game.GetLocalPlayer());
}

}  // namespace

bool kaGameLocal::LocalPlayerInfluenced() const {
	const kaPlayer *player = LocalPlayer(*this);
	return player && player->influenceLevel != 0;
}

void kaGameLocal::FadeLocalPlayerView(const kaVec4 &color, int time) {
	if (kaPlayer *player = LocalPlayer(*this)) {
		player->playerView.Fade(color, time);
	}
}
