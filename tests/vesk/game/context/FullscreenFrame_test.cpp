// The player's full-screen effects drawn over the box room on llvmpipe: each
// effect, switched on by the test switch and faded in, lays its quads over
// the fullbright wall ahead; the test's materials are one half-transparent
// colour, so the middle pixel is the wall mixed with that colour once per
// layer the effect draws. The low-resolution mode scales the frame up
// through the blend-back material even with nothing on.
#include <cmath>

#include "BoxRoomFrame.h"
#include "framework/decl/DeclManager.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/player/PlayerFullscreen.h"

namespace {

// The effects' drawing materials: half of this colour; the accumulation
// passes draw nothing; the blend back is white at the colour it is drawn
// with.
const char *const FX_MATERIALS = R"(
fx/half { { blend blend map _white color 0.8, 0.2, 0.4, 0.5 } }
fx/clear { { blend blend map _white color 0, 0, 0, 0 } }
textures/smf/bloodorb1/ac_draw { { blend blend map _white color 0.8, 0.2, 0.4, 0.5 } }
textures/smf/bloodorb1/cr_draw { { blend blend map _white color 0.8, 0.2, 0.4, 0.5 } }
textures/smf/bloodorb1/ac_init { { blend blend map _white color 0, 0, 0, 0 } }
textures/smf/bloodorb1/ac_capture { { blend blend map _white color 0, 0, 0, 0 } }
textures/smf/bloodorb1/cr_capture { { blend blend map _white color 0, 0, 0, 0 } }
textures/smf/multiplayer1/ac_draw { { blend blend map _white color 0.8, 0.2, 0.4, 0.5 } }
textures/smf/multiplayer1/cr_draw { { blend blend map _white color 0.8, 0.2, 0.4, 0.5 } }
textures/smf/multiplayer1/ac_init { { blend blend map _white color 0, 0, 0, 0 } }
textures/smf/multiplayer1/ac_capture { { blend blend map _white color 0, 0, 0, 0 } }
textures/smf/multiplayer1/cr_capture { { blend blend map _white color 0, 0, 0, 0 } }
textures/smf/warp { { blend blend map _white color 0.8, 0.2, 0.4, 0.5 } }
textures/smf/enviro_suit { { blend blend map _white color 0.8, 0.2, 0.4, 0.5 } }
textures/smf/doubleVision { { blend blend map _white color 0.8, 0.2, 0.4, 0.5 } }
textures/smf/bloom2/draw { { blend blend map _white color 0.8, 0.2, 0.4, 0.5 } }
textures/smf/blendBack { { blend blend map _white colored } }
)";

const int WALL[3] = {96, 128, 160};
const float HALF[3] = {0.8f * 255.0f, 0.2f * 255.0f, 0.4f * 255.0f};

// The wall with the colour laid over it the number of times, half each.
int Mixed(int c, int layers) {
	const float keep = std::pow(0.5f, float(layers));
	return int(std::lround(HALF[c] + (float(WALL[c]) - HALF[c]) * keep));
}

class FullscreenFrame : public BoxRoomFrame {
protected:
	// the test's materials take the place of the sample game's
	void AddFiles() override { Add("materials/fullscreen.mtr", FX_MATERIALS); }
	void TearDown() override {
		g_testFullscreenFX.SetInteger(-1);
		g_lowresFullscreenFX.SetBool(false);
		BoxRoomFrame::TearDown();
	}
	kaPlayer *Spawned() {
		LoadBoxRoom();
		game->SpawnPlayer(0);
		RunFrames(2);
		return static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	}
	// The player's view of the wall ahead with its effects; the middle pixel.
	std::vector<int> Drawn(kaPlayer *player) {
		const renderView_s view = tavro_test::ScreenView(kaVec3(0, 0, 80), mat3_identity, gameLocal.time);
		tr.BeginFrame(WIDTH, HEIGHT);
		player->playerView.SingleView(nullptr, &view);
		tr.EndFrame(nullptr, nullptr);
		const std::vector<uint8_t> px = context->ReadPixels();
		const size_t at = (size_t(HEIGHT / 2) * WIDTH + WIDTH / 2) * 4;
		return {px[at], px[at + 1], px[at + 2]};
	}
};

