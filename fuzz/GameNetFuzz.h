// What the fuzz targets of a client's game networking share: the real game
// object started once over a few files in memory (no map), made a pure
// client of slot 0 with its declaration indexes known, and for every input
// eight entities of a class of its own in slots 32 to 39 whose state holds
// three delta fields, and the world entity a client's loaded map always has. Every input ends with the entities the input made
// deleted and the network state reset. Holds game classes: include it in
// one source of a target only.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QuietCommon.h"
#include "GameFiles.h"
#include "QuietSys.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "kalib/BitMsg.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Material.h"
#include "vesk/Game_local.h"
#include "vesk/entities/Entity.h"
#include "vesk/world/WorldSpawn.h"

// An entity whose state is an id, a counter and a flag.
class kaFuzzNetEntity : public kaEntity {
public:
	KA_GAME_CLASS(kaFuzzNetEntity);
	kaFuzzNetEntity() { fl.networkSync = true; }
	void WriteToSnapshot(kaBitMsgDelta &msg) const override {
		msg.WriteBits(id, 32);
		msg.WriteDeltaByteCounter(0, counter);
		msg.WriteBits(flag, 1);
	}
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override {
		id = msg.ReadBits(32);
		counter = msg.ReadDeltaByteCounter(0);
		flag = msg.ReadBits(1);
	}
	int id = 0;
	int counter = 0;
	int flag = 0;
};

KA_GAME_CLASS_DEFINE(kaFuzzNetEntity, kaEntity)
KA_GAME_CLASS_END

namespace {

const int FIRST_FUZZ_ENTITY = MAX_CLIENTS;

const int NUM_FUZZ_ENTITIES = 8;

// The game, once per process; the entities and the client's state, once per input.
inline void StartGameNetFuzz() {
	static QuietCommon quiet;
	static GameFiles files;
	static QuietSys clock;
	kaLib::sys = sys = &clock;
	kaLib::common = common = &quiet;
	kaLib::fileSystem = fileSystem = &files;
	static bool started = false;
	if (!started) {
		started = true;
		kaLib::Init();
		files.Add("script/vorn_defs.script", "");
		files.Add("script/vorn_main.script", "void main() {}\n");
		files.Add("def/aas.def", "entityDef aas_types { \"type0\" \"aas48\" }\n");
		kaLib::cvarSystem = cvarSystem;
		cvarSystem->Init();
		// a snapshot may spawn any class, and the ones with a model make
		// surfaces as on a client, whose renderer is always up
		R_InitTriSurfData();
		cmdSystem->Init();
		declManager->Init();
		// the renderer's stand-in for a missing model's material
		static kaMaterial fallback;
		tr.fallbackMaterial = &fallback;
		renderModelManager->Init();
		game->Init();
		cvarSystem->SetCVarBool("net_clientLagOMeter", false);
		// the game and its declarations go before the leak check at exit
		atexit([] {
			game->Shutdown();
			renderModelManager->Shutdown();
			declManager->Shutdown();
		});
	}
	gameLocal.firstFreeEntity = MAX_CLIENTS;
	gameLocal.numEntities = MAX_CLIENTS;
	gameLocal.InitAsyncNetwork();
	gameLocal.InitLocalClient(0);
	gameLocal.InitClientDeclRemap(0);
	for (int i = 0; i < NUM_FUZZ_ENTITIES; i++) {
		kaDict args;
		args.Set("spawn_entnum", va("%d", FIRST_FUZZ_ENTITY + i));
		gameLocal.SpawnEntityType(kaFuzzNetEntity::Type, &args);
	}
	kaDict worldArgs;
	worldArgs.Set("spawn_entnum", va("%d", ENTITYNUM_WORLD));
	gameLocal.SpawnEntityType(kaWorldspawn::Type, &worldArgs);
}

// The next record of the input at `at` (a 16-bit little-endian length and
// that many bytes, cut at the input's end) as a message to read; false at the end.
inline bool NextRecord(const uint8_t *data, size_t size, size_t &at, kaBitMsg &msg) {
	if (at + 2 > size) {
		return false;
	}
	size_t length = data[at] | (size_t(data[at + 1]) << 8);
	at += 2;
	if (length > size - at) {
		length = size - at;
	}
	msg.Init(data + at, int(length));
	msg.SetSize(int(length));
	msg.ResetRead();
	at += length;
	return true;
}

// Runs the step; a game error (the end of the client's map) ends the input.
template <class F>
inline bool GameNetStep(F step) {
	try {
		step();
	} catch (const kaException &) {
		return false;
	}
	return true;
}

// Every entity goes, and with them the events and states the input left.
inline void EndGameNetFuzz() {
	for (int i = 0; i < MAX_GENTITIES; i++) {
		delete gameLocal.entities[i];
		gameLocal.entities[i] = nullptr;
		gameLocal.spawnIds[i] = -1;
	}
	gameLocal.snapshotEntities.Clear();
	gameLocal.ShutdownAsyncNetwork();
	gameLocal.spawnCount = 1;
	gameLocal.numClients = 0;
}

}  // namespace
