// md5anim clips and their cache: times to frames, poses, root motion and
// bounds; files refused with their file and line; the cache's look-ups,
// reloads and flushes; the skeleton check against a mesh.
#include <climits>
#include <cstring>

#include "AnimFixture.h"

namespace {

using anim_test::AnimTest;
using anim_test::AnimText;

class Clip : public AnimTest {
protected:
	const kaMD5Anim *Load(const AnimText &text, const char *name = "models/a.md5anim") {
		Add(name, text.Text());
		return animationLib.GetAnim(name);
	}
};

TEST_F(Clip, TimesBecomeFramesOfACycleOneFrameStepShorterThanTheClip) {
	AnimText text = anim_test::WalkingRoot();
	const kaMD5Anim *anim = Load(text);
	ASSERT_TRUE(anim);
	EXPECT_EQ(anim->Length(), 417);  // (10 * 1000 + 23) / 24

	struct Case {
		int time, cycleLimit;
		int cycleCount, frameA, frameB;
		float weightB;
	};
	const Case cases[] = {
		{0, 0, 0, 0, 1, 0.0f},
		{-30, 0, 0, 0, 1, 0.0f},
		{20, 0, 0, 0, 1, 0.48f},           // 480 of 1000 towards frame 1
		{500, 0, 1, 2, 3, 0.0f},           // t = 12000: frame step 12, the second cycle
		{416, 0, 0, 9, 10, 0.984f},        // the last step, frame 10 reached only at the cycle's end
		{417, 0, 1, 0, 1, 0.008f},         // the last frame and the next cycle's first share an instant
		{5000, 2, 1, 10, 10, 0.0f},        // two cycles played: held on the last frame
		{700, 2, 1, 6, 7, 0.8f},           // still in the second of two cycles
		{INT_MAX, 0, 5153960, 7, 8, 0.528f},  // a day and more of game time: no overflow
	};
	for (const Case &c : cases) {
		frameBlend_t f;
		anim->ConvertTimeToFrame(c.time, c.cycleLimit, f);
		EXPECT_EQ(f.cycleCount, c.cycleCount) << c.time;
		EXPECT_EQ(f.frameA, c.frameA) << c.time;
		EXPECT_EQ(f.frameB, c.frameB) << c.time;
		EXPECT_NEAR(f.weightB, c.weightB, 1e-3f) << c.time;
		EXPECT_NEAR(f.weightA + f.weightB, 1.0f, 1e-6f) << c.time;
	}

	frameBlend_t fixed;
	anim->GetFrameBlend(0, fixed);
	EXPECT_EQ(fixed.frameA, 0);
	anim->GetFrameBlend(99, fixed);
	EXPECT_EQ(fixed.frameA, 10);
	EXPECT_EQ(fixed.frameB, 10);

	// a clip of one frame has no length and shows that frame always
	AnimText still;
	const kaMD5Anim *one = Load(still, "models/still.md5anim");
	ASSERT_TRUE(one);
	EXPECT_EQ(one->Length(), 0);
	frameBlend_t f;
	one->ConvertTimeToFrame(12345, 0, f);
	EXPECT_EQ(f.frameA, 0);
	EXPECT_EQ(f.frameB, 0);
	EXPECT_EQ(f.cycleCount, 0);
}

TEST_F(Clip, RootMotionStartsAtTheOriginAndCarriesOnAcrossCycles) {
	const kaMD5Anim *anim = Load(anim_test::WalkingRoot());
	ASSERT_TRUE(anim);
	EXPECT_EQ(anim->TotalMovementDelta(), kaVec3(100, 0, 0));

	kaVec3 origin;
	anim->GetOrigin(origin, 0, 0);
	EXPECT_EQ(origin, kaVec3(0, 0, 0));  // the base frame's 5 taken out
	anim->GetOrigin(origin, 500, 0);
	EXPECT_NEAR(origin.x, 120.0f, 1e-3f);  // one cycle and two frames
	anim->GetOrigin(origin, 5000, 2);
	EXPECT_NEAR(origin.x, 200.0f, 1e-3f);  // where the second cycle ended

	// the root never steps back over three cycles
	float last = -1.0f;
	for (int t = 0; t <= 3 * 417; t++) {
		anim->GetOrigin(origin, t, 0);
		EXPECT_GE(origin.x, last - 1e-3f) << t;
		last = origin.x;
	}
	EXPECT_NEAR(last, 300.24f, 1e-2f);  // three cycles and a quarter of a frame

	kaQuat turn;
	anim->GetOriginRotation(turn, 250, 0);
	EXPECT_EQ(turn, kaQuat(0, 0, 0, 1));  // the root animates no rotation
}

TEST_F(Clip, PosesBlendTheListedJointsBetweenTwoFrames) {
	const kaMD5Anim *anim = Load(anim_test::WalkingRoot());
	ASSERT_TRUE(anim);
	const int all[] = {0, 1};
	kaJointQuat joints[2];

	frameBlend_t f;
	anim->ConvertTimeToFrame(20, 0, f);
	anim->GetInterpolatedFrame(f, joints, all, 2);
	EXPECT_NEAR(joints[0].t.x, 4.8f, 1e-4f);
	kaQuat expected(0, 0, std::sin(4.32f * 0.5f * float(M_PI) / 180.0f), 0);
	expected.w = expected.CalcW();
	EXPECT_TRUE(joints[1].q.Compare(expected, 1e-5f));
	EXPECT_EQ(joints[1].t, kaVec3(0, 0, 10));  // from the base frame

	// a joint left out of the list keeps the base frame
	const int rootOnly[] = {0};
	anim->GetInterpolatedFrame(f, joints, rootOnly, 1);
	EXPECT_EQ(joints[1].q, kaQuat(0, 0, 0, 1));

	// past one cycle the root carries the cycle's movement
	anim->ConvertTimeToFrame(500, 0, f);
	anim->GetInterpolatedFrame(f, joints, all, 2);
	EXPECT_NEAR(joints[0].t.x, 120.0f, 1e-3f);

	// frame index 0 is the base frame, not frame 0's components
	anim->GetSingleFrame(0, joints, all, 2);
	EXPECT_EQ(joints[0].t, kaVec3(0, 0, 0));
	anim->GetSingleFrame(5, joints, all, 2);
	EXPECT_NEAR(joints[0].t.x, 50.0f, 1e-4f);
	EXPECT_NEAR(joints[1].q.z, std::sin(22.5f * float(M_PI) / 180.0f), 1e-5f);
	anim->GetSingleFrame(500, joints, all, 2);  // clamped to the last frame
	EXPECT_NEAR(joints[0].t.x, 100.0f, 1e-4f);
}

// A rotation read from a frame takes its w as kaQuat::CalcW gives it, to the
// bit: for full and partial rotations, at zero, at unit length and past it.
TEST_F(Clip, RotationsReadFromFramesTakeTheirWAsCalcWGivesIt) {
	const std::vector<std::vector<float>> rotations = {
		{0, 0, 0}, {1, 0, 0}, {0.6f, 0.8f, 0}, {0.70710677f, 0, 0.70710677f}, {-0.5f, 0.5f, -0.5f},
		{1e-20f, -3e-8f, 0.25f}, {0.9f, 0.9f, 0.9f}, {0.123456f, -0.654321f, 0.333333f},
	};
	AnimText text;
	text.numFrames = int(rotations.size()) + 1;
	text.numComponents = 4;
	// one joint with all three parts, one with z alone over a base rotation about x
	text.joints = {{"origin", -1, 0, 0}, {"spine", 0, ANIM_QX | ANIM_QY | ANIM_QZ, 0}, {"arm", 1, ANIM_QZ, 3}};
	text.base = {{0, 0, 0}, {0, 0, 10}, {0, 0, 0, 0.3f, 0, 0}};
	text.frames.push_back({0, 0, 0, 0});
	for (const std::vector<float> &r : rotations) {
		text.frames.push_back({r[0], r[1], r[2], r[1]});
	}
	const kaMD5Anim *anim = Load(text);
	ASSERT_TRUE(anim);
	const int all[] = {0, 1, 2};
	for (int frame = 1; frame <= int(rotations.size()); frame++) {
		kaJointQuat joints[3];
		anim->GetSingleFrame(frame, joints, all, 3);
		for (int j = 1; j < 3; j++) {
			const float w = joints[j].q.CalcW();
			EXPECT_EQ(memcmp(&joints[j].q.w, &w, sizeof(w)), 0) << "frame " << frame << " joint " << j;
		}
		EXPECT_EQ(joints[2].q.x, 0.3f);
	}
}

TEST_F(Clip, BoundsAreTheTwoFramesUnitedAndFollowTheRoot) {
	const kaMD5Anim *anim = Load(anim_test::WalkingRoot());
	ASSERT_TRUE(anim);
	kaBounds b;
	anim->GetBounds(b, 20, 0);
	EXPECT_TRUE(b.Compare(kaBounds(kaVec3(-12.8f, -8, 0), kaVec3(3.2f, 8, 64)), 1e-4f));
	// the cycle's movement is not taken out
	anim->GetBounds(b, 500, 0);
	EXPECT_TRUE(b.Compare(kaBounds(kaVec3(-28, -8, 0), kaVec3(-12, 8, 64)), 1e-4f));
}

TEST_F(Clip, ClipsWithoutAnimatedComponentsAlwaysShowTheBaseFrame) {
	AnimText text;
	text.numFrames = 3;
	text.joints = {{"origin", -1, 0, 0}, {"spine", 0, 0, 0}};
	text.base = {{4, 0, 0}, {0, 0, 10, 0.6f, 0, 0}};
	const kaMD5Anim *anim = Load(text);
	ASSERT_TRUE(anim);
	EXPECT_EQ(anim->TotalMovementDelta(), kaVec3(0, 0, 0));
	const int all[] = {0, 1};
	kaJointQuat joints[2];
	frameBlend_t f;
	anim->ConvertTimeToFrame(60, 0, f);
	anim->GetInterpolatedFrame(f, joints, all, 2);
	EXPECT_EQ(joints[0].t, kaVec3(0, 0, 0));
	EXPECT_NEAR(joints[1].q.x, 0.6f, 1e-6f);
	EXPECT_NEAR(joints[1].q.w, 0.8f, 1e-6f);
	kaVec3 origin;
	anim->GetOrigin(origin, 60, 0);
	EXPECT_EQ(origin, kaVec3(0, 0, 0));
}

TEST_F(Clip, DamagedFilesAreRefusedWithTheirLineAndCachedAsNothing) {
	struct Case {
		const char *what;
		AnimText text;
		const char *message;
	};
	std::vector<Case> cases;
	auto add = [&](const char *what, const char *message, auto change) {
		AnimText t = anim_test::WalkingRoot();
		change(t);
		cases.push_back({what, t, message});
	};
	add("version 9", "Invalid version 9.  Should be version 10", [](AnimText &t) { t.version = 9; });
	add("second root", "Animations may have only one root joint", [](AnimText &t) { t.joints[1].parent = -1; });
	add("parent after", "Invalid parent num: 1", [](AnimText &t) { t.joints[1].parent = 1; });
	add("bits 64", "Invalid anim bits: 64", [](AnimText &t) { t.joints[1].bits = 64; });
	add("bits -1", "Invalid anim bits: -1", [](AnimText &t) { t.joints[1].bits = -1; });
	add("first past", "Invalid first component: 2", [](AnimText &t) { t.joints[1].first = 2; });
	add("frames 0 1 3", "Expected frame number 2", [](AnimText &t) { t.frameNumbers = {0, 1, 3}; });
	add("no frames", "Invalid number of frames: 0", [](AnimText &t) { t.numFrames = 0; });
	add("components", "Invalid number of animated components: 13", [](AnimText &t) { t.numComponents = 13; });
	// the bits of the last joint reach past the components of a frame
	add("bits past", "",  // (only the cause and the place are fixed)
		[](AnimText &t) { t.joints[1].bits = ANIM_QX | ANIM_QY | ANIM_QZ; });
	add("rate 0", "Invalid frame rate: 0", [](AnimText &t) { t.frameRate = 0; });
	// counts the file cannot hold are refused before anything is sized by them
	add("many joints", "Invalid number of joints: 30000", [](AnimText &t) { t.joints.resize(30000, {"j", 0, 0, 0}); });

	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Add("models/bad.md5anim", c.text.Text());
		const tavro_test::caught_t caught = tavro_test::Caught([] { animationLib.GetAnim("models/bad.md5anim"); });
		EXPECT_EQ(caught, tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT, "file models/bad.md5anim, line "));
		EXPECT_NE(caught.text.find(c.message), std::string::npos) << caught.text;
		// nothing was cached: the next look-up reads the file again
		EXPECT_EQ(tavro_test::Caught([] { animationLib.GetAnim("models/bad.md5anim"); }), ERR_DROP);
	}

	// counts a short file cannot hold
	const std::string whole = anim_test::WalkingRoot().Text();
	const std::pair<const char *, const char *> huge[] = {
		{"numFrames 11", "Invalid number of frames: 100000000"},
		{"numJoints 2", "Invalid number of joints: 100000000"},
	};
	for (const auto &h : huge) {
		std::string text = whole;
		text.replace(text.find(h.first), strlen(h.first), std::string(h.first).substr(0, 10) + "100000000");
		Add("models/huge.md5anim", text);
		EXPECT_EQ(tavro_test::Caught([] { animationLib.GetAnim("models/huge.md5anim"); }),
			tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT, h.second))
			<< h.first;
	}

	// a file that ends early
	for (size_t cut : {size_t(10), whole.size() / 2, whole.size() - 4}) {
		Add("models/short.md5anim", whole.substr(0, cut));
		EXPECT_EQ(tavro_test::Caught([] { animationLib.GetAnim("models/short.md5anim"); }),
			tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT, "file models/short.md5anim, line "))
			<< cut;
	}
}

