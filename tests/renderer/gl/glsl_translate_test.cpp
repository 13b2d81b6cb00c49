// GLSL dialect rewriting and uniform blocks, checked on whole output texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "renderer/gl/glsl_translate.h"

namespace {

// The result as a string ("<null>" for none), freed.
std::string Take(char *text) {
	if (!text) {
		return "<null>";
	}
	std::string s(text);
	free(text);
	return s;
}

// Takes the target as a plain int, so a test can also pass a number that names no target, as 3
// below.
std::string Translate(const char *source, bool isFragment, int target) {
	return Take(glsl_translate(source, isFragment, target));
}

// The leading blank lines go, so the version line comes first. The declared output follows it
// because core 3.30 has no gl_FragColor, and a fragment shader's varying becomes "in".
TEST(GlslTranslate, FragmentShaderFor330) {
	EXPECT_EQ(Translate("\n\nprecision mediump float;\n"
						"varying vec2 vTex;\n"
						"uniform sampler2D map;\n"
						"void main() {\n"
						"\tgl_FragColor = texture2D(map, vTex) + texture2DProj(map, vec3(vTex, 1.0));\n"
						"}\n",
				  true, GLSL_TARGET_330),
		"#version 330 core\n"
		"out vec4 tavro_FragColor;\n"
		"precision mediump float;\n"
		"in vec2 vTex;\n"
		"uniform sampler2D map;\n"
		"void main() {\n"
		"\ttavro_FragColor = texture(map, vTex) + textureProj(map, vec3(vTex, 1.0));\n"
		"}\n");
}

// The comment before the version line stays in place, the line's indent goes and so does the
// #extension line. A vertex shader's varying becomes "out" and gets no colour output. Only whole
// words are renamed: mytexture2D and texture2Dx stay.
TEST(GlslTranslate, VertexShaderFor330ReplacesTheVersionLineWhereItStands) {
	EXPECT_EQ(Translate("// comment\n"
						"  #version 100\n"
						"#extension GL_OES_standard_derivatives : enable\n"
						"attribute vec4 pos;\n"
						"varying vec3 dir;\n"
						"uniform samplerCube sky;\n"
						"void main() { dir = textureCube(sky, pos.xyz).xyz; vec4 mytexture2D, texture2Dx; }",
				  false, GLSL_TARGET_330),
		"// comment\n"
		"#version 330 core\n"
		"in vec4 pos;\n"
		"out vec3 dir;\n"
		"uniform samplerCube sky;\n"
		"void main() { dir = texture(sky, pos.xyz).xyz; vec4 mytexture2D, texture2Dx; }");
}

// A precision statement goes with its whole line. A qualifier inside a declaration goes with one
// following blank: "uniform highp  float" had two blanks after the word, so one of them remains.
// highpx is a different word and stays, while a lone "lowp;" leaves its semicolon.
TEST(GlslTranslate, For120DropsPrecision) {
	EXPECT_EQ(Translate("#version 100\n"
						"precision highp float;\n"
						"\tprecision lowp sampler2D;\n"
						"varying mediump\tvec2 uv;\n"
						"uniform highp  float t; float highpx; lowp;\n"
						"void main() { gl_FragColor = texture2D(s, uv); }\n",
				  true, GLSL_TARGET_120),
		"#version 120\n"
		"varying vec2 uv;\n"
		"uniform  float t; float highpx; ;\n"
		"void main() { gl_FragColor = texture2D(s, uv); }\n");
}

TEST(GlslTranslate, CopiesAndEs300Sources) {
	const char *es300 = "#version 300 es\nin vec2 uv;\nout vec4 color;\nvoid main() { color = texture2D(s, uv); }\n";
	EXPECT_EQ(Translate("\n\nvoid main() {}\n", false, GLSL_TARGET_COPY), "void main() {}\n");
	// No text is produced for an ES 3.00 source aimed at 1.20; the result is null, not a partly
	// converted shader.
	EXPECT_EQ(Translate(es300, true, GLSL_TARGET_120), "<null>");
	// An ES 3.00 source keeps its names; only the version line changes.
	EXPECT_EQ(Translate(es300, true, GLSL_TARGET_330),
		"#version 330 core\nin vec2 uv;\nout vec4 color;\nvoid main() { color = texture2D(s, uv); }\n");
	// A null source and an unknown target give null, whereas an empty source is valid and yields
	// the version line alone.
	EXPECT_EQ(Translate(nullptr, true, GLSL_TARGET_330), "<null>");
	EXPECT_EQ(Translate("x", true, 3), "<null>");
	EXPECT_EQ(Translate("", false, GLSL_TARGET_120), "#version 120\n");
	// Output longer than twice the source grows as needed.
	EXPECT_EQ(Translate("varying", true, GLSL_TARGET_330),
		"#version 330 core\nout vec4 tavro_FragColor;\nin");
}

// The array behind names lives until the end of the calling expression, so the pointer is good for
// the call but must not be kept.
std::string ToBlock(const char *source, const char *block, std::initializer_list<const char *> names) {
	return Take(glsl_uniforms_to_block(source, block, names.begin(), int(names.size())));
}

// The block stands where the first moved declaration stood, and later ones join it there. Names
// match as whole words, so "a" leaves ab alone, and "b" finds b[4] with its array size kept.
TEST(GlslUniformsToBlock, MovesTheNamedDeclarationsIntoOneBlock) {
	const char *source = "precision mediump float;\n"
						 "uniform vec4 a;\n"
						 "attribute vec4 pos;\n"
						 "\t uniform mat4 b[4];\n"
						 "uniform vec4 ab;\n"
						 "uniform sampler2D map;\n"
						 "void main() {}";
	EXPECT_EQ(ToBlock(source, "U", { "a", "b" }),
		"precision mediump float;\n"
		"layout(std140) uniform U\n{\n"
		"  uniform vec4 a;\n"
		"  uniform mat4 b[4];\n"
		"};\n"
		"attribute vec4 pos;\n"
		"uniform vec4 ab;\n"
		"uniform sampler2D map;\n"
		"void main() {}");
	// The last line moves too and gets its newline in the block.
	EXPECT_EQ(ToBlock("void f();\nuniform float t ;", "B", { "x", "t" }),
		"void f();\nlayout(std140) uniform B\n{\n  uniform float t ;\n};\n");
}

TEST(GlslUniformsToBlock, LeavesTheSourceWhenNothingMoves) {
	const char *source = "uniform vec4 a;\nvec4 b;\nuniform sampler2D map;\n";
	EXPECT_EQ(ToBlock(source, "U", { "b", "ma", "ap" }), source);  // not a uniform line; parts of a word
	// Take frees what it is given, so an unchanged source must still come back as its own heap
	// copy; handing back the literal would make free() undefined.
	EXPECT_EQ(Take(glsl_uniforms_to_block(source, "U", nullptr, 0)), source);
	const char *names[] = { "a" };
	// A negative count moves nothing, even with a valid array beside it.
	EXPECT_EQ(Take(glsl_uniforms_to_block(source, "U", names, -1)), source);
	EXPECT_EQ(ToBlock("", "U", { "a" }), "");
	EXPECT_EQ(Take(glsl_uniforms_to_block(nullptr, "U", names, 1)), "<null>");
}

}  // namespace
