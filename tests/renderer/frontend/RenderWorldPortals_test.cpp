// Areas and portals of a render world built by hand: three boxes in a row
// along X, split by the planes x = 100 and x = 200, with solid beyond
// x = 300, joined by a small portal at x = 100 and a larger one at x = 200.
// The view looks down +X from the origin with a 90 degree frustum.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/files/DemoFile.h"
#include "framework/session/Session.h"
#include "kalib/geometry/Winding.h"
#include "kalib/services/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Material.h"
#include "support/AreaWorld.h"
#include "support/RendererDoubles.h"
#include "support/TestRenderModel.h"

namespace {

using tavro_test::RendererServices;
using tavro_test::TestRenderModel;

// Counts what a recorded render demo receives.
class CountingDemo : public kaDemoFile {
public:
	int Write(const void *, int len) override {
		written += len;
		return len;
	}
	int written = 0;
};

class RecordingSession : public tavro_test::TestSession {
public:
	kaDemoFile *RenderDemoWriteFile() override { return &demo; }
	kaRenderWorld *RenderDemoWorld() override { return world; }
	CountingDemo demo;
	kaRenderWorld *world = nullptr;
};

using tavro_test::portalSpec_t;

class RenderWorldPortals : public ::testing::Test {
protected:
	void SetUp() override {
		tr.Init();
		R_InitFrameData();
		world = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());
		view = viewDef_s();
		// the tests place every entity reference themselves
		model.bounds.Clear();
	}
	void TearDown() override {
		for (kaRenderLightLocal *light : lights) {
			ForgetHull(light);
		}
		tavro_test::FreePortals(world);
		tr.currentView = nullptr;
		tr.FreeRenderWorld(world);
		R_ShutdownFrameData();
		tr.Shutdown();
		session = oldSession;
	}

	// The three areas, the two portals and the tree.
	void BuildRow() {
		const areaNode_t nodes[3] = {
			{kaPlane(1.0f, 0.0f, 0.0f, -100.0f), {1, -1}, -2},
			{kaPlane(1.0f, 0.0f, 0.0f, -200.0f), {2, -2}, -2},
			{kaPlane(1.0f, 0.0f, 0.0f, -300.0f), {0, -3}, 2},
		};
		Build(3, nodes, 3, {{0, 1, 100.0f, -10.0f, 10.0f, -10.0f, 10.0f}, {1, 2, 200.0f, 0.0f, 40.0f, -40.0f, 40.0f}});
	}
	void Build(int numAreas, const areaNode_t *nodes, int numNodes, const std::vector<portalSpec_t> &portals) {
		tavro_test::BuildAreas(world, numAreas, nodes, numNodes, portals);
	}

