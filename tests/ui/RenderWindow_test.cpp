// The render window read from GUI text: the scene it builds from the game's
// reading of its spawn arguments, the view over its rectangle, rebuilds
// asked for by a script, the looping animation, and the GUI values the game
// does not know (no model, an unknown animation, a model without joints).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "framework/services/GameEdit.h"
#include "kalib/Dict.h"
#include "support/NullGame.h"
#include "support/TestRenderModel.h"
#include "ui/RenderWindow.h"

namespace {

// A model with a given number of joints.
class JointModel : public tavro_test::TestRenderModel {
public:
	// Both models carry the same name, so the tests tell them apart by address.
	explicit JointModel(int joints) : TestRenderModel("head"), joints(joints) {}
	int NumJoints() const override { return joints; }
	int joints;
};

// One call that poses a model. The buffer is kept as a pointer, to check that it exists, how it is
// aligned and that the entity was given the same one.
struct PoseCall {
	int numJoints;
	kaJointMat *joints;
	int time;
};

// The game's edit interface as the window uses it: the spawn arguments it
// is given are kept; "models/head" and "models/box" are models (12 and 0
// joints) and class "char_head" has the anim "talk" of 1000 ms.
class RecordingGameEdit : public tavro_test::NullGameEdit {
public:
	// The dictionary is copied because it belongs to the caller. Apart from the origin nothing is
	// filled in, so the colours a test finds in the world were put there by the window.
	void ParseSpawnArgsToRenderLight(const kaDict *args, renderLight_s *light) override {
		lightArgs.push_back(*args);
		args->GetVector("origin", "", light->origin);
	}
	void ParseSpawnArgsToRenderEntity(const kaDict *args, renderEntity_s *ent) override {
		entityArgs.push_back(*args);
		const std::string model = args->GetString("model");
		// A name other than these two gives no model, which is how a test gets an entity that must
		// stay out of the world.
		ent->hModel = model == "models/head" ? &head : model == "models/box" ? &box : nullptr;
		args->GetVector("origin", "", ent->origin);
	}
	const kaMD5Anim *ANIM_GetAnimFromEntityDef(const char *cls, const char *name) override {
		// The lookup is recorded before it is answered, so those that find nothing are counted
		// too.
		animLookups.push_back(std::string(cls) + "/" + name);
		return std::string(cls) == "char_head" && std::string(name) == "talk" ? Talk() : nullptr;
	}
	int ANIM_GetLength(const kaMD5Anim *a) override { return a == Talk() ? 1000 : 0; }
	void ANIM_CreateAnimFrame(const kaRenderModel *model, const kaMD5Anim *a, int numJoints, kaJointMat *joints,
		int time, const kaVec3 &, bool removeOrigin) override {
		EXPECT_EQ(model, &head);
		EXPECT_EQ(a, Talk());
		EXPECT_FALSE(removeOrigin);
		// The call is noted but no joint is written, so the contents of the buffer mean nothing in
		// these tests.
		poses.push_back({numJoints, joints, time});
	}

	// an address that only stands for the anim
	static const kaMD5Anim *Talk() {
		// The address of a static is unique and stays the same for the whole run. It is compared
		// but never read through.
		static int tag;
		return reinterpret_cast<const kaMD5Anim *>(&tag);
	}

	JointModel head{12};
	JointModel box{0};
	std::vector<kaDict> lightArgs, entityArgs;
	std::vector<std::string> animLookups;
	std::vector<PoseCall> poses;
};

class RenderWindow : public gui_test::GuiTextTest {
protected:
	void SetUp() override {
		GuiTextTest::SetUp();
		// gameEdit is a global that other tests share, so the old value is kept. TearDown puts it
		// back after the base class has finished, which leaves this game in place while the GUI is
		// taken down.
		oldGameEdit = gameEdit;
		gameEdit = &game;
	}
	void TearDown() override {
		GuiTextTest::TearDown();
		gameEdit = oldGameEdit;
	}
	kaRenderWindow *LoadRender(const std::string &items, const std::string &rect = "10, 20, 300, 200") {
		EXPECT_TRUE(Load("windowDef Desktop { rect 0, 0, 640, 480 renderDef r { rect " + rect + " " + items +
			" } }"));
		kaRenderWindow *w = As<kaRenderWindow>("r");
		// One world is expected for each load, so a test that loads a second time clears
		// render.worlds first.
		EXPECT_EQ(render.worlds.size(), 1u);
		return w;
	}
	gui_test::RecordingRenderWorld &World() { return *render.worlds.back(); }
	static kaVec3 V3(float x, float y, float z) { return kaVec3(x, y, z); }

