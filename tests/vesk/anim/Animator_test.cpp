// The animator: its model and default pose, the channels' slots pushed back
// and dropped, synchronised channels, joint modifiers kept in order, the
// service of frame commands and the end of animation, and the save record
// restored bit for bit or refused when it does not fit the model.
#include <cstring>
#include <functional>

#include "AnimFixture.h"

namespace {

using anim_test::AnimEntity;
using anim_test::AnimTest;

const char *FIGURE = "figure box\n"
					 "joint origin ( 0 0 0 )\n"
					 "joint hips parent origin ( 0 0 32 )\n"
					 "joint chest parent hips ( 0 0 48 )\n"
					 "joint head parent chest ( 0 0 64 )\n"
					 "joint lid parent head ( 0 2 66 )\n"
					 "box chest ( -10 -6 40 ) ( 10 6 60 )\n"
					 "anim walk frames 11 rate 24\n"
					 "move origin ( 0 0 0 ) ( 100 0 0 )\n"
					 "turn hips ( 0 0 1 ) 0 90\n"
					 "anim bend frames 11 rate 24\n"
					 "turn chest ( 0 1 0 ) 0 90\n"
					 "anim nod frames 11 rate 24\n"
					 "turn head ( 1 0 0 ) 0 90\n"
					 "anim blink frames 3 rate 24\n"
					 "move lid ( 0 0 0 ) ( 0 0 -2 )\n";

enum { WALK = 1, BEND, NOD, BLINK, WALK_AGAIN };

// Each anim's frames fire enableLegIK with the anim's hundreds and the frame.
std::string Commands(int hundreds, int frames) {
	std::string text = "{\n";
	for (int f = 1; f <= frames; f++) {
		text += "frame " + std::to_string(f) + " enableLegIK " + std::to_string(hundreds + f) + "\n";
	}
	return text + "}\n";
}

class Animator : public AnimTest {
protected:
	void SetUp() override {
		AnimTest::SetUp();
		mesh = AddFigure("box", anim_test::Figure(FIGURE));
		Add("def/test.def", "model m {\nmesh models/box.md5mesh\noffset ( 1 2 3 )\n"
							"channel torso ( chest )\nchannel legs ( origin hips )\n"
							"channel head ( head )\nchannel eyelids ( lid )\n"
							"anim walk models/box_walk.md5anim " +
				Commands(0, 11) + "anim bend models/box_bend.md5anim " + Commands(100, 11) +
				"anim nod models/box_nod.md5anim " + Commands(200, 11) + "anim blink models/box_blink.md5anim " +
				Commands(300, 3) + "anim walk2 models/box_walk.md5anim " + Commands(400, 11) +
				"}\n"
				"model meshless { }\n");
		Boot();
		animator.SetEntity(anim_test::AsEntity(&ent));
		ASSERT_TRUE(animator.SetModel("m")) << Warnings();
	}
	kaVec3 Joint(int j) {
		int num;
		kaJointMat *joints;
		animator.GetJoints(&num, &joints);
		return joints[j].ToVec3();
	}
	std::vector<std::string> Service(int from, int to) {
		ent.events.clear();
		animator.ServiceAnims(from, to);
		return ent.events;
	}

