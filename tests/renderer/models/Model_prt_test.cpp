// Particle-system and sprite models: softening radii per stage, the quads a
// stage writes at a view time (cycles, stop time, dead stages), random
// streams that follow the entity's diversity and carry on across a cycle,
// the snapshot's index lists, and the sprite's quad, colours and bounds.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/decl/DeclParticle.h"
#include "framework/services/RenderWorld.h"
#include "support/DeclRecord.h"
#include "support/ModelFixture.h"

namespace {

using tavro_test::ModelTest;

// Particle declarations parsed from their texts, by name.
class ParticleDecls : public tavro_test::ModelMaterials {
public:
	const kaDecl *FindType(declType_t type, const char *name, bool) override {
		if (type != DECL_PARTICLE || !texts.count(name)) {
			return nullptr;
		}
		Entry &e = parsed[name];
		if (!e.decl) {
			e.decl = std::make_unique<kaDeclParticle>();
			e.record = std::make_unique<tavro_test::DeclRecord>(e.decl.get(), name, DECL_PARTICLE, 0);
			e.decl->base = e.record.get();
			const std::string &text = texts[name];
			e.decl->Parse(text.c_str(), int(text.size()));
		}
		return e.decl.get();
	}
	struct Entry {
		std::unique_ptr<kaDeclParticle> decl;
		std::unique_ptr<tavro_test::DeclRecord> record;
	};
	std::map<std::string, std::string> texts;
	std::map<std::string, Entry> parsed;
};

class ParticleModel : public ModelTest {
protected:
	void SetUp() override {
		ModelTest::SetUp();
		declManager = &decls;
		tr.fallbackMaterial = decls.Get("_default");
		memset(&ent, 0, sizeof(ent));
		ent.axis.Identity();
		memset(&view, 0, sizeof(view));
		view.renderView.viewAxis.Identity();
		view.renderView.viewOrigin.Set(-100, 0, 0);
	}
	void TearDown() override {
		snapshot.reset();
		decls.parsed.clear();
		ModelTest::TearDown();
	}
	kaRenderModelPrt &Model(const std::string &body) {
		decls.texts["smoke"] = body;
		decls.parsed.clear();
		model = std::make_unique<kaRenderModelPrt>();
		model->InitFromFile("smoke");
		return *model;
	}
	// The snapshot at a view time, refilled in place.
	kaRenderModelStatic *At(int time) {
		view.renderView.time = time;
		kaRenderModel *made = model->InstantiateDynamicModel(&ent, &view, snapshot.release());
		snapshot.reset(static_cast<kaRenderModelStatic *>(made));
		return snapshot.get();
	}
	int Quads(int time, int surface = 0) { return At(time)->Surface(surface)->geometry->numVerts / 4; }
	std::vector<kaVec3> Positions(int time) {
		const srfTriangles_s *tri = At(time)->Surface(0)->geometry;
		std::vector<kaVec3> out;
		for (int i = 0; i < tri->numVerts; i++) out.push_back(tri->verts[i].xyz);
		return out;
	}

