// The influence target: what it gathers, the swap of speakers' sounds and
// its restore, timed or by the next activation, the delayed activation,
// the flash and the view it switches to, and the field of view it moves.
#include <string>

#include "WorldFixture.h"
#include "support/NullRenderSystem.h"
#include "renderer/material/Material.h"
#include "vesk/entities/Light.h"
#include "vesk/world/Speaker.h"
#include "vesk/world/StaticEntity.h"
#include "vesk/world/TargetInfluence.h"

namespace {

class Influence : public WorldTest {
protected:
	// The sounds, materials and GUIs that the maps below name are registered here, ahead of any
	// map load.
	void BeforeStart() override {
		UseSoundShaders();
		// the lights' definitions and materials
		UseOneAreaWorld();
		// The materials are empty because the tests compare nothing but their names.
		Add("materials/lights.mtr", "lights/squarelight1\n{\n}\nlights/round\n{\n}\nlights/red\n{\n}\n");
		// a panel's own screen and its alternative
		Add("guis/screen.gui", "windowDef Desktop\n{\n\trect 0, 0, 640, 480\n}\n");
		// Both GUIs have the same content, since the test tells them apart by pointer.
		Add("guis/alt.gui", "windowDef Desktop\n{\n\trect 0, 0, 640, 480\n}\n");
	}
	// The target "inf" with the keys, a speaker "near" within its radius of
	// 100 and one "far" outside it, both with an alternative sound.
	void LoadInfluence(const std::string &keys) {
		// keys comes last in the target's text, so a test can add a timer, a delay or a view to
		// the common part. The speakers wait for a trigger, so the swap can be watched in their
		// shaders without a sound started at spawn. The recorder "rec" serves as the view to
		// switch to.
		LoadWithPlayer({"\"classname\" \"target_setinfluence\" \"name\" \"inf\" \"origin\" \"0 0 0\" "
						"\"effect_sounds\" \"1\" \"radius\" \"100\" " +
							keys,
			"\"classname\" \"speaker\" \"name\" \"near\" \"origin\" \"50 0 0\" \"s_shader\" \"hum\" "
			"\"s_waitfortrigger\" \"1\" \"snd_demonic\" \"howl\"",
			"\"classname\" \"speaker\" \"name\" \"far\" \"origin\" \"300 0 0\" \"s_shader\" \"hum\" "
			"\"s_waitfortrigger\" \"1\" \"snd_demonic\" \"howl\"",
			"\"classname\" \"recorder\" \"name\" \"rec\""});
		// After this tic the target has gathered its entities: GetSounds() is read before any
		// activation.
		Tics(1);
		ASSERT_TRUE(Named("inf")->IsType(kaTarget_SetInfluence::Type));
	}
	// The cast is unchecked, so the loaded map must have an "inf" of this type.
	kaTarget_SetInfluence *Inf() { return static_cast<kaTarget_SetInfluence *>(Named("inf")); }
	// Reads the shader the speaker is set to, whether or not it is playing; a speaker without one
	// gives an empty name.
	static std::string Sound(const char *speaker) {
		const kaSoundShader *shader = Named(speaker)->refSound.shader;
		return shader ? shader->GetName() : "";
	}
	static std::string Material(const kaLight *light) {
		const kaMaterial *m = light->GetRenderLight().material;
		return m ? m->GetName() : "";
	}
	// Takes an absolute game time and runs whole tics, so it may end up to a tic late, and does
	// nothing when the time has already passed.
	void RunUntil(int time) {
		while (gameLocal.time < time) {
			Tics(1);
		}
	}

};

TEST_F(Influence, ItGathersSpeakersWithAnAlternativeWithinItsRadius) {
	LoadInfluence("");
	// "near" at 50 units counts and "far" at 300 does not, though both have the "snd_demonic" key.
	EXPECT_EQ(Inf()->GetSounds().Num(), 1);
	Activate("inf", Player());
	EXPECT_EQ(Sound("near"), "howl");
	EXPECT_EQ(Sound("far"), "hum") << "outside the radius";
}

// With "time" 1 and "fade_time" 0.25 the lamp is red from 250 ms, starts back at 1000 ms and is
// blue again at 1250 ms. The checks at 300 and 1300 ms fall just after the two fades.
TEST_F(Influence, LightsFadeToTheirAlternativeAndBack) {
	struct Case {
		const char *keys;
		const char *restoredMaterial;
	};
	// The lamp returns to its own "texture", or to the square light when it has none. With
	// "leave_demonic_mat" the alternative material stays, while the colour still goes back.
	const Case cases[] = {
		{"", "lights/squarelight1"},
		{"\"texture\" \"lights/round\"", "lights/round"},
		{"\"leave_demonic_mat\" \"1\"", "lights/red"},
	};
	for (const Case &c : cases) {
		LoadWithPlayer({"\"classname\" \"target_setinfluence\" \"name\" \"inf\" \"origin\" \"0 0 0\" "
						"\"effect_lights\" \"1\" \"radius\" \"100\" \"time\" \"1\" \"fade_time\" \"0.25\"",
			std::string("\"classname\" \"light\" \"name\" \"lamp\" \"origin\" \"0 40 0\" \"_color\" \"0 0 1\" "
						"\"color_demonic\" \"1 0 0\" \"mat_demonic\" \"lights/red\" ") +
				c.keys});
		Tics(1);
		ASSERT_NE(Named("lamp"), nullptr);
		ASSERT_TRUE(Named("lamp")->IsType(kaLight::Type));
		// The map is loaded anew for each case, so this pointer holds for one pass of the loop.
		kaLight *lamp = static_cast<kaLight *>(Named("lamp"));
		const int start = gameLocal.time;
		Activate("inf", Player());
		// No tic has run since the activation: the material changes at once, and the colour takes
		// the fade time.
		EXPECT_EQ(Material(lamp), "lights/red") << c.keys;
		RunUntil(start + 300);
		kaVec3 color;
		lamp->GetColor(color);
		EXPECT_TRUE(color.Compare(kaVec3(1, 0, 0), 0.01f)) << c.keys << ": " << color.ToString();
		RunUntil(start + 1300);
		lamp->GetColor(color);
		EXPECT_TRUE(color.Compare(kaVec3(0, 0, 1), 0.01f)) << c.keys << ": " << color.ToString();
		EXPECT_EQ(Material(lamp), c.restoredMaterial) << c.keys;
	}
}

TEST_F(Influence, StaticModelsWithAnAlternativeFadeToItAndBackWhateverElseItGathers) {
	// gathered though only speakers are asked for; the radius still counts
	LoadWithPlayer({"\"classname\" \"target_setinfluence\" \"name\" \"inf\" \"origin\" \"0 0 0\" "
					"\"effect_sounds\" \"1\" \"radius\" \"100\" \"time\" \"1\" \"fade_time\" \"0.25\"",
		"\"classname\" \"func_static\" \"name\" \"statue\" \"origin\" \"0 40 0\" \"color_demonic\" \"0 1 0\"",
		"\"classname\" \"func_static\" \"name\" \"far\" \"origin\" \"900 0 0\" \"color_demonic\" \"0 1 0\"",
		"\"classname\" \"func_static\" \"name\" \"plain\" \"origin\" \"0 20 0\""});
	Tics(1);
	ASSERT_TRUE(Named("statue")->IsType(kaStaticEntity::Type));
	const int start = gameLocal.time;
	Activate("inf", Player());
	RunUntil(start + 300);
	const char *const names[] = {"statue", "far", "plain"};
	// In the order of names: "statue" turns green, "far" is 900 units away and "plain" has no
	// alternative colour, so these two stay white.
	const kaVec3 during[] = {kaVec3(0, 1, 0), kaVec3(1, 1, 1), kaVec3(1, 1, 1)};
	kaVec3 color;
	for (int i = 0; i < 3; i++) {
		Named(names[i])->GetColor(color);
		EXPECT_TRUE(color.Compare(during[i], 0.01f)) << names[i] << ": " << color.ToString();
	}
	// By 1300 ms the restore at 1 s and its fade of 0.25 s are over. The two untouched models are
	// checked again, so a restore that recoloured them would show.
	RunUntil(start + 1300);
	for (const char *name : names) {
		Named(name)->GetColor(color);
		EXPECT_TRUE(color.Compare(kaVec3(1, 1, 1), 0.01f)) << name << ": " << color.ToString();
	}
}

// The panel has both an alternative GUI and an alternative colour. Being taken as a GUI entity
// keeps it out of the colour fade, so it must still be white at 300 ms, when such a fade would
// have ended.
TEST_F(Influence, AModelGatheredForItsGuiKeepsItsColour) {
	// each entity is gathered once, by the first rule it meets
	LoadWithPlayer({"\"classname\" \"target_setinfluence\" \"name\" \"inf\" \"origin\" \"0 0 0\" "
					"\"effect_guis\" \"1\" \"radius\" \"100\" \"time\" \"1\" \"fade_time\" \"0.25\"",
		"\"classname\" \"func_static\" \"name\" \"panel\" \"origin\" \"0 40 0\" \"color_demonic\" \"0 1 0\" "
		"\"gui\" \"guis/screen.gui\" \"gui_demonic\" \"guis/alt.gui\""});
	Tics(1);
	kaEntity *panel = Named("panel");
	ASSERT_TRUE(panel->IsType(kaStaticEntity::Type));
	// Kept to compare after the restore: the very same GUI object has to return, not another one
	// loaded from the same path.
	kaUserInterface *screen = panel->GetRenderEntity()->guis[0];
	ASSERT_NE(screen, nullptr);
	EXPECT_EQ(Inf()->GetGuis().Num(), 1);
	const int start = gameLocal.time;
	Activate("inf", Player());
	RunUntil(start + 300);
	kaVec3 color;
	panel->GetColor(color);
	EXPECT_TRUE(color.Compare(kaVec3(1, 1, 1), 0.01f)) << color.ToString();
	RunUntil(start + 1300);
	EXPECT_EQ(panel->GetRenderEntity()->guis[0], screen) << "the panel's own GUI is back";
}

// The activations at 0 and 1 s post restores for 2 and 3 s. The first restore ends the effect for
// both, and the second is still in the queue, where it cuts short the effect of a third activation
// made just after 2 s.
TEST_F(Influence, ATimedEffectRestoresItselfAndEveryActivationAppliesIt) {
	LoadInfluence("\"time\" \"2\" \"influenceLevel\" \"1\"");
	const int start = gameLocal.time;
	Activate("inf", Player());
	EXPECT_EQ(Player()->influenceLevel, 1);
	RunUntil(start + 1000);
	Activate("inf", Player());  // a second restore is posted for 3 s
	// The checks at 1984 and 2016 ms lie 16 ms on either side of the restore at 2 s.
	RunUntil(start + 1984);
	EXPECT_EQ(Sound("near"), "howl");
	RunUntil(start + 2016);
	EXPECT_EQ(Sound("near"), "hum");
	EXPECT_EQ(Player()->influenceLevel, 0);
	Activate("inf", Player());
	EXPECT_EQ(Sound("near"), "howl");
	// The third activation's own restore is due at about 4 s, so a change back by now comes from
	// the second one.
	RunUntil(start + 3016);
	EXPECT_EQ(Sound("near"), "hum") << "the second activation's restore";
}

// "effect_vision" gives the player the influence view for the effect's
// time, centred on the influence target; the restore takes it away again.
TEST_F(Influence, AVisionEffectGivesThePlayerItsViewUntilTheRestore) {
	LoadInfluence("\"time\" \"1\" \"effect_vision\" \"1\" \"mtrVision\" \"textures/test/wall\" "
				  "\"visionRadius\" \"96\"");
	const int start = gameLocal.time;
	Activate("inf", Player());
	ASSERT_NE(Player()->influenceMaterial, nullptr);
	EXPECT_STREQ(Player()->influenceMaterial->GetName(), "textures/test/wall");
	EXPECT_FLOAT_EQ(Player()->influenceRadius, 96.0f);
	EXPECT_EQ(Player()->influenceEntity.GetEntity(), Named("inf"));
	// One tic's length past the 1 s of the effect, enough for the restore to have run.
	RunUntil(start + 1016);
	EXPECT_EQ(Player()->influenceMaterial, nullptr);
	EXPECT_FLOAT_EQ(Player()->influenceRadius, 0.0f);
	EXPECT_EQ(Player()->influenceEntity.GetEntity(), nullptr);
}

TEST_F(Influence, TriggerActivateHoldsTheEffectUntilTheNextActivation) {
	// "time" is set to show that "triggerActivate" overrules it: three seconds later the swap
	// still stands.
	LoadInfluence("\"triggerActivate\" \"1\" \"time\" \"1\"");
	Activate("inf", Player());
	EXPECT_TRUE(Inf()->AwaitingRestore());
	RunUntil(gameLocal.time + 3000);
	EXPECT_EQ(Sound("near"), "howl") << "no timed restore";
	Activate("inf", Player());
	EXPECT_FALSE(Inf()->AwaitingRestore());
	EXPECT_EQ(Sound("near"), "hum");
}

// The first activation marks the target as awaiting its restore while the delay still runs. When
// the delay ends after 1 s the mark is already set, so that step restores and clears it, and the
// sound is still "hum".
TEST_F(Influence, TriggerActivateWithADelayRestoresBeforeItEverApplies) {
	LoadInfluence("\"triggerActivate\" \"1\" \"delay\" \"1\"");
	const int start = gameLocal.time;
	Activate("inf", Player());
	EXPECT_TRUE(Inf()->AwaitingRestore());
	RunUntil(start + 1100);
	EXPECT_FALSE(Inf()->AwaitingRestore());
	EXPECT_EQ(Sound("near"), "hum");
	// the delay is used once: the next activation applies at once
	Activate("inf", Player());
	EXPECT_EQ(Sound("near"), "howl");
}

TEST_F(Influence, TheFlashIsWhiteAtOnceAndTheViewSwitchesJustAfterIt) {
	// "rec" notes its activation, which stands for the switch of the view.
	LoadInfluence("\"flashIn\" \"0.5\" \"switchToView\" \"rec\" \"time\" \"5\"");
	const int start = gameLocal.time;
	Activate("inf", Player());
	Tics(1);
	{
		// the fade draws; the world fixture has no frame to draw into
		NullRenderSystem noFrame;
		kaRenderSystem *const frame = renderSystem;
		// noFrame ends with this block, so the real render system must be put back before the
		// block closes and before the next tic.
		renderSystem = &noFrame;
		Player()->playerView.ScreenFade();
		renderSystem = frame;
	}
	EXPECT_EQ(Player()->playerView.fadeColor, kaVec4(1, 1, 1, 1)) << "the flash's seconds are taken as ms";
	// 530 ms lies between the clearing of the flash at 500 ms and the switch of the view at 550
	// ms, so the two steps are seen apart.
	RunUntil(start + 530);
	EXPECT_TRUE(Recorder::shots.empty());
	EXPECT_EQ(Player()->playerView.fadeToColor, kaVec4(0, 0, 0, 0)) << "cleared after half a second";
	RunUntil(start + 570);
	ASSERT_EQ(Recorder::shots.size(), 1u);
	EXPECT_EQ(Recorder::shots[0].activator, "inf");
	// The switch can come up to a tic after its due time, hence the tolerance of 16 ms.
	EXPECT_NEAR(Recorder::shots[0].time - start, 550, 16);
}

TEST_F(Influence, TheFieldOfViewMovesSmoothlyAndReturns) {
	LoadInfluence("\"fov\" \"60\" \"fovTime\" \"1\" \"time\" \"5\"");
	const int start = gameLocal.time;
	// The start value bounds the first step of the loop, in which the field of view may stay or
	// shrink but not grow.
	const float from = Player()->DefaultFov();
	Activate("inf", Player());
	bool fractional = false;
	float last = from;
	while (gameLocal.time < start + 984) {
		Tics(1);
		const float fov = Player()->influenceFov;
		EXPECT_LE(fov, last);
		fractional |= fov != std::floor(fov);
		last = fov;
	}
	EXPECT_TRUE(fractional) << "not rounded to whole degrees";
	// At 984 ms the move is 98.4% done: from 90 degrees it would be at 90 - 30 * 0.984 = 60.48,
	// within the tolerance of 1.
	EXPECT_NEAR(last, 60.0f, 1.0f);
	RunUntil(start + 1050);
	// An influenceFov of 0 means no override. It is back soon after "fovTime" ends, long before
	// the 5 s of "time".
	EXPECT_EQ(Player()->influenceFov, 0.0f) << "back to the normal field of view";
}

}  // namespace