	// An entity with an 8-unit box at the point, referenced where its box reaches.
	kaRenderEntityLocal *EntityAt(const kaVec3 &origin) {
		renderEntity_s re{};
		re.hModel = &model;
		re.axis = mat3_identity;
		re.origin = origin;
		kaRenderEntityLocal *def = world->entityDefs[world->AddEntityDef(&re)];
		def->referenceBounds[0].Set(-4.0f, -4.0f, -4.0f);
		def->referenceBounds[1].Set(4.0f, 4.0f, 4.0f);
		R_AxisToModelMatrix(mat3_identity, origin, def->modelMatrix);
		kaVec3 corners[8];
		for (int i = 0; i < 8; i++) {
			corners[i].Set(def->referenceBounds[i & 1].x, def->referenceBounds[(i >> 1) & 1].y,
				def->referenceBounds[(i >> 2) & 1].z);
			corners[i] += origin;
		}
		tr.viewSerial++;
		world->PushVolumeIntoTree(def, nullptr, 8, corners);
		return def;
	}
	// A light whose volume is the box, with its hull and faces, in the area of its centre.
	kaRenderLightLocal *LightBox(const kaBounds &box, const kaMaterial *shader) {
		renderLight_s rl{};
		rl.axis = mat3_identity;
		rl.pointLight = true;
		rl.lightRadius.Set(1.0f, 1.0f, 1.0f);
		const int counted = tr.pc.c_lightReferences;
		kaRenderLightLocal *light = world->lightDefs[world->AddLightDef(&rl)];
		// the volume below replaces the derived one and its references
		R_FreeLightDefDerivedData(light);
		tr.pc.c_lightReferences = counted;
		lights.push_back(light);
		light->lightShader = shader;
		light->globalLightOrigin = box.GetCenter();
		light->areaNum = world->PointInArea(light->globalLightOrigin);
		const kaVec3 &lo = box[0], &hi = box[1];
		const kaPlane planes[6] = {kaPlane(-1, 0, 0, lo.x), kaPlane(1, 0, 0, -hi.x), kaPlane(0, -1, 0, lo.y),
			kaPlane(0, 1, 0, -hi.y), kaPlane(0, 0, -1, lo.z), kaPlane(0, 0, 1, -hi.z)};
		hulls.emplace_back(new kaDrawVert[8]);
		srfTriangles_s *tri = new srfTriangles_s();
		tris.emplace_back(tri);
		tri->numVerts = 8;
		tri->verts = hulls.back().get();
		for (int i = 0; i < 8; i++) {
			tri->verts[i].xyz.Set(box[i & 1].x, box[(i >> 1) & 1].y, box[(i >> 2) & 1].z);
		}
		light->frustumTris = tri;
		for (int i = 0; i < 6; i++) {
			light->frustum[i] = planes[i];
			faces.emplace_back(new kaWinding());
			kaWinding *face = faces.back().get();
			face->BaseForPlane(planes[i].Normal(), planes[i].Dist());
			for (int j = 0; j < 6 && face->GetNumPoints(); j++) {
				if (j != i) {
					face->ClipInPlace(-planes[j], 0.0f);
				}
			}
			light->frustumWindings[i] = face;
		}
		return light;
	}

	// The hull belongs to the test, not to the light.
	static void ForgetHull(kaRenderLightLocal *light) {
		light->frustumTris = nullptr;
		for (kaWinding *&w : light->frustumWindings) {
			w = nullptr;
		}
	}

	// The view from the origin down +X into a 640x480 viewport.
	void StartView(const kaVec3 &eye) {
		view.renderView.viewOrigin = eye;
		view.initialViewAreaOrigin = eye;
		view.viewport = {0, 0, 640, 480, 0.0f, 1.0f};
		view.scissor = {0, 0, 640, 480, 0.0f, 1.0f};
		const float s = 0.70710678f;
		view.frustum[0] = kaPlane(-s, s, 0.0f, 0.0f);
		view.frustum[1] = kaPlane(-s, -s, 0.0f, 0.0f);
		view.frustum[2] = kaPlane(-s, 0.0f, s, 0.0f);
		view.frustum[3] = kaPlane(-s, 0.0f, -s, 0.0f);
		view.frustum[4] = kaPlane(-1.0f, 0.0f, 0.0f, 1.0f);
		// eye x = -world y, eye y = world z, eye z = -world x; clip w = -eye z
		float *m = view.worldSpace.modelViewMatrix;
		for (int i = 0; i < 16; i++) {
			m[i] = view.projectionMatrix[i] = 0.0f;
		}
		m[2] = -1.0f;
		m[4] = -1.0f;
		m[9] = 1.0f;
		m[15] = 1.0f;
		view.projectionMatrix[0] = view.projectionMatrix[5] = 1.0f;
		view.projectionMatrix[10] = view.projectionMatrix[11] = -1.0f;
		view.projectionMatrix[14] = -2.0f;
		view.renderWorld = world;
		tr.currentView = &view;
	}
	void Flood(const kaVec3 &eye) {
		StartView(eye);
		world->FindViewLightsAndEntities();
	}
	bool InView(const kaRenderEntityLocal *def) const {
		for (const viewEntity_s *v = view.viewEntitys; v; v = v->next) {
			if (v->entityDef == def) {
				return true;
			}
		}
		return false;
	}
	const viewLight_s *ViewLight(const kaRenderLightLocal *light) const {
		for (const viewLight_s *v = view.viewLights; v; v = v->next) {
			if (v->lightDef == light) {
				return v;
			}
		}
		return nullptr;
	}
	std::string ErrorOf(const std::function<void()> &call) {
		services.services.common.lastError.clear();
		EXPECT_THROW(call(), kaException);
		return services.services.common.lastError;
	}
	static void ExpectRect(const kaScreenRect &r, int x1, int y1, int x2, int y2) {
		EXPECT_NEAR(r.x1, x1, 1);
		EXPECT_NEAR(r.y1, y1, 1);
		EXPECT_NEAR(r.x2, x2, 1);
		EXPECT_NEAR(r.y2, y2, 1);
	}
	// The areas whose lists hold the definition, in area order.
	std::vector<int> AreasOf(const areaReference_s *chain) const {
		std::vector<int> areas;
		for (const areaReference_s *ref = chain; ref; ref = ref->ownerNext) {
			areas.insert(areas.begin(), ref->area->areaNum);
		}
		return areas;
	}

