// Building views: the transforms against double-precision references, the
// world-to-eye matrix, projection and frustum, the box culls at plane edges,
// screen rectangles, the draw-surface order and R_RenderView's hand-off to
// the back end with the rest of the front end standing in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kalib/Color.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewRender.h"
#include "support/RendererDoubles.h"

// The light and model passes are not under test here: the views' records are
// only what the frustum is constrained to.
void R_AddLightSurfaces() {}
void R_AddModelSurfaces() {}
void R_RemoveUnecessaryViewLights() {}

namespace {

using tavro_test::RendererServices;

struct DVec {
	double x, y, z;
	DVec operator-(const DVec &o) const { return {x - o.x, y - o.y, z - o.z}; }
	double Dot(const DVec &o) const { return x * o.x + y * o.y + z * o.z; }
};

DVec D(const kaVec3 &v) {
	return {v.x, v.y, v.z};
}

// An orthonormal axis turned 30 degrees about Z and tilted 20 about the new X.
kaMat3 TurnedAxis() {
	const double yaw = 30.0 * M_PI / 180.0, tilt = 20.0 * M_PI / 180.0;
	const double cy = cos(yaw), sy = sin(yaw), ct = cos(tilt), st = sin(tilt);
	return kaMat3(float(cy), float(sy), 0.0f, float(-sy * ct), float(cy * ct), float(st), float(sy * st),
		float(-cy * st), float(ct));
}

const kaVec3 points[] = {
	kaVec3(0, 0, 0), kaVec3(1, 0, 0), kaVec3(0, 1, 0), kaVec3(0, 0, 1), kaVec3(12.5f, -7.25f, 3),
	kaVec3(-300, 42, -19), kaVec3(1000, 1000, -1000),
};

void ExpectNear(const kaVec3 &got, const DVec &want, double tolerance) {
	EXPECT_NEAR(got.x, want.x, tolerance);
	EXPECT_NEAR(got.y, want.y, tolerance);
	EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(ViewTransforms, ModelMatrixCarriesPointsVectorsAndPlanes) {
	const kaMat3 axis = TurnedAxis();
	const kaVec3 origin(100, -50, 25);
	float m[16];
	R_AxisToModelMatrix(axis, origin, m);
	EXPECT_EQ(m[4], axis[1][0]);
	EXPECT_EQ(m[14], 25.0f);
	EXPECT_EQ(m[3], 0.0f);
	EXPECT_EQ(m[15], 1.0f);

	const DVec o = D(origin), a0 = D(axis[0]), a1 = D(axis[1]), a2 = D(axis[2]);
	for (const kaVec3 &p : points) {
		SCOPED_TRACE(p.ToString());
		const DVec vector = {p.x * a0.x + p.y * a1.x + p.z * a2.x, p.x * a0.y + p.y * a1.y + p.z * a2.y,
			p.x * a0.z + p.y * a1.z + p.z * a2.z};
		const DVec global = {vector.x + o.x, vector.y + o.y, vector.z + o.z};
		const double tolerance = 1e-5 * (1.0 + fabs(p.x) + fabs(p.y) + fabs(p.z) + 100.0);
		kaVec3 out;
		R_LocalPointToGlobal(m, p, out);
		ExpectNear(out, global, tolerance);
		R_LocalVectorToGlobal(m, p, out);
		ExpectNear(out, vector, tolerance);
		kaVec4 out4;
		R_PointTimesMatrix(m, kaVec4(p.x, p.y, p.z, 0.0f), out4);
		EXPECT_NEAR(out4.x, global.x, tolerance);
		EXPECT_NEAR(out4.w, 1.0, 1e-6);

		// a point taken as global comes back in the axis frame around the origin
		const DVec d = D(p) - o;
		R_GlobalPointToLocal(m, p, out);
		ExpectNear(out, {d.Dot(a0), d.Dot(a1), d.Dot(a2)}, tolerance);
		R_GlobalVectorToLocal(m, p, out);
		ExpectNear(out, {D(p).Dot(a0), D(p).Dot(a1), D(p).Dot(a2)}, tolerance);
	}

	// a plane keeps its distances to points carried with it, both ways
	kaPlane local(0.6f, 0.0f, 0.8f, -7.0f);
	kaPlane global, back;
	R_LocalPlaneToGlobal(m, local, global);
	R_GlobalPlaneToLocal(m, global, back);
	for (const kaVec3 &p : points) {
		kaVec3 g;
		R_LocalPointToGlobal(m, p, g);
		const double tolerance = 1e-5 * (1.0 + sqrt(p.LengthSqr()) + 100.0);
		EXPECT_NEAR(global.Distance(g), local.Distance(p), tolerance);
		EXPECT_NEAR(back.Distance(p), local.Distance(p), tolerance);
	}
}

TEST(ViewTransforms, MultiplyAndTranspose) {
	float a[16], b[16], out[16], t[16];
	for (int i = 0; i < 16; i++) {
		a[i] = float(i + 1);
		b[i] = float((i * 7) % 11) - 5.0f;
	}
	myGlMultMatrix(a, b, out);
	R_TransposeGLMatrix(a, t);
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			double sum = 0;
			for (int k = 0; k < 4; k++) {
				sum += double(a[4 * i + k]) * b[4 * k + j];
			}
			EXPECT_EQ(out[4 * i + j], float(sum)) << i << "," << j;
			EXPECT_EQ(t[4 * i + j], a[4 * j + i]);
		}
	}
}

