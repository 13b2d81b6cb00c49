// The state manager on a real context: where it finds the frontend's
// framebuffer and entry points, what bind and unbind leave in GL, and the
// extension entry points it resolves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "renderer/gl/glsm.h"
#include "renderer/gl/rglgen_symbols.h"
#include "support/EglSuite.h"

namespace {

// Points at the running test's context. The two callbacks below have plain C signatures and carry
// no object, so SetUp must set this before the state manager can call them.
tavro_test::EglContext *gl;

uintptr_t CurrentFramebuffer() { return gl->Framebuffer(); }
GLExtension_t ProcAddress(const char *name) {
	return reinterpret_cast<GLExtension_t>(gl->GetProcAddress(name));
}

// Where a host's request keeps the two functions the frontend fills in.
glsmFramebuffer_t frontendFramebuffer;
// Both slots have to outlive SetUp. Init is given their addresses, not their values, and the state
// manager reads through them later, whereas the params struct that carries the addresses is a
// local.
glsmProcAddress_t frontendProcAddress;

// Returns the first value of a query. The array holds four because glGetIntegerv writes as many
// values as the name has, and it starts at zero, so a name that GL rejects reads as 0.
GLint Integer(GLenum pname) {
	GLint v[4] = {};
	glGetIntegerv(pname, v);
	return v[0];
}

// Brings the state manager up on a real context in the order a host would: init, reset, set-up.
// The tests then compare what the rgl wrappers recorded with what plain gl calls read back from
// the driver.
class Glsm : public tavro_test::EglSuite<32, 16, 3> {
protected:
	void SetUp() override {
		EglSuite::SetUp();
		// A fatal assertion in the base only returns from the base's own SetUp, so this check
		// keeps the rest from running on a context that was never made.
		if (HasFatalFailure()) return;
		gl = context;
		// Nulling the slots drops what the previous test left in them and shows that init succeeds
		// on the addresses alone, before either function exists.
		frontendFramebuffer = nullptr;
		frontendProcAddress = nullptr;
		glsmContextParams_t params = {&frontendFramebuffer, &frontendProcAddress};
		ASSERT_TRUE(glsm_ctl(GLSM_CTL_STATE_CONTEXT_INIT, &params));
		// the frontend fills them in once it grants the context
		frontendFramebuffer = CurrentFramebuffer;
		frontendProcAddress = ProcAddress;
		// Reset has to follow the filling of the slots, because it resolves the extension pointers
		// through the loader found there. Set-up then creates the texture array that binding
		// records go into.
		ASSERT_TRUE(glsm_ctl(GLSM_CTL_STATE_CONTEXT_RESET, nullptr));
		ASSERT_TRUE(glsm_ctl(GLSM_CTL_STATE_SETUP, nullptr));
	}
	void TearDown() override {
		glsm_ctl(GLSM_CTL_STATE_UNBIND, nullptr);
		glsm_ctl(GLSM_CTL_STATE_CONTEXT_DESTROY, nullptr);
		context->MakeCurrent();
	}
	// What a frontend might leave behind between two frames (bind enables
	// only what was recorded and leaves other capabilities alone).
	void Scribble() {
		// Each value here differs from what a bind with nothing recorded should produce: an
		// enabled attribute, a non-zero viewport and clear colour, a texture on unit 2, and
		// framebuffer 0 in place of the frontend's.
		glEnableVertexAttribArray(3);
		glViewport(1, 2, 3, 4);
		glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
		GLuint texture = 0;
		glGenTextures(1, &texture);
		glActiveTexture(GL_TEXTURE2);
		glBindTexture(GL_TEXTURE_2D, texture);
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
	}
};

TEST_F(Glsm, ContextInitTakesWhereTheFrontendLeavesItsFunctions) {
	EXPECT_EQ(glsm_get_current_framebuffer(), context->Framebuffer()) << "read through the request";
	frontendFramebuffer = nullptr;
	// The slot is read on each call, so a null function gives framebuffer 0 instead of being
	// called.
	EXPECT_EQ(glsm_get_current_framebuffer(), 0u) << "none yet";

	// Init needs both addresses. Each half is left out in turn, and then the whole struct.
	glsmContextParams_t params = {&frontendFramebuffer, nullptr};
	EXPECT_FALSE(glsm_ctl(GLSM_CTL_STATE_CONTEXT_INIT, &params)) << "half a request";
	params = {nullptr, &frontendProcAddress};
	EXPECT_FALSE(glsm_ctl(GLSM_CTL_STATE_CONTEXT_INIT, &params));
	EXPECT_FALSE(glsm_ctl(GLSM_CTL_STATE_CONTEXT_INIT, nullptr));
	frontendFramebuffer = CurrentFramebuffer;
	// Had a refused init stored its params, the state manager would now hold a null address or
	// none, and the function put back in the original slot would not be found.
	EXPECT_EQ(glsm_get_current_framebuffer(), context->Framebuffer()) << "the refused ones changed nothing";
}

TEST_F(Glsm, BindWithNothingRecordedGivesTheEngineAClearSlate) {
	Scribble();
	ASSERT_TRUE(glsm_ctl(GLSM_CTL_STATE_BIND, nullptr));
	for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_SCISSOR_TEST, GL_CULL_FACE, GL_STENCIL_TEST}) {
		EXPECT_FALSE(glIsEnabled(cap)) << "capability 0x" << std::hex << cap;
	}
	for (GLuint i = 0; i < 8; i++) {
		// Starts at the opposite of the expected value, so a query that writes nothing fails the
		// check. The viewport and clear colour arrays below are preset for the same reason.
		GLint enabled = 1;
		glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
		EXPECT_EQ(enabled, 0) << "attribute " << i;
	}
	EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), GLint(context->Framebuffer()));
	EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
	GLint viewport[4] = {-1, -1, -1, -1};
	glGetIntegerv(GL_VIEWPORT, viewport);
	// The bitwise OR of the four is 0 only when each of them is 0.
	EXPECT_EQ(viewport[0] | viewport[1] | viewport[2] | viewport[3], 0);
	GLfloat clear[4] = {1, 1, 1, 1};
	glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
	EXPECT_EQ(clear[0] + clear[1] + clear[2] + clear[3], 0.0f);
	// the units the engine samples from; the frontend's others stay its own
	const GLint units = std::min(Integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 8);
	for (GLint i = 0; i < units; i++) {
		glActiveTexture(GLenum(GL_TEXTURE0 + i));
		ASSERT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0) << "unit " << i;
	}
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Glsm, BindReappliesWhatTheWrappersRecorded) {
	GLuint texture = 0, buffer = 0;
	glGenTextures(1, &texture);
	glGenBuffers(1, &buffer);
	// The wrappers take SGL_ capability numbers while plain glIsEnabled takes GL enums, so the two
	// kinds must not be swapped in these tests.
	rglEnable(SGL_BLEND);
	rglEnable(SGL_CULL_FACE);
	rglBlendFunc(GL_SRC_ALPHA, GL_ONE);
	rglCullFace(GL_FRONT);
	rglViewport(4, 5, 6, 7);
	rglClearColor(0.25f, 0.5f, 0.75f, 1.0f);
	rglActiveTexture(GL_TEXTURE1);
	rglBindTexture(GL_TEXTURE_2D, texture);
	rglBindBuffer(GL_ARRAY_BUFFER, buffer);
	rglEnableVertexAttribArray(2);
	// Three floats make the stride of 12 bytes, and 24 is a byte offset into the buffer, two
	// vertices in. It is an offset only because the buffer was bound first; the recorded pointer
	// belongs to that buffer.
	rglVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 12, reinterpret_cast<const void *>(24));
	rglStencilMask(0x0F);
	EXPECT_TRUE(rglIsEnabled(SGL_BLEND));
	EXPECT_FALSE(rglIsEnabled(SGL_DEPTH_TEST));
	// A number that stands for no capability answers false.
	EXPECT_FALSE(rglIsEnabled(99));

	glsm_ctl(GLSM_CTL_STATE_UNBIND, nullptr);
	// Scribble and the plain gl calls after it change the driver's state behind the wrappers'
	// backs. Attribute 2, for example, gets size 4 with no buffer, so reading size 3 later can
	// only come from the record.
	Scribble();
	glDisableVertexAttribArray(2);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
	ASSERT_TRUE(glsm_ctl(GLSM_CTL_STATE_BIND, nullptr));

	EXPECT_TRUE(glIsEnabled(GL_BLEND));
	EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
	EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
	EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
	EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GL_ONE);
	EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);
	EXPECT_EQ(Integer(GL_STENCIL_WRITEMASK), 0x0F);
	GLint viewport[4];
	glGetIntegerv(GL_VIEWPORT, viewport);
	EXPECT_EQ(viewport[0], 4);
	EXPECT_EQ(viewport[3], 7);
	EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
	// This query reads the active unit, so it depends on the check above that unit 1 is active
	// again.
	EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), GLint(texture));
	EXPECT_EQ(Integer(GL_ARRAY_BUFFER_BINDING), GLint(buffer));
	GLint enabled = 0, size = 0;
	glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
	glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
	EXPECT_EQ(enabled, 1);
	EXPECT_EQ(size, 3) << "the recorded pointer is set again over its buffer";
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	glDeleteTextures(1, &texture);
	glDeleteBuffers(1, &buffer);
}