	RendererServices services;
	kaSession *const oldSession = session;  // a test may record through its own
	TestRenderModel model{"models/box.ase"};
	kaRenderWorldLocal *world = nullptr;
	viewDef_s view;
	std::vector<kaRenderLightLocal *> lights;
	std::vector<std::unique_ptr<kaDrawVert[]>> hulls;
	std::vector<std::unique_ptr<srfTriangles_s>> tris;
	std::vector<std::unique_ptr<kaWinding>> faces;
};

TEST_F(RenderWorldPortals, PointInAreaWalksTheTree) {
	EXPECT_EQ(world->PointInArea(kaVec3(0, 0, 0)), -1);  // no nodes yet
	BuildRow();
	const struct {
		float x;
		int area;
	} cases[] = {{-500, 0}, {100, 0}, {100.5f, 1}, {200, 1}, {250, 2}, {300, 2}, {301, -1}};
	for (const auto &c : cases) {
		EXPECT_EQ(world->PointInArea(kaVec3(c.x, 7, -3)), c.area) << c.x;
	}
	world->areaNodes[2].children[1] = -4;  // area 3 of 3
	EXPECT_EQ(ErrorOf([&] { world->PointInArea(kaVec3(250, 0, 0)); }), "kaRenderWorld::PointInArea: area out of range");
}

TEST_F(RenderWorldPortals, BoundsInAreasListsEachAreaOnceUpToTheLimit) {
	int areas[10];
	EXPECT_EQ(world->BoundsInAreas(kaBounds(kaVec3(0, 0, 0), kaVec3(1, 1, 1)), areas, 10), 0);  // no nodes
	BuildRow();
	const struct {
		float x0, x1;
		int max;
		std::vector<int> areas;
	} cases[] = {
		{10, 20, 10, {0}},
		{150, 160, 10, {1}},
		{90, 100.05f, 10, {0, 1}},  // within 0.1 of a plane counts on both sides
		{90, 99.85f, 10, {0}},
		{-50, 250, 10, {0, 1, 2}},
		{-50, 250, 2, {0, 1}},
		{310, 400, 10, {}},  // solid
	};
	for (const auto &c : cases) {
		const int n = world->BoundsInAreas(kaBounds(kaVec3(c.x0, -5, -5), kaVec3(c.x1, 5, 5)), areas, c.max);
		EXPECT_EQ(std::vector<int>(areas, areas + n), c.areas) << c.x0 << " " << c.x1 << " max " << c.max;
	}
	kaBounds invalid;
	invalid.Clear();
	services.services.common.warnings.clear();
	EXPECT_EQ(world->BoundsInAreas(invalid, areas, 10), 0);
	ASSERT_EQ(services.services.common.warnings.size(), 1u);
	EXPECT_NE(services.services.common.warnings[0].find("kaRenderWorld::BoundsInAreas() called with invalid bounds"),
		std::string::npos);
}

