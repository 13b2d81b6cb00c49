#include "kalib/math/Quat.h"

#include <gtest/gtest.h>

#include "kalib/math/Angles.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Rotation.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

// The unit quaternion of a turn by degrees about a unit axis.
kaQuat AxisAngle(kaVec3 axis, float degrees) {
	axis.Normalize();
	const double half = degrees * 3.14159265358979323846 / 360.0;
	const float s = float(std::sin(half));
	return kaQuat(axis.x * s, axis.y * s, axis.z * s, float(std::cos(half)));
}

TEST(Quat, MatrixAndRotation) {
	EXPECT_EQ(kaQuat(0, 0, 0, 1).ToMat3(), mat3_identity);
	const kaRotation none = kaQuat(0, 0, 0, 1).ToRotation();
	EXPECT_EQ(none.GetVec(), kaVec3(0, 0, 1));
	EXPECT_EQ(none.GetAngle(), 0.0f);

	const kaQuat turns[] = { AxisAngle(kaVec3(0, 0, 1), 90), AxisAngle(kaVec3(1, 2, 3), 37),
		AxisAngle(kaVec3(-1, 0.5f, 0), 170), AxisAngle(kaVec3(0, 1, 0), -60) };
	for (const kaQuat &q : turns) {
		const kaMat3 m = q.ToMat3();
		// a rotation: orthonormal rows with determinant 1
		EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f) << q.ToString(4);
		EXPECT_TRUE((m * m.Transpose()).Compare(mat3_identity, 1e-6f)) << q.ToString(4);
		EXPECT_TRUE(q.ToRotation().ToMat3().Compare(m, 1e-5f)) << q.ToString(4);
		EXPECT_TRUE(m.ToQuat().Compare(q, 1e-6f) || m.ToQuat().Compare(-q, 1e-6f)) << q.ToString(4);
		EXPECT_TRUE(q.ToAngles().ToMat3().Compare(m, 1e-5f)) << q.ToString(4);
		const kaMat4 m4 = q.ToMat4();
		EXPECT_EQ(m4, m.ToMat4());
		EXPECT_EQ(m4[0][1], m[1][0]);
	}
	// a quarter turn about z snaps its axis exactly
	const kaRotation quarter = AxisAngle(kaVec3(0, 0, 1), 90).ToRotation();
	EXPECT_EQ(quarter.GetVec(), kaVec3(0, 0, 1));
	EXPECT_NEAR(quarter.GetAngle(), 90.0f, 1e-4f);
	// the angular velocity is the unit axis times the whole angle in radians
	EXPECT_TRUE(AxisAngle(kaVec3(1, 0, 0), 90).ToAngularVelocity().Compare(kaVec3(kaMath::HALF_PI, 0, 0), 1e-5f));
}

TEST(Quat, Compressed) {
	const kaCQuat c = kaQuat(0.5f, 0.5f, 0.5f, -0.5f).ToCQuat();
	EXPECT_EQ(c, kaCQuat(-0.5f, -0.5f, -0.5f));
	EXPECT_EQ(c.ToQuat(), kaQuat(-0.5f, -0.5f, -0.5f, 0.5f));
	EXPECT_EQ(kaQuat(0.1f, 0.2f, 0.3f, 0.9f).ToCQuat(), kaCQuat(0.1f, 0.2f, 0.3f));
	// w is rebuilt from the magnitude even when rounding pushes the sum past 1
	EXPECT_EQ(kaCQuat(0.6f, 0.8f, 0.0001f).ToQuat().w, kaMath::Sqrt(kaMath::Fabs(1.0f - (0.36f + 0.64f + 1e-8f))));
	const kaQuat q = AxisAngle(kaVec3(1, -1, 2), 250);
	ASSERT_LT(q.w, 0.0f);
	// the compressed form stands for -q, the same orientation
	const kaCQuat cq = q.ToCQuat();
	EXPECT_TRUE(cq.ToMat3().Compare(q.ToMat3(), 1e-6f));
	EXPECT_TRUE(cq.ToRotation().ToMat3().Compare(q.ToMat3(), 1e-5f));
	EXPECT_TRUE(cq.ToAngles().ToMat3().Compare(q.ToMat3(), 1e-5f));
	EXPECT_EQ(cq.ToMat4(), cq.ToMat3().ToMat4());
	EXPECT_STREQ(cq.ToString(1), kaStr::FloatArrayToString(cq.ToFloatPtr(), 3, 1));
}

TEST(Quat, Slerp) {
	const kaQuat from = AxisAngle(kaVec3(0, 0, 1), 0), to = AxisAngle(kaVec3(0, 0, 1), 90);
	kaQuat q;
	EXPECT_EQ(q.Slerp(from, to, -1.0f), from);
	EXPECT_EQ(q.Slerp(from, to, 0.0f), from);
	EXPECT_EQ(q.Slerp(from, to, 1.0f), to);
	EXPECT_EQ(q.Slerp(from, to, 3.0f), to);
	EXPECT_EQ(q.Slerp(to, to, 0.5f), to);
	// the polynomial sine and arc tangent stay within a few units of 1e-6
	for (float t : { 0.1f, 0.25f, 0.5f, 0.9f }) {
		EXPECT_TRUE(q.Slerp(from, to, t).Compare(AxisAngle(kaVec3(0, 0, 1), 90 * t), 2e-6f)) << t;
	}
	// the antipodal representation is negated first: the shorter arc, no flip through
	EXPECT_TRUE(q.Slerp(to, -to, 0.25f).Compare(to, 1e-6f));
	EXPECT_TRUE(q.Slerp(from, -to, 0.5f).Compare(AxisAngle(kaVec3(0, 0, 1), 45), 2e-6f));

	// nearly equal ends use the linear weights 1 - t and t
	const float c = 0.9999995f;
	const kaQuat near1(0, 0, 0, 1), near2(sqrtf(1.0f - c * c), 0, 0, c);
	ASSERT_EQ(near1.x * near2.x + near1.y * near2.y + near1.z * near2.z + near1.w * near2.w, c);
	q.Slerp(near1, near2, 0.25f);
	EXPECT_EQ(q, 0.75f * near1 + 0.25f * near2);
}

TEST(Quat, Product) {
	const kaQuat a = AxisAngle(kaVec3(0, 0, 1), 30), b = AxisAngle(kaVec3(0, 0, 1), 60);
	EXPECT_TRUE((a * b).Compare(AxisAngle(kaVec3(0, 0, 1), 90), 1e-6f));
	EXPECT_TRUE((a * a.Inverse()).Compare(kaQuat(0, 0, 0, 1), 1e-6f));
	EXPECT_NEAR(kaQuat(1, 2, 2, 4).Normalize().Length(), 1.0f, 1e-6f);
	EXPECT_NEAR(a.CalcW(), a.w, 1e-6f);
}

}  // namespace