	ParticleDecls decls;
	std::unique_ptr<kaRenderModelPrt> model;
	std::unique_ptr<kaRenderModelStatic> snapshot;
	renderEntity_s ent;
	viewDef_s view;
};

// Ten particles a second, each living one second; particle i is born 100 ms after i - 1.
const char *const kSparks = "{ { material \"textures/spark\" count 10 time 1 cycles %s size 2 speed 10 to 30 spread 90 } }";

std::string Sparks(const char *cycles) {
	char text[256];
	snprintf(text, sizeof(text), kSparks, cycles);
	return text;
}

TEST_F(ParticleModel, SofteningRadiiByOrientationSizeAndAspect) {
	kaRenderModelPrt &m = Model(
		"{ depthHack 0.25 { material \"a\" orientation aimed size 40 }"
		" { material \"a\" size 1 aspect 1 } { material \"a\" size 10 to 20 aspect 0.5 } { material \"a\" size 2 aspect 3 } }");
	EXPECT_EQ(m.IsDynamicModel(), DM_CONTINUOUS);
	EXPECT_EQ(m.DepthHack(), 0.25f);
	EXPECT_EQ(m.SofteningRadius(0), -1.0f);
	EXPECT_EQ(m.SofteningRadius(1), 0.0f);
	EXPECT_FLOAT_EQ(m.SofteningRadius(2), 8.0f);
	EXPECT_FLOAT_EQ(m.SofteningRadius(3), 6.0f * 0.8f * 0.5f);
	EXPECT_EQ(m.Bounds(&ent), decls.parsed["smoke"].decl->bounds);
}

// An entity names its particle system by the model "smoke.prt": the model
// draws the declaration "smoke", as it does when named without the
// extension; another extension is part of the name.
TEST_F(ParticleModel, TheModelsExtensionIsNotPartOfTheDeclarationsName) {
	decls.texts["smoke"] = Sparks("0");
	decls.texts["smoke.tga"] = Sparks("0");
	const struct {
		const char *model, *decl;
	} cases[] = {{"smoke.prt", "smoke"}, {"smoke.PRT", "smoke"}, {"smoke", "smoke"}, {"smoke.tga", "smoke.tga"}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.model);
		decls.parsed.clear();
		kaRenderModelPrt m;
		m.InitFromFile(c.model);
		ASSERT_TRUE(decls.parsed.count(c.decl));
		EXPECT_EQ(m.Bounds(&ent), decls.parsed[c.decl].decl->bounds);
		EXPECT_STREQ(m.Name(), c.model) << "the model keeps its own name";
	}
}

TEST_F(ParticleModel, StagesDrawTheParticlesAliveAtTheViewTime) {
	Model(Sparks("0"));
	kaRenderModelStatic *s = At(500);
	EXPECT_STREQ(s->Name(), "_ParametricParticle_Snapshot_");
	ASSERT_EQ(s->NumSurfaces(), 1);
	EXPECT_EQ(s->Surface(0)->id, 0);
	EXPECT_STREQ(s->Surface(0)->material->GetName(), "textures/spark");
	const srfTriangles_s *tri = s->Surface(0)->geometry;
	EXPECT_EQ(tri->numVerts, 6 * 4) << "particles 0 to 5 are born by 500 ms";
	EXPECT_EQ(tri->numIndexes, 6 * 6);
	const std::vector<int> quad1(tri->indexes + 6, tri->indexes + 12);
	EXPECT_EQ(quad1, (std::vector<int>{4, 6, 7, 4, 7, 5}));
	EXPECT_EQ(tri->bounds, decls.parsed["smoke"].decl->stages[0]->bounds);
	const glIndex_t *indexes = tri->indexes;
	EXPECT_EQ(Quads(3000), 10) << "endless cycles";
	EXPECT_EQ(At(3000)->Surface(0)->geometry->indexes, indexes) << "the index list is written once";

	// with a stop time of 1 s no particle born at or after it is drawn
	ent.shaderParms[8] = 1.0f;
	EXPECT_EQ(Quads(1500), 4) << "particles 6 to 9 of the first cycle finish their life";
	ent.shaderParms[8] = 0.0f;

	Model(Sparks("2"));
	EXPECT_EQ(Quads(1500), 10);
	EXPECT_EQ(Quads(2500), 4) << "particles 0 to 5 have had their two cycles";
	EXPECT_EQ(Quads(3000), 0);

	// a stage whose particles have no life draws nothing, also in its dead time
	Model("{ { material \"textures/spark\" count 4 time 0 deadTime 1 } }");
	EXPECT_EQ(Quads(0), 0);
	EXPECT_EQ(Quads(400), 0);
}