TEST_F(RenderWorldPortals, PortalQueriesAndHandles) {
	BuildRow();
	EXPECT_EQ(world->NumAreas(), 3);
	EXPECT_EQ(world->NumPortals(), 2);
	EXPECT_EQ(world->NumPortalsInArea(0), 1);
	EXPECT_EQ(world->NumPortalsInArea(1), 2);
	world->SetPortalState(2, 5);
	// area 1's chain holds the side of the second portal first
	const portalInfo_s info = world->GetPortal(1, 0);
	EXPECT_EQ(info.areas[0], 1);
	EXPECT_EQ(info.areas[1], 2);
	EXPECT_EQ(info.portalHandle, 2);
	EXPECT_EQ(info.blockingBits, 5);
	EXPECT_EQ(info.w, world->doublePortals[1].portals[0]->w);
	EXPECT_EQ(world->GetPortal(1, 1).portalHandle, 1);
	EXPECT_EQ(world->GetPortalState(2), 5);
	EXPECT_EQ(world->GetPortalState(0), 0);
	world->SetPortalState(0, 7);  // no portal: nothing

	const struct {
		kaBounds b;
		int handle;
	} finds[] = {
		{kaBounds(kaVec3(90, -1, -1), kaVec3(110, 1, 1)), 1},
		{kaBounds(kaVec3(100, 10, 10), kaVec3(120, 20, 20)), 1},  // touching corners count
		{kaBounds(kaVec3(199, 30, 30), kaVec3(201, 35, 35)), 2},
		{kaBounds(kaVec3(120, -5, -5), kaVec3(180, 5, 5)), 0},
	};
	for (const auto &f : finds) {
		EXPECT_EQ(world->FindPortal(f.b), f.handle);
	}

	const struct {
		std::function<void()> call;
		const char *error;
	} errors[] = {
		{[&] { world->GetPortal(3, 0); }, "kaRenderWorld::GetPortal: areaNum > numAreas"},
		{[&] { world->GetPortal(0, 1); }, "kaRenderWorld::GetPortal: portalNum > numPortals"},
		{[&] { world->NumPortalsInArea(-1); }, "kaRenderWorld::NumPortalsInArea: bad areanum -1"},
		{[&] { world->SetPortalState(3, 1); }, "SetPortalState: bad portal number 3"},
		{[&] { world->GetPortalState(-1); }, "GetPortalState: bad portal number -1"},
		{[&] { world->AreasAreConnected(0, 3, PORTAL_BLOCKS_VIEW); },
			"kaRenderWorldLocal::AreAreasConnected: bad parms: 0, 3"},
		{[&] { world->AreasAreConnected(0, 1, static_cast<portalConnection_t>(3)); },
			"kaRenderWorldLocal::AreasAreConnected: bad connection number: 3\n"},
		{[&] { world->AreasAreConnected(0, 1, static_cast<portalConnection_t>(8)); },
			"kaRenderWorldLocal::AreasAreConnected: bad connection number: 8\n"},
		{[&] { world->AddEntityRefToArea(nullptr, &world->portalAreas[0]); },
			"kaRenderWorldLocal::AddEntityRefToArea: NULL def"},
	};
	for (const auto &e : errors) {
		EXPECT_EQ(ErrorOf(e.call), e.error);
	}
}

TEST_F(RenderWorldPortals, ConnectionsFollowEachBlockingBit) {
	BuildRow();
	const portalConnection_t attributes[3] = {PORTAL_BLOCKS_VIEW, PORTAL_BLOCKS_SECOND, PORTAL_BLOCKS_THIRD};
	// bits of portal 1, bits of portal 2, then per attribute whether 0-1, 1-2 and 0-2 connect
	const struct {
		int bits1, bits2;
		bool connected[3][3];
	} cases[] = {
		{0, 0, {{true, true, true}, {true, true, true}, {true, true, true}}},
		{1, 0, {{false, true, false}, {true, true, true}, {true, true, true}}},
		{2, 4, {{true, true, true}, {false, true, false}, {true, false, false}}},
		{7, 0, {{false, true, false}, {false, true, false}, {false, true, false}}},
		{0, 0, {{true, true, true}, {true, true, true}, {true, true, true}}},
	};
	for (const auto &c : cases) {
		world->SetPortalState(1, c.bits1);
		world->SetPortalState(2, c.bits2);
		for (int j = 0; j < 3; j++) {
			EXPECT_EQ(world->AreasAreConnected(0, 1, attributes[j]), c.connected[j][0]) << c.bits1 << c.bits2 << j;
			EXPECT_EQ(world->AreasAreConnected(1, 2, attributes[j]), c.connected[j][1]) << c.bits1 << c.bits2 << j;
			EXPECT_EQ(world->AreasAreConnected(2, 0, attributes[j]), c.connected[j][2]) << c.bits1 << c.bits2 << j;
		}
	}
	EXPECT_FALSE(world->AreasAreConnected(-1, -1, PORTAL_BLOCKS_VIEW));
	world->SetPortalState(1, 7);
	world->ClearPortalStates();
	EXPECT_EQ(world->GetPortalState(1), 0);
	EXPECT_TRUE(world->AreasAreConnected(0, 2, PORTAL_BLOCKS_VIEW));
}