TEST_F(Glsm, UnbindLeavesGlAsTheFrontendExpects) {
	// The recorded values differ from GL's defaults, such as a depth range of 0.25 to 0.5 against
	// 0 to 1, so the checks after unbind can tell a reset from a value that was never touched.
	rglEnable(SGL_DEPTH_TEST);
	rglEnable(SGL_STENCIL_TEST);
	rglDepthRange(0.25, 0.5);
	rglDepthFunc(GL_ALWAYS);
	rglStencilFunc(GL_EQUAL, 3, 0xFF);
	rglFrontFace(GL_CW);
	GLuint texture = 0;
	glGenTextures(1, &texture);
	// a unit above the engine's eight that the wrappers were told of is walked too
	ASSERT_GT(Integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 12);
	rglActiveTexture(GL_TEXTURE12);
	rglBindTexture(GL_TEXTURE_2D, texture);
	rglActiveTexture(GL_TEXTURE3);
	rglBindTexture(GL_TEXTURE_2D, texture);
	ASSERT_TRUE(glsm_ctl(GLSM_CTL_STATE_BIND, nullptr));
	// Plain glActiveTexture moves the driver's unit without telling the wrappers. Unit 3, the last
	// one they recorded, is made active again before unbind so that the two agree.
	glActiveTexture(GL_TEXTURE12);
	EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), GLint(texture));
	glActiveTexture(GL_TEXTURE3);
	ASSERT_TRUE(glsm_ctl(GLSM_CTL_STATE_UNBIND, nullptr));
	glActiveTexture(GL_TEXTURE12);
	EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
	glActiveTexture(GL_TEXTURE0);

	EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
	EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
	EXPECT_EQ(Integer(GL_STENCIL_WRITEMASK), 1) << "1, not all ones";
	EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CCW);
	EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
	EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
	EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
	glActiveTexture(GL_TEXTURE3);
	EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
	glActiveTexture(GL_TEXTURE0);
	EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LESS);
	EXPECT_EQ(Integer(GL_STENCIL_FUNC), GL_ALWAYS);
	EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_ONE);
	EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GL_ZERO);
	GLfloat range[2] = {};
	glGetFloatv(GL_DEPTH_RANGE, range);
	EXPECT_EQ(range[0], 0.0f);
	EXPECT_EQ(range[1], 1.0f);
	// the next bind still has the engine's state to give back
	ASSERT_TRUE(glsm_ctl(GLSM_CTL_STATE_BIND, nullptr));
	// Unbind puts the driver back to defaults but must leave the record alone; otherwise this
	// second bind would apply defaults as well.
	EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
	EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_ALWAYS);
	EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CW);
	glDeleteTextures(1, &texture);
}

