// A GUI file drawn by the user-interface manager on a real render system and
// llvmpipe: the desktop's full-screen colour, a rectangle and a line of text
// land where the virtual 640 x 480 screen maps them, on a wide output and on
// a 4:3 one.
#include "GuiGL.h"
#include "ui/UserInterfaceLocal.h"

namespace {

const char *const guiText =
	"windowDef Desktop { rect 0, 0, 640, 480 backcolor 0, 0, 1, 1 "
	"windowDef box { rect 320, 240, 160, 120 backcolor 1, 0, 0, 1 } "
	"windowDef label { rect 40, 40, 300, 100 text \"AB\" textscale 1 forecolor 0, 1, 0, 1 } }";

struct Output {
	int width, height;
};

class GuiRedrawGL : public gui_gl::GuiGLTest, public ::testing::WithParamInterface<Output> {
protected:
	void SetUp() override {
		Start(GetParam().width, GetParam().height);
		if (HasFatalFailure()) return;
		uiManager->Init();
		services.services.files.AddFile("guis/gl.gui", guiText);
	}
	void TearDown() override {
		uiManager->Shutdown();
		GuiGLTest::TearDown();
	}
	// The pixel under a point of the virtual screen.
	std::vector<int> At(const std::vector<uint8_t> &px, float x, float y) const {
		return Pixel(px, int(x * float(w) / 640.0f), int(y * float(h) / 480.0f));
	}
};

TEST_P(GuiRedrawGL, TheScreenTheRectangleAndTheTextLandInPlace) {
	kaUserInterface *gui = uiManager->FindGui("guis/gl.gui", true);
	ASSERT_NE(gui, nullptr);
	tr.BeginFrame(w, h);
	gui->Redraw(1000);
	tr.EndFrame(nullptr, nullptr);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

	const std::vector<uint8_t> px = context->ReadPixels();
	using rgb = std::vector<int>;
	const rgb blue{0, 0, 255}, red{255, 0, 0}, green{0, 255, 0};
	EXPECT_EQ(At(px, 2, 2), blue) << "the desktop fills the screen";
	EXPECT_EQ(At(px, 636, 476), blue);
	EXPECT_EQ(At(px, 200, 400), blue);
	EXPECT_EQ(At(px, 324, 244), red) << "the box from (320, 240) to (480, 360)";
	EXPECT_EQ(At(px, 476, 356), red);
	EXPECT_EQ(At(px, 484, 300), blue);
	EXPECT_EQ(At(px, 400, 364), blue);
	// the text rectangle starts at (42, 42); a glyph's block spans 40 x 60
	// from 10 below the top of the line
	EXPECT_EQ(At(px, 46, 56), green) << "A";
	EXPECT_EQ(At(px, 118, 108), green) << "B";
	EXPECT_EQ(At(px, 60, 48), blue) << "above the line's glyphs";
	EXPECT_EQ(At(px, 128, 80), blue) << "after the last one";
	EXPECT_EQ(At(px, 38, 80), blue) << "before the first";
}

INSTANTIATE_TEST_SUITE_P(Outputs, GuiRedrawGL, ::testing::Values(Output{1920, 1080}, Output{640, 480}),
	[](const ::testing::TestParamInfo<Output> &info) {
		return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
	});

}  // namespace
