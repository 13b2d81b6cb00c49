// Linked only into the benchmarks' build of the core: the game's frame cost
// counters, switched on and read by the benchmark program through two
// exported functions (the shipped core exports neither and never measures),
// the server's data checksum for the benchmark's own clients, and a digest
// of where the monsters are, for checking that a change keeps their ways.
#include "bench/core/FrameCostExport.h"

#include <cstring>

#include "framework/async/AsyncNetwork.h"
#include "vesk/Game_local.h"
#include "vesk/ai/AI.h"

extern "C" __attribute__((visibility("default"))) void tavro_frame_cost_start(void) {
	gameLocal.frameCost.Enable(true);
}

extern "C" __attribute__((visibility("default"))) frameCostTotals_t tavro_frame_cost_totals(void) {
	return gameLocal.frameCost.Totals();
}

extern "C" __attribute__((visibility("default"))) int tavro_server_data_checksum(void) {
	return kaAsyncNetwork::server.GetServerDataChecksum();
}

extern "C" __attribute__((visibility("default"))) uint64_t tavro_monster_motion_digest(uint64_t digest) {
	// FNV-1a over each monster's number, origin and velocity, bit for bit
	const auto fold = [&](const void *data, size_t size) {
		const unsigned char *bytes = static_cast<const unsigned char *>(data);
		for (size_t i = 0; i < size; i++) {
			digest = (digest ^ bytes[i]) * 1099511628211ull;
		}
	};
	for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		if (!ent->IsType(kaAI::Type)) {
			continue;
		}
		const kaPhysics *physics = ent->GetPhysics();
		const int number = ent->entityNumber;
		const kaVec3 motion[2] = { physics->GetOrigin(), physics->GetLinearVelocity() };
		fold(&number, sizeof(number));
		fold(motion, sizeof(motion));
	}
	return digest;
}
