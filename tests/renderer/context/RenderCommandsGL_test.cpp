// Renderer commands on a real context: vid_restart takes GL, input, sound
// and images down and brings them up again in order, and the game's
// reload-images callback sees the command's arguments; screenshots of a view
// draw whole frames per tile through the back end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/services/sound.h"
#include "kalib/CmdArgs.h"
#include "kalib/services/Common.h"
#include "renderer/RenderCommands.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/material/ImageTestFiles.h"
#include "support/EglSuite.h"
#include "support/EngineDoubles.h"
#include "support/NullGame.h"

namespace {

std::vector<std::string> events;

class RecordingSound : public HostSoundSystem {
public:
	bool InitHW() override {
		events.push_back("sound on");
		return true;
	}
	bool ShutdownHW() override {
		events.push_back("sound off");
		return true;
	}
	void SetMute(bool mute) override { events.push_back(mute ? "mute" : "unmute"); }
};

// The game's part of an image reload.
class ReloadingGame : public tavro_test::NullGame {
public:
	void ReloadImages(const kaCmdArgs &args) override { events.push_back(std::string("game ") + args.Args()); }
};

class RenderCommandsGL : public tavro_test::EglSuite<64, 32, 3> {
protected:
	void SetUp() override {
		EglSuite::SetUp();
		if (HasFatalFailure()) return;
		tavro_test::hostGL.loader = Lookup<GLExtension_t>;
		oldSound = soundSystem;
		soundSystem = &sound;
		oldGame = game;
		events.clear();
		tr.Init();
		glConfig.vidWidth = 64;
		glConfig.vidHeight = 32;
	}
	void TearDown() override {
		tr.Shutdown();
		glConfig = glconfig_t();
		soundSystem = oldSound;
		game = oldGame;
	}
	image_test::ImageServices files;
	tavro_test::RendererServices &services = files.renderer;
	RecordingSound sound;
	kaSoundSystem *oldSound = nullptr;
	ReloadingGame reloadingGame;
	kaGame *oldGame = nullptr;
};

TEST_F(RenderCommandsGL, VidRestartBringsTheRendererUpAgain) {
	tr.InitOpenGL();
	events.clear();
	services.images.calls.clear();
	const int inputInits = tavro_test::hostGL.inputInits;
	viewDef_s current = {};
	tr.currentView = &current;
	const int serial = tr.viewSerial;
	game = &reloadingGame;

	R_VidRestart_f(kaCmdArgs("vid_restart partial", false));

	EXPECT_EQ(events, (std::vector<std::string>{"game partial", "sound off", "sound on", "unmute"}));
	EXPECT_EQ(services.images.calls, (std::vector<std::string>{"PurgeAllImages", "ReloadAllImages"}));
	EXPECT_EQ(tavro_test::hostGL.shutdownCalls, 1);
	EXPECT_EQ(tavro_test::hostGL.initCalls, 2);
	EXPECT_EQ(tavro_test::hostGL.inputShutdowns, 1);
	EXPECT_EQ(tavro_test::hostGL.inputInits, inputInits + 1);
	EXPECT_TRUE(tr.IsOpenGLRunning());
	EXPECT_EQ(tr.viewSerial, serial + 1);
	EXPECT_EQ(tr.currentView, nullptr);
	EXPECT_EQ(services.TakePrinted().find("glGetError()"), std::string::npos);
	r_programWarm = 0;

	// without GL it does nothing
	tr.ShutdownOpenGL();
	events.clear();
	R_VidRestart_f(kaCmdArgs("vid_restart", false));
	EXPECT_TRUE(events.empty());
	EXPECT_FALSE(tr.IsOpenGLRunning());
}

TEST_F(RenderCommandsGL, ShotsOfAViewDrawAFramePerTile) {
	tr.InitOpenGL();
	// the context's framebuffer plays the frontend's, as the host says each frame
	tr.BindDisplayScene(context->Framebuffer());
	r_clear.SetString("0.2 0.4 0.6");
	kaRenderWorldLocal world;
	tr.mainWorld = &world;
	viewDef_s primary = {};
	primary.renderView.fov_x = primary.renderView.fov_y = 90.0f;
	primary.renderView.width = 640, primary.renderView.height = 480;
	primary.renderWorld = &world;
	tr.primaryView = &primary;

	// 100 x 40 on a 64 x 32 window: two columns of two tiles
	const int frames = tr.frameNumber;
	tr.TakeScreenshot(100, 40, "shots/big.tga", 1, &primary.renderView);
	EXPECT_EQ(tr.frameNumber, frames + 4);
	const image_test::Bytes &tga = files.files.written["shots/big.tga"];
	ASSERT_EQ(tga.size(), size_t(18 + 100 * 40 * 4));
	int wrong = 0;
	for (size_t i = 18; i < tga.size(); i += 4) {
		wrong += tga[i] != 153 || tga[i + 1] != 102 || tga[i + 2] != 51 || tga[i + 3] != 255;
	}
	EXPECT_EQ(wrong, 0) << "pixels not of the clear colour";
	EXPECT_EQ(glConfig.vidWidth, 64);
	EXPECT_EQ(glConfig.vidHeight, 32);

	R_EnvShot_f(kaCmdArgs("envshot room 16", false));
	EXPECT_EQ(tr.frameNumber, frames + 4 + 6);
	for (const char *suffix : {"_px", "_nx", "_py", "_ny", "_pz", "_nz"}) {
		EXPECT_EQ(files.files.written[std::string("env/room") + suffix + ".tga"].size(), size_t(18 + 16 * 16 * 4));
	}
	tr.mainWorld = nullptr;
	tr.primaryView = nullptr;
	r_clear.SetString("2");
	r_programWarm = 0;
}

}  // namespace
