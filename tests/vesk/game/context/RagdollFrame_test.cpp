// The sample game's ragdoll dropped in the box room, drawn on llvmpipe:
// once its figure rests on the floor, a view straight down onto its chest
// shows the figure's surface where the same view showed the floor before.
#include "BoxRoomFrame.h"
#include "vesk/af/AFEntity.h"

namespace {

using RagdollFrame = BoxRoomFrame;

TEST_F(RagdollFrame, TheRestingRagdollIsDrawnOnTheFloor) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	RunFrames(2);
	const kaMat3 down = kaAngles(90.0f, 0.0f, 0.0f).ToMat3();
	const std::vector<int> figureColour{96, 128, 160};  // the figure's fullbright material

	kaDict args;
	args.Set("classname", "ragdoll_test");
	args.Set("origin", "96 0 16");
	args.Set("rotation", "1 0 0 0 0.70710678 0.70710678 0 -0.70710678 0.70710678");
	kaEntity *ent = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
	ASSERT_TRUE(ent && ent->IsType(kaAFEntity_Generic::Type));
	kaPhysics_AF *phys = static_cast<kaAFEntity_Generic *>(ent)->GetAFPhysics();
	int frames = 0;
	for (; frames < 600 && !phys->IsAtRest(); frames++) {
		RunFrames(1);
	}
	ASSERT_TRUE(phys->IsAtRest()) << "still moving after " << frames << " frames";
	const kaVec3 chest = phys->GetBody("chest")->GetWorldOrigin();
	ASSERT_LT(chest.z, 20.0f) << "lying on the floor";

	const kaVec3 eye = chest + kaVec3(0, 0, 100);
	const std::vector<int> drawn = Middle(eye, down);
	for (int c = 0; c < 3; c++) {
		EXPECT_NEAR(drawn[c], figureColour[c], 3) << c;
	}
	// without the figure the same view shows the floor
	ent->Hide();
	RunFrames(1);
	EXPECT_NE(Middle(eye, down), drawn);
}

}  // namespace
