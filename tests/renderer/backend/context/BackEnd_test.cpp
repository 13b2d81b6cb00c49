// The back end on a real context: the state cache issues GL calls only for
// what changed (GL state is altered behind its back and read back), culling
// with mirrors, texture units, the default and 2D states, and command lists:
// set-buffer clears, captures at once and through pixel-pack buffers, copies
// into images and the swap.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstring>
#include <string>
#include <vector>

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/gl/gl_caps.h"
#include "renderer/material/ImageLocal.h"
#include "renderer/material/Material.h"
#include "support/EglSuite.h"
#include "support/RendererDoubles.h"

namespace {

using tavro_test::CapturingFiles;
using tavro_test::RendererServices;

// Only for names that yield a single integer. The scissor box and the viewport write four values
// and need an array of their own.
GLint Integer(GLenum name) {
	GLint value = 0;
	glGetIntegerv(name, &value);
	return value;
}

// Returns the red, green, blue and alpha write flags as 0 or 1, in a form that compares and prints
// as a whole.
std::vector<int> ColorWrites() {
	GLboolean mask[4] = {};
	glGetBooleanv(GL_COLOR_WRITEMASK, mask);
	return {mask[0], mask[1], mask[2], mask[3]};
}

// Runs each test with the renderer started on a 64 x 32 ES 3 context and with file writes caught
// in memory. SetUp ends in the default GL state, so the state cache and GL agree when a test
// begins, and tests can then alter GL directly to see which calls the back end makes.
class BackEnd : public tavro_test::EglSuite<64, 32, 3> {
protected:
	void SetUp() override {
		EglSuite::SetUp();
		// A failed assertion in the base only returns from the base's SetUp, so it has to be
		// checked here before anything uses the context.
		if (HasFatalFailure()) return;
		tavro_test::hostGL.loader = Lookup<GLExtension_t>;
		tr.Init();
		// The size must be known before the default state is set, because the scissor box is taken
		// from it.
		glConfig.vidWidth = 64;
		glConfig.vidHeight = 32;
		tr.InitOpenGL();
		context->MakeCurrent();
		oldFiles = fileSystem;
		fileSystem = &files;
		RB_SetDefaultGLState();
	}
	void TearDown() override {
		// Captures still in flight are polled while the context and the in-memory files exist. The
		// slots are global and a fence marks a slot as taken, so any fence left is dropped to keep
		// it from the next test.
		RB_CapturesPoll();
		for (rbCapture_t &slot : rbCaptures) {
			slot.fence = nullptr;
		}
		fileSystem = oldFiles;
		r_programWarm = 0;
		tr.Shutdown();
		glConfig = glconfig_t();
	}
	// Fills the framebuffer: columns below 32 red, the others green.
	void PaintHalves() {
		// glClear obeys the scissor box, so the test is off for the red clear and on, limited to
		// the right half, for the green one. The box is then opened to the full window again, as
		// the default state has it.
		glDisable(GL_SCISSOR_TEST);
		glClearColor(1, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		glEnable(GL_SCISSOR_TEST);
		glScissor(32, 0, 32, 32);
		glClearColor(0, 1, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		glScissor(0, 0, 64, 32);
	}
	RendererServices services;
	CapturingFiles files;
	kaFileSystem *oldFiles = nullptr;
};

// A capture of 4 x 1 pixels across the red-green border, as a TGA body.
const unsigned char borderBody[16] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 255, 0, 255, 0, 255, 0, 255};

// The default rectangle covers columns 30 to 33, two on each side of the border at 32, so a
// shifted or mirrored read shows up in the bytes.
captureRenderCommand_t CaptureCommand(const char *name, int x = 30, int y = 5, int w = 4, int h = 1) {
	captureRenderCommand_t cmd = {};
	cmd.commandId = RC_CAPTURE_RENDER;
	cmd.x = x;
	cmd.y = y;
	cmd.width = w;
	cmd.height = h;
	strcpy(cmd.fileName, name);
	return cmd;
}

void ExpectBorderCapture(const std::vector<unsigned char> &file, const std::string &what) {
	// A TGA header is 18 bytes, followed by 4 pixels of 4 bytes. The size is asserted first
	// because the checks below index into the file. Bytes 12 and 14 are the low bytes of width and
	// height.
	ASSERT_EQ(file.size(), 18u + 16u) << what;
	EXPECT_EQ(file[12], 4) << what;
	EXPECT_EQ(file[14], 1) << what;
	EXPECT_EQ(memcmp(file.data() + 18, borderBody, 16), 0) << what;
}

// ------------------------------------------------------------ the state word

TEST_F(BackEnd, StateWordSetsEachGroup) {
	// Each row gives a state word and the GL state it must produce. The words follow one another
	// without a reset, so groups must also be switched back: depth writes go off in the third row
	// and on again in the fourth. A mask bit turns writing off, DEPTHFUNC_EQUAL wins when
	// DEPTHFUNC_ALWAYS is set too, and COLORMASK covers alpha as well as the three colours.
	struct Case {
		int bits;
		GLint src, dst, depthFunc, depthWrites;
		std::vector<int> colorWrites;
	} cases[] = {
		{0, GL_ONE, GL_ZERO, GL_LEQUAL, GL_TRUE, {1, 1, 1, 1}},
		{0x10065, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ALWAYS, GL_TRUE, {1, 1, 1, 1}},
		{SRCBLEND_DST_COLOR | DSTBLEND_ZERO | DEPTHFUNC_EQUAL | DEPTHMASK, GL_DST_COLOR, GL_ZERO, GL_EQUAL, GL_FALSE,
			{1, 1, 1, 1}},
		{SRCBLEND_ALPHA_SATURATE | DSTBLEND_ONE_MINUS_DST_ALPHA | DEPTHFUNC_EQUAL | DEPTHFUNC_ALWAYS | REDMASK |
				ALPHAMASK,
			GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_DST_ALPHA, GL_EQUAL, GL_TRUE, {0, 1, 1, 0}},
		{SRCBLEND_ZERO | DSTBLEND_SRC_COLOR | DEPTHMASK | COLORMASK, GL_ZERO, GL_SRC_COLOR, GL_LEQUAL, GL_FALSE,
			{0, 0, 0, 0}},
	};
	for (const Case &c : cases) {
		GL_State(c.bits);
		EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), c.src) << c.bits;
		EXPECT_EQ(Integer(GL_BLEND_DST_RGB), c.dst) << c.bits;
		EXPECT_EQ(Integer(GL_DEPTH_FUNC), c.depthFunc) << c.bits;
		EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), c.depthWrites) << c.bits;
		EXPECT_EQ(ColorWrites(), c.colorWrites) << c.bits;
		EXPECT_EQ(backEnd.glStateBits, c.bits);
	}
}

