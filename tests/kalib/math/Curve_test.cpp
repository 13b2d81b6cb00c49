/*
 * Tests the keyed curve and its four spline kinds, mostly by checking results against something
 * computed independently: a linear search, finite differences, a straight line or a circle's arc.
 * A small factory builds each spline kind behind the common base class, so the same checks can
 * loop over all four. The remaining tests pin down the edges: empty and single-key curves, indices
 * beyond the keys, closed and clamped boundaries, and the limits on the order.
 */
#include "kalib/math/Curve.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/math/Vector.h"

namespace {

// SetUp runs before each TEST_F, so the math library is initialized even when one test is run
// alone.
class Curve : public ::testing::Test {
protected:
	void SetUp() override { kaMath::Init(); }
};

// An epsilon of 0 demands exact equality; the label tells which spline or case failed inside a
// loop.
void ExpectVec(const kaVec3 &v, const kaVec3 &expected, float epsilon, const std::string &what) {
	EXPECT_NEAR(v.x, expected.x, epsilon) << what;
	EXPECT_NEAR(v.y, expected.y, epsilon) << what;
	EXPECT_NEAR(v.z, expected.z, epsilon) << what;
}

// The values index kindNames and the loops run from CATMULL_ROM to NURBS, so a new kind needs a
// name at the same position and must lie between those two.
enum Kind { CATMULL_ROM, BSPLINE, NUBS, NURBS };
const char *const kindNames[] = { "Catmull-Rom", "B-spline", "non-uniform B-spline", "NURBS" };

std::unique_ptr<kaCurve_Spline<kaVec3>> MakeSpline(Kind kind) {
	switch (kind) {
	case CATMULL_ROM: return std::make_unique<kaCurve_CatmullRomSpline<kaVec3>>();
	case BSPLINE: return std::make_unique<kaCurve_BSpline<kaVec3>>();
	case NUBS: return std::make_unique<kaCurve_NonUniformBSpline<kaVec3>>();
	default: return std::make_unique<kaCurve_NURBS<kaVec3>>();
	}
}

// The index is that of the first key whose time is not before the query. With keys at 0, 100 and
// 200, time 150 gives 2, an exact hit on 100 gives 1, and 300 gives 3, the number of keys.
TEST_F(Curve, IndexForTimeMatchesASearchWhateverTheCache) {
	kaCurve<kaVec3> curve;
	const float keys[] = { 0, 100, 200 };
	for (float t : keys) {
		curve.AddValue(t, kaVec3(t, 0, 0));
	}
	const struct { float time; int index; } cases[] = { { 150, 2 }, { 100, 1 }, { 300, 3 }, { -5, 0 } };
	for (const auto &c : cases) {
		EXPECT_EQ(curve.IndexForTime(c.time), c.index) << c.time;
	}

	// times moving forward (the cache's own case), then jumping about
	kaCurve<kaVec3> many;
	for (int i = 0; i < 40; i++) {
		// The remainder makes the spacing uneven but still ascending: 0, 11, 22, 30, 41 and so on
		// up to 390, so the queries run past both ends.
		many.AddValue(float(i * 10 + (i % 3)), kaVec3(0, 0, 0));
	}
	std::vector<float> queries;
	for (float t = -20; t < 430; t += 3.5f) {
		queries.push_back(t);
	}
	kaRandom random(7);
	for (int i = 0; i < 200; i++) {
		queries.push_back(random.CRandomFloat() * 450.0f);
	}
	// An exact key time, 120, must give 12 and not 13.
	queries.push_back(many.GetTime(12));
	for (float t : queries) {
		int expected = 0;
		// The plain search serves as the reference; it keeps no state between queries, so a stale
		// cache shows up as a mismatch.
		while (expected < many.GetNumValues() && many.GetTime(expected) < t) {
			expected++;
		}
		ASSERT_EQ(many.IndexForTime(t), expected) << t;
	}
}

TEST_F(Curve, KeysStayInTimeOrderThroughEdits) {
	kaCurve<kaVec3> curve;
	// AddValue returns the position where the key was inserted. Time 0 goes in ahead of 100, then
	// 50 goes between them, which leaves 100 at index 2.
	EXPECT_EQ(curve.AddValue(100, kaVec3(1, 0, 0)), 0);
	EXPECT_EQ(curve.AddValue(0, kaVec3(0, 0, 0)), 0);
	EXPECT_EQ(curve.AddValue(50, kaVec3(5, 0, 0)), 1);
	EXPECT_EQ(curve.GetTime(2), 100.0f);
	// the step function holds the next key's value, and the last one after the end
	EXPECT_EQ(curve.GetCurrentValue(20).x, 5.0f);
	EXPECT_EQ(curve.GetCurrentValue(75).x, 1.0f);
	EXPECT_EQ(curve.GetCurrentValue(500).x, 1.0f);
	EXPECT_EQ(curve.GetCurrentValue(-10).x, 0.0f);
	EXPECT_TRUE(curve.GetCurrentFirstDerivative(20) == kaVec3(0, 0, 0));
	EXPECT_FALSE(curve.IsDone(99));
	EXPECT_TRUE(curve.IsDone(100));
	// With the key at 50 gone, the next key after time 20 is the one at 100, so the value changes
	// from 5 to 1.
	curve.RemoveIndex(1);
	EXPECT_EQ(curve.GetCurrentValue(20).x, 1.0f);
	curve.Clear();
	EXPECT_EQ(curve.GetNumValues(), 0);
	// An empty curve answers with zeros instead of reading a key.
	EXPECT_TRUE(curve.GetCurrentValue(20) == kaVec3(0, 0, 0));
	EXPECT_EQ(curve.GetLengthForTime(20), 0.0f);
	EXPECT_EQ(curve.IndexForTime(20), 0);
}

TEST_F(Curve, KeyDataBeyondTheKeys) {
	kaCurve_CatmullRomSpline<kaVec3> free;
	free.AddValue(0, kaVec3(0, 0, 0));
	free.AddValue(100, kaVec3(1, 0, 0));
	// Past either end, a free spline continues the line through its two nearest keys: index 3 is
	// two steps of 100 past the last key, so time 300 and x 3.
	ExpectVec(free.ValueForIndex(-1), kaVec3(-1, 0, 0), 0, "free, before");
	ExpectVec(free.ValueForIndex(3), kaVec3(3, 0, 0), 0, "free, after");
	EXPECT_EQ(free.TimeForIndex(3), 300.0f);
	EXPECT_EQ(free.TimeForIndex(-2), -200.0f);
	EXPECT_EQ(free.GetCloseTime(), 0.0f);

	kaCurve_CatmullRomSpline<kaVec3> closed;
	for (int i = 0; i < 3; i++) {
		closed.AddValue(float(i * 100), kaVec3(float(i + 1), 0, 0));
	}
	closed.SetBoundaryType(kaCurve_Spline<kaVec3>::BT_CLOSED);
	closed.SetCloseTime(50);
	// The close time joins the last key to the first, so one round takes 200 + 50 = 250. Index 7
	// is key 1 two rounds on, at 100 + 500 = 600; index -4 is key 2 two rounds back, at 200 - 500
	// = -300.
	const struct { int index; float time; float value; } cases[] = {
		{ 3, 250, 1 }, { 4, 350, 2 }, { -1, -50, 3 }, { -3, -250, 1 }, { -4, -300, 3 }, { 7, 600, 2 },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(closed.TimeForIndex(c.index), c.time) << c.index;
		EXPECT_EQ(closed.ValueForIndex(c.index).x, c.value) << c.index;
	}
	EXPECT_EQ(closed.GetCloseTime(), 50.0f);
	// A closed curve repeats, so it isn't done even at a huge time.
	EXPECT_FALSE(closed.IsDone(1e9f));

	kaCurve_NURBS<kaVec3> weighted;
	weighted.AddValue(0, kaVec3(0, 0, 0), 1.0f);
	weighted.AddValue(100, kaVec3(1, 0, 0), 3.0f);
	// Weights extend in the same linear way, 2 per key here, and can therefore turn negative.
	EXPECT_EQ(weighted.WeightForIndex(-1), -1.0f);
	EXPECT_EQ(weighted.WeightForIndex(2), 5.0f);
}

TEST_F(Curve, OneKeyOrNoneHasNoSlope) {
	for (int kind = CATMULL_ROM; kind <= NURBS; kind++) {
		auto spline = MakeSpline(Kind(kind));
		EXPECT_TRUE(spline->GetCurrentValue(10) == kaVec3(0, 0, 0)) << kindNames[kind];
		spline->AddValue(40, kaVec3(1, 2, 3));
		// These times lie before, on and after the single key.
		for (float t : { 0.0f, 40.0f, 90.0f }) {
			EXPECT_TRUE(spline->GetCurrentValue(t) == kaVec3(1, 2, 3)) << kindNames[kind];
			EXPECT_TRUE(spline->GetCurrentFirstDerivative(t) == kaVec3(0, 0, 0)) << kindNames[kind];
			EXPECT_TRUE(spline->GetCurrentSecondDerivative(t) == kaVec3(0, 0, 0)) << kindNames[kind];
		}
	}
}

// Keys at uneven times on a bent path, NURBS weights uneven too.
void AddBentKeys(kaCurve_Spline<kaVec3> &spline, Kind kind) {
	const float times[] = { 0, 80, 200, 260, 400, 470 };
	const kaVec3 points[] = { { 0, 0, 0 }, { 3, 1, 0 }, { 5, 4, 1 }, { 4, 7, 2 }, { 1, 8, 2 }, { -2, 6, 1 } };
	const float weights[] = { 1, 2, 0.5f, 1.5f, 1, 3 };
	for (int i = 0; i < 6; i++) {
		if (kind == NURBS) {
			// The weighted AddValue belongs to the NURBS class, so the cast is needed, and it is
			// valid only if the spline really is one. Passing another kind with a NURBS object
			// adds its keys without explicit weights.
			static_cast<kaCurve_NURBS<kaVec3> &>(spline).AddValue(times[i], points[i], weights[i]);
		} else {
			spline.AddValue(times[i], points[i]);
		}
	}
}

TEST_F(Curve, DerivativesAreTheSlopesOfTheValues) {
	for (int kind = CATMULL_ROM; kind <= NURBS; kind++) {
		auto spline = MakeSpline(Kind(kind));
		AddBentKeys(*spline, Kind(kind));
		// the uniform B-spline's derivative assumes evenly spaced keys
		if (kind == BSPLINE) {
			spline->Clear();
			for (int i = 0; i < 6; i++) {
				spline->AddValue(float(i * 100), kaVec3(float(i * i), float(3 * i), float(i % 2)));
			}
		}
		const float h = 0.25f;
		// Every sample stays more than h away from a key, so no difference straddles a joint
		// between two pieces, where a Catmull-Rom second derivative can jump.
		for (float t = 5; t < 460; t += 37) {
			const kaVec3 before = spline->GetCurrentValue(t - h), after = spline->GetCurrentValue(t + h);
			// This central difference over half a time unit stands in for the true slope. The same
			// is done with the first derivative to check the second.
			const kaVec3 slope = (after - before) / (2 * h);
			const kaVec3 first = spline->GetCurrentFirstDerivative(t);
			ExpectVec(first, slope, 2e-3f * (1.0f + slope.Length()), std::string(kindNames[kind]) + " first");
			const kaVec3 bend = (spline->GetCurrentFirstDerivative(t + h) - spline->GetCurrentFirstDerivative(t - h)) / (2 * h);
			const kaVec3 second = spline->GetCurrentSecondDerivative(t);
			// The tolerance scales with the bend, with a small fixed part so that rounding doesn't
			// fail a nearly straight stretch.
			ExpectVec(second, bend, 1e-5f + 2e-3f * bend.Length(), std::string(kindNames[kind]) + " second");
		}
	}
}

TEST_F(Curve, SplinesReproduceAStraightEvenlyKeyedLine) {
	for (int kind = CATMULL_ROM; kind <= NURBS; kind++) {
		auto spline = MakeSpline(Kind(kind));
		for (int i = 0; i < 5; i++) {
			spline->AddValue(float(i * 100), kaVec3(float(i), 2 * float(i), 0));
		}
		// Positions are measured from the value at time 100, so this test checks the shape and
		// speed but accepts a constant offset. At 175 the expected move is (0.75, 1.5, 0).
		const kaVec3 origin = spline->GetCurrentValue(100);
		for (float t = 100; t <= 300; t += 25) {
			ExpectVec(spline->GetCurrentValue(t) - origin, kaVec3(0.01f, 0.02f, 0) * (t - 100), 1e-4f, kindNames[kind]);
			ExpectVec(spline->GetCurrentFirstDerivative(t), kaVec3(0.01f, 0.02f, 0), 1e-6f, kindNames[kind]);
			ExpectVec(spline->GetCurrentSecondDerivative(t), kaVec3(0, 0, 0), 1e-7f, kindNames[kind]);
		}
	}
}

TEST_F(Curve, CatmullRomPassesThroughItsKeysAndClamps) {
	kaCurve_CatmullRomSpline<kaVec3> spline;
	AddBentKeys(spline, CATMULL_ROM);
	for (int i = 0; i < spline.GetNumValues(); i++) {
		// Passing through the keys is checked for this kind alone; a B-spline in general only
		// approaches its keys.
		ExpectVec(spline.GetCurrentValue(spline.GetTime(i)), spline.GetValue(i), 1e-5f, "key");
	}
	spline.SetBoundaryType(kaCurve_Spline<kaVec3>::BT_CLAMPED);
	// Clamped evaluation holds the end values: exactly before the first key, within rounding after
	// the last.
	ExpectVec(spline.GetCurrentValue(-100), spline.GetValue(0), 0, "before the first key");
	ExpectVec(spline.GetCurrentValue(1000), spline.GetValue(5), 1e-6f, "after the last key");
	EXPECT_EQ(spline.GetBoundaryType(), kaCurve_Spline<kaVec3>::BT_CLAMPED);
}

TEST_F(Curve, NurbsWithEqualWeightsIsTheNonUniformSpline) {
	kaCurve_NonUniformBSpline<kaVec3> nubs;
	kaCurve_NURBS<kaVec3> nurbs;
	AddBentKeys(nubs, NUBS);
	// NUBS is passed on purpose, so that the uneven weights are left out and the keys keep equal
	// weights. Equal weights cancel in the rational form, leaving the plain non-uniform spline.
	AddBentKeys(nurbs, NUBS);
	for (float t = 0; t < 470; t += 13) {
		ExpectVec(nurbs.GetCurrentValue(t), nubs.GetCurrentValue(t), 1e-5f, "value");
		ExpectVec(nurbs.GetCurrentFirstDerivative(t), nubs.GetCurrentFirstDerivative(t), 1e-6f, "first");
	}
	// a heavier key pulls the curve towards it
	kaCurve_NURBS<kaVec3> heavy;
	for (int i = 0; i < 5; i++) {
		heavy.AddValue(float(i * 100), kaVec3(0, i == 2 ? 10.0f : 0.0f, 0), i == 2 ? 4.0f : 1.0f);
	}
	kaCurve_NonUniformBSpline<kaVec3> light;
	for (int i = 0; i < 5; i++) {
		light.AddValue(float(i * 100), kaVec3(0, i == 2 ? 10.0f : 0.0f, 0));
	}
	// The margin of a whole unit makes the weight's pull clearly larger than rounding error.
	EXPECT_GT(heavy.GetCurrentValue(200).y, light.GetCurrentValue(200).y + 1.0f);
}

TEST_F(Curve, OrderIsOneToNine) {
	kaCurve_BSpline<kaVec3> spline;
	EXPECT_EQ(spline.GetOrder(), 4);
	spline.SetOrder(9);
	EXPECT_EQ(spline.GetOrder(), 9);
	EXPECT_DEATH(spline.SetOrder(10), "i > 0 && i < 10");
	EXPECT_DEATH(spline.SetOrder(0), "i > 0 && i < 10");

	// every order keeps a constant curve constant, with no slope
	for (int order = 1; order <= 9; order++) {
		// The basis functions sum to one, so equal keys must give back the same value at any
		// order.
		kaCurve_BSpline<kaVec3> uniform;
		kaCurve_NonUniformBSpline<kaVec3> nonUniform;
		uniform.SetOrder(order);
		nonUniform.SetOrder(order);
		for (int i = 0; i < 12; i++) {
			uniform.AddValue(float(i * 100), kaVec3(2, 2, 2));
			// Odd keys come 30 late, giving 0, 130, 200, 330 and so on: uneven, yet still
			// ascending.
			nonUniform.AddValue(float(i * 100 + (i % 2) * 30), kaVec3(2, 2, 2));
		}
		// The samples stay in the middle of the 12 keys, with several on both sides for the wide
		// support of the high orders.
		for (float t = 420; t < 700; t += 40) {
			ExpectVec(uniform.GetCurrentValue(t), kaVec3(2, 2, 2), 1e-5f, "uniform");
			ExpectVec(nonUniform.GetCurrentValue(t), kaVec3(2, 2, 2), 1e-5f, "non-uniform");
			ExpectVec(uniform.GetCurrentFirstDerivative(t), kaVec3(0, 0, 0), 1e-6f, "uniform slope");
			ExpectVec(nonUniform.GetCurrentFirstDerivative(t), kaVec3(0, 0, 0), 1e-6f, "non-uniform slope");
			ExpectVec(nonUniform.GetCurrentSecondDerivative(t), kaVec3(0, 0, 0), 1e-6f, "non-uniform bend");
		}
	}
}

TEST_F(Curve, LengthAndTimeConvert) {
	kaCurve_CatmullRomSpline<kaVec3> line;
	for (int i = 0; i < 4; i++) {
		// Each step moves by (3, 4, 0), a length of 5 per 100 time units, so time 150 gives 7.5
		// and 40 gives 2. Time 1000 stops at the total of 15.
		line.AddValue(float(i * 100), kaVec3(3.0f * float(i), 4.0f * float(i), 0));
	}
	const struct { float time, length; } cases[] = {
		{ 0, 0 }, { 150, 7.5f }, { 300, 15 }, { 1000, 15 }, { 40, 2 },
	};
	for (const auto &c : cases) {
		EXPECT_NEAR(line.GetLengthForTime(c.time), c.length, 1e-4f) << c.time;
	}
	EXPECT_NEAR(line.GetLengthBetweenKnots(0, 3), 15.0f, 1e-4f);
	EXPECT_EQ(line.GetTimeForLength(0), 0.0f);
	// Lengths outside the curve are clamped: a negative one gives the first key's time, one beyond
	// 15 the last key's.
	EXPECT_EQ(line.GetTimeForLength(-3), 0.0f);
	EXPECT_EQ(line.GetTimeForLength(100), 300.0f);
	// The second argument tightens the accuracy of the search; length 7.5 is half of 15 and so
	// falls at time 150.
	EXPECT_NEAR(line.GetTimeForLength(7.5f, 1e-4f), 150.0f, 0.01f);
	EXPECT_NEAR(line.GetTimeForLength(1.0f, 1e-4f), 20.0f, 0.01f);

	// a quarter circle of radius 10 through 65 keys, against its length 5 pi
	kaCurve_CatmullRomSpline<kaVec3> circle;
	for (int i = 0; i <= 64; i++) {
		const float a = kaMath::HALF_PI * float(i) / 64.0f;
		circle.AddValue(float(i), kaVec3(10.0f * cosf(a), 10.0f * sinf(a), 0));
	}
	EXPECT_NEAR(circle.GetLengthForTime(64), 5.0f * kaMath::PI, 1e-3f);
	// Half the arc length falls on the middle key, 32, because the keys are spread evenly over the
	// angle.
	EXPECT_NEAR(circle.GetTimeForLength(2.5f * kaMath::PI, 1e-4f), 32.0f, 0.01f);
}

}  // namespace
