// The GL recorder on a real context: held frames replay what direct calls
// draw, to the pixel and to the state they leave; a call that cannot be held
// runs after what is held; client bytes are copied at the call; and the rule
// that hands an unchanged frame over as a duplicate, case by case.
#define GL_RECORDER_RAW  // the test reads GL back behind the recorder's back
#include "renderer/gl/gl_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include <EGL/egl.h>

#include "renderer/gl/glsm.h"
#include "renderer/gl/rglgen_symbols.h"
#include "support/EglSuite.h"

namespace {

const int W = 32, H = 32;

GLExtension_t EglProc(const char *name) {
	return reinterpret_cast<GLExtension_t>(eglGetProcAddress(name));
}

const char *const VERTEX = R"(
attribute vec2 pos;
attribute vec2 uv;
attribute vec4 extra;
uniform mat4 m;
uniform mat3 n;
uniform vec3 a3;
uniform float zero;
varying vec2 v;
void main() {
	v = uv;
	gl_Position = m * vec4(pos, 0.0, 1.0) + zero * (vec4(n * a3, 0.0) + extra);
}
)";

const char *const FRAGMENT = R"(
precision mediump float;
uniform vec4 colour;
uniform vec4 tint[2];
uniform vec2 a2;
uniform float a1;
uniform ivec2 i2;
uniform int i1;
uniform float nothing;
uniform sampler2D tex;
varying vec2 v;
void main() {
	vec4 t = tint[0] * tint[1] + vec4(a2, a1, float(i1 + i2.x + i2.y));
	gl_FragColor = colour * texture2D(tex, v) + nothing * t;
}
)";

GLuint Shader(GLenum type, const char *text) {
	const GLuint s = glrCreateShader(type);
	glrShaderSource(s, 1, &text, nullptr);
	glrCompileShader(s);
	GLint ok = 0;
	glrGetShaderiv(s, GL_COMPILE_STATUS, &ok);
	EXPECT_TRUE(ok);
	return s;
}

// What a scene draws with: the caller's bytes, which a test may change after
// the calls that read them.
struct Inputs {
	float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
	float quad[16] = {-1, -1, 0, 0, 0, -1, 1, 0, 0, 1, 1, 1, -1, 1, 0, 1};  // x, y, u, v: the left half
	unsigned short indices[6] = {0, 1, 2, 0, 2, 3};
	unsigned char texels[27] = {255, 255, 255, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128, 128, 128, 255, 255, 0, 0, 255,
		255, 255, 0, 255, 64, 64, 64};  // 3 x 3 RGB, rows of 9 bytes
	float tint[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	float matrix3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
	float extra[4] = {0.5f, 0.25f, 0.125f, 1};
	int i2[2] = {3, -4};
};

class GlRecorder : public tavro_test::EglSuite<W, H, 2> {
protected:
	void SetUp() override {
		EglSuite::SetUp();
		if (HasFatalFailure()) return;
		gl_recorder_reset();
		if (!program) {
			program = glrCreateProgram();
			glrAttachShader(program, Shader(GL_VERTEX_SHADER, VERTEX));
			glrAttachShader(program, Shader(GL_FRAGMENT_SHADER, FRAGMENT));
			glrBindAttribLocation(program, 0, "pos");
			glrBindAttribLocation(program, 1, "uv");
			glrBindAttribLocation(program, 2, "extra");
			glrLinkProgram(program);
			GLint ok = 0;
			glrGetProgramiv(program, GL_LINK_STATUS, &ok);
			ASSERT_TRUE(ok);
			glrGenBuffers(2, buffers);
			glrGenTextures(1, &texture);
			glrGenFramebuffers(1, &offscreen);
			glrGenTextures(1, &offscreenColour);
			glrBindTexture(GL_TEXTURE_2D, offscreenColour);
			glrTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
			glrBindFramebuffer(GL_FRAMEBUFFER, offscreen);
			glrFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, offscreenColour, 0);
		}
		context->MakeCurrent();
		Blank();
	}
	void TearDown() override { gl_recorder_reset(); }