TEST_F(BackEnd, StateWordSkipsWhatDidNotChange) {
	// The word differs from the tampered state in source blend, depth function, depth writes and
	// colour mask, so each group shows whether it was issued. The destination blend is GL_ONE in
	// both and tells nothing.
	const int word = SRCBLEND_SRC_ALPHA | DSTBLEND_ONE | DEPTHFUNC_EQUAL | DEPTHMASK;
	GL_State(word);
	// GL changed behind the cache's back shows which calls are made
	auto tamper = [] {
		glBlendFunc(GL_ONE, GL_ONE);
		glDepthFunc(GL_NEVER);
		glDepthMask(GL_TRUE);
		glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
	};
	tamper();
	GL_State(word);
	EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_ONE) << "the same word issues nothing";
	EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_NEVER);
	EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE);

	GL_State(word | GREENMASK);
	// The tampered mask had alpha off as well, so alpha reading 1 proves that the mask was really
	// issued and not just left over.
	EXPECT_EQ(ColorWrites(), (std::vector<int>{1, 0, 1, 1})) << "only the colour mask changed";
	EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_ONE);
	EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_NEVER);

	// DEPTHFUNC_EQUAL still takes precedence, so the function wanted is the same as before. It is
	// issued again because the comparison is made on the changed bits, not on the resulting
	// function.
	GL_State(word | GREENMASK | DEPTHFUNC_ALWAYS);
	EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_EQUAL) << "a depth bit changed: the function is set again";
	EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_ONE);

	// after a cleared delta, and with caching off, every group is applied
	for (int pass = 0; pass < 2; pass++) {
		tamper();
		if (pass == 0) {
			GL_ClearStateDelta();
		} else {
			// The cached word equals the one passed next, so in this pass only the variable can
			// cause the calls to be made.
			r_useStateCaching.SetBool(false);
		}
		GL_State(word);
		EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA) << pass;
		EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GL_ONE) << pass;
		EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_EQUAL) << pass;
		EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_FALSE) << pass;
		EXPECT_EQ(ColorWrites(), (std::vector<int>{1, 1, 1, 1})) << pass;
	}
}

