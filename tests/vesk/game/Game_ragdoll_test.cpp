// The sample game's ragdoll dropped in the box room: its figure falls on
// the room's floor through the real collision model and comes to rest
// lying on it, and the joints the renderer draws it with lie on the floor
// too.
#include <cmath>

#include "SampleMapFixture.h"
#include "vesk/af/AFEntity.h"

namespace {

bool Finite(const kaVec3 &v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST_F(SampleMap, TheSampleRagdollDroppedInTheBoxRoomComesToRestOnTheFloor) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	// tipped over by 45 degrees about x, its feet a little above the floor
	kaDict args;
	args.Set("classname", "ragdoll_test");
	args.Set("name", "doll");
	args.Set("origin", "96 0 16");
	args.Set("rotation", "1 0 0 0 0.70710678 0.70710678 0 -0.70710678 0.70710678");
	kaEntity *ent = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
	ASSERT_TRUE(ent && ent->IsType(kaAFEntity_Generic::Type));
	kaAFEntity_Generic *doll = static_cast<kaAFEntity_Generic *>(ent);
	kaPhysics_AF *phys = doll->GetAFPhysics();
	ASSERT_EQ(phys->GetNumBodies(), 3);
	EXPECT_FALSE(phys->IsAtRest());
	EXPECT_EQ(logged.find("WARNING"), std::string::npos) << logged;

	usercmd_t cmds[MAX_CLIENTS] = {};
	int frames = 0;
	float lowest = 1e9f;
	for (; frames < 600 && !phys->IsAtRest(); frames++) {
		game->RunFrame(cmds);
		for (int i = 0; i < phys->GetNumBodies(); i++) {
			const kaVec3 &origin = phys->GetBody(i)->GetWorldOrigin();
			ASSERT_TRUE(Finite(origin)) << "frame " << frames << " body " << i;
			lowest = std::min(lowest, phys->GetAbsBounds(i)[0].z);
		}
	}
	EXPECT_TRUE(phys->IsAtRest()) << "still moving after " << frames << " frames";
	EXPECT_GT(frames, 10);  // it fell before it rested
	EXPECT_GT(lowest, -2.0f);
	// lying down: every body low over the floor
	for (int i = 0; i < phys->GetNumBodies(); i++) {
		EXPECT_LT(phys->GetAbsBounds(i)[0].z, 4.0f) << phys->GetBody(i)->GetName().c_str();
		EXPECT_LT(phys->GetBody(i)->GetWorldOrigin().z, 20.0f) << phys->GetBody(i)->GetName().c_str();
	}

	// the joints the renderer poses the mesh with, in the world
	kaAnimator *animator = doll->GetAnimator();
	ASSERT_TRUE(animator->CreateFrame(gameLocal.time, true) || animator->NumJoints() > 0);
	int numJoints = 0;
	kaJointMat *joints = nullptr;
	animator->GetJoints(&numJoints, &joints);
	ASSERT_EQ(numJoints, 5);
	const renderEntity_s *re = doll->GetRenderEntity();
	for (int i = 0; i < numJoints; i++) {
		const kaVec3 world = re->origin + joints[i].ToVec3() * re->axis;
		EXPECT_TRUE(Finite(world)) << animator->GetJointName(i);
		EXPECT_GT(world.z, -2.0f) << animator->GetJointName(i);
		EXPECT_LT(world.z, 24.0f) << animator->GetJointName(i);
	}
	// the head joint follows the head body
	const kaVec3 head = re->origin + joints[animator->GetJointHandle("head")].ToVec3() * re->axis;
	EXPECT_LT((head - phys->GetBody("head")->GetWorldOrigin()).Length(), 8.0f);
	EXPECT_EQ(logged.find("WARNING"), std::string::npos) << logged;
}

}  // namespace