	static GLint Uniform(const char *name) { return glGetUniformLocation(program, name); }

	// A picture unlike any the scenes draw, straight through GL.
	static void Blank() {
		glBindFramebuffer(GL_FRAMEBUFFER, context->Framebuffer());
		glDisable(GL_SCISSOR_TEST);
		glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
		glClearColor(1, 0, 1, 1);
		glClear(GL_COLOR_BUFFER_BIT);
	}

	// Every held kind of call, as a frame would make them.
	static void Scene(const Inputs &in) {
		glrBindFramebuffer(GL_FRAMEBUFFER, context->Framebuffer());
		glrViewport(0, 0, W, H);
		glrDisable(GL_SCISSOR_TEST);
		glrColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
		glrClearColor(0.125f, 0.25f, 0.5f, 1.0f);
		glrClearDepthf(0.75f);
		glrClearStencil(3);
		glrClear(GL_COLOR_BUFFER_BIT);
		glrUseProgram(program);
		glrActiveTexture(GL_TEXTURE0);
		glrBindTexture(GL_TEXTURE_2D, texture);
		glrPixelStorei(GL_UNPACK_ALIGNMENT, 1);
		glrTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 3, 0, GL_RGB, GL_UNSIGNED_BYTE, in.texels);
		glrTexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 2, 2, GL_RGB, GL_UNSIGNED_BYTE, in.texels + 9);
		glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glrTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
		glrUniform1i(Uniform("tex"), 0);
		glrUniform1f(Uniform("zero"), 0.0f);
		glrUniform1f(Uniform("nothing"), 0.0f);
		glrUniform4fv(Uniform("colour"), 1, in.colour);
		glrUniform4fv(Uniform("tint"), 2, in.tint);
		glrUniformMatrix4fv(Uniform("m"), 1, GL_FALSE, in.matrix);
		glrUniformMatrix3fv(Uniform("n"), 1, GL_FALSE, in.matrix3);
		glrUniform3f(Uniform("a3"), 0.5f, 1.5f, 2.5f);
		glrUniform2f(Uniform("a2"), -1.0f, 2.0f);
		glrUniform1f(Uniform("a1"), 9.0f);
		glrUniform2iv(Uniform("i2"), 1, in.i2);
		glrUniform1i(Uniform("i1"), 7);
		glrBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
		glrBufferData(GL_ARRAY_BUFFER, sizeof(in.quad), in.quad, GL_STREAM_DRAW);
		glrBufferSubData(GL_ARRAY_BUFFER, 4 * sizeof(float), 4 * sizeof(float), in.quad + 4);
		glrVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
		glrVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void *>(8));
		glrEnableVertexAttribArray(0);
		glrEnableVertexAttribArray(1);
		glrDisableVertexAttribArray(2);
		glrVertexAttrib4fv(2, in.extra);
		glrBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
		glrDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, in.indices);
		// half-transparent over the middle, from a buffer of indices
		glrEnable(GL_BLEND);
		glrBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
		glrBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
		glrUniform4f(Uniform("colour"), 0.0f, 1.0f, 0.0f, 0.5f);
		static const float middle[16] = {-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
			-0.5f, 0.5f, 0.5f, 0.5f};
		static const unsigned char quadIndices[6] = {0, 1, 2, 0, 2, 3};
		glrBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
		glrBufferData(GL_ARRAY_BUFFER, sizeof(middle), middle, GL_STREAM_DRAW);
		glrVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
		glrVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void *>(8));
		glrDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, quadIndices);
		glrDrawArrays(GL_TRIANGLES, 0, 3);
		// state set after the last draw, which the next frame inherits
		glrBlendFunc(GL_ONE, GL_ONE);
		glrBlendEquation(GL_FUNC_ADD);
		glrBlendColor(0.25f, 0.5f, 0.75f, 1.0f);
		glrDisable(GL_BLEND);
		glrEnable(GL_CULL_FACE);
		glrCullFace(GL_FRONT);
		glrFrontFace(GL_CW);
		glrDisable(GL_CULL_FACE);
		glrDepthFunc(GL_LEQUAL);
		glrDepthMask(GL_FALSE);
		glrDepthRangef(0.25f, 0.75f);
		glrPolygonOffset(1.5f, 2.0f);
		glrStencilFunc(GL_EQUAL, 5, 0x3F);
		glrStencilOp(GL_KEEP, GL_INCR, GL_DECR);
		glrStencilOpSeparate(GL_BACK, GL_ZERO, GL_INVERT, GL_REPLACE);
		glrStencilMask(0x1F);
		glrLineWidth(1.0f);
		glrScissor(1, 2, 3, 4);
		glrVertexAttrib4f(3, 1.0f, 2.0f, 3.0f, 4.0f);
		glrBindRenderbuffer(GL_RENDERBUFFER, 0);
		glrBindBuffer(GL_ARRAY_BUFFER, 0);
	}

	// The state a scene leaves, read straight from GL.
	static std::vector<float> State() {
		static const GLenum ints[] = {GL_BLEND, GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA,
			GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA, GL_CURRENT_PROGRAM, GL_ACTIVE_TEXTURE,
			GL_TEXTURE_BINDING_2D, GL_ARRAY_BUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_FRAMEBUFFER_BINDING,
			GL_UNPACK_ALIGNMENT, GL_CULL_FACE, GL_CULL_FACE_MODE, GL_FRONT_FACE, GL_DEPTH_FUNC, GL_DEPTH_WRITEMASK,
			GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK, GL_STENCIL_FAIL, GL_STENCIL_PASS_DEPTH_FAIL,
			GL_STENCIL_PASS_DEPTH_PASS, GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL,
			GL_STENCIL_BACK_PASS_DEPTH_PASS, GL_STENCIL_WRITEMASK, GL_STENCIL_CLEAR_VALUE, GL_SCISSOR_TEST};
		std::vector<float> out;
		for (GLenum e : ints) {
			GLint v = -1;
			glGetIntegerv(e, &v);
			out.push_back(float(v));
		}
		static const GLenum floats[] = {GL_BLEND_COLOR, GL_DEPTH_RANGE, GL_POLYGON_OFFSET_FACTOR,
			GL_POLYGON_OFFSET_UNITS, GL_LINE_WIDTH, GL_COLOR_CLEAR_VALUE, GL_DEPTH_CLEAR_VALUE, GL_VIEWPORT,
			GL_SCISSOR_BOX};
		for (GLenum e : floats) {
			float v[4] = {-1, -1, -1, -1};
			glGetFloatv(e, v);
			out.insert(out.end(), v, v + 4);
		}
		for (GLuint i = 0; i < 4; i++) {
			GLint enabled = -1, size = -1, stride = -1, buffer = -1;
			glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
			glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
			glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
			glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
			float current[4] = {};
			glGetVertexAttribfv(i, GL_CURRENT_VERTEX_ATTRIB, current);
			out.insert(out.end(), {float(enabled), float(size), float(stride), float(buffer)});
			out.insert(out.end(), current, current + 4);
		}
		static const char *const uniforms[] = {"colour", "tint[0]", "tint[1]", "m", "n", "a3", "a2", "a1", "zero", "nothing"};
		for (const char *name : uniforms) {
			float v[16] = {};
			glGetUniformfv(program, glGetUniformLocation(program, name), v);
			out.insert(out.end(), v, v + 16);
		}
		for (const char *name : {"i2", "i1", "tex"}) {
			GLint v[2] = {};
			glGetUniformiv(program, glGetUniformLocation(program, name), v);
			out.insert(out.end(), {float(v[0]), float(v[1])});
		}
		GLint filter = 0;
		glBindTexture(GL_TEXTURE_2D, texture);
		glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
		out.push_back(float(filter));
		GLint bound = 0;
		glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
		out.push_back(float(bound));
		return out;
	}

	// The recorder as it stands after a swap: what follows is recorded.
	static void AfterASwap() {
		gl_recorder_reset();
		gl_recorder_frame_present(context->Framebuffer(), W, H, false);
	}

	// One frame through the recorder: true when it was handed over as unchanged.
	static bool Frame(const std::function<void()> &draw, bool mayDuplicate = true, unsigned width = W) {
		gl_recorder_frame_begin(context->Framebuffer());
		draw();
		return gl_recorder_frame_present(context->Framebuffer(), width, H, mayDuplicate);
	}

	// How many of `count` frames were duplicates.
	static int Duplicates(int count, const std::function<void()> &draw) {
		int n = 0;
		for (int i = 0; i < count; i++) n += Frame(draw);
		return n;
	}

	static inline GLuint program, texture, offscreen, offscreenColour;
	static inline GLuint buffers[2];
};

