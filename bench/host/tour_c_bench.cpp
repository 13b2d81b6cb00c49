// The tour's yard as a player sees it (the runner: TourFrames.h), the
// player walking up to the cart, getting in and driving it down the yard,
// steering right for a while.
//   ours/frame/tour_c: 480 frames, from the start, into the cart and driving.
#if __has_include("frontend/Frontend.h")

#include "TourFrames.h"

namespace {

constexpr int kEnterFrame = 70;  // the use key, once the player stands behind the seat

void YardFrames(benchmark::State &state) {
	// W held throughout but for the frames about the use key (E); D held
	// for a second of the drive
	tour_frames::RunTourFrames(state, {"tour_c", {}, [](int frame, unsigned key) {
		if (key == 'e') return frame == kEnterFrame;
		if (key == 'w') return frame < kEnterFrame - 5 || frame > kEnterFrame + 5;
		if (key == 'd') return frame > 240 && frame < 300;
		return false;
	}});
}

}  // namespace

TOUR_FRAMES_BENCHMARK(YardFrames, "ours/frame/tour_c");

#endif
