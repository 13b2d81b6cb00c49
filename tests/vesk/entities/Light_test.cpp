// The light entity: the render light its spawn arguments make, switching
// and dimming by activation, breaking and the broken model's name, fades,
// light parameters from scripts and the snapshot's fields.
#include <algorithm>

#include "EntityFixture.h"
#include "kalib/BitMsg.h"
#include "support/NullRenderWorld.h"
#include "vesk/entities/Light.h"

namespace {

// Keeps the lights and entities added, by handle.
class LightWorld : public NullRenderWorld {
public:
	// The handle is the index of the copy just pushed, so entries must not be removed or
	// reordered: UpdateLightDef and the tests look lights up by it.
	int AddLightDef(const renderLight_s *rl) override {
		lights.push_back(*rl);
		return int(lights.size()) - 1;
	}
	void UpdateLightDef(int handle, const renderLight_s *rl) override { lights[size_t(handle)] = *rl; }
	std::vector<renderLight_s> lights;
};

// Only the models a test names exist.
class NamedModels : public BoxModels {
public:
	// The match is on the exact name, and every known name shares the one box. With the list
	// empty, as at the start of each test, no model is found.
	kaRenderModel *CheckModel(const char *name) override {
		return std::find(names.begin(), names.end(), name) != names.end() ? &box : nullptr;
	}
	std::vector<std::string> names;
};

class LightTest : public EntityTest {
protected:
	// Both globals are replaced after the base SetUp and before Start, so that Start and every
	// later spawn go through them.
	void SetUp() override {
		EntityTest::SetUp();
		renderModelManager = &named;
		gameRenderWorld = &world;
		Start();
	}
	kaLight *Light(std::initializer_list<std::pair<const char *, const char *>> keys) {
		return Make<kaLight>(keys);
	}
	static float Red(const kaLight *light) { return light->GetRenderLight().shaderParms[0]; }
	LightWorld world;
	NamedModels named;
};

TEST_F(LightTest, SpawnArgumentsMakeAPointLightOrAProjectedOneWithAllThreeVectors) {
	// The same structure goes through every parse, so the zero red after the bad target also shows
	// that values left by the call before are cleared.
	renderLight_s rl;
	kaDict args;
	args.Set("origin", "1 2 3");
	ParseSpawnArgsToRenderLight(&args, &rl);
	EXPECT_TRUE(rl.pointLight);
	EXPECT_EQ(rl.lightRadius, kaVec3(300, 300, 300)) << "neither light_radius nor light";
	EXPECT_EQ(rl.origin, kaVec3(1, 2, 3));
	EXPECT_EQ(rl.shaderParms[0], 1.0f);
	args.Set("light", "120");
	ParseSpawnArgsToRenderLight(&args, &rl);
	EXPECT_EQ(rl.lightRadius, kaVec3(120, 120, 120));

	// target and up without right: the message, and the rest left empty
	args.Set("light_target", "0 0 -100");
	args.Set("light_up", "0 50 0");
	// Emptied so that the message can only come from the next parse.
	logged.clear();
	ParseSpawnArgsToRenderLight(&args, &rl);
	EXPECT_TRUE(Printed("Light at (1.000000,2.000000,3.000000) has bad target info\n")) << logged;
	EXPECT_FALSE(rl.pointLight);
	EXPECT_EQ(rl.shaderParms[0], 0.0f);
	EXPECT_EQ(rl.material, nullptr);
	args.Set("light_right", "50 0 0");
	ParseSpawnArgsToRenderLight(&args, &rl);
	EXPECT_EQ(rl.end, kaVec3(0, 0, -100)) << "the end defaults to the target";
	EXPECT_EQ(rl.shaderParms[0], 1.0f);
}

TEST_F(LightTest, ActivationsDimThroughTheLevelsAfterTheCountAndBreakOnce) {
	struct Case {
		const char *levels, *count, *brk;
		std::vector<float> reds;  // after each activation
	};
	// The lights are white, so red is level / levels: 3 levels give 2/3, 1/3, 0 and then wrap to
	// 1. A count of 3 lets two activations pass without effect and the third switches off. With
	// break set, the first activation leaves the level alone and the second lowers it.
	const Case cases[] = {
		{"2", "1", "0", {0.5f, 0.0f, 1.0f}},
		{"3", "1", "0", {2.0f / 3.0f, 1.0f / 3.0f, 0.0f, 1.0f}},
		{"1", "3", "0", {1.0f, 1.0f, 0.0f}},
		{"1", "1", "1", {1.0f, 0.0f}},
	};
	for (const Case &c : cases) {
		kaLight *light = Light({{"levels", c.levels}, {"count", c.count}, {"break", c.brk}});
		light->SetLightLevel();
		EXPECT_EQ(Red(light), 1.0f);
		for (size_t i = 0; i < c.reds.size(); i++) {
			light->ProcessEvent(&EV_Activate, light);
			EXPECT_FLOAT_EQ(Red(light), c.reds[i]) << c.levels << " " << c.count << " " << c.brk << " #" << i;
		}
		// By now the second activation has switched the light off, so the broken mode must outlast
		// the dimming.
		if (*c.brk == '1') {
			EXPECT_EQ(light->GetRenderLight().shaderParms[7], 1.0f) << "broken mode";
		}
		// the light's definition carries the colour
		EXPECT_FLOAT_EQ(world.lights[size_t(light->GetLightDefHandle())].shaderParms[0], c.reds.back());
	}
	EXPECT_EQ(GameError([&] { Light({{"levels", "0"}, {"name", "dim"}}); }),
		"Invalid light level set on entity #" + std::to_string(gameLocal.firstFreeEntity) + "(dim)");
}

TEST_F(LightTest, TwoBreakableLightsTargetingEachOtherBreakOnceAndSwitchOff) {
	kaLight *a = Light({{"name", "a"}, {"break", "1"}, {"target", "b"}});
	kaLight *b = Light({{"name", "b"}, {"break", "1"}, {"target", "a"}});
	// Targets are named by key, and a names b before b exists, so they are resolved once both have
	// spawned.
	a->FindTargets();
	b->FindTargets();
	a->SetLightLevel();
	b->SetLightLevel();
	a->ProcessEvent(&EV_Activate, a);
	// a breaks and activates b, b breaks and activates a, which switches off
	EXPECT_EQ(a->CurrentLevel(), 0);
	// b is activated once, so it is broken but still lit: the second activation of a is not passed
	// on, which is what ends the loop.
	EXPECT_EQ(b->CurrentLevel(), 1);
	EXPECT_EQ(b->GetRenderLight().shaderParms[7], 1.0f);
}

TEST_F(LightTest, TheBrokenModelIsDerivedFromTheModelsFirstDot) {
	named.names = {"models/lamp_broken.lwo", "models/a_broken.b/lamp.lwo", "lamp_broken", "models/given.lwo"};
	struct Case {
		const char *model, *broken, *expected;
	};
	// The suffix goes before the first dot of the whole path, even one in a folder name, or at the
	// end when there is no dot. A derived name that does not exist gives an empty string, and a
	// given name wins over a derived one that does exist.
	const Case cases[] = {
		{"models/lamp.lwo", "", "models/lamp_broken.lwo"},
		{"models/a.b/lamp.lwo", "", "models/a_broken.b/lamp.lwo"},
		{"lamp", "", "lamp_broken"},
		{"models/none.lwo", "", ""},
		{"models/lamp.lwo", "models/given.lwo", "models/given.lwo"},
	};
	for (const Case &c : cases) {
		kaLight *light = Light({{"health", "10"}, {"model", c.model}, {"broken", c.broken}, {"noclipmodel", "1"}});
		EXPECT_STREQ(light->BrokenModel(), c.expected) << c.model;
		EXPECT_TRUE(light->fl.takedamage);
	}
	// Unlike a derived name, a given one that is missing stops the spawn. Position 0 means the
	// error begins with this text; the rest is left open.
	EXPECT_EQ(GameError([&] {
		Light({{"health", "10"}, {"model", "models/lamp.lwo"}, {"broken", "models/gone.lwo"}, {"name", "x"},
			{"noclipmodel", "1"}});
	}).find("Model 'models/gone.lwo' not found for entity "),
		0u);
	EXPECT_EQ(GameError([&] { Light({{"health", "10"}, {"name", "y"}}); }).find("Breakable light without a model set"),
		0u);
}

TEST_F(LightTest, AFadeOfNoTimeEndsAtTheNextThink) {
	gameLocal.time = 1000;
	kaLight *light = Light({{"_color", "1 0.5 0.25"}});
	light->SetLightLevel();
	light->FadeOut(0.0f);
	EXPECT_TRUE(light->thinkFlags & TH_THINK);
	light->Think();
	kaVec4 color;
	light->GetColor(color);
	EXPECT_EQ(color, kaVec4(0, 0, 0, 1));
	EXPECT_FALSE(light->thinkFlags & TH_THINK);

	// a fade in over a second is half way after half of it
	light->FadeIn(1.0f);
	// The time is in milliseconds and the fade began at black, so green is 0.5 * 500 / 1000 =
	// 0.25.
	gameLocal.time += 500;
	light->Think();
	light->GetColor(color);
	EXPECT_NEAR(color[1], 0.25f, 1e-6f);
	// This is 1100 ms into a 1000 ms fade: the colour must stop at the spawned one, not run past
	// it.
	gameLocal.time += 600;
	light->Think();
	light->GetColor(color);
	EXPECT_EQ(color, kaVec4(1, 0.5f, 0.25f, 1));
}

TEST_F(LightTest, SnapshotsCarryTheLevelColourAndParametersAsIntegers) {
	kaLight *light = Light({{"levels", "2"}, {"_color", "1 0.5 0"}, {"light_radius", "100 200 300"}});
	light->SetLightLevel();
	// The fraction is there to show the rounding: -12.75 arrives as -12, cut toward zero, where
	// rounding down would give -13.
	light->SetLightParm(4, -12.75f);
	light->ProcessEvent(&EV_Activate, light);
	byte buffer[256] = {};
	kaBitMsg out;
	out.Init(buffer, sizeof(buffer));
	kaBitMsgDelta write;
	write.Init(nullptr, nullptr, &out);
	light->WriteToSnapshot(write);

	// It gets neither the radius nor the colour, so the values checked below must come from the
	// message.
	kaLight *reader = Light({{"levels", "2"}});
	kaBitMsg in;
	in.Init(static_cast<const byte *>(buffer), sizeof(buffer));
	in.SetSize(out.GetSize());
	kaBitMsgDelta read;
	read.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&in));
	reader->ReadFromSnapshot(read);
	const renderLight_s &rl = reader->GetRenderLight();
	EXPECT_EQ(rl.shaderParms[4], -12.0f);
	EXPECT_EQ(rl.lightRadius, kaVec3(100, 200, 300));
	// a client shows an in-between level at full brightness
	EXPECT_EQ(reader->CurrentLevel(), 2);
	// The tolerance is one step of a 0 to 255 scale, as 0.5 falls between steps 127 and 128.
	EXPECT_NEAR(rl.shaderParms[1], 0.5f, 1.0f / 255.0f);
}

TEST_F(LightTest, ScriptsReadLightParametersInRange) {
	kaLight *light = Light({{"shaderParm5", "7"}});
	const kaEventDef *get = kaEventDef::FindEvent("getLightParm");
	ASSERT_NE(get, nullptr);
	// An index outside the range raises a game error on both paths, reading through the script
	// event and writing through the direct call.
	EXPECT_EQ(GameError([&] { light->ProcessEvent(get, 12); }), "shader parm index (12) out of range");
	EXPECT_EQ(GameError([&] { light->SetLightParm(-1, 0.0f); }), "shader parm index (-1) out of range");
}

}  // namespace