TEST_F(RenderWorldPortals, OnlyAChangedStateIsRecorded) {
	BuildRow();
	RecordingSession recording;
	session = &recording;
	recording.world = world;
	world->SetPortalState(1, 1);
	EXPECT_EQ(recording.demo.written, 16);  // tag, command, handle, bits
	world->SetPortalState(1, 1);
	EXPECT_EQ(recording.demo.written, 16);
	recording.world = nullptr;  // another world is being recorded
	world->SetPortalState(1, 0);
	EXPECT_EQ(recording.demo.written, 16);
	EXPECT_EQ(world->GetPortalState(1), 0);
}

TEST_F(RenderWorldPortals, ReferencesLinkIntoAreasAndUnlinkWithTheirDefinition) {
	BuildRow();
	kaRenderEntityLocal *first = EntityAt(kaVec3(150, 0, 0));
	kaRenderEntityLocal *across = EntityAt(kaVec3(98, 0, 0));  // reaches over x = 100
	kaRenderEntityLocal *solid = EntityAt(kaVec3(500, 0, 0));
	EXPECT_EQ(AreasOf(first->entityRefs), std::vector<int>({1}));
	EXPECT_EQ(AreasOf(across->entityRefs), std::vector<int>({1, 0}));
	EXPECT_EQ(solid->entityRefs, nullptr);
	// entities append at the end of the area's list
	const areaReference_s &head = world->portalAreas[1].entityRefs;
	EXPECT_EQ(head.areaNext->entity, first);
	EXPECT_EQ(head.areaNext->areaNext->entity, across);
	EXPECT_EQ(head.areaPrev->entity, across);

	// a volume on the plane goes to the positive side only
	kaRenderEntityLocal *onPlane = world->entityDefs[world->AddEntityDef(&first->parms)];
	const kaVec3 flat[3] = {kaVec3(100, 0, 0), kaVec3(100, 5, 0), kaVec3(100, 0, 5)};
	tr.viewSerial++;
	world->PushVolumeIntoTree(onPlane, nullptr, 3, flat);
	EXPECT_EQ(AreasOf(onPlane->entityRefs), std::vector<int>({1}));
	// a second push with the same serial adds nothing
	world->PushVolumeIntoTree(onPlane, nullptr, 3, flat);
	EXPECT_EQ(AreasOf(onPlane->entityRefs), std::vector<int>({1}));

	// lights go in front of the area's list
	kaRenderLightLocal *a = LightBox(kaBounds(kaVec3(140, -5, -5), kaVec3(160, 5, 5)), nullptr);
	kaRenderLightLocal *b = LightBox(kaBounds(kaVec3(140, -5, -5), kaVec3(160, 5, 5)), nullptr);
	world->AddLightRefToArea(a, &world->portalAreas[1]);
	world->AddLightRefToArea(b, &world->portalAreas[1]);
	EXPECT_EQ(world->portalAreas[1].lightRefs.areaNext->light, b);
	EXPECT_EQ(world->portalAreas[1].lightRefs.areaPrev->light, a);
	EXPECT_EQ(tr.pc.c_lightReferences, 2);

	world->FreeEntityDef(across->index);
	lights.pop_back();
	ForgetHull(b);
	world->FreeLightDef(b->index);
	EXPECT_EQ(world->portalAreas[0].entityRefs.areaNext, &world->portalAreas[0].entityRefs);
	EXPECT_EQ(head.areaPrev->entity, onPlane);
	EXPECT_EQ(world->portalAreas[1].lightRefs.areaNext->light, a);
}