TEST(ViewTransforms, EyeDepthToWindow) {
	float p[16] = {};
	p[10] = -0.999f;
	p[11] = -1.0f;
	p[14] = -6.0f;
	struct Case {
		float eyeZ;
		double winZ;
	};
	const Case cases[] = {
		{-3.0f, 0.5 + 0.5 * (3 * 0.999 - 6) / 3},  // the near plane: about 0
		{-10.0f, 0.5 + 0.5 * (9.99 - 6) / 10},
		{-1e6f, 0.5 + 0.5 * (0.999e6 - 6) / 1e6},
		{0.0f, 0.0},                                // on the eye plane
		{5.0f, 0.0},                                // behind the eye
	};
	for (const Case &c : cases) {
		float winZ = -1.0f;
		R_TransformEyeZToWin(c.eyeZ, p, winZ);
		EXPECT_NEAR(winZ, c.winZ, 1e-6) << c.eyeZ;
	}
}

// ------------------------------------------------------------ views

class View : public ::testing::Test {
protected:
	void SetUp() override {
		tr.Init();
		R_InitFrameData();
		R_ToggleSmpFrame();
		world = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());
	}
	void TearDown() override {
		// the definitions are the tests' own: their references go with the allocator
		for (int i = 0; i < world->numPortalAreas; i++) {
			portalArea_s &area = world->portalAreas[i];
			area.entityRefs.areaNext = area.entityRefs.areaPrev = &area.entityRefs;
			area.lightRefs.areaNext = area.lightRefs.areaPrev = &area.lightRefs;
		}
		tr.FreeRenderWorld(world);
		tr.Shutdown();
	}
	// One area and no area tree: every view is outside the world and sees it
	// all, so what is referenced in the area becomes part of the view.
	void OneArea() {
		world->numPortalAreas = 1;
		world->portalAreas = static_cast<portalArea_s *>(R_ClearedStaticAlloc(sizeof(portalArea_s)));
		world->areaScreenRect = static_cast<kaScreenRect *>(R_ClearedStaticAlloc(sizeof(kaScreenRect)));
		portalArea_s &area = world->portalAreas[0];
		area.entityRefs.areaNext = area.entityRefs.areaPrev = &area.entityRefs;
		area.lightRefs.areaNext = area.lightRefs.areaPrev = &area.lightRefs;
	}
	// A 640x480 view from origin along axis.
	viewDef_s *NewView(const kaVec3 &origin = vec3_origin, const kaMat3 &axis = mat3_identity, float fovX = 90.0f,
		float fovY = 73.74f) {
		viewDef_s *view = static_cast<viewDef_s *>(R_ClearedFrameAlloc(sizeof(viewDef_s)));
		view->renderView.width = 640;
		view->renderView.height = 480;
		view->renderView.fov_x = fovX;
		view->renderView.fov_y = fovY;
		view->renderView.viewOrigin = origin;
		view->renderView.viewAxis = axis;
		view->viewport.x1 = 0;
		view->viewport.y1 = 0;
		view->viewport.x2 = 639;
		view->viewport.y2 = 479;
		view->renderWorld = world;
		return view;
	}
	void Setup(viewDef_s *view) {
		R_SetViewMatrix(view);
		R_SetupViewFrustum(view);
		R_SetupProjection(view);
	}
	// The draw-view command R_RenderView queued last, or null.
	const drawViewCommand_t *LastDrawView() const {
		const emptyCommand_t *cmd = frameData->cmdTail;
		return cmd->commandId == RC_DRAW_VIEW ? static_cast<const drawViewCommand_t *>(cmd) : nullptr;
	}

	RendererServices services;
	kaRenderWorldLocal *world = nullptr;
};

