// The draw calls on a real context: triangles drawn from 16- and 32-bit index
// blocks and from client memory, shadow volumes only from index blocks, the
// counters of each, and the surface walkers' depth hacks and scissors.
#include "renderer/backend/DrawCalls.h"

#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <memory>
#include <vector>

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/gl/gl_caps.h"
#include "renderer/material/Material.h"
#include "support/BackEndGL.h"
#include "support/EglContext.h"
#include "support/RendererDoubles.h"

namespace {

using tavro_test::RendererServices;

// Also the row length Pixel() counts with. The probes at 1 and SIZE - 2 fall on either side of the
// quad's diagonal, so each sees one triangle.
const int SIZE = 16;

GLuint Compile(GLenum kind, const char *source) {
	const GLuint shader = glCreateShader(kind);
	glShaderSource(shader, 1, &source, nullptr);
	glCompileShader(shader);
	return shader;
}

// Positions as given, one uniform colour.
GLuint FlatProgram() {
	const GLuint program = glCreateProgram();
	glAttachShader(program, Compile(GL_VERTEX_SHADER,
		"attribute vec3 attr_Vertex;\nvoid main() { gl_Position = vec4(attr_Vertex, 1.0); }\n"));
	glAttachShader(program, Compile(GL_FRAGMENT_SHADER,
		"precision mediump float;\nuniform vec4 u_color;\nvoid main() { gl_FragColor = u_color; }\n"));
	// An attribute binding takes effect at the next link, so it has to come first. The fixture
	// relies on location 0 for the positions.
	glBindAttribLocation(program, 0, "attr_Vertex");
	glLinkProgram(program);
	return program;
}

// A real ES 3 context with the vertex cache running on it and a flat program bound. A test fills a
// surface with Quad(), uploads it with Cache(), draws, and reads back with Pixel().
class DrawCallsGL : public ::testing::Test {
protected:
	void SetUp() override {
		// The context has to exist before the GL entry points are taken from it, and the cache
		// starts only after both and with the config filled in.
		context = std::make_unique<tavro_test::EglContext>(SIZE, SIZE, 3);
		ASSERT_TRUE(context->Ok()) << context->Error();
		tavro_test::LoadGLFrom(context.get());
		glConfig.vertexBufferObjectAvailable = true;
		glConfig.rendererLevel = 2;
		glConfig.isInitialized = true;
		vertexCache.Init();
		program = FlatProgram();
		glUseProgram(program);
		glEnableVertexAttribArray(0);
		glViewport(0, 0, SIZE, SIZE);
		// The back end state is global, so it starts fresh for each test; the shadow test counts
		// from these zeros without clearing the counters itself.
		backEnd = backEndState_t();
	}
	// Runs before the members are destroyed, so the cache still has a live context while it shuts
	// down.
	void TearDown() override {
		vertexCache.Shutdown();
		glConfig = glconfig_t();
		gl_caps_init(nullptr);
		backEnd = backEndState_t();
	}
	void Clear() {
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
	}
	void Colour(float r, float g, float b) { glUniform4f(glGetUniformLocation(program, "u_color"), r, g, b, 1); }
	// The red, green and blue of a pixel counted from the lower left.
	std::vector<int> Pixel(int x, int y) {
		const std::vector<uint8_t> p = context->ReadPixels();
		const size_t at = (size_t(y) * SIZE + size_t(x)) * 4;
		return {p[at], p[at + 1], p[at + 2]};
	}
	// A screen-filling quad: the first triangle covers the lower left half.
	void Quad(srfTriangles_s &tri, int extraVerts = 0) {
		// The surface points into the fixture's verts and indexes, so a second Quad() call takes
		// the arrays away from a surface filled earlier. The reset also drops any cache pointers
		// the surface held.
		tri = srfTriangles_s();
		verts.assign(size_t(4 + extraVerts), kaDrawVert());
		const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
		for (int i = 0; i < 4; i++) verts[size_t(i)].xyz.Set(corners[i][0], corners[i][1], 0);
		indexes = {0, 1, 2, 2, 1, 3};
		if (extraVerts) {
			// the last corner again past 16-bit indexes
			verts.back() = verts[3];
			// With 65533 extra there are 65537 vertexes and this index becomes 65536, one more
			// than 16 bits hold. It names a copy of the same corner, so the picture is unchanged.
			indexes[5] = int(verts.size()) - 1;
		}
		tri.numVerts = int(verts.size());
		tri.verts = verts.data();
		tri.numIndexes = 6;
		tri.indexes = indexes.data();
	}
	void Cache(srfTriangles_s &tri, bool withIndexes) {
		vertexCache.Alloc(tri.verts, tri.numVerts * int(sizeof(kaDrawVert)), &tri.ambientCache);
		if (withIndexes) {
			vertexCache.Alloc(tri.indexes, tri.numIndexes * int(sizeof(int)), &tri.indexCache, true);
		}
		// GL remembers the array buffer bound at the time of this call. Position() is evaluated as
		// an argument and so has run by then.
		glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(kaDrawVert), vertexCache.Position(tri.ambientCache));
	}