TEST_F(Clip, MissingFilesWarnOnceAndOtherExtensionsAreNotAsked) {
	EXPECT_FALSE(animationLib.GetAnim("models/missing.md5anim"));
	EXPECT_FALSE(animationLib.GetAnim("models/missing.md5anim"));
	EXPECT_EQ(Warned("Couldn't load anim: 'models/missing.md5anim'"), 1) << Warnings();

	Add("models/upper.MD5ANIM", anim_test::WalkingRoot().Text());
	EXPECT_FALSE(animationLib.GetAnim("models/upper.MD5ANIM"));
	EXPECT_EQ(Warned("upper"), 0);
	EXPECT_EQ(files.reads, 1);  // the missing file, once
}

TEST_F(Clip, JointNamesAreSharedByEveryClip) {
	AnimText a = anim_test::WalkingRoot();
	AnimText b;
	b.joints = {{"top", -1, 0, 0}, {"origin", 0, 0, 0}};
	ASSERT_TRUE(Load(a, "models/a.md5anim"));
	ASSERT_TRUE(Load(b, "models/b.md5anim"));
	const int origin = animationLib.JointIndex("origin");
	EXPECT_EQ(origin, 0);  // the first clip decided it
	EXPECT_STREQ(animationLib.JointName(origin), "origin");
	EXPECT_EQ(animationLib.JointIndex("top"), 2);
	EXPECT_EQ(animationLib.JointIndex("Origin"), 3);  // names are compared with their case
}