TEST_F(View, WorldToEyeAndProjectionMatchTheReference) {
	const kaMat3 axis = TurnedAxis();
	const kaVec3 origin(64, -32, 48);
	viewDef_s *view = NewView(origin, axis, 90.0f, 60.0f);
	Setup(view);
	tr.currentView = view;

	const double zNear = 3.0, px = 1.0 / tan(M_PI / 4), py = 1.0 / tan(M_PI / 6);
	const float *p = view->projectionMatrix;
	EXPECT_NEAR(p[0], px, 1e-6);
	EXPECT_NEAR(p[5], py, 1e-6);
	EXPECT_EQ(p[8], 0.0f);
	EXPECT_EQ(p[9], 0.0f);
	EXPECT_EQ(p[10], -0.999f);
	EXPECT_EQ(p[11], -1.0f);
	EXPECT_EQ(p[14], -2.0f * float(zNear));
	EXPECT_EQ(p[15], 0.0f);
	EXPECT_EQ(view->worldSpace.modelMatrix[0], 1.0f);
	EXPECT_EQ(view->worldSpace.modelMatrix[12], 0.0f);

	const DVec o = D(origin), a0 = D(axis[0]), a1 = D(axis[1]), a2 = D(axis[2]);
	for (const kaVec3 &local : points) {
		// the table's points placed in front of the eye
		const kaVec3 point = origin + axis[0] * (20.0f + kaMath::Fabs(local.x)) + axis[1] * (local.y * 0.01f)
			+ axis[2] * (local.z * 0.01f);
		SCOPED_TRACE(point.ToString());
		const DVec d = D(point) - o;
		const DVec eye = {-d.Dot(a1), d.Dot(a2), -d.Dot(a0)};
		const double tolerance = 1e-4 * (1.0 + sqrt(d.Dot(d)));
		kaVec4 eyeOut, clip;
		R_TransformModelToClip(point, view->worldSpace.modelViewMatrix, p, eyeOut, clip);
		ExpectNear(kaVec3(eyeOut.x, eyeOut.y, eyeOut.z), eye, tolerance);
		EXPECT_NEAR(eyeOut.w, 1.0, 1e-6);

		const double cw = -eye.z, cz = -0.999 * eye.z - 2 * zNear;
		kaVec3 ndc;
		R_GlobalToNormalizedDeviceCoordinates(point, ndc);
		ExpectNear(ndc, {px * eye.x / cw, py * eye.y / cw, (cz + cw) / (2 * cw)}, 1e-4);
		kaVec3 device;
		R_TransformClipToDevice(clip, view, device);
		EXPECT_NEAR(device.z, cz / cw, 1e-4);
	}
	// a point on the view's right edge lands on the right edge of the device
	kaVec3 ndc;
	R_GlobalToNormalizedDeviceCoordinates(origin + axis[0] * 100.0f - axis[1] * 100.0f, ndc);
	EXPECT_NEAR(ndc.x, 1.0, 1e-4);

	// without a current view the primary one is used, without both nothing
	tr.currentView = nullptr;
	tr.primaryView = view;
	R_GlobalToNormalizedDeviceCoordinates(origin + axis[0] * 100.0f - axis[1] * 100.0f, ndc);
	EXPECT_NEAR(ndc.x, 1.0, 1e-4);
	tr.primaryView = nullptr;
	R_GlobalToNormalizedDeviceCoordinates(origin, ndc);
	EXPECT_EQ(ndc, vec3_origin);
}

