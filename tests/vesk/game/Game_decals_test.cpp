// Decals thrown by the game land on the sample box room's floor: the render
// world keeps them on the floor's area model.
#include "SampleMapFixture.h"
#include "renderer/models/ModelDecal.h"
#include "vesk/entities/GameEffects.h"
#include "vesk/SysCvar.h"
#include "vesk/entities/Entity.h"

namespace {

// The area models of the map that carry decals.
int DecalledEntities(kaRenderWorldLocal *world) {
	int n = 0;
	for (int i = 0; i < world->entityDefs.Num(); i++) {
		if (world->entityDefs[i] && world->entityDefs[i]->decals) {
			n++;
		}
	}
	return n;
}

// The decal triangles' indexes over all the map's models.
int DecalIndexes(kaRenderWorldLocal *world) {
	int n = 0;
	for (int i = 0; i < world->entityDefs.Num(); i++) {
		for (const kaRenderModelDecal *d = world->entityDefs[i] ? world->entityDefs[i]->decals : nullptr; d;
			 d = d->next) {
			n += d->tri.numIndexes;
		}
	}
	return n;
}

TEST_F(SampleMap, DecalsAndBloodSplatsLandOnTheBoxRoomFloor) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	kaEntity *player = gameLocal.GetLocalPlayer();
	ASSERT_NE(player, nullptr);
	const kaVec3 feet = player->GetPhysics()->GetOrigin();
	EXPECT_EQ(DecalledEntities(world), 0);

	g_decals.SetBool(false);
	gameLocal.ProjectDecal(feet + kaVec3(0, 0, 8), kaVec3(0, 0, -1), 16.0f, true, 32.0f, "textures/decals/test");
	EXPECT_EQ(DecalledEntities(world), 0) << "g_decals off";
	g_decals.SetBool(true);
	gameLocal.ProjectDecal(feet + kaVec3(0, 0, 8), kaVec3(0, 0, -1), 16.0f, true, 32.0f, "textures/decals/test");
	EXPECT_EQ(DecalledEntities(world), 1) << "the floor's area model";
	const int one = DecalIndexes(world);
	EXPECT_GE(one, 6) << "at least the square's two triangles";

	// a splat thrown from above sweeps to the floor and lands there too
	gameLocal.BloodSplat(feet + kaVec3(48, 0, 40), kaVec3(0, 0, -1), 16.0f, "textures/decals/test");
	const int two = DecalIndexes(world);
	EXPECT_GT(two, one);

	// what entities leave in the world goes through the game while it runs
	ASSERT_NE(gameEffects, &gameEffectsNull);
	gameEffects->BloodSplat(feet + kaVec3(-48, 0, 40), kaVec3(0, 0, -1), 16.0f, "textures/decals/test");
	EXPECT_GT(DecalIndexes(world), two);
	gameEffects->ProjectDecal(feet + kaVec3(0, 48, 8), kaVec3(0, 0, -1), 16.0f, true, 32.0f, "textures/decals/test", 0);
	EXPECT_GT(DecalIndexes(world), two + 5);
}

}  // namespace