TEST_F(Clip, FlushKeepsHeldClipsAndReloadKeepsEveryObject) {
	ASSERT_TRUE(Load(anim_test::WalkingRoot(), "models/held.md5anim"));
	ASSERT_TRUE(Load(AnimText(), "models/loose.md5anim"));
	kaMD5Anim *held = animationLib.GetAnim("models/held.md5anim");
	held->IncreaseRefs();

	animationLib.FlushUnusedAnims();
	EXPECT_EQ(animationLib.GetAnim("models/held.md5anim"), held);
	const int reads = files.reads;
	ASSERT_TRUE(animationLib.GetAnim("models/loose.md5anim"));
	EXPECT_EQ(files.reads, reads + 1);  // read anew

	// the same objects with the files' new contents
	AnimText longer = anim_test::WalkingRoot();
	longer.numFrames = 21;
	Add("models/held.md5anim", longer.Text());
	animationLib.ReloadAnims();
	EXPECT_EQ(animationLib.GetAnim("models/held.md5anim"), held);
	EXPECT_EQ(held->NumFrames(), 21);

	// a file broken since leaves an empty clip that stays safe to hold and to flush
	Add("models/held.md5anim", "MD5Version 10 commandline \"\" numFrames -1");
	EXPECT_EQ(tavro_test::Caught([] { animationLib.ReloadAnims(); }), ERR_DROP);
	EXPECT_EQ(held->NumFrames(), 0);
	EXPECT_STREQ(held->Name(), "models/held.md5anim");
	const int all[] = {0};
	kaJointQuat joint;
	frameBlend_t f;
	held->ConvertTimeToFrame(100, 0, f);
	held->GetInterpolatedFrame(f, &joint, all, 1);
	kaBounds b;
	held->GetBounds(b, 100, 0);
	held->DecreaseRefs();
	animationLib.FlushUnusedAnims();
	Add("models/held.md5anim", anim_test::WalkingRoot().Text());
	EXPECT_TRUE(animationLib.GetAnim("models/held.md5anim"));

	animationLib.ListAnims();
	EXPECT_NE(services.common.printed.find(" bytes :  0 refs : models/held.md5anim\n"), std::string::npos)
		<< services.common.printed;
	EXPECT_NE(services.common.printed.find(" memory used in 1 anims\n"), std::string::npos);  // the loose one flushed too
}

