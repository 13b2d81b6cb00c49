// The sample game's box room loaded through the game's map load as the
// session's load steps call it, on the real declaration manager, render
// world and collision model with the files the content build made: the map
// and collision files it reads and writes, the spawn counts it logs, the
// world and the player's start, the tics and shutdown after it, and the
// world's spawn arguments as the renderer reads them.
#include <string>

#include "SampleMapFixture.h"
#include "framework/ContentsFlags.h"
#include "framework/services/GameEdit.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "vesk/SysCvar.h"
#include "vesk/world/Misc.h"
#include "vesk/world/WorldSpawn.h"

namespace {

TEST_F(SampleMap, TheBoxRoomLoadsAFrameAtATimeWithItsWorldAndPlayerStart) {
	ASSERT_TRUE(world->InitFromMap("maps/testbox"));
	logged.clear();
	game->InitFromNewMap("maps/testbox.map", world, nullptr, false, false, 0);
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_STARTUP_MAP);
	EXPECT_NE(logged.find("----- Game Map Init -----\n"), std::string::npos) << logged;
	EXPECT_NE(logged.find("Spawning entities\n"), std::string::npos);
	// the world spawns with the map's start, the rest in the pump's calls
	ASSERT_NE(gameLocal.world, nullptr);
	EXPECT_EQ(gameLocal.entities[ENTITYNUM_WORLD], gameLocal.world);
	EXPECT_EQ(gameLocal.FindEntityUsingDef(nullptr, "info_player_start"), nullptr);

	int calls = 1;
	while (game->InitFromNewMapPump()) {
		calls++;
		ASSERT_LT(calls, 10);
	}
	EXPECT_EQ(calls, 2);
	EXPECT_NE(logged.find("...6 entities spawned, 0 inhibited\n\n==== Processing events ====\n"), std::string::npos)
		<< logged;
	EXPECT_EQ(logged.find("WARNING"), std::string::npos) << logged;
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_ACTIVE);
	EXPECT_STREQ(gameLocal.GetMapName(), "maps/testbox");

	kaEntity *start = gameLocal.FindEntityUsingDef(nullptr, "info_player_start");
	ASSERT_NE(start, nullptr);
	EXPECT_TRUE(start->IsType(kaPlayerStart::Type));
	EXPECT_EQ(start->entityNumber, MAX_CLIENTS);
	EXPECT_EQ(gameLocal.SelectInitialSpawnPoint(nullptr), start);
	// one area, and the start stands in it
	EXPECT_EQ(world->PointInArea(start->spawnArgs.GetVector("origin")), 0);
	ASSERT_NE(gameLocal.locationEntities, nullptr);

	// the collision model was built from the map and written beside it
	EXPECT_NE(logged.find("writing maps/testbox.cm"), std::string::npos) << logged;
	EXPECT_GT(fileSystem->ReadFile("maps/testbox.cm", nullptr), 0);

	// the session's steps after the pump: the player, then ten tics
	game->SpawnPlayer(0);
	kaEntity *player = gameLocal.GetLocalPlayer();
	ASSERT_NE(player, nullptr);
	EXPECT_NE(logged.find("SpawnPlayer: 0\n"), std::string::npos);
	usercmd_t cmds[MAX_CLIENTS] = {};
	for (int i = 0; i < 10; i++) {
		game->RunFrame(cmds);
	}
	EXPECT_EQ(gameLocal.time, 166);
	// it stands on the floor below the start, its eye 68 above its feet,
	// looking along +x
	const renderView_s *view = player->GetRenderView();
	ASSERT_NE(view, nullptr);
	const kaVec3 feet = player->GetPhysics()->GetOrigin();
	EXPECT_NEAR(feet.z, 0.0f, 0.5f);
	EXPECT_EQ(kaVec3(feet.x, feet.y, 0.0f), kaVec3(start->spawnArgs.GetVector("origin").x, 0.0f, 0.0f));
	EXPECT_EQ(view->viewOrigin, feet + kaVec3(0.0f, 0.0f, 68.0f));
	EXPECT_EQ(view->viewAxis[0], kaVec3(1.0f, 0.0f, 0.0f));
	EXPECT_EQ(view->time, 166);
	EXPECT_EQ(world->PointInArea(view->viewOrigin), 0);

	logged.clear();
	game->MapShutdown();
	EXPECT_EQ(gameLocal.world, nullptr);
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_NOMAP);
	// the same map loads again
	game->InitFromNewMap("maps/testbox.map", world, nullptr, false, false, 0);
	while (game->InitFromNewMapPump()) {
	}
	EXPECT_NE(gameLocal.FindEntityUsingDef(nullptr, "info_player_start"), nullptr);
}

