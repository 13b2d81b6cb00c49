// The vertex cache before any GL start-up: blocks live in client memory, so
// that the front end's code runs without a context.
#include <gtest/gtest.h>

#include <cstring>

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/VertexCache.h"
#include "support/RendererDoubles.h"

namespace {

TEST(VertexCacheWithoutGL, BlocksLiveInClientMemory) {
	tavro_test::RendererServices services;
	const char data[] = "0123456789abcdef";
	vertCache_s *block;
	vertexCache.Alloc(data, 16, &block);
	ASSERT_NE(block, nullptr);
	EXPECT_EQ(block->vbo, 0u);
	EXPECT_EQ(memcmp(vertexCache.Position(block), data, 16), 0);

	vertCache_s *temp = vertexCache.AllocFrameTemp(data, 8);
	ASSERT_NE(temp, nullptr);
	EXPECT_EQ(memcmp(vertexCache.Position(temp), data, 8), 0);
	EXPECT_FALSE(vertexCache.IsFast());

	vertexCache.Free(block);
	tr.frameNumber++;
	vertexCache.EndFrame();
	EXPECT_EQ(block->tag, TAG_FREE);
	EXPECT_EQ(temp->tag, TAG_FREE) << "the frame's block went with the frame";
	vertexCache.Shutdown();
}

}  // namespace
