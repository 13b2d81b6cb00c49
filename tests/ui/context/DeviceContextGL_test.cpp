// The device context on a real render system and llvmpipe: a mirrored
// picture and a line of text with a colour escape, drawn through the 2D
// collector in one frame with the font read from its glyph files, land on
// the pixels the virtual 640 x 480 screen maps them to.
#include "GuiGL.h"
#include "ui/DeviceContext.h"

namespace {

class DeviceContextGL : public gui_gl::GuiGLTest {
protected:
	static constexpr int W = 64, H = 48;  // 10 virtual units per pixel
	void SetUp() override {
		Start(W, H);
		if (HasFatalFailure()) return;
		dc.Init();
	}
	void TearDown() override {
		dc.Shutdown();
		GuiGLTest::TearDown();
	}
	kaDeviceContext dc;
};

TEST_F(DeviceContextGL, APictureAndTextReachThePixels) {
	ASSERT_EQ(kaDeviceContext::fonts.Num(), 1);
	ASSERT_EQ(dc.MaxCharHeight(1.0f), 60);
	tr.BeginFrame(W, H);
	// a left-red, right-green picture mirrored over the top-left quarter
	dc.DrawMaterial(0, 0, -320, 240, materials.FindMaterial("gui/picture", true), kaVec4(1, 1, 1, 1));
	// "A" in blue, a gap, "B" in green: blocks at x 320, 400 and y 250 to 310
	dc.DrawText("A ^2B", 1.0f, kaDeviceContext::ALIGN_LEFT, kaVec4(0, 0, 1, 1), kaRectangle(320, 240, 320, 240), false);
	tr.EndFrame(nullptr, nullptr);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

	const std::vector<uint8_t> px = context->ReadPixels();
	using rgb = std::vector<int>;
	EXPECT_EQ(Pixel(px, 8, 12), (rgb{0, 255, 0})) << "mirrored: green on the left";
	EXPECT_EQ(Pixel(px, 24, 12), (rgb{255, 0, 0}));
	EXPECT_EQ(Pixel(px, 34, 28), (rgb{0, 0, 255}));
	EXPECT_EQ(Pixel(px, 38, 28), (rgb{0, 0, 0})) << "the space";
	EXPECT_EQ(Pixel(px, 42, 28), (rgb{0, 255, 0})) << "the colour escape";
	EXPECT_EQ(Pixel(px, 34, 23), (rgb{0, 0, 0})) << "above the glyphs";
	EXPECT_EQ(Pixel(px, 50, 28), (rgb{0, 0, 0})) << "after the last one";
}

}  // namespace