// The renderer's end of a level load asks the game, through its editing
// interface, for the entity named "world" and its "allow_nospecular" key.
TEST_F(SampleMap, TheRendererFindsTheWorldAndItsSpawnArgumentsThroughTheGame) {
	LoadBoxRoom();
	ASSERT_NE(gameEdit, nullptr);
	EXPECT_EQ(gameEdit->FindEntity("world"), nullptr) << "the box room's world has no name";
	EXPECT_EQ(gameEdit->EntityGetSpawnArgs(nullptr), nullptr);
	tr.EndLevelLoadFinish();
	EXPECT_FALSE(tr.allowNoSpecular);

	gameLocal.world->SetName("world");
	gameLocal.world->spawnArgs.Set("allow_nospecular", "1");
	EXPECT_EQ(gameEdit->FindEntity("world"), gameLocal.world);
	EXPECT_EQ(gameEdit->EntityGetSpawnArgs(gameLocal.world), &gameLocal.world->spawnArgs);
	logged.clear();
	tr.EndLevelLoadFinish();
	EXPECT_TRUE(tr.allowNoSpecular);
	EXPECT_NE(logged.find("This map allows lights to use the 'nospecular' parm on lights\n"), std::string::npos)
		<< logged;
}

TEST_F(SampleMap, TheClipWorldCoversTheRoomAndTracesMeetItsFloorUntilTheMapShutsDown) {
	ASSERT_TRUE(world->InitFromMap("maps/testbox"));
	game->InitFromNewMap("maps/testbox.map", world, nullptr, false, false, 0);
	while (game->InitFromNewMapPump()) {
	}
	// the physics reaches the game's own clip world, render world and
	// gravity through the game core
	EXPECT_EQ(&gameCore->GetClip(), &gameLocal.clip);
	EXPECT_EQ(gameCore->GetRenderWorld(), world);
	EXPECT_EQ(gameCore->GetGravity(), kaVec3(0.0f, 0.0f, -g_gravity.GetFloat()));
	kaEntity *start = gameLocal.FindEntityUsingDef(nullptr, "info_player_start");
	ASSERT_NE(start, nullptr);
	const kaVec3 origin = start->spawnArgs.GetVector("origin") + kaVec3(0.0f, 0.0f, 8.0f);
	EXPECT_TRUE(gameLocal.clip.GetWorldBounds().ContainsPoint(origin));

	trace_t trace;
	EXPECT_TRUE(gameLocal.clip.Translation(trace, origin, origin - kaVec3(0.0f, 0.0f, 1000.0f), nullptr,
		mat3_identity, CONTENTS_SOLID, nullptr));
	EXPECT_LT(trace.fraction, 1.0f);
	EXPECT_EQ(trace.contact.entityNum, ENTITYNUM_WORLD);
	EXPECT_GT(trace.contact.normal.z, 0.99f);

	// the clip world's box is the last trace model, and the map takes the cache with it
	EXPECT_GT(kaClipModel::TraceModelCacheSize(), 0);
	game->MapShutdown();
	EXPECT_EQ(kaClipModel::TraceModelCacheSize(), 0);
	EXPECT_EQ(gameLocal.clip.DefaultClipModel()->GetTraceModelIndex(), -1);
}

TEST_F(SampleMap, LocationsSpreadOverTheAreasTheyStandIn) {
	ASSERT_TRUE(world->InitFromMap("maps/testbox"));
	Add("maps/testbox.map",
		"Version 2\n{\n\"classname\" \"worldspawn\"\n}\n"
		"{\n\"classname\" \"info_location\"\n\"name\" \"hall\"\n\"origin\" \"0 0 64\"\n}\n"
		"{\n\"classname\" \"info_location\"\n\"name\" \"corner\"\n\"origin\" \"200 200 64\"\n}\n"
		"{\n\"classname\" \"info_location\"\n\"name\" \"outside\"\n\"origin\" \"2000 0 64\"\n}\n");
	logged.clear();
	game->InitFromNewMap("maps/testbox.map", world, nullptr, false, false, 0);
	while (game->InitFromNewMapPump()) {
	}
	EXPECT_NE(logged.find("...4 entities spawned, 0 inhibited"), std::string::npos) << logged;
	EXPECT_NE(logged.find("WARNING: location entity 'corner' overlaps 'hall'"), std::string::npos) << logged;
	EXPECT_NE(logged.find("SpreadLocations: location 'outside' is not in a valid area\n"), std::string::npos);
	kaLocationEntity *location = gameLocal.LocationForPoint(kaVec3(-100, 50, 10));
	ASSERT_NE(location, nullptr);
	EXPECT_STREQ(location->spawnArgs.GetString("name"), "hall");
}

}  // namespace
