#include "kalib/math/Rotation.h"

#include <gtest/gtest.h>

#include "kalib/math/Angles.h"
#include "kalib/math/Quat.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

TEST(Rotation, MatrixIsCached) {
	// a matrix that is no rotation shows whether ToMat3 computes or returns the cache
	const kaMat3 scale(2, 0, 0, 0, 2, 0, 0, 0, 2);
	const kaRotation r = scale.ToRotation();
	EXPECT_EQ(r.ToMat3(), scale);
	const kaMat3 *first = &r.ToMat3();
	EXPECT_EQ(first, &r.ToMat3());
	EXPECT_EQ(r.ToMat3(), scale);

	// changing the axis or the angle drops the cache
	kaRotation changed = r;
	changed.SetAngle(0.0f);
	EXPECT_EQ(changed.ToMat3(), mat3_identity);
	kaRotation turned = r;
	turned.SetVec(0, 0, 1);
	turned.SetAngle(90.0f);
	EXPECT_TRUE(turned.ToMat3().Compare(kaMat3(0, -1, 0, 1, 0, 0, 0, 0, 1), 1e-6f));

	// a default rotation starts from the identity, not valid
	kaRotation fresh;
	fresh.Set(vec3_origin, kaVec3(1, 0, 0), 180.0f);
	EXPECT_TRUE(fresh.ToMat3().Compare(kaMat3(1, 0, 0, 0, -1, 0, 0, 0, -1), 1e-6f));
}

TEST(Rotation, Conversions) {
	const kaRotation r(kaVec3(1, 2, 3), kaVec3(0, 0.6f, 0.8f), 70.0f);
	const kaQuat q = r.ToQuat();
	EXPECT_TRUE(q.ToMat3().Compare(r.ToMat3(), 1e-6f));
	EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);
	EXPECT_EQ(r.ToMat4(), r.ToMat3().ToMat4());
	EXPECT_TRUE(r.ToAngles().ToMat3().Compare(r.ToMat3(), 1e-5f));
	EXPECT_EQ(r.ToAngularVelocity(), kaVec3(0, 0.6f, 0.8f) * (70.0f * kaMath::M_DEG2RAD));
	// the matrix of the axis and angle agrees with the matrix's own axis and angle
	const kaRotation back = r.ToMat3().ToRotation();
	EXPECT_TRUE(back.GetVec().Compare(r.GetVec(), 1e-5f));
	EXPECT_NEAR(back.GetAngle(), 70.0f, 1e-3f);
}

TEST(Rotation, TurnsPointsAboutItsOrigin) {
	const kaRotation r(kaVec3(1, 1, 0), kaVec3(0, 0, 1), 90.0f);
	EXPECT_TRUE((r * kaVec3(1, 1, 5)).Compare(kaVec3(1, 1, 5), 1e-6f));
	const kaVec3 turned = kaVec3(2, 1, 0) * r;
	// a quarter turn of this convention about +z maps +x to -y
	EXPECT_TRUE(turned.Compare(kaVec3(1, 0, 0), 1e-6f)) << turned.ToString(6);
	EXPECT_TRUE((r * (r * kaVec3(2, 1, 0))).Compare((-r) * ((-r) * kaVec3(2, 1, 0)), 1e-6f));
	kaVec3 p(2, 1, 0);
	r.RotatePoint(p);
	EXPECT_EQ(p, turned);
}

TEST(Rotation, NormalizeKeepsTheCache) {
	struct Case {
		float angle, to180, to360;
	};
	const Case cases[] = {
		{ 190, -170, 190 }, { -190, 170, 170 }, { 540, 180, 180 }, { 720, 0, 0 }, { -90, -90, 270 }, { 360, 0, 0 },
	};
	for (const Case &c : cases) {
		kaRotation r(vec3_origin, kaVec3(0, 0, 1), c.angle);
		EXPECT_EQ(r.Normalize180().GetAngle(), c.to180) << c.angle;
		kaRotation s(vec3_origin, kaVec3(0, 0, 1), c.angle);
		EXPECT_EQ(s.Normalize360().GetAngle(), c.to360) << c.angle;
	}
	const kaMat3 scale(2, 0, 0, 0, 2, 0, 0, 0, 2);
	kaRotation r = scale.ToRotation();
	r.Normalize180();
	r.Normalize360();
	EXPECT_EQ(r.ToMat3(), scale);
}

}  // namespace
