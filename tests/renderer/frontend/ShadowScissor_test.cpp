// The shadow scissor's polyhedra: box topology, the shadow volume of a box
// for lights beside a face, an edge and a corner (checked against points
// known to be in or out of the shadow), segment clipping through points at
// infinity, and the screen rectangle of an entity's shadow inside a light.
#include "renderer/frontend/ShadowScissor.h"

#include <gtest/gtest.h>

#include "kalib/bv/Bounds.h"
#include "kalib/math/Math.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/ShadowVolume.h"
#include "renderer/frontend/ViewRender.h"
#include "renderer/frontend/ViewSurfaces.h"
#include "support/WorldFixture.h"

namespace {

using tavro_test::SurfaceModel;

const bool mathReady = (kaMath::Init(), true);

bool Inside(const polyhedron &p, const kaVec4 &point) {
	for (int i = 0; i < p.faces.len; i++) {
		if (p.faces[i].plane * point > 1e-3f) return false;
	}
	return true;
}

TEST(Polyhedron, ABoxHasTwelveSharedEdgesAndFacesThatHoldItsInside) {
	const polyhedron box = PolyhedronFromBounds(kaBounds(kaVec3(10, 20, 30), kaVec3(14, 28, 31)));
	ASSERT_EQ(box.points.len, 8);
	ASSERT_EQ(box.faces.len, 6);
	EXPECT_EQ(box.edges.len, 12);
	for (int i = 0; i < box.faces.len; i++) {
		for (int k = 0; k < 4; k++) {
			EXPECT_NE(box.faces[i].neighbors[k], -1) << i;
			EXPECT_NE(box.faces[i].neighbors[k], i) << i;
			EXPECT_NEAR(box.faces[i].plane * box.points[box.faces[i].corners[k]], 0.0f, 1e-4f) << i;
		}
		EXPECT_LT(box.faces[i].plane * kaVec4(12, 24, 30.5f, 1), 0.0f) << "the normal points out: " << i;
	}

	// a rigid move carries the points and planes along
	polyhedron moved = box;
	moved.transform(kaMat4(0, -1, 0, 5, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
	EXPECT_TRUE(Inside(moved, kaVec4(-24 + 5, 12, 30.5f, 1)));
	EXPECT_FALSE(Inside(moved, kaVec4(12, 24, 30.5f, 1)));

	// a plane through points at infinity needs one finite point to exist
	kaVec4 plane(7, 7, 7, 7);
	compute_homogeneous_plane(kaVec4(1, 0, 0, 0), kaVec4(0, 1, 0, 0), kaVec4(0, 0, 5, 1), plane);
	EXPECT_TRUE(plane.Compare(kaVec4(0, 0, 1, -5), 1e-5f)) << plane.ToString();
	compute_homogeneous_plane(kaVec4(1, 0, 0, 0), kaVec4(0, 1, 0, 0), kaVec4(0, 0, 1, 0), plane);
	EXPECT_TRUE(plane.Compare(kaVec4(0, 0, 1, -5))) << "left as it was";
}

TEST(Polyhedron, TheShadowVolumeOfABoxHoldsWhatTheBoxHidesFromTheLight) {
	const polyhedron box = PolyhedronFromBounds(kaBounds(kaVec3(-1, -1, -1), kaVec3(1, 1, 1)));
	const struct {
		const char *name;
		kaVec4 light;
		int faces, edges;
		kaVec4 hidden, seen;
	} cases[] = {
		{"beside a face", kaVec4(5, 0, 0, 1), 5, 8, kaVec4(-30, 0.5f, 0.5f, 1), kaVec4(-30, 12, 0, 1)},
		{"beside an edge", kaVec4(5, 5, 0, 1), 8, 13, kaVec4(-20, -20, 0.5f, 1), kaVec4(-20, 0, 0, 1)},
		{"beside a corner", kaVec4(5, 6, 7, 1), 9, 15, kaVec4(-5, -6, -7, 1), kaVec4(-5, 6, -7, 1)},
		{"a parallel light", kaVec4(0, 0, 1, 0), 5, 8, kaVec4(0.5f, 0.5f, -1000, 1), kaVec4(3, 0, -10, 1)},
	};
	for (const auto &c : cases) {
		for (int twice = 0; twice < 2; twice++) {
			polyhedron sv = make_sv(box, c.light);
			EXPECT_EQ(sv.points.len, 16) << c.name;
			EXPECT_EQ(sv.faces.len, c.faces) << c.name;
			EXPECT_EQ(sv.edges.len, c.edges) << c.name;
			EXPECT_TRUE(Inside(sv, c.hidden)) << c.name;
			EXPECT_FALSE(Inside(sv, c.seen)) << c.name;
			EXPECT_FALSE(Inside(sv, c.light.w ? c.light : kaVec4(0, 0, 5, 1))) << c.name;
			MyArray<kaVec4, SEGMENT_POINTS> segments;
			EXPECT_EQ(polyhedron_edges(sv, segments), c.edges);
			EXPECT_EQ(segments.len, 2 * c.edges);
		}
	}
	// a light inside the box has no face turned to it
	const polyhedron empty = make_sv(box, kaVec4(0.2f, 0, 0, 1));
	EXPECT_EQ(empty.points.len, 0);
	EXPECT_EQ(empty.faces.len, 0);
	EXPECT_EQ(empty.edges.len, 0);
}

TEST(Polyhedron, SegmentsAreClippedToThePolyhedronThroughPointsAtInfinity) {
	const polyhedron box = PolyhedronFromBounds(kaBounds(kaVec3(-1, -1, -1), kaVec3(1, 1, 1)));
	MyArray<kaVec4, SEGMENT_POINTS> in, out;
	const kaVec4 ends[][2] = {
		{kaVec4(-3, 0.5f, 0, 1), kaVec4(3, 0.5f, 0, 1)},   // through: cut at both faces
		{kaVec4(0, 0, 0, 1), kaVec4(0, 1, 0, 0)},          // to infinity along +y
		{kaVec4(0, 0, 0.5f, 1), kaVec4(0.5f, 0, 0, 1)},    // inside: kept whole
		{kaVec4(3, 3, 0, 1), kaVec4(3, -3, 0, 1)},         // outside one plane: dropped
	};
	for (const auto &e : ends) {
		in.append(e[0]);
		in.append(e[1]);
	}
	clip_segments(box, in, out);
	ASSERT_EQ(out.len, 6);
	const kaVec3 want[6] = {kaVec3(-1, 0.5f, 0), kaVec3(1, 0.5f, 0), kaVec3(0, 0, 0), kaVec3(0, 1, 0),
		kaVec3(0, 0, 0.5f), kaVec3(0.5f, 0, 0)};
	for (int i = 0; i < 6; i++) {
		EXPECT_TRUE(v4to3(out[i]).Compare(want[i], 1e-5f)) << i << ": " << v4to3(out[i]).ToString();
	}
	EXPECT_EQ(homogeneous_difference(kaVec4(1, 2, 3, 1), kaVec4(0, 1, 0, 0)), kaVec3(0, 1, 0));
	const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
	EXPECT_EQ(make_kaMat4(m)[0], kaVec4(1, 5, 9, 13)) << "the rows are the columns";
}

class ShadowScissor : public tavro_test::WorldTest {
protected:
	void SetUp() override {
		WorldTest::SetUp();
		MakeView(kaVec3(0, 0, 100), {0, 0, 639, 479, 0.0f, 1.0f});
	}
	void TearDown() override {
		r_useInteractionScissors.SetInteger(2);
		WorldTest::TearDown();
	}
	void MakeView(const kaVec3 &eye, const kaScreenRect &viewport) { view = NewView(eye, viewport); }
	// A point light at (150, 0, 100) reaching 100 units every way, seen in the view.
	kaRenderLightLocal *Light(const kaVec3 &origin = kaVec3(150, 0, 100)) {
		renderLight_s rl{};
		rl.axis = mat3_identity;
		rl.origin = origin;
		rl.pointLight = true;
		rl.lightRadius.Set(100, 100, 100);
		kaRenderLightLocal *light = world->lightDefs[world->AddLightDef(&rl)];
		R_SetLightDefViewLight(light)->scissorRect = view->scissor;
		return light;
	}
	// An entity whose model is the box of the bounds.
	kaRenderEntityLocal *BoxEntity(const kaBounds &b) {
		models.emplace_back(new SurfaceModel);
		srfTriangles_s *tri = Tris({b[0], kaVec3(b[1].x, b[0].y, b[0].z), b[1]});
		models.back()->surfaces.push_back({0, materials.Get("textures/lit"), tri});
		return Entity(*models.back());
	}
	// The pixel of a world point in the view.
	kaVec3 Pixel(const kaVec3 &p) {
		kaVec3 ndc;
		R_GlobalToNormalizedDeviceCoordinates(p, ndc);
		const kaScreenRect &vp = view->viewport;
		return kaVec3((ndc.x + 1) * 0.5f * (vp.x2 - vp.x1 + 1), (ndc.y + 1) * 0.5f * (vp.y2 - vp.y1 + 1), 0);
	}
	static bool Holds(const kaScreenRect &r, const kaVec3 &pixel) {
		return pixel.x >= r.x1 && pixel.x <= r.x2 + 1 && pixel.y >= r.y1 && pixel.y <= r.y2 + 1;
	}

	viewDef_s *view = nullptr;
	std::vector<std::unique_ptr<SurfaceModel>> models;
};

TEST_F(ShadowScissor, TheRectangleHoldsTheShadowInsideTheLightAndLittleElse) {
	kaRenderLightLocal *light = Light();
	const kaRenderEntityLocal *ent = BoxEntity(kaBounds(kaVec3(150, -5, 60), kaVec3(160, 5, 70)));
	r_useInteractionScissors.SetInteger(-2);  // with its debug lines
	const kaScreenRect rect = R_CalcIntersectionScissor(light, ent, view);
	ASSERT_FALSE(rect.IsEmpty());
	const kaScreenRect &all = light->viewLight->scissorRect;
	EXPECT_GE(rect.x1, all.x1);
	EXPECT_LE(rect.x2, all.x2);
	EXPECT_LT((rect.x2 - rect.x1) * (rect.y2 - rect.y1), (all.x2 - all.x1) * (all.y2 - all.y1) / 4);
	// the shadow runs down from the box to the light's floor at z = 0
	for (const kaVec3 &p : {kaVec3(155, 0, 55), kaVec3(160, 2, 30), kaVec3(170, 5, 1), kaVec3(150.5f, -5, 40)}) {
		EXPECT_TRUE(Holds(rect, Pixel(p))) << p.ToString();
	}
	for (const kaVec3 &p : {kaVec3(150, 90, 150), kaVec3(150, -60, 20), kaVec3(200, 0, 190)}) {
		EXPECT_FALSE(Holds(rect, Pixel(p))) << p.ToString();
	}

	// the same view in a viewport further right gives the same rectangle: it is
	// relative to the viewport, as the light's is
	const kaScreenRect scissor = light->viewLight->scissorRect;
	MakeView(kaVec3(0, 0, 100), {100, 20, 739, 499, 0.0f, 1.0f});
	R_SetLightDefViewLight(light)->scissorRect = scissor;
	EXPECT_TRUE(R_CalcIntersectionScissor(light, ent, view).Equals(rect));
}

TEST_F(ShadowScissor, ALightInsideTheBoxOrABoxAcrossTheEyeGiveTheLightsRectangles) {
	kaRenderLightLocal *light = Light();
	light->viewLight->scissorRect = {40, 30, 600, 420, 0.25f, 0.75f};
	// the light at the box's centre: only the light's own box is left
	const kaRenderEntityLocal *around = BoxEntity(kaBounds(kaVec3(140, -10, 90), kaVec3(160, 10, 110)));
	const kaScreenRect rect = R_CalcIntersectionScissor(light, around, view);
	kaScreenRect box;
	box.Clear();
	const kaBounds &lb = light->frustumTris->bounds;
	for (int i = 0; i < 8; i++) {
		const kaVec3 p = Pixel(kaVec3(lb[i & 1].x, lb[(i >> 1) & 1].y, lb[(i >> 2) & 1].z));
		box.AddPoint(p.x, p.y);
	}
	box.Expand();
	box.Intersect(light->viewLight->scissorRect);
	EXPECT_NEAR(rect.x1, box.x1, 1);
	EXPECT_NEAR(rect.x2, box.x2, 1);
	EXPECT_NEAR(rect.y1, box.y1, 1);
	EXPECT_NEAR(rect.y2, box.y2, 1);
	EXPECT_EQ(rect.zmin, 0.25f);

	// nothing of the shadow inside the light: nothing to draw
	const kaRenderEntityLocal *beyond = BoxEntity(kaBounds(kaVec3(400, -10, 90), kaVec3(420, 10, 110)));
	EXPECT_TRUE(R_CalcIntersectionScissor(light, beyond, view).IsEmpty());

	// a light around the eye, its shadow reaching behind it, cannot be
	// projected: the light's rectangle as it is
	kaRenderLightLocal *aroundEye = Light(kaVec3(50, 0, 100));
	aroundEye->viewLight->scissorRect = {10, 20, 500, 400, 0.0f, 1.0f};
	const kaRenderEntityLocal *before = BoxEntity(kaBounds(kaVec3(20, -10, 90), kaVec3(40, 10, 110)));
	EXPECT_TRUE(R_CalcIntersectionScissor(aroundEye, before, view).Equals(aroundEye->viewLight->scissorRect));
}

}  // namespace
