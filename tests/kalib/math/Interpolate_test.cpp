/*
 * These tests pin down the time-driven blends: each object gets its start time, durations and
 * values once through Init, and is then asked for its value at a given time. Times are in
 * milliseconds, while the speeds of the extrapolation are per second. Outside its span a blend
 * holds its start or end value, unless an extrapolation is told not to stop. Queries go forwards
 * and backwards in time on one object, and the setters are called between them, so a result kept
 * from an earlier query would show up as a wrong value.
 */
#include "kalib/math/Interpolate.h"

#include <gtest/gtest.h>

#include "kalib/math/Vector.h"

namespace {

TEST(Interpolate, LinearBlendWithEnds) {
	kaInterpolate<float> zoom;
	EXPECT_EQ(zoom.GetCurrentValue(5), 0.0f);
	zoom.Init(1000, 200, 90, 30);
	// The span is 1000 to 1200: at 1150 three quarters have passed, so 90 - 0.75 * 60 = 45.
	const struct { float time, value; } cases[] = { { 900, 90 }, { 1000, 90 }, { 1100, 60 }, { 1150, 45 }, { 1200, 30 }, { 5000, 30 } };
	for (const auto &c : cases) {
		EXPECT_EQ(zoom.GetCurrentValue(c.time), c.value) << c.time;
	}
	EXPECT_FALSE(zoom.IsDone(1199));
	EXPECT_TRUE(zoom.IsDone(1200));
	// a change to the blend is seen even at the time asked last
	zoom.SetEndValue(40);
	EXPECT_EQ(zoom.GetCurrentValue(5000), 40.0f);
	EXPECT_EQ(zoom.GetEndTime(), 1200.0f);
}

TEST(Interpolate, ExtrapolationKinds) {
	const float dur = 500;
	const struct {
		int type;
		float time;
		float value;
		float speed;
	} cases[] = {
		{ EXTRAPOLATION_LINEAR, 1250, 2.5f, 10 },
		{ EXTRAPOLATION_LINEAR, 1500, 5, 10 },
		{ EXTRAPOLATION_LINEAR, 9000, 5, 0 },
		{ EXTRAPOLATION_LINEAR | EXTRAPOLATION_NOSTOP, 9000, 80, 10 },
		{ EXTRAPOLATION_NONE, 1250, 0.5f, 2 },  // base speed only
		{ EXTRAPOLATION_ACCELLINEAR, 1250, 0.5f * 2 + 0.125f * 0.5f * 10, 2 + 5 },
		{ EXTRAPOLATION_ACCELLINEAR, 1500, 2 + 0.5f * 0.5f * 10, 2 + 10 },
		{ EXTRAPOLATION_DECELLINEAR, 1250, 0.5f * 2 + 0.375f * 0.5f * 10, 2 + 5 },
		{ EXTRAPOLATION_ACCELSINE, 1500, 2 + 0.5f * kaMath::SQRT_1OVER2 * 10, 2 + 10 },
		{ EXTRAPOLATION_DECELSINE, 1500, 2 + 0.5f * kaMath::SQRT_1OVER2 * 10, 2 + cosf(kaMath::HALF_PI) * 10 },
		{ EXTRAPOLATION_DECELSINE | EXTRAPOLATION_NOSTOP, 500, 0, 0 },  // before the start
	};
	for (const auto &c : cases) {
		kaExtrapolate<float> e;
		// Plain linear and the no-stop cases run without a base speed; the others add 2 per
		// second, which gives 0.5 after 250 ms.
		const float base = c.type == EXTRAPOLATION_LINEAR || (c.type & EXTRAPOLATION_NOSTOP) ? 0.0f : 2.0f;
		// At half the duration linear acceleration has covered 0.5 * 0.5 * 0.5 = 0.125 of duration
		// times speed, and deceleration 0.5 - 0.125 = 0.375.
		e.Init(1000, dur, 0, base, 10, c.type);
		EXPECT_NEAR(e.GetCurrentValue(c.time), c.value, 1e-5f) << c.type << " at " << c.time;
		EXPECT_NEAR(e.GetCurrentSpeed(c.time), c.speed, 1e-5f) << c.type << " at " << c.time;
	}

	kaExtrapolate<kaVec3> v;
	v.Init(0, 0, kaVec3(1, 1, 1), kaVec3(1, 0, 0), kaVec3(0, 1, 0), EXTRAPOLATION_ACCELLINEAR);
	EXPECT_TRUE(v.GetCurrentValue(100) == kaVec3(1, 1, 1));  // no duration, no motion
	EXPECT_TRUE(v.GetCurrentSpeed(100) == kaVec3(0, 0, 0));
	EXPECT_TRUE(v.IsDone(0));
	EXPECT_EQ(v.GetEndTime(), 0.0f);
}

TEST(Interpolate, ExtrapolationCachesByTime) {
	kaExtrapolate<float> e;
	e.Init(1000, 500, 3, 0, 10, EXTRAPOLATION_LINEAR);
	EXPECT_EQ(e.GetCurrentValue(1500), 8.0f);
	// Going back before the start must give the start value and not the 8 just computed; the
	// repeated query then asks for the same time.
	EXPECT_EQ(e.GetCurrentValue(200), 3.0f);
	EXPECT_EQ(e.GetCurrentValue(200), 3.0f);
	// a new start value empties the cache
	e.SetStartValue(4);
	EXPECT_EQ(e.GetCurrentValue(200), 4.0f);
	e.SetStartTime(0);
	// With the start moved to 0, 200 ms have passed: 4 + 0.2 * 10 = 6.
	EXPECT_EQ(e.GetCurrentValue(200), 6.0f);
	EXPECT_FALSE(e.IsDone(499));
	EXPECT_TRUE(e.IsDone(500));
}

TEST(Interpolate, AccelerateCruiseDecelerate) {
	kaInterpolateAccelDecelLinear<float> move;
	move.Init(2000, 100, 100, 1000, 0, 10);
	EXPECT_EQ(move.GetDuration(), 1000.0f);
	EXPECT_EQ(move.GetAcceleration(), 100.0f);
	// Each ramp covers half the distance of a cruise of equal length, so 1000 ms count as 900 and
	// the cruise speed is about 11.11 per second.
	const float speed = 10.0f * 1000.0f / 900.0f;
	const struct { float time, value; } cases[] = {
		{ 1900, 0 },
		{ 2050, 0.5f * 0.25f * 0.1f * speed },
		{ 2100, 0.05f * speed },
		{ 2500, 0.05f * speed + 0.4f * speed },
		{ 2950, 10 - 0.5f * 0.25f * 0.1f * speed },
		{ 3000, 10 },
		{ 4000, 10 },
		{ 2050, 0.5f * 0.25f * 0.1f * speed },  // and back to the first phase
	};
	for (const auto &c : cases) {
		EXPECT_NEAR(move.GetCurrentValue(c.time), c.value, 1e-5f) << c.time;
	}
	EXPECT_TRUE(move.IsDone(3000));
	EXPECT_FALSE(move.IsDone(2999));

	// phases longer than the duration share it in proportion
	kaInterpolateAccelDecelLinear<kaVec3> squeezed;
	// The phases sum to 1200 in a duration of 1000, so each becomes 600 * 1000 / 1200 = 500 and no
	// cruise is left.
	squeezed.Init(0, 600, 600, 1000, kaVec3(0, 0, 0), kaVec3(0, 0, 5));
	EXPECT_EQ(squeezed.GetAcceleration(), 500.0f);
	EXPECT_EQ(squeezed.GetDeceleration(), 500.0f);
	EXPECT_EQ(squeezed.GetDuration(), 1000.0f);
	EXPECT_NEAR(squeezed.GetCurrentValue(500).z, 2.5f, 1e-5f);
	EXPECT_NEAR(squeezed.GetCurrentValue(1000).z, 5.0f, 1e-5f);

	// no duration: the values change, the phases and their motion stay
	squeezed.Init(100, 50, 50, 0, kaVec3(1, 1, 1), kaVec3(2, 2, 2));
	EXPECT_EQ(squeezed.GetDuration(), 50.0f + 0.0f + 50.0f);
	EXPECT_EQ(squeezed.GetStartValue().x, 1.0f);

	// moving the start restarts the phase from the new time
	move.SetStartTime(5000);
	// 500 ms into the move the value is 0.45 * 11.11 = 5, as it was at 2500 with the old start.
	EXPECT_NEAR(move.GetCurrentValue(5500), 0.05f * speed + 0.4f * speed, 1e-5f);
	EXPECT_EQ(move.GetCurrentValue(4000), 0.0f);
}

}  // namespace
