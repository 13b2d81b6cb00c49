// Light projections and volumes, area references of entities and lights on a
// hand-built world of two areas split by the plane x = 100 (area 0 below it,
// area 1 above, solid beyond nothing) joined by a 20-unit square portal at
// x = 100, their freeing and rebuilding, and the two console commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kalib/CmdArgs.h"
#include "kalib/geometry/Winding.h"
#include "renderer/RenderCommands.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/LightDerive.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Material.h"
#include "support/AreaWorld.h"
#include "support/RendererDoubles.h"
#include "support/TestRenderModel.h"

namespace {

using tavro_test::FakeMaterial;
using tavro_test::RendererServices;
using tavro_test::TestRenderModel;

// The normal is held to 1e-4 but the distance to 1e-2, because distances here run into the
// hundreds and thousands, where a float keeps fewer decimals.
void ExpectPlane(const kaPlane &p, float a, float b, float c, float d, const std::string &what) {
	EXPECT_NEAR(p[0], a, 1e-4f) << what;
	EXPECT_NEAR(p[1], b, 1e-4f) << what;
	EXPECT_NEAR(p[2], c, 1e-4f) << what;
	EXPECT_NEAR(p[3], d, 1e-2f) << what;
}

// The material stays null through the value-initialisation, so a light made from this gets the
// default shader unless the caller sets one.
renderLight_s PointLight(const kaVec3 &origin, const kaVec3 &radius) {
	renderLight_s rl{};
	rl.axis = mat3_identity;
	rl.origin = origin;
	rl.pointLight = true;
	rl.lightRadius = radius;
	return rl;
}

// Along +X from the origin, 100 units deep, widening to 100 by 100 at the end.
renderLight_s ProjectedLight() {
	// start is left at zero, the light's own origin, so the falloff runs from there to end.
	renderLight_s rl{};
	rl.axis = mat3_identity;
	rl.target.Set(100, 0, 0);
	rl.right.Set(0, -50, 0);
	rl.up.Set(0, 0, 50);
	rl.end.Set(100, 0, 0);
	return rl;
}

// Brings up the renderer's globals and an empty world for each test. Areas are added only by the
// tests that call BuildTwoAreas; the projection tests do without them.
class LightDerive : public ::testing::Test {
protected:
	void SetUp() override {
		tr.Init();
		R_InitFrameData();
		world = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());
		box.bounds = kaBounds(kaVec3(-4, -4, -4), kaVec3(4, 4, 4));
	}
	// Undone in reverse: the portals go while the world still exists, and the world before the
	// frame data and tr it depends on. mainWorld is cleared so that it cannot point at a freed
	// world.
	void TearDown() override {
		tavro_test::FreePortals(world);
		tr.mainWorld = nullptr;
		tr.FreeRenderWorld(world);
		R_ShutdownFrameData();
		tr.Shutdown();
	}

	void BuildTwoAreas() {
		// The plane's distance is x - 100. The front child, -2, stands for area 1 and the back
		// child, -1, for area 0, so a leaf is written as -1 minus its area number.
		const areaNode_t node = {kaPlane(1.0f, 0.0f, 0.0f, -100.0f), {-2, -1}, -2};
		// The portal joins areas 0 and 1 at x 100 and spans -10 to 10 in y and z.
		tavro_test::BuildAreas(world, 2, &node, 1, {{0, 1, 100.0f, -10.0f, 10.0f, -10.0f, 10.0f}});
	}

	// The box reaches 4 units each way: at x 98 it covers 94 to 102 and crosses the splitting
	// plane, at x 50 or 150 it stays in one area.
	kaRenderEntityLocal *EntityAt(const kaVec3 &origin) {
		renderEntity_s re{};
		re.hModel = &box;
		re.axis = mat3_identity;
		re.origin = origin;
		return world->entityDefs[world->AddEntityDef(&re)];
	}
	kaRenderLightLocal *LightAt(const kaVec3 &origin, float radius, const kaMaterial *material = nullptr) {
		renderLight_s rl = PointLight(origin, kaVec3(radius, radius, radius));
		rl.material = material;
		return world->lightDefs[world->AddLightDef(&rl)];
	}
	// Sorted so that the order of the chain does not matter. Duplicates are kept, so an area
	// referenced twice would show up as a failure.
	static std::vector<int> AreasOf(const areaReference_s *chain) {
		std::vector<int> areas;
		for (; chain; chain = chain->ownerNext) {
			areas.push_back(chain->area->areaNum);
		}
		std::sort(areas.begin(), areas.end());
		return areas;
	}
	// Each area's list is a ring whose head is a member of the area itself, so an empty list is
	// one whose head points back at itself and not at null.
	bool AreaListsEmpty() const {
		for (int i = 0; i < world->numPortalAreas; i++) {
			const portalArea_s &a = world->portalAreas[i];
			if (a.entityRefs.areaNext != &a.entityRefs || a.lightRefs.areaNext != &a.lightRefs) {
				return false;
			}
		}
		return true;
	}

