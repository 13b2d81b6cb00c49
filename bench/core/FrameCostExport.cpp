// Linked only into the benchmarks' build of the core: the game's frame cost
// counters, switched on and read by the benchmark program through two
// exported functions (the shipped core exports neither and never measures),
// and the server's data checksum for the benchmark's own clients.
#include "bench/core/FrameCostExport.h"

#include "framework/async/AsyncNetwork.h"
#include "vesk/Game_local.h"

extern "C" __attribute__((visibility("default"))) void tavro_frame_cost_start(void) {
	gameLocal.frameCost.Enable(true);
}

extern "C" __attribute__((visibility("default"))) frameCostTotals_t tavro_frame_cost_totals(void) {
	return gameLocal.frameCost.Totals();
}

extern "C" __attribute__((visibility("default"))) int tavro_server_data_checksum(void) {
	return kaAsyncNetwork::server.GetServerDataChecksum();
}
