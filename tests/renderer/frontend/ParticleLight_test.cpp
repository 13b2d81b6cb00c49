// Particle lights without a GL context: emitters gathered in a view of the
// main world become up to the allowed number of warm shadowless point lights
// when the next view starts, the strongest kept; slots out of use are parked,
// never freed; nothing is gathered or made for other worlds, with the option
// off or without scene-referred output; and a map change forgets the lights'
// handles, so the game's own lights in the reused slots are left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kalib/services/Sys.h"
#include "renderer/frontend/ViewRender.h"
#include "renderer/frontend/ViewSurfaces.h"
#include "support/WorldFixture.h"

namespace {

class ParticleLights : public tavro_test::WorldTest {
protected:
	void SetUp() override {
		WorldTest::SetUp();
		display.hdr_output_active = true;
		display.hdr_particle_light_count_opt = 4;
		tr.SetDisplayOutput(&display);
		tr.mainWorld = world;
		view = NewView(vec3_origin);
	}
	void TearDown() override {
		tr.SetDisplayOutput(nullptr);
		tr.mainWorld = nullptr;
		WorldTest::TearDown();
	}
	// An emitter whose bounds' diagonal is twice the radius, centred at the point.
	void Emit(const kaVec3 &center, float radius) {
		srfTriangles_s tri{};
		const float half = radius / std::sqrt(3.0f);
		tri.bounds = kaBounds(center - kaVec3(half, half, half), center + kaVec3(half, half, half));
		viewEntity_s space{};
		R_AxisToModelMatrix(mat3_identity, vec3_origin, space.modelMatrix);
		R_ParticleLightCollect(&tri, &space);
	}
	// The next view: the gathered emitters become lights.
	void NextView() {
		R_ParticleLightSubmit(view);
		view = NewView(vec3_origin);
	}
	std::vector<const renderLight_s *> Lights() {
		std::vector<const renderLight_s *> lights;
		for (int i = 0; i < world->lightDefs.Num(); i++) {
			if (world->lightDefs[i]) lights.push_back(&world->lightDefs[i]->parms);
		}
		return lights;
	}
	static bool Parked(const renderLight_s *l) {
		return l->origin == kaVec3(0, 0, -65536) && l->lightRadius == kaVec3(1, 1, 1) && l->shaderParms[0] == 0.0f &&
			l->shaderParms[1] == 0.0f && l->shaderParms[2] == 0.0f;
	}

