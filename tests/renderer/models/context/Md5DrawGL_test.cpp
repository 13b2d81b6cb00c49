// An MD5 box figure drawn on a real context: its snapshot skinned by the
// entity's joints goes through the back end's view passes with a flat
// orange material, seen from the front in an orthographic view, and the
// pixels read back show the boxes where the bind pose puts them and where a
// turned chest joint moves the chest.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/services/RenderWorld.h"
#include "kalib/geometry/JointTransform.h"
#include "kalib/math/Simd.h"
#include "kalib/services/CmdSystem.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLSLProgram.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/backend/ViewPasses.h"
#include "renderer/gl/gl_caps.h"
#include "support/BackEndGL.h"
#include "support/EglContext.h"
#include "support/ModelFixture.h"
#include "tools/mkmd5/Md5Figure.h"

namespace {

using tavro_test::TestMaterial;

const int SIZE = 32;

class Md5DrawGL : public tavro_test::ModelTest {
protected:
	void SetUp() override {
		ModelTest::SetUp();
		context = std::make_unique<tavro_test::EglContext>(SIZE, SIZE, 3);
		ASSERT_TRUE(context->Ok()) << context->Error();
		tavro_test::StartBackEndGL(context.get(), SIZE);
		kaImage *white = &services.images.images["_white"];
		const std::vector<unsigned char> pixels(4 * 4 * 4, 255);
		white->GenerateImage(pixels.data(), 4, 4, TF_NEAREST, false, TR_CLAMP, TD_DEFAULT);
		globalImages->imgWhite = globalImages->imgDefault = white;
		for (kaImage **fixed : {&globalImages->imgBlack, &globalImages->imgFlat, &globalImages->imgAlphaNotch,
				 &globalImages->imgFog, &globalImages->imgFogEnter, &globalImages->imgCurrentRender}) {
			*fixed = white;
		}

		// the figure's material: one ambient stage of flat orange
		registers = {0.0f, 1.0f, 1.0f, 0.5f, 0.0f};
		stage = shaderStage_t();
		stage.conditionRegister = 1;
		stage.lighting = SL_AMBIENT;
		stage.colorRegisters[0] = 2;
		stage.colorRegisters[1] = 3;
		stage.colorRegisters[2] = 4;
		stage.colorRegisters[3] = 1;
		stage.texture.image = white;
		TestMaterial *figure = materials.Get("textures/figure");
		figure->stages = &stage;
		figure->stageCount = figure->ambientStageCount = 1;
		figure->coverage = MC_OPAQUE;
		figure->sort = SORT_OPAQUE;
		figure->cullType = CT_TWO_SIDED;

		services.services.files.AddFile("models/figure.md5mesh", Md5BoxFigure("textures/figure").MeshText());
		model = std::make_unique<kaRenderModelMD5>();
		model->InitFromFile("models/figure.md5mesh");
	}
	void TearDown() override {
		TestMaterial *figure = materials.Get("textures/figure");
		figure->stages = nullptr;
		figure->stageCount = 0;
		snapshot.reset();
		model.reset();
		tavro_test::StopBackEndGL();
		context.reset();
		ModelTest::TearDown();
	}

	// The figure's joints in model space, from the file's bind pose.
	std::vector<kaJointMat> BindPose() {
		const kaMd5Figure figure = Md5BoxFigure();
		std::vector<kaJointMat> mats(figure.joints.size());
		for (size_t i = 0; i < mats.size(); i++) {
			kaJointQuat q;
			const md5FigureJoint_t &j = figure.joints[i];
			q.q = kaQuat(j.quat[0], j.quat[1], j.quat[2], j.quat[3]);
			q.t.Set(j.origin[0], j.origin[1], j.origin[2]);
			SIMDProcessor->ConvertJointQuatsToJointMats(&mats[i], &q, 1);
		}
		return mats;
	}