TEST_F(Glsm, CommandAnswers) {
	// The numbers are cast to the enum so that the answers are pinned by value. Each goes in with
	// null params, so the answers hold for calls that carry no data.
	for (int command : {7, 10, 11}) {
		EXPECT_FALSE(glsm_ctl(glsmCtl_t(command), nullptr)) << command;
	}
	for (int command : {0, 8, 9, 13, 100}) {
		EXPECT_TRUE(glsm_ctl(glsmCtl_t(command), nullptr)) << command;
	}
	glsmProcAddress_t slot = nullptr;
	EXPECT_TRUE(glsm_ctl(GLSM_CTL_PROC_ADDRESS_GET, &slot));
	EXPECT_EQ(slot, ProcAddress);
	EXPECT_EQ(glsm_get_current_framebuffer(), context->Framebuffer());

	// a frontend that gave no get-proc-address
	frontendProcAddress = nullptr;
	// Preset to a known function so that a failing call that still wrote to its output would show.
	glsmProcAddress_t untouched = ProcAddress;
	EXPECT_FALSE(glsm_ctl(GLSM_CTL_PROC_ADDRESS_GET, &untouched));
	EXPECT_EQ(untouched, ProcAddress);
	EXPECT_FALSE(glsm_ctl(GLSM_CTL_PROC_ADDRESS_GET, nullptr));
}