	anim_test::FigureModel *mesh = nullptr;
	AnimEntity ent;
	kaAnimator animator;
};

using Events = std::vector<std::string>;

TEST_F(Animator, TheModelBringsItsDefaultPoseAndBounds) {
	EXPECT_EQ(mesh->resets, 1);
	EXPECT_EQ(animator.NumJoints(), 5);
	EXPECT_EQ(Joint(4), kaVec3(1, 4, 69));  // the lid at (0, 2, 66) and the offset
	kaBounds b;
	ASSERT_TRUE(animator.GetBounds(0, b));
	EXPECT_TRUE(b.Compare(mesh->Bounds(nullptr)));
	EXPECT_EQ(animator.GetFirstChild("hips"), 2);
	EXPECT_EQ(animator.GetFirstChild(4), 4);  // a leaf is its own first child
	EXPECT_EQ(animator.GetChannelForJoint(2), ANIMCHANNEL_TORSO);
	EXPECT_EQ(GameError([&] { animator.GetChannelForJoint(9); }),
		"kaAnimator::GetChannelForJoint: invalid joint num (9)");
	EXPECT_EQ(animator.NumAnims(), 6);
	EXPECT_EQ(animator.GetAnim("walk2"), WALK_AGAIN);
	EXPECT_EQ(animator.AnimLength(WALK), 417);
	EXPECT_EQ(animator.NumFrames(BLINK), 3);
	EXPECT_EQ(animator.TotalMovementDelta(WALK), kaVec3(100, 0, 0));
	EXPECT_STREQ(animator.AnimFullName(9), "");

	kaAnimator none;
	EXPECT_FALSE(none.SetModel("missing"));
	EXPECT_FALSE(none.SetModel("meshless"));
	EXPECT_FALSE(none.ModelDef());
	EXPECT_EQ(none.GetFirstChild(0), -1);
	EXPECT_FALSE(none.GetBounds(0, b));
	EXPECT_EQ(GameError([&] { none.GetChannelForJoint(0); }), "kaAnimator::GetChannelForJoint: NULL model");
}

TEST_F(Animator, ChannelsOutsideTheFiveAreGameErrors) {
	const std::pair<const char *, std::function<void(int)>> ops[] = {
		{"CurrentAnim", [&](int c) { animator.CurrentAnim(c); }},
		{"Clear", [&](int c) { animator.Clear(c, 0, 0); }},
		{"SetFrame", [&](int c) { animator.SetFrame(c, WALK, 1, 0, 0); }},
		{"CycleAnim", [&](int c) { animator.CycleAnim(c, WALK, 0, 0); }},
		{"PlayAnim", [&](int c) { animator.PlayAnim(c, WALK, 0, 0); }},
		{"SyncToChannel", [&](int c) { animator.SyncAnimChannels(0, c, 0, 0); }},
	};
	for (const auto &op : ops) {
		for (int channel : {-1, 5}) {
			EXPECT_EQ(GameError([&] { op.second(channel); }),
				std::string("kaAnimator::") + op.first + " : channel out of range")
				<< channel;
		}
	}
}

TEST_F(Animator, ANewAnimPushesTheOldOneBackToBlendOut) {
	anims.thinkFlags = 0;
	animator.CycleAnim(ANIMCHANNEL_ALL, 0, 0, 0);
	animator.CycleAnim(ANIMCHANNEL_ALL, 99, 0, 0);
	EXPECT_EQ(animator.CurrentAnim(ANIMCHANNEL_ALL)->AnimNum(), 0);
	EXPECT_EQ(anims.thinkFlags, 0);  // no anim: nothing happened

	// frame 3 puts the root at 20, frame 6 at 50 (plus the offset's 1)
	animator.SetFrame(ANIMCHANNEL_ALL, WALK, 3, 0, 0);
	EXPECT_EQ(anims.thinkFlags, TH_ANIMATE);
	animator.SetFrame(ANIMCHANNEL_ALL, WALK, 6, 100, 100);
	animator.CreateFrame(150, true);
	EXPECT_NEAR(Joint(0).x, 1.0f + 50.0f + (20.0f - 50.0f) * 0.49f, 1e-3f);
	// started at the same time: the slot is replaced, nothing is pushed
	animator.SetFrame(ANIMCHANNEL_ALL, WALK, 9, 100, 100);
	animator.CreateFrame(150, true);
	EXPECT_NEAR(Joint(0).x, 1.0f + 80.0f + (20.0f - 80.0f) * 0.49f, 1e-3f);
	// a slot whose weight ran out is replaced as well
	animator.Clear(ANIMCHANNEL_ALL, 1000, 10);
	animator.SetFrame(ANIMCHANNEL_ALL, WALK, 2, 2000, 100);
	animator.CreateFrame(2050, true);
	EXPECT_NEAR(Joint(0).x, 1.0f + 10.0f, 1e-3f);
}

TEST_F(Animator, AFourthAnimDropsTheOldestWithoutItsCommands) {
	animator.CycleAnim(ANIMCHANNEL_LEGS, WALK, 0, 1000);
	animator.CycleAnim(ANIMCHANNEL_LEGS, BEND, 10, 1000);
	animator.CycleAnim(ANIMCHANNEL_LEGS, NOD, 20, 1000);
	// the three slots fire the frames each passes, the newest first
	EXPECT_EQ(Service(20, 90), Events({"legIK 201", "legIK 202", "legIK 102", "legIK 2", "legIK 3"}));
	animator.CycleAnim(ANIMCHANNEL_LEGS, WALK_AGAIN, 30, 1000);
	EXPECT_EQ(Service(30, 100), Events({"legIK 401", "legIK 402", "legIK 202", "legIK 102", "legIK 103"}));
}

TEST_F(Animator, ASynchronisedChannelFollowsWithoutFiringTwice) {
	animator.CycleAnim(ANIMCHANNEL_LEGS, WALK, 0, 0);
	animator.CycleAnim(ANIMCHANNEL_TORSO, BEND, 0, 0);
	animator.SyncAnimChannels(ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS, 100, 50);
	const kaAnimBlend *torso = animator.CurrentAnim(ANIMCHANNEL_TORSO);
	EXPECT_EQ(torso->AnimNum(), WALK);
	EXPECT_EQ(torso->GetStartTime(), 0);
	EXPECT_NEAR(torso->GetWeight(123), 0.5f, 1e-6f);  // from 0 at 98
	// walk's frame commands come from the legs alone, the fading bend's still run
	EXPECT_EQ(Service(100, 130), Events({"legIK 104", "legIK 4"}));

	// the same anim and times again: nothing pushed, the weight re-ramped from where it is
	animator.SyncAnimChannels(ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS, 200, 50);
	EXPECT_EQ(animator.CurrentAnim(ANIMCHANNEL_TORSO)->GetWeight(210), 1.0f);
}

TEST_F(Animator, ModifiersAreOnePerJointInJointOrder) {
	kaMat3 turn(0, 1, 0, -1, 0, 0, 0, 0, 1);  // a quarter about z
	animator.CreateFrame(0, true);
	anims.thinkFlags = 0;
	animator.SetJointAxis(3, JMT_WORLD_OVERRIDE, turn);
	EXPECT_EQ(anims.thinkFlags, TH_ANIMATE);
	animator.SetJointPos(1, JMT_LOCAL, kaVec3(0, 5, 0));
	animator.SetJointPos(3, JMT_LOCAL, kaVec3(0, 0, 1));
	animator.SetJointPos(99, JMT_LOCAL, kaVec3(9, 9, 9));  // no such joint: ignored
	ASSERT_TRUE(animator.CreateFrame(0, false));
	EXPECT_EQ(Joint(1), kaVec3(1, 7, 35));
	EXPECT_EQ(Joint(2), kaVec3(1, 7, 51));
	EXPECT_EQ(Joint(3), kaVec3(1, 7, 68));
	EXPECT_TRUE(Joint(4).Compare(kaVec3(-1, 7, 70), 1e-5f));  // the lid's (0, 2, 2) turned with its parent

	// a joint without a modifier: nothing changes, nothing is built again
	animator.ClearJoint(4);
	EXPECT_FALSE(animator.CreateFrame(0, false));
	animator.ClearJoint(3);
	ASSERT_TRUE(animator.CreateFrame(0, false));
	EXPECT_EQ(Joint(4), kaVec3(1, 9, 69));
	// with neither an anim nor a modifier the last frame stays
	animator.ClearAllJoints();
	EXPECT_FALSE(animator.CreateFrame(0, false));
	EXPECT_EQ(Joint(4), kaVec3(1, 9, 69));
}

TEST_F(Animator, WhenEveryAnimEndedTheEntityIsPresentedOnceMore) {
	animator.PlayAnim(ANIMCHANNEL_ALL, WALK, 0, 0);
	EXPECT_TRUE(animator.IsAnimating(416));
	EXPECT_EQ(Service(0, 50), Events({"legIK 1", "legIK 2"}));
	anims.log.clear();
	animator.ServiceAnims(400, 417);
	EXPECT_FALSE(animator.IsAnimating(417));
	EXPECT_EQ(anims.log, std::vector<std::string>({"inactive 4", "active 8"}));
	animator.ServiceAnims(417, 433);
	EXPECT_EQ(anims.log.size(), 4u);  // every tic it is asked
	// the final frame is built once more, then no longer
	EXPECT_TRUE(animator.CreateFrame(433, false));
	EXPECT_FALSE(animator.CreateFrame(450, false));
	EXPECT_FALSE(animator.FrameHasChanged(450));
}

// ------------------------------------------------------------ save games

class AnimatorSave : public Animator {
protected:
	// A busy animator: anims in every channel, modifiers and a figure's pose.
	void Busy(kaAnimator &a) {
		a.CycleAnim(ANIMCHANNEL_ALL, WALK, 0, 100);
		a.PlayAnim(ANIMCHANNEL_ALL, BEND, 50, 200);
		a.CycleAnim(ANIMCHANNEL_TORSO, BEND, 10, 0);
		a.SetFrame(ANIMCHANNEL_LEGS, WALK, 4, 20, 0);
		a.CycleAnim(ANIMCHANNEL_HEAD, NOD, 30, 50);
		a.CycleAnim(ANIMCHANNEL_EYELIDS, BLINK, 40, 0);
		a.CurrentAnim(ANIMCHANNEL_ALL)->SetPlaybackRate(60, 0.75f);
		a.SetJointAxis(2, JMT_LOCAL, kaMat3(1, 0, 0, 0, 0, 1, 0, -1, 0));
		a.SetJointPos(4, JMT_WORLD, kaVec3(0, 0, 1));
		a.InitAFPose();
		a.SetAFPoseJointMod(3, AFJM_BOTH, kaMat3(0, 1, 0, -1, 0, 0, 0, 0, 1), kaVec3(5, 5, 60));
		kaBounds bounds(kaVec3(-1, -1, -1), kaVec3(1, 1, 1));
		a.FinishAFPose(WALK, bounds, 200);
		a.SetAFPoseBlendWeight(0.5f);
		a.RemoveOriginOffset(true);
	}
};

TEST_F(AnimatorSave, ARestoredAnimatorBuildsTheSameFrame) {
	Busy(animator);
	kaAnimator restored;
	RoundTrip([&](kaSaveGame *f) { animator.Save(f); },
		[&](kaRestoreGame *f) {
			restored.Restore(f);
			// the owner comes back as the object the table made
			kaClass *owner = reinterpret_cast<kaClass *>(restored.GetEntity());
			ASSERT_TRUE(owner && owner->IsType(AnimEntity::Type));
			restored.SetEntity(anim_test::AsEntity(&ent));
			delete owner;
		},
		{&ent});
	EXPECT_EQ(Warnings(), "");
	for (int t : {60, 130, 190, 260, 1000}) {
		ASSERT_TRUE(animator.CreateFrame(t, true));
		ASSERT_TRUE(restored.CreateFrame(t, true));
		int num, numRestored;
		kaJointMat *a, *b;
		animator.GetJoints(&num, &a);
		restored.GetJoints(&numRestored, &b);
		ASSERT_EQ(num, numRestored);
		EXPECT_EQ(memcmp(a, b, size_t(num) * sizeof(kaJointMat)), 0) << t;
		kaBounds ba, bb;
		animator.GetBounds(t, ba);
		restored.GetBounds(t, bb);
		EXPECT_EQ(ba, bb) << t;
	}
	EXPECT_EQ(Service(60, 90), [&] {
		ent.events.clear();
		restored.ServiceAnims(60, 90);
		return ent.events;
	}());
}

TEST_F(AnimatorSave, RecordsThatDoNotFitTheModelAreRefused) {
	// the fields of a record, in order, each a step that may be changed
	const kaMat3 identity = mat3_identity;
	auto write = [&](kaSaveGame *f, int mods, int modJoint, int modKind, int joints, int poseJoints, int poseJoint,
					 int poseFrame) {
		kaSaveGame &s = *f;
		s.WriteModelDef(animator.ModelDef());
		s.WriteObject(nullptr);
		s.WriteInt(mods);
		for (int i = 0; i < mods; i++) {
			s.WriteInt(modJoint + i);
			s.WriteMat3(identity);
			s.WriteVec3(vec3_origin);
			s.WriteInt(modKind);
			s.WriteInt(0);
		}
		s.WriteInt(joints);
		for (int i = 0; i < joints * 12; i++) {
			s.WriteFloat(0.0f);
		}
		s.WriteInt(-1);
		s.WriteBool(false);
		s.WriteBool(false);
		s.WriteBounds(kaBounds(vec3_origin));
		s.WriteFloat(1.0f);
		s.WriteInt(poseJoints);
		for (int i = 0; i < poseJoints; i++) {
			s.WriteInt(poseJoint + i);
		}
		s.WriteInt(0);
		s.WriteInt(poseFrame);
		for (int i = 0; i < poseFrame; i++) {
			for (int k = 0; k < 7; k++) {
				s.WriteFloat(0.0f);
			}
		}
		s.WriteBounds(kaBounds(vec3_origin));
		s.WriteInt(0);
		s.WriteBool(false);
		kaAnimBlend blend;
		for (int i = 0; i < ANIM_NumAnimChannels * ANIM_MaxAnimsPerChannel; i++) {
			blend.Save(f);
		}
	};
	struct Case {
		int mods, modJoint, modKind, joints, poseJoints, poseJoint, poseFrame;
		bool refused;
	};
	const Case cases[] = {
		{1, 2, 1, 5, 1, 3, 5, false},
		{6, 0, 1, 5, 0, 0, 0, true},
		{1, 5, 1, 5, 0, 0, 0, true},
		{1, -1, 1, 5, 0, 0, 0, true},
		{1, 1, 9, 5, 0, 0, 0, true},
		{0, 0, 0, 4, 0, 0, 0, true},
		{0, 0, 0, 1000000, 0, 0, 0, true},
		{0, 0, 0, 5, 1, 5, 5, true},
		{0, 0, 0, 5, 1, 2, 3, true},
	};
	for (const Case &c : cases) {
		kaAnimator restored;
		tavro_test::caught_t caught;
		RoundTrip([&](kaSaveGame *f) { write(f, c.mods, c.modJoint, c.modKind, c.joints, c.poseJoints, c.poseJoint,
										  c.poseFrame); },
			[&](kaRestoreGame *f) { caught = tavro_test::Caught([&] { restored.Restore(f); }); });
		if (c.refused) {
			EXPECT_EQ(caught, tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT, "kaAnimator::Restore: "))
				<< c.mods << " " << c.joints;
		} else {
			EXPECT_FALSE(caught.raised) << caught.text;
		}
	}

	// a record cut short at any length is refused, never read past
	kaFile_Memory out("anim.save");
	{
		kaSaveGame savefile(&out);
		savefile.WriteObjectList();
		Busy(animator);
		animator.Save(&savefile);
	}
	for (int length = 4; length < out.Length() - 40; length += 7) {
		kaFile_Memory in("cut.save", out.GetDataPtr(), length);
		kaRestoreGame restorefile(&in);
		restorefile.CreateObjects();
		kaAnimator restored;
		EXPECT_EQ(tavro_test::Caught([&] { restored.Restore(&restorefile); }), ERR_GAME) << length;
	}
}

}  // namespace
