// The beam model: a ribbon instance per view that faces the viewer, its
// colour bytes, its culling bounds and calls without an entity or a view.
#include <gtest/gtest.h>

#include <vector>

#include "framework/services/RenderWorld.h"
#include "renderer/FrameData.h"
#include "support/ModelFixture.h"

namespace {

using tavro_test::ModelTest;

class BeamModel : public ModelTest {
protected:
	// The memset has to come before Identity(), since it would wipe the axis again. A zeroed axis
	// would turn any direction put through it into the null vector.
	BeamModel() {
		memset(&ent, 0, sizeof(ent));
		ent.axis.Identity();
		memset(&view, 0, sizeof(view));
	}
	// The instance goes before the base fixture is torn down. Left to the member's destructor, it
	// would be destroyed only after TearDown had finished.
	void TearDown() override {
		instance.reset();
		ModelTest::TearDown();
	}
	// Parameters 8 to 10 carry the end point in world space and 11 the full width of the ribbon.
	void SetEnd(float x, float y, float z, float width) {
		ent.shaderParms[8] = x;
		ent.shaderParms[9] = y;
		ent.shaderParms[10] = z;
		ent.shaderParms[11] = width;
	}
	// The instance is owned by the test.
	kaRenderModelStatic *Instance() {
		// With no cached model passed in, each call builds a new instance. The reset then deletes
		// the previous one, so surface pointers taken from an earlier call dangle.
		kaRenderModel *made = beam.InstantiateDynamicModel(&ent, &view, nullptr);
		instance.reset(static_cast<kaRenderModelStatic *>(made));
		return instance.get();
	}