	// Declared before box and world, so it is constructed first and destroyed last. The box is
	// likewise still alive when TearDown frees the entities that point at it.
	RendererServices services;
	TestRenderModel box{"models/box.ase"};
	kaRenderWorldLocal *world = nullptr;
};

// One light definition is updated again and again, so this also checks that each update derives
// projection, volume and origin afresh.
TEST_F(LightDerive, PointLightProjectionAndVolume) {
	kaRenderLightLocal *light = LightAt(vec3_origin, 1.0f);
	renderLight_s rl = PointLight(vec3_origin, kaVec3(100, 200, 300));
	world->UpdateLightDef(light->index, &rl);
	// Each axis is mapped from 0 to 1 across the light: at x -100 s is -0.5 + 0.5 = 0, at x 100 it
	// is 1. The constant q of 1 means no perspective.
	ExpectPlane(light->lightProject[0], 0.005f, 0, 0, 0.5f, "s");
	ExpectPlane(light->lightProject[1], 0, 0.0025f, 0, 0.5f, "t");
	ExpectPlane(light->lightProject[2], 0, 0, 0, 1, "q");
	ExpectPlane(light->lightProject[3], 0, 0, 0.5f / 300, 0.5f, "falloff");
	// Normals point out of the volume, so inside points have negative distances: the centre is at
	// -100 from the first plane. The order is low s, low t, high s, high t, then the two falloff
	// ends.
	const float expected[6][4] = {
		{-1, 0, 0, -100}, {0, -1, 0, -200}, {1, 0, 0, -100}, {0, 1, 0, -200}, {0, 0, -1, -300}, {0, 0, 1, -300}};
	for (int i = 0; i < 6; i++) {
		const float *e = expected[i];
		ExpectPlane(light->frustum[i], e[0], e[1], e[2], e[3], "volume " + std::to_string(i));
		EXPECT_NE(light->frustumWindings[i], nullptr) << i;
	}
	ASSERT_NE(light->frustumTris, nullptr);
	EXPECT_LE(light->frustumTris->numVerts, 40);
	EXPECT_NEAR(light->frustumTris->bounds[1].z, 300, 0.01f);

	// turned a quarter about Z and moved: local X runs along world Y
	rl.origin.Set(1000, 0, 0);
	rl.axis = kaMat3(kaVec3(0, 1, 0), kaVec3(-1, 0, 0), kaVec3(0, 0, 1));
	rl.lightCenter.Set(10, 20, 30);
	world->UpdateLightDef(light->index, &rl);
	// Local X is world Y now, so the low s plane faces -Y at 100. Local Y is world -X, so the low
	// t plane, 200 out from x 1000, lies at x 1200.
	ExpectPlane(light->frustum[0], 0, -1, 0, -100, "turned s");
	ExpectPlane(light->frustum[1], 1, 0, 0, -1200, "turned t");
	// The centre offset is turned with the light: 10 along world Y, 20 along -X and 30 up from
	// (1000, 0, 0) gives (980, 10, 30).
	EXPECT_TRUE(light->globalLightOrigin.Compare(kaVec3(980, 10, 30), 0.001f));

	// parallel lights sit far along their centre's direction, straight up without one
	rl.parallel = true;
	rl.lightCenter.Set(0, 0, 0);
	world->UpdateLightDef(light->index, &rl);
	EXPECT_TRUE(light->globalLightOrigin.Compare(kaVec3(1000, 0, 100000), 0.01f));
	// Only the direction counts, not the length of 3. It is also taken as a world direction:
	// turned by the axis it would point along -X, but the origin moves along +Y.
	rl.lightCenter.Set(0, 3, 0);
	world->UpdateLightDef(light->index, &rl);
	EXPECT_TRUE(light->globalLightOrigin.Compare(kaVec3(1000, 100000, 0), 0.01f));
}