	RendererServices services;
	std::unique_ptr<tavro_test::EglContext> context;
	GLuint program = 0;
	std::vector<kaDrawVert> verts;
	std::vector<int> indexes;
};

TEST_F(DrawCallsGL, TrianglesDrawFromIndexBlocksOrClientMemory) {
	struct Case {
		int extraVerts;
		bool indexBlock;
		GLenum type;  // of the index block
	};
	// 4 vertexes fit 16-bit indexes, 65537 do not, and the last row has no index block, which
	// makes the draw read client memory.
	const Case cases[] = {{0, true, GL_UNSIGNED_SHORT}, {65533, true, GL_UNSIGNED_INT}, {0, false, 0}};
	int vboIndexes = 0;
	for (const Case &c : cases) {
		srfTriangles_s tri;
		Quad(tri, c.extraVerts);
		Cache(tri, c.indexBlock);
		if (c.indexBlock) {
			ASSERT_EQ(tri.indexCache->indexType, c.type);
		}
		Clear();
		Colour(1, 0, 0);
		backEnd.c = backEndCounters_t();
		RB_RenderTriangleSurface(&tri);
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		EXPECT_EQ(Pixel(1, 1), (std::vector<int>{255, 0, 0})) << c.extraVerts;
		EXPECT_EQ(Pixel(SIZE - 2, SIZE - 2), (std::vector<int>{255, 0, 0})) << "both triangles, " << c.extraVerts;
		EXPECT_EQ(backEnd.c.drawElements, 1);
		EXPECT_EQ(backEnd.c.drawIndexes, 6);
		EXPECT_EQ(backEnd.c.drawVertexes, 4 + c.extraVerts);
		EXPECT_EQ(backEnd.c.vboIndexes, c.indexBlock ? 6 : 0);
		vboIndexes += backEnd.c.vboIndexes;
		vertexCache.Free(tri.ambientCache);
		vertexCache.Free(tri.indexCache);
	}
	EXPECT_EQ(vboIndexes, 12);

	// without vertexes in the cache only the counters move
	srfTriangles_s tri;
	Quad(tri);
	Clear();
	backEnd.c = backEndCounters_t();
	RB_RenderTriangleSurface(&tri);
	EXPECT_EQ(Pixel(1, 1), (std::vector<int>{0, 0, 0}));
	EXPECT_EQ(backEnd.c.drawElements, 1);

	// arrays shared with the ambient surface are counted as references
	srfTriangles_s lit = tri;
	lit.ambientSurface = &tri;
	backEnd.c = backEndCounters_t();
	RB_DrawElementsImmediate(&lit);
	EXPECT_EQ(backEnd.c.drawRefIndexes, 6);
	EXPECT_EQ(backEnd.c.drawRefVertexes, 4);
	// Equal contents at another address are not a reference: the index count stays at 6, while the
	// still shared vertexes add 4 more to make 8.
	std::vector<int> own = indexes;
	lit.indexes = own.data();
	RB_DrawElementsImmediate(&lit);
	EXPECT_EQ(backEnd.c.drawRefIndexes, 6);
	EXPECT_EQ(backEnd.c.drawRefVertexes, 8);
}