TEST_F(GlRecorder, AHeldFrameReplaysToThePicturesAndStateOfDirectCalls) {
	const Inputs in;
	Scene(in);  // directly: the recorder holds nothing outside a frame
	const std::vector<uint8_t> direct = context->ReadPixels();
	const std::vector<float> directState = State();
	ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	// the scene is not a plain fill
	EXPECT_NE(memcmp(&direct[0], &direct[(H / 2 * W + W / 2) * 4], 4), 0);

	context->MakeCurrent();
	Blank();
	const std::vector<uint8_t> blank = context->ReadPixels();
	AfterASwap();
	gl_recorder_frame_begin(context->Framebuffer());
	Scene(in);
	EXPECT_EQ(context->ReadPixels(), blank) << "nothing ran while the frame was held";
	context->MakeCurrent();
	EXPECT_FALSE(gl_recorder_frame_present(context->Framebuffer(), W, H, true));
	EXPECT_EQ(context->ReadPixels(), direct);
	EXPECT_EQ(State(), directState);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlRecorder, ACallThatCannotBeHeldRunsAfterWhatIsHeld) {
	AfterASwap();
	const unsigned before = gl_recorder_stats().runThroughs;
	gl_recorder_frame_begin(context->Framebuffer());
	glrBindFramebuffer(GL_FRAMEBUFFER, context->Framebuffer());
	glrClearColor(0, 1, 0, 1);
	glrClear(GL_COLOR_BUFFER_BIT);
	uint8_t pixel[4] = {};
	glrReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
	EXPECT_EQ(pixel[0], 0);
	EXPECT_EQ(pixel[1], 255) << "the held clear ran before the read";
	EXPECT_EQ(gl_recorder_stats().runThroughs, before + 1);
	EXPECT_STREQ(gl_recorder_stats().lastRunThrough, "glReadPixels");
	// the rest of the frame runs as it comes
	glrClearColor(0, 0, 1, 1);
	glrClear(GL_COLOR_BUFFER_BIT);
	glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
	EXPECT_EQ(pixel[2], 255);
	EXPECT_FALSE(gl_recorder_frame_present(context->Framebuffer(), W, H, true));
}