// The source field is the lowest hex digit and the destination field the next one, so 0xF5 has a
// valid source and a bad destination. A bad field must raise the error before the word is stored.
TEST_F(BackEnd, InvalidBlendFieldsAreErrors) {
	GL_State(0);
	struct Case {
		int bits;
		const char *error;
	} cases[] = {
		{2, "GL_State: invalid src blend state bits\n"},
		{10, "GL_State: invalid src blend state bits\n"},
		{15 | DEPTHMASK, "GL_State: invalid src blend state bits\n"},
		{0x10, "GL_State: invalid dst blend state bits\n"},
		{0x90, "GL_State: invalid dst blend state bits\n"},
		{0xF5, "GL_State: invalid dst blend state bits\n"},
	};
	for (const Case &c : cases) {
		EXPECT_THROW(GL_State(c.bits), kaException) << c.bits;
		EXPECT_EQ(services.services.common.lastError, c.error) << c.bits;
		EXPECT_EQ(backEnd.glStateBits, 0) << "the cache keeps the last good word";
		// The third word also carries DEPTHMASK. Depth writes still being on shows that the error
		// comes before the depth group is applied.
		EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE) << c.bits;
	}
}

// ------------------------------------------------------------ culling and texture units

TEST_F(BackEnd, CullingFollowsMirrorViews) {
	// CT_FRONT_SIDED culls GL_FRONT and CT_BACK_SIDED culls GL_BACK. A mirror view reverses the
	// winding, so the two are swapped there.
	GL_Cull(CT_FRONT_SIDED);
	EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
	EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT) << "the first cull after the default state applies";
	GL_Cull(CT_BACK_SIDED);
	EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_BACK);

	viewDef_s mirror = {};
	mirror.isMirror = true;
	backEnd.viewDef = &mirror;
	// The cache keeps only the cull type, not whether the view was a mirror. Minus one matches no
	// type, so the next call is sure to be applied for the new view.
	backEnd.faceCulling = -1;
	GL_Cull(CT_FRONT_SIDED);
	EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_BACK);
	GL_Cull(CT_BACK_SIDED);
	EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);
	// The view is local to this test, and the checks below expect unmirrored culling.
	backEnd.viewDef = nullptr;

	GL_Cull(CT_TWO_SIDED);
	EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
	// Culling is turned on behind the cache's back; a repeated two-sided call must leave it on.
	glEnable(GL_CULL_FACE);
	GL_Cull(CT_TWO_SIDED);
	EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "disabled once only";
	glDisable(GL_CULL_FACE);
	GL_Cull(CT_FRONT_SIDED);
	EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "back from two-sided";
	EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);

	// a view start forgets the culling: it may follow two-sided drawing
	GL_Cull(CT_TWO_SIDED);
	// With the type forgotten, GL_Cull can't know that culling was disabled, so it has to enable
	// it again and not just set the face.
	backEnd.faceCulling = -1;
	GL_Cull(CT_FRONT_SIDED);
	EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(BackEnd, TextureUnitsAndEnvironments) {
	EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
	EXPECT_EQ(backEnd.currentTmu, 0);
	for (int unit = 0; unit < glConfig.maxTextureUnits; unit++) {
		EXPECT_EQ(backEnd.tmu[unit].texEnv, 0x2100) << unit;
	}
	GL_SelectTexture(3);
	EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
	// GL is moved to unit 0 while the cache still says 3, so an unwanted second selection would be
	// visible.
	glActiveTexture(GL_TEXTURE0);
	GL_SelectTexture(3);
	EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0) << "the cached unit is not selected again";
	// The cached unit is 3, so this call is issued and brings the cache and GL back together.
	GL_SelectTexture(0);

	// A unit outside the range gives a warning, not an error, and the cached unit stays at 0.
	for (int unit : {8, -1, 100}) {
		GL_SelectTexture(unit);
		EXPECT_EQ(services.services.common.warnings.back(), "GL_SelectTexture: unit = " + std::to_string(unit));
		EXPECT_EQ(backEnd.currentTmu, 0);
	}

	// Texture environments do not exist in ES, so the values are only recorded for the current
	// unit.
	for (int env : {0x8570, 0x2101, 0x2100, 0x1E01, 0x0104}) {
		GL_TexEnv(env);
		EXPECT_EQ(backEnd.tmu[0].texEnv, env);
	}
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "no GL call is made";
	// 0x1234 is 4660 in decimal, as the message prints it. The last valid environment stays
	// recorded.
	EXPECT_THROW(GL_TexEnv(0x1234), kaException);
	EXPECT_EQ(services.services.common.lastError, "GL_TexEnv: invalid env '4660' passed\n");
	EXPECT_EQ(backEnd.tmu[0].texEnv, 0x0104);
}