TEST_F(DrawCallsGL, ShadowVolumesDrawOnlyFromIndexBlocks) {
	srfTriangles_s tri;
	Quad(tri);
	Cache(tri, false);
	Clear();
	Colour(0, 1, 0);
	// Both calls draw nothing, yet they are counted: 2 elements, 2 * 3 indexes and 2 * 4 vertexes.
	// The second one shows that the warning does not repeat.
	RB_DrawShadowElementsWithCounters(&tri, 3);
	RB_DrawShadowElementsWithCounters(&tri, 3);
	EXPECT_EQ(Pixel(1, 1), (std::vector<int>{0, 0, 0}));
	ASSERT_EQ(services.services.common.warnings.size(), 1u) << "warned once";
	EXPECT_EQ(services.services.common.warnings[0], "Attempting to draw without index caching. This is a bug.\n");
	EXPECT_EQ(backEnd.c.shadowElements, 2);
	EXPECT_EQ(backEnd.c.shadowDrawIndexes, 6);
	EXPECT_EQ(backEnd.c.shadowDrawVertexes, 8);
	EXPECT_EQ(backEnd.c.vboIndexes, 0);

	vertexCache.Alloc(tri.indexes, tri.numIndexes * int(sizeof(int)), &tri.indexCache, true);
	// Three of the six indexes make the first triangle, so the lower left turns green and the
	// upper right keeps the black of the earlier clear.
	RB_DrawShadowElementsWithCounters(&tri, 3);
	EXPECT_EQ(Pixel(1, 1), (std::vector<int>{0, 255, 0}));
	EXPECT_EQ(Pixel(SIZE - 2, SIZE - 2), (std::vector<int>{0, 0, 0})) << "only the indexes asked for";
	EXPECT_EQ(backEnd.c.vboIndexes, 3);
	EXPECT_EQ(backEnd.c.drawElements, 0);
	vertexCache.Free(tri.ambientCache);
	vertexCache.Free(tri.indexCache);
}

TEST_F(DrawCallsGL, GeneratedCoordinateStagesBindTheBlocksTheyRead) {
	srfTriangles_s tri;
	Quad(tri);
	Cache(tri, false);
	drawSurf_t surf = {};
	surf.geo = &tri;
	vertexCache.Alloc(tri.verts, 4 * int(sizeof(kaDrawVert)), &surf.dynamicTexCoords);
	// With a shared buffer the two kinds of row below could not be told apart.
	ASSERT_NE(surf.dynamicTexCoords->vbo, tri.ambientCache->vbo);
	struct Case {
		int texGen;
		GLuint bound;  // 0: the binding stays as it was
	};
	const Case cases[] = {
		{TG_EXPLICIT, 0},
		{TG_DIFFUSE_CUBE, tri.ambientCache->vbo},
		{TG_REFLECT_CUBE, tri.ambientCache->vbo},
		{TG_SKYBOX_CUBE, surf.dynamicTexCoords->vbo},
		{TG_WOBBLESKY_CUBE, surf.dynamicTexCoords->vbo},
		{TG_SCREEN, tri.ambientCache->vbo},
	};
	for (const Case &c : cases) {
		textureStage_t texture = {};
		texture.texGen = c.texGen;
		// A known binding first: a 0 read back then means that the call bound nothing.
		vertexCache.ForceBindArray(0);
		RB_BindStageTexture(nullptr, &texture, &surf);
		GLint bound = -1;
		glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
		EXPECT_EQ(GLuint(bound), c.bound) << c.texGen;
		vertexCache.ForceBindArray(0);
		RB_FinishStageTexture(nullptr, &texture, &surf);
		// After a generated stage the ambient block is the one bound, even where the stage had
		// read the dynamic one; an explicit stage leaves the 0 in place.
		glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
		EXPECT_EQ(GLuint(bound), c.texGen == TG_EXPLICIT ? 0 : tri.ambientCache->vbo) << c.texGen;
	}
	vertexCache.Free(tri.ambientCache);
	vertexCache.Free(surf.dynamicTexCoords);
}

