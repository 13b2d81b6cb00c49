// The GL test harness itself: a surfaceless context clears and reads back.
#include "support/EglContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

TEST(EglContext, ClearsAndReadsBackBothVersions) {
	for (int major : {2, 3}) {
		tavro_test::EglContext gl(16, 8, major);
		ASSERT_TRUE(gl.Ok()) << gl.Error();
		glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
		std::vector<uint8_t> px = gl.ReadPixels();
		ASSERT_EQ(px.size(), 16u * 8u * 4u);
		EXPECT_EQ(px[0], 255);
		EXPECT_EQ(px[1], 0);
		EXPECT_EQ(px[3], 255);
		GLint stencilBits = 0;
		glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
		EXPECT_EQ(stencilBits, 8) << "GL ES " << major;
	}
}