// An extension's call keeps its place among the held calls: a discard named
// for a framebuffer object is refused while the default framebuffer is bound.
TEST_F(GlRecorder, ADiscardIsHeldInItsPlace) {
	rglgen_resolve_symbols(EglProc);
	if (!__rglgen_glDiscardFramebufferEXT) GTEST_SKIP() << "no GL_EXT_discard_framebuffer";
	AfterASwap();
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	gl_recorder_frame_begin(context->Framebuffer());
	glrBindFramebuffer(GL_FRAMEBUFFER, context->Framebuffer());
	const GLenum depth = GL_DEPTH_ATTACHMENT;
	glrDiscardFramebufferEXT(GL_FRAMEBUFFER, 1, &depth);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "held";
	EXPECT_FALSE(gl_recorder_frame_present(context->Framebuffer(), W, H, true));
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "replayed after the bind";
}

TEST_F(GlRecorder, ClientBytesAreCopiedAtTheCall) {
	const Inputs in;
	Scene(in);
	const std::vector<uint8_t> direct = context->ReadPixels();

	context->MakeCurrent();
	Blank();
	AfterASwap();
	Inputs changing;
	gl_recorder_frame_begin(context->Framebuffer());
	Scene(changing);
	// everything the calls read is overwritten before they run
	memset(static_cast<void *>(&changing), 0x5A, sizeof(changing));
	EXPECT_FALSE(gl_recorder_frame_present(context->Framebuffer(), W, H, true));
	EXPECT_EQ(context->ReadPixels(), direct);
}

