// Liquid models: the keys of a liquid file and the values refused, the sheet's
// grid, steps run up to the view's time (at most five) with the lerp between
// the last two, drops that stay inside the grid and repeat after a reset, and
// flattening under a box.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/services/RenderWorld.h"
#include "support/ModelFixture.h"

namespace {

using tavro_test::ModelTest;

class LiquidModel : public ModelTest {
protected:
	void SetUp() override {
		ModelTest::SetUp();
		memset(&view, 0, sizeof(view));
	}
	void TearDown() override {
		model.reset();
		ModelTest::TearDown();
	}
	kaRenderModelLiquid &Load(const std::string &text) {
		services.services.files.AddFile("models/pool.liquid", text);
		model = std::make_unique<kaRenderModelLiquid>();
		model->InitFromFile("models/pool.liquid");
		return *model;
	}
	std::unique_ptr<kaRenderModelStatic> At(int time) {
		view.renderView.time = time;
		return std::unique_ptr<kaRenderModelStatic>(
			static_cast<kaRenderModelStatic *>(model->InstantiateDynamicModel(nullptr, &view, nullptr)));
	}
	// The heights of the newest step.
	std::vector<float> Heights() {
		const int n = model->VertsX() * model->VertsY();
		return std::vector<float>(model->NewestHeights(), model->NewestHeights() + n);
	}
	std::unique_ptr<kaRenderModelLiquid> model;
	viewDef_s view;
};

TEST_F(LiquidModel, KeysAndTheValuesRefused) {
	struct Case {
		const char *text;
		const char *warning;  // "" when it loads
		int updateTics;
	};
	const Case cases[] = {
		{"verts_x 2.9 verts_y 2", "", 33},
		{"update_rate 60", "", 16},
		{"UPDATE_RATE 0.5", "", 2000},
		{"verts_x 1.9", "file models/pool.liquid, line 1: Invalid # of verts.  Using default model.", 0},
		{"verts_y 100000000", "file models/pool.liquid, line 1: Invalid # of verts.  Using default model.", 0},
		{"verts_x 2000 verts_y 2000", "models/pool.liquid: Invalid # of verts.  Using default model.", 0},
		{"liquid_type 0", "file models/pool.liquid, line 1: Invalid liquid_type.  Using default model.", 0},
		{"liquid_type 4", "file models/pool.liquid, line 1: Invalid liquid_type.  Using default model.", 0},
		{"update_rate 0",
			"file models/pool.liquid, line 1: Invalid update_rate.  Must be between 0 and 60.  Using default model.", 0},
		{"update_rate 61",
			"file models/pool.liquid, line 1: Invalid update_rate.  Must be between 0 and 60.  Using default model.", 0},
		{"seed 3\nripples 4", "file models/pool.liquid, line 2: Unknown parameter 'ripples'.  Using default model.", 0},
	};
	for (const Case &c : cases) {
		services.services.common.warnings.clear();
		kaRenderModelLiquid &m = Load(c.text);
		EXPECT_EQ(Warnings().empty() ? "" : Warnings().back(), c.warning) << c.text;
		EXPECT_EQ(m.IsDefaultModel(), c.warning[0] != '\0') << c.text;
		if (c.warning[0]) {
			EXPECT_EQ(At(100), nullptr) << "a failed load instantiates to none";
		} else {
			EXPECT_EQ(m.UpdateTics(), c.updateTics) << c.text;
		}
	}

	// two vertices a side: one cell of the default 8192 units, which never moves
	kaRenderModelLiquid &m = Load("verts_x 2.9 verts_y 2 drop_height 3 shader \"textures/water\"");
	EXPECT_EQ(m.IsDynamicModel(), DM_CONTINUOUS);
	EXPECT_EQ(m.VertsX(), 2);
	EXPECT_TRUE(m.Bounds()[0].Compare(kaVec3(0, 0, -30), 1e-3f));
	EXPECT_TRUE(m.Bounds()[1].Compare(kaVec3(8192, 8192, 30), 1e-3f));
	std::unique_ptr<kaRenderModelStatic> s = At(5000);
	ASSERT_EQ(s->NumSurfaces(), 1);
	EXPECT_STREQ(s->Surface(0)->material->GetName(), "textures/water");
	const srfTriangles_s *tri = s->Surface(0)->geometry;
	EXPECT_EQ(tri->numVerts, 4);
	EXPECT_EQ(std::vector<int>(tri->indexes, tri->indexes + 6), (std::vector<int>{1, 0, 2, 2, 3, 1}));
	EXPECT_EQ(tri->verts[3].xyz, kaVec3(8192, 8192, 0));
	EXPECT_EQ(tri->verts[3].st, kaVec2(1, -1));
	EXPECT_EQ(Heights(), std::vector<float>(4, 0.0f));
}

TEST_F(LiquidModel, StepsFollowTheViewTimeAtMostFiveAtATime) {
	Load("verts_x 16 verts_y 16 drop_delay 0.0333 liquid_type 1");
	// the first view 100 s in: time moves on so that five steps remain
	std::unique_ptr<kaRenderModelStatic> s = At(100000);
	EXPECT_EQ(model->SimulationTime(), 99990);
	const float z0 = s->Surface(0)->geometry->verts[17].xyz.z;
	// the same time again runs no step and interpolates the same
	s = At(100000);
	EXPECT_EQ(model->SimulationTime(), 99990);
	EXPECT_EQ(s->Surface(0)->geometry->verts[17].xyz.z, z0);
	// a view behind the simulation runs no step
	const std::vector<float> newest = Heights();
	s = At(99980);
	EXPECT_EQ(model->SimulationTime(), 99990);
	EXPECT_EQ(Heights(), newest);

	// after a reset the same drops fall again
	model->Reset();
	EXPECT_EQ(model->SimulationTime(), 0);
	At(100000);
	EXPECT_EQ(Heights(), newest);
}

TEST_F(LiquidModel, DropsStayInsideTheGrid) {
	struct Case {
		const char *text;
		bool moves;
	};
	// every drop falls (a delay of 0), the edge rows stay at rest
	const Case cases[] = {
		{"verts_x 8 verts_y 8 drop_delay 0 drop_radius 3", true},
		{"verts_x 8 verts_y 8 drop_delay 0 drop_radius 5", true},  // wider than half the grid: clipped
		{"verts_x 8 verts_y 8 drop_delay 0 drop_radius 0", false},
		{"verts_x 8 verts_y 8 drop_delay 0 drop_radius -5", false},
	};
	for (const Case &c : cases) {
		Load(c.text);
		for (int t = 100; t <= 1000; t += 100) {
			At(t);
		}
		const std::vector<float> h = Heights();
		float inner = 0.0f;
		for (int y = 0; y < 8; y++) {
			for (int x = 0; x < 8; x++) {
				const float v = h[size_t(y * 8 + x)];
				if (x == 0 || y == 0 || x == 7 || y == 7) {
					EXPECT_EQ(v, 0.0f) << c.text << " at " << x << "," << y;
				} else {
					inner += v * v;
				}
			}
		}
		EXPECT_EQ(inner > 0.0f, c.moves) << c.text;
	}

	// flattening under a box lowers the heights above its bottom
	Load("verts_x 8 verts_y 8 drop_delay 0 drop_radius 3 size_x 7 size_y 7");
	At(500);
	model->IntersectBounds(kaBounds(kaVec3(-100, -100, -0.5f), kaVec3(100, 100, 10)), 0);
	const std::vector<float> flat = Heights();
	for (int y = 1; y < 7; y++) {
		for (int x = 1; x < 7; x++) {
			EXPECT_LE(flat[size_t(y * 8 + x)], -0.5f + 1e-6f);
		}
	}
}

}  // namespace