TEST_F(RenderWorldPortals, ViewFloodClipsToEachOpening) {
	BuildRow();
	kaRenderEntityLocal *near = EntityAt(kaVec3(50, 0, 0));
	kaRenderEntityLocal *middle = EntityAt(kaVec3(150, 0, 0));
	kaRenderEntityLocal *aside = EntityAt(kaVec3(150, 45, 0));  // in area 1 but outside the opening's cone
	kaRenderEntityLocal *far = EntityAt(kaVec3(250, 5, 0));
	Flood(kaVec3(0, 0, 0));
	EXPECT_EQ(view.areaNum, 0);
	ExpectRect(world->areaScreenRect[0], 0, 0, 640, 480);
	// x = 100, y and z within 10: ndc -0.1 to 0.1, grown by a pixel
	ExpectRect(world->areaScreenRect[1], 287, 215, 353, 265);
	// the opening at x = 200 seen through the first: y 0 to 20, z -20 to 20
	ExpectRect(world->areaScreenRect[2], 287, 215, 321, 265);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(world->portalAreas[i].viewCount, tr.viewSerial);
		EXPECT_TRUE(view.connectedAreas[i]);
	}
	EXPECT_TRUE(InView(near));
	EXPECT_TRUE(InView(middle));
	EXPECT_FALSE(InView(aside));
	ASSERT_TRUE(InView(far));
	ExpectRect(far->viewEntity->scissorRect, 287, 215, 321, 265);

	// a door shut in the first portal hides everything behind it
	world->SetPortalState(1, PORTAL_BLOCKS_VIEW);
	Flood(kaVec3(0, 0, 0));
	EXPECT_TRUE(InView(near));
	EXPECT_FALSE(InView(middle));
	EXPECT_FALSE(InView(far));
	EXPECT_TRUE(world->areaScreenRect[1].IsEmpty());
	EXPECT_TRUE(view.connectedAreas[0]);
	EXPECT_FALSE(view.connectedAreas[1]);
	EXPECT_FALSE(view.connectedAreas[2]);
	EXPECT_NE(world->portalAreas[1].viewCount, tr.viewSerial);
}

TEST_F(RenderWorldPortals, EyeNearOrOutsideAnOpening) {
	BuildRow();
	kaRenderEntityLocal *middle = EntityAt(kaVec3(150, 0, 0));
	// the area comes from the first point, the flood starts at the second
	const struct {
		kaVec3 areaOrigin, eye;
		bool reached;
		bool unclipped;
	} cases[] = {
		{kaVec3(50, 0, 0), kaVec3(99.5f, 0, 0), true, true},     // less than a unit before the opening
		{kaVec3(50, 0, 0), kaVec3(100.05f, 0, 0), true, true},   // a little behind its plane
		{kaVec3(50, 0, 0), kaVec3(100.2f, 0, 0), false, false},  // too far behind
		{kaVec3(50, 0, 0), kaVec3(0, 0, 0), true, false},
	};
	for (const auto &c : cases) {
		StartView(c.eye);
		view.initialViewAreaOrigin = c.areaOrigin;
		world->FindViewLightsAndEntities();
		EXPECT_EQ(InView(middle), c.reached) << c.eye.x;
		EXPECT_EQ(world->areaScreenRect[1].Equals(view.scissor), c.unclipped) << c.eye.x;
	}
	// an eye in solid sees every area through the whole scissor
	Flood(kaVec3(500, 0, 0));
	EXPECT_EQ(view.areaNum, -1);
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(world->areaScreenRect[i].Equals(view.scissor));
		EXPECT_TRUE(view.connectedAreas[i]);
	}
	EXPECT_TRUE(InView(middle));
}