// Client vertex arrays are read at the draw: such a draw runs through, and
// with it what is held.
TEST_F(GlRecorder, ADrawFromClientArraysRunsThrough) {
	AfterASwap();
	gl_recorder_frame_begin(context->Framebuffer());
	Inputs in;
	glrBindFramebuffer(GL_FRAMEBUFFER, context->Framebuffer());
	glrClearColor(0, 0, 0, 1);
	glrClear(GL_COLOR_BUFFER_BIT);
	glrUseProgram(program);
	glrUniformMatrix4fv(Uniform("m"), 1, GL_FALSE, in.matrix);
	glrUniform4f(Uniform("colour"), 1, 1, 1, 1);
	glrBindBuffer(GL_ARRAY_BUFFER, 0);
	glrVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, in.quad);
	glrEnableVertexAttribArray(0);
	glrDisableVertexAttribArray(1);
	const unsigned before = gl_recorder_stats().runThroughs;
	glrDrawArrays(GL_TRIANGLE_FAN, 0, 4);
	EXPECT_EQ(gl_recorder_stats().runThroughs, before + 1);
	EXPECT_STREQ(gl_recorder_stats().lastRunThrough, "glDrawArrays");
	glrDisableVertexAttribArray(0);
	EXPECT_FALSE(gl_recorder_frame_present(context->Framebuffer(), W, H, true));
}

// A frame the rule takes: cleared in full, then drawn into the frontend's framebuffer.
void Plain(GLuint fb, const float *colour, GLuint vertexBuffer) {
	glrBindFramebuffer(GL_FRAMEBUFFER, fb);
	glrViewport(0, 0, W, H);
	glrDisable(GL_SCISSOR_TEST);
	glrColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	glrClearColor(0, 0, 0, 1);
	glrClear(GL_COLOR_BUFFER_BIT);
	glrBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
	glrVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
	glrVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void *>(8));
	glrEnableVertexAttribArray(0);
	glrEnableVertexAttribArray(1);
	(void)colour;
	glrDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

