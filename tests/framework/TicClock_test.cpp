// The tic clock: frontend frames into game tics at any pair of rates.
#include <cstdint>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "framework/UsercmdGen.h"
#include "kalib/services/Common.h"
#include "support/NullGame.h"
#include "support/host/TestHost.h"

namespace {

// The host's frame count.
uint64_t &frames = tavro_test::testHost.frameCount;

// The game's side of the tic rate.
struct RateGame : tavro_test::NullGame {
	// Keeps each rate the clock passes on, in call order, so a test can check both the last value
	// and the number of calls.
	void SetUsercmdRate(int rate) override { rates.push_back(rate); }
	std::vector<int> rates;
};

}  // namespace

namespace {

class TicClockTest : public ::testing::Test {
protected:
	void SetUp() override {
		// The frame count, both rates and the clock are globals shared by all tests, so each test
		// starts from frame 0 at 60 frames and 60 tics.
		frames = 0;
		Com_SetFrameSchedule(60);
		Usercmd_SetRate(60);
		Com_ResetTicClock();
	}
	// Setting up again leaves the 60/60 defaults behind for whatever test runs next.
	void TearDown() override { SetUp(); }
};

TEST_F(TicClockTest, FramesBecomeTicsAtEveryPairOfRates) {
	const struct {
		int frameHz, ticHz, frames;
		int tics;
		float fraction;
	} cases[] = {
		{60, 60, 1, 1, 0.0f},
		{60, 60, 10, 10, 0.0f},
		{120, 60, 1, 0, 0.5f},   // a tic every second frame, half-way between
		{120, 60, 2, 1, 0.0f},
		{144, 60, 1, 0, 60.0f / 144.0f},
		{144, 60, 12, 5, 0.0f},  // 12 frames at 144 Hz are 5 tics at 60
		{30, 60, 1, 2, 0.0f},    // two tics in one frame
		{0, 0, 3, 3, 0.0f},      // below 1 counts as 60
	};
	for (const auto &c : cases) {
		Com_SetFrameSchedule(c.frameHz);
		Usercmd_SetRate(c.ticHz);
		// The clock goes back to zero after both rates are set, so no tic or fraction of the
		// previous pair leaks into this one.
		Com_ResetTicClock();
		// Tics are frames * ticHz / frameHz: 12 * 60 / 144 is 5 with nothing over, while 1 * 60 /
		// 144 gives no tic and a fraction of about 0.417.
		Com_AdvanceTicClock(c.frames);
		EXPECT_EQ(com_ticNumber, c.tics) << c.frameHz << "/" << c.ticHz << " x" << c.frames;
		EXPECT_NEAR(Com_GetTicFraction(), c.fraction, 1e-6) << c.frameHz << "/" << c.ticHz;
		// Time counts in whole milliseconds per tic, so 10 tics at 60 Hz are 160 ms and not 166.
		EXPECT_EQ(com_frameTime, c.tics * usercmd_msec);
	}
}

TEST_F(TicClockTest, ANewScheduleResetsTheAccumulatorTheSameOneDoesNot) {
	Com_SetFrameSchedule(120);
	Com_ResetTicClock();
	Com_AdvanceTicClock(1);
	EXPECT_FLOAT_EQ(Com_GetTicFraction(), 0.5f);
	Com_SetFrameSchedule(120);
	EXPECT_FLOAT_EQ(Com_GetTicFraction(), 0.5f);
	// A rate below 1 becomes 60, which differs from the 120 in force, so the half tic is dropped.
	Com_SetFrameSchedule(-5);
	EXPECT_EQ(Com_FrameSchedule(), 60);
	EXPECT_FLOAT_EQ(Com_GetTicFraction(), 0.0f);
	EXPECT_EQ(com_ticNumber, 0) << "the tic count itself stays";
}

TEST_F(TicClockTest, TheTicRateSetsTheMillisecondsAndTellsTheGame) {
	RateGame rateGame;
	kaGame *const oldGame = game;
	game = &rateGame;
	const struct {
		int hz, used, msec;
	} cases[] = {{60, 60, 16}, {0, 60, 16}, {-1, 60, 16}, {125, 125, 8}, {1000, 1000, 1}, {5000, 1000, 1}};
	for (const auto &c : cases) {
		Usercmd_SetRate(c.hz);
		EXPECT_EQ(usercmd_hz, c.used) << c.hz;
		EXPECT_EQ(usercmd_msec, c.msec) << c.hz;
		EXPECT_FLOAT_EQ(usercmd_msecFloat, 1000.0f / float(c.used)) << c.hz;
		// An assertion that ends the test, because back() on an empty vector is undefined.
		ASSERT_FALSE(rateGame.rates.empty()) << c.hz;
		EXPECT_EQ(rateGame.rates.back(), c.used) << c.hz;
	}
	EXPECT_EQ(rateGame.rates.size(), std::size(cases)) << "once for each rate set";
	// rateGame lives on this stack frame, so the global must let go of it before the test returns
	// and TearDown sets the rate again.
	game = oldGame;
	Usercmd_SetRate(60);  // a program without the game tells nobody
}

TEST_F(TicClockTest, FramesAreCountedOnceAndOnlyNewOnes) {
	// The count jumps from 0 to 3, so a single update has to catch up on three frames.
	frames = 3;
	Com_UpdateFrameTime();
	EXPECT_EQ(com_ticNumber, 3);
	Com_UpdateFrameTime();
	EXPECT_EQ(com_ticNumber, 3) << "a second update in the same frame";
	frames = 4;
	Com_UpdateFrameTime();
	EXPECT_EQ(com_ticNumber, 4);
	EXPECT_EQ(com_frameTime, 4 * 16);
}

}  // namespace