	// Draws the snapshot of the entity's pose. The view looks along -x: a
	// pixel column is one unit of y (y = -16 at the left), a row two units of
	// z (z = 20 at the bottom).
	void Draw(std::vector<kaJointMat> &joints) {
		renderEntity_s ent;
		memset(&ent, 0, sizeof(ent));
		ent.axis.Identity();
		ent.numJoints = int(joints.size());
		ent.joints = joints.data();
		viewDef_s dummy = {};
		kaRenderModel *made = model->InstantiateDynamicModel(&ent, &dummy, snapshot.release());
		snapshot.reset(static_cast<kaRenderModelStatic *>(made));
		ASSERT_NE(snapshot, nullptr);
		ASSERT_EQ(snapshot->NumSurfaces(), 1);
		srfTriangles_s *tri = snapshot->surfaces[0].geometry;
		vertexCache.Alloc(tri->verts, tri->numVerts * int(sizeof(kaDrawVert)), &tri->ambientCache);
		vertexCache.Alloc(tri->indexes, tri->numIndexes * int(sizeof(glIndex_t)), &tri->indexCache, true);

		// model (y, z) to clip space; x goes to depth
		static const float ortho[16] = {0, 0, -0.01f, 0, 1.0f / 16, 0, 0, 0, 0, 1.0f / 32, 0, 0, 0, -52.0f / 32, 0, 1};
		static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		viewDef_s *view = static_cast<viewDef_s *>(R_ClearedFrameAlloc(sizeof(viewDef_s)));
		memcpy(view->projectionMatrix, identity, sizeof(identity));
		memcpy(view->worldSpace.modelMatrix, identity, sizeof(identity));
		memcpy(view->worldSpace.modelViewMatrix, ortho, sizeof(ortho));
		view->viewport.x2 = view->viewport.y2 = view->scissor.x2 = view->scissor.y2 = SIZE - 1;
		view->renderView.viewOrigin.Set(100, 0, 45);
		viewEntity_s *space = static_cast<viewEntity_s *>(R_ClearedFrameAlloc(sizeof(viewEntity_s)));
		*space = view->worldSpace;
		space->scissorRect = view->scissor;
		view->viewEntitys = space;
		drawSurf_t *surf = static_cast<drawSurf_t *>(R_ClearedFrameAlloc(sizeof(drawSurf_t)));
		surf->geo = tri;
		surf->space = space;
		surf->material = snapshot->Surface(0)->material;
		surf->shaderRegisters = registers.data();
		surf->scissorRect = view->scissor;
		view->drawSurfs = static_cast<drawSurf_t **>(R_FrameAlloc(sizeof(drawSurf_t *)));
		view->drawSurfs[0] = surf;
		view->numDrawSurfs = view->maxDrawSurfs = 1;

		RB_SetDefaultGLState();
		glScissor(0, 0, SIZE, SIZE);
		glClearColor(0, 0, 1, 1);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		drawViewCommand_t cmd = {};
		cmd.viewDef = view;
		RB_DrawView(&cmd);
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		pixels = context->ReadPixels();
	}
	// Whether the pixel at model (y, z) shows the figure.
	bool Figure(float y, float z) {
		const int column = int(y + 16.0f), row = int((z - 20.0f) / 2.0f);
		const uint8_t *p = &pixels[size_t((row * SIZE + column) * 4)];
		const bool orange = std::abs(p[0] - 255) <= 2 && std::abs(p[1] - 128) <= 2 && p[2] <= 2;
		const bool blue = p[0] <= 2 && p[1] <= 2 && p[2] >= 253;
		EXPECT_TRUE(orange || blue) << "an unexpected colour at y " << y << ", z " << z;
		return orange;
	}

	std::unique_ptr<tavro_test::EglContext> context;
	std::unique_ptr<kaRenderModelMD5> model;
	std::unique_ptr<kaRenderModelStatic> snapshot;
	std::vector<float> registers;
	shaderStage_t stage;
	std::vector<uint8_t> pixels;
};

TEST_F(Md5DrawGL, BindPoseAndATurnedJointDrawTheirBoxes) {
	ASSERT_FALSE(model->IsDefaultModel());
	std::vector<kaJointMat> bind = BindPose();
	Draw(bind);
	struct Probe {
		float y, z;
		bool bind, turned;
	};
	const Probe probes[] = {
		{0.5f, 33, true, true},     // the hips
		{-7.5f, 33, false, false},  // beside the hips
		{0.5f, 57, true, false},    // the chest's top, below the head
		{-9.5f, 49, false, true},   // beside the chest, where the turned chest reaches
		{6.5f, 49, false, true},
		{0.5f, 65, true, true},     // the head stays with its own joint
		{7.5f, 65, false, false},
		{0.5f, 80, false, false},   // above the figure
	};
	for (const Probe &p : probes) {
		EXPECT_EQ(Figure(p.y, p.z), p.bind) << "bind pose at y " << p.y << ", z " << p.z;
	}

	// the chest joint turned a quarter about x: its box lies across, from
	// y -12 to 8 and z 42 to 54
	std::vector<kaJointMat> turned = bind;
	const float rows[12] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 48};
	memcpy(turned[2].ToFloatPtr(), rows, sizeof(rows));
	Draw(turned);
	for (const Probe &p : probes) {
		EXPECT_EQ(Figure(p.y, p.z), p.turned) << "turned chest at y " << p.y << ", z " << p.z;
	}
}

}  // namespace