TEST_F(GlRecorder, UnchangedFramesAfterFourEqualOnesAreDuplicates) {
	const Inputs in;
	glrBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
	glrBufferData(GL_ARRAY_BUFFER, sizeof(in.quad), in.quad, GL_STATIC_DRAW);
	glrUseProgram(program);
	glrUniformMatrix4fv(Uniform("m"), 1, GL_FALSE, in.matrix);
	glrUniform1f(Uniform("zero"), 0);
	glrUniform1f(Uniform("nothing"), 0);
	float colour[4] = {1, 0, 0, 1};
	const auto frame = [&] {
		glrUniform4fv(Uniform("colour"), 1, colour);
		Plain(context->Framebuffer(), colour, buffers[0]);
	};
	AfterASwap();
	const unsigned held = gl_recorder_stats().framesHeld;
	// the first frame starts from the state the test left, the next from its own
	EXPECT_FALSE(Frame(frame));
	for (int i = 0; i < 4; i++) EXPECT_FALSE(Frame(frame)) << "frame " << i << " is drawn";
	const std::vector<uint8_t> red = context->ReadPixels();
	EXPECT_EQ(red[0], 255);
	EXPECT_EQ(Duplicates(10, frame), 10);
	EXPECT_EQ(gl_recorder_stats().framesHeld, held + 15);
	EXPECT_EQ(context->ReadPixels(), red) << "the picture stays";

	// a changed uniform draws at once, and the new picture stays
	colour[1] = 1;
	EXPECT_FALSE(Frame(frame));
	const std::vector<uint8_t> yellow = context->ReadPixels();
	EXPECT_EQ(yellow[1], 255);
	EXPECT_EQ(Duplicates(3, frame), 0);
	EXPECT_EQ(Duplicates(3, frame), 3);
	EXPECT_EQ(context->ReadPixels(), yellow);

	// a frame of another size draws
	EXPECT_FALSE(Frame(frame, true, W - 1));
	// as does one the caller rules out
	EXPECT_EQ(Duplicates(4, frame), 0);
	EXPECT_FALSE(Frame(frame, false));
}

// After each kind of change the next frame is drawn, to the picture direct
// calls draw, and once it has stayed the same for four frames it repeats.
TEST_F(GlRecorder, EachChangeIsDrawnAsDirectCallsDrawIt) {
	struct Change {
		const char *what;
		std::function<void(Inputs &)> apply;
	};
	const Change changes[] = {
		{"a colour uniform", [](Inputs &in) { in.colour[2] = 1.0f; }},
		{"a moved vertex", [](Inputs &in) { in.quad[4] = 0.5f; }},
		{"a texture upload", [](Inputs &in) { in.texels[0] = 0; }},
		{"a matrix", [](Inputs &in) { in.matrix[12] = 0.25f; }},
		{"indices", [](Inputs &in) { in.indices[5] = 1; }},
	};
	// the pictures direct calls draw, one change after the other
	std::vector<std::vector<uint8_t>> expected;
	Inputs in;
	Scene(in);
	expected.push_back(context->ReadPixels());
	for (const Change &c : changes) {
		c.apply(in);
		Scene(in);
		expected.push_back(context->ReadPixels());
		EXPECT_NE(expected.back(), expected[expected.size() - 2]) << c.what << " shows";
	}

	in = Inputs();
	const auto frame = [&in] { Scene(in); };
	AfterASwap();
	EXPECT_GE(Duplicates(6, frame), 1);
	EXPECT_EQ(Duplicates(2, frame), 2);
	EXPECT_EQ(context->ReadPixels(), expected[0]);
	for (size_t i = 0; i < sizeof(changes) / sizeof(changes[0]); i++) {
		changes[i].apply(in);
		EXPECT_FALSE(Frame(frame)) << changes[i].what;
		EXPECT_EQ(context->ReadPixels(), expected[i + 1]) << changes[i].what;
		EXPECT_EQ(Duplicates(3, frame), 0) << changes[i].what;
		EXPECT_EQ(Duplicates(2, frame), 2) << changes[i].what;
		EXPECT_EQ(context->ReadPixels(), expected[i + 1]) << changes[i].what;
	}
}

