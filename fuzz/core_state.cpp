// The shipped core's retro_unserialize as frontends drive it with run-ahead,
// rewind and netplay. The core is started once on the sample game's archive,
// and a state is taken in the box room and one in the lit room. An input picks
// one of the two states, restores it, then lists spoilt copies of it: cut at a
// section boundary or anywhere, lengthened, bytes flipped or overwritten with
// the checksum as it came or made again. Each is handed over several times
// with frames between. Whatever came before, the core keeps running, and the
// picked state then still restores.
#include <encodings/crc32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/SampleGameRun.h"

namespace {

using tavro_test::Frontend;
using tavro_test::FrontendOptions;

uint32_t Little32(const std::vector<uint8_t> &b, size_t at) {
	return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Frames until a map has loaded and its loading screen has gone.
bool RunUntilLoaded(Frontend &fe, size_t from) {
	for (int i = 0; i < 200; i++) {
		if (tavro_test::LineFrom(fe, from, "map load I/O census:") >= 0) {
			fe.Run(75);
			return true;
		}
		fe.Run(1);
	}
	return false;
}

struct Room {
	std::vector<uint8_t> state;
	size_t game = 0;     // the save game's length
	size_t trailer = 0;  // where the trailer starts
};

bool Take(Frontend &fe, Room &room) {
	room.state.resize(fe.Core().serialize_size());
	if (room.state.size() < 64 || !fe.Core().serialize(room.state.data(), room.state.size())) return false;
	const size_t n = room.state.size();
	room.game = Little32(room.state, n - 12);
	room.trailer = n - 28;
	return room.game < room.trailer;
}

struct Core {
	std::unique_ptr<Frontend> fe;
	Room rooms[2];  // the box room, the lit room
};

// The core booted, "New Game" clicked for the box room, its state; then the
// lit room from the console, its state.
Core &TheCore() {
	static Core &core = *new Core;  // its frontend keeps the core loaded to the end
	static TempDir root;
	if (core.fe) return core;
	const std::string archive = tavro_test::CopyOfArchive(root, "base");

	FrontendOptions options;
	options.readFrames = false;
	options.saveDirectory = root / "save";
	options.audioSink = [](const int16_t *, size_t) {};
	core.fe.reset(new Frontend(options));
	Frontend &fe = *core.fe;
	if (!fe.Open(TAVRO_CORE) || !fe.LoadGame(archive.c_str())) {
		fprintf(stderr, "core_state: cannot start the core: %s\n", fe.Error().c_str());
		abort();
	}
	// the game unloaded at the end of the run, as a frontend unloads it,
	// before the core's own objects go at exit; the core stays loaded
	atexit([] { core.fe->UnloadGame(); });
	fe.Run(15);
	fe.input = [&fe](unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
		return port == 0 && device == RETRO_DEVICE_MOUSE && id == RETRO_DEVICE_ID_MOUSE_LEFT && fe.runs >= 16 &&
			fe.runs <= 17;
	};
	if (!RunUntilLoaded(fe, fe.log.size()) || !Take(fe, core.rooms[0])) abort();
	fe.input = nullptr;
	const size_t before = fe.log.size();
	tavro_test::TypeAtConsole(fe, "map testroom");
	if (!RunUntilLoaded(fe, before) || !Take(fe, core.rooms[1])) abort();
	fprintf(stderr, "core_state: box room state %zu bytes, lit room state %zu bytes\n", core.rooms[0].state.size(),
		core.rooms[1].state.size());
	return core;
}

// The input, read a byte or a little-endian number at a time; zeros past its end.
struct Reader {
	const uint8_t *data;
	size_t size;
	size_t at = 0;
	bool More() const { return at < size; }
	uint32_t Byte() { return at < size ? data[at++] : 0; }
	uint32_t Number(int bytes) {
		uint32_t v = 0;
		for (int i = 0; i < bytes; i++) v |= Byte() << (8 * i);
		return v;
	}
};

void Reseal(std::vector<uint8_t> &s) {
	if (s.size() < 8) return;
	const uint32_t crc = encoding_crc32(0, s.data(), uint32_t(s.size() - 8));
	for (int i = 0; i < 4; i++) s[s.size() - 8 + size_t(i)] = uint8_t(crc >> (8 * i));
}

// One spoilt copy of the room's state, as the input says.
std::vector<uint8_t> Spoil(const Room &room, Reader &in) {
	const std::vector<uint8_t> &good = room.state;
	const size_t n = good.size();
	std::vector<uint8_t> s = good;
	const uint32_t op = in.Byte();
	switch (op % 5) {
		case 0: {  // cut at a boundary, or as frontends have been seen to cut
			const size_t cuts[] = {16, 4096, 60000, room.game / 2, room.game, (room.game + room.trailer) / 2,
				room.trailer, n - 12, n - 8, n - 1};
			s.resize(std::min(n, cuts[in.Byte() % (sizeof(cuts) / sizeof(cuts[0]))]));
			break;
		}
		case 1:  // cut anywhere
			s.resize(in.Number(3) % n);
			break;
		case 2: {  // lengthened
			const size_t more = 1 + in.Number(2) % 8192;
			s.resize(n + more, uint8_t(in.Byte()));
			break;
		}
		case 3: {  // bytes flipped inside a section
			const size_t starts[] = {0, room.game, room.trailer};
			const size_t ends[] = {room.game, room.trailer, n};
			const uint32_t section = in.Byte() % 3;
			const size_t span = ends[section] - starts[section];
			for (uint32_t flips = 1 + in.Byte() % 4; flips > 0; flips--) {
				s[starts[section] + in.Number(3) % span] ^= uint8_t(1 + in.Byte() % 255);
			}
			break;
		}
		default: {  // a run of the input's bytes written over the save game
			const size_t at = in.Number(3) % room.game;
			for (size_t i = at, count = in.Byte() % 32; count > 0 && i < room.game; i++, count--) s[i] = uint8_t(in.Byte());
			break;
		}
	}
	if (op & 0x80) Reseal(s);
	return s;
}

}  // namespace

// The GL driver keeps memory of its own to the end of the process.
extern "C" const char *__lsan_default_suppressions() {
	return "leak:_dri.so\nleak:libEGL\nleak:libGLESv2\nleak:libglapi\n";
}

// The start-up, two map loads, before the first input and its time limit.
// The engine keeps what it loads from one input to the next, which the check
// for leaks after each input would take for leaks: only the end of the run is
// checked. The flag goes after the caller's, which libFuzzer reads once this
// returns.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
	static std::vector<char *> args(*argv, *argv + *argc);
	static char noLeaks[] = "-detect_leaks=0";
	args.push_back(noLeaks);
	args.push_back(nullptr);
	*argc = int(args.size()) - 1;
	*argv = args.data();
	TheCore();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	Core &core = TheCore();
	Frontend &fe = *core.fe;
	Reader in{data, size};
	const Room &room = core.rooms[in.Byte() & 1];
	if (!fe.Core().unserialize(room.state.data(), room.state.size())) abort();
	for (int steps = 0; in.More() && steps < 8; steps++) {
		const std::vector<uint8_t> spoilt = Spoil(room, in);
		const uint32_t times = 1 + in.Byte() % 4;
		for (uint32_t i = 0; i < times; i++) {
			fe.Core().unserialize(spoilt.data(), spoilt.size());
			fe.Run(1);
		}
	}
	// the engine is still running and the good state still restores
	if (fe.Core().serialize_size() == 0) abort();
	if (!fe.Core().unserialize(room.state.data(), room.state.size())) abort();
	fe.Run(1);
	fe.log.clear();
	return 0;
}