	kaRenderModelBeam beam;
	renderEntity_s ent;
	viewDef_s view;
	std::unique_ptr<kaRenderModelStatic> instance;
};

TEST_F(BeamModel, RibbonRunsToTheEndPointAndFacesTheViewer) {
	struct Case {
		kaVec3 origin;
		kaMat3 axis;
		kaVec3 end, viewer;
		float width;
		kaVec3 side;  // vertex 0, in model space
		kaVec3 target;
	};
	const kaMat3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
	const kaMat3 turned(0, 1, 0, -1, 0, 0, 0, 0, 1);  // forward along world y
	// Vertex 0 lies half the width along viewer x target, both in model space. In the turned case
	// the end (10, 100, 0) less the origin is (0, 100, 0), which is (100, 0, 0) along the entity's
	// axes; the viewer becomes (50, 0, 30), and the side is +y by 2 / 2 = 1. A width of 0 is drawn
	// as if it were 2.
	const Case cases[] = {
		{{0, 0, 0}, identity, {0, 0, 100}, {50, 0, 50}, 4, {0, -2, 0}, {0, 0, 100}},
		{{0, 0, 0}, identity, {0, 0, 100}, {50, 0, 50}, 0, {0, -1, 0}, {0, 0, 100}},
		{{10, 0, 0}, turned, {10, 100, 0}, {10, 50, 30}, 2, {0, 1, 0}, {100, 0, 0}},
		// The viewer on the beam's line: no width at all.
		{{0, 0, 0}, identity, {0, 0, 100}, {0, 0, -50}, 4, {0, 0, 0}, {0, 0, 100}},
		// The end point at the origin collapses the quad.
		{{0, 0, 0}, identity, {0, 0, 0}, {50, 0, 50}, 4, {0, 0, 0}, {0, 0, 0}},
	};
	for (const Case &c : cases) {
		ent.origin = c.origin;
		ent.axis = c.axis;
		SetEnd(c.end.x, c.end.y, c.end.z, c.width);
		view.renderView.viewOrigin = c.viewer;
		kaRenderModelStatic *model = Instance();
		ASSERT_NE(model, nullptr);
		EXPECT_STREQ(model->Name(), "_beam_Snapshot_");
		ASSERT_EQ(model->NumSurfaces(), 1);
		EXPECT_EQ(model->Surface(0)->material, tr.fallbackMaterial);
		const srfTriangles_s *tri = model->Surface(0)->geometry;
		ASSERT_EQ(tri->numVerts, 4);
		ASSERT_EQ(tri->numIndexes, 6);
		const kaVec3 want[4] = {c.side, -c.side, c.target + c.side, c.target - c.side};
		for (int i = 0; i < 4; i++) {
			EXPECT_TRUE(tri->verts[i].xyz.Compare(want[i], 0.01f))  // the fast inverse square root
				<< i << ": " << tri->verts[i].xyz.x << " " << tri->verts[i].xyz.y << " " << tri->verts[i].xyz.z;
			EXPECT_EQ(tri->verts[i].normal, kaVec3(0, 0, 0));
		}
		EXPECT_EQ(model->Bounds()[0], tri->bounds[0]);
		EXPECT_EQ(model->Bounds()[1], tri->bounds[1]);
	}
	// The instance left by the last case serves here, as indexes and texture coordinates don't
	// depend on the positions, even for a collapsed quad. The two triangles share the edge from
	// vertex 1 to 2; s runs along the beam and t across it.
	const std::vector<int> indexes(instance->Surface(0)->geometry->indexes,
		instance->Surface(0)->geometry->indexes + 6);
	EXPECT_EQ(indexes, (std::vector<int>{0, 2, 1, 2, 3, 1}));
	const srfTriangles_s *tri = instance->Surface(0)->geometry;
	EXPECT_EQ(tri->verts[1].st, kaVec2(0, 1));
	EXPECT_EQ(tri->verts[2].st, kaVec2(1, 0));
}

TEST_F(BeamModel, ColourBytesWrapLikeTruncatedIntegers) {
	SetEnd(0, 0, 100, 2);
	view.renderView.viewOrigin.Set(50, 0, 0);
	// Scaled by 255, truncated and cut to a byte: 1.5 gives 382, less 256 is 126; -0.5 gives -127,
	// plus 256 is 129.
	const float parms[4] = {1.0f, 1.5f, -0.5f, 0.0f};
	for (int i = 0; i < 4; i++) ent.shaderParms[i] = parms[i];
	const srfTriangles_s *tri = Instance()->Surface(0)->geometry;
	for (int v = 0; v < 4; v++) {
		EXPECT_EQ(tri->verts[v].color[0], 255);
		EXPECT_EQ(tri->verts[v].color[1], 126);
		EXPECT_EQ(tri->verts[v].color[2], 129);
		EXPECT_EQ(tri->verts[v].color[3], 0);
	}
}

TEST_F(BeamModel, CullingBoundsReachTheEndPoint) {
	EXPECT_EQ(beam.Bounds(nullptr)[0], kaVec3(-8, -8, -8));
	EXPECT_EQ(beam.Bounds(nullptr)[1], kaVec3(8, 8, 8));
	// Here a width of 0 adds nothing to the box, unlike the drawn ribbon; a width of 6 below grows
	// it by 3 on each side.
	SetEnd(30, -20, 10, 0);
	EXPECT_EQ(beam.Bounds(&ent)[0], kaVec3(0, -20, 0));
	EXPECT_EQ(beam.Bounds(&ent)[1], kaVec3(30, 0, 10));
	SetEnd(0, 0, 0, 6);
	EXPECT_EQ(beam.Bounds(&ent)[0], kaVec3(-3, -3, -3));
	EXPECT_EQ(beam.Bounds(&ent)[1], kaVec3(3, 3, 3));
}

TEST_F(BeamModel, WithoutEntityOrViewTheCachedInstanceGoesAndNothingComes) {
	for (int withEntity = 0; withEntity < 2; withEntity++) {
		// The call takes over the cached model and deletes it even when it returns null, so each
		// round needs a new one and the test must not free it.
		kaRenderModelStatic *cached = new kaRenderModelStatic;
		cached->InitEmpty("_beam_Snapshot_");
		cached->MakeDefaultModel();
		// ASan reports the cached instance if it is not deleted.
		EXPECT_EQ(beam.InstantiateDynamicModel(withEntity ? &ent : nullptr, withEntity ? nullptr : &view, cached),
			nullptr);
	}
	EXPECT_TRUE(beam.IsLoaded());
	EXPECT_EQ(beam.IsDynamicModel(), DM_CONTINUOUS);
}

}  // namespace
