/*
 * Checks the fixed-size vector types against hand-worked values, from constants and arithmetic
 * through normalising, angles, frames and interpolation to snapping, projection and text output.
 * Comparisons are exact where the result must be a particular value, such as an interpolation end,
 * and use a tolerance where roots or trigonometry round. The larger tests walk a table of cases
 * and stream the input vector into the failure message, so a failing row can be found. The tests
 * share no changing state here, but they count on the maths setup done at namespace scope.
 */
#include "kalib/math/Vector.h"

#include <string>

#include <gtest/gtest.h>

#include "kalib/math/Angles.h"
#include "kalib/math/Matrix.h"

namespace {

// The comma operator drops whatever Init yields and stores true, so the setup runs during static
// initialisation, before a test body can use the maths library.
const bool mathReady = (kaMath::Init(), true);

// The tolerance is absolute and applies to each component by itself, not to the distance between
// the vectors.
void ExpectVec(const kaVec3 &got, const kaVec3 &want, float epsilon, const std::string &what) {
	EXPECT_NEAR(got.x, want.x, epsilon) << what;
	EXPECT_NEAR(got.y, want.y, epsilon) << what;
	EXPECT_NEAR(got.z, want.z, epsilon) << what;
}

TEST(Vector, Constants) {
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(vec6_infinity[i], kaMath::INFINITY);
		EXPECT_EQ(vec6_origin[i], 0.0f);
	}
	EXPECT_EQ(vec2_origin, kaVec2(0, 0));
	EXPECT_EQ(vec3_origin, kaVec3(0, 0, 0));
	EXPECT_EQ(vec4_origin, kaVec4(0, 0, 0, 0));
	EXPECT_EQ(vec5_origin, kaVec5(0, 0, 0, 0, 0));
}

TEST(Vector, Arithmetic) {
	const kaVec3 a(1, 2, 3), b(4, -5, 6);
	EXPECT_EQ(a + b, kaVec3(5, -3, 9));
	EXPECT_EQ(a - b, kaVec3(-3, 7, -3));
	EXPECT_EQ(a * 2.0f, kaVec3(2, 4, 6));
	EXPECT_EQ(2.0f * a, kaVec3(2, 4, 6));
	EXPECT_EQ(kaVec3(2, 4, 8) / 2.0f, kaVec3(1, 2, 4));
	EXPECT_EQ(-a, kaVec3(-1, -2, -3));
	EXPECT_EQ(a * b, 4.0f - 10.0f + 18.0f);
	// Works out to (27, 6, -13); swapping the operands would flip all three signs.
	EXPECT_EQ(a.Cross(b), kaVec3(2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4));
	EXPECT_EQ(a.LengthSqr(), 14.0f);
	EXPECT_EQ(kaVec3(0, 3, 4).Length(), 5.0f);
	EXPECT_TRUE(a.Compare(kaVec3(1.001f, 2, 3), 0.01f));
	EXPECT_FALSE(a.Compare(kaVec3(1.001f, 2, 3)));

	kaVec6 six(1, 2, 3, 4, 5, 6);
	EXPECT_EQ(six.SubVec3(1), kaVec3(4, 5, 6));
	// SubVec3 must return a reference into the six floats: with the first three cleared through
	// it, the product with ones is 4 + 5 + 6 = 15.
	six.SubVec3(0) = kaVec3(0, 0, 0);
	EXPECT_EQ(six * kaVec6(1, 1, 1, 1, 1, 1), 15.0f);

	// a position alone has texture coordinates 0
	kaVec5 point(9, 9, 9, 7, 7);
	// The sevens set beforehand make the check fail if the assignment leaves the last two
	// components alone.
	point = kaVec3(1, 2, 3);
	EXPECT_EQ(point, kaVec5(1, 2, 3, 0, 0));
}

