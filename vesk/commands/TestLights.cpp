/*
 * Builds a spawn dictionary for a light from the player's view, or walks the spawned entities and
 * deletes lights. The two spawning commands fill in their own keys first, then hand the dictionary
 * to a shared helper that adds the console's key pairs and a free name before it spawns. The two
 * removing commands share a helper that finds the map file entry by the light's name, so it has to
 * run before the delete.
 */
#include "vesk/commands/TestLights.h"

#include <cmath>

#include "framework/services/RenderWorld.h"
#include "kalib/MapFile.h"
#include "vesk/Game_local.h"
#include "vesk/entities/Light.h"
#include "vesk/player/Player.h"

namespace {

// The local player's view when the cheat guard passes; null else.
const renderView_s *PlayerView() {
	kaEntity *player = gameLocal.GetLocalPlayer();
	if (!player || gameLocal.isClient || !gameLocal.CheatsOk(false)) {
		return nullptr;
	}
	return player->GetRenderView();
}

// The pairs of arguments from 2 on, then the first name of the pattern no
// entity carries; the light is spawned.
void SpawnTestLight(kaDict &dict, const kaCmdArgs &args, const char *namePattern) {
	// Argument 1 belongs to the command itself. With five arguments, i = 2 sets one pair; at i = 4
	// the test 5 < 5 fails, so a key without a value is dropped.
	for (int i = 2; i + 1 < args.Argc(); i += 2) {
		dict.Set(args.Argv(i), args.Argv(i + 1));
	}
	for (int i = 0; i < MAX_GENTITIES; i++) {
		const char *name = va(namePattern, i);
		// The name is set after the pairs, so a free name found here replaces a "name" given on
		// the console.
		if (!gameLocal.FindEntity(name)) {
			dict.Set("name", name);
			break;
		}
	}
	gameLocal.SpawnEntityDef(dict, nullptr, true);
}

// Takes the light's entity out of the level's map file too, when asked.
void RemoveFromMapFile(const kaEntity *light, bool fromMap) {
	kaMapFile *map = fromMap ? gameLocal.GetLevelMap() : nullptr;
	if (kaMapEntity *mapEnt = map ? map->FindEntity(light->GetName()) : nullptr) {
		map->RemoveEntity(mapEnt);
	}
}

}  // namespace

void Cmd_TestLight_f(const kaCmdArgs &args) {
	const renderView_s *view = PlayerView();
	if (!view) {
		return;
	}
	// Half the view's width at distance 1: a fov_x of 90 gives tan(45) = 1. Right and up both use
	// it, so the light's cross-section is square.
	const float f = std::tan(view->fov_x * 0.5f * kaMath::M_DEG2RAD);
	const kaMat3 &axis = view->viewAxis;
	kaDict dict;
	dict.Set("rotation", mat3_identity.ToString(2));
	dict.Set("origin", view->viewOrigin.ToString(2));
	dict.Set("light_target", axis[0].ToString(2));
	dict.Set("light_right", (-f * axis[1]).ToString(2));
	dict.Set("light_up", (f * axis[2]).ToString(2));
	dict.Set("light_start", (16.0f * axis[0]).ToString(2));
	dict.Set("light_end", (1000.0f * axis[0]).ToString(2));
	if (args.Argc() >= 2) {
		kaStr texture = args.Argv(1);
		texture.DefaultFileExtension(".tga");
		dict.Set("texture", texture.c_str());
	}
	dict.Set("classname", "light");
	SpawnTestLight(dict, args, "spawned_light_%d");
	gameLocal.Printf("Created new light\n");
}

void Cmd_TestPointLight_f(const kaCmdArgs &args) {
	const renderView_s *view = PlayerView();
	if (!view) {
		return;
	}
	kaDict dict;
	dict.Set("origin", view->viewOrigin.ToString(2));
	dict.Set("light", args.Argc() >= 2 ? args.Argv(1) : "300");
	dict.Set("classname", "light");
	SpawnTestLight(dict, args, "light_%d");
	gameLocal.Printf("Created new point light\n");
}

void Cmd_PopLight_f(const kaCmdArgs &args) {
	if (!gameLocal.CheatsOk(true)) {
		return;
	}
	kaLight *newest = nullptr;
	int newestCount = -1;
	for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		// The highest spawn id marks the newest light, whatever its place in the list.
		const int count = gameLocal.spawnIds[ent->entityNumber];
		if (ent->IsType(kaLight::Type) && count > newestCount) {
			newest = static_cast<kaLight *>(ent);
			newestCount = count;
		}
	}
	if (!newest) {
		gameLocal.Printf("No lights to clear.\n");
		return;
	}
	RemoveFromMapFile(newest, args.Argc() > 1);
	gameLocal.Printf("Removing light %i\n", newest->GetLightDefHandle());
	delete newest;
}

void Cmd_ClearLights_f(const kaCmdArgs &args) {
	gameLocal.Printf("Clearing all lights.\n");
	kaEntity *next = nullptr;
	for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = next) {
		// Read before the delete, which takes the node with it.
		next = ent->spawnNode.Next();
		if (ent->IsType(kaLight::Type)) {
			RemoveFromMapFile(ent, args.Argc() > 1);
			delete ent;
		}
	}
}
