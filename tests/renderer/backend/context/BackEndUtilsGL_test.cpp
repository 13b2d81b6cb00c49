// The back-end utilities that touch GL: binding the host's depth texture in
// place for soft particles, and the depth-bounds test an ES context lacks.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndUtils.h"
#include "renderer/material/Image.h"
#include "renderer/material/Material.h"
#include "support/EglContext.h"
#include "support/RendererDoubles.h"

namespace {

TEST(BackEndUtilsGL, DepthInPlaceBindsOnTheActiveUnitAndRecordsIt) {
	tavro_test::EglContext context(16, 16, 3);
	ASSERT_TRUE(context.Ok()) << context.Error();
	context.MakeCurrent();
	tavro_test::RendererServices services;

	GLuint texture = 0;
	glGenTextures(1, &texture);
	glActiveTexture(GL_TEXTURE3);
	backEnd.currentTmu = 3;
	rbDepthInPlace = texture;
	rbDepthBarrierDone = false;
	RB_BindDepthInPlace();
	GLint bound = 0;
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
	EXPECT_EQ(GLuint(bound), texture);
	EXPECT_EQ(backEnd.tmu[3].current2DMap, int(texture));
	EXPECT_EQ(backEnd.tmu[3].textureType, int(TT_2D));
	EXPECT_TRUE(rbDepthBarrierDone);

	RB_UnbindDepthInPlace();
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
	EXPECT_EQ(bound, 0);
	EXPECT_EQ(backEnd.tmu[3].current2DMap, -1);

	// no depth-bounds test on ES: nothing is enabled, and no GL error
	drawSurf_t particle = {};
	particle.softParticleDepth = 8.0f;
	EXPECT_FALSE(RB_SoftDepthBounds(&particle, GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE));
	RB_SoftDepthBoundsEnd();
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

	glActiveTexture(GL_TEXTURE0);
	backEnd.currentTmu = 0;
	backEnd.tmu[3] = tmu_t();
	rbDepthInPlace = 0;
	rbDepthBarrierDone = false;
	glDeleteTextures(1, &texture);
}

}  // namespace
