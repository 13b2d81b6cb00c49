/*
 * Checks the angle type against fixed sample orientations by comparing its direct conversions with
 * each other. The matrix from ToMat3 is the common reference: the direction vectors, the 4x4
 * matrix, the quaternion and the axis-and-angle rotation must agree with it. Results expected to
 * be exact use EXPECT_EQ, while those that pass through further arithmetic get a small tolerance.
 */
#include "kalib/math/Angles.h"

#include <gtest/gtest.h>

#include "kalib/math/Matrix.h"
#include "kalib/math/Quat.h"
#include "kalib/math/Rotation.h"

namespace {

// The comma expression runs kaMath::Init() during static initialization, before main starts the
// tests; the bool only gives the call a place to live.
const bool mathReady = (kaMath::Init(), true);

// Orientations away from the straight up and down poles, in every quadrant.
const kaAngles samples[] = {
	{ 10, 20, 30 }, { -45, 135, 60 }, { 80, -170, -90 }, { 0, 90, 0 }, { 30, 0, 0 }, { 0, 0, -45 },
	{ -60, 250, 179 }, { 5, 359, 1 }, { 89, 45, 45 },
};

TEST(Angles, Normalize) {
	kaAngles a(-90, 720, 359.5f);
	a.Normalize360();
	EXPECT_EQ(a, kaAngles(270, 0, 359.5f));
	kaAngles b(190, 180, -190);
	// The range is open at -180 and closed at 180: 190 becomes -170 and -190 becomes 170, while
	// 180 stays.
	b.Normalize180();
	EXPECT_EQ(b, kaAngles(-170, 180, 170));
	// angles in range are untouched bit for bit
	kaAngles c(0.1f, 123.456f, 359.99997f);
	c.Normalize360();
	EXPECT_EQ(c, kaAngles(0.1f, 123.456f, 359.99997f));
	// Adding 360 to -1e-6 rounds to exactly 360 in a float, which lies outside the range, so the
	// expected pitch is 0.
	kaAngles d(-1e-6f, -360.0f, 1080.5f);
	d.Normalize360();
	EXPECT_EQ(d.pitch, 0.0f);
	EXPECT_EQ(d.yaw, 0.0f);
	EXPECT_NEAR(d.roll, 0.5f, 1e-4f);
}

TEST(Angles, VectorsAreTheMatrixRows) {
	for (const kaAngles &a : samples) {
		kaVec3 forward, right, up;
		a.ToVectors(&forward, &right, &up);
		const kaMat3 m = a.ToMat3();
		EXPECT_EQ(forward, m[0]) << a.ToString();
		// Row 1 points left, hence the minus sign here and in the cross product below.
		EXPECT_EQ(right, -m[1]) << a.ToString();
		EXPECT_EQ(up, m[2]) << a.ToString();
		EXPECT_EQ(a.ToForward(), forward) << a.ToString();
		EXPECT_NEAR(forward * right, 0.0f, 1e-6f);
		EXPECT_NEAR(forward * up, 0.0f, 1e-6f);
		EXPECT_TRUE(forward.Cross(-right).Compare(up, 1e-6f)) << a.ToString();
		// only the outputs asked for are written
		kaVec3 onlyUp(9, 9, 9);
		a.ToVectors(nullptr, nullptr, &onlyUp);
		EXPECT_EQ(onlyUp, up);

		const kaMat4 m4 = a.ToMat4();
		for (int r = 0; r < 3; r++) {
			for (int c = 0; c < 3; c++) {
				// The indices are swapped because the 4x4 matrix holds the 3x3 one transposed.
				EXPECT_EQ(m4[c][r], m[r][c]);
			}
			EXPECT_EQ(m4[3][r], 0.0f);
			EXPECT_EQ(m4[r][3], 0.0f);
		}
		EXPECT_EQ(m4[3][3], 1.0f);
	}
	// yaw 90 looks along +y, pitch 90 straight down
	EXPECT_TRUE(kaAngles(0, 90, 0).ToForward().Compare(kaVec3(0, 1, 0), 1e-7f));
	EXPECT_TRUE(kaAngles(90, 0, 0).ToForward().Compare(kaVec3(0, 0, -1), 1e-7f));
}

TEST(Angles, ConversionsAgree) {
	for (const kaAngles &a : samples) {
		const kaMat3 m = a.ToMat3();
		EXPECT_TRUE(a.ToQuat().ToMat3().Compare(m, 1e-5f)) << a.ToString();
		EXPECT_TRUE(a.ToRotation().ToMat3().Compare(m, 1e-5f)) << a.ToString();
		kaAngles back = m.ToAngles();
		kaAngles want = a;
		back.Normalize360();
		want.Normalize360();
		// Matrices are compared because different angles can name one orientation, as yaw -170 and
		// 190 do.
		EXPECT_TRUE(back.ToMat3().Compare(m, 1e-5f)) << a.ToString() << " -> " << back.ToString();
		// the angular velocity is the rotation's axis times its angle
		const kaRotation r = a.ToRotation();
		// GetAngle is in degrees, so a roll of 30 gives a vector about 0.524 long.
		EXPECT_TRUE(a.ToAngularVelocity().Compare(r.GetVec() * (r.GetAngle() * kaMath::M_DEG2RAD), 1e-6f));
	}
	EXPECT_EQ(kaAngles(0, 0, 0).ToQuat(), kaQuat(0, 0, 0, 1));
}

TEST(Angles, RotationShortcuts) {
	struct Case {
		kaAngles angles;
		kaVec3 vec;
		float angle;
	};
	// Turns about a single axis must come out exact, with a negative axis for positive angles. No
	// turn at all still yields a unit axis, with angle 0.
	const Case cases[] = {
		{ { 0, 0, 30 }, { -1, 0, 0 }, 30 },
		{ { 0, 45, 0 }, { 0, 0, -1 }, 45 },
		{ { 10, 0, 0 }, { 0, -1, 0 }, 10 },
		{ { 0, 0, 0 }, { -1, 0, 0 }, 0 },
	};
	for (const Case &c : cases) {
		const kaRotation r = c.angles.ToRotation();
		EXPECT_EQ(r.GetVec(), c.vec) << c.angles.ToString();
		EXPECT_EQ(r.GetAngle(), c.angle) << c.angles.ToString();
		EXPECT_EQ(r.GetOrigin(), vec3_origin);
	}
	// two angles at once go through the quaternion; an axial axis comes out exact
	const kaRotation general = kaAngles(30, 40, 0).ToRotation();
	EXPECT_NEAR(general.GetVec().Length(), 1.0f, 1e-6f);
	EXPECT_GT(general.GetAngle(), 0.0f);
}

TEST(AnglesDeathTest, IndexOutOfRange) {
	kaAngles a(1, 2, 3);
	EXPECT_EQ(a[2], 3.0f);
	// The pattern is a regular expression, so the parentheses of the asserted condition are
	// escaped.
	EXPECT_DEATH((void)a[3], "\\( index >= 0 \\) && \\( index < 3 \\)");
	EXPECT_DEATH((void)a[-1], "index >= 0");
}

}  // namespace
