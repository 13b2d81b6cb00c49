// Blend slots: anim time from game time (rates, cycles, frozen frames),
// weight ramps, the end of playback, frame commands between two times,
// synced clips in a pose, root movement and turning, bounds, and the save
// record.
#include <cmath>

#include "AnimFixture.h"

namespace {

using anim_test::AnimEntity;
using anim_test::AnimTest;

// walk: 11 frames at 24 (417 ms), the root 10 units a frame along x, the
// spine turning 9 degrees a frame; side: the same length along y; spin: the
// root turns 90 degrees; long: 30 frames.
const char *FIGURE = "figure box\n"
					 "joint origin ( 0 0 0 )\n"
					 "joint spine parent origin ( 0 0 10 )\n"
					 "anim walk frames 11 rate 24\n"
					 "move origin ( 0 0 0 ) ( 100 0 0 )\n"
					 "turn spine ( 0 0 1 ) 0 90\n"
					 "anim side frames 11 rate 24\n"
					 "move origin ( 0 0 0 ) ( 0 100 0 )\n"
					 "anim spin frames 11 rate 24\n"
					 "turn origin ( 0 0 1 ) 0 90\n"
					 "anim long frames 30 rate 24\n";

enum { WALK = 1, LONG, SYNC, SPIN, RANDOM, STILL };

class BlendSlot : public AnimTest {
protected:
	void SetUp() override {
		AnimTest::SetUp();
		AddFigure("box", anim_test::Figure(FIGURE));
		std::string commands;
		for (int f = 1; f <= 11; f++) {
			commands += "frame " + std::to_string(f) + " enableLegIK " + std::to_string(f) + "\n";
		}
		Add("def/test.def", "model m {\nmesh models/box.md5mesh\n"
							"anim walk models/box_walk.md5anim {\n" +
				commands +
				"}\n"
				"anim long models/box_long.md5anim\n"
				"anim sync models/box_walk.md5anim, models/box_side.md5anim\n"
				"anim spin models/box_spin.md5anim { anim_turn }\n"
				"anim random models/box_walk.md5anim { random_cycle_start }\n"
				"anim still models/box_walk.md5anim\n"
				"}\n");
		Boot();
		def = ModelDef("m");
		ASSERT_TRUE(def && def->NumAnims() == 7) << Warnings();
	}
	// The events of the frames the slot passes between the times.
	std::vector<std::string> Fired(const kaAnimBlend &blend, int from, int to) {
		ent.events.clear();
		blend.CallFrameCommands(anim_test::AsEntity(&ent), from, to);
		return ent.events;
	}
	// The whole-body pose of the slot at a time.
	bool Pose(const kaAnimBlend &blend, int time, kaJointQuat frame[2], float &weight, bool removeOrigin = false) {
		frame[0].q.Set(0, 0, 0, 1);
		frame[1] = frame[0];
		return blend.BlendAnim(time, ANIMCHANNEL_ALL, 2, frame, weight, removeOrigin, false, false);
	}