TEST_F(ParticleModel, RandomStreamsFollowTheDiversityAndCarryAcrossCycles) {
	Model(Sparks("0"));
	ent.shaderParms[5] = 0.25f;
	const std::vector<kaVec3> a = Positions(750);
	EXPECT_EQ(Positions(750), a) << "equal parameters, equal particles";
	ent.shaderParms[5] = 0.5f;
	EXPECT_NE(Positions(750), a);

	// across the cycle boundary at 1000 ms the particles of the old cycle go on
	// smoothly; only particle 0 is born again
	const std::vector<kaVec3> before = Positions(990), after = Positions(1006);
	ASSERT_EQ(before.size(), 40u);
	ASSERT_EQ(after.size(), 40u);
	for (size_t v = 4; v < 40; v++) {
		EXPECT_LT((after[v] - before[v]).Length(), 1.0f) << "vertex " << v;
	}
	EXPECT_GT((after[0] - before[0]).Length(), 1.0f) << "particle 0 starts over";
}

TEST_F(ParticleModel, NoSnapshotWithoutAViewOrWithParticlesSkipped) {
	Model(Sparks("0"));
	EXPECT_EQ(model->InstantiateDynamicModel(&ent, nullptr, new kaRenderModelStatic), nullptr);
	cvarSystem->SetCVarString("r_skipParticles", "1");
	EXPECT_EQ(At(100), nullptr);
	cvarSystem->SetCVarString("r_skipParticles", "0");
	// a hidden stage loses its surface, one without a material is left alone
	Model("{ { material \"textures/spark\" count 2 time 1 hidden } { count 2 time 1 } }");
	EXPECT_EQ(At(100)->NumSurfaces(), 0);
}

using SpriteModel = ParticleModel;

TEST_F(SpriteModel, QuadInTheEntitysYZPlane) {
	kaRenderModelSprite sprite;
	EXPECT_TRUE(sprite.IsLoaded());
	EXPECT_EQ(sprite.IsDynamicModel(), DM_CONTINUOUS);
	EXPECT_EQ(sprite.Bounds()[1], kaVec3(8, 8, 8));
	ent.shaderParms[8] = 32;
	ent.shaderParms[9] = 16;
	const float colors[4] = {1.0f, 0.5f, 2.0f, -0.5f};
	memcpy(ent.shaderParms, colors, sizeof(colors));
	EXPECT_EQ(sprite.Bounds(&ent)[0], kaVec3(-16, -16, -16));

	std::unique_ptr<kaRenderModelStatic> s(
		static_cast<kaRenderModelStatic *>(sprite.InstantiateDynamicModel(&ent, &view, nullptr)));
	ASSERT_NE(s, nullptr);
	EXPECT_STREQ(s->Name(), "_sprite_Snapshot_");
	ASSERT_EQ(s->NumSurfaces(), 1);
	EXPECT_EQ(s->Surface(0)->material, tr.fallbackMaterial);
	const srfTriangles_s *tri = s->Surface(0)->geometry;
	const kaVec3 corners[4] = {{0, 16, 8}, {0, -16, 8}, {0, -16, -8}, {0, 16, -8}};
	for (int i = 0; i < 4; i++) EXPECT_EQ(tri->verts[i].xyz, corners[i]) << i;
	EXPECT_EQ(std::vector<int>(tri->indexes, tri->indexes + 6), (std::vector<int>{0, 1, 3, 1, 2, 3}));
	EXPECT_EQ(tri->verts[2].st, kaVec2(1, 1));
	EXPECT_EQ(tri->verts[0].normal, kaVec3(1, 0, 0));
	// 1 gives 255 and 0.5 gives 127; beyond the range the colour stays at its end
	const unsigned char want[4] = {255, 127, 255, 0};
	EXPECT_EQ(memcmp(tri->verts[3].color, want, 4), 0);
	EXPECT_EQ(s->Bounds()[1], kaVec3(0, 16, 8));

	// the cached snapshot is rewritten in place
	ent.shaderParms[8] = 4;
	kaRenderModelStatic *again = static_cast<kaRenderModelStatic *>(sprite.InstantiateDynamicModel(&ent, &view, s.get()));
	EXPECT_EQ(again, s.get());
	EXPECT_EQ(again->Surface(0)->geometry, tri);
	EXPECT_EQ(tri->verts[0].xyz, kaVec3(0, 2, 8));
	EXPECT_EQ(sprite.InstantiateDynamicModel(&ent, nullptr, s.release()), nullptr) << "no view: none, cache deleted";
}

}  // namespace
