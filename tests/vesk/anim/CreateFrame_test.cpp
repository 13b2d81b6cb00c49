// Building the joint frame: every joint-modifier kind on the root and on the
// child of a modified parent against a small skinner of this test (column
// vectors, 4x4 matrices in double precision), the channels' order and
// weights, the articulated figure's pose with its ancestors, the cached
// bounds, root movement, single joints, and a skeleton larger than the stack
// scratch.
#include <array>
#include <cmath>
#include <cstring>

#include "AnimFixture.h"
#include "kalib/services/CVarSystem.h"

namespace {

using anim_test::AnimEntity;
using anim_test::AnimTest;

// ------------------------------------------------------------ the skinner

// A rigid transform: p -> R p + t, R a column-vector rotation.
struct Xform {
	double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	double t[3] = {0, 0, 0};

	Xform operator*(const Xform &b) const {  // this after b
		Xform c;
		for (int i = 0; i < 3; i++) {
			for (int j = 0; j < 3; j++) {
				c.r[i][j] = r[i][0] * b.r[0][j] + r[i][1] * b.r[1][j] + r[i][2] * b.r[2][j];
			}
			c.t[i] = r[i][0] * b.t[0] + r[i][1] * b.t[1] + r[i][2] * b.t[2] + t[i];
		}
		return c;
	}
	std::array<double, 3> Rotate(const double v[3]) const {
		std::array<double, 3> out;
		for (int i = 0; i < 3; i++) {
			out[size_t(i)] = r[i][0] * v[0] + r[i][1] * v[1] + r[i][2] * v[2];
		}
		return out;
	}
};

// A joint of the engine as a column-vector transform. The engine turns row
// vectors by the quaternion's usual matrix, so the column-vector rotation is
// that matrix transposed.
Xform FromQuat(const kaQuat &q, const kaVec3 &t) {
	const double x = q.x, y = q.y, z = q.z, w = q.w;
	Xform m;
	m.r[0][0] = 1 - 2 * (y * y + z * z);
	m.r[1][0] = 2 * (x * y - w * z);
	m.r[2][0] = 2 * (x * z + w * y);
	m.r[0][1] = 2 * (x * y + w * z);
	m.r[1][1] = 1 - 2 * (x * x + z * z);
	m.r[2][1] = 2 * (y * z - w * x);
	m.r[0][2] = 2 * (x * z - w * y);
	m.r[1][2] = 2 * (y * z + w * x);
	m.r[2][2] = 1 - 2 * (x * x + y * y);
	for (int i = 0; i < 3; i++) {
		m.t[i] = t[i];
	}
	return m;
}

// A rotation of degrees about a unit axis.
Xform Turn(double ax, double ay, double az, double degrees) {
	const double half = degrees * M_PI / 360.0;
	return FromQuat(kaQuat(float(ax * std::sin(half)), float(ay * std::sin(half)), float(az * std::sin(half)),
						float(std::cos(half))),
		kaVec3(0, 0, 0));
}

// The engine's row-vector axis of a column-vector rotation is its transpose.
kaMat3 AsAxis(const Xform &m) {
	return kaMat3(float(m.r[0][0]), float(m.r[1][0]), float(m.r[2][0]), float(m.r[0][1]), float(m.r[1][1]),
		float(m.r[2][1]), float(m.r[0][2]), float(m.r[1][2]), float(m.r[2][2]));
}

struct Modifier {
	int joint;
	jointModTransform_t axisKind, posKind;
	Xform axis;   // its rotation
	double pos[3];
};

// Model space from parent-relative poses, each modifier applied as its kind
// means it: the local kinds in the parent's frame, the world kinds in model
// space; "override" in place of the animation, the others with it.
std::vector<Xform> Skin(const std::vector<kaJointQuat> &local, const std::vector<int> &parents,
	const std::vector<Modifier> &mods, const kaVec3 &offset) {
	std::vector<Xform> world(local.size());
	for (size_t j = 0; j < local.size(); j++) {
		const Xform own = FromQuat(local[j].q, local[j].t);
		const Xform parent = parents[j] >= 0 ? world[size_t(parents[j])] : Xform();
		Xform w = parent * own;
		for (const Modifier &m : mods) {
			if (m.joint != int(j)) {
				continue;
			}
			Xform rotOnly = own;
			for (double &c : rotOnly.t) {
				c = 0;
			}
			Xform parentRot = parent;
			for (double &c : parentRot.t) {
				c = 0;
			}
			Xform r;
			switch (m.axisKind) {
			case JMT_LOCAL: r = parentRot * rotOnly * m.axis; break;      // turned in its own frame first
			case JMT_LOCAL_OVERRIDE: r = parentRot * m.axis; break;       // the axis in place of its own turn
			case JMT_WORLD: r = m.axis * parentRot * rotOnly; break;      // turned in model space last
			case JMT_WORLD_OVERRIDE: r = m.axis; break;                   // the model-space axis
			default: r = parentRot * rotOnly; break;
			}
			double pos[3];
			const bool root = parents[j] < 0;
			for (int i = 0; i < 3; i++) {
				switch (m.posKind) {
				case JMT_LOCAL: pos[i] = own.t[i] + m.pos[i]; break;
				case JMT_LOCAL_OVERRIDE: pos[i] = m.pos[i]; break;
				default: pos[i] = own.t[i]; break;
				}
			}
			// the local kinds place the joint in its parent's frame
			const std::array<double, 3> placed = parentRot.Rotate(pos);
			for (int i = 0; i < 3; i++) {
				w.t[i] = parent.t[i] + placed[size_t(i)];
				if (m.posKind == JMT_WORLD) {
					w.t[i] = root ? m.pos[i] : w.t[i] + m.pos[i];
				} else if (m.posKind == JMT_WORLD_OVERRIDE) {
					w.t[i] = m.pos[i];
				}
			}
			for (int a = 0; a < 3; a++) {
				for (int b = 0; b < 3; b++) {
					w.r[a][b] = r.r[a][b];
				}
			}
		}
		if (parents[j] < 0) {
			for (int i = 0; i < 3; i++) {
				w.t[i] += offset[i];
			}
		}
		world[j] = w;
	}
	return world;
}

// ------------------------------------------------------------ the fixture

// A root, a child and a grandchild, then a branch off the root; the anim
// turns and moves each of them.
const char *FIGURE = "figure box\n"
					 "joint origin ( 0 0 0 )\n"
					 "joint hips parent origin ( 0 0 30 ) rotate ( 0 0 1 ) 30\n"
					 "joint chest parent hips ( 3 0 50 )\n"
					 "joint head parent chest ( 0 0 70 )\n"
					 "joint lid parent head ( 0 2 72 )\n"
					 "joint tail parent origin ( -10 0 20 )\n"
					 "box chest ( -10 -6 40 ) ( 10 6 60 )\n"
					 "anim move frames 3 rate 24\n"
					 "move origin ( 0 0 0 ) ( 20 10 0 )\n"
					 "turn origin ( 0 0 1 ) 0 40\n"
					 "turn hips ( 1 0 0 ) 0 60\n"
					 "move chest ( 0 0 0 ) ( 2 4 6 )\n"
					 "turn chest ( 0 1 0 ) 10 50\n"
					 "turn head ( 0 0 1 ) 0 -30\n"
					 "move tail ( 0 0 0 ) ( 0 0 5 )\n"
					 "anim lift frames 3 rate 24\n"
					 "turn chest ( 1 0 0 ) 0 90\n"
					 "anim blink frames 3 rate 24\n"
					 "move lid ( 0 0 0 ) ( 0 0 -2 )\n";

enum { MOVE = 1, LIFT, BLINK };

class Frame : public AnimTest {
protected:
	void SetUp() override {
		AnimTest::SetUp();
		mesh = AddFigure("box", anim_test::Figure(FIGURE));
		Add("def/test.def", "model m {\nmesh models/box.md5mesh\noffset ( 1 -2 3 )\n"
							"channel torso ( *chest -lid )\nchannel legs ( origin hips tail )\n"
							"channel eyelids ( lid )\n"
							"anim move models/box_move.md5anim\nanim lift models/box_lift.md5anim\n"
							"anim blink models/box_blink.md5anim\n}\n"
							"model noeyes {\nmesh models/box.md5mesh\nchannel torso ( chest )\n"
							"anim move models/box_move.md5anim\n}\n");
		Boot();
		animator.SetEntity(anim_test::AsEntity(&ent));
		ASSERT_TRUE(animator.SetModel("m")) << Warnings();
		def = animator.ModelDef();
	}
	// The clip's parent-relative pose at a fixed frame index.
	std::vector<kaJointQuat> ClipFrame(int anim, int frame) {
		std::vector<kaJointQuat> pose(size_t(def->NumJoints()));
		def->GetAnim(anim)->MD5Anim(0)->GetSingleFrame(frame, pose.data(), def->GetChannelJoints(0),
			def->NumJointsOnChannel(0));
		return pose;
	}
	std::vector<int> Parents() { return std::vector<int>(def->JointParents(), def->JointParents() + def->NumJoints()); }
	void ExpectFrame(const std::vector<Xform> &expected, const char *what) {
		int num;
		kaJointMat *joints;
		animator.GetJoints(&num, &joints);
		ASSERT_EQ(size_t(num), expected.size());
		for (int j = 0; j < num; j++) {
			const kaMat3 axis = joints[j].ToMat3();
			const kaMat3 want = AsAxis(expected[size_t(j)]);
			const kaVec3 pos = joints[j].ToVec3();
			for (int i = 0; i < 3; i++) {
				EXPECT_NEAR(pos[i], expected[size_t(j)].t[i], 2e-4) << what << " joint " << j << " axis " << i;
				for (int k = 0; k < 3; k++) {
					EXPECT_NEAR(axis[i][k], want[i][k], 2e-5f) << what << " joint " << j;
				}
			}
		}
	}

