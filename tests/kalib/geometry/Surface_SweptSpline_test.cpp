#include "kalib/geometry/Surface_SweptSpline.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace {

const bool mathReady = (kaMath::Init(), true);

int curvesDeleted = 0;

// A Catmull-Rom spline that counts its deletions.
class CountedSpline : public kaCurve_CatmullRomSpline<kaVec4> {
public:
	~CountedSpline() override { curvesDeleted++; }
};

// A path through the points (x, y, z) with w = key number / 4, keys 100 apart.
kaCurve_Spline<kaVec4> *Path(std::initializer_list<kaVec3> points, bool closed = false) {
	kaCurve_Spline<kaVec4> *path = new CountedSpline();
	int i = 0;
	for (const kaVec3 &p : points) {
		path->AddValue(float(i * 100), kaVec4(p.x, p.y, p.z, float(i) * 0.25f));
		i++;
	}
	if (closed) {
		path->SetBoundaryType(kaCurve_Spline<kaVec4>::BT_CLOSED);
		path->SetCloseTime(100);
	}
	return path;
}

void ExpectVec(const kaVec3 &v, const kaVec3 &expected, float epsilon, const std::string &what) {
	EXPECT_NEAR(v.x, expected.x, epsilon) << what;
	EXPECT_NEAR(v.y, expected.y, epsilon) << what;
	EXPECT_NEAR(v.z, expected.z, epsilon) << what;
}

TEST(SweptSpline, CircleAlongAStraightPath) {
	kaSurface_SweptSpline surface;
	surface.SetSpline(Path({ { 0, 0, 0 }, { 0, 0, 10 }, { 0, 0, 20 } }));
	surface.SetSweptCircle(8);
	surface.Tessellate(3, 4);
	ASSERT_EQ(surface.verts.Num(), 12);
	EXPECT_EQ(surface.indexes.Num(), 6 * 4 * 2);

	// the reference cross-section: the closed NURBS loop sampled over its period of 400
	kaCurve_NURBS<kaVec4> circle;
	circle.AddValue(0, kaVec4(8, 8, 0, 0));
	circle.AddValue(100, kaVec4(-8, 8, 0, 0.25f));
	circle.AddValue(200, kaVec4(-8, -8, 0, 0.5f));
	circle.AddValue(300, kaVec4(8, -8, 0, 0.75f));
	circle.SetBoundaryType(kaCurve_Spline<kaVec4>::BT_CLOSED);
	circle.SetCloseTime(100);
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 4; j++) {
			const kaDrawVert &v = surface.verts[i * 4 + j];
			const kaVec4 c = circle.GetCurrentValue(float(j * 100));
			const std::string at = "vertex " + std::to_string(i) + "," + std::to_string(j);
			// a straight path along +z keeps the identity frame
			ExpectVec(v.xyz, kaVec3(c.x, c.y, c.z + float(10 * i)), 1e-4f, at);
			EXPECT_LT(fabsf(v.xyz.x), 8.0f) << at;
			EXPECT_NEAR(v.st[0], c.w, 1e-6f) << at;
			EXPECT_EQ(v.st[1], float(i) * 0.25f) << at;
			const kaVec4 slope = circle.GetCurrentFirstDerivative(float(j * 100));
			ExpectVec(v.tangents[0], kaVec3(slope.x, slope.y, slope.z), 1e-5f, at);
			ExpectVec(v.tangents[1], kaVec3(0, 0, 0.1f), 1e-6f, at);
			kaVec3 normal = v.tangents[1].Cross(v.tangents[0]);
			normal.Normalize();
			ExpectVec(v.normal, normal, 1e-6f, at);
			EXPECT_EQ(v.color[0] | v.color[1] | v.color[2] | v.color[3], 0) << at;
		}
	}
	// the loop closes: the last cross-section sample joins the first
	EXPECT_NE(surface.FindEdge(3, 0), 0);
	EXPECT_NE(surface.FindEdge(4 + 3, 4), 0);
	EXPECT_TRUE(surface.IsConnected());
	EXPECT_FALSE(surface.IsClosed());  // the open path leaves two rims
}

