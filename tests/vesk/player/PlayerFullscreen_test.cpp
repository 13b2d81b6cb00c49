// The full-screen effects' fades and the warp's breathing: a fade that has
// begun runs to its end whatever the trigger does, a fade time of 0 switches
// at once, and the lens is drawn at 0.5, 0.3 and 0.7 of its radius at 0,
// pi/2 and 3 pi/2 seconds.
#include <gtest/gtest.h>

#include "vesk/player/PlayerFullscreen.h"

namespace {

TEST(FxFader, AFadeThatBeganRunsToItsEnd) {
	FxFader fader;
	fader.SetFadeTime(1000);
	struct Step {
		bool trigger;
		int now;
		int state;
		float alpha;
	} steps[] = {
		{false, 0, FxFader::FX_STATE_OFF, 0.0f},
		{true, 100, FxFader::FX_STATE_RAMPUP, 0.0f},
		{false, 600, FxFader::FX_STATE_RAMPUP, 0.5f},  // the trigger went: the fade in goes on
		{false, 1100, FxFader::FX_STATE_ON, 1.0f},       // fully in
		{false, 1150, FxFader::FX_STATE_RAMPDOWN, 1.0f},  // and out from there
		{true, 1400, FxFader::FX_STATE_RAMPDOWN, 0.75f},  // back on: the fade out goes on
		{true, 2150, FxFader::FX_STATE_OFF, 0.0f},
		{true, 2200, FxFader::FX_STATE_RAMPUP, 0.0f},     // and in again
		{true, 3200, FxFader::FX_STATE_ON, 1.0f},
	};
	for (const Step &s : steps) {
		SCOPED_TRACE(s.now);
		EXPECT_EQ(fader.SetTriggerState(s.trigger, s.now), s.alpha > 0.0f);
		EXPECT_EQ(fader.GetState(), s.state);
		EXPECT_NEAR(fader.GetAlpha(), s.alpha, 1e-4f);
	}
}

TEST(FxFader, NoFadeTimeSwitchesAtOnce) {
	FxFader fader;
	fader.SetFadeTime(0);
	EXPECT_TRUE(fader.SetTriggerState(true, 50));
	EXPECT_EQ(fader.GetState(), FxFader::FX_STATE_ON);
	EXPECT_FALSE(fader.SetTriggerState(false, 50));
	EXPECT_EQ(fader.GetState(), FxFader::FX_STATE_OFF);
}

TEST(FullscreenWarp, TheLensBreathesBetweenThreeAndSevenTenths) {
	const float pi = 3.14159265f;
	EXPECT_NEAR(FullscreenFX_Warp::Interp(0), 0.5f, 1e-6f);
	EXPECT_NEAR(FullscreenFX_Warp::Interp(int(pi / 2 * 1000.0f)), 0.3f, 1e-5f);
	EXPECT_NEAR(FullscreenFX_Warp::Interp(int(3 * pi / 2 * 1000.0f)), 0.7f, 1e-5f);
}

}  // namespace
