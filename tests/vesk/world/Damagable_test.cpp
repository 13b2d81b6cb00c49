// Damagables break their count of times and step their shader state,
// explodables blast once and go, springs link their two ends, force fields
// switch on and off and push what stands in them.
#include <string>

#include "WorldFixture.h"
#include "vesk/world/Damagable.h"
#include "vesk/world/ForceField.h"

namespace {

// Loads small maps, hits or activates what stands in them, and watches health, contents and shader
// parms. LoadDamagable() aims the brush "glass" at a recorder, so ShotTimes() gains one entry for
// each break. Waits and removals run on game time, so the tests step tics between their actions.
// Explodables, springs and force fields load their own maps on the same fixture.
const int SHADERPARM_MODE = 7;

class Damagables : public WorldTest {
protected:
	void BeforeStart() override {
		// The blast reaches 100 units, and the glass of the explodable test begins 16 units from
		// it.
		Add("def/blast.def", "entityDef damage_blast { \"damage\" \"20\" \"radius\" \"100\" }\n");
	}
	void LoadDamagable(const std::string &keys) {
		ASSERT_EQ(Load({BrushEntity("glass", "\"classname\" \"func_damagable\" \"target\" \"rec\" " + keys,
							kaVec3(-8, -8, 0), kaVec3(8, 8, 16)),
					  "\"classname\" \"recorder\" \"name\" \"rec\""}),
			"");
		Tics(1);
		ASSERT_TRUE(Named("glass")->IsType(kaDamagable::Type));
	}
	// Casts without a check, so the entity named "glass" must be a damagable in every map that
	// uses this.
	kaDamagable *Glass() { return static_cast<kaDamagable *>(Named("glass")); }
	// Five points of damage from the world.
	void Hit() { Glass()->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_painTrigger", 1.0f, 0); }
	float Mode() { return Glass()->GetRenderEntity()->shaderParms[SHADERPARM_MODE]; }
	void RunFor(int ms) {
		const int until = gameLocal.time + ms;
		while (gameLocal.time < until) {
			Tics(1);
		}
	}
};

TEST_F(Damagables, TheCountOfBreaksDecidesWhenDamageStops) {
	LoadDamagable("\"count\" \"2\"");
	EXPECT_TRUE(Glass()->fl.takedamage);
	EXPECT_EQ(Glass()->GetPhysics()->GetContents(), CONTENTS_SOLID);
	Hit();
	EXPECT_EQ(Glass()->GetCount(), 1);
	// One Hit() takes all five points, so every hit is a break; with a count left the glass is
	// made whole for the next.
	EXPECT_EQ(Glass()->health, 5) << "a partial break restores the health";
	EXPECT_TRUE(Glass()->fl.takedamage);
	EXPECT_EQ(ShotTimes().size(), 1u);
	RunFor(200);
	Hit();
	EXPECT_EQ(Glass()->GetCount(), 0);
	EXPECT_FALSE(Glass()->fl.takedamage);
	EXPECT_EQ(ShotTimes().size(), 2u);
}

TEST_F(Damagables, ACountOfZeroBreaksForeverAndResetsNothing) {
	// Zero given as the key means no limit, whereas a count that has run down to zero ends all
	// damage.
	LoadDamagable("\"count\" \"0\"");
	Hit();
	EXPECT_TRUE(Glass()->fl.takedamage);
	EXPECT_EQ(Glass()->health, 0);
	RunFor(200);
	Hit();
	EXPECT_TRUE(Glass()->fl.takedamage);
	EXPECT_EQ(ShotTimes().size(), 2u);
}

TEST_F(Damagables, DamageWithinTheWaitIsGivenBack) {
	LoadDamagable("\"count\" \"0\" \"wait\" \"1\"");
	Hit();
	const int broken = gameLocal.time;
	// The key is in seconds, the game's clock in milliseconds.
	EXPECT_EQ(Glass()->GetNextTriggerTime(), broken + 1000);
	Hit();
	// Still 0 and not -5: the five points were taken and then added back.
	EXPECT_EQ(Glass()->health, 0) << "the second hit was handed back";
	EXPECT_EQ(ShotTimes().size(), 1u);
	Activate("glass", nullptr);
	EXPECT_EQ(ShotTimes().size(), 1u) << "nor does a trigger break it early";
	RunFor(1000);
	Activate("glass", nullptr);
	EXPECT_EQ(ShotTimes().size(), 2u);
}

TEST_F(Damagables, TheShaderStateCyclesIsForcedOrIsDrawn) {
	struct Case {
		const char *keys;
		std::vector<float> modes;  // after each break; -1 for a draw in 1..3
	};
	// With three states the cycle runs 1, 2, 3 and wraps to 0, so it has four values, while a draw
	// stays within 1 to 3. A forced state repeats, and no states at all give 1.
	const Case cases[] = {
		{"\"cycle\" \"1\" \"numstates\" \"3\"", {1, 2, 3, 0, 1}},
		{"\"forcestate\" \"2\" \"numstates\" \"3\"", {2, 2}},
		{"\"numstates\" \"0\"", {1, 1}},
		{"\"numstates\" \"3\"", {-1, -1, -1, -1}},
	};
	for (const Case &c : cases) {
		LoadDamagable(std::string("\"count\" \"0\" ") + c.keys);
		for (float want : c.modes) {
			Activate("glass", nullptr);
			if (want < 0) {
				EXPECT_TRUE(Mode() == 1 || Mode() == 2 || Mode() == 3) << c.keys << ": " << Mode();
			} else {
				EXPECT_EQ(Mode(), want) << c.keys;
			}
			// The time of the break in negative seconds: a break at 2000 ms gives -2.
			EXPECT_FLOAT_EQ(Glass()->GetRenderEntity()->shaderParms[4], -0.001f * gameLocal.time);
			RunFor(200);
		}
	}
}

TEST_F(Damagables, AHiddenBreakComesBackAfterTheWait) {
	LoadDamagable("\"count\" \"0\" \"hideWhenBroken\" \"1\" \"wait\" \"0.5\"");
	Hit();
	EXPECT_TRUE(Glass()->IsHidden());
	EXPECT_EQ(Glass()->GetPhysics()->GetContents(), 0);
	// 400 ms falls short of the wait of 500, and the 200 further on are past it.
	RunFor(400);
	EXPECT_TRUE(Glass()->IsHidden());
	RunFor(200);
	EXPECT_FALSE(Glass()->IsHidden());
	EXPECT_EQ(Glass()->GetPhysics()->GetContents(), CONTENTS_SOLID);
	EXPECT_EQ(Glass()->health, 5);
}

TEST_F(Damagables, AMissingBrokenModelStopsTheMap) {
	EXPECT_EQ(Load({"\"classname\" \"func_damagable\" \"name\" \"pane\" \"origin\" \"1 2 3\" "
					"\"broken\" \"models/nowhere.lwo\""}),
		"kaDamagable 'pane' at (1 2 3): cannot load broken model 'models/nowhere.lwo'");
}

TEST_F(Damagables, AnExplodableShowsBlastsAndGoes) {
	ASSERT_EQ(Load({"\"classname\" \"func_explodable\" \"name\" \"boom\" \"origin\" \"0 0 8\" \"target\" \"rec\" "
					"\"def_damage\" \"damage_blast\"",
				BrushEntity("glass", "\"classname\" \"func_damagable\"", kaVec3(16, -8, 0), kaVec3(32, 8, 16)),
				"\"classname\" \"recorder\" \"name\" \"rec\""}),
		"");
	Tics(1);
	kaEntity *boom = Named("boom");
	ASSERT_TRUE(boom->IsType(kaExplodable::Type));
	EXPECT_TRUE(boom->IsHidden());
	Activate("boom", nullptr);
	EXPECT_FALSE(boom->IsHidden());
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(boom->GetRenderEntity()->shaderParms[i], 1.0f);
	}
	EXPECT_EQ(ShotTimes().size(), 1u);
	// The glass has no "count" key, and a single break ends its damage.
	EXPECT_FALSE(Glass()->fl.takedamage) << "the blast broke the glass";
	const int exploded = gameLocal.time;
	// The two loops bracket the removal: still there at 1900 ms, gone by 2100.
	while (gameLocal.time < exploded + 1900) {
		Tics(1);
	}
	EXPECT_NE(Named("boom"), nullptr);
	while (gameLocal.time < exploded + 2100) {
		Tics(1);
	}
	EXPECT_EQ(Named("boom"), nullptr);
}

TEST_F(Damagables, SpringsLinkTheirEndsOrWarn) {
	logged.clear();
	ASSERT_EQ(Load({"\"classname\" \"func_spring\" \"name\" \"self\" \"origin\" \"0 0 0\"",
				"\"classname\" \"func_spring\" \"name\" \"lost\" \"origin\" \"4 0 0\" \"ent2\" \"nobody\"",
				"\"classname\" \"func_spring\" \"name\" \"off\" \"ent1\" \"rec\" \"start_off\" \"1\"",
				"\"classname\" \"recorder\" \"name\" \"rec\""}),
		"");
	Tics(2);
	ASSERT_TRUE(Named("self")->IsType(kaSpring::Type));
	kaSpring *self = static_cast<kaSpring *>(Named("self"));
	EXPECT_TRUE(self->IsLinked());
	EXPECT_EQ(self->GetEnt1(), self->GetEnt2()) << "both empty: the world to itself";
	EXPECT_TRUE(self->IsActive());

	kaSpring *lost = static_cast<kaSpring *>(Named("lost"));
	EXPECT_FALSE(lost->IsLinked());
	EXPECT_FALSE(lost->IsActive());
	// A missing end is only logged; the map loads and the spring stays unlinked.
	EXPECT_NE(logged.find("kaSpring 'lost' at (4 0 0): cannot find second entity 'nobody'"), std::string::npos)
		<< logged;

	kaSpring *off = static_cast<kaSpring *>(Named("off"));
	EXPECT_TRUE(off->IsLinked());
	EXPECT_FALSE(off->IsActive());
	Activate("off", nullptr);
	// The trigger leaves the spring as it was; only the direct calls of Event_Activate() below
	// toggle it.
	EXPECT_FALSE(off->IsEnabled()) << "a trigger does not switch a spring";
	EXPECT_FALSE(off->IsActive());
	off->Event_Activate(nullptr);
	EXPECT_TRUE(off->IsEnabled());
	EXPECT_TRUE(off->IsActive());
	off->Event_Activate(nullptr);
	EXPECT_FALSE(off->IsEnabled());
	// Whether the spring is active is asked only after a tic, in which the disabled spring can
	// come to rest.
	Tics(1);
	EXPECT_FALSE(off->IsActive());
}

TEST_F(Damagables, AForceFieldTogglesBackOnlyWithAWait) {
	ASSERT_EQ(Load({BrushEntity("stay", "\"classname\" \"func_forcefield\" \"uniform\" \"0 0 10\"", kaVec3(-8, -8, 0),
						kaVec3(8, 8, 8)),
				BrushEntity("back", "\"classname\" \"func_forcefield\" \"uniform\" \"0 0 10\" \"wait\" \"0\"",
					kaVec3(-8, -8, 100), kaVec3(8, 8, 108))}),
		"");
	Tics(1);
	ASSERT_TRUE(Named("stay")->IsType(kaForceField::Type));
	EXPECT_EQ(Named("stay")->GetPhysics()->GetNumClipModels(), 0) << "the volume went to the field";
	for (const char *field : {"stay", "back"}) {
		EXPECT_FALSE(Named(field)->IsActive()) << field;
		Activate(field, nullptr);
		EXPECT_TRUE(Named(field)->thinkFlags & TH_THINK) << field;
	}
	Tics(2);
	// Without the "wait" key the field stays on; the wait of 0 has switched "back" off again
	// within the two tics.
	EXPECT_TRUE(Named("stay")->thinkFlags & TH_THINK);
	EXPECT_FALSE(Named("back")->thinkFlags & TH_THINK);
}

TEST_F(Damagables, AForceFieldPushesThePlayerTowardsItsTarget) {
	LoadWithPlayer({BrushEntity("push", "\"classname\" \"func_forcefield\" \"start_on\" \"1\" \"target\" \"dest\"",
						kaVec3(-64, -64, -16), kaVec3(64, 64, 96)),
		"\"classname\" \"path_corner\" \"name\" \"dest\" \"origin\" \"300 0 0\""});
	Tics(2);
	// The target lies at x = 300 and y = 0, so the push runs along x and leaves y near zero.
	EXPECT_GT(Player()->GetPhysics()->GetLinearVelocity().x, 100.0f);
	EXPECT_NEAR(Player()->GetPhysics()->GetLinearVelocity().y, 0.0f, 1.0f);
}

}  // namespace