TEST_F(LightDerive, ProjectedLightProjectionAndVolume) {
	const renderLight_s rl = ProjectedLight();
	kaPlane project[4];
	R_SetLightProject(project, vec3_origin, rl.target, rl.right, rl.up, rl.start, rl.end);
	// At the target's depth, x 100, q is 100. A point at y -50, where right ends, has s = 50 + 50
	// = 100 and so s / q = 1; y 50 gives 0 and the middle 0.5.
	ExpectPlane(project[0], 0.5f, -1, 0, 0, "s");
	ExpectPlane(project[1], 0.5f, 0, -1, 0, "t");
	ExpectPlane(project[2], 1, 0, 0, 0, "q");
	// The falloff rises from 0 at the start to 1 at x 100, where end lies.
	ExpectPlane(project[3], 0.01f, 0, 0, 0, "falloff");
	kaPlane frustum[6];
	R_SetLightFrustum(project, frustum);
	// The side planes are normalised: (0.5, -1, 0) has the length 1.118, and dividing by it gives
	// 0.4472 and 0.8944.
	const float s = 0.4472136f, l = 0.8944272f;
	const float expected[6][4] = {{-s, l, 0, 0}, {-s, 0, l, 0}, {-s, -l, 0, 0}, {-s, 0, -l, 0}, {-1, 0, 0, 0},
		{1, 0, 0, -100}};
	for (int i = 0; i < 6; i++) {
		const float *e = expected[i];
		ExpectPlane(frustum[i], e[0], e[1], e[2], e[3], "volume " + std::to_string(i));
	}

	// moved, and with start and end at one point: no falloff direction
	R_SetLightProject(project, kaVec3(0, 0, 10), rl.target, rl.right, rl.up, kaVec3(5, 0, 0), kaVec3(5, 0, 0));
	// Moving the light changes only the distances: q ignores z and stays as it was, while t gains
	// the 10 units.
	ExpectPlane(project[2], 1, 0, 0, 0, "moved q");
	ExpectPlane(project[1], 0.5f, 0, -1, 10, "moved t");
	// With equal start and end there is no length to divide by, and the plane comes out as all
	// zeros instead of infinite values.
	ExpectPlane(project[3], 0, 0, 0, 0, "no falloff");

	// the same light through a description
	kaPlane described[6];
	R_RenderLightFrustum(rl, described);
	for (int i = 0; i < 6; i++) {
		const float *e = expected[i];
		ExpectPlane(described[i], e[0], e[1], e[2], e[3], "described " + std::to_string(i));
	}
}

// An explicit material wins, a missing one is filled in by the kind of light, and an update
// without a material keeps the shader the light already has.
TEST_F(LightDerive, MaterialDefaultsByKindAndIsKeptAcrossUpdates) {
	kaRenderLightLocal *point = LightAt(vec3_origin, 10.0f);
	EXPECT_EQ(services.decls.asked.back(), "lights/defaultPointLight (default)");
	EXPECT_EQ(point->lightShader, FakeMaterial(1));
	renderLight_s rl = ProjectedLight();
	rl.material = FakeMaterial(5);
	kaRenderLightLocal *projected = world->lightDefs[world->AddLightDef(&rl)];
	EXPECT_EQ(projected->lightShader, FakeMaterial(5));
	EXPECT_EQ(services.decls.asked.back(), "lights/defaultProjectedLight (default)");  // for its falloff
	rl.material = nullptr;
	rl.origin.Set(5, 0, 0);
	world->UpdateLightDef(projected->index, &rl);
	EXPECT_EQ(projected->lightShader, FakeMaterial(5));
}

