// Interactions in a loaded two-room world without a GL context (the vertex
// cache works in client memory): linking and its errors, the triangles a
// light reaches, building an interaction or leaving it empty, the chains of
// the view's lights an active interaction joins, the interaction's frustum
// and scissor, and the memory report.
#include "renderer/frontend/Interaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kalib/CmdArgs.h"
#include "renderer/RenderCommands.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewRender.h"
#include "renderer/frontend/ViewSurfaces.h"
#include "support/TestRenderModel.h"
#include "support/WorldFixture.h"

namespace {

using tavro_test::corners_t;
using tavro_test::SurfaceModel;

// The suite shares this fixture: each test begins with the world "two" loaded, two parsed
// materials and a view from (20, 0, 0), and works on kaInteraction objects linked between
// definitions of that world.
class Interaction : public tavro_test::WorldTest {
protected:
	// The ASSERTs here matter to every test: googletest skips the body when SetUp fails fatally
	// but still calls TearDown, so TearDown may rely only on things that exist without a loaded
	// world.
	void SetUp() override {
		WorldTest::SetUp();
		ASSERT_TRUE(Load("two", tavro_test::ProcRow(tavro_test::procRow_t())));
		tr.vertexProgramsReady = true;
		lit = materials.Get("textures/lit");
		ASSERT_TRUE(lit->ParseText("{ diffusemap textures/lit }"));
		lightShader = materials.Get("lights/square");
		ASSERT_TRUE(lightShader->ParseText("{ { map lights/square } }"));
		MakeView(kaVec3(20, 0, 0));
	}
	// The flag in tr and the cvars outlive a test, and a failed ASSERT leaves a body early, so the
	// values the tests change are put back here and not at the end of each body.
	void TearDown() override {
		tr.vertexProgramsReady = false;
		r_useInteractionScissors.SetInteger(2);
		r_useInteractionCulling.SetBool(true);
		r_usePreciseTriangleInteractions.SetBool(false);
		WorldTest::TearDown();
	}

	// InView copies the scissor out of the current view, so in tests that change the eye MakeView
	// has to come before InView, and InView has to be repeated after it.
	void MakeView(const kaVec3 &eye) { view = NewView(eye); }
	// A point light at (150, 0, 0) reaching 100 units every way: x 50 to 250, y and z -100 to 100.
	kaRenderLightLocal *Light(const kaVec3 &origin = kaVec3(150, 0, 0)) {
		// Value-initialised, so each field not set below is zero or null.
		renderLight_s rl{};
		rl.axis = mat3_identity;
		rl.origin = origin;
		rl.pointLight = true;
		rl.lightRadius.Set(100, 100, 100);
		rl.material = lightShader;
		return world->lightDefs[world->AddLightDef(&rl)];
	}
	// Both definitions in the view with the whole screen as their scissors.
	void InView(kaRenderEntityLocal *def, kaRenderLightLocal *light) {
		// The view records made here are what later code reads through def->viewEntity and
		// light->viewLight. Tests that need a narrower scissor overwrite it after this call.
		R_SetEntityDefViewEntity(def)->scissorRect = view->scissor;
		R_SetLightDefViewLight(light)->scissorRect = view->scissor;
	}
	// Follows nextOnLight, the link for the per-light chains; a null chain counts as 0.
	static int Count(const drawSurf_t *chain) {
		int n = 0;
		for (; chain; chain = chain->nextOnLight) n++;
		return n;
	}

