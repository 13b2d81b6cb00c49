/*
 * Checks vertex normalization and interpolation on vertices that MakeVert fills with consecutive
 * numbers, so an expected value can be computed from a field's position. Normalize is tested for
 * the frame it rebuilds and for a tangent that gives no direction. LerpAll is tested on its
 * floats, on how color bytes are truncated, clamped or wrapped, and with the destination being one
 * of its own sources.
 */
#include "kalib/geometry/DrawVert.h"

#include <gtest/gtest.h>

namespace {

const bool mathReady = (kaMath::Init(), true);

// The fourteen floats get base + 0 to base + 13 in the order xyz, st, normal, tangents.
// LerpAllEveryField reads them as one run starting at xyz, so this order must match the member
// layout.
kaDrawVert MakeVert(float base, unsigned char c0, unsigned char c1, unsigned char c2, unsigned char c3) {
	kaDrawVert v;
	v.xyz.Set(base, base + 1, base + 2);
	v.st.Set(base + 3, base + 4);
	v.normal.Set(base + 5, base + 6, base + 7);
	v.tangents[0].Set(base + 8, base + 9, base + 10);
	v.tangents[1].Set(base + 11, base + 12, base + 13);
	v.color[0] = c0;
	v.color[1] = c1;
	v.color[2] = c2;
	v.color[3] = c3;
	return v;
}

TEST(DrawVert, NormalizeBuildsRightHandedFrame) {
	kaDrawVert v = MakeVert(0, 0, 0, 0, 0);
	v.normal.Set(0, 0, 3);
	v.tangents[0].Set(2, 0, 1);     // tilted out of the normal's plane
	v.tangents[1].Set(7, 7, 7);     // discarded
	v.Normalize();
	EXPECT_NEAR(v.normal.z, 1.0f, 1e-6f);
	EXPECT_NEAR(v.tangents[0].x, 1.0f, 1e-6f);  // the projection of the old tangent
	EXPECT_NEAR(v.tangents[0].z, 0.0f, 1e-6f);
	EXPECT_NEAR(v.tangents[1].y, 1.0f, 1e-6f);  // normal x tangent
	EXPECT_NEAR(v.tangents[0] * v.normal, 0.0f, 1e-6f);
	EXPECT_NEAR(v.tangents[1] * v.normal, 0.0f, 1e-6f);

	// a first tangent along the normal leaves no direction to keep
	v.normal.Set(0, 2, 0);
	// Removing the part along the normal from (0, -5, 0) leaves zero length, so both tangents are
	// expected to be zero vectors, not NaN.
	v.tangents[0].Set(0, -5, 0);
	v.Normalize();
	EXPECT_EQ(v.tangents[0], vec3_origin);
	EXPECT_EQ(v.tangents[1], vec3_origin);
}

TEST(DrawVert, LerpAllEveryField) {
	const kaDrawVert a = MakeVert(0, 0, 255, 10, 200);
	const kaDrawVert b = MakeVert(20, 255, 0, 11, 100);
	kaDrawVert out;
	out.LerpAll(a, b, 0.5f);
	for (int i = 0; i < 14; i++) {
		// Float i is i in a and 20 + i in b, so halfway is i + 10.
		EXPECT_EQ(out.xyz.ToFloatPtr()[i], float(i) + 10.0f) << i;
	}
	// truncated toward zero, not rounded
	EXPECT_EQ(out.color[0], 127);
	EXPECT_EQ(out.color[1], 127);
	EXPECT_EQ(out.color[2], 10);
	EXPECT_EQ(out.color[3], 150);

	struct Case { float f; unsigned char from, to, want; };
	const Case cases[] = {
		{ 0.0f, 40, 90, 40 },
		{ 1.0f, 40, 90, 90 },
		{ -1.0f, 40, 90, 0 },     // below zero becomes 0
		{ 2.0f, 100, 240, 124 },  // 380 keeps its low byte
	};
	for (const Case &c : cases) {
		kaDrawVert from = a, to = b;
		from.color[0] = c.from;
		to.color[0] = c.to;
		out.LerpAll(from, to, c.f);
		// For f = 2 the result is 100 + 2 * 140 = 380, and 380 - 256 = 124; for f = -1 it is 40 -
		// 50 = -10, clamped to 0.
		EXPECT_EQ(out.color[0], c.want) << c.f;
	}
}

TEST(DrawVert, LerpAllIntoASource) {
	kaDrawVert a = MakeVert(0, 0, 0, 0, 0);
	const kaDrawVert b = MakeVert(4, 8, 8, 8, 8);
	a.LerpAll(a, b, 0.25f);
	EXPECT_EQ(a.xyz, kaVec3(1, 2, 3));
	EXPECT_EQ(a.tangents[1], kaVec3(12, 13, 14));
	EXPECT_EQ(a.color[3], 2);
	kaDrawVert c = MakeVert(0, 0, 0, 0, 0);
	kaDrawVert d = MakeVert(4, 8, 8, 8, 8);
	// Here the destination is the second source, so a field written before b's value is read would
	// spoil the result.
	d.LerpAll(c, d, 0.25f);
	EXPECT_EQ(d.st, kaVec2(4, 5));
}

}  // namespace