TEST(Vector, Normalize) {
	kaVec3 v(3, 0, 4);
	EXPECT_NEAR(v.Normalize(), 5.0f, 1e-6f);
	ExpectVec(v, kaVec3(0.6f, 0, 0.8f), 1e-7f, "3 0 4");
	kaVec3 fast(3, 0, 4);
	EXPECT_NEAR(fast.NormalizeFast(), 5.0f, 0.01f);
	EXPECT_NEAR(fast.Length(), 1.0f, 0.002f);
	// the zero vector stays zero and gives 0, with either factor
	kaVec3 zero(0, 0, 0), zeroFast(0, 0, 0);
	EXPECT_EQ(zero.Normalize(), 0.0f);
	EXPECT_EQ(zero, vec3_origin);
	EXPECT_EQ(zeroFast.NormalizeFast(), 0.0f);
	EXPECT_EQ(zeroFast, vec3_origin);
	kaVec2 flat(0, -2);
	EXPECT_NEAR(flat.Normalize(), 2.0f, 1e-6f);
	EXPECT_EQ(flat, kaVec2(0, -1));
}

TEST(Vector, YawPitchAngles) {
	struct Case {
		kaVec3 v;
		float yaw, pitch;
		kaAngles angles;
	};
	// Pitch is expected in 0 to 360 and the angles hold its plain negative, not wrapped: (1, 0,
	// -1) points 45 degrees down, so 360 - 45 = 315 and the angle is -315. The zero vector counts
	// as pointing straight down.
	const Case cases[] = {
		{ { 0, 0, 5 }, 0, 90, { -90, 0, 0 } },
		{ { 0, 0, -5 }, 0, 270, { -270, 0, 0 } },
		{ { 0, 0, 0 }, 0, 270, { -270, 0, 0 } },
		{ { 0, 0, 1 }, 0, 90, { -90, 0, 0 } },
		{ { 0, -1, 0 }, 270, 0, { 0, 270, 0 } },
		{ { 1, 0, 0 }, 0, 0, { 0, 0, 0 } },
		{ { -1, 0, 0 }, 180, 0, { 0, 180, 0 } },
		{ { 1, 1, 0 }, 45, 0, { 0, 45, 0 } },
		{ { 1, 0, -1 }, 0, 315, { -315, 0, 0 } },
	};
	for (const Case &c : cases) {
		EXPECT_NEAR(c.v.ToYaw(), c.yaw, 1e-4f) << c.v.ToString();
		EXPECT_NEAR(c.v.ToPitch(), c.pitch, 1e-4f) << c.v.ToString();
		EXPECT_TRUE(c.v.ToAngles().Compare(c.angles, 1e-4f)) << c.v.ToString() << " " << c.v.ToAngles().ToString();
	}
	const kaPolar3 polar = kaVec3(0, 3, 4).ToPolar();
	EXPECT_NEAR(polar.radius, 5.0f, 1e-5f);
	EXPECT_NEAR(polar.theta, 90.0f, 1e-4f);
	// Phi has the opposite sign to ToPitch: atan(4/3) is 53.13 degrees, negative for a vector
	// pointing up.
	EXPECT_NEAR(polar.phi, -53.1301f, 1e-3f);
}