	anim_test::FigureModel *mesh = nullptr;
	const kaDeclModelDef *def = nullptr;
	AnimEntity ent;
	kaAnimator animator;
};

TEST_F(Frame, EveryModifierKindOnTheRootAndOnTheChildOfAModifiedParent) {
	const jointModTransform_t kinds[] = {JMT_NONE, JMT_LOCAL, JMT_LOCAL_OVERRIDE, JMT_WORLD, JMT_WORLD_OVERRIDE};
	const char *names[] = {"none", "local", "local override", "world", "world override"};
	animator.SetFrame(ANIMCHANNEL_ALL, MOVE, 3, 0, 0);  // frame index 2: everything turned and moved
	const std::vector<kaJointQuat> pose = ClipFrame(MOVE, 2);
	const Xform rootAxis = Turn(0, 0, 1, 25), hipsAxis = Turn(0.6, 0, 0.8, -50), chestAxis = Turn(0, 1, 0, 15);
	int time = 0;
	for (const jointModTransform_t axisKind : kinds) {
		for (const jointModTransform_t posKind : kinds) {
			const std::string what = std::string("axis ") + names[axisKind] + ", position " + names[posKind];
			// the root; the hips under it; the chest's grandchild the head unmodified in between
			const std::vector<Modifier> mods = {
				{0, axisKind, posKind, rootAxis, {4, -3, 2}},
				{1, axisKind, posKind, hipsAxis, {1, 2, -5}},
				{3, JMT_LOCAL, JMT_LOCAL, chestAxis, {0, 1, 0}},
			};
			for (const Modifier &m : mods) {
				animator.SetJointAxis(m.joint, m.axisKind, AsAxis(m.axis));
				animator.SetJointPos(m.joint, m.posKind,
					kaVec3(float(m.pos[0]), float(m.pos[1]), float(m.pos[2])));
			}
			ASSERT_TRUE(animator.CreateFrame(++time, false)) << what;
			ExpectFrame(Skin(pose, Parents(), mods, def->GetVisualOffset()), what.c_str());
		}
	}
}

TEST_F(Frame, AModifierAloneBuildsOnTheDefaultPose) {
	const std::vector<kaJointQuat> pose(def->GetDefaultPose(), def->GetDefaultPose() + def->NumJoints());
	const std::vector<Modifier> mods = {{2, JMT_WORLD_OVERRIDE, JMT_WORLD_OVERRIDE, Turn(1, 0, 0, 90), {7, 7, 7}}};
	animator.SetJointAxis(2, JMT_WORLD_OVERRIDE, AsAxis(mods[0].axis));
	animator.SetJointPos(2, JMT_WORLD_OVERRIDE, kaVec3(7, 7, 7));
	ASSERT_TRUE(animator.CreateFrame(0, false));
	ExpectFrame(Skin(pose, Parents(), mods, def->GetVisualOffset()), "default pose");

	// the same time again builds nothing, unless forced or the skeleton is drawn
	EXPECT_FALSE(animator.CreateFrame(0, false));
	EXPECT_TRUE(animator.CreateFrame(0, true));
	anims.skipping = true;
	EXPECT_FALSE(animator.CreateFrame(5, true));  // nothing while a cinematic is skipped
}

TEST_F(Frame, TheWholeBodyLeavesRoomForTheChannelsAndTheEyelidsOverrideAll) {
	// the body at half weight: the torso's anim takes 1 / (0.5 + 1) of its joints
	animator.SetFrame(ANIMCHANNEL_ALL, MOVE, 3, 0, 0);
	animator.CurrentAnim(ANIMCHANNEL_ALL)->SetWeight(0.5f, 0, 0);
	animator.SetFrame(ANIMCHANNEL_TORSO, LIFT, 3, 0, 0);
	animator.SetFrame(ANIMCHANNEL_EYELIDS, BLINK, 3, 0, 0);
	ASSERT_TRUE(animator.CreateFrame(0, false));
	std::vector<kaJointQuat> expected = ClipFrame(MOVE, 2);
	const std::vector<kaJointQuat> lift = ClipFrame(LIFT, 2);
	for (int j : {2, 3}) {  // the chest and the head
		expected[j].q.Slerp(expected[j].q, lift[j].q, 2.0f / 3.0f);
		expected[j].t.Lerp(expected[j].t, lift[j].t, 2.0f / 3.0f);
	}
	expected[4] = ClipFrame(BLINK, 2)[4];  // the eyelids' own weight of 1 over the rest
	ExpectFrame(Skin(expected, Parents(), {}, def->GetVisualOffset()), "half and half");
}

TEST_F(Frame, AFullyWeightedBodyLeavesOnlyTheEyelidsToBlend) {
	// the trace of the blending shows which channels were looked at
	UseEngineCVars()->SetCVarInteger("g_debugAnim", ent.number);
	animator.CycleAnim(ANIMCHANNEL_ALL, MOVE, 0, 0);
	animator.CycleAnim(ANIMCHANNEL_TORSO, LIFT, 0, 0);
	animator.CycleAnim(ANIMCHANNEL_EYELIDS, BLINK, 0, 0);
	services.common.printed.clear();
	ASSERT_TRUE(animator.CreateFrame(20, false));
	const std::string &trace = services.common.printed;
	EXPECT_EQ(trace.find("---------------\n0: entity 'ent':\nmodel 'models/box.md5mesh':\n"), 0u) << trace;
	EXPECT_NE(trace.find("  all: 'move', 0.480, 100.00%\n"), std::string::npos) << trace;
	EXPECT_NE(trace.find("  eyelids: 'blink', 0.480, 100.00%\n"), std::string::npos) << trace;
	EXPECT_EQ(trace.find("torso"), std::string::npos) << trace;

	// without the body the channels without anims say so; one the model lacks says nothing
	animator.Clear(ANIMCHANNEL_ALL, 40, 0);
	services.common.printed.clear();
	ASSERT_TRUE(animator.CreateFrame(40, false));
	EXPECT_NE(trace.find("  torso: 'lift'"), std::string::npos) << trace;
	EXPECT_NE(trace.find("0: legs using default pose in model 'models/box.md5mesh'\n"), std::string::npos) << trace;
	EXPECT_EQ(trace.find("head using"), std::string::npos) << trace;
	cvarSystem->SetCVarInteger("g_debugAnim", -1);
}

TEST_F(Frame, AFiguresPoseLocksItsJointsAndTheirAncestors) {
	// the pose drives the head: the chest, the hips and the root above it are
	// held at the pose's frame, the lid below follows the head, the tail is the anim's
	animator.SetFrame(ANIMCHANNEL_ALL, MOVE, 3, 0, 0);
	animator.InitAFPose();
	const Xform headAxis = Turn(0, 0, 1, 90);
	animator.SetAFPoseJointMod(3, AFJM_BOTH, AsAxis(headAxis), kaVec3(5, 6, 7));
	animator.SetAFPoseJointMod(3, AFJM_BOTH, AsAxis(headAxis), kaVec3(5, 6, 7));  // once only
	const kaBounds figureBounds(kaVec3(-5, -5, -5), kaVec3(5, 5, 5));
	animator.FinishAFPose(LIFT, figureBounds, 500);
	EXPECT_TRUE(animator.IsAnimating(500));
	EXPECT_TRUE(animator.FrameHasChanged(500));

	ASSERT_TRUE(animator.CreateFrame(40, false));
	int num;
	kaJointMat *joints;
	animator.GetJoints(&num, &joints);
	const kaVec3 offset = def->GetVisualOffset();
	EXPECT_TRUE(joints[3].ToVec3().Compare(kaVec3(5, 6, 7) + offset, 1e-4f));
	EXPECT_TRUE(joints[3].ToMat3().Compare(AsAxis(headAxis), 1e-5f));
	const std::vector<Xform> still = Skin(ClipFrame(LIFT, 0), Parents(), {}, offset);
	for (int j : {0, 1, 2}) {
		EXPECT_TRUE(joints[j].ToMat3().Compare(AsAxis(still[size_t(j)]), 1e-5f)) << j;
		EXPECT_NEAR(joints[j].ToVec3().x, still[size_t(j)].t[0], 1e-4) << j;
	}
	EXPECT_TRUE(joints[4].ToVec3().Compare(kaVec3(5, 6, 7) + offset + kaVec3(0, 2, 2) * AsAxis(headAxis), 1e-4f));
	const kaVec3 tail(float(still[5].t[0]), float(still[5].t[1]), float(still[5].t[2]) + 5.0f);
	EXPECT_TRUE(joints[5].ToVec3().Compare(tail, 1e-4f));

	kaBounds b;
	ASSERT_TRUE(animator.GetBounds(40, b));
	EXPECT_LE(b[0].x, -5 + offset.x);  // the figure's bounds joined the anim's
	EXPECT_GE(b[1].z, 5 + offset.z);

	// without the pose the anim alone again
	animator.ClearAFPose();
	ASSERT_TRUE(animator.CreateFrame(40, false));
	EXPECT_FALSE(joints[3].ToVec3().Compare(kaVec3(5, 6, 7) + offset, 1e-2f));
}

TEST_F(Frame, BoundsAreKeptForWhenNothingMoves) {
	kaBounds b;
	ASSERT_TRUE(animator.GetBounds(0, b));  // a fresh animator: the model's
	EXPECT_TRUE(b.Compare(mesh->Bounds(nullptr)));
	animator.PlayAnim(ANIMCHANNEL_ALL, MOVE, 0, 0);
	ASSERT_TRUE(animator.GetBounds(40, b));
	const kaBounds moving = b;
	EXPECT_NE(moving, mesh->Bounds(nullptr));
	ASSERT_TRUE(animator.GetBounds(1000, b));  // ended: the last bounds
	EXPECT_EQ(b, moving);

	mesh->bounds.Clear();
	kaAnimator fresh;
	ASSERT_TRUE(fresh.SetModel("m"));
	EXPECT_FALSE(fresh.GetBounds(0, b));
	EXPECT_EQ(b, kaBounds(kaVec3(0, 0, 0), kaVec3(0, 0, 0)));
}

TEST_F(Frame, TheRootsMovementAndSingleJoints) {
	animator.CycleAnim(ANIMCHANNEL_ALL, MOVE, 0, 0);
	kaVec3 delta;
	animator.GetDelta(20, 20, delta);
	EXPECT_EQ(delta, kaVec3(0, 0, 0));
	animator.GetDelta(0, 40, delta);
	EXPECT_TRUE(delta.Compare(kaVec3(9.6f, 4.8f, 0), 1e-3f));
	kaVec3 origin;
	animator.GetOrigin(40, origin);
	EXPECT_TRUE(origin.Compare(kaVec3(9.6f + 1, 4.8f - 2, 3), 1e-3f));
	kaMat3 turn;
	EXPECT_FALSE(animator.GetDeltaRotation(0, 40, turn));  // no anim says it turns
	EXPECT_TRUE(turn.Compare(mat3_identity));

	kaVec3 offset;
	kaMat3 axis;
	EXPECT_FALSE(animator.GetJointTransform(6, 40, offset, axis));
	ASSERT_TRUE(animator.GetJointTransform(3, 40, offset, axis));
	int num;
	kaJointMat *joints;
	animator.GetJoints(&num, &joints);
	EXPECT_EQ(offset, joints[3].ToVec3());
	ASSERT_TRUE(animator.GetJointLocalTransform(3, 40, offset, axis));
	// the head relative to the chest: the clip's own pose between its frames
	const kaMat3 chestT = joints[2].ToMat3().Transpose();
	EXPECT_TRUE(offset.Compare((joints[3].ToVec3() - joints[2].ToVec3()) * chestT, 1e-4f));
	EXPECT_TRUE(axis.Compare(joints[3].ToMat3() * chestT, 1e-5f));
}

TEST_F(Frame, ASkeletonLargerThanTheStackScratchIsBuiltOnTheHeap) {
	const int length = 300;
	kaMd5Figure chain = anim_test::Chain(length);
	chain.anims.push_back({"wave", 3, 24, {}});
	md5FigureMotion_t turn;
	turn.joint = length - 1;
	turn.turn = true;
	turn.toDegrees = 90;
	chain.anims.back().motions.push_back(turn);
	AddFigure("chain", chain);
	Add("def/chain.def", "model chain {\nmesh models/chain.md5mesh\nanim wave models/chain_wave.md5anim\n}\n");
	declManager->Shutdown();
	Boot();
	kaAnimator big;
	ASSERT_TRUE(big.SetModel("chain")) << Warnings();
	big.SetFrame(ANIMCHANNEL_ALL, 1, 3, 0, 0);
	big.SetJointPos(length - 2, JMT_WORLD_OVERRIDE, kaVec3(0, 0, 1));
	ASSERT_TRUE(big.CreateFrame(0, false));
	kaVec3 offset;
	kaMat3 axis;
	ASSERT_TRUE(big.GetJointTransform(length - 1, 0, offset, axis));
	EXPECT_TRUE(offset.Compare(kaVec3(0, 0, 11), 1e-4f));
	// the quarter turn of the wave: the rows of the quaternion's matrix
	EXPECT_TRUE(axis.Compare(kaMat3(0, -1, 0, 1, 0, 0, 0, 0, 1), 1e-5f));
}

}  // namespace
