// Overlays on static model instances: the triangles that reach the square
// of the two texture planes become a surface with a negative id per material
// at the base vertexes' positions, made again in place on every update; the
// 16 newest projections of a material are kept; a model that changed under
// the overlay loses the surface with a warning; a base surface that is gone
// drops its records; a model that is not static is a drop error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/models/ModelOverlay.h"
#include "support/ModelFixture.h"

namespace {

// The square is x and y in 0..1.
const kaPlane AXES[2] = {kaPlane(1, 0, 0, 0), kaPlane(0, 1, 0, 0)};

class CachedModel : public kaRenderModelStatic {
public:
	dynamicModelType_t IsDynamicModel() const override { return DM_CACHED; }
};

class Overlays : public tavro_test::ModelTest {
protected:
	void SetUp() override {
		ModelTest::SetUp();
		skin = materials.Get("textures/skin");
		skin->allowOverlays = true;
		mark = materials.Get("textures/mark");
		mark2 = materials.Get("textures/mark2");
		overlay = kaRenderModelOverlay::Alloc();
	}
	void TearDown() override {
		kaRenderModelOverlay::Free(overlay);
		model.PurgeModel();
		ModelTest::TearDown();
	}
	// The model's surface of that id, null when it has none.
	const modelSurface_t *WithId(kaRenderModelStatic &m, int id) {
		int n;
		return m.FindSurfaceWithId(id, n) ? m.Surface(n) : nullptr;
	}