TEST(Vector, Frames) {
	// ToMat3 does not normalise: the length 2 carries into row 0 and into row 2, their cross
	// product partner, while row 1 is a unit vector.
	const kaMat3 vertical = kaVec3(0, 0, 2).ToMat3();
	EXPECT_EQ(vertical[0], kaVec3(0, 0, 2));
	EXPECT_EQ(vertical[1], kaVec3(1, 0, 0));
	EXPECT_EQ(vertical[2], kaVec3(0, 2, 0));

	// unit vectors on both sides of the |z| > 0.7 switch of OrthogonalBasis
	kaVec3 dirs[] = { { 1, 0, 0 }, { 0, 0, 1 }, { 0, 0, -1 }, { 0.3f, -0.4f, 0.866f }, { 0.6f, 0.7f, 0.2f },
		{ -0.1f, 0.7f, -0.71f } };
	for (kaVec3 &d : dirs) {
		// The listed values are only roughly unit length. The last one has length about 1.002, so
		// its z of -0.71 stays beyond 0.7 after the division.
		d.Normalize();
		kaVec3 left, up, pleft, down;
		d.OrthogonalBasis(left, up);
		d.PerpendicularPair(pleft, down);
		const kaMat3 frame = d.ToMat3();
		for (const kaVec3 *v : std::initializer_list<const kaVec3 *>{ &left, &up, &pleft, &down, &frame[1], &frame[2] }) {
			EXPECT_NEAR(v->Length(), 1.0f, 1e-6f) << d.ToString(4);
			EXPECT_NEAR(*v * d, 0.0f, 1e-6f) << d.ToString(4);
		}
		EXPECT_NEAR(left * up, 0.0f, 1e-6f);
		// both branches give the same hand: left = up x the vector
		EXPECT_TRUE(left.Compare(up.Cross(d), 1e-6f)) << d.ToString(4);
		EXPECT_NEAR(pleft * down, 0.0f, 1e-6f);
		// Exact on purpose: PerpendicularPair and ToMat3 must agree on the same left vector to the
		// bit.
		EXPECT_EQ(pleft, frame[1]);
		EXPECT_EQ(down, pleft.Cross(d));
	}
	kaVec3 left, down;
	kaVec3(0, 0, -1).PerpendicularPair(left, down);
	EXPECT_EQ(left, kaVec3(1, 0, 0));
	EXPECT_EQ(down, kaVec3(0, 1, 0));
}

TEST(Vector, LerpEndsAreExact) {
	const kaVec3 a(0.1f, 0.2f, 0.3f), b(1.7f, -2.9f, 3.3f);
	// Fractions outside 0 to 1 clamp to the ends. Comparing exactly matters because a + 1 * (b -
	// a) can round to something other than b.
	for (float l : { -0.5f, 0.0f, 1.0f, 7.0f }) {
		kaVec3 v;
		v.Lerp(a, b, l);
		EXPECT_EQ(v, l <= 0 ? a : b) << l;
		kaVec2 v2;
		v2.Lerp(a.ToVec2(), b.ToVec2(), l);
		EXPECT_EQ(v2, l <= 0 ? a.ToVec2() : b.ToVec2()) << l;
		kaVec4 v4;
		v4.Lerp(kaVec4(0.1f, 0.2f, 0.3f, 0.4f), kaVec4(1, 2, 3, 4), l);
		EXPECT_EQ(v4, l <= 0 ? kaVec4(0.1f, 0.2f, 0.3f, 0.4f) : kaVec4(1, 2, 3, 4)) << l;
		kaVec5 v5;
		v5.Lerp(kaVec5(0.1f, 0, 0, 0.5f, 0.5f), kaVec5(1, 1, 1, 1, 1), l);
		EXPECT_EQ(v5, l <= 0 ? kaVec5(0.1f, 0, 0, 0.5f, 0.5f) : kaVec5(1, 1, 1, 1, 1)) << l;
	}
	kaVec3 mid;
	mid.Lerp(kaVec3(0, 0, 0), kaVec3(2, 4, -8), 0.25f);
	EXPECT_EQ(mid, kaVec3(0.5f, 1, -2));
}

TEST(Vector, SLerp) {
	const kaVec3 a(1, 0, 0), b(0, 1, 0);
	kaVec3 v;
	// Equal ends have an angle of 0, whose sine cannot serve as a divisor, so this input needs its
	// own path.
	v.SLerp(a, a, 0.5f);
	EXPECT_EQ(v, a);
	v.SLerp(a, b, 0.5f);
	ExpectVec(v, kaVec3(kaMath::SQRT_1OVER2, kaMath::SQRT_1OVER2, 0), 1e-6f, "half way");
	// A third of 90 degrees is 30, or PI / 6; normalising a straight blend would give about 26.6
	// degrees instead.
	v.SLerp(a, b, 1.0f / 3.0f);
	ExpectVec(v, kaVec3(cosf(kaMath::PI / 6), sinf(kaMath::PI / 6), 0), 1e-6f, "a third");
	v.SLerp(a, b, -1.0f);
	EXPECT_EQ(v, a);
	v.SLerp(a, b, 2.0f);
	EXPECT_EQ(v, b);
}

