// The test model's anim control: stepping through anims and frames, the play
// modes, a head whose anim outlasts the body's, anims tried and blended by
// name, the frame line, and the console commands without a test model.
#include "AnimFixture.h"
#include "kalib/CmdArgs.h"
#include "vesk/anim/Anim_Testmodel.h"

namespace {

using anim_test::AnimTest;

// Drives kaTestModelAnims over real animators: the fixture registers one box figure, defines three
// models on its mesh, and gives body and head their models before each test. A test builds a
// control over those animators, passes it parsed command lines, and checks its numbers, the blend
// left in the animator's channel and the printed text. Time comes from game.time for commands and
// from the argument for UpdateAnimMode and ShowFrame, so a test must set both where they matter.
const char *FIGURE = "figure box\n"
					 "joint origin ( 0 0 0 )\n"
					 "joint head parent origin ( 0 0 60 )\n"
					 "anim walk frames 11 rate 24\n"
					 "anim wave frames 5 rate 24\n"
					 "anim pose frames 1 rate 24\n"
					 "anim talk frames 21 rate 24\n";

class TestModel : public AnimTest {
protected:
	void SetUp() override {
		AnimTest::SetUp();
		AddFigure("box", anim_test::Figure(FIGURE));
		// The head's walk is the 21-frame talk clip, so one name has two lengths. Only talker has
		// an idle, which the fallback checks rely on.
		Add("def/test.def", "model body {\nmesh models/box.md5mesh\nanim walk models/box_walk.md5anim\n"
							"anim wave models/box_wave.md5anim\nanim pose models/box_pose.md5anim\n}\n"
							"model head {\nmesh models/box.md5mesh\nanim walk models/box_talk.md5anim\n}\n"
							"model talker {\nmesh models/box.md5mesh\nanim idle models/box_talk.md5anim\n}\n");
		Boot();
		cvars = UseEngineCVars();
		ASSERT_TRUE(body.SetModel("body"));
		ASSERT_TRUE(head.SetModel("head"));
		Printed();  // the start-up lines
	}
	// Takes the text and empties the buffer, so a check sees just what was printed since the last
	// call. A bare call discards output that would spoil the next exact comparison.
	std::string Printed() {
		std::string text = services.common.printed;
		services.common.printed.clear();
		return text;
	}
	static kaCmdArgs Args(const char *text) { return kaCmdArgs(text, false); }