TEST_F(RenderWorldPortals, LoopOfPortalsIsPassedOncePerPath) {
	const areaNode_t nodes[3] = {
		{kaPlane(1.0f, 0.0f, 0.0f, -100.0f), {1, -1}, -2},
		{kaPlane(1.0f, 0.0f, 0.0f, -200.0f), {-3, -2}, -2},
	};
	// three openings that all lie through the eye: each is passed without clipping
	Build(3, nodes, 2, {{0, 1, 0, -10, 10, -10, 10}, {1, 2, 0, -10, 10, -10, 10}, {2, 0, 0, -10, 10, -10, 10}});
	Flood(kaVec3(0, 0, 0));
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(world->portalAreas[i].viewCount, tr.viewSerial);
		EXPECT_TRUE(world->areaScreenRect[i].Equals(view.scissor));
	}
}

TEST_F(RenderWorldPortals, FloodsThroughADensePortalGraphStopAtTheirLimits) {
	// twelve areas, each joined to every other by an opening through the eye:
	// every one of the hundreds of millions of portal paths passes unclipped
	const int numAreas = 12;
	const areaNode_t nodes[1] = {{kaPlane(1.0f, 0.0f, 0.0f, 0.0f), {-1, -2}, -2}};
	std::vector<portalSpec_t> portals;
	for (int a = 0; a < numAreas; a++) {
		for (int b = a + 1; b < numAreas; b++) {
			portals.push_back({a, b, 0, -10, 10, -10, 10});
		}
	}
	Build(numAreas, nodes, 1, portals);
	world->mapName = "maps/dense";
	Flood(kaVec3(0, 0, 0));
	for (int i = 0; i < numAreas; i++) {
		EXPECT_EQ(world->portalAreas[i].viewCount, tr.viewSerial) << i;
	}
	kaRenderLightLocal *light = LightBox(kaBounds(kaVec3(-0.5f, -5, -5), kaVec3(0.5f, 5, 5)), nullptr);
	world->FlowLightThroughPortals(light);
	int references = 0;
	for (const areaReference_s *ref = light->references; ref; ref = ref->ownerNext) {
		references++;
	}
	EXPECT_EQ(references, MAX_PORTAL_FLOOD_PASSES + 1) << "the light's area, then one per portal passed";
	ASSERT_EQ(services.services.common.warnings.size(), 1u) << "warned once per map";
	EXPECT_EQ(services.services.common.warnings[0],
		"maps/dense: a flood through the portals stopped after 64 portals in a row or 16384 in all");
}

TEST_F(RenderWorldPortals, SingleAreaAddsOnlyTheEyesArea) {
	BuildRow();
	kaRenderEntityLocal *near = EntityAt(kaVec3(50, 0, 0));
	kaRenderEntityLocal *middle = EntityAt(kaVec3(150, 0, 0));
	r_singleArea.SetBool(true);
	Flood(kaVec3(120, 0, 0));
	r_singleArea.SetBool(false);
	EXPECT_FALSE(InView(near));
	EXPECT_TRUE(InView(middle));
	EXPECT_NE(services.TakePrinted().find("entering portal area 1\n"), std::string::npos);
}

TEST_F(RenderWorldPortals, ViewLightsAreCulledByOpeningsAndClosedAreas) {
	BuildRow();
	kaMaterial shadowing;
	// a light at the far end, seen through both openings
	kaRenderLightLocal *far = LightBox(kaBounds(kaVec3(240, 0, -10), kaVec3(260, 10, 10)), &shadowing);
	world->AddLightRefToArea(far, &world->portalAreas[2]);
	// one in area 1 that lies wholly left of the first opening's left edge plane
	kaRenderLightLocal *aside = LightBox(kaBounds(kaVec3(140, 30, -5), kaVec3(160, 40, 5)), &shadowing);
	world->AddLightRefToArea(aside, &world->portalAreas[1]);
	for (int culling : {1, 2, 3}) {
		r_useLightCulling.SetInteger(culling);
		Flood(kaVec3(0, 0, 0));
		ASSERT_NE(ViewLight(far), nullptr) << culling;
		ExpectRect(ViewLight(far)->scissorRect, 287, 215, 321, 265);
		EXPECT_EQ(ViewLight(aside), nullptr) << culling;
	}
	// the light's own area shut off from the eye's: skipped before any portal test
	world->SetPortalState(2, PORTAL_BLOCKS_VIEW);
	r_useLightCulling.SetInteger(0);
	world->AddLightRefToArea(far, &world->portalAreas[0]);
	Flood(kaVec3(0, 0, 0));
	EXPECT_NE(ViewLight(far), nullptr);
	r_useLightCulling.SetInteger(3);
	Flood(kaVec3(0, 0, 0));
	EXPECT_EQ(ViewLight(far), nullptr);
	far->parms.noShadows = true;
	Flood(kaVec3(0, 0, 0));
	EXPECT_NE(ViewLight(far), nullptr);
}