	tavro_test::TestMaterial *lit = nullptr;
	tavro_test::TestMaterial *lightShader = nullptr;
	viewDef_s *view = nullptr;
};

// Linking puts a new interaction at the head of both its light's and its entity's chain, while
// emptying moves it to the tail of both, so live interactions come before empty ones.
TEST_F(Interaction, LinkingErrorsAndEmptyInteractionsAtTheTails) {
	SurfaceModel model;
	model.surfaces.push_back({0, lit, Tris(Facing(0, 0))});
	kaRenderEntityLocal *e1 = Entity(model), *e2 = Entity(model);
	kaRenderLightLocal *light = Light();
	// A null entity is reported as an error before anything is linked, so the chains checked below
	// hold just a, b and c.
	EXPECT_EQ(ErrorOf([&] { kaInteraction::AllocAndLink(nullptr, light); }), "kaInteraction::AllocAndLink: NULL parm");

	// After these three links the light's chain reads b, a and e1's reads c, a; c belongs to a
	// second light and so is missing from the first light's chain.
	kaInteraction *a = kaInteraction::AllocAndLink(e1, light);
	kaInteraction *b = kaInteraction::AllocAndLink(e2, light);
	kaInteraction *c = kaInteraction::AllocAndLink(e1, Light());
	EXPECT_EQ(light->firstInteraction, b);
	EXPECT_EQ(e1->firstInteraction, c);
	// Traced on the light's chain: b, a becomes a, b when b is emptied, then b, a again when a is.
	// On e1's chain c, a stays as it was, since a is already last.
	b->MakeEmpty();
	a->MakeEmpty();
	EXPECT_EQ(light->firstInteraction, b) << "emptied in turn, each to the tail";
	EXPECT_EQ(light->lastInteraction, a);
	EXPECT_EQ(e1->firstInteraction, c);
	EXPECT_EQ(e1->lastInteraction, a);
	EXPECT_EQ(a->entityPrev, c);
	EXPECT_EQ(a->entityNext, nullptr);

	// the table holds one interaction per pair
	world->interactionTableWidth = world->entityDefs.Num() + 1;
	// One row per light and one column per entity, each with one to spare. The slot of a pair is
	// light index * width + entity index, the same sum the checks below use.
	world->interactionTableHeight = world->lightDefs.Num() + 1;
	world->interactionTable = static_cast<kaInteraction **>(
		R_ClearedStaticAlloc(world->interactionTableWidth * world->interactionTableHeight * int(sizeof(kaInteraction *))));
	// This pair has not been linked before, so its slot is still null and linking may fill it. The
	// same call a second time finds the slot taken and must fail instead of making a duplicate.
	kaInteraction *d = kaInteraction::AllocAndLink(e2, c->lightDef);
	EXPECT_EQ(world->interactionTable[c->lightDef->index * world->interactionTableWidth + e2->index], d);
	EXPECT_EQ(ErrorOf([&] { kaInteraction::AllocAndLink(e2, c->lightDef); }),
		"kaInteraction::AllocAndLink: non NULL table entry");
	// Interaction a was linked before the table existed, so its slot was never filled; freeing it
	// trips the check that a linked pair is present in the table. For d the slot is set, and
	// freeing clears it.
	EXPECT_EQ(ErrorOf([&] { a->UnlinkAndFree(); }), "kaInteraction::UnlinkAndFree: interactionTable wasn't set");
	d->UnlinkAndFree();
	EXPECT_EQ(world->interactionTable[c->lightDef->index * world->interactionTableWidth + e2->index], nullptr);
	world->ResizeInteractionTable();
}

// Goes through R_CreateLightTris directly, one entity and surface per row against one shared
// light, then checks the bounds margin that lets a surface skip its cull bits.
TEST_F(Interaction, LightTrianglesAreTheOnesThatFaceAndTouchTheLight) {
	const corners_t inside = Facing(0, 0), away = Facing(-20, -20, 10, true);
	// beyond the +Y plane of the light, and across the region outside both +Y and +Z
	const corners_t beyond = Facing(110, 0), corner = {kaVec3(200, 250, -10), kaVec3(200, 200, 200),
		kaVec3(200, -10, 250)};
	// The indexes count triangles three at a time. sharesIndexes tells whether the result points
	// at the source's own index array or had to build a shorter list for itself.
	struct Case {
		const char *name;
		corners_t corners;
		bool backFaces, precise;
		int indexes;         // -1: no light triangles
		bool sharesIndexes;
	} cases[] = {
		{"inside", inside, false, false, 3, false},
		{"inside, back faces", inside, true, false, 3, true},
		{"facing away", Join({inside, away}), false, false, 3, false},
		{"facing away, back faces", Join({inside, away}), true, false, 6, true},
		{"beyond one plane", Join({beyond, inside}), false, false, 3, false},
		{"across a corner", corner, false, false, 3, false},
		{"across a corner, precise", corner, false, true, -1, false},
	};
	kaRenderLightLocal *light = Light();
	for (const Case &c : cases) {
		SurfaceModel model;
		srfTriangles_s *tri = Tris(c.corners);
		model.surfaces.push_back({0, lit, tri});
		kaRenderEntityLocal *def = Entity(model);
		// An entity without shadows keeps its back faces too. With them kept and the surface fully
		// inside, no triangle can drop out, so the index array is shared; "inside" gives 3 indexes
		// either way but shares them only here.
		def->parms.noShadow = c.backFaces;
		// In the corner case no single plane has all three points outside, so the plain test keeps
		// the triangle. Yet its y + z is at least 240 all over, while the light's corner at (100,
		// 100) reaches only 200: they never meet, and the precise setting finds that out.
		r_usePreciseTriangleInteractions.SetBool(c.precise);
		// Starts zeroed because the call fills it in as needed; whatever it allocated is released
		// by R_FreeInteractionCullInfo below, also when no light triangles came back.
		srfCullInfo_t cullInfo = {};
		srfTriangles_s *lightTris = R_CreateLightTris(def, tri, light, lit, cullInfo);
		if (c.indexes < 0) {
			EXPECT_EQ(lightTris, nullptr) << c.name;
		} else {
			ASSERT_NE(lightTris, nullptr) << c.name;
			EXPECT_EQ(lightTris->numIndexes, c.indexes) << c.name;
			// Light triangles borrow the vertexes of the surface they were cut from and point back
			// at it through ambientSurface; only the indexes may be their own.
			EXPECT_EQ(lightTris->verts, tri->verts) << c.name;
			EXPECT_EQ(lightTris->ambientSurface, tri) << c.name;
			EXPECT_EQ(lightTris->indexes == tri->indexes, c.sharesIndexes) << c.name;
			R_ReallyFreeStaticTriSurf(lightTris);
		}
		R_FreeInteractionCullInfo(cullInfo);
		world->FreeEntityDef(def->index);
	}

	// a surface at least 0.1 inside every plane needs no cull bits of its own
	const struct {
		// The +Y plane lies at y 100, so 99.875 leaves a gap of 0.125 and passes, while 99.9375
		// leaves 0.0625 and does not. Both values are exact in binary, so rounding cannot blur the
		// two cases.
		float top;
		bool allFront;
	} edges[] = {{99.875f, true}, {99.9375f, false}};
	for (const auto &e : edges) {
		SurfaceModel model;
		srfTriangles_s *tri = Tris({kaVec3(200, 0, 0), kaVec3(200, 0, 10), kaVec3(200, e.top, 0)});
		model.surfaces.push_back({0, lit, tri});
		kaRenderEntityLocal *def = Entity(model);
		srfCullInfo_t cullInfo = {};
		R_CalcInteractionCullBits(def, tri, light, cullInfo);
		// LIGHT_CULL_ALL_FRONT is a marker stored in the cullBits pointer itself and not an array,
		// so it is compared and never read through.
		EXPECT_EQ(cullInfo.cullBits == LIGHT_CULL_ALL_FRONT, e.allFront) << e.top;
		R_FreeInteractionCullInfo(cullInfo);
		world->FreeEntityDef(def->index);
	}
}

// One surface is built against one light for each row. An interaction that ends with no surfaces
// is the empty kind, whatever the reason: out of reach, a different spectrum or no stage that
// takes light.
TEST_F(Interaction, BuildingGivesLitSurfacesOrLeavesTheInteractionEmpty) {
	tavro_test::TestMaterial *ambient = materials.Get("textures/glow");
	ASSERT_TRUE(ambient->ParseText("{ { map textures/glow } }"));
	// The light's shader names no spectrum, so a surface that asks for spectrum 1 does not match
	// it, although its diffuse stage is the same as that of lit.
	tavro_test::TestMaterial *otherSpectrum = materials.Get("textures/spectral");
	ASSERT_TRUE(otherSpectrum->ParseText("{ spectrum 1 diffusemap textures/lit }"));
	kaRenderLightLocal *light = Light();
	struct Case {
		const char *name;
		const kaMaterial *material;
		kaVec3 origin;
		// For a surface not seen, the light triangles are put off: the interaction still counts it
		// but stores LIGHT_TRIS_DEFERRED in place of a pointer.
		bool seen;          // the surface was added to this view as ambient geometry
		int numSurfaces;
		bool deferred;
	} cases[] = {
		{"lit, not seen", lit, vec3_origin, false, 1, true},
		{"lit, seen", lit, vec3_origin, true, 1, false},
		{"outside the light", lit, kaVec3(0, 500, 0), true, 0, false},
		{"another spectrum", otherSpectrum, vec3_origin, true, 0, false},
		{"ambient stages only", ambient, vec3_origin, true, 0, false},
	};
	for (const Case &c : cases) {
		SurfaceModel model;
		srfTriangles_s *tri = Tris(Facing(0, 0));
		model.surfaces.push_back({0, c.material, tri});
		kaRenderEntityLocal *def = Entity(model, c.origin);
		kaInteraction *inter = kaInteraction::AllocAndLink(def, light);
		// linking definitions into areas moves the view serial on
		tri->ambientViewCount = c.seen ? tr.viewSerial : 0;
		// The counter runs on from earlier work, so only the step of one is checked. It rises for
		// the interactions that turn out empty as well.
		const int created = tr.pc.c_createInteractions;
		inter->CreateInteraction(&model);
		EXPECT_EQ(tr.pc.c_createInteractions, created + 1) << c.name;
		// Fatal on a mismatch, because surfaces[0] is read next and an empty interaction has no
		// such element.
		ASSERT_EQ(inter->numSurfaces, c.numSurfaces) << c.name;
		if (c.numSurfaces) {
			const interactionSurf_t &sint = inter->surfaces[0];
			EXPECT_EQ(sint.ambientTris, tri) << c.name;
			EXPECT_EQ(sint.shader, c.material) << c.name;
			// lightTris has to be compared with this marker before it is followed as a pointer, as
			// the deferred rows hold no triangles behind it.
			EXPECT_EQ(sint.lightTris == LIGHT_TRIS_DEFERRED, c.deferred) << c.name;
			EXPECT_EQ(sint.cullInfo.facing, nullptr) << "freed once the triangles exist, or not made yet";
			if (!c.deferred) {
				EXPECT_GE(inter->MemoryUsed(), int(sizeof(srfTriangles_s))) << c.name;
			}
		}
		world->FreeEntityDef(def->index);
	}
}

// Which chain a surface joins depends on its material: translucent ones go apart, noselfshadow
// ones are local, and the rest are global.
TEST_F(Interaction, ActiveInteractionsJoinTheChainsOfTheViewsLight) {
	tavro_test::TestMaterial *glass = materials.Get("textures/glass");
	ASSERT_TRUE(glass->ParseText("{ translucent diffusemap textures/lit }"));
	tavro_test::TestMaterial *noSelf = materials.Get("textures/noself");
	ASSERT_TRUE(noSelf->ParseText("{ noselfshadow diffusemap textures/lit }"));
	// Scheme 0 leaves the interaction's frustum out of the scissor, so the result below depends on
	// the light's and the entity's rectangles alone.
	r_useInteractionScissors.SetInteger(0);
	struct Case {
		const kaMaterial *material;
		// A pointer to member, so that one loop body can look at a different chain of the view
		// light in each row.
		drawSurf_s *viewLight_s::*chain;
	} cases[] = {
		{lit, &viewLight_s::globalInteractions},
		{glass, &viewLight_s::translucentInteractions},
		{noSelf, &viewLight_s::localInteractions},
	};
	for (const Case &c : cases) {
		MakeView(kaVec3(20, 0, 0));
		SurfaceModel model;
		srfTriangles_s *tri = Tris(Facing(0, 0));
		model.surfaces.push_back({0, c.material, tri});
		kaRenderEntityLocal *def = Entity(model);
		kaRenderLightLocal *light = Light();
		InView(def, light);
		// Set after both definitions exist, since adding them moves the serial on. With an older
		// serial the surface would count as unseen.
		tri->ambientViewCount = tr.viewSerial;
		// The light's scissor is the whole screen, so intersecting it with this smaller rectangle
		// must give this rectangle back.
		def->viewEntity->scissorRect = {10, 20, 300, 400, 0.0f, 1.0f};
		kaInteraction *inter = kaInteraction::AllocAndLink(def, light);
		// CreateInteraction has not been called here: activating a deferred interaction builds its
		// surfaces first, which is why numSurfaces is 1 afterwards.
		inter->AddActiveInteraction();
		ASSERT_EQ(inter->numSurfaces, 1) << c.material->GetName();
		const viewLight_s *vLight = light->viewLight;
		const drawSurf_t *surf = vLight->*c.chain;
		ASSERT_NE(surf, nullptr) << c.material->GetName();
		EXPECT_EQ(Count(vLight->globalInteractions) + Count(vLight->localInteractions) +
			Count(vLight->translucentInteractions), 1) << "one chain only";
		EXPECT_EQ(surf->geo, inter->surfaces[0].lightTris);
		EXPECT_EQ(surf->material, c.material);
		EXPECT_EQ(surf->space, def->viewEntity);
		EXPECT_TRUE(surf->scissorRect.Equals(def->viewEntity->scissorRect)) << "the light's and the entity's";
		EXPECT_NE(tri->ambientCache, nullptr);
		// The light triangles use the same vertexes, so they take over the cache made for the
		// source surface and need no second copy.
		EXPECT_EQ(surf->geo->ambientCache, tri->ambientCache);
		world->FreeLightDef(light->index);
		world->FreeEntityDef(def->index);
	}
}

// A hand-made volume stands in as shadowTris, and DSF_VIEW_INSIDE_SHADOW tells whether the view
// was judged to be possibly inside it.
TEST_F(Interaction, ShadowVolumesJoinTheShadowChainWithCapsWhenTheViewMayBeInside) {
	r_useInteractionScissors.SetInteger(0);
	// the occluder's box, x 200, y and z 0 to 10, grown by twice the near distance of 3
	const struct {
		// Grown by 6 the box spans x 194 to 206 and y and z -6 to 16. An eye at 193.5 is half a
		// unit short. From (210, 10, 10) the segment to the light at (120, 5, 5) crosses x 194 at
		// about y 9.1, within the box.
		kaVec3 eye;
		bool inside;
	} cases[] = {
		{kaVec3(20, 5, 5), false},
		{kaVec3(194, 5, 5), true},        // exactly on the grown box's face
		{kaVec3(193.5f, 5, 5), false},
		{kaVec3(210, 10, 10), true},      // behind it, where the segment from the light enters the box
	};
	for (const auto &c : cases) {
		MakeView(c.eye);
		SurfaceModel model;
		srfTriangles_s *tri = Tris(Facing(0, 0));
		model.surfaces.push_back({0, lit, tri});
		kaRenderEntityLocal *def = Entity(model);
		kaRenderLightLocal *light = Light(kaVec3(120, 5, 5));
		InView(def, light);
		tri->ambientViewCount = tr.viewSerial;
		kaInteraction *inter = kaInteraction::AllocAndLink(def, light);
		// Built explicitly first, so that surfaces[0] exists and its shadowTris can be set before
		// the interaction is activated.
		inter->CreateInteraction(&model);
		ASSERT_EQ(inter->numSurfaces, 1);
		// a volume of the test's own: the surface's triangles pushed away from the light
		srfTriangles_s *shadow = R_AllocStaticTriSurf();
		R_AllocStaticTriSurfShadowVerts(shadow, 4);
		R_AllocStaticTriSurfIndexes(shadow, 6);
		const int quad[6] = {0, 1, 2, 2, 1, 3};
		for (int i = 0; i < 6; i++) shadow->indexes[i] = quad[i];
		// Bit 0 of i picks x and bit 1 picks z: vertexes 0 to 3 are (200, 0, 0), (400, 0, 0),
		// (200, 0, 10) and (400, 0, 10), which the six indexes join as two triangles.
		for (int i = 0; i < 4; i++) shadow->shadowVertexes[i].xyz.Set(i & 1 ? 400.0f : 200.0f, 0, i & 2 ? 10.0f : 0, 1);
		shadow->numVerts = 4;
		// All three counts are equal, so the volume has no separate cap indexes and the inside
		// decision shows only in the surface's flag.
		shadow->numIndexes = shadow->numShadowIndexesNoCaps = shadow->numShadowIndexesNoFrontCaps = 6;
		shadow->bounds.Clear();
		inter->surfaces[0].shadowTris = shadow;
		inter->AddActiveInteraction();
		const drawSurf_t *surf = light->viewLight->globalShadows;
		ASSERT_NE(surf, nullptr) << c.eye.x << " " << c.eye.y;
		EXPECT_EQ(surf->geo, shadow);
		// Shadow surfaces carry no material, so code walking this chain must not read one.
		EXPECT_EQ(surf->material, nullptr);
		EXPECT_NE(shadow->shadowCache, nullptr) << "a private cache of its vertexes";
		EXPECT_EQ((surf->dsFlags & DSF_VIEW_INSIDE_SHADOW) != 0, c.inside) << c.eye.x;
		world->FreeLightDef(light->index);
		world->FreeEntityDef(def->index);
	}
}

// CullInteractionByViewFrustum builds the interaction's frustum and records how that went in
// frustumState; CalcInteractionScissorRectangle then relies on that state.
TEST_F(Interaction, TheInteractionFrustumCullsAndBoundsTheShadow) {
	SurfaceModel model;
	model.surfaces.push_back({0, lit, Tris(Facing(0, 0))});
	struct Case {
		kaVec3 eye;
		kaMat3 axis;
		bool useCulling;
		bool culled;
		// With culling switched off the call returns before it builds a frustum, which leaves the
		// state uninitialized and the interaction kept.
		int state;
	} cases[] = {
		{kaVec3(20, 0, 0), mat3_identity, true, false, kaInteraction::FRUSTUM_VALID},
		// looking away from the light and the entity
		{kaVec3(20, 0, 0), kaMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1), true, true, kaInteraction::FRUSTUM_VALID},
		{kaVec3(20, 0, 0), kaMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1), false, false, kaInteraction::FRUSTUM_UNINITIALIZED},
	};
	kaRenderLightLocal *light = Light();
	for (const auto &c : cases) {
		MakeView(c.eye);
		view->renderView.viewAxis = c.axis;
		// The view's frustum is derived from viewAxis, so it has to be set up again after the axis
		// is changed or the cull would test the old direction.
		R_SetupViewFrustum(view);
		kaRenderEntityLocal *def = Entity(model);
		InView(def, light);
		r_useInteractionCulling.SetBool(c.useCulling);
		kaInteraction *inter = kaInteraction::AllocAndLink(def, light);
		EXPECT_EQ(inter->CullInteractionByViewFrustum(view->viewFrustum), c.culled);
		EXPECT_EQ(inter->frustumState, c.state);
		world->FreeEntityDef(def->index);
	}
	r_useInteractionCulling.SetBool(true);

	// a light inside the entity's box has no frustum to project
	kaRenderEntityLocal *def = Entity(model);
	// The entity's box holds x 200 and y and z 0 to 10, so a light at (200, 5, 5) lies in it.
	kaRenderLightLocal *inner = Light(kaVec3(200, 5, 5));
	MakeView(kaVec3(20, 0, 0));
	InView(def, inner);
	kaInteraction *inter = kaInteraction::AllocAndLink(def, inner);
	// An invalid frustum proves nothing about visibility, so the interaction is kept and its
	// scissor falls back to the light's whole rectangle.
	EXPECT_FALSE(inter->CullInteractionByViewFrustum(view->viewFrustum));
	EXPECT_EQ(inter->frustumState, kaInteraction::FRUSTUM_INVALID);
	EXPECT_TRUE(inter->CalcInteractionScissorRectangle(view->viewFrustum).Equals(inner->viewLight->scissorRect));

	// without a frustum the light's scissor; with one the shadow's part of it,
	// found through the areas the frustum floods into from the second scheme on
	kaInteraction *shadowing = kaInteraction::AllocAndLink(def, light);
	MakeView(kaVec3(20, 0, 0));
	InView(def, light);
	world->FindViewLightsAndEntities();
	// FindViewLightsAndEntities works out scissors of its own, so the full screen is put back
	// after it to give the comparisons below a known start.
	light->viewLight->scissorRect = view->scissor;
	// Must come before the scissor calls: it brings the frustum to the valid state that schemes 1
	// and 2 work from.
	ASSERT_FALSE(shadowing->CullInteractionByViewFrustum(view->viewFrustum));
	r_useInteractionScissors.SetInteger(0);
	EXPECT_TRUE(shadowing->CalcInteractionScissorRectangle(view->viewFrustum).Equals(view->scissor));
	r_useInteractionScissors.SetInteger(1);
	const kaScreenRect one = shadowing->CalcInteractionScissorRectangle(view->viewFrustum);
	EXPECT_EQ(shadowing->frustumAreas, nullptr) << "no flood";
	EXPECT_FALSE(one.IsEmpty());
	EXPECT_LE(one.x2 - one.x1, view->scissor.x2 - view->scissor.x1);
	r_useInteractionScissors.SetInteger(2);
	const kaScreenRect two = shadowing->CalcInteractionScissorRectangle(view->viewFrustum);
	// The flooded areas are kept on the interaction, and the state moves on from FRUSTUM_VALID to
	// say that the list is there.
	EXPECT_EQ(shadowing->frustumState, kaInteraction::FRUSTUM_VALIDAREAS);
	std::vector<int> areas;
	// The chain runs from the last area found to the first, so inserting at the front turns it
	// round into the order of the flood.
	for (const areaNumRef_s *a = shadowing->frustumAreas; a; a = a->next) areas.insert(areas.begin(), a->areaNum);
	EXPECT_EQ(areas, (std::vector<int>{0, 1})) << "the entity's area, then the one beyond the portal it shadows into";
	EXPECT_TRUE(two.Equals(one)) << "area 0 is seen through the whole screen";
}

