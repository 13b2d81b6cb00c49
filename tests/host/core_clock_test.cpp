// The virtual frame clock: frames at the frame rate, continuous across rate changes.
#include <gtest/gtest.h>

#include "host/libretro_host.h"

TEST(FrameClock, CountsFramesAtTheFrameRate) {
	struct Step {
		int fps;      // 0: keep the rate
		int frames;   // then run this many
		int64_t us;   // the clock afterwards
	};
	struct Case {
		const char *name;
		std::vector<Step> steps;
	};
	const Case cases[] = {
		{"starts at 16 ms", {{0, 0, 16000}}},
		{"60 fps", {{0, 3, 66000}}},
		{"144 fps truncates each reading, never accumulates", {{144, 1, 22944}, {0, 143, 1016000}}},
		{"a rate change folds the old rate into the base", {{0, 30, 516000}, {120, 0, 516000}, {0, 1, 524333}}},
		{"fps below 1 counts as 60 and changes nothing", {{0, 30, 516000}, {-5, 0, 516000}, {0, 3, 566000}}},
		{"back and forth", {{50, 50, 1016000}, {60, 60, 2016000}, {50, 1, 2036000}}},
	};
	for (const Case &c : cases) {
		kaFrameClock clock;
		uint64_t frames = 0;
		for (const Step &s : c.steps) {
			if (s.fps) clock.SetFramerate(s.fps);
			for (int i = 0; i < s.frames; i++) clock.AdvanceFrame();
			frames += static_cast<uint64_t>(s.frames);
			EXPECT_EQ(clock.Microseconds(), s.us) << c.name;
		}
		EXPECT_EQ(clock.FrameCount(), frames) << c.name;
	}
}

TEST(FrameClock, SystemMillisecondsFollowTheClock) {
	// nothing has advanced the core's clock in this process
	EXPECT_EQ(sys->Core_MicrosecondsPrecise(), 16000);
	EXPECT_EQ(sys->GetMilliseconds(), 16);
	Core_AdvanceFrame();
	EXPECT_EQ(sys->Core_FrameCount(), 1u);
	EXPECT_EQ(sys->GetMilliseconds(), 32);  // 16000 + 16666 us
	EXPECT_EQ(sys->Core_RealMicroseconds(), 0) << "no performance interface";
}