TEST_F(Glsm, ContextResetResolvesTheExtensionEntryPoints) {
	int found = 0;
	// The table ends at an entry with a null name, so the walk needs no count.
	for (const rglgen_sym_map *e = rglgen_symbol_map; e->sym; e++) {
		void *stored = nullptr;
		// The entry points at a function pointer variable of some specific type. Copying its bytes
		// avoids reading it through a pointer of the wrong type.
		memcpy(&stored, e->ptr, sizeof(stored));
		ASSERT_EQ(stored, context->GetProcAddress(e->sym)) << e->sym;
		// A null stored pointer matches a null lookup, so the comparison above would also pass if
		// nothing resolved. Counting the non-null ones rules that out.
		found += stored != nullptr;
	}
	// The count leaves out the terminator, so it is also the terminator's index.
	EXPECT_EQ(rglgen_symbol_map[rglgen_symbol_count].sym, nullptr);
	EXPECT_EQ(__rglgen_glDiscardFramebufferEXT != nullptr, context->HasExtension("GL_EXT_discard_framebuffer"));
	EXPECT_GT(found, 0);

	// a null get-proc-address changes no pointer
	const PFNGLDISCARDFRAMEBUFFEREXTPROC before = __rglgen_glDiscardFramebufferEXT;
	rglgen_resolve_symbols(nullptr);
	EXPECT_EQ(__rglgen_glDiscardFramebufferEXT, before);
}

TEST_F(Glsm, DestroyAndSetUpAgain) {
	// Destroying twice must be harmless, since TearDown destroys again whatever the test has done.
	EXPECT_TRUE(glsm_ctl(GLSM_CTL_STATE_CONTEXT_DESTROY, nullptr));
	EXPECT_TRUE(glsm_ctl(GLSM_CTL_STATE_CONTEXT_DESTROY, nullptr));
	// without a texture array the wrappers record no bindings and bind touches no unit
	rglBindTexture(GL_TEXTURE_2D, 0);
	EXPECT_TRUE(glsm_ctl(GLSM_CTL_STATE_BIND, nullptr));
	EXPECT_TRUE(glsm_ctl(GLSM_CTL_STATE_SETUP, nullptr));
	EXPECT_TRUE(glsm_ctl(GLSM_CTL_STATE_SETUP, nullptr)) << "a second set-up replaces the array";
	EXPECT_TRUE(glsm_ctl(GLSM_CTL_STATE_BIND, nullptr));
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