TEST_F(View, FrustumPlanesAndSqueezedNearPlane) {
	viewDef_s *view = NewView(kaVec3(10, 20, 30), mat3_identity, 90.0f, 90.0f);
	Setup(view);
	const kaVec3 o(10, 20, 30);
	struct Case {
		kaVec3 offset;
		int outside;  // bits of the planes the point lies beyond
	};
	const Case cases[] = {
		{kaVec3(100, 0, 0), 0},    {kaVec3(100, -150, 0), 1}, {kaVec3(100, 150, 0), 2},
		{kaVec3(100, 0, -150), 4}, {kaVec3(100, 0, 150), 8},  {kaVec3(-1, 0, 0), 31},
		{kaVec3(100, 99, 99), 0},
	};
	for (const Case &c : cases) {
		for (int i = 0; i < 5; i++) {
			EXPECT_EQ(view->frustum[i].Distance(o + c.offset) > 0.0f, (c.outside >> i & 1) != 0)
				<< c.offset.ToString() << " plane " << i;
			EXPECT_NEAR(view->frustum[i].Distance(o), 0.0, 1e-4);
		}
	}
	const kaFrustum &f = view->viewFrustum;
	EXPECT_EQ(f.GetOrigin(), o);
	EXPECT_EQ(f.GetNearDistance(), 3.0f);
	EXPECT_EQ(f.GetFarDistance(), 262144.0f);
	EXPECT_NEAR(f.GetLeft(), 262144.0, 0.1);
	EXPECT_NEAR(f.GetUp(), 262144.0, 0.1);
	EXPECT_EQ(f.GetInvFar(), 1.0f / 262144.0f);

	const float p0 = view->projectionMatrix[0];
	view->renderView.squeezeNearPlane = true;
	Setup(view);
	EXPECT_EQ(view->viewFrustum.GetNearDistance(), 0.75f);
	EXPECT_EQ(view->projectionMatrix[14], -1.5f);
	EXPECT_EQ(view->projectionMatrix[0], p0);
}

TEST_F(View, JitterShiftsTheProjectionBySubpixels) {
	viewDef_s *view = NewView();
	r_jitter.SetBool(true);
	R_SetupProjection(view);
	r_jitter.SetBool(false);
	// the generator's first values from seed 0: 1 and 3534 out of 32768; the
	// tiny x shift is at the edge of float precision beside the frustum's width
	const double jx = 1.0 / 32768, jy = 3534.0 / 32768;
	EXPECT_GT(view->projectionMatrix[8], 0.0f);
	EXPECT_NEAR(view->projectionMatrix[8], 2 * jx / 640, 5e-8);
	EXPECT_NEAR(view->projectionMatrix[9], 2 * jy / 480, 1e-7);
	R_SetupProjection(view);
	EXPECT_EQ(view->projectionMatrix[8], 0.0f);
	EXPECT_EQ(view->projectionMatrix[9], 0.0f);
}

// ------------------------------------------------------------ box culls