TEST_F(FullscreenFrame, EachEffectLaysItsLayersOverTheView) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	const std::vector<int> plain = Drawn(player);
	EXPECT_EQ(plain, (std::vector<int>{WALL[0], WALL[1], WALL[2]})) << "no effect yet";

	struct Case {
		const char *name;
		int layers;
	} cases[] = {
		{"emberfall", 2},
		{"warp", 1},
		{"envirosuit", 1},
		{"doublevision", 2},
		{"multiplayer", 2},
		{"influencevision", 1},
		{"bloom", 30},
	};
	FullscreenFXManager *fx = player->playerView.fxManager.get();
	for (int i = 0; i < 7; i++) {
		const Case &c = cases[i];
		SCOPED_TRACE(c.name);
		ASSERT_EQ(fx->FX(i)->name, c.name);
		g_testFullscreenFX.SetInteger(i);
		// the influence look draws the player's influence material (and is
		// on whenever there is one)
		player->influenceMaterial = i == 5 ? declManager->FindMaterial("fx/half") : nullptr;
		// every effect has faded in after a second
		for (int t = 0; t < 70; t++) {
			RunFrames(1);
			Drawn(player);
		}
		ASSERT_EQ(fx->FX(i)->fader.GetState(), FxFader::FX_STATE_ON);
		const std::vector<int> px = Drawn(player);
		for (int ch = 0; ch < 3; ch++) {
			EXPECT_NEAR(px[ch], Mixed(ch, c.layers), 3) << "channel " << ch;
		}
		// and faded out again before the next
		g_testFullscreenFX.SetInteger(-1);
		player->influenceMaterial = nullptr;
		for (int t = 0; t < 70; t++) {
			RunFrames(1);
			Drawn(player);
		}
		EXPECT_EQ(fx->FX(i)->fader.GetState(), FxFader::FX_STATE_OFF);
	}
}

// Half-way through its fade the envirosuit's look is half there: the frame
// captured before it is blended back with the inverse of its fade.
TEST_F(FullscreenFrame, AFadingEffectIsBlendedBackByItsFade) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	g_testFullscreenFX.SetInteger(2);
	Drawn(player);  // the fade of 500 ms begins
	const int start = gameLocal.GetTimeGroupTime(0);
	while (gameLocal.GetTimeGroupTime(0) < start + 250) {
		RunFrames(1);
	}
	const float alpha = 1.0f - float(start + 500 - gameLocal.GetTimeGroupTime(0)) / 500.0f;
	const std::vector<int> px = Drawn(player);
	EXPECT_NEAR(player->playerView.fxManager->FX(2)->fader.GetAlpha(), alpha, 1e-4f);
	for (int ch = 0; ch < 3; ch++) {
		// the look, then the blend back in white at 1 - alpha over it
		const float want = float(Mixed(ch, 1)) * alpha + 255.0f * (1.0f - alpha);
		EXPECT_NEAR(px[ch], want, 3) << "channel " << ch;
	}
}

TEST_F(FullscreenFrame, TheLowResolutionModeBlendsBackWithNothingOn) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	g_lowresFullscreenFX.SetBool(true);
	const std::vector<int> px = Drawn(player);
	for (int ch = 0; ch < 3; ch++) {
		EXPECT_NEAR(px[ch], 255, 3) << "channel " << ch;
	}
	EXPECT_FALSE(player->playerView.fxManager->HighQualityMode());
}

// The open PDA screen takes the whole frame: the view is not drawn under it.
TEST_F(FullscreenFrame, TheOpenPdaScreenHidesTheView) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	const std::vector<int> wall = Drawn(player);
	for (int ch = 0; ch < 3; ch++) {
		EXPECT_NEAR(wall[ch], WALL[ch], 3) << "channel " << ch;
	}
	player->pdaOpen = true;
	const std::vector<int> px = Drawn(player);
	player->pdaOpen = false;
	EXPECT_NE(px, wall);
}

}  // namespace