// State a duplicate's calls set is set all the same: only draws and clears
// are left out.
TEST_F(GlRecorder, ADuplicateLeavesTheStateItsCallsSet) {
	const Inputs in;
	const auto frame = [&] { Scene(in); };
	Scene(in);
	const std::vector<float> direct = State();
	AfterASwap();
	EXPECT_EQ(Duplicates(4, frame), 0);
	EXPECT_EQ(Duplicates(1, frame), 1);
	// what the frame sets, changed behind the recorder as a frontend might
	glStencilFunc(GL_NEVER, 1, 1);
	glPolygonOffset(9, 9);
	glFrontFace(GL_CCW);
	glBlendColor(0, 0, 0, 0);
	glUniform4f(Uniform("colour"), 0, 0, 0, 0);
	EXPECT_EQ(Duplicates(1, frame), 1);
	EXPECT_EQ(State(), direct);
	// state the frame's clears and draws depend on is read at its start, and
	// more of what a frontend is likely to change
	glUseProgram(0);
	EXPECT_EQ(Duplicates(1, frame), 0);
	EXPECT_EQ(Duplicates(4, frame), 0) << "four frames like the ones before the change";
	EXPECT_EQ(Duplicates(1, frame), 1);
	glStencilMask(0);
	EXPECT_EQ(Duplicates(1, frame), 0);
	EXPECT_EQ(Duplicates(4, frame), 0) << "four frames like the ones before the change";
	EXPECT_EQ(Duplicates(2, frame), 2);
}