// One interaction of each kind for the report: built, still deferred, and empty because its entity
// at y 900 is far beyond the light's reach of 100.
TEST_F(Interaction, MemoryReport) {
	SurfaceModel model;
	srfTriangles_s *tri = Tris(Join({Facing(0, 0), Facing(20, 20)}));
	model.surfaces.push_back({0, lit, tri});
	kaRenderLightLocal *light = Light();
	kaRenderEntityLocal *built = Entity(model);
	kaRenderEntityLocal *deferred = Entity(model);
	kaRenderEntityLocal *empty = Entity(model, kaVec3(0, 900, 0));
	// Comes after the last entity is added, for the serial has moved with each one; otherwise the
	// built interaction would hold deferred triangles and the counts would be 0.
	tri->ambientViewCount = tr.viewSerial;
	kaInteraction::AllocAndLink(built, light)->CreateInteraction(&model);
	kaInteraction::AllocAndLink(deferred, light);
	kaInteraction::AllocAndLink(empty, light)->CreateInteraction(&model);
	tr.mainWorld = world;
	// Drops whatever was printed so far, so the comparison sees the command's output alone.
	Printed();
	R_ShowInteractionMemory_f(kaCmdArgs());
	const int bytes = built->firstInteraction->MemoryUsed();
	// Whole kilobytes, rounded down by the integer division. The two joined triangles give 6
	// indexes and 6 vertexes in the single set of light triangles.
	EXPECT_EQ(Printed(), "3 entities with 3 total interactions totalling " + std::to_string(bytes / 1024) + "k\n"
		"1 deferred interactions, 1 empty interactions\n"
		"    6 indexes     6 verts in     1 light tris\n"
		"    0 indexes     0 verts in     0 shadow tris\n");
	tr.mainWorld = nullptr;
}

}  // namespace