TEST_F(BackEnd, DefaultAndTwoDimensionalStates) {
	glDisable(GL_DEPTH_TEST);
	glEnable(GL_STENCIL_TEST);
	glDepthFunc(GL_NEVER);
	glScissor(1, 2, 3, 4);
	glActiveTexture(GL_TEXTURE5);
	// Any non-null pointer will do here, as the default state must only clear it. It does not
	// point to a program and must not be used as one.
	backEnd.currentProgram = reinterpret_cast<shaderProgram_s *>(&backEnd);
	RB_SetDefaultGLState();
	EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
	EXPECT_TRUE(glIsEnabled(GL_BLEND));
	EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
	EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
	EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
	// With both faces culled no triangle would be drawn, so drawing code has to call GL_Cull
	// first.
	EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT_AND_BACK);
	EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_ALWAYS);
	EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
	GLint box[4] = {};
	glGetIntegerv(GL_SCISSOR_BOX, box);
	EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{0, 0, 64, 32}));
	EXPECT_EQ(backEnd.currentProgram, nullptr);
	// The flag makes the next GL_State apply every group, whatever word is cached.
	EXPECT_TRUE(backEnd.forceGlState);

	glViewport(3, 3, 5, 5);
	RB_SetGL2D();
	GLint viewport[4] = {};
	glGetIntegerv(GL_VIEWPORT, viewport);
	EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{0, 0, 64, 32}));
	// This word stands for alpha blending with a depth function that always passes. The 2D state
	// also turns the depth test itself off.
	EXPECT_EQ(backEnd.glStateBits, 0x10065);
	EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
	EXPECT_EQ(backEnd.faceCulling, CT_TWO_SIDED);
	EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
	EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

// ------------------------------------------------------------ command lists

TEST_F(BackEnd, LoneNoOpHeadDoesNothing) {
	emptyCommand_t head = {RC_NOP, nullptr};
	// A time of -5 can't come from the clock, so finding it unchanged shows that the run returned
	// before taking its start time.
	backEndStartTime = -5;
	glDepthFunc(GL_NEVER);
	// Takes any picture left from before, so that the check at the end sees only this run.
	tr.TakePicture();
	RB_ExecuteBackEndCommands(&head);
	EXPECT_EQ(backEndStartTime, -5);
	EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_NEVER) << "no default state";
	EXPECT_EQ(tr.TakePicture(), DISPLAY_NO_PICTURE);
}

// The exact text "0" means no clear, while "0.0" is a single number like "1" and clears to the
// default colour, 0.4, 0 and 0.25 or 102, 0 and 64 in bytes. Three numbers give the colour and win
// over r_showOverDraw, and "2" gives black. With "0" the debug variables still force a clear:
// white for overdraw, the default colour for the other two.
TEST_F(BackEnd, SetBufferClearsAsTheVariablesSay) {
	struct Case {
		const char *clear;
		kaCVar *debugSwitch;
		int r, g, b;  // -1: not cleared
	} cases[] = {
		{"0", nullptr, -1, -1, -1},
		{"0.0", nullptr, 102, 0, 64},
		{"1", nullptr, 102, 0, 64},
		{"1 0 0", nullptr, 255, 0, 0},
		{"0 0 1", &r_showOverDraw, 0, 0, 255},
		{"2", nullptr, 0, 0, 0},
		{"0", &r_showOverDraw, 255, 255, 255},
		{"0", &r_lockSurfaces, 102, 0, 64},
		{"0", &r_singleArea, 102, 0, 64},
	};
	for (const Case &c : cases) {
		r_clear.SetString(c.clear);
		if (c.debugSwitch) c.debugSwitch->SetString("1");
		// Green of 0.9 reads back as about 230, which no expected clear colour has, so it tells an
		// untouched framebuffer from a cleared one.
		glClearColor(0.2f, 0.9f, 0.2f, 1.0f);
		glClear(GL_COLOR_BUFFER_BIT);
		// The set-buffer command hangs behind a no-op head, since a list that is only a no-op is
		// left at once.
		emptyCommand_t head = {RC_NOP, nullptr};
		setBufferCommand_t set = {};
		set.commandId = RC_SET_BUFFER;
		set.frameNumber = 77;
		head.next = &set;
		RB_ExecuteBackEndCommands(&head);
		EXPECT_EQ(backEnd.frameNumber, 77);
		const std::vector<uint8_t> px = context->ReadPixels();
		if (c.r < 0) {
			EXPECT_NEAR(px[1], 230, 1) << c.clear << " left as it was";
		} else {
			EXPECT_NEAR(px[0], c.r, 1) << c.clear;
			EXPECT_NEAR(px[1], c.g, 1) << c.clear;
			EXPECT_NEAR(px[2], c.b, 1) << c.clear;
			EXPECT_EQ(px[3], 255) << c.clear;
		}
		if (c.debugSwitch) c.debugSwitch->SetString("0");
	}
}

