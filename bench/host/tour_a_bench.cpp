// The tour's first map as a player sees it (the runner: TourFrames.h): the
// player placed in the hall just past the glass and walking on along it,
// the bobbing block and the turning bar in view, to the elevator's car at
// the ledge's foot, where the walk ends against the ledge's face.
//   ours/frame/tour_a: 480 frames of the walk, from the glass to the car.
#if __has_include("frontend/Frontend.h")

#include "TourFrames.h"

namespace {

void HallFrames(benchmark::State &state) {
	// W held through the measured frames
	tour_frames::RunTourFrames(state,
		{"tour_a", {"setviewpos 40 0 69 0"}, [](int, unsigned key) { return key == 'w'; }});
}

}  // namespace

TOUR_FRAMES_BENCHMARK(HallFrames, "ours/frame/tour_a");

#endif
