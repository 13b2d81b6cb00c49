// Any bytes as the game snapshots a client reads from its server. The input
// is records back to back, each a 16-bit little-endian length and that many
// bytes, read as snapshots of sequence 1, 2, ...; after each odd one the
// client applies it, so that later ones are read against it as their base.
// The client has the entities of the fuzz class in slots 32 to 39 and no
// player of its own. Whatever the bytes, every read ends in a result or in
// the game error that ends the client's map, never in a read or write
// outside the per-client tables, a crash or a hang.
#include "GameNetFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	StartGameNetFuzz();
	size_t at = 0;
	kaBitMsg msg;
	for (int sequence = 1; sequence <= 16 && NextRecord(data, size, at, msg); sequence++) {
		if (!GameNetStep([&] { gameLocal.ClientReadSnapshot(0, sequence, sequence, 16 * sequence, 0, 0, msg); })) {
			break;
		}
		if (sequence & 1) {
			gameLocal.ClientApplySnapshot(0, sequence);
		}
	}
	EndGameNetFuzz();
	return 0;
}
