#include "vesk/edit/MapSaveCommands.h"

#include "kalib/MapFile.h"
#include "vesk/edit/EditEntities.h"
#include "vesk/Game_local.h"
#include "vesk/af/AFEntity.h"
#include "vesk/entities/Light.h"
#include "vesk/player/Player.h"
#include "vesk/world/Moveable.h"

namespace {

// The local player of a running single player game or server.
kaPlayer *LocalPlayer() {
	kaEntity *player = gameLocal.GetLocalPlayer();
	if (!player || !player->IsType(kaPlayer::Type) || gameLocal.isClient) {
		return nullptr;
	}
	return static_cast<kaPlayer *>(player);
}

// The level's map, read with its brushes so that writing it keeps them;
// with the command's cheat guard. Null when either fails.
kaMapFile *EditedMap() {
	if (!gameLocal.CheatsOk(true)) {
		return nullptr;
	}
	kaMapFile *map = gameLocal.GetLevelMap();
	if (!map) {
		gameLocal.Printf("no map file for %s\n", gameLocal.GetMapName());
	}
	return map;
}

// The map is written to its own name, or to "maps/" and the argument; the
// file system refuses a name that would leave the game's folders.
void WriteMap(kaMapFile *map, const kaCmdArgs &args) {
	const kaStr name = args.Argc() > 1 ? kaStr("maps/") + args.Argv(1) : kaStr(map->GetName());
	map->Write(name.c_str(), ".map");
}

// The map entity named as the live entity; a new one, with the live entity
// renamed to its definition's first free "<def>_<n>", when there is none.
kaMapEntity *MapEntityFor(kaMapFile *map, kaEntity *ent) {
	if (kaMapEntity *mapEnt = map->FindEntity(ent->GetName())) {
		return mapEnt;
	}
	kaMapEntity *mapEnt = new kaMapEntity;
	map->AddEntity(mapEnt);
	const char *def = ent->GetEntityDefName();
	for (int n = 0; n < 9999; n++) {
		const char *name = va("%s_%d", def, n);
		if (!gameLocal.FindEntity(name)) {
			ent->SetName(name);
			break;
		}
	}
	mapEnt->keyValues.Set("classname", def);
	mapEnt->keyValues.Set("name", ent->GetName());
	return mapEnt;
}

void SaveMoveable(kaMapFile *map, kaEntity *ent) {
	kaMapEntity *mapEnt = MapEntityFor(map, ent);
	mapEnt->keyValues.Set("origin", ent->GetPhysics()->GetOrigin().ToString(8));
	mapEnt->keyValues.Set("rotation", ent->GetPhysics()->GetAxis().ToString(8));
}

bool IsRagdoll(const kaEntity *ent) {
	return ent->IsType(kaAFEntity_Generic::Type) || ent->IsType(kaAFEntity_WithAttachedHead::Type);
}

void SaveRagdoll(kaMapFile *map, kaEntity *ent) {
	kaDict pose;
	static_cast<kaAFEntity_Base *>(ent)->SaveState(pose);
	MapEntityFor(map, ent)->keyValues.Copy(pose);
}

}  // namespace

void Cmd_SaveSelected_f(const kaCmdArgs &args) {
	kaPlayer *player = LocalPlayer();
	kaMapFile *map = player ? EditedMap() : nullptr;
	if (!map) {
		return;
	}
	kaEntity *selected = player->dragEntity.GetSelected();
	if (!selected) {
		gameLocal.Printf("no entity selected, set g_dragShowSelection 1 to show the current selection\n");
		return;
	}
	if (selected->IsType(kaMoveable::Type)) {
		SaveMoveable(map, selected);
	} else if (IsRagdoll(selected)) {
		SaveRagdoll(map, selected);
	} else {
		MapEntityFor(map, selected);
	}
	WriteMap(map, args);
}

void Cmd_DeleteSelected_f(const kaCmdArgs &) {
	kaPlayer *player = LocalPlayer();
	if (player && gameLocal.CheatsOk(true)) {
		player->dragEntity.DeleteSelected();
	}
}

void Cmd_SaveMoveables_f(const kaCmdArgs &args) {
	kaMapFile *map = EditedMap();
	if (!map) {
		return;
	}
	for (kaEntity *ent : gameLocal.entities) {
		if (ent && ent->IsType(kaMoveable::Type) && !ent->IsBound() && !ent->IsAtRest()) {
			gameLocal.Warning("map not saved because the moveable entity %s is not at rest", ent->GetName());
			return;
		}
	}
	for (kaEntity *ent : gameLocal.entities) {
		if (ent && ent->IsType(kaMoveable::Type) && !ent->IsBound()) {
			SaveMoveable(map, ent);
		}
	}
	WriteMap(map, args);
}

void Cmd_SaveRagdolls_f(const kaCmdArgs &args) {
	kaMapFile *map = EditedMap();
	if (!map) {
		return;
	}
	for (kaEntity *ent : gameLocal.entities) {
		if (!ent || !IsRagdoll(ent) || ent->IsBound()) {
			continue;
		}
		if (!ent->IsAtRest()) {
			gameLocal.Warning("the articulated figure for entity %s is not at rest", ent->GetName());
		}
		SaveRagdoll(map, ent);
	}
	WriteMap(map, args);
}

void Cmd_BindRagdoll_f(const kaCmdArgs &) {
	kaPlayer *player = LocalPlayer();
	if (player && gameLocal.CheatsOk(true)) {
		player->dragEntity.BindSelected();
	}
}

void Cmd_UnbindRagdoll_f(const kaCmdArgs &) {
	kaPlayer *player = LocalPlayer();
	if (player && gameLocal.CheatsOk(true)) {
		player->dragEntity.UnbindSelected();
	}
}

void Cmd_SaveLights_f(const kaCmdArgs &args) {
	kaMapFile *map = EditedMap();
	if (!map) {
		return;
	}
	for (kaEntity *ent : gameLocal.entities) {
		if (ent && ent->IsType(kaLight::Type)) {
			kaDict state;
			static_cast<kaLight *>(ent)->SaveState(&state);
			MapEntityFor(map, ent)->keyValues.Copy(state);
		}
	}
	WriteMap(map, args);
}

void Cmd_SaveParticles_f(const kaCmdArgs &args) {
	kaMapFile *map = EditedMap();
	if (!map) {
		return;
	}
	for (kaEntity *ent : gameLocal.entities) {
		if (!ent) {
			continue;
		}
		const kaStr model = ent->spawnArgs.GetString("model");
		if (model.Find(".prt") <= 0) {
			continue;
		}
		// only emitters the map already has; none is made or renamed
		if (kaMapEntity *mapEnt = map->FindEntity(ent->GetName())) {
			kaDict state;
			state.Set("model", model.c_str());
			state.Set("origin", ent->GetPhysics()->GetOrigin().ToString(2));
			mapEnt->keyValues.Copy(state);
		}
	}
	WriteMap(map, args);
}