struct Seen {
	float nearZ, farZ;
	int scissor[4];
	// Space of the surface before this one: the walkers move currentSpace on after the callback.
	const viewEntity_s *previousSpace;
};
std::vector<Seen> seen;

void Record(const drawSurf_t *) {
	Seen s;
	float range[2];
	glGetFloatv(GL_DEPTH_RANGE, range);
	s.nearZ = range[0];
	s.farZ = range[1];
	glGetIntegerv(GL_SCISSOR_BOX, s.scissor);
	s.previousSpace = backEnd.currentSpace;
	seen.push_back(s);
}

TEST_F(DrawCallsGL, WalkersApplyDepthHacksAndScissorsPerSurface) {
	viewDef_s view = {};
	view.viewport.x1 = 2;
	view.viewport.y1 = 3;
	backEnd.viewDef = &view;
	r_useScissor.SetBool(true);

	viewEntity_s plain = {}, weapon = {}, model = {};
	weapon.weaponDepthHack = true;
	model.modelDepthHack = 0.25f;
	drawSurf_t surfs[3] = {};
	surfs[0].space = &weapon;
	surfs[1].space = &model;
	surfs[2].space = &plain;
	for (drawSurf_t &s : surfs) {
		// Rectangles are relative to the view's corner (2, 3) and include both ends: x = 2 + 1 =
		// 3, y = 3 + 2 = 5, width = 4 - 1 + 1 = 4, height = 8 - 2 + 1 = 7.
		s.scissorRect.x1 = 1, s.scissorRect.y1 = 2, s.scissorRect.x2 = 4, s.scissorRect.y2 = 8;
	}
	surfs[2].scissorRect.x2 = 10;
	// The chain visits the surfaces in the order of the list, so one set of expectations serves
	// both walkers.
	surfs[0].nextOnLight = &surfs[1];
	surfs[1].nextOnLight = &surfs[2];
	drawSurf_t *list[3] = {&surfs[0], &surfs[1], &surfs[2]};

	for (int walk = 0; walk < 2; walk++) {
		seen.clear();
		// Forgets the scissor of the previous walk and gives GL another one, so that the values
		// recorded are the walker's own work.
		backEnd.currentScissor.Clear();
		glScissor(0, 0, 1, 1);
		glDepthRangef(0.0f, 1.0f);
		if (walk == 0) {
			RB_RenderDrawSurfListWithFunction(list, 3, Record);
		} else {
			RB_RenderDrawSurfChainWithFunction(&surfs[0], Record);
		}
		ASSERT_EQ(seen.size(), 3u);
		EXPECT_EQ(seen[0].farZ, 0.5f) << "weapon depth hack, walk " << walk;
		EXPECT_EQ(seen[1].farZ, 1.0f) << "the model depth value is not a range";
		EXPECT_EQ(seen[2].farZ, 1.0f) << "left again after the hacked surface";
		EXPECT_EQ(seen[0].scissor[0], 3);
		EXPECT_EQ(seen[0].scissor[1], 5);
		EXPECT_EQ(seen[0].scissor[2], 4);
		EXPECT_EQ(seen[0].scissor[3], 7);
		EXPECT_EQ(seen[2].scissor[2], 10);
		// The first walk ended on plain, so a null in the second shows that a walker clears
		// currentSpace when it starts.
		EXPECT_EQ(seen[0].previousSpace, nullptr);
		EXPECT_EQ(seen[1].previousSpace, &weapon);
		EXPECT_EQ(seen[2].previousSpace, &model);
		EXPECT_EQ(backEnd.currentSpace, &plain);
		float range[2];
		glGetFloatv(GL_DEPTH_RANGE, range);
		EXPECT_EQ(range[1], 1.0f);
	}

	// without r_useScissor the scissor is left alone
	r_useScissor.SetBool(false);
	seen.clear();
	backEnd.currentScissor.Clear();
	glScissor(0, 0, 1, 1);
	RB_RenderDrawSurfListWithFunction(list, 1, Record);
	EXPECT_EQ(seen[0].scissor[2], 1);
}

}  // namespace
