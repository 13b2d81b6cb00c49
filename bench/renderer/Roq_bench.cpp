// RoQ frames decoded per second at 512 x 512: every frame mixes codebook
// blocks, motion copies, quarters of all four kinds and untouched blocks, and
// each frame chunk comes with a full codebook, as an encoder writes them.
#include <benchmark/benchmark.h>

#include "fuzz/MemoryFileSystem.h"
#include "fuzz/QuietCommon.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "renderer/material/Cinematic.h"
#include "support/RoqWriter.h"

namespace {

using tavro_test::RoqFrameCodes;
using tavro_test::RoqWriter;

const int kSide = 512, kFrames = 60;

// Writes the whole movie into a string: a size, then for each frame both codebooks and the block
// codes.
std::string Movie() {
	RoqWriter w(30);
	w.Size(kSide, kSide);
	std::vector<std::array<uint8_t, 6>> twos(256);
	std::vector<std::array<uint8_t, 4>> fours(256);
	for (int k = 0; k < 256; k++) {
		// The products wrap to a byte: for k = 40, k * 7 is 280 and is stored as 24.
		twos[size_t(k)] = {uint8_t(k), uint8_t(255 - k), uint8_t(k * 7), uint8_t(k * 13), uint8_t(k * 3), uint8_t(k * 5)};
		// Each entry names four neighbouring two-by-two entries, wrapping at the end: entry 255
		// holds 255, 0, 1, 2.
		fours[size_t(k)] = {uint8_t(k), uint8_t(k + 1), uint8_t(k + 2), uint8_t(k + 3)};
	}
	// One code per 8 x 8 block: 64 * 64 = 4096 a frame.
	const int blocks = (kSide / 8) * (kSide / 8);
	for (int f = 0; f < kFrames; f++) {
		w.Books(twos, fours);
		RoqFrameCodes codes;
		for (int b = 0; b < blocks; b++) {
			// Adding the frame number moves the pattern on by one block a frame, so each block
			// meets all five cases in five frames.
			switch ((b + f) % 5) {
			case 0: codes.Code(0); break;
			// Motion stays small, -2 to 2 across and -1 to 1 down.
			case 1: codes.Code(1).Byte(RoqFrameCodes::Motion((b % 5) - 2, (f % 3) - 1)); break;
			case 2: codes.Code(2).Byte(b & 255); break;
			case 3:
				// Splits the block into quarters, one of each kind: a codebook entry, a motion
				// copy, four separate entries, and one left untouched.
				codes.Code(3).Code(2).Byte(b & 255).Code(1).Byte(0x88).Code(3);
				for (int n = 0; n < 4; n++) codes.Byte((b + n) & 255);
				codes.Code(0);
				break;
			default: codes.Code(2).Byte((b * 7) & 255); break;
			}
		}
		w.Frame(codes);
	}
	w.Chunk(RQ_AUDIO_MONO, 0, "");
	return w.bytes;
}

void BM_RoqDecode512(benchmark::State &state) {
	static QuietCommon quiet;
	static MemoryFileSystem files;
	// Static, so the movie is written once however often the benchmark is entered.
	static const std::string movie = Movie();
	kaCommon *oldCommon = common;
	kaFileSystem *oldFiles = fileSystem;
	common = &quiet;
	fileSystem = &files;
	files.SetFile(reinterpret_cast<const uint8_t *>(movie.data()), movie.size());
	kaCinematic::InitCinematic();
	kaCinematicLocal player;
	// Starts at the end, so that the first pass opens the movie.
	int frame = kFrames;
	for (auto _ : state) {
		// Frames 1 to 59 are timed, asked for at 34 to 1967 ms; then the movie is reopened outside
		// the timing and the clock starts over.
		if (frame >= kFrames) {
			state.PauseTiming();
			player.InitFromFile("bench.roq", true);
			frame = 1;
			state.ResumeTiming();
		}
		// frame chunk f + 1 is due just after f / 30 seconds
		benchmark::DoNotOptimize(player.ImageForTime(frame * 1000 / 30 + 1).image);
		frame++;
	}
	state.SetItemsProcessed(state.iterations());
	state.SetLabel("items are frames");
	// The player is closed and the cinematics shut down while the quiet common object and the
	// memory files are still installed.
	player.Close();
	kaCinematic::ShutdownCinematic();
	common = oldCommon;
	fileSystem = oldFiles;
}
BENCHMARK(BM_RoqDecode512)->Unit(benchmark::kMicrosecond);

}  // namespace
