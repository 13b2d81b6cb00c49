/*
 * Checks particle systems from their text to the vertices that are drawn. Text from an in-memory
 * file is parsed into stages, and a stage then turns a generator, which holds random state, age,
 * place and view, into quads. The geometry tests build that generator by hand and compare sizes,
 * fading, facing and winding with worked values. The same random state must give the same quad,
 * and each corner must lie within the bounds computed for the stage.
 */
#include "framework/decl/DeclParticle.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "DeclFixture.h"
#include "framework/services/RenderWorld.h"
#include "kalib/geometry/DrawVert.h"

namespace {

using decl_test::DeclTest;

class DeclParticleTest : public DeclTest {
protected:
	void Boot(const std::string &text) {
		Add("particles/a.prt", text);
		declManager->Init();
		declManager->RegisterDeclFolder("particles", ".prt", DECL_PARTICLE);
	}
	const kaDeclParticle *Particle(const char *name, bool makeDefault = false) {
		return dynamic_cast<const kaDeclParticle *>(declManager->FindType(DECL_PARTICLE, name, makeDefault));
	}
	// A generator at the origin with the identity axis, seen from +x far away.
	static particleGen_t Gen(int seed, float frac, float life) {
		// The age and the fraction of life have to agree, so one is derived from the other: 0.5 of
		// a life of 2 is an age of 1. The view's rows are forward, left and up, and forward points
		// along -x, from the view back to the origin.
		particleGen_t g;
		g.random = g.originalRandom = kaRandom(seed);
		g.frac = frac;
		g.age = frac * life;
		g.origin.Zero();
		g.axis = mat3_identity;
		g.viewOrigin.Set(1000.0f, 0.0f, 0.0f);
		g.viewAxis[0].Set(-1.0f, 0.0f, 0.0f);
		g.viewAxis[1].Set(0.0f, -1.0f, 0.0f);
		g.viewAxis[2].Set(0.0f, 0.0f, 1.0f);
		return g;
	}
};

// The first stage sets many fields to unlike values, so that two swapped keywords would show. The
// second leaves most out to reveal what a stage starts with.
const char *const smoke =
	"particle smoke {\n"
	"  depthHack 0.25\n"
	"  {\n"
	"    material \"textures/smoke\" count 20 time 2 deadTime 0.5 cycles 3 timeOffset 0.75 bunching 0.5\n"
	"    orientation view size 4 to 16 aspect 2 speed 10 to 30 spread 20 gravity 5\n"
	"    offset 0, 0, 4 color 1, 0.5, 0.25, 1 fadeIn 0.1 fadeOut 0.5\n"
	"  }\n"
	"  { count 4 time 1 orientation aimed hidden }\n"
	"}\n";

TEST_F(DeclParticleTest, StageKeywordsFillTheirFieldsInOrder) {
	Boot(smoke);
	const kaDeclParticle *p = Particle("smoke");
	ASSERT_TRUE(p);
	EXPECT_EQ(p->GetState(), DS_PARSED) << Warnings();
	EXPECT_EQ(p->depthHack, 0.25f);
	ASSERT_EQ(p->stages.Num(), 2);
	const kaParticleStage &s = *p->stages[0];
	// The pointers are compared, as both lookups must end at the same material object.
	EXPECT_EQ(s.material, declManager->FindMaterial("textures/smoke"));
	EXPECT_EQ(s.totalParticles, 20);
	EXPECT_EQ(s.particleLife, 2.0f);
	EXPECT_EQ(s.deadTime, 0.5f);
	// A cycle is life plus dead time in milliseconds: ( 2 + 0.5 ) * 1000 = 2500. The second stage
	// gives no dead time and gets 1000 from its life of 1.
	EXPECT_EQ(s.cycleMsec, 2500);
	EXPECT_EQ(s.cycles, 3.0f);
	EXPECT_EQ(s.timeOffset, 0.75f);
	EXPECT_EQ(s.spawnBunching, 0.5f);
	EXPECT_EQ(s.orientation, POR_VIEW);
	EXPECT_EQ(s.size.from, 4.0f);
	EXPECT_EQ(s.size.to, 16.0f);
	EXPECT_EQ(s.aspect.from, 2.0f);
	// A single number without "to" sets both ends, so the aspect stays constant over the life.
	EXPECT_EQ(s.aspect.to, 2.0f);
	EXPECT_FALSE(s.hidden);
	EXPECT_EQ(s.NumQuadsPerParticle(), 1);

	const kaParticleStage &h = *p->stages[1];
	EXPECT_EQ(h.material, nullptr);
	EXPECT_EQ(h.orientation, POR_AIMED);
	EXPECT_TRUE(h.hidden);
	EXPECT_EQ(h.cycleMsec, 1000);

	// the declaration's bounds hold each stage's
	for (int i = 0; i < 2; i++) {
		kaBounds both = p->bounds;
		// AddBounds reports whether the box had to grow, so false means that the stage already
		// lies inside. It works on a copy, since it changes the box it is called on.
		EXPECT_FALSE(both.AddBounds(p->stages[i]->bounds)) << i;
	}
}

TEST_F(DeclParticleTest, CreateParticleWritesWholeQuadsTheSameForTheSameState) {
	Boot(smoke);
	const kaParticleStage &s = *Particle("smoke")->stages[0];
	kaDrawVert a[4], b[4];
	for (int seed = 0; seed < 200; seed++) {
		// Steps through 0, 0.1 and so on up to 1, so that birth and the very end of life are both
		// covered, each with many seeds.
		const float frac = float(seed % 11) / 10.0f;
		particleGen_t g = Gen(seed * 7919, frac, s.particleLife);
		const int n = s.CreateParticle(&g, a);
		// A particle is either left out or written whole; a partial quad would spoil the vertices
		// that follow it. With one quad per particle the count is 0 or 4.
		ASSERT_TRUE(n == 0 || n == 4 * s.NumQuadsPerParticle()) << n;
		if (frac == 1.0f) {
			EXPECT_EQ(n, 0) << "faded out at the end of its life";
		}
		if (!n) {
			continue;
		}
		// Built afresh from the same seed, because CreateParticle gets the generator by pointer
		// and may have moved its random state on.
		particleGen_t again = Gen(seed * 7919, frac, s.particleLife);
		ASSERT_EQ(s.CreateParticle(&again, b), n);
		EXPECT_EQ(memcmp(a, b, sizeof(a)), 0) << seed;
		for (const kaDrawVert &v : a) {
			// If a corner fell outside, the system could be culled while part of it is still in
			// view.
			EXPECT_TRUE(s.bounds.ContainsPoint(v.xyz)) << seed;
		}
	}
	// other random states put particles elsewhere
	particleGen_t g1 = Gen(1, 0.5f, s.particleLife), g2 = Gen(2, 0.5f, s.particleLife);
	ASSERT_EQ(s.CreateParticle(&g1, a), 4);
	ASSERT_EQ(s.CreateParticle(&g2, b), 4);
	EXPECT_FALSE(a[0].xyz.Compare(b[0].xyz));
}

TEST_F(DeclParticleTest, AViewQuadFacesTheViewAtItsSizeAndFade) {
	Boot("particle p { { count 1 time 1 size 2 to 6 aspect 0.5 color 1, 1, 1, 1 fadeOut 0.5 } }\n");
	const kaParticleStage &s = *Particle("p")->stages[0];
	particleGen_t g = Gen(3, 0.75f, 1.0f);
	kaDrawVert v[4];
	ASSERT_EQ(s.CreateParticle(&g, v), 4);
	// size 5 at three quarters of the life, height 2.5; no speed: at the origin
	EXPECT_NEAR((v[0].xyz - v[1].xyz).Length(), 5.0f, 1e-4f);
	EXPECT_NEAR((v[0].xyz - v[2].xyz).Length(), 2.5f, 1e-4f);
	for (const kaDrawVert &corner : v) {
		// The particle sits at the origin, so a quad facing the view lies in the plane through it
		// at right angles to the view direction, where this product is zero.
		EXPECT_NEAR(corner.xyz * g.viewAxis[0], 0.0f, 1e-5f);
	}
	// half way through the fade-out
	EXPECT_EQ(v[0].color[3], 128);
}

// An entity turned a quarter about z and moved: the view's origin and axis
// arrive in the entity's space, and a view quad built there faces the view.
TEST_F(DeclParticleTest, SetViewPutsTheViewIntoARotatedEntitysSpace) {
	renderEntity_s ent = {};
	ent.origin.Set(100.0f, 0.0f, 0.0f);
	ent.axis = kaMat3(0, 1, 0, -1, 0, 0, 0, 0, 1);  // forward is world +y
	renderView_s view = {};
	view.viewOrigin.Set(100.0f, 50.0f, 10.0f);
	view.viewAxis = kaMat3(0, -1, 0, 1, 0, 0, 0, 0, 1);  // looking down world -y
	particleGen_t g;
	// The generator keeps the addresses of both structures, so they have to outlive its use.
	ParticleGenSetView(&g, &ent, &view);
	EXPECT_EQ(g.renderEnt, &ent);
	EXPECT_EQ(g.renderView, &view);
	// The view is at ( 0, 50, 10 ) from the entity. Measured along the entity's forward ( 0, 1, 0
	// ), left ( -1, 0, 0 ) and up, that is ( 50, 0, 10 ). The view's forward, world -y, becomes (
	// -1, 0, 0 ) by the same products.
	const kaVec3 want[4] = {{50, 0, 10}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
	const kaVec3 got[4] = {g.viewOrigin, g.viewAxis[0], g.viewAxis[1], g.viewAxis[2]};
	for (int i = 0; i < 4; i++) {
		EXPECT_TRUE(got[i].Compare(want[i], 1e-5f)) << i << ": " << got[i].x << " " << got[i].y << " " << got[i].z;
	}

	Boot("particle p { { count 1 time 1 size 2 color 1, 1, 1, 1 } }\n");
	g.random = g.originalRandom = kaRandom(1);
	g.origin.Zero();
	g.axis = mat3_identity;
	kaDrawVert v[4];
	ASSERT_EQ(Particle("p")->stages[0]->CreateParticle(&g, v), 4);
	for (const kaDrawVert &corner : v) {
		EXPECT_NEAR(corner.xyz * g.viewAxis[0], 0.0f, 1e-5f);
	}
}

// The quads that face the view are wound clockwise seen from it, as every
// front face is, with their normal towards it: a one-sided material draws
// them. Their two triangles are (0 2 3) and (0 3 1).
TEST_F(DeclParticleTest, QuadsFacingTheViewShowTheirFrontToIt) {
	Boot("particle p { { count 1 time 1 size 2 speed 10 color 1, 1, 1, 1 } }\n"
		 "particle a { { count 1 time 1 size 2 speed 10 orientation aimed color 1, 1, 1, 1 } }\n"
		 "particle still { { count 1 time 1 size 2 orientation aimed color 1, 1, 1, 1 } }\n");
	// An aimed quad normally lines up with its motion; "still" has no speed and so no direction to
	// line up with, and must face the view all the same.
	for (const char *name : {"p", "a", "still"}) {
		SCOPED_TRACE(name);
		particleGen_t g = Gen(1, 0.5f, 1.0f);
		kaDrawVert v[4];
		ASSERT_EQ(Particle(name)->stages[0]->CreateParticle(&g, v), 4);
		const int triangles[2][3] = {{0, 2, 3}, {0, 3, 1}};
		for (const auto &t : triangles) {
			const kaVec3 &a = v[t[0]].xyz, &b = v[t[1]].xyz, &c = v[t[2]].xyz;
			// The edges are taken in reverse order, c before b, because a clockwise front needs
			// that for the product to point at the viewer.
			const kaVec3 face = (c - a).Cross(b - a);
			EXPECT_GT(face * (g.viewOrigin - a), 0.0f) << "the face looks at the view";
			EXPECT_GT(v[t[0]].normal * face, 0.0f) << "as the normal does";
		}
	}
}

TEST_F(DeclParticleTest, BrokenStagesAreReportedAndDefaulted) {
	// The cases cover counts on both sides of the allowed range, a negative time, unknown words,
	// missing numbers and a number too large for a float.
	const char *const broken[] = {
		"{ count 5000 }", "{ count -1 }", "{ time -1 }", "{ orientation sideways }",
		"{ wobble 1 }", "{ size 1 to }", "{ color 1, 1 }", "{ time 1e999 }",
	};
	for (const char *stage : broken) {
		SCOPED_TRACE(stage);
		services.common.warnings.clear();
		Boot(std::string("\nparticle p ") + "{ " + stage + " }\n");
		const kaDeclParticle *p = Particle("p");
		ASSERT_TRUE(p);
		EXPECT_EQ(p->GetState(), DS_DEFAULTED);
		EXPECT_GE(Warned("file particles/a.prt, line 2: "), 1) << Warnings();
		// The broken stage must not linger beside the default one, so exactly one is expected.
		ASSERT_EQ(p->stages.Num(), 1);  // the default system
		declManager->Shutdown();
	}
}

TEST_F(DeclParticleTest, AMissingSystemIsTheDefaultOne) {
	Boot("");
	const kaDeclParticle *p = Particle("nothing", true);
	ASSERT_TRUE(p);
	EXPECT_EQ(p->GetState(), DS_DEFAULTED);
	ASSERT_EQ(p->stages.Num(), 1);
	// A zero cycle would leave the stage without a span of time to run in, so the default must
	// have a positive one.
	EXPECT_GT(p->stages[0]->cycleMsec, 0);
	EXPECT_EQ(Particle("nothing2", false), nullptr);
}

}  // namespace