TEST_F(BackEnd, CommandsRunInListOrder) {
	// without the ES 3 entry points every capture is read at once
	const gl_caps_t caps = glCaps;
	// Without a fence function both captures are written during the run, so the order of the files
	// shows the order of the commands. The saved copy is put back after the run.
	glCaps.glFenceSync = nullptr;
	// The host's clock is in microseconds: 5000000 becomes the 5000 milliseconds expected for the
	// start and finish times.
	tavro_test::hostGL.microseconds = 5000000;
	PaintHalves();

	emptyCommand_t head = {RC_NOP, nullptr};
	captureRenderCommand_t before = CaptureCommand("before.tga");
	setBufferCommand_t set = {};
	set.commandId = RC_SET_BUFFER;
	set.frameNumber = 2;
	captureRenderCommand_t after = CaptureCommand("after.tga");
	viewDef_s view = {};
	drawViewCommand_t draw = {};
	draw.commandId = RC_DRAW_VIEW;
	draw.viewDef = &view;
	swapBuffersCommand_t swap = {};
	swap.commandId = RC_SWAP_BUFFERS;
	head.next = &before;
	before.next = &set;
	set.next = &after;
	after.next = &draw;
	draw.next = &swap;
	r_clear.SetString("0 0 1");
	RB_ExecuteBackEndCommands(&head);
	glCaps = caps;

	ASSERT_EQ(files.writes.size(), 2u);
	EXPECT_EQ(files.writes[0].first, "before.tga");
	ExpectBorderCapture(files.writes[0].second, "before the clear");
	EXPECT_EQ(files.writes[1].first, "after.tga");
	// TGA stores blue first, so a pixel cleared to blue begins with 255 and then 0.
	const std::vector<unsigned char> &blue = files.writes[1].second;
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(blue[18 + i * 4], 255) << "after the clear";
		EXPECT_EQ(blue[18 + i * 4 + 1], 0);
	}
	EXPECT_EQ(backEnd.frameNumber, 2);
	EXPECT_EQ(backEnd.viewDef, &view) << "the draw-view command's view is drawn";
	// The back end keeps the pointer to the last view drawn, and this one is local to the test.
	backEnd.viewDef = nullptr;
	EXPECT_EQ(tr.TakePicture(), DISPLAY_NEW_PICTURE);
	EXPECT_EQ(backEndStartTime, 5000);
	EXPECT_EQ(backEndFinishTime, 5000);
	EXPECT_EQ(backEnd.c.msec, 0) << "the host's clock stands still within a frame";

	// The list is walked through the next pointers, so the unknown number 9 is met after the no-op
	// head and raises the error.
	emptyCommand_t bad = {9, nullptr};
	head.next = &bad;
	EXPECT_THROW(RB_ExecuteBackEndCommands(&head), kaException);
	EXPECT_EQ(services.services.common.lastError, "RB_ExecuteBackEndCommands: bad commandId");
}

