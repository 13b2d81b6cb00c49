// Any bytes as the game's reliable messages a client receives from its
// server, then the entity events they queued delivered at the client's
// time. The input is records back to back, each a 16-bit little-endian
// length and that many bytes, one message each. The client has the
// entities of the fuzz class in slots 32 to 39 and no map; a map restart
// (message 11), which reloads the map, is left out. Whatever the bytes,
// each message ends in its effect, a warning or the game error that ends
// the client's map, never in a read outside a message or an event's
// parameters, an index outside a table, a crash or a hang.
#include "GameNetFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	StartGameNetFuzz();
	gameLocal.time = 1000;
	gameLocal.realClientTime = 1000;
	size_t at = 0;
	bool running = true;
	kaBitMsg msg;
	for (int n = 0; running && n < 64 && NextRecord(data, size, at, msg); n++) {
		if (msg.GetSize() > 0 && static_cast<const kaBitMsg &>(msg).GetData()[0] == GAME_RELIABLE_MESSAGE_RESTART) {
			continue;
		}
		running = GameNetStep([&] { gameLocal.ClientProcessReliableMessage(0, msg); });
	}
	if (running) {
		GameNetStep([] { gameLocal.ClientProcessEntityNetworkEventQueue(); });
	}
	EndGameNetFuzz();
	return 0;
}