	kaCVarSystem *cvars = nullptr;
	kaAnimator body, head;
};

TEST_F(TestModel, AnimsAndFramesAreSteppedThroughInTurn) {
	kaTestModelAnims model(&body, nullptr);
	std::vector<int> order;
	for (int i = 0; i < 4; i++) {
		model.NextAnim(Args("nextAnim"));
		order.push_back(model.AnimNum());
	}
	// Stepping forward wraps from 3 to 1 and skips 0, while stepping back from 1 stops at 0, the
	// empty anim, before it wraps to 3.
	EXPECT_EQ(order, std::vector<int>({1, 2, 3, 1}));
	EXPECT_NE(Printed().find("anim 'walk', 0.417 seconds, 11 frames\n"), std::string::npos);
	model.PrevAnim(Args("prevAnim"));
	EXPECT_EQ(model.AnimNum(), 0);
	EXPECT_EQ(Printed(), "anim '', 0.000 seconds, 0 frames\n");
	model.PrevAnim(Args("prevAnim"));
	EXPECT_EQ(model.AnimNum(), 3);
	EXPECT_EQ(model.AnimMode(), -1);  // shown anew on the next think

	// frames step only in the frame-by-frame modes
	model.NextAnim(Args("nextAnim"));
	Printed();
	model.NextFrame(Args("nextFrame"));
	EXPECT_EQ(model.FrameNum(), 1);
	EXPECT_EQ(Printed(), "");
	cvars->SetCVarInteger("g_testModelAnimate", 3);
	model.PrevFrame(Args("prevFrame"));
	EXPECT_EQ(model.FrameNum(), 11);
	EXPECT_EQ(Printed(), "^5 Anim: ^7walk\n^5Frame: ^7" "11/11\n\n");
	model.NextFrame(Args("nextFrame"));
	EXPECT_EQ(model.FrameNum(), 1);

	game.time = 500;
	model.UpdateAnimMode(500, true);
	EXPECT_EQ(model.AnimMode(), 3);
	// The frame is held: a running walk would be at frame 10 by now, as 400 ms * 24 / 1000 gives 9
	// whole steps.
	EXPECT_EQ(body.CurrentAnim(ANIMCHANNEL_ALL)->GetFrameNumber(900), 1);
	cvars->SetCVarInteger("g_testModelAnimate", 1);
	model.UpdateAnimMode(600, true);
	EXPECT_TRUE(body.RemoveOrigin());
	EXPECT_EQ(body.CurrentAnim(ANIMCHANNEL_ALL)->GetCycleCount(), -1);
	cvars->SetCVarInteger("g_testModelAnimate", 0);
}

TEST_F(TestModel, AHeadAnimLongerThanTheBodysMakesTheBodyLoop) {
	kaTestModelAnims model(&body, &head);
	model.NextAnim(Args("nextAnim"));  // walk: the head's walk is 21 frames
	EXPECT_EQ(model.HeadAnimNum(), 1);
	// The longer clip sets the length: 20 steps at 24 a second give (20 * 1000 + 23) / 24 = 834,
	// against 417 for the body's 10 steps.
	EXPECT_EQ(model.AnimLength(), 834);
	EXPECT_NE(Printed().find("head 'walk', 0.834 seconds, 21 frames\n"), std::string::npos);
	model.UpdateAnimMode(0, true);
	EXPECT_EQ(body.CurrentAnim(ANIMCHANNEL_ALL)->GetCycleCount(), -1);
	EXPECT_EQ(head.CurrentAnim(ANIMCHANNEL_ALL)->AnimNum(), 1);
	// replayed when the head is done, not the body
	const int started = body.CurrentAnim(ANIMCHANNEL_ALL)->GetStartTime();
	// At 500 the body's 417 ms are over but the head's 834 are not, so the start time must stay.
	model.UpdateAnimMode(500, true);
	EXPECT_EQ(body.CurrentAnim(ANIMCHANNEL_ALL)->GetStartTime(), started);
	model.UpdateAnimMode(834, true);
	EXPECT_EQ(body.CurrentAnim(ANIMCHANNEL_ALL)->GetStartTime(), 834);

	// an anim the head lacks gives its idle, or a word that it has none
	kaAnimator talker;
	ASSERT_TRUE(talker.SetModel("talker"));
	kaTestModelAnims withIdle(&body, &talker);
	withIdle.TestAnim(Args("testAnim wave"));
	EXPECT_EQ(withIdle.HeadAnimNum(), 1);
	Printed();
	// This head has neither wave nor idle, yet the body's anim is still set and reported after the
	// message.
	model.TestAnim(Args("testAnim wave"));
	EXPECT_EQ(Printed(), "Missing 'idle' anim for head.\nanim 'wave', 0.167 seconds, 5 frames\n");
}

TEST_F(TestModel, AnimsAreTriedAndBlendedByName) {
	kaTestModelAnims model(&body, nullptr);
	model.TestAnim(Args("testAnim"));
	model.TestAnim(Args("testAnim fly"));
	model.BlendAnim(Args("testBlend walk"));
	model.BlendAnim(Args("testBlend walk fly 4"));
	// Nothing was drained between the four calls, so this also fixes their order and one line for
	// each refusal.
	EXPECT_EQ(Printed(), "usage: testanim <animname>\nAnimation 'fly' not found.\n"
						 "usage: testblend <anim1> <anim2> <frames>\nAnimation 'fly' not found.\n");
	game.time = 1000;
	model.BlendAnim(Args("testBlend walk wave 4"));
	EXPECT_EQ(model.AnimNum(), 2);
	const kaAnimBlend *blend = body.CurrentAnim(ANIMCHANNEL_ALL);
	EXPECT_EQ(blend->AnimNum(), 2);
	// At 1082 the ramp is 83 ms in, half of 166.
	EXPECT_NEAR(blend->GetWeight(1082), 0.5f, 1e-6f);  // 4 frames: 166 ms from 999

	// the frame line of the current test model
	model.TestAnim(Args("testAnim walk"));
	model.UpdateAnimMode(1000, true);
	Printed();
	cvars->SetCVarBool("g_showTestModelFrame", true);
	// Walk started at 1000, so 250 ms * 24 / 1000 is 6 steps, shown as frame 7 counting from 1.
	model.ShowFrame(1250, true);
	EXPECT_EQ(Printed(), "^5 Anim: ^7walk  ^5Frame: ^7" "7/11  Time: 0.250\n\n\n");
	model.ShowFrame(1250, false);
	EXPECT_EQ(Printed(), "");
	cvars->SetCVarBool("g_showTestModelFrame", false);
}

TEST_F(TestModel, CommandsNeedACurrentTestModel) {
	void (*const commands[])(const kaCmdArgs &) = {TestAnim_f, TestModelNextAnim_f, TestModelPrevAnim_f,
		TestModelNextFrame_f, TestModelPrevFrame_f, TestBlend_f};
	for (auto command : commands) {
		command(Args("x"));
		EXPECT_EQ(Printed(), "No testModel active.\n");
	}
	kaTestModelAnims model(&body, nullptr);
	anims.testModel = &model;
	TestModelNextAnim_f(Args("nextAnim"));
	EXPECT_EQ(model.AnimNum(), 1);
	std::vector<std::string> offered;
	// The lambda can use a static without capturing it, and so still converts to a plain function
	// pointer.
	static std::vector<std::string> *sink;
	sink = &offered;
	ArgCompletion_TestAnim(Args("testAnim"), [](const char *s) { sink->push_back(s); });
	EXPECT_EQ(offered, std::vector<std::string>({"testAnim ", "testAnim walk", "testAnim wave", "testAnim pose"}));
	// The control is a local of this test, so the shared pointer must be cleared before it goes
	// out of scope.
	anims.testModel = nullptr;
}

}  // namespace