TEST_F(View, BoxCullAtPlaneEdges) {
	// outside is x > 5
	const kaPlane plane(1, 0, 0, -5);
	float m[16];
	R_AxisToModelMatrix(mat3_identity, kaVec3(10, 0, 0), m);
	// a flat box of radius exactly 5 centred 5 beyond the plane: the sphere
	// touches the plane, every corner lies beyond it
	const kaBounds flat(kaVec3(-3, -4, 0), kaVec3(3, 4, 0));
	EXPECT_FALSE(R_RadiusCullLocalBox(flat, m, 1, &plane));
	const int outBefore = tr.pc.c_box_cull_out;
	EXPECT_TRUE(R_CornerCullLocalBox(flat, m, 1, &plane));
	EXPECT_EQ(tr.pc.c_box_cull_out, outBefore + 1);
	EXPECT_TRUE(R_CullLocalBox(flat, m, 1, &plane));

	// a box with one corner exactly on the plane is still outside
	float identity[16];
	R_AxisToModelMatrix(mat3_identity, vec3_origin, identity);
	const kaBounds touching(kaVec3(5, -1, -1), kaVec3(7, 1, 1));
	EXPECT_TRUE(R_CullLocalBox(touching, identity, 1, &plane));
	const kaBounds across(kaVec3(4.99f, -1, -1), kaVec3(7, 1, 1));
	const int inBefore = tr.pc.c_box_cull_in;
	EXPECT_FALSE(R_CullLocalBox(across, identity, 1, &plane));
	EXPECT_EQ(tr.pc.c_box_cull_in, inBefore + 1);

	// r_useCulling 1 tests the sphere only, 0 nothing
	const kaBounds far(kaVec3(100, -1, -1), kaVec3(102, 1, 1));
	r_useCulling.SetInteger(1);
	EXPECT_FALSE(R_CullLocalBox(flat, m, 1, &plane));
	EXPECT_TRUE(R_CullLocalBox(far, identity, 1, &plane));
	r_useCulling.SetInteger(0);
	EXPECT_FALSE(R_CullLocalBox(far, identity, 1, &plane));
	r_useCulling.SetInteger(2);
}

TEST_F(View, BoxCullAgainstTheViewFrustum) {
	const kaMat3 axis = TurnedAxis();
	const kaVec3 origin(-40, 70, 12);
	viewDef_s *view = NewView(origin, axis, 90.0f, 90.0f);
	Setup(view);
	struct Case {
		float forward, left, up;  // the box's centre in the view's frame
		float half;               // half size
		bool culled;
	};
	const Case cases[] = {
		{100, 0, 0, 10, false},    // straight ahead
		{-20, 0, 0, 10, true},     // behind the eye
		{-5, 0, 0, 10, false},     // around the eye
		{100, 105, 0, 10, false},  // across the left edge
		{100, 125, 0, 10, true},   // beyond the left edge, nearest corner 3.5 out
		{100, 0, -125, 10, true},  // below
		{100, 0, 122, 10, true},   // above: the sphere reaches in, no corner does
		{100, 0, 119, 10, false},  // above, one corner just in
	};
	for (const Case &c : cases) {
		// the box turned with the view, so its faces line up with the view's frame
		float m[16];
		R_AxisToModelMatrix(axis, origin + axis[0] * c.forward + axis[1] * c.left + axis[2] * c.up, m);
		const kaBounds box(kaVec3(-c.half, -c.half, -c.half), kaVec3(c.half, c.half, c.half));
		EXPECT_EQ(R_CullLocalBox(box, m, 5, view->frustum), c.culled) << c.forward << " " << c.left << " " << c.up;
	}
}

// ------------------------------------------------------------ screen rectangles and sorting

TEST_F(View, ScreenRectFromFrustumBounds) {
	viewDef_s *view = NewView();
	Setup(view);
	tr.currentView = view;
	const kaBounds bounds(kaVec3(10, -0.5f, -1), kaVec3(100, 0.25f, 1));
	kaScreenRect rect = R_ScreenRectFromViewFrustumBounds(bounds);
	EXPECT_EQ(rect.x1, 239);  // 0.5 * 0.75 * 639 = 239.6
	EXPECT_EQ(rect.x2, 479);  // 0.5 * 1.5 * 639 = 479.25
	EXPECT_EQ(rect.y1, 0);
	EXPECT_EQ(rect.y2, 479);
	EXPECT_NEAR(rect.zmin, 0.5 + 0.5 * (9.99 - 6) / 10, 1e-6);
	EXPECT_NEAR(rect.zmax, 0.5 + 0.5 * (99.9 - 6) / 100, 1e-6);

	r_useDepthBoundsTest.SetBool(false);
	rect = R_ScreenRectFromViewFrustumBounds(bounds);
	EXPECT_EQ(rect.zmin, 0.0f);
	EXPECT_EQ(rect.zmax, 1.0f);
	r_useDepthBoundsTest.SetBool(true);

	// bounds that hold no point give an empty rectangle
	kaBounds cleared;
	cleared.Clear();
	EXPECT_TRUE(R_ScreenRectFromViewFrustumBounds(cleared).IsEmpty());
	tr.currentView = nullptr;
}