	RecordingGameEdit game;
	kaGameEdit *oldGameEdit = nullptr;
};

TEST_F(RenderWindow, AModelAloneIsLitAndSeenFromTheDefaultsOverTheWindowsRectangle) {
	kaRenderWindow *w = LoadRender("model \"models/head\"");
	gui.Redraw(100);
	gui_test::RecordingRenderWorld &world = World();
	EXPECT_EQ(world.emptied, 1);

	ASSERT_EQ(game.lightArgs.size(), 1u);
	const kaDict &l = game.lightArgs[0];
	EXPECT_STREQ(l.GetString("classname"), "light");
	EXPECT_STREQ(l.GetString("name"), "light_1");
	EXPECT_STREQ(l.GetString("origin"), "-128.00 0.00 0.00");
	EXPECT_STREQ(l.GetString("_color"), "1.00 1.00 1.00");
	ASSERT_EQ(game.entityArgs.size(), 1u);
	EXPECT_STREQ(game.entityArgs[0].GetString("classname"), "func_static");
	EXPECT_STREQ(game.entityArgs[0].GetString("model"), "models/head");
	// The model's origin is written with four numbers and the light's with three. Reading it back
	// as a vector uses the first three.
	EXPECT_STREQ(game.entityArgs[0].GetString("origin"), "0.00 0.00 0.00 0.00");

	ASSERT_EQ(world.lightsAdded.size(), 1u);
	ASSERT_EQ(world.entitiesAdded.size(), 1u);
	EXPECT_EQ(world.entitiesAdded[0].hModel, &game.head);
	for (int i = 0; i < 4; i++) EXPECT_EQ(world.entitiesAdded[0].shaderParms[i], 1.0f);
	// The draw that builds the scene also updates it, so one draw gives one addition and one
	// update. The second draw below brings the entity updates to two with still a single light
	// added.
	ASSERT_EQ(world.lightUpdates.size(), 1u);
	EXPECT_EQ(world.lightUpdates[0].first, 0);
	EXPECT_EQ(world.lightUpdates[0].second.origin, V3(-128, 0, 0));
	for (int i = 0; i < 3; i++) EXPECT_EQ(world.lightUpdates[0].second.shaderParms[i], 1.0f);
	ASSERT_EQ(world.entityUpdates.size(), 1u);
	EXPECT_TRUE(world.entityUpdates[0].second.axis.IsIdentity(1e-6f));
	EXPECT_EQ(world.entityUpdates[0].second.origin, V3(0, 0, 0));

	ASSERT_EQ(world.views.size(), 1u);
	const renderView_s &v = world.views[0];
	EXPECT_EQ(v.viewOrigin, V3(-128, 0, 0));
	EXPECT_TRUE(v.viewAxis.IsIdentity());
	EXPECT_EQ(v.x, 10);
	EXPECT_EQ(v.y, 20);
	EXPECT_EQ(v.width, 300);
	EXPECT_EQ(v.height, 200);
	EXPECT_EQ(v.fov_x, 90.0f);
	// The vertical angle follows from the horizontal 90 degrees and the shape of the window: 2 *
	// atan(200 / 300) is about 67.4 degrees.
	EXPECT_NEAR(v.fov_y, 2.0 * std::atan(200.0 / 300.0) * 180.0 / M_PI, 1e-4);
	EXPECT_EQ(v.time, 100);
	for (int i = 0; i < 4; i++) EXPECT_EQ(v.shaderParms[i], 1.0f);
	EXPECT_STREQ(w->GetWinVarByName("needsRender")->c_str(), "0");

	// later draws update the scene without building it again
	gui.Redraw(200);
	EXPECT_EQ(world.emptied, 1);
	EXPECT_EQ(world.lightsAdded.size(), 1u);
	EXPECT_EQ(world.entityUpdates.size(), 2u);
	EXPECT_EQ(world.views.size(), 2u);

	// the window gives its world back
	kaRenderWorld *allocated = &world;
	// The desktop is deleted by hand to see the world handed back, and the pointer is cleared so
	// that the teardown does not delete it again.
	delete gui.desktop;
	gui.desktop = nullptr;
	ASSERT_EQ(render.freedWorlds.size(), 1u);
	EXPECT_EQ(render.freedWorlds[0], allocated);
}

TEST_F(RenderWindow, TheViewportFollowsTheScaledScreenButTheFieldOfViewTheWindow) {
	// authored for a 320x960 screen: x doubles, y halves
	LoadRender("model \"models/head\" forceAspectWidth 320 forceAspectHeight 960", "10, 20, 100, 100");
	gui.Redraw(0);
	ASSERT_EQ(World().views.size(), 1u);
	const renderView_s &v = World().views[0];
	// The factors are 640 / 320 = 2 and 480 / 960 = 0.5, so 10, 20, 100, 100 becomes 20, 10, 200,
	// 50.
	EXPECT_EQ(v.x, 20);
	EXPECT_EQ(v.y, 10);
	EXPECT_EQ(v.width, 200);
	EXPECT_EQ(v.height, 50);
	// The window itself is square and keeps 90 degrees. Taken from the 200 by 50 viewport, the
	// angle would be about 28.
	EXPECT_NEAR(v.fov_y, 90.0f, 1e-4);
}

TEST_F(RenderWindow, AScriptMovesTheSceneAndAsksForARebuild) {
	// The values are set with four numbers, as the variables hold them, although the light uses
	// three. The prefix r:: reaches the window's variables from its script.
	kaRenderWindow *w = LoadRender("model \"models/head\" onNamedEvent move { set \"r::lightOrigin\" \"10 20 30 1\"; "
		"set \"r::lightColor\" \"0.5 0.25 1 1\"; set \"r::modelRotate\" \"0 90 0 0\"; } "
		"onNamedEvent rebuild { set \"r::needsRender\" \"1\"; }");
	gui.Redraw(0);
	gui_test::RecordingRenderWorld &world = World();

	gui.HandleNamedEvent("move");
	gui.Redraw(16);
	EXPECT_EQ(world.emptied, 1) << "moving is no rebuild";
	const renderLight_s &moved = world.lightUpdates.back().second;
	EXPECT_EQ(moved.origin, V3(10, 20, 30));
	EXPECT_EQ(moved.shaderParms[0], 0.5f);
	EXPECT_EQ(moved.shaderParms[1], 0.25f);
	EXPECT_EQ(moved.shaderParms[2], 1.0f);
	EXPECT_TRUE(world.entityUpdates.back().second.axis.Compare(kaAngles(0, 90, 0).ToMat3(), 1e-6f));

	gui.HandleNamedEvent("rebuild");
	EXPECT_STREQ(w->GetWinVarByName("needsRender")->c_str(), "1");
	gui.Redraw(32);
	EXPECT_EQ(world.emptied, 2);
	ASSERT_EQ(game.lightArgs.size(), 2u);
	// The rebuild starts from the current values, so the light stays where the script moved it
	// instead of returning to the default of -128.
	EXPECT_STREQ(game.lightArgs[1].GetString("origin"), "10.00 20.00 30.00");
	EXPECT_STREQ(game.lightArgs[1].GetString("_color"), "0.50 0.25 1.00");
	EXPECT_EQ(world.lightsAdded.size(), 2u);
	EXPECT_EQ(world.entitiesAdded.size(), 2u);
	// Handle 0 belonged to the scene that was emptied. The handle has to be replaced on a rebuild,
	// or the updates would go to an entity that is no longer there.
	EXPECT_EQ(world.entityUpdates.back().first, 1) << "the new entity is the one updated";
	EXPECT_STREQ(w->GetWinVarByName("needsRender")->c_str(), "0");
}

TEST_F(RenderWindow, TheAnimationLoopsAndKeepsItsPoseBufferThroughARebuild) {
	kaRenderWindow *w = LoadRender("model \"models/head\" animClass \"char_head\" anim \"talk\" "
		"onNamedEvent rebuild { set \"r::needsRender\" \"1\"; }");
	gui.Redraw(100);
	ASSERT_EQ(game.animLookups, std::vector<std::string>{"char_head/talk"});
	EXPECT_EQ(w->AnimLength(), 1000);
	// The loop starts at the first draw, at 100, so 600 is 500 into it and 1100 is exactly its
	// end, 1000, which is still posed. 1101 is past the end: the loop restarts there at 0, and
	// 1601 is again 500 into it.
	for (int t : {600, 1100, 1101, 1601}) gui.Redraw(t);
	ASSERT_EQ(game.poses.size(), 5u);
	const int expected[] = {0, 500, 1000, 0, 500};
	for (size_t i = 0; i < game.poses.size(); i++) {
		EXPECT_EQ(game.poses[i].time, expected[i]) << i;
		EXPECT_EQ(game.poses[i].numJoints, 12);
		ASSERT_NE(game.poses[i].joints, nullptr);
		// Joint matrices are handled by SIMD code that expects addresses divisible by 16.
		EXPECT_EQ(reinterpret_cast<uintptr_t>(game.poses[i].joints) % 16, 0u);
	}
	// The entity must point at the buffer that was just posed, or the model would be drawn with
	// other joints.
	EXPECT_EQ(World().entityUpdates.back().second.joints, game.poses.back().joints);

	gui.HandleNamedEvent("rebuild");
	gui.Redraw(1700);
	EXPECT_EQ(game.animLookups.size(), 1u) << "the animation is looked up once";
	ASSERT_EQ(game.poses.size(), 6u);
	// The loop began again at 1101, and 1700 - 1101 = 599: a rebuild neither restarts the
	// animation nor looks it up again. The new entity must be given the joint count and the buffer
	// anew.
	EXPECT_EQ(game.poses.back().time, 599);
	EXPECT_EQ(game.poses.back().numJoints, 12);
	EXPECT_NE(game.poses.back().joints, nullptr);
	EXPECT_EQ(World().entitiesAdded.back().numJoints, 12);
}

TEST_F(RenderWindow, WhatTheGameDoesNotKnowLeavesAPartOfTheSceneOut) {
	struct Case {
		const char *items;
		bool warned;      // "no model set"
		size_t entities;  // added to the world
		size_t lookups;   // of an animation
	};
	// No model brings the warning, while an unknown one is left out quietly and its animation is
	// never looked up. An unknown animation is looked up once over two draws, so a failure is not
	// tried again. Without a class there is no lookup, and a model with no joints is looked up but
	// not posed.
	const Case cases[] = {
		{"", true, 0, 0},
		{"model \"models/missing\" animClass \"char_head\" anim \"talk\"", false, 0, 0},
		{"model \"models/head\" animClass \"char_head\" anim \"shout\"", false, 1, 1},
		{"model \"models/head\" anim \"talk\"", false, 1, 0},
		{"model \"models/box\" animClass \"char_head\" anim \"talk\"", false, 1, 1},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.items);
		render.worlds.clear();
		game.animLookups.clear();
		game.poses.clear();
		LoadRender(c.items);
		// Messages from loading are taken away first, so that a warning found below comes from the
		// drawing.
		TakeLogged();
		gui.Redraw(100);
		gui.Redraw(700);
		EXPECT_EQ(Warned("Window 'r' in gui 'guis/test.gui': no model set"), c.warned);
		EXPECT_EQ(World().lightsAdded.size(), 1u) << "the light is always there";
		EXPECT_EQ(World().entitiesAdded.size(), c.entities);
		// Two draws follow, and each updates every entity that was added: two updates for one
		// entity, none for none.
		EXPECT_EQ(World().entityUpdates.size(), 2 * c.entities);
		EXPECT_EQ(game.animLookups.size(), c.lookups);
		EXPECT_TRUE(game.poses.empty()) << "nothing is posed";
		EXPECT_EQ(World().views.size(), 2u);
	}
}

TEST_F(RenderWindow, AWindowWithoutAreaOrWithoutTheGameRendersNoBrokenView) {
	// A width of 0 would be the divisor in the vertical angle, so no view is rendered at all.
	LoadRender("model \"models/head\"", "10, 20, 0, 200");
	gui.Redraw(0);
	EXPECT_TRUE(World().views.empty());

	tavro_test::NullGameEdit noGame;
	// This game fills in nothing, so the entity has no model and stays out. The light is added and
	// the view drawn all the same.
	gameEdit = &noGame;
	render.worlds.clear();
	LoadRender("model \"models/head\"");
	gui.Redraw(0);
	EXPECT_EQ(World().lightsAdded.size(), 1u);
	EXPECT_TRUE(World().entitiesAdded.empty());
	EXPECT_EQ(World().views.size(), 1u);
}

}  // namespace
