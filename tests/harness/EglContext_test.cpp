// The GL test harness itself: a surfaceless context clears and reads back.
#include "support/EglContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

// Both versions read back 8 bits a channel, as a frontend's framebuffer
// holds: 100 and 200 lie between the steps of a 4-bit buffer, which are
// multiples of 17.
TEST(EglContext, ClearsAndReadsBackEightBitsInBothVersions) {
	for (int major : {2, 3}) {
		tavro_test::EglContext gl(16, 8, major);
		ASSERT_TRUE(gl.Ok()) << gl.Error();
		glClearColor(1.0f, 100.0f / 255.0f, 200.0f / 255.0f, 1.0f);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
		std::vector<uint8_t> px = gl.ReadPixels();
		ASSERT_EQ(px.size(), 16u * 8u * 4u);
		EXPECT_EQ(px[0], 255) << "GL ES " << major;
		EXPECT_EQ(px[1], 100) << "GL ES " << major;
		EXPECT_EQ(px[2], 200) << "GL ES " << major;
		EXPECT_EQ(px[3], 255) << "GL ES " << major;
		GLint bits[3] = {};
		glGetIntegerv(GL_RED_BITS, &bits[0]);
		glGetIntegerv(GL_GREEN_BITS, &bits[1]);
		glGetIntegerv(GL_BLUE_BITS, &bits[2]);
		for (GLint b : bits) EXPECT_EQ(b, 8) << "GL ES " << major;
		GLint stencilBits = 0;
		glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
		EXPECT_EQ(stencilBits, 8) << "GL ES " << major;
	}
}

TEST(EglContext, AnswersOnlyForFunctionsTheContextHas) {
	tavro_test::EglContext gl(8, 8, 2);
	ASSERT_TRUE(gl.Ok()) << gl.Error();
	EXPECT_NE(gl.GetProcAddress("glClear"), nullptr);
	EXPECT_NE(gl.GetProcAddress("glDrawElements"), nullptr);
	// eglGetProcAddress would hand back stubs for these
	EXPECT_EQ(gl.GetProcAddress("glNoSuchFunction"), nullptr);
	EXPECT_EQ(gl.GetProcAddress("glTextureBarrier"), nullptr) << "a desktop GL function";
	EXPECT_EQ(gl.GetProcAddress(nullptr), nullptr);
	EXPECT_EQ(gl.GetProcAddress("glFenceSync") != nullptr, gl.VersionNumber() >= 30);
	EXPECT_EQ(gl.GetProcAddress("glDispatchCompute") != nullptr, gl.VersionNumber() >= 31);
	EXPECT_EQ(gl.GetProcAddress("glDiscardFramebufferEXT") != nullptr, gl.HasExtension("GL_EXT_discard_framebuffer"));
	EXPECT_EQ(gl.GetProcAddress("glTextureBarrierNV") != nullptr, gl.HasExtension("GL_NV_texture_barrier"));
}