TEST_F(RenderWorldPortals, LightFloodPassesClosedPortalsWithinItsVolume) {
	BuildRow();
	world->SetPortalState(1, 7);
	const struct {
		float x1;
		std::vector<int> areas;
	} cases[] = {
		{290, {0, 1, 2}},
		{150, {0, 1}},  // the second opening lies beyond the volume
	};
	for (const auto &c : cases) {
		kaRenderLightLocal *light = LightBox(kaBounds(kaVec3(10, -30, -30), kaVec3(c.x1, 30, 30)), nullptr);
		light->globalLightOrigin.Set(50, 0, 0);
		light->areaNum = 0;
		world->FlowLightThroughPortals(light);
		EXPECT_EQ(AreasOf(light->references), c.areas) << c.x1;
	}
	kaRenderLightLocal *outside = LightBox(kaBounds(kaVec3(400, 0, 0), kaVec3(410, 10, 10)), nullptr);
	EXPECT_EQ(outside->areaNum, -1);
	world->FlowLightThroughPortals(outside);
	EXPECT_EQ(outside->references, nullptr);
}

TEST_F(RenderWorldPortals, FrustumFloodAddsTheAreasItReaches) {
	BuildRow();
	const struct {
		float farDistance;
		std::vector<int> areas;
	} cases[] = {{1000, {2, 1, 0}}, {120, {1, 0}}};
	for (const auto &c : cases) {
		kaFrustum frustum;
		frustum.SetOrigin(kaVec3(50, 0, 0));
		frustum.SetAxis(mat3_identity);
		frustum.SetSize(1.0f, c.farDistance, c.farDistance, c.farDistance);
		areaNumRef_s *start = world->areaNumRefAllocator.Alloc();
		start->areaNum = 0;
		start->next = nullptr;
		std::vector<int> areas;
		for (const areaNumRef_s *a = world->FloodFrustumAreas(frustum, start); a; a = a->next) {
			areas.push_back(a->areaNum);
		}
		EXPECT_EQ(areas, c.areas) << c.farDistance;
	}
}

}  // namespace

namespace {

TEST_F(RenderWorldPortals, OpeningDeeperInFogThanItsOpaqueDistanceIsSkipped) {
	BuildRow();
	kaRenderEntityLocal *far = EntityAt(kaVec3(250, 5, 0));
	// fog whose stage takes its alpha, the opaque distance, from shader parameter 3
	kaMaterial fog;
	fog.fogLight = true;
	std::vector<float> values(EXP_REG_NUM_PREDEFINED, 0.0f);
	fog.registerCount = EXP_REG_NUM_PREDEFINED;
	fog.registerValues = values.data();
	shaderStage_t stage{};
	stage.colorRegisters[3] = EXP_REG_PARM0 + 3;
	fog.stageCount = 1;
	fog.stages = &stage;
	kaRenderLightLocal *light = LightBox(kaBounds(kaVec3(150, -50, -50), kaVec3(300, 50, 50)), &fog);
	world->doublePortals[1].fogLight = light;
	const struct {
		float opaqueDistance;
		bool seen;
	} cases[] = {{150, false}, {250, true}, {0.5f, true}};  // an alpha of 1 or less fogs from 500 units
	for (const auto &c : cases) {
		light->parms.shaderParms[3] = c.opaqueDistance;
		Flood(kaVec3(0, 0, 0));
		EXPECT_EQ(InView(far), c.seen) << c.opaqueDistance;
	}
	world->doublePortals[1].fogLight = nullptr;
}

}  // namespace
