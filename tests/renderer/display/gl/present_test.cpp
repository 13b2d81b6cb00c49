// The end of a frame around the composite: supersampling kept in step with
// its console variable and the frontend's option, and the picture the host
// takes afterwards.
#include "PipelineFixture.h"

#include <algorithm>

#include "renderer/backend/BackEndUtils.h"
#include "renderer/gl/gl_recorder.h"
#include "support/TestServices.h"

using namespace pipeline_test;

namespace {

class Swap : public Pipeline {
protected:
	void SetUp() override {
		Pipeline::SetUp();
		if (IsSkipped()) return;
		glConfig.isInitialized = true;
		cvarSystem = &services.cvars;
	}
	std::string Samples() { return services.cvars.values["r_multiSamples"]; }
	ScopedServices services;
};

}  // namespace

TEST_F(Swap, ConsoleVariableAndOptionFollowEachOther) {
	Path(0);
	struct Step {
		const char *console;  // null: leave it
		int factor;
		const char *after;
		const char *told;  // the option set in the frontend, or null
	};
	const Step steps[] = {
		{"4", 2, "2", "vorn_hdr_ssaa=2x2"},
		{nullptr, 2, "2", nullptr},
		{"1", 1, "0", "vorn_hdr_ssaa=disabled"},
		{"-3", 1, "0", nullptr},
		{"2", 2, "2", "vorn_hdr_ssaa=2x2"},
	};
	for (const Step &s : steps) {
		if (s.console) services.cvars.Set("r_multiSamples", s.console);
		env.setVariables.clear();
		R_DisplayFinishFrame();
		EXPECT_EQ(hdr_ssaa, s.factor) << (s.console ? s.console : "-");
		EXPECT_EQ(Samples(), s.after) << (s.console ? s.console : "-");
		if (s.told) {
			EXPECT_EQ(env.setVariables, std::vector<std::string>{s.told});
		} else {
			EXPECT_TRUE(env.setVariables.empty());
		}
	}
	EXPECT_EQ(glConfig.vidWidth, 2 * W);
	EXPECT_EQ(glConfig.vidHeight, 2 * H);
	// the core option changed it: applied at once, pushed to the variable at
	// the next picture, nothing told back
	R_DisplaySetSupersampling(1);
	EXPECT_EQ(glConfig.vidWidth, W);
	EXPECT_TRUE(ssaa_push_cvar);
	R_DisplaySetSupersampling(1);
	EXPECT_TRUE(ssaa_push_cvar) << "the same factor again changes nothing";
	env.setVariables.clear();
	R_DisplayFinishFrame();
	EXPECT_EQ(Samples(), "0");
	EXPECT_FALSE(ssaa_push_cvar);
	EXPECT_EQ(hdr_ssaa, 1);
	EXPECT_TRUE(env.setVariables.empty());
	// before the renderer's GL start nothing is read
	glConfig.isInitialized = false;
	services.cvars.Set("r_multiSamples", "2");
	R_DisplayFinishFrame();
	EXPECT_EQ(hdr_ssaa, 1);
}

// The output size sets the frame's size at the supersampling factor.
TEST_F(Swap, OutputSizeIsDrawnAtTheSupersamplingFactor) {
	R_DisplaySetSupersampling(2);
	R_DisplaySetOutputSize(40, 24);
	EXPECT_EQ(glConfig.vidWidth, 80);
	EXPECT_EQ(glConfig.vidHeight, 48);
	EXPECT_EQ(glConfig.winWidth, 80.0f);
	R_DisplaySetSupersampling(1);
	EXPECT_EQ(glConfig.vidWidth, 40);
	EXPECT_EQ(glConfig.vidHeight, 24);
}

// The host takes the last picture once: new, or a duplicate when the frontend
// takes them and the recorder found the frame unchanged; nothing when no frame
// ended since. A frontend that takes none is never asked about duplicates.
TEST_F(Swap, ThePictureIsTakenOnce) {
	Path(0);
	EXPECT_EQ(R_DisplayTakePicture(), DISPLAY_NO_PICTURE);
	R_DisplayFinishFrame();
	EXPECT_EQ(R_DisplayTakePicture(), DISPLAY_NEW_PICTURE);
	EXPECT_EQ(R_DisplayTakePicture(), DISPLAY_NO_PICTURE) << "taken already";
	R_DisplayFinishFrame();
	R_DisplayBindScene(CurrentFramebuffer());
	EXPECT_EQ(R_DisplayTakePicture(), DISPLAY_NO_PICTURE) << "a picture left untaken is dropped at the next frame";
	// frames that clear the whole frontend framebuffer and draw the same each
	// time become duplicates after a few
	const auto frame = [this] {
		gl_recorder_frame_begin(CurrentFramebuffer());
		R_DisplayBindScene(CurrentFramebuffer());
		glrViewport(0, 0, W, H);
		glrClearColor(0.25f, 0.5f, 0.75f, 1);
		glrClear(GL_COLOR_BUFFER_BIT);
		R_DisplayFinishFrame();
		gl_recorder_run_end();
		return R_DisplayTakePicture();
	};
	std::vector<displayPicture_t> pictures;
	for (int i = 0; i < 8; i++) pictures.push_back(frame());
	EXPECT_EQ(std::count(pictures.begin(), pictures.end(), DISPLAY_DUPLICATE), 0) << "the frontend takes none";
	display.can_dupe = true;
	pictures.clear();
	for (int i = 0; i < 8; i++) pictures.push_back(frame());
	EXPECT_EQ(pictures.front(), DISPLAY_NEW_PICTURE);
	EXPECT_EQ(pictures.back(), DISPLAY_DUPLICATE);
	gl_recorder_reset();
}

// After an option change the output programs are built as warm-up: counted,
// but not as made on the draw path; before GL runs nothing is built.
TEST_F(Swap, ProgramsWarmedAfterAChangeAreNotMadeOnTheDrawPath) {
	Path(1);
	const int built = r_programCount, misses = r_programMisses;
	tr.WarmDisplayPrograms();
	EXPECT_NE(hdr_programs.composite, 0u);
	EXPECT_NE(hdr_programs.blit, 0u);
	EXPECT_GT(r_programCount, built);
	EXPECT_EQ(r_programMisses, misses);
	hdr_pipeline_forget();
	glConfig.isInitialized = false;
	tr.WarmDisplayPrograms();
	EXPECT_EQ(hdr_programs.composite, 0u);
	EXPECT_EQ(hdr_programs.blit, 0u);
}