// References are worked out when a definition is added or updated, so each step changes one input
// and then looks at the areas again.
TEST_F(LightDerive, EntityReferencesFollowTheirBounds) {
	BuildTwoAreas();
	EXPECT_EQ(AreasOf(EntityAt(kaVec3(50, 0, 0))->entityRefs), std::vector<int>({0}));
	EXPECT_EQ(AreasOf(EntityAt(kaVec3(98, 0, 0))->entityRefs), std::vector<int>({0, 1}));
	kaRenderEntityLocal *moved = EntityAt(kaVec3(150, 0, 0));
	EXPECT_EQ(AreasOf(moved->entityRefs), std::vector<int>({1}));
	renderEntity_s re = moved->parms;
	re.origin.Set(20, 0, 0);
	world->UpdateEntityDef(moved->index, &re);
	EXPECT_EQ(AreasOf(moved->entityRefs), std::vector<int>({0}));

	// a callback entity is placed by the bounds it promises, not its model's
	re.callback = [](renderEntity_s *, const renderView_s *) { return false; };
	// These bounds are relative to the entity: with the origin at x 20 they cover 10 to 120 in the
	// world and so cross the plane at 100.
	re.bounds = kaBounds(kaVec3(-10, -10, -10), kaVec3(100, 10, 10));
	world->UpdateEntityDef(moved->index, &re);
	EXPECT_TRUE(moved->referenceBounds.Compare(re.bounds));
	EXPECT_EQ(AreasOf(moved->entityRefs), std::vector<int>({0, 1}));

	// an empty model (a particle system with nothing yet) is nowhere
	box.bounds.Clear();
	// The model is shared, but the entities placed earlier keep their references, as nothing works
	// them out again until their next update.
	kaRenderEntityLocal *empty = EntityAt(kaVec3(50, 0, 0));
	EXPECT_EQ(empty->entityRefs, nullptr);

	const areaReference_s &head = world->portalAreas[1].entityRefs;
	// Entities join an area's ring at the tail, so the latest one in area 1 is found through
	// areaPrev.
	ASSERT_EQ(head.areaPrev->entity, moved);
	world->FreeEntityDef(moved->index);
	EXPECT_EQ(head.areaNext->entity, world->entityDefs[1]);  // only the one across the plane is left
	EXPECT_EQ(head.areaNext->areaNext, &head);
}

// A fog light marks a portal only if its volume covers the whole portal, and the mark must go away
// with the light.
TEST_F(LightDerive, LightReferencesAndFogPortals) {
	BuildTwoAreas();
	kaRenderLightLocal *inside = LightAt(kaVec3(50, 0, 0), 20.0f);
	EXPECT_EQ(inside->areaNum, 0);
	EXPECT_EQ(AreasOf(inside->references), std::vector<int>({0}));
	kaRenderLightLocal *across = LightAt(kaVec3(95, 0, 0), 20.0f);
	// Spans x 75 to 115 and so reaches both areas. It also covers the portal, which shows that the
	// covering alone does not mark it.
	EXPECT_EQ(AreasOf(across->references), std::vector<int>({0, 1}));
	EXPECT_EQ(world->doublePortals[0].fogLight, nullptr);  // not a fog light

	kaMaterial fog;
	fog.fogLight = true;
	// Radius 5 covers y and z -5 to 5 only, while the portal goes out to 10; the radius of 20
	// below takes in all of it.
	kaRenderLightLocal *small = LightAt(kaVec3(100, 0, 0), 5.0f, &fog);
	EXPECT_EQ(small->foggedPortals, nullptr);  // the portal reaches out of it
	kaRenderLightLocal *covering = LightAt(kaVec3(100, 0, 0), 20.0f, &fog);
	EXPECT_EQ(world->doublePortals[0].fogLight, covering);
	EXPECT_EQ(covering->foggedPortals, &world->doublePortals[0]);
	EXPECT_EQ(covering->foggedPortals->nextFoggedPortal, nullptr);  // once, though both areas hold it
	world->FreeLightDef(covering->index);
	EXPECT_EQ(world->doublePortals[0].fogLight, nullptr);
	kaMaterial fogNoPortal;
	fogNoPortal.fogLight = true;
	fogNoPortal.materialFlags = MF_NOPORTALFOG;
	kaRenderLightLocal *noPortalFog = LightAt(kaVec3(100, 0, 0), 20.0f, &fogNoPortal);
	// Same place and size as the light that did mark the portal, so the material flag alone makes
	// the difference.
	EXPECT_EQ(noPortalFog->foggedPortals, nullptr);

	world->FreeLightDef(across->index);
	std::vector<const kaRenderLightLocal *> inArea1;
	const areaReference_s &head = world->portalAreas[1].lightRefs;
	for (const areaReference_s *ref = head.areaNext; ref != &head; ref = ref->areaNext) {
		inArea1.push_back(ref->light);
	}
	// Lights join an area's ring at the head, unlike entities, so the newest comes first. The
	// freed lights have left it, and the one at x 50 never reached area 1.
	EXPECT_EQ(inArea1, std::vector<const kaRenderLightLocal *>({noPortalFog, small}));
}

