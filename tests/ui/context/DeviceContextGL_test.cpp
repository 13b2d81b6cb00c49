// The device context on a real render system and llvmpipe: a mirrored
// picture and a line of text with a colour escape, drawn through the 2D
// collector in one frame with the font read from its glyph files, land on
// the pixels the virtual 640 x 480 screen maps them to.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/files/FileSystem.h"
#include "renderer/Font.h"
#include "renderer/RenderSystemLocal.h"
#include "support/EglContext.h"
#include "support/MaterialFixture.h"
#include "ui/DeviceContext.h"

namespace {

tavro_test::EglContext *gl;

GLExtension_t Loader(const char *name) { return reinterpret_cast<GLExtension_t>(gl->GetProcAddress(name)); }

void PutInt(std::string &file, size_t at, int v) {
	for (int b = 0; b < 4; b++) file[at + size_t(b)] = char((unsigned(v) >> (8 * b)) & 0xff);
}
void PutFloat(std::string &file, size_t at, float f) {
	int v;
	memcpy(&v, &f, 4);
	PutInt(file, at, v);
}

// Every glyph is a 40 x 60 block hanging 50 above the baseline, 40 apart,
// the whole of one white sheet; the space has no picture.
std::string GlyphFile() {
	std::string file(GLYPH_FILE_BYTES, '\0');
	for (int c = 0; c < 256; c++) {
		const size_t at = size_t(c) * GLYPH_RECORD_BYTES;
		const int picture = c == ' ' ? 0 : 1;
		const int ints[7] = {60, 50, 10, 0, 40, 40 * picture, 60 * picture};
		for (int k = 0; k < 7; k++) PutInt(file, at + 4 * size_t(k), ints[k]);
		const float st[4] = {0, 0, 1, 1};
		for (int k = 0; k < 4; k++) PutFloat(file, at + 28 + 4 * size_t(k), st[k]);
		memcpy(&file[at + 48], "prefixsheet", 11);
	}
	PutFloat(file, GLYPH_FILE_SCALE_OFFSET, 1.0f);
	return file;
}

// Materials parsed from a coloured blend stage over one image each.
class GuiMaterials : public tavro_test::NullDeclManager {
public:
	const kaMaterial *FindMaterial(const char *name, bool) override {
		std::unique_ptr<tavro_test::TestMaterial> &m = materials[name];
		if (!m) {
			m = std::make_unique<tavro_test::TestMaterial>(name);
			const std::string image = std::string(name) == "gui/picture" ? "picture" : "white";
			EXPECT_TRUE(m->ParseText("{\n{\nblend blend\nmap " + image + "\ncolored\n}\n}")) << name;
		}
		return m.get();
	}
	std::map<std::string, std::unique_ptr<tavro_test::TestMaterial>> materials;
};

class DeviceContextGL : public ::testing::Test {
protected:
	static constexpr int W = 64, H = 48;  // 10 virtual units per pixel
	void SetUp() override {
		context = std::make_unique<tavro_test::EglContext>(W, H, 3);
		ASSERT_TRUE(context->Ok()) << context->Error();
		gl = context.get();
		tavro_test::hostGL.loader = Loader;
		oldFileSystem = fileSystem;
		fileSystem = &services.services.files;
		declManager = &materials;
		for (int size : FONT_POINT_SIZES) {
			services.services.files.AddFile("fonts/english/fontImage_" + std::to_string(size) + ".dat", GlyphFile());
		}
		cvarSystem->SetCVarString("sys_lang", "english");
		tr.Init();
		glConfig.vidWidth = W;
		glConfig.vidHeight = H;
		tr.InitOpenGL();
		context->MakeCurrent();
		const unsigned char white[4] = {255, 255, 255, 255};
		const unsigned char redGreen[8] = {255, 0, 0, 255, 0, 255, 0, 255};
		Image("white", white, 1);
		Image("picture", redGreen, 2);
		dc.Init();
	}
	void TearDown() override {
		dc.Shutdown();
		tr.Shutdown();
		glConfig = glconfig_t();
		materials.materials.clear();
		fileSystem = oldFileSystem;
	}
	void Image(const char *name, const unsigned char *pixels, int width) {
		kaImage *image = &services.images.images[name];
		image->GenerateImage(pixels, width, 1, TF_NEAREST, false, TR_CLAMP, TD_DEFAULT);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	}
	// The red, green and blue of a pixel counted from the top left.
	std::vector<int> Pixel(const std::vector<uint8_t> &px, int x, int y) {
		const size_t at = (size_t(H - 1 - y) * W + size_t(x)) * 4;
		return {px[at], px[at + 1], px[at + 2]};
	}

	tavro_test::RendererServices services;
	std::unique_ptr<tavro_test::EglContext> context;
	GuiMaterials materials;
	kaFileSystem *oldFileSystem = nullptr;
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