// A world that records the debug rectangles drawn into it.
class RectWorld : public kaRenderWorldLocal {
public:
	void DebugScreenRect(const kaVec4 &color, const kaScreenRect &rect, const viewDef_s *viewDef,
		const int) override {
		colors.push_back(color);
		EXPECT_EQ(viewDef, tr.currentView);
		EXPECT_EQ(rect.x2, 20);
	}
	std::vector<kaVec4> colors;
};

TEST_F(View, ColoredScreenRectsSkipEmptyOnes) {
	RectWorld rectWorld;
	viewDef_s *view = NewView();
	view->renderWorld = &rectWorld;
	tr.currentView = view;
	kaScreenRect rect;
	rect.Clear();
	R_ShowColoredScreenRect(rect, 0);
	EXPECT_TRUE(rectWorld.colors.empty());
	rect.AddPoint(10, 10);
	rect.AddPoint(20, 30);
	for (int index : {0, 3, 7, 9, -1}) {
		R_ShowColoredScreenRect(rect, index);
	}
	const std::vector<kaVec4> want = {colorRed, colorYellow, colorPurple, colorGreen, colorPurple};
	EXPECT_EQ(rectWorld.colors, want);
	tr.currentView = nullptr;
}

TEST(DrawSurfaceOrder, AscendingByKey) {
	const float keys[] = {3.0f, -1.0f, 100.0f, 2.000001f, 2.0f, 3.0f, 0.0f, -50.0f};
	std::vector<drawSurf_t> surfs(sizeof(keys) / sizeof(keys[0]));
	std::vector<drawSurf_t *> list;
	for (size_t i = 0; i < surfs.size(); i++) {
		surfs[i].sort = keys[i];
		list.push_back(&surfs[i]);
	}
	qsort(list.data(), list.size(), sizeof(list[0]), R_QsortSurfaces);
	for (size_t i = 1; i < list.size(); i++) {
		EXPECT_LE(list[i - 1]->sort, list[i]->sort);
	}
	EXPECT_EQ(list.front()->sort, -50.0f);
	EXPECT_EQ(list.back()->sort, 100.0f);
	EXPECT_EQ(R_QsortSurfaces(&list[0], &list[1]), -1);
	EXPECT_EQ(R_QsortSurfaces(&list[1], &list[0]), 1);
	EXPECT_EQ(R_QsortSurfaces(&list[0], &list[0]), 0);
}

// ------------------------------------------------------------ rendering a view

TEST_F(View, RenderViewQueuesTheViewAndRestoresTheCurrentOne) {
	viewDef_s outer = {};
	tr.currentView = &outer;
	tr.sortBias = 7.0f;
	const int serial = tr.viewSerial;
	const int views = tr.pc.c_numViews;
	viewDef_s *view = NewView(kaVec3(0, 0, 0));

	R_RenderView(view);
	const drawViewCommand_t *cmd = LastDrawView();
	ASSERT_NE(cmd, nullptr);
	EXPECT_EQ(cmd->viewDef, view);
	EXPECT_EQ(tr.pc.c_numViews, views + 1);
	// the view and its portal flood each take a serial
	EXPECT_EQ(tr.viewSerial, serial + 2);
	EXPECT_EQ(tr.currentView, &outer);
	EXPECT_EQ(tr.sortBias, 0.0f);
	// nothing was seen: the far plane moves out to the cleared union
	EXPECT_GT(view->viewFrustum.GetFarDistance(), 1e29f);
	EXPECT_NE(view->worldSpace.modelViewMatrix[2], 0.0f);
	tr.currentView = nullptr;
}

