// The back end's program set on real contexts (ES 3 and ES 2): every program
// builds with its locations and initial uniforms, the source patches, the
// uniform cache as GL sees it, rebuilding, and a program that fails to link.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "kalib/services/CmdSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndUtils.h"
#include "renderer/backend/GLSLProgram.h"
#include "support/EglContext.h"
#include "support/RendererDoubles.h"

// The uniform uploads the renderer makes, counted on their way to GL.
namespace {
// Bumped by the wrappers below on every upload that reaches GL, so a test can tell a skipped
// upload from a sent one. Building programs uploads too, so a test zeroes them, or notes their
// value, after a reload.
int uniform1Calls, uniform4Calls, uniformMatrixCalls;

// Finds the definition that comes after this one in the dynamic linker's search order, which is
// the GL library's. An ordinary lookup could come back to the wrapper itself and recurse without
// end.
template <typename T>
T NextGL(const char *name) {
	return reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {
// C linkage gives the wrapper the library's own symbol name, so the renderer's calls bind here.
// The real entry is looked up once, on the first call, and the arguments are passed on unchanged.
void glUniform1fv(GLint location, GLsizei count, const GLfloat *value) {
	static auto next = NextGL<void (*)(GLint, GLsizei, const GLfloat *)>("glUniform1fv");
	uniform1Calls++;
	next(location, count, value);
}
void glUniform4fv(GLint location, GLsizei count, const GLfloat *value) {
	static auto next = NextGL<void (*)(GLint, GLsizei, const GLfloat *)>("glUniform4fv");
	uniform4Calls++;
	next(location, count, value);
}
void glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat *value) {
	static auto next = NextGL<void (*)(GLint, GLsizei, GLboolean, const GLfloat *)>("glUniformMatrix4fv");
	uniformMatrixCalls++;
	next(location, count, transpose, value);
}
}

namespace {

struct namedProgram_t {
	const char *name;
	shaderProgram_s *program;
	bool lit;  // ends with the colour epilogue
};
// One row for each of the 20 programs a reload builds. The stage programs begin at slot 1, as slot
// 0 holds none.
const namedProgram_t allPrograms[] = {
	{"interaction", &interactionShader, true},
	{"interactionPhong", &interactionPhongShader, true},
	{"diffuseMap", &diffuseMapShader, true},
	{"diffuseMapGui", &diffuseMapGuiShader, true},
	{"softParticle", &softParticleShader, false},
	{"softParticleKeep", &softParticleKeepShader, false},
	{"skyboxCube", &skyboxCubeShader, true},
	{"reflectionCube", &reflectionCubeShader, true},
	{"diffuseCube", &diffuseCubeShader, true},
	{"zfill", &zfillShader, false},
	{"zfillOpaque", &zfillOpaqueShader, false},
	{"zfillClip", &zfillClipShader, false},
	{"fog", &fogShader, false},
	{"blendLight", &blendLightShader, false},
	{"stencilShadow", &stencilShadowShader, false},
	{"heatHaze", &stageShaders[1], true},
	{"heatHazeMask", &stageShaders[2], true},
	{"heatHazeMaskVertex", &stageShaders[3], true},
	{"colorProcess", &stageShaders[4], true},
	{"bumpyEnvironment", &stageShaders[5], true},
};

// Source as GL holds it, after any patching by the loader. The reported length includes the
// terminating zero and the written count does not, so the string is cut to the latter.
std::string ShaderSource(GLuint shader) {
	GLint length = 0;
	glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
	std::string text(size_t(length > 0 ? length : 1), '\0');
	GLsizei written = 0;
	glGetShaderSource(shader, length, &written, &text[0]);
	text.resize(size_t(written));
	return text;
}

int Count(const std::string &text, const std::string &what) {
	int n = 0;
	// Moves on by one character after a hit, so overlapping matches count: "aa" is found twice in
	// "aaa".
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
		n++;
	}
	return n;
}

// A 1x1 texture of one RGBA value on a texture unit.
GLuint UnitTexture(int unit, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
	GLuint texture = 0;
	const unsigned char texel[4] = {r, g, b, a};
	glActiveTexture(GLenum(GL_TEXTURE0 + unit));
	glGenTextures(1, &texture);
	glBindTexture(GL_TEXTURE_2D, texture);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glActiveTexture(GL_TEXTURE0);
	return texture;
}

// The centre pixel of the frame after drawing a quad over all of it, 0 to 255.
std::vector<int> DrawCentre(tavro_test::EglContext *context) {
	// Client memory, two floats per vertex; GL fills in z = 0 and w = 1. The caller has to bind
	// the program and set its uniforms before.
	static const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
	glVertexAttribPointer(ATTR_VERTEX, 2, GL_FLOAT, GL_FALSE, 0, quad);
	GL_EnableVertexAttribArray(ATTR_VERTEX);
	glViewport(0, 0, 16, 16);
	glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
	GL_DisableVertexAttribArray(ATTR_VERTEX);
	const std::vector<uint8_t> pixels = context->ReadPixels();
	const uint8_t *centre = &pixels[size_t(8 * 16 + 8) * 4];
	return {centre[0], centre[1], centre[2]};
}

// Runs each test with the parameter as the ES major version. The program records are globals that
// outlive a context, so a test that uses them calls one of the loaders first, to fill them with
// names of its own context.
class GLSLProgramGL : public ::testing::TestWithParam<int> {
protected:
	void SetUp() override {
		context = new tavro_test::EglContext(16, 16, GetParam());
		ASSERT_TRUE(context->Ok()) << context->Error();
		context->MakeCurrent();
		// Without this flag no program is built, as NothingIsBuiltWithoutGL shows.
		glConfig.isInitialized = true;
		backEnd.currentProgram = nullptr;
		r_programCount = r_programMisses = r_programWarm = 0;
	}
	void TearDown() override {
		glConfig = glconfig_t();
		// The next test has another context, where a program remembered as bound would be wrong.
		backEnd.currentProgram = nullptr;
		r_programCount = r_programMisses = 0;
		delete context;
	}
	// The console command itself, with no arguments: it builds the whole set at once.
	void Reload() { R_ReloadGLSLPrograms_f(kaCmdArgs()); }