	const kaDeclModelDef *def = nullptr;
	AnimEntity ent;
};

using Events = std::vector<std::string>;

TEST_F(BlendSlot, PlayedCycledAndFrozenAnimsKeepTheirTimes) {
	kaAnimBlend blend;
	blend.PlayAnim(def, WALK, 1000, 0);
	EXPECT_EQ(blend.GetStartTime(), 1000);
	EXPECT_EQ(blend.GetEndTime(), 1417);
	EXPECT_EQ(blend.PlayLength(), 417);
	EXPECT_FALSE(blend.IsDone(1416));
	EXPECT_TRUE(blend.IsDone(1417));
	EXPECT_EQ(blend.GetFrameNumber(1000), 1);
	EXPECT_EQ(blend.GetFrameNumber(1500), 11);  // played out: the last frame
	blend.SetCycleCount(3);
	EXPECT_EQ(blend.GetEndTime(), 1000 + 3 * 417);
	blend.SetCycleCount(0);
	EXPECT_EQ(blend.GetCycleCount(), 1);
	blend.SetCycleCount(-5);
	EXPECT_EQ(blend.GetCycleCount(), -1);
	EXPECT_EQ(blend.GetEndTime(), -1);

	blend.CycleAnim(def, WALK, 1000, 200);
	EXPECT_EQ(blend.AnimTime(1500), 83);  // 500 wrapped into the 417 of a cycle
	EXPECT_FALSE(blend.IsDone(100000));

	blend.SetFrame(def, LONG, 0, 1000, 0);
	EXPECT_EQ(blend.GetFrameNumber(5000), 1);
	blend.SetFrame(def, LONG, 500, 1000, 0);
	EXPECT_EQ(blend.GetFrameNumber(1000), 30);
	EXPECT_EQ(blend.AnimTime(99999), 1208);  // (30 - 1) * 1000 / 24, whatever the clip's rate

	// a new rate goes on from the same anim time
	blend.PlayAnim(def, WALK, 1000, 0);
	EXPECT_EQ(blend.AnimTime(1300), 300);
	blend.SetPlaybackRate(1300, 2.0f);
	EXPECT_EQ(blend.AnimTime(1300), 300);
	EXPECT_EQ(blend.AnimTime(1400), 500);
	EXPECT_EQ(blend.GetEndTime(), 1508);  // the rest of the cycle at twice the speed
	EXPECT_EQ(blend.PlayLength(), 208);

	// the start of a random cycle lies within one cycle before the time
	anims.random.SetSeed(99);
	kaRandom expect(99);
	blend.CycleAnim(def, RANDOM, 5000, 0);
	EXPECT_EQ(blend.GetStartTime(), int(5000.0f - expect.NextFloat() * 417.0f));

	// times far from the start neither overflow nor leave the cycle
	blend.CycleAnim(def, WALK, -2000000000, 0);
	const int t = blend.AnimTime(2000000000);
	EXPECT_GE(t, 0);
	EXPECT_LT(t, 417);
}

TEST_F(BlendSlot, WeightsRampFromTheTimeBeforeTheStart) {
	kaAnimBlend blend;
	blend.CycleAnim(def, WALK, 1000, 200);
	EXPECT_EQ(blend.GetWeight(999), 0.0f);
	EXPECT_NEAR(blend.GetWeight(1099), 0.5f, 1e-6f);
	EXPECT_EQ(blend.GetWeight(1199), 1.0f);
	EXPECT_TRUE(blend.FrameHasChanged(1100));

	// a blend time of 0 gives the start weight at t - 1, the end weight from t on
	blend.SetWeight(0.25f, 2000, 0);
	EXPECT_EQ(blend.GetWeight(1999), 1.0f);
	EXPECT_EQ(blend.GetWeight(2000), 0.25f);

	blend.Clear(3000, 100);
	EXPECT_EQ(blend.GetFinalWeight(), 0.0f);
	EXPECT_EQ(blend.GetEndTime(), 3100);
	EXPECT_NEAR(blend.GetWeight(3049), 0.125f, 1e-6f);
	EXPECT_FALSE(blend.IsDone(3098));
	EXPECT_TRUE(blend.IsDone(3099));
	blend.Clear(3000, 0);
	EXPECT_EQ(blend.AnimNum(), 0);
	EXPECT_FALSE(blend.Anim());
	EXPECT_STREQ(blend.AnimName(), "");
	EXPECT_FALSE(blend.FrameHasChanged(3000));
}

TEST_F(BlendSlot, FramesHaveChangedWhileTheyMove) {
	kaAnimBlend blend;
	blend.SetFrame(def, LONG, 3, 1000, 0);
	EXPECT_TRUE(blend.FrameHasChanged(1000));
	EXPECT_FALSE(blend.FrameHasChanged(1001));
	blend.PlayAnim(def, WALK, 1000, 0);
	EXPECT_TRUE(blend.FrameHasChanged(1417));
	EXPECT_FALSE(blend.FrameHasChanged(1418));
}

TEST_F(BlendSlot, FrameCommandsFireForTheFramesTheTimesPass) {
	kaAnimBlend blend;
	blend.PlayAnim(def, WALK, 0, 0);
	EXPECT_EQ(Fired(blend, 0, 50), Events({"legIK 1", "legIK 2"}));  // the very start fires frame 0
	EXPECT_EQ(Fired(blend, 50, 90), Events({"legIK 3"}));
	EXPECT_EQ(Fired(blend, 420, 500), Events());  // after the end
	blend.CycleAnim(def, WALK, 0, 0);
	EXPECT_EQ(Fired(blend, 380, 430), Events({"legIK 11", "legIK 1"}));
	EXPECT_EQ(Fired(blend, -50, 0), Events());  // not started yet
	blend.AllowFrameCommands(false);
	EXPECT_EQ(Fired(blend, 380, 430), Events());
	blend.SetFrame(def, WALK, 4, 0, 0);
	EXPECT_EQ(Fired(blend, 0, 300), Events());
}

TEST_F(BlendSlot, SyncedClipsBlendByTheirWeights) {
	kaAnimBlend blend;
	kaJointQuat frame[2];
	float weight = 0.0f;
	blend.SetFrame(def, SYNC, 6, 1000, 0);
	EXPECT_EQ(blend.NumSyncedAnims(), 2);
	ASSERT_TRUE(blend.SetSyncedAnimWeight(1, 1.0f));
	EXPECT_FALSE(blend.SetSyncedAnimWeight(2, 1.0f));
	ASSERT_TRUE(Pose(blend, 1000, frame, weight));
	EXPECT_TRUE(frame[0].t.Compare(kaVec3(25, 25, 0), 1e-4f));  // halfway between (50, 0) and (0, 50)
	EXPECT_EQ(weight, 1.0f);

	blend.SetSyncedAnimWeight(0, 0.0f);
	weight = 0.0f;
	ASSERT_TRUE(Pose(blend, 1000, frame, weight));
	EXPECT_TRUE(frame[0].t.Compare(kaVec3(0, 50, 0), 1e-4f));
	blend.SetSyncedAnimWeight(1, 0.0f);
	weight = 0.0f;
	EXPECT_FALSE(Pose(blend, 1000, frame, weight));
}

TEST_F(BlendSlot, APoseJoinsThePosesBeforeItByItsWeight) {
	kaAnimBlend blend;
	kaJointQuat frame[2];
	blend.PlayAnim(def, WALK, 0, 0);
	float weight = 0.0f;
	ASSERT_TRUE(Pose(blend, 208, frame, weight));  // frame 5 less a fraction
	EXPECT_NEAR(frame[0].t.x, 49.92f, 1e-3f);
	EXPECT_NEAR(frame[1].q.z, std::sin(44.928f * 0.5f * float(M_PI) / 180.0f), 1e-4f);
	EXPECT_EQ(frame[1].t, kaVec3(0, 0, 10));

	// the same slot again with a pose of weight 1 before it: half of each
	weight = 1.0f;
	frame[0].t.Zero();
	blend.SetWeight(1.0f, 208, 0);
	ASSERT_TRUE(blend.BlendAnim(208, ANIMCHANNEL_ALL, 2, frame, weight, false, false, false));
	EXPECT_NEAR(frame[0].t.x, 24.96f, 1e-3f);
	EXPECT_EQ(weight, 2.0f);
	// once played out it adds nothing to poses before it
	EXPECT_FALSE(blend.BlendAnim(417, ANIMCHANNEL_ALL, 2, frame, weight, false, false, false));

	// without the origin's offset the root stays at the origin; a turning anim faces its root
	kaAnimBlend spin;
	spin.PlayAnim(def, SPIN, 0, 0);
	weight = 0.0f;
	ASSERT_TRUE(Pose(spin, 200, frame, weight, true));
	EXPECT_EQ(frame[0].t, kaVec3(0, 0, 0));
	EXPECT_TRUE(frame[0].q.Compare(kaQuat(-0.70710677f, 0, 0, 0.70710677f), 1e-6f));

	blend.PlayAnim(def, WALK, 0, 0);
	weight = 0.0f;
	blend.BlendAnim(100, ANIMCHANNEL_ALL, 2, frame, weight, false, false, true);
	EXPECT_NE(services.common.printed.find("  all: 'walk', 2.400, 100.00%\n"), std::string::npos)
		<< services.common.printed;
}

TEST_F(BlendSlot, RootMovementIsTakenBetweenTwoTimesAcrossTheCycle) {
	kaAnimBlend blend;
	blend.CycleAnim(def, WALK, 0, 0);
	kaVec3 pos;
	float weight = 0.0f;
	ASSERT_TRUE(blend.BlendOrigin(208, pos, weight, false));
	EXPECT_NEAR(pos.x, 49.92f, 1e-3f);
	EXPECT_FALSE(blend.BlendOrigin(208, pos, weight, true));  // the movement is the entity's then

	kaVec3 delta(0, 0, 0);
	weight = 0.0f;
	blend.BlendDelta(400, 430, delta, weight);
	EXPECT_NEAR(delta.x, 7.2f, 1e-3f);  // from 96 to one cycle and 3.2
	EXPECT_EQ(weight, 1.0f);

	// a second slot of half the weight pulls a third of the way towards its own delta
	kaAnimBlend side;
	side.CycleAnim(def, SYNC, 0, 0);
	side.SetSyncedAnimWeight(0, 0.0f);
	side.SetSyncedAnimWeight(1, 1.0f);
	side.SetWeight(0.5f, 0, 0);
	side.BlendDelta(400, 430, delta, weight);
	EXPECT_NEAR(delta.x, 4.8f, 1e-3f);
	EXPECT_NEAR(delta.y, 2.4f, 1e-3f);
	EXPECT_EQ(weight, 1.5f);

	// turning comes only from an anim that says so
	kaQuat turn(0, 0, 0, 1);
	weight = 0.0f;
	blend.BlendDeltaRotation(0, 200, turn, weight);
	EXPECT_EQ(weight, 0.0f);
	kaAnimBlend spin;
	spin.PlayAnim(def, SPIN, 0, 0);
	spin.BlendDeltaRotation(0, 417, turn, weight);
	EXPECT_EQ(weight, 1.0f);
	EXPECT_TRUE(turn.Compare(kaQuat(0, 0, 0.70710677f, 0.70710677f), 1e-5f));

	kaAnimBlend frozen;
	frozen.SetFrame(def, WALK, 3, 0, 0);
	delta.Zero();
	weight = 0.0f;
	frozen.BlendDelta(0, 100, delta, weight);
	EXPECT_EQ(weight, 0.0f);
}

TEST_F(BlendSlot, BoundsFollowTheRootUnlessItsMovementIsTheEntitys) {
	kaAnimBlend blend;
	blend.PlayAnim(def, WALK, 0, 0);
	kaBounds b;
	b.Clear();
	ASSERT_TRUE(blend.AddBounds(208, b, false));
	// the joints' bounds, moved with the root
	EXPECT_NEAR(b[0].x, 40.0f, 1e-3f);
	EXPECT_NEAR(b[1].x, 50.0f, 1e-3f);
	EXPECT_NEAR(b[1].z, 10.0f, 1e-3f);
	b.Clear();
	ASSERT_TRUE(blend.AddBounds(208, b, true));
	EXPECT_NEAR(b[0].x, -9.92f, 1e-3f);
	EXPECT_FALSE(blend.AddBounds(500, b, false));
}

TEST_F(BlendSlot, TheSaveRecordRestoresEveryFieldAndRefusesAnAnimTheModelLacks) {
	kaAnimBlend blend;
	blend.CycleAnim(def, SYNC, 700, 150);
	blend.SetPlaybackRate(800, 1.5f);
	blend.SetSyncedAnimWeight(1, 0.25f);
	blend.AllowMovement(false);
	blend.AllowFrameCommands(false);
	kaAnimBlend restored;
	RoundTrip([&](kaSaveGame *f) { blend.Save(f); }, [&](kaRestoreGame *f) { restored.Restore(f, def); });
	EXPECT_EQ(restored.AnimNum(), SYNC);
	for (int t : {699, 760, 900, 2000}) {
		EXPECT_EQ(restored.AnimTime(t), blend.AnimTime(t)) << t;
		EXPECT_EQ(restored.GetWeight(t), blend.GetWeight(t)) << t;
	}
	EXPECT_EQ(restored.GetPlaybackRate(), 1.5f);
	EXPECT_EQ(restored.GetEndTime(), -1);

	kaAnimBlend playing;
	playing.PlayAnim(def, STILL, 0, 0);
	Add("def/test.def", "model m {\nmesh models/box.md5mesh\nanim walk models/box_walk.md5anim\n}\n");
	declManager->Shutdown();
	Boot();
	const kaDeclModelDef *other = ModelDef("m");
	ASSERT_EQ(other->NumAnims(), 2);
	RoundTrip([&](kaSaveGame *f) { playing.Save(f); }, [&](kaRestoreGame *f) { restored.Restore(f, other); });
	EXPECT_EQ(restored.AnimNum(), 0);
	EXPECT_EQ(Warned("Anim number 6 out of range for model 'models/box.md5mesh' during save game"), 1) << Warnings();
}

}  // namespace