TEST(Vector, SnapAxialNormal) {
	struct Case {
		kaVec3 in, out;
		bool changed;
	};
	// A lone nonzero component snaps to 1 or -1 whatever its size, and a component already at 1 or
	// -1 clears the others, with y winning over z in a tie. (0.6, 0.8, 0) meets neither condition
	// and stays. The flag tells whether the vector changed, so (3, 0, 0) gives true.
	const Case cases[] = {
		{ { 0, 0, 0.9999f }, { 0, 0, 1 }, true },
		{ { 1, 1e-8f, 0 }, { 1, 0, 0 }, true },
		{ { 0, 0, 0 }, { 0, 0, -1 }, true },
		{ { 0, -0.5f, 0 }, { 0, -1, 0 }, true },
		{ { 3, 0, 0 }, { 1, 0, 0 }, true },
		{ { -1, 0.3f, 0.2f }, { -1, 0, 0 }, true },
		{ { 0.3f, 1, -1 }, { 0, 1, 0 }, true },
		{ { 0.6f, 0.8f, 0 }, { 0.6f, 0.8f, 0 }, false },
		{ { 0, 0, -1 }, { 0, 0, -1 }, false },
		{ { 0, 0, 1 }, { 0, 0, 1 }, false },
	};
	for (const Case &c : cases) {
		kaVec3 v = c.in;
		EXPECT_EQ(v.SnapAxialNormal(), c.changed) << c.in.ToString(6);
		EXPECT_EQ(v, c.out) << c.in.ToString(6);
	}
}

TEST(Vector, PlaneComponentAndSphere) {
	const kaVec3 normal(0, 0, 1);
	kaVec3 v(1, 2, -3);
	v.RemovePlaneComponent(normal, 1.0f);
	EXPECT_EQ(v, kaVec3(1, 2, 0));
	// a velocity into the plane is pushed slightly out of it, one away is kept slightly in
	kaVec3 into(1, 0, -1);
	// The dot product -1 is scaled to -1.001, which leaves z at about 0.001.
	into.RemovePlaneComponent(normal, 1.001f);
	EXPECT_GT(into.z, 0.0f);
	kaVec3 away(1, 0, 1);
	// Here the factor must divide: 1 - 1 / 1.001 is about 0.001, whereas multiplying would give
	// -0.001 and fail the lower bound.
	away.RemovePlaneComponent(normal, 1.001f);
	EXPECT_GT(away.z, 0.0f);
	EXPECT_LT(away.z, 0.01f);

	// inside half the squared radius z lifts to the sphere of the length, beyond it to the hyperbola
	kaVec3 inner(0.2f, 0, 0);
	inner.ProjectSelfOntoSphere(1.0f);
	// The squared length 0.04 is below 0.5, so the sphere applies; the term under the root is the
	// length 0.2, not its square.
	EXPECT_NEAR(inner.z, sqrtf(1.0f - 0.2f), 1e-6f);
	kaVec3 outer(0.8f, 0, 0);
	outer.ProjectSelfOntoSphere(1.0f);
	// The squared length 0.64 is past 0.5, so z comes from the hyperbola, about 0.559.
	EXPECT_NEAR(outer.z, 1.0f / (2.0f * sqrtf(0.8f)), 1e-6f);
	EXPECT_EQ(outer.x, 0.8f);
}

TEST(Vector, ToString) {
	// Trailing zeros and a bare decimal point are dropped, so the precision is an upper limit on
	// the digits printed.
	EXPECT_STREQ(kaVec3(1, 2.5f, -3).ToString(), "1 2.5 -3");
	EXPECT_STREQ(kaVec2(0.125f, 4).ToString(3), "0.125 4");
	EXPECT_STREQ(kaVec4(1, 2, 3, 4).ToString(0), "1 2 3 4");
	EXPECT_STREQ(kaVec5(1, 2, 3, 0.5f, 0.25f).ToString(2), "1 2 3 0.5 0.25");
	EXPECT_STREQ(vec6_origin.ToString(), "0 0 0 0 0 0");
}

}  // namespace