TEST_F(Clip, TheSkeletonMustBeTheMeshs) {
	const kaMD5Anim *anim = Load(anim_test::WalkingRoot());
	ASSERT_TRUE(anim);
	struct Case {
		const char *figure;
		const char *error;
	};
	const Case cases[] = {
		{"joint origin ( 0 0 0 )\njoint spine parent origin ( 0 0 10 )", ""},
		{"joint origin ( 0 0 0 )", "Model 'm' has different # of joints than anim 'models/a.md5anim'"},
		{"joint origin ( 0 0 0 )\njoint Spine parent origin ( 0 0 10 )",
			"Model 'm''s joint names don't match anim 'models/a.md5anim''s"},
		{"joint origin ( 0 0 0 )\njoint spine ( 0 0 10 )",
			"Model 'm' has different joint hierarchy than anim 'models/a.md5anim'"},
	};
	for (const Case &c : cases) {
		anim_test::FigureModel model("m", anim_test::Figure(c.figure));
		const tavro_test::caught_t caught = tavro_test::Caught([&] { anim->CheckModelHierarchy(&model); });
		if (c.error[0]) {
			// a skeleton that does not match is refused
			EXPECT_EQ(caught, tavro_test::FailureText(ERR_GAME, CAUSE_REFUSED, c.error)) << c.figure;
		} else {
			EXPECT_FALSE(caught.raised) << caught.text;
		}
	}
}

}  // namespace