TEST_F(BackEnd, CapturesLandOnALaterRun) {
	ASSERT_NE(glCaps.glFenceSync, nullptr);
	PaintHalves();
	for (int i = 0; i < 4; i++) {
		// Each capture takes a free slot, starts a read into that slot's buffer and leaves a
		// fence. The file is written only when a later poll finds the fence passed.
		const captureRenderCommand_t cmd = CaptureCommand(("slot" + std::to_string(i) + ".tga").c_str());
		RB_CaptureRender(&cmd);
	}
	EXPECT_TRUE(files.writes.empty()) << "four captures in flight";
	for (const rbCapture_t &slot : rbCaptures) {
		EXPECT_NE(slot.fence, nullptr);
		EXPECT_NE(slot.pixelPackBuffer, 0u);
	}
	// All four slots are taken, so this capture can't wait for one and is read directly. Its file
	// is therefore written before those of the four older captures.
	const captureRenderCommand_t fifth = CaptureCommand("fifth.tga");
	RB_CaptureRender(&fifth);
	ASSERT_EQ(files.writes.size(), 1u) << "the fifth is read at once";
	EXPECT_EQ(files.writes[0].first, "fifth.tga");
	ExpectBorderCapture(files.writes[0].second, "fifth");
	// A width of zero and a negative height must both be turned away before a slot or a file is
	// used.
	for (const captureRenderCommand_t &empty : {CaptureCommand("none.tga", 0, 0, 0, 4), CaptureCommand("none.tga", 0, 0, 4, -1)}) {
		RB_CaptureRender(&empty);
	}
	EXPECT_EQ(files.writes.size(), 1u) << "empty captures are ignored";

	// the next run polls the fences before its commands
	glClearColor(0, 0, 1, 1);
	// The framebuffer is overwritten with blue before the poll. If the files still show the red
	// and green border, the pixels were taken when the capture was made and not when it was
	// written.
	glClear(GL_COLOR_BUFFER_BIT);
	// Waiting for GL to finish ensures that all four fences have passed, so that a single poll in
	// the next run delivers every file.
	glFinish();
	emptyCommand_t head = {RC_NOP, nullptr};
	swapBuffersCommand_t swap = {};
	swap.commandId = RC_SWAP_BUFFERS;
	head.next = &swap;
	RB_ExecuteBackEndCommands(&head);
	ASSERT_EQ(files.writes.size(), 5u);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(files.writes[1 + i].first, "slot" + std::to_string(i) + ".tga");
		ExpectBorderCapture(files.writes[1 + i].second, files.writes[1 + i].first);
		EXPECT_EQ(rbCaptures[i].fence, nullptr);
	}
	// A pack buffer left bound would turn the pointer of the next glReadPixels into an offset
	// within that buffer.
	EXPECT_EQ(Integer(GL_PIXEL_PACK_BUFFER_BINDING), 0);
}