TEST(SweptSpline, QuadsAroundOpenAndClosedCurves) {
	const struct { bool pathClosed, crossClosed; int ns, nw, quads; } cases[] = {
		{ false, false, 3, 5, 2 * 4 },
		{ false, true, 3, 5, 2 * 5 },
		{ true, false, 3, 5, 3 * 4 },
		{ true, true, 4, 3, 4 * 3 },
	};
	for (const auto &c : cases) {
		kaSurface_SweptSpline surface;
		surface.SetSpline(Path({ { 0, 0, 0 }, { 30, 0, 10 }, { 30, 30, 20 }, { 0, 30, 10 } }, c.pathClosed));
		surface.SetSweptSpline(Path({ { 2, 0, 0 }, { 0, 2, 0 }, { -2, 0, 0 }, { 0, -2, 0 } }, c.crossClosed));
		surface.Tessellate(c.ns, c.nw);
		const std::string what = std::to_string(c.pathClosed) + std::to_string(c.crossClosed);
		EXPECT_EQ(surface.verts.Num(), c.ns * c.nw) << what;
		EXPECT_EQ(surface.indexes.Num(), 6 * c.quads) << what;
		// only a swept loop along a closed path is a closed surface (a torus)
		EXPECT_EQ(surface.IsClosed(), c.pathClosed && c.crossClosed) << what;
		EXPECT_TRUE(surface.IsConnected()) << what;
	}
}

TEST(SweptSpline, FramesTurnWithThePathAndNoMore) {
	kaSurface_SweptSpline surface;
	kaMat3 frame = mat3_identity;
	surface.GetFrame(frame, kaVec3(0, 0, 3), frame);
	EXPECT_TRUE(frame.Compare(mat3_identity, 1e-6f));

	// a quarter turn about y carries the first row from +x to -z
	surface.GetFrame(frame, kaVec3(5, 0, 0), frame);
	ExpectVec(frame[0], kaVec3(0, 0, -1), 1e-5f, "row 0");
	ExpectVec(frame[1], kaVec3(0, 1, 0), 1e-5f, "row 1");
	ExpectVec(frame[2], kaVec3(1, 0, 0), 1e-6f, "row 2");

	// along a bent path every frame is orthonormal with its third row on the path
	kaRandom random(3);
	kaMat3 moving = mat3_identity;
	kaVec3 dir(0, 0, 1);
	for (int i = 0; i < 50; i++) {
		dir += kaVec3(random.CRandomFloat(), random.CRandomFloat(), random.CRandomFloat()) * 0.3f;
		const kaMat3 before = moving;
		surface.GetFrame(moving, dir, moving);
		kaVec3 d = dir;
		d.Normalize();
		ExpectVec(moving[2], d, 1e-5f, "on the path");
		EXPECT_NEAR(moving[0] * moving[1], 0.0f, 1e-5f);
		EXPECT_NEAR(moving[0].Length(), 1.0f, 1e-5f);
		EXPECT_NEAR(moving[1].Length(), 1.0f, 1e-5f);
		// least rotation: the first row turns no more than the third
		EXPECT_GE(moving[0] * before[0], moving[2] * before[2] - 1e-4f) << i;
	}
}

TEST(SweptSpline, CurvesAreOwned) {
	curvesDeleted = 0;
	{
		kaSurface_SweptSpline surface;
		surface.SetSpline(Path({ { 0, 0, 0 }, { 0, 0, 10 } }));
		surface.SetSweptSpline(Path({ { 1, 0, 0 }, { 0, 1, 0 } }));
		surface.Tessellate(2, 2);
		EXPECT_EQ(surface.indexes.Num(), 6);

		surface.SetSpline(Path({ { 0, 0, 0 }, { 0, 0, 5 } }));
		EXPECT_EQ(curvesDeleted, 1);
		surface.SetSweptCircle(2);  // replaces the counted cross-section
		EXPECT_EQ(curvesDeleted, 2);

		// without a path the surface is emptied, triangles and all
		surface.SetSpline(nullptr);
		EXPECT_EQ(curvesDeleted, 3);
		surface.Tessellate(2, 2);
		EXPECT_EQ(surface.verts.Num(), 0);
		EXPECT_EQ(surface.indexes.Num(), 0);
		EXPECT_EQ(surface.edges.Num(), 0);
		EXPECT_EQ(surface.verts.Ptr(), nullptr);

		// no samples along an open curve make no triangles and write nothing
		surface.SetSpline(Path({ { 0, 0, 0 }, { 0, 0, 5 } }));
		surface.Tessellate(0, 4);
		EXPECT_EQ(surface.verts.Num(), 0);
		EXPECT_EQ(surface.indexes.Num(), 0);
	}
	EXPECT_EQ(curvesDeleted, 4);  // the last path, with the surface
}

}  // namespace
