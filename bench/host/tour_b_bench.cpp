// The tour's gallery as a player sees it (the runner: TourFrames.h), the
// player walking down the gallery from the start past the launcher, the
// grabber, the crate, the effects (sparks, a splat, smoke and the beam) and
// the influence's block.
//   ours/frame/tour_b: 480 frames of the walk, from the start to the beam.
#if __has_include("frontend/Frontend.h")

#include "TourFrames.h"

namespace {

void TourFrames(benchmark::State &state) {
	// W held through the measured frames
	tour_frames::RunTourFrames(state, {"tour_b", {}, [](int, unsigned key) { return key == 'w'; }});
}

}  // namespace

TOUR_FRAMES_BENCHMARK(TourFrames, "ours/frame/tour_b");

#endif