TEST_F(View, RenderViewFarDistance) {
	// an entity 100 ahead, 10 units to each side, is all the view sees
	OneArea();
	kaRenderEntityLocal def;
	def.referenceBounds = kaBounds(kaVec3(-10, -10, -10), kaVec3(10, 10, 10));
	def.parms.axis = mat3_identity;
	def.parms.origin.Set(100, 0, 0);
	R_AxisToModelMatrix(def.parms.axis, def.parms.origin, def.modelMatrix);
	world->AddEntityRefToArea(&def, &world->portalAreas[0]);

	struct Case {
		float farCVar;
		float farDistance;
	};
	const Case cases[] = {{0.0f, 110.0f}, {1000.0f, 1000.0f}, {2.0f, 110.0f}};
	for (const Case &c : cases) {
		viewDef_s *view = NewView();
		r_useFrustumFarDistance.SetFloat(c.farCVar);
		R_RenderView(view);
		EXPECT_NEAR(view->viewFrustum.GetFarDistance(), c.farDistance, 1e-3) << c.farCVar;
		EXPECT_NEAR(view->viewFrustum.GetInvFar(), 1.0 / c.farDistance, 1e-9);
		EXPECT_NEAR(view->viewFrustum.GetLeft(), c.farDistance, 1e-2);
	}
	r_useFrustumFarDistance.SetFloat(0.0f);

	// a light volume reaching farther, in world space, widens the union
	srfTriangles_s lightVolume{};
	lightVolume.bounds = kaBounds(kaVec3(150, -20, -20), kaVec3(300, 20, 20));
	kaRenderLightLocal light;
	light.frustumTris = &lightVolume;
	world->AddLightRefToArea(&light, &world->portalAreas[0]);
	r_useLightCulling.SetInteger(0);  // the light has no volume faces to cull by
	viewDef_s *view = NewView();
	R_RenderView(view);
	r_useLightCulling.SetInteger(3);
	EXPECT_NEAR(view->viewFrustum.GetFarDistance(), 300.0, 1e-3);
	light.frustumTris = nullptr;
}

TEST_F(View, RenderViewEntityBoundsFollowItsModelMatrix) {
	// turned 90 degrees about Z, the entity's long local Y axis points along the view
	OneArea();
	kaRenderEntityLocal def;
	def.referenceBounds = kaBounds(kaVec3(-1, -50, -1), kaVec3(1, 50, 1));
	const kaMat3 turned(kaVec3(0, 1, 0), kaVec3(-1, 0, 0), kaVec3(0, 0, 1));
	def.parms.axis = turned;
	def.parms.origin.Set(100, 0, 0);
	R_AxisToModelMatrix(def.parms.axis, def.parms.origin, def.modelMatrix);
	world->AddEntityRefToArea(&def, &world->portalAreas[0]);
	viewDef_s *view = NewView();
	R_RenderView(view);
	EXPECT_NEAR(view->viewFrustum.GetFarDistance(), 150.0, 1e-3);
}

TEST_F(View, ViewsWithoutPixelsOrTooWideAreSkipped) {
	const int serial = tr.viewSerial;
	const size_t warnings = services.services.common.warnings.size();
	viewDef_s *empty = NewView();
	empty->renderView.height = 0;
	R_RenderView(empty);
	EXPECT_EQ(LastDrawView(), nullptr);
	EXPECT_EQ(tr.viewSerial, serial);

	for (float fov : {180.0f, 200.0f}) {
		viewDef_s *wide = NewView(vec3_origin, mat3_identity, fov, 60.0f);
		R_RenderView(wide);
		EXPECT_EQ(LastDrawView(), nullptr) << fov;
		EXPECT_EQ(tr.currentView, nullptr);
	}
	EXPECT_EQ(services.services.common.warnings.size(), warnings + 2);
}

}  // namespace
