/*
 * Checks that effect text becomes a list of actions in the order written, and that a broken effect
 * falls back to its default without harming its neighbour. An action may refer to an earlier one
 * by name, either to reuse its light or to fire it, so order is part of the format. The tests feed
 * the text through an in-memory file and look the effect up by name, which parses it.
 */
#include "framework/decl/DeclFX.h"

#include <string>

#include <gtest/gtest.h>

#include "DeclFixture.h"

namespace {

using decl_test::DeclTest;

class DeclFXTest : public DeclTest {
protected:
	void Boot(const std::string &text) {
		Add("fx/a.fx", text);
		declManager->Init();
		declManager->RegisterDeclFolder("fx", ".fx", DECL_FX);
	}
	// Missing effects come back as null because no default is asked for.
	const kaDeclFX *FX(const char *name) {
		return dynamic_cast<const kaDeclFX *>(declManager->FindType(DECL_FX, name, false));
	}
};

TEST_F(DeclFXTest, ActionsKeepTheirKindsTimesAndPlacesInOrder) {
	// The first word is the type and the second the name, which may hold a slash. Four detailed
	// actions are followed by seven short ones, hence 11 events, and the checks below depend on
	// their positions.
	Boot("fx fx/explosion {\n"
		 "  bindto \"muzzle\"\n"
		 "  { name \"flash\" delay 0 duration 0.2 fadeOut 0.1 light \"lights/round\", 1, 0.8, 0.4, 240\n"
		 "    offset 0, 0, 8 noshadows }\n"
		 "  { delay 0.1 random 0, 0.2 particle \"explosion.prt\" trackorigin size 3 restart 1 }\n"
		 "  { name \"tremor\" shake 0.5, 2, 300, 1, 20 }\n"
		 "  { delay 0.3 fire \"tremor\" uselight \"flash\" fadeIn 0.1 axis 0, 0, 2 }\n"
		 "  { decal \"textures/scorch\" } { model \"m\" } { sound \"boom\" } { attachlight \"l\" }\n"
		 "  { attachentity \"e\" } { launch \"projectile\" } { shockwave \"wave\" }\n"
		 "}\n");
	const kaDeclFX *fx = FX("fx/explosion");
	ASSERT_TRUE(fx);
	ASSERT_EQ(fx->GetState(), DS_PARSED) << Warnings();
	EXPECT_STREQ(fx->joint, "muzzle");
	ASSERT_EQ(fx->events.Num(), 11);

	const kaFXSingleAction &flash = fx->events[0];
	EXPECT_EQ(flash.type, FX_LIGHT);
	EXPECT_STREQ(flash.data, "lights/round");
	// The light keyword takes a name, three colour parts and a radius in one comma-separated run,
	// so 240 after the colour is the radius.
	EXPECT_TRUE(flash.lightColor.Compare(kaVec3(1.0f, 0.8f, 0.4f)));
	EXPECT_EQ(flash.lightRadius, 240.0f);
	EXPECT_EQ(flash.duration, 0.2f);
	EXPECT_EQ(flash.fadeOutTime, 0.1f);
	EXPECT_TRUE(flash.offset.Compare(kaVec3(0.0f, 0.0f, 8.0f)));
	EXPECT_TRUE(flash.noshadows);
	EXPECT_FALSE(flash.explicitAxis);
	// An action that brings its own light has no sibling, and -1 marks that because 0 is a valid
	// index.
	EXPECT_EQ(flash.sibling, -1);

	const kaFXSingleAction &smoke = fx->events[1];
	EXPECT_EQ(smoke.type, FX_PARTICLE);
	EXPECT_EQ(smoke.random1, 0.0f);
	EXPECT_EQ(smoke.random2, 0.2f);
	EXPECT_TRUE(smoke.trackOrigin);
	EXPECT_EQ(smoke.size, 3.0f);
	EXPECT_EQ(smoke.restart, 1.0f);

	const kaFXSingleAction &tremor = fx->events[2];
	EXPECT_EQ(tremor.type, FX_SHAKE);
	EXPECT_EQ(tremor.shakeTime, 0.5f);
	EXPECT_EQ(tremor.shakeAmplitude, 2.0f);
	EXPECT_EQ(tremor.shakeDistance, 300.0f);
	// The fourth number of shake is a flag, so 1 reads as true. The others are time 0.5, amplitude
	// 2, distance 300 and impulse 20.
	EXPECT_TRUE(tremor.shakeIgnoreMaster);
	EXPECT_EQ(tremor.shakeImpulse, 20.0f);

	const kaFXSingleAction &reuse = fx->events[3];
	EXPECT_EQ(reuse.type, FX_LIGHT);
	// uselight "flash" is resolved to the index of that earlier action, 0. The action also becomes
	// a light and takes over the radius of 240.
	EXPECT_EQ(reuse.sibling, 0);
	EXPECT_STREQ(reuse.fire, "tremor");
	EXPECT_EQ(reuse.lightRadius, 240.0f);
	EXPECT_TRUE(reuse.explicitAxis);
	// The axis is normalised, 0, 0, 2 giving 0, 0, 1. A small tolerance allows for rounding.
	EXPECT_TRUE(reuse.axis[0].Compare(kaVec3(0.0f, 0.0f, 1.0f), 1e-6f));

	const int kinds[] = {FX_DECAL, FX_MODEL, FX_SOUND, FX_ATTACHLIGHT, FX_ATTACHENTITY, FX_LAUNCH, FX_SHOCKWAVE};
	for (int i = 0; i < 7; i++) {
		EXPECT_EQ(fx->events[4 + i].type, kinds[i]) << i;
	}
}

TEST_F(DeclFXTest, BrokenActionsAreReportedAndDefaulted) {
	struct Case {
		const char *action, *warning;
	};
	const Case cases[] = {
		{"{ delay 1 }", "an action without a kind"},
		{"{ wobble 1 }", "unknown fx action keyword 'wobble'"},
		{"{ uselight \"none\" }", "'uselight' names no earlier action of that kind: 'none'"},
		{"{ sound \"s\" axis 0, 0, 0 }", "the axis has no length"},
		{"{ shake 1, 2 }", ""},
		{"{ light \"l\" 1, 1, 1, 1 }", ""},
		{"bindto", ""},
		{"strange", "unknown fx keyword 'strange'"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.action);
		services.common.warnings.clear();
		Boot(std::string("\nfx f { ") + c.action + " }\nfx after { { sound \"s\" } }\n");
		const kaDeclFX *fx = FX("f");
		ASSERT_TRUE(fx);
		EXPECT_EQ(fx->GetState(), DS_DEFAULTED);
		EXPECT_EQ(fx->events.Num(), 0);
		// At least one, not exactly one, since a single broken action may draw more than one
		// warning on its line.
		EXPECT_GE(Warned(std::string("file fx/a.fx, line 2: ") + c.warning), 1) << Warnings();
		EXPECT_EQ(FX("after")->events.Num(), 1);
		declManager->Shutdown();
	}
}

}  // namespace
