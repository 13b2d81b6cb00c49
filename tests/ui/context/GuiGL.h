// The GUI on a real render system and llvmpipe: an EGL context of a given
// size, the render system started on it, a font whose glyphs are 40 x 60
// blocks hanging 50 above the baseline, 40 apart, on one white sheet (the
// space without a picture), and materials parsed from a coloured blend stage
// over one image each ("gui/picture" is red on the left and green on the
// right, everything else white). Each GL test program includes it once.
#pragma once

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/services/Font.h"
#include "kalib/services/FileSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "support/EglContext.h"
#include "support/MaterialFixture.h"

namespace gui_gl {

inline tavro_test::EglContext *&Current() {
	static tavro_test::EglContext *gl = nullptr;
	return gl;
}

inline GLExtension_t Loader(const char *name) {
	return reinterpret_cast<GLExtension_t>(Current()->GetProcAddress(name));
}

inline void PutInt(std::string &file, size_t at, int v) {
	for (int b = 0; b < 4; b++) file[at + size_t(b)] = char((unsigned(v) >> (8 * b)) & 0xff);
}
inline void PutFloat(std::string &file, size_t at, float f) {
	int v;
	memcpy(&v, &f, 4);
	PutInt(file, at, v);
}

inline std::string GlyphFile() {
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

// The render system on a context of width x height; the glyph files are in
// the file system and sys_lang is "english".
class GuiGLTest : public ::testing::Test {
protected:
	void Start(int width, int height) {
		w = width;
		h = height;
		context = std::make_unique<tavro_test::EglContext>(width, height, 3);
		ASSERT_TRUE(context->Ok()) << context->Error();
		Current() = context.get();
		tavro_test::hostGL.loader = Loader;
		oldFileSystem = fileSystem;
		fileSystem = &services.services.files;
		declManager = &materials;
		for (int size : FONT_POINT_SIZES) {
			services.services.files.AddFile("fonts/english/fontImage_" + std::to_string(size) + ".dat", GlyphFile());
		}
		cvarSystem->SetCVarString("sys_lang", "english");
		tr.Init();
		glConfig.vidWidth = width;
		glConfig.vidHeight = height;
		tr.InitOpenGL();
		context->MakeCurrent();
		const unsigned char white[4] = {255, 255, 255, 255};
		const unsigned char redGreen[8] = {255, 0, 0, 255, 0, 255, 0, 255};
		Image("white", white, 1);
		Image("picture", redGreen, 2);
		started = true;
	}
	void TearDown() override {
		if (started) {
			tr.Shutdown();
			glConfig = glconfig_t();
			materials.materials.clear();
			fileSystem = oldFileSystem;
		}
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
	std::vector<int> Pixel(const std::vector<uint8_t> &px, int x, int y) const {
		const size_t at = (size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4;
		return {px[at], px[at + 1], px[at + 2]};
	}

	int w = 0, h = 0;
	bool started = false;
	tavro_test::RendererServices services;
	std::unique_ptr<tavro_test::EglContext> context;
	GuiMaterials materials;
	kaFileSystem *oldFileSystem = nullptr;
};

}  // namespace gui_gl