	tavro_test::TestMaterial *skin = nullptr, *mark = nullptr, *mark2 = nullptr;
	kaRenderModelOverlay *overlay = nullptr;
	kaRenderModelStatic model;
};

TEST_F(Overlays, TheSquaresTrianglesBecomeOneSurfacePerMaterialAtTheBasePositions) {
	model.InitEmpty("figure");
	model.AddSurface(Surf(7, skin, Quad()));
	model.AddSurface(Surf(8, skin, Quad(kaVec3(5, 0, 0))));  // wholly beyond the first plane
	overlay->CreateOverlay(&model, AXES, mark);
	ASSERT_EQ(overlay->materials.Num(), 1);
	ASSERT_EQ(overlay->materials[0]->surfaces.Num(), 1) << "the far quad is culled by its bounds";
	EXPECT_EQ(overlay->materials[0]->surfaces[0]->surfaceId, 7);

	for (int pass = 0; pass < 2; pass++) {
		overlay->AddOverlaySurfacesToModel(&model);
		ASSERT_EQ(model.NumSurfaces(), 3) << "updating again reuses the surface";
		EXPECT_EQ(model.numOverlaySurfaces, 1);
		EXPECT_EQ(model.NumBaseSurfaces(), 2);
		const modelSurface_t *s = WithId(model, -1);
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(s->material, mark);
		const srfTriangles_s *tri = s->geometry;
		ASSERT_EQ(tri->numVerts, 4);
		ASSERT_EQ(tri->numIndexes, 6);
		for (int i = 0; i < 4; i++) {
			const int base = overlay->materials[0]->surfaces[0]->verts[i].vertexNum;
			EXPECT_EQ(tri->verts[i].xyz, model.Surface(0)->geometry->verts[base].xyz);
			EXPECT_FLOAT_EQ(tri->verts[i].st.x, tri->verts[i].xyz.x);
			EXPECT_FLOAT_EQ(tri->verts[i].st.y, tri->verts[i].xyz.y);
		}
		EXPECT_EQ(tri->bounds[1].x, 1.0f);
	}

	// a second material gets id -2; both come from the base surfaces only
	overlay->CreateOverlay(&model, AXES, mark2);
	overlay->AddOverlaySurfacesToModel(&model);
	EXPECT_EQ(model.NumSurfaces(), 4);
	EXPECT_EQ(model.numOverlaySurfaces, 2);
	ASSERT_NE(WithId(model, -2), nullptr);
	EXPECT_EQ(WithId(model, -2)->material, mark2);

	kaRenderModelOverlay::RemoveOverlaySurfacesFromModel(&model);
	EXPECT_EQ(model.NumSurfaces(), 2);
	EXPECT_EQ(model.numOverlaySurfaces, 0);

	// an overlay without materials strips what an earlier one left
	overlay->AddOverlaySurfacesToModel(&model);
	kaRenderModelOverlay *empty = kaRenderModelOverlay::Alloc();
	empty->AddOverlaySurfacesToModel(&model);
	EXPECT_EQ(model.NumSurfaces(), 2);
	kaRenderModelOverlay::Free(empty);
}

TEST_F(Overlays, ATriangleReachingTheSquareIsKeptWholeAndOnlyTheNewest16PerMaterialStay) {
	// one corner inside, the others beyond s = 1 and t = 1
	srfTriangles_s *tri = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(tri, 3);
	R_AllocStaticTriSurfIndexes(tri, 3);
	const kaVec3 corners[3] = {kaVec3(0.5f, 0.5f, 0), kaVec3(2, 0.5f, 0), kaVec3(0.5f, 2, 0)};
	for (int i = 0; i < 3; i++) {
		tri->verts[i] = kaDrawVert();
		tri->verts[i].xyz = corners[i];
		tri->indexes[i] = i;
	}
	tri->numVerts = tri->numIndexes = 3;
	R_BoundTriSurf(tri);
	model.InitEmpty("figure");
	model.AddSurface(Surf(0, skin, tri));

	for (int i = 0; i < 17; i++) {
		// each projection a little further along s
		const kaPlane axes[2] = {kaPlane(1, 0, 0, -0.01f * i), AXES[1]};
		overlay->CreateOverlay(&model, axes, mark);
	}
	const kaList<overlaySurface_s *> &kept = overlay->materials[0]->surfaces;
	ASSERT_EQ(kept.Num(), 16);
	EXPECT_FLOAT_EQ(kept[0]->verts[0].st[0], 0.5f - 0.01f) << "the first projection was freed";
	ASSERT_EQ(kept[15]->numVerts, 3);
	EXPECT_FLOAT_EQ(kept[15]->verts[1].st[0], 2.0f - 0.16f) << "an outside corner keeps s beyond 1";
	EXPECT_FLOAT_EQ(kept[15]->verts[2].st[1], 2.0f);

	overlay->AddOverlaySurfacesToModel(&model);
	const srfTriangles_s *made = WithId(model, -1)->geometry;
	EXPECT_EQ(made->numVerts, 48);
	EXPECT_EQ(made->numIndexes, 48);
	EXPECT_EQ(made->indexes[47], 47);
}

TEST_F(Overlays, AChangedModelLosesTheSurfaceWithAWarningAndAMissingBaseSurfaceItsRecords) {
	model.InitEmpty("figure");
	model.AddSurface(Surf(3, skin, Quad()));
	overlay->CreateOverlay(&model, AXES, mark);

	// the instance now has fewer vertexes than the overlay was made from
	kaRenderModelStatic changed;
	changed.InitEmpty("figure");
	srfTriangles_s *small = Quad();
	small->numVerts = 2;
	changed.AddSurface(Surf(3, skin, small));
	overlay->AddOverlaySurfacesToModel(&changed);
	EXPECT_EQ(Warnings(), std::vector<std::string>{"kaRenderModelOverlay::AddOverlaySurfacesToModel: overlay vertex "
		"out of range.  Model has probably changed since generating the overlay."});
	EXPECT_EQ(WithId(changed, -1), nullptr);
	EXPECT_EQ(overlay->materials[0]->surfaces.Num(), 0);
	small->numVerts = 4;
	changed.PurgeModel();

	// a base surface that is gone drops the overlay's records silently
	overlay->CreateOverlay(&model, AXES, mark);
	kaRenderModelStatic other;
	other.InitEmpty("other");
	other.AddSurface(Surf(9, skin, Quad()));
	overlay->AddOverlaySurfacesToModel(&other);
	EXPECT_EQ(overlay->materials[0]->surfaces.Num(), 0);
	EXPECT_EQ(Warnings().size(), 1u);
	ASSERT_NE(WithId(other, -1), nullptr);
	EXPECT_EQ(WithId(other, -1)->geometry->numIndexes, 0);
	other.PurgeModel();

	// found under its id at another place, the record follows it
	overlay->CreateOverlay(&model, AXES, mark);
	kaRenderModelStatic moved;
	moved.InitEmpty("moved");
	moved.AddSurface(Surf(4, skin, Quad(kaVec3(9, 9, 9))));
	moved.AddSurface(Surf(3, skin, Quad()));
	overlay->AddOverlaySurfacesToModel(&moved);
	EXPECT_EQ(overlay->materials[0]->surfaces[0]->surfaceNum, 1);
	EXPECT_EQ(WithId(moved, -1)->geometry->numVerts, 4);
	moved.PurgeModel();

	CachedModel cached;
	cached.InitEmpty("cached");
	cached.AddSurface(Surf(0, skin, Quad()));
	services.services.common.lastError.clear();
	EXPECT_THROW(overlay->AddOverlaySurfacesToModel(&cached), kaException);
	EXPECT_EQ(services.services.common.lastError,
		"kaRenderModelOverlay::AddOverlaySurfacesToModel: baseModel is not a static model");
	cached.PurgeModel();
}

}  // namespace