	displayOutput_t display;
	viewDef_s *view = nullptr;
};

TEST_F(ParticleLights, EmittersBecomeWarmShadowlessPointLightsOfTheirRadiusInTheNextView) {
	struct Case {
		float radius;
		float lightRadius;  // 0: no candidate
	} cases[] = {{10, 48}, {50, 100}, {200, 240}, {0.9f, 0}};
	for (const Case &c : cases) {
		Emit(kaVec3(300, 0, 0), c.radius);
		NextView();
		// every allowed slot gets a light at once; those without an emitter are parked
		const std::vector<const renderLight_s *> lights = Lights();
		ASSERT_EQ(lights.size(), 4u) << c.radius;
		for (int i = 1; i < 4; i++) EXPECT_TRUE(Parked(lights[size_t(i)]));
		const renderLight_s *l = lights[0];
		if (c.lightRadius == 0.0f) {
			EXPECT_TRUE(Parked(l)) << "a diagonal under 2 units makes no candidate";
			continue;
		}
		EXPECT_EQ(l->origin, kaVec3(300, 0, 0));
		EXPECT_FLOAT_EQ(l->lightRadius.x, c.lightRadius);
		EXPECT_TRUE(l->pointLight);
		EXPECT_TRUE(l->noShadows);
		EXPECT_EQ(l->material, nullptr);
		EXPECT_FLOAT_EQ(l->shaderParms[0], 0.9f);
		EXPECT_FLOAT_EQ(l->shaderParms[1], 0.55f);
		EXPECT_FLOAT_EQ(l->shaderParms[2], 0.25f);
		// a view without emitters parks the slot
		NextView();
		EXPECT_EQ(Lights().size(), 4u);
		EXPECT_TRUE(Parked(Lights()[0]));
	}
}

TEST_F(ParticleLights, WithTwoAllowedAStrongerEmitterReplacesTheWeakest) {
	display.hdr_particle_light_count_opt = 2;
	Emit(kaVec3(0, 0, 0), 10);    // at the eye: 10 / 1
	Emit(kaVec3(10, 0, 0), 50);   // 5
	Emit(kaVec3(10, 0, 0), 40);   // 4: weaker than both, dropped
	Emit(kaVec3(0, 10, 0), 60);   // 6: replaces the 5
	NextView();
	const std::vector<const renderLight_s *> lights = Lights();
	ASSERT_EQ(lights.size(), 2u);
	EXPECT_EQ(lights[0]->origin, kaVec3(0, 0, 0));
	EXPECT_EQ(lights[1]->origin, kaVec3(0, 10, 0));
	EXPECT_FLOAT_EQ(lights[1]->lightRadius.x, 120.0f);
}

TEST_F(ParticleLights, FewerAllowedLightsParkTheSlotsOutOfUseWithoutFreeingThem) {
	for (int i = 0; i < 4; i++) Emit(kaVec3(100, float(i * 10), 0), 20);
	NextView();
	ASSERT_EQ(Lights().size(), 4u);
	for (const renderLight_s *l : Lights()) EXPECT_FALSE(Parked(l));
	display.hdr_particle_light_count_opt = 2;
	for (int i = 0; i < 4; i++) Emit(kaVec3(100, float(i * 10), 0), 20);
	NextView();
	const std::vector<const renderLight_s *> lights = Lights();
	ASSERT_EQ(lights.size(), 4u);
	EXPECT_FALSE(Parked(lights[0]));
	EXPECT_FALSE(Parked(lights[1]));
	EXPECT_TRUE(Parked(lights[2]));
	EXPECT_TRUE(Parked(lights[3]));

	// leaving scene-referred output parks them all
	display.hdr_output_active = false;
	Emit(kaVec3(100, 0, 0), 20);
	NextView();
	ASSERT_EQ(Lights().size(), 4u);
	for (const renderLight_s *l : Lights()) EXPECT_TRUE(Parked(l));
}

TEST_F(ParticleLights, NothingIsGatheredOrLitWithTheOptionOffInPlainOutputOrForAnotherWorld) {
	// off: nothing is gathered, and nothing gathered is left for later
	display.hdr_particle_light_count_opt = 0;
	Emit(kaVec3(100, 0, 0), 20);
	NextView();
	EXPECT_TRUE(Lights().empty());
	display.hdr_particle_light_count_opt = 4;
	NextView();
	ASSERT_EQ(Lights().size(), 4u);
	for (const renderLight_s *l : Lights()) EXPECT_TRUE(Parked(l));
	world->FreeDefs();

	// plain output makes no light
	display.hdr_output_active = false;
	Emit(kaVec3(100, 0, 0), 20);
	NextView();
	EXPECT_TRUE(Lights().empty());
	display.hdr_output_active = true;

	// a view of another world gathers nothing and lights nothing
	kaRenderWorldLocal *other = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());
	tr.mainWorld = world;
	view->renderWorld = other;
	Emit(kaVec3(100, 0, 0), 20);
	R_ParticleLightSubmit(view);
	EXPECT_EQ(other->lightDefs.Num(), 0);
	view->renderWorld = world;
	NextView();
	for (const renderLight_s *l : Lights()) EXPECT_TRUE(Parked(l));
	tr.FreeRenderWorld(other);
}

TEST_F(ParticleLights, AMapChangeForgetsTheLightsSoTheGamesLightsInTheirSlotsStay) {
	display.hdr_particle_light_count_opt = 2;
	Emit(kaVec3(100, 0, 0), 20);
	NextView();
	ASSERT_EQ(Lights().size(), 2u);

	// the map's definitions go, and the game's first light takes slot 0
	world->FreeDefs();
	renderLight_s game{};
	game.axis = mat3_identity;
	game.origin.Set(1, 2, 3);
	game.pointLight = true;
	game.lightRadius.Set(64, 64, 64);
	ASSERT_EQ(world->AddLightDef(&game), 0);

	Emit(kaVec3(300, 0, 0), 20);
	NextView();
	ASSERT_EQ(Lights().size(), 3u);
	EXPECT_EQ(world->lightDefs[0]->parms.origin, kaVec3(1, 2, 3)) << "the game's light is not overwritten";
	EXPECT_EQ(world->lightDefs[1]->parms.origin, kaVec3(300, 0, 0));
}

}  // namespace