TEST_F(BackEnd, CopyRenderFillsTheImage) {
	PaintHalves();
	tavro_test::TestImage &image = services.images.images["_scratch"];
	GLuint texture = 0;
	glGenTextures(1, &texture);
	// The image gets a real texture, so that the copy has storage to write to and its contents can
	// be read back through GL.
	image.textureName = int(texture);
	image.kind = TT_2D;

	copyRenderCommand_t copy = {};
	copy.commandId = RC_COPY_RENDER;
	copy.x = 30;
	copy.y = 0;
	copy.width = 4;
	copy.height = 4;
	copy.image = &image;
	emptyCommand_t head = {RC_NOP, &copy};
	// The skipped run comes first, with the counter still at zero, and the same list is then run
	// again with copies allowed.
	r_skipCopyTexture.SetBool(true);
	RB_ExecuteBackEndCommands(&head);
	EXPECT_EQ(backEnd.c.copyFrameBuffer, 0) << "copies skipped";
	r_skipCopyTexture.SetBool(false);
	RB_ExecuteBackEndCommands(&head);
	EXPECT_EQ(backEnd.c.copyFrameBuffer, 1);
	EXPECT_EQ(image.uploadedWidth, 4);

	GLuint fbo = 0;
	// ES has no call to read a texture directly, so it is attached to a framebuffer and read from
	// there. The context's own framebuffer must be bound again afterwards.
	glGenFramebuffers(1, &fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
	unsigned char px[16] = {};
	glReadPixels(0, 0, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
	glBindFramebuffer(GL_FRAMEBUFFER, context->Framebuffer());
	glDeleteFramebuffers(1, &fbo);
	glDeleteTextures(1, &texture);
	// Pixels read from GL come as red, green, blue, alpha: columns 30 and 31 are red, 32 and 33
	// green.
	const unsigned char expected[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
	EXPECT_EQ(memcmp(px, expected, 16), 0);

	copy.image = nullptr;
	RB_ExecuteBackEndCommands(&head);
	EXPECT_EQ(backEnd.c.copyFrameBuffer, 1) << "a copy without image does nothing";
}

TEST_F(BackEnd, SwapPresentsUnlessDrawingToTheFrontBuffer) {
	emptyCommand_t head = {RC_NOP, nullptr};
	swapBuffersCommand_t swap = {};
	swap.commandId = RC_SWAP_BUFFERS;
	head.next = &swap;
	// TakePicture hands over the pending picture and clears it, so an earlier one must be taken
	// first.
	tr.TakePicture();
	RB_ExecuteBackEndCommands(&head);
	EXPECT_EQ(tr.TakePicture(), DISPLAY_NEW_PICTURE);
	r_frontBuffer.SetBool(true);
	RB_ExecuteBackEndCommands(&head);
	EXPECT_EQ(tr.TakePicture(), DISPLAY_NO_PICTURE) << "drawn into the front buffer";
	r_frontBuffer.SetBool(false);

	r_showImages.SetInteger(1);
	// Empties the printed text, so that the comparison below sees only the line from this run. The
	// time is 0 because the host's clock does not move.
	services.TakePrinted();
	RB_ExecuteBackEndCommands(&head);
	EXPECT_EQ(services.TakePrinted(), "0 msec to draw all images\n");
	r_showImages.SetInteger(0);

	// the alpha-channel step leaves the enables as they were
	r_fillWindowAlphaChan.SetInteger(1);
	glBindTexture(GL_TEXTURE_2D, 0);
	// Called directly, so the enables and the blend function can be seen as this step leaves them,
	// with no command run around it.
	RB_SwapBuffers(&swap);
	EXPECT_TRUE(glIsEnabled(GL_BLEND));
	EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
	EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_ONE);
	EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GL_ONE);
	EXPECT_TRUE(backEnd.forceGlState) << "the cache no longer knows the blend function";
	EXPECT_EQ(tr.TakePicture(), DISPLAY_NEW_PICTURE);
	r_fillWindowAlphaChan.SetInteger(-1);
}

TEST_F(BackEnd, ShowImagesBindsEveryImageWithATexture) {
	// This test needs images that really hold textures, so the real image manager takes the place
	// of the test double until the end.
	globalImages = &imageManager;
	imageManager.Init();
	kaImage *loaded = imageManager.AllocImage("loaded");
	const unsigned char white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
	loaded->GenerateImage(white, 2, 2, TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT);
	kaImage *unloaded = imageManager.AllocImage("unloaded");
	// The counts are taken after the upload, which may bind the image itself, so that only the
	// binds made by RB_ShowImages are compared.
	const int loadedBinds = loaded->bindCounter, whiteBinds = imageManager.imgWhite->bindCounter;
	services.TakePrinted();
	RB_ShowImages();
	EXPECT_EQ(loaded->bindCounter, loadedBinds + 1);
	EXPECT_EQ(unloaded->bindCounter, 0) << "an image without texture is not loaded for this";
	EXPECT_EQ(imageManager.imgWhite->bindCounter, whiteBinds + 1);
	EXPECT_EQ(backEnd.faceCulling, CT_TWO_SIDED) << "drawn in the 2D state";
	EXPECT_EQ(services.TakePrinted(), "0 msec to draw all images\n");
	imageManager.Shutdown();
	globalImages = &services.images;
}

TEST_F(BackEnd, RunEndsWithNoTextureBound) {
	GLuint texture = 0;
	glGenTextures(1, &texture);
	emptyCommand_t head = {RC_NOP, nullptr};
	// A copy command without an image does nothing, but it keeps the list from being a lone no-op,
	// so the run goes through its start and end steps.
	copyRenderCommand_t copy = {};
	copy.commandId = RC_COPY_RENDER;
	head.next = &copy;
	// a texture bound during the run, as an image's Bind leaves it
	glBindTexture(GL_TEXTURE_2D, texture);
	// The cached name is set along with the GL binding. After the run both must be cleared, with
	// -1 for nothing bound, or a later bind of the same texture could be skipped as already done.
	backEnd.tmu[0].current2DMap = int(texture);
	RB_ExecuteBackEndCommands(&head);
	EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
	EXPECT_EQ(backEnd.tmu[0].current2DMap, -1);
	glDeleteTextures(1, &texture);
}

}  // namespace