	tavro_test::EglContext *context = nullptr;
	tavro_test::RendererServices services;
};

TEST_P(GLSLProgramGL, EveryProgramLinksWithItsLocations) {
	Reload();
	const std::string printed = services.TakePrinted();
	// 19 names for 20 programs: the keep variant of the soft particle is built without a line of
	// its own.
	const char *const expected =
		"----- R_ReloadGLSLPrograms -----\n"
		"Loading main interaction shader\n"
		"Loading main interaction shader (Phong) \n"
		"Loading default diffuse shader\n"
		"Loading GUI diffuse shader\n"
		"Loading soft particle shader\n"
		"Loading skybox cubemap shader\n"
		"Loading reflection cubemap shader\n"
		"Loading diffuse cubemap shader\n"
		"Loading Zfill shader\n"
		"Loading Zfill shader (opaque)\n"
		"Loading Zfill shader (Clip plane version)\n"
		"Loading Fog shader\n"
		"Loading BlendLight shader\n"
		"Loading Stencil shadow shader\n"
		"Loading heatHaze stage shader\n"
		"Loading heatHazeMask stage shader\n"
		"Loading heatHazeMaskVertex stage shader\n"
		"Loading colorProcess stage shader\n"
		"Loading bumpyEnvironment stage shader\n"
		"-------------------------------\n";
	EXPECT_EQ(printed, expected);
	EXPECT_EQ(r_programCount, 20);
	EXPECT_EQ(r_programMisses, 20) << "nobody was warming up";
	EXPECT_EQ(stageShaders[0].program, 0u) << "slot 0 stays empty";
	EXPECT_EQ(backEnd.currentProgram, nullptr);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

	for (const namedProgram_t &p : allPrograms) {
		SCOPED_TRACE(p.name);
		GLint linked = 0;
		glGetProgramiv(p.program->program, GL_LINK_STATUS, &linked);
		EXPECT_EQ(linked, GL_TRUE);
		EXPECT_EQ(p.program->attr_Vertex, ATTR_VERTEX);
		EXPECT_GE(p.program->uniforms[U_MODEL_VIEW_PROJECTION_MATRIX], 0);
		EXPECT_EQ(p.program->uniforms[U_UNUSED], -1);
		// passes give epilogue parameters only to programs that have them
		EXPECT_EQ(p.program->uniforms[U_HDR_PARMS] >= 0, p.lit || p.program == &softParticleShader ||
				p.program == &softParticleKeepShader);
	}

	// fixed sampler units: 2D and cube samplers of one index share a unit
	const struct {
		shaderProgram_s *program;
		int location;
		GLint unit;
	} samplers[] = {
		{&interactionShader, interactionShader.u_fragmentMap[4], 4},
		{&interactionShader, interactionShader.u_fragmentMap[1], 1},
		{&stageShaders[5], stageShaders[5].u_fragmentCubeMap[0], 0},
		{&stageShaders[5], stageShaders[5].u_fragmentMap[1], 1},
		{&zfillClipShader, zfillClipShader.u_fragmentMap[1], 1},
	};
	for (const auto &s : samplers) {
		// With a location of -1 the query below would be a GL error and say nothing about the
		// unit.
		ASSERT_GE(s.location, 0);
		GLint unit = -1;
		glGetUniformiv(s.program->program, s.location, &unit);
		EXPECT_EQ(unit, s.unit);
	}

	// white vertex colour, no alpha test and an identity texture matrix to start
	GLfloat value[16] = {};
	// Read back from GL and not from the cache, so the values are known to have arrived in the
	// programs.
	glGetUniformfv(diffuseMapShader.program, diffuseMapShader.uniforms[U_COLOR_ADD], value);
	EXPECT_EQ(value[0], 1.0f);
	glGetUniformfv(diffuseMapShader.program, diffuseMapShader.uniforms[U_COLOR_MODULATE], value);
	EXPECT_EQ(value[0], 0.0f);
	glGetUniformfv(zfillShader.program, zfillShader.uniforms[U_ALPHA_TEST], value);
	EXPECT_EQ(value[0], 1.0f);
	glGetUniformfv(zfillShader.program, zfillShader.uniforms[U_TEXTURE_MATRIX], value);
	EXPECT_EQ(value[0], 1.0f);
	EXPECT_EQ(value[1], 0.0f);
	EXPECT_EQ(value[15], 1.0f);
	// One bit for each uniform whose value the cache holds, at the position of its enum value. A
	// uniform the program lacks has no value to hold.
	EXPECT_TRUE(zfillShader.cachedMask & (1u << U_TEXTURE_MATRIX));
	EXPECT_FALSE(fogShader.cachedMask & (1u << U_TEXTURE_MATRIX)) << "fog has no texture matrix";
}

TEST_P(GLSLProgramGL, InteractionSourceCarriesBothPatches) {
	// Set before the reload, as the patches go into the source when a program is built.
	r_specularAA.SetInteger(1);
	r_spectralMix.SetInteger(1);
	Reload();
	const std::string interaction = ShaderSource(interactionShader.fragmentShader);
	// Each patch is checked from both sides: its new text is present, and the stock text it
	// replaces is gone.
	EXPECT_NE(interaction.find("tkFt = tkLen / (tkLen + 12.0 * (1.0 - tkLen))"), std::string::npos);
	EXPECT_EQ(interaction.find(interactionSpecularFalloffText), std::string::npos);
	EXPECT_NE(interaction.find("mat3 smM = mat3(0.7393385, 0.0644825, 0.0589680, 0.2156547"), std::string::npos);
	EXPECT_NE(interaction.find("mat3 smN = mat3(1.3859349, -0.0964334, -0.0861814"), std::string::npos);
	EXPECT_NE(interaction.find("gl_FragColor.a = var_Color.a;"), std::string::npos);
	EXPECT_EQ(interaction.find(interactionOutputText), std::string::npos);
	EXPECT_TRUE(services.services.common.warnings.empty());

	// Phong is built with both settings on too, yet carries neither patch.
	const std::string phong = ShaderSource(interactionPhongShader.fragmentShader);
	EXPECT_EQ(phong.find("tkLen"), std::string::npos);
	EXPECT_EQ(phong.find("smM"), std::string::npos);

	// the keep variant of the soft particle has neither discard
	EXPECT_EQ(Count(ShaderSource(softParticleShader.fragmentShader), "discard"), 2);
	EXPECT_EQ(Count(ShaderSource(softParticleKeepShader.fragmentShader), "discard"), 0);

	GLint linked = 0;
	glGetProgramiv(interactionShader.program, GL_LINK_STATUS, &linked);
	EXPECT_EQ(linked, GL_TRUE);
	r_specularAA.SetInteger(0);
	r_spectralMix.SetInteger(0);
}

TEST_P(GLSLProgramGL, UniformCacheSkipsRedundantUploads) {
	Reload();
	// A scale of 2 with the translation 1, 2, 3 in the last column. The other matrix differs in
	// element 13 alone, so a cache that compared less than the whole matrix could miss the change.
	const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
	float other[16];
	memcpy(other, m, sizeof(m));
	other[13] = 5.0f;
	uniformMatrixCalls = uniform4Calls = uniform1Calls = 0;

	GL_UseProgram(&diffuseMapShader);
	GL_UniformMatrix4fv(U_MODEL_VIEW_PROJECTION_MATRIX, m);
	GL_UniformMatrix4fv(U_MODEL_VIEW_PROJECTION_MATRIX, m);
	EXPECT_EQ(uniformMatrixCalls, 1);
	GL_UseProgram(&zfillShader);
	GL_UseProgram(&diffuseMapShader);
	GL_UniformMatrix4fv(U_MODEL_VIEW_PROJECTION_MATRIX, m);
	EXPECT_EQ(uniformMatrixCalls, 1) << "each program keeps its own cache across switches";
	GL_UniformMatrix4fv(U_MODEL_VIEW_PROJECTION_MATRIX, other);
	EXPECT_EQ(uniformMatrixCalls, 2);
	GLfloat inGL[16] = {};
	glGetUniformfv(diffuseMapShader.program, diffuseMapShader.uniforms[U_MODEL_VIEW_PROJECTION_MATRIX], inGL);
	EXPECT_EQ(inGL[13], 5.0f);

	// the initial values went through the cache: loading them again is free
	const float one = 1.0f;
	GL_Uniform1fv(U_COLOR_ADD, &one);
	EXPECT_EQ(uniform1Calls, 0);

	// uncached uniforms go up on every call
	GL_UseProgram(&stageShaders[STAGE_PROGRAM_COLOR_PROCESS]);
	const float screen[4] = {1.0f / 16, 1.0f / 16, 1, 1};
	GL_Uniform4fv(U_SCREEN_PARMS, screen);
	GL_Uniform4fv(U_SCREEN_PARMS, screen);
	EXPECT_EQ(uniform4Calls, 2);
	// a program without the uniform gets no call at all
	GL_UseProgram(&stencilShadowShader);
	GL_Uniform4fv(U_HDR_PARMS, screen);
	EXPECT_EQ(uniform4Calls, 2);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

	// a rebuild clears the caches with the records, and unbinds
	GL_UseProgram(&diffuseMapShader);
	// The diffuse program is bound during the rebuild. If it were still remembered as current,
	// binding it again below could be skipped as redundant, and the new GL program would not be
	// the one in use.
	Reload();
	EXPECT_EQ(backEnd.currentProgram, nullptr);
	GL_UseProgram(&diffuseMapShader);
	// The matrix is not among the initial values, so its bit stays clear until the next upload.
	EXPECT_EQ(diffuseMapShader.cachedMask & (1u << U_MODEL_VIEW_PROJECTION_MATRIX), 0u);
	// The rebuild has uploaded initial matrices of its own, so the count is noted after it.
	const int before = uniformMatrixCalls;
	GL_UniformMatrix4fv(U_MODEL_VIEW_PROJECTION_MATRIX, other);
	EXPECT_EQ(uniformMatrixCalls, before + 1);
	GLint current = 0;
	glGetIntegerv(GL_CURRENT_PROGRAM, &current);
	EXPECT_EQ(GLuint(current), diffuseMapShader.program) << "the rebuilt program is the one bound";
	GL_UseProgram(nullptr);
}

// The diffuse program over the whole frame with a white texture: what comes
// out is the colour epilogue of u_glColor. The clamp mode and the gamma step
// follow the display and r_gamma, through programs built again between frames
// when those change.
TEST_P(GLSLProgramGL, EpilogueScalesClampsAndCorrectsGamma) {
	Reload();
	GLuint white = 0;
	const unsigned char texel[4] = {255, 255, 255, 255};
	glGenTextures(1, &white);
	glBindTexture(GL_TEXTURE_2D, white);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
	const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

	// the luminance-aware clamp pulls a colour past white towards its grey
	const float luma = 0.2126f * 2 + 0.7152f * 0.5f + 0.0722f * 0.5f;
	// Moving the colour towards luma by (2 - 1) / (2 - 0.8189) = 0.847 of the way brings red from
	// 2 to exactly 1; the same share lifts 0.5 to 0.77.
	const float towardsGrey = 0.5f + (2 - 1) / (2 - luma) * (luma - 0.5f);
	enum { PLAIN, LUMA, FLOAT_SCENE };
	const struct {
		const char *what;
		int display;
		float gamma;
		// The first of parms scales the colour: 2 * 0.25 = 0.5 in the first row. The last is the
		// exponent of the gamma step: 0.0625 to the power 0.5 is 0.25 in the second. The gamma
		// field only decides whether the program has that step, so the third row, with exponent 1,
		// comes out unchanged.
		float color[4], parms[4];
		float expected[3];
	} cases[] = {
		{"brightness, plain clamp", PLAIN, 1, {0.25f, 0.5f, 0.75f, 1}, {2, 0, 2, 1}, {0.5f, 1, 1}},
		{"gamma", PLAIN, 2, {0.25f, 0.25f, 0.0625f, 1}, {1, 0, 1, 0.5f}, {0.5f, 0.5f, 0.25f}},
		{"gamma built in, none asked (post-process)", PLAIN, 2, {0.25f, 0.25f, 0.0625f, 1}, {1, 0, 1, 1},
			{0.25f, 0.25f, 0.0625f}},
		{"luminance-aware clamp", LUMA, 1, {2, 0.5f, 0.5f, 1}, {1, 1, 1, 1}, {1, towardsGrey, towardsGrey}},
		{"negative values clamp to 0", FLOAT_SCENE, 1, {-1, 0.5f, 0.5f, 1}, {1, 2, 1, 1}, {0, 0.5f, 0.5f}},
		{"back to the plain clamp", PLAIN, 1, {2, 0.5f, -1, 1}, {1, 0, 1, 1}, {1, 0.5f, 0}},
	};
	// The loop points tr.display at a local of each round, so the earlier one has to be put back
	// at the end.
	displayOutput_t *const savedDisplay = tr.display;
	const float savedGamma = r_gamma.GetFloat();
	const bool savedGammaInShader = r_gammaInShader.GetBool();
	r_gammaInShader.SetBool(true);
	for (const auto &c : cases) {
		displayOutput_t display;
		display.hdr_luma_clamp = c.display == LUMA;
		display.hdr_fp16_scene = c.display == FLOAT_SCENE;
		tr.SetDisplayOutput(&display);
		r_gamma.SetFloat(c.gamma);
		// A rebuilt program gets another GL name, which is how the check at the end of the round
		// sees whether the update below built anything.
		const GLuint before = diffuseMapShader.program;
		R_UpdateGLSLEpilogueVariant();
		GL_UseProgram(&diffuseMapShader);
		// The uniforms are set in every round, since a rebuilt program has lost the values of the
		// round before.
		GL_UniformMatrix4fv(U_MODEL_VIEW_PROJECTION_MATRIX, identity);
		glVertexAttribPointer(ATTR_VERTEX, 2, GL_FLOAT, GL_FALSE, 0, quad);
		GL_EnableVertexAttribArray(ATTR_VERTEX);
		glVertexAttrib4f(ATTR_TEXCOORD, 0, 0, 0, 1);
		glViewport(0, 0, 16, 16);
		GL_Uniform4fv(U_GL_COLOR, c.color);
		GL_Uniform4fv(U_HDR_PARMS, c.parms);
		glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
		const std::vector<uint8_t> pixels = context->ReadPixels();
		for (int i = 0; i < 3; i++) {
			// One step of slack, as 0.5 * 255 = 127.5 may round either way.
			EXPECT_NEAR(pixels[size_t(8 * 16 + 8) * 4 + size_t(i)], c.expected[i] * 255.0f, 1.0f)
				<< c.what << " [" << i << "]";
		}
		// Compares with the row before, and of the gamma only whether it is 1. Down the rows that
		// gives: as the reload left it, built, the same, then built three times.
		const bool sameVariant = &c == cases ||
			((&c)[-1].display == c.display && ((&c)[-1].gamma == 1) == (c.gamma == 1));
		EXPECT_EQ(diffuseMapShader.program == before, sameVariant) << c.what << ": built again only when needed";
		GL_DisableVertexAttribArray(ATTR_VERTEX);
	}
	tr.SetDisplayOutput(savedDisplay);
	r_gamma.SetFloat(savedGamma);
	r_gammaInShader.SetBool(savedGammaInShader);
	GL_UseProgram(nullptr);
	glDeleteTextures(1, &white);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A flat surface lit and seen straight on: diffuse 0.25 plus the specular
// texel doubled times 0.25, through all five samplers. The patched and the
// Phong programs agree on such a surface (a unit normal keeps the exponent,
// a white vertex colour leaves the sharpened basis without effect). Light and
// eye are 1000 units away, where a 16-bit light vector no longer normalizes.
TEST_P(GLSLProgramGL, InteractionLightsAFlatSurface) {
	const GLuint textures[5] = {
		UnitTexture(0, 0, 128, 255, 128),  // bump: normal (0, 0, 1) from alpha, green, blue
		UnitTexture(1, 255, 255, 255, 255), UnitTexture(2, 255, 255, 255, 255), UnitTexture(3, 255, 255, 255, 255),
		UnitTexture(4, 255, 255, 255, 255)};
	glVertexAttrib4f(ATTR_TEXCOORD, 0, 0, 0, 1);
	glVertexAttrib3f(ATTR_TANGENT, 1, 0, 0);
	glVertexAttrib3f(ATTR_BITANGENT, 0, 1, 0);
	glVertexAttrib3f(ATTR_NORMAL, 0, 0, 1);
	const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	// s, t and falloff 0.5 everywhere, divisor 1
	const float lightProjection[16] = {0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 1};
	// Light and eye share one point, so the half vector falls on the direction to both. At the
	// centre pixel the position is off the axis by 1/16 against a distance of 1000, which leaves
	// the cosines at practically 1.
	const float far[4] = {0, 0, 1000, 1}, grey[4] = {0.25f, 0.25f, 0.25f, 1}, plain[4] = {1, 0, 1, 1};
	const float exponent = 16.0f;
	const struct {
		const char *what;
		int specularAA, spectralMix;
		shaderProgram_s *program;
	} cases[] = {
		{"stock", 0, 0, &interactionShader},
		{"both patches", 1, 1, &interactionShader},
		{"Phong", 0, 0, &interactionPhongShader},
	};
	for (const auto &c : cases) {
		// Both settings act at build time, so each row builds the programs anew and then has to
		// set all the uniforms again.
		r_specularAA.SetInteger(c.specularAA);
		r_spectralMix.SetInteger(c.spectralMix);
		Reload();
		GL_UseProgram(c.program);
		GL_UniformMatrix4fv(U_MODEL_VIEW_PROJECTION_MATRIX, identity);
		GL_UniformMatrix4fv(U_LIGHT_PROJECTION, lightProjection);
		GL_Uniform4fv(U_LIGHT_ORIGIN, far);
		GL_Uniform4fv(U_VIEW_ORIGIN, far);
		GL_Uniform4fv(U_DIFFUSE_COLOR, grey);
		GL_Uniform4fv(U_SPECULAR_COLOR, grey);
		GL_Uniform4fv(U_HDR_PARMS, plain);
		GL_Uniform1fv(U_SPECULAR_EXPONENT, &exponent);
		const std::vector<int> rgb = DrawCentre(context);
		for (int i = 0; i < 3; i++) {
			// 0.25 diffuse and 1 * 2 * 0.25 specular make 0.75, or 191.25 of 255. A cosine of 1
			// stays 1 under any exponent, so the 16 does not show.
			EXPECT_NEAR(rgb[size_t(i)], 0.75f * 255.0f, 1.0f) << c.what << " [" << i << "]";
		}
		GL_UseProgram(nullptr);
	}
	r_specularAA.SetInteger(0);
	r_spectralMix.SetInteger(0);
	glDeleteTextures(5, textures);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_P(GLSLProgramGL, ProgramThatFailsToLinkIsReported) {
	com_developer.SetBool(true);
	shaderProgram_s broken = {};
	// The vertex half is the real zfill source, so the failure can be put down to the fragment
	// half.
	R_LoadGLSLShader(zfillShaderVP, &broken, GL_VERTEX_SHADER);
	R_LoadGLSLShader("#version 100\nvoid main() { gl_FragColor = undefinedThing; }\n", &broken, GL_FRAGMENT_SHADER);
	// Throws away what loading printed, so that the VS heading can be expected at position 0.
	services.TakePrinted();
	try {
		R_LinkGLSLShader(&broken, "broken");
		ADD_FAILURE() << "no error";
	} catch (const kaException &e) {
		EXPECT_STREQ(e.error, "R_LinkGLSLShader: program failed to link: broken\n");
	}
	const std::string printed = services.TakePrinted();
	EXPECT_EQ(printed.find("VS:\n"), 0u) << printed;
	const size_t fs = printed.find("FS:\n");
	ASSERT_NE(fs, std::string::npos);
	// The heading takes 4 characters, so a size beyond fs + 6 means at least 3 characters of log
	// after it.
	EXPECT_GT(printed.size(), fs + 6) << "the fragment shader's log is printed";
	// The failed program is counted too, which makes 1 + 20 = 21 after the reload below.
	EXPECT_EQ(r_programCount, 1);
	com_developer.SetBool(false);

	// the set still builds afterwards
	Reload();
	EXPECT_EQ(r_programCount, 21);
}

// The start-up builds what the console and the menus draw with; the rest
// comes a few programs per frame as warm-up, or at once, on the draw path,
// when a pass binds one or asks for a stage program before then.
TEST_P(GLSLProgramGL, StartUpLeavesAllButTheFirstProgramsForLater) {
	// Of the 20 programs the two diffuse ones are built here and 18 wait.
	R_LoadGLSLPrograms();
	EXPECT_EQ(r_programCount, 2);
	EXPECT_NE(diffuseMapGuiShader.program, 0u);
	EXPECT_NE(diffuseMapShader.program, 0u);
	EXPECT_EQ(interactionShader.program, 0u);
	EXPECT_EQ(R_PendingGLSLPrograms(), 18);
	const std::string printed = services.TakePrinted();
	EXPECT_NE(printed.find("Loading main interaction shader\n"), std::string::npos) << "named, built later";
	EXPECT_NE(printed.find("Loading bumpyEnvironment stage shader\n"), std::string::npos);

	r_programMisses = 0;
	GL_UseProgram(&fogShader);
	EXPECT_NE(fogShader.program, 0u);
	EXPECT_GE(fogShader.uniforms[U_MODEL_VIEW_PROJECTION_MATRIX], 0) << "with its locations";
	GLint current = 0;
	glGetIntegerv(GL_CURRENT_PROGRAM, &current);
	EXPECT_EQ(GLuint(current), fogShader.program);
	// Asking also builds the program, so with the fog program 18 - 2 = 16 are left. The empty slot
	// neither builds nor counts as a miss.
	EXPECT_TRUE(R_GLSLProgramBuilt(&stageShaders[STAGE_PROGRAM_COLOR_PROCESS]));
	EXPECT_FALSE(R_GLSLProgramBuilt(&stageShaders[0])) << "slot 0 stays empty";
	EXPECT_EQ(r_programMisses, 2) << "both built on the draw path";
	EXPECT_EQ(R_PendingGLSLPrograms(), 16);
	GL_UseProgram(nullptr);

	R_BuildPendingGLSLPrograms(2);
	EXPECT_EQ(R_PendingGLSLPrograms(), 14);
	EXPECT_NE(interactionShader.program, 0u) << "in the order of the set";
	EXPECT_NE(interactionPhongShader.program, 0u);
	// Asking for more than are left builds just the rest. Nothing is printed, as the names came
	// out at start-up.
	R_BuildPendingGLSLPrograms(100);
	EXPECT_EQ(services.TakePrinted(), "") << "the later builds are quiet";
	EXPECT_EQ(R_PendingGLSLPrograms(), 0);
	// 2 at start-up, 2 on the draw path, then 2 and 14 in warm-up.
	EXPECT_EQ(r_programCount, 20);
	EXPECT_EQ(r_programMisses, 2) << "the frames' builds are warm-up";
	for (const namedProgram_t &p : allPrograms) {
		GLint linked = 0;
		glGetProgramiv(p.program->program, GL_LINK_STATUS, &linked);
		EXPECT_EQ(linked, GL_TRUE) << p.name;
	}

	// the console's reload builds every one at once again
	R_LoadGLSLPrograms();
	Reload();
	EXPECT_EQ(R_PendingGLSLPrograms(), 0);
	EXPECT_NE(stageShaders[STAGE_PROGRAM_BUMPY_ENVIRONMENT].program, 0u);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The step that brings GL up leaves every program for later; the boot's
// next frames build them one a frame, the console's and the menus' first.
TEST_P(GLSLProgramGL, GLStartUpLeavesEveryProgramAndTheFirstComeFirst) {
	R_LoadGLSLProgramsLater();
	EXPECT_EQ(r_programCount, 0);
	EXPECT_EQ(R_PendingGLSLPrograms(), 20);
	EXPECT_NE(services.TakePrinted().find("Loading GUI diffuse shader\n"), std::string::npos) << "named, built later";
	// One call stands for one frame: default diffuse, then GUI diffuse, and only then the set from
	// its first row.
	R_BuildPendingGLSLPrograms(1);
	EXPECT_NE(diffuseMapShader.program, 0u);
	EXPECT_EQ(diffuseMapGuiShader.program, 0u);
	R_BuildPendingGLSLPrograms(1);
	EXPECT_NE(diffuseMapGuiShader.program, 0u);
	EXPECT_EQ(interactionShader.program, 0u) << "before the set's first row";
	R_BuildPendingGLSLPrograms(1);
	EXPECT_NE(interactionShader.program, 0u);
	EXPECT_EQ(R_PendingGLSLPrograms(), 17);
	EXPECT_EQ(r_programMisses, 0) << "warm-up";
	R_BuildPendingGLSLPrograms(100);
	EXPECT_EQ(r_programCount, 20);
}

TEST_P(GLSLProgramGL, NothingIsBuiltWithoutGL) {
	// The context is there, but the flag says otherwise. The names are printed all the same, and
	// the records, which may hold names from an earlier test, read 0 afterwards.
	glConfig.isInitialized = false;
	Reload();
	EXPECT_EQ(interactionShader.program, 0u);
	EXPECT_EQ(stageShaders[5].program, 0u);
	EXPECT_EQ(r_programCount, 0);
	EXPECT_NE(services.TakePrinted().find("Loading main interaction shader\n"), std::string::npos);
}

// Every TEST_P above runs twice, and the suffix ES3 or ES2 in its name tells which context it had.
INSTANTIATE_TEST_SUITE_P(GLES, GLSLProgramGL, ::testing::Values(3, 2),
	[](const ::testing::TestParamInfo<int> &info) { return "ES" + std::to_string(info.param); });

}  // namespace
