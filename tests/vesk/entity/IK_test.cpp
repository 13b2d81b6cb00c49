// The IK base: the two-bone solver and the bone frame on exact cases, and
// an entity without an animated model leaving the IK off with its warning.
#include "EntityFixture.h"
#include "vesk/IK.h"
#include "vesk/SysCvar.h"

namespace {

void ExpectNear(const kaVec3 &a, const kaVec3 &b) {
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(a[i], b[i], 1e-3f) << i;
	}
}

TEST(IKSolver, TwoBonesMeetTheirEndsOrGiveTheMidpoint) {
	kaLib::Init();
	struct Case {
		kaVec3 end, dir;
		bool reached;
		kaVec3 joint;
	};
	const Case cases[] = {
		{{5, 0, 0}, {0, 1, 0}, true, {1.8f, 2.4f, 0}},
		{{5, 0, 0}, {1, 1, 0}, true, {1.8f, 2.4f, 0}},  // only the part across the chain counts
		{{8, 0, 0}, {0, 1, 0}, false, {4, 0, 0}},        // too far apart
		{{0.5f, 0, 0}, {0, 1, 0}, false, {0.25f, 0, 0}},  // closer than 4 - 3
	};
	for (const Case &c : cases) {
		kaVec3 joint;
		EXPECT_EQ(kaIK::SolveTwoBones(vec3_origin, c.end, c.dir, 3.0f, 4.0f, joint), c.reached) << c.end.x;
		ExpectNear(joint, c.joint);
	}

	kaMat3 axis;
	EXPECT_NEAR(kaIK::GetBoneAxis(vec3_origin, kaVec3(0, 0, 2), kaVec3(1, 0, 0), axis), 2.0f, 1e-4f);
	ExpectNear(axis[0], kaVec3(0, 0, 1));
	ExpectNear(axis[1], kaVec3(1, 0, 0));
	ExpectNear(axis[2], kaVec3(0, -1, 0));
	kaLib::ShutDown();
}

class IKTest : public EntityTest {};

TEST_F(IKTest, AnEntityWithoutAnimatorLeavesTheIKOff) {
	Start();
	Recorder *ent = Make({{"name", "statue"}, {"origin", "1 2 3"}});
	kaIK ik;
	logged.clear();
	EXPECT_FALSE(ik.Init(ent, "ik_pose", vec3_origin));
	EXPECT_TRUE(Printed("kaIK::Init: IK for entity 'statue' at (1 2 3) has no model set.")) << logged;
	EXPECT_FALSE(ik.IsInitialized());
	EXPECT_FALSE(ik.Init(nullptr, "ik_pose", vec3_origin));
}

}  // namespace
