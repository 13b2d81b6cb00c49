// The capability probe on the machine's own ES context.
#include <gtest/gtest.h>

#include "renderer/gl/gl_caps.h"
#include "support/EglContext.h"

namespace {

// The probe's loader callback receives nothing but a name, so Loader finds the context through
// this pointer, which must be set before gl_caps_init runs.
tavro_test::EglContext *gl;

gl_caps_proc_t Loader(const char *name) {
	return reinterpret_cast<gl_caps_proc_t>(gl->GetProcAddress(name));
}

TEST(GlCapsContext, ProbesTheCurrentContext) {
	tavro_test::EglContext context(8, 8, 3);
	ASSERT_TRUE(context.Ok()) << context.Error();
	gl = &context;
	gl_caps_init(Loader);
	EXPECT_EQ(glCaps.is_gles, 1);
	// Both sides are ten times major plus minor, so ES 3.1 compares as 31.
	EXPECT_EQ(10 * glCaps.major + glCaps.minor, context.VersionNumber());
	ASSERT_GE(glCaps.major, 3);
	EXPECT_TRUE(glCaps.has_map_buffer_range && glCaps.has_sync && glCaps.has_ubo && glCaps.has_copy_buffer &&
		glCaps.has_vao && glCaps.has_texture_storage);
	EXPECT_EQ(glCaps.has_texture_barrier, 0);
	EXPECT_GT(glCaps.ubo_alignment, 0);
	EXPECT_GE(glCaps.max_ubo_size, 16384);
	EXPECT_NE(glCaps.glGetStringi, nullptr);
	for (const char *name : {"GL_EXT_texture_filter_anisotropic", "GL_EXT_discard_framebuffer",
			 "GL_OES_compressed_ETC1_RGB8_texture", "GL_OES_texture", "GL_EXT_texture"}) {
		// Either answer passes as long as both sides agree, so a driver lacking one of these
		// extensions does not fail the test.
		EXPECT_EQ(gl_caps_has_extension(name) == 1, context.HasExtension(name)) << name;
	}
	if (context.VersionNumber() >= 31) {
		EXPECT_EQ(gl_caps_es31_missing(), nullptr);
	} else {
		EXPECT_STREQ(gl_caps_es31_missing(), "an OpenGL ES 3.1 context");
	}
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	// The context is a local that is destroyed on return, so the pointer is cleared first.
	gl = nullptr;
}

}  // namespace