TEST_F(GlRecorder, FramesThatCouldDrawAnotherPictureAreNeverDuplicates) {
	const Inputs in;
	glrBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
	glrBufferData(GL_ARRAY_BUFFER, sizeof(in.quad), in.quad, GL_STATIC_DRAW);
	glrUseProgram(program);
	glrUniformMatrix4fv(Uniform("m"), 1, GL_FALSE, in.matrix);
	const float colour[4] = {1, 1, 1, 1};
	const GLuint fb = context->Framebuffer();
	struct Case {
		const char *what;
		std::function<void()> frame;
	};
	const Case cases[] = {
		{"a draw before the clear",
			[&] {
				glrBindFramebuffer(GL_FRAMEBUFFER, fb);
				glrDrawArrays(GL_TRIANGLE_FAN, 0, 4);
				Plain(fb, colour, buffers[0]);
			}},
		{"a clear through a scissor smaller than the frame",
			[&] {
				glrBindFramebuffer(GL_FRAMEBUFFER, fb);
				glrEnable(GL_SCISSOR_TEST);
				glrScissor(0, 0, W, H - 1);
				glrClear(GL_COLOR_BUFFER_BIT);
				glrDrawArrays(GL_TRIANGLE_FAN, 0, 4);
				glrDisable(GL_SCISSOR_TEST);
			}},
		{"a clear with the alpha channel masked",
			[&] {
				glrColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
				glrBindFramebuffer(GL_FRAMEBUFFER, fb);
				glrClear(GL_COLOR_BUFFER_BIT);
				glrDrawArrays(GL_TRIANGLE_FAN, 0, 4);
				glrColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
			}},
		{"a depth test without a depth clear",
			[&] {
				Plain(fb, colour, buffers[0]);
				glrEnable(GL_DEPTH_TEST);
				glrDrawArrays(GL_TRIANGLE_FAN, 0, 4);
				glrDisable(GL_DEPTH_TEST);
			}},
		{"a stencil test after a clear through a partial stencil mask",
			[&] {
				glrStencilMask(0x0F);
				Plain(fb, colour, buffers[0]);
				glrClear(GL_STENCIL_BUFFER_BIT);
				glrEnable(GL_STENCIL_TEST);
				glrDrawArrays(GL_TRIANGLE_FAN, 0, 4);
				glrDisable(GL_STENCIL_TEST);
				glrStencilMask(0xFF);
			}},
		{"a draw into another framebuffer",
			[&] {
				Plain(fb, colour, buffers[0]);
				glrBindFramebuffer(GL_FRAMEBUFFER, offscreen);
				glrDrawArrays(GL_TRIANGLE_FAN, 0, 4);
				glrBindFramebuffer(GL_FRAMEBUFFER, fb);
			}},
		{"a depth test after the cleared depth was discarded",
			[&] {
				Plain(fb, colour, buffers[0]);
				glrDepthMask(GL_TRUE);
				glrClear(GL_DEPTH_BUFFER_BIT);
				const GLenum depth = GL_DEPTH_ATTACHMENT;
				glrDiscardFramebufferEXT(GL_FRAMEBUFFER, 1, &depth);
				glrEnable(GL_DEPTH_TEST);
				glrDrawArrays(GL_TRIANGLE_FAN, 0, 4);
				glrDisable(GL_DEPTH_TEST);
			}},
		{"an error check",
			[&] {
				Plain(fb, colour, buffers[0]);
				glrGetError();
			}},
		{"a buffer under another name, not given anew",
			[&] {
				static int frame;
				Plain(fb, colour, buffers[frame++ & 1]);
			}},
	};
	glrBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
	glrBufferData(GL_ARRAY_BUFFER, sizeof(in.quad), in.quad, GL_STATIC_DRAW);
	for (const Case &c : cases) {
		AfterASwap();
		Frame(c.frame);
		EXPECT_EQ(Duplicates(8, c.frame), 0) << c.what;
	}
	// the same frames with depth cleared, or given buffers anew, are taken
	const Case taken[] = {
		{"a depth test after a depth clear",
			[&] {
				Plain(fb, colour, buffers[0]);
				glrDepthMask(GL_TRUE);
				glrClear(GL_DEPTH_BUFFER_BIT);
				glrEnable(GL_DEPTH_TEST);
				glrDrawArrays(GL_TRIANGLE_FAN, 0, 4);
				glrDisable(GL_DEPTH_TEST);
			}},
		{"buffers of even and odd frames, each given anew",
			[&] {
				static int frame;
				const GLuint b = buffers[frame++ & 1];
				glrBindBuffer(GL_ARRAY_BUFFER, b);
				glrBufferData(GL_ARRAY_BUFFER, sizeof(in.quad), in.quad, GL_STREAM_DRAW);
				Plain(fb, colour, b);
				glrBindBuffer(GL_ARRAY_BUFFER, 0);
			}},
		{"a discard of depth after the last draw",
			[&] {
				Plain(fb, colour, buffers[0]);
				const GLenum depth = GL_DEPTH_ATTACHMENT;
				glrDiscardFramebufferEXT(GL_FRAMEBUFFER, 1, &depth);
			}},
		{"a clear through a scissor over the whole frame",
			[&] {
				glrEnable(GL_SCISSOR_TEST);
				glrScissor(0, 0, W, H);
				glrBindFramebuffer(GL_FRAMEBUFFER, fb);
				glrClear(GL_COLOR_BUFFER_BIT);
				glrDrawArrays(GL_TRIANGLE_FAN, 0, 4);
				glrDisable(GL_SCISSOR_TEST);
			}},
	};
	for (const Case &c : taken) {
		AfterASwap();
		// the first frame starts from what the case before left; the count of
		// frames the rule needs is the duplicates test's
		for (int i = 0; i < 5; i++) Frame(c.frame);
		EXPECT_EQ(Duplicates(4, c.frame), 4) << c.what;
	}
}

TEST_F(GlRecorder, AFrameWithoutASwapIsReplayedAtTheEndOfTheRun) {
	AfterASwap();
	gl_recorder_frame_begin(context->Framebuffer());
	glrBindFramebuffer(GL_FRAMEBUFFER, context->Framebuffer());
	glrClearColor(0, 1, 1, 1);
	glrClear(GL_COLOR_BUFFER_BIT);
	gl_recorder_run_end();
	uint8_t pixel[4] = {};
	glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
	EXPECT_EQ(pixel[0], 0);
	EXPECT_EQ(pixel[1], 255);
	// and the next frame is not held: what ran in between was not recorded
	const unsigned held = gl_recorder_stats().framesHeld;
	EXPECT_FALSE(Frame([] {}));
	EXPECT_EQ(gl_recorder_stats().framesHeld, held);
}

}  // namespace