TEST_F(LightDerive, FreeingAndRecreatingEveryReference) {
	BuildTwoAreas();
	// entity 0 is area 0's own geometry, wherever its bounds reach
	kaRenderEntityLocal *geometry = EntityAt(kaVec3(98, 0, 0));
	// Takes index 1, so with two areas both of the first two entities count as area geometry. The
	// roaming one gets index 2 and is placed by its bounds.
	EntityAt(kaVec3(150, 0, 0));
	kaRenderEntityLocal *roaming = EntityAt(kaVec3(98, 0, 0));
	kaRenderLightLocal *light = LightAt(kaVec3(50, 0, 0), 20.0f);
	// Frees what was derived but keeps the definitions with their parms, which is what lets the
	// next call rebuild the references.
	R_FreeDerivedData();
	EXPECT_EQ(geometry->entityRefs, nullptr);
	EXPECT_EQ(light->references, nullptr);
	EXPECT_EQ(light->frustumTris, nullptr);
	EXPECT_TRUE(AreaListsEmpty());

	R_ReCreateWorldReferences();
	// Its box covers x 94 to 102, yet it lands in area 0 alone; the roaming entity at the same
	// spot is in both.
	EXPECT_EQ(AreasOf(world->entityDefs[0]->entityRefs), std::vector<int>({0}));
	EXPECT_EQ(AreasOf(world->entityDefs[1]->entityRefs), std::vector<int>({1}));
	EXPECT_EQ(AreasOf(roaming->entityRefs), std::vector<int>({0, 1}));
	ASSERT_NE(world->lightDefs[0], nullptr);
	EXPECT_EQ(AreasOf(world->lightDefs[0]->references), std::vector<int>({0}));

	// Entities using the model lose their derived data here and stay without references until the
	// regeneration below.
	R_CheckForEntityDefsUsingModel(&box);
	EXPECT_EQ(roaming->entityRefs, nullptr);
	services.TakePrinted();
	R_RegenerateWorld_f(kaCmdArgs());
	// Compares only the start of the line, since rfind at position 0 works as a prefix test and
	// the allocation count that follows may vary.
	EXPECT_EQ(services.TakePrinted().rfind("Regenerated world, staticAllocCount = ", 0), 0u);
	EXPECT_EQ(AreasOf(roaming->entityRefs), std::vector<int>({0, 1}));
}

TEST_F(LightDerive, ModulateLightsScalesTheMainWorldsColours) {
	renderLight_s rl = PointLight(vec3_origin, kaVec3(10, 10, 10));
	// All four start at 1, so the values after the command are the factors themselves.
	rl.shaderParms[0] = rl.shaderParms[1] = rl.shaderParms[2] = rl.shaderParms[3] = 1.0f;
	kaRenderLightLocal *light = world->lightDefs[world->AddLightDef(&rl)];
	services.TakePrinted();
	R_ModulateLights_f(kaCmdArgs("modulateLights 0.5 2 0", false));
	// Without a main world the command does nothing and is silent, even though its arguments are
	// complete.
	EXPECT_EQ(services.TakePrinted(), "") << "no main world";
	tr.mainWorld = world;
	R_ModulateLights_f(kaCmdArgs("modulateLights 0.5 2", false));
	// Two factors where three are needed: the usage line is printed and no light is changed, or
	// the products below would come out differently.
	EXPECT_EQ(services.TakePrinted(), "usage: modulateLights <redFloat> <greenFloat> <blueFloat>\n");
	R_ModulateLights_f(kaCmdArgs("modulateLights 0.5 2 0", false));
	EXPECT_EQ(services.TakePrinted(), "modulated 1 lights\n");
	EXPECT_FLOAT_EQ(light->parms.shaderParms[0], 0.5f);
	EXPECT_FLOAT_EQ(light->parms.shaderParms[1], 2.0f);
	EXPECT_FLOAT_EQ(light->parms.shaderParms[2], 0.0f);
	// The fourth parameter is not a colour channel of the command and keeps its value.
	EXPECT_FLOAT_EQ(light->parms.shaderParms[3], 1.0f);
}

}  // namespace
